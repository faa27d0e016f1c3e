#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the built application as a user would: on a private X display, with a private sound server
# whose null sink's monitor records what the application plays, and with HOME in a temporary
# folder, so the user's own display, sound and preferences are never touched.
#
#   app_e2e.sh QUENARI_BINARY CLOSE_WINDOW_HELPER
#
# Prints one line per check and fails if any check fails.
set -euo pipefail

APP_BINARY=$1
CLOSE_WINDOW=$2

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
app_sandbox_begin
"$CLOSE_WINDOW" --prepare

SETTINGS=$HOME/.Quenari/Quenari.settings

visible_windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }

windows_number() { [ "$(visible_windows "$1")" -eq "$2" ]; }

# Succeeds once the visible windows titled by the pattern number COUNT, within five seconds.
windows_become() { wait_until 5 windows_number "$1" "$2"; }

close_window() { "$CLOSE_WINDOW" "$WID" && ended_cleanly "$APP_PID" 10; }

# Sends the signal, as a session manager or a closed terminal does, and waits for a clean end.
quit_by_signal() { kill "-$1" "$APP_PID" && ended_cleanly "$APP_PID" 10; }

rising() { less_than "$1" "$2" && less_than "$2" "$3"; }

stored_keys() { grep -o 'name="[^"]*"' "$SETTINGS" | sed 's/name="\(.*\)"/\1/' | sort | tr '\n' ' '; }

# === a first session ==========================================================================

launch
check "the window appears at 760 x 800" \
    [ "$(xwininfo -id "$WID" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')" = 760x800 ]

shoot first
check "the background is the calm off-white" is_colour first 5 5 '#F5F3EB'
check "the breathing disc rests at the centre" is_colour first 380 166 '#AEC9B6'
check "the halo rings the disc" is_colour first 435 166 '#DFE8DD'
check "the halo ends at radius 63" is_colour first 446 166 '#F5F3EB'
check "the chosen sound, Still water, is green" is_near_colour first 70 310 '#32695E' 16
check "the other sounds are pale" is_near_colour first 520 310 '#E1E8E0' 16
check "with a device Start is enabled" start_becomes enabled 10 first

start_recording 8 session
click 380 705
finish_recording session
# The click comes half a second into the recording; the fade-in lasts five seconds.
before=$(rms session 0.1 0.35)
early=$(rms session 1.0 1.0)
middle=$(rms session 2.5 1.0)
late=$(rms session 4.0 1.0)
echo "     session RMS: before the click $before, then $early, $middle, $late"
check "before Start the sink is silent" less_than "$before" 0.0001
check "the session's sound rises over the first five seconds" rising "$early" "$middle" "$late"
check "the session is clearly audible by then" less_than 0.005 "$late"

start_recording 5 stop
click 380 705
finish_recording stop
echo "     after Stop: RMS $(rms stop 0.5 0.5) at first, peak $(peak stop 3.9 1.0) from 3.4 s after the click"
check "Stop still sounds at first" less_than 0.001 "$(rms stop 0.5 0.5)"
check "Stop fades to silence within about three seconds" less_than "$(peak stop 3.9 1.0)" 0.0001

# Choices: Night sky, volume about a quarter, 30 minutes, and a move of the reverb slider.
click 604 325
click 265 413
click 182 611
check "the length menu takes a choice" choose_from_menu 150 229
check "moving the volume, the sound or the length writes nothing yet" [ ! -e "$SETTINGS" ]
click 405 480
# Callbacks run in the order of the clicks, so once the reverb's write is there, any write of the
# earlier choices would be there too.
check "moving the reverb slider writes a preferences file" wait_until 10 [ -s "$SETTINGS" ]
check "moving the reverb slider writes reverb and delay at once" [ "$(stored_keys)" = "delay reverb " ]

click 380 767
DIALOG=$(sandbox_find_window '^Choose speakers$' 10)
check "Choose speakers... opens the Choose speakers window" [ -n "$DIALOG" ]

# The darkest pixel of a stretch of the dialog, 0 (black) to 1 (white): a readable text is dark.
dialog_darkest() {
    import -window "$DIALOG" "$SANDBOX_DIR/dialog.png"
    convert "$SANDBOX_DIR/dialog.png" -crop "$1" +repage -colorspace Gray -format '%[fx:minima]' info:
}
dialog_height() { xwininfo -id "$DIALOG" | awk '/Height:/ {print $2}'; }
dark_in_dialog() { less_than "$(dialog_darkest "$1")" 0.4; }
dialog_grew_from() { less_than "$1" "$(dialog_height)"; }
check "the dialog's \"Output:\" is drawn dark on the cream background" wait_until 10 dark_in_dialog 60x24+105+15
check "and so is \"Active output channels:\"" dark_in_dialog 160x24+0+78
height_before=$(dialog_height)
xdotool mousemove --window "$DIALOG" 260 165 click 1
wait_until 10 dialog_grew_from "$height_before" || true
echo "     the dialog is $height_before pixels high, then $(dialog_height) with the advanced settings"
check "showing the advanced settings grows the dialog" less_than "$height_before" "$(dialog_height)"
check "and the buffer size row's title is drawn in it" less_than "$(dialog_darkest 160x24+0+214)" 0.4
xdotool key --window "$DIALOG" Escape 2>/dev/null || true
check "Escape closes it" windows_become '^Choose speakers$' 0

# A second launch while the first runs: it hands over to the first, which comes to the front.
xmessage -name elsewhere "another window" &
OTHER_PID=$!
sandbox_track "$OTHER_PID"
OTHER=$(sandbox_find_window '^elsewhere$' 10)
xdotool windowfocus --sync "$OTHER"
second_status=0
timeout 10 "$APP_BINARY" >>"$SANDBOX_DIR/app.log" 2>&1 || second_status=$?
check "a second launch exits at once, successfully" [ "$second_status" -eq 0 ]
check "the first instance runs on" is_running "$APP_PID"
check "there is still one window" [ "$(visible_windows '^Quenari$')" -eq 1 ]
has_focus() { [ "$(xdotool getwindowfocus)" = "$1" ]; }
check "the running window comes to the front" wait_until 10 has_focus "$WID"
sandbox_stop_pid "$OTHER_PID" TERM

shoot chosen
check "closing the window quits the application" close_window
check "the six choices are stored" [ "$(stored_keys)" = "bells delay minutes reverb sound volume " ]
check "the stored sound is Night sky" [ "$(stored sound)" = 2 ]
check "the stored length is 30 minutes" [ "$(stored minutes)" = 30 ]
check "the stored volume is about a quarter ($(stored volume))" between "$(stored volume)" 0.15 0.35
check "the stored reverb is about half ($(stored reverb))" between "$(stored reverb)" 0.4 0.6
check "the stored delay is unchanged ($(stored delay))" between "$(stored delay)" 0.179 0.181

# === a relaunch shows the stored choices =======================================================

launch
shoot relaunched
check "after a relaunch Night sky is chosen" is_near_colour relaunched 520 310 '#32695E' 16
check "and Still water is not" is_near_colour relaunched 70 310 '#E1E8E0' 16
check "the length box shows what it showed before closing" same_region chosen relaunched 220x40+60+591
check "the volume slider stands where it stood" same_region chosen relaunched 520x30+130+398
check "the reverb slider stands where it stood" same_region chosen relaunched 490x30+160+465
check "the percentages read as before" same_region chosen relaunched 80x180+637+384

check "closing it again quits cleanly" close_window

# === quitting by signal keeps the choices ======================================================

# Each right after a launch, while the audio device is still starting; then by the close button.
previous_x=520
for way in SIGTERM SIGHUP close; do
    launch
    case "$way" in
        SIGTERM) sound=0 x=70 ;;
        SIGHUP) sound=1 x=300 ;;
        close) sound=0 x=70 ;;
    esac
    click "$x" 325
    if [ "$way" = close ]; then
        check "closing the window at once quits with status 0" close_window
    else
        check "$way quits with status 0" quit_by_signal "${way#SIG}"
    fi
    check "the sound chosen just before $way is stored" [ "$(stored sound)" = "$sound" ]
    launch
    shoot "after-$way"
    check "a relaunch after $way shows that sound chosen" is_near_colour "after-$way" "$x" 310 '#32695E' 16
    check "and the sound chosen before it no longer" is_near_colour "after-$way" "$previous_x" 310 '#E1E8E0' 16
    check "closing it quits cleanly" close_window
    previous_x=$x
done

# === quitting during a session lets the sound die away =========================================

# The peak of the last 2 ms before a recording falls silent for good, over the peak of the 50 ms
# before them: near 1 where the sound was cut off, a fifth where it died away over 10 ms.
ending_over_sound() {
    sox "$SANDBOX_DIR/$1.wav" -t dat - remix 1 | awk '
        /^;/ { next }
        { v = $2 < 0 ? -$2 : $2; sample[NR] = v; if (v > 0.0005) last = NR }
        END {
            for (i = last - 95; i <= last; ++i) if (sample[i] > ending) ending = sample[i]
            for (i = last - 2495; i <= last - 96; ++i) if (sample[i] > before) before = sample[i]
            printf "%.3f\n", (before > 0 ? ending / before : 1)
        }'
}

launch
click 380 705
check "a session plays" becomes_audible 20
start_recording 3 quitting
check "closing the window during the session quits with status 0" close_window
finish_recording quitting
echo "     the last 2 ms before silence peak at $(ending_over_sound quitting) of the 50 ms before them"
check "the sound dies away rather than being cut off" less_than "$(ending_over_sound quitting)" 0.5

# === no sound server at all ====================================================================

sandbox_stop_sound
SOUND_SERVER=$PULSE_SERVER
export PULSE_SERVER=unix:$SANDBOX_DIR/no-sound-server
launch
check "without a sound server the window still opens" is_running "$APP_PID"
check "and Start is disabled" start_becomes disabled 10 none
check "closing it quits cleanly" close_window
export PULSE_SERVER=$SOUND_SERVER

# === the sound server dies during a session and comes back =====================================

sandbox_start_sound
launch
click 380 705
check "a session plays before the server dies" becomes_audible 20
sandbox_stop_sound
check "when the sound server dies, Start turns disabled" start_becomes disabled 8
check "and the application stays alive" is_running "$APP_PID"
check "the status line asks for speakers, as without a sound server" same_region poll none 680x30+40+241
sandbox_start_sound
check "when the server is back, the default output reopens and Start is enabled" start_becomes enabled 10
start_recording 5 again
click 380 705
finish_recording again
echo "     after the server's return: RMS $(rms again 3.0 1.5)"
check "a session sounds again" less_than 0.003 "$(rms again 3.0 1.5)"
check "closing still quits cleanly" close_window

# === preferences that cannot be written =========================================================
# As root no permission stops a write, so the places are made unwritable by what stands there: a
# file where the preferences folder belongs, then a folder where the preferences file belongs.

rm -rf "$HOME/.Quenari"
: >"$HOME/.Quenari"
launch
check "with a file in place of the preferences folder the window opens" is_running "$APP_PID"
click 520 325
check "and the app closes normally" close_window
check "the file in its way is left as it was" [ -f "$HOME/.Quenari" ] && [ ! -s "$HOME/.Quenari" ]

rm -f "$HOME/.Quenari"
mkdir -p "$SETTINGS"
launch
check "with a folder in place of the preferences file the window opens" is_running "$APP_PID"
click 520 325
check "and the app closes normally" close_window
check "the folder in its way is left as it was" [ -d "$SETTINGS" ]

echo "end-to-end: $failures failure(s)"
[ "$failures" -eq 0 ]

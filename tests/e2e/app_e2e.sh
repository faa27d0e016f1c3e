#!/usr/bin/env bash
# Drives the built application as a user would: on a private X display, with a private PulseAudio
# daemon whose null sink's monitor records what the application plays, and with HOME in a temporary
# folder, so the user's own display, sound and preferences are never touched.
#
#   app_e2e.sh QUENARI_BINARY CLOSE_WINDOW_HELPER
#
# Prints one line per check and fails if any check fails.
set -euo pipefail

APP_BINARY=$1
CLOSE_WINDOW=$2

source "$(dirname "${BASH_SOURCE[0]}")/sandbox.sh"
sandbox_begin
sandbox_start_display
"$CLOSE_WINDOW" --prepare
sandbox_start_sound

SETTINGS=$HOME/.Quenari/Quenari.settings
failures=0
APP_PID=""
WID=""

check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok   - $what"
    else
        echo "FAIL - $what"
        failures=$((failures + 1))
    fi
}

# --- the application --------------------------------------------------------------------------

launch() {
    "$APP_BINARY" >>"$SANDBOX_DIR/app.log" 2>&1 &
    APP_PID=$!
    sandbox_track "$APP_PID"
    WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quenari$' | head -1)
    [ -n "$WID" ]
    # A mapped window may not have been painted yet.
    until_within 20 is_painted
}

is_running() { kill -0 "$1" 2>/dev/null; }

# Runs the command until it succeeds, for up to SECONDS.
until_within() {
    local seconds=$1 deadline
    shift
    deadline=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# Waits up to SECONDS for PID to end; succeeds if it ended with status 0.
ended_cleanly() {
    local pid=$1 seconds=$2 waited=0 status=0
    while is_running "$pid" && [ $waited -lt $((seconds * 10)) ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    is_running "$pid" && return 1
    wait "$pid" || status=$?
    [ "$status" -eq 0 ]
}

close_window() { "$CLOSE_WINDOW" "$WID" && ended_cleanly "$APP_PID" 10; }

# Sends the signal, as a session manager or a closed terminal does, and waits for a clean end.
quit_by_signal() { kill "-$1" "$APP_PID" && ended_cleanly "$APP_PID" 10; }

click() { xdotool mousemove --window "$WID" "$1" "$2" click 1; }

visible_windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }

count_is() { [ "$(visible_windows "$1")" -eq "$2" ]; }

# Succeeds once the visible windows titled by the pattern number COUNT, within SECONDS (five unless
# told).
windows_become() { until_within "${3:-5}" count_is "$1" "$2"; }

# --- pixels -----------------------------------------------------------------------------------

snap() { import -window "$WID" "$SANDBOX_DIR/$1.png"; }

same_picture() { [ "$(md5sum <"$SANDBOX_DIR/$1.png")" = "$(md5sum <"$SANDBOX_DIR/$2.png")" ]; }

settled_picture() {
    mv "$SANDBOX_DIR/$1.png" "$SANDBOX_DIR/$1.before.png"
    snap "$1"
    same_picture "$1" "$1.before"
}

# Takes a picture of the resting main window, with the mouse out of the way of hover highlights:
# once two pictures in a row are the same, the window has redrawn what the mouse's leaving changed.
shoot() {
    xdotool mousemove 2 2
    snap "$1"
    until_within 10 settled_picture "$1"
}

pixel() { convert "$SANDBOX_DIR/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'; }

is_colour() { [ "$(pixel "$1" "$2" "$3")" = "$4" ]; }

# Whether the pixel is within TOLERANCE of the colour in every channel (LookAndFeel_V4 shades
# button backgrounds a little).
is_near_colour() {
    local actual expected=$4 tolerance=$5 i a e
    actual=$(pixel "$1" "$2" "$3")
    for i in 1 3 5; do
        a=$((16#${actual:$i:2}))
        e=$((16#${expected:$i:2}))
        [ $(((a - e) * (a - e))) -le $((tolerance * tolerance)) ] || return 1
    done
}

# The Start button drawn enabled (solid green) or disabled (half transparent over the background).
start_is_enabled() { snap "$1" && is_near_colour "$1" 250 690 '#32695E' 16; }
start_is_disabled() { snap "$1" && is_near_colour "$1" 250 690 '#95AEA5' 16; }

# Polls until the Start button shows the state, for up to SECONDS, the mouse out of its way.
start_becomes() {
    xdotool mousemove 2 2
    until_within "$2" "start_is_$1" "${3:-poll}"
}

is_painted() { snap painted && is_colour painted 5 5 '#F5F3EB'; }

same_region() {
    local geometry=$3
    [ "$(convert "$SANDBOX_DIR/$1.png" -crop "$geometry" +repage -depth 8 rgb:- | md5sum)" = \
      "$(convert "$SANDBOX_DIR/$2.png" -crop "$geometry" +repage -depth 8 rgb:- | md5sum)" ]
}

# --- sound ------------------------------------------------------------------------------------

# Records SECONDS of what the null sink plays into NAME.wav, in the background; wait for $RECORDER.
start_recording() {
    local seconds=$1 name=$2
    # parec ends on a broken pipe once head has its bytes.
    (parec --device=test_sink.monitor --format=s16le --rate=48000 --channels=2 --latency-msec=20 --raw 2>/dev/null \
        | head -c $((48000 * 4 * seconds)) >"$SANDBOX_DIR/$name.raw" || true) &
    RECORDER=$!
    # Half a second of the sink's output comes before whatever the test does next.
    until_within 20 recorded_at_least $((48000 * 4 / 2)) "$name"
}

recorded_at_least() { [ "$(stat -c %s "$SANDBOX_DIR/$2.raw" 2>/dev/null || echo 0)" -ge "$1" ]; }

finish_recording() {
    wait "$RECORDER"
    sox -t raw -r 48000 -e signed -b 16 -c 2 "$SANDBOX_DIR/$1.raw" "$SANDBOX_DIR/$1.wav"
}

# RMS and peak amplitude (0..1) of NAME.wav from START for LENGTH seconds.
rms() { sox "$SANDBOX_DIR/$1.wav" -n trim "$2" "$3" stat 2>&1 | awk '/^RMS +amplitude/ {print $3}'; }
peak() { sox "$SANDBOX_DIR/$1.wav" -n trim "$2" "$3" stat 2>&1 | awk '/^Maximum amplitude/ {print $3}'; }

less_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# Records a second at a time until the sink plays something audible, for up to SECONDS.
becomes_audible() {
    local deadline=$((SECONDS + $1))
    while [ $SECONDS -lt $deadline ]; do
        start_recording 1 listening
        finish_recording listening
        less_than 0.001 "$(rms listening 0 1)" && return 0
    done
    return 1
}
rising() { less_than "$1" "$2" && less_than "$2" "$3"; }

stored() { grep -o "name=\"$1\" val=\"[^\"]*\"" "$SETTINGS" | sed 's/.*val="\(.*\)"/\1/'; }
stored_keys() { grep -o 'name="[^"]*"' "$SETTINGS" | sed 's/name="\(.*\)"/\1/' | sort | tr '\n' ' '; }
between() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }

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
click 545 611
MENU=$(timeout 5 xdotool search --sync --onlyvisible --name '^menu$' | head -1)
# A JUCE menu ignores a click that comes too soon after it opens: click until it takes.
choose_in_menu() {
    xdotool mousemove --window "$MENU" 150 125 click 1
    windows_become '^menu$' 0 1
}
check "the length menu takes a choice" until_within 10 choose_in_menu
check "moving the volume, the sound or the length writes nothing yet" [ ! -e "$SETTINGS" ]
click 405 480
# Callbacks run in the order of the clicks, so once the reverb's write is there, any write of the
# earlier choices would be there too.
check "moving the reverb slider writes a preferences file" until_within 10 [ -s "$SETTINGS" ]
check "moving the reverb slider writes reverb and delay at once" [ "$(stored_keys)" = "delay reverb " ]

click 380 767
DIALOG=$(timeout 10 xdotool search --sync --onlyvisible --name '^Choose speakers$' | head -1)
check "Choose speakers... opens the Choose speakers window" [ -n "$DIALOG" ]
xdotool key --window "$DIALOG" Escape 2>/dev/null || true
check "Escape closes it" windows_become '^Choose speakers$' 0

# A second launch while the first runs: it hands over to the first, which comes to the front.
xmessage -name elsewhere "another window" &
OTHER_PID=$!
sandbox_track "$OTHER_PID"
OTHER=$(timeout 10 xdotool search --sync --onlyvisible --name '^elsewhere$' | head -1)
xdotool windowfocus --sync "$OTHER"
second_status=0
timeout 10 "$APP_BINARY" >>"$SANDBOX_DIR/app.log" 2>&1 || second_status=$?
check "a second launch exits at once, successfully" [ "$second_status" -eq 0 ]
check "the first instance runs on" is_running "$APP_PID"
check "there is still one window" [ "$(visible_windows '^Quenari$')" -eq 1 ]
has_focus() { [ "$(xdotool getwindowfocus)" = "$1" ]; }
check "the running window comes to the front" until_within 10 has_focus "$WID"
sandbox_stop_pid "$OTHER_PID" TERM

shoot chosen
check "closing the window quits the application" close_window
check "the five choices are stored" [ "$(stored_keys)" = "delay minutes reverb sound volume " ]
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
check "the length box shows what it showed before closing" same_region chosen relaunched 220x40+400+591
check "the volume slider stands where it stood" same_region chosen relaunched 520x30+130+398
check "the reverb slider stands where it stood" same_region chosen relaunched 490x30+160+465
check "the percentages read as before" same_region chosen relaunched 80x180+637+384

check "closing it again quits cleanly" close_window

# === quitting by signal keeps the choices ======================================================

for signal in TERM HUP; do
    launch
    if [ "$signal" = TERM ]; then sound=0 x=70; else sound=1 x=300; fi
    click "$x" 325
    check "SIG$signal quits with status 0" quit_by_signal "$signal"
    check "the sound chosen just before SIG$signal is stored" [ "$(stored sound)" = "$sound" ]
    launch
    shoot "after-$signal"
    check "a relaunch after SIG$signal shows that sound chosen" is_near_colour "after-$signal" "$x" 310 '#32695E' 16
    check "and Night sky no longer" is_near_colour "after-$signal" 520 310 '#E1E8E0' 16
    check "closing it quits cleanly" close_window
done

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

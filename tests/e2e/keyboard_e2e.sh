#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A session set up, started, adjusted and stopped with the keyboard alone, through the real window:
# under a window manager (openbox), which gives a window that opens the keyboard's focus as desktops
# do, with key presses sent through the X server as a keyboard sends them, and never a mouse click.
# Then openbox's own Alt+F4 closes the window, and the choices made are the ones stored.
#
#   keyboard_e2e.sh QUENARI_BINARY
set -euo pipefail

APP_BINARY=$1

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
app_sandbox_begin
sandbox_start_window_manager

keys() { xdotool key --delay 30 "$@"; }

# The focus ring is drawn in the heading colour a few pixels outside the control, where the window
# shows only its background otherwise: X Y is a point on the ring's left side.
ring_at() { snap ring && is_colour ring "$1" "$2" '#234B43'; }
ringed() { wait_until 10 ring_at "$@"; }
start_ringed() { ringed 224 705; }
not_ringed() { snap ring && is_colour ring "$1" "$2" '#F5F3EB'; }

# Records a second at a time until the sink plays nothing, for up to SECONDS.
becomes_silent() {
    local deadline=$((SECONDS + $1))
    while [ $SECONDS -lt $deadline ]; do
        start_recording 1 listening
        finish_recording listening
        less_than "$(peak listening 0 1)" 0.0001 && return 0
    done
    return 1
}

launch
has_focus() { [ "$(xdotool getwindowfocus)" = "$WID" ]; }
check "the window manager gives the new window the keyboard" wait_until 10 has_focus
xdotool mousemove 2 2
check "Start has the focus as the window opens, ringed in the heading colour" start_ringed
check "with a device Start is enabled" start_becomes enabled 10

# Tab goes round the end from Start, past the speakers button, to the first sound.
keys Tab
check "Tab goes from Start to Choose speakers..." ringed 241 767
check "and Start is no longer ringed" not_ringed 224 705
keys space
dialog=$(sandbox_find_window '^Choose speakers$' 10 || true)
check "Space on Choose speakers... opens the dialog" [ -n "$dialog" ]
dialog_gone() { [ -z "$(xdotool search --onlyvisible --name '^Choose speakers$' 2>/dev/null)" ]; }
dialog_has_focus() { [ "$(xdotool getwindowfocus)" = "$dialog" ]; }
check "which the window manager gives the keyboard" wait_until 10 dialog_has_focus
keys Escape
check "Escape closes it" wait_until 10 dialog_gone
check "and the focus is back on Choose speakers..." ringed 241 767
keys Tab Right
check "Tab goes round to the sounds, and Right chooses Warm light" ringed 272 325
shoot warm
check "Warm light is chosen" is_near_colour warm 300 310 '#32695E' 16
check "and Still water no longer" is_near_colour warm 70 310 '#E1E8E0' 16

# Shift+Tab back from Start to the bells box, which Down sets to "Start and end", and on to the length
# box, which Down sets to 15 minutes.
keys Tab Tab Tab Tab Tab Tab Tab
check "seven more Tabs reach Start again" start_ringed
keys shift+Tab Down
check "Shift+Tab reaches the bells box" ringed 324 611
keys shift+Tab Down
check "and the next the length box" ringed 48 611

keys shift+Tab shift+Tab shift+Tab
check "three more reach the volume slider" ringed 136 413

# Start from the volume slider: five Tabs to Start, Space presses it.
keys Tab Tab Tab Tab Tab
check "Tab goes down to Start again" start_ringed
start_recording 8 session
keys space
finish_recording session
early=$(rms session 0.7 1.0)
late=$(rms session 4.0 1.0)
bell=$(sox "$SANDBOX_DIR/session.wav" -n remix 1 trim 0.7 1.0 stat -freq 2>&1 |
    awk 'NF == 2 && $1 + 0 == $1 { if ($2 > best) { best = $2; f = $1 } } END { printf "%.0f\n", f }')
echo "     session RMS after Space: $early, strongest at $bell Hz, then $late"
check "Space starts a session, opened by the bell chosen with Down, in Warm light's key (587 Hz)" \
    between "$bell" 565 610
check "and is clearly audible" less_than 0.005 "$late"

# Down to silence and back with the arrows on the volume slider, while the session plays.
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
check "Shift+Tab reaches the volume slider during the session" ringed 136 413
xdotool key --delay 15 --repeat 50 Left
check "Left, fifty times, brings the session down to silence" becomes_silent 10
xdotool key --delay 15 --repeat 35 Right
check "Right brings it back" becomes_audible 10

keys Tab Tab Tab Tab Tab
check "Tab goes back to Stop" start_ringed
start_recording 5 stop
keys Return
check "Return on Stop starts the fade, and the button is disabled" start_becomes disabled 5
check "the disabled button keeps the ring" start_ringed
finish_recording stop
echo "     after Return: RMS $(rms stop 0.5 0.5) at first, peak $(peak stop 3.9 1.0) from 3.4 s after the key"
check "Return on Stop fades the session to silence" less_than "$(peak stop 3.9 1.0)" 0.0001
check "Start is enabled again after the fade" start_becomes enabled 10
check "and still has the focus" start_ringed

start_recording 6 again
keys space
finish_recording again
check "so Space starts the next session at once" less_than 0.003 "$(rms again 4.0 1.5)"
keys space
check "and Space stops it" becomes_silent 10

keys alt+F4
check "Alt+F4, openbox's own key, quits cleanly" ended_cleanly "$APP_PID" 10
check "the sound chosen with the arrows is stored ($(stored sound))" [ "$(stored sound)" = 1 ]
check "the length chosen with Down is stored ($(stored minutes))" [ "$(stored minutes)" = 15 ]
check "the bells chosen with Down are stored ($(stored bells))" [ "$(stored bells)" = ends ]
check "the volume set with the arrows is stored ($(stored volume))" between "$(stored volume)" 0.3499 0.3501

echo "keyboard end-to-end: $failures failure(s)"
[ "$failures" -eq 0 ]

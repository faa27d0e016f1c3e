#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bells chosen in the real window and heard on the real sound server: on a private X display and
# PulseAudio daemon, the bells box is set by the mouse, the choice is kept across a relaunch, and a
# session's first bell is found in a recording of the null sink's monitor, in the chosen sound's key.
# The bells later in a session ring minutes in; the renderer's tests hear those, from the same engine.
#
#   bells_e2e.sh QUENARI_BINARY CLOSE_WINDOW_HELPER
#
# Prints one line per check and fails if any check fails.
set -euo pipefail

APP_BINARY=$1
CLOSE_WINDOW=$2

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
app_sandbox_begin
"$CLOSE_WINDOW" --prepare

close_window() { "$CLOSE_WINDOW" "$WID" && ended_cleanly "$APP_PID" 10; }

# The frequency, in Hz, that carries the most power in a stretch of NAME.wav's left channel.
strongest_frequency() {
    sox "$SANDBOX_DIR/$1.wav" -n remix 1 trim "$2" "$3" stat -freq 2>&1 |
        awk 'NF == 2 && $1 + 0 == $1 { if ($2 > best) { best = $2; frequency = $1 } } END { printf "%.0f\n", frequency }'
}

# The bells box and its menu, whose items are as tall as the box and start four pixels in.
BELL_BOX_X=518 BOX_Y=611
bell_item_y() { echo $((4 + 50 * $1 + 25)); }

launch
check "with a device Start is enabled" start_becomes enabled 10
click $BELL_BOX_X $BOX_Y
check "the bells menu takes \"Start and end\"" choose_from_menu 150 "$(bell_item_y 1)"
check "the window settles with the choice shown" shoot chosen

check "the sound server's monitor records" start_recording 3 first
click 380 705
finish_recording first
# The click comes half a second into the recording, and the sound server plays it a little later; the
# music is still fading in from silence then, so the bell is what is heard.
bell=$(strongest_frequency first 0.7 1.0)
echo "     the first second of the session: RMS $(rms first 0.7 1.0), strongest at $bell Hz"
check "before Start the sink is silent" less_than "$(rms first 0.1 0.35)" 0.0001
check "the session opens with a bell that is clearly heard" less_than 0.01 "$(rms first 0.7 1.0)"
check "the bell rings in Still water's key, C: its lowest partial at 523 Hz" between "$bell" 500 550

click 380 705
check "closing the window quits the application" close_window
check "the bells are stored by their name" [ "$(stored bells)" = ends ]

check "it opens again" launch
check "and settles" shoot relaunched
check "after a relaunch the bells box shows what it showed before" same_region chosen relaunched 360x40+336+591
click 302 325
check "the monitor records again" start_recording 3 warm
click 380 705
finish_recording warm
bell=$(strongest_frequency warm 0.7 1.0)
echo "     Warm light's first second: strongest at $bell Hz"
check "a relaunched session rings its bell too, in Warm light's key, D: 587 Hz" between "$bell" 565 610
click 380 705
check "closing it again quits cleanly" close_window

echo "end-to-end: $failures failure(s)"
[ "$failures" -eq 0 ]

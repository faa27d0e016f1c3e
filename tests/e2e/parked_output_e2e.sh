#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# With the window open and nothing playing, the app closes its output after a grace period, so that it
# has no stream on the sound server, and opens it again for the next session: Start is heard without a
# gap, the stream goes again once the session is over, a quick Stop and Start plays, the speakers dialog
# opens the output it shows, a second press at once after Start from a parked output stops, by the window
# and by the desktop's player controls, and a sound server gone when Start is pressed gives the window
# without speakers until the server is back.
#
#   parked_output_e2e.sh QUENARI_BINARY CLOSE_WINDOW_HELPER SILENT_GAPS
set -euo pipefail

APP_BINARY=$1
CLOSE_WINDOW=$2
SILENT_GAPS=$3
RATE=48000

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
# Float samples, so that a gap is a run of exact zeros.
app_sandbox_begin float32le
"$CLOSE_WINDOW" --prepare
sandbox_start_session_bus

streams() { sandbox_sound_streams; }
has_no_stream() { [ "$(streams)" -eq 0 ]; }
has_a_stream() { [ "$(streams)" -ge 1 ]; }
# Generous: the grace period is a few seconds, and a session's stop fades for three more.
becomes_parked() { wait_until 40 has_no_stream; }

record_float() {
    (parec --device=test_sink.monitor --format=float32le --rate=$RATE --channels=2 --latency-msec=20 --raw \
        2>/dev/null | head -c $((RATE * 8 * $1)) >"$SANDBOX_DIR/$2.raw" || true) &
    RECORDER=$!
    wait_until 20 recorded_at_least $((RATE * 8 / 2)) "$2"
}
gaps_of() { /usr/bin/python3 "$SILENT_GAPS" "$SANDBOX_DIR/$1.raw" $RATE 2 1 | head -1; }
sounding_seconds() { sed -n 's/.*s, \([0-9.]*\) s long;.*/\1/p' <<<"$1"; }
gap_count() { sed -n 's/.*; \([0-9]*\) gaps,.*/\1/p' <<<"$1"; }
status_as_at_launch() { snap status && same_region first status 680x30+40+241; }

launch
shoot first
check "idle past the grace period, the app has no stream on the sound server" becomes_parked
check "Start stays enabled" start_becomes enabled 10
check "and the status line reads as with an open device" status_as_at_launch

record_float 8 session
click 380 705
check "Start opens a stream again" wait_until 10 has_a_stream
wait "$RECORDER"
summary=$(gaps_of session)
echo "     from a parked output: $summary"
check "the session is heard" awk -v s="$(sounding_seconds "$summary")" 'BEGIN { exit !(s >= 5) }'
check "without a gap from its first sound on" [ "$(gap_count "$summary")" = 0 ]

click 380 705
check "once the stopped session is over, the stream goes away again" becomes_parked

click 380 705
check "a session plays again" becomes_audible 20
click 380 705
check "Stop, and Start is enabled once the fade is over" start_becomes enabled 20
click 380 705
check "Start at once plays on" becomes_audible 20
click 380 705
check "and the stream goes after that session too" becomes_parked

# === a second press at once after Start from a parked output ====================================
# The parked device takes a while to call back; the press must be answered from the moment it is made,
# so the second one stops what the first began, and once nothing plays the stream goes again. Taken
# for a second Start, it would play on for the session's ten minutes.

click 380 705
click 380 705
check "Start and at once Stop from a parked output: nothing plays on, and the stream goes again" becomes_parked
check "the status line reads as at launch" status_as_at_launch

player() { playerctl --player=quenari "$@" 2>/dev/null; }
listed() { playerctl --list-all 2>/dev/null | grep -qx quenari; }
stopped() { [ "$(player status)" = Stopped ]; }
check "the desktop's player controls find the app" wait_until 10 listed
player play
player pause
check "play and at once pause from a parked output: Stopped" wait_until 10 stopped
check "and the stream goes again" becomes_parked

# === the speakers dialog works on the real device ===============================================

click 380 767
DIALOG=$(sandbox_find_window '^Choose speakers$' 10)
check "Choose speakers... opens its dialog while parked" [ -n "$DIALOG" ]
check "which opens the output it shows" wait_until 10 has_a_stream
dialog_darkest() {
    import -window "$DIALOG" "$SANDBOX_DIR/dialog.png"
    convert "$SANDBOX_DIR/dialog.png" -crop "$1" +repage -colorspace Gray -format '%[fx:minima]' info:
}
names_a_device() { less_than "$(dialog_darkest 200x24+170+15)" 0.4; }
check "and names it in its output list" wait_until 10 names_a_device
# Past the grace period, the dialog still has its device open.
open_for_a_while() { sleep 0.5; has_a_stream; }
held=0
for _ in $(seq 1 16); do open_for_a_while && held=$((held + 1)); done
check "the output stays open while the dialog shows it" [ "$held" -eq 16 ]
xdotool key --window "$DIALOG" Escape 2>/dev/null || true
check "once the dialog is closed, the grace period applies again" becomes_parked

# === a sound server gone when Start is pressed ===================================================

sandbox_stop_sound
click 380 705
check "Start with the server gone turns Start disabled" start_becomes disabled 10
snap nodevice
check "and the status line asks for speakers" eval '! same_region first nodevice 680x30+40+241'
check "the app stays alive" is_running "$APP_PID"
sandbox_start_sound float32le
check "when the server is back, Start is enabled again" start_becomes enabled 15
click 380 705
check "and a session plays" becomes_audible 20
click 380 705
check "the stream goes after it" becomes_parked

quit_started=$(date +%s%N)
check "closing the window while parked quits with status 0" eval '"$CLOSE_WINDOW" "$WID" && ended_cleanly "$APP_PID" 10'
echo "     quit while parked: $((($(date +%s%N) - quit_started) / 1000000)) ms"

echo "parked output: $failures failure(s)"
[ "$failures" -eq 0 ]

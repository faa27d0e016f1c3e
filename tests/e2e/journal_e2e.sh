#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The journal kept by the real window, on a private X display, PulseAudio daemon and HOME: a session
# shorter than a minute, one stopped after a minute and a half, one left to complete at the shortest
# length offered, and one that SIGTERM ends mid-session. The whole run is recorded from the null sink's
# monitor, and each line's seconds are checked against the sound recorded; the window's line is read
# back from the screen by OCR. About three minutes plus the shortest session length of real audio.
#
#   journal_e2e.sh QUENARI_BINARY QUENARI_RENDER_BINARY
#
# Prints one line per check and fails if any check fails.
set -euo pipefail

APP_BINARY=$1
RENDER_BINARY=$2
RECORDING_RATE=8000

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
app_sandbox_begin

JOURNAL=$HOME/.local/share/quenari/journal.csv
START_X=380 START_Y=705
STOP_X=$START_X STOP_Y=$START_Y

# How many sessions the journal holds (its lines but the header).
sessions() { [ -f "$JOURNAL" ] && echo $(($(grep -c . "$JOURNAL") - 1)) || echo 0; }
holds_sessions() { [ "$(sessions)" -ge "$1" ]; }
within_two_seconds() { [ $(($1 - $2)) -ge -2 ] && [ $(($1 - $2)) -le 2 ]; }
field() { sed -n "$(($1 + 1))p" "$JOURNAL" | cut -d, -f"$2"; }

# Waits until SECONDS have passed since the moment (in `date +%s.%N`) given: the user sitting.
sit_until() {
    local remaining
    remaining=$(awk -v since="$1" -v wanted="$2" -v now="$(date +%s.%N)" 'BEGIN { r = since + wanted - now; print (r > 0 ? r : 0) }')
    sleep "$remaining"
}

# Three seconds in which the sink plays nothing, so that the recording keeps the sessions apart.
quiet_after_session() {
    start_recording 3 quiet
    finish_recording quiet
    [ "$(peak quiet 0 3)" = 0.000000 ]
}

# The line below the controls as OCR reads it from a picture of the window.
window_line() {
    snap line
    convert "$SANDBOX_DIR/line.png" -crop 680x24+40+774 +repage -resize 400% "$SANDBOX_DIR/line-large.png"
    tesseract "$SANDBOX_DIR/line-large.png" - --psm 7 2>/dev/null | tr -d '\f' | head -1
}
window_says() { [ "$(window_line)" = "$1" ]; }
# OCR finds letters in an empty picture: an empty line is one whose area is all background.
window_line_is_blank() {
    snap blank
    [ "$(convert "$SANDBOX_DIR/blank.png" -crop 680x24+40+774 +repage -format '%k' info:)" -eq 1 ] &&
        is_colour blank 380 786 '#F5F3EB'
}

# The week's line as it must read for the sessions in the journal, summed here from the file.
expected_line() {
    awk -F, 'NR > 1 { n++; s += $4 }
        END { m = int(s / 60); printf "This week: %d session%s, %d minute%s\n", n, n == 1 ? "" : "s", m, m == 1 ? "" : "s" }' "$JOURNAL"
}

# One recording of the whole run, mixed to mono at a low rate: seconds matter here, not the sound.
parec --device=test_sink.monitor --format=s16le --rate=$RECORDING_RATE --channels=1 --latency-msec=20 --raw \
    >"$SANDBOX_DIR/run.raw" 2>/dev/null &
RUN_RECORDER=$!
sandbox_track "$RUN_RECORDER"
wait_until 20 recorded_at_least $((RECORDING_RATE * 2 / 2)) run

# The shortest length offered, five minutes, chosen before the app starts: the menu's items move
# whenever the lengths on offer change, the file's key does not.
mkdir -p "$HOME/.Quenari"
printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="minutes" val="5"/>\n</PROPERTIES>\n' \
    >"$HOME/.Quenari/Quenari.settings"

launch
check "Start is enabled" start_becomes enabled 10
check "nothing shows below the controls while the journal is empty" window_line_is_blank

clicks=()
click_start() {
    clicks+=("$(date +%s.%N)")
    click "$START_X" "$START_Y"
}

# === a session shorter than a minute =========================================================
click_start
check "the first session sounds" becomes_audible 20
sit_until "${clicks[0]}" 25
click "$STOP_X" "$STOP_Y"
check "after Stop the button reads Start again" start_becomes enabled 20
check "the sink is quiet after it" wait_until 15 quiet_after_session
check "a session shorter than a minute adds nothing to the journal" [ ! -e "$JOURNAL" ]

# === a session stopped after a minute and a half =============================================
click_start
sit_until "${clicks[1]}" 90
click "$STOP_X" "$STOP_Y"
check "a session stopped after a minute and a half is added" wait_until 20 holds_sessions 1
check "it ended stopped" [ "$(field 1 5)" = stopped ]
check "the sink is quiet after it" wait_until 15 quiet_after_session
check "the window's line counts it" wait_until 10 window_says "$(expected_line)"

# === a session left to complete ================================================================
click_start
length=$(field 1 3)
check "the stopped session kept the five minutes chosen" [ "$length" -eq 5 ]
WAIT_INTERVAL=2 check "a session left to complete is added once it ends" \
    wait_until $((length * 60 + 90)) holds_sessions 2
check "it ended complete" [ "$(field 2 5)" = complete ]
check "it sounded its whole length" [ "$(field 2 4)" -eq $((length * 60)) ]
check "the sink is quiet after it" wait_until 15 quiet_after_session
check "the window's line counts two sessions" wait_until 10 window_says "$(expected_line)"

# === a session that SIGTERM ends =============================================================
click_start
sit_until "${clicks[3]}" 70
kill -TERM "$APP_PID"
check "SIGTERM quits the app cleanly" ended_cleanly "$APP_PID" 10
check "the session that sounded is added as it quits" holds_sessions 3
check "it ended quit" [ "$(field 3 5)" = quit ]
check "the sink is quiet after it" wait_until 15 quiet_after_session
kill -INT "$RUN_RECORDER"
wait "$RUN_RECORDER" 2>/dev/null || true

echo "     the journal:"
sed 's/^/       /' "$JOURNAL"
check "the journal holds the three sessions and its header, nothing else" [ "$(grep -c . "$JOURNAL")" -eq 4 ]
for n in 1 2 3; do
    check "session $n is Still water at the length chosen" [ "$(field $n 2),$(field $n 3)" = "Still water,$length" ]
    started=$(date -d "$(field $n 1)" +%s)
    clicked=${clicks[$n]%.*}
    check "session $n started when Start was clicked ($((started - clicked)) s apart)" \
        within_two_seconds "$started" "$clicked"
done

# Each stretch of sound in the recording is one session; a session begins that long before its first
# note lands, which the renderer's note timeline gives.
"$RENDER_BINARY" --events "$SANDBOX_DIR/notes.csv" --sound 0 --seconds 5 >/dev/null
first_note=$(awk -F, 'NR == 2 { print $2 }' "$SANDBOX_DIR/notes.csv")
python3 - "$SANDBOX_DIR/run.raw" "$RECORDING_RATE" >"$SANDBOX_DIR/sounded" <<'PY'
import array, sys
samples = array.array('h')
with open(sys.argv[1], 'rb') as f:
    data = f.read()
samples.frombytes(data[: len(data) // 2 * 2])
rate = int(sys.argv[2])
stretches, start, last = [], None, None
for i, s in enumerate(samples):
    if abs(s) > 2:
        if start is None or i - last > 2 * rate:
            if start is not None:
                stretches.append((start, last))
            start = i
        last = i
if start is not None:
    stretches.append((start, last))
for a, b in stretches:
    print(f"{(b - a + 1) / rate:.3f}")
PY
echo "     stretches of sound recorded (s): $(tr '\n' ' ' <"$SANDBOX_DIR/sounded"); first note at $first_note s"
check "the recording holds four sessions" [ "$(wc -l <"$SANDBOX_DIR/sounded")" -eq 4 ]
for n in 1 2 3; do
    recorded=$(sed -n "$((n + 1))p" "$SANDBOX_DIR/sounded")
    journal=$(field $n 4)
    check "session $n: the journal's $journal s are within a second of the $recorded s recorded after the first note's $first_note s" \
        awk -v j="$journal" -v r="$recorded" -v o="$first_note" 'BEGIN { d = j - (r + o); exit !(d <= 1 && d >= -1) }'
done

# === the journal read back ====================================================================
launch
check "the window opened again counts the three sessions" wait_until 10 window_says "$(expected_line)"
echo "     the window's line: $(window_line)"

report_status=0
report=$(timeout 10 "$APP_BINARY" --journal 2>"$SANDBOX_DIR/report.err") || report_status=$?
echo "$report" | sed 's/^/     /'
this_week=$(expected_line | sed 's/^This week: //')
check "quenari --journal answers at once and succeeds" [ "$report_status" -eq 0 ]
check "it gives this week's totals" grep -qx "  week of .*: $this_week (this week)" <<<"$report"
check "it gives eight weeks" [ "$(grep -c '^  week of ' <<<"$report")" -eq 8 ]
check "it gives the journal's path" grep -qx "Journal: $JOURNAL" <<<"$report"
check "it leaves the running window alone" is_running "$APP_PID"
check "and opens none of its own" [ "$(xdotool search --onlyvisible --name '^Quenari$' | wc -l)" -eq 1 ]

echo "journal end-to-end: $failures failure(s), ${SECONDS} s"
[ "$failures" -eq 0 ]

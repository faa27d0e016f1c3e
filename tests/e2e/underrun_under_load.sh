#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# With every core busy (one busy loop per core the test may use, at normal priority), a minute of a
# session plays without a gap: the sound server reports no underrun of the app's stream, and a
# recording of the sink's monitor has no run of exact digital silence once the music sounds. Then the
# app is stopped for a moment, which must show as both, so that neither check passes for want of
# seeing.
#
#   underrun_under_load.sh QUENARI_BINARY SILENT_GAPS
set -euo pipefail

APP_BINARY=$1
SILENT_GAPS=$2
PLAYING_SECONDS=60
# The session's first note lands about a second in; the rest is room for the monitor's delay.
RECORDED_SECONDS=$((PLAYING_SECONDS + 5))
SHORTEST_GAP_MS=1
RATE=48000
CHANNELS=2
# How long the app is stopped to show that the checks see a gap: well beyond the sound server's buffer.
STOPPED_SECONDS=1

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
sandbox_begin

BUSY_PIDS=()
stop_busy_loops() {
    local pid
    for pid in "${BUSY_PIDS[@]}"; do
        sandbox_stop_pid "$pid" TERM
    done
    BUSY_PIDS=()
}
trap 'stop_busy_loops; sandbox_end' EXIT

sandbox_start_display
# Float samples, so that silence is exact zeros; the debug level is where the server reports underruns.
sandbox_start_sound float32le debug

underruns() { sandbox_sound_underruns; }
more_underruns_than() { [ "$(underruns)" -gt "$1" ]; }

# The recorder runs at the sound servers' own nice level: starved beside the busy loops, it would lose
# what the server handed it and show gaps of its own (seen under PipeWire).
record() {
    (nice -n -11 parec --device=test_sink.monitor --format=float32le --rate=$RATE --channels=$CHANNELS --latency-msec=20 \
        --raw 2>/dev/null | head -c $((RATE * CHANNELS * 4 * $1)) >"$SANDBOX_DIR/$2.raw" || true) &
    RECORDER=$!
}

# Finds the gaps in the recording NAME once, into NAME.gaps: a summary line, then a line per gap.
find_gaps() {
    /usr/bin/python3 "$SILENT_GAPS" "$SANDBOX_DIR/$1.raw" $RATE $CHANNELS $SHORTEST_GAP_MS >"$SANDBOX_DIR/$1.gaps"
}
gaps_summary() { sed -n 1p "$SANDBOX_DIR/$1.gaps"; }
gap_count() { gaps_summary "$1" | sed -n 's/.*; \([0-9]*\) gaps,.*/\1/p'; }
sounding_seconds() { gaps_summary "$1" | sed -n 's/.*s, \([0-9.]*\) s long;.*/\1/p'; }

launch
echo "     $(nproc) cores: $(nproc) busy loops"
for ((core = 0; core < $(nproc); ++core)); do
    bash -c 'while :; do :; done' &
    BUSY_PIDS+=($!)
done

underruns_before=$(underruns)
record "$RECORDED_SECONDS" loaded
click 380 705
wait "$RECORDER"
underruns_during=$(($(underruns) - underruns_before))
find_gaps loaded
sed -n '1,11s/^/     /p' "$SANDBOX_DIR/loaded.gaps"
echo "     underruns in the sound server's log: $underruns_during"

check "the session sounds for $PLAYING_SECONDS s of the recording" \
    awk -v s="$(sounding_seconds loaded)" -v least=$PLAYING_SECONDS 'BEGIN { exit !(s >= least) }'
check "without a run of silence of $SHORTEST_GAP_MS ms or more" [ "$(gap_count loaded)" = 0 ]
check "and the sound server reports no underrun" [ "$underruns_during" -eq 0 ]

stop_busy_loops

# === the checks see a gap where there is one ====================================================

underruns_before=$(underruns)
record 6 stopped
wait_until 20 recorded_at_least $((RATE * CHANNELS * 4)) stopped
kill -STOP "$APP_PID"
sleep "$STOPPED_SECONDS"
kill -CONT "$APP_PID"
wait "$RECORDER"
find_gaps stopped
echo "     with the app stopped for $STOPPED_SECONDS s: $(gaps_summary stopped)"
check "a stopped app leaves a run of silence" [ "$(gap_count stopped)" -ge 1 ]
check "which the sound server reports as an underrun" wait_until 10 more_underruns_than "$underruns_before"

echo "underrun under load: $failures failure(s)"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every libFuzzer target of a fuzz build for SECONDS, all at once, each on a fresh copy of its
# committed inputs (seeds and regressions) in BUILD_DIR/fuzz-runs/<target>/, so that the committed
# corpus never changes. Fails when any target finds a crash, a hang or a leak; the input that did it
# is left in that folder as crash-*, timeout-* or leak-*, and replays with
#   BUILD_DIR/bin/<target> BUILD_DIR/fuzz-runs/<target>/crash-...
#
#   run-fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail

build_dir=$(cd "$1" && pwd)
seconds=$2
inputs=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
targets=(fuzz_preferences fuzz_runtime fuzz_render_options)

pids=()
stop_fuzzers() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap stop_fuzzers EXIT

for target in "${targets[@]}"; do
    run_dir=$build_dir/fuzz-runs/$target
    rm -rf "$run_dir"
    mkdir -p "$run_dir/corpus"
    cp "$inputs/corpus/$target/"* "$run_dir/corpus/"
    if [ -d "$inputs/regressions/$target" ]; then
        cp "$inputs/regressions/$target/"* "$run_dir/corpus/"
    fi
    # One input may take up to a few tenths of a second; ten seconds is a hang.
    "$build_dir/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$run_dir/" "$run_dir/corpus" >"$run_dir/log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    log=$build_dir/fuzz-runs/$target/log
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz: $target ran ${seconds} s clean, ${runs:-?} inputs"
    else
        failed=1
        echo "fuzz: $target FAILED; the end of $log:"
        tail -n 60 "$log"
    fi
done
pids=()
exit $failed

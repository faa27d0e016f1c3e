#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quenari-render --bells 5 --minutes 20 as a user renders it, held against the same render without
# bells: the bells start at 0, 5, 10 and 15 minutes and as the end fade begins, 12 s before the end,
# each within a millisecond; each shows the bell's lowest partial in Still water's key; the session
# ends in silence.
set -uo pipefail
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$render" --output "$work/bells.wav" --minutes 20 --bells 5 2>/dev/null || fail "the render with bells failed"
"$render" --output "$work/plain.wav" --minutes 20 2>/dev/null || fail "the render without bells failed"

# Prints, for a stretch of both files' left channels from START, the seconds at which they first
# differ by more than 1e-6 (or "none"), and the amplitude of the difference at 523.25 Hz, C5, and at
# 570 Hz, between the bell's partials, over its first quarter second.
compare() {
    sox "$work/bells.wav" -t f32 "$work/a.raw" remix 1 trim "$1" 0.3
    sox "$work/plain.wav" -t f32 "$work/b.raw" remix 1 trim "$1" 0.3
    python3 - "$work/a.raw" "$work/b.raw" "$1" <<'PY'
import array, math, sys
a = array.array("f", open(sys.argv[1], "rb").read())
b = array.array("f", open(sys.argv[2], "rb").read())
start = float(sys.argv[3])
d = [x - y for x, y in zip(a, b)]
first = next((i for i, v in enumerate(d) if abs(v) > 1e-6), None)
def amplitude(f, offset):
    n = 12000; re = im = ws = 0.0
    for i in range(n):
        w = 0.5 - 0.5 * math.cos(2 * math.pi * i / n); p = 2 * math.pi * f * i / 48000
        re += w * d[offset + i] * math.cos(p); im -= w * d[offset + i] * math.sin(p); ws += w
    return 2 * math.sqrt(re * re + im * im) / ws
offset = first if first is not None else 0
print("none" if first is None else "%.6f" % (start + first / 48000), "%.6f %.6f" % (amplitude(523.25, offset), amplitude(570.0, offset)))
PY
}

for at in 0 300 600 900 1188; do
    from=$(awk -v t="$at" 'BEGIN { print (t > 0 ? t - 0.01 : 0) }')
    read -r onset at_c5 between < <(compare "$from")
    echo "bell due at $at s: heard from $onset s; at 523 Hz $at_c5, between partials $between"
    if [ "$onset" = none ]; then
        fail "no bell at $at s"
        continue
    fi
    awk -v o="$onset" -v t="$at" 'BEGIN { d = o - t; exit !(d >= 0 && d <= 0.001) }' \
        || fail "the bell due at $at s came at $onset s"
    awk -v c="$at_c5" -v b="$between" 'BEGIN { exit !(c > 10 * b && c > 0.005) }' \
        || fail "the bell at $at s does not show its lowest partial, C5"
done

# Between the bells the two renders are the same: nothing rings a minute before each.
for at in 240 540 840 1128; do
    read -r onset _ < <(compare "$at")
    [ "$onset" = none ] || fail "the renders part at $onset s, where no bell is due"
done

tail_peak=$(sox "$work/bells.wav" -n trim 1199.95 0.05 stat 2>&1 | awk '/^Maximum amplitude/ {print $3}')
awk -v p="$tail_peak" 'BEGIN { exit !(p < 0.001) }' || fail "the last 50 ms peak at $tail_peak, not silence"

[ "$failures" -eq 0 ] && echo "all bell checks passed"
exit $((failures > 0))

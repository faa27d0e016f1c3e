#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A render too long for a WAV's 32-bit sizes: a little over 4 GiB of float samples, which
# quenari-render must write as RF64, and which ffprobe and sox must each read to its full length.
set -uo pipefail
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# 187 minutes at 48 kHz, two channels of 4 bytes: 4.31e9 bytes, past 2^32. The render ends with
# the block in which the session completes, at most one block of 512 frames after its length.
minutes=187
frames=$((minutes * 60 * 48000))
file=$work/long.wav
"$render" --minutes "$minutes" --output "$file" 2>"$work/summary" || fail "the render failed: $(cat "$work/summary")"
grep -q "rendered $((minutes * 60))\.0[0-9]* s, final state 3" "$work/summary" \
    || fail "the summary does not say a whole session of $((minutes * 60)) s: $(cat "$work/summary")"
[ "$(head -c 4 "$file")" = RF64 ] || fail "the file is not RF64: $(head -c 4 "$file" | od -c | head -1)"

probed=$(ffprobe -v error -show_entries stream=duration_ts -of default=nw=1:nk=1 "$file")
[ "$probed" -ge "$frames" ] && [ "$probed" -le $((frames + 512)) ] \
    || fail "ffprobe reads $probed frames, not the $frames of $minutes minutes"
[ -z "$(sox --i "$file" 2>&1 >/dev/null)" ] || fail "sox warns: $(sox --i "$file" 2>&1 >/dev/null)"
[ "$(soxi -s "$file")" = "$probed" ] || fail "sox counts $(soxi -s "$file") frames, ffprobe $probed"
# sox reads every sample to the end, not only the header's count.
read_bytes=$(sox "$file" -t raw -e floating-point -b 32 - 2>/dev/null | wc -c)
[ "$read_bytes" = $((probed * 8)) ] || fail "sox reads $read_bytes bytes of samples, not the $((probed * 8)) of $probed frames"

[ "$failures" -eq 0 ] && echo "the long WAV checks passed"
exit $((failures > 0))

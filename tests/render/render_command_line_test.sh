#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quenari-render as a user runs it: the note timeline, the rendered WAV, and what
# happens on bad input.
set -uo pipefail
render=$1
golden=$(cd "$(dirname "$0")/../golden" && pwd)
work=$(mktemp -d)
captured=$(mktemp -d)
trap 'rm -rf "$work" "$captured"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect_refusal() {   # expect_refusal WORD ARGS...: exit 2, one line on stderr naming WORD, nothing written
    local word=$1; shift
    local before after
    before=$(ls -A "$work")
    "$render" "$@" >"$captured/stdout" 2>"$captured/stderr"
    local status=$?
    after=$(ls -A "$work")
    [ "$status" -eq 2 ] || fail "'$*' exited $status, not 2"
    [ "$(wc -l <"$captured/stderr")" -eq 1 ] || fail "'$*' wrote $(wc -l <"$captured/stderr") lines to stderr"
    grep -q -- "$word" "$captured/stderr" || fail "'$*' error does not name $word: $(cat "$captured/stderr")"
    [ ! -s "$captured/stdout" ] || fail "'$*' wrote to stdout"
    [ "$before" = "$after" ] || fail "'$*' left files behind"
}

# The note timeline.
"$render" --events "$work/a.csv" --sound 0 --seconds 30 2>/dev/null || fail "events render failed"
head -1 "$work/a.csv" | grep -qx 'sample,time,note,duration' || fail "header row: $(head -1 "$work/a.csv")"
awk -F, 'NR > 1 && ($2 != sprintf("%.6f", $1 / 48000)) { bad = 1 } END { exit bad }' "$work/a.csv" \
    || fail "a time is not sample / rate"
awk -F, 'NR > 2 && $1 - previous < 96 { bad = 1 } { previous = $1 } END { exit bad }' "$work/a.csv" \
    || fail "two notes closer than 2 ms"
[ "$(wc -l <"$work/a.csv")" -ge 6 ] || fail "fewer than five notes in 30 s"
cmp -s "$work/a.csv" "$golden/notes-0.csv" \
    || fail "the first notes of Still water are not the golden ones: $(diff "$golden/notes-0.csv" "$work/a.csv" | head -5)"

"$render" --events - --sound 0 --seconds 30 2>/dev/null >"$work/b.csv" || fail "events to stdout failed"
cmp -s "$work/a.csv" "$work/b.csv" || fail "two runs with the same arguments differ"

"$render" --events "$work/c.csv" --sound 0 --seconds 30 --block 37 2>/dev/null
cmp -s "$work/a.csv" "$work/c.csv" || fail "blocks of 37 samples change the notes"
"$render" --events "$work/e.csv" --output "$work/e.wav" --sound 0 --minutes 0 --seconds 30 --block 37 2>/dev/null
cmp -s "$work/a.csv" "$work/e.csv" || fail "the notes of a render with audio differ from the notes alone"
"$render" --events "$work/d.csv" --sound 2 --seconds 30 2>/dev/null
cmp -s "$work/d.csv" "$golden/notes-2.csv" || fail "the first notes of Night sky are not the golden ones"
cmp -s "$work/a.csv" "$work/d.csv" && fail "sound 2 plays the same notes as sound 0"
[ "$(sed -n 2p "$work/a.csv" | cut -d, -f3)" -lt "$(sed -n 2p "$work/d.csv" | cut -d, -f3)" ] \
    || fail "sound 2 is not transposed up"

# Audio, to a file and through a pipe.
"$render" --output "$work/s.wav" --sound 1 --minutes 0 --seconds 8 --stop-at 4 2>"$work/summary" \
    || fail "audio render failed: $(cat "$work/summary")"
grep -q 'final state 0 (idle)' "$work/summary" || fail "a stop at 4 s did not end the session: $(cat "$work/summary")"
grep -q 'rendered 7.0' "$work/summary" || fail "the session did not end 3 s after the stop: $(cat "$work/summary")"
"$render" --output - --sound 1 --minutes 0 --seconds 8 --stop-at 4 2>/dev/null | cat >"$work/p.wav"
cmp -s "$work/s.wav" "$work/p.wav" || fail "the WAV through a pipe differs from the file"
info=$(soxi "$work/s.wav" 2>/dev/null)
echo "$info" | grep -q 'Channels *: 2' || fail "not stereo: $info"
echo "$info" | grep -q 'Sample Rate *: 48000' || fail "not 48 kHz: $info"
echo "$info" | grep -q '32-bit Floating Point' || fail "not 32-bit float: $info"
"$render" --output "$work/t.wav" --sound 1 --minutes 0 --seconds 8 --stop-at 4 2>/dev/null
cmp -s "$work/s.wav" "$work/t.wav" || fail "two audio renders differ"

"$render" --output "$work/e.wav" --events "$work/e.csv" --minutes 0 --seconds 30 2>/dev/null || fail "combined render failed"
cmp -s "$work/a.csv" "$work/e.csv" || fail "events of a combined render differ from an events-only render"

# Bad input.
expect_refusal "unknown option '--frobnicate'" --events "$work/x.csv" --seconds 1 --frobnicate
expect_refusal "--sound" --events "$work/x.csv" --seconds 1 --sound 3
expect_refusal "--rate" --events "$work/x.csv" --seconds 1 --rate abc
expect_refusal "--rate" --events "$work/x.csv" --seconds 1 --rate 0
expect_refusal "--seconds" --events "$work/x.csv" --seconds -1
expect_refusal "--block" --events "$work/x.csv" --seconds 1 --block 0
expect_refusal "--bells must be none, ends, 5, 10 or 15, not '20'" --output "$work/x.wav" --minutes 20 --bells 20

"$render" --events "$work/missing/x.csv" --seconds 1 2>"$captured/stderr"
status=$?
[ "$status" -eq 1 ] || fail "an unwritable file exited $status, not 1"
grep -q "cannot write '$work/missing/x.csv'" "$captured/stderr" || fail "unwritable file message: $(cat "$captured/stderr")"

# An interrupted render leaves no half file, and the old file stays.
echo "old" >"$work/keep.wav"
"$render" --output "$work/keep.wav" --minutes 0 --seconds 600 2>/dev/null &
pid=$!
# Interrupt it once it is writing, so that there is a half file to clean up.
for _ in $(seq 300); do
    [ -n "$(find "$work" -name '.*partial*')" ] && break
    sleep 0.1
done
[ -n "$(find "$work" -name '.*partial*')" ] || fail "the render never started writing"
kill -INT "$pid"
wait "$pid"
[ "$(cat "$work/keep.wav")" = "old" ] || fail "an interrupted render replaced the old file"
leftovers=$(find "$work" -name '.*partial*')
[ -z "$leftovers" ] || fail "an interrupted render left $leftovers"

# Bells: the same command rings them into the same file, and a session without them is another.
for name in bells bells-again; do
    "$render" --output "$work/$name.wav" --minutes 1 --bells ends 2>/dev/null || fail "a render with bells failed"
done
"$render" --output "$work/no-bells.wav" --minutes 1 --bells none 2>/dev/null
cmp -s "$work/bells.wav" "$work/bells-again.wav" || fail "the same bells rendered twice gave different files"
! cmp -s "$work/bells.wav" "$work/no-bells.wav" || fail "--bells ends left the session as it was without bells"

# --help and --version: on standard output, nothing on standard error, status 0.
"$render" --help >"$captured/help" 2>"$captured/stderr"
status=$?
[ "$status" -eq 0 ] || fail "--help exited $status"
[ ! -s "$captured/stderr" ] || fail "--help wrote to stderr: $(cat "$captured/stderr")"
head -1 "$captured/help" | grep -q '^Usage: quenari-render' || fail "--help has no usage line"
long_lines=$(awk 'length($0) > 80' "$captured/help")
[ -z "$long_lines" ] || fail "--help lines wider than 80 columns: $long_lines"
for option in --output --events --sound --minutes --bells --seconds --stop-at --volume --reverb --delay --rate --block --help --version; do
    grep -qE -- "^ {2,6}(-h, )?$option( |$)" "$captured/help" || fail "--help does not list $option"
done
"$render" --version >"$captured/version" 2>"$captured/stderr"
status=$?
[ "$status" -eq 0 ] || fail "--version exited $status"
[ ! -s "$captured/stderr" ] || fail "--version wrote to stderr"
grep -qx 'quenari-render [0-9]*\.[0-9]*\.[0-9]*' "$captured/version" || fail "--version: $(cat "$captured/version")"

# The defaults that --help states are the ones used: spelled out, they change nothing.
stated_defaults=()
while read -r option value; do
    stated_defaults+=("$option" "$value")
done < <(sed -n 's/^  \(--[a-z-]*\) .*(default \([0-9.]*\))$/\1 \2/p' "$captured/help")
[ ${#stated_defaults[@]} -eq 14 ] || fail "expected 7 stated defaults in --help, found $((${#stated_defaults[@]} / 2))"
"$render" --output "$work/defaults.wav" --events "$work/defaults.csv" --seconds 3 2>/dev/null
"$render" --output "$work/stated.wav" --events "$work/stated.csv" --seconds 3 "${stated_defaults[@]}" 2>/dev/null
cmp -s "$work/defaults.wav" "$work/stated.wav" || fail "the defaults stated by --help (${stated_defaults[*]}) change the audio"
cmp -s "$work/defaults.csv" "$work/stated.csv" || fail "the defaults stated by --help (${stated_defaults[*]}) change the notes"

[ "$failures" -eq 0 ] && echo "all command-line checks passed"
exit $((failures > 0))

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quenari-render under the ways a render goes wrong: a reader that goes away, a signal, the
# file size limit, closed standard streams, one file under two names, and awkward targets.
# Every one ends with a clear line and leaves no temporary file.
set -uo pipefail
render=$1
work=$(mktemp -d)
captured=$(mktemp -d)
trap 'rm -rf "$work" "$captured"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

no_leftovers() {   # no_leftovers WHAT
    local leftovers
    leftovers=$(find "$work" -name '.*partial*')
    [ -z "$leftovers" ] || fail "$1 left $leftovers"
    rm -f "$work"/.*partial* 2>/dev/null
}

one_line() {   # one_line WHAT WORD: stderr held exactly one line, naming WORD
    [ "$(wc -l <"$captured/stderr")" -eq 1 ] && grep -q -- "$2" "$captured/stderr" \
        || fail "$1: expected one line naming '$2', got: $(cat "$captured/stderr")"
}

wait_for_partial() {   # until the render has started writing its temporary file
    local deadline=$((SECONDS + 60))
    until [ -n "$(find "$work" -name '.*partial*' -size +0 2>/dev/null)" ] || [ $SECONDS -ge $deadline ]; do
        sleep 0.05
    done
}

# A reader that closes the pipe early.
"$render" --output "$work/s.wav" --events - --minutes 10 2>"$captured/stderr" | head -c 100 >/dev/null
status=${PIPESTATUS[0]}
[ "$status" -eq 1 ] || fail "a closed pipe exited $status, not 1"
one_line "a closed pipe" "Broken pipe"
[ ! -e "$work/s.wav" ] || fail "a closed pipe left s.wav"
no_leftovers "a closed pipe"

# Every stopping signal, for every format: the old file stays, nothing else is left.
for signal in INT TERM HUP QUIT; do
    for name in keep.wav keep.flac keep.opus keep.ogg keep.mp3; do
        echo old >"$work/$name"
        "$render" --output "$work/$name" --minutes 60 2>"$captured/stderr" &
        pid=$!
        wait_for_partial
        kill "-$signal" "$pid"
        wait "$pid"
        status=$?
        [ "$status" -eq 1 ] || fail "SIG$signal during a $name render exited $status, not 1"
        one_line "SIG$signal" "stopped by SIG$signal"
        [ "$(cat "$work/$name")" = old ] || fail "SIG$signal replaced the old $name"
        no_leftovers "SIG$signal during a $name render"
        rm -f "$work/$name"
    done
done

# The file size limit.
(ulimit -f 2048; exec "$render" --output "$work/big.wav" --minutes 10) 2>"$captured/stderr"
status=$?
[ "$status" -eq 1 ] || fail "the file size limit exited $status, not 1"
one_line "the file size limit" "File too large"
[ ! -e "$work/big.wav" ] || fail "the file size limit left big.wav"
no_leftovers "the file size limit"

# A closed standard output: never a home for the audio, and a failure when it is asked for.
"$render" --events - --output "$work/w.wav" --seconds 5 2>"$captured/stderr" >&-
status=$?
[ "$status" -eq 1 ] || fail "notes to a closed standard output exited $status, not 1"
one_line "a closed standard output" "standard output"
[ ! -e "$work/w.wav" ] || fail "notes to a closed standard output left w.wav"
"$render" --events "$work/open.csv" --output "$work/open.wav" --seconds 5 2>/dev/null
"$render" --events "$work/closed.csv" --output "$work/closed.wav" --seconds 5 2>/dev/null >&- <&-
cmp -s "$work/open.wav" "$work/closed.wav" || fail "with standard input and output closed the WAV differs"
cmp -s "$work/open.csv" "$work/closed.csv" || fail "with standard input and output closed the notes differ"
"$render" --events "$work/quiet.csv" --seconds 5 2>&- >/dev/null || fail "a closed standard error stops a render"
no_leftovers "closed standard streams"

# One file under two names.
echo old >"$work/existing.wav"
ln -s existing.wav "$work/alias.wav"
for pair in "$work/same.wav|$work/same.wav" "$work/same.wav|$work/./same.wav" \
            "$work/existing.wav|$work/alias.wav" "-|/dev/stdout"; do
    output=${pair%|*}
    events=${pair#*|}
    "$render" --output "$output" --events "$events" --seconds 2 2>"$captured/stderr" | cat >"$captured/stdout"
    status=${PIPESTATUS[0]}
    [ "$status" -eq 2 ] || fail "--output $output --events $events exited $status, not 2"
    one_line "--output $output --events $events" "the same file"
    [ ! -s "$captured/stdout" ] || fail "--output $output --events $events wrote to standard output"
done
[ ! -e "$work/same.wav" ] || fail "two names for one new file wrote it"
[ "$(cat "$work/existing.wav")" = old ] || fail "two names for one file changed it"

# A replaced file keeps its permissions.
echo old >"$work/private.wav"
chmod 600 "$work/private.wav"
"$render" --output "$work/private.wav" --seconds 1 2>/dev/null || fail "replacing a private file failed"
[ "$(stat -c %a "$work/private.wav")" = 600 ] || fail "a 0600 file came back $(stat -c %a "$work/private.wav")"

# The longest names a folder takes.
for length in 249 255; do
    name=$(printf 'n%.0s' $(seq $((length - 4)))).wav
    "$render" --output "$work/$name" --seconds 1 2>"$captured/stderr" || fail "a $length-character name: $(cat "$captured/stderr")"
    [ -f "$work/$name" ] || fail "a $length-character name was not written"
    rm -f "$work/$name"
done

# Links: a loop is an error, a dangling link is followed like a live one.
ln -s loop-b.wav "$work/loop-a.wav"
ln -s loop-a.wav "$work/loop-b.wav"
"$render" --output "$work/loop-a.wav" --seconds 1 2>"$captured/stderr"
status=$?
[ "$status" -eq 1 ] || fail "a symlink loop exited $status, not 1"
one_line "a symlink loop" "Too many levels of symbolic links"
[ -L "$work/loop-a.wav" ] && [ -L "$work/loop-b.wav" ] || fail "a symlink loop was replaced"
ln -s target.wav "$work/dangling.wav"
"$render" --output "$work/dangling.wav" --seconds 1 2>"$captured/stderr" || fail "a dangling link: $(cat "$captured/stderr")"
[ -L "$work/dangling.wav" ] || fail "a dangling link was replaced by a file"
[ -f "$work/target.wav" ] && [ -s "$work/target.wav" ] || fail "a dangling link's target was not written"
no_leftovers "the links"

[ "$failures" -eq 0 ] && echo "all fault checks passed"
exit $((failures > 0))

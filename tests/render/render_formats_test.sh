#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quenari-render's audio formats as listeners' tools see them: each file opens in sox and
# in libsndfile's reader with the expected length, rate and tags, the lossless ones hold
# the very samples, and impossible requests are refused before anything is written.
set -uo pipefail
render=$1
probe=$2
work=$(mktemp -d)
captured=$(mktemp -d)
trap 'rm -rf "$work" "$captured"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

seconds=20
frames=$((48000 * seconds))
session=(--sound 1 --minutes 0 --seconds "$seconds")
title='Warm light, no time limit'
version=$("$render" --version | cut -d' ' -f2)

"$render" "${session[@]}" --output "$work/reference.wav" 2>/dev/null || fail "the float WAV render failed"

# name | extra options | what sox calls the encoding | tag that names the software
rows='float.wav||32-bit Floating Point PCM|software
pcm16.wav|--bits 16|16-bit Signed Integer PCM|software
pcm24.wav|--bits 24|24-bit Signed Integer PCM|software
session.flac||24-bit FLAC|software
flac16.flac|--bits 16|16-bit FLAC|software
session.opus||Opus|software
session.ogg||Vorbis|software
session.mp3||MPEG audio|comment
nameless|--format opus|Opus|software'
while IFS='|' read -r name extra encoding software_tag; do
    file=$work/$name
    # shellcheck disable=SC2086
    "$render" "${session[@]}" --output "$file" $extra 2>"$captured/stderr" || { fail "$name: $(cat "$captured/stderr")"; continue; }

    # Debian's sox reads no Opus at all (not even through its libsndfile handler): ffmpeg stands in.
    if [ "$encoding" = Opus ]; then
        ffmpeg -v error -i "$file" -f null - 2>"$captured/ffmpeg" && [ ! -s "$captured/ffmpeg" ] \
            || fail "$name: ffmpeg cannot decode it cleanly: $(cat "$captured/ffmpeg")"
    else
        sox_info=$(soxi "$file" 2>&1) || fail "$name: sox cannot open it: $sox_info"
        echo "$sox_info" | grep -q "Sample Encoding: $encoding" || fail "$name: sox sees $(echo "$sox_info" | grep Encoding)"
        echo "$sox_info" | grep -qi 'warn' && fail "$name: sox warns: $sox_info"
        sox_frames=$(soxi -s "$file" 2>/dev/null)
        # sox's MP3 reader keeps the encoder's delay and padding, at most two frames of 1152 samples.
        padding=0
        [ "$encoding" = "MPEG audio" ] && padding=2304
        [ "$sox_frames" -ge "$frames" ] && [ "$sox_frames" -le $((frames + padding)) ] \
            || fail "$name: sox counts $sox_frames samples, not $frames (+ up to $padding)"
    fi

    info=$("$probe" info "$file") || { fail "$name: libsndfile cannot open it"; continue; }
    for expected in "frames=$frames" rate=48000 channels=2 "title=$title" artist=Quenari; do
        echo "$info" | grep -qxF "$expected" || fail "$name: libsndfile does not read $expected in: $info"
    done
    echo "$info" | grep -q "^$software_tag=quenari-render $version" || fail "$name: no software tag in: $info"
done <<<"$rows"

# sox --i as well as soxi, and the plain float WAV header (cbSize and a fact chunk).
[ -z "$(sox --i "$work/float.wav" 2>&1 >/dev/null)" ] || fail "sox --i warns about the float WAV"
header=$(od -A d -t x1 -N 64 "$work/float.wav" | tr -s ' ' | cut -d' ' -f2- | tr -d '\n ')
[ "${header:32:8}" = 12000000 ] || fail "the float WAV's format chunk is not 18 bytes: $header"
[ "${header:40:4}" = 0300 ] || fail "the float WAV is not tagged IEEE float: $header"
echo "$header" | grep -q 66616374 || fail "the float WAV has no fact chunk: $header"
cmp -s "$work/float.wav" "$work/reference.wav" || fail "a float WAV differs from the same render"

# The lossless files hold the samples: FLAC and the 24-bit WAV are the same dithered
# quantisation of the float session, and both stay within 1.5 steps of it.
same() { "$probe" compare "$1" "$2" | grep -q "^same_length=yes$" && "$probe" compare "$1" "$2" | awk -F= -v most="$3" '/largest/ { exit !($2 <= most) }'; }
same "$work/session.flac" "$work/pcm24.wav" 0 || fail "FLAC decodes to other samples than the 24-bit WAV: $("$probe" compare "$work/session.flac" "$work/pcm24.wav" | tr '\n' ' ')"
same "$work/session.flac" "$work/float.wav" 1.5 || fail "FLAC is not the float session quantised to 24 bits: $("$probe" compare "$work/session.flac" "$work/float.wav" | tr '\n' ' ')"
same "$work/flac16.flac" "$work/pcm16.wav" 0 || fail "16-bit FLAC differs from the 16-bit WAV"
same "$work/pcm16.wav" "$work/float.wav" $((3 * 256 / 2)) || fail "the 16-bit WAV is not the float session quantised to 16 bits"
"$probe" compare "$work/pcm16.wav" "$work/float.wav" | awk -F= '/largest/ { exit !($2 > 128) }' \
    || fail "the 16-bit WAV is not dithered: it never strays more than half a step from the float session"

# A compressed file through a pipe is the same file; Opus is about 96 kb/s and --quality moves it.
"$render" "${session[@]}" --output - --format opus 2>/dev/null | cat >"$work/piped.opus"
cmp -s "$work/piped.opus" "$work/session.opus" || fail "Opus through a pipe differs from the file"
opus_kbps=$(( $(stat -c %s "$work/session.opus") * 8 / seconds / 1000 ))
[ "$opus_kbps" -ge 70 ] && [ "$opus_kbps" -le 110 ] || fail "Opus at the default quality is $opus_kbps kb/s"
"$render" "${session[@]}" --output "$work/small.opus" --quality 0 2>/dev/null
"$render" "${session[@]}" --output "$work/large.opus" --quality 10 2>/dev/null
[ "$(stat -c %s "$work/small.opus")" -lt "$(stat -c %s "$work/session.opus")" ] \
    && [ "$(stat -c %s "$work/session.opus")" -lt "$(stat -c %s "$work/large.opus")" ] \
    || fail "--quality 0, 5 and 10 do not give growing Opus files"

# The ends of the documented ranges work: MP3 at --quality 0 at every rate MPEG allows, Vorbis at
# its highest rate.
for rate in 8000 11025 12000 16000 22050 24000 32000 44100 48000; do
    "$render" --seconds 2 --rate "$rate" --quality 0 --output "$work/q0.mp3" 2>"$captured/stderr" \
        || fail "MP3 at --quality 0 and $rate Hz: $(cat "$captured/stderr")"
    "$probe" info "$work/q0.mp3" | grep -qxF "frames=$((rate * 2))" || fail "MP3 at --quality 0 and $rate Hz does not hold 2 s"
done
"$render" --seconds 2 --rate 200000 --output "$work/highest.ogg" 2>"$captured/stderr" \
    || fail "Vorbis at 200000 Hz: $(cat "$captured/stderr")"
"$probe" info "$work/highest.ogg" | grep -qxF "frames=400000" || fail "Vorbis at 200000 Hz does not hold 2 s"
rm -f "$work/q0.mp3" "$work/highest.ogg"

# Impossible requests: exit 2, one line naming the problem, nothing written, an old file untouched.
echo old >"$work/keep"
refuse() {   # refuse WORD ARGS...
    local word=$1; shift
    local before after status
    before=$(ls -A "$work")
    "$render" "$@" >"$captured/out" 2>"$captured/err"
    status=$?
    after=$(ls -A "$work")
    [ "$status" -eq 2 ] || fail "'$*' exited $status, not 2"
    [ "$(wc -l <"$captured/err")" -eq 1 ] && grep -q -- "$word" "$captured/err" || fail "'$*' said: $(cat "$captured/err")"
    [ ! -s "$captured/out" ] || fail "'$*' wrote to standard output"
    [ "$before" = "$after" ] || fail "'$*' left files behind"
}
refuse "cannot tell the format" --output "$work/session.aiff" --seconds 1
refuse "--bits is for wav and flac" --output "$work/x.opus" --seconds 1 --bits 16
refuse "--bits 32 is WAV only" --output "$work/x.flac" --seconds 1 --bits 32
refuse "Opus is 48000 Hz only" --output "$work/x.opus" --seconds 1 --rate 44100
refuse "--quality is for" --output "$work/x.flac" --seconds 1 --quality 3
refuse "does not match" --output "$work/x.wav" --format mp3 --seconds 1
refuse "MP3 takes" --output "$work/x.mp3" --seconds 1 --rate 96000
refuse "Ogg Vorbis takes --rate up to 200000" --output "$work/x.ogg" --seconds 1 --rate 256000
refuse "Ogg Vorbis takes --rate up to 200000" --output - --format ogg --seconds 1 --rate 200001
refuse "--loudness needs --rate 4000" --output "$work/x.wav" --seconds 1 --rate 3000 --loudness -16
refuse "--loudness needs --rate 4000" --output - --format flac --seconds 1 --rate 3999 --loudness=-16
refuse "--loudness must be" --output "$work/x.wav" --seconds 1 --loudness -0x10
refuse "flac at 768000 Hz" --output "$work/keep" --format flac --seconds 1 --rate 768000
[ "$(cat "$work/keep")" = old ] || fail "a refused render touched the old file"

[ "$failures" -eq 0 ] && echo "all format checks passed"
exit $((failures > 0))

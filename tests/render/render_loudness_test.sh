#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --loudness as an independent meter (ffmpeg's EBU R128 filter) reads it: each sound lands on
# the target within 0.1 LU, from the quietest target accepted to the loudest, with its true peak
# at or below -1 dBTP in every format as decoded; the summary line agrees with the meter, and a
# target that the peak limit forbids is met as far as the limit allows.
set -uo pipefail
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Prints "integrated true-peak" as ffmpeg's ebur128 filter measures FILE.
measure() {
    ffmpeg -hide_banner -nostats -i "$1" -af ebur128=peak=true -f null - 2>&1 \
        | awk '/Integrated loudness:/ { section = "I" } /True peak:/ { section = "TP" }
               section == "I" && $1 == "I:" { integrated = $2 }
               section == "TP" && $1 == "Peak:" { peak = $2 }
               END { print integrated, peak }'
}

within() { awk -v a="$1" -v b="$2" -v most="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= most) }'; }
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

for sound in 0 1 2; do
    file=$work/sound-$sound.wav
    "$render" --sound "$sound" --minutes 1 --loudness -16 --output "$file" 2>"$work/summary" \
        || { fail "sound $sound: $(cat "$work/summary")"; continue; }
    read -r integrated peak < <(measure "$file")
    echo "sound $sound: ffmpeg reads $integrated LUFS, true peak $peak dBTP; $(grep -o 'loudness.*dBTP' "$work/summary")"
    within "$integrated" -16 0.1 || fail "sound $sound: $integrated LUFS, not -16 +- 0.1"
    at_most "$peak" -1 || fail "sound $sound: true peak $peak dBTP above -1"
    stated=$(sed -n 's/.*, loudness \(-[0-9.]*\) LUFS.*/\1/p' "$work/summary")
    within "$stated" "$integrated" 0.2 || fail "sound $sound: the summary says $stated LUFS, the meter $integrated"
    stated_peak=$(sed -n 's/.*, true peak \(-[0-9.]*\) dBTP.*/\1/p' "$work/summary")
    within "$stated_peak" "$peak" 0.3 || fail "sound $sound: the summary says a true peak of $stated_peak, the meter $peak"
done

# Quiet targets, where the gates move with the gain, and sessions with long fades, where many
# blocks lie near the gates: ffmpeg prints a tenth of a LU, so its reading must be the target.
for target in -65 -42.5; do
    for session in "--minutes 1" "--minutes 1 --stop-at 10" "--seconds 20 --reverb 0 --delay 0"; do
        for sound in 0 1 2; do
            file=$work/quiet.wav
            # shellcheck disable=SC2086
            "$render" --sound "$sound" $session --loudness "$target" --output "$file" 2>"$work/summary" \
                || { fail "sound $sound, $session, $target LUFS: $(cat "$work/summary")"; continue; }
            read -r integrated peak < <(measure "$file")
            within "$integrated" "$target" 0.1 || fail "sound $sound, $session: $integrated LUFS, not $target +- 0.1"
        done
    done
done

# The loudest target in the lossy formats: the encoders' own overshoot is held under the ceiling too.
for format in opus ogg mp3; do
    for sound in 0 1 2; do
        file=$work/loud.$format
        "$render" --sound "$sound" --minutes 1 --loudness -5 --output "$file" 2>"$work/summary" \
            || { fail "$format, sound $sound: $(cat "$work/summary")"; continue; }
        read -r integrated peak < <(measure "$file")
        at_most "$peak" -1 || fail "$format, sound $sound: decoded true peak $peak dBTP above -1"
        stated_peak=$(sed -n 's/.*, true peak \(-[0-9.]*\) dBTP.*/\1/p' "$work/summary")
        within "$stated_peak" "$peak" 0.1 || fail "$format, sound $sound: the summary says a true peak of $stated_peak, ffmpeg $peak"
    done
done

# Without --loudness nothing is measured, and the summary claims no loudness; its peak sample is
# the file's.
"$render" --sound 1 --minutes 1 --output "$work/plain.wav" 2>"$work/summary"
if grep -q 'LUFS\|dBTP' "$work/summary"; then fail "a plain render's summary names a loudness: $(cat "$work/summary")"; fi
stated_sample_peak=$(sed -n 's/.*, peak \([0-9.]*\),.*/\1/p' "$work/summary")
file_sample_peak=$(sox "$work/plain.wav" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
within "$stated_sample_peak" "$file_sample_peak" 0.000002 \
    || fail "a plain render's summary says peak $stated_sample_peak, sox reads $file_sample_peak"

# A target above what the true-peak ceiling allows: the gain stops at the ceiling, and says so.
"$render" --sound 2 --minutes 1 --loudness -6 --output "$work/loud.flac" 2>"$work/summary"
grep -q 'held back' "$work/summary" || fail "a -6 LUFS target was not held back: $(cat "$work/summary")"
read -r integrated peak < <(measure "$work/loud.flac")
at_most "$peak" -1 || fail "a held-back gain still peaks at $peak dBTP"
at_most "$integrated" -7 || fail "a held-back gain reached $integrated LUFS"

[ "$failures" -eq 0 ] && echo "all loudness checks passed"
exit $((failures > 0))

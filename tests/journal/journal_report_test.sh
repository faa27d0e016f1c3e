#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `quenari --journal` against a prepared journal that spans a change of the clocks (Europe/Berlin,
# 25 October 2026, when 02:30 comes twice) and a year's end, read at two moments that faketime gives
# the program, in a locale whose weeks start on Monday and in one whose weeks start on Sunday.
#
#   journal_report_test.sh QUENARI_BINARY
set -euo pipefail

APP_BINARY=$1
DIR=$(mktemp -d "${TMPDIR:-/tmp}/quenari-journal-report.XXXXXX")
trap 'rm -rf "$DIR"' EXIT

failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
}

# The locales, compiled for this test alone.
mkdir -p "$DIR/locales"
for name in de_DE en_US; do
    localedef -i "$name" -f UTF-8 "$DIR/locales/$name.UTF-8" >/dev/null 2>&1 || true
done

export HOME=$DIR/home
unset XDG_DATA_HOME DISPLAY LC_ALL LANG
mkdir -p "$HOME/.local/share/quenari"
JOURNAL=$HOME/.local/share/quenari/journal.csv
cat >"$JOURNAL" <<'CSV'
start,sound,minutes,seconds,ending
2026-10-24T21:00:00+02:00,Still water,10,600,complete
2026-10-25T02:30:00+02:00,Warm light,0,1800,stopped
2026-10-25T02:30:00+01:00,Night sky,20,1200,complete
2026-10-26T07:00:00+01:00,Still water,10,600,complete
2026-11-03T07:00:00+01:00,Still water,10,95,stopped
2026-12-27T22:00:00+01:00,Still water,30,1800,complete
2026-12-31T23:30:00+01:00,Night sky,0,3600,quit
2027-01-01T00:30:00+01:00,Warm light,10,600,complete
not a session
2027-01-03T23:59:00+01:00,Still water,10,61,stopped
2027-01-04T06:00:00+01:00,Still water,10,600,complete
CSV
cp "$JOURNAL" "$DIR/journal.before"

# report LOCALE NOW: what the program prints, with its stderr in $DIR/stderr
# faketime preloads its library ahead of everything, which AddressSanitizer refuses unless told that
# the order is meant, and LeakSanitizer's check at exit, which stops every thread, aborts beside
# faketime's clock in a futex ("The futex facility returned an unexpected error code", seen on a fresh
# Debian 12 and 13), so it is left out here: the journal's own tests check its leaks. The options mean
# nothing to other builds.
report() {
    env TZ=Europe/Berlin LOCPATH="$DIR/locales" LC_TIME="$1" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0" faketime "$2" \
        timeout 20 "$APP_BINARY" --journal 2>"$DIR/stderr"
}

expect_report() {
    local locale=$1 now=$2 expected actual status=0
    expected=$(cat)
    actual=$(report "$locale" "$now") || status=$?
    if [ "$status" -ne 0 ] || [ "$actual" != "$expected" ]; then
        echo "     exit status $status; printed:"
        echo "$actual" | sed 's/^/       /'
        sed 's/^/       stderr: /' "$DIR/stderr"
        return 1
    fi
    # One line for the damaged line, and nothing else.
    [ "$(wc -l <"$DIR/stderr")" -eq 1 ] && grep -q "1 line of the journal $JOURNAL could not be read" "$DIR/stderr"
}

check "after the clocks went back, weeks from Monday" expect_report de_DE.UTF-8 "2026-11-04 12:00:00" <<EOF_REPORT
Sessions of the last 8 weeks (weeks start on Monday):
  week of 2026-09-14: no sessions
  week of 2026-09-21: no sessions
  week of 2026-09-28: no sessions
  week of 2026-10-05: no sessions
  week of 2026-10-12: no sessions
  week of 2026-10-19: 3 sessions, 60 minutes
  week of 2026-10-26: 1 session, 10 minutes
  week of 2026-11-02: 1 session, 1 minute (this week)
Journal: $JOURNAL
EOF_REPORT

check "after the clocks went back, weeks from Sunday" expect_report en_US.UTF-8 "2026-11-04 12:00:00" <<EOF_REPORT
Sessions of the last 8 weeks (weeks start on Sunday):
  week of 2026-09-13: no sessions
  week of 2026-09-20: no sessions
  week of 2026-09-27: no sessions
  week of 2026-10-04: no sessions
  week of 2026-10-11: no sessions
  week of 2026-10-18: 1 session, 10 minutes
  week of 2026-10-25: 3 sessions, 60 minutes
  week of 2026-11-01: 1 session, 1 minute (this week)
Journal: $JOURNAL
EOF_REPORT

check "after the year's end, weeks from Monday" expect_report de_DE.UTF-8 "2027-01-06 12:00:00" <<EOF_REPORT
Sessions of the last 8 weeks (weeks start on Monday):
  week of 2026-11-16: no sessions
  week of 2026-11-23: no sessions
  week of 2026-11-30: no sessions
  week of 2026-12-07: no sessions
  week of 2026-12-14: no sessions
  week of 2026-12-21: 1 session, 30 minutes
  week of 2026-12-28: 3 sessions, 71 minutes
  week of 2027-01-04: 1 session, 10 minutes (this week)
Journal: $JOURNAL
EOF_REPORT

check "after the year's end, weeks from Sunday" expect_report en_US.UTF-8 "2027-01-06 12:00:00" <<EOF_REPORT
Sessions of the last 8 weeks (weeks start on Sunday):
  week of 2026-11-15: no sessions
  week of 2026-11-22: no sessions
  week of 2026-11-29: no sessions
  week of 2026-12-06: no sessions
  week of 2026-12-13: no sessions
  week of 2026-12-20: no sessions
  week of 2026-12-27: 3 sessions, 100 minutes
  week of 2027-01-03: 2 sessions, 11 minutes (this week)
Journal: $JOURNAL
EOF_REPORT

check "reading left the journal as it was, the damaged line too" cmp -s "$JOURNAL" "$DIR/journal.before"

# No journal yet: eight empty weeks, the place where it will be, and nothing made there.
rm -rf "$HOME/.local"
out=$(report de_DE.UTF-8 "2027-01-06 12:00:00")
check "without a journal: eight weeks with no sessions" [ "$(grep -c ': no sessions' <<<"$out")" -eq 8 ]
check "without a journal: the path it will have" grep -qx "Journal: $JOURNAL" <<<"$out"
check "without a journal: nothing is made" [ ! -e "$HOME/.local" ]
check "without a journal: nothing on stderr" [ ! -s "$DIR/stderr" ]

echo "journal report: $failures failure(s)"
[ "$failures" -eq 0 ]

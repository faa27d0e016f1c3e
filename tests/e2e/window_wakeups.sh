#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An open window costs next to nothing, with no session and during one. Once it has settled, the
# application's main thread wakes for the view's own 20 Hz timer and little else (JUCE's Linux window
# would otherwise tick at the display's refresh rate, a hundred times a second on a display that
# reports none, as Xvfb's does), and JUCE's timer thread hardly ever: the view's timer and its paints
# wake the main thread directly, not through the timer thread, which would wake four or five times for
# each of them, and the timer thread sleeps until a timer of JUCE's own is due, every few seconds.
#
#   window_wakeups.sh QUENARI_BINARY
set -euo pipefail

APP_BINARY=$1
WINDOW_SECONDS=2
MOST_MAIN_THREAD_WAKEUPS=60
MOST_TIMER_THREAD_WAKEUPS=6

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
app_sandbox_begin

launch || { echo "FAIL - the window did not open"; exit 1; }

thread_of() { grep -lx "$1" /proc/"$APP_PID"/task/*/comm | head -1 | xargs dirname; }
MAIN_THREAD=/proc/$APP_PID/task/$APP_PID
TIMER_THREAD=$(thread_of 'JUCE Timer')
wakeups() { awk '/^voluntary_ctxt_switches:/ {print $2}' "$1/status"; }

# Waits up to a minute for THREAD to wake at most LIMIT times a second over a window of a few
# seconds: the window settles a few seconds after it opens, or after a session starts.
wakes_at_most() {
    local thread=$1 limit=$2 before rate attempt
    for ((attempt = 0; attempt < 30; ++attempt)); do
        before=$(wakeups "$thread")
        sleep "$WINDOW_SECONDS"
        rate=$((($(wakeups "$thread") - before) / WINDOW_SECONDS))
        echo "     $(cat "$thread/comm"): $rate wakeups a second"
        [ "$rate" -gt "$limit" ] || return 0
    done
    return 1
}

check "an idle window wakes its main thread at most $MOST_MAIN_THREAD_WAKEUPS times a second" \
    wakes_at_most "$MAIN_THREAD" "$MOST_MAIN_THREAD_WAKEUPS"
check "an idle window wakes JUCE's timer thread at most $MOST_TIMER_THREAD_WAKEUPS times a second" \
    wakes_at_most "$TIMER_THREAD" "$MOST_TIMER_THREAD_WAKEUPS"

xdotool mousemove 2 2
click 380 705
xdotool mousemove 2 2
check "a session plays" becomes_audible 20
check "while the circle breathes, JUCE's timer thread wakes at most $MOST_TIMER_THREAD_WAKEUPS times a second" \
    wakes_at_most "$TIMER_THREAD" "$MOST_TIMER_THREAD_WAKEUPS"

[ "$failures" -eq 0 ]

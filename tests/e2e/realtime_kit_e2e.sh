#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Where the system refuses the app real-time scheduling for its audio thread (RLIMIT_RTPRIO 0 and no
# right to raise priorities, as for a user on a desktop), the app asks rtkit over the system bus, here
# a stand-in on a private bus that records the request and grants it as rtkit does. Where the app may
# raise the thread itself, rtkit is not asked. Where rtkit refuses, or is absent, or there is no system
# bus, the app plays as before and says so in one line.
#
#   realtime_kit_e2e.sh QUENARI_BINARY STAND_IN_RTKIT
set -euo pipefail

APP=$1
STAND_IN_RTKIT=$2

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
app_sandbox_begin
NO_SYSTEM_BUS=$DBUS_SYSTEM_BUS_ADDRESS
sandbox_start_system_bus

UNPRIVILEGED_APP=$(unprivileged_launcher "$APP")

requests() { grep -cE '^(realtime|refused) ' "$RTKIT_LOG" || true; }
count_is() { [ "$("$1")" -eq "$2" ]; }
told_of_normal_priority() { grep -c 'audio thread runs at normal priority' "$SANDBOX_DIR/app.log" || true; }
# A "realtime" line of rtkit's record, and the process it names.
granted_to_the_app() { [ -n "$1" ] && [ "$2" = "$APP_PID" ]; }
# chrt names the policy, with rtkit's SCHED_RESET_ON_FORK after it.
runs_round_robin() { chrt -p "$1" | grep -q 'scheduling policy: SCHED_RR'; }

# A session plays, as heard on the sink's monitor.
plays() {
    start_recording 7 "$1"
    press_start
    finish_recording "$1"
    echo "     $1: RMS $(rms "$1" 4.0 3.0)"
    less_than 0.003 "$(rms "$1" 4.0 3.0)"
}

quits() {
    kill -INT "$APP_PID"
    ended_cleanly "$APP_PID" 10
}

# === refused the right, the app asks rtkit =====================================================

start_rtkit "$STAND_IN_RTKIT" grant
APP_BINARY=$UNPRIVILEGED_APP
: >"$SANDBOX_DIR/app.log"
launch
# The thread that computes the blocks and the sound server's client thread that takes them on.
check "refused real-time scheduling, the app asks rtkit for two threads" wait_until 10 count_is requests 2
sed 's/^/     rtkit: /' "$RTKIT_LOG"
for thread_name in quenari-audio threaded-ml; do
    line=$(grep "^realtime .* $thread_name\$" "$RTKIT_LOG" || true)
    read -r _ pid tid _ <<<"${line:-- - - -}"
    check "rtkit grants the thread \"$thread_name\": one of the app's, its RLIMIT_RTTIME within rtkit's limit" \
        granted_to_the_app "$line" "$pid"
    if [ "$(id -u)" -eq 0 ] && [ -n "$line" ]; then
        # The stand-in, running as root as rtkit does, has made the thread round-robin real-time.
        check "which then runs SCHED_RR" runs_round_robin "$tid"
    fi
done
check "a session plays" plays granted
check "nothing is said about priority" [ "$(told_of_normal_priority)" -eq 0 ]
check "the app quits cleanly" quits

# === allowed to, the app raises its audio thread itself ========================================

if [ "$(id -u)" -eq 0 ] || [ "$(ulimit -r)" != 0 ]; then
    start_rtkit "$STAND_IN_RTKIT" grant
    APP_BINARY=$APP
    launch
    check "a session plays" plays allowed
    check "where the app may raise its audio thread, rtkit is not asked" count_is requests 0
    check "the app quits cleanly" quits
else
    echo "     (no right to real-time priority here: the case where rtkit is not needed is left out)"
fi
sandbox_stop_pid "$RTKIT_PID" TERM

# === rtkit refuses, is absent, or there is no system bus ========================================

APP_BINARY=$UNPRIVILEGED_APP
start_rtkit "$STAND_IN_RTKIT" refuse
: >"$SANDBOX_DIR/app.log"
launch
check "where rtkit refuses" wait_until 10 grep -q '^refused by policy' "$RTKIT_LOG"
check "a session plays as before" plays refused
check "and the app says so in one line" [ "$(told_of_normal_priority)" -eq 1 ]
check "the app quits cleanly" quits
sandbox_stop_pid "$RTKIT_PID" TERM

for case in "no rtkit on the system bus" "no system bus"; do
    [ "$case" = "no system bus" ] && export DBUS_SYSTEM_BUS_ADDRESS=$NO_SYSTEM_BUS
    : >"$SANDBOX_DIR/app.log"
    launch
    check "with $case, a session plays as before" plays "${case// /-}"
    check "and the app says so in one line" wait_until 10 count_is told_of_normal_priority 1
    check "the app quits cleanly" quits
done

echo "rtkit: $failures failure(s)"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The app keeps the computer from suspending during a session, and only then, through the desktop
# portal on a private session bus; here the portal is a stand-in that records what it is asked. With
# no portal, through the login manager on the system bus, a stand-in on a private bus. Then, with no
# portal and no system bus, and with no session bus at all, the app plays as before.
#
#   sleep_inhibitor_e2e.sh QUENARI_BINARY STAND_IN_PORTAL STAND_IN_LOGIN_MANAGER
set -euo pipefail

APP_BINARY=$1
STAND_IN_PORTAL=$2
STAND_IN_LOGIN_MANAGER=$3

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
app_sandbox_begin
NO_SESSION_BUS=$DBUS_SESSION_BUS_ADDRESS
sandbox_start_session_bus

PORTAL_LOG=$SANDBOX_DIR/portal.log
: >"$PORTAL_LOG"
# Debian's own Python, which has the D-Bus bindings that install-deps brings.
/usr/bin/python3 "$STAND_IN_PORTAL" "$PORTAL_LOG" 2>"$SANDBOX_DIR/portal.err" &
PORTAL_PID=$!
sandbox_track "$PORTAL_PID"
wait_until 20 grep -qx ready "$PORTAL_LOG" || { cat "$SANDBOX_DIR/portal.err"; exit 1; }

inhibits() { grep -c '^inhibit ' "$PORTAL_LOG" || true; }
closes() { grep -c '^close ' "$PORTAL_LOG" || true; }
request() { grep '^inhibit ' "$PORTAL_LOG" | sed -n "$1p" | cut -d' ' -f3; }
closed() { grep -qx "close $(request "$1")" "$PORTAL_LOG"; }
count_is() { [ "$("$1")" -eq "$2" ]; }
press_start() { click 380 705; }

launch
check "no inhibitor while no session runs" bash -c "sleep 1 && [ \$(grep -c '^inhibit ' '$PORTAL_LOG') -eq 0 ]"

press_start
check "a session asks the portal once" wait_until 10 count_is inhibits 1
line=$(grep '^inhibit ' "$PORTAL_LOG" | head -1)
check "for suspending only (flag 4), not for idling" [ "$(echo "$line" | cut -d' ' -f2)" = 4 ]
check "with the reason" [ "$(echo "$line" | cut -d' ' -f4-)" = "A meditation session is playing" ]
# Stopped before it sounds, a session would end at once, with no fade to hold the computer awake for.
check "the session plays" becomes_audible 20
check "and holds it while the session runs" [ "$(inhibits)" -eq 1 ] && [ "$(closes)" -eq 0 ]

press_start
sleep 1
check "during the stop's fade it still holds" [ "$(closes)" -eq 0 ]
check "once the fade is over the request is closed" wait_until 10 closed 1
check "and nothing more is asked" [ "$(inhibits)" -eq 1 ] && [ "$(closes)" -eq 1 ]

press_start
check "the next session asks again, once" wait_until 10 count_is inhibits 2
kill -INT "$APP_PID"
check "quitting during a session" ended_cleanly "$APP_PID" 10
check "closes its request" closed 2
check "two sessions, two requests, both closed" [ "$(inhibits)" -eq 2 ] && [ "$(closes)" -eq 2 ]

# === no portal: the login manager ==============================================================

sandbox_stop_pid "$PORTAL_PID" TERM
NO_SYSTEM_BUS=$DBUS_SYSTEM_BUS_ADDRESS
sandbox_start_system_bus
LOGIN_LOG=$SANDBOX_DIR/login.log
: >"$LOGIN_LOG"
/usr/bin/python3 "$STAND_IN_LOGIN_MANAGER" "$LOGIN_LOG" 2>"$SANDBOX_DIR/login.err" &
sandbox_track $!
wait_until 20 grep -qx ready "$LOGIN_LOG" || { cat "$SANDBOX_DIR/login.err"; exit 1; }
taken() { grep -c '^inhibit ' "$LOGIN_LOG" || true; }
released() { grep -c '^released$' "$LOGIN_LOG" || true; }

launch
press_start
check "with no portal the login manager is asked once" wait_until 10 count_is taken 1
check "to block sleep, for the reason" \
    [ "$(grep '^inhibit ' "$LOGIN_LOG")" = "inhibit sleep Quenari block A meditation session is playing" ]
check "the session plays" becomes_audible 20
press_start
sleep 1
check "during the stop's fade it still holds" [ "$(released)" -eq 0 ]
check "once the fade is over it lets go" wait_until 10 count_is released 1
press_start
check "the next session asks again" wait_until 10 count_is taken 2
kill -INT "$APP_PID"
check "quitting during a session" ended_cleanly "$APP_PID" 10
check "lets go of it too" wait_until 10 count_is released 2

sandbox_stop_pid "$SANDBOX_SYSTEM_BUS_PID" KILL
export DBUS_SYSTEM_BUS_ADDRESS=$NO_SYSTEM_BUS

# === no portal, no system bus ==================================================================

: >"$SANDBOX_DIR/app.log"
launch
start_recording 7 unheld
press_start
finish_recording unheld
echo "     without a portal: RMS $(rms unheld 4.0 3.0)"
check "without a portal or a system bus a session plays" less_than 0.003 "$(rms unheld 4.0 3.0)"
press_start
check "Stop ends it" wait_until 10 bash -c "[ \"\$(playerctl --player=quenari status)\" = Stopped ]"
press_start
check "the next session plays too" wait_until 10 bash -c "[ \"\$(playerctl --player=quenari status)\" = Playing ]"
kill -INT "$APP_PID"
check "the app quits cleanly" ended_cleanly "$APP_PID" 10
check "having said once that nothing keeps the computer awake" \
    [ "$(grep -c 'nothing keeps the computer awake' "$SANDBOX_DIR/app.log")" -eq 1 ]

# === no session bus at all ======================================================================

sandbox_stop_session_bus
export DBUS_SESSION_BUS_ADDRESS=$NO_SESSION_BUS
: >"$SANDBOX_DIR/app.log"
launch
check "without a session bus the window opens" is_running "$APP_PID"
start_recording 7 busless
press_start
finish_recording busless
echo "     without a session bus: RMS $(rms busless 4.0 3.0)"
check "and a session plays" less_than 0.003 "$(rms busless 4.0 3.0)"
kill -INT "$APP_PID"
check "and the app quits cleanly" ended_cleanly "$APP_PID" 10
check "saying once that the player controls are off" \
    [ "$(grep -c "player controls are off" "$SANDBOX_DIR/app.log")" -eq 1 ]

echo "sleep inhibitor: $failures failure(s)"
[ "$failures" -eq 0 ]

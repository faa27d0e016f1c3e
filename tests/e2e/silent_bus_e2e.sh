#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A bus that does not answer never holds up a quit: a session bus whose daemon is stopped (SIGSTOP), a
# system bus that accepts and never answers (its daemon stopped too), and an rtkit that never answers
# its request, each quit right after launch and with a session playing. A quit is over well within a
# second, the choices made before it are on disk whatever happens to the quit, and a launch during a
# quit still ends with one instance. A quit's own time is measured first with every bus answering,
# so that a slow machine is not taken for a wait on a bus.
#
#   silent_bus_e2e.sh QUENARI_BINARY STAND_IN_RTKIT
set -euo pipefail

APP=$1
STAND_IN_RTKIT=$2

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
app_sandbox_begin
sandbox_start_session_bus
sandbox_start_system_bus
SETTINGS=$HOME/.Quenari/Quenari.settings

# Refused real-time scheduling, the app asks rtkit on the system bus, as on a user's desktop.
APP_BINARY=$(unprivileged_launcher "$APP")

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# A click that comes while the window is still starting may be lost: click until the button shows it.
night_sky_shows() { xdotool mousemove 2 2 && snap chosen && is_near_colour chosen 604 310 '#32695E' 16; }
choose_night_sky() { click 604 325 && wait_until 2 night_sky_shows; }
chosen() { wait_until 10 choose_night_sky; }
night_sky_is_stored() { [ -e "$SETTINGS" ] && [ "$(stored sound)" = 2 ]; }
windows() { xdotool search --onlyvisible --name '^Quenari$' 2>/dev/null | wc -l; }

# Asks the app to quit as a session manager does and waits for it, for up to 10 s; the time it took
# goes to QUIT_MS. One that is still there then is killed, as an impatient user would.
QUIT_MS=0
quit_and_time() {
    local started
    started=$(now_ms)
    kill -TERM "$APP_PID"
    if wait_until 10 has_ended "$APP_PID"; then
        QUIT_MS=$(($(now_ms) - started))
    else
        QUIT_MS=never
        kill -KILL "$APP_PID" 2>/dev/null || true
    fi
    wait "$APP_PID" 2>/dev/null || true
}

# What a quit may take beyond an ordinary one: the moments the app gives a bus to finish, far less
# than any bus's timeout.
LEEWAY_MS=700
declare -A ORDINARY_MS
quits_well_within_a_second() { [ "$QUIT_MS" != never ] && [ "$QUIT_MS" -lt $((${ORDINARY_MS[$1]} + LEEWAY_MS)) ]; }

# A daemon that is stopped takes no connection: one the app makes waits in the queue of the bus's
# socket, whose length ss gives as the listening socket's Recv-Q.
connection_waits_on() { [ "$(ss -xlnH src "$SANDBOX_DIR/$1" | awk '{print $3}')" -gt 0 ]; }
player_on_the_bus() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.mpris.MediaPlayer2.quenari | grep -q 'boolean true'
}
# Whether the app has reached for the one that is SILENT: with every bus answering, it has offered
# its player and asked rtkit.
reached_for() {
    case "$1" in
        none) player_on_the_bus && grep -q '^realtime ' "$RTKIT_LOG" ;;
        session) connection_waits_on session-bus ;;
        system) connection_waits_on system-bus ;;
        rtkit) grep -q '^ignored ' "$RTKIT_LOG" ;;
    esac
}

# silent_quit WHAT SILENT SESSION: SILENT is the daemon that stops answering (session or system bus),
# rtkit, or none; SESSION is "playing" to press Start first. The quit comes as soon as the app has
# reached for the silent one, while it waits for an answer.
silent_quit() {
    local what=$1 silent=$2 session=$3 stopped=""
    start_rtkit "$STAND_IN_RTKIT" "$([ "$silent" = rtkit ] && echo ignore || echo grant)"
    case "$silent" in
        session) stopped=$SANDBOX_BUS_PID ;;
        system) stopped=$SANDBOX_SYSTEM_BUS_PID ;;
    esac
    [ -n "$stopped" ] && kill -STOP "$stopped"
    rm -f "$SETTINGS"

    launch
    check "$what: Night sky is chosen" chosen
    [ "$session" = playing ] && press_start
    [ "$session" = playing ] && [ "$silent" != rtkit ] && check "$what: the session plays" becomes_audible 10
    check "$what: the app has reached for it" wait_until 10 reached_for "$silent"
    quit_and_time
    if [ "$silent" = none ]; then
        ORDINARY_MS[$session]=$QUIT_MS
        echo "     $what: an ordinary quit takes $QUIT_MS ms"
        check "$what: the quit is over" [ "$QUIT_MS" != never ]
    else
        echo "     $what: the quit took $QUIT_MS ms, an ordinary one ${ORDINARY_MS[$session]} ms"
        check "$what: the quit is over well within a second" quits_well_within_a_second "$session"
    fi
    check "$what: the sound chosen before it is kept" night_sky_is_stored

    [ -n "$stopped" ] && kill -CONT "$stopped"
    return 0
}

silent_quit "every bus answering, quit at once" none idle
silent_quit "every bus answering, a session playing" none playing
silent_quit "session bus stopped, quit at once" session idle
silent_quit "session bus stopped, a session playing" session playing
silent_quit "system bus stopped, quit at once" system idle
silent_quit "system bus stopped, a session playing" system playing
silent_quit "rtkit silent, quit at once" rtkit idle
silent_quit "rtkit silent, a session playing" rtkit playing

# === a launch while the session bus is stopped ==================================================

kill -STOP "$SANDBOX_BUS_PID"
launch
FIRST_PID=$APP_PID
"$APP_BINARY" >>"$SANDBOX_DIR/app.log" 2>&1 &
SECOND_PID=$!
sandbox_track "$SECOND_PID"
check "a second launch hands over to the running instance" ended_cleanly "$SECOND_PID" 10
check "which runs on, alone" [ "$(windows)" -eq 1 ]
check "the first instance runs on" is_running "$FIRST_PID"

# A launch while the first quits waits for it to be gone, and is then the one instance.
APP_PID=$FIRST_PID
started=$(now_ms)
kill -TERM "$FIRST_PID"
"$APP_BINARY" >>"$SANDBOX_DIR/app.log" 2>&1 &
SECOND_PID=$!
sandbox_track "$SECOND_PID"
wait_until 10 has_ended "$FIRST_PID" && QUIT_MS=$(($(now_ms) - started)) || QUIT_MS=never
echo "     a launch during a quit: the quit took $QUIT_MS ms"
check "a launch during a quit: the quitting instance is gone well within a second" quits_well_within_a_second idle
check "and the launch opens its window" wait_until 10 bash -c "[ \"\$(xdotool search --onlyvisible --name '^Quenari$' | wc -l)\" -eq 1 ]"
check "and keeps running" is_running "$SECOND_PID"
"$APP_BINARY" >>"$SANDBOX_DIR/app.log" 2>&1 &
THIRD_PID=$!
sandbox_track "$THIRD_PID"
check "it is the one instance: a third launch hands over to it" ended_cleanly "$THIRD_PID" 10
check "one window remains" [ "$(windows)" -eq 1 ]
APP_PID=$SECOND_PID
quit_and_time
check "and it too quits well within a second ($QUIT_MS ms)" quits_well_within_a_second idle
kill -CONT "$SANDBOX_BUS_PID"

echo "silent bus: $failures failure(s)"
[ "$failures" -eq 0 ]

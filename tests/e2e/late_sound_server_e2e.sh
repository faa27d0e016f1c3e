#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An app started without a sound server it can reach: its window appears at once whatever the server
# does, the speakers dialog opens, and once a server answers, Start is enabled by itself and a session
# plays, as after a server that went away during a session. One case per way a server can be out of
# reach at launch: an address where nothing listens, a server that starts after the app (as at login),
# and a server stopped (SIGSTOP) that takes the connection and says nothing until it goes on.
#
#   late_sound_server_e2e.sh QUENARI_BINARY CLOSE_WINDOW_HELPER
set -euo pipefail

APP_BINARY=$1
CLOSE_WINDOW=$2

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
sandbox_begin
sandbox_start_display
"$CLOSE_WINDOW" --prepare

now_ms() { echo $(($(date +%s%N) / 1000000)); }
stop_sound_server() { local pid; for pid in "${SANDBOX_SOUND_PIDS[@]}"; do kill -STOP "$pid"; done; }
resume_sound_server() { local pid; for pid in "${SANDBOX_SOUND_PIDS[@]}"; do kill -CONT "$pid"; done; }
dialog_shows() { sandbox_find_window '^Choose speakers$' 10 >/dev/null; }
dialog_gone() { ! xdotool search --onlyvisible --name '^Choose speakers$' >/dev/null 2>&1; }

# The window's first appearance, in ms, is at most this: a stopped server kept it away for 30 s.
AT_ONCE_MS=5000

for case in "nothing listens" "starts later" "stopped"; do
    echo "# a sound server that $case at launch"
    # Where the app is told its server is: for the first case, an address where nothing listens yet.
    late_address=$SANDBOX_DIR/late-address
    rm -f "$late_address"
    case "$case" in
        "nothing listens") app_server=unix:$late_address ;;
        "starts later") app_server=$PULSE_SERVER ;;
        stopped) app_server=$PULSE_SERVER && sandbox_start_sound && stop_sound_server ;;
    esac

    started=$(now_ms)
    PULSE_SERVER=$app_server launch || echo "     no window within launch's wait"
    took=$(($(now_ms) - started))
    echo "     the window appeared after $took ms"
    check "the window appears at once ($case)" [ "$took" -le "$AT_ONCE_MS" ]
    check "Start is disabled while no server answers ($case)" start_becomes disabled 10

    click 380 767
    check "Choose speakers... opens a dialog that shows ($case)" dialog_shows
    dialog=$(sandbox_find_window '^Choose speakers$' 1 || true)
    check "which its close button closes ($case)" eval '[ -n "$dialog" ] && "$CLOSE_WINDOW" "$dialog" && wait_until 10 dialog_gone'


    case "$case" in
        # The app still asks where it was told to, so the server is reached there from now on.
        "nothing listens") sandbox_start_sound && ln -s "${PULSE_SERVER#unix:}" "$late_address" ;;
        "starts later") sandbox_start_sound ;;
        stopped) resume_sound_server ;;
    esac
    check "once a server answers, Start is enabled by itself ($case)" start_becomes enabled 20
    click 380 705
    check "and a session plays ($case)" becomes_audible 20
    check "closing the window quits cleanly ($case)" eval '"$CLOSE_WINDOW" "$WID" && ended_cleanly "$APP_PID" 10'
    sandbox_stop_sound
done

echo "late sound server: $failures failure(s)"
[ "$failures" -eq 0 ]

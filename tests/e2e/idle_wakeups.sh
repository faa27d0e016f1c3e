#!/usr/bin/env bash
# An open window with no session costs nothing: once it has settled, the application's main thread
# wakes for the view's own 20 Hz timer and little else (JUCE's Linux window would otherwise tick at the
# display's refresh rate, a hundred times a second on a display that reports none, as Xvfb's does).
#
#   idle_wakeups.sh QUENARI_BINARY
set -euo pipefail

APP_BINARY=$1
WINDOW_SECONDS=2
MOST_WAKEUPS_PER_SECOND=60

source "$(dirname "${BASH_SOURCE[0]}")/sandbox.sh"
sandbox_begin
sandbox_start_display
sandbox_start_sound

"$APP_BINARY" >>"$SANDBOX_DIR/app.log" 2>&1 &
APP_PID=$!
sandbox_track "$APP_PID"
timeout 20 xdotool search --sync --onlyvisible --name '^Quenari$' >/dev/null

wakeups() { awk '/^voluntary_ctxt_switches:/ {print $2}' "/proc/$APP_PID/task/$APP_PID/status"; }

# The window settles a few seconds after it opens; watch it for up to a minute.
for ((attempt = 0; attempt < 30; ++attempt)); do
    before=$(wakeups)
    sleep "$WINDOW_SECONDS"
    rate=$((($(wakeups) - before) / WINDOW_SECONDS))
    echo "main thread: $rate wakeups a second"
    if [ "$rate" -le "$MOST_WAKEUPS_PER_SECOND" ]; then
        echo "ok   - an idle window wakes its main thread at most $MOST_WAKEUPS_PER_SECOND times a second"
        exit 0
    fi
done

echo "FAIL - an idle window kept waking its main thread more than $MOST_WAKEUPS_PER_SECOND times a second"
exit 1

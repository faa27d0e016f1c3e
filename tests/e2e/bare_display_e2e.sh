#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The app without a desktop around it: with no display at all it says so in one line and exits 1;
# on a bare X display, with no window manager to place it, the window is mapped once, where and as
# large as it stays.
#
#   bare_display_e2e.sh QUENARI_BINARY WINDOW_EVENTS_HELPER
set -euo pipefail

APP_BINARY=$1

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
source "$(dirname "${BASH_SOURCE[0]}")/window_events.sh"
sandbox_begin

# === no display ================================================================================

# A display number that no X server here holds: neither its lock file nor its socket exists.
unused_display() {
    local n=$((5000 + RANDOM % 20000))
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    echo ":$n"
}

# Runs the app with DISPLAY as given ("unset" for none) and judges how it ends.
without_display() {
    local name=$1 display=$2 status=0 environment=(env)
    if [ "$display" = unset ]; then
        environment+=(-u DISPLAY)
    else
        environment+=(DISPLAY="$display")
    fi
    "${environment[@]}" timeout 60 "$APP_BINARY" >"$SANDBOX_DIR/$name.out" 2>"$SANDBOX_DIR/$name.err" </dev/null || status=$?
    echo "     DISPLAY $display: exit status $status, stderr: $(cat "$SANDBOX_DIR/$name.err")"
    check "with $name the app exits with status 1" [ "$status" -eq 1 ]
    check "and says why in one line" [ "$(wc -l <"$SANDBOX_DIR/$name.err")" -eq 1 ]
    check "which names the display" grep -q 'display' "$SANDBOX_DIR/$name.err"
}

without_display "no DISPLAY" unset
without_display "an empty DISPLAY" ""
without_display "a display nobody serves" "$(unused_display)"

# === a bare X display ==========================================================================

sandbox_start_display
watch_window_events "$2"
launch
check "with no window manager the window is mapped once, where and as large as it stays" \
    keeps_its_first_geometry "$WID"

echo "bare display end-to-end: $failures failure(s)"
[ "$failures" -eq 0 ]

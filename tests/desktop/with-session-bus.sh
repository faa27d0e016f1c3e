#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a component test binary on a private X display and a private session bus, with no sound server
# and no system bus reachable, and the stand-in desktop portal (QUENARI_STAND_IN_PORTAL) answering on
# the bus; the portal's record is in QUENARI_PORTAL_LOG.
set -euo pipefail

case " $* " in
    *" --gtest_list_tests "*) exec "$@" ;;
esac

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/sandbox.sh"
sandbox_begin
sandbox_start_display
sandbox_start_session_bus
export PULSE_SERVER=unix:$SANDBOX_DIR/no-sound-server

export QUENARI_PORTAL_LOG=$SANDBOX_DIR/portal.log
: >"$QUENARI_PORTAL_LOG"
# Debian's own Python, which has the D-Bus bindings that install-deps brings.
/usr/bin/python3 "$QUENARI_STAND_IN_PORTAL" "$QUENARI_PORTAL_LOG" &
sandbox_track $!
waited=0
until grep -qx ready "$QUENARI_PORTAL_LOG"; do
    sleep 0.05
    waited=$((waited + 1))
    [ $waited -lt 400 ] || { echo "with-session-bus: the stand-in portal did not start" >&2; exit 1; }
done

"$@"

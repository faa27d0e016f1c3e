#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a component test binary on a private X display. With QUENARI_TEST_SOUND=null-sink it also gets a
# private PulseAudio daemon with a null sink, so an output device opens; otherwise no sound server is
# reachable at all, as on a machine without speakers.
set -euo pipefail

case " $* " in
    *" --gtest_list_tests "*) exec "$@" ;;
esac

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/sandbox.sh"
sandbox_begin
sandbox_start_display

if [ "${QUENARI_TEST_SOUND:-none}" = null-sink ]; then
    sandbox_start_sound
else
    export PULSE_SERVER=unix:$SANDBOX_DIR/no-sound-server
fi

"$@"

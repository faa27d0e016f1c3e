#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A window made huge, which nothing stops where no window manager runs, gives back the memory it
# painted with once it is made small again, measured as the app's resident memory.
#
#   window_memory_e2e.sh QUENARI_BINARY
set -euo pipefail

APP_BINARY=$1

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
app_sandbox_begin
launch

resident_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$APP_PID/status"; }
resident_above() { [ "$(resident_kb)" -gt "$1" ]; }
resident_below() { [ "$(resident_kb)" -lt "$1" ]; }

# A session repaints the breathing circle at every tick, so the window paints all along.
click 380 705
check "Start starts a session" becomes_audible 20
before=$(resident_kb)
# 16000 x 16000 pixels of four bytes each are a gigabyte.
xdotool windowsize "$WID" 16000 16000
check "made 16000 x 16000, the window paints at that size" wait_until 60 resident_above $((before + 500000))
large=$(resident_kb)
xdotool windowsize "$WID" 760 800
check "made small again, it gives that memory back" wait_until 30 resident_below $((before + 200000))
echo "     resident: $before kB before, $large kB at 16000 x 16000, $(resident_kb) kB small again"

echo "window memory end-to-end: $failures failure(s)"
[ "$failures" -eq 0 ]

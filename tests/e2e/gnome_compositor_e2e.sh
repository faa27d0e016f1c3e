#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window under GNOME's own compositor, mutter, headless and with XWayland, as Debian's GNOME
# desktop runs an X application: the window is mapped once, where and as large as it stays, whole on
# the output, and its size hints hold it at its size; mutter has nothing to say about it through a
# launch, two presses of Start and a second launch; and the second launch brings the minimised window
# back to the front.
#
#   gnome_compositor_e2e.sh QUENARI_BINARY WINDOW_EVENTS_HELPER CLOSE_WINDOW_HELPER
set -euo pipefail

APP_BINARY=$1
CLOSE_WINDOW=$3
OUTPUT_WIDTH=1920
OUTPUT_HEIGHT=1080

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
source "$(dirname "${BASH_SOURCE[0]}")/window_events.sh"
sandbox_begin
# mutter quits without a session bus.
sandbox_start_session_bus
sandbox_start_sound

# XWayland puts its socket in /tmp/.X11-unix, which a booted system makes world-writable; where nothing
# has made it yet (a fresh chroot), mutter 48 makes it itself, takes away the write permission with
# the umask, and then refuses it. Xvfb makes it as a boot would.
if [ ! -d /tmp/.X11-unix ] || [ -z "$(find /tmp/.X11-unix -maxdepth 0 -perm -1777)" ]; then
    mkdir -p /tmp/.X11-unix
    chmod 1777 /tmp/.X11-unix
fi

# mutter starts XWayland on a free display and hands its name to the program it runs, which reports
# it with its own PID and lives as long as the test.
MUTTER_LOG=$SANDBOX_DIR/mutter.log
mutter --headless --wayland --wayland-display="quenari-wayland-$$" \
    --virtual-monitor "${OUTPUT_WIDTH}x${OUTPUT_HEIGHT}" --sm-disable \
    -- sh -c 'echo "$$ $DISPLAY $XAUTHORITY" >"$0.tmp" && mv "$0.tmp" "$0" && exec sleep 100000' \
    "$SANDBOX_DIR/xwayland" </dev/null >"$MUTTER_LOG" 2>&1 &
sandbox_track $!
wait_until 60 [ -s "$SANDBOX_DIR/xwayland" ] || { echo "mutter did not start XWayland" >&2; cat "$MUTTER_LOG" >&2; exit 1; }
read -r reporter DISPLAY XAUTHORITY <"$SANDBOX_DIR/xwayland"
sandbox_track "$reporter"
export DISPLAY XAUTHORITY
"$CLOSE_WINDOW" --prepare
watch_window_events "$2"

# mutter 48 draws title bars in windows of its own, of the same name and process as the window they
# frame: the app's window is the one of the app's class.
app_window() { xdotool search --all --onlyvisible --pid "$APP_PID" --class '^Quenari$' 2>/dev/null | head -1; }
found_app_window() { WID=$(app_window) && [ -n "$WID" ]; }
"$APP_BINARY" >>"$SANDBOX_DIR/app.log" 2>&1 &
APP_PID=$!
sandbox_track "$APP_PID"
wait_until 30 found_app_window || { echo "the window did not appear" >&2; exit 1; }
wait_until 20 is_painted || { echo "the window was not painted" >&2; exit 1; }
# The window manager has framed it once it says how large the frame is.
framed() { xprop -id "$WID" _NET_FRAME_EXTENTS | grep -q '='; }
check "mutter frames the window" wait_until 20 framed
check "it was mapped once, at the size and place it keeps" keeps_its_first_geometry "$WID"

read -r x y w h <<<"$(geometry_now "$WID")"
read -r left right top bottom <<<"$(xprop -id "$WID" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
echo "     window $w x $h at $x,$y; frame left $left right $right top $top bottom $bottom"
whole_on_output() {
    [ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] &&
        [ $((x + w + right)) -le $OUTPUT_WIDTH ] && [ $((y + h + bottom)) -le $OUTPUT_HEIGHT ]
}
check "the whole window, title bar included, is on the output" whole_on_output
at_full_size() { [ "$w" -eq 760 ] && [ "$h" -eq 800 ]; }
check "at its full size" at_full_size
held_at_its_size() {
    local hints
    hints=$(xprop -id "$WID" WM_NORMAL_HINTS)
    grep -q "minimum size: $w by $h" <<<"$hints" && grep -q "maximum size: $w by $h" <<<"$hints"
}
check "its size hints hold it at its size" held_at_its_size

# Pressing Start asks the window manager to bring the window forward, as any click on it does.
click 380 705
check "Start starts a session" becomes_audible 20
click 380 705
check "and Start again stops it" start_becomes enabled 20

iconic() { xprop -id "$WID" WM_STATE | grep -q 'window state: Iconic'; }
in_front() {
    xprop -id "$WID" WM_STATE | grep -q 'window state: Normal' &&
        [ "$(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}')" = "$(printf '0x%x' "$WID")" ]
}
xdotool windowminimize "$WID"
check "minimised, the window is iconic" wait_until 20 iconic
status=0
timeout 30 "$APP_BINARY" >>"$SANDBOX_DIR/second.log" 2>&1 || status=$?
check "a second launch hands over to the first and exits" [ "$status" -eq 0 ]
check "which brings the window back to the front" wait_until 20 in_front

"$CLOSE_WINDOW" "$WID"
check "closing the window quits cleanly" ended_cleanly "$APP_PID" 10

# What mutter says about a client's window names the window's id.
complaints() { grep -E "Buggy client|isn't resizable|$(printf '0x%x' "$WID")" "$MUTTER_LOG" || true; }
echo "     mutter's complaints: $(complaints | wc -l)"
complaints | sed 's/^/     | /'
check "mutter logged nothing about the window" [ -z "$(complaints)" ]

echo "GNOME compositor end-to-end: $failures failure(s)"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window under a real window manager (openbox), which draws the title bar, places the window and
# owns the close button: the window is mapped once, at the size and place it keeps, so that the
# window manager places it by its real size; on a 1366 x 768 laptop screen the whole window, title bar
# included, fits on the screen and works; on a larger screen it keeps its full size; its close button
# quits cleanly.
#
#   window_manager_e2e.sh QUENARI_BINARY WINDOW_EVENTS_HELPER SCREEN [SCALE]
#
# With a SCALE of 2 the screen is a HiDPI one, whose desktop asks applications to draw at twice the
# size (the XSETTINGS value that GNOME and Xfce set): the window must fit and work as on a screen of
# half the size in each direction.
set -euo pipefail

APP_BINARY=$1
SCREEN=$3

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
source "$(dirname "${BASH_SOURCE[0]}")/window_events.sh"
sandbox_begin
sandbox_start_display "${SCREEN}x24"
if [ -n "${4:-}" ]; then
    echo "Gdk/WindowScalingFactor ${4}" >"$SANDBOX_DIR/xsettingsd.conf"
    xsettingsd --config "$SANDBOX_DIR/xsettingsd.conf" </dev/null >"$SANDBOX_DIR/xsettingsd.log" 2>&1 &
    sandbox_track $!
    # The scale is a selection's, not a root property's: the app must not start before xsettingsd
    # owns it, or it starts at scale 1 and is scaled up afterwards.
    wait_until 20 grep -q 'Took ownership of selection _XSETTINGS_S0' "$SANDBOX_DIR/xsettingsd.log" \
        || { echo "xsettingsd did not take the settings selection" >&2; exit 1; }
fi
sandbox_start_window_manager
sandbox_start_sound
watch_window_events "$2"

SCALE=${4:-1}
SCREEN_WIDTH=${SCREEN%x*}
SCREEN_HEIGHT=${SCREEN#*x}

# x y width height of the window inside its frame.
geometry() {
    xwininfo -id "$WID" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# The same for the frame around it, from the borders the window manager says it draws.
frame_geometry() {
    local left right top bottom
    read -r left right top bottom <<<"$(xprop -id "$WID" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
    read -r x y w h <<<"$(geometry)"
    echo $((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))
}

# Waits until the window manager has framed the window, the app has given it the view's proportions
# (a window manager taking it on may first leave it at another size, which the app then mends) and
# the geometry holds still.
settled() {
    local before width height
    xprop -id "$WID" _NET_FRAME_EXTENTS | grep -q '=' || return 1
    before=$(geometry)
    read -r _ _ width height <<<"$before"
    [ $((width * 800)) -eq $((height * 760)) ] || return 1
    sleep 0.3
    [ "$(geometry)" = "$before" ]
}

inside_screen() {
    local x=$1 y=$2 w=$3 h=$4
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$SCREEN_WIDTH" ] && [ $((y + h)) -le "$SCREEN_HEIGHT" ]
}

launch
check "openbox frames the window at the view's proportions" wait_until 20 settled
read -r frame_x frame_y frame_w frame_h <<<"$(frame_geometry)"
read -r x y w h <<<"$(geometry)"
echo "     screen $SCREEN: frame $frame_w x $frame_h at $frame_x,$frame_y; window $w x $h at $x,$y"
check "the whole window, title bar included, is on the screen" inside_screen "$frame_x" "$frame_y" "$frame_w" "$frame_h"
check "the title bar is above the window" [ "$frame_y" -lt "$y" ]
check "the window keeps the view's proportions" [ $((w * 800)) -eq $((h * 760)) ]
check "it was mapped once, at the size and place it keeps" keeps_its_first_geometry "$WID"

# The view's size in the screen's pixels, at the desktop's scale.
full_width=$((760 * SCALE))
full_height=$((800 * SCALE))
has_full_size() { [ "$w" -eq "$full_width" ] && [ "$h" -eq "$full_height" ]; }
if [ $((full_height + frame_h - h)) -le "$SCREEN_HEIGHT" ]; then
    check "where the window fits, it keeps its full size" has_full_size
else
    check "where it does not fit, it is scaled down" [ "$h" -lt "$full_height" ]
fi

# The view's points, scaled as the window is.
scaled() { echo $(($1 * w / 760)); }
start_bottom=$((y + $(scaled 738)))
check "the Start button is on the screen" [ "$start_bottom" -le "$SCREEN_HEIGHT" ]

xdotool mousemove 2 2
sleep 0.2
import -window "$WID" "$SANDBOX_DIR/window.png"
pixel() { convert "$SANDBOX_DIR/window.png" -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'; }
# Within 16 of the colour in every channel: LookAndFeel_V4 shades button backgrounds a little.
near() {
    local actual expected=$3 i a e
    actual=$(pixel "$1" "$2")
    for i in 1 3 5; do
        a=$((16#${actual:$i:2}))
        e=$((16#${expected:$i:2}))
        [ $(((a - e) * (a - e))) -le 256 ] || return 1
    done
}
check "the breathing disc is at its scaled place" [ "$(pixel "$(scaled 380)" "$(scaled 166)")" = '#AEC9B6' ]
check "the Start button is green at its scaled place" near "$(scaled 250)" "$(scaled 690)" '#32695E'
check "the speakers button is on the screen, pale" near "$(scaled 260)" "$(scaled 756)" '#E1E8E0'

start_recording 6 session
click "$(scaled 380)" "$(scaled 705)"
finish_recording session
echo "     session RMS from 3.5 s: $(rms session 3.5 2.0)"
check "clicking the scaled Start button starts a session" less_than 0.003 "$(rms session 3.5 2.0)"

# The close button sits at the right end of openbox's title bar.
xdotool mousemove $((frame_x + frame_w - 12)) $((frame_y + (y - frame_y) / 2)) click 1
check "the window manager's close button quits cleanly" ended_cleanly "$APP_PID" 10
check "and the choices are saved" [ -f "$HOME/.Quenari/Quenari.settings" ]

echo "window manager end-to-end ($SCREEN): $failures failure(s)"
[ "$failures" -eq 0 ]

# SPDX-License-Identifier: GPL-3.0-or-later
# What the X server saw happen to a window, from the record that e2e_window_events (WindowEvents.cpp)
# keeps of every top-level window from its creation on. Sourced after app_driver.sh.
#
#   watch_window_events HELPER  start recording, and wait until the record begins
#   times_mapped WID            how often the window was mapped
#   geometry_when_mapped WID    x y width height of the window on the screen when it was first mapped
#   geometry_now WID            x y width height of the window on the screen now
#   keeps_its_first_geometry WID
#                               whether the window is mapped once, and now where and as large as then

WINDOW_EVENTS=""

watch_window_events() {
    WINDOW_EVENTS=$SANDBOX_DIR/window-events
    "$1" >"$WINDOW_EVENTS" 2>&1 &
    sandbox_track $!
    wait_until 20 grep -qx ready "$WINDOW_EVENTS"
}

times_mapped() { awk -v w="$1" '$1 == "map" && $2 == w { n++ } END { print n + 0 }' "$WINDOW_EVENTS"; }

# A window manager reparents the window into a frame of its own: the frame's place on the screen plus
# the window's place in the frame is the window's place on the screen.
geometry_when_mapped() {
    awk -v w="$1" '
        $1 == "create" || $1 == "configure" { x[$2] = $3; y[$2] = $4; width[$2] = $5; height[$2] = $6 }
        $1 == "reparent" && $2 == w { frame = $3 }
        $1 == "map" && $2 == w {
            if (frame != "") print x[frame] + x[w], y[frame] + y[w], width[w], height[w]
            else print x[w], y[w], width[w], height[w]
            exit
        }' "$WINDOW_EVENTS"
}

geometry_now() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

keeps_its_first_geometry() {
    local when_mapped now
    when_mapped=$(geometry_when_mapped "$1")
    now=$(geometry_now "$1")
    echo "     mapped $(times_mapped "$1") time(s), at $when_mapped (x y width height); now at $now"
    [ "$(times_mapped "$1")" -eq 1 ] && [ "$when_mapped" = "$now" ]
}

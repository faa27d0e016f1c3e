# SPDX-License-Identifier: GPL-3.0-or-later
# Driving the application inside the sandbox (sandbox.sh, sourced here) and judging what it shows and
# plays. Sourced by the end-to-end tests; APP_BINARY names the program.
#
#   app_sandbox_begin [FORMAT]    sandbox_begin, with a display and the sound server (mixing in FORMAT)
#   check WHAT COMMAND...         run a check, print "ok" or "FAIL" with WHAT, count failures
#   wait_until SECONDS COMMAND... poll until COMMAND succeeds, for up to SECONDS
#   launch                        start the app, wait for its painted window (APP_PID, WID)
#   ended_cleanly PID SECONDS     wait for PID to end; succeed if it ended with status 0
#   click X Y                     click at window coordinates
#   press_start                   click the Start/Stop button
#   choose_from_menu X Y          click a menu's item once the menu takes clicks
#   shoot NAME                    picture of the resting window, mouse out of the way, as NAME.png
#   snap NAME                     picture of the window as it is this moment
#   start_becomes STATE SECONDS   wait until Start is drawn enabled or disabled
#   start_recording SECONDS NAME  record the null sink into NAME.wav in the background
#   finish_recording NAME         wait for that recording and convert it
#   rms NAME START LENGTH         RMS amplitude (0..1) of a stretch of NAME.wav; peak: the maximum
#   becomes_audible SECONDS       wait until the sink plays something audible
#   stored KEY                    a value of the preferences file
#   unprivileged_launcher APP     print the path of a launcher that runs APP as a desktop user runs
#                                 it: no real-time priority allowed, nor the right to override that
#   start_rtkit STAND_IN MODE     (re)start the stand-in rtkit (stand_in_rtkit.py) on the system bus,
#                                 answering as MODE says; what it was asked is in RTKIT_LOG

source "$(dirname "${BASH_SOURCE[0]}")/sandbox.sh"

failures=0
APP_PID=""
WID=""

check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok   - $what"
    else
        echo "FAIL - $what"
        failures=$((failures + 1))
    fi
}

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds, every WAIT_INTERVAL seconds (0.1
# unless set), and fails once SECONDS have passed.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep "${WAIT_INTERVAL:-0.1}"
    done
}

is_running() { kill -0 "$1" 2>/dev/null; }

# What every launch of the app needs: a display to open its window on and a sound server to play into.
app_sandbox_begin() {
    sandbox_begin
    sandbox_start_display
    sandbox_start_sound "$@"
}

launch() {
    "$APP_BINARY" >>"$SANDBOX_DIR/app.log" 2>&1 &
    APP_PID=$!
    sandbox_track "$APP_PID"
    WID=$(sandbox_find_window '^Quenari$' 30) || return 1
    # A mapped window may not have been painted yet.
    wait_until 20 is_painted
}

has_ended() { ! is_running "$1"; }

ended_cleanly() {
    local pid=$1 seconds=$2 status=0
    wait_until "$seconds" has_ended "$pid" || return 1
    wait "$pid" || status=$?
    [ "$status" -eq 0 ]
}

click() { xdotool mousemove --window "$WID" "$1" "$2" click 1; }

press_start() { click 380 705; }

# A JUCE menu ignores a click that comes too soon after it opens: click until it takes.
choose_from_menu() { wait_until 15 menu_item_taken "$1" "$2"; }

menu_item_taken() {
    local menu
    menu=$(sandbox_find_window '^menu$' 10) || return 1
    xdotool mousemove --window "$menu" "$1" "$2" click 1
    wait_until 1 menu_is_gone "$menu"
}

menu_is_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

# --- pixels -----------------------------------------------------------------------------------

snap() { import -window "$WID" "$SANDBOX_DIR/$1.png"; }

same_picture() { [ "$(md5sum <"$SANDBOX_DIR/$1.png")" = "$(md5sum <"$SANDBOX_DIR/$2.png")" ]; }

settled_picture() {
    mv "$SANDBOX_DIR/$1.png" "$SANDBOX_DIR/$1.before.png"
    snap "$1"
    same_picture "$1" "$1.before"
}

# Once two pictures in a row are the same, the window has redrawn what the mouse's leaving changed.
shoot() {
    xdotool mousemove 2 2
    snap "$1"
    wait_until 10 settled_picture "$1"
}

pixel() { convert "$SANDBOX_DIR/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'; }

is_colour() { [ "$(pixel "$1" "$2" "$3")" = "$4" ]; }

# Whether the pixel is within TOLERANCE of the colour in every channel (LookAndFeel_V4 shades
# button backgrounds a little).
is_near_colour() {
    local actual expected=$4 tolerance=$5 i a e
    actual=$(pixel "$1" "$2" "$3")
    for i in 1 3 5; do
        a=$((16#${actual:$i:2}))
        e=$((16#${expected:$i:2}))
        [ $(((a - e) * (a - e))) -le $((tolerance * tolerance)) ] || return 1
    done
}

is_painted() { snap painted && is_colour painted 5 5 '#F5F3EB'; }

# The Start button drawn enabled (solid green) or disabled (half transparent over the background).
start_is_enabled() { snap "$1" && is_near_colour "$1" 250 690 '#32695E' 16; }
start_is_disabled() { snap "$1" && is_near_colour "$1" 250 690 '#95AEA5' 16; }

# Polls until the Start button shows the state, for up to SECONDS, the mouse out of its way; the
# last picture is NAME.png (poll.png unless told).
start_becomes() {
    xdotool mousemove 2 2
    wait_until "$2" "start_is_$1" "${3:-poll}"
}

same_region() {
    local geometry=$3
    [ "$(convert "$SANDBOX_DIR/$1.png" -crop "$geometry" +repage -depth 8 rgb:- | md5sum)" = \
      "$(convert "$SANDBOX_DIR/$2.png" -crop "$geometry" +repage -depth 8 rgb:- | md5sum)" ]
}

# --- sound ------------------------------------------------------------------------------------

# Records SECONDS of what the null sink plays into NAME.wav, in the background; wait for $RECORDER.
# Half a second of the sink's output is in the recording before it returns, so whatever the test
# does next comes half a second into it.
start_recording() {
    local seconds=$1 name=$2
    # parec ends on a broken pipe once head has its bytes.
    (parec --device=test_sink.monitor --format=s16le --rate=48000 --channels=2 --latency-msec=20 --raw 2>/dev/null \
        | head -c $((48000 * 4 * seconds)) >"$SANDBOX_DIR/$name.raw" || true) &
    RECORDER=$!
    wait_until 20 recorded_at_least $((48000 * 4 / 2)) "$name"
}

recorded_at_least() { [ "$(stat -c %s "$SANDBOX_DIR/$2.raw" 2>/dev/null || echo 0)" -ge "$1" ]; }

finish_recording() {
    wait "$RECORDER"
    sox -t raw -r 48000 -e signed -b 16 -c 2 "$SANDBOX_DIR/$1.raw" "$SANDBOX_DIR/$1.wav"
}

rms() { sox "$SANDBOX_DIR/$1.wav" -n trim "$2" "$3" stat 2>&1 | awk '/^RMS +amplitude/ {print $3}'; }
peak() { sox "$SANDBOX_DIR/$1.wav" -n trim "$2" "$3" stat 2>&1 | awk '/^Maximum amplitude/ {print $3}'; }

less_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
between() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }

# Records a second at a time until the sink plays something audible, for up to SECONDS.
becomes_audible() {
    local deadline=$((SECONDS + $1))
    while [ $SECONDS -lt $deadline ]; do
        start_recording 1 listening
        finish_recording listening
        less_than 0.001 "$(rms listening 0 1)" && return 0
    done
    return 1
}

# --- preferences ------------------------------------------------------------------------------

stored() {
    grep -o "name=\"$1\" val=\"[^\"]*\"" "$HOME/.Quenari/Quenari.settings" | sed 's/.*val="\(.*\)"/\1/'
}

# --- scheduling -------------------------------------------------------------------------------

# Both tools exec the app, so its PID is the launcher's.
unprivileged_launcher() {
    local launcher=$SANDBOX_DIR/quenari-unprivileged
    if [ "$(id -u)" -eq 0 ]; then
        printf '#!/bin/sh\nexec setpriv --bounding-set -sys_nice --inh-caps -sys_nice prlimit --rtprio=0 "%s"\n' "$1" \
            >"$launcher"
    else
        printf '#!/bin/sh\nexec prlimit --rtprio=0 "%s"\n' "$1" >"$launcher"
    fi
    chmod +x "$launcher"
    echo "$launcher"
}

RTKIT_LOG=""
RTKIT_PID=""
start_rtkit() {
    [ -n "$RTKIT_PID" ] && sandbox_stop_pid "$RTKIT_PID" TERM
    RTKIT_LOG=$SANDBOX_DIR/rtkit.log
    : >"$RTKIT_LOG"
    # Debian's own Python, which has the D-Bus bindings that install-deps brings.
    /usr/bin/python3 "$1" "$RTKIT_LOG" "$2" 2>"$SANDBOX_DIR/rtkit.err" &
    RTKIT_PID=$!
    sandbox_track "$RTKIT_PID"
    wait_until 20 grep -qx ready "$RTKIT_LOG" || { cat "$SANDBOX_DIR/rtkit.err"; exit 1; }
}

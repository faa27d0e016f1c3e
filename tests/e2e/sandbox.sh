# A private desktop for driving the application: its own X display (Xvfb), its own PulseAudio daemon
# with a null sink, and its own HOME and runtime folders, all under one temporary folder. Nothing
# reaches the user's display, sound server or home. Sourced by the end-to-end test, the component
# test launcher and bench/live.
#
#   sandbox_begin                 make the folder, point HOME, XDG_RUNTIME_DIR and PulseAudio there,
#                                 and stop everything started here when the shell exits
#   sandbox_start_display [WxHxD] start Xvfb (1280x1024x24 unless told) and export DISPLAY
#   sandbox_start_window_manager  start openbox on the display and wait until it manages windows
#   sandbox_start_sound [FORMAT [LEVEL]]
#                                 start PulseAudio with the null sink "test_sink" (again after a stop),
#                                 mixing in FORMAT (s16le unless told) at SANDBOX_SINK_RATE Hz (48000
#                                 unless set, exported), logging at LEVEL if told
#   sandbox_stop_sound            kill the daemon at once (SIGKILL), as a crash would
#   sandbox_start_session_bus     start a private D-Bus session bus and export its address
#   sandbox_stop_session_bus      kill the bus at once (SIGKILL), as a crash would
#   sandbox_start_system_bus      start a private bus in place of the system bus, export its address
#   sandbox_track PID             stop PID too at the end (SIGINT first, so a JUCE app shuts down)
#   sandbox_find_window NAME [S]  print the id of the first visible window titled NAME (a regular
#                                 expression), waiting up to S seconds (20 unless told)
#
# Processes are only ever stopped by the PIDs recorded here.

SANDBOX_DIR=""
SANDBOX_XVFB_PID=""
SANDBOX_PULSE_PID=""
SANDBOX_BUS_PID=""
SANDBOX_SYSTEM_BUS_PID=""
SANDBOX_SINK_RATE=${SANDBOX_SINK_RATE:-48000}
SANDBOX_TRACKED_PIDS=()

sandbox_stop_pid() {
    local pid=$1 signal=$2 waited=0
    kill -0 "$pid" 2>/dev/null || return 0
    kill "-$signal" "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null && [ $waited -lt 50 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}

sandbox_end() {
    local pid
    for pid in "${SANDBOX_TRACKED_PIDS[@]}"; do
        sandbox_stop_pid "$pid" INT
    done
    [ -n "$SANDBOX_PULSE_PID" ] && sandbox_stop_pid "$SANDBOX_PULSE_PID" TERM
    [ -n "$SANDBOX_BUS_PID" ] && sandbox_stop_pid "$SANDBOX_BUS_PID" TERM
    [ -n "$SANDBOX_SYSTEM_BUS_PID" ] && sandbox_stop_pid "$SANDBOX_SYSTEM_BUS_PID" TERM
    [ -n "$SANDBOX_XVFB_PID" ] && sandbox_stop_pid "$SANDBOX_XVFB_PID" TERM
    if [ -n "$SANDBOX_DIR" ] && [ -z "${SANDBOX_KEEP:-}" ]; then
        rm -rf "$SANDBOX_DIR"
    fi
}

sandbox_begin() {
    SANDBOX_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quenari-sandbox.XXXXXX")
    trap sandbox_end EXIT
    trap 'exit 130' INT TERM

    export HOME=$SANDBOX_DIR/home
    export XDG_RUNTIME_DIR=$SANDBOX_DIR/xdg
    export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse
    export PULSE_STATE_PATH=$SANDBOX_DIR/pa-state
    export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$SANDBOX_DIR/no-dbus
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$SANDBOX_DIR/no-system-dbus
    export QUENARI_INSTANCE_NAME=sandbox-$$-${RANDOM}
    # The journal goes under HOME too.
    unset DISPLAY XDG_DATA_HOME
    mkdir -p "$HOME" "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
    chmod 700 "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
}

sandbox_start_display() {
    local file=$SANDBOX_DIR/display waited=0
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024x24}" -nolisten tcp -noreset 3>"$file" </dev/null >/dev/null 2>&1 &
    SANDBOX_XVFB_PID=$!
    until [ -s "$file" ]; do
        sleep 0.05
        waited=$((waited + 1))
        [ $waited -lt 400 ] || { echo "sandbox: Xvfb did not start" >&2; return 1; }
    done
    export DISPLAY=:$(cat "$file")
}

sandbox_start_window_manager() {
    local waited=0
    openbox --sm-disable </dev/null >"$SANDBOX_DIR/openbox.log" 2>&1 &
    sandbox_track $!
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        sleep 0.05
        waited=$((waited + 1))
        [ $waited -lt 400 ] || { echo "sandbox: openbox did not start" >&2; return 1; }
    done
}

sandbox_start_sound() {
    local waited=0 level=()
    [ -n "${2:-}" ] && level=(--log-level="$2")
    export SANDBOX_SINK_RATE
    rm -f "$PULSE_RUNTIME_PATH/native"
    env -u DISPLAY HOME="$SANDBOX_DIR/pa-home" \
        pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --system=false \
        --log-target=file:"$SANDBOX_DIR/pa.log" "${level[@]}" \
        --load="module-null-sink sink_name=test_sink rate=$SANDBOX_SINK_RATE channels=2 format=${1:-s16le}" \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native" \
        </dev/null >/dev/null 2>&1 &
    SANDBOX_PULSE_PID=$!
    until pactl info >/dev/null 2>&1; do
        sleep 0.05
        waited=$((waited + 1))
        [ $waited -lt 400 ] || { echo "sandbox: PulseAudio did not start" >&2; return 1; }
    done
    pactl set-default-sink test_sink
}

sandbox_stop_sound() {
    [ -n "$SANDBOX_PULSE_PID" ] && sandbox_stop_pid "$SANDBOX_PULSE_PID" KILL
    SANDBOX_PULSE_PID=""
}

# A private bus NAME that starts no services of the machine's: whatever answers on it, the test
# started itself. Its address goes to $SANDBOX_DIR/NAME.address, its PID to SANDBOX_STARTED_BUS_PID.
sandbox_start_bus() {
    local name=$1 config=$SANDBOX_DIR/$1.conf file=$SANDBOX_DIR/$1.address waited=0
    cat >"$config" <<CONFIG
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$SANDBOX_DIR/$name</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONFIG
    rm -f "$file"
    dbus-daemon --config-file="$config" --nofork --nopidfile --print-address=3 3>"$file" </dev/null >/dev/null 2>&1 &
    SANDBOX_STARTED_BUS_PID=$!
    until [ -s "$file" ]; do
        sleep 0.05
        waited=$((waited + 1))
        [ $waited -lt 400 ] || { echo "sandbox: dbus-daemon did not start" >&2; return 1; }
    done
}

sandbox_start_session_bus() {
    sandbox_start_bus session-bus
    SANDBOX_BUS_PID=$SANDBOX_STARTED_BUS_PID
    DBUS_SESSION_BUS_ADDRESS=$(head -1 "$SANDBOX_DIR/session-bus.address")
    export DBUS_SESSION_BUS_ADDRESS
}

sandbox_start_system_bus() {
    sandbox_start_bus system-bus
    SANDBOX_SYSTEM_BUS_PID=$SANDBOX_STARTED_BUS_PID
    DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$SANDBOX_DIR/system-bus.address")
    export DBUS_SYSTEM_BUS_ADDRESS
}

sandbox_stop_session_bus() {
    [ -n "$SANDBOX_BUS_PID" ] && sandbox_stop_pid "$SANDBOX_BUS_PID" KILL
    SANDBOX_BUS_PID=""
SANDBOX_SYSTEM_BUS_PID=""
}

sandbox_track() {
    SANDBOX_TRACKED_PIDS+=("$1")
}

# xdotool's --sync search stops with BadWindow when a window it is looking at goes away meanwhile,
# as the app's first windows do while it builds its own; a fresh search after such a stop is safe.
sandbox_find_window() {
    local name=$1 deadline=$((SECONDS + ${2:-20})) found
    while :; do
        found=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1 || true)
        [ -n "$found" ] && { echo "$found"; return 0; }
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

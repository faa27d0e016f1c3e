# SPDX-License-Identifier: GPL-3.0-or-later
# A private desktop for driving the application: its own X display (Xvfb), its own sound server with
# a null sink, and its own HOME and runtime folders, all under one temporary folder. Nothing reaches
# the user's display, sound server or home. Sourced by the end-to-end test, the component test
# launcher and bench/live.
#
# The sound server is the one SANDBOX_SOUND_SERVER names, as users' desktops run them:
#   pulseaudio (the default)  PulseAudio; ALSA's default device is its plugin
#   pipewire                  PipeWire, with wireplumber and pipewire-pulse; ALSA has both plugins,
#                             and its default is the pulse plugin into pipewire-pulse
#   pipewire-alone            PipeWire with wireplumber and no PulseAudio server at all; ALSA's default
#                             is PipeWire's own plugin
#
#   sandbox_begin                 make the folder, point HOME, XDG_RUNTIME_DIR and PulseAudio there,
#                                 and stop everything started here when the shell exits
#   sandbox_start_display [WxHxD] start Xvfb (1280x1024x24 unless told) and export DISPLAY
#   sandbox_start_window_manager  start openbox on the display and wait until it manages windows
#   sandbox_start_sound [FORMAT [LEVEL]]
#                                 start the sound server with the null sink "test_sink" (again after a
#                                 stop), mixing at SANDBOX_SINK_RATE Hz (48000 unless set, exported);
#                                 PulseAudio mixes in FORMAT (s16le unless told; PipeWire always mixes
#                                 in floats), and logs at LEVEL if told ("debug": enough to count
#                                 underruns)
#   sandbox_stop_sound            kill the server at once (SIGKILL), as a crash would
#   sandbox_sound_underruns       how many times the server has logged a client stream running dry
#                                 (needs LEVEL debug; PipeWire's own ALSA plugin logs none)
#   sandbox_sound_streams         how many client streams play into the server now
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
SANDBOX_SOUND_SERVER=${SANDBOX_SOUND_SERVER:-pulseaudio}
# Every process of the running sound server, the main one first.
SANDBOX_SOUND_PIDS=()
SANDBOX_SOUND_BUS_PID=""
# Where scripts/install-deps unpacks PipeWire's ALSA plugin on Debian, whose package for it conflicts
# with pulseaudio, which the other tests need.
SANDBOX_PIPEWIRE_ALSA=${SANDBOX_PIPEWIRE_ALSA:-/usr/local/lib/quenari-test/pipewire-alsa}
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
    sandbox_stop_sound_server TERM
    [ -n "$SANDBOX_SOUND_BUS_PID" ] && sandbox_stop_pid "$SANDBOX_SOUND_BUS_PID" TERM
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
    export SANDBOX_SINK_RATE
    rm -f "$PULSE_RUNTIME_PATH/native"
    case "$SANDBOX_SOUND_SERVER" in
        pulseaudio) sandbox_start_pulseaudio "$@" ;;
        pipewire | pipewire-alone) sandbox_start_pipewire "$@" ;;
        *) echo "sandbox: no sound server called $SANDBOX_SOUND_SERVER" >&2; return 1 ;;
    esac
}

sandbox_start_pulseaudio() {
    local level=()
    [ -n "${2:-}" ] && level=(--log-level="$2")
    env -u DISPLAY HOME="$SANDBOX_DIR/pa-home" \
        pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --system=false \
        --log-target=file:"$SANDBOX_DIR/pa.log" "${level[@]}" \
        --load="module-null-sink sink_name=test_sink rate=$SANDBOX_SINK_RATE channels=2 format=${1:-s16le}" \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native" \
        </dev/null >/dev/null 2>&1 &
    SANDBOX_SOUND_PIDS=($!)
    sandbox_wait_for "PulseAudio" pactl info || return 1
    pactl set-default-sink test_sink
}

# PipeWire with the session manager and (unless alone) the PulseAudio server a desktop runs beside it.
# Their configuration comes from XDG_CONFIG_HOME, in the sandbox; wireplumber quits without a session
# bus, and with it no stream would ever be linked, so the three get a bus of their own, which the app
# does not see. The hardware monitors are off, so that a machine's own sound cards stay out of the test.
sandbox_start_pipewire() {
    local config=$SANDBOX_DIR/sound-config pulse_log=""
    [ "${2:-}" = debug ] && pulse_log="2,mod.protocol-pulse:3"
    mkdir -p "$config/pipewire/pipewire.conf.d" "$config/wireplumber/main.lua.d" \
        "$config/wireplumber/bluetooth.lua.d" "$config/wireplumber/wireplumber.conf.d"
    cat >"$config/pipewire/pipewire.conf.d/10-test-sink.conf" <<CONF
context.properties = {
    default.clock.rate = $SANDBOX_SINK_RATE
    default.clock.allowed-rates = [ $SANDBOX_SINK_RATE ]
}
context.objects = [
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = "test_sink" media.class = "Audio/Sink"
               audio.position = [ FL FR ] audio.rate = $SANDBOX_SINK_RATE
               monitor.channel-volumes = true object.linger = true } }
]
CONF
    # wireplumber 0.4 reads Lua, 0.5 reads the same format as PipeWire; each ignores the other's.
    echo 'alsa_monitor.enabled = false v4l2_monitor.enabled = false libcamera_monitor.enabled = false' \
        >"$config/wireplumber/main.lua.d/90-no-hardware.lua"
    echo 'bluez_monitor.enabled = false' >"$config/wireplumber/bluetooth.lua.d/90-no-hardware.lua"
    cat >"$config/wireplumber/wireplumber.conf.d/90-no-hardware.conf" <<CONF
wireplumber.profiles = {
    main = { monitor.alsa = disabled monitor.bluez = disabled monitor.v4l2 = disabled monitor.libcamera = disabled }
}
CONF
    sandbox_use_pipewire_alsa || return 1

    if [ -z "$SANDBOX_SOUND_BUS_PID" ] || ! kill -0 "$SANDBOX_SOUND_BUS_PID" 2>/dev/null; then
        sandbox_start_bus sound-bus || return 1
        SANDBOX_SOUND_BUS_PID=$SANDBOX_STARTED_BUS_PID
    fi
    local -a server_env=(env -u DISPLAY XDG_CONFIG_HOME="$config"
        DBUS_SESSION_BUS_ADDRESS="$(head -1 "$SANDBOX_DIR/sound-bus.address")")

    rm -f "$XDG_RUNTIME_DIR/pipewire-0" "$XDG_RUNTIME_DIR/pipewire-0.lock"
    "${server_env[@]}" pipewire </dev/null >>"$SANDBOX_DIR/pipewire.log" 2>&1 &
    SANDBOX_SOUND_PIDS=($!)
    # The session manager and the PulseAudio server quit at once if PipeWire is not there yet.
    sandbox_wait_for "PipeWire" test -S "$XDG_RUNTIME_DIR/pipewire-0" || return 1
    "${server_env[@]}" wireplumber </dev/null >>"$SANDBOX_DIR/wireplumber.log" 2>&1 &
    SANDBOX_SOUND_PIDS+=($!)
    if [ "$SANDBOX_SOUND_SERVER" = pipewire ]; then
        "${server_env[@]}" PIPEWIRE_DEBUG="$pulse_log" pipewire-pulse </dev/null >>"$SANDBOX_DIR/pa.log" 2>&1 &
        SANDBOX_SOUND_PIDS+=($!)
    fi
    # The sink is the default once the session manager has seen it, and only then are streams linked.
    if ! sandbox_wait_for "wireplumber" sandbox_sink_is_default; then
        tail -n 5 "$SANDBOX_DIR/pipewire.log" "$SANDBOX_DIR/wireplumber.log" >&2
        return 1
    fi
    if [ "$SANDBOX_SOUND_SERVER" = pipewire ]; then
        sandbox_wait_for "pipewire-pulse" pactl info || return 1
        pactl set-default-sink test_sink
    fi
}

sandbox_sink_is_default() { wpctl inspect @DEFAULT_AUDIO_SINK@ 2>/dev/null | grep -q 'node.name = "test_sink"'; }

# Both ALSA plugins, as a desktop with pipewire-alsa and libasound2-plugins has them: the machine's own
# configuration with PipeWire's files added, where PipeWire's plugin is not installed.
sandbox_use_pipewire_alsa() {
    [ -e /etc/alsa/conf.d/50-pipewire.conf ] && return 0
    local unpacked=$SANDBOX_PIPEWIRE_ALSA alsa=$SANDBOX_DIR/alsa plugins conf
    plugins=$(find "$unpacked" -name libasound_module_pcm_pipewire.so -printf '%h\n' 2>/dev/null | head -1)
    if [ -z "$plugins" ]; then
        echo "sandbox: PipeWire's ALSA plugin is not in $unpacked; run scripts/install-deps" >&2
        return 1
    fi
    mkdir -p "$alsa/conf.d"
    for conf in /etc/alsa/conf.d/*.conf "$unpacked"/usr/share/alsa/alsa.conf.d/*pipewire*.conf; do
        ln -sf "$conf" "$alsa/conf.d/$(basename "$conf")"
    done
    cat >"$alsa/conf.d/49-pipewire-plugins.conf" <<CONF
pcm_type.pipewire { lib "$plugins/libasound_module_pcm_pipewire.so" }
ctl_type.pipewire { lib "$plugins/libasound_module_ctl_pipewire.so" }
CONF
    sed "s|\"/etc/alsa/conf.d\"|\"$alsa/conf.d\"|" /usr/share/alsa/alsa.conf >"$alsa/alsa.conf"
    export ALSA_CONFIG_PATH=$alsa/alsa.conf
}

# sandbox_wait_for WHAT COMMAND...: waits until COMMAND succeeds, for up to a minute (a session manager
# on a loaded machine takes its time).
sandbox_wait_for() {
    local what=$1 deadline=$((SECONDS + 60))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || { echo "sandbox: $what did not start" >&2; return 1; }
        sleep 0.05
    done
}

sandbox_stop_sound_server() {
    local pid
    for pid in "${SANDBOX_SOUND_PIDS[@]}"; do
        sandbox_stop_pid "$pid" "$1"
    done
    SANDBOX_SOUND_PIDS=()
}

sandbox_stop_sound() { sandbox_stop_sound_server KILL; }

sandbox_sound_underruns() {
    case "$SANDBOX_SOUND_SERVER" in
        # PulseAudio's words for a client stream that ran dry (protocol-native.c), and pipewire-pulse's
        # (pulse-server.c).
        pulseaudio) grep -cE "(Implicit|Actual) underrun of 'ALSA Playback'" "$SANDBOX_DIR/pa.log" || true ;;
        pipewire) grep -c 'UNDERFLOW' "$SANDBOX_DIR/pa.log" || true ;;
        *) echo 0 ;;
    esac
}

sandbox_sound_streams() {
    if [ "$SANDBOX_SOUND_SERVER" = pipewire-alone ]; then
        pw-dump 2>/dev/null | grep -c '"media.class": "Stream/Output/Audio"' || true
    else
        pactl list short sink-inputs 2>/dev/null | wc -l
    fi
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

# Driving the application inside the sandbox (sandbox.sh) and judging what it plays. Sourced by the
# end-to-end tests after sandbox_begin; APP_BINARY names the program.
#
#   check WHAT COMMAND...         run a check, print "ok" or "FAIL" with WHAT, count failures
#   launch                        start the app, wait for its window (APP_PID, WID)
#   ended_cleanly PID SECONDS     wait for PID to end; succeed if it ended with status 0
#   wait_until SECONDS COMMAND... poll until COMMAND succeeds, for up to SECONDS
#   start_recording SECONDS NAME  record the null sink into NAME.wav in the background
#   finish_recording NAME         wait for that recording and convert it
#   rms NAME START LENGTH         RMS amplitude (0..1) of a stretch of NAME.wav; peak: the maximum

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

is_running() { kill -0 "$1" 2>/dev/null; }

launch() {
    "$APP_BINARY" >>"$SANDBOX_DIR/app.log" 2>&1 &
    APP_PID=$!
    sandbox_track "$APP_PID"
    WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quenari$' | head -1)
    [ -n "$WID" ]
}

ended_cleanly() {
    local pid=$1 seconds=$2 waited=0 status=0
    while is_running "$pid" && [ $waited -lt $((seconds * 10)) ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    is_running "$pid" && return 1
    wait "$pid" || status=$?
    [ "$status" -eq 0 ]
}

wait_until() {
    local seconds=$1 waited=0
    shift
    until "$@"; do
        sleep 0.1
        waited=$((waited + 1))
        [ $waited -lt $((seconds * 10)) ] || return 1
    done
}

click() { xdotool mousemove --window "$WID" "$1" "$2" click 1; }

start_recording() {
    local seconds=$1 name=$2
    # parec ends on a broken pipe once head has its bytes.
    (parec --device=test_sink.monitor --format=s16le --rate=48000 --channels=2 --latency-msec=20 --raw 2>/dev/null \
        | head -c $((48000 * 4 * seconds)) >"$SANDBOX_DIR/$name.raw" || true) &
    RECORDER=$!
    # Give the recorder time to connect: the stretches judged start well after this.
    sleep 0.5
}

finish_recording() {
    wait "$RECORDER"
    sox -t raw -r 48000 -e signed -b 16 -c 2 "$SANDBOX_DIR/$1.raw" "$SANDBOX_DIR/$1.wav"
}

rms() { sox "$SANDBOX_DIR/$1.wav" -n trim "$2" "$3" stat 2>&1 | awk '/^RMS +amplitude/ {print $3}'; }
peak() { sox "$SANDBOX_DIR/$1.wav" -n trim "$2" "$3" stat 2>&1 | awk '/^Maximum amplitude/ {print $3}'; }

less_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

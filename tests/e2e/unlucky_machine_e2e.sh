#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The app on an unlucky machine, driven by its real window: a damaged preferences file, one nested
# deeper than any parser's stack, a FIFO in the file's place, a disk too full for a save, and a first
# instance that is stopped and then killed while a second launch talks to it.
#
#   unlucky_machine_e2e.sh QUENARI_BINARY CLOSE_WINDOW_HELPER
#
# As root the whole run happens in a mount namespace of its own, so that a small tmpfs can stand for
# a full disk without anyone else seeing it; otherwise that part is skipped.
set -euo pipefail

if [ "$(id -u)" -eq 0 ] && [ -z "${UNLUCKY_MACHINE_OWN_MOUNTS:-}" ] && unshare -m true 2>/dev/null; then
    export UNLUCKY_MACHINE_OWN_MOUNTS=1
    exec unshare -m --propagation private bash "$0" "$@"
fi

APP_BINARY=$1
CLOSE_WINDOW=$2

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
app_sandbox_begin
"$CLOSE_WINDOW" --prepare

FOLDER=$HOME/.Quenari
SETTINGS=$FOLDER/Quenari.settings
LOG=$SANDBOX_DIR/app.log

close_window() { "$CLOSE_WINDOW" "$WID" && ended_cleanly "$APP_PID" 10; }

# The sound buttons are drawn green when chosen.
chosen_is() {
    local x
    case $1 in
        still) x=70 ;;
        night) x=520 ;;
    esac
    shoot chosen && is_near_colour chosen "$x" 310 '#32695E' 16
}

log_lines_with() { grep -c -- "$1" "$LOG" || true; }

# === a damaged file, a change, a quit ==========================================================

mkdir -p "$FOLDER"
printf 'volume = 0.3\nsound = 2\n' >"$SETTINGS"
cp "$SETTINGS" "$SANDBOX_DIR/damaged"
: >"$LOG"
launch
check "with a damaged preferences file the window opens" is_running "$APP_PID"
check "and shows the defaults" chosen_is still
click 604 325
check "closing it quits cleanly" close_window
check "the damaged file is kept beside, as it was" cmp -s "$SANDBOX_DIR/damaged" "$SETTINGS.damaged"
check "the choice made is remembered in a new file" [ "$(stored sound)" = 2 ]
check "one line on stderr says where the old file went" [ "$(log_lines_with "$SETTINGS.damaged")" -eq 1 ]

launch
check "a relaunch shows the remembered choice" chosen_is night
check "and closes cleanly" close_window
check "the kept copy is still there, untouched" cmp -s "$SANDBOX_DIR/damaged" "$SETTINGS.damaged"

# === nested deeper than a parser's stack =======================================================

rm -rf "$FOLDER"
mkdir -p "$FOLDER"
{
    printf '<PROPERTIES><VALUE name="sound" val="2"/>'
    printf '<a>%.0s' $(seq 100000)
    printf '</a>%.0s' $(seq 100000)
    printf '</PROPERTIES>'
} >"$SETTINGS"
launch
check "with 100,000 nested elements the window opens" is_running "$APP_PID"
check "and shows the defaults" chosen_is still
check "and closes cleanly" close_window

# === a FIFO in the file's place ================================================================

rm -rf "$FOLDER"
mkdir -p "$FOLDER"
mkfifo "$SETTINGS"
launch
check "with a FIFO in the file's place the window opens" is_running "$APP_PID"
check "and shows the defaults" chosen_is still
click 604 325
check "and closes cleanly" close_window
check "the FIFO is left alone" [ -p "$SETTINGS" ]

# === a disk too full for a save ================================================================

if [ -n "${UNLUCKY_MACHINE_OWN_MOUNTS:-}" ]; then
    rm -rf "$FOLDER"
    mkdir -p "$FOLDER"
    mount -t tmpfs -o size=16k,mode=0700 tmpfs "$FOLDER"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="sound" val="2"/>\n</PROPERTIES>\n' >"$SETTINGS"
    cp "$SETTINGS" "$SANDBOX_DIR/before-full"
    dd if=/dev/zero of="$FOLDER/filler" bs=1k 2>/dev/null || true
    : >"$LOG"
    launch
    check "on a full disk the window opens with the stored choice" chosen_is night
    click 405 480
    click 70 325
    check "and closes cleanly" close_window
    check "the old file is exactly as it was" cmp -s "$SANDBOX_DIR/before-full" "$SETTINGS"
    check "no temporary file is left behind" [ "$(ls -A "$FOLDER" | wc -l)" -eq 2 ]
    check "stderr says the save failed" [ "$(log_lines_with "could not be saved")" -ge 1 ]
    umount "$FOLDER"
else
    echo "skip - a full disk needs root for a private tmpfs"
fi

# === a stopped first instance, killed while a second launch talks to it ========================

rm -rf "$FOLDER"
instance_name="quenari-instance-$(id -u)-$QUENARI_INSTANCE_NAME"
sockets_named() { grep -c -- "@$instance_name\$" /proc/net/unix || true; }
has_a_caller_waiting() { [ "$(sockets_named)" -ge 2 ]; }

launch
FIRST_PID=$APP_PID
kill -STOP "$FIRST_PID"
"$APP_BINARY" >>"$LOG" 2>&1 &
SECOND_PID=$!
sandbox_track "$SECOND_PID"
check "the second launch waits on the stopped first one" wait_until 20 has_a_caller_waiting
kill -KILL "$FIRST_PID"
wait "$FIRST_PID" 2>/dev/null || true
check "once the first is gone, the second launch runs on" is_running "$SECOND_PID"
# The X server may give the new window the dead one's id: tell them apart by their process.
second_window() {
    WID=$(xdotool search --onlyvisible --pid "$SECOND_PID" --name '^Quenari$' 2>/dev/null | head -1) && [ -n "$WID" ]
}
check "and opens its own window" wait_until 20 second_window
APP_PID=$SECOND_PID
check "a launch after that is handed over to it" timeout 20 "$APP_BINARY"
check "which runs on" is_running "$SECOND_PID"
check "and closes cleanly" close_window

echo "end-to-end: $failures failure(s)"
[ "$failures" -eq 0 ]

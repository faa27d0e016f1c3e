#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop's player controls drive the app over a private session bus, through the real playerctl
# client, as media keys, headphone buttons and the desktop's panel do. The app has its own display,
# sound server and home (sandbox.sh).
#
#   media_player_e2e.sh QUENARI_BINARY
set -euo pipefail

APP_BINARY=$1

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
app_sandbox_begin
sandbox_start_session_bus

player() { playerctl --player=quenari "$@" 2>/dev/null; }
reads() { local expected=$1; shift; [ "$(player "$@")" = "$expected" ]; }
listed() { playerctl --list-all 2>/dev/null | grep -qx quenari; }
no_length() { ! player metadata mpris:length >/dev/null; }
# A property's value as dbus-send prints it, e.g. 'string "Quenari"' or 'boolean true'.
property() {
    dbus-send --session --print-reply=literal --dest=org.mpris.MediaPlayer2.quenari /org/mpris/MediaPlayer2 \
        org.freedesktop.DBus.Properties.Get "string:$1" "string:$2" 2>/dev/null | sed 's/^ *variant *//; s/ *$//'
}
position_is_int64() { [[ "$(property org.mpris.MediaPlayer2.Player Position)" =~ ^int64\ [0-9]+$ ]]; }
has_property() { [ "$(property "$1" "$2")" = "$3" ]; }
call_root() {
    dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.quenari /org/mpris/MediaPlayer2 \
        "org.mpris.MediaPlayer2.$1" >/dev/null
}

launch
check "playerctl lists quenari" wait_until 10 listed
check "at first it reads Stopped" reads Stopped status
check "the title is the chosen sound" reads "Still water" metadata title
check "the artist is Quenari" reads Quenari metadata artist
check "the length is the session's, ten minutes in microseconds" reads 600000000 metadata mpris:length
while read -r interface name value; do
    check "$name is $value" has_property "org.mpris.${interface}" "$name" "$value"
done <<'PROPERTIES'
MediaPlayer2 Identity Quenari
MediaPlayer2 DesktopEntry quenari
MediaPlayer2 CanQuit boolean true
MediaPlayer2 CanRaise boolean true
MediaPlayer2.Player CanPlay boolean true
MediaPlayer2.Player CanPause boolean true
MediaPlayer2.Player CanControl boolean true
MediaPlayer2.Player CanGoNext boolean false
MediaPlayer2.Player CanGoPrevious boolean false
MediaPlayer2.Player CanSeek boolean false
PROPERTIES

# Every change of the status, as the desktop's panel follows it.
playerctl --player=quenari --follow status >"$SANDBOX_DIR/followed" 2>/dev/null &
FOLLOWER=$!
sandbox_track "$FOLLOWER"
wait_until 10 grep -qx Stopped "$SANDBOX_DIR/followed" || true

# The recording runs half a second when a command is sent; on a busy machine playerctl may take a
# while to deliver it, so what follows is judged from the moment playerctl returned, plus OFFSET.
sent_and_delivered() {
    local sent delivered
    sent=$(date +%s.%N)
    player "$@"
    delivered=$(date +%s.%N)
    DELIVERED_AT=$(awk -v s="$sent" -v d="$delivered" 'BEGIN { printf "%.2f", 0.5 + (d - s) }')
}
after_delivery() { awk -v at="$DELIVERED_AT" -v offset="$1" 'BEGIN { printf "%.2f", at + offset }'; }

check "a stopped player stands at the start" reads 0.000000 position
start_recording 9 play
play_sent=$(date +%s.%N)
sent_and_delivered play
check "play starts a session: Playing" wait_until 10 reads Playing status
finish_recording play
echo "     after play: RMS $(rms play "$(after_delivery 3.5)" 2.0) from 3.5 s on"
check "the session sounds" less_than 0.003 "$(rms play "$(after_delivery 3.5)" 2.0)"
# The position is the session's elapsed time: behind the time since play was sent by no more than the
# output takes to start, ahead of it by no more than the output buffers, and moving on.
position=$(player position || echo none)
since_play=$(awk -v s="$play_sent" -v now="$(date +%s.%N)" 'BEGIN { printf "%.3f", now - s }')
echo "     position $position s, $since_play s after play was sent"
check "the position is the session's elapsed time" between "$position" "$(awk -v t="$since_play" 'BEGIN { print t - 3 }')" \
    "$(awk -v t="$since_play" 'BEGIN { print t + 0.5 }')"
check "in microseconds, as a 64-bit integer" position_is_int64
check "and it moves on with the session" wait_until 10 bash -c \
    "awk -v now=\"\$(playerctl --player=quenari position)\" -v before='$position' 'BEGIN { exit !(now > before + 0.5) }'"

# A second play while the session runs does not stop it, as a second press of the button would: a
# stop would be silent three seconds later.
start_recording 7 again
sent_and_delivered play
finish_recording again
echo "     after a second play: RMS $(rms again "$(after_delivery 3.5)" 1.5) from 3.5 s on"
check "a second play leaves the session sounding" less_than 0.003 "$(rms again "$(after_delivery 3.5)" 1.5)"
check "and Playing" reads Playing status

start_recording 8 pause
sent_and_delivered pause
check "pause leaves the session finishing, still Playing" reads Playing status
check "and Stopped once the fade is over" wait_until 10 reads Stopped status
finish_recording pause
silent_from=$(after_delivery 3.5)
echo "     after pause: RMS $(rms pause 0.5 1.0) at first, peak $(peak pause "$silent_from" 1.0) from 3.5 s after it"
check "pause fades the sound out" less_than 0.001 "$(rms pause 0.5 1.0)"
check "to silence within 3.5 s" less_than "$(peak pause "$silent_from" 1.0)" 0.0001
check "the panel heard Playing, then Stopped" wait_until 10 \
    bash -c "[ \"\$(uniq '$SANDBOX_DIR/followed' | tr '\n' ' ')\" = 'Stopped Playing Stopped ' ]"

player play-pause
check "play-pause starts a session" wait_until 10 reads Playing status
player stop
check "stop ends it" wait_until 10 reads Stopped status
player pause
player stop
check "pause and stop with no session leave it stopped" bash -c "sleep 0.5 && \
    [ \"\$(playerctl --player=quenari status)\" = Stopped ]"

click 604 325
check "a sound chosen in the window shows as the title" wait_until 10 reads "Night sky" metadata title
click 182 611
check "the length menu takes 90 minutes" choose_from_menu 150 379
check "the length follows the longest choice, 90 minutes in microseconds" wait_until 10 reads 5400000000 metadata mpris:length
click 182 611
check "the length menu takes No time limit" choose_from_menu 150 429
check "with no time limit the metadata has no length" wait_until 10 no_length
check "and keeps the title" reads "Night sky" metadata title

player volume 0.3
check "volume 0.3 moves the slider to 30 %" wait_until 10 reads 0.300000 volume
player volume 7
check "a volume above 1 stops at 100 %" wait_until 10 reads 1.000000 volume
player volume 0.3
wait_until 10 reads 0.300000 volume || true

check "Quit over the bus quits the app" call_root Quit
check "cleanly" ended_cleanly "$APP_PID" 10
check "the slider's 30 % was stored ($(stored volume))" between "$(stored volume)" 0.299 0.301
check "and the sound" [ "$(stored sound)" = 2 ]
check "the player has left the bus" wait_until 10 bash -c "! playerctl --list-all 2>/dev/null | grep -qx quenari"

# === the session bus goes away during a session, and comes back ================================

# As a desktop names its bus: by its place alone, which a restarted bus takes again.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$SANDBOX_DIR/session-bus
launch
wait_until 10 listed || true
player play
check "a session started from the panel plays" wait_until 10 reads Playing status
sandbox_stop_session_bus
start_recording 3 busless
finish_recording busless
echo "     with the bus gone: RMS $(rms busless 1.0 1.5)"
check "when the bus goes away the session plays on" less_than 0.003 "$(rms busless 1.0 1.5)"
check "the app stays alive" is_running "$APP_PID"
sandbox_start_session_bus
check "when the session bus is back, so is the player" wait_until 15 listed
check "showing the session that plays on" wait_until 10 reads Playing status
player pause
check "and the panel works it again" wait_until 10 reads Stopped status
kill -INT "$APP_PID"
check "and quits cleanly" ended_cleanly "$APP_PID" 10
sandbox_stop_session_bus

# === a session bus that does not answer =========================================================

sandbox_start_session_bus
kill -STOP "$SANDBOX_BUS_PID"
check "the window opens while the session bus does not answer" launch
click 380 705
kill -CONT "$SANDBOX_BUS_PID"
check "once the bus answers, the player is there" wait_until 10 listed
check "showing the session that was started meanwhile" wait_until 10 reads Playing status
kill -INT "$APP_PID"
check "the app quits cleanly" ended_cleanly "$APP_PID" 10

echo "media player: $failures failure(s)"
[ "$failures" -eq 0 ]

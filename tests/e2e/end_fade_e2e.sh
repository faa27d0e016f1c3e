#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A five-minute session played through to its end fade by the real window, on a private X display and
# PulseAudio daemon: choosing "No time limit" while the end fade is under way must give the user a
# session that plays on and a Stop button that works. The shortest length offered is five minutes,
# so this runs for about five minutes of real audio; it waits by looking at the window every two
# seconds, which costs the machine little.
#
#   end_fade_e2e.sh QUENARI_BINARY
#
# Prints one line per check and fails if any check fails.
set -euo pipefail

APP_BINARY=$1
SESSION_SECONDS=300

source "$(dirname "${BASH_SOURCE[0]}")/app_driver.sh"
app_sandbox_begin

# The inside of the Start button, clear of its outline: the label.
START_LABEL=260x40+250+685

start_label_settled() {
    mv "$SANDBOX_DIR/$1.png" "$SANDBOX_DIR/$1.before.png"
    snap "$1"
    same_region "$1" "$1.before" "$START_LABEL"
}

# A picture of the window once the Start button has redrawn what the mouse's leaving changed (the
# circle may go on breathing meanwhile).
shoot_start() {
    xdotool mousemove 2 2
    snap "$1"
    wait_until 10 start_label_settled "$1"
}

# How many pixels of the Start button's bright label differ between two pictures. The button's green
# is a little more saturated while it has the keyboard focus, so only the letters are compared, and
# a few pixels at their antialiased edges may fall either way.
label_difference() {
    local name
    for name in "$1" "$2"; do
        convert "$SANDBOX_DIR/$name.png" -crop "$START_LABEL" +repage -colorspace Gray -threshold 80% \
            "$SANDBOX_DIR/$name.label.png"
    done
    compare -metric AE "$SANDBOX_DIR/$1.label.png" "$SANDBOX_DIR/$2.label.png" null: 2>&1 || true
}
same_label() { less_than "$(label_difference "$1" "$2")" 30; }
different_label() { ! same_label "$1" "$2"; }

start_reads_as_in() {
    shoot_start "$2" && start_is_enabled "$2" && same_label "$1" "$2"
}

launch
check "Start is enabled before the session" start_becomes enabled 10 idle
shoot_start idle

click 182 611
check "the length menu takes \"5 minutes\"" choose_from_menu 150 29
click 380 705
started_at=$SECONDS
check "a five-minute session becomes audible" becomes_audible 20
start_becomes enabled 10 running
shoot_start running
check "while it runs the button no longer reads Start" different_label idle running

# The button turns "Finishing..." and disabled when the end fade begins, 288 s into the session.
# Looking every two seconds, not ten times a second: each look is a snapshot of the window.
WAIT_INTERVAL=2 check "the end fade begins: the button turns disabled" \
    wait_until $((SESSION_SECONDS + 120)) start_is_disabled finishing
fade_seen_at=$((SECONDS - started_at))
echo "     the end fade was seen $fade_seen_at s after Start"
check "it does not read Stop meanwhile" different_label running finishing

click 182 611
check "the length menu takes \"No time limit\"" choose_from_menu 150 429
check "the button reads Stop and is enabled again" wait_until 5 start_reads_as_in running now

# Past the end the session had, the sound must still be there: had the end fade gone on, it would
# be silent. (At full level even the quietest three seconds of this sound have an RMS above 0.006.)
past_end=$((started_at + SESSION_SECONDS + 4 - SECONDS))
[ "$past_end" -ge 4 ] || past_end=4
start_recording $((past_end + 3)) raised
finish_recording raised
raised_level=$(rms raised "$past_end" 3)
echo "     RMS of the three seconds from 4 s past the end the session had: $raised_level"
check "the session plays on, audibly, past the end it had" less_than 0.003 "$raised_level"

start_recording 5 stop
click 380 705
finish_recording stop
echo "     after Stop: RMS $(rms stop 0.5 0.5) at first, peak $(peak stop 3.9 1.0) from 3.4 s after the click"
check "Stop still sounds at first" less_than 0.001 "$(rms stop 0.5 0.5)"
check "Stop fades to silence within about three seconds" less_than "$(peak stop 3.9 1.0)" 0.0001
check "the button reads Start again" wait_until 10 start_reads_as_in idle now

echo "end fade end-to-end: $failures failure(s), $((SECONDS - started_at)) s of session"
[ "$failures" -eq 0 ]

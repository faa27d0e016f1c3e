#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Finds the gaps in a recording: runs of exact digital silence, which music never has once it sounds.

    silent_gaps.py RECORDING RATE CHANNELS SHORTEST_MS

RECORDING is raw 32-bit float little-endian frames of CHANNELS channels at RATE Hz. From the first
frame that is not silent to the end, every run of at least SHORTEST_MS of frames that are zero in every
channel is a gap. Prints "sound from S s, L s long; N gaps, T ms in all, the longest M ms", then one
line per gap ("gap at S s, M ms"); prints "no sound" where every frame is silent.
"""
import re
import sys

recording, rate, channels, shortest_ms = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
frame_bytes = 4 * channels
shortest = max(1, int(round(shortest_ms * rate / 1000)))

with open(recording, "rb") as file:
    data = bytearray(file.read())

# A negative zero (a silent sample times a negative one) is silence too: clear the sign bits of the
# zeros' top bytes. A sample whose top byte is 0x80 and that is not zero is a tiny subnormal, which
# the rest of its bytes still tell from silence.
data[3::4] = bytes(data[3::4]).translate(bytes.maketrans(b"\x80", b"\x00"))

frames = len(data) // frame_bytes
# A float that is not zero has a byte that is not: the first such byte gives the first sounding frame.
first_sound_byte = re.search(rb"[^\x00]", data)
if first_sound_byte is None:
    print("no sound")
    sys.exit(0)
first_frame = first_sound_byte.start() // frame_bytes

gaps = []
# Every gap is at least shortest frames of zero bytes; a run of zero bytes that is found holds whole
# silent frames from its first frame boundary to its last.
silence = re.compile(rb"\x00{%d,}" % (shortest * frame_bytes))
for run in silence.finditer(data, first_frame * frame_bytes):
    start = -(-run.start() // frame_bytes)
    end = run.end() // frame_bytes
    if end - start >= shortest:
        gaps.append((start, end - start))

milliseconds = lambda count: 1000.0 * count / rate
total = sum(length for _, length in gaps)
longest = max((length for _, length in gaps), default=0)
print(f"sound from {first_frame / rate:.2f} s, {(frames - first_frame) / rate:.1f} s long; {len(gaps)} gaps, "
      f"{milliseconds(total):.0f} ms in all, the longest {milliseconds(longest):.0f} ms")
for start, length in gaps:
    print(f"gap at {start / rate:.4f} s, {milliseconds(length):.0f} ms")

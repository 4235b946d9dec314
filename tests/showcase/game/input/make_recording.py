#!/usr/bin/python3
"""Writes showcase.rec beside this file: the keys the showcase's player is steered with, in the layout
debug_input_save writes and debug_input_playback reads back (all little-endian): the magic 0x0A0A0101, the
recorder's generator block (18 words, which playback reads and does not apply), the total frames and events,
then one record per event: its frame (u64), its kind (one byte: 0 key down, 1 key up) and the key (s32).

A recording's frame 0 plays in the step after the one that starts the playback."""
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent
VK_SPACE, VK_RIGHT, VK_DOWN = 32, 39, 40
KEY_DOWN, KEY_UP = 0, 1
TOTAL_FRAMES = 130
# (frame, kind, key): right for 45 frames, then down for 10, then one press of space.
EVENTS = ((4, KEY_DOWN, VK_RIGHT), (49, KEY_UP, VK_RIGHT), (59, KEY_DOWN, VK_DOWN), (69, KEY_UP, VK_DOWN),
          (116, KEY_DOWN, VK_SPACE), (118, KEY_UP, VK_SPACE))


def recording():
    data = struct.pack("<I", 0x0A0A0101) + bytes(4 * 18) + struct.pack("<QQ", TOTAL_FRAMES, len(EVENTS))
    for frame, kind, key in EVENTS:
        data += struct.pack("<QBi", frame, kind, key)
    return data


if __name__ == "__main__":
    (HERE / "showcase.rec").write_bytes(recording())

#!/usr/bin/env python3
"""Writes the seeds of the two WebSocket fuzz targets that carry the protocol's rules: text that is UTF-8 only
across fragments, and each thing that fails a connection (bytes no UTF-8 text holds, an unmasked frame, an
orphan continuation, a new message inside an open one, reserved bits, close codes not to be sent, a close
reason that is not UTF-8). Each seed is laid out as FuzzedDataProvider reads it: byte strings from the front,
integers from the back, the first byte taken of an integer its most significant.

usage: make_websocket_seeds.py   (rewrites the rule_* files of websocket_corpus and websocket_frames_corpus)"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
REQUEST = (b"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")


class Seed:
    def __init__(self):
        self.front, self.back = bytearray(), bytearray()

    def integer(self, value, low, high):
        """An integer of ConsumeIntegralInRange(low, high)."""
        span, count = high - low, 0
        while count < 8 and span >> (8 * count) > 0:
            count += 1
        value -= low
        self.back += bytes((value >> (8 * (count - 1 - i))) & 0xFF for i in range(count))

    def raw(self, data):
        self.front += data

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def stream_seed(frames):
    """net_websocket_fuzz: the server fed the request and the frames in one chunk, limit 4096."""
    data = REQUEST + b"".join(frames)
    seed = Seed()
    seed.integer(1, 0, 255)  # the server
    seed.integer(4096, 1, 4096)
    seed.integer(len(data), 1, 4096)
    seed.raw(data)
    return seed.bytes()


def mask(payload, key=b"\x37\xfa\x21\x3d", masked=True, rsv=0, opcode=1, fin=True):
    n = len(payload)
    head = bytes([(0x80 if fin else 0) | rsv | opcode, (0x80 if masked else 0) | n])
    if not masked:
        return head + payload
    return head + key + bytes(b ^ key[i % 4] for i, b in enumerate(payload))


OPCODE_INDEX = {0: 0, 1: 5, 2: 7, 9: 9, 8: 12}


def frames_seed(frames):
    """net_websocket_frames_fuzz: frames as its generator makes them, each (opcode, fin, payload, options); the
    options: "break" (the opcode stands where the order would change it), "rsv" (RSV1), "unmasked"."""
    seed = Seed()
    seed.integer(70000, 1, 70000)
    text = False
    for opcode, fin, payload, options in frames:
        seed.integer(OPCODE_INDEX[opcode], 0, 15)
        seed.integer(0 if "break" in options else 1, 0, 31)
        control = opcode & 8
        seed.integer(1 if fin else 0, 0, 15 if control else 255)
        if "rsv" in options:
            seed.integer(0, 0, 63)
            seed.integer(0, 0, 2)
        else:
            seed.integer(1, 0, 63)
        seed.integer(1, 0, 15)
        seed.integer(len(payload), 0, 130)
        if opcode in (1, 2):
            text = opcode == 1
        if opcode == 8 or opcode == 1 or (opcode == 0 and text):
            seed.integer(0, 0, 1 if opcode == 8 else 7)  # the payload as it is, not one the generator makes
        seed.raw(payload)
        seed.integer(0 if "unmasked" in options else 1, 0, 63)
        for k in b"\x37\xfa\x21\x3d":
            seed.integer(k, 0, 255)
    return seed.bytes()


RULES = {
    "text_across_fragments": [(1, False, "κ".encode() + b"\xcf", ""), (9, True, b"p", ""),
                              (0, True, b"\x8c\xf0\x9f\x98\x80", "")],
    "invalid_utf8": [(1, True, b"ok\xff", "")],
    "overlong": [(1, True, b"\xe0\x80\xaf", "")],
    "surrogate": [(1, True, b"\xed\xa0\x80", "")],
    "past_10ffff": [(1, True, b"\xf4\x90\x80\x80", "")],
    "ends_inside_a_character": [(1, False, b"a", ""), (0, True, b"\xe2\x82", "")],
    "unmasked": [(2, True, b"hi", "unmasked")],
    "orphan_continuation": [(0, True, b"hi", "break")],
    "message_inside_a_message": [(1, False, b"one", ""), (1, True, b"two", "break")],
    "reserved_bit": [(2, True, b"hi", "rsv")],
    "close_1005": [(8, True, b"\x03\xed", "")],
    "close_5000": [(8, True, b"\x13\x88", "")],
    "close_of_one_byte": [(8, True, b"\x03", "")],
    "close_reason_not_utf8": [(8, True, b"\x03\xe8\xff", "")],
    "close_1000": [(1, True, b"bye", ""), (8, True, b"\x03\xe8" + "é".encode(), "")],
}


def stream_frames(frames):
    out = []
    for opcode, fin, payload, options in frames:
        out.append(mask(payload, masked="unmasked" not in options, rsv=0x40 if "rsv" in options else 0,
                        opcode=opcode, fin=fin))
    return out


for name, frames in RULES.items():
    with open(os.path.join(HERE, "websocket_corpus", "rule_" + name), "wb") as f:
        f.write(stream_seed(stream_frames(frames)))
    with open(os.path.join(HERE, "websocket_frames_corpus", "rule_" + name), "wb") as f:
        f.write(frames_seed(frames))

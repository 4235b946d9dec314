#!/usr/bin/env python3
"""An IDE's end of the debugger link, written from the protocol as documented in src/debugger/README.md: the
handshake, framed requests, and readers of the replies the IDE uses. Imported by the link's tests; run as a
program it plays one debugging session against a game and prints a transcript.

usage: ide_sim.py session PORT BREAK_ADDRESS    (see session() for the steps)"""
import socket
import struct
import sys
import time

GREETING = b"Tessalune-ZTK/1.0\0"
LOGIN = struct.pack("<4I", 0x4B545A54, 1, 12, 1)
ACK = struct.pack("<QI", 0x000000014B545A54, 12)
MAGIC = 0xBE11C0DE

PING, GAME_DATA, STOP, START, STEP_LINE, JS_INSTANCE, BREAKPOINT, UPDATE, ARRAYS, BATCH, QUIT = \
    1, 2, 3, 4, 6, 8, 9, 11, 12, 19, 20
STEP_INTO, STEP_OVER, STEP_OUT = 0, 1, 2
ALL = 0xFFFFFFFF


def frame(kind, payload=b"", second=0, total=None):
    """A request: the 16-byte header and the payload."""
    size = 16 + len(payload) if total is None else total
    return struct.pack("<4I", MAGIC, second, size, kind) + payload


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.at)
        self.at += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def u16(self):
        return self.take("H")

    def u32(self):
        return self.take("I")

    def u64(self):
        return self.take("Q")

    def text(self):
        n = self.u32()
        raw = self.data[self.at:self.at + n]
        assert n >= 1 and raw[-1:] == b"\0", f"bad wire string at {self.at}"
        self.at += n
        return raw[:-1].decode()

    def value(self):
        """A wire value as a short text; ids, which are addresses, read as <id>."""
        kind = self.u32()
        if kind == 0:
            v = struct.unpack("<d", struct.pack("<Q", self.u64()))[0]
            return f"real {v:g}"
        if kind == 1:
            return f"string {self.text()!r}"
        if kind == 2:
            self.u64()
            return "array <id>"
        if kind == 3:
            self.u64()
            return "pointer"
        if kind == 5:
            return "undefined"
        if kind == 6:
            self.u64()
            return ["object", "?", "?", "function", "?", "array object"][self.u32()] + " <id>"
        if kind == 7:
            return f"int32 {struct.unpack('<i', struct.pack('<I', self.u32()))[0]}"
        if kind == 10:
            return f"int64 {struct.unpack('<q', struct.pack('<Q', self.u64()))[0]}"
        if kind == 12:
            return "null"
        if kind == 13:
            return "bool " + ("true" if self.u64() == 0x3FF0000000000000 else "false")
        if kind == 15:
            return f"handle {self.u64():#x}"
        raise AssertionError(f"unknown wire kind {kind}")

    def done(self):
        return self.at == len(self.data)


class Ide:
    def __init__(self, port, timeout=20.0):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)

    def close(self):
        self.sock.close()

    def recv_exactly(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError(f"closed after {len(data)} of {n} bytes")
            data += chunk
        return data

    def handshake(self, login=LOGIN):
        greeting = self.recv_exactly(len(GREETING))
        assert greeting == GREETING, greeting
        self.sock.sendall(login)
        ack = self.recv_exactly(len(ACK))
        assert ack == ACK, ack

    def send(self, data):
        self.sock.sendall(data)

    def reply(self):
        """The next reply's payload (after its 8-byte header)."""
        magic, size = struct.unpack("<II", self.recv_exactly(8))
        assert magic == MAGIC and size >= 8, (hex(magic), size)
        return self.recv_exactly(size - 8)

    def request(self, kind, payload=b""):
        self.send(frame(kind, payload))
        return self.reply()

    # Requests the session uses, with their replies read as the IDE reads them.
    def ping(self, token):
        r = Reader(self.request(PING, struct.pack("<I", token)))
        fields = r.take("6I"), r.u64(), r.u16(), r.text(), r.u32()
        assert r.done()
        (kind, paused, echoed, *zeros), *rest = fields
        return kind, paused, echoed, zeros, rest

    def game_data(self):
        r = Reader(self.request(GAME_DATA))
        assert r.take("4I") == (2, 0x5665725F, 19, 0)
        assert r.u32() == 0x434F4445
        scripts = [(r.u32(), r.text()) for _ in range(r.u32())]
        assert r.u32() == 0x4F424A5F
        objects = []
        for _ in range(r.u32()):
            index = r.u32()
            assert r.take("5I") == (0, ALL, ALL, 0, ALL)
            name = r.text()
            groups = {}
            for event_type in range(15):
                events = [(r.u32(), r.u32(), r.u64(), r.text()) for _ in range(r.u32())]
                if events:
                    groups[event_type] = events
            objects.append((index, name, groups))
        assert r.u32() == 0x53435254
        plain = [(r.u32(), r.u64(), r.u64(), r.text()) for _ in range(r.u32())]
        assert r.take("7I") == (0x46554E43, 0, 0, 0x43434F44, 0, 0x544D4C4E, 0)
        assert r.done()
        return scripts, objects, plain

    def set_breakpoint(self, address, enable=True):
        self.send(frame(BREAKPOINT, struct.pack("<iQII", 1, address, 1 if enable else 0, 0)))

    def update(self, flags):
        """(paused, frame or None, globals) where frame is (base, line, self, other, locals, args, callers)."""
        r = Reader(self.request(UPDATE, struct.pack("<I", flags)))
        assert r.u32() == 11
        paused = r.u32()
        current = None
        if not paused:
            globals_ = self._globals(r)
            assert r.take("7I") == (0,) * 7 and r.done()
            return paused, None, globals_
        assert r.u32() == 0 and r.u64() == 0
        base = r.u64()
        if base != 0xFFFFFFFFFFFFFFFF:
            line = r.u32() + 1
            assert r.u32() == ALL
            self_ = r.value()
            assert r.u32() == ALL
            other = r.value()
            locals_ = self._named(r)
            assert r.u32() == 0
            args, callers = None, None
            if flags & 0x40:
                args = [r.value() for _ in range(r.u32())]
                callers = []
                for _ in range(r.u32()):
                    c_base, c_line = r.u64(), r.u32() + 1
                    assert r.u32() == ALL
                    c_self = r.value()
                    assert r.u32() == ALL
                    c_other = r.value()
                    c_args = [r.value() for _ in range(r.u32())]
                    callers.append((c_base, c_line, c_self, c_other, c_args, self._named(r)))
            else:
                assert r.u32() == ALL
            current = (base, line, self_, other, locals_, args, callers)
        globals_ = self._globals(r)
        assert r.text() == ""
        assert r.take("10I") == (0,) * 10
        assert r.text() == "" and r.done()
        return paused, current, globals_

    @staticmethod
    def _named(r):
        out = []
        for _ in range(r.u32()):
            assert r.u32() == ALL
            out.append((r.text(), r.value()))
        return out

    @staticmethod
    def _globals(r):
        return Ide._named(r)

    def wait_paused(self, seconds=20.0):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.ping(7)[1] == 1:
                return True
            time.sleep(0.02)
        return False


def session(port, break_address):
    """Pings, reads the game data, sets a breakpoint, starts the game, reads the frame where it stops with its
    globals, steps over, reads the frame again, clears the breakpoint, quits. Returns the transcript lines."""
    out = []
    ide = Ide(port)
    ide.handshake()
    out.append("connected")
    kind, paused, token, zeros, rest = ide.ping(0xC0FFEE)
    out.append(f"ping: kind {kind} paused {paused} token {token:#x}")
    scripts, objects, plain = ide.game_data()
    out.append("scripts: " + ", ".join(f"{i} {name}" for i, name in scripts))
    for index, name, groups in objects:
        for event_type, events in groups.items():
            for subtype, script, base, display in events:
                out.append(f"object {index} {name}: event {event_type}/{subtype} script {script} at {base} {display}")
    out.append("plain: " + ", ".join(f"{i} {name} at {base}" for i, base, _, name in plain))
    ide.set_breakpoint(break_address)
    ide.send(frame(START))
    out.append(f"started; paused again: {ide.wait_paused()}")
    for step in range(2):
        paused, current, globals_ = ide.update(0x48)
        base, line, self_, other, locals_, args, callers = current
        out.append(f"stopped at {base} line {line}; self {self_}")
        out.extend(f"  local {name} = {value}" for name, value in locals_ if name in ("hp", "bonus"))
        out.extend(f"  global {name} = {value}" for name, value in globals_ if name == "player_points")
        out.append(f"  callers {len(callers)}")
        if step == 0:
            ide.send(frame(STEP_LINE, struct.pack("<I", STEP_OVER)))
            out.append(f"stepped over; paused again: {ide.wait_paused()}")
    ide.set_breakpoint(break_address, enable=False)
    ide.send(frame(QUIT))
    out.append("quit")
    ide.close()
    return out


def main(argv):
    if len(argv) == 4 and argv[1] == "session":
        print("\n".join(session(int(argv[2]), int(argv[3]))))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

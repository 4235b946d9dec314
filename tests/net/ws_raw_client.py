"""A raw WebSocket client written from the frame format alone, for the program tests that play hostile or
cut-up peers against a packed server game: the upgrade, client frames (masked unless asked not to), and the
server's frames read back one at a time."""
import base64
import hashlib
import os
import socket
import struct
import time

WAIT = 30  # seconds any one reply may take before a test gives up on it
GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def masked(payload, key):
    if not payload:
        return b""
    keys = (key * (len(payload) // 4 + 1))[:len(payload)]
    return (int.from_bytes(payload, "big") ^ int.from_bytes(keys, "big")).to_bytes(len(payload), "big")


def frame(opcode, payload, fin=True, key=None, unmasked=False, rsv=0):
    """A client's frame: masked with `key` (random when None), or not at all; `rsv` is or-ed into the first
    byte."""
    key = os.urandom(4) if key is None else key
    n = len(payload)
    first = (0x80 if fin else 0) | rsv | opcode
    bit = 0 if unmasked else 0x80
    if n < 126:
        head = struct.pack("!BB", first, bit | n)
    elif n < 65536:
        head = struct.pack("!BBH", first, bit | 126, n)
    else:
        head = struct.pack("!BBQ", first, bit | 127, n)
    return head + payload if unmasked else head + key + masked(payload, key)


class Client:
    """A raw WebSocket client: the upgrade, frames out, frames in."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        key = base64.b64encode(os.urandom(16))
        self.sock.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          b"Sec-WebSocket-Key: " + key + b"\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.pending = b""
        while b"\r\n\r\n" not in self.pending:
            self.pending += self.read_some()
        head, _, self.pending = self.pending.partition(b"\r\n\r\n")
        accept = base64.b64encode(hashlib.sha1(key + GUID).digest())
        if not head.startswith(b"HTTP/1.1 101") or b"Sec-WebSocket-Accept: " + accept not in head:
            raise RuntimeError("upgrade refused: %r" % head)

    def read_some(self):
        chunk = self.sock.recv(1 << 20)
        if not chunk:
            raise EOFError("the game closed the connection")
        return chunk

    def take(self, n):
        while len(self.pending) < n:
            self.pending += self.read_some()
        taken, self.pending = self.pending[:n], self.pending[n:]
        return taken

    def frame(self):
        """(fin, opcode, payload) of the next frame from the game (servers do not mask)."""
        first, second = self.take(2)
        n = second & 0x7F
        if n == 126:
            n = struct.unpack("!H", self.take(2))[0]
        elif n == 127:
            n = struct.unpack("!Q", self.take(8))[0]
        return bool(first & 0x80), first & 0x0F, self.take(n)

    def message(self):
        fin, opcode, payload = self.frame()
        while not fin:
            fin, _, more = self.frame()
            payload += more
        return opcode, payload

    def send_in_parts(self, data, cuts):
        """The bytes, with a pause of 0.3 s at each cut."""
        start = 0
        for cut in cuts + [len(data)]:
            self.sock.sendall(data[start:cut])
            start = cut
            if cut != len(data):
                time.sleep(0.3)

    def close_frame(self):
        fin, opcode, payload = self.frame()
        return struct.unpack("!H", payload[:2])[0] if opcode == 8 and len(payload) >= 2 else (opcode, payload)

    def ends(self):
        """Whether the game closes the connection (after any frames still on their way); a close with bytes
        of ours still unread is a reset."""
        try:
            while True:
                self.read_some()
        except (EOFError, ConnectionResetError):
            return True
        except OSError:
            return False

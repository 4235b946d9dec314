"""A peer for the socket tests, written against the wire formats alone (struct, socket): raw TCP bytes, the
packet protocol's handshake blocks and 12-byte header, and UDP datagrams. It runs the steps named on its
command line in order and prints what it receives; it prints its port first when it listens or binds.

  ztk_peer.py listen|backlog|connect:PORT|udp  STEP...

Steps (payloads in hex, possibly empty):
  greet, login, ack                    send the greeting text, the login block, the acknowledgement
  expect-greet, expect-login, expect-ack   read that block; anything else prints "mismatch" and exits 1
  packet:HEX            one packet          two:HEX,HEX     two packets in one send
  bytewise:HEX          one packet, one byte per send, 2 ms apart
  header:MAGIC,SIZE,LENGTH   a bare header (decimal or 0x numbers)
  raw:HEX               bytes as they are
  fill:N                N bytes of "U"
  read-packet           read one packet, print "packet HEX"
  echo-packet           read one packet and send it back
  read:N                read N bytes, print "raw HEX"
  read-pattern:N        read N bytes, print "pattern matches" when byte i is (7i + i/4096) mod 256
  read-to-close         read until the connection closes, print "raw HEX" ("reset" when it is reset)
  close, reset          close the connection; reset: at once, without lingering
  hold                  wait until standard input closes (the test's end)
  udp-send:PORT:HEX     one datagram to 127.0.0.1:PORT
  udp-recv              one datagram, print "datagram HEX"
"""

import socket
import struct
import sys
import time

GREETING = b"Tessalune-ZTK/1.0\0"
LOGIN = struct.pack("<4I", 0x4B545A54, 1, 12, 0)
ACK = struct.pack("<QI", 0x000000014B545A54, 12)
MAGIC = 0xDEADC0DE
TIMEOUT = 20.0


def packet(payload):
    return struct.pack("<IIi", MAGIC, 12, len(payload)) + payload


def pattern(count):
    """Byte i is (7i + i/4096) mod 256: each 4096-byte block is the first one with its block number added, so
    it is built a block at a time (byte by byte, 8 MiB took seconds of a loaded machine's time)."""
    first = bytes((7 * i) & 255 for i in range(4096))
    blocks = [first.translate(bytes((j + k) & 255 for j in range(256))) for k in range(256)]
    return b"".join(blocks[k & 255] for k in range((count + 4095) // 4096))[:count]


def read_exact(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            print("closed")
            sys.exit(1)
        data += chunk
    return data


def read_packet(conn):
    magic, size, length = struct.unpack("<IIi", read_exact(conn, 12))
    if magic != MAGIC or size != 12 or length < 0:
        print("bad header")
        sys.exit(1)
    return read_exact(conn, length)


def say(line):
    print(line, flush=True)


def number(text):
    return int(text, 0)


def run(conn, steps):
    for step in steps:
        name, _, argument = step.partition(":")
        if name in ("greet", "login", "ack"):
            conn.sendall({"greet": GREETING, "login": LOGIN, "ack": ACK}[name])
        elif name.startswith("expect-"):
            block = {"expect-greet": GREETING, "expect-login": LOGIN, "expect-ack": ACK}[name]
            if read_exact(conn, len(block)) != block:
                say("mismatch")
                sys.exit(1)
        elif name == "packet":
            conn.sendall(packet(bytes.fromhex(argument)))
        elif name == "two":
            first, second = argument.split(",")
            conn.sendall(packet(bytes.fromhex(first)) + packet(bytes.fromhex(second)))
        elif name == "bytewise":
            for byte in packet(bytes.fromhex(argument)):
                conn.sendall(bytes([byte]))
                time.sleep(0.002)
        elif name == "header":
            magic, size, length = (number(part) for part in argument.split(","))
            conn.sendall(struct.pack("<III", magic, size, length))
        elif name == "raw":
            conn.sendall(bytes.fromhex(argument))
        elif name == "fill":
            conn.sendall(b"U" * int(argument))
        elif name == "read-packet":
            say("packet " + read_packet(conn).hex())
        elif name == "echo-packet":
            conn.sendall(packet(read_packet(conn)))
        elif name == "read":
            say("raw " + read_exact(conn, int(argument)).hex())
        elif name == "read-pattern":
            data = read_exact(conn, int(argument))
            expected = pattern(len(data))
            say("pattern " + ("matches" if data == expected else "differs"))
        elif name == "read-to-close":
            data = b""
            while True:
                try:
                    chunk = conn.recv(65536)
                except ConnectionResetError:
                    say("reset")
                    break
                if not chunk:
                    say("raw " + data.hex())
                    break
                data += chunk
        elif name == "close":
            conn.close()
        elif name == "reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
        elif name == "hold":
            sys.stdin.read()
        elif name == "udp-send":
            port, _, payload = argument.partition(":")
            conn.sendto(bytes.fromhex(payload), ("127.0.0.1", int(port)))
        elif name == "udp-recv":
            data, _ = conn.recvfrom(65536)
            say("datagram " + data.hex())
        else:
            say("unknown step " + step)
            sys.exit(2)


def main():
    mode, steps = sys.argv[1], sys.argv[2:]
    if mode == "udp":
        conn = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        conn.bind(("127.0.0.1", 0))
        conn.settimeout(TIMEOUT)
        say(str(conn.getsockname()[1]))
        run(conn, steps)
        return
    if mode.startswith("connect:"):
        conn = socket.create_connection(("127.0.0.1", int(mode.partition(":")[2])), timeout=TIMEOUT)
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        run(conn, steps)
        return
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    port = listener.getsockname()[1]
    if mode == "backlog":
        # A listener that never accepts, with its queue full: a further connect neither completes nor fails.
        listener.listen(0)
        fillers = []
        for _ in range(3):
            filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            filler.setblocking(False)
            filler.connect_ex(("127.0.0.1", port))
            fillers.append(filler)
        time.sleep(0.2)
        say(str(port))
        run(None, steps)
        return
    listener.listen(1)
    say(str(port))
    listener.settimeout(TIMEOUT)
    conn, _ = listener.accept()
    conn.settimeout(TIMEOUT)
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    run(conn, steps)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The WebSocket echo game (net_programs.py) against raw-socket clients that break the protocol's rules, one
connection each, with python3's own readers as the oracle: bytes.decode("utf-8") says which text messages
are UTF-8, and python3-websockets' Close.parse which close frames may be answered with their code (its
refusal: 1002; a reason that does not decode: 1007).
- text messages, whole and split across fragments inside a character: UTF-8 ones are echoed, the others
  (invalid bytes, overlong forms, surrogates, past U+10FFFF, ending inside a character) fail the connection
  with a close 1007;
- an unmasked client frame, an orphan continuation, a new message inside an open one and each reserved bit
  fail it with 1002, and the message is never handed to the game;
- close frames with codes the protocol sends and codes it never sends, with reasons that are and are not
  UTF-8, and of one byte.
Then peers that end their side right after data (the upgrade request, frames and the end in one write; large
frames; many small ones): every message arrives before the end is reported.
Every connection is announced once and reported ended once; the game goes on to echo the next client.

usage: websocket_rules_program_test.py TESSALUNE ZTPACK"""
import os
import socket
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from program_checks import check, failures  # noqa: E402
import net_programs  # noqa: E402
from net_programs import events_of  # noqa: E402
from ws_raw_client import Client, frame  # noqa: E402
import websockets.exceptions  # noqa: E402
import websockets.frames  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

TEXTS = [
    "plain ascii".encode(), "κόσμε".encode(), "\U0001F600 and \U0010FFFF".encode(), "\ud7ff\ue000".encode(),
    b"ok\xff", b"\xc0\xaf", b"\xe0\x80\xaf", b"\xf0\x80\x80\xaf", b"\xed\xa0\x80", b"\xed\xbf\xbf",
    b"\xf4\x90\x80\x80", b"\xf5\x80\x80\x80", b"a\xe2\x82", b"\x80", b"\xce\xba\xce",
]
CLOSES = [struct.pack("!H", code) + reason for code, reason in (
    (1000, b""), (1001, "au revoir é".encode()), (1012, b""), (3000, b"x"), (4999, b""), (1005, b""), (1006, b""),
    (1015, b""), (1004, b""), (999, b""), (2999, b""), (5000, b""), (1000, b"\xff"), (1000, b"\xce"))] + [b"", b"\x03"]


def valid_text(payload):
    try:
        payload.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def close_reply(payload):
    """What the protocol answers a client's close with: its code, or a close of the server's own."""
    if not payload:
        return None
    try:
        websockets.frames.Close.parse(payload)
    except websockets.exceptions.ProtocolError:
        return 1002
    except UnicodeDecodeError:
        return 1007
    return struct.unpack("!H", payload[:2])[0]


def failed_with(client, code):
    """Whether the game sent a close with the code and then ended the connection."""
    got = client.close_frame()
    return got == code and client.ends(), got


cases = 0
with tempfile.TemporaryDirectory() as root:
    wad = net_programs.pack(ztpack, root)
    if not wad:
        print("\n".join(failures))
        sys.exit(1)
    game, port, port2 = net_programs.start(tessalune, root, wad)
    echoed_texts = []
    endings = []
    try:
        for payload in TEXTS:
            for cut in (None, max(1, len(payload) // 2)):
                name = "text %r%s" % (payload, "" if cut is None else " cut at %d" % cut)
                client = Client(port2)
                cases += 1
                if cut is None:
                    client.sock.sendall(frame(1, payload))
                else:
                    client.sock.sendall(frame(1, payload[:cut], fin=False) + frame(0, payload[cut:]))
                if valid_text(payload):
                    check(name + ": echoed", client.message() == (2, payload))
                    echoed_texts.append(payload)
                    client.sock.sendall(frame(8, struct.pack("!H", 1000)))
                    check(name + ": closed", client.close_frame() == 1000)
                else:
                    ok, got = failed_with(client, 1007)
                    check(name + ": close 1007", ok, repr(got))
                client.sock.close()

        breaking = [
            ("unmasked frame", frame(2, b"hi", unmasked=True)),
            ("orphan continuation", frame(0, b"hi")),
            ("a new message inside an open one", frame(1, b"one", fin=False) + frame(1, b"two")),
            ("a new binary message inside an open one", frame(2, b"one", fin=False) + frame(2, b"two")),
            ("RSV1", frame(1, b"hi", rsv=0x40)),
            ("RSV2", frame(2, b"hi", rsv=0x20)),
            ("RSV3 on a ping", frame(9, b"hi", rsv=0x10)),
        ]
        for name, data in breaking:
            client = Client(port2)
            cases += 1
            client.sock.sendall(data)
            ok, got = failed_with(client, 1002)
            check(name + ": close 1002", ok, repr(got))
            client.sock.close()

        for payload in CLOSES:
            want = close_reply(payload)
            client = Client(port2)
            cases += 1
            client.sock.sendall(frame(8, payload))
            got = client.close_frame()
            if want is None:
                check("close without a code: an empty close", got == (8, b""), repr(got))
            else:
                check("close %r: answered with %d" % (payload, want), got == want, repr(got))
            check("close %r: the game closes" % payload, client.ends())
            client.sock.close()

        request = (b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")
        shapes = [("in one write with the request", True, [10, 20]), ("large frames", False, [100000, 70000]),
                  ("many small frames", False, [7] * 50)]
        for name, with_request, sizes in shapes:
            data = b"".join(frame(2, bytes([n & 0xFF]) * n) for n in sizes)
            if with_request:
                client = None
                sock = socket.create_connection(("127.0.0.1", port2), timeout=30)
                sock.sendall(request + data)
            else:
                client = Client(port2)
                sock = client.sock
                sock.sendall(data)
            sock.shutdown(socket.SHUT_WR)
            cases += 1
            endings += sizes
            try:
                while sock.recv(1 << 20):
                    pass
                gone = True
            except ConnectionResetError:
                gone = True
            except OSError:
                gone = False
            check(name + ": the game closes", gone)
            sock.close()

        quitter = Client(port2)
        quitter.sock.sendall(frame(1, b"quit"))
    except (OSError, EOFError, RuntimeError) as e:
        check("peers ran", False, repr(e))
        game.kill()
    output = net_programs.finish(game)
    events = [e for _, e in events_of(output)]
    connects = [e for e in events if e["type"] == 1]
    disconnects = [e for e in events if e["type"] == 2]
    check("every connection announced", len(connects) == cases + 1, "%d of %d" % (len(connects), cases + 1))
    check("every connection but the last reported ended", len(disconnects) == cases, "%d of %d" % (len(disconnects), cases))
    data = [e["size"] for e in events if e["type"] == 3]
    check("only the UTF-8 texts, the data before the ends and the quit reached the game",
          data == [len(p) for p in echoed_texts] + endings + [4],
          "%s\nwanted %s" % (data, [len(p) for p in echoed_texts] + endings + [4]))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")

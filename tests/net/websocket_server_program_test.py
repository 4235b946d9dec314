#!/usr/bin/env python3
"""The WebSocket echo game (net_programs.py) against raw-socket peers written here from the frame format alone.

The peers, one after another (each wait is bounded, so a message the game never delivers fails the test
instead of hanging it):
- frames cut at every awkward place (inside the header, the extended length, the masking key, the payload,
  one byte short), the rest sent 0.3 s later, and messages of 64 KiB to 512 KiB as a browser sends them:
  each comes back whole;
- a short message, then a 1 MiB message at once: it arrives within 10 frames of the short one and its echo
  comes back whole;
- two 3-byte frames in one write, then the end of the connection without a close frame: both arrive, then
  exactly one disconnect, and the next client is accepted although the server takes only one at a time (the
  echoes find the socket gone: the end is heard in the same step as the data);
- a binary frame without FIN, then 200,000 continuation frames of 100 bytes sent as fast as the socket takes
  them: a second client's message is echoed while they arrive, and the 20,000,000-byte message comes back;
- past the second server's limit: a close frame with code 1009, one disconnect, and the game goes on.
Every connection the game announced and that ended is reported ended exactly once.

usage: websocket_server_program_test.py TESSALUNE ZTPACK"""
import os
import socket
import struct
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from program_checks import check, failures  # noqa: E402
import net_programs  # noqa: E402
from net_programs import LIMIT, events_of  # noqa: E402
from ws_raw_client import WAIT, Client, frame  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]


def pattern(n, seed):
    block = bytes((seed * 31 + i * 7) & 0xFF for i in range(251))
    return (block * (n // 251 + 1))[:n]


def segmented(client):
    """Frames cut at awkward places: (name, payload size, cut offsets into the frame)."""
    cases = [("inside the first two bytes", 10, [1]), ("inside the 16-bit length", 300, [3]),
             ("inside the 64-bit length", 70000, [6]), ("inside the masking key", 20, [4]),
             ("a 16,492-byte frame as 8,192 bytes and the rest", 16484, [8192]),
             ("all but the last byte", 1000, [1007]), ("byte by byte", 6, list(range(1, 12)))]
    for number, (name, n, cuts) in enumerate(cases):
        payload = pattern(n, number)
        client.send_in_parts(frame(2, payload), cuts)
        try:
            check(name + ": echoed whole", client.message() == (2, payload))
        except (OSError, EOFError) as e:
            check(name + ": echoed", False, repr(e))
            return False
    # Two messages in one write whose second ends late.
    first, second = pattern(40, 90), pattern(200, 91)
    client.send_in_parts(frame(2, first) + frame(2, second), [len(frame(2, first)) + 5])
    check("pipelined: first", client.message() == (2, first))
    check("pipelined: second", client.message() == (2, second))
    for n in (65536, 131072, 262144, 524288):
        payload = pattern(n, n & 0xFF)
        client.sock.sendall(frame(2, payload))
        check("%d bytes at once" % n, client.message() == (2, payload))
    return True


def one_mebibyte(client):
    client.sock.sendall(frame(1, b"start") + frame(2, pattern(LIMIT, 7)))
    check("start echoed", client.message() == (2, b"start"))
    check("1 MiB echoed whole", client.message() == (2, pattern(LIMIT, 7)))
    client.sock.sendall(frame(1, b"done"))
    check("done echoed", client.message() == (2, b"done"))


def connect_when_free(port):
    """A client on the port once the game has a place for it (as long as a loaded machine takes, up to a
    minute), else None."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        try:
            return Client(port)
        except (OSError, EOFError, RuntimeError):
            time.sleep(0.05)
    return None


def flood(port, tick_port):
    """A binary frame without FIN (its bytes are not text) and 200,000 continuation frames of 100 bytes, the last with FIN, while a second
    client sends a message and waits for its echo."""
    client = Client(port)
    piece = pattern(100, 3)
    zero = b"\0\0\0\0"
    body = frame(0, piece, fin=False, key=zero)
    data = frame(2, piece, fin=False, key=zero) + body * 199998 + frame(0, piece, key=zero)
    sender = threading.Thread(target=client.sock.sendall, args=(data,))
    sender.start()
    time.sleep(0.2)
    ticker = Client(tick_port)
    ticker.sock.sendall(frame(1, b"tick"))
    try:
        check("a second client is served during the flood", ticker.message() == (2, b"tick"))
    except (OSError, EOFError) as e:
        check("a second client is served during the flood", False, repr(e))
    sender.join(WAIT)
    check("the flood was taken", not sender.is_alive())
    try:
        opcode, echoed = client.message()
        check("the flooded message", opcode == 2 and echoed == piece * 200000, "%d bytes" % len(echoed))
    except (OSError, EOFError) as e:
        check("the flooded message", False, repr(e))
    return client, ticker


def over_the_limit(port):
    client = Client(port)
    piece = pattern(65536, 5)
    data = frame(2, piece, fin=False) + b"".join(frame(0, piece, fin=False) for _ in range(16))
    try:
        client.sock.sendall(data)
    except OSError:
        pass  # the game may close before it has read everything
    try:
        check("past the limit: close 1009", client.close_frame() == 1009)
    except (OSError, EOFError) as e:
        check("past the limit: close 1009", False, repr(e))
    check("past the limit: the game closes", client.ends())


with tempfile.TemporaryDirectory() as root:
    wad = net_programs.pack(ztpack, root)
    if not wad:
        print("\n".join(failures))
        sys.exit(1)
    game, port, port2 = net_programs.start(tessalune, root, wad)
    quitter = None
    try:
        first = Client(port)
        if segmented(first):
            one_mebibyte(first)
        first.sock.sendall(frame(8, struct.pack("!H", 1000)))
        check("a close is answered with its code", first.close_frame() == 1000)
        first.sock.close()

        ender = connect_when_free(port)  # the one place frees once the game has heard the close
        check("the place frees after the close", ender is not None)
        if ender is not None:
            ender.sock.sendall(frame(2, b"abc", key=b"\1\2\3\4") + frame(2, b"def", key=b"\5\6\7\x08"))
            ender.sock.shutdown(socket.SHUT_WR)
            # The game hears the end in the same step as the data, so its echoes find the socket gone.
            check("data then the end: the game closes", ender.ends())
            ender.sock.close()

        after = connect_when_free(port)
        check("the next client is accepted", after is not None)
        if after is not None:
            after.sock.close()
            time.sleep(0.2)
            flooded, quitter = flood(port, port2)
            flooded.sock.close()
        over_the_limit(port2)
        if quitter is not None:
            quitter.sock.sendall(frame(1, b"quit"))
    except (OSError, EOFError, RuntimeError) as e:
        check("peers ran", False, repr(e))
        game.kill()
    output = net_programs.finish(game)
    events = events_of(output)
    # Per socket: connect and disconnect alternate, beginning with a connect.
    state = {}
    for _, e in events:
        if e["type"] in (1, 2):
            s = e["socket"]
            want = 1 if state.get(s, 2) == 2 else 2
            check("socket %d: %s after %s" % (s, e["type"], state.get(s)), e["type"] == want)
            state[s] = e["type"]
    connects = [e for _, e in events if e["type"] == 1]
    check("every client was announced", len(connects) == 6, str(connects))
    check("only the last client is open at the end", sum(1 for v in state.values() if v == 1) == 1, str(state))
    data = [(at, e) for at, e in events if e["type"] == 3]
    # Counted in the game's steps from the short message to the whole 1 MiB one, which the client wrote in
    # the same call: a wait for the client to read the echo would count how soon a loaded machine runs it.
    start = [at for at, e in data if e["size"] == 5]
    whole = [at for at, e in data if e["size"] == LIMIT]
    check("the 1 MiB message arrived within 10 frames of the short one", start and whole and whole[0] - start[0] <= 10,
          "start %s, whole %s" % (start[:1], whole[:1]))
    ended = [e for _, e in events if e["type"] == 3 and e["size"] == 3]
    check("data then the end: two data events", len(ended) == 2, str(ended))
    check("past the limit: logged", "WebSocket protocol error, closing with code 1009" in output, output[-2000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")

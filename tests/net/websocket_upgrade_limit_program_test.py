#!/usr/bin/env python3
"""The WebSocket echo game (net_programs.py), its second server packed for 8 clients, with the upgrade limit
made 2 s (ZT_NET_UPGRADE_LIMIT_MS) so that the test waits little:
- 8 connections that never finish their upgrade request (6 send nothing, 2 drip it a byte every 0.1 s) hold
  every place: a python3-websockets client is refused meanwhile;
- the game closes each of them at the limit, and a python3-websockets client then connects and is echoed at
  its first try;
- a peer that sends half a request and then ends its side (shutdown) is closed at once, and its place frees
  for the next client of the one-client server.
None of the hostile connections is announced to the game. The time from the limit to the real client's echo
is printed, not judged (it depends on the machine).

usage: websocket_upgrade_limit_program_test.py TESSALUNE ZTPACK"""
import asyncio
import os
import socket
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from program_checks import check, failures  # noqa: E402
import net_programs  # noqa: E402
from net_programs import events_of  # noqa: E402
from ws_raw_client import Client, frame  # noqa: E402
import websockets  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
LIMIT_MS = 2000
WAIT = 30  # seconds any one end may take before the test gives up on it
REQUEST = (b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")


def echo_once(port):
    """A python3-websockets client's echo of one message; the error's text when it could not have it."""
    async def run():
        async with websockets.connect("ws://127.0.0.1:%d/" % port, open_timeout=WAIT, close_timeout=1) as ws:
            await ws.send(b"hello")
            return await asyncio.wait_for(ws.recv(), WAIT)
    try:
        return asyncio.run(run())
    except Exception as e:  # noqa: BLE001 - any failure of the client is the answer
        return "%s: %s" % (type(e).__name__, e)


def ended(sock, seconds):
    """Whether the game closes the connection within `seconds` (by the clock); when it was seen."""
    sock.settimeout(seconds)
    try:
        while True:
            if not sock.recv(4096):
                return True, time.monotonic()
    except ConnectionResetError:
        return True, time.monotonic()
    except OSError:
        return False, time.monotonic()


def drip(sock, stop):
    for byte in REQUEST:
        if stop.is_set():
            return
        try:
            sock.sendall(bytes([byte]))
        except OSError:
            return
        time.sleep(0.1)


with tempfile.TemporaryDirectory() as root:
    wad = net_programs.pack(ztpack, root, clients2=8)
    if not wad:
        print("\n".join(failures))
        sys.exit(1)
    game, port, port2 = net_programs.start(tessalune, root, wad, ZT_NET_UPGRADE_LIMIT_MS=str(LIMIT_MS))
    stop = threading.Event()
    try:
        opened = time.monotonic()
        idle = [socket.create_connection(("127.0.0.1", port2), timeout=WAIT) for _ in range(8)]
        drippers = [threading.Thread(target=drip, args=(s, stop)) for s in idle[6:]]
        for t in drippers:
            t.start()
        time.sleep(0.3)
        refused = echo_once(port2)
        check("a client is refused while the 8 places are held", refused != b"hello", repr(refused))
        ends = [ended(s, WAIT) for s in idle]
        check("each held place is closed", all(e for e, _ in ends), str(ends))
        echoed = echo_once(port2)
        check("then a client connects at its first try and is echoed", echoed == b"hello", repr(echoed))
        print("the held places closed %.2f-%.2f s after they opened; the echo came %.2f s after the limit" %
              (min(t for _, t in ends) - opened, max(t for _, t in ends) - opened,
               time.monotonic() - opened - LIMIT_MS / 1000))
        stop.set()
        for s in idle:
            s.close()

        half = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        half.sendall(REQUEST[:40])
        half.shutdown(socket.SHUT_WR)
        gone, _ = ended(half, LIMIT_MS / 1000 + WAIT)
        check("half a request, then the end: closed", gone)
        half.close()
        after = echo_once(port)
        check("its place frees for the next client", after == b"hello", repr(after))

        quitter = Client(port2)
        quitter.sock.sendall(frame(1, b"quit"))
    except (OSError, EOFError, RuntimeError) as e:
        check("peers ran", False, repr(e))
        game.kill()
    finally:
        stop.set()
    output = net_programs.finish(game)
    events = [e for _, e in events_of(output)]
    connects = [e for e in events if e["type"] == 1]
    check("only the real clients were announced", len(connects) == 3, str(connects))
    timeouts = output.count("Timeout while waiting for connection request from client")
    check("each held place's end is logged", timeouts == 8, "%d lines" % timeouts)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")

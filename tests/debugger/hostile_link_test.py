#!/usr/bin/env python3
"""A hostile IDE against the real program's debugger link: after the handshake it sends, for SECONDS, frames of
random types with random payloads, requests whose counts announce far more entries than they carry, huge
declared sizes, batches inside batches and half frames, reconnecting whenever the link drops it; then an IDE
floods requests for large replies without reading any. The program
must keep serving (a ping answered at the end), never end with a sanitizer report, and stay under a bounded
resident size.

usage: hostile_link_test.py TESSALUNE ZTPACK [SECONDS]"""
import os
import random
import socket
import struct
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
import ide_sim  # noqa: E402
from ide_sim import Ide, frame  # noqa: E402
from debugged_game import QXDEBUG, Game, build_game  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztpack = (os.path.abspath(p) for p in sys.argv[1:3])
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0
RSS_LIMIT_KB = 1_500_000  # the sanitizer build's own footprint is most of it


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def attach(port):
    """A logged-in IDE. The link notices a previous client's close on its next read; until then a new IDE is
    refused, so this tries for up to a minute by the clock (a loaded machine may take the game's steps slowly)."""
    error = None
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        try:
            ide = Ide(port)
            ide.handshake()
            return ide
        except (OSError, AssertionError, ConnectionError) as e:
            error = e
            time.sleep(0.2)
    raise ConnectionError(f"no login: {error!r}")


def hostile_frame(rng):
    kind = rng.randrange(8)
    t = rng.choice([t for t in range(24) if t != 20])  # a quit ends debugging, as it should
    if kind == 0:  # random type, random payload
        return frame(t, rng.randbytes(rng.randrange(64)))
    if kind == 1:  # a count far beyond the payload
        return frame(rng.choice([7, 8, 9, 10, 12, 13, 16, 18, 19]), struct.pack("<I", rng.choice([0x7FFFFFFF, 0xFFFFFFFF, 1 << 28])) + rng.randbytes(8))
    if kind == 2:  # a batch inside a batch
        return frame(19, struct.pack("<iIiI", 1, 19, 1, 1) + struct.pack("<I", 5))
    if kind == 3:  # a huge declared size: the link refuses the header
        return struct.pack("<4I", 0xBE11C0DE, 0, rng.choice([0x7FFFFFFF, 0xFFFFFFFF, (64 << 20) + 1]), t)
    if kind == 4:  # a bad magic
        return struct.pack("<4I", rng.getrandbits(32), 0, 16, t)
    if kind == 5:  # half a frame, the rest later or never
        whole = frame(1, struct.pack("<I", 3))
        return whole[:rng.randrange(1, len(whole))]
    if kind == 6:  # random bytes
        return rng.randbytes(rng.randrange(1, 100))
    return frame(11, struct.pack("<I", rng.getrandbits(32)))  # updates with any flags


def main():
    rng = random.Random(1234)
    with tempfile.TemporaryDirectory() as scratch:
        wad = build_game(ztpack, scratch, last_step=1 << 30)  # a game that outlives the storm
        if not wad:
            return
        game = Game(tessalune, scratch, wad, QXDEBUG)
        port = game.port()
        check("the server starts", port is not None, game.out)
        if not port:
            game.stop()
            return
        end = time.monotonic() + seconds
        sent = drops = 0
        peak = 0
        ide = None
        while time.monotonic() < end and game.proc.poll() is None:
            if ide is None:
                try:
                    ide = Ide(port, timeout=5)
                    ide.handshake()
                except (OSError, AssertionError, ConnectionError):
                    ide = None
                    time.sleep(0.05)
                    continue
            try:
                ide.send(hostile_frame(rng))
                sent += 1
                ide.sock.settimeout(0.01)
                try:
                    while ide.sock.recv(65536):
                        pass
                    ide.close()  # closed by the link
                    ide, drops = None, drops + 1
                except (socket.timeout, BlockingIOError):
                    pass
            except OSError:
                ide, drops = None, drops + 1
            if sent % 50 == 0:
                peak = max(peak, rss_kb(game.proc.pid))
        if ide:
            ide.close()
        check("the program survives", game.proc.poll() is None, game.errors())
        peak = max(peak, rss_kb(game.proc.pid) if game.proc.poll() is None else 0)
        check("resident size stays bounded", peak < RSS_LIMIT_KB, peak)
        # An IDE that asks for large replies and never reads them: the link stops reading its requests while
        # a reply is queued, so the program's memory does not grow with what the IDE sent.
        flood = None
        try:
            flood = attach(port)
            flood.sock.setblocking(False)
            big = frame(7, struct.pack("<I", 4000) + b"\1\0\0\0" * 4000)  # 4000 ids: 1.3 MB of reply each
            before = rss_kb(game.proc.pid)
            flood_end = time.monotonic() + 5
            flooded = 0
            while time.monotonic() < flood_end:
                try:
                    flooded += flood.sock.send(big)
                except (BlockingIOError, socket.timeout):
                    time.sleep(0.01)
            grown = rss_kb(game.proc.pid) - before
            check("an IDE that never reads holds the link back, not its memory", grown < 200_000, (flooded, grown))
            print(f"hostile link: {flooded} bytes of requests never read; resident grew {grown} KiB")
        except OSError as error:
            check("the flooding IDE connects", False, repr(error))
        if flood:
            flood.close()

        try:
            final = attach(port)
            answer = final.ping(99)
            final.close()
        except (OSError, AssertionError, ConnectionError) as error:
            answer = repr(error)
        check("a ping is answered after the storm", isinstance(answer, tuple) and answer[0] == 1 and answer[2] == 99,
              answer)
        game.stop()
        report = game.errors()
        check("no sanitizer report", "Sanitizer" not in report and "runtime error" not in report, report)
        print(f"hostile link: {sent} frames, {drops} drops, peak resident {peak} KiB")


main()
if failures:
    print("FAILED:", ", ".join(failures))
    sys.exit(1)
print("hostile link: all checks passed")

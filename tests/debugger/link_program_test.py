#!/usr/bin/env python3
"""The debugger link of the real program. A ztpack game is run by `tessalune --norendering --debugger` from a
scratch folder that holds a copy of the program and a .qxdebug file written by make_qxdebug.py; ide_sim.py
plays the IDE. Checked: the start-up lines and the paused start, the busy preferred port, a wrong login, a
bad header (client and breakpoints dropped, server kept), a request in three pieces, a second IDE refused, no
.qxdebug file (said once, looked for again), and one whole debugging session whose transcript must equal the
one written below from the protocol.

usage: link_program_test.py TESSALUNE ZTPACK"""
import os
import socket
import struct
import sys
import tempfile
import time

import ide_sim
from debugged_game import QXDEBUG, Game, build_game
from ide_sim import Ide, frame
from program_checks import check, failures  # on the path through debugged_game

tessalune, ztpack = (os.path.abspath(p) for p in sys.argv[1:3])

# Line 2 of Step_0 (at 5000 in QXDEBUG) is address 5001.
BREAK_AT = 5001

# The session as the protocol describes it: the game starts paused; the scripts keep their order with event
# scripts named extension_object_stem; the object's events by type; the stop at line 2 sees hp set and bonus
# not yet (registers start undefined), the step over stops at line 3 with bonus = 20; player_points is 1 from the
# create event until line 3 runs. The step event is called by the runtime, not by a script: no callers.
EXPECTED = """connected
ping: kind 1 paused 1 token 0xc0ffee
scripts: 0 ztl_obj_player_Step_0, 1 ztl_obj_player_Create_0, 2 helper
object 0 obj_player: event 0/0 script 1 at 6000 ztl_obj_player_Create_0
object 0 obj_player: event 3/0 script 0 at 5000 ztl_obj_player_Step_0
plain: 2 helper at 7000
started; paused again: True
stopped at 5000 line 2; self object <id>
  local hp = int32 10
  local bonus = undefined
  global player_points = int32 1
  callers 0
stepped over; paused again: True
stopped at 5000 line 3; self object <id>
  local hp = int32 10
  local bonus = int32 20
  global player_points = int32 1
  callers 0
quit""".split("\n")


def port_free(port):
    s = socket.socket()
    try:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False
    finally:
        s.close()


def connect(port):
    ide = Ide(port)
    ide.handshake()
    return ide


def main():
    with tempfile.TemporaryDirectory() as scratch:
        wad = build_game(ztpack, scratch)
        if not wad:
            return

        # Start-up: the two lines, the game paused until the IDE starts it; a whole session.
        preferred_free = port_free(6502)
        game = Game(tessalune, scratch, wad, QXDEBUG)
        port = game.port()
        check("the debugger line names the .qxdebug file",
              game.out and game.out[0] == f'[Debugger]target=127.0.0.1,qxdebug="{game.qxdebug}"\n', game.out[:2])
        if preferred_free:
            check("the server listens on 6502", port == 6502, game.out[:2])
        if port:
            try:
                transcript = ide_sim.session(port, BREAK_AT)
            except Exception as error:  # the transcript check reports it
                transcript = [f"session failed: {error!r}"]
            check("the session's transcript", transcript == EXPECTED,
                  "\n".join(f"{'  ' if a == b else '≠ '}{a!r} | {b!r}" for a, b in zip(transcript + [""] * 20, EXPECTED)))
            check("the game runs to its end after the quit", game.end() == 0, game.errors())
            check("connected is logged", any("Connected to debugger!" in l for l in game.err), game.errors())
        else:
            game.stop()

        # 6502 busy: another port is bound and announced.
        holder = socket.socket()
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            holder.bind(("127.0.0.1", 6502))
            holder.listen(1)
            held = True
        except OSError:
            held = False  # someone else holds it, which does as well
        game = Game(tessalune, scratch, wad, QXDEBUG)
        port = game.port()
        check("a busy 6502 gives another port", port is not None and port != 6502, game.out)
        if port:
            ide = connect(port)
            kind, paused, token, _, _ = ide.ping(5)
            check("the other port serves", (kind, paused, token) == (1, 1, 5))

            # A second IDE is closed without a greeting while the first stays.
            second = socket.create_connection(("127.0.0.1", port), timeout=10)
            second.settimeout(10)
            try:
                got = second.recv(64)
            except OSError:
                got = b""
            second.close()
            check("a second IDE is closed without a greeting", got == b"", got)
            check("the refusal is logged", game.in_err("already have client; discarding incoming connection"),
                  game.errors())

            # A request in three pieces is answered once, whole.
            request = frame(ide_sim.PING, struct.pack("<I", 0xABCD))
            for piece in (request[:5], request[5:18], request[18:]):
                ide.send(piece)
                time.sleep(0.15)
            kind_token = struct.unpack_from("<I4xI", ide.reply())
            ide.send(frame(ide_sim.PING, struct.pack("<I", 0x1234)))
            kind_token2 = struct.unpack_from("<I4xI", ide.reply())
            check("a request in pieces is served once", (kind_token, kind_token2) == ((1, 0xABCD), (1, 0x1234)),
                  (kind_token, kind_token2))

            # A header of total size 15 drops the client and its breakpoints; the server keeps listening.
            ide.set_breakpoint(BREAK_AT)
            ide.send(frame(ide_sim.PING, b"", total=15))
            check("a bad header is logged", game.in_err("ZTRT Debugger disconnected: Malformed request header"),
                  game.errors())
            ide.close()
            ide = connect(port)
            ide.send(frame(ide_sim.START))
            check("the breakpoints went with the client: the game runs to its end", game.end() == 0, game.errors())
        else:
            game.stop()
        holder.close()

        # A silent IDE is given up on after 10 s, then a wrong login fails too; each time the connection fails
        # while the server waits, and the next service starts the server over.
        game = Game(tessalune, scratch, wad, QXDEBUG)
        port = game.port()
        failed = "ZTRT Debugger connection failed: Malformed handshake packet"
        if port:
            silent = Ide(port)
            silent.sock.settimeout(30)
            greeting = silent.recv_exactly(len(ide_sim.GREETING))
            began = time.monotonic()
            try:
                rest = silent.sock.recv(16)
            except OSError:
                rest = b""
            waited = time.monotonic() - began
            silent.close()
            check("the greeting comes first", greeting == ide_sim.GREETING, greeting)
            check("a silent IDE is closed after about 10 s", rest == b"" and 9 < waited < 25, (rest, waited))
            check("the silent IDE is logged", game.in_err(failed), game.errors())
            port = game.port(1)
        if port:
            bad = Ide(port)
            bad.sock.settimeout(10)
            bad.recv_exactly(len(ide_sim.GREETING))
            bad.send(struct.pack("<4I", 0x4B545A54, 1, 12, 0))  # the packet transport's own login
            try:
                rest = bad.sock.recv(16)
            except OSError:
                rest = b""
            bad.close()
            check("a wrong login gets no acknowledgement", rest == b"", rest)
            check("a wrong login is logged", game.in_err(failed, count=2), game.errors())
            port = game.port(2)
            check("the server starts over after a failed login", port is not None, game.out)
        if port:
            ide = connect(port)
            ide.send(frame(ide_sim.START))
            ide.send(frame(ide_sim.QUIT))
            check("then an IDE attaches and the game ends", game.end() == 0, game.errors())
        game.stop()

        # No .qxdebug beside the program: the failure is said once, on a line of its own; the game stays paused
        # and every service looks again, so a file put there later starts the server.
        game = Game(tessalune, scratch, wad)
        line = ("ZTRT Debugger connection failed: Debugger could not be started; no .qxdebug file was found in "
                f"directory '{game.bin}'\n")
        check("no .qxdebug: the failure is logged", game.in_err(line), game.errors())
        time.sleep(1.5)  # some 150 services
        check("no .qxdebug: the game does not run on", game.proc.poll() is None)
        with open(game.qxdebug, "wb") as f:
            f.write(QXDEBUG)
        port = game.port()
        check("the file put there later starts the server", port is not None, game.errors())
        check("no .qxdebug: the failure was logged once, with no empty line after it",
              "".join(game.err).count(line) == 1 and line + "\n" not in "".join(game.err), game.errors())
        if port:
            ide = connect(port)
            ide.send(frame(ide_sim.START))
            ide.send(frame(ide_sim.QUIT))
            check("then the game runs to its end", game.end() == 0, game.errors())
        game.stop()


if __name__ == "__main__":
    main()
    if failures:
        print("FAILED:", ", ".join(failures))
        sys.exit(1)
    print("debugger link: all checks passed")

#!/usr/bin/env python3
"""A packed game makes requests that a careless client would put on the wire or read wrongly, against a raw
socket server written here from RFC 9112 alone:
- a body holding a zero byte arrives whole in "result" (its byte count, and its JSON form, show all 7 bytes);
- responses whose Content-Length cannot frame the body (two different values, a value of 2^64, "0x10") fail
  as requests, with a line naming the length; the same value twice is one length;
- an http_request method holding CR LF ("GET /x HTTP/1.1\\r\\nX-Injected: yes\\r\\nX-A:") is refused before
  anything is sent, with a line naming it; a method of letters of its own (PATCH) goes out as it is;
- a URL of 1 MiB is refused with a line that says the URL is too long (not that memory ran out).
The game prints each final async web map; the server records every request head it reads.

usage: http_hostile_program_test.py TESSALUNE ZTPACK"""
import json
import os
import socket
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "net"))
from program_checks import check, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402
import net_programs  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]

# path: (header lines after the status line, body)
RESPONSES = {
    "/nul": (["Content-Length: 7"], b"abc\0def"),
    "/two-lengths": (["Content-Length: 5", "Content-Length: 7"], b"hello"),
    "/huge-length": (["Content-Length: 18446744073709551616"], b"hello"),
    "/hex-length": (["Content-Length: 0x10"], b"0123456789abcdef"),
    "/same-length": (["Content-Length: 5", "Content-Length: 5"], b"hello"),
    "/patch": (["Content-Length: 2"], b"ok"),
}
INJECTED = "GET /x HTTP/1.1\r\nX-Injected: yes\r\nX-A:"


class RawServer:
    """Reads each request's head, records it, answers from RESPONSES and closes the connection."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.heads = []
        self.lock = threading.Lock()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(conn,), daemon=True).start()

    def answer(self, conn):
        with conn:
            conn.settimeout(30)
            head = b""
            try:
                while b"\r\n\r\n" not in head:
                    chunk = conn.recv(65536)
                    if not chunk:
                        return
                    head += chunk
            except OSError:
                return
            with self.lock:
                self.heads.append(head.partition(b"\r\n\r\n")[0].decode("latin-1"))
            path = head.split(b" ", 2)[1].decode("latin-1")
            lines, body = RESPONSES.get(path, (["Content-Length: 9"], b"not found"))
            reply = "HTTP/1.1 200 OK\r\n" + "".join(line + "\r\n" for line in lines) + "Connection: close\r\n\r\n"
            try:
                conn.sendall(reply.encode("latin-1") + body)
            except OSError:
                pass


def game(base):
    create = ZtirFunction("on_create")
    create.set("%global", "finals", 0)
    for path in ("/nul", "/two-lengths", "/huge-length", "/hex-length", "/same-length"):
        create.show("start " + path, create.call("http_get", base + path))
    headers = create.call("ds_map_create")
    create.show("start injected", create.call("http_request", base + "/x", INJECTED, headers, ""))
    create.show("start patch", create.call("http_request", base + "/patch", "PATCH", headers, "body"))
    create.show("start long", create.call("http_get", base + "/" + "a" * (1 << 20)))

    web = ZtirFunction("on_web")
    m = web.operand("@async_load")
    net_programs.branch_if_equal(web, web.call("ds_map_find_value", m, "status"), 1, "final")
    web.body += ["  retv", ".block @final"]
    web.show("final", web.call("json_encode", m))
    web.show("result bytes", web.call("ds_map_find_value", m, "id"),
             web.call("string_byte_length", web.call("ds_map_find_value", m, "result")))
    finals = web.arithmetic("add", web.get("%global", "finals"), 1)
    web.set("%global", "finals", finals)
    net_programs.branch_if_equal(web, finals, 6, "more")
    web.call("game_end", 0)
    web.body += ["  retv", ".block @more"]
    return create.text() + "\n" + web.text()


PROJECT = {
    "name": "HttpHostile",
    "scripts": [{"source": "game.zasm"}],
    "objects": [{"name": "obj_web", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_other", "subtype": "ev_async_web", "function": "on_web"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_web", "x": 0, "y": 0}]}]}],
}

server = RawServer()
base = "http://127.0.0.1:%d" % server.port
with tempfile.TemporaryDirectory() as root:
    os.makedirs(os.path.join(root, "assets"))
    with open(os.path.join(root, "game.zasm"), "w") as f:
        f.write(game(base))
    wad = pack_project(ztpack, root, PROJECT, "game.wad")
    if wad:
        output = net_programs.finish(net_programs.start_game(tessalune, root, wad), 120)
        lines = output.splitlines()
        started = {}
        for line in lines:
            if line.startswith("m: start "):
                name, _, value = line[len("m: start "):].partition(" ")
                started[name] = float(value)
        check("the injected method is refused at once", started.get("injected") == -1, str(started))
        check("the 1 MiB URL is refused at once", started.get("long") == -1, str(started))
        check("the other requests start", all(started.get(n, -1) > 0 for n in
              ("/nul", "/two-lengths", "/huge-length", "/hex-length", "/same-length", "patch")), str(started))
        ids = {v: k for k, v in started.items()}
        finals = {}
        for line in lines:
            if line.startswith("m: final "):
                event = json.loads(line[len("m: final "):])
                finals[ids.get(event["id"])] = event
        bytes_of = {}
        for line in lines:
            if line.startswith("m: result bytes "):
                got_id, _, count = line[len("m: result bytes "):].partition(" ")
                bytes_of[ids.get(float(got_id))] = count

        nul = finals.get("/nul", {})
        check("a zero byte: the whole body", nul.get("status") == 0 and nul.get("result") == "abc\0def", str(nul))
        check("a zero byte: 7 bytes", bytes_of.get("/nul") == "7", str(bytes_of))
        for name, shown in (("/two-lengths", 'conflicting Content-Length values "5,7"'),
                            ("/huge-length", 'invalid Content-Length "18446744073709551616"'),
                            ("/hex-length", 'invalid Content-Length "0x10"')):
            event = finals.get(name, {})
            check(name + ": a failed request", event.get("status") == -1 and event.get("http_status") == 0
                  and "result" not in event, str(event))
            check(name + ": its line", "HttpError:ReadResponse: " + shown in lines, output[-3000:])
        same = finals.get("/same-length", {})
        check("the same length twice is one length", same.get("status") == 0 and same.get("result") == "hello",
              str(same))
        patch = finals.get("patch", {})
        check("PATCH: answered", patch.get("status") == 0 and patch.get("result") == "ok", str(patch))

        check("the injected method: its line",
              'Error creating HTTP request: method "GET /x HTTP/1.1\\r\\nX-Injected: yes\\r\\nX-A:" is not an HTTP '
              'token' in lines, output[-3000:])
        check("the 1 MiB URL: its line", any(line.startswith("Error creating HTTP request: URL of 1048599 bytes is "
                                                             "too long") for line in lines), output[-3000:])
        check("no line blames memory", "Out of memory" not in output, output[-3000:])
        with server.lock:
            heads = list(server.heads)
        check("nothing injected reached the server", not any("X-Injected" in h for h in heads), "\n".join(heads))
        check("PATCH went out as it is", any(h.startswith("PATCH /patch HTTP/1.1\r\n") for h in heads),
              "\n".join(heads))
        check("six requests reached the server", len(heads) == 6, "\n".join(heads))
server.listener.close()

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")

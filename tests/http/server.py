#!/usr/bin/env python3
"""A local HTTP (or, with --tls, HTTPS) server for the HTTP tests, on 127.0.0.1 at a free port.

It writes its port to --port-file once listening, and appends one JSON line per request to
<control>/requests.jsonl: {"method", "path", "headers": [[name, value], ...], "body" (latin-1 text)}. Responses
carry fixed Server and Date headers, so that printed maps are the same on every run.

Paths:
  /text                 200 "hello from the server"
  /status/<code>        that status, body "status <code>"
  /echo                 200, the request body back
  /form                 200, "got " + the request body
  /hold/<name>          waits until <control>/release-<name> exists, then 200 "released <name>"
  /pieces?size=&piece=&pause=   Content-Length size, sent in pieces with pauses (ms) between them
  /redirect/<n>         302 to /redirect/<n-1>; /redirect/0 answers 200 "arrived"
  /loop                 302 to /loop, for ever
  /file/<bytes>         200 with that many bytes of a fixed pattern
  hostile:
  /bad-status           a status line that is not one
  /many-headers         100,000 header lines
  /bad-bytes            headers with bytes outside the allowed sets
  /liar                 Content-Length 4,000,000,000, then 10 bytes and the connection closes
  /reset                Content-Length 1,000,000, 64 KiB of it, then a reset
  /endless              no Content-Length: 1 MiB pieces until the client goes

usage: server.py --port-file PATH --control DIR [--tls CERT KEY]
"""
import argparse
import http.server
import json
import os
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse


def pattern(n):
    block = bytes(range(256))
    return (block * (n // 256 + 1))[:n]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    control = "."
    lock = threading.Lock()

    def version_string(self):
        return "TestServer"

    def date_time_string(self, timestamp=None):
        return "Thu, 01 Jan 2026 00:00:00 GMT"

    def log_message(self, *args):
        pass

    def record(self, body):
        entry = {"method": self.command, "path": self.path, "headers": [[k, v] for k, v in self.headers.items()],
                 "body": body.decode("latin-1")}
        with Handler.lock, open(os.path.join(self.control, "requests.jsonl"), "a") as f:
            f.write(json.dumps(entry) + "\n")

    def reply(self, code, body, headers=()):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()
        self.close_connection = True

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.record(body)
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        parts = url.path.strip("/").split("/")
        head = parts[0]
        if head == "text":
            self.reply(200, b"hello from the server")
        elif head == "status":
            self.reply(int(parts[1]), b"status " + parts[1].encode())
        elif head == "echo":
            self.reply(200, body)
        elif head == "form":
            self.reply(200, b"got " + body)
        elif head == "hold":
            flag = os.path.join(self.control, "release-" + parts[1])
            while not os.path.exists(flag):
                time.sleep(0.01)
            self.reply(200, b"released " + parts[1].encode())
        elif head == "pieces":
            size, piece, pause = int(query["size"]), int(query["piece"]), int(query["pause"]) / 1000
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            data = pattern(size)
            for i in range(0, size, piece):
                self.wfile.write(data[i:i + piece])
                self.wfile.flush()
                time.sleep(pause)
        elif head == "redirect":
            n = int(parts[1])
            if n == 0:
                self.reply(200, b"arrived")
            else:
                self.reply(302, b"moved", [("Location", "/redirect/%d" % (n - 1))])
        elif head == "loop":
            self.reply(302, b"again", [("Location", "/loop")])
        elif head == "file":
            self.reply(200, pattern(int(parts[1])))
        elif head == "bad-status":
            self.raw(b"HTTP/1.1 abc nonsense\r\nContent-Length: 2\r\n\r\nok")
        elif head == "many-headers":
            lines = b"".join(b"X-Many-%d: v\r\n" % i for i in range(100000))
            self.raw(b"HTTP/1.1 200 OK\r\n" + lines + b"Content-Length: 2\r\nConnection: close\r\n\r\nok")
        elif head == "bad-bytes":
            self.raw(b"HTTP/1.1 200 OK\r\nBad Name: v\r\nX-Value: a\x01b\xffc\r\nContent-Length: 2\r\n"
                     b"Connection: close\r\n\r\nok")
        elif head == "liar":
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 4000000000\r\nConnection: close\r\n\r\n0123456789")
        elif head == "reset":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + pattern(65536))
            self.wfile.flush()
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
        elif head == "endless":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n")
            piece = pattern(1 << 20)
            self.close_connection = True
            try:
                while True:
                    self.wfile.write(piece)
            except OSError:
                pass
        else:
            self.reply(404, b"no such path")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = handle_any


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--control", required=True)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()
    Handler.control = args.control
    server = Server(("127.0.0.1", 0), Handler)
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())

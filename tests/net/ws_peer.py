"""The WebSocket tests' peer: python3's websockets package (an implementation we did not write) as client or
server, and two raw peers for what that package will not do. Lines on standard output report the port and
what arrived; the test reads them.

  ws_peer.py connect:URL STEP...     a websockets client running the steps in order
  ws_peer.py server [CERT KEY]       a websockets echo server (TLS with the certificate), port on line 1;
                                     paths: /404 answers 404 with a three-line body, /close closes after
                                     the first message, /big sends a 10,000-byte text then binary message
  ws_peer.py silent                  accepts TCP connections and never answers, port on line 1

Steps: text:WORDS  binary:HEX  recv  fragments:A,B,C  (sent as one message, with a ping between the first two
whose pong must carry its payload)  stay:SECONDS  close.
"""
import asyncio
import http
import socket
import ssl
import sys

import websockets


def out(line):
    print(line, flush=True)


def describe(message):
    if isinstance(message, str):
        return "text:" + message if len(message) < 200 else "text:%d" % len(message)
    return "binary:" + message.hex() if len(message) < 200 else "binary:%d" % len(message)


async def client(url, steps):
    async with websockets.connect(url, ping_interval=1, ping_timeout=1, max_size=2**24) as ws:
        for step in steps:
            kind, _, arg = step.partition(":")
            if kind == "text":
                await ws.send(arg)
            elif kind == "binary":
                await ws.send(bytes.fromhex(arg))
            elif kind == "recv":
                out(describe(await asyncio.wait_for(ws.recv(), 10)))
            elif kind == "fragments":
                parts = arg.split(",")
                pongs = []

                async def pieces():
                    yield parts[0]
                    pongs.append(await ws.ping(b"ping-payload"))
                    for part in parts[1:]:
                        yield part

                await ws.send(pieces())
                await asyncio.wait_for(pongs[0], 10)
                out("pong")
            elif kind == "stay":
                await asyncio.sleep(float(arg))
                out("still open" if ws.open else "closed")
            elif kind == "close":
                await ws.close()
                out("closed %s" % ws.close_code)


async def server(cert, key):
    context = None
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)

    async def refuse(path, headers):
        if path == "/404":
            return http.HTTPStatus.NOT_FOUND, websockets.Headers([("Content-Type", "text/plain")]), b"first line\nsecond line\nthird line\n"
        return None

    async def handle(ws, path):
        out("request " + path + " agent=" + ws.request_headers.get("User-Agent", "") +
            " protocol=" + ws.request_headers.get("Sec-WebSocket-Protocol", ""))
        if path == "/big":
            await ws.send("t" * 10000)
            await ws.send(bytes(range(256)) * 39 + bytes(16))
        try:
            async for message in ws:
                out("got " + describe(message))
                if path == "/close":
                    await ws.close(1000)
                    return
                await ws.send(message)
        except websockets.ConnectionClosed as closed:
            out("closed %s" % closed.code)

    # One dual-stack socket (asyncio would make its IPv6 sockets IPv6-only).
    listener = socket.socket(socket.AF_INET6)
    listener.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
    listener.bind(("::", 0))
    async with websockets.serve(handle, sock=listener, ssl=context, process_request=refuse,
                                ping_interval=None) as srv:
        out(str(srv.sockets[0].getsockname()[1]))
        await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)


def silent():
    listener = socket.socket(socket.AF_INET6)
    listener.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
    listener.bind(("::", 0))
    listener.listen(8)
    out(str(listener.getsockname()[1]))
    held = []
    listener.settimeout(0.2)
    while True:
        try:
            held.append(listener.accept()[0])
        except socket.timeout:
            pass
        import select
        if select.select([sys.stdin], [], [], 0)[0] and not sys.stdin.read(1):
            return


def main():
    mode = sys.argv[1]
    if mode.startswith("connect:"):
        try:
            asyncio.run(client(mode[len("connect:"):], sys.argv[2:]))
        except Exception as error:  # reported to the test as a line
            out("error " + type(error).__name__ + " " + str(error))
    elif mode == "server":
        asyncio.run(server(*(sys.argv[2:4] or [None, None])))
    elif mode == "silent":
        silent()


main()

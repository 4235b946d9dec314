"""python3-websockets doing what net_websocket_echo does: one process, a client and a server on loopback; the
client sends MESSAGES binary messages of BYTES bytes (awaiting each send, which waits while the system's
buffer is full), the server sends each back, and the client counts the echoes. No compression on either side.
Prints the CPU and wall time from the upgrade to the last echo as JSON.

  python3 websocket_echo.py [messages] [bytes]
"""
import asyncio
import json
import sys
import time

import websockets


async def main(messages, size):
    async def echo(ws, path):
        async for message in ws:
            await ws.send(message)

    options = dict(max_size=None, ping_interval=None, compression=None)
    async with websockets.serve(echo, "127.0.0.1", 0, **options) as server:
        port = server.sockets[0].getsockname()[1]
        async with websockets.connect("ws://127.0.0.1:%d/" % port, **options) as ws:
            payload = bytes(size)
            cpu_start, wall_start = time.process_time(), time.perf_counter()

            async def send_all():
                for _ in range(messages):
                    await ws.send(payload)

            sender = asyncio.create_task(send_all())
            echoed = echoed_bytes = 0
            while echoed < messages:
                echoed_bytes += len(await ws.recv())
                echoed += 1
            await sender
            cpu, wall = time.process_time() - cpu_start, time.perf_counter() - wall_start
    print(json.dumps({"messages": echoed, "bytes": echoed_bytes, "cpu_seconds": round(cpu, 4),
                      "wall_seconds": round(wall, 4)}))
    return 0 if echoed_bytes == messages * size else 1


if __name__ == "__main__":
    sys.exit(asyncio.run(main(int(sys.argv[1]) if len(sys.argv) > 1 else 100000,
                              int(sys.argv[2]) if len(sys.argv) > 2 else 1024)))

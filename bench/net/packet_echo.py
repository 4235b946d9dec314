"""asyncio doing what game_echo.py's packet game does: one process, a client and a server on loopback TCP; every
packet travels behind the 12-byte header (magic 0xDEADC0DE, 12, length; little-endian). The client sends WINDOW
packets of BYTES bytes, then one more each time an echo comes back, MESSAGES in all; the server sends each whole
packet back; the client counts the echoes. Prints the counts and the CPU and wall time from the connection to the
last echo as JSON.

  python3 packet_echo.py [messages] [bytes] [window]
"""
import asyncio
import json
import struct
import sys
import time

HEADER = struct.Struct("<IIi")
MAGIC = 0xDEADC0DE


def frame(payload):
    return HEADER.pack(MAGIC, 12, len(payload)) + payload


async def read_packet(reader):
    magic, header_size, length = HEADER.unpack(await reader.readexactly(12))
    if magic != MAGIC or header_size != 12:
        raise ValueError("bad header")
    return await reader.readexactly(length)


async def main(messages, size, window):
    async def echo(reader, writer):
        try:
            while True:
                writer.write(frame(await read_packet(reader)))
        except (asyncio.IncompleteReadError, ConnectionResetError):
            writer.close()

    server = await asyncio.start_server(echo, "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    cpu_start, wall_start = time.process_time(), time.perf_counter()
    packet = frame(bytes([0x5A]) * size)
    sent = window
    for _ in range(window):
        writer.write(packet)
    echoed = echoed_bytes = 0
    while echoed < messages:
        echoed_bytes += len(await read_packet(reader))
        echoed += 1
        if sent < messages:
            sent += 1
            writer.write(packet)
    cpu, wall = time.process_time() - cpu_start, time.perf_counter() - wall_start
    print(json.dumps({"messages": echoed, "bytes": echoed_bytes, "cpu_seconds": round(cpu, 4),
                      "wall_seconds": round(wall, 4)}))
    # Closing the client ends the server's echo task before the loop stops.
    writer.close()
    await writer.wait_closed()
    server.close()
    await server.wait_closed()
    return 0 if echoed_bytes == messages * size else 1


if __name__ == "__main__":
    sys.exit(asyncio.run(main(int(sys.argv[1]) if len(sys.argv) > 1 else 100000,
                              int(sys.argv[2]) if len(sys.argv) > 2 else 1024,
                              min(int(sys.argv[3]) if len(sys.argv) > 3 else 64,
                                  int(sys.argv[1]) if len(sys.argv) > 1 else 100000))))

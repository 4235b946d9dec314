// node's net module doing what game_echo.py's packet game does: one process, a client and a server on loopback
// TCP; every packet travels behind the 12-byte header (magic 0xDEADC0DE, 12, length; little-endian). The client
// sends WINDOW packets of BYTES bytes, then one more each time an echo comes back, MESSAGES in all; the server
// sends each whole packet back; the client counts the echoes. Prints the counts and the CPU and wall time from
// the connection to the last echo as JSON.
//
//   node packet_echo.js [messages] [bytes] [window]
"use strict";
const net = require("net");

const messages = Number(process.argv[2] || 100000);
const size = Number(process.argv[3] || 1024);
const window = Math.min(Number(process.argv[4] || 64), messages);

function frame(payload) {
  const packet = Buffer.allocUnsafe(12 + payload.length);
  packet.writeUInt32LE(0xdeadc0de, 0);
  packet.writeUInt32LE(12, 4);
  packet.writeInt32LE(payload.length, 8);
  payload.copy(packet, 12);
  return packet;
}

// A data handler that reassembles whole packets and calls onPacket with each payload.
function reassembler(onPacket) {
  let pending = Buffer.alloc(0);
  return (chunk) => {
    let buffer = pending.length === 0 ? chunk : Buffer.concat([pending, chunk]);
    let offset = 0;
    while (buffer.length - offset >= 12) {
      if (buffer.readUInt32LE(offset) !== 0xdeadc0de || buffer.readUInt32LE(offset + 4) !== 12) throw new Error("bad header");
      const length = buffer.readInt32LE(offset + 8);
      if (buffer.length - offset - 12 < length) break;
      onPacket(buffer.subarray(offset + 12, offset + 12 + length));
      offset += 12 + length;
    }
    pending = buffer.subarray(offset);
  };
}

const server = net.createServer((socket) => {
  socket.setNoDelay(true);
  socket.on("data", reassembler((payload) => socket.write(frame(payload))));
});

server.listen(0, "127.0.0.1", () => {
  const client = net.connect(server.address().port, "127.0.0.1", () => {
    client.setNoDelay(true);
    const started = process.hrtime.bigint();
    const cpuStart = process.cpuUsage();
    const payload = Buffer.alloc(size, 0x5a);
    let sent = 0, echoed = 0, echoedBytes = 0;
    client.on("data", reassembler((packet) => {
      echoed += 1;
      echoedBytes += packet.length;
      if (echoed === messages) {
        const cpu = process.cpuUsage(cpuStart);
        const wall = Number(process.hrtime.bigint() - started) / 1e9;
        console.log(JSON.stringify({ messages: echoed, bytes: echoedBytes, cpu_seconds: (cpu.user + cpu.system) / 1e6, wall_seconds: wall }));
        process.exit(echoedBytes === messages * size ? 0 : 1);
      }
      if (sent < messages) {
        sent += 1;
        client.write(frame(payload));
      }
    }));
    for (; sent < window; sent += 1) client.write(frame(payload));
  });
});

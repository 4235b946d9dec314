// node's net module doing what net_packet_transfer does: one process sends 100,000 packets of 1 KiB, each
// behind the same 12-byte header (magic 0xDEADC0DE, 12, length; little-endian), from a client to a server
// over loopback TCP; the server reassembles whole packets. Prints the CPU and wall time of the transfer as JSON.
//
//   node packet_transfer.js [packets] [payload bytes]
"use strict";
const net = require("net");

const packets = Number(process.argv[2] || 100000);
const payloadSize = Number(process.argv[3] || 1024);

let received = 0;
let receivedBytes = 0;
let started;
let cpuStart;

const server = net.createServer((socket) => {
  socket.setNoDelay(true);
  let pending = [];
  let pendingLength = 0;
  socket.on("data", (chunk) => {
    pending.push(chunk);
    pendingLength += chunk.length;
    let buffer = pending.length === 1 ? pending[0] : Buffer.concat(pending, pendingLength);
    let offset = 0;
    while (buffer.length - offset >= 12) {
      if (buffer.readUInt32LE(offset) !== 0xdeadc0de || buffer.readUInt32LE(offset + 4) !== 12) throw new Error("bad header");
      const length = buffer.readInt32LE(offset + 8);
      if (buffer.length - offset - 12 < length) break;
      const packet = buffer.subarray(offset + 12, offset + 12 + length);
      received += 1;
      receivedBytes += packet.length;
      offset += 12 + length;
    }
    buffer = buffer.subarray(offset);
    pending = buffer.length > 0 ? [buffer] : [];
    pendingLength = buffer.length;
    if (received === packets) finish(socket);
  });
});

function finish(socket) {
  const cpu = process.cpuUsage(cpuStart);
  const wall = Number(process.hrtime.bigint() - started) / 1e9;
  console.log(JSON.stringify({ packets: received, bytes: receivedBytes, cpu_seconds: (cpu.user + cpu.system) / 1e6, wall_seconds: wall }));
  socket.destroy();
  server.close();
  process.exit(receivedBytes === packets * payloadSize ? 0 : 1);
}

server.listen(0, "127.0.0.1", () => {
  const client = net.connect(server.address().port, "127.0.0.1", () => {
    client.setNoDelay(true);
    started = process.hrtime.bigint();
    cpuStart = process.cpuUsage();
    let sent = 0;
    const write = () => {
      while (sent < packets) {
        sent += 1;
        const packet = Buffer.allocUnsafe(12 + payloadSize);
        packet.writeUInt32LE(0xdeadc0de, 0);
        packet.writeUInt32LE(12, 4);
        packet.writeInt32LE(payloadSize, 8);
        packet.fill(0, 12);
        if (!client.write(packet)) {
          client.once("drain", write);
          return;
        }
      }
    };
    write();
  });
});

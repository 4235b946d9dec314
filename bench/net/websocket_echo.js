// Node's ws package doing what net_websocket_echo does: one process, a client and a server on loopback; the
// client sends MESSAGES binary messages of BYTES bytes, a batch at a time (the next batch once the last
// message of the one before was written), the server sends each back, and the client counts the echoes. No
// compression. Prints the CPU and wall time from the upgrade to the last echo as JSON. ZT_NODE_WS names the
// unpacked package (scripts/fetch-ws.sh).
//
//   ZT_NODE_WS=.../ws node websocket_echo.js [messages] [bytes]
"use strict";
const WebSocket = require(process.env.ZT_NODE_WS);

const messages = Number(process.argv[2] || 100000);
const size = Number(process.argv[3] || 1024);
const batch = Math.max(1, Math.floor((256 * 1024) / size));

const server = new WebSocket.WebSocketServer({ host: "127.0.0.1", port: 0, perMessageDeflate: false, maxPayload: 2 ** 30 });
server.on("connection", (ws) => ws.on("message", (data, isBinary) => ws.send(data, { binary: isBinary })));
server.on("listening", () => {
  const ws = new WebSocket(`ws://127.0.0.1:${server.address().port}/`, { perMessageDeflate: false, maxPayload: 2 ** 30 });
  const payload = Buffer.alloc(size);
  let sent = 0;
  let echoed = 0;
  let echoedBytes = 0;
  let cpuStart;
  let wallStart;
  const sendBatch = () => {
    const end = Math.min(messages, sent + batch);
    while (sent < end) {
      sent += 1;
      ws.send(payload, { binary: true }, sent === end && sent < messages ? sendBatch : undefined);
    }
  };
  ws.on("message", (data) => {
    echoed += 1;
    echoedBytes += data.length;
    if (echoed < messages) return;
    const cpu = process.cpuUsage(cpuStart);
    const wall = Number(process.hrtime.bigint() - wallStart) / 1e9;
    console.log(JSON.stringify({ messages: echoed, bytes: echoedBytes, cpu_seconds: (cpu.user + cpu.system) / 1e6, wall_seconds: wall }));
    process.exit(echoedBytes === messages * size ? 0 : 1);
  });
  ws.on("open", () => {
    cpuStart = process.cpuUsage();
    wallStart = process.hrtime.bigint();
    sendBatch();
  });
});

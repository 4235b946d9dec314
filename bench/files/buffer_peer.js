// The peer of buffer_bench's WriteReadPairs: 10^7 u32 writes and reads of the same 4 bytes.
//   node --jitless buffer_peer.js
'use strict';
const count = 10000000;
const buffer = Buffer.alloc(4);
const start = process.hrtime.bigint();
let sum = 0;
for (let i = 0; i < count; ++i) {
  buffer.writeUInt32LE(i, 0);
  sum += buffer.readUInt32LE(0);
}
console.log(`WriteReadPairs: ${(Number(process.hrtime.bigint() - start) / 1e6).toFixed(1)} ms (sum ${sum})`);

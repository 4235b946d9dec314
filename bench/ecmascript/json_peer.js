// The peer of json_bench: JSON.parse and JSON.stringify of the same 20 MB document, each timed once.
//   node --jitless json_peer.js
'use strict';
const parts = ['['];
let size = 1;
for (let i = 0; size < 20 * 1000 * 1000; ++i) {
  const score = Math.floor(i / 2) + (i % 2 ? '.75' : '.25');
  const record = (i > 0 ? ',' : '') + '{"id":' + i + ',"name":"item' + i + '","score":' + score +
      ',"tags":["a","b","c"],"nested":{"x":' + (i % 7) + ',"ok":' + (i % 2 === 0) + ',"none":null}}';
  parts.push(record);
  size += record.length;
}
parts.push(']');
const text = parts.join('');
// Wall time, as the benchmark's "Time", and the process's CPU time (user + system), as its "CPU".
const time = (label, run) => {
  const start = process.hrtime.bigint();
  const cpu = process.cpuUsage();
  const result = run();
  const wall = Number(process.hrtime.bigint() - start) / 1e6;
  const used = process.cpuUsage(cpu);
  console.log(`${label}: ${wall.toFixed(1)} ms (CPU ${((used.user + used.system) / 1e3).toFixed(1)} ms)`);
  return result;
};
const value = time('Parse', () => JSON.parse(text));
const written = time('Stringify', () => JSON.stringify(value));
console.log(`document ${text.length} bytes, stringify wrote ${written.length} bytes`);

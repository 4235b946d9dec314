// The peer of typed_array_bench: the same calls over the same ten million doubles, each timed once.
//   node --jitless typed_array_peer.js
'use strict';
const count = 10000000;
const random = new Float64Array(count);
let state = 2463534242;
for (let i = 0; i < count; ++i) {
  state ^= state << 13;
  state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5;
  state >>>= 0;
  random[i] = (state / 4294967296) * 1e9;
}
const time = (label, run) => {
  const start = process.hrtime.bigint();
  run();
  console.log(`${label}: ${(Number(process.hrtime.bigint() - start) / 1e6).toFixed(1)} ms`);
};
function indexLoop(a) { for (var i = 0; i < 10000000; i++) a[i] = a[i] + 1; }
const fresh = () => new Float64Array(count);
{ const a = fresh(); time('TypedFill', () => a.fill(1.5)); }
{ const a = fresh(); time('TypedSet', () => a.set(random)); }
{ const a = fresh(); a.set(random); time('TypedSort', () => a.sort()); }
time('TypedSubarray', () => { for (let i = 0; i < 1000; ++i) random.subarray(i, i + 100); });
{ const a = fresh(); time('TypedIndexLoop', () => indexLoop(a)); }

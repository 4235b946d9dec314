// node's side of sort_compare.py: the same 100,000 xorshift doubles between 0 and 1 as
// array_methods_bench's SortComparatorUnitDoubles, sorted as a fresh slice with (a, b) => a - b, once per
// round; prints each round's time in milliseconds, one a line.
//   node --jitless sort_peer.js [rounds]
'use strict';
const rounds = Number(process.argv[2] || 1);
const unit = new Array(100000);
let state = 2463534242;
for (let i = 0; i < unit.length; ++i) {
  state ^= state << 13;
  state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5;
  state >>>= 0;
  unit[i] = state / 4294967296;
}
const ascending = (a, b) => a - b;
for (let round = 0; round < rounds; ++round) {
  const start = process.hrtime.bigint();
  const sorted = unit.slice().sort(ascending);
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  for (let i = 1; i < sorted.length; ++i) {
    if (sorted[i - 1] > sorted[i]) throw new Error('misordered');
  }
  console.log(ms.toFixed(2));
}

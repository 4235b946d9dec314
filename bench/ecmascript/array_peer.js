// The peer of array_methods_bench: the same calls over the same million doubles, each timed once.
//   node --jitless array_peer.js
'use strict';
const count = 1000000;
const array = new Array(count);
const unit = new Array(100000);
let state = 2463534242;
for (let i = 0; i < count; ++i) {
  state ^= state << 13;
  state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5;
  state >>>= 0;
  array[i] = (state / 4294967296) * 1e9;
  if (i < unit.length) unit[i] = state / 4294967296;
}
const ascending = (a, b) => a - b;
const twice = (x) => x * 2;
const aboveBillion = (x) => x > 1e9;
const add = (a, b) => a + b;
const time = (label, run) => {
  const start = process.hrtime.bigint();
  run();
  console.log(`${label}: ${(Number(process.hrtime.bigint() - start) / 1e6).toFixed(1)} ms`);
};
time('SortDefault', () => array.slice().sort());
time('SortComparator', () => array.slice().sort(ascending));
time('SortComparatorUnitDoubles', () => unit.slice().sort(ascending));
time('MapFilterReduce', () => array.map(twice).filter(aboveBillion).reduce(add, 0));

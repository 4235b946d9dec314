// The peer of collections_bench: the same Map and Set calls over the same million keys, each timed once.
//   node --jitless collections_peer.js
'use strict';
const count = 1000000;
const ints = [];
const strings = [];
for (let i = 0; i < count; ++i) {
  ints.push(i);
  strings.push('key' + i);
}
const time = (label, run) => {
  const start = process.hrtime.bigint();
  run();
  console.log(`${label}: ${(Number(process.hrtime.bigint() - start) / 1e6).toFixed(1)} ms`);
};
for (const [name, keys] of [['Integers', ints], ['Strings', strings]]) {
  time('MapSetGetDelete/' + name, () => {
    const m = new Map();
    for (const k of keys) m.set(k, k);
    for (const k of keys) m.get(k);
    for (const k of keys) m.delete(k);
  });
  time('SetAddHas/' + name, () => {
    const s = new Set();
    for (const k of keys) s.add(k);
    for (const k of keys) s.has(k);
  });
}

// The peer of string_methods_bench: the same calls over the same texts, each timed once.
//   node --jitless string_peer.js
'use strict';
const parts = [];
for (let i = 0; i < 1000000; ++i) parts.push(i % 2 ? '\u00e9' : '\u0416');
const accents = parts.join('');
let records = '';
const chunks = [];
let size = 0;
for (let i = 0; size < 10000000; ++i) {
  const record = 'item' + String(10000 + (i % 90000)) + ',';
  chunks.push(record);
  size += record.length;
}
records = chunks.join('');
function sumCodes(s) {
  let sum = 0;
  for (let i = 0; i < s.length; ++i) sum += s.charCodeAt(i);
  return sum;
}
const time = (label, run) => {
  const start = process.hrtime.bigint();
  run();
  console.log(`${label}: ${(Number(process.hrtime.bigint() - start) / 1e6).toFixed(1)} ms`);
};
time('CharCodeAtLoop', () => sumCodes(accents));
time('ReplaceDigits', () => records.replace(/\d+/g, '#'));
time('SplitComma', () => records.split(','));

// Writes binary_data_tables.tsv: what node answers for element writes into typed arrays and for data
// view writes in either byte order. The ecmascript tests repeat every row on the runtime and compare the
// output column.
//   node make_binary_data_tables.js > binary_data_tables.tsv      regenerate
//   node make_binary_data_tables.js --check binary_data_tables.tsv  fail when node answers differently
//
// Rows:
//   element  Kind  input  output    new Kind(1); a[0] = input; output String(a[0]) ("-0" for negative zero)
//   view     Type  input  little    output: the 8 bytes after setType(0, input, little) as hex, then
//                                   getType(0, !little) and getType(0, little)
//   atomics  Kind  op initial operand [expected]    output: what Atomics.op answers on a one-element
//                                   view over a SharedArrayBuffer holding initial, then the element
// An input is a number text ("300", "-0", "NaN") or a BigInt text ending in n ("-1n").
'use strict';
const fs = require('fs');

const read = (t) => (t.endsWith('n') ? BigInt(t.slice(0, -1)) : Number(t));
const show = (v) => (Object.is(v, -0) ? '-0' : String(v));

const numberInputs = ['0', '-0', '1', '-1', '127', '128', '255', '256', '300', '-129', '2.5', '3.5', '-2.5', '254.5',
  '255.5', '0.5', '1.5', '1.1', 'NaN', 'Infinity', '-Infinity', '65535', '65536', '70000', '-32769', '2147483648',
  '-2147483649', '3000000000', '4294967295', '4294967296', '4294967301', '1e15', '-1e15', '9007199254740993',
  '3.4028235677973366e38', '1e-46', '123.456'];
const bigintInputs = ['0n', '1n', '-1n', '9223372036854775807n', '9223372036854775808n', '-9223372036854775809n',
  '18446744073709551615n', '18446744073709551621n', '-18446744073709551621n'];

const numberKinds = ['Int8Array', 'Uint8Array', 'Uint8ClampedArray', 'Int16Array', 'Uint16Array', 'Int32Array',
  'Uint32Array', 'Float32Array', 'Float64Array'];
const bigintKinds = ['BigInt64Array', 'BigUint64Array'];

const rows = [];
for (const kind of numberKinds) {
  for (const input of numberInputs) {
    const a = new globalThis[kind](1);
    a[0] = read(input);
    rows.push(['element', kind, input, show(a[0])]);
  }
}
for (const kind of bigintKinds) {
  for (const input of bigintInputs) {
    const a = new globalThis[kind](1);
    a[0] = read(input);
    rows.push(['element', kind, input, show(a[0])]);
  }
}

const viewCases = [
  ['Int8', '-56'], ['Uint8', '200'], ['Int16', '-2'], ['Uint16', '4660'], ['Int32', '-123456789'],
  ['Uint32', '3000000000'], ['Float32', '1.5'], ['Float32', '-0.1'], ['Float64', '1.5'], ['Float64', '-1e300'],
  ['BigInt64', '-2n'], ['BigUint64', '18446744073709551614n'], ['BigInt64', '81985529216486895n'],
];
for (const [type, input] of viewCases) {
  for (const little of [false, true]) {
    const view = new DataView(new ArrayBuffer(8));
    view['set' + type](0, read(input), little);
    const bytes = Array.from(new Uint8Array(view.buffer), (b) => b.toString(16).padStart(2, '0')).join('');
    const other = show(view['get' + type](0, !little));
    const same = show(view['get' + type](0, little));
    rows.push(['view', type, input, String(little), [bytes, other, same].join(' ')]);
  }
}

const atomicCases = [
  ['Int8Array', 'add', '127', '1'], ['Int8Array', 'sub', '-128', '1'], ['Uint8Array', 'add', '255', '2'],
  ['Uint8Array', 'and', '12', '10'], ['Int16Array', 'or', '-32768', '1'], ['Uint16Array', 'xor', '65535', '257'],
  ['Int32Array', 'exchange', '7', '2.9'], ['Uint32Array', 'add', '4294967295', '2'], ['Uint32Array', 'sub', '0', '1'],
  ['Int32Array', 'store', '0', '3.7'], ['Int8Array', 'store', '0', '300'], ['Int32Array', 'load', '-5', '0'],
  ['Int32Array', 'compareExchange', '5', '5', '7'], ['Int32Array', 'compareExchange', '5', '6', '7'],
  ['Uint8Array', 'compareExchange', '44', '300', '1'], ['Int8Array', 'compareExchange', '-1', '255', '3'],
  ['BigInt64Array', 'add', '9223372036854775807n', '1n'], ['BigUint64Array', 'sub', '0n', '1n'],
  ['BigInt64Array', 'xor', '-1n', '5n'], ['BigInt64Array', 'compareExchange', '3n', '3n', '-4n'],
  ['BigUint64Array', 'exchange', '1n', '-1n'],
];
for (const [kind, op, initial, operand, expected] of atomicCases) {
  const a = new globalThis[kind](new SharedArrayBuffer(globalThis[kind].BYTES_PER_ELEMENT));
  a[0] = read(initial);
  const answer = op === 'compareExchange' ? Atomics[op](a, 0, read(operand), read(expected))
    : op === 'load' ? Atomics.load(a, 0) : Atomics[op](a, 0, read(operand));
  const fields = ['atomics', kind, op, initial, operand];
  if (expected !== undefined) fields.push(expected);
  rows.push([fields.join(' '), show(answer) + ' ' + show(a[0])]);
}

const text = rows.map((r) => r.join('\t')).join('\n') + '\n';
if (process.argv[2] === '--check') {
  const stored = fs.readFileSync(process.argv[3], 'utf8');
  if (stored !== text) {
    console.error('binary data tables differ from node\'s answers; regenerate them');
    process.exit(1);
  }
} else {
  process.stdout.write(text);
}

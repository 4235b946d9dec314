// Writes node_tables.tsv: what node answers for the number parsing, number text, BigInt addition, JSON
// number, URI coding and BigInt modulo operations over the inputs listed here. The ecmascript tests
// compare the runtime with these rows.
//   node make_node_tables.js > node_tables.tsv      regenerate
//   node make_node_tables.js --check node_tables.tsv  fail when node answers differently from the file
// Texts are written as the hex of their UTF-8 bytes; numbers as "-0" or String(x).
'use strict';
const fs = require('fs');

const hex = (s) => Buffer.from(s, 'utf8').toString('hex');
const num = (x) => (Object.is(x, -0) ? '-0' : String(x));
const rows = [];

const numberTexts = [
  '', '   ', '  12  ', '0x1F', '-0', '1e400', 'Infinity', '1_000', '0b102', '1X5', 'xO7', '9B1', '-0x10', '+.5',
  '-inf', '+inf', 'INF', 'Infinityx', 'Infinit', '12e', '0x1A', '0X1A', '0o17', '0b101', '+Infinity',
  '-Infinity', 'infinity', '1.5abc', '.5e1', '1e-400', '-.5', '5e-324', '0.1', '123456789',
  ' \u00a0\u3000 42 \ufeff', '\u2028-7\u2029', '\t\n\v\f\r 3', '1e', 'e5', '+', '-', '.', '1.', '00012', '-00',
  '0.0000001', '1e21', 'abc', '12abc', '0x', '0xg', '+0X10', '-0X10', '0x10 ', 'NaN', 'nan', '-12.5e-3',
  '9007199254740993', '0b', '0o8', '3 4', 'z', 'Z9', '-0x', '  -0  ', '1e+', '2.5e+3', '0.5x',
];
const radices = [undefined, 16, 10, 2, 36, 0, 37, 1, 8.9];
for (const s of numberTexts) {
  rows.push(['ToNumber', hex(s), '-', num(Number(s))]);
  rows.push(['parseFloat', hex(s), '-', num(parseFloat(s))]);
  for (const r of radices) {
    const result = r === undefined ? parseInt(s) : parseInt(s, r);
    rows.push(['parseInt', hex(s), r === undefined ? '-' : String(r), num(result)]);
  }
}

const uriTexts = [
  '', 'a b&c', 'abcXYZ019-_.!~*\'()', ';/?:@&=+$,#', '\u00e9', '\u{1F600}', '100% sure', 'k\u00f8benhavn?q=1&r=\u20ac',
  '\u4e2d\u6587 text', '"<>[]{}|\\^`', '\t\n',
];
for (const s of uriTexts) {
  rows.push(['encodeURIComponent', hex(s), '-', hex(encodeURIComponent(s))]);
  rows.push(['encodeURI', hex(s), '-', hex(encodeURI(s))]);
}
const encodedTexts = [
  '', 'plain', '%3B%41', '%F0%9F%98%80', '%C3%A9', '%c3%a9', 'a%20b%26c', '%25', '%2F%3F%23', '%E4%B8%AD%E6%96%87',
  'x%7Ey', '%e2%82%ac%24', '%3b%2c', '%', '%4', '%4G', '%80', '%C3', '%C3A9xx', '%C3%41', '%C0%AF', '%ED%A0%80',
];
// A decoding that throws is written as the error's name.
const decoded = (f, s) => {
  try {
    return hex(f(s));
  } catch (e) {
    return e.name;
  }
};
for (const s of encodedTexts) {
  rows.push(['decodeURI', hex(s), '-', decoded(decodeURI, s)]);
  rows.push(['decodeURIComponent', hex(s), '-', decoded(decodeURIComponent, s)]);
}

// BigInt.asIntN and asUintN(64) over values of 1 to 200 bits of either sign, from a fixed xorshift
// stream, and the values around 2^63 and 2^64.
let state = 0x2545f4914f6cdd1dn;
const mask64 = (1n << 64n) - 1n;
const next64 = () => {
  state ^= (state << 13n) & mask64;
  state ^= state >> 7n;
  state ^= (state << 17n) & mask64;
  return state;
};
const bigints = [0n, 1n, -1n, 2n ** 63n, -(2n ** 63n), 2n ** 63n - 1n, -(2n ** 63n) - 1n, 2n ** 64n, 2n ** 64n - 1n,
  2n ** 64n + 1n, -(2n ** 64n), -(2n ** 64n) + 1n, 10n ** 30n, -(10n ** 30n)];
for (let i = 0; i < 120; ++i) {
  const bits = Number(next64() % 200n) + 1;
  let v = 0n;
  for (let b = 0; b < bits; b += 64) v = (v << 64n) | next64();
  v &= (1n << BigInt(bits)) - 1n;
  bigints.push(next64() & 1n ? -v : v);
}
for (const v of bigints) rows.push(['BigInt64', v.toString(), '-', `${BigInt.asIntN(64, v)} ${BigInt.asUintN(64, v)}`]);

// Addition with BigInt operands: a string on either side makes it a concatenation. Operands and results
// as s:text, g:bigint, n:number, b:bool, null, undefined; a throw as e:Name.
const operand = (v) => (v === null ? 'null' : v === undefined ? 'undefined'
  : `${{ string: 's', bigint: 'g', number: 'n', boolean: 'b' }[typeof v]}:${String(v)}`);
const additions = [['x', 5n], [5n, 'x'], ['', -0n], ['a', -123456789012345678901234567890n], [1n, 2n], [1n, 2],
  [2.5, 1n], [1n, true], [1n, null], [undefined, 1n], ['', 10n ** 20n]];
for (const [a, b] of additions) {
  let result;
  try {
    result = operand(a + b);
  } catch (e) {
    result = `e:${e.name}`;
  }
  rows.push(['Add', operand(a), operand(b), result]);
}

// JSON.parse of number texts, minus zero among them.
for (const s of ['-0', '0', ' -0 ', '-0.0', '-0e3', '-1', '-2147483648', '-2147483649']) {
  rows.push(['JSONParse', hex(s), '-', num(JSON.parse(s))]);
}

// Number to text: 2,000 doubles from a second xorshift stream (half of them any bit pattern, half with
// an exponent within 2^±200), every power of ten from 1e-7 to 1e21, and the values around the changes of
// form. The input is the double's bits as 16 hex digits.
let numberState = 0x9e3779b97f4a7c15n;
const nextBits = () => {
  numberState ^= (numberState << 13n) & mask64;
  numberState ^= numberState >> 7n;
  numberState ^= (numberState << 17n) & mask64;
  return numberState;
};
const bitsView = new DataView(new ArrayBuffer(8));
const fromBits = (bits) => {
  bitsView.setBigUint64(0, bits);
  return bitsView.getFloat64(0);
};
const toBits = (x) => {
  bitsView.setFloat64(0, x);
  return bitsView.getBigUint64(0).toString(16).padStart(16, '0');
};
const texts = [0, -0, NaN, Infinity, -Infinity, 5e-324, -5e-324, Number.MAX_VALUE, 2.2250738585072014e-308, 2 ** 53,
  2 ** 53 + 2, -(2 ** 53), 2 ** 70, fromBits(0x444b1ae4d6e2ef4en), 999999999999999900000, 1e21 + 131072, 0.000001, 0.0000010000000000000002,
  fromBits(0x3eb0c6f7a0b5ed8cn), 1.5e-7, 123e-20, 0.1 + 0.2, 1 / 3, -2.5, 123456789.125, 9007199254740993, 1e16 + 2, 12345e16];
for (let e = -7; e <= 21; ++e) texts.push(Number(`1e${e}`), -Number(`1e${e}`));
for (let i = 0; i < 2000; ++i) {
  let bits = nextBits();
  if (i % 2) bits = (bits & ~(0x7ffn << 52n)) | (BigInt(1023 - 200 + Number(nextBits() % 401n)) << 52n);
  texts.push(fromBits(bits));
}
for (const x of texts) rows.push(['NumberText', toBits(x), '-', String(x)]);

const text = rows.map((r) => r.join('\t')).join('\n') + '\n';
if (process.argv[2] === '--check') {
  if (fs.readFileSync(process.argv[3], 'utf8') !== text) {
    console.error(`node answers differently from ${process.argv[3]}: regenerate it with this script`);
    process.exit(1);
  }
} else {
  process.stdout.write(text);
}

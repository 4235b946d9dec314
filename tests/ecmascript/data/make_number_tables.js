// Writes number_tables.tsv: what node answers for Number, BigInt, Math and Date calls over the cases
// listed here (in UTC). The ecmascript tests make the same receivers and arguments, make the same calls
// and compare their results with these rows.
//   node make_number_tables.js > number_tables.tsv      regenerate
//   node make_number_tables.js --check number_tables.tsv  fail when node answers differently from the file
// Columns: the call ("Number.prototype.toFixed" calls the method on the receiver, "Math.pow" the static
// with its holder as this, "Number" and "BigInt" the functions themselves, "new Date" a construction),
// the receiver, the arguments, the result. Values as in make_array_tables.js, plus {bigint:"digits"} for
// a BigInt and {date:time value} for a Date.
// Left out on purpose, because this runtime decides otherwise: toPrecision between 1e-7 and 1e-4 (the
// exponential form starts below 1e-4 here), toFixed of -0 (keeps its sign), Math.pow with an undefined
// argument (NaN before any conversion), Math.hypot overflowing (no scaling), BigInt's toLocaleString (no
// grouping), Date setters given an explicit undefined (it takes the default), toString and the locale
// forms of Date (no zone name, fixed layout) and Date.parse of texts outside the ISO-like grammar.
'use strict';
process.env.TZ = 'UTC';
const fs = require('fs');

const write = (v) => {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (typeof v === 'number') return Object.is(v, -0) ? '-0' : String(v);
  if (typeof v === 'bigint') return `{bigint:"${v}"}`;
  if (typeof v === 'string') return JSON.stringify(v);
  if (typeof v === 'boolean') return String(v);
  if (v instanceof Date) return `{date:${write(v.getTime())}}`;
  if (Array.isArray(v)) return `[${v.map(write).join(',')}]`;
  return `{${Object.keys(v).map((k) => `${k}:${write(v[k])}`).join(',')}}`;
};

const N = 'Number.prototype.';
const B = 'BigInt.prototype.';
const D = 'Date.prototype.';
const jan7 = Date.UTC(2020, 0, 7, 10, 5, 9, 123);
const date = (t) => new Date(t);
// [call, receiver, arguments]; the receiver is undefined for statics and functions.
const cases = [
  [N + 'toString', 255, [16]],
  [N + 'toString', 255, [Infinity]],
  [N + 'toFixed', 1.5, [Infinity]],
  [N + 'toFixed', 1.5, [-Infinity]],
  [N + 'toExponential', 1.5, [Infinity]],
  [N + 'toPrecision', 1.5, [Infinity]],
  [N + 'toString', -255, [2]],
  [N + 'toString', 0.5, [2]],
  [N + 'toString', -2.5, [2]],
  [N + 'toString', -0.5, [2]],
  [N + 'toString', 0.1, [3]],
  [N + 'toString', 0.1, [2]],
  [N + 'toString', 1 / 3, [3]],
  [N + 'toString', 3.7, [36]],
  [N + 'toString', 1e21, [36]],
  [N + 'toString', 2 ** 60 + 2 ** 10, [7]],
  [N + 'toString', 1e-7, [16]],
  [N + 'toString', NaN, [2]],
  [N + 'toString', -Infinity, [2]],
  [N + 'toString', 10, [1]],
  [N + 'toString', 10, [37]],
  [N + 'toString', 12.5, [10]],
  [N + 'toString', 12.5, []],
  [N + 'toFixed', 2.5, [0]],
  [N + 'toFixed', -2.5, [0]],
  [N + 'toFixed', 1.005, [2]],
  [N + 'toFixed', 1.45, [1]],
  [N + 'toFixed', 0.125, [2]],
  [N + 'toFixed', 123.456, []],
  [N + 'toFixed', 0.000001, [7]],
  [N + 'toFixed', 9.995, [2]],
  [N + 'toFixed', 99.5, [0]],
  [N + 'toFixed', 1e21, [2]],
  [N + 'toFixed', 1e21 - 131072, [100]],
  [N + 'toFixed', 1e21 - 1, [100]],
  [N + 'toFixed', -1.5e-10, [3]],
  [N + 'toFixed', NaN, [2]],
  [N + 'toFixed', NaN, [101]],
  [N + 'toFixed', 1, [-1]],
  [N + 'toExponential', 123.456, [2]],
  [N + 'toExponential', 0, []],
  [N + 'toExponential', 0, [2]],
  [N + 'toExponential', -0, [1]],
  [N + 'toExponential', 1e-7, []],
  [N + 'toExponential', 123456, []],
  [N + 'toExponential', -1.25, [1]],
  [N + 'toExponential', 1.35, [1]],
  [N + 'toExponential', 9.99, [1]],
  [N + 'toExponential', 5e-324, [3]],
  [N + 'toExponential', 1.7976931348623157e308, [20]],
  [N + 'toExponential', Infinity, [200]],
  [N + 'toExponential', 1, [101]],
  [N + 'toPrecision', 123.456, [4]],
  [N + 'toPrecision', 1.5, [4]],
  [N + 'toPrecision', 100, [3]],
  [N + 'toPrecision', 105, [3]],
  [N + 'toPrecision', 20.5, [3]],
  [N + 'toPrecision', 123456, [2]],
  [N + 'toPrecision', 1e21, [3]],
  [N + 'toPrecision', 2.5, [1]],
  [N + 'toPrecision', 99.99, [3]],
  [N + 'toPrecision', 0.000123, [2]],
  [N + 'toPrecision', -0.5, [3]],
  [N + 'toPrecision', 0, [3]],
  [N + 'toPrecision', 1.25, []],
  [N + 'toPrecision', NaN, [0]],
  [N + 'toPrecision', 1, [0]],
  [N + 'toPrecision', 1, [101]],
  [N + 'valueOf', 7, []],
  ['Number', undefined, []],
  ['Number', undefined, ['12']],
  ['Number', undefined, [2n ** 40n]],
  ['Number', undefined, [-(2n ** 49n) - 1n]],
  ['Number', undefined, [2n ** 53n + 1n]],
  ['Number', undefined, [2n ** 53n + 3n]],
  ['Number.isInteger', undefined, [5.0]],
  ['Number.isInteger', undefined, ['5']],
  ['Number.isSafeInteger', undefined, [2 ** 53]],
  ['Number.isNaN', undefined, ['x']],
  ['BigInt', undefined, [1.5]],
  ['BigInt', undefined, [true]],
  ['BigInt', undefined, ['12']],
  ['BigInt', undefined, ['0x1f']],
  ['BigInt', undefined, [1e30]],
  ['BigInt', undefined, [-(2 ** 63)]],
  ['BigInt', undefined, [2 ** 64]],
  ['BigInt', undefined, [-0]],
  ['BigInt', undefined, [NaN]],
  ['BigInt', undefined, ['1.5']],
  ['BigInt', undefined, [undefined]],
  [B + 'toString', 255n, [16]],
  [B + 'toString', -255n, [2]],
  [B + 'toString', 10n, [37]],
  [B + 'toString', 10n, []],
  [B + 'toString', 1000000000n, []],
  [B + 'toString', -(10n ** 30n) - 7n, [36]],
  [B + 'toString', 2n ** 100n, [2]],
  [B + 'toString', 0n, [5]],
  [B + 'valueOf', 5n, []],
  ['BigInt.asUintN', undefined, [8, 257n]],
  ['BigInt.asIntN', undefined, [8, 255n]],
  ['BigInt.asIntN', undefined, [8, 128n]],
  ['BigInt.asIntN', undefined, [8, 127n]],
  ['BigInt.asIntN', undefined, [8, -129n]],
  ['BigInt.asIntN', undefined, [0, 5n]],
  ['BigInt.asUintN', undefined, [64, -1n]],
  ['BigInt.asIntN', undefined, [64, 2n ** 63n]],
  ['BigInt.asUintN', undefined, [2 ** 40, 1n]],
  ['BigInt.asIntN', undefined, [2 ** 40, -(10n ** 40n)]],
  ['BigInt.asUintN', undefined, [200, -(2n ** 150n)]],
  ['BigInt.asUintN', undefined, [-1, 1n]],
  ['BigInt.asUintN', undefined, [8, 1]],
  ['BigInt.asUintN', undefined, [8, '300']],
  ['Math.abs', undefined, [-3]],
  ['Math.abs', undefined, []],
  ['Math.ceil', undefined, [-0.5]],
  ['Math.floor', undefined, [-0.5]],
  ['Math.trunc', undefined, [-0.7]],
  ['Math.sqrt', undefined, [-1]],
  ['Math.sqrt', undefined, [-0]],
  ['Math.cbrt', undefined, [-27]],
  ['Math.cbrt', undefined, [1e-300]],
  ['Math.exp', undefined, [0]],
  ['Math.log', undefined, [-1]],
  ['Math.log', undefined, [0]],
  ['Math.log2', undefined, [8]],
  ['Math.log10', undefined, [1000]],
  ['Math.expm1', undefined, [-0]],
  ['Math.expm1', undefined, [1e-10]],
  ['Math.log1p', undefined, [-0]],
  ['Math.log1p', undefined, [1e-10]],
  ['Math.log1p', undefined, [-1]],
  ['Math.atanh', undefined, [1]],
  ['Math.asinh', undefined, [-0]],
  ['Math.acosh', undefined, [0.5]],
  ['Math.tanh', undefined, [Infinity]],
  ['Math.atan2', undefined, [0, -0]],
  ['Math.atan2', undefined, [-0, -0]],
  ['Math.atan2', undefined, [1]],
  ['Math.pow', undefined, [NaN, 0]],
  ['Math.pow', undefined, [-8, 1 / 3]],
  ['Math.pow', undefined, [-2, 2 ** 31]],
  ['Math.pow', undefined, [-2, 3]],
  ['Math.pow', undefined, [1, Infinity]],
  ['Math.pow', undefined, [-1, -Infinity]],
  ['Math.pow', undefined, [1, NaN]],
  ['Math.pow', undefined, [-0, -3]],
  ['Math.pow', undefined, [-0, 3]],
  ['Math.pow', undefined, [-0, 4]],
  ['Math.pow', undefined, [-0, -4]],
  ['Math.pow', undefined, [-Infinity, 3]],
  ['Math.pow', undefined, [-Infinity, -3]],
  ['Math.pow', undefined, [-Infinity, 2]],
  ['Math.pow', undefined, [0.5, -Infinity]],
  ['Math.pow', undefined, [2, 0.5]],
  ['Math.imul', undefined, [2147483647, 2]],
  ['Math.imul', undefined, [3, 4]],
  ['Math.imul', undefined, [0xffffffff, 5]],
  ['Math.imul', undefined, [1e20, 3]],
  ['Math.clz32', undefined, [1]],
  ['Math.clz32', undefined, [0]],
  ['Math.clz32', undefined, []],
  ['Math.clz32', undefined, [-1]],
  ['Math.clz32', undefined, [2 ** 32 + 1]],
  ['Math.clz32', undefined, [2 ** 63 + 2 ** 11]],
  ['Math.clz32', undefined, [NaN]],
  ['Math.clz32', undefined, [0.9]],
  ['Math.round', undefined, [2.5]],
  ['Math.round', undefined, [-2.5]],
  ['Math.round', undefined, [-0.4]],
  ['Math.round', undefined, [-0.5]],
  ['Math.round', undefined, [0.49999999999999994]],
  ['Math.round', undefined, [-3.7]],
  ['Math.round', undefined, [2 ** 52 + 0.5]],
  ['Math.fround', undefined, [5.5]],
  ['Math.fround', undefined, [5.05]],
  ['Math.fround', undefined, [1e300]],
  ['Math.fround', undefined, [-3.4028235677973366e38]],
  ['Math.fround', undefined, [3.4028235677973362e38]],
  ['Math.fround', undefined, [1e-50]],
  ['Math.sign', undefined, [-0]],
  ['Math.sign', undefined, [-3]],
  ['Math.sign', undefined, ['7']],
  ['Math.max', undefined, [0, -0]],
  ['Math.max', undefined, [-0, 0]],
  ['Math.min', undefined, [0, -0]],
  ['Math.min', undefined, [-0, 0]],
  ['Math.max', undefined, []],
  ['Math.min', undefined, []],
  ['Math.max', undefined, [1, NaN, 3]],
  ['Math.max', undefined, [1, '5', 3]],
  ['Math.min', undefined, [4, -2, 3]],
  ['Math.hypot', undefined, [3, 4]],
  ['Math.hypot', undefined, [NaN, Infinity]],
  ['Math.hypot', undefined, [-Infinity, NaN]],
  ['Math.hypot', undefined, [1, NaN]],
  ['Math.hypot', undefined, []],
  ['Math.hypot', undefined, [-0]],
  ['Date.UTC', undefined, [2020, 0]],
  ['Date.UTC', undefined, [2020]],
  ['Date.UTC', undefined, []],
  ['Date.UTC', undefined, [99, 0, 1]],
  ['Date.UTC', undefined, [100, 0, 1]],
  ['Date.UTC', undefined, [-1, 0, 1]],
  ['Date.UTC', undefined, [2019, 12, 1]],
  ['Date.UTC', undefined, [2020, 1, 30]],
  ['Date.UTC', undefined, [2020, 0, 1, 25, 61, 61, 1001]],
  ['Date.UTC', undefined, [275760, 8, 13]],
  ['Date.UTC', undefined, [275760, 8, 13, 0, 0, 0, 1]],
  ['Date.UTC', undefined, [2020, NaN]],
  ['Date.UTC', undefined, [1e300, 0]],
  ['Date.UTC', undefined, [2020, 1e300]],
  ['Date.parse', undefined, ['2020-01-07T10:05:09.123Z']],
  ['Date.parse', undefined, ['2020-01-07T10:05+02:00']],
  ['Date.parse', undefined, ['2020-01-07T10:05-01:30']],
  ['Date.parse', undefined, ['2020-01-07T10:05']],
  ['Date.parse', undefined, ['2020-01-07']],
  ['Date.parse', undefined, ['2020-01']],
  ['Date.parse', undefined, ['2020']],
  ['Date.parse', undefined, ['+010000-01-01T00:00:00.000Z']],
  ['Date.parse', undefined, ['-000001-01-01T00:00:00.000Z']],
  ['Date.parse', undefined, ['2020-01-07T']],
  ['Date.parse', undefined, ['']],
  ['Date.parse', undefined, ['hello']],
  ['new Date', undefined, [2020, 0]],
  ['new Date', undefined, [99, 11, 31, 23, 59, 59, 999]],
  ['new Date', undefined, [8.64e15]],
  ['new Date', undefined, [8.64e15 + 1]],
  ['new Date', undefined, [-8.64e15]],
  ['new Date', undefined, [1.5]],
  ['new Date', undefined, [-1.5]],
  ['new Date', undefined, ['2020-01-07T10:05:09.123Z']],
  ['new Date', undefined, [date(jan7)]],
  ['new Date', undefined, [NaN]],
  ['new Date', undefined, [true]],
  [D + 'getFullYear', date(jan7), []],
  [D + 'getUTCMonth', date(jan7), []],
  [D + 'getDate', date(jan7), []],
  [D + 'getDay', date(jan7), []],
  [D + 'getUTCHours', date(jan7), []],
  [D + 'getMinutes', date(jan7), []],
  [D + 'getSeconds', date(jan7), []],
  [D + 'getUTCMilliseconds', date(jan7), []],
  [D + 'getTimezoneOffset', date(jan7), []],
  [D + 'getTime', date(jan7), []],
  [D + 'getFullYear', date(NaN), []],
  [D + 'getTimezoneOffset', date(NaN), []],
  [D + 'getFullYear', date(-1), []],
  [D + 'getMonth', date(-1), []],
  [D + 'getDate', date(-1), []],
  [D + 'getDay', date(-1), []],
  [D + 'getHours', date(-1), []],
  [D + 'getMilliseconds', date(-1), []],
  [D + 'getFullYear', date(951782400000), []],
  [D + 'getMonth', date(951782400000), []],
  [D + 'getDate', date(951782400000), []],
  [D + 'getFullYear', date(-8.64e15), []],
  [D + 'getDate', date(-8.64e15), []],
  [D + 'getDay', date(8.64e15), []],
  [D + 'getMonth', date(Date.UTC(2024, 11, 31)), []],
  [D + 'getDate', date(Date.UTC(2024, 11, 31)), []],
  [D + 'getDate', date(Date.UTC(1900, 2, 1)), []],
  [D + 'setMonth', date(Date.UTC(2019, 0, 31)), [1]],
  [D + 'setMonth', date(NaN), [1]],
  [D + 'setUTCMonth', date(jan7), [13, 40]],
  [D + 'setFullYear', date(NaN), [2020]],
  [D + 'setFullYear', date(Date.UTC(2020, 1, 29)), [2021]],
  [D + 'setSeconds', date(jan7), [75]],
  [D + 'setMilliseconds', date(jan7), [-1]],
  [D + 'setUTCMinutes', date(jan7), [0, 0, 0]],
  [D + 'setHours', date(jan7), [-1]],
  [D + 'setHours', date(jan7), [1e300]],
  [D + 'setDate', date(jan7), [0]],
  [D + 'setUTCDate', date(NaN), [1]],
  [D + 'setTime', date(jan7), [8.64e15 + 1]],
  [D + 'setTime', date(jan7), ['86400000']],
  [D + 'setTime', date(jan7), []],
  [D + 'toISOString', date(0), []],
  [D + 'toISOString', date(jan7), []],
  [D + 'toISOString', date(Date.UTC(10000, 0, 1)), []],
  [D + 'toISOString', date(Date.UTC(-1, 0, 1)), []],
  [D + 'toISOString', date(-8.64e15), []],
  [D + 'toISOString', date(NaN), []],
  [D + 'toUTCString', date(0), []],
  [D + 'toUTCString', date(jan7), []],
  [D + 'toUTCString', date(Date.UTC(-1, 0, 1)), []],
  [D + 'toUTCString', date(NaN), []],
  [D + 'toDateString', date(jan7), []],
  [D + 'toDateString', date(NaN), []],
  [D + 'toJSON', date(jan7), []],
  [D + 'toJSON', date(NaN), []],
  [D + 'valueOf', date(jan7), []],
  [D + 'getTime', {}, []],
  [D + 'getTime', 5, []],
  [D + 'toISOString', {}, []],
];

const outcome = (call) => {
  try {
    return write(call());
  } catch (e) {
    return `throws:${e.name}`;
  }
};

const holders = { Number, BigInt, Math, Date };
const lines = cases.map(([call, receiver, args]) => {
  const shown = write(receiver);
  let result;
  if (call === 'new Date') {
    result = outcome(() => new Date(...args));
  } else if (call === 'Number' || call === 'BigInt') {
    result = outcome(() => holders[call](...args));
  } else {
    const dot = call.lastIndexOf('.');
    const holder = call.slice(0, dot);
    const name = call.slice(dot + 1);
    const prototype = holder.endsWith('.prototype');
    const owner = holders[holder.split('.')[0]];
    const fn = prototype ? owner.prototype[name] : owner[name];
    result = outcome(() => fn.apply(prototype ? receiver : owner, args));
  }
  return [call, shown, write(args), result].join('\t');
});
const text = lines.join('\n') + '\n';

if (process.argv[2] === '--check') {
  const expected = fs.readFileSync(process.argv[3], 'utf8');
  if (expected !== text) {
    const want = expected.split('\n');
    const got = text.split('\n');
    for (let i = 0; i < Math.max(want.length, got.length); ++i) {
      if (want[i] !== got[i]) console.error(`line ${i + 1}:\n  file: ${want[i]}\n  node: ${got[i]}`);
    }
    process.exit(1);
  }
} else {
  process.stdout.write(text);
}

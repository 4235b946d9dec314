// Writes array_tables.tsv: what node answers for Array and Object calls over the cases listed here. The
// ecmascript tests make the same receivers and arguments, make the same calls and compare their results
// and what became of the receiver with these rows.
//   node make_array_tables.js > array_tables.tsv      regenerate
//   node make_array_tables.js --check array_tables.tsv  fail when node answers differently from the file
// Columns: the call ("Array.prototype.map" calls the method on the receiver, "Array.of" the static with
// its constructor as this), the receiver, the arguments, the result, the receiver afterwards. Values are
// written as: numbers as String(x) ("-0" for minus zero), strings as JSON, undefined, null, true, false,
// [a,_,b] for arrays (_ is a hole), {k:v} for other objects (own enumerable keys), fn:name for a callback
// of the table below, iter:[...] for an iterator (what it yields), throws:Name for a thrown error.
'use strict';
const fs = require('fs');

// The callbacks, by name; the tests define the same ones.
const callbacks = {
  double: (x) => x * 2,
  isEven: (x) => x % 2 === 0,
  gt2: (x) => x > 2,
  isUndefined: (x) => x === undefined,
  index: (x, i) => i,
  sum: (a, b) => a + b,
  asc: (a, b) => a - b,
  desc: (a, b) => b - a,
  pair: (x) => [x, x],
  text: (a, b) => String(a) + String(b),
};
const callbackNames = new Map(Object.entries(callbacks).map(([k, v]) => [v, k]));
const f = callbacks;

const write = (v) => {
  if (typeof v === 'function') return `fn:${callbackNames.get(v)}`;
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (typeof v === 'number') return Object.is(v, -0) ? '-0' : String(v);
  if (typeof v === 'string') return JSON.stringify(v);
  if (typeof v === 'boolean') return String(v);
  if (Array.isArray(v)) {
    const parts = [];
    for (let i = 0; i < v.length; ++i) parts.push(i in v ? write(v[i]) : '_');
    return `[${parts.join(',')}]`;
  }
  if (typeof v.next === 'function') return `iter:${write([...v])}`;
  return `{${Object.keys(v).map((k) => `${k}:${write(v[k])}`).join(',')}}`;
};

// [call, receiver, arguments]; the receiver is undefined for statics.
const cases = [
  ['Array.prototype.concat', [1, 2], [[3, 4], 5, [[6]]]],
  ['Array.prototype.concat', [], ['a', ['b']]],
  ['Array.prototype.join', [1, 2, 3], []],
  ['Array.prototype.join', [1, 2, 3], ['-']],
  ['Array.prototype.join', [null, undefined, 1], []],
  ['Array.prototype.join', [[1, 2], [3]], [';']],
  ['Array.prototype.join', [1, , 3], [undefined]],
  ['Array.prototype.join', { length: 3, 0: 'a', 2: 'c' }, ['+']],
  ['Array.prototype.toString', [1, [2, 3], 'x'], []],
  ['Array.prototype.pop', [1, 2, 3], []],
  ['Array.prototype.pop', [], []],
  ['Array.prototype.pop', { length: 2, 0: 'a', 1: 'b' }, []],
  ['Array.prototype.push', [1], [2, 3]],
  ['Array.prototype.push', [], []],
  ['Array.prototype.reverse', [1, 2, 3, 4], []],
  ['Array.prototype.reverse', [1, , 3, , 5, 6], []],
  ['Array.prototype.shift', [1, 2, 3], []],
  ['Array.prototype.shift', [], []],
  ['Array.prototype.shift', [1, , 3], []],
  ['Array.prototype.unshift', [3, 4], [1, 2]],
  ['Array.prototype.unshift', [], ['a']],
  ['Array.prototype.unshift', [1, , 3], [0]],
  ['Array.prototype.slice', [1, 2, 3, 4, 5], [1, 3]],
  ['Array.prototype.slice', [1, 2, 3, 4, 5], [-2]],
  ['Array.prototype.slice', [1, 2, 3, 4, 5], [2, -1]],
  ['Array.prototype.slice', [1, 2, 3], [5]],
  ['Array.prototype.slice', [1, 2, 3], []],
  ['Array.prototype.slice', [1, 2, 3], [0, undefined]],
  ['Array.prototype.slice', [1, 2, 3], [-10, 10]],
  ['Array.prototype.slice', [1, , 3, 4], [1]],
  ['Array.prototype.splice', [1, 2, 3], [1]],
  ['Array.prototype.splice', [1, 2, 3], [1, 1]],
  ['Array.prototype.splice', [1, 2, 3], [1, 0, 9]],
  ['Array.prototype.splice', [1, 2, 3, 4, 5], [-2, 1, 'a', 'b', 'c']],
  ['Array.prototype.splice', [1, 2, 3, 4, 5], [1, 3, 'x']],
  ['Array.prototype.splice', [1, 2, 3], []],
  ['Array.prototype.splice', [1, 2, 3], [0, 10]],
  ['Array.prototype.splice', [1, 2, 3], [-1, -1, 7]],
  ['Array.prototype.sort', [3, 1, 2], []],
  ['Array.prototype.sort', ['b', undefined, 'a'], []],
  ['Array.prototype.sort', ['pear', 'apple', 'fig', 'apple'], []],
  ['Array.prototype.sort', [10, 9, 1, 100, 25], [f.asc]],
  ['Array.prototype.sort', [10, 9, 1, 100, 25], [f.desc]],
  ['Array.prototype.sort', [5, 4, 3, 2, 1, 0, -1, -2, 8, 7, 6], [f.asc]],
  ['Array.prototype.sort', [], [f.asc]],
  ['Array.prototype.slice', [1, 2, 3, 4], [-Infinity, Infinity]],
  ['Array.prototype.slice', [1, 2, 3, 4], [Infinity]],
  ['Array.prototype.indexOf', [1, 2, 3, 1], [1, -Infinity]],
  ['Array.prototype.indexOf', [1, 2, 3, 1], [1, Infinity]],
  ['Array.prototype.lastIndexOf', [1, 2, 3, 1], [1, -Infinity]],
  ['Array.prototype.lastIndexOf', [1, 2, 3, 1], [1, Infinity]],
  ['Array.prototype.includes', [1, 2, 3], [1, -Infinity]],
  ['Array.prototype.fill', [1, 2, 3, 4], [0, -Infinity, -2]],
  ['Array.prototype.splice', [1, 2, 3, 4], [-Infinity, Infinity]],
  ['Array.prototype.copyWithin', [1, 2, 3, 4, 5], [-Infinity, 3]],
  ['Array.prototype.sort', [0.5, 0.25, 0.75, 0.125, 0.375, -0.5, 0.0625], [f.asc]],
  ['Array.prototype.sort', [0.5, 0.25, 0.75, 0.125, 0.375, -0.5, 0.0625], [f.desc]],
  ['Array.prototype.sort', [1e-9, 3e-9, 2e-9, 1e10, -1e10, 4294967296.5, 4294967296.25], [f.asc]],
  ['Array.prototype.indexOf', [1, 2, 3, 2], [2]],
  ['Array.prototype.indexOf', [1, 2, 3, 2], [2, 2]],
  ['Array.prototype.indexOf', [1, 2, 3, 2], [2, -1]],
  ['Array.prototype.indexOf', [1, 2, 3], ['2']],
  ['Array.prototype.indexOf', [NaN], [NaN]],
  ['Array.prototype.indexOf', [1, , 3], [undefined]],
  ['Array.prototype.indexOf', [0], [-0]],
  ['Array.prototype.indexOf', [], [1]],
  ['Array.prototype.lastIndexOf', [1, 2, 3, 2], [2]],
  ['Array.prototype.lastIndexOf', [1, 2, 3, 2], [2, 2]],
  ['Array.prototype.lastIndexOf', [1, 2, 3, 2], [2, -2]],
  ['Array.prototype.lastIndexOf', [1, 2, 3, 2], [2, -10]],
  ['Array.prototype.lastIndexOf', [1, 2, 3, 2], [2, 10]],
  ['Array.prototype.includes', [1, 2, 3], [2]],
  ['Array.prototype.includes', [1, 2, 3], [4]],
  ['Array.prototype.includes', [NaN], [NaN]],
  ['Array.prototype.includes', [1, , 3], [undefined]],
  ['Array.prototype.includes', [1, 2, 3], [1, 1]],
  ['Array.prototype.includes', [1, 2, 3], [3, -1]],
  ['Array.prototype.every', [2, 4, 6], [f.isEven]],
  ['Array.prototype.every', [2, 3, 6], [f.isEven]],
  ['Array.prototype.every', [], [f.isEven]],
  ['Array.prototype.some', [1, 3, 4], [f.isEven]],
  ['Array.prototype.some', [1, 3, 5], [f.isEven]],
  ['Array.prototype.some', [, , 1], [f.isUndefined]],
  ['Array.prototype.forEach', [1, 2], [f.double]],
  ['Array.prototype.map', [1, 2, 3], [f.double]],
  ['Array.prototype.map', [1, , 3], [f.double]],
  ['Array.prototype.map', ['a', 'b'], [f.index]],
  ['Array.prototype.map', { length: 2, 0: 4, 1: 5 }, [f.double]],
  ['Array.prototype.filter', [1, 2, 3, 4, 5], [f.gt2]],
  ['Array.prototype.filter', [1, , 3, undefined], [f.isUndefined]],
  ['Array.prototype.reduce', [1, 2, 3, 4], [f.sum]],
  ['Array.prototype.reduce', [1, 2, 3, 4], [f.sum, 10]],
  ['Array.prototype.reduce', ['a', 'b', 'c'], [f.text]],
  ['Array.prototype.reduce', [, 'b', , 'd'], [f.text]],
  ['Array.prototype.reduce', [], [f.sum]],
  ['Array.prototype.reduce', [, ,], [f.sum]],
  ['Array.prototype.reduce', [], [f.sum, 'init']],
  ['Array.prototype.reduceRight', ['a', 'b', 'c'], [f.text]],
  ['Array.prototype.reduceRight', ['a', 'b', 'c'], [f.text, 'z']],
  ['Array.prototype.reduceRight', [], [f.sum]],
  ['Array.prototype.copyWithin', [1, 2, 3, 4, 5], [0, 3]],
  ['Array.prototype.copyWithin', [1, 2, 3], [1, 0]],
  ['Array.prototype.copyWithin', [1, 2, 3, 4, 5], [-2, -3, -1]],
  ['Array.prototype.copyWithin', [1, 2, 3, 4, 5], [2, 0, 2]],
  ['Array.prototype.copyWithin', [1, 2, 3, 4, 5], [0, 1, undefined]],
  ['Array.prototype.fill', [1, 2, 3], [0]],
  ['Array.prototype.fill', [1, 2, 3, 4], [9, 1, 3]],
  ['Array.prototype.fill', [1, 2, 3, 4], [9, -2]],
  ['Array.prototype.fill', [1, 2, 3, 4], [9, undefined, -3]],
  ['Array.prototype.find', [1, 2, 3, 4], [f.gt2]],
  ['Array.prototype.find', [1, 2], [f.gt2]],
  ['Array.prototype.find', [1, , 3], [f.isUndefined]],
  ['Array.prototype.findIndex', [1, 2, 3, 4], [f.gt2]],
  ['Array.prototype.findIndex', [1, 2], [f.gt2]],
  ['Array.prototype.findIndex', [1, , 3], [f.isUndefined]],
  ['Array.prototype.flat', [1, [2, [3, [4]]]], []],
  ['Array.prototype.flat', [1, [2, [3, [4]]]], [2]],
  ['Array.prototype.flat', [1, [2, [3, [4]]]], [Infinity]],
  ['Array.prototype.flat', [1, [2, [3]]], [0]],
  ['Array.prototype.flat', [1, , [2, , 3]], []],
  ['Array.prototype.flatMap', [1, 2], [f.pair]],
  ['Array.prototype.flatMap', [[1], [2]], [f.index]],
  ['Array.prototype.entries', [1, 2], []],
  ['Array.prototype.keys', [1, , 3], []],
  ['Array.prototype.values', ['a', , 'c'], []],
  ['Array.prototype.values', { length: 2, 0: 'x' }, []],
  ['Array.prototype.forEach', [1], ['no function']],
  ['Array.prototype.map', [1], [undefined]],
  ['Array.prototype.flatMap', [1], [3]],
  ['Array.of', undefined, []],
  ['Array.of', undefined, [7]],
  ['Array.of', undefined, [1, 'a', [2]]],
  ['Array.from', undefined, [['a', 'b']]],
  ['Array.from', undefined, [[1, 2, 3], f.double]],
  ['Array.from', undefined, [{ length: 2, 0: 'a', 1: 'b' }]],
  ['Array.from', undefined, [{ length: 3, 1: 'y' }, f.index]],
  ['Array.from', undefined, [[1, , 3]]],
  ['Array.from', undefined, [5]],
  ['Array.from', undefined, [[1], 'not callable']],
  ['Array.isArray', undefined, [[]]],
  ['Array.isArray', undefined, [{ length: 0 }]],
  ['Array.isArray', undefined, []],
  ['Array', undefined, [3]],
  ['Array', undefined, ['3']],
  ['Array', undefined, [1, 2]],
  ['Array', undefined, []],
  ['Array', undefined, [-1]],
  ['Array', undefined, [1.5]],
  ['Object.keys', undefined, [{ a: 1, b: 2 }]],
  ['Object.keys', undefined, [['x', 'y']]],
  ['Object.keys', undefined, [[1, , 3]]],
  ['Object.values', undefined, [{ a: 1, b: 'two' }]],
  ['Object.entries', undefined, [{ a: 1, b: [2] }]],
  ['Object.entries', undefined, [['p', 'q']]],
  ['Object.assign', undefined, [{ a: 1 }, { b: 2 }, null, { a: 3 }]],
  ['Object.assign', undefined, [{}, undefined, ['x']]],
  ['Object.fromEntries', undefined, [[['a', 1], ['b', [2]]]]],
  ['Object.fromEntries', undefined, [[[1, 'one']]]],
  ['Object.fromEntries', undefined, [[1]]],
  ['Object.is', undefined, [NaN, NaN]],
  ['Object.is', undefined, [0, -0]],
  ['Object.is', undefined, ['a', 'a']],
  ['Object.is', undefined, [[], []]],
  ['Object.getOwnPropertyNames', undefined, [{ a: 1, b: 2 }]],
  ['Object.isFrozen', undefined, [{ a: 1 }]],
  ['Object.isSealed', undefined, [{ a: 1 }]],
  ['Object.isExtensible', undefined, [{}]],
  ['Object.create', undefined, [{ a: 1 }, 5]],
];

const callOf = (name, receiver, args) => {
  if (name.startsWith('Array.prototype.')) {
    return Array.prototype[name.slice('Array.prototype.'.length)].apply(receiver, args);
  }
  if (name === 'Array') return Array(...args);
  const [holder, member] = name.split('.');
  const constructor = holder === 'Array' ? Array : Object;
  return constructor[member].apply(constructor, args);
};

const rows = cases.map(([name, receiver, args]) => {
  const receiverText = receiver === undefined ? '-' : write(receiver);
  const argsText = write(args);
  let result;
  try {
    result = write(callOf(name, receiver, args));
  } catch (e) {
    result = `throws:${e.constructor.name}`;
  }
  return [name, receiverText, argsText, result, receiver === undefined ? '-' : write(receiver)];
});

const text = rows.map((r) => r.join('\t')).join('\n') + '\n';
if (process.argv[2] === '--check') {
  if (fs.readFileSync(process.argv[3], 'utf8') !== text) {
    console.error(`node answers differently from ${process.argv[3]}: regenerate it with this script`);
    process.exit(1);
  }
} else {
  process.stdout.write(text);
}

// Writes string_tables.tsv: what node answers for String and RegExp calls over the cases listed here. The
// ecmascript tests make the same calls on the same strings and compare their results with these rows.
//   node make_string_tables.js > string_tables.tsv      regenerate
//   node make_string_tables.js --check string_tables.tsv  fail when node answers differently from the file
// Columns: the call ("String.prototype.slice" calls the method on the receiver, "RegExp.prototype.exec"
// on a RegExp receiver, "String.fromCharCode" the static), the receiver, the arguments, the result.
// Values as in make_array_tables.js; a RegExp is written {re:"source",flags:"gi"}. Texts are ASCII
// except where a method counts UTF-16 units, which node counts as this runtime does.
'use strict';
const fs = require('fs');

const callbacks = {
  text: (a, b) => String(a) + String(b),
  argCount: (...a) => a.length,
  lastY: (...a) => String(a[a.length - 1].y),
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
  if (v instanceof RegExp) return `{re:${JSON.stringify(v.source)},flags:${JSON.stringify(v.flags)}}`;
  if (Array.isArray(v)) return `[${v.map(write).join(',')}]`;
  if (typeof v.next === 'function') return `iter:${write([...v])}`;
  return `{${Object.keys(v).map((k) => `${k}:${write(v[k])}`).join(',')}}`;
};

const P = 'String.prototype.';
const R = 'RegExp.prototype.';
// [call, receiver, arguments]; the receiver is undefined for statics.
const cases = [
  [P + 'charAt', 'abc', [1]],
  [P + 'charAt', 'abc', [5]],
  [P + 'charAt', 'abc', [-1]],
  [P + 'charAt', 'abc', []],
  [P + 'charAt', 'a\u00e9b', [1]],
  [P + 'charAt', 'a\u00e9b', [2]],
  [P + 'charCodeAt', 'abc', [1]],
  [P + 'charCodeAt', 'abc', [3]],
  [P + 'charCodeAt', 'a\u00e9\u4e2d', [2]],
  [P + 'codePointAt', 'abc', [0]],
  [P + 'codePointAt', 'abc', [3]],
  [P + 'concat', 'ab', ['c', 1, null]],
  [P + 'indexOf', 'abcabc', ['c']],
  [P + 'indexOf', 'abcabc', ['c', 3]],
  [P + 'indexOf', 'abc', ['', 9]],
  [P + 'indexOf', 'abc', ['', 1]],
  [P + 'indexOf', 'abc', ['bcd']],
  [P + 'indexOf', 'abc', ['a', -5]],
  [P + 'indexOf', 'undefined!', []],
  [P + 'indexOf', '\u00e9a\u00e9b', ['b']],
  [P + 'lastIndexOf', 'abac', ['ab']],
  [P + 'lastIndexOf', 'abcabc', ['c']],
  [P + 'lastIndexOf', 'abcabc', ['c', 4]],
  [P + 'lastIndexOf', 'abcabc', ['c', NaN]],
  [P + 'lastIndexOf', 'abc', ['', 1]],
  [P + 'lastIndexOf', 'abc', ['a', -5]],
  [P + 'localeCompare', 'a', ['b']],
  [P + 'localeCompare', 'b', ['a']],
  [P + 'localeCompare', 'a', ['a']],
  [P + 'slice', 'abcdef', [1, 3]],
  [P + 'slice', 'abcdef', [-2]],
  [P + 'slice', 'abcdef', [2, -1]],
  [P + 'slice', 'abcdef', [4, 2]],
  [P + 'slice', 'abcdef', []],
  [P + 'slice', 'abcdef', [0, undefined]],
  [P + 'slice', 'abcdef', [-10, 10]],
  [P + 'slice', 'x\u00e9y\u4e2dz', [1, 4]],
  [P + 'substring', 'abcdef', [1, 3]],
  [P + 'substring', 'abcdef', [3, 1]],
  [P + 'substring', 'abcdef', [-1, 2]],
  [P + 'substring', 'abcdef', [2]],
  [P + 'substring', 'abcdef', [2, undefined]],
  [P + 'substring', 'abcdef', [NaN, 10]],
  [P + 'slice', 'abcdef', [-Infinity]],
  [P + 'slice', 'abcdef', [2, Infinity]],
  [P + 'slice', 'abcdef', [-Infinity, -Infinity]],
  [P + 'slice', 'abcdef', [Infinity]],
  [P + 'substring', 'abcdef', [Infinity, -Infinity]],
  [P + 'substring', 'abcdef', [1, Infinity]],
  [P + 'charAt', 'abc', [Infinity]],
  [P + 'charAt', 'abc', [-Infinity]],
  [P + 'charCodeAt', 'abc', [-Infinity]],
  [P + 'indexOf', 'abcabc', ['c', -Infinity]],
  [P + 'indexOf', 'abcabc', ['c', Infinity]],
  [P + 'indexOf', 'abc', ['', Infinity]],
  [P + 'lastIndexOf', 'abcabc', ['a', -Infinity]],
  [P + 'lastIndexOf', 'abcabc', ['c', Infinity]],
  [P + 'padEnd', 'abc', [-Infinity, '*']],
  [P + 'split', 'a,b,c', [',', Infinity]],
  [P + 'split', 'a,b,c', [',', -Infinity]],
  [P + 'replace', 'abc', ['b', '[$&|$`|$\'|$$]']],
  [P + 'replace', 'abc', ['b', 'x$']],
  [P + 'replace', 'abc', ['b', '$1$0$z']],
  [P + 'replace', 'abc', ['x', 'y']],
  [P + 'replace', 'abcb', ['b', 'X']],
  [P + 'replace', 'abc', ['', '-']],
  [P + 'replace', 'abc', ['c', f.text]],
  [P + 'replace', 'abcbc', [/b/g, '[$&]']],
  [P + 'replace', 'xaby', [/(a)(b)/, '$2$1']],
  [P + 'replace', 'abc', [/x/g, 'y']],
  [P + 'replace', 'ab', [/a/, f.argCount]],
  [P + 'replace', '2020-01', [/(?<y>\d+)-(?<m>\d+)/, f.argCount]],
  [P + 'replace', '2020-01', [/(?<y>\d+)-(?<m>\d+)/, f.lastY]],
  [P + 'replace', 'abc', [/x/, 'y']],
  [P + 'replace', 'ab', [/x*/g, '-']],
  [P + 'replace', 'aab', [/a*/g, '-']],
  [P + 'replace', 'abcdefghijk', [/(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)/, '$11$10$1$01$12']],
  [P + 'replace', 'a-b-c', [/(\w)-/g, "$1$'|"]],
  [P + 'replace', 'a1b22', [/\d+/g, f.text]],
  [P + 'replace', 'abc', [/(x)?b/, f.text]],
  [P + 'split', 'a,b,,c', [',']],
  [P + 'split', 'a,b,,c', [',', 1]],
  [P + 'split', 'a,b,,c', [',', -1]],
  [P + 'split', 'abc', [undefined, 0]],
  [P + 'split', 'abc', [',', 0]],
  [P + 'split', 'abc', []],
  [P + 'split', '', [',']],
  [P + 'split', '', ['']],
  [P + 'split', 'abc', ['']],
  [P + 'split', 'abc', ['', 2]],
  [P + 'split', 'a::b::', ['::']],
  [P + 'split', 'a1b2c', [/\d/]],
  [P + 'split', 'a1b2c', [/(\d)/]],
  [P + 'split', 'a1b2c', [/(\d)/, 2]],
  [P + 'split', '', [/,/]],
  [P + 'split', '', [/(?:)/]],
  [P + 'split', 'abc', [/,/, 0]],
  [P + 'split', 'abc', [/,/, undefined]],
  [P + 'split', 'abc', [/(?:)/]],
  [P + 'split', 'ab', [/$/]],
  [P + 'split', 'ab', [/x*/]],
  [P + 'split', 'a1b', [/(x)?1/]],
  [P + 'toLowerCase', 'AbC', []],
  [P + 'toUpperCase', 'abc-1', []],
  [P + 'trim', '  a b  ', []],
  [P + 'trimStart', '  a  ', []],
  [P + 'trimEnd', '  a  ', []],
  [P + 'trim', '\u3000a\u00a0\ufeff', []],
  [P + 'trim', '\u0085a', []],
  [P + 'startsWith', 'abc', ['ab']],
  [P + 'startsWith', 'abc', ['bc', 1]],
  [P + 'startsWith', 'abc', ['a', 1]],
  [P + 'startsWith', 'abc', ['', 5]],
  [P + 'startsWith', 'abc', ['abc', undefined]],
  [P + 'endsWith', 'abc', ['b', 2]],
  [P + 'endsWith', 'abc', ['c']],
  [P + 'endsWith', 'abc', ['c', undefined]],
  [P + 'endsWith', 'abc', ['a', -1]],
  [P + 'includes', 'abc', ['bc']],
  [P + 'includes', 'abc', ['a', 1]],
  [P + 'includes', 'abc', ['']],
  [P + 'padStart', 'abc', [6, '12']],
  [P + 'padEnd', 'abc', [5]],
  [P + 'padStart', 'abc', [2, 'x']],
  [P + 'padStart', 'abc', [6, '']],
  [P + 'padEnd', 'abc', [8, 'xyz']],
  [P + 'repeat', 'ab', [3]],
  [P + 'repeat', 'ab', [0]],
  [P + 'repeat', '', [5]],
  [P + 'repeat', 'ab', [-1]],
  [P + 'repeat', 'ab', [Infinity]],
  [P + 'match', 'abcb', ['b']],
  [P + 'match', 'aXa', [/a/g]],
  [P + 'match', 'X', [/a/g]],
  [P + 'match', 'ab', [/x*/g]],
  [P + 'match', 'abc', [/(b)(x)?/]],
  [P + 'matchAll', 'abcb', ['b']],
  [P + 'search', 'abc', [/c/]],
  [P + 'search', 'abc', ['x']],
  [P + 'normalize', 'abc', []],
  [P + 'normalize', 'abc', ['NFX']],
  [P + 'toString', 'abc', []],
  [P + 'valueOf', 'abc', []],
  ['String.fromCharCode', undefined, [65, 66, 67]],
  ['String.fromCharCode', undefined, [65 + 65536]],
  ['String.fromCodePoint', undefined, [97, 98]],
  ['String.fromCodePoint', undefined, [1.5]],
  ['String.fromCodePoint', undefined, [1114112]],
  ['String.fromCodePoint', undefined, [-1]],
  ['String.raw', undefined, [{ raw: ['a', 'b'] }, 1, 2, 3]],
  ['String.raw', undefined, [{ raw: [] }, 1]],
  ['String.raw', undefined, [{ raw: 'xyz' }, '-', '+']],
  [R + 'exec', /(a)(b)?/g, ['ab']],
  [R + 'exec', /(a)(b)?/g, ['a']],
  [R + 'exec', /(a)|(b)/, ['b']],
  [R + 'exec', /b/, ['abc']],
  [R + 'exec', /B/i, ['abc']],
  [R + 'exec', /x/, ['abc']],
  [R + 'test', /b/, ['abc']],
  [R + 'test', /d/, ['abc']],
  [R + 'toString', /a/g, []],
  [R + 'toString', new RegExp(''), []],
];

const outcome = (call) => {
  try {
    return write(call());
  } catch (e) {
    return `throws:${e.name}`;
  }
};

const lines = cases.map(([call, receiver, args]) => {
  const dot = call.lastIndexOf('.');
  const holder = call.slice(0, dot);
  const name = call.slice(dot + 1);
  const fn = holder === 'String.prototype' ? String.prototype[name]
    : holder === 'RegExp.prototype' ? RegExp.prototype[name]
    : String[name];
  const self = receiver === undefined ? String : receiver;
  const result = outcome(() => fn.apply(self, args));
  return [call, write(receiver), write(args), result].join('\t');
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

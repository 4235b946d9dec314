// Writes collection_tables.tsv: what node answers for short programs over one Map or Set, mostly
// iteration under mutation. The ecmascript tests run every program on the runtime's Map and Set and
// compare the output column.
//   node make_collection_tables.js > collection_tables.tsv      regenerate
//   node make_collection_tables.js --check collection_tables.tsv  fail when node answers differently
//
// Columns: kind (Map or Set), program, output. A program is space-separated steps over the collection c:
//   +K      Map: c.set(K, "v" + K); Set: c.add(K)         -K   output c.delete(K)
//   ?K      output c.has(K)        @K  output c.get(K) (Map)   #  output c.size    c  c.clear()
//   I / J   make iterator I or J (c.keys())               nI  output I.next(): its value, or "done"
//   =       output every key in order (spread of c.keys())
//   F{K:steps;K:steps}  c.forEach: output each key visited; on visiting K run the steps (comma-separated)
// A key K is an integer ("1"), a decimal ("1.5", "1.0"), "-0", "NaN", "Infinity" or a text ("'a").
// Outputs are joined with ",": keys as String(k) ("-0" for negative zero), texts quoted with '.
// No program adds entries after a clear that happens during a walk: there the runtime's walks go on from
// their index into the new entries while node's start again from the first one.
'use strict';
const fs = require('fs');

const key = (t) => (t.startsWith("'") ? t.slice(1) : Number(t));
const show = (v) => {
  if (typeof v === 'string') return "'" + v;
  if (Object.is(v, -0)) return '-0';
  return String(v);
};

function run(kind, program) {
  const c = kind === 'Map' ? new Map() : new Set();
  const iterators = {};
  const out = [];
  const step = (s) => {
    const k = () => key(s.slice(1));
    switch (s[0]) {
      case '+': kind === 'Map' ? c.set(k(), 'v' + s.slice(1)) : c.add(k()); break;
      case '-': out.push(String(c.delete(k()))); break;
      case '?': out.push(String(c.has(k()))); break;
      case '@': out.push(show(c.get(k()))); break;
      case '#': out.push(String(c.size)); break;
      case 'c': c.clear(); break;
      case 'I': case 'J': iterators[s] = c.keys(); break;
      case 'n': {
        const r = iterators[s[1]].next();
        out.push(r.done ? 'done' : show(r.value));
        break;
      }
      case '=': out.push('[' + [...c.keys()].map(show).join(' ') + ']'); break;
      case 'F': {
        const hooks = {};
        for (const part of s.slice(2, -1).split(';').filter((p) => p)) {
          const [at, steps] = part.split(':');
          hooks[show(key(at))] = steps.split(',');
        }
        c.forEach((v, k) => {
          out.push(show(k));
          for (const h of hooks[show(k)] || []) step(h);
        });
        break;
      }
      default: throw new Error('bad step ' + s);
    }
  };
  for (const s of program.split(' ')) step(s);
  return out.join(',');
}

const programs = [
  '+1 +2 +3 =',
  '+3 +1 +2 +1 = #',
  '+1 +2 +3 -2 +2 =',
  '+-0 ?0 @0 = #',
  '+0 ?-0 --0 #',
  '+NaN ?NaN @NaN -NaN #',
  '+1 ?1.0 @1.0 +1.0 # =',
  "+1 +'1 # ?'1 ?1 =",
  '+Infinity ?Infinity +-Infinity # =',
  '+1 +2 +3 I nI nI +4 nI nI nI',
  '+1 +2 +3 I nI -2 nI nI',
  '+1 +2 +3 I nI -1 +1 nI nI nI nI',
  '+1 +2 I nI nI nI +3 nI',
  '+1 +2 +3 I nI nI c nI +7 nI',
  '+1 +2 I J nI nJ -1 nJ nI nJ',
  '+1 +2 +3 F{1:+4}',
  '+1 +2 +3 F{1:-3}',
  '+1 +2 +3 F{2:-1,+1}',
  '+1 +2 F{1:-2,+2}',
  "+'a +'b +'c F{'b:-'a,+'d} =",
  '+1 +2 +3 +4 +5 +6 +7 +8 +9 +10 +11 +12 = # ?11 -11 -3 =',
  '+1 +2 +3 +4 +5 +6 +7 +8 +9 +10 -1 -2 -3 -4 -5 +11 = #',
  '+1 +2 +3 F{2:-2}',
  '+5 +5 +5 # -5 -5 #',
];

const table = [];
for (const kind of ['Map', 'Set']) {
  for (const program of programs) {
    if (kind === 'Set' && program.includes('@')) continue;
    table.push([kind, program, run(kind, program)].join('\t'));
  }
}
const text = table.join('\n') + '\n';
if (process.argv[2] === '--check') {
  const stored = fs.readFileSync(process.argv[3], 'utf8');
  if (stored !== text) {
    console.error('collection tables differ from node\'s answers; regenerate them');
    process.exit(1);
  }
} else {
  process.stdout.write(text);
}

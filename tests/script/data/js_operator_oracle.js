// Prints the expected results of JavaScript operators for the tables of operators_js_test.cpp, row by row
// as they stand there: node js_operator_oracle.js arith|bigint|compare|unary
const operand = (k, t) => ({k, t, v: k === 'g' ? BigInt(t) : k === 's' ? t : k === 'b' ? t === 'true' :
                               k === 'n' ? null : k === 'u' ? undefined : Number(t)});
const cpp = (o) => `{'${o.k}', ${JSON.stringify(o.t)}}`;
function show(f) {
  try {
    const r = f();
    if (typeof r === 'number') return 'n:' + (Object.is(r, -0) ? '-0' : String(r));
    if (typeof r === 'string') return 's:' + r;
    if (typeof r === 'bigint') return 'g:' + r.toString();
    if (typeof r === 'boolean') return 'b:' + r;
    throw new Error('unexpected ' + typeof r);
  } catch (e) {
    if (!(e instanceof TypeError || e instanceof RangeError)) throw e;
    return 'e:' + e.constructor.name + ':' + e.message;
  }
}
const binary = {
  '+': (a, b) => a + b, '-': (a, b) => a - b, '*': (a, b) => a * b, '/': (a, b) => a / b, '%': (a, b) => a % b,
  '&': (a, b) => a & b, '|': (a, b) => a | b, '^': (a, b) => a ^ b, '<<': (a, b) => a << b, '>>': (a, b) => a >> b,
  '>>>': (a, b) => a >>> b,
};
const compare = {
  '<': (a, b) => a < b, '<=': (a, b) => a <= b, '>': (a, b) => a > b, '>=': (a, b) => a >= b,
  '==': (a, b) => a == b, '!=': (a, b) => a != b, '===': (a, b) => a === b, '!==': (a, b) => a !== b,
};
const unary = {'-': (a) => -a, '+': (a) => +a, '!': (a) => !a, '~': (a) => ~a};

const numbers = [['i', '1'], ['i', '-8'], ['i', '2147483647'], ['r', '0.5'], ['r', '-0'], ['r', 'NaN'],
  ['r', '-Infinity'], ['r', '4294967297'], ['l', '123456789012'], ['s', '12'], ['s', ' 0x1f '], ['s', 'abc'],
  ['b', 'true'], ['n', 'null'], ['u', 'undefined']].map(([k, t]) => operand(k, t));
const bigints = [['g', '5'], ['g', '-7'], ['g', '0'], ['g', '3'], ['g', '123456789012345678901234567890'],
  ['g', '-18446744073709551616'], ['g', '999999999999999999'], ['g', '-1000000000000']].map(([k, t]) => operand(k, t));
const compared = [['i', '1'], ['r', '1'], ['r', '-0'], ['r', 'NaN'], ['r', 'Infinity'], ['s', '1'], ['s', 'a'],
  ['s', 'ab'], ['s', ''], ['b', 'true'], ['n', 'null'], ['u', 'undefined'], ['g', '1'], ['g', '-5'],
  ['s', '\u{1F600}']].map(([k, t]) => operand(k, t));

// One table row: the operands, then the results, wrapped at 120 columns.
function row(head, results) {
  const first = `    {${head}, {${results.join(', ')}}},`;
  if (first.length <= 120) return first;
  const lines = [`    {${head},`];
  let line = '     {';
  results.forEach((r, i) => {
    const piece = r + (i < results.length - 1 ? ',' : '}},');
    if (line.length + 1 + piece.length > 120 && line !== '     {') {
      lines.push(line);
      line = '      ' + piece;
    } else {
      line += (line.endsWith('{') ? '' : ' ') + piece;
    }
  });
  lines.push(line);
  return lines.join('\n');
}

const which = process.argv[2];
if (which === 'arith') {
  for (const a of numbers) for (const b of numbers) {
    console.log(row(`${cpp(a)}, ${cpp(b)}`, Object.values(binary).map(f => JSON.stringify(show(() => f(a.v, b.v))))));
  }
} else if (which === 'bigint') {
  for (const a of bigints) for (const b of bigints) {
    // Division by 0n gives 0n here (with a line on standard error), not node's RangeError: not taken from node.
    const results = Object.entries(binary).map(([op, f]) =>
        (op === '/' || op === '%') && b.v === 0n ? '"x"' : JSON.stringify(show(() => f(a.v, b.v))));
    console.log(row(`${cpp(a)}, ${cpp(b)}`, results));
  }
} else if (which === 'compare') {
  for (const a of compared) for (const b of compared) {
    console.log(`    {${cpp(a)}, ${cpp(b)}, "${Object.values(compare).map(f => f(a.v, b.v) ? '1' : '0').join('')}"},`);
  }
} else if (which === 'unary') {
  for (const a of [...numbers, ...bigints]) {
    // Unary plus of a BigInt raises the mixing error here, not the conversion error: not taken from node.
    const results = Object.entries(unary).map(([op, f]) =>
        op === '+' && a.k === 'g' ? '"x"' : JSON.stringify(show(() => f(a.v))));
    console.log(row(cpp(a), results));
  }
}

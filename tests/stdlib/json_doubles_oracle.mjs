// Writes 10^5 finite doubles, one a line: the 16 hexadecimal digits of the double's bits and the text
// JSON.stringify gives it. Half are random bit patterns, half random decimal magnitudes from 1e-30 to
// 1e30 (where the layout switches between plain digits and exponents), after a few fixed edge values.
import {writeFileSync} from 'node:fs';

let state = 0x9e3779b97f4a7c15n;
function next64() {  // splitmix64
  state = (state + 0x9e3779b97f4a7c15n) & 0xffffffffffffffffn;
  let z = state;
  z = ((z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n) & 0xffffffffffffffffn;
  z = ((z ^ (z >> 27n)) * 0x94d049bb133111ebn) & 0xffffffffffffffffn;
  return z ^ (z >> 31n);
}
const view = new DataView(new ArrayBuffer(8));
function fromBits(bits) { view.setBigUint64(0, bits); return view.getFloat64(0); }
function bitsOf(d) { view.setFloat64(0, d); return view.getBigUint64(0).toString(16).padStart(16, '0'); }

const values = [0, -0, 1, -1, 0.1, 1e21, 1e20, 123456789012345680000, 1e-6, 1e-7, 1.5e-7, 5e-324, 2.2250738585072014e-308,
                1.7976931348622157e308, 9007199254740993, 0.000001234, 4.35, 100];
while (values.length < 50000) {
  const d = fromBits(next64());
  if (Number.isFinite(d)) values.push(d);
}
while (values.length < 100000) {
  const mantissa = Number(next64() >> 11n) / 2 ** 53;
  const exponent = Number(next64() % 61n) - 30;
  values.push((next64() & 1n ? -1 : 1) * mantissa * 10 ** exponent);
}
writeFileSync(process.argv[2], values.map(d => bitsOf(d) + ' ' + JSON.stringify(d)).join('\n') + '\n');

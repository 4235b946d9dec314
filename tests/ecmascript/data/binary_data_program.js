// The binary data program: a game's JavaScript filling, sorting and viewing typed arrays, writing bytes
// through a DataView and adding atomically. binary_data_program_test.py runs its compiled form in a packed
// game and compares the lines with the ones node prints for this source.
function out(v) { console.log("out: " + v); }
function main() {
  var f = new Float64Array(6);
  for (var i = 0; i < 6; i++) f[i] = (i * 5) % 6 - 2.5;
  out(f.join(" "));
  f.sort();
  out(f.join(" "));
  var s = f.subarray(2, 4);
  s[0] = 100;
  out(f[2] + " " + s.length + " " + s.byteOffset);
  var total = 0;
  for (var j = 0; j < 6; j++) total = total + f[j];
  out(total);
  var b = new ArrayBuffer(8);
  var v = new DataView(b);
  v.setUint16(0, 4660);
  v.setUint16(2, 4660, true);
  out(new Uint8Array(b).join());
  out(Int8Array.of(127, 300, -129).join());
  var c = new Uint8ClampedArray(2);
  c[0] = 300;
  c[1] = 2.5;
  out(c.join());
  var a = new Int8Array(new SharedArrayBuffer(4));
  a[0] = 127;
  out(Atomics.add(a, 0, 1) + " " + a[0]);
  out(f[6] + " " + f.length);
}
main();

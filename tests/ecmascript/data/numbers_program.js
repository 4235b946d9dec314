// The numbers program: a game's JavaScript calling Number, BigInt, Math and Date builtins.
// numbers_program_test.py runs its compiled form in a packed game and compares the lines with the ones
// `TZ=UTC node` prints for this source.
function out(v) { console.log("out: " + v); }
function main() {
  out((255).toString(16));
  out((-2.5).toString(2));
  out((0.1).toString(3));
  out((2.5).toFixed(0));
  out((123.456).toExponential(2));
  out((123.456).toPrecision(4));
  out(BigInt.asUintN(64, BigInt("-1")).toString());
  out(BigInt(1e30).toString(36));
  out(Number(BigInt("1099511627776")));
  out(Math.imul(2147483647, 2));
  out(Math.max() + ":" + Math.clz32(1) + ":" + Math.pow(-8, 0.3333333333333333));
  var d = new Date(2019, 0, 31);
  d.setMonth(1);
  out(d.toISOString());
  out(Date.parse("2020-01-07T10:05:09.123Z"));
  out(new Date(0).toUTCString());
}
main();

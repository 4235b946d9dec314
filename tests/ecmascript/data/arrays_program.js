// The arrays program: a game's JavaScript calling Array and Object builtins. arrays_program_test.py runs
// its compiled form in a packed game and compares the lines with the ones node prints for this source.
function out(v) { console.log("out: " + v); }
function ascending(a, b) { return a - b; }
function twice(x) { return x * 2; }
function add(a, b) { return a + b; }
function main() {
  var a = [5, 1, 4, 2, 3];
  out(a.sort(ascending).join("-"));
  out(a.map(twice).reduce(add, 0));
  out(a.indexOf(4));
  out(a.splice(1, 2).join());
  out(a.join());
  out(Object.keys({x: 1, y: 2}).join());
  out(Array.from(a.entries()).join(";"));
  out([1, [2, [3]]].flat(2).length);
  out(Object.prototype.toString.call(a.values()));
  out(a.includes(5));
}
main();

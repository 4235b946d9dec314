// The collections program: a game's JavaScript using Map, Set and Promise. collections_program_test.py runs
// its compiled form in a packed game. The Map and Set lines must be the ones node prints for this source;
// the promise lines differ from node's on purpose (promise jobs run at once here, node queues them), so the
// test compares them with the order written down beside it.
function out(v) { console.log("out: " + v); }
function visit(v, k) { out(k + "=" + v); }
function step(v) { out("then " + v); return v + 1; }
function main() {
  var m = new Map();
  m.set(1, "a");
  m.set("x", "b");
  m.set(2, "c");
  m.delete("x");
  m.set("x", "d");
  out(m.size);
  m.forEach(visit);
  var s = new Set();
  s.add(3);
  s.add(1);
  s.add(3);
  s.add(2);
  out(s.size + " " + s.has(1) + " " + s.has(4));
  out(Array.from(s.values()).join());
  out(Array.from(m.keys()).join());
  // promise order
  Promise.resolve(1).then(step).then(step);
  out("after");
}
main();

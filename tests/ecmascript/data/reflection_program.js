// The reflection program: a game's JavaScript using JSON, Proxy, Reflect and console.log.
// reflection_program_test.py runs its compiled form in a packed game; every line console.log writes there
// must be the line node writes for this source.
function getTrap(target, key) { return key + "!"; }
function main() {
  var o = JSON.parse('{"a":[1,2.5,"x",true,null],"b":{"c":4294967296,"d":"t\\tu"}}');
  console.log(JSON.stringify(o));
  console.log(JSON.stringify(o, undefined, 2));  // a null replacer is refused here
  console.log(JSON.stringify(o.b, ["d"], "--"));
  var h = {};
  h.get = getTrap;
  var p = new Proxy(o, h);
  console.log(p.a);
  console.log(Reflect.ownKeys(o).join());
  console.log(Reflect.has(p, "b"));
  console.log(JSON.stringify(p));
}
main();

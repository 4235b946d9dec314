// The method closes over an environment object and reads k from it, as the script language's closures do.
function makeMethod(env) {
  return function (x) { return x + env.k; };
}
function closures(n) {
  const method = makeMethod({k: 3});
  let acc = 0;
  for (let i = 0; i < n; i++) acc = method(acc);
  return acc;
}
console.log(closures(10000000));

function sum(n) {
  let s = 0.0;
  for (let i = 0; i < n; i++) s = s + i;
  return s;
}
console.log(sum(100000000).toFixed(0));

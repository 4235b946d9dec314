function arrays(rounds, n) {
  let s = 0.0;
  for (let r = 0; r < rounds; r++) {
    const a = [];
    let v = 0.0;
    for (let i = 0; i < n; i++) {
      a[i] = v;
      v = v + 1.0;
    }
    for (let i = 0; i < n; i++) s = s + a[i];
  }
  return s;
}
console.log(arrays(10, 1000000).toFixed(0));

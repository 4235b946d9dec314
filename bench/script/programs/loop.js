function loop(n) {
  let x = 0.0, acc = 0.0, wraps = 0;
  for (let i = 0; i < n; i++) {
    x = x + 0.5;
    acc = acc + x * 0.25;
    if (x > 100.0) {
      x = x - 100.0;
      wraps = wraps + 1;
    }
  }
  return acc * 8 + wraps;
}
console.log(loop(100000000).toFixed(0));

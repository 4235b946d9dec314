function props(n) {
  const o = {total: 0, step: 3, count: 0};
  for (let i = 0; i < n; i++) {
    o.total = o.total + o.step;
    o.count = o.count + 1;
  }
  return o.total + o.count;
}
console.log(props(10000000));

// 10^6 pushes of Park-Miller reals, map (doubling) and filter (below 2^30), the first occurrences of the
// 10^6 values, then sorts of the 10^6 reals and of 10^5 others by a comparison function (descending).
function bench(n, small) {
  let x = 1.0;
  const a = [];
  for (let i = 0; i < n; i++) {
    x = (x * 16807) % 2147483647;
    a.push(x);
  }
  const b = [];
  for (let i = 0; i < small; i++) {
    x = (x * 16807) % 2147483647;
    b.push(x);
  }
  const m = a.map((e, i) => e + e);
  const f = a.filter((e, i) => e < 1073741824);
  const u = [...new Set(a)];
  a.sort((p, q) => p - q);
  b.sort((p, q) => q - p);
  return a[0] + a[n - 1] + b[0] + b[small - 1] + m.length + m[7] + f.length + u.length;
}
console.log(bench(1000000, 100000).toFixed(0));

function datastructures() {
  const d = [];
  for (let i = 0; i < 10; i++) d.push(String(i));
  const p = [];
  for (let i = 0; i < 10; i++) for (let j = 0; j < 10; j++) p.push(d[i] + d[j]);
  const keys = [];
  for (let a = 0; a < 100; a++) for (let b = 0; b < 100; b++) for (let c = 0; c < 10; c++) keys.push("k" + p[a] + p[b] + d[c]);
  const n = keys.length;
  const map = new Map();
  for (let i = 0; i < n; i++) map.set(keys[i], i);
  let s = 0.0;
  for (let i = 0; i < n; i++) s = s + map.get(keys[i]);
  for (let i = 0; i < n; i++) map.delete(keys[i]);
  const list = [];
  for (let i = 0; i < 1000000; i++) list.push(i);
  for (let i = 0; i < 1000000; i++) s = s + list[i];
  const grid = new Float64Array(1000000);
  for (let r = 0; r < 1000; r++) {
    const hi = Math.min(r + 99, 999);
    for (let x = r; x <= hi; x++) for (let y = r; y <= hi; y++) grid[x + y * 1000] += 1.0;
  }
  for (let x = 0; x < 1000; x++) for (let y = 0; y < 1000; y++) s = s + grid[x + y * 1000];
  return s;
}
console.log(datastructures().toFixed(0));

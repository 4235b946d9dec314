function strings(n) {
  let s = "";
  for (let i = 0; i < n; i++) {
    let line = "";
    for (let j = 0; j < n; j++) line = line + "x";
    s = s + line;
  }
  return s;
}
console.log(strings(1000));

// npm mikktspace's generateTangents on the wavy grid of tangents_bench.cpp (unindexed, the package's input),
// built by the same formula. Prints the mean CPU milliseconds per call over ROUNDS calls after one warm-up.
// usage: node tangents_peer.js PACKAGE_DIR [ROUNDS]
'use strict';
const { generateTangents } = require(require('path').resolve(process.argv[2]));
const rounds = Number(process.argv[3] || 10);
const size = 224;
const vertex = (r, c) => {
  const x = c / 16, z = r / 16;
  const dx = 0.3 * Math.cos(x) * Math.cos(z), dz = -0.3 * Math.sin(x) * Math.sin(z);
  const length = Math.sqrt(dx * dx + 1 + dz * dz);
  return [[x, 0.3 * Math.sin(x) * Math.cos(z), z], [-dx / length, 1 / length, -dz / length], [c / size, r / size]];
};
const corners = size * size * 6;
const position = new Float32Array(corners * 3), normal = new Float32Array(corners * 3);
const texcoord = new Float32Array(corners * 2);
let k = 0;
for (let r = 0; r < size; ++r) {
  for (let c = 0; c < size; ++c) {
    for (const [rr, cc] of [[r, c], [r + 1, c], [r, c + 1], [r, c + 1], [r + 1, c], [r + 1, c + 1]]) {
      const [p, n, t] = vertex(rr, cc);
      position.set(p, k * 3);
      normal.set(n, k * 3);
      texcoord.set(t, k * 2);
      ++k;
    }
  }
}
generateTangents(position, normal, texcoord);
const start = process.cpuUsage();
for (let i = 0; i < rounds; ++i) generateTangents(position, normal, texcoord);
const used = process.cpuUsage(start);
console.log(`mikktspace ${corners / 3} triangles ${((used.user + used.system) / 1000 / rounds).toFixed(2)} ms`);

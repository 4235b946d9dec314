// The node side of the import comparison: reads the grid GLB that gltf_bench's BM_ImportGridGlb writes with
// @gltf-transform/core's NodeIO.readBinary, unindexes the POSITION, NORMAL and TEXCOORD_0 accessors through the
// indices and runs npm mikktspace's generateTangents on the streams. Prints the mean CPU milliseconds per file
// over ROUNDS rounds after one warm-up.
// usage: node import_peer.js MIKKTSPACE_DIR GLTF_TRANSFORM_MODULES GLB [ROUNDS]
'use strict';
const fs = require('fs');
const path = require('path');
const { generateTangents } = require(path.resolve(process.argv[2]));
const { Logger, NodeIO } = require(path.join(path.resolve(process.argv[3]), '@gltf-transform/core'));
const file = process.argv[4];
const rounds = Number(process.argv[5] || 10);
const io = new NodeIO().setLogger(new Logger(Logger.Verbosity.ERROR));

async function importOnce() {
  const document = await io.readBinary(new Uint8Array(fs.readFileSync(file)));
  const primitive = document.getRoot().listMeshes()[0].listPrimitives()[0];
  const position = primitive.getAttribute('POSITION').getArray();
  const normal = primitive.getAttribute('NORMAL').getArray();
  const texcoord = primitive.getAttribute('TEXCOORD_0').getArray();
  const indices = primitive.getIndices().getArray();
  const n = indices.length;
  const p = new Float32Array(n * 3), q = new Float32Array(n * 3), t = new Float32Array(n * 2);
  for (let k = 0; k < n; ++k) {
    const i = indices[k];
    p.set(position.subarray(3 * i, 3 * i + 3), 3 * k);
    q.set(normal.subarray(3 * i, 3 * i + 3), 3 * k);
    t.set(texcoord.subarray(2 * i, 2 * i + 2), 2 * k);
  }
  return generateTangents(p, q, t);
}

(async () => {
  await importOnce();
  const start = process.cpuUsage();
  for (let i = 0; i < rounds; ++i) await importOnce();
  const used = process.cpuUsage(start);
  console.log(`import ${((used.user + used.system) / 1000 / rounds).toFixed(2)} ms`);
})();

// The GLB side of the import comparison in plain node: reads the grid GLB that gltf_bench's BM_ImportGridGlb
// writes, takes its JSON and BIN chunks, unindexes the POSITION, NORMAL and TEXCOORD_0 accessors through the
// indices and runs npm mikktspace's generateTangents on the streams. Prints the mean CPU milliseconds per
// file over ROUNDS rounds after one warm-up.
// usage: node import_peer.js PACKAGE_DIR GLB [ROUNDS]
'use strict';
const fs = require('fs');
const { generateTangents } = require(require('path').resolve(process.argv[2]));
const file = process.argv[3];
const rounds = Number(process.argv[4] || 10);

function importOnce() {
  const bytes = fs.readFileSync(file);
  const jsonLength = bytes.readUInt32LE(12);
  const doc = JSON.parse(bytes.toString('utf8', 20, 20 + jsonLength));
  const binStart = 20 + jsonLength + 8;
  const bin = bytes.buffer.slice(bytes.byteOffset + binStart, bytes.byteOffset + binStart + bytes.readUInt32LE(20 + jsonLength));
  const read = (index, Type, components) => {
    const a = doc.accessors[index], v = doc.bufferViews[a.bufferView];
    return new Type(bin, (v.byteOffset || 0) + (a.byteOffset || 0), a.count * components);
  };
  const primitive = doc.meshes[0].primitives[0];
  const position = read(primitive.attributes.POSITION, Float32Array, 3);
  const normal = read(primitive.attributes.NORMAL, Float32Array, 3);
  const texcoord = read(primitive.attributes.TEXCOORD_0, Float32Array, 2);
  const indices = read(primitive.indices, Uint32Array, 1);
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

importOnce();
const start = process.cpuUsage();
for (let i = 0; i < rounds; ++i) importOnce();
const used = process.cpuUsage(start);
console.log(`import ${((used.user + used.system) / 1000 / rounds).toFixed(2)} ms`);

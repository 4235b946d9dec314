// Runs the npm package mikktspace on unindexed triangles read from a file and writes its tangents.
// usage: node mikktspace_oracle.js PACKAGE_DIR INPUT OUTPUT
// INPUT: uint32 corner count N, then N * 3 positions, N * 3 normals and N * 2 texture coordinates as
// little-endian float32. OUTPUT: N * 4 float32 (x, y, z, sign).
'use strict';
const fs = require('fs');
const { generateTangents } = require(process.argv[2]);
const input = fs.readFileSync(process.argv[3]);
const n = input.readUInt32LE(0);
const floats = new Float32Array(input.buffer.slice(input.byteOffset + 4, input.byteOffset + 4 + n * 8 * 4));
const tangents = generateTangents(floats.slice(0, n * 3), floats.slice(n * 3, n * 6), floats.slice(n * 6, n * 8));
fs.writeFileSync(process.argv[4], Buffer.from(tangents.buffer, tangents.byteOffset, tangents.byteLength));

// The accessor oracle: @gltf-transform/core reads every accessor of a glTF file under node (strides, zero-filled
// and sparse accessors as the library resolves them) and writes one line per accessor, as make_fixtures.py
// writes numpy's: "accessor <index> <count> <components> <values...>", each value the shortest text that reads
// back as the same double.
// usage: node gltf_transform_accessors.mjs MODULES_DIR FILE.gltf OUT.txt
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const [modules, file, output] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(modules), 'oracle.js'));
const { Logger, NodeIO } = require('@gltf-transform/core');

const document = await new NodeIO().setLogger(new Logger(Logger.Verbosity.ERROR)).read(file);
const lines = document.getRoot().listAccessors().map((accessor, i) => {
  const values = Array.from(accessor.getArray() ?? []);
  return ['accessor', i, accessor.getCount(), accessor.getElementSize(), ...values].join(' ');
});
fs.writeFileSync(output, lines.join('\n') + '\n');

// The node-tree oracle of the packed scene game: @gltf-transform/core reads the same scene.gltf under node and
// prints, as one JSON object of label -> value, what the game should print: the node names in the importer's
// order (depth first in the scene's root order), each node's local translation, rotation and scale (a "matrix"
// node decomposed by the library), and the camera's fields. A scene of several roots gets the importer's
// synthetic "Root" first, with the identity transform: that node is this runtime's rule, not the file's.
// Lights are not read here: KHR_lights_punctual is not in the core package.
// usage: node gltf_transform_oracle.mjs MODULES_DIR SCENE.gltf
import path from 'node:path';
import { createRequire } from 'node:module';

const [modules, file] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(modules), 'oracle.js'));
const { Logger, NodeIO } = require('@gltf-transform/core');

const document = await new NodeIO().setLogger(new Logger(Logger.Verbosity.ERROR)).read(file);
const scene = document.getRoot().getDefaultScene() ?? document.getRoot().listScenes()[0];
const nodes = [];
if (scene.listChildren().length > 1) {
  nodes.push({ name: 'Root', t: [0, 0, 0], r: [0, 0, 0, 1], s: [1, 1, 1] });
}
const visit = (node) => {
  nodes.push({ name: node.getName(), t: node.getTranslation(), r: node.getRotation(), s: node.getScale() });
  node.listChildren().forEach(visit);
};
scene.listChildren().forEach(visit);

const out = { 'node count': String(nodes.length) };
nodes.forEach((node, i) => { out[`name ${i}`] = node.name; });
for (const node of nodes) {
  for (const [label, values, fields] of [['position', node.t, 'xyz'], ['rotation', node.r, 'xyzw'],
                                         ['scale', node.s, 'xyz']]) {
    [...fields].forEach((field, k) => { out[`${node.name} ${label} ${field}`] = values[k]; });
  }
}
const camera = document.getRoot().listNodes().map((node) => node.getCamera()).find((c) => c);
if (camera) {
  const projections = { perspective: 0, orthographic: 1 };
  out['camera projection'] = projections[camera.getType()];
  out['camera fovY'] = camera.getYFov();
  out['camera aspectRatio'] = camera.getAspectRatio();
  out['camera near'] = camera.getZNear();
  out['camera far'] = camera.getZFar();
}
console.log(JSON.stringify(out));

// Poses a glTF file's nodes with three.js: GLTFLoader reads the file, an AnimationMixer plays the named clip and
// is set to each time in turn; prints "<t> <node> <tx ty tz> <rx ry rz rw> <sx sy sz>" per time and node.
// usage: node three_pose_oracle.mjs THREE_DIR FILE CLIP NODE[,NODE...] T[,T...]
import fs from 'fs';
import path from 'path';
import { pathToFileURL } from 'url';

const [dir, file, clipName, nodeList, timeList] = process.argv.slice(2);
// The loader reports progress with the browser's event class.
globalThis.ProgressEvent ??= class ProgressEvent { constructor(type, init = {}) { Object.assign(this, { type }, init); } };
const THREE = await import(pathToFileURL(path.join(dir, 'build', 'three.module.js')).href);
const { GLTFLoader } = await import(pathToFileURL(path.join(dir, 'examples', 'jsm', 'loaders', 'GLTFLoader.js')).href);

const gltf = await new Promise((resolve, reject) =>
  new GLTFLoader().parse(fs.readFileSync(file, 'utf8'), '', resolve, reject));
const clip = gltf.animations.find((c) => c.name === clipName);
if (!clip) throw new Error(`no clip ${clipName}`);
const mixer = new THREE.AnimationMixer(gltf.scene);
mixer.clipAction(clip).play();
const lines = [];
for (const t of timeList.split(',').map(Number)) {
  mixer.setTime(t);
  for (const name of nodeList.split(',')) {
    const node = gltf.scene.getObjectByName(name);
    const p = node.position, q = node.quaternion, s = node.scale;
    lines.push([t, name, p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z].join(' '));
  }
}
console.log(lines.join('\n'));

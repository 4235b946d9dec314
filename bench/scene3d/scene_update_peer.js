// Peer of scene_update_bench.cpp: the same 10,001-node hierarchy (a root over 1,000 chains ten deep) and the
// same looping clip (1,000 linear quaternion tracks, three keys each, on the chains' heads), one frame being
// the mixer's update by 1/60 s and the scene's world-matrix update.
// usage: node scene_update_peer.js THREE_FOLDER [frames]   (the package's folder, as scripts/fetch-three.sh makes it)
'use strict';
const path = require('path');
const THREE = require(path.resolve(process.argv[2], 'build', 'three.cjs'));

const chains = 1000, depth = 10;
const frames = Number(process.argv[3] || 2000);
const scene = new THREE.Scene();
const tracks = [];
const s = Math.sin(0.25), k = Math.cos(0.25);
for (let c = 0; c < chains; ++c) {
  let parent = scene;
  for (let d = 0; d < depth; ++d) {
    const node = new THREE.Object3D();
    node.name = `n${c}_${d}`;
    node.position.set(0, 1, 0);
    parent.add(node);
    parent = node;
  }
  tracks.push(new THREE.QuaternionKeyframeTrack(`n${c}_0.quaternion`, [0, 1, 2],
                                                 [0, 0, -s, k, 0, 0, s, k, 0, 0, -s, k]));
}
const clip = new THREE.AnimationClip('sway', 2, tracks);
const mixer = new THREE.AnimationMixer(scene);
mixer.clipAction(clip).setLoop(THREE.LoopRepeat).play();
mixer.update(0);
scene.updateMatrixWorld();

const frame = () => {
  mixer.update(1 / 60);
  scene.updateMatrixWorld();
};
for (let i = 0; i < 200; ++i) frame();  // warm-up
const start = process.hrtime.bigint();
for (let i = 0; i < frames; ++i) frame();
const ns = Number(process.hrtime.bigint() - start) / frames;
console.log(`three ${THREE.REVISION}: ${(ns / 1000).toFixed(1)} us per frame over ${frames} frames`);

// Peer of draw_lists_bench.cpp: the same 10,000 unit boxes on a 22 x 22 x 21 grid with 8 materials (the last
// transparent) and the same four cameras (60 degrees, 16:9, 0.1 to 1000). A frame, per camera: the frustum
// of projection x world inverse, each box's bounding sphere moved to the world and tested with
// Frustum.intersectsSphere, its clip depth for the sort, the visible boxes put in reused render items of an
// opaque and a transparent list, and both lists sorted as three's renderer orders them (material, then depth
// front to back; transparent back to front).
// usage: node draw_lists_peer.js THREE_FOLDER [frames]
'use strict';
const path = require('path');
const THREE = require(path.resolve(process.argv[2], 'build', 'three.cjs'));

const items = 10000;
const frames = Number(process.argv[3] || 500);
const geometry = new THREE.BoxGeometry(1, 1, 1);
geometry.computeBoundingSphere();
const materials = [];
for (let m = 0; m < 8; ++m) materials.push(new THREE.MeshBasicMaterial({transparent: m === 7}));
const scene = new THREE.Scene();
const meshes = [];
for (let i = 0; i < items; ++i) {
  const mesh = new THREE.Mesh(geometry, materials[i % 8]);
  mesh.position.set((i % 22) * 4 - 42, (Math.floor(i / 22) % 22) * 4 - 42, Math.floor(i / 484) * 4 - 40);
  scene.add(mesh);
  meshes.push(mesh);
}
scene.updateMatrixWorld();
const cameras = [[0, 0, 60, 0], [60, 0, 0, Math.PI / 2], [0, 0, -60, Math.PI], [-60, 5, 0, -Math.PI / 2]].map(
    ([x, y, z, yaw]) => {
      const camera = new THREE.PerspectiveCamera(60, 16 / 9, 0.1, 1000);
      camera.position.set(x, y, z);
      camera.rotation.y = yaw;
      camera.updateMatrixWorld();
      return camera;
    });

const frustum = new THREE.Frustum();
const projScreen = new THREE.Matrix4();
const sphere = new THREE.Sphere();
const v = new THREE.Vector4();
const renderItems = [];
const opaque = [], transparent = [];
const byMaterialThenNear = (a, b) => a.material.id !== b.material.id ? a.material.id - b.material.id
                                     : a.z !== b.z ? a.z - b.z : a.id - b.id;
const farFirst = (a, b) => a.z !== b.z ? b.z - a.z : a.id - b.id;

let drawn = 0;
const frame = () => {
  drawn = 0;
  for (const camera of cameras) {
    projScreen.multiplyMatrices(camera.projectionMatrix, camera.matrixWorldInverse);
    frustum.setFromProjectionMatrix(projScreen);
    opaque.length = 0;
    transparent.length = 0;
    let used = 0;
    for (const mesh of meshes) {
      sphere.copy(geometry.boundingSphere).applyMatrix4(mesh.matrixWorld);
      if (!frustum.intersectsSphere(sphere)) continue;
      v.setFromMatrixPosition(mesh.matrixWorld).applyMatrix4(projScreen);
      let item = renderItems[used];
      if (item === undefined) renderItems[used] = item = {id: 0, object: null, material: null, z: 0};
      ++used;
      item.id = mesh.id;
      item.object = mesh;
      item.material = mesh.material;
      item.z = v.z;
      (mesh.material.transparent ? transparent : opaque).push(item);
    }
    opaque.sort(byMaterialThenNear);
    transparent.sort(farFirst);
    drawn += opaque.length + transparent.length;
  }
};
for (let i = 0; i < 50; ++i) frame();  // warm-up
const start = process.hrtime.bigint();
for (let i = 0; i < frames; ++i) frame();
const ns = Number(process.hrtime.bigint() - start) / frames;
console.log(`three ${THREE.REVISION}: ${(ns / 1000).toFixed(1)} us per frame over ${frames} frames, ${drawn} drawn`);

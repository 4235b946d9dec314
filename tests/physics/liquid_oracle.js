// The oracle of the particle tests: a scene of static boxes and one box of water particles on the published
// LiquidFun build, stepped as the runtime's world steps (gravity (0, 10), 10 velocity and position iterations,
// one particle iteration, 1/60 s), printing the particle count and the water's centre every `every` steps.
//   node liquid_oracle.js PACKAGE_DIR SCENE_JSON
// SCENE_JSON: {"radius": r, "water": [cx, cy, hx, hy], "walls": [[cx, cy, hx, hy], ...], "steps": n,
//              "every": k, "timing": bool}; metres.
'use strict';
const path = require('path');
const packageDir = path.resolve(process.argv[2]);
const sceneText = process.argv[3];
const scene = JSON.parse(sceneText);
const fs = require('fs');
// The module is handed its WebAssembly bytes: under Node it would otherwise fetch them by a file path.
const factory = require(path.join(packageDir, 'dist', 'umd', 'Box2D.js'));
factory({wasmBinary: fs.readFileSync(path.join(packageDir, 'dist', 'umd', 'Box2D.wasm'))}).then((b2) => {
  const world = new b2.b2World(new b2.b2Vec2(0, 10));
  for (const [cx, cy, hx, hy] of scene.walls) {
    const def = new b2.b2BodyDef();
    def.set_position(new b2.b2Vec2(cx, cy));
    const body = world.CreateBody(def);
    const box = new b2.b2PolygonShape();
    box.SetAsBox(hx, hy);
    body.CreateFixture(box, 0);
  }
  const systemDef = new b2.b2ParticleSystemDef();
  systemDef.set_lifetimeGranularity(1 / 60);
  const system = world.CreateParticleSystem(systemDef);
  system.SetRadius(scene.radius);
  if (scene.maxCount) system.SetMaxParticleCount(scene.maxCount);
  const [cx, cy, hx, hy] = scene.water;
  const groupDef = new b2.b2ParticleGroupDef();
  const shape = new b2.b2PolygonShape();
  shape.SetAsBox(hx, hy);
  groupDef.set_shape(shape);
  groupDef.set_position(new b2.b2Vec2(cx, cy));
  const group = system.CreateParticleGroup(groupDef);
  const report = (step) => {
    const c = group.GetCenter();
    console.log(`${step} ${system.GetParticleCount()} ${c.get_x().toFixed(5)} ${c.get_y().toFixed(5)}`);
  };
  report(0);
  const started = process.cpuUsage();
  for (let step = 1; step <= scene.steps; ++step) {
    world.Step(1 / 60, 10, 10, 1);
    if (step % scene.every === 0) report(step);
  }
  if (scene.timing) {
    const used = process.cpuUsage(started);
    console.log(`cpu ${(used.user + used.system) / 1000} ms`);
  }
});

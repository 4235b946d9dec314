// The peer of BM_RecordBindGroupDraws: npm webgpu (Dawn for node) on the same Vulkan driver, 10,000 setBindGroup
// and draw(3) pairs recorded in one render pass and submitted, timed from the encoder's creation to the
// submit's return. Prints "node record ms <wall> cpu <process CPU>".
// usage: node record_peer.mjs PACKAGE_DIR
const { create, globals } = await import(process.argv[2] + '/index.js');
Object.assign(globalThis, globals);
const kPairs = 10000;
const gpu = create(['backend=vulkan']);
const adapter = await gpu.requestAdapter();
const device = await adapter.requestDevice();
const code = `@group(0) @binding(0) var<uniform> tint: vec4f;
@vertex fn vs(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
  var p = array<vec2f, 3>(vec2f(-0.5, -0.5), vec2f(0.5, -0.5), vec2f(0.0, 0.5));
  return vec4f(p[i], 0.0, 1.0);
}
@fragment fn fs() -> @location(0) vec4f { return tint; }
`;
const module = device.createShaderModule({ code });
const pipeline = device.createRenderPipeline({ layout: 'auto', vertex: { module },
  fragment: { module, targets: [{ format: 'rgba8unorm' }] } });
const uniform = device.createBuffer({ size: 16, usage: GPUBufferUsage.UNIFORM | GPUBufferUsage.COPY_DST });
device.queue.writeBuffer(uniform, 0, new Float32Array([1, 0.5, 0, 1]));
const group = device.createBindGroup({ layout: pipeline.getBindGroupLayout(0),
  entries: [{ binding: 0, resource: { buffer: uniform } }] });
const texture = device.createTexture({ size: [64, 64], format: 'rgba8unorm', usage: GPUTextureUsage.RENDER_ATTACHMENT });
const passDescriptor = { colorAttachments: [{ view: texture.createView(), clearValue: [0, 0, 1, 1],
  loadOp: 'clear', storeOp: 'store' }] };
let failed = null;
device.onuncapturederror = (e) => { failed = e.error.message; };
const cpuStart = process.cpuUsage();
const start = performance.now();
const encoder = device.createCommandEncoder();
const pass = encoder.beginRenderPass(passDescriptor);
pass.setPipeline(pipeline);
for (let pair = 0; pair < kPairs; ++pair) {
  pass.setBindGroup(0, group);
  pass.draw(3);
}
pass.end();
device.queue.submit([encoder.finish()]);
const total = performance.now() - start;
const cpu = process.cpuUsage(cpuStart);
await device.queue.onSubmittedWorkDone();
if (failed) throw new Error(failed);
console.log('node record ms ' + total.toFixed(1) + ' cpu ' + ((cpu.user + cpu.system) / 1000).toFixed(1));
process.exit(0);

// The peer of BM_DispatchAsyncAndRead: npm webgpu (Dawn for node) on the same Vulkan driver, 1,000 rounds of
// a dispatch of the same shader over 1,024 floats, a copy to a staging buffer, mapAsync and a read of the
// floats. Prints "node rounds ms <total>".
// usage: node node_peer.mjs PACKAGE_DIR
const { create, globals } = await import(process.argv[2] + '/index.js');
Object.assign(globalThis, globals);
const kFloats = 1024, kRounds = 1000;
const gpu = create(['backend=vulkan']);
const adapter = await gpu.requestAdapter();
const device = await adapter.requestDevice();
const code = `@group(0) @binding(0) var<storage, read> input: array<f32>;
@group(0) @binding(1) var<storage, read_write> output: array<f32>;
@compute @workgroup_size(64) fn main(@builtin(global_invocation_id) id: vec3u) {
  output[id.x] = input[id.x] * 2.0 + 1.0;
}`;
const pipeline = device.createComputePipeline({ layout: 'auto', compute: { module: device.createShaderModule({ code }), entryPoint: 'main' } });
const input = device.createBuffer({ size: kFloats * 4, usage: GPUBufferUsage.STORAGE | GPUBufferUsage.COPY_DST });
const output = device.createBuffer({ size: kFloats * 4, usage: GPUBufferUsage.STORAGE | GPUBufferUsage.COPY_SRC });
const staging = device.createBuffer({ size: kFloats * 4, usage: GPUBufferUsage.MAP_READ | GPUBufferUsage.COPY_DST });
device.queue.writeBuffer(input, 0, Float32Array.from({ length: kFloats }, (_, i) => i));
const group = device.createBindGroup({ layout: pipeline.getBindGroupLayout(0), entries: [
  { binding: 0, resource: { buffer: input } }, { binding: 1, resource: { buffer: output } }] });
let last = 0;
const start = performance.now();
for (let round = 0; round < kRounds; ++round) {
  const encoder = device.createCommandEncoder();
  const pass = encoder.beginComputePass();
  pass.setPipeline(pipeline);
  pass.setBindGroup(0, group);
  pass.dispatchWorkgroups(kFloats / 64);
  pass.end();
  encoder.copyBufferToBuffer(output, 0, staging, 0, kFloats * 4);
  device.queue.submit([encoder.finish()]);
  await staging.mapAsync(GPUMapMode.READ);
  const floats = Array.from(new Float32Array(staging.getMappedRange()));
  last = floats[kFloats - 1];
  staging.unmap();
}
const total = performance.now() - start;
if (last !== (kFloats - 1) * 2 + 1) throw new Error('wrong result ' + last);
console.log('node rounds ms ' + total.toFixed(1));
process.exit(0);

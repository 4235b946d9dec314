// The peer of BM_WriteBufferArray: npm webgpu (Dawn for node) on the same Vulkan driver, 100 queue writes of a
// 262,144-element array converted with `new Float32Array(array)` each time, then a map to check the last one.
// Prints "node writes ms <wall> cpu <process CPU>".
// usage: node writebuffer_peer.mjs PACKAGE_DIR
const { create, globals } = await import(process.argv[2] + '/index.js');
Object.assign(globalThis, globals);
const kElements = 262144, kWrites = 100;
const gpu = create(['backend=vulkan']);
const adapter = await gpu.requestAdapter();
const device = await adapter.requestDevice();
const buffer = device.createBuffer({ size: kElements * 4, usage: GPUBufferUsage.MAP_READ | GPUBufferUsage.COPY_DST });
const array = Array.from({ length: kElements }, (_, i) => i * 0.5);
const cpuStart = process.cpuUsage();
const start = performance.now();
for (let write = 0; write < kWrites; ++write) device.queue.writeBuffer(buffer, 0, new Float32Array(array));
const total = performance.now() - start;
const cpu = process.cpuUsage(cpuStart);
await buffer.mapAsync(GPUMapMode.READ);
const last = new Float32Array(buffer.getMappedRange())[kElements - 1];
if (last !== (kElements - 1) * 0.5) throw new Error('wrong result ' + last);
console.log('node writes ms ' + total.toFixed(1) + ' cpu ' + ((cpu.user + cpu.system) / 1000).toFixed(1));
process.exit(0);

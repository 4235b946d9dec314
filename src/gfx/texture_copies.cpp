// Texture writes, read-backs, depth copies and mipmaps.
#include "gfx/texture_copies.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "gfx/render_batch.h"
#include "gfx/render_commit.h"
#include "gfx/render_device.h"
#include "gfx/texture_table.h"
#include "gfx/transient_buffers.h"
#include "gfx/webgpu_access.h"

namespace zt {

namespace {

// Moves texels between CPU memory and WebGPU textures, and builds mip chains on the GPU. The
// id-based entry points look up the store's entry and pick a path from its format: colour data is
// copied directly, while depth goes through a temporary R32Float texture and a small shader pass.
// Read-backs submit their work, wait for the queue, then map a staging buffer whose padded rows
// are copied out one by one. Pipelines live in the render device, so the helpers need its `api`,
// `device` and `queue` set. A read must first push pending clears, draws and held writes to the
// queue, since the copy has its own command buffer.
constexpr uint32_t kRowAlignment = 256;

// Needs no vertex buffer: six vertex indices pick the corners of two triangles covering clip
// space. Clip-space top left (-1, 1) gets uv (0, 0), so the first row of the source lands at the
// top of the target.
const char kDepthWriteVertexWGSL[] = R"(struct Out {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
};

@vertex
fn main(@builtin(vertex_index) i: u32) -> Out {
  var corners = array<vec2<f32>, 6>(vec2<f32>(-1.0, 1.0), vec2<f32>(1.0, 1.0), vec2<f32>(-1.0, -1.0),
                                    vec2<f32>(-1.0, -1.0), vec2<f32>(1.0, 1.0), vec2<f32>(1.0, -1.0));
  var uvs = array<vec2<f32>, 6>(vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 0.0), vec2<f32>(0.0, 1.0),
                                vec2<f32>(0.0, 1.0), vec2<f32>(1.0, 0.0), vec2<f32>(1.0, 1.0));
  var out: Out;
  out.position = vec4<f32>(corners[i], 0.0, 1.0);
  out.uv = uvs[i];
  return out;
}
)";

// The fragment writes no colour, just depth, which replaces the quad's own z of 0. At a pixel
// centre the uv times the size truncates back to the pixel's index: column 3 of 8 has uv 3.5 / 8,
// giving 3.5 and then 3. This holds only when source and target have the same size.
const char kDepthWriteFragmentWGSL[] = R"(@group(0) @binding(0) var floatTexture: texture_2d<f32>;

@fragment
fn main(@location(0) uv: vec2<f32>) -> @builtin(frag_depth) f32 {
  let size = vec2<f32>(textureDimensions(floatTexture));
  return textureLoad(floatTexture, vec2<i32>(uv * size), 0).r;
}
)";

// A 2 by 2 box filter: texel (3, 1) of the next level averages columns 6 and 7 of rows 2 and 3. A
// level 5 wide has a next level 2 wide, fed by columns 0 to 3, so the loads for a real output
// texel stay inside the previous level. Invocations past the edge store nothing, because WGSL
// drops out-of-range texture stores.
const char kMipmapWGSL[] = R"(@group(0) @binding(0) var previousMipLevel: texture_2d<f32>;
@group(0) @binding(1) var nextMipLevel: texture_storage_2d<rgba8unorm, write>;

@compute @workgroup_size(8, 8)
fn computeMipMap(@builtin(global_invocation_id) id: vec3<u32>) {
  let base = 2u * id.xy;
  let sum = textureLoad(previousMipLevel, base, 0) + textureLoad(previousMipLevel, base + vec2<u32>(0u, 1u), 0) +
            textureLoad(previousMipLevel, base + vec2<u32>(1u, 0u), 0) +
            textureLoad(previousMipLevel, base + vec2<u32>(1u, 1u), 0);
  textureStore(nextMipLevel, id.xy, sum * 0.25);
}
)";

// Copies depth into the red channel of a float texture, which a buffer copy can then read. The
// size test skips the invocations that exist only because the dispatch is rounded up to whole 8 by
// 8 groups.
const char kDepthReadWGSL[] = R"(@group(0) @binding(0) var depthTexture: texture_depth_2d;
@group(0) @binding(1) var floatTexture: texture_storage_2d<r32float, write>;

@compute @workgroup_size(8, 8)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
  let size = textureDimensions(depthTexture);
  if (id.x < size.x && id.y < size.y) {
    let depth = textureLoad(depthTexture, id.xy, 0);
    textureStore(floatTexture, id.xy, vec4<f32>(depth, 0.0, 0.0, 0.0));
  }
}
)";

RenderDevice& Device() { return GetRenderDevice(); }
// Dereferences the device's `api` pointer, so the device must have been given its function table
// before a helper here runs.
const wgpu::Api& Api() { return *GetRenderDevice().api; }

// The view does not own the characters; `kStrlen` makes the length run to the terminating zero, so
// the text must be terminated and outlive the call that takes it.
wgpu::StringView View(const char* text) { return {text, wgpu::kStrlen}; }

// Texels a staging row holds: the width rounded up so that a row is a multiple of 256 bytes.
uint32_t PaddedWidth(int32_t width, int32_t bytes_per_texel) {
  // WebGPU wants `bytesPerRow` to be a multiple of 256 when a command encoder copies between a
  // buffer and a texture. Texel sizes must divide 256, as 1, 2, 4, 8 and 16 do, and must not be 0,
  // since the next line divides by this result.
  const uint32_t per_row = kRowAlignment / static_cast<uint32_t>(bytes_per_texel);
  // For 100 texels of 4 bytes a step is 64 texels, so (100 + 63) / 64 * 64 gives 128 texels, or
  // 512 bytes. A width of 0 stays 0.
  return (static_cast<uint32_t>(width) + per_row - 1) / per_row * per_row;
}

// A rectangle whose sizes are not negative and whose bytes fit in 31 bits.
bool SoundRectangle(int32_t width, int32_t height, int32_t bytes_per_texel) {
  // Tested first because the padding below converts the width to unsigned, where a negative value
  // would turn into a huge one.
  if (width < 0 || height < 0) return false;
  // Counts the padded rows, not the tight ones, as those are what gets allocated. A 16384 by 16384
  // rectangle passes at 4 bytes a texel (2^30) and is refused at 8 (2^31, one above the limit).
  const uint64_t bytes = uint64_t{PaddedWidth(width, bytes_per_texel)} * static_cast<uint64_t>(height) *
                         static_cast<uint64_t>(bytes_per_texel);
  return bytes <= 0x7FFFFFFFu;
}

wgpu::ShaderModule Module(const char* label, const char* wgsl) {
  // The WGSL source is a chained extension of the module descriptor. Both are locals, which is
  // enough because the create call reads them before it returns.
  wgpu::ShaderSourceWGSL source;
  source.code = View(wgsl);
  wgpu::ShaderModuleDescriptor descriptor;
  descriptor.nextInChain = &source.chain;
  descriptor.label = View(label);
  return Api().DeviceCreateShaderModule(Device().device, &descriptor);
}

// Entries carry their own binding numbers, which must agree with the `@binding` values in the
// shader that uses the layout.
wgpu::BindGroupLayout Layout(const std::vector<wgpu::BindGroupLayoutEntry>& entries) {
  wgpu::BindGroupLayoutDescriptor descriptor;
  descriptor.entryCount = entries.size();
  descriptor.entries = entries.data();
  return Api().DeviceCreateBindGroupLayout(Device().device, &descriptor);
}

wgpu::PipelineLayout PipelineLayoutOf(wgpu::BindGroupLayout layout) {
  wgpu::PipelineLayoutDescriptor descriptor;
  descriptor.bindGroupLayoutCount = 1;
  // Points at the by-value parameter, which lives until the create call has returned. The one
  // layout becomes group 0, the group all the shaders here declare.
  descriptor.bindGroupLayouts = &layout;
  return Api().DeviceCreatePipelineLayout(Device().device, &descriptor);
}

// `sample_type` has to suit both the shader's declaration and the texture's format: a depth
// texture, a filterable float or an unfilterable float.
wgpu::BindGroupLayoutEntry TextureEntry(uint32_t binding, wgpu::Flags stage, uint32_t sample_type) {
  wgpu::BindGroupLayoutEntry entry;
  entry.binding = binding;
  entry.visibility = stage;
  entry.texture.sampleType = sample_type;
  entry.texture.viewDimension = wgpu::kViewDimension2D;
  return entry;
}

// Write-only storage, visible to compute shaders alone. The format is part of the layout, so it
// must match the format named in the shader's `texture_storage_2d` and that of the view bound to
// it.
wgpu::BindGroupLayoutEntry StorageEntry(uint32_t binding, uint32_t format) {
  wgpu::BindGroupLayoutEntry entry;
  entry.binding = binding;
  entry.visibility = wgpu::shader_stage::kCompute;
  entry.storageTexture.access = wgpu::kStorageWriteOnly;
  entry.storageTexture.format = format;
  entry.storageTexture.viewDimension = wgpu::kViewDimension2D;
  return entry;
}

wgpu::ComputePipeline ComputePipelineOf(const char* label, const char* module_label, const char* wgsl,
                                        const char* entry_point, wgpu::BindGroupLayout layout) {
  const wgpu::Api& api = Api();
  wgpu::ShaderModule module = Module(module_label, wgsl);
  wgpu::PipelineLayout pipeline_layout = PipelineLayoutOf(layout);
  wgpu::ComputePipelineDescriptor descriptor;
  descriptor.label = View(label);
  descriptor.layout = pipeline_layout;
  descriptor.compute.module = module;
  descriptor.compute.entryPoint = View(entry_point);
  wgpu::ComputePipeline pipeline = api.DeviceCreateComputePipeline(Device().device, &descriptor);
  // The pipeline keeps its own references to what it was built from, so the local handles can go
  // now. The bind group layout is not released here: it belongs to `CopyPipelines`, and later bind
  // groups are made from it.
  api.PipelineLayoutRelease(pipeline_layout);
  api.ShaderModuleRelease(module);
  return pipeline;
}

CopyPipelines& Pipelines() {
  RenderDevice& d = Device();
  // Set on each access because `Release` clears it. Pipelines built after a release therefore
  // still have the table that their own release needs.
  d.copy_pipelines.api = d.api;
  return d.copy_pipelines;
}

// The depth-write pass: a full-target quad whose fragments take their depth from a float texture.
CopyPipelines& DepthWritePipeline() {
  CopyPipelines& p = Pipelines();
  // The pipeline handle marks the whole set as built, so it is assigned after its layout, and
  // later calls return at once.
  if (p.depth_write != nullptr) return p;
  const wgpu::Api& api = Api();
  // R32Float cannot be filtered, so the binding takes unfilterable floats; the shader only loads texels.
  p.depth_write_layout = Layout({TextureEntry(0, wgpu::shader_stage::kFragment, wgpu::kSampleUnfilterableFloat)});
  wgpu::ShaderModule vertex = Module("CopyBufferToDepthTextureVertexShader", kDepthWriteVertexWGSL);
  wgpu::ShaderModule fragment = Module("CopyBufferToDepthTextureFragmentShader", kDepthWriteFragmentWGSL);
  wgpu::PipelineLayout layout = PipelineLayoutOf(p.depth_write_layout);
  wgpu::RenderPipelineDescriptor descriptor;
  descriptor.layout = layout;
  descriptor.vertex.module = vertex;
  descriptor.vertex.entryPoint = View("main");
  descriptor.primitive.topology = wgpu::kTopologyTriangleList;
  descriptor.primitive.frontFace = wgpu::kFrontFaceCCW;
  // Both triangles of the quad wind clockwise while the front face is counter-clockwise, so
  // culling back faces would drop the whole quad.
  descriptor.primitive.cullMode = wgpu::kCullNone;
  wgpu::DepthStencilState depth;
  depth.format = wgpu::kFormatDepth24PlusStencil8;
  depth.depthWriteEnabled = wgpu::kOptionalTrue;
  // With the compare set to always, the incoming depth replaces what is there, whatever its value.
  // A less-than test against the cleared 1.0 would lose source texels that are exactly 1.0.
  depth.depthCompare = wgpu::kCompareAlways;
  descriptor.depthStencil = &depth;
  wgpu::FragmentState fragment_state;
  fragment_state.module = fragment;
  fragment_state.entryPoint = View("main");
  descriptor.fragment = &fragment_state;
  p.depth_write = api.DeviceCreateRenderPipeline(Device().device, &descriptor);
  api.PipelineLayoutRelease(layout);
  api.ShaderModuleRelease(vertex);
  api.ShaderModuleRelease(fragment);
  return p;
}

// Built on first use, like the depth-write set. Binding 0 is the level being read and binding 1
// the level being written, the order in which `GenerateMipmaps` passes its views.
CopyPipelines& MipmapPipeline() {
  CopyPipelines& p = Pipelines();
  if (p.mipmap != nullptr) return p;
  p.mipmap_layout = Layout({TextureEntry(0, wgpu::shader_stage::kCompute, wgpu::kSampleFloat),
                            StorageEntry(1, wgpu::kFormatRGBA8Unorm)});
  p.mipmap = ComputePipelineOf("MipmapPipeline", "MipmapShader", kMipmapWGSL, "computeMipMap", p.mipmap_layout);
  return p;
}

// Binding 0 takes a depth view and binding 1 the R32Float texture that receives the values. WebGPU
// does not allow the depth of a 24-bit depth format to be copied to a buffer, hence the shader.
CopyPipelines& DepthReadPipeline() {
  CopyPipelines& p = Pipelines();
  if (p.depth_read != nullptr) return p;
  p.depth_read_layout = Layout({TextureEntry(0, wgpu::shader_stage::kCompute, wgpu::kSampleDepth),
                                StorageEntry(1, wgpu::kFormatR32Float)});
  p.depth_read = ComputePipelineOf("CopyDepthTextureToBufferPipeline", "CopyDepthTextureToBufferShader", kDepthReadWGSL,
                                   "main", p.depth_read_layout);
  return p;
}

// Binding numbers come from the position in the list, so callers must pass the views in the order
// of the shader's `@binding` values: here the source first and the destination second.
wgpu::BindGroup BindGroupOf(wgpu::BindGroupLayout layout, std::initializer_list<wgpu::TextureView> views) {
  std::vector<wgpu::BindGroupEntry> entries;
  uint32_t binding = 0;
  for (wgpu::TextureView view : views) {
    wgpu::BindGroupEntry entry;
    entry.binding = binding++;
    entry.textureView = view;
    entries.push_back(entry);
  }
  wgpu::BindGroupDescriptor descriptor;
  descriptor.layout = layout;
  descriptor.entryCount = entries.size();
  descriptor.entries = entries.data();
  return Api().DeviceCreateBindGroup(Device().device, &descriptor);
}

// Makes a single-layer texture that the caller owns. The number of mip levels is fixed at
// creation, which is why adding mipmaps later means a new texture.
wgpu::Texture MakeTexture(const char* label, int32_t width, int32_t height, uint32_t format, wgpu::Flags usage,
                          uint32_t mip_levels = 1) {
  wgpu::TextureDescriptor descriptor;
  descriptor.label = View(label);
  descriptor.size = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
  descriptor.format = format;
  descriptor.usage = usage;
  descriptor.mipLevelCount = mip_levels;
  return Api().DeviceCreateTexture(Device().device, &descriptor);
}

// Takes over the encoder: it is finished, submitted and released here, so the caller must not
// touch it afterwards. With `wait` set the call goes through `SubmitAndWait`; otherwise it returns
// while the GPU may still be working.
void Finish(wgpu::CommandEncoder encoder, bool wait) {
  NoteTexturesWritten();
  const wgpu::Api& api = Api();
  wgpu::CommandBuffer commands = api.CommandEncoderFinish(encoder, nullptr);
  if (wait) {
    SubmitAndWait(1, &commands);
  } else {
    api.QueueSubmit(Device().queue, 1, &commands);
  }
  api.CommandBufferRelease(commands);
  api.CommandEncoderRelease(encoder);
}

// The mapping's status.
void OnMapped(uint32_t status, wgpu::StringView, void* userdata, void*) {
  // Takes back the reference handed over through `userdata1`, which keeps the wait state alive
  // even if `MapForReading` has already returned.
  const SharedWaitRef<uint32_t> wait = TakeCallbackReference<uint32_t>(userdata);
  // The status is stored before `done` is set, because the waiter reads the payload as soon as it
  // sees `done`.
  wait->payload = status;
  wait->done = true;
}

// Maps the buffer for reading and waits at most about ten seconds: blocked on the mapping's future when the
// instance allows timed waits (the wait ends when the queue reaches the mapping, not at the next poll),
// else polling with a sleep that doubles (1 ms, 2 ms ... at most 16 ms). True when the mapping succeeded.
bool MapForReading(wgpu::Buffer buffer, uint64_t size) {
  RenderDevice& d = Device();
  const wgpu::Api& api = *d.api;
  // Shared with the callback, which may come after the wait gave up.
  const auto wait = std::make_shared<SharedWait<uint32_t>>();
  wgpu::CallbackInfo<wgpu::BufferMapCallback> callback;
  // In this mode the callback runs inside `InstanceProcessEvents` or `InstanceWaitAny`, so one of
  // them has to be called for `done` to change.
  callback.mode = wgpu::kAllowProcessEvents;
  callback.callback = OnMapped;
  callback.userdata1 = CallbackReference(wait);
  const wgpu::Future future = api.BufferMapAsync(buffer, wgpu::map_mode::kRead, 0, static_cast<size_t>(size), callback);
  if (d.timed_wait && api.InstanceWaitAny != nullptr) {
    wgpu::FutureWaitInfo info;
    info.future = future;
    constexpr uint64_t kTenSeconds = 10'000'000'000ull;
    // A success needs `done` as well, since the payload means nothing until the callback has run.
    // Any other outcome falls through to the polling loop instead of failing here.
    if (api.InstanceWaitAny(d.instance, 1, &info, kTenSeconds) == wgpu::kWaitSuccess && wait->done) {
      return wait->payload == wgpu::kMapSuccess;
    }
  }
  int32_t sleep_ms = 1;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!wait->done && std::chrono::steady_clock::now() < give_up) {
    api.DeviceTick(d.device);
    api.InstanceProcessEvents(d.instance);
    // Checked again right after the events are processed, so a mapping that has just completed
    // does not cost another sleep.
    if (wait->done) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
    sleep_ms = std::min(sleep_ms * 2, 16);
  }
  // The payload is looked at only once `done` is set; a wait that ran out gives false, the same as
  // a failed mapping.
  return wait->done && wait->payload == wgpu::kMapSuccess;
}

// Swaps bytes 0 and 2 of each 4-byte texel and leaves green and alpha alone. The swap is its own
// inverse, so writes and read-backs share it.
void SwapRedBlue(uint8_t* texels, size_t count) {
  for (size_t i = 0; i < count; ++i) std::swap(texels[4 * i], texels[4 * i + 2]);
}

}  // namespace

// Can be called repeatedly: handles are nulled as they are released and `api` last, so a second
// call, such as the destructor's after an explicit one, returns at once. Nulling the pipelines
// also makes the getters build them again on next use.
void CopyPipelines::Release() {
  if (api == nullptr) return;
  for (wgpu::BindGroupLayout* l : {&depth_write_layout, &mipmap_layout, &depth_read_layout}) {
    if (*l != nullptr) api->BindGroupLayoutRelease(*l);
    *l = nullptr;
  }
  if (depth_write != nullptr) api->RenderPipelineRelease(depth_write);
  for (wgpu::ComputePipeline* c : {&mipmap, &depth_read}) {
    if (*c != nullptr) api->ComputePipelineRelease(*c);
    *c = nullptr;
  }
  depth_write = nullptr;
  api = nullptr;
}

// Never returns 0, so the result can be passed to the padding arithmetic. Codes 7 and 8 would fall
// into the default of 1, but `Render_WriteTextureRegion` sends them to the depth path before
// asking.
int32_t BytesPerTexelOfCode(int32_t code) {
  switch (code) {
    case 6:
    case 10: return 4;
    case 9:
    case 11:
    case 13: return 2;
    case 14: return 8;
    case 15: return 16;
    default: return 1;
  }
}

// The 0 for other formats is a refusal, which `Render_ReadPixels` tests before it starts a copy.
int32_t BytesPerTexelOfFormat(uint32_t format) {
  switch (format) {
    case wgpu::kFormatR8Unorm: return 1;
    case wgpu::kFormatR16Float:
    case wgpu::kFormatRG8Unorm: return 2;
    case wgpu::kFormatR32Float:
    case wgpu::kFormatRGBA8Unorm:
    case wgpu::kFormatBGRA8Unorm: return 4;
    case wgpu::kFormatRGBA16Float: return 8;
    case wgpu::kFormatRGBA32Float: return 16;
    default: return 0;
  }
}

void SubmitAndWait(size_t count, const wgpu::CommandBuffer* buffers) {
  NoteTexturesWritten();
  RenderDevice& d = Device();
  const wgpu::Api& api = *d.api;
  api.QueueSubmit(d.queue, count, buffers);
  // A mapping resolves only after the work submitted before it: waiting for a one-word buffer's mapping
  // waits for the queue.
  wgpu::BufferDescriptor descriptor;
  descriptor.usage = wgpu::buffer_usage::kMapRead | wgpu::buffer_usage::kCopyDst;
  descriptor.size = 4;
  // The fence is created and mapped after the submit above; mapping it earlier would not wait for
  // that work. Its contents are never read.
  wgpu::Buffer fence = api.DeviceCreateBuffer(d.device, &descriptor);
  // Only a mapped buffer is unmapped. The mapping's result is not passed on, so a wait that ran
  // out returns to the caller like one that finished.
  if (MapForReading(fence, 4)) api.BufferUnmap(fence);
  api.BufferDestroy(fence);
  api.BufferRelease(fence);
}

bool CopyBufferToTexture(wgpu::Texture texture, uint32_t format, const uint8_t* pixels, int32_t x, int32_t y,
                         int32_t width, int32_t height, int32_t mip_level, int32_t bytes_per_texel) {
  // The check covers the handles and the size of the rectangle. The origin and mip level go to the
  // queue as given, so the caller must supply ones that fit the texture.
  if (texture == nullptr || pixels == nullptr || !SoundRectangle(width, height, bytes_per_texel)) return false;
  // An empty rectangle counts as done, and nothing is queued for it.
  if (width == 0 || height == 0) return true;
  const wgpu::Api& api = Api();
  const uint32_t padded = PaddedWidth(width, bytes_per_texel);
  const size_t row_bytes = static_cast<size_t>(padded) * static_cast<size_t>(bytes_per_texel);
  const size_t source_row = static_cast<size_t>(width) * static_cast<size_t>(bytes_per_texel);
  // Rows that need padding, or red and blue swapped for BGRA targets, gather in the device's reused scratch
  // block; others go as they are. Either way through the queue's own upload memory.
  const uint8_t* rows = pixels;
  size_t rows_size = row_bytes * static_cast<size_t>(height);
  // 64 RGBA texels make exactly 256 bytes and go straight from the caller's memory, while 100
  // texels make 400 bytes and need 512. BGRA always takes the scratch block, because the caller's
  // pixels are const and cannot be swapped in place.
  if (row_bytes != source_row || format == wgpu::kFormatBGRA8Unorm) {
    std::vector<uint8_t>& block = Device().upload_scratch;
    block.resize(rows_size);
    for (int32_t row = 0; row < height; ++row) {
      uint8_t* to_row = block.data() + static_cast<size_t>(row) * row_bytes;
      std::memcpy(to_row, pixels + static_cast<size_t>(row) * source_row, source_row);
      // The scratch block is reused, so the tail of the row may hold bytes from an earlier upload;
      // zeroing it gives the padding a fixed value.
      std::memset(to_row + source_row, 0, row_bytes - source_row);
      if (format == wgpu::kFormatBGRA8Unorm) SwapRedBlue(to_row, static_cast<size_t>(width));
    }
    rows = block.data();
  }
  wgpu::TexelCopyTextureInfo to;
  to.texture = texture;
  to.mipLevel = static_cast<uint32_t>(mip_level);
  to.origin = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0};
  wgpu::TexelCopyBufferLayout layout;
  layout.bytesPerRow = static_cast<uint32_t>(row_bytes);
  layout.rowsPerImage = static_cast<uint32_t>(height);
  const wgpu::Extent3D size{static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
  // WebGPU copies the data during this call, so the scratch block and the caller's pixels are free
  // for reuse once it returns.
  api.QueueWriteTexture(Device().queue, &to, rows, rows_size, &layout, &size);
  NoteTexturesWritten();
  return true;
}

bool CopyBufferToDepthTexture(GPUTextureEntry& entry, int32_t id, const uint8_t* pixels, int32_t x, int32_t y,
                              int32_t width, int32_t height, int32_t) {
  // A partial rectangle cannot work here: the pass clears the whole target, the quad covers all of
  // it, and the shader scales by the source's full size. Multisampled targets are refused because
  // the pipeline and the source are single-sampled.
  if (x != 0 || y != 0 || width != entry.width || height != entry.height || entry.sample_count > 1 ||
      pixels == nullptr || !SoundRectangle(width, height, 4)) {
    return false;
  }
  // Every texel is written: depth the passes left out is never read.
  DropDeferredDepth(id);
  const wgpu::Api& api = Api();
  wgpu::Texture source = MakeTexture("CopyBufferToDepthTextureTexture", width, height, wgpu::kFormatR32Float,
                                     wgpu::texture_usage::kCopyDst | wgpu::texture_usage::kTextureBinding);
  CopyBufferToTexture(source, wgpu::kFormatR32Float, pixels, 0, 0, width, height, 0, 4);
  CopyPipelines& p = DepthWritePipeline();
  wgpu::TextureView source_view = api.TextureCreateView(source, nullptr);
  wgpu::BindGroup group = BindGroupOf(p.depth_write_layout, {source_view});
  wgpu::RenderPassDepthStencilAttachment depth;
  depth.view = entry.view;
  depth.depthLoadOp = wgpu::kClear;
  depth.depthStoreOp = wgpu::kStore;
  depth.depthClearValue = 1.0f;
  // The stencil shares the attachment with depth, so it is loaded and stored again to come through
  // the depth write unchanged.
  depth.stencilLoadOp = wgpu::kLoad;
  depth.stencilStoreOp = wgpu::kStore;
  wgpu::RenderPassDescriptor pass_descriptor;
  pass_descriptor.depthStencilAttachment = &depth;
  wgpu::CommandEncoder encoder = api.DeviceCreateCommandEncoder(Device().device, nullptr);
  wgpu::RenderPassEncoder pass = api.CommandEncoderBeginRenderPass(encoder, &pass_descriptor);
  api.RenderPassEncoderSetPipeline(pass, p.depth_write);
  api.RenderPassEncoderSetBindGroup(pass, 0, group, 0, nullptr);
  // Six vertices with no vertex buffer bound; the vertex shader makes the positions from the
  // index.
  api.RenderPassEncoderDraw(pass, 6, 1, 0, 0);
  api.RenderPassEncoderEnd(pass);
  api.RenderPassEncoderRelease(pass);
  // Waits for the queue, after which the temporary texture and its bindings are given up. The
  // pipeline and its layout stay cached for the next write.
  Finish(encoder, true);
  api.BindGroupRelease(group);
  api.TextureViewRelease(source_view);
  api.TextureDestroy(source);
  api.TextureRelease(source);
  return true;
}

bool CopyTextureToBuffer(const GPUTextureEntry& entry, uint8_t* destination, int32_t x, int32_t y, int32_t width,
                         int32_t height, int32_t bytes_per_texel, int32_t mip_level) {
  // The texel size is tested before `SoundRectangle`, which divides by it; the short circuit keeps
  // a 0 from getting there.
  if (destination == nullptr || bytes_per_texel <= 0 || !SoundRectangle(width, height, bytes_per_texel)) return false;
  if (mip_level < 0 || mip_level >= entry.mip_levels) return false;
  // Mip sizes halve and round down but never drop below 1: a 100 by 30 texture is 12 by 3 at level
  // 3, and 3 by 1 at level 5.
  const int32_t level_width = std::max(1, entry.width >> mip_level);
  const int32_t level_height = std::max(1, entry.height >> mip_level);
  // Clip to the texture; the clipped rectangle lands where it sits inside the requested one.
  int32_t dst_x = 0, dst_y = 0;
  int32_t copy_width = width, copy_height = height;
  // Example: x = -10 and width = 50 on a level 32 wide give `dst_x` 10, a copy width of 40 and x
  // 0, and the right-edge clip then cuts the width to 32. Columns 10 to 41 of each 50-texel output
  // row are written; the rest of the destination keeps its old bytes.
  if (x < 0) {
    dst_x = -x;
    copy_width += x;
    x = 0;
  }
  if (y < 0) {
    dst_y = -y;
    copy_height += y;
    y = 0;
  }
  // Added in 64 bits, so a large x plus a width cannot wrap and slip past the comparison.
  if (int64_t{x} + copy_width > level_width) copy_width = level_width - x;
  if (int64_t{y} + copy_height > level_height) copy_height = level_height - y;
  // Also catches an origin beyond the level, which leaves a negative size after the clip.
  // Returning here comes before any GPU object is made, so there is nothing to release.
  if (copy_width < 1 || copy_height < 1) return false;

  const wgpu::Api& api = Api();
  // Padding is worked out from the clipped width, so the staging rows can be shorter than the
  // requested ones.
  const uint32_t padded = PaddedWidth(copy_width, bytes_per_texel);
  const size_t row_bytes = static_cast<size_t>(padded) * static_cast<size_t>(bytes_per_texel);
  const uint64_t size = row_bytes * static_cast<size_t>(copy_height);
  wgpu::BufferDescriptor descriptor;
  descriptor.usage = wgpu::buffer_usage::kMapRead | wgpu::buffer_usage::kCopyDst;
  descriptor.size = size;
  wgpu::Buffer staging = api.DeviceCreateBuffer(Device().device, &descriptor);
  wgpu::CommandEncoder encoder = api.DeviceCreateCommandEncoder(Device().device, nullptr);
  wgpu::TexelCopyTextureInfo from;
  from.texture = entry.texture;
  from.mipLevel = static_cast<uint32_t>(mip_level);
  from.origin = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0};
  wgpu::TexelCopyBufferInfo to;
  to.buffer = staging;
  to.layout.bytesPerRow = static_cast<uint32_t>(row_bytes);
  to.layout.rowsPerImage = static_cast<uint32_t>(copy_height);
  const wgpu::Extent3D extent{static_cast<uint32_t>(copy_width), static_cast<uint32_t>(copy_height), 1};
  api.CommandEncoderCopyTextureToBuffer(encoder, &from, &to, &extent);
  // The copy has to be submitted before the mapping below is requested, as a buffer that is
  // already being mapped cannot be used in a submit.
  Finish(encoder, true);
  bool ok = false;
  if (MapForReading(staging, size)) {
    const auto* bytes = static_cast<const uint8_t*>(api.BufferGetConstMappedRange(staging, 0, static_cast<size_t>(size)));
    if (bytes != nullptr) {
      // Output rows step by the requested width, not the clipped one, so the texels stay at their
      // place in the caller's rectangle. Staging rows step by `row_bytes`, and their padding is
      // left behind.
      const size_t out_row = static_cast<size_t>(width) * static_cast<size_t>(bytes_per_texel);
      const size_t copy_bytes = static_cast<size_t>(copy_width) * static_cast<size_t>(bytes_per_texel);
      for (int32_t row = 0; row < copy_height; ++row) {
        uint8_t* out = destination + (static_cast<size_t>(dst_y) + static_cast<size_t>(row)) * out_row +
                       static_cast<size_t>(dst_x) * static_cast<size_t>(bytes_per_texel);
        std::memcpy(out, bytes + static_cast<size_t>(row) * row_bytes, copy_bytes);
        // Swapped in the destination, because the mapped range is read-only, and only over the
        // texels just copied.
        if (entry.format == wgpu::kFormatBGRA8Unorm) SwapRedBlue(out, static_cast<size_t>(copy_width));
      }
      ok = true;
    }
    api.BufferUnmap(staging);
  }
  api.BufferDestroy(staging);
  api.BufferRelease(staging);
  return ok;
}

bool CopyDepthTextureToBuffer(const GPUTextureEntry& entry, uint8_t* destination, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
  // Takes the whole texture only, as the shader has no offset and reads from (0, 0). Multisampled
  // depth is refused because the shader declares a plain `texture_depth_2d`.
  if (x != 0 || y != 0 || width != entry.width || height != entry.height || entry.sample_count > 1 ||
      destination == nullptr) {
    return false;
  }
  const wgpu::Api& api = Api();
  GPUTextureEntry floats;
  // The temporary is wrapped in a store entry so that `CopyTextureToBuffer` can read it. The entry
  // needs `api` to release the texture when it goes out of scope.
  floats.api = Device().api;
  floats.texture = MakeTexture("CopyDepthTextureToBufferTexture", width, height, wgpu::kFormatR32Float,
                               wgpu::texture_usage::kCopySrc | wgpu::texture_usage::kStorageBinding);
  floats.width = width;
  floats.height = height;
  floats.format = wgpu::kFormatR32Float;
  CopyPipelines& p = DepthReadPipeline();
  wgpu::TextureView float_view = api.TextureCreateView(floats.texture, nullptr);
  wgpu::BindGroup group = BindGroupOf(p.depth_read_layout, {entry.sample_view, float_view});
  wgpu::CommandEncoderDescriptor encoder_descriptor;
  encoder_descriptor.label = View("CopyDepthTextureToBufferEncoder");
  wgpu::CommandEncoder encoder = api.DeviceCreateCommandEncoder(Device().device, &encoder_descriptor);
  wgpu::ComputePassDescriptor pass_descriptor;
  pass_descriptor.label = View("CopyDepthTextureToBufferPass");
  wgpu::ComputePassEncoder pass = api.CommandEncoderBeginComputePass(encoder, &pass_descriptor);
  api.ComputePassEncoderSetPipeline(pass, p.depth_read);
  api.ComputePassEncoderSetBindGroup(pass, 0, group, 0, nullptr);
  // Rounds up to whole groups: a width of 100 gives 107 / 8 = 13 groups, or 104 columns, and the
  // shader's size test drops the last 4.
  api.ComputePassEncoderDispatchWorkgroups(pass, static_cast<uint32_t>((width + 7) / 8),
                                           static_cast<uint32_t>((height + 7) / 8), 1);
  api.ComputePassEncoderEnd(pass);
  api.ComputePassEncoderRelease(pass);
  // The compute pass is submitted before the read-back below, which uses a command buffer of its
  // own and must find the floats already written.
  Finish(encoder, true);
  api.BindGroupRelease(group);
  api.TextureViewRelease(float_view);
  const bool ok = CopyTextureToBuffer(floats, destination, 0, 0, width, height, 4);
  return ok;  // `floats` destroys its texture as it goes
}

bool Render_WriteTextureRegion(int32_t id, const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height) {
  RenderDevice& d = Device();
  if (d.rendering_disabled) return true;
  GPUTextureEntry* entry = d.textures.Get(id);
  if (entry == nullptr || d.device == nullptr) return false;
  const int32_t code = TextureFormatCode(id);
  // These two codes take the depth path, where the pixels are one float a texel and the rectangle
  // must be the whole texture. Other codes accept partial rectangles.
  if (code == 7 || code == 8) return CopyBufferToDepthTexture(*entry, id, pixels, x, y, width, height, 0);
  return CopyBufferToTexture(entry->texture, entry->format, pixels, x, y, width, height, 0, BytesPerTexelOfCode(code));
}

bool Render_ReadPixels(int32_t id, uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height) {
  RenderDevice& d = Device();
  if (d.rendering_disabled) return true;
  if (d.device == nullptr) return false;
  // A clear still pending on a target being read reaches it before the read, and so does what the open
  // pass drew and what is held back.
  const bool current = std::find(d.target_slots.begin(), d.target_slots.end(), id) != d.target_slots.end() ||
                       (d.depth_target_slot != -1 && id == (d.depth_target_slot | kDepthTwinBit));
  if (current) FlushPendingClear(true);
  // The read-back is submitted in its own command buffer, so work that has not reached the queue
  // by then would run after it and be missing from the result.
  FlushBatch(false);
  EndRenderPass();
  ApplyHeldWrites(id);
  FlushBatch(true);
  // Looked up after the flushes rather than before, so the pointer reflects whatever they did to
  // the store.
  const GPUTextureEntry* entry = d.textures.Get(id);
  if (entry == nullptr) return false;
  // The device format decides here, not the format code that the write side uses. Depth comes back
  // as one float a texel, and only for the whole texture.
  if (entry->format == wgpu::kFormatDepth24Plus || entry->format == wgpu::kFormatDepth24PlusStencil8) {
    return CopyDepthTextureToBuffer(*entry, destination, x, y, width, height);
  }
  const int32_t bytes_per_texel = BytesPerTexelOfFormat(entry->format);
  if (bytes_per_texel == 0) return false;
  return CopyTextureToBuffer(*entry, destination, x, y, width, height, bytes_per_texel);
}

// Replaces the entry's texture with one that has a full set of levels: level 0 is copied over, and
// each further level is computed from the one before. Every refusal comes before the first GPU
// object is made, so false leaves the entry as it was.
bool GenerateMipmaps(int32_t id, int32_t mip_enable) {
  RenderDevice& d = Device();
  if (mip_enable == 0 || d.device == nullptr || d.rendering_disabled) return false;
  const TextureSlot* slot = Texture_Find(id);
  if (slot == nullptr) return false;
  // Only mode 2 looks at the mark; any other nonzero mode goes on without it.
  if (mip_enable == 2 && (slot->texture == nullptr || (slot->texture->flags & kTextureMarked) == 0)) return false;
  if (TextureFormatCode(id) != kFormatCodeRGBA8) return false;
  GPUTextureEntry* entry = d.textures.Get(id);
  // Render targets keep their texture; uploaded pages may be attachments too (cleared on the GPU before
  // their first band), so the target table decides.
  if (entry == nullptr || FindRenderTarget(id) != nullptr ||
      (entry->usage & wgpu::texture_usage::kStorageBinding) == 0) {
    return false;
  }
  // Levels from the GPU copy's size: halve both sides together while both are above 1.
  int32_t levels = 1;
  // A 256 by 64 texture gets 7 levels, ending at 4 by 1, because the loop stops when the shorter
  // side reaches 1. It never goes on to 1 by 1, so the filter always has two rows and two columns
  // to read.
  for (int32_t w = entry->width, h = entry->height; w > 1 && h > 1; w /= 2, h /= 2) ++levels;
  // Nothing to do for a texture with a side of 1, or for one that already has this many levels.
  if (levels == 1 || levels == entry->mip_levels) return false;

  const wgpu::Api& api = *d.api;
  CopyPipelines& p = MipmapPipeline();
  // Takes over the old usage flags, so the new texture can stand in for the old one wherever it is
  // bound, and keeps the storage binding checked above, which the compute pass needs.
  wgpu::Texture made = MakeTexture("", entry->width, entry->height, entry->format, entry->usage,
                                   static_cast<uint32_t>(levels));
  std::vector<wgpu::TextureView> views;
  // One view per level, since a storage binding must cover a single mip level, and since separate
  // views let one level be read while another is written.
  for (int32_t level = 0; level < levels; ++level) {
    wgpu::TextureViewDescriptor view;
    view.label = View("MipmapView");
    view.format = entry->format;
    view.dimension = wgpu::kViewDimension2D;
    view.baseMipLevel = static_cast<uint32_t>(level);
    view.mipLevelCount = 1;
    view.arrayLayerCount = 1;
    views.push_back(api.TextureCreateView(made, &view));
  }
  std::vector<wgpu::BindGroup> groups;
  // Group i reads level i and writes level i + 1, so 7 levels need 6 groups.
  for (int32_t level = 0; level + 1 < levels; ++level) {
    groups.push_back(BindGroupOf(p.mipmap_layout, {views[static_cast<size_t>(level)], views[static_cast<size_t>(level) + 1]}));
  }
  wgpu::CommandEncoderDescriptor encoder_descriptor;
  encoder_descriptor.label = View("MipmapEncoder");
  wgpu::CommandEncoder encoder = api.DeviceCreateCommandEncoder(d.device, &encoder_descriptor);
  wgpu::TexelCopyTextureInfo from;
  from.texture = entry->texture;
  wgpu::TexelCopyTextureInfo to;
  to.texture = made;
  const wgpu::Extent3D size{static_cast<uint32_t>(entry->width), static_cast<uint32_t>(entry->height), 1};
  // Copies level 0 only, and is recorded before the compute pass because the first dispatch reads
  // it.
  api.CommandEncoderCopyTextureToTexture(encoder, &from, &to, &size);
  wgpu::ComputePassDescriptor pass_descriptor;
  pass_descriptor.label = View("MipmapPass");
  wgpu::ComputePassEncoder pass = api.CommandEncoderBeginComputePass(encoder, &pass_descriptor);
  api.ComputePassEncoderSetPipeline(pass, p.mipmap);
  int32_t w = entry->width, h = entry->height;
  // The order matters, as each dispatch reads what the previous one wrote. One pass is enough: in
  // WebGPU every dispatch is its own usage scope, so a level can be written by one and read by the
  // next. The sizes are halved first because the group count follows the level being written.
  for (size_t level = 0; level < groups.size(); ++level) {
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    api.ComputePassEncoderSetBindGroup(pass, 0, groups[level], 0, nullptr);
    api.ComputePassEncoderDispatchWorkgroups(pass, static_cast<uint32_t>((w + 7) / 8), static_cast<uint32_t>((h + 7) / 8), 1);
  }
  api.ComputePassEncoderEnd(pass);
  api.ComputePassEncoderRelease(pass);
  // Does not wait. The releases that follow are still allowed, because submitted work keeps the
  // objects it uses alive until it is done.
  Finish(encoder, false);
  for (wgpu::BindGroup group : groups) api.BindGroupRelease(group);
  for (wgpu::TextureView view : views) api.TextureViewRelease(view);

  // The entry takes the new texture; its old one is destroyed at once.
  for (wgpu::TextureView* v : {&entry->view, &entry->sample_view}) {
    if (*v != nullptr) api.TextureViewRelease(*v);
  }
  // Comes after the submit, since the copy above reads the old texture and a command buffer using
  // a destroyed texture cannot be submitted.
  api.TextureDestroy(entry->texture);
  api.TextureRelease(entry->texture);
  entry->texture = made;
  // Null descriptors give views over all the levels, unlike the single-level views used for the
  // pass, so sampling can reach the new mipmaps.
  entry->view = api.TextureCreateView(made, nullptr);
  entry->sample_view = api.TextureCreateView(made, nullptr);
  entry->mip_levels = levels;
  return true;
}

}  // namespace zt

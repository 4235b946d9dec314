// The render batcher with its CPU stores, and the transient and staging buffer pools its vertices and
// indices reach the device through.
#include "gfx/render_batch.h"

#include <algorithm>
#include <cstring>

#include "core/script_errors.h"
#include "gfx/render_device.h"
#include "gfx/render_world.h"
#include "gfx/shader_program.h"
#include "gfx/texture_table.h"
#include "gfx/transient_buffers.h"

namespace zt {

namespace {

// These primitive types get special treatment: a fan is rebuilt as indexed triangles so that
// several can share a batch, and strips are refused when a draw asks to join one.
constexpr int32_t kTriangleFan = 6;
constexpr int32_t kLineStrip = 3;
constexpr int32_t kTriangleStrip = 5;
// Fan indices are 16 bits counted from the start of the batch: no index may pass this.
constexpr int64_t kMaxIndexedVertices = 65536;

bool Disabled(const RenderDevice& d) { return d.rendering_disabled || d.device == nullptr; }

BatchState& Batch() { return GetRenderDevice().batch; }

// A null format counts as zero bytes per vertex, so sizes computed from it come out empty instead
// of reading through null.
uint32_t StrideOf(const VertexFormat* format) { return format != nullptr ? format->stride : 0; }

// Stores the batch's primitive type and vertex format in the render state, raising their bits on a change.
void TakePrimitiveAndFormat(int32_t primitive_type, const VertexFormat* format) {
  // Formats are compared by address here, not by content as in SameFormat, so an equal format at
  // another address still raises the bit.
  GPUState& state = GetGPUState();
  if (state.primitive_type != primitive_type) {
    state.primitive_type = primitive_type;
    state.dirty |= GPUStateBit::kPrimitiveType;
    state.hash_stale = true;
  }
  if (state.vertex_format != format) {
    state.vertex_format = format;
    state.dirty |= GPUStateBit::kVertexFormat;
    state.hash_stale = true;
  }
}

// Two nulls match, while a null never matches a real format; Equals is reached only with both
// pointers set.
bool SameFormat(const VertexFormat* a, const VertexFormat* b) {
  if (a == b) return true;
  return a != nullptr && b != nullptr && a->Equals(*b);
}

// The transform mark is a byte offset from the start of the open vertices, so it returns to zero
// together with the counts.
void EmptyBatch(BatchState& b) {
  b.vertex_count = 0;
  b.index_count = 0;
  b.vertex_store.Clear();
  b.index_store.Clear();
  b.transform_from = 0;
}

// Moves the default-format vertices written since the transform was set (or last applied) by it.
void ApplyVertexTransform(BatchState& b) {
  // The mark moves forward even when no transform is set. Vertices written before a transform was
  // chosen are therefore left alone when a later one is applied.
  const int64_t used = b.vertex_store.used();
  if (!b.transform_set || b.transform_from >= used) {
    b.transform_from = used;
    return;
  }
  const VertexFormat* format = GetGPUState().vertex_format;
  // Vertices of another format have no known position field, so they stay as written; the mark
  // still passes them below.
  if (format != nullptr && SameFormat(format, GetDefaultVertexFormat())) {
    const MatrixFloats& m = b.vertex_transform.m;
    auto* v = reinterpret_cast<DefaultVertex*>(b.vertex_store.data() + b.transform_from);
    auto* const end = reinterpret_cast<DefaultVertex*>(b.vertex_store.data() + used);
    for (; v < end; ++v) {
      // All three inputs are read before the first write because each output needs the
      // untransformed x, y and z. Translation sits in m[12] to m[14]: with an identity matrix but
      // m[12] = 5, x = 2 becomes 7. No w is computed, so the matrix has to be affine.
      const float x = v->x, y = v->y, z = v->z;
      v->x = x * m[0] + y * m[4] + z * m[8] + m[12];
      v->y = x * m[1] + y * m[5] + z * m[9] + m[13];
      v->z = x * m[2] + y * m[6] + z * m[10] + m[14];
    }
  }
  b.transform_from = used;
}

// The last `bytes` of the open vertices, found after the commit: a commit that ends the pass lets the
// pass's kept vertices go, which moves the open ones to the start of the store.
uint8_t* OpenVertices(BatchState& b, int64_t bytes) {
  return b.vertex_store.data() + (b.vertex_store.used() - bytes);
}

// Each fan becomes a list of separate triangles around its first vertex, which lets consecutive
// fans share one indexed draw. The caller fills the returned vertices afterwards; the indices are
// already written here.
uint8_t* AllocVertsFan(const VertexFormat* format, int32_t texture_id, int32_t count) {
  BatchState& b = Batch();
  ApplyVertexTransform(b);
  const uint32_t stride = StrideOf(format);
  zt::FlushPendingClear(false);
  if (count < 3) {
    // A fan of fewer than three vertices has no triangle: room to write into, nothing reserved or drawn.
    b.vertex_store.Reserve(static_cast<int64_t>(count) * stride);
    b.vertex_store.Shrink(static_cast<int64_t>(count) * stride);
    return b.vertex_store.data() + b.vertex_store.used();
  }
  bool joined = false;
  if (b.vertex_count > 0) {
    // The vertex limit keeps every index within 16 bits. A batch of 65530 vertices can take a fan
    // of 6, whose last index is 65535, but a fan of 7 starts a new batch.
    joined = CanAppendToBatch(kTriangleFan, format, texture_id, true) &&
             b.vertex_count + count <= kMaxIndexedVertices;
    if (!joined) FlushBatch(false);
  }
  const int64_t bytes = static_cast<int64_t>(count) * stride;
  b.vertex_store.Reserve(bytes);
  // A fan of n vertices has n - 2 triangles of three indices each: 5 vertices give 9 entries, for
  // the triangles 0 1 2, 0 2 3 and 0 3 4.
  const int64_t index_entries = 3 * static_cast<int64_t>(count) - 6;
  auto* indices = reinterpret_cast<uint16_t*>(b.index_store.Reserve(index_entries));
  TakePrimitiveAndFormat(kTriangleFan, format);
  b.batch_texture = texture_id;
  // Taken before the count grows, so the fan's indices start after the vertices already waiting.
  // It has to follow the flush above, which resets the count to zero.
  const int64_t base = b.vertex_count;
  b.vertex_count += count;
  b.index_count += index_entries;
  b.indexed = true;
  // A joined fan needs no commit, since CanAppendToBatch has just found no pending state that
  // differs from the open batch.
  if (!joined) CommitRenderState();
  for (int64_t k = 1; k <= count - 2; ++k) {
    *indices++ = static_cast<uint16_t>(base);
    *indices++ = static_cast<uint16_t>(base + k);
    *indices++ = static_cast<uint16_t>(base + k + 1);
  }
  return OpenVertices(b, bytes);
}

}  // namespace

// ---- CPU stores

uint8_t* GrowableBuffer::Reserve(int64_t n) {
  // Growth also happens when the request exactly fills the block, so the position after the last
  // element stays inside it. With a capacity of 128 bytes, needing 128 grows it to 256. Growing
  // replaces the block, so a pointer from an earlier call is good only until the next Reserve that
  // grows.
  const size_t needed = static_cast<size_t>((used_ + n) * element_size_);
  if (needed >= capacity_) SetCapacity(2 * needed);
  uint8_t* at = data_.get() + used_ * element_size_;
  used_ += n;
  return at;
}

// Existing bytes survive up to the smaller of the two capacities and the rest reads as zero. The
// old block is freed here, which ends the life of every pointer into it.
void GrowableBuffer::SetCapacity(size_t bytes) {
  auto block = std::make_unique<uint8_t[]>(bytes);
  const size_t kept = std::min(bytes, capacity_);
  if (kept > 0) std::memcpy(block.get(), data_.get(), kept);
  std::memset(block.get() + kept, 0, bytes - kept);
  data_ = std::move(block);
  capacity_ = bytes;
}

// Elements below base_ are the kept ones and those from base_ to used_ are open. With base_ 6 and
// used_ 10, four elements move to the front and used_ becomes 4. The capacity stays the same, but
// addresses of open elements change.
void GrowableBuffer::DropKept() {
  if (base_ == 0) return;
  const int64_t open = used_ - base_;
  if (open > 0) {
    // The two ranges can overlap when more elements are open than kept, which memmove allows and
    // memcpy does not.
    std::memmove(data_.get(), data_.get() + base_ * element_size_, static_cast<size_t>(open * element_size_));
  }
  base_ = 0;
  used_ = open;
}

// The bytes reach the staging memory now, but the transfer to the device buffer is merely
// recorded. The destination is the transient buffer's current used offset, which is not advanced
// here: the caller must add the size itself, or the next upload lands on the same bytes.
void UploadThroughStaging(StagingPool& staging_pool, TransientBuffer* transient, const uint8_t* bytes, uint64_t size) {
  StagingBuffer* staging = staging_pool.Acquire(size);
  std::memcpy(staging->cpu + staging->write_offset, bytes, size);
  const uint64_t source = staging->write_offset;
  staging->write_offset += size;
  staging->free -= size;
  RecordStagingCopy(staging, transient, source, transient->used, size);
}

// ---- Pools

TransientBuffer* TransientBufferPool::Acquire(uint64_t size, bool* switched) {
  // State 0 is free, 1 is being written this frame and 2 is in flight. The current buffer is tried
  // first, then the first one with room, and a new one is made last. The space is not claimed
  // here, so the caller has to advance used after writing.
  const int32_t before = current;
  auto fits = [size](const TransientBuffer& t) { return t.state != 2 && t.used + size <= t.size; };
  if (current < 0 || !fits(buffers[static_cast<size_t>(current)])) {
    current = -1;
    for (size_t i = 0; i < buffers.size(); ++i) {
      if (fits(buffers[i])) {
        current = static_cast<int32_t>(i);
        break;
      }
    }
    if (current < 0) {
      TransientBuffer made;
      // A request above the minimum gets a buffer of exactly its own size, so the chosen buffer
      // fits whatever the size.
      made.size = std::max(size, minimum_size);
      made.buffer = CreateGPUBuffer(made.size, usage);
      made.frames_left = latency;
      buffers.push_back(made);
      current = static_cast<int32_t>(buffers.size() - 1);
    }
  }
  // The flag is raised but never lowered, so the caller initialises it to false. After
  // RecordStagingCopies has reset current to -1, the next allocation counts as a switch even when
  // it picks the same buffer again.
  if (switched != nullptr && current != before) *switched = true;
  TransientBuffer& chosen = buffers[static_cast<size_t>(current)];
  chosen.state = 1;
  return &chosen;
}

void TransientBufferPool::Release() {
  for (TransientBuffer& t : buffers) {
    if (t.state != 2) continue;
    // A buffer becomes writable again on the call whose number equals the latency. With a latency
    // of 3, the first two calls lower frames_left to 2 and 1, and the third empties the buffer.
    // Reusing it sooner could overwrite data the device still reads.
    if (t.frames_left <= 1) {
      t.state = 0;
      t.used = 0;
      t.frames_left = latency;
    } else {
      t.frames_left -= 1;
    }
  }
}

StagingBuffer* StagingPool::Acquire(uint64_t size) {
  // Failed buffers go first because sweeping can shift positions and reset current, which the
  // lines below rely on.
  Sweep();
  // For staging buffers, state 0 means unmapped, 1 waiting for a map request and 2 mapped for
  // writing; only the last can take bytes.
  auto ready = [size](const StagingBuffer& s) { return s.state == 2 && s.free >= size; };
  if (current >= 0 && ready(*buffers[static_cast<size_t>(current)])) return buffers[static_cast<size_t>(current)].get();
  for (size_t i = 0; i < buffers.size(); ++i) {
    if (ready(*buffers[i])) {
      current = static_cast<int32_t>(i);
      return buffers[i].get();
    }
  }
  const BatchState& b = Batch();
  // Each record is allocated on its own so its address survives growth of the vector. Recorded
  // copies and map callbacks hold raw pointers to it.
  auto made = std::make_unique<StagingBuffer>();
  made->api = b.api;
  made->index = static_cast<int32_t>(buffers.size());
  made->size = std::max(size, kTransientMinimumSize);
  wgpu::BufferDescriptor descriptor;
  descriptor.usage = wgpu::buffer_usage::kMapWrite | wgpu::buffer_usage::kCopySrc;
  descriptor.size = made->size;
  // Mapping at creation makes the new buffer writable at once, without waiting for a map callback
  // to deliver its address.
  descriptor.mappedAtCreation = 1;
  made->buffer = b.api->DeviceCreateBuffer(b.device, &descriptor);
  made->cpu = static_cast<uint8_t*>(b.api->BufferGetMappedRange(made->buffer, 0, static_cast<size_t>(made->size)));
  made->free = made->size;
  made->state = 2;
  buffers.push_back(std::move(made));
  current = static_cast<int32_t>(buffers.size() - 1);
  return buffers.back().get();
}

void StagingPool::Sweep() {
  const auto failed = [](const std::unique_ptr<StagingBuffer>& s) { return s->failed; };
  if (std::none_of(buffers.begin(), buffers.end(), failed)) return;
  for (const auto& s : buffers) {
    if (!s->failed) continue;
    // The device buffers are released before the erase below, which destroys the records holding
    // their handles.
    s->api->BufferDestroy(s->buffer);
    s->api->BufferRelease(s->buffer);
  }
  buffers.erase(std::remove_if(buffers.begin(), buffers.end(), failed), buffers.end());
  // Removing records shifts the rest down, so stored indices are renumbered and current is
  // forgotten.
  for (size_t i = 0; i < buffers.size(); ++i) buffers[i]->index = static_cast<int32_t>(i);
  current = -1;
}

BatchState::BatchState() {
  // A current of -1 sends the first Acquire of each pool through the search, where the empty list
  // leads it to create a buffer.
  vertex_pool = {"Vertex", wgpu::buffer_usage::kVertex, kTransientMinimumSize, kTransientLatency, {}, -1};
  index_pool = {"Index", wgpu::buffer_usage::kIndex, kTransientMinimumSize, kTransientLatency, {}, -1};
  uniform_pool = {"UBO", wgpu::buffer_usage::kUniform, kTransientMinimumSize, kTransientLatency, {}, -1};
  vertex_staging.name = "vertex";
  index_staging.name = "index";
  uniform_staging.name = "UBO";
  texture_staging.name = "texture";
}

BatchState::~BatchState() { ReleaseBuffers(); }

void BatchState::ReleaseBuffers() {
  // A null api marks a batch that was never initialised or is already released. It makes a second
  // call harmless, such as the destructor's after an explicit release.
  if (api == nullptr) return;
  for (TransientBufferPool* pool : {&vertex_pool, &index_pool, &uniform_pool}) {
    for (TransientBuffer& t : pool->buffers) {
      api->BufferDestroy(t.buffer);
      api->BufferRelease(t.buffer);
    }
    pool->buffers.clear();
    pool->current = -1;
  }
  for (StagingPool* pool : {&vertex_staging, &index_staging, &uniform_staging, &texture_staging}) {
    for (const auto& s : pool->buffers) {
      api->BufferDestroy(s->buffer);
      api->BufferRelease(s->buffer);
    }
  }
  copies.clear();
  // The staging records stay until the batch goes: a map request cut short may still answer into them.
  api = nullptr;
}

void InitBatcher(wgpu::Device device, wgpu::Queue queue) {
  RenderDevice& d = GetRenderDevice();
  BatchState& b = d.batch;
  // The device's api must be filled in before this call, since the batch and its staging buffers
  // make their device calls through this copy.
  b.api = d.api;
  b.device = device;
  b.queue = queue;
  b.vertex_store.SetCapacity(kTransientMinimumSize);
  b.index_store.SetCapacity(kTransientMinimumSize);
}

void RecordStagingCopy(StagingBuffer* staging, TransientBuffer* transient, uint64_t source_offset,
                       uint64_t destination_offset, uint64_t size) {
  std::vector<StagingCopy>& copies = Batch().copies;
  // Two copies merge only when both source and destination run on without a gap. A copy of 96
  // bytes from offset 0 to 256, followed by one from 96 to 352, becomes a single longer copy.
  auto continues = [&](const StagingCopy& c) {
    return c.staging == staging && c.transient == transient && c.source_offset + c.size == source_offset &&
           c.destination_offset + c.size == destination_offset;
  };
  if (!copies.empty() && continues(copies.back())) {
    copies.back().size += size;
    return;
  }
  // Vertex and index uploads alternate in FlushBatch, so the copy to extend is often not the last
  // one. Searching the whole list keeps one growing copy per stream.
  for (StagingCopy& c : copies) {
    if (continues(c)) {
      c.size += size;
      return;
    }
  }
  copies.push_back({staging, transient, source_offset, destination_offset, size});
}

void ReleaseTransientBuffers() {
  BatchState& b = Batch();
  b.vertex_pool.Release();
  b.index_pool.Release();
  b.uniform_pool.Release();
}

void Render_AgeFrameResources() {
  // The pools measure latency in calls to their Release, so each call of this function counts as
  // one frame passed.
  ReleaseTransientBuffers();
  Batch().aged_frames += 1;
  AgeBindGroups();
}

// The returned commands fill the buffers that draws read, so they must be submitted ahead of those
// draws. The copy list is left in place because RemapStagingBuffers uses it to find the buffers to
// map again.
std::vector<wgpu::CommandBuffer> RecordStagingCopies() {
  BatchState& b = Batch();
  std::vector<wgpu::CommandBuffer> out;
  if (!b.copies.empty()) {
    wgpu::CommandEncoder encoder = b.api->DeviceCreateCommandEncoder(b.device, nullptr);
    for (const StagingCopy& c : b.copies) {
      // Several copies may share one staging buffer; the state change makes sure it is unmapped
      // once. WebGPU refuses a submission that uses a mapped buffer, and unmapping ends the life
      // of the cpu address.
      if (c.staging->state == 2) {
        b.api->BufferUnmap(c.staging->buffer);
        c.staging->state = 0;
        c.staging->cpu = nullptr;
      }
      b.api->CommandEncoderCopyBufferToBuffer(encoder, c.staging->buffer, c.source_offset, c.transient->buffer,
                                              c.destination_offset, c.size);
    }
    out.push_back(b.api->CommandEncoderFinish(encoder, nullptr));
    b.api->CommandEncoderRelease(encoder);
  }
  // Buffers written this frame are in flight now; the next allocation of each pool picks afresh.
  for (TransientBufferPool* pool : {&b.vertex_pool, &b.index_pool, &b.uniform_pool}) {
    for (TransientBuffer& t : pool->buffers) {
      if (t.state == 1) t.state = 2;
    }
    pool->current = -1;
  }
  return out;
}

namespace {

// Runs when the device processes events, with the staging record as its user data. A failure just
// sets a flag, and the next Sweep of the pool destroys the buffer and drops the record.
void OnStagingMapped(uint32_t status, wgpu::StringView, void* userdata, void*) {
  auto* staging = static_cast<StagingBuffer*>(userdata);
  if (status != wgpu::kMapSuccess) {
    staging->failed = true;
    return;
  }
  staging->cpu = static_cast<uint8_t*>(
      staging->api->BufferGetMappedRange(staging->buffer, 0, static_cast<size_t>(staging->size)));
  if (staging->cpu == nullptr) {
    staging->failed = true;
    return;
  }
  // The whole buffer is available again, and state 2 lets Acquire hand it out from here on.
  staging->free = staging->size;
  staging->write_offset = 0;
  staging->state = 2;
}

}  // namespace

// This has to follow the submission of the recorded copies, because WebGPU rejects a submission
// that uses a buffer with a map request pending.
void RemapStagingBuffers() {
  BatchState& b = Batch();
  bool requested = false;
  for (const StagingCopy& c : b.copies) {
    StagingBuffer* s = c.staging;
    // The state test skips a buffer that an earlier copy in the list has already sent for mapping,
    // so each gets one request.
    if (s->state != 0) continue;
    s->state = 1;
    s->write_offset = 0;
    s->free = s->size;
    wgpu::CallbackInfo<wgpu::BufferMapCallback> callback;
    callback.mode = wgpu::kAllowProcessEvents;
    callback.callback = OnStagingMapped;
    callback.userdata1 = s;
    b.api->BufferMapAsync(s->buffer, wgpu::map_mode::kWrite, 0, static_cast<size_t>(s->size), callback);
    requested = true;
  }
  if (requested) b.api->DeviceTick(b.device);
  // The copies point at staging records that the sweep below may delete, so the list is emptied
  // first.
  b.copies.clear();
  b.uniform_pool.current = -1;
  for (StagingPool* pool : {&b.vertex_staging, &b.index_staging, &b.uniform_staging}) pool->Sweep();
}

bool UploadTextureRowsThroughStaging(wgpu::Texture texture, uint32_t format, const uint8_t* pixels, size_t source_row,
                                     int32_t x, int32_t y, int32_t width, int32_t height, int32_t bytes_per_texel) {
  BatchState& b = Batch();
  if (b.api == nullptr || texture == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
  const size_t texel_row = static_cast<size_t>(width) * static_cast<size_t>(bytes_per_texel);
  // WebGPU wants each row of a buffer-to-texture copy to start at a multiple of 256 bytes. A row
  // of 100 texels at 4 bytes is 400 bytes and is rounded up to 512; the 112 bytes left over are
  // zeroed below.
  const size_t row_bytes = (texel_row + 255) & ~size_t{255};
  const uint64_t size = static_cast<uint64_t>(row_bytes) * static_cast<uint64_t>(height);
  StagingBuffer* s = b.texture_staging.Acquire(size);
  if (s == nullptr || s->cpu == nullptr) return false;
  uint8_t* to = s->cpu + s->write_offset;
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* to_row = to + static_cast<size_t>(row) * row_bytes;
    std::memcpy(to_row, pixels + static_cast<size_t>(row) * source_row, texel_row);
    std::memset(to_row + texel_row, 0, row_bytes - texel_row);
    if (format == wgpu::kFormatBGRA8Unorm) {
      // Swaps the first and third byte of each texel in the staging copy, leaving the caller's
      // pixels unchanged. It steps by 4 bytes, so this format needs bytes_per_texel to be 4.
      for (int32_t i = 0; i < width; ++i) std::swap(to_row[4 * i], to_row[4 * i + 2]);
    }
  }
  wgpu::TexelCopyBufferInfo from;
  from.buffer = s->buffer;
  from.layout.offset = s->write_offset;
  from.layout.bytesPerRow = static_cast<uint32_t>(row_bytes);
  from.layout.rowsPerImage = static_cast<uint32_t>(height);
  wgpu::TexelCopyTextureInfo into;
  into.texture = texture;
  into.origin = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0};
  const wgpu::Extent3D extent{static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
  // The buffer leaves the CPU for this copy and comes back through a map request once the copy has run.
  b.api->BufferUnmap(s->buffer);
  s->cpu = nullptr;
  // Marked as waiting for its map before the request is made, so Acquire passes over this buffer
  // until the callback returns it.
  s->state = 1;
  s->write_offset = 0;
  s->free = s->size;
  wgpu::CommandEncoder encoder = b.api->DeviceCreateCommandEncoder(b.device, nullptr);
  b.api->CommandEncoderCopyBufferToTexture(encoder, &from, &into, &extent);
  NoteTexturesWritten();
  wgpu::CommandBuffer commands = b.api->CommandEncoderFinish(encoder, nullptr);
  // The submission comes before the map request below, as a buffer with a pending map may not be
  // used in a submission. The map then completes after the copy has finished reading.
  b.api->QueueSubmit(b.queue, 1, &commands);
  b.api->CommandBufferRelease(commands);
  b.api->CommandEncoderRelease(encoder);
  wgpu::CallbackInfo<wgpu::BufferMapCallback> callback;
  callback.mode = wgpu::kAllowProcessEvents;
  callback.callback = OnStagingMapped;
  callback.userdata1 = s;
  b.api->BufferMapAsync(s->buffer, wgpu::map_mode::kWrite, 0, static_cast<size_t>(s->size), callback);
  return true;
}

// Creates a large enough staging buffer ahead of time and maps it asynchronously, so that a later
// upload can find it ready. Any existing buffer of sufficient size is enough, even one still
// waiting for its map.
void PrepareTextureStaging(uint64_t size) {
  BatchState& b = Batch();
  StagingPool& pool = b.texture_staging;
  if (b.api == nullptr) return;
  pool.Sweep();
  if (std::any_of(pool.buffers.begin(), pool.buffers.end(),
                  [size](const std::unique_ptr<StagingBuffer>& s) { return s->size >= size; })) {
    return;
  }
  auto made = std::make_unique<StagingBuffer>();
  made->api = b.api;
  made->index = static_cast<int32_t>(pool.buffers.size());
  made->size = std::max(size, kTransientMinimumSize);
  wgpu::BufferDescriptor descriptor;
  descriptor.usage = wgpu::buffer_usage::kMapWrite | wgpu::buffer_usage::kCopySrc;
  descriptor.size = made->size;
  made->buffer = b.api->DeviceCreateBuffer(b.device, &descriptor);
  made->state = 1;
  made->free = made->size;
  // The raw pointer is taken before the move, which leaves the unique_ptr empty; the record itself
  // stays at the same address.
  StagingBuffer* s = made.get();
  pool.buffers.push_back(std::move(made));
  wgpu::CallbackInfo<wgpu::BufferMapCallback> callback;
  callback.mode = wgpu::kAllowProcessEvents;
  callback.callback = OnStagingMapped;
  callback.userdata1 = s;
  b.api->BufferMapAsync(s->buffer, wgpu::map_mode::kWrite, 0, static_cast<size_t>(s->size), callback);
}

wgpu::Buffer CreateGPUBuffer(uint64_t size, wgpu::Flags usage) {
  const BatchState& b = Batch();
  wgpu::BufferDescriptor descriptor;
  // Copy destination is added to every usage because the contents arrive later through staging
  // copies.
  descriptor.usage = usage | wgpu::buffer_usage::kCopyDst;
  descriptor.size = size;
  return b.api->DeviceCreateBuffer(b.device, &descriptor);
}

wgpu::Buffer CreateGPUBufferWithData(const void* data, uint64_t size, wgpu::Flags usage) {
  const BatchState& b = Batch();
  wgpu::BufferDescriptor descriptor;
  descriptor.size = size;
  // WebGPU allows map-write to be combined with copy-source alone, so copy destination cannot be
  // added here and the data goes in through the mapping. On both paths the size must be a multiple
  // of 4.
  if ((usage & wgpu::buffer_usage::kMapWrite) != 0) {
    descriptor.usage = usage;
    descriptor.mappedAtCreation = 1;
    wgpu::Buffer buffer = b.api->DeviceCreateBuffer(b.device, &descriptor);
    void* mapped = b.api->BufferGetMappedRange(buffer, 0, static_cast<size_t>(size));
    if (mapped != nullptr) std::memcpy(mapped, data, static_cast<size_t>(size));
    b.api->BufferUnmap(buffer);
    return buffer;
  }
  descriptor.usage = usage | wgpu::buffer_usage::kCopyDst;
  wgpu::Buffer buffer = b.api->DeviceCreateBuffer(b.device, &descriptor);
  b.api->QueueWriteBuffer(b.queue, buffer, 0, data, static_cast<size_t>(size));
  return buffer;
}

// ---- The batch

bool CanAppendToBatch(int32_t primitive_type, const VertexFormat* format, int32_t texture_id, bool indexed) {
  // True means the new vertices can be drawn with exactly the state the waiting batch was
  // committed with. Anything pending, be it state bits, uniforms or sampler slots, calls for a
  // commit and so a new batch.
  const BatchState& b = Batch();
  const GPUState& state = GetGPUState();
  if (state.dirty != 0) return false;
  if (texture_id != b.bound_texture) return false;
  if (primitive_type != state.primitive_type) return false;
  // Joined strips would be connected to each other: two strips of 4 vertices make 2 triangles
  // each, while one strip of 8 makes 6.
  if (primitive_type == kLineStrip || primitive_type == kTriangleStrip) return false;
  if (!SameFormat(format, state.vertex_format)) return false;
  // A batch is issued as one draw, either wholly indexed or wholly plain, so the two kinds cannot
  // mix.
  if (indexed != b.indexed) return false;
  DropUnchangedMatrices();
  if (RenderDirtyFlags() != 0) return false;
  if (!GetRenderWorld().pending_uniforms.empty()) return false;
  const ShaderProgram* shader = GetCurrentShader();
  const int32_t samplers = shader != nullptr ? shader->samplerTotal : 0;
  if (samplers > static_cast<int32_t>(kSamplerSlotCount)) RaiseErrorFormat("Invalid sampler index");
  for (int32_t slot = 0; slot < samplers; ++slot) {
    if (GetSamplerSlot(static_cast<uint32_t>(slot)).dirty != 0) return false;
  }
  return true;
}

// The returned room is filled by the caller after this returns. It must be written before the next
// batcher call, which may transform, draw or move those vertices.
uint8_t* AllocVerts(int32_t primitive_type, const VertexFormat* format, int32_t texture_id, int32_t count) {
  if (primitive_type == kTriangleFan) return AllocVertsFan(format, texture_id, count);
  BatchState& b = Batch();
  ApplyVertexTransform(b);
  zt::FlushPendingClear(false);
  bool joined = false;
  if (b.vertex_count > 0) {
    joined = CanAppendToBatch(primitive_type, format, texture_id, false);
    // The flush must come before the new primitive type and format are stored, since FlushBatch
    // reads both from the render state to draw the old vertices.
    if (!joined) FlushBatch(false);
  }
  const int64_t bytes = static_cast<int64_t>(count) * StrideOf(format);
  b.vertex_store.Reserve(bytes);
  TakePrimitiveAndFormat(primitive_type, format);
  b.batch_texture = texture_id;
  b.vertex_count += count;
  b.indexed = false;
  if (!joined) CommitRenderState();
  return OpenVertices(b, bytes);
}

uint8_t* AllocVertsDefault(int32_t primitive_type, int32_t texture_id, int32_t count) {
  return AllocVerts(primitive_type, GetDefaultVertexFormat(), texture_id, count);
}

void UnallocVerts(int32_t count) {
  BatchState& b = Batch();
  // Vertices of an indexed batch cannot be given back, because its fan indices already refer to
  // them.
  if (b.indexed) return;
  b.vertex_count -= count;
  b.vertex_store.Shrink(static_cast<int64_t>(count) * StrideOf(GetGPUState().vertex_format));
  // The mark must not stay beyond the end, or vertices written into the returned room would miss
  // their transform. If the mark is at byte 96 and the store shrinks to 72, the mark becomes 72.
  b.transform_from = std::min(b.transform_from, b.vertex_store.used());
}

void SetBatchVertexTransform(const Matrix44* transform) {
  BatchState& b = Batch();
  // Vertices already written belong to the previous transform, so they are moved by it before it
  // is replaced or switched off.
  ApplyVertexTransform(b);
  b.transform_set = transform != nullptr;
  if (transform != nullptr) b.vertex_transform = *transform;
}

const Matrix44* GetBatchVertexTransform() {
  const BatchState& b = Batch();
  // Points at the batch's own copy, so a later SetBatchVertexTransform changes what the caller
  // sees through it.
  return b.transform_set ? &b.vertex_transform : nullptr;
}

bool IsAffineTransform(const Matrix44& m) {
  // These four elements would produce w. With 0, 0, 0 and 1 it stays exactly 1, which
  // ApplyVertexTransform takes for granted; the comparison has no tolerance.
  return m.m[3] == 0 && m.m[7] == 0 && m.m[11] == 0 && m.m[15] == 1;
}

void FlushBatch(bool submit) {
  RenderDevice& d = GetRenderDevice();
  BatchState& b = d.batch;
  // The last vertices handed out have been filled in by now but not yet transformed, so this has
  // to precede both drawing and bounds.
  ApplyVertexTransform(b);
  zt::FlushPendingClear(false);
  if (b.vertex_count > 0) {
    const VertexFormat* format = GetGPUState().vertex_format;
    // A program whose stages cannot be compiled draws nothing.
    if (format == nullptr || Disabled(d) || d.current_pass == nullptr || d.commit.drop_batches) {
      EmptyBatch(b);
      return;
    }
    const uint64_t vertex_bytes = static_cast<uint64_t>(b.vertex_count) * format->stride;
    // Only the default program's positions are known here: its vertices go through one matrix.
    const float* matrix =
        b.default_program && SameFormat(format, GetDefaultVertexFormat()) ? b.draw_matrix.m.data() : nullptr;
    if (!b.indexed) {
      // The vertices stay in the store until the queue encodes them; it works their bounds out if needed.
      d.draw_queue.AddHeld(static_cast<uint32_t>(b.vertex_count), format->stride, GetGPUState().primitive_type,
                           matrix);
    } else {
      const DrawBounds bounds =
          BoundsOfVertices(b.vertex_store.data(), b.vertex_count, format->stride, matrix,
                           d.draw_queue.current().viewport);
      TransientBuffer* vertex_buffer = b.vertex_pool.Acquire(vertex_bytes);
      // Rounding up to 4 indices keeps the upload a multiple of 8 bytes, and WebGPU needs copy
      // sizes divisible by 4. For 9 indices, 3 zeros are added and 24 bytes are sent, while the
      // draw count stays 9. The reservation may move the store, so its address is read afterwards.
      const int64_t padding = (4 - b.index_count % 4) % 4;
      if (padding > 0) std::memset(b.index_store.Reserve(padding), 0, static_cast<size_t>(padding) * 2);
      const uint64_t index_bytes = static_cast<uint64_t>(b.index_count + padding) * 2;
      TransientBuffer* index_buffer = b.index_pool.Acquire(index_bytes);
      UploadThroughStaging(b.vertex_staging, vertex_buffer, b.vertex_store.data(), vertex_bytes);
      UploadThroughStaging(b.index_staging, index_buffer, b.index_store.data(), index_bytes);
      QueuedDraw draw;
      draw.vertex = vertex_buffer->buffer;
      draw.vertex_offset = vertex_buffer->used;
      draw.vertex_size = vertex_bytes;
      draw.index = index_buffer->buffer;
      draw.index_offset = index_buffer->used;
      draw.index_size = index_bytes;
      draw.count = static_cast<uint32_t>(b.index_count);
      d.draw_queue.Add(draw, bounds);
      // Advanced only after the uploads and the draw have both used the old value as their offset,
      // so the copied bytes and the draw refer to the same place.
      vertex_buffer->used += vertex_bytes;
      index_buffer->used += index_bytes;
    }
    EmptyBatch(b);
  }
  if (submit) {
    EndRenderPass();
    SubmitFrameCommands();
  }
}

void EmitQuadCorners(int32_t texture_id, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                     float y4, float tu1, float tv1, float tu2, float tv2, uint32_t c1, uint32_t c2, uint32_t c3,
                     uint32_t c4) {
  const VertexFormat* format = GetDefaultVertexFormat();
  if (format == nullptr) return;
  // Colours run row by row while the corners run around the quad. The third colour therefore
  // belongs to corner 4 and the fourth to corner 3, as the indices in the vertex list show.
  uint32_t colours[4] = {c1, c2, c3, c4};
  if (GetCornerIdMode()) EncodeQuadCornerIds(colours);
  const float z = GetDrawDepth();
  const DefaultVertex corners[6] = {
      {x1, y1, z, tu1, tv1, colours[0]}, {x2, y2, z, tu2, tv1, colours[1]}, {x3, y3, z, tu2, tv2, colours[3]},
      {x3, y3, z, tu2, tv2, colours[3]}, {x4, y4, z, tu1, tv2, colours[2]}, {x1, y1, z, tu1, tv1, colours[0]}};
  // Type 4 is a plain triangle list, so two triangles repeat corners 1 and 3 to make six vertices.
  // The copy assumes the default format's stride equals the size of DefaultVertex.
  std::memcpy(AllocVerts(4, format, texture_id, 6), corners, sizeof(corners));
}

void EmitQuad(int32_t texture_id, float x1, float y1, float x2, float y2, float tu1, float tv1, float tu2, float tv2,
              uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
  // The corners go around the rectangle from (x1, y1) along the edge at y1 and back along the edge
  // at y2.
  EmitQuadCorners(texture_id, x1, y1, x2, y1, x2, y2, x1, y2, tu1, tv1, tu2, tv2, c1, c2, c3, c4);
}

void EmitColourQuad(uint32_t colour, float x1, float y1, float x2, float y2) {
  // When the clear takes the quad's place, no vertices are added and the waiting batch is not
  // touched by EmitQuad.
  if (ClearInPlaceOfQuad(colour, {x1, y1, x2, y2, GetDrawDepth()})) return;
  EmitQuad(WhiteTextureId(), x1, y1, x2, y2, 0, 0, 1, 1, colour, colour, colour, colour);
}

void DrawVertexBufferInstanced(wgpu::Buffer vertex_buffer, wgpu::Buffer instance_buffer, uint32_t first_vertex,
                               uint32_t vertex_count, uint32_t instance_count, uint64_t instance_offset,
                               const VertexFormat* format, int32_t primitive_type, int32_t texture_id) {
  RenderDevice& d = GetRenderDevice();
  // Waiting vertices are flushed before the state changes, so they keep their own format and are
  // drawn ahead of this call.
  FlushBatch(false);
  TakePrimitiveAndFormat(primitive_type, format);
  d.batch.batch_texture = texture_id;
  CommitRenderState();
  if (Disabled(d) || d.current_pass == nullptr) return;
  // Queued draws are encoded into the pass first, because the calls below write to it directly and
  // would otherwise overtake them.
  d.draw_queue.EncodeAndSync();
  const uint64_t stride = StrideOf(format);
  // The first vertex is applied as a byte offset, so the draw itself starts at 0: vertex 10 with a
  // stride of 24 binds from byte 240. The 64-bit stride keeps the product from wrapping at 32
  // bits.
  d.api->RenderPassEncoderSetVertexBuffer(d.current_pass, 0, vertex_buffer, first_vertex * stride,
                                          vertex_count * stride);
  // Slot 1 carries 64 bytes per instance, so 3 instances bind 192 bytes from instance_offset.
  d.api->RenderPassEncoderSetVertexBuffer(d.current_pass, 1, instance_buffer, instance_offset,
                                          static_cast<uint64_t>(instance_count) * 64);
  d.api->RenderPassEncoderDraw(d.current_pass, vertex_count, instance_count, 0, 0);
}

}  // namespace zt

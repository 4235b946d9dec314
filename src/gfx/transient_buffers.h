// The batch's CPU stores and the GPU buffers its vertices, indices and uniforms reach the device through:
// pools of transient buffers recycled a fixed number of frames after their submission, pools of mapped
// staging buffers, and the list of copies from the one to the other that the next submission records.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gfx/webgpu_api.h"
#include "maths3d/matrix44.h"

namespace zt {

struct VertexFormat;

// A CPU store of fixed-size elements that grows to twice what is needed whenever it fills.
class GrowableBuffer {
 public:
  explicit GrowableBuffer(int32_t element_size) : element_size_(element_size) {}
  // Room for n more elements at the old end.
  uint8_t* Reserve(int64_t n);
  // Makes the capacity `bytes`, keeping the contents that fit and zeroing the rest.
  void SetCapacity(size_t bytes);
  void Shrink(int64_t n) { used_ -= n; }
  // Drops the open elements; kept ones stay.
  void Clear() { used_ = base_; }
  // The open elements: those written since the last Keep.
  uint8_t* data() { return data_.get() + base_ * element_size_; }
  int64_t used() const { return used_ - base_; }
  size_t capacity() const { return capacity_; }

  // Keeps the open elements where they are and returns their first element's index; what is written next
  // opens after them. A pass's list vertices stay here until they are encoded, not copied out.
  int64_t Keep() {
    const int64_t at = base_;
    base_ = used_;
    return at;
  }
  // The kept elements from their start.
  const uint8_t* kept() const { return data_.get(); }
  // Lets the kept elements go; the open ones move to the start.
  void DropKept();

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_ = 0;
  int64_t base_ = 0;
  int64_t used_ = 0;
  int32_t element_size_;
};

// One GPU buffer of a transient pool. State: 0 free, 1 written since the last submission, 2 in flight.
struct TransientBuffer {
  wgpu::Buffer buffer = nullptr;
  uint64_t size = 0;
  uint64_t used = 0;
  int32_t state = 0;
  int32_t frames_left = 0;
};

struct TransientBufferPool {
  std::string name;
  wgpu::Flags usage = 0;
  uint64_t minimum_size = 0;
  int32_t latency = 2;
  std::deque<TransientBuffer> buffers;  // stable addresses: recorded copies hold them
  int32_t current = -1;

  // A buffer with `size` free bytes at its used offset; `switched`, when given, is set when the pool moved
  // to another buffer. The caller writes at the used offset and advances it.
  TransientBuffer* Acquire(uint64_t size, bool* switched = nullptr);
  // One frame's countdown: a buffer in flight whose count was 1 or less becomes free.
  void Release();
};

// One upload buffer. State: 0 unmapped, 1 mapping requested, 2 mapped and ready; a buffer whose mapping
// failed is marked and destroyed by the next sweep.
struct StagingBuffer {
  const wgpu::Api* api = nullptr;
  int32_t index = 0;
  wgpu::Buffer buffer = nullptr;
  uint64_t size = 0;
  uint64_t free = 0;
  int32_t state = 0;
  bool failed = false;
  uint8_t* cpu = nullptr;
  uint64_t write_offset = 0;
};

struct StagingPool {
  std::string name;
  std::vector<std::unique_ptr<StagingBuffer>> buffers;  // stable addresses: map callbacks hold them
  int32_t current = -1;

  // A mapped buffer with at least `size` free bytes; a new one of at least 0x90000 bytes when none has room.
  StagingBuffer* Acquire(uint64_t size);
  // Destroys the buffers whose mapping failed.
  void Sweep();
};

struct StagingCopy {
  StagingBuffer* staging;
  TransientBuffer* transient;
  uint64_t source_offset, destination_offset, size;
};

inline constexpr uint64_t kTransientMinimumSize = 0x90000;
inline constexpr int32_t kTransientLatency = 2;

// The batch and its buffers, owned by the device.
struct BatchState {
  BatchState();
  BatchState(const BatchState&) = delete;
  BatchState& operator=(const BatchState&) = delete;
  ~BatchState();
  // Destroys and releases every GPU buffer, once.
  void ReleaseBuffers();

  const wgpu::Api* api = nullptr;
  wgpu::Device device = nullptr;
  wgpu::Queue queue = nullptr;

  GrowableBuffer vertex_store{1};
  int64_t vertex_count = 0;
  GrowableBuffer index_store{2};
  int64_t index_count = 0;
  bool indexed = false;
  // The CPU vertex transform (SetBatchVertexTransform): its matrix, whether one is set, and the byte in the
  // vertex store from which vertices still wait for it.
  Matrix44 vertex_transform;
  bool transform_set = false;
  int64_t transform_from = 0;
  int32_t batch_texture = -1;
  int32_t bound_texture = -1;
  // Whether the last commit's program is the default one, and the world-view-projection matrix it drew
  // with: the pixel bounds of its draws follow from them.
  bool default_program = false;
  Matrix44 draw_matrix;

  TransientBufferPool vertex_pool, index_pool, uniform_pool;
  StagingPool vertex_staging, index_staging, uniform_staging;
  // Texture bands: each goes in a buffer of its own, mapped again once the copy out of it has run.
  StagingPool texture_staging;
  std::vector<StagingCopy> copies;
  int64_t aged_frames = 0;
};

// Keeps the device and queue for the pools and gives both CPU stores their starting capacity.
void InitBatcher(wgpu::Device device, wgpu::Queue queue);
// Copies `bytes` through a staging buffer of the pool into the transient buffer at its used offset.
void UploadThroughStaging(StagingPool& staging_pool, TransientBuffer* transient, const uint8_t* bytes, uint64_t size);
// Appends the copy, or grows a recorded one that it continues in both buffers.
void RecordStagingCopy(StagingBuffer* staging, TransientBuffer* transient, uint64_t source_offset,
                       uint64_t destination_offset, uint64_t size);
void ReleaseTransientBuffers();
// Sends rows of texels to a texture through a reused staging buffer, submitted at once (ordered like a queue
// write): no fresh upload memory is touched once the pool has warmed up. `source_row` bytes are read per row
// from `pixels`; rows are padded to the copy alignment and, for BGRA textures, red and blue swapped.
bool UploadTextureRowsThroughStaging(wgpu::Texture texture, uint32_t format, const uint8_t* pixels, size_t source_row,
                                     int32_t x, int32_t y, int32_t width, int32_t height, int32_t bytes_per_texel);
// Makes sure the texture staging pool holds a buffer of at least `size` bytes. A new one is not mapped at
// creation (which fills its fresh memory on this thread) but asks for its mapping: the device readies it on
// its own queue and it takes bands once the answer arrives.
void PrepareTextureStaging(uint64_t size);
// The per-frame upkeep of the device's buffers, once a frame and once at surface creation.
void Render_AgeFrameResources();
// The submission's share of the batch: the copies recorded before the passes, buffers in flight, staging
// buffers mapped again after the submission.
std::vector<wgpu::CommandBuffer> RecordStagingCopies();
void RemapStagingBuffers();

wgpu::Buffer CreateGPUBuffer(uint64_t size, wgpu::Flags usage);
wgpu::Buffer CreateGPUBufferWithData(const void* data, uint64_t size, wgpu::Flags usage);

// Draws a vertex buffer for many instances (one 64-byte record each in the instance buffer).
void DrawVertexBufferInstanced(wgpu::Buffer vertex_buffer, wgpu::Buffer instance_buffer, uint32_t first_vertex,
                               uint32_t vertex_count, uint32_t instance_count, uint64_t instance_offset,
                               const VertexFormat* format, int32_t primitive_type, int32_t texture_id);

// Turns the dirty render state into device state before a new batch.
void CommitRenderState();
// Every 120th call empties the older bind-group generation and makes it the current one.
void AgeBindGroups();

}  // namespace zt

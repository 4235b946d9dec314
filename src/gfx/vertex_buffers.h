// Vertex formats (ordered typed elements, registered by id), the script vertex buffers that build vertices
// element by element, their script handles, and GPU vertex buffers drawn without the batcher.
#pragma once

#include <cstdint>
#include <vector>

#include "core/zt_instance.h"
#include "gfx/render_state.h"
#include "images/vexa_image.h"

namespace zt {

// ---- Element types and usages

// Types: 1 float1, 2 float2, 3 float3, 4 float4 (4 bytes a component), 5 colour, 6 ubyte4 (one 4-byte
// component); any other code has size 0.
inline constexpr uint32_t kVertexTypeFloat1 = 1;
inline constexpr uint32_t kVertexTypeFloat2 = 2;
inline constexpr uint32_t kVertexTypeFloat3 = 3;
inline constexpr uint32_t kVertexTypeFloat4 = 4;
inline constexpr uint32_t kVertexTypeColour = 5;
inline constexpr uint32_t kVertexTypeUByte4 = 6;
uint32_t VertexTypeSize(uint32_t type);
uint32_t VertexTypeComponentCount(uint32_t type);
uint32_t VertexTypeComponentSize(uint32_t type);

// Usages 1 to 4 are counted per format; other codes are kept as given.
inline constexpr uint32_t kVertexUsagePosition = 1;
inline constexpr uint32_t kVertexUsageColour = 2;
inline constexpr uint32_t kVertexUsageNormal = 3;
inline constexpr uint32_t kVertexUsageTexCoord = 4;
inline constexpr uint32_t kVertexUsageBlendWeight = 5;
inline constexpr uint32_t kVertexUsageBlendIndices = 6;
inline constexpr uint32_t kVertexUsageTangent = 8;

struct VertexElement {
  uint32_t offset = 0;
  uint32_t type = 0;
  uint32_t usage = 0;
  uint32_t flag = 0;         // the one bit naming the element inside its format
  uint32_t usageIndex = 0;  // 0 for the first element of its usage, 1 for the second ...
};

struct VertexFormat {
  // Appends an element after the others, at the end of the vertex.
  void AddElement(uint32_t type, uint32_t usage, uint32_t flag);
  // Same elements by offset, type, usage and flag (usageIndex is not compared).
  bool Equals(const VertexFormat& other) const;
  // Reverses the bytes of every 4-byte component of `count` vertices from byte `start`. buffer_size >= 0
  // limits the walk to the buffer, wrapping around it when `wrap` is set; a negative size sets no limit on
  // a plain buffer and refuses a wrap buffer.
  void SwapEndian(uint8_t* data, int32_t count, int32_t start, int32_t buffer_size, bool wrap) const;

  int32_t id = -1;
  int32_t elementCount = 0;
  std::vector<VertexElement> elements;
  uint32_t flagMask = 0;
  uint32_t stride = 0;
  uint32_t usageMask = 0;  // bit 1 << usage for every usage present
  int32_t positionCount = 0;
  int32_t normalCount = 0;
  int32_t colourCount = 0;
  int32_t texcoordCount = 0;
};

// A new empty format registered under the next id (the first is 0).
VertexFormat* CreateVertexFormat();
// Null for an id with no format.
VertexFormat* FindVertexFormat(int32_t id);
// The format 2D drawing uses: float3 position, float2 texture coordinate, colour.
VertexFormat* GetDefaultVertexFormat();
// Takes the format out of the table; an unknown id does nothing. The record stays allocated, because the
// render state, its saved copies and the pipeline cache know formats by address: a freed record whose
// address a new format took would pick up the old format's pipelines.
void DeleteVertexFormat(int32_t id);

// ---- GPU vertex buffers

class IVertexBuffer {
 public:
  virtual ~IVertexBuffer() = default;
  // Where the device's buffer handle is kept.
  virtual GpuHandle* GetBuffer() = 0;

  // A buffer of `size` rounded up to a multiple of 4, filled later through Upload.
  static IVertexBuffer* CreateEmpty(uint32_t size);
  // A buffer holding the bytes, zero-padded to a multiple of 4.
  static IVertexBuffer* Create(const void* data, uint32_t size);
};

class VertexBuffer : public IVertexBuffer {
 public:
  VertexBuffer(GpuHandle buffer, uint64_t size) : buffer_(buffer), size_(size) {}
  ~VertexBuffer() override;
  VertexBuffer(const VertexBuffer&) = delete;
  VertexBuffer& operator=(const VertexBuffer&) = delete;

  GpuHandle* GetBuffer() override { return &buffer_; }
  uint64_t size() const { return size_; }
  // Writes bytes into the buffer through the device queue.
  void Upload(uint32_t offset, const void* data, uint32_t size);
  // Flushes the batch, puts the primitive type, format and texture in force, commits, and draws `count`
  // vertices from vertex `first` with one bind of their byte range.
  void Draw(int32_t first, int32_t count, const VertexFormat& format, int32_t primitive_type, int32_t texture_id);
  // The same for instance_count instances whose records (record_size bytes each) start at instance_offset in
  // `instances`, bound as vertex buffer slot 1. Flushes the batch without submitting it. A range past
  // either buffer draws nothing.
  void DrawInstanced(VertexBuffer& instances, int32_t first, int32_t count, int32_t instance_count,
                     uint64_t instance_offset, uint32_t record_size, const VertexFormat& format,
                     int32_t primitive_type, int32_t texture_id);

 private:
  GpuHandle buffer_;
  uint64_t size_;
};

// ---- Script vertex buffers

class Buffer_Vertex {
 public:
  Buffer_Vertex(int32_t id, uint32_t size);
  ~Buffer_Vertex();
  Buffer_Vertex(const Buffer_Vertex&) = delete;
  Buffer_Vertex& operator=(const Buffer_Vertex&) = delete;

  // Where the builtin writes the next element of that usage and type in the current vertex; completing
  // the vertex advances to the next one. Raises the builder's errors and then changes nothing.
  uint8_t* GetElementPtr(uint32_t usage, uint32_t type);
  // The same matching on the type alone.
  uint8_t* GetElementPtrByType(uint32_t type);
  // Before the first element of a vertex: room for one more vertex of the building format, growing the
  // block by half its size plus a stride (new bytes zeroed).
  void ReserveVertex();

  int32_t id;
  ByteBlock data;  // zero-filled at creation
  uint32_t capacity;
  int32_t builder_word0 = 0;
  uint32_t writePos = 0;  // start of the vertex being written; after a whole vertex, the bytes used
  int32_t builder_word1 = 0;
  uint32_t buildElementCount = 0;
  uint32_t writtenMask = 0;  // flags of the current vertex's elements already written
  int32_t vertexCount = 0;
  int32_t reserved = 0;
  bool frozen = false;
  int32_t buildFormat = -1;
  int32_t contentFormat = -1;
  VertexFormat* building_format = nullptr;
  IVertexBuffer* gpuBuffer = nullptr;  // owned, made by freezing

 private:
  template <bool kByType>
  uint8_t* ElementPtr(uint32_t usage, uint32_t type);
};

// The new buffer's id (ids count from 0).
int32_t CreateVertexBuffer(uint32_t size);
// Null for an unknown id.
Buffer_Vertex* FindVertexBuffer(int32_t id);
// Frees the buffer, its data and its GPU buffer; an unknown id does nothing.
void DeleteVertexBuffer(int32_t id);

// The script's hold on one vertex buffer. Going away does not delete the buffer: vertex_delete_buffer does.
class ZTVertexBufferHandle : public TaggedInherit<ZTVertexBufferHandle, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "VertexBufferHandle";
  static constexpr const char* kPrototypeName = "[[VertexBufferHandle]]";

  // Makes a vertex buffer of that many bytes.
  explicit ZTVertexBufferHandle(uint32_t size);
  // Wraps an existing vertex buffer id.
  static ZTVertexBufferHandle* Wrap(int32_t vertex_buffer_id);
  // The handle an object is or stands for (through its internal value), else null.
  static ZTVertexBufferHandle* FromObject(QXObjectBase* object);
  ~ZTVertexBufferHandle() override;

  int32_t vertex_buffer_id = -1;

 protected:
  QXObjectBase* CreateScriptObject() override;

 private:
  ZTVertexBufferHandle() = default;
};

}  // namespace zt

// Vertex formats and their registry, the vertex builder of script vertex buffers, their script handles, and
// GPU vertex buffers.
#include "gfx/vertex_buffers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "files/buffer.h"
#include "core/accessors.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "gfx/gfx_world.h"
#include "gfx/render_world.h"
#include "script/registry.h"

namespace zt {

// ---- Element types

uint32_t VertexTypeSize(uint32_t type) {
  // Bytes per element, indexed by type. Types 1 to 4 hold one to four 4-byte components, and 5 and
  // 6 hold a single one. Type 0 and types past the table give 0.
  static constexpr uint32_t kSizes[] = {0, 4, 8, 12, 16, 4, 4};
  return type < std::size(kSizes) ? kSizes[type] : 0;
}

uint32_t VertexTypeComponentCount(uint32_t type) {
  static constexpr uint32_t kCounts[] = {0, 1, 2, 3, 4, 1, 1};
  return type < std::size(kCounts) ? kCounts[type] : 0;
}

// Each valid type has 4-byte components, which is why SwapEndian can step through an element 4
// bytes at a time.
uint32_t VertexTypeComponentSize(uint32_t type) { return type >= 1 && type <= 6 ? 4 : 0; }

// ---- Formats

void VertexFormat::AddElement(uint32_t type, uint32_t usage, uint32_t flag) {
  VertexElement element;
  // Elements are packed without padding, each starting where the previous ended. Types 3, 5 and 2
  // in that order get offsets 0, 12 and 16 and leave a stride of 24.
  element.offset = stride;
  element.type = type;
  element.usage = usage;
  element.flag = flag;
  // Numbers the elements of one usage from 0, so a second texture coordinate gets index 1. Other
  // usages keep the element's initial index.
  switch (usage) {
    case kVertexUsagePosition: element.usageIndex = static_cast<uint32_t>(positionCount++); break;
    case kVertexUsageColour: element.usageIndex = static_cast<uint32_t>(colourCount++); break;
    case kVertexUsageNormal: element.usageIndex = static_cast<uint32_t>(normalCount++); break;
    case kVertexUsageTexCoord: element.usageIndex = static_cast<uint32_t>(texcoordCount++); break;
    default: break;
  }
  elements.push_back(element);
  ++elementCount;
  // Collects the flags of all elements. ElementPtr compares its written mask with this to tell
  // when a vertex is complete, so each element needs a flag of its own.
  flagMask |= flag;
  stride = element.offset + VertexTypeSize(type);
  // Shifting a 32-bit value by 32 or more is undefined, so larger usages are left out of the mask.
  if (usage < 32) usageMask |= 1u << usage;
}

// Order matters, because elements are compared pairwise. The usage index isn't compared:
// AddElement derives it from the sequence of usages, so equal lists have equal indices.
bool VertexFormat::Equals(const VertexFormat& other) const {
  return elementCount == other.elementCount &&
         std::equal(elements.begin(), elements.end(), other.elements.begin(), other.elements.end(),
                    [](const VertexElement& a, const VertexElement& b) {
                      return a.offset == b.offset && a.type == b.type && a.usage == b.usage && a.flag == b.flag;
                    });
}

// Reverses the bytes of each component in place. Start and buffer_size are in bytes, count is in
// vertices; a negative buffer_size means no bound and is accepted only without wrap.
void VertexFormat::SwapEndian(uint8_t* data, int32_t count, int32_t start, int32_t buffer_size, bool wrap) const {
  if (!data || (wrap && buffer_size < 0) || stride == 0 || count <= 0 || start < 0) return;
  const int64_t step = stride;
  int64_t vertices = count;
  bool wrapping = false;
  if (buffer_size >= 0) {
    if (wrap) {
      // At most as many whole vertices as the buffer holds, so that no byte is reversed twice and
      // thereby restored. With 40 bytes, a stride of 16, a start of 20 and a count of 5, this
      // leaves 2, and 20 + 32 > 40 turns wrapping on.
      vertices = std::min<int64_t>(vertices, buffer_size / step);
      wrapping = start + vertices * step > buffer_size;
    } else if (start + vertices * step > buffer_size) {
      // Without wrap, only whole vertices before the end are swapped: the same numbers give (40 -
      // 20) / 16 = 1.
      vertices = start >= buffer_size ? 0 : (buffer_size - start) / step;
    }
  }
  auto reverse = [&](int64_t at) {
    if (!wrapping) {
      std::reverse(data + at, data + at + 4);
      return;
    }
    // A component can straddle the end of the buffer, so each byte's place is wrapped separately:
    // at 38 of 40 the four bytes are 38, 39, 0 and 1.
    uint8_t* b[4];
    for (int64_t i = 0; i < 4; ++i) b[i] = data + (at + i) % buffer_size;
    std::swap(*b[0], *b[3]);
    std::swap(*b[1], *b[2]);
  };
  int64_t vertex = wrapping ? start % buffer_size : start;
  for (int64_t k = 0; k < vertices; ++k) {
    for (const VertexElement& element : elements) {
      if (element.type < 1 || element.type > 6) continue;
      for (uint32_t c = 0; c < VertexTypeComponentCount(element.type); ++c) reverse(vertex + element.offset + 4 * c);
    }
    vertex = wrapping ? (vertex + step) % buffer_size : vertex + step;
  }
}

VertexFormat* CreateVertexFormat() {
  RenderWorld& world = GetRenderWorld();
  const int32_t id = world.next_vertex_format_id++;
  // The world's owning list keeps the object, and the id table holds a plain pointer. The format
  // is its own allocation, so its address stays valid as the list grows.
  VertexFormat* format = world.owned_vertex_formats.emplace_back(std::make_unique<VertexFormat>()).get();
  format->id = id;
  world.vertex_formats.Insert(id, format);
  return format;
}

VertexFormat* FindVertexFormat(int32_t id) {
  VertexFormat* const* found = GetRenderWorld().vertex_formats.Get(id);
  return found ? *found : nullptr;
}

VertexFormat* GetDefaultVertexFormat() { return GetRenderWorld().default_vertex_format; }

// Only the id goes. The object remains in the owning list, so a pointer still held in the GPU
// state keeps working.
void DeleteVertexFormat(int32_t id) { GetRenderWorld().vertex_formats.Remove(id); }

// ---- GPU vertex buffers

namespace {

// Works in 64 bits so sizes near the 32-bit limit don't wrap to 0; 13 becomes 16, and 16 stays 16.
uint64_t RoundUpTo4(uint64_t size) { return (size + 3) & ~uint64_t{3}; }

}  // namespace

IVertexBuffer* IVertexBuffer::CreateEmpty(uint32_t size) {
  const uint64_t rounded = RoundUpTo4(size);
  return new VertexBuffer(GetGpuBackend().CreateVertexBuffer(nullptr, rounded), rounded);
}

IVertexBuffer* IVertexBuffer::Create(const void* data, uint32_t size) {
  const uint64_t rounded = RoundUpTo4(size);
  ByteBlock padded;
  // The backend is given the rounded size, which would reach past the caller's data, so an odd
  // size goes through a larger copy. That block is declared outside the branch because it must
  // live until the backend call returns.
  if (rounded != size) {
    padded = AllocByteBlock(rounded);
    std::memcpy(padded.get(), data, size);
    data = padded.get();
  }
  return new VertexBuffer(GetGpuBackend().CreateVertexBuffer(data, rounded), rounded);
}

VertexBuffer::~VertexBuffer() {
  if (buffer_) GetGpuBackend().DestroyBuffer(buffer_);
}

// Bytes past the end of the buffer are refused here rather than by the device's validation.
void VertexBuffer::Upload(uint32_t offset, const void* data, uint32_t size) {
  if (uint64_t{offset} + size > size_) return;
  GetGpuBackend().WriteBuffer(buffer_, offset, data, size);
}

namespace {

// Puts a buffer draw's primitive type and vertex format in force.
void TakeDrawFormat(const VertexFormat& format, int32_t primitive_type) {
  // Marks state dirty only on a real change. Formats are compared by address, so two equal formats
  // that are separate objects still count as a change.
  GPUState& state = GetGPUState();
  if (state.primitive_type != primitive_type) {
    state.primitive_type = primitive_type;
    state.dirty |= GPUStateBit::kPrimitiveType;
    state.hash_stale = true;
  }
  if (state.vertex_format != &format) {
    state.vertex_format = &format;
    state.dirty |= GPUStateBit::kVertexFormat;
    state.hash_stale = true;
  }
}

}  // namespace

void VertexBuffer::Draw(int32_t first, int32_t count, const VertexFormat& format, int32_t primitive_type,
                        int32_t texture_id) {
  const uint64_t offset = static_cast<uint64_t>(first) * format.stride;
  const uint64_t bytes = static_cast<uint64_t>(count) * format.stride;
  // A negative first or count turns into a huge number in the casts above; the sign tests here
  // refuse it before either result is used.
  if (first < 0 || count <= 0 || offset + bytes > size_) return;
  GpuBackend& gpu = GetGpuBackend();
  // The pending batch goes out before the format and texture change, since it was gathered under
  // the old ones. The commit must follow both changes to carry them to the device.
  gpu.FlushBatch(true);
  TakeDrawFormat(format, primitive_type);
  gpu.SetBatchTexture(texture_id);
  gpu.CommitRenderState();
  gpu.SetVertexBuffer(buffer_, offset, bytes);
  // The first vertex is 0 because the binding already starts at the requested one: first 6 with a
  // stride of 24 binds from byte 144.
  gpu.Draw(static_cast<uint32_t>(count), 1, 0, 0);
}

void VertexBuffer::DrawInstanced(VertexBuffer& instances, int32_t first, int32_t count, int32_t instance_count,
                                 uint64_t instance_offset, uint32_t record_size, const VertexFormat& format,
                                 int32_t primitive_type, int32_t texture_id) {
  const uint64_t offset = static_cast<uint64_t>(first) * format.stride;
  const uint64_t bytes = static_cast<uint64_t>(count) * format.stride;
  const uint64_t instance_bytes = static_cast<uint64_t>(instance_count) * record_size;
  if (first < 0 || count <= 0 || offset + bytes > size_ || instance_count <= 0 || record_size == 0 ||
      instance_offset + instance_bytes > instances.size_) {
    return;
  }
  GpuBackend& gpu = GetGpuBackend();
  gpu.FlushBatch(false);
  TakeDrawFormat(format, primitive_type);
  gpu.SetBatchTexture(texture_id);
  gpu.CommitRenderState();
  gpu.SetVertexBuffer(buffer_, offset, bytes);
  // The instance range is bound from its own byte offset, so the draw counts instances from 0 as
  // well.
  gpu.SetInstanceBuffer(instances.buffer_, instance_offset, instance_bytes);
  gpu.Draw(static_cast<uint32_t>(count), static_cast<uint32_t>(instance_count), 0, 0);
}

// ---- Script vertex buffers

Buffer_Vertex::Buffer_Vertex(int32_t buffer_id, uint32_t size)
    : id(buffer_id), data(AllocByteBlock(size)), capacity(size) {}

// The script buffer owns its GPU copy; deleting a null pointer does nothing, so one that was never
// made is fine.
Buffer_Vertex::~Buffer_Vertex() { delete gpuBuffer; }

template <bool kByType>
uint8_t* Buffer_Vertex::ElementPtr(uint32_t usage, uint32_t type) {
  const VertexFormat* format = FindVertexFormat(buildFormat);
  if (!format) RaiseErrorFormat("VERTEX BUILDER: vertex format invalid\n\n");
  bool skipped = false;
  for (const VertexElement& element : format->elements) {
    if (element.type != type || (!kByType && element.usage != usage)) continue;
    // A second element of the same kind is filled by the second write.
    if (writtenMask & element.flag) {
      skipped = true;
      continue;
    }
    writtenMask |= element.flag;
    // Taken before writePos moves below, so the last element's address still belongs to the vertex
    // it completes.
    uint8_t* const at = data.get() + writePos + element.offset;
    // The vertex is counted when its last address is handed out, before the caller stores the
    // bytes. With flags 1 and 2, the second write makes the mask 3, which resets it and advances
    // by one stride.
    if (writtenMask == format->flagMask) {
      writtenMask = 0;
      writePos += format->stride;
      ++vertexCount;
    }
    return at;
  }
  // Tells a kind that exists but is already filled from one the format lacks.
  if (skipped) RaiseErrorFormat("VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
  RaiseErrorFormat("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
}

// Makes room for the whole current vertex. Growing replaces the block, so addresses handed out
// earlier become invalid. A missing format returns quietly here, and ElementPtr raises the error
// for it.
void Buffer_Vertex::ReserveVertex() {
  const VertexFormat* format = FindVertexFormat(buildFormat);
  if (format == nullptr || data == nullptr) return;
  if (uint64_t{capacity} >= uint64_t{writePos} + format->stride) return;
  // Half as much again plus one stride: capacity 100 with writePos 96 and stride 24 needs 120 and
  // grows to 174. The added stride ensures one more vertex fits even from a capacity of 0.
  const uint64_t grown = uint64_t{capacity} + capacity / 2 + format->stride;
  if (grown > UINT32_MAX) RaiseErrorFormat("VERTEX BUILDER: vertex buffer too large");
  ByteBlock bigger = AllocByteBlock(grown);
  // Copies the full old capacity, not just up to writePos, because elements of an unfinished
  // vertex lie beyond it.
  std::memcpy(bigger.get(), data.get(), capacity);
  data = std::move(bigger);
  capacity = static_cast<uint32_t>(grown);
}

uint8_t* Buffer_Vertex::GetElementPtr(uint32_t usage, uint32_t type) { return ElementPtr<false>(usage, type); }
// The usage of 0 is a placeholder that the by-type search ignores.
uint8_t* Buffer_Vertex::GetElementPtrByType(uint32_t type) { return ElementPtr<true>(0, type); }

// Clearing in the destructor's body destroys the vertex buffers, and with them their GPU buffers,
// while the world's other members still exist.
GfxWorld::~GfxWorld() { render.vertex_buffers.Clear(); }

int32_t CreateVertexBuffer(uint32_t size) {
  RenderWorld& world = GetRenderWorld();
  const int32_t id = world.next_vertex_buffer_id++;
  world.vertex_buffers.Insert(id, std::make_unique<Buffer_Vertex>(id, size));
  return id;
}

Buffer_Vertex* FindVertexBuffer(int32_t id) {
  const std::unique_ptr<Buffer_Vertex>* found = GetRenderWorld().vertex_buffers.Get(id);
  // The table keeps ownership; the returned pointer is borrowed and must not be used after
  // DeleteVertexBuffer.
  return found != nullptr ? found->get() : nullptr;
}

void DeleteVertexBuffer(int32_t id) { GetRenderWorld().vertex_buffers.Remove(id); }

// ---- Script handles

ZTVertexBufferHandle::ZTVertexBufferHandle(uint32_t size) : vertex_buffer_id(CreateVertexBuffer(size)) {
  class_name_ = kPrototypeName;
}

// Names an existing buffer instead of creating one, so several handles can share an id.
ZTVertexBufferHandle* ZTVertexBufferHandle::Wrap(int32_t id) {
  auto* handle = new ZTVertexBufferHandle;
  handle->vertex_buffer_id = id;
  handle->class_name_ = kPrototypeName;
  return handle;
}

// Dropping a handle doesn't delete the buffer it names; that takes DeleteVertexBuffer, after which
// a remaining handle's id finds nothing.
ZTVertexBufferHandle::~ZTVertexBufferHandle() { vertex_buffer_id = -1; }

QXObjectBase* ZTVertexBufferHandle::CreateScriptObject() {
  QXObjectBase* object = NewQXObjectBase(&OrdinaryObjectMethods);
  object->SetPrototype(EnsurePrototypeObject(kPrototypeName));
  return object;
}

}  // namespace zt

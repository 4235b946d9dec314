// The vertex buffer builtins: buffers made empty or from byte buffers, filled element by element in a
// vertex format, patched from byte buffers or other vertex buffers, frozen into GPU memory and submitted.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/ztval.h"
#include "draw/draw.h"
#include "draw/draw_world.h"
#include "draw/texture_access.h"
#include "files/buffer.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_buffers.h"
#include "script/binding.h"
#include "window/runtime_framework.h"

namespace zt {

// Lets scripts build vertex data and draw it, through handles that carry a buffer id rather than a
// pointer. The usual path is vertex_begin, the element writers, vertex_end and a submit, with an
// optional freeze before the submit. The calls share the buffer's bookkeeping: buildFormat is -1
// unless a build is open, contentFormat names the layout of committed data, and writtenMask is
// nonzero while a vertex is part written. Submitting copies unfrozen vertices into the render
// batch in chunks, while frozen ones are drawn from their GPU buffer. Copies and patches bypass
// the element writers and set the same bookkeeping themselves.
ZTVertexBufferHandle* ZTVertexBufferHandle::FromObject(QXObjectBase* object) {
  return TaggedCast<ZTVertexBufferHandle>(object);
}

namespace {

// Shared by BufferOf and WritableBuffer, so a deleted buffer gives the same text whichever of them
// finds it.
constexpr const char* kIllegalBuffer = "VERTEX BUILDER: Illegal vertex buffer specified.";

// The handle a buffer argument stands for; anything that is no handle is a TypeError.
ZTVertexBufferHandle* HandleOf(ztval vbuff) {
  // This checks the kind of object and not whether its buffer still exists; BufferOf and
  // WritableBuffer add that check.
  ZTVertexBufferHandle* handle = ZTVertexBufferHandle::FromObject(ValueAsObject(vbuff));
  if (handle == nullptr) RaiseScriptError(ErrorKind::TypeError, "type error");
  return handle;
}

// The live buffer behind a handle; a deleted buffer is refused.
Buffer_Vertex& BufferOf(ztval vbuff) {
  // The id is looked up on each call, so a handle that outlives its buffer ends in a script error
  // and not in a stale pointer.
  Buffer_Vertex* buffer = FindVertexBuffer(HandleOf(vbuff)->vertex_buffer_id);
  if (buffer == nullptr) RaiseErrorFormat("%s", kIllegalBuffer);
  return *buffer;
}

// Wraps an id that is already in the buffer table, so the buffer has to be created before this is
// called.
ztval NewHandleValue(int32_t buffer_id) {
  return MakeObjectValue(ZTVertexBufferHandle::Wrap(buffer_id)->GetScriptObject());
}

// ---- Creation and queries

ztval vertex_create_buffer() { return NewHandleValue(CreateVertexBuffer(32768)); }

ztval vertex_create_buffer_ext(int32_t size) {
  // The check has to come before the cast: -1 as a uint32_t would ask for 4294967295 bytes. A size
  // of 0 passes.
  if (size < 0) RaiseErrorFormat("vertex_create_buffer_ext: size cannot be a negative number but %d was given!", size);
  return NewHandleValue(CreateVertexBuffer(static_cast<uint32_t>(size)));
}

// Does the lookups itself because HandleOf and BufferOf raise errors, whereas here a value of the
// wrong object type or a deleted buffer has to answer false.
bool vertex_buffer_exists(ztval vbuff) {
  const ZTVertexBufferHandle* handle = ZTVertexBufferHandle::FromObject(ValueAsObject(vbuff));
  return handle != nullptr && FindVertexBuffer(handle->vertex_buffer_id) != nullptr;
}

// This is the allocated size in bytes, not the part written so far; vertex_get_number counts
// vertices instead.
int32_t vertex_get_buffer_size(ztval vbuff) { return static_cast<int32_t>(BufferOf(vbuff).capacity); }

int32_t vertex_get_number(ztval vbuff) { return BufferOf(vbuff).vertexCount; }

// The id goes on without a lookup, so an already deleted buffer does not raise kIllegalBuffer
// here.
void vertex_delete_buffer(ztval vbuff) { DeleteVertexBuffer(HandleOf(vbuff)->vertex_buffer_id); }

// ---- Building

void vertex_begin(ztval vbuff, int32_t format) {
  Buffer_Vertex& buffer = BufferOf(vbuff);
  // The finder returns a const format while building_format is a pointer to a mutable one, hence
  // the cast. A format that is still being defined is not found.
  VertexFormat* found = const_cast<VertexFormat*>(FindFinishedVertexFormat(format));
  if (found == nullptr) RaiseErrorFormat("vertex_begin: Illegal vertex format specified.");
  // Both refusals come before the first field is changed, so a failed begin leaves the buffer as
  // it was.
  if (buffer.frozen) RaiseErrorFormat("vertex_begin: Illegal vertex buffer specified.");
  buffer.writtenMask = 0;
  buffer.buildFormat = found->id;
  buffer.building_format = found;
  // Writing restarts at byte 0 and the storage is kept, so a buffer can be refilled without a new
  // allocation. Calling begin during an open build discards the progress made so far, and
  // contentFormat keeps its old value until vertex_end.
  buffer.writePos = 0;
  buffer.vertexCount = 0;
  buffer.buildElementCount = static_cast<uint32_t>(found->elementCount);
  buffer.builder_word0 = 0;
  buffer.builder_word1 = 0;
}

// The common part of every writer: a live, unfrozen, building buffer with room for the vertex begun.
Buffer_Vertex& WritableBuffer(ztval vbuff) {
  // Does its own lookup so that deleted and frozen buffers are refused with one text. A frozen
  // buffer must not get further, because vertex_freeze has released its data.
  Buffer_Vertex* buffer = FindVertexBuffer(HandleOf(vbuff)->vertex_buffer_id);
  if (buffer == nullptr || buffer->frozen) RaiseErrorFormat("%s", kIllegalBuffer);
  if (buffer->buildFormat == -1) RaiseErrorFormat("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
  // A zero mask means no element of the current vertex is written yet, so room is reserved once
  // per vertex, at its first element. Reserving on later elements as well would ask for a new
  // vertex in the middle of one.
  if (buffer->writtenMask == 0) buffer->ReserveVertex();
  return *buffer;
}

// N is deduced from the braced list at the call, so {x, y, z} writes three floats, 12 bytes. The
// element type the caller asked for must have that many floats, as nothing is checked here.
template <size_t N>
void StoreFloats(uint8_t* at, const double (&values)[N]) {
  for (size_t i = 0; i < N; ++i) {
    // Script reals are doubles and the vertex holds 4-byte floats, so precision is lost here.
    // Copying with memcpy puts no alignment demand on the destination.
    const float f = static_cast<float>(values[i]);
    std::memcpy(at + 4 * i, &f, 4);
  }
}

// Writes the word in the machine's byte order, with no alignment demand on the destination.
void StoreWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

void vertex_position(ztval vbuff, double x, double y) {
  // The writer names both usage and type to find its place in the vertex. The vertex_float and
  // vertex_ubyte4 writers below name a type alone, which lets them fill elements of any usage.
  StoreFloats(WritableBuffer(vbuff).GetElementPtr(kVertexUsagePosition, kVertexTypeFloat2), {x, y});
}
void vertex_position_3d(ztval vbuff, double x, double y, double z) {
  StoreFloats(WritableBuffer(vbuff).GetElementPtr(kVertexUsagePosition, kVertexTypeFloat3), {x, y, z});
}
void vertex_normal(ztval vbuff, double nx, double ny, double nz) {
  StoreFloats(WritableBuffer(vbuff).GetElementPtr(kVertexUsageNormal, kVertexTypeFloat3), {nx, ny, nz});
}
void vertex_texcoord(ztval vbuff, double u, double v) {
  StoreFloats(WritableBuffer(vbuff).GetElementPtr(kVertexUsageTexCoord, kVertexTypeFloat2), {u, v});
}
void vertex_colour(ztval vbuff, Colour col, double alpha) {
  uint8_t* at = WritableBuffer(vbuff).GetElementPtr(kVertexUsageColour, kVertexTypeColour);
  // The alpha is a separate argument here and is combined with the colour into one word;
  // vertex_argb stores its word unchanged, top byte included.
  StoreWord(at, MakeColourAlpha(static_cast<uint32_t>(col.value), static_cast<float>(alpha)));
}
void vertex_argb(ztval vbuff, Colour argb) {
  StoreWord(WritableBuffer(vbuff).GetElementPtr(kVertexUsageColour, kVertexTypeColour), static_cast<uint32_t>(argb.value));
}
void vertex_float1(ztval vbuff, double value1) {
  StoreFloats(WritableBuffer(vbuff).GetElementPtrByType(kVertexTypeFloat1), {value1});
}
void vertex_float2(ztval vbuff, double value1, double value2) {
  StoreFloats(WritableBuffer(vbuff).GetElementPtrByType(kVertexTypeFloat2), {value1, value2});
}
void vertex_float3(ztval vbuff, double value1, double value2, double value3) {
  StoreFloats(WritableBuffer(vbuff).GetElementPtrByType(kVertexTypeFloat3), {value1, value2, value3});
}
void vertex_float4(ztval vbuff, double value1, double value2, double value3, double value4) {
  StoreFloats(WritableBuffer(vbuff).GetElementPtrByType(kVertexTypeFloat4), {value1, value2, value3, value4});
}
void vertex_ubyte4(ztval vbuff, int32_t value1, int32_t value2, int32_t value3, int32_t value4) {
  uint8_t* at = WritableBuffer(vbuff).GetElementPtrByType(kVertexTypeUByte4);
  // Each value keeps its low 8 bits and is not clamped: 300 is stored as 44 and -1 as 255. The
  // bytes lie in argument order.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value1), static_cast<uint8_t>(value2), static_cast<uint8_t>(value3),
                            static_cast<uint8_t>(value4)};
  std::memcpy(at, bytes, 4);
}

void vertex_end(ztval vbuff) {
  Buffer_Vertex& buffer = BufferOf(vbuff);
  if (buffer.frozen) RaiseErrorFormat("Illegal vertex buffer specified.");
  // A nonzero mask means the last vertex still lacks elements, and committing it would leave part
  // of a vertex in the data.
  if (buffer.writtenMask != 0) RaiseErrorFormat("Must finish writing vertex before end.");
  // The format has to be copied before buildFormat is reset. From here on contentFormat tells
  // submits and patches how to read the bytes, and the -1 closes the build.
  buffer.contentFormat = buffer.buildFormat;
  buffer.buildFormat = -1;
  buffer.building_format = nullptr;
}

int32_t vertex_freeze(ztval vbuff) {
  Buffer_Vertex& buffer = BufferOf(vbuff);
  if (buffer.frozen) RaiseErrorFormat("vertex_freeze: Illegal vertex buffer specified.");
  if (buffer.buildFormat != -1) RaiseErrorFormat("vertex_freeze: Must end the vertex builder first.");
  // With no storage there is nothing to upload: the script gets -1 and the buffer stays unfrozen.
  if (buffer.data == nullptr) return -1;
  // The GPU buffer has to be made before data is released, since it is filled from it. Just the
  // writePos bytes in use are passed on, not the whole capacity. writePos and vertexCount stay
  // set, because submits of the frozen buffer still check their range against them.
  buffer.gpuBuffer = IVertexBuffer::Create(buffer.data.get(), buffer.writePos);
  buffer.data.reset();
  buffer.frozen = true;
  return 0;
}

// ---- Submitting

// How many vertices one step of a list or strip advances by, and how many a chunk of a strip or fan
// shares with the one before, so that a long submit splits into whole primitives.
struct ChunkShape {
  // The defaults describe separate points, which can be split anywhere.
  int32_t step = 1;
  int32_t overlap = 0;
};

ChunkShape ChunkShapeOf(int32_t primitive) {
  switch (primitive) {
    case kPrimitiveLineList: return {2, 0};
    case kPrimitiveLineStrip: return {1, 1};
    case kPrimitiveTriangleList: return {3, 0};
    case kPrimitiveTriangleStrip: return {2, 2};  // even starts keep every triangle's winding
    case kPrimitiveTriangleFan: return {1, 1};    // each chunk repeats the centre vertex as well
    default: return {1, 0};
  }
}

// The texture a submit draws with: -1 is the white texture, a pointer word a page entry's page.
int32_t SubmitTextureId(ztval texture) {
  int32_t id;
  if (Is(texture, ValueKind::Pointer)) {
    const void* pointer = GetValuePointer(texture);
    // The words 0 and 1 are refused before the pointer is read as a page entry.
    if (reinterpret_cast<uintptr_t>(pointer) <= 1) RaiseError("expected pointer");
    id = ReadDrawPageEntry(static_cast<const uint8_t*>(pointer)).texture_id;
  } else {
    id = ValueToInt32(texture);
  }
  // This follows both branches, so a page entry whose texture id is -1 also draws with the white
  // texture.
  if (id == -1) id = WhiteTextureId();
  const std::optional<DrawTexture> acquired = AcquireDrawTexture(id);
  // If the texture cannot be acquired, the draw goes on with the plain id.
  return acquired.has_value() ? acquired->batch_id : id;
}

// Copies `count` vertices from vertex `first` into the batch, at most one batch's worth at a time.
void SubmitToBatch(const Buffer_Vertex& buffer, const VertexFormat& format, int32_t primitive, int32_t texture,
                   int32_t first, int32_t count) {
  const uint8_t* data = buffer.data.get();
  const uint32_t stride = format.stride;
  const ChunkShape shape = ChunkShapeOf(primitive);
  const bool fan = primitive == kPrimitiveTriangleFan;
  const int32_t limit = GetMaxBatchVerts();
  // A fan's centre is copied separately into every chunk, so the running range starts at the
  // vertex after it.
  int32_t start = first + (fan ? 1 : 0);
  const int32_t end = first + count;
  while (true) {
    // One place in each fan chunk is kept for the centre vertex.
    const int32_t room = fan ? limit - 1 : limit;
    int32_t n = std::min(end - start, room);
    // Lists drop a trailing part primitive, which would shift every vertex a later draw adds to the batch.
    if (shape.overlap == 0) {
      // With triangles and a limit of 10 vertices, n becomes 9 and the next chunk starts at the
      // tenth vertex. If 2 vertices are left at the end, n becomes 0 and the loop stops.
      n -= n % shape.step;
    } else if (n < end - start) {
      // A chunk that is not the last is cut so that the next one starts a whole number of steps
      // on. For a triangle strip of 10 vertices and a limit of 7, n is 7 - (7 - 2) % 2 = 6; the
      // next chunk starts at 6 - 2 = 4, an even vertex, and takes the remaining 6.
      n -= (n - shape.overlap) % shape.step;
    }
    const int32_t total = n + (fan ? 1 : 0);
    if (total <= 0) return;
    uint8_t* out = AllocVerts(primitive, &format, texture, total);
    // Without room in the batch the rest of the submit is dropped; chunks already copied stay.
    if (out == nullptr) return;
    if (fan) {
      std::memcpy(out, data + static_cast<size_t>(first) * stride, stride);
      out += stride;
    }
    std::memcpy(out, data + static_cast<size_t>(start) * stride, static_cast<size_t>(n) * stride);
    // This test has to come before the step back below, or the shared vertices would be submitted
    // again as a chunk of their own.
    if (start + n >= end) return;
    // For a fan of 10 vertices with a limit of 5, the chunks are the centre plus vertices 1 to 4,
    // 4 to 7 and 7 to 9. The repeated edge vertex closes the gap between neighbouring chunks.
    start += n - shape.overlap;
  }
}

void SubmitVertexBuffer(ztval vbuff, int32_t primitive, ztval texture, int32_t offset, int32_t number) {
  Buffer_Vertex& buffer = BufferOf(vbuff);
  // Both conditions are needed: a buffer that was ended once and begun again still has its old
  // contentFormat while the new build is open.
  if (buffer.contentFormat == -1 || buffer.buildFormat != -1) {
    RaiseErrorFormat("Must finish vertex buffer with vertex_end() before submitting!");
  }
  // Fans are accepted for unfrozen buffers alone, where SubmitToBatch can repeat the centre
  // vertex.
  const int32_t last_primitive = buffer.frozen ? kPrimitiveTriangleStrip : kPrimitiveTriangleFan;
  if (primitive < kPrimitivePointList || primitive > last_primitive) RaiseErrorFormat("Invalid primitive type!");
  if (offset < 0) RaiseErrorFormat("Offset cannot be a negative number but %d was given!", offset);
  // The sums are 64-bit so that a large offset plus number cannot wrap. A negative number means
  // everything from offset on, and a larger one is cut: with 10 vertices, offset 8 and number 3
  // give 2.
  const int64_t available = int64_t{buffer.vertexCount} - offset;
  const int64_t count = number < 0 || offset + int64_t{number} > buffer.vertexCount ? available : number;
  if (count <= 0) return;
  const int32_t texture_id = SubmitTextureId(texture);
  const VertexFormat* format = FindVertexFormat(buffer.contentFormat);
  if (format == nullptr || format->stride == 0) RaiseErrorFormat("vertex_submit: Illegal vertex format specified.");
  // Never past the bytes the buffer holds.
  const uint64_t held = buffer.frozen ? buffer.writePos : buffer.capacity;
  if ((offset + count) * uint64_t{format->stride} > held) return;
  // Comes after the checks, so a wrong call raises the same errors when rendering is off.
  if (IsRenderingDisabled()) return;
  if (buffer.frozen) {
    // A missing GPU buffer, or one of another class, gives null here and nothing is drawn.
    if (auto* gpu = dynamic_cast<VertexBuffer*>(buffer.gpuBuffer)) {
      gpu->Draw(offset, static_cast<int32_t>(count), *format, primitive, texture_id);
    }
    return;
  }
  SubmitToBatch(buffer, *format, primitive, texture_id, offset, static_cast<int32_t>(count));
}

void vertex_submit(ztval vbuff, int32_t primitive, ztval texture) {
  SubmitVertexBuffer(vbuff, primitive, texture, 0, -1);
}

// ---- Copies from byte buffers and other vertex buffers

struct ComponentPlace {
  // All three are indices counted from 0, not byte offsets.
  int32_t vertex = 0, element = 0, component = 0;
};

// Whether a byte offset falls on a 4-byte component of some element of the format.
std::optional<ComponentPlace> LocateVertexComponent(int32_t format_id, int64_t offset) {
  const VertexFormat* format = FindVertexFormat(format_id);
  if (format == nullptr || format->stride == 0) return std::nullopt;
  // Take a stride of 24 with elements at 0 (12 bytes), 12 (4 bytes) and 16 (8 bytes). Offset 68
  // leaves r = 20, which is vertex 2, element 2, component 1. Offset 70 leaves r = 22, which is 6
  // bytes into that element and no multiple of 4, so there is no place for it.
  const int64_t r = offset % format->stride;
  for (size_t i = 0; i < format->elements.size(); ++i) {
    const VertexElement& e = format->elements[i];
    if (r >= e.offset && r < e.offset + VertexTypeSize(e.type) && (r - e.offset) % 4 == 0) {
      return ComponentPlace{static_cast<int32_t>(offset / format->stride), static_cast<int32_t>(i),
                            static_cast<int32_t>((r - e.offset) / 4)};
    }
  }
  return std::nullopt;
}

// A new buffer holding `capacity` bytes that the caller fills, already committed to the format.
Buffer_Vertex& NewCommittedBuffer(uint32_t capacity, const VertexFormat& format) {
  // The storage is allocated, but writePos and vertexCount are left to the caller, which knows how
  // much it copies.
  Buffer_Vertex& buffer = *FindVertexBuffer(CreateVertexBuffer(capacity));
  buffer.contentFormat = format.id;
  buffer.buildFormat = -1;
  buffer.writtenMask = 0;
  buffer.buildElementCount = static_cast<uint32_t>(format.elementCount);
  return buffer;
}

const VertexFormat& SourceFormat(const char* builtin, ztval format) {
  const VertexFormat* found = FindFinishedVertexFormat(ValueToInt32(format));
  if (found == nullptr) RaiseErrorFormat("%s: specified vertex format doesn't exist", builtin);
  // Callers divide or multiply by the stride, so a format without elements is refused here.
  if (found->stride == 0) RaiseErrorFormat("%s: specified vertex format has no elements", builtin);
  return *found;
}

ztval vertex_create_buffer_from_buffer(int32_t buffer, ztval format) {
  const IBuffer* source = GetBuffer(buffer);
  if (source == nullptr) RaiseErrorFormat("vertex_create_buffer_from_buffer: specified buffer doesn't exists");
  const VertexFormat& found = SourceFormat("vertex_create_buffer_from_buffer", format);
  const uint32_t used = std::min(source->used_size, source->size);
  // The source may be empty or tiny, so the new buffer gets at least 256 bytes.
  Buffer_Vertex& created = NewCommittedBuffer(std::max<uint32_t>(used, 256), found);
  if (used > 0) std::memcpy(created.data.get(), source->data, used);
  created.writePos = used;
  // Rounds down to whole vertices: 100 bytes at a stride of 24 count as 4 vertices, although
  // writePos stays at 100.
  created.vertexCount = static_cast<int32_t>(used / found.stride);
  return NewHandleValue(created.id);
}

ztval vertex_create_buffer_from_buffer_ext(int32_t buffer, ztval format, int32_t src_offset, int32_t vert_num) {
  const IBuffer* source = GetBuffer(buffer);
  if (source == nullptr) RaiseErrorFormat("vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists");
  const VertexFormat& found = SourceFormat("vertex_create_buffer_from_buffer_ext", format);
  // The product is 64-bit and a negative count is first raised to 0, so neither can wrap before
  // the test below. At a stride of 20, 107374183 vertices need 2147483660 bytes, just over
  // INT32_MAX, and are refused.
  const uint64_t bytes = uint64_t{found.stride} * static_cast<uint64_t>(std::max(vert_num, 0));
  if (vert_num < 0 || bytes > INT32_MAX) {
    RaiseErrorFormat("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
  }
  Buffer_Vertex& created = NewCommittedBuffer(static_cast<uint32_t>(bytes), found);
  CopyBytesIntoMemory(created.data.get(), static_cast<int32_t>(bytes), source->data, static_cast<int32_t>(source->size),
                      src_offset, static_cast<int32_t>(bytes), 0, false, source->type == kBufferWrap);
  created.writePos = static_cast<uint32_t>(bytes);
  created.vertexCount = vert_num;
  return NewHandleValue(created.id);
}

// Makes the buffer at least `end` bytes long, the new bytes zero.
void GrowTo(Buffer_Vertex& buffer, uint64_t end) {
  // Growth is to exactly the size asked for, with no spare room, and a buffer never shrinks here.
  if (end <= buffer.capacity) return;
  ByteBlock bigger = AllocByteBlock(end);
  // The old bytes must be copied before the move below, which frees their block.
  if (buffer.capacity > 0) std::memcpy(bigger.get(), buffer.data.get(), buffer.capacity);
  buffer.data = std::move(bigger);
  // Both callers have already refused or skipped an end above INT32_MAX, so the cast loses
  // nothing.
  buffer.capacity = static_cast<uint32_t>(end);
}

// After a patch the buffer holds committed vertices up to at least `end` bytes and is not building.
void CommitPatch(Buffer_Vertex& buffer, const VertexFormat& format, uint64_t end) {
  buffer.writtenMask = 0;
  buffer.buildFormat = -1;
  buffer.building_format = nullptr;
  buffer.builder_word0 = 0;
  buffer.builder_word1 = 0;
  // The larger value wins, so a patch in the middle does not cut off later data. With a stride of
  // 20 and 5 vertices held, a patch ending at byte 40 leaves the count at 5, and one ending at 140
  // raises it to 7.
  buffer.writePos = std::max<uint32_t>(buffer.writePos, static_cast<uint32_t>(end));
  buffer.vertexCount = std::max<int32_t>(buffer.vertexCount, static_cast<int32_t>(end / format.stride));
  buffer.buildElementCount = static_cast<uint32_t>(format.elementCount);
}

// Offsets and sizes are in bytes. The buffer needs a known contentFormat, because alignment is
// judged by its elements. A build that is open when the patch succeeds is closed by CommitPatch.
void vertex_update_buffer_from_buffer(ztval vbuff, int32_t dest_offset, int32_t src_buffer,
                                      std::optional<int32_t> src_offset, std::optional<int32_t> src_size) {
  constexpr const char* kName = "vertex_update_buffer_from_buffer";
  Buffer_Vertex& buffer = BufferOf(vbuff);
  if (dest_offset < 0) RaiseErrorFormat("%s: destination offset must be a positive number", kName);
  const IBuffer* source = GetBuffer(src_buffer);
  if (source == nullptr) RaiseErrorFormat("%s: specified buffer doesn't exists", kName);
  const int32_t from = src_offset.value_or(0);
  if (from < 0) RaiseErrorFormat("%s: source offset must be a positive number", kName);
  if (buffer.frozen) RaiseErrorFormat("%s: cannot update a frozen vertex buffer", kName);
  const VertexFormat* format = FindVertexFormat(buffer.contentFormat);
  if (format == nullptr || format->stride == 0) RaiseErrorFormat("%s: unknown vertex buffer format", kName);
  const int64_t used = std::min(source->used_size, source->size);
  int64_t n = src_size.has_value() && *src_size >= 0 ? *src_size : used;
  // The length is cut to what the source holds past its offset: with 100 bytes used, a source
  // offset of 90 and a size of 40, 10 bytes are copied. An offset at or past the end makes n zero
  // or less, and the call returns quietly before the alignment checks.
  n = std::min<int64_t>(n, used - from);
  if (n <= 0) return;
  const int64_t end = int64_t{dest_offset} + n;
  if (!LocateVertexComponent(format->id, dest_offset)) {
    RaiseErrorFormat("%s: destination offset must be aligned to a vertex element", kName);
  }
  // The end is checked like the start, so a patch covers whole 4-byte components. An end on a
  // vertex boundary passes as the first component of the next vertex.
  if (!LocateVertexComponent(format->id, end)) {
    RaiseErrorFormat("%s: destination size must be aligned to a vertex element", kName);
  }
  if (end > INT32_MAX) RaiseErrorFormat("%s: destination size must be aligned to a vertex element", kName);
  // Must come before the copy, and data has to be read again afterwards because growing replaces
  // the block.
  GrowTo(buffer, static_cast<uint64_t>(end));
  std::memcpy(buffer.data.get() + dest_offset, source->data + from, static_cast<size_t>(n));
  CommitPatch(buffer, *format, static_cast<uint64_t>(end));
}

// Positions and counts are in whole vertices, so no component alignment check is needed.
void vertex_update_buffer_from_vertex(ztval vbuff, int32_t dest_vert, ztval src_vbuff, std::optional<int32_t> src_vert,
                                      std::optional<int32_t> src_vert_num) {
  constexpr const char* kName = "vertex_update_buffer_from_vertex";
  Buffer_Vertex& dest = BufferOf(vbuff);
  if (dest_vert < 0) RaiseErrorFormat("%s: destination vertex must be a positive number", kName);
  Buffer_Vertex& source = BufferOf(src_vbuff);
  // With one buffer as both sides, the memcpy below could be given overlapping ranges.
  if (&dest == &source) RaiseErrorFormat("%s: source and destination cannot be the same vertex buffer", kName);
  if (dest.frozen) RaiseErrorFormat("%s: destination vertex buffer cannot be frozen", kName);
  if (source.frozen) RaiseErrorFormat("%s: source vertex buffer cannot be frozen", kName);
  const VertexFormat* format = FindVertexFormat(source.contentFormat);
  if (format == nullptr || format->stride == 0) RaiseErrorFormat("%s: unknown source vertex buffer format", kName);
  const VertexFormat* dest_format = FindVertexFormat(dest.contentFormat);
  if (dest_format != nullptr && !dest_format->Equals(*format)) {
    RaiseErrorFormat("%s: source and destination vertex buffers must use the same vertex format", kName);
  }
  // A destination without a known format takes over the source's, so an empty buffer can be filled
  // directly.
  if (dest_format == nullptr) dest.contentFormat = source.contentFormat;
  const int32_t first = src_vert.value_or(0);
  if (first < 0) RaiseErrorFormat("%s: source vertex must be a positive number", kName);
  const int64_t s = format->stride;
  int64_t vertices = src_vert_num.has_value() && *src_vert_num >= 0 ? *src_vert_num : source.vertexCount;
  vertices = std::min<int64_t>(vertices, int64_t{source.vertexCount} - first);
  if (vertices <= 0) return;
  const int64_t n = s * vertices;
  const int64_t end = s * dest_vert + n;
  // A range too large for the destination, or past the source's storage, is skipped without an
  // error.
  if (end > INT32_MAX || s * first + n > source.capacity) return;
  GrowTo(dest, static_cast<uint64_t>(end));
  std::memcpy(dest.data.get() + s * dest_vert, source.data.get() + s * first, static_cast<size_t>(n));
  CommitPatch(dest, *format, static_cast<uint64_t>(end));
}

// Each row ties a function to its script name and parameter names. vertex_color is a second name
// for vertex_colour, and vertex_submit_ext binds SubmitVertexBuffer directly, the function
// vertex_submit calls with offset 0 and number -1.
constexpr Builtin kVertexBufferBuiltins[] = {
    Bind<vertex_create_buffer, "vertex_create_buffer">(),
    Bind<vertex_create_buffer_ext, "vertex_create_buffer_ext", "size">(),
    Bind<vertex_buffer_exists, "vertex_buffer_exists", "vbuff">(),
    Bind<vertex_create_buffer_from_buffer, "vertex_create_buffer_from_buffer", "buffer", "format">(),
    Bind<vertex_create_buffer_from_buffer_ext, "vertex_create_buffer_from_buffer_ext", "buffer", "format",
         "src_offset", "vert_num">(),
    Bind<vertex_update_buffer_from_buffer, "vertex_update_buffer_from_buffer", "vbuff", "dest_offset", "src_buffer",
         "src_offset", "src_size">(),
    Bind<vertex_update_buffer_from_vertex, "vertex_update_buffer_from_vertex", "vbuff", "dest_vert", "src_vbuff",
         "src_vert", "src_vert_num">(),
    Bind<vertex_get_buffer_size, "vertex_get_buffer_size", "vbuff">(),
    Bind<vertex_get_number, "vertex_get_number", "vbuff">(),
    Bind<vertex_delete_buffer, "vertex_delete_buffer", "vbuff">(),
    Bind<vertex_begin, "vertex_begin", "vbuff", "format">(),
    Bind<vertex_colour, "vertex_colour", "vbuff", "col", "alpha">(),
    Bind<vertex_colour, "vertex_color", "vbuff", "col", "alpha">(),
    Bind<vertex_normal, "vertex_normal", "vbuff", "nx", "ny", "nz">(),
    Bind<vertex_position, "vertex_position", "vbuff", "x", "y">(),
    Bind<vertex_position_3d, "vertex_position_3d", "vbuff", "x", "y", "z">(),
    Bind<vertex_argb, "vertex_argb", "vbuff", "argb">(),
    Bind<vertex_texcoord, "vertex_texcoord", "vbuff", "u", "v">(),
    Bind<vertex_float1, "vertex_float1", "vbuff", "value1">(),
    Bind<vertex_float2, "vertex_float2", "vbuff", "value1", "value2">(),
    Bind<vertex_float3, "vertex_float3", "vbuff", "value1", "value2", "value3">(),
    Bind<vertex_float4, "vertex_float4", "vbuff", "value1", "value2", "value3", "value4">(),
    Bind<vertex_ubyte4, "vertex_ubyte4", "vbuff", "value1", "value2", "value3", "value4">(),
    Bind<vertex_end, "vertex_end", "vbuff">(),
    Bind<vertex_freeze, "vertex_freeze", "vbuff">(),
    Bind<vertex_submit, "vertex_submit", "vbuff", "primitive", "texture">(),
    Bind<SubmitVertexBuffer, "vertex_submit_ext", "vbuff", "primitive", "texture", "offset", "number">(),
};
// Stops the build if a row is added or dropped without this number being changed too.
static_assert(std::size(kVertexBufferBuiltins) == 27);

}  // namespace

// A const at namespace scope has internal linkage by default; extern lets other source files refer
// to the family while its rows stay private to this one.
extern const BuiltinFamily kVertexBufferFamily = {"VertexBuffer", FunctionLanguage::Script, nullptr,
                                                  kVertexBufferBuiltins};

}  // namespace zt

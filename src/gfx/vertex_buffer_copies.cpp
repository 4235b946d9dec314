// The byte-buffer builtins that read a vertex buffer: a new buffer from its vertices, or its vertices copied
// into a buffer; then their table, which registration places between the buffer family's two parts.
#include <algorithm>
#include <optional>
#include <string>

#include "core/error_texts.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/ztval.h"
#include "files/buffer.h"
#include "gfx/gfx.h"
#include "gfx/vertex_buffers.h"
#include "script/binding.h"

namespace zt {
namespace {

// An unknown id ends the builtin with an error, so callers use the result without a null test.
IBuffer* RequireBuffer(int32_t id) {
  IBuffer* buffer = GetBuffer(id);
  if (buffer == nullptr) RaiseErrorFormat("Illegal Buffer Index %d", id);
  return buffer;
}

// A borrowed look at a script vertex buffer. The bytes pointer owns nothing and goes stale when
// the buffer grows or is deleted, so a view must not outlive the builtin call that made it.
struct VertexBufferView {
  const uint8_t* bytes = nullptr;
  int32_t vertex_count = 0;
  bool frozen = false;
  int32_t format = -1;  // -1: no format yet
};

struct VertexSource {
  VertexBufferView view;
  std::optional<int32_t> stride;  // nothing when the format is not registered
};

// The TypeError for a value that is not a vertex-buffer handle; nothing for a handle whose buffer is gone.
std::optional<VertexSource> FindVertexSource(ztval value) {
  const ZTVertexBufferHandle* handle = TaggedCast<ZTVertexBufferHandle>(ValueAsObject(value));
  if (handle == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  const Buffer_Vertex* buffer = FindVertexBuffer(handle->vertex_buffer_id);
  if (buffer == nullptr) return std::nullopt;
  VertexSource source;
  source.view = {buffer->data.get(), buffer->vertexCount, buffer->frozen, buffer->contentFormat};
  // A format id of 0 or more may no longer be registered. The stride then stays empty, and the
  // builtins report an invalid format instead of computing sizes from it.
  if (source.view.format >= 0)
    if (const VertexFormat* format = FindVertexFormat(source.view.format))
      source.stride = static_cast<int32_t>(format->stride);
  return source;
}

[[noreturn]] void RaiseNamed(const char* builtin, const char* text) { RaiseError(std::string(builtin) + ": " + text); }

// A buffer without a format counts as empty even if it has a vertex count, since its bytes can't
// be divided into vertices.
bool IsEmpty(const VertexBufferView& view) { return view.vertex_count == 0 || view.format == -1; }

// Copies count vertices from start into a new buffer of the kind and alignment given.
int32_t CreateFromVertices(const char* builtin, const VertexSource& source, int32_t buffFormat, int32_t alignment,
                           int64_t start, int64_t count) {
  // Dereferenced without a test: both callers must have refused a source without a stride, and
  // must have kept start and count inside the vertex buffer.
  const int64_t stride = *source.stride;
  const int64_t length = count * stride;
  // The product is taken in 64 bits because buffer sizes are 32-bit: 100,000,000 vertices of 24
  // bytes make 2,400,000,000, above the limit of 2,147,483,647. Testing before Create means a
  // refused request leaves no buffer behind.
  if (length > 0x7FFFFFFF) RaiseNamed(builtin, "Error occurred created buffer");
  const int32_t id = BufferTable::Create(static_cast<int32_t>(length), buffFormat, alignment);
  IBuffer* buffer = GetBuffer(id);
  if (buffer == nullptr) RaiseNamed(builtin, "Error occurred created buffer");
  // The source pointer is already moved to the first wanted vertex, so both offsets are 0 and the
  // length is exactly that of the new buffer.
  CopyBytesIntoBuffer(buffer, source.view.bytes + start * stride, static_cast<int32_t>(length), 0,
                      static_cast<int32_t>(length), 0, false, false, false);
  // The new buffer starts at its beginning for reading, with its whole length counted as used.
  buffer->cursor = 0;
  buffer->used_size = static_cast<uint32_t>(length);
  return id;
}

// The checks run in a fixed order, which decides the message when several apply: a frozen buffer
// that is also empty reports frozen. The stride test comes last, just before CreateFromVertices
// relies on it.
int32_t buffer_create_from_vertex_buffer(ztval vertex_buffer, int32_t buffFormat, int32_t alignment) {
  constexpr const char* kName = "buffer_create_from_vertex_buffer";
  const std::optional<VertexSource> source = FindVertexSource(vertex_buffer);
  if (!source) RaiseNamed(kName, "Specified vertex buffer doesn't exist.");
  if (source->view.frozen) RaiseNamed(kName, "Can't create buffer from frozen vertex buffer.");
  if (IsEmpty(source->view)) RaiseNamed(kName, "Can't create buffer from empty vertex buffer.");
  if (alignment < 1 || alignment > 1024) RaiseNamed(kName, "Illegal alignment size");
  if (!source->stride) RaiseNamed(kName, "vertex format is invalid.");
  return CreateFromVertices(kName, *source, buffFormat, alignment, 0, source->view.vertex_count);
}

int32_t buffer_create_from_vertex_buffer_ext(ztval vertex_buffer, int32_t buffFormat, int32_t alignment,
                                             int32_t startvertex, int32_t numverts) {
  constexpr const char* kName = "buffer_create_from_vertex_buffer_ext";
  const std::optional<VertexSource> source = FindVertexSource(vertex_buffer);
  if (!source) RaiseNamed(kName, "Specified vertex buffer doesn't exist.");
  if (source->view.frozen) RaiseNamed(kName, "Can't create buffer from frozen vertex buffer.");
  if (IsEmpty(source->view)) RaiseNamed(kName, "Can't create buffer from empty vertex buffer.");
  if (alignment < 1 || alignment > 1024) RaiseNamed(kName, "Illegal alignment size");
  // A count below 1 is an error, while one that is too large is cut down further on.
  if (numverts < 1) RaiseNamed(kName, "Specified number of verts invalid.");
  if (startvertex < 0 || startvertex >= source->view.vertex_count) RaiseNamed(kName, "Specified start vertex out of range.");
  if (!source->stride) RaiseNamed(kName, "vertex format is invalid.");
  // The count is cut to the vertices that remain: with 10 vertices, a start of 7 and 5 requested,
  // 3 are copied. The start was checked to lie within the buffer, so the result is at least 1.
  const int64_t count = std::min<int64_t>(numverts, source->view.vertex_count - startvertex);
  return CreateFromVertices(kName, *source, buffFormat, alignment, startvertex, count);
}

// Unlike the two creating builtins, this writes into an existing buffer. The source is checked
// completely before the destination is looked up, so a bad source is reported first.
void buffer_copy_from_vertex_buffer(ztval vertex_buffer, int32_t startvertex, int32_t numverts, int32_t destindex,
                                    int32_t destoffset) {
  constexpr const char* kName = "buffer_copy_from_vertex_buffer";
  const std::optional<VertexSource> source = FindVertexSource(vertex_buffer);
  if (!source) RaiseNamed(kName, "Illegal Vertex Buffer Index");
  if (source->view.frozen) RaiseNamed(kName, "Can't copy from frozen vertex buffer.");
  if (IsEmpty(source->view)) RaiseNamed(kName, "Can't copy from empty vertex buffer.");
  if (numverts < 1) RaiseNamed(kName, "Specified number of verts invalid.");
  if (startvertex < 0 || startvertex >= source->view.vertex_count) RaiseNamed(kName, "Specified start vertex out of range.");
  if (!source->stride) RaiseNamed(kName, "vertex format is invalid.");
  IBuffer* dest = RequireBuffer(destindex);
  const int64_t stride = *source->stride;
  const int64_t count = std::min<int64_t>(numverts, source->view.vertex_count - startvertex);
  // The size of all the source's vertices, not just the copied ones, because the call below gets
  // the unmoved data pointer together with an offset into it.
  const int64_t total = int64_t{source->view.vertex_count} * stride;
  // A source beyond the 32-bit range ends the call quietly, with nothing copied. Passing this test
  // also proves that the narrowed start and length below fit, since start plus count never exceeds
  // the vertex count.
  if (total > 0x7FFFFFFF) return;
  // The destination's own kind sets the flags: one is on for a grow buffer or one of size 0, the
  // next for a wrap buffer. The offset is handed on as the script gave it.
  CopyBytesIntoBuffer(dest, source->view.bytes, static_cast<int32_t>(total), static_cast<int32_t>(startvertex * stride),
                      static_cast<int32_t>(count * stride), destoffset, dest->type == kBufferGrow || dest->size == 0,
                      dest->type == kBufferWrap, false);
}

// The quoted names are what scripts see, and the argument names must follow the order of the
// function's parameters.
constexpr Builtin kBufferVertexCopyBuiltins[] = {
    Bind<buffer_create_from_vertex_buffer, "buffer_create_from_vertex_buffer", "vertex buffer", "buffFormat",
         "alignment">(),
    Bind<buffer_create_from_vertex_buffer_ext, "buffer_create_from_vertex_buffer_ext", "vertex buffer", "buffFormat",
         "alignment", "startvertex", "numverts">(),
    Bind<buffer_copy_from_vertex_buffer, "buffer_copy_from_vertex_buffer", "vertex buffer", "startvertex", "numverts",
         "destindex", "destoffset">(),
};

}  // namespace

// A const object at namespace scope is private to its source file by default; extern lets the
// registration code link to this one.
extern const BuiltinFamily kBufferVertexCopyFamily = {"Buffer vertex copies", FunctionLanguage::Script, nullptr,
                                                      kBufferVertexCopyBuiltins};

}  // namespace zt

// The buffer builtins: creation and deletion, typed writes and reads, files, async groups, copies and
// fills, digests and base64, compression and the used size; then the family's tables (the graphics layer's
// vertex-buffer copies sit between the two).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>

#include "core/error_texts.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/ztval.h"
#include "files/buffer.h"
#include "files/buffer_async.h"
#include "files/error_texts.h"
#include "files/files.h"
#include "script/binding.h"
#include "jobs/async_queue.h"

namespace zt {
namespace {

// Gives scripts their buffer functions as thin wrappers over the buffer table and the IBuffer
// methods. Most wrappers turn an id into a buffer through RequireBuffer, which raises a script
// error for an unknown id, then pass the work to that buffer; the queries for existence, kind and
// alignment answer for unknown ids instead. Loads, decodes and compression build their result
// first and enter it in the table only on success, giving -1 otherwise. The strided copy is the
// one operation worked out here byte by byte. The constexpr tables at the end bind each function
// to its script name and parameter names, and the two exported families carry them out of the
// anonymous namespace.
QXString* NewText(std::string_view text) { return QXString::FromStringView(text.data(), text.size()); }

// Callers use the result without a null test, so they rely on the raise not returning. The text
// must take the id as its one format argument; the copies pass their own texts to say which side
// was wrong.
IBuffer* RequireBuffer(int32_t id, const char* text = kIllegalBufferIndex) {
  IBuffer* buffer = GetBuffer(id);
  if (buffer == nullptr) RaiseErrorFormat(text, id);
  return buffer;
}

// Load and Base64Decode grow a new buffer from nothing, which joins the table only when they succeed.
template <class Fill>
int32_t AddWhenFilled(Fill&& fill) {
  // The default constructor gives an empty grow buffer, which is what lets the fill start from no
  // block at all. On failure the unique_ptr destroys it here, so no slot is ever taken for it.
  auto buffer = std::make_unique<Buffer_Standard>();
  if (!fill(*buffer)) return -1;
  return BufferTable::Add(std::move(buffer));
}

// Shared end of compress and decompress: a missing block or a length of 0 becomes -1 for the
// script. The block's ownership moves into the table call.
int32_t AddCompressed(const IBuffer& source, SizedBlock result) {
  if (!result.block || result.length <= 0) return -1;
  return BufferTable::CreateFromMemory(std::move(result.block), result.length, source.type,
                                       static_cast<int32_t>(source.alignment));
}

// ---- Creation, deletion, typed access

// A byte size as the script gave it: a whole number from 0 to 2^31 - 1 (a fraction is dropped). Anything else
// is refused with the value as the script passed it, never a 32-bit wrap of it (1e12 is not -727379968).
int32_t SizeArgument(double size, const char* message) {
  // The lower bound is above -1, not 0, because the cast drops the fraction: -0.5 gives 0 and
  // 2147483647.9 gives 2147483647. The test comes before the cast because converting NaN or an
  // out-of-range double to int32_t is undefined.
  if (std::isfinite(size) && size > -1.0 && size < 2147483648.0) return static_cast<int32_t>(size);
  char text[64];
  // Whole numbers are printed as integers, so 1e12 reads 1000000000000 and -5 reads -5. The 9.2e18
  // limit keeps the cast within long long, whose top is about 9.223e18; fractions, larger values,
  // infinities and NaN take the other branch.
  if (std::isfinite(size) && size == std::trunc(size) && std::fabs(size) < 9.2e18) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(size));
  } else {
    std::snprintf(text, sizeof text, "%.17g", size);
  }
  // No return follows, so this function too depends on the raise leaving it.
  RaiseErrorFormat("%s %s", message, text);
}

int32_t buffer_create(double size_value, int32_t format, int32_t alignment) {
  // The size is checked before the alignment, so a call with both wrong reports the size. The kind
  // is checked last, by Create.
  const int32_t size = SizeArgument(size_value, "buffer_create: Illegal size");
  if (alignment < 1 || alignment > 1024) RaiseErrorFormat("buffer_create: Illegal alignment size %d", alignment);
  return BufferTable::Create(size, format, alignment);
}

// An unknown id is passed on and does nothing; a pinned buffer raises an error from the table.
void buffer_delete(int32_t buffer) { BufferTable::Delete(buffer); }

int32_t buffer_write(int32_t buffer, int32_t buffType, ztval value) {
  IBuffer* target = RequireBuffer(buffer);
  // The id is checked before the value is converted, so a bad id is the error reported first. A
  // text record points into the string of `value`, which lives until this call returns.
  return target->Write(BufferValue::FromValue(buffType, value));
}

ztval buffer_read(int32_t buffer, int32_t buffType) {
  const BufferValue value = RequireBuffer(buffer)->Read(buffType);
  // The general message covers each error code a read can give; the code itself is not shown to
  // the script.
  if (value.IsError()) RaiseError("Attempting to read from outside the buffer, returning 0");
  return BufferValue::ToValue(value);
}

// Unlike buffer_read, a failed peek raises nothing: its error record goes straight to ToValue.
ztval buffer_peek(int32_t buffer, int32_t offset, int32_t buffType) {
  return BufferValue::ToValue(RequireBuffer(buffer)->Peek(offset, buffType));
}

void buffer_poke(int32_t buffer, int32_t offset, int32_t buffType, ztval value) {
  IBuffer* target = RequireBuffer(buffer);
  target->Poke(offset, BufferValue::FromValue(buffType, value));
}

int32_t buffer_seek(int32_t buffer, int32_t seekType, int32_t offset) {
  return RequireBuffer(buffer)->Seek(seekType, offset);
}

// ---- Files

void buffer_save(int32_t buffer, std::string_view filepath) { RequireBuffer(buffer)->Save(filepath, 0, -1); }

// Save's result is dropped, so the script is not told here of a failed write.
void buffer_save_ext(int32_t buffer, std::string_view filepath, int32_t offset, int32_t size) {
  RequireBuffer(buffer)->Save(filepath, offset, size);
}

// Reads the whole file into a new grow buffer. A failure gives -1 and a verbose log line, not a
// script error, so scripts must test the id.
int32_t buffer_load(std::string_view filepath) {
  const int32_t id = AddWhenFilled([&](IBuffer& buffer) { return buffer.Load(filepath, 0, -1, 0); });
  if (id < 0) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "Failed to load buffer file: {} for buffer_load()\n", filepath);
  }
  return id;
}

// Here the offset is the place in the buffer; the file is read from its start to its end.
void buffer_load_ext(int32_t buffer, std::string_view filename, int32_t offset) {
  RequireBuffer(buffer)->Load(filename, 0, -1, offset);
}

void buffer_load_partial(int32_t buffer, std::string_view filename, int32_t offset, int32_t srcLength,
                         int32_t destOffset) {
  // In this call `offset` counts in the file and `destOffset` in the buffer, the reverse of what
  // `offset` means in buffer_load_ext.
  RequireBuffer(buffer)->Load(filename, offset, srcLength, destOffset);
}

int32_t buffer_save_async(int32_t buffer, std::string_view filename, int32_t offset, int32_t size) {
  return QueueBufferSave(buffer, filename, offset, size);
}

// Because the load pins the buffer, buffer_delete and buffer_resize raise errors for it until the
// pin is gone.
int32_t buffer_load_async(int32_t buffer, std::string_view filename, int32_t offset, int32_t size) {
  return QueueBufferLoad(buffer, filename, offset, size);
}

void buffer_async_group_begin(std::string_view groupname) { BeginBufferGroup(groupname); }

int32_t buffer_async_group_end() { return EndBufferGroup(); }

int32_t buffer_async_group_option(std::string_view option, ztval value) { return SetBufferGroupOption(option, value); }

// ---- Copies

IBuffer* RequireCopyPair(int32_t source, int32_t dest) {
  // Checks only the destination and that the ids differ; the caller has already required the
  // source. With both sides wrong, the source is therefore the one reported.
  RequireBuffer(dest, kIllegalDestinationBufferIndex);
  if (source == dest) RaiseError(kSameSourceAndDestination);
  return GetBuffer(dest);
}

void buffer_copy(int32_t src_buffer, int32_t src_offset, int32_t size, int32_t dest_buffer, int32_t dest_offset) {
  IBuffer* source = RequireBuffer(src_buffer, kIllegalSourceBufferIndex);
  IBuffer* dest = RequireCopyPair(src_buffer, dest_buffer);
  source->CopyTo(src_offset, size, dest, dest_offset);
}

// One side of a strided copy: positions outside a wrap buffer come back round, elsewhere they end it.
struct StrideSide {
  // Held by reference, so size and data are read live and the side sees the buffer as it is after
  // any growth.
  const IBuffer& buffer;
  int64_t start;
  int64_t stride;

  bool wraps() const { return buffer.type == kBufferWrap; }
  // How many items until the side's starting positions repeat; 0 when they never do (the copy ends).
  int64_t Period() const {
    // Must not be 0 for a wrap buffer, since it is a divisor here and in At; buffer_copy_stride
    // returns on empty buffers before building a side.
    const int64_t s = buffer.size;
    // The inner remainder makes a negative stride positive. With size 10 and stride 4 the gcd is 2
    // and the period 5 (0, 4, 8, 2, 6, then 0 again); stride -4 counts as 6 and also gives 5;
    // stride 0 gives gcd 10 and period 1.
    if (wraps()) return s / std::gcd(((stride % s) + s) % s, s);
    return stride == 0 ? 1 : 0;
  }
  // The byte offset, or -1 for a position that ends the copy.
  int64_t At(int64_t k, int64_t b) const {
    const int64_t s = buffer.size;
    // 64-bit arithmetic keeps the product of two 32-bit script values from overflowing.
    int64_t p = start + k * stride + b;
    if (p >= 0 && p < s) return p;
    if (!wraps()) return -1;
    // C++ remainders keep the sign of the dividend, hence the added size: with size 10, position
    // 12 gives 2 and -3 gives -3 + 10 = 7.
    return ((p % s) + s) % s;
  }
};

// Bytes backwards from the end of a buffer for a negative offset; none for an empty buffer.
bool FromEnd(int64_t* offset, int64_t size) {
  // Offsets of 0 and up pass unchanged, even past the end; At decides what becomes of them.
  if (*offset >= 0) return true;
  // Also keeps the remainder below from dividing by zero. With size 10, offset -3 becomes 7, -10
  // becomes 0 and -13 becomes 7 again.
  if (size == 0) return false;
  *offset = (size + *offset % size) % size;
  return true;
}

void buffer_copy_stride(int32_t src_buffer, int32_t src_offset, int32_t src_size, int32_t src_stride,
                        int32_t src_count, int32_t dest_buffer, int32_t dest_offset, int32_t dest_stride) {
  IBuffer* source = RequireBuffer(src_buffer, kIllegalSourceBufferIndex);
  int64_t from = src_offset;
  // A negative offset into an empty source ends the call quietly, before the size, the count and
  // the destination are checked.
  if (!FromEnd(&from, source->size)) return;
  if (src_size < 0) RaiseError("Size cannot be a negative number");
  if (src_count < 0) RaiseError("Count cannot be a negative number");
  IBuffer* dest = RequireCopyPair(src_buffer, dest_buffer);
  if (src_count == 0 || src_size == 0) return;
  int64_t to = dest_offset;
  // Measured against the destination's size before it grows, so the growth must stay after this
  // step.
  if (!FromEnd(&to, dest->size)) return;
  if (dest->type == kBufferGrow) {
    // The furthest end belongs to the last item for a positive stride and to the first for a
    // negative one. Start 4, stride 8, 3 items of 2 bytes: max(20, 4) + 2 = 22. Beyond the int32_t
    // range there is no growth, and the copy stops at the present end.
    const int64_t needed = std::max(to + int64_t{dest_stride} * (src_count - 1), to) + src_size;
    if (needed > dest->size && needed <= 0x7FFFFFFF) dest->Resize(static_cast<int32_t>(needed));
  }
  // Tested after the growth, as an empty grow buffer may only now have room.
  if (source->size == 0 || dest->size == 0) return;
  const StrideSide in{*source, from, src_stride};
  const StrideSide out{*dest, to, dest_stride};
  // When neither side can end the copy, items repeat with the common period and every destination byte
  // keeps its last write: the earlier repeats are skipped, and an item that covers a whole wrapping
  // destination leaves only the last item's last pass.
  int64_t first_item = 0;
  int64_t first_byte = 0;
  const int64_t in_period = in.Period();
  const int64_t out_period = out.Period();
  // A period of 0 on either side means that side can run out, so the copy then starts at item 0.
  if (in_period > 0 && out_period > 0) {
    const int64_t period = std::lcm(in_period, out_period);
    // With periods 5 and 2 the common period is 10, so 1000 items start at item 990.
    if (src_count > period) first_item = src_count - period;
    if (in.wraps() && out.wraps() && src_size >= int64_t{dest->size}) {
      first_item = src_count - 1;
      // A 25-byte item into a 10-byte wrap buffer starts at byte 15, and its last 10 bytes fill
      // each position once.
      first_byte = src_size - dest->size;
    }
  }
  for (int64_t k = first_item; k < src_count; ++k) {
    for (int64_t b = k == first_item ? first_byte : 0; b < src_size; ++b) {
      const int64_t p = in.At(k, b);
      const int64_t q = out.At(k, b);
      // The first position outside either side ends the whole copy, not just the current item;
      // bytes already written stay.
      if (p < 0 || q < 0) return;
      dest->data[q] = source->data[p];
      // Raised with every byte, so it is right even when the copy ends early. The cursor is not
      // moved.
      dest->used_size = std::max(dest->used_size, static_cast<uint32_t>(q + 1));
    }
  }
}

// ---- Queries

bool buffer_exists(ztval buffer) { return GetBuffer(ValueToInt32(buffer)) != nullptr; }

// Asks the table directly, so an id that names no buffer answers -1 instead of raising an error.
int32_t buffer_get_type(ztval buffer) {
  const IBuffer* found = GetBuffer(ValueToInt32(buffer));
  return found ? found->type : -1;
}

int32_t buffer_get_alignment(ztval buffer) {
  const IBuffer* found = GetBuffer(ValueToInt32(buffer));
  return found ? static_cast<int32_t>(found->alignment) : -1;
}

void buffer_fill(int32_t buffer, int32_t offset, int32_t type, ztval value, int32_t size) {
  IBuffer* target = RequireBuffer(buffer);
  // The script gives the size last, while Fill takes it second.
  target->Fill(offset, size, BufferValue::FromValue(type, value), -1, true);
}

int32_t buffer_get_size(int32_t buffer) { return static_cast<int32_t>(RequireBuffer(buffer)->size); }

// The cursor as it stands, before alignment: at 5 in a buffer of alignment 4 this gives 5, though
// the next typed write starts at 8.
int32_t buffer_tell(int32_t buffer) { return static_cast<int32_t>(RequireBuffer(buffer)->cursor); }

// Another thread may be reading a pinned buffer's bytes, so it keeps its block.
void buffer_resize(int32_t buffer, double size_value) {
  IBuffer* target = RequireBuffer(buffer);
  if (target->reference_count > 0) {
    RaiseErrorFormat("Cannot resize buffer, it's in use by %d others", target->reference_count);
  }
  const int32_t size = SizeArgument(size_value, "buffer_resize: Illegal size");
  // Resize would leave a wrap buffer unchanged for size 0, so the error is raised here to let the
  // script know.
  if (size < 0 || (size == 0 && target->type == kBufferWrap)) RaiseErrorFormat("buffer_resize: Illegal size %d", size);
  target->Resize(size);
}

// ---- Digests and base64

QXString* buffer_md5(int32_t index, int32_t offset, int32_t size) { return NewText(RequireBuffer(index)->Md5(offset, size)); }

QXString* buffer_sha1(int32_t index, int32_t offset, int32_t size) {
  return NewText(RequireBuffer(index)->Sha1(offset, size));
}

// Returned as a double so that checksums above 2147483647 stay positive: 0xFFFFFFFF reads
// 4294967295.
double buffer_crc32(int32_t index, int32_t offset, int32_t size) { return RequireBuffer(index)->Crc32(offset, size); }

QXString* buffer_base64_encode(int32_t index, int32_t offset, int32_t size) {
  return NewText(RequireBuffer(index)->Base64Encode(offset, size));
}

// Like buffer_load, gives the id of a new grow buffer, or -1 when the decode fails.
int32_t buffer_base64_decode(std::string_view str) {
  return AddWhenFilled([&](IBuffer& buffer) { return buffer.Base64Decode(str, 0, -1); });
}

void buffer_base64_decode_ext(int32_t index, std::string_view str, int32_t offset) {
  RequireBuffer(index)->Base64Decode(str, offset, -1);
}

int32_t buffer_sizeof(int32_t buffType) { return BufferTypeSize(buffType); }

// The address does not pin the buffer, so it holds only until a resize moves the block or the
// buffer is deleted.
ztval buffer_get_address(int32_t index) { return MakeRawPointerValue(RequireBuffer(index)->data); }

// ---- Compression: the new buffer takes the source's kind and alignment.

int32_t buffer_compress(int32_t buffer, int32_t offset, int32_t size) {
  IBuffer* source = RequireBuffer(buffer);
  // The source is only read; an empty region gives no block and so -1.
  return AddCompressed(*source, source->Compress(offset, size));
}

int32_t buffer_decompress(int32_t buffer) {
  IBuffer* source = RequireBuffer(buffer);
  return AddCompressed(*source, source->Decompress());
}

// ---- The used size: raised, never lowered

void buffer_set_used_size(int32_t index, double size_value) {
  IBuffer* buffer = RequireBuffer(index);
  const int32_t size = SizeArgument(size_value, "Illegal size passed to buffer_set_used_size");
  // The maximum keeps the value from falling and the minimum holds it within the buffer. With size
  // 10 and used size 4, asking for 7 gives 7, 2 leaves 4, and 50 gives 10.
  buffer->used_size = std::min(std::max(buffer->used_size, static_cast<uint32_t>(size)), buffer->size);
}

int32_t buffer_get_used_size(int32_t index) { return static_cast<int32_t>(RequireBuffer(index)->used_size); }

// ---- Registration

constexpr Builtin kBufferBuiltins[] = {
    Bind<buffer_create, "buffer_create", "size", "format", "alignment">(),
    Bind<buffer_delete, "buffer_delete", "buffer">(),
    Bind<buffer_write, "buffer_write", "buffer", "buffType", "value">(),
    Bind<buffer_read, "buffer_read", "buffer", "buffType">(),
    Bind<buffer_peek, "buffer_peek", "buffer", "offset", "buffType">(),
    Bind<buffer_poke, "buffer_poke", "buffer", "offset", "buffType", "value">(),
    Bind<buffer_seek, "buffer_seek", "buffer", "seekType", "offset">(),
    Bind<buffer_save, "buffer_save", "buffer", "filepath">(),
    Bind<buffer_save_ext, "buffer_save_ext", "buffer", "filepath", "offset", "size">(),
    Bind<buffer_load, "buffer_load", "filepath">(),
    Bind<buffer_load_ext, "buffer_load_ext", "buffer", "filename", "offset">(),
    Bind<buffer_load_partial, "buffer_load_partial", "buffer", "filename", "offset", "srcLength", "destOffset">(),
    Bind<buffer_save_async, "buffer_save_async", "buffer", "filename", "offset", "size">(),
    Bind<buffer_load_async, "buffer_load_async", "buffer", "filename", "offset", "size">(),
    Bind<buffer_async_group_begin, "buffer_async_group_begin", "groupname">(),
    Bind<buffer_async_group_end, "buffer_async_group_end">(),
    Bind<buffer_async_group_option, "buffer_async_group_option", "option", "value">(),
    Bind<buffer_copy, "buffer_copy", "src_buffer", "src_offset", "size", "dest_buffer", "dest_offset">(),
    Bind<buffer_copy_stride, "buffer_copy_stride", "src_buffer", "src_offset", "src_size", "src_stride", "src_count",
         "dest_buffer", "dest_offset", "dest_stride">(),
    Bind<buffer_exists, "buffer_exists", "buffer">(),
    Bind<buffer_get_type, "buffer_get_type", "buffer">(),
    Bind<buffer_get_alignment, "buffer_get_alignment", "buffer">(),
    Bind<buffer_fill, "buffer_fill", "buffer", "offset", "type", "value", "size">(),
    Bind<buffer_get_size, "buffer_get_size", "buffer">(),
    Bind<buffer_tell, "buffer_tell", "buffer">(),
    Bind<buffer_resize, "buffer_resize", "buffer", "size">(),
    Bind<buffer_md5, "buffer_md5", "index", "offset", "size">(),
    Bind<buffer_sha1, "buffer_sha1", "index", "offset", "size">(),
    Bind<buffer_crc32, "buffer_crc32", "index", "offset", "size">(),
    Bind<buffer_base64_encode, "buffer_base64_encode", "index", "offset", "size">(),
    Bind<buffer_base64_decode, "buffer_base64_decode", "str">(),
    Bind<buffer_base64_decode_ext, "buffer_base64_decode_ext", "index", "str", "offset">(),
    Bind<buffer_sizeof, "buffer_sizeof", "buffType">(),
    Bind<buffer_get_address, "buffer_get_address", "index">(),
    Bind<buffer_compress, "buffer_compress", "buffer", "offset", "size">(),
    Bind<buffer_decompress, "buffer_decompress", "buffer">(),
};
// Stops the build when an entry is added or lost without this count being changed too.
static_assert(std::size(kBufferBuiltins) == 36);

constexpr Builtin kBufferTailBuiltins[] = {
    Bind<buffer_set_used_size, "buffer_set_used_size", "index", "size">(),
    Bind<buffer_get_used_size, "buffer_get_used_size", "index">(),
};

}  // namespace

// A const at namespace scope is private to its source file by default; `extern` lets other files
// refer to the family.
extern const BuiltinFamily kBufferFamily = {"Buffer", FunctionLanguage::Script, nullptr, kBufferBuiltins};
extern const BuiltinFamily kBufferTailFamily = {"Buffer (after the vertex-buffer copies)", FunctionLanguage::Script,
                                                nullptr, kBufferTailBuiltins};

}  // namespace zt

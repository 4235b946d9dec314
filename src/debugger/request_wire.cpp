// The request reader, the reply writer and the wire form of script values.
#include "debugger/request_wire.h"

#include <bit>
#include <cstring>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/script_object.h"
#include "script/debug_state.h"

namespace zt {

// The cursor moves only once a NUL is found, so an unterminated text throws and leaves the
// position as it was. With "hp" and its NUL next, the cursor advances by 3.
void RequestReader::SkipText() {
  const std::span<const uint8_t> rest = payload_.subspan(cursor_);
  const void* nul = std::memchr(rest.data(), 0, rest.size());
  if (!nul) throw MalformedPayload();
  cursor_ += static_cast<const uint8_t*>(nul) - rest.data() + 1;
}

// The length check comes before any byte is read. Shifts put the first byte lowest whatever the
// host's byte order: 2C 01 00 00 reads as 300. Each byte is widened to 64 bits first, because a
// shift by up to 56 would overflow an int.
uint64_t RequestReader::Take(size_t n) {
  Need(n);
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t{payload_[cursor_ + i]} << (8 * i);
  cursor_ += n;
  return v;
}

// The constructor calls this too, which makes room for the header before the first write. The
// cursor equals the buffer's size after every write, and resizing here keeps that so.
void ReplyWriter::Rewind(size_t at) {
  cursor_ = at;
  buffer_.resize(at);
}

void ReplyWriter::Put(uint64_t v, size_t n) {
  buffer_.resize(cursor_ + n);
  for (size_t i = 0; i < n; ++i) buffer_[cursor_ + i] = static_cast<uint8_t>(v >> (8 * i));
  cursor_ += n;
}

void ReplyWriter::Bytes(const void* bytes, size_t length) {
  buffer_.resize(cursor_ + length);
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (length != 0) std::memcpy(buffer_.data() + cursor_, bytes, length);
  cursor_ += length;
}

void ReplyWriter::WireString(std::string_view text) {
  // The length counts the NUL: "hp" is sent as 3, and an empty text as 1 followed by the NUL
  // alone.
  U32(static_cast<uint32_t>(text.size() + 1));
  Bytes(text.data(), text.size());
  Put(0, 1);
}

// Overwrites in place and leaves the cursor alone, so writing goes on at the end. The slot must
// still exist: a Rewind to or before it removes it.
void ReplyWriter::PatchU32(size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) buffer_[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

namespace {

// Wire kinds.
enum : uint32_t {
  kWireNumber = 0,
  kWireString = 1,
  kWireArray = 2,
  kWirePointer = 3,
  kWireUndefined = 5,
  kWireObject = 6,
  kWireInt32 = 7,
  kWireInt64 = 10,
  kWireNull = 12,
  kWireBool = 13,
  kWireHandle = 15,
};
// Sub-kinds of an object.
enum : uint32_t { kObjectPlain = 0, kObjectFunction = 3, kObjectArray = 5 };

uint64_t ObjectId(InterpreterDebugState& state, TracedGCBase* object) {
  return reinterpret_cast<uintptr_t>(state.RegisterObject(object));
}

}  // namespace

// A case whose pointer turns out null must break before it writes anything, so that the undefined
// kind at the end is the value's only output.
void WriteWireValue(ReplyWriter& w, InterpreterDebugState& state, ztval value) {
  switch (Kind(value)) {
    case ValueKind::Number:
      w.U32(kWireNumber);
      w.U64(std::bit_cast<uint64_t>(RealOf(value)));
      return;
    case ValueKind::String:
      if (const QXString* s = ValueAsString(value)) {
        w.U32(kWireString);
        w.WireString(s->view());
        return;
      }
      break;
    case ValueKind::TaggedNative:
      if (TracedGCBase* native = ValueAsTaggedNative(value)) {
        if (TypeTagMatches(native->type_tag(), QXArray::GetTypeTag())) {
          w.U32(kWireArray);
          w.U64(ObjectId(state, native));
        } else {
          w.U32(kWireHandle);
          w.U64(reinterpret_cast<uintptr_t>(native));
        }
        return;
      }
      break;
    case ValueKind::Pointer:
      if (const void* p = GetValuePointer(value)) {
        w.U32(kWirePointer);
        w.U64(reinterpret_cast<uintptr_t>(p));
        return;
      }
      break;
    case ValueKind::Object:
      if (QXObjectBase* object = ValueAsObject(value)) {
        w.U32(kWireObject);
        w.U64(ObjectId(state, object));
        // Callable is tested before array, so a value that passes both tests is sent as a
        // function.
        w.U32(IsCallableValue(value) ? kObjectFunction : ValueAsArray(value) ? kObjectArray : kObjectPlain);
        return;
      }
      break;
    case ValueKind::Int32:
      w.U32(kWireInt32);
      w.U32(static_cast<uint32_t>(AsInt32(value)));
      return;
    case ValueKind::Int64:
      w.U32(kWireInt64);
      w.U64(static_cast<uint64_t>(DecodeInt64(value)));
      return;
    case ValueKind::Null: w.U32(kWireNull); return;
    case ValueKind::Bool:
      w.U32(kWireBool);
      // A bool travels as the eight bytes of a double, 1.0 or 0.0, not as one byte.
      w.U64(std::bit_cast<uint64_t>(AsBool(value) ? 1.0 : 0.0));
      return;
    case ValueKind::ResourceRef:
      w.U32(kWireHandle);
      w.U64(ResourcePayload(value));
      return;
    default: break;
  }
  // Undefined, unset, BigInt, symbols, and pointer kinds without a pointer.
  w.U32(kWireUndefined);
}

}  // namespace zt

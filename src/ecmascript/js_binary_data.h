// Binary data shared by ArrayBuffer, the typed arrays, DataView and Atomics: the element-type table, the
// element reads and writes over a buffer's bytes, and the view record behind every typed array.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/indexed_elements.h"
#include "core/script_object.h"
#include "core/ztval.h"
#include "ecmascript/js_operations.h"

namespace zt {

// ---- Element types

enum ElementKind : uint32_t {
  kInt8 = 0,
  kUint8 = 1,
  kUint8Clamped = 2,
  kInt16 = 3,
  kUint16 = 4,
  kInt32 = 5,
  kUint32 = 6,
  kBigInt64 = 7,
  kBigUint64 = 8,
  kFloat32 = 9,
  kFloat64 = 10,
};

struct TypedArrayTypeInfo {
  uint32_t kind;
  int32_t element_size;
  const char* name;
};

// The eleven element types in byte-wise order of their constructor names, the order the constructors are
// made in.
std::span<const TypedArrayTypeInfo> TypedArrayTypeTable();
// The entry of a constructor name; null for any other text.
const TypedArrayTypeInfo* FindTypedArrayType(std::string_view name);
const TypedArrayTypeInfo& TypedArrayTypeOfKind(uint32_t kind);
inline bool IsBigIntElementType(uint32_t kind) { return kind == kBigInt64 || kind == kBigUint64; }
// The integer kinds without Uint8Clamped.
inline bool IsAtomicsIntegerElementType(uint32_t kind) { return kind < 7 && ((123u >> kind) & 1u) != 0; }

// ---- Buffers

// The byte store of a live ArrayBuffer or SharedArrayBuffer object; null when detached or not a buffer.
ArrayBufferData* BufferBytes(QXObjectBase* buffer);
// The cached ArrayBuffer constructor (the default of species lookups).
QXObjectBase* ArrayBufferConstructor();
// RangeError when a byte length reaches 2^29.
inline constexpr int64_t kMaxBufferBytes = int64_t{1} << 29;

// One element at the byte index of the buffer's store. The index is checked against the store itself: a
// read past it gives undefined and a write past it writes nothing. No order given means the host's
// (little-endian); data views name one. The write converts the value as the element kind does.
ztval JS_GetValueFromBuffer(QXObjectBase* buffer, uint32_t byte_index, const TypedArrayTypeInfo& type,
                            std::optional<bool> little_endian = std::nullopt);
void JS_SetValueInBuffer(QXObjectBase* buffer, uint32_t byte_index, const TypedArrayTypeInfo& type, ztval value,
                         std::optional<bool> little_endian = std::nullopt);
// The numeric form a write of the kind takes first: a BigInt for the BigInt kinds, else a number.
ztval ConvertForElement(const TypedArrayTypeInfo& type, ztval value);

// ---- Typed arrays

// What a typed array views: its buffer object, element type, byte offset and length, fixed at creation.
// Element access checks these and the buffer's store, never the object's slots.
class TypedArrayView : public TaggedInherit<TypedArrayView, IndexedElements> {
 public:
  static constexpr const char* kTypeName = "TypedArrayView";
  TypedArrayView(QXObjectBase* buffer_object, const TypedArrayTypeInfo& element_type, uint32_t offset,
                 uint32_t element_count);
  void Trace(GCHeap& heap) override;

  // TypeError "ES2020 - 9.4.5.10 - 6" when the buffer is detached.
  ztval GetIndexed(uint64_t index) override;
  void SetIndexed(uint64_t index, ztval value) override;

  // The store, or null once the buffer is detached.
  ArrayBufferData* Bytes() const { return BufferBytes(buffer); }
  bool Detached() const { return Bytes() == nullptr; }
  // 0 once the buffer is detached.
  uint32_t Length() const { return Detached() ? 0 : length; }
  uint32_t ByteIndex(uint64_t index) const {
    return byte_offset + static_cast<uint32_t>(index) * static_cast<uint32_t>(type->element_size);
  }

  QXObjectBase* buffer;
  const TypedArrayTypeInfo* type;
  uint32_t byte_offset;
  uint32_t length;
};

// The view of a typed array object, else null.
TypedArrayView* TypedArrayOf(ztval value);
// The view, else TypeError "this is not a typed array".
TypedArrayView* RequireTypedArray(ztval value);
// TypeError "ES2020 - 22.2.3.5.1 - 4" when the view's buffer is detached.
void RequireAttached(TypedArrayView* view);
// A new typed array through the constructor with the arguments, checked as TypedArrayCreate does.
QXObjectBase* JS_TypedArrayCreate(QXObjectBase* constructor, int32_t argc, const ztval* argv);
// A new typed array of the exemplar's species (its own kind by default).
QXObjectBase* JS_TypedArraySpeciesCreate(QXObjectBase* exemplar, int32_t argc, const ztval* argv);

// Makes the shared prototype "[[TypedArray]]" once; the method family and the constructor family both
// start with it.
void MakeTypedArrayPrototype();
QXObjectBase* TypedArrayPrototypeObject();

}  // namespace zt

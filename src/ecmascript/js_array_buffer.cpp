// ArrayBuffer and SharedArrayBuffer, and the element reads and writes every view of them shares: the
// element-type table, the conversions before a write, and the byte order of a data view's access.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_binary_data.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

// ---- Element types

namespace {

// Stores the bytes behind ArrayBuffer and SharedArrayBuffer and translates them to and from script
// values. A read copies an element's bytes out of the store, reverses them if the caller asks for
// big-endian order, and decodes them by element kind; a write encodes the value first and then
// takes the same path backwards. Conversions and species constructors can run script code, so a
// store pointer obtained before such a call must not be used after it. At the end, two builtin
// families publish the prototypes and bind the constructors, accessors and slice methods to them.
constexpr TypedArrayTypeInfo kTypeTable[] = {
    {kBigInt64, 8, "BigInt64Array"},  {kBigUint64, 8, "BigUint64Array"}, {kFloat32, 4, "Float32Array"},
    {kFloat64, 8, "Float64Array"},    {kInt16, 2, "Int16Array"},         {kInt32, 4, "Int32Array"},
    {kInt8, 1, "Int8Array"},          {kUint16, 2, "Uint16Array"},       {kUint32, 4, "Uint32Array"},
    {kUint8, 1, "Uint8Array"},        {kUint8Clamped, 1, "Uint8ClampedArray"},
};

// Kind to table position.
constexpr int kByKind[] = {6, 9, 10, 4, 7, 5, 8, 0, 1, 2, 3};

}  // namespace

std::span<const TypedArrayTypeInfo> TypedArrayTypeTable() { return kTypeTable; }

const TypedArrayTypeInfo* FindTypedArrayType(std::string_view name) {
  const auto* end = std::end(kTypeTable);
  // The binary search needs the table sorted by name in character order, so "Int16Array" and
  // "Int32Array" precede "Int8Array"; a new row must keep that order. An unknown name still lands
  // on a neighbour, hence the equality test below.
  const auto* found = std::lower_bound(std::begin(kTypeTable), end, name,
                                       [](const TypedArrayTypeInfo& t, std::string_view n) { return t.name < n; });
  return found != end && found->name == name ? found : nullptr;
}

// The kind must be a valid index of kByKind, 0 to 10, as it is not checked here. Kind 0, for
// example, gives position 6, the Int8Array row. Moving a table row means updating kByKind as well.
const TypedArrayTypeInfo& TypedArrayTypeOfKind(uint32_t kind) { return kTypeTable[kByKind[kind]]; }

// ---- Element access

ArrayBufferData* BufferBytes(QXObjectBase* buffer) {
  // Gives null both for a null buffer and for an object that carries no byte store, so callers
  // test one result for both.
  return buffer ? TaggedCast<ArrayBufferData, NativeStep::TagMatch>(buffer) : nullptr;
}

namespace {

// The BigInt of a 64-bit pattern read as unsigned.
ztval UnsignedBigInt(uint64_t bits) {
  // Patterns below 2^63 fit a signed 64-bit integer. Larger ones are built as 2^63 plus the rest:
  // all bits set becomes 2^63 + (2^63 - 1), which is 2^64 - 1.
  if (bits < (uint64_t{1} << 63)) return MakeBigIntValue(BigIntValue::FromInt64(static_cast<int64_t>(bits)));
  const BigIntValue high = BigIntValue::ShiftLeft(BigIntValue::FromInt32(1), 63);
  return MakeBigIntValue(
      BigIntValue::Add(high, BigIntValue::FromInt64(static_cast<int64_t>(bits - (uint64_t{1} << 63)))));
}

// A BigInt taken modulo 2^64, read from its decimal text so that no digit layout is assumed.
uint64_t BigIntBits(ztval value) {
  const std::string text = BigIntToDecimalString(GetBigIntValue(JS_ToBigInt(value)));
  uint64_t bits = 0;
  for (char c : text) {
    // Unsigned arithmetic wraps at 2^64, so any number of digits reduces correctly:
    // 18446744073709551621, which is 2^64 + 5, ends as 5. The minus sign is skipped here and
    // applied at the end, where -1 becomes 0 - 1, all bits set.
    if (c >= '0' && c <= '9') bits = bits * 10 + static_cast<uint64_t>(c - '0');
  }
  return !text.empty() && text[0] == '-' ? uint64_t{0} - bits : bits;
}

// The bits a write stores, in the low bytes of the result.
uint64_t ElementBits(uint32_t kind, ztval value) {
  switch (kind) {
    case kInt8:
    case kUint8:
    case kInt16:
    case kUint16:
    case kInt32:
    // One conversion serves all these widths because the caller copies only the element's low
    // bytes: 300 is 0x12C, so an 8-bit element stores 0x2C, or 44.
    case kUint32: return static_cast<uint32_t>(ToNumberAsInt(value));
    // Clamped elements need their own conversion, since 300 has to become 255 here and not wrap to
    // 44.
    case kUint8Clamped: return JS_ToUint8Clamp(value);
    case kBigInt64:
    case kBigUint64: return BigIntBits(value);
    case kFloat32: {
      // Narrowed to float before its bits are taken; the low four bytes of the double would not be
      // the float's pattern.
      const float f = static_cast<float>(JS_ToNumber(value));
      uint32_t bits = 0;
      std::memcpy(&bits, &f, 4);
      return bits;
    }
    default: {
      const double d = JS_ToNumber(value);
      uint64_t bits = 0;
      std::memcpy(&bits, &d, 8);
      return bits;
    }
  }
}

ztval ElementValue(uint32_t kind, uint64_t bits) {
  switch (kind) {
    // The cast both drops the higher bytes and picks the sign: the byte 0xFF reads as -1 here and
    // as 255 in the unsigned case below.
    case kInt8: return MakeInt32Value(static_cast<int8_t>(bits));
    case kUint8:
    case kUint8Clamped: return MakeInt32Value(static_cast<uint8_t>(bits));
    case kInt16: return MakeInt32Value(static_cast<int16_t>(bits));
    case kUint16: return MakeInt32Value(static_cast<uint16_t>(bits));
    case kInt32: return MakeInt32Value(static_cast<int32_t>(bits));
    case kUint32: {
      const auto u = static_cast<uint32_t>(bits);
      // Values above INT32_MAX do not fit an int32 value, so 4294967295 is returned as a real.
      return u <= INT32_MAX ? MakeInt32Value(static_cast<int32_t>(u)) : MakeRealValue(u);
    }
    case kBigInt64: return MakeBigIntValue(BigIntValue::FromInt64(static_cast<int64_t>(bits)));
    case kBigUint64: return UnsignedBigInt(bits);
    case kFloat32: {
      float f = 0;
      const auto low = static_cast<uint32_t>(bits);
      std::memcpy(&f, &low, 4);
      return MakeRealValue(f);
    }
    default: {
      double d = 0;
      std::memcpy(&d, &bits, 8);
      return MakeRealValue(d);
    }
  }
}

// Whether the bytes are stored in reverse of the host's order (the host is little-endian).
bool Reversed(std::optional<bool> little_endian) { return little_endian.has_value() && !*little_endian; }

ArrayBufferData* RequireBufferBytes(QXObjectBase* buffer) {
  // A null buffer is caught by RequireObject, an object without a byte store by the check that
  // follows.
  ArrayBufferData* bytes = BufferBytes(RequireObject(MakeObjectValue(buffer)));
  if (!bytes) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return bytes;
}

}  // namespace

// Does the conversion that may run script code ahead of the write. What it returns is already a
// number or a BigInt, so the later conversion in ElementBits has no object left to call into.
ztval ConvertForElement(const TypedArrayTypeInfo& type, ztval value) {
  if (IsBigIntElementType(type.kind)) return JS_ToBigInt(value);
  if (IsNumberKindValue(value)) return value;
  return MakeRealValue(JS_ToNumber(value));
}

ztval JS_GetValueFromBuffer(QXObjectBase* buffer, uint32_t byte_index, const TypedArrayTypeInfo& type,
                            std::optional<bool> little_endian) {
  ArrayBufferData* store = RequireBufferBytes(buffer);
  const auto size = static_cast<uint32_t>(type.element_size);
  // The sum is taken in 64 bits: in 32 bits, index 4294967295 plus 8 would wrap to 7 and pass. An
  // element that lies even partly outside the store reads as undefined.
  if (uint64_t{byte_index} + size > store->bytes.size()) return kUndefinedValue;
  // Zeroed because all eight bytes are copied into the bit pattern below, while a narrow element
  // fills only the first few.
  uint8_t raw[8] = {};
  std::memcpy(raw, store->bytes.data() + byte_index, size);
  // Reverses just the element's own bytes. A big-endian 16-bit read of 01 02 gives 02 01, which
  // the little-endian host takes as 0x0102, or 258. Without a stated byte order the host's is
  // used.
  if (Reversed(little_endian)) std::reverse(raw, raw + size);
  uint64_t bits = 0;
  std::memcpy(&bits, raw, 8);
  return ElementValue(type.kind, bits);
}

void JS_SetValueInBuffer(QXObjectBase* buffer, uint32_t byte_index, const TypedArrayTypeInfo& type, ztval value,
                         std::optional<bool> little_endian) {
  // Called for its check alone: an object without a store throws before the value's conversion can
  // have side effects.
  RequireBufferBytes(buffer);
  const uint64_t bits = ElementBits(type.kind, value);
  // The conversion may have run script code: the store is looked up again.
  ArrayBufferData* store = BufferBytes(buffer);
  const auto size = static_cast<uint32_t>(type.element_size);
  // If the conversion left no store, or one too short for the element, the write is dropped
  // without an error.
  if (!store || uint64_t{byte_index} + size > store->bytes.size()) return;
  uint8_t raw[8] = {};
  std::memcpy(raw, &bits, 8);
  // The low bytes of the pattern come first on the host, so the first bytes of raw are the element
  // whatever its size, and reversing them gives big-endian order.
  if (Reversed(little_endian)) std::reverse(raw, raw + size);
  std::memcpy(store->bytes.data() + byte_index, raw, size);
}

// ---- ArrayBuffer and SharedArrayBuffer

namespace {

constexpr auto ArrayBufferPrototype = GlobalNamed<"[[ArrayBuffer]]">;
constexpr auto ArrayBufferClass = GlobalNamed<"ArrayBuffer">;
constexpr auto SharedArrayBufferPrototype = GlobalNamed<"[[SharedArrayBuffer]]">;
constexpr auto SharedArrayBufferClass = GlobalNamed<"SharedArrayBuffer">;

constexpr uint8_t kAttrClassMember = 102;
constexpr uint8_t kAttrFixedMember = 34;

// Both kinds of buffer are tested for this same slot, so its presence does not tell them apart;
// where that matters, the code also asks JS_IsSharedArrayBuffer.
KeyId DataKey() { return InternName("[[ArrayBufferData]]"); }
KeyId LengthKey() { return InternName("[[ArrayBufferByteLength]]"); }

// The byte count from the constructor's argument, refused from 2^29 (every negative count is).
int64_t RequireBufferLength(ztval length, const char* format) {
  const int64_t n = JS_ToInteger(length);
  // Cast to unsigned, -1 becomes 2^64 - 1, so one comparison refuses both ends of the range.
  if (static_cast<uint64_t>(n) >= static_cast<uint64_t>(kMaxBufferBytes)) {
    char text[128];
    // The format must contain exactly one %f, matching the double passed here.
    std::snprintf(text, sizeof text, format, static_cast<double>(n));
    ThrowRangeError(text);
  }
  return n;
}

// Expects a length that RequireBufferLength has accepted, which is what makes the casts below
// lossless. The bytes live in the native object; the data slot merely refers back to the buffer
// and serves as its mark.
QXObjectBase* AllocateSharedArrayBuffer(QXObjectBase* constructor, int64_t byte_length) {
  QXObjectBase* buffer = JS_OrdinaryCreateFromConstructor(constructor, SharedArrayBufferPrototype());
  buffer->SetNativeObject(new SharedArrayBufferData(static_cast<size_t>(byte_length)));
  buffer->SetOwnValue(DataKey(), MakeObjectValue(buffer));
  buffer->DefineOwnValue(LengthKey(), MakeInt32Value(static_cast<int32_t>(byte_length)), 116);
  return buffer;
}

// Reached when the constructor is called without new; construction goes through
// ArrayBufferConstruct instead.
ztval ArrayBufferCall(ArgOrUndefined) { ThrowTypeError("ES2020 - 22.1.1.1 - 1"); }
ztval SharedArrayBufferCall(ArgOrUndefined) { ThrowTypeError("ES2020 - 24.2.1.1 - 1"); }

ztval ArrayBufferConstruct(QXObjectBase* constructor, QXObjectBase*, int32_t argc, const ztval* argv) {
  // A missing argument arrives as undefined, which converts to 0 and makes an empty buffer.
  const int64_t n = RequireBufferLength(GetArgOrUndefined(argc, argv, 0), "ArrayBuffer length is too large %f");
  return MakeObjectValue(JS_AllocateArrayBuffer(constructor, n));
}

ztval SharedArrayBufferConstruct(QXObjectBase* constructor, QXObjectBase*, int32_t argc, const ztval* argv) {
  const int64_t n =
      RequireBufferLength(GetArgOrUndefined(argc, argv, 0), "SharedArrayBuffer length is too large %f");
  return MakeObjectValue(AllocateSharedArrayBuffer(constructor, n));
}

// Returns the receiver, so a derived constructor that inherits this accessor names itself as the
// species.
ztval Species(This self) { return MakeObjectValue(RequireObject(self.value)); }

bool IsView(ArgOrUndefined value) {
  QXObjectBase* object = JS_ToObject(value);
  // Tests the object's own slot, so an object that merely inherits from a view does not count as
  // one.
  return object->GetOwnValue(InternName("[[ViewedArrayBuffer]]")) != kUnsetValue;
}

// The byte count of the live store: the slot can be overwritten by scripts, the store cannot.
int32_t StoreLength(QXObjectBase* buffer) {
  ArrayBufferData* bytes = BufferBytes(buffer);
  // A buffer without a store reports 0. The cast fits because constructor lengths stay below 2^29.
  return bytes ? static_cast<int32_t>(bytes->bytes.size()) : 0;
}

int32_t ArrayBufferByteLength(This self) {
  QXObjectBase* buffer = RequireObject(self.value);
  JS_RequireInternalSlot(buffer, DataKey());
  return StoreLength(buffer);
}

int32_t SharedArrayBufferByteLength(This self) {
  // Has to pass before the value is used as an object on the next line.
  if (!JS_IsSharedArrayBuffer(self.value)) ThrowTypeError("ES2020 - 24.2.4.1 - 3");
  return StoreLength(ValueAsObject(self.value));
}

int64_t RelativeIndex(int64_t relative, int64_t length) {
  // Negative positions count from the end, and the result stays within 0 to length: for length 10,
  // -3 gives 7, -20 gives 0 and 15 gives 10.
  return relative < 0 ? std::max<int64_t>(length + relative, 0) : std::min(relative, length);
}

// Clamps the range, has the species constructor make the target, checks what came back and only
// then copies. The constructor may be script code and return any value, so each property the copy
// relies on is tested after the call.
ztval ArrayBufferSlice(This self, ArgOrUndefined start_value, ArgOrUndefined end) {
  const int32_t start = ToNumberAsInt(start_value);
  QXObjectBase* buffer = ValueAsObject(self.value);
  JS_RequireInternalSlot(buffer, DataKey());
  if (JS_IsSharedArrayBuffer(self.value)) ThrowTypeError("ES2020 - 24.1.4.3 - 3");
  if (!BufferBytes(buffer) || JS_IsDetachedBuffer(buffer)) ThrowTypeError("ES2020 - 24.1.4.3 - 4");
  const int64_t length = StoreLength(buffer);
  const int64_t first = RelativeIndex(start, length);
  const int64_t final = RelativeIndex(end.value == kUndefinedValue ? length : JS_ToInteger(end), length);
  // A start beyond the end gives an empty slice: 8 to 4 yields 0, not -4.
  const int32_t new_length = static_cast<int32_t>(std::max<int64_t>(final - first, 0));
  QXObjectBase* constructor = JS_SpeciesConstructor(buffer, ArrayBufferConstructor());
  const ztval argument = MakeInt32Value(new_length);
  const ztval result = JS_Construct(constructor, constructor, 1, &argument);
  QXObjectBase* target = RequireObject(result);
  JS_RequireInternalSlot(target, DataKey());
  if (JS_IsSharedArrayBuffer(result)) ThrowTypeError("ES2020 - 24.1.4.3 - 14");
  if (!BufferBytes(target) || JS_IsDetachedBuffer(target)) ThrowTypeError("ES2020 - 24.1.4.3 - 15");
  // The constructor may hand back the source itself, which would make the copy overwrite its own
  // input.
  if (JS_SameValue(result, self.value)) ThrowTypeError("ES2020 - 24.1.4.3 - 16");
  // A larger target is accepted, and its remaining bytes are left as they are.
  if (StoreLength(target) < new_length) ThrowTypeError("ES2020 - 24.1.4.3 - 17");
  // Tested a second time because the constructor may have detached the source since the first
  // check.
  if (!BufferBytes(buffer) || JS_IsDetachedBuffer(buffer)) ThrowTypeError("ES2020 - 24.1.4.3 - 19");
  // The species constructor ran script code: the source's store is read afresh, and the copy stays inside
  // both stores whatever their slots say.
  ArrayBufferData* from = BufferBytes(buffer);
  ArrayBufferData* to = BufferBytes(target);
  // The inner minimum keeps the unsigned subtraction from wrapping: with 4 bytes left in the
  // source and first at 6, it computes 4 - 4 = 0 and nothing is copied.
  const size_t count = std::min<size_t>(static_cast<size_t>(new_length),
                                        from->bytes.size() - std::min(from->bytes.size(), static_cast<size_t>(first)));
  from->CopyTo(static_cast<size_t>(first), std::min(count, to->bytes.size()), *to);
  return result;
}

// Follows the same course as ArrayBufferSlice, with the shared test inverted and no detachment
// checks: both source and result must be shared buffers.
ztval SharedArrayBufferSlice(This self, ArgOrUndefined start, ArgOrUndefined end) {
  QXObjectBase* buffer = ValueAsObject(self.value);
  JS_RequireInternalSlot(buffer, DataKey());
  if (!JS_IsSharedArrayBuffer(self.value)) ThrowTypeError("ES2020 - 24.2.4.3 - 3");
  const int64_t length = StoreLength(buffer);
  const int64_t first = RelativeIndex(JS_ToInteger(start), length);
  const int64_t final = RelativeIndex(end.value == kUndefinedValue ? length : JS_ToInteger(end), length);
  const int32_t new_length = static_cast<int32_t>(std::max<int64_t>(final - first, 0));
  QXObjectBase* constructor = JS_SpeciesConstructor(buffer, SharedArrayBufferClass());
  const ztval argument = MakeInt32Value(new_length);
  const ztval result = JS_Construct(constructor, constructor, 1, &argument);
  JS_RequireInternalSlotValue(result, DataKey());
  if (!JS_IsSharedArrayBuffer(result)) ThrowTypeError("ES2020 - 24.2.4.3 - 13");
  ArrayBufferData* from = BufferBytes(buffer);
  ArrayBufferData* to = BufferBytes(ValueAsObject(result));
  // Both stores must exist before they are compared and measured below.
  if (!from || !to) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  // Compares the stores and not the objects, so two distinct objects over one store would be
  // refused as well.
  if (from == to) ThrowTypeError("ES2020 - 24.2.4.3 - 14");
  if (StoreLength(ValueAsObject(result)) < new_length) ThrowTypeError("ES2020 - 24.2.4.3 - 15");
  const size_t count = std::min<size_t>(static_cast<size_t>(new_length),
                                        from->bytes.size() - std::min(from->bytes.size(), static_cast<size_t>(first)));
  from->CopyTo(static_cast<size_t>(first), std::min(count, to->bytes.size()), *to);
  return result;
}

// Reuses the prototype if the global object already has one under this name; otherwise it makes
// one, marks it permanent and publishes it. The name must equal the one in the GlobalNamed lookup
// above, through which the builtin rows find their prototype.
QXObjectBase* MakeBufferPrototype(const char* name, QXObjectBase** realm_slot) {
  QXObjectBase* prototype = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(name)));
  if (!prototype) {
    prototype = JS_NewObject();
    MakePermanentObject(prototype);
    PublishPrototype(name, prototype);
  }
  // Updated for a reused prototype too, so the realm's field and the published object agree. The
  // shared buffer passes null and is found by name alone.
  if (realm_slot) ReplaceRootedObject(realm_slot, prototype);
  return prototype;
}

void MakeArrayBufferObjects() { MakeBufferPrototype("[[ArrayBuffer]]", &GetVMRealm().array_buffer_prototype); }
void MakeSharedArrayBufferObjects() { MakeBufferPrototype("[[SharedArrayBuffer]]", nullptr); }

// Symbol keys come from the running realm, so the constant tables below hold these functions in
// place of the keys themselves.
KeyId SpeciesSymbol() { return GetWellKnownSymbols().species; }
KeyId TagSymbol() { return GetWellKnownSymbols().to_string_tag; }
ztval ArrayBufferTag() { return MakeStringValueFromCString("ArrayBuffer"); }
ztval SharedArrayBufferTag() { return MakeStringValueFromCString("SharedArrayBuffer"); }

// The constructor's row stands first because the rows placed on ArrayBufferClass look it up by the
// global name which that row defines.
constexpr Builtin kArrayBufferBuiltins[] = {
    Bind<ArrayBufferCall, "ArrayBuffer", "length">()
        .Constructs(ArrayBufferConstruct, ArrayBufferPrototype)
        .WithLength(0)
        .WithAttributes(kAttrClassMember),
    BindAccessor<Species, nullptr, "[Symbol.species]", OwnNames<"v">>()
        .On(ArrayBufferClass)
        .WithKey(SpeciesSymbol)
        .WithAttributes(kAttrFixedMember),
    Bind<IsView, "isView", "value">().On(ArrayBufferClass).WithAttributes(kAttrClassMember),
    BindConstant<ArrayBufferTag, "[Symbol.toStringTag]">()
        .On(ArrayBufferPrototype)
        .WithKey(TagSymbol)
        .WithAttributes(kAttrFixedMember),
    BindAccessor<ArrayBufferByteLength, nullptr, "byteLength", OwnNames<"v">>()
        .On(ArrayBufferPrototype)
        .WithAttributes(kAttrFixedMember),
    Bind<ArrayBufferSlice, "slice", "start", "end">().On(ArrayBufferPrototype).WithAttributes(kAttrClassMember),
};

constexpr Builtin kSharedArrayBufferBuiltins[] = {
    Bind<SharedArrayBufferCall, "SharedArrayBuffer", "length">()
        .Constructs(SharedArrayBufferConstruct, SharedArrayBufferPrototype)
        .WithAttributes(kAttrClassMember),
    BindAccessor<Species, nullptr, "[Symbol.species]", OwnNames<"v">>()
        .On(SharedArrayBufferClass)
        .WithKey(SpeciesSymbol)
        .WithAttributes(kAttrFixedMember),
    BindConstant<SharedArrayBufferTag, "[Symbol.toStringTag]">()
        .On(SharedArrayBufferPrototype)
        .WithKey(TagSymbol)
        .WithAttributes(kAttrFixedMember),
    BindAccessor<SharedArrayBufferByteLength, nullptr, "byteLength", OwnNames<"v">>()
        .On(SharedArrayBufferPrototype)
        .WithAttributes(kAttrFixedMember),
    Bind<SharedArrayBufferSlice, "slice", "start", "end">()
        .On(SharedArrayBufferPrototype)
        .WithAttributes(kAttrClassMember),
};

}  // namespace

// The fallback that ArrayBufferSlice gives JS_SpeciesConstructor for buffers that name no species
// of their own.
QXObjectBase* ArrayBufferConstructor() { return ArrayBufferClass(); }

// Pairs the function that publishes the prototype with the rows that need it in place.
extern const BuiltinFamily kJSArrayBufferFamily = {"ArrayBuffer", FunctionLanguage::JavaScript,
                                                    MakeArrayBufferObjects, kArrayBufferBuiltins};
extern const BuiltinFamily kJSSharedArrayBufferFamily = {"SharedArrayBuffer", FunctionLanguage::JavaScript,
                                                          MakeSharedArrayBufferObjects, kSharedArrayBufferBuiltins};

}  // namespace zt

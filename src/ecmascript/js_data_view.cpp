// DataView: single values of any element type at any byte position of a buffer, big-endian unless the
// call asks for little-endian. The view's range is checked against its own fields and every access
// against the buffer's store.
#include <cstdint>
#include <optional>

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

namespace {

// Builds view objects over a buffer and moves single elements in and out of them. The constructor
// checks the requested range once and records buffer, offset and length in internal slots of a
// plain object; there is no native view type, so the accessors and element methods read those
// slots back on each call. GetValue and SetValue share one sequence: convert the arguments, load
// the slots, refuse a detached buffer, check the range, then hand an absolute byte index to the
// buffer helpers.
constexpr auto DataViewPrototype = GlobalNamed<"[[DataView]]">;

KeyId Key(const char* name) { return InternName(name); }

struct ViewFields {
  QXObjectBase* buffer;
  int64_t offset;
  int64_t size;
};

// The three slots are the ones DataViewConstruct writes, so the caller must have checked the
// [[DataView]] slot first. Callers also convert their arguments before this, so what they test is
// the state after those conversions.
ViewFields FieldsOf(QXObjectBase* view) {
  return {ValueAsObject(view->GetOwnValue(Key("[[ViewedArrayBuffer]]"))),
          ToNumberAsInt(view->GetOwnValue(Key("[[ByteOffset]]"))),
          ToNumberAsInt(view->GetOwnValue(Key("[[ByteLength]]")))};
}

// The missing store is tested first. A false result also tells DataViewConstruct that BufferBytes
// can be dereferenced.
bool Detached(QXObjectBase* buffer) { return !BufferBytes(buffer) || JS_IsDetachedBuffer(buffer); }

template <FixedString Name>
const TypedArrayTypeInfo& TypeNamed() {
  // The lookup result is dereferenced untested, so Name has to be a typed array name the lookup
  // knows, such as "Int16Array", not an element name.
  return *FindTypedArrayType(Name.text);
}

template <FixedString Type>
ztval GetValue(This self, ArgOrUndefined byte_offset, ArgOrUndefined little_endian) {
  QXObjectBase* view = JS_ToObject(self.value);
  // Converted ahead of the slot check, so an error thrown by the conversion is the one the script
  // sees, even for a wrong receiver.
  const int64_t request = ToNumberAsInt(byte_offset);
  JS_RequireInternalSlot(view, Key("[[DataView]]"));
  const bool little = JS_ToBoolean(little_endian);
  const ViewFields fields = FieldsOf(view);
  if (Detached(fields.buffer)) ThrowTypeError("ES2020 - 24.3.1.1 - 6");
  const TypedArrayTypeInfo& type = TypeNamed<Type>();
  // The whole element must lie inside the view. With a view of 8 bytes and a 4-byte element,
  // position 4 ends at 8 and passes, while 5 ends at 9 and throws.
  if (request < 0 || request + type.element_size > fields.size) ThrowRangeError("ES2020 - 24.3.1.1 - 10");
  // The request counts from the start of the view; adding the view's offset makes it a position in
  // the buffer. Request 4 in a view at offset 16 reads at byte 20.
  const int64_t index = request + fields.offset;
  // Stops a negative sum from turning into a large position in the unsigned cast below.
  if (index < 0) ThrowRangeError("ES2020 - 24.3.1.1 - 10");
  return JS_GetValueFromBuffer(fields.buffer, static_cast<uint32_t>(index), type, little);
}

template <FixedString Type>
ztval SetValue(This self, ArgOrUndefined byte_offset, ArgOrUndefined value, ArgOrUndefined little_endian) {
  QXObjectBase* view = JS_ToObject(self.value);
  const int64_t request = ToNumberAsInt(byte_offset);
  JS_RequireInternalSlot(view, Key("[[DataView]]"));
  const TypedArrayTypeInfo& type = TypeNamed<Type>();
  // The value is converted before the detached and range tests, so a value that cannot be
  // converted throws even when the position is out of range as well.
  const ztval number = ConvertForElement(type, value);
  // Nothing else refers to the converted value yet, so it is rooted until the write is done.
  const ScopedValueRoot keep(number);
  const bool little = JS_ToBoolean(little_endian);
  const ViewFields fields = FieldsOf(view);
  if (Detached(fields.buffer)) ThrowTypeError("ES2020 - 24.3.1.2 - 8");
  if (request < 0 || request + type.element_size > fields.size) ThrowRangeError("ES2020 - 24.3.1.1 - 10");
  const int64_t index = request + fields.offset;
  if (index < 0) ThrowRangeError("ES2020 - 24.3.1.1 - 10");
  JS_SetValueInBuffer(fields.buffer, static_cast<uint32_t>(index), type, number, little);
  return kUndefinedValue;
}

// The 8-bit forms take no byte order.
template <FixedString Type>
ztval GetByte(This self, ArgOrUndefined byte_offset) {
  // Undefined converts to false, meaning big-endian, which makes no difference to a single byte.
  return GetValue<Type>(self, byte_offset, {kUndefinedValue});
}
template <FixedString Type>
ztval SetByte(This self, ArgOrUndefined byte_offset, ArgOrUndefined value) {
  return SetValue<Type>(self, byte_offset, value, {kUndefinedValue});
}

// Without new the call converts its first argument and answers undefined.
ztval DataViewCall(ArgOrUndefined buffer) {
  // The converted object is dropped; the call matters for whether it throws. A script exception is
  // replaced by the argument error, while other C++ exceptions pass through.
  try {
    JS_ToObject(buffer);
  } catch (const ZTScriptException&) {
    RaiseArgumentError("invoke", "iterable");
  }
  return kUndefinedValue;
}

ztval DataViewConstruct(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  QXObjectBase* buffer = RequireObject(GetArgOrUndefined(argc, argv, 0));
  JS_RequireInternalSlot(buffer, Key("[[ArrayBufferData]]"));
  // The offset is converted before the detached test, so that test sees any effect the conversion
  // had on the buffer.
  const int64_t offset = argc >= 2 ? ToNumberAsInt(argv[1]) : 0;
  if (offset < 0) ThrowRangeError("ES2020 - 24.3.2.1 - 4");
  if (Detached(buffer)) ThrowRangeError("ES2020 - 22.2.4.5 - 9");
  const auto buffer_bytes = static_cast<int64_t>(BufferBytes(buffer)->bytes.size());
  // An offset equal to the buffer's size is allowed and gives an empty view at its end.
  if (offset > buffer_bytes) ThrowRangeError("ES2020 - 24.3.2.1 - 6");
  // Without a third argument the view runs to the end of the buffer: 16 bytes with offset 4 give
  // 12. An explicit length of 12 also fits there, while 13 would end at 17 and throws.
  int64_t view_bytes = buffer_bytes - offset;
  if (argc >= 3) {
    view_bytes = JS_ToInteger(JS_ToIndex(argv[2]));
    if (offset + view_bytes > buffer_bytes) ThrowRangeError("ES2020 - 24.3.2.1 - 8.b");
  }
  QXObjectBase* view = JS_NewObject();
  view->SetPrototype(DataViewPrototype());
  // The value is a mere marker; the slot's presence is what the methods and accessors test to
  // recognise a view.
  view->SetOwnValue(Key("[[DataView]]"), MakeBoolValue(true));
  view->SetOwnValue(Key("[[ViewedArrayBuffer]]"), MakeObjectValue(buffer));
  view->SetOwnValue(Key("[[ByteLength]]"), MakeInt32Value(static_cast<int32_t>(view_bytes)));
  view->SetOwnValue(Key("[[ByteOffset]]"), MakeInt32Value(static_cast<int32_t>(offset)));
  return MakeObjectValue(view);
}

// One body serves the three read-only accessors, with the slot name as template argument.
// ValueAsObject is applied after the slot check has rejected other receivers.
template <FixedString Slot>
ztval Field(This self) {
  JS_RequireInternalSlotValue(self.value, Key("[[DataView]]"));
  const ztval v = ValueAsObject(self.value)->GetOwnValue(Key(Slot.text));
  return v == kUnsetValue ? kUndefinedValue : v;
}

void MakeDataViewObjects() {
  // A second run keeps the published prototype, so views made earlier still share it with later
  // ones.
  if (ValueAsObject(GetGlobalObject()->GetOwnValue(Key("[[DataView]]")))) return;
  QXObjectBase* prototype = JS_NewObject();
  MakePermanentObject(prototype);
  PublishPrototype("[[DataView]]", prototype);
}

// The table below is constexpr but the symbol is known only at run time, so rows hold this
// function instead of the key.
KeyId TagSymbol() { return GetWellKnownSymbols().to_string_tag; }
ztval DataViewTag() { return MakeStringValueFromCString("DataView"); }

// 102 is 0x66 and 34 is 0x22, the same bits js_date.cpp uses: writable and configurable for the
// first, configurable only for the second.
constexpr uint8_t kAttrClassMember = 102;
constexpr uint8_t kAttrFixedMember = 34;

// The script-visible length is passed in by each row, separately from the argument names.
template <auto Body, FixedString Name, FixedString... Args>
constexpr Builtin Method(int32_t length) {
  return Bind<Body, Name, Args...>().On(DataViewPrototype).WithAttributes(kAttrClassMember).WithLength(length);
}

// Each accessor has nullptr for its setter. Element methods name the typed array type whose size
// and conversion they use, so getInt16 goes through "Int16Array"; the two 8-bit types go through
// GetByte and SetByte.
constexpr Builtin kDataViewBuiltins[] = {
    BindConstant<DataViewTag, "[Symbol.toStringTag]">().On(DataViewPrototype).WithKey(TagSymbol).WithAttributes(
        kAttrFixedMember),
    BindAccessor<Field<"[[ViewedArrayBuffer]]">, nullptr, "buffer", OwnNames<"v">>()
        .On(DataViewPrototype)
        .WithAttributes(kAttrFixedMember),
    BindAccessor<Field<"[[ByteLength]]">, nullptr, "byteLength", OwnNames<"v">>()
        .On(DataViewPrototype)
        .WithAttributes(kAttrFixedMember),
    BindAccessor<Field<"[[ByteOffset]]">, nullptr, "byteOffset", OwnNames<"v">>()
        .On(DataViewPrototype)
        .WithAttributes(kAttrFixedMember),
    Method<GetValue<"BigInt64Array">, "getBigInt64", "byteOffset", "littleEndian">(2),
    Method<GetValue<"BigUint64Array">, "getBigUint64", "byteOffset", "littleEndian">(2),
    Method<GetValue<"Float32Array">, "getFloat32", "byteOffset", "littleEndian">(2),
    Method<GetValue<"Float64Array">, "getFloat64", "byteOffset", "littleEndian">(2),
    Method<GetByte<"Int8Array">, "getInt8", "byteOffset">(1),
    Method<GetValue<"Int16Array">, "getInt16", "byteOffset", "littleEndian">(2),
    Method<GetValue<"Int32Array">, "getInt32", "byteOffset", "littleEndian">(2),
    Method<GetByte<"Uint8Array">, "getUint8", "byteOffset">(1),
    Method<GetValue<"Uint16Array">, "getUint16", "byteOffset", "littleEndian">(2),
    Method<GetValue<"Uint32Array">, "getUint32", "byteOffset", "littleEndian">(2),
    Method<SetValue<"BigInt64Array">, "setBigInt64", "byteOffset", "value", "littleEndian">(3),
    Method<SetValue<"BigUint64Array">, "setBigUint64", "byteOffset", "value", "littleEndian">(3),
    Method<SetValue<"Float32Array">, "setFloat32", "byteOffset", "value", "littleEndian">(3),
    Method<SetValue<"Float64Array">, "setFloat64", "byteOffset", "value", "littleEndian">(3),
    Method<SetByte<"Int8Array">, "setInt8", "byteOffset", "value">(2),
    Method<SetValue<"Int16Array">, "setInt16", "byteOffset", "value", "littleEndian">(3),
    Method<SetValue<"Int32Array">, "setInt32", "byteOffset", "value", "littleEndian">(3),
    Method<SetByte<"Uint8Array">, "setUint8", "byteOffset", "value">(2),
    Method<SetValue<"Uint16Array">, "setUint16", "byteOffset", "value", "littleEndian">(3),
    Method<SetValue<"Uint32Array">, "setUint32", "byteOffset", "value", "littleEndian">(3),
    Bind<DataViewCall, "DataView", "buffer">()
        .Constructs(DataViewConstruct, DataViewPrototype)
        .WithLength(1)
        .WithAttributes(kAttrClassMember),
};

}  // namespace

// A const at namespace scope is local to its source file by default; extern gives it the linkage
// other files need.
extern const BuiltinFamily kJSDataViewFamily = {"DataView", FunctionLanguage::JavaScript, MakeDataViewObjects,
                                                 kDataViewBuiltins};

}  // namespace zt

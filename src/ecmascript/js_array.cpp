// ECMAScript arrays: JSArray, the array internal methods, array creation and the Array constructor.
#include "ecmascript/js_array.h"

#include <cmath>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_realm.h"
#include "script/registry.h"

namespace zt {

// Pairs each script array object with a JSArray that holds its elements, and routes property
// operations on the object to one or the other. Calls arrive through ArrayObjectMethods with the
// script object; RequireArray finds the array behind it, then index keys go to the element
// storage, "length" to the array's length, and other keys to the ordinary object operations. The
// two halves refer to each other through LinkObject, which has to run before an accessor element
// is used, since getters and setters are called on the linked object.
void JSArray::Trace(GCHeap& heap) {
  QXArray::Trace(heap);
  if (object_) heap.MarkObject(object_);
}

// The barrier reports the new reference to the collector before it is stored; SetNativeObject then
// makes the way back, on which RequireArray depends.
void JSArray::LinkObject(QXObjectBase* object) {
  GCWriteBarrier(this, object);
  object_ = object;
  object->SetNativeObject(this);
}

bool JSArray::SetElement(uint64_t index, ztval value) {
  if (QXAccessor* accessor = ValueAsAccessor(storage.GetElement(index))) {
    if (accessor->setter()) {
      CallAccessorSetter(object_, value, accessor);
      return true;
    }
  }
  return storage.SetElement(this, index, value);
}

ztval JSArray::GetElement(uint64_t index) {
  const ztval v = storage.GetElement(index);
  if (v == kUnsetValue) return kUndefinedValue;
  if (QXAccessor* accessor = ValueAsAccessor(v)) return CallAccessorGetter(object_, accessor);
  return v;
}

std::optional<ztval> JSArray::TryGetElement(uint64_t index) {
  // Looks at the raw storage first, so a hole gives nullopt while a stored undefined gives
  // undefined, and a getter runs only in the GetElement call.
  if (storage.GetElement(index) == kUnsetValue) return std::nullopt;
  return GetElement(index);
}

bool JSArray::SetElementGrow(uint64_t index, ztval value) {
  // Refusing indexes with the top bit set also keeps index + 1 below from wrapping to 0.
  if (static_cast<int64_t>(index) < 0) return false;
  // With length 3, a write at 3 appends and leaves no gap, so dense storage stays; a write at 5
  // would leave 3 and 4 empty, so the storage turns sparse before growing to 6.
  if (index > storage.length) storage.MakeSparse();
  if (!storage.EnsureLength(index + 1)) return false;
  return SetElement(index, value);
}

namespace {

QXArray* RequireArray(QXObjectBase* object) {
  QXArray* array = ValueAsArray(MakeObjectValue(object));
  if (!array) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return array;
}

std::optional<uint64_t> KeyToIndex(KeyId key) {
  // A key without name text cannot be an index and is left to the ordinary operations.
  const char* text = GetNameText(key);
  if (!text) return std::nullopt;
  const auto index = ParseArrayIndexName(text);
  return index ? std::optional<uint64_t>(static_cast<uint64_t>(*index)) : std::nullopt;
}

bool IsLengthKey(KeyId key) { return key == GetStandardNames().length; }

// ToUint32 of the value must be the value itself.
uint64_t RequireArrayLength(ztval v) {
  const uint32_t length = static_cast<uint32_t>(ToFiniteNumberOrZero(v));
  // 3.5 is cut to 3 and 3 differs from 3.5, so it is refused; NaN differs from every number and is
  // refused too.
  if (static_cast<double>(length) != JS_ToNumber(v)) ThrowRangeError("ES2020 - 9.4.2.4 - 5 - Invalid array length");
  return length;
}

ztval ArrayGet(QXObjectBase* o, KeyId key, QXObjectBase* receiver, PropertyLookupCache* cache) {
  QXArray* array = RequireArray(o);
  if (const auto index = KeyToIndex(key)) return array->GetElement(*index);
  if (IsLengthKey(key)) return MakeRealValue(static_cast<double>(array->length()));
  return JS_OrdinaryGet(o, key, receiver, cache);
}

bool ArraySet(QXObjectBase* o, ztval v, KeyId key, QXObjectBase* receiver, PropertyLookupCache* cache) {
  QXArray* array = RequireArray(o);
  if (const auto index = KeyToIndex(key)) return array->SetElementGrow(*index, v);
  if (IsLengthKey(key)) return array->SetLength(RequireArrayLength(v));
  return JS_OrdinarySet(o, v, key, receiver, cache);
}

void ArrayGetOwnProperty(PropertySlot* result, QXObjectBase* o, KeyId key, PropertyLookupCache* cache) {
  QXArray* array = RequireArray(o);
  if (const auto index = KeyToIndex(key)) {
    *result = array->storage.GetOwnProperty(*index);
  } else if (IsLengthKey(key)) {
    *result = PropertySlot{MakeRealValue(static_cast<double>(array->length())), kAttrInternalSlot, 0, false};
  } else {
    JS_OrdinaryGetOwnProperty(result, o, key, cache);
  }
}

ztval ArrayDelete(QXObjectBase* o, KeyId key) {
  QXArray* array = RequireArray(o);
  if (const auto index = KeyToIndex(key)) {
    array->DeleteElement(*index);
    return MakeBoolValue(true);
  }
  return JS_OrdinaryDelete(o, key);
}

bool ArrayDefineOwnProperty(QXObjectBase* o, KeyId key, const PropertySlot& descriptor) {
  QXArray* array = RequireArray(o);
  ArrayStorage& storage = array->storage;
  PropertySlot desc = descriptor;
  if (IsLengthKey(key)) {
    bool ok = true;
    // The new length is applied before writability is withdrawn, so a single descriptor can do
    // both.
    if (PresenceOf(desc) & kPresenceValue) ok = array->SetLength(RequireArrayLength(desc.value));
    if ((desc.attributes & 0x40) && !(desc.attributes & kAttrWritable)) storage.length_writable = false;
    return ok;
  }
  const auto index = KeyToIndex(key);
  if (!index) return JS_OrdinaryDefineOwnProperty(o, key, descriptor);
  // Storing at or past the length would grow it, so a fixed length of 3 still admits index 2 but
  // refuses index 3.
  if (*index >= storage.length && !storage.length_writable) return false;
  const ValidateResult result =
      JS_ValidateAndApplyPropertyDescriptor(storage.extensible, desc, storage.GetOwnProperty(*index));
  if (result.ok && !result.nothing_to_store) {
    if (*index > storage.length) storage.MakeSparse();
    storage.SetElementWithAttributesGrow(array, *index, result.value, result.attributes);
  }
  return result.ok;
}

bool ArrayIsExtensible(QXObjectBase* o) { return RequireArray(o)->storage.extensible; }

bool ArrayPreventExtensions(QXObjectBase* o) {
  // ArrayDefineOwnProperty consults the storage's flag for elements, so both flags have to change
  // together.
  RequireArray(o)->storage.extensible = false;
  o->set_extensible(false);  // named properties follow the elements
  return true;
}

}  // namespace

JSArray* NewJSArray(uint64_t length, QXObjectBase* prototype) {
  QXObjectBase* object = NewQXObjectBase(&ArrayObjectMethods);
  object->SetPrototype(prototype);
  auto* array = new JSArray(length);
  array->LinkObject(object);
  return array;
}

// Entries are positional and must keep the order of ObjectMethodTable's members.
const ObjectMethodTable ArrayObjectMethods = {
    ArrayGet,          ArraySet,          ArrayGetOwnProperty,      ArrayDelete,
    ArrayDefineOwnProperty, JS_OrdinarySetPrototypeOf, JS_OrdinaryGetPrototypeOf, JS_OrdinaryOwnPropertyKeys,
    JS_OrdinaryHasProperty, ArrayIsExtensible, ArrayPreventExtensions,
};

JSArray* JS_ArrayCreate(int64_t length) {
  // Checked before the cast, which would turn -1 into 2^64 - 1.
  if (length < 0) RaiseError(kNegativeArraySize);
  return NewJSArray(static_cast<uint64_t>(length), GetVMRealm().array_prototype);
}

JSArray* CreateArrayFromValues(const ztval* values, int64_t count) {
  JSArray* array = JS_ArrayCreate(count);
  // The array already has its full length, so no write here needs to grow it.
  for (int64_t i = 0; i < count; ++i) array->SetElement(static_cast<uint64_t>(i), values[i]);
  return array;
}

ztval NewArrayIntrinsic(Rest values) {
  JSArray* array = JS_ArrayCreate(values.count);
  for (int32_t i = values.count - 1; i >= 0; --i) array->SetElementGrow(static_cast<uint64_t>(i), values[i]);
  return array->ToValue();
}

}  // namespace zt

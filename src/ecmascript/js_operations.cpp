// Object and function operations shared by the library's bodies and the interpreter.
#include "ecmascript/js_operations.h"

#include <algorithm>
#include <string>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/error_texts.h"
#include "core/js_conversions.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/error_texts.h"
#include "ecmascript/js_array.h"

namespace zt {

namespace {

// Undefined for a name never interned: no object can have it.
ztval GetIfInterned(QXObjectBase* object, const char* name) {
  const auto key = FindName(name);
  return key ? object->Get(*key) : kUndefinedValue;
}

// [[HasProperty]] then [[Get]] of a descriptor field; unset when absent.
ztval DescriptorField(QXObjectBase* object, const char* name) {
  const auto key = FindName(name);
  // Asking HasProperty first keeps an absent field apart from one that is present and undefined:
  // {} gives unset, {value: undefined} gives undefined. JS_ToPropertyDescriptor depends on that
  // difference to record which fields were given.
  if (!key || !object->HasProperty(*key)) return kUnsetValue;
  return object->Get(*key);
}

// A getter or setter field: absent and undefined give null, a function its object; else TypeError.
CScriptRef* AccessorFunction(ztval field) {
  if (field == kUnsetValue || field == kUndefinedValue) return nullptr;
  CScriptRef* f = ValueAsFunction(field);
  if (!f) ThrowTypeError("");
  return f;
}

void DefineDescriptorField(QXObjectBase* object, const char* name, ztval value) {
  object->DefineDataProperty(InternName(name), value, kAttrPlainData);
}

// The way back from AccessorFunction: a missing half of an accessor is null inside and undefined
// to script.
ztval FunctionOrUndefined(CScriptRef* f) { return f ? MakeObjectValue(f) : kUndefinedValue; }

}  // namespace

// ---- Reads

ztval JS_GetByName(QXObjectBase* object, const char* name) { return GetIfInterned(object, name); }

ztval JS_Get(QXObjectBase* object, KeyId key) { return object->Get(key); }

ztval JS_GetMethod(ztval value, KeyId key) {
  QXObjectBase* object = ValueAsObject(value);
  // A primitive is wrapped just for the lookup.
  if (!object) object = JS_ToObject(value);
  const ztval method = object->Get(key);
  if (method == kUndefinedValue || method == kNullValue) return kUndefinedValue;
  if (!JS_IsCallable(method)) ThrowTypeError(kNotCallable);
  return method;
}

ztval JS_Invoke(ztval value, KeyId key, int32_t argc, const ztval* argv) {
  // The wrapper serves the lookup alone. Unlike JS_GetMethod there is no test for a callable here,
  // so whatever was read, undefined included, goes on to JS_Call.
  const ztval method = JS_ToObject(value)->Get(key);
  return JS_Call(value, method, argc, argv);
}

int32_t CallSortComparator(ztval comparator, ztval x, ztval y) {
  const ztval args[2] = {x, y};
  const double d = JS_ToNumber(JS_Call(kNullValue, comparator, 2, args));
  // Casting d to an integer would turn 0.25 into 0 and lose the order. The two comparisons give 1
  // - 0 = 1 for 0.25, 0 - 1 = -1 for -7, and 0 - 0 for NaN, which is neither above nor below zero.
  return (d > 0) - (d < 0);
}

// ---- Constructors

QXObjectBase* JS_SpeciesConstructor(QXObjectBase* object, QXObjectBase* default_constructor) {
  const ztval c = GetIfInterned(object, "constructor");
  if (c == kUndefinedValue) return default_constructor;
  QXObjectBase* constructor = ValueAsObject(c);
  // Undefined alone selects the default for "constructor"; null and primitives end here, whereas a
  // null species is accepted as "use the default" further down.
  if (!constructor) ThrowTypeError("ES2020 - 7.3.22 - 4");
  const ztval s = constructor->Get(GetWellKnownSymbols().species);
  if (s == kUndefinedValue || s == kNullValue) return default_constructor;
  if (JS_IsConstructor(s)) return ValueAsFunction(s);
  ThrowTypeError("ES2020 - 7.3.22 - 8");
}

QXObjectBase* JS_GetPrototypeFromConstructor(QXObjectBase* constructor, QXObjectBase* default_prototype) {
  if (!constructor) return default_prototype;
  QXObjectBase* prototype = ValueAsObject(GetIfInterned(constructor, "prototype"));
  return prototype ? prototype : default_prototype;
}

QXObjectBase* JS_OrdinaryCreateFromConstructor(QXObjectBase* constructor, QXObjectBase* default_prototype) {
  QXObjectBase* object = JS_NewObject();
  object->SetPrototype(JS_GetPrototypeFromConstructor(constructor, default_prototype));
  return object;
}

// ---- Property descriptors

PropertySlot& JS_ToPropertyDescriptor(PropertySlot& out, ztval descriptor) {
  QXObjectBase* object = RequireObject(descriptor);
  // The flags below are OR-ed in, so bits left from an earlier use of the slot must go first. The
  // caller's slot is written directly: when a later step throws, it is left reset and perhaps
  // partly filled.
  out = PropertySlot{};
  const ztval value = DescriptorField(object, "value");
  const struct {
    const char* name;
    uint8_t bit;
  } flags[] = {{"enumerable", kAttrEnumerable}, {"configurable", kAttrConfigurable}, {"writable", kAttrWritable}};
  // Kept apart from the flag's value because "writable" may not stand beside get or set even when
  // it is false.
  bool writable_present = false;
  for (const auto& flag : flags) {
    const ztval field = DescriptorField(object, flag.name);
    if (field == kUnsetValue) continue;
    // The low four bits hold a flag's value and the high four whether it was given. For a bit of
    // 0x01, a field that is absent adds nothing, one present and false adds 0x10, and one present
    // and true adds 0x11.
    out.attributes |= static_cast<uint8_t>(flag.bit << 4);
    if (JS_ToBoolean(field)) out.attributes |= flag.bit;
    if (flag.bit == kAttrWritable) writable_present = true;
  }
  const ztval getter = DescriptorField(object, "get");
  const ztval setter = DescriptorField(object, "set");
  if (getter != kUnsetValue || setter != kUnsetValue) {
    // Presence decides, not the value: {get: undefined, value: 1} is refused as well, since "get"
    // is there.
    if (value != kUnsetValue || writable_present) ThrowTypeError("");
    CScriptRef* get = AccessorFunction(getter);
    CScriptRef* set = AccessorFunction(setter);
    out.value = MakeTaggedNativeValue(new QXAccessor(get, set));
    // The presence bits follow the functions, not the fields. {get: undefined} still stores an
    // accessor, with both halves null, but sets neither the getter nor the setter bit.
    out.presence = kPresenceComputed | (get ? kPresenceGet : 0) | (set ? kPresenceSet : 0);
  } else {
    // {} and {value: undefined} both store undefined here; the value bit in presence is what tells
    // them apart.
    out.value = value == kUnsetValue ? kUndefinedValue : value;
    out.presence = kPresenceComputed | (value != kUnsetValue ? kPresenceValue : 0);
  }
  out.absent = false;
  return out;
}

ztval JS_FromPropertyDescriptor(PropertySlot& slot) {
  if (slot.absent) return kUndefinedValue;
  const uint8_t presence = PresenceOf(slot);
  QXObjectBase* object = JS_NewObject();
  if (presence & kPresenceValue) {
    DefineDescriptorField(object, "value", slot.value);
    DefineDescriptorField(object, "writable", MakeBoolValue(slot.attributes & kAttrWritable));
  } else {
    // The value bit alone chooses the form of the result, so a slot without it has to hold an
    // accessor word; anything else is a TypeError.
    QXAccessor* accessor = ValueAsAccessor(slot.value);
    if (!accessor) RaiseScriptError(ErrorKind::TypeError, kTypeError);
    DefineDescriptorField(object, "get", FunctionOrUndefined(accessor->getter()));
    DefineDescriptorField(object, "set", FunctionOrUndefined(accessor->setter()));
  }
  DefineDescriptorField(object, "enumerable", MakeBoolValue(slot.attributes & kAttrEnumerable));
  DefineDescriptorField(object, "configurable", MakeBoolValue(slot.attributes & kAttrConfigurable));
  return MakeObjectValue(object);
}

PropertySlot& JS_MakePropertyDescriptor(PropertySlot& out, ztval value, bool enumerable_present, bool enumerable,
                                        bool configurable_present, bool configurable, bool writable_present,
                                        bool writable, ztval getter, ztval setter) {
  out = PropertySlot{};
  // Undefined counts as a given value here; a caller with no value to pass must hand in the unset
  // word.
  const bool value_given = value != kUnsetValue;
  CScriptRef* get = ValueAsFunction(getter);
  CScriptRef* set = ValueAsFunction(setter);
  out.value = value_given ? value : kUndefinedValue;
  if (get || set) {
    // An accessor excludes both a value and a writable flag, and the flag collides by being given
    // at all, even as false.
    if (writable_present || value_given) ThrowTypeError("");
    out.value = MakeTaggedNativeValue(new QXAccessor(get, set));
  }
  // Each constant joins a flag with its "given" bit four places higher, the layout
  // JS_ToPropertyDescriptor builds with its shift: 0x11 is 0x01 | 0x10.
  if (enumerable_present && enumerable) out.attributes |= 0x11;
  if (configurable_present && configurable) out.attributes |= 0x22;
  if (writable_present && writable) out.attributes |= 0x44;
  out.presence =
      kPresenceComputed | (value_given ? kPresenceValue : 0) | (set ? kPresenceSet : 0) | (get ? kPresenceGet : 0);
  out.absent = false;
  return out;
}

bool JS_CreateDataProperty(QXObjectBase* object, KeyId key, ztval value) {
  // An unset value still defines the property's attributes, but the slot then lacks the value bit
  // and carries undefined as a filler. The answer is that of DefineOwnProperty, so a caller that
  // cares about a refused definition must test it.
  const bool given = value != kUnsetValue;
  const PropertySlot slot{given ? value : kUndefinedValue, kAttrPlainData,
                          static_cast<uint8_t>(kPresenceComputed | (given ? kPresenceValue : 0)), false};
  return object->DefineOwnProperty(key, slot);
}

// ---- Functions and slots

void JS_SetFunctionName(QXObjectBase* function, ztval name, const char* prefix) {
  // Converting to a primitive first lets an object that converts to a symbol take the bracketed
  // form below; testing the original word would miss it.
  const ztval n = JS_ToPrimitive(name, kHintString);
  std::string text;
  if (Is(n, ValueKind::Symbol)) {
    const auto* symbol = static_cast<QXSymbolBox*>(static_cast<TracedGCBase*>(GetValuePointer(n)));
    // With the prefix "get ", a symbol described as "foo" gives "get [foo]", while a symbol
    // without a description gives the prefix alone, with no brackets.
    text = symbol->no_description ? std::string(prefix) : log::Format("{}[{}]", prefix, symbol->description);
  } else {
    text = log::Format("{}{}", prefix, JS_ToString(n)->view());
  }
  function->DefineOwnValue(InternName("name"), MakeStringValueFromStdString(std::move(text)), kAttrLengthOrName);
}

bool JS_RequireInternalSlot(QXObjectBase* object, KeyId key) {
  if (!object) ThrowTypeError("ES2020 9.1.15 - 1");
  // Only the unset word means that the slot is missing; a slot that holds undefined or null
  // passes. Failure is reported by throwing, so the answer of this routine is true whenever it
  // returns.
  if (object->GetOwnValue(key) == kUnsetValue) ThrowTypeError("ES2020 9.1.15 - 2");
  return true;
}

bool JS_RequireInternalSlotValue(ztval value, KeyId key) { return JS_RequireInternalSlot(ValueAsObject(value), key); }

bool JS_IsRegExp(ztval value) {
  QXObjectBase* object = ValueAsObject(value);
  if (!object) return false;
  const ztval matcher = object->Get(GetWellKnownSymbols().match);
  // Any defined value decides here, null included: an object whose Symbol.match is null or false
  // is not treated as a regular expression, even when it has the internal slot.
  if (matcher != kUndefinedValue) return JS_ToBoolean(matcher);
  const auto key = FindName("[[RegExpMatcher]]");
  return key && object->GetOwnValue(*key) != kUnsetValue;
}

// ---- Lists and arrays

void ECMAList::Append(ztval v) {
  WriteBarrierValue(this, v);
  values.push_back(v);
}

ztval ECMAList::ToArray() const { return JS_CreateArrayFromList(values); }

ECMAList* NewECMAList() { return new ECMAList(); }

ztval JS_CreateArrayFromList(std::span<const ztval> values) {
  JSArray* array = JS_ArrayCreate(0);
  // The array starts with length 0 and grows by one element at a time in index order; an empty
  // span gives an empty array.
  for (size_t i = 0; i < values.size(); ++i) array->SetElementGrow(i, values[i]);
  return array->ToValue();
}

void JS_CreateListFromArrayLike(std::vector<ztval>& out, ztval value, std::span<const ValueKind> allowed_kinds) {
  out.clear();
  QXObjectBase* object = ValueAsObject(value);
  if (!object) ThrowTypeError("ES2020 - 7.3.19 - 2");
  // The length is read once. Getters run by the element reads below may change the object, but not
  // the number of elements read.
  const int64_t length = JS_ToInteger(object->Get(GetStandardNames().length));
  if (length < 1) return;
  // An array is read by index directly; other objects need an interned property name for each
  // index.
  QXArray* array = ValueAsArray(value);
  const int64_t count = ClampToLength(length);
  // Tested before the loop, so a list that is too long fails without a single element being read.
  if (count > kMaxArgumentListLength) ThrowRangeError(kTooManyArguments);
  for (int64_t i = 0; i < count; ++i) {
    // Elements are added as they are checked, so when a kind is refused at index 3, out already
    // holds elements 0 to 2. An empty allowed_kinds switches the check off.
    const ztval element = array ? array->GetElement(static_cast<uint64_t>(i)) : object->Get(InternIndexName(i));
    if (!allowed_kinds.empty() &&
        std::find(allowed_kinds.begin(), allowed_kinds.end(), Kind(element)) == allowed_kinds.end()) {
      ThrowTypeError("ES2020 - 7.3.19 - 6.c");
    }
    out.push_back(element);
  }
}

// ---- ArrayBuffers

void ArrayBufferData::CopyTo(size_t offset, size_t length, ArrayBufferData& target) const {
  // There is no range check here: offset + length must lie within this store and length within the
  // target. JS_CloneArrayBuffer ensures both before it calls.
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), length, target.bytes.begin());
}

QXObjectBase* JS_AllocateArrayBuffer(QXObjectBase* constructor, int64_t byte_length) {
  // Must come before the cast to size_t, which would turn -1 into an enormous length.
  if (byte_length < 0) ThrowRangeError(kBufferRangeError);
  const VMRealm& realm = GetVMRealm();
  // A realm that has no ArrayBuffer.prototype set falls back on Object.prototype.
  QXObjectBase* fallback = realm.array_buffer_prototype ? realm.array_buffer_prototype : realm.object_prototype;
  QXObjectBase* buffer = JS_OrdinaryCreateFromConstructor(constructor, fallback);
  buffer->SetNativeObject(new ArrayBufferData(static_cast<size_t>(byte_length)));
  // The slot points back at the buffer itself and works as a marker: JS_DetachArrayBuffer replaces
  // it with null, which is what JS_IsDetachedBuffer looks for.
  buffer->SetOwnValue(InternName("[[ArrayBufferData]]"), MakeObjectValue(buffer));
  buffer->SetOwnValue(InternName("[[ArrayBufferByteLength]]"), MakeInt32Value(static_cast<int32_t>(byte_length)));
  return buffer;
}

void JS_DetachArrayBuffer(QXObjectBase* buffer) {
  buffer->ClearNativeLink();
  buffer->SetOwnValue(InternName("[[ArrayBufferData]]"), kNullValue);
  buffer->SetOwnValue(InternName("[[ArrayBufferByteLength]]"), MakeInt32Value(0));
}

bool JS_IsDetachedBuffer(QXObjectBase* buffer) {
  const auto key = FindName("[[ArrayBufferData]]");
  return key && buffer->GetOwnValue(*key) == kNullValue;
}

bool JS_IsSharedArrayBuffer(ztval value) {
  if (QXObjectBase* object = ValueAsObject(value)) {
    return TaggedCast<SharedArrayBufferData, NativeStep::TagMatch>(object) != nullptr;
  }
  TracedGCBase* native = ValueAsTaggedNative(value);
  return native && TypeTagMatches(native->type_tag(), SharedArrayBufferData::GetTypeTag());
}

QXObjectBase* JS_CloneArrayBuffer(QXObjectBase* source, int64_t offset, int64_t length, QXObjectBase* constructor) {
  // A negative length throws in this call, so the unsigned casts of length further down work on
  // zero or more.
  QXObjectBase* clone = JS_AllocateArrayBuffer(constructor, length);
  ArrayBufferData* from = TaggedCast<ArrayBufferData, NativeStep::TagMatch>(source);
  ArrayBufferData* to = TaggedCast<ArrayBufferData, NativeStep::TagMatch>(clone);
  if (!from || !to) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  // A range outside the source would read past its store.
  if (offset < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) > from->bytes.size()) {
    // For a source of 8 bytes, offset 6 with length 2 ends at 8 and is accepted, while length 3
    // ends at 9 and lands here. Offset 8 with length 0 is accepted and copies nothing.
    ThrowRangeError(kBufferRangeError);
  }
  from->CopyTo(static_cast<size_t>(offset), static_cast<size_t>(length), *to);
  return clone;
}

// ---- Accessors for registration

ztval MakeAccessorValue(ztval getter, ztval setter) {
  return MakeTaggedNativeValue(new QXAccessor(ValueAsFunction(getter), ValueAsFunction(setter)));
}

ztval MakeNativeAccessor(NativeRoutine getter, NativeRoutine setter, const char* name) {
  const std::string label(name, std::min<size_t>(std::char_traits<char>::length(name), 123));  // 127 with "get "
  CScriptRef* get = getter ? CreateNativeFunctionObject(getter, 0, false, ("get " + label).c_str()) : nullptr;
  CScriptRef* set = setter ? CreateNativeFunctionObject(setter, 1, false, ("set " + label).c_str()) : nullptr;
  return MakeTaggedNativeValue(new QXAccessor(get, set));
}

// ---- The agent of Atomics

int32_t AgentSignifier() { return GetVMState().agent.signifier; }

bool AgentCanSuspend() { return GetVMState().agent.can_suspend; }

bool AgentIsLockFree(int64_t size) {
  const AgentRecord& agent = GetVMState().agent;
  switch (size) {
    case 1: return agent.is_lock_free_1;
    case 2: return agent.is_lock_free_2;
    case 4: return true;
    case 8: return agent.is_lock_free_8;
    default: return false;
  }
}

WaiterRecord* GetWaiterRecord(int64_t key) {
  CHashMap<int64_t, WaiterRecord*>& waiters = GetVMState().agent.waiters;
  // The map stores pointers, so Get answers the address of an entry. An entry may itself hold
  // null: a second call with the same key finds the empty entry and answers null again, without
  // inserting twice.
  if (WaiterRecord** found = waiters.Get(key)) return *found;
  waiters.Insert(key, nullptr);
  return nullptr;
}

}  // namespace zt

// Typed arrays: the view record behind each one, the integer-indexed internal methods, the abstract
// constructor "@@TypedArray@@" with from and of, the eleven concrete constructors sharing one construct
// entry and one prototype, and the accessors. Every element access checks the view record and the
// buffer's store, never the object's slots, which scripts can overwrite.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_binary_data.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

// One prototype serves all eleven kinds. It is found through a global property that
// MakeTypedArrayPrototype publishes, so that has to run before this is called.
constexpr auto TypedArrayPrototype = GlobalNamed<"[[TypedArray]]">;
constexpr auto AbstractConstructor = GlobalNamed<"@@TypedArray@@">;

KeyId Key(const char* name) { return InternName(name); }

}  // namespace

QXObjectBase* TypedArrayPrototypeObject() { return TypedArrayPrototype(); }

// ---- The view record

TypedArrayView::TypedArrayView(QXObjectBase* buffer_object, const TypedArrayTypeInfo& element_type, uint32_t offset,
                               uint32_t element_count)
    : buffer(buffer_object), type(&element_type), byte_offset(offset), length(element_count) {
  // Tells the collector about the new reference from this record to the buffer. The element type
  // is kept by address as well, so it must outlive the view; the constructors here pass entries
  // returned by FindTypedArrayType.
  WriteBarrierValue(this, MakeObjectValue(buffer_object));
}

// A view may be the last thing that refers to its buffer, and this mark is what then keeps the
// buffer alive.
void TypedArrayView::Trace(GCHeap& heap) {
  IndexedElements::Trace(heap);
  heap.MarkObject(buffer);
}

// The store is checked before the range, so a view without a store throws even for an index past
// the end. With a store and a length of 4, index 3 reads an element and index 4 gives undefined.
ztval TypedArrayView::GetIndexed(uint64_t index) {
  ArrayBufferData* store = Bytes();
  if (!store) ThrowTypeError("ES2020 - 9.4.5.10 - 6");
  if (index >= length) return kUndefinedValue;
  return JS_GetValueFromBuffer(buffer, ByteIndex(index), *type);
}

void TypedArrayView::SetIndexed(uint64_t index, ztval value) {
  // The conversion can run script, for instance a valueOf that detaches the buffer, so the store
  // is checked after it. A write past the end is dropped silently, but only after the conversion
  // has had its effects or thrown.
  const ztval converted = ConvertForElement(*type, value);
  if (!Bytes()) ThrowTypeError("ES2020 - 9.4.5.10 - 6");
  if (index >= length) return;
  JS_SetValueInBuffer(buffer, ByteIndex(index), *type, converted);
}

// The type tag is what makes the final cast valid. Primitives, objects without a native record and
// objects with a record of another type all give null, so callers can use this as a test.
TypedArrayView* TypedArrayOf(ztval value) {
  QXObjectBase* object = ValueAsObject(value);
  if (!object) return nullptr;
  TracedGCBase* native = ValueAsTaggedNative(object->internal_value());
  if (!native || native->type_tag() != TypedArrayView::GetTypeTag()) return nullptr;
  return static_cast<TypedArrayView*>(native);
}

TypedArrayView* RequireTypedArray(ztval value) {
  TypedArrayView* view = TypedArrayOf(value);
  if (!view) ThrowTypeError("this is not a typed array");
  return view;
}

// Kept apart from RequireTypedArray because some callers, such as the byteOffset getter, accept a
// view whatever the state of its buffer.
void RequireAttached(TypedArrayView* view) {
  if (view->Detached()) ThrowTypeError("ES2020 - 22.2.3.5.1 - 4");
}

// ---- Internal methods

namespace {

// An element index for Get, Set and GetOwnProperty: any key whose text reads as a 64-bit integer, except
// the text "-0", which stays an ordinary key.
std::optional<int64_t> IntegerKey(KeyId key) {
  const char* text = GetNameText(key);
  // All three characters are compared, so only the exact text "-0" is excluded. A key such as "-1"
  // goes on and becomes the index -1, which ElementGet answers with undefined.
  if (text[0] == '-' && text[1] == '0' && text[2] == 0) return std::nullopt;
  return NameToIndex(key);
}

// For DefineOwnProperty and HasProperty: the canonical numeric string's number, or undefined.
ztval NumericKey(KeyId key) {
  // A symbol is not a string key, so its name text must not be read as a number.
  if (IsSymbolName(key)) return kUndefinedValue;
  // Canonical means that the number prints back as the same text. "1.5" is therefore numeric
  // although it names no element, while "01" is not and is treated as an ordinary property.
  return JS_CanonicalNumericIndexString(MakeStringValueFromCString(GetNameText(key)));
}

// A numeric key names an element: an integer from 0 below the length.
bool ValidElementIndex(TypedArrayView* view, ztval number, uint64_t* index) {
  if (!JS_IsInteger(number)) return false;
  const double d = JS_ToNumber(number);
  // The range is tested while the number is still a double, because casting a negative or huge
  // value to uint64_t would be undefined behaviour. The output index is written only on success.
  if (d < 0 || d >= view->Length()) return false;
  *index = static_cast<uint64_t>(d);
  return true;
}

// Unlike TypedArrayOf, this does not check the tag. It is meant for objects whose method table is
// kTypedArrayMethods, since MakeTypedArray gives the same object its view record.
TypedArrayView* ViewOf(QXObjectBase* object) { return static_cast<TypedArrayView*>(ValueAsTaggedNative(object->internal_value())); }

// Takes the signed index that IntegerKey yields. Detachment is checked first, so even a negative
// index throws on a detached buffer.
ztval ElementGet(TypedArrayView* view, int64_t index) {
  if (view->Detached()) ThrowTypeError("ES2020 - 9.4.5.10 - 6");
  if (index < 0) return kUndefinedValue;
  return view->GetIndexed(static_cast<uint64_t>(index));
}

// Keeps the order of SetIndexed for negative indices too: the value is converted and detachment is
// checked before the write is dropped.
void ElementSet(TypedArrayView* view, int64_t index, ztval value) {
  const ztval converted = ConvertForElement(*view->type, value);
  if (view->Detached()) ThrowTypeError("ES2020 - 9.4.5.10 - 6");
  if (index < 0) return;
  view->SetIndexed(static_cast<uint64_t>(index), converted);
}

ztval TypedArrayGet(QXObjectBase* o, KeyId key, QXObjectBase* receiver, PropertyLookupCache* cache) {
  // An integer key is settled here and does not reach the prototype chain. Reading index 10 of a
  // 4-element array gives undefined even if the prototype has a property named "10".
  if (const auto index = IntegerKey(key)) return ElementGet(ViewOf(o), *index);
  return JS_OrdinaryGet(o, key, receiver, cache);
}

bool TypedArraySet(QXObjectBase* o, ztval value, KeyId key, QXObjectBase* receiver, PropertyLookupCache* cache) {
  if (const auto index = IntegerKey(key)) {
    ElementSet(ViewOf(o), *index, value);
    // A write outside the range counts as a success, so strict code sees no error for it.
    return true;
  }
  return JS_OrdinarySet(o, value, key, o, cache);
}

void TypedArrayGetOwnProperty(PropertySlot* result, QXObjectBase* o, KeyId key, PropertyLookupCache* cache) {
  if (const auto index = IntegerKey(key)) {
    // An existing element reads as a number or a BigInt, so undefined can only mean that there is
    // no such element, and the empty slot reports that.
    const ztval value = ElementGet(ViewOf(o), *index);
    *result = value == kUndefinedValue ? PropertySlot{} : PropertySlot{value, kAttrPlainData, 0, false};
    return;
  }
  JS_OrdinaryGetOwnProperty(result, o, key, cache);
}

bool TypedArrayDefineOwnProperty(QXObjectBase* o, KeyId key, const PropertySlot& descriptor) {
  const ztval number = NumericKey(key);
  if (number == kUndefinedValue) return JS_OrdinaryDefineOwnProperty(o, key, descriptor);
  TypedArrayView* view = ViewOf(o);
  uint64_t index = 0;
  // A numeric key that names no element is refused, so "1.5" or an index past the end cannot
  // become an ordinary property.
  if (!ValidElementIndex(view, number, &index)) return false;
  PropertySlot d = descriptor;
  if (HasGetter(d) || HasSetter(d)) return false;
  // Each flag has a second bit four places higher that says whether the descriptor mentions it.
  // With writable given as false, the high bit is set and the low one clear, so the definition is
  // refused; with writable left out, both are clear and it goes through.
  const uint8_t a = descriptor.attributes;
  if ((a & (kAttrWritable << 4)) && !(a & kAttrWritable)) return false;
  if ((a & (kAttrEnumerable << 4)) && !(a & kAttrEnumerable)) return false;
  const bool has_value = (descriptor.presence & 0x08) != 0 || descriptor.presence == 0;
  ElementSet(view, static_cast<int64_t>(index), has_value ? descriptor.value : kUndefinedValue);
  return true;
}

// A numeric key is answered from the view alone, so a property of that name on the prototype does
// not count.
bool TypedArrayHasProperty(QXObjectBase* o, KeyId key) {
  const ztval number = NumericKey(key);
  if (number == kUndefinedValue) return JS_OrdinaryHasProperty(o, key);
  uint64_t index = 0;
  return ValidElementIndex(ViewOf(o), number, &index);
}

void TypedArrayOwnPropertyKeys(QXObjectBase* o, std::vector<KeyId>& keys) {
  const uint32_t length = ViewOf(o)->Length();
  // Elements are not stored as properties, so their names are made from the length on each call: a
  // length of 3 gives "0", "1" and "2", ahead of the stored keys.
  for (uint32_t i = 0; i < length; ++i) keys.push_back(InternIndexName(i));
  std::vector<KeyId> own;
  JS_OrdinaryOwnPropertyKeys(o, own);
  for (KeyId k : own) {
    if (NameToIndex(k)) keys.push_back(k);
  }
}

// The entries are positional and must keep the order of ObjectMethodTable's fields. Six of them
// treat elements specially, and the other five are the ordinary methods.
const ObjectMethodTable kTypedArrayMethods = {
    TypedArrayGet,          TypedArraySet,           TypedArrayGetOwnProperty,  JS_OrdinaryDelete,
    TypedArrayDefineOwnProperty, JS_OrdinarySetPrototypeOf, JS_OrdinaryGetPrototypeOf, TypedArrayOwnPropertyKeys,
    TypedArrayHasProperty,  JS_OrdinaryIsExtensible, JS_OrdinaryPreventExtensions,
};

// ---- Allocation

// The element type a constructor makes: its own "[[TypedArrayName]]".
const TypedArrayTypeInfo& TypeOfConstructor(QXObjectBase* constructor) {
  // A null constructor is turned into undefined, so it fails in RequireString like a missing slot
  // does. The abstract constructor has no such slot either, and this is where constructing it
  // directly ends.
  QXString* name = RequireString(constructor ? constructor->GetOwnValue(Key("[[TypedArrayName]]")) : kUndefinedValue);
  const TypedArrayTypeInfo* type = FindTypedArrayType(name->view());
  if (!type) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return *type;
}

// The byte length of `count` elements, refused from 2^29 bytes before anything is allocated.
int64_t RequireViewBytes(const TypedArrayTypeInfo& type, int64_t count) {
  // The count is bounded before it is multiplied, so the product cannot overflow 64 bits. For
  // 8-byte elements, 67108864 of them make exactly 2^29 bytes and are refused, while 67108863
  // pass.
  if (count < 0 || count >= kMaxBufferBytes || count * type.element_size >= kMaxBufferBytes) {
    ThrowRangeError("Invalid typed array length: " + std::to_string(count));
  }
  return count * type.element_size;
}

// A new typed array object of the constructor's prototype over the buffer range.
QXObjectBase* MakeTypedArray(QXObjectBase* constructor, const TypedArrayTypeInfo& type, QXObjectBase* buffer,
                             uint32_t byte_offset, uint32_t length) {
  QXObjectBase* object = JS_NewObject();
  // The prototype is taken from the constructor, with the shared one as the fallback.
  object->SetPrototype(JS_GetPrototypeFromConstructor(constructor, TypedArrayPrototype()));
  object->SetMethods(&kTypedArrayMethods);
  object->SetNativeObject(new TypedArrayView(buffer, type, byte_offset, length));
  // These slots describe the view as it was when made. The buffer, byteLength and byteOffset
  // getters require them to be present, but take their answers from the view record when there is
  // one.
  object->SetOwnValue(Key("[[ViewedArrayBuffer]]"), MakeObjectValue(buffer));
  object->SetOwnValue(Key("[[TypedArrayName]]"), MakeStringValueFromCString(type.name));
  object->SetOwnValue(Key("[[ContentType]]"), MakeInt32Value(IsBigIntElementType(type.kind) ? 1 : 0));
  object->SetOwnValue(Key("[[ByteLength]]"), MakeInt32Value(static_cast<int32_t>(length * type.element_size)));
  object->SetOwnValue(Key("[[ByteOffset]]"), MakeInt32Value(static_cast<int32_t>(byte_offset)));
  object->SetOwnValue(Key("[[ArrayLength]]"), MakeInt32Value(static_cast<int32_t>(length)));
  return object;
}

// A typed array of `count` elements over a new zeroed buffer.
QXObjectBase* AllocateTypedArray(QXObjectBase* constructor, const TypedArrayTypeInfo& type, int64_t count) {
  const int64_t bytes = RequireViewBytes(type, count);
  QXObjectBase* buffer = JS_AllocateArrayBuffer(ArrayBufferConstructor(), bytes);
  // Until the view record holds it, the new buffer is known only to this local variable, and
  // MakeTypedArray allocates several objects before it is done.
  const ScopedValueRoot keep(MakeObjectValue(buffer));
  return MakeTypedArray(constructor, type, buffer, 0, static_cast<uint32_t>(count));
}

// The elements are copied into a buffer of their own, so later writes to the new array do not show
// in the source.
QXObjectBase* FromTypedArray(QXObjectBase* constructor, TypedArrayView* source) {
  const TypedArrayTypeInfo& type = TypeOfConstructor(constructor);
  if (source->Detached()) ThrowTypeError("ES2020 - 22.2.4.3 - 7");
  const uint32_t count = source->length;
  const int64_t bytes = RequireViewBytes(type, count);
  QXObjectBase* source_buffer = source->buffer;
  // Looking up the species constructor reads properties that script can define. A shared buffer
  // skips that lookup and gets the plain constructor.
  QXObjectBase* buffer_constructor = JS_IsSharedArrayBuffer(MakeObjectValue(source_buffer))
                                         ? ArrayBufferConstructor()
                                         : JS_SpeciesConstructor(source_buffer, ArrayBufferConstructor());
  // Checked a second time because the species lookup may have run script that detached the source.
  if (source->Detached()) ThrowTypeError("ES2020 - 22.2.4.3 - 7");
  QXObjectBase* data = nullptr;
  // With equal kinds the bytes can be cloned as they are, starting at the source's offset.
  // Otherwise each element is read as its own type and stored as the new one: 300 from an
  // Int16Array becomes 44 in a Uint8Array.
  if (type.kind == source->type->kind) {
    data = JS_CloneArrayBuffer(source_buffer, source->byte_offset, bytes, buffer_constructor);
  } else {
    data = JS_AllocateArrayBuffer(buffer_constructor, bytes);
    // Numbers and BigInts do not convert into each other implicitly, so mixing the two families is
    // an error, even for an empty source.
    if (IsBigIntElementType(type.kind) != IsBigIntElementType(source->type->kind)) {
      ThrowTypeError("ES2020 - 22.2.4.3 - 19.c");
    }
    const ScopedValueRoot keep(MakeObjectValue(data));
    for (uint32_t k = 0; k < count; ++k) {
      const ztval v = JS_GetValueFromBuffer(source_buffer, source->ByteIndex(k), *source->type);
      // The new buffer belongs to this array alone and starts at element 0, so the position is
      // just k times the element size. The source position comes from ByteIndex because that view
      // may begin further in.
      JS_SetValueInBuffer(data, k * static_cast<uint32_t>(type.element_size), type, v);
    }
  }
  // The root inside the else block ended with that block, and the cloned buffer had none, so the
  // data is rooted for both branches here.
  const ScopedValueRoot keep(MakeObjectValue(data));
  return MakeTypedArray(constructor, type, data, 0, count);
}

// Makes a view over the given buffer without copying, so arrays made over the same buffer see each
// other's writes.
QXObjectBase* FromBuffer(QXObjectBase* constructor, QXObjectBase* buffer, int32_t argc, const ztval* argv) {
  const TypedArrayTypeInfo& type = TypeOfConstructor(constructor);
  const int64_t size = type.element_size;
  const int64_t offset = argc >= 2 ? ToNumberAsInt(argv[1]) : 0;
  if (offset < 0) ThrowRangeError("ES2020 - 22.2.4.5 - 6");
  const std::optional<int64_t> new_length =
      argc >= 3 ? std::optional<int64_t>(ToNumberAsInt(argv[2])) : std::nullopt;
  // The store is fetched after the offset and the length have been converted, because those
  // conversions can run script that detaches the buffer.
  ArrayBufferData* store = BufferBytes(buffer);
  if (!store || JS_IsDetachedBuffer(buffer)) ThrowRangeError("ES2020 - 22.2.4.5 - 9");
  const auto buffer_bytes = static_cast<int64_t>(store->bytes.size());
  int64_t view_bytes = 0;
  if (new_length) {
    // Worked out in 64 bits, so neither the product nor the sum below wraps. For 4-byte elements
    // in a 16-byte buffer at offset 4, a length of 3 needs 12 bytes and ends at 16, which fits; a
    // length of 4 would end at 20 and throws.
    view_bytes = *new_length * size;
    if (*new_length < 0 || offset + view_bytes > buffer_bytes) ThrowRangeError("ES2020 - 22.2.4.5 - 12.b");
  } else {
    if (buffer_bytes % size != 0) ThrowRangeError("ES2020 - 22.2.4.5 - 11.a");
    // Without a length the view runs to the end of the buffer: 16 bytes at offset 4 leave 12, or
    // three 4-byte elements. An offset equal to the buffer's size gives an empty view, and a
    // larger one throws.
    view_bytes = buffer_bytes - offset;
    if (view_bytes < 0) ThrowRangeError("ES2020 - 22.2.4.5 - 11.c");
  }
  return MakeTypedArray(constructor, type, buffer, static_cast<uint32_t>(offset),
                        static_cast<uint32_t>(view_bytes / size));
}

QXObjectBase* FromObject(QXObjectBase* constructor, QXObjectBase* source) {
  const TypedArrayTypeInfo& type = TypeOfConstructor(constructor);
  // An iterator method takes precedence over a length, so an object that has both is iterated.
  // Only an object without one is read by index.
  const ztval method = JS_GetMethod(MakeObjectValue(source), GetWellKnownSymbols().iterator);
  if (method == kUndefinedValue) {
    const int64_t length = JS_LengthOfArrayLike(source);
    QXObjectBase* target = AllocateTypedArray(constructor, type, length);
    // Reading the source can run getters and allocate, so the target is rooted during the loop.
    const ScopedValueRoot keep(MakeObjectValue(target));
    TypedArrayView* view = ViewOf(target);
    for (int64_t k = 0; k < length; ++k) ElementSet(view, k, source->Get(InternIndexName(k)));
    return target;
  }
  ECMAList* values = NewECMAList();
  // The values are moved into this rooted list so that they stay alive while the target is
  // allocated. Iteration has to finish first, because the element count is not known before that.
  const ScopedValueRoot keep_values(MakeTaggedNativeValue(values));
  std::vector<ztval> list;
  JS_IterableToList(list, MakeObjectValue(source), method);
  for (ztval v : list) values->Append(v);
  QXObjectBase* target = AllocateTypedArray(constructor, type, static_cast<int64_t>(values->values.size()));
  TypedArrayView* view = ViewOf(target);
  for (size_t k = 0; k < values->values.size(); ++k) ElementSet(view, static_cast<int64_t>(k), values->values[k]);
  return target;
}

// ---- Constructors

ztval AbstractCall() { ThrowTypeError("ES2020 - 22.2.1.1 - 1"); }
// Typed arrays can be made only with "new", so the call entry throws whatever the arguments;
// construction takes the separate entry below.
ztval TypedArrayCall() { ThrowTypeError("ES2020 - 22.2.4 - 1"); }

// The kind of the first argument decides what is built, and a typed array or a buffer has to be
// recognised before the general object case. A primitive is a length, so "3" gives three zeros,
// while the array [3] gives one element holding 3.
ztval TypedArrayConstruct(QXObjectBase* constructor, QXObjectBase*, int32_t argc, const ztval* argv) {
  if (argc == 0) return MakeObjectValue(AllocateTypedArray(constructor, TypeOfConstructor(constructor), 0));
  QXObjectBase* first = IsObjectValue(argv[0]) ? ValueAsObject(argv[0]) : nullptr;
  if (!first) {
    // JS_ToIndex maps undefined to 0 and throws a RangeError for a negative number, so the count
    // is not negative from here on.
    const int64_t count = JS_ToInteger(JS_ToIndex(argv[0]));
    return MakeObjectValue(AllocateTypedArray(constructor, TypeOfConstructor(constructor), count));
  }
  if (TypedArrayView* source = TypedArrayOf(argv[0])) return MakeObjectValue(FromTypedArray(constructor, source));
  // Either the native record or the slot marks the object as a buffer. If it has no store behind
  // it, FromBuffer throws.
  if (TaggedCast<ArrayBufferData, NativeStep::TagMatch>(first) ||
      first->GetOwnValue(Key("[[ArrayBufferData]]")) != kUnsetValue) {
    return MakeObjectValue(FromBuffer(constructor, first, argc, argv));
  }
  return MakeObjectValue(FromObject(constructor, first));
}

// The map function is given an object as "this": the global object for undefined, and a wrapper
// for other primitives. Null cannot be wrapped, so it throws.
ztval CallbackThis(ztval this_arg) {
  if (IsObjectValue(this_arg)) return this_arg;
  if (this_arg == kUndefinedValue) return MakeObjectValue(GetVMRealm().global_object);
  return MakeObjectValue(JS_ToObject(this_arg));
}

ztval From(This self, ArgOrUndefined source, ArgOrUndefined mapfn, ArgOrUndefined this_arg) {
  if (!JS_IsConstructor(self.value)) ThrowTypeError("ES2020 - 22.2.2.1 - 2");
  // Worked out before the source is touched, so a bad thisArg throws even when no map function is
  // given.
  const ztval t = CallbackThis(this_arg);
  const ztval method = JS_GetMethod(source, GetWellKnownSymbols().iterator);
  ECMAList* values = NewECMAList();
  const ScopedValueRoot keep_values(MakeTaggedNativeValue(values));
  // Stays null when the source is iterated, and the loop below uses that to tell where each
  // element comes from.
  QXObjectBase* array_like = nullptr;
  int64_t length = 0;
  if (method != kUndefinedValue) {
    std::vector<ztval> list;
    JS_IterableToList(list, MakeObjectValue(RequireObject(source)), method);
    for (ztval v : list) values->Append(v);
    length = static_cast<int64_t>(values->values.size());
  } else {
    array_like = JS_ToObject(source);
    // Here the list holds the source object only to keep it alive, not as an element.
    values->Append(MakeObjectValue(array_like));
    length = JS_LengthOfArrayLike(array_like);
  }
  // Checked before the cast to int32_t, which could otherwise cut a huge length down to a small
  // one. The limit in bytes is left to the constructor, since the element size is not known here.
  if (length >= kMaxBufferBytes) ThrowRangeError("Invalid typed array length: " + std::to_string(length));
  const ztval count = MakeInt32Value(static_cast<int32_t>(length));
  QXObjectBase* target = JS_TypedArrayCreate(ValueAsObject(self.value), 1, &count);
  const ScopedValueRoot keep(MakeObjectValue(target));
  for (int64_t k = 0; k < length; ++k) {
    // Iterated values were all gathered beforehand, but an array-like is read one element at a
    // time. A map function that changes the source therefore affects the elements still to be
    // read.
    ztval v = array_like ? array_like->Get(InternIndexName(k)) : values->values[static_cast<size_t>(k)];
    if (mapfn.value != kUndefinedValue) {
      const ztval arguments[] = {v, MakeRealValue(static_cast<double>(k))};
      v = JS_Call(t, mapfn, 2, arguments);
    }
    target->Set(InternIndexName(k), v);
  }
  return MakeObjectValue(target);
}

ztval Of(This self, Rest items) {
  if (!JS_IsConstructor(self.value)) ThrowTypeError("ES2020 - 22.2.2.2 - 4");
  QXObjectBase* constructor = ValueAsObject(self.value);
  if (!constructor) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  const ztval count = MakeInt32Value(items.count);
  QXObjectBase* target = JS_TypedArrayCreate(constructor, 1, &count);
  // Items are converted as they are stored, after the target has been made, so an item that cannot
  // be converted throws partway through.
  for (int32_t k = 0; k < items.count; ++k) target->Set(InternIndexName(k), items[k]);
  return MakeObjectValue(target);
}

// Returns the receiver, so a constructor that inherits this getter names itself as its species.
ztval Species(This self) { return MakeObjectValue(RequireObject(self.value)); }

// ---- Accessors

int32_t LengthGetter(This self) {
  RequireObject(self.value);
  TypedArrayView* view = TypedArrayOf(self.value);
  // An object that is no typed array, such as the shared prototype, reports 0 here, whereas the
  // byteLength and byteOffset getters throw for it.
  return view ? static_cast<int32_t>(view->Length()) : 0;
}

ztval BufferGetter(This self) {
  JS_RequireInternalSlotValue(self.value, Key("[[ViewedArrayBuffer]]"));
  TypedArrayView* view = TypedArrayOf(self.value);
  // The view record is preferred because the slot can be overwritten. The slot's value is returned
  // only for an object that has the slot but no record.
  return view ? MakeObjectValue(view->buffer) : ValueAsObject(self.value)->GetOwnValue(Key("[[ViewedArrayBuffer]]"));
}

int32_t ByteLengthGetter(This self) {
  JS_RequireInternalSlotValue(self.value, Key("[[ByteLength]]"));
  // The slot check alone is not enough, since an object can carry the slot without a view record;
  // such an object is refused here.
  TypedArrayView* view = RequireTypedArray(self.value);
  return static_cast<int32_t>(view->length * static_cast<uint32_t>(view->type->element_size));
}

int32_t ByteOffsetGetter(This self) {
  JS_RequireInternalSlotValue(self.value, Key("[[ByteOffset]]"));
  return static_cast<int32_t>(RequireTypedArray(self.value)->byte_offset);
}

// With one prototype for all kinds, the name has to come from the receiver's view. Other objects
// get undefined instead of an error, so the tag can be read on the prototype itself.
ztval TagGetter(This self) {
  RequireObject(self.value);
  TypedArrayView* view = TypedArrayOf(self.value);
  return view ? MakeStringValueFromCString(view->type->name) : kUndefinedValue;
}

// ---- Registration

}  // namespace

void MakeTypedArrayPrototype() {
  QXObjectBase* prototype = ValueAsObject(GetGlobalObject()->GetOwnValue(Key("[[TypedArray]]")));
  // A second call keeps the published prototype, so objects that already refer to it are not cut
  // off from the methods added later.
  if (prototype) return;
  prototype = JS_NewObject();
  MakePermanentObject(prototype);
  PublishPrototype("[[TypedArray]]", prototype);
}

namespace {

void FinishConstructors() {
  QXObjectBase* prototype = TypedArrayPrototype();
  QXObjectBase* abstract = AbstractConstructor();
  abstract->DefineOwnValue(Key("prototype"), MakeObjectValue(prototype), 112);
  abstract->SetPrototype(prototype);
  abstract->RemoveOwnKey(Key("length"));
  // Each type in this table needs a Concrete row of the same name, because the constructor found
  // here is used without a null test.
  for (const TypedArrayTypeInfo& type : TypedArrayTypeTable()) {
    QXObjectBase* constructor = ValueAsObject(GetGlobalObject()->GetOwnValue(Key(type.name)));
    constructor->DefineOwnValue(Key("prototype"), MakeObjectValue(prototype), 112);
    // The concrete constructors inherit "from", "of" and the species getter from the abstract one
    // through this link.
    constructor->SetPrototype(abstract);
    constructor->DefineOwnValue(Key("BYTES_PER_ELEMENT"), MakeInt32Value(type.element_size), kAttrPlainData);
    // TypeOfConstructor reads this slot to choose the element type, so a concrete constructor can
    // build nothing before it is set.
    constructor->DefineOwnValue(Key("[[TypedArrayName]]"), MakeStringValueFromCString(type.name), 112);
  }
}

// MakeSymbolPrototype fills in the well-known keys, so this and TagSymbol give usable keys only
// after it has run.
KeyId SpeciesSymbol() { return GetWellKnownSymbols().species; }
KeyId TagSymbol() { return GetWellKnownSymbols().to_string_tag; }

constexpr uint8_t kAttrClassMember = 102;
constexpr uint8_t kAttrFixedMember = 34;

template <FixedString Name>
constexpr Builtin Concrete() {
  // No prototype is given here, because FinishConstructors attaches the shared one to each kind.
  return Bind<TypedArrayCall, Name, "...args">().Constructs(TypedArrayConstruct, nullptr).WithFunctionName("").WithAttributes(
      kAttrPlainData);
}

// The abstract constructor comes first because the rows bound to it with On need it to exist. The
// accessor rows need the prototype, which is made before any row is installed.
constexpr Builtin kTypedArrayBuiltins[] = {
    Bind<AbstractCall, "@@TypedArray@@", "...args">().Constructs(TypedArrayConstruct, TypedArrayPrototype).WithAttributes(0),
    BindAccessor<Species, nullptr, "[Symbol.species]", OwnNames<"v">>()
        .On(AbstractConstructor)
        .WithKey(SpeciesSymbol)
        .WithAttributes(kAttrFixedMember),
    Bind<From, "from", "source", "mapfn", "thisArg">().On(AbstractConstructor).WithAttributes(kAttrClassMember),
    Bind<Of, "of", "...items">().On(AbstractConstructor).WithAttributes(kAttrClassMember),
    BindAccessor<LengthGetter, nullptr, "length", OwnNames<"v">>().On(TypedArrayPrototype).WithAttributes(
        kAttrFixedMember),
    BindAccessor<BufferGetter, nullptr, "buffer", OwnNames<"v">>().On(TypedArrayPrototype).WithAttributes(
        kAttrFixedMember),
    BindAccessor<ByteLengthGetter, nullptr, "byteLength", OwnNames<"v">>().On(TypedArrayPrototype).WithAttributes(
        kAttrFixedMember),
    BindAccessor<ByteOffsetGetter, nullptr, "byteOffset", OwnNames<"v">>().On(TypedArrayPrototype).WithAttributes(
        kAttrFixedMember),
    BindAccessor<TagGetter, nullptr, "[Symbol.toStringTag]", OwnNames<"v">>()
        .On(TypedArrayPrototype)
        .WithKey(TagSymbol)
        .WithAttributes(kAttrFixedMember),
    Concrete<"BigInt64Array">(),
    Concrete<"BigUint64Array">(),
    Concrete<"Float32Array">(),
    Concrete<"Float64Array">(),
    Concrete<"Int16Array">(),
    Concrete<"Int32Array">(),
    Concrete<"Int8Array">(),
    Concrete<"Uint16Array">(),
    Concrete<"Uint32Array">(),
    Concrete<"Uint8Array">(),
    Concrete<"Uint8ClampedArray">(),
};

}  // namespace

// ---- Creation for the prototype methods

QXObjectBase* JS_TypedArrayCreate(QXObjectBase* constructor, int32_t argc, const ztval* argv) {
  // The constructor may be script code that returns anything, so the result is checked to be an
  // attached typed array before it is handed on.
  const ztval result = JS_Construct(constructor, constructor, argc, argv);
  RequireObject(result);
  TypedArrayView* view = RequireTypedArray(result);
  if (view->Detached()) ThrowTypeError("ES2020 - 22.2.3.5.1 - 4");
  // A single number is a requested length, and the result may be longer but not shorter: asked for
  // 4, an array of 6 passes and one of 3 throws. Other argument lists, such as a buffer with an
  // offset, are not checked this way.
  if (argc == 1 && IsNumberKindValue(argv[0]) && view->length < JS_ToNumber(argv[0])) {
    ThrowTypeError("ES2020 - 22.2.4.6 - 3.a");
  }
  return ValueAsObject(result);
}

QXObjectBase* JS_TypedArraySpeciesCreate(QXObjectBase* exemplar, int32_t argc, const ztval* argv) {
  TypedArrayView* view = RequireTypedArray(MakeObjectValue(exemplar));
  QXObjectBase* fallback = RequireFunction(GetGlobalObject()->GetOwnValue(Key(view->type->name)));
  QXObjectBase* constructor = JS_SpeciesConstructor(exemplar, fallback);
  // All kinds share one prototype, whose "constructor" is the abstract constructor: reaching it means
  // no species was given, and the exemplar's own kind is made.
  if (constructor == AbstractConstructor()) constructor = fallback;
  QXObjectBase* result = JS_TypedArrayCreate(constructor, argc, argv);
  // A species constructor may choose another element type, but not cross between numbers and
  // BigInts. An Int8Array whose species gives a BigInt64Array throws, since its elements could not
  // be stored there.
  if (IsBigIntElementType(TypedArrayOf(MakeObjectValue(result))->type->kind) != IsBigIntElementType(view->type->kind)) {
    ThrowTypeError("ES2020 - 22.2.4.7 - 6");
  }
  return result;
}

// The prototype is made first, then the rows are installed, and FinishConstructors links the
// constructors that those rows created.
extern const BuiltinFamily kJSTypedArrayFamily = {"TypedArray", FunctionLanguage::JavaScript, MakeTypedArrayPrototype,
                                                   kTypedArrayBuiltins, FinishConstructors};

}  // namespace zt

// The object and function operations the library's bodies and the interpreter share: property reads
// by name, GetMethod and Invoke, SpeciesConstructor, descriptors to and from objects, SetFunctionName,
// internal-slot checks, the list and array builders and the accessor makers of registration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/function.h"
#include "core/gc_heap.h"
#include "core/script_object.h"
#include "core/ztval.h"

namespace zt {

class QXAccessor;

// ---- Reads

// [[Get]] by a name looked up without interning it: a name never interned reads undefined.
ztval JS_GetByName(QXObjectBase* object, const char* name);
ztval JS_Get(QXObjectBase* object, KeyId key);
// Undefined when the property is undefined or null; TypeError when it is anything else not callable.
ztval JS_GetMethod(ztval value, KeyId key);
// Reads the key through the value's wrapper and calls it with this = the value itself.
ztval JS_Invoke(ztval value, KeyId key, int32_t argc, const ztval* argv);
inline bool IsObjectValue(ztval v) { return Is(v, ValueKind::Object); }

// The sign of a sort comparator's answer for (x, y), called with this null: ToNumber of what it returns,
// NaN counting as equal, so 0.25 orders as after and -0.25 as before.
int32_t CallSortComparator(ztval comparator, ztval x, ztval y);

// ---- Constructors

// The object's "constructor"'s Symbol.species, or the default when either is undefined (the species
// also when null).
QXObjectBase* JS_SpeciesConstructor(QXObjectBase* object, QXObjectBase* default_constructor);
// The constructor's "prototype" when it is an object, else (also without a constructor) the default.
QXObjectBase* JS_GetPrototypeFromConstructor(QXObjectBase* constructor, QXObjectBase* default_prototype);
QXObjectBase* JS_OrdinaryCreateFromConstructor(QXObjectBase* constructor, QXObjectBase* default_prototype);

// ---- Property descriptors

// Reads value, enumerable, configurable, writable, get and set (in that order) into the slot.
PropertySlot& JS_ToPropertyDescriptor(PropertySlot& out, ztval descriptor);
// Undefined for an absent slot, else an object with value and writable, or get and set, then enumerable
// and configurable.
ztval JS_FromPropertyDescriptor(PropertySlot& slot);
// An unset value means none is given; a getter or setter (undefined: none) makes an accessor slot.
PropertySlot& JS_MakePropertyDescriptor(PropertySlot& out, ztval value, bool enumerable_present, bool enumerable,
                                        bool configurable_present, bool configurable, bool writable_present,
                                        bool writable, ztval getter, ztval setter);
bool JS_CreateDataProperty(QXObjectBase* object, KeyId key, ztval value);

// ---- Functions and slots

// "name" (0x72) = prefix + ToString of the name, or prefix + "[description]" for a symbol.
void JS_SetFunctionName(QXObjectBase* function, ztval name, const char* prefix);
// TypeError unless the object exists and has the own key.
bool JS_RequireInternalSlot(QXObjectBase* object, KeyId key);
bool JS_RequireInternalSlotValue(ztval value, KeyId key);
// Symbol.match when defined, else whether the object has an own "[[RegExpMatcher]]".
bool JS_IsRegExp(ztval value);

// ---- Lists and arrays

// A collected list of value words: argument lists and spread results.
class ECMAList : public TaggedInherit<ECMAList, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "TaggedGC";
  void Trace(GCHeap& heap) override {
    TaggedGC::Trace(heap);
    for (ztval v : values) heap.MarkValue(v);
  }
  // Store words through Append: the barrier sees them.
  void Append(ztval v);
  // A new array of the words.
  ztval ToArray() const;

  std::vector<ztval> values;
};
ECMAList* NewECMAList();
ztval JS_CreateArrayFromList(std::span<const ztval> values);
// The object's elements 0 .. length-1; TypeError for a non-object, or for an element whose kind is not
// among `allowed_kinds` when a list is given; RangeError "too many arguments" past kMaxArgumentListLength.
void JS_CreateListFromArrayLike(std::vector<ztval>& out, ztval value, std::span<const ValueKind> allowed_kinds = {});

// ---- ArrayBuffers

// The byte store an ArrayBuffer object stands for (its internal value).
class ArrayBufferData : public TaggedInherit<ArrayBufferData, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "ArrayBuffer";
  explicit ArrayBufferData(size_t length) : bytes(length, 0) {}
  // Copies `length` bytes from `offset` to the start of the target store.
  void CopyTo(size_t offset, size_t length, ArrayBufferData& target) const;
  std::vector<uint8_t> bytes;
};
class SharedArrayBufferData : public TaggedInherit<SharedArrayBufferData, ArrayBufferData> {
 public:
  static constexpr const char* kTypeName = "SharedArrayBuffer";
  using TaggedInherit::TaggedInherit;
};

// A new ArrayBuffer object of the constructor's "prototype" (else the realm's ArrayBuffer.prototype)
// holding a zeroed store of the length, with "[[ArrayBufferData]]" (itself) and
// "[[ArrayBufferByteLength]]" (int32) set.
QXObjectBase* JS_AllocateArrayBuffer(QXObjectBase* constructor, int64_t byte_length);
// Unlinks the store; "[[ArrayBufferData]]" becomes null and "[[ArrayBufferByteLength]]" 0.
void JS_DetachArrayBuffer(QXObjectBase* buffer);
// "[[ArrayBufferData]]" is null (a buffer without the slot is not detached).
bool JS_IsDetachedBuffer(QXObjectBase* buffer);
// An object standing for a SharedArrayBuffer store, or such a store itself.
bool JS_IsSharedArrayBuffer(ztval value);
// A new ArrayBuffer (through the constructor) holding `length` bytes of the source from the offset;
// TypeError when either store is missing.
QXObjectBase* JS_CloneArrayBuffer(QXObjectBase* source, int64_t offset, int64_t length, QXObjectBase* constructor);

// ---- Accessors for registration

// An accessor word of the function objects behind the two values (none for non-functions).
ztval MakeAccessorValue(ztval getter, ztval setter);
// Native functions "get <name>" (length 0) and "set <name>" (length 1), either may be null.
ztval MakeNativeAccessor(NativeRoutine getter, NativeRoutine setter, const char* name);

// ---- The agent of Atomics

struct WaiterRecord;
int32_t AgentSignifier();
bool AgentCanSuspend();
// Whether atomic operations on elements of `size` bytes are lock-free: 4 always, 1, 2 and 8 as the
// agent record says, any other size never.
bool AgentIsLockFree(int64_t size);
// The record under the key; a new key gets an empty entry and answers null.
WaiterRecord* GetWaiterRecord(int64_t key);

}  // namespace zt

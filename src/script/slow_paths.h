// What the interpreter's property, array, argument, closure and call instructions do off their fast
// paths, in both languages. Every error is raised before anything is stored.
#pragma once

#include <cstdint>

#include "core/boxes.h"
#include "core/property_shape.h"
#include "core/script_object.h"
#include "core/ztval.h"
#include "script/bytecode.h"

namespace zt {

class QXObjectBase;
class ZTLArray;
struct TrySlot;

ztval GetIndexedZTL(ztval owner, ztval container, ztval index);
void SetIndexedZTL(ztval value, ztval owner, ztval container, ztval index);
ztval GetArrayProperty(ztval object, KeyId name);
ztval GetArrayElement(ztval owner, ztval container, ztval index);
ztval RequireArrayValue(ztval v);

// The accessor an instruction's accessor entry designates for this object, or null when the entry does
// not apply (another shape, table or prototype, or the prototype's slot no longer holds the accessor).
[[gnu::always_inline]] inline QXAccessor* CachedAccessor(QXObjectBase* o, const PropertyCache* cache) {
  if (o->shape() != cache->receiver_shape || o->GetMethods() != cache->methods) return nullptr;
  QXObjectBase* holder = o->GetPrototype();
  if (holder != cache->holder || cache->slot >= holder->slot_count()) return nullptr;
  if (holder->RawSlotValue(static_cast<int32_t>(cache->slot)) != cache->accessor_word) return nullptr;
  return cache->accessor;
}

// A string primitive's read through an instruction's string entry, or unset when the entry does not
// answer. "length" is answered here for a text known to be plain ASCII (one unit a byte); others count
// their units in the slow path, which also learns whether a text is plain. Prototype data is the cached
// word while String.prototype still holds it under the name at the cached slot: the same shape with the
// same removal count keeps each key at its slot.
[[gnu::always_inline]] inline ztval CachedStringRead(ztval object, const PropertyCache* cache) {
  if (cache->string_entry == PropertyCache::StringEntry::kNone || !Is(object, ValueKind::String)) return kUnsetValue;
  if (cache->string_entry == PropertyCache::StringEntry::kLength) {
    const QXString* s = ValueAsString(object);
    return s->KnownPlainAscii() ? MakeInt32Value(static_cast<int32_t>(s->size())) : kUnsetValue;
  }
  const QXObjectBase* holder = cache->string_holder;
  const PropertyShape* shape = holder->shape();
  if (shape != cache->string_holder_shape || shape->removal_count() != cache->string_removal_count) return kUnsetValue;
  const ztval word = holder->RawSlotValue(static_cast<int32_t>(cache->string_slot));
  return word == cache->string_word ? word : kUnsetValue;
}

// Where the value in a register at a position of a function's code was read from: a local's own name, or
// the variable, instance variable or global a property read or a linked constant named, when that read
// comes in the straight run of code just before (a branch or handler between makes it unknown).
struct ValueSource {
  enum class Kind : uint8_t { Unknown, Local, Global, Instance, Property };
  Kind kind = Kind::Unknown;
  const char* name = nullptr;  // null when Unknown
};
ValueSource SourceOfRegister(const FunctionCode& code, uint32_t position, uint8_t reg);

// Named properties through an instruction's cache. The script language reaches the object a word
// designates (instance ids, object indexes), JavaScript the object ToObject gives. A script-language
// word that designates no object raises the converter's TypeError, its text followed by the property and,
// where the code tells, the variable the word was read from. The Variable forms
// raise a ReferenceError for a missing name ("{} is not defined" on reads, "can't access lexical
// declaration '{}' before initialization" on writes).
ztval GetPropertyZTL(ztval object, KeyId name, PropertyCache* cache);
ztval GetVariableZTL(ztval object, KeyId name, PropertyCache* cache);
void SetPropertyZTL(ztval value, ztval object, KeyId name, PropertyCache* cache);
void SetVariableZTL(ztval value, ztval object, KeyId name, PropertyCache* cache);
ztval GetPropertyJS(ztval object, KeyId name, PropertyCache* cache);
ztval GetVariableJS(ztval object, KeyId name, PropertyCache* cache);
void SetPropertyJS(ztval value, ztval object, KeyId name, PropertyCache* cache);
void SetVariableJS(ztval value, ztval object, KeyId name, PropertyCache* cache);

// A JavaScript property key: an array index or an interned name.
struct JSPropertyKey {
  bool is_index = false;
  uint64_t index = 0;
  KeyId name = 0;
};
// Integral numbers from 0 up, and index texts ("3" but not "03"), are indexes; other values name the
// key their text gives; symbols carry their own key. RangeError "Invalid index value" for other kinds.
JSPropertyKey ToJSPropertyKey(ztval v);
// container[key]: an index key on an array reads or writes the element, everything else the property.
ztval GetIndexedJS(ztval container, ztval key);
void SetIndexedJS(ztval value, ztval container, ztval key);
// key in object, as a truth value; TypeError "right-hand side of in operator must be an object".
int DoInJS(ztval key, ztval object);

// The generic call: "Invalid call target" unless the callee is callable.
ztval CallValue(ztval self, ztval callee, int32_t argc, const ztval* argv);
// InvokeFunctionObject for a callee already resolved to its function object (whose entry it is), as the
// interpreter's call of a builtin has it: the callee word is not looked at again.
ztval InvokeResolvedFunctionObject(ztval self, CScriptRef* f, ztval function, int32_t argc, const ztval* argv);
inline int32_t GetSwitchIndex(ztval selector) { return static_cast<int32_t>(static_cast<uint32_t>(selector.bits >> 8)); }

// Arguments by a run-time index: reads outside the arguments give undefined, writes raise "can't
// assign to argument out of range" (an Error in the script language, a RangeError in JavaScript).
ztval GetArgumentZTL(const ztval* args, int32_t count, ztval index);
void SetArgumentZTL(ztval* args, int32_t count, ztval index, ztval value);
ztval GetArgumentJS(const ztval* args, int32_t count, ztval index);
void SetArgumentJS(ztval* args, int32_t count, ztval index, ztval value);

ztval NewClosure(ztval function, ztval environment);
ztval GetClosureEnvironment(ztval callee);
// The same, remembering in the cache where a shared (non-dictionary) shape keeps the environment.
ztval GetClosureEnvironment(ztval callee, PropertyCache* cache);

// Arguments objects of JavaScript functions: the mapped form ties its first elements to the named
// parameters, kept in the environment object under the given names; the unmapped form is plain.
ztval MakeMappedArguments(ztval callee, ztval environment, int32_t name_count, const ztval* names, int32_t argc,
                          const ztval* argv);
ztval MakeUnmappedArguments(int32_t argc, const ztval* argv);

void TryEnterSave(TrySlot& slot);
void TryRestore(const TrySlot& slot);

// The ZTL array a value holds: a kind-13 native tagged exactly ZTLArray, or an object standing for one.
ZTLArray* ValueAsZTLArray(ztval v);

}  // namespace zt

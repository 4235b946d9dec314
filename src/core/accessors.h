// Accessor properties and the ordinary internal methods of script objects, with descriptor validation,
// SameValue and the key walk behind [[OwnPropertyKeys]] and for-in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/script_object.h"

namespace zt {

class CScriptRef;

// Field presence bits of a PropertySlot.
enum PresenceBits : uint8_t {
  kPresenceComputed = 0x01,
  kPresenceSet = 0x02,
  kPresenceGet = 0x04,
  kPresenceValue = 0x08,
};

// The getter and setter both accessor kinds hold; either may be missing. Each kind keeps its own type
// tag directly under the collected natives' root.
template <class Derived>
class AccessorPair : public TaggedInherit<Derived, TaggedGC> {
 public:
  AccessorPair(CScriptRef* getter, CScriptRef* setter);
  void Trace(GCHeap& heap) override;
  CScriptRef* getter() const { return getter_; }
  CScriptRef* setter() const { return setter_; }

 protected:
  CScriptRef* getter_;
  CScriptRef* setter_;
};

// An accessor property's value.
class QXAccessor : public AccessorPair<QXAccessor> {
 public:
  static constexpr const char* kTypeName = "Accessor";
  using AccessorPair::AccessorPair;
  void SetGetter(CScriptRef* getter);
  void SetSetter(CScriptRef* setter);
};

// The accessor of a builtin array variable: the getter takes the index, the setter the index and value.
class QXIndexedAccessor : public AccessorPair<QXIndexedAccessor> {
 public:
  static constexpr const char* kTypeName = "IndexedAccessor";
  using AccessorPair::AccessorPair;
  // Whether its getter and setter refuse the indexes they cannot take themselves, negative ones included,
  // with texts of their own; otherwise the array operations refuse a negative index before calling them.
  bool checks_own_index() const { return checks_own_index_; }
  void set_checks_own_index() { checks_own_index_ = true; }

 private:
  bool checks_own_index_ = false;
};

// The accessor a property value word holds: an object that stands for one, or a kind-13 "Accessor". Fast
// path: a word of any other kind (a number, a string) holds none.
QXAccessor* ValueAsAccessorSlow(ztval v);
inline QXAccessor* ValueAsAccessor(ztval v) {
  return Is(v, ValueKind::TaggedNative) || Is(v, ValueKind::Object) ? ValueAsAccessorSlow(v) : nullptr;
}
QXIndexedAccessor* ValueAsIndexedAccessor(ztval v);

// Descriptor predicates (all false for an absent slot). Presence bits are computed on first use.
uint8_t PresenceOf(PropertySlot& slot);
bool IsAccessorDescriptor(PropertySlot& slot);
bool IsDataDescriptor(PropertySlot& slot);
inline bool HasGetter(PropertySlot& slot) { return !slot.absent && (PresenceOf(slot) & kPresenceGet); }
inline bool HasSetter(PropertySlot& slot) { return !slot.absent && (PresenceOf(slot) & kPresenceSet); }

struct ValidateResult {
  bool ok;
  ztval value;
  uint8_t attributes;
  bool nothing_to_store;
};
ValidateResult JS_ValidateAndApplyPropertyDescriptor(bool extensible, PropertySlot desc, PropertySlot current);

// The ordinary internal methods.
extern const ObjectMethodTable OrdinaryObjectMethods;
ztval JS_OrdinaryGet(QXObjectBase* o, KeyId key, QXObjectBase* receiver, PropertyLookupCache* cache);
bool JS_OrdinarySet(QXObjectBase* o, ztval v, KeyId key, QXObjectBase* receiver, PropertyLookupCache* cache);
void JS_OrdinaryGetOwnProperty(PropertySlot* result, QXObjectBase* o, KeyId key, PropertyLookupCache* cache);
ztval JS_OrdinaryDelete(QXObjectBase* o, KeyId key);
bool JS_OrdinaryDefineOwnProperty(QXObjectBase* o, KeyId key, const PropertySlot& desc);
bool JS_OrdinarySetPrototypeOf(QXObjectBase* o, ztval v);
ztval JS_OrdinaryGetPrototypeOf(QXObjectBase* o);
void JS_OrdinaryOwnPropertyKeys(QXObjectBase* o, std::vector<KeyId>& keys);
bool JS_OrdinaryHasProperty(QXObjectBase* o, KeyId key);
bool JS_OrdinaryIsExtensible(QXObjectBase* o);
bool JS_OrdinaryPreventExtensions(QXObjectBase* o);

// [[GetOwnProperty]] on the object, then on each prototype read straight from the prototype field.
PropertySlot JS_LookupProperty(QXObjectBase* o, KeyId key, PropertyLookupCache* cache = nullptr);

bool JS_SameValue(ztval x, ztval y);
bool JS_SameValueZero(ztval x, ztval y);

// Getter and setter calls with this = the object; a missing getter reads undefined, a missing setter
// ignores the write.
ztval CallAccessorGetter(QXObjectBase* object, QXAccessor* accessor);
void CallAccessorSetter(QXObjectBase* object, ztval value, QXAccessor* accessor);
ztval CallIndexedGetter(QXObjectBase* object, int64_t index, QXIndexedAccessor* accessor);
void CallIndexedSetter(QXObjectBase* object, int64_t index, ztval value, QXIndexedAccessor* accessor);

// The key walk: the object's enumerable, unhidden named keys in slot order, then (for an object that
// stands for a dense array) its element indices; with walk_prototypes, then the prototype's keys, and so
// on, duplicates included.
class PropertyEnumerator {
 public:
  enum class Filter : int32_t { Strings = 0, Symbols = 1, Both = 2 };

  PropertyEnumerator(QXObjectBase* object, bool enumerable_only, Filter filter, TracedGCBase* owner);
  ~PropertyEnumerator();
  PropertyEnumerator(const PropertyEnumerator&) = delete;
  PropertyEnumerator& operator=(const PropertyEnumerator&) = delete;

  std::optional<KeyId> Next();
  // The value and attribute byte of the last key yielded.
  ztval current_value() const { return current_value_; }
  uint8_t current_attributes() const { return current_attributes_; }

  bool walk_prototypes = false;

  // For the owner's Trace.
  QXObjectBase* object() const { return object_; }
  QXObjectBase* origin() const { return origin_; }
  PropertyEnumerator* nested() const { return nested_.get(); }

 private:
  enum class State { NamedKeys, Elements, Done };
  bool Step(KeyId* key);

  TracedGCBase* owner_;
  QXObjectBase* object_;
  QXObjectBase* origin_ = nullptr;
  std::unique_ptr<PropertyEnumerator> nested_;
  State state_ = State::NamedKeys;
  int32_t position_ = 0;
  bool enumerable_only_;
  Filter filter_;
  ztval current_value_ = kUndefinedValue;
  uint8_t current_attributes_ = 0;
};

}  // namespace zt

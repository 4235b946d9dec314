// QXObjectBase: every script object. Its own keys live in a shared property shape plus a slot array
// (inline slots in the object's own block, doubled out of line); every generic property operation
// dispatches through its internal-method table; its internal value links it to what it stands for.
//
// Attribute byte: bit 0 enumerable, 1 configurable, 2 writable, 3 hidden; bits 4-7 say that bits 0-3
// are given. 0x77 plain data, 0x76 methods, 0x74 internal slots, 0x72 "length"/"name", 0x70 "prototype".
#pragma once

#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "core/gc_heap.h"
#include "core/property_shape.h"
#include "core/ztval.h"

namespace zt {

class QXObjectBase;

enum AttributeBits : uint8_t {
  kAttrEnumerable = 0x01,
  kAttrConfigurable = 0x02,
  kAttrWritable = 0x04,
  kAttrHidden = 0x08,
};
inline constexpr uint8_t kAttrPlainData = 0x77;
inline constexpr uint8_t kAttrMethod = 0x76;
inline constexpr uint8_t kAttrInternalSlot = 0x74;
inline constexpr uint8_t kAttrLengthOrName = 0x72;
inline constexpr uint8_t kAttrPrototype = 0x70;

// The result of a lookup, and the descriptor of a definition.
struct PropertySlot {
  ztval value = kUndefinedValue;  // the data value, or the accessor of an accessor property
  uint8_t attributes = 0;
  uint8_t presence = 0;
  bool absent = true;
};

// While the object's shape is still `shape`, its property sits at `slot`.
struct PropertyLookupCache {
  int32_t slot = -1;
  PropertyShape* shape = nullptr;
};

// The eleven internal methods, in this order.
struct ObjectMethodTable {
  ztval (*Get)(QXObjectBase* object, KeyId key, QXObjectBase* receiver, PropertyLookupCache* cache);
  bool (*Set)(QXObjectBase* object, ztval value, KeyId key, QXObjectBase* receiver, PropertyLookupCache* cache);
  void (*GetOwnProperty)(PropertySlot* result, QXObjectBase* object, KeyId key, PropertyLookupCache* cache);
  ztval (*Delete)(QXObjectBase* object, KeyId key);
  bool (*DefineOwnProperty)(QXObjectBase* object, KeyId key, const PropertySlot& descriptor);
  bool (*SetPrototypeOf)(QXObjectBase* object, ztval prototype);
  ztval (*GetPrototypeOf)(QXObjectBase* object);
  void (*OwnPropertyKeys)(QXObjectBase* object, std::vector<KeyId>& keys);
  bool (*HasProperty)(QXObjectBase* object, KeyId key);
  bool (*IsExtensible)(QXObjectBase* object);
  bool (*PreventExtensions)(QXObjectBase* object);
};

class CWeakRef;

class QXObjectBase : public TaggedInherit<QXObjectBase, TracedGCBase, 3> {
 public:
  static constexpr const char* kTypeName = "Object";
  // Inline slots of ordinary objects and function objects.
  static constexpr uint32_t kInlineSlots = 16;
  // The first out-of-line array of an object whose inline slots are too few to double from.
  static constexpr uint32_t kMinOutOfLineSlots = 4;
  // Inline slots an object can have; a maker asking for more gets this many (the rest go out of line).
  static constexpr uint32_t kMaxInlineSlots = 255;
  using Finalizer = void (*)(QXObjectBase* object);

  // Without inline slots: the first key allocates the slot array out of line.
  explicit QXObjectBase(const ObjectMethodTable* methods) : QXObjectBase(methods, nullptr, 0) {}
  // `inline_slots` points at `inline_capacity` zero words in the object's own allocation (a member of a
  // derived class, or words that trail the object in its block, see NewQXObjectBase).
  QXObjectBase(const ObjectMethodTable* methods, ztval* inline_slots, uint32_t inline_capacity);
  ~QXObjectBase() override;
  // Objects may be allocated larger than their class (trailing inline slots) and may come from the core's
  // pool (see NewQXObjectBase): the object says which before it is destroyed, and its block goes back there.
  static void operator delete(QXObjectBase* object, std::destroying_delete_t);
  // NewQXObjectBase takes objects with this many inline slots, or one fewer, from the core's pool of 128-byte
  // slots (what the heap would round their block to), placed kPoolPhase bytes past a 64-byte boundary so
  // that what a property access reads (the shape to the internal value) and the first two inline slots
  // share one cache line. An instance's script object is one of these.
  static constexpr uint32_t kPooledInlineSlots = 4;
  static constexpr size_t kPoolPhase = 16;

  void Trace(GCHeap& heap) override;
  // Runs the finaliser once (if set, enabled and not yet run), then clears every weak reference.
  virtual void Finalize();
  void FinalizeAndClear() override {
    Finalize();
    ClearProperties();
  }
  virtual void Clear() { ClearProperties(); }

  // ---- Direct access: no dispatch, no accessor calls
  ztval GetOwnValue(KeyId key);  // unset when absent
  PropertySlot GetOwnSlot(KeyId key);
  bool HasOwnKey(KeyId key) { return shape_->HasKey(key); }
  std::span<const KeyId> GetShapeKeys() { return shape_->GetKeys(); }
  // Neither stores anything on an object that is not extensible.
  void SetOwnValue(KeyId key, ztval value);
  void DefineOwnValue(KeyId key, ztval value, uint8_t attributes);
  void RemoveOwnKey(KeyId key);
  void CopyPropertiesFrom(QXObjectBase* other);
  void ClearProperties();
  void SetPrototype(QXObjectBase* prototype);
  QXObjectBase* GetPrototype() const { return prototype_; }
  void SetMethods(const ObjectMethodTable* methods) { methods_ = methods; }
  const ObjectMethodTable* GetMethods() const { return methods_; }

  // Fast path for cached property access: the slot array and the shape.
  PropertyShape* shape() const { return shape_; }
  // A slot's value. A slot that holds a pending word (ztval.h) gets its value made and kept now; only objects
  // of dictionary shapes hold such words (builtins defined on an object of many keys, the global object
  // above all, are made when first read).
  ztval SlotValue(int32_t slot) {
    const ztval v = slots_[slot];
    if (IsPendingWord(v)) [[unlikely]] return MakePendingSlotValue(slot);
    return v;
  }
  // The slot's word as it stands, for caches: one that only tree shapes fill, or one that compares the word
  // with one it kept (which is never a pending word).
  ztval RawSlotValue(int32_t slot) const { return slots_[slot]; }
  void SetSlotValue(int32_t slot, ztval v) {
    WriteBarrierValue(this, v);
    slots_[slot] = v;
  }
  uint32_t slot_count() const { return slot_count_; }
  uint32_t slot_capacity() const;
  // The slots inside the object's own block; the slot array is these until it outgrows them.
  uint32_t inline_capacity() const { return inline_capacity_; }
  bool slots_inline() const { return slots_ == inline_slots(); }

  // ---- What the object stands for
  ztval internal_value() const { return internal_value_; }
  void SetInternalValue(ztval v) {
    WriteBarrierValue(this, v);
    internal_value_ = v;
  }
  void SetNativePointer(const uint16_t* type_tag_field) {
    SetInternalValue(MakeRawPointerValue(type_tag_field));
  }
  void SetNativeObject(TracedGCBase* native) {
    SetInternalValue(MakePointerWord(ValueKind::TaggedNative, native));
  }
  void SetResourceRef(uint64_t payload) { internal_value_ = ztval{payload << 8 | 14}; }
  void ClearNativeLink() { internal_value_ = kUndefinedValue; }
  // The tag name of what the object stands for: the native's, the resource type's, or its own.
  const char* GetClassName() const;

  void SetFinalizer(Finalizer finalizer) { finalizer_ = finalizer; }
  void ClearFinalizer() { finalizer_ = nullptr; }
  void AddWeakRef(CWeakRef* ref);
  void RemoveWeakRef(CWeakRef* ref);
  uint32_t weak_count() const { return weak_refs_ ? static_cast<uint32_t>(weak_refs_->size()) : 0; }

  bool extensible() const { return (bits_ & kExtensibleBit) != 0; }
  void set_extensible(bool extensible) { SetBit(kExtensibleBit, extensible); }
  // The debug-text writer's mark of an object it is converting (a cycle meets it again).
  bool visit_mark() const { return (bits_ & kVisitMarkBit) != 0; }
  void set_visit_mark(bool on) { SetBit(kVisitMarkBit, on); }

  // ---- Dispatch through the internal-method table
  ztval Get(KeyId key, PropertyLookupCache* cache = nullptr) { return methods_->Get(this, key, this, cache); }
  ztval GetWithReceiver(KeyId key, QXObjectBase* receiver, PropertyLookupCache* cache = nullptr) {
    return methods_->Get(this, key, receiver, cache);
  }
  // The value, or unset when Get gave undefined and the property does not exist.
  ztval TryGet(KeyId key);
  // A completion record (an own "[[Type]]") whose type is neither 0 nor 3 (normal).
  bool IsAbruptCompletion();
  bool Set(KeyId key, ztval value, PropertyLookupCache* cache = nullptr) {
    return methods_->Set(this, value, key, this, cache);
  }
  bool SetWithReceiver(KeyId key, ztval value, QXObjectBase* receiver, PropertyLookupCache* cache = nullptr) {
    return methods_->Set(this, value, key, receiver, cache);
  }
  PropertySlot GetOwnProperty(KeyId key, PropertyLookupCache* cache = nullptr) {
    PropertySlot slot;
    methods_->GetOwnProperty(&slot, this, key, cache);
    return slot;
  }
  ztval Delete(KeyId key) { return methods_->Delete(this, key); }
  bool DefineDataProperty(KeyId key, ztval value, uint8_t attributes) {
    return methods_->DefineOwnProperty(this, key, PropertySlot{value, attributes, 0, false});
  }
  bool DefineOwnProperty(KeyId key, const PropertySlot& descriptor) {
    return methods_->DefineOwnProperty(this, key, descriptor);
  }
  bool SetPrototypeOf(ztval prototype) { return methods_->SetPrototypeOf(this, prototype); }
  bool SetPrototypeOf(QXObjectBase* prototype);
  ztval GetPrototypeOf() { return methods_->GetPrototypeOf(this); }
  void OwnPropertyKeys(std::vector<KeyId>& keys) { methods_->OwnPropertyKeys(this, keys); }
  bool HasProperty(KeyId key) { return methods_->HasProperty(this, key); }
  bool IsExtensible() { return methods_->IsExtensible(this); }
  bool PreventExtensions() { return methods_->PreventExtensions(this); }

 private:
  void AppendSlot(KeyId key, ztval value, uint8_t attributes);
  [[gnu::noinline]] ztval MakePendingSlotValue(int32_t slot);
  ztval* inline_slots() const {
    return inline_capacity_ == 0
               ? nullptr
               : reinterpret_cast<ztval*>(reinterpret_cast<uintptr_t>(this) + inline_offset_);
  }
  void FreeOutOfLineSlots();
  // Drops the weak references' links to this object and the list.
  void ClearWeakRefs();
  static constexpr uint8_t kFinalizerRanBit = 0x1;
  static constexpr uint8_t kExtensibleBit = 0x2;
  static constexpr uint8_t kVisitMarkBit = 0x4;
  static constexpr uint8_t kPooledBit = 0x8;  // the block is a slot of the core's object pool
  friend QXObjectBase* NewQXObjectBase(const ObjectMethodTable* methods, uint32_t inline_slots);
  void SetBit(uint8_t bit, bool on) { bits_ = static_cast<uint8_t>(on ? (bits_ | bit) : (bits_ & ~bit)); }

  // What property accesses rarely read comes first, so that what every access reads (the shape, the slots,
  // the methods, the prototype and the internal word) lies right before the inline slots, the first of
  // which an object with few properties keeps its variables in: fewer lines of the object per access.
  // An out-of-line slot array keeps its capacity in the word before its first slot; the inline capacity is
  // the object's own.
  Finalizer finalizer_ = nullptr;
  std::vector<CWeakRef*>* weak_refs_ = nullptr;  // made by the first weak reference
  uint32_t slot_count_ = 0;
  uint8_t inline_capacity_;
  uint8_t bits_ = kExtensibleBit;
  uint16_t inline_offset_ = 0;  // bytes from the object's start to its inline slots
  PropertyShape* shape_;
  ztval* slots_;
  const ObjectMethodTable* methods_;
  QXObjectBase* prototype_ = nullptr;
  ztval internal_value_ = kUndefinedValue;
};

inline ztval MakeObjectValue(QXObjectBase* object) {
  return MakePointerWord(ValueKind::Object, static_cast<TracedGCBase*>(object));
}
// The object of a kind-3 word, else null.
inline QXObjectBase* ValueAsObject(ztval v) {
  return Is(v, ValueKind::Object) ? static_cast<QXObjectBase*>(static_cast<TracedGCBase*>(GetValuePointer(v)))
                                  : nullptr;
}
inline ztval MakeTaggedNativeValue(TracedGCBase* native) {
  return MakePointerWord(ValueKind::TaggedNative, native);
}
inline TracedGCBase* ValueAsTaggedNative(ztval v) {
  return Is(v, ValueKind::TaggedNative) ? static_cast<TracedGCBase*>(GetValuePointer(v)) : nullptr;
}

// An object of exactly this class with `inline_slots` slots trailing it in its block (the ordinary
// 16 unless the maker knows how many its object will hold).
QXObjectBase* NewQXObjectBase(const ObjectMethodTable* methods, uint32_t inline_slots = QXObjectBase::kInlineSlots);

// A weak reference: a script object that points at a target without keeping it alive. The target's
// death (its finalisation) clears it. Its tag is a root of its own, not a kind of "Object".
class CWeakRef : public TaggedInherit<CWeakRef, QXObjectBase> {
 public:
  static constexpr const char* kTypeName = "WeakRef";
  static constexpr bool kTagUnderRoot = true;
  explicit CWeakRef(const ObjectMethodTable* methods) : TaggedInherit(methods) {}
  ~CWeakRef() override;
  // Leaves the old target's weak list and points at the new target, whose list it then joins.
  void SetTarget(QXObjectBase* target);
  QXObjectBase* target() const { return target_; }

 private:
  friend class QXObjectBase;
  QXObjectBase* target_ = nullptr;
};

// How a cast treats a kind-13 internal value.
enum class NativeStep { None, ExactTag, TagMatch };

// The T an object is or stands for, following its internal value: a wrapped object (recursively), a
// kind-13 native (when Step allows), a kind-6 native's tag field, or the object itself.
template <class T, NativeStep Step = NativeStep::None>
T* TaggedCast(QXObjectBase* object) {
  if (!object) return nullptr;
  const uint16_t target = T::GetTypeTag();
  const ztval inner = object->internal_value();
  if (QXObjectBase* wrapped = ValueAsObject(inner)) {
    if (T* found = TaggedCast<T, Step>(wrapped)) return found;
  }
  if constexpr (Step != NativeStep::None) {
    if (TracedGCBase* native = ValueAsTaggedNative(inner)) {
      const bool ok = Step == NativeStep::ExactTag ? native->type_tag() == target
                                                    : TypeTagMatches(native->type_tag(), target);
      if (ok) return static_cast<T*>(native);
    }
  }
  if (Is(inner, ValueKind::Pointer)) {
    const auto* field = static_cast<const uint16_t*>(GetValuePointer(inner));
    if (field && TypeTagMatches(*field, target)) return static_cast<T*>(TaggedBase::FromTypeTagField(field));
  }
  if constexpr (std::is_base_of_v<QXObjectBase, T>) {
    if (TypeTagMatches(object->type_tag(), target)) return static_cast<T*>(object);
  }
  return nullptr;
}

// The kind's name for messages: "number", "string", "int32", "undefined", "ptr", "int64", "null",
// "bool"; "unknown" for unset, BigInt, Symbol, resource references and the zero word; a tagged native's
// tag name; an object's class name.
const char* ValueKindName(ztval v);

}  // namespace zt

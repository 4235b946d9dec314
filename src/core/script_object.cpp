// Script objects: slots, direct access, native links, finalisers and weak references.
#include "core/script_object.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

#include "core/boxes.h"
#include "core/core.h"
#include "core/core_world.h"
#include "core/js_conversions.h"
#include "core/vm_state.h"
#include "core/name_table.h"

namespace zt {

// Keeps an object's properties as a shape, which maps keys to slot indexes and attributes, beside
// an array of values. Slot i belongs to the shape's i-th key, so adding or removing a key must
// change shape, array and count together. NewQXObjectBase lays inline slots behind the object in
// one block, AppendSlot moves them to a separate array when they run out, and operator delete
// returns the block to where it came from. Weak references register with their target and are
// nulled when it is finalised or destroyed.
QXObjectBase::QXObjectBase(const ObjectMethodTable* methods, ztval* inline_slots, uint32_t inline_capacity)
    : TaggedInherit(uint8_t{3}),
      inline_capacity_(static_cast<uint8_t>(std::min(inline_capacity, kMaxInlineSlots))),
      shape_(PropertyShape::Empty()),
      slots_(inline_slots),
      methods_(methods) {
  if (inline_capacity_ != 0) {
    // In a block from NewQXObjectBase this distance is the size of the object itself, at most 88
    // bytes, so 16 bits hold it easily.
    const uintptr_t offset = reinterpret_cast<uintptr_t>(inline_slots) - reinterpret_cast<uintptr_t>(this);
    inline_offset_ = static_cast<uint16_t>(offset);
  }
}

QXObjectBase::~QXObjectBase() {
  // A dictionary shape belongs to this object alone and goes with it; a tree shape is shared and
  // ends with the CoreWorld.
  if (shape_->IsDictionary()) PropertyShape::DestroyDictionary(shape_);
  FreeOutOfLineSlots();
  // A weak list still present means the object dies without finalisation (heap destruction at exit).
  ClearWeakRefs();
}

void QXObjectBase::ClearWeakRefs() {
  if (weak_refs_ == nullptr) return;
  // Nulling the target keeps a reference that outlives the object from calling RemoveWeakRef on
  // freed memory in its destructor.
  for (CWeakRef* ref : *weak_refs_) ref->target_ = nullptr;
  delete weak_refs_;
  weak_refs_ = nullptr;
}

void QXObjectBase::Trace(GCHeap& heap) {
  // An object being traced is alive, so its finaliser may run again when it next dies. The bit
  // only stops a second run with no trace in between.
  SetBit(kFinalizerRanBit, false);
  if (prototype_) heap.MarkObject(prototype_);
  heap.MarkValues(slots_, slot_count_);
  if (Is(internal_value_, ValueKind::Pointer)) {
    // A native ZTInstance: traced only when it is itself a collected object.
    const auto* field = static_cast<const uint16_t*>(GetValuePointer(internal_value_));
    // The pointer leads to the native's type tag field, not to its start. The tag decides whether
    // the native is collected, and FromTypeTagField then finds the object around the field.
    if (field && TypeTagMatches(*field, TaggedGC::GetTypeTag())) {
      heap.MarkObject(static_cast<TracedGCBase*>(TaggedBase::FromTypeTagField(field)));
    }
  } else {
    heap.MarkValue(internal_value_);
  }
}

void QXObjectBase::Finalize() {
  GCHeap* heap = GCHeap::current();
  if (finalizer_ && (bits_ & kFinalizerRanBit) == 0 && heap && heap->finalisers_enabled()) {
    // Set before the call, so a finaliser that leads back here does not run twice. Weak references
    // are cleared after it and still reach the object while it runs.
    SetBit(kFinalizerRanBit, true);
    finalizer_(this);
  }
  ClearWeakRefs();
}

ztval QXObjectBase::GetOwnValue(KeyId key) {
  const PropertyShape::Lookup found = shape_->Find(key);
  // Unset means there is no such key; a key that holds undefined answers undefined.
  return found.found() ? SlotValue(found.slot()) : kUnsetValue;
}

PropertySlot QXObjectBase::GetOwnSlot(KeyId key) {
  const PropertyShape::Lookup found = shape_->Find(key);
  if (!found.found()) return PropertySlot{};
  return PropertySlot{SlotValue(found.slot()), found.attributes(), 0, false};
}

ztval QXObjectBase::MakePendingSlotValue(int32_t slot) {
  ZT_ASSERT(shape_->IsDictionary());
  const ztval made = GetVMState().make_pending_value(slots_[slot]);
  // The made value replaces the placeholder in the slot, so the work is not lost after this read.
  SetSlotValue(slot, made);
  return made;
}

namespace {

// An out-of-line slot array: its capacity in one word, then the slots.
static_assert(sizeof(ztval) == sizeof(uint64_t));
uint64_t* SlotArrayHeader(ztval* slots) { return reinterpret_cast<uint64_t*>(slots) - 1; }

}  // namespace

uint32_t QXObjectBase::slot_capacity() const {
  return slots_inline() ? inline_capacity_ : static_cast<uint32_t>(*SlotArrayHeader(slots_));
}

void QXObjectBase::FreeOutOfLineSlots() {
  // The block starts at the capacity word, one before the slots, and that address is what must be
  // freed. Inline slots are part of the object's own block and are left alone.
  if (slots_ != inline_slots()) MemoryManager::Free(SlotArrayHeader(slots_));
}

void QXObjectBase::AppendSlot(KeyId key, ztval value, uint8_t attributes) {
  WriteBarrierValue(this, value);
  if (const uint32_t old_capacity = slot_capacity(); slot_count_ == old_capacity) {
    // Doubles, with a floor that also covers an object with no slots at all. A capacity of 8 takes
    // 9 words, the extra one holding the capacity.
    const uint32_t capacity = std::max(old_capacity * 2, kMinOutOfLineSlots);
    auto* block =
        static_cast<uint64_t*>(MemoryManager::AllocArray(sizeof(ztval), uint64_t{capacity} + 1, 1, __FILE__, __LINE__, false));
    block[0] = capacity;
    auto* grown = reinterpret_cast<ztval*>(block + 1);
    // Inline values move too, as the slots must stay one contiguous array. The count is tested
    // because an object without inline slots starts with a null array, which memcpy must not be
    // given.
    if (slot_count_ != 0) std::memcpy(grown, slots_, sizeof(ztval) * slot_count_);
    FreeOutOfLineSlots();
    slots_ = grown;
  }
  // The value lands at the old count, the same index the new key gets at the end of the shape.
  slots_[slot_count_++] = value;
  shape_ = shape_->AddKey(key, attributes);
}

namespace {

// "[[Name]]" and "%name%" keys are internal slots: no key list shows them.
bool IsInternalSlotName(KeyId key) {
  const std::string_view name = GetNameText(key);
  // The length tests demand a name between the marks: "[[a]]" is internal, "[[]]" and "%%" are
  // not. They also keep front and back off an empty name.
  if (name.size() > 4 && name.starts_with("[[") && name.ends_with("]]")) return true;
  return name.size() > 2 && name.front() == '%' && name.back() == '%';
}

}  // namespace

void QXObjectBase::SetOwnValue(KeyId key, ztval value) {
  // On an object that is not extensible the write is dropped silently, for existing keys as well
  // as new ones.
  if (!extensible()) return;
  const PropertyShape::Lookup found = shape_->Find(key);
  if (found.found()) {
    SetSlotValue(found.slot(), value);
  } else {
    AppendSlot(key, value, IsInternalSlotName(key) ? uint8_t{kAttrPlainData | kAttrHidden} : kAttrPlainData);
  }
}

void QXObjectBase::DefineOwnValue(KeyId key, ztval value, uint8_t attributes) {
  if (!extensible()) return;
  const PropertyShape::Lookup found = shape_->Find(key);
  if (found.found()) {
    if (found.attributes() == attributes) {
      SetSlotValue(found.slot(), value);
      return;
    }
    RemoveOwnKey(key);  // another attribute byte: the key moves to the end
  }
  AppendSlot(key, value, attributes);
}

void QXObjectBase::RemoveOwnKey(KeyId key) {
  const PropertyShape::Lookup found = shape_->Find(key);
  if (!found.found()) return;
  shape_ = shape_->RemoveKey(key);
  --slot_count_;
  // The lookup was made before the shape changed, so its index is still the old one. Removing slot
  // 1 of 5 leaves a count of 4 and moves 3 values, from slots 2 to 4 down to 1 to 3.
  std::memmove(slots_ + found.slot(), slots_ + found.slot() + 1,
               sizeof(ztval) * (slot_count_ - static_cast<uint32_t>(found.slot())));
}

void QXObjectBase::CopyPropertiesFrom(QXObjectBase* other) {
  const std::span<const KeyId> keys = other->GetShapeKeys();
  // The other object's key list may be rebuilt while we add to ourselves when both are one object.
  const std::vector<KeyId> copy(keys.begin(), keys.end());
  // Only values are copied. A key new to this object gets the attributes SetOwnValue chooses, not
  // those of the source.
  for (size_t i = 0; i < copy.size(); ++i) SetOwnValue(copy[i], other->SlotValue(static_cast<int32_t>(i)));
}

void QXObjectBase::ClearProperties() {
  internal_value_ = kUndefinedValue;
  if (shape_->IsDictionary()) PropertyShape::DestroyDictionary(shape_);
  shape_ = PropertyShape::Empty();
  // Must come before slots_ is reset, since the old pointer tells whether there is an array to
  // free. The method table, finaliser and weak references are kept.
  FreeOutOfLineSlots();
  slots_ = inline_slots();
  slot_count_ = 0;
  prototype_ = nullptr;
  SetBit(kExtensibleBit, true);
}

void QXObjectBase::SetPrototype(QXObjectBase* prototype) {
  GCWriteBarrier(this, prototype);
  // Stored directly, without asking the method table; SetPrototypeOf goes through the table, which
  // can refuse.
  prototype_ = prototype;
}

bool QXObjectBase::SetPrototypeOf(QXObjectBase* prototype) {
  return methods_->SetPrototypeOf(this, prototype ? MakeObjectValue(prototype) : kNullValue);
}

ztval QXObjectBase::TryGet(KeyId key) {
  const ztval v = Get(key);
  // The second lookup is needed only for undefined, which may be a stored value or a missing key.
  if (v == kUndefinedValue && !HasProperty(key)) return kUnsetValue;
  return v;
}

bool QXObjectBase::IsAbruptCompletion() {
  // FindName does not add the name: if it was never interned, no object can have the slot.
  const auto key = FindName("[[Type]]");
  const ztval type = key ? GetOwnValue(*key) : kUnsetValue;
  if (type == kUnsetValue) return false;
  const int32_t t = ToNumberAsInt(type);
  return t != 0 && t != 3;
}

const char* QXObjectBase::GetClassName() const {
  uint16_t tag = type_tag();
  switch (LowByte(internal_value_)) {
    case static_cast<uint8_t>(ValueKind::Pointer): {
      const auto* field = static_cast<const uint16_t*>(GetValuePointer(internal_value_));
      if (field) tag = *field;
      break;
    }
    case static_cast<uint8_t>(ValueKind::TaggedNative):
      if (TracedGCBase* native = ValueAsTaggedNative(internal_value_)) tag = native->type_tag();
      break;
    case static_cast<uint8_t>(ValueKind::ResourceRef):
      tag = ResourcePayloadTag(ResourcePayload(internal_value_));
      break;
    default: break;
  }
  // An object that wraps a native is named after the native. A tag outside the table, or one
  // without a name, gives "unknown".
  const char* name = tag < kMaxTypeTags ? GetTypeTagRecord(tag).name : nullptr;
  return name ? name : "unknown";
}

void QXObjectBase::AddWeakRef(CWeakRef* ref) {
  if (weak_refs_ == nullptr) weak_refs_ = new std::vector<CWeakRef*>;
  weak_refs_->push_back(ref);
}

void QXObjectBase::RemoveWeakRef(CWeakRef* ref) {
  if (weak_refs_ == nullptr) return;
  std::vector<CWeakRef*>& refs = *weak_refs_;
  for (size_t i = 0; i < refs.size(); ++i) {
    if (refs[i] == ref) {
      // The last entry fills the gap, so the order of the list is not kept.
      refs[i] = refs.back();
      refs.pop_back();
      return;
    }
  }
}

QXObjectBase* NewQXObjectBase(const ObjectMethodTable* methods, uint32_t inline_slots) {
  // One block: the object, then its inline slots (zero words, as the slots of a new object are).
  const size_t object_size = sizeof(QXObjectBase);
  static_assert(sizeof(QXObjectBase) % alignof(ztval) == 0);
  // An instance's object (the header and four inline slots) fits a 128-byte heap chunk only while the
  // header stays this small.
  static_assert(sizeof(QXObjectBase) <= 88);
  inline_slots = std::min(inline_slots, QXObjectBase::kMaxInlineSlots);
  // What a cached property access reads, from the shape to the internal value, and the first two inline
  // slots: one line of a pooled object.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  static_assert((QXObjectBase::kPoolPhase + offsetof(QXObjectBase, shape_)) % 64 == 0);
  static_assert(offsetof(QXObjectBase, shape_) + 64 >= sizeof(QXObjectBase) + 2 * sizeof(ztval));
#pragma GCC diagnostic pop
  // A request for one slot fewer than the pool's size also takes a pooled block, but its capacity
  // stays as requested. Adding 1 on the left avoids an unsigned wrap at 0.
  const bool pooled = inline_slots + 1 >= QXObjectBase::kPooledInlineSlots &&
                      inline_slots <= QXObjectBase::kPooledInlineSlots;
  // The pool is reached inline (the installed runtime's world slot), not through a call.
  SlabPool& pool = GetWorld<CoreWorld>().script_object_pool;
  void* block = pooled ? pool.Allocate() : ::operator new(object_size + sizeof(ztval) * inline_slots);
  auto* slots = reinterpret_cast<ztval*>(static_cast<char*>(block) + object_size);
  std::fill_n(slots, inline_slots, ztval{});
  try {
    auto* object = ::new (block) QXObjectBase(methods, inline_slots ? slots : nullptr, inline_slots);
    if (pooled) object->SetBit(QXObjectBase::kPooledBit, true);
    return object;
  } catch (...) {
    // A constructor that throws leaves the block to us, and it must go back to the allocator it
    // came from.
    if (pooled) {
      SlabPool::Free(block);
    } else {
      ::operator delete(block);
    }
    throw;
  }
}

void QXObjectBase::operator delete(QXObjectBase* object, std::destroying_delete_t) {
  // A destroying delete receives the object still alive, so the bit can be read here; after the
  // destructor it would be too late.
  const bool pooled = (object->bits_ & kPooledBit) != 0;
  object->~QXObjectBase();
  if (pooled) {
    SlabPool::Free(object);
  } else {
    ::operator delete(object);
  }
}

CWeakRef::~CWeakRef() {
  if (target_) target_->RemoveWeakRef(this);
}

void CWeakRef::SetTarget(QXObjectBase* target) {
  // Leaves the old target's list first, so that the old target's death cannot null a reference
  // that has moved on.
  if (target_) target_->RemoveWeakRef(this);
  target_ = target;
}

const char* ValueKindName(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Number: return "number";
    case ValueKind::String: return "string";
    case ValueKind::Object: {
      QXObjectBase* object = ValueAsObject(v);
      return object ? object->GetClassName() : "Object";
    }
    case ValueKind::Int32: return "int32";
    case ValueKind::Undefined: return "undefined";
    case ValueKind::Pointer: return "ptr";
    case ValueKind::Int64: return "int64";
    case ValueKind::Null: return "null";
    case ValueKind::Bool: return "bool";
    case ValueKind::TaggedNative: {
      TracedGCBase* native = ValueAsTaggedNative(v);
      const char* name = native ? GetTypeTagRecord(native->type_tag()).name : nullptr;
      return name ? name : "unknown";
    }
    // Kinds without a case, such as Symbol and BigInt, end here.
    default: return "unknown";
  }
}

}  // namespace zt

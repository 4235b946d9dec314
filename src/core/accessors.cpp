// Accessor properties, descriptor validation and the ordinary internal methods.
#include "core/accessors.h"

#include <cmath>
#include <cstring>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"

namespace zt {

// ---- Accessors

template <class Derived>
AccessorPair<Derived>::AccessorPair(CScriptRef* getter, CScriptRef* setter) : getter_(getter), setter_(setter) {
  GCWriteBarrier(this, getter);
  GCWriteBarrier(this, setter);
}

template <class Derived>
void AccessorPair<Derived>::Trace(GCHeap& heap) {
  if (getter_) heap.MarkObject(getter_);
  if (setter_) heap.MarkObject(setter_);
}

template class AccessorPair<QXAccessor>;
template class AccessorPair<QXIndexedAccessor>;

void QXAccessor::SetGetter(CScriptRef* getter) {
  GCWriteBarrier(this, getter);
  getter_ = getter;
}

void QXAccessor::SetSetter(CScriptRef* setter) {
  GCWriteBarrier(this, setter);
  setter_ = setter;
}

namespace {

template <class T>
T* ValueAsAccessorOf(ztval v) {
  if (TracedGCBase* native = ValueAsTaggedNative(v)) {
    return native->type_tag() == T::GetTypeTag() ? static_cast<T*>(native) : nullptr;
  }
  return TaggedCast<T, NativeStep::ExactTag>(ValueAsObject(v));
}

}  // namespace

QXAccessor* ValueAsAccessorSlow(ztval v) { return ValueAsAccessorOf<QXAccessor>(v); }
QXIndexedAccessor* ValueAsIndexedAccessor(ztval v) { return ValueAsAccessorOf<QXIndexedAccessor>(v); }

ztval CallAccessorGetter(QXObjectBase* object, QXAccessor* accessor) {
  if (!accessor->getter()) return kUndefinedValue;
  return JS_CallObject(object, accessor->getter(), 0, nullptr);
}

void CallAccessorSetter(QXObjectBase* object, ztval value, QXAccessor* accessor) {
  if (accessor->setter()) JS_CallObject(object, accessor->setter(), 1, &value);
}

ztval CallIndexedGetter(QXObjectBase* object, int64_t index, QXIndexedAccessor* accessor) {
  if (!accessor->getter()) return kUndefinedValue;
  const ztval arg = MakeInt64Value(index);
  return JS_CallObject(object, accessor->getter(), 1, &arg);
}

void CallIndexedSetter(QXObjectBase* object, int64_t index, ztval value, QXIndexedAccessor* accessor) {
  if (!accessor->setter()) return;
  const ztval args[2] = {MakeInt64Value(index), value};
  JS_CallObject(object, accessor->setter(), 2, args);
}

// ---- Descriptors

uint8_t PresenceOf(PropertySlot& slot) {
  if (!(slot.presence & kPresenceComputed)) {
    uint8_t presence = kPresenceComputed;
    if (QXAccessor* accessor = ValueAsAccessor(slot.value)) {
      if (accessor->setter()) presence |= kPresenceSet;
      if (accessor->getter()) presence |= kPresenceGet;
    } else {
      presence |= kPresenceValue;
    }
    slot.presence = presence;
  }
  return slot.presence;
}

bool IsAccessorDescriptor(PropertySlot& slot) {
  return !slot.absent && (PresenceOf(slot) & (kPresenceGet | kPresenceSet));
}

bool IsDataDescriptor(PropertySlot& slot) {
  if (slot.absent) return false;
  return ((PresenceOf(slot) & kPresenceValue) || (slot.attributes & 0x40)) && !IsAccessorDescriptor(slot);
}

namespace {

// An accessor descriptor whose value may be an accessor that has neither function: it still counts as an
// accessor by its value.
bool ValueIsAccessor(const PropertySlot& slot) { return ValueAsAccessor(slot.value) != nullptr; }

}  // namespace

ValidateResult JS_ValidateAndApplyPropertyDescriptor(bool extensible, PropertySlot desc, PropertySlot current) {
  const uint8_t d = desc.attributes;
  if (current.absent) {
    if (!extensible) return {false, kUndefinedValue, 0, true};
    uint8_t attributes = 0x70;
    if ((d & 0x40) && (d & 0x04)) attributes |= 0x04;
    if ((d & 0x20) && (d & 0x02)) attributes |= 0x02;
    if ((d & 0x10) && (d & 0x01)) attributes |= 0x01;
    return {true, desc.value, attributes, false};
  }
  if (desc.absent) return {true, kUndefinedValue, 0, true};

  const uint8_t c = current.attributes;
  if (!(c & kAttrConfigurable)) {
    if ((d & 0x22) == 0x22) return {false, kUndefinedValue, 0, true};
    if ((d & 0x10) && ((d & 0x01) != (c & 0x01))) return {false, kUndefinedValue, 0, true};
  }

  uint8_t base = c;
  const bool desc_accessor = IsAccessorDescriptor(desc);
  const bool desc_data = IsDataDescriptor(desc);
  if (desc_accessor || desc_data) {
    const bool current_accessor = IsAccessorDescriptor(current);
    if (desc_accessor && current_accessor) {
      if (!ValueIsAccessor(desc) || !ValueIsAccessor(current)) RaiseScriptError(ErrorKind::TypeError, kTypeError);
      if (!(c & kAttrConfigurable)) {
        QXAccessor* da = ValueAsAccessor(desc.value);
        QXAccessor* ca = ValueAsAccessor(current.value);
        if (HasSetter(desc) && da->setter() != ca->setter()) return {false, kUndefinedValue, 0, true};
        if (HasGetter(desc) && da->getter() != ca->getter()) return {false, kUndefinedValue, 0, true};
        return {true, kUndefinedValue, 0, true};
      }
    } else if (desc_data && !current_accessor) {
      if (!(c & kAttrConfigurable) && !(c & kAttrWritable)) {
        if ((d & 0x44) == 0x44) return {false, kUndefinedValue, 0, true};
        const bool same = JS_SameValue(desc.value, current.value);
        return {same, kUndefinedValue, 0, true};
      }
    } else {
      if (!(c & kAttrConfigurable)) return {false, kUndefinedValue, 0, true};
      base = static_cast<uint8_t>((c & 0x33) | 0x40);
    }
  }

  // Apply the descriptor's given fields over the base.
  uint8_t attributes = base;
  if (d & 0x40) attributes = static_cast<uint8_t>((attributes & ~0x44) | (d & 0x44));
  if (d & 0x20) attributes = static_cast<uint8_t>((attributes & ~0x22) | (d & 0x22));
  if (d & 0x10) attributes = static_cast<uint8_t>((attributes & ~0x01) | (d & 0x01) | 0x10);
  ztval value = current.value;
  if (PresenceOf(desc) & kPresenceValue) {
    value = desc.value;
  } else if (PresenceOf(desc) & (kPresenceGet | kPresenceSet)) {
    value = desc.value;
    QXAccessor* da = ValueAsAccessor(desc.value);
    QXAccessor* ca = ValueAsAccessor(current.value);
    if (da && ca) {
      if (!da->getter() && ca->getter()) da->SetGetter(ca->getter());
      if (!da->setter() && ca->setter()) da->SetSetter(ca->setter());
    }
  }
  return {true, value, attributes, false};
}

// ---- Ordinary internal methods

PropertySlot JS_LookupProperty(QXObjectBase* o, KeyId key, PropertyLookupCache* cache) {
  PropertySlot slot = o->GetOwnProperty(key, cache);
  for (QXObjectBase* p = o->GetPrototype(); slot.absent && p; p = p->GetPrototype()) slot = p->GetOwnProperty(key);
  return slot;
}

void JS_OrdinaryGetOwnProperty(PropertySlot* result, QXObjectBase* o, KeyId key, PropertyLookupCache* cache) {
  const PropertyShape::Lookup found = o->shape()->Find(key);
  if (!found.found()) {
    *result = PropertySlot{};
    return;
  }
  *result = PropertySlot{o->SlotValue(found.slot()), found.attributes(), 0, false};
  if (cache && o->shape()->IsCacheable()) *cache = {found.slot(), o->shape()};
}

ztval JS_OrdinaryGet(QXObjectBase* o, KeyId key, QXObjectBase* receiver, PropertyLookupCache* cache) {
  PropertyLookupCache fresh;
  PropertySlot r = JS_LookupProperty(o, key, &fresh);
  if (r.absent) return kUndefinedValue;
  if (IsDataDescriptor(r)) {
    if (cache && fresh.shape) *cache = fresh;
    return r.value;
  }
  QXAccessor* accessor = ValueAsAccessor(r.value);
  if (!accessor) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return CallAccessorGetter(receiver, accessor);
}

bool JS_OrdinarySet(QXObjectBase* o, ztval v, KeyId key, QXObjectBase* receiver, PropertyLookupCache* cache) {
  PropertyLookupCache fresh;
  PropertySlot own = o->GetOwnProperty(key, &fresh);
  if (IsDataDescriptor(own)) {
    if (!(own.attributes & kAttrWritable)) return false;
    if (cache && fresh.shape) *cache = fresh;
    receiver->SetOwnValue(key, v);
    return true;
  }
  PropertySlot r = JS_LookupProperty(o, key);
  if (!r.absent && HasSetter(r)) {
    CallAccessorSetter(receiver, v, ValueAsAccessor(r.value));
    return true;
  }
  receiver->DefineOwnProperty(key, PropertySlot{v, kAttrPlainData, 0, false});
  return true;
}

ztval JS_OrdinaryDelete(QXObjectBase* o, KeyId key) {
  const PropertySlot r = JS_LookupProperty(o, key);
  if (r.absent) return MakeBoolValue(true);
  if (!(r.attributes & kAttrConfigurable)) return MakeBoolValue(false);
  o->RemoveOwnKey(key);  // nothing happens when the key was found on a prototype
  return MakeBoolValue(true);
}

bool JS_OrdinaryDefineOwnProperty(QXObjectBase* o, KeyId key, const PropertySlot& desc) {
  const PropertySlot current = o->GetOwnProperty(key);
  const ValidateResult result = JS_ValidateAndApplyPropertyDescriptor(o->IsExtensible(), desc, current);
  if (result.ok && !result.nothing_to_store) o->DefineOwnValue(key, result.value, result.attributes);
  return result.ok;
}

bool JS_OrdinarySetPrototypeOf(QXObjectBase* o, ztval v) {
  QXObjectBase* proto = ValueAsObject(v);
  if (proto == o->GetPrototype()) return true;
  if (!o->extensible()) return false;
  for (QXObjectBase* p = proto; p; p = p->GetPrototype()) {
    if (p == o) return false;
    if (p->GetMethods()->GetPrototypeOf != JS_OrdinaryGetPrototypeOf) break;
  }
  o->SetPrototype(proto);
  return true;
}

ztval JS_OrdinaryGetPrototypeOf(QXObjectBase* o) {
  return o->GetPrototype() ? MakeObjectValue(o->GetPrototype()) : kNullValue;
}

void JS_OrdinaryOwnPropertyKeys(QXObjectBase* o, std::vector<KeyId>& keys) {
  PropertyEnumerator walk(o, false, PropertyEnumerator::Filter::Both, nullptr);
  while (const auto key = walk.Next()) keys.push_back(*key);
}

bool JS_OrdinaryHasProperty(QXObjectBase* o, KeyId key) {
  if (!o->GetOwnProperty(key).absent) return true;
  const ztval parent = o->GetPrototypeOf();
  if (QXObjectBase* p = ValueAsObject(parent)) return p->HasProperty(key);
  return false;
}

bool JS_OrdinaryIsExtensible(QXObjectBase* o) { return o->extensible(); }

bool JS_OrdinaryPreventExtensions(QXObjectBase* o) {
  o->set_extensible(false);
  return true;
}

const ObjectMethodTable OrdinaryObjectMethods = {
    JS_OrdinaryGet,          JS_OrdinarySet,           JS_OrdinaryGetOwnProperty, JS_OrdinaryDelete,
    JS_OrdinaryDefineOwnProperty, JS_OrdinarySetPrototypeOf, JS_OrdinaryGetPrototypeOf, JS_OrdinaryOwnPropertyKeys,
    JS_OrdinaryHasProperty,  JS_OrdinaryIsExtensible,  JS_OrdinaryPreventExtensions,
};

// ---- SameValue

namespace {

bool SameValueImpl(ztval x, ztval y, bool zero_equal) {
  const ValueKind kx = Kind(x);
  if (kx != Kind(y) || kx == ValueKind::None) return false;
  switch (kx) {
    case ValueKind::Number: {
      const double a = RealOf(x), b = RealOf(y);
      if (a == 0 && b == 0) return zero_equal || std::signbit(a) == std::signbit(b);
      return a == b || (std::isnan(a) && std::isnan(b));
    }
    case ValueKind::String: return ValueAsString(x)->view() == ValueAsString(y)->view();
    case ValueKind::Object:
    case ValueKind::TaggedNative:
    case ValueKind::ResourceRef: return x == y;
    case ValueKind::Int32: return AsInt32(x) == AsInt32(y);
    case ValueKind::Pointer: return false;
    case ValueKind::Int64: return DecodeInt64(x) == DecodeInt64(y);
    case ValueKind::Bool: return AsBool(x) == AsBool(y);
    case ValueKind::BigInt: {
      const BigIntValue& a = GetBigIntPayload(x);
      const BigIntValue& b = GetBigIntPayload(y);
      return a.non_negative == b.non_negative && a.digits == b.digits;
    }
    case ValueKind::Symbol: return GetSymbolId(x) == GetSymbolId(y);
    case ValueKind::Undefined:
    case ValueKind::Null:
    case ValueKind::Unset: return true;
    default: return false;
  }
}

}  // namespace

bool JS_SameValue(ztval x, ztval y) { return SameValueImpl(x, y, false); }
bool JS_SameValueZero(ztval x, ztval y) { return SameValueImpl(x, y, true); }

// ---- PropertyEnumerator

PropertyEnumerator::PropertyEnumerator(QXObjectBase* object, bool enumerable_only, Filter filter, TracedGCBase* owner)
    : owner_(owner), object_(object), enumerable_only_(enumerable_only), filter_(filter) {
  if (owner_) GCWriteBarrier(owner_, object_);
  if (object_->GetMethods()->Get != JS_OrdinaryGet || object_->GetMethods()->Set != JS_OrdinarySet) {
    // A proxy enumerates its target.
    const KeyId target_key = InternName("[[ProxyTarget]]");
    const ztval target = object_->GetOwnValue(target_key);
    if (target != kUnsetValue) {
      QXObjectBase* t = ValueAsObject(target);
      if (!t) RaiseError(kExpectedObject);
      object_ = t;
      if (owner_) GCWriteBarrier(owner_, object_);
    }
  }
  if (object_->shape()->KeyCount() == 0) state_ = State::Done;
}

PropertyEnumerator::~PropertyEnumerator() = default;

bool PropertyEnumerator::Step(KeyId* key) {
  if (state_ == State::NamedKeys) {
    const std::span<const KeyId> keys = object_->GetShapeKeys();
    while (static_cast<size_t>(position_) < keys.size()) {
      const int32_t slot = position_++;
      const KeyId k = keys[static_cast<size_t>(slot)];
      if (k == kNoKey) continue;
      const PropertySlot own = object_->GetOwnSlot(k);
      const uint8_t a = own.attributes;
      if (a < 0x10 || (a & 0x09) != 0x01) continue;
      const bool symbol = IsSymbolName(k);
      if ((filter_ == Filter::Strings && symbol) || (filter_ == Filter::Symbols && !symbol)) continue;
      *key = k;
      current_value_ = own.value;
      current_attributes_ = a;
      return true;
    }
    QXArray* array = TaggedCast<QXArray, NativeStep::TagMatch>(object_);
    if (array && !array->IsSparse()) {
      state_ = State::Elements;
      position_ = 0;
    } else {
      state_ = State::Done;
    }
    return false;
  }
  if (state_ == State::Elements) {
    QXArray* array = TaggedCast<QXArray, NativeStep::TagMatch>(object_);
    if (!array || static_cast<uint64_t>(position_) >= array->length()) {
      state_ = State::Done;
      return false;
    }
    const int32_t index = position_++;
    *key = InternIndexName(index);
    current_value_ = array->storage.GetElement(static_cast<uint64_t>(index));
    current_attributes_ = kAttrPlainData;
    return true;
  }
  return false;
}

std::optional<KeyId> PropertyEnumerator::Next() {
  KeyId key;
  while (state_ != State::Done) {
    if (Step(&key)) return key;
  }
  if (!walk_prototypes) return std::nullopt;
  if (!nested_) {
    QXObjectBase* proto = object_->GetPrototype();
    if (!proto) return std::nullopt;
    nested_ = std::make_unique<PropertyEnumerator>(proto, enumerable_only_, filter_, owner_);
    nested_->walk_prototypes = true;
    nested_->origin_ = origin_ ? origin_ : object_;
  }
  if (const auto k = nested_->Next()) {
    current_value_ = nested_->current_value_;
    current_attributes_ = nested_->current_attributes_;
    return k;
  }
  nested_.reset();
  // The prototype chain is exhausted: further calls find no nested enumerator and would start over, so
  // stop walking.
  walk_prototypes = false;
  return std::nullopt;
}

}  // namespace zt

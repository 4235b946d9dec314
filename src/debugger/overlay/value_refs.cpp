// Value references: resolution, writes and reference texts.
#include "debugger/overlay/value_refs.h"

#include <cctype>
#include <string_view>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/core.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"

namespace zt {
namespace {

// Numbers, int32, int64, bools and BigInt boxes; strings are not numeric.
bool IsNumericValue(ztval v) {
  if (IsNumberValue(v) || Is(v, ValueKind::Int32) || Is(v, ValueKind::Int64) || Is(v, ValueKind::Bool)) return true;
  return TaggedCast<QXBigIntBox>(ValueAsObject(v)) != nullptr;
}

// Decides whether a string key is shown bare or in quotes: x2 passes, while 2x and the empty
// string don't. The casts to unsigned char matter because the cctype calls are undefined for
// negative char values.
bool IsIdentifier(std::string_view text) {
  if (text.empty()) return false;
  const auto first = static_cast<unsigned char>(text[0]);
  if (first != '_' && !std::isalpha(first)) return false;
  for (const char c : text.substr(1)) {
    const auto u = static_cast<unsigned char>(c);
    if (u != '_' && !std::isalnum(u)) return false;
  }
  return true;
}

// The container and key of a reference, both resolved; nothing when either fails or the container is
// undefined or unset.
struct Resolved {
  ztval target;
  ztval key;
};
// Calls ResolveValue, which calls back here for a reference, so chains nested in either the
// container or the key are followed to their ends.
std::optional<Resolved> ResolveParts(const ZTValRef& ref) {
  const std::optional<ztval> target = ResolveValue(ref.target());
  if (!target) return std::nullopt;
  const std::optional<ztval> key = ResolveValue(ref.key());
  if (!key) return std::nullopt;
  if (Is(*target, ValueKind::Undefined) || Is(*target, ValueKind::Unset)) return std::nullopt;
  return Resolved{*target, *key};
}

}  // namespace

ZTValRef::ZTValRef(ztval target, ztval key) : target_(target), key_(key) {
  set_class_name("[[ZTValRef]]");
  // Both parts stay rooted for as long as the reference lives, so the collector can't take a
  // container or key that is reachable only from here.
  AddValueRoot(target_);
  AddValueRoot(key_);
}

ZTValRef::~ZTValRef() {
  RemoveValueRoot(target_);
  RemoveValueRoot(key_);
  target_ = kUndefinedValue;
  key_ = kUndefinedValue;
}

ZTValRef* AsValueRef(ztval v) { return TaggedCast<ZTValRef>(ValueAsObject(v)); }

// A value that isn't a reference resolves to itself, which ends the recursion. An empty result
// means the reference can't be read, which differs from a result of undefined.
std::optional<ztval> ResolveValue(ztval v) {
  const ZTValRef* ref = AsValueRef(v);
  if (ref == nullptr) return v;
  const std::optional<Resolved> parts = ResolveParts(*ref);
  if (!parts) return std::nullopt;
  if (QXArray* array = ValueAsArray(parts->target)) {
    if (!IsNumericValue(parts->key)) return std::nullopt;
    const int64_t i = ValueToInt64(parts->key);
    // The sign is tested first because -1 cast to unsigned would become a huge index.
    if (i < 0 || static_cast<uint64_t>(i) >= array->length()) return std::nullopt;
    // A hole inside the array reads as undefined, while an index past the end gives no value at
    // all.
    return UnsetToUndefined(array->GetElement(static_cast<uint64_t>(i)));
  }
  QXObjectBase* object = ValueToInstanceObject(parts->target);
  return object->Get(ValueToPropertyKey(parts->key));
}

// An instance that is gone raises the converter's error: inside the frame that is an unreadable value.
std::optional<ztval> TryResolveValue(ztval v) {
  try {
    return ResolveValue(v);
  } catch (const ZTScriptException&) {
    return std::nullopt;
  }
}

namespace {

void Store(const ZTValRef* ref, ztval w) {
  const std::optional<Resolved> parts = ResolveParts(*ref);
  if (!parts) return;
  if (QXArray* array = ValueAsArray(parts->target)) {
    if (!IsNumericValue(parts->key)) return;
    const int64_t i = ValueToInt64(parts->key);
    // Unlike a read, a write may land past the end: with length 3, index 3 appends, and the
    // furthest index accepted is 3 + kMaxPasteGrowth. The limit keeps a stray index from growing
    // the array without bound.
    if (i < 0 || static_cast<uint64_t>(i) > array->length() + kMaxPasteGrowth) return;
    array->SetElementGrow(static_cast<uint64_t>(i), w);
    return;
  }
  QXObjectBase* object = ValueToInstanceObject(parts->target);
  object->Set(ValueToPropertyKey(parts->key), w);
}

}  // namespace

// Writes happen inside the overlay's frame: a container that is gone, or a setter that throws, drops the write.
void WriteThroughValue(ztval r, ztval w) {
  const ZTValRef* ref = AsValueRef(r);
  // A plain value has no container to write to, so the write is dropped.
  if (ref == nullptr) return;
  // The new value may be held by nothing else yet, and storing it can grow an array or run a
  // setter, so it is rooted until the store is done.
  const ScopedValueRoot keep(w);
  try {
    Store(ref, w);
  } catch (const ZTScriptException&) {
  }
}

// Builds the text from the outermost container inwards and returns whether it added anything. An
// object adds nothing, so a reference to "hp" on an object reads hp, and "hp" on a reference
// reading items gives items.hp.
bool AppendReferenceText(std::string& out, ztval v) {
  if (const ZTValRef* ref = AsValueRef(v)) {
    const bool a = AppendReferenceText(out, ref->target());
    // A key that is itself a reference goes in brackets, as in items[i], to tell it from a fixed
    // key; "..." stands in when that key has no text.
    if (AsValueRef(ref->key()) != nullptr) {
      out += '[';
      if (!AppendReferenceText(out, ref->key())) out += "...";
      out += ']';
      return true;
    }
    // The dot is added only when the container produced text, so the result never starts with a
    // separator for an unnamed object.
    if (a) out += '.';
    const bool b = AppendReferenceText(out, ref->key());
    return a || b;
  }
  if (Is(v, ValueKind::Object)) return false;
  if (IsCallableValue(v)) return false;
  if (const QXString* s = ValueAsString(v)) {
    if (IsIdentifier(s->view())) {
      out += s->view();
      return true;
    }
    out += '"';
    out += s->view();
    out += '"';
    return true;
  }
  AppendValueText(out, v);
  return true;
}

std::string ReferenceText(ztval v) {
  std::string text;
  AppendReferenceText(text, v);
  return text;
}

ztval ref_create(ztval target, ztval key, std::optional<int32_t> array_index) {
  auto* ref = new ZTValRef(target, key);
  // Without an index the plain reference is the result; with one, it becomes the container of a
  // second reference, so target, "items" and 2 resolve as element 2 of the target's items.
  if (!array_index) return MakeObjectValue(ref->GetScriptObject());
  const ztval first = MakeObjectValue(ref->GetScriptObject());
  // Creating the second reference may trigger a collection before anything else holds the first.
  const ScopedValueRoot keep(first);
  auto* element = new ZTValRef(first, MakeInt32Value(*array_index));
  return MakeObjectValue(element->GetScriptObject());
}

}  // namespace zt

// The Array constructor and its statics, Array.prototype's methods and the Array Iterator.
//
// The methods are generic: they read and write any object through its internal methods. An object that
// stands for an array is read and written through its array's elements instead, which is what the
// internal methods of arrays do for index keys, without interning one key per element.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/core.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/ecmascript_world.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

constexpr int64_t kMaxSafeInteger = 9007199254740991;  // 2^53 - 1

// The elements of an object: an array's own storage when the object stands for one, else its
// properties under the decimal names of the indices.
class Elements {
 public:
  // Built on the stack at the start of a method and kept for that call. The array lookup and the
  // type tag test happen once here, so the accessors below only test two cached pointers. An array
  // with another type tag leaves js_array_ null and goes through array_ alone.
  explicit Elements(QXObjectBase* object)
      : object_(object), array_(ValueAsArray(MakeObjectValue(object))),
        js_array_(array_ && array_->type_tag() == JSArray::GetTypeTag() ? static_cast<JSArray*>(array_) : nullptr) {}

  QXObjectBase* object() const { return object_; }
  ztval Get(int64_t i) const {
    if (js_array_) {
      // Fast path: a stored value that is no accessor is what the array's own read answers.
      const ztval v = js_array_->storage.GetElement(static_cast<uint64_t>(i));
      if (v != kUnsetValue && !ValueAsAccessor(v)) [[likely]] return v;
    }
    // Holes and stored accessors end up here, because the raw word above cannot answer either of
    // them.
    if (array_) return array_->GetElement(static_cast<uint64_t>(i));
    return object_->Get(InternIndexName(i));
  }
  bool Has(int64_t i) const {
    // A stored word proves the element exists, an accessor included. For a hole or an index past
    // the storage the object's general HasProperty decides, so a missing word alone does not mean
    // false.
    if (array_ && array_->storage.GetElement(static_cast<uint64_t>(i)) != kUnsetValue) return true;
    return object_->HasProperty(InternIndexName(i));
  }
  void Set(int64_t i, ztval v) const {
    if (js_array_ && js_array_->storage.kind == ArrayStorage::kDense) {
      // Fast path: over a stored value that is no accessor, inside the length, the array's own write
      // stores the word.
      const ztval old = js_array_->storage.GetElement(static_cast<uint64_t>(i));
      // Only overwriting an existing plain value qualifies. In a dense [1, 2], writing index 1
      // stores directly, while index 2 reads as unset and takes SetElementGrow below, which can
      // extend the array.
      if (old != kUnsetValue && !ValueAsAccessor(old)) [[likely]] {
        js_array_->storage.SetElement(js_array_, static_cast<uint64_t>(i), v);
        return;
      }
    }
    if (array_) {
      array_->SetElementGrow(static_cast<uint64_t>(i), v);
    } else {
      object_->Set(InternIndexName(i), v);
    }
  }
  void Delete(int64_t i) const {
    if (array_) {
      array_->DeleteElement(static_cast<uint64_t>(i));
    } else {
      object_->Delete(InternIndexName(i));
    }
  }
  // The length goes through the object's own Set even when an array stands behind it, unlike the
  // element writes. It is passed as a double, which holds integers up to 2^53 - 1 exactly.
  void SetLength(int64_t n) const { object_->Set(GetStandardNames().length, MakeRealValue(static_cast<double>(n))); }

 private:
  QXObjectBase* object_;
  QXArray* array_;
  JSArray* js_array_;  // array_ when it is an ECMAScript array
};

QXObjectBase* ThisObject(This self) { return ValueAsObject(self.value); }
int64_t LengthOf(QXObjectBase* o) { return JS_LengthOfArrayLike(o); }
ztval NumberValue(int64_t n) { return MakeRealValue(static_cast<double>(n)); }

// A relative index r becomes max(len + r, 0) when negative, else min(r, len).
int64_t RelativePosition(ztval v, int64_t len) {
  const int64_t r = JS_ToInteger(v);
  return r < 0 ? std::max<int64_t>(len + r, 0) : std::min(r, len);
}

// thisArg of the callback methods: an object unchanged, undefined the global object, anything else its
// wrapper (null fails).
ztval CallbackThis(ztval v) {
  if (IsObjectValue(v)) return v;
  if (v == kUndefinedValue) return MakeObjectValue(GetVMRealm().global_object);
  return MakeObjectValue(JS_ToObject(v));
}

ztval CallCallback(ztval function, ztval self, ztval value, int64_t index, QXObjectBase* o) {
  const ztval args[] = {value, NumberValue(index), MakeObjectValue(o)};
  return JS_Call(self, function, 3, args);
}

// Runs the step; a script exception it raises is caught, the step after it runs, and the exception goes on.
template <class Step, class OnThrow>
ztval Guarded(Step&& step, OnThrow&& on_throw) {
  NativeCallFrame frame;
  EnterNativeCall(frame, false);
  ztval result;
  try {
    result = step();
  } catch (const ZTScriptException&) {
    // The frame is left before the thrown value is fetched, so on_throw runs outside the native
    // call that failed. If on_throw raises an exception itself, that one goes on and the
    // ThrowValue below is not reached.
    LeaveNativeCall(frame);
    const ztval thrown = GetThrownValue();
    on_throw(thrown);
    ThrowValue(thrown);
  }
  LeaveNativeCall(frame);
  return result;
}

// ---- The constructor and its statics

ztval ArrayCall(Rest args) {
  if (args.count != 1) return CreateArrayFromValues(args.words, args.count)->ToValue();
  const ztval v = args[0];
  int64_t length = 0;
  if (Is(v, ValueKind::Int32) || Is(v, ValueKind::Int64)) {
    length = JS_ToInteger(v);
    // 4294967295 is 2^32 - 1, the largest length an ECMAScript array can have.
    if (length < 0 || length > 4294967295) ThrowRangeError("");
  } else if (IsNumberValue(v)) {
    const double d = RealOf(v);
    // The range test is written as a negation so that NaN, for which both comparisons are false,
    // is rejected too. 2.5 passes the range but fails the trunc test, since 2 differs from 2.5.
    if (!(d >= 0 && d <= 4294967295.0) || std::trunc(d) != d) ThrowRangeError("");
    length = static_cast<int64_t>(d);
  } else {
    return CreateArrayFromValues(args.words, 1)->ToValue();
  }
  return JS_ArrayCreate(length)->ToValue();
}

// Construction gives the same result as a plain call; the two objects passed in are ignored.
ztval ArrayConstruct(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return ArrayCall(Rest{argc, argv});
}

// Accepts whatever ValueAsArray recognises, with no test of the type tag, so it is wider than the
// JSArray test in Elements.
bool ArrayIsArray(ArgOrUndefined v) { return ValueAsArray(v) != nullptr; }

// A new object of the constructor C with no arguments when C is one, else a new array.
QXObjectBase* ConstructOrNewArray(ztval c) {
  if (JS_IsConstructor(c)) return RequireObject(JS_Construct(ValueAsObject(c), nullptr, 0, nullptr));
  return JS_ArrayCreate(0)->object();
}

// Builds the result from an iterator when items has one, else by walking indices 0..length-1. The
// checks come in a fixed order that script can observe: the map function is validated first, then
// the iterator method is read, and only then is the target constructed.
ztval ArrayFrom(This self, ArgOrUndefined items, Rest rest) {
  const ztval mapfn = rest.count > 0 ? rest[0] : kUndefinedValue;
  const bool mapping = mapfn != kUndefinedValue;
  if (mapping && !JS_IsCallable(mapfn)) ThrowTypeError("ES2020 - 22.1.2.1 - 3.a");
  const ztval c = self.value;
  const ztval using_iterator = JS_GetMethod(items, GetWellKnownSymbols().iterator);
  QXObjectBase* a = ConstructOrNewArray(c);
  const Elements target(a);
  // No iterator method means an array-like source. Its length is read once, so elements added by
  // the map function during the loop are not visited.
  if (using_iterator == kUndefinedValue) {
    QXObjectBase* source_object = JS_ToObject(items);
    const Elements source(source_object);
    const int64_t len = LengthOf(source_object);
    for (int64_t k = 0; k < len; ++k) {
      ztval value = source.Get(k);
      if (mapping) {
        const ztval args[] = {value, NumberValue(k)};
        value = JS_Call(c, mapfn, 2, args);
      }
      target.Set(k, value);
    }
    return MakeObjectValue(a);
  }
  // The method found above is handed over along with the object, so both the choice of path and
  // the iteration rest on the same read of the iterator property.
  QXObjectBase* record = JS_GetIterator(MakeObjectValue(JS_ToObject(items)), IteratorHint::Sync, using_iterator);
  const auto close = [record](ztval thrown) { JS_IteratorClose(record, JS_ThrowCompletion(thrown)); };
  const int64_t limit = mapping ? kMaxSafeInteger - 1 : kMaxSafeInteger;
  for (int64_t k = 0;; ++k) {
    if (k >= limit) {
      // The iterator is closed with the error as its completion before the error is thrown, so it
      // can release what it holds.
      JS_IteratorClose(record, JS_ThrowTypeErrorCompletion("ES2020 - 22.1.2.1 - 5.e.i.2"));
      ThrowTypeError("ES2020 - 22.1.2.1 - 5.e.i.2");
    }
    // The step and the value read are deliberately outside Guarded: when the iterator itself
    // fails, the exception goes on without a close. Only failures of the map function and of the
    // store close it.
    const ztval next = JS_IteratorStep(record);
    if (next == MakeBoolValue(false)) return MakeObjectValue(a);
    ztval value = JS_IteratorValue(next);
    // An unset word stored in an array would read as a hole, so it is turned into undefined first.
    if (value == kUnsetValue) value = kUndefinedValue;
    if (mapping) {
      // The step captures value by reference and reads the old one into args; the mapped result is
      // assigned only after Guarded returns.
      value = Guarded(
          [&] {
            const ztval args[] = {value, NumberValue(k)};
            return JS_Call(c, mapfn, 2, args);
          },
          close);
    }
    Guarded(
        [&] {
          target.Set(k, value);
          return kUndefinedValue;
        },
        close);
  }
}

// Takes each argument as an element, whatever its count or type, so one number is stored as an
// element here, where the constructor would take it as a length.
ztval ArrayOf(This self, Rest items) {
  QXObjectBase* a = ConstructOrNewArray(self.value);
  const Elements target(a);
  for (int32_t i = 0; i < items.count; ++i) target.Set(i, items[i]);
  return MakeObjectValue(a);
}

ztval ReturnThis(This self) { return self.value; }

// ---- Text

// The object's own join, run once at a time per object: an object met again inside its own join (an
// array that contains itself) gives the empty text.
class JoinGuard {
 public:
  explicit JoinGuard(QXObjectBase* o) : joining_(GetECMAScriptWorld().joining) {
    for (QXObjectBase* j : joining_) entered_again_ = entered_again_ || j == o;
    if (!entered_again_) joining_.push_back(o);
  }
  // Guards are nested like the calls that own them, so the last entry is the one this guard
  // pushed. A guard that found its object already listed pushed nothing and must not pop. Running
  // in the destructor keeps the list right when a conversion throws.
  ~JoinGuard() {
    if (!entered_again_) joining_.pop_back();
  }
  // A copy would pop a second time and remove the entry of an outer join.
  JoinGuard(const JoinGuard&) = delete;
  JoinGuard& operator=(const JoinGuard&) = delete;
  bool entered_again() const { return entered_again_; }

 private:
  std::vector<QXObjectBase*>& joining_;
  bool entered_again_ = false;
};

ztval Join(This self, ArgOrUndefined separator) {
  QXObjectBase* o = ThisObject(self);
  const JoinGuard guard(o);
  if (guard.entered_again()) return MakeStringValueFromCString("");
  // The length is fixed before the separator is converted, which may run script that changes the
  // object.
  const int64_t len = LengthOf(o);
  const std::string sep = separator.value == kUndefinedValue ? "," : JS_ToString(separator)->text();
  const Elements elements(o);
  std::string out;
  for (int64_t k = 0; k < len; ++k) {
    if (k > 0) out += sep;
    const ztval element = elements.Get(k);
    if (QXString* s = ValueAsString(element)) {
      // Strings skip the conversion call. undefined, null and unset words add nothing but still
      // get their separator, so [1, null, "a"] joined with "-" is "1--a".
      out += s->view();
    } else if (element != kUndefinedValue && element != kNullValue && element != kUnsetValue) {
      out += JS_ToString(element)->view();
    }
  }
  return MakeStringValueFromStdString(std::move(out));
}

// The join property is looked up on the object, so an override by script takes effect. When it is
// not callable, the own toString of the realm's Object.prototype is called on the same value
// instead.
ztval ArrayToString(This self) {
  QXObjectBase* o = ThisObject(self);
  const ztval join = o->Get(InternName("join"));
  const ztval result = JS_IsCallable(join)
                           ? JS_Call(self.value, join, 0, nullptr)
                           : JS_Call(self.value, GetVMRealm().object_prototype->GetOwnValue(InternName("toString")), 0,
                                     nullptr);
  return MakeStringValue(JS_ToString(result));
}

// Works like Join with a fixed comma, but each element supplies its own text through its
// toLocaleString method.
ztval ArrayToLocaleString(This self) {
  QXObjectBase* o = ThisObject(self);
  const JoinGuard guard(o);
  if (guard.entered_again()) return MakeStringValueFromCString("");
  const int64_t len = LengthOf(o);
  const Elements elements(o);
  std::string out;
  for (int64_t k = 0; k < len; ++k) {
    if (k > 0) out += ",";
    const ztval element = elements.Get(k);
    if (element == kUndefinedValue || element == kNullValue) continue;
    // The method is found on the element's wrapper object but called with the bare element as
    // `this`. An element whose toLocaleString is not callable contributes an empty text.
    const ztval method = JS_ToObject(element)->Get(InternName("toLocaleString"));
    if (JS_IsCallable(method)) out += JS_ToString(JS_Call(element, method, 0, nullptr))->view();
  }
  return MakeStringValueFromStdString(std::move(out));
}

// ---- Adding and removing

ztval Concat(This self, Rest items) {
  JSArray* a = JS_ArrayCreate(0);
  int64_t n = 0;
  const auto append = [&](ztval item) {
    if (QXArray* array = ValueAsArray(item)) {
      const uint64_t len = array->length();
      // Reading an element can run an accessor that changes the array. The len taken up front
      // keeps growth from extending the loop, and the second test ends it if the array has shrunk.
      for (uint64_t k = 0; k < len && k < array->length(); ++k) {
        if (const auto v = array->TryGetElement(k)) a->SetElementGrow(static_cast<uint64_t>(n++), *v);
      }
    } else {
      a->SetElementGrow(static_cast<uint64_t>(n++), item);
    }
  };
  append(self.value);
  for (int32_t i = 0; i < items.count; ++i) append(items[i]);
  return a->ToValue();
}

ztval Pop(This self) {
  QXObjectBase* o = ThisObject(self);
  const Elements elements(o);
  const int64_t len = LengthOf(o);
  if (len == 0) {
    // The length is written even when there is nothing to remove, so an object without a length
    // property ends up with length 0.
    elements.SetLength(0);
    return kUndefinedValue;
  }
  // The value has to be read before the two steps below, which remove it.
  const ztval element = elements.Get(len - 1);
  elements.Delete(len - 1);
  elements.SetLength(len - 1);
  return element;
}

// For an array, SetElementGrow raises the length as it stores, so no separate length write is
// needed and the answer is read back from the array. Other objects get their elements first and
// then an explicit length.
ztval Push(This self, Rest items) {
  QXObjectBase* o = ThisObject(self);
  const int64_t len = LengthOf(o);
  if (QXArray* array = ValueAsArray(self.value)) {
    for (int32_t i = 0; i < items.count; ++i) array->SetElementGrow(static_cast<uint64_t>(len + i), items[i]);
    return NumberValue(static_cast<int64_t>(array->length()));
  }
  const Elements elements(o);
  for (int32_t i = 0; i < items.count; ++i) elements.Set(len + i, items[i]);
  elements.SetLength(len + items.count);
  return NumberValue(len + items.count);
}

// Swaps pairs from the outside in; with len 5 these are (0, 4) and (1, 3), and the middle element
// stays put. Holes move like values: when only one side of a pair exists, its value goes to the
// other side and its old place is deleted. When neither exists, nothing is written.
ztval Reverse(This self) {
  QXObjectBase* o = ThisObject(self);
  const Elements elements(o);
  const int64_t len = LengthOf(o);
  for (int64_t lower = 0; lower < len / 2; ++lower) {
    const int64_t upper = len - 1 - lower;
    const ztval lower_value = elements.Get(lower);
    const ztval upper_value = elements.Get(upper);
    const bool lower_exists = elements.Has(lower);
    const bool upper_exists = elements.Has(upper);
    if (lower_exists && upper_exists) {
      elements.Set(lower, upper_value);
      elements.Set(upper, lower_value);
    } else if (upper_exists) {
      elements.Set(lower, upper_value);
      elements.Delete(upper);
    } else if (lower_exists) {
      elements.Set(upper, lower_value);
      elements.Delete(lower);
    }
  }
  return self.value;
}

// Moves the element at `from` to `to`, deleting the target when the source does not exist.
void MoveElement(const Elements& elements, int64_t from, int64_t to) {
  if (elements.Has(from)) {
    elements.Set(to, elements.Get(from));
  } else {
    elements.Delete(to);
  }
}

ztval Shift(This self) {
  QXObjectBase* o = ThisObject(self);
  const Elements elements(o);
  const int64_t len = LengthOf(o);
  if (len == 0) {
    elements.SetLength(0);
    return kUndefinedValue;
  }
  const ztval first = elements.Get(0);
  // Goes upwards because elements move down: in [a, b, c], b goes to 0 and then c to 1. The last
  // index then still holds c, which the Delete below removes.
  for (int64_t k = 1; k < len; ++k) MoveElement(elements, k, k - 1);
  elements.Delete(len - 1);
  elements.SetLength(len - 1);
  return first;
}

ztval Unshift(This self, Rest items) {
  QXObjectBase* o = ThisObject(self);
  const Elements elements(o);
  const int64_t len = LengthOf(o);
  const int64_t n = items.count;
  if (n > 0 && len > 0) {
    // Goes downwards because elements move up. With len 3 and two new items the moves are 2 to 4,
    // 1 to 3 and 0 to 2; going upwards, 0 to 2 would overwrite element 2 before it was read.
    for (int64_t k = len; k > 0; --k) MoveElement(elements, k - 1, k + n - 1);
  }
  for (int64_t j = 0; j < n; ++j) elements.Set(j, items[static_cast<int32_t>(j)]);
  // Also runs with no arguments, in which case the length that was read is written back.
  elements.SetLength(len + n);
  return NumberValue(len + n);
}

// With len 5, slice(-3, -1) gives k = 2 and final = 4, so elements 2 and 3 land at 0 and 1. A
// final at or below k yields an empty array.
ztval Slice(This self, ArgOrUndefined start, ArgOrUndefined end) {
  QXObjectBase* o = ThisObject(self);
  const Elements elements(o);
  const int64_t len = LengthOf(o);
  const int64_t k = RelativePosition(start, len);
  const int64_t final = end.value == kUndefinedValue ? len : RelativePosition(end, len);
  JSArray* a = JS_ArrayCreate(0);
  for (int64_t i = k; i < final; ++i) {
    // A missing element is passed over, but its index is not reused: i - k keeps later elements at
    // their distance from the start.
    if (elements.Has(i)) a->SetElementGrow(static_cast<uint64_t>(i - k), elements.Get(i));
  }
  return a->ToValue();
}

// splice(start, deleteCount, ...items); start alone removes everything from it to the end.
ztval Splice(This self, Rest args) {
  QXObjectBase* o = ThisObject(self);
  const Elements elements(o);
  const int64_t len = LengthOf(o);
  const int64_t actual_start = RelativePosition(args.count > 0 ? args[0] : kUndefinedValue, len);
  int64_t delete_count = 0;
  if (args.count == 1) {
    delete_count = len - actual_start;
  } else if (args.count > 1) {
    // Clamped to 0..len - actual_start, so a negative count removes nothing and a large one stops
    // at the end. With no arguments the count stays 0 and no element is touched.
    delete_count = std::min(std::max<int64_t>(JS_ToInteger(args[1]), 0), len - actual_start);
  }
  const int64_t item_count = args.count > 2 ? args.count - 2 : 0;
  JSArray* a = JS_ArrayCreate(0);
  // Has to finish before any element is moved, since the moves overwrite the removed range.
  for (int64_t k = 0; k < delete_count; ++k) {
    if (elements.Has(actual_start + k)) a->SetElementGrow(static_cast<uint64_t>(k), elements.Get(actual_start + k));
  }
  if (item_count < delete_count) {
    // The tail moves down, so it is walked upwards, and the leftover places at the end are then
    // deleted from the top. When both counts are equal neither branch runs and the items simply
    // replace the removed elements.
    for (int64_t k = actual_start; k < len - delete_count; ++k) MoveElement(elements, k + delete_count, k + item_count);
    for (int64_t k = len; k > len - delete_count + item_count; --k) elements.Delete(k - 1);
  } else if (item_count > delete_count) {
    // The tail moves up, so it is walked downwards. For len 3 and splice(1, 1, x, y) the only move
    // is 2 to 3, after which x and y fill 1 and 2.
    for (int64_t k = len - delete_count; k > actual_start; --k) {
      MoveElement(elements, k + delete_count - 1, k + item_count - 1);
    }
  }
  for (int64_t i = 0; i < item_count; ++i) elements.Set(actual_start + i, args[static_cast<int32_t>(i + 2)]);
  elements.SetLength(len - delete_count + item_count);
  return a->ToValue();
}

// Writes every index from k up to final without asking whether it exists, so holes are filled too.
// With len 4, fill(7, -3, -1) writes indices 1 and 2.
ztval Fill(This self, ArgOrUndefined value, ArgOrUndefined start, std::optional<ztval> end) {
  QXObjectBase* o = ThisObject(self);
  const Elements elements(o);
  const int64_t len = LengthOf(o);
  const int64_t k = start.value == kUndefinedValue ? 0 : RelativePosition(start, len);
  const int64_t final = !end || *end == kUndefinedValue ? len : RelativePosition(*end, len);
  for (int64_t i = k; i < final; ++i) elements.Set(i, value);
  return self.value;
}

ztval CopyWithin(This self, ArgOrUndefined target, ArgOrUndefined start, std::optional<ztval> end) {
  QXObjectBase* o = ThisObject(self);
  const Elements elements(o);
  const int64_t len = LengthOf(o);
  int64_t to = RelativePosition(target, len);
  int64_t from = RelativePosition(start, len);
  const int64_t final = !end || *end == kUndefinedValue ? len : RelativePosition(*end, len);
  // Limited both by the source range and by the room after the target, so the copy does not extend
  // the object. It is zero or negative for an empty range, and the loop then does not run.
  int64_t count = std::min(final - from, len - to);
  int64_t direction = 1;
  // When the target begins inside the source range, copying forwards would overwrite sources not
  // yet read, so the copy starts at the far end. For [1, 2, 3, 4, 5] with copyWithin(1, 0, 3),
  // count is 3 and the moves are 2 to 3, 1 to 2 and 0 to 1, giving [1, 1, 2, 3, 5].
  if (from < to && to < from + count) {
    direction = -1;
    from += count - 1;
    to += count - 1;
  }
  for (; count > 0; --count, from += direction, to += direction) elements.Set(to, elements.Get(from));
  return self.value;
}

// ---- Sorting

// x before y: -1, equal 0, after 1. Values are compared as they are, not as texts.
int32_t SortCompare(ztval comparator, ztval x, ztval y) {
  if (comparator == kUndefinedValue) return JS_DefaultSortCompare(x, y);
  return CallSortComparator(comparator, x, y);
}

// The quicksort over [[Get]] and [[Set]] with the middle element as pivot. Pending ranges wait on an
// explicit stack, the lower one on top, so the comparator sees the calls a recursive sort would make.
ztval Sort(This self, ArgOrUndefined comparator) {
  QXObjectBase* o = ThisObject(self);
  const Elements elements(o);
  const int32_t len = static_cast<int32_t>(LengthOf(o));
  const auto swap = [&](int32_t i, int32_t j) {
    if (i == j) return;
    const ztval a = elements.Get(i);
    const ztval b = elements.Get(j);
    elements.Set(i, b);
    elements.Set(j, a);
  };
  struct Range {
    int32_t lo;
    int32_t hi;
  };
  std::vector<Range> pending;
  if (len > 1) pending.push_back({0, len - 1});
  while (!pending.empty()) {
    const Range range = pending.back();
    pending.pop_back();
    const int32_t lo = range.lo;
    const int32_t hi = range.hi;
    // Parks the pivot at lo, where it stays during the partition because store is at least lo + 1
    // at each swap in the loop. The midpoint is formed from hi - lo so that the sum cannot
    // overflow. For [3, 1, 2] this first gives [1, 3, 2] with pivot 1; nothing is smaller, so the
    // range 1..2 is left and is sorted around 3 into [1, 2, 3].
    swap(lo + (hi - lo) / 2, lo);
    // While the loop runs, lo + 1..store holds the elements that sort before the pivot, and store
    // + 1..i - 1 those that do not.
    int32_t store = lo;
    for (int32_t i = lo + 1; i <= hi; ++i) {
      // Both values are read afresh on each round, since the comparator is script and may have
      // written to the object in between.
      const ztval x = elements.Get(i);
      const ztval pivot = elements.Get(lo);
      // undefined is settled here without calling the comparator: as x it stays in the upper part,
      // and as the pivot it lets every other value go before it. That is how undefined values
      // collect at the end.
      if (x != kUndefinedValue && (pivot == kUndefinedValue || SortCompare(comparator, x, pivot) < 0)) {
        ++store;
        swap(store, i);
      }
    }
    // Puts the pivot in its final place between the two parts, so neither pushed range includes
    // it.
    swap(lo, store);
    // Only ranges of two or more elements are pushed. The upper one goes in first, so that the
    // lower one is popped next.
    if (store + 1 < hi) pending.push_back({store + 1, hi});
    if (lo < store - 1) pending.push_back({lo, store - 1});
  }
  return self.value;
}

// ---- Searching

ztval IndexOf(This self, ArgOrUndefined search, std::optional<ztval> from_index) {
  QXObjectBase* o = ThisObject(self);
  const int64_t len = LengthOf(o);
  // Returns before from_index is converted, so an empty object runs no script from that argument.
  if (len == 0) return NumberValue(-1);
  int64_t k = from_index ? JS_ToInteger(*from_index) : 0;
  // With len 5, -2 starts at 3 and -9 at 0. A start at or past len falls straight through to -1.
  if (k < 0) k = std::max<int64_t>(len + k, 0);
  const Elements elements(o);
  for (; k < len; ++k) {
    // The Has test keeps a search for undefined from matching a hole. Strict equality also means
    // that NaN is not found here, unlike in Includes.
    if (elements.Has(k) && JS_StrictEqualityComparison(elements.Get(k), search)) return NumberValue(k);
  }
  return NumberValue(-1);
}

ztval LastIndexOf(This self, ArgOrUndefined search, std::optional<ztval> from_index) {
  QXObjectBase* o = ThisObject(self);
  const int64_t len = LengthOf(o);
  if (len == 0) return NumberValue(-1);
  int64_t k = len - 1;
  if (from_index) {
    const int64_t r = JS_ToInteger(*from_index);
    // Positive starts are cut to the last index. Negative ones are not raised to 0: with len 5, -9
    // gives -4, the loop does not start and the answer is -1, as it should be for a start before
    // the first element.
    k = r < 0 ? len + r : std::min(r, len - 1);
  }
  const Elements elements(o);
  for (; k >= 0; --k) {
    if (elements.Has(k) && JS_StrictEqualityComparison(elements.Get(k), search)) return NumberValue(k);
  }
  return NumberValue(-1);
}

// SameValueZero over every index, holes reading undefined: NaN finds NaN.
bool Includes(This self, ArgOrUndefined search, std::optional<ztval> from_index) {
  QXObjectBase* o = ThisObject(self);
  const int64_t len = LengthOf(o);
  if (len == 0) return false;
  int64_t k = from_index ? JS_ToInteger(*from_index) : 0;
  if (k < 0) k = std::max<int64_t>(len + k, 0);
  const Elements elements(o);
  for (; k < len; ++k) {
    if (JS_SameValueZero(elements.Get(k), search)) return true;
  }
  return false;
}

// find and findIndex: every index, holes included.
ztval FindWith(This self, ArgOrUndefined callback, ArgOrUndefined this_arg, bool want_index) {
  QXObjectBase* o = ThisObject(self);
  const int64_t len = LengthOf(o);
  // The callback is checked before the loop, so a bad one fails even when there are no elements.
  RequireFunction(callback);
  const ztval t = CallbackThis(this_arg);
  const Elements elements(o);
  for (int64_t k = 0; k < len; ++k) {
    const ztval value = elements.Get(k);
    // The value returned is the one read before the call, even if the callback has since replaced
    // the element.
    if (JS_ToBoolean(CallCallback(callback, t, value, k, o))) return want_index ? NumberValue(k) : value;
  }
  return want_index ? NumberValue(-1) : kUndefinedValue;
}
ztval Find(This self, ArgOrUndefined callback, ArgOrUndefined this_arg) {
  return FindWith(self, callback, this_arg, false);
}
ztval FindIndex(This self, ArgOrUndefined callback, ArgOrUndefined this_arg) {
  return FindWith(self, callback, this_arg, true);
}

// ---- Callbacks over the existing elements

// Calls the callback for each existing element until `visit` (given the element and the callback's
// result) answers false.
template <class Visit>
void EachExisting(QXObjectBase* o, int64_t len, ztval callback, ztval this_arg, Visit&& visit) {
  RequireFunction(callback);
  const ztval t = CallbackThis(this_arg);
  const Elements elements(o);
  for (int64_t k = 0; k < len; ++k) {
    if (!elements.Has(k)) continue;
    const ztval value = elements.Get(k);
    if (!visit(k, value, CallCallback(callback, t, value, k, o))) return;
  }
}

bool Every(This self, ArgOrUndefined callback, ArgOrUndefined this_arg) {
  QXObjectBase* o = ThisObject(self);
  bool result = true;
  // The assignment inside the return both records the answer and stops the walk at the first
  // false. With no existing elements the initial true stands.
  EachExisting(o, LengthOf(o), callback, this_arg, [&](int64_t, ztval, ztval r) { return result = JS_ToBoolean(r); });
  return result;
}

bool Some(This self, ArgOrUndefined callback, ArgOrUndefined this_arg) {
  QXObjectBase* o = ThisObject(self);
  bool result = false;
  EachExisting(o, LengthOf(o), callback, this_arg, [&](int64_t, ztval, ztval r) {
    result = JS_ToBoolean(r);
    // The answer is inverted for the walk: a true result is final, so it has to stop there.
    // Without elements the result stays false.
    return !result;
  });
  return result;
}

void ForEach(This self, ArgOrUndefined callback, ArgOrUndefined this_arg) {
  QXObjectBase* o = ThisObject(self);
  EachExisting(o, LengthOf(o), callback, this_arg, [](int64_t, ztval, ztval) { return true; });
}

ztval Map(This self, ArgOrUndefined callback, ArgOrUndefined this_arg) {
  QXObjectBase* o = ThisObject(self);
  const int64_t len = LengthOf(o);
  // Created at the full length, so indices the walk skips remain holes and each result keeps its
  // source index.
  JSArray* a = JS_ArrayCreate(len);
  EachExisting(o, len, callback, this_arg, [&](int64_t k, ztval, ztval r) {
    a->SetElementGrow(static_cast<uint64_t>(k), r);
    return true;
  });
  return a->ToValue();
}

ztval Filter(This self, ArgOrUndefined callback, ArgOrUndefined this_arg) {
  QXObjectBase* o = ThisObject(self);
  JSArray* a = JS_ArrayCreate(0);
  uint64_t to = 0;
  EachExisting(o, LengthOf(o), callback, this_arg, [&](int64_t, ztval value, ztval r) {
    // `to` advances only for kept elements, so the result is packed: keeping elements 1 and 4
    // stores them at 0 and 1. The stored value is the one read before the callback ran.
    if (JS_ToBoolean(r)) a->SetElementGrow(to++, value);
    return true;
  });
  return a->ToValue();
}

// Serves both directions; only the start index, the step and the range test differ. Without an
// initial value the first existing element in walking order becomes the accumulator.
ztval ReduceWith(This self, ArgOrUndefined callback, Rest initial, bool right) {
  QXObjectBase* o = ThisObject(self);
  const int64_t len = LengthOf(o);
  RequireFunction(callback);
  const Elements elements(o);
  const int64_t step = right ? -1 : 1;
  int64_t k = right ? len - 1 : 0;
  const auto in_range = [&](int64_t i) { return right ? i >= 0 : i < len; };
  ztval accumulator = kUndefinedValue;
  // The argument count is tested and not the value, so an undefined passed explicitly still counts
  // as the initial value.
  if (initial.count > 0) {
    accumulator = initial[0];
  } else {
    if (len == 0) {
      ThrowTypeError("Array.prototype.reduce on array of length 0 with no initial value (15.4.4.21 step 5)");
    }
    bool found = false;
    // The step runs before the condition is tested again, so k is already past the seed when the
    // loop ends, and the main loop goes on from there. Summing [hole, 5, 6]: index 1 gives 5, k
    // becomes 2, and the main loop adds 6 to reach 11.
    for (; in_range(k) && !found; k += step) {
      if (elements.Has(k)) {
        accumulator = elements.Get(k);
        found = true;
      }
    }
    // Reached when the length is above zero but every index is a hole.
    if (!found) ThrowTypeError("Array.prototype.reduce unable to find initial value (15.4.4.21 step 8.c)");
  }
  for (; in_range(k); k += step) {
    if (!elements.Has(k)) continue;
    const ztval args[] = {accumulator, elements.Get(k), NumberValue(k), MakeObjectValue(o)};
    accumulator = JS_Call(kNullValue, callback, 4, args);
  }
  return accumulator;
}
ztval Reduce(This self, ArgOrUndefined callback, Rest initial) { return ReduceWith(self, callback, initial, false); }
ztval ReduceRight(This self, ArgOrUndefined callback, Rest initial) {
  return ReduceWith(self, callback, initial, true);
}

// ---- Flattening

constexpr int64_t kMaxFlatIndex = kMaxSafeInteger - 1;  // 2^53 - 2
// Arrays nested deeper than this (an array that contains itself, flattened without limit) end the walk.
constexpr int32_t kMaxFlatNesting = 4096;

// `start` is the next free index in target; each call returns it advanced, so that nested arrays
// continue where the previous element ended. For [1, [2, [3]]] at depth 1: 1 goes to 0, the inner
// call runs at depth 0, stores 2 at 1 and the array [3] at 2, and returns 3.
int64_t FlattenIntoArray(JSArray* target, ztval source_value, int64_t source_len, int64_t start, int64_t depth,
                         ztval mapper, ztval this_arg, int32_t nesting = 0) {
  QXObjectBase* source = RequireObject(source_value);
  // The depth cannot bound the recursion when it is close to 2^53, so nesting is counted
  // separately. The outermost call has nesting 0, and the error comes at 4097.
  if (nesting > kMaxFlatNesting) ThrowRangeError("Maximum array nesting exceeded");
  if (source_len < 1) return start;
  const Elements elements(source);
  for (int64_t index = 0; index < source_len; ++index) {
    if (!elements.Has(index)) continue;
    ztval element = elements.Get(index);
    if (mapper != kUndefinedValue) {
      const ztval args[] = {element, NumberValue(index), source_value};
      element = JS_Call(this_arg, mapper, 3, args);
    }
    if (depth > 0) {
      if (QXArray* inner = ValueAsArray(element)) {
        // The mapper is not passed down: it applies to the elements of the outermost source only,
        // and what it returns is opened but not mapped again.
        start = FlattenIntoArray(target, element, static_cast<int64_t>(inner->length()), start, depth - 1,
                                 kUndefinedValue, kUndefinedValue, nesting + 1);
        continue;
      }
    }
    if (start > kMaxFlatIndex) ThrowTypeError("ES2020 - 22.1.3.10.1 - 9.c.vi.1");
    target->SetElementGrow(static_cast<uint64_t>(start++), element);
  }
  return start;
}

// The integer part of the depth; Infinity flattens every level.
int64_t FlatDepth(ztval depth) {
  const double n = JS_ToNumber(depth);
  if (std::isnan(n)) return 0;
  if (n >= static_cast<double>(kMaxSafeInteger)) return kMaxSafeInteger;
  if (n <= -static_cast<double>(kMaxSafeInteger)) return -1;
  return static_cast<int64_t>(n);
}

ztval Flat(This self, std::optional<ztval> depth) {
  QXObjectBase* o = ThisObject(self);
  JSArray* a = JS_ArrayCreate(0);
  FlattenIntoArray(a, self.value, LengthOf(o), 0, depth ? FlatDepth(*depth) : 1, kUndefinedValue, kUndefinedValue);
  return a->ToValue();
}

ztval FlatMap(This self, ArgOrUndefined mapper, ArgOrUndefined this_arg) {
  QXObjectBase* o = ThisObject(self);
  const int64_t len = LengthOf(o);
  if (!JS_IsCallable(mapper)) ThrowTypeError("ES2020 - 22.1.3.11 - 3");
  JSArray* a = JS_ArrayCreate(0);
  // Depth 1 opens the arrays the mapper returns by one level: mapping [1, 2] with x => [x, [x]]
  // gives [1, [1], 2, [2]]. this_arg goes to the mapper as it is, without CallbackThis.
  FlattenIntoArray(a, self.value, len, 0, 1, mapper, this_arg);
  return a->ToValue();
}

// ---- Iteration

template <ArrayIterationKind Kind>
ztval IterateArray(This self) {
  return MakeObjectValue(CreateArrayIterator(ThisObject(self), Kind));
}

constexpr uint8_t kAttrSlot = kAttrPlainData | kAttrHidden;
// Must stay the same name that MakeArrayPrototype publishes, since the prototype is found through
// it.
constexpr auto ArrayIteratorPrototype = GlobalNamed<"[[ArrayIterator]]">;
// The state of an iterator lives in three own values under these keys. CreateArrayIterator writes
// them and ArrayIteratorNext reads them, so a change to one side has to be made on the other.
KeyId IteratedKey() { return InternName("[[IteratedArrayLike]]"); }
KeyId NextIndexKey() { return InternName("[[ArrayLikeNextIndex]]"); }
KeyId IterationKindKey() { return InternName("[[ArrayLikeIterationKind]]"); }

ztval ArrayIteratorNext(This self) {
  QXObjectBase* iterator = ThisObject(self);
  const ztval iterated = iterator->GetOwnValue(IteratedKey());
  QXObjectBase* a = ValueAsObject(iterated);
  // A finished iterator has undefined in this slot, so it stays finished even if the array grows
  // afterwards.
  if (!a) return JS_CreateIterResultObject(kUndefinedValue, true);
  const ztval index_value = iterator->GetOwnValue(NextIndexKey());
  const int64_t index = JS_ToInteger(index_value);
  const int32_t kind = ToNumberAsInt(iterator->GetOwnValue(IterationKindKey()));
  int64_t len = 0;
  // Typed arrays are told apart by an own slot, and their length comes from another slot and not
  // from the length property. When FindName gives no key, the object is handled as a plain
  // array-like.
  if (const auto typed = FindName("[[TypedArrayName]]"); typed && a->GetOwnValue(*typed) != kUnsetValue) {
    QXObjectBase* buffer = ValueAsObject(a->GetOwnValue(InternName("[[ViewedArrayBuffer]]")));
    if (buffer && JS_IsDetachedBuffer(buffer)) ThrowTypeError("ES2020 - 22.1.5.2.1 - 8.a");
    len = JS_ToInteger(a->GetOwnValue(InternName("[[ArrayLength]]")));
  } else {
    // The length is read again on every step, so elements appended during the iteration are still
    // visited.
    len = LengthOf(a);
  }
  if (index >= len) {
    iterator->DefineOwnValue(IteratedKey(), kUndefinedValue, kAttrSlot);
    return JS_CreateIterResultObject(kUndefinedValue, true);
  }
  // The position is advanced before the element is read. If an accessor throws in that read, the
  // following call goes on with the next index and does not repeat the failing one.
  iterator->DefineOwnValue(NextIndexKey(), MakeInt32Value(static_cast<int32_t>(index + 1)), kAttrSlot);
  // Keys are answered before the element is read, so iterating over keys runs no element accessors
  // and reports holes as well.
  if (kind == static_cast<int32_t>(ArrayIterationKind::Key)) return JS_CreateIterResultObject(index_value, false);
  const ztval element = Elements(a).Get(index);
  if (kind == static_cast<int32_t>(ArrayIterationKind::Value)) return JS_CreateIterResultObject(element, false);
  const ztval pair[] = {index_value, element};
  return JS_CreateIterResultObject(CreateArrayFromValues(pair, 2)->ToValue(), false);
}

}  // namespace

// The object is held by reference to the live object, not as a copy of its elements.
// MakeArrayPrototype must have run before, as the prototype set here is the one it publishes.
QXObjectBase* CreateArrayIterator(QXObjectBase* object, ArrayIterationKind kind) {
  QXObjectBase* iterator = NewQXObjectBase(&OrdinaryObjectMethods);
  iterator->SetPrototype(ArrayIteratorPrototype());
  iterator->DefineOwnValue(IteratedKey(), MakeObjectValue(object), kAttrSlot);
  iterator->DefineOwnValue(NextIndexKey(), MakeInt32Value(0), kAttrSlot);
  iterator->DefineOwnValue(IterationKindKey(), MakeInt32Value(static_cast<int32_t>(kind)), kAttrSlot);
  return iterator;
}

namespace {

// These are callables that find their object when called, not the objects themselves. The builtin
// table is constexpr and so cannot hold pointers that exist only at run time; the symbol keys
// below are functions for the same reason.
constexpr auto ArrayPrototype = RealmObject<&VMRealm::array_prototype>;
constexpr auto ArrayConstructor = GlobalNamed<"Array">;
KeyId IteratorSymbol() { return GetWellKnownSymbols().iterator; }
KeyId UnscopablesSymbol() { return GetWellKnownSymbols().unscopables; }
KeyId SpeciesSymbol() { return GetWellKnownSymbols().species; }
KeyId ToStringTagSymbol() { return GetWellKnownSymbols().to_string_tag; }

// Array.prototype is an array of its own; its members go in through the ordinary methods until the
// family is finished. %ArrayIteratorPrototype% inherits from %IteratorPrototype%.
void MakeArrayPrototype() {
  VMRealm& realm = GetVMRealm();
  JSArray* prototype_array = NewJSArray(0, realm.object_prototype);
  QXObjectBase* prototype = prototype_array->object();
  // Adding the members is meant to be plain property definition, so the array behaviour is taken
  // away here and given back by FinishArrayPrototype.
  prototype->SetMethods(&OrdinaryObjectMethods);
  // The array and the object standing for it are two separate things, so each has to be made
  // permanent.
  MakePermanentObject(prototype);
  MakePermanentObject(prototype_array);
  realm.array_prototype = prototype;
  prototype->DefineOwnValue(GetStandardNames().length, MakeInt64Value(0), kAttrInternalSlot);
  QXObjectBase* iterator_prototype = NewQXObjectBase(&OrdinaryObjectMethods);
  // The realm's iterator_prototype has to be set up before this family is built.
  iterator_prototype->SetPrototype(realm.iterator_prototype);
  MakePermanentObject(iterator_prototype);
  PublishPrototype("[[ArrayIterator]]", iterator_prototype);
}

void FinishArrayPrototype() { ArrayPrototype()->SetMethods(&ArrayObjectMethods); }

ztval ArrayIteratorTag() { return MakeStringValueFromCString("Array Iterator"); }
// [Symbol.iterator] is the same function object as values. It is read from the prototype, so the
// values row has to be installed first and stands earlier in the table.
ztval ArrayPrototypeValues() { return ArrayPrototype()->GetOwnValue(InternName("values")); }
// The members that a with statement does not bring into scope.
ztval ArrayUnscopables() {
  QXObjectBase* list = JS_NewObject();
  for (const char* name :
       {"copyWithin", "entries", "fill", "find", "findIndex", "flat", "flatMap", "includes", "keys", "values"}) {
    list->SetOwnValue(InternName(name), MakeBoolValue(true));
  }
  return MakeObjectValue(list);
}

constexpr Builtin Method(Builtin row) { return row.On(ArrayPrototype).WithAttributes(kAttrMethod); }
// The statics differ from the methods in two ways: their functions carry an empty name, and they
// use the plain data attributes.
constexpr Builtin Static(Builtin row) {
  return row.On(ArrayConstructor).WithFunctionName("").WithAttributes(kAttrPlainData);
}

// WithLength sets the reported length where it should differ from the parameters named in the row:
// every names callbackfn and thisArg but reports 1. The Array row ties both uses of the
// constructor together, with ArrayCall for a plain call and ArrayConstruct for new.
constexpr Builtin kArrayBuiltins[] = {
    BindConstant<ArrayIteratorTag, "[Symbol.toStringTag]">()
        .On(ArrayIteratorPrototype)
        .WithKey(ToStringTagSymbol)
        .WithAttributes(kAttrLengthOrName),
    Bind<ArrayIteratorNext, "next">().On(ArrayIteratorPrototype).WithFunctionName("").WithAttributes(kAttrPlainData),
    Method(Bind<ArrayToString, "toString">()),
    Method(Bind<ArrayToLocaleString, "toLocaleString">()),
    Method(Bind<Concat, "concat", "...items">().WithLength(1)),
    Method(Bind<Join, "join", "separator">()),
    Method(Bind<Pop, "pop">()),
    Method(Bind<Push, "push", "...items">().WithLength(1)),
    Method(Bind<Reverse, "reverse">()),
    Method(Bind<Shift, "shift">()),
    Method(Bind<Slice, "slice", "start", "end">()),
    Method(Bind<Sort, "sort", "comparefn">()),
    Method(Bind<Splice, "splice", "start", "deleteCount", "...items">().WithLength(2)),
    Method(Bind<Unshift, "unshift", "...items">().WithLength(1)),
    Method(Bind<IndexOf, "indexOf", "searchElement", "fromIndex">()),
    Method(Bind<LastIndexOf, "lastIndexOf", "searchElement", "fromIndex">()),
    Method(Bind<Every, "every", "callbackfn", "thisArg">().WithLength(1)),
    Method(Bind<Some, "some", "callbackfn", "thisArg">().WithLength(1)),
    Method(Bind<ForEach, "forEach", "callbackfn", "thisArg">().WithLength(1)),
    Method(Bind<Map, "map", "callbackfn", "thisArg">().WithLength(1)),
    Method(Bind<Filter, "filter", "callbackfn", "thisArg">().WithLength(1)),
    Method(Bind<Reduce, "reduce", "callbackfn", "...initialValue">()),
    Method(Bind<ReduceRight, "reduceRight", "callbackfn", "...initialValue">()),
    Method(Bind<CopyWithin, "copyWithin", "target", "start", "end">()),
    Method(Bind<IterateArray<ArrayIterationKind::KeyValue>, "entries">()),
    Method(Bind<IterateArray<ArrayIterationKind::Key>, "keys">()),
    Method(Bind<IterateArray<ArrayIterationKind::Value>, "values">()),
    Method(Bind<Fill, "fill", "value", "start", "end">().WithLength(1)),
    Method(Bind<Find, "find", "predicate", "thisArg">().WithLength(1)),
    Method(Bind<FindIndex, "findIndex", "predicate", "thisArg">().WithLength(1)),
    Method(Bind<Flat, "flat", "depth">()),
    Method(Bind<FlatMap, "flatMap", "mapperFunction", "thisArg">().WithLength(1)),
    Method(Bind<Includes, "includes", "searchElement", "fromIndex">()),
    Method(BindConstant<ArrayPrototypeValues, "[Symbol.iterator]">().WithKey(IteratorSymbol)),
    BindConstant<ArrayUnscopables, "[Symbol.unscopables]">()
        .On(ArrayPrototype)
        .WithKey(UnscopablesSymbol)
        .WithAttributes(kAttrLengthOrName),
    Bind<ArrayCall, "Array", "...values">()
        .Constructs(ArrayConstruct, ArrayPrototype)
        .WithLength(1)
        .WithFunctionName("")
        .WithAttributes(kAttrPlainData),
    Static(Bind<ArrayIsArray, "isArray", "arg">()),
    Static(Bind<ArrayFrom, "from", "items", "...mapfnThisArg">()),
    Static(Bind<ArrayOf, "of", "...items">().WithLength(1)),
    BindAccessor<ReturnThis, nullptr, "[Symbol.species]", OwnNames<"v">>()
        .On(ArrayConstructor)
        .WithKey(SpeciesSymbol)
        .WithAttributes(kAttrPlainData),
};

}  // namespace

// The two functions bracket the table: the first creates the prototypes that the rows are placed
// on, the last switches Array.prototype to array behaviour. `extern` is needed because a const at
// namespace scope would otherwise be local to this translation unit.
extern const BuiltinFamily kJSArrayFamily = {"Array", FunctionLanguage::JavaScript, MakeArrayPrototype,
                                             kArrayBuiltins, FinishArrayPrototype};

}  // namespace zt

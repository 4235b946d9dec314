// The methods of the one typed-array prototype: the callback walkers, map and filter, the searches, the
// text makers, the iterator makers, and the copying and ordering methods. Lengths, offsets and element
// types come from the receiver's view record; a receiver that is no typed array counts as empty for the
// walkers and the searches.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_binary_data.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

constexpr auto TypedArrayPrototype = GlobalNamed<"[[TypedArray]]">;

// The element count the walkers visit: the view's length as created (a detached buffer then fails at the
// first element read), 0 for anything that is no typed array.
uint32_t WalkLength(ztval self) {
  TypedArrayView* view = TypedArrayOf(self);
  return view ? view->length : 0;
}

// TypedArrayOf's result is used unchecked, so the receiver must be a typed array. The walkers and
// searches meet this because any other receiver gives them length 0 and their loops never get
// here; the copying methods call RequireTypedArray first.
ztval ElementAt(ztval self, uint32_t k) { return TypedArrayOf(self)->GetIndexed(k); }

// Picks the this value for callbacks: an object goes through unchanged, undefined becomes the
// realm's global object, and every other value goes through JS_ToObject. Callers resolve it once
// before their loop, so all calls of one walk see the same object.
ztval CallbackThis(ztval this_arg) {
  if (IsObjectValue(this_arg)) return this_arg;
  if (this_arg == kUndefinedValue) return MakeObjectValue(GetVMRealm().global_object);
  return MakeObjectValue(JS_ToObject(this_arg));
}

// Callers run this before their loop, so a bad callback raises even when the array is empty.
void RequireCallable(ztval callback, const char* text) {
  if (!JS_IsCallable(callback)) ThrowTypeError(text);
}

// The element is passed in rather than read here, so the caller keeps the value as it was before
// the call. Find returns that value and Filter keeps it, even when the callback has overwritten
// the slot.
ztval CallWithElement(ztval callback, ztval t, ztval element, uint32_t k, ztval self) {
  const ztval arguments[] = {element, MakeInt32Value(static_cast<int32_t>(k)), self};
  return JS_Call(t, callback, 3, arguments);
}

// Turns a relative index into an absolute one in 0..length, counting negatives from the end. With
// length 10, -3 gives 7, -20 gives 0 and 15 gives 10. JS_ToInteger can run script through valueOf,
// so the buffer may be detached once this returns.
int64_t Relative(ztval v, int64_t length) {
  const int64_t n = JS_ToInteger(v);
  return n < 0 ? std::max<int64_t>(length + n, 0) : std::min(n, length);
}

// ---- Walkers

enum class Walk { Every, Some, ForEach, Find, FindIndex };

// One loop serves five methods; W selects at compile time which callback result ends the walk
// early and what is returned when none does. The length is read once, before the first call.
template <Walk W>
ztval Walker(This self, ArgOrUndefined callbackfn, ArgOrUndefined this_arg) {
  constexpr const char* kText = W == Walk::Every     ? "Could not call comparison function from Array.prototype.every"
                                : W == Walk::Some    ? "Could not call comparison function from Array.prototype.some"
                                : W == Walk::ForEach ? "Could not call comparison function from Array.prototype.forEach"
                                : W == Walk::Find ? "Could not call comparison function from TypedArray.prototype.find"
                                                  : "ES2020 - 22.1.3.9 - 3 (Array.prototype.findIndex)";
  const uint32_t length = WalkLength(self.value);
  RequireCallable(callbackfn, kText);
  const ztval t = CallbackThis(this_arg);
  for (uint32_t k = 0; k < length; ++k) {
    const ztval element = ElementAt(self.value, k);
    // The result is converted for forEach too, where no branch below looks at it.
    const bool truthy = JS_ToBoolean(CallWithElement(callbackfn, t, element, k, self.value));
    if constexpr (W == Walk::Every) {
      if (!truthy) return MakeBoolValue(false);
    } else if constexpr (W == Walk::Some) {
      if (truthy) return MakeBoolValue(true);
    } else if constexpr (W == Walk::Find) {
      // Returns the value read before the callback ran, not a fresh read of the slot.
      if (truthy) return element;
    } else if constexpr (W == Walk::FindIndex) {
      if (truthy) return MakeInt32Value(static_cast<int32_t>(k));
    }
  }
  // Reached when no call ended the walk, which includes length 0: every gives true, some false,
  // findIndex -1, and find and forEach give undefined.
  if constexpr (W == Walk::Every) return MakeBoolValue(true);
  if constexpr (W == Walk::Some) return MakeBoolValue(false);
  if constexpr (W == Walk::FindIndex) return MakeInt32Value(-1);
  return kUndefinedValue;
}

// Both directions share one loop and differ in the starting index and the sign of the step. For
// reduceRight over 1, 2, 3 without an initial value, the accumulator starts as 3, the callback
// sees index 1 and then 0, and the loop ends at k = -1.
template <bool Right>
ztval Reduce(This self, Rest args) {
  const int32_t argc = args.count;
  const ztval* argv = args.words;
  const ztval callbackfn = argc > 0 ? argv[0] : kUndefinedValue;
  const char* text = Right ? "Could not call comparison function from Array.prototype.reduceRight"
                           : "Could not call comparison function from Array.prototype.reduce";
  if (!JS_IsCallable(callbackfn)) {
    // Only reduce singles out an unset first argument, with a reference error; reduceRight reports
    // it with the same type error as any other value that can't be called.
    if (!Right && argc > 0 && argv[0] == kUnsetValue) {
      ThrowReferenceError("Could not find comparison function from Array.prototype.reduce");
    }
    ThrowTypeError(text);
  }
  const uint32_t length = WalkLength(self.value);
  ztval accumulator = argc > 1 ? argv[1] : kUndefinedValue;
  // Signed and 64 bits wide because the right-to-left walk ends at -1, and an empty array starts
  // there. In uint32_t, length - 1 would wrap for length 0.
  int64_t k = Right ? static_cast<int64_t>(length) - 1 : 0;
  const int64_t step = Right ? -1 : 1;
  if (accumulator == kUndefinedValue) {
    // Must come before the read below, which would otherwise ask for an element of an empty array.
    if (length == 0) ThrowTypeError("Array.prototype.reduce on array of length 0 with no initial value (15.4.4.21 step 5)");
    accumulator = ElementAt(self.value, static_cast<uint32_t>(k));
    k += step;
  }
  // Testing both bounds lets one condition stop either direction.
  for (; k >= 0 && k < static_cast<int64_t>(length); k += step) {
    // The accumulator may be a fresh value from the last call that only this local holds, so it is
    // rooted while the element is read and the callback runs. The root is made anew on each pass
    // because the accumulator changes.
    ScopedValueRoot keep(accumulator);
    const ztval arguments[] = {accumulator, ElementAt(self.value, static_cast<uint32_t>(k)),
                               MakeInt32Value(static_cast<int32_t>(k)), self.value};
    accumulator = JS_Call(kUndefinedValue, callbackfn, 4, arguments);
  }
  return accumulator;
}

// The result is created before the first callback and has the length read at the start, so what
// callbacks do later can't change how many elements are visited.
ztval Map(This self, ArgOrUndefined callbackfn, ArgOrUndefined this_arg) {
  TypedArrayView* view = RequireTypedArray(self.value);
  RequireAttached(view);
  RequireCallable(callbackfn, "ES2020 - 22.2.3.19 - 4");
  const uint32_t length = view->length;
  const ztval t = CallbackThis(this_arg);
  const ztval count = MakeInt32Value(static_cast<int32_t>(length));
  // The species constructor may give a result of another element type, so the loop stores through
  // Set by index name and not by copying bytes.
  QXObjectBase* target = JS_TypedArraySpeciesCreate(ValueAsObject(self.value), 1, &count);
  const ScopedValueRoot keep(MakeObjectValue(target));
  for (uint32_t k = 0; k < length; ++k) {
    const ztval mapped = CallWithElement(callbackfn, t, ElementAt(self.value, k), k, self.value);
    target->Set(InternIndexName(k), mapped);
  }
  return MakeObjectValue(target);
}

// Works in two passes because the result must be created with its final length, known only after
// the last callback. Keeping the odd values of 5, 8, 11 collects 5 and 11, creates a target of
// length 2 and writes indices 0 and 1.
ztval Filter(This self, ArgOrUndefined callbackfn, ArgOrUndefined this_arg) {
  TypedArrayView* view = RequireTypedArray(self.value);
  RequireAttached(view);
  RequireCallable(callbackfn, "ES2020 - 22.2.3.9 - 4");
  const uint32_t length = view->length;
  const ztval t = CallbackThis(this_arg);
  ECMAList* kept = NewECMAList();
  // The list is held only by a local while callbacks run, so it needs a root of its own.
  const ScopedValueRoot keep_list(MakeTaggedNativeValue(kept));
  for (uint32_t k = 0; k < length; ++k) {
    const ztval element = ElementAt(self.value, k);
    if (JS_ToBoolean(CallWithElement(callbackfn, t, element, k, self.value))) kept->Append(element);
  }
  const ztval count = MakeInt32Value(static_cast<int32_t>(kept->values.size()));
  QXObjectBase* target = JS_TypedArraySpeciesCreate(ValueAsObject(self.value), 1, &count);
  for (size_t n = 0; n < kept->values.size(); ++n) target->Set(InternIndexName(static_cast<int64_t>(n)), kept->values[n]);
  return MakeObjectValue(target);
}

// ---- Searches

bool Includes(This self, Rest args) {
  const int32_t argc = args.count;
  const ztval* argv = args.words;
  const uint32_t length = WalkLength(self.value);
  // Leaves before the start index is converted, so on an empty array a valueOf on that argument
  // doesn't run.
  if (length == 0) return false;
  const ztval search = argc > 0 ? argv[0] : kUndefinedValue;
  int64_t n = argc > 1 ? JS_ToInteger(argv[1]) : 0;
  // A negative start counts from the end and stops at 0: with length 5, -2 gives 3 and -9 gives 0.
  // A start past the end needs no clamp, since the loop then doesn't run.
  if (n < 0) n = std::max<int64_t>(length + n, 0);
  for (int64_t k = n; k < static_cast<int64_t>(length); ++k) {
    if (JS_StrictEqualityComparison(ElementAt(self.value, static_cast<uint32_t>(k)), search)) return true;
  }
  return false;
}

// Scans upward and returns the first match; -1 stands both for an empty array and for no match.
int32_t IndexOf(This self, ArgOrUndefined search, ArgOrUndefined from_index) {
  const uint32_t length = WalkLength(self.value);
  if (length == 0) return -1;
  int64_t n = from_index.value == kUndefinedValue ? 0 : JS_ToInteger(from_index);
  if (n < 0) n = std::max<int64_t>(length + n, 0);
  for (int64_t k = n; k < static_cast<int64_t>(length); ++k) {
    if (JS_StrictEqualityComparison(ElementAt(self.value, static_cast<uint32_t>(k)), search)) {
      return static_cast<int32_t>(k);
    }
  }
  return -1;
}

// Scans downward from the start index, so the match with the highest index at or below it wins.
int32_t LastIndexOf(This self, ArgOrUndefined search, ArgOrUndefined from_index) {
  const uint32_t length = WalkLength(self.value);
  if (length == 0) return -1;
  // The subtraction is done on an unsigned length and relies on the empty case having returned
  // above.
  int64_t n = from_index.value == kUndefinedValue ? length - 1 : JS_ToInteger(from_index);
  // Unlike in the upward searches, a negative result isn't raised to 0. With length 5, -2 gives 3,
  // while -9 gives -4, so the loop doesn't run and the answer is -1. A start past the end is
  // lowered to the last index.
  n = n < 0 ? static_cast<int64_t>(length) + n : std::min<int64_t>(n, length - 1);
  for (int64_t k = n; k >= 0; --k) {
    if (JS_StrictEqualityComparison(ElementAt(self.value, static_cast<uint32_t>(k)), search)) {
      return static_cast<int32_t>(k);
    }
  }
  return -1;
}

// ---- Text

ztval Join(This self, ArgOrUndefined separator) {
  // The separator is converted before the length is read and also for an empty array, so script in
  // its toString runs in every case.
  const std::string sep = separator.value == kUndefinedValue ? "," : JS_ToString(separator)->text();
  const uint32_t length = WalkLength(self.value);
  std::string out;
  for (uint32_t k = 0; k < length; ++k) {
    if (k > 0) out += sep;
    const ztval element = ElementAt(self.value, k);
    if (element == kUndefinedValue || element == kNullValue || element == kUnsetValue) continue;
    out += JS_ToString(element)->view();
  }
  return MakeStringValueFromStdString(std::move(out));
}

// Both arguments are ignored and the separator is a fixed comma.
ztval ToLocaleString(This self, ArgOrUndefined, ArgOrUndefined) {
  const uint32_t length = WalkLength(self.value);
  std::string out;
  for (uint32_t k = 0; k < length; ++k) {
    if (k > 0) out += ",";
    const ztval element = ElementAt(self.value, k);
    if (element == kUndefinedValue || element == kNullValue) continue;
    QXObjectBase* object = JS_ToObject(element);
    // The object made for this element has no other holder, so it is rooted across the property
    // lookup and the call, both of which can run script.
    const ScopedValueRoot keep(MakeObjectValue(object));
    const ztval method = object->Get(InternName("toLocaleString"));
    // An element without a callable method adds no text, but its comma has already been written.
    if (!JS_IsCallable(method)) continue;
    // The method is looked up on the object but called with the element itself as this.
    out += JS_ToString(JS_Call(element, method, 0, nullptr))->view();
  }
  return MakeStringValueFromStdString(std::move(out));
}

// Looks up join on the receiver at call time, so a replaced join also changes toString. Without a
// callable join the text is built from the to-string tag: a tag of Int8Array gives [object
// Int8Array], and a tag that is no string gives [object Object].
ztval ToString(This self) {
  QXObjectBase* object = ValueAsObject(self.value);
  const ztval join = object->Get(InternName("join"));
  ztval result = kUndefinedValue;
  if (JS_IsCallable(join)) {
    result = JS_Call(self.value, join, 0, nullptr);
  } else {
    const ztval tag = object->Get(GetWellKnownSymbols().to_string_tag);
    const std::string name = ValueAsString(tag) ? ValueAsString(tag)->text() : "Object";
    result = MakeStringValueFromStdString("[object " + name + "]");
  }
  return ValueAsString(result) ? result : MakeStringValueFromCString("");
}

// The receiver is checked when the iterator is made, so a detached buffer raises here and not only
// at the first step.
template <ArrayIterationKind Kind>
ztval Iterate(This self) {
  RequireAttached(RequireTypedArray(self.value));
  return MakeObjectValue(CreateArrayIterator(ValueAsObject(self.value), Kind));
}

// ---- Copying and ordering

// The element's bytes in the store, or null when the range leaves it.
uint8_t* ElementBytes(TypedArrayView* view, uint64_t index, uint64_t count = 1) {
  ArrayBufferData* store = view->Bytes();
  const uint64_t size = static_cast<uint64_t>(view->type->element_size);
  const uint64_t begin = view->byte_offset + index * size;
  // The whole range is checked, not just its start. With byte offset 8, element size 4, index 3
  // and count 2, the range is bytes 20 to 28, so the store must hold at least 28 bytes.
  if (!store || begin + count * size > store->bytes.size()) return nullptr;
  return store->bytes.data() + begin;
}

// Converts the value once, before the range is worked out, so script behind the value runs a
// single time and runs before that of start and end.
ztval Fill(This self, ArgOrUndefined value, ArgOrUndefined start, ArgOrUndefined end) {
  TypedArrayView* view = RequireTypedArray(self.value);
  RequireAttached(view);
  const int64_t length = view->length;
  const ztval converted = ConvertForElement(*view->type, value);
  const ScopedValueRoot keep(converted);
  const int64_t k = start.value == kUndefinedValue ? 0 : Relative(start, length);
  const int64_t final = end.value == kUndefinedValue ? length : Relative(end, length);
  if (k >= final) return self.value;
  // The first element is written as an element, then its bytes are repeated over the rest.
  view->SetIndexed(static_cast<uint64_t>(k), converted);
  // Taken only after all conversions, because their script can detach the buffer and a pointer
  // fetched earlier could dangle. Asking for the whole range here covers every copy in the loop
  // below.
  uint8_t* first = ElementBytes(view, static_cast<uint64_t>(k), static_cast<uint64_t>(final - k));
  if (!first) ThrowTypeError("ES2020 - 9.4.5.10 - 6");
  const size_t size = static_cast<size_t>(view->type->element_size);
  const size_t total = static_cast<size_t>(final - k) * size;
  // The filled part doubles on each pass. Ten elements of 2 bytes make 20 bytes, and filled goes
  // 2, 4, 8, 16, 20. A chunk is never longer than the part already filled, so source and
  // destination don't overlap and memcpy may be used.
  for (size_t filled = size; filled < total;) {
    const size_t chunk = std::min(filled, total - filled);
    std::memcpy(first + filled, first, chunk);
    filled += chunk;
  }
  return self.value;
}

// Swaps raw bytes and converts nothing, so every bit pattern, NaN included, survives unchanged.
ztval Reverse(This self) {
  TypedArrayView* view = RequireTypedArray(self.value);
  const uint32_t length = view->length;
  if (length < 2) return self.value;
  uint8_t* bytes = ElementBytes(view, 0, length);
  if (!bytes) ThrowTypeError("ES2020 - 9.4.5.10 - 6");
  const size_t size = static_cast<size_t>(view->type->element_size);
  // Meets in the middle: length 5 swaps 0 with 4 and 1 with 3 and leaves 2 alone. The early return
  // for short arrays keeps length - 1 from wrapping.
  for (size_t lower = 0, upper = length - 1; lower < upper; ++lower, --upper) {
    std::swap_ranges(bytes + lower * size, bytes + (lower + 1) * size, bytes + upper * size);
  }
  return self.value;
}

// The sort's quicksort over indices lo..hi, run on an explicit stack of ranges, left range first. `at`
// reads an element, `swap` exchanges two, `less` says whether the first value orders before the pivot.
template <class Values>
void QuickSort(Values& values, int64_t length) {
  std::vector<std::pair<int64_t, int64_t>> ranges;
  // Both ends of a range are inclusive.
  ranges.emplace_back(0, length - 1);
  while (!ranges.empty()) {
    const auto [lo, hi] = ranges.back();
    ranges.pop_back();
    if (lo >= hi) continue;
    // The middle element becomes the pivot and waits at lo during the whole partition, which is
    // why Before can name it by index. An already sorted range is thus split near its middle.
    values.Swap(lo, lo + (hi - lo) / 2);
    int64_t last = lo;
    for (int64_t i = lo + 1; i <= hi; ++i) {
      // Before each step, lo + 1..last holds elements that order before the pivot and last + 1..i
      // - 1 those that don't. For 1, 5, 3, 2, 4 the pivot is 3; the pass leaves 3, 1, 2, 5, 4 with
      // last = 2, and the swap after the loop gives 2, 1, 3, 5, 4.
      if (values.Before(i, lo)) values.Swap(++last, i);
    }
    // Puts the pivot in its final place. Neither new range contains it, so ranges keep shrinking
    // and the sort ends even when a script comparator contradicts itself.
    values.Swap(lo, last);
    // Pushed first so that the left range is popped first. The order matters because a script
    // comparator can observe the sequence of its calls.
    ranges.emplace_back(last + 1, hi);
    ranges.emplace_back(lo, last - 1);
  }
}

// Doubles under the default comparator: -1 when x < y, 0 when equal, else 1 (NaN never orders first).
struct NumberValues {
  // Refers to the caller's vector, so the sort happens in place.
  std::vector<double>& v;
  void Swap(int64_t a, int64_t b) {
    if (a != b) std::swap(v[static_cast<size_t>(a)], v[static_cast<size_t>(b)]);
  }
  bool Before(int64_t i, int64_t pivot) { return v[static_cast<size_t>(i)] < v[static_cast<size_t>(pivot)]; }
};

// Elements read and written through the typed array on every step, compared by a script function or by
// the default comparator on BigInts.
struct ElementValues {
  ztval self;
  ztval comparefn;
  QXObjectBase* object() const { return ValueAsObject(self); }
  ztval At(int64_t i) { return object()->Get(InternIndexName(i)); }
  // Both values are read before either is written, and each is rooted because the property reads
  // and writes in between can run while only these locals hold them.
  void Swap(int64_t a, int64_t b) {
    if (a == b) return;
    const ztval va = At(a);
    const ScopedValueRoot keep_a(va);
    const ztval vb = At(b);
    const ScopedValueRoot keep_b(vb);
    object()->Set(InternIndexName(b), va);
    object()->Set(InternIndexName(a), vb);
  }
  // Reads the pivot again on every comparison, since a script comparator may have changed the
  // array since the last one.
  bool Before(int64_t i, int64_t pivot) {
    const ztval vi = At(i);
    const ScopedValueRoot keep_i(vi);
    const ztval vp = At(pivot);
    const ScopedValueRoot keep_p(vp);
    // Undefined orders after everything else and never reaches the comparator. Testing vi first
    // makes two undefined values count as equal.
    if (vi == kUndefinedValue) return false;
    if (vp == kUndefinedValue) return true;
    return Compare(vi, vp) < 0;
  }
  // Callers use only the sign. The default branch needs two comparisons to tell less, equal and
  // greater apart.
  int32_t Compare(ztval x, ztval y) {
    if (comparefn == kUndefinedValue) {
      if (JS_AbstractRelationalComparison(x, y, true) == MakeBoolValue(true)) return -1;
      return JS_AbstractEqualityComparison(x, y) ? 0 : 1;
    }
    return CallSortComparator(comparefn, x, y);
  }
};

// Takes one of two routes: numbers without a comparator are sorted in a vector of doubles and
// written back, while BigInts and script comparators work on the array itself at every step. A bad
// comparator is reported before a bad receiver.
ztval Sort(This self, ArgOrUndefined comparefn) {
  if (comparefn.value != kUndefinedValue && !JS_IsCallable(comparefn)) {
    ThrowTypeError("ES2020 - 22.2.3.26 - 1 - Could not call comparison function from TypedArray.prototype.sort");
  }
  TypedArrayView* view = RequireTypedArray(self.value);
  const int64_t length = view->length;
  if (length < 2) return self.value;
  const uint32_t kind = view->type->kind;
  // BigInt elements stay off this route because a double can't hold every 64-bit integer: 2^53 + 1
  // would round to 2^53.
  if (comparefn.value == kUndefinedValue && !IsBigIntElementType(kind)) {
    // The default comparator on numbers calls no script: the elements are sorted as doubles and written
    // back. Without NaN and negative zero every correct sort gives the quicksort's order.
    std::vector<double> values(static_cast<size_t>(length));
    bool plain = true;
    for (int64_t k = 0; k < length; ++k) {
      const double d = JS_ToNumber(view->GetIndexed(static_cast<uint64_t>(k)));
      // NaN breaks the strict weak ordering that std::sort requires. Negative zero compares equal
      // to zero yet can be told apart, so its place depends on the algorithm; either one sends the
      // array to QuickSort.
      plain = plain && !std::isnan(d) && !(d == 0 && std::signbit(d));
      values[static_cast<size_t>(k)] = d;
    }
    if (plain) {
      std::sort(values.begin(), values.end());
    } else {
      NumberValues numbers{values};
      QuickSort(numbers, length);
    }
    for (int64_t k = 0; k < length; ++k) {
      // Each value came from an element of this same type, so it converts back without loss.
      view->SetIndexed(static_cast<uint64_t>(k), MakeRealValue(values[static_cast<size_t>(k)]));
    }
    return self.value;
  }
  ElementValues elements{self.value, comparefn.value};
  QuickSort(elements, length);
  return self.value;
}

// Copies `count` bytes between stores, each range kept inside its store.
void CopyBytes(ArrayBufferData* from, uint64_t from_index, ArrayBufferData* to, uint64_t to_index, uint64_t count) {
  if (!from || !to) ThrowTypeError("ES2020 - 9.4.5.10 - 6");
  // When either range passes the end of its store, nothing is copied at all, not a shortened part.
  if (from_index + count > from->bytes.size() || to_index + count > to->bytes.size()) return;
  // memmove is needed because CopyWithin passes the same store twice, often with overlapping
  // ranges.
  std::memmove(to->bytes.data() + to_index, from->bytes.data() + from_index, static_cast<size_t>(count));
}

// All checks come before the first write, so a refused call leaves the target as it was. Equal
// element types are copied as bytes; different ones are converted element by element.
ztval SetFromTypedArray(TypedArrayView* target, int64_t target_offset, TypedArrayView* source) {
  if (target_offset < 0) ThrowRangeError("ES2020 - 22.2.3.23.2 - 6");
  if (target->Detached()) ThrowTypeError("ES2020 - 22.2.3.23.2 - 8");
  if (source->Detached()) ThrowTypeError("ES2020 - 22.2.3.23.2 - 11");
  const int64_t source_length = source->length;
  // A target of length 10 takes 4 elements at offset 6, but not at offset 7.
  if (source_length + target_offset > target->length) ThrowRangeError("ES2020 - 22.2.3.23.2 - 21");
  if (IsBigIntElementType(source->type->kind) != IsBigIntElementType(target->type->kind)) {
    ThrowTypeError("ES2020 - 22.2.3.23.2 - 22");
  }
  const uint64_t source_size = static_cast<uint64_t>(source->type->element_size);
  const uint64_t target_size = static_cast<uint64_t>(target->type->element_size);
  const uint64_t target_index = target->byte_offset + static_cast<uint64_t>(target_offset) * target_size;
  if (source->type->kind == target->type->kind) {
    // memmove copies overlapping ranges as they were before the copy.
    CopyBytes(source->Bytes(), source->byte_offset, target->Bytes(), target_index,
              static_cast<uint64_t>(source_length) * source_size);
    return kUndefinedValue;
  }
  // Different kinds over the same store: the source range is copied out first.
  QXObjectBase* source_buffer = source->buffer;
  uint64_t source_index = source->byte_offset;
  // Writing while reading could destroy source elements not yet read. With a Float64 target over a
  // Uint8 source at the same offset, the first write covers source elements 0 to 7.
  if (source->Bytes() == target->Bytes()) {
    source_buffer = JS_CloneArrayBuffer(source->buffer, source->byte_offset,
                                        static_cast<int64_t>(source_length * source_size), ArrayBufferConstructor());
    // The clone begins at the source range's first byte, so the view's own offset no longer
    // applies.
    source_index = 0;
  }
  const ScopedValueRoot keep(MakeObjectValue(source_buffer));
  for (int64_t k = 0; k < source_length; ++k) {
    const ztval v = JS_GetValueFromBuffer(source_buffer, static_cast<uint32_t>(source_index + k * source_size),
                                          *source->type);
    JS_SetValueInBuffer(target->buffer, static_cast<uint32_t>(target_index + k * target_size), *target->type, v);
  }
  return kUndefinedValue;
}

// Reads the source by index name, so getters can run between writes. The length is read once at
// the start, and elements written before a later failure stay written.
ztval SetFromArrayLike(TypedArrayView* target, int64_t target_offset, QXObjectBase* source) {
  if (target_offset < 0) ThrowRangeError("ES2020 - 22.2.3.23.1 - 6");
  if (target->Detached()) ThrowTypeError("ES2020 - 22.2.3.23.1 - 8");
  const int64_t source_length = JS_LengthOfArrayLike(source);
  if (source_length + target_offset > target->length) ThrowRangeError("ES2020 - 22.2.3.23.1 - 16");
  const uint64_t size = static_cast<uint64_t>(target->type->element_size);
  for (int64_t k = 0; k < source_length; ++k) {
    const ztval v = ConvertForElement(*target->type, source->Get(InternIndexName(k)));
    // Repeated for each element because both the property read and the conversion above can run
    // script that detaches the buffer.
    if (target->Detached()) ThrowTypeError("ES2020 - 9.4.5.10 - 6");
    const uint64_t index = target->byte_offset + static_cast<uint64_t>(target_offset + k) * size;
    JS_SetValueInBuffer(target->buffer, static_cast<uint32_t>(index), *target->type, v);
  }
  return kUndefinedValue;
}

ztval Set(This self, ArgOrUndefined source_value, ArgOrUndefined offset) {
  QXObjectBase* source = nullptr;
  try {
    source = JS_ToObject(source_value);
  } catch (const ZTScriptException&) {
    // A source that can't become an object is reported as an argument error in place of the script
    // error from the conversion.
    RaiseArgumentError("set", "arrayOrTypedArray");
  }
  TypedArrayView* target = RequireTypedArray(self.value);
  // The offset is narrowed to a signed 32-bit number. A negative one passes here and is refused by
  // the range check that opens both helpers.
  const int64_t target_offset =
      offset.value == kUndefinedValue ? 0 : static_cast<int32_t>(static_cast<uint32_t>(JS_ToInteger(offset)));
  if (TypedArrayView* typed = TypedArrayOf(MakeObjectValue(source))) {
    return SetFromTypedArray(target, target_offset, typed);
  }
  return SetFromArrayLike(target, target_offset, source);
}

ztval Slice(This self, ArgOrUndefined start, ArgOrUndefined end) {
  TypedArrayView* view = RequireTypedArray(self.value);
  RequireAttached(view);
  const int64_t length = view->length;
  int64_t k = start.value == kUndefinedValue ? 0 : Relative(start, length);
  const int64_t final = end.value == kUndefinedValue ? length : Relative(end, length);
  // An end before the start gives an empty result, not an error.
  const int64_t count = std::max<int64_t>(final - k, 0);
  const ztval count_value = MakeInt32Value(static_cast<int32_t>(count));
  QXObjectBase* target_object = JS_TypedArraySpeciesCreate(ValueAsObject(self.value), 1, &count_value);
  TypedArrayView* target = TypedArrayOf(MakeObjectValue(target_object));
  // The species constructor may choose another element type, and then raw bytes would be wrong, so
  // each element is read and stored with conversion.
  if (target->type->kind != view->type->kind) {
    const ScopedValueRoot keep(MakeObjectValue(target_object));
    for (int64_t n = 0; k < final; ++k, ++n) target_object->Set(InternIndexName(n), ElementAt(self.value, static_cast<uint32_t>(k)));
  } else if (count > 0) {
    // Checked a second time because the argument conversions and the species constructor can run
    // script that detaches the buffer.
    if (view->Detached()) ThrowTypeError("ES2020 - 22.2.3.24 - 15.b");
    const uint64_t size = static_cast<uint64_t>(view->type->element_size);
    // For slice(-3) on 8 elements of 2 bytes at byte offset 4, k is 5 and count is 3, so 6 bytes
    // are copied starting at byte 14.
    CopyBytes(view->Bytes(), view->byte_offset + static_cast<uint64_t>(k) * size, target->Bytes(),
              target->byte_offset, static_cast<uint64_t>(count) * size);
  }
  return MakeObjectValue(target_object);
}

// Copies no elements: the constructor receives the same buffer with a new byte offset and length,
// so writes through either view show in the other.
ztval Subarray(This self, ArgOrUndefined begin, ArgOrUndefined end) {
  TypedArrayView* view = RequireTypedArray(self.value);
  const int64_t length = view->length;
  const int64_t n = static_cast<int32_t>(static_cast<uint32_t>(JS_ToInteger(begin)));
  const int64_t begin_index = n < 0 ? std::max<int64_t>(length + n, 0) : std::min(n, length);
  const int64_t end_index = end.value == kUndefinedValue ? length : Relative(end, length);
  const int64_t new_length = std::max<int64_t>(end_index - begin_index, 0);
  // The offset counts from the start of the buffer, so the view's own offset is included. For
  // subarray(2, 5) on 4-byte elements at byte offset 8, the new view starts at byte 16 with length
  // 3.
  const int64_t begin_byte = view->byte_offset + begin_index * view->type->element_size;
  const ztval arguments[] = {MakeObjectValue(view->buffer), MakeInt32Value(static_cast<int32_t>(begin_byte)),
                             MakeInt32Value(static_cast<int32_t>(new_length))};
  return MakeObjectValue(JS_TypedArraySpeciesCreate(ValueAsObject(self.value), 3, arguments));
}

ztval CopyWithin(This self, ArgOrUndefined target, ArgOrUndefined start, ArgOrUndefined end) {
  TypedArrayView* view = RequireTypedArray(self.value);
  RequireAttached(view);
  const int64_t length = JS_LengthOfArrayLike(ValueAsObject(self.value));
  const int64_t to = Relative(target, length);
  const int64_t from = Relative(start, length);
  const int64_t final = end.value == kUndefinedValue ? length : Relative(end, length);
  // Limited by both the source range and the room after the target index. With length 10,
  // copyWithin(7, 0, 5) copies min(5, 3) = 3 elements. An end before the start makes this
  // negative, and nothing is copied.
  const int64_t count = std::min(final - from, length - to);
  if (count > 0) {
    // The index conversions above can run script, so the check made on entry no longer proves that
    // the buffer is attached.
    if (view->Detached()) ThrowTypeError("ES2020 - 22.2.3.5 - 11.c");
    const uint64_t size = static_cast<uint64_t>(view->type->element_size);
    ArrayBufferData* store = view->Bytes();
    CopyBytes(store, view->byte_offset + static_cast<uint64_t>(from) * size, store,
              view->byte_offset + static_cast<uint64_t>(to) * size, static_cast<uint64_t>(count) * size);
  }
  return self.value;
}

// ---- The family

KeyId IteratorSymbol() { return GetWellKnownSymbols().iterator; }
constexpr uint8_t kAttrClassMember = 102;

// Puts every entry on the same prototype with the same attributes, leaving the table to state only
// body, names and length.
template <auto Body, FixedString Name, FixedString... Args>
constexpr Builtin Method(int32_t length) {
  return Bind<Body, Name, Args...>().On(TypedArrayPrototype).WithAttributes(kAttrClassMember).WithLength(length);
}

// The iterator entry reuses the body of values and gets its key through a function, because the
// table is constant while the symbol is looked up at run time. Names in brackets belong to bodies
// that take Rest and inspect the argument count themselves.
constexpr Builtin kTypedArrayMethodBuiltins[] = {
    Method<Walker<Walk::Every>, "every", "callbackfn", "thisArg">(2),
    Method<Walker<Walk::Some>, "some", "callbackfn", "thisArg">(2),
    Method<Walker<Walk::ForEach>, "forEach", "callbackfn", "thisArg">(2),
    Method<Walker<Walk::Find>, "find", "predicate", "thisArg">(2),
    Method<Walker<Walk::FindIndex>, "findIndex", "predicate", "thisArg">(2),
    Method<Reduce<false>, "reduce", "callbackfn", "[initialValue]">(2),
    Method<Reduce<true>, "reduceRight", "callbackfn", "[initialValue]">(2),
    Method<Map, "map", "callbackfn", "thisArg">(2),
    Method<Filter, "filter", "callbackfn", "thisArg">(2),
    Method<Includes, "includes", "searchElement", "[fromIndex]">(2),
    Method<IndexOf, "indexOf", "searchElement", "fromIndex">(2),
    Method<LastIndexOf, "lastIndexOf", "searchElement", "fromIndex">(2),
    Method<Join, "join", "separator">(1),
    Method<ToLocaleString, "toLocaleString", "reserved1", "reserved2">(2),
    Method<ToString, "toString">(0),
    Method<Iterate<ArrayIterationKind::Key>, "keys">(0),
    Method<Iterate<ArrayIterationKind::Value>, "values">(0),
    Method<Iterate<ArrayIterationKind::KeyValue>, "entries">(0),
    Method<Iterate<ArrayIterationKind::Value>, "@@iterator">(0)
        .WithKey(IteratorSymbol)
        .WithFunctionName("[Symbol.iterator]"),
    Method<Fill, "fill", "value", "start", "end">(3),
    Method<Reverse, "reverse">(0),
    Method<Sort, "sort", "comparefn">(1),
    Method<Set, "set", "arrayOrTypedArray", "offset">(2),
    Method<Slice, "slice", "start", "end">(2),
    Method<Subarray, "subarray", "begin", "end">(2),
    Method<CopyWithin, "copyWithin", "target", "start", "end">(3),
};

}  // namespace

// The extern is needed because a const object at namespace scope would otherwise have internal
// linkage and be invisible to other source files.
extern const BuiltinFamily kJSTypedArrayPrototypeFamily = {"TypedArray.prototype", FunctionLanguage::JavaScript,
                                                            MakeTypedArrayPrototype, kTypedArrayMethodBuiltins};

}  // namespace zt

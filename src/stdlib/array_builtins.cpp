// RegisterArrayBuiltins: the walk by offset and length, and the builtins that create, measure, read, write,
// grow, shrink, copy and compare arrays; then the family's table, all 41 rows in registration order.
#include "stdlib/array_builtins.h"

#include <math.h>

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "core/ztval.h"
#include "script/binding.h"
#include "script/registry.h"
#include "stdlib/stdlib.h"

namespace zt {

// ---- The walk

namespace {

// Truncation toward zero; NaN and reals outside the int32 range give the most negative int32.
int32_t TruncateToInt32(double d) {
  return (isnan(d) || d <= -2147483649.0 || d >= 2147483648.0) ? INT32_MIN : static_cast<int32_t>(d);
}

}  // namespace

IndexRange IndexRange::Normalise(int32_t n, std::optional<double> offset, std::optional<double> length) {
  const double wanted = length.value_or(static_cast<double>(n));
  int64_t s = offset ? TruncateToInt32(*offset) : 0;
  if (s < 0) s += n;
  s = std::clamp<int64_t>(s, 0, n);
  IndexRange r;
  if (wanted >= 0) {
    r.count = static_cast<int32_t>(std::min(wanted, static_cast<double>(n - s)));
  } else {
    // A backward walk from the end starts at the last element, not one past it.
    if (s == n) --s;
    r.step = -1;
    r.count = isnan(wanted) ? static_cast<int32_t>(s + 1) : static_cast<int32_t>(std::min(-wanted, static_cast<double>(s + 1)));
  }
  r.start = static_cast<int32_t>(s);
  return r;
}

int32_t WrapIndex(int32_t index, int32_t count) { return index < 0 ? index + count : index; }

namespace {

// Fill words of the family: the gaps insert leaves, and the new slots of resize and copy.
ztval RealZero() { return MakeRealValue(0.0); }
constexpr ztval kInt32Zero = MakeInt32Value(0);

// Positions from..to-1 receive `fill`. The highest is written first, so that an array that cannot grow
// that far refuses before any other work.
void FillGrowing(QXArray* array, int64_t from, int64_t to, ztval fill) {
  if (to <= from) return;
  SetAt(array, to - 1, fill);
  for (int64_t i = from; i < to - 1; ++i) SetAt(array, i, fill);
}

// Removes the walk's positions, moving the rest down over them.
void DeleteRange(QXArray* arr, std::optional<double> index, std::optional<double> count) {
  const int32_t n = LengthOf(arr);
  const IndexRange r = IndexRange::Normalise(n, index, count);
  const int64_t k = r.count;
  if (k <= 0) return;
  const int64_t low = r.step > 0 ? r.start : int64_t{r.start} - (k - 1);
  for (int64_t j = low; j + k < n; ++j) SetAt(arr, j, GetAt(arr, j + k));
  arr->SetLength(static_cast<uint64_t>(n - k));
}

// Deep equality, remembering every pair of arrays met: a pair met again counts as equal, so arrays that
// contain themselves compare in finite time. Any unequal pair ends the whole comparison, so a pair
// assumed equal while it was still being compared never decides a true result on its own.
class ArrayEquality {
 public:
  bool Equal(QXArray* a, QXArray* b) {
    if (!met_.insert({a, b}).second) return true;
    if (a->length() != b->length()) return false;
    if (depth_ == kMaxDepth) RaiseScriptError(ErrorKind::RangeError, kStackOverflowMessage);
    ++depth_;
    const double epsilon = GetVMState().real_epsilon;
    const int32_t n = LengthOf(a);
    for (int32_t i = 0; i < n; ++i) {
      const ztval x = GetAt(a, i);
      const ztval y = GetAt(b, i);
      QXArray* const inner_x = ValueAsArray(x);
      QXArray* const inner_y = ValueAsArray(y);
      const bool equal = inner_x && inner_y ? Equal(inner_x, inner_y) : CompareValues(x, y, epsilon, 0) == 0;
      if (!equal) return false;
    }
    --depth_;
    return true;
  }

 private:
  static constexpr int32_t kMaxDepth = 1000;

  struct PairHash {
    size_t operator()(const std::pair<QXArray*, QXArray*>& p) const {
      const auto x = reinterpret_cast<uintptr_t>(p.first);
      const auto y = reinterpret_cast<uintptr_t>(p.second);
      return std::hash<uintptr_t>()(x * 0x9E3779B97F4A7C15ull ^ y);
    }
  };
  std::unordered_set<std::pair<QXArray*, QXArray*>, PairHash> met_;
  int32_t depth_ = 0;
};

}  // namespace

// ---- Measuring

double array_length(ztval value) {
  const QXArray* array = ValueAsArray(value);
  return array ? static_cast<double>(array->length()) : 0.0;
}

double array_length_2d(ztval value, int32_t index) {
  QXArray* array = ValueAsArray(value);
  if (!array) return 0;
  const QXArray* inner = ValueAsArray(GetAt(array, index));
  return inner ? static_cast<double>(inner->length()) : 0.0;
}

bool array_equals(QXArray* arr1, QXArray* arr2) { return ArrayEquality().Equal(arr1, arr2); }

// ---- Creating

ztval array_create(int32_t length, std::optional<ztval> value) {
  const ztval fill = value.value_or(RealZero());
  ZTLArray* array = NewZTLArray(std::max(length, 0));
  for (int32_t i = 0; i < length; ++i) array->SetElement(static_cast<uint64_t>(i), fill);
  return array->ToValue();
}

ztval array_create_ext(Self self, int32_t size, CScriptRef* f) {
  ZTLArray* array = NewZTLArray(size);
  const ScopedValueRoot keep(array->ToValue());
  for (int32_t i = 0; i < size; ++i) SetAt(array, i, CallWithSelf(self, f, {MakeInt32Value(i)}));
  return array->ToValue();
}

// ---- Reading and writing

ztval array_get(QXArray* arr, int32_t index) { return GetAt(arr, index); }

void array_set(QXArray* arr, int32_t index, ztval value) { SetAt(arr, index, value); }

void array_push(QXArray* arr, Rest values) {
  for (int32_t i = 0; i < values.count; ++i) arr->Push(values[i]);
}

ztval array_pop(QXArray* arr) { return arr->Pop().value_or(kUndefinedValue); }

ztval array_shift(QXArray* arr) {
  if (LengthOf(arr) < 1) return kUndefinedValue;
  const ztval first = GetAt(arr, 0);
  DeleteRange(arr, 0.0, 1.0);
  return first;
}

ztval array_first(QXArray* arr) { return arr->length() == 0 ? kUndefinedValue : GetAt(arr, 0); }

ztval array_last(QXArray* arr) {
  return arr->length() == 0 ? kUndefinedValue : GetAt(arr, static_cast<int64_t>(arr->length()) - 1);
}

// ---- Growing and shrinking

void array_insert(QXArray* arr, double index, Rest values) {
  if (values.count == 0) RaiseErrorFormat("%s", "array_insert - Expected at least one value");
  const int64_t n = LengthOf(arr);
  int64_t i = TruncateToInt32(index);
  if (i < 0) i += n;
  if (i < 0) i = 0;
  const int64_t k = values.count;
  FillGrowing(arr, n, i, RealZero());
  for (int64_t j = n - 1; j >= i; --j) SetAt(arr, j + k, GetAt(arr, j));
  for (int64_t j = 0; j < k; ++j) SetAt(arr, i + j, values[static_cast<int32_t>(j)]);
}

void array_delete(QXArray* arr, double index, double count) { DeleteRange(arr, index, count); }

void array_resize(QXArray* arr, int32_t new_length) {
  if (new_length < 0) RaiseError("array_resize : new length cannot be negative");
  const int64_t old_length = static_cast<int64_t>(arr->length());
  if (new_length == old_length) return;
  if (new_length < old_length) {
    arr->SetLength(static_cast<uint64_t>(new_length));
    return;
  }
  FillGrowing(arr, old_length, new_length, kInt32Zero);
}

// The source positions are read before any store, so a copy within one array sees every element as it
// stood before the copy, whichever way the ranges overlap. Stores run from the highest position down.
void array_copy(QXArray* dest, int32_t dest_index, QXArray* src, double src_index, double length) {
  IndexRange r = IndexRange::Normalise(LengthOf(src), src_index, length);
  if (r.count <= 0) return;
  const int64_t a = WrapIndex(dest_index, LengthOf(dest));
  const int64_t d = LengthOf(dest);
  std::vector<ztval> copied;
  copied.reserve(static_cast<size_t>(r.count));
  while (r.count > 0) copied.push_back(GetAt(src, r.Next()));
  const int64_t end = a + static_cast<int64_t>(copied.size());
  if (d < end) FillGrowing(dest, std::max(d, int64_t{0}), end, kInt32Zero);
  for (int64_t j = static_cast<int64_t>(copied.size()) - 1; j >= 0; --j) {
    if (a + j >= 0) SetAt(dest, a + j, copied[static_cast<size_t>(j)]);
  }
}

// ---- The table

namespace {

constexpr Builtin kArrayBuiltins[] = {
    Bind<array_length, "array_length", "value">(),
    Bind<array_equals, "array_equals", "arr1", "arr2">(),
    Bind<array_create, "array_create", "length", "value">(),
    Bind<array_copy, "array_copy", "dest", "dest_index", "src", "src_index", "length">(),
    Bind<array_get, "array_get", "arr", "index">(),
    Bind<array_set, "array_set", "arr", "index", "value">(),
    Bind<array_push, "array_push", "arr", "...values">(),
    Bind<array_pop, "array_pop", "arr">(),
    Bind<array_shift, "array_shift", "arr">(),
    Bind<array_insert, "array_insert", "arr", "index", "...values">(),
    Bind<array_delete, "array_delete", "arr", "index", "count">(),
    Bind<array_sort, "array_sort", "arr", "order">(),
    Bind<array_resize, "array_resize", "arr", "new_length">(),
    Bind<array_length, "array_length_1d", "value">(),
    Bind<array_length_2d, "array_length_2d", "value", "index">(),
    Bind<array_length, "array_height_2d", "value">(),
    Bind<array_create_ext, "array_create_ext", "size", "f">(),
    Bind<array_find_index, "array_find_index", "arr", "f", "offset", "length">(),
    Bind<array_get_index, "array_get_index", "arr", "value", "offset", "length">(),
    Bind<array_contains, "array_contains", "arr", "value", "offset", "length">(),
    Bind<array_contains_ext, "array_contains_ext", "arr", "values", "matchAll", "offset", "length">(),
    Bind<array_any, "array_any", "arr", "f", "offset", "length">(),
    Bind<array_all, "array_all", "arr", "f", "offset", "length">(),
    Bind<array_foreach, "array_foreach", "arr", "f", "offset", "length">(),
    Bind<array_reduce, "array_reduce", "arr", "f", "value", "offset", "length">(),
    Bind<array_concat, "array_concat", "...arrays">(),
    Bind<array_union, "array_union", "...arrays">(),
    Bind<array_intersection, "array_intersection", "...arrays">(),
    Bind<array_filter, "array_filter", "arr", "f", "offset", "length">(),
    Bind<array_map, "array_map", "arr", "f", "offset", "length">(),
    Bind<array_unique, "array_unique", "arr", "offset", "length">(),
    Bind<array_copy_while, "array_copy_while", "arr", "f", "offset", "length">(),
    Bind<array_reverse, "array_reverse", "arr", "offset", "length">(),
    Bind<array_filter_ext, "array_filter_ext", "arr", "f", "offset", "length">(),
    Bind<array_map_ext, "array_map_ext", "arr", "f", "offset", "length">(),
    Bind<array_unique_ext, "array_unique_ext", "arr", "offset", "length">(),
    Bind<array_reverse_ext, "array_reverse_ext", "arr", "offset", "length">(),
    Bind<array_first, "array_first", "arr">(),
    Bind<array_last, "array_last", "arr">(),
    Bind<array_shuffle, "array_shuffle", "arr", "offset", "length">(),
    Bind<array_shuffle_ext, "array_shuffle_ext", "arr", "offset", "length">(),
};

}  // namespace

extern const BuiltinFamily kArrayFamily = {"Arrays", FunctionLanguage::Script, nullptr, kArrayBuiltins};

}  // namespace zt

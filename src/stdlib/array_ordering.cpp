// The array builtins that reorder an array (sort, shuffle, reverse) or treat arrays as sets of values
// (unique, concat, union, intersection), and the value table behind the set operations.
#include <math.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "core/ztval.h"
#include "script/registry.h"
#include "script/value_helpers.h"
#include "stdlib/array_builtins.h"
#include "stdlib/stdlib.h"

namespace zt {

// ---- The value table: open addressing over the members' hashes, linear probing

int32_t ValueTable::FindOrAdd(ztval v, bool& added) {
  const uint32_t hash = HashValue(v);
  if (2 * (members_.size() + 1) > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    const int32_t slot = slots_[s];
    if (slot == 0) {
      members_.push_back({v, hash, 0});
      slots_[s] = static_cast<int32_t>(members_.size());
      added = true;
      return static_cast<int32_t>(members_.size()) - 1;
    }
    const Member& m = members_[static_cast<size_t>(slot - 1)];
    if (m.hash == hash && CompareValues(m.value, v, kMatchTolerance, 0) == 0) {
      added = false;
      return slot - 1;
    }
  }
}

void ValueTable::Grow() {
  slots_.assign(slots_.empty() ? 16 : 2 * slots_.size(), 0);
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < members_.size(); ++i) {
    size_t s = members_[i].hash & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = static_cast<int32_t>(i + 1);
  }
}

namespace {

// ---- Sorting

// The three-way comparison of two inline reals as CompareValues makes it: -2 when unordered.
int32_t CompareInlineReals(ztval x, ztval y, double epsilon) {
  const double a = AsInlineDouble(x);
  const double b = AsInlineDouble(y);
  const double d = a - b;
  if (isnan(d)) return isinf(a) && a == b ? 0 : -2;
  if (fabs(d) <= epsilon) return 0;
  return d > 0 ? 1 : -1;
}

// Ascending: a before b when a compares below b or the two are unordered. Descending: when a compares
// above b.
struct AscendingOrder {
  double epsilon;
  bool operator()(ztval a, ztval b) const {
    // Fast path: two inline reals.
    if (IsInlineDouble(a) && IsInlineDouble(b)) return CompareInlineReals(a, b, epsilon) < 0;
    return CompareValuesAscending(a, b) == -1;
  }
};

struct DescendingOrder {
  double epsilon;
  bool operator()(ztval a, ztval b) const {
    if (IsInlineDouble(a) && IsInlineDouble(b)) return CompareInlineReals(a, b, epsilon) == 1;
    return CompareValuesDescending(a, b) == -1;
  }
};

// The script's comparison function, with the calling instance as this: a before b when its result
// truncates to a negative int32.
struct FunctionOrder {
  ztval self;
  ztval function;
  bool operator()(ztval a, ztval b) const { return CallComparator(self, function, a, b) == -1; }
};

// Introsort over words that moves elements only by swaps, so every element stays in the range (and
// reachable) at every comparison, and whatever the order answers, even inconsistently, every index
// stays inside the range and the sort ends with a permutation of its input.
template <class Order>
class Introsort {
 public:
  Introsort(ztval* words, const Order& less) : a_(words), less_(less) {}

  void Sort(ptrdiff_t n) {
    int depth = 0;
    for (ptrdiff_t m = n; m > 1; m >>= 1) depth += 2;
    Sort(0, n, depth);
  }

 private:
  static constexpr ptrdiff_t kInsertionSortMax = 32;

  void Swap(ptrdiff_t i, ptrdiff_t j) { std::swap(a_[i], a_[j]); }
  bool Less(ptrdiff_t i, ptrdiff_t j) { return less_(a_[i], a_[j]); }

  void Sort(ptrdiff_t lo, ptrdiff_t hi, int depth) {
    while (hi - lo > kInsertionSortMax) {
      if (depth == 0) {
        HeapSort(lo, hi);
        return;
      }
      --depth;
      const ptrdiff_t p = Partition(lo, hi);
      // The smaller side recursively, the larger by the loop: the native stack stays logarithmic.
      if (p - lo < hi - (p + 1)) {
        Sort(lo, p, depth);
        lo = p + 1;
      } else {
        Sort(p + 1, hi, depth);
        hi = p;
      }
    }
    InsertionSort(lo, hi);
  }

  void InsertionSort(ptrdiff_t lo, ptrdiff_t hi) {
    for (ptrdiff_t i = lo + 1; i < hi; ++i) {
      for (ptrdiff_t j = i; j > lo && Less(j, j - 1); --j) Swap(j, j - 1);
    }
  }

  // The median of the first, middle and last elements is the pivot, at lo; Hoare's scheme with both
  // scans bounded, then the pivot goes to its place, which is returned.
  ptrdiff_t Partition(ptrdiff_t lo, ptrdiff_t hi) {
    MedianToFirst(lo, lo + 1, lo + (hi - lo) / 2, hi - 1);
    ptrdiff_t i = lo + 1;
    ptrdiff_t j = hi - 1;
    for (;;) {
      while (i <= j && Less(i, lo)) ++i;
      while (i <= j && Less(lo, j)) --j;
      if (i >= j) break;
      Swap(i, j);
      ++i;
      --j;
    }
    Swap(lo, j);
    return j;
  }

  void MedianToFirst(ptrdiff_t lo, ptrdiff_t x, ptrdiff_t y, ptrdiff_t z) {
    if (Less(x, y)) {
      if (Less(y, z)) {
        Swap(lo, y);
      } else if (Less(x, z)) {
        Swap(lo, z);
      } else {
        Swap(lo, x);
      }
    } else if (Less(x, z)) {
      Swap(lo, x);
    } else if (Less(y, z)) {
      Swap(lo, z);
    } else {
      Swap(lo, y);
    }
  }

  void HeapSort(ptrdiff_t lo, ptrdiff_t hi) {
    const ptrdiff_t n = hi - lo;
    for (ptrdiff_t root = n / 2 - 1; root >= 0; --root) SiftDown(lo, root, n);
    for (ptrdiff_t end = n - 1; end > 0; --end) {
      Swap(lo, lo + end);
      SiftDown(lo, 0, end);
    }
  }

  void SiftDown(ptrdiff_t base, ptrdiff_t root, ptrdiff_t n) {
    for (;;) {
      ptrdiff_t child = 2 * root + 1;
      if (child >= n) return;
      if (child + 1 < n && Less(base + child, base + child + 1)) ++child;
      if (!Less(base + root, base + child)) return;
      Swap(base + root, base + child);
      root = child;
    }
  }

  ztval* a_;
  const Order& less_;
};

// Writes a sorted word back at a position: straight into a dense store (an accessor element of a
// JavaScript array moves as a value; its setter is not called), else by a growing store, so that an
// array the comparison function shrank gets its elements back.
void StoreSorted(QXArray* arr, uint64_t i, ztval v) {
  ArrayStorage& store = arr->storage;
  if (store.kind == ArrayStorage::kDense && i < store.length && i < store.dense.size()) {
    WriteBarrierValue(arr, v);
    store.dense[i] = v;
    return;
  }
  arr->SetElementGrow(i, v);
}

// ---- Slices

// The positions of a walk in ascending order, from `low`.
int64_t LowestPosition(const IndexRange& r) {
  return r.step > 0 ? r.start : int64_t{r.start} - (r.count - 1);
}

ZTLArray* NewFilledArray(const std::vector<ztval>& values) { return NewZTLArrayFromVector(values); }

// The first occurrences of the walk's elements, in walk order.
std::vector<ztval> FirstOccurrences(QXArray* arr, IndexRange r) {
  ValueHashSet seen;
  std::vector<ztval> kept;
  while (r.count > 0) {
    const ztval e = GetAt(arr, r.Next());
    if (seen.Insert(e)) kept.push_back(e);
  }
  return kept;
}

QXArray* ArgumentArray(ztval v, const char* refusal, ErrorKind kind) {
  QXArray* array = ValueAsArray(v);
  if (!array) RaiseScriptError(kind, refusal);
  return array;
}

}  // namespace

// The elements are sorted in a rooted copy and written back only after the last comparison: a
// comparison function that throws leaves the array as it was, and one that shrinks, grows or collects
// loses no element.
void array_sort(Self self, QXArray* arr, ztval order) {
  if (arr->IsSparse()) arr->storage.MakeDense();
  const size_t n = std::min<uint64_t>(arr->length(), arr->storage.dense.size());
  ZTLArray* copy = NewZTLArray(0);
  const ScopedValueRoot keep(copy->ToValue());
  copy->storage.dense.resize(n);
  if (n > 0) std::memcpy(copy->storage.dense.data(), arr->storage.dense.data(), n * sizeof(ztval));
  copy->storage.length = n;
  ztval* words = copy->storage.dense.data();
  const ptrdiff_t count = static_cast<ptrdiff_t>(n);
  if (IsCallableValue(order)) {
    const FunctionOrder less{MakeObjectValue(self.object), order};
    Introsort(words, less).Sort(count);
  } else if (const double epsilon = GetVMState().real_epsilon; ValueToBool(order)) {
    Introsort(words, AscendingOrder{epsilon}).Sort(count);
  } else {
    Introsort(words, DescendingOrder{epsilon}).Sort(count);
  }
  for (size_t i = 0; i < n; ++i) StoreSorted(arr, i, copy->storage.dense[i]);
}

ztval array_shuffle(QXArray* arr, OptionalReal offset, OptionalReal length) {
  const IndexRange r = IndexRange::Normalise(LengthOf(arr), offset, length);
  const int64_t low = LowestPosition(r);
  ZTLArray* out = NewZTLArray(r.count);
  for (int32_t k = 0; k < r.count; ++k) out->SetElement(static_cast<uint64_t>(k), GetAt(arr, low + k));
  for (int32_t c = r.count; c >= 1; --c) {
    const int64_t d = RandomInt(c);
    const ztval top = GetAt(out, c - 1);
    SetAt(out, c - 1, GetAt(out, d));
    SetAt(out, d, top);
  }
  return out->ToValue();
}

ztval array_shuffle_ext(QXArray* arr, OptionalReal offset, OptionalReal length) {
  const IndexRange r = IndexRange::Normalise(LengthOf(arr), offset, length);
  const int64_t low = LowestPosition(r);
  for (int32_t n = r.count; n >= 1; --n) {
    const int64_t m = RandomInt(n);
    const ztval top = GetAt(arr, low + n - 1);
    const ztval drawn = GetAt(arr, low + m);
    SetAt(arr, low + n - 1, drawn);
    SetAt(arr, low + m, top);
  }
  return arr->ToValue();
}

ztval array_reverse(QXArray* arr, OptionalReal offset, OptionalReal length) {
  IndexRange r = IndexRange::Normalise(LengthOf(arr), offset, length);
  ZTLArray* out = NewZTLArray(r.count);
  for (int32_t k = r.count - 1; k >= 0; --k) out->SetElement(static_cast<uint64_t>(k), GetAt(arr, r.Next()));
  return out->ToValue();
}

double array_reverse_ext(QXArray* arr, OptionalReal offset, OptionalReal length) {
  const IndexRange r = IndexRange::Normalise(LengthOf(arr), offset, length);
  int64_t i = r.start;
  int64_t j = int64_t{r.start} + int64_t{r.count - 1} * r.step;
  for (int32_t h = r.count / 2; h > 0; --h) {
    const ztval at_i = GetAt(arr, i);
    const ztval at_j = GetAt(arr, j);
    SetAt(arr, i, at_j);
    SetAt(arr, j, at_i);
    i += r.step;
    j -= r.step;
  }
  return r.count;
}

ztval array_unique(QXArray* arr, OptionalReal offset, OptionalReal length) {
  return NewFilledArray(FirstOccurrences(arr, IndexRange::Normalise(LengthOf(arr), offset, length)))->ToValue();
}

// The first occurrences go back over the walk from its start; the walk's later positions keep their
// contents and the length does not change.
double array_unique_ext(QXArray* arr, OptionalReal offset, OptionalReal length) {
  IndexRange r = IndexRange::Normalise(LengthOf(arr), offset, length);
  const std::vector<ztval> kept = FirstOccurrences(arr, r);
  for (const ztval v : kept) SetAt(arr, r.Next(), v);
  return static_cast<double>(kept.size());
}

ztval array_concat(int32_t argc, const ztval* argv) {
  int64_t total = 0;
  for (int32_t k = 0; k < argc; ++k) {
    total += ArgumentArray(argv[k], "array_concat : argument is not an array", ErrorKind::TypeError)->length();
  }
  ZTLArray* out = NewZTLArray(total);
  uint64_t next = 0;
  for (int32_t k = 0; k < argc; ++k) {
    QXArray* array = ValueAsArray(argv[k]);
    const int32_t n = LengthOf(array);
    for (int32_t i = 0; i < n; ++i) out->SetElement(next++, GetAt(array, i));
  }
  return out->ToValue();
}

ztval array_union(int32_t argc, const ztval* argv) {
  ValueHashSet seen;
  std::vector<ztval> kept;
  for (int32_t k = 0; k < argc; ++k) {
    QXArray* array = ArgumentArray(argv[k], "array_union : argument is not an array", ErrorKind::Error);
    const int32_t n = LengthOf(array);
    for (int32_t i = 0; i < n; ++i) {
      const ztval e = GetAt(array, i);
      if (seen.Insert(e)) kept.push_back(e);
    }
  }
  return NewFilledArray(kept)->ToValue();
}

// Each value's counter says through how many of the arguments so far it has been present without a
// gap; the first argument's walk then emits those present in all, once each.
ztval array_intersection(int32_t argc, const ztval* argv) {
  if (argc < 2) RaiseError("array_intersection :: needs at least 2 arguments to operate on");
  ValueCountMap counters;
  for (int32_t k = 0; k < argc; ++k) {
    QXArray* array = ArgumentArray(argv[k], "array_intersection : argument is not an array", ErrorKind::Error);
    const int32_t n = LengthOf(array);
    for (int32_t i = 0; i < n; ++i) {
      int32_t& counter = counters[GetAt(array, i)];
      if (k == 1 || (k >= 2 && counter == k - 1)) counter = k;
    }
  }
  QXArray* first = ValueAsArray(argv[0]);
  std::vector<ztval> kept;
  const int32_t n = LengthOf(first);
  for (int32_t i = 0; i < n; ++i) {
    const ztval e = GetAt(first, i);
    int32_t& counter = counters[e];
    if (counter == argc - 1) {
      kept.push_back(e);
      counter = -1;
    }
  }
  return NewFilledArray(kept)->ToValue();
}

}  // namespace zt

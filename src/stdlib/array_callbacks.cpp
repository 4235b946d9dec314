// The array builtins that call a script function on each element of a walk, and those that search a walk
// for a value. Every walk is fixed before its first element is read: a function that changes the array
// does not move it.
#include <optional>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/gc_heap.h"
#include "core/ztval.h"
#include "stdlib/array_builtins.h"
#include "stdlib/stdlib.h"

namespace zt {
namespace {

bool Holds(ztval result) { return ValueToBool(result); }

bool Matches(ztval element, ztval value) { return CompareValues(element, value, kMatchTolerance, 0) == 0; }

// The first index of the walk whose element satisfies `test`, or -1.
template <class Test>
int32_t FindInWalk(QXArray* arr, OptionalReal offset, OptionalReal length, Test&& test) {
  IndexRange r = IndexRange::Normalise(LengthOf(arr), offset, length);
  while (r.count > 0) {
    const int32_t i = r.Next();
    if (test(GetAt(arr, i), i)) return i;
  }
  return -1;
}

int32_t FindValue(QXArray* arr, ztval value, OptionalReal offset, OptionalReal length) {
  return FindInWalk(arr, offset, length, [&](ztval e, int32_t) { return Matches(e, value); });
}

// A new array the size of the walk, holding what `step` (element, index, array, next position) stored,
// cut to the positions used; rooted while the function runs.
template <class Step>
ztval BuildFromWalk(QXArray* arr, OptionalReal offset, OptionalReal length, Step&& step) {
  IndexRange r = IndexRange::Normalise(LengthOf(arr), offset, length);
  ZTLArray* out = NewZTLArray(r.count);
  const ScopedValueRoot keep(out->ToValue());
  int32_t stored = 0;
  while (r.count > 0) {
    const int32_t i = r.Next();
    if (!step(GetAt(arr, i), i, out, stored)) break;
  }
  out->SetLength(static_cast<uint64_t>(stored));
  return out->ToValue();
}

}  // namespace

int32_t array_find_index(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length) {
  return FindInWalk(arr, offset, length, [&](ztval e, int32_t i) {
    return Holds(CallWithSelf(self, f, {e, MakeInt32Value(i)}));
  });
}

int32_t array_get_index(Self, QXArray* arr, ztval value, OptionalReal offset, OptionalReal length) {
  return FindValue(arr, value, offset, length);
}

bool array_contains(Self, QXArray* arr, ztval value, OptionalReal offset, OptionalReal length) {
  return FindValue(arr, value, offset, length) >= 0;
}

bool array_contains_ext(Self, QXArray* arr, QXArray* values, std::optional<bool> matchAll, OptionalReal offset,
                        OptionalReal length) {
  const bool all = matchAll.value_or(false);
  const int32_t n = LengthOf(values);
  int32_t found = 0;
  for (int32_t k = 0; k < n; ++k) {
    const bool matched = FindValue(arr, GetAt(values, k), offset, length) >= 0;
    if (matched && !all) return true;
    if (!matched && all) return false;
    if (matched) ++found;
  }
  return found > 0;
}

bool array_any(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length) {
  return array_find_index(self, arr, f, offset, length) >= 0;
}

bool array_all(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length) {
  return FindInWalk(arr, offset, length, [&](ztval e, int32_t i) {
           return !Holds(CallWithSelf(self, f, {e, MakeInt32Value(i)}));
         }) < 0;
}

void array_foreach(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length) {
  IndexRange r = IndexRange::Normalise(LengthOf(arr), offset, length);
  while (r.count > 0) {
    const int32_t i = r.Next();
    CallWithSelf(self, f, {GetAt(arr, i), MakeInt32Value(i)});
  }
}

// Without an initial value the walk's first element is the accumulator, read whether or not the walk
// has one: an empty script-language array raises "index out of range" there.
ztval array_reduce(Self self, QXArray* arr, CScriptRef* f, std::optional<ztval> initial, OptionalReal offset,
                   OptionalReal length) {
  IndexRange r = IndexRange::Normalise(LengthOf(arr), offset, length);
  ztval acc = initial ? *initial : GetAt(arr, r.Next());
  while (r.count > 0) {
    const int32_t i = r.Next();
    acc = CallWithSelf(self, f, {acc, GetAt(arr, i), MakeInt32Value(i)});
  }
  return acc;
}

ztval array_filter(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length) {
  return BuildFromWalk(arr, offset, length, [&](ztval e, int32_t i, ZTLArray* out, int32_t& stored) {
    if (Holds(CallWithSelf(self, f, {e, MakeInt32Value(i)}))) SetAt(out, stored++, e);
    return true;
  });
}

ztval array_map(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length) {
  return BuildFromWalk(arr, offset, length, [&](ztval e, int32_t i, ZTLArray* out, int32_t& stored) {
    SetAt(out, stored++, CallWithSelf(self, f, {e, MakeInt32Value(i)}));
    return true;
  });
}

ztval array_copy_while(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length) {
  return BuildFromWalk(arr, offset, length, [&](ztval e, int32_t i, ZTLArray* out, int32_t& stored) {
    if (!Holds(CallWithSelf(self, f, {e, MakeInt32Value(i)}))) return false;
    SetAt(out, stored++, e);
    return true;
  });
}

// The kept elements are packed from the walk's start in walk order; the rest of the walk keeps what it
// held.
double array_filter_ext(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length) {
  IndexRange r = IndexRange::Normalise(LengthOf(arr), offset, length);
  int64_t w = r.start;
  int32_t kept = 0;
  while (r.count > 0) {
    const int32_t i = r.Next();
    const ztval e = GetAt(arr, i);
    if (Holds(CallWithSelf(self, f, {e, MakeInt32Value(i)}))) {
      SetAt(arr, w, e);
      w += r.step;
      ++kept;
    }
  }
  return kept;
}

double array_map_ext(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length) {
  IndexRange r = IndexRange::Normalise(LengthOf(arr), offset, length);
  const int32_t visited = r.count > 0 ? r.count : 0;
  while (r.count > 0) {
    const int32_t i = r.Next();
    SetAt(arr, i, CallWithSelf(self, f, {GetAt(arr, i), MakeInt32Value(i)}));
  }
  return visited;
}

}  // namespace zt

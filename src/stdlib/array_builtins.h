// The array family's bodies, which three files share, and the helpers they have in common. The family's
// table (array_builtins.cpp) lists them in registration order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "core/arrays.h"
#include "core/function.h"
#include "core/ztval.h"
#include "script/binding.h"

namespace zt {

// ---- Element access by int32 index, widened with its sign as the arrays' virtual operations expect

inline ztval GetAt(QXArray* array, int64_t index) { return array->GetElement(static_cast<uint64_t>(index)); }
inline void SetAt(QXArray* array, int64_t index, ztval value) {
  array->SetElementGrow(static_cast<uint64_t>(index), value);
}
// The length as a walk counts it.
inline int32_t LengthOf(const QXArray* array) { return static_cast<int32_t>(array->length()); }

// f(args...) with the calling instance as this.
inline ztval CallWithSelf(Self self, CScriptRef* f, std::initializer_list<ztval> args) {
  return JS_CallObject(self.object, f, static_cast<int32_t>(args.size()), args.begin());
}

// ---- Value matching for the searches and the set operations: equal within a fixed 0.00001, whatever
// the real-comparison epsilon is.

inline constexpr double kMatchTolerance = 0.00001;

// Members are matched by HashValue and then CompareValues within the match tolerance, so values that
// compare equal but hash apart (1 and "1") stay distinct. Members keep their order of insertion.
class ValueTable {
 public:
  // The member equal to v, added (with count 0) when there is none; `added` tells which.
  int32_t FindOrAdd(ztval v, bool& added);
  int32_t& count(int32_t member) { return members_[static_cast<size_t>(member)].count; }

 private:
  struct Member {
    ztval value;
    uint32_t hash;
    int32_t count;
  };
  void Grow();

  std::vector<Member> members_;
  std::vector<int32_t> slots_;  // member index + 1; 0 is an empty slot
};

// A set of values: the first occurrence of each.
class ValueHashSet {
 public:
  // True when v was not yet a member.
  bool Insert(ztval v) {
    bool added = false;
    table_.FindOrAdd(v, added);
    return added;
  }

 private:
  ValueTable table_;
};

// A counter per value, 0 when first met.
class ValueCountMap {
 public:
  int32_t& operator[](ztval v) {
    bool added = false;
    return table_.count(table_.FindOrAdd(v, added));
  }

 private:
  ValueTable table_;
};

// ---- Bodies

using OptionalReal = std::optional<double>;

// Creating, measuring, reading, writing and copying.
double array_length(ztval value);
double array_length_2d(ztval value, int32_t index);
bool array_equals(QXArray* arr1, QXArray* arr2);
ztval array_create(int32_t length, std::optional<ztval> value);
ztval array_create_ext(Self self, int32_t size, CScriptRef* f);
ztval array_get(QXArray* arr, int32_t index);
void array_set(QXArray* arr, int32_t index, ztval value);
void array_push(QXArray* arr, Rest values);
ztval array_pop(QXArray* arr);
ztval array_shift(QXArray* arr);
void array_insert(QXArray* arr, double index, Rest values);
void array_delete(QXArray* arr, double index, double count);
void array_resize(QXArray* arr, int32_t new_length);
void array_copy(QXArray* dest, int32_t dest_index, QXArray* src, double src_index, double length);
ztval array_first(QXArray* arr);
ztval array_last(QXArray* arr);

// Callbacks and searches.
int32_t array_find_index(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length);
int32_t array_get_index(Self self, QXArray* arr, ztval value, OptionalReal offset, OptionalReal length);
bool array_contains(Self self, QXArray* arr, ztval value, OptionalReal offset, OptionalReal length);
bool array_contains_ext(Self self, QXArray* arr, QXArray* values, std::optional<bool> matchAll, OptionalReal offset,
                        OptionalReal length);
bool array_any(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length);
bool array_all(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length);
void array_foreach(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length);
ztval array_reduce(Self self, QXArray* arr, CScriptRef* f, std::optional<ztval> initial, OptionalReal offset,
                   OptionalReal length);
ztval array_filter(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length);
ztval array_map(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length);
ztval array_copy_while(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length);
double array_filter_ext(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length);
double array_map_ext(Self self, QXArray* arr, CScriptRef* f, OptionalReal offset, OptionalReal length);

// Ordering and set operations.
void array_sort(Self self, QXArray* arr, ztval order);
ztval array_shuffle(QXArray* arr, OptionalReal offset, OptionalReal length);
ztval array_shuffle_ext(QXArray* arr, OptionalReal offset, OptionalReal length);
ztval array_reverse(QXArray* arr, OptionalReal offset, OptionalReal length);
double array_reverse_ext(QXArray* arr, OptionalReal offset, OptionalReal length);
ztval array_unique(QXArray* arr, OptionalReal offset, OptionalReal length);
double array_unique_ext(QXArray* arr, OptionalReal offset, OptionalReal length);
ztval array_concat(int32_t argc, const ztval* argv);
ztval array_union(int32_t argc, const ztval* argv);
ztval array_intersection(int32_t argc, const ztval* argv);

}  // namespace zt

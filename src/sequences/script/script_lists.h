// Reading and writing list-valued properties: the indexed read every list getter shares, and the element
// check of array writes. Private to the sequence script files.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/script_errors.h"
#include "script/binding.h"

namespace zt {

// The element index a list getter was given: none for no argument, undefined or -2147483648; else the low
// 32 bits of its 64-bit conversion, whose errors pass out.
inline std::optional<int32_t> ListIndexArgument(Rest index) {
  const ztval argument = index.count > 0 ? index[0] : kUndefinedValue;
  if (Is(argument, ValueKind::Undefined)) return std::nullopt;
  const int64_t wide = ValueToInt64(argument);
  if (wide == INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

// A list property's read: a new array of the whole list, or the one element an index names; an index
// outside the list raises `out_of_range` filled with the index and the count. Null elements read undefined.
template <class T>
ztval ReadList(const std::vector<T*>& list, Rest index, const char* out_of_range) {
  if (const std::optional<int32_t> i = ListIndexArgument(index)) {
    const auto count = static_cast<int32_t>(list.size());
    if (*i < 0 || *i >= count) RaiseErrorFormat(out_of_range, *i, count);
    T* element = list[static_cast<size_t>(*i)];
    return element == nullptr ? kUndefinedValue : MakeObjectValue(element);
  }
  std::vector<ztval> values;
  values.reserve(list.size());
  for (T* element : list) values.push_back(element == nullptr ? kUndefinedValue : MakeObjectValue(element));
  return NewZTLArrayFromVector(values)->ToValue();
}

// The elements of an array value, each cast to T; the first that is not raises `message` with its index.
// Nothing when the value is no array.
template <class T>
std::optional<std::vector<T*>> ReadArrayOf(ztval value, const char* message) {
  QXArray* array = ValueAsArray(value);
  if (array == nullptr) return std::nullopt;
  const uint64_t length = array->length();
  std::vector<T*> list;
  list.reserve(static_cast<size_t>(std::min<uint64_t>(length, uint64_t{1} << 20)));
  for (uint64_t i = 0; i < length; ++i) {
    const std::optional<ztval> element = array->TryGetElement(i);
    T* cast = element ? TaggedCast<T>(ValueAsObject(*element)) : nullptr;
    if (cast == nullptr) RaiseErrorFormat(message, static_cast<int32_t>(i));
    list.push_back(cast);
  }
  return list;
}

}  // namespace zt

// What the parameter setters of materials and of the global shader values share: names cut at their first
// NUL byte, array arguments read element by element, and value lists handed back as script arrays.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/script_errors.h"
#include "core/ztval.h"

namespace zt {

inline std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The elements in index order, each converted before anything is stored, so a failure leaves the table as
// it was. No room is reserved from the length, which a sparse array can make huge.
template <class T, T (*Convert)(ztval)>
std::vector<T> ReadElements(QXArray* values) {
  std::vector<T> out;
  const uint64_t length = values->length();
  for (uint64_t i = 0; i < length; ++i) out.push_back(Convert(values->GetElement(i)));
  return out;
}

// Counts are int32; a longer array than a table can count is refused like an element that does not convert.
template <class T>
int32_t CountOf(const std::vector<T>& values) {
  if (values.size() > static_cast<size_t>(INT32_MAX)) RaiseScriptError(ErrorKind::RangeError, "Invalid array length");
  return static_cast<int32_t>(values.size());
}

template <class T>
ztval NumbersArray(const std::vector<T>& values) {
  const std::vector<double> widened(values.begin(), values.end());
  return NewZTLArrayFromDoubles(widened)->ToValue();
}

}  // namespace zt

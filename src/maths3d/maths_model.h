// What every maths body shares: the casts of receiver and arguments with their TypeErrors, the range
// failures, the near-zero rule, the random components and the array forms.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/script_errors.h"
#include "maths3d/error_texts.h"
#include "maths3d/maths3d.h"

namespace zt {

// Lengths, squared lengths, divisors and w at most this (1e-8 in single precision) count as zero.
inline constexpr float kNearZero = 1e-8f;
inline bool NearZero(float v) { return v <= kNearZero; }

[[noreturn]] void RaiseMathsTypeError(std::string_view text);
[[noreturn]] void RaiseMathsArgumentError(std::string_view argument, std::string_view articled_class);
// The failures scripts cannot cause by a wrong class (bad index, stride, null array): catchable RangeErrors.
[[noreturn]] void RaiseMathsRangeError(std::string_view prefix, std::string_view suffix = {});

// The native a receiver stands for, else the class's receiver TypeError.
template <class T>
T& MathsReceiver(QXObjectBase* self) {
  T* native = TaggedCast<T>(self);
  if (!native) [[unlikely]] RaiseMathsTypeError(MathsTexts<T>::kReceiver);
  return *native;
}
// The native an argument stands for, else "<argument> is not a<n> <class>!".
template <class T>
T& MathsArgument(QXObjectBase* object, std::string_view argument) {
  T* native = TaggedCast<T>(object);
  if (!native) [[unlikely]] RaiseMathsArgumentError(argument, MathsTexts<T>::kArticled);
  return *native;
}

// A component index (an int32 taken as unsigned) checked against N, else "<short> component index out of range".
template <class T>
size_t MathsComponentIndex(int32_t index) {
  const auto i = static_cast<uint32_t>(index);
  if (i >= T::kCount) RaiseMathsRangeError(MathsTexts<T>::kShort, kComponentIndexSuffix);
  return i;
}

// The next of the maths classes' random components, x first: a 15-bit value of the portable congruential
// generator (which starts at 1 and is never seeded) divided by 32767, so in [0, 1].
uint32_t MathsRandom15();
inline float MathsRandomUnit() { return static_cast<float>(MathsRandom15()) / 32767.0f; }

// ---- Array forms

// Reads `count` floats from element `first` on, last first (so a short array fails before anything is
// read into `out`), each with ValueToFloat.
void ReadArrayFloats(QXArray* source, uint64_t first, float* out, size_t count);

// The offset of fromArray and toArray: 0 when left out or negative.
inline uint64_t ArrayOffset(std::optional<int32_t> offset) {
  return offset && *offset > 0 ? static_cast<uint64_t>(*offset) : 0;
}

// The first element fromBufferAttribute reads: the index (non-negative) times the stride (positive, N when
// left out), checked in that order.
template <class T>
uint64_t BufferAttributeFirst(QXArray* source, int32_t index, std::optional<int32_t> stride) {
  if (index < 0) RaiseMathsRangeError(MathsTexts<T>::kShort, kIndexNegativeSuffix);
  const int64_t step = stride ? *stride : static_cast<int64_t>(T::kCount);
  if (step <= 0) RaiseMathsRangeError(MathsTexts<T>::kShort, kStrideSuffix);
  if (!source) RaiseMathsRangeError(kSourceArrayNull);
  return static_cast<uint64_t>(int64_t{index} * step);
}

// toArray: a new array of the components, or the components written into `target` from the offset on with
// its grow-on-write store (the target returned).
ztval FloatsToArray(const float* values, size_t count, std::optional<QXArray*> target, std::optional<int32_t> offset);

// ---- Float helpers

// Single-precision half away from zero (roundf).
inline float RoundHalfAway(float v) { return std::round(v); }
// Ceiling for negative components, floor for the others.
inline float RoundToZero(float v) { return v < 0.0f ? std::ceil(v) : std::floor(v); }
// max and min as the vector methods define them: a when a > b (a < b), else b.
inline float MaxOf(float a, float b) { return a > b ? a : b; }
inline float MinOf(float a, float b) { return a < b ? a : b; }

}  // namespace zt

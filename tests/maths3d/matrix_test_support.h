// Helpers of the matrix tests: natives behind kept objects, bit-exact and relative comparisons of floats.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "maths3d/matrix2_methods.h"
#include "maths3d/matrix3_methods.h"
#include "maths3d/matrix4_methods.h"
#include "maths3d_test_support.h"

namespace zt::testing {

using M2 = ZT3D_Matrix2::Components;
using M3 = ZT3D_Matrix3::Components;
using M4 = ZT3D_Matrix::Components;
using V2 = ZT3D_Vec2::Components;
using V3 = ZT3D_Vec3::Components;
using Q4 = ZT3D_Quaternion::Components;

// The native of a maths object (the object must be of class T).
template <class T>
T& NativeOf(QXObjectBase* object) {
  T* native = TaggedCast<T>(object);
  EXPECT_NE(native, nullptr);
  return *native;
}

// Storage from row-major values (a matrix written as it reads).
template <size_t N>
std::array<float, N * N> FromRows(const std::array<float, N * N>& rows) {
  std::array<float, N * N> out;
  for (size_t r = 0; r < N; ++r) {
    for (size_t c = 0; c < N; ++c) out[N * c + r] = rows[N * r + c];
  }
  return out;
}

// Every value the same float bits as expected (so -0 differs from +0, and NaN matches only that NaN).
template <size_t K>
::testing::AssertionResult SameBits(const std::array<float, K>& actual, const std::array<float, K>& expected) {
  for (size_t i = 0; i < K; ++i) {
    if (std::bit_cast<uint32_t>(actual[i]) != std::bit_cast<uint32_t>(expected[i])) {
      return ::testing::AssertionFailure() << "element " << i << ": " << actual[i] << " (0x" << std::hex
                                           << std::bit_cast<uint32_t>(actual[i]) << ") != " << expected[i]
                                           << " (0x" << std::bit_cast<uint32_t>(expected[i]) << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// Every value within tolerance × max(1, |expected|) of expected; NaN only where NaN is expected.
template <size_t K>
::testing::AssertionResult Near(const std::array<float, K>& actual, const std::array<float, K>& expected,
                                double tolerance) {
  for (size_t i = 0; i < K; ++i) {
    const double a = actual[i], e = expected[i];
    if (std::isnan(e) ? !std::isnan(a) : !(std::fabs(a - e) <= tolerance * std::fmax(1.0, std::fabs(e)))) {
      return ::testing::AssertionFailure() << "element " << i << ": " << a << " != " << e;
    }
  }
  return ::testing::AssertionSuccess();
}

// The numbers of an array value (a ZTL array of reals).
inline std::vector<double> NumbersOf(ztval array_value) {
  QXArray* array = ValueAsArray(array_value);
  std::vector<double> out;
  if (!array) return out;
  for (uint64_t i = 0; i < array->length(); ++i) out.push_back(ValueToReal(array->GetElement(i)));
  return out;
}

}  // namespace zt::testing

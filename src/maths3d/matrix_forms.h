// What the three matrix classes share: the row-major script form of column-major storage, the forward array
// read, and the epsilon comparison.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "maths3d/maths_model.h"

namespace zt {

// The N×N matrix's transpose: the row-major form of column-major storage and back again.
template <size_t N>
std::array<float, N * N> Transposed(const std::array<float, N * N>& m) {
  std::array<float, N * N> out;
  for (size_t r = 0; r < N; ++r) {
    for (size_t c = 0; c < N; ++c) out[N * r + c] = m[N * c + r];
  }
  return out;
}

// Reads `count` floats from element `first` on in increasing index order (the matrices' order, unlike the
// vectors' last-first read), all before the caller stores any. A null array fails with `null_text`.
inline std::array<float, 16> ReadArrayForward(QXArray* source, uint64_t first, size_t count,
                                              std::string_view null_text) {
  if (!source) RaiseMathsRangeError(null_text);
  std::array<float, 16> out{};
  for (size_t i = 0; i < count; ++i) out[i] = ValueToFloat(source->GetElement(first + i));
  return out;
}

// The row-major N×N values at script indexes 0 .. N²-1 of the array, as column-major storage.
template <size_t N>
std::array<float, N * N> ReadRowMajor(QXArray* source, uint64_t first, std::string_view null_text) {
  const std::array<float, 16> read = ReadArrayForward(source, first, N * N, null_text);
  std::array<float, N * N> rows;
  for (size_t i = 0; i < N * N; ++i) rows[i] = read[i];
  return Transposed<N>(rows);
}

// The default epsilon of equalsEpsilon and isIdentity, else the given one in float.
inline float MatrixEpsilon(std::optional<double> epsilon) { return epsilon ? static_cast<float>(*epsilon) : 1e-6f; }

// Every pair's absolute difference at most epsilon, in storage order; a NaN difference fails.
template <size_t K>
bool WithinEpsilon(const std::array<float, K>& a, const std::array<float, K>& b, float epsilon) {
  for (size_t i = 0; i < K; ++i) {
    if (!(std::fabs(a[i] - b[i]) <= epsilon)) return false;
  }
  return true;
}

// The N×N identity.
template <size_t N>
constexpr std::array<float, N * N> IdentityOf() {
  std::array<float, N * N> m{};
  for (size_t i = 0; i < N; ++i) m[N * i + i] = 1.0f;
  return m;
}

}  // namespace zt

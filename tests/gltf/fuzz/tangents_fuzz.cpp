// Fuzzes the tangent generator with hostile meshes: values from a palette of edge floats (signed zeros,
// subnormals, the float range's ends, infinities, NaN) or raw bits, indices that repeat or run past the
// vertices, all three topologies. A refusal must leave every tangent zero; a generated set gives every vertex
// a face names a sign of +1 or -1 and leaves the others zero. Sanitizer reports (a NaN cast to an integer,
// a read past the spans) and hangs are crashes.
//
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF
//   cmake --build build/fuzz --target gltf_tangents_fuzz
//   mkdir -p /tmp/tangents_corpus && build/fuzz/tests/gltf/gltf_tangents_fuzz -max_total_time=300
//         /tmp/tangents_corpus tests/gltf/fuzz/tangents_corpus
#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "gltf/gltf.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

float NextFloat(FuzzedDataProvider& data) {
  static constexpr float kPalette[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 1e-20f, -1e-20f, FLT_MIN,
                                       FLT_TRUE_MIN, FLT_MAX, -FLT_MAX, 3e38f, 1e-7f, 1.0000001f,
                                       std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN()};
  const uint8_t pick = data.ConsumeIntegral<uint8_t>();
  if (pick < 160) return kPalette[pick % std::size(kPalette)];
  if (pick < 224) return float(int(data.ConsumeIntegralInRange<int>(-4, 4))) * 0.25f;
  return data.ConsumeFloatingPoint<float>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const auto topology = static_cast<zt::TriangleTopology>(data.ConsumeIntegralInRange<int>(0, 2));
  const size_t vertex_count = data.ConsumeIntegralInRange<size_t>(1, 48);
  std::vector<float> positions(vertex_count * 3), normals(vertex_count * 3), texcoords(vertex_count * 2);
  for (float& f : positions) f = NextFloat(data);
  for (float& f : normals) f = NextFloat(data);
  for (float& f : texcoords) f = NextFloat(data);
  std::vector<uint32_t> indices;
  while (data.remaining_bytes() > 0 && indices.size() < 600) {
    indices.push_back(data.ConsumeIntegralInRange<uint32_t>(0, uint32_t(vertex_count) + 1));
  }
  std::vector<float> tangents(vertex_count * 4, 9.0f);
  const bool generated = zt::GenerateTangents({positions, normals, texcoords, indices, topology}, tangents);

  std::vector<bool> named(vertex_count, false);
  const size_t corners = topology == zt::TriangleTopology::List ? indices.size() / 3 * 3 : indices.size();
  const size_t faces = topology == zt::TriangleTopology::List ? corners / 3 : (corners >= 3 ? corners - 2 : 0);
  for (size_t i = 0; faces > 0 && i < corners; ++i) {
    if (indices[i] < vertex_count) named[indices[i]] = true;
  }
  for (size_t v = 0; v < vertex_count; ++v) {
    const float* t = &tangents[4 * v];
    if (generated && named[v]) {
      Check(t[3] == 1.0f || t[3] == -1.0f);
    } else {
      Check(t[0] == 0.0f && t[1] == 0.0f && t[2] == 0.0f && t[3] == 0.0f);
    }
  }
  return 0;
}

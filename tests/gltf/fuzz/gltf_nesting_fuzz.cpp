// Fuzzes the nesting limit in front of the glTF parser with documents far deeper than byte-level mutation
// reaches: the input is a flags byte (bit 0: a GLB container, else a text file) and then records of a
// little-endian 16-bit repeat count, a length byte (its low 4 bits) and that many bytes, each record's bytes
// written that many times after `{"asset":{"version":"2.0"},"extras":`. The document is imported whole. A
// stack overflow in the parser (text the limit let through) or any sanitizer report is a crash, and so is a
// document refused by the limit for which the import answered a graph.
//
//   scripts/fuzz-smoke.sh builds it in build/fuzz:
//   build/fuzz/tests/gltf/gltf_nesting_fuzz -max_total_time=600 /tmp/nesting_corpus tests/gltf/fuzz/nesting_corpus
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "glb_container.h"
#include "gltf/gltf.h"
#include "gltf/gltf_files.h"
#include "gltf/gltf_importer.h"
#include "gltf_fuzz_start.h"

namespace {

std::filesystem::path folder;

// Enough for 200,000 levels and the way back, small enough to keep each run quick.
constexpr size_t kMaxText = size_t{1} << 19;

void Check(bool holds) {
  if (!holds) std::abort();
}

std::string Document(const uint8_t* data, size_t size) {
  std::string json = R"({"asset":{"version":"2.0"},"extras":)";
  size_t at = 1;
  while (at + 3 <= size && json.size() < kMaxText) {
    const size_t times = data[at] | size_t{data[at + 1]} << 8;
    const size_t length = std::min<size_t>(data[at + 2] & 15, size - at - 3);
    const std::string piece(reinterpret_cast<const char*>(data + at + 3), length);
    at += 3 + length;
    for (size_t i = 0; i < times && json.size() < kMaxText; ++i) json += piece;
  }
  return json + "}";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = zt::testing::StartGltfFuzz("zt_gltf_nesting_fuzz");
  return folder.empty() ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool binary = (data[0] & 1) != 0;
  const std::string json = Document(data, size);
  const std::filesystem::path path = folder / (binary ? "in.glb" : "in.gltf");
  const std::string bytes = binary ? zt::testing::GlbAround(json) : json;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  std::string why;
  const bool within = zt::CheckJsonNesting(json, zt::kMaxGltfJsonDepth, why);
  const bool imported = zt::ImportGltfScene(path.string()) != nullptr;
  Check(within || !imported);
  zt::ProcessResourceReleases();
  std::error_code error;
  std::filesystem::remove(path, error);
  return 0;
}

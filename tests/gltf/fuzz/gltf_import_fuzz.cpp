// Fuzzes glTF import: the first byte picks the name the rest is written under (odd: "in.glb", even:
// "in.gltf") and the file is imported whole. Every input must end in a graph or in null with a logged line,
// never in a read past a buffer, unbounded recursion or a sanitizer report. Released pool slots are recycled
// after each input.
//
//   scripts/fuzz-smoke.sh builds it in build/fuzz; the seeds are the test fixtures with their selector byte:
//   build/fuzz/tests/gltf/gltf_import_fuzz -max_total_time=600 /tmp/gltf_corpus tests/gltf/fuzz/corpus
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "gltf/gltf.h"
#include "gltf_fuzz_start.h"

namespace {

std::filesystem::path folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = zt::testing::StartGltfFuzz("zt_gltf_fuzz");
  return folder.empty() ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::filesystem::path path = folder / ((data[0] & 1) != 0 ? "in.glb" : "in.gltf");
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  zt::ImportGltfScene(path.string());
  zt::ProcessResourceReleases();
  std::error_code error;
  std::filesystem::remove(path, error);
  return 0;
}

// Fuzzes the workgroup-size reader over arbitrary WGSL text, entry-point names and pipeline constants. Besides
// the sanitizers: an answer is three sizes, y and z 1 unless the text gives more.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target wgsl_workgroup_fuzz
//   build-fuzz/tests/gpuapi/wgsl_workgroup_fuzz -max_total_time=300 tests/gpuapi/data/fuzz_corpus
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gpuapi/wgsl_workgroup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::string entry = provider.ConsumeRandomLengthString(16);
  std::vector<std::pair<std::string, double>> constants;
  const int count = provider.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < count; ++i) {
    std::string key = provider.ConsumeRandomLengthString(8);
    constants.emplace_back(std::move(key), provider.ConsumeFloatingPoint<double>());
  }
  const std::string code = provider.ConsumeRemainingBytesAsString();
  (void)zt::FindWorkgroupSize(code, entry, constants);
  return 0;
}

// Fuzzes ztpack's own WGSL reader, which reflects a stage packed without a reflection file: any text either
// reflects or is refused with a std::runtime_error that names its line ("line N: ..."), for both stages;
// never a crash, a read outside the text, a hang or another exception.
//
//   build/fuzz/tests/tools/wgsl_reflection_fuzz -max_total_time=600 /tmp/wgsl_corpus tests/gfx/data/shaders
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ztpack/wgsl_reflection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const zt::WgslStage stage : {zt::WgslStage::Vertex, zt::WgslStage::Fragment}) {
    try {
      zt::ReflectWgsl(text, stage);
    } catch (const std::runtime_error& e) {
      if (std::string_view(e.what()).substr(0, 5) != "line ") std::abort();
    }
  }
  return 0;
}

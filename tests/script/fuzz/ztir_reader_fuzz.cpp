// Fuzzes the module reader and the text assembler. Each input is read as a module and assembled as text;
// whatever either accepts must survive a write and a second read unchanged, and an accepted module must
// disassemble into text that assembles back into it.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target ztir_fuzz
//   mkdir -p /tmp/ztir_corpus && build-fuzz/tests/script/ztir_fuzz -max_total_time=60
//         /tmp/ztir_corpus tests/script/data/fuzz_corpus
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script/ztir_assembler.h"
#include "script/ztir_module.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckRoundTrip(const zt::ZtirModule& module, bool validated) {
  zt::ZtirResult<zt::ZtirModule> again = validated ? zt::ReadZtirModule(zt::WriteZtirModule(module))
                                                   : zt::DecodeZtirModule(zt::WriteZtirModule(module));
  Check(again.ok() && again.value() == module);
  zt::ZtirResult<zt::ZtirModule> text = zt::AssembleZtir(zt::DisassembleZtir(module));
  Check(text.ok());
  if (validated) Check(!zt::ValidateZtirModule(text.value()));
  Check(text.value() == module);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zt::ZtirResult<zt::ZtirModule> read = zt::ReadZtirModule({data, size});
  if (read.ok()) CheckRoundTrip(read.value(), true);

  zt::ZtirResult<zt::ZtirModule> assembled =
      zt::AssembleZtir(std::string_view(reinterpret_cast<const char*>(data), size));
  if (assembled.ok()) CheckRoundTrip(assembled.value(), false);
  return 0;
}

// Reads fuzzed texts into the six data structures and into a map's colon form. The first byte picks the
// reader; the rest is the text, given as its own hexadecimal form half of the time so that mutations reach
// the records rather than dying in the hex decoding. A refusal and the grid's size error are expected
// ends; a sanitizer report or any other exception is a crash. What a reader accepted is written again, so
// the writer sees every value a reader can make.
//
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF
//   cmake --build build/fuzz --target ds_text_fuzz
//   mkdir -p /tmp/ds_corpus && build/fuzz/tests/stdlib/ds_text_fuzz -max_total_time=600 /tmp/ds_corpus
//         tests/stdlib/fuzz/corpus
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/gc_heap.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "script/vm.h"
#include "stdlib/ds_structures.h"

namespace {

zt::RuntimeScope* runtime = nullptr;

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) {
    text.push_back(kDigits[c >> 4]);
    text.push_back(kDigits[c & 15]);
  }
  return text;
}

template <class T>
void ReadAndWrite(T* ds, std::string_view text) {
  if (ds->ReadFromString(text)) (void)ds->WriteToString();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime = new zt::RuntimeScope();
  zt::InitScriptVM(0, false, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string text = choice & 0x80 ? Hex(raw) : std::string(raw);
  try {
    switch (choice % 7) {
      case 0: ReadAndWrite(zt::NewDSStack(), text); break;
      case 1: ReadAndWrite(zt::NewDSQueue(), text); break;
      case 2: ReadAndWrite(zt::NewDSList(), text); break;
      case 3: ReadAndWrite(zt::NewDSMap(), text); break;
      case 4: ReadAndWrite(zt::NewDSPriority(), text); break;
      case 5: ReadAndWrite(zt::NewDSGrid(0, 0), text); break;
      default: ReadAndWrite(zt::NewDSMapSized(2), "3:" + std::string(raw)); break;
    }
  } catch (const zt::ZTScriptException&) {
    // The grid's size error.
  }
  static int runs = 0;
  if (++runs % 256 == 0) zt::GCHeap::current()->CollectFull();
  return 0;
}

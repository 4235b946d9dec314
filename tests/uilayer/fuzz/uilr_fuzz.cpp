// Fuzzes the UILR reader over images shaped as the reader tests' fixtures (an int32 record count, the record
// offsets, then the records): every node, child, block and string offset must be checked before it is
// followed, so damage ends in the archive's error, never a crash, a hang or a leak. Whatever layer loads is
// then laid out twice in a rectangle, which runs Yoga over the damaged styles and the elements' measures.
//
//   build/fuzz/tests/uilayer/uilr_fuzz -max_total_time=300 /tmp/uilr_corpus tests/uilayer/data/uilr_corpus
#include <cstdint>
#include <cstring>
#include <span>

#include "archive/archive.h"
#include "archive/wad_loader.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "script/vm.h"
#include "uilayer/ui_layer_resource.h"
#include "uilayer/uilayer.h"

// Installed for the fuzzer's life, as the program's runtime is for its run.
zt::RuntimeScope* runtime = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime = new zt::RuntimeScope();
  zt::InitScriptVM(1, false, 1);  // no collector thread: nothing to wait for between inputs
  zt::MakeUILayerWorld();
  zt::log::GetDefaultLogger()->set_threshold(1);  // the reader's lines would drown the fuzzer's own
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  zt::WADFile wad(0, "uilr_fuzz", std::span<const uint8_t>(data, size), nullptr);
  int32_t count = 0;
  std::memcpy(&count, data, 4);
  for (int32_t i = 0; i < count && i < 8 && 8 + 4 * size_t(i) <= size; ++i) {
    int32_t offset = 0;
    std::memcpy(&offset, data + 4 + 4 * i, 4);
    auto* resource = static_cast<zt::CUILayer*>(zt::CUILayer::Create());
    try {
      zt::CUILayer::LoadFromArchive(wad, offset, resource);
    } catch (const zt::ZTScriptException&) {
      // Damage: the load ends with the archive's error.
    }
    if (resource->layer != nullptr) {
      resource->layer->position_layer({0, 0, 640, 480}, zt::LayerUIKind::ScreenSpace);
      resource->layer->position_layer({10, 20, 330, 260}, zt::LayerUIKind::ScreenSpace);
    }
  }
  zt::CUILayer::Table().DestroyAll();
  // Without the collector thread nothing collects between inputs: the errors' texts would pile up.
  static uint32_t runs = 0;
  if (++runs % 256 == 0) zt::GCHeap::current()->CollectFull();
  return 0;
}

// Fuzzes the loader over archive images with the effect definitions ("FEDS", whose records hold definition
// JSON) and rooms whose layers carry "ZT.Resources.effect" components: counts, offsets, JSON (huge parameter
// lists, deep nesting, huge element and array counts) and colour texts must all give defined results, a
// damaged image a failed load. Whatever loaded then runs: the rooms' layer effects are built and cleared, and
// every definition makes an instance where it can and a filter host over its parameters.
//
//   scripts/fuzz-smoke.sh builds it in build/fuzz; the seeds in tests/layer_effects/data/effects_corpus are packed by
//   tests/layer_effects/data/make_effects_corpus.py:
//   build/fuzz/tests/layer_effects/effects_archive_fuzz -max_total_time=600 -detect_leaks=0 /tmp/effects_corpus
//         tests/layer_effects/data/effects_corpus
#include <cstdint>
#include <cstdlib>

#include "archive/archive.h"
#include "archive/fuzz_support.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/runtime.h"
#include "core/zt_instance.h"
#include "layer_effects/layer_effect_defs.h"
#include "layer_effects/layer_effect_instance.h"
#include "layer_effects/layer_effects.h"
#include "layer_effects/filter_host.h"
#include "rooms/rooms.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace {

void RunLoadedEffects() {
  zt::BuildAllLayerEffects();
  const zt::ResourceHandleTable& definitions = zt::CEffectDefZT::Table();
  for (uint32_t i = 0; i < definitions.size(); ++i) {
    const auto* d = static_cast<const zt::CEffectDefZT*>(definitions.Get(i));
    if (d == nullptr) continue;
    auto* host = new zt::FilterHost(nullptr, d);
    const zt::ScopedValueRoot keep(zt::MakeObjectValue(host->GetScriptObject()));
    (void)keep;
  }
  zt::ClearAllLayerEffects();
  zt::ProcessDeferredInstanceDeletes();
}

void LoadImage(const uint8_t* data, size_t size) {
  zt::testing::LoadArchiveImage("effects_archive_fuzz", data, size, RunLoadedEffects);
}

}  // namespace

void Setup() {
  zt::InitScriptVM(1, false, 1);  // no collector thread: nothing to wait for between inputs
  zt::RegisterArchiveBuiltins();
  zt::MakeEffectsWorld();
  zt::RegisterBuiltinFamily(zt::kRoomResourceFamily);  // the room records and their element kinds
  zt::RegisterBuiltinFamily(zt::kWadWriteEffectFamily);  // the FEDS chunk
  zt::SetUpEffects();  // the layer component
  zt::log::GetDefaultLogger()->set_threshold(1);  // the loader's lines would drown the fuzzer's own
}

zt::testing::FuzzRuntime* runtime = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime = new zt::testing::FuzzRuntime(Setup);
  // The runtime ends before the process does, as the program's does, so what it holds is freed.
  std::atexit([] { delete runtime; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadImage(data, size);
  if (const auto fixed = zt::testing::WithMatchingLength(data, size)) LoadImage(fixed->data(), fixed->size());
  // Without the collector thread nothing collects between inputs: what each input made would pile up.
  static uint32_t runs = 0;
  if (++runs % 16 == 0) zt::GCHeap::current()->CollectFull();
  runtime->InputDone();
  return 0;
}

// Fuzzes the loader over archive images with the particle-system records ("PSYS") and the rooms with their
// particle elements ("ZT.Resources.particles") registered: every count and offset must be checked before it
// is followed, so a damaged image ends in a failed load, never a crash. Whatever loaded then runs: each asset
// is instantiated on an element of its own, updated and burst into its system, so odd values (NaN, huge
// counts, negative sizes) must give defined results.
//
//   scripts/fuzz-smoke.sh builds it in build/fuzz; the seed is a small packed game in tests/particles/data:
//   build/fuzz/tests/particles/psys_archive_fuzz -max_total_time=600 -detect_leaks=0 /tmp/psys_corpus
//         tests/particles/data/psys_corpus
//
// The loader keeps every archive image for the whole run, so the per-input leak check would only find the
// kept images: it is switched off.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "archive/archive.h"
#include "archive/fuzz_support.h"
#include "core/log.h"
#include "core/runtime.h"
#include "core/zt_instance.h"
#include "particles/particle_assets.h"
#include "particles/particle_system.h"
#include "particles/particle_types.h"
#include "particles/particles.h"
#include "rooms/rooms.h"
#include "particles/particle_element.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace {

// Counts are followed as given, as a script's part_emitter_burst of a billion particles is: an asset whose
// emissions would make millions of particles, or whose types spawn others, is read but not run here.
bool RunsInReasonableTime(const zt::CParticleSystem& asset) {
  for (const int32_t index : asset.templates) {
    const zt::SEmitter* t = zt::GetEmitterTemplate(index);
    if (t == nullptr) continue;
    const float width = t->xmax - t->xmin, height = t->ymax - t->ymin;
    if (t->number > 1000 || t->number < -1000 || !(std::fabs(width) < 1e3f) || !(std::fabs(height) < 1e3f)) {
      return false;
    }
  }
  // Spawns may name any type, of this asset or another, and a spawned particle is updated in the same pass:
  // a type whose dying particles spawn their own type, or two types stepping each other, spawn without end.
  for (const zt::SParticleType* type : zt::GetParticleTypeTable().Snapshot()) {
    if (type != nullptr && (type->death_number != 0 || type->step_number != 0)) return false;
  }
  return true;
}

// Each asset the image registered, run for a few updates and burst at a point.
void RunLoadedAssets() {
  const zt::ResourceHandleTable& assets = zt::CParticleSystem::Table();
  for (uint32_t i = 0; i < assets.size(); ++i) {
    const auto* asset = static_cast<const zt::CParticleSystem*>(assets.Get(i));
    if (asset == nullptr || !RunsInReasonableTime(*asset)) continue;
    auto element = zt::NewCLayerParticleElement();
    zt::RParticleSystem* system =
        zt::InstantiateParticleSystemAsset(static_cast<int32_t>(i), -1, true, element.get());
    if (system == nullptr) continue;
    for (int step = 0; step < 3; ++step) system->Update();
    zt::BurstAsset(system, 10, -10, static_cast<int32_t>(i));
    system->Update();
    system->Destroy();
  }
  zt::ShutdownParticles();
  // The end of a frame: the released types, emitters and systems are deleted.
  zt::ProcessDeferredInstanceDeletes();
}

void LoadImage(const uint8_t* data, size_t size) {
  zt::testing::LoadArchiveImage("psys_archive_fuzz", data, size, RunLoadedAssets);
}

}  // namespace

void Setup() {
  zt::InitScriptVM(1, false, 1);  // no collector thread: nothing to wait for between inputs
  zt::RegisterArchiveBuiltins();
  zt::MakeParticlesWorld();
  zt::RegisterBuiltinFamily(zt::kRoomResourceFamily);  // the room records and their element kinds
  zt::RegisterParticleSystemChunk();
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
  runtime->InputDone();
  return 0;
}

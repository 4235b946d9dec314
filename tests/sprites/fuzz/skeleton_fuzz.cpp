// Fuzzes the skeleton readers and what runs over what they accept. The first byte of an input chooses the
// form of the rest (modulo 3): a whole skeleton tail (its texts scrambled, its page images embedded), a
// skeleton description read over a fixed one-page atlas, or an atlas text. Data that loads is posed at
// several frames on two tracks with a mix, its bounds and slots under a point asked for, and drawn on the
// recording device, so an index or a count the readers let through shows up under the sanitizers. The seeds
// are tests/sprites/fuzz/skeleton_corpus: make_skeleton.py's skeleton in each form.
//
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF -DZT_FETCH_LAVAPIPE=OFF
//   cmake --build build/fuzz --target skeleton_fuzz
//   mkdir -p /tmp/skeleton_corpus && build/fuzz/tests/sprites/skeleton_fuzz -max_total_time=600
//         -rss_limit_mb=2048 /tmp/skeleton_corpus tests/sprites/fuzz/skeleton_corpus
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/gc_heap.h"
#include "core/log.h"
#include "core/runtime.h"
#include "draw/draw.h"
#include "gfx/fake_webgpu.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "script/vm.h"
#include "skeleton/skeleton.h"
#include "sprites/skeletal_sprites.h"
#include "sprites/sprites.h"
#include "stdlib/ds_structures.h"

namespace {

constexpr std::string_view kAtlas = "page.png\nsize: 64, 64\nsquare\n  xy: 2, 3\n  size: 16, 18\n"
                                    "fleshtex\n  rotate: true\n  xy: 4, 6\n  size: 24, 12\n";

struct Harness {
  Harness() {
    zt::testing_gfx::StartFakeHeadlessDevice(fake);
    zt::MakeBuiltinTextures();
    zt::SetOrthoView(0, 0, 640, 480, 0);
    zt::InitScriptVM(0, false, 1);  // the heap the slot-name list and its strings live in
    list = zt::NewDSList();
    zt::AddGCRoot(list);
  }
  zt::testing_gfx::FakeWebGpu fake;
  zt::RuntimeScope scope;
  zt::CDS_List* list = nullptr;
  int64_t runs = 0;
};

Harness* harness = nullptr;

// Poses, queries and draws data that loaded.
void Exercise(zt::SkeletonAnimation& data) {
  if (!data.skeletonData) return;
  const zt::skeleton::SkeletonData& sd = *data.skeletonData;
  zt::CSkeletonInstance inst(nullptr, &data, nullptr);
  if (!inst.skeleton) return;
  if (sd.animations.size() > 1) {
    inst.SetMix(sd.animations[0].name, sd.animations[1].name, 0.2f);
    inst.SetAnimation(sd.animations[1].name.c_str(), 1, false);
  }
  zt::Render_EndFrame();
  zt::Render_BeginNextFrame(false);
  const float frames[] = {0, 7.5f, 3, 40, -2, 1e6f};
  for (const float frame : frames) {
    inst.Update(frame, 100, 50, 1.5f, -0.5f, 30, nullptr, nullptr, false);
    data.Draw(*inst.skeleton, 0xFFFFFF, 1, 30, inst.skeleton->x, inst.skeleton->y);
    data.DrawBounds(*inst.bounds);
  }
  if (sd.animations.size() > 1) inst.SetAnimation(sd.animations[1].name.c_str(), 0, true);
  inst.Update(12, 100, 50, 1, 1, 0, nullptr, nullptr, false);
  float box[4];
  inst.GetBoundsExtent(&box[0], &box[1], &box[2], &box[3]);
  const float pose[6] = {3, 100, 50, 1, 1, 10};
  inst.CollideRectangle(pose, 90, 40, 110, 60);
  zt::FindSlotsAtPoint(sd, &inst, nullptr, nullptr, 5, 100, 50, 1, 1, 0, 101, 49, *harness->list);
  zt::FlushBatch(false);
  zt::Render_EndFrame();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Refused data is the normal case here; its log lines would only slow the run.
  zt::log::GetDefaultLogger()->set_threshold(1);
  harness = new Harness;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t form = data[0] % 3;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (form == 0) {
    // Page textures live as long as the program (their data is never released): the ones this input made
    // are erased after it, or the table would grow with every input.
    const int32_t first = zt::NewRuntimeTextureId();
    {
      std::unique_ptr<zt::SkeletonAnimation> loaded = zt::SkeletonAnimation::Load(data + 1, size - 1);
      Exercise(*loaded);
    }
    const int32_t last = zt::NewRuntimeTextureId();
    for (int32_t id = first + 1; id < last; ++id)
      if (zt::Texture_Find(id) != nullptr) zt::TextureTable_Erase(id);
  } else if (form == 1) {
    auto loaded = std::make_unique<zt::SkeletonAnimation>();
    std::string error;
    loaded->atlas = zt::skeleton::ReadAtlas(kAtlas, &error);
    if (!loaded->atlas) std::abort();  // the fixed atlas always reads
    loaded->skeletonData = zt::skeleton::ReadSkeletonData(rest, *loaded->atlas, &error);
    Exercise(*loaded);
  } else {
    std::string error;
    std::unique_ptr<zt::skeleton::Atlas> atlas = zt::skeleton::ReadAtlas(rest, &error);
    if (atlas)
      for (const zt::skeleton::AtlasRegion& r : atlas->regions)
        if (r.page < 0 || static_cast<size_t>(r.page) >= atlas->pages.size()) std::abort();
  }
  harness->list->Clear();
  harness->fake.calls.clear();
  if (++harness->runs % 256 == 0) zt::GCHeap::current()->CollectFull();
  return 0;
}

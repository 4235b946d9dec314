// One step's instance input dispatch with the left button pressed: 10,000 instances of 32 x 32 boxes, 100
// per object, of 100 objects with mouse handlers, half of them under the pointer. Each instance is hit-tested
// once and gets its press (when hit) and global-press events; the handlers do nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/function.h"
#include "core/gc_heap.h"
#include "core/runtime.h"
#include "input/input.h"
#include "input/input_state.h"
#include "input/input_world.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/instance_sprite.h"
#include "objects/object_resource.h"
#include "objects/objects.h"
#include "script/registry.h"
#include "script/vm.h"
#include "hooks/hook_lists.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

constexpr int32_t kObjects = 100;
constexpr int32_t kPerObject = 100;

// The instances' lists for the collision code; nothing is ever activated or removed here.
class BenchRoom final : public InstanceRoom {
 public:
  const std::vector<CInstance*>& ActiveInstances() const override { return active; }
  const std::vector<CInstance*>& DeactivatedInstances() const override { return deactivated; }
  void BalanceLists() override {}
  void RemoveFromLists(CInstance*) override {}
  std::optional<int32_t> LayerCollisionSpace(int32_t) const override { return std::nullopt; }
  void UpdateInstanceDepth(CInstance*) override {}
  std::pair<int32_t, int32_t> RoomSize() const override { return {4096, 4096}; }
  std::vector<CInstance*> active, deactivated;
};

class ListedObjects final : public InputEventRoom {
 public:
  std::vector<int32_t> ObjectSet() override { return objects; }
  void UpdateActiveLists() override {}
  std::vector<int32_t> objects;
};

int64_t handler_runs = 0;
ztval DoNothing(ztval, ztval, int32_t, const ztval*) {
  ++handler_runs;
  return kUndefinedValue;
}
CScriptRef* handler_function = nullptr;  // every object's handlers run it

struct Scene {
  RuntimeScope runtime;
  BenchRoom room;
  ListedObjects listed;

  Scene() {
    InitScriptVM(0, false, 1);
    InitObjectSystem();
    for (const BuiltinFamily* family : {&kObjectResourceFamily, &kInstancePrototypeFamily, &kEventFamily}) {
      RegisterBuiltinFamily(*family);
    }
    // The instances take their sprite from their object, which the sprite hooks do at creation.
    InstallInstanceSpriteHooks();
    InitCollisionModule();
    SetCurrentInstanceRoom(&room);
    handler_function = make_native_function(&DoNothing, 0, "handler");
    AddGCRoot(handler_function);
    SetScriptTableLookup([](int32_t) { return ScriptTableEntry{true, handler_function}; });
    // One 32 x 32 box sprite with its origin at its top-left corner.
    auto* box = static_cast<CSpriteZT*>(CSpriteZT::Create());
    box->width = box->height = 32;
    box->frameCount = 1;
    box->frames.assign(1, nullptr);
    box->bBoxRight = box->bBoxBottom = 31;
    for (int32_t o = 0; o < kObjects; ++o) {
      CObjectZT* object = ObjectTable::AppendNew();
      object->GetSpriteSettings()->sprite_index = box->index();
      object->own_events().push_back({0, kEventMouse, 4, -1});   // left press
      object->own_events().push_back({0, kEventMouse, 12, -1});  // global press
      listed.objects.push_back(object->index());
    }
    RunObjectPostLoadSteps();
    GetHookLists().after_load.Run();
    int32_t id = 100000;
    for (int32_t o = 0; o < kObjects; ++o) {
      for (int32_t i = 0; i < kPerObject; ++i) {
        CInstance* instance = ObjectTable::Find(o)->CreateInstance();
        instance->id = id++;
        CInstance::AddToIdMap(instance);
        instance->InitComponents();
        instance->SetImageXScale(1);
        instance->SetImageYScale(1);
        // Every other instance covers the pointer at (16, 16); the rest lie to its right.
        const bool under = (i % 2) == 0;
        instance->SetPosition(under ? 0.0f : 64.0f + static_cast<float>(i), 0);
        room.active.push_back(instance);
      }
    }
    InputState::Get().mice[0].SetMotion(16, 16, 16, 16, 0, 0);
    GetInputWorld().window_visible = [] { return true; };  // no window here; the step runs as if shown
  }
};

void BM_MouseDispatchStep(benchmark::State& state) {
  static Scene* scene = new Scene();  // lives to the end of the process, as the program's runtime does
  InputState& input = InputState::Get();
  for (auto _ : state) {
    input.BeginFrame();
    input.mice[0].OnButtonDown(1);
    DispatchInstanceInputEvents(scene->listed);
    input.mice[0].OnButtonUp(1);
  }
  state.SetItemsProcessed(state.iterations() * kObjects * kPerObject);
  // 15,000: every instance gets its global press and the half under the pointer its press.
  const double events = static_cast<double>(handler_runs) / static_cast<double>(state.iterations());
  state.counters["events_per_step"] = events;
  if (events != kObjects * kPerObject * 3 / 2) state.SkipWithError("the step ran other handlers than the scene asks");
  handler_runs = 0;
}
BENCHMARK(BM_MouseDispatchStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zt

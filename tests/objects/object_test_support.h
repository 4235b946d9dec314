// A running VM with the objects subsystem, a script table of native handlers, and a small room runtime
// standing in for the real one: ids, creation events, the two lists, balancing, removal and freeing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/script_resource.h"
#include "archive/wad_loader.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "core/zt_instance.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "objects/objects.h"
#include "objects/rtree.h"
#include "objects/targets.h"
#include "script/registry.h"
#include "script/vm.h"
#include "support/builtin_calls.h"

namespace zt {

// The fixtures' tests call builtins, and read what they throw, through the shared helpers.
using testing::CallBuiltin;
using testing::ThrownMessage;

}  // namespace zt

namespace zt::testing_support {

class FakeRoom : public InstanceRoom {
 public:
  std::vector<CInstance*> active;
  std::vector<CInstance*> deactivated;
  std::map<int32_t, int32_t> layer_spaces;
  std::vector<CInstance*> depth_updates;
  std::vector<CInstance*> collected;
  int32_t next_id = 100000;

  const std::vector<CInstance*>& ActiveInstances() const override { return active; }
  const std::vector<CInstance*>& DeactivatedInstances() const override { return deactivated; }

  void BalanceLists() override {
    for (CInstance* i : ActivationChangeSet()) {
      const bool wants_off = i->flags() & kInstanceDeactivated;
      if (wants_off && Erase(active, i)) {
        deactivated.push_back(i);
        i->DetachFromObjectLists();
        i->SetFlags(i->flags() | kInstanceInDeactivatedList);
      } else if (!wants_off && Erase(deactivated, i)) {
        active.push_back(i);
        i->AttachToObjectLists();
        i->SetFlags(i->flags() & ~kInstanceInDeactivatedList);
      }
    }
  }
  void RemoveFromLists(CInstance* instance) override {
    Erase(active, instance);
    Erase(deactivated, instance);
  }
  std::optional<int32_t> LayerCollisionSpace(int32_t layer_id) const override {
    const auto at = layer_spaces.find(layer_id);
    return at == layer_spaces.end() ? std::nullopt : std::optional<int32_t>(at->second);
  }
  void UpdateInstanceDepth(CInstance* instance) override { depth_updates.push_back(instance); }
  std::pair<int32_t, int32_t> RoomSize() const override { return {width, height}; }
  int32_t width = 640, height = 480;
  // Enabled views by number.
  std::map<int32_t, ViewRegion> views;
  std::optional<ViewRegion> EnabledViewRegion(int32_t view) override {
    const auto at = views.find(view);
    return at == views.end() ? std::nullopt : std::optional<ViewRegion>(at->second);
  }

  // Made as a room makes instances: id, id map, components, active list, pre-create and create events.
  CInstance* Create(CObjectZT* object) {
    CInstance* instance = object->CreateInstance();
    instance->id = next_id++;
    CInstance::AddToIdMap(instance);
    instance->InitComponents();
    active.push_back(instance);
    instance->PerformEvent(kEventPreCreate, 0, nullptr);
    instance->SetCreationStarted(true);
    instance->PerformEvent(kEventCreate, 0, nullptr);
    return instance;
  }
  // The list update, then collection of the marked instances; FreeCollected ends the step.
  void UpdateAndCollect() {
    ProcessActivationChanges();
    ProcessDepthChanges();
    for (auto* list : {&active, &deactivated}) {
      for (CInstance* i : *list) {
        if (i->flags() & kInstanceMarkedForRemoval) collected.push_back(i);
      }
      std::erase_if(*list, [](CInstance* i) { return i->flags() & kInstanceMarkedForRemoval; });
    }
    PendingRemovalCount() = 0;
  }
  void FreeCollected() {
    for (CInstance* i : collected) ReleaseInstanceFromObjects(i);
    collected.clear();
  }

 private:
  static bool Erase(std::vector<CInstance*>& list, CInstance* instance) {
    const auto at = std::find(list.begin(), list.end(), instance);
    if (at == list.end()) return false;
    list.erase(at);
    return true;
  }
};

class ObjectsTest : public ::testing::Test {
 protected:
  // The archive readers are registered once per process, as the program does.
  static void SetUpTestSuite() {
    static const bool registered = (RegisterArchiveBuiltins(), RegisterObjectArchiveReaders(), true);
    (void)registered;
  }
  void SetUp() override {
    InitScriptVM(0, false, 1);
    InitObjectSystem();
    for (const BuiltinFamily* family : {&kObjectResourceFamily, &kInstancePrototypeFamily,
                                        &kInstanceVariablesFamily, &kEventFamily, &kAlarmFamily}) {
      RegisterBuiltinFamily(*family);
    }
    InstallObjectHostHooks();
    InstallInstanceSpriteHooks();
    current_ = this;
    SetScriptTableLookup(&ObjectsTest::Lookup);
    SetCurrentInstanceRoom(&room_);
  }
  void TearDown() override {
    SetCurrentInstanceRoom(nullptr);
    ShutdownObjectSystem();
    RunCleanupCallbacks();
    for (CScriptRef* f : functions_) RemoveGCRoot(f);
    SetVMHostHooks(VMHostHooks{});
    ShutdownScriptVM(true);
    ProcessDeferredInstanceDeletes();
    current_ = nullptr;
  }

  // Event dispatch looks scripts up in the archive's script table again.
  static void UseArchiveScripts() { SetScriptTableLookup(nullptr); }
  // A script whose handler runs `action` with the handler's self; answers its script index.
  int32_t Script(std::function<void(ztval self)> action) {
    CScriptRef* f = make_native_function(&ObjectsTest::RunAction, 0, "handler");
    AddGCRoot(f);
    functions_.push_back(f);
    actions_[f] = std::move(action);
    scripts_.push_back({true, f});
    return static_cast<int32_t>(scripts_.size() - 1);
  }
  // The compiled function of a script made by Script().
  CScriptRef* ScriptFunction(int32_t index) const { return scripts_.at(static_cast<size_t>(index)).function; }
  // A script whose handler is a function the test compiled and loaded (rooted by the loader).
  int32_t CompiledScript(CScriptRef* f) {
    scripts_.push_back({true, f});
    return static_cast<int32_t>(scripts_.size() - 1);
  }
  // A script table entry whose script has no compiled function.
  int32_t ScriptWithoutFunction() {
    scripts_.push_back({true, nullptr});
    return static_cast<int32_t>(scripts_.size() - 1);
  }
  CObjectZT* Object(const std::string& name, int32_t parent = -1) {
    CObjectZT* o = GetObjectTable().AppendNew();
    o->SetName(name);
    o->SetParentIndex(parent);
    return o;
  }
  static void Handle(CObjectZT* o, int32_t type, int32_t subtype, int32_t script) {
    o->own_events().push_back({script, type, subtype, -1});
  }
  static std::string ThrownText() { return GetThrownValueText(); }
  // The instance's id, -1 when the self is not an instance.
  static int32_t IdOf(ztval self) {
    CInstance* i = ValueAsCInstance(self);
    return i ? i->id : -1;
  }

  FakeRoom room_;

 private:
  static ScriptTableEntry Lookup(int32_t index) {
    const auto& scripts = current_->scripts_;
    return static_cast<size_t>(index) < scripts.size() ? scripts[static_cast<size_t>(index)] : ScriptTableEntry{};
  }
  static ztval RunAction(ztval self, ztval function, int32_t, const ztval*) {
    current_->actions_.at(ValueAsObject(function))(self);
    return kUndefinedValue;
  }

  static inline ObjectsTest* current_ = nullptr;
  std::vector<ScriptTableEntry> scripts_;
  std::vector<CScriptRef*> functions_;
  std::map<QXObjectBase*, std::function<void(ztval)>> actions_;
};

// A small repeatable generator (xorshift) for the randomised histories the tests check against a model.
class XorShift32 {
 public:
  explicit XorShift32(uint32_t seed) : state_(seed) {}
  uint32_t operator()() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  uint32_t state_;
};

}  // namespace zt::testing_support

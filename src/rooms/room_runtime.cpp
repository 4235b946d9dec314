// The room runtime and the room step. Every loop over a list takes the count when it starts and indexes
// the list afresh at each entry: instances appended meanwhile wait for the next loop, and a reallocation
// of the list does no harm.
#include "rooms/room_runtime.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "core/function.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "objects/error_texts.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "objects/objects.h"
#include "rooms/camera.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/room_flow.h"
#include "rooms/room_system.h"
#include "rooms/room_world.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "timing/profiler.h"
#include "shell/shell.h"

namespace zt {
namespace {

std::vector<CInstance*>& Persistent() { return GetRoomWorld().persistent_instances; }

void Erase(std::vector<CInstance*>& list, CInstance* instance, bool release) {
  const auto found = std::find(list.begin(), list.end(), instance);
  if (found == list.end()) return;
  list.erase(found);
  if (release) instance->Release();
}

bool Contains(const std::vector<CInstance*>& list, const CInstance* instance) {
  return std::find(list.begin(), list.end(), instance) != list.end();
}

// Walks the entries the list holds when the walk starts (those added meanwhile are not visited), fetching
// the line Line of each record ahead when one is named.
template <auto Line = nullptr, class Fn>
void ForEachCounted(std::vector<CInstance*>& list, Fn&& fn) {
  constexpr bool kNamesLine = !std::is_null_pointer_v<decltype(Line)>;
  const size_t count = list.size();
  const bool fetch = kNamesLine && FetchesAhead(list);
  for (size_t i = 0; i < count && i < list.size(); ++i) {
    if constexpr (kNamesLine) {
      if (fetch) FetchAhead<Line>(list, i);
    }
    fn(list[i]);
  }
}

// The step events: persistent instances first, skipping those marked for removal or deactivated. Each
// object's handler is found once per pass (objects gain no records and scripts no functions after
// loading) and run for each of its instances; an instance whose object's chain has none is passed over.
void StepEvent(CRoomRuntime* runtime, int32_t subtype) {
  // The dispatch list holds every object whose chain has a record of the event, and objects gain no
  // records after loading: an empty list means that no instance would run anything, so none is visited.
  const EventDispatchList& dispatch = GetEventDispatchList(kEventStep, subtype);
  if (dispatch.count == 0) return;
  struct Handler {
    bool known = false;
    CScriptRef* function = nullptr;
  };
  std::vector<Handler> handlers;  // by object index
  auto run = [&](CInstance* instance) {
    if (!instance->IsLive()) return;
    CObjectZT* object = instance->object();
    if (object == nullptr) return;
    const int32_t index = object->index();
    if (index < 0) {
      instance->PerformEvent(kEventStep, subtype, nullptr);
      return;
    }
    if (static_cast<size_t>(index) >= handlers.size()) handlers.resize(static_cast<size_t>(index) + 1);
    Handler& handler = handlers[static_cast<size_t>(index)];
    if (!handler.known) {
      handler.function = object->HasEvent(kEventStep, subtype, true) ? object->FindEventHandler(kEventStep, subtype)
                                                                      : nullptr;
      handler.known = true;
    }
    if (handler.function == nullptr) return;
    const ztval self = instance->GetScriptValue();
    object->RunEventHandler(handler.function, kEventStep, subtype, self, self);
  };
  // When the objects of the list hold few instances (a controller's begin or end step among many others),
  // the walks compare each entry with those few instead of reading every record: any other live instance's
  // object lacks the event, since a live instance of the lists is in its object's instance list. Only an
  // instance given an object during the pass could join them; that ends the shortcut for the rest of it.
  constexpr size_t kFew = 8;
  std::array<const CInstance*, kFew> few{};
  size_t few_count = 0;
  bool shortcut = true;
  for (int32_t i = 0; shortcut && i < dispatch.count; ++i) {
    const CObjectZT* object = GetObjectTable().Find(dispatch.objects[static_cast<size_t>(i)]);
    const size_t held = object != nullptr ? object->own_instances().size() : kFew + 1;
    shortcut = few_count + held <= kFew;
    if (shortcut) {
      for (const CInstance* instance : object->own_instances()) few[few_count++] = instance;
    }
  }
  std::vector<CInstance*>& active = const_cast<std::vector<CInstance*>&>(runtime->ActiveInstances());
  if (!shortcut) {
    ForEachCounted<&CInstance::position_line>(Persistent(), run);
    ForEachCounted<&CInstance::position_line>(active, run);
    return;
  }
  const uint64_t& epoch_now = InstanceObjectChangeEpoch();
  const uint64_t epoch = epoch_now;
  auto walk = [&](std::vector<CInstance*>& list) {
    const size_t count = list.size();
    for (size_t i = 0; i < count && i < list.size(); ++i) {
      CInstance* instance = list[i];
      if (epoch_now == epoch) {
        size_t k = 0;
        while (k < few_count && few[k] != instance) ++k;
        if (k == few_count) {
          ZT_ASSERT(!instance->IsLive() || instance->object() == nullptr ||
                    (instance->object()->index() >= 0 && !instance->object()->HasEvent(kEventStep, subtype, true)));
          continue;
        }
      }
      run(instance);
    }
  };
  walk(Persistent());
  walk(active);
}

bool ChangePending() { return GetPendingRoomChange().IsPending(); }

// The global named by the current room's definition of this instance goes back to holding the id.
void ResetDefinitionVariable(const CInstance* instance) {
  CRoomZT* room = GetCurrentRoom();
  if (room == nullptr) return;
  const InstanceDefinitions& definitions = room->instance_definitions;
  for (size_t i = 0; i < definitions.size(); ++i) {
    if (definitions.IdAt(i) == instance->id && definitions.NameKeyAt(i) >= 0) {
      GetGlobalObject()->SetOwnValue(static_cast<KeyId>(definitions.NameKeyAt(i)),
                                     MakeRealValue(static_cast<double>(instance->id)));
      return;
    }
  }
}

// ResetDefinitionVariable for many instances: the current room's definitions read once, by id (the
// first definition of an id that names a variable). Definitions whose ids ascend, as a room's placed
// instances' do, are searched where they stand; others through a sorted list of (id, name).
class DefinitionVariables {
 public:
  DefinitionVariables() {
    CRoomZT* room = GetCurrentRoom();
    if (room == nullptr) return;
    definitions_ = room->instance_definitions;
    for (size_t i = 1; i < definitions_.size() && ascending_; ++i) {
      ascending_ = definitions_.IdAt(i - 1) < definitions_.IdAt(i);
    }
    if (ascending_) return;
    // Of two definitions with one id the first counts.
    for (size_t i = 0; i < definitions_.size(); ++i) {
      if (definitions_.NameKeyAt(i) >= 0) name_by_id_.emplace_back(definitions_.IdAt(i), definitions_.NameKeyAt(i));
    }
    const auto by_id = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(name_by_id_.begin(), name_by_id_.end(), by_id);
    const auto same_id = [](const auto& a, const auto& b) { return a.first == b.first; };
    name_by_id_.erase(std::unique(name_by_id_.begin(), name_by_id_.end(), same_id), name_by_id_.end());
  }
  void Reset(const CInstance* instance) const {
    const int32_t id = instance->id;
    int32_t name_key = -1;
    if (ascending_) {
      const size_t at = definitions_.LowerBoundId(id);
      if (at < definitions_.size() && definitions_.IdAt(at) == id) name_key = definitions_.NameKeyAt(at);
    } else {
      const auto found = std::lower_bound(name_by_id_.begin(), name_by_id_.end(), id,
                                          [](const auto& entry, int32_t value) { return entry.first < value; });
      if (found != name_by_id_.end() && found->first == id) name_key = found->second;
    }
    if (name_key < 0) return;
    GetGlobalObject()->SetOwnValue(static_cast<KeyId>(name_key), MakeRealValue(static_cast<double>(id)));
  }

 private:
  InstanceDefinitions definitions_;  // a share of the room's, read as they were when made
  bool ascending_ = true;
  std::vector<std::pair<int32_t, int32_t>> name_by_id_;
};

// Takes the instance off its object, its step lists, its layer and the id map; its previous position
// stays what it is (its script object may outlive it).
void DetachEverywhere(CInstance* instance) {
  instance->FreezePrevious();
  instance->DetachFromObject();
  instance->RemoveFromStepLists();
  CLayerManager::RemoveInstance(GetCurrentRoom(), instance);
  CInstance::RemoveFromIdMap(instance);
}

// DetachEverywhere for each instance in turn, the object lists left in one pass.
void DetachAllEverywhere(std::span<CInstance* const> instances) {
  for (CInstance* instance : instances) instance->FreezePrevious();
  DetachInstances(instances);
  for (CInstance* instance : instances) {
    CLayerManager::RemoveInstance(GetCurrentRoom(), instance);
    CInstance::RemoveFromIdMap(instance);
  }
}

// Room start makes an instance of each definition of a non-persistent object (persistent ones may find
// theirs kept): their objects' lists get room for them at once rather than doubling up to it, which would
// leave up to twice what they hold. Answers how many instances the active list will gain.
size_t ReserveObjectListsFor(const DefinitionsWalk& definitions) {
  const ObjectTable table;
  std::vector<size_t> own(static_cast<size_t>(table.size()));
  size_t made = 0;
  for (size_t i = 0; i < definitions.size(); ++i) {
    const int32_t index = definitions[i].object_index;
    const CObjectZT* object = table.Find(index);
    if (object == nullptr || object->IsPersistent()) continue;
    own[static_cast<size_t>(index)] += 1;
    made += 1;
  }
  if (made == 0) return 0;
  // An instance also joins the inclusive list of each ancestor.
  std::vector<size_t> inclusive(own.size());
  for (size_t index = 0; index < own.size(); ++index) {
    if (own[index] == 0) continue;
    ForEachInParentChain(table.Find(static_cast<int32_t>(index)), [&](const CObjectZT* o) {
      inclusive[static_cast<size_t>(o->index())] += own[index];
      return false;
    });
  }
  for (size_t index = 0; index < own.size(); ++index) {
    if (inclusive[index] == 0) continue;
    table.Find(static_cast<int32_t>(index))->ReserveInstances(own[index], inclusive[index]);
  }
  return made;
}

void CallCreationFunction(CInstance* instance, CScriptRef* function) {
  if (function == nullptr) return;
  JS_CallObject(instance->GetScriptObject(), function, 0, nullptr);
}

}  // namespace

// ---- Phases

constexpr int32_t kStepNormal = 0;
constexpr int32_t kStepBegin = 1;
constexpr int32_t kStepEnd = 2;

// The per-system fan-out of a component phase on the current room.
static void PhaseFanOut(CRoomZT* room, int32_t phase) {
  switch (phase) {
    case 0:
      RoomSystems_Phase0(room);
      break;
    case 1:
      RoomSystems_Phase1(room);
      break;
    case 2:
      RoomSystems_Phase2(room);
      break;
  }
}

static void ComponentPhase(CRoomRuntime* runtime, int32_t phase) {
  runtime->GetObjectSet().ForEach([&](int32_t object_index, int32_t) {
    if (CObjectZT* object = GetObjectTable().Find(object_index)) object->UpdateComponents(phase);
  });
  StepCounter() += 1;
  // Phases 0 and 2 have no per-instance work unless a system claims it: no walk then. Hooks are added at
  // registration only, so those of the phase are gathered once for the walk.
  const std::vector<ComponentUpdate> updates = ComponentUpdatesInPhase(phase);
  if (!updates.empty()) {
    auto update = [&](CInstance* instance) {
      for (const ComponentUpdate run : updates) run(instance, phase);
    };
    ForEachCounted<&CInstance::components_line>(const_cast<std::vector<CInstance*>&>(runtime->ActiveInstances()),
                                                update);
    ForEachCounted<&CInstance::components_line>(Persistent(), update);
  }
  PhaseFanOut(GetCurrentRoom(), phase);
}

// ---- CRoomRuntime

CRoomRuntime::CRoomRuntime(CRoomZT* room) : room_(room) {}

CRoomRuntime::~CRoomRuntime() {
  ReleaseList(active_);
  ReleaseList(deactivated_);
  if (GetCurrentInstanceRoom() == this) SetCurrentInstanceRoom(nullptr);
}

void CRoomRuntime::ReleaseList(std::vector<CInstance*>& list) {
  std::vector<CInstance*> held;
  held.swap(list);
  for (CInstance* instance : held) instance->Release();
}

void CRoomRuntime::NoteObject(int32_t object_index) {
  if (GetObjectTable().Find(object_index) != nullptr && !object_set_.Contains(object_index)) {
    object_set_.Insert(object_index, object_index);
  }
}

void CRoomRuntime::ListReattachedInstance(CInstance* instance) {
  instance->AddRef();
  const bool deactivated = (instance->flags() & kInstanceDeactivated) != 0;
  (deactivated ? deactivated_ : active_).push_back(instance);
  if (deactivated) {
    instance->FreezePrevious();
  } else if (attached_) {
    instance->ThawPrevious();
  }
  balanced_epoch_ = ~uint64_t{0};  // it may be persistent: the next balance walks the lists
  if (instance->object() != nullptr) NoteObject(instance->GetObjectIndex());
}

const std::vector<CInstance*>& CRoomRuntime::PersistentInstances() const { return Persistent(); }

void CRoomRuntime::BalanceLists() {
  CRoomZT* room = GetCurrentRoom();
  std::vector<CInstance*>& persistent = Persistent();
  // Every instance sat in the list its flags call for after the last walk; with no flag change since and
  // the same list sizes (no instance added or taken away), this walk would move nothing.
  const uint64_t epoch = InstanceListFlagsEpoch();
  const size_t sizes[3] = {active_.size(), deactivated_.size(), persistent.size()};
  if (epoch == balanced_epoch_ && std::equal(sizes, sizes + 3, balanced_sizes_)) return;
  for (size_t i = deactivated_.size(); i-- > 0;) {
    CInstance* instance = deactivated_[i];
    if ((instance->flags() & kInstanceDeactivated) != 0) continue;
    deactivated_.erase(deactivated_.begin() + static_cast<ptrdiff_t>(i));
    (instance->IsPersistent() ? persistent : active_).push_back(instance);
    instance->SetFlags(instance->flags() & ~kInstanceInDeactivatedList);
    instance->AttachToObjectLists();
    CLayerManager::ResortInstanceElement(room, instance);
  }
  auto deactivate = [&](std::vector<CInstance*>& list, size_t i) {
    CInstance* instance = list[i];
    list.erase(list.begin() + static_cast<ptrdiff_t>(i));
    instance->DetachFromObjectLists();
    instance->SetFlags(instance->flags() | kInstanceInDeactivatedList);
    CLayerManager::ResortInstanceElement(room, instance);
    deactivated_.push_back(instance);
  };
  for (size_t i = active_.size(); i-- > 0;) {
    CInstance* instance = active_[i];
    if ((instance->flags() & kInstanceDeactivated) != 0) {
      deactivate(active_, i);
    } else if (instance->IsPersistent()) {
      active_.erase(active_.begin() + static_cast<ptrdiff_t>(i));
      persistent.push_back(instance);
    }
  }
  for (size_t i = persistent.size(); i-- > 0;) {
    CInstance* instance = persistent[i];
    if ((instance->flags() & kInstanceDeactivated) != 0) {
      deactivate(persistent, i);
    } else if (!instance->IsPersistent()) {
      persistent.erase(persistent.begin() + static_cast<ptrdiff_t>(i));
      active_.push_back(instance);
    }
  }
  balanced_epoch_ = InstanceListFlagsEpoch();
  balanced_sizes_[0] = active_.size();
  balanced_sizes_[1] = deactivated_.size();
  balanced_sizes_[2] = persistent.size();
}

void CRoomRuntime::RemoveFromLists(CInstance* instance) {
  const bool erased = Contains(deactivated_, instance) || Contains(active_, instance);
  Erase(deactivated_, instance, true);
  Erase(active_, instance, true);
  if (erased) instance->DetachFromObject();
  ResetDefinitionVariable(instance);
}

std::optional<int32_t> CRoomRuntime::LayerCollisionSpace(int32_t layer_id) const {
  CLayer* layer = CLayerManager::GetLayerFromID(room_->Live(), layer_id);
  if (layer == nullptr) return std::nullopt;
  return layer->collision_space;
}

void CRoomRuntime::UpdateInstanceDepth(CInstance* instance) {
  CLayerManager::UpdateInstanceDepth(room_->Live(), instance);
}

std::pair<int32_t, int32_t> CRoomRuntime::RoomSize() const {
  const CRoomZT* live = room_->Live();
  return {live->width, live->height};
}

std::optional<InstanceRoom::ViewRegion> CRoomRuntime::EnabledViewRegion(int32_t view) {
  const CRoomZT* live = room_->Live();
  if (view < 0 || view >= kRoomViewCount || !live->enable_views || !live->views[view].visible) return std::nullopt;
  ViewRegion region;
  CCamera* camera = GetCameraManager().GetCamera(live->views[view].camera_id);
  if (camera == nullptr) return region;
  if (camera->IsDirty()) camera->BuildFromView();
  const auto& m = camera->GetInverseViewProjection().m;
  region.quad = ViewQuad{m[12], m[13], m[0], m[1], m[4], m[5]};
  return region;
}

CInstance* CRoomRuntime::CreateInstance(int32_t object_index, int32_t id, float x, float y, float xscale,
                                        float yscale, float angle, const InstanceInitRecord* init) {
  if (id == -1) id = ++GetRoomWorld().instance_id_counter;
  CObjectZT* object = GetObjectTable().Find(object_index);
  if (object == nullptr) RaiseError(kAssetNotFound);
  NoteObject(object_index);
  // A persistent object's placement whose id a kept persistent instance holds runs that instance's create
  // event instead. Found through the id map, not a scan of the persistent list per placement: a kept
  // instance flagged persistent sits in that list from the room end on.
  if (object->IsPersistent()) {
    if (CInstance* kept = CInstance::Find(id); kept != nullptr && kept->IsPersistent()) {
      kept->PerformEvent(kEventCreate, 0, nullptr);
      return nullptr;
    }
  }
  CInstance* instance = object->CreateInstance();
  instance->id = id;
  CInstance::AddToIdMap(instance);
  instance->SetX(x);
  instance->SetY(y);
  instance->set_xstart(x);
  instance->set_ystart(y);
  instance->SavePreviousPosition();
  instance->SetImageXScale(xscale);
  instance->SetImageYScale(yscale);
  instance->SetImageAngle(angle);
  if (init != nullptr && init->callback) init->callback(instance);
  instance->InitComponents();
  instance->SetBBoxDirty(true);
  instance->AddRef();
  (object->IsPersistent() ? Persistent() : active_).push_back(instance);
  // The steps keep its previous position from now on, unless it waits in a suspended room.
  if (object->IsPersistent() || attached_) instance->ThawPrevious();
  if (!attached_) object->RemoveInstance(instance);
  return instance;
}

CInstance* CRoomRuntime::CreateInstanceAtDepth(int32_t object_index, int32_t id, int32_t depth, float x, float y,
                                               bool run_creation, QXObjectBase* variables) {
  CInstance* instance = CreateInstance(object_index, id, x, y, 1.0f, 1.0f, 0.0f);
  if (instance == nullptr) return nullptr;
  instance->depth = static_cast<float>(depth);
  CLayerManager::AddInstanceByDepth(room_->Live(), instance, 0);
  if (run_creation) RunInstanceCreation(instance, variables, nullptr, nullptr);
  return instance;
}

CInstance* CRoomRuntime::CreateInstanceOnLayer(int32_t object_index, int32_t id, CLayer* layer, int32_t order_key,
                                               float x, float y, float xscale, float yscale, float angle,
                                               const InstanceInitRecord* init, bool run_creation,
                                               QXObjectBase* variables, CScriptRef* pre_creation,
                                               CScriptRef* creation) {
  CInstance* instance = CreateInstance(object_index, id, x, y, xscale, yscale, angle, init);
  if (instance == nullptr) return nullptr;
  if (layer != nullptr) {
    CLayerManager::AddInstanceToLayer(room_->Live(), layer, instance, order_key);
  } else {
    CLayerManager::AddInstanceByDepth(room_->Live(), instance, order_key);
  }
  if (run_creation) RunInstanceCreation(instance, variables, pre_creation, creation);
  return instance;
}

CInstance* CRoomRuntime::CopyInstance(CInstance* source, bool run_creation, QXObjectBase* variables,
                                      CScriptRef* pre_creation, CScriptRef* creation) {
  CInstance* copy = CreateInstance(source->GetObjectIndex(), -1, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
  if (copy == nullptr) return nullptr;
  copy->CopyFrom(*source);
  // By the copied layer id when the room still has that layer, else by the copied depth.
  CLayerManager::AddInstanceByDepth(room_->Live(), copy, 0);
  if (run_creation) RunInstanceCreation(copy, variables, pre_creation, creation);
  return copy;
}

std::optional<int32_t> CRoomRuntime::FindLayerByName(std::string_view name) const {
  const CLayer* layer = CLayerManager::GetLayerFromName(room_->Live(), name);
  return layer != nullptr ? std::optional<int32_t>(layer->id) : std::nullopt;
}

void CRoomRuntime::MoveInstanceToLayer(CInstance* instance, int32_t layer_id) {
  CRoomZT* live = room_->Live();
  CLayerManager::RemoveInstance(live, instance);
  instance->layer_id = layer_id;
  if (CLayer* layer = CLayerManager::GetLayerFromID(live, layer_id)) {
    CLayerManager::AddInstanceToLayer(live, layer, instance, 0);
  }
}

CInstance* CRoomRuntime::CreateInstanceForScript(int32_t object_index, float x, float y,
                                                 const InstancePlacement& placement, QXObjectBase* variables) {
  if (!placement.by_layer) {
    return CreateInstanceAtDepth(object_index, -1, placement.depth, x, y, true, variables);
  }
  CLayer* layer = placement.layer_id ? CLayerManager::GetLayerFromID(room_->Live(), *placement.layer_id) : nullptr;
  return CreateInstanceOnLayer(object_index, -1, layer, 0, x, y, 1.0f, 1.0f, 0.0f, nullptr, true, variables, nullptr,
                               nullptr);
}

CInstance* CRoomRuntime::CopyInstanceForScript(CInstance* source, bool run_creation) {
  return CopyInstance(source, run_creation, nullptr, nullptr, nullptr);
}

std::vector<CInstance*> CRoomRuntime::InstancesOnLayer(int32_t layer_id) const {
  std::vector<CInstance*> instances;
  const CLayer* layer = CLayerManager::GetLayerFromID(room_->Live(), layer_id);
  if (layer == nullptr) return instances;
  for (const CLayerElement* e = layer->first_element; e != nullptr; e = e->next) {
    if (e->kind != LayerElementKind::Instance) continue;
    if (CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->instance) instances.push_back(instance);
  }
  return instances;
}

void RunInstanceCreation(CInstance* instance, QXObjectBase* variables, CScriptRef* pre_creation, CScriptRef* creation) {
  instance->PerformEvent(kEventPreCreate, 0, nullptr);
  // Through the instance's own setters, so a built-in variable such as x moves the instance; the struct's
  // methods are rebound to it.
  CopyStructMembers(instance->GetScriptObject(), variables);
  instance->SetCreationStarted(true);
  CallCreationFunction(instance, pre_creation);
  instance->PerformEvent(kEventCreate, 0, nullptr);
  CallCreationFunction(instance, creation);
}

void CRoomRuntime::QueueCreation(CInstance* instance, CScriptRef* pre_creation, CScriptRef* creation,
                                 QXObjectBase* variables) {
  if (pre_creation != nullptr || creation != nullptr || variables != nullptr) {
    queued_extras_.push_back({queued_.size(), pre_creation, creation, variables});
  }
  queued_.push_back(instance);
}

void CRoomRuntime::RunQueuedCreations() {
  std::vector<CInstance*> queue;
  std::vector<QueuedExtras> extras;
  queue.swap(queued_);
  extras.swap(queued_extras_);
  size_t next_extras = 0;
  for (size_t i = 0; i < queue.size(); ++i) {
    QueuedExtras e{i, nullptr, nullptr, nullptr};
    if (next_extras < extras.size() && extras[next_extras].position == i) e = extras[next_extras++];
    RunInstanceCreation(queue[i], e.variables, e.pre_creation, e.creation);
  }
}

void CRoomRuntime::CreateFromDefinitions() {
  for (CInstance* instance : Persistent()) {
    if (instance->object() != nullptr) NoteObject(instance->GetObjectIndex());
  }
  CRoomZT* live = room_->Live();
  // Creation may run scripts that change the definitions: the walk sees them as they were.
  const DefinitionsWalk definitions(live);
  queued_.reserve(queued_.size() + definitions.size());
  const size_t made = ReserveObjectListsFor(definitions);
  active_.reserve(active_.size() + made);
  ExpectNewInstances(made);
  ReserveInstanceColumns(made);
  for (size_t i = 0; i < definitions.size(); ++i) {
    const InstanceDefinition d = definitions[i];
    CInstance* instance = CreateInstance(d.object_index, d.id, static_cast<float>(d.x), static_cast<float>(d.y),
                                         d.xscale, d.yscale, d.angle);
    if (instance == nullptr) continue;
    instance->ApplyDefinitionImage(d.image_speed, d.image_index, d.colour);
    QueueCreation(instance, LookupScript(d.pre_creation_code).function, LookupScript(d.creation_code).function, nullptr);
    if (d.name_key >= 0) GetGlobalObject()->SetOwnValue(static_cast<KeyId>(d.name_key), instance->GetScriptValue());
  }
  RoomSystems_RoomStart(live);
}

void CRoomRuntime::PerformEventAll(int32_t type, int32_t subtype, QXObjectBase* other) {
  auto run = [&](CInstance* instance) { instance->PerformEvent(type, subtype, other); };
  ForEachCounted(active_, run);
  ForEachCounted(Persistent(), run);
}

void CRoomRuntime::PerformEventLive(int32_t type, int32_t subtype) {
  auto run = [&](CInstance* instance) {
    if (instance->IsLive()) instance->PerformEvent(type, subtype, nullptr);
  };
  ForEachCounted(Persistent(), run);
  ForEachCounted(active_, run);
}

void CRoomRuntime::FreeInstance(CInstance* instance) {
  instance->AddRef();  // the id map's and the lists' references go below; keep it alive to the end
  DetachEverywhere(instance);
  if ((instance->flags() & kInstanceDeactivated) != 0) {
    Erase(deactivated_, instance, true);
  } else {
    Erase(active_, instance, true);
  }
  Erase(Persistent(), instance, true);
  ResetDefinitionVariable(instance);
  instance->Release();
}

void CRoomRuntime::FreeInstances(std::span<CInstance* const> instances) {
  if (instances.size() <= 1) {
    for (CInstance* instance : instances) FreeInstance(instance);
    return;
  }
  for (CInstance* instance : instances) instance->AddRef();  // as FreeInstance: alive to the end
  DetachAllEverywhere(instances);
  // Only lists that hold something are owed anything: at a game's end no instance is persistent.
  InstanceListLeavers from_active(active_), from_deactivated(deactivated_), from_persistent(Persistent());
  const bool any_deactivated = !deactivated_.empty(), any_persistent = !Persistent().empty();
  for (CInstance* instance : instances) {
    if ((instance->flags() & kInstanceDeactivated) == 0) {
      from_active.Add(instance);
    } else if (any_deactivated) {
      from_deactivated.Add(instance);
    }
    if (any_persistent) from_persistent.Add(instance);
  }
  // Each erased entry's reference goes (releasing runs no script).
  auto release = [](CInstance* instance) { instance->Release(); };
  from_deactivated.EraseFrom(deactivated_, release);
  from_active.EraseFrom(active_, release);
  from_persistent.EraseFrom(Persistent(), release);
  const DefinitionVariables definitions;
  for (CInstance* instance : instances) definitions.Reset(instance);
  for (CInstance* instance : instances) instance->Release();
}

void CRoomRuntime::ReleaseAll() {
  CRoomZT::UpdateActiveLists(this);
  std::vector<CInstance*> removed;
  CRoomZT::RemoveMarked(this, removed);
  FreeInstances(removed);
  // Every instance off a UI layer leaves its object, step lists, layer (keeping its layer id) and the id
  // map, the active list's first; all stay listed until the runtime is deleted.
  std::vector<CInstance*> leaving;
  for (std::vector<CInstance*>* list : {&active_, &deactivated_}) {
    for (CInstance* instance : *list) {
      if ((instance->flags() & kInstanceOnUILayer) == 0) leaving.push_back(instance);
    }
  }
  std::vector<int32_t> layer_ids;
  layer_ids.reserve(leaving.size());
  for (CInstance* instance : leaving) layer_ids.push_back(instance->layer_id);
  DetachAllEverywhere(leaving);
  // The ones kept (on UI layers) wait for the next room, which lists them again.
  for (CInstance* instance : active_) instance->FreezePrevious();
  const DefinitionVariables definitions;
  for (size_t i = 0; i < leaving.size(); ++i) {
    leaving[i]->layer_id = layer_ids[i];
    definitions.Reset(leaving[i]);
  }
  RoomSystems_RoomEnd(room_->Live());
  CLayerManager::RoomEnd(room_->Live());
}

void CRoomRuntime::Suspend() {
  if (!attached_) return;
  attached_ = false;
  CRoomZT* live = room_->Live();
  for (CInstance* instance : Persistent()) CLayerManager::RemoveInstance(live, instance);
  for (std::vector<CInstance*>* list : {&active_, &deactivated_}) {
    for (CInstance* instance : *list) {
      if (CObjectZT* object = instance->object()) object->RemoveInstance(instance);
    }
  }
  // No step reaches them while the room is away.
  for (CInstance* instance : active_) instance->FreezePrevious();
  MarkInstanceCollectionsStale();
}

void CRoomRuntime::Resume() {
  if (attached_) return;
  attached_ = true;
  for (CInstance* instance : Persistent()) {
    if (instance->object() != nullptr) NoteObject(instance->GetObjectIndex());
  }
  for (CInstance* instance : active_) {
    if (CObjectZT* object = instance->object()) object->AddInstance(instance);
    instance->ThawPrevious();
  }
  CRoomZT* live = room_->Live();
  CLayerManager::RestoreUILayers(live);
  CLayerManager::RoomStart(live);
}

// ---- The room step

void CRoomZT::UpdateActiveLists(CRoomRuntime* runtime) {
  const ProfilerScope scope("CRoomZT::UpdateActiveLists");
  if (!ActivationChangeSet().empty()) ProcessActivationChanges();
  if (!DepthChangedList().empty()) ProcessDepthChanges();
  RoomSystems_ActiveListsUpdated(runtime->room()->Live());
  runtime->BalanceLists();
}

void CRoomZT::RemoveMarked(CRoomRuntime* runtime, std::vector<CInstance*>& out) {
  const ProfilerScope scope("CRoomZT::RemoveMarked");
  int32_t& pending = PendingRemovalCount();
  RoomSystems_RemovalBegin(runtime->room()->Live(), pending);
  if (pending > 0) {
    out.reserve(out.size() + static_cast<size_t>(pending));
    auto scan = [&](const std::vector<CInstance*>& list) {
      for (CInstance* instance : list) {
        if ((instance->flags() & kInstanceMarkedForRemoval) == 0) continue;
        std::vector<CInstance*>& depth_changed = DepthChangedList();
        depth_changed.erase(std::remove(depth_changed.begin(), depth_changed.end(), instance), depth_changed.end());
        out.push_back(instance);
        pending -= 1;
      }
    };
    scan(runtime->ActiveInstances());
    if (pending > 0) scan(runtime->DeactivatedInstances());
    if (pending > 0) scan(Persistent());
  }
  RoomSystems_RemovalEnd(runtime->room()->Live());
  pending = 0;
}

void CRoomZT::Update(CRoomRuntime* runtime) {
  const ProfilerScope scope("CRoomZT::Update");
  UpdateActiveLists(runtime);
  std::vector<CInstance*> removed;
  RemoveMarked(runtime, removed);
  if (!ChangePending()) {
    AdvancePositionEpoch();
    StepEvent(runtime, kStepBegin);
    RunAsyncEvents();
    UpdateActiveLists(runtime);
  }
  if (!ChangePending()) ComponentPhase(runtime, 0);
  if (!ChangePending()) StepEvent(runtime, kStepNormal);
  if (!ChangePending()) ComponentPhase(runtime, 1);
  UpdateActiveLists(runtime);
  if (!ChangePending()) StepEvent(runtime, kStepEnd);
  UpdateActiveLists(runtime);
  if (!ChangePending()) ComponentPhase(runtime, 2);
  runtime->FreeInstances(removed);
}

}  // namespace zt

// Room flow: the game start, room changes applied between steps, entering and leaving rooms, the
// project record and the room system's start-up registration.
#include "rooms/room_flow.h"

#include <cstdlib>
#include <memory>

#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/script_resource.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "core/boxes.h"
#include "core/core.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "files/buffer.h"
#include "gfx/gfx.h"
#include "http/http.h"
#include "objects/error_texts.h"
#include "script/registry.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "objects/objects.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/room_runtime.h"
#include "rooms/room_world.h"
#include "rooms/text_element.h"
#include "script/registry.h"
#include "jobs/async_queue.h"
#include "hooks/hook_lists.h"

namespace zt {

// Carries a room from request to teardown. Script-facing calls store a single pending change, and
// RoomStepHook applies it once the room's update is done, so a room isn't torn down under its own
// step events. A change runs EndRoom on the old room (Leave, then DiscardRuntime unless the room
// is persistent) and EnterRoom on the new one (PrepareEntry, then StartRuntime unless a kept
// runtime was resumed). The source room and its working copy point at the same CRoomRuntime, so
// both pointers are set and cleared together. RegisterRoomSystem connects all this to the loop
// hooks and the archive readers, with RoomWorld holding the shared state.
RoomWorld::~RoomWorld() {
  ResourceHandleTable* rooms = FindResourceTable(CRoomZT::TableTag());
  // Run-time state first: its lists release their instances.
  for (size_t i = 0; rooms != nullptr && i < rooms->size(); ++i) {
    auto* room = static_cast<CRoomZT*>(rooms->Get(static_cast<uint32_t>(i)));
    if (room == nullptr || room->runtime == nullptr) continue;
    delete room->runtime;
    room->runtime = nullptr;
    if (room->working_copy) room->working_copy->runtime = nullptr;
  }
  if (layer_script_instance != nullptr) layer_script_instance->Release();
  for (CInstance* instance : persistent_instances) instance->Release();
  // Destroying the rooms parks their UI-owned layers in the pool: free the pool after them.
  if (rooms != nullptr) rooms->DestroyAllAfterHeap();
  for (CLayer* layer : layers.ui_layer_pool) DeleteCLayerImpl(layer);
}

void MakeRoomWorld() { GetRoomWorld(); }

void InitRoomSystem() {
  GetRoomWorld();
  InstallRoomOwnSystems();
}

void RunAsyncEvents() {
  http::ReapHttpThreads();
  RetryOwnedBufferDeletions();
  // Async events fire on the live instances of the current room.
  PollAsyncHandlers([](int32_t subtype) {
    // The runtime is looked up again for each event, so a handler that finds no current room does
    // nothing.
    if (CRoomRuntime* runtime = GetCurrentRoomRuntime()) runtime->PerformEventLive(kEventOther, subtype);
  });
}

void ShutdownRoomSystem() {
  RoomWorld* world = GetRuntime().Find<RoomWorld>();
  if (world == nullptr) return;
  ResetRoomSystem();
  // The cast assigns just the RoomSystemState base of the world; the members declared outside that
  // base are cleared one by one below.
  static_cast<RoomSystemState&>(*world) = RoomSystemState();
  world->view_table = RuntimeViewTable{};
  world->draw_state = RoomDrawState{};
  world->test_draw_backend.reset();
  world->text_measurer = nullptr;
  world->text_frame_drawer = nullptr;
  world->sprite_frames_indexer = nullptr;
  world->ui_layer_owner_lookup = nullptr;
  // The systems go last because ResetRoomSystem reaches RoomSystems_Discard through
  // DiscardRuntime. The slots themselves stay, now empty.
  for (std::unique_ptr<RoomSystem>& system : world->room_systems) system.reset();
}

const ProjectInfo& GetProjectInfo() { return GetRoomWorld().project; }

namespace {

constexpr int32_t kOtherGameStart = 2;
constexpr int32_t kOtherGameEnd = 3;
constexpr int32_t kOtherRoomStart = 4;
constexpr int32_t kOtherRoomEnd = 5;

void RunGameStart() {
  RoomWorld& w = GetRoomWorld();
  // Stops a nested start from the game_start hooks or from the first room's own start events. A
  // room change requested during the start just stays pending until RoomStepHook runs.
  if (w.starting) return;
  w.starting = true;
  GetHookLists().game_start.Run();
  if (CRoomZT* first = GetRoom(w.project.first_room)) EnterRoom(first, true);
  w.starting = false;
}

}  // namespace

// One slot holds the request, so the last call before it is applied wins. The index isn't checked
// here: RoomStepHook drops the change when no such room is found.
void RoomGoto(int32_t room_index) {
  SkipNextBackBufferPresent();
  GetPendingRoomChange() = {RoomChangeKind::Goto, room_index, 0};
}

void RoomGotoNext() {
  RoomWorld& w = GetRoomWorld();
  SkipNextBackBufferPresent();
  // With room_order {4, 7, 2} and position 1, next is 2 and room 2 is requested. At position 2,
  // next is 3, which equals the size, so no request is made and an earlier pending one is left
  // alone.
  const int32_t next = w.room_order_position + 1;
  if (GetCurrentRoom() != nullptr && next >= 0 && next < static_cast<int32_t>(w.room_order.size())) {
    RoomGoto(w.room_order[static_cast<size_t>(next)]);
  }
}

void RoomGotoPrevious() {
  RoomWorld& w = GetRoomWorld();
  SkipNextBackBufferPresent();
  // Position 0 is the first room of the order and has no predecessor, so nothing is requested
  // there.
  if (GetCurrentRoom() != nullptr && w.room_order_position >= 1) {
    RoomGoto(w.room_order[static_cast<size_t>(w.room_order_position - 1)]);
  }
}


// ---- Entering and leaving

bool CRoomZT::PrepareEntry(CRoomZT* room) {
  CRoomZT* source = room->Source();
  // True tells EnterRoom to build a new runtime; false means the existing one was resumed and must
  // not be replaced by StartRuntime.
  if (source->runtime == nullptr) return true;
  if (source->Live()->persistent) {
    source->runtime->Resume();
    return false;
  }
  // A leftover runtime of a room that isn't persistent is thrown away with its working copy, so
  // the room starts again from its definitions.
  DiscardRuntime(source);
  return true;
}

void CRoomZT::StartRuntime(CRoomZT* room) {
  CRoomZT* source = room->Source();
  auto* runtime = new CRoomRuntime(source);
  source->runtime = runtime;
  // The working copy has to exist before its runtime pointer can be set and before Live() is read
  // below.
  source->EnsureWorkingCopy();
  source->working_copy->runtime = runtime;
  // Made current before the instances are created, so code that runs during creation already finds
  // the new runtime.
  SetCurrentInstanceRoom(runtime);
  runtime->CreateFromDefinitions();
  CRoomZT* live = source->Live();
  GetHookLists().room_created.Run({live->index()});
  CLayerManager::RestoreUILayers(live);
  CLayerManager::RoomStart(live);
  // Queued creations run after the UI layers are back and the layer manager has started the room;
  // the room's creation code follows them and can rely on their instances. A creation_code of -1
  // means there is none.
  runtime->RunQueuedCreations();
  if (live->creation_code != -1) RunScriptResource(GetGlobalObject(), live->creation_code, 0, nullptr);
}

bool CRoomZT::Leave(CRoomZT* room) {
  CRoomZT* source = room->Source();
  CRoomZT* live = source->Live();
  // Parked before the room's layers can be discarded, so that RestoreUILayers can hand them to the
  // next room started.
  CLayerManager::ParkUILayers(live);
  if (live->persistent) {
    Collision_OnRoomSuspend();
    if (source->runtime != nullptr) source->runtime->Suspend();
    CLayerManager::RoomEnd(live);
  }
  // True tells the caller to discard the runtime. A persistent room keeps its suspended runtime,
  // which PrepareEntry resumes on the next visit.
  return !live->persistent;
}

void CRoomZT::DiscardRuntime(CRoomZT* room) {
  CRoomZT* source = room->Source();
  if (CRoomRuntime* runtime = source->runtime) {
    // Instances are released while the room still points at the runtime; both pointers are then
    // cleared before the delete, so neither is left dangling.
    runtime->ReleaseAll();
    source->runtime = nullptr;
    if (source->working_copy) source->working_copy->runtime = nullptr;
    delete runtime;
    MarkInstanceCollectionsStale();
  }
  // Stands outside the runtime check, so a working copy without a runtime is dropped too. Layers
  // and room systems let go of the copy before it is freed, and pointers obtained from Live()
  // earlier are invalid afterwards.
  if (source->working_copy) {
    CLayerManager::DiscardRoomLayers(source->working_copy.get());
    RoomSystems_Discard(source->working_copy.get());
    source->working_copy.reset();
  }
}

void EnterRoom(CRoomZT* room, bool game_start) {
  RoomWorld& w = GetRoomWorld();
  const auto at = std::find(w.room_order.begin(), w.room_order.end(), room->index());
  // The first match counts: in {3, 5, 3}, entering room 3 gives position 0. A room absent from the
  // order leaves the position unchanged, so next and previous continue from the last ordered room.
  if (at != w.room_order.end()) w.room_order_position = static_cast<int32_t>(at - w.room_order.begin());
  SetCurrentRoom(room);
  GetHookLists().room_starting.Run({room->index()});
  if (CRoomZT::PrepareEntry(room)) CRoomZT::StartRuntime(room);
  // Needed for a resumed room, where StartRuntime, which also sets this, was skipped.
  SetCurrentInstanceRoom(room->Source()->runtime);
  GetHookLists().room_started.Run({room->index()});
  CRoomRuntime* runtime = room->Source()->runtime;
  if (runtime == nullptr) return;
  // Game start events run before room start events, on the first room of a start or restart.
  if (game_start) runtime->PerformEventAll(kEventOther, kOtherGameStart, nullptr);
  runtime->PerformEventAll(kEventOther, kOtherRoomStart, nullptr);
}

void EndRoom(CRoomZT* room, bool game_end) {
  CRoomZT* source = room->Source();
  CRoomRuntime* runtime = source->runtime;
  if (runtime == nullptr) return;
  runtime->PerformEventAll(kEventOther, kOtherRoomEnd, nullptr);
  if (game_end) {
    runtime->PerformEventAll(kEventOther, kOtherGameEnd, nullptr);
    {
      // Destroy events may create or destroy instances: walk a copy of the active list, gone before the
      // runtime is discarded.
      const std::vector<CInstance*> active = runtime->ActiveInstances();
      for (CInstance* instance : active) {
        // The extra reference keeps the instance valid until Release, even if Destroy gives up the
        // others.
        instance->AddRef();
        instance->Destroy();
        instance->Release();
      }
    }
    if (CRoomZT::Leave(source)) CRoomZT::DiscardRuntime(source);
    return;
  }
  // A persistent room stops here: its instances stay in the suspended runtime and get no cleanup
  // event.
  if (!CRoomZT::Leave(source)) return;
  for (const std::vector<CInstance*>* list : {&runtime->ActiveInstances(), &runtime->DeactivatedInstances()}) {
    // Cleanup events may change the lists, so each is walked through a copy. Persistent instances
    // are skipped, and the runtime is discarded after both lists are done.
    const std::vector<CInstance*> held = *list;
    for (CInstance* instance : held) {
      if (!instance->IsPersistent()) instance->PerformEvent(kEventCleanup, 0, nullptr);
    }
  }
  CRoomZT::DiscardRuntime(source);
}

void EndGame() {
  RoomWorld& w = GetRoomWorld();
  // Keeps game_end hooks and the end events from starting a second ending inside the first.
  if (w.ending) return;
  w.ending = true;
  GetHookLists().game_end.Run();
  if (CRoomZT* current = GetCurrentRoom()) EndRoom(current, true);
  w.ending = false;
}

void RoomStepHook() {
  if (CRoomRuntime* runtime = GetCurrentRoomRuntime()) CRoomZT::Update(runtime);
  PendingRoomChange& pending = GetPendingRoomChange();
  if (!pending.IsPending()) return;
  const PendingRoomChange change = pending;
  // The slot is emptied before the change is applied. A goto made by a room end or room start
  // event is therefore stored as a new request for the next step instead of being wiped here.
  pending = PendingRoomChange{};
  switch (change.kind) {
    case RoomChangeKind::Goto:
      // The target is resolved before the current room ends, so an unknown index leaves the
      // current room running. Going to the current room ends and re-enters it.
      if (CRoomZT* target = GetRoom(change.target)) {
        if (CRoomZT* current = GetCurrentRoom()) EndRoom(current, false);
        EnterRoom(target, false);
      }
      break;
    case RoomChangeKind::RestartGame:
      EndGame();
      RunGameStart();
      break;
    case RoomChangeKind::EndGame:
      EndGame();
      GetHookLists().game_over.Run();
      EndRun(change.exit_code);
      break;
  }
}

void GameStartHook() {
  // Without a project record the game starts in room 0 when there is one.
  RoomWorld& w = GetRoomWorld();
  // A record that is present but names an unknown first room keeps -1 and isn't redirected to room
  // 0.
  if (!w.project.present && RoomCount() > 0) w.project.first_room = 0;
  RunGameStart();
}

// ---- Project record

bool ReadProjectChunk(WADFile& wad, int32_t payload) {
  RoomWorld& w = GetRoomWorld();
  const WadOffsetTable records = wad.ReadOffsetTable(payload);
  for (int32_t i = 0; i < records.count(); ++i) {
    const int64_t at = records[i];
    // A zero offset marks an empty entry.
    if (at == 0) continue;
    ProjectInfo& p = w.project;
    p.present = true;
    p.name = std::string(wad.ReadStringRef(at).text);
    const ZTResource* first = wad.GetResource(CRoomZT::GetTypeTag(), wad.Read<int32_t>(at + 4));
    p.first_room = first != nullptr ? first->index() : -1;
    p.game_width = wad.Read<int32_t>(at + 8);
    p.game_height = wad.Read<int32_t>(at + 12);
    w.instance_id_counter = wad.Read<int32_t>(at + 48);
    const int32_t m = wad.Read<int32_t>(at + 52);
    if (m < 0) wad.Refuse("project record negative room order count", at + 52);
    // The product is taken in 64 bits, since a large count times 4 would overflow 32. For m = 3 it
    // covers 12 bytes from at + 56. Checking before the resize keeps a bad count from sizing the
    // vector.
    wad.CheckInChunk(at + 56, int64_t{m} * 4, "project record room order");
    w.room_order.resize(static_cast<size_t>(m));
    for (int32_t k = 0; k < m; ++k) {
      const ZTResource* room = wad.GetResource(CRoomZT::GetTypeTag(), wad.Read<int32_t>(at + 56 + int64_t{k} * 4));
      // An entry that resolves to no room keeps its slot as -1, so later positions still match the
      // record.
      w.room_order[static_cast<size_t>(k)] = room != nullptr ? room->index() : -1;
    }
  }
  return true;
}

}  // namespace zt

namespace zt {

void RoomSystemAfterLoop() {
  CInstance::ClearIdMap();
  std::vector<CInstance*> persistent;
  // Swapped out first, so a release that touches the world's list can't disturb this walk. A
  // second call, from the loop's end and then ResetRoomSystem, finds the list empty.
  persistent.swap(GetRoomWorld().persistent_instances);
  for (CInstance* instance : persistent) instance->Release();
}

void ResetRoomSystem() {
  ReleaseLayerScriptInstance();
  GetCameraManager().Reset();
  // The current room's runtime goes while the room still exists; the table is destroyed further
  // down.
  if (CRoomZT* current = GetRoom(GetRoomWorld().current_room_index)) CRoomZT::DiscardRuntime(current);
  SetCurrentRoom(nullptr);
  RoomSystemAfterLoop();
  // Destroying the rooms parks their UI-owned layers in the pool: free the pool after them.
  CRoomZT::Table().DestroyAll();
  for (CLayer* layer : GetRoomWorld().layers.ui_layer_pool) DeleteCLayerImpl(layer);
  GetPendingRoomChange() = PendingRoomChange{};
  RoomWorld& w = GetRoomWorld();
  w.current_room_index = -1;
  w.instance_id_counter = 0;
  // Also empties ui_layer_pool, whose layers were just deleted, so RoomWorld's destructor doesn't
  // free them again.
  w.layers = LayerGlobals{};
  w.project = ProjectInfo{};
  w.room_order.clear();
  w.room_order_position = 0;
  w.ending = w.starting = false;
}

namespace {

constexpr ArchiveRegistration kRoomArchive[] = {
    ResourceChunkRow{WadChunkId("ROOM"), &CRoomZT::GetTypeTag, &CreateRoomResource, &ReadRoomRecord},
    ChunkReader("PRJT", ReadProjectChunk),
};

}  // namespace

void RegisterRoomSystem() {
  // The world and the room's own systems are set up before any hook or reader that uses them is
  // registered.
  InitRoomSystem();
  HookLists& hooks = GetHookLists();
  hooks.before_loop.Append(GameStartHook);
  hooks.step.Append(RoomStepHook);
  hooks.after_loop.Append(RoomSystemAfterLoop);
  hooks.after_load.Append(RunObjectPostLoadSteps);
  RegisterArchiveReaders(kRoomArchive);
  GetRoomWorld().room_prototype = DefineResourcePrototype("[[RoomResource]]", "room");
}

namespace {

// The collision module's part in the room's life: the trees rebuilt at room start and around mass removals,
// the collision pass in phase 1 (the physics world handles collisions in a room that has one).
class RoomCollisionSystem final : public RoomSystem {
 public:
  void OnRoomStart(CRoomZT*) override { Collision_OnRoomStart(); }
  void Step(CRoomZT* room) override { Collision_OnStep(RoomHasPhysicsWorld(room)); }
  void OnRemovalBegin(int32_t removal_count) override { Collision_BeforeRemoveMarked(removal_count); }
  void OnRemovalEnd() override { Collision_AfterRemoveMarked(); }
};

}  // namespace

void HookCollisionsIntoRoomPhases() {
  InstallTilemapTargets();
  InstallRoomSystem(RoomSystemId::Collision, std::make_unique<RoomCollisionSystem>());
}

void SetUpCollisionModule() {
  // The module is initialised before room phases can call into it.
  InitCollisionModule();
  HookCollisionsIntoRoomPhases();
}

}  // namespace zt

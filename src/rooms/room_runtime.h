// The room runtime: the live state of a room while it is played (its instance lists, the set of objects
// instantiated in it, the creations waiting for their events), instance creation and freeing, and the one
// game step of the current room.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/hash_map.h"
#include "objects/objects.h"
#include "hooks/hook_lists.h"

namespace zt {

class CInstance;
class CLayer;
class CRoomZT;
class CScriptRef;
class QXObjectBase;

// Called with a new instance before its components are initialised.
struct InstanceInitRecord {
  std::function<void(CInstance*)> callback;
};

class CRoomRuntime final : public InstanceRoom {
 public:
  explicit CRoomRuntime(CRoomZT* room);
  // Releases every remaining list entry.
  ~CRoomRuntime() override;
  CRoomRuntime(const CRoomRuntime&) = delete;
  CRoomRuntime& operator=(const CRoomRuntime&) = delete;

  // ---- InstanceRoom
  const std::vector<CInstance*>& ActiveInstances() const override { return active_; }
  const std::vector<CInstance*>& DeactivatedInstances() const override { return deactivated_; }
  const std::vector<CInstance*>& PersistentInstances() const override;
  void BalanceLists() override;
  void RemoveFromLists(CInstance* instance) override;
  std::optional<int32_t> LayerCollisionSpace(int32_t layer_id) const override;
  void UpdateInstanceDepth(CInstance* instance) override;
  std::pair<int32_t, int32_t> RoomSize() const override;
  std::optional<int32_t> FindLayerByName(std::string_view name) const override;
  void MoveInstanceToLayer(CInstance* instance, int32_t layer_id) override;
  CInstance* CreateInstanceForScript(int32_t object_index, float x, float y, const InstancePlacement& placement,
                                     QXObjectBase* variables) override;
  CInstance* CopyInstanceForScript(CInstance* source, bool run_creation) override;
  std::vector<CInstance*> InstancesOnLayer(int32_t layer_id) const override;
  std::optional<ViewRegion> EnabledViewRegion(int32_t view) override;

  // ---- Creation. id -1 asks for a fresh id. An object index that names no object raises "asset not
  // found"; a persistent object's kept instance of that id gets its create event again and null returns.
  CInstance* CreateInstance(int32_t object_index, int32_t id, float x, float y, float xscale, float yscale,
                            float angle, const InstanceInitRecord* init = nullptr);
  CInstance* CreateInstanceAtDepth(int32_t object_index, int32_t id, int32_t depth, float x, float y,
                                   bool run_creation, QXObjectBase* variables = nullptr);
  // The same without setting a depth: placed on the layer when one is given, else by the instance's depth.
  CInstance* CreateInstanceOnLayer(int32_t object_index, int32_t id, CLayer* layer, int32_t order_key, float x,
                                   float y, float xscale, float yscale, float angle, const InstanceInitRecord* init,
                                   bool run_creation, QXObjectBase* variables, CScriptRef* pre_creation,
                                   CScriptRef* creation);
  // A fresh-id instance of the source's object with the source's state (CInstance::CopyFrom), placed on
  // the source's layer when the room still has it, else by depth.
  CInstance* CopyInstance(CInstance* source, bool run_creation, QXObjectBase* variables, CScriptRef* pre_creation,
                          CScriptRef* creation);
  void QueueCreation(CInstance* instance, CScriptRef* pre_creation, CScriptRef* creation, QXObjectBase* variables);
  void RunQueuedCreations();
  void CreateFromDefinitions();

  // ---- Events to every instance: active, then persistent, no flag test.
  void PerformEventAll(int32_t type, int32_t subtype, QXObjectBase* other);
  // Persistent, then active, skipping instances marked for removal or deactivated.
  void PerformEventLive(int32_t type, int32_t subtype);

  // An instance whose element came back with a UI layer: listed (with a reference) as active or
  // deactivated, and its object noted as instantiated here.
  void ListReattachedInstance(CInstance* instance);

  void FreeInstance(CInstance* instance);
  // FreeInstance for each, in order, with every list walked once for all of them.
  void FreeInstances(std::span<CInstance* const> instances);
  void ReleaseAll();
  void Suspend();
  void Resume();

  CHashMap<int32_t, int32_t>& GetObjectSet() { return object_set_; }
  bool attached() const { return attached_; }
  CRoomZT* room() const { return room_; }
  float draw_area[4] = {0, 0, 0, 0};

 private:
  friend class CRoomZT;
  // The functions and variables of a creation waiting for the end of room start (`queued_` holds the
  // instances). Most creations carry none: those that do have an entry here, in queue order, naming their
  // place in the queue, so the common creation is one word.
  struct QueuedExtras {
    size_t position;
    CScriptRef* pre_creation;
    CScriptRef* creation;
    QXObjectBase* variables;
  };
  void ReleaseList(std::vector<CInstance*>& list);
  void NoteObject(int32_t object_index);

  std::vector<CInstance*> active_;
  std::vector<CInstance*> deactivated_;
  CHashMap<int32_t, int32_t> object_set_;
  bool attached_ = true;
  // What the last full BalanceLists saw: the flags epoch and the sizes of the active, deactivated and
  // persistent lists.
  uint64_t balanced_epoch_ = ~uint64_t{0};
  size_t balanced_sizes_[3] = {};
  CRoomZT* room_;
  std::vector<CInstance*> queued_;
  std::vector<QueuedExtras> queued_extras_;
};

// The pre-create event, the variables copied in, the pre-creation function, the create event and the
// creation function, with self = the instance.
void RunInstanceCreation(CInstance* instance, QXObjectBase* variables, CScriptRef* pre_creation, CScriptRef* creation);

}  // namespace zt

// What instances need of the room runtime above them: the current room's instance lists and the few list
// operations that the room owns. The room runtime implements it and installs the current room with
// SetCurrentInstanceRoom; without a current room every query answers empty.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zt {

class CInstance;

class InstanceRoom {
 public:
  virtual ~InstanceRoom() = default;

  // The room's active and deactivated lists. Callers keep indices, not iterators: events run between
  // their reads may append to either list.
  virtual const std::vector<CInstance*>& ActiveInstances() const = 0;
  virtual const std::vector<CInstance*>& DeactivatedInstances() const = 0;
  // Moves the instances whose activation changed between the two lists: one leaving the active list
  // leaves its object lists (CInstance::DetachFromObjectLists) and gets 0x80000; one leaving the
  // deactivated list rejoins them (CInstance::AttachToObjectLists) and loses 0x80000.
  virtual void BalanceLists() = 0;
  // Erases the instance from the room's lists (it is being freed with its activation change pending).
  virtual void RemoveFromLists(CInstance* instance) = 0;
  // The collision space of the layer with that id in this room, or none when there is no such layer.
  virtual std::optional<int32_t> LayerCollisionSpace(int32_t layer_id) const = 0;
  // Places the instance again on the room's layers according to its depth.
  virtual void UpdateInstanceDepth(CInstance* instance) = 0;
};

// The room whose runtime is current, or null. The room runtime sets it when a room starts or resumes.
InstanceRoom* GetCurrentInstanceRoom();
void SetCurrentInstanceRoom(InstanceRoom* room);

}  // namespace zt

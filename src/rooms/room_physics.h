// What rooms keep for the physics system: the world a room's physics settings own (the physics system makes
// and steps it), the glue that steps, ends and copies it with the room, and the world of the current room.
#pragma once

#include <cstdint>
#include <memory>

#include "rooms/room_system.h"

namespace zt {

class CRoomZT;
class QXObjectBase;

// A room's physics world, made and stepped by the physics system.
class CPhysicsWorld {
 public:
  virtual ~CPhysicsWorld() = default;
  // One step at the game's frame rate (whole steps a second; 0 steps nothing); with move_path_instances_first
  // the instances following paths move along them before the world does.
  virtual void Step(int32_t frame_rate, bool move_path_instances_first) = 0;
  // A new world with the same settings and bodies, for a copied room.
  virtual std::unique_ptr<CPhysicsWorld> Clone() const = 0;
};

// The physics glue rooms own: the world steps in phase 1 at the slot's target frame rate, dies at room end
// unless the room has physics enabled and always when a working copy is discarded, is cloned with the
// settings when a room is copied, and room_get_info lists the settings. The physics system derives from it
// and makes the worlds.
class RoomPhysicsSystem : public RoomSystem {
 public:
  void Step(CRoomZT* room) override;
  void OnRoomEnd(CRoomZT* room) override;
  void OnDiscard(CRoomZT* room) override;
  void OnCopy(CRoomZT* destination, const CRoomZT* source) override;
  void WriteInfo(CRoomZT* room, QXObjectBase* info) override;
};

// The current room's physics world (its working copy's when it has one), or null.
CPhysicsWorld* GetCurrentRoomPhysicsWorld();
// Whether a room is current.
bool HasCurrentRoom();
// Installs the world in the current room's physics settings, destroying the world there before; false (and
// the world dropped) when no room is current.
bool SetCurrentRoomPhysicsWorld(std::unique_ptr<CPhysicsWorld> world);

}  // namespace zt

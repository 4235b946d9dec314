// The physics system's part in rooms: the world a room keeps in its physics slot (made from the room's
// physics settings, stepped with the room), and the world of the current room.
#pragma once

#include <cstdint>
#include <memory>

#include "rooms/room_system.h"

namespace zt {

class CRoomZT;

// A room's physics world, kept as the state of the room's physics slot.
class CPhysicsWorld : public RoomSlotState {
 public:
  // One step at the game's frame rate (whole steps a second; 0 steps nothing); with move_path_instances_first
  // the instances following paths move along them before the world does.
  virtual void Step(int32_t frame_rate, bool move_path_instances_first) = 0;
};

// The physics slot: over rooms' handling of the settings, a world for a room whose record asks for one, of
// the record's scale and gravity; in phase 1 the room's world steps at the target frame rate, with the
// instances on paths moved first.
class RoomPhysicsSystem : public RoomPhysicsSettingsSystem {
 public:
  void Step(CRoomZT* room) override;
  std::unique_ptr<RoomSlotState> MakeRoomState(CRoomZT* room) override;
  // The game's target frame rate (60 without a game timer).
  virtual double TargetFrameRate();
};

// Steps the world the settings hold, when they hold one, at the frame rate truncated to whole steps.
void StepRoomPhysicsWorld(RoomPhysicsSettings* physics, double frame_rate);

// The current room's physics world (its working copy's when it has one), or null.
CPhysicsWorld* GetCurrentRoomPhysicsWorld();
// Whether a room is current.
bool HasCurrentRoom();
// Installs the world in the current room's physics settings, destroying the world there before; false (and
// the world dropped) when no room is current.
bool SetCurrentRoomPhysicsWorld(std::unique_ptr<CPhysicsWorld> world);

}  // namespace zt

// What the physics system asks of rooms beyond its RoomSystem slot: the world of the current room.
#pragma once

#include <memory>

namespace zt {

class CPhysicsWorld;

// The current room's physics world (its working copy's when it has one), or null.
CPhysicsWorld* GetCurrentRoomPhysicsWorld();
// Whether a room is current.
bool HasCurrentRoom();
// Installs the world in the current room's physics settings, destroying the world there before; false (and
// the world dropped) when no room is current.
bool SetCurrentRoomPhysicsWorld(std::unique_ptr<CPhysicsWorld> world);

}  // namespace zt

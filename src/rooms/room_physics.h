// What the physics system asks of rooms beyond its RoomSystem slot: the world of the current room.
#pragma once

namespace zt {

class CPhysicsWorld;

// The current room's physics world (its working copy's when it has one), or null.
CPhysicsWorld* GetCurrentRoomPhysicsWorld();

}  // namespace zt

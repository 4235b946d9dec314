// The physics slot of rooms and the current room's world.
#include "physics/room_physics.h"

#include <cstdint>
#include <utility>

#include "physics/physics_arguments.h"
#include "physics/physics_world.h"
#include "rooms/layer_manager.h"

namespace zt {
namespace {

// Truncation toward zero clamped to the int32 range; NaN gives 0.
int32_t WholeSteps(double frame_rate) {
  if (frame_rate != frame_rate) return 0;
  if (frame_rate <= -2147483648.0) return INT32_MIN;
  if (frame_rate >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(frame_rate);
}

}  // namespace

void StepRoomPhysicsWorld(RoomPhysicsSettings* physics, double frame_rate) {
  if (physics == nullptr || physics->world == nullptr) return;
  static_cast<CPhysicsWorld*>(physics->world.get())->Step(WholeSteps(frame_rate), true);
}

void RoomPhysicsSystem::Step(CRoomZT* room) { StepRoomPhysicsWorld(GetRoomPhysicsSettings(room), TargetFrameRate()); }

std::unique_ptr<RoomSlotState> RoomPhysicsSystem::MakeRoomState(CRoomZT* room) {
  const RoomPhysicsSettings* physics = GetRoomPhysicsSettings(room);
  if (physics == nullptr) return nullptr;
  auto world = std::make_unique<RoomPhysicsWorld>(physics->pixels_to_metres, 1);
  world->SetGravity(physics->gravity_x, physics->gravity_y);
  return world;
}

double RoomPhysicsSystem::TargetFrameRate() { return PhysicsTargetFPS(); }

CPhysicsWorld* GetCurrentRoomPhysicsWorld() {
  const RoomPhysicsSettings* physics = GetRoomPhysicsSettings(GetCurrentRoom());
  return physics != nullptr ? static_cast<CPhysicsWorld*>(physics->world.get()) : nullptr;
}

bool HasCurrentRoom() { return GetCurrentRoom() != nullptr; }

bool SetCurrentRoomPhysicsWorld(std::unique_ptr<CPhysicsWorld> world) {
  RoomPhysicsSettings* physics = GetRoomPhysicsSettings(GetCurrentRoom());
  if (physics == nullptr) return false;
  // The old world goes first, and the room's pointer is null while it does.
  physics->world.reset();
  physics->world = std::move(world);
  return true;
}

}  // namespace zt

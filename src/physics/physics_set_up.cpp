// The physics system's set-up: its part in rooms (worlds for rooms whose records ask for one, stepped and
// ended by rooms' physics glue) and in instances (bodies for new instances of physics objects, made again
// for copies, destroyed with them).
#include <memory>

#include "objects/instance.h"
#include "physics/fixtures.h"
#include "physics/physics.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"
#include "rooms/room_physics.h"

namespace zt {

namespace {

class PhysicsRoomSystem final : public RoomPhysicsSystem {
 public:
  std::unique_ptr<CPhysicsWorld> MakeWorld(float pixels_to_metres, float gravity_x, float gravity_y) override {
    auto world = std::make_unique<RoomPhysicsWorld>(pixels_to_metres, 1);
    world->SetGravity(gravity_x, gravity_y);
    return world;
  }
};

void CreatePhysicsObjectForInstance(CInstance* instance) {
  CreatePhysicsObjectFromObjectData(instance, CurrentPhysicsWorld());
}

// A copy is made where the room makes new instances and then takes its source's position, scale and angle: the
// body its object's settings gave it is made again there, in the same world.
void RemakePhysicsObjectOfCopy(CInstance* copy, const CInstance*) {
  const CPhysicsObject* made = GetPhysicsObject(copy);
  if (made == nullptr || made->world() == nullptr) return;
  RoomPhysicsWorld* world = made->world();
  DestroyPhysicsObjectOfInstance(copy);
  CreatePhysicsObjectFromObjectData(copy, world);
}

}  // namespace

void SetUpPhysics() {
  InstallRoomSystem(RoomSystemId::Physics, std::make_unique<PhysicsRoomSystem>());
  InstanceComponentHooks hooks;
  hooks.init = CreatePhysicsObjectForInstance;
  hooks.copy = RemakePhysicsObjectOfCopy;
  hooks.teardown = [](CInstance* instance) { DestroyPhysicsObjectOfInstance(instance); };
  AddInstanceComponentHooks(hooks);
}

}  // namespace zt

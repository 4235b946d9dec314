// The physics system's set-up: its part in rooms (the physics slot: worlds for rooms whose records ask for
// one, stepped with the room; rooms end and copy them with their settings) and in instances (bodies for new instances of physics objects, made again
// for copies, destroyed with them).
#include <memory>

#include "objects/instance.h"
#include "physics/fixtures.h"
#include "physics/physics.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"
#include "physics/room_physics.h"

namespace zt {

namespace {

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
  InstallRoomSystem(RoomSystemId::Physics, std::make_unique<RoomPhysicsSystem>());
  InstanceComponentHooks hooks;
  hooks.init = CreatePhysicsObjectForInstance;
  hooks.copy = RemakePhysicsObjectOfCopy;
  hooks.teardown = [](CInstance* instance) { DestroyPhysicsObjectOfInstance(instance); };
  AddInstanceComponentHooks(hooks);
}

}  // namespace zt

// The physics state, and the instances' physics objects kept by instance slot number.
#include "physics/physics_state.h"

#include "objects/instance.h"
#include "physics/physics.h"

namespace zt {

PhysicsState::~PhysicsState() {
  // The rooms' worlds own the bodies and free them with themselves: nothing here touches the library.
  for (std::unique_ptr<CPhysicsObject>& object : objects) {
    if (object != nullptr) object->ForgetBody();
  }
}

PhysicsState& GetPhysicsState() { return GetWorld<PhysicsState>(); }

void MakePhysicsWorld() { GetPhysicsState(); }

CPhysicsObject* GetPhysicsObject(const CInstance* instance) {
  // Instances outlive the state at the runtime's end: without it there is nothing to find (and nothing is made).
  const PhysicsState* state = GetRuntime().Find<PhysicsState>();
  if (state == nullptr) return nullptr;
  const std::vector<std::unique_ptr<CPhysicsObject>>& objects = state->objects;
  const uint32_t slot = instance->slot_number();
  return slot < objects.size() ? objects[slot].get() : nullptr;
}

void SetInstancePhysicsObject(const CInstance* instance, std::unique_ptr<CPhysicsObject> object) {
  std::vector<std::unique_ptr<CPhysicsObject>>& objects = GetPhysicsState().objects;
  const uint32_t slot = instance->slot_number();
  if (slot >= objects.size()) objects.resize(slot + 1);
  // The old object goes first: its destructor may reach the column again.
  std::unique_ptr<CPhysicsObject> old = std::move(objects[slot]);
  old.reset();
  objects[slot] = std::move(object);
}

void DestroyPhysicsObjectOfInstance(const CInstance* instance) {
  PhysicsState* state = GetRuntime().Find<PhysicsState>();
  if (state == nullptr) return;
  std::vector<std::unique_ptr<CPhysicsObject>>& objects = state->objects;
  const uint32_t slot = instance->slot_number();
  if (slot >= objects.size() || objects[slot] == nullptr) return;
  std::unique_ptr<CPhysicsObject> old = std::move(objects[slot]);
}

}  // namespace zt

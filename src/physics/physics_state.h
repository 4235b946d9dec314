// The physics subsystem's state in the runtime: the fixture definitions with their id counter, the
// instances' physics objects by instance slot number, the joints of every world and where debug drawings
// go. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/runtime.h"
#include "physics/debug_draw.h"
#include "physics/fixtures.h"
#include "physics/joints.h"
#include "physics/physics_object.h"

namespace zt {

class CInstance;

struct PhysicsState : World {
  static constexpr WorldSlot kSlot = WorldSlot::PhysicsWorld;
  ~PhysicsState() override;

  // Fixture definitions by id; ids run from 1 for the whole run and are never given twice.
  std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>> fixtures;
  int32_t fixture_counter = 0;
  // The physics object of the instance with that slot number, or null.
  std::vector<std::unique_ptr<CPhysicsObject>> objects;
  // Every live joint by id; the worlds' library joints go with the worlds.
  PhysicsJointTable joints;
  PhysicsDrawOutput draw_batcher;
  PhysicsDrawOutput* draw_output = nullptr;  // null: the batcher
};

PhysicsState& GetPhysicsState();

// ---- Physics objects by instance

CPhysicsObject* GetPhysicsObject(const CInstance* instance);
// Installs the physics object in the instance's slot; a physics object there before is deleted first (its
// body destroyed in its world).
void SetInstancePhysicsObject(const CInstance* instance, std::unique_ptr<CPhysicsObject> object);
// Deletes the instance's physics object with its body, if it has one.
void DestroyPhysicsObjectOfInstance(const CInstance* instance);

}  // namespace zt

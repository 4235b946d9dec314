// What the physics builtin families share: the argument converters, the calling instance, the current world
// and the error texts used at more than one site.
#pragma once

#include <cstdint>

#include "objects/object_resource.h"
#include "objects/targets.h"
#include "script/binding.h"

namespace zt {

class CInstance;
class CPhysicsObject;
class RoomPhysicsWorld;

// A target argument: an instance, an object or a special id.
template <>
struct ArgTo<ObjectOrInstanceRef> {
  static ObjectOrInstanceRef Convert(ztval v) { return ValueToObjectOrInstanceRef(v); }
};

// An object argument, converted with the asset rule; the index may name no object.
struct PhysicsObjectArg {
  int32_t index;
};
template <>
struct ArgTo<PhysicsObjectArg> {
  static PhysicsObjectArg Convert(ztval v) { return PhysicsObjectArg{ValueToObjectIndex(v)}; }
};

namespace physics_errors {
inline constexpr const char* kNoRoom = "No room is available to create a physics world for";
inline constexpr const char* kNoWorld = "The current room does not have a physics world representation";
inline constexpr const char* kNoBody = "The instance does not have an associated physics representation";
}  // namespace physics_errors

// The calling instance, else the TypeError "type error".
CInstance* CallingInstance(Self self);
// The calling instance's physics object, else the TypeError, then "The instance does not have an associated
// physics representation".
CPhysicsObject& CallerPhysicsObject(Self self);
// The current room's world, else "The current room does not have a physics world representation".
RoomPhysicsWorld& CurrentWorldOrRaise();
// Pixels to metres with the world's scale: the product in double precision, rounded to single.
float ToMetres(double pixels, const RoomPhysicsWorld& world);
// The game timer's target frame rate (60 without a timer).
double PhysicsTargetFPS();

// The physics-object slot of an instance a joint builtin names: the instance, whose slot may hold no physics
// object.
struct PhysicsObjectSlot {
  CInstance* instance;
  CPhysicsObject* object() const;
};
// other (-2): the current other instance, self (-1): the caller, either else the TypeError "type error"; an
// instance id: that instance; anything else: the first instance of the object it names (its own list). Raises
// "Unable to find instance: <value>" when there is none.
PhysicsObjectSlot ResolvePhysicsObjectSlot(const ObjectOrInstanceRef& ref, Self caller);

}  // namespace zt

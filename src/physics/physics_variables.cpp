// The phy_ variables of instances on "[[ZTObjectInstance]]": they read and write the body of the instance's
// physics object in pixels, degrees and steps, and, during a collision event, the contact being dispatched.
// A getter answers undefined when the instance has no body, and those that scale by the world when there is
// no world.
#include <cmath>
#include <cstdint>
#include <string>

#include <box2d/box2d.h>

#include "core/conversions.h"
#include "core/script_errors.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "physics/physics.h"
#include "physics/physics_arguments.h"
#include "physics/physics_object.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"
#include "physics/room_physics.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;

CInstance* Receiver(This self) {
  CInstance* instance = ValueAsCInstance(self.value);
  if (instance == nullptr) RaiseScriptError(ErrorKind::TypeError, "type error");
  return instance;
}


ztval Real(float v) { return MakeRealValue(static_cast<double>(v)); }

// ---- Getters

// What a getter reads: the body, and the world when the getter scales by it.
struct Reading {
  const CInstance* instance;
  const CPhysicsObject* object;
  b2Body* body;
  const RoomPhysicsWorld* world;
};

template <ztval (*Read)(const Reading&), bool NeedsWorld>
ztval Get(This self) {
  const CInstance* instance = Receiver(self);
  const CPhysicsObject* object = GetPhysicsObject(instance);
  if (object == nullptr || object->body() == nullptr) return kUndefinedValue;
  const RoomPhysicsWorld* world = HasCurrentRoom() ? CurrentPhysicsWorld() : nullptr;
  if (NeedsWorld && world == nullptr) return kUndefinedValue;
  return Read(Reading{instance, object, object->body(), world});
}

float S(const Reading& r) { return r.world->scale(); }
float FPS() { return static_cast<float>(PhysicsTargetFPS()); }

ztval rotation(const Reading& r) {
  return Real(static_cast<float>(static_cast<double>(r.body->GetAngle()) * kRadiansToDegrees));
}
ztval position_x(const Reading& r) { return Real(r.body->GetPosition().x / S(r)); }
ztval position_y(const Reading& r) { return Real(r.body->GetPosition().y / S(r)); }
ztval angular_velocity(const Reading& r) {
  return Real(static_cast<float>(static_cast<double>(r.body->GetAngularVelocity()) * kRadiansToDegrees));
}
ztval linear_velocity_x(const Reading& r) { return Real(r.body->GetLinearVelocity().x / S(r)); }
ztval linear_velocity_y(const Reading& r) { return Real(r.body->GetLinearVelocity().y / S(r)); }
ztval speed_x(const Reading& r) {
  return MakeRealValue(static_cast<double>(r.body->GetLinearVelocity().x / S(r)) / PhysicsTargetFPS());
}
ztval speed_y(const Reading& r) {
  return MakeRealValue(static_cast<double>(r.body->GetLinearVelocity().y / S(r)) / PhysicsTargetFPS());
}
ztval angular_damping(const Reading& r) { return Real(r.body->GetAngularDamping()); }
ztval linear_damping(const Reading& r) { return Real(r.body->GetLinearDamping()); }
ztval bullet(const Reading& r) { return MakeBoolValue(r.body->IsBullet()); }
ztval fixed_rotation(const Reading& r) { return MakeBoolValue(r.body->IsFixedRotation()); }
ztval active(const Reading& r) { return MakeBoolValue(r.body->IsEnabled()); }
ztval mass(const Reading& r) { return Real(r.body->GetMass()); }
// About the body's origin: the library adds m·|local centre|² to the inertia about the centre of mass.
ztval inertia(const Reading& r) { return Real(r.body->GetInertia()); }
ztval com_x(const Reading& r) { return Real(r.body->GetWorldCenter().x / S(r)); }
ztval com_y(const Reading& r) { return Real(r.body->GetWorldCenter().y / S(r)); }
ztval speed(const Reading& r) {
  const float vx = r.body->GetLinearVelocity().x / S(r) / FPS();
  const float vy = r.body->GetLinearVelocity().y / S(r) / FPS();
  return Real(std::sqrt(vx * vx + vy * vy));
}
ztval dynamic(const Reading& r) { return MakeBoolValue(r.body->GetType() == b2_dynamicBody); }
ztval kinematic(const Reading& r) { return MakeBoolValue(r.body->GetType() == b2_kinematicBody); }
ztval sleeping(const Reading& r) { return MakeBoolValue(!r.body->IsAwake()); }
ztval xprevious(const Reading& r) { return Real(r.object->previous_x / S(r)); }
ztval yprevious(const Reading& r) { return Real(r.object->previous_y / S(r)); }
ztval collision_points(const Reading& r) { return MakeInt32Value(r.world->GetCollisionPointCount(r.instance)); }

// The contact being dispatched: point k in pixels, or its normal; undefined without a world or such a point.
template <FixedString Name, bool (RoomPhysicsWorld::*Ask)(const CInstance*, int32_t, float*, float*) const, bool Y>
ztval Contact(This self, int32_t k) {
  const CInstance* instance = Receiver(self);
  if (k < 0) RaiseErrorFormat("Invalid index passed to %s %d", Name.text, k);
  const RoomPhysicsWorld* world = HasCurrentRoom() ? CurrentPhysicsWorld() : nullptr;
  float x = 0, y = 0;
  if (world == nullptr || !(world->*Ask)(instance, k, &x, &y)) return kUndefinedValue;
  return Real(Y ? y : x);
}

// ---- Setters

constexpr const char* kNoWorldToSet = "Can not set any physics properties as physics has not been in this room.";

CPhysicsObject& BodyToSet(const CInstance* instance) {
  CPhysicsObject* object = GetPhysicsObject(instance);
  if (object == nullptr || object->body() == nullptr) {
    const CObjectZT* o = instance->object();
    RaiseErrorFormat("Can not set the physics property for object \"%s\", as physics have not been enabled for "
                     "this object.",
                     o != nullptr ? o->name().c_str() : "");
  }
  return *object;
}

// The setters that scale by the world: nothing without a room, an error without a world, then the body.
template <void (*Write)(CPhysicsObject&, float value, float s)>
void SetInWorld(This self, ztval v) {
  const CInstance* instance = Receiver(self);
  if (!HasCurrentRoom()) return;
  const RoomPhysicsWorld* world = CurrentPhysicsWorld();
  if (world == nullptr) RaiseError(kNoWorldToSet);
  CPhysicsObject& object = BodyToSet(instance);
  Write(object, ValueToFloat(v), world->scale());
}

void write_position_x(CPhysicsObject& o, float v, float s) { o.SetPosition(v * s, o.body()->GetPosition().y); }
void write_position_y(CPhysicsObject& o, float v, float s) { o.SetPosition(o.body()->GetPosition().x, v * s); }
void write_linear_velocity_x(CPhysicsObject& o, float v, float s) {
  o.SetLinearVelocity(v * s, o.body()->GetLinearVelocity().y);
}
void write_linear_velocity_y(CPhysicsObject& o, float v, float s) {
  o.SetLinearVelocity(o.body()->GetLinearVelocity().x, v * s);
}
void write_speed_x(CPhysicsObject& o, float v, float s) {
  o.SetLinearVelocity(FPS() * (v * s), o.body()->GetLinearVelocity().y);
}
void write_speed_y(CPhysicsObject& o, float v, float s) {
  o.SetLinearVelocity(o.body()->GetLinearVelocity().x, FPS() * (v * s));
}

// The setters that need only the body.
template <void (*Write)(CPhysicsObject&, ztval)>
void SetOnBody(This self, ztval v) {
  Write(BodyToSet(Receiver(self)), v);
}

void write_rotation(CPhysicsObject& o, ztval v) { o.SetRotation(ValueToFloat(v)); }
void write_angular_velocity(CPhysicsObject& o, ztval v) { o.SetAngularVelocity(ValueToFloat(v)); }
// Stored as given, without waking the body; a value that is no finite number is not stored (it would reach
// every velocity the body takes part in).
void write_angular_damping(CPhysicsObject& o, ztval v) {
  const float d = ValueToFloat(v);
  if (std::isfinite(d)) o.body()->SetAngularDamping(d);
}
void write_linear_damping(CPhysicsObject& o, ztval v) {
  const float d = ValueToFloat(v);
  if (std::isfinite(d)) o.body()->SetLinearDamping(d);
}
void write_bullet(CPhysicsObject& o, ztval v) { o.body()->SetBullet(ValueToBool(v)); }
void write_fixed_rotation(CPhysicsObject& o, ztval v) { o.body()->SetFixedRotation(ValueToBool(v)); }
void write_active(CPhysicsObject& o, ztval v) { o.body()->SetEnabled(ValueToBool(v)); }

// The read-only variables take a write and do nothing with it: without a setter the write would make an
// instance variable of that name, which would hide the body's value from every later read.
void ReadOnly(This self, ztval) { Receiver(self); }

QXObjectBase* Prototype() { return GlobalObjectNamed("[[ZTObjectInstance]]"); }

template <auto Getter, auto Setter, FixedString Name>
constexpr Builtin Variable() {
  return BindAccessor<Getter, Setter, Name>().On(Prototype);
}
// Negative indexes reach the getter, which refuses them with the variable's own text.
template <auto Getter, FixedString Name>
constexpr Builtin Indexed() {
  return BindIndexedAccessor<Getter, nullptr, Name>().On(Prototype).ChecksItsOwnIndex();
}

constexpr Builtin kPhysicsVariables[] = {
    Variable<Get<rotation, false>, SetOnBody<write_rotation>, "phy_rotation">(),
    Variable<Get<position_x, true>, SetInWorld<write_position_x>, "phy_position_x">(),
    Variable<Get<position_y, true>, SetInWorld<write_position_y>, "phy_position_y">(),
    Variable<Get<angular_velocity, false>, SetOnBody<write_angular_velocity>, "phy_angular_velocity">(),
    Variable<Get<linear_velocity_x, true>, SetInWorld<write_linear_velocity_x>, "phy_linear_velocity_x">(),
    Variable<Get<linear_velocity_y, true>, SetInWorld<write_linear_velocity_y>, "phy_linear_velocity_y">(),
    Variable<Get<speed_x, true>, SetInWorld<write_speed_x>, "phy_speed_x">(),
    Variable<Get<speed_y, true>, SetInWorld<write_speed_y>, "phy_speed_y">(),
    Variable<Get<angular_damping, false>, SetOnBody<write_angular_damping>, "phy_angular_damping">(),
    Variable<Get<linear_damping, false>, SetOnBody<write_linear_damping>, "phy_linear_damping">(),
    Variable<Get<bullet, false>, SetOnBody<write_bullet>, "phy_bullet">(),
    Variable<Get<fixed_rotation, false>, SetOnBody<write_fixed_rotation>, "phy_fixed_rotation">(),
    Variable<Get<active, false>, SetOnBody<write_active>, "phy_active">(),
    Variable<Get<mass, false>, ReadOnly, "phy_mass">(),
    Variable<Get<inertia, false>, ReadOnly, "phy_inertia">(),
    Variable<Get<com_x, true>, ReadOnly, "phy_com_x">(),
    Variable<Get<com_y, true>, ReadOnly, "phy_com_y">(),
    Variable<Get<speed, true>, ReadOnly, "phy_speed">(),
    Variable<Get<dynamic, false>, ReadOnly, "phy_dynamic">(),
    Variable<Get<kinematic, false>, ReadOnly, "phy_kinematic">(),
    Variable<Get<sleeping, false>, ReadOnly, "phy_sleeping">(),
    Variable<Get<xprevious, true>, ReadOnly, "phy_position_xprevious">(),
    Variable<Get<yprevious, true>, ReadOnly, "phy_position_yprevious">(),
    Variable<Get<collision_points, true>, ReadOnly, "phy_collision_points">(),
    Indexed<Contact<"phy_collision_x", &RoomPhysicsWorld::GetCollisionPoint, false>, "phy_collision_x">(),
    Indexed<Contact<"phy_collision_y", &RoomPhysicsWorld::GetCollisionPoint, true>, "phy_collision_y">(),
    Indexed<Contact<"phy_col_normal_x", &RoomPhysicsWorld::GetCollisionNormal, false>, "phy_col_normal_x">(),
    Indexed<Contact<"phy_col_normal_y", &RoomPhysicsWorld::GetCollisionNormal, true>, "phy_col_normal_y">(),
};

// Instances define the prototype themselves later; made here when they have not yet.
void MakeInstancePrototype() { EnsurePrototypeObject("[[ZTObjectInstance]]"); }

}  // namespace

extern const BuiltinFamily kPhysicsVariablesFamily = {"phy_ variables", FunctionLanguage::Script,
                                                      MakeInstancePrototype, kPhysicsVariables};

}  // namespace zt

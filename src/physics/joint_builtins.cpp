// The joint builtins: scripts join two instances' bodies with one of nine kinds of joint, get back an id, and
// with it delete the joint, switch its motor and read and write its values. Positions and lengths are pixels,
// limits of angles degrees; the rest passes as given.
#include <cstdint>
#include <string>

#include "core/script_errors.h"
#include "physics/joints.h"
#include "physics/physics.h"
#include "physics/physics_arguments.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

using physics_errors::kNoWorld;

constexpr const char* kNoJoint = "A joint does not exist";

// The physics object of an instance a joint may hold: one with a body in the current world.
CPhysicsObject* JoinableObject(const PhysicsObjectSlot& slot) {
  // A slot may hold no object, and an object may have no body yet. Both count as an instance
  // without a physics representation, so Join needs just one null test for each side.
  CPhysicsObject* object = slot.object();
  if (object == nullptr || object->body() == nullptr) return nullptr;
  RoomPhysicsWorld* world = CurrentPhysicsWorld();
  // With no current world the object still passes. Join then gets beyond its missing-body check,
  // and the missing world is raised by CurrentWorldOrRaise at its end. With a world, an object
  // whose body belongs to a different one is refused here, before the library could be asked to
  // join bodies across worlds.
  return world == nullptr || object->world() == world ? object : nullptr;
}

// The two instances' physics objects and the current world, else the error a creation raises: the builtin's
// name with the missing body when the room has a world, else the missing world. The gear joint looks its
// joints up between the two checks.
struct Joining {
  // References into live physics state, meant to last for the one builtin call that made them.
  // Keep no Joining beyond that call.
  RoomPhysicsWorld& world;
  JointBodies bodies;
};
// The order of checks decides which error a script sees when several things are wrong at once:
// first a missing body, then whatever before_world raises, then the missing world. Both references
// are resolved before either object is tested. The raises must not return, because the pointers
// are dereferenced right after them.
template <typename BeforeWorld>
Joining Join(const char* builtin, Self self, const ObjectOrInstanceRef& first, const ObjectOrInstanceRef& second,
             BeforeWorld before_world) {
  const PhysicsObjectSlot a = ResolvePhysicsObjectSlot(first, self);
  const PhysicsObjectSlot b = ResolvePhysicsObjectSlot(second, self);
  CPhysicsObject* object_a = JoinableObject(a);
  CPhysicsObject* object_b = JoinableObject(b);
  if (object_a == nullptr || object_b == nullptr) {
    // Without a room world, a missing body is put down to the world. The message with the
    // builtin's name is kept for rooms that do have one.
    if (CurrentPhysicsWorld() == nullptr) RaiseError(kNoWorld);
    RaiseErrorFormat("%s: An instance does not have an associated physics representation", builtin);
  }
  before_world();
  // Braced initialisers run left to right, so the world is fetched, or its absence raised, before
  // the bodies are bound.
  return {CurrentWorldOrRaise(), {*object_a, *object_b}};
}
// For the joints that have nothing to look up between the two checks.
Joining Join(const char* builtin, Self self, const ObjectOrInstanceRef& first, const ObjectOrInstanceRef& second) {
  return Join(builtin, self, first, second, [] {});
}

// Narrows a script's double to the library's float. NaN and infinity come through the cast, so the
// Create functions in joints.cpp test the results with Finite and answer -1.
float F(double v) { return static_cast<float>(v); }

// Turns an id from a script into a live record, or raises. A deleted joint's id has no record any
// more, and neither has the -1 that a refused creation answers, so passing either one on raises
// here instead of reaching the library.
CPhysicsJoint& JointOrRaise(int32_t id) {
  CPhysicsJoint* joint = FindPhysicsJoint(id);
  if (joint == nullptr) RaiseError(kNoJoint);
  return *joint;
}

// ---- Making joints

int32_t physics_joint_distance_create(Self self, ObjectOrInstanceRef o1, ObjectOrInstanceRef o2, double ax,
                                      double ay, double bx, double by, bool collide) {
  // The anchors are points in the room, not offsets from the instances. The distance between them
  // at this moment becomes the length of the rod. Join has to come first because ToMetres needs
  // the world's scale.
  Joining j = Join("physics_joint_distance_create", self, o1, o2);
  return CreateDistanceJoint(j.world, j.bodies, ToMetres(ax, j.world), ToMetres(ay, j.world), ToMetres(bx, j.world),
                             ToMetres(by, j.world), collide);
}

int32_t physics_joint_rope_create(Self self, ObjectOrInstanceRef o1, ObjectOrInstanceRef o2, double ax, double ay,
                                  double bx, double by, double max_length, bool collide) {
  Joining j = Join("physics_rope_distance_create", self, o1, o2);
  // The maximum length is converted like the anchors. A later physics_joint_set_value on the same
  // length takes metres instead, so the two calls do not accept the same number.
  return CreateRopeJoint(j.world, j.bodies, ToMetres(ax, j.world), ToMetres(ay, j.world), ToMetres(bx, j.world),
                         ToMetres(by, j.world), ToMetres(max_length, j.world), collide);
}

int32_t physics_joint_revolute_create(Self self, ObjectOrInstanceRef o1, ObjectOrInstanceRef o2, double x, double y,
                                      double lower, double upper, bool use_limits, double max_motor_torque,
                                      double motor_speed, bool use_motor, bool collide) {
  Joining j = Join("physics_joint_revolute_create", self, o1, o2);
  // The limits go on in degrees, and CreateRevoluteJoint turns them into radians. The motor speed
  // is not converted on the way, so it reaches the library as radians per second.
  return CreateRevoluteJoint(j.world, j.bodies, ToMetres(x, j.world), ToMetres(y, j.world), F(lower), F(upper),
                             use_limits, F(max_motor_torque), F(motor_speed), use_motor, collide);
}

int32_t physics_joint_prismatic_create(Self self, ObjectOrInstanceRef o1, ObjectOrInstanceRef o2, double x,
                                       double y, double axis_x, double axis_y, double lower, double upper,
                                       bool use_limits, double max_motor_force, double motor_speed, bool use_motor,
                                       bool collide) {
  Joining j = Join("physics_joint_prismatic_create", self, o1, o2);
  // A slide whose limits hold it to a range that ends before it starts is a mistake to hear about.
  if (use_limits && lower > upper) {
    // Compared as given, in pixels, and after Join, so a missing body is reported first. Limits of
    // 50 and 20 raise when use_limits is set; when it is not, CreatePrismaticJoint puts them in
    // order. A NaN limit makes the comparison false and is refused later by Finite, with -1.
    RaiseErrorFormat("physics_joint_prismatic_create: the lower translation limit %g is above the upper limit %g",
                     lower, upper);
  }
  // The axis is a direction, so unlike the anchor and the two translation limits it is not scaled
  // to metres.
  return CreatePrismaticJoint(j.world, j.bodies, ToMetres(x, j.world), ToMetres(y, j.world), F(axis_x), F(axis_y),
                              ToMetres(lower, j.world), ToMetres(upper, j.world), use_limits, F(max_motor_force),
                              F(motor_speed), use_motor, collide);
}

int32_t physics_joint_pulley_create(Self self, ObjectOrInstanceRef o1, ObjectOrInstanceRef o2, double ax, double ay,
                                    double bx, double by, double local_ax, double local_ay, double local_bx,
                                    double local_by, double ratio, bool collide) {
  Joining j = Join("physics_joint_pulley_create", self, o1, o2);
  // Just the two ground anchors are converted. The local anchors pass unscaled, and
  // CreatePulleyJoint reads them as points in each body's own frame, in the library's units.
  return CreatePulleyJoint(j.world, j.bodies, ToMetres(ax, j.world), ToMetres(ay, j.world), ToMetres(bx, j.world),
                           ToMetres(by, j.world), F(local_ax), F(local_ay), F(local_bx), F(local_by), F(ratio),
                           collide);
}

int32_t physics_joint_wheel_create(Self self, ObjectOrInstanceRef o1, ObjectOrInstanceRef o2, double x, double y,
                                   double axis_x, double axis_y, bool enable_motor, double max_motor_torque,
                                   double motor_speed, double frequency, double damping_ratio, bool collide) {
  Joining j = Join("physics_joint_wheel_create", self, o1, o2);
  // The frequency is in cycles per second and the damping ratio has no unit. CreateWheelJoint
  // turns the pair into a stiffness and a damping that suit the masses of the bodies.
  return CreateWheelJoint(j.world, j.bodies, ToMetres(x, j.world), ToMetres(y, j.world), F(axis_x), F(axis_y),
                          enable_motor, F(max_motor_torque), F(motor_speed), F(frequency), F(damping_ratio), collide);
}

int32_t physics_joint_gear_create(Self self, ObjectOrInstanceRef o1, ObjectOrInstanceRef o2, int32_t joint1,
                                  int32_t joint2, double ratio) {
  // Filled by the callback, which Join runs before it returns. Both are therefore set when they
  // are dereferenced below, since a bad id raises inside the callback.
  CPhysicsJoint* first = nullptr;
  CPhysicsJoint* second = nullptr;
  Joining j = Join("physics_joint_gear_create", self, o1, o2, [&] {
    // An unknown first id is raised before the second is looked at. Either one comes ahead of a
    // missing world but behind a missing body.
    first = &JointOrRaise(joint1);
    second = &JointOrRaise(joint2);
  });
  // There is no collide argument: CreateGearJoint fixes that setting to false.
  return CreateGearJoint(j.world, j.bodies, *first, *second, F(ratio));
}

int32_t physics_joint_weld_create(Self self, ObjectOrInstanceRef o1, ObjectOrInstanceRef o2, double x, double y,
                                  double ref_angle, double frequency, double damping_ratio, bool collide) {
  Joining j = Join("physics_joint_weld_create", self, o1, o2);
  // The reference angle goes on in degrees; CreateWeldJoint converts it and flips its sign.
  return CreateWeldJoint(j.world, j.bodies, ToMetres(x, j.world), ToMetres(y, j.world), F(ref_angle), F(frequency),
                         F(damping_ratio), collide);
}

int32_t physics_joint_friction_create(Self self, ObjectOrInstanceRef o1, ObjectOrInstanceRef o2, double x, double y,
                                      double max_force, double max_torque, bool collide) {
  Joining j = Join("physics_joint_friction_create", self, o1, o2);
  return CreateFrictionJoint(j.world, j.bodies, ToMetres(x, j.world), ToMetres(y, j.world), F(max_force),
                             F(max_torque), collide);
}

// ---- Using joints

void physics_joint_delete(int32_t id) {
  // Raises when the room has no world, but the result of the delete is dropped. An unknown id is
  // therefore silent here, while the other builtins that take a joint id raise for it. Gear joints
  // built over this joint go with it, so their ids stop working too.
  CurrentWorldOrRaise();
  DeletePhysicsJoint(id);
}

// Joints of a kind without a motor ignore this silently.
void physics_joint_enable_motor(int32_t id, bool enable) { JointOrRaise(id).EnableMotor(enable); }

// The value id is one of the numbers of ValueId in joints.cpp. An id outside that list, or one
// that means nothing for the joint's kind, answers 0 and raises nothing.
double physics_joint_get_value(int32_t id, int32_t value_id) { return JointOrRaise(id).GetValue(value_id); }

void physics_joint_set_value(int32_t id, int32_t value_id, double value) {
  // Units differ between the two directions for lengths: values 15 and 22 read back in pixels but
  // are written in metres. Values that cannot be written are ignored.
  JointOrRaise(id).SetValue(value_id, F(value));
}

// Each row gives the function, its script name, and then one name for each parameter in order.
// Self is left out, because it is not an argument the script passes. A parameter added to or moved
// in a function needs the same change in its row.
constexpr Builtin kPhysicsJointBuiltins[] = {
    Bind<physics_joint_distance_create, "physics_joint_distance_create", "objectIndex1", "objectIndex2",
         "worldAnchorAX", "worldAnchorAY", "worldAnchorBX", "worldAnchorBY", "collideInstances">(),
    Bind<physics_joint_rope_create, "physics_joint_rope_create", "objectIndex1", "objectIndex2", "worldAnchorAX",
         "worldAnchorAY", "worldAnchorBX", "worldAnchorBY", "maxLength", "collideInstances">(),
    Bind<physics_joint_revolute_create, "physics_joint_revolute_create", "objectIndex1", "objectIndex2",
         "worldAnchorX", "worldAnchorY", "lowerAngleLimit", "upperAngleLimit", "useLimits", "maxMotorTorque",
         "motorSpeed", "useMotor", "collideConnected">(),
    Bind<physics_joint_prismatic_create, "physics_joint_prismatic_create", "objectIndex1", "objectIndex2",
         "worldAnchorX", "worldAnchorY", "worldAxisX", "worldAxisY", "lowerTranslationLimit",
         "upperTranslationLimit", "useLimits", "maxMotorForce", "motorSpeed", "useMotor", "collideConnected">(),
    Bind<physics_joint_pulley_create, "physics_joint_pulley_create", "objectIndex1", "objectIndex2",
         "worldAnchorAX", "worldAnchorAY", "worldAnchorBX", "worldAnchorBY", "localAnchorAX", "localAnchorAY",
         "localAnchorBX", "localAnchorBY", "ratio", "collideConnected">(),
    Bind<physics_joint_wheel_create, "physics_joint_wheel_create", "objectIndex1", "objectIndex2", "anchorx",
         "anchory", "axisx", "axisy", "enableMotor", "maxMotorTorque", "motorSpeed", "freqHz", "dampingRatio",
         "collideConnected">(),
    Bind<physics_joint_gear_create, "physics_joint_gear_create", "objectIndex1", "objectIndex2", "jointIndex1",
         "joinIndex2", "ratio">(),
    Bind<physics_joint_weld_create, "physics_joint_weld_create", "objectIndex1", "objectIndex2", "x", "y",
         "refAngle", "freqHz", "dampingRatio", "collideConnected">(),
    Bind<physics_joint_friction_create, "physics_joint_friction_create", "objectIndex1", "objectIndex2", "x", "y",
         "maxForce", "maxTorque", "collideConnected">(),
    Bind<physics_joint_delete, "physics_joint_delete", "jointId">(),
    Bind<physics_joint_enable_motor, "physics_joint_enable_motor", "jointIndex", "enable">(),
    Bind<physics_joint_get_value, "physics_joint_get_value", "jointIndex", "dataId">(),
    Bind<physics_joint_set_value, "physics_joint_set_value", "jointIndex", "dataId", "value">(),
};

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern, so the
// keyword is what lets other files link to this family. It stands outside the unnamed namespace
// for the same reason, while the rows themselves stay private.
extern const BuiltinFamily kPhysicsJointRowsFamily = {"physics joints", FunctionLanguage::Script, nullptr,
                                                      kPhysicsJointBuiltins};

}  // namespace zt

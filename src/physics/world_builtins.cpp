// The world and body builtins: scripts make and tune the current room's world, push the calling instance's
// body around, change its fixtures' materials, test overlaps and cast rays. Pixels become metres with the
// world's scale; forces, impulses, masses and inertias pass unscaled.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/arrays.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "objects/instance.h"
#include "objects/targets.h"
#include "physics/physics.h"
#include "physics/physics_arguments.h"
#include "physics/physics_object.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"
#include "physics/room_physics.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "timing/game_timer.h"

namespace zt {

using physics_errors::kNoBody;
using physics_errors::kNoRoom;
using physics_errors::kNoWorld;

// Never returns null: a call without a self object, or with one that is not an instance, ends here
// in a type error, so callers use the result unchecked.
CInstance* CallingInstance(Self self) {
  CInstance* instance = self.object != nullptr ? ValueAsCInstance(MakeObjectValue(self.object)) : nullptr;
  if (instance == nullptr) RaiseScriptError(ErrorKind::TypeError, "type error");
  return instance;
}

// Checks in order: the caller must be an instance (type error), then must have a physics object
// with a body (kNoBody). The reference returned therefore has a non-null body, which the builtins
// below rely on.
CPhysicsObject& CallerPhysicsObject(Self self) {
  CPhysicsObject* object = GetPhysicsObject(CallingInstance(self));
  if (object == nullptr || object->body() == nullptr) RaiseError(kNoBody);
  return *object;
}

// Does not look at the room, so a missing room is reported here as a missing world. RoomWorld
// checks the room first where the two errors must differ.
RoomPhysicsWorld& CurrentWorldOrRaise() {
  RoomPhysicsWorld* world = CurrentPhysicsWorld();
  if (world == nullptr) RaiseError(kNoWorld);
  return *world;
}

// The product is taken in double and narrowed once at the end. With a scale of 0.5, 32 pixels
// become 16 metres.
float ToMetres(double pixels, const RoomPhysicsWorld& world) {
  return static_cast<float>(pixels * static_cast<double>(world.scale()));
}

// RoomPhysicsSystem::TargetFrameRate returns this too, so the rate rooms step at and the update
// speed given by physics_world_create have one source.
double PhysicsTargetFPS() {
  const GameTimer* timer = GetGameTimer();
  return timer != nullptr ? timer->GetTargetFPS() : 60.0;
}

// The slot keeps the instance and not its physics object, so the object is looked up on each call
// and callers must expect null.
CPhysicsObject* PhysicsObjectSlot::object() const { return GetPhysicsObject(instance); }

// The slot returned holds a non-null instance, since each failing path raises. Whether that
// instance has a physics object is left to the caller.
PhysicsObjectSlot ResolvePhysicsObjectSlot(const ObjectOrInstanceRef& ref, Self caller) {
  if (ref.kind == ObjectOrInstanceRef::kSpecial && ref.value == kOtherId) {
    CInstance* other = ValueAsCInstance(GetVMCallContext().current_other);
    if (other == nullptr) RaiseScriptError(ErrorKind::TypeError, "type error");
    return {other};
  }
  if (ref.kind == ObjectOrInstanceRef::kSpecial && ref.value == kSelfId) return {CallingInstance(caller)};
  if (ref.IsInstance()) {
    CInstance* instance = CInstance::Find(ref.value);
    if (instance == nullptr) RaiseErrorFormat("Unable to find instance: %d", ref.value);
    return {instance};
  }
  // An object stands for the first instance in its own list. An unknown object and one whose list
  // is empty raise the same message as a missing instance.
  const CObjectZT* object = ObjectTable::Find(ref.GetObjectIndex());
  if (object == nullptr || object->own_instances().empty()) RaiseErrorFormat("Unable to find instance: %d", ref.value);
  return {object->own_instances().front()};
}

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

// Truncates toward zero, so 59.94 gives 59. The range is checked first because converting an
// out-of-range double to int32_t is undefined in C++.
int32_t WholeTargetFPS() {
  const double fps = PhysicsTargetFPS();
  // Written as a negated comparison so that NaN takes this branch as well and gives the int32
  // minimum; WholeSteps in room_physics.cpp gives 0 for NaN. The bound is one below the minimum
  // because -2147483648.5 still truncates into range.
  if (!(fps > -2147483649.0)) return std::numeric_limits<int32_t>::min();
  return fps < 2147483648.0 ? static_cast<int32_t>(fps) : std::numeric_limits<int32_t>::max();
}

// A room, then its world.
RoomPhysicsWorld& RoomWorld() {
  // Must come before the world check: without a room there is no world either, and the script
  // would get kNoWorld instead of kNoRoom.
  if (!HasCurrentRoom()) RaiseError(kNoRoom);
  return CurrentWorldOrRaise();
}

// The calling instance's physics object, then the current world (marked W in the tables).
std::pair<CPhysicsObject*, RoomPhysicsWorld*> BodyAndWorld(Self self) {
  // The body is checked before the world, so a caller lacking both gets kNoBody.
  CPhysicsObject& object = CallerPhysicsObject(self);
  return {&object, &CurrentWorldOrRaise()};
}

// ---- World builtins

void physics_world_create(double pixel_to_metre_scale) {
  if (!HasCurrentRoom()) RaiseError(kNoRoom);
  // Narrowed before the check below, so that a tiny double such as 1e-50, which becomes 0 as a
  // float, is refused too. The error message still shows the script's own number.
  const float scale = static_cast<float>(pixel_to_metre_scale);
  // Positions come back to pixels divided by the scale: a scale of 0 or one that is no number would give every
  // instance with a body a position that is no number.
  if (!(scale > 0.0f) || !std::isfinite(scale)) {
    RaiseErrorFormat("physics_world_create() The pixel to metre scale must be a finite number above 0, not %g",
                     pixel_to_metre_scale);
  }
  // A room that has a world keeps it, with its bodies, gravity and iterations. As bodies stay put
  // in metres, their pixel positions change: a body at 10 metres goes from pixel 20 to pixel 40
  // when the scale drops from 0.5 to 0.25.
  if (RoomPhysicsWorld* world = CurrentPhysicsWorld()) {
    world->set_scale(scale);
    // Replaces any speed set earlier with physics_world_update_speed, so scripts must set theirs
    // after this call.
    world->update_speed = WholeTargetFPS();
    return;
  }
  // If the world cannot be installed, the unique_ptr passed in destroys it before the error is
  // raised.
  if (!SetCurrentRoomPhysicsWorld(std::make_unique<RoomPhysicsWorld>(scale, WholeTargetFPS()))) RaiseError(kNoRoom);
}

// Gravity is only narrowed to float and does not go through ToMetres, just as MakeRoomState hands
// over the room's own gravity.
void physics_world_gravity(double x, double y) {
  RoomWorld().SetGravity(static_cast<float>(x), static_cast<float>(y));
}
void physics_world_update_speed(int32_t speed) { RoomWorld().update_speed = speed; }
void physics_world_update_iterations(int32_t iterations) { RoomWorld().iterations = iterations; }

// Skips RoomWorld, so a missing room and a missing world give the same error, prefixed with the
// builtin's name.
void physics_pause_enable(bool pause) {
  RoomPhysicsWorld* world = CurrentPhysicsWorld();
  if (world == nullptr) RaiseError(std::string("physics_pause_enable() ") + kNoWorld);
  world->paused = pause;
}

// Bound in the query table so that scripts can call it; the argument is ignored and nothing
// changes.
void physics_debug(bool) {}

// ---- Body builtins

void physics_mass_properties(Self self, double mass, double centre_x, double centre_y, double inertia) {
  auto [object, world] = BodyAndWorld(self);
  object->SetMassData(static_cast<float>(mass), ToMetres(centre_x, *world), ToMetres(centre_y, *world),
                      static_cast<float>(inertia));
}

// The four point-and-vector builtins: the point in pixels, the vector unscaled.
template <void (CPhysicsObject::*Apply)(float, float, float, float)>
void ApplyAt(Self self, double x, double y, double vx, double vy) {
  // One body serves four builtins, as the member function is a template argument. World-space and
  // local-space points are scaled alike; the difference between them lies wholly in Apply.
  auto [object, world] = BodyAndWorld(self);
  (object->*Apply)(ToMetres(x, *world), ToMetres(y, *world), static_cast<float>(vx), static_cast<float>(vy));
}

void physics_apply_torque(Self self, double torque) {
  CallerPhysicsObject(self).ApplyTorque(static_cast<float>(torque));
}

// The world itself is not used, but fetching it makes a missing world raise kNoWorld, which
// physics_apply_torque does not do.
void physics_apply_angular_impulse(Self self, double impulse) {
  BodyAndWorld(self).first->ApplyAngularImpulse(static_cast<float>(impulse));
}

double physics_get_friction(Self self, int32_t index) { return CallerPhysicsObject(self).GetFixtureFriction(index); }
double physics_get_density(Self self, int32_t index) { return CallerPhysicsObject(self).GetFixtureDensity(index); }
double physics_get_restitution(Self self, int32_t index) {
  return CallerPhysicsObject(self).GetFixtureRestitution(index);
}

// A negative friction becomes 0. Box2D mixes two frictions as the square root of their product,
// which a single negative value would turn into NaN.
void physics_set_friction(Self self, int32_t index, double friction) {
  CallerPhysicsObject(self).SetFixtureFriction(index, friction < 0 ? 0.0f : static_cast<float>(friction));
}
void physics_set_density(Self self, int32_t index, double density) {
  CallerPhysicsObject(self).SetFixtureDensity(index, static_cast<float>(density));
}
void physics_set_restitution(Self self, int32_t index, double restitution) {
  CallerPhysicsObject(self).SetFixtureRestitution(index, static_cast<float>(restitution));
}

// ---- Queries

bool Removed(const CInstance* instance) { return (instance->flags() & kInstanceMarkedForRemoval) != 0; }
// True when at least one bit of kInstanceNotLive is set. The overlap test and fixture removal use
// this; the ray cast uses Removed, which looks at the removal flag only.
bool NotLive(const CInstance* instance) { return (instance->flags() & kInstanceNotLive) != 0; }

// Gives undefined instead of raising, so physics_raycast, which never asks for the calling
// instance, can run without a self.
ztval CallerWord(Self self) { return self.object != nullptr ? MakeObjectValue(self.object) : kUndefinedValue; }

// Answers 1 or -1, never 0. The position and angle are a trial placement handed to TestOverlap,
// with the angle turned from degrees to radians.
int32_t physics_test_overlap(Self self, double x, double y, double rot, PhysicsObjectArg object) {
  CInstance* me = CallingInstance(self);
  // Called only for its error: TestOverlap is false for a caller without a body, so the script
  // would otherwise get a plain -1.
  CallerPhysicsObject(self);
  const RoomPhysicsWorld& world = CurrentWorldOrRaise();
  const float mx = ToMetres(x, world), my = ToMetres(y, world);
  const float angle = static_cast<float>(rot * kDegreesToRadians);
  TargetIterator it;
  it.Init(ObjectOrInstanceRef{ObjectOrInstanceRef::kObject, object.index}, CallerWord(self),
          GetVMCallContext().current_other, false);
  for (CInstance* instance; (instance = it.Current()) != nullptr; it.Next()) {
    // Self among the object's instances would always overlap its own body.
    if (instance == me || NotLive(instance)) continue;
    // The first overlap settles the answer. Instances without a body need no check of their own,
    // because TestOverlap is false for them.
    if (RoomPhysicsWorld::TestOverlap(me, instance, mx, my, angle)) return 1;
  }
  return -1;
}

bool physics_remove_fixture(Self self, PhysicsObjectArg object, int32_t index) {
  // Called only for its error, so a missing world raises even when the object has no instances.
  // The caller itself needs no body.
  CurrentWorldOrRaise();
  TargetIterator it;
  it.Init(ObjectOrInstanceRef{ObjectOrInstanceRef::kObject, object.index}, CallerWord(self),
          GetVMCallContext().current_other, false);
  for (CInstance* instance; (instance = it.Current()) != nullptr; it.Next()) {
    if (NotLive(instance)) continue;
    CPhysicsObject* physics = GetPhysicsObject(instance);
    if (physics == nullptr || physics->body() == nullptr) continue;
    // Only the first live instance with a body is touched, and its answer is final even when
    // false. If the first is not live and the second has no body, the third loses the fixture and
    // later ones keep theirs.
    return physics->RemoveFixture(index);
  }
  return false;
}

// Holds plain numbers only, so the nearest hit can be kept through the whole search without a
// garbage collector root; the script struct is built afterwards.
struct RayHit {
  double normal_x, normal_y, fraction;
  int32_t instance_id;
};

void Put(QXObjectBase* object, const char* key, double value) {
  object->SetOwnValue(InternName(key), MakeRealValue(value));
}

ztval HitStruct(const RayHit& hit, double x1, double y1, double x2, double y2) {
  QXObjectBase* result = NewPlainObject();
  const ztval value = MakeObjectValue(result);
  // Keeps the new object alive while the fields are added, as interning names and setting values
  // may allocate. The root ends on return, so the caller has to store the value at once.
  const ScopedValueRoot hold(value);
  Put(result, "normalX", hit.normal_x);
  Put(result, "normalY", hit.normal_y);
  // Worked out from the script's own pixel coordinates, so no scale is needed: from 100 to 300
  // with fraction 0.25 the hit is at 150.
  Put(result, "hitpointX", (x2 - x1) * hit.fraction + x1);
  Put(result, "hitpointY", (y2 - y1) * hit.fraction + y1);
  Put(result, "fraction", hit.fraction);
  Put(result, "instance", static_cast<double>(hit.instance_id));
  return value;
}

// Returns an array of hit structs: every hit in the order found, not sorted by distance, when
// all_hits is set; otherwise the nearest alone, or an empty array when nothing is hit.
ztval physics_raycast(Self self, double x1, double y1, double x2, double y2, ztval target,
                      std::optional<bool> all_hits_arg, std::optional<double> max_fraction_arg) {
  RoomPhysicsWorld* world = CurrentPhysicsWorld();
  if (world == nullptr) RaiseError(std::string("physics_raycast() ") + kNoWorld);
  // An undefined target gives undefined, not an empty array. The world is checked before this, so
  // a missing world still raises.
  if (Is(target, ValueKind::Undefined)) return kUndefinedValue;
  const bool all_hits = all_hits_arg.value_or(false);
  const double max_fraction = max_fraction_arg.value_or(1.0);
  const double s = world->scale();
  ZTLArray* results = NewZTLArray(0);
  const ztval results_value = results->ToValue();
  // Roots the result array for the whole search, since each struct pushed into it is a new
  // allocation.
  const ScopedValueRoot hold(results_value);
  QXArray* list = ValueAsArray(target);
  // A target that is not an array counts as a list of one, so the loop below handles both forms.
  const uint64_t count = list != nullptr ? list->length() : 1;
  std::optional<RayHit> nearest;
  for (uint64_t k = 0; k < count; ++k) {
    const ztval element = list != nullptr ? list->GetElement(k) : target;
    TargetIterator it;
    it.Init(ValueToObjectOrInstanceRef(element), CallerWord(self), GetVMCallContext().current_other, true);
    // Instances are not remembered between elements, so one matched by two elements of the list is
    // cast against twice and appears twice with all_hits.
    for (CInstance* instance; (instance = it.Current()) != nullptr; it.Next()) {
      if (Removed(instance)) continue;
      const CPhysicsObject* physics = GetPhysicsObject(instance);
      if (physics == nullptr || physics->body() == nullptr) continue;
      RayHit hit{0, 0, 0, instance->id};
      if (!physics->RayCast(x1, y1, x2, y2, max_fraction, s, &hit.normal_x, &hit.normal_y, &hit.fraction)) continue;
      if (all_hits) {
        // The bound is the largest finite double, so a hit with an infinite or NaN fraction is
        // left out.
        if (hit.fraction < 1.7976931348623157e308) results->Push(HitStruct(hit, x1, y1, x2, y2));
      } else if (!nearest || hit.fraction < nearest->fraction) {
        // The comparison is strict, so of two hits at the same fraction the one found first stays.
        nearest = hit;
      }
    }
  }
  // With all_hits set, nearest was never filled, so nothing is added twice.
  if (nearest) results->Push(HitStruct(*nearest, x1, y1, x2, y2));
  return results_value;
}

// The names after the script name label the parameters in order. A leading Self gets no label, so
// a label is added or removed together with its C++ parameter.
constexpr Builtin kPhysicsWorldBuiltins[] = {
    Bind<physics_world_create, "physics_world_create", "pixelToMetreScale">(),
    Bind<physics_world_gravity, "physics_world_gravity", "xAcc", "yAcc">(),
    Bind<physics_world_update_speed, "physics_world_update_speed", "updateSpeed">(),
    Bind<physics_world_update_iterations, "physics_world_update_iterations", "iterations">(),
};

constexpr Builtin kPhysicsBodyBuiltins[] = {
    Bind<physics_pause_enable, "physics_pause_enable", "pause">(),
    Bind<physics_mass_properties, "physics_mass_properties", "mass", "centreOfMassX", "centreOfMassY", "inertia">(),
    Bind<physics_apply_torque, "physics_apply_torque", "torque">(),
    Bind<ApplyAt<&CPhysicsObject::ApplyForce>, "physics_apply_force", "worldSpaceX", "worldSpaceY",
         "worldSpaceForceX", "worldSpaceForceY">(),
    Bind<ApplyAt<&CPhysicsObject::ApplyImpulse>, "physics_apply_impulse", "worldSpaceX", "worldSpaceY",
         "worldSpaceImpulseX", "worldSpaceImpulseY">(),
    Bind<physics_apply_angular_impulse, "physics_apply_angular_impulse", "impulse">(),
    Bind<ApplyAt<&CPhysicsObject::ApplyLocalForce>, "physics_apply_local_force", "localSpaceX", "localSpaceY",
         "localSpaceForceX", "localSpaceForceY">(),
    Bind<ApplyAt<&CPhysicsObject::ApplyLocalImpulse>, "physics_apply_local_impulse", "localSpaceX", "localSpaceY",
         "localSpaceImpulseX", "localSpaceImpulseY">(),
    Bind<physics_test_overlap, "physics_test_overlap", "x", "y", "rot", "objectIndex">(),
    Bind<physics_remove_fixture, "physics_remove_fixture", "objectIndex", "fixtureIndex">(),
    Bind<physics_get_friction, "physics_get_friction", "fixtureIndex">(),
    Bind<physics_get_density, "physics_get_density", "fixtureIndex">(),
    Bind<physics_get_restitution, "physics_get_restitution", "fixtureIndex">(),
    Bind<physics_set_friction, "physics_set_friction", "fixtureIndex", "friction">(),
    Bind<physics_set_density, "physics_set_density", "fixtureIndex", "density">(),
    Bind<physics_set_restitution, "physics_set_restitution", "fixtureIndex", "restitution">(),
};

constexpr Builtin kPhysicsQueryBuiltins[] = {
    Bind<physics_raycast, "physics_raycast", "x_start", "y_start", "x_end", "y_end", "target", "all_hits",
         "max_fraction">(),
    Bind<physics_debug, "physics_debug", "enable">(),
};

}  // namespace

// Const objects at namespace scope have internal linkage by default; extern lets other source
// files refer to the three families, while the tables stay private to this one.
extern const BuiltinFamily kPhysicsWorldBuiltinsFamily = {"physics world", FunctionLanguage::Script, nullptr,
                                                          kPhysicsWorldBuiltins};
extern const BuiltinFamily kPhysicsBodyBuiltinsFamily = {"physics bodies", FunctionLanguage::Script, nullptr,
                                                         kPhysicsBodyBuiltins};
extern const BuiltinFamily kPhysicsQueryBuiltinsFamily = {"physics ray casts", FunctionLanguage::Script, nullptr,
                                                          kPhysicsQueryBuiltins};

}  // namespace zt

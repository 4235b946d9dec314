// The physics_fixture_ builtins.
#include <cstdint>
#include <memory>

#include "core/script_errors.h"
#include "core/script_object.h"
#include "objects/instance.h"
#include "objects/targets.h"
#include "physics/fixtures.h"
#include "physics/physics.h"
#include "physics/physics_arguments.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"
#include "physics/room_physics.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

using physics_errors::kNoWorld;
// Lets scripts build a fixture definition step by step under a numeric id and then bind it to
// instances. The setters change only the stored definition; a shape has to be chosen before points
// are added, and BindFixture reads the whole definition when it is bound. Lengths arrive in pixels
// and are stored in metres using the current room's world, so the builtins that take lengths need
// a world, while the others need just the definition. An unknown id raises an error, except on
// deletion.
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoWorldToBind = "Cannot bind a fixture if no physics world exists for the current room";
// Raised when AddPoint returns false, that is for a full polygon or for a circle, box or edge. A
// concave or wrongly ordered polygon raises its own error inside AddPoint.
constexpr const char* kNotAPolygon =
    "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

// ---- Lookups

CPhysicsFixture& Fixture(int32_t id) {
  // The dereference below counts on RaiseError not returning. The reference lasts until the
  // definition is deleted from the table.
  CPhysicsFixture* f = FindPhysicsFixture(id);
  if (f == nullptr) RaiseError(kNoFixture);
  return *f;
}

// The definition, then the current room's world (lengths are converted with its scale).
std::pair<CPhysicsFixture*, RoomPhysicsWorld*> FixtureAndWorld(int32_t id) {
  CPhysicsFixture& f = Fixture(id);
  RoomPhysicsWorld* world = CurrentPhysicsWorld();
  if (world == nullptr) RaiseError(kNoWorld);
  return {&f, world};
}

// The scale is metres per pixel: at 0.1, 32 pixels become 3.2 metres. The result is fixed at the
// time of the call, so a later change of scale does not alter lengths already stored.
float Metres(double pixels, const RoomPhysicsWorld* world) {
  return static_cast<float>(pixels * static_cast<double>(world->scale()));
}

// ---- Builtins

int32_t physics_fixture_create() { return NewPhysicsFixture()->id; }

// Counts only while the density is not above 0, since BindFixture makes a body with positive
// density dynamic first.
void physics_fixture_set_kinematic(int32_t id) { Fixture(id).kinematic = true; }
// Any non-zero number means awake. It is read when a bind creates a body, not when it adds to an
// existing one.
void physics_fixture_set_awake(int32_t id, double awake) { Fixture(id).awake = awake != 0; }

// Takes any radius here; a zero, negative or non-finite one raises an error at the bind.
void physics_fixture_set_circle_shape(int32_t id, double radius) {
  auto [f, world] = FixtureAndWorld(id);
  f->SetCircleShape(Metres(radius, world));
}

void physics_fixture_set_box_shape(int32_t id, double half_width, double half_height) {
  auto [f, world] = FixtureAndWorld(id);
  f->SetBoxShape(Metres(half_width, world), Metres(half_height, world));
}

void physics_fixture_set_edge_shape(int32_t id, double x1, double y1, double x2, double y2) {
  auto [f, world] = FixtureAndWorld(id);
  f->SetEdgeShape(Metres(x1, world), Metres(y1, world), Metres(x2, world), Metres(y2, world));
}

// Starts an empty polygon, dropping points from an earlier shape, so it must come before the
// physics_fixture_add_point calls.
void physics_fixture_set_polygon_shape(int32_t id) { Fixture(id).SetPolygonShape(); }
void physics_fixture_set_chain_shape(int32_t id, bool closed) { Fixture(id).SetChainShape(closed); }

void physics_fixture_add_point(int32_t id, double x, double y) {
  auto [f, world] = FixtureAndWorld(id);
  if (!f->AddPoint(Metres(x, world), Metres(y, world))) RaiseError(kNotAPolygon);
}

// Binds to every instance the target denotes that is neither marked for removal nor deactivated; the
// calling instance is both self and other. The index on the last instance, or -1.
int32_t BindToTargets(Self self, int32_t id, const ObjectOrInstanceRef& target, float x_offset, float y_offset) {
  CPhysicsFixture& f = Fixture(id);
  RoomPhysicsWorld* world = CurrentPhysicsWorld();
  if (world == nullptr) RaiseError(kNoWorldToBind);
  const ztval caller = self.object != nullptr ? MakeObjectValue(self.object) : kUndefinedValue;
  TargetIterator it;
  it.Init(target, caller, caller, false);
  // Stays -1 when no instance qualifies, which is not an error.
  int32_t result = -1;
  for (CInstance* instance; (instance = it.Current()) != nullptr; it.Next()) {
    if ((instance->flags() & (kInstanceMarkedForRemoval | kInstanceDeactivated)) != 0) continue;
    // An error raised for one instance ends the loop, and the instances before it keep their new
    // fixtures.
    result = BindFixture(world, f, instance, x_offset, y_offset, false);
  }
  return result;
}

int32_t physics_fixture_bind(Self self, int32_t id, ObjectOrInstanceRef target) { return BindToTargets(self, id, target, 0, 0); }

// The offsets stay in pixels, because BindFixture applies the world scale and the instance's
// rotation itself.
int32_t physics_fixture_bind_ext(Self self, int32_t id, ObjectOrInstanceRef target, double x_offset, double y_offset) {
  return BindToTargets(self, id, target, static_cast<float>(x_offset), static_cast<float>(y_offset));
}

// Stored as given. At the bind, a value above 0 makes a new body dynamic, and a negative one is
// used as 0.
void physics_fixture_set_density(int32_t id, double density) { Fixture(id).density = static_cast<float>(density); }
void physics_fixture_set_restitution(int32_t id, double restitution) {
  Fixture(id).restitution = static_cast<float>(restitution);
}
void physics_fixture_set_friction(int32_t id, double friction) {
  // NaN is not below 0 and passes through here; MakeLibraryFixture turns it into 0.
  Fixture(id).friction = friction < 0 ? 0.0f : static_cast<float>(friction);
}
void physics_fixture_set_collision_group(int32_t id, int32_t group) {
  // Keeps the low 16 bits and reads them as signed, so 65535 becomes -1 and 70000 becomes 4464.
  Fixture(id).group = static_cast<int16_t>(static_cast<uint16_t>(group & 0xFFFF));
}
void physics_fixture_set_sensor(int32_t id, bool sensor) { Fixture(id).sensor = sensor; }
// Damping belongs to the body rather than the fixture, so it takes effect only when the bind
// creates the body.
void physics_fixture_set_linear_damping(int32_t id, double damping) {
  Fixture(id).linear_damping = static_cast<float>(damping);
}
void physics_fixture_set_angular_damping(int32_t id, double damping) {
  Fixture(id).angular_damping = static_cast<float>(damping);
}
// The result is dropped, so deleting an unknown id does nothing. Fixtures already bound stay on
// their bodies, as Box2D holds its own copy.
void physics_fixture_delete(int32_t id) { DeletePhysicsFixture(id); }

constexpr Builtin kPhysicsFixtureBuiltins[] = {
    Bind<physics_fixture_create, "physics_fixture_create">(),
    Bind<physics_fixture_set_kinematic, "physics_fixture_set_kinematic", "fixtureId">(),
    Bind<physics_fixture_set_awake, "physics_fixture_set_awake", "fixtureId", "awake">(),
    Bind<physics_fixture_set_circle_shape, "physics_fixture_set_circle_shape", "fixtureId", "radius">(),
    Bind<physics_fixture_set_box_shape, "physics_fixture_set_box_shape", "fixtureId", "halfWidth", "halfHeight">(),
    Bind<physics_fixture_set_edge_shape, "physics_fixture_set_edge_shape", "fixtureId", "x1", "y1", "x2", "y2">(),
    Bind<physics_fixture_set_polygon_shape, "physics_fixture_set_polygon_shape", "fixtureId">(),
    Bind<physics_fixture_set_chain_shape, "physics_fixture_set_chain_shape", "fixtureId", "chainShape">(),
    Bind<physics_fixture_add_point, "physics_fixture_add_point", "fixtureId", "x", "y">(),
    Bind<physics_fixture_bind, "physics_fixture_bind", "fixtureId", "objectIndex">(),
    Bind<physics_fixture_bind_ext, "physics_fixture_bind_ext", "fixtureId", "objectIndex", "xoffs", "yoffs">(),
    Bind<physics_fixture_set_density, "physics_fixture_set_density", "fixtureId", "density">(),
    Bind<physics_fixture_set_restitution, "physics_fixture_set_restitution", "fixtureId", "restitution">(),
    Bind<physics_fixture_set_friction, "physics_fixture_set_friction", "fixtureId", "friction">(),
    Bind<physics_fixture_set_collision_group, "physics_fixture_set_collision_group", "fixtureId", "collisionGroup">(),
    Bind<physics_fixture_set_sensor, "physics_fixture_set_sensor", "fixtureId", "sensor">(),
    Bind<physics_fixture_set_linear_damping, "physics_fixture_set_linear_damping", "fixtureId", "damping">(),
    Bind<physics_fixture_set_angular_damping, "physics_fixture_set_angular_damping", "fixtureId", "damping">(),
};

// Registered after the body builtins.
constexpr Builtin kPhysicsFixtureDeleteBuiltins[] = {
    Bind<physics_fixture_delete, "physics_fixture_delete", "fixtureId">(),
};

}  // namespace

// A const at namespace scope has internal linkage by default; extern lets the registry's code in
// other files refer to it.
extern const BuiltinFamily kPhysicsFixtureBuiltinsFamily = {"physics fixtures", FunctionLanguage::Script, nullptr,
                                                            kPhysicsFixtureBuiltins};
extern const BuiltinFamily kPhysicsFixtureDeleteFamily = {"physics fixture deletion", FunctionLanguage::Script,
                                                          nullptr, kPhysicsFixtureDeleteBuiltins};

}  // namespace zt

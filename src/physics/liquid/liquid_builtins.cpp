// The physics-particle builtins: single particles, the group definition protocol, joins and deletes, group
// readings, the system's parameters, drawing and the data readout. Pixels become metres with the world's scale;
// angles are degrees to scripts.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "core/script_errors.h"
#include "files/buffer.h"
#include "physics/liquid/liquid_shapes.h"
#include "physics/physics.h"
#include "physics/physics_arguments.h"
#include "physics/physics_world.h"
#include "script/binding.h"
#include "script/registry.h"
#include "sprites/sprite_arg.h"
#include "sprites/sprites.h"
#include "stdlib/ds_structures.h"

namespace zt {

namespace {

// Pi divided by 180, and its inverse below. Both are doubles, so an angle is worked out in double
// precision and loses digits only where it is narrowed to float.
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
// Serves both the delete region's local array and the vertices written straight into a
// b2PolygonShape. Box2D keeps those in a fixed array, eight long by default, so raising this alone
// would let physics_particle_group_add_point write past its end.
constexpr int32_t kMaxGroupPolygonPoints = 8;

// The current room's world, else "<Name>() The current room does not have a physics world representation".
template <FixedString Name>
RoomPhysicsWorld& World() {
  // Looked up afresh on each call, so a builtin acts on whichever room is current at that moment.
  // The dereference at the end relies on RaiseErrorFormat not returning.
  RoomPhysicsWorld* world = CurrentPhysicsWorld();
  if (world == nullptr) RaiseErrorFormat("%s() %s", Name.text, physics_errors::kNoWorld);
  return *world;
}

// Speeds go through here as well as positions: the time unit is untouched, so pixels per second
// become metres per second by the same factor.
b2Vec2 Metres(double x, double y, const RoomPhysicsWorld& w) { return b2Vec2(ToMetres(x, w), ToMetres(y, w)); }
float Radians(double degrees) { return static_cast<float>(degrees * kDegreesToRadians); }
// The scale is metres per pixel, hence the division: at a scale of 0.1, 5 metres read as 50
// pixels.
double Pixels(float metres, const RoomPhysicsWorld& w) { return static_cast<double>(metres / w.scale()); }

// ---- Single particles

int32_t physics_particle_create(int32_t flags, double x, double y, double xspeed, double yspeed, int32_t colour,
                                double alpha, int32_t user_data) {
  RoomPhysicsWorld& w = World<"physics_particle_create">();
  // Flags and colour are signed to scripts and bit patterns to the world. The cast keeps the bits,
  // so -1 arrives as 0xFFFFFFFF.
  return w.CreateParticle(static_cast<uint32_t>(flags), Metres(x, y, w), Metres(xspeed, yspeed, w),
                          static_cast<uint32_t>(colour), alpha, user_data);
}

void physics_particle_delete(int32_t index) { World<"physics_particle_delete">().DeleteParticle(index); }

void physics_particle_delete_region_circle(double x, double y, double radius) {
  RoomPhysicsWorld& w = World<"physics_particle_delete_region_circle">();
  b2CircleShape circle;
  // The shape's own centre stays at its origin, where Box2D's constructor puts it; the transform
  // passed below is what moves the circle to x, y.
  circle.m_radius = ToMetres(radius, w);
  w.particles().DestroyParticlesInShape(circle, b2Transform(Metres(x, y, w), b2Rot(0.0f)));
}

void physics_particle_delete_region_box(double x, double y, double half_width, double half_height) {
  RoomPhysicsWorld& w = World<"physics_particle_delete_region_box">();
  // Half extents run from the centre to an edge, so a half_width of 10 covers 20 pixels. The test
  // below is written as "not above 0" rather than "equal to 0" because NaN fails every comparison
  // and is turned away with zero; infinity needs the isfinite calls.
  const b2Vec2 half = Metres(half_width, half_height, w);
  // A box with no inside, or one past the numbers, deletes nothing (Box2D's set-up would take it).
  if (!(std::fabs(half.x) > 0.0f) || !(std::fabs(half.y) > 0.0f) || !std::isfinite(half.x) ||
      !std::isfinite(half.y)) {
    return;
  }
  b2PolygonShape box;
  // Only the size counts: a half width of -10 clears the same region as 10. A negative extent
  // would reverse the order of the corners.
  box.SetAsBox(std::fabs(half.x), std::fabs(half.y));
  w.particles().DestroyParticlesInShape(box, b2Transform(Metres(x, y, w), b2Rot(0.0f)));
}

void physics_particle_delete_region_poly(ztval list_handle) {
  RoomPhysicsWorld& w = World<"physics_particle_delete_region_poly">();
  CDS_List* list = ValueToDSList(list_handle);
  // b2Vec2's default constructor sets nothing, so only the first count entries hold values.
  b2Vec2 points[kMaxGroupPolygonPoints];
  int32_t count = 0;
  // The list is flat: x, y, x, y. Testing k + 1 drops an unpaired last value, so 7 entries give
  // three points and the seventh is ignored. Points past the eighth are ignored too, which keeps
  // the writes inside the array.
  for (int32_t k = 0; k + 1 < list->Size() && count < kMaxGroupPolygonPoints; k += 2) {
    // Reading into locals fixes the order, x before y, and so which bad value is reported first.
    // As arguments of a single call, C++ could evaluate them either way round.
    const double x = RequireReal(list->FindValue(k));
    const double y = RequireReal(list->FindValue(k + 1));
    points[count++] = Metres(x, y, w);
  }
  // Fewer than three points, or points without area, make no polygon: nothing is deleted.
  b2PolygonShape polygon;
  if (!MakeConvexPolygon(points, count, &polygon)) return;
  // The points are already world positions, so the transform must change nothing. It has to be set
  // explicitly, since b2Transform's default constructor leaves it unset.
  b2Transform identity;
  identity.SetIdentity();
  w.particles().DestroyParticlesInShape(polygon, identity);
}

void physics_particle_set_flags(int32_t index, int32_t flags) {
  World<"physics_particle_set_flags">().SetParticleFlags(index, static_cast<uint32_t>(flags));
}

void physics_particle_set_category_flags(int32_t category, int32_t flags) {
  World<"physics_particle_set_category_flags">().SetParticleCategoryFlags(category, static_cast<uint32_t>(flags));
}

// ---- Groups

void physics_particle_set_group_flags(int32_t group_index, int32_t flags) {
  // An index with no group is ignored without an error; only a missing world raises.
  if (ParticleGroup* g = World<"physics_particle_set_group_flags">().FindParticleGroup(group_index)) {
    g->set_group_flags(static_cast<uint32_t>(flags));
  }
}

int32_t physics_particle_get_group_flags(int32_t group_index) {
  const ParticleGroup* g = World<"physics_particle_get_group_flags">().FindParticleGroup(group_index);
  // Bits 8 and 16 are hidden from scripts: flags of 27 (1 + 2 + 8 + 16) read as 3. A result of 0
  // can therefore mean no group, no flags, or only hidden ones.
  return g != nullptr ? static_cast<int32_t>(g->group_flags() & ~(8u | 16u)) : 0;
}

void physics_particle_group_begin(int32_t type_flags, int32_t group_flags, double x, double y, double angle,
                                  double xspeed, double yspeed, double omega, int32_t colour, double alpha,
                                  double strength, int32_t user_data) {
  RoomPhysicsWorld& w = World<"physics_particle_group_begin">();
  // This is the world's own definition, filled in place and kept between calls. The shape is not
  // touched here: it comes from the circle, box or polygon call, and physics_particle_group_end
  // then asks the world to make the group.
  ParticleGroupDef& def = w.pending_group();
  def.flags = static_cast<uint32_t>(type_flags);
  def.group_flags = static_cast<uint32_t>(group_flags);
  def.position = Metres(x, y, w);
  // The sign is flipped on the way in: 90 degrees from a script is stored as about -1.5708
  // radians.
  def.angle = Radians(-angle);
  def.linear_velocity = Metres(xspeed, yspeed, w);
  def.angular_velocity = Radians(omega);
  def.colour = MakeParticleColour(static_cast<uint32_t>(colour), alpha);
  def.strength = static_cast<float>(strength);
  def.user_data = user_data;
}

void physics_particle_group_circle(double radius) {
  RoomPhysicsWorld& w = World<"physics_particle_group_circle">();
  auto circle = std::make_unique<b2CircleShape>();
  // A negative radius counts by its size. Ownership of the shape passes to the world on the next
  // line, so the local pointer is empty afterwards.
  circle->m_radius = std::fabs(ToMetres(radius, w));
  w.SetPendingGroupShape(std::move(circle), false);
}

void physics_particle_group_box(double half_width, double half_height) {
  RoomPhysicsWorld& w = World<"physics_particle_group_box">();
  // Zero is replaced before the conversion, so it means one pixel, not one metre: half extents of
  // 0 and 10 make a box 2 by 20 pixels. The delete region differs, as a zero there deletes
  // nothing.
  if (half_width == 0) half_width = 1;
  if (half_height == 0) half_height = 1;
  const b2Vec2 half = Metres(half_width, half_height, w);
  // Negative half extents turn the box inside out, which Box2D cannot take: their size is what counts.
  auto box = std::make_unique<b2PolygonShape>();
  // Zero is tested again because a tiny non-zero double can become 0 once it is a float in metres.
  // NaN and infinity also pass the replacement above and are caught here.
  if (std::isfinite(half.x) && std::isfinite(half.y) && half.x != 0.0f && half.y != 0.0f) {
    box->SetAsBox(std::fabs(half.x), std::fabs(half.y));
  } else {
    box->m_count = 0;  // no area: the group is made empty
  }
  w.SetPendingGroupShape(std::move(box), false);
}

void physics_particle_group_polygon() {
  RoomPhysicsWorld& w = World<"physics_particle_group_polygon">();
  auto polygon = std::make_unique<b2PolygonShape>();
  // Starts with no vertices. The shape is handed over while still unfinished, and the true below
  // is what sets it apart from the circle and the box, which are complete when handed over.
  polygon->m_count = 0;
  w.SetPendingGroupShape(std::move(polygon), true);
}

void physics_particle_group_add_point(double x, double y) {
  RoomPhysicsWorld& w = World<"physics_particle_group_add_point">();
  // The world owns the polygon by now, so it has to be asked for it. Null means there is none open
  // to take points, and the call does nothing; so does a ninth point.
  b2PolygonShape* polygon = w.pending_open_polygon();
  if (polygon == nullptr || polygon->m_count >= kMaxGroupPolygonPoints) return;
  // The count doubles as the index of the next free vertex. Vertices go in raw, in the script's
  // order: normals and centroid are not worked out here.
  polygon->m_vertices[polygon->m_count++] = Metres(x, y, w);
}

int32_t physics_particle_group_end() { return World<"physics_particle_group_end">().EndParticleGroup(); }

void physics_particle_group_join(int32_t group_to, int32_t group_from) {
  // The receiving group comes first, the one joined to it second; swapping them would still
  // compile, as both are plain integers.
  World<"physics_particle_group_join">().JoinParticleGroups(group_to, group_from);
}

void physics_particle_group_delete(int32_t group_index) {
  World<"physics_particle_group_delete">().DeleteParticleGroup(group_index);
}

double physics_particle_group_count(int32_t group_index) {
  const ParticleGroup* g = World<"physics_particle_group_count">().FindParticleGroup(group_index);
  // An unknown group reads as 0, the same as an empty one.
  return g != nullptr ? g->count() : 0;
}

// A group reading: 0 for an index outside the table or an empty slot.
template <FixedString Name, double (*Read)(ParticleGroup&, const RoomPhysicsWorld&)>
double GroupReading(int32_t group_index) {
  // The reader is a template argument rather than a runtime one, so each reading becomes a
  // separate function that Bind can take, with its own name in the error for a missing world.
  RoomPhysicsWorld& w = World<Name>();
  ParticleGroup* g = w.FindParticleGroup(group_index);
  return g != nullptr ? Read(*g, w) : 0.0;
}

// Mass and inertia are returned as the group gives them, with no conversion to pixels, unlike the
// centre, velocity and position readings below.
double MassOf(ParticleGroup& g, const RoomPhysicsWorld&) { return g.GetMass(); }
double InertiaOf(ParticleGroup& g, const RoomPhysicsWorld&) { return g.GetInertia(); }
double CentreXOf(ParticleGroup& g, const RoomPhysicsWorld& w) { return Pixels(g.GetCentre().x, w); }
double CentreYOf(ParticleGroup& g, const RoomPhysicsWorld& w) { return Pixels(g.GetCentre().y, w); }
// Velocity converts as a length does: at a scale of 0.1, 2 metres per second read as 20 pixels per
// second.
double VelXOf(ParticleGroup& g, const RoomPhysicsWorld& w) { return Pixels(g.GetLinearVelocity().x, w); }
double VelYOf(ParticleGroup& g, const RoomPhysicsWorld& w) { return Pixels(g.GetLinearVelocity().y, w); }
double AngVelOf(ParticleGroup& g, const RoomPhysicsWorld&) { return g.GetAngularVelocity() * kRadiansToDegrees; }
// Position is the origin of the group's transform, a separate reading from the centre above; the
// two need not agree.
double XOf(ParticleGroup& g, const RoomPhysicsWorld& w) { return Pixels(g.transform().p.x, w); }
double YOf(ParticleGroup& g, const RoomPhysicsWorld& w) { return Pixels(g.transform().p.y, w); }
double AngleOf(ParticleGroup& g, const RoomPhysicsWorld&) {
  // Recovers the angle from the rotation's sine and cosine, so it lies between -180 and 180 and
  // whole turns are lost: a group turned by 270 degrees reads as -90.
  return std::atan2(g.transform().q.s, g.transform().q.c) * kRadiansToDegrees;
}

// ---- System parameters

double physics_particle_get_max_count() {
  return World<"physics_particle_max_count">().particles().max_count;
}
double physics_particle_get_radius() {
  RoomPhysicsWorld& w = World<"physics_particle_radius">();
  // The system exposes a diameter, so it is halved before the conversion: 0.4 metres at a scale of
  // 0.1 reads as a radius of 2 pixels.
  return static_cast<double>(w.particles().diameter() * 0.5f / w.scale());
}
double physics_particle_get_density() { return World<"physics_particle_density">().particles().density(); }
double physics_particle_get_damping() { return World<"physics_particle_damping">().particles().damping_strength; }
double physics_particle_get_gravity_scale() {
  return World<"physics_particle_gravity_scale">().particles().gravity_scale;
}

void physics_particle_set_max_count(int32_t max_count) {
  // Only the limit is stored; this call itself removes no particles.
  World<"physics_particle_set_max_count">().particles().max_count = max_count;
}
void physics_particle_set_radius(double radius) {
  RoomPhysicsWorld& w = World<"physics_particle_set_radius">();
  // Converted with the scale the world has at the time of the call.
  w.particles().SetRadius(ToMetres(radius, w));
}
void physics_particle_set_density(double density) {
  World<"physics_particle_set_density">().particles().SetDensity(static_cast<float>(density));
}
void physics_particle_set_damping(double damping) {
  World<"physics_particle_set_damping">().particles().damping_strength = static_cast<float>(damping);
}
void physics_particle_set_gravity_scale(double gravity_scale) {
  World<"physics_particle_set_gravity_scale">().particles().gravity_scale = static_cast<float>(gravity_scale);
}

// ---- Drawing and readout

void physics_particle_draw(int32_t type_mask, int32_t user_data_check, SpriteArg sprite, int32_t sub_image) {
  RoomPhysicsWorld& w = World<"physics_particles_draw">();
  // A script can pass -1 as the mask to set every bit, as the cast turns it into 0xFFFFFFFF.
  w.DrawParticles(static_cast<uint32_t>(type_mask), user_data_check, FindSprite(sprite.index), sub_image);
}

void physics_particle_draw_ext(int32_t type_mask, int32_t user_data_check, SpriteArg sprite, int32_t sub_image,
                               double xscale, double yscale, double angle, int32_t colour, double alpha) {
  RoomPhysicsWorld& w = World<"physics_particles_draw">();
  // The angle is turned into radians with its sign kept: 90 becomes about 1.5708. Scales and alpha
  // are only narrowed to float.
  w.DrawParticlesExt(static_cast<uint32_t>(type_mask), user_data_check, FindSprite(sprite.index), sub_image,
                     static_cast<float>(xscale), static_cast<float>(yscale), Radians(angle),
                     static_cast<uint32_t>(colour), static_cast<float>(alpha));
}

double physics_particle_count() { return World<"physics_particle_count">().particles().count(); }

IBuffer& BufferOrRaise(int32_t index) {
  // Callers get a reference and need no null check, which holds only because RaiseError does not
  // return.
  IBuffer* buffer = GetBuffer(index);
  if (buffer == nullptr) RaiseError("Illegal Buffer Index");
  return *buffer;
}

void physics_particle_get_data(int32_t buffer_index, int32_t data_flags) {
  // The world is checked before the buffer, so when both are missing the error is about the world.
  RoomPhysicsWorld& w = World<"physics_particle_data">();
  IBuffer& buffer = BufferOrRaise(buffer_index);
  // The last two arguments are a half-open range: from 0 up to but not including the count, which
  // covers all particles and is empty when there are none.
  w.WriteParticleData(&buffer, static_cast<uint32_t>(data_flags), 0, w.particles().count());
}

void physics_particle_get_data_particle(int32_t index, int32_t buffer_index, int32_t data_flags) {
  RoomPhysicsWorld& w = World<"physics_particle_get_data_particle">();
  IBuffer& buffer = BufferOrRaise(buffer_index);
  // The range end is index + 1, which would overflow a signed integer here, and that is undefined
  // in C++. For other values it selects one particle: index 5 gives the range 5 to 6.
  if (index == INT32_MAX) return;
  w.WriteParticleData(&buffer, static_cast<uint32_t>(data_flags), index, index + 1);
}

void physics_particle_group_get_data(int32_t group_index, int32_t buffer_index, int32_t data_flags) {
  RoomPhysicsWorld& w = World<"physics_particle_group_get_data">();
  IBuffer& buffer = BufferOrRaise(buffer_index);
  const ParticleGroup* g = w.FindParticleGroup(group_index);
  // An unknown group leaves the buffer as it was, but a bad buffer index has already raised by
  // this point, whether or not the group exists.
  if (g == nullptr) return;
  // As the end of the range is exclusive, last() has to be one past the group's final particle.
  w.WriteParticleData(&buffer, static_cast<uint32_t>(data_flags), g->first(), g->last());
}

template <FixedString Name, double (*Read)(ParticleGroup&, const RoomPhysicsWorld&)>
constexpr Builtin GroupRow() {
  // One string serves as both the registered name and the name in the error text, so the two
  // cannot drift apart for these rows.
  return Bind<GroupReading<Name, Read>, Name, "groupIndex">();
}

// In registration order.
constexpr Builtin kPhysicsParticleRows[] = {
    Bind<physics_particle_create, "physics_particle_create", "flags", "x", "y", "xspeed", "yspeed", "colour",
         "alpha", "userData">(),
    Bind<physics_particle_delete, "physics_particle_delete", "particleIndex">(),
    Bind<physics_particle_delete_region_circle, "physics_particle_delete_region_circle", "x", "y", "radius">(),
    Bind<physics_particle_delete_region_box, "physics_particle_delete_region_box", "x", "y", "halfWidth",
         "halfHeight">(),
    Bind<physics_particle_delete_region_poly, "physics_particle_delete_region_poly", "listHandle">(),
    Bind<physics_particle_set_flags, "physics_particle_set_flags", "index", "flags">(),
    Bind<physics_particle_set_category_flags, "physics_particle_set_category_flags", "category", "flags">(),
    Bind<physics_particle_set_group_flags, "physics_particle_set_group_flags", "groupIndex", "flags">(),
    Bind<physics_particle_get_group_flags, "physics_particle_get_group_flags", "groupIndex">(),
    Bind<physics_particle_group_begin, "physics_particle_group_begin", "typeFlags", "groupFlags", "x", "y", "angle",
         "xspeed", "yspeed", "omega", "colour", "alpha", "strength", "userData">(),
    Bind<physics_particle_group_circle, "physics_particle_group_circle", "radius">(),
    Bind<physics_particle_group_box, "physics_particle_group_box", "halfWidth", "halfHeight">(),
    Bind<physics_particle_group_polygon, "physics_particle_group_polygon">(),
    Bind<physics_particle_group_add_point, "physics_particle_group_add_point", "x", "y">(),
    Bind<physics_particle_group_end, "physics_particle_group_end">(),
    Bind<physics_particle_group_join, "physics_particle_group_join", "groupTo", "groupFrom">(),
    Bind<physics_particle_group_delete, "physics_particle_group_delete", "groupIndex">(),
    Bind<physics_particle_draw, "physics_particle_draw", "typeMask", "userDataCheck", "spriteIndex", "subImage">(),
    Bind<physics_particle_draw_ext, "physics_particle_draw_ext", "typeMask", "userDataCheck", "spriteIndex",
         "subImage", "xscale", "yscale", "angle", "colour", "alpha">(),
    Bind<physics_particle_count, "physics_particle_count">(),
    Bind<physics_particle_get_data, "physics_particle_get_data", "bufferIndex", "dataFlags">(),
    Bind<physics_particle_get_data_particle, "physics_particle_get_data_particle", "groupIndex", "bufferIndex",
         "dataFlags">(),
    Bind<physics_particle_group_count, "physics_particle_group_count", "groupIndex">(),
    Bind<physics_particle_group_get_data, "physics_particle_group_get_data", "groupIndex", "bufferIndex",
         "dataFlags">(),
    GroupRow<"physics_particle_group_get_mass", MassOf>(),
    GroupRow<"physics_particle_group_get_inertia", InertiaOf>(),
    GroupRow<"physics_particle_group_get_centre_x", CentreXOf>(),
    GroupRow<"physics_particle_group_get_centre_y", CentreYOf>(),
    GroupRow<"physics_particle_group_get_vel_x", VelXOf>(),
    GroupRow<"physics_particle_group_get_vel_y", VelYOf>(),
    GroupRow<"physics_particle_group_get_ang_vel", AngVelOf>(),
    GroupRow<"physics_particle_group_get_x", XOf>(),
    GroupRow<"physics_particle_group_get_y", YOf>(),
    GroupRow<"physics_particle_group_get_angle", AngleOf>(),
    Bind<physics_particle_get_max_count, "physics_particle_get_max_count">(),
    Bind<physics_particle_get_radius, "physics_particle_get_radius">(),
    Bind<physics_particle_get_density, "physics_particle_get_density">(),
    Bind<physics_particle_get_damping, "physics_particle_get_damping">(),
    Bind<physics_particle_get_gravity_scale, "physics_particle_get_gravity_scale">(),
    Bind<physics_particle_set_max_count, "physics_particle_set_max_count", "maxCount">(),
    Bind<physics_particle_set_radius, "physics_particle_set_radius", "particleRadius">(),
    Bind<physics_particle_set_density, "physics_particle_set_density", "particleDensity">(),
    Bind<physics_particle_set_damping, "physics_particle_set_damping", "particleDamping">(),
    Bind<physics_particle_set_gravity_scale, "physics_particle_set_gravity_scale", "gravityScale">(),
};

}  // namespace

// A const at namespace scope is private to its source file by default in C++, so extern is needed
// for other files to link to it. The functions and the table above stay private and are reached
// through this family.
extern const BuiltinFamily kPhysicsParticleRowsFamily = {"physics particles", FunctionLanguage::Script, nullptr,
                                                         kPhysicsParticleRows};

}  // namespace zt

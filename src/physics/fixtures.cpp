// Fixture definitions, their table, binding them to instances, and the definitions made from objects'
// physics settings. Every shape is checked before Box2D sees it: the library asserts on degenerate shapes
// and non-finite values, and scripts must get an error instead.
#include "physics/fixtures.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/log.h"
#include "core/script_errors.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "physics/physics_object.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"
#include "sprites/sprites.h"

namespace zt {

namespace {

// Keeps fixture definitions in a table owned by the physics state and turns them into Box2D
// fixtures on instances. The shape setters and AddPoint fill a definition with lengths in metres;
// BindFixture has BuildShape check and build it, then adds it to the instance's existing body or
// creates a body for it. Objects with physics settings take the same path through a temporary
// definition that is deleted afterwards. Nothing links a bound fixture back to its definition, so
// later edits affect only later binds.
constexpr double kDegreesToRadians = -0.017453292519943295;  // image_angle a is the body angle -a
constexpr float kConvexityTolerance = -1e-5f;
constexpr const char* kNoValidShape = "The physics fixture has no valid shape";

// Needed beside the sign checks, because infinity passes a test such as v > 0.
bool Finite(float v) { return std::isfinite(v); }

}  // namespace

// ---- Shapes

void CPhysicsFixture::SetCircleShape(float r) {
  shape = FixtureShape::Circle;
  points.clear();
  radius = r;
}

void CPhysicsFixture::SetBoxShape(float hw, float hh) {
  shape = FixtureShape::Box;
  points.clear();
  half_width = hw;
  half_height = hh;
}

// Exactly two points, which BuildShape checks for; their distance is not tested until then.
void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  shape = FixtureShape::Edge;
  points = {{x1, y1}, {x2, y2}};
}

void CPhysicsFixture::SetPolygonShape() {
  shape = FixtureShape::Polygon;
  points.clear();
  points.reserve(kMaxPolygonPoints);
}

void CPhysicsFixture::SetChainShape(bool closed) {
  shape = FixtureShape::Chain;
  points.clear();
  closed_chain = closed;
}

// Returns false when the point cannot be taken, leaving the caller to report it, but raises an
// error itself for a missing shape or a bad polygon. Chain points are not tested here, only in
// BuildShape.
bool CPhysicsFixture::AddPoint(float x, float y) {
  switch (shape) {
    case FixtureShape::None:
      // Relies on RaiseError not returning, since control would otherwise run on into the chain
      // case.
      RaiseError("physics_fixture_add_point called without shape having been set");
    case FixtureShape::Chain:
      points.emplace_back(x, y);
      return true;
    case FixtureShape::Polygon:
      break;
    default:
      return false;  // a circle, box or edge has no point list to add to
  }
  if (points.size() >= static_cast<size_t>(kMaxPolygonPoints)) return false;
  points.emplace_back(x, y);
  const size_t count = points.size();
  if (count < 3) return true;
  // Runs again after each point from the third on. This never rejects a good polygon early,
  // because the first points of a convex outline, taken in order, are convex themselves. Testing
  // each edge against all other points, not just the next one, also catches outlines that cross
  // themselves.
  for (size_t i = 0; i < count; ++i) {
    const size_t n = (i + 1) % count;
    for (size_t j = 0; j < count; ++j) {
      if (j == i || j == n) continue;
      // Positive when point j lies on the inner side of edge i to n. For (0,0), (1,0), (1,1),
      // clockwise with y pointing down, edge 0-1 and point 2 give 1 * 1 - 1 * 0 = 1. Swapping the
      // last two points gives 0 * 1 - 1 * 1 = -1, which is refused.
      const float cross = (points[j].second - points[i].second) * (points[n].first - points[i].first) -
                          (points[j].first - points[i].first) * (points[n].second - points[i].second);
      // The tolerance is slightly below 0, so points on a straight line, whose cross is 0, are
      // accepted.
      if (cross <= kConvexityTolerance) {
        RaiseErrorFormat("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
      }
    }
  }
  return true;
}

// ---- The table

CPhysicsFixture* NewPhysicsFixture() {
  PhysicsState& state = GetPhysicsState();
  auto fixture = std::make_unique<CPhysicsFixture>();
  // Ids come from a counter that only goes up, so a deleted id is not handed out again. Temporary
  // definitions made from object data use up ids too.
  fixture->id = ++state.fixture_counter;
  CPhysicsFixture* made = fixture.get();
  // The table owns the definition; the returned pointer is borrowed and ends with
  // DeletePhysicsFixture.
  state.fixtures[made->id] = std::move(fixture);
  return made;
}

CPhysicsFixture* FindPhysicsFixture(int32_t id) {
  PhysicsState& state = GetPhysicsState();
  const auto at = state.fixtures.find(id);
  return at != state.fixtures.end() ? at->second.get() : nullptr;
}

bool DeletePhysicsFixture(int32_t id) { return GetPhysicsState().fixtures.erase(id) != 0; }

// ---- Building the library shape

namespace {

// Twice the area of the convex hull of the points, after points closer than Box2D's weld distance are
// merged as the library merges them; 0 when fewer than three remain.
float WeldedHullArea(const std::vector<b2Vec2>& input) {
  std::vector<b2Vec2> ps;
  const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
  for (const b2Vec2& v : input) {
    const bool unique = std::none_of(ps.begin(), ps.end(), [&](const b2Vec2& p) { return b2DistanceSquared(v, p) < weld; });
    if (unique) ps.push_back(v);
  }
  if (ps.size() < 3) return 0;
  // Sorting by x, then y, lets the two passes below build the hull: the first along one side, the
  // second back along the other. A corner that does not turn left is popped, so points on a
  // straight line drop out.
  std::sort(ps.begin(), ps.end(), [](const b2Vec2& a, const b2Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto cross = [](const b2Vec2& o, const b2Vec2& a, const b2Vec2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<b2Vec2> hull(2 * ps.size());
  size_t k = 0;
  for (size_t i = 0; i < ps.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], ps[i]) <= 0) --k;
    hull[k++] = ps[i];
  }
  // t keeps the second pass from popping points that the first one settled.
  for (size_t i = ps.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], ps[i - 1]) <= 0) --k;
    hull[k++] = ps[i - 1];
  }
  if (k < 4) return 0;  // the first point closes the hull: three corners or more need k >= 4
  float area = 0;
  // Sums a fan of triangles from hull[0], skipping the repeated closing point. A unit square has k
  // = 5, so i takes 1 and 2, each adding 1, and the result is 2.
  for (size_t i = 1; i + 1 < k - 1; ++i) area += cross(hull[0], hull[i], hull[i + 1]);
  return area;
}

// The definition's shape moved by v, as Box2D takes it; null when the library would refuse it.
std::unique_ptr<b2Shape> BuildShape(const CPhysicsFixture& f, const CInstance* instance, b2Vec2 v) {
  if (!Finite(v.x) || !Finite(v.y)) return nullptr;
  std::vector<b2Vec2> vs;
  for (const auto& [x, y] : f.points) {
    if (!Finite(x) || !Finite(y)) return nullptr;
    vs.emplace_back(x + v.x, y + v.y);
  }
  switch (f.shape) {
    case FixtureShape::Circle: {
      // Written as a negated comparison, as are the checks below, so that NaN fails as well.
      if (!Finite(f.radius) || !(f.radius > 0.0f)) return nullptr;
      auto circle = std::make_unique<b2CircleShape>();
      circle->m_radius = f.radius;
      circle->m_p = v;
      return circle;
    }
    case FixtureShape::Box: {
      if (!Finite(f.half_width) || !Finite(f.half_height)) return nullptr;
      if (!(f.half_width > 0.0f) || !(f.half_height > 0.0f)) return nullptr;
      // The corners are tested after the move, since a very large offset can round them together.
      // At an offset of 1e9, a float cannot tell apart corners 1 metre from each other, and the
      // area comes out as 0.
      const std::vector<b2Vec2> corners = {{-f.half_width + v.x, -f.half_height + v.y},
                                           {f.half_width + v.x, -f.half_height + v.y},
                                           {f.half_width + v.x, f.half_height + v.y},
                                           {-f.half_width + v.x, f.half_height + v.y}};
      if (!(WeldedHullArea(corners) > 2 * b2_epsilon)) return nullptr;
      auto box = std::make_unique<b2PolygonShape>();
      box->SetAsBox(f.half_width, f.half_height, v, 0.0f);
      return box;
    }
    case FixtureShape::Edge: {
      if (vs.size() != 2 || !(b2DistanceSquared(vs[0], vs[1]) > b2_linearSlop * b2_linearSlop)) return nullptr;
      auto edge = std::make_unique<b2EdgeShape>();
      edge->SetTwoSided(vs[0], vs[1]);
      return edge;
    }
    case FixtureShape::Polygon: {
      // Too few points get an error naming the object; other unusable shapes return null and get
      // the general message from BindFixture.
      if (vs.size() <= 2) {
        const CObjectZT* object = instance->object();
        RaiseErrorFormat("Too few vertices in polygon shape fixture for %s",
                         object != nullptr ? object->name().c_str() : "");
      }
      // WeldedHullArea is twice the area, hence the factor 2 on the smallest area the library
      // accepts.
      if (!(WeldedHullArea(vs) > 2 * b2_epsilon)) return nullptr;
      auto polygon = std::make_unique<b2PolygonShape>();
      polygon->Set(vs.data(), static_cast<int32>(vs.size()));
      return polygon;
    }
    case FixtureShape::Chain: {
      const size_t least = f.closed_chain ? 3 : 2;
      // A loop needs three points and an open chain two, which also keeps the vs[1] and size - 2
      // reads below in range.
      if (vs.size() < least || vs.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
      const float slop = b2_linearSlop * b2_linearSlop;
      for (size_t i = 1; i < vs.size(); ++i) {
        if (!(b2DistanceSquared(vs[i - 1], vs[i]) > slop)) return nullptr;
      }
      if (f.closed_chain && !(b2DistanceSquared(vs.back(), vs.front()) > slop)) return nullptr;
      auto chain = std::make_unique<b2ChainShape>();
      const auto n = static_cast<int32>(vs.size());
      // For an open chain (0,0), (1,0) the ghost vertices are (-1,0) and (2,0).
      if (f.closed_chain) {
        chain->CreateLoop(vs.data(), n);
      } else {
        // The ghost vertices continue the chain's end segments.
        chain->CreateChain(vs.data(), n, vs[0] + (vs[0] - vs[1]), vs[vs.size() - 1] + (vs[vs.size() - 1] - vs[vs.size() - 2]));
      }
      return chain;
    }
    case FixtureShape::None:
      break;
  }
  return nullptr;
}

b2Vec2 Rotate(b2Vec2 v, float angle) {
  if (v.x == 0.0f && v.y == 0.0f) return v;
  const float c = std::cos(angle), s = std::sin(angle);
  return b2Vec2(c * v.x - s * v.y, s * v.x + c * v.y);
}

float NonNegative(float v) { return v > 0.0f ? v : 0.0f; }  // NaN is 0 too

// Replaces non-finite values with 0 and clamps friction and density at 0, while a negative
// restitution is kept. CreateFixture clones the shape, so the caller's copy may be destroyed
// afterwards.
b2Fixture* MakeLibraryFixture(RoomPhysicsWorld* world, b2Body* body, const CPhysicsFixture& f, const b2Shape& shape,
                              int32_t category) {
  b2FixtureDef def;
  def.shape = &shape;
  def.friction = Finite(f.friction) ? NonNegative(f.friction) : 0.0f;
  def.restitution = Finite(f.restitution) ? f.restitution : 0.0f;
  def.density = Finite(f.density) ? NonNegative(f.density) : 0.0f;
  def.isSensor = f.sensor;
  def.filter = world->FilterOf(category, f.group);
  return body->CreateFixture(&def);
}

}  // namespace

// Returns the index of the new fixture on the instance. The checks that raise an error here come
// before CreateBody, so a refused shape or position leaves no half-made body in the world.
int32_t BindFixture(RoomPhysicsWorld* world, const CPhysicsFixture& f, CInstance* instance, float offset_x,
                    float offset_y, bool from_object_data) {
  const float s = world->scale();
  const float angle = static_cast<float>(static_cast<double>(instance->image_angle()) * kDegreesToRadians);
  if (!Finite(angle) || !Finite(s)) RaiseError(kNoValidShape);
  // Positive density wins over the kinematic flag; without either the body is static.
  const b2BodyType type = f.density > 0.0f ? b2_dynamicBody : f.kinematic ? b2_kinematicBody : b2_staticBody;
  CPhysicsObject* existing = GetPhysicsObject(instance);
  // A physics object without a body, or one from another world, counts as none, and a new one
  // takes its place below.
  if (existing != nullptr && (existing->body() == nullptr || existing->world() != world)) existing = nullptr;
  // Object data places the body so that the instance's origin sits at the offset from it; a script's bind
  // moves the shape on the body by the offset instead.
  const bool offset_moves_body = from_object_data && existing == nullptr;
  const b2Vec2 v = offset_moves_body ? b2Vec2(0, 0) : Rotate(b2Vec2(offset_x * s, offset_y * s), angle);
  const std::unique_ptr<b2Shape> shape = BuildShape(f, instance, v);
  if (shape == nullptr) RaiseError(kNoValidShape);
  const int32_t category = world->GetObjectCategory(instance->GetObjectIndex());

  if (existing != nullptr) {
    b2Body* body = existing->body();
    // Only the first fixture on a body decides its type, so adding a dense fixture to a static
    // body leaves it static. Damping and awake are not applied to an existing body either.
    if (body->GetFixtureList() == nullptr) body->SetType(type);
    return existing->AddFixture(MakeLibraryFixture(world, body, f, *shape, existing->category()));
  }

  const b2Vec2 r = offset_moves_body ? Rotate(b2Vec2(offset_x, offset_y), angle) : b2Vec2(0, 0);
  b2BodyDef def;
  def.type = type;
  // r is in pixels, so it is subtracted before scaling: x = 100 with an offset of -16, angle 0 and
  // scale 0.1 puts the body at 11.6 metres.
  def.position.Set((instance->x() - r.x) * s, (instance->y() - r.y) * s);
  def.angle = angle;
  def.linearDamping = Finite(f.linear_damping) ? NonNegative(f.linear_damping) : 0.0f;
  def.angularDamping = Finite(f.angular_damping) ? NonNegative(f.angular_damping) : 0.0f;
  def.allowSleep = true;
  def.awake = f.awake;
  def.userData.pointer = reinterpret_cast<uintptr_t>(instance);
  // Catches a non-finite instance position or offset, on which the library would assert.
  if (!def.position.IsValid()) RaiseError(kNoValidShape);
  b2Body* body = world->world().CreateBody(&def);
  b2Fixture* fixture = MakeLibraryFixture(world, body, f, *shape, category);
  // The offset is kept in pixels and unrotated; it is 0 for a script's bind, where the shape
  // itself was moved.
  auto object = std::make_unique<CPhysicsObject>(world, body, offset_moves_body ? offset_x : 0.0f,
                                                 offset_moves_body ? offset_y : 0.0f, category);
  CPhysicsObject* made = object.get();
  SetInstancePhysicsObject(instance, std::move(object));
  const int32_t index = made->AddFixture(fixture);
  world->RefreshCollisionFilters();
  return index;
}

void CreatePhysicsObjectFromObjectData(CInstance* instance, RoomPhysicsWorld* world) {
  CObjectZT* object = instance->object();
  if (object == nullptr || world == nullptr) return;
  const ObjectPhysicsSettings& p = *object->GetPhysicsSettings();
  // Physics must be enabled and the sprite must exist; otherwise the instance simply gets no body.
  if (p.enabled == 0 || FindSprite(object->GetSpriteSettings()->sprite_index) == nullptr) return;
  if (p.points.empty()) {
    log::LogVerbose("Physics data with no vertices found, ignoring\n");
    return;
  }
  CPhysicsFixture* f = NewPhysicsFixture();
  const int32_t id = f->id;
  // The temporary definition goes whatever the bind does.
  struct Drop {
    int32_t id;
    ~Drop() { DeletePhysicsFixture(id); }
  } drop{id};
  const float s = world->scale();
  const float sx = instance->image_xscale(), sy = instance->image_yscale();
  float ox = 0, oy = 0;
  switch (p.shape_kind) {
    case 1:
    case 2: {
      f->SetPolygonShape();
      const bool mirrored = sx * sy < 0.0f;  // the clockwise order survives a mirror reversed
      const size_t n = p.points.size();
      for (size_t i = 0; i < n; ++i) {
        // For three points and an x scale of -1, the points go in as 2, 1, 0, which passes
        // AddPoint's order test again. Two negative scales make a half turn, so the order stays.
        const auto& [x, y] = p.points[mirrored ? n - 1 - i : i];
        f->AddPoint(x * s * sx, y * s * sy);
      }
      break;
    }
    case 0: {
      if (p.points.size() < 2) RaiseErrorFormat("Corrupt shape data for %s\n", object->name().c_str());
      // A circle cannot become an ellipse, so both scales must agree; after this sx stands for
      // both.
      if (!(std::fabs(sx - sy) < 0.0001f)) {
        RaiseErrorFormat("Image scale for physics object using circle collision should not vary across axes: %s\n",
                         object->name().c_str());
      }
      // Point 0 is the centre and the x of point 1 the radius. With centre (16,16), radius 10,
      // image scale 2 and world scale 0.1, the radius is 2 metres and the offset (-32,-32), which
      // puts the unrotated body 32 pixels right of and below the instance's origin.
      f->SetCircleShape(s * p.points[1].first * sx);
      ox = -p.points[0].first * sx;
      oy = -p.points[0].second * sx;
      break;
    }
    default:
      break;
  }
  f->angular_damping = p.angular_damping;
  f->linear_damping = p.linear_damping;
  f->sensor = p.sensor != 0;
  f->group = static_cast<int16_t>(p.collision_group);
  f->density = p.density;
  f->restitution = p.restitution;
  f->friction = p.friction;
  f->awake = p.awake != 0;
  f->kinematic = p.kinematic != 0;
  BindFixture(world, *f, instance, ox, oy, true);
}

}  // namespace zt

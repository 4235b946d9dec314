// Instances' physics objects: the body, and the per-object numbering of its fixtures.
#include "physics/physics_object.h"

#include <box2d/box2d.h>

#include <cmath>

#include "physics/physics_world.h"

namespace zt {

// Wraps one Box2D body so callers can work with fixtures by number and set motion in degrees and
// metres. AddFixture hands out an index, and the other fixture methods go through FindFixture, so
// an unknown index ends in a zero, false or no effect. The setters drop values that are not finite
// before they reach the library. Destruction runs through the world, which clears joints and
// waiting contacts before freeing the body; once ForgetBody has been called, the destructor does
// nothing.
CPhysicsObject::CPhysicsObject(RoomPhysicsWorld* world, b2Body* body, float origin_x, float origin_y,
                               int32_t category)
    : world_(world), body_(body), origin_x_(origin_x), origin_y_(origin_y), category_(category) {
  // Starting from the body's current position means a read of the previous position before the
  // first step gives the starting point, not 0.
  previous_x = body->GetPosition().x;
  previous_y = body->GetPosition().y;
}

CPhysicsObject::~CPhysicsObject() {
  if (world_ != nullptr && body_ != nullptr) world_->DestroyBody(this);
}

// The index is used up even when the fixture is null or belongs to another body; nothing is stored
// then, and later lookups of that index find null.
int32_t CPhysicsObject::AddFixture(b2Fixture* fixture) {
  const int32_t index = next_fixture_index_++;
  if (fixture != nullptr && fixture->GetBody() == body_) fixtures_[index] = fixture;
  return index;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t index) const {
  const auto at = fixtures_.find(index);
  return at != fixtures_.end() ? at->second : nullptr;
}

// The map entry goes first and the world forgets the fixture next, because DestroyFixture frees it
// and a pointer left in either place would dangle. Box2D also recomputes the body's mass here,
// which replaces masses given through SetMassData.
bool CPhysicsObject::RemoveFixture(int32_t index) {
  const auto at = fixtures_.find(index);
  if (at == fixtures_.end() || at->second == nullptr || body_ == nullptr) return false;
  b2Fixture* fixture = at->second;
  fixtures_.erase(at);
  if (world_ != nullptr) world_->ForgetFixture(fixture);
  body_->DestroyFixture(fixture);
  return true;
}

// A 0 can also be a fixture's real friction, so callers who must tell the two apart need
// FindFixture.
float CPhysicsObject::GetFixtureFriction(int32_t index) const {
  const b2Fixture* f = FindFixture(index);
  return f != nullptr ? f->GetFriction() : 0.0f;
}

float CPhysicsObject::GetFixtureDensity(int32_t index) const {
  const b2Fixture* f = FindFixture(index);
  return f != nullptr ? f->GetDensity() : 0.0f;
}

float CPhysicsObject::GetFixtureRestitution(int32_t index) const {
  const b2Fixture* f = FindFixture(index);
  return f != nullptr ? f->GetRestitution() : 0.0f;
}

}  // namespace zt

namespace zt {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

bool Finite(float a) { return std::isfinite(a); }
bool Finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }
bool Finite(float a, float b, float c, float d) { return Finite(a, b) && Finite(c, d); }

// Box2D wakes any body but a static one.
void Wake(b2Body* body) { body->SetAwake(true); }

}  // namespace

void CPhysicsObject::SetFixtureFriction(int32_t index, float value) {
  b2Fixture* f = FindFixture(index);
  if (f != nullptr && Finite(value)) f->SetFriction(value);
}

void CPhysicsObject::SetFixtureDensity(int32_t index, float value) {
  b2Fixture* f = FindFixture(index);
  if (f == nullptr || !Finite(value)) return;
  // The library holds a density to be no less than 0.
  f->SetDensity(value < 0.0f ? 0.0f : value);
  // SetDensity alone leaves the body's mass as it was. The recomputation sums over the fixtures
  // and so discards an earlier SetMassData.
  body_->ResetMassData();
}

void CPhysicsObject::SetFixtureRestitution(int32_t index, float value) {
  b2Fixture* f = FindFixture(index);
  if (f != nullptr && Finite(value)) f->SetRestitution(value);
}

void CPhysicsObject::SetMassData(float mass, float centre_x, float centre_y, float inertia) {
  if (!Finite(mass, centre_x, centre_y, inertia)) return;
  b2MassData data;
  data.mass = mass;
  data.center.Set(centre_x, centre_y);
  data.I = inertia;
  // The library takes the inertia about the origin and keeps the part about the centre of mass, which must
  // stay positive; an inertia that leaves none is taken as none given (the body then does not turn).
  const float applied_mass = mass > 0.0f ? mass : 1.0f;
  // With mass 2 and centre (1, 0), the part about the origin is 2 * 1 = 2: an inertia of 3 leaves
  // 1 and is kept, while 1.5 leaves -0.5 and becomes 0. Box2D asserts that the remainder is
  // positive.
  if (inertia > 0.0f && !(inertia - applied_mass * b2Dot(data.center, data.center) > 0.0f)) data.I = 0.0f;
  body_->SetMassData(&data);
}

void CPhysicsObject::SetPosition(float x, float y) {
  if (!Finite(x, y)) return;
  body_->SetTransform(b2Vec2(x, y), body_->GetAngle());
  Wake(body_);
}

void CPhysicsObject::SetRotation(float degrees) {
  const float angle = static_cast<float>(static_cast<double>(degrees) * kDegreesToRadians);
  // Tested after the conversion, so a NaN or infinite input is caught in the very value the body
  // would get.
  if (!Finite(angle)) return;
  body_->SetTransform(body_->GetPosition(), angle);
  Wake(body_);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  if (!Finite(vx, vy)) return;
  // Squares of very small speeds underflow: 1e-30 squared is 0 in a float, so such a velocity
  // counts as zero and leaves a static body static.
  if (vx * vx + vy * vy > 0.0f) {
    // Box2D ignores velocities on static bodies, and waking has no effect on them either, so the
    // type has to change before the two calls below.
    if (body_->GetType() == b2_staticBody) body_->SetType(b2_kinematicBody);
    Wake(body_);
    body_->SetLinearVelocity(b2Vec2(vx, vy));
  } else if (body_->GetType() != b2_staticBody) {
    body_->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
  }
  // Box2D wakes a body by itself only for a non-zero velocity; this covers the zero case too.
  Wake(body_);
}

void CPhysicsObject::SetAngularVelocity(float degrees_per_second) {
  const float w = static_cast<float>(static_cast<double>(degrees_per_second) * kDegreesToRadians);
  if (!Finite(w)) return;
  // Unlike the linear setter, a spin never changes the body's type: a static body stays static and
  // the value is dropped.
  if (body_->GetType() != b2_staticBody) {
    if (w * w > 0.0f) Wake(body_);
    body_->SetAngularVelocity(w);
  }
  Wake(body_);
}

void CPhysicsObject::ApplyForce(float x, float y, float fx, float fy) {
  if (Finite(x, y, fx, fy)) body_->ApplyForce(b2Vec2(fx, fy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyImpulse(float x, float y, float ix, float iy) {
  if (Finite(x, y, ix, iy)) body_->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyLocalForce(float x, float y, float fx, float fy) {
  if (!Finite(x, y, fx, fy)) return;
  // The point is rotated and moved, the force only rotated. For a body at (5, 0) turned by 90
  // degrees, local point (1, 0) becomes (5, 1) and force (2, 0) becomes (0, 2). ApplyForce tests
  // the results again, since finite inputs can still overflow in the transform.
  const b2Vec2 point = body_->GetWorldPoint(b2Vec2(x, y));
  const b2Vec2 force = body_->GetWorldVector(b2Vec2(fx, fy));
  ApplyForce(point.x, point.y, force.x, force.y);
}

void CPhysicsObject::ApplyLocalImpulse(float x, float y, float ix, float iy) {
  if (!Finite(x, y, ix, iy)) return;
  const b2Vec2 point = body_->GetWorldPoint(b2Vec2(x, y));
  const b2Vec2 impulse = body_->GetWorldVector(b2Vec2(ix, iy));
  ApplyImpulse(point.x, point.y, impulse.x, impulse.y);
}

void CPhysicsObject::ApplyTorque(float torque) {
  if (Finite(torque)) body_->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (Finite(impulse)) body_->ApplyAngularImpulse(impulse, true);
}

bool CPhysicsObject::RayCast(double x1, double y1, double x2, double y2, double max_fraction, double s,
                             double* normal_x, double* normal_y, double* fraction) const {
  b2RayCastInput input;
  input.p1.Set(static_cast<float>(x1 * s), static_cast<float>(y1 * s));
  input.p2.Set(static_cast<float>(x2 * s), static_cast<float>(y2 * s));
  // The fraction is a share of the segment and takes no scale: 0.5 looks at the first half of the
  // ray only.
  input.maxFraction = static_cast<float>(max_fraction);
  // A ray that is no finite segment hits nothing (the shapes' tests would answer with no numbers).
  if (!Finite(input.p1.x, input.p1.y, input.p2.x, input.p2.y) || !Finite(input.maxFraction)) return false;
  double best = 1.7976931348623157e308;
  double nx = -1, ny = -1;
  bool hit = false;
  const b2Transform& transform = body_->GetTransform();
  for (const b2Fixture* f = body_->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    const b2Shape* shape = f->GetShape();
    const int32 children = shape->GetChildCount();
    // A chain shape has one child for each of its edges, and Box2D tests one child per call.
    for (int32 child = 0; child < children; ++child) {
      b2RayCastOutput output;
      if (!shape->RayCast(&output, input, transform, child)) continue;
      const double at = static_cast<double>(output.fraction);
      // Strictly nearer only. Box2D puts new fixtures at the head of the list, so on a tie the
      // fixture made last wins. The negated form also rejects a NaN fraction.
      if (!(at < best)) continue;
      best = at;
      nx = static_cast<double>(output.normal.x);
      ny = static_cast<double>(output.normal.y);
      hit = true;
    }
  }
  // The three outputs are left untouched on a miss, so callers must look at the result before
  // reading them.
  if (!hit) return false;
  *normal_x = nx;
  *normal_y = ny;
  *fraction = best;
  return true;
}

}  // namespace zt

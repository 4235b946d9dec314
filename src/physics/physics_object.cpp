// Instances' physics objects: the body, and the per-object numbering of its fixtures.
#include "physics/physics_object.h"

#include <box2d/box2d.h>

#include "physics/physics_world.h"

namespace zt {

CPhysicsObject::CPhysicsObject(RoomPhysicsWorld* world, b2Body* body, float origin_x, float origin_y,
                               int32_t category)
    : world_(world), body_(body), origin_x_(origin_x), origin_y_(origin_y), category_(category) {
  previous_x = body->GetPosition().x;
  previous_y = body->GetPosition().y;
}

CPhysicsObject::~CPhysicsObject() {
  if (world_ != nullptr && body_ != nullptr) world_->DestroyBody(this);
}

int32_t CPhysicsObject::AddFixture(b2Fixture* fixture) {
  const int32_t index = next_fixture_index_++;
  if (fixture != nullptr && fixture->GetBody() == body_) fixtures_[index] = fixture;
  return index;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t index) const {
  const auto at = fixtures_.find(index);
  return at != fixtures_.end() ? at->second : nullptr;
}

bool CPhysicsObject::RemoveFixture(int32_t index) {
  const auto at = fixtures_.find(index);
  if (at == fixtures_.end() || at->second == nullptr || body_ == nullptr) return false;
  b2Fixture* fixture = at->second;
  fixtures_.erase(at);
  if (world_ != nullptr) world_->ForgetFixture(fixture);
  body_->DestroyFixture(fixture);
  return true;
}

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

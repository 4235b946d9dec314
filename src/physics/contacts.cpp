// Contacts: the listener records what Box2D reports during the library steps, one record per pair of
// fixtures; the world fires the records' collision events after the write-back, the last record first.
#include <box2d/box2d.h>

#include <cstdint>
#include <utility>

#include "core/log.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "physics/physics_world.h"

namespace zt {

int32_t* PhysicsContactStack::Slot(const b2Fixture* a, const b2Fixture* b) {
  if (b < a) std::swap(a, b);
  const uint64_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  uint64_t h = (x * 0x9E3779B97F4A7C15ull) ^ (y + 0x632BE59BD9B4E019ull + (x << 6) + (x >> 2));
  h ^= h >> 29;
  const size_t mask = index_.size() - 1;
  for (size_t at = static_cast<size_t>(h) & mask;; at = (at + 1) & mask) {
    int32_t& slot = index_[at];
    if (slot < 0) return &slot;
    const PhysicsContactRecord& r = records_[static_cast<size_t>(slot)];
    if ((r.fixture_a == a && r.fixture_b == b) || (r.fixture_a == b && r.fixture_b == a)) return &slot;
  }
}

void PhysicsContactStack::Push(b2Contact* contact) {
  b2WorldManifold world_manifold;
  contact->GetWorldManifold(&world_manifold);
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  // The first report of a step: what the index holds belongs to records already dispatched. The table stays
  // at most half full, so that every probe ends at a free slot.
  if (count_ == 0 || index_.size() < 2 * static_cast<size_t>(count_ + 1)) {
    size_t size = index_.empty() ? 64 : index_.size();
    while (size < 2 * static_cast<size_t>(count_ + 1)) size *= 2;
    index_.assign(size, -1);
    for (int32_t i = 0; i < count_; ++i) {
      const PhysicsContactRecord& r = records_[static_cast<size_t>(i)];
      *Slot(r.fixture_a, r.fixture_b) = i;
    }
  }
  int32_t* slot = Slot(a, b);
  if (*slot >= 0) {
    PhysicsContactRecord& r = records_[static_cast<size_t>(*slot)];
    if (r.manifold_count == kMaxContactManifolds) {
      log::GetDefaultLogger()->Log(log::Level::Warning, "Too many manifolds in collision\n");
      return;
    }
    r.manifolds[r.manifold_count] = *contact->GetManifold();
    r.world_manifolds[r.manifold_count] = world_manifold;
    ++r.manifold_count;
    return;
  }
  if (static_cast<size_t>(count_) == records_.size()) records_.resize(records_.size() + 10);
  *slot = count_;
  PhysicsContactRecord& r = records_[static_cast<size_t>(count_++)];
  r.manifold_count = 1;
  r.fixture_a = a;
  r.fixture_b = b;
  r.manifolds[0] = *contact->GetManifold();
  r.world_manifolds[0] = world_manifold;
}

PhysicsContactRecord* PhysicsContactStack::Pop() {
  if (count_ <= 0) return nullptr;
  return &records_[static_cast<size_t>(--count_)];
}

void PhysicsContactStack::Forget(const b2Fixture* fixture) {
  for (int32_t i = 0; i < count_; ++i) {
    PhysicsContactRecord& r = records_[static_cast<size_t>(i)];
    if (r.fixture_a == fixture) r.fixture_a = nullptr;
    if (r.fixture_b == fixture) r.fixture_b = nullptr;
  }
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) world_->AddContact(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { world_->AddContact(contact); }

void RoomPhysicsWorld::ForgetFixture(const b2Fixture* fixture) {
  contacts_.Forget(fixture);
  // The record being dispatched was taken off the stack already; a script in its events may remove one of
  // its fixtures, and the collision data must not reach the removed fixture afterwards.
  if (current_ != nullptr) {
    if (current_->fixture_a == fixture) current_->fixture_a = nullptr;
    if (current_->fixture_b == fixture) current_->fixture_b = nullptr;
  }
}

namespace {

// Keeps an instance's record alive across events that may destroy it.
class InstanceHold {
 public:
  explicit InstanceHold(CInstance* instance) : instance_(instance) { instance_->AddRef(); }
  ~InstanceHold() { instance_->Release(); }
  InstanceHold(const InstanceHold&) = delete;
  InstanceHold& operator=(const InstanceHold&) = delete;

 private:
  CInstance* instance_;
};

}  // namespace

void RoomPhysicsWorld::DispatchCollisionEvents() {
  while (PhysicsContactRecord* popped = contacts_.Pop()) {
    if (popped->fixture_a == nullptr || popped->fixture_b == nullptr) continue;
    b2Body* body_a = popped->fixture_a->GetBody();
    b2Body* body_b = popped->fixture_b->GetBody();
    if (body_a == nullptr || body_b == nullptr) continue;
    CInstance* ia = BodyInstance(body_a);
    CInstance* ib = BodyInstance(body_b);
    current_ = popped;
    // Both removal marks are read before either event runs: IA's event destroying IB leaves IB's to run.
    if (ia != nullptr && ib != nullptr && (ia->flags() & kInstanceMarkedForRemoval) == 0 &&
        (ib->flags() & kInstanceMarkedForRemoval) == 0) {
      InstanceHold hold_a(ia), hold_b(ib);
      CObjectZT* object_a = ia->object();
      CObjectZT* object_b = ib->object();
      if (object_b != nullptr) ia->PerformEventForObjectChain(kEventCollision, object_b, ib->GetScriptObject());
      if (object_a != nullptr) ib->PerformEventForObjectChain(kEventCollision, object_a, ia->GetScriptObject());
    }
    current_ = nullptr;
  }
}

const PhysicsContactRecord* RoomPhysicsWorld::CurrentRecordOf(const CInstance* instance) const {
  if (current_ == nullptr || current_->fixture_a == nullptr || current_->fixture_b == nullptr) return nullptr;
  const b2Body* a = current_->fixture_a->GetBody();
  const b2Body* b = current_->fixture_b->GetBody();
  if ((a != nullptr && BodyInstance(a) == instance) || (b != nullptr && BodyInstance(b) == instance)) {
    return current_;
  }
  return nullptr;
}

int32_t RoomPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
  const PhysicsContactRecord* r = CurrentRecordOf(instance);
  if (r == nullptr) return 0;
  int32_t total = 0;
  for (int32_t i = 0; i < r->manifold_count; ++i) total += r->manifolds[i].pointCount;
  return total;
}

namespace {

// The manifold holding point k of the record and the point's index in it; false past the last point.
bool LocatePoint(const PhysicsContactRecord& r, int32_t k, int32_t* manifold, int32_t* point) {
  int32_t before = 0;
  for (int32_t i = 0; i < r.manifold_count; ++i) {
    const int32_t n = r.manifolds[i].pointCount;
    if (k >= before && k < before + n) {
      *manifold = i;
      *point = k - before;
      return true;
    }
    before += n;
  }
  return false;
}

}  // namespace

bool RoomPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t k, float* x, float* y) const {
  const PhysicsContactRecord* r = CurrentRecordOf(instance);
  int32_t m = 0, p = 0;
  if (r == nullptr || !LocatePoint(*r, k, &m, &p)) return false;
  const float to_pixels = 1.0f / scale_;
  *x = r->world_manifolds[m].points[p].x * to_pixels;
  *y = r->world_manifolds[m].points[p].y * to_pixels;
  return true;
}

bool RoomPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t k, float* x, float* y) const {
  const PhysicsContactRecord* r = CurrentRecordOf(instance);
  int32_t m = 0, p = 0;
  if (r == nullptr || !LocatePoint(*r, k, &m, &p)) return false;
  *x = r->world_manifolds[m].normal.x;
  *y = r->world_manifolds[m].normal.y;
  return true;
}

}  // namespace zt

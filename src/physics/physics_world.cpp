// A room's physics world: its life, the step (path moves, removals, library sub-steps, write-back, collision
// events) and the collision categories.
#include "physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/log.h"
#include "core/script_errors.h"
#include "objects/collision_pairs.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/motion.h"
#include "objects/object_resource.h"
#include "objects/objects.h"
#include "physics/debug_draw.h"
#include "physics/joints.h"
#include "physics/physics_state.h"
#include "physics/room_physics.h"

namespace zt {

namespace {

// Runs a room's Box2D world and keeps instances in line with it. Each step moves path followers,
// drops bodies of instances marked for removal, advances the library and the particles in
// sub-steps, writes positions and angles back to the instances, and then dispatches collision
// events. Bodies lead back to their instances through BodyInstance, and instances to their physics
// objects through GetPhysicsObject. Collision categories are a table of slots filled on demand;
// changed masks reach existing fixtures only through RefreshCollisionFilters.
constexpr double kRadiansToDegrees = -57.29577951308232;  // a body angle θ is the image_angle -θ
constexpr int32_t kEventPathEnd = 8;                    // an "other" event
constexpr int32_t kFilteredCategorySlots = 16;          // Box2D's filters hold 16 category bits

}  // namespace

RoomPhysicsWorld::RoomPhysicsWorld(float pixels_to_metres, int32_t update_speed)
    : update_speed(update_speed), world_(b2Vec2(0.0f, 10.0f)), scale_(pixels_to_metres), particles_(&world_) {
  Init();
}

// Takes over the settings and gravity only: bodies, joints, particles, categories and the paused
// state are not carried over, and Init gives the copy its own listener and debug renderer, bound
// to the new world.
RoomPhysicsWorld::RoomPhysicsWorld(const RoomPhysicsWorld& other)
    : CPhysicsWorld(),
      update_speed(other.update_speed),
      iterations(other.iterations),
      world_(other.world_.GetGravity()),
      scale_(other.scale_),
      particles_(&world_) {
  Init();
}

void RoomPhysicsWorld::Init() {
  listener_ = std::make_unique<CRunnerContactListener>(this);
  world_.SetContactListener(listener_.get());
  debug_render_ = std::make_unique<CPhysicsDebugRender>(this);
  world_.SetDebugDraw(debug_render_.get());
  paused = false;
  current_ = nullptr;
  for (CategorySlot& slot : categories_) slot = CategorySlot{};
  // A group the solver destroys (joined away, or emptied) leaves the table at once.
  particles_.on_group_destroyed = [this](ParticleGroup* group) {
    // The entry is nulled in place rather than removed, so the other groups keep their positions
    // in the table.
    for (ParticleGroup*& slot : groups_) {
      if (slot == group) slot = nullptr;
    }
  };
}

RoomPhysicsWorld::~RoomPhysicsWorld() {
  world_.SetContactListener(nullptr);
  world_.SetDebugDraw(nullptr);
  // Every joint and every physics object with a body here goes; the library world then frees the bodies
  // themselves.
  if (PhysicsState* state = GetRuntime().Find<PhysicsState>()) {
    // Joints are deleted while their bodies still exist. ForgetBody then has to precede the reset,
    // or the object's destructor would call DestroyBody on a world that is already being torn
    // down.
    DeleteJointsOfWorld(*this);
    for (std::unique_ptr<CPhysicsObject>& object : state->objects) {
      if (object == nullptr || object->world() != this) continue;
      object->ForgetBody();
      object.reset();
    }
  }
}

std::unique_ptr<RoomSlotState> RoomPhysicsWorld::Clone() const { return std::make_unique<RoomPhysicsWorld>(*this); }

void RoomPhysicsWorld::SetGravity(float x, float y) {
  // A gravity that is no number would carry every body off to no position at all.
  if (!std::isfinite(x)) x = 0.0f;
  if (!std::isfinite(y)) y = 0.0f;
  world_.SetGravity(b2Vec2(x, y));
  if (x == 0.0f && y == 0.0f) return;
  // Box2D does not apply gravity to sleeping bodies, so without this a resting body would ignore
  // the new direction. Zero gravity gives nothing a reason to move and wakes none.
  for (b2Body* body = world_.GetBodyList(); body != nullptr; body = body->GetNext()) {
    if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
  }
}

// ---- Step

void RoomPhysicsWorld::Step(int32_t frame_rate, bool move_path_instances_first) {
  // Cleared ahead of the early returns, so a paused or refused step leaves no times from the step
  // before.
  last_step_times_.clear();
  if (frame_rate <= 0) return;
  // Placed before the pause test: path followers move on even while the simulation is paused.
  if (move_path_instances_first) MovePathInstances();
  if (paused) return;
  for (b2Body* body = world_.GetBodyList(); body != nullptr;) {
    // Fetched first because the removal below destroys the body and its list link with it.
    b2Body* next = body->GetNext();
    if (CInstance* instance = BodyInstance(body)) {
      if ((instance->flags() & kInstanceMarkedForRemoval) != 0 && GetPhysicsObject(instance) != nullptr) {
        DestroyPhysicsObjectOfInstance(instance);
      } else if (CPhysicsObject* object = GetPhysicsObject(instance)) {
        // Taken before the sub-steps, so after the step it holds where the body stood at its
        // start.
        object->previous_x = body->GetPosition().x;
        object->previous_y = body->GetPosition().y;
      }
    }
    body = next;
  }
  // The number of sub-steps, fraction included. At 60 updates and 40 frames a second n is 1.5: one
  // sub-step of 1/60 s and one of 0.5/60 s, together 1/40 s, exactly one frame. An update speed of
  // 0 gives no sub-step, yet the write-back and events still run.
  float n = static_cast<float>(update_speed) / static_cast<float>(frame_rate);
  if (n > 0.0f) {
    const float d = 1.0f / static_cast<float>(update_speed);
    do {
      const float dt = std::min(1.0f, n) * d;
      last_step_times_.push_back(dt);
      world_.Step(dt, iterations, iterations);
      particles_.Step(dt);
      n -= 1.0f;
    } while (n > 0.0f);
  }
  world_.ClearForces();
  // Comes before the events, so their handlers see instances where the step left them.
  UpdateInstances();
  DispatchCollisionEvents();
}

void RoomPhysicsWorld::MovePathInstances() {
  InstanceRoom* room = GetCurrentInstanceRoom();
  if (room == nullptr) return;
  const std::vector<CInstance*>& active = room->ActiveInstances();
  // By index: end-of-path events may make instances.
  const size_t end = active.size();
  // The first bound leaves out instances added during the loop, the second guards against the list
  // shrinking in an event.
  for (size_t i = 0; i < end && i < active.size(); ++i) {
    CInstance* instance = active[i];
    MovementComponent* movement = instance->GetMovementComponent();
    const PathFollowState* path = movement->path_state();
    if (path == nullptr || path->path_index < 0) continue;
    const bool ended = movement->AdvancePath();
    if (ended) instance->PerformEvent(kEventOther, kEventPathEnd, nullptr);
    // Looked up only after the event, which may have destroyed or replaced the physics object.
    CPhysicsObject* object = GetPhysicsObject(instance);
    if (object == nullptr || object->body() == nullptr || object->world() != this) continue;
    b2Body* body = object->body();
    // The solver moves dynamic bodies, and UpdateInstances later puts the instance back at its
    // body, so the path does not steer them.
    if (body->GetType() == b2_dynamicBody) continue;
    body->SetTransform(b2Vec2(instance->x() * scale_, instance->y() * scale_), body->GetAngle());
    body->SetAwake(true);
  }
}

void RoomPhysicsWorld::UpdateInstances() {
  // The scale is metres per pixel: at 0.1, a body at 6.4 m is written back as 64 pixels.
  const float to_pixels = 1.0f / scale_;
  for (b2Body* body = world_.GetBodyList(); body != nullptr; body = body->GetNext()) {
    CInstance* instance = BodyInstance(body);
    if (instance == nullptr) continue;
    CPhysicsObject* object = GetPhysicsObject(instance);
    const float ox = object != nullptr ? object->origin_x() : 0.0f;
    const float oy = object != nullptr ? object->origin_y() : 0.0f;
    const float angle = body->GetAngle();
    float rx = 0, ry = 0;
    if (!(ox == 0.0f) || !(oy == 0.0f)) {
      // The body's rotation holds the single-precision cosine and sine of its angle already.
      const b2Rot& q = body->GetTransform().q;
      // Rotates the offset with the body: (10, 0) at 90 degrees becomes (0, 10). The offset is in
      // pixels already, so it is added after the scaling.
      rx = q.c * ox - q.s * oy;
      ry = q.s * ox + q.c * oy;
    }
    const b2Vec2 p = body->GetPosition();
    instance->SetX(p.x * to_pixels + rx);
    instance->SetY(p.y * to_pixels + ry);
    instance->SetImageAngle(static_cast<float>(static_cast<double>(angle) * kRadiansToDegrees));
    instance->SetBBoxDirty(true);
  }
}

void RoomPhysicsWorld::DestroyBody(CPhysicsObject* object) {
  b2Body* body = object->body();
  if (body == nullptr) return;
  for (b2JointEdge* edge = body->GetJointList(); edge != nullptr;) {
    b2JointEdge* next = edge->next;
    // A library joint without an entry in the table is passed over here; Box2D destroys it along
    // with the body.
    if (const CPhysicsJoint* joint = FindPhysicsJointByLibraryJoint(edge->joint)) {
      // A gear joint over this joint may be the next edge: it goes with it, so the walk starts over.
      if (DeletePhysicsJoint(joint->id())) {
        edge = body->GetJointList();
        continue;
      }
    }
    edge = next;
  }
  // Has to happen while the fixtures still exist, since destroying the body frees them. ForgetBody
  // at the end keeps the object's destructor from coming here a second time.
  for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) ForgetFixture(f);
  world_.DestroyBody(body);
  object->ForgetBody();
}

// ---- Collision categories

int32_t RoomPhysicsWorld::FindCategory(int32_t object_index) const {
  for (int32_t i = 0; i < kCategorySlots; ++i) {
    if (categories_[static_cast<size_t>(i)].object_index == object_index) return i;
  }
  return -1;
}

int32_t RoomPhysicsWorld::AssignCategory(int32_t object_index) {
  if (const int32_t found = FindCategory(object_index); found >= 0) return found;
  for (int32_t i = 0; i < kCategorySlots; ++i) {
    CategorySlot& slot = categories_[static_cast<size_t>(i)];
    if (slot.object_index >= 0) continue;
    // Slot 3 gets bit 1 << 3 = 8. The mask starts empty, so the slot matches nothing until
    // GetObjectCategory links its partners.
    slot = CategorySlot{object_index, 1u << i, 0u, false};
    return i;
  }
  const CObjectZT* object = ObjectTable::Find(object_index);
  RaiseErrorFormat(
      "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
      "overheads where possible.",
      object != nullptr ? object->name().c_str() : "");
}

int32_t RoomPhysicsWorld::GetObjectCategory(int32_t object_index) {
  const std::vector<int32_t> partners = CollisionPairs_Partners(object_index);
  // An object without collision pairs takes up no slot; its -1 becomes an empty filter in
  // FilterOf.
  if (partners.empty()) return -1;
  // A parent with as many pairs as the object stands for it: the family shares one slot.
  int32_t owner = object_index;
  for (const CObjectZT* o = ObjectTable::Find(object_index); o != nullptr;) {
    const CObjectZT* parent = ObjectTable::Find(o->parent_index());
    if (parent == nullptr || parent == o) break;
    // Only the number of pairs is compared, and always with the original object's. The climb ends
    // at the first parent whose count differs.
    if (CollisionPairs_Partners(parent->index()).size() != partners.size()) break;
    owner = parent->index();
    o = parent;
  }
  const int32_t slot = AssignCategory(owner);
  CategorySlot& mine = categories_[static_cast<size_t>(slot)];
  // Both sides are written because Box2D needs each fixture's mask to accept the other's category.
  // With this object in slot 2 and a partner in slot 0, this mask gains 1 and the partner's gains
  // 4. A partner without a slot yet is skipped, and can be linked when its own category is
  // requested.
  for (const int32_t partner : partners) {
    for (CategorySlot& other : categories_) {
      if (other.object_index != partner) continue;
      mine.mask_bits |= other.category_bits;
      other.mask_bits |= mine.category_bits;
    }
  }
  // Slot 16 has bit 65536, which the cut to 16 bits in FilterOf turns into 0. The flag limits the
  // message to one per slot.
  if (slot >= kFilteredCategorySlots && !mine.told_unfiltered) {
    mine.told_unfiltered = true;
    const CObjectZT* object = ObjectTable::Find(owner);
    const std::string name = object != nullptr ? object->name() : std::string();
    log::GetDefaultLogger()->Log(log::Level::Error,
                                 "Physics: object {} has collision category {}, beyond the 16 that filters "
                                 "hold: its fixtures collide with nothing\n",
                                 name, slot);
  }
  return slot;
}

b2Filter RoomPhysicsWorld::FilterOf(int32_t slot, int16_t group) const {
  b2Filter filter;
  // Box2D looks at the group first: two fixtures sharing a non-zero group are decided by its sign,
  // and the bits count only otherwise.
  filter.groupIndex = group;
  if (slot < 0) {
    filter.categoryBits = 0;
    filter.maskBits = 0;
  } else {
    filter.categoryBits = static_cast<uint16_t>(categories_[static_cast<size_t>(slot)].category_bits & 0xFFFF);
    filter.maskBits = static_cast<uint16_t>(categories_[static_cast<size_t>(slot)].mask_bits & 0xFFFF);
  }
  return filter;
}

void RoomPhysicsWorld::RefreshCollisionFilters() {
  for (b2Body* body = world_.GetBodyList(); body != nullptr; body = body->GetNext()) {
    CInstance* instance = BodyInstance(body);
    if (instance == nullptr || (instance->flags() & kInstanceDestroyed) != 0) continue;
    const CPhysicsObject* object = GetPhysicsObject(instance);
    if (object == nullptr || object->category() < 0) continue;
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
      // Setting a filter re-queues the fixture's proxy for pairing: only a changed one is set, or each new
      // body would re-pair every body made before it.
      const b2Filter& now = f->GetFilterData();
      // Passing the fixture's own group through keeps it unchanged; only category and mask bits
      // are refreshed.
      const b2Filter wanted = FilterOf(object->category(), now.groupIndex);
      if (wanted.categoryBits != now.categoryBits || wanted.maskBits != now.maskBits) f->SetFilterData(wanted);
    }
  }
}

// The cast is unchecked: whatever is installed as a room's physics world must be a
// RoomPhysicsWorld. Null stays null, so callers have to test for a room without physics.
RoomPhysicsWorld* CurrentPhysicsWorld() { return static_cast<RoomPhysicsWorld*>(GetCurrentRoomPhysicsWorld()); }

}  // namespace zt

// A room's physics world: one Box2D world with the room's unit scale, the update speed and iteration count,
// the pause switch, the 32 collision category slots that turn objects' collision events into Box2D filters,
// and the contacts recorded during the library steps, fired as collision events at the end of each step.
// Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "physics/liquid/liquid_system.h"
#include "physics/room_physics.h"

namespace zt {

class CInstance;
class CPhysicsDebugRender;
class CPhysicsObject;
class CSpriteZT;
class IBuffer;
class RoomPhysicsWorld;

inline constexpr int32_t kMaxContactManifolds = 8;
inline constexpr int32_t kCategorySlots = 32;

// The contacts of one pair of fixtures within one physics step: one manifold per library report.
struct PhysicsContactRecord {
  int32_t manifold_count = 0;
  b2Fixture* fixture_a = nullptr;
  b2Fixture* fixture_b = nullptr;
  b2Manifold manifolds[kMaxContactManifolds];
  b2WorldManifold world_manifolds[kMaxContactManifolds];
};

// The records of the current step, in the order their pairs were first reported; grows by 10. A pair's record is
// found through an index by fixture pair, so that a step of many contacts costs no scan per report.
class PhysicsContactStack {
 public:
  PhysicsContactStack() { records_.resize(10); }
  void Push(b2Contact* contact);
  // The last record, taken off the stack; null when empty.
  PhysicsContactRecord* Pop();
  // Clears the fixture from every waiting record.
  void Forget(const b2Fixture* fixture);
  int32_t count() const { return count_; }
  size_t capacity() const { return records_.size(); }
  const PhysicsContactRecord& record(int32_t i) const { return records_[static_cast<size_t>(i)]; }

 private:
  std::vector<PhysicsContactRecord> records_;
  int32_t count_ = 0;
  // The record of each pair pushed since the stack was last empty: an open-addressed table of record numbers
  // (-1 free), at least twice as large as the records, found by the pair's hash.
  int32_t* Slot(const b2Fixture* a, const b2Fixture* b);
  std::vector<int32_t> index_;
};

// Records solid contacts after each solve and sensor contacts as they begin.
class CRunnerContactListener final : public b2ContactListener {
 public:
  explicit CRunnerContactListener(RoomPhysicsWorld* world) : world_(world) {}
  void BeginContact(b2Contact* contact) override;
  void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

 private:
  RoomPhysicsWorld* world_;
};

struct CategorySlot {
  int32_t object_index = -1;
  uint32_t category_bits = 0;
  uint32_t mask_bits = 0;
  bool told_unfiltered = false;  // the log line for a slot past the 16 filter bits was written
};

class RoomPhysicsWorld final : public CPhysicsWorld {
 public:
  RoomPhysicsWorld(float pixels_to_metres, int32_t update_speed);
  // Another world's scale, update speed, iterations and current gravity; nothing else of it.
  RoomPhysicsWorld(const RoomPhysicsWorld& other);
  RoomPhysicsWorld& operator=(const RoomPhysicsWorld&) = delete;
  // Deletes the physics objects of the bodies in it, then the library world.
  ~RoomPhysicsWorld() override;

  void Step(int32_t frame_rate, bool move_path_instances_first) override;
  std::unique_ptr<RoomSlotState> Clone() const override;

  b2World& world() { return world_; }
  float scale() const { return scale_; }
  // physics_world_create on a room that has a world: the bodies stay where they are in metres.
  void set_scale(float pixels_to_metres) { scale_ = pixels_to_metres; }
  int32_t update_speed = 1;
  int32_t iterations = 10;
  bool paused = false;
  void SetGravity(float x, float y);

  // The library time steps of the last Step, in order.
  const std::vector<float>& last_step_times() const { return last_step_times_; }

  // ---- Collision categories
  int32_t FindCategory(int32_t object_index) const;
  // The object's slot, assigned when it has none; raises when all 32 are taken.
  int32_t AssignCategory(int32_t object_index);
  // The slot the fixtures of the object's instances use (a parent's, when the parent has as many collision
  // pairs), linked to its partners' slots; -1 for an object without collision events.
  int32_t GetObjectCategory(int32_t object_index);
  const CategorySlot& category(int32_t slot) const { return categories_[static_cast<size_t>(slot)]; }
  // The 16-bit filter bits of a slot (0 and 0 for -1).
  b2Filter FilterOf(int32_t slot, int16_t group) const;
  void RefreshCollisionFilters();

  // ---- Debug drawing
  // The library's own drawing of the world, with the script's debug flags turned into the library's.
  void DrawDebug(int32_t flags);

  // ---- Bodies and contacts
  // Destroys the physics object's body: its joints are deleted from the joint table and its fixtures
  // forgotten by the contacts first.
  void DestroyBody(CPhysicsObject* object);
  void AddContact(b2Contact* contact) { contacts_.Push(contact); }
  // Clears the fixture from the waiting records and from the record being dispatched.
  void ForgetFixture(const b2Fixture* fixture);
  const PhysicsContactStack& contacts() const { return contacts_; }
  // The contact data of the record being dispatched, for one of its two instances.
  int32_t GetCollisionPointCount(const CInstance* instance) const;
  bool GetCollisionPoint(const CInstance* instance, int32_t k, float* x, float* y) const;
  bool GetCollisionNormal(const CInstance* instance, int32_t k, float* x, float* y) const;

  // ---- Queries
  // Whether a's body, placed at (x, y) metres turned by angle radians, overlaps b's body where it is: child 0
  // of each shape, every fixture of a against every fixture of b. False unless both have bodies.
  static bool TestOverlap(const CInstance* a, const CInstance* b, float x, float y, float angle);

  // ---- Particles and particle groups (lengths in metres, angles in radians)
  ParticleSystem& particles() { return particles_; }
  // The particle's index; the alpha byte is the low 8 bits of trunc(alpha × 255).
  int32_t CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, uint32_t colour, double alpha,
                         int32_t user_data);
  // Marks the particle as a zombie: it goes at the next step. Other indices are ignored.
  void DeleteParticle(int32_t index);
  void SetParticleFlags(int32_t index, uint32_t flags);
  // Category 0: every particle; else those whose user data is the category.
  void SetParticleCategoryFlags(int32_t category, uint32_t flags);
  // The pending group definition; its shape stays until another replaces it.
  ParticleGroupDef& pending_group() { return pending_group_; }
  // `open_polygon`: a polygon that takes points (physics_particle_group_polygon), not a box.
  void SetPendingGroupShape(std::unique_ptr<b2Shape> shape, bool open_polygon);
  // The polygon that takes points, else null.
  b2PolygonShape* pending_open_polygon() { return open_polygon_ ? static_cast<b2PolygonShape*>(pending_shape_.get()) : nullptr; }
  // A group of the pending definition in the lowest free slot of the table (grown to (3n + 3) / 2 when full).
  int32_t EndParticleGroup();
  void JoinParticleGroups(int32_t to, int32_t from);
  void DeleteParticleGroup(int32_t index);
  // The group in the slot, or null for an index outside the table or an empty slot.
  ParticleGroup* FindParticleGroup(int32_t index) const;
  int32_t particle_group_capacity() const { return static_cast<int32_t>(groups_.size()); }
  // Every matching particle as a quad of the sprite's frame (see particle_output.cpp).
  void DrawParticles(uint32_t type_mask, int32_t user_data_check, CSpriteZT* sprite, int32_t sub_image);
  void DrawParticlesExt(uint32_t type_mask, int32_t user_data_check, CSpriteZT* sprite, int32_t sub_image,
                        float xscale, float yscale, float angle, uint32_t colour, float alpha);
  // The fields of particles [first, end) chosen by data_flags, written at the buffer's position, which is
  // restored afterwards. Nothing for a range outside the particles.
  void WriteParticleData(IBuffer* buffer, uint32_t data_flags, int32_t first, int32_t end);

 private:
  void Init();
  void MovePathInstances();
  void UpdateInstances();
  void DispatchCollisionEvents();
  // The record being dispatched, when its fixtures both still exist and one of them is the instance's.
  const PhysicsContactRecord* CurrentRecordOf(const CInstance* instance) const;

  PhysicsContactStack contacts_;
  // The record being dispatched: popped, so no push or forget of the waiting records reaches it. Nothing is
  // pushed while records are dispatched (only the library steps push), so it stays where it is.
  PhysicsContactRecord* current_ = nullptr;
  b2World world_;
  std::unique_ptr<CRunnerContactListener> listener_;
  std::unique_ptr<CPhysicsDebugRender> debug_render_;
  float scale_;
  std::array<CategorySlot, kCategorySlots> categories_{};
  std::vector<float> last_step_times_;
  // After the library world: the particle solver asks it for fixtures.
  ParticleSystem particles_;
  ParticleGroupDef pending_group_;
  std::unique_ptr<b2Shape> pending_shape_;
  bool open_polygon_ = false;
  std::vector<ParticleGroup*> groups_;  // the group table; null slots are free
};

// The instance a body belongs to, or null.
inline CInstance* BodyInstance(const b2Body* body) {
  // Box2D has no const reader of the user data.
  return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

// The current room's world (its working copy's when it has one), or null.
RoomPhysicsWorld* CurrentPhysicsWorld();

}  // namespace zt

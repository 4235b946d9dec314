// The world's side of its particles: single particles, the pending group definition and the group table.
#include <cstdint>
#include <memory>

#include "physics/liquid/liquid_shapes.h"
#include "physics/physics_world.h"

namespace zt {

// Turns the world's particle calls into calls on its particle system, and gives groups stable
// integer indices through the table groups_. A group is described in pending_group_, gets its
// shape from SetPendingGroupShape, and is made by EndParticleGroup, which returns its table index.
// An index whose slot is empty or out of range finds no group, and joining or deleting with it
// does nothing.
int32_t RoomPhysicsWorld::CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, uint32_t colour,
                                         double alpha, int32_t user_data) {
  ParticleDef def;
  def.flags = flags;
  def.position = position;
  def.velocity = velocity;
  def.colour = MakeParticleColour(colour, alpha);
  def.user_data = user_data;
  return particles_.CreateParticle(def);
}

void RoomPhysicsWorld::DeleteParticle(int32_t index) {
  if (index < 0 || index >= particles_.count()) return;
  // The other flags are kept, since SetParticleFlags replaces the whole set.
  particles_.SetParticleFlags(index, particles_.flags()[static_cast<size_t>(index)] | kParticleZombie);
}

void RoomPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) { particles_.SetParticleFlags(index, flags); }

void RoomPhysicsWorld::SetParticleCategoryFlags(int32_t category, uint32_t flags) {
  const std::vector<int32_t>& user_data = particles_.user_data();
  for (int32_t i = 0; i < particles_.count(); ++i) {
    // Category 0 matches every particle; any other value is compared with the particle's user
    // data.
    if (category == 0 || user_data[static_cast<size_t>(i)] == category) particles_.SetParticleFlags(i, flags);
  }
}

void RoomPhysicsWorld::SetPendingGroupShape(std::unique_ptr<b2Shape> shape, bool open_polygon) {
  pending_shape_ = std::move(shape);
  open_polygon_ = open_polygon;
  // The definition only borrows the shape, so it has to be pointed at the new one: the assignment
  // above freed the old.
  pending_group_.shape = pending_shape_.get();
}

int32_t RoomPhysicsWorld::EndParticleGroup() {
  // Working on a copy keeps the pointer to the local hull out of pending_group_, which outlives
  // this call.
  ParticleGroupDef def = pending_group_;
  // A polygon becomes its convex hull here; with fewer than three distinct points it has no area and the group
  // is made empty.
  std::unique_ptr<b2PolygonShape> hull;
  if (pending_shape_ != nullptr && pending_shape_->GetType() == b2Shape::e_polygon) {
    const auto& points = static_cast<const b2PolygonShape&>(*pending_shape_);
    hull = std::make_unique<b2PolygonShape>();
    def.shape = MakeConvexPolygon(points.m_vertices, points.m_count, hull.get()) ? hull.get() : nullptr;
  }
  ParticleGroup* group = particles_.CreateParticleGroup(def);
  // The lowest free slot is used again, so an index may name a new group after its old one is
  // gone.
  for (size_t i = 0; i < groups_.size(); ++i) {
    if (groups_[i] != nullptr) continue;
    groups_[i] = group;
    return static_cast<int32_t>(i);
  }
  const size_t n = groups_.size();
  // Grows by about half and always by at least one slot, even from empty: 0, 1, 3, 6, 10.
  groups_.resize((3 * n + 3) / 2, nullptr);
  groups_[n] = group;
  return static_cast<int32_t>(n);
}

ParticleGroup* RoomPhysicsWorld::FindParticleGroup(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= groups_.size()) return nullptr;
  return groups_[static_cast<size_t>(index)];
}

void RoomPhysicsWorld::JoinParticleGroups(int32_t to, int32_t from) {
  ParticleGroup* a = FindParticleGroup(to);
  ParticleGroup* b = FindParticleGroup(from);
  if (a == nullptr || b == nullptr || a == b) return;
  // The destruction of b empties its slot.
  particles_.JoinParticleGroups(a, b);
}

void RoomPhysicsWorld::DeleteParticleGroup(int32_t index) {
  ParticleGroup* group = FindParticleGroup(index);
  if (group == nullptr) return;
  particles_.DestroyParticlesInGroup(group);
  // The slot is free at once, though the system still holds the group with its marked particles.
  groups_[static_cast<size_t>(index)] = nullptr;
}

}  // namespace zt

// The particle buffers and groups: creation, removal by compaction, joins and group statistics.
#include "physics/liquid/liquid_system.h"

#include <algorithm>
#include <cmath>

#include "physics/liquid/liquid_shapes.h"

namespace zt {

namespace {

// The lattice spacing of a group fill, in diameters.
constexpr float kParticleStride = 0.75f;
// The most particles one group fill may make: a larger fill makes none.
constexpr int64_t kMaxFillPoints = int64_t{1} << 22;

}  // namespace

// Keeps the particles in parallel buffers, where one index means the same particle in each of
// them, and the groups as runs [first_, last_) over those buffers. New particles go on at the end.
// Destroying by shape or by group only marks particles as zombies, while making room at the
// maximum count and joining groups move indices at once. Whatever moves an index has to carry the
// buffers, the group runs and the spring ends along together, and drop the reusable proxies. Group
// statistics are cached and worked out again on the first read after they were marked stale.
ParticleColour MakeParticleColour(uint32_t colour, double alpha) {
  ParticleColour c;
  c.r = static_cast<uint8_t>(colour & 0xFF);
  c.g = static_cast<uint8_t>((colour >> 8) & 0xFF);
  c.b = static_cast<uint8_t>((colour >> 16) & 0xFF);
  const double scaled = std::trunc(alpha * 255.0);
  const int64_t whole = (scaled > -9.0e18 && scaled < 9.0e18) ? static_cast<int64_t>(scaled) : 0;
  c.a = static_cast<uint8_t>(static_cast<uint64_t>(whole) & 0xFF);
  return c;
}

// ---- Group statistics

void ParticleGroup::UpdateStatistics() {
  // The getters share one computation: the first read after a change runs both passes, later reads
  // return the cached values.
  if (statistics_fresh_) return;
  statistics_fresh_ = true;
  const ParticleSystem& s = *system_;
  const float m = s.ParticleMass();
  mass_ = 0;
  inertia_ = 0;
  angular_velocity_ = 0;
  centre_.SetZero();
  linear_velocity_.SetZero();
  for (int32_t i = first_; i < last_; ++i) {
    mass_ += m;
    centre_ += m * s.positions_[static_cast<size_t>(i)];
    linear_velocity_ += m * s.velocities_[static_cast<size_t>(i)];
  }
  // A group without particles has no mass; the division is skipped and both vectors stay zero.
  if (mass_ > 0) {
    centre_ *= 1.0f / mass_;
    linear_velocity_ *= 1.0f / mass_;
  }
  // This pass needs the finished centre and mean velocity. Until the division below,
  // angular_velocity_ holds angular momentum: two particles of mass 1 at (1, 0) and (-1, 0),
  // moving at (0, 1) and (0, -1), give inertia 2 and momentum 2, so 1 radian per second.
  for (int32_t i = first_; i < last_; ++i) {
    const b2Vec2 p = s.positions_[static_cast<size_t>(i)] - centre_;
    const b2Vec2 v = s.velocities_[static_cast<size_t>(i)] - linear_velocity_;
    inertia_ += m * b2Dot(p, p);
    angular_velocity_ += m * b2Cross(p, v);
  }
  if (inertia_ > 0) angular_velocity_ *= 1.0f / inertia_;
}

float ParticleGroup::GetMass() {
  UpdateStatistics();
  return mass_;
}
float ParticleGroup::GetInertia() {
  UpdateStatistics();
  return inertia_;
}
b2Vec2 ParticleGroup::GetCentre() {
  UpdateStatistics();
  return centre_;
}
b2Vec2 ParticleGroup::GetLinearVelocity() {
  UpdateStatistics();
  return linear_velocity_;
}
float ParticleGroup::GetAngularVelocity() {
  UpdateStatistics();
  return angular_velocity_;
}

// ---- System

ParticleSystem::ParticleSystem(b2World* world) : world_(world) {}

// The groups go with their list, without a call to on_group_destroyed.
ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::SetRadius(float radius) {
  diameter_ = 2.0f * radius;
  proxies_reusable_ = false;  // every cell changes
}

float ParticleSystem::ParticleMass() const {
  // With the default diameter 2 and density 1 the stride is 1.5 and the mass 1.5 × 1.5 = 2.25.
  const float stride = kParticleStride * diameter_;
  return density_ * stride * stride;
}

void ParticleSystem::MarkStatisticsStale() {
  for (const std::unique_ptr<ParticleGroup>& g : groups_) g->statistics_fresh_ = false;
}

void ParticleSystem::AppendParticle(const ParticleDef& def, ParticleGroup* group) {
  proxies_reusable_ = false;
  flags_.push_back(def.flags);
  positions_.push_back(def.position);
  velocities_.push_back(def.velocity);
  colours_.push_back(def.colour);
  user_data_.push_back(def.user_data);
  group_of_.push_back(group);
  // Stamps only grow, so they still tell the particles' ages after a compaction has changed their
  // indices.
  stamps_.push_back(stamp_counter_++);
  all_flags_ |= def.flags;
}

int32_t ParticleSystem::CreateParticle(const ParticleDef& def) {
  if (max_count > 0 && count() >= max_count) {
    if (!destroy_by_age) return -1;
    // Every index after the oldest particle's moves down by one, so an index kept from before may
    // now name a different particle.
    DestroyOldestParticle();
  }
  AppendParticle(def, nullptr);
  return count() - 1;
}

void ParticleSystem::DestroyOldestParticle() {
  if (flags_.empty()) return;
  size_t oldest = 0;
  for (size_t i = 1; i < stamps_.size(); ++i) {
    if (stamps_[i] < stamps_[oldest]) oldest = i;
  }
  // Taking one particle out of the buffers keeps every run contiguous: runs after it move down by one.
  const auto at = static_cast<std::ptrdiff_t>(oldest);
  flags_.erase(flags_.begin() + at);
  positions_.erase(positions_.begin() + at);
  velocities_.erase(velocities_.begin() + at);
  colours_.erase(colours_.begin() + at);
  user_data_.erase(user_data_.begin() + at);
  group_of_.erase(group_of_.begin() + at);
  stamps_.erase(stamps_.begin() + at);
  const auto index = static_cast<int32_t>(oldest);
  proxies_reusable_ = false;
  for (const std::unique_ptr<ParticleGroup>& g : groups_) {
    // With index 3 removed, the run [3, 7) becomes [3, 6); with index 1 removed it becomes [2, 6);
    // with index 7 removed it stays as it is.
    if (g->first_ > index) --g->first_;
    if (g->last_ > index) --g->last_;
  }
  if (!springs_.empty()) {
    std::vector<Spring> springs;
    for (Spring sp : springs_) {
      // A spring that loses an end goes too; in the others each end past the gap moves down by
      // one, the comparison counting as 1 or 0.
      if (sp.a == index || sp.b == index) continue;
      sp.a -= sp.a > index;
      sp.b -= sp.b > index;
      springs.push_back(sp);
    }
    springs_.swap(springs);
  }
  MarkStatisticsStale();
}

void ParticleSystem::SetParticleFlags(int32_t index, uint32_t flags) {
  if (index < 0 || index >= count()) return;
  flags_[static_cast<size_t>(index)] = flags;
  // Bits are only added here: all_flags_ may keep a bit that no particle has any more, until
  // Reorder gathers it anew.
  all_flags_ |= flags;
}

int32_t ParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
  int32_t destroyed = 0;
  for (int32_t child = 0; child < shape.GetChildCount(); ++child) {
    for (size_t i = 0; i < flags_.size(); ++i) {
      // A shape with several children may hold one particle more than once; the mark makes it
      // count once, and leaves out particles that were zombies before the call.
      if ((flags_[i] & kParticleZombie) != 0) continue;
      if (shape.TestPoint(xf, positions_[i])) {
        flags_[i] |= kParticleZombie;
        ++destroyed;
      }
    }
  }
  return destroyed;
}

void ParticleSystem::DestroyParticlesInGroup(ParticleGroup* group) {
  for (int32_t i = group->first_; i < group->last_; ++i) flags_[static_cast<size_t>(i)] |= kParticleZombie;
}

ParticleGroup* ParticleSystem::CreateParticleGroup(const ParticleGroupDef& def) {
  // The group joins the list before any particle exists, so a Reorder further down already counts
  // it and gives it an empty run.
  groups_.push_back(std::unique_ptr<ParticleGroup>(new ParticleGroup(this)));
  ParticleGroup* group = groups_.back().get();
  group->group_flags_ = def.group_flags;
  group->strength_ = def.strength;
  group->transform_.Set(def.position, def.angle);
  std::vector<b2Vec2> points;
  if (def.shape != nullptr) {
    int64_t limit = kMaxFillPoints;
    // Without destroy-by-age nothing makes room, so the fill is limited to what is free: a maximum
    // of 100 with 70 particles present leaves 30.
    if (max_count > 0 && !destroy_by_age) limit = std::min<int64_t>(limit, max_count - int64_t{count()});
    points = FillShape(*def.shape, kParticleStride * diameter_, limit);
  }
  // At a maximum count the oldest particles make room first, so that the group's run stays contiguous.
  if (max_count > 0 && !points.empty()) {
    // Cutting the fill to the maximum also keeps the excess within the number of existing
    // particles, so the loop over order cannot run past its end. With a maximum of 100, 90
    // particles present and 25 points, the 15 oldest go.
    if (static_cast<int64_t>(points.size()) > max_count) points.resize(static_cast<size_t>(max_count));
    const int64_t excess = int64_t{count()} + static_cast<int64_t>(points.size()) - max_count;
    if (excess > 0) {
      std::vector<size_t> order(flags_.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return stamps_[a] < stamps_[b]; });
      std::vector<uint8_t> keep(flags_.size(), 1);
      for (int64_t k = 0; k < excess; ++k) keep[order[static_cast<size_t>(k)]] = 0;
      Reorder(keep);
    }
  }
  // Read only after the Reorder above, which lowers the count.
  group->first_ = count();
  for (const b2Vec2& local : points) {
    ParticleDef p;
    p.flags = def.flags;
    p.position = b2Mul(group->transform_, local);
    // The velocity of a turning rigid body at this point: the linear part plus the spin crossed
    // with the offset from the group's origin, both in world axes.
    p.velocity = def.linear_velocity + b2Cross(def.angular_velocity, p.position - def.position);
    p.colour = def.colour;
    p.user_data = def.user_data;
    AppendParticle(p, group);
  }
  group->last_ = count();
  // Springy groups tie each particle to its lattice neighbours at their starting distance. The lattice is
  // filled row by row, so the search for a particle's neighbours ends one row on.
  if ((def.flags & (kParticleSpring | kParticleElastic)) != 0) {
    // On a square lattice of 0.75 diameters this reaches the neighbours along the axes, but not
    // the diagonal ones at about 1.06 diameters.
    const float reach = diameter_ * 1.01f;
    // Elastic wins when both flags are set.
    const float strength = (def.flags & kParticleElastic) != 0 ? elastic_strength : spring_strength;
    for (size_t a = 0; a < points.size(); ++a) {
      for (size_t b = a + 1; b < points.size() && points[b].y - points[a].y <= reach; ++b) {
        const float d = b2Distance(points[a], points[b]);
        if (d < reach) {
          // Points were appended in order, so point a is particle first_ + a.
          springs_.push_back(Spring{group->first_ + static_cast<int32_t>(a), group->first_ + static_cast<int32_t>(b),
                                    d, strength});
        }
      }
    }
  }
  MarkStatisticsStale();
  return group;
}

void ParticleSystem::JoinParticleGroups(ParticleGroup* a, ParticleGroup* b) {
  if (a == nullptr || b == nullptr || a == b) return;
  // Relabelling alone leaves two separate runs; the Reorder below, which drops nothing, brings
  // them together. b is destroyed last, when no particle refers to it any more.
  for (int32_t i = b->first_; i < b->last_; ++i) group_of_[static_cast<size_t>(i)] = a;
  b->first_ = b->last_ = 0;
  Reorder(std::vector<uint8_t>(flags_.size(), 1));
  DestroyGroup(b);
}

void ParticleSystem::DestroyGroup(ParticleGroup* group) {
  // The callback comes first, while the pointer is still valid; the erase below frees the group.
  if (on_group_destroyed) on_group_destroyed(group);
  for (size_t i = 0; i < groups_.size(); ++i) {
    if (groups_[i].get() != group) continue;
    groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void ParticleSystem::Reorder(const std::vector<uint8_t>& keep) {
  const size_t n = flags_.size();
  // The new order: each group's particles together, at the place of its first particle.
  std::vector<int32_t> order;
  order.reserve(n);
  std::vector<std::vector<int32_t>> members(groups_.size());
  std::vector<int32_t> group_slot(n, -1);
  for (size_t g = 0; g < groups_.size(); ++g) {
    // A first_ of -1 means not placed yet. Slots are set afresh each time, because destroying a
    // group shifts the list.
    groups_[g]->first_ = -1;
    groups_[g]->slot_ = static_cast<int32_t>(g);
  }
  for (size_t i = 0; i < n; ++i) {
    ParticleGroup* g = group_of_[i];
    if (g == nullptr) continue;
    group_slot[i] = g->slot_;
    members[static_cast<size_t>(group_slot[i])].push_back(static_cast<int32_t>(i));
  }
  std::vector<uint8_t> placed(groups_.size(), 0);
  for (size_t i = 0; i < n; ++i) {
    const int32_t g = group_slot[i];
    if (g < 0) {
      if (keep[i]) order.push_back(static_cast<int32_t>(i));
      continue;
    }
    if (placed[static_cast<size_t>(g)]) continue;
    // The first member places the whole group, even when that member itself is dropped. With
    // particles 0 to 3 belonging to none, A, none, A and all kept, the order becomes 0, 1, 3, 2.
    placed[static_cast<size_t>(g)] = 1;
    ParticleGroup* group = groups_[static_cast<size_t>(g)].get();
    group->first_ = static_cast<int32_t>(order.size());
    for (const int32_t m : members[static_cast<size_t>(g)]) {
      if (keep[static_cast<size_t>(m)]) order.push_back(m);
    }
    group->last_ = static_cast<int32_t>(order.size());
  }
  // Groups without particles keep an empty run at the end.
  for (const std::unique_ptr<ParticleGroup>& g : groups_) {
    if (g->first_ < 0) g->first_ = g->last_ = static_cast<int32_t>(order.size());
  }
  // The inverse of order, with -1 for dropped particles; in the example above new_index[3] is 2.
  std::vector<int32_t> new_index(n, -1);
  for (size_t k = 0; k < order.size(); ++k) new_index[static_cast<size_t>(order[k])] = static_cast<int32_t>(k);
  auto permute = [&](auto& v) {
    std::remove_reference_t<decltype(v)> out;
    out.reserve(order.size());
    for (const int32_t i : order) out.push_back(v[static_cast<size_t>(i)]);
    v.swap(out);
  };
  // Each buffer that is indexed by particle has to pass through here, or its entries would belong
  // to other particles.
  permute(flags_);
  permute(positions_);
  permute(velocities_);
  permute(colours_);
  permute(user_data_);
  permute(group_of_);
  permute(stamps_);
  std::vector<Spring> springs;
  for (const Spring& s : springs_) {
    const int32_t a = new_index[static_cast<size_t>(s.a)], b = new_index[static_cast<size_t>(s.b)];
    if (a >= 0 && b >= 0) springs.push_back(Spring{a, b, s.rest_length, s.strength});
  }
  springs_.swap(springs);
  // Gathered from the survivors alone, so bits that only dropped particles had disappear.
  all_flags_ = 0;
  for (const uint32_t f : flags_) all_flags_ |= f;
  proxies_reusable_ = false;
  MarkStatisticsStale();
}

}  // namespace zt

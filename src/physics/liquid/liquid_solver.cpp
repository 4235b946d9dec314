// The particle solver step. Velocities change through impulses between neighbours found on a grid of cells one
// diameter wide; speeds are held below one diameter a step (the critical velocity), so a particle meets no
// neighbour or fixture it did not see at the start of the step.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "physics/liquid/liquid_shapes.h"
#include "physics/liquid/liquid_system.h"

namespace zt {

namespace {

// Weights below the first give no pressure; above the second no more.
constexpr float kMinPressureWeight = 1.0f;
constexpr float kMaxPressureWeight = 5.0f;
// The greatest pressure, as a fraction of the critical pressure (density × critical velocity²).
constexpr float kMaxPressureFraction = 0.25f;
// How far a particle stopped at a fixture is put off its surface.
constexpr float kCollisionSlop = 0.005f;
// Cells beyond this many diameters from the origin are folded together: keys must stay integers.
constexpr double kCellLimit = 1 << 29;

int64_t CellOf(float coordinate, float inverse_diameter) {
  const double c = std::floor(static_cast<double>(coordinate) * inverse_diameter);
  return static_cast<int64_t>(std::clamp(c, -kCellLimit, kCellLimit));
}

// The row goes in the upper 32 bits and the column in the lower, so sorting by key walks the grid
// row by row. The bias makes the smallest cell 1 rather than 0, so the keys one column to either
// side stay on the same row without a borrow or carry.
uint64_t CellKey(int64_t x, int64_t y) {
  const auto bias = static_cast<int64_t>(kCellLimit) + 1;
  return (static_cast<uint64_t>(y + bias) << 32) | static_cast<uint64_t>(x + bias);
}

bool IsFinite(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

class FixtureCollector final : public b2QueryCallback {
 public:
  explicit FixtureCollector(std::vector<b2Fixture*>* out) : out_(out) {}
  bool ReportFixture(b2Fixture* fixture) override {
    // Sensors detect overlap without blocking, so particles pass through them. Returning true
    // keeps the query going to the next fixture.
    if (!fixture->IsSensor()) out_->push_back(fixture);
    return true;
  }

 private:
  std::vector<b2Fixture*>* out_;
};

}  // namespace

// Visits the particles in the cells the box touches, which may include some just outside it, so
// callers make their own exact test. It needs proxies_ sorted by BuildProxies, and it finds
// particles where they were at that time.
template <typename Visit>
void ParticleSystem::ForParticlesIn(const b2AABB& box, Visit&& visit) const {
  if (proxies_.empty() || !IsFinite(box.lowerBound) || !IsFinite(box.upperBound)) return;
  const float inverse = 1.0f / diameter_;
  const int64_t x0 = CellOf(box.lowerBound.x, inverse), x1 = CellOf(box.upperBound.x, inverse);
  const auto bias = static_cast<int64_t>(kCellLimit) + 1;
  // Only rows that hold particles.
  const int64_t first_row = static_cast<int64_t>(proxies_.front().key >> 32) - bias;
  const int64_t last_row = static_cast<int64_t>(proxies_.back().key >> 32) - bias;
  // Held to the occupied rows, a very tall box costs no more searches than there are rows between
  // the first and last particle.
  const int64_t y0 = std::max(CellOf(box.lowerBound.y, inverse), first_row);
  const int64_t y1 = std::min(CellOf(box.upperBound.y, inverse), last_row);
  for (int64_t y = y0; y <= y1; ++y) {
    // Within one row the keys of neighbouring columns are consecutive, so a single binary search
    // finds the start and a plain walk covers the rest.
    const uint64_t end = CellKey(x1, y);
    auto it = std::lower_bound(proxies_.begin(), proxies_.end(), CellKey(x0, y),
                               [](const Proxy& p, uint64_t key) { return p.key < key; });
    for (; it != proxies_.end() && it->key <= end; ++it) visit(it->index);
  }
}

// Rebuilds the sorted list that the contact search and the fixture passes rely on. Particles whose
// position is not finite get no proxy, so they meet neither neighbours nor fixtures.
void ParticleSystem::BuildProxies() {
  const float inverse = 1.0f / diameter_;
  // Fast path: the same particles as at the last step, each moved less than a cell, so the old order is
  // nearly sorted and an insertion sort puts it right in about linear time.
  bool reuse = proxies_reusable_ && proxies_.size() == positions_.size();
  if (reuse) {
    for (Proxy& proxy : proxies_) {
      const b2Vec2 p = positions_[static_cast<size_t>(proxy.index)];
      if (!IsFinite(p)) {
        // Keys already refreshed in this loop do no harm, as the full rebuild below clears the
        // list.
        reuse = false;
        break;
      }
      proxy.key = CellKey(CellOf(p.x, inverse), CellOf(p.y, inverse));
      proxy.position = p;
    }
  }
  // Ties are settled by index, so the order is total and both paths give the same list, and with
  // it the same order of contacts.
  auto before = [](const Proxy& a, const Proxy& b) { return a.key < b.key || (a.key == b.key && a.index < b.index); };
  if (reuse) {
    for (size_t i = 1; i < proxies_.size(); ++i) {
      const Proxy moving = proxies_[i];
      size_t j = i;
      for (; j > 0 && before(moving, proxies_[j - 1]); --j) proxies_[j] = proxies_[j - 1];
      proxies_[j] = moving;
    }
    return;
  }
  proxies_.clear();
  for (size_t i = 0; i < positions_.size(); ++i) {
    const b2Vec2 p = positions_[i];
    if (!IsFinite(p)) continue;
    proxies_.push_back(Proxy{CellKey(CellOf(p.x, inverse), CellOf(p.y, inverse)), static_cast<int32_t>(i), p});
  }
  std::sort(proxies_.begin(), proxies_.end(), before);
  // Reuse needs a proxy for each particle. If some were skipped, the list is built afresh next
  // time, which lets a particle in again once its position is finite.
  proxies_reusable_ = proxies_.size() == positions_.size();
}

// Finds each close pair once. A particle looks at later entries in its own cell, at the next cell
// on the row and at three cells on the following row; pairs in the other directions are found from
// the other particle.
void ParticleSystem::FindContacts() {
  contacts_.clear();
  const float d2 = diameter_ * diameter_;
  const float inverse = 1.0f / diameter_;
  auto consider = [&](const Proxy& a, const Proxy& b) {
    const b2Vec2 d = b.position - a.position;
    const float dist2 = b2Dot(d, d);
    if (!(dist2 < d2)) return;
    // Two wall particles never move, so a contact between them would be wasted work.
    if ((flags_[static_cast<size_t>(a.index)] & flags_[static_cast<size_t>(b.index)] & kParticleWall) != 0) return;
    const float dist = std::sqrt(dist2);
    // Particles at the same spot have no direction between them. The zero normal makes impulses
    // along it vanish, while the weight of 1 still counts towards pressure.
    const b2Vec2 n = dist > 0.0f ? (1.0f / dist) * d : b2Vec2(0.0f, 0.0f);
    // The weight falls from 1 at the same spot to 0 one diameter apart, so 0.75 diameters gives
    // 0.25. The normal points from a to b, which sets the signs in the solver passes.
    contacts_.push_back(Contact{a.index, b.index, 1.0f - dist * inverse, n});
  };
  const size_t n = proxies_.size();
  // The start of the row below moves only forwards as the particles are walked in key order.
  size_t below_start = 0;
  for (size_t k = 0; k < n; ++k) {
    const Proxy& a = proxies_[k];
    // The rest of this cell and the next cell on the row.
    const uint64_t row_end = a.key + 1;
    // Adding 1 to the key gives the next column. Starting at k + 1 leaves out the particle itself
    // and pairs already seen.
    for (size_t j = k + 1; j < n && proxies_[j].key <= row_end; ++j) consider(a, proxies_[j]);
    // The three cells below.
    const uint64_t below = a.key + (uint64_t{1} << 32);
    while (below_start < n && proxies_[below_start].key < below - 1) ++below_start;
    // j starts again from below_start for each particle, because particles in the same or the next
    // cell share some of these neighbours.
    for (size_t j = below_start; j < n && proxies_[j].key <= below + 1; ++j) consider(a, proxies_[j]);
  }
}

// Fills body_contacts_ and also fixtures_, which SolveCollision walks again later in the step.
// Both are cleared before the early return so that nothing from the last step is left over.
void ParticleSystem::FindBodyContacts() {
  body_contacts_.clear();
  fixtures_.clear();
  if (proxies_.empty() || world_ == nullptr) return;
  b2AABB all;
  all.lowerBound = all.upperBound = proxies_.front().position;
  for (const Proxy& p : proxies_) {
    all.lowerBound = b2Min(all.lowerBound, p.position);
    all.upperBound = b2Max(all.upperBound, p.position);
  }
  // One diameter is the reach of a contact, so a fixture whose bounds lie farther off cannot touch
  // a particle.
  const b2Vec2 margin(diameter_, diameter_);
  all.lowerBound -= margin;
  all.upperBound += margin;
  FixtureCollector collector(&fixtures_);
  world_->QueryAABB(&collector, all);
  const float mass = ParticleMass();
  const float inverse = 1.0f / diameter_;
  for (b2Fixture* fixture : fixtures_) {
    b2Body* body = fixture->GetBody();
    const b2Shape& shape = *fixture->GetShape();
    const b2Transform& xf = body->GetTransform();
    const float body_mass = body->GetType() == b2_dynamicBody ? body->GetMass() : 0.0f;
    // The mass the pair presents to an impulse: particle 1 against body 3 gives 1·3 / (1 + 3) =
    // 0.75. A body that does not yield acts as infinitely heavy, which leaves the particle's own
    // mass.
    const float reduced = body_mass > 0.0f ? mass * body_mass / (mass + body_mass) : mass;
    for (int32_t child = 0; child < shape.GetChildCount(); ++child) {
      b2AABB box = fixture->GetAABB(child);
      box.lowerBound -= margin;
      box.upperBound += margin;
      ForParticlesIn(box, [&](int32_t i) {
        if ((flags_[static_cast<size_t>(i)] & kParticleWall) != 0) return;
        float distance;
        b2Vec2 normal;
        if (!ShapeDistance(shape, xf, child, positions_[static_cast<size_t>(i)], &distance, &normal)) return;
        if (!(distance < diameter_)) return;
        // The weight is 1 at the surface and grows beyond it inside: half a diameter deep gives
        // 1.5, so deeper particles are pushed harder. The normal is reversed to point from the
        // particle to the body, like a contact's from a to b.
        body_contacts_.push_back(BodyContact{i, body, 1.0f - distance * inverse, -normal, reduced});
      });
    }
  }
}

// Sums how crowded each particle is. Four neighbours at 0.75 diameters add 4 · 0.25 = 1, which is
// where pressure begins. A body adds only to the particle's side.
void ParticleSystem::ComputeWeights() {
  weights_.assign(flags_.size(), 0.0f);
  for (const Contact& c : contacts_) {
    weights_[static_cast<size_t>(c.a)] += c.weight;
    weights_[static_cast<size_t>(c.b)] += c.weight;
  }
  for (const BodyContact& c : body_contacts_) weights_[static_cast<size_t>(c.index)] += c.weight;
}

// Turns crowding into pressure, then pushes contacts apart by it. The pressures go to scratch_ in
// a pass of their own, since a contact needs those of both its particles.
void ParticleSystem::SolvePressure(float dt) {
  const float critical_velocity = diameter_ / dt;
  const float critical_pressure = density_ * critical_velocity * critical_velocity;
  const float per_weight = pressure_strength * critical_pressure;
  const float most = kMaxPressureFraction * critical_pressure;
  scratch_.resize(flags_.size());
  for (size_t i = 0; i < flags_.size(); ++i) {
    // Weight 3 gives two units of pressure and weight 0.5 gives none, so sparse particles are not
    // drawn together. The cap holds the push however tightly particles are packed.
    const float w = std::min(weights_[i], kMaxPressureWeight);
    scratch_[i] = std::clamp(per_weight * std::max(0.0f, w - kMinPressureWeight), 0.0f, most);
  }
  // Scaled so that the critical pressure stands for one critical velocity. At the cap of a quarter
  // on both sides, a contact of weight 1 changes each particle's velocity by 0.25 + 0.25 = half
  // the critical velocity.
  const float velocity_per_pressure = dt / (density_ * diameter_);
  const float mass = ParticleMass();
  for (const BodyContact& c : body_contacts_) {
    const size_t i = static_cast<size_t>(c.index);
    const b2Vec2 f = (velocity_per_pressure * c.weight * scratch_[i]) * c.normal;
    // The normal points to the body, so subtracting drives the particle off it. A dynamic body
    // takes the opposite impulse at the particle's position, which can also turn it.
    velocities_[i] -= f;
    if (c.body->GetType() == b2_dynamicBody) c.body->ApplyLinearImpulse(mass * f, positions_[i], true);
  }
  for (const Contact& c : contacts_) {
    const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
    // Equal and opposite changes keep the pair's momentum, as the particles share one mass.
    const b2Vec2 f = (velocity_per_pressure * c.weight * (scratch_[a] + scratch_[b])) * c.normal;
    velocities_[a] -= f;
    velocities_[b] += f;
  }
}

// Takes speed out of contacts that are closing, along the normal only, so sliding past is not
// slowed. Each contact sees the velocities left by the ones before it, so the order of contacts
// affects the result.
void ParticleSystem::SolveDamping(float dt) {
  const float linear = damping_strength;
  const float quadratic = dt / diameter_;  // one over the critical velocity
  const float mass = ParticleMass();
  for (const BodyContact& c : body_contacts_) {
    const size_t i = static_cast<size_t>(c.index);
    const b2Vec2 vb = c.body->GetLinearVelocityFromWorldPoint(positions_[i]);
    const float vn = b2Dot(vb - velocities_[i], c.normal);
    // Separating pairs are left alone; damping them would make particles stick.
    if (!(vn < 0.0f)) continue;
    // The share of the closing speed to remove: the linear part grows with overlap, the other with
    // speed. Closing at 0.3 of the critical velocity gives 0.3, and at 0.8 it is held to 0.5.
    const float k = std::max(linear * c.weight, std::min(-quadratic * vn, 0.5f));
    // vn is negative here, so the impulse points away from the body. It uses the contact's reduced
    // mass, so a light body is not thrown by a share meant for a fixed one.
    const b2Vec2 impulse = (k * vn * c.mass) * c.normal;
    velocities_[i] += (1.0f / mass) * impulse;
    if (c.body->GetType() == b2_dynamicBody) c.body->ApplyLinearImpulse(-impulse, positions_[i], true);
  }
  for (const Contact& c : contacts_) {
    const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
    const float vn = b2Dot(velocities_[b] - velocities_[a], c.normal);
    if (!(vn < 0.0f)) continue;
    const float k = std::max(linear * c.weight, std::min(-quadratic * vn, 0.5f));
    // Each particle takes half, so with k = 1 the closing speed would vanish exactly: closing at
    // 2, each changes by 1.
    const b2Vec2 impulse = (0.5f * k * vn) * c.normal;
    velocities_[a] += impulse;
    velocities_[b] -= impulse;
  }
}

// Draws the two velocities together in all directions, not just along the normal, which also slows
// sliding. One viscous particle is enough, so it drags on plain neighbours too.
void ParticleSystem::SolveViscous() {
  for (const Contact& c : contacts_) {
    const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
    if (((flags_[a] | flags_[b]) & kParticleViscous) == 0) continue;
    const b2Vec2 f = (0.5f * viscous_strength * c.weight) * (velocities_[b] - velocities_[a]);
    velocities_[a] += f;
    velocities_[b] -= f;
  }
}

void ParticleSystem::SolvePowder(float dt) {
  // Grains push apart only when packed closer than half a diameter: they pile instead of flowing as one.
  const float push = powder_strength * 0.1f * diameter_ / dt;
  for (const Contact& c : contacts_) {
    const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
    // Weight 0.5 is a distance of half a diameter. The push grows from zero there: at 0.3
    // diameters the weight is 0.7 and the push is 0.2 of its scale.
    if (((flags_[a] | flags_[b]) & kParticlePowder) == 0 || c.weight <= 0.5f) continue;
    const b2Vec2 f = (push * (c.weight - 0.5f)) * c.normal;
    velocities_[a] -= f;
    velocities_[b] += f;
  }
}

void ParticleSystem::SolveTensile(float dt) {
  // Pairs farther apart than a lattice spacing pull together, which holds a drop's surface.
  const float pull = tensile_strength * 0.1f * diameter_ / dt;
  for (const Contact& c : contacts_) {
    const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
    // Both must be tensile, unlike the viscous and powder passes. Weight 0.25 is 0.75 diameters; a
    // pair at weight 0.05 pulls with 0.2 of the scale, and closer pairs are left to pressure.
    if ((flags_[a] & flags_[b] & kParticleTensile) == 0 || c.weight >= 0.25f) continue;
    const b2Vec2 f = (pull * (0.25f - c.weight)) * c.normal;
    velocities_[a] += f;
    velocities_[b] -= f;
  }
}

void ParticleSystem::SolveSprings(float dt) {
  const float inverse_dt = 1.0f / dt;
  for (const Spring& s : springs_) {
    const size_t a = static_cast<size_t>(s.a), b = static_cast<size_t>(s.b);
    // Where the pair will be at the end of the step, pulled part of the way back to the rest length.
    const b2Vec2 d = (positions_[b] + dt * velocities_[b]) - (positions_[a] + dt * velocities_[a]);
    const float length = d.Length();
    // Ends that meet have no direction to push along and would divide by zero below.
    if (!(length > 0.0f) || !std::isfinite(length)) continue;
    // Half the correction goes to each end. With strength 1, rest length 1 and a predicted length
    // of 1.2, each end gains the speed that moves it 0.1 over the step, which meets the rest
    // length.
    const b2Vec2 f = (0.5f * s.strength * (length - s.rest_length) * inverse_dt / length) * d;
    velocities_[a] += f;
    velocities_[b] -= f;
  }
}

// Works in integers, with k at most 128, so a contact moves each channel at most about half the
// difference. Full strength takes 100 and 200 to 150 each; adding and subtracting the same delta
// keeps their sum.
void ParticleSystem::SolveColourMixing() {
  const int32_t k = static_cast<int32_t>(std::clamp(colour_mixing_strength, 0.0f, 1.0f) * 128.0f);
  auto mix = [k](uint8_t& x, uint8_t& y) {
    const int32_t delta = (k * (static_cast<int32_t>(y) - static_cast<int32_t>(x))) >> 8;
    x = static_cast<uint8_t>(x + delta);
    y = static_cast<uint8_t>(y - delta);
  };
  for (const Contact& c : contacts_) {
    const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
    if ((flags_[a] & flags_[b] & kParticleColourMixing) == 0) continue;
    mix(colours_[a].r, colours_[b].r);
    mix(colours_[a].g, colours_[b].g);
    mix(colours_[a].b, colours_[b].b);
    mix(colours_[a].a, colours_[b].a);
  }
}

// Replaces the velocities of a rigid group's particles by one shared motion, so they keep their
// distances. It averages what the earlier passes did to them, so it has to come after those
// passes.
void ParticleSystem::SolveRigid(float dt) {
  for (const std::unique_ptr<ParticleGroup>& g : groups_) {
    if ((g->group_flags_ & kParticleGroupRigid) == 0 || g->count() == 0) continue;
    // The impulses of this step changed the velocities, so the group's figures must be worked out
    // again before they are read.
    g->statistics_fresh_ = false;
    const b2Vec2 centre = g->GetCentre();
    const b2Vec2 v = g->GetLinearVelocity();
    const float w = g->GetAngularVelocity();
    if (!IsFinite(centre) || !IsFinite(v) || !std::isfinite(w)) continue;
    for (int32_t i = g->first_; i < g->last_; ++i) {
      // The shared velocity plus the turn about the centre: with w = 2, a particle at (1, 0) from
      // the centre gains (0, 2).
      velocities_[static_cast<size_t>(i)] = v + b2Cross(w, positions_[static_cast<size_t>(i)] - centre);
    }
    // The group's frame turns about the centre and moves with it over the step.
    const b2Rot turn(dt * w);
    b2Transform& xf = g->transform_;
    xf.p = centre + dt * v + b2Mul(turn, xf.p - centre);
    xf.q = b2Mul(turn, xf.q);
  }
}

// Casts each particle's path for the step against the fixtures gathered by FindBodyContacts and
// shortens it at a hit. It needs final velocities and positions not yet moved, so it runs just
// before the positions advance.
void ParticleSystem::SolveCollision(float dt) {
  const float mass = ParticleMass();
  const b2Vec2 margin(diameter_, diameter_);
  for (b2Fixture* fixture : fixtures_) {
    b2Body* body = fixture->GetBody();
    for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
      b2AABB box = fixture->GetAABB(child);
      box.lowerBound -= margin;
      box.upperBound += margin;
      ForParticlesIn(box, [&](int32_t index) {
        const size_t i = static_cast<size_t>(index);
        if ((flags_[i] & kParticleWall) != 0 || !IsFinite(velocities_[i])) return;
        b2RayCastInput input;
        input.p1 = positions_[i];
        input.p2 = positions_[i] + dt * velocities_[i];
        input.maxFraction = 1.0f;
        if (input.p1.x == input.p2.x && input.p1.y == input.p2.y) return;
        b2RayCastOutput output;
        // Box2D reports no hit for a ray starting inside a circle or polygon, so particles already
        // inside are left to the pressure from their body contact.
        if (!fixture->RayCast(&output, input, child)) return;
        const b2Vec2 stop = input.p1 + output.fraction * (input.p2 - input.p1) + kCollisionSlop * output.normal;
        // The velocity that brings the particle exactly to the stopping point when Step moves it.
        // The fixtures that follow test this shortened path.
        const b2Vec2 v = (1.0f / dt) * (stop - input.p1);
        // The body receives the momentum the particle loses, so this must come before the velocity
        // is overwritten.
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(mass * (velocities_[i] - v), stop, true);
        velocities_[i] = v;
      });
    }
  }
}

void ParticleSystem::Step(float dt) {
  bool zombies = false;
  for (const uint32_t f : flags_) zombies |= (f & kParticleZombie) != 0;
  if (zombies) {
    std::vector<uint8_t> keep(flags_.size());
    // One marks a particle to keep. Removal comes before the contact search, as contacts refer to
    // particles by index.
    for (size_t i = 0; i < flags_.size(); ++i) keep[i] = (flags_[i] & kParticleZombie) == 0;
    Reorder(keep);
  }
  // Groups left without particles go; the list is copied, as each destruction reaches the owner first.
  std::vector<ParticleGroup*> empty;
  for (const std::unique_ptr<ParticleGroup>& g : groups_) {
    if (g->count() == 0) empty.push_back(g.get());
  }
  for (ParticleGroup* g : empty) DestroyGroup(g);

  // Zombies and empty groups are gone by this point even when the step has no length. The passes
  // below divide by both dt and the diameter, so neither may be zero.
  if (flags_.empty() || !(dt > 0.0f) || !(diameter_ > 0.0f) || !std::isfinite(diameter_)) return;
  MarkStatisticsStale();
  // Each of these four feeds the next: the sorted proxies give the contacts, and the contacts give
  // the weights that pressure is made from.
  BuildProxies();
  FindContacts();
  FindBodyContacts();
  ComputeWeights();

  const b2Vec2 gravity = (dt * gravity_scale) * world_->GetGravity();
  const float critical_velocity = diameter_ / dt;
  const float most_squared = critical_velocity * critical_velocity;
  for (size_t i = 0; i < flags_.size(); ++i) {
    b2Vec2& v = velocities_[i];
    v += gravity;
    const float speed_squared = b2Dot(v, v);
    // Shortens the velocity and keeps its direction: at three times the critical velocity the
    // factor is sqrt(1/9) = 1/3. Comparing squares spares a root for slower particles.
    if (speed_squared > most_squared) v *= std::sqrt(most_squared / speed_squared);
  }
  // The combined flags let a whole pass over the contacts be skipped when no particle asks for it;
  // the pass still tests each pair.
  if ((all_flags_ & kParticleViscous) != 0) SolveViscous();
  if ((all_flags_ & kParticlePowder) != 0) SolvePowder(dt);
  if ((all_flags_ & kParticleTensile) != 0) SolveTensile(dt);
  if (!springs_.empty()) SolveSprings(dt);
  SolvePressure(dt);
  // Runs after pressure so that it damps the closing speed that is left once the particles have
  // been pushed apart.
  SolveDamping(dt);
  if ((all_flags_ & kParticleColourMixing) != 0) SolveColourMixing();
  SolveRigid(dt);
  // Walls gather impulses like other particles, and a rigid group may have given them its motion,
  // so their velocities are cleared only after those passes.
  if ((all_flags_ & kParticleWall) != 0) {
    for (size_t i = 0; i < flags_.size(); ++i) {
      if ((flags_[i] & kParticleWall) != 0) velocities_[i].SetZero();
    }
  }
  SolveCollision(dt);
  for (size_t i = 0; i < flags_.size(); ++i) positions_[i] += dt * velocities_[i];
}

}  // namespace zt

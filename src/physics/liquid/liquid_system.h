// A liquid particle system inside a Box2D world: particle buffers, groups, and a solver stepped after each
// library sub-step. Particles push each other apart by a pressure that grows with how crowded they are
// (their weight: the sum over neighbours closer than a diameter of 1 - distance / diameter), approaching pairs
// are damped, and fixtures act through the same weights plus a swept test that keeps particles out of them.
// Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zt {

// Particle flags; water is no bit at all.
enum ParticleFlag : uint32_t {
  kParticleWater = 0,
  kParticleZombie = 1u << 1,
  kParticleWall = 1u << 2,
  kParticleSpring = 1u << 3,
  kParticleElastic = 1u << 4,
  kParticleViscous = 1u << 5,
  kParticlePowder = 1u << 6,
  kParticleTensile = 1u << 7,
  kParticleColourMixing = 1u << 8,
};

// Group flags.
enum ParticleGroupFlag : uint32_t {
  kParticleGroupSolid = 1u << 0,
  kParticleGroupRigid = 1u << 1,
};

struct ParticleColour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A script colour (red in bits 0-7, green 8-15, blue 16-23) with the alpha byte trunc(alpha × 255) & 255: not
// clamped, so 2 gives 254; values past the integers (and NaN) give 0.
ParticleColour MakeParticleColour(uint32_t colour, double alpha);

struct ParticleDef {
  uint32_t flags = 0;
  b2Vec2 position{0.0f, 0.0f};
  b2Vec2 velocity{0.0f, 0.0f};
  ParticleColour colour;
  int32_t user_data = 0;
};

struct ParticleGroupDef {
  uint32_t flags = 0;
  uint32_t group_flags = 0;
  b2Vec2 position{0.0f, 0.0f};
  float angle = 0.0f;
  b2Vec2 linear_velocity{0.0f, 0.0f};
  float angular_velocity = 0.0f;
  ParticleColour colour;
  float strength = 1.0f;
  const b2Shape* shape = nullptr;  // in the group's frame; null fills nothing
  int32_t user_data = 0;
};

class ParticleSystem;

// A run of particles [first, last) that were made together (or joined); they stay contiguous through every
// compaction and join.
class ParticleGroup {
 public:
  int32_t first() const { return first_; }
  int32_t last() const { return last_; }
  int32_t count() const { return last_ - first_; }
  uint32_t group_flags() const { return group_flags_; }
  void set_group_flags(uint32_t flags) { group_flags_ = flags; }
  float strength() const { return strength_; }
  // Moves only for rigid groups.
  const b2Transform& transform() const { return transform_; }

  // Mass, inertia about the centre, centre of mass, velocities: computed from the particles when read after a
  // change (a step, creation, join).
  float GetMass();
  float GetInertia();
  b2Vec2 GetCentre();
  b2Vec2 GetLinearVelocity();
  float GetAngularVelocity();

 private:
  friend class ParticleSystem;
  explicit ParticleGroup(ParticleSystem* system) : system_(system) {}
  void UpdateStatistics();

  ParticleSystem* system_;
  int32_t first_ = 0, last_ = 0;
  int32_t slot_ = -1;  // its place in the system's list, set while reordering
  uint32_t group_flags_ = 0;
  float strength_ = 1.0f;
  b2Transform transform_;
  bool statistics_fresh_ = false;
  float mass_ = 0, inertia_ = 0, angular_velocity_ = 0;
  b2Vec2 centre_{0, 0}, linear_velocity_{0, 0};
};

class ParticleSystem {
 public:
  explicit ParticleSystem(b2World* world);
  ~ParticleSystem();
  ParticleSystem(const ParticleSystem&) = delete;
  ParticleSystem& operator=(const ParticleSystem&) = delete;

  // ---- Parameters. The radius is in metres; a radius that is not a positive finite number leaves the
  // particles where they are at each step and makes groups empty.
  void SetRadius(float radius);
  float radius() const { return diameter_ * 0.5f; }
  float diameter() const { return diameter_; }
  void SetDensity(float density) { density_ = density; }
  float density() const { return density_; }
  float gravity_scale = 1.0f;
  float damping_strength = 1.0f;
  float pressure_strength = 0.05f;
  float viscous_strength = 0.25f;
  float powder_strength = 0.5f;
  float spring_strength = 0.25f;
  float elastic_strength = 0.25f;
  float tensile_strength = 0.2f;
  float colour_mixing_strength = 0.5f;
  // 0: no limit. A creation at the limit first removes the oldest particle.
  int32_t max_count = 0;
  bool destroy_by_age = true;
  float lifetime_granularity = 1.0f / 60.0f;
  // Mass of one particle: the density over the square the lattice of a group gives each particle.
  float ParticleMass() const;

  // ---- Particles
  // The new particle's index, or -1 when it cannot be made.
  int32_t CreateParticle(const ParticleDef& def);
  int32_t count() const { return static_cast<int32_t>(flags_.size()); }
  // Replaces the flags; a zombie flag takes the particle away at the next step.
  void SetParticleFlags(int32_t index, uint32_t flags);
  // Marks the particles whose centres lie in the shape as zombies; their number.
  int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);

  const std::vector<uint32_t>& flags() const { return flags_; }
  const std::vector<b2Vec2>& positions() const { return positions_; }
  const std::vector<b2Vec2>& velocities() const { return velocities_; }
  const std::vector<ParticleColour>& colours() const { return colours_; }
  const std::vector<int32_t>& user_data() const { return user_data_; }

  // ---- Groups
  // A group of the particles filling the definition's shape on a lattice of 0.75 diameters, in the group's
  // frame. Never null; the group may hold no particles (it goes at the next step).
  ParticleGroup* CreateParticleGroup(const ParticleGroupDef& def);
  // Moves b's particles into a (a run after a's) and destroys b.
  void JoinParticleGroups(ParticleGroup* a, ParticleGroup* b);
  // Marks the group's particles as zombies.
  void DestroyParticlesInGroup(ParticleGroup* group);
  int32_t group_count() const { return static_cast<int32_t>(groups_.size()); }
  // Called with a group just before the system destroys it (joined away or emptied by a step).
  std::function<void(ParticleGroup*)> on_group_destroyed;

  // ---- Solver
  // One solver step of dt seconds: removes zombies, then moves the particles.
  void Step(float dt);

 private:
  friend class ParticleGroup;
  struct Contact {
    int32_t a, b;
    float weight;
    b2Vec2 normal;  // from a to b
  };
  struct BodyContact {
    int32_t index;
    b2Body* body;
    float weight;
    b2Vec2 normal;  // from the particle to the fixture
    float mass;     // the pair's reduced mass
  };
  struct Spring {
    int32_t a, b;
    float rest_length;
    float strength;
  };

  void AppendParticle(const ParticleDef& def, ParticleGroup* group);
  void DestroyOldestParticle();
  // Keeps the particles for which keep[i] is true, in an order where every group's particles are contiguous;
  // groups left empty are destroyed.
  void Reorder(const std::vector<uint8_t>& keep);
  void DestroyGroup(ParticleGroup* group);
  void MarkStatisticsStale();
  void BuildProxies();
  void FindContacts();
  void FindBodyContacts();
  void ComputeWeights();
  void SolvePressure(float dt);
  void SolveDamping(float dt);
  void SolveViscous();
  void SolvePowder(float dt);
  void SolveTensile(float dt);
  void SolveSprings(float dt);
  void SolveColourMixing();
  void SolveRigid(float dt);
  void SolveCollision(float dt);
  // Calls visit(index) for each particle whose cell lies within [lower, upper].
  template <typename Visit>
  void ForParticlesIn(const b2AABB& box, Visit&& visit) const;

  b2World* world_;
  float diameter_ = 2.0f;
  float density_ = 1.0f;
  int64_t stamp_counter_ = 0;

  std::vector<uint32_t> flags_;
  std::vector<b2Vec2> positions_;
  std::vector<b2Vec2> velocities_;
  std::vector<ParticleColour> colours_;
  std::vector<int32_t> user_data_;
  std::vector<ParticleGroup*> group_of_;
  std::vector<int64_t> stamps_;  // creation order, for destroy-by-age

  std::vector<std::unique_ptr<ParticleGroup>> groups_;
  std::vector<Spring> springs_;

  // Per-step scratch.
  struct Proxy {
    uint64_t key;
    int32_t index;
    b2Vec2 position;  // a copy, so that the neighbour search reads the proxies alone
  };
  std::vector<Proxy> proxies_;  // particles with a finite position, by cell (row-major)
  bool proxies_reusable_ = false;  // the proxies name every particle, as they stood at the last step
  std::vector<Contact> contacts_;
  std::vector<BodyContact> body_contacts_;
  std::vector<b2Fixture*> fixtures_;  // the solid fixtures near the particles
  std::vector<float> weights_;
  std::vector<float> scratch_;
  uint32_t all_flags_ = 0;
};

}  // namespace zt

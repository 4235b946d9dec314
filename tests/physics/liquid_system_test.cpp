// The particle solver on its own: group fills against counts measured on the published particle library,
// destroy-by-age at a maximum count, joins keeping runs contiguous, groups the solver empties, polygon set-up
// refusals, rigid groups, and hostile numbers.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "physics/liquid/liquid_shapes.h"
#include "physics/liquid/liquid_system.h"

namespace zt {
namespace {

// One sixtieth of a second, given to both the rigid world and the particle solver, so 60 calls to
// a step are one simulated second.
constexpr float kParticleStep = 1.0f / 60.0f;
constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The solver keeps a pointer to the world, so the world is declared first: members are built in
// this order and destroyed in reverse. Gravity is +10 in y, so y grows downwards and "above" means
// a smaller y in every check.
struct ParticleScene {
  b2World world{b2Vec2(0.0f, 10.0f)};
  ParticleSystem particles{&world};
  // A floor whose top is at y 1.5, between walls at x ±1.
  void Container() {
    // Each row is centre x, centre y, half width, half height. The floor's top is 2.0 - 0.5 = 1.5;
    // the left wall's inner face is -1.25 + 0.25 = -1.
    const float boxes[3][4] = {{0.0f, 2.0f, 1.5f, 0.5f}, {-1.25f, 0.0f, 0.25f, 2.0f}, {1.25f, 0.0f, 0.25f, 2.0f}};
    for (const auto& b : boxes) {
      b2BodyDef def;
      def.position.Set(b[0], b[1]);
      b2PolygonShape box;
      box.SetAsBox(b[2], b[3]);
      // A default body definition is static, so density 0 is enough. Box2D clones the shape, which
      // lets the local box go out of scope.
      world.CreateBody(&def)->CreateFixture(&box, 0.0f);
    }
  }
  void Step(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      // The world moves first, so the particles then meet bodies at their new places.
      world.Step(kParticleStep, 10, 10);
      particles.Step(kParticleStep);
    }
  }
  // The definition points at a local polygon that is valid only during the call. Callers use the
  // returned group without a null check.
  ParticleGroup* Box(float hx, float hy, b2Vec2 at, uint32_t group_flags = 0) {
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    ParticleGroupDef def;
    def.shape = &box;
    def.position = at;
    def.group_flags = group_flags;
    return particles.CreateParticleGroup(def);
  }
};

TEST(ParticleSystemTest, GroupFillsMatchTheLibrarysLattice) {
  // Counts read from liquidfun-wasm 7.0.0 for the same shapes and radii.
  struct Row {
    const char* what;
    float radius;
    bool circle;
    float size;
    int32_t count;
  };
  // The box counts are square lattices: 49 is 7 × 7 and 169 is 13 × 13.
  const Row rows[] = {{"circle of 1 m at 0.1", 0.1f, true, 1.0f, 137},
                      {"box of half 0.5 m at 0.1", 0.1f, false, 0.5f, 49},
                      {"box of half 0.1 m at 0.01", 0.01f, false, 0.1f, 169}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ParticleScene f;
    f.particles.SetRadius(row.radius);
    b2CircleShape circle;
    circle.m_radius = row.size;
    b2PolygonShape box;
    box.SetAsBox(row.size, row.size);
    ParticleGroupDef def;
    // The two pointer types are unrelated siblings, so one branch is cast to the base to give the
    // conditional a common type.
    def.shape = row.circle ? static_cast<const b2Shape*>(&circle) : &box;
    def.position.Set(3.0f, 4.0f);
    // The turn and the offset must not change the count, and the centre must still land on the
    // given position.
    def.angle = 0.5f;
    ParticleGroup* g = f.particles.CreateParticleGroup(def);
    EXPECT_EQ(g->count(), row.count);
    EXPECT_NEAR(g->GetCentre().x, 3.0f, 1e-4f);
    EXPECT_NEAR(g->GetCentre().y, 4.0f, 1e-4f);
  }
}

TEST(ParticleSystemTest, TheOldestGoAtTheMaximumCount) {
  ParticleScene f;
  f.particles.max_count = 1000;
  for (int32_t k = 0; k < 100000; ++k) {
    ParticleDef def;
    def.position.Set(static_cast<float>(k % 100) * 0.01f, 0.0f);
    def.user_data = k;
    ASSERT_GE(f.particles.CreateParticle(def), 0);
  }
  // No step has run, so room is made during creation itself, not at the next step.
  ASSERT_EQ(f.particles.count(), 1000);
  int32_t lowest = 100000;
  // The scan assumes no buffer order. With 1000 distinct values from 0 to 99999, a lowest of 99000
  // means exactly the newest 1000 remain.
  for (const int32_t u : f.particles.user_data()) lowest = std::min(lowest, u);
  EXPECT_EQ(lowest, 99000);
  // Without destroy-by-age a full system refuses.
  f.particles.destroy_by_age = false;
  EXPECT_EQ(f.particles.CreateParticle(ParticleDef{}), -1);
}

TEST(ParticleSystemTest, JoinsKeepEachGroupContiguous) {
  ParticleScene f;
  f.particles.SetRadius(0.1f);
  ParticleGroup* a = f.Box(0.2f, 0.2f, b2Vec2(0, 0));
  ParticleDef loose;
  loose.user_data = 77;
  // Created between the two groups, so it starts out between their runs and the join has to move
  // it.
  f.particles.CreateParticle(loose);
  ParticleGroup* b = f.Box(0.2f, 0.2f, b2Vec2(5, 0));
  const int32_t total = a->count() + b->count();
  int32_t destroyed = 0;
  f.particles.on_group_destroyed = [&](ParticleGroup* g) { destroyed += g == b; };
  f.particles.JoinParticleGroups(a, b);
  // Checked before any step: the join itself must report the absorbed group.
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(a->count(), total);
  EXPECT_EQ(f.particles.group_count(), 1);
  // The loose particle moved out of the run, with its data.
  int32_t found = 0;
  for (int32_t i = 0; i < f.particles.count(); ++i) {
    const bool inside = i >= a->first() && i < a->last();
    if (f.particles.user_data()[static_cast<size_t>(i)] == 77) {
      ++found;
      EXPECT_FALSE(inside);
    }
  }
  EXPECT_EQ(found, 1);
  // Two equal boxes at x 0 and 5 average to 2.5; the loose particle must not count towards it.
  EXPECT_NEAR(a->GetCentre().x, 2.5f, 1e-4f);
}

TEST(ParticleSystemTest, GroupsEmptiedByAStepAreDestroyedThroughTheCallback) {
  ParticleScene f;
  f.particles.SetRadius(0.1f);
  ParticleGroup* doomed = f.Box(0.5f, 0.5f, b2Vec2(0, 0));
  ParticleGroup* kept = f.Box(0.5f, 0.5f, b2Vec2(5, 0));
  std::vector<ParticleGroup*> gone;
  f.particles.on_group_destroyed = [&](ParticleGroup* g) { gone.push_back(g); };
  b2PolygonShape region;
  region.SetAsBox(1.0f, 1.0f);
  // The region spans -1 to 1 and covers the first box whole; the second starts near x 4.5 and is
  // untouched.
  EXPECT_EQ(f.particles.DestroyParticlesInShape(region, b2Transform(b2Vec2(0, 0), b2Rot(0))), 49);
  EXPECT_EQ(f.particles.count(), 98);  // zombies stay until the step
  f.Step(1);
  ASSERT_EQ(gone.size(), 1u);
  // Compared by address only, since the group has been destroyed by now.
  EXPECT_EQ(gone[0], doomed);
  EXPECT_EQ(f.particles.count(), 49);
  // Removal compacts the buffers, so the surviving run slides from index 49 down to 0 and the
  // group's range must follow.
  EXPECT_EQ(kept->first(), 0);
  EXPECT_EQ(kept->count(), 49);
}

TEST(ParticleSystemTest, PolygonSetUpRefusesWhatHasNoArea) {
  struct Row {
    const char* what;
    std::vector<b2Vec2> points;
    bool made;
  };
  const Row rows[] = {{"none", {}, false},
                      {"two", {{0, 0}, {1, 1}}, false},
                      {"collinear", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, false},
                      {"welded", {{0, 0}, {0.001f, 0}, {0, 0.001f}}, false},
                      {"not a number", {{0, 0}, {1, 0}, {kNotANumber, 1}}, false},
                      {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
                      {"square with inner point", {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, 0}}, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    b2PolygonShape polygon;
    // The empty row may pass a null pointer with count 0, which has to be refused without reading
    // it.
    EXPECT_EQ(MakeConvexPolygon(row.points.data(), static_cast<int32_t>(row.points.size()), &polygon), row.made);
  }
  b2PolygonShape square;
  const b2Vec2 corners[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, 0}, {0.5f, 0.5f}};
  ASSERT_TRUE(MakeConvexPolygon(corners, 6, &square));
  // The two inner points fall inside the hull and are dropped, leaving the four corners.
  EXPECT_EQ(square.m_count, 4);
}

TEST(ParticleSystemTest, ARigidGroupTurnsAsOneBody) {
  ParticleScene f;
  f.world.SetGravity(b2Vec2(0, 0));
  f.particles.SetRadius(0.1f);
  b2PolygonShape box;
  box.SetAsBox(0.5f, 0.5f);
  ParticleGroupDef def;
  def.shape = &box;
  def.group_flags = kParticleGroupRigid;
  def.angular_velocity = 1.0f;
  ParticleGroup* g = f.particles.CreateParticleGroup(def);
  const float d01 = b2Distance(f.particles.positions()[0], f.particles.positions()[48]);
  f.Step(60);
  const float angle = std::atan2(g->transform().q.s, g->transform().q.c);
  // 1 rad/s over 60 steps of 1/60 s is 1 rad.
  EXPECT_NEAR(angle, 1.0f, 0.05f);
  EXPECT_NEAR(b2Distance(f.particles.positions()[0], f.particles.positions()[48]), d01, 0.02f);
  EXPECT_NEAR(g->GetCentre().Length(), 0.0f, 0.01f);
}

TEST(ParticleSystemTest, WaterRestsOnTheGround) {
  ParticleScene f;
  f.Container();
  f.particles.SetRadius(0.05f);
  ParticleGroup* g = f.Box(0.3f, 0.3f, b2Vec2(0, 0));
  // Four seconds: the fall of about 1.2 m takes roughly half a second, the rest lets the pool
  // settle.
  f.Step(240);
  // Every particle above the floor and between the walls; the pool's centre just above the floor.
  for (const b2Vec2& p : f.particles.positions()) {
    EXPECT_LT(p.y, 1.5f);
    EXPECT_LT(std::fabs(p.x), 1.0f);
  }
  // The 0.6 × 0.6 block spread over a width of 2 is about 0.18 deep, which puts its centre near
  // 1.41.
  EXPECT_GT(g->GetCentre().y, 1.3f);
  EXPECT_NEAR(g->GetLinearVelocity().y, 0.0f, 0.05f);
}

TEST(ParticleSystemTest, LoneParticlesStopAtThinFixtures) {
  // A lone particle has too little weight for pressure: the damping of its approach and the swept test (each
  // enough on its own) stop it at an edge, a chain or a thin box, whatever its speed.
  struct Row {
    const char* what;
    int32_t kind;
  };
  const Row rows[] = {{"edge", 0}, {"chain", 1}, {"thin box", 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ParticleScene f;
    b2BodyDef def;
    def.position.Set(0.0f, 1.0f);
    b2Body* ground = f.world.CreateBody(&def);
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-2, 0), b2Vec2(2, 0));
    const b2Vec2 points[] = {{-2, 0}, {2, 0}};
    b2ChainShape chain;
    chain.CreateChain(points, 2, b2Vec2(-3, 0), b2Vec2(3, 0));
    b2PolygonShape box;
    box.SetAsBox(2.0f, 0.001f);
    const b2Shape* shapes[] = {&edge, &chain, &box};
    ground->CreateFixture(shapes[row.kind], 0.0f);
    f.particles.SetRadius(0.05f);
    // At 50 m/s a particle covers about 0.83 m per step, far more than the box's 0.002 m
    // thickness. Starting at x -1 and 1 keeps the two from touching, so both stay lone.
    for (const float vy : {0.0f, 50.0f}) {
      ParticleDef p;
      p.position.Set(vy == 0.0f ? -1.0f : 1.0f, -2.0f);
      p.velocity.Set(0.0f, vy);
      f.particles.CreateParticle(p);
    }
    f.Step(180);
    for (const b2Vec2& p : f.particles.positions()) EXPECT_LT(p.y, 1.0f);
  }
}

TEST(ParticleSystemTest, NumbersThatAreNotNumbersHarmNothing) {
  ParticleScene f;
  f.Container();
  f.particles.SetRadius(0.05f);
  f.Box(0.2f, 0.2f, b2Vec2(0, 0));
  // The last entry is finite, but squaring it overflows to infinity, so a finiteness test on the
  // input alone would not cover it.
  const b2Vec2 bad[] = {{kNotANumber, 0}, {0, kInfinity}, {-kInfinity, kNotANumber}, {3e38f, -3e38f}};
  for (const b2Vec2& p : bad) {
    ParticleDef def;
    def.position = p;
    def.velocity = b2Vec2(kInfinity, kNotANumber);
    f.particles.CreateParticle(def);
  }
  // Taken after the creations, so the test only requires that stepping loses none of the particles
  // held.
  const int32_t count = f.particles.count();
  f.Step(30);
  EXPECT_EQ(f.particles.count(), count);
  // Radii of 0, no number and infinity: the particles wait; groups come out empty.
  for (const float radius : {0.0f, kNotANumber, kInfinity, -1.0f}) {
    SCOPED_TRACE(radius);
    f.particles.SetRadius(radius);
    f.Step(2);
    // An unusable radius still yields a group object, empty rather than null.
    EXPECT_EQ(f.Box(0.2f, 0.2f, b2Vec2(0, 0))->count(), 0);
  }
  // A huge box at a small radius is refused rather than filled with billions of particles.
  f.particles.SetRadius(0.001f);
  // A side of 2000 m is a million diameters of 0.002 m, so a fill would need around 10^12
  // particles, beyond a 32-bit count.
  EXPECT_EQ(f.Box(1000.0f, 1000.0f, b2Vec2(0, 0))->count(), 0);
  f.particles.SetRadius(0.05f);
  // With a usable radius back, the particles kept through the bad ones must step again.
  f.Step(2);
}

}  // namespace
}  // namespace zt

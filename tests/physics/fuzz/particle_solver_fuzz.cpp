// Fuzzes the particle solver through its whole surface: particles at any position and speed (numbers that are
// not numbers among them), groups of circles, boxes and polygons from any points with any flags, joins, region
// and group deletes, flag changes, radii, densities and maximum counts, interleaved with steps over static and
// dynamic fixtures of every shape kind. Nothing may crash, trip a sanitizer or reach a Box2D assertion; runs of
// groups stay contiguous and inside the buffers.
//
//   clang++ -fsanitize=fuzzer,address,undefined -O1 -Isrc tests/physics/fuzz/particle_solver_fuzz.cpp
//       src/physics/liquid/liquid_{system,solver,shapes}.cpp -lbox2d -o /tmp/particle_solver_fuzz
//   /tmp/particle_solver_fuzz -max_total_time=300 /tmp/corpus tests/physics/fuzz/corpus
#include <box2d/box2d.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "physics/liquid/liquid_shapes.h"
#include "physics/liquid/liquid_system.h"

namespace {

// Builds a fresh Box2D world with a particle system over it for each input and drives both with at
// most 64 operations drawn from the input's bytes. Number feeds many of the particle values: of
// its eight cases three are not finite, one is any finite float and four lie within -3 to 3. The
// groups list is filled on creation and loses entries only through the on_group_destroyed
// callback. After each operation CheckRuns aborts if a listed group's range is out of bounds.
float Number(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return std::numeric_limits<float>::infinity();
    case 2: return -std::numeric_limits<float>::infinity();
    case 3: return in.ConsumeFloatingPoint<float>();
    default: return in.ConsumeFloatingPointInRange<float>(-3.0f, 3.0f);
  }
}

b2Vec2 Point(FuzzedDataProvider& in) { return b2Vec2(Number(in), Number(in)); }

void AddFixture(FuzzedDataProvider& in, b2World& world) {
  b2BodyDef def;
  def.type = in.ConsumeBool() ? b2_staticBody : b2_dynamicBody;
  // Bodies get finite positions, unlike particles, because Box2D itself asserts that a body's
  // position is valid.
  def.position.Set(in.ConsumeFloatingPointInRange<float>(-3.0f, 3.0f), in.ConsumeFloatingPointInRange<float>(-3.0f, 3.0f));
  b2Body* body = world.CreateBody(&def);
  // The lower end keeps the shapes from degenerating: at 0.05 the chain's closest neighbouring
  // points are 0.05 apart, above the library's slop of 0.005, at or below which CreateLoop
  // asserts.
  const float size = in.ConsumeFloatingPointInRange<float>(0.05f, 2.0f);
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
      b2CircleShape circle;
      circle.m_radius = size;
      body->CreateFixture(&circle, 1.0f);
      break;
    }
    case 1: {
      b2PolygonShape box;
      box.SetAsBox(size, size * 0.5f);
      body->CreateFixture(&box, 1.0f);
      break;
    }
    case 2: {
      b2EdgeShape edge;
      edge.SetTwoSided(b2Vec2(-size, 0.0f), b2Vec2(size, 0.1f));
      body->CreateFixture(&edge, 0.0f);
      break;
    }
    default: {
      const b2Vec2 points[] = {{-size, 0}, {0, size}, {size, 0}, {size, -size}};
      b2ChainShape chain;
      chain.CreateLoop(points, 4);
      body->CreateFixture(&chain, 0.0f);
      break;
    }
  }
}

void CheckRuns(const zt::ParticleSystem& s, const std::vector<zt::ParticleGroup*>& groups) {
  for (const zt::ParticleGroup* g : groups) {
    // A run is half open: with 10 particles, 4 to 10 passes and 4 to 11 aborts, and an empty run
    // (first equal to last) passes. Unlike an assert, abort also works in builds with NDEBUG.
    if (g->first() < 0 || g->first() > g->last() || g->last() > s.count()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  b2World world(b2Vec2(0.0f, 10.0f));
  // Declared after the world and so destroyed before it: the world pointer it is given stays valid
  // for its whole life.
  zt::ParticleSystem particles(&world);
  particles.SetRadius(0.1f);
  particles.max_count = 3000;
  std::vector<zt::ParticleGroup*> groups;
  particles.on_group_destroyed = [&](zt::ParticleGroup* g) {
    for (size_t i = 0; i < groups.size(); ++i) {
      // Stepping i back after the erase makes the loop's ++i land on the entry that moved into the
      // gap. At 0 the unsigned index wraps to its maximum and ++i brings it back to 0.
      if (groups[i] == g) groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(i--));
    }
  };
  for (int ops = 0; ops < 64 && in.remaining_bytes() > 0; ++ops) {
    switch (in.ConsumeIntegralInRange<int>(0, 11)) {
      case 0:
        AddFixture(in, world);
        break;
      case 1: {
        zt::ParticleDef def;
        def.flags = in.ConsumeIntegral<uint32_t>() & 0x1FF;
        def.position = Point(in);
        def.velocity = Point(in);
        def.user_data = in.ConsumeIntegral<int32_t>();
        particles.CreateParticle(def);
        break;
      }
      case 2: {
        zt::ParticleGroupDef def;
        def.flags = in.ConsumeIntegral<uint32_t>() & 0x1FF;
        def.group_flags = in.ConsumeIntegral<uint32_t>() & 3;
        def.position = Point(in);
        def.angle = Number(in);
        def.linear_velocity = Point(in);
        def.angular_velocity = Number(in);
        // Both shapes are declared outside the branches because def.shape points at one of them
        // until CreateParticleGroup has run.
        b2CircleShape circle;
        b2PolygonShape polygon;
        const int kind = in.ConsumeIntegralInRange<int>(0, 2);
        if (kind == 0) {
          circle.m_radius = in.ConsumeFloatingPointInRange<float>(-2.0f, 2.0f);
          def.shape = &circle;
        } else if (kind == 1) {
          const float hx = in.ConsumeFloatingPointInRange<float>(0.01f, 2.0f);
          const float hy = in.ConsumeFloatingPointInRange<float>(0.01f, 2.0f);
          polygon.SetAsBox(hx, hy);
          def.shape = &polygon;
        } else {
          b2Vec2 points[8];
          const int n = in.ConsumeIntegralInRange<int>(0, 8);
          for (int k = 0; k < n; ++k) {
            points[k] = b2Vec2(in.ConsumeFloatingPointInRange<float>(-2.0f, 2.0f),
                               in.ConsumeFloatingPointInRange<float>(-2.0f, 2.0f));
          }
          // The points may be fewer than three, coincide or lie on one line. When no polygon comes
          // of them, def.shape keeps its default and the group is still asked for.
          if (zt::MakeConvexPolygon(points, n, &polygon)) def.shape = &polygon;
        }
        groups.push_back(particles.CreateParticleGroup(def));
        break;
      }
      case 3:
        if (groups.size() >= 2) {
          zt::ParticleGroup* a = groups[in.ConsumeIntegralInRange<size_t>(0, groups.size() - 1)];
          zt::ParticleGroup* b = groups[in.ConsumeIntegralInRange<size_t>(0, groups.size() - 1)];
          // a and b may be the same group.
          particles.JoinParticleGroups(a, b);
        }
        break;
      case 4:
        if (!groups.empty()) {
          particles.DestroyParticlesInGroup(groups[in.ConsumeIntegralInRange<size_t>(0, groups.size() - 1)]);
        }
        break;
      case 5: {
        b2CircleShape circle;
        circle.m_radius = in.ConsumeFloatingPointInRange<float>(0.0f, 3.0f);
        particles.DestroyParticlesInShape(circle, b2Transform(Point(in), b2Rot(0.0f)));
        break;
      }
      case 6:
        // With 5 particles the index runs from -2 to 6, two past each end of 0 to 4.
        particles.SetParticleFlags(in.ConsumeIntegralInRange<int32_t>(-2, particles.count() + 1),
                                   in.ConsumeIntegral<uint32_t>() & 0x1FF);
        break;
      case 7: {
        // Three ordinary radii and four that are 0, negative or not finite, set while particles
        // may already exist.
        const float radii[] = {0.05f, 0.1f, 0.3f, 0.0f, std::numeric_limits<float>::quiet_NaN(), -0.1f,
                               std::numeric_limits<float>::infinity()};
        particles.SetRadius(radii[in.ConsumeIntegralInRange<int>(0, 6)]);
        break;
      }
      case 8:
        particles.SetDensity(Number(in));
        particles.gravity_scale = Number(in);
        particles.damping_strength = Number(in);
        break;
      case 9:
        // The new limit may lie below the number of particles already there, or be -1.
        particles.max_count = in.ConsumeIntegralInRange<int32_t>(-1, 3000);
        particles.destroy_by_age = in.ConsumeBool();
        break;
      case 10:
        if (!groups.empty()) {
          zt::ParticleGroup* g = groups[in.ConsumeIntegralInRange<size_t>(0, groups.size() - 1)];
          g->set_group_flags(in.ConsumeIntegral<uint32_t>() & 3);
          (void)g->GetMass();
          (void)g->GetAngularVelocity();
        }
        break;
      default: {
        const int steps = in.ConsumeIntegralInRange<int>(1, 4);
        for (int k = 0; k < steps; ++k) {
          // The bodies move first, so the particles step against where the bodies are now.
          world.Step(1.0f / 60.0f, 4, 4);
          particles.Step(1.0f / 60.0f);
        }
        break;
      }
    }
    // Checked after every operation, so an abort points at the one that broke a range.
    CheckRuns(particles, groups);
  }
  return 0;
}

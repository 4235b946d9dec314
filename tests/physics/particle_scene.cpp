// Our particle solver on the scene the oracle script runs (liquid_oracle.js): static boxes, one box group of
// water, stepped as the runtime's world steps, printing "<step> <count> <centre x> <centre y>" every `every`
// steps and, with timing, the CPU time of the steps.
//   particle_scene RADIUS STEPS EVERY TIMING WATER(cx cy hx hy) [WALL(cx cy hx hy)...]
#include <box2d/box2d.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "physics/liquid/liquid_system.h"

int main(int argc, char** argv) {
  if (argc < 9 || (argc - 9) % 4 != 0) {
    std::fprintf(stderr, "usage: particle_scene RADIUS STEPS EVERY TIMING CX CY HX HY [CX CY HX HY]...\n");
    return 2;
  }
  auto number = [&](int i) { return static_cast<float>(std::atof(argv[i])); };
  const int steps = std::atoi(argv[2]), every = std::atoi(argv[3]);
  const bool timing = std::atoi(argv[4]) != 0;
  b2World world(b2Vec2(0.0f, 10.0f));
  for (int i = 9; i + 3 < argc; i += 4) {
    b2BodyDef def;
    def.position.Set(number(i), number(i + 1));
    b2PolygonShape box;
    box.SetAsBox(number(i + 2), number(i + 3));
    world.CreateBody(&def)->CreateFixture(&box, 0.0f);
  }
  zt::ParticleSystem particles(&world);
  particles.SetRadius(number(1));
  b2PolygonShape water;
  water.SetAsBox(number(7), number(8));
  zt::ParticleGroupDef def;
  def.position.Set(number(5), number(6));
  def.shape = &water;
  zt::ParticleGroup* group = particles.CreateParticleGroup(def);
  auto report = [&](int step) {
    const b2Vec2 c = group->GetCentre();
    std::printf("%d %d %.5f %.5f\n", step, particles.count(), c.x, c.y);
  };
  report(0);
  const std::clock_t started = std::clock();  // the steps alone
  for (int step = 1; step <= steps; ++step) {
    world.Step(1.0f / 60.0f, 10, 10);
    particles.Step(1.0f / 60.0f);
    if (step % every == 0) report(step);
  }
  if (timing) std::printf("cpu %.3f ms\n", 1000.0 * static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC);
  return 0;
}

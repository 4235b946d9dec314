// The peer of the physics bench: N dynamic circles on a grid inside four static walls, stepped at 1/60 s with 10
// velocity and 10 position iterations, on Box2D alone; prints the CPU seconds of the steps and the mean y of the
// circles at the end (pixels), which the game's must match. With "paced" each step starts on its own 1/60 s
// tick, as a game's frames do: the waits between steps leave the caches and the core colder, and the steps cost
// more CPU than back to back (measured here: about 17 % more).
//
// usage: bare_circles SCALE COLUMNS ROWS SPACING RADIUS BOX STEPS [paced]
#include <box2d/box2d.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include <time.h>

int main(int argc, char** argv) {
  if (argc != 8 && !(argc == 9 && std::string_view(argv[8]) == "paced")) {
    std::fprintf(stderr, "usage: bare_circles SCALE COLUMNS ROWS SPACING RADIUS BOX STEPS [paced]\n");
    return 2;
  }
  const float s = std::strtof(argv[1], nullptr);
  const int columns = std::atoi(argv[2]), rows = std::atoi(argv[3]);
  const float spacing = std::strtof(argv[4], nullptr), radius = std::strtof(argv[5], nullptr);
  const float box = std::strtof(argv[6], nullptr);
  const int steps = std::atoi(argv[7]);
  b2World world(b2Vec2(0, 10));
  // Walls 16 pixels thick around a box of `box` pixels, as the game's wall instances (origin top-left).
  const float walls[4][4] = {{0, 0, box, 16}, {0, box - 16, box, 16}, {0, 0, 16, box}, {box - 16, 0, 16, box}};
  for (const auto& w : walls) {
    b2BodyDef def;
    def.position.Set(w[0] * s, w[1] * s);
    b2Body* body = world.CreateBody(&def);
    const b2Vec2 corners[4] = {{0, 0}, {w[2] * s, 0}, {w[2] * s, w[3] * s}, {0, w[3] * s}};
    b2PolygonShape shape;
    shape.Set(corners, 4);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.friction = 0.2f;
    body->CreateFixture(&fixture);
  }
  b2CircleShape circle;
  circle.m_radius = radius * s;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.position.Set((32 + c * spacing) * s, (32 + r * spacing) * s);
      b2Body* body = world.CreateBody(&def);
      b2FixtureDef fixture;
      fixture.shape = &circle;
      fixture.density = 1;
      fixture.friction = 0.2f;
      fixture.restitution = 0.1f;
      body->CreateFixture(&fixture);
    }
  }
  const bool paced = argc == 9;
  timespec tick{};
  clock_gettime(CLOCK_MONOTONIC, &tick);
  const std::clock_t start = std::clock();
  for (int i = 0; i < steps; ++i) {
    world.Step(1.0f / 60.0f, 10, 10);
    world.ClearForces();
    if (!paced) continue;
    tick.tv_nsec += 1'000'000'000 / 60;
    if (tick.tv_nsec >= 1'000'000'000) {
      tick.tv_nsec -= 1'000'000'000;
      tick.tv_sec += 1;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &tick, nullptr);
  }
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  double sum_y = 0;
  int n = 0;
  for (b2Body* b = world.GetBodyList(); b != nullptr; b = b->GetNext()) {
    if (b->GetType() != b2_dynamicBody) continue;
    sum_y += b->GetPosition().y / s;
    ++n;
  }
  std::printf("bare cpu %.4f mean_y %.3f\n", seconds, sum_y / n);
  return 0;
}

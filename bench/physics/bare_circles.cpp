// The peer of the physics bench: N dynamic circles on a grid inside four static walls, stepped at 1/60 s with 10
// velocity and 10 position iterations, on Box2D alone. The same contact work as the game's collision events: a
// contact listener records each touching pair of fixtures once a step with its world manifold (Box2D reports a
// pair from PostSolve), and after the step a handler runs for each side of a record that has an event (both
// circles of a circle pair, the circle of a circle-wall pair), counting them. Prints the CPU seconds of the steps,
// the mean y of the circles' centres at the end (pixels) and the events handled, which the game's must match. With
// "paced" each step starts on its own 1/60 s
// tick, as a game's frames do: the waits between steps leave the caches and the core colder, and the steps cost
// more CPU than back to back (measured here: about 17 % more).
//
// usage: bare_circles SCALE COLUMNS ROWS SPACING RADIUS BOX STEPS [paced]
#include <box2d/box2d.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <time.h>

namespace {

// One touching pair of fixtures in a step, with every manifold Box2D reported for it.
struct PairRecord {
  b2Fixture* a;
  b2Fixture* b;
  std::vector<b2WorldManifold> manifolds;
};

class PairListener : public b2ContactListener {
 public:
  void PostSolve(b2Contact* contact, const b2ContactImpulse*) override {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    if (b < a) std::swap(a, b);
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    const auto [at, made] = index_.try_emplace(Key(a, b), records_.size());
    if (made) records_.push_back({a, b, {}});
    records_[at->second].manifolds.push_back(manifold);
  }

  // The step's records, then none: the next step's reports start afresh.
  template <typename Handler>
  void Dispatch(Handler&& handler) {
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) handler(*it);
    records_.clear();
    index_.clear();
  }

 private:
  static std::pair<uintptr_t, uintptr_t> Key(const b2Fixture* a, const b2Fixture* b) {
    return {reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b)};
  }
  struct KeyHash {
    size_t operator()(const std::pair<uintptr_t, uintptr_t>& k) const {
      return static_cast<size_t>(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
    }
  };
  std::vector<PairRecord> records_;
  std::unordered_map<std::pair<uintptr_t, uintptr_t>, size_t, KeyHash> index_;
};

}  // namespace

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
  PairListener listener;
  world.SetContactListener(&listener);
  // A circle's body is dynamic, a wall's static: a circle's handler runs for every pair it is in.
  int64_t events = 0;
  const auto on_pair = [&events](const PairRecord& r) {
    if (r.a->GetBody()->GetType() == b2_dynamicBody) ++events;
    if (r.b->GetBody()->GetType() == b2_dynamicBody) ++events;
  };
  const bool paced = argc == 9;
  timespec tick{};
  clock_gettime(CLOCK_MONOTONIC, &tick);
  const std::clock_t start = std::clock();
  for (int i = 0; i < steps; ++i) {
    world.Step(1.0f / 60.0f, 10, 10);
    world.ClearForces();
    listener.Dispatch(on_pair);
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
    sum_y += b->GetWorldCenter().y / s;
    ++n;
  }
  std::printf("bare cpu %.4f mean_y %.3f events %lld\n", seconds, sum_y / n, static_cast<long long>(events));
  return 0;
}

// The oracle of the physics program test: the same bodies as the packed game's, on Box2D alone. A dynamic
// circle of the given radius (pixels) and centre offset falls onto a static box; each of the given number of
// 1/60 s steps prints the collisions Box2D solved in it ("collision") and then the ball instance's y, as the
// runtime writes it back (the body's y in pixels plus the centre offset turned by the body's angle).
//
// usage: bare_box2d SCALE GRAVITY_Y STEPS BALL_X BALL_Y CENTRE RADIUS DENSITY FRICTION RESTITUTION
//                   FLOOR_X FLOOR_Y FLOOR_W FLOOR_H
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

class Solved final : public b2ContactListener {
 public:
  void PostSolve(b2Contact*, const b2ContactImpulse*) override { solved = true; }
  bool solved = false;
};

float Arg(char** argv, int i) { return std::strtof(argv[i], nullptr); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 15) {
    std::fprintf(stderr, "usage: bare_box2d SCALE GRAVITY_Y STEPS BALL_X BALL_Y CENTRE RADIUS DENSITY FRICTION "
                         "RESTITUTION FLOOR_X FLOOR_Y FLOOR_W FLOOR_H\n");
    return 2;
  }
  const float s = Arg(argv, 1);
  const int steps = std::atoi(argv[3]);
  const float ball_x = Arg(argv, 4), ball_y = Arg(argv, 5), centre = Arg(argv, 6), radius = Arg(argv, 7);
  const float floor_x = Arg(argv, 11), floor_y = Arg(argv, 12), floor_w = Arg(argv, 13), floor_h = Arg(argv, 14);

  b2World world(b2Vec2(0.0f, Arg(argv, 2)));
  Solved listener;
  world.SetContactListener(&listener);

  b2BodyDef ball_def;
  ball_def.type = b2_dynamicBody;
  ball_def.position.Set((ball_x + centre) * s, (ball_y + centre) * s);
  b2Body* ball = world.CreateBody(&ball_def);
  b2CircleShape circle;
  circle.m_radius = radius * s;
  b2FixtureDef ball_fixture;
  ball_fixture.shape = &circle;
  ball_fixture.density = Arg(argv, 8);
  ball_fixture.friction = Arg(argv, 9);
  ball_fixture.restitution = Arg(argv, 10);
  ball->CreateFixture(&ball_fixture);

  b2BodyDef floor_def;
  floor_def.position.Set(floor_x * s, floor_y * s);
  b2Body* floor = world.CreateBody(&floor_def);
  const b2Vec2 corners[4] = {{0, 0}, {floor_w * s, 0}, {floor_w * s, floor_h * s}, {0, floor_h * s}};
  b2PolygonShape box;
  box.Set(corners, 4);
  b2FixtureDef floor_fixture;
  floor_fixture.shape = &box;
  floor->CreateFixture(&floor_fixture);

  const float to_pixels = 1.0f / s;
  for (int step = 1; step <= steps; ++step) {
    listener.solved = false;
    world.Step(1.0f / 60.0f, 10, 10);
    if (listener.solved) std::printf("collision %d\n", step);
    const float angle = ball->GetAngle();
    const float offset = -centre;
    const float y = ball->GetPosition().y * to_pixels + (std::sin(angle) * offset + std::cos(angle) * offset);
    std::printf("y %d %.4f\n", step, static_cast<double>(y));
  }
  return 0;
}

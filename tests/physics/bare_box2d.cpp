// The oracle of the physics program test: the same bodies as the packed game's, on Box2D alone. A dynamic
// circle of the given radius (pixels) and centre offset falls onto a static box; each of the given number of
// 1/60 s steps prints the collisions Box2D solved in it ("collision") and then the ball instance's y, as the
// runtime writes it back (the body's y in pixels plus the centre offset turned by the body's angle).
//
// usage: bare_box2d SCALE GRAVITY_Y STEPS BALL_X BALL_Y CENTRE RADIUS DENSITY FRICTION RESTITUTION
//                   FLOOR_X FLOOR_Y FLOOR_W FLOOR_H
//
// With "impulse" first: a ball as above without gravity takes an impulse (newton seconds) at a point (pixels)
// and a static box stands by; each step prints the body's position in pixels, its speed in pixels a step at 60
// steps a second and its velocity in pixels a second ("p STEP X Y SPEED_X VELOCITY_X"), then a ray (pixels)
// cast at the box prints its nearest hit ("ray NORMAL_X NORMAL_Y HIT_X HIT_Y FRACTION"), the hit point as
// (end - start) * fraction + start.
//
// usage: bare_box2d impulse SCALE STEPS BALL_X BALL_Y CENTRE RADIUS DENSITY POINT_X POINT_Y IMPULSE_X
//                   IMPULSE_Y BOX_X BOX_Y BOX_W BOX_H RAY_X1 RAY_Y1 RAY_X2 RAY_Y2
//
// With "pendulum" first: a dynamic circle (pixels) hangs from a static box by a revolute joint at the box's
// centre and swings under gravity; every EVERY of the 1/60 s steps prints the joint angle in radians
// ("angle STEP ANGLE").
//
// usage: bare_box2d pendulum SCALE GRAVITY_Y STEPS EVERY PIVOT_X PIVOT_Y PIVOT_HALF BOB_X BOB_Y RADIUS DENSITY
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

class Solved final : public b2ContactListener {
 public:
  void PostSolve(b2Contact*, const b2ContactImpulse*) override { solved = true; }
  bool solved = false;
};

float Arg(char** argv, int i) { return std::strtof(argv[i], nullptr); }
double Real(char** argv, int i) { return std::strtod(argv[i], nullptr); }

b2Body* Box(b2World& world, float s, float x, float y, float w, float h) {
  b2BodyDef def;
  def.position.Set(x * s, y * s);
  b2Body* body = world.CreateBody(&def);
  const b2Vec2 corners[4] = {{0, 0}, {w * s, 0}, {w * s, h * s}, {0, h * s}};
  b2PolygonShape box;
  box.Set(corners, 4);
  b2FixtureDef fixture;
  fixture.shape = &box;
  body->CreateFixture(&fixture);
  return body;
}

int Impulse(int argc, char** argv) {
  if (argc != 21) {
    std::fprintf(stderr, "usage: bare_box2d impulse SCALE STEPS BALL_X BALL_Y CENTRE RADIUS DENSITY POINT_X POINT_Y "
                         "IMPULSE_X IMPULSE_Y BOX_X BOX_Y BOX_W BOX_H RAY_X1 RAY_Y1 RAY_X2 RAY_Y2\n");
    return 2;
  }
  const float s = Arg(argv, 2);
  const int steps = std::atoi(argv[3]);
  const float centre = Arg(argv, 6);
  b2World world(b2Vec2(0.0f, 0.0f));
  b2BodyDef ball_def;
  ball_def.type = b2_dynamicBody;
  ball_def.position.Set((Arg(argv, 4) + centre) * s, (Arg(argv, 5) + centre) * s);
  b2Body* ball = world.CreateBody(&ball_def);
  b2CircleShape circle;
  circle.m_radius = Arg(argv, 7) * s;
  b2FixtureDef ball_fixture;
  ball_fixture.shape = &circle;
  ball_fixture.density = Arg(argv, 8);
  ball_fixture.friction = 0.2f;
  ball->CreateFixture(&ball_fixture);
  b2Body* box = Box(world, s, Arg(argv, 13), Arg(argv, 14), Arg(argv, 15), Arg(argv, 16));

  ball->ApplyLinearImpulse(b2Vec2(Arg(argv, 11), Arg(argv, 12)), b2Vec2(Arg(argv, 9) * s, Arg(argv, 10) * s), true);
  for (int step = 1; step <= steps; ++step) {
    world.Step(1.0f / 60.0f, 10, 10);
    const b2Vec2 p = ball->GetPosition();
    const b2Vec2 v = ball->GetLinearVelocity();
    std::printf("p %d %.4f %.4f %.4f %.4f\n", step, static_cast<double>(p.x / s), static_cast<double>(p.y / s),
                static_cast<double>(v.x / s) / 60.0, static_cast<double>(v.x / s));
  }

  const double x1 = Real(argv, 17), y1 = Real(argv, 18), x2 = Real(argv, 19), y2 = Real(argv, 20);
  b2RayCastInput input;
  input.p1.Set(static_cast<float>(x1 * s), static_cast<float>(y1 * s));
  input.p2.Set(static_cast<float>(x2 * s), static_cast<float>(y2 * s));
  input.maxFraction = 1.0f;
  b2RayCastOutput output;
  if (box->GetFixtureList()->RayCast(&output, input, 0)) {
    const double f = output.fraction;
    std::printf("ray %.4f %.4f %.4f %.4f %.4f\n", static_cast<double>(output.normal.x),
                static_cast<double>(output.normal.y), (x2 - x1) * f + x1, (y2 - y1) * f + y1, f);
  }
  return 0;
}

int Pendulum(int argc, char** argv) {
  if (argc != 13) {
    std::fprintf(stderr, "usage: bare_box2d pendulum SCALE GRAVITY_Y STEPS EVERY PIVOT_X PIVOT_Y PIVOT_HALF BOB_X "
                         "BOB_Y RADIUS DENSITY\n");
    return 2;
  }
  const float s = Arg(argv, 2);
  const int steps = std::atoi(argv[4]), every = std::atoi(argv[5]);
  const float pivot_x = Arg(argv, 6) * s, pivot_y = Arg(argv, 7) * s, half = Arg(argv, 8) * s;
  b2World world(b2Vec2(0.0f, Arg(argv, 3)));
  b2BodyDef pivot_def;
  pivot_def.position.Set(pivot_x, pivot_y);
  b2Body* pivot = world.CreateBody(&pivot_def);
  b2PolygonShape box;
  box.SetAsBox(half, half);
  b2FixtureDef pivot_fixture;
  pivot_fixture.shape = &box;
  pivot->CreateFixture(&pivot_fixture);

  b2BodyDef bob_def;
  bob_def.type = b2_dynamicBody;
  bob_def.position.Set(Arg(argv, 9) * s, Arg(argv, 10) * s);
  b2Body* bob = world.CreateBody(&bob_def);
  b2CircleShape circle;
  circle.m_radius = Arg(argv, 11) * s;
  b2FixtureDef bob_fixture;
  bob_fixture.shape = &circle;
  bob_fixture.density = Arg(argv, 12);
  bob_fixture.friction = 0.2f;
  bob->CreateFixture(&bob_fixture);

  b2RevoluteJointDef hinge;
  hinge.Initialize(pivot, bob, b2Vec2(pivot_x, pivot_y));
  auto* joint = static_cast<b2RevoluteJoint*>(world.CreateJoint(&hinge));
  for (int step = 1; step <= steps; ++step) {
    world.Step(1.0f / 60.0f, 10, 10);
    if (step % every == 0) std::printf("angle %d %.4f\n", step, static_cast<double>(joint->GetJointAngle()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "impulse") return Impulse(argc, argv);
  if (argc > 1 && std::string_view(argv[1]) == "pendulum") return Pendulum(argc, argv);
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

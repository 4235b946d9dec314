// A chain of 100 links (circles of 0.4 m, 0.8 m apart) hanging from a static pivot by revolute joints, stepped at
// 1/60 s with 10 and 10 iterations, every joint's angle read after each step: made and read through the joint
// table and CPhysicsJoint::GetValue, beside the same chain on Box2D alone read with GetJointAngle. Also the
// making and deleting of the 100 joints, beside Box2D's CreateJoint and DestroyJoint.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "core/runtime.h"
#include "physics/joints.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

namespace {

using namespace zt;

constexpr int kLinks = 100;
constexpr int32_t kAngle = 8;

b2Body* Link(b2World& world, int k) {
  b2BodyDef def;
  def.type = k == 0 ? b2_staticBody : b2_dynamicBody;
  def.position.Set(10.0f + 0.8f * static_cast<float>(k), 10.0f);
  b2Body* body = world.CreateBody(&def);
  b2CircleShape circle;
  circle.m_radius = 0.4f;
  b2FixtureDef fixture;
  fixture.shape = &circle;
  fixture.density = 1.0f;
  fixture.filter.maskBits = 0;  // links pass through each other, as objects without collision events do
  body->CreateFixture(&fixture);
  return body;
}

b2Vec2 Between(int k) { return b2Vec2(10.0f + 0.8f * (static_cast<float>(k) - 0.5f), 10.0f); }

// The runtime's chain: bodies held by physics objects, joints made and read through the table.
struct RuntimeChain {
  RoomPhysicsWorld world{0.1f, 60};
  std::vector<std::unique_ptr<CPhysicsObject>> links;
  std::vector<int32_t> joints;
  RuntimeChain() {
    world.SetGravity(0, 10);
    for (int k = 0; k < kLinks; ++k) {
      links.push_back(std::make_unique<CPhysicsObject>(&world, Link(world.world(), k), 0.0f, 0.0f, -1));
    }
  }
  void Join() {
    for (int k = 1; k < kLinks; ++k) {
      const b2Vec2 at = Between(k);
      joints.push_back(CreateRevoluteJoint(world, {*links[k - 1], *links[k]}, at.x, at.y, 0, 0, false, 0, 0, false,
                                           false));
    }
  }
  void Unjoin() {
    for (const int32_t id : joints) DeletePhysicsJoint(id);
    joints.clear();
  }
  ~RuntimeChain() {
    Unjoin();
    for (auto& link : links) link.reset();
  }
};

struct BareChain {
  b2World world{b2Vec2(0, 10)};
  std::vector<b2Body*> links;
  std::vector<b2RevoluteJoint*> joints;
  BareChain() {
    for (int k = 0; k < kLinks; ++k) links.push_back(Link(world, k));
  }
  void Join() {
    for (int k = 1; k < kLinks; ++k) {
      b2RevoluteJointDef def;
      def.Initialize(links[k - 1], links[k], Between(k));
      joints.push_back(static_cast<b2RevoluteJoint*>(world.CreateJoint(&def)));
    }
  }
  void Unjoin() {
    for (b2RevoluteJoint* j : joints) world.DestroyJoint(j);
    joints.clear();
  }
};

void BM_ChainStepAndRead(benchmark::State& state) {
  RuntimeScope runtime;
  RuntimeChain chain;
  chain.Join();
  float sum = 0;
  for (auto _ : state) {
    chain.world.Step(60, false);
    for (const int32_t id : chain.joints) sum += FindPhysicsJoint(id)->GetValue(kAngle);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ChainStepAndRead)->Iterations(600);

void BM_BareChainStepAndRead(benchmark::State& state) {
  BareChain chain;
  chain.Join();
  float sum = 0;
  for (auto _ : state) {
    chain.world.Step(1.0f / 60.0f, 10, 10);
    chain.world.ClearForces();
    for (b2RevoluteJoint* j : chain.joints) sum += j->GetJointAngle();
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BareChainStepAndRead)->Iterations(600);

void BM_ChainJoinAndDelete(benchmark::State& state) {
  RuntimeScope runtime;
  RuntimeChain chain;
  for (auto _ : state) {
    chain.Join();
    chain.Unjoin();
  }
}
BENCHMARK(BM_ChainJoinAndDelete);

void BM_BareChainJoinAndDelete(benchmark::State& state) {
  BareChain chain;
  for (auto _ : state) {
    chain.Join();
    chain.Unjoin();
  }
}
BENCHMARK(BM_BareChainJoinAndDelete);

}  // namespace

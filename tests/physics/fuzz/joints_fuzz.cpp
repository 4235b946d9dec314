// Fuzzes joints and debug drawing: the input is a program of operations on a world of bodies: bodies made and
// destroyed, joints of every kind made between any two of them (one body twice included) with values that may
// be no numbers, huge or 0, values read and written by any id, motors switched, joints and gear joints
// deleted, steps, debug drawings of the world and of bodies, and the world destroyed and made again. Nothing
// may reach a library assertion or a sanitizer report.
//
//   build/test/tests/physics/joints_fuzz -runs=100000 tests/physics/fuzz/corpus
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "physics/debug_draw.h"
#include "physics/joints.h"
#include "physics/physics_test_support.h"

namespace {

using namespace zt;

// Turns each fuzz input into at most 200 operations on a physics world and leaves failures to the
// assertions and sanitizers, since no result is compared. The runtime and the suite are set up
// once for the process; each input then gets its own Harness, which must go through Start, Run and
// Finish in that order. Run picks the operations, and the helpers draw bodies, joint ids and
// numbers from the same bytes. The lists of instances and joint ids only grow, so later operations
// also meet bodies and joints that are already gone.
class NullOutput final : public PhysicsDrawOutput {
 public:
  void SetColour(uint32_t) override {}
  void Line(float, float, float, float) override {}
  void Triangle(float, float, float, float, float, float, bool) override {}
  void Ellipse(float, float, float, float, bool) override {}
};

class Harness final : public testing_support::PhysicsTest {
 public:
  static void Once() { SetUpTestSuite(); }
  void TestBody() override {}
  void Start() {
    SetUp();
    SetPhysicsDrawOutput(&output_);
    NewWorld(0.1f, 60, 10.0f);
  }
  void Finish() {
    // The registered pointer is to a member of this harness, which lives for one input only, so it
    // is cleared while the harness still exists.
    SetPhysicsDrawOutput(nullptr);
    TearDown();
  }
  void Run(FuzzedDataProvider& in);

 private:
  float Value(FuzzedDataProvider& in) {
    static constexpr float kOdd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), 0.0f, 1e30f, -1e30f, 1e-30f, -1.0f};
    // About half the draws come from the odd table, the rest from -100 to 100. Once the input is
    // used up the provider gives the low end of a range: ConsumeBool is then false and the result
    // is -100.
    if (in.ConsumeBool()) return kOdd[in.ConsumeIntegralInRange<size_t>(0, std::size(kOdd) - 1)];
    return in.ConsumeFloatingPointInRange<float>(-100.0f, 100.0f);
  }
  CPhysicsObject* AnyBody(FuzzedDataProvider& in) {
    if (instances_.empty()) return nullptr;
    CInstance* i = instances_[in.ConsumeIntegralInRange<size_t>(0, instances_.size() - 1)];
    CPhysicsObject* p = GetPhysicsObject(i);
    // An instance stays listed after its physics object is destroyed, so a pick may have no body;
    // callers must take null.
    return p != nullptr && p->body() != nullptr ? p : nullptr;
  }
  int32_t AnyJoint(FuzzedDataProvider& in) {
    // One draw in eight, and every draw while the list is empty, is a raw id that may belong to no
    // joint; -2 to 0 never do, as ids count from 1. The other draws come from the list, which
    // keeps deleted ids.
    if (joints_.empty() || in.ConsumeIntegralInRange(0, 7) == 0) return in.ConsumeIntegralInRange(-2, 40);
    return joints_[in.ConsumeIntegralInRange<size_t>(0, joints_.size() - 1)];
  }
  void AddBody(FuzzedDataProvider& in);
  void Join(FuzzedDataProvider& in);

  NullOutput output_;
  std::vector<CInstance*> instances_;
  std::vector<int32_t> joints_;
};

void Harness::AddBody(FuzzedDataProvider& in) {
  // The list never shrinks, so after eight instances this operation does nothing for the rest of
  // the input, even if their bodies are gone. Its size also gives each object a distinct name,
  // obj_0 to obj_7.
  if (instances_.size() >= 8) return;
  CInstance* i = room_.Create(Object("obj_" + std::to_string(instances_.size())));
  i->SetX(in.ConsumeFloatingPointInRange<float>(0, 640));
  i->SetY(in.ConsumeFloatingPointInRange<float>(0, 480));
  instances_.push_back(i);
  CPhysicsFixture fixture;
  const float size = in.ConsumeFloatingPointInRange<float>(0.05f, 3.0f);
  if (in.ConsumeBool()) {
    fixture.SetCircleShape(size);
  } else {
    fixture.SetBoxShape(size, in.ConsumeFloatingPointInRange<float>(0.05f, 3.0f));
  }
  fixture.density = in.ConsumeBool() ? 0.0f : 1.0f;
  try {
    BindFixture(world_.get(), fixture, i, in.ConsumeFloatingPointInRange<float>(-20, 20), 0, false);
  } catch (const ZTScriptException&) {
  }
}

void Harness::Join(FuzzedDataProvider& in) {
  CPhysicsObject* a = AnyBody(in);
  CPhysicsObject* b = AnyBody(in);
  // Both pointers are dereferenced below, so both bodies must exist. They may be one and the same
  // body, which is left to the joint functions to refuse.
  if (a == nullptr || b == nullptr || world_ == nullptr) return;
  RoomPhysicsWorld& w = *world_;
  const JointBodies both{*a, *b};
  int32_t id = -1;
  switch (in.ConsumeIntegralInRange(0, 8)) {
    case 0: id = CreateDistanceJoint(w, both, Value(in), Value(in), Value(in), Value(in), in.ConsumeBool()); break;
    case 1:
      id = CreateRopeJoint(w, both, Value(in), Value(in), Value(in), Value(in), Value(in), in.ConsumeBool());
      break;
    case 2:
      id = CreateRevoluteJoint(w, both, Value(in), Value(in), Value(in), Value(in), in.ConsumeBool(), Value(in),
                               Value(in), in.ConsumeBool(), in.ConsumeBool());
      break;
    case 3:
      id = CreatePrismaticJoint(w, both, Value(in), Value(in), Value(in), Value(in), Value(in), Value(in),
                                in.ConsumeBool(), Value(in), Value(in), in.ConsumeBool(), in.ConsumeBool());
      break;
    case 4:
      id = CreatePulleyJoint(w, both, Value(in), Value(in), Value(in), Value(in), Value(in), Value(in), Value(in),
                             Value(in), Value(in), in.ConsumeBool());
      break;
    case 5:
      id = CreateWheelJoint(w, both, Value(in), Value(in), Value(in), Value(in), in.ConsumeBool(), Value(in),
                            Value(in), Value(in), Value(in), in.ConsumeBool());
      break;
    case 6: id = CreateWeldJoint(w, both, Value(in), Value(in), Value(in), Value(in), Value(in), in.ConsumeBool()); break;
    case 7:
      id = CreateFrictionJoint(w, both, Value(in), Value(in), Value(in), Value(in), in.ConsumeBool());
      break;
    default: {
      // The two joints need not be attached to a and b, and may be of any kind or the same joint
      // twice; only ids that find nothing are held back here.
      CPhysicsJoint* j1 = FindPhysicsJoint(AnyJoint(in));
      CPhysicsJoint* j2 = FindPhysicsJoint(AnyJoint(in));
      if (j1 != nullptr && j2 != nullptr) id = CreateGearJoint(w, both, *j1, *j2, Value(in));
      break;
    }
  }
  // A refused joint answers -1, so only joints really made are listed.
  if (id > 0) joints_.push_back(id);
}

void Harness::Run(FuzzedDataProvider& in) {
  for (int n = 0; n < 200 && in.remaining_bytes() > 0; ++n) {
    switch (in.ConsumeIntegralInRange(0, 12)) {
      case 0: AddBody(in); break;
      case 1:
      case 2: Join(in); break;
      case 3: DeletePhysicsJoint(AnyJoint(in)); break;
      case 4:
        // Value ids run from 0 to 24, so -2 to 27 goes past both ends.
        if (CPhysicsJoint* j = FindPhysicsJoint(AnyJoint(in))) j->GetValue(in.ConsumeIntegralInRange(-2, 27));
        break;
      case 5:
        if (CPhysicsJoint* j = FindPhysicsJoint(AnyJoint(in))) j->SetValue(in.ConsumeIntegralInRange(-2, 27), Value(in));
        break;
      case 6:
        if (CPhysicsJoint* j = FindPhysicsJoint(AnyJoint(in))) j->EnableMotor(in.ConsumeBool());
        break;
      case 7:
        if (world_ != nullptr) {
          world_->update_speed = in.ConsumeIntegralInRange(-5, 240);
          world_->Step(60, true);
        }
        break;
      case 8:
        if (world_ != nullptr) world_->DrawDebug(in.ConsumeIntegral<int32_t>());
        break;
      case 9:
        if (CPhysicsObject* p = AnyBody(in)) p->DebugDraw(10);
        break;
      case 10:
        if (!instances_.empty()) {
          DestroyPhysicsObjectOfInstance(instances_[in.ConsumeIntegralInRange<size_t>(0, instances_.size() - 1)]);
        }
        break;
      case 11:
        // The old world goes before the new one is made, and its joints go with it. joints_ keeps
        // their ids, so later operations look up joints of a world that is gone.
        world_.reset();
        NewWorld(in.ConsumeFloatingPointInRange<float>(0.01f, 1.0f), 60, in.ConsumeFloatingPointInRange<float>(-20, 20));
        break;
      default:
        // Bodies are put anywhere within reach (scripts cannot put them at positions that are no numbers).
        if (CPhysicsObject* p = AnyBody(in)) {
          const float x = in.ConsumeFloatingPointInRange<float>(-100, 100);
          const float y = in.ConsumeFloatingPointInRange<float>(-100, 100);
          p->body()->SetTransform(b2Vec2(x, y), in.ConsumeFloatingPointInRange<float>(-10, 10));
        }
        break;
    }
  }
}

}  // namespace

// One runtime for the fuzzer's life, as the test suite has one for its run; each input sets up and tears down
// a test's VM, objects and world in it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Static, so it outlives this call and lasts until the process exits; the suite's set-up comes
  // after it.
  static RuntimeScope runtime;
  Harness::Once();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Harness harness;
  harness.Start();
  harness.Run(in);
  harness.Finish();
  return 0;
}

// Particle-system tracks over the real particle system in an entered room: each key runs a system of its own
// asset, stepped by the track alone, the systems go with their keys and with the sequence instance, and a wrap
// fires the bursts of an asset's burst emitters again before the step.
#include <gtest/gtest.h>

#include <string>

#include "particles/particle_test_support.h"
#include "particles/particles.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/playback.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/sequences.h"
#include "stdlib/json.h"
#include "track_builders.h"

namespace zt {
namespace {

using testing::AddKeyframe;

class ParticleTrackTest : public testing_support::ParticlesTest {
 protected:
  // The archive readers stay unregistered here: the reader tests in this binary register them once.
  static void SetUpTestSuite() {}
  void SetUp() override {
    ParticlesTest::SetUp();
    RegisterBuiltinFamily(kSequencePrototypesFamily);
    sequence_ = NewSequenceResource();
    sequence_->loopmode = kPlayLoop;
    sequence_->length = 40;
    sequence_->playbackSpeed = 1;
    sequence_->playbackSpeedType = ImageSpeedType::PerGameFrame;
    track_ = new CSequenceParticleTrack();
    sequence_->AddTrack(track_);
  }
  // An asset of one burst emitter of `count` long-lived particles, due at once.
  static int32_t BurstAsset(int32_t count) {
    const std::string json = R"({"emitters": [{"mode": 1, "number": )" + std::to_string(count) +
                             R"(, "parttype": {"life_min": 1000, "life_max": 1000}}]})";
    const ztval description = F_JsonParse(nullptr, QXString::FromStdString(std::string(json)), std::nullopt, false);
    return ParticleAssetIndexOfValue(Call("particle_add", {description}));
  }
  void Key(float frame, int32_t asset) {
    auto* key = new CParticleTrackKey(nullptr);
    key->particleSystemIndex = asset;
    AddKeyframe(track_, frame, 10, key);
  }
  void Start() {
    instance_ = CreateSequenceInstance();
    instance_->state.sequence_index = sequence_->index();
    instance_->state.started = true;
  }
  // One evaluation with the head moved from `previous` to `head`, as the room step makes it.
  void Step(float head, float previous, const Matrix44& transform = Matrix44{}) {
    instance_->state.previous_head_position = previous;
    instance_->state.head_position = head;
    EvalStackPush on_stack(sequence_);
    ApplyInstanceTracks(nullptr, sequence_, instance_, transform);
  }
  int32_t RunningSystem() const { return instance_->rootNode->assetValue; }
  static RParticleSystem* Running(int32_t id) { return GetParticleSystemInstance(id); }
  // The age of the system's first particle: how many steps it has made since the burst at its making.
  static int32_t FirstAge(int32_t id) { return Running(id)->emitters.at(0)->particles.at(0).age; }

  CSequence* sequence_ = nullptr;
  CSequenceParticleTrack* track_ = nullptr;
  CSequenceInstance* instance_ = nullptr;
};

TEST_F(ParticleTrackTest, EachKeyRunsItsOwnSystemSteppedByTheTrack) {
  const int32_t three = BurstAsset(1), four = BurstAsset(2);
  Key(0, three);
  Key(10, four);
  Key(20, -1);
  AddKeyframe<CParticleTrackKey>(track_, 30, 10, nullptr);
  Start();
  Step(1, 0, TranslationMatrix(4, 5));
  Step(2, 1, TranslationMatrix(4, 5));
  const int32_t first = RunningSystem();
  RParticleSystem* system = Running(first);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->asset_index, three);
  // The room neither updates nor draws it; the track stepped it twice.
  EXPECT_EQ(system->flags & (kSystemAutoUpdate | kSystemAutoDraw), 0u);
  EXPECT_EQ(FirstAge(first), 2);

  // Held, so that the system's going shows on it (its id may be given to the next one).
  system->AddRef();
  Step(11, 10);
  EXPECT_EQ(system->id, -1);
  system->Release();
  const int32_t second = RunningSystem();
  ASSERT_NE(Running(second), nullptr);
  EXPECT_EQ(Running(second)->asset_index, four);
  EXPECT_EQ(Running(second)->flags & (kSystemAutoUpdate | kSystemAutoDraw), 0u);
  EXPECT_EQ(FirstAge(second), 1);

  // A negative asset index, then a key without a payload: the system goes and none is made.
  RParticleSystem* held = Running(second);
  held->AddRef();
  Step(21, 20);
  EXPECT_EQ(held->id, -1);
  held->Release();
  Step(31, 30);
  EXPECT_EQ(RunningSystem(), 0);
  // Released with the instance.
  Step(1, 0);
  RParticleSystem* third = Running(RunningSystem());
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->asset_index, three);
  third->AddRef();
  DestroySequenceInstance(instance_);
  EXPECT_EQ(third->id, -1);
  third->Release();
}

TEST_F(ParticleTrackTest, AWrapRefiresTheBurstsOfTheAssetsBurstEmittersBeforeTheStep) {
  Key(0, BurstAsset(12));
  Start();
  Step(1, 0);
  const int32_t id = RunningSystem();
  ASSERT_EQ(Running(id)->CountParticles(), 12);  // the burst at the making
  Step(2, 1);
  EXPECT_EQ(Running(id)->CountParticles(), 12);
  instance_->state.wrapped_this_step = true;
  Step(3, 2);
  const std::vector<SParticle>& particles = Running(id)->emitters.at(0)->particles;
  ASSERT_EQ(particles.size(), 24u);
  // The new burst was stepped once with the rest.
  EXPECT_EQ(particles.back().age, 1);
  EXPECT_EQ(particles.front().age, 3);
}

}  // namespace
}  // namespace zt

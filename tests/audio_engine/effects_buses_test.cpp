// Effects (factory, smoothing, gain, EQ) and buses (ids, gain, emitters, the bus mix).
#include <cmath>
#include <limits>
#include <vector>

#include "audio_engine/audio_effects.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

// Passes the kind on as a plain number, so a test can also ask for one the factory does not know
// and get null back.
std::shared_ptr<AudioEffect> Make(AudioEngine& engine, AudioEffectKind kind, std::vector<double> parameters) {
  return CreateAudioEffect(static_cast<int32_t>(kind), parameters, {48000, 2}, engine.counters, engine.hooks);
}

TEST_F(AudioTest, AGainChangeGlidesThroughTheSmoother) {
  auto gain = Make(*engine_, AudioEffectKind::Gain, {0, 1});
  gain->SetParameter(1, 0.0);
  std::vector<float> samples(100, 1.0f);
  gain->Process(samples.data(), 1, 100);
  // The smoother steps before it scales a frame. Each step keeps 0.97416 of the distance to the
  // target 0, so frame 0 already holds 0.974 and frame 99 has had 100 steps, not 99.
  EXPECT_NEAR(samples[99], std::pow(0.9741597840043463, 100), 1e-6);
  EXPECT_NEAR(samples[99], 0.073, 0.001);
  EXPECT_GT(samples[0], 0.97f);
}

TEST_F(AudioTest, BypassAndClamping) {
  const struct {
    double bypass;
    bool bypassed;
  } cases[] = {{0.0001, true}, {-3, false}, {0, false}, {1, true}};
  for (const auto& c : cases) {
    auto gain = Make(*engine_, AudioEffectKind::Gain, {c.bypass, 0.5});
    // Any value above 0 counts as bypass, even 0.0001, while -3 acts like 0.
    EXPECT_EQ(gain->bypass(), c.bypassed) << c.bypass;
    float sample = 1.0f;
    gain->Process(&sample, 1, 1);
    // The gain is 0.5 from the first frame on, so a sample that is still exactly 1.0 shows that
    // the effect was skipped.
    EXPECT_EQ(sample == 1.0f, c.bypassed) << c.bypass;
  }
  auto negative = Make(*engine_, AudioEffectKind::Gain, {0, -2});
  EXPECT_EQ(static_cast<GainEffect&>(*negative).gain().target(), 0.0);
  EXPECT_EQ(Make(*engine_, static_cast<AudioEffectKind>(12), {}), nullptr);
  // NaN falls back to the lower bound.
  EXPECT_EQ(ClampParameter(std::nan(""), 1, 100), 1);
}

TEST(ParameterRamps, AStraightLineOver720Frames) {
  ParameterRamp ramp(0.0f);
  ramp.Set(1.0f);
  float value = 0;
  // Each step adds 1/720, so frame 360 is near 0.5. Rounding may leave frame 720 slightly off; the
  // 721st call must return the target exactly.
  for (int frame = 1; frame <= 721; ++frame) {
    value = ramp.Next();
    if (frame == 360) {
      EXPECT_NEAR(value, 0.5f, 1e-5f);
    }
    if (frame == 720) {
      EXPECT_NEAR(value, 1.0f, 1e-5f);
    }
  }
  EXPECT_EQ(value, 1.0f);
}

TEST_F(AudioTest, EffectIdsCountUpAndTheEQSkipsFreedSlots) {
  auto eq_effect = Make(*engine_, AudioEffectKind::EQ, {0});
  auto half = Make(*engine_, AudioEffectKind::Gain, {0, 0.5});
  EXPECT_EQ(half->id(), eq_effect->id() + 1);
  auto& eq = static_cast<EQEffect&>(*eq_effect);
  eq.SetSlot(0, half);
  // The smoother starts at 0.5: every frame is halved.
  float samples[4] = {1, 1, 1, 1};
  eq.Process(samples, 2, 2);
  EXPECT_NEAR(samples[3], 0.5f, 1e-6f);
  eq.SetParameter(0, 1);  // bypassed: the slot still runs, the dry input comes back
  eq.Process(samples, 2, 2);
  // The input was already 0.5 from the pass before; 0.25 would mean that the slot's output got
  // through the bypass.
  EXPECT_NEAR(samples[0], 0.5f, 1e-6f);
  // This pointer is the last owner: an EQ slot does not keep its effect alive, unlike a bus slot.
  half.reset();  // freed: the slot is skipped
  eq.SetParameter(0, 0);
  eq.Process(samples, 2, 2);
  EXPECT_NEAR(samples[0], 0.5f, 1e-6f);
}

TEST(AudioBuffers, ResizeKeepsAtLeastOneZeroedSample) {
  const HostHooks hooks = DefaultHostHooks();
  AudioBuffer buffer(hooks);
  buffer.Resize(2, 4);
  buffer.data()[7] = 3.0f;
  // An empty size is raised to one channel and one frame, so data()[0] can be read. Growing back
  // to 8 samples must not bring back the 3.0 at index 7.
  buffer.Resize(0, 0);
  EXPECT_EQ(buffer.channels(), 1);
  EXPECT_EQ(buffer.frames(), 1);
  EXPECT_EQ(buffer.data()[0], 0.0f);
  buffer.Resize(2, 4);
  EXPECT_EQ(buffer.data()[7], 0.0f);
}

TEST_F(AudioTest, BusIdsGainAndEmitters) {
  AudioBusManager& buses = *engine_->bus_manager;
  EXPECT_EQ(buses.main_bus().GetId(), 0);
  const int32_t first = buses.CreateBus();
  EXPECT_EQ(first, 1);
  int emitter = 0;
  buses.AttachEmitter(&emitter, nullptr, *buses.FindBus(first));
  // The destroyed bus hands its emitters to the main bus, and its id is not given out again: the
  // next bus gets 2.
  buses.DestroyBus(buses.FindBus(first));
  EXPECT_EQ(buses.CreateBus(), 2);
  EXPECT_EQ(buses.FindBus(first), nullptr);
  ASSERT_EQ(buses.main_bus().GetEmitters().size(), 1u);
  EXPECT_EQ(buses.main_bus().GetEmitters()[0], &emitter);
  buses.DestroyBus(&buses.main_bus());  // the main bus stays
  EXPECT_EQ(buses.FindBus(0), &buses.main_bus());

  AudioBus& bus = *buses.FindBus(2);
  const struct {
    double gain, stored;
  } gains[] = {{-3, 0}, {std::numeric_limits<double>::infinity(), 1.7976931348623157e308}, {std::nan(""), 0}, {0.5, 0.5}};
  // SetGain returns what it stored. The 0.5 row comes last because GetGain is compared with it
  // afterwards.
  for (const auto& g : gains) EXPECT_EQ(bus.SetGain(g.gain), g.stored);
  EXPECT_EQ(bus.GetGain(), 0.5);
}

TEST_F(AudioTest, ABusRunsItsEffectsOnlyWithEmittersAndABypassedBusStillAdds) {
  AudioBusManager& buses = *engine_->bus_manager;
  AudioBus& bus = *buses.FindBus(buses.CreateBus());
  const int32_t effect_id = buses.CreateEffect(static_cast<int32_t>(AudioEffectKind::Gain), std::vector<double>{0, 0.0},
                                               {48000, 1});
  buses.SetEffect(bus, 0, buses.GetEffect(effect_id));
  auto run = [&] {
    // The buffers are prepared before the input is written, so each run mixes one mono frame of
    // 1.0.
    buses.PrepareBuffers(1, 1, 1);
    bus.buffer().data()[0] = 1.0f;
    float out = 0.0f;
    buses.MixBuses(&out, 1, 1);
    return out;
  };
  EXPECT_NEAR(run(), 1.0f, 1e-6f);  // no emitters: nothing runs, the buffer adds as it is
  int emitter = 0;
  buses.AttachEmitter(&emitter, nullptr, bus);
  EXPECT_LT(run(), 1e-30f);  // the gain effect holds 0
  bus.SetBypass(true);
  EXPECT_NEAR(run(), 1.0f, 1e-6f);
  bus.SetBypass(false);
  buses.DestroyEffect(effect_id);  // the slot still holds it
  EXPECT_LT(run(), 1e-30f);
}

}  // namespace
}  // namespace zt::testing

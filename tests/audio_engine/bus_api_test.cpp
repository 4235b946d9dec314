// The bus and effect calls of the flat API over a started engine on the null device (48 kHz stereo).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "audio_engine/device.h"
#include "audio_engine/audio_effects.h"
#include "audio_engine/biquad_filters.h"
#include "audio_engine/mixer.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

// Emitter records as the bus manager reaches them through its emitter link.
struct FakeEmitter {
  int32_t index = 0;
  bool active = true;
  AudioBus* bus = nullptr;
};
void PointAt(void* emitter, AudioBus& bus) { static_cast<FakeEmitter*>(emitter)->bus = &bus; }
int32_t ActiveIndex(const void* emitter) {
  const auto* record = static_cast<const FakeEmitter*>(emitter);
  return record->active ? record->index : -1;
}

class BusApiTest : public EngineApiTest {
 protected:
  void SetUp() override {
    EngineApiTest::SetUp();
    ASSERT_EQ(QXAL_Init(0, 0), kQXALOk);
    ASSERT_EQ(QXAL_BusCreate(&bus_), kQXALOk);
  }
  AudioBusManager& buses() { return *engine().bus_manager; }
  void ExpectError(int32_t result, int32_t code, const char* text) {
    EXPECT_EQ(result, code);
    EXPECT_STREQ(QXAL_GetLastError(), text);
  }
  // One pass of the bus mix with the main bus's buffer holding value in every sample; the output's first
  // sample.
  float MixMain(float value, int32_t frames = 1) {
    buses().PrepareBuffers(2, 2, frames);
    std::fill_n(buses().main_bus().buffer().data(), 2 * frames, value);
    std::vector<float> out(2 * static_cast<size_t>(frames), 0.0f);
    buses().MixBuses(out.data(), 2, frames);
    return out.back();
  }
  int32_t Effect(AudioEffectKind kind, std::vector<double> block) {
    int32_t id = -1;
    EXPECT_EQ(QXAL_EffectCreate(static_cast<int32_t>(kind), block.data(), &id), kQXALOk);
    return id;
  }
  int32_t bus_ = -1;
};

TEST_F(EngineApiTest, BusCallsWithoutAnEngine) {
  EXPECT_EQ(QXAL_BusFree(0), kQXALNotAllowed);
  EXPECT_STREQ(QXAL_GetLastError(), "Cannot free main audio bus\n");
  EXPECT_EQ(QXAL_BusFree(3), kQXALOk);  // nothing to free
  EXPECT_EQ(QXAL_EffectFree(3), kQXALOk);
  int32_t out = 0;
  double value = 0;
  const double block[7] = {};
  const int32_t missing[] = {QXAL_BusCreate(&out), QXAL_BusGetParameter(1, 0, &value), QXAL_BusSetParameter(1, 0, 1),
                             QXAL_BusGetEffect(1, 0, &out), QXAL_BusSetEffect(1, 0, 0), QXAL_BusClearEffect(1, 0),
                             QXAL_BusGetNumEmitters(1, &out), QXAL_BusGetEmitters(1, &out, 1),
                             QXAL_BusClearEmitters(1), QXAL_EffectCreate(2, block, &out),
                             QXAL_EffectSetParameter(0, 1, 1), QXAL_EffectSetSubEffect(0, 0, 1)};
  for (int32_t result : missing) EXPECT_EQ(result, kQXALMissing);
  EXPECT_STREQ(QXAL_GetLastError(), "Audio mixer has not been initialised\n");
  // Null outs are tested before anything else.
  EXPECT_EQ(QXAL_BusCreate(nullptr), kQXALNullArgument);
  EXPECT_EQ(QXAL_BusGetEmitters(1, nullptr, 4), kQXALNullArgument);
  EXPECT_EQ(QXAL_EffectCreate(2, block, nullptr), kQXALNullArgument);
}

TEST_F(BusApiTest, ParametersAndUnknownHandles) {
  ExpectError(QXAL_BusSetParameter(bus_, 2, 1.0), kQXALNotAllowed, "Attempted to set unknown bus parameter\n");
  double value = -1;
  ExpectError(QXAL_BusGetParameter(bus_, 2, &value), kQXALNotAllowed, "Attempted to get unknown bus parameter\n");
  const struct {
    int32_t parameter;
    double set, read;
  } cases[] = {{0, 0.5, 1.0}, {0, 0.0, 0.0}, {0, -2, 1.0}, {1, 0.25, 0.25}, {1, -3, 0.0}, {1, 0.1, 0.1f}};
  for (const auto& c : cases) {
    ASSERT_EQ(QXAL_BusSetParameter(bus_, c.parameter, c.set), kQXALOk);
    ASSERT_EQ(QXAL_BusGetParameter(bus_, c.parameter, &value), kQXALOk);
    EXPECT_EQ(value, c.read) << c.parameter << " " << c.set;  // the gain is stored as a float
  }
  EXPECT_TRUE(buses().FindBus(bus_)->bypass());

  ExpectError(QXAL_BusSetParameter(77, 0, 1), kQXALUnknownHandle, "Handle did not map to an existing audio bus\n");
  EXPECT_EQ(QXAL_BusSetEffect(bus_, 0, 999), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), "Handle did not map to an existing audio effect\n");
  ExpectError(QXAL_EffectSetParameter(999, 1, 1), kQXALUnknownHandle, "Handle did not map to an existing audio effect\n");

  ASSERT_EQ(QXAL_BusFree(bus_), kQXALOk);
  EXPECT_EQ(QXAL_BusFree(bus_), kQXALUnknownHandle);
  int32_t next = -1;
  ASSERT_EQ(QXAL_BusCreate(&next), kQXALOk);
  EXPECT_EQ(next, bus_ + 1);  // ids are never reused
}

TEST_F(BusApiTest, EffectSlots) {
  const int32_t gain = Effect(AudioEffectKind::Gain, {0, 0.5});
  int32_t in_slot = 7;
  ASSERT_EQ(QXAL_BusGetEffect(bus_, 3, &in_slot), kQXALOk);
  EXPECT_EQ(in_slot, -1);
  ASSERT_EQ(QXAL_BusSetEffect(bus_, 3, gain), kQXALOk);
  ASSERT_EQ(QXAL_BusSetEffect(bus_, 8, gain), kQXALOk);  // no such slot: nothing changes
  ASSERT_EQ(QXAL_BusGetEffect(bus_, 3, &in_slot), kQXALOk);
  EXPECT_EQ(in_slot, gain);
  ASSERT_EQ(QXAL_BusGetEffect(bus_, 8, &in_slot), kQXALOk);
  EXPECT_EQ(in_slot, -1);

  ExpectError(QXAL_BusClearEffect(bus_, 8), kQXALOutOfRange, "Attempted to clear a non-existent effect slot\n");
  EXPECT_EQ(QXAL_BusClearEffect(bus_, 3), kQXALOk);
  ExpectError(QXAL_BusClearEffect(bus_, 3), kQXALNotAllowed, "Attempted to clear an empty bus slot\n");
  EXPECT_EQ(QXAL_BusClearEffect(99, 8), kQXALOutOfRange);  // the slot is checked before the bus
  ASSERT_EQ(QXAL_BusGetEffect(bus_, 3, &in_slot), kQXALOk);
  EXPECT_EQ(in_slot, -1);
}

TEST_F(BusApiTest, AFreedEffectKeepsRunningInItsSlot) {
  const int32_t gain = Effect(AudioEffectKind::Gain, {0, 0.0});
  ASSERT_EQ(QXAL_BusSetEffect(0, 0, gain), kQXALOk);
  EXPECT_LT(MixMain(1.0f, 4800), 1e-6f);
  ASSERT_EQ(QXAL_EffectFree(gain), kQXALOk);
  ExpectError(QXAL_EffectSetParameter(gain, 1, 1.0), kQXALUnknownHandle,
              "Handle did not map to an existing audio effect\n");
  EXPECT_LT(MixMain(1.0f, 4800), 1e-6f);  // the slot still holds it at gain 0
  ASSERT_EQ(QXAL_BusClearEffect(0, 0), kQXALOk);
  EXPECT_NEAR(MixMain(1.0f), 1.0f, 1e-6f);
}

TEST_F(BusApiTest, EffectKindsOutsideTheTableStoreNothing) {
  const int32_t before = engine().counters.next_effect_id.load();
  const double block[7] = {};
  for (int32_t kind : {12, -1, 1 << 30}) {
    int32_t id = 55;
    ExpectError(QXAL_EffectCreate(kind, block, &id), kQXALOutOfRange, "Value does not map to an audio effect type\n");
    EXPECT_EQ(id, 55);
  }
  EXPECT_EQ(engine().counters.next_effect_id.load(), before);
  EXPECT_EQ(QXAL_EffectCreate(2, nullptr, nullptr), kQXALNullArgument);

  // Every kind is made for the open device: a filter's cutoff is bounded by 0.45 x 48 kHz.
  for (int32_t kind = 0; kind < kAudioEffectKindCount; ++kind) {
    std::vector<double> parameters(static_cast<size_t>(AudioEffectParameterCount(kind)), 0.5);
    int32_t id = -1;
    ASSERT_EQ(QXAL_EffectCreate(kind, parameters.data(), &id), kQXALOk) << kind;
    EXPECT_EQ(id, before + kind);
    EXPECT_NE(buses().GetEffect(id), nullptr);
  }
  const int32_t lpf = Effect(AudioEffectKind::LPF2, {0, 30000, 1});
  const auto& filter = static_cast<const BiquadEffect&>(*buses().GetEffect(lpf));
  EXPECT_EQ(filter.frequency(), 21600);
  ASSERT_EQ(QXAL_EffectSetParameter(lpf, 1, 5), kQXALOk);
  EXPECT_EQ(filter.frequency(), 10);
}

TEST_F(BusApiTest, SubEffectsOfAnEQ) {
  const int32_t eq = Effect(AudioEffectKind::EQ, {0});
  const int32_t gain = Effect(AudioEffectKind::Gain, {0, 0.0});
  ExpectError(QXAL_EffectSetSubEffect(gain, 0, eq), kQXALUnknownHandle,
              "Handle did not map to an existing audio EQ effect\n");
  ExpectError(QXAL_EffectSetSubEffect(eq, 8, gain), kQXALOutOfRange, "Attempted to set a non-existent effect slot\n");
  EXPECT_EQ(QXAL_EffectSetSubEffect(eq, -1, gain), kQXALOutOfRange);
  EXPECT_EQ(QXAL_EffectSetSubEffect(12345, 0, gain), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), "Handle did not map to an existing audio effect\n");

  ASSERT_EQ(QXAL_BusSetEffect(0, 0, eq), kQXALOk);
  ASSERT_EQ(QXAL_EffectSetSubEffect(eq, 5, gain), kQXALOk);
  EXPECT_LT(MixMain(1.0f, 4800), 1e-6f);
  ASSERT_EQ(QXAL_EffectSetParameter(eq, 0, 1), kQXALOk);  // bypassed: the dry input comes back
  EXPECT_NEAR(MixMain(1.0f), 1.0f, 1e-6f);
  ASSERT_EQ(QXAL_EffectSetParameter(eq, 0, 0), kQXALOk);
  ASSERT_EQ(QXAL_EffectFree(gain), kQXALOk);  // the EQ held it weakly: the slot empties
  EXPECT_NEAR(MixMain(1.0f), 1.0f, 1e-6f);
  ASSERT_EQ(QXAL_EffectSetSubEffect(eq, 5, gain), kQXALOk);  // a freed id names nothing: an empty slot
}

TEST_F(BusApiTest, EmittersOfABus) {
  buses().emitter_link = {PointAt, ActiveIndex};
  FakeEmitter emitters[4] = {{0}, {1}, {2}, {3}};
  AudioBus& bus = *buses().FindBus(bus_);
  for (int i : {3, 0, 2}) buses().AttachEmitter(&emitters[i], nullptr, bus);
  buses().AttachEmitter(&emitters[1], nullptr, buses().main_bus());
  emitters[2].active = false;

  int32_t count = 0;
  ASSERT_EQ(QXAL_BusGetNumEmitters(bus_, &count), kQXALOk);
  EXPECT_EQ(count, 3);
  int32_t listed[4] = {-9, -9, -9, -9};
  ASSERT_EQ(QXAL_BusGetEmitters(bus_, listed, 4), kQXALOk);
  EXPECT_EQ(std::vector<int32_t>(listed, listed + 4), (std::vector<int32_t>{0, 3, -9, -9}));  // table order
  std::fill_n(listed, 4, -9);
  ASSERT_EQ(QXAL_BusGetEmitters(bus_, listed, 1), kQXALOk);
  EXPECT_EQ(std::vector<int32_t>(listed, listed + 2), (std::vector<int32_t>{0, -9}));  // never past the capacity
  ASSERT_EQ(QXAL_BusGetEmitters(bus_, listed, -1), kQXALOk);

  ExpectError(QXAL_BusClearEmitters(0), kQXALNotAllowed, "Cannot clear emitters on the main audio bus\n");
  ExpectError(QXAL_BusClearEmitters(99), kQXALUnknownHandle, "Handle did not map to an existing audio bus\n");
  ASSERT_EQ(QXAL_BusClearEmitters(bus_), kQXALOk);
  for (const FakeEmitter& emitter : emitters) EXPECT_EQ(emitter.bus, &buses().main_bus()) << emitter.index;
  ASSERT_EQ(QXAL_BusGetNumEmitters(bus_, &count), kQXALOk);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(QXAL_BusGetNumEmitters(0, &count), kQXALOk);
  EXPECT_EQ(count, 4);

  // Freeing a bus moves its emitters the same way.
  int32_t other = -1;
  ASSERT_EQ(QXAL_BusCreate(&other), kQXALOk);
  buses().AttachEmitter(&emitters[1], &buses().main_bus(), *buses().FindBus(other));
  EXPECT_EQ(emitters[1].bus, buses().FindBus(other));
  ASSERT_EQ(QXAL_BusFree(other), kQXALOk);
  EXPECT_EQ(emitters[1].bus, &buses().main_bus());
}

// The same through the emitter calls: emitters moved onto a bus report it, and clearing or freeing the bus
// sends them back to the main bus.
TEST_F(BusApiTest, EmitterCallsSeeTheBusMoves) {
  int32_t emitters[3] = {-1, -1, -1};
  for (int32_t& e : emitters) ASSERT_EQ(QXAL_EmitterCreate(&e), kQXALOk);
  for (int32_t e : {emitters[2], emitters[0]}) ASSERT_EQ(QXAL_EmitterSetBus(e, bus_), kQXALOk);
  int32_t listed[3] = {-9, -9, -9};
  ASSERT_EQ(QXAL_BusGetEmitters(bus_, listed, 3), kQXALOk);
  EXPECT_EQ(std::vector<int32_t>(listed, listed + 3), (std::vector<int32_t>{emitters[0], emitters[2], -9}));
  ASSERT_EQ(QXAL_EmitterFree(emitters[0]), kQXALOk);  // a freed emitter goes back to the main bus
  std::fill_n(listed, 3, -9);
  ASSERT_EQ(QXAL_BusGetEmitters(bus_, listed, 3), kQXALOk);
  EXPECT_EQ(std::vector<int32_t>(listed, listed + 3), (std::vector<int32_t>{emitters[2], -9, -9}));

  ASSERT_EQ(QXAL_BusClearEmitters(bus_), kQXALOk);
  int32_t on = -1;
  ASSERT_EQ(QXAL_EmitterGetBus(emitters[2], &on), kQXALOk);
  EXPECT_EQ(on, 0);
  ASSERT_EQ(QXAL_EmitterSetBus(emitters[1], bus_), kQXALOk);
  ASSERT_EQ(QXAL_BusFree(bus_), kQXALOk);
  ASSERT_EQ(QXAL_EmitterGetBus(emitters[1], &on), kQXALOk);
  EXPECT_EQ(on, 0);
  int32_t count = 0;
  ASSERT_EQ(QXAL_BusGetNumEmitters(0, &count), kQXALOk);
  EXPECT_EQ(count, 3);
}

// A source still routed to a bus when the bus is freed (its emitter let go of it, or it was routed there
// directly) falls back to the main bus. Under ASan a stale route is a use after free in the next pass.
TEST_F(BusApiTest, SourcesOfAFreedBusFallBackToTheMainBus) {
  std::vector<float> samples(256, 0.25f);
  uint32_t buffer = 0;
  qxalGenBuffers(1, &buffer);
  qxalBufferData(buffer, AL_FORMAT_MONO_FLOAT32, samples.data(), static_cast<int32_t>(samples.size() * 4), 48000);
  const uint32_t voice = engine().voices[0];
  qxalSourcei(voice, AL_BUFFER, static_cast<int32_t>(buffer));
  qxalSourcei(voice, AL_LOOPING, 1);
  qxalSourcePlay(voice);
  ALCcontext_struct& context = *engine().context;
  {
    HostLock lock(engine().hooks, context.mutex);
    context.FindSource(voice)->bus = buses().FindBus(bus_);
  }
  ASSERT_EQ(QXAL_BusFree(bus_), kQXALOk);
  {
    HostLock lock(engine().hooks, context.mutex);
    EXPECT_EQ(context.FindSource(voice)->bus, &buses().main_bus());
  }
  std::vector<float> out(2 * 64, 0.0f);
  MixDevicePass(engine(), *engine().output_device, out.data(), 64, true);
  qxalSourceStopNow(voice);
}

// The game thread fills an EQ's slots over and over while the device thread mixes through them: each change
// must go under the bus lock the mix pass holds, which the ThreadSanitizer build checks. The loop makes no
// other call, so that no other lock orders the writes before the passes read them.
TEST_F(EngineApiTest, EqSlotChangesWhileTheDeviceMixesThroughThem) {
  GetAudioWorld().clock = SteadyClockNow;
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  const double eq_block[] = {0};
  int32_t eq = -1;
  ASSERT_EQ(QXAL_EffectCreate(static_cast<int32_t>(AudioEffectKind::EQ), eq_block, &eq), kQXALOk);
  int32_t bands[2] = {-1, -1};
  for (int32_t& band : bands) {
    const double block[] = {0, 1000, 1};
    ASSERT_EQ(QXAL_EffectCreate(static_cast<int32_t>(AudioEffectKind::LPF2), block, &band), kQXALOk);
  }
  ASSERT_EQ(QXAL_BusSetEffect(0, 0, eq), kQXALOk);
  std::vector<int16_t> tone(4800);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(i % 100 < 50 ? 8000 : -8000);
  uint32_t buffer = 0;
  qxalGenBuffers(1, &buffer);
  qxalBufferData(buffer, AL_FORMAT_MONO16, tone.data(), static_cast<int32_t>(tone.size() * 2), 48000);
  const uint32_t voice = engine().voices[0];
  qxalSourcei(voice, AL_BUFFER, static_cast<int32_t>(buffer));
  qxalSourcei(voice, AL_LOOPING, 1);
  qxalSourcePlay(voice);
  // Until the device has mixed 20 passes meanwhile (or 10 s): with the slot writes outside the lock,
  // ThreadSanitizer reported the race in 7 of 8 runs.
  int32_t passes = 0;
  int64_t last_mix = engine().mix_clock.last_mix_time.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int32_t i = 0; passes < 20 && std::chrono::steady_clock::now() < deadline; ++i) {
    ASSERT_EQ(QXAL_EffectSetSubEffect(eq, i % 8, bands[i % 2]), kQXALOk);
    if (const int64_t mixed = engine().mix_clock.last_mix_time.load(); mixed != last_mix) {
      last_mix = mixed;
      ++passes;
    }
  }
  EXPECT_EQ(passes, 20) << "the device mixed meanwhile";
  qxalSourceStopNow(voice);
  ASSERT_EQ(QXAL_Shutdown(), kQXALOk);
}

// The whole road to the output: a low-pass made through the API sits in the main bus's first slot while a voice
// plays 16-bit mono white noise; scipy's lfilter over the dry mix must give what reached the mix file. The mix
// file's output is stepped on the fake clock, so what is mixed does not hang on the machine's load.
TEST_F(EngineApiTest, ALowPassOnTheMainBusFiltersWhatReachesTheDevice) {
  const std::string stem = ::testing::TempDir() + "bus_filter_" + std::to_string(getpid());
  const std::string output = stem + ".raw", noise_path = stem + ".s16";
  SetSteppedAudioOutput(output.c_str(), nullptr, FakeClock);
  std::vector<int16_t> noise(48000);
  uint32_t state = 99;
  for (int16_t& s : noise) {
    state = state * 1664525u + 1013904223u;
    s = static_cast<int16_t>(state >> 16);
  }
  std::ofstream(noise_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(noise.data()), static_cast<std::streamsize>(noise.size() * 2));

  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  ASSERT_NE(dynamic_cast<ALCdevice_file*>(engine().output_device.get()), nullptr);
  const double block[] = {0, 1000, 1};
  int32_t lpf = -1;
  ASSERT_EQ(QXAL_EffectCreate(static_cast<int32_t>(AudioEffectKind::LPF2), block, &lpf), kQXALOk);
  ASSERT_EQ(QXAL_BusSetEffect(0, 0, lpf), kQXALOk);
  uint32_t buffer = 0;
  qxalGenBuffers(1, &buffer);
  qxalBufferData(buffer, AL_FORMAT_MONO16, noise.data(), static_cast<int32_t>(noise.size() * 2), 48000);
  const uint32_t voice = engine().voices[0];
  qxalSourcei(voice, AL_BUFFER, static_cast<int32_t>(buffer));
  qxalSourcePlay(voice);
  // 20 ms a tick: the second of noise ends within two seconds of ticks; five more mix what the output's
  // latency still holds.
  int32_t state_now = AL_PLAYING;
  for (int i = 0; i < 100 && state_now != AL_STOPPED; ++i) {
    fake_now += 20'000'000;
    ASSERT_EQ(QXAL_Tick(), kQXALOk);
    qxalGetSourcei(voice, AL_SOURCE_STATE, &state_now);
  }
  ASSERT_EQ(state_now, AL_STOPPED) << "the noise never played through";
  for (int i = 0; i < 5; ++i) {
    fake_now += 20'000'000;
    ASSERT_EQ(QXAL_Tick(), kQXALOk);
  }
  ASSERT_EQ(QXAL_Shutdown(), kQXALOk);

  const std::string command = std::string(ZT_AUDIO_PYTHON) + " " + ZT_AUDIO_SCRIPTS + "/disk_filter_check.py " +
                              output + " " + noise_path + " 48000 1000 1 1e-4";
  const bool matched = std::system(command.c_str()) == 0;
  EXPECT_TRUE(matched) << command;
  if (!matched) return;  // the files stay for a look
  std::remove(output.c_str());
  std::remove(noise_path.c_str());
}

}  // namespace
}  // namespace zt::testing

// The mixer's hot path: 128 voices of 44.1 kHz 16-bit mono sound, spread around the listener, mixed into a
// 48 kHz stereo float device one 1,600-frame block (a null-device update) at a time, with the advance after
// each block. "realtime" is how many seconds of sound one second of mixing produces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio_engine/audio_engine.h"
#include "audio_engine/audio_world.h"
#include "audio_engine/device.h"
#include "audio_engine/mixer.h"
#include "core/runtime.h"

namespace zt {
namespace {

class ManualDevice : public ALCdevice_struct {
 public:
  ManualDevice() : ALCdevice_struct(kDriverNull) { format = AL_FORMAT_STEREO_FLOAT32; }
};

void BM_Mix128Voices(benchmark::State& state) {
  RuntimeScope scope;
  AudioEngine& engine = StartAudioEngine();
  engine.MakeVoices(128);
  engine.OpenOutputDevice(std::make_unique<ManualDevice>());
  ALCdevice_struct& device = *engine.output_device;
  // Ten seconds of a different tone per voice, looping.
  constexpr int32_t kFrames = 441000;
  std::vector<std::vector<int16_t>> sounds(128, std::vector<int16_t>(kFrames));
  std::vector<uint32_t> buffers(128);
  qxalGenBuffers(128, buffers.data());
  for (int v = 0; v < 128; ++v) {
    for (int32_t i = 0; i < kFrames; ++i)
      sounds[v][i] = static_cast<int16_t>(std::sin(i * (200.0 + 10 * v) * 2 * M_PI / 44100) * 8000);
    qxalBufferData(buffers[v], AL_FORMAT_MONO16, sounds[v].data(), kFrames * 2, 44100);
    const uint32_t source = engine.voices[v];
    qxalSourcei(source, AL_BUFFER, static_cast<int32_t>(buffers[v]));
    qxalSourcei(source, AL_LOOPING, 1);
    const double angle = v * 2 * M_PI / 128;
    qxalSource3f(source, AL_POSITION, static_cast<float>(4 * std::sin(angle)), 0, static_cast<float>(-4 * std::cos(angle)));
    qxalSourcePlay(source);
  }
  std::vector<float> output(2 * device.update_size);
  for (auto _ : state) {
    MixDevicePass(engine, device, output.data(), device.update_size, true);
    AdvanceSources(engine, device, device.update_size);
    benchmark::DoNotOptimize(output.data());
  }
  const double seconds_of_sound = static_cast<double>(state.iterations()) * device.update_size / device.sample_rate;
  state.counters["realtime"] = benchmark::Counter(seconds_of_sound, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * device.update_size * 128);
  engine.CloseOutputDevice();
  StopAudioEngine();
}
BENCHMARK(BM_Mix128Voices)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zt

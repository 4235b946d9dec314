// Every bus effect kind over 60 seconds of 48 kHz stereo white noise, processed in 1,600-frame blocks (one
// null-device update) as a bus runs it. "realtime" is how many seconds of sound one second of processing
// gets through. The reverb has a peer: sox's own reverb over the same noise as a WAV file, timed by its CPU.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio_engine/audio_world.h"
#include "audio_engine/audio_effects.h"
#include "core/runtime.h"

namespace zt {
namespace {

constexpr int32_t kRate = 48000;
constexpr int32_t kFrames = 60 * kRate;
constexpr int32_t kBlock = 1600;
constexpr char kNoisePath[] = "/tmp/zt_effects_bench_noise.wav";

// Uniform 16-bit noise from a fixed linear congruential sequence, the same for every run.
std::vector<int16_t> Noise() {
  std::vector<int16_t> samples(2 * static_cast<size_t>(kFrames));
  uint32_t state = 12345;
  for (int16_t& s : samples) {
    state = state * 1664525u + 1013904223u;
    s = static_cast<int16_t>(state >> 16);
  }
  return samples;
}

void WriteWav(const std::vector<int16_t>& samples) {
  std::ofstream out(kNoisePath, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(2), u32(kRate),
      u32(kRate * 4), u16(4), u16(16), out.write("data", 4), u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

std::vector<double> ParametersOf(AudioEffectKind kind) {
  switch (kind) {
    case AudioEffectKind::Bitcrusher: return {0, 1, 4, 8, 1};
    case AudioEffectKind::Delay: return {0, 0.25, 0.5, 0.5};
    case AudioEffectKind::Gain: return {0, 0.8};
    case AudioEffectKind::HPF2: return {0, 200, 1};
    case AudioEffectKind::LPF2: return {0, 1000, 1};
    case AudioEffectKind::Reverb1: return {0, 0.5, 0.5, 1};
    case AudioEffectKind::Tremolo: return {0, 5, 0.8, 0.25, 2};
    case AudioEffectKind::PeakEQ: return {0, 1000, 2, 2};
    case AudioEffectKind::HiShelf: return {0, 4000, 1, 0.5};
    case AudioEffectKind::LoShelf: return {0, 200, 1, 2};
    case AudioEffectKind::EQ: return {0};
    case AudioEffectKind::Compressor: return {0, 1, 0.5, 4, 0.01, 0.1, 1};
  }
  return {};
}

// The EQ runs a low shelf, a peak and a high shelf in its slots.
void BM_Effect60s(benchmark::State& state) {
  RuntimeScope scope;
  AudioEngine& engine = StartAudioEngine();
  const auto kind = static_cast<AudioEffectKind>(state.range(0));
  const DeviceLayout layout{kRate, 2};
  std::shared_ptr<AudioEffect> effect =
      CreateAudioEffect(static_cast<int32_t>(kind), ParametersOf(kind), layout, engine.counters, engine.hooks);
  std::vector<std::shared_ptr<AudioEffect>> bands;
  if (kind == AudioEffectKind::EQ) {
    for (AudioEffectKind band : {AudioEffectKind::LoShelf, AudioEffectKind::PeakEQ, AudioEffectKind::HiShelf}) {
      bands.push_back(CreateAudioEffect(static_cast<int32_t>(band), ParametersOf(band), layout, engine.counters,
                                        engine.hooks));
      static_cast<EQEffect&>(*effect).SetSlot(static_cast<int32_t>(bands.size()) - 1, bands.back());
    }
  }
  const std::vector<int16_t> noise = Noise();
  std::vector<float> input(noise.size()), samples(noise.size());
  for (size_t i = 0; i < noise.size(); ++i) input[i] = noise[i] / 32768.0f;
  for (auto _ : state) {
    state.PauseTiming();
    samples = input;
    state.ResumeTiming();
    for (int32_t at = 0; at < kFrames; at += kBlock) effect->Process(samples.data() + 2 * static_cast<size_t>(at), 2, kBlock);
    benchmark::DoNotOptimize(samples.data());
  }
  static constexpr const char* kNames[kAudioEffectKindCount] = {
      "Bitcrusher", "Delay", "Gain", "HPF2", "LPF2", "Reverb1", "Tremolo", "PeakEQ", "HiShelf", "LoShelf", "EQ",
      "Compressor"};
  state.SetLabel(kNames[state.range(0)]);
  state.counters["realtime"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  bands.clear();
  effect.reset();
  StopAudioEngine();
}
BENCHMARK(BM_Effect60s)->DenseRange(0, kAudioEffectKindCount - 1)->Unit(benchmark::kMillisecond)->Iterations(3);

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The peer: sox's reverb (its defaults) over the same noise, its own CPU time as the iteration time.
void BM_SoxReverb60s(benchmark::State& state) {
  WriteWav(Noise());
  const std::string command = std::string("sox -V1 ") + kNoisePath + " -n reverb";
  for (auto _ : state) {
    const double before = ChildrenCpuSeconds();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sox failed");
      return;
    }
    state.SetIterationTime(ChildrenCpuSeconds() - before);
  }
  std::remove(kNoisePath);
}
BENCHMARK(BM_SoxReverb60s)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
}  // namespace zt

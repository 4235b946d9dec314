// A fresh runtime with an engine object on a fake clock, and the log lines the engine wrote.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "audio_engine/audio_engine.h"
#include "audio_engine/audio_world.h"
#include "audio_engine/listener.h"
#include "audio_engine/buffer_queue.h"
#include "audio_engine/buses.h"
#include "audio_engine/device.h"
#include "audio_engine/engine.h"
#include "audio_engine/source_layer.h"
#include "core/runtime.h"

namespace zt::testing {

// The fake steady clock: tests move it by hand while device threads read it.
inline std::atomic<int64_t> fake_now{0};
inline int64_t FakeClock() { return fake_now.load(); }

// Engine threads (decoding, group loading) log too: lines are added under a lock. Tests read them once those
// threads are done or joined.
inline std::vector<std::string> log_lines;
inline std::mutex log_lines_lock;
inline void CaptureLog(int32_t level, const char* text) {
  std::lock_guard guard(log_lines_lock);
  log_lines.push_back(std::to_string(level) + " " + text);
}

// The oracle's lines that start with kind, split into fields after the kind.
inline std::vector<std::vector<std::string>> OracleCases(const std::string& kind) {
  std::vector<std::vector<std::string>> cases;
  std::ifstream in(ZT_AUDIO_CASES);
  EXPECT_TRUE(in) << ZT_AUDIO_CASES;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first != kind) continue;
    std::vector<std::string> row;
    for (std::string field; fields >> field;) row.push_back(field);
    cases.push_back(std::move(row));
  }
  return cases;
}

// The values of the oracle's "mix <name> ..." line.
inline std::vector<double> OracleMix(const std::string& name) {
  for (const auto& row : OracleCases("mix")) {
    if (row.at(0) != name) continue;
    std::vector<double> values;
    for (size_t i = 1; i < row.size(); ++i) values.push_back(std::stod(row[i]));
    return values;
  }
  ADD_FAILURE() << "no mix case " << name;
  return {};
}

// A device that never starts a render thread: tests run its passes by hand.
class ManualDevice : public ALCdevice_struct {
 public:
  explicit ManualDevice(uint32_t device_format, uint32_t rate = 48000) : ALCdevice_struct(kDriverNull) {
    format = device_format;
    sample_rate = rate;
  }
};

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_.emplace();
    fake_now = 1'000'000'000;
    log_lines.clear();
    const QXALLogHooks log{CaptureLog};
    ASSERT_EQ(QXAL_SetLogHook(&log), kQXALOk);
    engine_ = &StartAudioEngine(FakeClock);
  }
  void TearDown() override {
    StopAudioEngine();
    scope_.reset();
  }

  ALCcontext_struct& context() { return *engine_->context; }
  ManualDevice& OpenDevice(uint32_t format, uint32_t rate = 48000) {
    auto device = std::make_unique<ManualDevice>(format, rate);
    ManualDevice& ref = *device;
    engine_->OpenOutputDevice(std::move(device));
    return ref;
  }
  uint32_t NewSource() {
    uint32_t name = 0;
    qxalGenSources(1, &name);
    return name;
  }
  uint32_t NewBuffer(uint32_t format, const void* data, int32_t size, int32_t rate) {
    uint32_t name = 0;
    qxalGenBuffers(1, &name);
    qxalBufferData(name, format, data, size, rate);
    return name;
  }
  int32_t State(uint32_t source) {
    int32_t state = 0;
    qxalGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
  }

  std::optional<RuntimeScope> scope_;
  AudioEngine* engine_ = nullptr;
};

// A fresh runtime for the flat API: QXAL_Init makes the engine, on the fake clock unless a test sets the
// steady one, with the desktop driver on SDL's audio target named in SDL_AUDIODRIVER.
class EngineApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_.emplace();
    fake_now = 1'000'000'000;
    log_lines.clear();
    const QXALLogHooks log{CaptureLog};
    ASSERT_EQ(QXAL_SetLogHook(&log), kQXALOk);
    GetAudioWorld().clock = FakeClock;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override {
    if (GetAudioEngine()) QXAL_Shutdown();
    scope_.reset();
  }
  AudioEngine& engine() { return *GetAudioEngine(); }
  // Log lines at a level up to the given one (1 notice, 2 error, 3 warning, 4 information).
  std::vector<std::string> LogsUpTo(int level) const {
    std::vector<std::string> lines;
    for (const std::string& line : log_lines)
      if (line[0] - '0' <= level) lines.push_back(line);
    return lines;
  }

  std::optional<RuntimeScope> scope_;
};

}  // namespace zt::testing

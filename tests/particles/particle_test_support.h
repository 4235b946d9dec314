// A fixture for the particle tests: the room runtime with one room entered (a layer "Parts" of depth 100
// and one "Zero" of depth 0), the particle builtins registered, and the verbose log lines each test wrote.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "particles/particle_handles.h"
#include "particles/particles.h"
#include "particles/particles_world.h"
#include "rooms/rooms_test_support.h"
#include "stdlib/stdlib.h"
#include "support/builtin_calls.h"

namespace zt::testing_support {

// Keeps the text of each message it receives, so that a test can search what was logged during its
// run.
class LogLines : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.emplace_back(m.text, m.length); }
  void Flush() override {}
  // Counts lines, not occurrences: a line holding the text twice adds 1.
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  std::vector<std::string> lines;
};

class ParticlesTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    // Static, so the sink joins the process-wide logger once however many tests run; adding one in
    // every set-up would leave a growing row of them, each storing every message.
    static const std::shared_ptr<LogLines> sink = [] {
      auto made = std::make_shared<LogLines>();
      log::GetDefaultLogger()->AddSink(made);
      return made;
    }();
    // The raw pointer stays valid because the static above shares ownership. Clearing the lines
    // keeps an earlier test's messages out of this test's counts.
    log_lines_ = sink.get();
    log_lines_->lines.clear();
    // Must be read before the next line replaces it, because TearDown puts this value back for
    // tests outside this fixture.
    threshold_ = log::GetDefaultLogger()->threshold();
    log::GetDefaultLogger()->set_threshold(5);
    SetUpParticles();
    for (const BuiltinFamily* family :
         {&kParticleSystemBuiltinsFamily, &kParticleTypeBuiltinsFamily, &kParticleEmitterBuiltinsFamily,
          &kParticleAssetBuiltinsFamily, &kLayerParticleBuiltinsFamily}) {
      RegisterBuiltinFamily(*family);
    }
    room_ = NewRoom();
    // Tests compare against the layer ids and depths given here: id 5 at depth 100, id 6 at depth
    // 0. Change them together with those checks.
    CLayerManager::SetLayerName(Layer(room_, 5, 100), "Parts");
    CLayerManager::SetLayerName(Layer(room_, 6, 0), "Zero");
    EnterRoom(room_, false);
  }
  void TearDown() override {
    // Particles go down before the room runtime they were set up on, the reverse of SetUp.
    ShutdownParticles();
    log::GetDefaultLogger()->set_threshold(threshold_);
    RoomsTest::TearDown();
  }

  static ztval N(double v) { return MakeRealValue(v); }
  static ztval I(int32_t v) { return MakeInt32Value(v); }
  static ztval S(const char* text) { return MakeStringValue(QXString::FromStdString(text)); }
  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return testing::CallBuiltinOrFail(name, std::move(args));
  }
  // Gives the error text, or "(returned)" when nothing was thrown, so one string comparison covers
  // both outcomes.
  static std::string Throws(const char* name, std::vector<ztval> args = {}) {
    return testing::ThrownBy(name, std::move(args)).value_or("(returned)");
  }
  static bool True(ztval v) { return v == MakeBoolValue(true); }
  // Yields null for a handle that names no live system, which lets tests check for absence
  // directly.
  static RParticleSystem* System(ztval handle) { return SystemFromHandle(handle); }
  static SParticleType* Type(ztval handle) { return TypeFromHandle(handle); }
  // The room's active-list update, which re-homes the systems whose depth changed.
  static void UpdateActiveLists() { UpdateCurrentRoomActiveLists(); }

  CRoomZT* room_ = nullptr;
  LogLines* log_lines_ = nullptr;

 private:
  int32_t threshold_ = 4;
};

}  // namespace zt::testing_support

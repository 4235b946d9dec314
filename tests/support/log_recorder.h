// Helpers for tests: a log recorder and SDL's dummy video driver for a test's lifetime. The tests
// that open a window or push SDL events take sdl_test_support.h as well.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "core/log.h"

namespace zt::testing {

// Records what the default logger writes while alive, with the threshold raised to take every level.
class LogRecorder {
 public:
  LogRecorder() : logger_(log::GetDefaultLogger()), threshold_(logger_->threshold()) {
    logger_->AddSink(sink_);
    logger_->set_threshold(5);
  }
  ~LogRecorder() {
    logger_->set_threshold(threshold_);
    sink_->lines = nullptr;
  }
  // Messages as "level: text".
  const std::vector<std::string>& lines() const { return lines_; }
  void Clear() { lines_.clear(); }

 private:
  struct Sink : log::Sink {
    std::vector<std::string>* lines = nullptr;
    void Log(const log::Message& message) override {
      if (lines) lines->push_back(std::to_string(message.level) + ": " + std::string(message.text, message.length));
    }
    void Flush() override {}
  };
  std::shared_ptr<log::Logger> logger_;
  int32_t threshold_;
  std::vector<std::string> lines_;
  std::shared_ptr<Sink> sink_ = [this] {
    auto sink = std::make_shared<Sink>();
    sink->lines = &lines_;
    return sink;
  }();
};

inline void UseDummyVideo() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

}  // namespace zt::testing

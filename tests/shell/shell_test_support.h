// Helpers for shell tests: a log recorder and SDL's dummy video driver for a test's lifetime.
#pragma once

#include <SDL2/SDL.h>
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

inline void PushWindowEvent(uint8_t id, int32_t data1 = 0, int32_t data2 = 0) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = id;
  event.window.data1 = data1;
  event.window.data2 = data2;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

inline void PushQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

inline int QueuedEvents(uint32_t first, uint32_t last) {
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, first, last);
}

}  // namespace zt::testing

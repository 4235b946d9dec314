// Shared by the net tests: the log lines the default logger wrote, and the guard of the tests that need the
// namespace sandbox of net_sandbox_test.py (their own network, hosts file, resolver configuration and DNS
// stub).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"

namespace zt::net::testing {

class LogLines final : public log::Sink {
 public:
  void Log(const log::Message& message) override {
    const std::lock_guard lock(mutex_);
    lines_.emplace_back(message.text, message.length);
  }
  void Flush() override {}
  std::vector<std::string> Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The default logger's lines from here on, verbose ones included, while the object lives.
class CapturedLog {
 public:
  CapturedLog() : threshold_(log::GetDefaultLogger()->threshold()) {
    static const std::shared_ptr<LogLines> sink = [] {
      auto made = std::make_shared<LogLines>();
      log::GetDefaultLogger()->AddSink(made);
      return made;
    }();
    sink_ = sink.get();
    sink_->Take();
    log::GetDefaultLogger()->set_threshold(5);
  }
  ~CapturedLog() { log::GetDefaultLogger()->set_threshold(threshold_); }
  std::vector<std::string> Take() { return sink_->Take(); }

 private:
  LogLines* sink_;
  int32_t threshold_;
};

inline bool InSandbox() { return std::getenv("ZT_NET_SANDBOX") != nullptr; }

}  // namespace zt::net::testing

#define ZT_REQUIRE_NET_SANDBOX() \
  if (!::zt::net::testing::InSandbox()) GTEST_SKIP() << "runs inside the namespace sandbox of tests/net/net_sandbox_test.py"

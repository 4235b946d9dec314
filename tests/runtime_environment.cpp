// Every test suite runs inside a runtime, as the program does: the worlds its tests reach are made on first
// use and live until the suite ends. A suite whose own environment installs a runtime first keeps that one;
// a test that needs fresh state makes a RuntimeScope of its own.
#include <gtest/gtest.h>

#include <optional>

#include "core/runtime.h"

namespace zt {
namespace {

class RuntimeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!HasRuntime()) scope_.emplace();
  }
  void TearDown() override { scope_.reset(); }

 private:
  std::optional<RuntimeScope> scope_;
};

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment);

}  // namespace
}  // namespace zt

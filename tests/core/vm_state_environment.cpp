// Every core test runs with a VM state, as the script VM would give it; tests that make a heap make a
// fresh state with it (HeapTest), so that nothing cached for one heap outlives it.
#include <gtest/gtest.h>

#include <optional>

#include "core/vm_state.h"

namespace zt {
namespace {

class VMStateEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { scope_.emplace(); }
  void TearDown() override { scope_.reset(); }

 private:
  std::optional<VMStateScope> scope_;
};

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new VMStateEnvironment);

}  // namespace
}  // namespace zt

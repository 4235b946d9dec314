// The IDE debugger link is attached only when the VM has a debugger state, and replaces the link it held.
#include "debugger/debugger_link.h"

#include <gtest/gtest.h>

#include <memory>

#include "script/interpreter.h"
#include "script/vm.h"

namespace zt {
namespace {

struct CountedLink : DebuggerInterface {
  explicit CountedLink(int* deleted) : deleted_(deleted) {}
  ~CountedLink() override { ++*deleted_; }
  int* deleted_;
};

TEST(DebuggerLinkTest, WithoutTheDebugFlagNothingIsAttached) {
  InitScriptVM(0, false, 1);
  AttachDebuggerLink();
  EXPECT_EQ(GetInterpreter().debug_state, nullptr);
  ShutdownScriptVM(true);
}

TEST(DebuggerLinkTest, WithTheDebugFlagTheLinkReplacesTheOneBefore) {
  InitScriptVM(0, true, 1);
  InterpreterDebugState* state = GetInterpreter().debug_state.get();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->debugger_interface(), nullptr);
  int deleted = 0;
  state->SetInterface(std::make_unique<CountedLink>(&deleted));
  AttachDebuggerLink();
  EXPECT_EQ(deleted, 1);
  EXPECT_NE(dynamic_cast<CompatibilityDebugger*>(state->debugger_interface()), nullptr);
  ShutdownScriptVM(true);
}

}  // namespace
}  // namespace zt

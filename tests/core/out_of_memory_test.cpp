#include "core/core.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <string>
#include <thread>

#include "core/arrays.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "gc_test_support.h"

namespace zt {
namespace {

using OutOfMemoryTest = testing_support::HeapTest;

// What a call of `run` threw: "bad_alloc", the script error's text, or "nothing".
template <class Run>
std::string Outcome(Run&& run) {
  try {
    run();
  } catch (const std::bad_alloc&) {
    return "bad_alloc";
  } catch (const ZTScriptException&) {
    return GetErrorText(GetVMErrorState().pending_thrown_value);
  }
  return "nothing";
}

// While script frames are live on the VM's thread a failed allocation is the catchable RangeError; with none
// live, or on another thread, it stays std::bad_alloc for the outermost handlers to end the process with.
TEST_F(OutOfMemoryTest, ScriptErrorOnlyWhileAScriptRunsOnTheVMThread) {
  EXPECT_EQ(Outcome([] { HandleAllocationFailure(); }), "bad_alloc");

  heap().EnterScriptFrames();
  EXPECT_EQ(Outcome([] { HandleAllocationFailure(); }), "RangeError: Out of memory\n");
  std::string on_worker;
  std::thread([&] { on_worker = Outcome([] { HandleAllocationFailure(); }); }).join();
  EXPECT_EQ(on_worker, "bad_alloc");
  heap().LeaveScriptFrames();
}

// A dense store asked for more words than the address space holds fails through the same path, and the
// array keeps its old length and elements.
TEST_F(OutOfMemoryTest, DenseStoreGrowthPastTheAddressSpace) {
  DenseWords words;
  words.push_back(MakeInt32Value(7));
  heap().EnterScriptFrames();
  EXPECT_EQ(Outcome([&] { words.reserve(SIZE_MAX / sizeof(ztval) + 1); }), "RangeError: Out of memory\n");
  heap().LeaveScriptFrames();
  EXPECT_EQ(Outcome([&] { words.reserve(SIZE_MAX / sizeof(ztval) + 1); }), "bad_alloc");
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0], MakeInt32Value(7));
}

TEST(OutOfMemoryDeathTest, FatalEndIsOneLineAndItsExitCode) {
  EXPECT_EXIT(FatalOutOfMemory(4096, "here"), ::testing::ExitedWithCode(kOutOfMemoryExitCode),
              "Fatal error: out of memory allocating 4096 bytes \\(here\\)\n");
  EXPECT_EXIT(FatalOutOfMemory(0, "there"), ::testing::ExitedWithCode(kOutOfMemoryExitCode),
              "Fatal error: out of memory \\(there\\)\n");
}

// The handlers installed for the VM's life: an uncaught std::bad_alloc ends as the fatal line, not an abort.
TEST(OutOfMemoryDeathTest, UncaughtBadAllocIsTheFatalEnd) {
  EXPECT_EXIT(
      {
        InstallAllocationFailureHandlers();
        std::thread([] { throw std::bad_alloc(); }).join();
      },
      ::testing::ExitedWithCode(kOutOfMemoryExitCode), "Fatal error: out of memory \\(uncaught std::bad_alloc\\)");
}

}  // namespace
}  // namespace zt

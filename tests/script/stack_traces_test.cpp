// Stack traces: the script stack text of live frames, and the native stack interleaved with them.
#include "script/stack_traces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/interpreter.h"
#include "script/module_loader.h"
#include "script/registry.h"
#include "script/vm.h"
#include "script/vm_builtins.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"
#include "support/builtin_calls.h"

namespace zt {
namespace stack_traces_test {
namespace {

using testing::CallBuiltin;

// outer (line 3) calls middle (line 7), which calls the native capture (line 8).
constexpr const char* kModule = R"(
.function outer ztl
.location "traces.ztl" 2
.reg %self
.reg %other
.reg %global
.temp %t
.const #middle link "middle"
.block @b
  .line 3
  static_call %t, #middle, %self
  ret %t

.function middle ztl
.location "traces.ztl" 6
.reg %self
.reg %other
.reg %global
.temp %t
.const #capture link "capture"
.block @b
  .line 7
  ldc %t, #capture
  .line 8
  call %t, %t, %self
  ret %t
)";

// The capture builtin fills these three while outer and middle are still on the stack; the tests
// read them after the call has returned and those frames are gone.
std::string g_script_text;
std::string g_interleaved;
std::vector<std::vector<std::string>> g_callstacks;  // debug_get_callstack of no limit, 1 and 0

// Copies the texts out of the script array so they can be compared with literals later. The casts
// are unchecked: the argument must be a ZTLArray holding strings.
std::vector<std::string> Texts(ztval array) {
  std::vector<std::string> texts;
  auto* a = static_cast<ZTLArray*>(ValueAsTaggedNative(array));
  for (uint64_t i = 0; i < a->length(); ++i) texts.push_back(ValueAsString(a->GetElement(i))->text());
  return texts;
}

// Clears both strings first, so a test that calls outer twice sees just the second stack. The
// returned 1 is what middle and then outer pass back as their own result.
ztval Capture(ztval, ztval, int32_t, const ztval*) {
  g_script_text.clear();
  g_interleaved.clear();
  WriteScriptStackText(g_script_text);
  BuildInterleavedStackTrace(g_interleaved);
  g_callstacks = {Texts(debug_get_callstack(std::nullopt)), Texts(debug_get_callstack(1)),
                  Texts(debug_get_callstack(0))};
  return MakeInt32Value(1);
}

class StackTracesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    GetGlobalObject()->Set(InternName("capture"),
                           MakeObjectValue(CreateNativeFunctionObject(Capture, 0, false, "capture")));
    // The text is assembled, written out as module bytes and loaded from that buffer, so the
    // frames belong to a module that went through the serialised form.
    ZtirResult<ZtirModule> module = AssembleZtir(kModule);
    ASSERT_TRUE(module.ok()) << module.error().Text();
    ASSERT_TRUE(IRModuleLoader::Get().LoadBuffer(WriteZtirModule(module.value()), "traces"));
  }
  void TearDown() override { ShutdownScriptVM(true); }
};

TEST_F(StackTracesTest, ScriptStackIsInnermostFirstWithUnknownForNonGlobals) {
  CallBuiltin("outer");
  EXPECT_EQ(g_script_text, "traces.ztl (8): middle\ntraces.ztl (3): outer\n");
  // outer's link to middle is resolved; once the global names something else the frame is unknown.
  GetGlobalObject()->Set(InternName("middle"), MakeInt32Value(0));
  CallBuiltin("outer");
  EXPECT_EQ(g_script_text, "traces.ztl (8): [[unknown]]\ntraces.ztl (3): outer\n");
  // No script frame is live between calls, so nothing is written.
  std::string none;
  WriteScriptStackText(none);
  EXPECT_EQ(none, "");
}

TEST_F(StackTracesTest, DebugGetCallstackListsScriptFramesUpToTheDepth) {
  CallBuiltin("outer");
  // Entries are innermost first and each ends in a newline. A limit of 1 keeps middle alone, and 0
  // gives an empty array instead of meaning no limit.
  const std::vector<std::vector<std::string>> expected = {
      {"traces.ztl (8): middle\n", "traces.ztl (3): outer\n"}, {"traces.ztl (8): middle\n"}, {}};
  EXPECT_EQ(g_callstacks, expected);
}

TEST_F(StackTracesTest, NativeStackShowsTheScriptFrameOfEachLoopInvocation) {
  CallBuiltin("outer");  // one loop invocation runs both frames: only the innermost is named after it
  EXPECT_NE(g_interleaved.find("zt::bytecode::Interpret"), std::string::npos) << g_interleaved;
  EXPECT_NE(g_interleaved.find("\u2515\u2501\u2501\u25b6 [ztvm function] traces.ztl (8): middle\n"), std::string::npos)
      << g_interleaved;
  // outer's static_call runs middle inside the same Interpret invocation, so one native
  // interpreter frame stands against two script frames and the mismatch is reported.
  EXPECT_NE(g_interleaved.find("WARNING: Stack trace interleaving failed; native stack indicated 1 interpreted "
                               "frames, but interpreter stack contained 2.\n"),
            std::string::npos)
      << g_interleaved;
}

TEST(StackTraceText, InterleavingOverGivenNativeLines) {
  // The native lines are compared with the VM's interpreter stack, so a VM is started although no
  // script runs; its frame count is 0 throughout.
  InitScriptVM(0, false, 1);
  struct Case {
    const char* name;
    std::vector<std::string> native;
    std::string expected;
  };
  // In the first case the walker line goes because it precedes the FailedAssert line, and the last
  // one because it has no filename. In the second, update is what stands between zt_aot_FUNC__ and
  // __TYPED__, while step ends at the tab.
  const std::vector<Case> cases = {
      {"lines before an assertion frame are dropped; other lines kept or skipped by kind",
       {"/src/walker.cpp (4): zt::Walk\n", "/src/assert.cpp (9): zt::FailedAssert(char const*)\n",
        "/usr/include/c++/vector.h (12): std::vector<int>::at\n", "0x1234 (libc.so.6): (filename not available): main\n"},
       "/src/assert.cpp (9): zt::FailedAssert(char const*)\n/usr/include/c++/vector.h (12): std::vector<int>::at\n"},
      {"compiled script code shows the script function's own name",
       {"/game/a.ztl (12): zt_aot_FUNC__update__TYPED__i32 more\n", "/game/b.js (3): zt_aot_other\n",
        "/game/c.ztl (5): zt_aot_FUNC__step\tx\n"},
       "/game/a.ztl (12): update\n/game/b.js (3): zt_aot_other\n/game/c.ztl (5): step\n"},
      {"an interpreter frame on the native stack with no script frame live counts below zero",
       {"/src/interpreter.cpp (500): zt::bytecode::Interpret<false, false>(...)\n"},
       "/src/interpreter.cpp (500): zt::bytecode::Interpret<false, false>(...)\n"
       "WARNING: Stack trace interleaving failed; native stack indicated 1 interpreted frames, but interpreter "
       "stack contained 0.\n"},
      {"no symbols at all: nothing but what the lines allow", {"0x1 (x): (filename not available): f\n"}, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    InterleaveStackTrace(out, c.native);
    EXPECT_EQ(out, c.expected) << c.name;
  }
  ShutdownScriptVM(true);
}

}  // namespace
}  // namespace stack_traces_test
}  // namespace zt

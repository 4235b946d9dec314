// Calling global functions by name: the self and arguments reach the body, and what it throws is read back
// in the forms the suites compare with.
#include "support/builtin_calls.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt::testing {
namespace {

// Defines two native functions as globals of a fresh VM and calls them through the helpers. One
// records the self it was given and returns a number made from its arguments; the other throws a
// native error or a string, or returns. The tests compare the results, the recorded self and the
// texts read back after a throw. The recorded self lives in static members that the next t_seen
// call overwrites, so it has to be checked before that call.
class BuiltinCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    Define("t_seen", Seen);
    Define("t_raise", Raise);
  }
  void TearDown() override { ShutdownScriptVM(true); }

  static void Define(const char* name, NativeRoutine body) {
    GetGlobalObject()->DefineOwnValue(InternName(name), MakeObjectValue(make_native_function(body, 0, name)), 0);
  }
  // Answers whether self is the global object, then the argument count and the first argument.
  static ztval Seen(ztval self, ztval, int32_t argc, const ztval* argv) {
    seen_global_ = self == MakeObjectValue(GetGlobalObject());
    seen_self_ = self;
    // Count and value share one number: two arguments, 7 first, give 2 * 100 + 7 = 207, so a lost
    // argument or a wrong first one shows.
    return argc == 0 ? MakeInt32Value(-1) : MakeRealValue(argc * 100.0 + ValueToReal(argv[0]));
  }
  // Throws by its first argument: 0 a native TypeError, 1 a string, 2 nothing.
  static ztval Raise(ztval, ztval, int32_t, const ztval* argv) {
    const int32_t how = ValueToInt32(argv[0]);
    if (how == 0) RaiseScriptError(ErrorKind::TypeError, "bad value");
    if (how == 1) ThrowScriptValue(MakeStringValueFromCString("a string"));
    return kUndefinedValue;
  }

  static inline bool seen_global_ = false;
  static inline ztval seen_self_ = kUndefinedValue;
};

TEST_F(BuiltinCalls, SelfAndArgumentsReachTheBody) {
  EXPECT_EQ(CallBuiltin("t_seen"), MakeInt32Value(-1));
  EXPECT_EQ(CallBuiltin("t_seen", {MakeRealValue(7), kUndefinedValue}), MakeRealValue(207));
  EXPECT_TRUE(seen_global_);
  const ztval other = MakeObjectValue(NewPlainObject());
  // Rooted because only this local refers to the object while the calls run.
  const ScopedValueRoot keep(other);
  EXPECT_EQ(CallBuiltin(other, "t_seen", {MakeRealValue(1)}), MakeRealValue(101));
  EXPECT_FALSE(seen_global_);
  EXPECT_EQ(seen_self_, other);
}

TEST_F(BuiltinCalls, WhatACallThrowsIsReadBack) {
  const struct {
    int how;
    std::optional<std::string> message;
    std::string with_kind;
  } cases[] = {
      {0, "bad value", "TypeError: bad value"},
      {1, "a string", "a string"},
      {2, std::nullopt, ""},
  };
  const ztval other = MakeObjectValue(NewPlainObject());
  const ScopedValueRoot keep(other);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_EQ(ThrownBy("t_raise", {MakeInt32Value(c.how)}), c.message);
    EXPECT_EQ(ThrownBy(other, "t_raise", {MakeInt32Value(c.how)}), c.message);
    EXPECT_EQ(ThrownWithKindBy("t_raise", {MakeInt32Value(c.how)}), c.with_kind);
  }
  EXPECT_THROW(CallBuiltin("t_raise", {MakeInt32Value(0)}), ZTScriptException);
}

TEST_F(BuiltinCalls, AMissingFunctionOrAnUnwantedThrowFailsTheTest) {
  // Two things happen in one call: the missing name adds the failure, then JS_Call on the
  // non-function throws, which the inner EXPECT_THROW takes up.
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(CallBuiltin("t_absent"), ZTScriptException), "no global function t_absent");
  // Starts as 5 so that the undefined checked below can only have come from the call.
  ztval answer = MakeInt32Value(5);
  EXPECT_NONFATAL_FAILURE(answer = CallBuiltinOrFail("t_raise", {MakeInt32Value(0)}), "t_raise: ");
  EXPECT_EQ(answer, kUndefinedValue);
  EXPECT_EQ(CallBuiltinOrFail("t_seen", {MakeRealValue(2)}), MakeRealValue(102));
}

}  // namespace
}  // namespace zt::testing

// external_define, external_call and external_free through the global object, over the test library
// placed in the bundle folder.
#include "extensions/external_builtins.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/boxes.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "script/registry.h"
#include "script/vm.h"
#include "jobs/async_queue.h"
#include "timing/date_values.h"
#include "stdlib/ds_structures.h"
#include "extensions/extensions.h"
#include "extensions/external_libraries.h"
#include "sandbox/file_sources.h"
#include "sandbox/filesystem.h"
#include "window/framework.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "jobs/job_manager.h"
#include "hooks/platform_events.h"
#include "window/runtime_framework.h"
#include "shell/shell.h"
#include "timing/time_sources.h"
#include "timing/timer_builtins.h"
#include "window/window_queries.h"
#include "shell_test_support.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

class ExternalBuiltinsTest : public ::testing::Test {
 protected:
  // The library goes into the bundle folder as "libextn.so": "extn" is found at the second pattern.
  static void SetUpTestSuite() {
    if (GetFileSource(kBundleSource) == nullptr) {
      RegisterFileSource(kBundleSource, ResolveBundlePath,
                         fs::temp_directory_path() / ("zt_external_" + std::to_string(::getpid())));
    }
    const fs::path root = GetFileSource(kBundleSource)->root();
    fs::create_directories(root);
    fs::copy_file(ZT_EXTERN_TEST_LIBRARY, root / "libextn.so", fs::copy_options::overwrite_existing);
  }
  void SetUp() override {
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kExternalFamily);
  }
  void TearDown() override { ShutdownScriptVM(true); }

  static ztval Call(const char* name, std::vector<ztval> args) {
    return testing::CallBuiltin(name, std::move(args));
  }
  static std::string Throws(const char* name, std::vector<ztval> args) {
    return testing::ExpectThrow(name, std::move(args));
  }
  static ztval S(const char* text) { return MakeStringValueFromCString(text); }
  static ztval R(double v) { return MakeRealValue(v); }
  static ztval I(int32_t v) { return MakeInt32Value(v); }

  // external_define("extn", name, cdecl, result, count, types...).
  static int32_t Define(const char* function, int32_t result, std::vector<int32_t> types,
                        const char* library = "extn") {
    std::vector<ztval> args = {S(library), S(function), I(0), I(result), I(static_cast<int32_t>(types.size()))};
    for (const int32_t type : types) args.push_back(I(type));
    const ztval handle = Call("external_define", args);
    EXPECT_TRUE(Is(handle, ValueKind::Int32));
    return AsInt32(handle);
  }
  static double Calls() { return RealOf(Call("external_call", {I(Define("extn_calls", 0, {}))})); }
  static std::string TextOf(ztval v) {
    EXPECT_TRUE(Is(v, ValueKind::String));
    return std::string(ValueToString(v)->view());
  }

  zt::testing::LogRecorder logs_;
};

TEST_F(ExternalBuiltinsTest, CallsOfEachShapeGiveTheFunctionsResult) {
  EXPECT_EQ(TextOf(Call("external_call", {I(Define("extn_repeat", 1, {1, 0})), S("ab"), R(3)})), "ababab");
  EXPECT_EQ(RealOf(Call("external_call", {I(Define("extn_digits", 0, {0, 0, 0, 0})), R(1), R(2), R(3), R(4)})),
            1234.0);
  EXPECT_EQ(TextOf(Call("external_call", {I(Define("extn_mixed", 1, {0, 1, 0, 1})), R(1.5), S("x"), I(2), S("y")})),
            "1.5x2y");
  // Arguments convert by their defined type: a number for a text, a numeric text for a real.
  EXPECT_EQ(TextOf(Call("external_call", {I(Define("extn_repeat", 1, {1, 0})), I(7), S("2")})), "77");
  // A null text result is the empty string.
  EXPECT_EQ(TextOf(Call("external_call", {I(Define("extn_null_text", 1, {}))})), "");
  // An argument type other than 0 and 1 is text by its shape and passes an empty text, never a null pointer.
  for (const int32_t type : {2, -1, 1000}) {
    EXPECT_EQ(RealOf(Call("external_call", {I(Define("extn_length", 0, {type})), S("abc")})), 0.0) << type;
  }
  EXPECT_EQ(RealOf(Call("external_call", {I(Define("extn_length", 0, {1})), S("abc")})), 3.0);

  std::vector<ztval> sixteen;
  for (int i = 1; i <= 16; ++i) sixteen.push_back(R(i));
  std::vector<ztval> args = {I(Define("extn_weighted16", 0, std::vector<int32_t>(16, 0)))};
  args.insert(args.end(), sixteen.begin(), sixteen.end());
  EXPECT_EQ(RealOf(Call("external_call", args)), 1496.0);  // 1² + 2² + ... + 16²
  args[0] = I(Define("extn_list16", 1, std::vector<int32_t>(16, 0)));
  EXPECT_EQ(TextOf(Call("external_call", args)), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");

  // "extn" was found as "libextn.so" after two failed attempts; a search that succeeds logs nothing.
  EXPECT_TRUE(logs_.lines().empty()) << logs_.lines().front();
}

TEST_F(ExternalBuiltinsTest, UnusableHandlesAndWrongCountsAnswerMinusOneWithoutCalling) {
  const int32_t digits = Define("extn_digits", 0, {0, 0, 0, 0});
  const double before = Calls();
  const std::vector<std::vector<ztval>> rows = {
      {I(digits), R(1), R(2), R(3)},
      {I(digits), R(1), R(2), R(3), R(4), R(5)},
      {I(-1)},
      {I(digits + 1000)},
  };
  for (const auto& row : rows) {
    const ztval result = Call("external_call", row);
    ASSERT_TRUE(Is(result, ValueKind::Int32));
    EXPECT_EQ(AsInt32(result), -1);
  }
  // A real argument that does not convert raises before the call.
  EXPECT_FALSE(Throws("external_call", {I(digits), R(1), S("two"), R(3), R(4)}).empty());
  EXPECT_EQ(Calls(), before);
}

TEST_F(ExternalBuiltinsTest, DefinitionLimitsRaiseAndRecordNothing) {
  const int32_t before = Define("extn_digits", 0, {0, 0, 0, 0});
  EXPECT_EQ(Throws("external_define", {S("extn"), S("extn_weighted16"), I(0), I(0), I(17), I(0), I(0), I(0), I(0),
                                       I(0), I(0), I(0), I(0), I(0), I(0), I(0), I(0), I(0), I(0), I(0), I(0), I(0)}),
            "DLL functions can have at most 16 arguments");
  EXPECT_EQ(Throws("external_define", {S("extn"), S("extn_weighted16"), I(0), I(0), I(5), I(0), I(0), I(0), I(0),
                                       I(1)}),
            "DLL functions with more than 4 arguments cannot have string arguments");
  EXPECT_EQ(Throws("external_define", {S("extn"), S("f"), I(0), I(0)}),
            "at least 5 arguments required in call to 'external_define', got 4");
  EXPECT_EQ(Define("extn_digits", 0, {1, 1, 1, 1}), before + 1);  // strings anywhere up to 4 arguments
}

TEST_F(ExternalBuiltinsTest, MissingLibrariesAndFunctionsAnswerMinusOne) {
  EXPECT_EQ(Define("extn_absent", 0, {}), -1);
  ASSERT_EQ(logs_.lines().size(), 1u);
  EXPECT_EQ(logs_.lines()[0].rfind("2: Failed to find function: extn_absent - Error: ", 0), 0u);

  // A name holding a NUL would be cut where the loader reads it: it names nothing, and nothing is looked for.
  const size_t lines_before = logs_.lines().size();
  for (const auto& [library, function] : {std::pair<std::string_view, std::string_view>{{"extn\0x", 6}, "extn_digits"},
                                          {"extn", {"extn_digits\0x", 13}}}) {
    const ztval args[] = {MakeStringValue(QXString::FromStringView(library.data(), library.size())),
                          MakeStringValue(QXString::FromStringView(function.data(), function.size())), I(0), I(0),
                          I(0)};
    EXPECT_EQ(Call("external_define", {std::begin(args), std::end(args)}), I(-1));
  }
  EXPECT_EQ(logs_.lines().size(), lines_before);

  EXPECT_EQ(Define("f", 0, {}, "nolibrary.dll"), -1);
  ASSERT_EQ(logs_.lines().size(), 10u);  // the bundle path and eight patterns
  EXPECT_NE(logs_.lines()[2].find("/nolibrary.so - Error: "), std::string::npos) << logs_.lines()[2];

  // Libraries are looked for in the bundle folder only: an absolute name stays inside it, though the
  // library exists at that path.
  EXPECT_EQ(Define("extn_digits", 0, {}, ZT_EXTERN_TEST_LIBRARY), -1);
  ASSERT_EQ(logs_.lines().size(), 19u);
  const std::string bundle = GetFileSource(kBundleSource)->root().string();
  EXPECT_EQ(logs_.lines()[10].rfind("2: Failed to load library: " + bundle + "//", 0), 0u) << logs_.lines()[10];
}

TEST_F(ExternalBuiltinsTest, FreeForgetsDefinitionsByTheExactLibraryName) {
  const int32_t with_extension = Define("extn_digits", 0, {0, 0, 0, 0}, "extn.dll");
  const int32_t without = Define("extn_digits", 0, {0, 0, 0, 0}, "extn");
  const std::vector<ztval> args = {R(4), R(3), R(2), R(1)};
  auto call = [&](int32_t handle) {
    std::vector<ztval> words = {I(handle)};
    words.insert(words.end(), args.begin(), args.end());
    return Call("external_call", words);
  };

  EXPECT_TRUE(Is(Call("external_free", {S("EXTN.dll")}), ValueKind::Undefined));
  EXPECT_EQ(RealOf(call(with_extension)), 4321.0);
  Call("external_free", {S("extn.dll")});
  EXPECT_EQ(AsInt32(call(with_extension)), -1);
  EXPECT_EQ(RealOf(call(without)), 4321.0);
  // Emptied slots are not reused.
  EXPECT_EQ(Define("extn_digits", 0, {0, 0, 0, 0}, "extn.dll"), without + 1);
}

}  // namespace
}  // namespace zt

// The limits WGSL is checked against before the device's compiler sees it: each limit met passes and passed
// by one is refused where the text passes it; comments, attributes, structs and recursion are no calls; every
// shader the project ships passes; and work on the compiler's stack can go deeper than a small stack allows.
#include "gfx/shader_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zt {
namespace {

// f0 returns 1 and each f<i> calls f<i-1>, one function a line: n functions nest n calls deep.
std::string Chain(int n) {
  std::string text = "fn f0() -> i32 { return 1; }\n";
  for (int i = 1; i < n; ++i) {
    text += "fn f" + std::to_string(i) + "() -> i32 { return f" + std::to_string(i - 1) + "() + 1; }\n";
  }
  return text;
}

// Each f<i> calls f<i-1> twice: inlined, f<i> is 2^i copies of f0.
std::string Doubling(int n) {
  std::string text = "fn f0() -> i32 { return 1; }\n";
  for (int i = 1; i < n; ++i) {
    const std::string callee = "f" + std::to_string(i - 1) + "()";
    text += "fn f" + std::to_string(i) + "() -> i32 { return " + callee + " + " + callee + "; }\n";
  }
  return text;
}

std::string Flat(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "fn f" + std::to_string(i) + "() {}\n";
  return text;
}

std::string Nested(int n, char open, char close) {
  return "fn main() -> i32 {\n  return " + std::string(static_cast<size_t>(n), open) + "1" +
         std::string(static_cast<size_t>(n), close) + ";\n}\n";
}

TEST(WgslLimitsTest, EachLimitMetPassesAndPassedIsRefusedWhereItIsPassed) {
  const std::string padding = "// " + std::string(kMaxWgslBytes, 'x');
  struct Case {
    const char* name;
    std::string text;
    bool refused;
    int64_t line, column;
    std::string message;
  } cases[] = {
      {"64 calls deep", Chain(64), false, 0, 0, ""},
      {"65 calls deep: reported at the chain's first function", Chain(65), true, 65, 4,
       "calls nest 65 deep from function 'f64', more than the 64 a shader may have"},
      {"5,000 chained functions", Chain(5000), true, 1001, 4,
       "the shader declares more than 1000 functions, the most a shader may have"},
      {"1000 functions", Flat(1000), false, 0, 0, ""},
      {"1001 functions", Flat(1001), true, 1001, 4,
       "the shader declares more than 1000 functions, the most a shader may have"},
      // "fn main() -> i32 {" opens one brace, so 63 parentheses reach 64.
      {"nesting 64", Nested(63, '(', ')'), false, 0, 0, ""},
      {"nesting 65 in parentheses", Nested(64, '(', ')'), true, 2, 73,
       "braces, parentheses and brackets nest more than 64 deep here, the most a shader may have"},
      {"nesting 65 in braces", Nested(64, '{', '}'), true, 2, 73,
       "braces, parentheses and brackets nest more than 64 deep here, the most a shader may have"},
      {"f13 inlines 8192 copies", Doubling(14), false, 0, 0, ""},
      // f0's body is 4 tokens ("return 1 ;" and its closing brace), f<i>'s 10 with two copies of f<i-1>:
      // 14 * 2^i - 10 in all, so f13 comes to 114,678 tokens and f14 to 229,366.
      {"f14 inlines past the limit", Doubling(15), true, 15, 4,
       "function 'f14' comes to more than 150000 tokens once its calls are inlined, the most a shader may have"},
      {"sixty doublings saturate instead of overflowing", Doubling(60), true, 15, 4,
       "function 'f14' comes to more than 150000 tokens once its calls are inlined, the most a shader may have"},
      {"the limit in bytes", padding.substr(0, kMaxWgslBytes), false, 0, 0, ""},
      {"a byte past it", padding.substr(0, kMaxWgslBytes + 1), true, 1, 1,
       "the shader is 524289 bytes long, more than the 524288 a shader may have"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<WgslRefusal> refusal = CheckWgslLimits(c.text);
    ASSERT_EQ(refusal.has_value(), c.refused) << (refusal ? refusal->message : "");
    if (!refusal) continue;
    EXPECT_EQ(refusal->line, c.line);
    EXPECT_EQ(refusal->column, c.column);
    EXPECT_EQ(refusal->message, c.message);
  }
}

TEST(WgslLimitsTest, WhatIsNoCallOrNoFunctionDoesNotCount) {
  // A call chain of 100 kept only in comments, attributes, members and struct bodies stays 1 deep; "fn" in a
  // comment declares nothing.
  std::string text = "struct S { f0: i32 }\n";
  for (int i = 0; i < 100; ++i) {
    const std::string previous = "f" + std::to_string(i - 1);
    text += "/* fn g" + std::to_string(i) + "() {} /* nested */ " + previous + "() */\n";
    text += "@compute @workgroup_size(1) fn f" + std::to_string(i) + "() { // " + previous + "()\n";
    text += "  let s = S(1); _ = s." + previous + "; _ = vec2<i32>(" + std::to_string(i) + ");\n}\n";
  }
  EXPECT_FALSE(CheckWgslLimits(text).has_value());
  EXPECT_FALSE(CheckWgslLimits(Flat(1000) + "// fn extra() {}\n/* fn more() {} */").has_value());
  // A call written with blanks and a comment before its parenthesis is still a call.
  std::string spaced = Chain(65);
  for (size_t at = spaced.find("() +"); at != std::string::npos; at = spaced.find("() +", at + 12)) {
    spaced.replace(at, 1, " /* c */\n(");
  }
  const auto refusal = CheckWgslLimits(spaced);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->message, "calls nest 65 deep from function 'f64', more than the 64 a shader may have");
}

TEST(WgslLimitsTest, RecursionEndsTheWalkAndLinesCountEveryBreak) {
  // The compiler refuses recursion itself: the walk only has to end.
  EXPECT_FALSE(CheckWgslLimits("fn a() { b(); }\nfn b() { a(); }\nfn c() { c(); }\n").has_value());
  std::string cycle = Chain(200);
  cycle.replace(cycle.find("return 1;"), 9, "return f199();");
  ASSERT_TRUE(CheckWgslLimits(cycle).has_value());
  // "\r\n", "\r" and "\n" each end a line, and so do the breaks inside a block comment.
  const std::string text = "/* one\r\ntwo\rthree\n*/\r\n\r\nfn main() -> i32 {\r\n  return " + std::string(64, '(') + "1" +
                           std::string(64, ')') + ";\r\n}\r\n";
  const auto refusal = CheckWgslLimits(text);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->line, 7);
  EXPECT_EQ(refusal->column, 73);
}

TEST(WgslLimitsTest, EveryShaderTheProjectShipsPasses) {
  for (const char* embedded : {kDefaultVertexShaderWGSL, kDefaultFragmentShaderWGSL, kPlainFragmentShaderWGSL}) {
    EXPECT_FALSE(CheckWgslLimits(embedded).has_value()) << embedded;
  }
  const std::filesystem::path root = std::filesystem::path(ZT_TEST_DATA_DIR) / ".." / ".." / "..";
  int files = 0;
  for (const char* folder : {"assets", "tests"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      if (entry.path().extension() != ".wgsl") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      const auto refusal = CheckWgslLimits(text.str());
      EXPECT_FALSE(refusal.has_value()) << entry.path() << ": " << refusal->message;
      ++files;
    }
  }
  EXPECT_GE(files, 17);
}

// Recursion some 30 MB deep: a main thread's usual 8 MB would not hold it.
int Deep(int n) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(n);
  return n == 0 ? frame[0] : Deep(n - 1) + 1 + (frame[0] & 0);
}

TEST(WgslLimitsTest, CompilerWorkRunsOnItsOwnStackAndPassesItsExceptionsOn) {
  int depth = 0;
  RunOnShaderCompilerStack([&] { depth = Deep(30000); });
  EXPECT_EQ(depth, 30000);
  EXPECT_THROW(RunOnShaderCompilerStack([] { throw std::runtime_error("from the compiler's thread"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace zt

// The workgroup size read from WGSL text: literals, overrides by name and @id, defaults, comments, and the
// entry points and arguments it cannot answer.
#include <gtest/gtest.h>

#include "gpuapi/wgsl_workgroup.h"

namespace zt {
namespace {

using Size = std::optional<std::array<int32_t, 3>>;

TEST(WgslWorkgroupSize, ReadsTheEntryPointsAttribute) {
  struct Case {
    const char* code;
    const char* entry;
    std::vector<std::pair<std::string, double>> constants;
    Size expected;
  };
  const Case cases[] = {
      {"@compute @workgroup_size(8, 4) fn main() {}", "main", {}, std::array<int32_t, 3>{8, 4, 1}},
      {"@compute @workgroup_size(0x10u, 2i, 3,) fn main() {}", "main", {}, std::array<int32_t, 3>{16, 2, 3}},
      {"@compute @workgroup_size(1) fn other() {}\n@compute @workgroup_size(5)\nfn main () {}", "main", {},
       std::array<int32_t, 3>{5, 1, 1}},
      {"// @workgroup_size(9)\n/* fn main /* nested */ */ @compute @workgroup_size(2) fn main() {}", "main", {},
       std::array<int32_t, 3>{2, 1, 1}},
      {"override w: u32 = 7u;\n@compute @workgroup_size(w) fn main() {}", "main", {}, std::array<int32_t, 3>{7, 1, 1}},
      {"override w: u32 = 7u;\n@compute @workgroup_size(w) fn main() {}", "main", {{"w", 12}},
       std::array<int32_t, 3>{12, 1, 1}},
      {"@id(3) override w: u32 = 7u;\n@compute @workgroup_size(w) fn main() {}", "main", {{"3", 6}},
       std::array<int32_t, 3>{6, 1, 1}},
      {"const w = 3;\n@compute @workgroup_size(w, w) fn main() {}", "main", {}, std::array<int32_t, 3>{3, 3, 1}},
      // Not answered: no default and no constant, an expression, a missing entry point or attribute.
      {"override w: u32;\n@compute @workgroup_size(w) fn main() {}", "main", {}, std::nullopt},
      {"@compute @workgroup_size(4 * 2) fn main() {}", "main", {}, std::nullopt},
      {"override w: u32 = 7u;\n@compute @workgroup_size(w) fn main() {}", "main", {{"w", 2.5}}, std::nullopt},
      {"@compute @workgroup_size(4) fn main() {}", "mainly", {}, std::nullopt},
      {"fn main() {}", "main", {}, std::nullopt},
      {"@compute @workgroup_size(4", "main", {}, std::nullopt},
      {"", "main", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(FindWorkgroupSize(c.code, c.entry, c.constants), c.expected);
  }
}

}  // namespace
}  // namespace zt

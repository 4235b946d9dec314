// Pixel tests draw through Mesa's software Vulkan driver (lavapipe), which the configure step unpacks into the
// build tree and zt_use_lavapipe() hands to a test through its environment. Without it a pixel test skips,
// except under CI=true, where a missing driver fails the test instead of leaving a run silently thinner.
// tests/gfx_pixel_support.py holds the same rule for script tests.
//
//   class DeviceTest : public zt::test::LavapipeTest {};
//   TEST_F(DeviceTest, ClearsToRed) { ... }
//
// A fixture that has its own SetUp calls LavapipeTest::SetUp() first and returns when IsSkipped() or
// HasFatalFailure().
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace zt::test {

enum class LavapipeUse { Ready, Skip, Fail };

struct LavapipeCheck {
  LavapipeUse use;
  std::string reason;  // why the driver is missing; empty when Ready
};

inline bool InCI(const char* ci) {
  if (ci == nullptr) return false;
  std::string value(ci);
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value == "true" || value == "1";
}

// The rule, from the environment values ZT_LAVAPIPE, VK_DRIVER_FILES and CI (null when unset).
inline LavapipeCheck CheckLavapipe(const char* zt_lavapipe, const char* driver_files, const char* ci) {
  std::string reason;
  if (zt_lavapipe == nullptr) {
    reason = "the test is not registered with zt_use_lavapipe()";
  } else if (std::string_view(zt_lavapipe) != "1") {
    reason = "lavapipe was not fetched at configure time (scripts/fetch-lavapipe.sh)";
  } else if (driver_files == nullptr || *driver_files == '\0') {
    reason = "VK_DRIVER_FILES is not set";
  } else if (std::error_code error; !std::filesystem::is_regular_file(driver_files, error)) {
    reason = std::string("the driver manifest ") + driver_files + " is missing";
  }
  if (reason.empty()) return {LavapipeUse::Ready, {}};
  return {InCI(ci) ? LavapipeUse::Fail : LavapipeUse::Skip, reason};
}

inline LavapipeCheck CheckLavapipe() {
  return CheckLavapipe(std::getenv("ZT_LAVAPIPE"), std::getenv("VK_DRIVER_FILES"), std::getenv("CI"));
}

// The fixture for pixel tests: SetUp skips the test without lavapipe, or fails it under CI=true.
class LavapipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LavapipeCheck check = CheckLavapipe();
    if (check.use == LavapipeUse::Fail) FAIL() << "lavapipe is required under CI=true: " << check.reason;
    if (check.use == LavapipeUse::Skip) GTEST_SKIP() << "no lavapipe: " << check.reason;
  }
};

}  // namespace zt::test

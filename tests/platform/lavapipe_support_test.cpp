/*
 * Checks the verdict on whether the lavapipe driver can be used, and the environment its tests run
 * in. A table passes CheckLavapipe plain strings in place of environment variables, so the
 * verdicts don't depend on how the test program was started. The other two tests read the real
 * environment: one expects its variables with or without the driver, the other follows the
 * manifest named by VK_DRIVER_FILES to the driver file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "gfx_pixel_support.h"

namespace zt::test {
namespace {
namespace fs = std::filesystem;

TEST(LavapipeSupportTest, MissingDriverSkipsOrFailsUnderCI) {
  // The process id keeps runs at the same time from sharing, and removing, one another's manifest.
  const fs::path manifest = fs::temp_directory_path() / ("zt_lavapipe_icd_" + std::to_string(getpid()) + ".json");
  std::ofstream(manifest) << "{}";
  const std::string present = manifest.string();
  // No file is created under this name. The table below holds raw pointers into both strings, so
  // they must outlive it.
  const std::string gone = present + ".gone";
  struct Case {
    const char* zt_lavapipe;
    const char* driver_files;
    const char* ci;
    LavapipeUse use;
    const char* reason_mentions;
  };
  // A CI value that is unset or "false" gives Skip where "true", "TRUE" and "1" give Fail. The
  // flag is judged before the path: when it is unset, an existing manifest doesn't help and the
  // reason names zt_use_lavapipe.
  const Case cases[] = {
      {"1", present.c_str(), nullptr, LavapipeUse::Ready, ""},
      {"1", present.c_str(), "true", LavapipeUse::Ready, ""},
      {nullptr, nullptr, nullptr, LavapipeUse::Skip, "zt_use_lavapipe"},
      {nullptr, present.c_str(), "true", LavapipeUse::Fail, "zt_use_lavapipe"},
      {"0", present.c_str(), nullptr, LavapipeUse::Skip, "not fetched"},
      {"0", present.c_str(), "false", LavapipeUse::Skip, "not fetched"},
      {"0", present.c_str(), "TRUE", LavapipeUse::Fail, "not fetched"},
      {"1", "", "1", LavapipeUse::Fail, "VK_DRIVER_FILES"},
      {"1", gone.c_str(), nullptr, LavapipeUse::Skip, gone.c_str()},
      {"1", gone.c_str(), "true", LavapipeUse::Fail, gone.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zt_lavapipe ? c.zt_lavapipe : "unset") + " " +
                 (c.driver_files ? c.driver_files : "unset") + " CI=" + (c.ci ? c.ci : "unset"));
    const LavapipeCheck check = CheckLavapipe(c.zt_lavapipe, c.driver_files, c.ci);
    EXPECT_EQ(check.use, c.use);
    // An empty reason_mentions is found at position 0, so Ready rows pass here whatever the
    // reason; the next check requires theirs to be empty.
    EXPECT_NE(check.reason.find(c.reason_mentions), std::string::npos) << check.reason;
    EXPECT_EQ(check.reason.empty(), c.use == LavapipeUse::Ready) << check.reason;
  }
  fs::remove(manifest);
}

// zt_use_lavapipe(SUITE ...) reaches every discovered test of the suite, with or without the driver.
TEST(LavapipeSupportTest, SuiteGetsAPrivateRuntimeDirAndTwoRasterizerThreads) {
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(runtime_dir, nullptr);
  struct stat info {};
  ASSERT_EQ(stat(runtime_dir, &info), 0) << runtime_dir;
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask drops the file type bits: a directory's 040700 compares as 0700.
  EXPECT_EQ(info.st_mode & 0777, 0700u) << runtime_dir;
  EXPECT_EQ(info.st_uid, getuid());
  const char* threads = std::getenv("LP_NUM_THREADS");
  ASSERT_NE(threads, nullptr);
  EXPECT_STREQ(threads, "2");
  const char* flag = std::getenv("ZT_LAVAPIPE");
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(std::string_view(flag) == "0" || std::string_view(flag) == "1") << flag;
}

class LavapipeDriverTest : public LavapipeTest {};

TEST_F(LavapipeDriverTest, ManifestNamesTheUnpackedDriverByAbsolutePath) {
  std::ifstream in(std::getenv("VK_DRIVER_FILES"));
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch match;
  ASSERT_TRUE(std::regex_search(json, match, std::regex("\"library_path\"\\s*:\\s*\"([^\"]+)\""))) << json;
  const fs::path driver = match[1].str();
  EXPECT_TRUE(driver.is_absolute()) << driver;
  EXPECT_EQ(driver.filename(), "libvulkan_lvp.so");
  EXPECT_TRUE(fs::is_regular_file(driver)) << driver;
}

}  // namespace
}  // namespace zt::test

/*
 * Checks how a working directory and a project name become the two places files are read from.
 * SetWorkingDirectory moves the process's current directory and registers the bundle under it,
 * SetupSaveArea registers the save area, and reads by plain name then look through both. All of
 * this is process-wide state, as is XDG_DATA_HOME, so the fixture resets it around each test and
 * these tests must not run side by side in one process.
 */
#include "jobs/async_queue.h"
#include "timing/date_values.h"
#include "stdlib/ds_structures.h"
#include "extensions/extensions.h"
#include "extensions/external_libraries.h"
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

#include <gtest/gtest.h>

#include <optional>

#include "file_test_support.h"
#include "sandbox/file_sources.h"

namespace zt {
namespace {
namespace fs = std::filesystem;

// Each test starts as a fresh process would: no sources, no save area, the current directory restored.
class FileFoldersTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    saved_cwd_ = fs::current_path();
    // Copied into a string before setenv, which may invalidate the pointer getenv returned. An
    // unset variable leaves the optional empty, so TearDown can tell it from one set to an empty
    // text.
    if (const char* value = std::getenv("XDG_DATA_HOME")) saved_data_home_ = value;
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    // A registry ignores a second registration of an id, so a source left by an earlier test would
    // win over the one this test sets up.
    FileSources() = FileSourceRegistry();
    SetSaveLocation({});
  }
  void TearDown() override {
    if (saved_data_home_) {
      setenv("XDG_DATA_HOME", saved_data_home_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    FileSources() = FileSourceRegistry();
    SetSaveLocation({});
    // A test may have left the process standing inside root_; it steps out before the base class
    // finishes with that folder.
    fs::current_path(saved_cwd_);
    TempFolderTest::TearDown();
  }

  fs::path saved_cwd_;
  std::optional<std::string> saved_data_home_;
};

TEST_F(FileFoldersTest, WorkingDirectoryBecomesCurrentAndItsAssetsTheBundle) {
  Write("G/assets/g.Default.wad", "bundle");
  fs::current_path(root_);
  // The relative name resolves against the directory set just above, giving root_/G.
  SetWorkingDirectory("G");
  EXPECT_EQ(fs::current_path(), root_ / "G");
  EXPECT_EQ(GetWorkingDirectory(), root_ / "G");  // made absolute before the change of directory
  ASSERT_NE(GetFileSource(kBundleSource), nullptr);
  EXPECT_EQ(GetFileSource(kBundleSource)->root(), root_ / "G/assets");
  EXPECT_EQ(TextOf([&](uint32_t* size) { return ReadFileFromSources("g.Default.wad", size); }), "bundle");
  std::vector<std::string> names;
  ListFilesInSource(kBundleSource, "*.Default.wad", &names);
  EXPECT_EQ(names, std::vector<std::string>{"g.Default.wad"});

  // The bundle is registered once: a later working directory does not move it.
  fs::create_directories(root_ / "H");
  SetWorkingDirectory(root_ / "H");
  EXPECT_EQ(fs::current_path(), root_ / "H");
  EXPECT_EQ(GetFileSource(kBundleSource)->root(), root_ / "G/assets");
}

TEST_F(FileFoldersTest, EmptyWorkingDirectoryIsTheProgramsFolder) {
  SetWorkingDirectory({});
  // On Linux this link names the running executable, whatever the current directory is.
  const fs::path program_folder = fs::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(fs::current_path(), program_folder);
  EXPECT_EQ(GetFileSource(kBundleSource)->root(), program_folder / "assets");
}

struct SaveAreaCase {
  const char* project_name;
  const char* chosen;      // a save location set beforehand, relative to the test folder, or null
  const char* save_area;   // relative to the test folder, or empty for none
  // Complete lines in order, newline included; an empty list means that nothing may be logged.
  std::vector<std::string> logs;
};

// With XDG_DATA_HOME at root_/data, "Orchard" gives root_/data/Orchard. Joined the same way,
// "../../etc" would land beside root_, so it is refused with an error, while an empty name gives
// no save area silently. A location chosen beforehand wins whatever the project name, even an
// empty one, and logs nothing.
TEST_F(FileFoldersTest, SaveAreaIsTheProjectFolderUnderTheUserDataFolder) {
  const std::string data = (root_ / "data").string();
  const SaveAreaCase cases[] = {
      {"Orchard", nullptr, "data/Orchard", {"5: SavePrePend = " + data + "/Orchard\n"}},
      {"", nullptr, "", {}},
      {"..", nullptr, "", {"2: Error: The project name '..' cannot name a save folder\n"}},
      {".", nullptr, "", {"2: Error: The project name '.' cannot name a save folder\n"}},
      {"../../etc", nullptr, "", {"2: Error: The project name '../../etc' cannot name a save folder\n"}},
      {"Orchard", "chosen", "chosen", {}},
      {"", "chosen", "chosen", {}},
  };
  for (const SaveAreaCase& c : cases) {
    SCOPED_TRACE(std::string(c.project_name) + (c.chosen ? " chosen" : ""));
    FileSources() = FileSourceRegistry();
    SetSaveLocation(c.chosen ? root_ / c.chosen : fs::path());
    // Made anew for each row, so the comparison sees only what this SetupSaveArea call logs.
    const testing::LogRecorder logs;
    SetupSaveArea(c.project_name);
    EXPECT_EQ(logs.lines(), c.logs);
    if (*c.save_area == '\0') {
      EXPECT_EQ(GetFileSource(kSaveAreaSource), nullptr);
      EXPECT_EQ(GetSaveArea(), fs::path());
    } else {
      ASSERT_NE(GetFileSource(kSaveAreaSource), nullptr);
      EXPECT_EQ(GetFileSource(kSaveAreaSource)->root(), root_ / c.save_area);
      EXPECT_EQ(GetSaveArea(), root_ / c.save_area);
    }
  }
}

// The save area need not exist: the first write makes it, and from then on it shadows the bundle.
TEST_F(FileFoldersTest, FirstWriteMakesTheSaveAreaWhichThenShadowsTheBundle) {
  Write("W/assets/options.ini", "shipped");
  SetWorkingDirectory(root_ / "W");
  SetupSaveArea("Orchard");
  EXPECT_FALSE(fs::exists(root_ / "data/Orchard"));
  EXPECT_EQ(TextOf([&](uint32_t* size) { return ReadFileFromSources("options.ini", size); }), "shipped");
  // The 6 counts the bytes of "edited" without its terminator. The write also has to make the
  // missing folders above the file.
  ASSERT_TRUE(WriteFileToSource(kSaveAreaSource, "options.ini", "edited", 6));
  EXPECT_TRUE(fs::exists(root_ / "data/Orchard/options.ini"));
  // The source is picked by existence at each read, so the same name now finds the saved copy
  // without registering anything again.
  EXPECT_EQ(TextOf([&](uint32_t* size) { return ReadFileFromSources("options.ini", size); }), "edited");
}

}  // namespace
}  // namespace zt

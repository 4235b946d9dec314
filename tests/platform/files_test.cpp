#include "platform/os_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace zt::platform {
namespace {
namespace fs = std::filesystem;

class PlatformFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zt_platform_files_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path path = root_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The folder's names, sorted.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
};

TEST_F(PlatformFilesTest, WholeFileReadKeepsEveryByteAndAddsATerminatingZero) {
  const std::string bytes("a\0b\xff\n", 5);
  const WholeFile file = ReadWholeFile(Write("data.bin", bytes));
  ASSERT_EQ(file.failure, ReadFailure::None);
  ASSERT_EQ(file.size, 5u);
  EXPECT_EQ(std::memcmp(file.data.get(), bytes.data(), 5), 0);
  EXPECT_EQ(file.data[5], 0);

  const WholeFile empty = ReadWholeFile(Write("empty", ""));
  ASSERT_EQ(empty.failure, ReadFailure::None);
  EXPECT_EQ(empty.size, 0u);
  EXPECT_EQ(empty.data[0], 0);
}

// Only regular files are read: a pipe would block the reader, and a directory has no bytes.
TEST_F(PlatformFilesTest, WholeFileReadRefusesWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0600), 0);
  fs::create_directory(root_ / "dir");
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {{"pipe", "it is not a regular file (a pipe, socket or device)"},
               {"dir", "it is a folder"},
               {"missing", "there is no such file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WholeFile file = ReadWholeFile(root_ / c.name);
    EXPECT_EQ(file.failure, ReadFailure::Open);
    EXPECT_EQ(file.data, nullptr);
    EXPECT_EQ(file.size, 0u);
    EXPECT_EQ(file.reason, c.reason);
    // The open itself refuses, with the same reason, and returns at once: a pipe without a writer would
    // otherwise hold a blocking open for ever.
    std::string reason;
    EXPECT_EQ(OpenRegularFile(root_ / c.name, &reason), -1);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(OpenRegularFileStream(root_ / c.name), nullptr);
  }
}

// A regular file opens as a plain blocking descriptor and stream that read its bytes.
TEST_F(PlatformFilesTest, RegularFileOpensBlockingForReading) {
  const fs::path path = Write("data.bin", "abc");
  const int fd = OpenRegularFile(path);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  char bytes[4] = {};
  EXPECT_EQ(read(fd, bytes, sizeof bytes), 3);
  close(fd);
  std::FILE* stream = OpenRegularFileStream(path);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, stream), 3u);
  EXPECT_EQ(std::string(bytes, 3), "abc");
  std::fclose(stream);
}

// A length that needs more than 32 bits fails instead of wrapping to a small, wrong size.
TEST_F(PlatformFilesTest, FileOfFourGibibytesFailsAtItsSize) {
  const fs::path big = Write("big", "");
  fs::resize_file(big, (uint64_t{1} << 32) + 3);  // sparse: takes no space
  const WholeFile file = ReadWholeFile(big);
  EXPECT_EQ(file.failure, ReadFailure::Size);
  EXPECT_EQ(file.data, nullptr);
  EXPECT_EQ(file.size, 0u);
}

TEST_F(PlatformFilesTest, WholeFileWriteMakesParentsAndReplaces) {
  const fs::path path = root_ / "a" / "b" / "c.bin";
  ASSERT_TRUE(WriteWholeFile(path, "longer text", 11));
  ASSERT_TRUE(WriteWholeFile(path, "xy", 2));
  const WholeFile file = ReadWholeFile(path);
  ASSERT_EQ(file.size, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data.get()), 2), "xy");
  Write("plain", "x");
  EXPECT_FALSE(WriteWholeFile(root_ / "plain" / "under_a_file", "x", 1));
}

// Only a regular file is replaced: a folder or a pipe (and so a device) keeps its place, and nothing is left
// beside it. No device is tried: before this held, a run as root would have replaced it.
TEST_F(PlatformFilesTest, ReplacementLeavesWhatIsNotARegularFileInItsPlace) {
  ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0600), 0);
  fs::create_directory(root_ / "dir");
  const struct {
    fs::path path;
    std::errc error;
  } cases[] = {{root_ / "pipe", std::errc::operation_not_supported},
               {root_ / "dir", std::errc::is_a_directory}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto type_before = fs::status(c.path).type();
    EXPECT_EQ(ReplaceWholeFile(c.path, "x", 1), std::make_error_code(c.error));
    FileReplacement replacement(c.path);
    EXPECT_EQ(replacement.stream(), nullptr);
    EXPECT_EQ(replacement.error(), std::make_error_code(c.error));
    EXPECT_EQ(fs::status(c.path).type(), type_before);
  }
  EXPECT_EQ(ListFolderNames(root_, ""), (std::vector<std::string>{"dir", "pipe"}));
}

// Written in pieces past several background syncs, the replacement is the file only after Commit, whole; one
// dropped before Commit (its sync thread already started) leaves the old file and no temporary.
TEST_F(PlatformFilesTest, ReplacementWritesPiecesAndReplacesOnlyAtCommit) {
  const fs::path path = Write("download.bin", "old");
  std::string bytes(20u << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 24);
  {
    FileReplacement dropped(path);
    ASSERT_NE(dropped.stream(), nullptr);
    EXPECT_EQ(dropped.Write(bytes.data(), 9u << 20), 9u << 20);
  }
  FileReplacement file(path);
  ASSERT_NE(file.stream(), nullptr);
  for (size_t at = 0; at < bytes.size(); at += 16384) {
    ASSERT_EQ(file.Write(bytes.data() + at, std::min<size_t>(16384, bytes.size() - at)),
              std::min<size_t>(16384, bytes.size() - at));
  }
  std::ifstream before(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(before), {}), "old");
  EXPECT_FALSE(file.Commit());
  std::ifstream after(path, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(after), {}) == bytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1) << "no temporary left";
}

// Two writers of one file at once, in one thread: each has its own temporary, each replaces the file whole,
// and the last to commit wins.
TEST_F(PlatformFilesTest, WritersOfOneFileAtOnceEachReplaceItWhole) {
  const fs::path path = Write("slot.sav", "old");
  FileReplacement first(path);
  FileReplacement second(path);
  ASSERT_NE(first.stream(), nullptr);
  ASSERT_NE(second.stream(), nullptr);
  EXPECT_EQ(first.Write("first", 5), 5u);
  EXPECT_EQ(second.Write("second", 6), 6u);
  EXPECT_FALSE(first.Commit());
  EXPECT_EQ(Read(path), "first");
  EXPECT_FALSE(second.Commit());
  EXPECT_EQ(Read(path), "second");
  EXPECT_EQ(Names(), std::vector<std::string>{"slot.sav"});
}

// A writer killed before it commits leaves its temporary behind; the next writer of the same file removes it.
// It keeps the temporaries of writers still at work, those that may be (new and unlocked: a writer between
// making its file and locking it) and those of other files; one unlocked and unchanged for two minutes is a
// leftover even when its name gives a live process (an earlier process with the same id).
TEST_F(PlatformFilesTest, TheNextWriterRemovesWhatKilledWritersOfTheFileLeft) {
  const fs::path path = Write("slot.sav", "old");
  FileReplacement working(path);
  FileReplacement other(root_ / "other.sav");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileReplacement killed(path);
    killed.Write("torn", 4);
    std::fflush(killed.stream());
    ::_exit(0);  // no destructor runs, as after a kill
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string killed = ".slot.sav." + std::to_string(child) + "-";
  const std::vector<std::string> left = Names();
  ASSERT_EQ(std::count_if(left.begin(), left.end(), [&](const std::string& n) { return n.starts_with(killed); }), 1);

  const std::string own = ".slot.sav." + std::to_string(::getpid()) + "-";
  const std::string stale = own + "00000000000000aa.tmp";
  const std::string fresh = own + "00000000000000bb.tmp";
  Write(stale, "old leftover");
  Write(fresh, "being made");
  const timespec two_minutes_ago[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / stale).c_str(), two_minutes_ago, 0), 0);
  const std::vector<std::string> before = Names();
  std::string killed_temporary;
  for (const std::string& name : before) {
    if (name.starts_with(killed)) killed_temporary = name;
  }

  FileReplacement next(path);
  ASSERT_NE(next.stream(), nullptr);
  const std::vector<std::string> after = Names();
  std::vector<std::string> removed, added;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  std::vector<std::string> leftovers = {killed_temporary, stale};
  std::sort(leftovers.begin(), leftovers.end());
  EXPECT_EQ(removed, leftovers);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_TRUE(added[0].starts_with(own)) << added[0];
}

TEST_F(PlatformFilesTest, ListingMatchesSuffixesInByteOrder) {
  for (const char* name : {"b.Default.wad", "a.Default.wad", "c.default.wad", "Default.wad.bak", "B.Default.wad"}) {
    Write(name, "");
  }
  EXPECT_EQ(ListFolderNames(root_, ".Default.wad"),
            (std::vector<std::string>{"B.Default.wad", "a.Default.wad", "b.Default.wad"}));
  EXPECT_TRUE(ListFolderNames(root_ / "missing", "").empty());
}

TEST_F(PlatformFilesTest, MachineIdIsThirtyTwoLowerHexDigits) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"0123456789abcdef0123456789abcdef\n", "0123456789abcdef0123456789abcdef"},
      {"0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef"},
      {"0123456789ABCDEF0123456789ABCDEF\n", std::nullopt},
      {"0123456789abcdef0123456789abcde\n", std::nullopt},
      {"uninitialized\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ReadMachineId(Write("machine-id", text)), want);
  }
  EXPECT_EQ(ReadMachineId(root_ / "missing"), std::nullopt);
}

// Restores an environment variable when the test leaves.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~EnvironmentGuard() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(PlatformFiles, UserDataFolderFollowsTheXdgRules) {
  const EnvironmentGuard data_home("XDG_DATA_HOME");
  const EnvironmentGuard home("HOME");
  setenv("HOME", "/home/tess", 1);

  setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(UserDataFolder(), fs::path("/srv/data"));
  setenv("XDG_DATA_HOME", "relative/data", 1);  // only an absolute path counts
  EXPECT_EQ(UserDataFolder(), fs::path("/home/tess/.local/share"));
  setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(UserDataFolder(), fs::path("/home/tess/.local/share"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(UserDataFolder(), fs::path("/home/tess/.local/share"));

  // Without a usable $HOME the password database names the home folder.
  unsetenv("HOME");
  const fs::path from_database = UserDataFolder();
  EXPECT_TRUE(from_database.is_absolute()) << from_database;
  EXPECT_TRUE(from_database.string().ends_with("/.local/share")) << from_database;
}

TEST(PlatformFiles, ProgramFileIsThisTestProgram) {
  EXPECT_EQ(ProgramFilePath().filename(), "platform_tests");
  EXPECT_TRUE(ProgramFilePath().is_absolute());
}

}  // namespace
}  // namespace zt::platform

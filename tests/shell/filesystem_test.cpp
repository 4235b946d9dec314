#include "sandbox/filesystem.h"

#include <gtest/gtest.h>

#include "file_test_support.h"

namespace zt::platform {
namespace {
namespace fs = std::filesystem;

using FilesystemTest = TempFolderTest;

TEST_F(FilesystemTest, ReadGivesTheWholeFileAndItsSize) {
  const fs::path path = Write("a.txt", "hello");
  uint32_t size = 99;
  FileBlock data = Filesystem::ReadFile(path.string(), &size);
  EXPECT_EQ(Text(data.get(), size), "hello");
  EXPECT_EQ(data[5], 0);
  EXPECT_TRUE(logs_.lines().empty());
}

// A file that cannot be opened is a quiet null; a NUL byte never reaches the system call as a shorter path.
TEST_F(FilesystemTest, UnopenableFilesAreQuietNulls) {
  Write("a.txt", "hello");
  fs::create_directory(root_ / "dir");
  const std::string with_nul = (root_ / "a.txt").string() + std::string("\0.bak", 5);
  for (const std::string& path : {(root_ / "missing").string(), (root_ / "dir").string(), with_nul}) {
    SCOPED_TRACE(path);
    uint32_t size = 99;
    EXPECT_EQ(Filesystem::ReadFile(path, &size), nullptr);
    EXPECT_EQ(size, 0u);
  }
  EXPECT_FALSE(Filesystem::Exists(with_nul));
  EXPECT_FALSE(Filesystem::WriteFile(with_nul, "x", 1));
  uint32_t size = 0;
  FileBlock plain = Filesystem::ReadFile((root_ / "a.txt").string(), &size);
  EXPECT_EQ(Text(plain.get(), size), "hello");
  EXPECT_TRUE(logs_.lines().empty());
}

TEST_F(FilesystemTest, OversizedFileLogsTheSizeFailure) {
  const fs::path big = Write("big", "");
  fs::resize_file(big, uint64_t{1} << 32);
  uint32_t size = 99;
  EXPECT_EQ(Filesystem::ReadFile(big.string(), &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(logs_.lines(), std::vector<std::string>{"2: Error: Failed to read size of '" + big.string() + "'\n"});
}

TEST_F(FilesystemTest, ExistsLogsAFailedQueryAndAnswersFalse) {
  Write("a.txt", "");
  EXPECT_TRUE(Filesystem::Exists((root_ / "a.txt").string()));
  EXPECT_FALSE(Filesystem::Exists((root_ / "missing").string()));
  EXPECT_TRUE(logs_.lines().empty());

  fs::create_symlink(root_ / "loop_b", root_ / "loop_a");
  fs::create_symlink(root_ / "loop_a", root_ / "loop_b");
  const std::string loop = (root_ / "loop_a").string();
  EXPECT_FALSE(Filesystem::Exists(loop));
  ASSERT_EQ(logs_.lines().size(), 1u);
  EXPECT_TRUE(logs_.lines()[0].starts_with("2: Error: Failed to check existence of '" + loop + "': "))
      << logs_.lines()[0];
}

TEST_F(FilesystemTest, WriteMakesParentFoldersAndReplacesTheFile) {
  const std::string path = (root_ / "x" / "y" / "z.bin").string();
  EXPECT_TRUE(Filesystem::WriteFile(path, "first", 5));
  EXPECT_TRUE(Filesystem::WriteFile(path, "2nd", 3));
  EXPECT_EQ(TextOf([&](uint32_t* size) { return Filesystem::ReadFile(path, size); }), "2nd");
}

TEST_F(FilesystemTest, ListFilesAppendsNamesEndingWithThePatternSuffix) {
  for (const char* name : {"b.Default.wad", "a.Default.wad", "x.wadlist.json", "Default.wad.bak"}) Write(name, "");
  std::vector<std::string> names = {"kept"};
  Filesystem::ListFiles(root_.string(), "*.Default.wad", &names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "a.Default.wad", "b.Default.wad"}));
  names.clear();
  Filesystem::ListFiles(root_.string(), ".json", &names);  // no leading "*": the whole text is the suffix
  EXPECT_EQ(names, (std::vector<std::string>{"x.wadlist.json"}));
}

TEST_F(FilesystemTest, RemoveTreatsAMissingFileAsDone) {
  const fs::path path = Write("a.txt", "");
  EXPECT_TRUE(Filesystem::Remove(path.string()));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(Filesystem::Remove(path.string()));
  EXPECT_TRUE(logs_.lines().empty());

  Write("full/inside", "");
  const std::string folder = (root_ / "full").string();
  EXPECT_FALSE(Filesystem::Remove(folder));
  ASSERT_EQ(logs_.lines().size(), 1u);
  EXPECT_TRUE(logs_.lines()[0].starts_with("2: Error: Failed to remove '" + folder + "': ")) << logs_.lines()[0];
}

}  // namespace
}  // namespace zt::platform

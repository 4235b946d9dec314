/*
 * Checks reading, writing and deleting whole files and folders on a real temporary tree, together
 * with the input stream and the attribute lookup. Files are set up and inspected with the
 * fixture's own helpers and std::filesystem, so the functions under test are not judged by their
 * own output. Much of it concerns failure: what stays on disk, what is logged, and which outputs
 * are left untouched.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "files_test_support.h"
#include "sandbox/file_sources.h"
#include "sandbox/filesystem.h"
#include "support/file_size_limit.h"

namespace zt::testing_files {
namespace {
namespace fs = std::filesystem;

using WholeFilesTest = FilesTest;

TEST_F(WholeFilesTest, ReadsGiveTheBytesAndANul) {
  Write(Save("empty.txt"), "");
  Write(Save("a.txt"), "save");
  Write(Bundle("a.txt"), "bundle");
  // The value 99 is a marker: it has to become 0 for the empty file, and after being set again it
  // has to survive the failed read.
  int32_t size = 99;
  platform::FileBlock empty = LoadSave::ReadWholeFile(Save("empty.txt"), &size);
  // An empty file gives a block holding just the NUL, so a null block can mean failure alone.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(empty[0], 0);
  size = 99;
  EXPECT_EQ(LoadSave::ReadWholeFile(Save("missing.txt"), &size), nullptr);
  EXPECT_EQ(size, 99) << "a missing file leaves the size alone";
  EXPECT_EQ(LoadSave::ReadWholeFile(Save(), &size), nullptr) << "a folder is no file";
  // Both areas hold an a.txt with different text, which shows that each reader looks in its own
  // root.
  platform::FileBlock save = LoadSave::ReadSaveFile("a.txt", &size);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(save.get()), size), "save");
  platform::FileBlock bundle = LoadSave::ReadBundleFile("a.txt", &size);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bundle.get()), size), "bundle");
  EXPECT_TRUE(Errors().empty());

  // The missing folders are made on the way, and the explicit length 2 lets the leading NUL byte
  // through.
  EXPECT_TRUE(LoadSave::WriteFile("deep/er/b.bin", "\0x", 2));
  EXPECT_EQ(Read(Save("deep/er/b.bin")), std::string("\0x", 2));
  EXPECT_FALSE(LoadSave::SaveFileExists("deep")) << "a folder does not exist as a file";
  EXPECT_TRUE(LoadSave::SaveFileExists("deep/er/b.bin"));
  EXPECT_TRUE(LoadSave::DeleteSaveFile("deep/er/b.bin"));
  EXPECT_FALSE(fs::exists(Save("deep/er/b.bin")));
}

using zt::testing::FileSizeLimit;

// Lists names beginning with a dot as well, so a leftover temporary would show up. The names are
// sorted because directory_iterator promises no order.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every writer of whole files replaces the old file only once the new one is complete: a write the file
// system cannot take fails, logs one line with the path and the system's message, and leaves the old file
// and nothing else in its folder.
TEST_F(WholeFilesTest, AFailedWriteLeavesTheOldFileWhole) {
  const std::string big(64 * 1024, 'n');
  struct Row {
    const char* writer;
    // Held as a callable so that the very same write can run once under the limit and once without
    // it.
    std::function<bool()> write;
  };
  const Row rows[] = {
      {"LoadSave::WriteFile", [&] { return LoadSave::WriteFile("slot.sav", big.data(), big.size()); }},
      {"WriteFileToSource", [&] { return WriteFileToSource(0, "slot.sav", big.data(), big.size()); }},
      {"Filesystem::WriteFile", [&] { return platform::Filesystem::WriteFile(Save("slot.sav"), big.data(), big.size()); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.writer);
    // Each row expects exactly one error line and an old file to protect, so the log and the file
    // left by the previous row are reset first.
    logs_.Clear();
    Write(Save("slot.sav"), "old save");
    bool written = true;
    {
      // The 64 KiB text cannot fit under 4096 bytes, so the write fails with EFBIG. The limit ends
      // with this block, before the second write below.
      const FileSizeLimit limit(4096);
      written = row.write();
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(Read(Save("slot.sav")), "old save");
    EXPECT_EQ(FolderNames(Save()), std::vector<std::string>{"slot.sav"}) << "no temporary is left behind";
    EXPECT_EQ(Errors(), std::vector<std::string>{"2: Error: Failed to write '" + Save("slot.sav") + "': " +
                                                 std::generic_category().message(EFBIG) + "\n"});
    // Under no limit the same call replaces the file.
    EXPECT_TRUE(row.write());
    EXPECT_EQ(Read(Save("slot.sav")), big);
    EXPECT_EQ(FolderNames(Save()), std::vector<std::string>{"slot.sav"});
  }
}

TEST_F(WholeFilesTest, DirectoriesAreMadeAndTestedOneLevelAtATime) {
  Write(Save("file"), "x");
  EXPECT_FALSE(platform::Filesystem::CreateDirectory(Save("file")));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(Errors()[0].starts_with("2: Error: Failed to create directory '" + Save("file") + "': "));
  EXPECT_TRUE(platform::Filesystem::CreateDirectory(Save()));
  EXPECT_EQ(Errors().size(), 1u) << "an existing directory is no failure";

  // The tree functions take a named string because the call may change it: here the trailing
  // separator is trimmed.
  std::string tree = Save("a/b/c/");
  EXPECT_TRUE(CreateDirectoryTree(tree));
  EXPECT_EQ(tree, Save("a/b/c"));
  EXPECT_TRUE(DirectoryExists(Save("a/b/c")));
  std::string under_file = Save("file/sub");
  EXPECT_FALSE(CreateDirectoryTree(under_file));
  // A relative path is refused, even a single plain name.
  std::string relative = "nothing";
  EXPECT_FALSE(CreateDirectoryTree(relative));
  EXPECT_FALSE(DirectoryExists(Save("file")));
}

// The tree is deleted with everything in it; a link inside is removed, never followed.
TEST_F(WholeFilesTest, DeletingATreeNeverLeavesItThroughALink) {
  Write(root_.string() + "/outside/keep.txt", "kept");
  Write(Save("tree/a/b.txt"), "b");
  Write(Save("tree/c.txt"), "c");
  // A read-only file inside the tree must not stop the deletion.
  chmod(Save("tree/c.txt").c_str(), 0444);
  fs::create_directory_symlink(root_ / "outside", Save("tree/a/link"));
  fs::create_directory_symlink(root_ / "outside", Save("link"));
  // When the path to delete is itself a link, nothing happens and the link stays. The form with a
  // final slash is tried too, since the system would follow the link there.
  DeleteDirectoryTree(Save("link"));
  DeleteDirectoryTree(Save("link/"));
  EXPECT_TRUE(fs::is_symlink(Save("link")));
  DeleteDirectoryTree(Save("tree"));
  EXPECT_FALSE(fs::exists(Save("tree")));
  EXPECT_EQ(Read(root_.string() + "/outside/keep.txt"), "kept");
}

TEST_F(WholeFilesTest, InputStreamOwnsItsFile) {
  Write(Save("a.bin"), "abc");
  platform::Filesystem::ifstream missing(Save("missing.bin"), std::ios::binary);
  EXPECT_FALSE(missing.is_open());
  EXPECT_TRUE(missing.fail());
  platform::Filesystem::ifstream in(Save("a.bin"), std::ios::binary);
  ASSERT_TRUE(in.is_open());
  EXPECT_EQ(in.get(), 'a');
  platform::Filesystem::ifstream moved(std::move(in));
  // Moving leaves the source stream bad, while the new one keeps the read position and so
  // continues with b.
  EXPECT_TRUE(in.bad());
  EXPECT_TRUE(moved.is_open());
  EXPECT_EQ(moved.get(), 'b');
  moved.close();
  EXPECT_FALSE(moved.is_open());
  // The closed stream can be opened again and reads from the start.
  moved.open(Save("a.bin"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), "abc");
}

TEST_F(WholeFilesTest, AttributesAndTheSearchFilter) {
  Write(Save("plain.txt"), "p");
  Write(Save(".hidden.txt"), "h");
  Write(Save("locked.txt"), "l");
  chmod(Save("locked.txt").c_str(), 0444);
  fs::create_directories(Save("folder.txt"));
  // A pattern reports one match, not a combination: *.txt gives the value of .hidden.txt, where
  // joining the bits of all four matches would give 0x33. PL* finds plain.txt, so patterns ignore
  // case, and a missing name gives 0.
  const std::pair<std::string, int32_t> rows[] = {
      {Save("plain.txt"), 0x20},   {Save(".hidden.txt"), 0x22}, {Save("locked.txt"), 0x21},
      {Save("folder.txt"), 0x10},  {Save("missing"), 0},        {Save("*.txt"), 0x22},
      {Save("PL*"), 0x20},         {Save("*.*"), 0x22},
  };
  for (const auto& [path, bits] : rows) {
    SCOPED_TRACE(path);
    EXPECT_EQ(LoadSave::GetFileAttributes(path), bits);
  }
}

}  // namespace
}  // namespace zt::testing_files

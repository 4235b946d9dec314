/*
 * Checks the text rules for paths against tables of inputs and expected results: making a path
 * absolute, testing containment, joining, and cutting out the directory, drive, name and
 * extension. The functions get literal text and no test creates a file, so the names need not
 * exist on disk. The tests share no state and can run in any order. Slash and backslash both count
 * as separators, and SCOPED_TRACE names the row that failed.
 */
#include <gtest/gtest.h>

#include <string>

#include "files/files.h"
#include "sandbox/filesystem.h"

namespace zt::platform {
namespace {

// A relative path goes behind the base before its dots are resolved: a/../../b in /x/y cancels a,
// then y, and leaves /x/b. Climbing past the root stops at /, and an empty path stays empty rather
// than becoming the base.
TEST(PathTextTest, MakeAbsoluteNormalisesAgainstTheBase) {
  struct Row {
    const char* path;
    const char* base;
    const char* expected;
  };
  const Row rows[] = {
      {"a/../../b", "/x/y", "/x/b"},  {"", "/x", ""},           {"/x//y/./z", "/q", "/x/y/z"},
      {"a\\b", "/x", "/x/a/b"},       {"..", "/", "/"},         {"../../..", "/x", "/"},
      {"a/.", "/x", "/x/a/"},         {"a/..", "/x", "/x/"},    {"sub/", "/x", "/x/sub/"},
      {"../y", "/x/", "/y"},          {"a/../..", "", "../"},    {".", "", "."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " in " + row.base);
    EXPECT_EQ(Filesystem::MakeAbsolute(row.path, row.base), row.expected);
  }
}

TEST(PathTextTest, ContainmentComparesWholeComponents) {
  struct Row {
    const char* path;
    const char* base;
    bool under;
    const char* relative;  // when under
  };
  const Row rows[] = {
      {"/A/b.txt", "/A/", true, "b.txt"},   {"/A", "/A/", true, ""},           {"/A//b/c.txt", "/A", true, "b/c.txt"},
      {"/A\\b.txt", "/A", true, "b.txt"},   {"/AB", "/A", false, nullptr},      {"/a/b.txt", "/A", false, nullptr},
      {"/A/b", "", false, nullptr},         {"", "/A", false, nullptr},         {"A/b", "/A", false, nullptr},
      {"/A/b/", "/A", true, "b/"},          {"/", "/", true, ""},               {"/x", "/", true, "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " in " + row.base);
    EXPECT_EQ(Filesystem::IsUnder(row.path, row.base), row.under);
    // Rows outside the base hold a null relative, which must not reach a string comparison.
    if (row.under) {
      EXPECT_EQ(Filesystem::RelativeTo(row.path, row.base), row.relative);
    }
  }
}

TEST(PathTextTest, JoinAndParent) {
  const std::pair<std::pair<const char*, const char*>, const char*> joins[] = {
      {{"/a", "b"}, "/a/b"}, {{"/a/", "b"}, "/a/b"}, {{"/a", "/c"}, "/c"},
      {{"/a", ""}, "/a/"},   {{"", "b"}, "b"},       {{"/a\\", "b"}, "/a\\b"},
  };
  // An absolute second part replaces the first, and an empty one still adds the separator. A first
  // part ending in a backslash gets no slash.
  for (const auto& [arguments, expected] : joins) {
    SCOPED_TRACE(std::string(arguments.first) + " + " + arguments.second);
    EXPECT_EQ(JoinPath(arguments.first, arguments.second), expected);
  }
  const std::pair<const char*, const char*> parents[] = {
      {"/a/b", "/a"}, {"/a/", "/a"}, {"/a", "/"}, {"/", "/"}, {"a", ""}, {"a//b", "a"}, {"", ""},
  };
  for (const auto& [path, expected] : parents) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ParentPath(path), expected);
  }
}

TEST(PathTextTest, DirectoryPartWithAndWithoutItsSeparator) {
  struct Row {
    std::string path;
    std::string without;  // keep_separator false
    std::string with;     // keep_separator true
  };
  // The last row passes its length so that the NUL stays inside the string. The path counts as
  // ending there, so the slash behind the NUL is not taken as the last separator and the result is
  // a, not a/b.
  const Row rows[] = {
      {"a/b/c.txt", "a/b", "a/b/"}, {"a\\b/c", "a\\b", "a\\b/"},  {"a/b/", "a/b", "a/b/"},
      {"/c.txt", "/", "/"},         {"/", "/", "/"},               {"c.txt", "", ""},
      {"", "", ""},                 {"a/b\xC3\x80o", "a", "a/"},  {std::string("a/b\0/c", 7), "a", "a/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    PathDirectoryText text;
    EXPECT_EQ(GetPathDirectory(text, row.path, false).view(), row.without);
    // The length counts the terminating NUL: a/b gives 4 and an empty directory gives 1.
    EXPECT_EQ(text.length(), row.without.size() + 1);
    EXPECT_EQ(GetPathDirectory(text, row.path, true).view(), row.with) << "the same holder reused";
    EXPECT_STREQ(text.c_str(), row.with.c_str());
  }
}

TEST(PathTextTest, DirectoryPartsOfLongPathsTakeABlockOfTheirLength) {
  for (const size_t size : {size_t{511}, size_t{512}, size_t{4096}}) {
    SCOPED_TRACE(size);
    const std::string path = std::string(size - 2, 'd') + "/f";
    PathDirectoryText text;
    GetPathDirectory(text, path, true);
    // The length of the whole path decides, not that of the shorter directory part: 511 characters
    // stay inline, 512 take a block.
    EXPECT_EQ(text.in_block(), size >= 512);
    EXPECT_EQ(text.view(), path.substr(0, size - 1));
    GetPathDirectory(text, "x/y", false);
    EXPECT_FALSE(text.in_block()) << "a short path after a long one goes back inline";
    EXPECT_EQ(text.view(), "x");
  }
}

TEST(PathTextTest, DriveNameAndExtension) {
  struct Row {
    const char* path;
    const char* drive;
    const char* name;
    const char* extension;
  };
  // The extension runs from the last dot of the whole path, even when that dot is in a folder
  // name, as the first row shows.
  const Row rows[] = {
      {"C:\\dir.old\\file", "C:", "file", ".old\\file"},
      {"file.tar.gz", "", "file.tar.gz", ".gz"},
      {"README", "", "README", ""},
      {"C:/x/y.png", "C:", "y.png", ".png"},
      {"a/b\\c.txt", "", "c.txt", ".txt"},
      {"/x/", "", "", ""},
      {"", "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(GetPathDrive(row.path), row.drive);
    EXPECT_EQ(GetPathFileName(row.path), row.name);
    EXPECT_EQ(GetPathExtension(row.path), row.extension);
  }
}

}  // namespace
}  // namespace zt::platform

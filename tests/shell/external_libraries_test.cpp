// Loading native libraries by base name: the search order of the file-name patterns, what is logged, and
// the function table.
#include "extensions/external_libraries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "shell_test_support.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// The dynamic linker, with every path it was asked to open recorded.
class RecordingLoader : public platform::ILibraryLoader {
 public:
  void* Load(const std::string& path) override {
    attempts.push_back(path);
    void* module = real_.Load(path);
    if (module == nullptr) AddError(real_.errors().back());
    return module;
  }
  bool Unload(void* module) override { return real_.Unload(module); }
  void* FindFunction(void* module, const std::string& name) override {
    void* address = real_.FindFunction(module, name);
    if (address == nullptr) AddError(real_.errors().back());
    return address;
  }
  std::span<const std::string_view> GetCandidateFileNames() const override { return real_.GetCandidateFileNames(); }

  std::vector<std::string> attempts;

 private:
  platform::DynamicLibraryLoader real_;
};

class ExternalLibrariesTest : public TempFolderTest {
 protected:
  // A copy of the test library under that name in its own folder.
  fs::path Place(const std::string& folder, const std::string& name) {
    fs::create_directories(root_ / folder);
    fs::copy_file(ZT_EXTERN_TEST_LIBRARY, root_ / folder / name);
    return root_ / folder;
  }

  RecordingLoader loader_;
  ExternalLibraryTables tables_{loader_};
};

TEST_F(ExternalLibrariesTest, CandidatesAreTriedInOrderAndASuccessLogsNothing) {
  const std::vector<std::string> names = {"extn.so",     "libextn.so",     "extn_x64.so",   "libextn_x64.so",
                                          "extn_arm.so", "libextn_arm.so", "extn_arm64.so", "libextn_arm64.so"};
  for (size_t found = 0; found < names.size(); ++found) {
    SCOPED_TRACE(names[found]);
    RecordingLoader loader;
    ExternalLibraryTables tables(loader);
    const fs::path folder = Place("row" + std::to_string(found), names[found]);
    EXPECT_NE(tables.LoadExternalLibrary("extn", (folder / "extn").string()), nullptr);

    std::vector<std::string> expected = {(folder / "extn").string()};
    for (size_t i = 0; i <= found; ++i) expected.push_back((folder / names[i]).string());
    EXPECT_EQ(loader.attempts, expected);
  }
  EXPECT_TRUE(logs_.lines().empty()) << logs_.lines().front();
}

TEST_F(ExternalLibrariesTest, TheStemEndsAtTheLastDotAndTheFolderIsThePathsParent) {
  const fs::path folder = Place("deep/er", "libmy.lib.so");
  EXPECT_NE(tables_.LoadExternalLibrary("my.lib.dll", (folder / "whatever").string()), nullptr);
  EXPECT_EQ(loader_.attempts.back(), (folder / "libmy.lib.so").string());
  // Stored under the base name: the function is found there.
  EXPECT_NE(tables_.FindExternalFunction("my.lib.dll", "extn_digits"), nullptr);
}

TEST_F(ExternalLibrariesTest, APathThatLoadsNeverTriesTheCandidates) {
  ASSERT_NE(tables_.LoadExternalLibrary("direct", ZT_EXTERN_TEST_LIBRARY), nullptr);
  EXPECT_EQ(loader_.attempts, std::vector<std::string>{ZT_EXTERN_TEST_LIBRARY});
  // Loaded once: asking again finds the stored library.
  EXPECT_NE(tables_.LoadExternalLibrary("direct", "/elsewhere/direct"), nullptr);
  EXPECT_EQ(loader_.attempts.size(), 1u);
}

TEST_F(ExternalLibrariesTest, ALibraryNotFoundLogsEveryAttemptAndIsNotStored) {
  EXPECT_EQ(tables_.LoadExternalLibrary("missing", (root_ / "missing").string()), nullptr);
  ASSERT_EQ(logs_.lines().size(), 9u);
  for (const std::string& line : logs_.lines()) {
    EXPECT_EQ(line.rfind("2: Failed to load library: " + root_.string() + "/", 0), 0u) << line;
  }
  EXPECT_NE(logs_.lines()[8].find("libmissing_arm64.so - Error: "), std::string::npos) << logs_.lines()[8];

  // No library is stored under the name, so nothing is looked up in a null module (which would search the
  // program itself: "malloc" would be found).
  EXPECT_EQ(tables_.FindExternalFunction("missing", "malloc"), nullptr);
  ASSERT_EQ(logs_.lines().size(), 10u);
  EXPECT_EQ(logs_.lines()[9].rfind("2: Failed to find function: malloc - Error: ", 0), 0u) << logs_.lines()[9];
}

TEST_F(ExternalLibrariesTest, EveryLookupAppendsAnEntryAndTheIndexNamesTheLatest) {
  ASSERT_NE(tables_.LoadExternalLibrary("lib", ZT_EXTERN_TEST_LIBRARY), nullptr);
  void* first = tables_.FindExternalFunction("lib", "extn_digits");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(tables_.FindExternalFunction("lib", "extn_digits"), first);
  EXPECT_EQ(tables_.FindExternalFunction("lib", "extn_absent"), nullptr);
  EXPECT_EQ(tables_.function_count(), 3u);

  EXPECT_EQ(tables_.GetExternalFunctionIndex("lib", "extn_digits"), 1);
  EXPECT_EQ(tables_.GetExternalFunctionIndex("lib", "extn_absent"), 2);
  EXPECT_EQ(tables_.GetExternalFunctionIndex("lib", "EXTN_DIGITS"), -1);
  EXPECT_EQ(tables_.GetExternalFunctionIndex("Lib", "extn_digits"), -1);
  EXPECT_EQ(tables_.GetExternalFunctionPointer(0), first);
  EXPECT_EQ(tables_.GetExternalFunctionPointer(2), nullptr);
  EXPECT_EQ(tables_.GetExternalFunctionPointer(-1), nullptr);
  EXPECT_EQ(tables_.GetExternalFunctionPointer(3), nullptr);

  // Only the failed lookup logged, one line.
  ASSERT_EQ(logs_.lines().size(), 1u);
  EXPECT_EQ(logs_.lines()[0].rfind("2: Failed to find function: extn_absent - Error: ", 0), 0u) << logs_.lines()[0];
}

}  // namespace
}  // namespace zt

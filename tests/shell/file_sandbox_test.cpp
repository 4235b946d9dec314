#include <gtest/gtest.h>

#include <map>

#include "file_test_support.h"
#include "sandbox/file_sources.h"
#include "jobs/job_manager.h"

namespace zt {
namespace {
namespace fs = std::filesystem;

void IgnoreRead(platform::FileBlock, uint32_t, uint64_t) {}

// A job that does nothing: its id shows how many jobs were queued since the last one.
int64_t SubmitMarker() {
  return JobManager::Get()->Submit(std::make_unique<TaskFunction<int>>(0, [](int*) {}));
}

// The save area and the bundle beside folders and files that no name may reach:
//   save/in_save.txt, save/sub/, save/in_link -> save/in_save.txt,
//   {save,bundle}/out_link -> outside/secret.txt, {save,bundle}/dir_link -> outside/, bundle/b.txt,
//   outside/secret.txt, saved/x (a sibling whose name starts with "save"), x.
class SandboxTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Write("save/in_save.txt", "inside");
    fs::create_directories(root_ / "save/sub");
    Write("bundle/b.txt", "bundled");
    Write("outside/secret.txt", "secret");
    Write("saved/x", "sibling");
    Write("x", "above");
    fs::create_symlink(root_ / "save/in_save.txt", root_ / "save/in_link");
    for (const char* source : {"save", "bundle"}) {
      fs::create_symlink(root_ / "outside/secret.txt", root_ / source / "out_link");
      fs::create_directory_symlink(root_ / "outside", root_ / source / "dir_link");
    }
    registry_.Register(kSaveAreaSource, ResolveSavePath, root_ / "save");
    registry_.Register(kBundleSource, ResolveBundlePath, root_ / "bundle");
    JobManager::Create();
  }
  void TearDown() override {
    JobManager::Get()->Stop();
    TempFolderTest::TearDown();
  }

  // Every entry outside the two source folders, with its kind and bytes.
  std::map<std::string, std::string> Outside() const {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
      const fs::path relative = it->path().lexically_relative(root_);
      const std::string top = relative.begin()->string();
      if (top == "save" || top == "bundle") {
        if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
        continue;
      }
      std::string what = it->is_symlink() ? "link" : it->is_directory() ? "dir" : "file:";
      if (what == "file:") {
        const platform::WholeFile file = platform::ReadWholeFile(it->path());
        what += Text(file.data.get(), file.size);
      }
      entries[relative.string()] = what;
    }
    return entries;
  }

  // A name under the save area whose resolved path is exactly the longest that fits the resolver's buffer.
  std::string LongestFittingName() {
    const size_t prefix = (root_ / "save").string().size() + 1;
    std::string name;
    while (kResolvedPathSize - 1 - prefix - name.size() > 255) name += std::string(200, 'd') + "/";
    name += std::string(kResolvedPathSize - 1 - prefix - name.size(), 'f');
    return name;
  }

  FileSourceRegistry registry_;
};

TEST_F(SandboxTest, NamesInsideTheSourcesResolveToTheirFiles) {
  const std::string longest = LongestFittingName();
  Write("save/" + longest, "deep");
  ASSERT_EQ((root_ / "save" / longest).string().size(), kResolvedPathSize - 1);

  const std::pair<std::string, std::string> cases[] = {
      {"in_save.txt", "save/in_save.txt"},
      {"./in_save.txt", "save/in_save.txt"},
      {"sub/../in_save.txt", "save/in_save.txt"},
      {"sub//./../in_save.txt", "save/in_save.txt"},
      {(root_ / "save/in_save.txt").string(), "save/in_save.txt"},
      {"in_link", "save/in_link"},  // a link that stays inside
      {"b.txt", "bundle/b.txt"},
      {longest, "save/" + longest},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name.substr(0, 80));
    char out[kResolvedPathSize];
    EXPECT_EQ(registry_.ResolvePath(out, sizeof out, name), 0);
    EXPECT_EQ(std::string(out), (root_ / file).string());
    EXPECT_TRUE(registry_.FileExists(name));
    uint32_t size = 0;
    EXPECT_NE(registry_.ReadFile(name, &size), nullptr);
  }
  EXPECT_TRUE(registry_.WriteFile(kSaveAreaSource, "sub/new.txt", "n", 1));
  EXPECT_TRUE(fs::exists(root_ / "save/sub/new.txt"));
}

// Names from scripts and archives that try to leave the save area or the bundle: each is refused by every
// operation, and nothing outside the two folders is read, created or changed.
TEST_F(SandboxTest, HostileNamesAreRefusedAndNothingOutsideIsTouched) {
  const std::string longest = LongestFittingName();
  Write("save/" + longest, "deep");
  const std::map<std::string, std::string> before = Outside();
  const int64_t first_marker = SubmitMarker();

  const std::pair<const char*, std::string> cases[] = {
      {"parent", "../x"},
      {"parent after a folder", "a/../../x"},
      {"parent into a new file", "../created.txt"},
      {"climb through a real folder", "sub/../../outside/secret.txt"},
      {"absolute system file", "/etc/passwd"},
      {"absolute file outside", (root_ / "outside/secret.txt").string()},
      {"link to a file outside", "out_link"},
      {"link to a folder outside", "dir_link/secret.txt"},
      {"new file through a linked folder", "dir_link/new.txt"},
      {"sibling sharing the prefix", "../saved/x"},
      {"absolute sibling sharing the prefix", (root_ / "save/../saved/x").string()},
      {"NUL cutting to a valid name", std::string("in_save.txt\0/../../x", 20)},
      {"5000-byte name", std::string(5000, 'a')},
      {"too long, whose cut names a file", longest + "z"},
  };
  for (const auto& [label, name] : cases) {
    SCOPED_TRACE(label);
    EXPECT_FALSE(registry_.FileExists(name));
    uint32_t size = 99;
    EXPECT_EQ(registry_.ReadFile(name, &size), nullptr);
    EXPECT_EQ(size, 0u);
    char out[kResolvedPathSize];
    EXPECT_EQ(registry_.ResolvePath(out, sizeof out, name), -1);
    EXPECT_STREQ(out, "");
    for (const int32_t id : {kSaveAreaSource, kBundleSource}) {
      EXPECT_FALSE(registry_.Get(id)->Exists(name));
      EXPECT_EQ(registry_.Get(id)->ReadFile(name, &size), nullptr);
      EXPECT_FALSE(registry_.WriteFile(id, name, "overwritten", 11));
      EXPECT_FALSE(registry_.Get(id)->ReadFileAsync(name, IgnoreRead, 0));
      registry_.Get(id)->resolver()(*registry_.Get(id), out, sizeof out, name);
      EXPECT_STREQ(out, "");
    }
  }
  EXPECT_EQ(SubmitMarker(), first_marker + 1);  // no read was queued
  EXPECT_EQ(Outside(), before);
  EXPECT_EQ(TextOf([&](uint32_t* size) { return registry_.ReadFile(longest, size); }), "deep");
  EXPECT_FALSE(fs::exists(root_ / "save" / "z"));
}

// The player's choices open paths outside the folders, whole components at a time.
TEST_F(SandboxTest, AllowListOpensChosenPathsOnly) {
  FileSource& save = *registry_.Get(kSaveAreaSource);
  save.AllowPath((root_ / "outside").string(), true);
  save.AllowPath((root_ / "x").string(), false);
  save.AllowPath((root_ / "sav").string(), true);  // a folder name that is a prefix of "saved"

  const std::pair<std::string, bool> cases[] = {
      {"dir_link/secret.txt", true},
      {"out_link", true},
      {(root_ / "outside/secret.txt").string(), true},
      {"../x", true},
      {"../saved/x", false},
      {(root_ / "outside/../saved/x").string(), false},
      {(root_ / "x/../saved/x").string(), false},
  };
  for (const auto& [name, allowed] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(save.Exists(name), allowed);
  }
  EXPECT_TRUE(save.WriteFile("dir_link/chosen.txt", "ok", 2));
  EXPECT_TRUE(fs::exists(root_ / "outside/chosen.txt"));
  // The bundle's list is its own.
  EXPECT_FALSE(registry_.Get(kBundleSource)->Exists((root_ / "outside/secret.txt").string()));
}

TEST_F(SandboxTest, AllowListEntriesMatchWholeComponents) {
  FileSource source(ResolveSavePath, root_ / "save");
  source.AllowPath((root_ / "a/save").string(), true);
  source.AllowPath((root_ / "a/f.txt").string(), false);
  source.AllowPath((root_ / "b/").string(), true);
  const std::pair<std::string, bool> cases[] = {
      {"a/save", true},      {"a/save/x", true},        {"a/save/deep/er/x", true},
      {"a/saved/x", false},  {"a/save/../saved/x", false}, {"a/sav", false},
      {"a/f.txt", true},     {"a/f.txt.bak", false},    {"a/f.txt/x", false},
      {"a/./f.txt", true},   {"b/y", true},             {"bb/y", false},
  };
  for (const auto& [relative, allowed] : cases) {
    SCOPED_TRACE(relative);
    EXPECT_EQ(source.IsPathAllowed((root_ / relative).string()), allowed);
  }
  EXPECT_FALSE(source.IsPathAllowed(""));
}

}  // namespace
}  // namespace zt

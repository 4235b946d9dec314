/*
 * Checks how file names are mapped into the save area or the assets folder, and which names are
 * refused. Two layers are compared: the LoadSave functions, and the resolvers of the file sources,
 * reached through ThroughSource. They agree on most names but differ in their log text and in what
 * they do once the sandbox is lifted. A refusal shows as an empty path, and for saves also as a
 * logged line, so several tests compare the complete error log and depend on the order of the
 * calls before it.
 */
#include "sandbox/file_sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "files_test_support.h"
#include "sandbox/file_sources.h"
#include "system_builtins/system_builtins.h"

namespace zt::testing_files {
namespace {
namespace fs = std::filesystem;

// Calls the resolver of a source directly and drops its return code, so a refusal is seen only as
// empty text. The buffer starts uninitialised, which means the resolver has to leave a terminated
// string in it on refusal too.
std::string ThroughSource(int32_t id, const std::string& name) {
  const FileSource& source = *GetFileSource(id);
  char out[kResolvedPathSize];
  source.resolver()(source, out, sizeof out, name);
  return out;
}

using SandboxResolverTest = FilesTest;

// Save directory <d>/Game/, working directory <w> with its assets folder.
TEST_F(SandboxResolverTest, SaveNamesMapIntoTheSaveArea) {
  struct Row {
    std::string name;
    std::string expected;  // empty: refused
  };
  // A path in the assets folder moves to the same relative place in the save area, while one
  // already in the save area is kept. The Gamer row shares its first letters with the Game folder
  // but is a sibling of it, so a plain prefix comparison would wrongly let it in.
  const std::vector<Row> rows = {
      {"scores.txt", Save("scores.txt")},
      {"sub\\deeper/x.txt", Save("sub/deeper/x.txt")},
      {Bundle("data/a.txt"), Save("data/a.txt")},
      {Save("a.txt"), Save("a.txt")},
      {"../x.txt", ""},
      {"/o/x.txt", ""},
      {w_ + "/x.txt", ""},
      {d_ + "/Gamer/x.txt", ""},
  };
  for (int pass = 0; pass < 2; ++pass) {  // before and after the save folder exists
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name + (pass ? " (folder made)" : ""));
      EXPECT_EQ(LoadSave::MakeSavePath(row.name), row.expected);
    }
    fs::create_directories(Save());
  }
  // The log shows the name after it was made absolute against the save folder, so ../x.txt appears
  // as x.txt directly under d_.
  const std::vector<std::string> refusals = {
      "2: Not allowing file operation with filename '" + d_ + "/x.txt'.\n",
      "2: Not allowing file operation with filename '/o/x.txt'.\n",
      "2: Not allowing file operation with filename '" + w_ + "/x.txt'.\n",
      "2: Not allowing file operation with filename '" + d_ + "/Gamer/x.txt'.\n",
  };
  // Both passes refuse the same four names in the same order, so the log holds the list twice.
  std::vector<std::string> twice = refusals;
  twice.insert(twice.end(), refusals.begin(), refusals.end());
  EXPECT_EQ(Errors(), twice);
}

// The save area inside the working directory, as for a game beside the player's home folder: a name maps
// once into the save area through either layer, also when it comes back already resolved, and a file outside
// the save area but under the working directory still moves into it.
class SaveAreaInTheWorkingDirectoryTest : public FilesTest {
 protected:
  // With this folder a resolved save path is also a path under the working directory. Mapping it
  // again by that rule would nest the save area in itself, giving
  // Game/user/.local/share/Game/x.txt for x.txt.
  std::filesystem::path SaveFolder() const override { return root_ / "w/user/.local/share/Game"; }
};

TEST_F(SaveAreaInTheWorkingDirectoryTest, NamesMapOnceIntoTheSaveArea) {
  const std::pair<std::string, std::string> rows[] = {
      {"scores.txt", Save("scores.txt")},
      {Save("scores.txt"), Save("scores.txt")},
      {Save("sub/x.txt"), Save("sub/x.txt")},
      {Bundle("data/a.txt"), Save("data/a.txt")},
  };
  for (const auto& [name, expected] : rows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LoadSave::MakeSavePath(name), expected);
    EXPECT_EQ(ThroughSource(kSaveAreaSource, name), expected) << "the save area's file source";
    EXPECT_EQ(ThroughSource(kSaveAreaSource, LoadSave::MakeSavePath(name)), expected) << "resolved twice";
  }
  EXPECT_EQ(ThroughSource(kSaveAreaSource, w_ + "/notes.txt"), Save("notes.txt"));
  // The same mapping seen through the builtins: the text written under a bare name must land in
  // the save folder, and file_exists must find it by that name.
  const double file = Number(Call("file_text_open_write", {Str("closed.txt")}));
  Call("file_text_write_string", {Real(file), Str("kept")});
  Call("file_text_close", {Real(file)});
  EXPECT_EQ(Read(Save("closed.txt")), "kept");
  EXPECT_TRUE(Bool(Call("file_exists", {Str("closed.txt")})));
}

TEST_F(SandboxResolverTest, RefusalsAreLoggedOnceWithTheAbsolutePath) {
  EXPECT_EQ(LoadSave::MakeSavePath("/o/x.txt"), "");
  EXPECT_EQ(ThroughSource(kSaveAreaSource, "/o/x.txt"), "");
  EXPECT_EQ(LoadSave::MakeSavePath(""), "");
  // Comparing the whole list shows that one refusal gives one line. The second line has no full
  // stop after the quote, which tells the file source's message from the LoadSave one.
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "2: Not allowing file operation with filename '/o/x.txt'.\n",
                          "2: Not allowing file operation with filename '/o/x.txt'\n",
                          "2: Not allowing file operation with filename ''.\n",
                      }));
}

TEST_F(SandboxResolverTest, AllowedAndLiftedPathsAreKept) {
  LoadSave::WriteAllowList().AllowPath("/o/x.txt");
  EXPECT_EQ(LoadSave::MakeSavePath("/o/x.txt"), "/o/x.txt");
  EXPECT_EQ(LoadSave::MakeSavePath("/o/X.txt"), "") << "exact entries count case";
  LoadSave::AllowWritePrefix("/tmpx/");
  EXPECT_EQ(LoadSave::MakeSavePath("/tmpx/a/b.bin"), "/tmpx/a/b.bin");
  EXPECT_EQ(LoadSave::MakeSavePath("/TMPX/b.bin"), "");
  EXPECT_EQ(LoadSave::MakeSavePath("/tmpxy/b.bin"), "") << "prefixes match whole components";
  // An allowed name inside the assets folder still moves to the save area, and says where.
  LoadSave::WriteAllowList().AllowPath(Bundle("mine.txt"));
  EXPECT_EQ(LoadSave::MakeSavePath(Bundle("mine.txt")), Save("mine.txt"));
  EXPECT_NE(std::find(logs_.lines().begin(), logs_.lines().end(),
                      "3: Save location - redirected to: '" + Save("mine.txt") + "'\n"),
            logs_.lines().end());

  // With both flags set, an outside path passes through either layer unchanged. They part on an
  // assets path: LoadSave returns it as given, the file source still moves it to the save area.
  GetOsSettings().path_sandbox_lifted = GetOsSettings().source_sandbox_lifted = true;
  EXPECT_EQ(LoadSave::MakeSavePath("/o/y.txt"), "/o/y.txt");
  EXPECT_EQ(LoadSave::MakeSavePath(Bundle("a.txt")), Bundle("a.txt")) << "the lifted layer maps nothing";
  EXPECT_EQ(ThroughSource(kSaveAreaSource, Bundle("a.txt")), Save("a.txt")) << "the file source still maps";
  EXPECT_EQ(ThroughSource(kSaveAreaSource, "/o/y.txt"), "/o/y.txt");
  EXPECT_EQ(LoadSave::MakeBundlePath("/etc/hosts"), "/etc/hosts");
}

TEST_F(SandboxResolverTest, BundleNamesStayInTheAssetsFolderSilently) {
  const std::pair<std::string, std::string> rows[] = {
      {"sprites/hero.png", Bundle("sprites/hero.png")},
      {"sprites\\hero.png", Bundle("sprites/hero.png")},
      {Bundle("a/../b.txt"), Bundle("b.txt")},
      {"../secret.txt", ""},
      {"/etc/passwd", ""},
      {Save("a.txt"), ""},
  };
  for (const auto& [name, expected] : rows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LoadSave::MakeBundlePath(name), expected);
    EXPECT_EQ(ThroughSource(kBundleSource, name), expected);
  }
  // Three of the rows were refused by both layers, yet nothing may be logged: refusals on the
  // bundle side are silent, unlike those for saves.
  EXPECT_TRUE(Errors().empty());
  // One chosen path opens both layers, but only in that exact spelling, as the lower-case name
  // below is still refused.
  LoadSave::AllowChosenPath("/o/Level.txt", false);
  EXPECT_EQ(LoadSave::MakeBundlePath("/o/Level.txt"), "/o/Level.txt");
  EXPECT_EQ(ThroughSource(kBundleSource, "/o/Level.txt"), "/o/Level.txt");
  EXPECT_EQ(LoadSave::MakeBundlePath("/o/level.txt"), "");
}

TEST_F(SandboxResolverTest, WithoutASaveAreaWritesAreRefused) {
  SetSaveLocation({});
  SetupSaveArea("");
  EXPECT_EQ(LoadSave::GetSaveDirectory(), "");
  EXPECT_EQ(LoadSave::MakeSavePath("a.txt"), "");
  EXPECT_EQ(LoadSave::MakeSavePath(Bundle("a.txt")), "");
  // Counted before WriteFile runs, so anything that call logs is not included.
  EXPECT_EQ(Errors().size(), 2u);
  EXPECT_FALSE(LoadSave::WriteFile("a.txt", "x", 1));
  // The refused write must not fall back to the assets folder or the working directory.
  EXPECT_FALSE(fs::exists(Bundle("a.txt")));
  EXPECT_FALSE(fs::exists(w_ + "/a.txt"));
}

// Names that try to leave the roots: refused by both layers, whole, without a crash.
TEST_F(SandboxResolverTest, HostileNamesAreRefused) {
  fs::create_directories(Save());
  // These links make etc/passwd look as if it lay inside the roots, so the text alone cannot show
  // that it leaves them. The etc/new.txt row asks the same of a file that need not exist, where
  // the link has to be noticed in the folder part.
  fs::create_directory_symlink("/etc", Save("etc"));
  fs::create_directory_symlink("/etc", Bundle("etc"));
  // The first row keeps its NUL by passing the length 14. Cut at the NUL it would be the harmless
  // a.txt, so the name has to be judged whole.
  const std::string rows[] = {
      std::string("a.txt\0/../../x", 14),
      std::string(5000, 'n'),
      std::string(2040, 'n') + "/x",
      "etc/passwd",
      "etc/new.txt",
  };
  for (const std::string& name : rows) {
    SCOPED_TRACE(name.substr(0, 40));
    EXPECT_EQ(LoadSave::MakeSavePath(name), "");
    EXPECT_EQ(LoadSave::MakeBundlePath(name), "");
    EXPECT_EQ(ThroughSource(kSaveAreaSource, name), "");
    EXPECT_EQ(ThroughSource(kBundleSource, name), "");
  }
  char small[8];
  EXPECT_EQ(LoadSave::MakeSavePath(small, sizeof small, "scores.txt"), -1) << "never cut to fit";
  EXPECT_STREQ(small, "");
}

// Resolutions from two threads give what one thread gives, whatever the interleaving.
TEST_F(SandboxResolverTest, TwoThreadsResolveAlike) {
  const std::vector<std::string> names = {"a.txt", "../b.txt", "sub/c.txt", Bundle("d.txt"), "/o/e.txt"};
  std::vector<std::string> expected;
  // The reference results are made before any thread starts. The bar keeps the two paths apart, so
  // a refusal by both layers reads as a lone bar.
  for (const std::string& name : names) expected.push_back(LoadSave::MakeSavePath(name) + "|" + LoadSave::MakeBundlePath(name));
  std::vector<int> mismatches(2, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    // The index t is captured by value because the loop changes it while the thread runs. Each
    // thread counts in its own element, so the counters need no lock.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        for (size_t i = 0; i < names.size(); ++i) {
          const std::string got = LoadSave::MakeSavePath(names[i]) + "|" + LoadSave::MakeBundlePath(names[i]);
          if (got != expected[i]) ++mismatches[t];
        }
      }
    });
  }
  // Joining comes before the counters are read, and a std::thread destroyed while still joinable
  // would end the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, (std::vector<int>{0, 0}));
}

}  // namespace
}  // namespace zt::testing_files

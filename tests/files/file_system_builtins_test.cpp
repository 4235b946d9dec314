/*
 * Drives the file, folder, search, path and URL builtins the way a script calls them, then checks
 * the returned value, the disk, the log or the raised message. Two folders recur: the save area,
 * which is read first and takes the changes, and the bundle, which can be read but is left as it
 * was. The fixture builds both under a fresh temporary root, so a test plants its own files before
 * its first call. The URL tests put a recording launcher first on PATH and read back what it was
 * given.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "files/file_family.h"
#include "files_test_support.h"
#include "sandbox/file_sandbox.h"
#include "shell/shell.h"

namespace zt::testing_files {
namespace {
namespace fs = std::filesystem;

using FileSystemBuiltinsTest = FilesTest;

TEST_F(FileSystemBuiltinsTest, FilesOfTheBundleAreReadButNeverChanged) {
  Write(Bundle("only_bundle.txt"), "b");
  Write(Save("a.txt"), "a");
  Write(Save("b.txt"), "b");
  // The file lies in the bundle alone, so a true answer shows that the lookup falls back to the
  // bundle when the save area has no such name.
  EXPECT_TRUE(Bool(Call("file_exists", {Str("only_bundle.txt")})));
  EXPECT_TRUE(Bool(Call("file_exists", {Str("a.txt")})));
  EXPECT_FALSE(Bool(Call("file_exists", {Str("missing.txt")})));
  // Delete answers false for a name that file_exists has just found: being readable through the
  // bundle is not enough to be removable.
  EXPECT_FALSE(Bool(Call("file_delete", {Str("only_bundle.txt")})));
  EXPECT_EQ(Read(Bundle("only_bundle.txt")), "b");

  // Both names exist here, and a plain POSIX rename would replace b.txt. The two reads that follow
  // show that neither side moved.
  EXPECT_FALSE(Bool(Call("file_rename", {Str("a.txt"), Str("b.txt")}))) << "an existing target is kept";
  EXPECT_EQ(Read(Save("a.txt")), "a");
  EXPECT_EQ(Read(Save("b.txt")), "b");
  // A source found in the bundle alone is refused. Had this call created c.txt, the next rename
  // would meet an existing target and fail too.
  EXPECT_FALSE(Bool(Call("file_rename", {Str("only_bundle.txt"), Str("c.txt")})));
  EXPECT_TRUE(Bool(Call("file_rename", {Str("a.txt"), Str("c.txt")})));
  EXPECT_EQ(Read(Save("c.txt")), "a");
  EXPECT_TRUE(Bool(Call("file_delete", {Str("c.txt")})));
  EXPECT_FALSE(fs::exists(Save("c.txt")));
}

TEST_F(FileSystemBuiltinsTest, CopiesLandInTheSaveArea) {
  Write(Bundle("level.txt"), "from the bundle");
  Write(Save("slot.txt"), "from the save area");
  Write(Bundle("slot.txt"), "shadowed");
  // Nothing has made the folder sub, so a result of 0 also shows that the copy creates the folders
  // its destination needs.
  EXPECT_EQ(Number(Call("file_copy", {Str("level.txt"), Str("sub/copy.txt")})), 0);
  EXPECT_EQ(Read(Save("sub/copy.txt")), "from the bundle");
  EXPECT_EQ(Number(Call("file_copy", {Str("slot.txt"), Str("slot2.txt")})), 0);
  EXPECT_EQ(Read(Save("slot2.txt")), "from the save area") << "the save area is read first";
  // The result is -1 whichever end fails; the log lines checked below tell a bad source from a bad
  // destination.
  EXPECT_EQ(Number(Call("file_copy", {Str("missing.txt"), Str("x.txt")})), -1);
  EXPECT_EQ(Number(Call("file_copy", {Str("level.txt"), Str("/o/x.txt")})), -1);
  EXPECT_FALSE(fs::exists(Save("x.txt")));
  // The whole log is searched because these lines have level 5, and Errors() returns level-2 lines
  // alone.
  const std::vector<std::string>& lines = logs_.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "5: Unable to open source file missing.txt\n"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "5: Unable to open destination file /o/x.txt\n"), lines.end());
}

TEST_F(FileSystemBuiltinsTest, DirectoriesAreMadeTestedAndDestroyedInTheSaveArea) {
  fs::create_directories(Bundle("music"));
  EXPECT_TRUE(Bool(Call("directory_exists", {Str("music")})));
  EXPECT_FALSE(Bool(Call("directory_exists", {Str("levels")})));
  // A backslash separates folders just as a slash does, and the closing slash is ignored:
  // levels\one/ makes levels/one, along with its missing parent.
  EXPECT_TRUE(Bool(Call("directory_create", {Str("levels\\one/")})));
  EXPECT_TRUE(fs::is_directory(Save("levels/one")));
  EXPECT_TRUE(Bool(Call("directory_exists", {Str("levels")})));
  EXPECT_FALSE(Bool(Call("directory_create", {Str("/o/new")})));
  Write(Save("levels/one/a.txt"), "a");
  // The folder still holds one/a.txt, so this passes only if the removal is recursive.
  Call("directory_destroy", {Str("levels")});
  EXPECT_FALSE(fs::exists(Save("levels")));
  Call("directory_destroy", {Str("music")});
  EXPECT_TRUE(fs::is_directory(Bundle("music"))) << "the bundle's folders are not the save area's";
}

// The search lists the save area's matches, then the bundle's, each name once, then the empty text.
TEST_F(FileSystemBuiltinsTest, FindListsTheSaveAreaThenTheBundle) {
  // The names are picked for their edge cases: .dot.txt is hidden, a.txt is in both roots and must
  // be listed once, and B.TXT matches *.txt only if case is ignored.
  for (const char* name : {"b.txt", "a.txt", ".dot.txt", "a.png"}) Write(Save(name), "s");
  for (const char* name : {"a.txt", "c.txt", "B.TXT"}) Write(Bundle(name), "b");
  fs::create_directories(Save("dir.txt"));
  fs::create_directories(Bundle("music"));
  // Runs one whole search. The first name comes from file_find_first and the others from
  // file_find_next, until an empty text ends the loop. The search is closed before returning, so
  // one pattern's results cannot run into the next.
  const auto list = [&](const char* pattern, double attributes) {
    std::vector<std::string> names;
    for (std::string name = Text(Call("file_find_first", {Str(pattern), Real(attributes)})); !name.empty();
         name = Text(Call("file_find_next"))) {
      names.push_back(name);
    }
    // Asking again after the end must give the empty text again, not restart the search or raise.
    EXPECT_EQ(Text(Call("file_find_next")), "");
    Call("file_find_close");
    return names;
  };
  using Names = std::vector<std::string>;
  // Mask 0 leaves out the folder dir.txt but keeps the hidden .dot.txt. Within one root the names
  // are in byte order, which puts B.TXT before c.txt.
  EXPECT_EQ(list("*.txt", 0), (Names{".dot.txt", "a.txt", "b.txt", "B.TXT", "c.txt"}));
  // Mask 16 adds folders to the files, and dir.txt takes its sorted place among the save area's
  // names instead of following them.
  EXPECT_EQ(list("*.txt", 16), (Names{".dot.txt", "a.txt", "b.txt", "dir.txt", "B.TXT", "c.txt"}));
  EXPECT_EQ(list("*", 16), (Names{".dot.txt", "a.png", "a.txt", "b.txt", "dir.txt", "B.TXT", "c.txt", "music"}));
  // Mask 2 drops the plain files and leaves the hidden one, whereas 16 kept them: the mask widens
  // the listing in one case and narrows it in the other.
  EXPECT_EQ(list("*", 2), (Names{".dot.txt"}));
  // 0.9 lists what mask 0 would, with no folder among the names, so the fraction is dropped.
  EXPECT_EQ(list("*.*", 0.9), (Names{".dot.txt", "a.png", "a.txt", "b.txt", "B.TXT", "c.txt"}));
  EXPECT_EQ(list("none*", 0), Names{});
  EXPECT_EQ(Text(Call("file_find_next")), "") << "no search under way";
}

TEST_F(FileSystemBuiltinsTest, AttributesOfFilesInEitherRoot) {
  Write(Save(".hidden"), "h");
  Write(Bundle("plain.txt"), "p");
  // A leading dot makes a file hidden (2) and both files count as archive (32), so .hidden answers
  // to either mask. Mask 0 has no bit to match and gives false even for an existing file. 63 sets
  // all six bits, so the false for "missing" comes from the absent file, not from the mask.
  const std::pair<std::pair<const char*, int32_t>, bool> rows[] = {
      {{".hidden", 2}, true},   {{".hidden", 32}, true},   {{".hidden", 1}, false},  {{"plain.txt", 32}, true},
      {{"plain.txt", 2}, false}, {{"plain.txt", 0}, false}, {{"plain.txt", 8}, false}, {{"missing", 63}, false},
  };
  for (const auto& [arguments, expected] : rows) {
    SCOPED_TRACE(std::string(arguments.first) + " " + std::to_string(arguments.second));
    EXPECT_EQ(Bool(Call("file_attributes", {Str(arguments.first), Real(arguments.second)})), expected);
  }
}

TEST_F(FileSystemBuiltinsTest, PathTexts) {
  Write(Save("saved.txt"), "s");
  Write(Bundle("bundled.txt"), "b");
  // The arguments are passed in order as strings. A row needs at least one, because the trace
  // message reads arguments[0].
  struct Row {
    const char* builtin;
    std::vector<std::string> arguments;
    std::string expected;
  };
  // A bare name is looked up and yields the root that holds it: saved.txt gives the save area,
  // missing.txt an empty text. filename_ext also counts a dot in a folder name, so a.b/c gives
  // .b/c. filename_dir drops the closing slash that filename_path keeps, which leaves nothing for
  // /c.txt. filename_change_ext supplies a dot only when the name had no extension: a with png
  // gives a.png, but a.txt with png gives apng.
  const std::vector<Row> rows = {
      {"filename_name", {"a/b\\c.txt"}, "c.txt"},
      {"filename_name", {""}, ""},
      {"filename_ext", {"a.b/c"}, ".b/c"},
      {"filename_ext", {"README"}, ""},
      {"filename_drive", {"C:\\a\\b.txt"}, "C:"},
      {"filename_drive", {"/a/b.txt"}, ""},
      {"filename_path", {"a/b.txt"}, "a/"},
      {"filename_path", {"saved.txt"}, Save()},
      {"filename_path", {"bundled.txt"}, Bundle()},
      {"filename_path", {"missing.txt"}, ""},
      {"filename_dir", {"a/b.txt"}, "a"},
      {"filename_dir", {"a//b.txt"}, "a"},
      {"filename_dir", {"saved.txt"}, d_ + "/Game"},
      {"filename_path", {"a\\b/c"}, "a\\b/"},
      {"filename_path", {"a/b/"}, "a/b/"},
      {"filename_path", {"/c.txt"}, "/"},
      {"filename_path", {"a/b\xC3\x80o"}, "a/"},
      {"filename_dir", {"a\\b/c"}, "a\\b"},
      {"filename_dir", {"a/b/"}, "a/b"},
      {"filename_dir", {"/c.txt"}, ""},
      {"filename_dir", {"//c"}, "/"},
      {"filename_dir", {"missing.txt"}, ""},
      {"filename_change_ext", {"a.txt", ".png"}, "a.png"},
      {"filename_change_ext", {"a", "png"}, "a.png"},
      {"filename_change_ext", {"a.txt", "png"}, "apng"},
      {"filename_change_ext", {"a", ""}, "a"},
      {"filename_change_ext", {"", ".png"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.builtin) + "(" + row.arguments[0] + ")");
    std::vector<ztval> words;
    for (const std::string& argument : row.arguments) words.push_back(Str(argument));
    EXPECT_EQ(Text(Call(row.builtin, words)), row.expected);
  }
}

TEST_F(FileSystemBuiltinsTest, CommandLineEnvironmentAndVariables) {
  // The program's own name counts, so three entries give 3 while the valid indexes run from 0 to
  // 2. Index 1 is --level; 3 and -1 lie just outside either end and give an empty text instead of
  // raising.
  KeepCommandLineArguments({"/bin/game", "--level", "3"});
  EXPECT_EQ(Number(Call("parameter_count")), 3);
  EXPECT_EQ(Text(Call("parameter_string", {Real(1)})), "--level");
  EXPECT_EQ(Text(Call("parameter_string", {Real(3)})), "");
  EXPECT_EQ(Text(Call("parameter_string", {Real(-1)})), "");
  setenv("ZT_FILES_TEST_VALUE", "yes", 1);
  EXPECT_EQ(Text(Call("environment_get_variable", {Str("ZT_FILES_TEST_VALUE")})), "yes");
  EXPECT_EQ(Text(Call("environment_get_variable", {Str("ZT_FILES_TEST_UNSET")})), "");
  EXPECT_EQ(Text(Call("environment_get_variable", {Str("")})), "");
  // The environment belongs to the process, not to the test's runtime, so a variable left set
  // would be seen by later tests.
  unsetenv("ZT_FILES_TEST_VALUE");

  const auto variable = [](const char* name) { return Text(GetGlobalObject()->Get(InternName(name))); };
  EXPECT_EQ(variable("working_directory"), Bundle());
  EXPECT_EQ(variable("game_save_id"), Save());
  EXPECT_EQ(variable("game_project_name"), "Game");
  // Set before this test first reads cache_directory. The expected text is this folder, then the
  // project name and a closing slash: <root>/cache/Game/.
  setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  EXPECT_EQ(variable("cache_directory"), (root_ / "cache/Game/").string());
  unsetenv("XDG_CACHE_HOME");
  // These two folders depend on the machine, so just the closing slash is checked; scripts rely on
  // it when they append a file name directly.
  EXPECT_TRUE(variable("temp_directory").ends_with("/"));
  EXPECT_TRUE(variable("program_directory").ends_with("/"));
}

TEST_F(FileSystemBuiltinsTest, AttributeConstantsAreGlobalAndInTheirEnum) {
  // Apart from fa_none the values are single bits, so they can be added into one mask: 1 + 2 + 4 +
  // 8 + 16 + 32 = 63.
  const std::pair<const char*, double> rows[] = {
      {"fa_none", 0}, {"fa_readonly", 1}, {"fa_hidden", 2}, {"fa_sysfile", 4},
      {"fa_volumeid", 8}, {"fa_directory", 16}, {"fa_archive", 32},
  };
  QXObjectBase* group = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("ZTFileAttribute")));
  // The loop below dereferences group, so a missing enum has to end the test here.
  ASSERT_NE(group, nullptr);
  for (const auto& [name, value] : rows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ValueToReal(GetGlobalObject()->GetOwnValue(InternName(name))), value);
    EXPECT_EQ(ValueToReal(group->GetOwnValue(InternName(name))), value);
  }
}

TEST_F(FileSystemBuiltinsTest, LegacySavesOnlyLogTheirNotice) {
  // The file gives a load something to read and a save something to overwrite; the last check
  // shows that its bytes stayed.
  Write(Save("game.sav"), "kept");
  Call("game_load", {Str("game.sav")});
  Call("game_save", {Str("game.sav")});
  Call("game_save_buffer", {Real(0)});
  Call("game_load_buffer", {Real(0)});
  // The whole list is compared, so one line per call is required, in call order, with no other
  // level-2 line between them.
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "2: game_load is a legacy ztk2 function and not available in ZTRT\n",
                          "2: game_save is a legacy ztk2 function and not available in ZTRT\n",
                          "2: game_save_buffer is a legacy ztk2 function and not available in ZTRT\n",
                          "2: game_load_buffer is a legacy ztk2 function and not available in ZTRT\n",
                      }));
  EXPECT_EQ(Read(Save("game.sav")), "kept");
}

// Hostile names reach every builtin as refusals: no file outside the roots is read, made or removed.
TEST_F(FileSystemBuiltinsTest, HostileNamesChangeNothingOutside) {
  // A symlink can be created only in a folder that exists, so the save area is made first.
  fs::create_directories(Save());
  Write(root_.string() + "/outside/keep.txt", "kept");
  fs::create_directory_symlink("/etc", Save("etc"));
  fs::create_directory_symlink(root_ / "outside", Save("out"));
  Write(Save("src.txt"), "mine");
  // The first name needs its explicit length: 8 characters, a NUL and 23 more make 32, and without
  // the count the string would stop at the NUL. The others are a component of 5000 characters, two
  // paths through the links made above, a climb with .. and an absolute path.
  const std::string names[] = {
      std::string("keep.txt\0/../../outside/keep.txt", 32), std::string(5000, 'n'), "etc/passwd",
      "out/keep.txt", "../outside/keep.txt", root_.string() + "/outside/keep.txt",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 40));
    EXPECT_FALSE(Bool(Call("file_exists", {Str(name)})));
    EXPECT_FALSE(Bool(Call("file_delete", {Str(name)})));
    EXPECT_EQ(Number(Call("file_copy", {Str(name), Str("stolen.txt")})), -1);
    // Here the source is a good file in the save area, so -1 can come only from the destination.
    // The call before it tries the same name as the source.
    EXPECT_EQ(Number(Call("file_copy", {Str("src.txt"), Str(name)})), -1);
    EXPECT_FALSE(Bool(Call("file_rename", {Str(name), Str("r.txt")})));
    EXPECT_FALSE(Bool(Call("directory_create", {Str(name + "/d")})));
    // This result and that of file_find_first are not looked at; harm done by the destroy would
    // show in the checks after the loop.
    Call("directory_destroy", {Str(name)});
    EXPECT_FALSE(Bool(Call("file_attributes", {Str(name), Real(63)})));
    Call("file_find_first", {Str(name), Real(16)});
  }
  // The link itself lies inside the save area but leads out of it. Both spellings matter, because
  // a trailing slash makes path resolution follow the link to its target. The link and the file
  // behind it must both survive.
  Call("directory_destroy", {Str("out")});
  Call("directory_destroy", {Str("out/")});
  EXPECT_EQ(Read(root_.string() + "/outside/keep.txt"), "kept");
  EXPECT_TRUE(fs::is_symlink(Save("out")));
  EXPECT_FALSE(fs::exists(Save("stolen.txt")));
  EXPECT_TRUE(fs::exists("/etc/passwd"));
}

// A launcher first on PATH that appends each call's arguments to a record: its argument count, then each
// argument and a NUL. The launcher runs in a process of its own that nobody waits for, so reads wait for the
// record to hold the calls expected.
class UrlOpenTest : public FilesTest {
 protected:
  // The base class has to run first, since it creates root_, under which the launcher and its
  // record live.
  void SetUp() override {
    FilesTest::SetUp();
    const fs::path bin = root_ / "bin";
    fs::create_directories(bin);
    record_ = (root_ / "record").string();
    // A NUL can end an argument without ambiguity because no argument can contain one, so quotes,
    // blanks and newlines in a URL come back exactly. The record's path stands in single quotes
    // and must not contain one itself.
    Write((bin / "xdg-open").string(),
          "#!/bin/sh\n{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } >> '" + record_ +
              "'\n");
    // Without the execute permission a search of PATH would pass over this file and might reach a
    // launcher installed on the machine.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* path = getenv("PATH");
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    old_path_ = path ? path : "";
    setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    // PATH is put back before the base class deletes root_, so later tests do not search a folder
    // that is gone.
    setenv("PATH", old_path_.c_str(), 1);
    FilesTest::TearDown();
  }

  // The argument vectors of the calls so far, once `count` calls have been recorded (or after a minute: the
  // opener runs as a process of its own, which a loaded machine may start late).
  std::vector<std::vector<std::string>> Calls(size_t count) const {
    std::vector<std::vector<std::string>> calls;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      // Until the first launch the file does not exist and Read gives "<missing>". That text has
      // no newline, so Parse finds no call in it and the wait goes on.
      calls = Parse(Read(record_));
      // More calls than asked for also end the wait and are returned, so a caller's check on the
      // exact size can catch an extra launch.
      if (calls.size() >= count || std::chrono::steady_clock::now() > give_up) break;
      usleep(50'000);
    }
    return calls;
  }
  // Splits the record into calls: a count up to the newline, then that many NUL-ended arguments.
  // "1\nabc\0" gives one call with the argument abc. A call whose end is not yet written is left
  // out; Calls then reads the file again from its start.
  static std::vector<std::vector<std::string>> Parse(const std::string& record) {
    std::vector<std::vector<std::string>> calls;
    size_t at = 0;
    while (at < record.size()) {
      const size_t line_end = record.find('\n', at);
      if (line_end == std::string::npos) break;
      const int count = std::stoi(record.substr(at, line_end - at));
      at = line_end + 1;
      std::vector<std::string> arguments;
      for (int i = 0; i < count; ++i) {
        const size_t end = record.find('\0', at);
        if (end == std::string::npos) return calls;  // still being written
        arguments.push_back(record.substr(at, end - at));
        at = end + 1;
      }
      calls.push_back(std::move(arguments));
    }
    return calls;
  }

  std::string record_;
  std::string old_path_;
};

TEST_F(UrlOpenTest, TheLauncherGetsTheUrlAsItsOneArgument) {
  using Args = std::vector<std::string>;
  Write(Save("notes.txt"), "n");
  Write(Bundle("manual.html"), "m");
  struct Row {
    const char* builtin;
    std::vector<std::string> arguments;
    std::string opened;
  };
  const std::vector<Row> rows = {
      {"url_open", {"https://example.com/a//b?q=\"x y\""}, "https://example.com/a/b?q=\"x y\""},
      {"url_open", {"mailto:a@b.c"}, "mailto:a@b.c"},
      {"url_open", {"https://h/a\\b"}, "https://h/a/b"},
      {"url_open", {"https://h/$(id)'&x"}, "https://h/$(id)'&x"},
      {"url_open", {"https://h/line\nnext"}, "https://h/line\nnext"},
      {"url_open", {"notes.txt"}, "file://" + Save("notes.txt")},
      {"url_open", {"manual.html"}, "file://" + Bundle("manual.html")},
      {"url_open_ext", {"https://h/x", "_blank"}, "https://h/x"},
      {"url_open_full", {"https://h/y", "_blank", "width=10"}, "https://h/y"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].arguments[0]);
    std::vector<ztval> words;
    for (const std::string& argument : rows[i].arguments) words.push_back(Str(argument));
    EXPECT_EQ(Raised(rows[i].builtin, words), std::nullopt);
    // The record grows through the loop, so row i waits for i + 1 calls. Waiting before the next
    // launch also keeps the record in row order, as the launchers are separate processes.
    const auto calls = Calls(i + 1);
    ASSERT_EQ(calls.size(), i + 1);
    EXPECT_EQ(calls[i], Args{rows[i].opened});
  }
}

TEST_F(UrlOpenTest, RefusalsOpenNothing) {
  Write(Save("C:notes.txt"), "n");
  const std::string unsupported = "Requested URI protocol is not supported.";
  const std::string missing =
      "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.";
  // A text with a refused scheme gets the first message, and one with neither a scheme nor a
  // matching file gets the second. notes.txt belongs to the second group because the file written
  // above is named C:notes.txt.
  const std::pair<std::vector<ztval>, std::string> rows[] = {
      {{Str("JavaScript:alert(1)")}, unsupported},
      {{Str("JAVASCRIPT:alert(1)")}, unsupported},
      {{Str("file:/etc/passwd")}, unsupported},
      {{Str("FILE:///etc/passwd")}, unsupported},
      {{Str("-x:--help")}, unsupported},
      {{Str("notes.txt")}, missing},
      {{Str("--help")}, missing},
      {{Str("")}, missing},
  };
  for (const auto& [arguments, message] : rows) {
    SCOPED_TRACE(Text(arguments[0]));
    EXPECT_EQ(Raised("url_open", arguments), message);
  }
  EXPECT_TRUE(Raised("url_open_ext", {Str("https://h/")}).has_value()) << "the target is required";
  EXPECT_TRUE(Raised("url_open_full", {Str("https://h/"), Str("_blank")}).has_value()) << "so are the options";
  // A colon as the second character is a drive letter: the saved file of that name opens.
  EXPECT_EQ(Raised("url_open", {Str("C:notes.txt")}), std::nullopt);
  // A launch that must not happen cannot be waited for. The accepted call therefore comes last:
  // once its record arrives, the size check also counts whatever the refused rows had recorded by
  // then.
  const auto calls = Calls(1);
  ASSERT_EQ(calls.size(), 1u) << "only the saved file was opened";
  EXPECT_EQ(calls[0], std::vector<std::string>{"file://" + Save("C:notes.txt")});
}

// A URL longer than one argument may be is not handed over (the launcher would never start, unreported).
TEST_F(UrlOpenTest, HostileUrlsStayOneArgumentOrFailAloud) {
  // This comes to 100,010 bytes, under the 128 KiB that Linux with 4 KiB pages allows for one
  // argument. The URL of over 1 MiB used below exceeds that limit.
  const std::string long_url = "https://h/" + std::string(100'000, 'a');
  // 0xff and 0xfe never occur in UTF-8, and 0xc3 lacks the byte that should follow it. The
  // launcher must still get these bytes unchanged.
  const std::string invalid = "https://h/\xff\xfe\xc3";
  ::testing::internal::CaptureStdout();
  // The failure is printed to standard output and not raised, so the script carries on; both
  // halves are checked.
  EXPECT_EQ(Raised("url_open", {Str("https://h/" + std::string(1 << 20, 'a'))}), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "OpenURL: xdg-open failed.\n");
  // Each launch is recorded before the next starts: launchers run at once, and a long argument's record is
  // written in pieces that another launcher's could interleave with.
  EXPECT_EQ(Raised("url_open", {Str(long_url)}), std::nullopt);
  ASSERT_EQ(Calls(1).size(), 1u);
  // The length of 13 keeps the NUL and the b after it in the script's string; without it the
  // literal would already end at the NUL.
  EXPECT_EQ(Raised("url_open", {Str(std::string("https://h/a\0b", 13))}), std::nullopt);
  ASSERT_EQ(Calls(2).size(), 2u);
  EXPECT_EQ(Raised("url_open", {Str(invalid)}), std::nullopt);
  // The oversized URL left no record, so the three accepted ones have indexes 0 to 2.
  const auto calls = Calls(3);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], std::vector<std::string>{long_url});
  EXPECT_EQ(calls[1], std::vector<std::string>{"https://h/a"}) << "a NUL ends the text";
  EXPECT_EQ(calls[2], std::vector<std::string>{invalid});
}

// The table reset at the end of registration: every handle of both tables closed, the first opens get 1.
TEST_F(FileSystemBuiltinsTest, InitialisingTheTablesClosesEveryHandle) {
  Write(Save("f.bin"), "x");
  for (int i = 0; i < 3; ++i) Call("file_bin_open", {Str("f.bin"), Real(0)});
  for (int i = 0; i < 3; ++i) Call("file_text_open_from_string", {Str("t")});
  InitFileBuiltins();
  // Far more ids are tried than were opened, in both tables; the two messages differ because
  // binary and text handles are checked separately.
  for (int32_t id = 1; id <= 31; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Raised("file_bin_size", {Real(id)}), "File is not opened.");
    EXPECT_EQ(Raised("file_text_read_string", {Real(id)}), "File is not opened for reading.");
  }
  // Three handles were open in each table before the reset, yet both opens get 1, so the two
  // tables also number their handles independently.
  EXPECT_EQ(Number(Call("file_bin_open", {Str("f.bin"), Real(0)})), 1);
  EXPECT_EQ(Number(Call("file_text_open_write", {Str("w.txt")})), 1);
}

}  // namespace
}  // namespace zt::testing_files

/*
 * Checks how a command line divides into settings and kept words. Parse hands an argument vector
 * to the parser, which returns the settings and leaves the words it did not consume in a
 * process-wide list, read back by KeptWords through the argument builtins. Each parse replaces
 * that list, so it has to be read after the parse it belongs to and before the next one. Two
 * tables cover accepted and rejected lines, and the last tests cover very large input and an empty
 * vector.
 */
#include "app/launch_options.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "system_builtins/system_builtins.h"

// Rows name only the settings that differ from the defaults; GCC 12 warns about the members left out of a
// designated initializer even though they have default values.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zt {
namespace {

// Stands at index 0 of the argument vector and stays there in the kept list, so the expected lists
// below begin with it.
constexpr const char* kProgram = "/opt/game/tessalune";

// Parses kProgram followed by the words, as the process would receive them.
LaunchSettings Parse(const std::vector<std::string>& words) {
  // The vector borrows the strings' storage, so the words must outlive the call. No null pointer
  // closes it: the count alone tells the parser where the words end.
  std::vector<const char*> argv{kProgram};
  for (const std::string& word : words) argv.push_back(word.c_str());
  return ParseLaunchOptions(static_cast<int>(argv.size()), argv.data());
}

// Index 0 is the program path, so the result is one entry longer than the words the parser left
// over.
std::vector<std::string> KeptWords() {
  std::vector<std::string> kept;
  for (int32_t i = 0; i < GetCommandLineArgumentCount(); ++i) kept.emplace_back(GetCommandLineArgument(i));
  return kept;
}

// Compares member by member so that a failure names the setting that differs. A setting added to
// LaunchSettings is checked by these tests only once it has a line here.
void ExpectSettings(const LaunchSettings& got, const LaunchSettings& want) {
  EXPECT_EQ(got.dump_version, want.dump_version);
  EXPECT_EQ(got.launch_flags, want.launch_flags);
  EXPECT_EQ(got.nogen, want.nogen);
  EXPECT_EQ(got.test_index, want.test_index);
  EXPECT_EQ(got.debugger, want.debugger);
  EXPECT_EQ(got.wad_paths, want.wad_paths);
  EXPECT_EQ(got.interpret_path, want.interpret_path);
  EXPECT_EQ(got.working_directory, want.working_directory);
  EXPECT_EQ(got.platform.platform_flags, want.platform.platform_flags);
  EXPECT_EQ(got.platform.preferred_render_backend, want.platform.preferred_render_backend);
  EXPECT_EQ(got.platform.preferred_render_backend_power, want.platform.preferred_render_backend_power);
  EXPECT_EQ(got.platform.sdl_version, want.platform.sdl_version);
}

struct CommandLineCase {
  const char* name;
  std::vector<std::string> words;
  // Starts from the defaults, so an empty initializer asserts that the line changed no setting.
  LaunchSettings want;
  std::vector<std::string> kept;  // after the program path
};

TEST(ParseLaunchOptions, CommandLinesGiveSettingsAndKeptWords) {
  // Two kinds of switch behave differently here: --noloop=false still sets its flag because
  // presence is enough, while --nogen=false leaves nogen false. Neither takes the following word,
  // so "--nogen false" turns nogen on and keeps "false". Options that need a value do take it,
  // even "--nowad" after --wd. For repeated single values the last one stands: --test=-2 then
  // --test=0x10 gives 16. Only the first "--" is dropped; a later one is kept as a plain word.
  const CommandLineCase cases[] = {
      {"no options", {}, {}, {}},
      {"unknown options and plain words stay in order",
       {"--foo", "bar", "--baz=1", "-x", "-ab", "-", "plain"},
       {},
       {"--foo", "bar", "--baz=1", "-x", "-ab", "-", "plain"}},
      {"an unknown option never takes the next word", {"--foo", "--nowad"}, {.launch_flags = kLaunchNoWad}, {"--foo"}},
      {"wad values split at commas and accumulate in order",
       {"--wad=a.wad,b.wad", "--wad", "c.wad"},
       {.wad_paths = {"a.wad", "b.wad", "c.wad"}},
       {}},
      {"a wad path keeps its space", {"--wad", "My Games/g.wad"}, {.wad_paths = {"My Games/g.wad"}}, {}},
      {"presence sets a flag whatever its value",
       {"--noloop=false", "--nowad=0", "--profiling=False", "--profiling-console=f"},
       {.launch_flags = kLaunchNoLoop | kLaunchNoWad | kLaunchProfiling | kLaunchProfilingConsole},
       {}},
      {"bound booleans take their value", {"--nogen=false", "--debugger=F"}, {}, {}},
      {"bound booleans written alone are true", {"--nogen", "--debugger"}, {.nogen = true, .debugger = true}, {}},
      {"every accepted true word", {"--nogen=t", "--debugger=1"}, {.nogen = true, .debugger = true}, {}},
      {"the last of repeated values wins", {"--nogen=True", "--nogen=0", "--debugger=T", "--debugger=true"},
       {.debugger = true}, {}},
      {"a boolean never takes the next word", {"--nogen", "false"}, {.nogen = true}, {"false"}},
      {"wd consumes its value", {"--wd", "folder", "bar"}, {.working_directory = "folder"}, {"bar"}},
      {"wd takes the next word even when it looks like an option",
       {"--wd", "--nowad", "x"},
       {.working_directory = "--nowad"},
       {"x"}},
      {"-- ends the options", {"--nowad", "--", "--noloop", "--", "x"}, {.launch_flags = kLaunchNoWad},
       {"--noloop", "--", "x"}},
      {"test index", {"--test", "3"}, {.test_index = 3}, {}},
      {"negative and hex test index", {"--test=-2", "--test=0x10"}, {.test_index = 16}, {}},
      {"interpret path", {"--interpret", "mod.ztir", "rest"}, {.interpret_path = "mod.ztir"}, {"rest"}},
      {"version query", {"--dump-version"}, {.dump_version = true}, {}},
      {"platform settings",
       {"--headless", "--norendering", "--noaudio", "--dump-adapter-info", "--prefer-render-backend", "vulkan",
        "--prefer-render-backend-power=low", "--sdl-version", "2.30"},
       {.platform = {.platform_flags = kPlatformHeadless | kPlatformNoRendering | kPlatformNoAudio |
                                       kPlatformDumpAdapterInfo,
                     .preferred_render_backend = "vulkan",
                     .preferred_render_backend_power = "low",
                     .sdl_version = "2.30"}},
       {}},
      {"non-ASCII bytes pass intact", {"--wd", "Jeux/\xC3\x89lan", "caf\xC3\xA9"},
       {.working_directory = "Jeux/\xC3\x89lan"}, {"caf\xC3\xA9"}},
      {"an empty word is kept", {"", "--noloop", ""}, {.launch_flags = kLaunchNoLoop}, {"", ""}},
      {"option names are exact", {"--no-wad", "--Nowad", "--nowadx", "--wad.x=1"}, {},
       {"--no-wad", "--Nowad", "--nowadx", "--wad.x=1"}},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LaunchSettings got = Parse(c.words);
    ExpectSettings(got, c.want);
    // The rows list only the words after the program path, so the path is put in front before
    // comparing.
    std::vector<std::string> kept{kProgram};
    kept.insert(kept.end(), c.kept.begin(), c.kept.end());
    EXPECT_EQ(KeptWords(), kept);
  }
}

TEST(ParseLaunchOptions, MalformedValuesThrowAndKeepTheWholeLine) {
  // The int32 row is one past the largest value, 2147483647. Boolean words are matched by exact
  // spelling: "True" is accepted in the table above, "TRUE" is refused here.
  const std::vector<std::string> cases[] = {
      {"--wd"},                 // missing value
      {"--nowad", "--test"},    // missing value
      {"--test", "three"},      // not an integer
      {"--test=2147483648"},    // out of int32 range
      {"--nogen=maybe"},        // not a boolean word
      {"--noloop=yes"},         // flags check their value too
      {"--debugger=TRUE"},
      {"--nogen="},
  };
  for (const std::vector<std::string>& words : cases) {
    // The last word identifies the row, being either the malformed value or the option whose value
    // is missing.
    SCOPED_TRACE(words.back());
    // Any exception derived from std::exception passes; neither its exact type nor its message is
    // fixed here.
    EXPECT_THROW(Parse(words), std::exception);
    // After a failure even options that parsed well remain in the list: "--nowad --test" leaves
    // three entries with the program path, where a successful parse would have removed --nowad.
    std::vector<std::string> whole{kProgram};
    whole.insert(whole.end(), words.begin(), words.end());
    EXPECT_EQ(KeptWords(), whole);
  }
}

// The kept list has no fixed capacity: hundreds of arguments and arguments far beyond 4 KiB survive whole.
TEST(ParseLaunchOptions, ManyAndLongArgumentsAreKeptWhole) {
  std::vector<std::string> words;
  for (int i = 0; i < 300; ++i) words.push_back("arg" + std::to_string(i));
  const std::string long_word(120000, 'w');
  const std::string long_path(100000, 'p');
  // The long text is tried as a plain word, after one dash and after two dashes, all of which are
  // kept. The --wad value between them is consumed, so it must appear in the settings and leave no
  // gap in the list.
  words.push_back(long_word);
  words.push_back("-" + long_word);
  words.push_back("--wad=" + long_path);
  words.push_back("--" + long_word);

  const LaunchSettings got = Parse(words);
  EXPECT_EQ(got.wad_paths, std::vector<std::string>{long_path});
  // The program path, 300 short words and 3 long ones make 304 entries, so the last index is 303
  // and "arg299" sits at 300. The assertion stops the test before the indexed reads if the count
  // is wrong.
  ASSERT_EQ(GetCommandLineArgumentCount(), 1 + 300 + 3);
  EXPECT_STREQ(GetCommandLineArgument(300), "arg299");
  EXPECT_EQ(GetCommandLineArgument(301), long_word);
  EXPECT_EQ(GetCommandLineArgument(302), "-" + long_word);
  EXPECT_EQ(GetCommandLineArgument(303), "--" + long_word);
}

TEST(ParseLaunchOptions, EmptyArgumentVectorStillHasEntryZero) {
  // With a count of zero there is no program path to read and the pointer is null, so entry 0 has
  // to come from the parser itself, as an empty string.
  const LaunchSettings got = ParseLaunchOptions(0, nullptr);
  ExpectSettings(got, {});
  ASSERT_EQ(GetCommandLineArgumentCount(), 1);
  EXPECT_STREQ(GetCommandLineArgument(0), "");
}

}  // namespace
}  // namespace zt

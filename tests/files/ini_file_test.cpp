// INI files through the ini_* builtins: parsing, lookups, the newest-first writer and the file it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files_test_support.h"

namespace zt::testing_files {
namespace {
namespace fs = std::filesystem;

// Helpers around the one INI text that is open at a time. Closing is also how a test sees the
// writer's output, since ini_close returns the text whether or not a file gets written.
class IniFileTest : public FilesTest {
 protected:
  static void OpenText(const std::string& text) { Call("ini_open_from_string", {Str(text)}); }
  // The value, or nothing when the key is missing.
  static std::optional<std::string> Value(const char* section, const char* key) {
    // The default stands for a missing key, which keeps it apart from a key stored with an empty
    // value. A test must not store the text <missing> itself, or it would be taken for absent.
    const std::string value = Text(Call("ini_read_string", {Str(section), Str(key), Str("<missing>")}));
    return value == "<missing>" ? std::nullopt : std::optional<std::string>(value);
  }
  static std::string Close() { return Text(Call("ini_close")); }
};

TEST_F(IniFileTest, WritesSectionsAndKeysNewestFirst) {
  OpenText("[a]\nx=1\ny=2\n[b]\nz=3\n");
  // Sections and keys both come out in reverse, with values quoted and lines ended by CR LF,
  // whatever the input used.
  EXPECT_EQ(Close(), "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"2\"\r\nx=\"1\"\r\n");
  EXPECT_EQ(Close(), "") << "nothing open";

  OpenText("");
  Call("ini_write_string", {Str("s"), Str("k"), Str("v")});
  Call("ini_write_string", {Str("s"), Str("j"), Str("w")});
  Call("ini_write_string", {Str("t"), Str("k"), Str("u")});
  // Writing an existing key replaces its value in place. Had the key moved to the front, k would
  // come out before j, and [s] has not moved ahead of the newer [t] either.
  Call("ini_write_string", {Str("s"), Str("k"), Str("v2")});
  EXPECT_EQ(Close(), "[t]\r\nk=\"u\"\r\n[s]\r\nj=\"w\"\r\nk=\"v2\"\r\n");
}

TEST_F(IniFileTest, ParsesValuesCommentsAndBreaks) {
  struct Case {
    std::string text;
    const char* key;
    // No value means the key is not found, which differs from an empty text. The parser yields
    // both: k= followed by a line break stores nothing, while k= at the very end of the text
    // stores an empty value.
    std::optional<std::string> value;
  };
  // An unquoted value stops at a comment sign and loses its trailing blanks; a quoted one stops at
  // its closing quote and the rest of the line is dropped. A lone CR does not end a line, so k=\rv
  // gives v. Only the first = splits, so k=a=b gives a=b. An unclosed [ ends the parse: keys
  // before it stay, and j after it is never read.
  const Case cases[] = {
      {"[s]\nk  = hello world  ; c\n", "k", "hello world"},
      {"[s]\nk=\"a ; b\"  other\nn=1\n", "k", "a ; b"},
      {"[s]\nk=\"a ; b\"  other\nn=1\n", "n", "1"},
      {"[s]\nk='it''s'\n", "k", "it"},
      {"[s]\nk=\"open\nn=2\n", "k", "open"},
      {"[s]\nk=\n", "k", std::nullopt},
      {"[s]\nk=", "k", ""},
      {"[s]\nk=   ", "k", ""},
      {"[s]\nk=\r\nn=1", "k", std::nullopt},
      {"[s]\nk=\rv", "k", "v"},
      {"[s]\nk= # comment\nn=1", "k", std::nullopt},
      {"[s]\nk= # comment\nn=1", "n", "1"},
      {"[s]\n; comment\nkey=v\n", "key", "v"},
      {"[s]\n# comment\r\nkey=v\n", "key", "v"},
      {"[s]\r\nk=v\r\n", "k", "v"},
      {"\xEF\xBB\xBF[s]\nk=v\n", "k", "v"},
      {"k=v\n[s]\nj=w\n", "k", std::nullopt},
      {"[s]\nk\n=\nv\n", "k", std::nullopt},
      {"[s]\n\tspaced key \t= v\n", "spaced key", "v"},
      {"[s]\nk=v\nno equals here", "k", "v"},
      {"[s]\nk=v\n[broken\nj=w\n", "k", "v"},
      {"[s]\nk=v\n[broken\nj=w\n", "j", std::nullopt},
      {"[s]\nk=a=b\n", "k", "a=b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.key);
    OpenText(c.text);
    EXPECT_EQ(Value("s", c.key), c.value);
  }
}

TEST_F(IniFileTest, LookupsTakeTheLastSectionAndAreCaseSensitive) {
  OpenText("[s]\na=1\n[s]\nb=2\n[S]\nc=3\n");
  EXPECT_EQ(Value("s", "b"), "2");
  EXPECT_EQ(Value("s", "a"), std::nullopt) << "keys of the first [s] are never found";
  EXPECT_TRUE(Bool(Call("ini_section_exists", {Str("S")})));
  EXPECT_FALSE(Bool(Call("ini_key_exists", {Str("S"), Str("b")})));
  EXPECT_FALSE(Bool(Call("ini_section_exists", {Str("x")})));
  // Writes and deletes pick the last [s], as lookups do. That section loses b and gains k, while
  // the first one keeps a and is still written out, behind the newer one.
  Call("ini_write_string", {Str("s"), Str("k"), Str("v")});
  EXPECT_FALSE(Bool(Call("ini_key_exists", {Str("s"), Str("K")})));
  Call("ini_key_delete", {Str("s"), Str("b")});
  // Deleting from a section that does not exist changes nothing and raises nothing.
  Call("ini_key_delete", {Str("nope"), Str("b")});
  Call("ini_section_delete", {Str("S")});
  EXPECT_EQ(Close(), "[s]\r\nk=\"v\"\r\n[s]\r\na=\"1\"\r\n");
}

TEST_F(IniFileTest, RealsAndDefaults) {
  // The default of 9 is for missing keys alone: abc is present but not a number and gives 0.
  // Leading blanks are skipped, reading 7x stops at the x, and 0x10 is taken as hexadecimal.
  OpenText("[s]\nhalf=0.5\nword=abc\nlead=  7x\nhex=0x10\n");
  EXPECT_EQ(Number(Call("ini_read_real", {Str("s"), Str("half"), Real(9)})), 0.5);
  EXPECT_EQ(Number(Call("ini_read_real", {Str("s"), Str("word"), Real(9)})), 0);
  EXPECT_EQ(Number(Call("ini_read_real", {Str("s"), Str("lead"), Real(9)})), 7);
  EXPECT_EQ(Number(Call("ini_read_real", {Str("s"), Str("hex"), Real(9)})), 16);
  EXPECT_EQ(Number(Call("ini_read_real", {Str("s"), Str("missing"), Real(9)})), 9);
  EXPECT_EQ(Text(Call("ini_read_string", {Str("s"), Str("missing"), Real(2.5)})), "2.50")
      << "the default as the runtime shows a real";
  Call("ini_write_real", {Str("r"), Str("k"), Real(0.5)});
  Call("ini_write_real", {Str("r"), Str("one"), Real(1)});
  // Reals are written with six decimals and no exponent, so this one needs 301 digits before its
  // point. A text cut short would read back as a different number.
  Call("ini_write_real", {Str("r"), Str("big"), Real(1e300)});
  EXPECT_EQ(Value("r", "k"), "0.500000");
  EXPECT_EQ(Value("r", "one"), "1.000000");
  EXPECT_EQ(Number(Call("ini_read_real", {Str("r"), Str("k"), Real(9)})), 0.5);
  EXPECT_EQ(Number(Call("ini_read_real", {Str("r"), Str("big"), Real(9)})), 1e300) << "no digit is cut";
}

TEST_F(IniFileTest, QuotedValuesRoundTripAndUnwritableOnesAreRefused) {
  OpenText("");
  // The writer picks the quote that the value does not contain: single quotes around say "hi",
  // double quotes around it's. With both kinds inside, neither would work, and a line break cannot
  // be written at all. That makes three refusals, one log line for each.
  Call("ini_write_string", {Str("s"), Str("q"), Str("say \"hi\"")});
  Call("ini_write_string", {Str("s"), Str("a"), Str("it's")});
  Call("ini_write_string", {Str("s"), Str("both"), Str("it's \"x\"")});
  Call("ini_write_string", {Str("s"), Str("lf"), Str("a\nb")});
  Call("ini_write_string", {Str("s"), Str("cr"), Str("a\rb")});
  const std::string text = Close();
  EXPECT_EQ(text, "[s]\r\na=\"it's\"\r\nq='say \"hi\"'\r\n");
  EXPECT_EQ(Errors().size(), 3u);
  OpenText(text);
  EXPECT_EQ(Value("s", "q"), "say \"hi\"");
  EXPECT_EQ(Value("s", "a"), "it's");
}

// Every entry a script writes either reads back from the written text as it was written, or is refused and
// leaves nothing in the text.
TEST_F(IniFileTest, EveryWrittenEntryReadsBackEqualOrIsRefused) {
  struct Row {
    std::string section, key, value;
    bool stored;
  };
  // Refused entries are those the parser would read back differently: ] closes a section name
  // early, = splits a key, and blanks around a key are trimmed. Comment signs are refused at
  // either end of a key but accepted inside it, as in mi#d;le. Empty names and an empty value are
  // allowed.
  const Row rows[] = {
      {"s", "k", "v", true},
      {"", "", "", true},
      {" s p ", "k", " v ", true},
      {"a[b", "k[1]", "x=y]", true},
      {"s", "mi#d;le", "=;#[]", true},
      {"s", "k", "say \"hi\"", true},
      {"s", "k", "it's", true},
      {"a]b", "k", "v", false},
      {"a\nb", "k", "v", false},
      {"s\r", "k", "v", false},
      {"s", "a=b", "v", false},
      {"s", "=", "v", false},
      {"s", "a\nb", "v", false},
      {"s", "a\rb", "v", false},
      {"s", " k", "v", false},
      {"s", "k ", "v", false},
      {"s", "\tk", "v", false},
      {"s", "#k", "v", false},
      {"s", ";k", "v", false},
      {"s", "k;", "v", false},
      {"s", "k#", "v", false},
      {"s", "[k", "v", false},
      {"s", "k", "a\nb", false},
      {"s", "k", "a\rb", false},
      {"s", "k", "it's \"both\"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << '[' << row.section << "] " << row.key << " = " << row.value);
    // The log collects lines through the whole test, so it is emptied to count this row's refusals
    // alone.
    logs_.Clear();
    OpenText("");
    Call("ini_write_string", {Str(row.section), Str(row.key), Str(row.value)});
    const std::string text = Close();
    EXPECT_EQ(Errors().size(), row.stored ? 0u : 1u);
    OpenText(text);
    if (row.stored) {
      EXPECT_EQ(Value(row.section.c_str(), row.key.c_str()), row.value) << text;
    } else {
      // A refused write must not leave its section header behind either, so the text is empty and
      // not [s].
      EXPECT_EQ(text, "");
    }
    Close();
  }
}

TEST_F(IniFileTest, NamedFilesAreWrittenToTheSaveAreaWhenChanged) {
  Write(Bundle("cfg.ini"), "\xEF\xBB\xBF[video]\nw=640\n");
  // The save area has no such file yet, so the bundle's is read, and the byte order mark at its
  // start does not hide the first section.
  Call("ini_open", {Str("cfg.ini")});
  EXPECT_EQ(Value("video", "w"), "640");
  Call("ini_open", {Str("")});
  EXPECT_EQ(Value("video", "w"), "640") << "an empty name keeps the open file";
  EXPECT_EQ(Close(), "[video]\r\nw=\"640\"\r\n");
  EXPECT_FALSE(fs::exists(Save("cfg.ini"))) << "unchanged: not written";

  Call("ini_open", {Str("cfg.ini")});
  Call("ini_write_real", {Str("video"), Str("h"), Real(480)});
  // This section, key and value form a command and not an entry: the open file is written at once
  // and stays open, and nothing is stored under that name.
  Call("ini_write_string", {Str("SYSTEM_COMMAND"), Str("INI_FILE_FLUSH"), Str("NOW")});
  const std::string flushed = "[video]\r\nh=\"480.000000\"\r\nw=\"640\"\r\n";
  EXPECT_EQ(Read(Save("cfg.ini")), flushed) << "written at once";
  EXPECT_FALSE(Bool(Call("ini_section_exists", {Str("SYSTEM_COMMAND")})));
  // Opening another file writes this one back if it changed.
  Call("ini_key_delete", {Str("video"), Str("w")});
  // Neither root has this file, so it starts empty; the folder dir is made when the file is first
  // written.
  Call("ini_open", {Str("dir/other.ini")});
  EXPECT_EQ(Read(Save("cfg.ini")), "[video]\r\nh=\"480.000000\"\r\n");
  Call("ini_write_string", {Str("n"), Str("k"), Str("v")});
  EXPECT_EQ(Close(), "[n]\r\nk=\"v\"\r\n");
  EXPECT_EQ(Read(Save("dir/other.ini")), "[n]\r\nk=\"v\"\r\n");
  EXPECT_EQ(Read(Bundle("cfg.ini")), "\xEF\xBB\xBF[video]\nw=640\n");

  // The save area's copy is read before the bundle's.
  Call("ini_open", {Str("cfg.ini")});
  // The bundle's copy still has w. Finding nothing shows that the save area's copy was read alone,
  // with no merging of the two.
  EXPECT_EQ(Value("video", "w"), std::nullopt);
  Close();

  // A write the save area cannot take is reported.
  fs::create_directories(Save("blocked.ini"));
  Call("ini_open", {Str("blocked.ini")});
  Call("ini_write_string", {Str("s"), Str("k"), Str("v")});
  EXPECT_EQ(Close(), "[s]\r\nk=\"v\"\r\n");
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(Errors()[0].starts_with("2: Error: Failed to write '" + Save("blocked.ini") + "': ")) << Errors()[0];
}

TEST_F(IniFileTest, CallsWithNoFileOpenRaise) {
  // The arguments are valid, so the raise comes from having no file open. Reads, writes and
  // deletes have a message each.
  const std::pair<const char*, std::vector<ztval>> reads[] = {
      {"ini_read_string", {Str("s"), Str("k"), Str("d")}},
      {"ini_read_real", {Str("s"), Str("k"), Real(1)}},
      {"ini_key_exists", {Str("s"), Str("k")}},
      {"ini_section_exists", {Str("s")}},
  };
  for (const auto& [name, args] : reads) EXPECT_EQ(Raised(name, args), "Trying to read from undefined INI file") << name;
  EXPECT_EQ(Raised("ini_write_string", {Str("s"), Str("k"), Str("v")}), "Trying to write to undefined INI file");
  EXPECT_EQ(Raised("ini_write_real", {Str("s"), Str("k"), Real(1)}), "Trying to write to undefined INI file");
  EXPECT_EQ(Raised("ini_key_delete", {Str("s"), Str("k")}), "Trying to change undefined INI file");
  EXPECT_EQ(Raised("ini_section_delete", {Str("s")}), "Trying to change undefined INI file");
}

// Malformed and hostile texts end the parse with what was read so far, in time linear in their length.
TEST_F(IniFileTest, HostileTextsParseToDefinedResults) {
  // The section header never closes, so parsing stops there and keeps the entry before it.
  OpenText("[s]\nk=v\n" + std::string(100000, '['));
  EXPECT_EQ(Value("s", "k"), "v");
  EXPECT_EQ(Close(), "[s]\r\nk=\"v\"\r\n");
  std::string lines = "[s]\n";
  // Lines without = add no key. Searching the rest of the text again for each of them would take
  // quadratic time, which the length makes noticeable.
  for (int i = 0; i < 100000; ++i) lines += "k\n";
  OpenText(lines);
  EXPECT_EQ(Close(), "[s]\r\n");
  // Text before the first section is skipped up to its [, even on the same line.
  OpenText(std::string(100000, '=') + "[s]");
  EXPECT_EQ(Close(), "[s]\r\n");
  // The first = ends an empty key, which leaves 50,000 - 1 = 49,999 of them as the value.
  OpenText("[s]\n" + std::string(50000, '=') + "\n");
  EXPECT_EQ(Close(), "[s]\r\n=\"" + std::string(49999, '=') + "\"\r\n");
}

}  // namespace
}  // namespace zt::testing_files

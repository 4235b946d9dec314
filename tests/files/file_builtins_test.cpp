// The text and binary file builtins as scripts call them, the write-back of files left open at shutdown,
// and the request settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "files/file_handle.h"
#include "files_test_support.h"
#include "hooks/hook_lists.h"

namespace zt::testing_files {
namespace {
namespace fs = std::filesystem;

// Drives the text, binary, INI and request builtins by name and checks their results, raised
// messages, log lines and the bytes left on disk. A file handle is a small number: Id takes it out
// of a returned value, and Real wraps it for the next call. FromString opens a text handle on
// content in memory, so parsing can be tested without a file, while Write and Read bypass the
// builtins to prepare and inspect the save area and the bundle. Writes through a handle stay in
// memory until its close, or a binary rewrite, so several tests look at the disk on both sides of
// that call.
class FileBuiltinsTest : public FilesTest {
 protected:
  static int32_t Id(ztval v) { return static_cast<int32_t>(Number(v)); }
  static int32_t FromString(const std::string& text) { return Id(Call("file_text_open_from_string", {Str(text)})); }
  // Matches whole entries, so the text given needs the leading "2: " and the final line feed.
  bool Logged(const std::string& line) const {
    return std::find(logs_.lines().begin(), logs_.lines().end(), line) != logs_.lines().end();
  }
};

TEST_F(FileBuiltinsTest, ThirtyOneFilesOfEachKindAndTheLowestFreeIdFirst) {
  Write(Save("f.bin"), "x");
  // Ids run from 1 to 31, and 0 is never given out. Handles on strings and on files share this
  // table, so a write open fails too once strings fill it.
  for (int32_t id = 1; id <= 31; ++id) ASSERT_EQ(FromString("t"), id);
  EXPECT_EQ(Raised("file_text_open_from_string", {Str("t")}), "Cannot open another file (maximum exceeded).");
  EXPECT_EQ(Raised("file_text_open_write", {Str("w.txt")}), "Cannot open another file (maximum exceeded).");
  EXPECT_EQ(Id(Call("file_bin_open", {Str("f.bin"), Real(0)})), 1) << "the binary table is its own";
  // The 5 is closed before the 9, so getting 5 back first shows that the lowest free id wins, not
  // the one freed last.
  Call("file_text_close", {Real(5)});
  Call("file_text_close", {Real(9)});
  EXPECT_EQ(FromString("t"), 5);
  EXPECT_EQ(Id(Call("file_text_open_write", {Str("w.txt")})), 9);

  // Starts at 2 because id 1 is still held by the open above. One file may be open many times for
  // reading.
  for (int32_t id = 2; id <= 31; ++id) ASSERT_EQ(Id(Call("file_bin_open", {Str("f.bin"), Real(0)})), id);
  EXPECT_EQ(Raised("file_bin_open", {Str("f.bin"), Real(0)}), "Cannot open another file (maximum exceeded).");
  Call("file_bin_close", {Real(7)});
  EXPECT_EQ(Id(Call("file_bin_open", {Str("f.bin"), Real(2)})), 7);
}

TEST_F(FileBuiltinsTest, ReadStringLeavesTheLineBreakToReadln) {
  const int32_t id = FromString("ab\r\ncd");
  const ztval f = Real(id);
  EXPECT_EQ(Text(Call("file_text_read_string", {f})), "ab");
  EXPECT_TRUE(Bool(Call("file_text_eoln", {f})));
  EXPECT_EQ(Text(Call("file_text_read_string", {f})), "") << "the break is never consumed";
  // readln returns the rest of the line with its break, and here only the break is left.
  EXPECT_EQ(Text(Call("file_text_readln", {f})), "\r\n");
  EXPECT_FALSE(Bool(Call("file_text_eof", {f})));
  EXPECT_EQ(Text(Call("file_text_read_string", {f})), "cd");
  EXPECT_TRUE(Bool(Call("file_text_eof", {f})));
  // At the end both readers give an empty text instead of raising.
  EXPECT_EQ(Text(Call("file_text_readln", {f})), "");
  EXPECT_EQ(Text(Call("file_text_read_string", {f})), "");

  const ztval lines = Real(FromString("one\ntwo\n\nlast"));
  // An empty line comes back as "\n", so it can be told from the end of the text, which gives "".
  for (const char* want : {"one\n", "two\n", "\n", "last", ""}) EXPECT_EQ(Text(Call("file_text_readln", {lines})), want);

  // read_real skips white space, takes the longest number and leaves the position right behind it,
  // so "abc" remains after 12.5.
  const ztval reals = Real(FromString("  12.5abc\n 3\r\n-0x10 x"));
  EXPECT_EQ(Number(Call("file_text_read_real", {reals})), 12.5);
  EXPECT_EQ(Text(Call("file_text_read_string", {reals})), "abc");
  EXPECT_EQ(Number(Call("file_text_read_real", {reals})), 3) << "line breaks count as white space";
  EXPECT_EQ(Number(Call("file_text_read_real", {reals})), -16);
  // With no number ahead the result is 0. The space in front is consumed but the "x" is not, as
  // the next read shows.
  EXPECT_EQ(Number(Call("file_text_read_real", {reals})), 0);
  EXPECT_EQ(Text(Call("file_text_readln", {reals})), "x");
}

TEST_F(FileBuiltinsTest, LongLinesAndNumbersCutByTheEnd) {
  // 52,428,800 bytes without a line break, so a reader with a fixed line buffer would cut it.
  const std::string line(50 << 20, 'x');
  const ztval by_string = Real(FromString(line));
  EXPECT_EQ(Text(Call("file_text_read_string", {by_string})).size(), line.size());
  EXPECT_TRUE(Bool(Call("file_text_eof", {by_string})));
  const ztval by_line = Real(FromString(line));
  EXPECT_EQ(Text(Call("file_text_readln", {by_line})).size(), line.size());
  EXPECT_EQ(Text(Call("file_text_readln", {by_line})), "");

  // An exponent without digits isn't part of the number: "1.5e+" reads as 1.5 and leaves "e+" for
  // the next read.
  const ztval cut = Real(FromString("7 1.5e+"));
  EXPECT_EQ(Number(Call("file_text_read_real", {cut})), 7);
  EXPECT_EQ(Number(Call("file_text_read_real", {cut})), 1.5);
  EXPECT_EQ(Text(Call("file_text_read_string", {cut})), "e+");
  // The same holds for a hexadecimal number, whose "p" needs digits after it.
  const ztval hex = Real(FromString("0x1p"));
  EXPECT_EQ(Number(Call("file_text_read_real", {hex})), 1);
  EXPECT_EQ(Text(Call("file_text_read_string", {hex})), "p");

  // The same from files, which are read through a window far shorter than the line or the number.
  Write(Save("line.txt"), line + "\nend");
  const ztval file = Call("file_text_open_read", {Str("line.txt")});
  // read_string stops in front of the line feed, which the following readln returns alone.
  EXPECT_EQ(Text(Call("file_text_read_string", {file})).size(), line.size());
  EXPECT_EQ(Text(Call("file_text_readln", {file})), "\n");
  EXPECT_EQ(Text(Call("file_text_readln", {file})), "end");
  EXPECT_TRUE(Bool(Call("file_text_eof", {file})));
  // The value depends on the last five characters, 25e-1, behind 200,000 zeros. A number cut off
  // at a buffer's end would read as 0.
  Write(Save("number.txt"), "\t" + std::string(200000, '0') + "25e-1");
  const ztval number = Call("file_text_open_read", {Str("number.txt")});
  EXPECT_EQ(Number(Call("file_text_read_real", {number})), 2.5);
  EXPECT_TRUE(Bool(Call("file_text_eof", {number})));
  Write(Save("cut.txt"), "7 1.5e+");
  const ztval cut_file = Call("file_text_open_read", {Str("cut.txt")});
  EXPECT_EQ(Number(Call("file_text_read_real", {cut_file})), 7);
  EXPECT_EQ(Number(Call("file_text_read_real", {cut_file})), 1.5);
  EXPECT_EQ(Text(Call("file_text_read_string", {cut_file})), "e+");
}

// A file being read keeps the content it had at its open when the game overwrites it meanwhile, whichever
// builtin writes; the file is longer than a read window, so most of it is still to come from the disk.
TEST_F(FileBuiltinsTest, AFileBeingReadKeepsItsContentWhenTheGameOverwritesIt) {
  std::string content;
  // Numbered lines make each stretch of the content different, so a piece read from the wrong
  // place can't pass as the right one.
  for (int32_t i = 0; content.size() < 3u * FileHandle::kWindowBytes; ++i) {
    content += "line " + std::to_string(i) + "\n";
  }
  using Writer = void (*)();
  // Each writer closes what it opened, because the disk file changes only then. The lambdas
  // capture nothing, which lets them convert to plain function pointers.
  const std::pair<const char*, Writer> writers[] = {
      {"text file",
       [] {
         const ztval f = Call("file_text_open_write", {Str("data.txt")});
         Call("file_text_write_string", {f, Str("new")});
         Call("file_text_close", {f});
       }},
      {"binary file",
       [] {
         const ztval f = Call("file_bin_open", {Str("data.txt"), Real(1)});
         Call("file_bin_write_byte", {f, Real('n')});
         Call("file_bin_close", {f});
       }},
      {"file_copy", [] { Call("file_copy", {Str("other.txt"), Str("data.txt")}); }},
      {"INI file",
       [] {
         Call("ini_open", {Str("data.txt")});
         Call("ini_write_string", {Str("s"), Str("k"), Str("new")});
         Call("ini_close");
       }},
  };
  Write(Save("other.txt"), "new");
  for (const auto& [writer, write] : writers) {
    SCOPED_TRACE(writer);
    // Restores the long content, since the writer of the round before has replaced it.
    Write(Save("data.txt"), content);
    // Both readers open and read once before the write, so they are in the middle of the file when
    // it changes.
    const ztval text = Call("file_text_open_read", {Str("data.txt")});
    const ztval binary = Call("file_bin_open", {Str("data.txt"), Real(0)});
    std::string read = Text(Call("file_text_readln", {text}));
    EXPECT_EQ(Number(Call("file_bin_read_byte", {binary})), 'l');
    write();
    // Without this check a writer that did nothing would let the test pass.
    EXPECT_NE(Read(Save("data.txt")), content) << "the writer wrote";
    while (!Bool(Call("file_text_eof", {text}))) read += Text(Call("file_text_readln", {text}));
    EXPECT_EQ(read, content);
    // Two bytes before the end is the last digit of the final line number, far beyond the first
    // window, so it can't come from bytes already in memory.
    Call("file_bin_seek", {binary, Real(content.size() - 2)});
    EXPECT_EQ(Number(Call("file_bin_read_byte", {binary})), content[content.size() - 2]);
    // The size, too, stays that of the content at the open, not of the new short file.
    EXPECT_EQ(Number(Call("file_bin_size", {binary})), content.size());
    Call("file_text_close", {text});
    Call("file_bin_close", {binary});
  }
}

TEST_F(FileBuiltinsTest, TheByteOrderMarkIsSkippedOnlyForFiles) {
  Write(Bundle("bom.txt"), "\xEF\xBB\xBFline\n");
  const ztval file = Call("file_text_open_read", {Str("bom.txt")});
  EXPECT_EQ(Text(Call("file_text_readln", {file})), "line\n");
  // Content given as a string is read from its first byte, so the mark comes back as part of the
  // line.
  const ztval text = Real(FromString("\xEF\xBB\xBFline\n"));
  EXPECT_EQ(Text(Call("file_text_readln", {text})), "\xEF\xBB\xBFline\n");
}

TEST_F(FileBuiltinsTest, WritesReachTheSaveAreaAtClose) {
  const ztval f = Call("file_text_open_write", {Str("out/a.txt")});
  // write_real puts a space behind each number, which keeps 0.5 and 1e+20 apart when they are read
  // back.
  Call("file_text_write_real", {f, Real(0.5)});
  Call("file_text_write_real", {f, Real(1e20)});
  Call("file_text_writeln", {f});
  // A lone line feed is written as "\r\n", while the "\r\n" in the third string stays as it is and
  // doesn't become "\r\r\n". The empty string between them adds nothing.
  Call("file_text_write_string", {f, Str("a\nb")});
  Call("file_text_write_string", {f, Str("")});
  Call("file_text_write_string", {f, Str("|a\r\nb")});
  EXPECT_FALSE(fs::exists(Save("out/a.txt")));
  Call("file_text_close", {f});
  EXPECT_EQ(Read(Save("out/a.txt")), "0.5 1e+20 \r\na\r\nb|a\r\nb");

  // Read back from the save area, which is searched before the bundle.
  Write(Bundle("out/a.txt"), "shadowed");
  // The bundle's "shadowed" starts with no number and would read as 0, so 0.5 proves that the save
  // copy was opened. FileHandle::Open, given a bare name, prefers the bundle instead.
  const ztval r = Call("file_text_open_read", {Str("out/a.txt")});
  EXPECT_EQ(Number(Call("file_text_read_real", {r})), 0.5);
}

TEST_F(FileBuiltinsTest, AppendCopiesABundleOnlyFileFirst) {
  Write(Bundle("log.txt"), "from the bundle\n");
  // The copy is made by the open itself, before any write or close.
  const ztval f = Call("file_text_open_append", {Str("log.txt")});
  EXPECT_EQ(Read(Save("log.txt")), "from the bundle\n") << "copied before the append";
  Call("file_text_write_string", {f, Str("more")});
  Call("file_text_close", {f});
  EXPECT_EQ(Read(Save("log.txt")), "from the bundle\nmore");
  EXPECT_EQ(Read(Bundle("log.txt")), "from the bundle\n");

  // Now the save area has its own copy. Copying from the bundle again would lose the "more"
  // written before.
  const ztval again = Call("file_text_open_append", {Str("log.txt")});
  Call("file_text_writeln", {again});
  Call("file_text_close", {again});
  EXPECT_EQ(Read(Save("log.txt")), "from the bundle\nmore\r\n");
}

TEST_F(FileBuiltinsTest, OpenFailuresGiveMinusOneAndALine) {
  EXPECT_EQ(Number(Call("file_text_open_read", {Str("missing.txt")})), -1);
  EXPECT_TRUE(Logged("2: Failed to open file: missing.txt\n"));
  EXPECT_EQ(Number(Call("file_bin_open", {Str("missing.bin"), Real(0)})), -1);
  EXPECT_TRUE(Logged("2: Error opening binary file missing.bin\n"));
  // Id 1 is free only if the failed read open above gave its slot back.
  EXPECT_EQ(FromString("x"), 1) << "failed opens hold no slot";
  // Mode 0 needs an existing file, while mode 1 starts a new one. The id 1 on the next line shows
  // that neither failed binary open kept a slot.
  EXPECT_EQ(Id(Call("file_bin_open", {Str("new.bin"), Real(0)})), -1);
  EXPECT_EQ(Id(Call("file_bin_open", {Str("new.bin"), Real(1)})), 1);

  // A name the sandbox refuses opens nothing for writing: -1, never a handle whose writes go nowhere.
  const std::string outside = (fs::path(d_).parent_path() / "outside.txt").string();
  // These opens start a new file for a name the sandbox accepts, so the -1 comes from the refusal
  // and not from the file being missing.
  for (const char* builtin : {"file_text_open_write", "file_text_open_append"}) {
    EXPECT_EQ(Number(Call(builtin, {Str(outside)})), -1) << builtin;
  }
  for (const int32_t mode : {1, 2}) EXPECT_EQ(Number(Call("file_bin_open", {Str(outside), Real(mode)})), -1) << mode;
  // The handle opened earlier in this test still holds 1, so 2 is the lowest free id.
  EXPECT_EQ(FromString("x"), 2) << "refused opens hold no slot either";
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(FileBuiltinsTest, MisuseRaisesTheFamilysMessages) {
  Write(Save("r.bin"), "r");
  const ztval reading = Real(FromString("x"));
  const ztval writing = Call("file_text_open_write", {Str("w.txt")});
  const ztval bin = Call("file_bin_open", {Str("r.bin"), Real(0)});
  struct Case {
    const char* builtin;
    std::vector<ztval> args;
    // No value means that the call must raise nothing.
    std::optional<std::string> message;
  };
  const std::string not_reading = "File is not opened for reading.";
  const std::string not_writing = "File not opened for writing.";
  const std::string not_open = "File is not opened.";
  // Ids 0, -1 and 32 lie outside the table, while 9, 17 and 20 are valid but free. Reads and
  // writes refuse both kinds alike, but file_text_close raises only for an id outside the table
  // and ignores a free one. The order of the last two rows matters: r.bin holds one byte, which
  // the first read takes, so the second read fails.
  const Case cases[] = {
      {"file_text_read_string", {writing}, not_reading},
      {"file_text_readln", {Real(0)}, not_reading},
      {"file_text_read_real", {Real(32)}, not_reading},
      {"file_text_eof", {Real(17)}, not_reading},
      {"file_text_eoln", {writing}, not_reading},
      {"file_text_write_string", {reading, Str("a")}, not_writing},
      {"file_text_write_real", {Real(0), Real(1)}, not_writing},
      {"file_text_writeln", {Real(20)}, not_writing},
      {"file_text_close", {Real(0)}, "Trying to close text file that has not been opened."},
      {"file_text_close", {Real(32)}, "Trying to close text file that has not been opened."},
      {"file_text_close", {Real(20)}, std::nullopt},
      {"file_bin_rewrite", {Real(9)}, "Trying to rewrite unopened file."},
      {"file_bin_close", {Real(-1)}, "Trying to close unopened file."},
      {"file_bin_seek", {Real(9), Real(0)}, not_open},
      {"file_bin_size", {Real(32)}, not_open},
      {"file_bin_position", {Real(0)}, not_open},
      {"file_bin_read_byte", {Real(9)}, not_open},
      {"file_bin_write_byte", {Real(9), Real(1)}, not_open},
      {"file_bin_read_byte", {bin}, std::nullopt},
      {"file_bin_read_byte", {bin}, "Error reading byte."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.builtin);
    EXPECT_EQ(Raised(c.builtin, c.args), c.message);
  }
}

TEST_F(FileBuiltinsTest, BinaryModesDecideReadsAndWrites) {
  Write(Save("data.bin"), std::string("\x01\x02\xFF", 3));
  const ztval reader = Call("file_bin_open", {Str("data.bin"), Real(0)});
  EXPECT_EQ(Number(Call("file_bin_read_byte", {reader})), 1);
  EXPECT_EQ(Number(Call("file_bin_size", {reader})), 3);
  EXPECT_EQ(Number(Call("file_bin_position", {reader})), 1) << "the size leaves the position";
  // Raises nothing although the handle only reads; the byte is dropped.
  Call("file_bin_write_byte", {reader, Real(9)});
  Call("file_bin_seek", {reader, Real(2)});
  // Bytes come back unsigned, so FF is 255 and not -1.
  EXPECT_EQ(Number(Call("file_bin_read_byte", {reader})), 255);
  Call("file_bin_close", {reader});
  EXPECT_EQ(Read(Save("data.bin")), std::string("\x01\x02\xFF", 3)) << "mode 0 writes nothing";

  const ztval writer = Call("file_bin_open", {Str("sub/new.bin"), Real(1)});
  // 322 is 256 + 66, so it is stored as 66, "B"; -1 is stored as FF.
  for (const double byte : {65.0, 322.0, -1.0}) Call("file_bin_write_byte", {writer, Real(byte)});
  // Mode 1 gives a handle that only writes, so a read raises the same message as a read at the
  // end.
  EXPECT_EQ(Raised("file_bin_read_byte", {writer}), "Error reading byte.");
  EXPECT_FALSE(fs::exists(Save("sub/new.bin")));
  Call("file_bin_close", {writer});
  EXPECT_EQ(Read(Save("sub/new.bin")), std::string("AB\xFF", 3)) << "the low 8 bits";

  // Mode 2 keeps the old bytes and starts at 0, with one position for reads and writes. Reading
  // "A" moves it to 1, so the 90 replaces "B" with "Z". The write at 5 lies past the end at 3, and
  // the gap at 3 and 4 fills with zeros, which makes 6 bytes.
  const ztval both = Call("file_bin_open", {Str("sub/new.bin"), Real(2)});
  EXPECT_EQ(Number(Call("file_bin_read_byte", {both})), 65);
  Call("file_bin_write_byte", {both, Real(90)});
  Call("file_bin_seek", {both, Real(5)});
  Call("file_bin_write_byte", {both, Real(33)});
  EXPECT_EQ(Number(Call("file_bin_size", {both})), 6);
  Call("file_bin_close", {both});
  EXPECT_EQ(Read(Save("sub/new.bin")), std::string("AZ\xFF\0\0!", 6));

  // A rewrite writes the old content back, then starts the file empty for writing.
  const ztval again = Call("file_bin_open", {Str("sub/new.bin"), Real(2)});
  // Replaces the first byte, so "A" becomes "B" in memory while the disk still has the old file.
  Call("file_bin_write_byte", {again, Real(66)});
  Call("file_bin_rewrite", {again});
  EXPECT_EQ(Read(Save("sub/new.bin")), std::string("BZ\xFF\0\0!", 6));
  EXPECT_EQ(Number(Call("file_bin_size", {again})), 0);
  // The position is back at 0 after the rewrite, so the close leaves a file of this one byte
  // instead of six.
  Call("file_bin_write_byte", {again, Real(67)});
  Call("file_bin_close", {again});
  EXPECT_EQ(Read(Save("sub/new.bin")), "C");
}

// Only what a script closes reaches the disk: text and binary files and an INI file still open when the game
// ends or the program shuts down are not written, and an old file of the same name stays as it was.
TEST_F(FileBuiltinsTest, FilesLeftOpenAreNotWrittenAtShutdownOrAtTheGamesEnd) {
  // Old content in place shows whether the hooks overwrite or truncate a file; left.bin has none
  // and must stay missing.
  Write(Save("left.txt"), "old text");
  Write(Save("left.ini"), "[old]\r\n");
  const ztval text = Call("file_text_open_write", {Str("left.txt")});
  Call("file_text_write_string", {text, Str("text\n")});
  const ztval bin = Call("file_bin_open", {Str("left.bin"), Real(1)});
  Call("file_bin_write_byte", {bin, Real(7)});
  Call("ini_open", {Str("left.ini")});
  Call("ini_write_string", {Str("s"), Str("k"), Str("v")});

  // Runs the game's end first and then the shutdown, and neither may write, close or report the
  // open files.
  GetHookLists().game_end.Run();
  GetHookLists().shutdown.Run();
  EXPECT_EQ(Read(Save("left.txt")), "old text");
  EXPECT_EQ(Read(Save("left.bin")), "<missing>");
  EXPECT_EQ(Read(Save("left.ini")), "[old]\r\n");
  EXPECT_TRUE(Errors().empty());

  // The files are still open, and their close writes them.
  Call("file_text_write_string", {text, Str("more")});
  // The result holds the "text\n" from before the hooks as well as "more", so the buffer came
  // through both of them.
  Call("file_text_close", {text});
  EXPECT_EQ(Read(Save("left.txt")), "text\r\nmore");
  Call("file_bin_close", {bin});
  EXPECT_EQ(Read(Save("left.bin")), "\x07");
  Call("ini_close");
  // The new section goes in front of the old one, and the old section is kept although it has no
  // keys.
  EXPECT_EQ(Read(Save("left.ini")), "[s]\r\nk=\"v\"\r\n[old]\r\n");
}

TEST_F(FileBuiltinsTest, RequestSettings) {
  EXPECT_EQ(Text(Call("url_get_domain")), "localhost");
  EXPECT_EQ(Text(Call("http_get_request_crossorigin")), "");
  // The setter accepts the value without raising, but the getter goes on returning the empty text.
  Call("http_set_request_crossorigin", {Str("use-credentials")});
  EXPECT_EQ(Text(Call("http_get_request_crossorigin")), "");
  // Must come before the first set, as it checks the initial value.
  EXPECT_EQ(Number(Call("http_get_connect_timeout")), 60000);
  // The timeout is clamped to 1 through 600000: 0 and -5 become 1, and 600001 becomes 600000. Both
  // limits are themselves allowed.
  const std::pair<double, double> cases[] = {{0, 1}, {-5, 1}, {1, 1}, {2, 2}, {600000, 600000}, {600001, 600000}};
  for (const auto& [given, kept] : cases) {
    Call("http_set_connect_timeout", {Real(given)});
    EXPECT_EQ(Number(Call("http_get_connect_timeout")), kept) << given;
  }
}

}  // namespace
}  // namespace zt::testing_files

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/file_handle.h"
#include "sandbox/file_sandbox.h"
#include "files_test_support.h"

namespace zt::testing_files {
namespace {

using FileHandleTest = FilesTest;

std::string ReadAll(FileHandle& handle) {
  std::string bytes;
  while (!handle.IsEof()) bytes += static_cast<char>(handle.ReadChar());
  return bytes;
}

TEST_F(FileHandleTest, TextModeSkipsTheByteOrderMarkAndBinaryModeKeepsIt) {
  Write(Bundle("bom.txt"), "\xEF\xBB\xBF" "A");
  std::unique_ptr<FileHandle> text = FileHandle::Open("bom.txt", "rt");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->ReadChar(), 'A');
  std::unique_ptr<FileHandle> binary = FileHandle::Open("bom.txt", "rb");
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->ReadChar(), 0xEF);
  // Too short to hold a mark: nothing is skipped.
  Write(Bundle("short.txt"), "\xEF\xBB");
  EXPECT_EQ(FileHandle::Open("short.txt", "rt")->ReadChar(), 0xEF);
}

TEST_F(FileHandleTest, ReadsPreferTheBundleCopy) {
  Write(Bundle("both.txt"), "bundle");
  Write(Save("both.txt"), "save");
  Write(Save("only_save.txt"), "save");
  EXPECT_EQ(ReadAll(*FileHandle::Open("both.txt", "rb")), "bundle");
  EXPECT_EQ(ReadAll(*FileHandle::Open("only_save.txt", "rb")), "save");
  // A file outside both areas that the read allow-list admits: the save area, which would refuse its name
  // with a logged line, is not asked.
  const std::string outside = (root_ / "outside.txt").string();
  Write(outside, "outside");
  LoadSave::ReadAllowList().AllowPath(outside);
  EXPECT_EQ(ReadAll(*FileHandle::Open(outside, "r")), "outside");
  EXPECT_EQ(Errors(), std::vector<std::string>());
}

TEST_F(FileHandleTest, OpenModesOnAMissingFile) {
  for (const char* mode : {"rb", "rt", "r"}) EXPECT_FALSE(FileHandle::Open("missing.txt", mode)) << mode;
  // The empty path, what a refused name resolves to, opens nothing in any mode.
  for (const char* mode : {"r", "w", "a+", "wb", "rw"}) EXPECT_FALSE(FileHandle::Open("", mode)) << mode;
  for (const char* mode : {"w", "a+", "wb", "rw", "a"}) {
    std::unique_ptr<FileHandle> handle = FileHandle::Open("missing.txt", mode);
    ASSERT_TRUE(handle) << mode;
    EXPECT_TRUE(handle->IsEof()) << mode;
    EXPECT_TRUE(handle->writes_back()) << mode;
  }
  EXPECT_FALSE(std::filesystem::exists(Save("missing.txt"))) << "nothing reaches the disk before a close";
}

TEST_F(FileHandleTest, WriteBackKeepsLoadedContent) {
  Write(Save("log.txt"), "old");
  std::unique_ptr<FileHandle> append = FileHandle::Open("log.txt", "a+");
  EXPECT_EQ(append->Position(), 3);
  EXPECT_EQ(append->WriteBytes("!", 1, 1), 1);
  EXPECT_TRUE(append->Close());
  EXPECT_EQ(Read(Save("log.txt")), "old!");

  Write(Save("same.bin"), std::string("a\0b\xFF", 4));
  EXPECT_TRUE(FileHandle::Open("same.bin", "rw")->Close());
  EXPECT_EQ(Read(Save("same.bin")), std::string("a\0b\xFF", 4)) << "an unwritten read-write handle is unchanged";

  // A write past the end after a seek leaves zeros in the gap.
  std::unique_ptr<FileHandle> gap = FileHandle::Open("gap.bin", "wb");
  gap->Seek(3, 0);
  gap->WriteBytes("x", 1, 1);
  EXPECT_TRUE(gap->Close());
  EXPECT_EQ(Read(Save("gap.bin")), std::string("\0\0\0x", 4));

  // A read-only handle never writes.
  Write(Save("ro.txt"), "ro");
  std::unique_ptr<FileHandle> read_only = FileHandle::Open("ro.txt", "r");
  read_only->WriteBytes("zz", 1, 2);
  EXPECT_TRUE(read_only->Close());
  EXPECT_EQ(Read(Save("ro.txt")), "ro");
}

TEST_F(FileHandleTest, TextWritesTurnLoneLineFeedsIntoCrLf) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"a\nb\r\nc\n", "a\r\nb\r\nc\r\n"},
      {"\n", "\r\n"},
      {"a\r\nb", "a\r\nb"},
      {"\n\n", "\r\n\r\n"},
      {"", ""},
      {std::string("ab\0cd", 5), "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<FileHandle> handle = FileHandle::Open("t.txt", "w");
    EXPECT_EQ(handle->WriteText(c.text), static_cast<int32_t>(c.written.size()));
    EXPECT_TRUE(handle->Close());
    EXPECT_EQ(Read(Save("t.txt")), c.written);
  }
}

TEST_F(FileHandleTest, TheEndMarkerRepeatsWhileEofHolds) {
  std::unique_ptr<FileHandle> handle = FileHandle::FromBytes("a\r");
  EXPECT_FALSE(handle->IsEoln());
  EXPECT_EQ(handle->ReadChar(), 'a');
  EXPECT_TRUE(handle->IsEoln());
  EXPECT_EQ(handle->ReadChar(), '\r');
  EXPECT_TRUE(handle->IsEof());
  EXPECT_TRUE(handle->IsEoln());
  EXPECT_EQ(handle->ReadChar(), 0xFF);
  EXPECT_EQ(handle->ReadChar(), 0xFF);
  EXPECT_TRUE(handle->IsEof());
  char bytes[4];
  EXPECT_EQ(handle->ReadBytes(bytes, 1, 4), 0);
  EXPECT_EQ(handle->Seek(-1, 7), handle->Position()) << "an unknown base moves nothing";
  EXPECT_EQ(handle->Seek(1, 2), 1);
  EXPECT_EQ(handle->ReadBytes(bytes, 2, 2), 1);
}

TEST_F(FileHandleTest, ReadRealStopsAfterTheNumber) {
  std::unique_ptr<FileHandle> handle = FileHandle::FromBytes("  -1.5e2xyz");
  double value = 1;
  EXPECT_EQ(handle->ReadReal(&value), 6);
  EXPECT_EQ(value, -150);
  EXPECT_EQ(handle->ReadChar(), 'x');

  std::unique_ptr<FileHandle> letters = FileHandle::FromBytes("abc");
  EXPECT_EQ(letters->ReadReal(&value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(letters->Position(), 0);

  std::unique_ptr<FileHandle> lines = FileHandle::FromBytes("1\r\n\t2 ");
  lines->ReadReal(&value);
  EXPECT_EQ(value, 1);
  lines->ReadReal(&value);
  EXPECT_EQ(value, 2);
}

// What a reader sees, step by step, in one text: each result with the position after it.
using Step = void (*)(FileHandle& handle, std::string& spill, std::string& out);

std::string Transcript(FileHandle& handle, Step step) {
  std::string out;
  std::string spill;
  // Every reader ends at the end; the bound only stops a reader that would not.
  for (int32_t i = 0; i < 4096 && !handle.IsEof(); ++i) {
    step(handle, spill, out);
    out += "@" + std::to_string(handle.Position()) + (handle.IsEoln() ? "|" : ";");
  }
  step(handle, spill, out);
  return out + "@" + std::to_string(handle.Position());
}

// A read-only handle streams its file through a window; a handle opened with "rt+" loads it whole and reads
// it as the handles always did. Each reader must see the same through windows of every size, so that every
// line, number, byte-order mark and block falls across a window's edge somewhere.
TEST_F(FileHandleTest, StreamedReadsMatchLoadedReadsAcrossWindowEdges) {
  const std::string texts[] = {
      "\xEF\xBB\xBF" "line one\r\nline two\nthree",
      "ab\r\ncd",
      "1.5 -2e3\r\n0x1p4 inf nan(12)\t+.5e-1x 7e",
      "  \t\n   123456789012345678901234567890.25e-3 0x1.8p1 -",
      "a\xFF" "b\ncd\xFF\n\n\r\n\xFF",
      "\xEF\xBB",
      "",
      "\n",
      "x",
      "12",
  };
  const std::pair<const char*, Step> readers[] = {
      {"readln", [](FileHandle& h, std::string& spill, std::string& out) { out += h.ReadLine(spill); }},
      {"read_string then readln",
       [](FileHandle& h, std::string& spill, std::string& out) {
         out += h.ReadToLineBreak(spill);
         out += '/';
         out += h.ReadLine(spill);
       }},
      {"read_real",
       [](FileHandle& h, std::string&, std::string& out) {
         double value = 0;
         const int32_t taken = h.ReadReal(&value);
         out += std::to_string(taken) + "=" + std::to_string(value);
         if (taken == 0) out += static_cast<char>(h.ReadChar());
       }},
      {"bytes by three",
       [](FileHandle& h, std::string&, std::string& out) {
         char bytes[3] = {};
         out.append(bytes, static_cast<size_t>(h.ReadBytes(bytes, 1, 3)));
       }},
      {"chars, seeking back",
       [](FileHandle& h, std::string&, std::string& out) {
         out += std::to_string(h.ReadChar()) + ",";
         out += std::to_string(h.ReadChar());
         h.Seek(-1, 1);
       }},
  };
  for (size_t t = 0; t < std::size(texts); ++t) {
    Write(Bundle("t" + std::to_string(t) + ".txt"), texts[t]);
  }
  for (size_t t = 0; t < std::size(texts); ++t) {
    const std::string name = "t" + std::to_string(t) + ".txt";
    for (const auto& [reader, step] : readers) {
      std::unique_ptr<FileHandle> loaded = FileHandle::Open(name, "rt+");
      ASSERT_TRUE(loaded && !loaded->streams());
      const std::string expected = Transcript(*loaded, step);
      for (const int32_t window : {1, 2, 3, 4, 5, 7, 16, FileHandle::kWindowBytes}) {
        SCOPED_TRACE(name + " " + reader + " window " + std::to_string(window));
        std::unique_ptr<FileHandle> streamed = FileHandle::Open(name, "rt", window);
        ASSERT_TRUE(streamed && streamed->streams());
        EXPECT_EQ(Transcript(*streamed, step), expected);
        EXPECT_EQ(streamed->Size(), static_cast<int32_t>(texts[t].size()));
      }
    }
  }
}

// The window is refilled from the host file; a file cut short behind the runtime's back ends the handle
// where its bytes stop, and the end marker follows as at any end.
TEST_F(FileHandleTest, AStreamedFileCutShortEndsWhereItsBytesStop) {
  Write(Bundle("cut.txt"), "0123456789abcdefghij");
  std::unique_ptr<FileHandle> handle = FileHandle::Open("cut.txt", "r", 4);
  EXPECT_EQ(handle->ReadChar(), '0');
  std::filesystem::resize_file(Bundle("cut.txt"), 6);
  std::string spill;
  EXPECT_EQ(std::string(handle->ReadLine(spill)), "12345");
  EXPECT_TRUE(handle->IsEof());
  EXPECT_EQ(handle->Size(), 6);
  EXPECT_EQ(handle->ReadChar(), 0xFF);
  char bytes[4];
  EXPECT_EQ(handle->Seek(2, 0), 2);
  EXPECT_EQ(handle->ReadBytes(bytes, 1, 4), 4);
  EXPECT_EQ(handle->ReadBytes(bytes, 1, 4), 0);
}

// strtod in the C locale is the oracle: the same value and the same count of bytes for each text, read from
// a block of exactly the text's length so that a read past the end shows under the address sanitizer.
TEST(ParseRealPrefix, AgreesWithStrtodAndStaysInsideTheText) {
  ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
  const char* texts[] = {
      "0",        "-0",      "+12.5abc", ".5",       "5.",       "1e",        "1e+",      "1e-3x",   "-.e1",
      "0x",       "0x1A",    "0x1.8p1",  "0X.8",     "0x.p1",    "0xg",       "inf",      "-Infinity", "infin",
      "nan",      "NaN(12)", "nanx",     "1e400",    "-1e400",   "1e-400",    "4.9e-324", "+",       "-",
      "12345678901234567890123", "0.1e-2",  "00012",    "1.5.5",   "e5",        "--1",      "0x1p-1080", "0x1P",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const size_t length = std::strlen(text);
    const std::unique_ptr<char[]> exact(new char[length]);
    std::memcpy(exact.get(), text, length);
    double value = 7;
    const int32_t taken = ParseRealPrefix(std::string_view(exact.get(), length), &value);
    char* end = nullptr;
    const double expected = std::strtod(text, &end);
    EXPECT_EQ(taken, end - text);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(value));
    } else {
      EXPECT_EQ(value, expected);
      EXPECT_EQ(std::signbit(value), std::signbit(expected));
    }
  }
}

}  // namespace
}  // namespace zt::testing_files

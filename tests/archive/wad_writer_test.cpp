/*
 * Writes archives with WAD and compares them with bytes worked out by hand, with a separate Python
 * reader and with the project's own reader. The usual path is BeginChunk, a few writes and Finish,
 * which adds the string table, settles references and puts the file in place; the tests read the
 * file after that. Other tests cover what happens without Finish, on failed writes and on misuse,
 * where the writer records an error that ok() and error() report. The rest checks objects attached
 * to a writer, the tags that identify them, and the paths of audio-group files.
 */
#include "archive/wad_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/asset_tags.h"
#include "archive/component_records.h"
#include "archive/extension_chunk.h"
#include "archive/options_record.h"
#include "archive/rect_packer.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "support/file_size_limit.h"

namespace zt {
namespace {

using Bytes = std::vector<uint8_t>;

// A folder of this process's own, removed when the tests end: suites of other build folders may run at the
// same time on this machine.
const std::string& TempFolder() {
  // Made on first use and destroyed at normal process exit, which is when the folder is deleted.
  static const struct Folder {
    Folder() {
      std::string pattern = ::testing::TempDir() + "zt_archive_XXXXXX";
      // mkdtemp replaces the six X in the string itself, hence the writable buffer. If it fails,
      // path stays empty and file names become relative to the current folder.
      if (mkdtemp(pattern.data()) != nullptr) path = pattern + "/";
    }
    ~Folder() {
      std::error_code ignored;
      // With an empty path there is no folder of ours to delete. The error code takes the place of
      // an exception, which must not leave a destructor.
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
  } folder;
  return folder.path;
}

std::string TempPath(const std::string& name) { return TempFolder() + name + ".wad"; }

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the struct-based reader in data/wad_dump.py over a file and returns what it prints.
std::string PythonDump(const std::string& path, bool big_endian) {
  // Standard error is joined to the output, so a Python failure shows up in the text that the test
  // compares.
  const std::string command = "python3 " ZT_TEST_DATA_DIR "/wad_dump.py '" + path + "'" +
                              (big_endian ? " --big-endian" : "") + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

struct WalkedChunk {
  std::string id;
  int32_t start;
  int32_t size;
  bool operator==(const WalkedChunk&) const = default;
};

// The error is optional because some callers want the chunks alone; a walk stopped by damage then
// looks like a shorter one.
std::vector<WalkedChunk> Walk(const Bytes& image, WadError* error = nullptr) {
  WadChunkWalker walker{WadImage(image)};
  std::vector<WalkedChunk> chunks;
  WadChunk c;
  while (walker.Next(&c)) {
    chunks.push_back({std::string(reinterpret_cast<const char*>(image.data() + c.start), 4), c.start, c.size});
  }
  if (error != nullptr) *error = walker.error();
  return chunks;
}

void ExpectBytesAt(const Bytes& file, size_t at, const Bytes& expected) {
  // Must come first: without it the iterators below could run past the end. A fatal failure leaves
  // this helper, not the test that called it.
  ASSERT_LE(at + expected.size(), file.size());
  EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + expected.size()), expected) << "at " << at;
}

// The file has 28 bytes: eight of header, eight of padding so that the chunk starts at 16, then
// "STRG" with its size and a count of 0. The length field is 28 - 8 = 20. In big-endian files the
// tag and the IDs are turned round as well, because they are stored as numbers.
TEST(WadWriter, EmptyArchiveIsHeaderAndEmptyStringTable) {
  const struct {
    bool big_endian;
    Bytes expected;
  } cases[] = {
      {false, {'F', 'O', 'R', 'M', 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
               'S', 'T', 'R', 'G', 4, 0, 0, 0, 0, 0, 0, 0}},
      {true, {'M', 'R', 'O', 'F', 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0,  //
              'G', 'R', 'T', 'S', 0, 0, 0, 4, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.big_endian);
    const std::string path = TempPath("empty");
    WAD wad(path, c.big_endian);
    ASSERT_TRUE(wad.Finish()) << wad.error();
    // The writer is still in scope here, so Finish and not the destructor must have completed the
    // file.
    EXPECT_EQ(ReadFileBytes(path), c.expected);
  }
}

TEST(WadWriter, NumbersFollowTheByteOrder) {
  const struct {
    bool big_endian;
    Bytes expected;
  } cases[] = {
      {false, {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0x00, 0x00, 0x80, 0x3F, 'r', 'a', 'w'}},
      {true, {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0x02, 0x3F, 0x80, 0x00, 0x00, 'r', 'a', 'w'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.big_endian);
    const std::string path = TempPath("numbers");
    {
      WAD wad(path, c.big_endian);
      wad.BeginChunk("NUMS");
      wad.WriteInt32(1);
      wad.WriteInt32(-2);
      wad.WriteInt16(0x0102);
      // Follows a 16-bit value and so starts at 34; values are written one behind the other
      // without alignment. 1.0f is 0x3F800000, and its bytes are swapped like those of an integer,
      // while WriteBytes copies its text as it is.
      wad.WriteFloat(1.0f);
      wad.WriteBytes("raw", 3);
      ASSERT_TRUE(wad.Finish()) << wad.error();
    }
    // The payload starts at 24, after the header, eight bytes of padding and the chunk's own ID
    // and size.
    ExpectBytesAt(ReadFileBytes(path), 24, c.expected);
  }
}

// Chunk starts, padding and IDs. Sizes are worked out by hand: a chunk's size runs from its payload to the
// start of the next chunk, padding included.
TEST(WadWriter, ChunksAreAlignedAndPaddingCountsInThePreviousChunk) {
  const std::string path = TempPath("align");
  {
    WAD wad(path, false);
    wad.BeginChunk("AB");  // 8 zero bytes after the header, then the chunk at 16
    // 44 numbers take 176 bytes, so the position moves from 24 to 200. From there the next
    // multiple of 128 is 256.
    for (int i = 0; i < 44; ++i) wad.WriteInt32(i + 1);
    ASSERT_EQ(wad.position(), 200);
    wad.BeginChunk("TXTR", 10, 128);  // 56 zero bytes: starts at 256
    wad.WriteInt32(7);
    wad.BeginChunk("TEXTURE", 1, 4);  // 268 is already aligned to 4
    wad.WriteInt16(1);
    // With an offset, the chunk starts that many bytes after a multiple of the alignment: 292 =
    // 288 + 4. The size of "TEXT" runs from its payload at 276 to 292, hence 16 for two bytes of
    // data.
    wad.BeginChunk("OFFS", WAD::kChunkFlagOffset, 16, 4);  // 278 -> 288 -> 292
    ASSERT_TRUE(wad.Finish()) << wad.error();
  }
  const Bytes file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), 316u);
  ExpectBytesAt(file, 4, {0x34, 0x01, 0, 0});  // 316 - 8
  ExpectBytesAt(file, 8, Bytes(8, 0));
  ExpectBytesAt(file, 16, {'A', 'B', ' ', ' ', 232, 0, 0, 0});  // 176 bytes of payload and 56 of padding
  ExpectBytesAt(file, 200, Bytes(56, 0));
  ExpectBytesAt(file, 256, {'T', 'X', 'T', 'R', 4, 0, 0, 0, 7, 0, 0, 0});
  ExpectBytesAt(file, 268, {'T', 'E', 'X', 'T', 16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ExpectBytesAt(file, 278, Bytes(14, 0));
  ExpectBytesAt(file, 292, {'O', 'F', 'F', 'S', 4, 0, 0, 0, 0, 0, 0, 0});
  ExpectBytesAt(file, 304, {'S', 'T', 'R', 'G', 4, 0, 0, 0, 0, 0, 0, 0});

  WadError error;
  const std::vector<WalkedChunk> expected = {
      {"AB  ", 16, 232}, {"TXTR", 256, 4}, {"TEXT", 268, 16}, {"OFFS", 292, 4}, {"STRG", 304, 4}};
  EXPECT_EQ(Walk(file, &error), expected);
  EXPECT_EQ(error, WadError::None);
}

// One archive with an offset table, string references, references to a record placed later and to one
// never placed. The layout is worked out by hand; data/wad_dump.py reads the file with Python's struct
// module. Written in both byte orders, the dump is the same.
void WriteMixedArchive(const std::string& path, bool big_endian) {
  WAD wad(path, big_endian);
  // They lend their addresses as keys and nothing else; their values are not written.
  const int record = 0, never = 0;
  wad.BeginChunk("RECS");                           // 16; payload at 24
  const std::vector<int64_t> slots = wad.WriteOffsetTable(3);  // 24: count; slots 28, 32, 36
  ASSERT_EQ(slots, (std::vector<int64_t>{28, 32, 36}));
  wad.WritePointerTo(&record);  // 40: placeholder
  // Stores the current position, 44, in the slot at 28. Slot 32 is left out on purpose and stays
  // 0, which reads as an absent entry.
  wad.FillOffsetSlot(slots[0]);
  wad.WriteStringRef("apple");  // 44
  wad.WriteStringRef("apple");  // 48
  wad.FillOffsetSlot(slots[2]);
  // Ties the address to position 52 and settles the placeholder already written at 40. References
  // written later, as at 60, get the value directly.
  wad.DefinePointerTarget(&record);     // placed at 52
  wad.WriteStringRef("Zebra");          // 52
  wad.WriteStringRef(std::nullopt);     // 56
  wad.WritePointerTo(&record);          // 60: 52 at once
  wad.BeginChunk("AB");                 // 64, no padding; payload at 72
  wad.WriteStringRef(std::string("apple\0pie", 9));  // 72: the text ends at its NUL
  wad.WriteStringRef("");               // 76
  wad.WriteStringRef("ab");             // 80
  wad.WriteStringRef("abc");            // 84
  // No target is ever defined for this one, so it ends up as 0 and does not make Finish fail.
  wad.WritePointerTo(&never);           // 88
  wad.WriteStringRef("\xC3\xA9");       // 92: "é" sorts after every ASCII text
  ASSERT_TRUE(wad.Finish()) << wad.error();
}

// String references hold the offset of the record's length field. The table's payload is at 104
// and its first record at 108; a record takes four bytes, its text and a NUL, so "Zebra" at 113 is
// followed by "ab" at 123. Equal texts share a record: both uses of "apple" are 138.
constexpr const char kMixedArchiveDump[] =
    "tag FORM length 147 file 155\n"
    "chunk 'RECS' at 16 size 40: 3 44 0 52 52 138 138 113 0 52\n"
    "chunk 'AB  ' at 64 size 24: 138 108 123 130 0 148\n"
    "chunk 'STRG' at 96 size 51 count 6\n"
    "  108 ''\n"
    "  113 'Zebra'\n"
    "  123 'ab'\n"
    "  130 'abc'\n"
    "  138 'apple'\n"
    "  148 '\xC3\xA9'\n"
    "  end 155\n";

TEST(WadWriter, MixedArchiveMatchesAnIndependentReader) {
  // One expected text serves both orders, since the reader prints values and not bytes.
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian);
    const std::string path = TempPath("mixed");
    WriteMixedArchive(path, big_endian);
    EXPECT_EQ(PythonDump(path, big_endian), kMixedArchiveDump);
  }
}

TEST(WadWriter, MixedArchiveWalksBackThroughOurReader) {
  const std::string path = TempPath("mixed_le");
  WriteMixedArchive(path, false);
  const Bytes file = ReadFileBytes(path);
  const WadImage image(file);
  WadChunkWalker walker(image);
  WadChunk recs, ab, strg, extra;
  ASSERT_TRUE(walker.Next(&recs) && walker.Next(&ab) && walker.Next(&strg));
  EXPECT_FALSE(walker.Next(&extra));
  EXPECT_EQ(walker.error(), WadError::None);
  EXPECT_EQ(recs.id, WadChunkId("RECS"));
  EXPECT_EQ(ab.id, WadChunkId("AB"));
  EXPECT_EQ(strg.id, WadChunkId("STRG"));

  WadOffsetTable table;
  ASSERT_EQ(image.ReadOffsetTable(recs.payload, &table), WadError::None);
  ASSERT_EQ(table.count(), 3);
  EXPECT_EQ(table[1], 0);
  WadString s;
  ASSERT_EQ(image.ReadStringRef(table[0], &s), WadError::None);
  EXPECT_EQ(s.text, "apple");
  ASSERT_EQ(image.ReadStringRef(table[2], &s), WadError::None);
  EXPECT_EQ(s.text, "Zebra");
  // Offset 56, where an absent string was written: it reads back as not present, unlike the empty
  // string checked at the end, which has a record of its own.
  ASSERT_EQ(image.ReadStringRef(table[2] + 4, &s), WadError::None);
  EXPECT_FALSE(s.present());
  int32_t pointer = -1;
  // The forward reference at 40, which was a placeholder until its target was placed.
  ASSERT_EQ(image.ReadOffset(40, &pointer), WadError::None);
  EXPECT_EQ(pointer, table[2]);

  std::vector<WadString> strings;
  ASSERT_EQ(image.ReadStringTable(strg, &strings), WadError::None);
  std::vector<std::string_view> texts;
  for (const WadString& str : strings) texts.push_back(str.text);
  // Sorted by unsigned byte values, so capitals come before small letters and bytes above 0x7F
  // come last.
  EXPECT_EQ(texts, (std::vector<std::string_view>{"", "Zebra", "ab", "abc", "apple", "\xC3\xA9"}));
  ASSERT_EQ(image.ReadStringRef(ab.payload + 4, &s), WadError::None);
  EXPECT_TRUE(s.present());
  EXPECT_EQ(s.offset, strings[0].offset);
}

TEST(WadWriter, UnwritableFileIsReported) {
  // The constructor does not throw; the failure is kept in the writer, and later calls have to
  // cope with it.
  WAD wad("/nonexistent-folder/x.wad", false);
  EXPECT_FALSE(wad.ok());
  EXPECT_NE(wad.error().find("/nonexistent-folder/x.wad"), std::string::npos) << wad.error();
  wad.BeginChunk("TXTR", 10, 128);  // padding must not spin on a stream that never advances
  wad.WriteInt32(1);
  // Writers of record lists index the slots beside their records: one each still, filled as nothing.
  const std::vector<int64_t> slots = wad.WriteOffsetTable(3);
  EXPECT_EQ(slots, (std::vector<int64_t>{-1, -1, -1}));
  // -1 is accepted here as the slot of a failed table and does nothing.
  for (int64_t slot : slots) wad.FillOffsetSlot(slot);
  EXPECT_FALSE(wad.Finish());
}

// An archive that cannot be written whole (the disk full, here a file-size limit) is reported, and one that
// is dropped without Finish is never written: either way the archive already at the path stays as it was, and
// nothing else is left in its folder.
TEST(WadWriter, AnArchiveLeftUnfinishedOrFailedLeavesTheOldOne) {
  const std::string folder = TempFolder() + "replaced/";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "game.wad";
  {
    WAD old(path, false);
    old.BeginChunk("OLD ");
    old.WriteInt32(7);
    ASSERT_TRUE(old.Finish()) << old.error();
  }
  const Bytes before = ReadFileBytes(path);
  // Writes over 256,000 bytes (64 chunks of 1000 numbers), well above the limit of 65,536 used
  // below.
  const auto write_big = [](WAD& wad) {
    for (int chunk = 0; chunk < 64; ++chunk) {
      wad.BeginChunk("TXTR", 10, 128);
      for (int i = 0; i < 1000; ++i) wad.WriteInt32(i);
      wad.WriteStringRef("text");
    }
  };
  {
    // Goes out of scope without Finish, so its destructor has to discard what was written.
    WAD dropped(path, false);
    write_big(dropped);
  }
  EXPECT_EQ(ReadFileBytes(path), before) << "dropped without Finish";
  {
    WAD full(path, false);
    ASSERT_TRUE(full.ok()) << full.error();
    // Set after the file was opened, so that opening succeeds and writing is what fails. Being
    // declared last, it is lifted before the writer is destroyed.
    const testing::FileSizeLimit limit(64 * 1024);
    write_big(full);
    EXPECT_FALSE(full.Finish());
    EXPECT_NE(full.error().find(path), std::string::npos) << full.error();
  }
  EXPECT_EQ(ReadFileBytes(path), before) << "failed for lack of space";
  // Counts the entries of the folder: the old archive and no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

// The table row is just at the limit: 2^29 entries of four bytes are 2^31 bytes. An offset must be
// smaller than its alignment, so 16 of 16 is refused, and a slot must lie in bytes already written
// after the header.
TEST(WadWriter, MisuseStopsTheWriter) {
  const struct {
    const char* name;
    void (*misuse)(WAD&);
  } cases[] = {
      {"alignment not a power of two", [](WAD& w) { w.BeginChunk("ABCD", 1, 24); }},
      {"offset outside the alignment", [](WAD& w) { w.BeginChunk("ABCD", WAD::kChunkFlagOffset, 16, 16); }},
      {"slot never written", [](WAD& w) { w.FillOffsetSlot(4000); }},
      {"slot in the header", [](WAD& w) { w.FillOffsetSlot(4); }},
      {"negative table count", [](WAD& w) { w.WriteOffsetTable(-1); }},
      {"table beyond 2 GiB", [](WAD& w) { w.WriteOffsetTable(int64_t{1} << 29); }},
      {"write after Finish", [](WAD& w) { w.Finish(), w.WriteInt32(1); }},
      {"Finish twice", [](WAD& w) { w.Finish(), w.Finish(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WAD wad(TempPath("misuse"), false);
    // Gives every row a writer in good order with a chunk open, so the call under test is the sole
    // source of the error.
    wad.BeginChunk("DATA");
    c.misuse(wad);
    EXPECT_FALSE(wad.ok());
    EXPECT_FALSE(wad.error().empty());
  }
}

// Reports its deletion through a list that belongs to the test and has to outlive the writer.
struct Tracked {
  std::vector<int>* deleted;
  int id;
};
void DeleteTracked(void* p) {
  auto* t = static_cast<Tracked*>(p);
  t->deleted->push_back(t->id);
  delete t;
}

TEST(WadWriter, AttachmentsAreDeletedWhenReplacedRemovedOrWithTheWriter) {
  std::vector<int> deleted;
  const int32_t tag_a = NextWadHelperTag();
  const int32_t tag_b = NextWadHelperTag();
  {
    WAD wad(TempPath("attach"), false);
    auto* first = new Tracked{&deleted, 1};
    WadAttachment slot{first, DeleteTracked, tag_a};
    wad.Attach(std::move(slot));
    // Attach took the object over and emptied the source; otherwise both would delete it.
    EXPECT_EQ(slot.object, nullptr);
    EXPECT_EQ(wad.GetAttached(tag_a), first);
    EXPECT_EQ(wad.GetAttached(tag_b), nullptr);

    // Replacing normally deletes the old object. Here old and new are the same, and deleting it
    // would leave the writer with a dead pointer.
    wad.Attach(WadAttachment{first, DeleteTracked, tag_a});  // the same object again stays alive
    EXPECT_TRUE(deleted.empty());
    wad.Attach(WadAttachment{new Tracked{&deleted, 2}, DeleteTracked, tag_a});
    EXPECT_EQ(deleted, std::vector<int>{1});

    wad.Attach(WadAttachment{new Tracked{&deleted, 3}, DeleteTracked, tag_b});
    wad.RemoveAttached(tag_b);
    EXPECT_EQ(deleted, (std::vector<int>{1, 3}));
    EXPECT_EQ(wad.GetAttached(tag_b), nullptr);
  }
  // The object still attached, 2, goes with the writer at the end of the block, after 1 was
  // replaced and 3 was removed.
  EXPECT_EQ(deleted, (std::vector<int>{1, 3, 2}));
}

TEST(WadWriter, HelperTagsAreDistinctAcrossThreads) {
  constexpr int kThreads = 4, kEach = 500;
  MakeArchiveWorld();  // as the program does before any thread starts
  std::vector<std::vector<int32_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&got, t] {
      // Each thread appends to its own vector, and the outer one was given its full size
      // beforehand, so the tag counter is the one thing the threads share.
      for (int i = 0; i < kEach; ++i) got[t].push_back(NextWadHelperTag());
    });
  }
  for (auto& th : threads) th.join();
  std::set<int32_t> all;
  for (const auto& tags : got) {
    // Within a thread later tags are larger; between threads they need only differ, which the set
    // checks with 4 * 500 = 2000 entries.
    for (size_t i = 1; i < tags.size(); ++i) EXPECT_LT(tags[i - 1], tags[i]);
    all.insert(tags.begin(), tags.end());
  }
  EXPECT_EQ(all.size(), size_t{kThreads * kEach});
  EXPECT_GT(*all.begin(), 0);
}

// Audio-group files go beside the main archive; script data cannot move them out of its folder.
TEST(WadWriter, AudioGroupPathsStayInTheArchiveFolder) {
  struct Row {
    std::string_view group_path;
    const char* expected;  // null: refused
  };
  // ".." is allowed as long as the result stays below /game/out: "a/b/../../c.dat" goes down two
  // folders and up two. A path that leaves the folder, is absolute or names the folder itself is
  // refused. The last row has an explicit length, so its NUL and the text behind it reach the
  // function.
  const Row rows[] = {
      {"audiogroup1.dat", "/game/out/audiogroup1.dat"},
      {"sub/./group.dat", "/game/out/sub/group.dat"},
      {"sub/../group.dat", "/game/out/group.dat"},
      {"a/b/../../c.dat", "/game/out/c.dat"},
      {"../group.dat", nullptr},
      {"sub/../../group.dat", nullptr},
      {"/etc/passwd", nullptr},
      {"", nullptr},
      {".", nullptr},
      {"sub/..", nullptr},
      {std::string_view("a.dat\0/../../x", 14), nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.group_path));
    const std::optional<std::filesystem::path> path = AudioGroupWadPath("/game/out/game.wad", row.group_path);
    if (row.expected == nullptr) {
      // The message is built only when the check fails, and then there is a path to print.
      EXPECT_FALSE(path.has_value()) << path->string();
    } else {
      ASSERT_TRUE(path.has_value());
      EXPECT_EQ(path->string(), row.expected);
    }
  }
}

}  // namespace
}  // namespace zt

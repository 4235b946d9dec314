// The zip builtins as scripts call them, with the job manager's worker thread: extraction at once and as a
// job, refused entry names, and archives built and saved from files of the save area. Fixture archives are
// made with libzip's writer; the archives saved are read back with libzip's reader.
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/file_family.h"
#include "files_test_support.h"
#include "jobs/async_queue.h"
#include "jobs/job_manager.h"
#include "script/vm.h"
#include "stdlib/ds_structures.h"

namespace zt::testing_files {
namespace {
namespace fs = std::filesystem;

// The fired events, as "subtype id status".
std::vector<std::string>* g_events = nullptr;

struct Entry {
  std::string name;
  std::string bytes;
};

// Folder entries are the names that end with '/'.
void MakeZip(const std::string& path, const std::vector<Entry>& entries) {
  fs::create_directories(fs::path(path).parent_path());
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const Entry& entry : entries) {
    if (entry.name.ends_with('/')) {
      ASSERT_GE(zip_dir_add(archive, entry.name.c_str(), 0), 0) << entry.name;
      continue;
    }
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    ASSERT_GE(zip_file_add(archive, entry.name.c_str(), source, 0), 0) << entry.name;
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// Every entry of a zip file as {name, bytes}, in order; nothing when it does not open.
std::optional<std::vector<Entry>> ReadZip(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) return std::nullopt;
  std::vector<Entry> entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    Entry entry{zip_get_name(archive, i, 0), ""};
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    char piece[256];
    zip_int64_t got = 0;
    while (file != nullptr && (got = zip_fread(file, piece, sizeof piece)) > 0) entry.bytes.append(piece, got);
    if (file != nullptr) zip_fclose(file);
    entries.push_back(entry);
  }
  zip_discard(archive);
  return entries;
}

bool operator==(const Entry& a, const Entry& b) { return a.name == b.name && a.bytes == b.bytes; }
void PrintTo(const Entry& e, std::ostream* os) { *os << e.name << "=" << e.bytes; }

class ZipArchivesTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    JobManager::Create();
    g_events = &events_;
  }
  // Records every event the poll fires.
  static void RecordEvent(int32_t subtype) {
    const auto* map = static_cast<const CDS_Map*>(ValueAsTaggedNative(async_load()));
    std::string line = std::to_string(subtype);
    for (const char* key : {"id", "status"}) {
      const std::optional<ztval> value = map ? map->FindValue(key) : std::nullopt;
      line += " " + (value ? std::to_string(static_cast<int64_t>(RealOf(*value))) : std::string("?"));
    }
    g_events->push_back(line);
  }
  void TearDown() override {
    JobManager::Get()->Stop();
    g_events = nullptr;
    FilesTest::TearDown();
  }

  // Polls the async list, as room steps do, until count events have fired; a bounded wait, not a timing
  // check.
  void PollForEvents(size_t count) {
    for (int i = 0; i < 2000 && events_.size() < count; ++i) {
      PollAsyncHandlers(RecordEvent);
      if (events_.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(events_.size(), count);
  }
  static std::string Event(int32_t id, int32_t status) {
    return "72 " + std::to_string(id) + " " + std::to_string(status);
  }
  static int32_t Int(ztval v) { return ValueToInt32(v); }
  // Every regular file below the folder, as a path relative to it.
  static std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
      if (item.is_regular_file()) found.push_back(fs::relative(item.path(), folder).string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  std::vector<std::string> events_;
};

TEST_F(ZipArchivesTest, UnzipWritesFilesAndFoldersAndCountsEntries) {
  MakeZip(Bundle("levels.zip"), {{"a.txt", "alpha"}, {"sub/", ""}, {"sub/b.txt", "beta"}});
  EXPECT_EQ(Int(Call("zip_unzip", {Str("levels.zip"), Str("out")})), 3);
  EXPECT_EQ(Read(Save("out/a.txt")), "alpha");
  EXPECT_EQ(Read(Save("out/sub/b.txt")), "beta");

  // A copy in the save area is taken before the bundle's; empty files are written, folders are not.
  MakeZip(Save("levels.zip"), {{"A.txt", "upper"}, {"a.txt", "lower"}, {"empty.txt", ""}, {"only/", ""}});
  EXPECT_EQ(Int(Call("zip_unzip", {Str("levels.zip"), Str("twins")})), 4);
  EXPECT_EQ(Read(Save("twins/A.txt")), "upper") << "entries are read by index, not by name";
  EXPECT_EQ(Read(Save("twins/a.txt")), "lower");
  EXPECT_TRUE(fs::is_regular_file(Save("twins/empty.txt")));
  EXPECT_EQ(Read(Save("twins/empty.txt")), "");
  EXPECT_FALSE(fs::exists(Save("twins/only")));
  EXPECT_TRUE(Errors().empty());

  EXPECT_EQ(Int(Call("zip_unzip", {Str("nowhere.zip"), Str("out")})), 0);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("Unable to open " + Save("nowhere.zip") + " for decompression"), std::string::npos)
      << Errors()[0];
}

TEST_F(ZipArchivesTest, NamesThatLeaveTheDestinationAreRefusedAndTheRestExtracted) {
  MakeZip(Save("hostile.zip"), {{"../evil", "1"},
                                {"/abs", "2"},
                                {"a/../../x", "3"},
                                {"..\\win", "4"},
                                {"ok/..name", "5"},
                                {"fine.txt", "6"}});
  EXPECT_EQ(Int(Call("zip_unzip", {Str("hostile.zip"), Str("dest")})), 6) << "the archive's entry count";
  EXPECT_EQ(FilesBelow(Save("dest")), (std::vector<std::string>{"fine.txt", "ok/..name"}));
  EXPECT_EQ(FilesBelow(root_.string()), (std::vector<std::string>{"d/Game/dest/fine.txt", "d/Game/dest/ok/..name",
                                                                   "d/Game/hostile.zip"}))
      << "nothing lands outside the destination";
  EXPECT_EQ(Errors().size(), 4u);

  // A file in a folder entry's place: that write fails, the others go on.
  MakeZip(Save("blocked.zip"), {{"x/y.txt", "y"}, {"z.txt", "z"}});
  Write(Save("blocked/x"), "a file, not a folder");
  EXPECT_EQ(Int(Call("zip_unzip", {Str("blocked.zip"), Str("blocked")})), 2);
  EXPECT_EQ(Read(Save("blocked/z.txt")), "z");
}

// The archive's bytes with the first entry's uncompressed size (local header and central record) replaced.
std::string WithStatedSize(std::string bytes, uint32_t size) {
  const auto put = [&bytes, size](size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(size >> (8 * i));
  };
  put(22);
  const size_t end = bytes.rfind("PK\x05\x06");
  uint32_t directory = 0;
  for (int i = 0; i < 4; ++i) directory |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[end + 16 + i])) << (8 * i);
  put(directory + 24);
  return bytes;
}

// A first entry of 300 bytes whose stated size is changed: each lie refuses that entry alone, before anything
// past the stated size is inflated, and the entry after it is extracted.
TEST_F(ZipArchivesTest, DamagedArchivesWriteNothingPastTheirData) {
  MakeZip(Save("short.zip"), {{"big.bin", std::string(300, 'b')}, {"next.txt", "next"}});
  const std::string whole = Read(Save("short.zip"));
  const struct {
    const char* name;
    uint32_t stated;
    const char* reason;
  } lies[] = {{"huge", 0xFFFFFFF0u, "it declares 4294967280 bytes, more than the 2 GiB a file can hold"},
              {"short", 1000, "it ends after 300 of its 1000 bytes"},
              {"long", 10, "it inflates past its declared 10 bytes"}};
  for (size_t i = 0; i < std::size(lies); ++i) {
    SCOPED_TRACE(lies[i].name);
    const std::string zip = std::string(lies[i].name) + ".zip";
    Write(Save(zip), WithStatedSize(whole, lies[i].stated));
    EXPECT_EQ(Int(Call("zip_unzip", {Str(zip), Str(lies[i].name)})), 2) << "the archive's entry count";
    EXPECT_FALSE(fs::exists(Save(std::string(lies[i].name) + "/big.bin"))) << "the lying entry is not written";
    EXPECT_EQ(Read(Save(std::string(lies[i].name) + "/next.txt")), "next");
    ASSERT_EQ(Errors().size(), i + 1);
    EXPECT_NE(Errors()[i].find("Refusing entry 'big.bin' of " + Save(zip) + ": " + lies[i].reason), std::string::npos)
        << Errors()[i];
  }

  std::string cut = Read(Save("short.zip"));
  const size_t end = cut.rfind("PK\x05\x06");
  cut.erase(end - 20, 20);  // into the central directory, which the end record still claims whole
  Write(Save("cut.zip"), cut);
  EXPECT_EQ(Int(Call("zip_unzip", {Str("cut.zip"), Str("cut")})), 0);
  EXPECT_FALSE(fs::exists(Save("cut")));
  EXPECT_EQ(Errors().size(), std::size(lies) + 1);
}

TEST_F(ZipArchivesTest, AsyncUnzipFiresItsEventWithTheStatus) {
  MakeZip(Bundle("levels.zip"), {{"a.txt", "alpha"}, {"sub/b.txt", "beta"}});
  MakeZip(Save("bad.zip"), {{"../evil", "1"}, {"good.txt", "g"}});
  const int32_t ok = Int(Call("zip_unzip_async", {Str("levels.zip"), Str("out")}));
  const int32_t missing = Int(Call("zip_unzip_async", {Str("missing.zip"), Str("out2")}));
  const int32_t bad = Int(Call("zip_unzip_async", {Str("bad.zip"), Str("out3")}));
  EXPECT_GT(ok, 0);
  EXPECT_NE(ok, missing);
  PollForEvents(3);
  std::vector<std::string> want = {Event(ok, 0), Event(missing, -1), Event(bad, -1)};
  std::sort(want.begin(), want.end());
  std::sort(events_.begin(), events_.end());
  EXPECT_EQ(events_, want);
  EXPECT_EQ(Read(Save("out/sub/b.txt")), "beta");
  EXPECT_EQ(Read(Save("out3/good.txt")), "g");
  EXPECT_FALSE(fs::exists(Save("evil")));
  EXPECT_EQ(GetAsyncHandlerList().size(), 0u);
}

// A read-only handle reads its file as it goes; writers that finish later or on the worker (an archive
// unpacked, an async buffer save) must not change what it reads. (zip_save needs nothing: the archive
// library writes a new file and renames it over the old one, which the reader keeps.)
TEST_F(ZipArchivesTest, AStreamedReaderKeepsItsFileWhenUnzipsAndAsyncSavesOverwriteIt) {
  std::string content;
  for (int32_t i = 0; content.size() < 3u * 65536; ++i) content += "line " + std::to_string(i) + "\n";
  RegisterBuiltinFamily(kBufferFamily);
  MakeZip(Bundle("new.zip"), {{"data.txt", "new"}});
  using Writer = void (*)();
  struct Case {
    const char* writer;
    const char* file;  // in the save area
    Writer write;
  };
  const Case cases[] = {
      {"zip_unzip", "out/data.txt", [] { Call("zip_unzip", {Str("new.zip"), Str("out")}); }},
      {"zip_unzip_async", "out/data.txt", [] { Call("zip_unzip_async", {Str("new.zip"), Str("out")}); }},
      {"buffer_save_async", "default/data.txt",
       [] {
         const ztval buffer = Call("buffer_create", {Real(1), Real(0), Real(1)});
         Call("buffer_write", {buffer, Real(1), Real('n')});
         Call("buffer_save_async", {buffer, Str("data.txt"), Real(0), Real(1)});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer);
    Write(Save(c.file), content);
    const ztval text = Call("file_text_open_read", {Str(c.file)});
    std::string read = Text(Call("file_text_readln", {text}));
    const size_t fired = events_.size();
    c.write();
    if (c.write != cases[0].write) PollForEvents(fired + 1);
    EXPECT_NE(Read(Save(c.file)), content) << "the writer wrote";
    while (!Bool(Call("file_text_eof", {text}))) read += Text(Call("file_text_readln", {text}));
    EXPECT_EQ(read, content);
    Call("file_text_close", {text});
  }
}

TEST_F(ZipArchivesTest, SaveWritesTheAddedFilesUnderTheirNames) {
  Write(Save("notes/a.txt"), "first notes");
  Write(Save("notes/b.txt"), "second notes");
  const ztval zip = Call("zip_create");
  ASSERT_NE(ValueAsObject(zip), nullptr);
  const ScopedValueRoot keep(zip);
  EXPECT_EQ(Int(Call("zip_add_file", {zip, Str("a.txt"), Str("notes/a.txt")})), 0);
  const int32_t id = Int(Call("zip_save", {zip, Str("out.zip")}));
  EXPECT_GT(id, 0);
  EXPECT_EQ(Raised("zip_save", {zip, Str("out.zip")}),
            "zip_save() - can't trigger another save while a save of the given zip file is in progress");
  EXPECT_EQ(Raised("zip_add_file", {zip, Str("b.txt"), Str("notes/b.txt")}),
            "zip_add_file() - can't add new a file while given zip file is being saved");
  PollForEvents(1);
  EXPECT_EQ(events_[0], Event(id, 0));
  EXPECT_EQ(ReadZip(Save("out.zip")), (std::vector<Entry>{{"a.txt", "first notes"}}));

  // After the event: the same archive saves every entry again, a later entry replacing one named alike, and
  // a missing source left out.
  Call("zip_add_file", {zip, Str("b.txt"), Str("notes/a.txt")});
  Call("zip_add_file", {zip, Str("b.txt"), Str("notes/b.txt")});
  Call("zip_add_file", {zip, Str("gone.txt"), Str("notes/missing.txt")});
  const int32_t again = Int(Call("zip_save", {zip, Str("out.zip")}));
  PollForEvents(2);
  EXPECT_EQ(events_[1], Event(again, 0));
  EXPECT_EQ(ReadZip(Save("out.zip")), (std::vector<Entry>{{"a.txt", "first notes"}, {"b.txt", "second notes"}}));
}

TEST_F(ZipArchivesTest, MisuseAndFailedSaves) {
  for (const ztval not_zip : {Real(5), Str("zip"), MakeObjectValue(NewPlainObject())}) {
    EXPECT_EQ(Raised("zip_add_file", {not_zip, Str("a"), Str("b")}), "type error");
    EXPECT_EQ(Raised("zip_save", {not_zip, Str("a.zip")}), "type error");
  }
  Write(Save("a.txt"), "a");
  const ztval zip = Call("zip_create");
  const ScopedValueRoot keep(zip);
  Call("zip_add_file", {zip, Str("a.txt"), Str("a.txt")});
  fs::create_directories(Save("taken.zip"));  // a folder where the archive should go
  const int32_t into_folder = Int(Call("zip_save", {zip, Str("taken.zip")}));
  PollForEvents(1);
  EXPECT_EQ(events_[0], Event(into_folder, -1));
  const int32_t refused = Int(Call("zip_save", {zip, Str("/proc/outside.zip")}));
  PollForEvents(2);
  EXPECT_EQ(events_[1], Event(refused, -1));
  EXPECT_FALSE(fs::exists("/proc/outside.zip"));
}

}  // namespace
}  // namespace zt::testing_files

/*
 * Runs whole loads through WADLoader::LoadAll on archives written to a temporary folder, and
 * checks what was loaded, what was logged and how the process ends when a load fails. Two made-up
 * resource types and three chunk handlers are registered as readers; their loaders note the order
 * of records and resolve references between the types. The fixture starts a script VM and clears
 * the shared load order and log before each test, then shuts the VM down and deletes the folder.
 * Failures that end the process run in child processes, where the exit status and standard error
 * are compared.
 */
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
#include "archive/wad_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "archive/test_wad.h"
#include "archive/wad_loader_state.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {
namespace {
namespace fs = std::filesystem;
using testing::TestRecord;
using testing::TestWad;

// Two resource types: A records are [name][per-archive index of a B][fail flag], B records are [name].
class TestA : public ZTResourceImpl<TestA> {
 public:
  static constexpr const char* kTypeName = "ZTLoaderTestA";
  // Filled by LoadA from the record's index, and null when that index names no B of the same
  // archive.
  ZTResource* target = nullptr;
};
class TestB : public ZTResourceImpl<TestB> {
 public:
  static constexpr const char* kTypeName = "ZTLoaderTestB";
};

// Names of the A records in the order LoadA ran. Loaders are plain functions without access to the
// fixture, so they share this list; whoever compares it has to clear it first.
std::vector<std::string>& LoadOrder() {
  static std::vector<std::string> order;
  return order;
}

// Fields are the name reference at 0, the index at 4 and the fail flag at 8. The target is looked
// up while records are still being read, so it works for a later chunk only if the resources of
// that chunk already exist by then. A record with its flag set is still registered and noted
// before false is returned.
bool LoadA(WADFile& wad, int32_t offset, ZTResource* resource) {
  const WadString name = wad.ReadStringRef(offset);
  wad.RegisterResource(name.text, resource);
  LoadOrder().push_back(std::string(name.text));
  static_cast<TestA*>(resource)->target = wad.GetResource(TestB::GetTypeTag(), wad.Read<int32_t>(offset + 4));
  return wad.Read<int32_t>(offset + 8) == 0;
}
bool LoadB(WADFile& wad, int32_t offset, ZTResource* resource) {
  wad.RegisterResource(wad.ReadStringRef(offset).text, resource);
  return true;
}
bool HandleOk(WADFile&, int32_t) { return true; }
bool HandleFail(WADFile&, int32_t) { return false; }
// Leaves by raising instead of returning, to show that an error inside a handler is reported with
// its message and then counts as a failed chunk.
bool HandleRaise(WADFile&, int32_t) { RaiseError("the handler gave up"); }

// Ties chunk IDs to readers: the first two make one resource per record and call the loader for
// it, the others get the whole chunk. "ZZZZ" must stay out of this table, since tests use it as
// the unknown kind.
constexpr ArchiveRegistration kTestReaders[] = {
    ResourceChunk<TestA>("TSTA", LoadA),  ResourceChunk<TestB>("TSTB", LoadB), ChunkReader("TOKK", HandleOk),
    ChunkReader("TFAL", HandleFail),      ChunkReader("TRAI", HandleRaise),
};

// Lower levels are more serious: these tests see 2 for a list that cannot be read, 3 for warnings
// and 4 for progress notes.
struct LogLine {
  int32_t level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};
// Found by gtest through the argument's namespace; prints the text escaped, so a missing newline
// shows in a failure message.
void PrintTo(const LogLine& line, std::ostream* out) { *out << line.level << ":" << ::testing::PrintToString(line.text); }

class RecordingSink : public log::Sink {
 public:
  // Copies the text by its length, so the line stays valid after the message is gone.
  void Log(const log::Message& m) override { lines.push_back({m.level, std::string(m.text, m.length)}); }
  void Flush() override {}
  std::vector<LogLine> lines;
};

// The sink is added to the default logger once, on first use, and stays for the life of the
// process. Lines therefore pile up across tests until someone clears them.
RecordingSink& Logs() {
  static const std::shared_ptr<RecordingSink> sink = [] {
    auto made = std::make_shared<RecordingSink>();
    log::GetDefaultLogger()->AddSink(made);
    return made;
  }();
  return *sink;
}

// The defaults describe a record that loads without trouble: index -1 refers to no B, and flag 0
// lets LoadA return true.
TestRecord A(std::string name, int32_t b_index = -1, int32_t fail = 0) {
  return {std::move(name), {b_index, fail}, std::nullopt};
}
// An empty optional makes a record without a name, which differs from one named "".
TestRecord B(std::optional<std::string> name) { return {std::move(name), {}, std::nullopt}; }

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read back at once.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}
// The first chunk of that ID in an archive file.
WadChunk FindChunk(const std::vector<uint8_t>& bytes, std::string_view id) {
  WadChunkWalker walker(WadImage({bytes.data(), bytes.size()}));
  WadChunk chunk;
  while (walker.Next(&chunk)) {
    if (chunk.id == WadChunkId(id)) return chunk;
  }
  // Marks the test as failed but does not stop it; the caller goes on with an empty chunk.
  ADD_FAILURE() << "no chunk " << id;
  return {};
}
// Overwrites four bytes in place, lowest first. The range is not checked, so at + 3 must lie
// inside the vector.
void PutInt32(std::vector<uint8_t>& bytes, int64_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(at + i)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

class WadLoaderTest : public ::testing::Test {
 public:
  // The static makes the registration happen once per process, even when gtest sets the suite up
  // again for a repeated run.
  static void SetUpTestSuite() {
    static const bool registered = (RegisterArchiveReaders(kTestReaders), true);
    (void)registered;
  }
  void SetUp() override {
    InitScriptVM(0, false, 1);
    // The process ID keeps runs at the same time apart, including the child processes of the death
    // tests, which set up a folder of their own when they start the program anew.
    folder_ = fs::temp_directory_path() / ("wad_loader_test_" + std::to_string(::getpid()));
    // A process that ended early may have left a folder under the same ID.
    fs::remove_all(folder_);
    fs::create_directories(bundle());
    LoadOrder().clear();
    Logs().lines.clear();
  }
  void TearDown() override {
    // Callbacks run while the VM still exists; after the shutdown they would find no script state
    // to work on.
    RunCleanupCallbacks();
    ShutdownScriptVM(true);
    fs::remove_all(folder_);
  }

  // The folder LoadAll searches for the names in a list. Archives written elsewhere load only when
  // their path is given.
  fs::path bundle() const { return folder_ / "assets"; }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // Returns the full path so that a call can stand directly in the argument of Load(). A name may
  // begin with "assets/" to put the archive where lists find it.
  std::string Write(const std::string& name, const TestWad& wad) const {
    const std::string path = Path(name);
    EXPECT_TRUE(wad.Write(path));
    return path;
  }
  std::string WriteText(const std::string& name, std::string_view text) const {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  void Load(std::vector<std::string> paths) { WADLoader::LoadAll(paths, bundle()); }
  // Level 3 keeps warnings and worse and drops the progress notes of level 4, which lets a test
  // compare the rest exactly.
  std::vector<LogLine> LinesAtOrBelow(int32_t level) const {
    std::vector<LogLine> lines;
    for (const LogLine& line : Logs().lines) {
      if (line.level <= level) lines.push_back(line);
    }
    return lines;
  }
  // Looks the name up among the script globals and turns the wrapper found there back into its
  // resource.
  ZTResource* Global(const char* name) { return ValueToResource(GetGlobalObject()->GetOwnValue(InternName(name))); }

  fs::path folder_;
};

TEST_F(WadLoaderTest, InputsAndListsLoadInOrder) {
  const std::string a = Write("a.wad", TestWad().Records("TSTA", {A("a")}));
  Write("assets/game.x.wad", TestWad().Records("TSTA", {A("x")}));
  Write("assets/game.y.wad", TestWad().Records("TSTA", {A("y")}));
  Write("assets/game.xy.wad", TestWad().Records("TSTA", {A("xy")}));  // shares only the tail of ".y.wad"
  // A list name stands for an archive in the bundle folder that ends in ".<name>.wad". Entries
  // that are no strings, here 3 and the object, are passed over silently.
  const std::string list = WriteText("b.wadlist.json", R"(["x", 3, {"y": 1}, "y"])");
  const std::string c = Write("c.wad", TestWad().Records("TSTA", {A("c")}));
  const std::string upper = Write("d.WAD", TestWad().Records("TSTA", {A("d")}));
  const std::string backup = Write("e.wad.bak", TestWad().Records("TSTA", {A("e")}));
  // The list's archives load at the list's own place, between "a" and "c". The ending is compared
  // with its case, and it must be the end of the name, so "d.WAD" and "e.wad.bak" are refused with
  // a warning.
  Load({a, list, upper, c, backup});
  EXPECT_EQ(LoadOrder(), (std::vector<std::string>{"a", "x", "y", "c"}));
  EXPECT_THAT(LinesAtOrBelow(3),
              ::testing::IsSupersetOf({LogLine{3, "warning: WAD loader encountered unexpected file type '" + upper + "'\n"},
                                       LogLine{3, "warning: WAD loader encountered unexpected file type '" + backup + "'\n"}}));
  EXPECT_THAT(Logs().lines, ::testing::Contains(LogLine{4, "Loading WAD file by name: x\n"}));
}

TEST_F(WadLoaderTest, ListsSkipAMarkAndIgnoreWhatIsNoArrayOfNames) {
  Write("assets/g.main.wad", TestWad().Records("TSTA", {A("main")}));
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> loaded;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF[\"main\"]", {"main"}},
      {"object", "{}", {}},
      {"invalid", "[\"main\"", {}},
      {"empty", "", {}},
      {"numbers only", "[1, 2.5, null, true]", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadOrder().clear();
    Logs().lines.clear();
    const std::string list = WriteText("wadlist.json", c.text);  // exactly "wadlist.json" is a list too
    Load({list});
    EXPECT_EQ(LoadOrder(), c.loaded);
    // Text that is no array of names, even invalid JSON, loads nothing and is not reported: the
    // note that the list is being loaded is the only line.
    if (c.loaded.empty()) {
      EXPECT_EQ(Logs().lines, (std::vector<LogLine>{{4, "Loading WAD list: " + list + "\n"}}));
    }
  }
  Logs().lines.clear();
  // Neither absent file ends the process. An absent list is an error of level 2, an absent archive
  // is treated as an empty one and gets a warning.
  Load({Path("absent.wadlist.json"), Path("absent.wad")});
  EXPECT_EQ(LinesAtOrBelow(3), (std::vector<LogLine>{
                                   {2, "Failed to read WAD list file '" + Path("absent.wadlist.json") + "'\n"},
                                   {3, "warning: encountered empty WAD file '" + Path("absent.wad") + "'\n"},
                               }));
}

TEST_F(WadLoaderTest, RecordsReferToLaterChunksOfTheirOwnArchive) {
  // Two archives with chunks of both types: each archive's records resolve into its own resources.
  const std::string first = Write("first.wad", TestWad()
                                                   .Records("TSTA", {A("a1", 1), A("a1_none", 5)})
                                                   .Records("TSTB", {B("b1_0"), B("b1_1")}));
  const std::string second =
      Write("second.wad", TestWad().Records("TSTA", {A("a2", 0)}).Records("TSTB", {B("b2_0"), B(std::nullopt)}));
  Load({first, second});
  EXPECT_EQ(LoadOrder(), (std::vector<std::string>{"a1", "a1_none", "a2"}));
  auto* a1 = static_cast<TestA*>(Global("a1"));
  auto* a2 = static_cast<TestA*>(Global("a2"));
  ASSERT_NE(a1, nullptr);
  ASSERT_NE(a2, nullptr);
  // Index 1 was counted within the first archive. For the second archive index 0 means "b2_0",
  // although "b1_0" was created earlier.
  EXPECT_EQ(a1->target, Global("b1_1"));
  EXPECT_EQ(a2->target, Global("b2_0"));
  // The archive has two B records, so index 5 resolves to nothing; the record itself still loads.
  EXPECT_EQ(static_cast<TestA*>(Global("a1_none"))->target, nullptr);
  // Every record of both archives was loaded; the unnamed one still made a resource.
  ASSERT_EQ(TestB::Table().size(), 4u);
  // The type's table runs on across archives: the first fills 0 and 1, the second 2 and 3.
  EXPECT_EQ(TestB::Table().Get(1)->name(), "b1_1");
  EXPECT_EQ(TestB::Table().Get(3)->name(), "");
}

TEST_F(WadLoaderTest, AbsentEntriesStillMakeResourcesThatStayUnloaded) {
  TestRecord absent = B("never");
  // The table entry is there but refers to no record, so LoadB does not run for it and the name
  // "never" must not turn up anywhere.
  absent.absent = true;
  Load({Write("z.wad", TestWad().Records("TSTB", {B("b0"), absent, B("b2")}))});
  ASSERT_EQ(TestB::Table().size(), 3u);
  EXPECT_EQ(TestB::Table().Get(1)->name(), "");
  // The absent entry keeps its place. Without a resource at index 1, "b2" would move down and
  // references by index would hit the wrong one.
  EXPECT_EQ(TestB::Table().Get(2)->name(), "b2");
}

TEST_F(WadLoaderTest, NamesBecomeGlobalsOnce) {
  // Defined before the load, to show that registering a resource leaves an existing global alone.
  GetGlobalObject()->DefineOwnValue(InternName("taken"), MakeInt32Value(5), 0);
  Load({Write("n.wad", TestWad()
                           .Records("TSTB", {B("fresh"), B("taken"), B(""), B("::pack::qualified")})
                           .Records("TSTA", {A("fresh")}))});
  ZTResource* fresh = TestB::Table().Get(0);
  EXPECT_EQ(Global("fresh"), fresh);  // the later A record of that name made no global
  const ztval wrapper = GetGlobalObject()->GetOwnValue(InternName("fresh"));
  EXPECT_EQ(GetGlobalObject()->GetOwnSlot(InternName("fresh")).attributes, 0x70);
  // The global is a script object that holds the resource's reference, not the resource's address.
  EXPECT_EQ(ValueAsObject(wrapper)->internal_value(), fresh->reference());
  EXPECT_EQ(GetGlobalObject()->GetOwnValue(InternName("taken")), MakeInt32Value(5));
  EXPECT_EQ(GetGlobalObject()->GetOwnValue(InternName("")), kUnsetValue);
  // The global keeps the whole qualified name, while the display name is the part after the last
  // "::".
  EXPECT_EQ(Global("::pack::qualified"), TestB::Table().Get(3));
  EXPECT_EQ(TestB::Table().Get(3)->display_name(), "qualified");
}

TEST_F(WadLoaderTest, ReferenceNamesAreReadAndDroppedByRegistration) {
  const std::string path = Write("r.wad", TestWad().References({{"spr_x", 3}, {"left", 7}, {"spr_x", 9}}));
  const std::vector<uint8_t> bytes = ReadBytes(path);
  // Drives one reader without LoadAll, so the state the loader normally keeps to itself can be
  // inspected. The bytes are declared before the WADFile that reads them and so outlive it.
  auto state = std::make_shared<WADLoaderState>();
  WADFile wad(0, path, {bytes.data(), bytes.size()}, state);
  ASSERT_TRUE(ReadRRefChunk(wad, FindChunk(bytes, "RREF").payload));
  // "spr_x" occurs twice and the later index wins. Registering a resource of that name then
  // removes the entry, which leaves the names still without a resource.
  EXPECT_EQ(state->reference_names, (std::unordered_map<std::string, int32_t>{{"spr_x", 9}, {"left", 7}}));
  wad.RegisterResource("spr_x", TestB::Create());
  EXPECT_EQ(state->reference_names, (std::unordered_map<std::string, int32_t>{{"left", 7}}));
}

TEST_F(WadLoaderTest, UnknownChunksWarnAndBadHeadersAreSkipped) {
  const std::string unknown =
      Write("u.wad", TestWad().Raw("ZZZZ", {1, 2, 3, 4}).Raw("TOKK", {1}).Records("TSTA", {A("after")}));
  const std::string bad = Write("bad.wad", TestWad().Records("TSTA", {A("bad")}));
  std::vector<uint8_t> bytes = ReadBytes(bad);
  PutInt32(bytes, 4, static_cast<int32_t>(bytes.size()));  // length field off by 8
  WriteBytes(bad, bytes);
  // The unknown chunk costs a warning and the chunks behind it still load. The archive with the
  // wrong length is skipped as a whole, without a line of level 3 or below and without ending the
  // process.
  Load({unknown, bad});
  EXPECT_EQ(LoadOrder(), (std::vector<std::string>{"after"}));
  EXPECT_EQ(LinesAtOrBelow(3), (std::vector<LogLine>{
                                   {3, "Warning: no handler found for chunk with ID: ZZZZ\n"},
                               }))
      << "the string table every archive ends with is no unknown chunk";
}

// ---- Failures that end the process

struct FatalCase {
  const char* name;
  // Called with the fixture of the running test, so the files are written to that process's
  // folder.
  std::function<std::vector<std::string>(WadLoaderTest&)> inputs;
  int exit_code;  // or -SIGABRT
  std::vector<std::string> lines;  // expected on standard error, in order
};

// Byte edits of one chunk of an archive written from `wad`.
std::string Damaged(WadLoaderTest& t, const std::string& name, const TestWad& wad, std::string_view id,
                    const std::function<void(std::vector<uint8_t>&, const WadChunk&)>& edit) {
  // Starts from a sound archive and finds the chunk before editing, so the edit alone can be the
  // cause of the failure.
  const std::string path = t.Write(name, wad);
  std::vector<uint8_t> bytes = ReadBytes(path);
  edit(bytes, FindChunk(bytes, id));
  WriteBytes(path, bytes);
  return path;
}

TEST_F(WadLoaderTest, FailuresEndTheProcess) {
  // "a" refers to "b" by index 0, so the undamaged archive loads and needs both of its chunks.
  const TestWad two = TestWad().Records("TSTA", {A("a", 0)}).Records("TSTB", {B("b")});
  const FatalCase cases[] = {
      {"record loader returns false",
       [](WadLoaderTest& t) { return std::vector{t.Write("f.wad", TestWad().Records("TSTA", {A("a", -1, 1)}))}; }, 1,
       {"WAD loading failed, process exiting.\n"}},
      {"chunk handler returns false",
       [](WadLoaderTest& t) { return std::vector{t.Write("f.wad", TestWad().Raw("TFAL", {1}))}; }, 1,
       {"Handler failed to parse chunk with ID: TFAL\n", "WAD loading failed, process exiting.\n"}},
      {"chunk handler raises",
       [](WadLoaderTest& t) { return std::vector{t.Write("f.wad", TestWad().Raw("TRAI", {1}))}; }, 1,
       {": chunk TRAI at offset 24: the handler gave up\n", "Handler failed to parse chunk with ID: TRAI\n",
        "WAD loading failed, process exiting.\n"}},
      {"chunk running past the end",
       [&](WadLoaderTest& t) {
         // Moves the declared end past the end of the file while the bytes stay as they are.
         return std::vector{Damaged(t, "d.wad", two, "TSTB", [](auto& bytes, const WadChunk& c) {
           PutInt32(bytes, c.start + 4, c.size + 64);
         })};
       },
       1, {"': chunk TSTB at offset ", ": a chunk runs past the end of the archive\n", "WAD loading failed"}},
      // Cut to nothing, the walk would go on inside the old payload; the same eight bytes of an unread kind
      // are still passed over.
      {"chunk of a read kind cut to size 0",
       [&](WadLoaderTest& t) {
         return std::vector{Damaged(t, "d.wad", two, "TSTB", [](auto& bytes, const WadChunk& c) {
           PutInt32(bytes, c.start + 4, 0);
         })};
       },
       1, {"': chunk TSTB at offset ", ": its size is 0 bytes, too small for the count it begins with\n",
           "WAD loading failed"}},
      {"chunk of a read kind cut to 3 bytes",
       [&](WadLoaderTest& t) {
         return std::vector{Damaged(t, "d.wad", two, "TSTA", [](auto& bytes, const WadChunk& c) {
           PutInt32(bytes, c.start + 4, 3);
         })};
       },
       1, {"': chunk TSTA at offset 16: its size is 3 bytes, too small for the count it begins with\n"}},
      {"archive of an unknown chunk and its string table alone",
       [](WadLoaderTest& t) { return std::vector{t.Write("u.wad", TestWad().Raw("ZZZZ", {1, 2, 3, 4}))}; }, 1,
       {"u.wad': chunk none at offset ",
        ": the archive holds no chunk a game is made of (no resources, scripts or options)\n",
        "WAD loading failed"}},
      {"negative record count",
       [&](WadLoaderTest& t) {
         return std::vector{Damaged(t, "d.wad", two, "TSTB", [](auto& bytes, const WadChunk& c) {
           PutInt32(bytes, c.payload, -2);
         })};
       },
       1, {"': chunk TSTB at offset ", ": a table has a negative count\n"}},
      {"record count past the chunk",
       [&](WadLoaderTest& t) {
         // The count itself takes four bytes, so this is one entry too many: a size of 40 gives a
         // count of 10, whose table needs 4 + 40 = 44 bytes.
         return std::vector{Damaged(t, "d.wad", two, "TSTA", [](auto& bytes, const WadChunk& c) {
           PutInt32(bytes, c.payload, c.size / 4);
         })};
       },
       1, {"': chunk TSTA at offset "}},
      {"record outside its chunk",
       [&](WadLoaderTest& t) {
         // Offset 8 lies inside the image, so a check against the image alone would accept it; it
         // is refused for lying before the chunk.
         return std::vector{Damaged(t, "d.wad", two, "TSTA", [](auto& bytes, const WadChunk& c) {
           PutInt32(bytes, c.payload + 4, 8);
         })};
       },
       1, {"': chunk TSTA at offset ", ": a record lies outside its chunk\n"}},
      {"name reference past the end",
       [&](WadLoaderTest& t) {
         // Follows the first table entry to its record and changes the name reference there. Two
         // bytes before the end the reference is still inside the image, but the string's length
         // field does not fit.
         return std::vector{Damaged(t, "d.wad", two, "TSTA", [](auto& bytes, const WadChunk& c) {
           int32_t record = 0;
           WadImage({bytes.data(), bytes.size()}).Read(c.payload + 4, &record);
           PutInt32(bytes, record, static_cast<int32_t>(bytes.size()) - 2);
         })};
       },
       1, {"': chunk TSTA at offset ", "Handler failed to parse chunk with ID: TSTA\n"}},
      {"list name matching nothing",
       [](WadLoaderTest& t) { return std::vector{t.WriteText("l.wadlist.json", R"(["nothing"])")}; }, -SIGABRT,
       {"error: WAD list name 'nothing' didn't match any wad.\n"}},
      {"list name matching two archives",
       [](WadLoaderTest& t) {
         // Both names end in ".twice.wad". The archives are empty, yet the expected end is the
         // abort for the ambiguous name, so the names are settled before any archive is read.
         t.Write("assets/one.twice.wad", TestWad());
         t.Write("assets/two.twice.wad", TestWad());
         return std::vector{t.WriteText("l.wadlist.json", R"(["twice"])")};
       },
       -SIGABRT,
       {"error: WAD list name 'twice' was ambiguous between multiple wads:\n", "  - ", "one.twice.wad\n", "  - ",
        "two.twice.wad\n"}},
      {"more than 256 archives",
       [](WadLoaderTest& t) {
         // The same path 257 times: the limit counts inputs, not different files.
         return std::vector<std::string>(257, t.Write("small.wad", TestWad().Records("TSTB", {B("s")})));
       },
       1, {"Error: 257 WADs were given in one load, but at most 256 can be loaded\n"}},
  };
  // Starts the program anew for each child, which runs this test up to the death test in question.
  // That costs time but avoids forking a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> inputs = c.inputs(*this);
    // Each expected piece appears on standard error after the one before it.
    const auto in_order = [&c](const std::string& err) {
      size_t at = 0;
      for (const std::string& piece : c.lines) {
        // Searching on from the end of the previous piece enforces the order, and it makes the two
        // "  - " pieces match two separate lines.
        at = err.find(piece, at);
        if (at == std::string::npos) return false;
        at += piece.size();
      }
      return true;
    };
    // The load is expected to end the process by itself. If it returns, the exit with 0 turns that
    // into a status no case accepts.
    const auto run = [&] {
      Load(inputs);
      std::exit(0);
    };
    // A negative code stands for a signal, so -SIGABRT is turned back into the signal's number.
    if (c.exit_code < 0) {
      EXPECT_EXIT(run(), ::testing::KilledBySignal(-c.exit_code), ::testing::Truly(in_order));
    } else {
      EXPECT_EXIT(run(), ::testing::ExitedWithCode(c.exit_code), ::testing::Truly(in_order));
    }
  }
}

// A failing record loader is reported by the last line alone.
TEST_F(WadLoaderTest, AFailingRecordLoaderLogsOneLine) {
  const std::string path = Write("f.wad", TestWad().Records("TSTA", {A("a", -1, 1)}));
  // The parentheses keep the comma expression one macro argument. A chunk handler that returns
  // false adds a "Handler failed" line; a record loader that does so must not.
  EXPECT_EXIT((Load({path}), std::exit(0)), ::testing::ExitedWithCode(1),
              ::testing::Not(::testing::HasSubstr("Handler failed")));
}

}  // namespace
}  // namespace zt

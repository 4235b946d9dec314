// OBJT records written with the archive writer and read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "archive/registries.h"
#include "core/arrays.h"
#include "core/gc_heap.h"
#include "script/vm.h"
#include "archive/resource.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "object_test_support.h"

namespace zt {
namespace {

// These tests build small archives from plain descriptions of records, load them and compare the
// resulting object table with what was described. EventSpec, ComponentSpec and RecordSpec hold the
// values as they go into the file, and WriteObjtArchive lays them out and hands back the finished
// bytes. The fixture's Load writes the file and runs the real loader on it, with the archive's own
// script table in use instead of the base fixture's. One test goes the other way, from description
// objects through the component writers to raw words, and the last two feed in damaged data.
struct EventSpec {
  int32_t subtype, type, script;
};
// One component of a record. An id of nullopt is written as a null string reference, which lets a
// test check that a component without an ID is skipped.
struct ComponentSpec {
  std::optional<std::string> id;
  std::vector<uint32_t> words;  // the payload, as 32-bit words
};
// One object record. The order of events is the order of the offset table, not of the event
// records in the file, and an empty name is written as a null string reference.
struct RecordSpec {
  std::string name;
  int32_t parent = -1;
  int32_t persistent = 0;
  int32_t visible = 0;
  std::vector<EventSpec> events;
  std::vector<ComponentSpec> components;
};

// Gives the bit pattern of a float, so that floats and integers can share one list of payload
// words: F(1) is 0x3F800000.
uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }
// Does the same for signed values: I(-3) is 0xFFFFFFFD.
uint32_t I(int32_t i) { return static_cast<uint32_t>(i); }

// Writes an archive of a SCPT chunk naming the scripts (without code: their functions are globals already)
// and an OBJT chunk of the records.
std::vector<uint8_t> WriteObjtArchive(const std::string& path, const std::vector<RecordSpec>& records,
                                      const std::vector<std::string>& scripts) {
  {
    // The inner scope ends the writer's life before the file is opened again for reading below.
    WAD wad(path, false);
    wad.BeginChunk("SCPT");
    const std::vector<int64_t> script_slots = wad.WriteOffsetTable(static_cast<int64_t>(scripts.size()));
    for (size_t k = 0; k < scripts.size(); ++k) {
      wad.FillOffsetSlot(script_slots[k]);
      wad.WriteStringRef(scripts[k]);
      wad.WriteInt32(0);
    }
    wad.BeginChunk("OBJT");
    const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(records.size()));
    for (size_t k = 0; k < records.size(); ++k) {
      const RecordSpec& r = records[k];
      // Alignment comes before the slot is filled and before start is taken, so both refer to the
      // record's first word.
      wad.AlignTo(4);
      wad.FillOffsetSlot(slots[k]);
      const int64_t start = wad.position();
      const auto n = static_cast<int64_t>(r.events.size());
      wad.WriteStringRef(r.name.empty() ? std::nullopt : std::optional<std::string_view>(r.name));
      // These four words follow the name, which puts the event count at byte 16 and the event
      // offsets at byte 20. ADamagedRecordFailsTheLoad relies on that position.
      for (int32_t v : {r.parent, r.persistent, r.visible, static_cast<int32_t>(n)}) wad.WriteInt32(v);
      // The event records sit after the offsets, in reverse order, so that the offsets matter.
      for (int64_t i = 0; i < n; ++i) wad.WriteInt32(static_cast<int32_t>(start + 20 + 4 * n + 12 * (n - 1 - i)));
      for (int64_t i = n - 1; i >= 0; --i) {
        const EventSpec& e = r.events[static_cast<size_t>(i)];
        for (int32_t v : {e.subtype, e.type, e.script}) wad.WriteInt32(v);
      }
      const auto m = static_cast<int64_t>(r.components.size());
      const int64_t block = wad.position();
      // Checks the offset arithmetic against what was really written: five leading words, then 4
      // bytes of offset and 12 bytes of record per event. With three events the records sit at
      // start + 56, + 44 and + 32, and the component block begins at start + 68.
      EXPECT_EQ(block, start + 20 + 16 * n);
      wad.WriteInt32(0);  // block size: not read
      wad.WriteInt32(static_cast<int32_t>(m));
      // The first component lies after the block's two leading words and its m offsets. For two
      // components, the first with one payload word, the offsets are block + 16 and block + 24.
      int64_t at = block + 8 + 4 * m;
      for (const ComponentSpec& c : r.components) {
        wad.WriteInt32(static_cast<int32_t>(at));
        at += 4 + 4 * static_cast<int64_t>(c.words.size());
      }
      for (const ComponentSpec& c : r.components) {
        wad.WriteStringRef(c.id);
        for (uint32_t w : c.words) wad.WriteInt32(static_cast<int32_t>(w));
      }
    }
    // Written after the last string reference of both chunks, so that it can cover all the names
    // used.
    wad.WriteStringTable();
    EXPECT_TRUE(wad.Finish()) << wad.error();
  }
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ObjtReaderTest : public testing_support::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    // Must follow the base SetUp, which installs the fixture's own script lookup.
    UseArchiveScripts();
    // The process id keeps test processes running side by side from overwriting each other's
    // archive.
    path_ = ::testing::TempDir() + "objt_test_" + std::to_string(::getpid()) + ".wad";
    // The scripts' functions, named as the SCPT records name them.
    for (const char* name : {"scr_0", "scr_1", "scr_2"}) {
      // Being held by the global object also keeps these functions reachable for the collector.
      GetGlobalObject()->SetOwnValue(InternName(name), MakeObjectValue(make_native_function(Noop, 0, name)));
    }
  }
  void TearDown() override {
    std::remove(path_.c_str());
    ObjectsTest::TearDown();
  }
  // Each call overwrites the same file and names the same three scripts, so script indexes 0 to 2
  // resolve and 99 does not.
  bool Load(const std::vector<RecordSpec>& records) {
    bytes_ = WriteObjtArchive(path_, records, {"scr_0", "scr_1", "scr_2"});
    return WADLoader::TryLoadAll(std::vector<std::string>{path_}, ::testing::TempDir());
  }
  static ztval Noop(ztval, ztval, int32_t, const ztval*) { return kUndefinedValue; }

  std::string path_;
  std::vector<uint8_t> bytes_;
};

// Each record carries its own edge case: no events, an unresolved script and sprite, a parent out
// of range, and components that have to be skipped.
TEST_F(ObjtReaderTest, RecordsReadBack) {
  const ComponentSpec solid{"ZT.Systems.collision", {1}};
  const std::vector<RecordSpec> records = {
      // N = 0: the component block sits at 20.
      {"obj_a", -1, 0, 1, {}, {solid}},
      {"obj_b", 0, 0, 0,
       {{0, 3, 1}, {2, 4, 0}, {5, 3, 99}},
       {{"ZT.Systems.collision", {2}}, {"ZT.Systems.spritemanager", {3, 99}}}},
      {"obj_c", 7, 5, 0, {{1, 2, 2}},
       {{"ZT.Systems.collision", {I(-1)}},
        {"ZT.Systems.physics",
         {1, 0, 2, F(0.5f), F(0.25f), I(-3), F(0.1f), F(0.2f), 2, F(0.75f), 7, 0, F(1), F(2), F(-3), F(4.5f)}}}},
      {"", -1, 0, 0, {}, {{"ZT.Systems.nothing", {9, 9}}, {std::nullopt, {}}, solid}},
  };
  ASSERT_TRUE(Load(records));
  const ObjectTable& t = GetObjectTable();
  ASSERT_EQ(t.size(), 4);

  struct Expect {
    const char* name;
    int32_t parent;
    bool persistent, visible, solid;
    int32_t sprite, mask;
  } rows[] = {
      {"obj_a", -1, false, true, true, -1, -1},
      {"obj_b", 0, false, false, false, -1, -1},  // solid only for 1; no sprite family is loaded
      {"obj_c", -1, true, false, false, -1, -1},  // parent record 7 does not resolve
      {"", -1, false, false, true, -1, -1},       // unknown and empty component IDs skipped
  };
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    CObjectZT* o = t.Find(i);
    EXPECT_EQ(o->name(), rows[i].name);
    EXPECT_EQ(o->parent_index(), rows[i].parent);
    EXPECT_EQ(o->IsPersistent(), rows[i].persistent);
    EXPECT_EQ(o->IsVisible(), rows[i].visible);
    EXPECT_EQ(o->GetCollisionSettings()->IsSolid(), rows[i].solid);
    EXPECT_EQ(o->GetSpriteSettings()->sprite_index, rows[i].sprite);
    EXPECT_EQ(o->GetSpriteSettings()->mask_index, rows[i].mask);
  }
  // Records in offset order; scripts and the collision's other object resolved, unresolved ones -1; the
  // collision subtype stays archive-local.
  const std::vector<ObjectEventRecord>& b = t.Find(1)->own_events();
  // A fatal check, because the lines below index the list directly.
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ((std::vector<int32_t>{b[0].script_index, b[0].type, b[0].subtype, b[0].other_object}),
            (std::vector<int32_t>{1, 3, 0, -1}));
  // Written as subtype 2, type 4, script 0. Only this collision event gets an other_object, namely
  // record 2 of the same archive.
  EXPECT_EQ((std::vector<int32_t>{b[1].script_index, b[1].type, b[1].subtype, b[1].other_object}),
            (std::vector<int32_t>{0, 4, 2, 2}));
  EXPECT_EQ(b[2].script_index, -1);
  EXPECT_EQ(LookupScript(1).function, ValueAsFunction(GetGlobalObject()->GetOwnValue(InternName("scr_1"))));

  const ObjectPhysicsSettings& p = *t.Find(2)->GetPhysicsSettings();
  EXPECT_EQ(p.enabled, 1);
  EXPECT_EQ(p.sensor, 0);
  EXPECT_EQ(p.shape_kind, 2);
  EXPECT_EQ(p.collision_group, -3);
  EXPECT_FLOAT_EQ(p.friction, 0.75f);
  // The payload holds 7 here, and the reader turns it into 1.
  EXPECT_EQ(p.awake, 1);
  EXPECT_EQ(p.kinematic, 0);
  ASSERT_EQ(p.point_count, 2);
  EXPECT_EQ(p.points[1], std::make_pair(-3.0f, 4.5f));

  // Named objects became globals holding their handles; the empty name did not.
  EXPECT_EQ(GetGlobalObject()->GetOwnValue(InternName("obj_b")), GetObjectAssetValue(1));
  // kUnsetValue shows that no property exists at all, as opposed to one holding undefined.
  EXPECT_EQ(GetGlobalObject()->GetOwnValue(InternName("")), kUnsetValue);
  EXPECT_EQ(ValueToObjectResource(GetGlobalObject()->GetOwnValue(InternName("obj_b"))), t.Find(1));
}

// The writers registered beside the readers write, from description objects, the payloads the readers
// read: the words of the records above.
TEST_F(ObjtReaderTest, TheObjectComponentWritersWriteWhatTheReadersRead) {
  const auto set = [](QXObjectBase* o, const char* key, ztval v) { o->SetOwnValue(InternName(key), v); };
  // Runs one component writer into a chunk of its own and returns the payload as words. Problems
  // are reported with EXPECT and an empty result, since gtest's ASSERT macros cannot be used in a
  // function that returns a value.
  const auto written = [&](std::string_view id, QXObjectBase* description) {
    const ComponentWriter writer = ObjectComponents().FindWriter(id);
    EXPECT_NE(writer, nullptr) << id;
    if (writer == nullptr) return std::vector<uint32_t>{};
    {
      WAD wad(path_, false);
      wad.BeginChunk("TEST");
      EXPECT_TRUE(writer(description, wad));
      EXPECT_TRUE(wad.Finish()) << wad.error();
    }
    std::ifstream in(path_, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The chunk: its ID, its size, then the payload, padded with zero words to the chunk alignment.
    const std::string text(bytes.begin(), bytes.end());
    const size_t chunk = text.find("TEST");
    EXPECT_NE(chunk, std::string::npos);
    if (chunk == std::string::npos) return std::vector<uint32_t>{};
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + chunk + 4, 4);
    // Trailing zero words are dropped as padding, so an expected payload must not end in a zero
    // word. The two used here end in 99 and F(4.5f).
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), bytes.data() + chunk + 8, words.size() * 4);
    while (!words.empty() && words.back() == 0) words.pop_back();
    return words;
  };
  QXObjectBase* sprites = NewPlainObject();
  ScopedValueRoot keep_sprites(MakeObjectValue(sprites));
  set(sprites, "spriteIndex", MakeInt32Value(3));
  set(sprites, "maskIndex", MakeRealValue(99));
  EXPECT_EQ(written("ZT.Systems.spritemanager", sprites), (std::vector<uint32_t>{3, 99}));

  QXObjectBase* physics = NewPlainObject();
  ScopedValueRoot keep_physics(MakeObjectValue(physics));
  // The values mix booleans, integers and reals on purpose: the writer has to convert each to the
  // word its field needs, so true becomes 1 and 0.5 becomes float bits. The 7 for
  // physicsStartAwake is written unchanged.
  const std::pair<const char*, ztval> fields[] = {
      {"physicsObject", MakeBoolValue(true)},        {"physicsSensor", MakeInt32Value(0)},
      {"physicsShape", MakeInt32Value(2)},           {"physicsDensity", MakeRealValue(0.5)},
      {"physicsRestitution", MakeRealValue(0.25)},   {"physicsGroup", MakeInt32Value(-3)},
      {"physicsLinearDamping", MakeRealValue(0.1)},  {"physicsAngularDamping", MakeRealValue(0.2)},
      {"physicsFriction", MakeRealValue(0.75)},      {"physicsStartAwake", MakeInt32Value(7)},
      {"physicsKinematic", MakeBoolValue(false)},
  };
  for (const auto& [key, value] : fields) set(physics, key, value);
  // The array is attached to the rooted physics object before any point is allocated, so a
  // collection in between cannot free it. No field above gives the point count; the 2 ahead of the
  // friction word comes from this array.
  ZTLArray* points = NewZTLArray(2);
  set(physics, "physicsShapePoints", points->ToValue());
  for (int64_t i = 0; i < 2; ++i) {
    QXObjectBase* point = NewPlainObject();
    // Stored before its coordinates are set, so the point is already reachable through the array.
    points->SetElement(static_cast<uint64_t>(i), MakeObjectValue(point));
    set(point, "x", MakeRealValue(i == 0 ? 1.0 : -3.0));
    set(point, "y", MakeRealValue(i == 0 ? 2.0 : 4.5));
  }
  EXPECT_EQ(written("ZT.Systems.physics", physics),
            (std::vector<uint32_t>{1, 0, 2, F(0.5f), F(0.25f), I(-3), F(0.1f), F(0.2f), 2, F(0.75f), 7, 0, F(1), F(2),
                                   F(-3), F(4.5f)}));
}

// The global has to exist before the load. The object is still added to the table under its name;
// only the global is left alone.
TEST_F(ObjtReaderTest, AGlobalOfTheSameNameIsKept) {
  GetGlobalObject()->SetOwnValue(InternName("obj_taken"), MakeInt32Value(7));
  ASSERT_TRUE(Load({{"obj_taken", -1, 0, 0, {}, {}}}));
  EXPECT_EQ(GetGlobalObject()->GetOwnValue(InternName("obj_taken")), MakeInt32Value(7));
  EXPECT_EQ(GetObjectTable().Find(0)->name(), "obj_taken");
}

TEST_F(ObjtReaderTest, AFailedComponentEndsTheProcess) {
  // A physics payload claiming a negative point count, and one whose points run past the archive.
  for (uint32_t count : {I(-1), I(1000000)}) {
    SCOPED_TRACE(count);
    std::vector<uint32_t> words(12, 0);
    // Word 8 is the point count, after eight settings and before friction, awake and kinematic. No
    // points follow the twelve words, so a million of them, at 8 bytes each, would reach far
    // beyond the file.
    words[8] = count;
    // The load runs in a child process, so the table of this process stays untouched between the
    // two counts. A load that merely returned false would fail the test.
    EXPECT_EXIT(Load({{"obj_p", -1, 0, 0, {}, {{"ZT.Systems.physics", words}}}}), ::testing::ExitedWithCode(1),
                "Handler failed to parse chunk with ID: ZT.Systems.physics");
  }
}

TEST_F(ObjtReaderTest, ADamagedRecordFailsTheLoad) {
  // A record claiming more events than the archive holds.
  bytes_ = WriteObjtArchive(path_, {{"obj_d", -1, 0, 0, {}, {}}}, {});
  WadChunkWalker walker{WadImage(bytes_)};
  WadChunk chunk;
  // Stops with chunk describing the OBJT chunk, whose payload starts with the record offset table.
  while (walker.Next(&chunk) && chunk.id != WadChunkId("OBJT")) {
  }
  WadOffsetTable table;
  ASSERT_EQ(WadImage(bytes_).ReadOffsetTable(chunk.payload, &table), WadError::None);
  const int32_t huge = 0x10000000;
  // Overwrites the event count at byte 16 of the record. The offsets alone for that many events
  // would take 1 GiB.
  std::memcpy(&bytes_[static_cast<size_t>(table[0]) + 16], &huge, 4);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the loader opens it.
  std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes_.data()),
                                               static_cast<std::streamsize>(bytes_.size()));
  EXPECT_FALSE(WADLoader::TryLoadAll(std::vector<std::string>{path_}, ::testing::TempDir()));
  // Unlike a failed component, a damaged record lets the process go on: the object made for it
  // stays in the table, without events.
  ASSERT_EQ(GetObjectTable().size(), 1);
  EXPECT_TRUE(GetObjectTable().Find(0)->own_events().empty());
}

}  // namespace
}  // namespace zt

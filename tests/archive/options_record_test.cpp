/*
 * Writes small WAD files with an "OPTN" chunk, loads them back and checks what reached the
 * framework options, the game timer, the sleep margin and the OS settings. Most tests build their
 * records with OptionsSpec and WriteOptions; the first one uses ztpack's own chunk writer instead.
 * Two test components and a test chunk are registered beside the runtime's readers, so that the
 * component dispatch can be watched through CountedValues and ListBytes. The options under test
 * are global, so SetUp puts them back before each test.
 */
#include "archive/options_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/component_test_wad.h"
#include "archive/load_fixture.h"
#include "window/runtime_framework.h"
#include "ztpack/records.h"

namespace zt {
namespace options_record_test {
namespace {
using testing::TestComponent;
using testing::Words;

// Options components of the tests: one counts its calls and keeps its int32, one fails.
std::vector<int32_t>& CountedValues() {
  // The readers are plain functions without a context argument, so what they see is kept in a
  // static. It outlives a test, which is why SetUp clears it.
  static std::vector<int32_t> values;
  return values;
}
// The position handed to a component reader is that of the first word after the component's ID: a
// component written as {"ZT.Test.counted", {4}} adds 4 here.
bool ReadCounted(WADFile& wad, int32_t position, COptionsZT*) {
  CountedValues().push_back(wad.Read<int32_t>(position));
  return true;
}
// Its false answer is what ends the load in FailingReaderEndsTheLoad.
bool ReadFailing(WADFile&, int32_t, COptionsZT*) { return false; }

// A chunk whose payload is one component list, read with the options registry; keeps what the dispatch
// answered.
int32_t& ListBytes() {
  // Not cleared by SetUp; ReadListChunk overwrites it on each "TCMP" chunk.
  static int32_t bytes = 0;
  return bytes;
}
// Passes a null options object, so a "TCMP" list may only hold components whose readers leave that
// argument alone. The test readers do.
bool ReadListChunk(WADFile& wad, int32_t payload) {
  ListBytes() = wad.ReadComponents(OptionsComponents(), payload, static_cast<COptionsZT*>(nullptr));
  return true;
}

// OptionsComponent rows go to the registry that "OPTN" records and ReadListChunk both dispatch
// through; the ChunkReader row makes the loader call ReadListChunk for a "TCMP" chunk.
constexpr ArchiveRegistration kTestReaders[] = {
    OptionsComponent("ZT.Test.counted", ReadCounted),
    OptionsComponent("ZT.Test.failing", ReadFailing),
    ChunkReader("TCMP", ReadListChunk),
};

// One record of the chunk. The defaults give a record that loads: version 2 is the accepted one,
// and flags 0x02 turn on switch 1 alone, which is also the state of a fresh COptionsZT.
struct OptionsSpec {
  int32_t version = 2;
  uint8_t flags = 0x02;
  std::vector<TestComponent> components;
};

// The eleven words of a framework component in stored order. Margin comes before speed, both here
// and in the parameters, and two swapped int32 arguments would still compile. A name of nullopt is
// stored as reference 0.
Words FrameworkWords(int32_t flags, std::optional<std::string> name, int32_t margin, int32_t speed) {
  return {flags, 0xFFFFFF, 1, 0x102030, std::move(name), 1, 2, 3, 4, margin, speed};
}
TestComponent Framework(Words words) { return {"ZT.Framework", std::move(words)}; }

class OptionsRecordTest : public testing::LoadFixture {
 protected:
  static void SetUpTestSuite() {
    // A static initializer runs once per process, even when GoogleTest sets the suite up again for
    // a repeated run. A second registration of the same chunk or component ID would end the
    // process.
    static const bool registered = (RegisterArchiveReaders(kTestReaders), true);
    (void)registered;
  }
  void SetUp() override {
    LoadFixture::SetUp();
    // These globals keep what the last load wrote, so each one is replaced by a fresh value;
    // otherwise a check could pass on an earlier test's result.
    COptionsZT::Get() = COptionsZT();
    GetFrameworkOptions() = FrameworkOptions();
    GetOsSettings() = OsSettings();
    SetSleepMargin(0);
    CountedValues().clear();
  }

  // Writes a chunk of an offset table followed by the records, each being version, 20 header bytes
  // and component list. The file name is the same on each call, so a test has to load one file
  // before it asks for the next.
  std::string WriteOptions(const std::vector<OptionsSpec>& records) {
    const std::string path = Path("options.wad");
    WAD wad(path, false);
    wad.BeginChunk("OPTN");
    const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
      // Has to come before the record's first byte is written, as the slot receives the place
      // where the record starts.
      wad.FillOffsetSlot(slots[i]);
      wad.WriteInt32(records[i].version);
      // The initializer sets byte 0 only; the language fills the other 19 with zero.
      const uint8_t header[20] = {records[i].flags};  // the flag byte and 19 bytes not read
      wad.WriteBytes(header, sizeof header);
      testing::WriteComponentList(wad, records[i].components);
    }
    // An ASSERT_ macro returns without a value, so it can't be used in a function that returns a
    // string.
    EXPECT_TRUE(wad.Finish());
    return path;
  }
  // Bit i of the flag byte is element i of the answer, so flags 0x05 would read as true, false,
  // true, false, false.
  std::vector<bool> Switches() const {
    std::vector<bool> on;
    for (int i = 0; i < COptionsZT::kSwitchCount; ++i) on.push_back(COptionsZT::Get().option_switch(i));
    return on;
  }
};

TEST_F(OptionsRecordTest, ZtpackOptionsReachTheFrameworkTheTimerAndTheConfiguration) {
  // ztpack writes both components through the writers the archive registers.
  EXPECT_NE(OptionsComponents().FindWriter("ZT.Framework"), nullptr);
  EXPECT_NE(OptionsComponents().FindWriter("ZT.Core"), nullptr);
  OptionsRecord options;
  // Bits 0 to 4 turn on all five switches; bit 5, the sandbox bit, stays clear, hence the
  // path_sandbox_lifted check below.
  options.flags = 0x1F;
  FrameworkRecord& f = options.framework;
  f.interpolate_pixels = f.full_screen = f.borderless = f.stay_on_top = f.screen_key = true;
  f.show_cursor = f.sizeable = false;
  f.scale = 0;
  f.draw_colour = 0x123456;
  f.window_colour = 0x654321;
  f.display_name = "Orbit";
  f.version_major = 2, f.version_minor = 3, f.version_build = 4, f.version_revision = 5;
  f.sleep_margin = 3;
  f.game_speed = 30;
  options.config = "Release";
  const std::string path = Path("ztpack.wad");
  {
    // The inner block ends the writer's life before the same file is opened for loading.
    WAD wad(path, false);
    WriteOptionsChunk(wad, options);
    ASSERT_TRUE(wad.Finish());
  }
  ASSERT_TRUE(TryLoad(path));

  const FrameworkOptions& got = GetFrameworkOptions();
  EXPECT_EQ(got.display_name, "Orbit");
  EXPECT_TRUE(got.interpolate_pixels && got.fullscreen && got.borderless && got.stay_on_top && got.screen_key);
  EXPECT_FALSE(got.show_cursor || got.sizeable || got.keep_aspect);
  EXPECT_EQ(got.draw_colour, 0x123456u);
  EXPECT_EQ(got.window_colour, 0x654321u);
  EXPECT_THAT(got.version, ::testing::ElementsAre(2, 3, 4, 5));
  EXPECT_EQ(GetSleepMargin(), 3);
  EXPECT_EQ(GetGameTimer()->target_rate(), 30.0);
  EXPECT_EQ(GetOsSettings().configuration_name, "Release");
  EXPECT_EQ(Switches(), std::vector<bool>(5, true));
  EXPECT_FALSE(GetOsSettings().path_sandbox_lifted);

  // The framework start sees them.
  PlatformSettings settings;
  settings.platform_flags = kPlatformNoRendering;
  FrameworkStart(0, 0, settings);
  EXPECT_EQ(LineWith(4, "Framework start"), "Framework start: \"Orbit\", 30 frames per second, sleep margin 3 ms\n");
  ResetRuntimeFramework();
}

// Worked row: 0xC5 is 1100 0101, so bits 0 and 2 turn on switches 0 and 2, and bit 5 is clear,
// which leaves the sandbox on. SetUp doesn't run between rows, so the second row also has to see
// the first one's lifted sandbox put back.
TEST_F(OptionsRecordTest, FlagByteSetsTheSwitchesAndTheSandbox) {
  const struct {
    uint8_t flags;
    std::vector<bool> switches;
    bool lifted;
  } rows[] = {
      {0x20, {false, false, false, false, false}, true},
      {0x1F, {true, true, true, true, true}, false},
      {0xC5, {true, false, true, false, false}, false},  // bits 6-7 are not read
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.flags));
    // The sink gathers lines over all rows. Without this, the sandbox message of row 0x20 would
    // still be found when row 0x1F expects none.
    sink_->lines.clear();
    ASSERT_TRUE(TryLoad(WriteOptions({{2, row.flags, {}}})));
    EXPECT_EQ(Switches(), row.switches);
    EXPECT_EQ(GetOsSettings().path_sandbox_lifted, row.lifted);
    EXPECT_EQ(GetOsSettings().source_sandbox_lifted, row.lifted);
    EXPECT_EQ(LineWith(3, "turned the file sandbox off").empty(), !row.lifted);
  }
}

TEST_F(OptionsRecordTest, AnotherVersionRaisesAndChangesNothing) {
  // Both start as true because the refused record has bit 5 clear: had its flag byte been applied,
  // they would have turned false.
  GetOsSettings().path_sandbox_lifted = GetOsSettings().source_sandbox_lifted = true;
  const Words words = FrameworkWords(0, "Changed", 9, 15);
  // Version 3 with otherwise valid content. Flags, name and margin all differ from the values set
  // before the load, so any partly applied record shows up below.
  EXPECT_FALSE(TryLoad(WriteOptions({{3, 0x1F, {Framework(words)}}})));
  EXPECT_NE(LineWith(2, "any WAD version other than V2 not supported"), "");
  EXPECT_EQ(Switches(), (std::vector<bool>{false, true, false, false, false}));
  EXPECT_TRUE(GetOsSettings().path_sandbox_lifted && GetOsSettings().source_sandbox_lifted);
  EXPECT_EQ(GetFrameworkOptions().display_name, "Made in Tessalune");
  EXPECT_EQ(GetSleepMargin(), 0);
}

// Speed and margin are both stored as int32 but read differently: speed -1 becomes 0xFFFFFFFF,
// that is 4294967295 frames per second, while margin -2 stays negative.
TEST_F(OptionsRecordTest, FrameworkNameAndSpeed) {
  const struct {
    const char* name;
    std::optional<std::string> display_name;
    int32_t speed;
    const char* expected_name;
    double expected_rate;
  } rows[] = {
      {"reference 0 empties the name", std::nullopt, 60, "", 60.0},
      {"stored -1 is unsigned", "Game", -1, "Game", 4294967295.0},
      {"speed 0 means no limit", "Game", 0, "Game", 0.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // 12 is no row's expected rate, so the check below can't pass on a rate left by the row
    // before.
    GetGameTimer()->SetTargetFPS(12);
    ASSERT_TRUE(TryLoad(WriteOptions({{2, 0x02, {Framework(FrameworkWords(0x44, row.display_name, -2, row.speed))}}})));
    EXPECT_EQ(GetFrameworkOptions().display_name, row.expected_name);
    EXPECT_EQ(GetGameTimer()->target_rate(), row.expected_rate);
    EXPECT_EQ(GetSleepMargin(), -2);
    EXPECT_TRUE(GetFrameworkOptions().show_cursor && GetFrameworkOptions().sizeable);
    EXPECT_TRUE(GetFrameworkOptions().keep_aspect);
  }
}

TEST_F(OptionsRecordTest, CoreComponentWithoutNameLeavesTheConfigurationAbsent) {
  // With a value already there, nullopt afterwards proves that the component's empty name was
  // stored and not just skipped.
  GetOsSettings().configuration_name = "Stale";
  ASSERT_TRUE(TryLoad(WriteOptions({{2, 0x02, {{"ZT.Core", {std::nullopt}}}}})));
  EXPECT_EQ(GetOsSettings().configuration_name, std::nullopt);
}

TEST_F(OptionsRecordTest, DispatchSkipsZeroOffsetsAndUnknownIDs) {
  // Only the fourth entry may reach ReadCounted. The first has a known ID but offset 0, the second
  // an ID without a reader, the third no ID at all. The load still succeeds, so such entries are
  // passed over and don't count as failures.
  const std::vector<TestComponent> components = {
      {"ZT.Test.counted", {1}, std::nullopt, true},  // offset 0
      {"ZT.Unknown", {2}},
      {std::nullopt, {3}},
      {"ZT.Test.counted", {4}},
      {"ZT.Resources.embeddedImages", {}},
  };
  ASSERT_TRUE(TryLoad(WriteOptions({{2, 0x02, components}})));
  EXPECT_EQ(CountedValues(), std::vector<int32_t>{4});
}

TEST_F(OptionsRecordTest, DispatchAnswersTheBytesOfTheList) {
  // size 4 (count) + 8 (two offsets) + 8 + 4 (the components: ID and a word, ID alone) = 24; answer 28.
  const std::vector<TestComponent> components = {{"ZT.Test.counted", {5}}, {"ZT.Unknown", {}}};
  const std::string path = Path("list.wad");
  {
    WAD wad(path, false);
    wad.BeginChunk("TCMP");
    testing::WriteComponentList(wad, components);
    ASSERT_TRUE(wad.Finish());
  }
  ASSERT_TRUE(TryLoad(path));
  // The 4 bytes on top of the stored size of 24 are the size word itself.
  EXPECT_EQ(ListBytes(), 28);
}

TEST_F(OptionsRecordTest, FailingReaderEndsTheLoad) {
  // The failing component stands first, so an empty CountedValues shows that the dispatch stopped
  // there and didn't go on to the second entry.
  const std::string path = WriteOptions({{2, 0x02, {{"ZT.Test.failing", {0}}, {"ZT.Test.counted", {1}}}}});
  EXPECT_FALSE(TryLoad(path));
  EXPECT_EQ(LineWith(2, "Handler failed"), "Handler failed to parse chunk with ID: ZT.Test.failing\n");
  EXPECT_TRUE(CountedValues().empty());
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string paths[] = {path};
  // TryLoad reports the failure to its caller, but LoadAll ends the process with code 1, so it has
  // to run in a child process. In threadsafe style the child runs this test again from the start,
  // up to this statement.
  EXPECT_EXIT(WADLoader::LoadAll(paths, folder_), ::testing::ExitedWithCode(1), "ZT.Test.failing");
}

TEST_F(OptionsRecordTest, ListsOutsideTheChunkAreRefused) {
  const std::string path = WriteOptions({{2, 0x02, {{"ZT.Test.counted", {1}}}}});
  // The list's count is at record + 28: make the offsets run past the chunk.
  std::vector<uint8_t> bytes = testing::ReadFile(path);
  const WadChunk chunk = testing::FindChunk(bytes, "OPTN");
  // Skips the chunk's own offset table: a 4-byte count and one 4-byte slot, as the file holds a
  // single record.
  const int64_t record = chunk.payload + 8;
  // 28 is 4 for the version, 20 for the header and 4 for the list's size word. With the chunk size
  // as the count, the offsets alone would take four times the bytes of the chunk.
  testing::PutInt32(bytes, record + 28, chunk.size);
  testing::WriteFile(path, bytes);
  EXPECT_FALSE(TryLoad(path));
  EXPECT_NE(LineWith(2, "component list lies outside its chunk"), "");
  EXPECT_TRUE(CountedValues().empty());
}

}  // namespace
}  // namespace options_record_test
}  // namespace zt

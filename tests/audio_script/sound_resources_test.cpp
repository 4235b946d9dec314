// Sound and audio-group records read from archives by the loader: what each record hands the engine, how
// ids continue across archives, and where group 0's audio data goes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../archive/test_wad.h"
#include "archive/resource.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/boxes.h"
#include "core/core.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "fake_qxal.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "audio_script/audio_script.h"
#include "audio_script/sound_resources.h"
#include "audio_script/sound_world.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using testing::Fake;
using testing::TestWad;

// Each test starts with its own script VM, fake engine and empty folder. A test writes small
// archives there, loads them with WADLoader::LoadAll and compares the calls the fake recorded.
// Engine ids and resource indexes both start from 0 again for each test, which the expected
// numbers rely on.
class SoundResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    // The static makes this registration happen once per process, though SetUp runs before each
    // test. The family below is registered anew each time.
    static const bool registered = (RegisterBuiltinFamily(kWadWriteAudioFamily), true);
    (void)registered;
    RegisterBuiltinFamily(kAudioFamily);
    testing::InstallFakeQxal();
    // The process id keeps test processes running side by side out of each other's folder; what an
    // earlier run with the same id left is cleared first.
    folder_ = fs::temp_directory_path() / ("sound_resources_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "assets");
  }
  void TearDown() override {
    // The callbacks free the loaded assets and groups through the engine table, so they must run
    // while the fake is installed and before the VM goes.
    RunCleanupCallbacks();
    testing::UninstallFakeQxal();
    ShutdownScriptVM(true);
    fs::remove_all(folder_);
  }

  std::string Write(const std::string& name, const TestWad& wad) {
    const std::string path = (folder_ / name).string();
    EXPECT_TRUE(wad.Write(path));
    return path;
  }
  // Matches only at the start of a recorded call and keeps the order of the calls, arguments
  // included, so a test can compare the whole sequence.
  std::vector<std::string> CallsNamed(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : Fake().calls)
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    return out;
  }

  fs::path folder_;
};

// A record with the fields these tests care about; the others keep their defaults. The path is set
// even for kinds whose path is not handed on, to show that it is left out.
SoundRecordFields Sound(std::string name, int32_t kind, int32_t group, int32_t index, std::string path = "x.ogg") {
  SoundRecordFields sound;
  sound.name = std::move(name);
  sound.kind = kind;
  sound.group = group;
  sound.index_in_group = index;
  sound.file_path = std::move(path);
  sound.length = 0.5f;
  return sound;
}

TEST_F(SoundResourcesTest, RecordsRegisterTheirAssetsAndGroupsInIndexOrderAcrossArchives) {
  // Only the record of kind 100 has its path looked up. It comes out as '' here, as the assets
  // folder holds no such file, while the others pass null although their records name x.ogg.
  const std::vector<SoundRecordFields> first = {Sound("snd_beep", 101, 0, 0), Sound("snd_stream", 100, 0, -1, "music\\gone.ogg"),
                                                Sound("snd_old", 1, 0, -1)};
  // snd_b0 and snd_b1 both have index 0 but in different groups. Entry 0 of this archive belongs
  // to snd_b1, the one in group 0, so matching by index alone would pick the wrong sound.
  const std::vector<SoundRecordFields> second = {Sound("snd_b0", 102, 1, 0), Sound("snd_b1", 0, 0, 0),
                                                 Sound("snd_b2", 103, 0, 1)};
  const std::vector<uint8_t> beep = {'R', 'I', 'F', 'F'};
  const std::string a = Write("a.wad", TestWad()
                                           .Custom([&](WAD& w) { WriteSoundChunk(w, first); })
                                           .Custom([&](WAD& w) {
                                             // The backslash in the second path has to reach the
                                             // engine as a forward slash.
                                             WriteAudioGroupChunk(w, {{"audiogroup_default", "audiogroup_default.dat"},
                                                                      {"ag_music", "groups\\ag_music.dat"}});
                                           })
                                           .Custom([&](WAD& w) { WriteAudioDataChunk(w, {beep}); }));
  // The second archive's AUDO chunk comes before its sounds: its entries still reach its own sounds.
  const std::string b = Write("b.wad", TestWad()
                                           .Custom([&](WAD& w) { WriteAudioDataChunk(w, {{1, 2}, {3}}); })
                                           .Custom([&](WAD& w) { WriteSoundChunk(w, second); }));
  // The order counts: a.wad's three sounds take ids 0 to 2, so b.wad's start at 3. Its entry 0
  // goes to snd_b1 at 3 + 1 = 4 and its entry 1 to snd_b2 at 5.
  const std::vector<std::string> paths = {a, b};
  WADLoader::LoadAll(paths, folder_ / "assets");

  EXPECT_EQ(CallsNamed("AssetCreate"), (std::vector<std::string>{
                                           "AssetCreate snd_beep null 101 0 0",
                                           "AssetCreate snd_stream '' 100 0 -1",
                                           "AssetCreate snd_old null 1 0 -1",
                                           "AssetCreate snd_b0 null 102 1 0",
                                           "AssetCreate snd_b1 null 0 0 0",
                                           "AssetCreate snd_b2 null 103 0 1",
                                       }));
  EXPECT_EQ(CallsNamed("GroupCreate"), (std::vector<std::string>{"GroupCreate audiogroup_default audiogroup_default.dat",
                                                                 "GroupCreate ag_music groups/ag_music.dat"}));
  // Each archive's group-0 entries go to its own sounds: a.wad's entry 0 to asset 0, b.wad's to assets 4, 5.
  EXPECT_EQ(CallsNamed("AssetSetData"), (std::vector<std::string>{"AssetSetData 0", "AssetSetData 4", "AssetSetData 5"}));

  ResourceHandleTable& table = CAudioZT::Table();
  ASSERT_EQ(table.size(), 6u);
  // An asset's engine id equals its index in the resource table, also across the archive boundary
  // between 2 and 3.
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(static_cast<CAudioZT*>(table.Get(i))->asset_id, static_cast<int32_t>(i));
  // Loading also puts the sound into the global object under its name. The shared prototype's
  // toString is called with that value as its receiver.
  const ztval beep_global = GetGlobalObject()->GetOwnValue(InternName("snd_beep"));
  const ztval to_string = GetSoundWorld().sound_prototype->GetOwnValue(InternName("toString"));
  const ztval text = JS_Call(beep_global, to_string, 0, nullptr);
  EXPECT_EQ(ValueAsString(text)->view(), "ref sound snd_beep");

  // Run by hand so that the frees can be counted before TearDown, which runs the callbacks again.
  RunCleanupCallbacks();
  EXPECT_EQ(CallsNamed("AssetFree").size(), 6u);
  EXPECT_EQ(CallsNamed("GroupFree").size(), 2u);
}

// An AUDO entry that no sound of its archive takes is reported once the archive was read, whichever of the
// chunks came first; an entry with offset 0 holds nothing and is not.
TEST_F(SoundResourcesTest, AnAudioEntryThatNamesNoSoundIsReported) {
  // The only sound takes entry 1 of the three written, which leaves entries 0 and 2 without one.
  const std::vector<SoundRecordFields> sounds = {Sound("snd_used", 101, 0, 1)};
  const std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F'};
  const std::string a = Write("orphans.wad", TestWad()
                                                 .Custom([&](WAD& w) { WriteAudioDataChunk(w, {bytes, bytes, bytes}); })
                                                 .Custom([&](WAD& w) { WriteSoundChunk(w, sounds); }));
  const std::vector<std::string> paths = {a};
  ::testing::internal::CaptureStderr();
  // Only the load is captured, so the text holds the loader's report and nothing from the setup.
  WADLoader::LoadAll(paths, folder_ / "assets");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The number is the asset's id and not the entry's index: entry 1 went to asset 0.
  EXPECT_EQ(CallsNamed("AssetSetData"), (std::vector<std::string>{"AssetSetData 0"}));
  const std::string line = "An audio asset from the given audio group with the given index could not be found\n";
  size_t count = 0;
  // The search goes on one character after the last match, so repeated lines are counted one by
  // one.
  for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 2u) << err;
}

// A record slot with offset 0 (the loader skips it) still takes its index: it is registered as "unused"
// before the record after it, so engine ids keep equal to resource indexes. Groups the same.
TEST_F(SoundResourcesTest, EmptySlotsAreRegisteredAsUnusedSoIdsStayEqualToIndexes) {
  // The raw record takes only integers, so a float field is given by its bit pattern.
  const int32_t one = 0x3f800000;  // 1.0f
  testing::TestRecord absent;
  absent.absent = true;
  const testing::TestRecord sound{"snd_x", {101, 0, 0, 0, one, 0, 0, 0, one}, std::nullopt};
  const testing::TestRecord group{"ag_x", {0}, std::nullopt};
  // Two empty slots come before the sound and one before the group, so snd_x has index 2 and ag_x
  // index 1.
  const std::string c = Write("c.wad", TestWad().Records("SOND", {absent, absent, sound}).Records("AGRP", {absent, group}));
  const std::vector<std::string> paths = {c};
  WADLoader::LoadAll(paths, folder_ / "assets");
  // The placeholders carry -1 for both group and index, so they do not pass for a sound of group
  // 0. Without them snd_x would get id 0 and no longer match its resource index 2.
  EXPECT_EQ(CallsNamed("AssetCreate"), (std::vector<std::string>{"AssetCreate unused null 102 -1 -1",
                                                                  "AssetCreate unused null 102 -1 -1",
                                                                  "AssetCreate snd_x null 101 0 0"}));
  // The placeholder group is given a file name made from its own name, while a real record without
  // a path passes null.
  EXPECT_EQ(CallsNamed("GroupCreate"), (std::vector<std::string>{"GroupCreate unused unused.dat", "GroupCreate ag_x null"}));
  auto* x = static_cast<CAudioZT*>(CAudioZT::Table().Get(2));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->asset_id, 2);
  // An empty slot gets an object in the table as well and not just an engine id, so a lookup of
  // index 0 finds something.
  EXPECT_EQ(static_cast<CAudioZT*>(CAudioZT::Table().Get(0))->name(), "unused");
}

}  // namespace
}  // namespace zt

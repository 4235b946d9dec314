// wad_write_sounds, wad_write_audio_groups and wad_write_waveforms on a lent writer: the kinds and indexes
// derived from the descriptions, group 0's data in the archive and the other groups' files beside it (bytes
// checked against the audio-group file layout), agreement with the chunk writers ztpack uses, and the
// errors of bad descriptions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../archive/load_fixture.h"
#include "archive/archive.h"
#include "support/builtin_calls.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "script/registry.h"
#include "audio_script/audio_script.h"

namespace zt {
namespace {

ztval S(const std::string& text) { return MakeStringValueFromCString(text.c_str()); }
ztval B(bool v) { return MakeBoolValue(v); }
ztval N(double v) { return MakeRealValue(v); }
// The fields are set in list order under interned names, so a field left out of the list is truly
// absent from the object, which is a different case from one set to false or 0.
ztval Object(std::vector<std::pair<const char*, ztval>> fields) {
  QXObjectBase* object = NewPlainObject();
  for (const auto& [name, value] : fields) object->SetOwnValue(InternName(name), value);
  return MakeObjectValue(object);
}
ztval Array(std::vector<ztval> values) {
  return NewZTLArrayFromValues(values.data(), static_cast<int64_t>(values.size()))->ToValue();
}
// The four bytes are copied rather than read through a cast pointer because the offsets used here
// need not be aligned. Nothing checks the range, so a test must first establish that the chunk or
// record holds the bytes it asks for.
int32_t Int32At(const std::vector<uint8_t>& bytes, int64_t at) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Filled by position in the tests, so the order of the members matters: {false, true, true, true}
// is a sound that is not streamed, uses new audio, is uncompressed on load and is compressed.
struct SoundFlags {
  bool streamed, new_audio, uncompress, compressed;
};

// Each test describes sounds and groups as script objects, runs the builtins through Build and
// then reads the finished files back as bytes. SetUp defines the builtins' rows for every test,
// after the base fixture is ready.
class WadWriteAudioTest : public testing::LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    // The rows alone: the family's finishing step registers the process's sound chunk readers once.
    for (const Builtin& row : kWadWriteAudioFamily.builtins) DefineBuiltin(row, kWadWriteAudioFamily.language);
  }

  // Both cache names get the same path, so a test need not care which of the two the builtin picks
  // for a given kind of sound. Volume, pan and length are fixed at values a float holds exactly,
  // which lets the byte comparison with the chunk writers succeed.
  ztval Sound(const std::string& name, SoundFlags f, int32_t group, const std::string& cache = "",
              bool with_compressed = true) const {
    QXObjectBase* data = ValueAsObject(Object({{"streamed", B(f.streamed)},
                                    {"newAudio", B(f.new_audio)},
                                    {"unCompressOnLoad", B(f.uncompress)},
                                    {"exportDir", S("snd")},
                                    {"effects", N(0)},
                                    {"volume", N(0.5)},
                                    {"pan", N(-0.25)},
                                    {"groupIndex", N(group)},
                                    {"oggCacheName", S(Path(cache))},
                                    {"wavCacheName", S(Path(cache))},
                                    {"audioLength", N(1.5)}}));
    // Added separately so that a test can leave the field out altogether and see what a missing
    // flag does.
    if (with_compressed) data->SetOwnValue(InternName("compressed"), B(f.compressed));
    return Object({{"name", S(name)}, {"data", MakeObjectValue(data)}});
  }
  static ztval Group(const std::string& name, const std::string& dir) {
    return Object({{"name", S(name)}, {"data", Object({{"exportDir", S(dir)}})}});
  }
  // Calls the builtins in order on a new writer of the archive and finishes it; the text each raised.
  std::vector<std::string> Build(const std::string& archive, ztval sounds, ztval groups, bool waveforms = true) {
    // The writer outlives the loan below: the inner scope ends the loan before Finish is called,
    // and the builtins run only while it is in force.
    WAD wad(Path(archive), false);
    std::vector<std::string> raised;
    {
      const WadWriterLoan loan(wad);
      const ztval ref = Object({{"Ref", MakeRawPointerValue(&wad)}});
      // The order matters: wad_write_waveforms gets nothing but the reference, so the groups and
      // cache files it works from are those handed over by the two calls before it.
      raised.push_back(testing::ThrownWithKindBy("wad_write_sounds", {ref, sounds}));
      raised.push_back(testing::ThrownWithKindBy("wad_write_audio_groups", {ref, groups}));
      if (waveforms) raised.push_back(testing::ThrownWithKindBy("wad_write_waveforms", {ref}));
    }
    // Finishing must succeed even when a builtin raised, since the tests of bad descriptions read
    // the partly written archive.
    EXPECT_TRUE(wad.Finish());
    return raised;
  }
  // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
  // statement, so the file is complete before a builtin opens it.
  void Cache(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
};

TEST_F(WadWriteAudioTest, KindsFollowTheFlagsAndEachGroupGetsItsDataWhereItBelongs) {
  Cache("a.ogg", "0123456789");
  Cache("b.wav", "RIFF..");
  Cache("c.wav", "wave");
  const ztval sounds = Array({
      Sound("streamed_new", {true, true, false, true}, 0),
      Sound("streamed_old", {true, false, false, false}, 0),
      Sound("decoded", {false, true, true, true}, 2, "a.ogg"),  // group 2 before group 0
      Sound("compressed", {false, true, false, true}, 0, "missing.ogg"),
      Sound("plain", {false, true, false, false}, 0, "b.wav"),
      Sound("legacy", {false, false, false, true}, 0, "c.wav"),
  });
  const ztval groups = Array({Group("audiogroup_default", ""), Group("ag_empty", ""), Group("music", "sub")});
  EXPECT_EQ(Build("game.wad", sounds, groups), (std::vector<std::string>{"", "", ""}));
  // A cache file that cannot be read is reported as a printed line and does not raise: all three
  // texts from Build are empty.
  EXPECT_EQ(LineWith(2, "Failed to load audio file: "), "Failed to load audio file: " + Path("missing.ogg") + "\n");

  const std::vector<uint8_t> bytes = testing::ReadFile(Path("game.wad"));
  const WadChunk sond = testing::FindChunk(bytes, "SOND");
  // The payload starts with a count, followed by one offset per record; the offsets count from the
  // start of the archive, so they index bytes directly.
  ASSERT_EQ(Int32At(bytes, sond.payload), 6);
  const int32_t kinds[] = {100, 1, 103, 102, 101, 0};
  // Indexes count separately within each group, and streamed sounds take -1 without using one up.
  // "decoded" is the first of group 2 and gets 0; "compressed", "plain" and "legacy" then get 0, 1
  // and 2 in group 0.
  const int32_t indexes[] = {-1, -1, 0, 0, 1, 2};
  for (int32_t i = 0; i < 6; ++i) {
    const int32_t record = Int32At(bytes, sond.payload + 4 + 4 * i);
    EXPECT_EQ(Int32At(bytes, record + 4), kinds[i]) << i;
    EXPECT_EQ(Int32At(bytes, record + 32), indexes[i]) << i;
  }
  // Group 0's data in the archive: the missing file is an empty entry, the others their bytes.
  const WadChunk audo = testing::FindChunk(bytes, "AUDO");
  ASSERT_EQ(Int32At(bytes, audo.payload), 3);
  // In index order: missing.ogg gives 0, "RIFF.." 6 and "wave" 4. The empty entry has to stay, or
  // the indexes stored for the two later sounds would point at the wrong data.
  const int32_t lengths[] = {0, 6, 4};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Int32At(bytes, Int32At(bytes, audo.payload + 4 + 4 * i)), lengths[i]) << i;
  }
  EXPECT_EQ(audo.start % 4, 0);

  // Group 2's file beside the archive: one entry of ten bytes, laid out exactly.
  const std::vector<uint8_t> music = testing::ReadFile(Path("sub/music.dat"));
  // The size adds up as 8 for the FORM header, 8 + 32 for AUDO and 8 + 4 for STRG, which makes 60;
  // FORM's own size leaves out its header and is 52.
  ASSERT_EQ(music.size(), 60u);
  EXPECT_EQ(std::string(music.begin(), music.begin() + 4), "FORM");
  EXPECT_EQ(Int32At(music, 4), 52);
  EXPECT_EQ(std::string(music.begin() + 8, music.begin() + 12), "AUDO");
  // Count, offset and length take 12 bytes and the data 10; the remaining 10 are padding that
  // brings STRG to offset 48.
  EXPECT_EQ(Int32At(music, 12), 32);
  EXPECT_EQ(Int32At(music, 16), 1);
  // The entry's offset counts from the start of the file: 16 + 4 for the count + 4 for the table
  // gives 24.
  EXPECT_EQ(Int32At(music, 20), 24);
  EXPECT_EQ(Int32At(music, 24), 10);
  EXPECT_EQ(std::string(music.begin() + 28, music.begin() + 38), "0123456789");
  EXPECT_EQ(std::string(music.begin() + 48, music.begin() + 52), "STRG");
  EXPECT_EQ(Int32At(music, 52), 4);
  EXPECT_EQ(Int32At(music, 56), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("ag_empty.dat"))) << "a group without sounds gets no file";
}

// The builtins and the chunk writers ztpack packs with produce the same archive from the same sounds.
TEST_F(WadWriteAudioTest, TheBuiltinsAgreeByteForByteWithTheChunkWriters) {
  Cache("x.wav", "RIFFxyz");
  Cache("y.ogg", "OggSabc");
  const ztval sounds = Array({Sound("x", {false, true, false, false}, 0, "x.wav"),
                              Sound("y", {false, true, false, true}, 1, "y.ogg"),
                              Sound("z", {true, true, false, true}, 0)});
  const ztval groups = Array({Group("audiogroup_default", ""), Group("ag", "groups")});
  Build("scripted.wad", sounds, groups);

  std::vector<SoundRecordFields> records(3);
  const char* names[] = {"x", "y", "z"};
  const int32_t kinds[] = {101, 102, 100};
  const int32_t group_of[] = {0, 1, 0};
  const int32_t indexes[] = {0, 0, -1};
  for (size_t i = 0; i < 3; ++i) {
    // The path is the export directory, the name and ".ogg", even for "x", whose cached data is a
    // .wav file.
    records[i] = {names[i], kinds[i], std::string("snd/") + names[i] + ".ogg", 0, 0.5f, -0.25f, group_of[i],
                  indexes[i], 1.5f};
  }
  {
    WAD wad(Path("packed.wad"), false);
    WriteSoundChunk(wad, records);
    WriteAudioGroupChunk(wad, {{"audiogroup_default", "audiogroup_default.dat"}, {"ag", "groups/ag.dat"}});
    // Only "x" has data in group 0: "y" belongs to group 1's file and "z" is streamed.
    WriteAudioDataChunk(wad, {{'R', 'I', 'F', 'F', 'x', 'y', 'z'}});
    ASSERT_TRUE(wad.Finish());
    ASSERT_TRUE(WriteAudioGroupFile(Path("packed_ag.dat"), {{'O', 'g', 'g', 'S', 'a', 'b', 'c'}}, nullptr));
  }
  EXPECT_EQ(testing::ReadFile(Path("scripted.wad")), testing::ReadFile(Path("packed.wad")));
  EXPECT_EQ(testing::ReadFile(Path("groups/ag.dat")), testing::ReadFile(Path("packed_ag.dat")));
}

TEST_F(WadWriteAudioTest, BadDescriptionsRaiseAfterWhatWasAlreadyWritten) {
  // No "compressed": a streamed sound still fails, once its first eight fields are written.
  const ztval sound = Sound("s", {true, true, false, false}, 0, "", false);
  // The waveforms call is left out, so only two texts come back and the archive holds just what
  // the first two builtins wrote.
  const std::vector<std::string> raised = Build("bad.wad", Array({sound}), Array({}), false);
  EXPECT_EQ(raised[0], "Error: expected bool");
  const std::vector<uint8_t> bytes = testing::ReadFile(Path("bad.wad"));
  const WadChunk sond = testing::FindChunk(bytes, "SOND");
  const int32_t record = Int32At(bytes, sond.payload + 4);
  EXPECT_EQ(Int32At(bytes, record + 4), 100);
  EXPECT_EQ(Int32At(bytes, record + 28), 0) << "the group index, the eighth field";
  // The count and one offset take 8 bytes, and eight fields of 4 bytes take 32. The ninth field,
  // the index at offset 32, is never reached.
  EXPECT_EQ(sond.size, 8 + 32) << "the table and eight fields, nothing after them";

  const std::vector<std::string> negative = Build("neg.wad", Array({Sound("n", {false, true, false, false}, -1)}),
                                                  Array({}));
  EXPECT_NE(negative[0].find("groupIndex -1"), std::string::npos) << negative[0];
  Cache("w.wav", "data");
  // The sound names group 3 but no group is described. The error is looked for in the third text,
  // because the group is needed only when the data is written.
  const std::vector<std::string> no_record =
      Build("orphan.wad", Array({Sound("o", {false, true, false, false}, 3, "w.wav")}), Array({}));
  EXPECT_NE(no_record[2].find("groupIndex 3"), std::string::npos) << no_record[2];
  // The group's directory climbs out of the archive's own, and the error from the waveforms call
  // names the relative path it arrived at.
  const std::vector<std::string> escaping =
      Build("esc.wad", Array({Sound("e", {false, true, false, false}, 1, "w.wav")}),
            Array({Group("audiogroup_default", ""), Group("up", "../..")}));
  EXPECT_NE(escaping[2].find("../../up.dat"), std::string::npos) << escaping[2];
  EXPECT_EQ(testing::ThrownWithKindBy("wad_write_waveforms", {Object({{"Ref", N(1)}})}),
            "Error: wad_write_waveforms - invalid wad object");
}

}  // namespace
}  // namespace zt

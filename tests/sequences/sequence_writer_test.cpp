// wad_write_sequences, wad_write_animcurves, wad_write_timelines and a sprite's "sequence" on a lent writer:
// the record fields the descriptions map to, the channel payloads, the track records' interpolation and
// keyframe lists by model, the refusals of descriptions no reader could follow, and agreement with the chunk
// writers ztpack packs with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <filesystem>

#include "../archive/load_fixture.h"
#include "sequence_test_support.h"
#include "archive/archive.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "script/registry.h"
#include "sequences/sequence_writer.h"
#include "sequences/sequences.h"
#include "sprites/sprites.h"
#include "support/builtin_calls.h"

namespace zt {
namespace sequence_writer_test {
namespace {

// Checks archive writing by round trip: small builders assemble script descriptions, the fixture's
// Build passes them to a builtin and reads the finished archive back into bytes_, and a Cursor
// then walks the raw record. Each read both checks a field and advances the position, so the order
// of the expectations is itself part of what is tested, and a dropped or extra read shifts
// everything after it. The builders fill in fixed defaults that the tests expect again as
// literals, so changing a default means changing those expectations too. The last test bypasses
// the script side and compares whole archives instead.
ztval S(const std::string& text) { return MakeStringValueFromCString(text.c_str()); }
ztval B(bool v) { return MakeBoolValue(v); }
ztval N(double v) { return MakeRealValue(v); }
using Fields = std::vector<std::pair<const char*, ztval>>;
// An object of the fields, leaving out the one named `omit`.
ztval Object(const Fields& fields, std::string_view omit = {}) {
  // An omitted field is never set at all, so the writer meets a missing key rather than a key
  // holding undefined.
  QXObjectBase* object = NewPlainObject();
  for (const auto& [name, value] : fields) {
    if (name != omit) object->SetOwnValue(InternName(name), value);
  }
  return MakeObjectValue(object);
}
ztval Array(std::vector<ztval> values) {
  return NewZTLArrayFromValues(values.data(), static_cast<int64_t>(values.size()))->ToValue();
}
// Changes the object in place and returns the same one. A key that already exists is replaced,
// which is how SequenceData({{"events", ...}}) swaps its empty list for a real one.
ztval With(ztval object, const Fields& more) {
  for (const auto& [name, value] : more) ValueAsObject(object)->SetOwnValue(InternName(name), value);
  return object;
}

// Reads an archive's bytes from a position on.
struct Cursor {
  // Borrowed, not copied. Build replaces the contents of the fixture's vector, so a position taken
  // before a second Build means nothing afterwards and has to be taken again.
  const std::vector<uint8_t>* bytes;
  // Counted from the start of the archive, not of a chunk, so an offset stored in a record can be
  // used here unchanged.
  int64_t at;
  int32_t Int() {
    int32_t v = 0;
    // Copied rather than read through a cast pointer because the position may be unaligned: after
    // a five-byte bool channel the next integer starts off a four-byte boundary.
    std::memcpy(&v, bytes->data() + at, 4);
    at += 4;
    return v;
  }
  float Float() {
    float v = 0;
    std::memcpy(&v, bytes->data() + at, 4);
    at += 4;
    return v;
  }
  uint8_t Byte() { return (*bytes)[static_cast<size_t>(at++)]; }
  // A string field: the offset of a length and the bytes; "<none>" for 0.
  std::string String() {
    const int32_t offset = Int();
    if (offset == 0) return "<none>";
    // A second cursor follows the offset, so this one moves only past the four-byte field. For
    // "seq" stored at offset p, the length 3 is at p and the characters are at p+4 to p+6.
    Cursor text{bytes, offset};
    const int32_t length = text.Int();
    return std::string(bytes->begin() + offset + 4, bytes->begin() + offset + 4 + length);
  }
};

// Script descriptions with every key the writer reads, so a test changes only what it looks at.
ztval EmptyList() { return Object({{"keyframes", Array({})}}); }
// The omission applies to the defaults only; a key also listed in `more` is still set. "tracks",
// "eventToFunction" and "name" have no default, so tests that need them add them.
ztval SequenceData(const Fields& more = {}, std::string_view omit = {}) {
  return With(Object({{"playback", N(1)},
                      {"playbackSpeed", N(60)},
                      {"playbackSpeedType", N(1)},
                      {"length", N(90)},
                      {"xorigin", N(12.7)},
                      {"yorigin", N(-3.5)},
                      {"volume", N(0.5)},
                      {"width", N(64)},
                      {"height", N(32)},
                      {"events", EmptyList()},
                      {"moments", EmptyList()}},
                     omit),
              more);
}
// The wrapper that list elements use for sequences, curves, timelines and sprites alike: a name
// beside the data object.
ztval Entry(const std::string& name, ztval data) { return Object({{"name", S(name)}, {"data", data}}); }
// Leaves "keyframes" out on purpose, so that a test can tell a track with no list from one with an
// empty list.
ztval Track(const std::string& model, const Fields& more = {}) {
  return With(Object({{"modelName", S(model)},
                      {"name", S("t")},
                      {"builtinName", N(14)},
                      {"traits", N(3)},
                      {"isCreationTrack", B(true)},
                      {"interpolation", N(1)}}),
              more);
}
// Always a single keyframe, with key 5, length 10, stretch 1 and disabled 1; only its channels
// vary.
ztval Keyframes(std::vector<ztval> channels) {
  return Object({{"keyframes", Array({Object({{"key", N(5)},
                                              {"length", N(10)},
                                              {"stretch", N(1)},
                                              {"disabled", N(1)},
                                              {"channels", Array(std::move(channels))}})})}});
}
// The channel number is always 3, so in the written bytes each channel built here opens with the
// integer 3.
ztval Channel(const std::string& type, const Fields& more = {}) {
  return With(Object({{"key", N(3)}, {"type", S(type)}}), more);
}
// One channel with one point. Without a name of its own the written curve takes 48 bytes: graph
// type and channel count (8), the channel's four fields (16) and the point's six floats (24).
ztval CurveData(std::string_view omit = {}) {
  ztval point = Object({{"x", N(0.5)}, {"value", N(2)}, {"tx0", N(-0.1)}, {"ty0", N(0)}, {"tx1", N(0.1)}, {"ty1", N(1)}});
  return Object({{"graphType", N(7)},
                 {"channels", Array({Object({{"name", S("x")},
                                             {"function", N(2)},
                                             {"iterations", N(8)},
                                             {"points", Array({point})}})})}},
                omit);
}

// Adds the writer builtins to the archive fixture and gives each test a folder for the archives it
// builds.
class SequenceWriterTest : public testing::SequenceArchiveTest {
 protected:
  void SetUp() override {
    SequenceArchiveTest::SetUp();
    // The base SetUp starts a new script VM for each test, so the rows are defined again each
    // time. The sprite family's finish() is not called here because SequenceArchiveTest already
    // runs it once per process.
    for (const Builtin& row : kWadWriteSequenceFamily.builtins) DefineBuiltin(row, kWadWriteSequenceFamily.language);
    for (const Builtin& row : kSpriteWriterFamily.builtins) DefineBuiltin(row, kSpriteWriterFamily.language);
    kWadWriteSequenceFamily.finish();
    // The process id keeps test processes that run at the same time out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() / ("sequence_writer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    SequenceArchiveTest::TearDown();
    std::filesystem::remove_all(folder_);
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // Calls the builtin on a new writer and finishes the archive; what it raised ("" when nothing).
  std::string Build(const char* builtin, ztval list, const std::string& archive = "out.wad") {
    WAD wad(Path(archive), false);
    // Declared outside the block because the loan has to end before the archive is finished, while
    // the message is still needed afterwards.
    std::string raised;
    {
      // Lends the writer for this block only. The builtin finds it through the raw pointer in
      // "Ref".
      const WadWriterLoan loan(wad);
      wad.AttachTexturePageManager();
      raised = testing::ThrownWithKindBy(builtin, {Object({{"Ref", MakeRawPointerValue(&wad)}}), list});
    }
    // Expected even when the builtin raised, so a refused description must still leave an archive
    // that can be finished. EXPECT is used because ASSERT cannot return from a function with a
    // result.
    EXPECT_TRUE(wad.Finish());
    bytes_ = testing::ReadFile(Path(archive));
    return raised;
  }
  // The first record of the chunk.
  Cursor Record(std::string_view id) {
    const WadChunk chunk = testing::FindChunk(bytes_, id);
    Cursor table{&bytes_, chunk.payload};
    // This read also steps over the count to the first entry of the offset table; without it the
    // next line would take the count for an offset.
    EXPECT_GE(table.Int(), 1);
    return Cursor{&bytes_, table.Int()};
  }
  // The first track record of a one-sequence chunk whose event list is empty.
  Cursor FirstTrack() {
    Cursor c = Record("SEQN");
    // Skips ten four-byte fields: the name offset, playback, speed, speed type, length, both
    // origins, volume, width and height.
    c.at += 40;
    EXPECT_EQ(c.Int(), 0) << "message events";
    EXPECT_EQ(c.Int(), 1) << "tracks";
    return c;
  }

  // The archive written by the latest Build, whole. Record and FirstTrack return cursors into it.
  std::vector<uint8_t> bytes_;
  std::filesystem::path folder_;
};

TEST_F(SequenceWriterTest, AnEmptyListWritesTheChunkWithACountOfZero) {
  for (const char* builtin : {"wad_write_sequences", "wad_write_animcurves", "wad_write_timelines"}) {
    ASSERT_EQ(Build(builtin, Array({})), "") << builtin;
    // One side is made a std::string so that the text is compared, not the addresses of two
    // literals.
    const char* id = builtin == std::string("wad_write_sequences")    ? "SEQN"
                     : builtin == std::string("wad_write_animcurves") ? "ACRV"
                                                                      : "TMLN";
    const WadChunk chunk = testing::FindChunk(bytes_, id);
    Cursor c{&bytes_, chunk.payload};
    EXPECT_EQ(c.Int(), 0) << builtin;
    // Then only the zeros that pad the next chunk to its alignment.
    EXPECT_LT(chunk.size, 4 + WAD::kDefaultAlignment) << builtin;
    while (c.at < chunk.payload + chunk.size) EXPECT_EQ(c.Byte(), 0) << builtin;
  }
}

TEST_F(SequenceWriterTest, TheSequenceRecordTakesTheSettingsWithTheOriginsTruncated) {
  const ztval pair = Object({{"eventId", N(3)}, {"scriptIndex", N(9)}});
  const ztval moment = Object({{"key", N(2)}, {"length", N(4)}, {"stretch", N(0)}, {"disabled", N(0)},
                               {"channels", Array({Channel("MomentsEventKeyframe", {{"events", Array({S("go")})}})})}});
  ASSERT_EQ(Build("wad_write_sequences",
                  Array({Entry("seq", SequenceData({{"eventToFunction", Array({pair})},
                                                    {"moments", Object({{"keyframes", Array({moment})}})}}))})),
            "");
  Cursor c = Record("SEQN");
  EXPECT_EQ(c.String(), "seq");
  EXPECT_EQ(c.Int(), 1);
  EXPECT_EQ(c.Float(), 60.0f);
  EXPECT_EQ(c.Int(), 1);
  EXPECT_EQ(c.Float(), 90.0f);
  // Truncation goes toward zero: 12.7 becomes 12 where rounding would give 13, and -3.5 becomes -3
  // where flooring would give -4.
  EXPECT_EQ(c.Int(), 12) << "xorigin 12.7";
  EXPECT_EQ(c.Int(), -3) << "yorigin -3.5";
  EXPECT_EQ(c.Float(), 0.5f);
  EXPECT_EQ(c.Float(), 64.0f);
  EXPECT_EQ(c.Float(), 32.0f);
  EXPECT_EQ(c.Int(), 0) << "message events";
  // The description has no "tracks" key, and the record still carries a count of 0 for it.
  EXPECT_EQ(c.Int(), 0) << "tracks";
  EXPECT_EQ(c.Int(), 1) << "event-script pairs";
  EXPECT_EQ(c.Int(), 3);
  EXPECT_EQ(c.Int(), 9);
  EXPECT_EQ(c.Int(), 1) << "moments";
  EXPECT_EQ(c.Float(), 2.0f);
  EXPECT_EQ(c.Float(), 4.0f);
  EXPECT_EQ(c.Int(), 0);
  EXPECT_EQ(c.Int(), 0);
  EXPECT_EQ(c.Int(), 1) << "channels";
  EXPECT_EQ(c.Int(), 3) << "channel number";
  // A moment channel holds just one name, yet a count still precedes it, as it does for message
  // events.
  EXPECT_EQ(c.Int(), 1) << "names";
  EXPECT_EQ(c.String(), "go");
}

// After a track's header and padding: the interpolation for the parameter models (by the reader's own
// naming rule), then the keyframe list for every model with keyframes, empty when none was given.
TEST_F(SequenceWriterTest, TrackRecordsEndAsTheirModelsReaderReadsThem) {
  // Each case expects the optional parts of a track record to be present or wholly absent, not
  // zero-filled.
  struct Case {
    const char* model;
    bool keyframes_given;
    bool interpolation;
    bool list;
  };
  // "xxRealTrack" shows that interpolation does not depend on the exact model name. The two
  // "ZTNoSuchTrack" rows show that an unknown model gets a keyframe list only when the description
  // gives one, while "ZTColourTrack" gets an empty list without being given any.
  const Case cases[] = {
      {"ZTBoolTrack", true, false, true},         {"ZTRealTrack", true, true, true},
      {"ZTColourTrack", false, true, true},       {"ZTAudioEffectTrack", true, true, true},
      {"xxRealTrack", true, true, true},          {"ZTGraphicTrack", false, false, true},
      {"ZTGroupTrack", false, false, false},      {"ZTClipMask_Subject", false, false, false},
      {"ZTNoSuchTrack", true, false, true},       {"ZTNoSuchTrack", false, false, false},
  };
  for (const Case& k : cases) {
    const ztval track = k.keyframes_given ? Track(k.model, {{"keyframes", EmptyList()}}) : Track(k.model);
    // Serves as a marker after the track. Because the pair count and its values 3 and 9 come next,
    // a missing or surplus integer in the track shows up here.
    const ztval pair = Object({{"eventId", N(3)}, {"scriptIndex", N(9)}});
    ASSERT_EQ(Build("wad_write_sequences",
                    Array({Entry("s", SequenceData({{"tracks", Array({track})}, {"eventToFunction", Array({pair})}}))})),
              "")
        << k.model;
    Cursor c = FirstTrack();
    EXPECT_EQ(c.String(), k.model);
    EXPECT_EQ(c.String(), "t");
    EXPECT_EQ(c.Int(), 14);
    EXPECT_EQ(c.Int(), 3);
    EXPECT_EQ(c.Int(), 1) << "isCreationTrack";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.Int(), 0) << "tags, owned curves, sub-tracks";
    ASSERT_EQ(c.at % 4, 0);
    if (k.interpolation) {
      EXPECT_EQ(c.Int(), 1) << k.model << ": interpolation";
    }
    if (k.list) {
      EXPECT_EQ(c.Int(), 0) << k.model << ": keyframe count";
    }
    EXPECT_EQ(c.Int(), 1) << k.model << ": the event-script pairs follow";
    EXPECT_EQ(c.Int(), 3) << k.model;
    EXPECT_EQ(c.Int(), 9) << k.model;
  }
}

TEST_F(SequenceWriterTest, ChannelPayloadsFollowTheirType) {
  // The last two channels are both flagged as embedded, but only the colour one carries a curve,
  // so the two outcomes can be compared.
  const ztval keyframes = Keyframes({
      Channel("BoolKeyframe", {{"value", B(true)}}),
      Channel("BoolKeyframe", {{"value", B(false)}}),
      Channel("SomethingElse", {{"value", N(99)}}),
      Channel("AudioKeyframe", {{"soundIndex", N(4)}, {"emitterIndex", N(-1)}, {"mode", N(2)}}),
      Channel("AssetTextKeyframe", {{"text", S("hi")}, {"wrap", B(true)}, {"alignment", N(0x102)},
                                    {"fontIndex", N(1)}, {"wrapMode", N(2)}, {"origin", N(4)}}),
      Channel("RealKeyframe", {{"realValue", N(2.5)}, {"isCurveEmbedded", B(true)}, {"curveIndex", N(6)}}),
      Channel("ColourKeyframe", {{"color", N(4278190335.0)}, {"isCurveEmbedded", B(true)},
                                 {"embeddedAnimCurve", CurveData()}, {"curveIndex", N(6)}}),
  });
  ASSERT_EQ(Build("wad_write_sequences",
                  Array({Entry("s", SequenceData({{"tracks", Array({Track("ZTBoolTrack", {{"keyframes", keyframes}})})}}))})),
            "");
  Cursor c = FirstTrack();
  // Eight four-byte header fields, up to and including the tag, curve and sub-track counts. A bool
  // track has no interpolation, so the keyframe count comes next.
  c.at += 32;
  EXPECT_EQ(c.Int(), 1) << "keyframes";
  EXPECT_EQ(c.Float(), 5.0f);
  EXPECT_EQ(c.Float(), 10.0f);
  EXPECT_EQ(c.Int(), 1);
  EXPECT_EQ(c.Int(), 1) << "disabled is written";
  EXPECT_EQ(c.Int(), 7);
  const int64_t first_channel = c.at;
  EXPECT_EQ(c.Int(), 3);
  EXPECT_EQ(c.Byte(), 1) << "bool true";
  EXPECT_EQ(c.Int(), 3);
  EXPECT_EQ(c.Byte(), 0) << "bool false";
  // Two channels of 4 + 1 bytes each; padding each to four bytes would make this 16.
  EXPECT_EQ(c.at - first_channel, 10) << "two bool channels, unpadded";
  // The value 99 given with the unknown type is dropped, so the next integer already belongs to
  // the audio channel.
  EXPECT_EQ(c.Int(), 3) << "an unknown type: the channel number alone";
  EXPECT_EQ(c.Int(), 3);
  EXPECT_EQ(c.Int(), 4);
  EXPECT_EQ(c.Int(), -1);
  EXPECT_EQ(c.Int(), 2);
  EXPECT_EQ(c.Int(), 3);
  EXPECT_EQ(c.String(), "hi");
  EXPECT_EQ(c.Int(), 1) << "wrap";
  EXPECT_EQ(c.Int(), 0x102);
  EXPECT_EQ(c.Int(), 1);
  EXPECT_EQ(c.Int(), 2);
  EXPECT_EQ(c.Int(), 4);
  EXPECT_EQ(c.Int(), 3);
  EXPECT_EQ(c.Float(), 2.5f);
  EXPECT_EQ(c.Int(), 0) << "flagged embedded, but no curve: not embedded";
  EXPECT_EQ(c.Int(), 6);
  EXPECT_EQ(c.Int(), 3);
  // 4278190335 is 0xFF0000FF, beyond the signed 32-bit range, so the field is compared as
  // unsigned.
  EXPECT_EQ(static_cast<uint32_t>(c.Int()), 0xFF0000FFu);
  EXPECT_EQ(c.Int(), 1) << "embedded";
  // With a curve embedded, -1 takes the place of the index, and the curveIndex of 6 in the
  // description is ignored.
  EXPECT_EQ(c.Int(), -1);
  EXPECT_EQ(c.Int(), 7) << "graph type";
  EXPECT_EQ(c.Int(), 1) << "curve channels";
  EXPECT_EQ(c.String(), "x");
  EXPECT_EQ(c.Int(), 2);
  EXPECT_EQ(c.Int(), 8);
  EXPECT_EQ(c.Int(), 1);
  for (const float v : {0.5f, 2.0f, -0.1f, 0.0f, 0.1f, 1.0f}) EXPECT_EQ(c.Float(), v);
  // Nothing realigns after the bool channels. The later fields are four bytes each, so this count
  // lies two bytes past a multiple of four, measured from the first channel.
  EXPECT_EQ(c.Int(), 0) << "the event-script count follows the last channel";
}

TEST_F(SequenceWriterTest, TagsCurvesAndSubTracksFollowTheHeaderInOrder) {
  const ztval sub = Track("ZTGroupTrack");
  const ztval track = Track("ZTGroupTrack", {{"tags", Array({Object({{"uniqueTagTypeId", N(1)}}),
                                                             Object({{"uniqueTagTypeId", N(0)}, {"linkedTrack", N(7)}}),
                                                             Object({{"uniqueTagTypeId", N(9)}})})},
                                             {"ownedResourceModels", Array({CurveData()})},
                                             {"tracks", Array({sub})}});
  ASSERT_EQ(Build("wad_write_sequences", Array({Entry("s", SequenceData({{"tracks", Array({track})}}))})), "");
  Cursor c = FirstTrack();
  // Skips the five header fields before the counts. The three counts stand together, and the tags,
  // curves and sub-tracks themselves follow only after them.
  c.at += 20;
  EXPECT_EQ(c.Int(), 3);
  EXPECT_EQ(c.Int(), 1);
  EXPECT_EQ(c.Int(), 1);
  // Only the tag of type 0 carries a second integer, so three tags take four integers: 1, then 0
  // and 7, then 9.
  EXPECT_EQ(c.Int(), 1);
  EXPECT_EQ(c.Int(), 0) << "a link";
  EXPECT_EQ(c.Int(), 7) << "the linked track's number";
  EXPECT_EQ(c.Int(), 9);
  // An owned curve is preceded by its model name, which an embedded curve in a keyframe channel is
  // not.
  EXPECT_EQ(c.String(), "ZTAnimCurve");
  EXPECT_EQ(c.Int(), 7) << "the owned curve's record, unnamed";
  // Steps over the rest of the curve: the channel count (4), the channel's name offset, function,
  // iterations and point count (16), and one point of six floats (24).
  c.at += 4 + 16 + 24;
  EXPECT_EQ(c.String(), "ZTGroupTrack") << "the sub-track";
}

TEST_F(SequenceWriterTest, DescriptionsNoReaderCouldFollowAreRefused) {
  // The list is empty, so it is the presence of "keyframes" on a group track that is refused, not
  // the number of entries.
  const ztval tracks_with = [](ztval track) {
    return Array({Entry("s", SequenceData({{"tracks", Array({track})}}))});
  }(Track("ZTGroupTrack", {{"keyframes", EmptyList()}}));
  struct Case {
    const char* builtin;
    ztval list;
    const char* raised;
  };
  // The kind of error depends on what is missing: an absent object such as "events" gives
  // "expected object", while absent arrays such as "channels" or "moments" give a type error. A
  // number is not converted where a bool is expected. The final row is the accepted counterpart,
  // run after the refusals.
  const Case cases[] = {
      {"wad_write_sequences", Array({Entry("s", SequenceData({}, "events"))}), "Error: expected object"},
      {"wad_write_sequences", tracks_with, "Error: a ZTGroupTrack track holds no keyframes"},
      {"wad_write_sequences",
       Array({Entry("s", SequenceData({{"tracks", Array({Track("ZTGroupTrack", {{"tags", Array({Object({{"uniqueTagTypeId", N(0)}})})}})})}}))}),
       "Error: a link tag (uniqueTagTypeId 0) needs \"linkedTrack\", the number of the linked track"},
      {"wad_write_sequences",
       Array({Entry("s", SequenceData({{"moments", Keyframes({Channel("MomentsEventKeyframe", {{"events", Array({S("a"), S("b")})}})})}}))}),
       "Error: a moment keyframe channel names one function, this one names 2"},
      {"wad_write_sequences", Array({Entry("s", SequenceData({{"events", Keyframes({Channel("BoolKeyframe", {{"value", N(1)}})})}}))}),
       "Error: expected bool"},
      {"wad_write_sequences", Array({N(1)}), "Error: expected object"},
      {"wad_write_animcurves", Array({Entry("c", CurveData("channels"))}), "TypeError: type error"},
      {"wad_write_timelines", Array({Entry("t", Object({{"name", S("t")}}))}), "TypeError: type error"},
      {"wad_write_sequences", Array({}), ""},
  };
  for (const Case& k : cases) EXPECT_EQ(Build(k.builtin, k.list), k.raised) << k.raised;
  // Called without Build because no writer is lent here: "Ref" holds a plain number instead of a
  // pointer.
  EXPECT_EQ(testing::ThrownWithKindBy("wad_write_sequences", {Object({{"Ref", N(1)}}), Array({})}),
            "Error: wad_write_sequences - invalid wad object");
}

TEST_F(SequenceWriterTest, ATimelineRecordTakesItsNameFromItsData) {
  const ztval moment = [](int step, const char* name) {
    return Object({{"moment", N(step)},
                   {"event", Object({{"scriptIndex", N(2)}, {"eventType", N(7)}, {"eventNum", N(3)}, {"name", S(name)}})}});
  }(4, "fn");
  // The entry and its data carry different names, so the name read back shows which of them was
  // used.
  ASSERT_EQ(Build("wad_write_timelines",
                  Array({Entry("entry_name", Object({{"name", S("data_name")}, {"moments", Array({moment})}}))})),
            "");
  Cursor c = Record("TMLN");
  EXPECT_EQ(c.String(), "data_name");
  EXPECT_EQ(c.Int(), 1);
  Cursor m{&bytes_, c.Int()};
  // By now the read above has moved past the single table entry, so c stands at the end of the
  // table, where the moment must begin.
  EXPECT_EQ(m.at, c.at) << "the moment follows its table";
  // The four values are all different, so two swapped fields could not pass unnoticed.
  for (const int32_t v : {4, 2, 7, 3}) EXPECT_EQ(m.Int(), v);
  EXPECT_EQ(m.String(), "fn");
}

TEST_F(SequenceWriterTest, ASpriteWritesItsSequenceWhereItsRecordPoints) {
  const ztval sprite = Entry("spr", Object({{"frames", Array({})},
                                            {"sequence", SequenceData({{"name", S("spr_seq")}})}}));
  ASSERT_EQ(Build("wad_write_sprites", Array({sprite})), "");
  const WadChunk sprt = testing::FindChunk(bytes_, "SPRT");
  Cursor record = Record("SPRT");
  // Nineteen four-byte fields come before the one that holds the sequence's offset.
  record.at += 4 * 19;
  Cursor sequence{&bytes_, record.Int()};
  // The sequence has to lie after the field that points to it and, by the next check, inside the
  // same chunk.
  ASSERT_GT(sequence.at, record.at);
  ASSERT_LT(sequence.at, sprt.payload + sprt.size);
  EXPECT_EQ(sequence.String(), "spr_seq");
  EXPECT_EQ(sequence.Int(), 1);
  EXPECT_EQ(sequence.Float(), 60.0f);

  ASSERT_EQ(Build("wad_write_sprites", Array({Entry("plain", Object({{"frames", Array({})}}))})), "");
  // The second Build replaced the bytes, so the record is looked up afresh. The offset must be 0
  // here, since the description has no "sequence" key.
  record = Record("SPRT");
  record.at += 4 * 19;
  EXPECT_EQ(record.Int(), 0) << "no sequence";
}

// The same sequence through the builtin and through the plain descriptions ztpack fills.
TEST_F(SequenceWriterTest, TheBuiltinAgreesByteForByteWithTheChunkWriter) {
  const ztval keyframes = Keyframes({Channel("RealKeyframe", {{"realValue", N(2.5)}, {"isCurveEmbedded", B(true)},
                                                              {"embeddedAnimCurve", CurveData()}}),
                                     Channel("AssetSpriteKeyframe", {{"assetIndex", N(2)}})});
  const ztval sub = Track("ZTRealTrack", {{"keyframes", keyframes}});
  const ztval track = Track("ZTGraphicTrack", {{"tracks", Array({sub})}});
  const ztval message = Keyframes({Channel("MessageEventKeyframe", {{"events", Array({S("a"), S("b")})}})});
  ASSERT_EQ(Build("wad_write_sequences",
                  Array({Entry("s", SequenceData({{"tracks", Array({track})}, {"events", message}}))}), "scripted.wad"),
            "");
  // Copied so that the first archive is kept apart from the fixture's buffer until the comparison.
  const std::vector<uint8_t> scripted = bytes_;

  // From here on the values repeat by hand what CurveData, Channel, Keyframes, Track and
  // SequenceData put into the script version. A changed default in one of those builders needs the
  // same change here.
  CurveDescription curve{std::nullopt, 7, {{"x", 2, 8, {{0.5f, 2, -0.1f, 0, 0.1f, 1}}}}};
  KeyChannelDescription real;
  real.key = 3;
  real.payload = KeyPayload::Real;
  real.realValue = 2.5f;
  real.embeddedCurve = curve;
  KeyChannelDescription sprite;
  sprite.key = 3;
  sprite.payload = KeyPayload::AssetIndex;
  sprite.assetIndex = 2;
  KeyChannelDescription messages;
  messages.key = 3;
  messages.payload = KeyPayload::Events;
  messages.events = {"a", "b"};
  TrackDescription sub_track{"ZTRealTrack", "t", 14, 3, true, {}, {}, {}, 1, std::vector<KeyframeDescription>{{5, 10, 1, 1, {real, sprite}}}};
  // Has no keyframe list, matching the scripted track that leaves the key out. Its interpolation
  // is set to match as well, though a graphic track's record does not contain one.
  TrackDescription top{"ZTGraphicTrack", "t", 14, 3, true, {}, {}, {sub_track}, 1, std::nullopt};
  SequenceDescription s;
  s.name = "s";
  s.playback = 1;
  s.playbackSpeed = 60;
  s.playbackSpeedType = ImageSpeedType::PerGameFrame;
  s.length = 90;
  // Passed with its fraction, so equal archives also show that both routes cut the origins down in
  // the same way.
  s.xorigin = 12.7f;
  s.yorigin = -3.5f;
  s.volume = 0.5f;
  s.width = 64;
  s.height = 32;
  s.events = {{5, 10, 1, 1, {messages}}};
  s.tracks = {top};
  {
    WAD wad(Path("packed.wad"), false);
    // Writes straight to the archive, with no loan and no script values involved.
    WriteSequencesChunk(wad, std::vector<SequenceDescription>{s});
    ASSERT_TRUE(wad.Finish());
  }
  // Compares the complete files, not only the sequence chunk, so strings, offsets and padding have
  // to agree too.
  EXPECT_EQ(scripted, testing::ReadFile(Path("packed.wad")));
}

}  // namespace
}  // namespace sequence_writer_test
}  // namespace zt

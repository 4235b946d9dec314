// What scripts do with sequences: the sequence_* builtins, and the properties of sequences, instances, tracks,
// keyframes, key payloads and evaluation nodes, each driven through the script-facing accessors.
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/function.h"
#include "objects/object_resource.h"
#include "sequence_test_support.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/anim_curve.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/playback.h"
#include "sequences/runtime/sequence_instance.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

using testing::CallBuiltin;
using testing::ExpectThrow;
using testing::ThrownWithKindBy;

// NaN fails every ordered comparison, so what a range check does with it has to be pinned property
// by property: in the tests below a sequence's volume turns it into 0, its length keeps it, and an
// instance's headDirection takes it as -1.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The helpers go through the builtins and property accessors as a script would. Tests drop to the
// native objects only to set up or read state that scripts can't reach, such as raw flags, stored
// indexes and the written order of channels.
class SequenceScriptTest : public testing::SequencesTest {
 protected:
  // Sprites and objects are cleared here, ahead of the base teardown. The asset key test counts on
  // its fourth sprite having index 3, so sprites left over from an earlier test would break it.
  void TearDown() override {
    CSpriteZT::Table().DestroyAll();
    CObjectZT::Table().DestroyAll();
    testing::SequencesTest::TearDown();
  }
  static ztval Call(const char* name, std::vector<ztval> args = {}) { return CallBuiltin(name, std::move(args)); }
  static ztval Array(std::vector<ztval> values) { return NewZTLArrayFromVector(values)->ToValue(); }
  static ztval Element(ztval array, uint64_t i) { return ValueAsArray(array)->GetElement(i); }
  static uint64_t Length(ztval array) { return ValueAsArray(array)->length(); }
  static double Real(ztval v) { return ValueToReal(v); }
  // Each element goes through ValueToReal, so a whole array can be compared with a vector of
  // doubles in one expectation, whether its numbers are held as integers or reals.
  static std::vector<double> Reals(ztval array) {
    std::vector<double> out;
    for (uint64_t i = 0; i < Length(array); ++i) out.push_back(Real(Element(array, i)));
    return out;
  }
  // Counts every such notice logged so far, not the latest one. Callers take the count before and
  // after a step and compare the difference.
  int Deprecations() const { return log_->Count("Deprecated: using a numeric id as a resource ref"); }
  // The accessor a prototype holds under the key.
  static QXAccessor* AccessorOf(const char* prototype, const char* key) {
    // Reads the prototype's own value, so each key must be listed under the prototype that defines
    // it. A missing accessor records a failure without stopping the test, and the caller still
    // receives the null.
    QXAccessor* accessor = ValueAsAccessor(ValueAsObject(Global(prototype))->GetOwnValue(InternName(key)));
    EXPECT_NE(accessor, nullptr) << prototype << "." << key;
    return accessor;
  }
  // A list getter called with an element index, as an indexed read calls it; what it threw, or "".
  static std::string ReadEntryThrows(ztval object, const char* prototype, const char* key, ztval index,
                                     ztval* out = nullptr) {
    try {
      // An indexed read is the plain getter called with one argument. The same getter called
      // without arguments gives the whole list, so both paths are covered by one accessor.
      const ztval read = JS_Call(object, MakeObjectValue(AccessorOf(prototype, key)->getter()), 1, &index);
      // Written only when the getter returned. After a throw the caller's value stays as it was,
      // which is why ReadEntry starts from undefined.
      if (out != nullptr) *out = read;
    } catch (const ZTScriptException&) {
      return testing::ThrownKindAndMessage();
    }
    return "";
  }
  // For reads that are expected to succeed: a throw shows up as a failed expectation carrying the
  // error text, and the result is then undefined.
  static ztval ReadEntry(ztval object, const char* prototype, const char* key, ztval index) {
    ztval read = kUndefinedValue;
    EXPECT_EQ(ReadEntryThrows(object, prototype, key, index, &read), "");
    return read;
  }
  // The argument count is passed straight through, so a setter can be called with no value at all.
  // An ordinary assignment can't produce that case.
  static std::string CallSetterThrows(const char* prototype, const char* key, ztval self, int32_t argc,
                                      const ztval* argv) {
    try {
      JS_Call(self, MakeObjectValue(AccessorOf(prototype, key)->setter()), argc, argv);
    } catch (const ZTScriptException&) {
      return testing::ThrownKindAndMessage();
    }
    return "";
  }
  static ztval Track(int32_t type) { return Call("sequence_track_new", {I(type)}); }
  // The frame is written through the script property, so it is narrowed to single precision as any
  // script write is. The keyframe starts with no channels; tests add them through "channels".
  static ztval Keyframe(int32_t type, double frame) {
    const ztval keyframe = Call("sequence_keyframe_new", {I(type)});
    Set(keyframe, "frame", N(frame));
    return keyframe;
  }
  // A fresh payload reads channel -1, so a real channel is written here, 0 unless the test asks
  // for another.
  static ztval Key(int32_t type, int32_t channel = 0) {
    const ztval key = Call("sequence_keyframedata_new", {I(type)});
    Set(key, "channel", I(channel));
    return key;
  }
  // Gives access to fields that have no script property, such as flags, parent, trackId and
  // linkedTrackId.
  static CSequenceBaseTrack* TrackOf(ztval v) { return TaggedCast<CSequenceBaseTrack>(ValueAsObject(v)); }
  static int32_t ObjectResource() { return CObjectZT::Create()->index(); }
  static int32_t SpriteResource() { return CSpriteZT::Create()->index(); }
};

// ---- Builtins

TEST_F(SequenceScriptTest, SequencesAreFoundByHandleOrNameAndNeverByNumber) {
  const ztval made = Call("sequence_create");
  // This is the name that sequence_get looks up. The script property "name" is a separate value,
  // and writing it doesn't make a sequence findable.
  ValueToSequence(made)->SetName("seq_walk");
  EXPECT_EQ(Call("sequence_get", {made}), made);
  EXPECT_EQ(Call("sequence_get", {S("seq_walk")}), made);
  // -1 stands for "no sequence" and is handed back instead of raising. The real -1 gives the same
  // integer result.
  EXPECT_EQ(Call("sequence_get", {I(-1)}), I(-1));
  EXPECT_EQ(Call("sequence_get", {N(-1)}), I(-1));
  // 0 is refused although the sequence just made holds index 0: sequence_get doesn't take an index
  // as a reference. The message has to name the parameter as well as the reason.
  for (const ztval bad : {I(3), I(0), S("nope"), kUndefinedValue, N(kNaN)}) {
    const std::string thrown = ExpectThrow("sequence_get", {bad});
    EXPECT_NE(thrown.find("'sequence'"), std::string::npos) << thrown;
    EXPECT_NE(thrown.find("value was not an asset ref"), std::string::npos) << thrown;
  }
  // The timeline table is the sequence table: a timeline's handle finds the timeline.
  const ztval timeline = Call("timeline_add");
  EXPECT_EQ(Call("sequence_get", {timeline}), timeline);
}

TEST_F(SequenceScriptTest, SequenceExistsNeverRaises) {
  // The first sequence takes index 0 and the doomed one index 1. The numeric rows below depend on
  // that order.
  const ztval first = Call("sequence_create");
  const ztval doomed = Call("sequence_create");
  Call("sequence_destroy", {doomed});
  struct Row {
    ztval value;
    bool exists;
    int notices;
  };
  // Unlike sequence_get, this builtin accepts an index and logs one notice for it. 0.9 truncates
  // to 0 and finds the first sequence; 1 is the destroyed one, so it is false but still costs a
  // notice. Negative numbers and NaN answer false without a notice. 4294967296 would wrap to 0 in
  // 32 bits and wrongly find a sequence, so it must be false too.
  const Row rows[] = {
      {first, true, 0},          {doomed, false, 0},          {I(0), true, 1},       {N(0.9), true, 1},
      {I(1), false, 1},          {I(-1), false, 0},           {I(-7), false, 0},     {S("abc"), false, 0},
      {N(kNaN), false, 0},       {N(4294967296.0), false, 0}, {kUndefinedValue, false, 0},
      {Call("animcurve_create"), false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::ThrownKindAndMessage());
    // Taken afresh for each row, since the log keeps the notices of earlier rows.
    const int before = Deprecations();
    EXPECT_EQ(Call("sequence_exists", {row.value}), MakeBoolValue(row.exists));
    EXPECT_EQ(Deprecations() - before, row.notices);
  }
}

TEST_F(SequenceScriptTest, DestroyDeletesOnlyScriptMadeSequencesOnce) {
  const ztval made = Call("sequence_create");
  // The property works while the sequence is alive, so the type error expected further down can
  // only come from the destruction.
  Set(made, "length", N(5));
  EXPECT_EQ(Call("sequence_destroy", {made}), kUndefinedValue);
  // A dead handle is an error for sequence_destroy, whereas sequence_get answers the same handle
  // with -1.
  EXPECT_EQ(ThrownWithKindBy("sequence_destroy", {made}), "Error: sequence_destroy() - specified sequence not valid");
  EXPECT_EQ(Call("sequence_get", {made}), I(-1));
  // The old handle designates nothing: its properties refuse it.
  EXPECT_EQ(GetThrows(made, "length"), "TypeError: type error");
  // Indexes are not reused.
  const ztval next = Call("sequence_create");
  // Index 0 belonged to the destroyed sequence. Handing it out again would let an old handle reach
  // a new, unrelated sequence.
  EXPECT_EQ(ValueToSequence(next)->index(), 1);
  // The flag is set natively to imitate a sequence that came with the project. The refused destroy
  // must leave it in place, as the last check shows.
  ValueToSequence(next)->createdInIDE = true;
  EXPECT_EQ(ThrownWithKindBy("sequence_destroy", {next}),
            "Error: sequence_destroy() - can't delete a sequence created in the IDE");
  EXPECT_EQ(Call("sequence_exists", {next}), MakeBoolValue(true));
}

TEST_F(SequenceScriptTest, FactoriesMakeWhatEachTypeCodeAllows) {
  // Per code: keyframe (and payload) made, track made.
  struct Row {
    int32_t type;
    bool keyframe;
    bool track;
  };
  // The two factories differ in what they accept: 8 to 11 make tracks that hold no keyframes of
  // their own, while 15, 16 and 18 make keyframes for which there is no track. 0, 12, 20 and -1
  // make nothing, which covers both ends of the range and a gap inside it.
  const Row rows[] = {{0, false, false},  {1, true, true},    {2, true, true},   {3, true, true},
                      {4, true, true},    {5, true, true},    {6, true, true},   {7, true, true},
                      {8, false, true},   {9, false, true},   {10, false, true}, {11, false, true},
                      {12, false, false}, {13, true, true},   {14, true, true},  {15, true, false},
                      {16, true, false},  {17, true, true},   {18, true, false}, {19, true, true},
                      {20, false, false}, {-1, false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    // One flag covers sequence_keyframe_new and sequence_keyframedata_new, because both accept the
    // same codes and raise the same message.
    if (row.keyframe) {
      const ztval keyframe = Call("sequence_keyframe_new", {I(row.type)});
      EXPECT_EQ(Get(keyframe, "frame"), N(0));
      EXPECT_EQ(Length(Get(keyframe, "channels")), 0u);
      // Moment keys have their own prototype without it, audio-effect keys none at all.
      const bool has_channel = row.type != 16 && row.type != 19;
      EXPECT_EQ(Get(Call("sequence_keyframedata_new", {I(row.type)}), "channel"),
                has_channel ? I(-1) : kUndefinedValue);
    } else {
      EXPECT_EQ(ThrownWithKindBy("sequence_keyframe_new", {I(row.type)}), "Error: Unsupported keyframe type");
      EXPECT_EQ(ThrownWithKindBy("sequence_keyframedata_new", {I(row.type)}), "Error: Unsupported keyframe type");
    }
    if (row.track) {
      EXPECT_EQ(Get(Track(row.type), "type"), I(row.type));
    } else {
      EXPECT_EQ(ThrownWithKindBy("sequence_track_new", {I(row.type)}), "Error: Unsupported track type");
    }
  }
  // Each kind answers through its own prototype.
  EXPECT_EQ(Length(Get(Call("sequence_keyframedata_new", {I(15)}), "events")), 0u);
  // A property that a kind has but that is unset gives a default, such as 0 or -1. A property the
  // kind lacks gives undefined, as for interpolation on a track of type 1.
  EXPECT_EQ(Get(Track(3), "interpolation"), I(0));
  EXPECT_EQ(Get(Track(8), "mask"), I(-1));
  EXPECT_EQ(Get(Track(1), "interpolation"), kUndefinedValue);
  // -1 tells a track without a keyframe store apart from one whose store is empty, which gives an
  // array of length 0.
  EXPECT_EQ(Get(Track(11), "keyframes"), I(-1));
  EXPECT_EQ(Length(Get(Track(1), "keyframes")), 0u);
}

TEST_F(SequenceScriptTest, GetObjectsListsEachObjectOnceAndEndsOnASelfNestingSequence) {
  const int32_t walker = ObjectResource();
  const int32_t runner = ObjectResource();
  const ztval sequence = Call("sequence_create");
  // Two instance tracks of walker, one of runner, and a sequence track that plays the sequence itself.
  std::vector<ztval> tracks;
  for (const int32_t object : {walker, runner, walker}) {
    const ztval track = Track(14);
    const ztval key = Key(14);
    // The object is written as an asset reference, the same form in which sequence_get_objects
    // must return it.
    Set(key, "objectIndex", GetObjectAssetValue(object));
    const ztval keyframe = Keyframe(14, 0);
    Set(keyframe, "channels", Array({key}));
    Set(track, "keyframes", Array({keyframe}));
    tracks.push_back(track);
  }
  const ztval nested = Track(7);
  const ztval nested_key = Key(7);
  // The sequence now contains a track that plays itself. A walk that doesn't remember where it has
  // been would never return from here.
  Set(nested_key, "sequence", sequence);
  const ztval nested_keyframe = Keyframe(7, 0);
  Set(nested_keyframe, "channels", Array({nested_key}));
  Set(nested, "keyframes", Array({nested_keyframe}));
  tracks.push_back(nested);
  Set(sequence, "tracks", Array(tracks));
  const ztval objects = Call("sequence_get_objects", {sequence});
  // Four tracks yield two entries: walker is on two tracks but listed once, and the self-nesting
  // track adds nothing.
  ASSERT_EQ(Length(objects), 2u);
  EXPECT_EQ(Element(objects, 0), GetObjectAssetValue(walker));
  EXPECT_EQ(Element(objects, 1), GetObjectAssetValue(runner));
  EXPECT_EQ(Length(Call("sequence_get_objects", {Call("sequence_create")})), 0u);
  // "No sequence" is a valid argument here and gives an empty array, the same as a sequence
  // without tracks.
  EXPECT_EQ(Length(Call("sequence_get_objects", {I(-1)})), 0u);
  // The override walks the same tree and ends too.
  CSequenceInstance* instance = CreateSequenceInstance();
  // The index is set on the native state directly, so this part tests the override alone and not
  // the "sequence" property.
  instance->state.sequence_index = ValueToSequence(sequence)->index();
  Call("sequence_instance_override_object", {MakeObjectValue(instance), GetObjectAssetValue(runner),
                                             GetObjectAssetValue(walker)});
  // Runner is on a single track, so a single record is expected. Going round the self-nesting
  // track must not add more.
  EXPECT_EQ(instance->instanceRecords.count(), 1u);
}

TEST_F(SequenceScriptTest, OverrideNeedsASequenceInstance) {
  // The two refusals happen at different stages. A sequence handle is a legal argument that turns
  // out not to be an instance, while a string already fails conversion, so that message names the
  // parameter.
  EXPECT_EQ(ThrownWithKindBy("sequence_instance_override_object", {Call("sequence_create"), I(-1), I(-4)}),
            "Error: sequence_instance_override_object() - specified sequence instance is not valid");
  const std::string thrown = ExpectThrow("sequence_instance_override_object", {S("x"), I(-1), I(-4)});
  EXPECT_NE(thrown.find("'sequence_inst'"), std::string::npos) << thrown;
  // An instance whose sequence is gone: nothing happens.
  CSequenceInstance* instance = CreateSequenceInstance();
  // No sequence has index 40 in this test, so the override finds nothing to walk and returns
  // quietly.
  instance->state.sequence_index = 40;
  EXPECT_EQ(Call("sequence_instance_override_object", {MakeObjectValue(instance), I(-1), I(-4)}), kUndefinedValue);
  // The object arguments are still converted when the sequence is gone, so a bad one raises even
  // though there would be nothing to override.
  const std::string bad_object = ExpectThrow("sequence_instance_override_object",
                                             {MakeObjectValue(instance), S("obj"), I(-4)});
  EXPECT_NE(bad_object.find("'object_id'"), std::string::npos) << bad_object;
  // No room, no element: nothing plays.
  EXPECT_EQ(Call("sequence_instance_exists", {Call("sequence_create")}), MakeBoolValue(false));
}

// ---- Sequences and instances

TEST_F(SequenceScriptTest, SequenceSettingsNarrowAndHoldTheirRanges) {
  const ztval sequence = Call("sequence_create");
  EXPECT_EQ(ValueAsString(Get(sequence, "name"))->view(), "");
  EXPECT_EQ(Get(sequence, "playbackSpeed"), N(30));
  EXPECT_EQ(Get(sequence, "volume"), N(1));
  struct Row {
    const char* key;
    ztval write;
    ztval read;
  };
  // The rows run in order on one sequence, and some depend on the row before. Writing loopmode 3
  // reads back 2 because 2 was written just before and an out-of-range value leaves it alone.
  // Length and volume work differently: negative input is raised to 0. playbackSpeed is held in
  // single precision, so 0.1 comes back as 0.10000000149011612, and it may be negative.
  const Row rows[] = {
      {"playbackSpeed", N(0.1), N(0.10000000149011612)},
      {"playbackSpeed", N(-3), N(-3)},
      {"loopmode", I(2), I(2)},
      {"loopmode", I(3), I(2)},
      {"loopmode", I(-1), I(2)},
      {"playbackSpeedType", I(1), I(1)},
      {"playbackSpeedType", I(2), I(1)},
      {"length", N(-5), N(0)},
      {"length", N(12.5), N(12.5)},
      {"xorigin", N(-4.25), N(-4.25)},
      {"volume", N(-2), N(0)},
      {"volume", N(0.5), N(0.5)},
      {"volume", N(kNaN), N(0)},
      {"name", S("walk"), S("walk")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    Set(sequence, row.key, row.write);
    const ztval read = Get(sequence, row.key);
    // Strings are compared by content. Numbers are compared as reals, so it doesn't matter whether
    // the getter gives an integer or a real.
    if (ValueAsString(row.read) != nullptr) {
      EXPECT_EQ(ValueAsString(read)->view(), ValueAsString(row.read)->view());
    } else {
      EXPECT_EQ(Real(read), Real(row.read));
    }
  }
  // The message carries the refused value, so the write of -1 is not counted here.
  EXPECT_EQ(log_->Count("Trying to set loopmode property of sequence to out-of-bounds value 3"), 1);
  EXPECT_EQ(log_->Count("Trying to set playbackSpeedType property of sequence to out-of-bounds value 2"), 1);
  // The lower bound on length doesn't stop NaN, unlike the one on volume, where the table above
  // expects 0.
  Set(sequence, "length", N(kNaN));
  EXPECT_TRUE(std::isnan(Real(Get(sequence, "length"))));
  // The script's name is not the name lookups use.
  EXPECT_EQ(ThrownWithKindBy("sequence_get", {S("walk")}).find("value was not an asset ref") != std::string::npos,
            true);
  // A value that can't be converted raises and names the setter. This is separate from an
  // out-of-range number, which is only logged.
  EXPECT_EQ(SetThrows(sequence, "loopmode", S("x")).find("'SET_loopmode'") != std::string::npos, true);
}

TEST_F(SequenceScriptTest, ATimelineAnswersTheSequenceProperties) {
  const ztval timeline = Call("timeline_add");
  Set(timeline, "length", N(8));
  EXPECT_EQ(Get(timeline, "length"), N(8));
  EXPECT_EQ(ValueAsString(Get(timeline, "name"))->view(), "");
}

TEST_F(SequenceScriptTest, SequenceTracksAreAddedAtTheFront) {
  const ztval sequence = Call("sequence_create");
  // Three different kinds are used, so the reversed order can't be mistaken for the written one.
  const ztval a = Track(1), b = Track(11), c = Track(3);
  // Entries are put in front one by one, so a, b, c ends up as c, b, a. Code that writes back a
  // list it has read therefore reverses it. Sub-tracks of a track keep their order instead.
  Set(sequence, "tracks", Array({a, b, c}));
  const ztval read = Get(sequence, "tracks");
  ASSERT_EQ(Length(read), 3u);
  EXPECT_EQ(Element(read, 0), c);
  EXPECT_EQ(Element(read, 1), b);
  EXPECT_EQ(Element(read, 2), a);
  EXPECT_EQ(ReadEntry(sequence, "[[ZTSequence]]", "tracks", I(0)), c);
  // 4294967297 is 2^32 + 1. Narrowed to 32 bits it is 1, so it gives the second entry and no range
  // error.
  EXPECT_EQ(ReadEntry(sequence, "[[ZTSequence]]", "tracks", N(4294967297.0)), b);
  // INT32_MIN acts as "no index": the getter returns the whole list, just as when it is called
  // without an argument.
  EXPECT_EQ(Length(ReadEntry(sequence, "[[ZTSequence]]", "tracks", I(INT32_MIN))), 3u);
  EXPECT_EQ(ReadEntryThrows(sequence, "[[ZTSequence]]", "tracks", I(3)),
            "Error: trying to access index 3 from an array with 3 elements");
  // A bad entry, or a track named twice, changes nothing.
  EXPECT_EQ(SetThrows(sequence, "tracks", Array({a, N(5), c})),
            "Error: Entry 1 in array passed to tracks property is not a track");
  // Linking one track twice into a list would make the list lead back to itself. The error names
  // the second appearance, entry 2.
  EXPECT_EQ(SetThrows(sequence, "tracks", Array({a, b, a})),
            "Error: Entry 2 in array passed to tracks property is not a track");
  EXPECT_EQ(SetThrows(sequence, "tracks", N(7)), "TypeError: Invalid array passed to tracks property");
  // The whole array is checked before anything is linked, so after three refused writes the old
  // list is still there in its old order.
  EXPECT_EQ(Element(Get(sequence, "tracks"), 0), c);
  EXPECT_EQ(Length(Get(sequence, "tracks")), 3u);
  // An empty array is the way to clear the list.
  Set(sequence, "tracks", Array({}));
  EXPECT_EQ(Length(Get(sequence, "tracks")), 0u);
  EXPECT_EQ(ReadEntryThrows(sequence, "[[ZTSequence]]", "tracks", I(0)),
            "Error: trying to access index 0 from an array with 0 elements");
}

TEST_F(SequenceScriptTest, EventKeyframeListsTakeOnlyTheirOwnKind) {
  const ztval sequence = Call("sequence_create");
  const ztval message = Keyframe(15, 3);
  const ztval events = Key(15);
  Set(events, "events", Array({S("go")}));
  Set(message, "channels", Array({events}));
  Set(sequence, "messageEventKeyframes", Array({message}));
  EXPECT_EQ(Element(Get(sequence, "messageEventKeyframes"), 0), message);
  // A value that isn't an array is ignored here without an error and the old list stays. The
  // "tracks" property of a sequence raises for the same value.
  Set(sequence, "messageEventKeyframes", N(12));
  EXPECT_EQ(Length(Get(sequence, "messageEventKeyframes")), 1u);
  // The keyframe's type is checked, not just that it is a keyframe: type 16 is refused in the
  // message list, and type 15 in the moment list below.
  EXPECT_EQ(SetThrows(sequence, "messageEventKeyframes", Array({Keyframe(16, 1)})),
            "Error: Invalid value found in keyframe array passed to keyframes property");
  EXPECT_EQ(SetThrows(sequence, "momentKeyframes", Array({message})),
            "Error: Invalid value found in keyframe array passed to keyframes property");
  Set(sequence, "momentKeyframes", Array({Keyframe(16, 1)}));
  EXPECT_EQ(Length(Get(sequence, "momentKeyframes")), 1u);
  // The two lists are stored apart, so filling the moment list leaves the message list as it was.
  EXPECT_EQ(Element(Get(sequence, "messageEventKeyframes"), 0), message);
}

TEST_F(SequenceScriptTest, InstanceHeadSequenceAndVolume) {
  // This is the first sequence of the test, so it has index 0. The log line checked after it is
  // assigned depends on that.
  const ztval sixty = Call("sequence_create");
  Set(sixty, "length", N(60));
  ValueToSequence(sixty)->SetName("seq_sixty");
  CSequenceInstance* native = CreateSequenceInstance();
  const ztval instance = MakeObjectValue(native);
  EXPECT_EQ(Get(instance, "sequence"), I(-1));
  Set(instance, "headPosition", N(500));
  EXPECT_EQ(Get(instance, "headPosition"), N(500));  // no sequence: no upper bound
  Set(instance, "sequence", S("seq_sixty"));
  EXPECT_EQ(Get(instance, "sequence"), sixty);
  // Assigning the sequence with index 0 works and is also logged, once.
  EXPECT_EQ(log_->Count("setting sequence ID 0!!!"), 1);
  Set(instance, "headPosition", N(500));
  // With a sequence of length 60 the head is held to 0..60, so 500 becomes 60. The previous
  // position moves with it, so the jump doesn't look like playback across the frames in between.
  EXPECT_EQ(native->state.head_position, 60);
  EXPECT_EQ(native->state.previous_head_position, 60);
  Set(instance, "headPosition", N(-3));
  EXPECT_EQ(Get(instance, "headPosition"), N(0));
  EXPECT_EQ(native->state.previous_head_position, 0);
  // The head is already at 0, so this shows that NaN doesn't end up in it, not which way it was
  // turned aside.
  Set(instance, "headPosition", N(kNaN));
  EXPECT_EQ(Get(instance, "headPosition"), N(0));
  // -1 and a handle of nothing leave the sequence; other values raise.
  Set(instance, "sequence", I(-1));
  Set(instance, "sequence", Call("animcurve_create"));
  EXPECT_EQ(Get(instance, "sequence"), sixty);
  // One line for -1 and one for the handle of another kind. Both leave the sequence set, so -1
  // can't be used to detach it.
  EXPECT_EQ(log_->Count("sequence property - specified sequence does not exist"), 2);
  EXPECT_EQ(SetThrows(instance, "sequence", S("nope")), "Error: value was not an asset ref");
  EXPECT_EQ(SetThrows(instance, "sequence", I(3)), "Error: value was not an asset ref");
  // Only the sign counts: 0 and above give 1, below 0 gives -1. NaN is not "0 or above", so it
  // gives -1 as well. The size of the value is dropped, which is why 0.2 reads as 1.
  for (const auto& [write, read] : std::vector<std::pair<double, double>>{{0.2, 1}, {0, 1}, {-7, -1}, {kNaN, -1}}) {
    Set(instance, "headDirection", N(write));
    EXPECT_EQ(Get(instance, "headDirection"), N(read)) << write;
  }
  Set(instance, "volume", N(kNaN));
  EXPECT_EQ(Get(instance, "volume"), N(0));
  Set(instance, "speed_scale", N(-0.5));
  EXPECT_EQ(Get(instance, "speed_scale"), N(-0.5));
  EXPECT_EQ(Get(instance, "paused"), MakeBoolValue(false));
  EXPECT_EQ(Get(instance, "elementID"), I(-1));
  EXPECT_EQ(Get(instance, "event_data"), kUndefinedValue);
  // The list is filled by an evaluation, and none has run yet.
  EXPECT_EQ(Length(Get(instance, "activeTracks")), 0u);
  // Read-only: the accessors have no setter.
  EXPECT_EQ(AccessorOf("[[ZTSequenceInstance]]", "paused")->setter(), nullptr);
  EXPECT_EQ(AccessorOf("[[ZTSequenceInstance]]", "async_load")->setter(), nullptr);
}

// ---- Tracks and keyframes

TEST_F(SequenceScriptTest, TrackNamesFlagsAndLinks) {
  const ztval real = Track(3);
  Set(real, "name", S("position"));
  // subType is worked out from the name. "position" gives 14 and a name that isn't known gives 0,
  // so renaming a track can change what it drives.
  EXPECT_EQ(Get(real, "subType"), I(14));
  Set(real, "name", S("nothing"));
  EXPECT_EQ(Get(real, "subType"), I(0));
  const ztval graphic = Track(1);
  Set(graphic, "visible", MakeBoolValue(false));
  Set(graphic, "enabled", MakeBoolValue(true));
  // The raw field is checked besides the properties, so a change in what the bits mean is noticed
  // even if getter and setter still agree with each other.
  EXPECT_EQ(TrackOf(graphic)->flags, 2);
  EXPECT_EQ(Get(graphic, "visible"), MakeBoolValue(false));
  EXPECT_EQ(Get(graphic, "enabled"), MakeBoolValue(true));
  // Stored as given: negative values are allowed and no range applies.
  Set(graphic, "traits", I(-9));
  EXPECT_EQ(Get(graphic, "traits"), I(-9));
  // A link by an id no live track has.
  TrackOf(graphic)->flags |= kTrackLinked;
  // The flag alone doesn't make a link. The id is looked up among the live tracks, and when
  // nothing is found the track reads as unlinked and uses its own keyframes.
  TrackOf(graphic)->linkedTrackId = 1 << 30;
  EXPECT_EQ(Get(graphic, "linked"), MakeBoolValue(false));
  EXPECT_EQ(Get(graphic, "linkedTrack"), I(-1));
  const ztval keyframe = Keyframe(1, 2);
  Set(graphic, "keyframes", Array({keyframe}));
  EXPECT_EQ(Element(Get(graphic, "keyframes"), 0), keyframe);
  // A live link: the keyframes read and written are the linked track's.
  const ztval target = Track(1);
  // Links go by trackId and not by pointer, so a target that disappears simply stops being found.
  TrackOf(graphic)->linkedTrackId = TrackOf(target)->trackId;
  EXPECT_EQ(Get(graphic, "linkedTrack"), target);
  // The target has no keyframes yet. The track's own keyframe is hidden by the link, so the getter
  // must not fall back to it.
  EXPECT_EQ(Length(Get(graphic, "keyframes")), 0u);
  Set(graphic, "keyframes", Array({keyframe}));
  EXPECT_EQ(Element(Get(target, "keyframes"), 0), keyframe);
  // Keyframes of another kind, a track without a store, a value that is no array.
  EXPECT_EQ(SetThrows(Track(4), "keyframes", Array({Keyframe(3, 0)})),
            "Error: Invalid value found in keyframe array passed to keyframes property");
  // A type 11 track has nowhere to put keyframes, so even an empty array raises. Reading the same
  // property gives -1.
  EXPECT_EQ(SetThrows(Track(11), "keyframes", Array({})), "Error: Track data is corrupted");
  EXPECT_EQ(SetThrows(Track(1), "keyframes", N(3)), "TypeError: type error");
  // interpolation is held to 0 and 1 on each parameter kind.
  for (const int32_t type : {3, 4, 19}) {
    const ztval track = Track(type);
    Set(track, "interpolation", I(1));
    // 2 is refused and logged, and the 1 written just before stays. One refusal for each of the
    // three kinds gives the three log lines counted below.
    Set(track, "interpolation", I(2));
    EXPECT_EQ(Get(track, "interpolation"), I(1));
  }
  EXPECT_EQ(log_->Count("Trying to set interpolation property of track to out-of-bounds value 2"), 3);
}

TEST_F(SequenceScriptTest, SubTracksKeepTheArrayOrderAndNeverTurnCyclic) {
  const ztval group = Track(11);
  const ztval a = Track(1), b = Track(11), c = Track(3);
  // Sub-tracks are appended, so the order read is the order written, unlike the track list of a
  // sequence.
  Set(group, "tracks", Array({a, b, c}));
  const ztval read = Get(group, "tracks");
  ASSERT_EQ(Length(read), 3u);
  const ztval written[] = {a, b, c};
  for (uint64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Element(read, i), written[i]);
    // Each write also sets the parent of every entry. The ancestor check for later writes depends
    // on that link.
    EXPECT_EQ(TrackOf(Element(read, i))->parent, TrackOf(group));
  }
  // A number is ignored without an error here, while the same write on a sequence raises a
  // TypeError.
  Set(group, "tracks", N(7));
  EXPECT_EQ(Length(Get(group, "tracks")), 3u);
  // The track itself, an ancestor (the group holds b), or a track named twice: refused at that entry.
  const ztval inner = Track(11);
  // The tree is now group, then b, then inner. The rows below try to close this chain into a loop
  // at different places.
  Set(b, "tracks", Array({inner}));
  struct Row {
    ztval receiver;
    std::vector<ztval> tracks;
    int entry;
  };
  // One entry whose tree holds another: b holds inner, so inner after b would link b's sub-track to b.
  const ztval other = Track(11);
  // The number is the entry the error must name. Group in its own list fails at 1, after a has
  // passed. Inner can't take group or b, which are above it. For other, b and inner clash
  // whichever comes first: after inner, b fails at 1 because its tree holds inner; before inner, b
  // itself fails at 0 because a later entry lies in its tree.
  const Row rows[] = {{group, {a, group}, 1},  {inner, {a, group}, 1},  {inner, {b}, 0},
                      {group, {a, c, a}, 2},   {group, {a, S("t")}, 1}, {other, {inner, b}, 1},
                      {other, {b, inner}, 0}};
  for (const Row& row : rows) {
    EXPECT_EQ(SetThrows(row.receiver, "tracks", Array(row.tracks)),
              "Error: Entry " + std::to_string(row.entry) + " in array passed to tracks property is not a track");
  }
  // No refused write may leave anything half linked, neither in a list that had tracks nor in one
  // that was empty.
  EXPECT_EQ(Length(Get(group, "tracks")), 3u);
  EXPECT_EQ(Length(Get(inner, "tracks")), 0u);
  EXPECT_EQ(Length(Get(other, "tracks")), 0u);
  // A sequence makes the same check across the trees of its entries, with the same message.
  EXPECT_EQ(SetThrows(Call("sequence_create"), "tracks", Array({inner, b})),
            "Error: Entry 1 in array passed to tracks property is not a track");
  Set(group, "tracks", Array({}));
  EXPECT_EQ(Length(Get(group, "tracks")), 0u);
}

TEST_F(SequenceScriptTest, ClipMaskPartsAreTracksOfTheirKind) {
  const ztval clip = Track(8);
  const ztval mask = Track(9), subject = Track(10);
  // -1 and undefined are refused like a wrong kind, so these writes can't take a mask away again
  // once it is set; assigning another one replaces it.
  for (const ztval bad : {I(-1), kUndefinedValue, subject, Track(1)}) {
    EXPECT_EQ(SetThrows(clip, "mask", bad), "TypeError: Attempting to set mask track to an invalid value");
  }
  // The two places aren't interchangeable: the mask must be of type 9 and the subject of type 10.
  EXPECT_EQ(SetThrows(clip, "subject", mask), "TypeError: Attempting to set subject track to an invalid value");
  Set(clip, "mask", mask);
  Set(clip, "subject", subject);
  EXPECT_EQ(Get(clip, "mask"), mask);
  EXPECT_EQ(Get(clip, "subject"), subject);
  // A mask whose tree holds the clip mask would make the walks endless.
  const ztval holder = Track(9);
  // Holder, of the right kind for a mask, now has the clip mask below it. Looking at the kind
  // alone would let this loop through.
  Set(holder, "tracks", Array({clip}));
  EXPECT_EQ(SetThrows(clip, "mask", holder), "TypeError: Attempting to set mask track to an invalid value");
  EXPECT_EQ(Get(clip, "mask"), mask);
  // So would a mask whose siblings lead to the clip mask: the walks follow the mask as a list.
  const ztval sibling = Track(9);
  // Tracks are put at the front, so the list runs sibling, then clip. Following sibling along its
  // list therefore reaches the clip mask, which is refused as a loop.
  Set(Call("sequence_create"), "tracks", Array({clip, sibling}));
  EXPECT_EQ(SetThrows(clip, "mask", sibling), "TypeError: Attempting to set mask track to an invalid value");
  // And a list that puts the clip mask after its own mask.
  EXPECT_EQ(SetThrows(Call("sequence_create"), "tracks", Array({clip, mask})),
            "Error: Entry 0 in array passed to tracks property is not a track");
}

TEST_F(SequenceScriptTest, KeyframesNarrowTheirTimesAndSortTheirChannelsOnRead) {
  const ztval track = Track(3);
  const ztval early = Keyframe(3, 1), late = Keyframe(3, 9);
  // Both keyframes are in the list before one of them is moved far behind the other. The list
  // isn't sorted again when a frame changes.
  Set(track, "keyframes", Array({early, late}));
  Set(early, "frame", N(1e30));
  EXPECT_EQ(Real(Get(early, "frame")), 1.0000000150474662e+30);
  EXPECT_EQ(Element(Get(track, "keyframes"), 0), early);  // stays where it was
  // Times are kept in single precision, so a script that compares the value it wrote with the
  // value it reads may find them different.
  Set(early, "length", N(0.1));
  EXPECT_EQ(Real(Get(early, "length")), 0.10000000149011612);
  Set(early, "stretch", MakeBoolValue(true));
  Set(early, "disabled", I(1));
  EXPECT_EQ(Get(early, "stretch"), MakeBoolValue(true));
  EXPECT_EQ(Get(early, "disabled"), MakeBoolValue(true));

  const ztval three = Key(3, 3), one = Key(3, 1), two = Key(3, 2);
  // Written as 3, 1, 2, read as 1, 2, 3.
  Set(late, "channels", Array({three, one, two}));
  const ztval sorted = Get(late, "channels");
  EXPECT_EQ(Element(sorted, 0), one);
  EXPECT_EQ(Element(sorted, 1), two);
  EXPECT_EQ(Element(sorted, 2), three);
  // The native list still starts with channel 3, even after a sorted read. The getter sorts what
  // it returns and leaves the keyframe as it was written.
  const auto* native = TaggedCast<KeyframeBase>(ValueAsObject(late));
  EXPECT_EQ(native->channels[0]->channel, 3);
  // The sort follows a payload's channel when it changes.
  Set(three, "channel", I(0));
  EXPECT_EQ(Element(Get(late, "channels"), 0), three);
  // Two payloads of one channel: both stay, the later found for the channel.
  const ztval first = Key(3, 0), second = Key(3, 0);
  // Duplicate channels are legal. A script sees both payloads, but the lookup by channel finds the
  // second, so the one written later wins.
  Set(late, "channels", Array({first, second}));
  EXPECT_EQ(Length(Get(late, "channels")), 2u);
  EXPECT_EQ(native->PayloadOfChannel(0), ValueAsObject(second));
  // A track is an object but not a payload, so it is refused by its position. The previous two
  // payloads stay, as the last check shows.
  EXPECT_EQ(SetThrows(late, "channels", Array({first, Track(1)})),
            "Error: Entry 1 in array passed to channels property is not an keyframe channel");
  const std::string not_array = SetThrows(late, "channels", N(2));
  EXPECT_NE(not_array.find("'v'"), std::string::npos) << not_array;
  EXPECT_NE(not_array.find("SET_channels"), std::string::npos) << not_array;
  EXPECT_EQ(Length(Get(late, "channels")), 2u);
}

// ---- Keys

TEST_F(SequenceScriptTest, AssetKeysStoreOnlyPresentAssets) {
  // These three fill indexes 0 to 2 so that the next sprite is 3, the number that 3.7 truncates
  // to.
  SpriteResource();
  SpriteResource();
  SpriteResource();
  const int32_t sprite = SpriteResource();  // index 3
  const ztval graphic = Key(1);
  EXPECT_EQ(Get(graphic, "spriteIndex"), I(-1));
  Set(graphic, "spriteIndex", I(9));  // no such sprite
  Set(graphic, "spriteIndex", I(-1));
  EXPECT_EQ(Get(graphic, "spriteIndex"), I(-1));
  // Taken after the writes of 9 and -1, so just the notice for 3.7 is counted.
  const int before = Deprecations();
  Set(graphic, "spriteIndex", N(3.7));
  EXPECT_EQ(Deprecations() - before, 1);
  EXPECT_EQ(Get(graphic, "spriteIndex"), SpriteIndexToRef(sprite));
  // -1 is ignored and doesn't clear the key: the sprite stays.
  Set(graphic, "spriteIndex", I(-1));
  EXPECT_EQ(Get(graphic, "spriteIndex"), SpriteIndexToRef(sprite));
  // -2 raises although -1 is ignored, and so do a string, undefined and a boolean. These fail
  // while the argument is converted, which is why the setter's name is in the message.
  for (const ztval bad : {I(-2), S("spr"), kUndefinedValue, MakeBoolValue(true)}) {
    const std::string thrown = SetThrows(graphic, "spriteIndex", bad);
    EXPECT_NE(thrown.find("'SET_spriteIndex'"), std::string::npos) << thrown;
    EXPECT_NE(thrown.find("value was not an asset ref"), std::string::npos) << thrown;
  }
  const ztval instance = Key(14);
  const int32_t object = ObjectResource();
  Set(instance, "objectIndex", GetObjectAssetValue(object));
  EXPECT_EQ(Get(instance, "objectIndex"), GetObjectAssetValue(object));
  Set(instance, "objectIndex", Call("sequence_create"));  // a handle of another kind names no object
  EXPECT_EQ(Get(instance, "objectIndex"), GetObjectAssetValue(object));
  // Without particle systems an index names nothing: writes change nothing, reads give -1.
  const ztval particle = Key(18);
  Set(particle, "particleSystemIndex", I(0));
  EXPECT_EQ(Get(particle, "particleSystemIndex"), I(-1));
  // Fonts: converted in the body, stored without a table check.
  const ztval text = Key(17);
  EXPECT_EQ(SetThrows(text, "fontIndex", S("fnt")), "Error: value was not an asset ref");
  // 5 is kept although this test made no font. It is read from the native key because the write
  // itself is what is being checked.
  Set(text, "fontIndex", I(5));
  EXPECT_EQ(TaggedCast<CTextTrackKey>(ValueAsObject(text))->fontIndex, 5);
}

TEST_F(SequenceScriptTest, SequenceTextAndPlainKeys) {
  const ztval sequence = Call("sequence_create");
  const ztval key = Key(7);
  Set(key, "sequence", sequence);
  EXPECT_EQ(Get(key, "sequence"), sequence);
  // -1 gets as far as the setter's own check and gives the message about the property. The 0 below
  // fails earlier, in argument conversion, so its message names the setter instead, even though a
  // sequence with index 0 exists.
  EXPECT_EQ(SetThrows(key, "sequence", I(-1)),
            "Error: Invalid sequence passed to sequence property of keyframe channel");
  EXPECT_EQ(Get(key, "sequence"), sequence);
  EXPECT_NE(SetThrows(key, "sequence", I(0)).find("'SET_sequence'"), std::string::npos);

  const ztval text = Key(17);
  auto* native = TaggedCast<CTextTrackKey>(ValueAsObject(text));
  // Horizontal alignment is in the low byte and vertical in the next one. Bit 16 belongs to
  // neither and is planted to see what a write does with it.
  native->alignment = 1 | 1 << 16;
  Set(text, "alignmentV", I(2));
  EXPECT_EQ(Get(text, "alignmentH"), I(1));
  EXPECT_EQ(Get(text, "alignmentV"), I(2));
  // 2 in the second byte and the old 1 in the first give 0x201. The planted bit 16 is gone, so a
  // write keeps just the two bytes.
  EXPECT_EQ(native->alignment, 0x201);
  // Only the low 8 bits of 0x1FF fit, giving 0xFF. Without the mask the ninth bit would spill into
  // the vertical byte and turn its 2 into 3.
  Set(text, "alignmentH", I(0x1FF));
  EXPECT_EQ(native->alignment, 0x2FF);
  EXPECT_EQ(ValueAsString(Get(text, "text"))->view(), "");
  // The string is 5 bytes long with a zero byte in the middle. The key keeps text up to the first
  // zero, so the rest is lost.
  Set(text, "text", MakeStringValue(QXString::FromStringView("ab\0cd", 5)));
  EXPECT_EQ(ValueAsString(Get(text, "text"))->view(), "ab");
  Set(text, "wrap", MakeBoolValue(true));
  EXPECT_EQ(Get(text, "wrap"), MakeBoolValue(true));

  // These properties give back exactly what was written. No table is consulted, so even soundIndex
  // -4 is kept.
  const struct {
    int32_t type;
    const char* key;
    ztval write;
  } rows[] = {{2, "soundIndex", I(-4)}, {2, "emitterIndex", I(7)}, {2, "playbackMode", I(1)},
              {13, "imageIndex", I(12)}, {5, "value", MakeBoolValue(true)}};
  for (const auto& row : rows) {
    const ztval payload = Key(row.type);
    Set(payload, row.key, row.write);
    EXPECT_EQ(Get(payload, row.key), row.write) << row.key;
  }
  const ztval string_key = Key(6);
  Set(string_key, "value", S("hello"));
  EXPECT_EQ(ValueAsString(Get(string_key, "value"))->view(), "hello");
}

TEST_F(SequenceScriptTest, ColourKeysReadAlphaFirstAndClampTheirComponents) {
  const ztval key = Key(4);
  auto* native = TaggedCast<CColorTrackKey>(ValueAsObject(key));
  // The highest byte is alpha: 128 / 255 is about 0.50196. The lowest bytes are red and green,
  // both 0, and the third is blue, 255. The array therefore starts with about 0.502 and ends with
  // 1.
  native->colour = 0x80FF0000u;  // bytes 0, 0, 255, 128
  EXPECT_EQ(Reals(Get(key, "color")), (std::vector<double>{0.501960813999176, 0, 0, 1}));
  EXPECT_EQ(Reals(Get(key, "colour")), Reals(Get(key, "color")));
  struct Row {
    ztval write;
    uint32_t colour;
  };
  // Components are clamped to 0..1, multiplied by 255 and cut off, not rounded: 0.5 gives 127.5
  // and so 0x7F, 0.25 gives 63.75 and so 0x3F. 1.5 counts as 1, and -1 and NaN as 0. A plain
  // number is taken as the packed colour itself, so 255 is full red with alpha 0, and -1 sets
  // every bit.
  const Row rows[] = {
      {Array({N(1), N(1), N(0), N(0)}), 0xFF0000FFu},
      {Array({N(1.5), N(1.5), N(-1), N(0.5)}), 0xFF7F00FFu},
      {Array({N(kNaN), N(0.25), N(0.5), N(1)}), 0x00FF7F3Fu},
      {N(255), 0x000000FFu},
      {I(-1), 0xFFFFFFFFu},
  };
  for (const Row& row : rows) {
    // Both curve fields are filled before each write, because a colour write has to detach the key
    // from its curves. A leftover curve would otherwise go on deciding the colour.
    native->curveIndex = 3;
    native->embeddedCurveIndex = 4;
    Set(key, "colour", row.write);
    EXPECT_EQ(native->colour, row.colour);
    EXPECT_EQ(native->curveIndex, -1);
    EXPECT_EQ(native->embeddedCurveIndex, -1);
  }
  // The array a read gives writes back to the same colour.
  native->colour = 0x12345678u;
  // Writes cut fractions off, so a component read a hair too low would lose one step on each round
  // trip. The four different bytes also show that the order isn't mixed up.
  Set(key, "color", Get(key, "color"));
  EXPECT_EQ(native->colour, 0x12345678u);
  // An array that is too short is an Error, while an object that isn't an array is a TypeError.
  EXPECT_EQ(SetThrows(key, "color", Array({N(1), N(1), N(1)})), "Error: Invalid array passed to color property");
  EXPECT_EQ(SetThrows(key, "color", Call("sequence_create")), "TypeError: Invalid array passed to color property");
  EXPECT_EQ(SetThrows(key, "color", Array({N(1), N(1), S("x"), N(1)})), "Error: expected double");
  // The components must be held as reals; an integer 1 is refused and not converted.
  EXPECT_EQ(SetThrows(key, "color", Array({N(1), N(1), I(1), N(1)})), "Error: expected double");
  // All components are checked before the colour is stored, so a bad third one doesn't leave the
  // first two applied.
  EXPECT_EQ(native->colour, 0x12345678u);
}

TEST_F(SequenceScriptTest, CurvesOfRealAndColourKeys) {
  const ztval curve = Call("animcurve_create");
  const int32_t index = ValueToAnimCurve(curve)->index();
  const ztval real = Key(3);
  auto* native = TaggedCast<CRealTrackKey>(ValueAsObject(real));
  EXPECT_EQ(Get(real, "curve"), I(-1));
  Set(real, "curve", curve);
  EXPECT_EQ(Get(real, "curve"), curve);
  EXPECT_EQ(native->curveIndex, index);
  // While the key refers to a curve, -1 raises and leaves the curve in place.
  EXPECT_EQ(SetThrows(real, "curve", I(-1)), "Error: Invalid curve passed to curve property of keyframe channel");
  EXPECT_EQ(native->curveIndex, index);
  // Writing a plain value drops the curve, so the key gives the number just written. The curve
  // then reads -1.
  Set(real, "value", N(0.1));
  EXPECT_EQ(Real(Get(real, "value")), 0.10000000149011612);
  EXPECT_EQ(Get(real, "curve"), I(-1));
  native->embeddedCurveIndex = 5;
  Set(real, "curve", I(-1));  // no referenced curve: both cleared
  EXPECT_EQ(native->embeddedCurveIndex, -1);
  // An embedded curve takes the embedded place.
  ValueToAnimCurve(curve)->embedded = true;
  // The embedded flag on the curve decides which of the two fields takes the index, and the other
  // is reset to -1, so a key doesn't refer to two curves at once.
  Set(real, "curve", curve);
  EXPECT_EQ(native->embeddedCurveIndex, index);
  EXPECT_EQ(native->curveIndex, -1);
  // The flag is put back so that the colour key below is given an ordinary curve.
  ValueToAnimCurve(curve)->embedded = false;

  const ztval colour = Key(4);
  // Colour keys treat -1 the other way round from real keys: without a curve it raises, and with
  // one it is accepted and changes nothing.
  EXPECT_EQ(SetThrows(colour, "curve", I(-1)), "Error: Invalid curve passed to curve property of keyframe channel");
  Set(colour, "curve", curve);
  Set(colour, "curve", I(-1));  // keeps its curve
  EXPECT_EQ(Get(colour, "curve"), curve);
}

TEST_F(SequenceScriptTest, MessagesAndMoments) {
  const ztval key = Key(15);
  Set(key, "events", Array({S("a"), S("b")}));
  const ztval all = Get(key, "events");
  ASSERT_EQ(Length(all), 2u);
  EXPECT_EQ(ValueAsString(Element(all, 1))->view(), "b");
  // Each read builds a new array. A script that edits the array it got back changes nothing in the
  // key until it assigns the array.
  EXPECT_NE(all, Get(key, "events"));
  EXPECT_EQ(ValueAsString(ReadEntry(key, "[[SequenceMessageEventKeyframeData]]", "events", I(1)))->view(), "b");
  EXPECT_EQ(ReadEntryThrows(key, "[[SequenceMessageEventKeyframeData]]", "events", I(2)),
            "Error: Trying to access entry 2 in an array with 2 elements");
  // Values that aren't arrays are passed over and both events stay, as the length check after the
  // next write confirms.
  for (const ztval ignored : {N(3), kUndefinedValue}) Set(key, "events", ignored);
  // The valid "a" at entry 0 must not be taken over when entry 1 is refused.
  EXPECT_EQ(SetThrows(key, "events", Array({S("a"), N(5)})),
            "Error: Entry 1 in array passed to events property is not a string");
  EXPECT_EQ(Length(Get(key, "events")), 2u);
  Set(key, "events", Array({}));
  EXPECT_EQ(Length(Get(key, "events")), 0u);
  // The setter takes no arity check: no argument reads as undefined.
  EXPECT_EQ(CallSetterThrows("[[SequenceMessageEventKeyframeData]]", "events", key, 0, nullptr), "");

  const ztval moment = Key(16);
  EXPECT_EQ(Get(moment, "event"), I(-1));
  EXPECT_EQ(SetThrows(moment, "event", N(4)), "TypeError: expected function");
  // Any function will do, so a builtin serves. The key keeps the function itself, and scriptIndex
  // stays -1.
  const ztval function = Global("sequence_create");
  Set(moment, "event", function);
  EXPECT_EQ(Get(moment, "event"), function);
  EXPECT_EQ(TaggedCast<CMomentEventKey>(ValueAsObject(moment))->scriptIndex, -1);
}

// ---- Evaluation nodes

class NodeTest : public SequenceScriptTest {
 protected:
  // A node of a track of the type, as the evaluation leaves one, and its script object.
  ztval Node(int32_t type) {
    // Only the track is filled in. Its type decides which asset and text properties the node
    // answers, and everything else keeps its starting value.
    auto* node = new TrackEvalNode();
    node->track = TrackOf(Track(type));
    nodes_.push_back(node);
    return MakeObjectValue(node);
  }
  static TrackEvalNode* NodeOf(ztval v) { return TaggedCast<TrackEvalNode>(ValueAsObject(v)); }
  std::vector<TrackEvalNode*> nodes_;
};

TEST_F(NodeTest, TransformWritesRebuildTheNodesOwnMatrix) {
  const ztval gain = Node(2);
  Set(gain, "gain", N(0.1));
  EXPECT_EQ(Real(Get(gain, "gain")), 0.10000000149011612);
  // Untouched, the matrix is sixteen zeros until something builds it.
  EXPECT_EQ(Reals(Get(gain, "matrix")), std::vector<double>(16, 0.0));
  struct Row {
    std::vector<std::pair<const char*, double>> writes;
    std::vector<std::pair<int, double>> elements;
  };
  // Each row starts from a new node. The origin is multiplied by the scale before it is taken off
  // the position: with posy -3, yorigin 1 and scaley 4, element 13 is -3 - 1 * 4 = -7. For 90
  // degrees the cosine is worked out in single precision, so it comes out as a tiny negative
  // number and not as 0.
  const Row rows[] = {
      {{{"scalex", 2}}, {{0, 2}, {1, 0}, {5, 1}, {10, 1}, {12, 0}, {15, 1}}},
      {{{"xorigin", 10}, {"posx", 5}}, {{12, -5}, {13, 0}, {0, 1}}},
      {{{"rotation", 90}}, {{1, -1}, {4, 1}, {0, -4.371138828673793e-08}, {5, -4.371138828673793e-08}}},
      {{{"posy", -3}, {"yorigin", 1}, {"scaley", 4}}, {{13, -7}, {5, 4}}},
  };
  for (const Row& row : rows) {
    const ztval node = Node(1);
    for (const auto& [key, value] : row.writes) Set(node, key, N(value));
    const std::vector<double> matrix = Reals(Get(node, "matrix"));
    for (const auto& [i, value] : row.elements) EXPECT_EQ(matrix[i], value) << row.writes[0].first << " " << i;
    // Transform writes rebuild the matrix but leave no mark in setMask. Writing the matrix itself
    // does, as checked further down.
    EXPECT_EQ(NodeOf(node)->setMask, 0u);
  }
  // A written matrix stands until the next transform write, which builds from the fields again.
  const ztval node = Node(1);
  // Gives the node a position that has to survive the matrix write and turn up again in the
  // rebuilt matrix.
  Set(node, "posx", N(5));
  std::vector<ztval> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back(N(i + 0.5));
  Set(node, "matrix", Array(sixteen));
  EXPECT_EQ(Reals(Get(node, "matrix"))[3], 3.5);
  // Writing a matrix isn't worked back into position, scale or rotation, so the fields and the
  // matrix may disagree until the next transform write.
  EXPECT_EQ(Get(node, "posx"), N(5));
  EXPECT_EQ(NodeOf(node)->setMask, uint64_t{1} << 8 | uint64_t{1} << 14 | uint64_t{1} << 15);
  // Even an unchanged value triggers the rebuild. The result is the identity with posx 5 in
  // element 12, and nothing of the written matrix is left.
  Set(node, "posy", N(0));
  EXPECT_EQ(Reals(Get(node, "matrix")), (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}));
  // Bad matrices: the length first, then element by element.
  sixteen.pop_back();
  EXPECT_EQ(SetThrows(node, "matrix", Array(sixteen)), "Error: Invalid array passed to matrix property");
  // Two more elements make 17, so one too many is refused just as 15 was.
  sixteen.push_back(N(1));
  sixteen.push_back(N(1));
  EXPECT_EQ(SetThrows(node, "matrix", Array(sixteen)), "Error: Invalid array passed to matrix property");
  sixteen.pop_back();
  // Sixteen elements pass the length check, so the failure comes in the middle of the copy.
  // Elements 0 to 2 are already replaced (element 2 reads 2.5) and element 3 keeps its 0. A
  // refused matrix can therefore be partly written, unlike a refused colour key.
  sixteen[3] = S("x");
  // Cleared so that the check below can tell that a failed write doesn't mark the matrix as set.
  NodeOf(node)->setMask = 0;
  EXPECT_EQ(SetThrows(node, "matrix", Array(sixteen)), "Error: expected double");
  EXPECT_EQ(Reals(Get(node, "matrix"))[2], 2.5);
  EXPECT_EQ(Reals(Get(node, "matrix"))[3], 0);
  EXPECT_EQ(NodeOf(node)->setMask, 0u);
  const std::string not_array = SetThrows(node, "matrix", N(1));
  EXPECT_NE(not_array.find("'SET_matrix'"), std::string::npos) << not_array;
  EXPECT_NE(not_array.find("type error"), std::string::npos) << not_array;
  // Image channels say they were given.
  Set(node, "imageindex", N(3));
  Set(node, "imagespeed", N(0.5));
  // Each of the two image properties sets a bit of its own. This is apart from setMask, which they
  // aren't checked against here.
  EXPECT_EQ(NodeOf(node)->frameValueFlags, 0xC);
  // Setters need their value.
  const std::string arity = CallSetterThrows("[[SequenceEvalNode]]", "posx", node, 0, nullptr);
  EXPECT_NE(arity.find("SET_posx"), std::string::npos) << arity;
  const std::string bad = SetThrows(node, "posx", S("left"));
  EXPECT_NE(bad.find("'v'"), std::string::npos) << bad;
}

TEST_F(NodeTest, ColoursReadAlphaFirstUnderEitherSpelling) {
  const ztval node = Node(1);
  struct Row {
    ztval write;
    std::vector<double> read;  // alpha, red, green, blue
  };
  // A number is a packed colour with alpha in its highest byte: 16777215 is 0x00FFFFFF, so alpha
  // is 0 and the other three are 1. An array already has the order in which it is read back.
  const Row rows[] = {
      {I(16777215), {0, 1, 1, 1}},
      {I(-1), {1, 1, 1, 1}},
      {I(0x80FF0000), {0.501960813999176, 0, 0, 1}},
      {Array({N(0.5), N(1.0), N(0.25), N(0.0)}), {0.5, 1, 0.25, 0}},
  };
  for (const char* spelling : {"colormultiply", "colourmultiply", "coloradd", "colouradd"}) {
    for (const Row& row : rows) {
      Set(node, spelling, row.write);
      EXPECT_EQ(Reals(Get(node, spelling)), row.read) << spelling;
    }
  }
  // Written under one spelling and read under the other, which proves that both lead to the same
  // field and not to two fields that behave alike.
  Set(node, "colourmultiply", Array({N(0.25), N(0.5), N(0.75), N(1)}));
  EXPECT_EQ(Reals(Get(node, "colormultiply")), (std::vector<double>{0.25, 0.5, 0.75, 1}));
  // The native field has alpha last, while scripts see it first. The getter and setter each turn
  // the order round, so changing just one of them would shift the components on every round trip.
  const float* stored = NodeOf(node)->colormultiply;
  EXPECT_EQ(std::vector<float>(stored, stored + 4), (std::vector<float>{0.5f, 0.75f, 1.0f, 0.25f}));
  Set(node, "colormultiply", Get(node, "colormultiply"));
  EXPECT_EQ(Reals(Get(node, "colormultiply")), (std::vector<double>{0.25, 0.5, 0.75, 1}));
  // One bit for each of the two colours, not for each spelling. Both are set because the loop
  // above wrote both colours.
  EXPECT_EQ(NodeOf(node)->setMask, uint64_t{1} << 9 | uint64_t{1} << 10);
  // An index counts in script order, so 0 is alpha and 3 is blue.
  EXPECT_EQ(ReadEntry(node, "[[SequenceEvalNode]]", "colormultiply", I(0)), N(0.25));
  EXPECT_EQ(ReadEntry(node, "[[SequenceEvalNode]]", "colormultiply", I(3)), N(1));
  EXPECT_EQ(Length(ReadEntry(node, "[[SequenceEvalNode]]", "colormultiply", I(INT32_MIN))), 4u);
  // -1 is out of range like 4. Only INT32_MIN asks for the whole array.
  for (const int32_t index : {4, -1}) {
    EXPECT_EQ(ReadEntryThrows(node, "[[SequenceEvalNode]]", "coloradd", I(index)),
              "Error: trying to access index " + std::to_string(index) + " from an array with 4 elements");
  }
  EXPECT_EQ(SetThrows(node, "colormultiply", Array({N(1)})), "Error: Invalid array passed to colorMultiply property");
  EXPECT_EQ(SetThrows(node, "coloradd", Call("sequence_create")),
            "TypeError: Invalid array passed to colorAdd property");
  EXPECT_EQ(SetThrows(node, "coloradd", Array({N(1), N(1), I(1), N(1)})), "Error: expected double");
  EXPECT_EQ(SetThrows(node, "coloradd", S("red")).find("Error"), 0u);
}

TEST_F(NodeTest, EachTrackTypeAnswersForItsOwnAssetsAndTextValues) {
  const ztval graphic = Node(1);
  // 0 could be a real index, so the -1 expected for each property has to come from the track's
  // type and not from an empty field.
  NodeOf(graphic)->assetValue = 0;
  for (const char* key : {"emitterIndex", "soundIndex", "particleSystemID", "instanceID", "sequenceID", "sequence"}) {
    EXPECT_EQ(Get(graphic, key), I(-1)) << key;
  }
  const ztval audio = Node(2);
  // One pair of fields serves every track type with its own meaning. For type 2 the first is the
  // emitter and the second the sound, and spriteIndex answers -1 whatever they hold.
  NodeOf(audio)->assetValue = 4;
  NodeOf(audio)->assetValue2 = 9;
  EXPECT_EQ(Get(audio, "emitterIndex"), I(4));
  EXPECT_EQ(Get(audio, "soundIndex"), I(9));
  EXPECT_EQ(Get(audio, "spriteIndex"), I(-1));
  const ztval instance = Node(14);
  NodeOf(instance)->assetValue = 1;
  // The id is given only while assetValue is not 0. Once that is cleared, the getter answers -1
  // although the id is still stored here.
  NodeOf(instance)->assetValue2 = 100007;
  EXPECT_EQ(Get(instance, "instanceID"), I(100007));
  NodeOf(instance)->assetValue = 0;
  EXPECT_EQ(Get(instance, "instanceID"), I(-1));
  const ztval nested = Node(7);
  const ztval sequence = Call("sequence_create");
  NodeOf(nested)->assetValue = ValueToSequence(sequence)->index();
  EXPECT_EQ(Get(nested, "sequenceID"), sequence);
  EXPECT_EQ(Get(nested, "sequence"), sequence);
  // The index is looked up at each read, so one that names no sequence gives -1 and not a dead
  // handle.
  NodeOf(nested)->assetValue = 77;
  EXPECT_EQ(Get(nested, "sequence"), I(-1));

  // A text property written on another type of track is dropped without an error. It must not
  // reach the shared asset field, where it would be read as an index.
  Set(graphic, "frameSizeX", N(40));
  EXPECT_EQ(Get(graphic, "frameSizeX"), N(-1));
  EXPECT_EQ(NodeOf(graphic)->assetValue, 0);
  EXPECT_EQ(NodeOf(graphic)->setMask, 0u);
  const ztval text = Node(17);
  // The number is the bit of setMask. The two frame sizes share bit 20, so setting either marks
  // both, while each spacing has its own bit.
  const std::pair<const char*, int> rows[] = {{"frameSizeX", 20},       {"frameSizeY", 20}, {"characterSpacing", 21},
                                              {"lineSpacing", 22}, {"paragraphSpacing", 23}};
  for (const auto& [key, kind] : rows) {
    // Cleared before each row so that the comparison sees the bit of that property alone.
    NodeOf(text)->setMask = 0;
    Set(text, key, N(2.5));
    EXPECT_EQ(Get(text, key), N(2.5)) << key;
    EXPECT_EQ(NodeOf(text)->setMask, uint64_t{1} << kind) << key;
  }
  // Text values are kept in the integer asset fields as the bits of a single-precision number.
  // Reading such a field as an integer would give a meaningless value.
  EXPECT_EQ(std::bit_cast<float>(NodeOf(text)->assetValue2), 2.5f);
  // A node without a track.
  auto* bare = new TrackEvalNode();
  EXPECT_EQ(Get(MakeObjectValue(bare), "track"), I(-1));
  EXPECT_EQ(Get(MakeObjectValue(bare), "lineSpacing"), N(-1));
}

TEST_F(NodeTest, TheTreeReadsThroughTrackParentAndChildren) {
  const ztval root = Node(11);
  const ztval child = Node(1);
  // The nodes are linked by hand in both directions, since no evaluation runs here. The parent and
  // the list of children are read through separate links.
  NodeOf(root)->firstChild = NodeOf(child);
  NodeOf(child)->parent = NodeOf(root);
  EXPECT_EQ(Get(root, "parent"), I(-1));
  EXPECT_EQ(Get(child, "parent"), root);
  EXPECT_EQ(Get(child, "track"), MakeObjectValue(NodeOf(child)->track));
  const ztval children = Get(root, "activeTracks");
  ASSERT_EQ(Length(children), 1u);
  EXPECT_EQ(Element(children, 0), child);
  // The list is built anew at each read, so it shows the children at that moment, and changing it
  // has no effect on the tree.
  EXPECT_NE(Get(root, "activeTracks"), children);
  EXPECT_EQ(Length(Get(child, "activeTracks")), 0u);
}

// A sequence built with the builtins plays through the evaluation walk: the walk's nodes answer, a key edited
// by a script shows at the next evaluation, and a script write stands until the head moves.
TEST_F(NodeTest, ScriptBuiltSequencesEvaluateAndFollowEdits) {
  const ztval sequence = Call("sequence_create");
  Set(sequence, "length", N(32));
  const ztval graphic = Track(1);
  const ztval position = Track(3);
  Set(position, "name", S("position"));
  // Interpolation 1 makes the values between two keyframes blend; the numbers checked below are
  // points on a straight line.
  Set(position, "interpolation", I(1));
  std::vector<ztval> keyframes;
  ztval far_x = kUndefinedValue;
  // From frame 0 to frame 32, x goes from 0 to 64 and y from 100 down to 36.
  for (const auto& [frame, x, y] : {std::tuple{0.0, 0.0, 100.0}, std::tuple{32.0, 64.0, 36.0}}) {
    const ztval keyframe = Keyframe(3, frame);
    const ztval kx = Key(3, 0), ky = Key(3, 1);
    Set(kx, "value", N(x));
    Set(ky, "value", N(y));
    // The y payload is written first on purpose. The evaluation has to go by channel number and
    // not by position in the array.
    Set(keyframe, "channels", Array({ky, kx}));
    keyframes.push_back(keyframe);
    // Overwritten on each round, so after the loop it is the x payload of the keyframe at frame
    // 32.
    far_x = kx;
  }
  Set(position, "keyframes", Array(keyframes));
  const ztval shown = Keyframe(1, 0);
  // The graphic key covers the whole 32 frames, so the track is active at every head position used
  // below.
  Set(shown, "length", N(32));
  Set(shown, "channels", Array({Key(1)}));
  Set(graphic, "keyframes", Array({shown}));
  Set(graphic, "tracks", Array({position}));
  Set(sequence, "tracks", Array({graphic}));

  CSequenceInstance* instance = CreateSequenceInstance();
  const ztval instance_value = MakeObjectValue(instance);
  Set(instance_value, "sequence", sequence);
  // Moves the head, runs one evaluation and returns the first active node. Each call needs both
  // steps: setting the head alone doesn't refresh the nodes.
  const auto evaluate = [&](double head) {
    Set(instance_value, "headPosition", N(head));
    ApplyInstanceTracks(nullptr, ValueToSequence(sequence), instance, Matrix44{});
    return ReadEntry(instance_value, "[[ZTSequenceInstance]]", "activeTracks", I(0));
  };
  ztval node = evaluate(8);
  EXPECT_EQ(Get(node, "track"), graphic);
  // Frame 8 is a quarter of the way: x is 64 / 4 = 16 and y is 100 - 64 / 4 = 84.
  EXPECT_EQ(Get(node, "posx"), N(16));
  EXPECT_EQ(Get(node, "posy"), N(84));
  // The edit goes straight to the payload the sequence already holds, so nothing has to be
  // assigned again.
  Set(far_x, "value", N(96));
  node = evaluate(8);  // the head did not move: the node stays as it was
  EXPECT_EQ(Get(node, "posx"), N(16));
  node = evaluate(16);
  // Halfway to the new end value: 96 / 2 = 48.
  EXPECT_EQ(Get(node, "posx"), N(48));
  Set(node, "posx", N(7.5));
  // The head stays at 16, so the script's 7.5 stands, and it has reached the matrix as well.
  // Moving to 17 evaluates again and gives 96 * 17 / 32 = 51.
  EXPECT_EQ(Reals(Get(evaluate(16), "matrix"))[12], 7.5);
  EXPECT_EQ(Get(evaluate(17), "posx"), N(51));
}

// ---- Hostile values

TEST_F(NodeTest, HostileValuesRaiseScriptErrorsOnly) {
  // Every accessor refuses a receiver of another class with the TypeError.
  const std::pair<const char*, std::vector<const char*>> properties[] = {
      {"[[ZTSequence]]",
       {"name", "loopmode", "playbackSpeed", "playbackSpeedType", "length", "xorigin", "yorigin", "volume",
        "messageEventKeyframes", "momentKeyframes", "tracks"}},
      {"[[ZTSequenceInstance]]",
       {"sequence", "headPosition", "headDirection", "speed_scale", "volume", "paused", "finished", "activeTracks",
        "elementID", "async_load", "event_data"}},
      {"[[ZTSequenceBaseTrack]]",
       {"type", "name", "subType", "traits", "tracks", "visible", "enabled", "linked", "linkedTrack", "keyframes"}},
      {"[[ZTSequenceClipMaskTrack]]", {"mask", "subject"}},
      {"[[ZTSequenceRealTrack]]", {"interpolation"}},
      {"[[ZTSequenceAudioEffectTrack]]", {"interpolation"}},
      {"[[ZTSequenceColorTrack]]", {"interpolation"}},
      {"[[SequenceKeyframeData]]", {"channel"}},
      {"[[SequenceKeyframe]]", {"frame", "length", "stretch", "disabled", "channels"}},
      {"[[SequenceGraphicKeyframeData]]", {"spriteIndex"}},
      {"[[SequenceInstanceKeyframeData]]", {"objectIndex"}},
      {"[[SequenceSequenceKeyframeData]]", {"sequence"}},
      {"[[SequenceAudioKeyframeData]]", {"soundIndex", "emitterIndex", "playbackMode"}},
      {"[[SequenceParticleKeyframeData]]", {"particleSystemIndex"}},
      {"[[SequenceTextKeyframeData]]", {"text", "wrap", "alignmentV", "alignmentH", "fontIndex"}},
      {"[[SequenceSpriteFramesKeyframeData]]", {"imageIndex"}},
      {"[[SequenceBoolKeyframeData]]", {"value"}},
      {"[[SequenceStringKeyframeData]]", {"value"}},
      {"[[SequenceColourKeyframeData]]", {"color", "colour", "curve"}},
      {"[[SequenceRealKeyframeData]]", {"value", "curve"}},
      {"[[SequenceMessageEventKeyframeData]]", {"events"}},
      {"[[MomentKeyframe]]", {"event"}},
      {"[[SequenceEvalNode]]",
       {"posx", "posy", "rotation", "scalex", "scaley", "xorigin", "yorigin", "gain", "pitch", "falloffRef",
        "falloffMax", "falloffFactor", "imageindex", "imagespeed", "matrix", "colormultiply", "colourmultiply",
        "coloradd", "colouradd", "spriteIndex", "emitterIndex", "soundIndex", "particleSystemID", "instanceID",
        "sequenceID", "sequence", "frameSizeX", "frameSizeY", "characterSpacing", "lineSpacing",
        "paragraphSpacing", "track", "parent", "activeTracks"}},
  };
  // Neither a curve point nor a curve belongs to a class in the table, so both must be refused by
  // every getter.
  const ztval foreign = Call("animcurve_point_new");
  const ztval curve = Call("animcurve_create");
  int accessors = 0;
  for (const auto& [prototype, keys] : properties) {
    for (const char* key : keys) {
      SCOPED_TRACE(std::string(prototype) + "." + key);
      QXAccessor* accessor = AccessorOf(prototype, key);
      if (accessor == nullptr) continue;
      ++accessors;
      for (const ztval receiver : {foreign, curve}) {
        // Two outcomes fail: a getter that returns, and one that raises something else than the
        // expected TypeError.
        try {
          JS_Call(receiver, MakeObjectValue(accessor->getter()), 0, nullptr);
          ADD_FAILURE() << "read";
        } catch (const ZTScriptException&) {
          EXPECT_EQ(testing::ThrownKindAndMessage(), "TypeError: type error");
        }
      }
    }
  }
  // The total of the keys in the table, so it changes whenever a row is added or dropped. It also
  // catches accessors that were skipped because they weren't found.
  EXPECT_EQ(accessors, 99);

  // Receivers of the right class under values of every kind: each write returns or raises a script error.
  const ztval self_holding = Array({});
  // An array that contains itself: code that walks into nested arrays without a limit would not
  // come back.
  ValueAsArray(self_holding)->SetElementGrow(0, self_holding);
  std::vector<ztval> big(100000, N(1));
  const ztval huge = Array(big);
  const ztval track = Track(3);
  // One track repeated, so each entry is valid by itself and only the repetition is wrong.
  std::vector<ztval> same_track(100000, track);
  const ztval huge_tracks = Array(same_track);
  const ztval values[] = {kUndefinedValue, N(kNaN), S("x"), foreign, self_holding, N(-1e300), I(INT32_MIN)};
  // The long arrays go to the properties that take arrays (a string conversion of them is slow, not hostile).
  const ztval long_values[] = {huge, huge_tracks};
  // Picked by property name and not by prototype, so a name shared between classes gets the long
  // arrays everywhere it occurs.
  const std::set<std::string> array_keys = {"tracks", "keyframes", "channels", "events", "matrix", "color", "colour",
                                            "colormultiply", "colourmultiply", "coloradd", "colouradd",
                                            "messageEventKeyframes", "momentKeyframes"};
  // A receiver of each prototype's class, in the order of the properties table.
  const ztval receivers[] = {Call("sequence_create"), MakeObjectValue(CreateSequenceInstance()), track, Track(8),
                             track, Track(19), Track(4), Key(3), Keyframe(3, 0), Key(1), Key(14), Key(7),
                             Key(2), Key(18), Key(17), Key(13), Key(5), Key(6), Key(4), Key(3), Key(15), Key(16),
                             Node(17)};
  // The two tables are matched by position, so a prototype added to one needs a receiver at the
  // same place in the other.
  ASSERT_EQ(std::size(receivers), std::size(properties));
  int raised = 0, returned = 0;
  for (size_t i = 0; i < std::size(properties); ++i) {
    for (const char* key : properties[i].second) {
      std::vector<ztval> tried(std::begin(values), std::end(values));
      if (array_keys.contains(key)) tried.insert(tried.end(), std::begin(long_values), std::end(long_values));
      for (const ztval value : tried) {
        try {
          // The same receiver takes all the values one after another, so later writes also meet
          // whatever state the earlier ones left.
          Set(receivers[i], key, value);
          ++returned;
        } catch (const ZTScriptException&) {
          ++raised;
        }
      }
    }
  }
  // Both counts must move. If all the writes raised, or none did, the loop would no longer be
  // testing both outcomes.
  EXPECT_GT(raised, 0);
  EXPECT_GT(returned, 0);
  // The 10^5 copies of one track name it twice; the list is never made cyclic.
  EXPECT_EQ(SetThrows(Track(11), "tracks", huge_tracks),
            "Error: Entry 1 in array passed to tracks property is not a track");
  EXPECT_EQ(SetThrows(Call("sequence_create"), "tracks", huge),
            "Error: Entry 0 in array passed to tracks property is not a track");
  const ztval keyframe = Keyframe(3, 0);
  // The same payload 100000 times over is accepted, because a keyframe holds its channels as an
  // array. Tracks are linked to each other, so there a repeat is refused.
  std::vector<ztval> keys(100000, Key(3));
  Set(keyframe, "channels", Array(keys));
  EXPECT_EQ(Length(Get(keyframe, "channels")), 100000u);
}

}  // namespace
}  // namespace zt

// The animcurve_* builtins, the properties of curves, channels and points, and the prototypes the
// registration makes.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "sequence_test_support.h"
#include "sequences/resources/anim_curve.h"

namespace zt {
namespace {

using testing::CallBuiltin;
using testing::ExpectThrow;
using testing::ThrownWithKindBy;

// Fixture for the curve tests. Curves are numbered in creation order, and the tests count on the
// first one made being number 0, so a curve created earlier in a test shifts every numeric id used
// after it.
class CurveBuiltinsTest : public testing::SequencesTest {
 protected:
  static ztval Call(const char* name, std::vector<ztval> args = {}) { return CallBuiltin(name, std::move(args)); }
  // Counts over the whole log so far, so an expected number includes every notice the test has
  // already caused.
  int Deprecations() const { return log_->Count("Deprecated: using a numeric id as a resource ref"); }
  static ztval Array(std::vector<ztval> values) { return NewZTLArrayFromVector(values)->ToValue(); }
  // Calls a list property's getter with an element index, as an indexed read does.
  static ztval ReadEntry(ztval object, const char* prototype, const char* key, ztval index) {
    // GetOwnValue hands back the accessor object itself, where an ordinary property read would run
    // the getter without an index.
    QXAccessor* accessor = ValueAsAccessor(ValueAsObject(Global(prototype))->GetOwnValue(InternName(key)));
    EXPECT_NE(accessor, nullptr);
    // The object is the receiver and the index is the single argument; a plain Get has no way to
    // pass that argument.
    return JS_Call(object, MakeObjectValue(accessor->getter()), 1, &index);
  }
  // Returns the empty string when nothing is thrown, so a read that wrongly succeeds fails the
  // caller's comparison with the expected message.
  static std::string ReadEntryThrows(ztval object, const char* prototype, const char* key, ztval index) {
    try {
      ReadEntry(object, prototype, key, index);
    } catch (const ZTScriptException&) {
      return testing::ThrownKindAndMessage();
    }
    return "";
  }
  // The value must be an array, because the result of ValueAsArray is used without a null check.
  static int64_t Length(ztval array) { return static_cast<int64_t>(ValueAsArray(array)->length()); }
};

TEST_F(CurveBuiltinsTest, CurveIdsAreHandlesOrNumbersWithANotice) {
  const ztval first = Call("animcurve_create");
  // The handle is dropped on purpose: this curve only takes number 1, so that the third curve gets
  // number 2.
  Call("animcurve_create");
  const ztval third = Call("animcurve_create");
  ASSERT_NE(ValueAsObject(first), nullptr);
  EXPECT_EQ(Call("animcurve_get", {first}), first);
  // -1 means "no curve" and passes straight through, with neither an error nor a deprecation
  // notice. The real -1 on the next line comes back as an int32.
  EXPECT_EQ(Call("animcurve_get", {I(-1)}), I(-1));
  EXPECT_EQ(Call("animcurve_get", {N(-1)}), I(-1));
  // Checked before any numeric id is used, so the two notices counted below belong to the I(0) and
  // N(0) calls alone.
  EXPECT_EQ(Deprecations(), 0);
  EXPECT_EQ(Call("animcurve_get", {I(0)}), first);
  EXPECT_EQ(Call("animcurve_get", {N(0)}), first);
  EXPECT_EQ(Deprecations(), 2);
  // Real ids are truncated: 2.9 becomes 2, the third curve. Rounding would give 3, which names
  // nothing.
  EXPECT_EQ(Call("animcurve_get", {N(2.9)}), third);
  // A number past the last curve is a failed lookup and gives -1, while the negative numbers below
  // -1 in the next loop raise an error.
  EXPECT_EQ(Call("animcurve_get", {I(7)}), I(-1));
  // The boolean is refused even though curve 1 exists, so true is not read as the number 1. Each
  // message must name the parameter as well as the reason.
  for (const ztval bad : {I(-2), N(-1.5e10), S("curve"), kUndefinedValue, N(NAN), MakeBoolValue(true)}) {
    const std::string thrown = ExpectThrow("animcurve_get", {bad});
    EXPECT_NE(thrown.find("'curve_id'"), std::string::npos) << thrown;
    EXPECT_NE(thrown.find("value was not an asset ref"), std::string::npos) << thrown;
  }
  EXPECT_NE(ExpectThrow("animcurve_get", {}).find("at least 1 argument"), std::string::npos);
  // A handle of another kind names no curve.
  const ztval channel = Call("animcurve_channel_new");
  EXPECT_EQ(Call("animcurve_get", {channel}), I(-1));
}

TEST_F(CurveBuiltinsTest, DestroyedCurvesStayGone) {
  const ztval curve = Call("animcurve_create");
  EXPECT_EQ(Call("animcurve_exists", {curve}), MakeBoolValue(true));
  EXPECT_EQ(Call("animcurve_destroy", {curve}), kUndefinedValue);
  EXPECT_EQ(Call("animcurve_exists", {curve}), MakeBoolValue(false));
  // The old number fails as well as the old handle.
  EXPECT_EQ(Call("animcurve_exists", {I(0)}), MakeBoolValue(false));
  EXPECT_EQ(Call("animcurve_get", {curve}), I(-1));
  // On a destroyed curve get_channel quietly answers -1, while destroy and get_channel_index raise
  // an error. Scripts can see this difference, so it has to be kept.
  EXPECT_EQ(Call("animcurve_get_channel", {curve, S("a")}), I(-1));
  EXPECT_EQ(ThrownWithKindBy("animcurve_destroy", {curve}), "Error: animcurve_destroy() - specified curve not valid");
  EXPECT_EQ(ThrownWithKindBy("animcurve_get_channel_index", {curve, S("a")}),
            "Error: animcurve_get_channel_index() - specified curve not valid");
  // Numbers are not reused: slot 0 stays null after the destroy and the new curve gets index 1. A
  // stale id 0 therefore cannot reach the new curve. The live count is 1 because it leaves out the
  // emptied slot.
  const ztval next = Call("animcurve_create");
  EXPECT_EQ(FindAnimCurve(0), nullptr);
  EXPECT_EQ(ValueToAnimCurve(next)->index(), 1);
  EXPECT_EQ(CAnimCurve::Table().live_count(), 1);

  // Curves from the archive cannot be destroyed.
  ValueToAnimCurve(next)->createdInIDE = true;
  EXPECT_EQ(ThrownWithKindBy("animcurve_destroy", {next}),
            "Error: animcurve_destroy() - can't delete a curve created in the IDE");
  // A refused destroy must leave the curve in place.
  EXPECT_EQ(Call("animcurve_exists", {next}), MakeBoolValue(true));

  // exists converts its argument itself: a bad one is a plain Error.
  EXPECT_EQ(ThrownWithKindBy("animcurve_exists", {S("a")}), "Error: value was not an asset ref");
  EXPECT_EQ(ThrownWithKindBy("animcurve_exists", {kUndefinedValue}), "Error: value was not an asset ref");
  EXPECT_EQ(Call("animcurve_exists", {I(-1)}), MakeBoolValue(false));
}

TEST_F(CurveBuiltinsTest, ChannelsAreFoundByNameOrPosition) {
  const ztval curve = Call("animcurve_create");
  ztval channels[4];
  // The names are picked to tell the lookups apart: "a" occurs twice, at 0 and 2, and the channel
  // called "1" sits at position 3, not 1.
  const char* names[] = {"a", "b", "a", "1"};
  for (int i = 0; i < 4; ++i) {
    channels[i] = Call("animcurve_channel_new");
    Set(channels[i], "name", S(names[i]));
  }
  Set(curve, "channels", Array({channels[0], channels[1], channels[2], channels[3]}));
  // With duplicate names the first match wins, so the "a" at position 2 can only be reached by
  // number, as two lines below.
  EXPECT_EQ(Call("animcurve_get_channel", {curve, S("a")}), channels[0]);
  EXPECT_EQ(Call("animcurve_get_channel", {curve, S("z")}), I(-1));
  EXPECT_EQ(Call("animcurve_get_channel", {curve, N(2)}), channels[2]);
  EXPECT_EQ(Call("animcurve_get_channel_index", {curve, S("a")}), I(0));
  EXPECT_EQ(Call("animcurve_get_channel_index", {curve, S("b")}), I(1));
  // A number is a position for get_channel but a name here: 1 turns into "1", which is found at
  // position 3. Read as a position it would have given 1.
  EXPECT_EQ(Call("animcurve_get_channel_index", {curve, N(1)}), I(3));  // searches the text "1"
  EXPECT_EQ(Call("animcurve_get_channel_index", {curve, S("")}), I(-1));
  // With four channels the valid positions are 0 to 3, so 4 is the first one past the end and -1
  // the first one before the start. Unlike an unknown name, a bad position is an error and not -1.
  for (const ztval index : {N(5), N(-1), N(4)}) {
    EXPECT_EQ(ThrownWithKindBy("animcurve_get_channel", {curve, index}),
              "Error: animcurve_get_channel() - specified channel index out of range");
  }
  // An unnamed channel reads "" and matches no name.
  const ztval unnamed = Call("animcurve_channel_new");
  EXPECT_EQ(ValueAsString(Get(unnamed, "name"))->view(), "");
  Set(curve, "channels", Array({unnamed}));
  EXPECT_EQ(Call("animcurve_get_channel", {curve, S("")}), I(-1));

  // The channels property: whole list, one entry, a bad entry.
  EXPECT_EQ(Length(Get(curve, "channels")), 1);
  // Entries are counted from zero, so the string in second place is reported as entry 1.
  EXPECT_EQ(SetThrows(curve, "channels", Array({unnamed, S("x")})),
            "Error: Entry 1 in array passed to channels property is not an animation curve channel");
  EXPECT_EQ(Length(Get(curve, "channels")), 1);
  // A value that is not an array is ignored without an error, and the old list stays.
  Set(curve, "channels", N(5));
  EXPECT_EQ(Length(Get(curve, "channels")), 1);
}

TEST_F(CurveBuiltinsTest, EvaluationThroughTheBuiltin) {
  const ztval channel = Call("animcurve_channel_new");
  const ztval a = Call("animcurve_point_new");
  const ztval b = Call("animcurve_point_new");
  // Only b is filled in; a keeps its defaults, position 0 and value 0. The channel is then a
  // straight line from (0, 0) to (1, 10).
  Set(b, "posx", N(1));
  Set(b, "value", N(10));
  Set(channel, "points", Array({a, b}));
  // A quarter of the way along gives 0 + 0.25 * 10 = 2.5. Positions outside the points are clamped
  // to the nearest end, so -3 gives 0 and 7 gives 10.
  EXPECT_EQ(ValueToReal(Call("animcurve_channel_evaluate", {channel, N(0.25)})), 2.5);
  EXPECT_EQ(ValueToReal(Call("animcurve_channel_evaluate", {channel, N(-3)})), 0.0);
  EXPECT_EQ(ValueToReal(Call("animcurve_channel_evaluate", {channel, N(7)})), 10.0);
  // Objects of a neighbouring kind, a point and a curve, must be refused just like a number or
  // undefined.
  for (const ztval not_channel : {N(5), a, Call("animcurve_create"), kUndefinedValue}) {
    EXPECT_EQ(ThrownWithKindBy("animcurve_channel_evaluate", {not_channel, N(0)}),
              "TypeError: animcurve_channel_evaluate() - first parameter is not valid animation curve channel");
  }
  // The channel is valid here, so the error can only come from the position, and the message has
  // to name that parameter.
  const std::string bad_position = ExpectThrow("animcurve_channel_evaluate", {channel, S("far")});
  EXPECT_NE(bad_position.find("'x_pos'"), std::string::npos) << bad_position;
}

TEST_F(CurveBuiltinsTest, ChannelProperties) {
  const ztval channel = Call("animcurve_channel_new");
  EXPECT_EQ(Get(channel, "type"), I(0));
  EXPECT_EQ(Get(channel, "iterations"), I(16));
  Set(channel, "type", N(7));
  // The real 7 is stored and read back as an int32. Neither type nor iterations is range checked,
  // as the negative iteration count below shows.
  EXPECT_EQ(Get(channel, "type"), I(7));
  Set(channel, "iterations", N(-5));
  EXPECT_EQ(Get(channel, "iterations"), I(-5));

  const ztval a = Call("animcurve_point_new");
  const ztval b = Call("animcurve_point_new");
  Set(a, "posx", N(0.1));
  // 0.1 has no exact binary form, and its float and double roundings differ, so comparing with the
  // plain double 0.1 would fail.
  EXPECT_EQ(ValueToReal(Get(a, "posx")), static_cast<double>(0.1f));  // kept as a float
  Set(channel, "points", Array({a, b}));
  EXPECT_EQ(SetThrows(channel, "points", Array({b, S("x"), a})),
            "Error: Entry 1 in array passed to points property is not a point");
  ztval points = Get(channel, "points");
  ASSERT_EQ(Length(points), 2);
  // The array is new on each read, but its entries are the same point objects that were put in.
  EXPECT_EQ(ValueAsArray(points)->GetElement(0), a);
  // Neither a number nor null clears the list; both are ignored and the two points remain.
  Set(channel, "points", N(5));
  Set(channel, "points", kNullValue);
  EXPECT_EQ(Length(Get(channel, "points")), 2);
  EXPECT_NE(Get(channel, "points"), points);  // every read is a new array

  EXPECT_EQ(ReadEntry(channel, "[[AnimationCurveChannel]]", "points", I(1)), b);
  // The lowest int32 value, passed here as a real, asks the getter for the whole list, so the
  // result is an array of two. Other negative indexes such as -1 are out of range.
  EXPECT_EQ(Length(ReadEntry(channel, "[[AnimationCurveChannel]]", "points", N(-2147483648.0))), 2);
  EXPECT_EQ(ReadEntryThrows(channel, "[[AnimationCurveChannel]]", "points", I(-1)),
            "Error: Trying to access entry -1 in an array with 2 elements");
  EXPECT_EQ(ReadEntryThrows(channel, "[[AnimationCurveChannel]]", "points", I(2)),
            "Error: Trying to access entry 2 in an array with 2 elements");
  // A point may sit twice in one channel.
  Set(channel, "points", Array({a, a}));
  EXPECT_EQ(Length(Get(channel, "points")), 2);

  // Receivers of the wrong class: each getter and setter raises the TypeError "type error".
  const ztval curve_wrapper = Call("animcurve_create");
  struct Row {
    const char* prototype;
    const char* key;
    ztval receiver;
  } rows[] = {{"[[CurvePoint]]", "posx", channel},         {"[[CurvePoint]]", "value", curve_wrapper},
              {"[[AnimationCurveChannel]]", "type", a},    {"[[AnimationCurveChannel]]", "name", a},
              {"[[AnimationCurveChannel]]", "points", a},  {"[[AnimationCurve]]", "name", channel},
              {"[[AnimationCurve]]", "channels", a}};
  // Taking the accessor from the prototype lets it be called on a receiver that does not inherit
  // it, which a normal property access could not do.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    QXAccessor* accessor = ValueAsAccessor(ValueAsObject(Global(row.prototype))->GetOwnValue(InternName(row.key)));
    ASSERT_NE(accessor, nullptr);
    // Both functions get one argument, which satisfies the setter, so the receiver is the only
    // thing wrong with the call.
    for (CScriptRef* function : {accessor->getter(), accessor->setter()}) {
      const ztval argument = I(1);
      try {
        JS_Call(row.receiver, MakeObjectValue(function), 1, &argument);
        // Without this a call that returns normally would pass unnoticed, since the check sits in
        // the handler.
        ADD_FAILURE() << "no error";
      } catch (const ZTScriptException&) {
        EXPECT_EQ(testing::ThrownKindAndMessage(), "TypeError: type error");
      }
    }
  }
  // A setter needs its value.
  QXAccessor* posx = ValueAsAccessor(ValueAsObject(Global("[[CurvePoint]]"))->GetOwnValue(InternName("posx")));
  try {
    // The receiver is a real point this time and only the value is missing; the message must name
    // the setter.
    JS_Call(a, MakeObjectValue(posx->setter()), 0, nullptr);
    ADD_FAILURE() << "no arity error";
  } catch (const ZTScriptException&) {
    EXPECT_NE(testing::ThrownMessage().find("SET_posx"), std::string::npos) << testing::ThrownMessage();
  }
}

TEST_F(CurveBuiltinsTest, ACurveKeepsItsChannelsPointsAndNamesAcrossCollections) {
  const ztval curve = Call("animcurve_create");
  {
    const ztval channel = Call("animcurve_channel_new");
    // The name is built at run time, so the lookup by name after the collections also shows that
    // the channel kept its string alive.
    Set(channel, "name", MakeStringValue(QXString::FromStdString(std::string("ch") + "annel")));
    const ztval a = Call("animcurve_point_new");
    const ztval b = Call("animcurve_point_new");
    Set(b, "posx", N(1));
    Set(b, "value", N(8));
    Set(channel, "points", Array({a, b}));
    Set(curve, "channels", Array({channel}));
  }
  // Only the curve's handle (rooted by the curve) reaches them now.
  GCHeap::current()->CollectFull();
  // The second pass catches anything that outlived only the first.
  GCHeap::current()->CollectFull();
  const ztval channel = Call("animcurve_get_channel", {curve, S("channel")});
  ASSERT_NE(ValueAsObject(channel), nullptr);
  // Halfway between (0, 0) and (1, 8) is 4, which needs both points to have survived with their
  // values.
  EXPECT_EQ(ValueToReal(Call("animcurve_channel_evaluate", {channel, N(0.5)})), 4.0);
  // Replaced channels lose the curve's root.
  Set(curve, "channels", Array({}));
  EXPECT_EQ(Call("animcurve_get_channel", {curve, S("channel")}), I(-1));
  // Nothing is compared after this; the collection just has to get through the released channel
  // and its points.
  GCHeap::current()->CollectFull();
}

TEST_F(CurveBuiltinsTest, CurveNamesAndToString) {
  const ztval curve = Call("animcurve_create");
  EXPECT_EQ(ValueAsString(Get(curve, "name"))->view(), "");
  Set(curve, "name", S("ac"));
  EXPECT_EQ(ValueAsString(Get(curve, "name"))->view(), "ac");
  // The text is the kind name followed by the curve's current name, so the earlier Set is visible
  // in it.
  EXPECT_EQ(ValueAsString(JS_Call(curve, Get(curve, "toString"), 0, nullptr))->view(), "ref animcurve ac");
  // The handle takes no new properties.
  Set(curve, "extra", I(1));
  // The write raises no error; it simply leaves no own property behind.
  EXPECT_EQ(ValueAsObject(curve)->GetOwnValue(InternName("extra")), kUnsetValue);
}

TEST_F(CurveBuiltinsTest, PrototypesAndTheirParents) {
  // Each row is a prototype's global name and the name of its expected parent.
  const char* rows[][2] = {
      {"[[ZTSequence]]", "Object"},
      {"[[ZTTimeline]]", "[[ZTSequence]]"},
      {"[[ZTSequenceInstance]]", "Object"},
      {"[[ZTSequenceBaseTrack]]", "Object"},
      {"[[ZTSequenceAudioTrack]]", "[[ZTSequenceBaseTrack]]"},
      {"[[ZTSequenceClipMaskTrack]]", "[[ZTSequenceBaseTrack]]"},
      {"[[ZTSequenceRealTrack]]", "[[ZTSequenceBaseTrack]]"},
      {"[[ZTSequenceAudioEffectTrack]]", "[[ZTSequenceBaseTrack]]"},
      {"[[ZTSequenceColorTrack]]", "[[ZTSequenceBaseTrack]]"},
      {"[[SequenceKeyframeData]]", "Object"},
      {"[[SequenceKeyframe]]", "Object"},
      {"[[SequenceGraphicKeyframeData]]", "[[SequenceKeyframeData]]"},
      {"[[SequenceColourKeyframeData]]", "[[SequenceKeyframeData]]"},
      {"[[SequenceMessageEventKeyframeData]]", "[[SequenceKeyframeData]]"},
      {"[[MomentKeyframe]]", "Object"},
      {"[[CurvePoint]]", "Object"},
      {"[[AnimationCurveChannel]]", "Object"},
      {"[[AnimationCurve]]", "Object"},
      {"[[SequenceEvalNode]]", "Object"},
  };
  for (const auto& [name, parent] : rows) {
    SCOPED_TRACE(name);
    QXObjectBase* prototype = ValueAsObject(Global(name));
    ASSERT_NE(prototype, nullptr);
    // "Object" is a marker in the table and is not looked up as a global; the other parents are
    // globals themselves.
    QXObjectBase* expected = std::string(parent) == "Object" ? GetObjectPrototype() : ValueAsObject(Global(parent));
    // Compares object identity, so a parent that merely looks the same would fail.
    EXPECT_EQ(prototype->GetPrototype(), expected);
  }
  EXPECT_EQ(ValueAsObject(Global("[[ZTObjectInstance]]"))->GetPrototype(), GetObjectPrototype());
  // Channels and points are made with theirs; a timeline inherits the sequence's kind name.
  EXPECT_EQ(ValueAsObject(Call("animcurve_channel_new"))->GetPrototype(),
            ValueAsObject(Global("[[AnimationCurveChannel]]")));
  EXPECT_EQ(ValueAsObject(Call("animcurve_point_new"))->GetPrototype(), ValueAsObject(Global("[[CurvePoint]]")));
  EXPECT_EQ(ValueAsString(Get(Global("[[ZTTimeline]]"), "[[resourceRefName]]"))->view(), "timeline");
  EXPECT_EQ(ValueAsString(Get(Global("[[ZTSequence]]"), "[[resourceRefName]]"))->view(), "sequence");
  // The builtins' lengths are their minimum argument counts.
  for (const auto& [name, length] : std::initializer_list<std::pair<const char*, int32_t>>{
           {"animcurve_get", 1}, {"animcurve_get_channel", 2}, {"animcurve_channel_evaluate", 2},
           {"animcurve_create", 0}, {"animcurve_point_new", 0}}) {
    // The length is compared as an int32 value.
    EXPECT_EQ(Get(Global(name), "length"), I(length)) << name;
  }
}

}  // namespace
}  // namespace zt

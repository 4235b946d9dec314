// Timelines as resources: the moment list's searches and edits, the store that holds each moment's script,
// and the instance variables' receiver check.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/resource.h"
#include "core/accessors.h"
#include "core/function.h"
#include "sequence_test_support.h"
#include "sequences/resources/timeline.h"

namespace zt {
namespace {

using TimelineTest = testing::SequencesTest;

// Reads the global object's own property and casts it to a script reference. The tests compare the
// returned pointers to tell which script a moment holds, so two names must give two different
// objects.
CScriptRef* FunctionNamed(const char* name) {
  return TaggedCast<CScriptRef>(ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(name))));
}

TEST_F(TimelineTest, MomentSearchesFindTheBoundsTheStepRunsBetween) {
  CTimelineZT* timeline = NewTimelineResource();
  // The steps go in out of order, yet the list ends up sorted as 0, 10, 20, which both searches
  // and the indices below rely on.
  for (int32_t step : {20, 0, 10}) timeline->AddMomentScript(step, nullptr);
  ASSERT_EQ(timeline->GetMomentCount(), 3);
  struct Case {
    double x;
    int32_t first_at_or_after;
    int32_t last_at_or_before;
  };
  // At 0.5, between steps 0 and 10, the first moment at or after is index 1 and the last at or
  // before is index 0. On an exact step both give the same index. Past the ends the results leave
  // the list: -1 before the first moment, and 3, the count, after the last.
  for (const Case& c : std::vector<Case>{{-1, 0, -1}, {0, 0, 0}, {0.5, 1, 0}, {10, 1, 1}, {19.99, 2, 1},
                                         {20, 2, 2}, {21, 3, 2}}) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(timeline->FirstMomentAtOrAfter(c.x), c.first_at_or_after);
    EXPECT_EQ(timeline->LastMomentAtOrBefore(c.x), c.last_at_or_before);
  }
  EXPECT_EQ(timeline->GetMomentStep(2), 20);
  // An index outside the list reads as step 0, the same as a real moment at step 0, so the result
  // alone does not tell the two apart.
  EXPECT_EQ(timeline->GetMomentStep(3), 0);
  EXPECT_EQ(timeline->GetMomentStep(-1), 0);
  CTimelineZT* empty = NewTimelineResource();
  // On an empty list the first index is above the last, so a loop between the two bounds runs
  // nothing.
  EXPECT_EQ(empty->FirstMomentAtOrAfter(0), 0);
  EXPECT_EQ(empty->LastMomentAtOrBefore(0), -1);
}

TEST_F(TimelineTest, AStepHoldsOneScriptAndARemovedStepTakesANewOne) {
  CScriptRef* first = FunctionNamed("timeline_size");
  CScriptRef* second = FunctionNamed("timeline_clear");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  CTimelineZT* timeline = NewTimelineResource();
  timeline->AddMomentScript(5, first);
  // A second add at a step already held is dropped: the count stays 1 and the first script stays.
  timeline->AddMomentScript(5, second);
  EXPECT_EQ(timeline->GetMomentCount(), 1);
  EXPECT_EQ(timeline->GetMomentScript(0), first);
  timeline->RemoveMomentAt(0);
  timeline->RemoveMomentAt(0);  // outside the list now: nothing
  timeline->AddMomentScript(5, second);
  EXPECT_EQ(timeline->GetMomentScript(0), second);
  // Clearing has to free step 5 in the store as well as in the list; otherwise the next add would
  // still find the second script there.
  timeline->ClearMoments();
  timeline->AddMomentScript(5, first);
  EXPECT_EQ(timeline->GetMomentScript(0), first);
  EXPECT_EQ(timeline->momentKeyframeStore->GetKeyframeCount(), 1);

  // Many adds and clears keep the list and the store in step.
  for (int32_t round = 0; round < 100; ++round) {
    // 7 and 100 share no factor, so the steps 0, 7, ... 98, 5, 12, ... reach each of 0 to 99 once,
    // unsorted, and no add is dropped as a duplicate.
    for (int32_t step = 0; step < 100; ++step) timeline->AddMomentScript(step * 7 % 100, first);
    ASSERT_EQ(timeline->GetMomentCount(), 100);
    ASSERT_EQ(timeline->momentKeyframeStore->GetKeyframeCount(), 100);
    // The round number doubles as the position, so over the 100 rounds each place in the list is
    // removed once, both ends included.
    timeline->RemoveMomentAt(round);
    ASSERT_EQ(timeline->momentKeyframeStore->GetKeyframeCount(), 99);
    timeline->ClearMoments();
  }
  EXPECT_EQ(timeline->momentKeyframeStore->GetKeyframeCount(), 0);
}

TEST_F(TimelineTest, TimelinesShareTheSequenceTableAndOnlyTimelineSlotsAnswer) {
  CTimelineZT* timeline = NewTimelineResource();
  timeline->SetName("tl_a");
  // Kept in a local because the checks after the delete still need the index and must not read it
  // from the deleted timeline.
  const int32_t index = timeline->index();
  const ztval handle = GetTimelineAssetValue(timeline->index());
  EXPECT_EQ(ValueToTimelineIndex(handle), timeline->index());
  EXPECT_EQ(ValueToSequenceIndex(S("tl_a")), timeline->index());
  EXPECT_EQ(ValueToSequenceIndex(N(-1)), -1);
  EXPECT_EQ(AsInt32(GetTimelineAssetValue(99)), -1);
  EXPECT_EQ(GetTimeline(-5), nullptr);
  // The handle answers the sequence prototype's members through the timeline prototype.
  EXPECT_EQ(ResourceRefToString(Self{ValueAsObject(handle)})->view(), "ref timeline tl_a");
  EXPECT_TRUE(DeleteTimeline(index));
  EXPECT_FALSE(DeleteTimeline(index));
  EXPECT_EQ(GetTimeline(index), nullptr);
}

using TimelineRecordTest = testing::SequenceArchiveTest;

TEST_F(TimelineRecordTest, TMLNRecordsKeepEveryMomentAndNameScriptsByTheArchivesIndex) {
  ASSERT_TRUE(Load("timelines"));
  std::vector<CTimelineZT*> read;
  // Timelines sit in the same table as sequences, so the whole table is walked and slots that
  // yield no timeline are passed over. The order of the table decides which record read[0],
  // read[1] and read[2] are.
  for (uint32_t i = 0; i < CSequence::Table().size(); ++i) {
    if (CTimelineZT* timeline = GetTimeline(static_cast<int32_t>(i))) read.push_back(timeline);
  }
  ASSERT_EQ(read.size(), 3u);
  CScriptRef* size = FunctionNamed("timeline_size");
  CScriptRef* clear = FunctionNamed("timeline_clear");

  // Two moments at one step keep two list entries; the store keeps the first, whose script both run.
  const CTimelineZT* same = read[0];
  EXPECT_EQ(same->name(), "tl_same");
  ASSERT_EQ(same->GetMomentCount(), 3);
  EXPECT_EQ(same->momentKeyframeStore->GetKeyframeCount(), 2);
  EXPECT_EQ(same->GetMomentScript(0), clear);
  EXPECT_EQ(same->GetMomentScript(1), size);
  EXPECT_EQ(same->GetMomentScript(2), size);
  // Entries 1 and 2 share a step. The search has to return the first of them, or a run starting
  // there would miss entry 1.
  EXPECT_EQ(same->FirstMomentAtOrAfter(5), 1);

  // A script id the archive lacks: a moment that runs nothing, its name kept.
  const CTimelineZT* missing = read[1];
  ASSERT_EQ(missing->GetMomentCount(), 1);
  EXPECT_EQ(missing->GetMomentScript(0), nullptr);
  // The payload is taken by position because its channel is 3, so looking it up on channel 0 would
  // not find it.
  auto* key = TaggedCast<CMomentEventKey>(missing->momentKeyframeStore->KeyframeAt(0)->channels.front());
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->eventName, "gone");
  EXPECT_EQ(key->scriptIndex, -1);
  EXPECT_EQ(key->channel, 3);

  // Name fields of 0: an unnamed timeline and a moment without an event name.
  EXPECT_EQ(read[2]->name(), "");
  key = TaggedCast<CMomentEventKey>(read[2]->momentKeyframeStore->KeyframeAt(0)->channels.front());
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->eventName, "");
  EXPECT_EQ(read[2]->GetMomentScript(0), size);
}

// The accessor of a property, found along the prototype chain.
QXAccessor* AccessorOf(QXObjectBase* object, const char* key) {
  for (QXObjectBase* o = object; o != nullptr; o = ValueAsObject(JS_OrdinaryGetPrototypeOf(o))) {
    // The own value is the accessor itself, so its getter does not run and its setter can be
    // called directly.
    if (QXAccessor* accessor = ValueAsAccessor(o->GetOwnValue(InternName(key)))) return accessor;
  }
  // This records the failure but does not stop the test, so callers still have to check for null.
  ADD_FAILURE() << "no accessor " << key;
  return nullptr;
}

TEST_F(TimelineTest, ATimelineHandleAnswersTheSequenceNameAndLength) {
  CTimelineZT* timeline = NewTimelineResource();
  timeline->SetName("tl_a");
  const ztval handle = GetTimelineAssetValue(timeline->index());
  EXPECT_EQ(ValueAsString(Get(handle, "name"))->view(), "");  // the script's own name, apart from tl_a
  Set(handle, "name", S("walk"));
  EXPECT_EQ(ValueAsString(Get(handle, "name"))->view(), "walk");
  EXPECT_EQ(timeline->name(), "tl_a");
  EXPECT_EQ(RealOf(Get(handle, "length")), 0.0);
  // A negative length is not stored: after -5 the length reads 0, which is also what it was
  // before.
  Set(handle, "length", N(-5));
  EXPECT_EQ(RealOf(Get(handle, "length")), 0.0);
  // The length is held as a float, so 0.1 comes back as the nearest float widened to double, about
  // 0.1000000015, and would not equal the double 0.1.
  Set(handle, "length", N(0.1));
  EXPECT_EQ(RealOf(Get(handle, "length")), static_cast<double>(0.1f));
  Set(handle, "length", N(std::nan("")));
  EXPECT_TRUE(std::isnan(RealOf(Get(handle, "length"))));
}

TEST_F(TimelineTest, SettersWithoutTheirValueRaiseTheArityError) {
  QXObjectBase* instance_prototype = ValueAsObject(Global("[[ZTObjectInstance]]"));
  for (const char* name : {"timeline_index", "timeline_running", "timeline_speed", "timeline_position",
                           "timeline_loop"}) {
    SCOPED_TRACE(name);
    QXAccessor* accessor = AccessorOf(instance_prototype, name);
    ASSERT_NE(accessor, nullptr);
    try {
      // An ordinary assignment always passes a value, so the setter is called by hand with no
      // arguments to reach the arity error.
      JS_CallObject(instance_prototype, accessor->setter(), 0, nullptr);
      ADD_FAILURE() << "no throw";
    } catch (const ZTScriptException&) {
      // Only the setter's name, such as SET_timeline_index, is looked for, so the rest of the
      // message is free to change.
      EXPECT_NE(testing::ThrownMessage().find(std::string("SET_") + name), std::string::npos)
          << testing::ThrownMessage();
    }
  }
}

TEST_F(TimelineTest, InstanceVariablesRefuseAReceiverThatIsNoInstance) {
  // The object is of another class but has the instance prototype, so the lookup does find the
  // accessors. The errors below therefore come from the receiver check and not from a missing
  // property.
  auto* object = new SequenceZTInstance(ValueAsObject(Global("[[ZTObjectInstance]]")));
  const ztval value = MakeObjectValue(object);
  for (const char* name : {"timeline_index", "timeline_running", "timeline_speed", "timeline_position",
                           "timeline_loop"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GetThrows(value, name), "TypeError: type error");
    EXPECT_EQ(SetThrows(value, name, I(1)), "TypeError: type error");
  }
}

}  // namespace
}  // namespace zt

// The timeline_* builtins and the five timeline variables of instances.
#include "core/boxes.h"
#include "core/script_errors.h"
#include "objects/error_texts.h"
#include "objects/instance.h"
#include "sequences/error_texts.h"
#include "sequences/resources/timeline.h"
#include "sequences/runtime/timelines.h"
#include "sequences/script/timeline_script.h"

namespace zt {

// Lets scripts create, query, edit and delete timelines, and read or write the timeline state of
// an instance. Timeline arguments are converted to an index here, and each builtin looks that
// index up itself and decides what a null result means. The instance accessors first check their
// receiver; getters only look for a state record, while setters create one when there is none.
TimelineArg ArgTo<TimelineArg>::Convert(ztval v) { return {ValueToTimelineIndex(v)}; }

bool timeline_exists(TimelineArg index) { return GetTimeline(index.index) != nullptr; }

QXString* timeline_get_name(TimelineArg index) {
  const CTimelineZT* timeline = GetTimeline(index.index);
  // With no name to give back, an unknown index raises here, unlike timeline_size, which answers
  // -1.
  if (timeline == nullptr) RaiseError(kAssetNotFound);
  return QXString::FromCString(timeline->name().c_str());
}

ztval timeline_add() { return GetTimelineAssetValue(NewTimelineResource()->index()); }

bool timeline_delete(TimelineArg index) {
  if (GetTimeline(index.index) == nullptr) RaiseErrorFormat("Trying to delete non-existing timeline.");
  return DeleteTimeline(index.index);
}

void timeline_moment_clear(TimelineArg index, int32_t step) {
  // An unknown index is silently ignored, as it is when clearing a timeline or adding a script.
  if (CTimelineZT* timeline = GetTimeline(index.index)) timeline->RemoveMomentAt(step);
}

void timeline_clear(TimelineArg index) {
  if (CTimelineZT* timeline = GetTimeline(index.index)) timeline->ClearMoments();
}

int32_t timeline_size(TimelineArg index) {
  const CTimelineZT* timeline = GetTimeline(index.index);
  return timeline != nullptr ? timeline->GetMomentCount() : -1;
}

int32_t timeline_max_moment(TimelineArg index) {
  const CTimelineZT* timeline = GetTimeline(index.index);
  // With three moments this asks for the step at position 2, the last one. An empty timeline asks
  // for position -1, so GetMomentStep settles that result.
  return timeline != nullptr ? timeline->GetMomentStep(timeline->GetMomentCount() - 1) : -1;
}

void timeline_moment_add_script(TimelineArg index, int32_t step, CScriptRef* script) {
  if (CTimelineZT* timeline = GetTimeline(index.index)) timeline->AddMomentScript(step, script);
}

namespace {

const CInstance* ReceiverOf(This self) {
  const CInstance* instance = ValueAsCInstance(self.value);
  if (instance == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return instance;
}

}  // namespace

ztval GetTimelineIndex(This self) {
  const TimelineState* state = FindTimelineState(ReceiverOf(self));
  return state != nullptr ? GetSequenceAssetValue(state->timeline_index) : MakeInt32Value(-1);
}
void SetTimelineIndex(This self, ztval v) {
  const CInstance* instance = ReceiverOf(self);
  // The value is converted before the record is fetched, so a conversion that raises creates no
  // record.
  const int32_t index = ValueToSequenceIndex(v);
  GetOrMakeTimelineState(instance).timeline_index = index;
}

// Without a record the flags read true and the reals -1, not the values a new record holds.
bool GetTimelineRunning(This self) {
  const TimelineState* state = FindTimelineState(ReceiverOf(self));
  return state == nullptr || state->timeline_running;
}
// Writing one variable creates the whole record, so the other getters then stop giving their
// no-record answers and read the record's values.
void SetTimelineRunning(This self, bool v) { GetOrMakeTimelineState(ReceiverOf(self)).timeline_running = v; }

double GetTimelineSpeed(This self) {
  const TimelineState* state = FindTimelineState(ReceiverOf(self));
  return state != nullptr ? state->timeline_speed : -1.0;
}
void SetTimelineSpeed(This self, double v) {
  // The record holds a float, so 0.1 reads back as roughly 0.1000000015.
  GetOrMakeTimelineState(ReceiverOf(self)).timeline_speed = static_cast<float>(v);
}

double GetTimelinePosition(This self) {
  const TimelineState* state = FindTimelineState(ReceiverOf(self));
  return state != nullptr ? state->timeline_position : -1.0;
}
void SetTimelinePosition(This self, double v) {
  GetOrMakeTimelineState(ReceiverOf(self)).timeline_position = static_cast<float>(v);
}

bool GetTimelineLoop(This self) {
  const TimelineState* state = FindTimelineState(ReceiverOf(self));
  return state == nullptr || state->timeline_loop;
}
void SetTimelineLoop(This self, bool v) { GetOrMakeTimelineState(ReceiverOf(self)).timeline_loop = v; }

}  // namespace zt

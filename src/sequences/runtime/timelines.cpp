// The instance timeline step and the running of timeline moments.
#include "sequences/runtime/timelines.h"

#include <vector>

#include "core/function.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/objects.h"
#include "script/script.h"
#include "sequences/resources/timeline.h"
#include "sequences/sequence_world.h"

namespace zt {

namespace {

// The event type timeline moments run under.
constexpr int32_t kTimelineEventType = 100000;

// Runs the moments a position change from p by v passes; the bounds are fixed before the first moment runs,
// since moment scripts may add, remove or clear moments or delete the timeline.
void RunPassedMoments(CInstance* instance, const CTimelineZT& timeline, int32_t index, float previous, float p,
                      float q, float v) {
  QXObjectBase* self = instance->GetScriptObject();
  if (v >= 0.0f) {
    const double from = v == 0.0f ? previous : p;
    const int32_t first = timeline.FirstMomentAtOrAfter(from);
    const int32_t end = timeline.FirstMomentAtOrAfter(v == 0.0f ? p : q);
    for (int32_t i = first; i < end; ++i) RunTimelineMoment(self, index, i);
  } else {
    const int32_t first = timeline.LastMomentAtOrBefore(p);
    const int32_t end = timeline.LastMomentAtOrBefore(q);
    for (int32_t i = first; i > end; --i) RunTimelineMoment(self, index, i);
  }
}

void StepInstanceTimeline(CInstance* instance) {
  const TimelineState* state = FindTimelineState(instance);
  if (state == nullptr || !state->timeline_running) return;
  const int32_t index = state->timeline_index;
  const CTimelineZT* timeline = GetTimeline(index);
  if (timeline == nullptr || timeline->GetMomentCount() == 0) return;

  const float p = state->timeline_position;
  const float v = state->timeline_speed;
  const float q = p + v;
  // Moments run scripts: the record may move in the map or go, so it is looked up again afterwards.
  RunPassedMoments(instance, *timeline, index, state->previousPosition, p, q, v);

  TimelineState& after = GetOrMakeTimelineState(instance);
  if (after.timeline_position == p) after.timeline_position = q;
  after.previousPosition = p;
  if (!after.timeline_loop) return;
  const CTimelineZT* looped = GetTimeline(index);
  const int32_t count = looped != nullptr ? looped->GetMomentCount() : 0;
  const auto last = static_cast<float>(looped != nullptr ? looped->GetMomentStep(count - 1) : 0);
  if (v >= 0.0f) {
    if (after.timeline_position > last) after.timeline_position = 0.0f;
  } else if (after.timeline_position < 0.0f) {
    after.timeline_position = last;
  }
}

}  // namespace

TimelineState* FindTimelineState(const CInstance* instance) {
  return GetSequenceWorld().timelines.Get(instance);
}

TimelineState& GetOrMakeTimelineState(const CInstance* instance) {
  CHashMap<const CInstance*, TimelineState>& timelines = GetSequenceWorld().timelines;
  if (TimelineState* found = timelines.Get(instance)) return *found;
  timelines.Insert(instance, TimelineState{});
  return *timelines.Get(instance);
}

void DropTimelineState(const CInstance* instance) { GetSequenceWorld().timelines.Remove(instance); }

void StepTimelines() {
  InstanceRoom* room = GetCurrentInstanceRoom();
  if (room == nullptr) return;
  const int64_t stamp = StepCounter()++;
  if (GetSequenceWorld().timelines.count() == 0) return;
  // Moments may create instances: the list is read by index, and instances made during the pass skipped.
  const std::vector<CInstance*>& active = room->ActiveInstances();
  for (size_t i = 0; i < active.size(); ++i) {
    CInstance* instance = active[i];
    if (instance->IsLiveAndMadeBy(stamp)) StepInstanceTimeline(instance);
  }
}

bool TimelineMoment(int32_t timeline_index, int32_t moment_index, ztval* script, double* time) {
  const CTimelineZT* timeline = GetTimeline(timeline_index);
  if (timeline == nullptr) return false;
  CScriptRef* function = timeline->GetMomentScript(moment_index);
  if (function == nullptr) return false;
  *script = MakeObjectValue(function);
  *time = timeline->GetMomentStep(moment_index);
  return true;
}

void RunTimelineMoment(QXObjectBase* instance, int32_t timeline_index, int32_t moment_index) {
  if (GetPendingRoomChange().IsPending()) return;
  ztval script = kUndefinedValue;
  double time = 0;
  if (!TimelineMoment(timeline_index, moment_index, &script, &time)) return;
  if (!IsCallableValue(script)) return;
  EventGlobalsRestore restore;
  GetEventGlobals() = EventGlobals{.object_tag = 0,
                                   .object_index = timeline_index,
                                   .type = kTimelineEventType,
                                   .number = static_cast<int32_t>(time)};
  JS_CallObject(instance, ValueAsObject(script), 0, nullptr);
}

void InstallTimelineHooks() {
  InstanceComponentHooks hooks;
  hooks.teardown = [](CInstance* instance) { DropTimelineState(instance); };
  AddInstanceComponentHooks(hooks);
}

}  // namespace zt

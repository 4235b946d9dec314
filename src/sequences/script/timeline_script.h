// The script face of timelines: the bodies of the timeline_* builtins and of the instance variables,
// bound by the sequence registration.
#pragma once

#include <cstdint>

#include "script/binding.h"

namespace zt {

// A timeline argument: the sequence-table index of the timeline it designates, or -1.
struct TimelineArg {
  int32_t index;
};
template <>
struct ArgTo<TimelineArg> {
  static TimelineArg Convert(ztval v);
};

bool timeline_exists(TimelineArg index);
QXString* timeline_get_name(TimelineArg index);
ztval timeline_add();
bool timeline_delete(TimelineArg index);
void timeline_moment_clear(TimelineArg index, int32_t step);
void timeline_clear(TimelineArg index);
int32_t timeline_size(TimelineArg index);
int32_t timeline_max_moment(TimelineArg index);
void timeline_moment_add_script(TimelineArg index, int32_t step, CScriptRef* script);

// The instance variables; receivers that are not instances raise the TypeError "type error".
ztval GetTimelineIndex(This self);
void SetTimelineIndex(This self, ztval v);
bool GetTimelineRunning(This self);
void SetTimelineRunning(This self, bool v);
double GetTimelineSpeed(This self);
void SetTimelineSpeed(This self, double v);
double GetTimelinePosition(This self);
void SetTimelinePosition(This self, double v);
bool GetTimelineLoop(This self);
void SetTimelineLoop(This self, bool v);

}  // namespace zt

// Instances running timelines: each instance's timeline record, and the step that advances every active
// instance's position and runs the moments it passes.
#pragma once

#include <cstdint>

#include "core/ztval.h"

namespace zt {

class CInstance;
class QXObjectBase;

// An instance's timeline record, made on the first write of one of its five variables.
struct TimelineState {
  int32_t timeline_index = -1;
  float previousPosition = 0.0f;
  float timeline_position = 0.0f;
  float timeline_speed = 1.0f;
  bool timeline_running = false;
  bool timeline_loop = false;
};

// The instance's record, or null when it has none.
TimelineState* FindTimelineState(const CInstance* instance);
// The instance's record, made with the initial values when missing.
TimelineState& GetOrMakeTimelineState(const CInstance* instance);
// Drops the instance's record (the instance is going away).
void DropTimelineState(const CInstance* instance);

// Advances every active instance of the current room that runs a timeline, running the moments its
// position passes with the instance as self.
void StepTimelines();

// A timeline moment's script and step; false when the index names no timeline or the moment has no script.
bool TimelineMoment(int32_t timeline_index, int32_t moment_index, ztval* script, double* time);

// Runs one timeline moment's script with the instance object as self and the event globals set to (the
// timeline, 100000, the moment's time), restored afterwards also when the script throws. Nothing while a
// room change, restart or game end is pending, or when the timeline or the moment's script is missing.
void RunTimelineMoment(QXObjectBase* instance, int32_t timeline_index, int32_t moment_index);

// The instance teardown that drops timeline records; once, at the sequence builtins' registration.
void InstallTimelineHooks();

}  // namespace zt

// Timelines: sequence resources whose moments are whole steps, each with one script. The moment list keeps
// the steps in ascending order for the searches of the instance step; the moment store holds each step's
// script as a moment key.
#pragma once

#include <cstdint>
#include <vector>

#include "sequences/resources/sequence_resource.h"

namespace zt {

class CScriptRef;
class WADFile;

struct MomentEntry {
  float step;
  int32_t count;  // 1 for every entry
};

// Shares the sequence table and indexes; its tag descends from the sequence tag under the same name.
class CTimelineZT : public ZTResourceImpl<CTimelineZT, CSequence> {
 public:
  static constexpr const char* kTypeName = "ZTSequence";
  static constexpr int32_t kAssetType = kAssetTimeline;

  // The sequence's script object under "[[ZTTimeline]]".
  QXObjectBase* MakeScriptWrapper() override;

  int32_t GetMomentCount() const { return static_cast<int32_t>(moments.size()); }
  // The step at a list position, truncated; 0 outside the list.
  int32_t GetMomentStep(int32_t position) const;
  // The first position whose step is >= x (the count when none); the last whose step is <= x (-1 when none).
  int32_t FirstMomentAtOrAfter(double x) const;
  int32_t LastMomentAtOrBefore(double x) const;
  // The script of the moment at a list position, or null; the TypeError "type error" when the moment store
  // holds no keyframe at its step.
  CScriptRef* GetMomentScript(int32_t position) const;
  // A step holds one script: an add at an occupied step changes nothing.
  void AddMomentScript(int32_t step, CScriptRef* script);
  // Both take the moments' keyframes out of the moment store with them, so a later add at a removed step
  // stores its own script. A position outside the list does nothing.
  void RemoveMomentAt(int32_t position);
  void ClearMoments();
  // The record loader of "TMLN": the name, then the moments in record order, each a moment key naming its
  // script by the archive's script index. Every field is checked against the chunk; damage raises the
  // archive's error, which ends the load.
  static bool LoadFromWAD(WADFile& wad, int32_t offset, ZTResource* resource);

  std::vector<MomentEntry> moments;
};

// A new empty timeline at the end of the sequence table.
CTimelineZT* NewTimelineResource();
// The timeline at a sequence-table index, or null (also for a sequence's slot).
CTimelineZT* GetTimeline(int32_t index);
// Empties a timeline's slot (its handle detached) and destroys it; false for an empty or missing slot.
bool DeleteTimeline(int32_t index);

// The sequence-table index a value designates: a sequence or timeline handle, a name (display name, then
// full name, first in slot order), or -1; anything else raises "value was not an asset ref".
int32_t ValueToSequenceIndex(ztval value);
// The same, then -1 unless the slot holds a timeline.
int32_t ValueToTimelineIndex(ztval value);
// The handle of the entry at the index (made on first use), or the int32 -1; the timeline form checks that
// the slot holds a timeline, the sequence form only that it is filled.
ztval GetTimelineAssetValue(int32_t index);
ztval GetSequenceAssetValue(int32_t index);

}  // namespace zt

// The sequence resource: its table (shared with timelines) and the values that designate one. Its tracks,
// events and playback settings join it with the archive reader.
#pragma once

#include "archive/resource.h"

namespace zt {

class CSequence : public ZTResourceImpl<CSequence> {
 public:
  static constexpr const char* kTypeName = "ZTSequence";
  static constexpr int32_t kAssetType = kAssetSequence;

  // A new script object with the "[[ZTSequence]]" prototype.
  QXObjectBase* MakeScriptWrapper() override;
};

// The sequence (or timeline) a value designates through its resource reference, or null.
CSequence* ValueToSequence(ztval v);
// SequenceTable: the sequence at an index, or null.
CSequence* ResolveSequenceRef(int32_t index);
// Deletes every sequence and timeline: handles detached, table emptied.
void FreeAllSequences();

}  // namespace zt

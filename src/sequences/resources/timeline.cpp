// Timeline resources: their table entries, moment list and moment store, and the values that designate one.
#include "sequences/resources/timeline.h"

#include <algorithm>
#include <vector>

#include "archive/error_texts.h"
#include "archive/script_resource.h"
#include "archive/wad_loader.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/script_errors.h"
#include "core/type_tags.h"
#include "sequences/error_texts.h"
#include "sequences/model/record_reader.h"
#include "sequences/sequence_world.h"

namespace zt {

namespace {

// The keyframe of the moment store at a step, and its position; null when none. The store keeps its
// keyframes in ascending frame order, so a bisection finds the one a walk from the front would.
Keyframe<CMomentEventKey>* MomentKeyframeAt(IKeyframeStore* store, float step, int32_t* position) {
  // Frames before low are below the step, and frames from high on are not. With frames 0, 10, 20,
  // 30 and step 20, middle 2 sets high to 2, middle 0 or 1 then raises low until both are 2, the
  // position returned.
  int32_t low = 0;
  int32_t high = store->GetKeyframeCount();
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (store->KeyframeAt(middle)->frame < step) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // Every frame lies before the step, so there is no keyframe at low to read.
  if (low == store->GetKeyframeCount()) return nullptr;
  auto* keyframe = TaggedCast<Keyframe<CMomentEventKey>>(store->KeyframeAt(low));
  // The bisection stops at the first frame not below the step, which may be a later one: step 15
  // among 10 and 20 stops at 20 and gives null. The comparison is exact, and holds because list
  // and store get their steps from the same int to float conversion.
  if (keyframe == nullptr || keyframe->frame != step) return nullptr;
  if (position != nullptr) *position = low;
  return keyframe;
}

}  // namespace

// The base call has already set the sequence prototype and the event properties. The timeline
// prototype replaces the former when there is one; the properties stay.
QXObjectBase* CTimelineZT::MakeScriptWrapper() {
  QXObjectBase* wrapper = CSequence::MakeScriptWrapper();
  if (QXObjectBase* prototype = GetSequenceWorld().prototypes.timeline) wrapper->SetPrototype(prototype);
  return wrapper;
}

// A position out of range gives 0, which is also a valid step, so a caller that must tell them
// apart checks the count.
int32_t CTimelineZT::GetMomentStep(int32_t position) const {
  if (position < 0 || position >= GetMomentCount()) return 0;
  return static_cast<int32_t>(moments[static_cast<size_t>(position)].step);
}

// The bisection relies on moments being in ascending step order. For steps 0, 10, 20 the result is
// 1 for both 5 and 10, and 3, the count, for 25.
int32_t CTimelineZT::FirstMomentAtOrAfter(double x) const {
  const auto at = std::partition_point(moments.begin(), moments.end(),
                                       [x](const MomentEntry& m) { return static_cast<double>(m.step) < x; });
  return static_cast<int32_t>(at - moments.begin());
}

// For steps 0, 10, 20 this gives 0 for 5, 1 for 10, and -1 for anything below 0. Among equal steps
// it finds the last.
int32_t CTimelineZT::LastMomentAtOrBefore(double x) const {
  const auto after = std::partition_point(moments.begin(), moments.end(),
                                          [x](const MomentEntry& m) { return static_cast<double>(m.step) <= x; });
  return static_cast<int32_t>(after - moments.begin()) - 1;
}

// List position and store position can differ, since a loaded list may hold one step twice where
// the store holds it once, so the script is looked up by step. A position out of range gives null;
// a listed moment without a usable key raises the type error.
CScriptRef* CTimelineZT::GetMomentScript(int32_t position) const {
  if (position < 0 || position >= GetMomentCount()) return nullptr;
  Keyframe<CMomentEventKey>* keyframe =
      MomentKeyframeAt(momentKeyframeStore, moments[static_cast<size_t>(position)].step, nullptr);
  if (keyframe == nullptr || keyframe->channels.empty()) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  auto* key = TaggedCast<CMomentEventKey>(keyframe->channels.front());
  if (key == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return key->GetFunction();
}

// A step that already has a moment keeps its script, and the new one is ignored. Otherwise list
// and store each get one entry for the step.
void CTimelineZT::AddMomentScript(int32_t step, CScriptRef* script) {
  const auto at = static_cast<float>(step);
  const int32_t last_at_or_before = LastMomentAtOrBefore(at);
  if (last_at_or_before >= 0 && moments[static_cast<size_t>(last_at_or_before)].step == at) return;
  // Inserting right after the last earlier step keeps the list ascending: 10 added to 0, 20 finds
  // position 0 and goes in at 1. When no step is earlier, -1 + 1 gives the front.
  moments.insert(moments.begin() + (last_at_or_before + 1), MomentEntry{at, 1});

  auto* key = new CMomentEventKey();
  key->channel = step;
  // Without a script, or with one that has no name, the key keeps its default event name.
  if (script != nullptr && script->name() != nullptr) key->eventName = std::string(script->name()->view());
  key->SetFunction(script);
  auto* keyframe = new Keyframe<CMomentEventKey>();
  keyframe->frame = at;
  keyframe->AddPayload(key);
  momentKeyframeStore->InsertKeyframe(keyframe);
}

void CTimelineZT::RemoveMomentAt(int32_t position) {
  if (position < 0 || position >= GetMomentCount()) return;
  // The keyframe has to be found while the list entry still exists, because the entry supplies the
  // step. Its place in the store may differ from the position in the list.
  int32_t stored = -1;
  if (MomentKeyframeAt(momentKeyframeStore, moments[static_cast<size_t>(position)].step, &stored) != nullptr) {
    momentKeyframeStore->RemoveKeyframeAt(stored);
  }
  moments.erase(moments.begin() + position);
}

void CTimelineZT::ClearMoments() {
  moments.clear();
  momentKeyframeStore->ClearKeyframes();
}

// The timeline's own reader moves only over the offsets, and each moment gets a separate reader at
// its offset. List entries are added one by one, the keyframes in a single call at the end.
bool CTimelineZT::LoadFromWAD(WADFile& wad, int32_t offset, ZTResource* resource) {
  auto* timeline = static_cast<CTimelineZT*>(resource);
  RecordReader record(wad, offset);
  wad.RegisterResource(record.String("timeline name").text, timeline);
  const int32_t count = record.Count(4, "moment count");
  timeline->moments.reserve(static_cast<size_t>(count));
  std::vector<KeyframeBase*> keyframes;
  keyframes.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    RecordReader moment(wad, record.Word("moment offset"));
    const int32_t step = moment.Int("moment step");
    const int32_t script_id = moment.Int("moment script");
    // The event type and number are not kept, but they must be read to bring the cursor to the
    // name.
    moment.Int("moment event type");
    moment.Int("moment event number");
    const WadString name = moment.String("moment name");

    auto* key = new CMomentEventKey();
    key->channel = step;
    // The record holds a script id, the key a table index; an id that finds no script becomes -1.
    const ZTResource* script = wad.GetResource(CScriptZT::GetTypeTag(), script_id);
    key->SetScriptIndex(script != nullptr ? script->index() : -1);
    key->eventName = std::string(name.text);
    auto* keyframe = new Keyframe<CMomentEventKey>();
    keyframe->frame = static_cast<float>(step);
    keyframe->AddPayload(key);
    keyframes.push_back(keyframe);
    // Entries are appended in record order, and the bisections over this list count on that order
    // being ascending.
    timeline->moments.push_back(MomentEntry{static_cast<float>(step), 1});
  }
  // A second moment at one step keeps its list entry; the store keeps the first one's script.
  timeline->momentKeyframeStore->InsertKeyframes(keyframes);
  return true;
}

CTimelineZT* NewTimelineResource() { return static_cast<CTimelineZT*>(CTimelineZT::Create()); }

// Sequences share this table, so the type tag is checked before the cast; a plain sequence at the
// index gives null.
CTimelineZT* GetTimeline(int32_t index) {
  if (index < 0) return nullptr;
  ZTResource* entry = CSequence::Table().Get(static_cast<uint32_t>(index));
  if (entry == nullptr || !TypeTagMatches(entry->type_tag(), CTimelineZT::GetTypeTag())) return nullptr;
  return static_cast<CTimelineZT*>(entry);
}

bool DeleteTimeline(int32_t index) {
  if (index < 0 || CSequence::Table().Get(static_cast<uint32_t>(index)) == nullptr) return false;
  CSequence::Table().Delete(static_cast<uint32_t>(index));
  return true;
}

// An object gives its sequence's index or -1, and a string the first entry whose display name or
// name equals it. The number -1 passes through as no asset. Other numbers and unmatched strings
// end in the error.
int32_t ValueToSequenceIndex(ztval value) {
  if (Is(value, ValueKind::Object)) {
    CSequence* sequence = ValueToSequence(value);
    return sequence != nullptr ? sequence->index() : -1;
  }
  if (Is(value, ValueKind::String)) {
    const std::string_view text = ValueAsString(value)->view();
    const ResourceHandleTable& table = CSequence::Table();
    for (size_t i = 0; i < table.size(); ++i) {
      const ZTResource* entry = table.Get(static_cast<uint32_t>(i));
      // A table slot can be empty, so the entry is tested before its names are read.
      if (entry != nullptr && (entry->display_name() == text || entry->name() == text)) return entry->index();
    }
  }
  if (Is(value, ValueKind::Int32) && AsInt32(value) == -1) return -1;
  if (IsNumberValue(value) && RealOf(value) == -1.0) return -1;
  RaiseError(kNotAnAssetRef);
}

// The index of a plain sequence becomes -1 here, and a value that designates nothing still raises
// the error of ValueToSequenceIndex.
int32_t ValueToTimelineIndex(ztval value) {
  const int32_t index = ValueToSequenceIndex(value);
  return GetTimeline(index) != nullptr ? index : -1;
}

ztval GetTimelineAssetValue(int32_t index) {
  CTimelineZT* timeline = GetTimeline(index);
  return timeline != nullptr ? MakeObjectValue(timeline->GetScriptWrapper()) : MakeInt32Value(-1);
}

// No type tag is checked, so unlike GetTimelineAssetValue this returns the script object of a
// sequence or a timeline alike.
ztval GetSequenceAssetValue(int32_t index) {
  ZTResource* entry = index < 0 ? nullptr : CSequence::Table().Get(static_cast<uint32_t>(index));
  return entry != nullptr ? MakeObjectValue(entry->GetScriptWrapper()) : MakeInt32Value(-1);
}

}  // namespace zt

// The animcurve_* builtins and the properties of curves, channels and points.
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/script_errors.h"
#include "sequences/error_texts.h"
#include "sequences/script/curve_script.h"
#include "sequences/script/script_lists.h"

namespace zt {

namespace {

// A curve's handle, made and rooted on first use, or -1 for no curve.
ztval GetAnimCurveAssetValue(int32_t index) {
  CAnimCurve* curve = FindAnimCurve(index);
  return curve == nullptr ? MakeInt32Value(-1) : MakeObjectValue(curve->GetScriptWrapper());
}

// The position of the first channel named exactly `name`, or -1.
int32_t FindChannelNamed(const CAnimCurve& curve, std::string_view name) {
  // Null slots and channels without a name are passed over but still count in the position: in a
  // list of null, "a", "a", searching for "a" gives 1. A nameless channel does not match ""
  // either, although its name property reads as "".
  const std::vector<CAnimCurveChannel*>& channels = curve.channels();
  for (size_t i = 0; i < channels.size(); ++i) {
    const CAnimCurveChannel* channel = channels[i];
    if (channel != nullptr && channel->name != nullptr && channel->name->view() == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// Being noreturn, it lets the receiver helpers below use their pointer straight after the null
// check.
[[noreturn]] void RaiseTypeError() { RaiseScriptError(ErrorKind::TypeError, kTypeError); }

CCurvePoint* PointOf(This self) {
  CCurvePoint* point = TaggedCast<CCurvePoint>(ValueAsObject(self.value));
  if (point == nullptr) RaiseTypeError();
  return point;
}

CAnimCurveChannel* ChannelOf(This self) {
  CAnimCurveChannel* channel = TaggedCast<CAnimCurveChannel>(ValueAsObject(self.value));
  if (channel == nullptr) RaiseTypeError();
  return channel;
}

// Curves go through ValueToAnimCurve rather than the tagged cast used for points and channels,
// because scripts hold a curve through its wrapper object.
CAnimCurve* CurveOf(This self) {
  CAnimCurve* curve = ValueToAnimCurve(self.value);
  if (curve == nullptr) RaiseTypeError();
  return curve;
}

}  // namespace

// ---- Builtins

ztval animcurve_get(CurveId curve_id) { return GetAnimCurveAssetValue(curve_id.index); }

// The channel argument selects the lookup: a string searches by name and answers -1 when nothing
// matches, while anything else is converted to an index and raises when it names no channel. A
// missing curve gives -1 before the channel argument is looked at.
ztval animcurve_get_channel(CurveId curve_id, ztval channel) {
  const CAnimCurve* curve = FindAnimCurve(curve_id.index);
  if (curve == nullptr) return MakeInt32Value(-1);
  if (const QXString* name = ValueAsString(channel)) {
    const int32_t found = FindChannelNamed(*curve, name->view());
    return found < 0 ? MakeInt32Value(-1) : MakeObjectValue(curve->channels()[static_cast<size_t>(found)]);
  }
  const int32_t index = ValueToInt32(channel);
  // With three channels, 0 to 2 pass and both -1 and 3 raise.
  if (index < 0 || static_cast<size_t>(index) >= curve->channels().size()) {
    RaiseError("animcurve_get_channel() - specified channel index out of range");
  }
  // An index within range can still meet a null slot, which gets an error of its own.
  CAnimCurveChannel* found = curve->channels()[static_cast<size_t>(index)];
  if (found == nullptr) RaiseError("animcurve_get_channel() - specified channel is invalid");
  return MakeObjectValue(found);
}

// Unlike animcurve_get_channel, a missing curve raises here, so a result of -1 can only mean that
// no channel has the name.
int32_t animcurve_get_channel_index(CurveId curve_id, std::string_view channel) {
  const CAnimCurve* curve = FindAnimCurve(curve_id.index);
  if (curve == nullptr) RaiseError("animcurve_get_channel_index() - specified curve not valid");
  return FindChannelNamed(*curve, channel);
}

double animcurve_channel_evaluate(ztval channel, double x_pos) {
  CAnimCurveChannel* found = TaggedCast<CAnimCurveChannel>(ValueAsObject(channel));
  if (found == nullptr) {
    RaiseScriptError(ErrorKind::TypeError,
                     "animcurve_channel_evaluate() - first parameter is not valid animation curve channel");
  }
  // The position is narrowed to float before evaluation and is not clamped here.
  return found->Evaluate(static_cast<float>(x_pos));
}

// Goes back through the index, so the script receives the same wrapper that animcurve_get gives
// for this curve.
ztval animcurve_create() { return GetAnimCurveAssetValue(NewAnimCurveResource()->index()); }

void animcurve_destroy(CurveId curve_id) {
  const CAnimCurve* curve = FindAnimCurve(curve_id.index);
  if (curve == nullptr) RaiseError("animcurve_destroy() - specified curve not valid");
  if (curve->createdInIDE) RaiseError("animcurve_destroy() - can't delete a curve created in the IDE");
  // The slot stays empty: indexes are never reused.
  CAnimCurve::Table().Delete(static_cast<uint32_t>(curve_id.index));
}

// Converts its argument itself, so that a bad one raises the plain Error, not the argument error.
bool animcurve_exists(ztval curve_id) {
  // A curve value is answered by the curve's own registration state; any other value is converted
  // to an index and looked up in the table.
  if (const CAnimCurve* curve = ValueToAnimCurve(curve_id)) return curve->IsRegistered();
  return FindAnimCurve(*ValueToAssetIndex(curve_id, kAssetAnimCurve, false)) != nullptr;
}

// The channel belongs to no curve until a script puts it in a curve's channels array; points made
// below likewise wait for a channel's points array.
QXObjectBase* animcurve_channel_new() { return new CAnimCurveChannel(); }

QXObjectBase* animcurve_point_new() { return new CCurvePoint(); }

// ---- Points

template <float CCurvePoint::*Field>
double PointFieldGet(This self) {
  return PointOf(self)->*Field;
}

// Touches only the point, not the channels that share it; a channel finds out by asking
// PointsChangedSince.
template <float CCurvePoint::*Field>
void PointFieldSet(This self, double v) {
  CCurvePoint* point = PointOf(self);
  point->*Field = static_cast<float>(v);
  point->MarkChanged();
}

// The header only declares these templates, so each field that the registration binds needs its
// instantiation here or linking fails.
template double PointFieldGet<&CCurvePoint::posx>(This);
template double PointFieldGet<&CCurvePoint::value>(This);
template void PointFieldSet<&CCurvePoint::posx>(This, double);
template void PointFieldSet<&CCurvePoint::value>(This, double);

// ---- Channels

QXString* ChannelNameGet(This self) {
  const CAnimCurveChannel* channel = ChannelOf(self);
  return channel->name != nullptr ? channel->name : QXString::Empty();
}

void ChannelNameSet(This self, QXString* v) {
  CAnimCurveChannel* channel = ChannelOf(self);
  channel->SetName(v);
  // Point edits are looked for before the channel takes its own change mark; afterwards, an
  // earlier edit could pass for one already baked and leave the old table in use.
  if (channel->PointsChangedSince()) channel->RebuildTable();
  channel->MarkChanged();
}

template <int32_t CAnimCurveChannel::*Field>
int32_t ChannelSettingGet(This self) {
  return ChannelOf(self)->*Field;
}

// Stored without a range check; the next use bakes again.
template <int32_t CAnimCurveChannel::*Field>
void ChannelSettingSet(This self, int32_t v) {
  CAnimCurveChannel* channel = ChannelOf(self);
  channel->*Field = v;
  channel->ClearTable();
  channel->MarkChanged();
}

template int32_t ChannelSettingGet<&CAnimCurveChannel::type>(This);
template int32_t ChannelSettingGet<&CAnimCurveChannel::iterations>(This);
template void ChannelSettingSet<&CAnimCurveChannel::type>(This, int32_t);
template void ChannelSettingSet<&CAnimCurveChannel::iterations>(This, int32_t);

ztval ChannelPointsGet(This self, Rest index) {
  return ReadList(ChannelOf(self)->points(), index, kListEntryOutOfRange);
}

// Points are shared, not copied: one point may sit in several channels, or twice in one.
void ChannelPointsSet(This self, ArgOrUndefined v) {
  CAnimCurveChannel* channel = ChannelOf(self);
  // The whole array is converted before the channel is touched, so a bad entry raises with the old
  // points still in place.
  std::optional<std::vector<CCurvePoint*>> points =
      ReadArrayOf<CCurvePoint>(v, "Entry %d in array passed to points property is not a point");
  // This tests for the absence of a list, not for an empty one: an empty vector held in the
  // optional would go on and replace the points.
  if (!points) return;
  channel->SetPoints(std::move(*points));
  // The table was baked from the previous points, so it has to go along with them.
  channel->ClearTable();
  channel->MarkChanged();
}

// ---- Curves

QXString* CurveNameGet(This self) {
  const std::string& name = CurveOf(self)->name();
  return QXString::FromStringView(name.data(), name.size());
}

void CurveNameSet(This self, std::string_view v) {
  CAnimCurve* curve = CurveOf(self);
  curve->SetName(v);
  curve->StampChange();
}

ztval CurveChannelsGet(This self, Rest index) {
  return ReadList(CurveOf(self)->channels(), index, kListEntryOutOfRange);
}

void CurveChannelsSet(This self, ArgOrUndefined v) {
  CAnimCurve* curve = CurveOf(self);
  std::optional<std::vector<CAnimCurveChannel*>> channels = ReadArrayOf<CAnimCurveChannel>(
      v, "Entry %d in array passed to channels property is not an animation curve channel");
  if (!channels) return;
  // Only the curve's list changes, so no table is cleared: the baked tables belong to the
  // channels, which bring their own along.
  curve->SetChannels(*channels);
  curve->StampChange();
}

}  // namespace zt

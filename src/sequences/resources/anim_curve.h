// Animation curves: a curve resource holds channels, a channel holds control points and evaluates a
// position in [0, 1] by interpolating a table of samples baked from its points (linear, centripetal
// Catmull-Rom or cubic Bezier). Change stamps tell the channel when its table must be baked again.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/resource.h"
#include "sequences/model/sequence_object.h"

namespace zt {

class CSequenceParameterTrack;
class QXString;
class RecordReader;
class WADFile;

inline constexpr int32_t kCurveLinear = 0;
inline constexpr int32_t kCurveCatmullRom = 1;
inline constexpr int32_t kCurveBezier = 2;
// A bake takes at most this many samples per segment, whatever `iterations` says.
inline constexpr int32_t kMaxCurveIterations = 1024;

class CCurvePoint : public TaggedInherit<CCurvePoint, CSequenceBaseClass> {
 public:
  static constexpr const char* kTypeName = "CurvePoint";
  // With the "[[CurvePoint]]" prototype.
  CCurvePoint();

  float posx = 0.0f;
  float value = 0.0f;
  // Bezier tangents, as offsets from the point: incoming, then outgoing.
  float tx0 = 0.0f;
  float ty0 = 0.0f;
  float tx1 = 0.0f;
  float ty1 = 0.0f;
};

struct CurvePair {
  float x;
  float y;
};

class CAnimCurveChannel : public TaggedInherit<CAnimCurveChannel, CSequenceBaseClass> {
 public:
  static constexpr const char* kTypeName = "AnimationCurveChannel";
  // With the "[[AnimationCurveChannel]]" prototype: no name, no points, linear, 16 iterations.
  CAnimCurveChannel();

  // The value at the position, after bringing the baked table up to date.
  float Evaluate(float position);
  // Bakes again if the table is empty or a point changed since the channel's stamp.
  void BringTableUpToDate();
  // Empties the table and bakes it again by type; the stamp rises to the newest point's.
  void RebuildTable();
  // Brings the baked table up to date and appends its pairs, as (x * x_scale + x_offset, y * y_scale), to a
  // channel table of a parameter track, marking that table filled.
  void AppendScaledTo(CSequenceParameterTrack* track, int32_t table, float x_offset, float x_scale, float y_scale);
  // Leaves the table empty, so the next use bakes.
  void ClearTable() { bakedTable.clear(); }
  // True when the table is empty or a point is newer than the channel (each point checked once per
  // counter value).
  bool PointsChangedSince();
  // Rebuilds the table when a point is newer than the channel.
  void RefreshChangeStamp() override;

  void SetName(QXString* text);
  void SetPoints(std::vector<CCurvePoint*> list);
  const std::vector<CCurvePoint*>& points() const { return points_; }

  void Trace(GCHeap& heap) override;

  QXString* name = nullptr;  // null: unnamed
  int32_t type = kCurveLinear;
  int32_t iterations = 16;
  std::vector<CurvePair> bakedTable;

 private:
  // The first point newer than the channel, walking each point's refresh once per counter value; null
  // when none.
  CCurvePoint* FirstNewerPoint();
  void BakeCatmullRom(int32_t steps);
  void BakeBezier(int32_t steps);

  std::vector<CCurvePoint*> points_;
};

class CAnimCurve : public ZTResourceImpl<CAnimCurve> {
 public:
  static constexpr const char* kTypeName = "ZTAnimCurve";
  static constexpr int32_t kAssetType = kAssetAnimCurve;
  // Unroots its channels.
  ~CAnimCurve() override;

  // A new script object with the "[[AnimationCurve]]" prototype, not extensible.
  QXObjectBase* MakeScriptWrapper() override;
  // True when the curve table holds this very curve at its index.
  bool IsRegistered() const;
  // Raises the curve's stamp to its newest channel's, refreshing each channel once per counter value.
  void RefreshFromChannels();
  // RefreshFromChannels once per counter value.
  void RefreshOncePerStamp();
  // After the name or the channel list changed.
  void StampChange();

  // Replaces the channel list; each listed channel is rooted while the curve lists it.
  void SetChannels(const std::vector<CAnimCurveChannel*>& list);
  const std::vector<CAnimCurveChannel*>& channels() const { return channels_; }

  // The record loader of "ACRV": names the curve and reads its channels and points.
  static bool LoadFromWAD(WADFile& wad, int32_t offset, ZTResource* resource);

  bool createdInIDE = false;
  bool embedded = false;
  int64_t modifiedStamp = 0;
  int64_t checkedStamp = 0;

 private:
  std::vector<CAnimCurveChannel*> channels_;
};

// AnimCurveTable: the curve at an index, or null (past the end, or destroyed).
CAnimCurve* FindAnimCurve(int32_t index);
// The curve a value designates through its resource reference, or null.
CAnimCurve* ValueToAnimCurve(ztval v);
// Appends a new empty curve.
CAnimCurve* NewAnimCurveResource();
// Reads an embedded curve record into a new unnamed curve at the end of the table; the cursor moves past it.
CAnimCurve* ReadEmbeddedCurve(RecordReader& reader);
// Deletes every curve: handles detached, channels unrooted, table emptied.
void FreeAllAnimCurves();

}  // namespace zt

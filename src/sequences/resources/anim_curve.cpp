// Curve points, channels with their bakes and lookup, and the curve resource.
#include "sequences/resources/anim_curve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/script_object.h"
#include "sequences/model/tracks.h"
#include "sequences/sequence_world.h"

namespace zt {

// ---- Points

CCurvePoint::CCurvePoint() : TaggedInherit(GetSequenceWorld().prototypes.curve_point) {}

// ---- Channels

CAnimCurveChannel::CAnimCurveChannel() : TaggedInherit(GetSequenceWorld().prototypes.curve_channel) {}

// The points are owned through this marking alone: a point reachable only from points_ would be
// collected if the loop were dropped.
void CAnimCurveChannel::Trace(GCHeap& heap) {
  QXObjectBase::Trace(heap);
  MarkIfSet(heap, name);
  for (CCurvePoint* point : points_) heap.MarkObject(point);
}

void CAnimCurveChannel::SetName(QXString* text) {
  StoreReference(this, text);
  name = text;
}

void CAnimCurveChannel::SetPoints(std::vector<CCurvePoint*> list) {
  for (CCurvePoint* point : list) StoreReference(this, point);
  points_ = std::move(list);
}

// Each point is refreshed before its stamp is compared, since the refresh may raise it. The
// comparison is strict, so a point whose stamp equals the channel's counts as already baked. The
// walk stops at the first hit and leaves later points unrefreshed.
CCurvePoint* CAnimCurveChannel::FirstNewerPoint() {
  for (CCurvePoint* point : points_) {
    point->RefreshOncePerStamp();
    if (point->modifiedStamp > modifiedStamp) return point;
  }
  return nullptr;
}

// Only reports and does not bake. The answer is recorded per counter value, so with a filled table
// a second call at the same value returns false even after a true one.
bool CAnimCurveChannel::PointsChangedSince() {
  if (bakedTable.empty()) return true;
  if (checkedStamp >= GetSequenceChangeStamp()) return false;
  const bool changed = FirstNewerPoint() != nullptr;
  checkedStamp = GetSequenceChangeStamp();
  return changed;
}

void CAnimCurveChannel::RefreshChangeStamp() {
  if (FirstNewerPoint() != nullptr) RebuildTable();
}

// After a bake the channel takes a stamp of its own: a stamp equal to the counter would equal the stamp of
// the next point change, which then would not count as newer than the bake.
void CAnimCurveChannel::BringTableUpToDate() {
  // A bake that yields nothing, such as a spline with a single point, leaves the table empty, so
  // every later use comes through here again and takes another stamp.
  if (bakedTable.empty()) {
    RebuildTable();
    modifiedStamp = NextSequenceChangeStamp();
    return;
  }
  // The points were already walked at this counter value, so the table still stands.
  if (checkedStamp >= GetSequenceChangeStamp()) return;
  const bool changed = FirstNewerPoint() != nullptr;
  checkedStamp = GetSequenceChangeStamp();
  if (changed) {
    RebuildTable();
    modifiedStamp = NextSequenceChangeStamp();
  }
}

// Adds to whatever the target table holds and neither clears nor sorts it, so callers append in
// time order. With offset 10, x scale 2 and y scale 3, the pair (0.5, 4) becomes time 11, value
// 12.
void CAnimCurveChannel::AppendScaledTo(CSequenceParameterTrack* track, int32_t table, float x_offset, float x_scale,
                                       float y_scale) {
  BringTableUpToDate();
  CSequenceParameterTrack::ChannelTable& target = track->TableAt(table);
  for (const CurvePair& pair : bakedTable) target.pairs.push_back({pair.x * x_scale + x_offset, pair.y * y_scale});
  target.filled = true;
}

float CAnimCurveChannel::Evaluate(float position) {
  BringTableUpToDate();
  const size_t n = bakedTable.size();
  // Fewer than two pairs: the one pair's value, or 0.
  if (n == 0) return 0.0f;
  if (n == 1) return bakedTable[0].y;
  if (position < 0.0f) {
    position = 0.0f;
  } else if (position > 1.0f) {
    position = 1.0f;
  }
  size_t segment = 0;
  // Binary search for the last pair at or before the position, which relies on x never falling
  // along the table. For x = 0, 0.25, 0.5, 0.75, 1 and position 0.6, probe 2 raises lower to 2,
  // probe 3 drops upper to 3, and mid equals lower, giving segment 2. The last pair is never
  // probed, so segment + 1 stays in range.
  if (n > 2) {
    size_t lower = 0;
    size_t upper = n - 1;
    size_t probe = (n - 1) / 2;
    for (;;) {
      if (bakedTable[probe].x > position) {
        upper = probe;
      } else {
        lower = probe;
      }
      const size_t mid = (lower + upper) / 2;
      if (mid == lower) break;
      probe = mid;
    }
    segment = std::min(lower, n - 2);
  }
  const CurvePair a = bakedTable[segment];
  const CurvePair b = bakedTable[segment + 1];
  // Pairs sharing an x would divide by zero below, so the earlier one's value is used.
  if (a.x == b.x) return a.y;
  // A position outside the table's own x range extends the nearest segment's line: between (0.2,
  // 1) and (0.6, 3), position 0 gives 0.
  return a.y + (b.y - a.y) * (position - a.x) / (b.x - a.x);
}

void CAnimCurveChannel::RebuildTable() {
  bakedTable.clear();
  // Only the upper end is bounded here. Zero or negative steps pass through, and the spline bakes
  // then store just the last point, which makes the curve constant.
  const int32_t steps = std::min(iterations, kMaxCurveIterations);
  if (type == kCurveCatmullRom) {
    BakeCatmullRom(steps);
  } else if (type == kCurveBezier) {
    BakeBezier(steps);
  } else {
    // Any type code other than the two splines ends here. The points are copied in list order, and
    // iterations plays no part.
    bakedTable.reserve(points_.size());
    for (const CCurvePoint* point : points_) bakedTable.push_back({point->posx, point->value});
  }
  // The stamp only ever rises, so a rebuild cannot make the channel look older to the curve that
  // lists it.
  for (const CCurvePoint* point : points_) modifiedStamp = std::max(modifiedStamp, point->modifiedStamp);
}

namespace {

struct DoublePoint {
  double x;
  double y;
};

// ((a_weight) p + (b_weight) q) / divisor, computed in double and rounded to single precision.
CurveWorkPoint Blend(double p_weight, CurveWorkPoint p, double q_weight, CurveWorkPoint q, double divisor) {
  // Callers pass weights that add up to the divisor, so the result lies on the line through p and
  // q.
  return {static_cast<float>((p_weight * p.x + q_weight * q.x) / divisor),
          static_cast<float>((p_weight * p.y + q_weight * q.y) / divisor)};
}

// The knot step between two work points: the square root of their distance (centripetal), a distance of
// 0.01 standing in for coincident points.
double KnotStep(CurveWorkPoint a, CurveWorkPoint b) {
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  const double squared = dx * dx + dy * dy;
  const double distance = squared == 0.0 ? 0.01 : std::sqrt(squared);
  return std::sqrt(distance);
}

}  // namespace

void CAnimCurveChannel::BakeCatmullRom(int32_t steps) {
  const size_t n = points_.size();
  // The table stays empty in this case, so Evaluate returns 0 even when one point exists.
  if (n < 2) {
    log::GetDefaultLogger()->Log(log::Level::Verbose,
                                 "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required");
    return;
  }
  // Values are normalised to [0, 1] (at least a range of 1) before the spline is fitted.
  float low = FLT_MAX;
  float high = FLT_MIN;
  for (const CCurvePoint* point : points_) {
    if (point->value < low) low = point->value;
    if (point->value > high) high = point->value;
  }
  float range = high - low;
  // The negated test also turns a NaN range into 1. Values 2 to 6 give range 4 and map to 0 and 1;
  // values 0.2 to 0.6 keep range 1 and map to 0 and 0.4. Knot steps measure distance over both
  // axes, so the scale of the values affects the curve's shape.
  if (!(range >= 1.0f)) range = 1.0f;
  const float scale = 1.0f / range;

  // This buffer is shared by all channels and only grows, so entries past n + 1 may be left from
  // an earlier bake.
  std::vector<CurveWorkPoint>& work = GetSequenceWorld().curve_work;
  if (work.size() < n + 2) work.resize(n + 2);
  for (size_t k = 0; k < n; ++k) work[k + 1] = {points_[k]->posx, (points_[k]->value - low) * scale};
  // The end points are doubled so that the first and last segments also have four control points.
  // KnotStep therefore meets coincident points in every bake.
  work[0] = work[1];
  work[n + 1] = work[n];

  if (steps > 0) bakedTable.reserve((n - 1) * static_cast<size_t>(steps) + 1);
  for (size_t s = 0; steps > 0 && s + 1 < n; ++s) {
    const CurveWorkPoint p0 = work[s];
    const CurveWorkPoint p1 = work[s + 1];
    const CurveWorkPoint p2 = work[s + 2];
    const CurveWorkPoint p3 = work[s + 3];
    const double t0 = 0.0;
    const double t1 = t0 + KnotStep(p0, p1);
    const double t2 = t1 + KnotStep(p1, p2);
    const double t3 = t2 + KnotStep(p2, p3);
    float previous_x = p1.x;
    for (int32_t j = 0; j < steps; ++j) {
      // t starts at t1, where the curve is exactly p1, and stops short of t2, which the next
      // segment or the final push supplies. Three points at 16 steps give 33 pairs.
      const double t = t1 + j * (t2 - t1) / steps;
      const CurveWorkPoint a1 = Blend(t1 - t, p0, t - t0, p1, t1 - t0);
      const CurveWorkPoint a2 = Blend(t2 - t, p1, t - t1, p2, t2 - t1);
      const CurveWorkPoint a3 = Blend(t3 - t, p2, t - t2, p3, t3 - t2);
      const CurveWorkPoint b1 = Blend(t2 - t, a1, t - t0, a2, t2 - t0);
      const CurveWorkPoint b2 = Blend(t3 - t, a2, t - t1, a3, t3 - t1);
      const CurveWorkPoint c = Blend(t2 - t, b1, t - t1, b2, t2 - t1);
      // The baked x never decreases within a segment, nor passes the segment's end.
      float x = c.x;
      // Evaluate's search needs ordered x, and the spline can overshoot in x as well as in y.
      if (x < previous_x) x = previous_x;
      if (x > p2.x) x = p2.x;
      previous_x = x;
      bakedTable.push_back({x, c.y * range + low});
    }
  }
  // Stored straight from the point, so the curve's end carries no rounding from the normalisation.
  bakedTable.push_back({points_[n - 1]->posx, points_[n - 1]->value});
}

void CAnimCurveChannel::BakeBezier(int32_t steps) {
  const size_t n = points_.size();
  if (n < 2) {
    log::GetDefaultLogger()->Log(log::Level::Verbose,
                                 "Cannot evaluate bezier animation curve, a minimum of 2 points is required");
    return;
  }
  if (steps > 0) {
    // Twice the step count: 16 iterations give 32 samples per segment, and the cap of 1024 gives
    // 2048.
    const int32_t samples = 2 * steps;
    const float step = 1.0f / static_cast<float>(samples);
    bakedTable.reserve((n - 1) * static_cast<size_t>(samples) + 1);
    for (size_t k = 0; k + 1 < n; ++k) {
      const CCurvePoint& a = *points_[k];
      const CCurvePoint& b = *points_[k + 1];
      const CurvePair p0{a.posx, a.value};
      // Tangents are offsets, so the inner control points are the start plus its outgoing tangent
      // and the end plus its incoming one. The first point's incoming and the last point's
      // outgoing tangent go unused.
      const CurvePair p1{p0.x + a.tx1, p0.y + a.ty1};
      const CurvePair p2{b.posx + b.tx0, b.value + b.ty0};
      const CurvePair p3{b.posx, b.value};
      for (int32_t i = 0; i < samples; ++i) {
        // u stays below 1, so a segment's end is not stored twice. At u = 0.5 the weights are 1/8,
        // 3/8, 3/8 and 1/8.
        const float u = static_cast<float>(i) * step;
        const float v = 1.0f - u;
        const float w0 = v * v * v;
        const float w1 = 3.0f * u * v * v;
        const float w2 = 3.0f * u * u * v;
        const float w3 = u * u * u;
        bakedTable.push_back(
            {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y});
      }
    }
  }
  bakedTable.push_back({points_[n - 1]->posx, points_[n - 1]->value});
}

// ---- Curves

CAnimCurve::~CAnimCurve() {
  for (CAnimCurveChannel* channel : channels_) {
    if (channel != nullptr) RemoveGCRoot(channel);
  }
}

QXObjectBase* CAnimCurve::MakeScriptWrapper() {
  QXObjectBase* wrapper = ZTResource::MakeScriptWrapper();
  if (QXObjectBase* prototype = GetSequenceWorld().prototypes.curve) wrapper->SetPrototype(prototype);
  wrapper->set_extensible(false);
  return wrapper;
}

// The index alone proves nothing, since that slot may be empty or hold another curve.
bool CAnimCurve::IsRegistered() const { return index() >= 0 && FindAnimCurve(index()) == this; }

void CAnimCurve::RefreshFromChannels() {
  for (CAnimCurveChannel* channel : channels_) {
    if (channel == nullptr) continue;
    // Must come before the comparison, because the refresh can rebuild the channel and raise its
    // stamp.
    channel->RefreshOncePerStamp();
    if (channel->modifiedStamp > modifiedStamp) modifiedStamp = channel->modifiedStamp;
  }
}

void CAnimCurve::RefreshOncePerStamp() {
  if (checkedStamp < GetSequenceChangeStamp()) {
    RefreshFromChannels();
    checkedStamp = GetSequenceChangeStamp();
  }
}

// Pending channel changes are taken in first, then a fresh stamp is put on top of them.
void CAnimCurve::StampChange() {
  RefreshOncePerStamp();
  modifiedStamp = NextSequenceChangeStamp();
}

// The old roots must go before the list is overwritten, as nothing else here remembers them. Null
// entries are kept but not rooted. No stamp is taken, so the caller must do that, as
// ReadCurveChannels does.
void CAnimCurve::SetChannels(const std::vector<CAnimCurveChannel*>& list) {
  for (CAnimCurveChannel* channel : channels_) {
    if (channel != nullptr) RemoveGCRoot(channel);
  }
  channels_ = list;
  for (CAnimCurveChannel* channel : channels_) {
    if (channel != nullptr) AddGCRoot(channel);
  }
}

CAnimCurve* FindAnimCurve(int32_t index) {
  // The negative test comes before the cast, which would turn -1 into 4294967295.
  return index < 0 ? nullptr : static_cast<CAnimCurve*>(CAnimCurve::Table().Get(static_cast<uint32_t>(index)));
}

CAnimCurve* ValueToAnimCurve(ztval v) { return ValueToResourceOf<CAnimCurve>(v); }

CAnimCurve* NewAnimCurveResource() { return static_cast<CAnimCurve*>(CAnimCurve::Create()); }

void FreeAllAnimCurves() {
  if (ResourceHandleTable* table = FindResourceTable(CAnimCurve::TableTag())) table->DestroyAll();
}

}  // namespace zt

// Timelines: keyed values of one property of one bone or slot over an animation's time.
#pragma once

#include <vector>

#include "skeleton/skeleton_types.h"

namespace zt::skeleton {

enum class TimelineKind : uint8_t { Rotate, Translate, Scale, Shear, Rgba, Rgba2, Attachment, Deform, DrawOrder, Event };

// Curve of the segment that starts at a frame: linear, stepped, or a cubic Bezier from (0, 0) to (1, 1) per
// channel, its control points given in segment-relative time and value.
struct Curve {
  enum Kind : uint8_t { Linear, Stepped, Bezier } kind = Linear;
  std::vector<float> points;  // 4 per channel: cx1, cy1, cx2, cy2
  float Percent(int channel, float p) const;
};

class Timeline {
 public:
  Timeline(TimelineKind k, int target_index) : kind(k), target(target_index) {}
  virtual ~Timeline() = default;
  TimelineKind kind;
  int target;  // bone index or slot index (-1 for draw order and events)
  std::vector<float> times;
};

// Numeric timelines: `channels` values a frame.
class CurveTimeline : public Timeline {
 public:
  CurveTimeline(TimelineKind k, int target_index, int channel_count)
      : Timeline(k, target_index), channels(channel_count) {}
  int channels;
  std::vector<float> values;  // channels per frame
  std::vector<Curve> curves;  // one per frame
  // The values at time t (before the first frame: the first frame's).
  void Sample(float t, float* out) const;
};

class AttachmentTimeline : public Timeline {
 public:
  using Timeline::Timeline;
  std::vector<std::string> names;  // empty: none
  bool has_name_none = false;
  std::vector<bool> none;
  // The frame in force at time t, -1 before the first.
  int FrameAt(float t) const;
};

class DeformTimeline : public CurveTimeline {
 public:
  DeformTimeline(int slot, const VertexAttachment* a, int length)
      : CurveTimeline(TimelineKind::Deform, slot, length), attachment(a) {}
  const VertexAttachment* attachment;
};

class DrawOrderTimeline : public Timeline {
 public:
  DrawOrderTimeline() : Timeline(TimelineKind::DrawOrder, -1) {}
  std::vector<std::vector<int>> orders;  // per frame: slot indices in draw order; empty: setup order
  int FrameAt(float t) const;
};

class EventTimeline : public Timeline {
 public:
  EventTimeline() : Timeline(TimelineKind::Event, -1) {}
  std::vector<Event> events;
};

}  // namespace zt::skeleton

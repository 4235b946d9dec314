// Timelines sampled at a time, and the animation state: tracks of entries, each possibly mixing from older
// entries, applied onto a skeleton with their events delivered through the listener.
#include <algorithm>
#include <cmath>

#include "skeleton/skeleton.h"
#include "skeleton/skeleton_timelines.h"

namespace zt::skeleton {
namespace {

// The index of the last frame at or before t; -1 before the first.
int FrameIndex(const std::vector<float>& times, float t) {
  // upper_bound finds the first time greater than t, so the frame before it is the wanted one.
  // With times {0, 0.5, 1} and t = 0.5 it points at index 2 and the result is 1. Among frames that
  // share a time the last one wins. The times must be ascending.
  const auto it = std::upper_bound(times.begin(), times.end(), t);
  return static_cast<int>(it - times.begin()) - 1;
}

// The signed difference to - from of two angles, wrapped into [-180, 180).
float AngleDelta(float from, float to) {
  // From 170 to -170, d is -340, the floor gives -1, and the result is -340 + 360 = 20: the short
  // way round.
  const float d = to - from;
  return d - 360.0f * std::floor((d + 180.0f) / 360.0f);
}

}  // namespace

float Curve::Percent(int channel, float p) const {
  const float* c = &points[static_cast<size_t>(4 * channel)];
  const double cx1 = c[0], cy1 = c[1], cx2 = c[2], cy2 = c[3];
  double lo = 0, hi = 1;
  for (int i = 0; i < 40; ++i) {
    const double s = (lo + hi) / 2, r = 1 - s;
    const double x = 3 * r * r * s * cx1 + 3 * r * s * s * cx2 + s * s * s;
    (x < p ? lo : hi) = s;
  }
  const double s = (lo + hi) / 2, r = 1 - s;
  return static_cast<float>(3 * r * r * s * cy1 + 3 * r * s * s * cy2 + s * s * s);
}

// Writes one float per channel to out. Before the first frame the first frame's values hold, and
// after the last frame the last ones do. At least one frame must exist.
void CurveTimeline::Sample(float t, float* out) const {
  const size_t n = static_cast<size_t>(channels);
  int i = FrameIndex(times, t);
  if (i < 0) i = 0;
  const size_t f = static_cast<size_t>(i);
  const float* a = &values[f * n];
  // The size test has to come first, since the last frame has no successor to read. The t <=
  // times[f] test catches times before the first frame, where f was raised from -1 to 0 and p
  // would come out negative.
  if (f + 1 >= times.size() || curves[f].kind == Curve::Stepped || t <= times[f]) {
    std::copy(a, a + n, out);
    return;
  }
  const float* b = &values[(f + 1) * n];
  const float span = times[f + 1] - times[f];
  // Frames at 1 and 3 sampled at 1.5 give p = 0.25.
  const float p = span > 0 ? (t - times[f]) / span : 1.0f;
  const Curve& curve = curves[f];
  for (size_t k = 0; k < n; ++k) {
    // Four floats mean one curve shared by all channels, the form deform timelines are cut down
    // to. Otherwise each channel has its own four, at 4 * channel.
    const float q = curve.kind == Curve::Bezier
                        ? curve.Percent(curve.points.size() == 4 ? 0 : static_cast<int>(k), p)
                        : p;
    out[k] = a[k] + (b[k] - a[k]) * q;
  }
}

int AttachmentTimeline::FrameAt(float t) const { return FrameIndex(times, t); }
int DrawOrderTimeline::FrameAt(float t) const { return FrameIndex(times, t); }

// The result points into the animation's own timeline and is null when the animation has no event
// timeline. A second event timeline would be ignored.
const std::vector<Event>* FindEventTimeline(const Animation& animation) {
  for (const auto& tl : animation.timelines)
    if (tl->kind == TimelineKind::Event) return &static_cast<const EventTimeline&>(*tl).events;
  return nullptr;
}

// Mixes are keyed by the ordered pair of pointers, so from A to B and from B to A are separate
// settings. Setting a pair again overwrites its duration.
void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
  for (Entry& e : entries_)
    if (e.from == from && e.to == to) {
      e.duration = duration;
      return;
    }
  entries_.push_back({from, to, duration});
}

bool AnimationStateData::SetMix(const std::string& from, const std::string& to, float duration) {
  const Animation* a = data_->FindAnimation(from);
  const Animation* b = data_->FindAnimation(to);
  // An unknown name leaves the table untouched.
  if (!a || !b) return false;
  SetMix(a, b, duration);
  return true;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
  for (const Entry& e : entries_)
    if (e.from == from && e.to == to) return e.duration;
  return default_mix;
}

// Maps the unbounded track time into the animation. With a duration of 2, a looping entry at track
// time 5 samples at 1, and one at exactly 2 samples at 0 again. An entry that does not loop holds
// the last frame once past the end.
float TrackEntry::AnimationTime() const {
  const float duration = animation ? animation->duration : 0.0f;
  if (duration <= 0) return 0;
  if (!loop) return std::clamp(track_time, 0.0f, duration);
  float t = std::fmod(track_time, duration);
  // fmod keeps the sign of its first argument, so -0.5 with a duration of 2 stays -0.5 until this
  // makes it 1.5.
  if (t < 0) t += duration;
  return t;
}

// Built on the first call and never deleted, so entries may point at it until the program ends. It
// has no timelines, so Apply lets each property fade to its base value under it.
const Animation& AnimationState::EmptyAnimation() {
  static const Animation* const empty = [] {
    auto* a = new Animation;
    a->name = "<empty>";
    return a;
  }();
  return *empty;
}

AnimationState::AnimationState(AnimationStateData& data) : data_(&data) {}
AnimationState::~AnimationState() = default;

// Null both for an index outside the tracks and for a track with nothing on it. The track keeps
// ownership of the entry.
TrackEntry* AnimationState::GetCurrent(int track) {
  if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return nullptr;
  return tracks_[static_cast<size_t>(track)].get();
}

// Puts entry on the track, with track not negative. If a mix is wanted, the old entry becomes the
// new one's mixing_from and brings its own chain along: B set over A, then C over B, gives C -> B
// -> A. With a mix of 0 the old entry and its whole chain are destroyed, and pointers to them
// dangle.
static TrackEntry* Install(std::vector<std::unique_ptr<TrackEntry>>& tracks, int track,
                           std::unique_ptr<TrackEntry> entry, float mix) {
  if (static_cast<size_t>(track) >= tracks.size()) tracks.resize(static_cast<size_t>(track) + 1);
  std::unique_ptr<TrackEntry>& slot = tracks[static_cast<size_t>(track)];
  entry->track_index = track;
  entry->mix_duration = mix;
  // The old entry must be moved out before the slot is overwritten below, or that assignment would
  // destroy it.
  if (slot && mix > 0) entry->mixing_from = std::move(slot);
  slot = std::move(entry);
  return slot.get();
}

TrackEntry* AnimationState::SetAnimation(int track, const Animation* animation, bool loop) {
  if (track < 0 || !animation) return nullptr;
  auto entry = std::make_unique<TrackEntry>();
  entry->animation = animation;
  entry->loop = loop;
  const TrackEntry* current = GetCurrent(track);
  // The mix is looked up while the old entry is still current. An empty track has nothing to mix
  // from, so the new animation starts at full weight.
  const float mix = current ? data_->GetMix(current->animation, animation) : 0.0f;
  return Install(tracks_, track, std::move(entry), mix);
}

// Fades a track out: the old entry is mixed towards the empty animation over mix_duration.
TrackEntry* AnimationState::SetEmptyAnimation(int track, float mix_duration) {
  if (track < 0) return nullptr;
  auto entry = std::make_unique<TrackEntry>();
  entry->animation = &EmptyAnimation();
  return Install(tracks_, track, std::move(entry), GetCurrent(track) ? mix_duration : 0.0f);
}

// Frees the entry and everything it mixes from, but keeps the slot in the vector so the other
// tracks keep their indices. The skeleton itself is not touched.
void AnimationState::ClearTrack(int track) {
  if (track >= 0 && static_cast<size_t>(track) < tracks_.size()) tracks_[static_cast<size_t>(track)].reset();
}
void AnimationState::ClearTracks() { tracks_.clear(); }

// The entry's playback follows its time_scale, while its mix runs on unscaled seconds, so slowing
// an animation does not lengthen its fade in.
static void Advance(TrackEntry& e, float seconds) {
  e.track_time += seconds * e.time_scale;
  if (!e.mixing_from) return;
  e.mix_time += seconds;
  // Older entries go on playing, and finish their own mixes, while they fade out.
  Advance(*e.mixing_from, seconds);
  // Once the mix is complete the older entry is dropped together with all it owns. With a
  // mix_duration of 0.2, a mix_time of 0.15 and a step of 0.1 reach 0.25 and end it.
  if (e.mix_time >= e.mix_duration) e.mixing_from.reset();
}

// Moves the clocks only. Posing the skeleton and firing events wait for Apply.
void AnimationState::Update(float seconds) {
  for (auto& t : tracks_)
    if (t) Advance(*t, seconds);
}

namespace {

// Identifies one animated property. target is a bone index or a slot index depending on kind.
// attachment is null except for deforms, where one slot can have separate timelines for several
// attachments.
struct Key {
  TimelineKind kind;
  int target;
  const VertexAttachment* attachment;
  bool operator==(const Key&) const = default;
};

const Timeline* FindTimeline(const Animation& a, const Key& k) {
  for (const auto& tl : a.timelines) {
    if (tl->kind != k.kind || tl->target != k.target) continue;
    // The cast relies on the kind test just above.
    if (k.kind == TimelineKind::Deform && static_cast<const DeformTimeline&>(*tl).attachment != k.attachment) continue;
    return tl.get();
  }
  return nullptr;
}

// The number of floats a property takes. It must agree with the channel count of the timelines of
// that kind, because Sample writes that many into buffers sized from here. The seven are light
// RGBA and dark RGB.
int Channels(const Key& k) {
  switch (k.kind) {
    case TimelineKind::Rotate: return 1;
    case TimelineKind::Rgba: return 4;
    case TimelineKind::Rgba2: return 7;
    case TimelineKind::Deform: return k.attachment->DeformLength();
    default: return 2;
  }
}

// The property's value now (current) or at setup.
void ReadProperty(const Skeleton& sk, const Key& k, bool setup, float* v) {
  // For these three kinds target is a slot index; past this block it is used as a bone index.
  if (k.kind == TimelineKind::Rgba || k.kind == TimelineKind::Rgba2 || k.kind == TimelineKind::Deform) {
    const Slot& s = sk.slots[static_cast<size_t>(k.target)];
    const Colour& c = setup ? s.data->colour : s.colour;
    const Colour& d = setup ? s.data->dark : s.dark;
    if (k.kind == TimelineKind::Deform) {
      const size_t n = static_cast<size_t>(Channels(k));
      // The setup pose has no offsets. A slot whose stored deform has another length holds nothing
      // usable for this attachment, so it reads as zeros too.
      if (setup || s.deform.size() != n) std::fill(v, v + n, 0.0f);
      else std::copy(s.deform.begin(), s.deform.end(), v);
      return;
    }
    v[0] = c.r, v[1] = c.g, v[2] = c.b, v[3] = c.a;
    if (k.kind == TimelineKind::Rgba2) v[4] = d.r, v[5] = d.g, v[6] = d.b;
    return;
  }
  const Bone& b = sk.bones[static_cast<size_t>(k.target)];
  const BoneData& bd = *b.data;
  switch (k.kind) {
    case TimelineKind::Rotate: v[0] = setup ? bd.rotation : b.rotation; break;
    case TimelineKind::Translate: v[0] = setup ? bd.x : b.x, v[1] = setup ? bd.y : b.y; break;
    case TimelineKind::Scale: v[0] = setup ? bd.scale_x : b.scale_x, v[1] = setup ? bd.scale_y : b.scale_y; break;
    default: v[0] = setup ? bd.shear_x : b.shear_x, v[1] = setup ? bd.shear_y : b.shear_y; break;
  }
}

void WriteProperty(Skeleton& sk, const Key& k, const float* v) {
  if (k.kind == TimelineKind::Rgba || k.kind == TimelineKind::Rgba2) {
    Slot& s = sk.slots[static_cast<size_t>(k.target)];
    s.colour = {v[0], v[1], v[2], v[3]};
    // The dark colour's alpha is not animated and is written as 1.
    if (k.kind == TimelineKind::Rgba2) s.dark = {v[4], v[5], v[6], 1.0f};
    return;
  }
  if (k.kind == TimelineKind::Deform) {
    Slot& s = sk.slots[static_cast<size_t>(k.target)];
    // Offsets are laid out for one attachment's vertices, so they are dropped when the slot shows
    // another.
    if (s.attachment != k.attachment) return;
    s.deform.assign(v, v + Channels(k));
    return;
  }
  Bone& b = sk.bones[static_cast<size_t>(k.target)];
  switch (k.kind) {
    case TimelineKind::Rotate: b.rotation = v[0]; break;
    case TimelineKind::Translate: b.x = v[0], b.y = v[1]; break;
    case TimelineKind::Scale: b.scale_x = v[0], b.scale_y = v[1]; break;
    default: b.shear_x = v[0], b.shear_y = v[1]; break;
  }
}

// A timeline's sample turned into the property's value: bone values are relative to the setup pose
// (rotation, translation and shear added, scale multiplied); colours and deforms are absolute.
void TargetValue(const Skeleton& sk, const Key& k, const CurveTimeline& tl, float time, float* v) {
  tl.Sample(time, v);
  if (k.kind == TimelineKind::Rgba || k.kind == TimelineKind::Rgba2 || k.kind == TimelineKind::Deform) return;
  // Two floats are enough, as only bone properties get this far. A setup rotation of 30 with a
  // sample of 10 gives 40; a setup scale of 2 with a sample of 1.5 gives 3.
  float setup[2];
  ReadProperty(sk, k, true, setup);
  if (k.kind == TimelineKind::Scale) v[0] *= setup[0], v[1] *= setup[1];
  else if (k.kind == TimelineKind::Rotate) v[0] += setup[0];
  else v[0] += setup[0], v[1] += setup[1];
}

}  // namespace

// Poses the skeleton track by track in ascending index, so a higher track works on what the lower
// ones left. Within a track the entries are folded from oldest to newest: first attachments, then
// draw order, then the numeric properties, and last the events. Properties that no entry on a
// track keys are left alone.
void AnimationState::Apply(Skeleton& skeleton) {
  std::vector<TrackEntry*> chain;
  std::vector<Key> keys;
  std::vector<float> base, value, target;
  for (size_t ti = 0; ti < tracks_.size(); ++ti) {
    TrackEntry* newest = tracks_[ti].get();
    if (!newest) continue;
    // Track 0 starts from the setup pose, so its result does not depend on the previous call.
    // Higher tracks start from the skeleton's current values.
    const bool first_track = ti == 0;
    chain.clear();
    for (TrackEntry* e = newest; e; e = e->mixing_from.get()) chain.push_back(e);
    std::reverse(chain.begin(), chain.end());  // deepest first
    // An entry's attachments and draw order count while it is the newest or the entry over it is less than
    // half mixed in.
    auto discrete = [&](size_t i) { return i + 1 == chain.size() || chain[i + 1]->MixRatio() < 0.5f; };

    keys.clear();
    bool draw_order_keyed = false;
    std::vector<int> attachment_slots;
    for (TrackEntry* e : chain)
      for (const auto& tl : e->animation->timelines) {
        if (tl->kind == TimelineKind::Attachment) {
          if (std::find(attachment_slots.begin(), attachment_slots.end(), tl->target) == attachment_slots.end())
            attachment_slots.push_back(tl->target);
          continue;
        }
        if (tl->kind == TimelineKind::DrawOrder) {
          draw_order_keyed = true;
          continue;
        }
        if (tl->kind == TimelineKind::Event) continue;
        const Key k{tl->kind, tl->target,
                    tl->kind == TimelineKind::Deform ? static_cast<const DeformTimeline&>(*tl).attachment : nullptr};
        // Each property is listed once per track. On a higher track a second pass would read the
        // first pass's result as its base and blend again.
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
      }

    // Attachments first, so that deforms land on the attachments shown.
    for (const int slot_index : attachment_slots) {
      Slot& slot = skeleton.slots[static_cast<size_t>(slot_index)];
      Attachment* shown = first_track && !slot.data->attachment_name.empty()
                              ? skeleton.GetAttachment(slot_index, slot.data->attachment_name)
                              : (first_track ? nullptr : slot.attachment);
      for (size_t i = 0; i < chain.size(); ++i) {
        if (!discrete(i)) continue;
        const Key k{TimelineKind::Attachment, slot_index, nullptr};
        const auto* tl = static_cast<const AttachmentTimeline*>(FindTimeline(*chain[i]->animation, k));
        if (!tl) continue;
        // Later entries overwrite earlier ones, so the newest entry that keys the slot decides.
        // Before its first frame an entry shows the setup attachment, and an empty name shows
        // none.
        const int f = tl->FrameAt(chain[i]->AnimationTime());
        const std::string& name = f < 0 ? slot.data->attachment_name : tl->names[static_cast<size_t>(f)];
        shown = name.empty() ? nullptr : skeleton.GetAttachment(slot_index, name);
      }
      slot.SetAttachment(shown);
    }
    if (draw_order_keyed) {
      // The order is worked out as slot indices first and turned into pointers at the end, since a
      // higher track reads its start from the same draw_order.
      std::vector<int> order;
      const size_t n = skeleton.slots.size();
      if (first_track) {
        for (size_t i = 0; i < n; ++i) order.push_back(static_cast<int>(i));
      } else {
        for (Slot* s : skeleton.draw_order) order.push_back(s->data->index);
      }
      for (size_t i = 0; i < chain.size(); ++i) {
        if (!discrete(i)) continue;
        for (const auto& tl : chain[i]->animation->timelines) {
          if (tl->kind != TimelineKind::DrawOrder) continue;
          const auto& dt = static_cast<const DrawOrderTimeline&>(*tl);
          const int f = dt.FrameAt(chain[i]->AnimationTime());
          // An empty order stands for the setup order, which is plain slot index order.
          if (f < 0 || dt.orders[static_cast<size_t>(f)].empty()) {
            for (size_t s = 0; s < n; ++s) order[s] = static_cast<int>(s);
          } else {
            order = dt.orders[static_cast<size_t>(f)];
          }
          break;
        }
      }
      for (size_t s = 0; s < n; ++s) skeleton.draw_order[s] = &skeleton.slots[static_cast<size_t>(order[s])];
    }

    for (const Key& k : keys) {
      const size_t n = static_cast<size_t>(Channels(k));
      base.resize(n), value.resize(n), target.resize(n);
      ReadProperty(skeleton, k, first_track, base.data());
      value = base;
      for (size_t i = 0; i < chain.size(); ++i) {
        // The oldest entry has nothing beneath it and counts in full; each later one pulls the
        // value towards its own target. From a base of 0, an oldest target of 10 and then a target
        // of 20 at ratio 0.25 give 10 and then 12.5. An entry that does not key the property pulls
        // it back to base.
        const float w = i == 0 ? 1.0f : chain[i]->MixRatio();
        const Timeline* tl = FindTimeline(*chain[i]->animation, k);
        if (tl) TargetValue(skeleton, k, static_cast<const CurveTimeline&>(*tl), chain[i]->AnimationTime(), target.data());
        else target = base;
        if (k.kind == TimelineKind::Rotate) {
          // Turning goes the short way: halfway from 170 to -170 is 180, not 0.
          value[0] += AngleDelta(value[0], target[0]) * w;
        } else {
          for (size_t c = 0; c < n; ++c) value[c] += (target[c] - value[c]) * w;
        }
      }
      WriteProperty(skeleton, k, value.data());
    }

    // Events met since the last apply, per entry; a loop wrap fires the rest of the loop, then its start.
    for (TrackEntry* e : chain) {
      const float duration = e->animation->duration;
      const float last_tt = e->last_track_time;
      const float tt = e->track_time;
      // A negative last_track_time marks an entry not applied before, so a negative track time is
      // stored as 0. It is stored ahead of the rewind test, so that the next call continues from
      // the new position.
      e->last_track_time = std::max(tt, 0.0f);
      if (last_tt >= 0 && tt < last_tt) continue;  // rewound: nothing fires
      const std::vector<Event>* events = FindEventTimeline(*e->animation);
      // The window leaves out lo unless told otherwise and includes hi, so an event on the border
      // of two calls fires once. With calls at 0.3 and 0.6, an event at 0.3 fires in the first.
      auto fire = [&](float lo, bool lo_inclusive, float hi) {
        if (!events || !listener) return;
        for (const Event& ev : *events)
          if ((ev.time > lo || (lo_inclusive && ev.time == lo)) && ev.time <= hi)
            listener(StateEventType::Event, *e, &ev);
      };
      const bool first = last_tt < 0;
      if (duration <= 0) {
        if (first) fire(0, true, 0);
        continue;
      }
      if (!e->loop) {
        const float from = first ? 0.0f : std::min(last_tt, duration);
        const float to = std::min(tt, duration);
        if (first || to > from) fire(from, first, to);
        // The crossing test keeps Complete from being sent again while the entry rests on its last
        // frame.
        if (!first && last_tt < duration && tt >= duration && listener)
          listener(StateEventType::Complete, *e, nullptr);
        continue;
      }
      // With a duration of 2, going from 1.5 to 2.5 is loop 0 to loop 1: events in (1.5, 2] fire,
      // then Complete, then those in [0, 0.5].
      const float from_loop = first ? 0.0f : std::floor(last_tt / duration);
      const float to_loop = std::floor(tt / duration);
      const float from = first ? 0.0f : last_tt - from_loop * duration;
      const float to = tt - to_loop * duration;
      if (to_loop == from_loop) {
        fire(from, first, to);
      } else {
        fire(from, first, duration);
        if (listener) listener(StateEventType::Complete, *e, nullptr);
        fire(0, true, to);
      }
    }
  }
}

}  // namespace zt::skeleton

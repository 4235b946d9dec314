// Keyframes, keyframe stores and the two searches every part of playback asks of a store.
#include "sequences/model/keyframes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <unordered_set>

#include "core/arrays.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "sequences/error_texts.h"
#include "sequences/resources/anim_curve.h"
#include "sequences/sequence_world.h"

namespace zt {

// Keeps a track's keyframes in a list, finds those at a time or passed by a step, and carries
// change stamps upwards. InsertKeyframe and InsertKeyframes place new keyframes by frame, the
// order that the binary searches in FindKeyframeRange and GetKeyframeIndexAt depend on;
// SetKeyframesFromArray takes the order it is given. GetKeyframesBetween cuts a step at a wrap or
// bounce and runs FindKeyframeRange on the parts. Stamps are pulled on demand: a store asks its
// keyframes, which ask their payloads and, for some classes, the curves these follow.
QXObjectBase* GetKeyframePrototype() { return GetSequenceWorld().prototypes.keyframe; }

// ---- Keyframes

// Keyframes mostly hold one or two payloads: up to kMappedFrom of them are found by a scan from the last
// added, and the map is built only past that, which spares archive loads an allocation per keyframe.
void KeyframeBase::AddPayload(CTrackKeyBase* key) {
  StoreReference(this, key);
  channels.push_back(key);
  if (channels.size() == kMappedFrom) {
    // The eighth payload maps the whole list in order, so a later payload of a channel replaces an
    // earlier one: with channels 3, 5, 3 at the front, channel 3 leads to position 2.
    for (size_t i = 0; i < channels.size(); ++i) channel_map_.Insert(channels[i]->channel, static_cast<int32_t>(i));
  } else if (channels.size() > kMappedFrom) {
    channel_map_.Insert(key->channel, static_cast<int32_t>(channels.size() - 1));
  }
}

void KeyframeBase::SetPayloads(const std::vector<CTrackKeyBase*>& keys) {
  channels.clear();
  // Entries left from the old list would send a channel that is gone to some unrelated position
  // once eight payloads are held again. The keys passed in must not be this keyframe's own list,
  // which is emptied first.
  channel_map_.Clear();
  for (CTrackKeyBase* key : keys) AddPayload(key);
}

CTrackKeyBase* KeyframeBase::PayloadOfChannel(int32_t channel) const {
  if (channels.size() < kMappedFrom) {
    // Going backwards gives the last added payload of a channel, the same answer as the map. The
    // test before the decrement lets the unsigned index reach 0 without wrapping.
    for (size_t i = channels.size(); i-- > 0;) {
      if (channels[i]->channel == channel) return channels[i];
    }
    return nullptr;
  }
  const int32_t* position = channel_map_.Get(channel);
  return position == nullptr ? nullptr : channels[static_cast<size_t>(*position)];
}

void KeyframeBase::Trace(GCHeap& heap) {
  QXObjectBase::Trace(heap);
  // Payloads are held as plain pointers; unmarked, a key still in use could be collected.
  for (CTrackKeyBase* key : channels) heap.MarkObject(key);
}

void KeyframeBase::RefreshFromPayloads() {
  const int64_t since = modifiedStamp;
  for (CTrackKeyBase* key : channels) {
    // The payload brings its own stamp up to date before it is compared. The keyframe ends with
    // the highest stamp found: own 10 and payloads 12, 9 and 15 give 15.
    key->RefreshOncePerStamp();
    if (key->modifiedStamp > since && key->modifiedStamp > modifiedStamp) modifiedStamp = key->modifiedStamp;
  }
}

// Real and audio-effect keys change with the curves they follow, as well as with their own stamps.
template <class Key>
void KeyframeBase::RefreshFromCurves() {
  const int64_t since = modifiedStamp;
  for (CTrackKeyBase* payload : channels) {
    // Payloads of another class cannot follow a curve.
    if (payload->type_tag() != Key::GetTypeTag()) continue;
    const int32_t index = static_cast<Key*>(payload)->curveIndex;
    // A negative index stands for no curve, and an index that finds none is passed over in the
    // same way.
    CAnimCurve* curve = index < 0 ? nullptr : FindAnimCurve(index);
    if (curve == nullptr) continue;
    curve->RefreshOncePerStamp();
    if (curve->modifiedStamp > since && curve->modifiedStamp > modifiedStamp) modifiedStamp = curve->modifiedStamp;
  }
}

template <class Key>
void Keyframe<Key>::RefreshChangeStamp() {
  // The choice is made at compile time, so the other key classes need no curveIndex member.
  if constexpr (std::is_same_v<Key, CRealTrackKey> || std::is_same_v<Key, CAudioEffectTrackKey>) {
    this->RefreshFromPayloads();
    this->template RefreshFromCurves<Key>();
  } else {
    this->RefreshFromPayloads();
  }
}

// ---- Stores

void IKeyframeStore::RefreshChangeStamp() {
  const int64_t since = modifiedStamp;
  for (KeyframeBase* keyframe : keyframes_) {
    // HasChangedSince comes first because it refreshes the keyframe; its modifiedStamp read before
    // that could be out of date.
    if (keyframe->HasChangedSince(since) && keyframe->modifiedStamp > modifiedStamp) {
      modifiedStamp = keyframe->modifiedStamp;
    }
  }
}

void IKeyframeStore::Trace(GCHeap& heap) {
  QXObjectBase::Trace(heap);
  for (KeyframeBase* keyframe : keyframes_) heap.MarkObject(keyframe);
}

KeyframeBase* IKeyframeStore::Checked(int32_t i) const {
  // The index is not checked here, so callers must keep it within 0 to count - 1.
  KeyframeBase* keyframe = keyframes_[static_cast<size_t>(i)];
  if (keyframe->type_tag() != GetKeyframeTypeTag()) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return keyframe;
}

bool IKeyframeStore::RemoveKeyframeAt(int32_t i) {
  if (i < 0 || i >= GetKeyframeCount()) return false;
  keyframes_.erase(keyframes_.begin() + i);
  // The keyframe taken out no longer counts in RefreshChangeStamp, so the store's own stamp has to
  // show the removal.
  MarkChanged();
  return true;
}

void IKeyframeStore::ClearKeyframes() {
  // Clearing an empty store takes no stamp, so nothing that watches the store sees a change.
  if (keyframes_.empty()) return;
  keyframes_.clear();
  MarkChanged();
}

bool IKeyframeStore::InsertKeyframe(KeyframeBase* keyframe) {
  const int32_t count = GetKeyframeCount();
  size_t at = keyframes_.size();
  // The whole list is checked for class and for a taken frame before anything is altered, so an
  // error or a refusal leaves the store as it was. The scan is linear and also finds a repeat in a
  // list that is out of order.
  for (int32_t i = 0; i < count; ++i) {
    if (Checked(i)->frame == keyframe->frame) return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    // Written as a negated >= because comparisons with NaN are false: a NaN frame then stops at
    // index 0. With frames 0, 10 and 20, a keyframe at 15 stops at 20 and takes index 2.
    if (!(keyframe->frame >= keyframes_[static_cast<size_t>(i)]->frame)) {
      at = static_cast<size_t>(i);
      break;
    }
  }
  StoreReference(this, keyframe);
  keyframes_.insert(keyframes_.begin() + static_cast<ptrdiff_t>(at), keyframe);
  keyframe->modifiedStamp = NextSequenceChangeStamp();
  // The store's stamp is drawn after the keyframe's and is the higher one: from a counter of 40
  // the keyframe gets 40 and the store 41.
  modifiedStamp = NextSequenceChangeStamp();
  return true;
}

// Inserting one keyframe after another keeps a store of ascending frames ascending, with the first keyframe of
// each frame; a keyframe at NaN goes first, and from then on every insert goes first too (no frame is at or
// above NaN). The batch reaches the same list: the keyframes before the batch's first NaN merged into the
// ascending store in one pass, the rest put in front in reverse, each skipped when its frame is taken.
void IKeyframeStore::InsertKeyframes(std::span<KeyframeBase* const> added) {
  if (added.empty()) return;
  const size_t count = keyframes_.size();
  // A keyframe of the wrong class raises its error here, before the list is touched.
  for (size_t i = 0; i < count; ++i) Checked(static_cast<int32_t>(i));
  const bool nan_first = count > 0 && std::isnan(keyframes_[0]->frame);
  bool ascending = true;
  for (size_t i = 0; i < count && ascending; ++i) {
    ascending = !std::isnan(keyframes_[i]->frame) && (i == 0 || keyframes_[i - 1]->frame < keyframes_[i]->frame);
  }
  // A list a script reordered has no such shape: each keyframe goes in by the one rule.
  if (!nan_first && !ascending) {
    for (KeyframeBase* keyframe : added) InsertKeyframe(keyframe);
    return;
  }
  // Indexed like the batch, not like the sorted order, so the last loop can stamp the accepted
  // keyframes in the order they came.
  std::vector<char> taken_now(added.size(), 0);
  std::vector<KeyframeBase*> merged;
  size_t front_from = 0;
  if (!nan_first) {
    while (front_from < added.size() && !std::isnan(added[front_from]->frame)) ++front_from;
    std::vector<uint32_t> order(front_from);
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable: of keyframes at one frame the first read stays first, and is the one kept.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return added[a]->frame < added[b]->frame; });
    merged.reserve(count + order.size());
    size_t old = 0;
    for (const uint32_t i : order) {
      const float frame = added[i]->frame;
      while (old < count && keyframes_[old]->frame < frame) merged.push_back(keyframes_[old++]);
      // The first test finds a frame the store already has, the second one accepted earlier from
      // this batch. Store 0, 10, 20 with a batch of 5, 10, 5, 25 gives 0, 5, 10, 20, 25: the 10
      // and the second 5 are dropped.
      const bool repeated = (old < count && keyframes_[old]->frame == frame) ||
                            (!merged.empty() && merged.back()->frame == frame);
      if (repeated) continue;
      merged.push_back(added[i]);
      taken_now[i] = 1;
    }
    // Stored keyframes beyond the last new frame have not been copied yet.
    merged.insert(merged.end(), keyframes_.begin() + static_cast<ptrdiff_t>(old), keyframes_.end());
  } else {
    merged = keyframes_;
  }
  if (front_from < added.size()) {
    std::unordered_set<float> frames;
    for (const KeyframeBase* keyframe : merged) {
      // NaN equals nothing, itself included, so it could not serve as a taken frame.
      if (!std::isnan(keyframe->frame)) frames.insert(keyframe->frame);
    }
    std::vector<KeyframeBase*> front;
    for (size_t i = front_from; i < added.size(); ++i) {
      const float frame = added[i]->frame;
      if (!std::isnan(frame) && !frames.insert(frame).second) continue;
      front.push_back(added[i]);
      taken_now[i] = 1;
    }
    merged.insert(merged.begin(), front.rbegin(), front.rend());
  }
  keyframes_ = std::move(merged);
  for (size_t i = 0; i < added.size(); ++i) {
    // A refused keyframe keeps its old stamp, as it did not join the store.
    if (taken_now[i] == 0) continue;
    StoreReference(this, added[i]);
    added[i]->modifiedStamp = NextSequenceChangeStamp();
  }
  modifiedStamp = NextSequenceChangeStamp();
}

bool IKeyframeStore::SetKeyframesFromArray(QXArray* array) {
  const uint16_t tag = GetKeyframeTypeTag();
  const uint64_t length = array->length();
  // Elements are gathered here first, so a gap in the array or a wrong element halfway through
  // leaves the store's list alone. The frames are neither sorted nor checked for repeats.
  std::vector<KeyframeBase*> taken;
  taken.reserve(static_cast<size_t>(length));
  for (uint64_t i = 0; i < length; ++i) {
    const std::optional<ztval> element = array->TryGetElement(i);
    KeyframeBase* keyframe = element ? TaggedCast<KeyframeBase>(ValueAsObject(*element)) : nullptr;
    if (keyframe == nullptr || !TypeTagMatches(keyframe->type_tag(), tag)) return false;
    taken.push_back(keyframe);
  }
  keyframes_.clear();
  for (KeyframeBase* keyframe : taken) {
    StoreReference(this, keyframe);
    keyframes_.push_back(keyframe);
  }
  return true;
}

namespace {

// The largest index whose frame is at most `at` (below it when `closed` is false), 0 when there is none.
template <class FrameOf>
int32_t LastStartingBy(int32_t count, float at, bool closed, FrameOf&& frame_of) {
  // The answer lies in [low, high), and the probe stays below high, so index count is not read;
  // count must be at least 1. For frames 0, 10, 20, 30 and a time of 20, the closed search returns
  // 2 and the open one 1. Index 0 also comes back when even the first frame is too late, so the
  // caller has to rule that out.
  int32_t low = 0;
  int32_t high = count;
  int32_t probe = (low + high) / 2;
  for (;;) {
    const float frame = frame_of(probe);
    const bool after = closed ? frame > at : frame >= at;
    if (after) {
      high = probe;
    } else {
      low = probe;
    }
    probe = (low + high) / 2;
    if (probe == low) return low;
  }
}

}  // namespace

bool IKeyframeStore::FindKeyframeRange(float from, float to, int32_t* first_index, int32_t* last_index,
                                       float direction, bool inclusive, float limit) {
  const int32_t count = GetKeyframeCount();
  if (count == 0) return false;
  const float lo = from < to ? from : to;
  const float hi = from < to ? to : from;
  bool low_closed;
  bool high_closed;
  // A forward step covers [lo, hi) and a backward one (lo, hi], so steps 0 to 5 and 5 to 10 report
  // a keyframe at 5 once, in the second. The open end closes only with inclusive, at limit going
  // forward or at 0 going backward, where no following step would pick the keyframe up. A
  // direction of 0 counts as backward.
  if (direction > 0.0f) {
    low_closed = true;
    high_closed = inclusive && hi == limit;
  } else {
    high_closed = true;
    low_closed = inclusive && lo == 0.0f;
  }
  const auto frame_of = [this](int32_t i) { return Checked(i)->frame; };
  const auto span_end = [this](int32_t i) { return Checked(i)->frame + Checked(i)->length; };
  const auto ends_before_low = [&](int32_t i) {
    const float end = span_end(i);
    return end < lo || (end == lo && !low_closed);
  };

  const float first_frame = frame_of(0);
  // LastStartingBy cannot report that nothing starts in time, so that case is settled before the
  // searches.
  if (first_frame > hi || (first_frame == hi && !high_closed)) return false;
  if (!Checked(count - 1)->stretch && ends_before_low(count - 1)) return false;

  int32_t a = LastStartingBy(count, lo, true, frame_of);
  // The keyframe found may be over before the step begins. With zero-length keyframes at 0, 10 and
  // 20, a forward step from 5 to 20 moves a from 0 to 1, and b is 1 as well.
  if (ends_before_low(a)) ++a;
  const int32_t b = LastStartingBy(count, hi, high_closed, frame_of);
  // The step lies in a gap: with the same keyframes, 12 to 15 gives a = 2 and b = 1.
  if (b < a) return false;
  // For a backward step the first index is the higher one, so walking from first to last follows
  // the head.
  if (from > to) {
    *first_index = b;
    *last_index = a;
  } else {
    *first_index = a;
    *last_index = b;
  }
  return true;
}

bool IKeyframeStore::GetKeyframesBetween(int32_t mode, float step_inverse, float sequence_length, float from_head,
                                         float to_head, float direction, int32_t first_indices[2],
                                         int32_t last_indices[2], bool inclusive, bool wrapped) {
  // FindKeyframeRange leaves its outputs alone when it finds nothing, so the -1 set here is what
  // marks an empty range.
  first_indices[0] = first_indices[1] = last_indices[0] = last_indices[1] = -1;
  const float length = sequence_length;
  const auto find = [&](float x, float y, int slot, float d, bool inc, float limit) {
    return FindKeyframeRange(x, y, &first_indices[slot], &last_indices[slot], d, inc, limit);
  };
  const bool forward = direction > 0.0f;
  switch (mode) {
    case kPlayOnce:
      return find(from_head, to_head, 0, direction, inclusive, length);
    case kPlayLoop:
      if (forward) {
        if (from_head <= to_head && !wrapped) return find(from_head, to_head, 0, direction, inclusive, length);
        // A head standing exactly on the end has nothing left before the wrap. An inclusive step
        // that arrives there already reports a keyframe at the end, so searching slot 0 again
        // would report it twice.
        if (from_head == length && inclusive) return find(0.0f, to_head, 1, direction, inclusive, length);
        // With a length of 100, a forward step from 95 to 3 puts 95 to 100 in slot 0 and 0 to 3 in
        // slot 1. Both results are stored before the ||, which would otherwise skip the second
        // search after a hit in the first.
        const bool before = find(from_head, length, 0, direction, inclusive, length);
        const bool after = find(0.0f, to_head, 1, direction, inclusive, length);
        return before || after;
      } else {
        if (to_head <= from_head && !wrapped) return find(from_head, to_head, 0, direction, inclusive, length);
        if (from_head == 0.0f && inclusive) return find(length, to_head, 1, direction, inclusive, length);
        // The mirror case: with a length of 100, a step back from 3 to 97 searches 3 down to 0,
        // then 100 down to 97.
        const bool before = find(from_head, 0.0f, 0, direction, inclusive, length);
        const bool after = find(length, to_head, 1, direction, inclusive, length);
        return before || after;
      }
    case kPlayPingPong: {
      // A head that moved less than 99% of a full step must have turned on the way. With
      // step_inverse 0.5 the threshold is 1.98, so a forward move from 0.5 to 1.5 counts as a
      // bounce: 0.5 down to 0, then up to 1.5. The margin keeps rounding from turning a full step
      // into a bounce.
      const float threshold = step_inverse > 0.0f ? 0.99f / step_inverse : 0.0f;
      const bool bounced = forward ? (to_head < from_head || to_head - from_head < threshold || wrapped)
                                   : (from_head < to_head || from_head - to_head < threshold || wrapped);
      if (!bounced) return find(from_head, to_head, 0, direction, false, -1.0f);
      if (forward) {
        if (from_head <= 0.0f && inclusive) return find(0.0f, to_head, 1, direction, inclusive, length);
        // The direction given is the one after the bounce, so the part before it is searched with
        // the opposite sign. That part leaves out the turning point, which slot 1 includes, so a
        // keyframe at 0 is reported once.
        const bool before = find(from_head, 0.0f, 0, -direction, false, -1.0f);
        const bool after = find(0.0f, to_head, 1, direction, inclusive, length);
        return before || after;
      }
      if (length <= from_head && inclusive) return find(length, to_head, 1, direction, inclusive, length);
      // The same split at the other end: up to length without including it, then down from length
      // with it included.
      const bool before = find(from_head, length, 0, -direction, false, -1.0f);
      const bool after = find(length, to_head, 1, direction, inclusive, length);
      return before || after;
    }
    default:
      return false;
  }
}

float IKeyframeStore::GetKeyframeExtent(int32_t i, float end_time) const {
  if (i < 0 || i >= GetKeyframeCount()) return 0;
  const KeyframeBase* keyframe = Checked(i);
  if (!keyframe->stretch) return keyframe->length;
  const float end = i + 1 < GetKeyframeCount() ? keyframes_[static_cast<size_t>(i) + 1]->frame : end_time;
  // A stretched keyframe at 10 followed by one at 25 yields 14.
  return end - keyframe->frame - 1;
}

int32_t IKeyframeStore::GetKeyframeIndexAt(float time, float sequence_length) {
  const int32_t count = GetKeyframeCount();
  if (count == 0) return -1;
  // The span is [frame, frame + length), or up to the next keyframe's frame when stretched (unbounded for
  // the last keyframe).
  const auto holds = [&](int32_t i) {
    const KeyframeBase* keyframe = Checked(i);
    // The negated test also turns away a NaN time or frame.
    if (!(time >= keyframe->frame)) return false;
    if (keyframe->stretch) return i + 1 >= count || time < Checked(i + 1)->frame;
    return time < keyframe->frame + keyframe->length;
  };
  int32_t candidate = 0;
  if (count >= 2) {
    int32_t low = 0;
    int32_t high = count;
    int32_t probe = count / 2;
    while (probe != low) {
      // The search stops at the first probe that holds the time, so where spans overlap the result
      // depends on the probing order. With frames 0, 10, 20, 30 of length 5, time 12 rejects index
      // 2 and returns 1; time 17 ends with candidate 1, which does not hold it, and gives -1.
      if (holds(probe)) return probe;
      if (time < Checked(probe)->frame) {
        high = probe;
      } else {
        low = probe;
      }
      probe = (low + high) / 2;
    }
    candidate = low;
  }
  // Index 0 can be left as the candidate without having been probed, as can the only keyframe of a
  // store, so the span is tested here.
  if (holds(candidate)) return candidate;
  const KeyframeBase* last = Checked(candidate);
  // Spans exclude their end, which would leave the final instant without a keyframe. A last
  // keyframe at 90 with length 10 therefore still holds time 100 in a sequence of length 100.
  if (candidate == count - 1 && !last->stretch && last->frame + last->length == sequence_length &&
      time == sequence_length) {
    return candidate;
  }
  return -1;
}

// The fourteen key classes.
template class Keyframe<CGraphicTrackKey>;
// RefreshChangeStamp has its body in a .cpp, so other sources can link a Keyframe of some key
// class only if that class is instantiated in this list.
template class Keyframe<CInstanceTrackKey>;
template class Keyframe<CSequenceTrackKey>;
template class Keyframe<CAudioTrackKey>;
template class Keyframe<CParticleTrackKey>;
template class Keyframe<CTextTrackKey>;
template class Keyframe<CSpriteFramesTrackKey>;
template class Keyframe<CBoolTrackKey>;
template class Keyframe<CStringTrackKey>;
template class Keyframe<CColorTrackKey>;
template class Keyframe<CRealTrackKey>;
template class Keyframe<CAudioEffectTrackKey>;
template class Keyframe<CMessageEventKey>;
template class Keyframe<CMomentEventKey>;

}  // namespace zt

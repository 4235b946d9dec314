// Keyframes and keyframe stores. A keyframe holds, for one position on a track's timeline, the key payload
// of each channel; a store holds a track's keyframes in timeline order and answers which keyframe covers a
// time and which keyframes the play head passed during one step (across a wrap or a bounce).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/hash_map.h"
#include "sequences/model/sequence_object.h"
#include "sequences/model/track_keys.h"

namespace zt {

class QXArray;

// The script prototype every keyframe is made with ("[[SequenceKeyframe]]"); null before registration.
QXObjectBase* GetKeyframePrototype();

class KeyframeBase : public TaggedInherit<KeyframeBase, CSequenceBaseClass> {
 public:
  static constexpr const char* kTypeName = "SequenceKeyframe";
  explicit KeyframeBase(QXObjectBase* prototype) : TaggedInherit(prototype) {}

  // Appends the payload and maps its channel to it; a second payload of a channel takes over the map entry
  // and stays in the list.
  void AddPayload(CTrackKeyBase* key);
  // Replaces every payload, in the given order, mapping each channel as AddPayload does.
  void SetPayloads(const std::vector<CTrackKeyBase*>& keys);
  // The payload of a channel, or null.
  CTrackKeyBase* PayloadOfChannel(int32_t channel) const;

  void Trace(GCHeap& heap) override;

  std::vector<CTrackKeyBase*> channels;
  float frame = 0.0f;
  float length = 0.0f;
  bool stretch = false;   // the span reaches to the next keyframe
  bool disabled = false;  // kept for scripts; evaluation does not read it

 protected:
  // Raises modifiedStamp from the payloads' own stamps.
  void RefreshFromPayloads();
  // Raises modifiedStamp from the curves the payloads follow.
  template <class Key>
  void RefreshFromCurves();

 private:
  static constexpr size_t kMappedFrom = 8;
  CHashMap<int32_t, int32_t> channel_map_;  // channel -> position, once kMappedFrom payloads are held
};

template <class Key>
class Keyframe : public TaggedInherit<Keyframe<Key>, KeyframeBase> {
 public:
  static constexpr const char* kTypeName = Key::kKeyframeTypeName;
  using KeyType = Key;
  explicit Keyframe(QXObjectBase* prototype = GetKeyframePrototype())
      : TaggedInherit<Keyframe<Key>, KeyframeBase>(prototype) {}

  void RefreshChangeStamp() override;
};

// The keyframes passed during one step: range 0 before a wrap or bounce, range 1 after it; -1 for none.
struct KeyframeRanges {
  int32_t first[2] = {-1, -1};
  int32_t last[2] = {-1, -1};
};

// Playback modes.
inline constexpr int32_t kPlayOnce = 0;
inline constexpr int32_t kPlayLoop = 1;
inline constexpr int32_t kPlayPingPong = 2;

class IKeyframeStore : public TaggedInherit<IKeyframeStore, CSequenceBaseClass> {
 public:
  static constexpr const char* kTypeName = "SequenceKeyframeStore";
  explicit IKeyframeStore(QXObjectBase* prototype) : TaggedInherit(prototype) {}

  int32_t GetKeyframeCount() const { return static_cast<int32_t>(keyframes_.size()); }
  // The keyframes passed by a step of the head from `from_head` to `to_head` (see KeyframeRanges); false
  // when none, or for an unknown mode.
  bool GetKeyframesBetween(int32_t mode, float step_inverse, float sequence_length, float from_head, float to_head,
                           float direction, int32_t first_indices[2], int32_t last_indices[2], bool inclusive,
                           bool wrapped);
  virtual uint16_t GetKeyframeTypeTag() const = 0;
  // Replaces the list with the array's keyframes in its order; false, changing nothing, when an element is
  // not a keyframe of this store's class.
  bool SetKeyframesFromArray(QXArray* array);

  // The keyframes whose spans meet [min(from, to), max(from, to)], by the end rules of the direction; limit
  // is where a keyframe exactly at the far end still counts (-1 when no end applies).
  bool FindKeyframeRange(float from, float to, int32_t* first_index, int32_t* last_index, float direction,
                         bool inclusive, float limit);
  // The keyframe whose span holds the time, or -1.
  int32_t GetKeyframeIndexAt(float time, float sequence_length);
  // How far past its frame the keyframe at i holds a graphic: its length, or for a stretched keyframe up to one
  // frame before the next keyframe (or before end_time for the last); 0 for an index outside the store. A
  // keyframe of another class than the store's raises the TypeError "type error".
  float GetKeyframeExtent(int32_t i, float end_time) const;
  // Inserts in ascending frame order; false, changing nothing, when a keyframe sits at that frame.
  bool InsertKeyframe(KeyframeBase* keyframe);
  // What InsertKeyframe of each in turn leaves, in time linear in the keyframes bar one sort of the new ones
  // (a list read from an archive holds any number, in any order).
  void InsertKeyframes(std::span<KeyframeBase* const> added);

  KeyframeBase* KeyframeAt(int32_t i) const { return keyframes_[static_cast<size_t>(i)]; }
  // Takes the keyframe at i out of the store; false when i is outside it.
  bool RemoveKeyframeAt(int32_t i);
  void ClearKeyframes();
  void RefreshChangeStamp() override;
  void Trace(GCHeap& heap) override;

 private:
  // The keyframe at i, which must be of the store's class: else the TypeError "type error".
  KeyframeBase* Checked(int32_t i) const;

  std::vector<KeyframeBase*> keyframes_;
};

template <class Key>
class CKeyFrameStore : public TaggedInherit<CKeyFrameStore<Key>, IKeyframeStore> {
 public:
  static constexpr const char* kTypeName = Key::kStoreTypeName;
  explicit CKeyFrameStore(QXObjectBase* prototype) : TaggedInherit<CKeyFrameStore<Key>, IKeyframeStore>(prototype) {}

  uint16_t GetKeyframeTypeTag() const override { return Keyframe<Key>::GetTypeTag(); }
  bool InsertKeyframe(Keyframe<Key>* keyframe) { return IKeyframeStore::InsertKeyframe(keyframe); }
};

}  // namespace zt

// Builders the sequence tests share for hand-made track trees: a keyframe with one payload, and a real
// parameter track held over the whole sequence.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sequences/model/keyframes.h"
#include "sequences/model/track_keys.h"
#include "sequences/model/tracks.h"
#include "sequences/runtime/parameter_tracks.h"

namespace zt::testing {

// A keyframe at `frame` of `length` on the track, holding `key` on channel 0 (none when null).
template <class Key>
Keyframe<Key>* AddKeyframe(CSequenceBaseTrack* track, float frame, float length, Key* key) {
  auto* keyframe = new Keyframe<Key>();
  keyframe->frame = frame;
  keyframe->length = length;
  if (key != nullptr) {
    key->channel = 0;
    keyframe->AddPayload(key);
  }
  EXPECT_TRUE(track->keyframeStore->InsertKeyframe(keyframe));
  return keyframe;
}

// A real parameter track of the kind's name under the parent, one keyframe at frame 0 held for 1000 frames,
// a channel per value.
inline void Param(CSequenceBaseTrack* parent, const char* name, const std::vector<float>& values) {
  auto* track = new CSequenceRealTrack();
  track->name = name;
  UpdateSubTypeFromName(*track);
  auto* keyframe = new Keyframe<CRealTrackKey>();
  keyframe->length = 1000;
  for (size_t c = 0; c < values.size(); ++c) {
    auto* key = new CRealTrackKey(nullptr);
    key->channel = static_cast<int32_t>(c);
    key->value = values[c];
    keyframe->AddPayload(key);
  }
  EXPECT_TRUE(track->keyframeStore->InsertKeyframe(keyframe));
  parent->AddSubTrack(track);
}

}  // namespace zt::testing

// Reading tracks with their sub-tracks and keyframes, and the keyframe lists of a sequence's message events
// and moments, from the records of a sequence chunk. Archive ids in key records become run-time table
// indices as they are read.
#pragma once

#include <cstdint>
#include <string_view>

#include "sequences/model/keyframes.h"
#include "sequences/model/record_reader.h"
#include "sequences/model/track_keys.h"

namespace zt {

class CSequenceBaseTrack;

// Track records nest at most this deep; a deeper one ends the load.
inline constexpr int32_t kMaxTrackNesting = 64;

// A new track of the class a stored class name names: its length and the text after its first two
// characters decide. Null when it names none.
CSequenceBaseTrack* NewTrackOfStoredClass(std::string_view stored_name);

// Reads one track record with its sub-tracks and keyframes and leaves the cursor after it. depth counts
// the record's nesting (1 for a top-level track). A class name that names no class, or nesting past
// kMaxTrackNesting, ends the load.
CSequenceBaseTrack* ReadTrackRecord(RecordReader& reader, int32_t depth = 1);

// Reads a track's keyframe list (aligned to 4) into the store it plays: its own for graphic tracks, else
// the store at the end of its links, which must hold keys of class Key (else TypeError "type error").
template <class Key, class Track>
void ReadKeyframeList(RecordReader& reader, Track* track);

// The message-event or moment keyframes of a sequence record: frames just below the sequence's length
// snap to it and every keyframe's length is 0.
void ReadEventKeyframes(RecordReader& reader, CKeyFrameStore<CMessageEventKey>* store, float sequence_length);
void ReadEventKeyframes(RecordReader& reader, CKeyFrameStore<CMomentEventKey>* store, float sequence_length);

}  // namespace zt

// The sequence chunks' readers with what hangs on them, and the sprite-frames track at the front of a
// sequence, read through plain values (what layer sprites ask).
#pragma once

#include <cstdint>

namespace zt {

// The kind of the front top-level track of the sequence at that index (-1: no such sequence, or no track).
int32_t FrontTrackKind(int32_t sequence_index);
// Whether that track is a sprite-frames track (the only kind the sprite-frames lookups take).
bool FrontTrackIsSpriteFrames(int32_t sequence_index);
// The number of keyframes that track plays (its linked track's when linked); 0 without one.
int32_t FrontTrackKeyCount(int32_t sequence_index);
// The start and length of the track's keyframe at a position of its store; false when there is none.
bool FrontTrackKeyAt(int32_t sequence_index, int32_t position, float* start, float* length);

// layer_sprite_index's sprite-frames index (SpriteFramesIndexer): for a front track of the sprite-frames kind,
// the index wrapped into its keys (a non-finite one left alone) and the frame time at the same point of the
// key it falls in; the TypeError "type error" when that track is no sprite-frames track. Nothing for any
// other sequence.
void IndexSpriteFrames(int32_t sequence_id, float* image_index, float* frame_time);

// The "SEQN", "ACRV" and "TMLN" readers, the hook that empties the sequence instances after the main loop and
// what sprites ask of sequences (part of SetUpSequences).
void RegisterSequenceChunks();

}  // namespace zt

// What the other systems read of the sequences: the registration of the sequence chunks with the archive
// reader, and the sprite-frames track at the front of a sequence, through plain values, so that the
// rooms-facing code needs none of the model's classes.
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

// Installs the sequence system's side of rooms in the sequences slot.
void InstallSequenceRoomSystem();

}  // namespace zt

// The appliers of the tracks that drive things living outside the sequence: audio tracks play sounds on the
// emitters the start-up walk made, instance tracks move and show the room instances it made, particle
// tracks run particle systems through the particle services. The track walk calls them once the node's
// transform is part of the running matrix.
#pragma once

#include <cstdint>

#include "maths3d/matrix44.h"

namespace zt {

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class TrackEvalNode;
struct SequenceElementState;

void ApplyAudioTrack(const CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node,
                     const Matrix44& running, CSequenceBaseTrack* track, float head, float previous_head,
                     float direction);
// element may be null (no tint, no change, no layer offset).
void ApplyInstanceTrack(const SequenceElementState* element, const CSequence* sequence, CSequenceInstance* instance,
                        TrackEvalNode* node, const Matrix44& running, CSequenceBaseTrack* track, float head,
                        float previous_head);
void ApplyParticleTrack(const CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node,
                        const Matrix44& running, CSequenceBaseTrack* track, float head);

// Sprite frames per outer-sequence frame for a sprite's own sequence played inside another sequence.
float SpriteSequenceSpeedRatio(const CSequence* sprite_sequence, const CSequence* outer, double fps);

// The target frames per second of the game timer (30 without one).
double SequenceTargetFps();

}  // namespace zt

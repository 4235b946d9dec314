// Playback: keeping the head inside the sequence by its play mode, composing node transforms, and the walk
// that brings every track's evaluation node up to date and hands it to the applier of its kind.
#pragma once

#include <cstdint>

#include "maths3d/matrix44.h"

namespace zt {

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class QXObjectBase;
class TrackEvalNode;
struct SequenceElementState;

// Keeps the head inside [0, length] by the sequence's play mode; finished is set (or cleared) here, wrapped
// only ever set. A play-once head stopped at an end it moves towards finishes; loop and ping-pong wrap (a
// sequence of length 0 keeps its head at 0). A head that is not a number stays as it is.
void ApplySequencePlaybackMode(const CSequence* sequence, float* head, float* direction, bool* finished,
                               bool* wrapped);

// matrix := matrix x T(-origin) x S(scale) x R(rotation degrees) x T(position).
void ComposeNodeMatrix(Matrix44& matrix, float posx, float posy, float scalex, float scaley, float rotation,
                       float xorigin, float yorigin);

// Where the next node of a walk goes: the slot (a node's firstChild or nextSibling, or the instance's root)
// in its owner, and the parent the new node gets.
struct NodeCursor {
  TrackEvalNode* parent = nullptr;
  QXObjectBase* owner = nullptr;
  TrackEvalNode** slot = nullptr;
};

// Evaluates and applies one sibling list of tracks and their sub-tracks under the running matrix, which is
// the same again on return.
void ApplySequenceTracks(const SequenceElementState* element, CSequence* sequence, CSequenceInstance* instance,
                         NodeCursor& cursor, Matrix44& running, CSequenceBaseTrack* parent_track,
                         CSequenceBaseTrack* first, float head, float previous_head, float direction, bool force);

// The room step's call for an instance: its root list under the element's transform, at its head.
void ApplyInstanceTracks(const SequenceElementState* element, CSequence* sequence, CSequenceInstance* instance,
                         const Matrix44& transform);

}  // namespace zt

// Playback modes, node transforms, the track walk and the graphic, text and sequence appliers.
#include "sequences/runtime/playback.h"

#include <bit>
#include <cmath>

#include "core/error_texts.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "fonts/text.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/parameter_tracks.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/runtime/sequence_events.h"
#include "sequences/runtime/track_appliers.h"
#include "sprites/sprites.h"

namespace zt {

// Callers clear both flags first: a null sequence returns before any output is written, and the
// loop and ping-pong branches set wrapped but do not clear it.
void ApplySequencePlaybackMode(const CSequence* sequence, float* head, float* direction, bool* finished,
                               bool* wrapped) {
  if (sequence == nullptr) return;
  *finished = false;
  const float length = sequence->length;
  float& h = *head;
  switch (sequence->loopmode) {
    case kPlayOnce:
      // The direction test keeps a head resting on the end it starts from running: at 0 with
      // direction 1 it is held but not finished, at 0 with direction -1 it is both finished and
      // wrapped.
      if (h <= 0) {
        h = 0;
        if (*direction < 0) *finished = *wrapped = true;
      } else if (h >= length) {
        h = length;
        if (*direction > 0) *finished = *wrapped = true;
      }
      return;
    case kPlayLoop:
      // The range is half-open, so a head exactly at length goes back to 0. fmod keeps the sign of
      // its dividend, hence the added length and the second fmod: with length 10, -3 gives -3,
      // then 7, and 23 gives 3.
      if (h < 0 || h >= length) {
        *wrapped = true;
        // A sequence without length keeps its head at 0 rather than dividing by zero.
        h = length > 0 ? std::fmod(std::fmod(h, length) + length, length) : 0.0f;
      }
      return;
    case kPlayPingPong:
      if (h < 0 || h >= length) {
        *wrapped = true;
        // Written as a negation so that a length that is not a number also ends here, before the
        // divisions. The direction is left as it was.
        if (!(length > 0)) {
          h = 0;
          return;
        }
        // The distance from 0 is folded by the number of whole lengths in it. With length 10, a
        // head of 13 has n = 1 and e = 3, so it becomes 7 going backwards; 25 has n = 2 and
        // becomes 5 going forwards; -3 has n = 0 and becomes 3 going forwards.
        const float a = std::fabs(h);
        // The bounce count stays a float: a far head would overflow an integer, and only its parity counts.
        const float n = std::trunc(a / length);
        const float e = std::fmod(std::fmod(a, length) + length, length);
        if (std::fmod(n, 2.0f) == 1.0f) {
          h = length - e;
          *direction = -1;
        } else {
          h = e;
          *direction = 1;
        }
      }
      return;
    default:
      return;
  }
}

// The four factors are multiplied out by hand, with the translation in elements 12 and 13. The
// origin lands on the position: with x origin 10, x scale 2, no rotation and x position 100,
// element 12 is -10 * 2 + 100 = 80, and the point x = 10 maps to 10 * 2 + 80 = 100. A rotation of
// 90 degrees turns (1, 0) to about (0, -1).
void ComposeNodeMatrix(Matrix44& matrix, float posx, float posy, float scalex, float scaley, float rotation,
                       float xorigin, float yorigin) {
  // The angle is rounded to single precision before its sine and cosine: 90 degrees gives a cosine of
  // -4.371139e-08, not 6.1e-17.
  const double radians = static_cast<float>(static_cast<double>(rotation) * 0.017453292519943295);
  const double c = std::cos(radians), s = std::sin(radians);
  // The products are formed in double precision and narrowed once per element, so the sums for the
  // translation do not gather single-precision rounding.
  const double sx = scalex, sy = scaley, ox = xorigin, oy = yorigin;
  Matrix44 node;
  node.m = {static_cast<float>(sx * c),
            static_cast<float>(-sx * s),
            0,
            0,
            static_cast<float>(sy * s),
            static_cast<float>(sy * c),
            0,
            0,
            0,
            0,
            1,
            0,
            static_cast<float>(-ox * sx * c - oy * sy * s + posx),
            static_cast<float>(ox * sx * s - oy * sy * c + posy),
            0,
            1};
  matrix = matrix * node;
}

namespace {

// These tracks get no evaluation node. The drawing walk makes the same test, and its clip masks
// pair sub-tracks with nodes by place, so the two tests must accept the same kinds.
bool IsParameterTrack(int32_t type) {
  return type == kTrackReal || type == kTrackColour || type == kTrackBool || type == kTrackString ||
         type == kTrackAudioEffect;
}

// The first payload of the keyframe under the head, which must be a Key; null when no keyframe is there.
template <class Key>
Key* KeyUnderHead(CSequenceBaseTrack* track, float head, float length) {
  IKeyframeStore* store = track->GetKeyframeStore();
  if (store == nullptr) return nullptr;
  const int32_t index = store->GetKeyframeIndexAt(head, length);
  if (index < 0) return nullptr;
  KeyframeBase* keyframe = CheckedKeyframe(store, index);
  Key* key = keyframe->channels.empty() ? nullptr : TaggedCast<Key>(keyframe->channels.front());
  // An empty keyframe raises the type error just as a payload of another kind does; only a missing
  // store or keyframe gives null.
  if (key == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return key;
}

void ApplyGraphicTrack(CSequenceBaseTrack* track, TrackEvalNode* node, const CSequence* sequence,
                       const CSequenceInstance* instance, float head, float previous_head, bool reevaluated) {
  // Cleared on each call, before the early returns, so a head in a gap between keys does not keep
  // the previous sprite.
  node->assetValue = -1;
  const CGraphicTrackKey* key = KeyUnderHead<CGraphicTrackKey>(track, head, sequence->length);
  if (key == nullptr) return;
  const CSpriteZT* sprite = FindSprite(key->spriteIndex);
  if (sprite == nullptr) return;
  node->assetValue = key->spriteIndex;
  // Events depend on the way from the previous head, so they are gathered even when the node's
  // values are reused.
  if (sprite->sequenceId >= 0) GatherGraphicSpriteEvents(track, node, sequence, instance, head, previous_head);
  // The origin is added to what ParameterPass left in the node. On a step without that pass the
  // sum already holds it, and adding again would shift the sprite further each step.
  if (!reevaluated) return;
  node->xorigin += static_cast<float>(sprite->xOrig);
  node->yorigin += static_cast<float>(sprite->yOrig);
}

void ApplyTextTrack(CSequenceBaseTrack* track, TrackEvalNode* node, const CSequence* sequence, float head,
                    bool reevaluated) {
  const CTextTrackKey* key = KeyUnderHead<CTextTrackKey>(track, head, sequence->length);
  if (key == nullptr || key->origin == 0 || !reevaluated) return;
  float width = 0, height = 0;
  // A wrapped text is anchored by its frame, whose width and height lie in the two asset values as
  // raw float bits; the text drawer reads them the same way. Unwrapped text is measured instead.
  if (key->wrap) {
    width = std::bit_cast<float>(node->assetValue);
    height = std::bit_cast<float>(node->assetValue2);
  } else {
    const char* text = key->text ? key->text->c_str() : "";
    MeasureTextWithFont(text, key->fontIndex, node->characterSpacing, node->lineSpacing, node->paragraphSpacing,
                        &width, &height);
  }
  // The origin numbers a 3 by 3 grid row by row: 5 gives column 2 and row 1, so the full width and
  // half the height are added. 0 is the top left corner and has already returned.
  node->xorigin += static_cast<float>(key->origin % 3) * width * 0.5f;
  node->yorigin += static_cast<float>(key->origin / 3) * height * 0.5f;
}

// The values of one track's visit that both passes of a sequence track need. The pointers are
// borrowed for the duration of the visit.
struct VisitState {
  const SequenceElementState* element;
  CSequenceInstance* instance;
  float head, previous_head, direction;
  bool reevaluated;
};

// Two passes are needed because the nested origin must be in the node before its matrix is
// composed, while the nested tracks can only run once that matrix is part of the running one.
enum class SequencePass { Origin, Play };

// The nested sequences of the keys whose span holds the head: their origins (origin pass), then their tracks
// played at the local head as children of the node (play pass). The keys are those the head passed in this
// step and the key under the head: a key whose first frame the head has just reached is under it, though not
// passed yet, and plays from this step on.
void ApplySequenceTrack(SequencePass pass, CSequenceBaseTrack* track, TrackEvalNode* node, CSequence* outer,
                        const VisitState& visit, NodeCursor& children, Matrix44& running) {
  if (pass == SequencePass::Play) node->assetValue = -1;
  // A range whose first index stays -1 is unused, which is why the result of CollectPassedKeys
  // need not be looked at.
  int32_t first[2] = {-1, -1}, last[2] = {-1, -1};
  CollectPassedKeys(track, visit.head, visit.previous_head, visit.direction, 1.0f, outer, first, last);
  IKeyframeStore* store = track->GetKeyframeStore();
  if (store == nullptr) return;
  // The span test uses whole frames: a head at 9.7 counts as frame 9 and is still inside a key
  // that starts at 0 and lasts 10.
  const float f = std::trunc(visit.head);
  const int32_t under = store->GetKeyframeIndexAt(visit.head, outer->length);
  bool under_played = false;
  const auto play_key = [&](int32_t i) {
    // Marked before any early return, so a key that turns out not to play is not tried a second
    // time after the ranges.
    if (i == under) under_played = true;
    KeyframeBase* keyframe = CheckedKeyframe(store, i);
    if (keyframe->channels.empty()) return;
    auto* key = TaggedCast<CSequenceTrackKey>(keyframe->channels.front());
    if (key == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
    CSequence* nested = ResolveSequenceRef(key->sequence);
    // A sequence already on the evaluation path plays one level only.
    if (nested == nullptr || IsOnEvalStack(nested)) return;
    // These entries, in this order, are part of the path under which instance and particle records
    // are looked up. DrawSequenceTrack pushes the same three, and a change on one side alone would
    // make its lookups miss.
    EvalStackPush keyframe_on_stack(keyframe);
    EvalStackPush payload_on_stack(key);
    EvalStackPush sequence_on_stack(nested);
    const float t = keyframe->frame;
    float d = keyframe->length;
    // A stretched key lasts until the next key or the end of the outer sequence: with keys at 20
    // and 50 in a sequence of 120, the first lasts 30 and the second 70.
    if (keyframe->stretch) {
      d = i + 1 < store->GetKeyframeCount() ? CheckedKeyframe(store, i + 1)->frame - t : outer->length - t;
    }
    if (!(t <= f && f < t + d)) return;
    if (pass == SequencePass::Origin) {
      if (visit.reevaluated) {
        node->xorigin += nested->xorigin;
        node->yorigin += nested->yorigin;
      }
      return;
    }
    node->assetValue = nested->index();
    // Nested frames per outer frame. With the outer sequence at 60 per second and the nested one
    // at 30, q is 0.5, so a key at 100 with the head at 140 gives a local head of 20. An outer
    // speed of 0 leaves q at 1.
    float q = 1;
    if (outer->playbackSpeed != 0) {
      q = nested->playbackSpeed;
      if (outer->playbackSpeedType == ImageSpeedType::PerSecond) q /= outer->playbackSpeed;
    }
    float local_head = (std::fmin(std::fmax(visit.head, t), t + d) - t) * q;
    const float local_previous = (std::fmin(std::fmax(visit.previous_head, t), t + d) - t) * q;
    // Taken from the movement of the heads, not from the direction passed in; a head that stands
    // still counts as forward.
    float local_direction = visit.previous_head > visit.head ? -1.0f : 1.0f;
    bool finished = false, wrapped = false;
    ApplySequencePlaybackMode(nested, &local_head, &local_direction, &finished, &wrapped);
    // The cursor is passed by reference and moves past each nested node, so several nested
    // sequences and the later sub-tracks line up in one child list.
    ApplySequenceTracks(visit.element, nested, visit.instance, children, running, track, nested->tracks, local_head,
                        local_previous, local_direction, visit.reevaluated);
  };
  for (int range = 0; range < 2; ++range) {
    if (first[range] < 0) continue;
    // A range may run downwards when the head moves backwards; its last index is included either
    // way.
    const int32_t step = last[range] >= first[range] ? 1 : -1;
    for (int32_t i = first[range];; i += step) {
      if (i < 0 || i >= store->GetKeyframeCount()) break;
      play_key(i);
      if (i == last[range]) break;
    }
  }
  if (under >= 0 && under < store->GetKeyframeCount() && !under_played) play_key(under);
}

// Step 6's inheritance: what the parent holds, copied where only the parent set it, else combined.
void InheritFromParent(TrackEvalNode* node, const TrackEvalNode* p) {
  // Each bit is a parameter kind. With gain 0.8 on the node and 0.5 on the parent, the result is
  // 0.4 if both bits are set, and 0.5 if only the parent's is. A kind only the node set is still
  // combined with the parent's field, so that field has to hold the neutral 1 or 0 for the node's
  // value to stay.
  const uint64_t parent_only = p->setMask & ~node->setMask;
  const uint64_t both = p->setMask | node->setMask;
  const auto has = [&](int32_t kind) { return (both >> kind) & 1; };
  const auto copies = [&](int32_t kind) { return (parent_only >> kind) & 1; };
  // The node takes over the parent's bits, so its own children inherit from the grandparent
  // through it.
  node->setMask = both;
  if (has(kParamBlendMultiply)) {
    for (int i = 0; i < 4; ++i) {
      node->colormultiply[i] = copies(kParamBlendMultiply) ? p->colormultiply[i] : node->colormultiply[i] * p->colormultiply[i];
    }
  }
  if (has(kParamBlendAdd)) {
    for (int i = 0; i < 4; ++i) {
      node->coloradd[i] = copies(kParamBlendAdd) ? p->coloradd[i] : node->coloradd[i] + p->coloradd[i];
    }
  }
  const auto multiply = [&](int32_t kind, float TrackEvalNode::*field) {
    if (has(kind)) node->*field = copies(kind) ? p->*field : node->*field * p->*field;
  };
  multiply(kParamGain, &TrackEvalNode::gain);
  multiply(kParamPitch, &TrackEvalNode::pitch);
  multiply(kParamFalloff, &TrackEvalNode::falloffRef);
  multiply(kParamFalloff, &TrackEvalNode::falloffMax);
  multiply(kParamFalloff, &TrackEvalNode::falloffFactor);
  multiply(kParamImageSpeed, &TrackEvalNode::imagespeed);
  if (has(kParamImageIndex)) {
    node->imageindex = copies(kParamImageIndex) ? p->imageindex : node->imageindex + p->imageindex;
  }
}

// Returns the node already in the slot, so nodes are reused from step to step, or links a new one
// in. Each stored pointer is paired with a StoreReference call naming the holder and the target; a
// new link to a heap object needs the same.
TrackEvalNode* NodeAt(NodeCursor& cursor) {
  TrackEvalNode* node = *cursor.slot;
  if (node == nullptr) {
    node = new TrackEvalNode();
    node->parent = cursor.parent;
    StoreReference(node, cursor.parent);
    *cursor.slot = node;
    StoreReference(cursor.owner, node);
  }
  return node;
}

}  // namespace

void ApplySequenceTracks(const SequenceElementState* element, CSequence* sequence, CSequenceInstance* instance,
                         NodeCursor& cursor, Matrix44& running, CSequenceBaseTrack* parent_track,
                         CSequenceBaseTrack* first, float head, float previous_head, float direction, bool force) {
  for (CSequenceBaseTrack* track = first; track != nullptr; track = track->nextSibling) {
    // A skipped track leaves the cursor where it is, so the next track takes that place.
    if (IsParameterTrack(track->type) || !track->IsEnabled()) continue;
    EvalStackPush track_on_stack(track);
    TrackEvalNode* node = NodeAt(cursor);
    cursor = NodeCursor{cursor.parent, node, &node->next};
    // Nodes go to tracks by place, so a node can change tracks (a track enabled or disabled meanwhile, a
    // nested sequence's tracks coming and going before a sequence track's sub-tracks): one that served another
    // track holds that track's values and is evaluated afresh, even at the head it saw last.
    const bool other_track = node->track != track;
    if (other_track) {
      node->track = track;
      StoreReference(node, track);
    }
    // Written so that a head that is not a number, which equals nothing, evaluates the node every
    // step.
    const bool reevaluated = force || other_track || !(head == node->lastHeadPosition);
    if (reevaluated) {
      const TrackEvalNode* parent = node->parent;
      // The kinds left open to this pass: those the parent has not set, plus those in its
      // creationMask. Without a parent every bit is open. The parent's mask already includes what
      // it inherited, since its children are walked after InheritFromParent.
      const uint64_t parent_mask = parent != nullptr ? ~parent->setMask | parent->creationMask : ~uint64_t{0};
      node->ParameterPass(track, head, sequence->length, parent_mask);
      node->lastHeadPosition = head;
    }
    const VisitState visit{element, instance, head, previous_head, direction, reevaluated};
    NodeCursor children{node, node, &node->firstChild};
    // Text, nested sequence and graphic all add to the node's origin, so they have to run before
    // the matrix is composed from it.
    if (track->type == kTrackText) ApplyTextTrack(track, node, sequence, head, reevaluated);
    if (track->type == kTrackSequence) {
      ApplySequenceTrack(SequencePass::Origin, track, node, sequence, visit, children, running);
    }
    if (track->type == kTrackGraphic) {
      ApplyGraphicTrack(track, node, sequence, instance, head, previous_head, reevaluated);
    }
    if (reevaluated) {
      Matrix44 matrix;
      ComposeNodeMatrix(matrix, node->posx, node->posy, node->scalex, node->scaley, node->rotation, node->xorigin,
                        node->yorigin);
      if (const TrackEvalNode* parent = node->parent) {
        if (parent_track == nullptr || (parent_track->traits & 1) == 0) {
          // The parent's matrix begins by taking off its origin; adding it back here cancels that,
          // so a child at (0, 0) lands on the parent's position and not on its shifted corner. Bit
          // 0 of the parent track's traits turns this off.
          matrix = matrix * TranslationMatrix(parent->xorigin, parent->yorigin);
        }
        // Runs only after a fresh ParameterPass: on values already combined, the parent's gain or
        // colour would be applied twice.
        InheritFromParent(node, parent);
      }
      // The node keeps its local matrix, without the ancestors' transforms, because the drawing
      // walk multiplies those in again itself. It also serves later steps at the same head.
      std::copy(matrix.m.begin(), matrix.m.end(), node->matrix);
    }
    const Matrix44 saved = running;
    Matrix44 own;
    std::copy(node->matrix, node->matrix + 16, own.m.begin());
    // The node's own transform comes first, then those of its ancestors. The appliers below run on
    // every step, reevaluated or not, since the outer transform can move while the head stands
    // still.
    running = own * saved;
    // Nested sequences and the sub-tracks share the node's child list: the sub-tracks follow the nested
    // sequence's nodes rather than taking their slots (the cursor the play pass moved on).
    switch (track->type) {
      case kTrackAudio:
        ApplyAudioTrack(sequence, instance, node, running, track, head, previous_head, direction);
        break;
      case kTrackSequence:
        ApplySequenceTrack(SequencePass::Play, track, node, sequence, visit, children, running);
        break;
      case kTrackInstance:
        ApplyInstanceTrack(element, sequence, instance, node, running, track, head, previous_head);
        break;
      case kTrackParticleSystem:
        ApplyParticleTrack(sequence, instance, node, running, track, head);
        break;
      default:
        break;
    }
    if (track->subTracks != nullptr) {
      // A reevaluated parent forces its sub-tracks, whose stored values have the parent's old ones
      // combined into them.
      ApplySequenceTracks(element, sequence, instance, children, running, track, track->subTracks, head,
                          previous_head, direction, reevaluated);
    }
    running = saved;
  }
}

void ApplyInstanceTracks(const SequenceElementState* element, CSequence* sequence, CSequenceInstance* instance,
                         const Matrix44& transform) {
  // Top-level nodes have no parent; the instance itself owns the first one.
  NodeCursor top{nullptr, instance, &instance->rootNode};
  Matrix44 running = transform;
  ApplySequenceTracks(element, sequence, instance, top, running, nullptr, sequence->tracks,
                      instance->state.head_position, instance->state.previous_head_position,
                      instance->state.head_direction, false);
  // Set after the walk because the root node may only have been made by it; it stays null when no
  // track has needed a node yet.
  instance->state.evaluation_tree = instance->rootNode;
}

}  // namespace zt

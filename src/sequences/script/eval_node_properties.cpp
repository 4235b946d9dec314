// Properties of evaluation nodes ("[[SequenceEvalNode]]"): what a track evaluated to at the head, which a
// script may read and override between steps. A transform write rebuilds the node's own matrix; marks in
// setMask and frameValueFlags make a written channel count like one a parameter track gave.
#include <algorithm>
#include <bit>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/script_errors.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/timeline.h"
#include "sequences/runtime/parameter_tracks.h"
#include "sequences/runtime/playback.h"
#include "sequences/script/script_lists.h"
#include "sequences/script/sequence_script.h"
#include "sprites/sprites.h"

namespace zt {

namespace {

TrackEvalNode* NodeOf(This self) {
  TrackEvalNode* node = TaggedCast<TrackEvalNode>(ValueAsObject(self.value));
  if (node == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return node;
}

bool TrackIs(const TrackEvalNode* node, int32_t type) { return node->track != nullptr && node->track->type == type; }

void Mark(TrackEvalNode* node, int32_t kind) { node->setMask |= uint64_t{1} << kind; }

// The node's own transform alone: what the parent adds comes with the next re-evaluation.
void RebuildMatrix(TrackEvalNode* node) {
  Matrix44 matrix;
  ComposeNodeMatrix(matrix, node->posx, node->posy, node->scalex, node->scaley, node->rotation, node->xorigin,
                    node->yorigin);
  std::copy(matrix.m.begin(), matrix.m.end(), node->matrix);
}

ztval ObjectOrMinusOne(QXObjectBase* object) {
  return object != nullptr ? MakeObjectValue(object) : MakeInt32Value(-1);
}

// Scripts see a colour as alpha, red, green, blue; the node stores red, green, blue, alpha.
constexpr size_t kStoredComponent[4] = {3, 0, 1, 2};

}  // namespace

// ---- Transform channels: a write rebuilds the matrix from all seven

template <float TrackEvalNode::*Field>
double NodeRealGet(This self) {
  return NodeOf(self)->*Field;
}

template <float TrackEvalNode::*Field>
void NodeTransformSet(This self, double v) {
  TrackEvalNode* node = NodeOf(self);
  node->*Field = static_cast<float>(v);
  RebuildMatrix(node);
}

// Stored alone; the image channels also say that the node now gives them.
template <float TrackEvalNode::*Field, uint8_t Given>
void NodeRealSet(This self, double v) {
  TrackEvalNode* node = NodeOf(self);
  node->*Field = static_cast<float>(v);
  node->frameValueFlags |= Given;
}

template double NodeRealGet<&TrackEvalNode::posx>(This);
template double NodeRealGet<&TrackEvalNode::posy>(This);
template double NodeRealGet<&TrackEvalNode::rotation>(This);
template double NodeRealGet<&TrackEvalNode::scalex>(This);
template double NodeRealGet<&TrackEvalNode::scaley>(This);
template double NodeRealGet<&TrackEvalNode::xorigin>(This);
template double NodeRealGet<&TrackEvalNode::yorigin>(This);
template double NodeRealGet<&TrackEvalNode::gain>(This);
template double NodeRealGet<&TrackEvalNode::pitch>(This);
template double NodeRealGet<&TrackEvalNode::falloffRef>(This);
template double NodeRealGet<&TrackEvalNode::falloffMax>(This);
template double NodeRealGet<&TrackEvalNode::falloffFactor>(This);
template double NodeRealGet<&TrackEvalNode::imageindex>(This);
template double NodeRealGet<&TrackEvalNode::imagespeed>(This);
template void NodeTransformSet<&TrackEvalNode::posx>(This, double);
template void NodeTransformSet<&TrackEvalNode::posy>(This, double);
template void NodeTransformSet<&TrackEvalNode::rotation>(This, double);
template void NodeTransformSet<&TrackEvalNode::scalex>(This, double);
template void NodeTransformSet<&TrackEvalNode::scaley>(This, double);
template void NodeTransformSet<&TrackEvalNode::xorigin>(This, double);
template void NodeTransformSet<&TrackEvalNode::yorigin>(This, double);
template void NodeRealSet<&TrackEvalNode::gain, 0>(This, double);
template void NodeRealSet<&TrackEvalNode::pitch, 0>(This, double);
template void NodeRealSet<&TrackEvalNode::falloffRef, 0>(This, double);
template void NodeRealSet<&TrackEvalNode::falloffMax, 0>(This, double);
template void NodeRealSet<&TrackEvalNode::falloffFactor, 0>(This, double);
template void NodeRealSet<&TrackEvalNode::imageindex, kImageIndexGiven>(This, double);
template void NodeRealSet<&TrackEvalNode::imagespeed, kImageSpeedGiven>(This, double);

// ---- The matrix

ztval NodeMatrixGet(This self) {
  const TrackEvalNode* node = NodeOf(self);
  double values[16];
  std::copy(node->matrix, node->matrix + 16, values);
  return NewZTLArrayFromDoubles(values)->ToValue();
}

// Replaces the matrix the transform channels built; elements before a non-real one stay written.
void NodeMatrixSet(This self, QXArray* v) {
  TrackEvalNode* node = NodeOf(self);
  if (v->length() != 16) RaiseErrorFormat("Invalid array passed to matrix property");
  for (uint64_t i = 0; i < 16; ++i) node->matrix[i] = static_cast<float>(RequireReal(v->GetElement(i)));
  Mark(node, kParamRotation);
  Mark(node, kParamPosition);
  Mark(node, kParamScale);
}

// ---- Colours: multiply and add, each under two spellings

template <float (TrackEvalNode::*Field)[4]>
ztval NodeColourGet(This self, Rest index) {
  const float* colour = NodeOf(self)->*Field;
  if (const std::optional<int32_t> i = ListIndexArgument(index)) {
    if (*i < 0 || *i > 3) RaiseErrorFormat("trying to access index %d from an array with 4 elements", *i);
    return MakeRealValue(colour[kStoredComponent[*i]]);
  }
  double values[4];
  for (size_t i = 0; i < 4; ++i) values[i] = colour[kStoredComponent[i]];
  return NewZTLArrayFromDoubles(values)->ToValue();
}

// An array of four reals (alpha first), or a colour integer with red in its low byte and alpha in its top.
template <float (TrackEvalNode::*Field)[4], int32_t Kind, FixedString Message>
void NodeColourSet(This self, ArgOrUndefined v) {
  TrackEvalNode* node = NodeOf(self);
  float* colour = node->*Field;
  if (QXArray* array = ValueAsArray(v)) {
    if (array->length() != 4) RaiseErrorFormat("%s", Message.text);
    for (const uint64_t i : {1, 2, 3, 0}) {
      colour[kStoredComponent[i]] = static_cast<float>(RequireReal(array->GetElement(i)));
    }
  } else if (Is(v, ValueKind::Object)) {
    RaiseScriptError(ErrorKind::TypeError, Message.text);
  } else {
    const auto c = static_cast<uint32_t>(ValueToInt32(v));
    for (size_t i = 0; i < 4; ++i) colour[i] = static_cast<float>(static_cast<double>((c >> (8 * i)) & 0xFFu) / 255.0);
  }
  Mark(node, Kind);
}

template ztval NodeColourGet<&TrackEvalNode::colormultiply>(This, Rest);
template ztval NodeColourGet<&TrackEvalNode::coloradd>(This, Rest);
template void NodeColourSet<&TrackEvalNode::colormultiply, kParamBlendMultiply,
                            "Invalid array passed to colorMultiply property">(This, ArgOrUndefined);
template void NodeColourSet<&TrackEvalNode::coloradd, kParamBlendAdd, "Invalid array passed to colorAdd property">(
    This, ArgOrUndefined);

// ---- What the track drives, each answered only for its own track type

ztval NodeSpriteIndexGet(This self) {
  const TrackEvalNode* node = NodeOf(self);
  return TrackIs(node, kTrackGraphic) ? SpriteIndexToRef(node->assetValue) : MakeInt32Value(-1);
}

int32_t NodeEmitterIndexGet(This self) {
  const TrackEvalNode* node = NodeOf(self);
  return TrackIs(node, kTrackAudio) ? node->assetValue : -1;
}

int32_t NodeSoundIndexGet(This self) {
  const TrackEvalNode* node = NodeOf(self);
  return TrackIs(node, kTrackAudio) ? node->assetValue2 : -1;
}

int32_t NodeParticleSystemIdGet(This self) {
  const TrackEvalNode* node = NodeOf(self);
  return TrackIs(node, kTrackParticleSystem) ? node->assetValue : -1;
}

// The instance of an instance track's reference when it holds one (kind 1).
int32_t NodeInstanceIdGet(This self) {
  const TrackEvalNode* node = NodeOf(self);
  return TrackIs(node, kTrackInstance) && node->assetValue == 1 ? node->assetValue2 : -1;
}

ztval NodeSequenceGet(This self) {
  const TrackEvalNode* node = NodeOf(self);
  return TrackIs(node, kTrackSequence) ? GetSequenceAssetValue(node->assetValue) : MakeInt32Value(-1);
}

// ---- Text layout: text tracks only; other nodes read -1 and ignore writes

template <auto Field>
double NodeTextGet(This self) {
  const TrackEvalNode* node = NodeOf(self);
  if (!TrackIs(node, kTrackText)) return -1.0;
  if constexpr (std::is_same_v<decltype(Field), int32_t TrackEvalNode::*>) {
    return std::bit_cast<float>(node->*Field);
  } else {
    return node->*Field;
  }
}

template <auto Field, int32_t Kind>
void NodeTextSet(This self, double v) {
  TrackEvalNode* node = NodeOf(self);
  if (!TrackIs(node, kTrackText)) return;
  if constexpr (std::is_same_v<decltype(Field), int32_t TrackEvalNode::*>) {
    node->*Field = std::bit_cast<int32_t>(static_cast<float>(v));
  } else {
    node->*Field = static_cast<float>(v);
  }
  Mark(node, Kind);
}

template double NodeTextGet<&TrackEvalNode::assetValue>(This);
template double NodeTextGet<&TrackEvalNode::assetValue2>(This);
template double NodeTextGet<&TrackEvalNode::characterSpacing>(This);
template double NodeTextGet<&TrackEvalNode::lineSpacing>(This);
template double NodeTextGet<&TrackEvalNode::paragraphSpacing>(This);
template void NodeTextSet<&TrackEvalNode::assetValue, kParamFrameSize>(This, double);
template void NodeTextSet<&TrackEvalNode::assetValue2, kParamFrameSize>(This, double);
template void NodeTextSet<&TrackEvalNode::characterSpacing, kParamCharacterSpacing>(This, double);
template void NodeTextSet<&TrackEvalNode::lineSpacing, kParamLineSpacing>(This, double);
template void NodeTextSet<&TrackEvalNode::paragraphSpacing, kParamParagraphSpacing>(This, double);

// ---- The tree

ztval NodeTrackGet(This self) { return ObjectOrMinusOne(NodeOf(self)->track); }
ztval NodeParentGet(This self) { return ObjectOrMinusOne(NodeOf(self)->parent); }

ztval NodeActiveTracksGet(This self) {
  std::vector<ztval> children;
  for (TrackEvalNode* child = NodeOf(self)->firstChild; child != nullptr; child = child->next) {
    children.push_back(MakeObjectValue(child));
  }
  return NewZTLArrayFromVector(children)->ToValue();
}

}  // namespace zt

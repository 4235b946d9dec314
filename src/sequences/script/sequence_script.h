// The script face of sequences: the bodies of the sequence_* builtins and of the properties of sequences,
// sequence instances, tracks, keyframes, key payloads and evaluation nodes, bound by the sequence
// registration. Receivers of the wrong class raise the TypeError "type error". List getters read an
// optional element index themselves; their setters take any value.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "archive/asset_args.h"
#include "objects/targets.h"
#include "script/binding.h"
#include "sequences/model/tracks.h"

namespace zt {

class CSequence;
class IKeyframeStore;

// A sequence argument: the index of the sequence a handle or a name designates, or -1; anything else raises
// "value was not an asset ref".
struct SequenceRef {
  int32_t index;
};
template <>
struct ArgTo<SequenceRef> {
  static SequenceRef Convert(ztval v);
};

// An asset a key refers to, by the keys' resource-index conversion (KeyAssetIndex).
template <int32_t AssetType>
struct KeyAsset {
  int32_t index;
};
int32_t KeyAssetIndex(ztval v, int32_t asset_type);
template <int32_t AssetType>
struct ArgTo<KeyAsset<AssetType>> {
  static KeyAsset<AssetType> Convert(ztval v) { return {KeyAssetIndex(v, AssetType)}; }
};

using ObjectIndexArg = AssetIndex<kAssetObject>;
// An instance, an object or a special id (ValueToObjectOrInstanceRef).
struct TargetArg {
  ObjectOrInstanceRef ref;
};
template <>
struct ArgTo<TargetArg> {
  static TargetArg Convert(ztval v);
};

// ---- Builtins
ztval sequence_create();
void sequence_destroy(SequenceRef sequence);
ztval sequence_get(SequenceRef sequence);
bool sequence_exists(ztval sequence);
QXObjectBase* sequence_keyframe_new(int32_t type);
QXObjectBase* sequence_keyframedata_new(int32_t type);
QXObjectBase* sequence_track_new(int32_t type);
ztval sequence_get_objects(SequenceRef sequence);
void sequence_instance_override_object(QXObjectBase* sequence_inst, ObjectIndexArg object_id,
                                       TargetArg instance_or_object_id);
bool sequence_instance_exists(SequenceRef sequence_ref);

// ---- Shared by the list properties
// Raises "Entry %d in array passed to tracks property is not a track" at the first track of a list about to
// be linked that is named twice or whose tree holds the receiver (null for a sequence) or another of them.
void CheckTrackList(const std::vector<CSequenceBaseTrack*>& tracks, const CSequenceBaseTrack* receiver);
// The tracks of a sibling chain from its front, each once.
std::vector<CSequenceBaseTrack*> TrackChain(CSequenceBaseTrack* front);
// A store's keyframes as a new array (-1 without a store); an array's keyframes into a store, raising
// "Invalid value found in keyframe array passed to keyframes property" on one of another class.
ztval KeyframesValue(const IKeyframeStore* store);
void WriteKeyframes(IKeyframeStore* store, QXArray* array);

// ---- "[[ZTSequence]]"
enum class SequenceEventList { Messages, Moments };
QXString* SequenceNameGet(This self);
void SequenceNameSet(This self, std::string_view v);
int32_t SequenceLoopmodeGet(This self);
void SequenceLoopmodeSet(This self, int32_t v);
int32_t SequenceSpeedTypeGet(This self);
void SequenceSpeedTypeSet(This self, int32_t v);
template <float CSequence::*Field>
double SequenceRealGet(This self);
template <float CSequence::*Field>
void SequenceRealSet(This self, double v);
void SequenceLengthSet(This self, double v);
void SequenceVolumeSet(This self, double v);
template <SequenceEventList List>
ztval SequenceEventKeyframesGet(This self);
template <SequenceEventList List>
void SequenceEventKeyframesSet(This self, ztval v);
ztval SequenceTracksGet(This self, Rest index);
void SequenceTracksSet(This self, ArgOrUndefined v);

// ---- "[[ZTSequenceInstance]]"
ztval InstanceSequenceGet(This self);
void InstanceSequenceSet(This self, ztval v);
double InstanceHeadPositionGet(This self);
void InstanceHeadPositionSet(This self, double v);
double InstanceHeadDirectionGet(This self);
void InstanceHeadDirectionSet(This self, double v);
double InstanceSpeedScaleGet(This self);
void InstanceSpeedScaleSet(This self, double v);
double InstanceVolumeGet(This self);
void InstanceVolumeSet(This self, double v);
bool InstancePausedGet(This self);
bool InstanceFinishedGet(This self);
ztval InstanceActiveTracksGet(This self, Rest index);
int32_t InstanceElementIdGet(This self, Rest);
ztval InstanceAsyncLoadGet(This self);
ztval InstanceEventDataGet(This self);

// ---- Tracks
int32_t TrackTypeGet(This self);
QXString* TrackNameGet(This self);
void TrackNameSet(This self, std::string_view v);
int32_t TrackSubTypeGet(This self);
int32_t TrackTraitsGet(This self);
void TrackTraitsSet(This self, int32_t v);
ztval TrackTracksGet(This self, Rest index);
void TrackTracksSet(This self, ArgOrUndefined v);
bool TrackVisibleGet(This self);
void TrackVisibleSet(This self, bool v);
bool TrackEnabledGet(This self);
void TrackEnabledSet(This self, bool v);
bool TrackLinkedGet(This self);
ztval TrackLinkedTrackGet(This self);
ztval TrackKeyframesGet(This self);
void TrackKeyframesSet(This self, ztval v);
ztval ClipMaskGet(This self);
void ClipMaskSet(This self, ztval v);
ztval ClipSubjectGet(This self);
void ClipSubjectSet(This self, ztval v);
template <class Track>
int32_t InterpolationGet(This self);
template <class Track>
void InterpolationSet(This self, int32_t v);

// ---- Keyframes and the payloads' channel
template <float KeyframeBase::*Field>
double KeyframeRealGet(This self);
template <float KeyframeBase::*Field>
void KeyframeRealSet(This self, double v);
template <bool KeyframeBase::*Field>
bool KeyframeFlagGet(This self);
template <bool KeyframeBase::*Field>
void KeyframeFlagSet(This self, bool v);
ztval KeyframeChannelsGet(This self);
void KeyframeChannelsSet(This self, QXArray* v);
int32_t KeyChannelGet(This self);
void KeyChannelSet(This self, int32_t v);

// ---- Key payloads
template <auto Field, int32_t AssetType>
ztval KeyAssetGet(This self);
template <auto Field, int32_t AssetType>
void KeyAssetSet(This self, KeyAsset<AssetType> v);
template <auto Field>
int32_t KeyIntGet(This self);
template <auto Field>
void KeyIntSet(This self, int32_t v);
template <auto Field>
bool KeyBoolGet(This self);
template <auto Field>
void KeyBoolSet(This self, bool v);
template <auto Field>
QXString* KeyTextGet(This self);
template <auto Field>
void KeyTextSet(This self, std::string_view v);
ztval KeySequenceGet(This self);
void KeySequenceSet(This self, SequenceRef v);
int32_t KeyAlignmentVGet(This self);
void KeyAlignmentVSet(This self, int32_t v);
int32_t KeyAlignmentHGet(This self);
void KeyAlignmentHSet(This self, int32_t v);
ztval KeyFontGet(This self);
void KeyFontSet(This self, ztval v);
ztval KeyColourGet(This self);
void KeyColourSet(This self, ArgOrUndefined v);
template <class Key>
ztval KeyCurveGet(This self);
template <class Key>
void KeyCurveSet(This self, ztval v);
double KeyRealGet(This self);
void KeyRealSet(This self, double v);
ztval KeyEventsGet(This self, Rest index);
void KeyEventsSet(This self, ArgOrUndefined v);
ztval MomentEventGet(This self);
void MomentEventSet(This self, ztval v);

// ---- "[[SequenceEvalNode]]"
// frameValueFlags: the node gives its image speed, its image index.
inline constexpr uint8_t kImageSpeedGiven = 0x4;
inline constexpr uint8_t kImageIndexGiven = 0x8;
template <float TrackEvalNode::*Field>
double NodeRealGet(This self);
template <float TrackEvalNode::*Field>
void NodeTransformSet(This self, double v);
template <float TrackEvalNode::*Field, uint8_t Given>
void NodeRealSet(This self, double v);
ztval NodeMatrixGet(This self);
void NodeMatrixSet(This self, QXArray* v);
template <float (TrackEvalNode::*Field)[4]>
ztval NodeColourGet(This self, Rest index);
template <float (TrackEvalNode::*Field)[4], int32_t Kind, FixedString Message>
void NodeColourSet(This self, ArgOrUndefined v);
ztval NodeSpriteIndexGet(This self);
int32_t NodeEmitterIndexGet(This self);
int32_t NodeSoundIndexGet(This self);
int32_t NodeParticleSystemIdGet(This self);
int32_t NodeInstanceIdGet(This self);
ztval NodeSequenceGet(This self);
template <auto Field>
double NodeTextGet(This self);
template <auto Field, int32_t Kind>
void NodeTextSet(This self, double v);
ztval NodeTrackGet(This self);
ztval NodeParentGet(This self);
ztval NodeActiveTracksGet(This self);

}  // namespace zt

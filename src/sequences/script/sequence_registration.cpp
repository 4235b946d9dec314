// Registration step "RegisterSequenceBuiltins": the global builtins of sequences, curves and timelines in
// their fixed order, then the script prototypes in theirs, each followed by its members. Rows of builtins
// and members not built yet join at their places.
#include <utility>

#include "archive/resource.h"
#include "core/boxes.h"
#include "core/name_table.h"
#include "script/registry.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/parameter_tracks.h"
#include "sequences/runtime/timelines.h"
#include "sequences/script/curve_script.h"
#include "sequences/script/sequence_script.h"
#include "sequences/script/timeline_script.h"
#include "sequences/sequence_world.h"
#include "sequences/sequences.h"

namespace zt {

namespace {

// The object a global already holds under the name, else a new prototype under the parent's.
QXObjectBase* PrototypeNamed(const char* name, uint8_t attributes, const char* parent) {
  // The name is looked up among the global object's own values, and whatever object it holds wins
  // as it stands: the attributes and parent passed here are then ignored. Asking twice for one
  // name therefore gives the same object, and anything already holding references to it stays
  // valid.
  if (QXObjectBase* existing = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(name)))) return existing;
  // Reached when the global holds no object under the name. The parent goes over as a name, not as
  // a pointer, and each call below names either "Object" or a prototype that an earlier line has
  // already made; keep that order when adding one.
  return DefinePrototypeObject(name, attributes, parent);
}

// Applies to the prototypes made through the define helper below. "[[ZTObjectInstance]]" is asked
// for with 0 instead, and an object that exists already keeps the attributes it has.
constexpr uint8_t kPrototypeAttributes = 0x66;

// Setup step of kSequencePrototypesFamily. The rows of kSequencePrototypeRows find their targets
// by these global names, so each name used there must be defined here, spelled the same to the
// last bracket. The pointers are also stored in the sequence world, which lets native code reach a
// prototype without a lookup by name.
void MakeSequencePrototypes() {
  // The resource families exist from start-up on, so that asset queries know their types.
  CSequence::GetTypeTag();
  // Called for its side effect, like the line above; the returned tag is dropped.
  CAnimCurve::GetTypeTag();
  // A reference, not a copy: each assignment below lands in the sequence world's own record.
  SequencePrototypes& made = GetSequenceWorld().prototypes;
  // Fixes the attributes so that the list below states only name and parent. It returns the
  // existing object when there is one, so running the whole step again stores the same pointers as
  // long as the globals still hold them.
  const auto define = [](const char* name, const char* parent) {
    return PrototypeNamed(name, kPrototypeAttributes, parent);
  };
  // Instances define it first; made here only when they have not.
  PrototypeNamed("[[ZTObjectInstance]]", 0, "Object");
  // The setters on this prototype treat odd numbers differently: xorigin stores what it is given,
  // length turns -5 into 0 but keeps NaN, volume turns both into 0, and loopmode ignores a value
  // outside kPlayOnce to kPlayPingPong and keeps the old one. Pick the matching setter when adding
  // a row rather than the plain SequenceRealSet.
  made.sequence = define("[[ZTSequence]]", "Object");
  // Sits under "[[ZTSequence]]", so the sequence properties and toString answer on timelines
  // without rows of their own. The one row bound to it is its "[[resourceRefName]]", which hides
  // the inherited "sequence" with "timeline".
  made.timeline = define("[[ZTTimeline]]", "[[ZTSequence]]");
  // Not a child of "[[ZTSequence]]": an instance reaches its sequence through the "sequence"
  // property. Its headPosition depends on that sequence, so with a length of 60 a write of 75
  // stores 60 and a write of -3 stores 0; when no sequence resolves, only the lower bound holds.
  made.instance = define("[[ZTSequenceInstance]]", "Object");
  // Holds what the track classes share, such as name, traits, tracks and keyframes. The five track
  // prototypes that follow inherit these rows, so a property added here shows on each of them.
  made.base_track = define("[[ZTSequenceBaseTrack]]", "Object");
  // No row is bound to this one; it answers with the inherited track properties alone, yet still
  // gives audio tracks a prototype of their own.
  made.audio_track = define("[[ZTSequenceAudioTrack]]", "[[ZTSequenceBaseTrack]]");
  made.clip_mask_track = define("[[ZTSequenceClipMaskTrack]]", "[[ZTSequenceBaseTrack]]");
  // The real, audio effect and color tracks each get their own "interpolation" row, since its
  // accessors are templates on the concrete track class. The row is not on the base prototype, so
  // audio and clip mask tracks do not inherit it.
  made.real_track = define("[[ZTSequenceRealTrack]]", "[[ZTSequenceBaseTrack]]");
  made.audio_effect_track = define("[[ZTSequenceAudioEffectTrack]]", "[[ZTSequenceBaseTrack]]");
  made.color_track = define("[[ZTSequenceColorTrack]]", "[[ZTSequenceBaseTrack]]");
  // The pointer is not stored, because this object serves only as the parent of the payload
  // prototypes and as the holder of their shared "channel" property. It must be made before the
  // loop below, which names it as parent.
  define("[[SequenceKeyframeData]]", "Object");
  // A keyframe and its payload are separate objects. This one carries frame, length, stretch,
  // disabled and the channels that hold payloads, and so it does not inherit from
  // "[[SequenceKeyframeData]]".
  made.keyframe = define("[[SequenceKeyframe]]", "Object");
  // Pairs each payload prototype with the field that receives it. Pointers to members let one loop
  // fill twelve differently named fields; a new payload type needs an entry here and a field of
  // the same pointer type.
  const std::pair<const char*, QXObjectBase* SequencePrototypes::*> keys[] = {
      {"[[SequenceGraphicKeyframeData]]", &SequencePrototypes::graphic_key},
      {"[[SequenceInstanceKeyframeData]]", &SequencePrototypes::instance_key},
      {"[[SequenceSequenceKeyframeData]]", &SequencePrototypes::sequence_key},
      {"[[SequenceAudioKeyframeData]]", &SequencePrototypes::audio_key},
      {"[[SequenceParticleKeyframeData]]", &SequencePrototypes::particle_key},
      {"[[SequenceTextKeyframeData]]", &SequencePrototypes::text_key},
      {"[[SequenceSpriteFramesKeyframeData]]", &SequencePrototypes::sprite_frames_key},
      {"[[SequenceBoolKeyframeData]]", &SequencePrototypes::bool_key},
      {"[[SequenceStringKeyframeData]]", &SequencePrototypes::string_key},
      {"[[SequenceColourKeyframeData]]", &SequencePrototypes::colour_key},
      {"[[SequenceRealKeyframeData]]", &SequencePrototypes::real_key},
      {"[[SequenceMessageEventKeyframeData]]", &SequencePrototypes::message_event_key},
  };
  // For the last entry this sets made.message_event_key to "[[SequenceMessageEventKeyframeData]]",
  // which gets "events" from its own row and "channel" from the parent.
  for (const auto& [name, slot] : keys) made.*slot = define(name, "[[SequenceKeyframeData]]");
  // Hangs directly from "Object" and not from the payload parent, so a moment has "event" but no
  // "channel". That is why it stays out of the table above.
  made.moment_key = define("[[MomentKeyframe]]", "Object");
  made.curve_point = define("[[CurvePoint]]", "Object");
  made.curve_channel = define("[[AnimationCurveChannel]]", "Object");
  made.curve = define("[[AnimationCurve]]", "Object");
  // The elements of an instance's activeTracks are nodes of this kind: the getter walks the
  // sibling chain from the instance's root node and lists the nodes in that order.
  made.eval_node = define("[[SequenceEvalNode]]", "Object");
}

// The text is a template argument, so each text yields its own plain function without parameters
// or stored state, which is the form BindConstant takes.
template <FixedString Text>
ztval StringConstant() {
  // Runs at each call, so the value is built from the compiled-in text when it is asked for and
  // not while the row tables are set up.
  return MakeStringValueFromCString(Text.text);
}

// "[[resourceRefName]]", the kind toString names.
template <FixedString Kind, FixedString Prototype>
constexpr Builtin RefName() {
  // ResourceRefToString is bound once for sequences and once for curves and has no kind in its
  // row; this constant on the prototype tells the kinds apart. A new resource prototype that
  // shares the function needs its own RefName row, or it would answer with an inherited kind.
  return BindConstant<StringConstant<Kind>, "[[resourceRefName]]">().On(GlobalNamed<Prototype>);
}

// An accessor row on the prototype a global holds.
template <auto Getter, auto Setter, FixedString Name, FixedString Prototype>
constexpr Builtin Accessor() {
  // The prototype is given by name, which lets the tables be constexpr although the objects appear
  // only at run time. A nullptr setter marks a property that has only a getter, such as "paused"
  // or "finished".
  return BindAccessor<Getter, Setter, Name>().On(GlobalNamed<Prototype>);
}

// Rows of "[[SequenceEvalNode]]": transform channels rebuild the node's matrix, the text ones answer only on
// text tracks.
using N = TrackEvalNode;
// Common base of the three row helpers below: it fixes the prototype, so that they differ only in
// the accessor pair they choose.
template <auto Getter, auto Setter, FixedString Name>
constexpr Builtin NodeRow() {
  return Accessor<Getter, Setter, Name, "[[SequenceEvalNode]]">();
}
// For fields that enter the matrix: position, rotation, scale and origin. Reading is the same as
// in ChannelRow, but the setter is NodeTransformSet. A field the matrix depends on must be listed
// through this helper, or a script's write would leave the matrix out of step with the field.
template <float N::*Field, FixedString Name>
constexpr Builtin TransformRow() {
  return NodeRow<NodeRealGet<Field>, NodeTransformSet<Field>, Name>();
}
// For float fields outside the matrix. Given is the frameValueFlags bit that belongs to the value:
// kImageIndexGiven (0x8) for imageindex and kImageSpeedGiven (0x4) for imagespeed. The bits do not
// overlap, so both together make 0xC. The default 0 stands for a value without such a bit, as with
// gain or pitch.
template <float N::*Field, FixedString Name, uint8_t Given = 0>
constexpr Builtin ChannelRow() {
  return NodeRow<NodeRealGet<Field>, NodeRealSet<Field, Given>, Name>();
}
// Field is auto here, so the member need not be a float as in the helpers above. Kind names the
// parameter the value belongs to, and two fields may share one: frameSizeX and frameSizeY both
// pass kParamFrameSize but write assetValue and assetValue2.
template <auto Field, int32_t Kind, FixedString Name>
constexpr Builtin TextRow() {
  return NodeRow<NodeTextGet<Field>, NodeTextSet<Field, Kind>, Name>();
}
// Named once because two rows use it, "colormultiply" and "colourmultiply"; both spellings thus
// share field, parameter kind and error text. The field is an array of four floats.
constexpr auto kColourMultiplySet =
    NodeColourSet<&N::colormultiply, kParamBlendMultiply, "Invalid array passed to colorMultiply property">;
// Counterpart for "coloradd" and "colouradd". It differs from the multiply setter in field,
// parameter kind and message, and the three must be changed together.
constexpr auto kColourAddSet = NodeColourSet<&N::coloradd, kParamBlendAdd, "Invalid array passed to colorAdd property">;

// Table order is registration order, so a new builtin goes at its fixed place and not simply at
// the end. The names after the builtin's own follow its parameters in order. The C++ parameter
// type decides the conversion: sequence_destroy takes a SequenceRef, which raises on a value that
// is no asset ref, while sequence_exists takes the raw value and judges it itself.
constexpr Builtin kSequenceGlobalRows[] = {
    Bind<animcurve_get, "animcurve_get", "curve_id">(),
    Bind<animcurve_get_channel, "animcurve_get_channel", "curve_id", "channel">(),
    Bind<animcurve_get_channel_index, "animcurve_get_channel_index", "curve_id", "channel">(),
    Bind<animcurve_channel_evaluate, "animcurve_channel_evaluate", "channel", "x_pos">(),
    Bind<sequence_create, "sequence_create">(),
    Bind<sequence_destroy, "sequence_destroy", "sequence">(),
    Bind<sequence_get, "sequence_get", "sequence">(),
    Bind<sequence_exists, "sequence_exists", "sequence">(),
    Bind<animcurve_create, "animcurve_create">(),
    Bind<animcurve_destroy, "animcurve_destroy", "curve_id">(),
    Bind<animcurve_exists, "animcurve_exists", "curve_id">(),
    Bind<animcurve_channel_new, "animcurve_channel_new">(),
    Bind<animcurve_point_new, "animcurve_point_new">(),
    Bind<sequence_keyframe_new, "sequence_keyframe_new", "type">(),
    Bind<sequence_keyframedata_new, "sequence_keyframedata_new", "type">(),
    Bind<sequence_track_new, "sequence_track_new", "type">(),
    Bind<sequence_get_objects, "sequence_get_objects", "sequence">(),
    Bind<sequence_instance_override_object, "sequence_instance_override_object", "sequence_inst", "object_id",
         "instance_or_object_id">(),
};

// After the layer sequence builtins.
constexpr Builtin kSequenceLateGlobalRows[] = {
    Bind<sequence_instance_exists, "sequence_instance_exists", "sequence_ref">(),
    Bind<timeline_exists, "timeline_exists", "index">(),
    Bind<timeline_get_name, "timeline_get_name", "index">(),
    Bind<timeline_add, "timeline_add">(),
    Bind<timeline_delete, "timeline_delete", "index">(),
    Bind<timeline_moment_clear, "timeline_moment_clear", "index", "step">(),
    Bind<timeline_clear, "timeline_clear", "index">(),
    Bind<timeline_size, "timeline_size", "index">(),
    Bind<timeline_max_moment, "timeline_max_moment", "index">(),
    Bind<timeline_moment_add_script, "timeline_moment_add_script", "index", "step", "script">(),
};

// Grouped by prototype, in the order the prototypes are made. Spelling pairs such as "color" and
// "colour" bind the same functions, so a write through one is read through the other. Getter and
// setter need not mirror each other: writing [a, b, c] to a sequence's "tracks" reads back as [c,
// b, a], so storing a list just read reverses it.
constexpr Builtin kSequencePrototypeRows[] = {
    BindAccessor<GetTimelineIndex, SetTimelineIndex, "timeline_index">().On(GlobalNamed<"[[ZTObjectInstance]]">),
    BindAccessor<GetTimelineRunning, SetTimelineRunning, "timeline_running">().On(
        GlobalNamed<"[[ZTObjectInstance]]">),
    BindAccessor<GetTimelineSpeed, SetTimelineSpeed, "timeline_speed">().On(GlobalNamed<"[[ZTObjectInstance]]">),
    BindAccessor<GetTimelinePosition, SetTimelinePosition, "timeline_position">().On(
        GlobalNamed<"[[ZTObjectInstance]]">),
    BindAccessor<GetTimelineLoop, SetTimelineLoop, "timeline_loop">().On(GlobalNamed<"[[ZTObjectInstance]]">),
    RefName<"sequence", "[[ZTSequence]]">(),
    Accessor<SequenceNameGet, SequenceNameSet, "name", "[[ZTSequence]]">(),
    Accessor<SequenceLoopmodeGet, SequenceLoopmodeSet, "loopmode", "[[ZTSequence]]">(),
    Accessor<SequenceRealGet<&CSequence::playbackSpeed>, SequenceRealSet<&CSequence::playbackSpeed>,
             "playbackSpeed", "[[ZTSequence]]">(),
    Accessor<SequenceSpeedTypeGet, SequenceSpeedTypeSet, "playbackSpeedType", "[[ZTSequence]]">(),
    Accessor<SequenceRealGet<&CSequence::length>, SequenceLengthSet, "length", "[[ZTSequence]]">(),
    Accessor<SequenceRealGet<&CSequence::xorigin>, SequenceRealSet<&CSequence::xorigin>, "xorigin",
             "[[ZTSequence]]">(),
    Accessor<SequenceRealGet<&CSequence::yorigin>, SequenceRealSet<&CSequence::yorigin>, "yorigin",
             "[[ZTSequence]]">(),
    Accessor<SequenceRealGet<&CSequence::volume>, SequenceVolumeSet, "volume", "[[ZTSequence]]">(),
    Accessor<SequenceEventKeyframesGet<SequenceEventList::Messages>,
             SequenceEventKeyframesSet<SequenceEventList::Messages>, "messageEventKeyframes", "[[ZTSequence]]">(),
    Accessor<SequenceEventKeyframesGet<SequenceEventList::Moments>,
             SequenceEventKeyframesSet<SequenceEventList::Moments>, "momentKeyframes", "[[ZTSequence]]">(),
    Accessor<SequenceTracksGet, SequenceTracksSet, "tracks", "[[ZTSequence]]">(),
    Bind<ResourceRefToString, "toString">().On(GlobalNamed<"[[ZTSequence]]">),
    RefName<"timeline", "[[ZTTimeline]]">(),
    Accessor<InstanceSequenceGet, InstanceSequenceSet, "sequence", "[[ZTSequenceInstance]]">(),
    Accessor<InstanceHeadPositionGet, InstanceHeadPositionSet, "headPosition", "[[ZTSequenceInstance]]">(),
    Accessor<InstanceHeadDirectionGet, InstanceHeadDirectionSet, "headDirection", "[[ZTSequenceInstance]]">(),
    Accessor<InstanceSpeedScaleGet, InstanceSpeedScaleSet, "speed_scale", "[[ZTSequenceInstance]]">(),
    Accessor<InstanceVolumeGet, InstanceVolumeSet, "volume", "[[ZTSequenceInstance]]">(),
    Accessor<InstancePausedGet, nullptr, "paused", "[[ZTSequenceInstance]]">(),
    Accessor<InstanceFinishedGet, nullptr, "finished", "[[ZTSequenceInstance]]">(),
    Accessor<InstanceActiveTracksGet, nullptr, "activeTracks", "[[ZTSequenceInstance]]">(),
    Accessor<InstanceElementIdGet, nullptr, "elementID", "[[ZTSequenceInstance]]">(),
    Accessor<InstanceAsyncLoadGet, nullptr, "async_load", "[[ZTSequenceInstance]]">(),
    Accessor<InstanceEventDataGet, nullptr, "event_data", "[[ZTSequenceInstance]]">(),
    Accessor<TrackTypeGet, nullptr, "type", "[[ZTSequenceBaseTrack]]">(),
    Accessor<TrackNameGet, TrackNameSet, "name", "[[ZTSequenceBaseTrack]]">(),
    Accessor<TrackSubTypeGet, nullptr, "subType", "[[ZTSequenceBaseTrack]]">(),
    Accessor<TrackTraitsGet, TrackTraitsSet, "traits", "[[ZTSequenceBaseTrack]]">(),
    Accessor<TrackTracksGet, TrackTracksSet, "tracks", "[[ZTSequenceBaseTrack]]">(),
    Accessor<TrackVisibleGet, TrackVisibleSet, "visible", "[[ZTSequenceBaseTrack]]">(),
    Accessor<TrackEnabledGet, TrackEnabledSet, "enabled", "[[ZTSequenceBaseTrack]]">(),
    Accessor<TrackLinkedGet, nullptr, "linked", "[[ZTSequenceBaseTrack]]">(),
    Accessor<TrackLinkedTrackGet, nullptr, "linkedTrack", "[[ZTSequenceBaseTrack]]">(),
    Accessor<TrackKeyframesGet, TrackKeyframesSet, "keyframes", "[[ZTSequenceBaseTrack]]">(),
    Accessor<ClipMaskGet, ClipMaskSet, "mask", "[[ZTSequenceClipMaskTrack]]">(),
    Accessor<ClipSubjectGet, ClipSubjectSet, "subject", "[[ZTSequenceClipMaskTrack]]">(),
    Accessor<InterpolationGet<CSequenceRealTrack>, InterpolationSet<CSequenceRealTrack>, "interpolation",
             "[[ZTSequenceRealTrack]]">(),
    Accessor<InterpolationGet<CSequenceAudioEffectTrack>, InterpolationSet<CSequenceAudioEffectTrack>,
             "interpolation", "[[ZTSequenceAudioEffectTrack]]">(),
    Accessor<InterpolationGet<CSequenceColorTrack>, InterpolationSet<CSequenceColorTrack>, "interpolation",
             "[[ZTSequenceColorTrack]]">(),
    Accessor<KeyChannelGet, KeyChannelSet, "channel", "[[SequenceKeyframeData]]">(),
    Accessor<KeyframeRealGet<&KeyframeBase::frame>, KeyframeRealSet<&KeyframeBase::frame>, "frame",
             "[[SequenceKeyframe]]">(),
    Accessor<KeyframeRealGet<&KeyframeBase::length>, KeyframeRealSet<&KeyframeBase::length>, "length",
             "[[SequenceKeyframe]]">(),
    Accessor<KeyframeFlagGet<&KeyframeBase::stretch>, KeyframeFlagSet<&KeyframeBase::stretch>, "stretch",
             "[[SequenceKeyframe]]">(),
    Accessor<KeyframeFlagGet<&KeyframeBase::disabled>, KeyframeFlagSet<&KeyframeBase::disabled>, "disabled",
             "[[SequenceKeyframe]]">(),
    Accessor<KeyframeChannelsGet, KeyframeChannelsSet, "channels", "[[SequenceKeyframe]]">(),
    Accessor<KeyAssetGet<&CGraphicTrackKey::spriteIndex, kAssetSprite>,
             KeyAssetSet<&CGraphicTrackKey::spriteIndex, kAssetSprite>, "spriteIndex",
             "[[SequenceGraphicKeyframeData]]">(),
    Accessor<KeyAssetGet<&CInstanceTrackKey::objectIndex, kAssetObject>,
             KeyAssetSet<&CInstanceTrackKey::objectIndex, kAssetObject>, "objectIndex",
             "[[SequenceInstanceKeyframeData]]">(),
    Accessor<KeySequenceGet, KeySequenceSet, "sequence", "[[SequenceSequenceKeyframeData]]">(),
    Accessor<KeyIntGet<&CAudioTrackKey::soundIndex>, KeyIntSet<&CAudioTrackKey::soundIndex>, "soundIndex",
             "[[SequenceAudioKeyframeData]]">(),
    Accessor<KeyIntGet<&CAudioTrackKey::emitterIndex>, KeyIntSet<&CAudioTrackKey::emitterIndex>, "emitterIndex",
             "[[SequenceAudioKeyframeData]]">(),
    Accessor<KeyIntGet<&CAudioTrackKey::playbackMode>, KeyIntSet<&CAudioTrackKey::playbackMode>, "playbackMode",
             "[[SequenceAudioKeyframeData]]">(),
    Accessor<KeyAssetGet<&CParticleTrackKey::particleSystemIndex, kAssetParticleSystem>,
             KeyAssetSet<&CParticleTrackKey::particleSystemIndex, kAssetParticleSystem>, "particleSystemIndex",
             "[[SequenceParticleKeyframeData]]">(),
    Accessor<KeyTextGet<&CTextTrackKey::text>, KeyTextSet<&CTextTrackKey::text>, "text",
             "[[SequenceTextKeyframeData]]">(),
    Accessor<KeyBoolGet<&CTextTrackKey::wrap>, KeyBoolSet<&CTextTrackKey::wrap>, "wrap",
             "[[SequenceTextKeyframeData]]">(),
    Accessor<KeyAlignmentVGet, KeyAlignmentVSet, "alignmentV", "[[SequenceTextKeyframeData]]">(),
    Accessor<KeyAlignmentHGet, KeyAlignmentHSet, "alignmentH", "[[SequenceTextKeyframeData]]">(),
    Accessor<KeyFontGet, KeyFontSet, "fontIndex", "[[SequenceTextKeyframeData]]">(),
    Accessor<KeyIntGet<&CSpriteFramesTrackKey::imageIndex>, KeyIntSet<&CSpriteFramesTrackKey::imageIndex>,
             "imageIndex", "[[SequenceSpriteFramesKeyframeData]]">(),
    Accessor<KeyBoolGet<&CBoolTrackKey::value>, KeyBoolSet<&CBoolTrackKey::value>, "value",
             "[[SequenceBoolKeyframeData]]">(),
    Accessor<KeyTextGet<&CStringTrackKey::value>, KeyTextSet<&CStringTrackKey::value>, "value",
             "[[SequenceStringKeyframeData]]">(),
    Accessor<KeyColourGet, KeyColourSet, "color", "[[SequenceColourKeyframeData]]">(),
    Accessor<KeyColourGet, KeyColourSet, "colour", "[[SequenceColourKeyframeData]]">(),
    Accessor<KeyCurveGet<CColorTrackKey>, KeyCurveSet<CColorTrackKey>, "curve",
             "[[SequenceColourKeyframeData]]">(),
    Accessor<KeyRealGet, KeyRealSet, "value", "[[SequenceRealKeyframeData]]">(),
    Accessor<KeyCurveGet<CRealTrackKey>, KeyCurveSet<CRealTrackKey>, "curve", "[[SequenceRealKeyframeData]]">(),
    Accessor<KeyEventsGet, KeyEventsSet, "events", "[[SequenceMessageEventKeyframeData]]">(),
    Accessor<MomentEventGet, MomentEventSet, "event", "[[MomentKeyframe]]">(),
    BindAccessor<PointFieldGet<&CCurvePoint::posx>, PointFieldSet<&CCurvePoint::posx>, "posx">().On(
        GlobalNamed<"[[CurvePoint]]">),
    BindAccessor<PointFieldGet<&CCurvePoint::value>, PointFieldSet<&CCurvePoint::value>, "value">().On(
        GlobalNamed<"[[CurvePoint]]">),
    BindAccessor<ChannelNameGet, ChannelNameSet, "name">().On(GlobalNamed<"[[AnimationCurveChannel]]">),
    BindAccessor<ChannelSettingGet<&CAnimCurveChannel::type>, ChannelSettingSet<&CAnimCurveChannel::type>, "type">()
        .On(GlobalNamed<"[[AnimationCurveChannel]]">),
    BindAccessor<ChannelSettingGet<&CAnimCurveChannel::iterations>,
                 ChannelSettingSet<&CAnimCurveChannel::iterations>, "iterations">()
        .On(GlobalNamed<"[[AnimationCurveChannel]]">),
    BindAccessor<ChannelPointsGet, ChannelPointsSet, "points">().On(GlobalNamed<"[[AnimationCurveChannel]]">),
    RefName<"animcurve", "[[AnimationCurve]]">(),
    BindAccessor<CurveNameGet, CurveNameSet, "name">().On(GlobalNamed<"[[AnimationCurve]]">),
    BindAccessor<CurveChannelsGet, CurveChannelsSet, "channels">().On(GlobalNamed<"[[AnimationCurve]]">),
    Bind<ResourceRefToString, "toString">().On(GlobalNamed<"[[AnimationCurve]]">),
    TransformRow<&N::posx, "posx">(),
    TransformRow<&N::posy, "posy">(),
    TransformRow<&N::rotation, "rotation">(),
    TransformRow<&N::scalex, "scalex">(),
    TransformRow<&N::scaley, "scaley">(),
    TransformRow<&N::xorigin, "xorigin">(),
    TransformRow<&N::yorigin, "yorigin">(),
    ChannelRow<&N::gain, "gain">(),
    ChannelRow<&N::pitch, "pitch">(),
    ChannelRow<&N::falloffRef, "falloffRef">(),
    ChannelRow<&N::falloffMax, "falloffMax">(),
    ChannelRow<&N::falloffFactor, "falloffFactor">(),
    ChannelRow<&N::imageindex, "imageindex", kImageIndexGiven>(),
    ChannelRow<&N::imagespeed, "imagespeed", kImageSpeedGiven>(),
    NodeRow<NodeMatrixGet, NodeMatrixSet, "matrix">(),
    NodeRow<NodeColourGet<&N::colormultiply>, kColourMultiplySet, "colormultiply">(),
    NodeRow<NodeColourGet<&N::colormultiply>, kColourMultiplySet, "colourmultiply">(),
    NodeRow<NodeColourGet<&N::coloradd>, kColourAddSet, "coloradd">(),
    NodeRow<NodeColourGet<&N::coloradd>, kColourAddSet, "colouradd">(),
    NodeRow<NodeSpriteIndexGet, nullptr, "spriteIndex">(),
    NodeRow<NodeEmitterIndexGet, nullptr, "emitterIndex">(),
    NodeRow<NodeSoundIndexGet, nullptr, "soundIndex">(),
    NodeRow<NodeParticleSystemIdGet, nullptr, "particleSystemID">(),
    NodeRow<NodeInstanceIdGet, nullptr, "instanceID">(),
    NodeRow<NodeSequenceGet, nullptr, "sequenceID">(),
    NodeRow<NodeSequenceGet, nullptr, "sequence">(),
    TextRow<&N::assetValue, kParamFrameSize, "frameSizeX">(),
    TextRow<&N::assetValue2, kParamFrameSize, "frameSizeY">(),
    TextRow<&N::characterSpacing, kParamCharacterSpacing, "characterSpacing">(),
    TextRow<&N::lineSpacing, kParamLineSpacing, "lineSpacing">(),
    TextRow<&N::paragraphSpacing, kParamParagraphSpacing, "paragraphSpacing">(),
    NodeRow<NodeTrackGet, nullptr, "track">(),
    NodeRow<NodeParentGet, nullptr, "parent">(),
    NodeRow<NodeActiveTracksGet, nullptr, "activeTracks">(),
};

}  // namespace

// The extern gives the constant external linkage, which a namespace-scope const would otherwise
// lack; the row tables stay private to the unnamed namespace. The nullptr means no setup step, as
// global functions need no prototype to hang from.
extern const BuiltinFamily kSequenceBuiltinsFamily = {"RegisterSequenceBuiltins", FunctionLanguage::Script,
                                                      nullptr, kSequenceGlobalRows};
// A family of its own, because the layer sequence builtins must come between these rows and the
// first table. Joining the two tables would change the fixed order of the builtins.
extern const BuiltinFamily kSequenceLateBuiltinsFamily = {"RegisterSequenceBuiltins (after layer sequences)",
                                                          FunctionLanguage::Script, nullptr,
                                                          kSequenceLateGlobalRows};
// The one family here with a setup step. MakeSequencePrototypes has to run before the rows are
// bound, since each row looks up its prototype through the global of that name.
extern const BuiltinFamily kSequencePrototypesFamily = {"Sequence prototypes", FunctionLanguage::Script,
                                                        MakeSequencePrototypes, kSequencePrototypeRows};

}  // namespace zt

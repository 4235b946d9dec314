// Registration step "RegisterSequenceBuiltins": the global builtins of sequences, curves and timelines in
// their fixed order, then the script prototypes in theirs, each followed by its members. Rows of builtins
// and members not built yet join at their places.
#include <utility>

#include "archive/resource.h"
#include "core/boxes.h"
#include "core/name_table.h"
#include "script/registry.h"
#include "sequences/resources/sequence_resource.h"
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
  if (QXObjectBase* existing = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(name)))) return existing;
  return DefinePrototypeObject(name, attributes, parent);
}

constexpr uint8_t kPrototypeAttributes = 0x66;

void MakeSequencePrototypes() {
  // The resource families exist from start-up on, so that asset queries know their types.
  CSequence::GetTypeTag();
  CAnimCurve::GetTypeTag();
  SequencePrototypes& made = GetSequenceWorld().prototypes;
  const auto define = [](const char* name, const char* parent) {
    return PrototypeNamed(name, kPrototypeAttributes, parent);
  };
  // Instances define it first; made here only when they have not.
  PrototypeNamed("[[ZTObjectInstance]]", 0, "Object");
  made.sequence = define("[[ZTSequence]]", "Object");
  made.timeline = define("[[ZTTimeline]]", "[[ZTSequence]]");
  made.instance = define("[[ZTSequenceInstance]]", "Object");
  made.base_track = define("[[ZTSequenceBaseTrack]]", "Object");
  made.audio_track = define("[[ZTSequenceAudioTrack]]", "[[ZTSequenceBaseTrack]]");
  made.clip_mask_track = define("[[ZTSequenceClipMaskTrack]]", "[[ZTSequenceBaseTrack]]");
  made.real_track = define("[[ZTSequenceRealTrack]]", "[[ZTSequenceBaseTrack]]");
  made.audio_effect_track = define("[[ZTSequenceAudioEffectTrack]]", "[[ZTSequenceBaseTrack]]");
  made.color_track = define("[[ZTSequenceColorTrack]]", "[[ZTSequenceBaseTrack]]");
  define("[[SequenceKeyframeData]]", "Object");
  made.keyframe = define("[[SequenceKeyframe]]", "Object");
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
  for (const auto& [name, slot] : keys) made.*slot = define(name, "[[SequenceKeyframeData]]");
  made.moment_key = define("[[MomentKeyframe]]", "Object");
  made.curve_point = define("[[CurvePoint]]", "Object");
  made.curve_channel = define("[[AnimationCurveChannel]]", "Object");
  made.curve = define("[[AnimationCurve]]", "Object");
  made.eval_node = define("[[SequenceEvalNode]]", "Object");
}

template <FixedString Text>
ztval StringConstant() {
  return MakeStringValueFromCString(Text.text);
}

// "[[resourceRefName]]", the kind toString names.
template <FixedString Kind, FixedString Prototype>
constexpr Builtin RefName() {
  return BindConstant<StringConstant<Kind>, "[[resourceRefName]]">().On(GlobalNamed<Prototype>);
}

constexpr Builtin kSequenceGlobalRows[] = {
    Bind<animcurve_get, "animcurve_get", "curve_id">(),
    Bind<animcurve_get_channel, "animcurve_get_channel", "curve_id", "channel">(),
    Bind<animcurve_get_channel_index, "animcurve_get_channel_index", "curve_id", "channel">(),
    Bind<animcurve_channel_evaluate, "animcurve_channel_evaluate", "channel", "x_pos">(),
    Bind<animcurve_create, "animcurve_create">(),
    Bind<animcurve_destroy, "animcurve_destroy", "curve_id">(),
    Bind<animcurve_exists, "animcurve_exists", "curve_id">(),
    Bind<animcurve_channel_new, "animcurve_channel_new">(),
    Bind<animcurve_point_new, "animcurve_point_new">(),
};

// After the layer sequence builtins.
constexpr Builtin kSequenceLateGlobalRows[] = {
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

constexpr Builtin kSequencePrototypeRows[] = {
    BindAccessor<GetTimelineIndex, SetTimelineIndex, "timeline_index">().On(GlobalNamed<"[[ZTObjectInstance]]">),
    BindAccessor<GetTimelineRunning, SetTimelineRunning, "timeline_running">().On(
        GlobalNamed<"[[ZTObjectInstance]]">),
    BindAccessor<GetTimelineSpeed, SetTimelineSpeed, "timeline_speed">().On(GlobalNamed<"[[ZTObjectInstance]]">),
    BindAccessor<GetTimelinePosition, SetTimelinePosition, "timeline_position">().On(
        GlobalNamed<"[[ZTObjectInstance]]">),
    BindAccessor<GetTimelineLoop, SetTimelineLoop, "timeline_loop">().On(GlobalNamed<"[[ZTObjectInstance]]">),
    RefName<"sequence", "[[ZTSequence]]">(),
    BindAccessor<SequenceNameGet, SequenceNameSet, "name">().On(GlobalNamed<"[[ZTSequence]]">),
    BindAccessor<SequenceLengthGet, SequenceLengthSet, "length">().On(GlobalNamed<"[[ZTSequence]]">),
    Bind<ResourceRefToString, "toString">().On(GlobalNamed<"[[ZTSequence]]">),
    RefName<"timeline", "[[ZTTimeline]]">(),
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
};

}  // namespace

extern const BuiltinFamily kSequenceBuiltinsFamily = {"RegisterSequenceBuiltins", FunctionLanguage::Script,
                                                      InstallTimelineHooks, kSequenceGlobalRows};
extern const BuiltinFamily kSequenceLateBuiltinsFamily = {"RegisterSequenceBuiltins (after layer sequences)",
                                                          FunctionLanguage::Script, nullptr,
                                                          kSequenceLateGlobalRows};
extern const BuiltinFamily kSequencePrototypesFamily = {"Sequence prototypes", FunctionLanguage::Script,
                                                        MakeSequencePrototypes, kSequencePrototypeRows};

}  // namespace zt

// The tables of the fields the project reader reads itself, one per kind of object in the project file.
#include "ztpack/project_fields.h"

#include <vector>

namespace zt {

namespace {

using T = FieldType;
// Stands for the absence of a default, which differs from the empty string "" that many optional
// rows use. It usually marks a field that must be given, but a few rows carry it for a field
// needed only in some cases, such as a collision event's `other`, and there the row's text states
// the condition.
constexpr auto kNone = std::nullopt;

// ---- Sequence descriptions (animcurves, sequences and sprites' own sequences)

constexpr FieldSpec kCurvePointFields[] = {
    {.name = "x", .type = T::Number, .default_value = kNone, .meaning = "the point's place along the curve"},
    {.name = "value", .type = T::Number, .default_value = kNone, .meaning = "the curve's value there"},
    {.name = "tx0", .type = T::Number, .default_value = "0", .meaning = "Bezier curves: the handle before the point, x"},
    {.name = "ty0", .type = T::Number, .default_value = "0", .meaning = "the handle before the point, y"},
    {.name = "tx1", .type = T::Number, .default_value = "0", .meaning = "the handle after the point, x"},
    {.name = "ty1", .type = T::Number, .default_value = "0", .meaning = "the handle after the point, y"},
};
// The tables are declared leaf first, since a row that nests one takes its address through `items`
// and so needs the name declared above it. These constants have static storage, so such a pointer
// stays valid for the whole run. The row array is passed without a count, so a row added above
// needs no other change here.
constexpr FieldTable kCurvePoints = {"animcurves[].data.channels[].points", "A point of a curve channel.",
                                     kCurvePointFields};

// The designated initialisers have to follow the declaration order of FieldSpec's members, so
// `items`, `type_text` and `default_text` come last and in that order. `function` is typed Integer
// but also takes a name, which `type_text` spells out: 2 and "bezier" choose the same
// interpolation.
constexpr FieldSpec kCurveChannelFields[] = {
    {.name = "name", .type = T::String, .default_value = kNone, .meaning = "the channel's name"},
    {.name = "function", .type = T::Integer, .default_value = "0",
     .meaning = "the interpolation: 0 or \"linear\", 1 or \"catmullrom\", 2 or \"bezier\"",
     .type_text = "integer or name"},
    {.name = "iterations", .type = T::Integer, .default_value = "16", .meaning = "the steps a smooth channel is baked in"},
    {.name = "points", .type = T::ObjectList, .default_value = kNone, .meaning = "the points, by `x`",
     .items = &kCurvePoints},
};
// The first string is the place of the described objects in the project file, with `[]` after each
// array passed on the way. Here it reads: every curve in `animcurves`, its `data` object, every
// entry of `channels`.
constexpr FieldTable kCurveChannels = {"animcurves[].data.channels", "A channel of an animation curve.",
                                       kCurveChannelFields};

// Only `channels` is required, so the smallest curve is an object with that one list. `graphType`
// is carried into the output and has no other effect.
constexpr FieldSpec kCurveDataFields[] = {
    {.name = "graphType", .type = T::Integer, .default_value = "0", .meaning = "stored only"},
    {.name = "channels", .type = T::ObjectList, .default_value = kNone, .meaning = "the curve's channels",
     .items = &kCurveChannels},
};
// The same curve shape turns up in three places: under `animcurves`, in a key's
// `embeddedAnimCurve` and in a track's `ownedResourceModels`. Only the `animcurves` entry links
// here through `items`; the other two rows name the path in their text, so a change to this path
// string has to be repeated there.
constexpr FieldTable kCurveData = {
    "animcurves[].data",
    "An animation curve as wad_write_animcurves takes it (also a key's `embeddedAnimCurve` and a track's "
    "`ownedResourceModels`).",
    kCurveDataFields};

// `data` is typed ObjectList so that it can carry a nested table, while `type_text` says that the
// file holds a single object and not an array. The same pairing is used for the other single
// nested objects, such as a room's `physics` or the `options` record.
constexpr FieldSpec kCurveEntryFields[] = {
    {.name = "name", .type = T::Name, .default_value = kNone, .meaning = "the curve's resource name"},
    {.name = "data", .type = T::ObjectList, .default_value = kNone, .meaning = "the curve, below",
     .items = &kCurveData, .type_text = "object"},
};
// As the names become globals, an `animcurves` entry can be referred to by its name elsewhere, for
// example in a key's `curveIndex`.
constexpr FieldTable kCurveEntries = {"animcurves", "Animation curves (ACRV); each name becomes a global.",
                                      kCurveEntryFields};

// One flat table serves all fifteen kinds of key; `type` decides which of the rows apply, and the
// start of each meaning names the kinds. `events` has no default because message and moment keys
// require it, though the other kinds don't use it. Bool keys keep their value in `value`, real and
// audio-effect keys in `realValue`. With an `embeddedAnimCurve` present `isCurveEmbedded` counts
// as true, so a file needs the flag only to switch that curve off.
constexpr FieldSpec kKeyChannelFields[] = {
    {.name = "type", .type = T::String, .default_value = kNone,
     .meaning = "the key's kind: \"AssetSpriteKeyframe\", \"AssetInstanceKeyframe\", \"AssetSequenceKeyframe\", "
                "\"AssetParticleSystemKeyframe\", \"CodeKeyframe\", \"AudioKeyframe\", \"SpriteFrameKeyframe\", "
                "\"AssetTextKeyframe\", \"MessageEventKeyframe\", \"MomentsEventKeyframe\", \"StringKeyframe\", "
                "\"BoolKeyframe\", \"ColourKeyframe\", \"RealKeyframe\" or \"AudioEffectKeyframe\""},
    {.name = "key", .type = T::Integer, .default_value = "0", .meaning = "the channel's number"},
    {.name = "assetIndex", .type = T::Integer, .default_value = "-1",
     .meaning = "asset, instance, sequence and code keys: a sprite, object, sequence or function name (particle "
                "systems: an index), or an archive-local index",
     .type_text = "name or integer"},
    {.name = "soundIndex", .type = T::Integer, .default_value = "-1", .meaning = "audio keys: a sound name or index",
     .type_text = "name or integer"},
    {.name = "emitterIndex", .type = T::Integer, .default_value = "-1", .meaning = "audio keys: the emitter"},
    {.name = "mode", .type = T::Integer, .default_value = "0", .meaning = "audio keys: the play mode"},
    {.name = "spriteFrameIndex", .type = T::Integer, .default_value = "0", .meaning = "sprite-frame keys: the frame"},
    {.name = "text", .type = T::String, .default_value = "", .meaning = "text keys: the text"},
    {.name = "wrap", .type = T::Bool, .default_value = "false", .meaning = "text keys: wrapped"},
    {.name = "alignment", .type = T::Integer, .default_value = "0", .meaning = "text keys: the alignment word"},
    {.name = "wrapMode", .type = T::Integer, .default_value = "0", .meaning = "text keys: the wrap mode"},
    {.name = "origin", .type = T::Integer, .default_value = "0", .meaning = "text keys: the origin anchor"},
    {.name = "fontIndex", .type = T::Integer, .default_value = "-1", .meaning = "text keys: a font name or index",
     .type_text = "name or integer"},
    {.name = "events", .type = T::String, .default_value = kNone,
     .meaning = "message and moment keys (required): the messages, or at most one function name",
     .type_text = "array of strings"},
    {.name = "string", .type = T::String, .default_value = "", .meaning = "string keys: the value"},
    {.name = "value", .type = T::Bool, .default_value = "false", .meaning = "bool keys: the value"},
    {.name = "color", .type = T::Colour, .default_value = "0xFFFFFFFF", .meaning = "colour keys: the value"},
    {.name = "realValue", .type = T::Number, .default_value = "0", .meaning = "real and audio-effect keys: the value"},
    {.name = "embeddedAnimCurve", .type = T::ObjectList, .default_value = "",
     .meaning = "colour and real keys: a curve stored in the key (an `animcurves[].data`)", .type_text = "object",
     .default_text = "none"},
    {.name = "curveIndex", .type = T::Integer, .default_value = "-1",
     .meaning = "colour and real keys without an embedded curve: a curve name or index", .type_text = "name or integer"},
    {.name = "isCurveEmbedded", .type = T::Bool, .default_value = "",
     .meaning = "false turns a given `embeddedAnimCurve` off", .default_text = "true with `embeddedAnimCurve`"},
};
// The ellipsis in the path covers several routes to the same objects: keyframes sit under a
// sequence's `events` and `moments` and under its tracks.
constexpr FieldTable kKeyChannels = {"sequences[].data…keyframes[].channels",
                                     "A channel of a keyframe: its fields by the key's `type`.", kKeyChannelFields};

// `key` is the frame number here, while in the channels nested below it is the channel's number. A
// keyframe with `key` 10 and `length` 5 starts at frame 10 and lasts five frames; without a
// `length` it lasts one. Fractions are accepted, since both are Number fields.
constexpr FieldSpec kKeyframeFields[] = {
    {.name = "key", .type = T::Number, .default_value = kNone, .meaning = "its frame"},
    {.name = "length", .type = T::Number, .default_value = "1", .meaning = "frames it lasts"},
    {.name = "stretch", .type = T::Bool, .default_value = "false", .meaning = "stored in the key"},
    {.name = "disabled", .type = T::Bool, .default_value = "false", .meaning = "stored in the key"},
    {.name = "channels", .type = T::ObjectList, .default_value = "", .meaning = "its channels", .items = &kKeyChannels},
};
constexpr FieldTable kKeyframes = {"sequences[].data…keyframes", "A keyframe.", kKeyframeFields};

// The list is wrapped in an object of its own, so for a track the word appears twice on the way
// down: the first key of the first track is `tracks[0].keyframes.keyframes[0]`. For message events
// it is `events.keyframes[0]`. The keyframes have to be listed in frame order.
constexpr FieldSpec kKeyframeListFields[] = {
    {.name = "keyframes", .type = T::ObjectList, .default_value = "", .meaning = "in frame order", .items = &kKeyframes},
};
// Three rows link to this one table: `events` and `moments` of a sequence and `keyframes` of a
// track. The path names just the first of these places, and the description lists them all, so a
// new user of the table belongs in that text too.
constexpr FieldTable kKeyframeLists = {
    "sequences[].data.events",
    "A list of keyframes: a sequence's `events` and `moments`, a track's `keyframes`.", kKeyframeListFields};

// `linkedTrack` matters only when `uniqueTagTypeId` is 0; tags 1 and 2 leave it at -1. The link is
// a position and not a name, so putting a new track ahead of the target moves the target's number
// up by one and the tag has to be changed with it.
constexpr FieldSpec kTrackTagFields[] = {
    {.name = "uniqueTagTypeId", .type = T::Integer, .default_value = kNone, .meaning = "1 invisible, 2 disabled, 0 a link"},
    {.name = "linkedTrack", .type = T::Integer, .default_value = "-1",
     .meaning = "a link: the track whose keyframes this one plays, counted over the section's tracks in order"},
};
constexpr FieldTable kTrackTags = {"sequences[].data.tracks[].tags", "A tag of a track.", kTrackTagFields};

// `modelName` decides which other rows make sense: `interpolation` is for real, colour and
// audio-effect tracks, and group, clip-mask, mask and subject tracks have no `keyframes`. `tracks`
// nests this same table, but kTracks is declared only after this array, so the row describes the
// nesting in `type_text` and has no `items` link. `ownedResourceModels` likewise points to
// `animcurves[].data` in words.
constexpr FieldSpec kTrackFields[] = {
    {.name = "modelName", .type = T::String, .default_value = kNone,
     .meaning = "\"ZTGraphicTrack\", \"ZTInstanceTrack\", \"ZTSequenceTrack\", \"ZTAudioTrack\", \"ZTParticleTrack\", "
                "\"ZTTextTrack\", \"ZTSpriteFramesTrack\", \"ZTBoolTrack\", \"ZTStringTrack\", \"ZTColourTrack\", "
                "\"ZTRealTrack\", \"ZTAudioEffectTrack\", \"ZTGroupTrack\", \"ZTClipMaskTrack\", \"ZTClipMask_Mask\" or "
                "\"ZTClipMask_Subject\""},
    {.name = "name", .type = T::String, .default_value = "", .meaning = "the track's name"},
    {.name = "builtinName", .type = T::Integer, .default_value = "0", .meaning = "the parameter kind"},
    {.name = "traits", .type = T::Integer, .default_value = "0", .meaning = "stored in the track"},
    {.name = "isCreationTrack", .type = T::Bool, .default_value = "false", .meaning = "stored in the track"},
    {.name = "tags", .type = T::ObjectList, .default_value = "", .meaning = "its tags", .items = &kTrackTags},
    {.name = "ownedResourceModels", .type = T::ObjectList, .default_value = "",
     .meaning = "curves the track owns, each an `animcurves[].data`", .type_text = "array of curves"},
    {.name = "tracks", .type = T::ObjectList, .default_value = "", .meaning = "its sub-tracks",
     .type_text = "array of tracks, as this table"},
    {.name = "interpolation", .type = T::Integer, .default_value = "0", .meaning = "real, colour and audio-effect tracks"},
    {.name = "keyframes", .type = T::ObjectList, .default_value = "",
     .meaning = "its keyframes; group, clip-mask, mask and subject tracks have none", .items = &kKeyframeLists,
     .type_text = "object", .default_text = "none"},
};
// Sub-tracks follow the same rows at every depth, so a field added to kTrackFields applies to
// nested tracks as well as to the sequence's own.
constexpr FieldTable kTracks = {"sequences[].data.tracks", "A track of a sequence.", kTrackFields};

// Neither field has a default, so an entry always names both the event and its function.
// `scriptIndex` takes a function's name as well as a number, despite its Integer type.
constexpr FieldSpec kEventFunctionFields[] = {
    {.name = "eventId", .type = T::Integer, .default_value = kNone, .meaning = "the event"},
    {.name = "scriptIndex", .type = T::Integer, .default_value = kNone, .meaning = "a function name or index",
     .type_text = "name or integer"},
};
constexpr FieldTable kEventFunctions = {"sequences[].data.eventToFunction", "An event's function.",
                                        kEventFunctionFields};

// The running time comes from three fields together. With `length` 60 and the default
// `playbackSpeed` of 30 per second, the sequence lasts 60 / 30 = 2 seconds; with
// `playbackSpeedType` 1 the same numbers mean 30 frames in each game frame, so it is over in 2
// game frames. The origin is accepted as a Number but stored as an integer, so a fraction in it is
// not kept. `name` is for a sprite's own sequence; a `sequences` entry has its name one level up,
// beside `data`.
constexpr FieldSpec kSequenceDataFields[] = {
    {.name = "length", .type = T::Number, .default_value = kNone, .meaning = "frames"},
    {.name = "playback", .type = T::Integer, .default_value = "0", .meaning = "0 once, 1 loop, 2 ping-pong"},
    {.name = "playbackSpeed", .type = T::Number, .default_value = "30", .meaning = "frames per second or per game frame"},
    {.name = "playbackSpeedType", .type = T::Integer, .default_value = "0", .meaning = "0 per second, 1 per game frame"},
    {.name = "xorigin", .type = T::Number, .default_value = "0", .meaning = "the origin, stored as an integer"},
    {.name = "yorigin", .type = T::Number, .default_value = "0", .meaning = "the origin, stored as an integer"},
    {.name = "volume", .type = T::Number, .default_value = "1", .meaning = "the sequence's volume"},
    {.name = "width", .type = T::Number, .default_value = "0", .meaning = "stored in the sequence"},
    {.name = "height", .type = T::Number, .default_value = "0", .meaning = "stored in the sequence"},
    {.name = "events", .type = T::ObjectList, .default_value = "", .meaning = "message-event keyframes",
     .items = &kKeyframeLists, .type_text = "object", .default_text = "none"},
    {.name = "moments", .type = T::ObjectList, .default_value = "", .meaning = "moment keyframes",
     .items = &kKeyframeLists, .type_text = "object", .default_text = "none"},
    {.name = "tracks", .type = T::ObjectList, .default_value = "", .meaning = "its tracks", .items = &kTracks},
    {.name = "eventToFunction", .type = T::ObjectList, .default_value = "", .meaning = "events and their functions",
     .items = &kEventFunctions},
    {.name = "name", .type = T::String, .default_value = "", .meaning = "a sprite's own sequence only: its name",
     .default_text = "none"},
};
// A sprite's `sequence` has this same shape, so a change to these rows also affects what is
// described for sprites.
constexpr FieldTable kSequenceData = {"sequences[].data",
                                      "A sequence as wad_write_sequences takes it (also a sprite's `sequence`).",
                                      kSequenceDataFields};

// Built like an `animcurves` entry: the name and the content are separate, which keeps `data` the
// same for a sequence listed here and for one held inside a sprite.
constexpr FieldSpec kSequenceEntryFields[] = {
    {.name = "name", .type = T::Name, .default_value = kNone, .meaning = "the sequence's resource name"},
    {.name = "data", .type = T::ObjectList, .default_value = kNone, .meaning = "the sequence, below",
     .items = &kSequenceData, .type_text = "object"},
};
constexpr FieldTable kSequenceEntries = {"sequences", "Sequences (SEQN); each name becomes a global.",
                                         kSequenceEntryFields};

// The steps have to rise strictly from one moment to the next: 0, 30, 60 is a valid list, while
// 30, 30 or 60, 30 is not. Two actions for the same step therefore have to go into one function,
// because a moment names a single `script`.
constexpr FieldSpec kMomentFields[] = {
    {.name = "moment", .type = T::Integer, .default_value = kNone, .meaning = "the step, ascending, one moment a step"},
    {.name = "script", .type = T::String, .default_value = kNone, .meaning = "the function the moment runs",
     .type_text = "function name"},
};
constexpr FieldTable kMoments = {"timelines[].moments", "A moment of a timeline.", kMomentFields};

// Both fields are required, and `moments` must be present even though its own rows are described
// in a separate table.
constexpr FieldSpec kTimelineFields[] = {
    {.name = "name", .type = T::Name, .default_value = kNone, .meaning = "the timeline's resource name"},
    {.name = "moments", .type = T::ObjectList, .default_value = kNone, .meaning = "its moments", .items = &kMoments},
};
constexpr FieldTable kTimelines = {"timelines", "Timelines (TMLN); each name becomes a global.", kTimelineFields};

// ---- Options

constexpr FieldSpec kFrameworkFields[] = {
    {.name = "interpolatePixels", .type = T::Bool, .default_value = "false", .meaning = "smooth texture sampling"},
    {.name = "useNewAudio", .type = T::Bool, .default_value = "false", .meaning = "stored in the component"},
    {.name = "showCursor", .type = T::Bool, .default_value = "true", .meaning = "the mouse cursor shows"},
    {.name = "screenKey", .type = T::Bool, .default_value = "false", .meaning = "stored in the component"},
    {.name = "fullScreen", .type = T::Bool, .default_value = "false", .meaning = "the window starts full screen"},
    {.name = "borderless", .type = T::Bool, .default_value = "false", .meaning = "the window has no border"},
    {.name = "sizeable", .type = T::Bool, .default_value = "false", .meaning = "the window can be resized"},
    {.name = "stayOnTop", .type = T::Bool, .default_value = "false", .meaning = "the window stays above others"},
    {.name = "drawColour", .type = T::Colour, .default_value = "0xFFFFFF", .meaning = "the drawing colour at start"},
    {.name = "scale", .type = T::Integer, .default_value = "1", .meaning = "stored in the component"},
    {.name = "windowColour", .type = T::Colour, .default_value = "0",
     .meaning = "the window's background colour (0xAABBGGRR)"},
    {.name = "displayName", .type = T::String, .default_value = "", .meaning = "the window's caption",
     .default_text = "the project's `name`"},
    {.name = "versionMajor", .type = T::Integer, .default_value = "1", .meaning = "the game's version"},
    {.name = "versionMinor", .type = T::Integer, .default_value = "0", .meaning = "the game's version"},
    {.name = "versionBuild", .type = T::Integer, .default_value = "0", .meaning = "the game's version"},
    {.name = "versionRevision", .type = T::Integer, .default_value = "0", .meaning = "the game's version"},
    {.name = "sleepMargin", .type = T::Integer, .default_value = "0", .meaning = "milliseconds, 0 or more"},
    {.name = "gameSpeed", .type = T::Integer, .default_value = "60", .meaning = "steps a second, 1 or more"},
};
// Every row has a default, so the whole object can be left out or hold just the settings that
// differ. `displayName` is the one default taken from other data: with no caption given, the
// window shows the project's `name`. The four version parts default to 1, 0, 0 and 0. At the
// default `gameSpeed` of 60 a step takes 1000 / 60, about 16.7 milliseconds. `windowColour` has
// red in its lowest byte, so 0xFF0000FF is opaque red and 0xFFFF0000 opaque blue.
constexpr FieldTable kFramework = {"options.framework", "The \"ZT.Framework\" component.", kFrameworkFields};

constexpr FieldSpec kCoreFields[] = {
    {.name = "config", .type = T::String, .default_value = "Default", .meaning = "the configuration's name"},
};
// Its only field has a default, so the object can be left out and the configuration is then named
// "Default".
constexpr FieldTable kCore = {"options.core", "The \"ZT.Core\" component.", kCoreFields};

// Both settings are integers used as switches and start at 0. Setting `collisionCompatibility` to
// 1 changes results as well as storage: boxes grow by a pixel to the right and downwards, so two
// boxes that just miss each other by that pixel can start to collide.
constexpr FieldSpec kCollisionFields[] = {
    {.name = "useFastCollision", .type = T::Integer, .default_value = "0", .meaning = "no effect at run time"},
    {.name = "collisionCompatibility", .type = T::Integer, .default_value = "0",
     .meaning = "1: boxes reach one pixel further right and down, and a blocked solid pair moves once more"},
};
constexpr FieldTable kCollision = {"options.collision",
                                   "The \"ZT.Systems.collision\" component, written only when given.",
                                   kCollisionFields};

// `switches` is typed Bool, the type of its elements, and `type_text` adds that the file holds an
// array of exactly five. An array can't be written as a plain default, so `default_value` stays
// empty and `default_text` shows the five values, of which only the second is true. `lift_sandbox`
// widens what the game's file functions can reach, so it is off unless a project asks for it.
constexpr FieldSpec kOptionsFields[] = {
    {.name = "switches", .type = T::Bool, .default_value = "", .meaning = "the five option switches",
     .type_text = "array of 5 bools", .default_text = "`[false, true, false, false, false]`"},
    {.name = "lift_sandbox", .type = T::Bool, .default_value = "false",
     .meaning = "lets the game's file functions leave the save area"},
    {.name = "framework", .type = T::ObjectList, .default_value = "", .meaning = "the window and the game clock",
     .items = &kFramework, .type_text = "object", .default_text = "defaults below"},
    {.name = "core", .type = T::ObjectList, .default_value = "", .meaning = "the configuration", .items = &kCore,
     .type_text = "object", .default_text = "defaults below"},
    {.name = "collision", .type = T::ObjectList, .default_value = "", .meaning = "collision settings",
     .items = &kCollision, .type_text = "object", .default_text = "none"},
};
// The nested `framework`, `core` and `collision` tables hold most of the settings; the record
// itself adds just the switches and the file access setting.
constexpr FieldTable kOptions = {"options", "The options record (OPTN).", kOptionsFields};

// ---- Rooms and their layers

constexpr FieldSpec kEffectPropFields[] = {
    {.name = "type", .type = T::Choice, .default_value = kNone, .meaning = "the parameter's kind",
     .choices = "float colour sampler"},
    {.name = "name", .type = T::String, .default_value = kNone, .meaning = "the parameter; several in a row make an array"},
    {.name = "value", .type = T::String, .default_value = kNone,
     .meaning = "float: a number or its text; colour: \"#AABBGGRR\"; sampler: a sprite's name",
     .type_text = "number or string"},
};
// The `choices` string separates its words by spaces, so a choice can't contain one. An array
// parameter is made by repeating a name in neighbouring entries: three entries in a row named
// `dir` with the values 1, 2 and 3 give `dir` three elements. Their order is the element order,
// and an entry with another name in between ends the run. The colour text has alpha first and red
// last, so "#FF0000FF" is opaque red.
constexpr FieldTable kEffectProps = {"rooms[].layers[].effect.props", "A parameter value of a layer's effect.",
                                     kEffectPropFields};

// `type` is matched in the order its text gives: first the project's own `effects` entries, then
// the `effect_` prefix, and whatever is left is taken as a filter. A type of `blur` that matches
// neither of the first two is drawn by `blur_shader`. A mistyped `effects` name therefore ends up
// being treated as a filter.
constexpr FieldSpec kEffectFields[] = {
    {.name = "type", .type = T::String, .default_value = kNone,
     .meaning = "an `effects` entry's name, `effect_...` for a script effect, else a filter drawn by `<type>_shader`"},
    {.name = "enabled", .type = T::Bool, .default_value = "true", .meaning = "the effect runs"},
    {.name = "props", .type = T::ObjectList, .default_value = "", .meaning = "the parameter values",
     .items = &kEffectProps},
};
constexpr FieldTable kEffect = {"rooms[].layers[].effect", "A layer's \"ZT.Resources.effect\" component.",
                                kEffectFields};

// Ids start at 100000 and have to be unique in the whole project, not just in the room. An
// instance without an `id` gets the next free one, and its default name follows from that: id
// 100000 gives the global `inst_100000`. Code that refers to an instance by its global should thus
// give it a `name`, since the automatic id can change when other instances are added.
// `pre_creation_code` runs before the create event. In `colour`, 0x80FFFFFF is white with an alpha
// of 0x80, about half.
constexpr FieldSpec kInstanceFields[] = {
    {.name = "object", .type = T::String, .default_value = kNone, .meaning = "the instance's object",
     .type_text = "object name"},
    {.name = "x", .type = T::Integer, .default_value = kNone, .meaning = "room position"},
    {.name = "y", .type = T::Integer, .default_value = kNone, .meaning = "room position"},
    {.name = "id", .type = T::Integer, .default_value = "", .meaning = "100000 or more, unique across the project",
     .default_text = "the next free id"},
    {.name = "name", .type = T::String, .default_value = "", .meaning = "the global that holds the instance",
     .default_text = "`\"inst_\"` and the id"},
    {.name = "creation_code", .type = T::String, .default_value = "", .meaning = "runs when the instance is made",
     .type_text = "function name", .default_text = "none"},
    {.name = "pre_creation_code", .type = T::String, .default_value = "", .meaning = "runs before its create event",
     .type_text = "function name", .default_text = "none"},
    {.name = "xscale", .type = T::Number, .default_value = "1", .meaning = "the image scale"},
    {.name = "yscale", .type = T::Number, .default_value = "1", .meaning = "the image scale"},
    {.name = "image_speed", .type = T::Number, .default_value = "1", .meaning = "the animation speed"},
    {.name = "image_index", .type = T::Integer, .default_value = "0", .meaning = "the first frame"},
    {.name = "colour", .type = T::Colour, .default_value = "0xFFFFFFFF",
     .meaning = "blend colour in the low 24 bits, alpha in the top byte"},
    {.name = "angle", .type = T::Number, .default_value = "0", .meaning = "degrees"},
};
// Just the object and the position are required, so `{object, x, y}` is a complete instance at
// scale 1, unturned, white and opaque.
constexpr FieldTable kInstances = {"rooms[].layers[].instances", "An instance placed on an instances layer.",
                                   kInstanceFields};

// `sprite` is a Reference, and `refers` names the project array its target is in. The default name
// is made from the layer's name and the sprite's position in the list, so a sprite without a
// `name` is renamed when the layer is renamed or an entry is put in front of it. `image_index` is
// a Number here, while for a placed instance it is an Integer.
constexpr FieldSpec kLayerSpriteFields[] = {
    {.name = "sprite", .type = T::Reference, .default_value = kNone, .meaning = "the sprite", .refers = "sprites"},
    {.name = "name", .type = T::String, .default_value = "", .meaning = "the element's name",
     .default_text = "the layer's name, `\"_sprite_\"` and its position"},
    {.name = "x", .type = T::Integer, .default_value = "0", .meaning = "room position"},
    {.name = "y", .type = T::Integer, .default_value = "0", .meaning = "room position"},
    {.name = "xscale", .type = T::Number, .default_value = "1", .meaning = "scale"},
    {.name = "yscale", .type = T::Number, .default_value = "1", .meaning = "scale"},
    {.name = "image_speed", .type = T::Number, .default_value = "1", .meaning = "animation speed"},
    {.name = "speed_type", .type = T::Integer, .default_value = "0", .meaning = "0 per second, 1 per game frame"},
    {.name = "image_index", .type = T::Number, .default_value = "0", .meaning = "the first frame"},
    {.name = "angle", .type = T::Number, .default_value = "0", .meaning = "degrees"},
    {.name = "colour", .type = T::Colour, .default_value = "0xFFFFFFFF", .meaning = "blend colour and alpha"},
};
constexpr FieldTable kLayerSprites = {"rooms[].layers[].sprites", "A sprite placed on an assets layer.",
                                      kLayerSpriteFields};

// A tile shows a rectangle cut from the sprite's image: `xo` and `yo` are its top-left corner,
// `width` and `height` its size. With `xo` 16, `yo` 0 and a size of 16 by 16 the tile takes the
// pixels 16 to 31 across and 0 to 15 down. The size defaults to 0, so a tile that is to show
// something has to give it.
constexpr FieldSpec kLayerTileFields[] = {
    {.name = "sprite", .type = T::Reference, .default_value = kNone, .meaning = "the sprite the tile is a part of",
     .refers = "sprites"},
    {.name = "x", .type = T::Integer, .default_value = "0", .meaning = "room position"},
    {.name = "y", .type = T::Integer, .default_value = "0", .meaning = "room position"},
    {.name = "xo", .type = T::Integer, .default_value = "0", .meaning = "the part's corner in the sprite's image"},
    {.name = "yo", .type = T::Integer, .default_value = "0", .meaning = "the part's corner in the sprite's image"},
    {.name = "width", .type = T::Integer, .default_value = "0", .meaning = "the part's size"},
    {.name = "height", .type = T::Integer, .default_value = "0", .meaning = "the part's size"},
    {.name = "xscale", .type = T::Number, .default_value = "1", .meaning = "scale"},
    {.name = "yscale", .type = T::Number, .default_value = "1", .meaning = "scale"},
    {.name = "colour", .type = T::Colour, .default_value = "0xFFFFFFFF", .meaning = "blend colour and alpha"},
};
// The key `tiles` has two meanings, chosen by the layer's `type`: objects with these rows on an
// assets layer, plain tile words on a tilemap layer. This table describes the first form only.
constexpr FieldTable kLayerTiles = {"rooms[].layers[].tiles",
                                    "A tile of the older kind on an assets layer (a tilemap layer's `tiles` are "
                                    "tile words instead).",
                                    kLayerTileFields};

// `halign` and `valign` end up in one alignment word, which is why each is limited to 0 to 255:
// `halign` 1 and `valign` 2 give 2 * 256 + 1 = 513, or 0x0201. `xorigin` and `yorigin` are added
// to the chosen anchor, and with "Custom" they are the whole origin. A `frame_width` or
// `frame_height` of -1 means no frame, and `wrap` needs a frame to wrap in.
constexpr FieldSpec kLayerTextFields[] = {
    {.name = "text", .type = T::String, .default_value = kNone, .meaning = "the text"},
    {.name = "name", .type = T::String, .default_value = "", .meaning = "the element's name",
     .default_text = "the layer's name, `\"_text_\"` and its position"},
    {.name = "font", .type = T::Reference, .default_value = "-1", .meaning = "the font, -1 for the built-in one",
     .refers = "fonts"},
    {.name = "x", .type = T::Integer, .default_value = "0", .meaning = "room position"},
    {.name = "y", .type = T::Integer, .default_value = "0", .meaning = "room position"},
    {.name = "xscale", .type = T::Number, .default_value = "1", .meaning = "scale"},
    {.name = "yscale", .type = T::Number, .default_value = "1", .meaning = "scale"},
    {.name = "angle", .type = T::Number, .default_value = "0", .meaning = "degrees"},
    {.name = "colour", .type = T::Colour, .default_value = "0xFFFFFFFF",
     .meaning = "blend colour in the low 24 bits, alpha in the top byte"},
    {.name = "origin", .type = T::Integer, .default_value = "0",
     .meaning = "`\"TopLeft\"` (0) … `\"BottomRight\"` (8), `\"Custom\"` (9)", .type_text = "integer or anchor name"},
    {.name = "xorigin", .type = T::Number, .default_value = "0", .meaning = "the origin's offset; the only one for Custom"},
    {.name = "yorigin", .type = T::Number, .default_value = "0", .meaning = "the origin's offset; the only one for Custom"},
    {.name = "halign", .type = T::Integer, .default_value = "0", .meaning = "0–255, the alignment word's low byte"},
    {.name = "valign", .type = T::Integer, .default_value = "0", .meaning = "0–255, the alignment word's next byte"},
    {.name = "char_spacing", .type = T::Number, .default_value = "0", .meaning = "stored in the element"},
    {.name = "line_spacing", .type = T::Number, .default_value = "0", .meaning = "stored in the element"},
    {.name = "paragraph_spacing", .type = T::Number, .default_value = "0", .meaning = "stored in the element"},
    {.name = "frame_width", .type = T::Number, .default_value = "-1", .meaning = "the frame; -1 for none"},
    {.name = "frame_height", .type = T::Number, .default_value = "-1", .meaning = "the frame; -1 for none"},
    {.name = "wrap", .type = T::Bool, .default_value = "false", .meaning = "wrap the text in the frame"},
    {.name = "wrap_mode", .type = T::Integer, .default_value = "0", .meaning = "stored in the element"},
};
// Only `text` is required. With the rest left out, the built-in font is used, as `font` is then
// -1, and the text has no frame and a top-left origin.
constexpr FieldTable kLayerTexts = {"rooms[].layers[].texts",
                                    "A text on an assets layer (the layer's \"ZT.Resources.text\" component).",
                                    kLayerTextFields};

// `image_speed` scales the sequence's own playback speed and doesn't replace it: a sequence made
// for 30 frames a second runs at 15 with 0.5. `head_position` picks the frame to start from, so 0
// plays from the beginning.
constexpr FieldSpec kLayerSequenceFields[] = {
    {.name = "sequence", .type = T::Reference, .default_value = kNone, .meaning = "the sequence", .refers = "sequences"},
    {.name = "name", .type = T::String, .default_value = "", .meaning = "the element's name",
     .default_text = "the layer's name, `\"_sequence_\"` and its position"},
    {.name = "x", .type = T::Integer, .default_value = "0", .meaning = "room position"},
    {.name = "y", .type = T::Integer, .default_value = "0", .meaning = "room position"},
    {.name = "xscale", .type = T::Number, .default_value = "1", .meaning = "scale"},
    {.name = "yscale", .type = T::Number, .default_value = "1", .meaning = "scale"},
    {.name = "colour", .type = T::Colour, .default_value = "0xFFFFFFFF", .meaning = "blend colour and alpha"},
    {.name = "image_speed", .type = T::Number, .default_value = "1", .meaning = "the playback speed scale"},
    {.name = "speed_type", .type = T::Integer, .default_value = "0", .meaning = "0 per second, 1 per game frame"},
    {.name = "head_position", .type = T::Number, .default_value = "0", .meaning = "the frame it starts at"},
    {.name = "angle", .type = T::Number, .default_value = "0", .meaning = "degrees"},
};
constexpr FieldTable kLayerSequences = {"rooms[].layers[].sequences",
                                        "A sequence on an assets layer (\"ZT.Resources.sequence\").",
                                        kLayerSequenceFields};

// `system` accepts a name from the project or an index, hence String with its own `type_text` and
// no `refers`. The element's name also becomes a global, so two systems with the same name would
// claim the same global. The tint and the alpha are separate fields, so `blend` is a 24-bit colour
// with no alpha byte, unlike the `colour` fields of the other elements.
constexpr FieldSpec kLayerParticleFields[] = {
    {.name = "system", .type = T::String, .default_value = kNone,
     .meaning = "a name of the project's `particle_systems` or an archive index", .type_text = "name or integer"},
    {.name = "name", .type = T::String, .default_value = "", .meaning = "the element's name and the global bound to it",
     .default_text = "the layer's name, `\"_particle_system_\"` and its position"},
    {.name = "x", .type = T::Number, .default_value = "0", .meaning = "room position"},
    {.name = "y", .type = T::Number, .default_value = "0", .meaning = "room position"},
    {.name = "xscale", .type = T::Number, .default_value = "1", .meaning = "scale"},
    {.name = "yscale", .type = T::Number, .default_value = "1", .meaning = "scale"},
    {.name = "blend", .type = T::Colour, .default_value = "0xFFFFFF", .meaning = "the tint"},
    {.name = "alpha", .type = T::Number, .default_value = "1", .meaning = "0 to 1"},
    {.name = "angle", .type = T::Number, .default_value = "0", .meaning = "degrees"},
};
// The system starts together with the room, so a room that lists one here needs no code to start
// it.
constexpr FieldTable kLayerParticles = {
    "rooms[].layers[].particle_systems",
    "A particle system on an assets layer (\"ZT.Resources.particles\"): it starts with the room.",
    kLayerParticleFields};

// All four kinds of layer share this table, and the start of a meaning says which kind a row is
// for. With its defaults a background layer has no sprite and opaque white as its colour, so it
// fills the room with white. A layer of depth 100 is drawn before one of depth 0 and so lies
// behind it. A tilemap of `width` 4 and `height` 3 takes at most 12 words in `tiles`; word 5,
// counting from 0, is row 1, column 1, since 5 = 1 * 4 + 1. `cells` gives the same grid as
// separate rows.
constexpr FieldSpec kLayerFields[] = {
    {.name = "name", .type = T::String, .default_value = kNone, .meaning = "unique in the room"},
    {.name = "type", .type = T::Choice, .default_value = kNone, .meaning = "the layer's kind",
     .choices = "instances background assets tilemap"},
    {.name = "id", .type = T::Integer, .default_value = "", .meaning = "unique in the room",
     .default_text = "numbered after the largest given one"},
    {.name = "depth", .type = T::Integer, .default_value = "0", .meaning = "drawn from the largest depth down"},
    {.name = "x", .type = T::Number, .default_value = "0", .meaning = "the layer's offset"},
    {.name = "y", .type = T::Number, .default_value = "0", .meaning = "the layer's offset"},
    {.name = "hspeed", .type = T::Number, .default_value = "0", .meaning = "pixels a step"},
    {.name = "vspeed", .type = T::Number, .default_value = "0", .meaning = "pixels a step"},
    {.name = "visible", .type = T::Bool, .default_value = "true", .meaning = "the layer draws"},
    {.name = "effect", .type = T::ObjectList, .default_value = "", .meaning = "any layer: its effect",
     .items = &kEffect, .type_text = "object", .default_text = "none"},
    {.name = "instances", .type = T::ObjectList, .default_value = "", .meaning = "instances layers: the instances",
     .items = &kInstances},
    {.name = "background_visible", .type = T::Bool, .default_value = "true", .meaning = "background layers"},
    {.name = "foreground", .type = T::Bool, .default_value = "false", .meaning = "background layers"},
    {.name = "sprite", .type = T::Reference, .default_value = "-1", .meaning = "background layers: the image",
     .refers = "sprites"},
    {.name = "htiled", .type = T::Bool, .default_value = "false", .meaning = "background layers"},
    {.name = "vtiled", .type = T::Bool, .default_value = "false", .meaning = "background layers"},
    {.name = "stretch", .type = T::Bool, .default_value = "false", .meaning = "background layers"},
    {.name = "colour", .type = T::Colour, .default_value = "0xFFFFFFFF",
     .meaning = "background layers: blend colour and alpha (a sprite of -1 fills the room with it)"},
    {.name = "image_index", .type = T::Number, .default_value = "0", .meaning = "background layers"},
    {.name = "image_speed", .type = T::Number, .default_value = "1", .meaning = "background layers"},
    {.name = "speed_type", .type = T::Integer, .default_value = "0", .meaning = "background layers"},
    {.name = "sprites", .type = T::ObjectList, .default_value = "", .meaning = "assets layers: sprites",
     .items = &kLayerSprites},
    {.name = "texts", .type = T::ObjectList, .default_value = "", .meaning = "assets layers: texts", .items = &kLayerTexts},
    {.name = "sequences", .type = T::ObjectList, .default_value = "", .meaning = "assets layers: sequences",
     .items = &kLayerSequences},
    {.name = "particle_systems", .type = T::ObjectList, .default_value = "",
     .meaning = "assets layers: particle systems", .items = &kLayerParticles},
    {.name = "tiles", .type = T::ObjectList, .default_value = "",
     .meaning = "assets layers: tiles of the older kind (below); tilemap layers: at most width × height tile words "
                "in one list, row by row",
     .items = &kLayerTiles, .type_text = "array"},
    {.name = "tileset", .type = T::Reference, .default_value = "-1", .meaning = "tilemap layers", .refers = "tilesets"},
    {.name = "width", .type = T::Integer, .default_value = "0", .meaning = "tilemap layers: cells"},
    {.name = "height", .type = T::Integer, .default_value = "0", .meaning = "tilemap layers: cells"},
    {.name = "cells", .type = T::String, .default_value = "",
     .meaning = "tilemap layers: at most `height` rows of at most `width` tile words (integers or `\"0x…\"` texts)",
     .type_text = "array of arrays", .default_text = "none"},
};
// `type` has no default because the other rows can't be interpreted without it. Layer ids need to
// be unique only within a room, and a layer without one is numbered after the largest given: if 3
// and 7 are taken, numbering goes on from 7.
constexpr FieldTable kLayers = {"rooms[].layers", "A room layer; its `type` says which fields below it takes.",
                                kLayerFields};

// The view rectangle is in room pixels and the port rectangle in window pixels, and their ratio is
// the zoom: a view of 320 by 180 shown in a port of 1280 by 720 is enlarged four times. Both sizes
// default to 0, so a view in use has to give them. The borders and speeds are about following
// `object`, and without an object the view follows nothing.
constexpr FieldSpec kViewFields[] = {
    {.name = "visible", .type = T::Bool, .default_value = "false", .meaning = "the view is on"},
    {.name = "xview", .type = T::Integer, .default_value = "0", .meaning = "the room rectangle shown"},
    {.name = "yview", .type = T::Integer, .default_value = "0", .meaning = "the room rectangle shown"},
    {.name = "wview", .type = T::Integer, .default_value = "0", .meaning = "the room rectangle shown"},
    {.name = "hview", .type = T::Integer, .default_value = "0", .meaning = "the room rectangle shown"},
    {.name = "xport", .type = T::Integer, .default_value = "0", .meaning = "where it shows in the window"},
    {.name = "yport", .type = T::Integer, .default_value = "0", .meaning = "where it shows in the window"},
    {.name = "wport", .type = T::Integer, .default_value = "0", .meaning = "where it shows in the window"},
    {.name = "hport", .type = T::Integer, .default_value = "0", .meaning = "where it shows in the window"},
    {.name = "hborder", .type = T::Integer, .default_value = "0", .meaning = "the followed object's margin"},
    {.name = "vborder", .type = T::Integer, .default_value = "0", .meaning = "the followed object's margin"},
    {.name = "hspeed", .type = T::Integer, .default_value = "0", .meaning = "the view's speed"},
    {.name = "vspeed", .type = T::Integer, .default_value = "0", .meaning = "the view's speed"},
    {.name = "object", .type = T::String, .default_value = "", .meaning = "the object the view follows",
     .type_text = "object name", .default_text = "none"},
};
// A view shows only if two switches are on, its own `visible` and the room's `enableViews`, and
// both default to false. A room can list at most 8 views.
constexpr FieldTable kViews = {"rooms[].views", "A view of a room (at most 8).", kViewFields};

// Gravity is in metres and the room in pixels, with `physicsWorldPixToMetres` between them. At the
// default 0.1 a length of 64 pixels is 6.4 metres, and the default gravity of 10 metres per second
// squared is 100 pixels per second squared. A different scale therefore also changes how fast
// things appear to fall.
constexpr FieldSpec kRoomPhysicsFields[] = {
    {.name = "physicsWorld", .type = T::Bool, .default_value = "true", .meaning = "the room has a world"},
    {.name = "physicsWorldGravityX", .type = T::Number, .default_value = "0", .meaning = "metres per second squared"},
    {.name = "physicsWorldGravityY", .type = T::Number, .default_value = "10", .meaning = "metres per second squared"},
    {.name = "physicsWorldPixToMetres", .type = T::Number, .default_value = "0.1", .meaning = "metres a pixel"},
};
// The defaults apply inside the object, while leaving out `physics` means no world at all. As
// `physicsWorld` defaults to true, an empty object already describes a room with a world.
constexpr FieldTable kRoomPhysics = {"rooms[].physics", "A room's \"ZT.Systems.physics\" component.",
                                     kRoomPhysicsFields};

// The name and the size are required, and a size of 0 is not allowed, since both sides must be 1
// or more. `creationCode` runs when the room starts afresh, which matters for a `persistent` room:
// coming back to its kept state is not a fresh start.
constexpr FieldSpec kRoomFields[] = {
    {.name = "name", .type = T::String, .default_value = kNone, .meaning = "the room's name"},
    {.name = "width", .type = T::Integer, .default_value = kNone, .meaning = "1 or more"},
    {.name = "height", .type = T::Integer, .default_value = kNone, .meaning = "1 or more"},
    {.name = "persistent", .type = T::Bool, .default_value = "false", .meaning = "the room keeps its state"},
    {.name = "creationCode", .type = T::String, .default_value = "", .meaning = "runs when the room starts afresh",
     .type_text = "function name", .default_text = "none"},
    {.name = "enableViews", .type = T::Bool, .default_value = "false", .meaning = "the room draws through its views"},
    {.name = "clearDisplayBuffer", .type = T::Bool, .default_value = "true", .meaning = "stored in the room"},
    {.name = "clearViewportBackground", .type = T::Bool, .default_value = "false", .meaning = "stored in the room"},
    {.name = "views", .type = T::ObjectList, .default_value = "", .meaning = "its views", .items = &kViews},
    {.name = "layers", .type = T::ObjectList, .default_value = "", .meaning = "its layers", .items = &kLayers},
    {.name = "physics", .type = T::ObjectList, .default_value = "", .meaning = "its physics world",
     .items = &kRoomPhysics, .type_text = "object", .default_text = "none"},
};
// There is no speed field per room, so rooms that should run at different speeds can't say so
// here; one `gameSpeed` applies to the whole game.
constexpr FieldTable kRooms = {"rooms", "A room; the game speed is `options.framework.gameSpeed`.", kRoomFields};

// ---- Objects

constexpr FieldSpec kShapePointFields[] = {
    {.name = "x", .type = T::Number, .default_value = "0", .meaning = "pixels from the instance's origin"},
    {.name = "y", .type = T::Number, .default_value = "0", .meaning = "pixels from the instance's origin"},
};
// Both coordinates default to 0, so a corner at the origin may be an empty object, and the radius
// point of a circle needs only its `x`.
constexpr FieldTable kShapePoints = {"objects[].physics.physicsShapePoints", "A point of a physics shape.",
                                     kShapePointFields};

// The points are read according to `physicsShape`. For a circle, the points (16, 16) and (8, 0)
// give a centre at 16, 16 and a radius of 8 pixels, so the second point is a measure and not a
// position. For a box or polygon each point is a corner, from 3 to 8 of them, and their order has
// to run clockwise as seen on screen. The points are required only with a body, so `physicsObject`
// false does without them. A density of 0 makes the body static, and `physicsKinematic` is for a
// static body that still moves.
constexpr FieldSpec kObjectPhysicsFields[] = {
    {.name = "physicsObject", .type = T::Bool, .default_value = "true", .meaning = "the instances get a body"},
    {.name = "physicsShape", .type = T::Integer, .default_value = "0", .meaning = "0 circle, 1 box, 2 polygon"},
    {.name = "physicsShapePoints", .type = T::ObjectList, .default_value = kNone,
     .meaning = "a circle: its centre, then a point whose `x` is its radius; a box or polygon: its 3 to 8 corners "
                "clockwise on screen",
     .items = &kShapePoints, .default_text = "required with a body"},
    {.name = "physicsDensity", .type = T::Number, .default_value = "0.5", .meaning = "0 makes a static body"},
    {.name = "physicsRestitution", .type = T::Number, .default_value = "0.1", .meaning = "bounciness"},
    {.name = "physicsFriction", .type = T::Number, .default_value = "0.2", .meaning = "friction"},
    {.name = "physicsLinearDamping", .type = T::Number, .default_value = "0.1", .meaning = "damping"},
    {.name = "physicsAngularDamping", .type = T::Number, .default_value = "0.1", .meaning = "damping"},
    {.name = "physicsGroup", .type = T::Integer, .default_value = "0", .meaning = "the collision group"},
    {.name = "physicsSensor", .type = T::Bool, .default_value = "false", .meaning = "senses without colliding"},
    {.name = "physicsStartAwake", .type = T::Bool, .default_value = "true", .meaning = "the body starts awake"},
    {.name = "physicsKinematic", .type = T::Bool, .default_value = "false", .meaning = "a static body that moves"},
};
// A body needs three things at once: this component on the object, a sprite on the object, and a
// room whose own `physics` gives it a world.
constexpr FieldTable kObjectPhysics = {"objects[].physics",
                                       "An object's \"ZT.Systems.physics\" component: its instances' body in a room "
                                       "with a world (the object needs a sprite).",
                                       kObjectPhysicsFields};

// An event can be written in two ways. A subtype's constant such as "ev_step_end" already fixes
// the type and the subtype, so `subtype` belongs only with a type's constant such as "ev_step",
// where leaving it out means 0. Alarms have to state theirs, from 0 to 11. `other` has no default,
// yet it is required for `ev_collision` alone, as its `default_text` says.
constexpr FieldSpec kEventFields[] = {
    {.name = "event", .type = T::String, .default_value = kNone,
     .meaning = "the constant of an event type (`\"ev_step\"`) or of a subtype, which names both (`\"ev_step_end\"`)"},
    {.name = "subtype", .type = T::Integer, .default_value = "0",
     .meaning = "with a type name: a number or a subtype name of that type (alarms need it: 0 to 11)",
     .type_text = "integer or subtype name"},
    {.name = "other", .type = T::String, .default_value = kNone, .meaning = "a collision event's other object",
     .type_text = "object name", .default_text = "required for `ev_collision`"},
    {.name = "function", .type = T::String, .default_value = kNone, .meaning = "the function that handles it",
     .type_text = "function name"},
};
// Duplicates are judged by the event and not by its spelling: "ev_step_end" and "ev_step" with the
// matching subtype name the same event, so an object may list only one of them.
constexpr FieldTable kEvents = {"objects[].events", "An event of an object; an object handles each event once.",
                                kEventFields};

// An object needs just a name. Events come down the parent chain, so a child lists only those it
// adds or handles differently. The -1 for `sprite` and `mask` means that none is set; an object
// with `physics` has to set `sprite`, because its body depends on it.
constexpr FieldSpec kObjectFields[] = {
    {.name = "name", .type = T::String, .default_value = kNone, .meaning = "the object's name"},
    {.name = "parent", .type = T::String, .default_value = "", .meaning = "events are inherited from the parent chain",
     .type_text = "object name", .default_text = "none"},
    {.name = "sprite", .type = T::Reference, .default_value = "-1", .meaning = "the instances' sprite",
     .refers = "sprites"},
    {.name = "mask", .type = T::Reference, .default_value = "-1", .meaning = "the collision mask's sprite",
     .refers = "sprites"},
    {.name = "solid", .type = T::Bool, .default_value = "false", .meaning = "solid for collisions"},
    {.name = "persistent", .type = T::Bool, .default_value = "false", .meaning = "the instances survive room changes"},
    {.name = "visible", .type = T::Bool, .default_value = "true", .meaning = "the instances draw"},
    {.name = "events", .type = T::ObjectList, .default_value = "", .meaning = "its events", .items = &kEvents},
    {.name = "physics", .type = T::ObjectList, .default_value = "", .meaning = "its instances' bodies",
     .items = &kObjectPhysics, .type_text = "object", .default_text = "none"},
};
// Placed instances and views refer to objects by name, so renaming an object means changing those
// places, the `parent` of its children and the `other` of collision events as well.
constexpr FieldTable kObjects = {"objects", "An object.", kObjectFields};

// ---- The top level

constexpr FieldSpec kScriptFields[] = {
    {.name = "source", .type = T::File, .default_value = "", .meaning = "ZTIR text (tools/ztasm/README.md)",
     .default_text = "one of the two"},
    {.name = "module", .type = T::File, .default_value = "", .meaning = "a ready ZTIR module", .default_text = "one of the two"},
};
// Each entry gives either `source` or `module`. Both rows have an empty default and the same
// `default_text`, because neither is required by itself and the condition spans the two. As every
// function becomes a global, function names must be distinct across all the modules and not just
// within one.
constexpr FieldTable kScripts = {"scripts", "A script module; every function becomes a global.", kScriptFields};

// `file` is where the data is read from when packing, and `path` is where the game finds it at run
// time. Giving a `path` keeps the name used by the game's code stable when the source file is
// moved or renamed.
constexpr FieldSpec kIncludedFields[] = {
    {.name = "file", .type = T::File, .default_value = kNone, .meaning = "the file, copied unchanged"},
    {.name = "path", .type = T::String, .default_value = "", .meaning = "its path in the bundle",
     .default_text = "the file's name"},
};
constexpr FieldTable kIncluded = {"included_files", "A file the game reads by name at run time.", kIncludedFields};

// The smallest project has a `name` and one room with its name, width and height, as everything
// else has a default. Several defaults come from other data and are therefore worded in
// `default_text`: with rooms A and B and a `room_order` of B, A, the game starts in B unless
// `first_room` says otherwise. If the largest placed instance id is 100004, `last_instance_id`
// becomes 100004 and instances made at run time get ids above that. `tags` and `embedded_images`
// are Json because their keys are names chosen by the project, which no fixed table could list.
constexpr FieldSpec kTopFields[] = {
    {.name = "name", .type = T::String, .default_value = kNone, .meaning = "the project name (the runtime's save folder name)"},
    {.name = "scripts", .type = T::ObjectList, .default_value = "", .meaning = "script modules", .items = &kScripts},
    {.name = "objects", .type = T::ObjectList, .default_value = "", .meaning = "objects", .items = &kObjects},
    {.name = "rooms", .type = T::ObjectList, .default_value = kNone, .meaning = "rooms, at least one", .items = &kRooms},
    {.name = "room_order", .type = T::String, .default_value = "", .meaning = "the play order",
     .type_text = "array of room names", .default_text = "every room, in file order"},
    {.name = "first_room", .type = T::String, .default_value = "", .meaning = "the room the game starts in",
     .type_text = "room name", .default_text = "first of `room_order`"},
    {.name = "width", .type = T::Integer, .default_value = "", .meaning = "the game size",
     .default_text = "the first room's width"},
    {.name = "height", .type = T::Integer, .default_value = "", .meaning = "the game size",
     .default_text = "the first room's height"},
    {.name = "last_instance_id", .type = T::Integer, .default_value = "",
     .meaning = "instances made at run time get ids above it", .default_text = "the largest placed instance id"},
    {.name = "options", .type = T::ObjectList, .default_value = "", .meaning = "the options record", .items = &kOptions,
     .type_text = "object", .default_text = "defaults below"},
    {.name = "tags", .type = T::Json, .default_value = "",
     .meaning = "asset tags: a function, object or room name to the array of its tag texts",
     .type_text = "object", .default_text = "`{}`"},
    {.name = "embedded_images", .type = T::Json, .default_value = "",
     .meaning = "named images (`\"fallbacktexture\"`, particle shapes): a name to a PNG file", .type_text = "object",
     .default_text = "`{}`"},
    {.name = "included_files", .type = T::ObjectList, .default_value = "",
     .meaning = "files the game reads by name at run time (glTF scenes, data)", .items = &kIncluded},
    {.name = "animcurves", .type = T::ObjectList, .default_value = "", .meaning = "animation curves",
     .items = &kCurveEntries},
    {.name = "sequences", .type = T::ObjectList, .default_value = "", .meaning = "sequences", .items = &kSequenceEntries},
    {.name = "timelines", .type = T::ObjectList, .default_value = "", .meaning = "timelines", .items = &kTimelines},
};
// This is the root from which all the tables above can be reached by following `items`. The
// resource arrays named in the description have no rows here, so adding another kind of resource
// means extending that text as well.
constexpr FieldTable kTop = {
    "the project",
    "The project file's top level. Besides these, one array per resource kind (`texture_groups`, `sprites`, "
    "`tilesets`, `fonts`, `shaders`, `paths`, `particle_systems`, `effects`, `ui_layers`, `audio_groups`, "
    "`sounds`), whose fields follow.",
    kTopFields};

// The initialiser is positional, so the order has to match the members of ProjectFieldTables
// exactly. All 37 entries are of the same type, so two that change places would still compile, and
// a caller would then get the rows of one kind of object while handling another. A new table needs
// its member and its entry at the same position, and also an `items` link from its parent if it is
// to be reached from kTop.
constexpr ProjectFieldTables kTables = {
    kTop,         kScripts,      kIncluded,     kObjects,         kEvents,       kObjectPhysics, kShapePoints,
    kRooms,       kRoomPhysics,  kViews,        kLayers,          kInstances,    kLayerSprites,  kLayerTiles,
    kLayerTexts,  kLayerSequences, kLayerParticles, kEffect,      kEffectProps,  kOptions,       kFramework,
    kCore,        kCollision,    kCurveEntries, kCurveData,       kCurveChannels, kCurvePoints,  kSequenceEntries,
    kSequenceData, kKeyframeLists, kKeyframes,  kKeyChannels,     kTracks,       kTrackTags,     kEventFunctions,
    kTimelines,   kMoments};

}  // namespace

// The tables are local to this source file, so other code gets at them through this function. It
// returns a reference to a constant set up at compile time: a call costs nothing, the reference
// never expires, and it can be used even while other static objects are still being initialised.
const ProjectFieldTables& ProjectFields() { return kTables; }

// Printing starts from kTop alone and doesn't use kTables, so a table that is in kTables but not
// linked through `items` isn't passed on from here.
void PrintProjectFields(std::ostream& out) {
  // The list is new and empty for each call, so printing twice, or to two streams, starts from the
  // same state. It holds addresses of tables and not copies, which is enough because the tables
  // outlive the call. A shared table is one address however it is reached: kKeyframeLists is
  // linked from `events`, `moments` and a track's `keyframes`.
  std::vector<const FieldTable*> printed;
  PrintFieldTables(out, kTop, printed);
}

}  // namespace zt

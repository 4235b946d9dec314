// The "animcurves", "sequences" and "timelines" sections: the descriptions of the archive-writing builtins,
// with names where the builtins take archive-local indexes and defaults for the fields a project leaves out.
#include "ztpack/sequence_kinds.h"

#include <set>

#include "archive/wad_writer.h"
#include "ztpack/project_fields.h"

namespace zt {

namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

using Names = std::map<std::string, int32_t, std::less<>>;

// Turns parsed JSON into the description structs, resolving names through the shared tables in
// names_. Sequence calls KeyframeList and Track, Track calls itself for nested tracks, and both
// paths reach Channel, which may come back to Curve for an embedded curve. The methods share one
// pattern: Expect with the field table for that object, read the fields, then RejectUnread, so
// that call has to stay last. Code after a Fail relies on Fail not returning, as several lines go
// on to dereference a lookup that was just found missing.
class SequenceReader {
 public:
  // Keeps a reference to the tables instead of a copy, so they have to outlive the reader.
  explicit SequenceReader(const SequenceNames& names) : names_(names) {}

  // Serves the curves of the "animcurves" section, those a track owns and those embedded in a key.
  // It sets no name, because the data object holds none; LoadSequences fills that in for section
  // entries.
  CurveDescription Curve(JsonObject& data) {
    data.Expect(ProjectFields().curve_data);
    CurveDescription out;
    out.graphType = data.Int("graphType", 0);
    JsonArray channels = data.Array("channels");
    for (size_t i = 0; i < channels.size(); ++i) {
      JsonObject c = channels.ObjectAt(i);
      c.Expect(ProjectFields().curve_channels);
      CurveChannelDescription& channel = out.channels.emplace_back();
      channel.name = c.String("name");
      channel.function = CurveFunction(c);
      channel.iterations = c.Int("iterations", 16);
      JsonArray points = c.Array("points");
      for (size_t j = 0; j < points.size(); ++j) {
        JsonObject p = points.ObjectAt(j);
        p.Expect(ProjectFields().curve_points);
        // Float substitutes a default for an absent key, so the two mandatory coordinates are
        // tested with Has first; without this a point lacking "x" would quietly land at 0. The
        // tangents tx0 to ty1 are optional and stay 0.
        for (const char* key : {"x", "value"}) {
          if (!p.Has(key)) p.Fail(key, "missing field");
        }
        // Positional initialisation: the values have to follow the member order of the point
        // struct, x and value first, then the two tangent pairs.
        channel.points.push_back({p.Float("x", 0), p.Float("value", 0), p.Float("tx0", 0), p.Float("ty0", 0),
                                  p.Float("tx1", 0), p.Float("ty1", 0)});
        p.RejectUnread();
      }
      c.RejectUnread();
    }
    data.RejectUnread();
    return out;
  }

  // Reads the same layout for a "sequences" entry's "data" and for a sprite's own sequence. Only
  // "length" is mandatory at this level; the rest falls back to the defaults given here, and
  // absent lists stay empty.
  SequenceDescription Sequence(JsonObject& data) {
    data.Expect(ProjectFields().sequence_data);
    SequenceDescription out;
    out.playback = data.Int("playback", 0);
    out.playbackSpeed = data.Float("playbackSpeed", 30.0f);
    out.playbackSpeedType = static_cast<ImageSpeedType>(data.Int("playbackSpeedType", 0));
    if (!data.Has("length")) data.Fail("length", "missing field");
    out.length = data.Float("length", 0.0f);
    out.xorigin = data.Float("xorigin", 0.0f);
    out.yorigin = data.Float("yorigin", 0.0f);
    out.volume = data.Float("volume", 1.0f);
    out.width = data.Float("width", 0.0f);
    out.height = data.Float("height", 0.0f);
    if (auto events = data.OptionalObject("events")) out.events = KeyframeList(*events);
    if (auto tracks = data.OptionalArray("tracks")) {
      for (size_t i = 0; i < tracks->size(); ++i) {
        JsonObject t = tracks->ObjectAt(i);
        out.tracks.push_back(Track(t));
      }
    }
    if (auto pairs = data.OptionalArray("eventToFunction")) {
      for (size_t i = 0; i < pairs->size(); ++i) {
        JsonObject pair = pairs->ObjectAt(i);
        pair.Expect(ProjectFields().event_functions);
        if (!pair.Has("eventId")) pair.Fail("eventId", "missing field");
        const int32_t event = pair.Int("eventId", 0);
        // The key must be present, yet -1 is still a valid value for it, so a project has to state
        // "no function" explicitly.
        if (!pair.Has("scriptIndex")) pair.Fail("scriptIndex", "missing field");
        out.eventToFunction.emplace_back(event, Index(pair, "scriptIndex", names_.functions, "function"));
        pair.RejectUnread();
      }
    }
    if (auto moments = data.OptionalObject("moments")) out.moments = KeyframeList(*moments);
    data.RejectUnread();
    return out;
  }

  // Receives the whole entry, unlike Curve and Sequence, which receive its "data" object. It
  // therefore reads "name" itself and leaves the closing RejectUnread on the entry to
  // LoadSequences.
  TimelineDescription Timeline(JsonObject& entry) {
    entry.Expect(ProjectFields().timelines);
    TimelineDescription out;
    out.name = entry.String("name");
    JsonArray moments = entry.Array("moments");
    for (size_t i = 0; i < moments.size(); ++i) {
      JsonObject m = moments.ObjectAt(i);
      m.Expect(ProjectFields().moments);
      TimelineMomentDescription& moment = out.moments.emplace_back();
      if (!m.Has("moment")) m.Fail("moment", "missing field");
      moment.moment = m.Int("moment", 0);
      // Steps must rise strictly, so equal neighbours fail too: 0, 10, 25 is accepted, while 0,
      // 10, 10 fails at the third moment. The first moment has no predecessor and is not compared.
      if (i > 0 && moment.moment <= out.moments[i - 1].moment) {
        m.Fail("moment", "moments go in ascending order of step, one moment per step");
      }
      const std::string script = m.String("script");
      // Scripts are given by name only here; Index is not used, so a number or -1 for "none" is
      // not an option for a moment.
      const auto found = names_.functions.find(script);
      if (found == names_.functions.end()) m.Fail("script", "no function of the project's scripts is named " + Quoted(script));
      moment.scriptIndex = found->second;
      moment.name = script;
      m.RejectUnread();
    }
    return out;
  }

 private:
  // Accepts either form: "bezier" and the number 2 give the same result, and an absent field gives
  // 0, which is linear. Another text fails here instead of reaching Int, so the message can list
  // the accepted names.
  static int32_t CurveFunction(JsonObject& c) {
    if (const rapidjson::Value* v = c.Find("function"); v != nullptr && v->IsString()) {
      const std::string_view text(v->GetString(), v->GetStringLength());
      if (text == "linear") return 0;
      if (text == "catmullrom") return 1;
      if (text == "bezier") return 2;
      c.Fail("function", "expected \"linear\", \"catmullrom\", \"bezier\" or a number");
    }
    return c.Int("function", 0);
  }

  // A name of the given table or an archive-local index; -1 (none) when absent.
  static int32_t Index(JsonObject& where, std::string_view key, const Names& names, std::string_view kind) {
    // A string is looked up in the table, and anything else goes to Int. With a table holding
    // "hero" at 4, both "hero" and 4 return 4, an absent key returns -1, and -2 fails. A number is
    // not compared with the table's size.
    if (const rapidjson::Value* v = where.Find(key); v != nullptr && v->IsString()) {
      const auto found = names.find(std::string_view(v->GetString(), v->GetStringLength()));
      if (found == names.end()) where.Fail(key, "no " + std::string(kind) + " of the project is named " + Quoted(v->GetString()));
      return found->second;
    }
    const int32_t index = where.Int(key, -1);
    if (index < -1) where.Fail(key, "expected a name or an index, or -1 for none");
    return index;
  }

  // Shared by a track's "keyframes" and a sequence's "events" and "moments", which have the same
  // shape. An object without a "keyframes" array gives an empty list, not a failure.
  std::vector<KeyframeDescription> KeyframeList(JsonObject& list) {
    list.Expect(ProjectFields().keyframe_lists);
    std::vector<KeyframeDescription> out;
    if (auto keyframes = list.OptionalArray("keyframes")) {
      for (size_t i = 0; i < keyframes->size(); ++i) {
        JsonObject k = keyframes->ObjectAt(i);
        k.Expect(ProjectFields().keyframes);
        KeyframeDescription& keyframe = out.emplace_back();
        if (!k.Has("key")) k.Fail("key", "missing field");
        keyframe.key = k.Float("key", 0.0f);
        keyframe.length = k.Float("length", 1.0f);
        keyframe.stretch = k.Bool("stretch", false) ? 1 : 0;
        keyframe.disabled = k.Bool("disabled", false) ? 1 : 0;
        if (auto channels = k.OptionalArray("channels")) {
          for (size_t j = 0; j < channels->size(); ++j) {
            JsonObject c = channels->ObjectAt(j);
            keyframe.channels.push_back(Channel(c));
          }
        }
        k.RejectUnread();
      }
    }
    list.RejectUnread();
    return out;
  }

  // The "type" text selects a payload kind, and the payload decides which further fields are read.
  // Fields of another payload are not read, so they are left for RejectUnread at the end.
  KeyChannelDescription Channel(JsonObject& c) {
    c.Expect(ProjectFields().key_channels);
    KeyChannelDescription out;
    out.key = c.Int("key", 0);
    const std::string type = c.String("type");
    out.payload = KeyPayloadOfType(type);
    switch (out.payload) {
      case KeyPayload::None: c.Fail("type", "unknown keyframe type " + Quoted(type));
      case KeyPayload::AssetIndex:
        // Several key types share this payload and differ only in the table their names come from,
        // so the type text is compared again to choose it.
        if (type == "AssetSpriteKeyframe") out.assetIndex = Index(c, "assetIndex", names_.sprites, "sprite");
        if (type == "AssetInstanceKeyframe") out.assetIndex = Index(c, "assetIndex", names_.objects, "object");
        if (type == "AssetSequenceKeyframe") out.assetIndex = Index(c, "assetIndex", names_.sequences, "sequence");
        // The table passed is empty, so a string fails whatever it says and particle systems can
        // be given only by number.
        if (type == "AssetParticleSystemKeyframe") out.assetIndex = Index(c, "assetIndex", {}, "particle system");
        if (type == "CodeKeyframe") out.assetIndex = Index(c, "assetIndex", names_.functions, "function");
        break;
      case KeyPayload::Audio:
        out.soundIndex = Index(c, "soundIndex", names_.sounds, "sound");
        out.emitterIndex = c.Int("emitterIndex", -1);
        out.mode = c.Int("mode", 0);
        break;
      case KeyPayload::SpriteFrame: out.spriteFrameIndex = c.Int("spriteFrameIndex", 0); break;
      case KeyPayload::Text:
        out.text = c.OptionalString("text").value_or("");
        out.wrap = c.Bool("wrap", false);
        out.alignment = c.Int("alignment", 0);
        out.fontIndex = Index(c, "fontIndex", names_.fonts, "font");
        out.wrapMode = c.Int("wrapMode", 0);
        out.origin = c.Int("origin", 0);
        break;
      case KeyPayload::Events: {
        JsonArray events = c.Array("events");
        for (size_t i = 0; i < events.size(); ++i) out.events.push_back(events.StringAt(i));
        // Both event types store their list the same way; this flag is what tells them apart
        // afterwards, and only a moments key has its number of events checked.
        out.moment = type == "MomentsEventKeyframe";
        if (out.moment) {
          if (auto problem = MomentChannelProblem(out.events.size())) c.Fail("events", *problem);
        }
        break;
      }
      case KeyPayload::String: out.string = c.OptionalString("string").value_or(""); break;
      case KeyPayload::Bool: out.value = c.Bool("value", false); break;
      case KeyPayload::Colour:
        // The default is opaque white with all 32 bits set; the cast keeps the bit pattern, so
        // 0xFFFFFFFF is stored as -1 in the signed field.
        out.colour = static_cast<int32_t>(c.Colour("color", 0xFFFFFFFF));
        CurvePart(c, out);
        break;
      case KeyPayload::Real:
        out.realValue = c.Float("realValue", 0.0f);
        CurvePart(c, out);
        break;
    }
    c.RejectUnread();
    return out;
  }

  // An embedded curve ("embeddedAnimCurve", with "isCurveEmbedded" true unless given), else "curveIndex": a
  // curve of the project or an archive-local index.
  void CurvePart(JsonObject& c, KeyChannelDescription& out) {
    // The default follows the presence of the object, so a project normally omits the flag.
    // Setting it to false beside an object makes the key use "curveIndex", and setting it to true
    // without an object does the same.
    const bool embedded = c.Bool("isCurveEmbedded", c.Has("embeddedAnimCurve"));
    if (auto curve = c.OptionalObject("embeddedAnimCurve"); curve && embedded) {
      out.embeddedCurve = Curve(*curve);
      // Tested only on the embedded path, where two curve sources would otherwise compete for one
      // key.
      if (c.Has("curveIndex")) c.Fail("curveIndex", "a key with an embedded curve names no other curve");
    } else {
      out.curveIndex = Index(c, "curveIndex", names_.curves, "animation curve");
    }
  }

  // Reads one track and, through "tracks", its whole subtree by recursion. The model is looked up
  // first because it decides whether interpolation and keyframes are allowed further down.
  TrackDescription Track(JsonObject& t) {
    t.Expect(ProjectFields().tracks);
    TrackDescription out;
    out.modelName = t.String("modelName");
    const TrackModel model = TrackModelOf(out.modelName);
    if (!model.known) t.Fail("modelName", "unknown track model " + Quoted(out.modelName));
    out.name = t.OptionalString("name").value_or("");
    out.builtinName = t.Int("builtinName", 0);
    out.traits = t.Int("traits", 0);
    out.isCreationTrack = t.Bool("isCreationTrack", false);
    if (auto tags = t.OptionalArray("tags")) {
      for (size_t i = 0; i < tags->size(); ++i) {
        JsonObject tag = tags->ObjectAt(i);
        tag.Expect(ProjectFields().track_tags);
        TrackTagDescription& entry = out.tags.emplace_back();
        if (!tag.Has("uniqueTagTypeId")) tag.Fail("uniqueTagTypeId", "missing field");
        entry.type = tag.Int("uniqueTagTypeId", 0);
        // A linked track is read only for tags of type 0; for other types linkedTrack keeps its
        // initial value.
        if (entry.type == 0) {
          if (auto problem = TrackTagProblem(entry.type, tag.Has("linkedTrack"))) tag.Fail("linkedTrack", *problem);
          entry.linkedTrack = tag.Int("linkedTrack", -1);
        }
        tag.RejectUnread();
      }
    }
    if (auto owned = t.OptionalArray("ownedResourceModels")) {
      for (size_t i = 0; i < owned->size(); ++i) {
        JsonObject curve = owned->ObjectAt(i);
        out.ownedCurves.push_back(Curve(curve));
      }
    }
    if (auto tracks = t.OptionalArray("tracks")) {
      for (size_t i = 0; i < tracks->size(); ++i) {
        JsonObject sub = tracks->ObjectAt(i);
        out.tracks.push_back(Track(sub));
      }
    }
    // Has is tested before reading so that merely giving the field on a track that cannot
    // interpolate is an error, even with the value 0.
    if (t.Has("interpolation")) {
      if (!model.interpolation) t.Fail("interpolation", "only real, colour and audio-effect tracks interpolate");
      out.interpolation = t.Int("interpolation", 0);
    }
    if (auto keyframes = t.OptionalObject("keyframes")) {
      // The model is checked before the list is parsed, so a track that takes no keyframes reports
      // that and not some error inside them.
      if (auto problem = TrackKeyframesProblem(out.modelName)) t.Fail("keyframes", *problem);
      out.keyframes = KeyframeList(*keyframes);
    }
    t.RejectUnread();
    return out;
  }

  const SequenceNames& names_;
};

}  // namespace

// Runs ahead of the real read so that entries can refer to each other in either direction,
// including to ones later in the file. It is deliberately lenient: a missing section, a non-object
// entry or an entry without a string name is passed over, and LoadSequences reports bad entries
// when it reads them.
void CollectSectionNames(JsonObject& root, std::string_view section, Names& names) {
  const rapidjson::Value* list = root.Find(section);
  if (list == nullptr || !list->IsArray()) return;
  for (rapidjson::SizeType i = 0; i < list->Size(); ++i) {
    const rapidjson::Value& entry = (*list)[i];
    if (!entry.IsObject()) continue;
    const auto name = entry.FindMember("name");
    // The index is the position in the array, counting skipped entries: in [{"name":"a"}, 7,
    // {"name":"b"}], b gets 2. LoadSequences appends one description per entry in the same order,
    // which keeps these numbers matched to the written records. For a duplicate name, emplace
    // keeps the first index.
    if (name != entry.MemberEnd() && name->value.IsString()) names.emplace(name->value.GetString(), static_cast<int32_t>(i));
  }
}

SequenceDescription ReadSequenceDescription(JsonObject& data, const SequenceNames& names) {
  return SequenceReader(names).Sequence(data);
}

// The tables in `names` must be complete before this call, since sequences resolve curve names and
// the names of other sequences while being read. Nothing is written here; WriteSequences takes the
// result.
PackedSequences LoadSequences(JsonObject& root, const SequenceNames& names, const SequenceNameClaim& claim) {
  PackedSequences out;
  SequenceReader reader(names);
  // Curves and sequences: {name, data}; timelines: {name, moments}.
  const auto entries = [&](std::string_view section, std::string what, auto read) {
    auto list = root.OptionalArray(section);
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
      JsonObject entry = list->ObjectAt(i);
      entry.Expect(section == "animcurves" ? ProjectFields().curve_entries
                   : section == "sequences" ? ProjectFields().sequence_entries
                                            : ProjectFields().timelines);
      const std::string name = entry.String("name");
      if (name.empty()) entry.Fail("name", "a name may not be empty");
      // Claimed before the body is read, so a name conflict is reported ahead of errors inside the
      // entry.
      claim(name, what + " " + Quoted(name), entry, "name");
      read(entry, name);
      // Comes after the callback because "data" or "moments" is read there; any earlier, those
      // keys would still count as unread.
      entry.RejectUnread();
    }
  };
  entries("animcurves", "animation curve", [&](JsonObject& entry, const std::string& name) {
    JsonObject data = entry.Object("data");
    CurveDescription& curve = out.curves.emplace_back(reader.Curve(data));
    curve.name = name;
  });
  entries("sequences", "sequence", [&](JsonObject& entry, const std::string& name) {
    JsonObject data = entry.Object("data");
    SequenceDescription& sequence = out.sequences.emplace_back(reader.Sequence(data));
    sequence.name = name;
  });
  entries("timelines", "timeline",
          [&](JsonObject& entry, const std::string&) { out.timelines.push_back(reader.Timeline(entry)); });
  return out;
}

// An empty section produces no chunk at all, not a chunk with zero records. The order is fixed:
// curves, then sequences, then timelines.
void WriteSequences(WAD& wad, const PackedSequences& packed) {
  if (!packed.curves.empty()) WriteAnimCurvesChunk(wad, packed.curves);
  if (!packed.sequences.empty()) WriteSequencesChunk(wad, packed.sequences);
  if (!packed.timelines.empty()) WriteTimelinesChunk(wad, packed.timelines);
}

}  // namespace zt

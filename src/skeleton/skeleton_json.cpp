// The skeleton description reader: JSON into SkeletonData, every reference checked as it is read.
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "skeleton/skeleton.h"
#include "skeleton/skeleton_timelines.h"

namespace zt::skeleton {
namespace {

using Value = rapidjson::Value;

// A malformed or inconsistent description; caught at the reader's boundary.
struct BadData : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Ends the reading: the exception goes up to ReadSkeletonData, which turns it into an error text.
// Being noreturn, it may stand where a value would otherwise have to be returned.
[[noreturn]] void Bad(const std::string& why) { throw BadData(why); }

// A JSON number as a float; one past float's range is damage (the conversion itself would be undefined).
float AsFloat(const Value& v, std::string_view what) {
  const double d = v.GetDouble();
  // The comparison is written in the negative so that NaN, which fails every comparison, is
  // refused as well.
  if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) {
    Bad(std::string(what) + " holds a number out of range");
  }
  return static_cast<float>(d);
}

// A missing member gives the fallback, but one of the wrong type, null included, is an error.
// Callers must pass a JSON object.
float GetFloat(const Value& obj, const char* key, float fallback) {
  const auto it = obj.FindMember(key);
  if (it == obj.MemberEnd()) return fallback;
  if (!it->value.IsNumber()) Bad(std::string("\"") + key + "\" is not a number");
  return AsFloat(it->value, key);
}

int GetInt(const Value& obj, const char* key, int fallback) {
  const auto it = obj.FindMember(key);
  if (it == obj.MemberEnd()) return fallback;
  // A number written as 3.0 is parsed as a double and refused here, as is one outside 32 bits.
  if (!it->value.IsInt()) Bad(std::string("\"") + key + "\" is not an integer");
  return it->value.GetInt();
}

// Unlike the number readers, this takes null for a missing member. The explicit length keeps any
// zero characters inside the string.
std::string GetString(const Value& obj, const char* key, const std::string& fallback) {
  const auto it = obj.FindMember(key);
  if (it == obj.MemberEnd() || it->value.IsNull()) return fallback;
  if (!it->value.IsString()) Bad(std::string("\"") + key + "\" is not a string");
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

// Tells absent from wrong: null means the member is not there, while a member that fails the type
// test raises an error. The result points into the JSON document and lives only as long as it
// does.
const Value* GetMember(const Value& obj, const char* key, bool (Value::*is)() const, const char* what) {
  const auto it = obj.FindMember(key);
  if (it == obj.MemberEnd()) return nullptr;
  if (!(it->value.*is)()) Bad(std::string("\"") + key + "\" is not " + what);
  return &it->value;
}
const Value* GetArray(const Value& obj, const char* key) { return GetMember(obj, key, &Value::IsArray, "an array"); }
const Value* GetObject(const Value& obj, const char* key) {
  return GetMember(obj, key, &Value::IsObject, "an object");
}

// The value of the two hex digits at i and i + 1, which the caller must know to exist. "7F" gives
// 7 * 16 + 15 = 127.
int HexByte(const std::string& s, size_t i) {
  auto digit = [&](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    Bad("bad colour \"" + s + "\"");
  };
  return digit(s[i]) * 16 + digit(s[i + 1]);
}

// "RRGGBBAA", or "RRGGBB" with alpha 1.
Colour ParseColour(const std::string& s) {
  // The length is checked before any digit is read, since HexByte does not look at the size.
  // "FF800080" gives red 1, green 128/255, blue 0 and alpha 128/255.
  if (s.size() != 8 && s.size() != 6) Bad("bad colour \"" + s + "\"");
  Colour c;
  c.r = static_cast<float>(HexByte(s, 0)) / 255.0f;
  c.g = static_cast<float>(HexByte(s, 2)) / 255.0f;
  c.b = static_cast<float>(HexByte(s, 4)) / 255.0f;
  c.a = s.size() == 8 ? static_cast<float>(HexByte(s, 6)) / 255.0f : 1.0f;
  return c;
}

std::vector<float> FloatArray(const Value& a, const char* what) {
  std::vector<float> out;
  out.reserve(a.Size());
  for (const Value& v : a.GetArray()) {
    if (!v.IsNumber()) Bad(std::string(what) + " holds a non-number");
    out.push_back(AsFloat(v, what));
  }
  return out;
}

// Fills one SkeletonData. The steps depend on each other through name lookups: slots need bones,
// skins need slots and constraints, animations need all of these and the events. ReadSkeletonData
// calls them in that order.
struct Reader {
  // Attachments keep pointers to this atlas and to its regions, so it must outlive the finished
  // data.
  const Atlas& atlas;
  SkeletonData& data;

  void ReadBones(const Value& bones) {
    for (const Value& b : bones.GetArray()) {
      if (!b.IsObject()) Bad("a bone is not an object");
      BoneData bd;
      // The index is the bone's position in the list, taken before it is appended.
      bd.index = static_cast<int>(data.bones.size());
      bd.name = GetString(b, "name", "");
      if (bd.name.empty()) Bad("a bone has no name");
      if (data.FindBone(bd.name) >= 0) Bad("bone \"" + bd.name + "\" is named twice");
      const std::string parent = GetString(b, "parent", "");
      if (!parent.empty()) {
        bd.parent = data.FindBone(parent);
        // Parents are looked up among the bones already read, so a parent's index is lower than
        // its child's. That rules out cycles and lets one forward pass meet parents first.
        if (bd.parent < 0) Bad("bone \"" + bd.name + "\": no parent bone \"" + parent + "\" before it");
      } else if (!data.bones.empty()) {
        Bad("bone \"" + bd.name + "\" has no parent: only the first bone is the root");
      }
      bd.length = GetFloat(b, "length", 0);
      bd.x = GetFloat(b, "x", 0);
      bd.y = GetFloat(b, "y", 0);
      bd.rotation = GetFloat(b, "rotation", 0);
      // Scales default to 1 and the other numbers to 0, so a bone that gives only a name has no
      // effect on its children.
      bd.scale_x = GetFloat(b, "scaleX", 1);
      bd.scale_y = GetFloat(b, "scaleY", 1);
      bd.shear_x = GetFloat(b, "shearX", 0);
      bd.shear_y = GetFloat(b, "shearY", 0);
      const std::string mode = GetString(b, "transform", "normal");
      // A name's position in this list becomes the TransformMode value, so the list must stay in
      // the enum's order.
      static constexpr const char* kModes[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                               "noScaleOrReflection"};
      const auto found = std::find_if(std::begin(kModes), std::end(kModes), [&](const char* m) { return mode == m; });
      if (found == std::end(kModes)) Bad("bone \"" + bd.name + "\": unknown transform \"" + mode + "\"");
      bd.transform_mode = static_cast<TransformMode>(found - std::begin(kModes));
      data.bones.push_back(std::move(bd));
    }
  }

  void ReadSlots(const Value& slots) {
    for (const Value& s : slots.GetArray()) {
      if (!s.IsObject()) Bad("a slot is not an object");
      SlotData sd;
      sd.index = static_cast<int>(data.slots.size());
      sd.name = GetString(s, "name", "");
      if (sd.name.empty()) Bad("a slot has no name");
      if (data.FindSlot(sd.name) >= 0) Bad("slot \"" + sd.name + "\" is named twice");
      const std::string bone = GetString(s, "bone", "");
      sd.bone = data.FindBone(bone);
      // A slot with no "bone" ends here too: the empty name matches no bone, because ReadBones
      // refuses empty names.
      if (sd.bone < 0) Bad("slot \"" + sd.name + "\": no bone \"" + bone + "\"");
      sd.colour = ParseColour(GetString(s, "color", "FFFFFFFF"));
      const std::string dark = GetString(s, "dark", "");
      if (!dark.empty()) {
        // Also decides whether animations may use an rgba2 timeline on this slot.
        sd.has_dark = true;
        sd.dark = ParseColour(dark);
      }
      // Only stored for now, as skins are read later. CheckSetupAttachments verifies it.
      sd.attachment_name = GetString(s, "attachment", "");
      const std::string blend = GetString(s, "blend", "normal");
      // The blend name is matched exactly; a missing one means normal, and an unknown one is an
      // error and gets no default.
      if (blend == "normal") sd.blend = BlendMode::Normal;
      else if (blend == "additive") sd.blend = BlendMode::Additive;
      else if (blend == "multiply") sd.blend = BlendMode::Multiply;
      else if (blend == "screen") sd.blend = BlendMode::Screen;
      else Bad("slot \"" + sd.name + "\": unknown blend \"" + blend + "\"");
      data.slots.push_back(std::move(sd));
    }
  }

  // Plain vertices (two floats a vertex) or weighted ones; checks bone indices and the count.
  void ReadVertices(const Value& att, VertexAttachment& va, int vertex_count) {
    const Value* verts = GetArray(att, "vertices");
    if (!verts) Bad("attachment \"" + va.name + "\" has no vertices");
    std::vector<float> v = FloatArray(*verts, "vertices");
    // Counts floats, x and y for each vertex, in both layouts.
    va.world_vertices_length = vertex_count * 2;
    // The length alone tells the layouts apart. A weighted vertex takes at least five floats, a
    // count and one group of four, so weighted data can never be exactly two floats a vertex.
    if (static_cast<int>(v.size()) == vertex_count * 2) {
      va.vertices = std::move(v);
      return;
    }
    size_t i = 0;
    // Each weighted vertex is a bone count followed by that many groups of bone index, x, y and
    // weight. The output is split: bones receives the count and the indices, vertices receives x,
    // y and weight. A vertex on two bones takes 9 floats and adds 3 entries to bones and 6 to
    // vertices.
    for (int k = 0; k < vertex_count; ++k) {
      if (i >= v.size()) Bad("attachment \"" + va.name + "\": weighted vertices end early");
      const float nf = v[i++];
      // Range first: a float past int's range (or NaN) must not be converted.
      if (!(nf >= 1.0f && nf <= static_cast<float>(v.size())) || nf != std::floor(nf))
        Bad("attachment \"" + va.name + "\": bad weight count");
      const int n = static_cast<int>(nf);
      va.bones.push_back(n);
      for (int j = 0; j < n; ++j) {
        // The whole group of four must be present before any part of it is read.
        if (i + 4 > v.size()) Bad("attachment \"" + va.name + "\": weighted vertices end early");
        // Range and wholeness are tested on the float, so the conversion to int below is exact and
        // the index lies within data.bones.
        if (!(v[i] >= 0.0f && v[i] < static_cast<float>(data.bones.size())) || v[i] != std::floor(v[i]))
          Bad("attachment \"" + va.name + "\": bad bone index in its weights");
        const int bone = static_cast<int>(v[i]);
        const float weight = v[i + 3];
        if (!std::isfinite(weight)) Bad("attachment \"" + va.name + "\": bad weight");
        va.bones.push_back(bone);
        va.vertices.insert(va.vertices.end(), {v[i + 1], v[i + 2], weight});
        i += 4;
      }
    }
    // Floats left over mean the count and the data disagree, even though every vertex could be
    // read.
    if (i != v.size()) Bad("attachment \"" + va.name + "\": vertices do not match its vertex count");
  }

  // Builds one attachment according to its "type", region when none is given. Regions and meshes
  // must find their image in the atlas; bounding boxes and clipping shapes have only vertices.
  std::shared_ptr<Attachment> ReadAttachment(const std::string& key, const Value& att, int slot) {
    if (!att.IsObject()) Bad("attachment \"" + key + "\" is not an object");
    // The key names the attachment; "path" (or "name") names its atlas region.
    const std::string& name = key;
    // The fallbacks are nested: path, then name, then the key. The inner call runs in any case, so
    // a "name" that is not a string is an error even beside a valid "path".
    const std::string path = GetString(att, "path", GetString(att, "name", key));
    const std::string type = GetString(att, "type", "region");
    if (type == "region") {
      auto r = std::make_shared<RegionAttachment>(name);
      r->path = path;
      r->x = GetFloat(att, "x", 0);
      r->y = GetFloat(att, "y", 0);
      r->rotation = GetFloat(att, "rotation", 0);
      r->scale_x = GetFloat(att, "scaleX", 1);
      r->scale_y = GetFloat(att, "scaleY", 1);
      r->width = GetFloat(att, "width", 32);
      r->height = GetFloat(att, "height", 32);
      r->colour = ParseColour(GetString(att, "color", "FFFFFFFF"));
      r->region = atlas.FindRegion(r->path);
      // A missing image fails the whole reading, so a region attachment in finished data has its
      // region set.
      if (!r->region) Bad("region \"" + r->path + "\" is not in the atlas");
      r->atlas = &atlas;
      // Comes after the placement, size and region are filled in.
      r->UpdateOffsets();
      return r;
    }
    if (type == "mesh") {
      auto m = std::make_shared<MeshAttachment>(name);
      m->path = path;
      m->colour = ParseColour(GetString(att, "color", "FFFFFFFF"));
      const Value* uvs = GetArray(att, "uvs");
      const Value* tris = GetArray(att, "triangles");
      if (!uvs || !tris) Bad("mesh \"" + name + "\" needs uvs and triangles");
      m->region_uvs = FloatArray(*uvs, "uvs");
      // The uvs come in pairs and fix the mesh's vertex count, which the vertices and triangles
      // are then checked against.
      if (m->region_uvs.size() % 2 != 0 || m->region_uvs.empty()) Bad("mesh \"" + name + "\": odd uvs");
      const int count = static_cast<int>(m->region_uvs.size() / 2);
      // Triangle indices are stored in 16 bits, and this limit makes each index below count fit.
      if (count > 65535) Bad("mesh \"" + name + "\": too many vertices");
      ReadVertices(att, *m, count);
      if (tris->Size() % 3 != 0) Bad("mesh \"" + name + "\": triangles not a multiple of 3");
      for (const Value& t : tris->GetArray()) {
        // The index is checked as an int before it is narrowed to 16 bits.
        if (!t.IsInt() || t.GetInt() < 0 || t.GetInt() >= count) Bad("mesh \"" + name + "\": bad triangle index");
        m->triangles.push_back(static_cast<uint16_t>(t.GetInt()));
      }
      // The description gives the hull in vertices; it is stored doubled, as a count of
      // coordinates. Without a "hull" all vertices belong to it.
      m->hull_length = GetInt(att, "hull", count) * 2;
      m->region = atlas.FindRegion(m->path);
      if (!m->region) Bad("region \"" + m->path + "\" is not in the atlas");
      m->atlas = &atlas;
      // Runs once the region and the region-relative uvs are both in place.
      m->UpdateUVs();
      return m;
    }
    // Both kinds share the vertex reading; a clipping shape may also name the slot where it ends.
    if (type == "boundingbox" || type == "clipping") {
      std::shared_ptr<VertexAttachment> va;
      if (type == "clipping") {
        auto c = std::make_shared<ClippingAttachment>(name);
        const std::string end = GetString(att, "end", "");
        if (!end.empty()) {
          // Slots are complete by now, so the end slot may come anywhere in the list. Without an
          // "end" the field keeps its default.
          c->end_slot = data.FindSlot(end);
          if (c->end_slot < 0) Bad("clipping \"" + name + "\": no end slot \"" + end + "\"");
        }
        va = c;
      } else {
        va = std::make_shared<BoundingBoxAttachment>(name);
      }
      const int count = GetInt(att, "vertexCount", -1);
      // There are no uvs to count here, so vertexCount must be given. The fallback of -1 makes a
      // missing one fail this test, and fewer than three points enclose no area.
      if (count < 3) Bad("attachment \"" + name + "\" needs a vertexCount of at least 3");
      ReadVertices(att, *va, count);
      return va;
    }
    (void)slot;
    Bad("attachment \"" + name + "\": unknown type \"" + type + "\"");
  }

  // Serves both the root, which declares the constraints, and each skin, which refers to them.
  // Entries may be plain names or objects. Only the names are kept, and the three kinds share one
  // list.
  void ReadConstraintNames(const Value& root, std::vector<std::string>& out) {
    for (const char* key : {"ik", "transform", "path"}) {
      const Value* list = GetArray(root, key);
      if (!list) continue;
      for (const Value& c : list->GetArray()) {
        if (c.IsString()) out.emplace_back(c.GetString(), c.GetStringLength());
        else if (c.IsObject()) out.push_back(GetString(c, "name", ""));
        else Bad(std::string("a \"") + key + "\" entry is neither a name nor an object");
      }
    }
  }

  // Reads each skin as a map from slot and key to attachment. The slot names and the root's
  // constraint names must have been read before.
  void ReadSkins(const Value& skins) {
    for (const Value& s : skins.GetArray()) {
      if (!s.IsObject()) Bad("a skin is not an object");
      auto skin = std::make_unique<Skin>();
      skin->name = GetString(s, "name", "");
      if (skin->name.empty()) Bad("a skin has no name");
      if (data.FindSkin(skin->name)) Bad("skin \"" + skin->name + "\" is named twice");
      ReadConstraintNames(s, skin->constraints);
      // A skin may only list constraints that the root declares.
      for (const std::string& c : skin->constraints)
        if (std::find(data.constraints.begin(), data.constraints.end(), c) == data.constraints.end())
          Bad("skin \"" + skin->name + "\": no constraint \"" + c + "\"");
      if (const Value* atts = GetObject(s, "attachments")) {
        for (const auto& slot_entry : atts->GetObject()) {
          const std::string slot_name = slot_entry.name.GetString();
          const int slot = data.FindSlot(slot_name);
          if (slot < 0) Bad("skin \"" + skin->name + "\": no slot \"" + slot_name + "\"");
          // GetObject may be called only on an object, so the type is tested before the loop below
          // opens the entry.
          if (!slot_entry.value.IsObject()) Bad("skin \"" + skin->name + "\": slot entry is not an object");
          for (const auto& a : slot_entry.value.GetObject()) {
            const std::string key = a.name.GetString();
            // The key inside the slot entry is the name that slots and animations use to ask for
            // the attachment.
            skin->Set(slot, key, ReadAttachment(key, a.value, slot));
          }
        }
      }
      data.skins.push_back(std::move(skin));
    }
    // The default skin may stand anywhere in the list. If none has that name, default_skin is left
    // as it was.
    for (auto& skin : data.skins)
      if (skin->name == "default") data.default_skin = skin.get();
  }

  // Slots are read before skins, so their setup attachments can be checked only now. It is enough
  // that one skin holds the name for that slot, since skins may each supply a different part.
  void CheckSetupAttachments() {
    for (const SlotData& sd : data.slots) {
      if (sd.attachment_name.empty()) continue;
      bool found = false;
      for (auto& skin : data.skins) found = found || skin->Get(sd.index, sd.attachment_name);
      if (!found) Bad("slot \"" + sd.name + "\": no skin holds its attachment \"" + sd.attachment_name + "\"");
    }
  }

  // The member name is the event's name, and its values are the defaults for animation frames that
  // give none of their own. Animations keep pointers to these entries, so all events must be read
  // before the first animation.
  void ReadEvents(const Value& events) {
    for (const auto& e : events.GetObject()) {
      if (!e.value.IsObject()) Bad("an event is not an object");
      EventData ed;
      ed.name = e.name.GetString();
      ed.int_value = GetInt(e.value, "int", 0);
      ed.float_value = GetFloat(e.value, "float", 0);
      ed.string_value = GetString(e.value, "string", "");
      data.events.push_back(std::move(ed));
    }
  }

  // ---- Animations -----------------------------------------------------------------------------------------

  static Curve ReadCurve(const Value& frame, int channels) {
    Curve c;
    const auto it = frame.FindMember("curve");
    if (it == frame.MemberEnd()) return c;
    if (it->value.IsString() && std::string(it->value.GetString()) == "stepped") {
      c.kind = Curve::Stepped;
      return c;
    }
    if (!it->value.IsArray()) Bad("a curve is neither \"stepped\" nor an array");
    std::vector<float> p = FloatArray(it->value, "curve");
    // A single set of four is repeated for each channel, so a translate frame may give 4 values
    // for x and y together or 8 for them separately.
    if (p.size() == 4 && channels > 1) {
      for (int k = 1; k < channels; ++k) p.insert(p.end(), p.begin(), p.begin() + 4);
    }
    if (p.size() != static_cast<size_t>(4 * channels)) Bad("a curve has the wrong number of values");
    // Values alternate between time and height, and the step of 2 checks the times alone. Times
    // within 0..1 keep the curve from turning back, which the search in Curve::Percent relies on.
    // Heights are free, so a curve may overshoot.
    for (size_t k = 0; k < p.size(); k += 2)
      if (p[k] < 0 || p[k] > 1) Bad("a curve's control times lie outside 0..1");
    c.kind = Curve::Bezier;
    c.points = std::move(p);
    return c;
  }

  // A missing time counts as 0, which passes only while the previous time is 0 as well. Equal
  // times are allowed. The ascending order is what the binary search in FrameIndex needs.
  static float ReadTime(const Value& frame, float previous) {
    const float t = GetFloat(frame, "time", 0);
    if (!std::isfinite(t) || t < 0 || t < previous) Bad("frame times must be finite, >= 0 and ascending");
    return t;
  }

  // Reads frames of a numeric timeline; `read` fills the channels of one frame.
  template <class Fill>
  void ReadCurveFrames(const Value& frames, CurveTimeline& tl, Fill read) {
    // Sample reads the first frame without asking whether there is one, so an empty timeline is
    // refused here.
    if (!frames.IsArray() || frames.Empty()) Bad("a timeline is not a non-empty array");
    float last = 0;
    for (const Value& f : frames.GetArray()) {
      if (!f.IsObject()) Bad("a frame is not an object");
      last = ReadTime(f, last);
      tl.times.push_back(last);
      const size_t at = tl.values.size();
      // The new floats start at zero. The pointer handed to read is good for this call only,
      // because the next resize may move the values.
      tl.values.resize(at + static_cast<size_t>(tl.channels));
      read(f, &tl.values[at]);
      // Each frame adds one time, one curve and one set of channel values, which keeps the three
      // lists in step.
      tl.curves.push_back(ReadCurve(f, tl.channels));
    }
  }

  // Builds the animation in a local object and appends it at the end, after every name in it has
  // been resolved to an index or pointer. Unknown timeline names are errors.
  void ReadAnimation(const std::string& name, const Value& a) {
    if (!a.IsObject()) Bad("animation \"" + name + "\" is not an object");
    Animation anim;
    anim.name = name;
    if (const Value* bones = GetObject(a, "bones")) {
      for (const auto& be : bones->GetObject()) {
        const int bone = data.FindBone(be.name.GetString());
        if (bone < 0) Bad("animation \"" + name + "\": no bone \"" + be.name.GetString() + "\"");
        if (!be.value.IsObject()) Bad("animation \"" + name + "\": bone entry is not an object");
        for (const auto& te : be.value.GetObject()) {
          const std::string kind = te.name.GetString();
          std::unique_ptr<CurveTimeline> tl;
          if (kind == "rotate") {
            tl = std::make_unique<CurveTimeline>(TimelineKind::Rotate, bone, 1);
            ReadCurveFrames(te.value, *tl, [](const Value& f, float* v) { v[0] = GetFloat(f, "value", 0); });
          } else if (kind == "translate" || kind == "scale" || kind == "shear") {
            const TimelineKind k = kind == "translate" ? TimelineKind::Translate
                                   : kind == "scale"   ? TimelineKind::Scale
                                                       : TimelineKind::Shear;
            // A missing coordinate must leave the setup pose unchanged. Scale is multiplied onto
            // the setup value, so that takes a 1; translation and shear are added, so it takes a
            // 0.
            const float d = k == TimelineKind::Scale ? 1.0f : 0.0f;
            tl = std::make_unique<CurveTimeline>(k, bone, 2);
            ReadCurveFrames(te.value, *tl, [d](const Value& f, float* v) {
              v[0] = GetFloat(f, "x", d);
              v[1] = GetFloat(f, "y", d);
            });
          } else {
            Bad("animation \"" + name + "\": unknown bone timeline \"" + kind + "\"");
          }
          anim.timelines.push_back(std::move(tl));
        }
      }
    }
    // The slot timelines read here are attachment switches and colours; deforms have a section of
    // their own because they are also grouped by skin.
    if (const Value* slots = GetObject(a, "slots")) {
      for (const auto& se : slots->GetObject()) {
        const int slot = data.FindSlot(se.name.GetString());
        if (slot < 0) Bad("animation \"" + name + "\": no slot \"" + se.name.GetString() + "\"");
        if (!se.value.IsObject()) Bad("animation \"" + name + "\": slot entry is not an object");
        for (const auto& te : se.value.GetObject()) {
          const std::string kind = te.name.GetString();
          if (kind == "attachment") {
            auto tl = std::make_unique<AttachmentTimeline>(TimelineKind::Attachment, slot);
            // This timeline does not go through ReadCurveFrames, so it makes the same check for
            // itself.
            if (!te.value.IsArray() || te.value.Empty()) Bad("an attachment timeline is empty");
            float last = 0;
            for (const Value& f : te.value.GetArray()) {
              if (!f.IsObject()) Bad("a frame is not an object");
              last = ReadTime(f, last);
              tl->times.push_back(last);
              const std::string att = GetString(f, "name", "");
              // A frame without a name is legal and hides the slot's attachment. A given name must
              // exist for this slot in at least one skin.
              if (!att.empty()) {
                bool found = false;
                for (auto& skin : data.skins) found = found || skin->Get(slot, att);
                if (!found) Bad("animation \"" + name + "\": no skin holds \"" + att + "\" for its slot");
              }
              tl->names.push_back(att);
            }
            anim.timelines.push_back(std::move(tl));
          } else if (kind == "rgba") {
            auto tl = std::make_unique<CurveTimeline>(TimelineKind::Rgba, slot, 4);
            ReadCurveFrames(te.value, *tl, [](const Value& f, float* v) {
              const Colour c = ParseColour(GetString(f, "color", "FFFFFFFF"));
              v[0] = c.r, v[1] = c.g, v[2] = c.b, v[3] = c.a;
            });
            anim.timelines.push_back(std::move(tl));
          } else if (kind == "rgba2") {
            // Without this check the timeline would animate a dark colour the slot does not
            // declare.
            if (!data.slots[static_cast<size_t>(slot)].has_dark)
              Bad("animation \"" + name + "\": an rgba2 timeline on a slot without a dark colour");
            auto tl = std::make_unique<CurveTimeline>(TimelineKind::Rgba2, slot, 7);
            ReadCurveFrames(te.value, *tl, [](const Value& f, float* v) {
              const Colour l = ParseColour(GetString(f, "light", "FFFFFFFF"));
              const Colour d = ParseColour(GetString(f, "dark", "000000"));
              // An alpha given with the dark colour is dropped, as only seven channels exist.
              v[0] = l.r, v[1] = l.g, v[2] = l.b, v[3] = l.a, v[4] = d.r, v[5] = d.g, v[6] = d.b;
            });
            anim.timelines.push_back(std::move(tl));
          } else {
            Bad("animation \"" + name + "\": unknown slot timeline \"" + kind + "\"");
          }
        }
      }
    }
    // Nested by skin, then slot, then attachment, because the same slot and name can mean a
    // different mesh in each skin.
    if (const Value* deform = GetObject(a, "deform")) {
      for (const auto& ske : deform->GetObject()) {
        const Skin* skin = data.FindSkin(ske.name.GetString());
        if (!skin) Bad("animation \"" + name + "\": no skin \"" + ske.name.GetString() + "\"");
        if (!ske.value.IsObject()) Bad("a deform skin entry is not an object");
        for (const auto& se : ske.value.GetObject()) {
          const int slot = data.FindSlot(se.name.GetString());
          if (slot < 0) Bad("animation \"" + name + "\": no slot \"" + se.name.GetString() + "\"");
          if (!se.value.IsObject()) Bad("a deform slot entry is not an object");
          for (const auto& ae : se.value.GetObject()) {
            const Attachment* att = skin->Get(slot, ae.name.GetString());
            // Only these three types have vertices to move. The test also makes the cast below
            // valid, so a new vertex type must be added here before it can be deformed.
            if (!att || (att->type != AttachmentType::Mesh && att->type != AttachmentType::BoundingBox &&
                         att->type != AttachmentType::Clipping))
              Bad("animation \"" + name + "\": no vertex attachment \"" + ae.name.GetString() + "\" to deform");
            const auto* va = static_cast<const VertexAttachment*>(att);
            const int length = va->DeformLength();
            // Every float of the deform is a channel of its own, so a frame holds length values.
            auto tl = std::make_unique<DeformTimeline>(slot, va, length);
            ReadCurveFrames(ae.value, *tl, [&](const Value& f, float* v) {
              // A frame lists only the stretch that moves and the rest stays at zero offset. With
              // a length of 8, an offset of 2 and four values, floats 2 to 5 are set. A frame
              // without "vertices" returns to the undeformed shape.
              std::fill(v, v + length, 0.0f);
              const Value* vs = GetArray(f, "vertices");
              if (!vs) return;
              const int offset = GetInt(f, "offset", 0);
              const std::vector<float> vals = FloatArray(*vs, "vertices");
              if (offset < 0 || offset + static_cast<int>(vals.size()) > length)
                Bad("animation \"" + name + "\": deform vertices run past the attachment");
              std::copy(vals.begin(), vals.end(), v + offset);
            });
            // Deform curves share one channel's curve across every vertex.
            for (Curve& c : tl->curves)
              if (c.kind == Curve::Bezier) c.points.resize(4);
            anim.timelines.push_back(std::move(tl));
          }
        }
      }
    }
    if (const Value* order = GetArray(a, "drawOrder")) {
      auto tl = std::make_unique<DrawOrderTimeline>();
      float last = 0;
      const int n = static_cast<int>(data.slots.size());
      for (const Value& f : order->GetArray()) {
        if (!f.IsObject()) Bad("a frame is not an object");
        last = ReadTime(f, last);
        tl->times.push_back(last);
        std::vector<int> draw;
        // A frame without "offsets" stores an empty order, which Apply takes as the setup order.
        if (const Value* offsets = GetArray(f, "offsets")) {
          // Each listed slot moves by its offset; the unlisted keep their order in the gaps left.
          draw.assign(static_cast<size_t>(n), -1);
          std::vector<int> unchanged;
          int original = 0;
          // With four slots and slot 1 moved by +2: slot 0 goes to unchanged, slot 1 lands at
          // place 3, then slots 2 and 3 go to unchanged. Filling the gaps gives 0, 2, 3, 1.
          for (const Value& o : offsets->GetArray()) {
            if (!o.IsObject()) Bad("a draw-order offset is not an object");
            const int slot = data.FindSlot(GetString(o, "slot", ""));
            if (slot < 0) Bad("animation \"" + name + "\": draw order names no slot");
            // original has already passed each slot handled so far, so this refuses a slot listed
            // twice as well as one out of order. The loop below depends on it, as it counts
            // upwards until it meets slot.
            if (slot < original) Bad("animation \"" + name + "\": draw-order offsets out of slot order");
            while (original != slot) unchanged.push_back(original++);
            const int to = original + GetInt(o, "offset", 0);
            // -1 marks a free place, so two slots sent to the same place are caught here.
            if (to < 0 || to >= n || draw[static_cast<size_t>(to)] != -1)
              Bad("animation \"" + name + "\": draw-order offset out of range");
            draw[static_cast<size_t>(to)] = original++;
          }
          while (original < n) unchanged.push_back(original++);
          // Fills from the back, so unchanged is used up from its end and keeps its order. Each
          // slot is either placed or in unchanged, so there are exactly as many gaps as entries
          // and u does not run below 0.
          for (int i = n - 1, u = static_cast<int>(unchanged.size()) - 1; i >= 0; --i)
            if (draw[static_cast<size_t>(i)] == -1) draw[static_cast<size_t>(i)] = unchanged[static_cast<size_t>(u--)];
        }
        tl->orders.push_back(std::move(draw));
      }
      anim.timelines.push_back(std::move(tl));
    }
    if (const Value* events = GetArray(a, "events")) {
      auto tl = std::make_unique<EventTimeline>();
      float last = 0;
      for (const Value& f : events->GetArray()) {
        if (!f.IsObject()) Bad("an event frame is not an object");
        last = ReadTime(f, last);
        const std::string en = GetString(f, "name", "");
        // The pointer is kept in the event, so data.events must not change after this.
        const EventData* ed = data.FindEvent(en);
        if (!ed) Bad("animation \"" + name + "\": no event \"" + en + "\"");
        Event e;
        e.data = ed;
        e.time = last;
        // A value the frame leaves out is taken from the event's definition.
        e.int_value = GetInt(f, "int", ed->int_value);
        e.float_value = GetFloat(f, "float", ed->float_value);
        // The string is not copied from the definition: has_string tells whether the frame brought
        // its own, which may be empty.
        if (f.HasMember("string")) {
          e.string_value = GetString(f, "string", "");
          e.has_string = true;
        }
        // The times are kept a second time outside the events so that the duration below can be
        // worked out the same way for all timelines.
        tl->times.push_back(last);
        tl->events.push_back(std::move(e));
      }
      anim.timelines.push_back(std::move(tl));
    }
    // Times ascend, so the last one is each timeline's latest. An event or attachment switch after
    // the last pose frame lengthens the animation too. A draw-order or event list may be empty,
    // hence the test.
    for (const auto& tl : anim.timelines)
      if (!tl->times.empty()) anim.duration = std::max(anim.duration, tl->times.back());
    data.animations.push_back(std::move(anim));
  }
};

}  // namespace

// Returns the finished data, or null with the reason in *error if error is not null. On success
// *error is left alone. The text needs no terminating zero, since its length is passed on. The
// result copies its strings out of the JSON but points into atlas, which must outlive it.
std::unique_ptr<SkeletonData> ReadSkeletonData(std::string_view json, const Atlas& atlas, std::string* error) {
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  // The root must be an object before any member is looked up in it.
  if (doc.HasParseError() || !doc.IsObject()) {
    if (error) *error = "the skeleton description is not a JSON object";
    return nullptr;
  }
  auto data = std::make_unique<SkeletonData>();
  Reader reader{atlas, *data};
  // Each step below uses names stored by the ones before it, so the order matters. Only BadData is
  // turned into an error text; other exceptions, such as running out of memory, pass through to
  // the caller.
  try {
    if (const Value* sk = GetObject(doc, "skeleton")) {
      data->width = GetFloat(*sk, "width", 0);
      data->height = GetFloat(*sk, "height", 0);
    }
    if (const Value* bones = GetArray(doc, "bones")) reader.ReadBones(*bones);
    // Catches both a missing list and an empty one, and stops before slots are matched against
    // bones.
    if (data->bones.empty()) Bad("no bones");
    if (const Value* slots = GetArray(doc, "slots")) reader.ReadSlots(*slots);
    // Must come before the skins, which are checked against this list.
    reader.ReadConstraintNames(doc, data->constraints);
    if (const Value* events = GetObject(doc, "events")) reader.ReadEvents(*events);
    if (const Value* skins = GetArray(doc, "skins")) reader.ReadSkins(*skins);
    reader.CheckSetupAttachments();
    if (const Value* anims = GetObject(doc, "animations"))
      for (const auto& a : anims->GetObject()) reader.ReadAnimation(a.name.GetString(), a.value);
  } catch (const BadData& e) {
    // The half-filled data is freed on return, so a caller never sees a partly read skeleton.
    if (error) *error = e.what();
    return nullptr;
  }
  return data;
}

}  // namespace zt::skeleton

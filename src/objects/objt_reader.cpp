// OBJT records: an object's name, parent, flags, event records and component block.
//
// Record layout (offsets from the record; stored offsets are absolute in the archive):
//   0 name string reference | 4 parent record index or -1 | 8 persistent | 12 visible | 16 N
//   20 N event record offsets | 20 + 4N the N event records (12 bytes each) | 20 + 16N component block
// Event record: subtype (the other object's record index for collisions), type, script record index.
// Component block: int32 size, int32 M, M component record offsets; a component record is a string
// reference to its ID (0: empty) followed by its payload.
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "objects/events.h"
#include "objects/object_resource.h"
#include "objects/object_system.h"
#include "script/registry.h"

namespace zt {
namespace {

// Reads fields of one record; the first damage sticks and every later read answers 0.
class FieldReader {
 public:
  FieldReader(const WadImage& image) : image_(image) {}
  int32_t Int32(int64_t pos, const char* what) {
    int32_t v = 0;
    Note(image_.Read(pos, &v), what);
    return v;
  }
  float Float(int64_t pos, const char* what) {
    float v = 0;
    Note(image_.Read(pos, &v), what);
    return v;
  }
  int32_t Offset(int64_t pos, const char* what) {
    int32_t v = 0;
    Note(image_.ReadOffset(pos, &v), what);
    return v;
  }
  WadString StringRef(int64_t pos, const char* what) {
    WadString s;
    Note(image_.ReadStringRef(pos, &s), what);
    return s;
  }
  void Fail(WadError error, const char* what) { Note(error, what); }
  bool ok() const { return !error_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  void Note(WadError e, const char* what) {
    if (e != WadError::None && !error_) error_ = std::string("OBJT record: ") + what + ": " + std::string(WadErrorText(e));
  }
  const WadImage& image_;
  std::optional<std::string> error_;
};

using ComponentHandler = bool (*)(FieldReader& in, int64_t payload, CObjectZT* object,
                                  const ObjtArchiveResolver& resolver);

bool ReadCollisionComponent(FieldReader& in, int64_t payload, CObjectZT* object, const ObjtArchiveResolver&) {
  const int32_t solid = in.Int32(payload, "collision component");
  object->GetCollisionSettings()->SetSolid(solid == 1);
  return in.ok();
}

bool ReadSpriteComponent(FieldReader& in, int64_t payload, CObjectZT* object, const ObjtArchiveResolver& resolver) {
  const int32_t sprite = in.Int32(payload, "sprite component");
  const int32_t mask = in.Int32(payload + 4, "sprite component");
  if (!in.ok()) return false;
  object->GetSpriteSettings()->sprite_index = resolver.SpriteIndex(sprite);
  object->GetSpriteSettings()->mask_index = resolver.SpriteIndex(mask);
  return true;
}

bool ReadPhysicsComponent(FieldReader& in, int64_t payload, CObjectZT* object, const ObjtArchiveResolver&) {
  ObjectPhysicsSettings& p = *object->GetPhysicsSettings();
  p.enabled = in.Int32(payload, "physics component") != 0;
  p.sensor = in.Int32(payload + 4, "physics component") != 0;
  p.shape_kind = in.Int32(payload + 8, "physics component");
  p.density = in.Float(payload + 12, "physics component");
  p.restitution = in.Float(payload + 16, "physics component");
  p.collision_group = in.Int32(payload + 20, "physics component");
  p.linear_damping = in.Float(payload + 24, "physics component");
  p.angular_damping = in.Float(payload + 28, "physics component");
  const int32_t count = in.Int32(payload + 32, "physics component");
  p.friction = in.Float(payload + 36, "physics component");
  p.awake = in.Int32(payload + 40, "physics component") != 0;
  p.kinematic = in.Int32(payload + 44, "physics component") != 0;
  if (!in.ok() || count < 0) return false;
  // The last point bounds the whole array before anything is allocated for it.
  if (count > 0 && (in.Float(payload + 48 + int64_t{count} * 8 - 4, "physics points"), !in.ok())) return false;
  p.points.clear();
  p.points.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int64_t at = payload + 48 + int64_t{i} * 8;
    p.points.emplace_back(in.Float(at, "physics points"), in.Float(at + 4, "physics points"));
  }
  p.point_count = count;
  return in.ok();
}

// The object component handlers by component ID.
constexpr struct {
  std::string_view id;
  ComponentHandler handler;
} kComponentHandlers[] = {
    {"ZT.Systems.collision", ReadCollisionComponent},
    {"ZT.Systems.spritemanager", ReadSpriteComponent},
    {"ZT.Systems.physics", ReadPhysicsComponent},
};

ComponentHandler FindComponentHandler(std::string_view id) {
  for (const auto& entry : kComponentHandlers) {
    if (entry.id == id) return entry.handler;
  }
  return nullptr;
}

// Answers the text of a failed component, or none.
std::optional<std::string> LoadComponents(FieldReader& in, int64_t block, CObjectZT* object,
                                          const ObjtArchiveResolver& resolver) {
  const int32_t count = in.Int32(block + 4, "component count");
  if (count < 0) in.Fail(WadError::NegativeCount, "component count");
  for (int32_t i = 0; i < count && in.ok(); ++i) {
    const int32_t component = in.Offset(block + 8 + int64_t{i} * 4, "component offset");
    if (!in.ok() || component == 0) continue;
    const WadString id = in.StringRef(component, "component ID");
    if (!in.ok()) break;
    const ComponentHandler handler = FindComponentHandler(id.text);
    if (!handler) continue;  // a component of a system this program lacks
    if (!handler(in, int64_t{component} + 4, object, resolver)) {
      return "Handler failed to parse chunk with ID: " + std::string(id.text) + "\n";
    }
  }
  return std::nullopt;
}

}  // namespace

void ObjtArchiveResolver::RegisterName(std::string_view name, CObjectZT* object) {
  object->SetName(name);
  if (name.empty()) return;
  QXObjectBase* global = GetGlobalObject();
  const KeyId key = InternName(name);
  if (!global->HasOwnKey(key)) global->SetOwnValue(key, GetObjectAssetValue(object->index()));
}

std::optional<std::string> ReadObjtRecord(const WadImage& image, int32_t record, CObjectZT* object,
                                          ObjtArchiveResolver& resolver) {
  FieldReader in(image);
  const int64_t at = record;
  const WadString name = in.StringRef(at, "name");
  const int32_t parent = in.Int32(at + 4, "parent");
  const int32_t persistent = in.Int32(at + 8, "persistent");
  const int32_t visible = in.Int32(at + 12, "visible");
  const int32_t count = in.Int32(at + 16, "event count");
  if (count < 0) in.Fail(WadError::NegativeCount, "event count");
  // The component block's position bounds the event tables before they are walked.
  const int64_t block = at + 20 + int64_t{count} * 16;
  in.Int32(block, "component block");
  if (!in.ok()) return in.error();

  resolver.RegisterName(name.text, object);
  object->SetParentIndex(parent == -1 ? -1 : resolver.ObjectIndex(parent));
  object->SetPersistent(persistent != 0);
  object->SetVisible(visible != 0);
  std::vector<ObjectEventRecord>& events = object->own_events();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t offset = in.Offset(at + 20 + int64_t{i} * 4, "event offset");
    if (!in.ok()) return in.error();
    if (offset == 0) continue;  // no record
    const int32_t subtype = in.Int32(offset, "event record");
    const int32_t type = in.Int32(int64_t{offset} + 4, "event record");
    const int32_t script = in.Int32(int64_t{offset} + 8, "event record");
    if (!in.ok()) return in.error();
    events.push_back({resolver.ScriptIndex(script), type, subtype,
                      type == kEventCollision ? resolver.ObjectIndex(subtype) : -1});
  }
  if (std::optional<std::string> failed = LoadComponents(in, block, object, resolver)) return failed;
  return in.error();
}

}  // namespace zt

// OBJT records: an object's name, parent, flags, event records and component block.
//
// Record layout (offsets from the record; stored offsets are absolute in the archive):
//   0 name string reference | 4 parent record index or -1 | 8 persistent | 12 visible | 16 N
//   20 N event record offsets | 20 + 4N the N event records (12 bytes each) | 20 + 16N component block
// Event record: subtype (the other object's record index for collisions), type, script record index.
// Component block: int32 size, int32 M, M component record offsets; a component record is a string
// reference to its ID (0: empty) followed by its payload.
#include <cstdlib>
#include <string>

#include "archive/archive.h"
#include "archive/component_records.h"
#include "archive/error_texts.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/script_resource.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "core/log.h"
#include "objects/events.h"
#include "objects/object_resource.h"
#include "objects/objects.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

int32_t IndexOf(const ZTResource* resource) { return resource ? resource->index() : -1; }

int32_t ObjectRecordIndex(const WADFile& wad, int32_t local) {
  return IndexOf(wad.GetResource(CObjectZT::GetTypeTag(), local));
}

int32_t SpriteRecordIndex(const WADFile& wad, int32_t local) {
  return IndexOf(wad.GetResource(CSpriteZT::GetTypeTag(), local));
}

bool ReadCollisionComponent(WADFile& wad, int32_t payload, CObjectZT* object) {
  object->GetCollisionSettings()->SetSolid(wad.Read<int32_t>(payload) == 1);
  return true;
}

bool ReadSpriteManagerComponent(WADFile& wad, int32_t payload, CObjectZT* object) {
  const int32_t sprite = wad.Read<int32_t>(payload);
  const int32_t mask = wad.Read<int32_t>(int64_t{payload} + 4);
  object->GetSpriteSettings()->sprite_index = SpriteRecordIndex(wad, sprite);
  object->GetSpriteSettings()->mask_index = SpriteRecordIndex(wad, mask);
  return true;
}

bool ReadPhysicsComponent(WADFile& wad, int32_t payload, CObjectZT* object) {
  const int64_t at = payload;
  ObjectPhysicsSettings& p = *object->GetPhysicsSettings();
  p.enabled = wad.Read<int32_t>(at) != 0;
  p.sensor = wad.Read<int32_t>(at + 4) != 0;
  p.shape_kind = wad.Read<int32_t>(at + 8);
  p.density = wad.Read<float>(at + 12);
  p.restitution = wad.Read<float>(at + 16);
  p.collision_group = wad.Read<int32_t>(at + 20);
  p.linear_damping = wad.Read<float>(at + 24);
  p.angular_damping = wad.Read<float>(at + 28);
  const int32_t count = wad.Read<int32_t>(at + 32);
  p.friction = wad.Read<float>(at + 36);
  p.awake = wad.Read<int32_t>(at + 40) != 0;
  p.kinematic = wad.Read<int32_t>(at + 44) != 0;
  // The count is outside input: the archive must hold every point before anything is allocated for them.
  if (count < 0 || at + 48 + int64_t{count} * 8 > int64_t{wad.length()}) return false;
  p.points.clear();
  p.points.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) p.points.emplace_back(wad.Read<float>(at + 48 + 8 * i), wad.Read<float>(at + 52 + 8 * i));
  p.point_count = count;
  return true;
}

void LoadComponents(WADFile& wad, int64_t block, CObjectZT* object) {
  const int32_t count = wad.Read<int32_t>(block + 4);
  if (count < 0) wad.Check(WadError::NegativeCount, block + 4);
  for (int64_t i = 0; i < count; ++i) {
    const int32_t component = wad.ReadOffset(block + 8 + 4 * i);
    if (component == 0) continue;
    const WadString id = wad.ReadStringRef(component);
    const ObjectComponentRegistry::Reader reader = ObjectComponents().FindReader(id.text);
    if (!reader) continue;  // a component of a system this program lacks
    if (!reader(wad, component + 4, object)) {
      log::LogError(kChunkParseFailed, id.text);
      std::exit(1);
    }
  }
}

// The object registry's readers get the object as the resource being read.
template <bool (*Read)(WADFile&, int32_t, CObjectZT*)>
bool ReadIntoObject(WADFile& wad, int32_t payload, ZTResource* object) {
  return Read(wad, payload, static_cast<CObjectZT*>(object));
}

constexpr ArchiveRegistration kObjectArchive[] = {
    ResourceChunk<CObjectZT>("OBJT", CObjectZT::LoadFromChunk),
    ObjectComponent("ZT.Systems.collision", ReadIntoObject<ReadCollisionComponent>),
    ObjectComponent("ZT.Systems.spritemanager", ReadIntoObject<ReadSpriteManagerComponent>,
                    WriteSpriteManagerComponent),
    ObjectComponent("ZT.Systems.physics", ReadIntoObject<ReadPhysicsComponent>, WriteObjectPhysicsComponent),
};

}  // namespace

bool CObjectZT::LoadFromChunk(WADFile& wad, int32_t record_offset, ZTResource* resource) {
  auto* object = static_cast<CObjectZT*>(resource);
  const int64_t at = record_offset;
  wad.RegisterResource(wad.ReadStringRef(at).text, object);
  const int32_t parent = wad.Read<int32_t>(at + 4);
  object->parent_ = parent == -1 ? -1 : ObjectRecordIndex(wad, parent);
  object->SetPersistent(wad.Read<int32_t>(at + 8) != 0);
  object->SetVisible(wad.Read<int32_t>(at + 12) != 0);
  const int32_t count = wad.Read<int32_t>(at + 16);
  if (count < 0) wad.Check(WadError::NegativeCount, at + 16);
  // The component block's position is found from N alone; reading its first field bounds the tables.
  const int64_t block = at + 20 + int64_t{count} * 16;
  wad.Read<int32_t>(block);
  for (int64_t i = 0; i < count; ++i) {
    const int32_t record = wad.ReadOffset(at + 20 + 4 * i);
    if (record == 0) continue;  // an absent record
    const int32_t subtype = wad.Read<int32_t>(record);
    const int32_t type = wad.Read<int32_t>(int64_t{record} + 4);
    const int32_t script = wad.Read<int32_t>(int64_t{record} + 8);
    object->own_events_.push_back({IndexOf(wad.GetResource(CScriptZT::GetTypeTag(), script)), type, subtype,
                                   type == kEventCollision ? ObjectRecordIndex(wad, subtype) : -1});
  }
  LoadComponents(wad, block, object);
  return true;
}

void RegisterObjectArchiveReaders() { RegisterArchiveReaders(kObjectArchive); }

}  // namespace zt

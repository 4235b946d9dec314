// The ROOM record: a room's header, views, placed instances, layers with their payloads, and the
// component blocks of layers and rooms. Every count and size is checked against the archive before use;
// a damaged record raises an error naming the damage, which the loader reports with the file and chunk.
#include <cstring>
#include <string>

#include "archive/component_records.h"
#include "archive/registries.h"
#include "archive/script_resource.h"
#include "core/core.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "objects/object_resource.h"
#include "rooms/layer_manager.h"
#include "sprites/sprites.h"
#include "rooms/room.h"
#include "rooms/room_world.h"
#include "script/registry.h"

namespace zt {
namespace {

constexpr int32_t kViewRecordSize = 56;
constexpr int32_t kInstanceRecordSize = 52;
constexpr int32_t kLayerHeaderSize = 40;

int32_t ResolveIndex(WADFile& wad, uint16_t tag, int32_t index) {
  ZTResource* resource = wad.GetResource(tag, index);
  return resource != nullptr ? resource->index() : -1;
}
int32_t ResolveObject(WADFile& wad, int32_t index) { return ResolveIndex(wad, CObjectZT::GetTypeTag(), index); }
int32_t ResolveScript(WADFile& wad, int32_t index) { return ResolveIndex(wad, CScriptZT::GetTypeTag(), index); }
int32_t ResolveSprite(WADFile& wad, int32_t index) { return ResolveIndex(wad, CSpriteZT::GetTypeTag(), index); }
int32_t ResolveTileset(WADFile& wad, int32_t index) { return ResolveIndex(wad, CBackgroundZT::GetTypeTag(), index); }

struct Reader {
  WADFile& wad;
  int64_t base;
  int32_t I32(int64_t at) const { return wad.Read<int32_t>(base + at); }
  uint32_t U32(int64_t at) const { return wad.Read<uint32_t>(base + at); }
  float F32(int64_t at) const { return wad.Read<float>(base + at); }
  WadString Str(int64_t at) const { return wad.ReadStringRef(base + at); }
};


void SetBlend(uint32_t colour, uint8_t (&blend)[3], float& alpha) {
  blend[0] = static_cast<uint8_t>(colour);
  blend[1] = static_cast<uint8_t>(colour >> 8);
  blend[2] = static_cast<uint8_t>(colour >> 16);
  alpha = static_cast<float>(colour >> 24) / 255.0f;
}

void ReadView(const Reader& r, WADFile& wad, RoomView& view) {
  view.visible = r.I32(0) != 0;
  view.view_x = static_cast<float>(r.I32(4));
  view.view_y = static_cast<float>(r.I32(8));
  view.view_w = static_cast<float>(r.I32(12));
  view.view_h = static_cast<float>(r.I32(16));
  view.port_x = r.I32(20);
  view.port_y = r.I32(24);
  view.port_w = r.I32(28);
  view.port_h = r.I32(32);
  view.hborder = r.I32(36);
  view.vborder = r.I32(40);
  view.hspeed = r.I32(44);
  view.vspeed = r.I32(48);
  view.angle = 0;
  view.follow = {0, ResolveObject(wad, r.I32(52))};
}

// The placed instances' records, from their offset table to the end of the last record: read once into the
// room's definitions, then given back (ReleaseAfterLoad).
struct InstanceRecords {
  int64_t begin;
  int64_t end;
};

void ReadInstance(const Reader& r, WADFile& wad, CRoomZT* room, int64_t at, InstanceRecords records) {
  const WadString name = r.Str(0);
  if (!name.present()) wad.Refuse("room record instance without a name", at);
  InstanceDefinition d;
  // The name table may keep the name's text where the archive holds it, unless it lies among the records
  // given back after the load. (A string record is its length, its text and a NUL.)
  const int64_t text_end = int64_t{name.offset} + 4 + static_cast<int64_t>(name.text.size()) + 1;
  const bool among_records = name.offset < records.end && text_end > records.begin;
  d.name_key = static_cast<int32_t>(among_records ? InternName(name.text) : wad.InternText(name));
  d.x = r.I32(4);
  d.y = r.I32(8);
  d.object_index = ResolveObject(wad, r.I32(12));
  d.id = r.I32(16);
  d.creation_code = ResolveScript(wad, r.I32(20));
  d.xscale = r.F32(24);
  d.yscale = r.F32(28);
  d.image_speed = r.F32(32);
  d.image_index = r.I32(36);
  d.colour = r.U32(40);
  d.angle = r.F32(44);
  d.pre_creation_code = ResolveScript(wad, r.I32(48));
  room->instance_definitions.push_back(d);
  // The instance's name is a global holding its id; a later definition of the same name wins.
  GetGlobalObject()->SetOwnValue(static_cast<KeyId>(d.name_key), MakeRealValue(static_cast<double>(d.id)));
}

// Reads the payload of one layer and returns its size in bytes.
// Reads a list of fixed-size records that follow their own offset table at `at`, calling read() on each in
// order; gives the bytes the list takes (count word, table and records).
template <class ReadOne>
int64_t ReadRecordList(WADFile& wad, int64_t at, int64_t stride, ReadOne read) {
  const WadOffsetTable list = wad.ReadOffsetTable(at);
  const int64_t first = at + 4 + int64_t{list.count()} * 4;
  for (int32_t i = 0; i < list.count(); ++i) read(Reader{wad, first + int64_t{i} * stride});
  return 4 + int64_t{list.count()} * (4 + stride);
}

int64_t ReadLayerPayload(WADFile& wad, CRoomZT* room, CLayer* layer, int64_t at) {
  const Reader r{wad, at};
  switch (layer->record_type) {
    case 1: {  // background
      auto e = NewCLayerBackgroundElement();
      e->name = nullptr;
      auto settings = std::make_unique<BackgroundSettings>();
      settings->visible = static_cast<uint8_t>(r.I32(0) != 0);
      settings->second_flag = static_cast<uint8_t>(r.I32(4) != 0);
      settings->sprite_index = ResolveSprite(wad, r.I32(8));
      settings->htiled = static_cast<uint8_t>(r.I32(12) != 0);
      settings->vtiled = static_cast<uint8_t>(r.I32(16) != 0);
      settings->stretch = static_cast<uint8_t>(r.I32(20) != 0);
      const uint32_t colour = r.U32(24);
      settings->blend_colour = static_cast<int32_t>(colour & 0xFFFFFF);
      settings->blend_alpha = static_cast<float>(colour >> 24) / 255.0f;
      settings->xscale = 1.0f;
      settings->yscale = 1.0f;
      settings->image_index = r.F32(28);
      settings->image_speed = r.F32(32);
      settings->speed_type = static_cast<ImageSpeedType>(r.I32(36));
      e->settings = std::move(settings);
      CLayerElement* raw = e.get();
      CLayerManager::AddElement(room, layer, std::move(e), false);
      raw->name = layer->name.c_str();
      return 40;
    }
    case 2: {  // instances
      const int32_t n = r.I32(0);
      if (n < 0) wad.Refuse("room record negative instance layer count", at);
      wad.CheckInChunk(at + 4, int64_t{n} * 4, "room record instance layer");
      if (n > 0) room->record_instance_lists.push_back({layer, at + 4, n, GetRoomWorld().layers.element_id_counter});
      for (int32_t i = 0; i < n; ++i) {
        auto e = NewCLayerInstanceElement();
        e->inst_id = r.I32(4 + int64_t{i} * 4);
        CLayerManager::AddElement(room, layer, std::move(e), false);
      }
      return 4 + int64_t{n} * 4;
    }
    case 3: {  // assets
      const int32_t tile_list = r.I32(0);
      const int32_t sprite_list = r.I32(4);
      int64_t size = 12;
      if (sprite_list != 0) {
        size += ReadRecordList(wad, at + size, 44, [&](const Reader& s) {
          auto e = NewCLayerSpriteElement();
          const WadString name = s.Str(0);
          e->name = name.present() ? name.text.data() : nullptr;
          e->sprite_index = ResolveSprite(wad, s.I32(4));
          e->x = static_cast<float>(s.I32(8));
          e->y = static_cast<float>(s.I32(12));
          e->image_xscale = s.F32(16);
          e->image_yscale = s.F32(20);
          SetBlend(s.U32(24), e->image_blend, e->image_alpha);
          e->image_speed = s.F32(28);
          e->speed_type = static_cast<ImageSpeedType>(s.I32(32));
          e->image_index = s.F32(36);
          e->frame_time = e->image_index;
          e->image_angle = s.F32(40);
          CLayerManager::AddElement(room, layer, std::move(e), false);
        });
      }
      if (tile_list != 0) {
        size += ReadRecordList(wad, at + size, 48, [&](const Reader& t) {
          auto e = std::make_unique<CLayerTileElement>();
          e->x = static_cast<float>(t.I32(0));
          e->y = static_cast<float>(t.I32(4));
          e->sprite_index = ResolveSprite(wad, t.I32(8));
          e->xo = t.I32(12);
          e->yo = t.I32(16);
          e->width = t.I32(20);
          e->height = t.I32(24);
          e->image_xscale = t.F32(36);
          e->image_yscale = t.F32(40);
          SetBlend(t.U32(44), e->image_blend, e->image_alpha);
          CLayerManager::AddElement(room, layer, std::move(e), false);
        });
      }
      return size;
    }
    case 4: {  // tilemap
      const int32_t tileset = r.I32(0);
      const int32_t width = r.I32(4);
      const int32_t height = r.I32(8);
      if (width < 0 || height < 0) wad.Refuse("room record tilemap with a negative size", at);
      // Cell counts in 64 bits, checked against the archive before anything points into it.
      const int64_t cells = int64_t{width} * int64_t{height};
      wad.CheckInChunk(at + 12, cells * 4, "room record tilemap cells");
      const int32_t resolved = tileset < 0 ? -1 : ResolveTileset(wad, tileset);
      if (tileset >= 0) {
        auto e = NewCLayerTilemapElement();
        e->tileset_index = resolved;
        e->width = width;
        e->height = height;
        const uint8_t* cells_at = wad.image().bytes().data() + at + 12;
        if (reinterpret_cast<uintptr_t>(cells_at) % alignof(uint32_t) == 0) {
          // The cells stay in the loaded archive, which lives for the whole run.
          e->tiles = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(cells_at));
          e->owns_tiles = 0;
        } else if (cells > 0) {
          // Misaligned in the archive: the element keeps an aligned copy.
          e->tiles = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<uint64_t>(cells) * 4, __FILE__, __LINE__, false));
          std::memcpy(e->tiles, cells_at, static_cast<size_t>(cells) * 4);
          e->owns_tiles = 1;
        }
        CLayerElement* raw = e.get();
        CLayerManager::AddElement(room, layer, std::move(e), false);
        raw->name = layer->name.c_str();
      }
      return 12 + cells * 4;
    }
    default:
      return 0;
  }
}

}  // namespace

namespace {

// The room's physics settings; a world comes from the physics system when it is there.
class RoomPhysicsSink final : public RoomRecordSink {
 public:
  explicit RoomPhysicsSink(CRoomZT* room) : room_(room), settings_(GetRoomPhysicsSettings(room)) {}

  void SetRoomPhysics(const RoomPhysicsRecord& r) override {
    if (settings_ == nullptr) return;
    settings_->enabled = r.world;
    settings_->gravity_x = r.gravity_x;
    settings_->gravity_y = r.gravity_y;
    settings_->pixels_to_metres = r.pixels_to_metres;
  }

  // The record's scale and gravity are in the settings already (SetRoomPhysics came first); the physics
  // slot makes the world from them.
  void MakeRoomPhysicsWorld(float, float, float) override {
    if (settings_ == nullptr) return;
    // Without a physics system there is no world to make, and the room keeps what it had.
    auto world = GetRoomSystem(RoomSystemId::Physics).MakeRoomState(room_);
    if (world != nullptr) settings_->world = std::move(world);
  }

 private:
  CRoomZT* room_;
  RoomPhysicsSettings* settings_;
};

}  // namespace

int32_t ReadLayerComponents(WADFile& wad, int64_t position, CLayer* layer, CRoomZT* room) {
  return wad.ReadComponents(GetRoomWorld().element_kinds, position, room, layer);
}

void RegisterLayerElementKind(const LayerElementKindRow& row) {
  ComponentRegistry<CRoomZT*, CLayer*>& kinds = GetRoomWorld().element_kinds;
  // The owner's set-up running again (a runtime started anew) registers the same row again: nothing changes.
  if (kinds.FindReader(row.component) == row.read && kinds.FindWriter(row.component) == row.write) return;
  kinds.RegisterComponentHandler(row.component, row.read);
  if (row.write != nullptr) kinds.RegisterComponentWriter(row.component, row.write);
}

LayerComponentWriter FindLayerElementWriter(std::string_view component) {
  return GetRoomWorld().element_kinds.FindWriter(component);
}

int32_t ReadRoomComponents(WADFile& wad, int64_t position, CRoomZT* room) {
  RoomPhysicsSink sink(room);
  return wad.ReadComponents(RoomComponents(), position, sink);
}

bool ReadRoomRecord(WADFile& wad, int32_t record_offset, ZTResource* resource) {
  auto* room = static_cast<CRoomZT*>(resource);
  const Reader r{wad, record_offset};
  wad.RegisterResource(r.Str(0).text, room);
  room->record_image = wad.image();
  const int32_t creation = r.I32(4);
  if (creation >= 0) room->creation_code = ResolveScript(wad, creation);
  room->width = r.I32(8);
  room->height = r.I32(12);
  room->persistent = r.I32(16) != 0;
  room->enable_views = r.I32(20) != 0;
  room->clear_display_buffer = r.I32(24) != 0;
  room->clear_viewport_background = r.I32(28) != 0;

  const int32_t nv = r.I32(32);
  // The room has exactly eight view slots.
  if (nv < 0 || nv > kRoomViewCount) wad.Refuse("room record has " + std::to_string(nv) + " views (at most 8)", record_offset + 32);
  for (int32_t i = 0; i < nv; ++i) {
    const int64_t at = 36 + int64_t{nv} * 4 + int64_t{i} * kViewRecordSize;
    ReadView(Reader{wad, record_offset + at}, wad, room->views[i]);
  }

  int64_t pos = 36 + int64_t{nv} * 60;
  const int32_t ni = r.I32(pos);
  if (ni < 0) wad.Refuse("room record negative instance count", record_offset + pos);
  wad.CheckInChunk(record_offset + pos + 4, int64_t{ni} * 56, "room record instances");
  // The count is bounded by the chunk just checked: one allocation of the right size.
  room->instance_definitions.reserve(room->instance_definitions.size() + static_cast<size_t>(ni));
  // Each placed instance brings a name, most often one not yet interned.
  ReserveNames(static_cast<size_t>(ni));
  const InstanceRecords records{record_offset + pos + 4, record_offset + pos + 4 + int64_t{ni} * 56};
  for (int32_t i = 0; i < ni; ++i) {
    const int64_t at = pos + 4 + int64_t{ni} * 4 + int64_t{i} * kInstanceRecordSize;
    ReadInstance(Reader{wad, record_offset + at}, wad, room, record_offset + at, records);
  }
  // Nothing reads the records again: the definitions hold all they say.
  wad.ReleaseAfterLoad(records.begin, records.end);

  pos = 40 + int64_t{nv} * 60 + int64_t{ni} * 56;
  const int32_t nl = r.I32(pos);
  if (nl < 0) wad.Refuse("room record negative layer count", record_offset + pos);
  wad.CheckInChunk(record_offset + pos + 4, int64_t{nl} * 4, "room record layer offsets");
  int64_t at = record_offset + pos + 4 + int64_t{nl} * 4;
  for (int32_t i = 0; i < nl; ++i) {
    const Reader h{wad, at};
    auto* layer = new CLayerImpl();
    // Until the layer joins the room, a damaged record that stops the read frees it and its elements here.
    struct PendingLayer {
      CRoomZT* room;
      CLayer* layer;
      ~PendingLayer() {
        if (layer == nullptr) return;
        for (CLayerElement* element = layer->first_element; element != nullptr;) {
          CLayerElement* const next = element->next;
          CLayerManager::DeleteElement(room, layer, element, false);
          element = next;
        }
        DisposeLayer(layer);
      }
    } pending{room, layer};
    layer->name = std::string(h.Str(0).text);
    layer->id = h.I32(4);
    layer->record_type = h.I32(8);
    layer->depth = h.I32(16);
    layer->x = h.F32(20);
    layer->y = h.F32(24);
    layer->hspeed = h.F32(28);
    layer->vspeed = h.F32(32);
    layer->visible = h.I32(36) != 0;
    at += kLayerHeaderSize + ReadLayerPayload(wad, room, layer, at + kLayerHeaderSize);
    at += ReadLayerComponents(wad, at, layer, room);
    CLayerManager::AddLayer(room, layer);
    pending.layer = nullptr;
    GetRoomWorld().layers.max_layer_id = std::max(GetRoomWorld().layers.max_layer_id, layer->id);
  }
  ReadRoomComponents(wad, at, room);
  return true;
}

}  // namespace zt

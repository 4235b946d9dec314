// The room description of room_get_info. Keys are added in a fixed order, which scripts see when they walk
// or print the struct. Every child struct or array is stored into its rooted parent before anything else is
// allocated, so the whole description stays reachable while it is built.
#include "rooms/room_info.h"

#include <string_view>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "objects/error_texts.h"
#include "objects/events.h"
#include "objects/object_resource.h"
#include "rooms/layer.h"
#include "rooms/room_drawing.h"

namespace zt {
namespace {

// Builds the room_get_info struct by walking the room's views, layer list and instance
// definitions. DescribeRoom creates and roots the top struct, writes the settings that are there
// in every description, then calls one writer for each requested part. The writers attach children
// through AddArray and AddStructAt, which return the child already stored in its parent, and fill
// it afterwards through the Set helpers. Parts that are switched off leave their key out
// altogether.
void Set(QXObjectBase* o, std::string_view key, ztval v) { o->SetOwnValue(InternName(key), v); }
void SetNumber(QXObjectBase* o, std::string_view key, double v) { Set(o, key, MakeRealValue(v)); }
void SetBool(QXObjectBase* o, std::string_view key, bool v) { Set(o, key, MakeBoolValue(v)); }

ZTLArray* AddArray(QXObjectBase* parent, std::string_view key, int64_t length) {
  ZTLArray* array = NewZTLArray(length);
  Set(parent, key, array->ToValue());
  return array;
}
QXObjectBase* AddStructAt(ZTLArray* array, uint64_t index) {
  QXObjectBase* child = JS_NewObject();
  array->SetElement(index, MakeObjectValue(child));
  return child;
}

// A code entry's function object; `none` when the index names no compiled code.
ztval CodeValue(int32_t script_index, ztval none) {
  const ScriptTableEntry entry = LookupScript(script_index);
  return entry.function != nullptr ? MakeObjectValue(entry.function) : none;
}

// A colour as its three blend bytes, red lowest.
double Blend24(const uint8_t (&blend)[3]) { return blend[0] | blend[1] << 8 | blend[2] << 16; }

void WriteViews(const CRoomZT* room, QXObjectBase* info) {
  ZTLArray* views = AddArray(info, "views", kRoomViewCount);
  // Hidden views are listed too, so an array index is the view number.
  for (int32_t i = 0; i < kRoomViewCount; ++i) {
    const RoomView& v = room->views[i];
    QXObjectBase* o = AddStructAt(views, static_cast<uint64_t>(i));
    SetBool(o, "visible", v.visible);
    SetNumber(o, "xview", v.view_x);
    SetNumber(o, "yview", v.view_y);
    SetNumber(o, "wview", v.view_w);
    SetNumber(o, "hview", v.view_h);
    SetNumber(o, "xport", v.port_x);
    SetNumber(o, "yport", v.port_y);
    SetNumber(o, "wport", v.port_w);
    SetNumber(o, "hport", v.port_h);
    SetNumber(o, "hborder", v.hborder);
    SetNumber(o, "vborder", v.vborder);
    SetNumber(o, "hspeed", v.hspeed);
    SetNumber(o, "vspeed", v.vspeed);
    // Views read from the archive follow an object (kind 0) or none (-1).
    SetNumber(o, "object", v.follow.kind == 0 ? v.follow.value : -1);
    SetNumber(o, "cameraID", v.camera_id);
  }
}

void WriteElement(CLayerElement* e, QXObjectBase* o, const RoomInfoParts& parts) {
  // An unnamed element has no "name" key at all, so scripts have to test for it.
  if (e->name != nullptr) Set(o, "name", MakeStringValueFromCString(e->name));
  SetNumber(o, "id", e->id);
  SetNumber(o, "type", static_cast<int32_t>(e->kind));
  switch (e->kind) {
    case LayerElementKind::Undefined:
      // The element writes its own keys here, since this kind has no fixed set of fields.
      e->WriteInfo(o);
      break;
    case LayerElementKind::Background: {
      const BackgroundSettings* b = static_cast<CLayerBackgroundElement*>(e)->settings.get();
      // A background without settings is described by its common keys alone: id, type and, when
      // present, name.
      if (b == nullptr) break;
      SetBool(o, "visible", b->visible != 0);
      SetNumber(o, "sprite_index", b->sprite_index);
      SetBool(o, "htiled", b->htiled != 0);
      SetBool(o, "vtiled", b->vtiled != 0);
      SetNumber(o, "xscale", b->xscale);
      SetNumber(o, "yscale", b->yscale);
      SetBool(o, "stretch", b->stretch != 0);
      SetNumber(o, "blendColour", b->blend_colour);
      SetNumber(o, "blendAlpha", b->blend_alpha);
      SetNumber(o, "image_index", b->image_index);
      SetNumber(o, "image_speed", b->image_speed);
      SetNumber(o, "speed_type", static_cast<int32_t>(b->speed_type));
      break;
    }
    case LayerElementKind::Instance:
      SetNumber(o, "inst_id", static_cast<CLayerInstanceElement*>(e)->inst_id);
      break;
    case LayerElementKind::Sprite: {
      const auto* s = static_cast<CLayerSpriteElement*>(e);
      SetNumber(o, "sprite_index", s->sprite_index);
      SetNumber(o, "image_index", s->image_index);
      SetNumber(o, "image_speed", s->image_speed);
      SetNumber(o, "speed_type", static_cast<int32_t>(s->speed_type));
      SetNumber(o, "image_xscale", s->image_xscale);
      SetNumber(o, "image_yscale", s->image_yscale);
      SetNumber(o, "image_angle", s->image_angle);
      // The three bytes are packed into one number: {255, 128, 0} gives 255 + 128 * 256 + 0 =
      // 33023. The largest result is 16777215, which a double holds exactly.
      SetNumber(o, "image_blend", Blend24(s->image_blend));
      SetNumber(o, "image_alpha", s->image_alpha);
      SetNumber(o, "x", s->x);
      SetNumber(o, "y", s->y);
      break;
    }
    case LayerElementKind::Tilemap: {
      const auto* t = static_cast<CLayerTilemapElement*>(e);
      SetNumber(o, "x", t->x);
      SetNumber(o, "y", t->y);
      SetNumber(o, "width", t->width);
      SetNumber(o, "height", t->height);
      SetNumber(o, "data_mask", t->data_mask);
      SetNumber(o, "tileset_index", t->tileset_index);
      // Without tilemap_data the "tiles" key is missing, which differs from the empty array
      // written for a map that has no cells.
      if (!parts.tilemap_data) break;
      // Missing tile data or a width or height of zero or less gives 0 cells. The product is taken
      // in 64 bits because, for instance, 70000 * 70000 is 4900000000 and overflows 32.
      const int64_t cells = t->tiles != nullptr && t->width > 0 && t->height > 0 ? int64_t{t->width} * t->height : 0;
      ZTLArray* tiles = AddArray(o, "tiles", cells);
      for (int64_t i = 0; i < cells; ++i) {
        // Cells go into one flat array in storage order, as raw values: data_mask is reported
        // beside them and not applied.
        tiles->SetElement(static_cast<uint64_t>(i), MakeInt32Value(static_cast<int32_t>(t->tiles[i])));
      }
      break;
    }
    case LayerElementKind::Tile: {
      const auto* t = static_cast<CLayerTileElement*>(e);
      SetBool(o, "visible", t->visible != 0);
      SetNumber(o, "sprite_index", t->sprite_index);
      SetNumber(o, "x", t->x);
      SetNumber(o, "y", t->y);
      SetNumber(o, "width", t->width);
      SetNumber(o, "height", t->height);
      SetNumber(o, "image_xscale", t->image_xscale);
      SetNumber(o, "image_yscale", t->image_yscale);
      SetNumber(o, "image_angle", t->image_angle);
      SetNumber(o, "image_blend", Blend24(t->image_blend));
      SetNumber(o, "image_alpha", TruncToInt32Saturated(t->image_alpha));
      SetNumber(o, "xo", t->xo);
      SetNumber(o, "yo", t->yo);
      break;
    }
    // Other kinds are described by the common keys written above the switch.
    default:
      break;
  }
}

void WriteLayers(const CRoomZT* room, QXObjectBase* info, const RoomInfoParts& parts) {
  int64_t count = 0;
  // The list is walked once to count, because the array is created at its final length, and a
  // second time to fill it. Both walks have to visit the same layers.
  for (const CLayer* l = room->first_layer; l != nullptr; l = l->next) ++count;
  ZTLArray* layers = AddArray(info, "layers", count);
  uint64_t i = 0;
  for (const CLayer* l = room->first_layer; l != nullptr; l = l->next) {
    QXObjectBase* o = AddStructAt(layers, i++);
    SetNumber(o, "id", l->id);
    Set(o, "name", MakeStringValue(QXString::FromStringView(l->name.data(), l->name.size())));
    SetNumber(o, "depth", l->depth);
    SetNumber(o, "xoffset", l->x);
    SetNumber(o, "yoffset", l->y);
    SetNumber(o, "hspeed", l->hspeed);
    SetNumber(o, "vspeed", l->vspeed);
    SetBool(o, "visible", l->visible);
    const LayerScripts* scripts = AsLayerImpl(l)->GetLayerScripts();
    // The script keys are written for every layer, with -1 standing for no script, so scripts can
    // read them without checking that they exist.
    Set(o, "beginScript", scripts->begin != nullptr ? MakeObjectValue(scripts->begin) : MakeRealValue(-1));
    Set(o, "endScript", scripts->end != nullptr ? MakeObjectValue(scripts->end) : MakeRealValue(-1));
    // Leaves out "elements" for the layer. The tilemap_data flag then has no effect, since tiles
    // are written from WriteElement.
    if (!parts.layer_elements) continue;
    int64_t n = 0;
    for (const CLayerElement* e = l->first_element; e != nullptr; e = e->next) ++n;
    ZTLArray* elements = AddArray(o, "elements", n);
    uint64_t k = 0;
    // AddStructAt runs while the arguments are evaluated, so the struct is already held by the
    // array when WriteElement starts allocating strings and arrays for it.
    for (CLayerElement* e = l->first_element; e != nullptr; e = e->next) WriteElement(e, AddStructAt(elements, k++), parts);
  }
}

void WriteInstances(const CRoomZT* room, QXObjectBase* info) {
  // These are the placements the room is built from, not its running instances: one created, moved
  // or destroyed during play doesn't change this list.
  const InstanceDefinitions& definitions = room->instance_definitions;
  ZTLArray* instances = AddArray(info, "instances", static_cast<int64_t>(definitions.size()));
  for (size_t i = 0; i < definitions.size(); ++i) {
    const InstanceDefinition d = definitions[i];
    const CObjectZT* object = ObjectTable::Find(d.object_index);
    // One definition with an unknown object abandons the whole description, not just its own
    // entry. The check comes before the entry's struct is made.
    if (object == nullptr) RaiseError(kAssetNotFound);
    QXObjectBase* o = AddStructAt(instances, i);
    SetNumber(o, "x", d.x);
    SetNumber(o, "y", d.y);
    // Despite its key, this holds the object's name as a string rather than its number.
    Set(o, "object_index", MakeStringValue(QXString::FromStringView(object->name().data(), object->name().size())));
    SetNumber(o, "id", d.id);
    Set(o, "creation_code", CodeValue(d.creation_code, kUndefinedValue));
    Set(o, "pre_creation_code", CodeValue(d.pre_creation_code, kUndefinedValue));
    SetNumber(o, "xscale", d.xscale);
    SetNumber(o, "yscale", d.yscale);
    SetNumber(o, "image_speed", d.image_speed);
    SetNumber(o, "image_index", d.image_index);
    SetNumber(o, "colour", d.colour);
    SetNumber(o, "angle", d.angle);
  }
}

}  // namespace

QXObjectBase* DescribeRoom(CRoomZT* room, const RoomInfoParts& parts) {
  room->EnsureContent();  // the room as loaded may have handed its instance elements to its working copy
  QXObjectBase* info = JS_NewObject();
  // Children aren't rooted themselves; they survive a collection because they hang from this
  // struct. The root ends with the function, so the caller has to keep the result reachable before
  // it allocates again.
  ScopedValueRoot root(MakeObjectValue(info));
  SetNumber(info, "width", room->width);
  SetNumber(info, "height", room->height);
  SetBool(info, "persistent", room->persistent);
  Set(info, "creationCode", CodeValue(room->creation_code, MakeRealValue(-1)));
  // Its place between "creationCode" and "enableViews" is part of the key order scripts see.
  RoomSystems_WriteInfo(room, info);
  SetBool(info, "enableViews", room->enable_views);
  if (parts.views) WriteViews(room, info);
  if (parts.layers) WriteLayers(room, info, parts);
  if (parts.instances) WriteInstances(room, info);
  return info;
}

}  // namespace zt

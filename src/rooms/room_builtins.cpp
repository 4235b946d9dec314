// The room family: the layer-type and tile-draw enum objects, the room variables, and the builtins that move
// between rooms, make, copy, inspect and change rooms at run time.
//
// A room argument converts by the asset rule to a room index. The room an index names is its working copy
// (made on first use), so changes made here leave the room as loaded intact; room_get_info without live and
// room_instance_clear are the exceptions that reach the table entry itself.
#include <cmath>
#include <optional>

#include "archive/asset_args.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "rooms/error_texts.h"
#include "rooms/room.h"
#include "rooms/room_flow.h"
#include "rooms/room_info.h"
#include "rooms/room_world.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/script.h"
#include "timing/game_timer.h"

namespace zt {

// A room argument: the index the asset rule gives (-1 for none). Numbers outside the int32 range are no
// index either and raise like NaN does.
struct RoomArg {
  int32_t index;
};

template <>
struct ArgTo<RoomArg> {
  static RoomArg Convert(ztval v) {
    if ((Is(v, ValueKind::Int32) || IsNumberValue(v)) && std::trunc(ValueToReal(v)) > INT32_MAX) {
      RaiseError(kNotAnAssetRef);
    }
    return {*ValueToAssetIndex(v, kAssetRoom, false)};
  }
};

namespace {

constexpr EnumMember kLayerTypes[] = {
    {"layer_type_unknown", -1},
    {"layer_type_room", 1},
    {"layer_type_ui_viewports", 2},
    {"layer_type_ui_display", 4},
};
// The flag bits and the index field of a tile word.
constexpr EnumMember kTileDraw[] = {
    {"tile_rotate", 0x40000000},
    {"tile_flip", 0x20000000},
    {"tile_mirror", 0x10000000},
    {"tile_index_mask", 0x7FFFF},
};

void DefineRoomEnums() {
  DefineEnumGroup({"ZTLayerType", kLayerTypes, true});
  DefineEnumGroup({"ZTTileDraw", kTileDraw, true});
}

// The working copy of the room at the index, made on first use; null when the index names no room.
CRoomZT* RoomAt(int32_t index) {
  CRoomZT* room = GetRoom(index);
  if (room == nullptr) return nullptr;
  room->EnsureWorkingCopy();
  return room->Live();
}

// A room's reference, or `none` when the index names no room.
ztval RoomRefOr(int32_t index, ztval none) {
  QXObjectBase* wrapper = RoomIndexToRef(index);
  return wrapper != nullptr ? MakeObjectValue(wrapper) : none;
}

// A size a script stores through single precision and truncation, clamped to the int32 range first.
int32_t StoreThroughFloat(double v) {
  if (!(v == v)) return 0;
  const double clamped = std::fmin(std::fmax(v, -2147483648.0), 2147483648.0);
  return TruncToInt32Saturated(static_cast<double>(static_cast<float>(clamped)));
}

// The size variables round to the nearest integer (halves to even); a non-finite value keeps the size.
void SetRoundedSize(int32_t CRoomZT::*field, double v) {
  CRoomZT* room = GetCurrentRoom();
  if (room == nullptr || !std::isfinite(v)) return;
  room->*field = StoreThroughFloat(std::nearbyint(v));
}

std::vector<int32_t>& RoomOrder() { return GetRoomWorld().room_order; }

// The entry next to the last occurrence of the room in the order: Step +1 scans positions n-2 down to 0 and
// answers the entry after; -1 scans n-1 down to 1 and answers the entry before. -1 when none matches.
template <int Step>
int32_t OrderNeighbour(int32_t index) {
  const std::vector<int32_t>& order = RoomOrder();
  const int64_t n = static_cast<int64_t>(order.size());
  if (n < 2) return -1;
  const int64_t last = Step > 0 ? n - 2 : n - 1;
  const int64_t first = Step > 0 ? 0 : 1;
  for (int64_t p = last; p >= first; --p) {
    if (order[static_cast<size_t>(p)] == index) return order[static_cast<size_t>(p + Step)];
  }
  return -1;
}

bool ValidView(int32_t view) { return view >= 0 && view < kRoomViewCount; }

}  // namespace

// ---- Variables

ztval room() {
  const CRoomZT* current = GetCurrentRoom();
  return current != nullptr ? RoomRefOr(current->index(), MakeRealValue(-1)) : MakeRealValue(-1);
}
void room_set(ztval value) {
  const CRoomZT* target = ValueToRoomResource(value);
  if (target == nullptr) RaiseError(kNoRoom);
  RoomGoto(target->index());
}
double room_width() { const CRoomZT* r = GetCurrentRoom(); return r != nullptr ? r->width : -1; }
double room_height() { const CRoomZT* r = GetCurrentRoom(); return r != nullptr ? r->height : -1; }
void room_width_set(double v) { SetRoundedSize(&CRoomZT::width, v); }
void room_height_set(double v) { SetRoundedSize(&CRoomZT::height, v); }
double room_speed() {
  const GameTimer* timer = GetGameTimer();
  return timer != nullptr ? timer->GetTargetFPS() : 0;
}
void room_speed_set(int32_t v) {
  if (GameTimer* timer = GetGameTimer()) timer->SetTargetFPS(v);
}
template <bool Last>
ztval RoomOrderEnd() {
  const std::vector<int32_t>& order = RoomOrder();
  if (order.empty()) return MakeRealValue(-1);
  return RoomRefOr(Last ? order.back() : order.front(), MakeRealValue(-1));
}
// Without a current room there is no flag: it reads false and a write is dropped.
bool room_persistent() { const CRoomZT* r = GetCurrentRoom(); return r != nullptr && r->persistent; }
void room_persistent_set(bool v) {
  if (CRoomZT* r = GetCurrentRoom()) r->persistent = v;
}

// ---- Moving between rooms

void room_goto(RoomArg roomRef) {
  if (RoomAt(roomRef.index) == nullptr) RaiseError(kNoRoom);
  RoomGoto(roomRef.index);
}
void room_goto_next() { RoomGotoNext(); }
void room_goto_previous() { RoomGotoPrevious(); }
void room_restart() {
  if (GetCurrentRoom() != nullptr) RoomGoto(CurrentRoomIndex());
}
ztval room_next(RoomArg room) { return RoomRefOr(OrderNeighbour<1>(room.index), MakeInt32Value(-1)); }
ztval room_previous(RoomArg room) { return RoomRefOr(OrderNeighbour<-1>(room.index), MakeInt32Value(-1)); }

// Any value: what does not convert to a room index (a string, a number below -1 or outside int32, NaN)
// gives false instead of an error.
bool room_exists(ztval room) {
  if ((Is(room, ValueKind::Int32) || IsNumberValue(room)) && std::trunc(ValueToReal(room)) > INT32_MAX) return false;
  const std::optional<int32_t> index = ValueToAssetIndex(room, kAssetRoom, true);
  return index.has_value() && RoomAt(*index) != nullptr;
}

// ---- Making and copying rooms

ztval room_add() {
  const int32_t index = CRoomZT::AddRoom()->index();
  RoomOrder().push_back(index);
  return RoomRefOr(index, MakeRealValue(-1));
}
ztval room_duplicate(RoomArg room) {
  if (RoomAt(room.index) == nullptr) return MakeRealValue(-1);
  const int32_t index = CRoomZT::AddRoom()->index();
  RoomOrder().push_back(index);
  CRoomZT::CopyFrom(RoomAt(index), RoomAt(room.index));
  return RoomRefOr(index, MakeRealValue(-1));
}
void room_assign(RoomArg room, RoomArg source) {
  CRoomZT* to = RoomAt(room.index);
  CRoomZT* from = RoomAt(source.index);
  if (to != nullptr && from != nullptr) CRoomZT::CopyFrom(to, from);
}
int32_t room_instance_add(RoomArg room, double x, double y, AssetIndex<kAssetObject> obj) {
  CRoomZT* r = RoomAt(room.index);
  return r != nullptr ? r->AddInstanceDefinition(x, y, obj.index) : -1;
}
// The table entry and, when it has one, its working copy; no working copy is made.
void room_instance_clear(RoomArg room) {
  CRoomZT* entry = GetRoom(room.index);
  if (entry == nullptr) return;
  entry->ClearInstanceDefinitions();
  if (entry->working_copy) entry->working_copy->ClearInstanceDefinitions();
}

// ---- Reading and changing a room

QXString* room_get_name(RoomArg room) {
  const CRoomZT* r = RoomAt(room.index);
  if (r == nullptr) return QXString::FromCString("<undefined>");
  return QXString::FromStringView(r->name().data(), r->name().size());
}
// The size builtins truncate, where the variables round.
void room_set_height(RoomArg room, double height) {
  if (CRoomZT* r = RoomAt(room.index)) r->height = StoreThroughFloat(height);
}
void room_set_width(RoomArg room, double width) {
  if (CRoomZT* r = RoomAt(room.index)) r->width = StoreThroughFloat(width);
}
void room_set_persistent(RoomArg room, bool persistent) {
  if (CRoomZT* r = RoomAt(room.index)) r->persistent = persistent;
}
void room_set_view_enabled(RoomArg room, bool enabled) {
  if (CRoomZT* r = RoomAt(room.index)) r->enable_views = enabled;
}
void room_set_viewport(RoomArg room, int32_t view, bool visible, double xport, double yport, double wport,
                       double hport) {
  CRoomZT* r = RoomAt(room.index);
  if (r == nullptr || !ValidView(view)) return;
  RoomView& v = r->views[view];
  v.visible = visible;
  v.port_x = TruncToInt32Saturated(xport);
  v.port_y = TruncToInt32Saturated(yport);
  v.port_w = TruncToInt32Saturated(wport);
  v.port_h = TruncToInt32Saturated(hport);
}
ztval room_get_viewport(RoomArg room, int32_t view) {
  const CRoomZT* r = RoomAt(room.index);
  const RoomView none;  // hidden, ports 0
  const RoomView& v = r != nullptr && ValidView(view) ? r->views[view] : none;
  const ztval items[] = {MakeBoolValue(v.visible), MakeRealValue(v.port_x),
                         MakeRealValue(v.port_y), MakeRealValue(v.port_w), MakeRealValue(v.port_h)};
  return NewZTLArrayFromValues(items, 5)->ToValue();
}
void room_set_camera(RoomArg room, int32_t view, int32_t cam) {
  CRoomZT* r = RoomAt(room.index);
  if (r != nullptr && ValidView(view)) r->views[view].camera_id = cam;
}
int32_t room_get_camera(RoomArg room, int32_t view) {
  const CRoomZT* r = RoomAt(room.index);
  return r != nullptr && ValidView(view) ? r->views[view].camera_id : -1;
}

// A part is left out only when its flag is given and false; live describes the working copy only when
// given and true, else the room as loaded.
ztval room_get_info(RoomArg room, std::optional<bool> views, std::optional<bool> instances,
                    std::optional<bool> layers, std::optional<bool> layer_elements,
                    std::optional<bool> tilemap_data, std::optional<bool> live) {
  CRoomZT* r = live.value_or(false) ? RoomAt(room.index) : GetRoom(room.index);
  if (r == nullptr) return kUndefinedValue;
  RoomInfoParts parts;
  parts.views = views.value_or(true);
  parts.instances = instances.value_or(true);
  parts.layers = layers.value_or(true);
  parts.layer_elements = layer_elements.value_or(true);
  parts.tilemap_data = tilemap_data.value_or(true);
  return MakeObjectValue(DescribeRoom(r, parts));
}

namespace {

// The room variables, then the room builtins. Both bindings of each variable carry its own name in error
// texts.
constexpr Builtin kRoomBuiltins[] = {
    BindAccessor<room, room_set, "room", OwnNames<"v">>(),
    BindAccessor<room_width, room_width_set, "room_width", OwnNames<"v">>(),
    BindAccessor<room_height, room_height_set, "room_height", OwnNames<"v">>(),
    BindAccessor<room_speed, room_speed_set, "room_speed", OwnNames<"v">>(),
    BindAccessor<RoomOrderEnd<false>, nullptr, "room_first", OwnNames<"v">>(),
    BindAccessor<RoomOrderEnd<true>, nullptr, "room_last", OwnNames<"v">>(),
    BindAccessor<room_persistent, room_persistent_set, "room_persistent", OwnNames<"v">>(),
    Bind<room_goto, "room_goto", "roomRef">(),
    Bind<room_goto_next, "room_goto_next">(),
    Bind<room_goto_previous, "room_goto_previous">(),
    Bind<room_restart, "room_restart">(),
    Bind<room_next, "room_next", "room">(),
    Bind<room_previous, "room_previous", "room">(),
    Bind<room_exists, "room_exists", "room">(),
    Bind<room_add, "room_add">(),
    Bind<room_duplicate, "room_duplicate", "room">(),
    Bind<room_assign, "room_assign", "room", "source">(),
    Bind<room_instance_add, "room_instance_add", "room", "x", "y", "obj">(),
    Bind<room_instance_clear, "room_instance_clear", "room">(),
    Bind<room_get_name, "room_get_name", "room">(),
    Bind<room_set_height, "room_set_height", "room", "height">(),
    Bind<room_set_width, "room_set_width", "room", "width">(),
    Bind<room_set_persistent, "room_set_persistent", "room", "persistent">(),
    Bind<room_set_view_enabled, "room_set_view_enabled", "room", "enabled">(),
    Bind<room_set_viewport, "room_set_viewport", "room", "view", "visible", "xport", "yport", "wport", "hport">(),
    Bind<room_get_viewport, "room_get_viewport", "room", "view">(),
    Bind<room_set_camera, "room_set_camera", "room", "view", "cam">(),
    Bind<room_get_camera, "room_get_camera", "room", "view">(),
    Bind<room_get_info, "room_get_info", "room", "views", "instances", "layers", "layer_elements", "tilemap_data",
         "live">(),
};

constexpr Builtin kRoomResourceBuiltins[] = {
    Bind<ResourceRefToString, "toString">().On(GlobalNamed<"[[RoomResource]]">),
};

}  // namespace

extern const BuiltinFamily kRoomResourceFamily = {"[[RoomResource]]", FunctionLanguage::Script, RegisterRoomSystem,
                                                  kRoomResourceBuiltins};
extern const BuiltinFamily kRoomFamily = {"Rooms", FunctionLanguage::Script, DefineRoomEnums, kRoomBuiltins};

}  // namespace zt

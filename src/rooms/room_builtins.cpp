// The room variables and the room-change builtins: room, room_width, room_height, room_persistent,
// room_first, room_last; room_goto, room_goto_next, room_goto_previous, room_restart.
#include <cmath>

#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "rooms/error_texts.h"
#include "rooms/room.h"
#include "rooms/room_flow.h"
#include "rooms/room_world.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {


ztval RoomValue(CRoomZT* room) {
  if (room == nullptr) return MakeInt32Value(-1);
  room->EnsureWorkingCopy();
  return MakeObjectValue(room->GetScriptWrapper());
}

// Room arguments: a room reference, or a number taken as a room index with the deprecation notice.
int32_t ValueToRoomIndex(ztval v) {
  if (ValueAsObject(v) != nullptr || Is(v, ValueKind::ResourceRef)) {
    CRoomZT* room = ValueToResourceOf<CRoomZT>(v);
    return room != nullptr ? room->index() : -1;
  }
  if (Is(v, ValueKind::Int32) || IsNumberValue(v)) {
    const double d = ValueToReal(v);
    if (d < -1 || d > INT32_MAX) RaiseError(kNotAnAssetRef);
    const int32_t index = static_cast<int32_t>(d);
    if (index != -1) {
      LogDeprecated("using a numeric id as a resource ref will no longer be possible in future updates\n");
    }
    return index;
  }
  RaiseError(kNotAnAssetRef);
}

}  // namespace

ztval room() { return RoomValue(GetRoom(CurrentRoomIndex())); }
void room_set(ztval value) {
  CRoomZT* target = ValueToResourceOf<CRoomZT>(value);
  if (target == nullptr) RaiseError(kNoRoom);
  RoomGoto(target->index());
}
double room_width() { CRoomZT* r = GetCurrentRoom(); return r ? r->width : -1; }
double room_height() { CRoomZT* r = GetCurrentRoom(); return r ? r->height : -1; }
void room_width_set(double v) { if (CRoomZT* r = GetCurrentRoom()) r->width = static_cast<int32_t>(std::nearbyint(v)); }
void room_height_set(double v) { if (CRoomZT* r = GetCurrentRoom()) r->height = static_cast<int32_t>(std::nearbyint(v)); }
bool room_persistent() { CRoomZT* r = GetCurrentRoom(); return r != nullptr && r->persistent; }
void room_persistent_set(bool v) { if (CRoomZT* r = GetCurrentRoom()) r->persistent = v; }

template <bool Last>
ztval RoomOrderEnd() {
  const std::vector<int32_t>& order = GetRoomWorld().room_order;
  if (order.empty()) return MakeInt32Value(-1);
  return RoomValue(GetRoom(Last ? order.back() : order.front()));
}

void room_goto(ztval roomRef) {
  CRoomZT* target = GetRoom(ValueToRoomIndex(roomRef));
  if (target == nullptr) RaiseError(kNoRoom);
  target->EnsureWorkingCopy();
  RoomGoto(target->index());
}
void room_goto_next() { RoomGotoNext(); }
void room_goto_previous() { RoomGotoPrevious(); }
void room_restart() {
  if (GetCurrentRoom() != nullptr) RoomGoto(CurrentRoomIndex());
}

namespace {

// The room variables, then the room-change builtins. Both bindings of each variable carry its own name in
// error texts.
constexpr Builtin kRoomBuiltins[] = {
    BindAccessor<room, room_set, "room", OwnNames<"v">>(),
    BindAccessor<room_width, room_width_set, "room_width", OwnNames<"v">>(),
    BindAccessor<room_height, room_height_set, "room_height", OwnNames<"v">>(),
    BindAccessor<RoomOrderEnd<false>, nullptr, "room_first", OwnNames<"v">>(),
    BindAccessor<RoomOrderEnd<true>, nullptr, "room_last", OwnNames<"v">>(),
    BindAccessor<room_persistent, room_persistent_set, "room_persistent", OwnNames<"v">>(),
    Bind<room_goto, "room_goto", "roomRef">(),
    Bind<room_goto_next, "room_goto_next">(),
    Bind<room_goto_previous, "room_goto_previous">(),
    Bind<room_restart, "room_restart">(),
};

constexpr Builtin kRoomResourceBuiltins[] = {
    Bind<ResourceRefToString, "toString">().On(GlobalNamed<"[[RoomResource]]">),
};

}  // namespace

extern const BuiltinFamily kRoomResourceFamily = {"[[RoomResource]]", FunctionLanguage::Script, RegisterRoomSystem,
                                                  kRoomResourceBuiltins};
extern const BuiltinFamily kRoomFamily = {"Rooms", FunctionLanguage::Script, nullptr, kRoomBuiltins};

}  // namespace zt

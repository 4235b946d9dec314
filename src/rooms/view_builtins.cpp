// The view variables (view_current, view_enabled and the seven indexed per-view ones) and the view_get_ and
// view_set_ builtins: each reads or writes one field of the current room's view records, which the room
// drawing reads again every frame.
#include <cmath>

#include "rooms/room.h"
#include "rooms/rooms.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {

// An index outside 0-7 addresses view 0.
RoomView* ViewOf(CRoomZT* room, int32_t index) {
  // A null result means there is no room. Setters then drop the write, and each getter picks its
  // own fallback.
  if (room == nullptr) return nullptr;
  // The range test comes before the cast, because a negative index turned into size_t would be
  // huge. Indexes 9 and -3 both give view 0.
  return &room->views[static_cast<size_t>(index >= 0 && index < kRoomViewCount ? index : 0)];
}

// The whole number a setter stores: rounded to nearest (halves to even in the default rounding mode) and
// wrapped to 32 bits; none for a non-finite value, which leaves the field as it is.
std::optional<double> RoundedValue(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // In the default mode 2.5 gives 2 and 3.5 gives 4.
  return std::nearbyint(value);
}

// Expects a finite whole number, which RoundedValue provides.
int32_t Wrap32(double whole) {
  // Converting a double outside the int64 range is undefined, so the remainder by 2^32 is taken
  // first and the cast below is always in range.
  const double wrapped = std::fmod(whole, 4294967296.0);
  // The step through uint32_t does the wrapping: 4294967297 gives 1, 2147483648 gives -2147483648,
  // and -1 stays -1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(wrapped)));
}

// The rounding comes before the comparison, so in the default mode 0.5 rounds to 0 and stores
// false, while 0.6 rounds to 1 and stores true. Negative numbers store false, and NaN or infinity
// keeps the old flag.
void StoreFlag(bool& field, double value) {
  if (const std::optional<double> r = RoundedValue(value)) field = *r > 0.5;
}

void StoreInt(int32_t& field, double value) {
  if (const std::optional<double> r = RoundedValue(value)) field = Wrap32(*r);
}

// ---- Variables

int32_t view_current(This) {
  // The table below binds this variable with a null setter.
  const CRoomZT* room = GetCurrentRoom();
  return room != nullptr ? room->view_current : -1;
}

// Returns a generic value because the kind differs: a bool with a room, the number -1 without one.
ztval view_enabled(This) {
  const CRoomZT* room = GetCurrentRoom();
  return room != nullptr ? MakeBoolValue(room->enable_views) : MakeInt32Value(-1);
}
void view_enabled_set(This, double value) {
  if (CRoomZT* room = GetCurrentRoom()) StoreFlag(room->enable_views, value);
}

// The fallback without a room is 0 here, unlike the -1 of the other numeric getters.
// view_get_camera shares it by calling this.
int32_t view_camera(This, int32_t index) {
  const RoomView* view = ViewOf(GetCurrentRoom(), index);
  return view != nullptr ? view->camera_id : 0;
}
void view_camera_set(This, int32_t index, double value) {
  if (RoomView* view = ViewOf(GetCurrentRoom(), index)) StoreInt(view->camera_id, value);
}

// As with view_enabled, the missing room shows as the number -1 and not as false.
ztval view_visible(This, int32_t index) {
  const RoomView* view = ViewOf(GetCurrentRoom(), index);
  return view != nullptr ? MakeBoolValue(view->visible) : MakeInt32Value(-1);
}
void view_visible_set(This, int32_t index, double value) {
  if (RoomView* view = ViewOf(GetCurrentRoom(), index)) StoreFlag(view->visible, value);
}

// The member pointer is a template argument, so one body serves port_x, port_y, port_w and port_h.
// A double holds every int32 exactly, so nothing is lost in the return.
template <int32_t RoomView::*Port>
double ViewPort(This, int32_t index) {
  const RoomView* view = ViewOf(GetCurrentRoom(), index);
  return view != nullptr ? view->*Port : -1;
}
template <int32_t RoomView::*Port>
void ViewPortSet(This, int32_t index, double value) {
  if (RoomView* view = ViewOf(GetCurrentRoom(), index)) StoreInt(view->*Port, value);
}

// Without a current room a view has no surface: -1, the application surface.
int32_t view_surface_id(This, int32_t index) {
  const RoomView* view = ViewOf(GetCurrentRoom(), index);
  return view != nullptr ? view->surface_id : -1;
}
// The number is only stored; nothing here checks that such a surface exists.
void view_surface_id_set(This, int32_t index, double value) {
  if (RoomView* view = ViewOf(GetCurrentRoom(), index)) StoreInt(view->surface_id, value);
}

// ---- Builtins

int32_t view_get_camera(int32_t view) { return view_camera(This{}, view); }
// This reads the record itself instead of calling view_visible, since its bool result has no room
// for -1: without a room it answers false.
bool view_get_visible(int32_t view) {
  const RoomView* v = ViewOf(GetCurrentRoom(), view);
  return v != nullptr && v->visible;
}
// Same field and fallback as ViewPort, but returned as an int32.
template <int32_t RoomView::*Port>
int32_t ViewGetPort(int32_t view) {
  const RoomView* v = ViewOf(GetCurrentRoom(), view);
  return v != nullptr ? v->*Port : -1;
}
int32_t view_get_surface_id(int32_t view) { return view_surface_id(This{}, view); }

// An int32 passes through the double parameter and the rounding unchanged.
void view_set_camera(int32_t view, int32_t val) { view_camera_set(This{}, view, val); }
// The flag travels as 1 or 0, which StoreFlag turns back into the same bool.
void view_set_visible(int32_t view, bool visible) { view_visible_set(This{}, view, visible ? 1 : 0); }
// The value stays a double up to ViewPortSet, so fractions and large numbers get the same rounding
// and wrapping as the variables.
template <int32_t RoomView::*Port>
void ViewSetPort(int32_t view, double value) {
  ViewPortSet<Port>(This{}, view, value);
}
void view_set_surface_id(int32_t view, int32_t surface) { view_surface_id_set(This{}, view, surface); }

// The variables, then the builtins.
constexpr Builtin kViewBuiltins[] = {
    BindAccessor<view_current, nullptr, "view_current">(),
    BindAccessor<view_enabled, view_enabled_set, "view_enabled">(),
    BindIndexedAccessor<view_camera, view_camera_set, "view_camera">(),
    BindIndexedAccessor<view_visible, view_visible_set, "view_visible">(),
    BindIndexedAccessor<ViewPort<&RoomView::port_x>, ViewPortSet<&RoomView::port_x>, "view_xport">(),
    BindIndexedAccessor<ViewPort<&RoomView::port_y>, ViewPortSet<&RoomView::port_y>, "view_yport">(),
    BindIndexedAccessor<ViewPort<&RoomView::port_w>, ViewPortSet<&RoomView::port_w>, "view_wport">(),
    BindIndexedAccessor<ViewPort<&RoomView::port_h>, ViewPortSet<&RoomView::port_h>, "view_hport">(),
    BindIndexedAccessor<view_surface_id, view_surface_id_set, "view_surface_id">(),
    Bind<view_get_camera, "view_get_camera", "view">(),
    Bind<view_get_visible, "view_get_visible", "view">(),
    Bind<ViewGetPort<&RoomView::port_x>, "view_get_xport", "view">(),
    Bind<ViewGetPort<&RoomView::port_y>, "view_get_yport", "view">(),
    Bind<ViewGetPort<&RoomView::port_w>, "view_get_wport", "view">(),
    Bind<ViewGetPort<&RoomView::port_h>, "view_get_hport", "view">(),
    Bind<view_get_surface_id, "view_get_surface_id", "view">(),
    Bind<view_set_camera, "view_set_camera", "view", "val">(),
    Bind<view_set_visible, "view_set_visible", "view", "visible">(),
    Bind<ViewSetPort<&RoomView::port_x>, "view_set_xport", "view", "xport">(),
    Bind<ViewSetPort<&RoomView::port_y>, "view_set_yport", "view", "yport">(),
    Bind<ViewSetPort<&RoomView::port_w>, "view_set_wport", "view", "wport">(),
    Bind<ViewSetPort<&RoomView::port_h>, "view_set_hport", "view", "hport">(),
    Bind<view_set_surface_id, "view_set_surface_id", "view", "surface">(),
};

}  // namespace

// A const object at namespace scope has internal linkage by default; extern lets other sources
// link to this one. The table itself stays private and is reached through it.
extern const BuiltinFamily kViewFamily = {"Views", FunctionLanguage::Script, nullptr, kViewBuiltins};

}  // namespace zt

// The gesture step: pointer trackers, the six recognisers, pinch and rotation detection, target collection
// and the dispatch of the queued gesture events with their payload maps.
#include "input/gestures.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "core/gc_heap.h"
#include "core/script_object.h"
#include "gfx/surfaces.h"
#include "input/input_state.h"
#include "input/input_world.h"
#include "input/instance_queries.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "rooms/rooms.h"
#include "jobs/async_queue.h"
#include "timing/game_timer.h"
#include "window/runtime_framework.h"
#include "window/window_queries.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

constexpr double kPi = std::numbers::pi;
// BuildEventMap sets 20 keys; tapcount or isflick comes on top of them. The two-finger payload has
// 23: 3 ids, 6 positions for each finger, 6 centre keys and 2 for scale or angle.
constexpr int32_t kSingleFingerMapSize = 20;
constexpr int32_t kTwoFingerMapSize = 23;

double Radians(double degrees) { return degrees * kPi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / kPi; }

// Brings an angle difference into -pi..pi.
double Wrap(double delta) {
  if (delta > kPi) return delta - 2 * kPi;
  if (delta < -kPi) return delta + 2 * kPi;
  return delta;
}

// The direction of a vector measured from +y: acos(vy / |v|), taken the long way round for vx < 0.
double AngleOf(double vx, double vy) {
  const double angle = std::acos(std::clamp(vy / std::hypot(vx, vy), -1.0, 1.0));
  return vx < 0 ? 2 * kPi - angle : angle;
}

struct Point {
  int32_t x = 0, y = 0;
};

// Window positions as the payloads give them: through the gesture's view into the room, and into the GUI.
Point RoomPosition(int32_t view, int32_t x, int32_t y) {
  Point p;
  if (view == -1) {
    WindowToRoomCoords(x, y, &p.x, &p.y);
  } else {
    WindowToViewRoomCoords(view, x, y, &p.x, &p.y);
  }
  return p;
}

PointD GuiPosition(double x, double y) {
  const std::array<float, 2> gui = WindowToGUI(static_cast<float>(x), static_cast<float>(y));
  return PointD{gui[0], gui[1]};
}

// Where a pointer is and whether it is still down: a mouse device while its left button is held, a touch
// while it is found and has not lifted.
struct PointerRead {
  bool down = false;
  int32_t x = 0, y = 0;
};

// A released mouse still gives its position, while a touch that is not found leaves 0, 0. Test
// down before using the position.
PointerRead ReadPointer(PointerSource source, int32_t pointer_id) {
  const InputState& state = InputState::Get();
  PointerRead read;
  if (source == PointerSource::Mouse) {
    if (pointer_id < 0 || pointer_id >= kMouseDeviceCount) return read;
    const MouseDevice& mouse = state.mice[static_cast<size_t>(pointer_id)];
    read = {mouse.held[0] != 0, mouse.x, mouse.y};
    return read;
  }
  TouchPoint touch;
  if (state.FindTouch(pointer_id, &touch)) read = {touch.ended == 0, touch.x, touch.y};
  return read;
}

// Each axis is divided by its own DPI, so the distance limits in the settings are inches whatever
// the display's density. At 96 DPI, 48 pixels along one axis give 0.5.
double InchDistance(double dx, double dy) {
  const platform::DisplayDPI dpi = CurrentDisplayDPI();
  return std::hypot(dx / dpi.horizontal, dy / dpi.vertical);
}

// ---- Single-finger recognisers

class CSingleFingerGesture : public CGesture {
 public:
  CSingleFingerGesture(GestureSystem& system, GestureKind gesture_kind, int64_t now, PointerSource pointer_source,
                       int32_t pointer, int32_t at_x, int32_t at_y, int32_t from_x, int32_t from_y) {
    id = system.NextId();
    kind = gesture_kind;
    start_time = last_update_time = now;
    source = pointer_source;
    pointer_id = pointer;
    // The previous position starts equal to the current one, so the first UpdatePosition measures
    // its step from here. start_x and start_y may differ: a tap sits at the lift but keeps the
    // press as its start.
    x = previous_x = at_x;
    y = previous_y = at_y;
    start_x = from_x;
    start_y = from_y;
  }

  bool UsesPointer(const GestureSystem&, PointerSource s, int32_t pointer) const override {
    return s == source && pointer == pointer_id;
  }
  bool UsesTracker(int32_t) const override { return false; }
  int32_t FingerCount() const override { return 1; }

  // Follows the pointer while it is down; the step's movement, speed and first view come from here.
  void UpdatePosition(int64_t now) {
    const PointerRead read = ReadPointer(source, pointer_id);
    // On release nothing is written, so the position, the previous position and the step keep the
    // values of the last held step. The drag's end and its flick speed depend on that.
    if (!read.down) return;
    previous_x = x;
    previous_y = y;
    x = read.x;
    y = read.y;
    step_dx = x - previous_x;
    step_dy = y - previous_y;
    if (now > last_update_time) {
      speed = static_cast<float>(InchDistance(step_dx, step_dy) / (static_cast<double>(now - last_update_time) / 1e6));
    }
    // The first view found is kept for the rest of the gesture, so later positions go through the
    // same view even after the pointer has left it.
    if (view == -1) view = FindViewAtWindowPoint(x, y);
  }

  bool Down() const { return ReadPointer(source, pointer_id).down; }
  // Judges the last step alone, not the distance from the start: a slow drift can stay under
  // drag_distance in each step and then becomes a drag through drag_time instead.
  bool Moved(const GestureSystem& system) const {
    return InchDistance(step_dx, step_dy) > system.settings().drag_distance;
  }

  // The payload of a single-finger event at (px, py) -> (ex, ey).
  CDS_Map* BuildEventMap(int32_t ex, int32_t ey, int32_t px, int32_t py) const {
    CDS_Map* map = NewDSMapSized(kSingleFingerMapSize);
    const Point room = RoomPosition(view, ex, ey);
    const Point room_previous = RoomPosition(view, px, py);
    const PointD gui = GuiPosition(ex, ey);
    const PointD gui_previous = GuiPosition(px, py);
    const PointD gui_start = GuiPosition(start_x, start_y);
    const Point room_start = RoomPosition(view, start_x, start_y);
    map->SetReal("gesture", id);
    map->SetReal("touch", pointer_id);
    map->SetReal("posX", room.x);
    map->SetReal("posY", room.y);
    map->SetReal("rawposX", ex);
    map->SetReal("rawposY", ey);
    map->SetReal("guiposX", gui.x);
    map->SetReal("guiposY", gui.y);
    map->SetReal("diffX", room.x - room_previous.x);
    map->SetReal("diffY", room.y - room_previous.y);
    map->SetReal("rawdiffX", ex - px);
    map->SetReal("rawdiffY", ey - py);
    map->SetReal("guidiffX", gui.x - gui_previous.x);
    map->SetReal("guidiffY", gui.y - gui_previous.y);
    map->SetReal("rawstartposX", start_x);
    map->SetReal("rawstartposY", start_y);
    map->SetReal("guistartposX", gui_start.x);
    map->SetReal("guistartposY", gui_start.y);
    map->SetReal("viewstartposX", room_start.x);
    map->SetReal("viewstartposY", room_start.y);
    return map;
  }

  PointerSource source;
  int32_t pointer_id;
  int32_t view = -1;
  int32_t x, y, previous_x, previous_y, start_x, start_y;
  int32_t step_dx = 0, step_dy = 0;
  float speed = 0;
};

class CGestureDrag final : public CSingleFingerGesture {
 public:
  // Starts at the press position of the recogniser it replaces.
  CGestureDrag(GestureSystem& system, int64_t now, const CSingleFingerGesture& from)
      : CSingleFingerGesture(system, GestureKind::Drag, now, from.source, from.pointer_id, from.start_x,
                             from.start_y, from.start_x, from.start_y) {}

  void Update(GestureSystem& system, int64_t now) override {
    UpdatePosition(now);
    if (state == 0) {
      // The targets are chosen at the press position for all four drag and flick subtypes, so the
      // instances under the press go on getting the drag after the pointer has moved off them.
      CollectGestureTargets(kGestureDragStart, start_x, start_y, targets, false);
      for (int32_t subtype : {kGestureDragging, kGestureDragEnd, kGestureFlick}) {
        CollectGestureTargets(subtype, start_x, start_y, targets, true);
      }
      system.Queue(kGestureDragStart, BuildEventMap(start_x, start_y, start_x, start_y), targets);
      state = 1;
      return;
    }
    if (Down()) {
      if (x != previous_x || y != previous_y) {
        system.Queue(kGestureDragging, BuildEventMap(x, y, previous_x, previous_y), targets);
      }
      return;
    }
    // Released: the last step's movement over the time since it, in whole pixels per second.
    const double seconds = static_cast<double>(now - last_update_time) / 1e6;
    // UpdatePosition left the last held step in place. 10 pixels in that step and 20 ms since then
    // give 500 pixels per second, or 5 inches per second at 100 DPI. A pointer that rested in its
    // last held step has no movement left and makes no flick.
    const double vx = seconds > 0 ? std::trunc((x - previous_x) / seconds) : 0;
    const double vy = seconds > 0 ? std::trunc((y - previous_y) / seconds) : 0;
    const bool flick = InchDistance(vx, vy) > system.settings().flick_speed;
    CDS_Map* end = BuildEventMap(x, y, previous_x, previous_y);
    end->SetReal("isflick", flick ? 1 : 0);
    system.Queue(kGestureDragEnd, end, targets);
    if (flick) {
      // Adds the instances under the release point to those chosen at the press, without repeats.
      CollectGestureTargets(kGestureFlick, x, y, targets, true);
      system.Queue(kGestureFlick, BuildEventMap(x, y, previous_x, previous_y), targets);
    }
    state = -1;
  }
};

// StartSingleFingerGestures makes one of these for a pressed pointer that no gesture claims. It
// decides what the press is: a long hold or a quick movement gives a drag, a lift before that a
// tap.
class CGestureUnknown final : public CSingleFingerGesture {
 public:
  CGestureUnknown(GestureSystem& system, int64_t now, PointerSource pointer_source, int32_t pointer, int32_t at_x,
                  int32_t at_y)
      : CSingleFingerGesture(system, GestureKind::Undecided, now, pointer_source, pointer, at_x, at_y, at_x, at_y) {}

  void Update(GestureSystem& system, int64_t now) override;
};

// Covers the time after a first lift. With tap_count set it reports each tap at once and keeps
// counting; without it the tap is held back for double_tap_time, since a second press may still
// make it a double tap.
class CGestureTap : public CSingleFingerGesture {
 public:
  CGestureTap(GestureSystem& system, GestureKind gesture_kind, int64_t now, const CSingleFingerGesture& from,
              int32_t at_x, int32_t at_y, int32_t from_x, int32_t from_y)
      : CSingleFingerGesture(system, gesture_kind, now, from.source, from.pointer_id, at_x, at_y, from_x, from_y) {}

  void Update(GestureSystem& system, int64_t now) override {
    UpdatePosition(now);
    if (system.settings().tap_count) {
      UpdateCounting(system, now);
    } else {
      UpdateSingle(system, now);
    }
  }

  int32_t tap_number = 0;

 protected:
  void QueueTap(GestureSystem& system, int32_t ex, int32_t ey, int32_t count) {
    CollectGestureTargets(kGestureTap, ex, ey, targets, false);
    CDS_Map* map = BuildEventMap(ex, ey, previous_x, previous_y);
    map->SetReal("tapcount", count);
    system.Queue(kGestureTap, map, targets);
  }

 private:
  void AppendDoubleTap(GestureSystem& system, int64_t now);

  void TapEvent(GestureSystem& system, int64_t now) {
    QueueTap(system, x, y, tap_number);
    start_time = now;
    state = 1;
  }

  // State 0 reports the first tap, 1 waits for the next press, 2 waits for that press to lift. Two
  // quick taps go through 0, 1, 2, 1 and send tapcount 1 and then 2. A wait that runs out, or a
  // press too far from the start position, ends the series.
  void UpdateCounting(GestureSystem& system, int64_t now) {
    const GestureSettings& settings = system.settings();
    switch (state) {
      case 0:
        tap_number = 1;
        TapEvent(system, now);
        return;
      case 1:
        if (now - start_time > settings.double_tap_time) {
          state = -1;
        } else if (Down()) {
          if (InchDistance(x - start_x, y - start_y) < settings.double_tap_distance) {
            start_time = now;
            state = 2;
            // Only the second press can make a double tap; from the third on just the count grows.
            // The appended recogniser runs alongside this one on the same pointer.
            if (tap_number == 1) AppendDoubleTap(system, now);
          } else {
            state = -1;
          }
        }
        return;
      case 2:
        if (Down()) {
          // A press that is held or moved is not another tap: a drag takes it over and the count
          // does not grow.
          if (now - start_time > settings.drag_time || Moved(system)) {
            system.Append(std::make_unique<CGestureDrag>(system, now, *this));
            state = -1;
          }
          return;
        }
        tap_number += 1;
        TapEvent(system, now);
        return;
      default:
        return;
    }
  }

  void UpdateSingle(GestureSystem& system, int64_t now) {
    const GestureSettings& settings = system.settings();
    // start_time is the step in which the lift was seen, as this recogniser was made then. A near
    // press within the time hands over to the double tap without a tap event; once the time has
    // passed, the tap goes out with count 1.
    if (now - start_time <= settings.double_tap_time) {
      if (!Down()) return;
      if (InchDistance(x - start_x, y - start_y) < settings.double_tap_distance) {
        AppendDoubleTap(system, now);
        state = -1;
        return;
      }
    }
    QueueTap(system, x, y, 1);
    state = -1;
  }
};

// Takes the second press as its own start position, so a drag made from it begins there and not at
// the first tap.
class CGestureDoubleTap final : public CGestureTap {
 public:
  CGestureDoubleTap(GestureSystem& system, int64_t now, const CSingleFingerGesture& from)
      : CGestureTap(system, GestureKind::DoubleTap, now, from, from.x, from.y, from.x, from.y) {}

  void Update(GestureSystem& system, int64_t now) override {
    UpdatePosition(now);
    const GestureSettings& settings = system.settings();
    if (Down()) {
      if (now - start_time <= settings.drag_time && !Moved(system)) return;
      // With counted taps the tap recogniser turns the hold into a drag; otherwise this one does, after
      // the tap it stood for.
      if (!settings.tap_count) {
        // The drag is appended before the tap is queued, yet its start event comes after the tap:
        // the drag is updated only when the pass reaches it, after this method has returned.
        system.Append(std::make_unique<CGestureDrag>(system, now, *this));
        CollectGestureTargets(kGestureTap, start_x, start_y, targets, false);
        CDS_Map* map = BuildEventMap(start_x, start_y, previous_x, previous_y);
        map->SetReal("tapcount", 1);
        system.Queue(kGestureTap, map, targets);
      }
      state = -1;
      return;
    }
    CollectGestureTargets(kGestureDoubleTap, x, y, targets, false);
    system.Queue(kGestureDoubleTap, BuildEventMap(x, y, previous_x, previous_y), targets);
    state = -1;
  }
};

// Defined down here because make_unique needs the complete CGestureDoubleTap, which itself derives
// from CGestureTap.
void CGestureTap::AppendDoubleTap(GestureSystem& system, int64_t now) {
  system.Append(std::make_unique<CGestureDoubleTap>(system, now, *this));
}

void CGestureUnknown::Update(GestureSystem& system, int64_t now) {
  UpdatePosition(now);
  if (Down()) {
    if (now - start_time > system.settings().drag_time || Moved(system)) {
      system.Append(std::make_unique<CGestureDrag>(system, now, *this));
      state = -1;
    }
    return;
  }
  // The lift point becomes the tap's position and the press point stays its start, from which the
  // distance to a second press is measured.
  system.Append(std::make_unique<CGestureTap>(system, GestureKind::Tap, now, *this, x, y, start_x, start_y));
  state = -1;
}

// ---- Two-finger recognisers

struct FingerPair {
  const GestureTracker* first = nullptr;
  const GestureTracker* second = nullptr;
  Point p1, p2;
  float v_x = 0, v_y = 0;  // from the first finger to the second, in inches
  bool lifted = false;
};

FingerPair ReadPair(const GestureSystem& system, int32_t key1, int32_t key2) {
  FingerPair pair;
  pair.first = system.FindTracker(key1);
  pair.second = system.FindTracker(key2);
  // A tracker stays in the list for the step in which it ends, so a running pinch or rotation sees
  // the flag, and its end payload can still name the touch and its last position.
  pair.lifted = pair.first == nullptr || pair.second == nullptr || pair.first->ended || pair.second->ended;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (pair.first != nullptr && pair.first->Count() > 0) {
    const GestureSample& s = pair.first->Back(0);
    pair.p1 = {s.x, s.y};
    x1 = s.x_inches;
    y1 = s.y_inches;
  }
  if (pair.second != nullptr && pair.second->Count() > 0) {
    const GestureSample& s = pair.second->Back(0);
    pair.p2 = {s.x, s.y};
    x2 = s.x_inches;
    y2 = s.y_inches;
  }
  pair.v_x = x2 - x1;
  pair.v_y = y2 - y1;
  return pair;
}

class CTwoFingerGesture : public CGesture {
 public:
  CTwoFingerGesture(GestureSystem& system, GestureKind gesture_kind, int64_t now, int32_t key_1, int32_t key_2)
      : key1(key_1), key2(key_2) {
    id = system.NextId();
    kind = gesture_kind;
    start_time = last_update_time = now;
  }

  // Matched by tracker key and not by pointer id: a later touch may come with an id used before,
  // while each new tracker takes the next key.
  bool UsesTracker(int32_t key) const override { return key == key1 || key == key2; }
  // A finger taking part keeps its pointer from the single-finger recognisers.
  bool UsesPointer(const GestureSystem& system, PointerSource source, int32_t pointer_id) const override {
    for (int32_t key : {key1, key2}) {
      const GestureTracker* tracker = system.FindTracker(key);
      if (tracker != nullptr && tracker->source == source && tracker->pointer_id == pointer_id) return true;
    }
    return false;
  }
  int32_t FingerCount() const override { return 2; }

 protected:
  // The keys shared by pinch and rotate payloads: the gesture, both touches and both finger positions.
  CDS_Map* BuildFingerMap(const FingerPair& pair) const {
    CDS_Map* map = NewDSMapSized(kTwoFingerMapSize);
    map->SetReal("gesture", id);
    map->SetReal("touch1", pair.first != nullptr ? pair.first->pointer_id : -1);
    map->SetReal("touch2", pair.second != nullptr ? pair.second->pointer_id : -1);
    const char* keys[2][6] = {{"posX1", "posY1", "rawposX1", "rawposY1", "guiposX1", "guiposY1"},
                              {"posX2", "posY2", "rawposX2", "rawposY2", "guiposX2", "guiposY2"}};
    for (int32_t finger = 0; finger < 2; ++finger) {
      const Point p = finger == 0 ? pair.p1 : pair.p2;
      const Point room = RoomPosition(view, p.x, p.y);
      const PointD gui = GuiPosition(p.x, p.y);
      const auto& k = keys[finger];
      map->SetReal(k[0], room.x);
      map->SetReal(k[1], room.y);
      map->SetReal(k[2], p.x);
      map->SetReal(k[3], p.y);
      map->SetReal(k[4], gui.x);
      map->SetReal(k[5], gui.y);
    }
    return map;
  }
  // The centre point keys ("midpoint" or "pivot"): room, raw and GUI.
  void AddCentre(CDS_Map* map, const char* room_x, const char* room_y, const char* raw_x, const char* raw_y,
                 const char* gui_x, const char* gui_y) const {
    // The room position is taken from whole window pixels, while the raw and GUI values keep the
    // fraction. Fingers at x 101 and 204 give a raw centre of 152.5 and a room position worked out
    // from 152.
    const Point room = RoomPosition(view, static_cast<int32_t>(centre_x), static_cast<int32_t>(centre_y));
    const PointD gui = GuiPosition(centre_x, centre_y);
    map->SetReal(room_x, room.x);
    map->SetReal(room_y, room.y);
    map->SetReal(raw_x, centre_x);
    map->SetReal(raw_y, centre_y);
    map->SetReal(gui_x, gui.x);
    map->SetReal(gui_y, gui.y);
  }
  // Called in state 0 only, so later payloads keep this centre and view even when both fingers
  // have moved away from it.
  void FixCentre(const FingerPair& pair) {
    centre_x = (static_cast<float>(pair.p1.x) + static_cast<float>(pair.p2.x)) / 2;
    centre_y = (static_cast<float>(pair.p1.y) + static_cast<float>(pair.p2.y)) / 2;
    view = FindViewAtWindowPoint(static_cast<int32_t>(centre_x), static_cast<int32_t>(centre_y));
  }
  void CollectAtCentre(std::initializer_list<int32_t> subtypes) {
    // The first subtype replaces the list and the others add to it without repeats, which gives
    // one target list for the whole gesture.
    bool append = false;
    for (int32_t subtype : subtypes) {
      CollectGestureTargets(subtype, static_cast<int32_t>(centre_x), static_cast<int32_t>(centre_y), targets,
                            append);
      append = true;
    }
  }

  int32_t key1, key2;
  float centre_x = 0, centre_y = 0;  // window pixels, fixed when the gesture starts
  int32_t view = -1;
};

class CGesturePinch final : public CTwoFingerGesture {
 public:
  CGesturePinch(GestureSystem& system, int64_t now, int32_t key_1, int32_t key_2)
      : CTwoFingerGesture(system, GestureKind::Pinch, now, key_1, key_2) {}

  void Update(GestureSystem& system, int64_t) override {
    const FingerPair pair = ReadPair(system, key1, key2);
    const double distance = std::hypot(pair.v_x, pair.v_y);
    if (state == 0) {
      FixCentre(pair);
      CollectAtCentre({kGesturePinchIn, kGesturePinchOut, kGesturePinchStart, kGesturePinchEnd});
      initial_distance = previous_distance = static_cast<float>(distance);
      system.Queue(kGesturePinchStart, Payload(pair, 1, 1), targets);
      state = 1;
      return;
    }
    // Comes before the movement test, because a lifted finger gets no new sample and the end could
    // be missed there.
    if (pair.lifted) {
      system.Queue(kGesturePinchEnd, Payload(pair, 1, 1), targets);
      state = -1;
      return;
    }
    if (!Moved(pair.first) && !Moved(pair.second)) return;
    // With 2 inches between the fingers at the start, 2.5 at the last measured step and 3 now,
    // absolutescale is 1.5 and relativescale 1.2, so a pinch-out goes out. Fingers moving in
    // parallel keep their distance, which gives a ratio of 1 and no event.
    const double absolute = initial_distance > 0 ? distance / initial_distance : 1;
    if (previous_distance <= 0) return;
    const double relative = distance / previous_distance;
    previous_distance = static_cast<float>(distance);
    if (relative > 1) system.Queue(kGesturePinchOut, Payload(pair, relative, absolute), targets);
    if (relative < 1) system.Queue(kGesturePinchIn, Payload(pair, relative, absolute), targets);
  }

 private:
  // The finger's latest sample lies elsewhere than the one before it.
  static bool Moved(const GestureTracker* tracker) {
    if (tracker == nullptr || tracker->Count() < 2) return false;
    return tracker->Back(0).x != tracker->Back(1).x || tracker->Back(0).y != tracker->Back(1).y;
  }
  CDS_Map* Payload(const FingerPair& pair, double relative, double absolute) const {
    CDS_Map* map = BuildFingerMap(pair);
    AddCentre(map, "midpointX", "midpointY", "rawmidpointX", "rawmidpointY", "guimidpointX", "guimidpointY");
    map->SetReal("relativescale", relative);
    map->SetReal("absolutescale", absolute);
    return map;
  }

  float initial_distance = 0, previous_distance = 0;  // inches
};

class CGestureRotate final : public CTwoFingerGesture {
 public:
  CGestureRotate(GestureSystem& system, int64_t now, int32_t key_1, int32_t key_2)
      : CTwoFingerGesture(system, GestureKind::Rotate, now, key_1, key_2) {}

  void Update(GestureSystem& system, int64_t) override {
    const FingerPair pair = ReadPair(system, key1, key2);
    const bool has_direction = pair.v_x != 0 || pair.v_y != 0;
    if (state == 0) {
      FixCentre(pair);
      CollectAtCentre({kGestureRotating, kGestureRotateStart, kGestureRotateEnd});
      if (has_direction) initial_angle = previous_angle = static_cast<float>(AngleOf(pair.v_x, pair.v_y));
      system.Queue(kGestureRotateStart, Payload(pair, 0, 0), targets);
      state = 1;
      return;
    }
    if (pair.lifted) {
      system.Queue(kGestureRotateEnd, Payload(pair, 0, static_cast<float>(Degrees(total))), targets);
      state = -1;
      return;
    }
    // Fingers on the same point have no direction. previous_angle stays as it is, and the next
    // step that has a direction is measured from it.
    if (!has_direction) return;
    const auto angle = static_cast<float>(AngleOf(pair.v_x, pair.v_y));
    if (angle == previous_angle) return;
    const auto delta = static_cast<float>(Wrap(angle - previous_angle));
    // Each step is wrapped but the total is not, so the absolute angle can pass a half turn: five
    // quarter turns one way report 450 degrees in size, not 90.
    total += delta;
    previous_angle = angle;
    system.Queue(kGestureRotating,
                 Payload(pair, static_cast<float>(Degrees(delta)), static_cast<float>(Degrees(total))), targets);
  }

 private:
  CDS_Map* Payload(const FingerPair& pair, double relative, double absolute) const {
    CDS_Map* map = BuildFingerMap(pair);
    AddCentre(map, "pivotX", "pivotY", "rawpivotX", "rawpivotY", "guipivotX", "guipivotY");
    map->SetReal("relativeangle", relative);
    map->SetReal("absoluteangle", absolute);
    return map;
  }

  float initial_angle = 0, previous_angle = 0, total = 0;  // radians
};

// The inch offset of a tracker's latest sample from its first.
struct Offset {
  double x = 0, y = 0;
  double length() const { return std::hypot(x, y); }
};
// The start sample is kept apart from the ring, so the offset still counts from the press after
// the oldest samples have been overwritten.
Offset Travel(const GestureTracker& t) {
  if (t.Count() == 0) return {};
  return {t.Back(0).x_inches - t.start.x_inches, t.Back(0).y_inches - t.start.y_inches};
}

}  // namespace

// ---- Trackers

void GestureTracker::AddSample(int64_t time, int32_t x, int32_t y, float hdpi, float vdpi) {
  // head is the next place to write, and head equal to tail means an empty ring. A write that
  // would make the two meet moves tail on and drops the oldest sample, so at most kRingSize - 1
  // are held. Inches are fixed with the DPI at the time of the sample.
  ring[static_cast<size_t>(head)] = GestureSample{time, x, y, x / hdpi, y / vdpi};
  head = (head + 1) % kRingSize;
  if (head == tail) tail = (tail + 1) % kRingSize;
}

platform::DisplayDPI CurrentDisplayDPI() {
  const platform::PlatformWindow* window = GetPlatformWindowOrNull();
  return window != nullptr ? window->GetDPI() : platform::DisplayDPI{};
}

// ---- The step

GestureSystem::GestureSystem() = default;

GestureSystem::~GestureSystem() = default;

const GestureTracker* GestureSystem::FindTracker(int32_t key) const {
  for (const GestureTracker& tracker : trackers_) {
    if (tracker.key == key) return &tracker;
  }
  return nullptr;
}

void GestureSystem::Queue(int32_t subtype, CDS_Map* payload, const std::vector<int32_t>& targets) {
  // While the payload waits in the queue, this root keeps the collector from freeing it.
  // ReleaseEvents removes one root for each queued event, so an event taken out of queued_ in
  // another way would leave its root behind.
  AddValueRoot(MakeTaggedNativeValue(payload));
  queued_.push_back(GestureEvent{subtype, payload, targets});
}

void GestureSystem::ReleaseEvents() {
  for (const GestureEvent& event : queued_) RemoveValueRoot(MakeTaggedNativeValue(event.payload));
  queued_.clear();
}

bool GestureSystem::AnyGestureUses(PointerSource source, int32_t pointer_id) const {
  return std::any_of(active_.begin(), active_.end(),
                     [&](const auto& g) { return g->UsesPointer(*this, source, pointer_id); });
}

// The order of the keys does not matter. Only the given kind is looked at, so a pinch and a
// rotation can run on the same two fingers at once.
bool GestureSystem::AnyGestureOfKindUses(GestureKind kind, int32_t key_a, int32_t key_b) const {
  return std::any_of(active_.begin(), active_.end(), [&](const auto& g) {
    return g->kind == kind && g->UsesTracker(key_a) && g->UsesTracker(key_b);
  });
}

void GestureSystem::ProcessGestures() {
  // A negative count means the handlers have not been counted yet. The instance and global lists
  // are summed together, and while the total is 0 no pointer is even tracked.
  if (handler_count_ < 0) {
    handler_count_ = 0;
    for (int32_t subtype = 0; subtype < kGestureSubtypeCount; ++subtype) {
      handler_count_ += GetEventDispatchList(kEventGesture, subtype).count;
      handler_count_ += GetEventDispatchList(kEventGesture, kGlobalGestureOffset + subtype).count;
    }
  }
  if (handler_count_ == 0) return;
  const int64_t now = clock ? clock() : GetTimerMicroseconds();
  // The trackers must be current before the gestures run, since the two-finger recognisers read
  // positions and lifts from them.
  UpdateGestureTrackers(now);
  // Gestures appended by an update are updated in the same pass.
  std::vector<size_t> finished;
  {
    // The step's payloads are unrooted even when a handler's error ends the step early.
    struct Release {
      GestureSystem* system;
      ~Release() { system->ReleaseEvents(); }
    } release{this};
    // Walks by index and reads the size afresh each time, since an update may append to active_
    // and move the vector's storage.
    for (size_t i = 0; i < active_.size(); ++i) {
      active_[i]->Update(*this, now);
      // Set after Update, which still needs the previous step's time to work out speeds.
      active_[i]->last_update_time = now;
      if (active_[i]->state == -1) finished.push_back(i);
    }
    DispatchGestureEvents();
  }
  // The highest index goes first, so an erase does not shift the entries still to be removed. It
  // comes before the new starts because a finished recogniser would still claim its pointer.
  for (auto at = finished.rbegin(); at != finished.rend(); ++at) {
    active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(*at));
  }
  StartSingleFingerGestures(now);
  DetectPinches(now);
  DetectRotations(now);
}

void GestureSystem::UpdateGestureTrackers(int64_t now) {
  const InputState& state = InputState::Get();
  const platform::DisplayDPI dpi = CurrentDisplayDPI();
  // Trackers that ended in the last step go now, after the gestures have had one pass to see the
  // flag.
  std::erase_if(trackers_, [](const GestureTracker& t) { return t.ended; });
  for (GestureTracker& tracker : trackers_) {
    const PointerRead read = ReadPointer(tracker.source, tracker.pointer_id);
    if (read.down) {
      tracker.AddSample(now, read.x, read.y, dpi.horizontal, dpi.vertical);
    } else {
      tracker.ended = true;
      tracker.end_time = now;
    }
  }
  auto follow = [&](PointerSource source, int32_t pointer_id, int32_t x, int32_t y) {
    const bool followed = std::any_of(trackers_.begin(), trackers_.end(), [&](const GestureTracker& t) {
      return t.source == source && t.pointer_id == pointer_id;
    });
    if (followed) return;
    GestureTracker& tracker = trackers_.emplace_back();
    tracker.key = next_tracker_key_++;
    tracker.pointer_id = pointer_id;
    tracker.source = source;
    tracker.AddSample(now, x, y, dpi.horizontal, dpi.vertical);
    tracker.start = tracker.Back(0);
  };
  for (int32_t device = 0; device < kMouseDeviceCount; ++device) {
    const MouseDevice& mouse = state.mice[static_cast<size_t>(device)];
    if (mouse.held[0] != 0) follow(PointerSource::Mouse, device, mouse.x, mouse.y);
  }
  for (const TouchPoint& touch : state.touches) {
    if (touch.id != -1) follow(PointerSource::Touch, touch.id, touch.x, touch.y);
  }
}

void GestureSystem::StartSingleFingerGestures(int64_t now) {
  const InputState& state = InputState::Get();
  for (int32_t device = 0; device < kMouseDeviceCount; ++device) {
    const MouseDevice& mouse = state.mice[static_cast<size_t>(device)];
    if (mouse.held[0] == 0 || AnyGestureUses(PointerSource::Mouse, device)) continue;
    Append(std::make_unique<CGestureUnknown>(*this, now, PointerSource::Mouse, device, mouse.x, mouse.y));
  }
  for (const TouchPoint& touch : state.touches) {
    if (touch.id == -1 || AnyGestureUses(PointerSource::Touch, touch.id)) continue;
    Append(std::make_unique<CGestureUnknown>(*this, now, PointerSource::Touch, touch.id, touch.x, touch.y));
  }
}

void GestureSystem::DetectPinches(int64_t now) {
  // Angles are tested as cosines: with a limit of 60 degrees the cosine is 0.5, and a direction
  // whose cosine to the axis is above that lies within the limit. Below the negated away cosine,
  // the finger moves away from the other one.
  const double cos_towards = std::cos(Radians(settings_.pinch_angle_towards));
  const double cos_away = std::cos(Radians(settings_.pinch_angle_away));
  const double cos_opposing = std::cos(Radians(settings_.opposing_angle));
  auto leans = [&](double c) { return c > cos_towards || c < -cos_away; };
  for (size_t a = 0; a < trackers_.size(); ++a) {
    for (size_t b = a + 1; b < trackers_.size(); ++b) {
      const GestureTracker& ta = trackers_[a];
      const GestureTracker& tb = trackers_[b];
      if (ta.ended || tb.ended || AnyGestureOfKindUses(GestureKind::Pinch, ta.key, tb.key)) continue;
      const Offset da = Travel(ta), db = Travel(tb);
      const double la = da.length(), lb = db.length();
      // One finger past pinch_distance is enough, so a pinch can start while the other finger
      // rests.
      if (la <= settings_.pinch_distance && lb <= settings_.pinch_distance) continue;
      double ax = 0, ay = 0;
      if (ta.Count() > 0 && tb.Count() > 0) {
        ax = tb.Back(0).x_inches - ta.Back(0).x_inches;
        ay = tb.Back(0).y_inches - ta.Back(0).y_inches;
        const double axis_length = std::hypot(ax, ay);
        if (axis_length > 0) {
          ax /= axis_length;
          ay /= axis_length;
        }
      }
      // cA: A moving towards B; cB: B moving towards A.
      const double ca = la > 0 ? (ax * da.x + ay * da.y) / la : 0;
      const double cb = lb > 0 ? -(ax * db.x + ay * db.y) / lb : 0;
      bool start;
      // A finger that has hardly moved has no usable direction, and a length of 0 could not be
      // divided by, so the other finger decides alone.
      if (la < 0.001 || lb < 0.001) {
        start = leans(lb < 0.001 ? ca : cb);
      } else {
        const double facing = (da.x * db.x + da.y * db.y) / (la * lb);
        start = facing < -cos_opposing && (leans(ca) || leans(cb));
      }
      if (start) Append(std::make_unique<CGesturePinch>(*this, now, ta.key, tb.key));
    }
  }
}

void GestureSystem::DetectRotations(int64_t now) {
  const int64_t window_start = now - settings_.rotate_time;
  for (size_t a = 0; a < trackers_.size(); ++a) {
    for (size_t b = a + 1; b < trackers_.size(); ++b) {
      const GestureTracker& ta = trackers_[a];
      const GestureTracker& tb = trackers_[b];
      if (ta.ended || tb.ended || AnyGestureOfKindUses(GestureKind::Rotate, ta.key, tb.key)) continue;
      if (ta.Count() == 0) continue;
      // Both histories backwards from the latest samples, merged by time.
      int32_t ia = 0, ib = 0;
      // sum adds up the turn of the line between the fingers while walking into the past, so its
      // sign is the reverse of the real turn; only its size is compared with rotate_angle.
      double sum = 0, previous = 0;
      bool has_reference = false, covered = false;
      int64_t last_a = now, last_b = now;
      while (ia < ta.Count() && ib < tb.Count()) {
        const GestureSample& sa = ta.Back(ia);
        const GestureSample& sb = tb.Back(ib);
        if (sa.time < window_start && sb.time < window_start) {
          covered = true;
          break;
        }
        const double vx = sb.x_inches - sa.x_inches, vy = sb.y_inches - sa.y_inches;
        if (vx != 0 || vy != 0) {
          const double angle = AngleOf(vx, vy);
          if (has_reference) {
            const double next = sum + Wrap(angle - previous);
            // A total that changes sign means the fingers turned back, and the walk stops there.
            // Unless the samples visited so far already reach the window's start, no rotation
            // begins.
            if ((sum > 0 && next < 0) || (sum < 0 && next > 0)) break;
            sum = next;
          }
          has_reference = true;
          previous = angle;
        }
        last_a = sa.time;
        last_b = sb.time;
        // Steps back in the history with the newer sample, or in both when the times are equal.
        // With A at 90 and B at 80 only A moves on, which keeps the compared samples close in
        // time.
        if (sa.time >= sb.time) ++ia;
        if (sb.time >= sa.time) ++ib;
      }
      // The walk must have covered the whole window: it passed its start, or visited a sample at it.
      covered = covered || std::min(last_a, last_b) <= window_start;
      if (covered && std::abs(sum) > Radians(settings_.rotate_angle)) {
        Append(std::make_unique<CGestureRotate>(*this, now, ta.key, tb.key));
      }
    }
  }
}

void GestureSystem::DispatchGestureEvents() {
  for (const GestureEvent& event : queued_) {
    const int64_t serial = TakeCreationSerial();
    CDS_Map* previous = SetCurrentEventData(event.payload);
    // The destructor puts the earlier event data back even when a handler leaves by an exception.
    struct Restore {
      CDS_Map* data;
      ~Restore() { SetCurrentEventData(data); }
    } restore{previous};
    for (int32_t id : event.targets) {
      // Targets are held by id and looked up again, as an earlier handler may have removed the
      // instance. One list can serve several subtypes, so HasEvent passes over instances that
      // handle only another of them.
      CInstance* instance = CInstance::Find(id);
      if (instance != nullptr && TakesEvents(instance, serial) && instance->HasEvent(kEventGesture, event.subtype)) {
        instance->PerformEvent(kEventGesture, event.subtype, nullptr);
      }
    }
    const int32_t global = kGlobalGestureOffset + event.subtype;
    const EventDispatchList& list = GetEventDispatchList(kEventGesture, global);
    for (int32_t i = 0; i < list.count; ++i) {
      CObjectZT* object = ObjectTable::Find(list.objects[static_cast<size_t>(i)]);
      if (object == nullptr) continue;
      // Walks a copy, so a handler that creates or destroys instances does not change the list
      // under the loop.
      const std::vector<CInstance*> instances = object->own_instances();
      for (CInstance* instance : instances) {
        if (TakesEvents(instance, serial)) instance->PerformEvent(kEventGesture, global, nullptr);
      }
    }
  }
}

void CollectGestureTargets(int32_t subtype, int32_t x, int32_t y, std::vector<int32_t>& targets, bool append) {
  if (!append) targets.clear();
  int32_t room_x = 0, room_y = 0;
  WindowToRoomCoords(x, y, &room_x, &room_y);
  const int64_t serial = TakeCreationSerial();
  const EventDispatchList& list = GetEventDispatchList(kEventGesture, subtype);
  // Within one pass over a fresh or empty list there is nothing earlier to repeat. When appending,
  // an instance that handles several subtypes would otherwise be listed twice and get the same
  // event twice.
  const bool check_listed = append && !targets.empty();
  for (int32_t i = 0; i < list.count; ++i) {
    const CObjectZT* object = ObjectTable::Find(list.objects[static_cast<size_t>(i)]);
    if (object == nullptr) continue;
    for (CInstance* instance : object->own_instances()) {
      if (!TakesEvents(instance, serial)) continue;
      if (!InstanceContainsPoint(instance, static_cast<float>(room_x), static_cast<float>(room_y), true)) continue;
      if (check_listed && std::find(targets.begin(), targets.end(), instance->id) != targets.end()) continue;
      targets.push_back(instance->id);
    }
  }
}

}  // namespace zt

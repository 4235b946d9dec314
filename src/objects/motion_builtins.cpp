// The movement builtins (move_contact_*, move_outside_*, move_bounce_*, move_and_collide, move_snap,
// move_towards_point, move_random) and the motion variables of "[[ZTObjectInstance]]".
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/arrays.h"
#include "core/error_texts.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "objects/collision.h"
#include "objects/collision_builtins.h"
#include "objects/instance.h"
#include "objects/motion.h"
#include "objects/object_builtins.h"
#include "objects/object_world.h"
#include "objects/objects.h"
#include "objects/path_resource.h"
#include "objects/targets.h"
#include "script/binding.h"
#include "script/registry.h"
#include "stdlib/stdlib.h"

namespace zt {
namespace {

// Gives scripts their movement calls and motion variables on instances. A builtin takes the
// calling instance, or the receiver for a variable, and a value that is no instance raises a
// TypeError. The walking calls probe candidate places with the collision queries and store
// accepted ones through SetPosition, so each further step starts from wherever the last one left
// the instance. Speed and direction go through the movement component's setters, which keep the
// polar and Cartesian pairs in step. The table near the end ties functions to script names, and
// the family record pairs it with the prototype setup.
constexpr std::string_view kSelfNotInstance = "current self is not an instance";

// Resolves the script's self to an instance. Callers use the result without a null test, so they
// depend on the raise for a self that is no instance; the message is a parameter because the
// builtins word that error differently.
CInstance* CallingInstance(Self self, std::string_view message) {
  CInstance* instance = ValueAsCInstance(MakeObjectValue(self.object));
  if (instance == nullptr) RaiseScriptError(ErrorKind::TypeError, message);
  return instance;
}

// The counterpart for variables: it looks at the value the variable is accessed on, not at the
// self of the running script, so other.speed reads the other instance.
CInstance* ReceiverInstance(This receiver) {
  CInstance* instance = ValueAsCInstance(receiver.value);
  if (instance == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return instance;
}

// Free of solid instances, or of every instance with `all`.
bool IsFreeAt(CInstance* instance, float x, float y, bool all) {
  if (!all) return PlaceFree(instance, x, y);
  return PlaceEmpty(instance, x, y, ObjectOrInstanceRef{ObjectOrInstanceRef::kSpecial, kAllId});
}

// ---- Conversions that never cast a non-finite or out-of-range float to an integer

int32_t SaturatingInt(double v) {
  // NaN has to be caught first, because clamp compares and would pass it through to the cast.
  // Out-of-range values stop at the bounds, so 3e9 becomes 2147483647, and fractions are cut
  // toward zero.
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The unit steps a maxdistance allows: 1000 for none given (≤ 0), else the distance rounded; NaN and +∞
// allow none.
int64_t StepLimit(float maxdist) {
  // A small positive distance is not the same as none: 0 gives 1000 steps, while 0.4 rounds to 0
  // steps. NaN fails this comparison and is turned away by the finite test below.
  if (maxdist <= 0) return 1000;
  const float rounded = std::rint(maxdist);
  if (!std::isfinite(rounded)) return 0;
  return SaturatingInt(rounded);
}

struct UnitStep {
  float c, s;
};

// The unit step along a direction in degrees, or none when the direction is not a number.
std::optional<UnitStep> UnitStepAlong(float direction) {
  const float r = DegreesToRadians(direction);
  const UnitStep step{std::cos(r), std::sin(r)};
  // The cosine and sine of an infinite angle are NaN, so an infinite direction also ends here and
  // callers do nothing.
  if (!std::isfinite(step.c) || !std::isfinite(step.s)) return std::nullopt;
  return step;
}

// ---- Contact, outside and bounce. A step that no longer changes the position ends the walk: every
// further step would test and leave the same place.

void MoveContact(CInstance* instance, double direction, double maxdistance, bool all) {
  // Walks in unit steps while the next place is free, testing before each move, so the instance
  // ends on the last free place before contact. Nothing happens when it starts on a taken place.
  const int64_t steps = StepLimit(static_cast<float>(maxdistance));
  const std::optional<UnitStep> u = UnitStepAlong(static_cast<float>(direction));
  if (!u || !IsFreeAt(instance, instance->x(), instance->y(), all)) return;
  for (int64_t i = 0; i < steps; ++i) {
    // The sine is subtracted because y grows downwards: direction 90 has s = 1 and lowers y by
    // one, which is up on the screen.
    const float nx = instance->x() + u->c, ny = instance->y() - u->s;
    // Far out, floats are too coarse for a unit step: 16777216 + 1 rounds back to 16777216, so the
    // walk would otherwise repeat the same test up to its limit.
    if ((nx == instance->x() && ny == instance->y()) || !IsFreeAt(instance, nx, ny, all)) return;
    instance->SetPosition(nx, ny);
  }
}

// The reverse of MoveContact: it only starts from a taken place and stops at the first free one.
void MoveOutside(CInstance* instance, double direction, double maxdist, bool all) {
  const int64_t steps = StepLimit(static_cast<float>(maxdist));
  const std::optional<UnitStep> u = UnitStepAlong(static_cast<float>(direction));
  if (!u || IsFreeAt(instance, instance->x(), instance->y(), all)) return;
  for (int64_t i = 0; i < steps; ++i) {
    const float nx = instance->x() + u->c, ny = instance->y() - u->s;
    if (nx == instance->x() && ny == instance->y()) return;
    // The move is stored before the test, so when the steps run out the instance stays at the last
    // place reached, even if that is still taken.
    instance->SetPosition(nx, ny);
    if (IsFreeAt(instance, nx, ny, all)) return;
  }
}

// Both modes first undo an overlap, then turn the velocity without moving further. The advanced
// mode searches headings on either side of the current one; the plain mode probes the horizontal,
// vertical and combined displacement and flips components.
void MoveBounce(CInstance* instance, bool advanced, bool all) {
  MovementComponent& motion = *instance->GetMovementComponent();
  bool in_collision = false;
  if (!IsFreeAt(instance, instance->x(), instance->y(), all)) {
    // Going back to the previous position gives the probes below a starting place outside the
    // overlap in the usual case. That place is not tested again.
    instance->SetPosition(instance->xprevious(), instance->yprevious());
    in_collision = true;
  }
  const float x = instance->x(), y = instance->y();
  if (advanced) {
    const float speed = motion.GetSpeed();
    auto free_along = [&](float degrees) {
      const float r = DegreesToRadians(degrees);
      return IsFreeAt(instance, x + speed * std::cos(r), y - speed * std::sin(r), all);
    };
    // Headings are searched on a grid of ten degrees, so a direction of 47 becomes 50; u then goes
    // down through 40, 30 and so on, and m goes up through 60, 70 and so on.
    const float t = std::rint(motion.GetDirection() / 10) * 10;
    float u = t - 10;
    if (!free_along(u)) {
      in_collision = true;
      // If none of these headings is open, u keeps the last value tried, t − 350, and the
      // reflection below still uses it.
      for (int i = 2; i <= 35; ++i) {
        u = t - 10.0f * static_cast<float>(i);
        if (free_along(u)) break;
      }
    }
    float m = t + 10;
    if (free_along(m)) {
      // With no overlap at the start and both neighbouring headings open, nothing is in the way
      // and the direction stays as it was, unrounded.
      if (!in_collision) return;  // both neighbours of the direction are open
    } else {
      for (int i = 2; i <= 35; ++i) {
        m = t + 10.0f * static_cast<float>(i);
        if (free_along(m)) break;
      }
    }
    // u and m bound the blocked sector and so stand for the line of the surface; the heading is
    // mirrored about it. Falling to the right at t = 320 onto a floor, with u = 180 and m = 360
    // the first open headings, gives 360 + 180 + 180 − 320 = 400, which is heading 40, up and to
    // the right.
    motion.SetDirection(m + u + 180 - t);
    return;
  }
  // The probes start from x and y as read after the step back, and use the speeds from before the
  // flip.
  const float hspeed = motion.GetHSpeed(), vspeed = motion.GetVSpeed();
  const bool h = IsFreeAt(instance, x + hspeed, y, all);
  const bool v = IsFreeAt(instance, x, y + vspeed, all);
  const bool d = IsFreeAt(instance, x + hspeed, y + vspeed, all);
  if (h && v && d) return;
  // Equal results mean either that both axes are blocked or that both are open and only the
  // diagonal is taken, as when meeting a corner head on. Both cases send the instance back the way
  // it came.
  if (h == v) {
    motion.SetHSpeed(-motion.GetHSpeed());
    motion.SetVSpeed(-motion.GetVSpeed());
  } else if (!h) {
    // Only the horizontal move is blocked, so a velocity of (3, 4) becomes (−3, 4). The diagonal
    // result does not matter here.
    motion.SetHSpeed(-motion.GetHSpeed());
  } else {
    motion.SetVSpeed(-motion.GetVSpeed());
  }
}

// The flag is a template argument, so one body yields two functions of the same signature for the
// table: false for the solid variant, true for the one that tests every instance.
template <bool All>
void move_contact(Self self, double direction, double maxdistance) {
  MoveContact(CallingInstance(self, kTypeError), direction, maxdistance, All);
}

template <bool All>
void move_outside(Self self, double dir, double maxdist) {
  MoveOutside(CallingInstance(self, kTypeError), dir, maxdist, All);
}

template <bool All>
void move_bounce(Self self, bool advanced) {
  MoveBounce(CallingInstance(self, kTypeError), advanced, All);
}

// ---- move_and_collide

// Appends the hit unless the array already holds one that denotes the same instance or element.
void RecordHit(QXArray* hits, ztval hit) {
  // Instances are compared by the reference they coerce to, so two values of different form that
  // name one instance count as one hit. Other hits are compared as plain values, and only against
  // entries that are not instances.
  const CoercedRef as_ref = CoerceToObjectOrInstanceRef(hit, true);
  const bool is_instance = as_ref.ok && ValueAsCInstance(hit) != nullptr;
  // The smaller of the logical length and the dense storage keeps the index inside the vector.
  const uint64_t n = std::min<uint64_t>(hits->length(), hits->storage.dense.size());
  for (uint64_t i = 0; i < n; ++i) {
    const ztval held = hits->storage.dense[i];
    if (is_instance) {
      const CoercedRef held_ref = CoerceToObjectOrInstanceRef(held, true);
      if (ValueAsCInstance(held) != nullptr && held_ref.ok && held_ref.ref == as_ref.ref) return;
    } else if (ValueAsCInstance(held) == nullptr && held == hit) {
      return;
    }
  }
  hits->Push(hit);
}

// Splits the displacement into equal sub-steps. Each is tried straight ahead first, and when
// blocked the instance tries to slide past with growing deviation. The hits of the failed tries
// are returned, each once, while the instance keeps the last place that was accepted.
ztval move_and_collide(Self self, double x_spd, double y_spd, ztval target, std::optional<int32_t> num_iterations,
                       std::optional<double> xoff, std::optional<double> yoff, std::optional<double> max_x_move,
                       std::optional<double> max_y_move) {
  CInstance* instance = CallingInstance(self, "Error:: move_and_collide::current self is not an instance");
  ZTLArray* hits = NewZTLArray(0);
  const ztval result = hits->ToValue();
  // Roots the new array for the whole call: pushing hits can allocate, and no script value refers
  // to the array yet.
  const ScopedValueRoot keep(result);
  const int32_t n = num_iterations.value_or(4);
  // A negative limit means none, hence the default of −1. A limit of 0 is a real one and pins that
  // axis to its starting value.
  const auto mx = static_cast<float>(max_x_move.value_or(-1));
  const auto my = static_cast<float>(max_y_move.value_or(-1));
  const float x0 = instance->x(), y0 = instance->y();
  // An instance that already meets the target does not move, and the array comes back empty: this
  // first hit is not recorded.
  if (PlaceMeetingAny(instance, x0, y0, target)) return result;
  const auto sx = static_cast<float>(x_spd), sy = static_cast<float>(y_spd);
  // Besides skipping negligible moves, this keeps the division by the length below away from zero.
  if (std::fabs(sx) <= 0.00001f && std::fabs(sy) <= 0.00001f) return result;
  const auto ox = static_cast<float>(xoff.value_or(0)), oy = static_cast<float>(yoff.value_or(0));
  // Without an offset the slide goes to either side of the motion; with one it goes along that
  // offset only, scaled to unit length, so (3, 4) becomes (0.6, 0.8).
  const bool sideways = ox == 0 && oy == 0;
  const float olength = std::sqrt(ox * ox + oy * oy);
  const float ux = sideways ? 0 : ox / olength, uy = sideways ? 0 : oy / olength;
  // Must come before the displacement is divided by n.
  if (n <= 0) return result;
  // The limits are measured from the starting place, not per sub-step: starting at 100 with a
  // limit of 5, x stays within 95 to 105 for the whole call.
  auto clamp_x = [&](float x) { return mx >= 0 ? std::min(x0 + mx, std::max(x0 - mx, x)) : x; };
  auto clamp_y = [&](float y) { return my >= 0 ? std::min(y0 + my, std::max(y0 - my, y)) : y; };
  // Moves there when nothing of the target meets the instance; records the hit otherwise.
  auto try_move = [&](float x, float y) {
    // Clamping comes before the test, so the place tested is the place stored.
    x = clamp_x(x);
    y = clamp_y(y);
    if (const std::optional<ztval> hit = PlaceMeetingAny(instance, x, y, target)) {
      RecordHit(hits, *hit);
      return false;
    }
    instance->SetPosition(x, y);
    return true;
  };

  const float length = std::sqrt(sx * sx + sy * sy);
  const float dx = sx / length, dy = sy / length;
  float remaining = length;
  const float step = length / static_cast<float>(n);
  // One over the square root of two. Adding a perpendicular of equal length stretches a unit
  // vector by the square root of two, and this factor brings the first slide try back to the
  // length of the sub-step.
  constexpr float h = 0.70710677f;
  for (int32_t j = 0; j < n; ++j) {
    float s = step;
    if (s > remaining) s = remaining;
    // Slides can charge more than is left and make the remainder negative; this ends the walk
    // then, and for NaN as well.
    if (!(s > 0)) break;
    const float x = instance->x(), y = instance->y();
    if (try_move(x + dx * s, y + dy * s)) {
      const float before = remaining;
      remaining -= s;
      // A step too small to change the position or what remains would repeat itself to the end.
      if (instance->x() == x && instance->y() == y && remaining == before) break;
      continue;
    }
    bool slid = false;
    // The deviation grows with k but no further than the sub-steps left: with n = 4 and j = 1, k
    // runs from 1 to 3.
    for (int32_t k = 1; k <= n - j && !slid; ++k) {
      const auto fk = static_cast<float>(k);
      if (sideways) {
        // The second side is tried only when the first is blocked, so the order decides when both
        // are open. Moving right, with dx = 1 and dy = 0, the first try goes up the screen and the
        // second down.
        slid = try_move(x + (dx + fk * dy) * h * s, y + (dy - fk * dx) * h * s) ||
               try_move(x + (dx - fk * dy) * h * s, y + (dy + fk * dx) * h * s);
      } else {
        slid = try_move(x + (dx + fk * ux) * h * s, y + (dy + fk * uy) * h * s);
      }
      // A slide costs k sub-steps of distance: with a length of 8 and n = 4, a slide at k = 2
      // takes 4 from what remains, although j advances by one.
      if (slid) remaining -= fk * s;
    }
    if (!slid) break;
  }
  return result;
}

// ---- Snapping, pointing and random placement

// x snapped to the grid, or x itself when the snap or the result is not a finite number.
float SnapAxis(float x, double snap) {
  // The negated comparison turns away zero and negative snaps, and zero would otherwise be a
  // divisor.
  if (!std::isfinite(snap) || !(snap > 0)) return x;
  double q = static_cast<double>(x) / snap;
  // In the default rounding mode ties go to the even multiple: with a snap of 16, 24 is 1.5 cells
  // and goes to 32, while 8 is 0.5 cells and goes to 0.
  if (std::isfinite(q)) q = std::nearbyint(q);
  const double snapped = snap * q;
  return std::isfinite(snapped) ? static_cast<float>(snapped) : x;
}

void move_snap(Self self, double hsnap, double vsnap) {
  CInstance* instance = CallingInstance(self, kSelfNotInstance);
  // The axes are independent, so a snap of 0 on one of them leaves that coordinate alone.
  instance->SetPosition(SnapAxis(instance->x(), hsnap), SnapAxis(instance->y(), vsnap));
}

void move_towards_point(Self self, double x, double y, double speed) {
  CInstance* instance = CallingInstance(self, kTypeError);
  MovementComponent& motion = *instance->GetMovementComponent();
  // The offset to the target is stored as a velocity only to obtain its direction. SetSpeed has to
  // come last, since it scales that velocity: an offset of (3, 4) with speed 10 ends as (6, 8).
  motion.SetHSpeed(static_cast<float>(x - static_cast<double>(instance->x())));
  motion.SetVSpeed(static_cast<float>(y - static_cast<double>(instance->y())));
  motion.SetSpeed(static_cast<float>(speed));
}

// Asked of the collision system's sprite lookup, which the box read next comes from.
bool SpriteExists(int32_t index) {
  CollisionSprite sprite;
  // Only the answer matters; the sprite data filled in is dropped.
  return index >= 0 && FindCollisionSprite(index, &sprite);
}

// A drawn coordinate from start to start + range, floored to the snap when there is one.
double RandomCoordinate(int64_t start, int64_t range, int32_t snap) {
  // The range is 64-bit because the difference of two saturated 32-bit bounds may not fit in 32
  // bits; it is saturated again before the draw.
  const int64_t drawn = start + RandomInt(SaturatingInt(static_cast<double>(range)));
  if (snap <= 0) return static_cast<double>(drawn);
  const auto f = static_cast<float>(drawn), g = static_cast<float>(snap);
  // Floor goes toward minus infinity, so with a snap of 16 a drawn 37 gives 32 and −5 gives −16.
  // The result can therefore lie below the start of the range.
  return std::floor(f / g) * g;
}

void move_random(Self self, double hsnap, double vsnap) {
  InstanceRoom* room = GetCurrentInstanceRoom();
  // Without a current room the call does nothing, and this is decided before self is checked, so
  // no error is raised either.
  if (room == nullptr) return;
  CInstance* instance = CallingInstance(self, kTypeError);
  const auto [width, height] = room->RoomSize();
  // Without a usable sprite or mask there is no box to keep inside, and the position itself is
  // drawn from the whole room.
  int64_t xl = 0, yt = 0, xr = width, yb = height;
  const InstanceSpriteState& sprite = *instance->GetSpriteComponent();
  if (SpriteExists(sprite.sprite_index) || SpriteExists(sprite.mask_index)) {
    const BBox box = instance->GetCollisionComponent()->GetBBox();
    const float x = instance->x(), y = instance->y();
    // Shifts the range so that the box, not just the position, fits the room. In a room 640 wide,
    // an instance at x = 100 with a box from 84 to 116 may be placed from 16 to 624.
    xl = SaturatingInt(std::rint(x - box.left));
    xr = SaturatingInt(std::rint(static_cast<float>(width) + x - box.right));
    yt = SaturatingInt(std::rint(y - box.top));
    yb = SaturatingInt(std::rint(static_cast<float>(height) + y - box.bottom));
  }
  // A snap that is not finite counts as none, and fractions are dropped, so 0.9 means no snap as
  // well.
  const int32_t hs = std::isfinite(hsnap) ? SaturatingInt(std::trunc(hsnap)) : 0;
  const int32_t vs = std::isfinite(vsnap) ? SaturatingInt(std::trunc(vsnap)) : 0;
  // The first drawn place free of solid instances is taken. After 100 failures the instance stays
  // where it was, so the call ends even in a full room.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto nx = static_cast<float>(RandomCoordinate(xl, xr - xl, hs));
    const auto ny = static_cast<float>(RandomCoordinate(yt, yb - yt, vs));
    if (PlaceFree(instance, nx, ny)) {
      instance->SetPosition(nx, ny);
      return;
    }
  }
}

// ---- The motion variables

template <float (MovementComponent::*Get)() const>
double GetMotion(This receiver) {
  // The getter is a template argument, so each variable gets its own plain function to bind, and
  // its float widens to the script's double exactly.
  return (ReceiverInstance(receiver)->GetMovementComponent()->*Get)();
}
template <void (MovementComponent::*Set)(float)>
void SetMotion(This receiver, double v) {
  (ReceiverInstance(receiver)->GetMovementComponent()->*Set)(static_cast<float>(v));
}

// Null until the instance has a path state. The readers below answer with the defaults then, so
// reading a path variable never creates the state.
const PathFollowState* PathStateOf(This receiver) {
  return ReceiverInstance(receiver)->GetMovementComponent()->path_state();
}
// Writing, unlike reading, creates the state when it is missing.
PathFollowState& EnsurePathStateOf(This receiver) {
  return ReceiverInstance(receiver)->GetMovementComponent()->EnsurePathState();
}

template <float PathFollowState::*Field>
double GetPathField(This receiver) {
  const PathFollowState* state = PathStateOf(receiver);
  return state ? state->*Field : 0.0;
}
// A bare store of the narrowed value. The table uses it for speed, scale and orientation only; the
// two position variables go through the component's own setters.
template <float PathFollowState::*Field>
void SetPathField(This receiver, double v) {
  EnsurePathStateOf(receiver).*Field = static_cast<float>(v);
}

ztval get_path_index(This receiver) {
  const PathFollowState* state = PathStateOf(receiver);
  // The −1 matches the default of a new state, so scripts cannot tell an instance without a state
  // from one that follows no path.
  const int32_t index = state ? state->path_index : -1;
  return MakePathValue(index);
}
int32_t get_path_endaction(This receiver) {
  const PathFollowState* state = PathStateOf(receiver);
  return state ? state->path_endaction : 0;
}
void set_path_endaction(This receiver, int32_t v) { EnsurePathStateOf(receiver).path_endaction = v; }

bool get_solid(This receiver) {
  return ReceiverInstance(receiver)->GetCollisionComponent()->solid != 0;
}
// A solid instance is queued for its collision tree through its dirty box; taking the flag away is the
// collision system's to handle (it may keep the instance in the tree).
void set_solid(This receiver, bool v) {
  CInstance* instance = ReceiverInstance(receiver);
  Collision_SetSolid(instance, v);
  if (v) instance->SetBBoxDirty(true);
}
bool get_in_collision_tree(This receiver) {
  return ReceiverInstance(receiver)->GetCollisionComponent()->in_tree != 0;
}

template <float BBox::*Edge>
double GetBBoxEdge(This receiver) {
  return ReceiverInstance(receiver)->GetCollisionComponent()->GetBBox().*Edge;
}

ztval instance_to_string(This receiver) {
  return MakeStringValueFromStdString("ref instance " + std::to_string(ReceiverInstance(receiver)->id));
}

// Made here when the instance prototype's own family has not run yet, and found again by it.
void MakeMotionPrototype() {
  QXObjectBase* prototype = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("[[ZTObjectInstance]]")));
  if (prototype == nullptr) prototype = DefinePrototypeObject("[[ZTObjectInstance]]", 102, "Object");
  GetObjectWorld().instance_prototype = prototype;
  // The init hook links the component to its instance, without which it moves nothing. The bit in
  // update_phases and the phase test in the update hook name the same phase, 1, so they have to
  // change together.
  AddInstanceComponentHooks({
      .init = [](CInstance* instance) { instance->GetMovementComponent()->Init(instance); },
      .update =
          [](CInstance* instance, int32_t phase) {
            if (phase == 1) MovementComponent::Update(instance);
          },
      .update_phases = 1 << 1,
      .copy =
          [](CInstance* target, const CInstance* source) {
            target->GetMovementComponent()->Copy(*source->GetMovementComponent());
          },
  });
}

// Binds a getter and setter pair to the instance prototype. A null setter is passed for variables
// that scripts can only read, such as path_index and the box edges.
template <auto Getter, auto Setter, FixedString Name>
constexpr Builtin Variable() {
  return BindAccessor<Getter, Setter, Name>().On(InstancePrototype);
}

using M = MovementComponent;
using P = PathFollowState;

// The strings after each function are its script name and its parameter names in order, so they
// have to follow the C++ signature.
constexpr Builtin kMotionBuiltins[] = {
    Bind<place_empty, "place_empty", "x", "y", "target">(),
    Bind<place_free, "place_free", "x", "y">(),
    Bind<place_meeting, "place_meeting", "x", "y", "target">(),
    Bind<place_snapped, "place_snapped", "hsnap", "vsnap">(),
    Bind<position_empty, "position_empty", "x", "y">(),
    Bind<position_meeting, "position_meeting", "x", "y", "target">(),
    Bind<position_change, "position_change", "x", "y", "obj", "perf">(),
    Bind<position_destroy, "position_destroy", "x", "y">(),

    Bind<move_contact<false>, "move_contact_solid", "direction", "maxdistance">(),
    Bind<move_contact<true>, "move_contact_all", "direction", "maxdistance">(),
    Bind<move_bounce<false>, "move_bounce_solid", "advanced">(),
    Bind<move_bounce<true>, "move_bounce_all", "advanced">(),
    Bind<move_outside<false>, "move_outside_solid", "dir", "maxdist">(),
    Bind<move_outside<true>, "move_outside_all", "dir", "maxdist">(),
    Bind<move_and_collide, "move_and_collide", "x_spd", "y_spd", "target", "num_iterations", "xoff", "yoff",
         "max_x_move", "max_y_move">(),
    Bind<move_snap, "move_snap", "hsnap", "vsnap">(),
    Bind<move_towards_point, "move_towards_point", "x", "y", "speed">(),
    Bind<move_random, "move_random", "hsnap", "vsnap">(),

    Bind<collision_point, "collision_point", "x", "y", "target", "prec", "notme">(),
    Bind<collision_point_list, "collision_point_list", "x", "y", "target", "prec", "notme", "list", "ordered">(),
    Bind<collision_point_array, "collision_point_array", "x", "y", "target", "prec", "notme", "in_array", "ordered">(),
    Bind<collision_rectangle, "collision_rectangle", "x1", "y1", "x2", "y2", "target", "prec", "notme">(),
    Bind<collision_rectangle_list, "collision_rectangle_list", "x1", "y1", "x2", "y2", "target", "prec", "notme", "list", "ordered">(),
    Bind<collision_rectangle_array, "collision_rectangle_array", "x1", "y1", "x2", "y2", "target", "prec", "notme", "in_array", "ordered">(),
    Bind<collision_circle, "collision_circle", "x1", "y1", "rad", "target", "prec", "notme">(),
    Bind<collision_circle_list, "collision_circle_list", "x1", "y1", "rad", "target", "prec", "notme", "list", "ordered">(),
    Bind<collision_circle_array, "collision_circle_array", "x1", "y1", "rad", "target", "prec", "notme", "in_array", "ordered">(),
    Bind<collision_ellipse, "collision_ellipse", "x1", "y1", "x2", "y2", "target", "prec", "notme">(),
    Bind<collision_ellipse_list, "collision_ellipse_list", "x1", "y1", "x2", "y2", "target", "prec", "notme", "list", "ordered">(),
    Bind<collision_ellipse_array, "collision_ellipse_array", "x1", "y1", "x2", "y2", "target", "prec", "notme", "in_array", "ordered">(),
    Bind<collision_line, "collision_line", "x1", "y1", "x2", "y2", "target", "prec", "notme">(),
    Bind<collision_line_list, "collision_line_list", "x1", "y1", "x2", "y2", "target", "prec", "notme", "list", "ordered">(),
    Bind<collision_line_array, "collision_line_array", "x1", "y1", "x2", "y2", "target", "prec", "notme", "in_array", "ordered">(),

    Variable<GetMotion<&M::GetGravity>, SetMotion<&M::SetGravity>, "gravity">(),
    Variable<GetMotion<&M::GetGravityDirection>, SetMotion<&M::SetGravityDirection>, "gravity_direction">(),
    Variable<get_solid, set_solid, "solid">(),
    Variable<GetMotion<&M::GetSpeed>, SetMotion<&M::SetSpeed>, "speed">(),
    Variable<GetMotion<&M::GetDirection>, SetMotion<&M::SetDirection>, "direction">(),
    Variable<GetMotion<&M::GetFriction>, SetMotion<&M::SetFriction>, "friction">(),
    Variable<GetMotion<&M::GetHSpeed>, SetMotion<&M::SetHSpeed>, "hspeed">(),
    Variable<GetMotion<&M::GetVSpeed>, SetMotion<&M::SetVSpeed>, "vspeed">(),
    Variable<get_path_index, nullptr, "path_index">(),
    Variable<GetPathField<&P::path_position>, SetMotion<&M::SetPathPosition>, "path_position">(),
    Variable<GetPathField<&P::path_positionprevious>, SetMotion<&M::SetPathPositionPrevious>,
             "path_positionprevious">(),
    Variable<GetPathField<&P::path_speed>, SetPathField<&P::path_speed>, "path_speed">(),
    Variable<GetPathField<&P::path_scale>, SetPathField<&P::path_scale>, "path_scale">(),
    Variable<GetPathField<&P::path_orientation>, SetPathField<&P::path_orientation>, "path_orientation">(),
    Variable<get_path_endaction, set_path_endaction, "path_endaction">(),
    Variable<GetBBoxEdge<&BBox::left>, nullptr, "bbox_left">(),
    Variable<GetBBoxEdge<&BBox::top>, nullptr, "bbox_top">(),
    Variable<GetBBoxEdge<&BBox::right>, nullptr, "bbox_right">(),
    Variable<GetBBoxEdge<&BBox::bottom>, nullptr, "bbox_bottom">(),
    Variable<get_in_collision_tree, nullptr, "in_collision_tree">(),
    Bind<instance_to_string, "toString">().On(InstancePrototype),
};

}  // namespace

// A const object at namespace scope is local to its source unit by default; extern makes this one
// linkable from elsewhere.
extern const BuiltinFamily kMotionFamily = {"Motion", FunctionLanguage::Script, MakeMotionPrototype,
                                            kMotionBuiltins};

}  // namespace zt

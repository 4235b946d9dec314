// The calling instance's rows of the game family: move_wrap, motion_set, motion_add, distance_to_point
// and distance_to_object. The system builtins' clock and event variables and the standard library's shape tests
// stand around them in the registration order.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <algorithm>

#include "core/vm_state.h"
#include "objects/collision_component.h"
#include "objects/instance.h"
#include "objects/motion.h"
#include "objects/object_builtins.h"
#include "objects/objects.h"
#include "objects/targets.h"
#include "script/registry.h"

namespace zt {
namespace {

constexpr double kFarAway = 1000000.0;

CInstance* Caller(Self self) { return ValueAsCInstance(MakeObjectValue(self.object)); }

// Double to float32 with out-of-range values going to the infinities, as the hardware rounds them.
float Narrow(double d) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (d > kMax) return std::numeric_limits<float>::infinity();
  if (d < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// One axis of move_wrap: both tests look at the position the call began with, so with a negative margin,
// where both can hold, the second wins.
std::optional<float> WrapAxis(float p0, int32_t size, double margin) {
  std::optional<float> moved;
  if (-margin > p0) moved = Narrow(static_cast<double>(p0 + static_cast<float>(size)) + 2 * margin);
  if (p0 > size + margin) moved = Narrow(static_cast<double>(p0 - static_cast<float>(size)) - 2 * margin);
  return moved;
}

void move_wrap(Self self, bool horizontal, bool vertical, double margin) {
  InstanceRoom* room = GetCurrentInstanceRoom();
  CInstance* instance = Caller(self);
  if (room == nullptr || instance == nullptr) return;
  const auto [w, h] = room->RoomSize();
  const float x0 = instance->x(), y0 = instance->y();
  if (horizontal) {
    if (const std::optional<float> x = WrapAxis(x0, w, margin)) instance->SetPosition(*x, y0);
  }
  if (vertical) {
    if (const std::optional<float> y = WrapAxis(y0, h, margin)) instance->SetPosition(instance->x(), *y);
  }
}

void motion_set(Self self, double direction, double speed) {
  CInstance* instance = Caller(self);
  if (instance == nullptr) return;
  MovementComponent* movement = instance->GetMovementComponent();
  movement->SetDirection(Narrow(direction));
  movement->SetSpeed(Narrow(speed));
}

void motion_add(Self self, double direction, double speed) {
  if (CInstance* instance = Caller(self)) instance->GetMovementComponent()->AddMotion(Narrow(direction), Narrow(speed));
}

// The gap from the box to the point on each axis; 0 inside or on the box.
double distance_to_point(Self self, double x, double y) {
  CInstance* instance = Caller(self);
  const BBox box = instance ? instance->GetCollisionComponent()->GetBBox() : BBox{};
  const double left = box.left, top = box.top, right = box.right, bottom = box.bottom;
  const double dx = x < left ? x - left : (x > right ? x - right : 0);
  const double dy = y < top ? y - top : (y > bottom ? y - bottom : 0);
  return std::sqrt(dx * dx + dy * dy);
}

// A float gap truncated towards zero to 32 bits, saturating.
int64_t TruncatedGap(float gap) {
  if (std::isnan(gap)) return 0;
  if (gap >= 2147483647.0f) return INT32_MAX;
  if (gap <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(gap);
}

// The whole-pixel gap between two boxes. The squares are summed in 64 bits: two gaps of 2^15 or more
// would overflow a 32-bit sum.
float BBoxGapDistance(CInstance* other, CInstance* self) {
  if (other == self || !other->IsLive()) return static_cast<float>(kFarAway);
  const BBox a = self->GetCollisionComponent()->GetBBox();
  const BBox b = other->GetCollisionComponent()->GetBBox();
  float gap_x = 0, gap_y = 0;
  if (a.right < b.left) {
    gap_x = b.left - a.right;
  } else if (b.right < a.left) {
    gap_x = b.right - a.left;
  }
  if (a.bottom < b.top) {
    gap_y = b.top - a.bottom;
  } else if (b.bottom < a.top) {
    gap_y = b.bottom - a.top;
  }
  const int64_t gx = TruncatedGap(gap_x), gy = TruncatedGap(gap_y);
  const uint64_t sum = static_cast<uint64_t>(gx * gx) + static_cast<uint64_t>(gy * gy);
  return std::sqrt(static_cast<float>(sum));
}

double distance_to_object(Self self, ObjectOrInstanceRef obj) {
  CInstance* caller = Caller(self);
  if (caller == nullptr) return kFarAway;
  double nearest = kFarAway;
  TargetIterator it;
  it.Init(obj, MakeObjectValue(self.object), GetVMCallContext().current_other, false);
  for (CInstance* instance; (instance = it.Current()) != nullptr; it.Next()) {
    if (!instance->IsLive()) continue;
    nearest = std::min(nearest, static_cast<double>(BBoxGapDistance(instance, caller)));
  }
  return nearest;
}

constexpr Builtin kGameInstanceBuiltins[] = {
    Bind<move_wrap, "move_wrap", "horizontal", "vertical", "margin">(),
    Bind<motion_set, "motion_set", "direction", "speed">(),
    Bind<motion_add, "motion_add", "direction", "speed">(),
    Bind<distance_to_point, "distance_to_point", "x", "y">(),
    Bind<distance_to_object, "distance_to_object", "obj">(),
};

}  // namespace

extern const BuiltinFamily kGameInstanceFamily = {"Game: calling instance", FunctionLanguage::Script, nullptr,
                                                  kGameInstanceBuiltins};

}  // namespace zt

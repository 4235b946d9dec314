// The placement and collision query builtins: each resolves the calling instance, walks the target value
// (an array's elements in index order, else the value itself) and asks the collision queries.
#include "objects/collision_builtins.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/error_texts.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "objects/collision.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "objects/objects.h"
#include "objects/targets.h"
#include "stdlib/ds_structures.h"

namespace zt {

// Placement tests hand the caller and a position to the collision queries, while the shape
// builtins pack their arguments into one ShapeQuery. SingleShape stops at the first element of the
// target that hits and answers its value or noone. CollectShape runs the whole target into one
// result vector, which CollisionResultValues turns into script values, sorted on request, before
// they are appended to the caller's list or array. Tilemap elements are recognised first and take
// their own tests; other elements become an object or instance reference. position_destroy works
// differently, testing the current room's active instances directly.
DSListArg ArgTo<DSListArg>::Convert(ztval v) { return {ValueToDSList(v)}; }

namespace {

constexpr std::string_view kSelfNotInstance = "current self is not an instance";

// Raises a script TypeError with the given message when self is not an instance, so callers use
// the result without a null test.
CInstance* CallingInstance(Self self, std::string_view message) {
  CInstance* instance = ValueAsCInstance(MakeObjectValue(self.object));
  if (instance == nullptr) RaiseScriptError(ErrorKind::TypeError, message);
  return instance;
}

// Calls step on each element of an array target, or on the value itself, until a step answers true.
template <class Step>
bool WalkTarget(ztval target, Step step) {
  if (QXArray* array = ValueAsArray(target)) {
    // The length is read once; elements pushed during the walk are not visited.
    const uint64_t length = array->length();
    for (uint64_t i = 0; i < length; ++i) {
      const std::optional<ztval> element = array->TryGetElement(i);
      // A missing element is handed to step as undefined rather than skipped.
      if (step(element.value_or(kUndefinedValue))) return true;
    }
    // An empty array gets here without step having run, so it counts as no hit.
    return false;
  }
  return step(target);
}

// An element that is itself an array is not descended into: it is noone.
ObjectOrInstanceRef ElementTarget(ztval element) {
  if (ValueAsArray(element) != nullptr) return {};
  return CoerceToTargetOrNoone(element);
}

// Takes the result of CallingInstance, since a null pointer is not tested for here.
int32_t CallerSpace(CInstance* instance) { return instance->GetCollisionSpace(); }

// ---- Shape queries: one query shape with its instance query and its reference point for ordering

struct ShapeQuery {
  enum Kind { kPoint, kRectangle, kEllipse, kLine } kind;
  // Corners of the box for a rectangle or ellipse, the two ends for a line; a point uses only x1
  // and y1.
  float x1, y1, x2, y2;
  // Where distances are measured from when hits are ordered; it has no part in the hit test
  // itself.
  float ref_x, ref_y;
};

// With results null the first hit is returned; otherwise hits are collected there and callers
// ignore the return value. Only the rectangle and line queries take the collision space as an
// argument, so it is read from the caller just for those.
CInstance* RunShape(const ShapeQuery& q, CInstance* caller, const ObjectOrInstanceRef& target, bool prec, bool notme,
                    CollisionResults* results) {
  switch (q.kind) {
    case ShapeQuery::kPoint:
      return CollisionPointQuery(caller, q.x1, q.y1, target, prec, notme, results);
    case ShapeQuery::kRectangle:
      return CollisionRectangleQuery(caller, q.x1, q.y1, q.x2, q.y2, CallerSpace(caller), target, prec, notme, results);
    case ShapeQuery::kEllipse:
      return CollisionEllipseQuery(caller, q.x1, q.y1, q.x2, q.y2, target, prec, notme, results);
    case ShapeQuery::kLine:
      return CollisionLineQuery(caller, q.x1, q.y1, q.x2, q.y2, CallerSpace(caller), target, prec, notme, results);
  }
  return nullptr;
}

// Tilemap tests need neither the caller nor notme. The point test has no precise parameter, so
// prec has no effect on it.
bool RunTilemapShape(const ShapeQuery& q, const CollisionTilemap& map, bool prec, CollisionResults* results) {
  switch (q.kind) {
    case ShapeQuery::kPoint:
      return Tilemap_PointPlace(q.x1, q.y1, map, results);
    case ShapeQuery::kRectangle:
      return Tilemap_CollisionRect(q.x1, q.y1, q.x2, q.y2, map, results, prec);
    case ShapeQuery::kEllipse:
      return Tilemap_CollisionEllipse(q.x1, q.y1, q.x2, q.y2, map, results, prec);
    case ShapeQuery::kLine:
      return Tilemap_CollisionLine(q.x1, q.y1, q.x2, q.y2, map, results, prec);
  }
  return false;
}

// The answer follows the order of the target, not distance: for a target [a, b] where both are hit
// and b is nearer, the walk stops at a and a is returned.
ztval SingleShape(Self self, const ShapeQuery& q, ztval target, bool prec, bool notme) {
  // Resolved before the walk, so a self that is not an instance raises even for an empty array or
  // a tilemap target.
  CInstance* caller = CallingInstance(self, kSelfNotInstance);
  std::optional<ztval> hit;
  WalkTarget(target, [&](ztval element) {
    if (const std::optional<CollisionTilemap> map = ValueToCollisionTilemap(element)) {
      // No result list is needed: the yes or no is enough, as the map already carries the value to
      // return.
      if (RunTilemapShape(q, *map, prec, nullptr)) hit = map->hit_value;
    } else if (CInstance* found = RunShape(q, caller, ElementTarget(element), prec, notme, nullptr)) {
      hit = found->GetScriptValue();
    }
    // Ends the walk as soon as one element has hit.
    return hit.has_value();
  });
  // No hit is answered as the noone id held in a real, not as undefined.
  return hit.value_or(MakeRealValue(kNooneId));
}

template <class Append>
int32_t CollectShape(Self self, const ShapeQuery& q, ztval target, bool prec, bool notme, bool ordered,
                     Append append) {
  CInstance* caller = CallingInstance(self, kSelfNotInstance);
  CollisionResults results;
  // The step answers false each time, so the walk covers the whole target. Hits of different
  // elements share one vector and are therefore ordered together, not element by element.
  WalkTarget(target, [&](ztval element) {
    if (const std::optional<CollisionTilemap> map = ValueToCollisionTilemap(element)) {
      RunTilemapShape(q, *map, prec, &results);
    } else {
      RunShape(q, caller, ElementTarget(element), prec, notme, &results);
    }
    return false;
  });
  // The walk is finished before the first append, so an output array that is also the target does
  // not lengthen its own walk.
  for (ztval value : CollisionResultValues(results, q.ref_x, q.ref_y, ordered)) append(value);
  // Equals the number of values appended, because CollisionResultValues makes one value for each
  // hit.
  return static_cast<int32_t>(results.size());
}

// Appends without clearing: a list holding 2 values that receives 3 hits ends with 5, and 3 is
// returned.
int32_t ToList(Self self, const ShapeQuery& q, ztval target, bool prec, bool notme, DSListArg list, bool ordered) {
  return CollectShape(self, q, target, prec, notme, ordered, [&](ztval v) { list.list->Add(v); });
}

int32_t ToArray(Self self, const ShapeQuery& q, ztval target, bool prec, bool notme, QXArray* array, bool ordered) {
  return CollectShape(self, q, target, prec, notme, ordered, [&](ztval v) { array->Push(v); });
}

float F(double v) { return static_cast<float>(v); }

// The unused second corner is zero and the point is its own reference for ordering.
ShapeQuery Point(double x, double y) { return {ShapeQuery::kPoint, F(x), F(y), 0, 0, F(x), F(y)}; }
ShapeQuery Rectangle(double x1, double y1, double x2, double y2) {
  // The reference is the centre, averaged in double before narrowing: corners (0, 0) and (10, 4)
  // give (5, 2).
  return {ShapeQuery::kRectangle, F(x1), F(y1), F(x2), F(y2), F((x1 + x2) / 2), F((y1 + y2) / 2)};
}
// A circle is run as the ellipse inscribed in its square: centre (10, 20) with radius 5 gives the
// corners (5, 15) and (15, 25), and the centre stays the reference.
ShapeQuery Circle(double x, double y, double rad) {
  return {ShapeQuery::kEllipse, F(x - rad), F(y - rad), F(x + rad), F(y + rad), F(x), F(y)};
}
ShapeQuery Ellipse(double x1, double y1, double x2, double y2) {
  return {ShapeQuery::kEllipse, F(x1), F(y1), F(x2), F(y2), F((x1 + x2) / 2), F((y1 + y2) / 2)};
}
// Measured from the first end, so swapping the ends can change the order of the hits. The distance
// is to each hit's position, not to where the line meets it.
ShapeQuery Line(double x1, double y1, double x2, double y2) {
  return {ShapeQuery::kLine, F(x1), F(y1), F(x2), F(y2), F(x1), F(y1)};
}

}  // namespace

std::vector<ztval> CollisionResultValues(const CollisionResults& results, float ref_x, float ref_y, bool ordered) {
  std::vector<std::pair<float, ztval>> keyed;
  for (const CollisionHit& hit : results) {
    float x = hit.x, y = hit.y;
    ztval value = hit.tilemap;
    if (CInstance* instance = hit.instance) {
      // An instance's position is read now, in place of the x and y stored in the hit, which serve
      // tilemap elements.
      x = instance->x();
      y = instance->y();
      value = instance->GetScriptValue();
    }
    const float dx = x - ref_x, dy = y - ref_y;
    // The squared distance sorts the same as the distance and saves the root: from (0, 0), a hit
    // at (3, 4) gets 25 and one at (1, 1) gets 2, so the second comes first.
    keyed.emplace_back(dx * dx + dy * dy, value);
  }
  if (ordered && keyed.size() > 1) {
    // The stable sort keeps hits at equal distance in the order they were found.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  std::vector<ztval> values;
  values.reserve(keyed.size());
  for (const auto& entry : keyed) values.push_back(entry.second);
  return values;
}


// ---- Placement

bool place_empty(Self self, double x, double y, std::optional<ztval> target) {
  CInstance* instance = CallingInstance(self, kSelfNotInstance);
  // Without a target the test is against all instances.
  if (!target) return PlaceEmpty(instance, F(x), F(y), {ObjectOrInstanceRef::kSpecial, kAllId});
  // PlaceMeetingAny walks an array target itself, so WalkTarget is not used here.
  return !PlaceMeetingAny(instance, F(x), F(y), *target).has_value();
}

// Gives kTypeError as the message, unlike the other placement tests, which use kSelfNotInstance.
bool place_free(Self self, double x, double y) { return PlaceFree(CallingInstance(self, kTypeError), F(x), F(y)); }

bool place_meeting(Self self, double x, double y, ztval target) {
  return PlaceMeetingAny(CallingInstance(self, kSelfNotInstance), F(x), F(y), target).has_value();
}

bool place_snapped(Self self, double hsnap, double vsnap) {
  CInstance* instance = CallingInstance(self, kSelfNotInstance);
  auto on_grid = [](double v, double snap) {
    // A snap of zero, below zero or NaN leaves that axis unconstrained; the negated comparison is
    // what lets NaN in.
    if (!(snap > 0)) return true;
    double q = v / snap;
    if (std::isfinite(q)) q = std::nearbyint(q);
    // The tolerance is absolute, whatever the snap. With snap 16, v = 32.0005 rounds to q = 2 and
    // is 0.0005 off, so it is on the grid; v = 33 also rounds to 2 but is 1 off, so it is not.
    return !(std::fabs(v - snap * q) >= 0.001);
  };
  return on_grid(instance->x(), hsnap) && on_grid(instance->y(), vsnap);
}

bool position_empty(This self, double x, double y) {
  CInstance* caller = ValueAsCInstance(self.value);
  // A self that is not an instance is accepted and searches space 0.
  const int32_t space = caller ? caller->GetCollisionSpace() : 0;
  // With no current room the position counts as empty.
  if (GetCurrentInstanceRoom() == nullptr) return true;
  return FindInstanceAtPoint(F(x), F(y), space, {ObjectOrInstanceRef::kSpecial, kAllId}, nullptr) == nullptr;
}

bool position_meeting(This self, double x, double y, ztval target) {
  // The caller is checked inside the step, only when an element is not a tilemap: a tilemap hit
  // earlier in the array, or an empty array, gives an answer without needing an instance as self.
  return WalkTarget(target, [&](ztval element) {
    if (const std::optional<CollisionTilemap> map = ValueToCollisionTilemap(element)) {
      return Tilemap_PointPlace(F(x), F(y), *map, nullptr);
    }
    ObjectOrInstanceRef ref = ElementTarget(element);
    CInstance* caller = ValueAsCInstance(self.value);
    if (caller == nullptr) RaiseScriptError(ErrorKind::TypeError, kSelfNotInstance);
    // The special ids other and self are replaced by the actual instances before the query; other
    // comes from the VM call context and raises when it is not an instance.
    if (ref.kind == ObjectOrInstanceRef::kSpecial && ref.value == kOtherId) {
      CInstance* other = ValueAsCInstance(GetVMCallContext().current_other);
      if (other == nullptr) RaiseScriptError(ErrorKind::TypeError, "current other is not an instance");
      ref = ObjectOrInstanceRef::FromInstance(other);
    } else if (ref.kind == ObjectOrInstanceRef::kSpecial && ref.value == kSelfId) {
      ref = ObjectOrInstanceRef::FromInstance(caller);
    }
    // Asks for a precise test and passes notme as false, so the caller is not excluded from the
    // hits.
    return CollisionPointQuery(caller, F(x), F(y), ref, true, false, nullptr) != nullptr;
  });
}

// Changes no instance: it only validates obj and logs. The position and the flag are unnamed
// because nothing reads them.
void position_change(double, double, ztval obj, bool) {
  if (ValueToObjectResource(obj) == nullptr) {
    if (!Is(obj, ValueKind::Int32) && !IsNumberValue(obj) && !Is(obj, ValueKind::Number)) {
      RaiseError("value was not an asset ref");
    }
    const int32_t index = ValueToInt32(obj);
    // For a number that names no resource, -2 raises, -1 passes silently and 5 logs the
    // deprecation notice.
    if (index < -1) RaiseError("value was not an asset ref");
    if (index >= 0) LogDeprecated("using a numeric id as a resource ref will no longer be possible in future updates\n");
  }
  LogInfoText("postion_change is deprecated, ignoring\n");
}

void position_destroy(double x, double y) {
  InstanceRoom* room = GetCurrentInstanceRoom();
  if (room == nullptr) return;
  const std::vector<CInstance*>& active = room->ActiveInstances();
  // The count is fixed up front so that instances added while others are destroyed are not
  // visited. The list is a reference to the room's own, so the loop also checks its current size
  // in case it shrinks.
  const size_t end = active.size();
  for (size_t k = 0; k < end && k < active.size(); ++k) {
    CInstance* instance = active[k];
    // Tests the instance's component directly with the precise flag set, without a target or a
    // calling instance.
    if (instance->GetCollisionComponent()->TestPoint(F(x), F(y), true)) instance->Destroy();
  }
}

// ---- Shape queries

ztval collision_point(Self self, double x, double y, ztval target, bool prec, bool notme) {
  return SingleShape(self, Point(x, y), target, prec, notme);
}
int32_t collision_point_list(Self self, double x, double y, ztval target, bool prec, bool notme, DSListArg list,
                             bool ordered) {
  return ToList(self, Point(x, y), target, prec, notme, list, ordered);
}
// Hits are pushed onto the array passed in, which must not be null; the return value is their
// count.
int32_t collision_point_array(Self self, double x, double y, ztval target, bool prec, bool notme, QXArray* in_array,
                              bool ordered) {
  return ToArray(self, Point(x, y), target, prec, notme, in_array, ordered);
}

ztval collision_rectangle(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec, bool notme) {
  return SingleShape(self, Rectangle(x1, y1, x2, y2), target, prec, notme);
}
int32_t collision_rectangle_list(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec,
                                 bool notme, DSListArg list, bool ordered) {
  return ToList(self, Rectangle(x1, y1, x2, y2), target, prec, notme, list, ordered);
}
int32_t collision_rectangle_array(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec,
                                  bool notme, QXArray* in_array, bool ordered) {
  return ToArray(self, Rectangle(x1, y1, x2, y2), target, prec, notme, in_array, ordered);
}

// Here x1 and y1 are the centre, not a corner as in the rectangle and ellipse builtins.
ztval collision_circle(Self self, double x1, double y1, double rad, ztval target, bool prec, bool notme) {
  return SingleShape(self, Circle(x1, y1, rad), target, prec, notme);
}
int32_t collision_circle_list(Self self, double x1, double y1, double rad, ztval target, bool prec, bool notme,
                              DSListArg list, bool ordered) {
  return ToList(self, Circle(x1, y1, rad), target, prec, notme, list, ordered);
}
int32_t collision_circle_array(Self self, double x1, double y1, double rad, ztval target, bool prec, bool notme,
                               QXArray* in_array, bool ordered) {
  return ToArray(self, Circle(x1, y1, rad), target, prec, notme, in_array, ordered);
}

// The two points are corners of the box around the ellipse, whose centre orders the hits of the
// list and array forms.
ztval collision_ellipse(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec, bool notme) {
  return SingleShape(self, Ellipse(x1, y1, x2, y2), target, prec, notme);
}
int32_t collision_ellipse_list(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec,
                               bool notme, DSListArg list, bool ordered) {
  return ToList(self, Ellipse(x1, y1, x2, y2), target, prec, notme, list, ordered);
}
int32_t collision_ellipse_array(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec,
                                bool notme, QXArray* in_array, bool ordered) {
  return ToArray(self, Ellipse(x1, y1, x2, y2), target, prec, notme, in_array, ordered);
}

ztval collision_line(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec, bool notme) {
  return SingleShape(self, Line(x1, y1, x2, y2), target, prec, notme);
}
// When ordered, hits run outward from (x1, y1).
int32_t collision_line_list(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec,
                            bool notme, DSListArg list, bool ordered) {
  return ToList(self, Line(x1, y1, x2, y2), target, prec, notme, list, ordered);
}
int32_t collision_line_array(Self self, double x1, double y1, double x2, double y2, ztval target, bool prec,
                             bool notme, QXArray* in_array, bool ordered) {
  return ToArray(self, Line(x1, y1, x2, y2), target, prec, notme, in_array, ordered);
}

}  // namespace zt

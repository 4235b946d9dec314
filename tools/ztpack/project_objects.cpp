// Reading the project's objects: their settings, physics and event handlers.

#include "ztpack/event_names.h"
#include "ztpack/project_fields.h"
#include "ztpack/project_loader.h"

namespace zt::project_loading {

// Turns the project's object entries into records, in three passes. The first claims each name and
// stores its index in objects_, the second reads settings, physics and events, and the last walks
// the parent chains once all records exist. Records keep file order, because an object's position
// in out_.objects is the number that parents, collision events and room instances refer to it by.
// Bad input ends in Fail on the entry concerned, and the code after a Fail counts on it not
// returning.
void ProjectLoader::LoadObjects(JsonArray& objects) {
  std::vector<JsonObject> entries;
  for (size_t i = 0; i < objects.size(); ++i) {
    entries.push_back(objects.ObjectAt(i));
    entries.back().Expect(ProjectFields().objects);
    const std::string name = entries.back().String("name");
    globals_.Claim(name, "object " + Quoted(name), entries.back(), "name");
    objects_[name] = static_cast<int32_t>(i);
  }
  for (JsonObject& entry : entries) out_.objects.push_back(LoadObject(entry));
  for (size_t i = 0; i < out_.objects.size(); ++i) {
    // The runtime follows parent chains without a guard: a loop would never end.
    int32_t at = out_.objects[i].parent;
    // Two stops are needed, because a chain can run into a loop that object i is not part of. If
    // A's parent is B, B's is C and C's is B, the walk from A never meets A again, and only the
    // step count ends it.
    for (size_t steps = 0; at >= 0; ++steps, at = out_.objects[at].parent) {
      if (at == static_cast<int32_t>(i) || steps > out_.objects.size()) {
        entries[i].Fail("parent", "the parent chain leads back to " + Quoted(out_.objects[i].name));
      }
    }
  }
}

// Runs when all names have an index but later records do not exist yet, so it may look up the
// parent's index but must not read the parent's record.
ObjectRecord ProjectLoader::LoadObject(JsonObject& entry) {
  ObjectRecord o;
  o.name = entry.String("name");
  o.parent = OptionalObjectIndex(entry, "parent");
  // An absent parent is -1, which matches no index.
  if (o.parent == objects_[o.name]) entry.Fail("parent", "an object cannot be its own parent");
  o.sprite = ResourceIndex(entry, "sprite");
  o.mask = ResourceIndex(entry, "mask");
  o.solid = entry.Bool("solid", false);
  o.persistent = entry.Bool("persistent", false);
  o.visible = entry.Bool("visible", true);
  if (auto physics = entry.OptionalObject("physics")) {
    physics->Expect(ProjectFields().object_physics);
    o.physics = LoadObjectPhysics(*physics);
  }
  if (auto events = entry.OptionalArray("events")) {
    for (size_t i = 0; i < events->size(); ++i) {
      JsonObject e = events->ObjectAt(i);
      e.Expect(ProjectFields().events);
      ObjectEvent event = LoadEvent(e);
      // Events are compared after their names are resolved, so two spellings of one event count as
      // the same. Collision handlers carry the other object's index as subtype, so an object can
      // have one for each partner.
      for (const ObjectEvent& earlier : o.events) {
        if (earlier.type == event.type && earlier.subtype == event.subtype) {
          e.Fail("the object already has a handler for this event (" + std::to_string(event.type) + ", " +
                 std::to_string(event.subtype) + ")");
        }
      }
      o.events.push_back(event);
    }
  }
  entry.RejectUnread();
  return o;
}

ObjectPhysics ProjectLoader::LoadObjectPhysics(JsonObject& e) {
  ObjectPhysics p;
  p.enabled = e.Bool("physicsObject", true);
  p.sensor = e.Bool("physicsSensor", false);
  p.shape = e.Int("physicsShape", 0);
  if (p.shape < 0 || p.shape > 2) e.Fail("physicsShape", "0 (circle), 1 (box) or 2 (polygon)");
  // Density, restitution, damping and friction fall back to the values ObjectPhysics starts with.
  p.density = e.Float("physicsDensity", p.density);
  p.restitution = e.Float("physicsRestitution", p.restitution);
  p.group = e.Int("physicsGroup", 0);
  p.linear_damping = e.Float("physicsLinearDamping", p.linear_damping);
  p.angular_damping = e.Float("physicsAngularDamping", p.angular_damping);
  p.friction = e.Float("physicsFriction", p.friction);
  p.start_awake = e.Bool("physicsStartAwake", true);
  p.kinematic = e.Bool("physicsKinematic", false);
  if (auto points = e.OptionalArray("physicsShapePoints")) {
    for (size_t i = 0; i < points->size(); ++i) {
      JsonObject point = points->ObjectAt(i);
      point.Expect(ProjectFields().shape_points);
      p.points.emplace_back(point.Float("x", 0), point.Float("y", 0));
      point.RejectUnread();
    }
  }
  // Only enabled physics needs a usable shape; a disabled block may leave its points out.
  if (p.enabled) CheckPhysicsShape(p, e);
  e.RejectUnread();
  return p;
}

void ProjectLoader::CheckPhysicsShape(const ObjectPhysics& p, JsonObject& e) {
  constexpr std::string_view kPoints = "physicsShapePoints";
  const size_t n = p.points.size();
  if (n == 0) e.Fail(kPoints, "a body needs its shape's points; without them the instances get no body");
  if (p.shape == 0) {
    if (n < 2) e.Fail(kPoints, "a circle's points are its centre and a point whose x is its radius");
    // Negated so that a NaN radius is refused as well.
    if (!(p.points[1].first > 0)) e.Fail(kPoints, "a circle's radius, the second point's x, is above 0");
    return;
  }
  const std::string what = p.shape == 1 ? "a box" : "a polygon";
  if (n < 3) e.Fail(kPoints, what + " needs at least 3 points, " + std::to_string(n) + " given");
  if (n > 8) e.Fail(kPoints, what + " has at most 8 points, " + std::to_string(n) + " given");
  // Box2D takes the points' convex hull, which must enclose an area.
  bool encloses = false;
  // Takes the cross product of the vectors from point 0 to each pair of other points; one result
  // other than 0 proves an area. (0,0), (10,0), (20,0) give 10*0 - 0*20 = 0 and fail, while a
  // further point (0,5) gives 10*5 - 0*0 = 50.
  for (size_t i = 1; i < n && !encloses; ++i) {
    for (size_t j = i + 1; j < n && !encloses; ++j) {
      const double ax = p.points[i].first - p.points[0].first, ay = p.points[i].second - p.points[0].second;
      const double bx = p.points[j].first - p.points[0].first, by = p.points[j].second - p.points[0].second;
      encloses = ax * by - ay * bx != 0;
    }
  }
  if (!encloses) e.Fail(kPoints, "the points enclose no area: they lie on one line");
}

ObjectEvent ProjectLoader::LoadEvent(JsonObject& e) {
  const std::string name = e.String("event");
  const EventName* found = FindEventName(name);
  if (found == nullptr) e.Fail("event", "unknown event name " + Quoted(name));
  ObjectEvent event{found->type, found->subtype, -1};
  if (found->type == kEventCollision) {
    if (e.Has("subtype")) e.Fail("subtype", "a collision event names its other object with \"other\"");
    // The index comes from objects_, which is complete before any event is read.
    event.subtype = ObjectIndex(e, "other");
  } else if (found->subtype != kEventTypeOnly) {
    if (e.Has("subtype")) e.Fail("subtype", Quoted(name) + " already names the subtype");
  } else {
    event.subtype = Subtype(e, found->type);
  }
  event.script = FunctionIndex(e, "function");
  e.RejectUnread();
  return event;
}

int32_t ProjectLoader::Subtype(JsonObject& e, int32_t type) {
  const rapidjson::Value* v = e.Find("subtype");
  // A null counts as absent. Alarms have no default, so an omitted number cannot silently become
  // alarm 0.
  if (v == nullptr || v->IsNull()) {
    if (type == kEventAlarm) e.Fail("subtype", "missing field (the alarm number, 0 to 11)");
    return 0;
  }
  int32_t subtype = 0;
  if (v->IsString()) {
    const EventName* sub = FindEventName({v->GetString(), v->GetStringLength()});
    // The name must carry a subtype of its own and belong to the event type already chosen.
    if (sub == nullptr || sub->subtype == kEventTypeOnly || sub->type != type) {
      e.Fail("subtype", "unknown subtype name " + Quoted(v->GetString()) + " for this event type");
    }
    subtype = sub->subtype;
  } else {
    subtype = e.Int("subtype", 0);
    if (subtype < 0) e.Fail("subtype", "a subtype is 0 or more");
    if (type == kEventAlarm && subtype >= kAlarmCount) e.Fail("subtype", "alarm numbers are 0 to 11");
  }
  return subtype;
}

}  // namespace zt::project_loading

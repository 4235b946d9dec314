// The instance builtins: creating, destroying, counting, finding, copying and (de)activating instances,
// the place and position queries over targets, and the variables instance_count, instance_id and
// collision_space. Every population walked is the current room's, kept by index: events that run during a
// walk may append to the lists.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "archive/resource.h"
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "objects/collision.h"
#include "objects/collision_builtins.h"
#include "objects/tilemap_targets.h"
#include "objects/instance.h"
#include "objects/object_builtins.h"
#include "objects/object_resource.h"
#include "objects/objects.h"
#include "objects/targets.h"
#include "script/registry.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

// Misses of the creation and find builtins answer this int32 value, while instance_place and
// instance_position answer the same id as a real.
ztval Noone() { return MakeInt32Value(kNooneId); }
// Folds a null pointer into noone, so the lookups below can return nullptr for a miss and leave
// the script value to this one place.
ztval InstanceOrNoone(CInstance* instance) { return instance ? instance->GetScriptValue() : Noone(); }
float F(double v) { return static_cast<float>(v); }
ztval SelfWord(Self self) { return MakeObjectValue(self.object); }
// Null when self is not an instance, so each user either handles null or goes through
// CallerOrTypeError.
CInstance* Caller(Self self) { return ValueAsCInstance(SelfWord(self)); }
ztval CurrentOther() { return GetVMCallContext().current_other; }

// The builtins that use the result dereference it or hand it on without a null test, so they
// depend on RaiseScriptError not returning here.
CInstance* CallerOrTypeError(Self self, std::string_view message) {
  CInstance* instance = Caller(self);
  if (instance == nullptr) RaiseScriptError(ErrorKind::TypeError, message);
  return instance;
}

// The domain of the activation builtins: the given space, else the caller's (0 for a non-instance).
int32_t Domain(Self self, std::optional<int32_t> domain) {
  // A given domain is used as it is, including 0 or a negative number; only a missing one falls
  // back to the caller.
  return domain ? *domain : GetCollisionSpaceOfValue(Caller(self));
}

// A layer argument: a name, else an id; the id of the current room's layer, or none.
std::optional<int32_t> FindLayer(InstanceRoom* room, ztval layer) {
  // The kind of the value decides, not its text: the string "7" is looked up as a layer named 7
  // and never as the id 7.
  if (Is(layer, ValueKind::String)) return room->FindLayerByName(ValueToString(layer)->view());
  const int32_t id = ValueToInt32(layer);
  // The collision space serves only as proof that the room has the layer. Its value is dropped,
  // and an id the room lacks gives none.
  return room->LayerCollisionSpace(id) ? std::optional<int32_t>(id) : std::nullopt;
}

// ---- Variables

int32_t instance_count() {
  const InstanceRoom* room = GetCurrentInstanceRoom();
  // This is the raw size of the active list. instance_number(all) counts only the live entries of
  // the same list, so the two can differ while the list holds instances that are no longer live.
  // Without a room the answer is -1, not 0.
  return room ? static_cast<int32_t>(room->ActiveInstances().size()) : -1;
}

// Declared ahead because the indexed variable instance_id is read through the same lookup as the
// function instance_id_get.
ztval instance_id_get(Self self, int32_t index);
// The accessor receives a This; it is rewrapped as a Self so that both forms share one path and
// one set of edge cases, such as noone for an index past the end.
ztval get_instance_id(This self, int32_t index) {
  return instance_id_get(Self{ValueAsObject(self.value)}, index);
}

int32_t get_collision_space(Self self) {
  const CInstance* instance = Caller(self);
  // A self that is not an instance reads -1 and raises no error.
  return instance ? instance->GetCollisionSpace() : -1;
}

// ---- Creation, destruction, copy

QXObjectBase* VariableStruct(std::optional<ztval> variables) { return variables ? RequireObject(*variables) : nullptr; }

// Both callers return noone before this point when there is no current room, so room is used
// without a test; a new caller must do the same. Coordinates are narrowed to float here.
ztval Create(double x, double y, InstancePlacement placement, ztval obj, std::optional<ztval> variables) {
  InstanceRoom* room = GetCurrentInstanceRoom();
  // The struct is converted before the object, so when both arguments are bad it is the struct
  // that reports.
  QXObjectBase* vars = VariableStruct(variables);
  const int32_t object_index = ValueToObjectIndex(obj);
  return InstanceOrNoone(room->CreateInstanceForScript(object_index, F(x), F(y), placement, vars));
}

// The layer is looked up before the struct and the object are converted, so a bad layer reports first.
ztval instance_create_layer(double x, double y, ztval layer, ztval obj, std::optional<ztval> variables) {
  InstanceRoom* room = GetCurrentInstanceRoom();
  if (room == nullptr) return Noone();
  InstancePlacement placement;
  // Set even if FindLayer then finds nothing: the room receives a request by layer with an empty
  // layer_id, not one by depth.
  placement.by_layer = true;
  placement.layer_id = FindLayer(room, layer);
  return Create(x, y, placement, obj, variables);
}

ztval instance_create_depth(double x, double y, int32_t depth, ztval obj, std::optional<ztval> variables) {
  // Tested before the struct and object are converted, so without a room bad arguments raise
  // nothing.
  if (GetCurrentInstanceRoom() == nullptr) return Noone();
  InstancePlacement placement;
  placement.depth = depth;
  return Create(x, y, placement, obj, variables);
}

void instance_destroy(Self self, std::optional<ztval> target, std::optional<ztval> execute_event) {
  // Without a target the caller itself is destroyed, expressed as the special reference self so
  // that both cases take the same path.
  const ObjectOrInstanceRef ref = target ? ValueToObjectOrInstanceRef(*target) : ObjectOrInstanceRef{ObjectOrInstanceRef::kSpecial, kSelfId};
  // Events run unless the script passes a value that converts to false.
  const bool run_events = execute_event ? ValueToBool(*execute_event) : true;
  DestroyTargetInstances(SelfWord(self), CurrentOther(), ref, run_events);
}

// Kept callable but without effect: the arguments are ignored and nothing but a verbose log line
// results.
void instance_change(Self, ObjectArg, bool) {
  log::GetDefaultLogger()->Log(log::Level::Verbose, "instance_change :: deprecated function\n");
}

ztval instance_copy(Self self, bool perf) {
  InstanceRoom* room = GetCurrentInstanceRoom();
  // The room comes first: without one, even a self that is not an instance gets noone and no type
  // error.
  if (room == nullptr) return Noone();
  CInstance* source = CallerOrTypeError(self, "type error");
  return InstanceOrNoone(room->CopyInstanceForScript(source, perf));
}

// ---- Counting and finding

// The n-th live instance the target denotes, counting from 0.
CInstance* NthLive(Self self, const ObjectOrInstanceRef& target, int32_t n) {
  // Without this test a negative n would never reach 0 in the countdown below, and the walk would
  // visit every instance for nothing.
  if (n < 0) return nullptr;
  TargetIterator it;
  it.Init(target, SelfWord(self), CurrentOther(), false);
  for (CInstance* instance; (instance = it.Current()) != nullptr; it.Next()) {
    // The order of the two tests matters: n goes down only for live instances. With n = 1 and a
    // target of live A, dead B, live C, A lowers n to 0, B is skipped without counting, and C is
    // returned.
    if (instance->IsLive() && n-- == 0) return instance;
  }
  return nullptr;
}

// A value that cannot be coerced answers false through the ok flag. Otherwise one live instance is
// enough, so the walk stops at the first.
bool instance_exists(Self self, ztval obj) {
  const CoercedRef coerced = CoerceToObjectOrInstanceRef(obj, true);
  return coerced.ok && NthLive(self, coerced.ref, 0) != nullptr;
}

ztval instance_find(Self self, ObjectOrInstanceRef obj, int32_t n) { return InstanceOrNoone(NthLive(self, obj, n)); }

// The index runs over live instances of the target all, so it skips the dead entries that
// instance_count includes.
ztval instance_id_get(Self self, int32_t index) {
  return InstanceOrNoone(NthLive(self, ObjectOrInstanceRef{ObjectOrInstanceRef::kSpecial, kAllId}, index));
}

// Lists may hold instances that are no longer live, so their size is not the answer.
int32_t CountLive(const std::vector<CInstance*>& list) {
  return static_cast<int32_t>(std::count_if(list.begin(), list.end(), [](CInstance* i) { return i->IsLive(); }));
}

int32_t instance_number(Self self, ObjectOrInstanceRef obj) {
  InstanceRoom* room = GetCurrentInstanceRoom();
  // Self is settled before the room test below, so it is counted even without a current room, and
  // it is the one target that raises a type error when the caller is not an instance.
  if (obj.kind == ObjectOrInstanceRef::kSpecial && obj.value == kSelfId) {
    return CallerOrTypeError(self, "type error")->IsLive() ? 1 : 0;
  }
  if (room == nullptr) return 0;
  if (obj.IsInstance()) {
    // An id can outlive its instance; Find then gives null, which counts as 0.
    const CInstance* instance = CInstance::Find(obj.value);
    return instance && instance->IsLive() ? 1 : 0;
  }
  if (obj.IsObject()) {
    const CObjectZT* object = ObjectTable::Find(obj.value);
    if (object == nullptr) return 0;
    // Instances activated in this step are still in the deactivated list, outside the object's lists, and
    // are counted from the change set; one deactivated and activated again within the step never left the
    // object's lists and counts once. Descendants count only through the inclusive list.
    int32_t count = CountLive(object->inclusive_instances());
    // For example, 3 live instances in the inclusive list and 2 direct instances activated from
    // the deactivated list in this step give 5. An activated instance of a child object fails the
    // exact object() comparison and is not added.
    for (CInstance* changed : ActivationChangeSet()) {
      const bool outside_lists = (changed->flags() & kInstanceInDeactivatedList) != 0;
      if (outside_lists && changed->IsLive() && changed->object() == object) ++count;
    }
    return count;
  }
  if (obj.value == kOtherId) {
    const CInstance* other = ValueAsCInstance(CurrentOther());
    return other && other->IsLive() ? 1 : 0;
  }
  if (obj.value == kAllId) return CountLive(room->ActiveInstances());
  // The remaining special targets, noone among them, denote no instances.
  return 0;
}

// Nearest and furthest: the candidates are the active list for all and the object's inclusive list for
// an object; the squared distances are float32 and the first of equal candidates wins.
template <bool Furthest>
ztval Extreme(double x, double y, ObjectOrInstanceRef obj) {
  InstanceRoom* room = GetCurrentInstanceRoom();
  if (room == nullptr) return Noone();
  // Stays null for a single instance, for self and other, and for an object that does not exist;
  // those targets answer noone.
  const std::vector<CInstance*>* candidates = nullptr;
  if (obj.kind == ObjectOrInstanceRef::kSpecial && obj.value == kAllId) {
    candidates = &room->ActiveInstances();
  } else if (const CObjectZT* object = obj.IsObject() ? ObjectTable::Find(obj.value) : nullptr) {
    candidates = &object->inclusive_instances();
  }
  if (candidates == nullptr) return Noone();
  const float px = F(x), py = F(y);
  // Squared distances are 0 or more, so starting at -1 lets an instance exactly on the point still
  // be the furthest. Starting at 0 would miss it.
  float best = Furthest ? -1.0f : std::numeric_limits<float>::max();
  CInstance* found = nullptr;
  for (CInstance* instance : *candidates) {
    if (!instance->IsLive()) continue;
    const float dx = instance->x() - px, dy = instance->y() - py;
    const float d = dx * dx + dy * dy;
    // Comparing squares needs no root. From (0, 0), instances at (3, 4) and (6, 8) give 25 and
    // 100, so the first is nearest and the second furthest. The strict comparison is what keeps
    // the earlier of two equals.
    if (Furthest ? d > best : d < best) {
      best = d;
      found = instance;
    }
  }
  return InstanceOrNoone(found);
}

ztval instance_furthest(double x, double y, ObjectOrInstanceRef obj) { return Extreme<true>(x, y, obj); }
ztval instance_nearest(double x, double y, ObjectOrInstanceRef obj) { return Extreme<false>(x, y, obj); }

// ---- Place and position

// Calls step on each element of an array target in index order, or on the value itself, until it answers
// true.
template <class Step>
void WalkTarget(ztval target, Step step) {
  if (QXArray* array = ValueAsArray(target)) {
    // The length is read once, so elements appended while step runs are not visited.
    const uint64_t length = array->length();
    for (uint64_t i = 0; i < length; ++i) {
      // A hole, or an element gone since the length was read, is passed on as undefined. Elements
      // that are arrays themselves are handed to step as they are, not walked into.
      if (step(array->TryGetElement(i).value_or(kUndefinedValue))) return;
    }
    return;
  }
  step(target);
}

// One element as the query's target: other only while the current other is an instance; noone is none.
std::optional<ObjectOrInstanceRef> ElementTarget(ztval element) {
  // An array may mix objects, instances and special ids, so each element is resolved separately,
  // and an empty result makes the callers skip just that element.
  const ObjectOrInstanceRef ref = CoerceToTargetOrNoone(element);
  if (ref.kind != ObjectOrInstanceRef::kSpecial) return ref;
  if (ref.value == kNooneId) return std::nullopt;
  if (ref.value == kOtherId) {
    CInstance* other = ValueAsCInstance(CurrentOther());
    if (other == nullptr) return std::nullopt;
    // Pinned to the concrete instance, so the query that follows need not know about other.
    return ObjectOrInstanceRef::FromInstance(other);
  }
  // Self and all pass through unresolved; CollectPlace replaces self with the caller later.
  return ref;
}

constexpr std::string_view kSelfNotInstance = "current self is not an instance";

ztval instance_place(Self self, double x, double y, ztval obj) {
  CInstance* caller = CallerOrTypeError(self, kSelfNotInstance);
  const std::optional<ztval> hit = PlaceMeetingAny(caller, F(x), F(y), obj);
  // An empty result must be told apart from a hit, since a hit may be a tilemap's value and not an
  // instance.
  return hit ? *hit : MakeRealValue(kNooneId);
}

// A tilemap element is tested cell by cell (its solid tiles); any other value is a target of instances.
ztval instance_position(double x, double y, ztval obj) {
  // Once set, it ends the walk, so with an array the earliest element that hits wins, whatever the
  // later ones would find.
  std::optional<ztval> hit;
  WalkTarget(obj, [&](ztval element) {
    if (const std::optional<CollisionTilemap> map = ValueToCollisionTilemap(element)) {
      // With no result list passed, this is a plain yes or no, and the value to return comes from
      // the map itself.
      if (Tilemap_PointPlace(F(x), F(y), *map, nullptr)) {
        hit = map->hit_value;
      }
    } else if (const std::optional<ObjectOrInstanceRef> target = ElementTarget(element)) {
      if (CInstance* found = FindInstanceAtPoint(F(x), F(y), 0, *target, nullptr)) hit = found->GetScriptValue();
    }
    return hit.has_value();
  });
  return hit.value_or(MakeRealValue(kNooneId));
}

// Every hit of every element (instances and tilemap elements), then appended nearest (x, y) first when
// ordered; the count is the answer.
template <class Query, class TileQuery, class Append>
int32_t Collect(double x, double y, ztval obj, bool ordered, Query query, TileQuery tile_query, Append append) {
  // One result set is shared by all elements, so ordering applies across the whole array and not
  // within each element.
  CollisionResults results;
  WalkTarget(obj, [&](ztval element) {
    if (const std::optional<CollisionTilemap> map = ValueToCollisionTilemap(element)) {
      tile_query(*map, &results);
    } else if (const std::optional<ObjectOrInstanceRef> target = ElementTarget(element)) {
      query(*target, &results);
    }
    // Never stops the walk, unlike instance_position: later elements must add their hits too.
    return false;
  });
  // Nothing is appended until all queries are done, so the destination does not change during the
  // walk, even if the same array is both target and destination.
  for (ztval value : CollisionResultValues(results, F(x), F(y), ordered)) append(value);
  return static_cast<int32_t>(results.size());
}

template <class Append>
int32_t CollectPlace(Self self, double x, double y, ztval obj, bool ordered, Append append) {
  // Checked before the walk, so a caller that is not an instance raises the error even for an
  // empty array, and nothing has been appended by then.
  CInstance* caller = CallerOrTypeError(self, kSelfNotInstance);
  auto query = [&](const ObjectOrInstanceRef& target, CollisionResults* results) {
    // PlaceMeeting is given no Self word, only the caller as the tested instance, so self is
    // turned into an explicit instance reference here.
    const ObjectOrInstanceRef resolved =
        target.kind == ObjectOrInstanceRef::kSpecial && target.value == kSelfId ? ObjectOrInstanceRef::FromInstance(caller) : target;
    PlaceMeeting(caller, F(x), F(y), resolved, results);
  };
  auto tile_query = [&](const CollisionTilemap& map, CollisionResults* results) {
    // Without a current room a tilemap element adds no hits, while the other elements are still
    // queried.
    if (GetCurrentInstanceRoom() != nullptr) Tilemap_InstancePlace(caller, F(x), F(y), map, results, true);
  };
  return Collect(x, y, obj, ordered, query, tile_query, append);
}

template <class Append>
int32_t CollectPosition(double x, double y, ztval obj, bool ordered, Append append) {
  // A point needs no calling instance, so these queries take no Self and raise no type error for
  // it.
  auto query = [&](const ObjectOrInstanceRef& target, CollisionResults* results) {
    FindInstanceAtPoint(F(x), F(y), 0, target, results);
  };
  auto tile_query = [&](const CollisionTilemap& map, CollisionResults* results) {
    Tilemap_PointPlace(F(x), F(y), map, results);
  };
  return Collect(x, y, obj, ordered, query, tile_query, append);
}

// Hits are added to what the list already holds; it is not emptied first. The return value counts
// only the hits of this call.
int32_t instance_place_list(Self self, double x, double y, ztval obj, DSListArg list, bool ordered) {
  return CollectPlace(self, x, y, obj, ordered, [&](ztval v) { list.list->Add(v); });
}
int32_t instance_place_array(Self self, double x, double y, ztval obj, QXArray* array, bool ordered) {
  return CollectPlace(self, x, y, obj, ordered, [&](ztval v) { array->Push(v); });
}
int32_t instance_position_list(double x, double y, ztval obj, DSListArg list, bool ordered) {
  return CollectPosition(x, y, obj, ordered, [&](ztval v) { list.list->Add(v); });
}
int32_t instance_position_array(double x, double y, ztval obj, QXArray* array, bool ordered) {
  return CollectPosition(x, y, obj, ordered, [&](ztval v) { array->Push(v); });
}

// ---- Activation

// The collections are rebuilt when activation changes: walk copies.
std::vector<CInstance*> Deactivated(int32_t domain) { return CollectDeactivatedInstancesInSpace(domain, nullptr); }
std::vector<CInstance*> Active(int32_t domain) { return CollectActiveInstancesInSpace(domain, nullptr); }

// The vector returned by Deactivated lives until the loop ends, so Activate may change the
// underlying collections meanwhile.
void instance_activate_all(Self self, std::optional<int32_t> domain) {
  for (CInstance* instance : Deactivated(Domain(self, domain))) instance->Activate();
}

void instance_activate_object(Self self, ztval obj, std::optional<int32_t> domain) {
  const ObjectOrInstanceRef ref = ValueToObjectOrInstanceRef(obj);
  // An instance id ignores the domain: the named instance is activated whichever collision space
  // it is in.
  if (ref.IsInstance()) {
    CInstance* instance = CInstance::Find(ref.value);
    // The mask holds several flags, and equality demands that deactivated is the only one set. An
    // instance that is also marked for removal fails the test and stays as it is.
    if (instance && (instance->flags() & kInstanceNotLive) == kInstanceDeactivated) instance->Activate();
    return;
  }
  const CObjectZT* object = ref.IsObject() ? ObjectTable::Find(ref.value) : nullptr;
  const bool all = ref.kind == ObjectOrInstanceRef::kSpecial && ref.value == kAllId;
  // Special targets other than all, and objects that do not exist, change nothing.
  if (object == nullptr && !all) return;
  for (CInstance* instance : Deactivated(Domain(self, domain))) {
    // Testing all first also keeps the null object of that case from being passed on.
    if (all || instance->IsInstanceOfObject(object)) instance->Activate();
  }
}

// notme: the caller stays (or becomes again) active, unless it is marked for removal.
void KeepCaller(Self self, bool notme) {
  CInstance* caller = Caller(self);
  // This looks at the state of the caller and not at who changed it, so a caller already
  // deactivated before the call becomes active too.
  if (notme && caller && (caller->flags() & kInstanceNotLive) == kInstanceDeactivated) caller->Activate();
}

void instance_deactivate_all(Self self, bool notme, std::optional<int32_t> domain) {
  for (CInstance* instance : Active(Domain(self, domain))) instance->Deactivate();
  // Has to come after the loop: the caller is deactivated along with the rest and then brought
  // back. Run earlier, it would find the caller still active and do nothing.
  KeepCaller(self, notme);
}

void instance_deactivate_object(Self self, ztval obj, std::optional<int32_t> domain) {
  const ObjectOrInstanceRef ref = ValueToObjectOrInstanceRef(obj);
  const int32_t space = Domain(self, domain);
  // Matches are gathered first, because deactivating while the iterator is still walking could
  // change the lists under it.
  std::vector<CInstance*> chosen;
  TargetIterator it;
  // Undefined is passed in place of the current other, unlike in NthLive.
  it.Init(ref, SelfWord(self), kUndefinedValue, false);
  for (CInstance* instance; (instance = it.Current()) != nullptr; it.Next()) {
    // The domain filters every target here, even a single instance id, which
    // instance_activate_object takes regardless of domain.
    if (instance->IsLive() && instance->IsInCollisionSpace(space)) chosen.push_back(instance);
  }
  for (CInstance* instance : chosen) instance->Deactivate();
}

struct Region {
  float left, top, right, bottom;
  // Touching counts as inside.
  bool Outside(const BBox& b) const { return top > b.bottom || right < b.left || b.right < left || b.top > bottom; }
  // The same rule for a point: with left 0 and right 10, x = 10 is inside and x = 10.5 is outside.
  bool Outside(float x, float y) const { return y < top || x > right || x < left || y > bottom; }
};

// The far edges are summed in double and narrowed once, so left 5 and width 10 give right 15 with
// a single rounding.
Region MakeRegion(double left, double top, double width, double height) {
  return Region{F(left), F(top), F(left + width), F(top + height)};
}

// The sign is tested before the cast, since -1 as unsigned would become a huge index.
bool HasSprite(int32_t index) { return index >= 0 && GetAssetEntry(kAssetSprite, static_cast<uint32_t>(index)); }

void instance_activate_region(Self self, double left, double top, double width, double height, bool inside,
                              std::optional<int32_t> domain) {
  const Region region = MakeRegion(left, top, width, height);
  for (CInstance* instance : Deactivated(Domain(self, domain))) {
    const InstanceSpriteState* sprite = instance->GetSpriteComponent();
    // Either a sprite or a mask that exists is enough to use the collision box; with neither, the
    // instance is judged by its position alone.
    const bool boxed = HasSprite(sprite->sprite_index) || HasSprite(sprite->mask_index);
    const bool outside = boxed ? region.Outside(instance->GetCollisionComponent()->GetBBox())
                               : region.Outside(instance->x(), instance->y());
    // The inequality covers both modes: with inside true, those not outside are activated; with
    // inside false, those outside are.
    if (outside != inside) instance->Activate();
  }
}

void instance_deactivate_region(Self self, double left, double top, double width, double height, bool inside,
                                bool notme, std::optional<int32_t> domain) {
  const Region region = MakeRegion(left, top, width, height);
  for (CInstance* instance : Active(Domain(self, domain))) {
    // The collision box decides here for every instance, with no fallback to the position as in
    // instance_activate_region.
    if (region.Outside(instance->GetCollisionComponent()->GetBBox()) != inside) instance->Deactivate();
  }
  // After the loop for the same reason as in instance_deactivate_all.
  KeepCaller(self, notme);
}

// A layer the current room lacks changes nothing.
template <bool Activate>
void LayerActivation(ztval layer) {
  InstanceRoom* room = GetCurrentInstanceRoom();
  if (room == nullptr) return;
  const std::optional<int32_t> id = FindLayer(room, layer);
  if (!id) return;
  for (CInstance* instance : room->InstancesOnLayer(*id)) {
    const bool deactivated = (instance->flags() & kInstanceDeactivated) != 0;
    // Activate is fixed at compile time, so each instantiation keeps one of these two tests, and
    // instances already in the wanted state are left alone.
    if (Activate && deactivated) instance->Activate();
    if (!Activate && !deactivated) instance->Deactivate();
  }
}

void instance_activate_layer(Self, ztval layer) { LayerActivation<true>(layer); }
// Neither a domain nor notme applies: a caller that lies on the layer is deactivated with the
// others.
void instance_deactivate_layer(Self, ztval layer) { LayerActivation<false>(layer); }

// The strings name the script arguments in the order of the C++ parameters, leaving out the
// leading Self or This, so a changed signature needs its entry changed too. The three variables
// have a getter and nullptr as the second function, as nothing here sets them.
constexpr Builtin kInstanceBuiltins[] = {
    BindAccessor<instance_count, nullptr, "instance_count">(),
    BindIndexedAccessor<get_instance_id, nullptr, "instance_id">(),
    BindAccessor<get_collision_space, nullptr, "collision_space">(),
    Bind<instance_create_layer, "instance_create_layer", "x", "y", "layer", "obj", "struct">(),
    Bind<instance_create_depth, "instance_create_depth", "x", "y", "depth", "obj", "struct">(),
    Bind<instance_destroy, "instance_destroy", "id", "execute_event">(),
    Bind<instance_exists, "instance_exists", "obj">(),
    Bind<instance_change, "instance_change", "obj", "perf">(),
    Bind<instance_copy, "instance_copy", "perf">(),
    Bind<instance_find, "instance_find", "obj", "n">(),
    Bind<instance_furthest, "instance_furthest", "x", "y", "obj">(),
    Bind<instance_nearest, "instance_nearest", "x", "y", "obj">(),
    Bind<instance_number, "instance_number", "obj">(),
    Bind<instance_id_get, "instance_id_get", "index">(),
    Bind<instance_place, "instance_place", "x", "y", "obj">(),
    Bind<instance_place_list, "instance_place_list", "x", "y", "obj", "list", "ordered">(),
    Bind<instance_place_array, "instance_place_array", "x", "y", "obj", "array", "ordered">(),
    Bind<instance_position, "instance_position", "x", "y", "obj">(),
    Bind<instance_position_list, "instance_position_list", "x", "y", "obj", "list", "ordered">(),
    Bind<instance_position_array, "instance_position_array", "x", "y", "obj", "array", "ordered">(),
    Bind<instance_activate_all, "instance_activate_all", "domain">(),
    Bind<instance_activate_object, "instance_activate_object", "obj", "domain">(),
    Bind<instance_activate_region, "instance_activate_region", "left", "top", "width", "height", "inside",
         "domain">(),
    Bind<instance_activate_layer, "instance_activate_layer", "layer">(),
    Bind<instance_deactivate_all, "instance_deactivate_all", "notme", "domain">(),
    Bind<instance_deactivate_object, "instance_deactivate_object", "obj", "domain">(),
    Bind<instance_deactivate_region, "instance_deactivate_region", "left", "top", "width", "height", "inside",
         "notme", "domain">(),
    Bind<instance_deactivate_layer, "instance_deactivate_layer", "layer">(),
};

}  // namespace

// A const at namespace scope is local to its file by default; extern makes this one linkable from
// outside, while the table it points to stays in the unnamed namespace.
extern const BuiltinFamily kInstanceFamily = {"Instances", FunctionLanguage::Script, nullptr, kInstanceBuiltins};

}  // namespace zt

// The collision queries: whether an instance moved to a place meets a solid instance, a target or anything,
// and which instances of a target contain a point or meet a rectangle, an ellipse or a segment. A query
// either searches the tree of a collision space or scans the target's instances one by one, as
// CollisionTree_PrepareForTarget decides.
#include <vector>

#include "core/arrays.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "objects/collision.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "objects/object_world.h"
#include "objects/objects.h"
#include "objects/targets.h"

namespace zt {
namespace {

// Placement queries move the instance to the asked place through TrialPosition and look for a
// partner there, while shape queries hand a shape test to a shared helper. The answer of
// CollisionTree_PrepareForTarget picks the path: -1 ends the query without a hit, 2 scans the
// target's candidates, and other values flush the dirty boxes and search a tree. Tree visitors
// return true to go on and false to stop; scan callbacks use the opposite sense. Without a result
// list the first hit ends the query and is returned; with one, hits are appended and the returned
// pointer stays null.
CollisionComponent& ComponentOf(CInstance* instance) { return *instance->GetCollisionComponent(); }

// The corners may come in either order, but a tree rectangle holds minima first. Corners (10, 4)
// and (2, 9) become {2, 4, 10, 9}.
RTreeBase::Rect Normalised(const BBox& b) {
  return {std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right), std::max(b.top, b.bottom)};
}

// A tree search yields whatever lies near the box, so the target has to be checked per candidate.
// Of the special values kAllId alone matches; an unresolved self or other matches nothing here.
bool MatchesTarget(CInstance* candidate, const ObjectOrInstanceRef& target) {
  if (target.IsObject()) {
    if (target.value < 0) log::LogVerbose("not sure if this should happen");
    return candidate->IsInstanceOf(target.value);
  }
  if (target.IsInstance()) return candidate->id == target.value;
  return target.value == kAllId;
}

// Calls fn on each scanned candidate of the target until it answers true.
template <class Fn>
void ForEachCandidate(const ObjectOrInstanceRef& target, Fn fn) {
  if (target.IsInstance()) {
    // An id that finds no instance leaves fn uncalled, which the callers see as no hit.
    if (CInstance* instance = CInstance::Find(target.value)) fn(instance);
    return;
  }
  const std::vector<CInstance*>* list = nullptr;
  if (target.IsObject()) {
    CObjectZT* object = ObjectTable::Find(target.value);
    if (object == nullptr) return;
    list = &object->inclusive_instances();
  } else if (target.value == kAllId) {
    list = &GetCurrentInstanceRoom()->ActiveInstances();
  } else {
    // Special values other than kAllId have no candidates. Self and other must therefore be turned
    // into instances beforehand, as ResolveSelfOther does.
    return;
  }
  // The count is taken once, so instances appended while fn runs are not visited, and the second
  // bound covers a list that shrinks. If 5 entries become 3 during a call, the loop ends at k = 3.
  // Indexing also survives a reallocation, which iterators would not.
  const size_t end = list->size();
  for (size_t k = 0; k < end && k < list->size(); ++k) {
    if (fn((*list)[k])) return;
  }
}

// Moves the instance to (x, y) for one test and back again afterwards; the box is copied back when kept.
class TrialPosition {
 public:
  TrialPosition(CInstance* instance, float x, float y, bool keep_bbox)
      : instance_(instance), x_(instance->x()), y_(instance->y()), keep_bbox_(keep_bbox) {
    // GetBBox recomputes a dirty box, so this must run before SetPosition; afterwards it could
    // save the box of the trial place instead of the real one.
    if (keep_bbox_) bbox_ = ComponentOf(instance).GetBBox();
    instance->SetPosition(x, y);
  }
  // This runs after the caller's return expression has been evaluated, so the whole search still
  // sees the trial place. The box is written as a plain field, without telling the tree.
  ~TrialPosition() {
    instance_->SetPosition(x_, y_);
    if (keep_bbox_) ComponentOf(instance_).bbox = bbox_;
  }
  // A copy would put the instance back a second time when it is destroyed, perhaps after a later
  // move.
  TrialPosition(const TrialPosition&) = delete;
  TrialPosition& operator=(const TrialPosition&) = delete;

 private:
  CInstance* instance_;
  float x_, y_;
  bool keep_bbox_;
  BBox bbox_;
};

// Searches the instance's tree at its trial box: the first candidate that `accept` takes and whose shape
// meets the instance (without refreshing boxes) is a hit. With results every hit is collected.
template <class Accept>
CInstance* SearchAtTrial(CInstance* instance, Accept accept, CollisionResults* results) {
  CInstance* hit = nullptr;
  int counter = 0;
  // The search reads the box field as it stands, so the caller must have computed it for the trial
  // place already.
  CollisionTree_Get(instance->GetCollisionSpace())
      ->Search(Normalised(ComponentOf(instance).bbox), counter, [&](CInstance* found) {
        if (!found->IsLive() || found == instance || !accept(found)) return true;
        // A refresh here could call CollisionTree_UpdateInstance and change the tree while it is
        // being walked. That is why the callers flush dirty boxes before searching.
        if (!ComponentOf(found).TestInstance(instance, false)) return true;
        if (results != nullptr) {
          results->push_back({found});
          return true;
        }
        hit = found;
        return false;
      });
  return hit;
}

// Scans the target's candidates in the instance's space, testing each against the instance with refresh.
CInstance* ScanAtTrial(CInstance* instance, const ObjectOrInstanceRef& target, CollisionResults* results) {
  CInstance* hit = nullptr;
  const int32_t space = instance->GetCollisionSpace();
  ForEachCandidate(target, [&](CInstance* candidate) {
    if (candidate == instance || !candidate->IsLive() || candidate->GetCollisionSpace() != space) return false;
    // No tree is being walked on this path, so both boxes may be refreshed. It also means the
    // callers need not compute the trial box before the scan.
    if (!ComponentOf(candidate).TestInstance(instance, true)) return false;
    if (results != nullptr) {
      results->push_back({candidate});
      return false;
    }
    hit = candidate;
    return true;
  });
  return hit;
}

// A scan over the target's candidates with a shape test; `space` < 0 considers every space.
template <class Test>
CInstance* ScanShape(CInstance* query, const ObjectOrInstanceRef& target, int32_t space, bool notme, Test test,
                     CollisionResults* results) {
  if (GetCurrentInstanceRoom() == nullptr) return nullptr;
  // An instance excluded from its own query cannot be hit when it is also the sole target, so the
  // scan is skipped.
  if (notme && query != nullptr && target.IsInstance() && target.value == query->id) return nullptr;
  CInstance* hit = nullptr;
  ForEachCandidate(target, [&](CInstance* candidate) {
    if (!candidate->IsLive() || (notme && candidate == query)) return false;
    if (space >= 0 && candidate->GetCollisionSpace() != space) return false;
    if (!test(ComponentOf(candidate))) return false;
    if (results != nullptr) {
      results->push_back({candidate});
      return false;
    }
    hit = candidate;
    return true;
  });
  return hit;
}

// The tree or the scan for the rectangle and line queries.
template <class Search, class Test>
CInstance* TreeOrScanShape(CInstance* query, const ObjectOrInstanceRef& target, int32_t space, bool notme,
                           Search search, Test test, CollisionResults* results) {
  if (GetCurrentInstanceRoom() == nullptr) return nullptr;
  CObjectZT* object = nullptr;
  const int32_t how = CollisionTree_PrepareForTarget(target, &object);
  if (how == -1) return nullptr;
  if (how == 2) return ScanShape(query, target, space, notme, test, results);
  // The tree finds candidates by their stored boxes, so pending changes have to be flushed before
  // the search. The scan path does without this because the shape tests refresh the box they look
  // at.
  CollisionTree_FlushDirty();
  CInstance* hit = nullptr;
  int counter = 0;
  search(CollisionTree_Get(space), counter, [&](CInstance* found) {
    if (!found->IsLive() || !MatchesTarget(found, target) || (notme && found == query)) return true;
    if (!test(ComponentOf(found))) return true;
    if (results != nullptr) {
      results->push_back({found});
      return true;
    }
    hit = found;
    return false;
  });
  return hit;
}

}  // namespace

// A value that cannot be coerced gives a default-constructed reference, so callers get a target in
// either case and need no separate failure path.
ObjectOrInstanceRef CoerceToTargetOrNoone(ztval value) {
  const CoercedRef coerced = CoerceToObjectOrInstanceRef(value, true);
  return coerced.ok ? coerced.ref : ObjectOrInstanceRef{};
}

// ---- Placement

bool PlaceFree(CInstance* instance, float x, float y) {
  if (GetCurrentInstanceRoom() == nullptr) return true;
  // The flush comes before the move, so that pending work is handled while the instance still
  // stands at its real place.
  CollisionTree_FlushDirty();
  TrialPosition trial(instance, x, y, false);
  // SearchAtTrial does not refresh boxes, so the moved instance needs its box computed here. The
  // search would otherwise cover the place it came from.
  if (instance->bbox_dirty()) ComponentOf(instance).ComputeBBox(true);
  const int32_t id = instance->id;
  auto solid_other = [&](CInstance* found) { return found->id != id && ComponentOf(found).solid != 0; };
  return SearchAtTrial(instance, solid_other, nullptr) == nullptr;
}

bool PlaceEmpty(CInstance* instance, float x, float y, const ObjectOrInstanceRef& target) {
  if (GetCurrentInstanceRoom() == nullptr) return true;
  CObjectZT* object = nullptr;
  const int32_t how = CollisionTree_PrepareForTarget(target, &object);
  // A target that cannot yield candidates leaves the place empty, so the answer is true here where
  // PlaceMeeting returns null.
  if (how == -1) return true;
  if (how == 2) {
    TrialPosition trial(instance, x, y, false);
    return ScanAtTrial(instance, target, nullptr) == nullptr;
  }
  CollisionTree_FlushDirty();
  TrialPosition trial(instance, x, y, false);
  if (instance->bbox_dirty()) ComponentOf(instance).ComputeBBox(true);
  auto in_target = [&](CInstance* found) { return MatchesTarget(found, target); };
  return SearchAtTrial(instance, in_target, nullptr) == nullptr;
}

CInstance* PlaceMeeting(CInstance* instance, float x, float y, const ObjectOrInstanceRef& target,
                        CollisionResults* results) {
  if (GetCurrentInstanceRoom() == nullptr) return nullptr;
  CObjectZT* object = nullptr;
  const int32_t how = CollisionTree_PrepareForTarget(target, &object);
  if (how == -1) return nullptr;
  if (how == 2) {
    TrialPosition trial(instance, x, y, false);
    return ScanAtTrial(instance, target, results);
  }
  CollisionTree_FlushDirty();
  // The box is kept because the next line computes the trial box without updating the tree.
  // Putting the old box back makes the field agree again with what the tree holds for the
  // instance.
  TrialPosition trial(instance, x, y, true);
  // Unlike a check of the dirty flag alone, Refresh also recomputes the box when a skeleton's pose
  // has changed.
  ComponentOf(instance).Refresh(false);
  auto in_target = [&](CInstance* found) { return MatchesTarget(found, target); };
  return SearchAtTrial(instance, in_target, results);
}

bool IsPlaceMeeting(CInstance* instance, const ObjectOrInstanceRef& target, float x, float y) {
  return PlaceMeeting(instance, x, y, target, nullptr) != nullptr;
}

namespace {

// Self and other as the instances they denote: other only while the current other is an instance.
std::optional<ObjectOrInstanceRef> ResolveSelfOther(CInstance* caller, ObjectOrInstanceRef target) {
  // References to objects and to instances pass through untouched. Among the special values, noone
  // ends the query, self and other become instances, and the rest, such as kAllId, go on as they
  // are.
  if (target.kind != ObjectOrInstanceRef::kSpecial) return target;
  if (target.value == kNooneId) return std::nullopt;
  if (target.value == kSelfId) return ObjectOrInstanceRef::FromInstance(caller);
  if (target.value == kOtherId) {
    CInstance* other = ValueAsCInstance(GetVMCallContext().current_other);
    if (other == nullptr) return std::nullopt;
    return ObjectOrInstanceRef::FromInstance(other);
  }
  return target;
}

// The element is tried as a tilemap first and treated as an object or instance only when it is not
// one. A tilemap answers with its own hit value, an instance with its script value.
std::optional<ztval> PlaceMeetingElement(CInstance* instance, float x, float y, ztval element) {
  if (const std::optional<CollisionTilemap> map = ValueToCollisionTilemap(element)) {
    if (GetCurrentInstanceRoom() == nullptr || !Tilemap_InstancePlace(instance, x, y, *map, nullptr, true)) {
      return std::nullopt;
    }
    return map->hit_value;
  }
  const std::optional<ObjectOrInstanceRef> target = ResolveSelfOther(instance, CoerceToTargetOrNoone(element));
  if (!target) return std::nullopt;
  CInstance* hit = PlaceMeeting(instance, x, y, *target, nullptr);
  if (hit == nullptr) return std::nullopt;
  return hit->GetScriptValue();
}

}  // namespace

// Array elements are tried in order and the first hit wins, so their order decides the answer when
// several would match. Elements that cannot be read are skipped, and an empty array gives no hit.
std::optional<ztval> PlaceMeetingAny(CInstance* instance, float x, float y, ztval target) {
  if (QXArray* array = ValueAsArray(target)) {
    const uint64_t length = array->length();
    for (uint64_t i = 0; i < length; ++i) {
      const std::optional<ztval> element = array->TryGetElement(i);
      if (!element) continue;
      if (std::optional<ztval> hit = PlaceMeetingElement(instance, x, y, *element)) return hit;
    }
    return std::nullopt;
  }
  return PlaceMeetingElement(instance, x, y, target);
}

// ---- Points and shapes

CInstance* FindInstanceAtPoint(float x, float y, int32_t space, const ObjectOrInstanceRef& target,
                               CollisionResults* results) {
  // There is no querying instance to leave out, and precise masks are requested. A negative space
  // widens the search to all spaces.
  return ScanShape(nullptr, target, space, false, [&](CollisionComponent& c) { return c.TestPoint(x, y, true); },
                   results);
}

CInstance* CollisionPointQuery(CInstance* query, float x, float y, const ObjectOrInstanceRef& target, bool precise,
                               bool notme, CollisionResults* results) {
  // Space -1 turns the space filter off, and ScanShape is called directly, so point queries do not
  // touch the tree. The ellipse query works in the same way.
  return ScanShape(query, target, -1, notme, [&](CollisionComponent& c) { return c.TestPoint(x, y, precise); },
                   results);
}

CInstance* CollisionEllipseQuery(CInstance* query, float x1, float y1, float x2, float y2,
                                 const ObjectOrInstanceRef& target, bool precise, bool notme,
                                 CollisionResults* results) {
  return ScanShape(
      query, target, -1, notme, [&](CollisionComponent& c) { return c.TestEllipse(x1, y1, x2, y2, precise); },
      results);
}

CInstance* CollisionRectangleQuery(CInstance* query, float x1, float y1, float x2, float y2, int32_t space,
                                   const ObjectOrInstanceRef& target, bool precise, bool notme,
                                   CollisionResults* results) {
  const BBox box{x1, y1, x2, y2};
  // The tree needs ordered corners, while the test below takes them as given because TestRectangle
  // orders them itself.
  auto search = [&](CollisionTree* tree, int& counter, auto visit) { tree->Search(Normalised(box), counter, visit); };
  auto test = [&](CollisionComponent& c) { return c.TestRectangle(x1, y1, x2, y2, precise); };
  return TreeOrScanShape(query, target, space, notme, search, test, results);
}

CInstance* CollisionLineQuery(CInstance* query, float x1, float y1, float x2, float y2, int32_t space,
                              const ObjectOrInstanceRef& target, bool precise, bool notme, CollisionResults* results) {
  // The tree takes a start point and an extent whose x part must not be negative here, so the ends
  // are exchanged when needed. From (10, 2) to (4, 8) gives start (4, 8) and extent (6, -6). A
  // vertical segment starts at its second end with x extent 0.
  const RTreeBase::Segment segment = x2 <= x1 ? RTreeBase::Segment{x2, y2, x1 - x2, y1 - y2}
                                             : RTreeBase::Segment{x1, y1, x2 - x1, y2 - y1};
  auto search = [&](CollisionTree* tree, int& counter, auto visit) { tree->SearchSegment(segment, counter, visit); };
  auto test = [&](CollisionComponent& c) { return c.TestLine(x1, y1, x2, y2, precise); };
  return TreeOrScanShape(query, target, space, notme, search, test, results);
}

}  // namespace zt

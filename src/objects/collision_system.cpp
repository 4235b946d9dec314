// The collision system's trees and passes: which instances enter, move in and leave the three collision
// trees, the per-step collision event pass (gather the overlapping pairs, then process them) and the
// outside and boundary event pass, the room hooks, and the start-up that marks objects for tracking and
// builds the set of object pairs with collision events.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "archive/registries.h"
#include "archive/wad_loader.h"
#include "objects/collision.h"
#include "objects/collision_pairs.h"
#include "objects/sprite_collision.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "objects/object_world.h"
#include "objects/objects.h"
#include "objects/targets.h"
#include "hooks/hook_lists.h"

namespace zt {

CollisionState& GetCollisionState() { return GetObjectWorld().collision; }

namespace {

constexpr auto kCandidate = &CollisionComponent::candidate_link;
constexpr auto kDirty = &CollisionComponent::dirty_link;

CollisionComponent& ComponentOf(CInstance* instance) { return *instance->GetCollisionComponent(); }

uint32_t& ObjectFlags(CObjectZT* object) { return object->GetCollisionSettings()->flags; }

bool TreeTracked(const CInstance* instance) {
  CObjectZT* object = instance->object();
  return object != nullptr && (ObjectFlags(object) & kObjectTreeTracked) != 0;
}

bool TreeAllowed(const CInstance* instance) {
  CObjectZT* object = instance->object();
  return object != nullptr && (ObjectFlags(object) & kObjectTreeAllowed) != 0;
}

// Whether the instance's entry belongs in its tree: its object is tracked, every object is, or it is solid.
bool Qualifies(CInstance* instance) {
  return TreeTracked(instance) || GetCollisionState().track_all_objects || ComponentOf(instance).solid != 0;
}

bool IsFiniteBox(const BBox& b) {
  return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom);
}

RTreeBase::Rect Normalised(const BBox& b) {
  return {std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right), std::max(b.top, b.bottom)};
}

// Removes the entry under the box it was inserted with, retrying with the root's cover, which reaches every
// entry, for a box that has changed since.
void RemoveEntry(CInstance* instance, const BBox& box) {
  CollisionTree* tree = CollisionTree_Get(instance->GetCollisionSpace());
  if (tree->RemoveExact(Normalised(box), instance) != 0) tree->Remove(tree->RootCover(), instance);
  ComponentOf(instance).in_tree = 0;
}

// A non-finite box stays out of the trees: no search could be steered by it.
void InsertEntry(CInstance* instance) {
  CollisionComponent& c = ComponentOf(instance);
  if (!IsFiniteBox(c.bbox)) return;
  CollisionTree_Get(instance->GetCollisionSpace())->Insert(Normalised(c.bbox), instance);
  c.in_tree = 1;
}

// Puts an active instance that is not in its tree into it, its box brought up to date first.
void InsertIfMissing(CInstance* instance) {
  if (!instance->IsLive() || ComponentOf(instance).in_tree != 0) return;
  if (instance->bbox_dirty()) ComponentOf(instance).ComputeBBox(false);
  InsertEntry(instance);
}

void MarkOnDemand(CObjectZT* object) {
  if ((ObjectFlags(object) & kObjectTreeTracked) != 0) return;
  ObjectFlags(object) |= kObjectTrackedOnDemand;
  for (int32_t child : object->children()) {
    if (CObjectZT* c = ObjectTable::Find(child)) MarkOnDemand(c);
  }
}

// The instance goes back to its previous position, and on a path to its previous path position.
void PutBack(CInstance* instance) {
  instance->SetPosition(instance->xprevious(), instance->yprevious());
  MovementComponent& motion = *instance->GetMovementComponent();
  const PathFollowState* path = motion.path_state();
  if (path != nullptr && path->path_index >= 0) motion.SetPathPosition(path->path_positionprevious);
}

void MoveBySpeed(CInstance* instance) {
  const MovementComponent& motion = *instance->GetMovementComponent();
  instance->SetPosition(instance->x() + motion.GetHSpeed(), instance->y() + motion.GetVSpeed());
}

void ProcessPair(CInstance* a, CInstance* b) {
  CollisionComponent& ca = ComponentOf(a);
  if (!ca.TestInstance(b, false) || (a->flags() & kInstanceDeactivated) || (b->flags() & kInstanceDeactivated)) {
    return;
  }
  CollisionState& state = GetCollisionState();
  if (b->object() != nullptr && (ObjectFlags(b->object()) & kObjectHasCollisionEvents)) {
    CollisionListPushFront(state.candidates, &ComponentOf(b), kCandidate);
  }
  if (ca.solid || ComponentOf(b).solid) {
    PutBack(a);
    PutBack(b);
  }
  if (CObjectZT* bo = b->object()) a->PerformEventForObjectChain(kEventCollision, bo, b->GetScriptObject());
  if (CObjectZT* ao = a->object()) b->PerformEventForObjectChain(kEventCollision, ao, a->GetScriptObject());
  if (state.compatibility_mode && (ComponentOf(a).solid || ComponentOf(b).solid)) {
    a->GetMovementComponent()->AdvancePath();
    b->GetMovementComponent()->AdvancePath();
    MoveBySpeed(a);
    MoveBySpeed(b);
    ComponentOf(a).Refresh(true);
    ComponentOf(b).Refresh(true);
    if (ComponentOf(a).TestInstance(b, false)) {
      PutBack(a);
      PutBack(b);
    }
  }
}

bool HasShape(CInstance* instance) {
  CollisionSprite s;
  const InstanceSpriteState& sprite = *instance->GetSpriteComponent();
  return (sprite.sprite_index >= 0 && FindCollisionSprite(sprite.sprite_index, &s)) ||
         (sprite.mask_index >= 0 && FindCollisionSprite(sprite.mask_index, &s));
}

constexpr int32_t kViewCount = 8;

// A view's region for one outside pass: its whole-pixel bounds and, with a camera, the four edges of its
// quadrilateral (K3 → K1 → K2 → K4 → K3), on whose inner side a point's side value is negative.
struct ViewArea {
  bool enabled = false;
  bool has_edges = false;
  float left = 0, top = 0, right = 0, bottom = 0;
  double px[4] = {}, py[4] = {}, dx[4] = {}, dy[4] = {};

  bool Overlaps(const BBox& b) const {
    return left <= b.right && b.left <= right && top <= b.bottom && b.top <= bottom;
  }
  double Side(int k, QuadPoint p) const { return (p.y - py[k]) * dx[k] - (p.x - px[k]) * dy[k]; }
};

float TruncatedBound(double v) {
  if (!(v == v)) return 0;
  return static_cast<float>(std::trunc(std::clamp(v, -2147483648.0, 2147483647.0)));
}

ViewArea ViewAreaOf(const std::optional<InstanceRoom::ViewRegion>& region) {
  ViewArea area;
  if (!region) return area;
  area.enabled = true;
  if (!region->quad) return area;
  const InstanceRoom::ViewQuad& q = *region->quad;
  const double kx[4] = {q.cx + q.ux + q.vx, q.cx + q.ux - q.vx, q.cx - q.ux + q.vx, q.cx - q.ux - q.vx};
  const double ky[4] = {q.cy + q.uy + q.vy, q.cy + q.uy - q.vy, q.cy - q.uy + q.vy, q.cy - q.uy - q.vy};
  area.left = TruncatedBound(*std::min_element(kx, kx + 4));
  area.right = TruncatedBound(*std::max_element(kx, kx + 4));
  area.top = TruncatedBound(*std::min_element(ky, ky + 4));
  area.bottom = TruncatedBound(*std::max_element(ky, ky + 4));
  area.has_edges = true;
  const int ring[5] = {2, 0, 1, 3, 2};  // K3, K1, K2, K4, back to K3
  for (int k = 0; k < 4; ++k) {
    area.px[k] = kx[ring[k]];
    area.py[k] = ky[ring[k]];
    area.dx[k] = kx[ring[k + 1]] - kx[ring[k]];
    area.dy[k] = ky[ring[k + 1]] - ky[ring[k]];
  }
  return area;
}

// Event (7, subtype) for every own instance, live and made before the stamp, of the objects in that event's
// dispatch list, when fires(instance) says so.
template <class Fires>
void FireOnDispatchList(int32_t subtype, int64_t stamp, Fires fires) {
  const EventDispatchList& list = GetEventDispatchList(kEventOther, subtype);
  for (int32_t i = 0; i < list.count; ++i) {
    CObjectZT* object = ObjectTable::Find(list.objects[static_cast<size_t>(i)]);
    if (object == nullptr) continue;
    const size_t end = object->own_instances().size();
    for (size_t k = 0; k < end && k < object->own_instances().size(); ++k) {
      CInstance* instance = object->own_instances()[k];
      if (!instance->IsLiveAndMadeBy(stamp)) continue;
      if (fires(instance)) instance->PerformEvent(kEventOther, subtype, nullptr);
    }
  }
}

// One sub-pass of the outside pass, with its own stamp.
template <class Fires>
void OutsideSubPass(int32_t subtype, Fires fires) {
  const int64_t stamp = StepCounter();
  StepCounter() += 1;
  FireOnDispatchList(subtype, stamp, fires);
}

// The view sub-pass of events (7, base + v): one stamp for all eight views, each view's objects in turn.
template <class Fires>
void OutsideViewSubPass(const ViewArea (&views)[8], int32_t base, Fires fires) {
  const int64_t stamp = StepCounter();
  StepCounter() += 1;
  for (int32_t v = 0; v < kViewCount; ++v) {
    if (!views[v].enabled) continue;
    FireOnDispatchList(base + v, stamp, [&](CInstance* instance) { return fires(views[v], instance); });
  }
}

}  // namespace

// ---- Trees

CollisionTree* CollisionTree_Get(int32_t space) {
  if (space < 0 || space >= kCollisionSpaceCount) space = 0;
  std::unique_ptr<CollisionTree>& tree = GetCollisionState().trees[space];
  if (!tree) tree = std::make_unique<CollisionTree>(1024);
  return tree.get();
}

void CollisionTree_RemoveInstance(CInstance* instance) {
  CollisionComponent& c = ComponentOf(instance);
  if (c.in_tree == 1) RemoveEntry(instance, c.bbox);
  c.in_tree = 0;
  CollisionListUnlink(GetCollisionState().dirty, &c, kDirty);
  CollisionListUnlink(GetCollisionState().candidates, &c, kCandidate);
}

void CollisionTree_UpdateInstance(CInstance* instance, const BBox& old_bbox) {
  CollisionComponent& c = ComponentOf(instance);
  if (c.in_tree == 0 && !instance->IsLive()) return;
  if (!TreeAllowed(instance) || !Qualifies(instance)) return;
  if (c.in_tree == 1) RemoveEntry(instance, old_bbox);
  InsertEntry(instance);
}

void CollisionTree_FlushDirty() {
  CollisionList& dirty = GetCollisionState().dirty;
  // The members lie scattered over the instance records: the components a few places ahead are fetched,
  // and their owners' flags and position and sprite state once the component is in, so that the misses
  // of one walk overlap instead of following one another.
  constexpr size_t kAhead = 16;
  while (!dirty.empty()) {
    const size_t n = dirty.entries.size();
    if (n > 2 * kAhead) {
      if (const CollisionComponent* later = dirty.entries[n - 1 - 2 * kAhead]; later != nullptr) {
        __builtin_prefetch(later);
        __builtin_prefetch(&later->bbox);
      }
    }
    if (n > kAhead) {
      if (const CollisionComponent* next = dirty.entries[n - 1 - kAhead]; next != nullptr) {
        __builtin_prefetch(next->owner()->position_line());
        __builtin_prefetch(&next->owner()->GetSpriteComponent()->sprite_index);
      }
    }
    CollisionComponent* c = CollisionListPopFront(dirty, kDirty);
    // A deactivated owner is brought up to date too: it left the list now and its dirty mark stays set,
    // so no later move would put it back, and once active again its entry would keep the old box.
    if ((c->owner()->flags() & kInstanceMarkedForRemoval) == 0) c->ComputeBBox(true);
  }
}

void CollisionTree_RebuildAll(bool clear_on_demand_marks) {
  CollisionState& state = GetCollisionState();
  for (auto& tree : state.trees) tree = std::make_unique<CollisionTree>(1024);
  InstanceRoom* room = GetCurrentInstanceRoom();
  if (room == nullptr) return;
  // Persistent instances live outside the room's own lists but collide in it like its active ones: left out,
  // one standing still would be missing from the new trees (its old entry went with them) until it moved.
  const std::vector<CInstance*>* lists[] = {&room->ActiveInstances(), &room->PersistentInstances()};
  if (clear_on_demand_marks) {
    for (const std::vector<CInstance*>* list : lists) {
      for (CInstance* instance : *list) {
        if (CObjectZT* object = instance->object()) ObjectFlags(object) &= ~kObjectTrackedOnDemand;
      }
    }
  }
  for (const std::vector<CInstance*>* list : lists) {
    for (size_t i = 0; i < list->size(); ++i) {
      CInstance* instance = (*list)[i];
      CollisionComponent& c = ComponentOf(instance);
      c.in_tree = 0;
      instance->SetBBoxDirty(true);
      if (!TreeAllowed(instance) || !instance->IsLive()) continue;
      if (instance->bbox_dirty()) {
        c.ComputeBBox(true);
      } else if (Qualifies(instance)) {
        InsertEntry(instance);
      }
    }
  }
  for (CInstance* instance : room->DeactivatedInstances()) ComponentOf(instance).in_tree = 0;
}

int32_t CollisionTree_PrepareForTarget(const ObjectOrInstanceRef& target, CObjectZT** object) {
  CollisionState& state = GetCollisionState();
  *object = nullptr;
  if (target.IsInstance()) return 2;
  if (target.kind == ObjectOrInstanceRef::kSpecial) {
    if (target.value != kAllId) return -1;
    if (state.track_all_objects) return 1;
    state.track_all_objects = true;
    for (int32_t i = 0; i < ObjectTable::size(); ++i) {
      CObjectZT* o = ObjectTable::Find(i);
      if (o == nullptr || (ObjectFlags(o) & kObjectTreeTracked) != 0) continue;
      ObjectFlags(o) |= kObjectTrackedOnDemand;
      const size_t end = o->own_instances().size();
      for (size_t k = 0; k < end; ++k) InsertIfMissing(o->own_instances()[k]);
    }
    return 1;
  }
  CObjectZT* o = ObjectTable::Find(target.value);
  if (o == nullptr) return -1;
  *object = o;
  const int32_t count = o->GetInclusiveInstanceCount();
  if (count == 0) return -1;
  if (count < CollisionTree_Get(0)->RootLevel() || count < CollisionTree_Get(1)->RootLevel()) return 2;
  if ((ObjectFlags(o) & kObjectTreeTracked) != 0 || state.track_all_objects) return 1;
  MarkOnDemand(o);
  const size_t end = o->inclusive_instances().size();
  for (size_t k = 0; k < end; ++k) InsertIfMissing(o->inclusive_instances()[k]);
  return 1;
}

void Collision_SetSolid(CInstance* instance, bool solid) {
  CollisionComponent& c = ComponentOf(instance);
  c.solid = solid ? 1 : 0;
  if (solid) {
    instance->SetBBoxDirty(true);
  } else if (!TreeTracked(instance) && !GetCollisionState().track_all_objects) {
    CollisionTree_RemoveInstance(instance);
  }
}

// ---- The collision event pass

namespace {

bool GatherVisit(CInstance* found, CInstance* query) {
  CollisionState& state = GetCollisionState();
  if (found == query || ComponentOf(found).pass_stamp == state.pass_counter) return true;
  CObjectZT* fo = found->object();
  CObjectZT* qo = query->object();
  if (fo == nullptr || qo == nullptr) return true;
  if (!query->HasEventForObjectChain(kEventCollision, fo) && !found->HasEventForObjectChain(kEventCollision, qo)) {
    return true;
  }
  state.pairs.emplace_back(query, found);
  return true;
}

}  // namespace

void CollisionPass_Run() {
  CollisionState& state = GetCollisionState();
  state.pairs.clear();
  // Without candidates the pass searches nothing, so the moved boxes wait on the dirty list for the next
  // reader of the trees (every query flushes first): instances that move every step and that nothing
  // collides with or queries cost no tree upkeep at all, their moves only setting the mark they have.
  if (!state.candidates.empty()) CollisionTree_FlushDirty();
  // Kept components in walk order; nothing between the walk and their return can free them.
  std::vector<CollisionComponent*> keep;
  while (CollisionComponent* c = CollisionListPopFront(state.candidates, kCandidate)) {
    CInstance* instance = c->owner();
    if (instance == nullptr || !instance->IsLive()) continue;
    int counter = 0;
    CollisionTree_Get(instance->GetCollisionSpace())
        ->Search(Normalised(c->bbox), counter, [&](CInstance* found) { return GatherVisit(found, instance); });
    if (c->precise == 1 && instance->object() != nullptr) {
      const ObjectSpriteSettings& sprite = *instance->object()->GetSpriteSettings();
      CollisionSprite s;
      const int32_t index = sprite.mask_index >= 0 ? sprite.mask_index : sprite.sprite_index;
      if (index >= 0 && FindCollisionSprite(index, &s) && s.frame_count > 1) keep.push_back(c);
    }
    c->pass_stamp = state.pass_counter;
  }
  ++state.pass_counter;
  // Each goes to the front in turn, the last kept first, so the list holds them in walk order.
  for (auto c = keep.rbegin(); c != keep.rend(); ++c) CollisionListPushFront(state.candidates, *c, kCandidate);
  // Handlers may create instances and so grow the pair list of a nested pass; index, not iterate.
  const std::vector<std::pair<CInstance*, CInstance*>> pairs = state.pairs;
  for (const auto& [a, b] : pairs) ProcessPair(a, b);
}

// ---- The outside and boundary pass

void OutsideEvents_Run() {
  InstanceRoom* room = GetCurrentInstanceRoom();
  if (room == nullptr) return;
  const auto [w, h] = room->RoomSize();
  const auto W = static_cast<float>(w), H = static_cast<float>(h);
  OutsideSubPass(0, [&](CInstance* instance) {
    bool inside;
    if (HasShape(instance)) {
      const BBox b = ComponentOf(instance).GetBBox();
      inside = b.right >= 0 && b.left <= W && b.bottom >= 0 && b.top <= H;
    } else {
      inside = instance->x() >= 0 && instance->x() <= W && instance->y() >= 0 && instance->y() <= H;
    }
    if (inside) {
      instance->SetFlags(instance->flags() & ~kInstanceOutsideLatch);
      return false;
    }
    if (instance->flags() & kInstanceOutsideLatch) return false;
    instance->SetFlags(instance->flags() | kInstanceOutsideLatch);
    return true;
  });
  OutsideSubPass(1, [&](CInstance* instance) {
    if (HasShape(instance)) {
      const BBox b = ComponentOf(instance).GetBBox();
      return !(b.left >= 0 && b.right <= W && b.top >= 0 && b.bottom <= H);
    }
    return !(instance->x() >= 0 && instance->x() <= W && instance->y() >= 0 && instance->y() <= H);
  });
  // The view sub-passes, over the views enabled when the pass begins.
  ViewArea views[kViewCount];
  for (int32_t v = 0; v < kViewCount; ++v) views[v] = ViewAreaOf(room->EnabledViewRegion(v));
  OutsideViewSubPass(views, 40, [](const ViewArea& view, CInstance* instance) {
    if (!view.enabled) return false;
    if (HasShape(instance)) {
      const BBox b = ComponentOf(instance).GetBBox();
      if (!view.Overlaps(b)) return true;
      if (!view.has_edges) return false;
      const QuadPoint corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
      for (int k = 0; k < 4; ++k) {
        bool some_inner = false;
        for (const QuadPoint& p : corners) some_inner = some_inner || view.Side(k, p) < 0;
        if (!some_inner) return true;
      }
      return false;
    }
    const float x = instance->x(), y = instance->y();
    if (!(view.left <= x && x <= view.right && view.top <= y && y <= view.bottom)) return true;
    if (!view.has_edges) return false;
    for (int k = 0; k < 4; ++k) {
      if (!(view.Side(k, {x, y}) < 0)) return true;
    }
    return false;
  });
  OutsideViewSubPass(views, 50, [](const ViewArea& view, CInstance* instance) {
    if (!view.enabled || !HasShape(instance)) return false;
    const BBox b = ComponentOf(instance).GetBBox();
    if (!view.Overlaps(b)) return false;
    if (!view.has_edges) {
      return !(view.left < b.left && b.right < view.right && view.top < b.top && b.bottom < view.bottom);
    }
    const QuadPoint corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
    bool all_inside = true;
    for (int k = 0; k < 4; ++k) {
      bool all_outer = true;
      for (const QuadPoint& p : corners) {
        const double side = view.Side(k, p);
        all_outer = all_outer && side >= 0;
        all_inside = all_inside && side <= 0;
      }
      if (all_outer) return false;
    }
    return !all_inside;
  });
}

// ---- Hooks

void Collision_OnStep(bool room_has_physics_world) {
  if (room_has_physics_world) return;
  CollisionPass_Run();
  OutsideEvents_Run();
}

void Collision_OnRoomStart() { CollisionTree_RebuildAll(true); }

void Collision_OnRoomSuspend() { CollisionTree_FlushDirty(); }

void Collision_BeforeRemoveMarked(int32_t marked_count) {
  CollisionState& state = GetCollisionState();
  state.drop_flag = marked_count > kRemovalsBeforeRebuild;
  if (state.drop_flag) {
    for (auto& tree : state.trees) tree.reset();
  }
}

void Collision_AfterRemoveMarked() {
  CollisionState& state = GetCollisionState();
  if (!state.drop_flag) return;
  state.drop_flag = false;
  CollisionTree_RebuildAll(false);
}

namespace {

uint64_t PairKey(int32_t a, int32_t b) {
  if (b < a) std::swap(a, b);
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

void InsertPairs(int32_t a, CObjectZT* b, int32_t depth) {
  GetCollisionState().object_pairs.insert(PairKey(a, b->index()));
  if (depth > ObjectTable::size()) return;
  for (int32_t child : b->children()) {
    if (CObjectZT* c = ObjectTable::Find(child)) InsertPairs(a, c, depth + 1);
  }
}

}  // namespace

void CollisionPairs_Build() {
  // A pair is gathered only when one side's object chain has a collision event naming an object of the
  // other side's chain, so both sides have an object in their chain that has or is named by an event.
  const auto count = static_cast<size_t>(std::max(ObjectTable::size(), 0));
  std::vector<uint8_t> in_event(count, 0);
  for (int32_t i = 0; i < ObjectTable::size(); ++i) {
    CObjectZT* a = ObjectTable::Find(i);
    if (a == nullptr) continue;
    for (const ObjectEventRecord& e : a->own_events()) {
      if (e.type != kEventCollision) continue;
      CObjectZT* b = ObjectTable::Find(e.subtype);
      if (b == nullptr) continue;
      ObjectFlags(a) |= kObjectHasCollisionEvents;
      ObjectFlags(b) |= kObjectHasCollisionEvents;
      InsertPairs(a->index(), b, 0);
      for (const CObjectZT* o : {static_cast<const CObjectZT*>(a), static_cast<const CObjectZT*>(b)}) {
        if (static_cast<size_t>(o->index()) < count) in_event[static_cast<size_t>(o->index())] = 1;
      }
    }
  }
  std::vector<uint8_t>& may_pair = GetCollisionState().object_may_pair;
  may_pair.assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    ForEachInParentChain(ObjectTable::Find(static_cast<int32_t>(i)), [&](CObjectZT* o) {
      const auto index = static_cast<size_t>(o->index());
      may_pair[i] = index < count ? in_event[index] : 1;
      return may_pair[i] != 0;
    });
  }
}

bool CollisionPairs_MayPair(const CObjectZT* object) {
  const std::vector<uint8_t>& may_pair = GetCollisionState().object_may_pair;
  const auto index = static_cast<size_t>(object->index());
  return index >= may_pair.size() || may_pair[index] != 0;
}

bool CollisionPairs_Contains(int32_t object_a, int32_t object_b) {
  return GetCollisionState().object_pairs.contains(PairKey(object_a, object_b));
}

std::vector<int32_t> CollisionPairs_Partners(int32_t object_index) {
  std::vector<int32_t> partners;
  const auto self = static_cast<uint32_t>(object_index);
  for (const uint64_t key : GetCollisionState().object_pairs) {
    const auto low = static_cast<uint32_t>(key);
    const auto high = static_cast<uint32_t>(key >> 32);
    if (high == self) {
      partners.push_back(static_cast<int32_t>(low));
    } else if (low == self) {
      partners.push_back(static_cast<int32_t>(high));
    }
  }
  return partners;
}

void Collision_OnGameLoaded() {
  // Every object and so every descendant is marked: one pass over the table, not a walk of each object's
  // descendants, which would cost the square of a parent chain's depth.
  for (int32_t i = 0; i < ObjectTable::size(); ++i) {
    if (CObjectZT* o = ObjectTable::Find(i)) ObjectFlags(o) |= kObjectHasCollisionEvents | kObjectTreeAllowed;
  }
  CollisionPairs_Build();
}

// ---- Start-up

namespace {

// bit 0 "useFastCollision" (no effect at run time), bit 1 "collisionCompatibility".
bool ReadCollisionOptions(WADFile& wad, int32_t position, COptionsZT*) {
  wad.CheckInChunk(position, 4, "ZT.Systems.collision component");
  GetCollisionState().compatibility_mode = (wad.Read<uint32_t>(position) & 2) != 0;
  return true;
}

constexpr ArchiveRegistration kCollisionArchive[] = {
    OptionsComponent("ZT.Systems.collision", ReadCollisionOptions),
};

void CollisionInit(CInstance* instance) {
  const bool solid = instance->object() != nullptr && instance->object()->GetCollisionSettings()->solid == 1;
  Collision_SetSolid(instance, solid);
}

void CollisionBBoxDirty(CInstance* instance) {
  CollisionComponent& c = ComponentOf(instance);
  CObjectZT* object = instance->object();
  const bool candidate =
      object != nullptr && (ObjectFlags(object) & kObjectHasCollisionEvents) && CollisionPairs_MayPair(object);
  // Without a collision sprite the box is the point the instance stands on, which the pass would compute
  // and put in no tree. For such an instance outside the trees and the candidates the pass has nothing to
  // do: its box stays marked, to be computed where it is read, and its moves from now on only mark it.
  if (!candidate && c.in_tree == 0 && instance->GetSpriteComponent()->GetCollisionSpriteIndex() < 0) {
    instance->MarkBoxAsPosition();
    return;
  }
  CollisionState& state = GetCollisionState();
  if (TreeTracked(instance) || c.solid) CollisionListPushFront(state.dirty, &c, kDirty);
  if (candidate) CollisionListPushFront(state.candidates, &c, kCandidate);
}

}  // namespace

void InitCollisionModule() {
  GetHookLists().after_load.Append(Collision_OnGameLoaded);
  RegisterArchiveReaders(kCollisionArchive);
  InstallCollisionComponentHooks();
}

void InstallCollisionComponentHooks() {
  AddInstanceComponentHooks({
      .init = CollisionInit,
      .copy =
          [](CInstance* target, const CInstance* source) {
            CollisionComponent& t = ComponentOf(target);
            const CollisionComponent& s = *const_cast<CInstance*>(source)->GetCollisionComponent();
            t.bbox = s.bbox;
            t.solid = s.solid;
            t.precise = s.precise;
            t.in_tree = s.in_tree;
          },
      .bbox_dirty = CollisionBBoxDirty,
      .teardown = CollisionTree_RemoveInstance,
  });
}

}  // namespace zt

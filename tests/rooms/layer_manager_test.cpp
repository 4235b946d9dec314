// The layer manager: layer order, element ids and zones, the element cache, deleting layers and working
// copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "rooms_test_support.h"

namespace zt {
namespace {

using testing_support::RoomsTest;

// Builds small rooms through the fixture and drives CLayerManager's static calls on them, then
// compares the linked lists of layers and elements, the lookup maps and the counts with exact
// expected values. A room links its layers, a layer links its elements, and the room's two maps
// find an element by its own id or by its instance's id, so the tests check that lists and maps
// agree after adding, moving and removing. The id counters and the clip and UI node table hang off
// Layers(), which rooms share, so some tests set a counter first. Instances come from the
// fixture's room_, while the rooms under test are separate CRoomZT objects.
class LayerManagerTest : public RoomsTest {
 protected:
  // Follows the next pointers from the front, so the result shows list order, which the tests
  // compare, and not numeric order.
  static std::vector<int32_t> LayerIds(CRoomZT* room) {
    std::vector<int32_t> ids;
    for (CLayer* l = room->first_layer; l != nullptr; l = l->next) ids.push_back(l->id);
    return ids;
  }
  static std::vector<int32_t> ElementIds(CLayer* layer) {
    std::vector<int32_t> ids;
    for (CLayerElement* e = layer->first_element; e != nullptr; e = e->next) ids.push_back(e->id);
    return ids;
  }
};

TEST_F(LayerManagerTest, LayersKeepDepthOrderWithUILayersFirst) {
  CRoomZT* room = NewRoom();
  // Three layers at one depth show how ties are kept: a later layer goes behind the earlier ones,
  // giving 1, 2, 3.
  Layer(room, 1, 100);
  Layer(room, 2, 100);
  Layer(room, 3, 100);
  Layer(room, 4, 50);
  Layer(room, 5, 150);
  // Of several layers at the depth the first in the list answers. With true as the last argument
  // none of these qualifies, though three lie at 100.
  EXPECT_EQ(CLayerManager::GetLayerAtDepth(room, 100, false)->id, 1);
  EXPECT_EQ(CLayerManager::GetLayerAtDepth(room, 100, true), nullptr);
  // The last argument 1 makes a UI-owned layer. Those sort by depth among themselves and stand
  // before the rest, so 8 (depth 10) and 6 (depth 500) come ahead of 7, although 7 has the lowest
  // depth, -500. A later search for depth 100 passes 8, meets 6 at 500 and ends there, before
  // reaching layer 1.
  Layer(room, 6, 500, 1);
  Layer(room, 7, -500);
  Layer(room, 8, 10, 1);
  EXPECT_EQ(LayerIds(room), (std::vector<int32_t>{8, 6, 7, 4, 1, 2, 3, 5}));
  EXPECT_EQ(room->layer_count, 8);
  // Depth walks stop at the first layer of greater depth, UI-owned layers included.
  EXPECT_EQ(CLayerManager::GetLayerAtDepth(room, 100, false), nullptr);
}

TEST_F(LayerManagerTest, ElementIdsCountFromZeroAndRuntimeLayerIdsFollowTheRecords) {
  CRoomZT* room = NewRoom();
  CLayer* layer = Layer(room, 17, 0);
  // Runtime layers take the next id above this maximum: 18 here, then 19 for a layer in a
  // different room, because the counter is shared between rooms and not kept in each one.
  Layers().max_layer_id = 17;
  EXPECT_EQ(CLayerManager::AddElement(room, layer, NewCLayerSpriteElement(), false), 0);
  EXPECT_EQ(CLayerManager::AddElement(room, layer, NewCLayerSpriteElement(), false), 1);
  EXPECT_EQ(CLayerManager::CreateRuntimeLayer(room, 5)->id, 18);
  EXPECT_EQ(CLayerManager::CreateLayer(NewRoom(), 5, "named")->id, 19);
}

TEST_F(LayerManagerTest, OrderedLayersSortByDescendingKey) {
  CRoomZT* room = NewRoom();
  CLayer* layer = Layer(room, 1, 0);
  // The flag has to be set before elements are added, since each one's place is chosen as it is
  // inserted. Keys 5, 3, 5 arrive as ids 0, 1, 2: the second 5 goes behind the first but ahead of
  // the 3, which gives ids 0, 2, 1.
  layer->flags = 1;
  for (int32_t key : {5, 3, 5}) {
    auto e = NewCLayerSpriteElement();
    e->order_key = key;
    CLayerManager::AddElement(room, layer, std::move(e), false);
  }
  std::vector<int32_t> keys;
  for (CLayerElement* e = layer->first_element; e != nullptr; e = e->next) keys.push_back(e->order_key);
  EXPECT_EQ(keys, (std::vector<int32_t>{5, 5, 3}));
  EXPECT_EQ(ElementIds(layer), (std::vector<int32_t>{0, 2, 1}));
}

TEST_F(LayerManagerTest, OtherElementsGoBetweenActiveAndDeactivatedInstances) {
  CRoomZT* room = NewRoom();
  CLayer* layer = Layer(room, 1, 0);
  CObjectZT* o = Object("o");
  CInstance* active = room_.Create(o);
  CInstance* parked = room_.Create(o);
  // Set before the instance is put on the layer, so that insertion already sees it as deactivated.
  // It is also added first, so its place at the end cannot come from the order of adding.
  parked->SetFlags(parked->flags() | kInstanceDeactivated | kInstanceInDeactivatedList);
  CLayerManager::AddInstanceToLayer(room, layer, parked, 0);
  CLayerManager::AddInstanceToLayer(room, layer, active, 0);
  const int32_t sprite = CLayerManager::AddElement(room, layer, NewCLayerSpriteElement(), false);
  std::vector<int32_t> kinds;
  for (CLayerElement* e = layer->first_element; e != nullptr; e = e->next) {
    // The sprite is recognised by id before the cast, because only the other elements are instance
    // elements and have an inst_id. It is written as -1 in the list.
    kinds.push_back(e->id == sprite ? -1 : static_cast<CLayerInstanceElement*>(e)->inst_id);
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{active->id, -1, parked->id}));
  EXPECT_EQ(active->layer_id, 1);
  EXPECT_TRUE(active->flags() & kInstanceOnLayer);
}

TEST_F(LayerManagerTest, ElementCacheNeverAnswersForAnotherRoomOrADestroyedElement) {
  CRoomZT* a = NewRoom();
  CRoomZT* b = NewRoom();
  CLayer* la = Layer(a, 1, 0);
  const int32_t id = CLayerManager::AddElement(a, la, NewCLayerSpriteElement(), false);
  ASSERT_NE(CLayerManager::GetElementFromID(a, id), nullptr);  // now cached
  // The cached element has the right id but belongs to room a, so a cache hit must also match the
  // room.
  EXPECT_EQ(CLayerManager::GetElementFromID(b, id), nullptr);
  // Removal destroys the element, so a cache entry left behind would hand out a dangling pointer
  // on the next lookup.
  CLayerManager::RemoveElement(a, id, false, false);
  EXPECT_EQ(CLayerManager::GetElementFromID(a, id), nullptr);
}

// The room's maps find elements by element id and by instance id whatever the ids: runs from the counters
// beside ids far apart, negative, at the ends of the int32 range and either side of a 64-id boundary;
// after a move to another layer, a removal, and an id given again to a new element or instance.
TEST_F(LayerManagerTest, ElementsAndInstancesAreFoundByAnyIdThroughMovesRemovalsAndReuse) {
  CRoomZT* room = NewRoom();
  CLayer* front = Layer(room, 1, 0);
  CLayer* back = Layer(room, 2, 10);
  // Moves the ids given out by AddElement and AddInstanceToLayer to 1000 and up, clear of the
  // hand-picked element ids below, such as 0, 1, 63 and 64.
  Layers().element_id_counter = 1000;
  std::vector<CLayerElement*> elements;
  for (int32_t id : {INT32_MIN, INT32_MIN + 64, -65, -64, -1, 0, 1, 63, 64, 1 << 30, INT32_MAX - 64, INT32_MAX}) {
    auto element = NewCLayerSpriteElement();
    element->id = id;  // as a room record gives its elements their ids
    elements.push_back(element.get());
    // LinkElement keeps the id set above, where AddElement gives out a new one. release() hands
    // the element over to the room's lists, and the raw pointer in elements is only a reference to
    // it. The size is read after the push, so the first element goes to the back layer and the
    // second to the front.
    CLayerManager::LinkElement(room, elements.size() % 2 == 0 ? front : back, element.release(), false);
  }
  for (int32_t i = 0; i < 150; ++i) {
    const int32_t id = CLayerManager::AddElement(room, i % 2 == 0 ? front : back, NewCLayerSpriteElement(), false);
    elements.push_back(CLayerManager::GetElementFromID(room, id));
  }
  CObjectZT* o = Object("o");
  std::vector<CInstance*> instances;
  for (int32_t id : {-70, -1, 0, 63, 64, 100001, 100002, 100065, 1 << 29}) {
    // Create takes the instance's id from here, which lets the test choose ids far apart or
    // negative.
    room_.next_id = id;
    instances.push_back(room_.Create(o));
    CLayerManager::AddInstanceToLayer(room, instances.size() % 2 == 0 ? front : back, instances.back(), 0);
  }
  // Captures by reference, so each later call checks the lists as they then stand. The layer
  // reported by the lookup must equal the element's own layer field, which catches a map and an
  // element that disagree after a move.
  auto check = [&] {
    for (CLayerElement* e : elements) {
      CLayer* layer = nullptr;
      EXPECT_EQ(CLayerManager::GetElementFromID(room, e->id, &layer), e) << e->id;
      EXPECT_EQ(layer, e->layer) << e->id;
    }
    for (CInstance* i : instances) EXPECT_EQ(CLayerManager::GetInstanceLayerID(room, i->id), i->layer_id) << i->id;
  };
  check();
  // Mostly direct neighbours of ids in use, such as 62 beside 63 or -66 beside -65. They must miss
  // even where an id close by is present. A missing element gives null, a missing instance -1.
  for (int32_t id : {INT32_MIN + 1, -66, -2, 2, 62, 65, (1 << 30) + 1, INT32_MAX - 1, 5000}) {
    EXPECT_EQ(CLayerManager::GetElementFromID(room, id), nullptr) << id;
  }
  for (int32_t id : {-71, -2, 1, 62, 65, 100000, 100003, (1 << 29) + 1}) {
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(room, id), -1) << id;
  }

  // Moves to the other layer: each map answers with the new layer.
  for (size_t i : {size_t{0}, size_t{4}, size_t{11}, size_t{20}}) {
    // Indices 0, 4 and 11 are the ids INT32_MIN, -1 and INT32_MAX; index 20 is one that came from
    // the counter.
    CLayerManager::MoveElement(room, elements[i], elements[i]->layer == front ? back : front);
  }
  for (size_t i : {size_t{0}, size_t{1}, size_t{8}}) {
    // The test kept no pointers to the instances' elements, so it reaches them through the
    // instance map, which is one of the two maps being tested.
    CLayerElement* const* e = room->instance_element_map.Get(instances[i]->id);
    ASSERT_NE(e, nullptr);
    CLayerManager::MoveElement(room, *e, (*e)->layer == front ? back : front);
  }
  check();

  // Removed elements and instances are not found; their ids given again find the new ones.
  std::vector<int32_t> removed_ids;
  for (size_t i : {size_t{2}, size_t{4}, size_t{7}, size_t{9}, size_t{30}}) {
    // The id is saved before the removal, since the element is destroyed by it and cannot be read
    // afterwards.
    removed_ids.push_back(elements[i]->id);
    CLayerManager::RemoveElement(room, elements[i]->id, false, false);
  }
  // Erases from the highest index down, so that the positions still to be erased do not shift.
  for (size_t i : {size_t{30}, size_t{9}, size_t{7}, size_t{4}, size_t{2}}) elements.erase(elements.begin() + i);
  // This takes the instance off its layer but leaves the instance itself alive, so its id can
  // still be read below and it can be destroyed later. Index 1 was moved to the other layer above,
  // so its removal must find it there.
  CLayerManager::RemoveInstance(room, instances[1]);
  CLayerManager::RemoveInstance(room, instances[6]);
  for (int32_t id : removed_ids) EXPECT_EQ(CLayerManager::GetElementFromID(room, id), nullptr) << id;
  EXPECT_EQ(CLayerManager::GetInstanceLayerID(room, instances[1]->id), -1);
  EXPECT_EQ(CLayerManager::GetInstanceLayerID(room, instances[6]->id), -1);
  for (int32_t id : removed_ids) {
    auto element = NewCLayerSpriteElement();
    element->id = id;
    elements.push_back(element.get());
    CLayerManager::LinkElement(room, back, element.release(), false);
  }
  for (size_t i : {size_t{1}, size_t{6}}) {
    const int32_t id = instances[i]->id;
    // The old instance goes first, and only then is its id given to a new one. The map must then
    // lead to the new instance and not to the one just destroyed.
    instances[i]->Destroy();
    room_.next_id = id;
    instances[i] = room_.Create(o);
    CLayerManager::AddInstanceToLayer(room, front, instances[i], 0);
    CLayerElement* const* e = room->instance_element_map.Get(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(*e)->instance, instances[i]);
  }
  check();
}

// Clip rectangles and UI nodes are kept beside the few elements that have them: each element answers with
// its own, a rectangle keeps its place while others are added (a draw pass holds a pointer to it), clearing
// one keeps the other, and the entry goes when both are cleared or the element is destroyed.
TEST_F(LayerManagerTest, ClipRectanglesAndUINodesStayWithTheirElementAndGoWithIt) {
  CRoomZT* room = NewRoom();
  CLayer* layer = Layer(room, 1, 0);
  std::vector<CLayerElement*> elements;
  for (int32_t i = 0; i < 300; ++i) {
    const int32_t id = CLayerManager::AddElement(room, layer, NewCLayerSpriteElement(), false);
    elements.push_back(CLayerManager::GetElementFromID(room, id));
  }
  const auto& table = Layers().element_side_data;
  const ElementClipRect first{1, 2, 3, 4};
  elements[0]->set_clip_rect(&first);
  const ElementClipRect* held = elements[0]->clip_rect();
  ASSERT_NE(held, nullptr);
  UILayerNode nodes[300];
  for (int32_t i = 1; i < 300; ++i) {
    const ElementClipRect clip{static_cast<float>(i), 0, static_cast<float>(i) + 1, 1};
    // By the remainder of i by 3: 0 gets both a rectangle and a node, 1 only a node, 2 only a
    // rectangle. The rectangle is local to this loop turn, yet its values are read later, so they
    // must be copied; the node is kept as a pointer into nodes.
    if (i % 3 != 1) elements[i]->set_clip_rect(&clip);
    if (i % 3 != 2) elements[i]->set_ui_node(&nodes[i]);
  }
  // An element has one entry however many of the two it holds: 299 from the loop and one for
  // element 0.
  EXPECT_EQ(table.count(), 300u);
  EXPECT_EQ(elements[0]->clip_rect(), held);
  EXPECT_EQ(held->right, 3);
  EXPECT_EQ(elements[0]->ui_node(), nullptr);
  for (int32_t i = 1; i < 300; ++i) {
    const ElementClipRect* clip = elements[i]->clip_rect();
    if (i % 3 == 1) {
      EXPECT_EQ(clip, nullptr) << i;
    } else {
      ASSERT_NE(clip, nullptr) << i;
      EXPECT_EQ(clip->left, static_cast<float>(i)) << i;
    }
    EXPECT_EQ(elements[i]->ui_node(), i % 3 == 2 ? nullptr : &nodes[i]) << i;
  }
  const ElementClipRect second{5, 6, 7, 8};
  elements[0]->set_clip_rect(&second);  // rewritten where it stands
  EXPECT_EQ(elements[0]->clip_rect(), held);
  EXPECT_EQ(held->bottom, 8);

  elements[3]->set_clip_rect(nullptr);  // has both: the node stays
  EXPECT_EQ(elements[3]->clip_rect(), nullptr);
  EXPECT_EQ(elements[3]->ui_node(), &nodes[3]);
  EXPECT_EQ(table.count(), 300u);
  // With the rectangle already cleared, the node was all that kept the entry, so the count drops
  // to 299. Element 0 had only a rectangle, so clearing that alone brings it to 298.
  elements[3]->set_ui_node(nullptr);
  EXPECT_EQ(elements[3]->ui_node(), nullptr);
  EXPECT_EQ(table.count(), 299u);
  elements[0]->set_clip_rect(nullptr);
  EXPECT_EQ(table.count(), 298u);
  // Of these 150 elements, 0 and 3 have no entry any more, so 148 entries go: 298 - 148 = 150.
  for (int32_t i = 0; i < 150; ++i) CLayerManager::RemoveElement(room, elements[i]->id, false, false);
  EXPECT_EQ(table.count(), 150u);  // the other half: every one has a rectangle or a node
  // Deleting the layer destroys the elements still on it, and their entries must go with them.
  CLayerManager::DeleteLayer(room, 1);
  EXPECT_EQ(table.count(), 0u);
}

TEST_F(LayerManagerTest, DepthPlacementMakesAndDeletesAutoLayers) {
  CRoomZT* room = NewRoom();
  Layer(room, 1, 0);
  CObjectZT* o = Object("o");
  CInstance* first = room_.Create(o);
  CInstance* second = room_.Create(o);
  // Layer 1 is already at depth 0, but placement by depth does not use it: a new automatic layer
  // is made at the same depth, and the second instance joins that one.
  CLayerManager::AddInstanceByDepth(room, first, 0);
  CLayerManager::AddInstanceByDepth(room, second, 0);
  ASSERT_EQ(room->layer_count, 2);
  CLayer* automatic = room->last_layer;
  EXPECT_TRUE(automatic->auto_created);
  EXPECT_EQ(automatic->element_count, 2);
  EXPECT_EQ(room->first_layer->id, 1);  // the room's own layer stays first at its depth
  // The automatic layer lasts until its final element is removed, so both instances have to leave
  // before the count falls to 1. Layer 1 is empty as well but stays.
  CLayerManager::RemoveInstance(room, first);
  CLayerManager::RemoveInstance(room, second);
  EXPECT_EQ(room->layer_count, 1);

  // Depth truncates toward zero; NaN places at 0 and depths beyond the int32 range at its ends.
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, int32_t> rows[] = {
      {10.9f, 10}, {-10.9f, -10}, {std::nanf(""), 0}, {inf, INT32_MAX}, {-inf, INT32_MIN}, {3e9f, INT32_MAX},
      {-3e9f, INT32_MIN}};
  for (const auto& [depth, layer_depth] : rows) {
    SCOPED_TRACE(depth);
    CInstance* i = room_.Create(o);
    i->depth = depth;
    CLayerManager::AddInstanceByDepth(room, i, 0);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, i->layer_id)->depth, layer_depth);
  }
}

TEST_F(LayerManagerTest, DepthChangesToNaNOrBeyondInt32Saturate) {
  CRoomZT* room = NewRoom();
  CObjectZT* o = Object("o");
  CInstance* i = room_.Create(o);
  CInstance* company = room_.Create(o);  // two on the layer: a change moves the instance, not the layer
  CLayerManager::AddInstanceByDepth(room, i, 0);
  CLayerManager::AddInstanceByDepth(room, company, 0);
  // The rows build on each other: NaN comes after a move to INT32_MAX, so a depth of 0 there shows
  // a real move and not a value left from the start.
  for (const auto& [depth, layer_depth] : {std::pair{1e30f, INT32_MAX}, {std::nanf(""), 0}, {-1e30f, INT32_MIN}}) {
    SCOPED_TRACE(depth);
    i->depth = depth;
    CLayerManager::UpdateInstanceDepth(room, i);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, i->layer_id)->depth, layer_depth);
  }
}

TEST_F(LayerManagerTest, DepthChangesMoveTheLayerOrTheInstance) {
  CRoomZT* room = NewRoom();
  CObjectZT* o = Object("o");
  CInstance* i = room_.Create(o);
  CLayerManager::AddInstanceByDepth(room, i, 0);
  // Kept as an id and not as a pointer, because the layer is deleted further down and is then
  // looked up again.
  const int32_t first_layer = i->layer_id;
  // A step of 5 carries the layer along and keeps its id, while the step of 25 from 5 to 30 below
  // makes the instance leave it.
  i->depth = 5;
  CLayerManager::UpdateInstanceDepth(room, i);  // the sole instance: its whole layer moves
  EXPECT_EQ(i->layer_id, first_layer);
  EXPECT_EQ(CLayerManager::GetLayerFromID(room, first_layer)->depth, 5);
  i->depth = 30;
  CLayerManager::UpdateInstanceDepth(room, i);  // too far: the instance moves, the emptied layer goes
  EXPECT_NE(i->layer_id, first_layer);
  EXPECT_EQ(CLayerManager::GetLayerFromID(room, first_layer), nullptr);
  EXPECT_EQ(room->layer_count, 1);

  // Moving onto the depth of another auto-created layer merges into it.
  CInstance* other = room_.Create(o);
  // At this point there are two automatic layers, one at 30 and one at 40. The move joins the
  // second and empties the first, which is deleted, so one layer with two elements is left.
  other->depth = 40;
  CLayerManager::AddInstanceByDepth(room, other, 0);
  const int32_t target = other->layer_id;
  i->depth = 40;
  CLayerManager::UpdateInstanceDepth(room, i);
  EXPECT_EQ(i->layer_id, target);
  EXPECT_EQ(room->layer_count, 1);
  EXPECT_EQ(CLayerManager::GetLayerFromID(room, target)->element_count, 2);
}

TEST_F(LayerManagerTest, DeletingALayerDestroysLiveInstancesOnly) {
  CRoomZT* room = NewRoom();
  CLayer* layer = Layer(room, 1, 0);
  CObjectZT* o = Object("o");
  Handle(o, kEventDestroy, 0, Logging("destroy"));
  CInstance* live = room_.Create(o);
  CInstance* parked = room_.Create(o);
  CLayerManager::AddInstanceToLayer(room, layer, live, 0);
  CLayerManager::AddInstanceToLayer(room, layer, parked, 0);
  // Deactivated after being added, so the deletion must look at the flags as they are now. The
  // parked instance runs no destroy event; it is only detached, with its layer id set to -1 and
  // its layer flag cleared.
  parked->SetFlags(parked->flags() | kInstanceDeactivated);
  CLayerManager::DeleteLayer(room, 1);
  EXPECT_EQ(log_, (std::vector<std::string>{"destroy " + std::to_string(live->id)}));
  EXPECT_EQ(room->layer_count, 0);
  EXPECT_EQ(parked->layer_id, -1);
  EXPECT_FALSE(parked->flags() & kInstanceOnLayer);
}

TEST_F(LayerManagerTest, AForeignRoomsMismatchedLayerIsReportedOnStandardOutputAndChangesNothing) {
  CRoomZT* room = NewRoom();
  CLayer* holder = Layer(room, 1, 0);
  CLayer* other = Layer(room, 2, 10);
  CInstance* instance = room_.Create(Object("o"));
  CLayerManager::AddInstanceToLayer(room, holder, instance, 0);
  ::testing::internal::CaptureStdout();
  // The instance is on layer 1 but layer 2 is passed. The call prints the message and removes
  // nothing, so the holder's count stays at 1.
  CLayerManager::RemoveForeignInstanceElement(room, other, instance);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Layer system integrity compromised, instance " +
                                                          std::to_string(instance->id) + " not on layer 2\n");
  EXPECT_EQ(holder->element_count, 1);
  CLayerManager::RemoveForeignInstanceElement(room, holder, instance);
  EXPECT_EQ(holder->element_count, 0);
  EXPECT_EQ(instance->layer_id, 1) << "a foreign removal leaves the instance's own fields";
}

TEST_F(LayerManagerTest, WorkingCopyKeepsIdsAndOwnsItsTiles) {
  CRoomZT* room = NewRoom();
  CLayer* layer = Layer(room, 4, 0);
  CLayer* automatic = CLayerManager::CreateRuntimeLayer(room, 9);
  auto map = NewCLayerTilemapElement();
  uint32_t cells[4] = {1, 2, 3, 4};
  map->width = 2;
  map->height = 2;
  // The map borrows this local array. The copy must therefore allocate its own block, or both
  // rooms would write to the same cells.
  map->tiles = cells;
  const int32_t map_id = CLayerManager::AddElement(room, layer, std::move(map), false);
  auto inst = NewCLayerInstanceElement();
  // Only the instance id is set, with no instance behind it, which is enough for the lookup by
  // instance id in the copy.
  inst->inst_id = 100123;
  const int32_t inst_id = CLayerManager::AddElement(room, automatic, std::move(inst), false);

  room->EnsureWorkingCopy();
  CRoomZT* copy = room->working_copy.get();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->source, room);
  EXPECT_EQ(LayerIds(copy), LayerIds(room));
  // The automatic layer is copied with its id, but the copy is not marked as automatic.
  for (CLayer* l = copy->first_layer; l != nullptr; l = l->next) EXPECT_FALSE(l->auto_created);
  auto* copied = static_cast<CLayerTilemapElement*>(CLayerManager::GetElementFromID(copy, map_id));
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied->tiles, cells);
  EXPECT_EQ(copied->tiles[3], 4u);
  EXPECT_TRUE(copied->owns_tiles);
  EXPECT_EQ(CLayerManager::GetInstanceLayerID(copy, 100123), automatic->id);
  // Both rooms answer to the same id with different objects, so a change to the copy does not
  // reach the source room's element.
  EXPECT_NE(CLayerManager::GetElementFromID(copy, inst_id), CLayerManager::GetElementFromID(room, inst_id));
  // Once a working copy exists, Live() returns it in place of the room itself.
  EXPECT_EQ(room->Live(), copy);
}

}  // namespace
}  // namespace zt

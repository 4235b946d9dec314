// Instances on layers through the real room runtime, and layers across rooms: room start and end,
// UI-owned layers between rooms, working copies and layer scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/script_errors.h"
#include "rooms_test_support.h"

namespace zt {
namespace {

using testing_support::RoomsTest;

class LayersAcrossRoomsTest : public RoomsTest {
 protected:
  static std::vector<int32_t> InstanceIdsOn(const CLayer* layer) {
    std::vector<int32_t> ids;
    for (CLayerElement* e = layer->first_element; e != nullptr; e = e->next) {
      if (e->kind == LayerElementKind::Instance) ids.push_back(static_cast<CLayerInstanceElement*>(e)->inst_id);
    }
    return ids;
  }
  static CLayerInstanceElement* ElementOf(CRoomZT* room, int32_t instance_id) {
    CLayerElement** hit = room->instance_element_map.Get(instance_id);
    return hit != nullptr ? static_cast<CLayerInstanceElement*>(*hit) : nullptr;
  }
  static bool Listed(const std::vector<CInstance*>& list, const CInstance* instance) {
    return std::find(list.begin(), list.end(), instance) != list.end();
  }
  // A function object whose call runs `action` with the call's self.
  CScriptRef* Function(std::function<void(ztval)> action) { return ScriptFunction(Script(std::move(action))); }
  static void Step() { RoomStepHook(); }
};

TEST_F(LayersAcrossRoomsTest, InstancesMadeAtADataLayersDepthShareOneAutoLayerThatDiesWithThem) {
  CObjectZT* o = Object("o");
  RunObjectPostLoadSteps();
  CRoomZT* room = NewRoom();
  Layer(room, 1, 0);
  EnterRoom(room, false);
  CRoomRuntime* runtime = GetCurrentRoomRuntime();
  CInstance* a = runtime->CreateInstanceAtDepth(o->index(), -1, 0, 0, 0, true);
  CInstance* b = runtime->CreateInstanceAtDepth(o->index(), -1, 0, 0, 0, true);
  CRoomZT* live = room->Live();
  ASSERT_EQ(live->layer_count, 2);
  CLayer* automatic = live->last_layer;
  EXPECT_TRUE(automatic->auto_created);
  EXPECT_EQ(live->first_layer->id, 1);
  EXPECT_EQ(a->layer_id, automatic->id);
  EXPECT_EQ(b->layer_id, automatic->id);
  EXPECT_EQ(InstanceIdsOn(automatic), (std::vector<int32_t>{b->id, a->id}));

  // A sole instance is not enough to keep the layer: it goes when both are freed.
  a->Destroy();
  Step();
  Step();
  EXPECT_EQ(live->layer_count, 2);
  b->Destroy();
  Step();
  Step();
  EXPECT_EQ(live->layer_count, 1);
  EXPECT_EQ(live->first_layer->id, 1);
}

TEST_F(LayersAcrossRoomsTest, RoomEndKeepsElementsForReturningInstancesAndRoomStartPlacesOnlyThisRoomsOwn) {
  CObjectZT* o = Object("o");
  CObjectZT* keeper = Object("keeper");
  keeper->SetPersistent(true);
  RunObjectPostLoadSteps();
  CRoomZT* kept = NewRoom();
  kept->persistent = true;
  InstanceDefinition d;
  d.object_index = o->index();
  d.id = 100001;
  kept->instance_definitions.push_back(d);
  Layer(kept, 1, 0);
  CRoomZT* other = NewRoom();
  EnterRoom(kept, false);
  CInstance* stays = CInstance::Find(100001);
  ASSERT_NE(stays, nullptr);
  CInstance* travels = GetCurrentRoomRuntime()->CreateInstanceAtDepth(keeper->index(), -1, 7, 0, 0, true);
  CRoomZT* kept_live = kept->Live();
  const int32_t element_id = ElementOf(kept_live, stays->id)->id;

  RoomGoto(other->index());
  Step();
  // Room end of the kept room: the element keeps its id and instance id but lets go of the instance.
  CLayerInstanceElement* parked = ElementOf(kept_live, stays->id);
  ASSERT_NE(parked, nullptr);
  EXPECT_EQ(parked->id, element_id);
  EXPECT_EQ(parked->instance, nullptr);
  EXPECT_FALSE(parked->initialised);
  EXPECT_EQ(stays->layer_id, -1);
  EXPECT_FALSE(stays->flags() & kInstanceOnLayer);
  // The persistent instance came along onto an auto layer of its depth; the suspended room's instance
  // did not.
  CRoomZT* other_live = other->Live();
  ASSERT_EQ(other_live->layer_count, 1);
  EXPECT_EQ(other_live->first_layer->depth, 7);
  EXPECT_EQ(InstanceIdsOn(other_live->first_layer), (std::vector<int32_t>{travels->id}));

  // Back in the kept room its instance takes up its old element again.
  RoomGoto(kept->index());
  Step();
  EXPECT_EQ(ElementOf(kept_live, stays->id)->id, element_id);
  EXPECT_EQ(ElementOf(kept_live, stays->id)->instance, stays);
  EXPECT_EQ(stays->layer_id, 1);
}

TEST_F(LayersAcrossRoomsTest, UIOwnedLayersParkBetweenRoomsAndComeBackWithTheirInstancesListed) {
  CObjectZT* o = Object("o");
  RunObjectPostLoadSteps();
  CRoomZT* from = NewRoom();
  CRoomZT* to = NewRoom();
  EnterRoom(to, false);
  CRoomRuntime* runtime = GetCurrentRoomRuntime();
  CLayer* ui = Layer(from, 50, -100, 1);
  Layer(from, 51, 0);
  CInstance* shown = o->CreateInstance();
  CInstance* hidden = o->CreateInstance();
  shown->id = 100500;
  hidden->id = 100501;
  CLayerManager::AddInstanceToLayer(from, ui, shown, 0);
  CLayerManager::AddInstanceToLayer(from, ui, hidden, 0);
  hidden->SetFlags(hidden->flags() | kInstanceDeactivated);
  runtime->GetObjectSet().Clear();

  CLayerManager::ParkUILayers(from);
  EXPECT_EQ(from->layer_count, 1);
  EXPECT_EQ(CLayerManager::GetLayerFromID(from, 50), nullptr);
  CLayerManager::RestoreUILayers(to->Live());
  EXPECT_EQ(CLayerManager::GetLayerFromID(to->Live(), 50), ui);
  EXPECT_EQ(ElementOf(to->Live(), shown->id)->instance, shown);
  EXPECT_NE(CLayerManager::GetElementFromID(to->Live(), ElementOf(to->Live(), hidden->id)->id), nullptr);
  EXPECT_TRUE(Listed(runtime->ActiveInstances(), shown));
  EXPECT_TRUE(Listed(runtime->DeactivatedInstances(), hidden));
  EXPECT_FALSE(Listed(runtime->ActiveInstances(), hidden));
  EXPECT_TRUE(runtime->GetObjectSet().Contains(o->index()));
  // Room end leaves UI-owned layers alone.
  CLayerManager::RoomEnd(to->Live());
  EXPECT_EQ(ElementOf(to->Live(), shown->id)->instance, shown);
}

TEST_F(LayersAcrossRoomsTest, AWorkingCopyPutsUnorderedInstanceElementsFirstInReverseAndCopiesScriptsAndCells) {
  CRoomZT* room = NewRoom();
  CLayer* layer = Layer(room, 3, 0);
  auto sprite = NewCLayerSpriteElement();
  sprite->image_index = 2;
  CLayerManager::AddElement(room, layer, std::move(sprite), false);
  for (int32_t id : {100001, 100002, 100003}) {
    auto element = NewCLayerInstanceElement();
    element->inst_id = id;
    CLayerManager::AddElement(room, layer, std::move(element), false);
  }
  auto map = NewCLayerTilemapElement();
  map->width = 3;
  map->height = 1;  // no cells of its own: the copy still owns a zeroed block
  CLayerManager::AddElement(room, layer, std::move(map), false);
  CScriptRef* begin = Function([](ztval) {});
  AsLayerImpl(layer)->SetBeginScript(begin);

  room->EnsureWorkingCopy();
  CRoomZT* copy = room->working_copy.get();
  CLayer* copied = CLayerManager::GetLayerFromID(copy, 3);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(InstanceIdsOn(layer), (std::vector<int32_t>{100003, 100002, 100001}));
  EXPECT_EQ(InstanceIdsOn(copied), (std::vector<int32_t>{100001, 100002, 100003}));
  EXPECT_EQ(copied->first_element->kind, LayerElementKind::Instance);
  // The other elements are turned round as well: back in the order they were added in, which is the
  // archive's order for a room read from one.
  const auto other_kinds = [](const CLayer* l) {
    std::vector<LayerElementKind> kinds;
    for (const CLayerElement* e = l->first_element; e != nullptr; e = e->next) {
      if (e->kind != LayerElementKind::Instance) kinds.push_back(e->kind);
    }
    return kinds;
  };
  EXPECT_EQ(other_kinds(layer), (std::vector<LayerElementKind>{LayerElementKind::Tilemap, LayerElementKind::Sprite}));
  EXPECT_EQ(other_kinds(copied), (std::vector<LayerElementKind>{LayerElementKind::Sprite, LayerElementKind::Tilemap}));
  EXPECT_EQ(AsLayerImpl(copied)->GetLayerScripts()->begin, begin);
  auto* cells = static_cast<CLayerTilemapElement*>(CLayerManager::FindLastElementOfKind(copied, LayerElementKind::Tilemap));
  ASSERT_NE(cells, nullptr);
  ASSERT_NE(cells->tiles, nullptr);
  EXPECT_TRUE(cells->owns_tiles);
  EXPECT_EQ(cells->tiles[0] | cells->tiles[1] | cells->tiles[2], 0u);
  for (CLayerElement* e = copied->first_element; e != nullptr; e = e->next) EXPECT_FALSE(e->initialised);
}

// A working copy's element maps list every element by id and every instance by its id, also when two
// instance elements name one instance (fewer distinct instance ids than elements), around page edges
// (64 ids a page), and every element must still be found by id after removals and a move to another layer.
TEST_F(LayersAcrossRoomsTest, AWorkingCopysElementMapsFindEveryElement) {
  struct Case {
    int32_t instances;
    bool shared_instance_id;  // the second instance element repeats the third one's instance id
  };
  for (const Case& c : {Case{1, false}, Case{77, false}, Case{78, false}, Case{78, true}, Case{154, false},
                        Case{155, true}, Case{200, false}}) {
    SCOPED_TRACE(std::to_string(c.instances) + (c.shared_instance_id ? " shared" : ""));
    CRoomZT* room = NewRoom();
    CLayer* front = Layer(room, 3, 0);
    CLayer* back = Layer(room, 4, 10);
    CLayerManager::AddElement(room, back, NewCLayerSpriteElement(), false);
    for (int32_t i = 0; i < c.instances; ++i) {
      auto element = NewCLayerInstanceElement();
      element->inst_id = c.shared_instance_id && i == 1 ? 100002 : 100000 + i;
      CLayerManager::AddElement(room, i % 3 == 0 ? back : front, std::move(element), false);
    }
    CHashMap<int32_t, CLayerElement*> by_id, by_instance;
    for (const CLayer* l = room->first_layer; l != nullptr; l = l->next) {
      for (CLayerElement* e = l->first_element; e != nullptr; e = e->next) {
        by_id.Insert(e->id, e);
        if (e->kind == LayerElementKind::Instance) {
          by_instance.Insert(static_cast<CLayerInstanceElement*>(e)->inst_id, e);
        }
      }
    }

    room->EnsureWorkingCopy();
    CRoomZT* copy = room->working_copy.get();
    EXPECT_EQ(copy->element_map.count(), by_id.count());
    EXPECT_EQ(copy->instance_element_map.count(), by_instance.count());

    // Remove every fourth element, move one survivor to the other layer, then look every id up.
    std::vector<int32_t> removed, kept;
    by_id.ForEach([&](int32_t id, CLayerElement*) { (id % 4 == 1 ? removed : kept).push_back(id); });
    for (int32_t id : removed) CLayerManager::RemoveElement(copy, id, false, false);
    CLayerElement* moved = CLayerManager::GetElementFromID(copy, kept.front());
    ASSERT_NE(moved, nullptr);
    CLayer* target = CLayerManager::GetLayerFromID(copy, moved->layer->id == 3 ? 4 : 3);
    CLayerManager::MoveElement(copy, moved, target);
    for (int32_t id : removed) EXPECT_EQ(copy->element_map.Get(id), nullptr) << id;
    for (int32_t id : kept) {
      CLayerElement* const* found = copy->element_map.Get(id);
      ASSERT_NE(found, nullptr) << id;
      EXPECT_EQ((*found)->id, id);
      EXPECT_EQ(CLayerManager::FindLayerElementByID((*found)->layer, id), *found) << id;
      if ((*found)->kind == LayerElementKind::Instance) {
        const int32_t instance_id = static_cast<CLayerInstanceElement*>(*found)->inst_id;
        if (c.shared_instance_id && instance_id == 100002) continue;  // listed once for two elements
        EXPECT_EQ(CLayerManager::GetInstanceLayerID(copy, instance_id), (*found)->layer->id) << id;
      }
    }
    EXPECT_EQ(moved->layer, target);
  }
}

TEST_F(LayersAcrossRoomsTest, LayerScriptsRunWithoutAnEventObjectAndRestoreTheEventGlobalsEvenWhenTheyThrow) {
  CRoomZT* room = NewRoom();
  CLayer* layer = Layer(room, 1, 0);
  std::vector<std::string> seen;
  std::vector<CInstance*> selves;
  auto record = [&](ztval self) {
    const EventGlobals g = GetEventGlobals();
    CInstance* instance = ValueAsCInstance(self);
    selves.push_back(instance);
    seen.push_back(std::string(instance != nullptr ? instance->class_name() : "?") + " " + std::to_string(g.object_tag) +
                   " " + std::to_string(g.object_index) + " " + std::to_string(g.type) + " " + std::to_string(g.number));
  };
  AsLayerImpl(layer)->SetBeginScript(Function(record));
  AsLayerImpl(layer)->SetEndScript(Function([&](ztval self) {
    record(self);
    RaiseError("layer end failed");
  }));
  GetEventGlobals() = EventGlobals{.object_tag = 3, .object_index = 12, .type = 3, .number = 0};

  RunLayerBeginScript(layer, 8, 64);
  EXPECT_THROW(RunLayerEndScript(layer, 8, 65), ZTScriptException);
  const EventGlobals after = GetEventGlobals();
  EXPECT_EQ(after.object_tag, 3);
  EXPECT_EQ(after.object_index, 12);
  EXPECT_EQ(after.type, 3);
  EXPECT_EQ(after.number, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"LayerScriptInstance 0 -1 8 64", "LayerScriptInstance 0 -1 8 65"}));
  ASSERT_EQ(selves.size(), 2u);
  EXPECT_EQ(selves[0], selves[1]);  // one instance for every layer script
  EXPECT_EQ(selves[0]->id, -1);

  // No scripts: nothing runs; undefined: nothing runs.
  CLayer* bare = Layer(room, 2, 0);
  RunLayerBeginScript(bare, 8, 64);
  RunLayerScript(kUndefinedValue, 8, 64);
  EXPECT_EQ(seen.size(), 2u);
  ReleaseLayerScriptInstance();
  ReleaseLayerScriptInstance();  // twice is harmless
  RunLayerBeginScript(layer, 8, 64);
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace zt

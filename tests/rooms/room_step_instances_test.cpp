// What the room step does with many instances and their definitions: long lists walked whole, persistent
// instances across a goto, definitions changed during room start, freed instances leaving the lists, and
// definition variables getting their ids back.
#include "room_step_fixture.h"

namespace zt {
namespace {

using namespace room_step;

TEST_F(RoomStepTest, LongListsAreWalkedWholeAndInOrder) {
  RegisterBuiltinFamily(kMotionFamily);
  CObjectZT* o = Object("o");
  std::vector<int32_t> stepped, alarmed;
  Handle(o, kEventCreate, 0, Script([](ztval self) {
    CInstance* instance = ValueAsCInstance(self);
    instance->set_alarm(0, 1 + instance->id % 2);
    instance->GetMovementComponent()->SetHSpeed(1);
  }));
  Handle(o, kEventStep, 0, Script([&](ztval self) { stepped.push_back(ValueAsCInstance(self)->id); }));
  Handle(o, kEventAlarm, 0, Script([&](ztval self) { alarmed.push_back(ValueAsCInstance(self)->id); }));
  RunObjectPostLoadSteps();
  const int32_t count = static_cast<int32_t>(kFetchAheadFrom + kFetchAhead) + 3;
  EnterRoom(RoomWith(std::vector<CObjectZT*>(static_cast<size_t>(count), o)), true);
  std::vector<int32_t> ids, even, odd;
  for (int32_t id = 100001; id < 100001 + count; ++id) {
    ids.push_back(id);
    (id % 2 == 0 ? even : odd).push_back(id);
  }
  Step();
  EXPECT_EQ(stepped, ids);
  EXPECT_EQ(alarmed, even);
  for (int32_t id : ids) ASSERT_EQ(CInstance::Find(id)->x(), 1.0f) << id;
  stepped.clear();
  alarmed.clear();
  Step();
  EXPECT_EQ(stepped, ids);
  EXPECT_EQ(alarmed, odd);
  for (int32_t id : ids) ASSERT_EQ(CInstance::Find(id)->x(), 2.0f) << id;
}

TEST_F(RoomStepTest, APersistentInstanceSurvivesAGotoAndIsCreatedAgainInsteadOfDuplicated) {
  CObjectZT* keeper = Object("keeper");
  keeper->SetPersistent(true);
  LogEvents(keeper, {{kEventCreate, 0}, {kEventCleanup, 0}}, "");
  RunObjectPostLoadSteps();
  CRoomZT* first = RoomWith({keeper});
  CRoomZT* second = NewRoom();
  second->instance_definitions = first->instance_definitions;  // the same placed instance
  EnterRoom(first, false);
  CInstance* kept = CInstance::Find(100001);
  EnterRoomVia(second);
  EXPECT_EQ(CInstance::Find(100001), kept);
  EXPECT_EQ(log_, (std::vector<std::string>{"0.0 100001", "0.0 100001"}));  // no cleanup, no second instance
}

// A kept persistent instance's create event runs while room start walks the definitions; what it does to
// them shows only afterwards, and the walk makes every instance the room had when it started.
TEST_F(RoomStepTest, DefinitionsChangedByACreateEventDuringRoomStartApplyAfterIt) {
  CObjectZT* keeper = Object("keeper");
  keeper->SetPersistent(true);
  CObjectZT* o = Object("o");
  LogEvents(o, {{kEventCreate, 0}}, "");
  CRoomZT* first = RoomWith({keeper});
  CRoomZT* second = NewRoom();
  second->instance_definitions = first->instance_definitions;
  for (int32_t id : {100101, 100102}) {
    InstanceDefinition d;
    d.object_index = o->index();
    d.id = id;
    second->instance_definitions.push_back(d);
  }
  int32_t keeper_creates = 0;
  Handle(keeper, kEventCreate, 0, Script([&](ztval) {
           if (++keeper_creates != 2) return;
           CRoomZT* live = second->Live();
           live->ClearInstanceDefinitions();
           live->AddInstanceDefinition(5, 6, o->index());
           live->AddInstanceDefinition(7, 8, o->index());
         }));
  RunObjectPostLoadSteps();
  EnterRoom(first, false);
  EnterRoomVia(second);
  EXPECT_EQ(keeper_creates, 2);
  EXPECT_EQ(log_, (std::vector<std::string>{"0.0 100101", "0.0 100102"}));
  EXPECT_EQ(GetCurrentRoomRuntime()->ActiveInstances().size(), 2u);
  ASSERT_EQ(second->Live()->instance_definitions.size(), 2u);
  EXPECT_EQ(second->Live()->instance_definitions[1].x, 7);
  // The room as loaded is untouched: entering it afresh makes its instances again.
  EXPECT_EQ(second->instance_definitions.size(), 3u);
}

// Freeing many instances at once (the end of a step, then the room's end) keeps every list's survivors in
// their order and gives each freed instance's definition variable back its id.
TEST_F(RoomStepTest, FreeingManyInstancesKeepsTheOtherEntriesInOrderAndResetsDefinitionVariables) {
  CObjectZT* parent = Object("parent");
  CObjectZT* child = Object("child", parent->index());
  CObjectZT* other = Object("other");
  RunObjectPostLoadSteps();
  CRoomZT* room = NewRoom();
  for (int32_t i = 0; i < 12; ++i) {
    InstanceDefinition d;
    d.object_index = (i % 2 == 0 ? child : other)->index();
    d.id = 100001 + i;
    d.name_key = static_cast<int32_t>(InternName("inst_" + std::to_string(d.id)));
    room->instance_definitions.push_back(d);
  }
  EnterRoom(room, false);
  auto ids = [](const std::vector<CInstance*>& list) {
    std::vector<int32_t> out;
    for (const CInstance* i : list) out.push_back(i->id);
    return out;
  };
  auto variable = [](int32_t id) { return GetGlobalObject()->GetOwnValue(InternName("inst_" + std::to_string(id))); };
  // Every third instance goes: 100001, 100004, 100007, 100010.
  for (int32_t id : {100001, 100004, 100007, 100010}) CInstance::Find(id)->Destroy();
  Step();
  EXPECT_EQ(ids(child->own_instances()), (std::vector<int32_t>{100003, 100005, 100009, 100011}));
  EXPECT_EQ(ids(child->inclusive_instances()), ids(child->own_instances()));
  EXPECT_EQ(ids(parent->inclusive_instances()), ids(child->own_instances()));
  EXPECT_TRUE(parent->own_instances().empty());
  EXPECT_EQ(ids(other->own_instances()), (std::vector<int32_t>{100002, 100006, 100008, 100012}));
  EXPECT_EQ(ids(GetCurrentRoomRuntime()->ActiveInstances()),
            (std::vector<int32_t>{100002, 100003, 100005, 100006, 100008, 100009, 100011, 100012}));
  for (int32_t id : {100001, 100004, 100007, 100010}) {
    EXPECT_EQ(CInstance::Find(id), nullptr);
    EXPECT_EQ(variable(id), MakeRealValue(id));
  }
  CInstance* kept = CInstance::Find(100002);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(variable(100002), kept->GetScriptValue());

  // Leaving the room frees the rest.
  EnterRoomVia(NewRoom());
  EXPECT_TRUE(child->own_instances().empty());
  EXPECT_TRUE(parent->inclusive_instances().empty());
  EXPECT_TRUE(other->own_instances().empty());
  for (int32_t id = 100001; id <= 100012; ++id) {
    EXPECT_EQ(CInstance::Find(id), nullptr);
    EXPECT_EQ(variable(id), MakeRealValue(id));
  }
}

// Instances freed at the end of a step leave the room's and their objects' lists, the others keeping their
// order and their references: freed instances that are the lists' first entries (as at a room's end),
// those and then others further on, only ones further on, and all of them.
TEST_F(RoomStepTest, FreedInstancesLeaveTheListsWhereverTheyStand) {
  CObjectZT* parent = Object("parent");
  CObjectZT* child = Object("child", parent->index());
  CObjectZT* other = Object("other");
  RunObjectPostLoadSteps();
  auto ids = [](const std::vector<CInstance*>& list) {
    std::vector<int32_t> out;
    for (const CInstance* i : list) out.push_back(i->id % 100);
    return out;
  };
  const std::vector<std::vector<int32_t>> cases = {{0, 1, 2}, {0, 1, 4, 7}, {3, 5}, {0, 1, 2, 3, 4, 5, 6, 7}};
  for (size_t round = 0; round < cases.size(); ++round) {
    const std::vector<int32_t>& freed = cases[round];
    SCOPED_TRACE(round);
    const int32_t first = 300000 + static_cast<int32_t>(round) * 100;
    CRoomZT* room = NewRoom();
    for (int32_t i = 0; i < 8; ++i) {
      InstanceDefinition d;
      d.object_index = (i % 3 == 1 ? other : child)->index();
      d.id = first + i;
      room->instance_definitions.push_back(d);
    }
    EnterRoomVia(room);
    std::vector<int32_t> kept, kept_child, kept_other;
    std::vector<uint32_t> references;
    for (int32_t i = 0; i < 8; ++i) {
      if (std::find(freed.begin(), freed.end(), i) != freed.end()) continue;
      kept.push_back(i);
      (i % 3 == 1 ? kept_other : kept_child).push_back(i);
      references.push_back(CInstance::Find(first + i)->ref_count());
    }
    for (int32_t i : freed) CInstance::Find(first + i)->Destroy();
    Step();
    EXPECT_EQ(ids(GetCurrentRoomRuntime()->ActiveInstances()), kept);
    EXPECT_EQ(ids(child->own_instances()), kept_child);
    EXPECT_EQ(ids(parent->inclusive_instances()), kept_child);
    EXPECT_EQ(ids(other->own_instances()), kept_other);
    for (int32_t i : freed) EXPECT_EQ(CInstance::Find(first + i), nullptr) << i;
    for (size_t k = 0; k < kept.size(); ++k) {
      EXPECT_EQ(CInstance::Find(first + kept[k])->ref_count(), references[k]) << kept[k];
    }
  }
}

// A freed instance's definition variable gets its id back whatever the order of the room's ids: ascending with
// gaps, or shuffled; unnamed definitions have no variable.
TEST_F(RoomStepTest, DefinitionVariablesGetTheirIdsBackWhateverTheOrderOfTheIds) {
  CObjectZT* o = Object("o");
  RunObjectPostLoadSteps();
  const std::vector<std::vector<int32_t>> orders = {{200003, 200006, 200009, 200012, 200015, 200018},
                                                    {200012, 200003, 200018, 200006, 200015, 200009}};
  auto variable = [](int32_t id) { return GetGlobalObject()->GetOwnValue(InternName("v_" + std::to_string(id))); };
  for (const std::vector<int32_t>& order : orders) {
    SCOPED_TRACE(order.front());
    CRoomZT* room = NewRoom();
    for (int32_t id : order) {
      InstanceDefinition d;
      d.object_index = o->index();
      d.id = id;
      // 200009 is unnamed.
      d.name_key = id == 200009 ? -1 : static_cast<int32_t>(InternName("v_" + std::to_string(id)));
      room->instance_definitions.push_back(d);
    }
    EnterRoomVia(room);
    for (int32_t id : {200006, 200009, 200015}) CInstance::Find(id)->Destroy();
    Step();
    for (int32_t id : order) {
      if (id == 200009) {
        EXPECT_EQ(Kind(variable(id)), ValueKind::Unset);
      } else if (id == 200006 || id == 200015) {
        EXPECT_EQ(variable(id), MakeRealValue(id)) << id;
      } else {
        EXPECT_EQ(variable(id), CInstance::Find(id)->GetScriptValue()) << id;
      }
    }
    EnterRoomVia(NewRoom());
    for (int32_t id : order) {
      if (id != 200009) {
        EXPECT_EQ(variable(id), MakeRealValue(id)) << id;
      }
    }
  }
}

// The lists follow the flags at each step, also after steps in which nothing changed.

}  // namespace
}  // namespace zt

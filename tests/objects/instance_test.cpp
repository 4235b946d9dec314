// Instances: construction, the id map, destruction, activation, the cached collections and the script
// object's global fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "core/zt_instance.h"
#include "object_test_support.h"
#include "objects/object_world.h"

namespace zt {
namespace {

class InstanceTest : public testing_support::ObjectsTest {
 protected:
  int32_t Logging(const std::string& name) {
    return Script([this, name](ztval self) { log_.push_back(name + " " + std::to_string(IdOf(self))); });
  }
  static bool Holds(const std::vector<CInstance*>& list, CInstance* i) {
    return std::find(list.begin(), list.end(), i) != list.end();
  }
  std::vector<std::string> log_;
};

TEST_F(InstanceTest, ConstructionDefaults) {
  StepCounter() = 41;
  CObjectZT* o = Object("o");
  o->SetVisible(false);
  o->SetPersistent(true);
  CInstance* fresh = NewCInstanceImpl();
  EXPECT_EQ(fresh->flags(), 0x10u);
  EXPECT_EQ(fresh->layer_id, -1);
  EXPECT_EQ(fresh->id, -1);
  EXPECT_EQ(fresh->creation_stamp(), 41);
  for (int32_t a = 0; a < kAlarmCount; ++a) EXPECT_EQ(fresh->alarm(a), -1);
  EXPECT_EQ(fresh->GetSpriteComponent()->image_blend, 0xFFFFFFFFu);
  CInstance* made = o->CreateInstance();
  EXPECT_EQ(made->flags(), static_cast<uint32_t>(kInstancePersistent));
  EXPECT_EQ(made->object(), o);
  // Until components are initialised, moving marks no collision box.
  made->SetX(5);
  EXPECT_FALSE(made->bbox_dirty());
  made->InitComponents();
  EXPECT_TRUE(made->bbox_dirty());
  made->SetBBoxDirty(false);
  made->SetPosition(1, 2);
  EXPECT_TRUE(made->bbox_dirty());
  // A room definition's image: colour 0x80FF0000 is blend 0xFF0000 at alpha 128/255.
  made->ApplyDefinitionImage(0.5f, 3, 0x80FF0000u);
  EXPECT_EQ(made->GetSpriteComponent()->image_index, 3.0f);
  EXPECT_EQ(made->GetSpriteComponent()->image_speed, 0.5f);
  EXPECT_EQ(made->GetSpriteComponent()->image_blend, 0xFF0000u);
  EXPECT_FLOAT_EQ(made->GetSpriteComponent()->image_alpha, 128.0f / 255.0f);
  EXPECT_EQ(GetCollisionSpaceOfValue(made), 0);
  made->DetachFromObject();
  ProcessDeferredInstanceDeletes();  // neither is referenced: both go
}

// Previous positions across the position epoch starting again: an instance that moves keeps the position
// of the step's beginning; one whose last keeping was many epochs ago is not mistaken for kept when the
// epoch comes back to its stamp; a frozen one keeps what it had.
TEST_F(InstanceTest, PreviousPositionsHoldAcrossTheEpochStartingAgain) {
  CObjectZT* o = Object("o");
  CInstance* mover = o->CreateInstance();
  CInstance* still = o->CreateInstance();
  CInstance* frozen = o->CreateInstance();
  int32_t id = 1;
  for (CInstance* i : {mover, still, frozen}) {
    i->id = id++;
    CInstance::AddToIdMap(i);
  }
  GetObjectWorld().position_epoch = 3;
  still->ThawPrevious();
  still->SetXPrevious(-1);  // kept at epoch 3
  mover->ThawPrevious();
  frozen->SetX(8);
  frozen->SetXPrevious(6);
  GetObjectWorld().position_epoch = UINT32_MAX - 1;
  for (int32_t step = 0; step < 6; ++step) {
    SCOPED_TRACE(step);
    AdvancePositionEpoch();
    EXPECT_EQ(mover->xprevious(), mover->x());
    const float before = mover->x();
    mover->SetX(before + 1);
    EXPECT_EQ(mover->xprevious(), before);
    EXPECT_EQ(still->xprevious(), still->x());
    EXPECT_EQ(frozen->xprevious(), 6);
  }
  EXPECT_EQ(GetObjectWorld().position_epoch, 5u);
  for (CInstance* i : {mover, still, frozen}) CInstance::RemoveFromIdMap(i);
}

// The passes' one comparison agrees with the flags and the stamp through every change of either.
TEST_F(InstanceTest, LiveAndMadeByFollowsTheFlagsAndTheStamp) {
  StepCounter() = 7;
  CInstance* i = Object("o")->CreateInstance();
  struct Row {
    const char* change;
    void (*apply)(CInstance*);
    int64_t stamp;
    bool live;
  };
  const Row rows[] = {
      {"made at 7", [](CInstance*) {}, 7, true},
      {"deactivated", [](CInstance* x) { x->Deactivate(); }, 7, false},
      {"restamped while deactivated", [](CInstance* x) { x->set_creation_stamp(3); }, 3, false},
      {"activated", [](CInstance* x) { x->Activate(); }, 3, true},
      {"other flags set and cleared", [](CInstance* x) { x->SetFlags(x->flags() | kInstanceOnLayer); }, 3, true},
      {"marked for removal", [](CInstance* x) { x->SetFlags(x->flags() | kInstanceMarkedForRemoval); }, 3, false},
  };
  for (const Row& row : rows) {
    row.apply(i);
    SCOPED_TRACE(row.change);
    EXPECT_EQ(i->creation_stamp(), row.stamp);
    EXPECT_EQ(i->IsLive(), row.live);
    EXPECT_EQ(i->IsLiveAndMadeBy(row.stamp), row.live);
    EXPECT_EQ(i->IsLiveAndMadeBy(row.stamp + 1000), row.live);
    EXPECT_FALSE(i->IsLiveAndMadeBy(row.stamp - 1));
  }
}

// The mass-removal tally keeps its counts in the instances while sealed: repeats add up or count once,
// sealing again restores them, and a later tally sees no count an earlier one left unspent.
TEST_F(InstanceTest, TallyCountsRepeatsRefillsAndLeavesNothingBehind) {
  CObjectZT* o = Object("o");
  CInstance* a = o->CreateInstance();
  CInstance* b = o->CreateInstance();
  CInstance* c = o->CreateInstance();
  {
    InstanceTally summed;
    for (CInstance* i : {a, b, a}) summed.Add(i);
    summed.Seal(true);
    EXPECT_TRUE(InstanceTally::Take(a));
    EXPECT_TRUE(InstanceTally::Take(a));
    EXPECT_FALSE(InstanceTally::Take(a));
    EXPECT_FALSE(InstanceTally::Take(c));
    summed.Seal(true);  // sealing again gives back the counts
    EXPECT_TRUE(InstanceTally::Take(a));
    EXPECT_TRUE(InstanceTally::Take(a));
    EXPECT_FALSE(InstanceTally::Take(a));
  }  // b's count is never spent
  InstanceTally once;
  for (CInstance* i : {a, a, c}) once.Add(i);
  once.Seal(false);
  EXPECT_FALSE(InstanceTally::Take(b));
  EXPECT_TRUE(InstanceTally::Take(a));
  EXPECT_FALSE(InstanceTally::Take(a));
  once.Unseal();
  EXPECT_FALSE(InstanceTally::Take(c));
  for (CInstance* i : {a, b, c}) i->DetachFromObject();
  ProcessDeferredInstanceDeletes();
}

TEST_F(InstanceTest, IdMapCountsAReference) {
  CObjectZT* o = Object("o");
  CInstance* i = o->CreateInstance();
  i->id = 7;
  CInstance::AddToIdMap(i);
  EXPECT_EQ(i->ref_count(), 1u);
  EXPECT_EQ(CInstance::Find(7), i);
  EXPECT_EQ(CInstance::Find(-7), nullptr);
  CInstance* twin = o->CreateInstance();
  twin->id = 7;
  CInstance::AddToIdMap(twin);  // replaces and releases the earlier entry
  EXPECT_EQ(i->ref_count(), 0u);
  EXPECT_EQ(CInstance::Find(7), twin);
  CInstance::RemoveFromIdMap(i);  // not the entry it holds: nothing
  EXPECT_EQ(CInstance::Find(7), twin);
  CInstance::RemoveFromIdMap(twin);
  EXPECT_EQ(CInstance::Find(7), nullptr);
  EXPECT_EQ(twin->ref_count(), 0u);
  i->DetachFromObject();
  twin->DetachFromObject();
}

TEST_F(InstanceTest, DestroyRunsItsEventsOnce) {
  CObjectZT* o = Object("o");
  Handle(o, kEventDestroy, 0, Logging("destroy"));
  Handle(o, kEventCleanup, 0, Logging("cleanup"));
  CInstance* a = room_.Create(o);
  CInstance* b = room_.Create(o);
  a->Destroy();
  a->Destroy();
  const std::string ida = std::to_string(a->id);
  EXPECT_EQ(log_, (std::vector<std::string>{"destroy " + ida, "cleanup " + ida}));
  EXPECT_EQ(a->flags() & (kInstanceMarkedForRemoval | kInstanceDestroyed), 0x81u);
  EXPECT_EQ(PendingRemovalCount(), 1);
  // Without events only the cleanup runs, and the destroyed-events bit stays clear.
  log_.clear();
  DestroyTargetInstances(kUndefinedValue, kUndefinedValue, ObjectOrInstanceRef::FromInstance(b), false);
  EXPECT_EQ(log_, std::vector<std::string>{"cleanup " + std::to_string(b->id)});
  EXPECT_EQ(b->flags() & (kInstanceMarkedForRemoval | kInstanceDestroyed), 0x1u);
  EXPECT_EQ(PendingRemovalCount(), 2);
  room_.UpdateAndCollect();
  EXPECT_TRUE(room_.active.empty());
  room_.FreeCollected();
  EXPECT_EQ(CInstance::Find(a->id), nullptr);
  EXPECT_TRUE(o->inclusive_instances().empty());
}

TEST_F(InstanceTest, DeactivateThenActivateInOneStep) {
  CObjectZT* o = Object("o");
  CInstance* i = room_.Create(o);
  i->Deactivate();
  i->Activate();
  EXPECT_EQ(i->flags() & kInstanceDeactivated, 0u);
  EXPECT_TRUE(Holds(room_.active, i));
  EXPECT_TRUE(Holds(ActivationChangeSet(), i));
  room_.UpdateAndCollect();
  EXPECT_TRUE(Holds(room_.active, i));
  EXPECT_TRUE(ActivationChangeSet().empty());
  // Deactivated: stays in its lists with 0x2 until the update, then moves.
  i->Deactivate();
  EXPECT_TRUE(Holds(o->own_instances(), i));
  room_.UpdateAndCollect();
  EXPECT_TRUE(Holds(room_.deactivated, i));
  EXPECT_FALSE(Holds(o->own_instances(), i));
  EXPECT_TRUE(i->flags() & kInstanceInDeactivatedList);
}

TEST_F(InstanceTest, CollectionsNeverHandOutAFreedInstance) {
  CObjectZT* o = Object("o");
  CInstance* keep = room_.Create(o);
  CInstance* gone = room_.Create(o);
  EXPECT_EQ(CollectActiveInstancesInSpace(0, nullptr), (std::vector<CInstance*>{keep, gone}));
  // The event-less destruction, collected and freed at the end of the step.
  DestroyTargetInstances(kUndefinedValue, kUndefinedValue, ObjectOrInstanceRef::FromInstance(gone), false);
  room_.UpdateAndCollect();
  room_.FreeCollected();
  ProcessDeferredInstanceDeletes();
  EXPECT_EQ(CollectActiveInstancesInSpace(0, nullptr), std::vector<CInstance*>{keep});
  // Deactivated this step: in the deactivated collection, and still active-collectable as pending.
  keep->Deactivate();
  EXPECT_EQ(CollectDeactivatedInstancesInSpace(0, nullptr), std::vector<CInstance*>{keep});
  EXPECT_EQ(CollectActiveInstancesInSpace(0, nullptr), std::vector<CInstance*>{keep});
  // Spaces come from the layer; space 3 is every space.
  keep->Activate();
  keep->layer_id = 5;
  room_.layer_spaces[5] = 2;
  MarkInstanceCollectionsStale();
  EXPECT_TRUE(CollectActiveInstancesInSpace(0, nullptr).empty());
  EXPECT_EQ(CollectActiveInstancesInSpace(2, nullptr), std::vector<CInstance*>{keep});
  EXPECT_EQ(CollectActiveInstancesInSpace(3, nullptr), std::vector<CInstance*>{keep});
}

TEST_F(InstanceTest, ScriptObjectFallsBackToTheGlobalObject) {
  CObjectZT* o = Object("o");
  CInstance* i = room_.Create(o);
  QXObjectBase* self = i->GetScriptObject();
  QXObjectBase* global = GetGlobalObject();
  const KeyId score = InternName("score");
  const KeyId hp = InternName("hp");
  global->SetOwnValue(score, MakeRealValue(5));
  global->SetOwnValue(hp, MakeRealValue(1));
  self->SetOwnValue(hp, MakeRealValue(9));
  EXPECT_EQ(self->Get(score), MakeRealValue(5));
  EXPECT_EQ(self->Get(hp), MakeRealValue(9));
  EXPECT_TRUE(self->Set(score, MakeRealValue(6)));
  EXPECT_EQ(global->GetOwnValue(score), MakeRealValue(6));
  EXPECT_FALSE(self->HasOwnKey(score));
  EXPECT_TRUE(self->Set(hp, MakeRealValue(10)));
  EXPECT_EQ(global->GetOwnValue(hp), MakeRealValue(1));
  // A name nobody has becomes the instance's own.
  EXPECT_TRUE(self->Set(InternName("speed"), MakeRealValue(2)));
  EXPECT_TRUE(self->HasOwnKey(InternName("speed")));
  EXPECT_FALSE(global->HasOwnKey(InternName("speed")));
  EXPECT_EQ(self->Get(InternName("nothing")), kUndefinedValue);
}

TEST_F(InstanceTest, DepthChangesAreAppliedAtTheListUpdate) {
  CObjectZT* o = Object("o");
  CInstance* i = room_.Create(o);
  DepthChangedList().push_back(i);
  room_.UpdateAndCollect();
  EXPECT_EQ(room_.depth_updates, std::vector<CInstance*>{i});
  EXPECT_TRUE(DepthChangedList().empty());
}

TEST_F(InstanceTest, HostHooksResolveIdsAndIndices) {
  CObjectZT* o = Object("obj_host");
  CInstance* i = room_.Create(o);
  EXPECT_EQ(ValueToInstanceObject(MakeRealValue(i->id)), i->GetScriptObject());
  EXPECT_EQ(ValueToInstanceObject(MakeInt32Value(0)), ValueAsObject(GetObjectAssetValue(0)));
  EXPECT_EQ(ValueToInstanceObject(MakeRealValue(-5)), GetGlobalObject());
  EXPECT_THROW(ValueToInstanceObject(MakeRealValue(-4)), ZTScriptException);
  EXPECT_EQ(ValueToReal(i->GetScriptValue()), i->id);
  EXPECT_EQ(ValueToString(GetObjectAssetValue(0))->text(), "ref object obj_host");
}

// Instance records are slots of their runtime's pool, placed where their lines fall as the record's
// order expects, and the deferred pass gives them back to it.
TEST(InstancePoolTest, InstanceRecordsLiveInTheirRuntimesPool) {
  RuntimeScope scope;
  const SlabPool& pool = GetObjectWorld().instance_pool;
  EXPECT_GE(pool.slot_size(), sizeof(CInstance));
  std::vector<CInstance*> made;
  for (int32_t i = 0; i < 600; ++i) {
    made.push_back(NewCInstanceImpl());
    ASSERT_EQ(reinterpret_cast<uintptr_t>(made.back()) % 64, CInstance::kRecordPhase);
    made.back()->AddRef();
    made.back()->id = i;
  }
  ProcessDeferredInstanceDeletes();  // each is referenced: none goes
  ASSERT_EQ(pool.live_count(), 600u);
  EXPECT_EQ(pool.block_count(), (600 + pool.slots_per_block() - 1) / pool.slots_per_block());
  testing_support::XorShift32 random(77);
  for (size_t left = made.size(); left > 0; --left) {
    std::swap(made[random() % left], made[left - 1]);
    made[left - 1]->Release();
    if (left % 100 == 0) {
      ProcessDeferredInstanceDeletes();
      EXPECT_EQ(pool.live_count(), left - 1);
      for (size_t i = 0; i + 1 < left; ++i) ASSERT_EQ(made[i]->ref_count(), 1u);
    }
  }
  ProcessDeferredInstanceDeletes();
  EXPECT_EQ(pool.live_count(), 0u);
  EXPECT_EQ(pool.block_count(), 1u);
}

// The alarms and start positions live beside the records, by slot number: each record keeps its own
// through other records' coming and going, and a record made in a freed slot starts from the defaults.
TEST(InstancePoolTest, FieldsBesideTheRecordsFollowTheirSlots) {
  RuntimeScope scope;
  const SlabPool& pool = GetObjectWorld().instance_pool;
  std::vector<CInstance*> kept, fresh;
  const auto set_fields = [](CInstance* instance, int32_t key) {
    instance->set_alarm(static_cast<uint32_t>(key % kAlarmCount), key);
    instance->set_xstart(static_cast<float>(key));
    instance->set_ystart(static_cast<float>(-key));
  };
  const auto has_fields = [](const CInstance* instance, int32_t key) {
    for (int32_t a = 0; a < kAlarmCount; ++a) {
      if (instance->alarm(static_cast<uint32_t>(a)) != (a == key % kAlarmCount ? key : -1)) return false;
    }
    return instance->xstart() == static_cast<float>(key) && instance->ystart() == static_cast<float>(-key);
  };
  std::vector<CInstance*> made;
  for (int32_t i = 0; i < 600; ++i) {
    made.push_back(NewCInstanceImpl());
    made.back()->AddRef();
    set_fields(made.back(), i);
  }
  const size_t blocks = pool.block_count();
  for (size_t i = 0; i < made.size(); ++i) {
    (i % 2 == 0 ? kept : fresh).push_back(made[i]);
  }
  for (CInstance* instance : fresh) instance->Release();
  ProcessDeferredInstanceDeletes();
  fresh.clear();
  for (int32_t i = 0; i < 300; ++i) {
    fresh.push_back(NewCInstanceImpl());
    fresh.back()->AddRef();
  }
  EXPECT_EQ(pool.block_count(), blocks);  // the freed slots were taken again
  for (const CInstance* instance : fresh) {
    for (int32_t a = 0; a < kAlarmCount; ++a) ASSERT_EQ(instance->alarm(static_cast<uint32_t>(a)), -1);
    ASSERT_EQ(instance->xstart(), 0.0f);
    ASSERT_EQ(instance->ystart(), 0.0f);
  }
  for (size_t i = 0; i < kept.size(); ++i) ASSERT_TRUE(has_fields(kept[i], static_cast<int32_t>(2 * i))) << i;
  // Alarms past the last one read -1 and take nothing; a negative value stops an alarm.
  EXPECT_EQ(kept[1]->alarm(kAlarmCount), -1);
  kept[1]->set_alarm(kAlarmCount, 5);
  kept[1]->set_alarm(2, -7);
  EXPECT_EQ(kept[1]->alarm(2), -1);
  for (CInstance* instance : kept) instance->Release();
  for (CInstance* instance : fresh) instance->Release();
  ProcessDeferredInstanceDeletes();
  EXPECT_EQ(pool.live_count(), 0u);
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

// A runtime torn down without a shutdown releases its id map and destroys its objects (a leak or a touch
// of the dead heap fails the sanitizer build); the next runtime starts with neither.
TEST(ObjectRuntimeTest, TeardownReleasesInstancesAndTheNextRuntimeStartsEmpty) {
  {
    RuntimeScope first;
    InitScriptVM(0, false, 1);
    InitObjectSystem();
    for (const BuiltinFamily* family : {&kObjectResourceFamily, &kInstancePrototypeFamily}) {
      RegisterBuiltinFamily(*family);
    }
    CInstance* instance = ObjectTable::AppendNew()->CreateInstance();
    instance->id = 100001;
    CInstance::AddToIdMap(instance);
    AddGCRoot(instance->GetScriptObject());
    ASSERT_EQ(CInstance::Find(100001), instance);
  }
  RuntimeScope second;
  EXPECT_EQ(CInstance::Find(100001), nullptr);
  EXPECT_EQ(ObjectTable::size(), 0);
}

}  // namespace
}  // namespace zt

// Many instances made and freed across steps while events make and destroy others, activation flips
// and the cached collections are read; under the sanitizer build a freed instance used anywhere fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "object_test_support.h"

namespace zt {
namespace {

class ChurnTest : public testing_support::ObjectsTest {
 protected:
  // A fixed sequence (xorshift), so that every run churns alike.
  uint32_t Next() {
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return seed_;
  }
  CInstance* AnyInstance() {
    if (room_.active.empty()) return nullptr;
    return room_.active[Next() % room_.active.size()];
  }

  uint32_t seed_ = 2463534242u;
  int64_t made_ = 0;
  int64_t destroyed_events_ = 0;
};

TEST_F(ChurnTest, HundredThousandInstances) {
  CObjectZT* mote = Object("mote");
  CObjectZT* spark = Object("spark", mote->index());
  Handle(mote, kEventCreate, 0, Script([this](ztval) {
           ++made_;
           // Some creations make a spark, which runs this same inherited handler.
           if (Next() % 4 == 0) room_.Create(GetObjectTable().Find(1));
         }));
  Handle(mote, kEventDestroy, 0, Script([this](ztval) {
           ++destroyed_events_;
           if (Next() % 3 == 0) {
             if (CInstance* victim = AnyInstance()) victim->Destroy();
           }
         }));
  Handle(mote, kEventStep, 0, Script([this](ztval self) {
           const uint32_t roll = Next() % 16;
           CInstance* me = ValueToCInstance(self);
           if (roll < 5) me->Destroy();
           else if (roll == 5) DestroyTargetInstances(self, self, ObjectOrInstanceRef::FromInstance(me), false);
           else if (roll == 6) me->Deactivate();
           else if (roll == 7 && !room_.deactivated.empty()) room_.deactivated[Next() % room_.deactivated.size()]->Activate();
           else if (roll == 8) DepthChangedList().push_back(me);
           else if (roll == 9) room_.Create(GetObjectTable().Find(0));
         }));
  Handle(mote, kEventAlarm, 0, Script([this](ztval self) {
           if (Next() % 2 == 0) ValueToCInstance(self)->Destroy();
         }));
  RunObjectPostLoadSteps();

  int32_t steps = 0;
  while (made_ < 100000) {
    ++steps;
    for (int n = 0; n < 400; ++n) {
      CInstance* i = room_.Create(mote);
      if (n % 7 == 0) i->set_alarm(0, static_cast<int32_t>(Next() % 3));
    }
    room_.UpdateAndCollect();
    TargetIterator it;
    it.Init({2, kAllId}, kUndefinedValue, kUndefinedValue, false);
    for (CInstance* i; (i = it.Current()) != nullptr; it.Next()) {
      if (i->IsLive()) i->PerformEvent(kEventStep, 0, nullptr);
    }
    // Readers of the cached collections between changes.
    for (CInstance* i : CollectActiveInstancesInSpace(0, nullptr)) ASSERT_NE(i->object(), nullptr);
    for (CInstance* i : CollectDeactivatedInstancesInSpace(0, nullptr)) ASSERT_NE(i->object(), nullptr);
    AlarmStep();
    room_.UpdateAndCollect();
    room_.FreeCollected();
    if (steps % 8 == 0) {
      GCHeap::current()->CollectFull();
      ProcessDeferredInstanceDeletes();
    }
  }
  EXPECT_GE(made_, 100000);
  EXPECT_GT(destroyed_events_, 10000);
  // Every listed instance is live in the id map and in its object's lists exactly as its flags say.
  for (CInstance* i : room_.active) {
    EXPECT_EQ(CInstance::Find(i->id), i);
    EXPECT_TRUE(i->object() == mote || i->object() == spark);
  }
  const int32_t listed = static_cast<int32_t>(room_.active.size() + room_.deactivated.size());
  EXPECT_EQ(mote->GetInclusiveInstanceCount() + static_cast<int32_t>(room_.deactivated.size()), listed);
}

}  // namespace
}  // namespace zt

#include "core/zt_instance.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/accessors.h"
#include "core/core_world.h"
#include "core/runtime.h"
#include "gc_test_support.h"

namespace zt {
namespace {

class Tracked : public TaggedInherit<Tracked, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "TrackedNative";
  static inline int alive = 0;
  Tracked() { ++alive; }
  ~Tracked() override { --alive; }
};

class ZTInstanceTest : public testing_support::HeapTest {
 protected:
  void TearDown() override {
    ProcessDeferredInstanceDeletes();
    HeapTest::TearDown();
    ProcessDeferredInstanceDeletes();
    EXPECT_EQ(Tracked::alive, 0);
  }
};

TEST_F(ZTInstanceTest, UnreferencedNativeDiesAtTheEndOfItsFrame) {
  new Tracked;
  EXPECT_EQ(Tracked::alive, 1);
  ProcessDeferredInstanceDeletes();
  EXPECT_EQ(Tracked::alive, 0);
}

TEST_F(ZTInstanceTest, ReferencedThenReleasedIsQueuedOnce) {
  auto* n = new Tracked;
  n->AddRef();
  n->Release();
  EXPECT_TRUE(n->queued());
  EXPECT_EQ(PendingInstanceDeleteCount(), 1u);  // the queued bit kept a second entry off the list
  ProcessDeferredInstanceDeletes();
  EXPECT_EQ(Tracked::alive, 0);
}

// Every native is queued at birth: a burst of them (a room start's instances) must not leave lists of its
// size behind once the pass is done, and the lists still take and delete what later frames queue.
TEST_F(ZTInstanceTest, ABurstOfBirthsLeavesNoBurstSizedListsBehind) {
  std::vector<Tracked*> burst;
  for (int i = 0; i < 20000; ++i) {
    burst.push_back(new Tracked);
    burst.back()->AddRef();
  }
  EXPECT_EQ(PendingInstanceDeleteCount(), 20000u);
  ProcessDeferredInstanceDeletes();
  EXPECT_EQ(Tracked::alive, 20000);
  const CoreWorld& world = GetCoreWorld();
  EXPECT_LE(world.pending_deletes.capacity() + world.spare_deletes.capacity(), 4096u);
  for (Tracked* n : burst) n->Release();
  EXPECT_EQ(PendingInstanceDeleteCount(), 20000u);
  ProcessDeferredInstanceDeletes();
  EXPECT_EQ(Tracked::alive, 0);
}

TEST_F(ZTInstanceTest, ReleaseWithoutReferenceIsRefused) {
  auto* n = new Tracked;
  n->AddRef();
  ProcessDeferredInstanceDeletes();  // referenced: survives, no longer queued
  n->Release();
  n->Release();  // one too many: logged, count stays 0, queued bit untouched
  EXPECT_EQ(n->ref_count(), 0u);
  EXPECT_TRUE(n->queued());
  ProcessDeferredInstanceDeletes();
  EXPECT_EQ(Tracked::alive, 0);
}

TEST_F(ZTInstanceTest, ScriptObjectKeepsNativeUntilCollectedThenOneMorePass) {
  auto* n = new Tracked;
  n->AddRef();
  QXObjectBase* face = n->GetScriptObject();
  EXPECT_TRUE(face->is_rooted());
  EXPECT_EQ(TaggedCast<ZTInstance>(face), n);
  EXPECT_STREQ(face->GetClassName(), "TrackedNative");
  n->Release();
  EXPECT_FALSE(face->is_rooted());
  ProcessDeferredInstanceDeletes();
  EXPECT_EQ(Tracked::alive, 1);  // the script object still stands for it
  heap().Collect(4, 0);          // the unrooted script object dies; its finaliser queues the native
  EXPECT_EQ(Tracked::alive, 1);
  ProcessDeferredInstanceDeletes();
  EXPECT_EQ(Tracked::alive, 0);
}

TEST_F(ZTInstanceTest, ReferencedAgainAfterFinalisationGetsANewScriptObject) {
  auto* n = new Tracked;
  n->AddRef();
  n->GetScriptObject();
  n->Release();
  heap().Collect(4, 0);
  EXPECT_EQ(n->script_object(), nullptr);
  n->AddRef();
  ProcessDeferredInstanceDeletes();
  EXPECT_EQ(Tracked::alive, 1);
  QXObjectBase* fresh = n->GetScriptObject();
  EXPECT_TRUE(fresh->is_rooted());
  n->Release();
}

// A native whose destructor releases another: the second dies in the same pass.
class Owner : public TaggedInherit<Owner, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "OwnerNative";
  explicit Owner(ZTInstance* held) : held_(held) { held_->AddRef(); }
  ~Owner() override { ReleaseRefCountedPtr(&held_); }

 private:
  ZTInstance* held_;
};

TEST_F(ZTInstanceTest, ReleasedDuringThePassDiesInTheSamePass) {
  auto* inner = new Tracked;
  new Owner(inner);
  ProcessDeferredInstanceDeletes();
  EXPECT_EQ(Tracked::alive, 0);
}

// Each runtime keeps its own queue: what one leaves queued dies with it, and the other's queue is untouched.
TEST(ZTInstanceRuntimes, QueuedNativesGoWithTheirRuntime) {
  auto* outer = new Tracked;
  {
    RuntimeScope scope;
    EXPECT_EQ(PendingInstanceDeleteCount(), 0u);
    new Tracked;
    EXPECT_EQ(Tracked::alive, 2);
  }
  EXPECT_EQ(Tracked::alive, 1);
  EXPECT_TRUE(outer->queued());
  ProcessDeferredInstanceDeletes();
  EXPECT_EQ(Tracked::alive, 0);
}

}  // namespace
}  // namespace zt

#include <gtest/gtest.h>

#include <vector>

#include "core/gc_heap.h"
#include "gc_test_support.h"

namespace zt {
namespace {

using testing_support::HeapTest;
using testing_support::Node;

class ModeTest : public HeapTest, public ::testing::WithParamInterface<int> {
 protected:
  int mode() const override { return GetParam(); }
};

TEST_P(ModeTest, StepsCollectAsTheModeSays) {
  const int before = Node::alive;
  new Node;
  RunFrameGC();
  const GCStats stats = heap().Stats();
  switch (GetParam()) {
    case 0:  // generational: a small heap collects generation 0
      EXPECT_EQ(stats.generation_collected, 0);
      EXPECT_EQ(Node::alive, before);
      EXPECT_EQ(stats.gc_frame, 1);
      break;
    case 1:  // full every step, even with the script's enable flag off
      heap().set_script_enabled(false);
      new Node;
      RunFrameGC();
      EXPECT_EQ(heap().Stats().generation_collected, 4);
      EXPECT_EQ(Node::alive, before);
      EXPECT_FALSE(heap().script_enabled());
      break;
    case 2:  // off: nothing is freed until the final collection
      EXPECT_EQ(Node::alive, before + 1);
      EXPECT_EQ(stats.gc_frame, 0);
      break;
  }
  EXPECT_EQ(stats.collection_time, 0);
  EXPECT_EQ(stats.num_generations, 5);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest, ::testing::Values(0, 1));

TEST(GCModeOff, CollectorNeverRuns) {
  GCHeap* heap = GCHeap::Create(2);
  auto* n = new testing_support::Node;
  const int32_t slot = n->slot();
  RunFrameGC();
  heap->CollectFull();
  EXPECT_EQ(heap->ObjectAt(slot), n);
  EXPECT_EQ(heap->Stats().gc_frame, 0);
  EXPECT_FALSE(heap->enabled());
  const int before = testing_support::Node::alive;
  GCHeap::Destroy(true);  // the final collection frees it even though the collector was off
  EXPECT_EQ(testing_support::Node::alive, before - 1);
}

class ScheduleTest : public HeapTest {};

TEST_F(ScheduleTest, ScriptDisableStopsStepsUntilARequest) {
  heap().set_script_enabled(false);
  const int before = Node::alive;
  new Node;
  RunFrameGC();
  EXPECT_EQ(Node::alive, before + 1);
  EXPECT_EQ(heap().step_counter(), 0);
  heap().RequestCollection();
  RunFrameGC();
  EXPECT_EQ(Node::alive, before);
  EXPECT_EQ(heap().last_generation(), 3);
  EXPECT_EQ(heap().step_counter(), 1);
  new Node;
  RunFrameGC();  // the request was served; disabled again
  EXPECT_EQ(Node::alive, before + 1);
  heap().set_script_enabled(true);
}

TEST_F(ScheduleTest, SmallCollectionsStayAtGenerationZero) {
  std::vector<Node*> keep;
  for (int i = 0; i < 150; ++i) {
    keep.push_back(new Node);
    AddGCRoot(keep.back());
  }
  for (int step = 0; step < 5; ++step) {
    RunFrameGC();
    // The rule also needs the collection to have taken at most 500 µs, which a heavily loaded machine
    // can exceed; only steps that stayed under it are held to the rule.
    if (heap().generation(heap().last_generation()).last_collection_time <= 500) {
      EXPECT_EQ(heap().next_generation(), 0) << step;
    }
  }
  for (Node* n : keep) RemoveGCRoot(n);
}

class GrowthTest : public ScheduleTest {
 protected:
  void Grow(int n) {
    for (int i = 0; i < n; ++i) {
      keep_.push_back(new Node);
      AddGCRoot(keep_.back());
    }
  }
  void Garbage(int n) {
    for (int i = 0; i < n; ++i) new Node;
  }
  void TearDown() override {
    for (Node* n : keep_) RemoveGCRoot(n);
    ScheduleTest::TearDown();
  }
  std::vector<Node*> keep_;
};

// Worked by hand from the rules. Step 1 marks 300 and frees 1,300: the dead fraction 4.33 is not below
// 4.0, so the ratio rule stays quiet and the next step is generation 0. Step 2 marks 700 against the
// reference 300: growth 2.33 > 2.0 escalates to generation 1.
TEST_F(GrowthTest, SurvivorGrowthEscalates) {
  Grow(300);
  Garbage(1300);
  heap().SelectGeneration(0);
  EXPECT_EQ(heap().generation(0).last_collected, 1300);
  EXPECT_EQ(heap().next_generation(), 0);
  Grow(400);
  heap().SelectGeneration(-1);
  EXPECT_EQ(heap().last_generation(), 0);
  EXPECT_EQ(heap().next_generation(), 1);
}

// The first large collection finds few dead against the initial reference ratio of 4096, so the ratio
// rule escalates.
TEST_F(GrowthTest, LowDeadFractionEscalates) {
  Grow(300);
  heap().SelectGeneration(0);
  EXPECT_EQ(heap().next_generation(), 1);
}

// Generation 3 with 1,000 survivors against a reference of 300 escalates, and the escalation stays at 3.
TEST_F(GrowthTest, GenerationThreeEscalatesToItself) {
  Grow(300);
  heap().SelectGeneration(3);
  EXPECT_EQ(heap().next_generation(), 0);
  Grow(700);
  heap().SelectGeneration(3);
  EXPECT_EQ(heap().last_generation(), 3);
  EXPECT_EQ(heap().next_generation(), 3);
  EXPECT_EQ(heap().generation(3).reference_marked, 1000);
}

TEST_F(ScheduleTest, StatsReadZeroUntilACollectionFinishes) {
  heap().set_script_enabled(false);
  RunFrameGC();
  GCStats stats = heap().Stats();
  EXPECT_EQ(stats.objects_touched, 0);
  EXPECT_EQ(stats.objects_collected, 0);
  heap().set_script_enabled(true);
  Node* n = new Node;
  AddGCRoot(n);
  new Node;
  RunFrameGC();
  stats = heap().Stats();
  EXPECT_EQ(stats.objects_touched, 1);
  EXPECT_EQ(stats.objects_collected, 1);
  RemoveGCRoot(n);
}

}  // namespace
}  // namespace zt

#include "core/gc_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "gc_test_support.h"

namespace zt {
namespace {

using testing_support::HeapTest;
using testing_support::Node;
using testing_support::Word;

class GCHeapTest : public HeapTest {
 protected:
  void CollectAll() { heap().Collect(4, step_++); }
  void Young() { heap().Collect(0, step_++); }
  int32_t step_ = 0;
};

TEST_F(GCHeapTest, UnreachableObjectsDieAndRootedGraphsLive) {
  const int before = Node::alive;
  Node* root = new Node(1);
  Node* child = new Node(2);
  root->Add(Word(child));
  new Node(3);  // garbage
  AddGCRoot(root);
  CollectAll();
  EXPECT_EQ(Node::alive, before + 2);
  EXPECT_EQ(child->slot() >= 0, true);
  RemoveGCRoot(root);
  CollectAll();
  EXPECT_EQ(Node::alive, before);
}

TEST_F(GCHeapTest, RootsAreCounted) {
  const int before = Node::alive;
  Node* n = new Node;
  AddGCRoot(n);
  AddGCRoot(n);
  EXPECT_EQ(heap().RootCount(n), 2);
  RemoveGCRoot(n);
  EXPECT_TRUE(n->is_rooted());
  CollectAll();
  EXPECT_EQ(Node::alive, before + 1);
  RemoveGCRoot(n);
  EXPECT_FALSE(n->is_rooted());
  EXPECT_EQ(heap().generation(0).rooted_count, 0);
  RemoveGCRoot(n);  // not rooted: ignored
  CollectAll();
  EXPECT_EQ(Node::alive, before);
}

// A root count is held in the object's header up to its width and beyond it in a side table: counts just
// below, at and past the boundary come back exactly, across promotions, and the object lives until the last
// removal.
TEST_F(GCHeapTest, RootCountsPastTheHeaderWidthStayExact) {
  for (const int32_t count : {65534, 65535, 65536, 70000}) {
    SCOPED_TRACE(count);
    const int before = Node::alive;
    Node* n = new Node;
    Node* other = new Node;  // crosses the boundary too, interleaved with n
    for (int32_t i = 0; i < count; ++i) {
      AddGCRoot(n);
      AddGCRoot(other);
    }
    EXPECT_EQ(heap().RootCount(n), count);
    CollectAll();  // promotes both
    CollectAll();
    EXPECT_EQ(n->generation(), 2);
    EXPECT_EQ(heap().RootCount(n), count);
    for (int32_t i = 0; i < count; ++i) RemoveGCRoot(other);
    EXPECT_EQ(heap().RootCount(other), 0);
    // Down across the boundary and up again.
    for (int32_t i = 1; i < count; ++i) RemoveGCRoot(n);
    EXPECT_EQ(heap().RootCount(n), 1);
    for (int32_t i = 1; i < count; ++i) AddGCRoot(n);
    EXPECT_EQ(heap().RootCount(n), count);
    for (int32_t i = 1; i < count; ++i) RemoveGCRoot(n);
    EXPECT_TRUE(n->is_rooted());
    CollectAll();
    EXPECT_EQ(Node::alive, before + 1);
    EXPECT_EQ(heap().ObjectAt(n->slot()), n);
    RemoveGCRoot(n);
    EXPECT_FALSE(n->is_rooted());
    CollectAll();
    EXPECT_EQ(Node::alive, before);
  }
}

// A node whose Trace allocates: the new node is born with the current stamp and survives the cycle.
class Allocating : public TaggedInherit<Allocating, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "Allocating";
  void Trace(GCHeap&) override {
    if (!made) made = new Node(77);
  }
  Node* made = nullptr;
};

TEST_F(GCHeapTest, ObjectMadeDuringCollectionSurvivesIt) {
  auto* a = new Allocating;
  AddGCRoot(a);
  const int before = Node::alive;
  CollectAll();
  ASSERT_NE(a->made, nullptr);
  EXPECT_EQ(a->made->mark_stamp(), heap().cycle_number());
  EXPECT_EQ(Node::alive, before + 1);
  CollectAll();  // unreferenced now, so the next cycle frees it
  EXPECT_EQ(Node::alive, before);
  RemoveGCRoot(a);
}

TEST_F(GCHeapTest, BarrierRecordsOldToYoungStores) {
  Node* old_owner = new Node;
  heap().MakePermanent(old_owner);
  EXPECT_EQ(old_owner->generation(), 4);
  EXPECT_TRUE(heap().IsRemembered(old_owner, 4));

  Node* young = new Node;
  old_owner->Add(Word(young));
  EXPECT_TRUE(heap().IsRemembered(young, 0));
  for (int g = 1; g <= 3; ++g) EXPECT_TRUE(heap().IsRemembered(old_owner, g)) << g;

  const int before = Node::alive;
  Young();
  EXPECT_EQ(Node::alive, before);  // the young target survived through the remembered set
  EXPECT_GE(young->slot(), 0);
  old_owner->children.clear();
  heap().MoveToGeneration(old_owner, 0);  // let the teardown collection free it
}

TEST_F(GCHeapTest, YoungCollectionReachesYoungObjectThroughOlderOwnerInRememberedSet) {
  // gen-2 owner storing a gen-0 target: gen 1's set holds the owner, whose tracing reaches the target.
  Node* owner = new Node;
  heap().MoveToGeneration(owner, 2);
  AddGCRoot(owner);
  Node* target = new Node;
  owner->Add(Word(target));
  EXPECT_TRUE(heap().IsRemembered(owner, 1));
  const int before = Node::alive;
  heap().Collect(1, step_++);
  EXPECT_EQ(Node::alive, before);
  RemoveGCRoot(owner);
}

TEST_F(GCHeapTest, PromotionByGeneration) {
  Node* a = new Node;
  AddGCRoot(a);
  heap().Collect(1, step_++);
  EXPECT_EQ(a->generation(), 0);  // generation 1 collections promote nobody
  heap().Collect(2, step_++);
  EXPECT_EQ(a->generation(), 1);
  EXPECT_EQ(heap().RootCount(a), 1);  // the root count moved with it
  EXPECT_EQ(heap().generation(1).rooted_count, 1);
  heap().Collect(2, step_++);
  EXPECT_EQ(a->generation(), 1);  // G − 1 = 1 is not promoted by a generation 2 collection
  heap().Collect(4, step_++);
  EXPECT_EQ(a->generation(), 2);
  heap().Collect(4, step_++);
  EXPECT_EQ(a->generation(), 3);
  heap().Collect(4, step_++);
  EXPECT_EQ(a->generation(), 3);  // never promoted into the permanent generation
  RemoveGCRoot(a);
}

// A full collection moves generations 0..2 up at once: each rooted object keeps its count and ends in
// the root table of its new generation, also when the table it moves into still holds objects that stay.
TEST_F(GCHeapTest, PromotionMovesRootTablesWithTheirCounts) {
  std::vector<Node*> young, middle, old;
  for (int i = 0; i < 200; ++i) {
    young.push_back(new Node);
    AddGCRoot(young.back());
  }
  AddGCRoot(young[0]);  // counted twice
  for (int i = 0; i < 3; ++i) {
    old.push_back(new Node);
    AddGCRoot(old.back());
    heap().MoveToGeneration(old.back(), 2);
    middle.push_back(new Node);
    AddGCRoot(middle.back());
    heap().MoveToGeneration(middle.back(), 1);
  }
  heap().Collect(3, step_++);  // generation 2 stays; 1 -> 2 (into a table that holds objects); 0 -> 1
  for (Node* n : young) {
    EXPECT_EQ(n->generation(), 1);
    EXPECT_GT(heap().RootCount(n), 0);
  }
  for (Node* n : middle) EXPECT_EQ(n->generation(), 2);
  for (Node* n : old) EXPECT_EQ(n->generation(), 2);
  EXPECT_EQ(heap().generation(2).rooted_count, 6);
  EXPECT_EQ(heap().generation(1).rooted_count, 200);
  EXPECT_EQ(heap().generation(0).rooted_count, 0);
  EXPECT_EQ(heap().RootCount(young[0]), 2);
  EXPECT_EQ(heap().RootCount(young[1]), 1);

  // Unrooted, they die; the doubly rooted one only after its second removal.
  for (Node* n : young) RemoveGCRoot(n);
  for (Node* n : middle) RemoveGCRoot(n);
  for (Node* n : old) RemoveGCRoot(n);
  const int32_t before = heap().live_count();
  heap().Collect(4, step_++);
  EXPECT_EQ(heap().live_count(), before - 205);
  EXPECT_EQ(heap().RootCount(young[0]), 1);
  RemoveGCRoot(young[0]);
  heap().Collect(4, step_++);
  EXPECT_EQ(heap().live_count(), before - 206);
}

TEST_F(GCHeapTest, CompactionFillsHoles) {
  std::vector<Node*> keep;
  for (int i = 0; i < 40; ++i) {
    Node* n = new Node(i);
    if (i % 2) {
      AddGCRoot(n);
      keep.push_back(n);
    }
  }
  heap().Collect(2, step_++);
  std::set<int32_t> slots;
  for (Node* n : keep) slots.insert(n->slot());
  // 20 survivors packed into the 20 lowest slots they could reach.
  EXPECT_EQ(*slots.rbegin() - *slots.begin(), 19);
  for (Node* n : keep) {
    EXPECT_EQ(heap().ObjectAt(n->slot()), n);
    RemoveGCRoot(n);
  }
}

// Compaction moves survivors into lower slots: whether each is rooted or remembered goes with it, and the
// slots it leaves hold nothing of it. Rooted and remembered survivors live on, nodes born in the vacated
// slots die, the remembered sets are those promotion makes (generation 0's joins generation 1's), and a
// young node stored in the old owner afterwards survives a young collection through the owner alone.
TEST_F(GCHeapTest, RootsAndRememberedEntriesMoveWithCompactedObjects) {
  const int before = Node::alive;
  Node* owner = new Node(-1);
  heap().MakePermanent(owner);
  std::vector<Node*> rooted, remembered;
  for (int i = 0; i < 60; ++i) {
    Node* n = new Node(i);
    if (i % 3 == 1) {
      AddGCRoot(n);
      rooted.push_back(n);
    } else if (i % 3 == 2) {
      owner->Add(Word(n));
      remembered.push_back(n);
    }
  }
  std::vector<int32_t> old_slots;
  for (Node* n : rooted) old_slots.push_back(n->slot());
  heap().Collect(2, step_++);  // the garbage dies; survivors are packed and move up to generation 1
  EXPECT_EQ(Node::alive, before + 41);
  size_t moved = 0;
  for (size_t i = 0; i < rooted.size(); ++i) moved += rooted[i]->slot() != old_slots[i];
  EXPECT_GT(moved, 10u);
  EXPECT_EQ(heap().Stats().num_objects_in_generation[0], 0);
  EXPECT_EQ(heap().Stats().num_objects_in_generation[1], 21);  // the 20 promoted and the owner
  EXPECT_EQ(heap().Stats().num_objects_in_generation[2], 1);

  for (int i = 0; i < 60; ++i) new Node(100 + i);  // garbage, in the slots left behind among others
  Young();
  EXPECT_EQ(Node::alive, before + 41);
  Node* late = new Node(-2);
  owner->Add(Word(late));
  for (int i = 0; i < 10; ++i) new Node(200 + i);
  Young();
  EXPECT_EQ(Node::alive, before + 42);
  heap().Collect(1, step_++);
  heap().Collect(4, step_++);
  EXPECT_EQ(Node::alive, before + 42);
  for (Node* n : rooted) EXPECT_EQ(heap().ObjectAt(n->slot()), n);
  for (Node* n : remembered) EXPECT_EQ(heap().ObjectAt(n->slot()), n);
  EXPECT_EQ(heap().ObjectAt(late->slot()), late);

  for (Node* n : rooted) RemoveGCRoot(n);
  owner->children.clear();
  heap().Collect(4, step_++);
  EXPECT_EQ(Node::alive, before + 1);  // the owner is permanent
}

TEST_F(GCHeapTest, SlotsAreReusedLastReleasedFirst) {
  Node* a = new Node;
  Node* b = new Node;
  Node* c = new Node;
  AddGCRoot(a);
  const int32_t b_slot = b->slot(), c_slot = c->slot();
  heap().Collect(0, step_++);  // frees b, then c: c's slot is on top of the free-slot stack
  Node* d = new Node;
  Node* e = new Node;
  EXPECT_EQ(d->slot(), c_slot);
  EXPECT_EQ(e->slot(), b_slot);
  EXPECT_EQ(heap().ObjectAt(d->slot()), d);
  RemoveGCRoot(a);
}

TEST_F(GCHeapTest, ShutdownFreesEverythingAndLaterRootRemovalIsIgnored) {
  Node* n = new Node;
  AddGCRoot(n);
  AddGCRoot(n);
  const int before = Node::alive;
  GCHeap::Destroy(true);
  heap_ = nullptr;
  EXPECT_EQ(Node::alive, before - 1);
  RemoveGCRoot(n);  // no heap any more: does nothing
  heap_ = GCHeap::Create(0);  // for TearDown
}

// A node that throws from Trace once: the cycle stays in progress and the next step resumes it.
class Throwing : public TaggedInherit<Throwing, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "Throwing";
  void Trace(GCHeap& heap) override {
    if (throw_next) {
      throw_next = false;
      throw 1;
    }
    heap.MarkValue(child);
  }
  bool throw_next = true;
  ztval child = kUndefinedValue;
};

TEST_F(GCHeapTest, InterruptedCycleResumes) {
  auto* t = new Throwing;
  Node* child = new Node;
  t->child = Word(child);
  AddGCRoot(t);
  const int before = Node::alive;
  EXPECT_THROW(heap().Collect(0, step_), int);
  EXPECT_TRUE(heap().cycle_in_progress());
  const uint32_t cycle = heap().cycle_number();
  heap().Collect(3, step_);  // resumes generation 0's cycle rather than starting generation 3's
  EXPECT_FALSE(heap().cycle_in_progress());
  EXPECT_EQ(heap().cycle_number(), cycle);
  EXPECT_EQ(Node::alive, before);
  RemoveGCRoot(t);
}

// Random graphs against a reference reachability computation: after each collection exactly the nodes
// reachable from the roots are alive.
TEST_F(GCHeapTest, StressAgainstReferenceReachability) {
  std::mt19937 rng(2024);
  std::vector<std::pair<Node*, int>> live;  // every node not yet collected, with its id
  std::vector<int> deaths;
  Node::deaths = &deaths;
  std::map<Node*, int> roots;
  int next_id = 0;

  auto reachable = [&] {
    std::set<Node*> seen;
    std::vector<Node*> work;
    for (auto& [n, count] : roots) {
      if (count > 0 && seen.insert(n).second) work.push_back(n);
    }
    while (!work.empty()) {
      Node* n = work.back();
      work.pop_back();
      for (ztval v : n->children) {
        auto* c = static_cast<Node*>(static_cast<TracedGCBase*>(GetValuePointer(v)));
        if (seen.insert(c).second) work.push_back(c);
      }
    }
    return seen;
  };

  // About two million allocations in all.
  const int kRounds = 400;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < 10000; ++i) {
      const unsigned op = rng() % 10;
      if (op < 5 || live.empty()) {
        Node* n = new Node(next_id);
        live.emplace_back(n, next_id++);
        if (rng() % 8 == 0) {
          AddGCRoot(n);
          ++roots[n];
        }
      } else if (op < 8) {
        Node* owner = live[rng() % live.size()].first;
        Node* target = live[rng() % live.size()].first;
        if (owner->children.size() < 6) owner->Add(Word(target));
      } else if (op < 9) {
        Node* n = live[rng() % live.size()].first;
        if (!n->children.empty()) {
          n->children.erase(n->children.begin() + static_cast<long>(rng() % n->children.size()));
        }
      } else if (!roots.empty()) {
        auto it = roots.begin();
        std::advance(it, static_cast<long>(rng() % roots.size()));
        RemoveGCRoot(it->first);
        if (--it->second == 0) roots.erase(it);
      }
    }
    const std::set<Node*> expected = reachable();
    deaths.clear();
    RunFrameGC();
    // Whatever the scheduler picked, nothing reachable died, and a full collection leaves exactly the
    // reachable set.
    if (round % 5 == 4) heap().SelectGeneration(4);
    std::set<int> died(deaths.begin(), deaths.end());
    std::vector<std::pair<Node*, int>> still;
    for (const auto& [n, id] : live) {
      if (died.count(id)) {
        ASSERT_FALSE(expected.count(n)) << "reachable node " << id << " was freed";
      } else {
        still.emplace_back(n, id);
      }
    }
    live.swap(still);
    if (round % 5 == 4) {
      ASSERT_EQ(live.size(), expected.size());
    }
  }
  for (auto& [n, count] : roots) {
    for (int i = 0; i < count; ++i) RemoveGCRoot(n);
  }
  Node::deaths = nullptr;
}

// A node whose Trace throws the first time: it interrupts the cycle while the roots are being walked.
TEST_F(GCHeapTest, AnInterruptedRootWalkResumesFromEveryRootNotTakenYet) {
  struct Case {
    const char* name;
    int generation;      // collected
    bool thrower_rooted;  // else reached through a permanent owner, so walked before any root table
  };
  const Case cases[] = {
      {"generation 0, thrower in the remembered set", 0, false},
      {"generation 0, thrower among the roots", 0, true},
      {"generation 2, thrower behind a remembered owner", 2, false},
      {"generation 2, thrower among the roots of three generations", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = Node::alive;
    std::vector<Node*> roots;
    for (int i = 0; i < 300; ++i) {
      Node* n = new Node(i);
      n->Add(Word(new Node(1000 + i)));
      AddGCRoot(n);
      if (c.generation == 2) heap().MoveToGeneration(n, i % 3);
      roots.push_back(n);
    }
    for (int i = 0; i < 50; ++i) new Node(-1);  // garbage
    auto* thrower = new Throwing;
    thrower->child = Word(new Node(-2));
    Node* owner = nullptr;
    if (c.thrower_rooted) {
      AddGCRoot(thrower);
    } else {
      owner = new Node(-3);
      heap().MakePermanent(owner);
      owner->Add(MakePointerWord(ValueKind::TaggedNative, static_cast<TracedGCBase*>(thrower)));
    }

    EXPECT_THROW(heap().Collect(c.generation, step_), int);
    ASSERT_TRUE(heap().cycle_in_progress());
    heap().Collect(c.generation, step_++);
    ASSERT_FALSE(heap().cycle_in_progress());
    // Roots, their children, the thrower's child and the owner live; only the garbage died.
    EXPECT_EQ(Node::alive, before + 600 + 1 + (owner ? 1 : 0));
    for (Node* n : roots) {
      EXPECT_EQ(heap().ObjectAt(n->slot()), n);
      RemoveGCRoot(n);
    }
    if (c.thrower_rooted) RemoveGCRoot(thrower);
    if (owner) owner->children.clear();  // permanent: it stays until the heap goes
    heap().Collect(4, step_++);
    EXPECT_EQ(Node::alive, before + (owner ? 1 : 0));
  }
}

// A traced native that notes how many objects wait on the mark stack whenever it is traced.
class StackProbe : public TaggedInherit<StackProbe, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "StackProbe";
  void Trace(GCHeap& heap) override {
    *deepest = std::max(*deepest, heap.mark_stack_size());
    ++*traced;
    heap.MarkValue(child);
  }
  size_t* deepest = nullptr;
  int* traced = nullptr;
  ztval child = kUndefinedValue;
};

// Deep chains, wide objects, shared children and many roots: every reachable object is marked and counted
// once, the stack holds the edge of the walk rather than every root at once, and a large collection's
// stack is given back.
TEST_F(GCHeapTest, MarkingCountsEachObjectOnceAndKeepsTheStackSmall) {
  heap().Collect(0, step_++);
  const int32_t baseline = heap().generation(0).last_marked;
  const int before = Node::alive;

  // A chain of 100,000 whose every node is also reached from its predecessor's predecessor.
  std::vector<Node*> chain;
  for (int i = 0; i < 100000; ++i) chain.push_back(new Node(i));
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    chain[i]->Add(Word(chain[i + 1]));
    if (i + 2 < chain.size()) chain[i]->Add(Word(chain[i + 2]));
  }
  AddGCRoot(chain[0]);
  // One object holding 20,000, each held twice.
  Node* wide = new Node(-1);
  for (int i = 0; i < 20000; ++i) {
    Node* leaf = new Node(i);
    wide->Add(Word(leaf));
    wide->Add(Word(leaf));
  }
  AddGCRoot(wide);
  // 10,000 roots, each holding one child.
  size_t deepest = 0;
  int traced = 0;
  std::vector<StackProbe*> probes;
  for (int i = 0; i < 10000; ++i) {
    auto* probe = new StackProbe;
    probe->deepest = &deepest;
    probe->traced = &traced;
    probe->child = Word(new Node(i));
    AddGCRoot(probe);
    probes.push_back(probe);
  }
  for (int i = 0; i < 1000; ++i) new Node(-2);  // garbage

  heap().Collect(0, step_++);
  const int32_t reachable = 100000 + 1 + 20000 + 2 * 10000;
  EXPECT_EQ(heap().generation(0).last_marked, baseline + reachable);
  EXPECT_EQ(heap().generation(0).last_collected, 1000);
  EXPECT_EQ(Node::alive, before + 100000 + 1 + 20000 + 10000);
  // Each root is traced before the next is taken: a probe never sees the other roots waiting.
  EXPECT_EQ(traced, 10000);
  EXPECT_LT(deepest, 16u);
  EXPECT_EQ(heap().mark_stack_size(), 0u);
  EXPECT_LE(heap().mark_stack_capacity(), 1024u);

  RemoveGCRoot(chain[0]);
  RemoveGCRoot(wide);
  for (StackProbe* probe : probes) RemoveGCRoot(probe);
  heap().Collect(0, step_++);
  EXPECT_EQ(Node::alive, before);
}

// ---- Safe-point collections

// Stands for the interpreter's registers: the one word the root marker reports.
ztval g_register = kUndefinedValue;
void MarkRegister(GCHeap& heap) { heap.MarkValue(g_register); }

struct ScheduleFigures {
  int32_t frame_of_last_collection, reference_marked, reference_collected, last_marked, last_collected;
  float dead_ratio;
  int64_t traversal_time, objects_touched;
  int32_t gc_frame, generation_collected;
  bool operator==(const ScheduleFigures&) const = default;
};

ScheduleFigures FiguresOf(const GCHeap& heap) {
  const GCGeneration& young = heap.generation(0);
  const GCStats stats = heap.Stats();
  return {young.frame_of_last_collection, young.reference_marked, young.reference_collected, young.last_marked,
          young.last_collected, young.dead_ratio, stats.traversal_time, stats.objects_touched, stats.gc_frame,
          stats.generation_collected};
}

class SafePointTest : public GCHeapTest {
 protected:
  void SetUp() override {
    GCHeapTest::SetUp();
    heap().set_safe_point_root_marker(MarkRegister);
    heap().SelectGeneration(-1);  // one ordinary step, so the figures are not all initial
  }
  void TearDown() override {
    g_register = kUndefinedValue;
    GCHeapTest::TearDown();
  }
  // Text big enough to make a safe-point collection due.
  static ztval BigText() { return MakeStringValueFromStdString(std::string(9 << 20, 'z')); }
};

TEST_F(SafePointTest, FreesOnlyUnreachableQuietObjectsAndLeavesTheScheduleAlone) {
  Node* young = new Node;  // reached by nothing, yet kept with what it holds
  young->Add(MakeStringValueFromCString("held by a young node"));
  ZTLArray* held = NewZTLArray(0);  // the script language's arrays die quietly: kept only when reached
  held->Push(MakeStringValueFromCString("held by a register"));
  g_register = held->ToValue();
  NewZTLArray(0)->Push(MakeStringValueFromCString("in a dropped array"));
  MakeStringValueFromCString("garbage");
  BigText();
  ASSERT_TRUE(heap().SafePointCollectionDue());
  const int32_t live = heap().live_count();
  const int64_t bytes = heap().payload_bytes();
  const ScheduleFigures figures = FiguresOf(heap());
  const int nodes = Node::alive;

  SafePointScope scope;
  heap().EnterScriptFrames();
  CollectAtSafePointIfDue();
  heap().LeaveScriptFrames();

  EXPECT_EQ(heap().safe_point_collections(), 1);
  EXPECT_EQ(heap().live_count(), live - 4);
  EXPECT_LT(heap().payload_bytes(), bytes - (9 << 20));
  EXPECT_EQ(Node::alive, nodes);
  EXPECT_EQ(ValueAsString(young->children[0])->view(), "held by a young node");
  EXPECT_EQ(ValueAsString(held->GetElement(0))->view(), "held by a register");
  EXPECT_TRUE(FiguresOf(heap()) == figures);
  EXPECT_FALSE(heap().SafePointCollectionDue());
}

// Each row: whether a safe point may collect. Only the outermost script call under a scope may.
TEST_F(SafePointTest, CollectsOnlyInTheOutermostCallOfAScopeWithTheCollectorOn) {
  struct Case {
    const char* name;
    bool scope;
    int frames;          // interpreter loops running
    bool script_enabled;
    bool collects;
  };
  const Case cases[] = {
      {"outermost call under a scope", true, 1, true, true},
      {"no scope", false, 1, true, false},
      {"a nested call (native code below the loop)", true, 2, true, false},
      {"no script frame at all", true, 0, true, false},
      {"the script turned the collector off", true, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BigText();
    const int32_t before = heap().safe_point_collections();
    heap().set_script_enabled(c.script_enabled);
    {
      std::optional<SafePointScope> scope;
      if (c.scope) scope.emplace();
      for (int i = 0; i < c.frames; ++i) heap().EnterScriptFrames();
      // A scope made while script runs does not allow anything on its own.
      SafePointScope nested;
      heap().CollectAtSafePoint();
      for (int i = 0; i < c.frames; ++i) heap().LeaveScriptFrames();
    }
    heap().set_script_enabled(true);
    EXPECT_EQ(heap().safe_point_collections() - before, c.collects ? 1 : 0);
    heap().Collect(0, 0);  // clears the garbage and the pressure for the next row
  }
}

}  // namespace
}  // namespace zt

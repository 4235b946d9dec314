#include "objects/rtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace zt {
namespace {

struct Thing {
  int id;
};

using Tree = RTree<Thing*, float, float, 6, 2>;
using Rect = Tree::Rect;
using Segment = Tree::Segment;
using Node = Tree::Node;

bool SameRect(const Rect& a, const Rect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

Rect UnitAt(float x) { return {x, 0, x + 1, 1}; }

// Everything the walk reports, in walk order.
std::vector<Thing*> Hits(const Tree& tree, const Rect& query) {
  std::vector<Thing*> hits;
  int counter = 0;
  EXPECT_TRUE(tree.Search(query, counter, [&](Thing* t) {
    hits.push_back(t);
    return true;
  }));
  EXPECT_EQ(counter, static_cast<int>(hits.size()));
  return hits;
}

std::vector<Thing*> SegmentHits(const Tree& tree, const Segment& segment) {
  std::vector<Thing*> hits;
  int counter = 0;
  EXPECT_TRUE(tree.SearchSegment(segment, counter, [&](Thing* t) {
    hits.push_back(t);
    return true;
  }));
  EXPECT_EQ(counter, static_cast<int>(hits.size()));
  return hits;
}

const Rect kEverything{-1e9f, -1e9f, 1e9f, 1e9f};

// Walks the whole tree, checks the structural invariants and collects the leaf entries.
struct TreeShape {
  std::vector<std::pair<Thing*, Rect>> entries;
  int nodes = 0;
};

void CheckNode(const Node* node, bool is_root, TreeShape* shape) {
  ++shape->nodes;
  ASSERT_GE(node->count, is_root ? 0 : 2);
  ASSERT_LE(node->count, 6);
  ASSERT_GE(node->level, 0);
  for (int i = 0; i < node->count; ++i) {
    if (node->IsLeaf()) {
      shape->entries.push_back({static_cast<Thing*>(node->slot[i].data), node->rect[i]});
      continue;
    }
    const Node* child = node->slot[i].child;
    ASSERT_EQ(child->level, node->level - 1);
    ASSERT_GT(child->count, 0);
    // An internal rectangle is exactly the cover of its child, not merely a bound.
    Rect cover = child->rect[0];
    for (int j = 1; j < child->count; ++j) cover = Tree::Union(cover, child->rect[j]);
    ASSERT_TRUE(SameRect(cover, node->rect[i])) << "level " << node->level << " slot " << i;
    CheckNode(child, false, shape);
  }
}

TreeShape CheckTree(const Tree& tree) {
  TreeShape shape;
  CheckNode(tree.Root(), true, &shape);
  EXPECT_EQ(shape.nodes, tree.NodesInUse()) << "a node left the tree without going back to the pool";
  return shape;
}

std::vector<Thing*> MakeThings(int n) {
  std::vector<Thing*> things;
  for (int i = 0; i < n; ++i) things.push_back(new Thing{i});
  return things;
}

struct ThingsOwner {
  explicit ThingsOwner(int n) : things(MakeThings(n)) {}
  ~ThingsOwner() {
    for (Thing* t : things) delete t;
  }
  Thing* operator[](int i) const { return things[i]; }
  std::vector<Thing*> things;
};

TEST(RTree, EmptyTreeFindsNothingAndRemovesNothing) {
  Tree tree;
  ThingsOwner t(1);
  int counter = 0;
  int calls = 0;
  EXPECT_TRUE(tree.Search(kEverything, counter, [&](Thing*) { return ++calls, false; }));
  EXPECT_TRUE(tree.SearchSegment({-100, 0, 200, 0}, counter, nullptr, nullptr));
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(tree.Remove(UnitAt(0), t[0]), 1);
  EXPECT_EQ(tree.RootLevel(), 0);
  EXPECT_EQ(tree.Root()->count, 0);
  EXPECT_EQ(tree.NodesInUse(), 1);
}

struct SplitCase {
  const char* name;
  float xs[7];  // unit squares [x, x + 1] × [0, 1], inserted in this order
  std::vector<int> old_leaf;  // entries left in the split node, in slot order
  std::vector<int> new_leaf;
};

// Worked by hand from the quadratic split.
// - Seeds tie: pairs (0, 4) and (4, 6) both waste 9 (entry 6 copies entry 0); the first pair seeds, so
//   entry 0 stays in the old node. Entry 6 (no growth in group 0) joins it first. Then entries 1 and 5 tie
//   at strength 6; 5 prefers group 1, which holds fewer, so 5 goes first; then 1 joins group 0 and 2
//   (tied with 3 at strength 2, counts 3 and 2) joins group 1. Had ties gone to the lower index, 1 would
//   have gone before 5 and 2 would have ended in group 0.
// - Fill-up: the outlier seeds group 1, entries 1-4 join group 0 one by one; with 5 entries there, the
//   last one (x 5) must go to group 1 even though it lies beside group 0.
const SplitCase kSplitCases[] = {
    {"ties", {2, 4, 8, 6, 12, 10, 2}, {0, 1, 3, 6}, {2, 4, 5}},
    {"fill_up", {0, 1, 2, 3, 4, 5, 100}, {0, 1, 2, 3, 4}, {5, 6}},
};

TEST(RTree, SeventhInsertSplitsLeafQuadratically) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    ThingsOwner t(7);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(tree.Insert(UnitAt(c.xs[i]), t[i]));
    EXPECT_EQ(tree.RootLevel(), 0);
    EXPECT_TRUE(tree.Insert(UnitAt(c.xs[6]), t[6]));
    ASSERT_EQ(tree.RootLevel(), 1);
    const Node* root = tree.Root();
    ASSERT_EQ(root->count, 2);
    CheckTree(tree);
    const std::vector<int>* want[2] = {&c.old_leaf, &c.new_leaf};
    std::vector<Thing*> walk_order;
    for (int leaf = 0; leaf < 2; ++leaf) {
      const Node* node = root->slot[leaf].child;
      ASSERT_EQ(node->count, static_cast<int>(want[leaf]->size()));
      for (int i = 0; i < node->count; ++i) {
        EXPECT_EQ(node->slot[i].data, t[(*want[leaf])[i]]) << "leaf " << leaf << " slot " << i;
        walk_order.push_back(t[(*want[leaf])[i]]);
      }
    }
    // The old node keeps its place as the first root branch, and searches report depth first.
    EXPECT_EQ(Hits(tree, kEverything), walk_order);
  }
}

TEST(RTree, InsertDescendsWhereGrowthIsLeastThenAreaIsSmallest) {
  // Split worked by hand: the outlier at x 0 seeds group 0 and entries 5, 4, 3, 2 fill group 1 up to 5, so
  // entry 1 (x 95) joins group 0. Root branches: [0, 96] × [0, 1] (area 96), then [96, 101] × [0, 1]
  // (area 5).
  const float xs[7] = {0, 95, 96, 97, 98, 99, 100};
  struct Row {
    const char* name;
    Rect rect;
    int branch;
  };
  const Row rows[] = {
      // Branch 0 does not grow; branch 1 would grow by 56.
      {"inside the big branch only", {40, 0, 41, 1}, 0},
      {"on the shared edge: no growth either way, the smaller area wins", {96, 0.5f, 96, 0.5f}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Tree tree;
    ThingsOwner t(8);
    for (int i = 0; i < 7; ++i) tree.Insert(UnitAt(xs[i]), t[i]);
    ASSERT_EQ(tree.RootLevel(), 1);
    ASSERT_EQ(tree.Root()->slot[0].child->count, 2);
    ASSERT_TRUE(SameRect(tree.Root()->rect[1], Rect{96, 0, 101, 1}));
    EXPECT_FALSE(tree.Insert(row.rect, t[7]));
    const Node* leaf = tree.Root()->slot[row.branch].child;
    EXPECT_EQ(leaf->slot[leaf->count - 1].data, t[7]);
  }
}

TEST(RTree, RootGrowsALevelWhenItsSplitReachesTheTop) {
  Tree tree;
  ThingsOwner t(200);
  int root_splits = 0;
  for (int i = 0; i < 200; ++i) {
    const float x = float(i % 20);
    const float y = float(i / 20);
    root_splits += tree.Insert({x, y, x + 0.5f, y + 0.5f}, t[i]);
  }
  EXPECT_EQ(root_splits, tree.RootLevel());
  EXPECT_GE(tree.RootLevel(), 2);
  EXPECT_EQ(CheckTree(tree).entries.size(), 200u);
}

TEST(RTree, TouchingAndDegenerateRectanglesAreFound) {
  // A query box [10, 20] × [10, 20] against entries around it.
  const Rect query{10, 10, 20, 20};
  const float below_10 = std::nextafter(10.0f, 0.0f);
  const float above_20 = std::nextafter(20.0f, 100.0f);
  struct Row {
    const char* name;
    Rect rect;
    bool found;
  };
  const Row rows[] = {
      {"shares the left edge", {0, 12, 10, 15}, true},
      {"shares the bottom edge", {12, 20, 15, 30}, true},
      {"shares the top-left corner", {0, 0, 10, 10}, true},
      {"shares the bottom-right corner", {20, 20, 30, 30}, true},
      {"inside", {12, 12, 13, 13}, true},
      {"encloses", {0, 0, 30, 30}, true},
      {"zero-width line on the right edge", {20, 0, 20, 40}, true},
      {"point on the top edge", {15, 10, 15, 10}, true},
      {"point inside", {11, 19, 11, 19}, true},
      {"one step left of the left edge", {0, 12, below_10, 15}, false},
      {"one step below the bottom edge", {12, above_20, 15, 30}, false},
      {"point one step off a corner", {above_20, above_20, above_20, above_20}, false},
  };
  Tree tree;
  ThingsOwner t(static_cast<int>(std::size(rows)));
  // Filler far away so that the rows sit in a tree with internal nodes.
  ThingsOwner filler(40);
  for (int i = 0; i < 40; ++i) tree.Insert({1000.0f + i, 1000, 1001.0f + i, 1001}, filler[i]);
  for (size_t i = 0; i < std::size(rows); ++i) tree.Insert(rows[i].rect, t[static_cast<int>(i)]);
  ASSERT_GE(tree.RootLevel(), 1);
  const std::vector<Thing*> hits = Hits(tree, query);
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    const bool found = std::find(hits.begin(), hits.end(), t[static_cast<int>(i)]) != hits.end();
    EXPECT_EQ(found, rows[i].found);
    // Every entry, degenerate ones included, is found by a query that is exactly its own box.
    const std::vector<Thing*> own = Hits(tree, rows[i].rect);
    EXPECT_NE(std::find(own.begin(), own.end(), t[static_cast<int>(i)]), own.end());
  }
}

TEST(RTree, VisitorStopsTheWholeSearch) {
  Tree tree;
  ThingsOwner t(50);
  for (int i = 0; i < 50; ++i) tree.Insert(UnitAt(float(i * 2)), t[i]);
  ASSERT_GE(tree.RootLevel(), 1);
  const std::vector<Thing*> all = Hits(tree, kEverything);
  ASSERT_EQ(all.size(), 50u);

  for (int stop_at : {1, 2, 7, 50}) {
    SCOPED_TRACE(stop_at);
    std::vector<Thing*> seen;
    int counter = 0;
    const bool finished = tree.Search(kEverything, counter, [&](Thing* thing) {
      seen.push_back(thing);
      return static_cast<int>(seen.size()) < stop_at;
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(counter, stop_at);
    EXPECT_EQ(seen, std::vector<Thing*>(all.begin(), all.begin() + stop_at));
  }

  // Function-pointer visitors with a context, and a search without a visitor, which only counts (on top of
  // what the counter held).
  struct Ctx {
    int calls = 0;
  } ctx;
  int counter = 0;
  auto stop_first = [](Thing*, void* context) { return ++static_cast<Ctx*>(context)->calls, false; };
  EXPECT_FALSE(tree.Search(kEverything, counter, stop_first, &ctx));
  EXPECT_EQ(ctx.calls, 1);
  EXPECT_EQ(counter, 1);
  EXPECT_FALSE(tree.SearchSegment({-10, 0.5f, 200, 0}, counter, stop_first, &ctx));
  EXPECT_EQ(ctx.calls, 2);
  EXPECT_EQ(counter, 2);
  counter = 5;
  EXPECT_TRUE(tree.Search({0, 0, 10, 1}, counter, nullptr, nullptr));
  EXPECT_EQ(counter, 5 + 6);  // x 0, 2, 4, 6, 8, 10
}

TEST(RTree, SegmentTestReachesOneUnitPastTheMaximum) {
  // Box [0, 10] × [0, 10]; worked by hand.
  const Rect box{0, 0, 10, 10};
  struct Row {
    const char* name;
    Segment segment;
    bool found;
  };
  const Row rows[] = {
      {"horizontal starting half a unit right of max x", {10.5f, 5, 5, 0}, true},
      {"horizontal starting one unit right of max x", {11, 5, 5, 0}, false},
      {"horizontal half a unit below max y", {-5, 10.5f, 20, 0}, true},
      {"horizontal one unit below max y", {-5, 11, 20, 0}, false},
      {"horizontal half a unit above min y", {-5, -0.5f, 20, 0}, false},
      {"ending exactly on min x", {-5, 5, 5, 0}, true},
      {"ending half a unit before min x", {-5, 5, 4.5f, 0}, false},
      {"diagonal through the box", {-5, -5, 20, 20}, true},
      {"diagonal whose bounds overlap but line misses", {-10, 5, 15, 20}, false},
      {"vertical through the box", {9.5f, -5, 0, 20}, true},
      {"point in the corner slack", {10.5f, 10.5f, 0, 0}, true},
      {"point one unit past max x", {11, 5, 0, 0}, false},
      // Past max x the end is clipped back to max x, extrapolating the line behind the start, so only the
      // start decides: a vertical segment in the slack counts when it starts within the y range.
      {"vertical in the slack starting inside", {10.5f, 5, 0, 20}, true},
      {"vertical in the slack starting above", {10.5f, -5, 0, 20}, false},
      {"slanted in the slack starting above", {10.5f, -5, 0.25f, 20}, false},
      {"slanted upwards in the slack starting inside", {10.5f, 9, 3, -20}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Tree::SegmentOverlaps(row.segment, box), row.found);
    // The same through a tree whose root is internal: the walk applies the test at every level.
    Tree tree;
    ThingsOwner t(20);
    tree.Insert(box, t[0]);
    for (int i = 1; i < 20; ++i) tree.Insert({500.0f + i, 500, 501.0f + i, 501}, t[i]);
    ASSERT_GE(tree.RootLevel(), 1);
    const std::vector<Thing*> hits = SegmentHits(tree, row.segment);
    EXPECT_EQ(hits.size(), row.found ? 1u : 0u);
  }
}

// Builds the "ties" split of kSplitCases: old leaf {0, 1, 3, 6} (x 2, 4, 6, 2), new leaf {2, 4, 5}
// (x 8, 12, 10).
void BuildTiesTree(Tree* tree, const ThingsOwner& t) {
  const float xs[7] = {2, 4, 8, 6, 12, 10, 2};
  for (int i = 0; i < 7; ++i) tree->Insert(UnitAt(xs[i]), t[i]);
  ASSERT_EQ(tree->RootLevel(), 1);
}

TEST(RTree, RemovalReinsertsOrphansAndCollapsesTheRoot) {
  Tree tree;
  ThingsOwner t(7);
  BuildTiesTree(&tree, t);
  ASSERT_EQ(tree.NodesInUse(), 3);

  // The new leaf keeps 2 entries: its cover shrinks to [8, 11].
  EXPECT_EQ(tree.Remove(UnitAt(12), t[4]), 0);
  EXPECT_TRUE(SameRect(tree.Root()->rect[1], Rect{8, 0, 11, 1}));
  CheckTree(tree);

  // Down to one entry, the leaf is dissolved: entry 5 goes back in beside the old leaf's entries, the root
  // is left with one branch and that leaf becomes the root.
  EXPECT_EQ(tree.Remove(UnitAt(8), t[2]), 0);
  ASSERT_EQ(tree.RootLevel(), 0);
  ASSERT_EQ(tree.Root()->count, 5);
  const Thing* want[5] = {t[0], t[1], t[3], t[6], t[5]};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tree.Root()->slot[i].data, want[i]) << i;
  EXPECT_EQ(tree.NodesInUse(), 1);
  EXPECT_EQ(Hits(tree, UnitAt(10)), std::vector<Thing*>{t[5]});
}

TEST(RTree, RemovalThatMissesChangesNothing) {
  Tree tree;
  ThingsOwner t(8);
  BuildTiesTree(&tree, t);
  const TreeShape before = CheckTree(tree);
  auto unchanged = [&] {
    const TreeShape after = CheckTree(tree);
    ASSERT_EQ(after.entries.size(), before.entries.size());
    for (size_t i = 0; i < before.entries.size(); ++i) {
      EXPECT_EQ(after.entries[i].first, before.entries[i].first);
      EXPECT_TRUE(SameRect(after.entries[i].second, before.entries[i].second));
    }
  };

  EXPECT_EQ(tree.Remove(UnitAt(4), t[7]), 1) << "never inserted";
  unchanged();
  // Entry 2 (x 8) sits under the root branch [8, 13]; a rectangle that overlaps neither branch misses it.
  EXPECT_EQ(tree.Remove({7.25f, 0, 7.75f, 1}, t[2]), 1);
  unchanged();
  // Leaves match by pointer alone: a rectangle that reaches the right leaf finds entry 2 even though it
  // does not overlap the entry's own box, and the root's cover reaches every entry.
  // An exact removal follows only branches that contain the rectangle, which must be the entry's own box:
  // one that overlaps the branch [8, 13] but reaches past it finds nothing.
  EXPECT_EQ(tree.RemoveExact({12.5f, 0.5f, 13.5f, 0.5f}, t[2]), 1);
  unchanged();
  EXPECT_EQ(tree.Remove({12.5f, 0.5f, 12.5f, 0.5f}, t[2]), 0);
  EXPECT_EQ(tree.Remove(tree.RootCover(), t[3]), 0);
  EXPECT_EQ(CheckTree(tree).entries.size(), 5u);
  EXPECT_EQ(tree.RemoveExact(UnitAt(12), t[4]), 0);
  EXPECT_EQ(CheckTree(tree).entries.size(), 4u);

  // With a leaf root nothing steers the descent, so any rectangle finds the pointer.
  Tree small;
  small.Insert(UnitAt(0), t[0]);
  small.Insert(UnitAt(5), t[1]);
  EXPECT_EQ(small.Remove({100, 100, 101, 101}, t[1]), 0);
  EXPECT_EQ(Hits(small, kEverything), std::vector<Thing*>{t[0]});
}

TEST(RTree, PoolGrowsByBlocksAndRecyclesNodes) {
  Tree tree(4);  // tiny blocks, so that growth shows after a few splits
  ThingsOwner t(300);
  std::vector<Rect> rects;
  for (int i = 0; i < 300; ++i) {
    const float x = float(i % 17) * 3;
    const float y = float(i / 17) * 3;
    rects.push_back({x, y, x + 2, y + 2});
  }
  for (int i = 0; i < 300; ++i) tree.Insert(rects[i], t[i]);
  const int blocks = tree.PoolBlockCount();
  const int nodes = tree.NodesInUse();
  EXPECT_EQ(blocks, (nodes + 3) / 4) << "a new block is taken only when the newest one is used up";

  for (int i = 0; i < 300; ++i) ASSERT_EQ(tree.Remove(rects[i], t[i]), 0) << i;
  EXPECT_EQ(tree.NodesInUse(), 1);
  EXPECT_EQ(tree.Root()->count, 0);
  for (int i = 0; i < 300; ++i) tree.Insert(rects[i], t[i]);
  EXPECT_EQ(tree.PoolBlockCount(), blocks) << "freed nodes are reused before new blocks";
  EXPECT_EQ(CheckTree(tree).entries.size(), 300u);
}

TEST(RTree, InfiniteAreasStillSplitAndSearch) {
  // Areas overflow to infinity and the growth differences become NaN; the split must still end with valid
  // groups and every entry must stay reachable.
  const float big = std::numeric_limits<float>::max();
  Tree tree;
  ThingsOwner t(30);
  std::vector<Rect> rects;
  for (int i = 0; i < 30; ++i) {
    const float f = float(i);
    rects.push_back(i % 2 ? Rect{-big, -big, big, big} : Rect{-big / 2 + f, f, big / 2, f + 1});
    tree.Insert(rects.back(), t[i]);
  }
  EXPECT_EQ(CheckTree(tree).entries.size(), 30u);
  EXPECT_EQ(Hits(tree, {0, 0, 1, 1}).size(), 16u);  // all odd entries, and even entry 0 (y [0, 1])
  for (int i = 0; i < 30; ++i) ASSERT_EQ(tree.Remove(rects[i], t[i]), 0) << i;
  EXPECT_EQ(CheckTree(tree).entries.size(), 0u);
}

// Thousands of inserts, removals and searches against a plain list scanned linearly.
struct Oracle {
  struct Entry {
    Thing* thing;
    Rect rect;
  };
  std::vector<Entry> entries;

  static bool Overlaps(const Rect& q, const Rect& b) {
    return !(b.max_x < q.min_x || q.max_x < b.min_x || b.max_y < q.min_y || q.max_y < b.min_y);
  }
  std::vector<Thing*> Search(const Rect& q) const {
    std::vector<Thing*> out;
    for (const Entry& e : entries) {
      if (Overlaps(q, e.rect)) out.push_back(e.thing);
    }
    return out;
  }
  std::vector<Thing*> SearchSegment(const Segment& s) const {
    std::vector<Thing*> out;
    for (const Entry& e : entries) {
      if (Tree::SegmentOverlaps(s, e.rect)) out.push_back(e.thing);
    }
    return out;
  }
};

std::vector<Thing*> Sorted(std::vector<Thing*> v) {
  std::sort(v.begin(), v.end(), [](Thing* a, Thing* b) { return a->id < b->id; });
  return v;
}

// Coordinates on a coarse integer grid make touching edges and duplicates common; every fourth rectangle
// gets fractional corners and every tenth is degenerate.
Rect RandomRect(std::mt19937& rng, float world) {
  std::uniform_int_distribution<int> coord(0, static_cast<int>(world));
  std::uniform_int_distribution<int> size(0, 12);
  std::uniform_real_distribution<float> frac(0, 1);
  const int kind = static_cast<int>(rng() % 20);
  float x = float(coord(rng));
  float y = float(coord(rng));
  float w = float(size(rng));
  float h = float(size(rng));
  if (kind < 5) {
    x += frac(rng);
    y += frac(rng);
    w *= frac(rng);
    h *= frac(rng);
  } else if (kind < 7) {
    (kind == 5 ? w : h) = 0;
  }
  return {x, y, x + w, y + h};
}

Segment RandomSegment(std::mt19937& rng, float world) {
  std::uniform_int_distribution<int> coord(0, static_cast<int>(world));
  std::uniform_int_distribution<int> span(-40, 40);
  const int kind = static_cast<int>(rng() % 4);
  const float x = float(coord(rng)) + (kind == 0 ? 0.5f : 0);
  const float y = float(coord(rng));
  float dx = float(std::abs(span(rng)));
  float dy = float(span(rng));
  if (kind == 1) dx = 0;
  if (kind == 2) dy = 0;
  return {x, y, dx, dy};
}

// The walk tests every cover on the way down, and the segment test clips the end from the already clipped
// start, so the same line is rounded differently against a box and against its cover. An entry whose
// answer sits within rounding of the box's edge can pass alone and fail through its cover; such an entry
// flips when the box moves by a hair either way. Nothing else may differ from the scan.
bool OnSlackEdge(const Segment& s, const Rect& r) {
  const float e = 1e-3f;
  return Tree::SegmentOverlaps(s, {r.min_x - e, r.min_y - e, r.max_x + e, r.max_y + e}) &&
         !Tree::SegmentOverlaps(s, {r.min_x + e, r.min_y + e, r.max_x - e, r.max_y - e});
}

TEST(RTree, RandomOperationsMatchALinearScan) {
  int edge_misses = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const float world = seed % 3 == 0 ? 40.0f : 200.0f;  // every third run packs entries densely
    ThingsOwner things(600);
    std::vector<int> free_ids;
    for (int i = 599; i >= 0; --i) free_ids.push_back(i);
    Tree tree;
    Oracle oracle;
    int max_level = 0;

    for (int step = 0; step < 6000; ++step) {
      const int op = static_cast<int>(rng() % 100);
      const bool grow = step < 3000;  // first fill the tree, then let it drain
      if (op < (grow ? 45 : 20) && !free_ids.empty()) {
        Thing* thing = things[free_ids.back()];
        free_ids.pop_back();
        const Rect rect = RandomRect(rng, world);
        tree.Insert(rect, thing);
        oracle.entries.push_back({thing, rect});
      } else if (op < 60 && !oracle.entries.empty()) {
        const size_t k = rng() % oracle.entries.size();
        const Oracle::Entry e = oracle.entries[k];
        // Every other removal descends only the branches that contain the entry's own box.
        ASSERT_EQ(step % 2 == 0 ? tree.Remove(e.rect, e.thing) : tree.RemoveExact(e.rect, e.thing), 0)
            << "step " << step;
        oracle.entries.erase(oracle.entries.begin() + static_cast<ptrdiff_t>(k));
        free_ids.push_back(e.thing->id);
      } else if (op < 63 && !free_ids.empty()) {
        ASSERT_EQ(tree.Remove(RandomRect(rng, world), things[free_ids.back()]), 1) << "step " << step;
      } else if (op < 85) {
        const Rect q = RandomRect(rng, world);
        ASSERT_EQ(Sorted(Hits(tree, q)), Sorted(oracle.Search(q))) << "step " << step;
      } else {
        const Segment s = RandomSegment(rng, world);
        const std::vector<Thing*> hits = Sorted(SegmentHits(tree, s));
        const std::vector<Thing*> want = Sorted(oracle.SearchSegment(s));
        std::vector<Thing*> missed;
        std::set_difference(want.begin(), want.end(), hits.begin(), hits.end(), std::back_inserter(missed),
                            [](Thing* a, Thing* b) { return a->id < b->id; });
        ASSERT_EQ(hits.size() + missed.size(), want.size()) << "step " << step << ": a hit the scan rejects";
        for (Thing* thing : missed) {
          const auto e = std::find_if(oracle.entries.begin(), oracle.entries.end(),
                                      [&](const Oracle::Entry& x) { return x.thing == thing; });
          ASSERT_TRUE(OnSlackEdge(s, e->rect))
              << "step " << step << " segment " << s.x0 << "," << s.y0 << " +" << s.dx << "," << s.dy;
          ++edge_misses;
        }
      }
      max_level = std::max(max_level, tree.RootLevel());
      if (step % 97 == 0) {
        const TreeShape shape = CheckTree(tree);
        ASSERT_EQ(shape.entries.size(), oracle.entries.size()) << "step " << step;
      }
    }
    EXPECT_GE(max_level, 3) << "the run should have grown a deep tree";
    // Drain: every remaining entry is removed under its own box, and the root collapses back to a leaf.
    for (const Oracle::Entry& e : oracle.entries) ASSERT_EQ(tree.RemoveExact(e.rect, e.thing), 0);
    EXPECT_EQ(tree.RootLevel(), 0);
    EXPECT_EQ(tree.Root()->count, 0);
    EXPECT_EQ(tree.NodesInUse(), 1);
  }
  // A handful at most; many would mean the covers are wrong rather than rounded.
  EXPECT_LE(edge_misses, 10);
}

}  // namespace
}  // namespace zt

// RTree: the two-dimensional R-tree over the bounding boxes of colliding instances (Guttman's tree with the
// quadratic split, 6 to 2 branches per node, areas as the cost, removal by condensing and reinsertion).
//
// The algorithms live once in RTreeBase over untyped data pointers; RTree<T*, float, float, 6, 2> is the
// typed face the collision code uses. The tree stores each data pointer beside its rectangle and never
// dereferences it. Searches walk depth first, branches in slot order, so hits are reported in that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace zt {

class RTreeBase {
 public:
  static constexpr int kMaxNodes = 6;
  static constexpr int kMinNodes = 2;
  // Bounds the orphans of one removal: at most one per level below the root, and a root at level 64 would
  // sit over more than 2^64 entries.
  static constexpr int kMaxHeight = 64;

  // Normalised by the caller: min ≤ max on both axes. Edges are inclusive.
  struct Rect {
    float min_x, min_y, max_x, max_y;
  };

  // A segment from (x0, y0) to (x0 + dx, y0 + dy); dx ≥ 0 (callers start at the end with the smaller x).
  struct Segment {
    float x0, y0, dx, dy;
  };

  struct Node;

  // What Insert hands around: a leaf entry (child null) or a subtree (data null).
  struct Branch {
    Rect rect;
    Node* child;
    void* data;
  };

  // 152 bytes: the counts and all six rectangles come first (104 bytes), so a search's overlap tests read
  // them in one run, and the pointers follow. A leaf's data and an internal node's child share a slot; the
  // level says which is live (data at level 0). Slots 0..count − 1 are used, with no holes. Nodes are
  // packed rather than padded to 192 bytes on cache-line boundaries: at 100k entries the smaller tree
  // keeps more of itself in cache, and searches and updates measured 5-10% faster so.
  struct Node {
    int32_t count;
    int32_t level;
    Rect rect[kMaxNodes];
    union Slot {
      Node* child;
      void* data;
    } slot[kMaxNodes];

    bool IsLeaf() const { return level == 0; }
  };
  static_assert(sizeof(Node) == 152);
  static_assert(offsetof(Node, slot) == 104);

  // Nodes come from zero-filled blocks of `block_size` nodes and are recycled through a free list; blocks
  // go back only when the tree is destroyed, so steady insertion and removal allocate nothing.
  struct NodePool {
    int32_t block_size = 0;
    Node** blocks = nullptr;
    int32_t block_count = 0;
    int32_t used_in_newest = 0;
    Node* free_head = nullptr;  // a free node keeps the next one in its first bytes
  };

  // Working record of one split: the full node's branches plus the one that overflowed it.
  struct PartitionVars {
    static constexpr int kTotal = kMaxNodes + 1;
    int partition[kTotal];  // −1 not taken yet, else the group 0 or 1
    int total;
    int min_fill;
    int count[2];
    Rect cover[2];
    float area[2];
    Branch branch_buf[kTotal];
    int branch_count;
    Rect cover_split;
    float cover_split_area;
  };

  RTreeBase(const RTreeBase&) = delete;
  RTreeBase& operator=(const RTreeBase&) = delete;

  const Node* Root() const { return root_; }
  int RootLevel() const { return root_->level; }
  // The union of the root's rectangles, which reaches every entry; all zero for an empty tree.
  Rect RootCover() const;

  // Diagnostics: blocks taken so far, and nodes handed out and not returned.
  int PoolBlockCount() const { return pool_.block_count; }
  int NodesInUse() const;

  static float Area(const Rect& r) { return (r.max_x - r.min_x) * (r.max_y - r.min_y); }

  static Rect Union(const Rect& a, const Rect& b) {
    return {a.min_x < b.min_x ? a.min_x : b.min_x, a.min_y < b.min_y ? a.min_y : b.min_y,
            a.max_x > b.max_x ? a.max_x : b.max_x, a.max_y > b.max_y ? a.max_y : b.max_y};
  }

  // Inclusive on every edge: rectangles that only touch overlap.
  static bool Overlap(const Rect& q, const Rect& b) {
    return q.min_x <= b.max_x && b.min_x <= q.max_x && q.min_y <= b.max_y && b.min_y <= q.max_y;
  }
  // Whether b holds all of q.
  static bool Contains(const Rect& b, const Rect& q) {
    return b.min_x <= q.min_x && q.max_x <= b.max_x && b.min_y <= q.min_y && q.max_y <= b.max_y;
  }

  // The segment test of SearchSegment. The box reaches one unit past its maximum on both axes in the
  // rejection test and on y in the final one. A start inside that slack on x lies past max x, so clipping
  // the end back to max x extrapolates the line behind the start; for a vertical segment there the
  // division goes to ±infinity (or NaN for a single point), which is the limit of the slanted case and
  // leaves the answer to the start point alone.
  static bool SegmentOverlaps(const Segment& s, const Rect& b) {
    static_assert(std::numeric_limits<float>::is_iec559);
    float x0 = s.x0;
    float y0 = s.y0;
    float x1 = s.x0 + s.dx;
    float y1 = s.y0 + s.dy;
    if (!(x0 < b.max_x + 1 && b.min_x <= x1)) return false;
    const float low_y = y0 < y1 ? y0 : y1;
    const float high_y = y0 < y1 ? y1 : y0;
    if (!(low_y < b.max_y + 1 && b.min_y <= high_y)) return false;
    if (x0 < b.min_x) {
      y0 = y0 + (y1 - y0) * (b.min_x - x0) / (x1 - x0);
      x0 = b.min_x;
    }
    if (b.max_x < x1) {
      y1 = y1 + (y1 - y0) * (b.max_x - x1) / (x1 - x0);
      x1 = b.max_x;
    }
    return (b.min_y <= y0 || b.min_y <= y1) && (y0 < b.max_y + 1 || y1 < b.max_y + 1);
  }

 protected:
  explicit RTreeBase(int block_size);
  virtual ~RTreeBase();

  // Inserts a leaf entry at level 0, or a subtree's branch at its parent's level while condensing. True when
  // the root was split; *root then holds the new root. A level above the root's is dropped silently.
  bool Insert(const Branch& branch, Node** root, int level);

  // Removes the entry holding `data`, descending only branches that overlap `rect` (that contain it, when
  // `rect` is the entry's own rectangle and `exact` says so): 0 when it was removed, 1 when it was not found
  // (then nothing changed).
  int Remove(const Rect& rect, void* data, Node** root, bool exact = false);

  // Visits, in walk order, every leaf entry that `test(query, entry rect)` accepts: the counter goes up,
  // then visit(data) runs; a false from the visitor stops the whole walk and makes the result false.
  // Allocates nothing.
  template <class Query, class Test, class Visit>
  static bool Walk(const Node* node, const Query& query, Test test, int& counter, Visit& visit) {
    if (!node->IsLeaf()) {
      for (int i = 0; i < node->count; ++i) {
        if (test(query, node->rect[i]) && !Walk(node->slot[i].child, query, test, counter, visit)) {
          return false;
        }
      }
      return true;
    }
    for (int i = 0; i < node->count; ++i) {
      if (test(query, node->rect[i])) {
        ++counter;
        if (!visit(node->slot[i].data)) return false;
      }
    }
    return true;
  }

  Node* root_;

 private:
  struct ReinsertList {
    Node* nodes[kMaxHeight];
    int count = 0;
  };

  Node* AllocNode();
  void FreeNode(Node* node);

  bool InsertRec(const Branch& branch, Node* node, Node** new_node, int level);
  bool AddBranch(const Branch& branch, Node* node, Node** new_node);
  static int PickBranch(const Rect& rect, const Node* node);
  static Rect NodeCover(const Node* node);
  static void DisconnectBranch(Node* node, int index);
  void SplitNode(Node* node, const Branch& branch, Node** new_node);
  static void GetBranches(const Node* node, const Branch& branch, PartitionVars* vars);
  static void ChoosePartition(PartitionVars* vars, int min_fill);
  static void PickSeeds(PartitionVars* vars);
  static void Classify(int index, int group, PartitionVars* vars);
  void LoadNodes(Node* node_a, Node* node_b, const PartitionVars* vars);
  bool RemoveRec(const Rect& rect, void* data, Node* node, ReinsertList* list, bool exact);

  NodePool pool_;
};

template <class DataType, class ElemType, class ElemTypeReal, int kMaxNodes, int kMinNodes>
class RTree;

// The one shape the runtime uses: pointers under float rectangles, 6 to 2 branches per node.
template <class T>
class RTree<T*, float, float, 6, 2> final : public RTreeBase {
 public:
  // Returns true to go on, false to stop the whole search.
  using Visitor = bool (*)(T* data, void* context);

  explicit RTree(int block_size = 1024) : RTreeBase(block_size) {}
  ~RTree() override = default;

  // True when the root was split.
  bool Insert(const Rect& rect, T* data) { return RTreeBase::Insert({rect, nullptr, ToVoid(data)}, &root_, 0); }

  // 0 when the entry was found and removed, 1 when not (nothing changes). Leaves are matched by the pointer
  // alone; `rect` only steers the descent through internal nodes.
  int Remove(const Rect& rect, T* data) { return RTreeBase::Remove(rect, ToVoid(data), &root_); }
  // The same for `rect` equal to the rectangle the entry was inserted under: a branch's rectangle holds every
  // entry below it, so the descent follows only the branches that contain `rect`, a few paths even where
  // many rectangles overlap (a moved entry's removal stays logarithmic in a crowded tree).
  int RemoveExact(const Rect& rect, T* data) { return RTreeBase::Remove(rect, ToVoid(data), &root_, true); }

  // Counts every entry whose rectangle overlaps `rect` (adding to `counter`) and calls `visitor`, when
  // given, on each. False when the visitor stopped the search.
  bool Search(const Rect& rect, int& counter, Visitor visitor, void* context) const {
    auto visit = [&](void* data) { return visitor == nullptr || visitor(static_cast<T*>(data), context); };
    return Walk(root_, rect, kRectTest, counter, visit);
  }

  // The same with any callable bool(T*), inlined into the walk.
  template <class F>
  bool Search(const Rect& rect, int& counter, F&& visitor) const {
    auto visit = [&](void* data) { return visitor(static_cast<T*>(data)); };
    return Walk(root_, rect, kRectTest, counter, visit);
  }

  bool SearchSegment(const Segment& segment, int& counter, Visitor visitor, void* context) const {
    auto visit = [&](void* data) { return visitor == nullptr || visitor(static_cast<T*>(data), context); };
    return Walk(root_, segment, kSegmentTest, counter, visit);
  }

  template <class F>
  bool SearchSegment(const Segment& segment, int& counter, F&& visitor) const {
    auto visit = [&](void* data) { return visitor(static_cast<T*>(data)); };
    return Walk(root_, segment, kSegmentTest, counter, visit);
  }

 private:
  static void* ToVoid(T* data) { return static_cast<void*>(data); }

  // Lambdas rather than function pointers, so that the test is inlined into the recursive walk.
  static constexpr auto kRectTest = [](const Rect& q, const Rect& b) { return Overlap(q, b); };
  static constexpr auto kSegmentTest = [](const Segment& s, const Rect& b) { return SegmentOverlaps(s, b); };
};

}  // namespace zt

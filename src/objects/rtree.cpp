// RTreeBase: the node pool, insertion with the quadratic split, and removal with condensing.
#include "objects/rtree.h"

#include <cstring>

#include "core/core.h"

namespace zt {
namespace {

// A free node's first bytes hold the pointer to the next free one. memcpy reads them without
// treating the node as another type.
RTreeBase::Node* NextFree(const RTreeBase::Node* node) {
  RTreeBase::Node* next;
  std::memcpy(&next, node, sizeof next);
  return next;
}

}  // namespace

RTreeBase::RTreeBase(int block_size) {
  // A block of at least one node keeps AllocNode able to hand something out.
  pool_.block_size = block_size > 0 ? block_size : 1;
  root_ = AllocNode();
  // AllocNode leaves the level at -1. An empty tree is one node at level 0.
  root_->level = 0;
}

RTreeBase::~RTreeBase() {
  // Freeing the blocks frees every node at once; nothing is walked.
  for (int32_t i = 0; i < pool_.block_count; ++i) MemoryManager::Free(pool_.blocks[i]);
  MemoryManager::Free(pool_.blocks);
}

// Takes a recycled node first, then the next unused one in the newest block, and adds a block only
// when that is full. Only the array of block pointers is resized, so nodes never move and pointers
// to them stay valid.
RTreeBase::Node* RTreeBase::AllocNode() {
  Node* node;
  if (pool_.free_head) {
    node = pool_.free_head;
    pool_.free_head = NextFree(node);
  } else {
    if (pool_.block_count == 0 || pool_.used_in_newest == pool_.block_size) {
      void* block = MemoryManager::Alloc(uint64_t(pool_.block_size) * sizeof(Node), __FILE__, __LINE__, true);
      void* blocks = pool_.blocks;
      MemoryManager::ResizeBlock(&blocks, uint64_t(pool_.block_count) * sizeof(void*),
                                 uint64_t(pool_.block_count + 1) * sizeof(void*), __FILE__);
      pool_.blocks = static_cast<Node**>(blocks);
      pool_.blocks[pool_.block_count++] = static_cast<Node*>(block);
      pool_.used_in_newest = 0;
    }
    node = pool_.blocks[pool_.block_count - 1] + pool_.used_in_newest++;
  }
  // A recycled node still holds old contents. The caller must set the level before adding
  // branches, as the level decides what a slot stores.
  node->count = 0;
  node->level = -1;
  return node;
}

// Overwrites the start of the node with the free-list link, so its contents must have been read
// before this call.
void RTreeBase::FreeNode(Node* node) {
  std::memcpy(static_cast<void*>(node), &pool_.free_head, sizeof pool_.free_head);
  pool_.free_head = node;
}

int RTreeBase::NodesInUse() const {
  // Blocks before the newest are fully handed out. With blocks of 64, two blocks, 10 used in the
  // newest and 3 on the free list, the result is 64 + 10 - 3 = 71.
  int in_use = (pool_.block_count - 1) * pool_.block_size + pool_.used_in_newest;
  for (const Node* n = pool_.free_head; n; n = NextFree(n)) --in_use;
  return in_use;
}

RTreeBase::Rect RTreeBase::NodeCover(const Node* node) {
  // Reads slot 0 unconditionally, so the node must not be empty; RootCover checks this for an
  // empty tree.
  Rect cover = node->rect[0];
  for (int i = 1; i < node->count; ++i) cover = Union(cover, node->rect[i]);
  return cover;
}

RTreeBase::Rect RTreeBase::RootCover() const { return root_->count > 0 ? NodeCover(root_) : Rect{0, 0, 0, 0}; }

// Adds the branch at the given level, which is above 0 when Remove puts subtrees back. Returns
// true when the root split: a new root then takes both halves as children. Growing only at the top
// keeps all leaves at the same depth.
bool RTreeBase::Insert(const Branch& branch, Node** root, int level) {
  Node* new_node = nullptr;
  if (!InsertRec(branch, *root, &new_node, level)) return false;
  Node* new_root = AllocNode();
  new_root->level = (*root)->level + 1;
  AddBranch({NodeCover(*root), *root, nullptr}, new_root, nullptr);
  AddBranch({NodeCover(new_node), new_node, nullptr}, new_root, nullptr);
  *root = new_root;
  return true;
}

// Returns true when this node split, with the second half in new_node; the caller then has to add
// that sibling to its own node.
bool RTreeBase::InsertRec(const Branch& branch, Node* node, Node** new_node, int level) {
  if (node->level > level) {
    const int index = PickBranch(branch.rect, node);
    Node* child = node->slot[index].child;
    Node* sibling = nullptr;
    if (!InsertRec(branch, child, &sibling, level)) {
      // Without a split the child only gained an entry, so widening its rectangle is enough.
      node->rect[index] = Union(branch.rect, node->rect[index]);
      return false;
    }
    // The split moved some entries to the sibling, so the child's cover must be measured anew.
    // Adding the sibling may in turn split this node.
    node->rect[index] = NodeCover(child);
    return AddBranch({NodeCover(sibling), sibling, nullptr}, node, new_node);
  }
  if (node->level == level) return AddBranch(branch, node, new_node);
  return false;
}

// The branch whose rectangle grows least to take `rect`; then the smaller area; then the lower slot. A NaN
// growth never wins, so degenerate infinite rectangles still pick a valid slot.
int RTreeBase::PickBranch(const Rect& rect, const Node* node) {
  if (node->count == 1) return 0;
  int best = 0;
  float best_area = Area(node->rect[0]);
  float best_increase = Area(Union(rect, node->rect[0])) - best_area;
  for (int i = 1; i < node->count; ++i) {
    const float area = Area(node->rect[i]);
    const float increase = Area(Union(rect, node->rect[i])) - area;
    if (increase < best_increase || (increase == best_increase && area < best_area)) {
      best = i;
      best_area = area;
      best_increase = increase;
    }
  }
  return best;
}

// Returns true when the node was full and had to split. new_node may be null only where the caller
// knows there is room.
bool RTreeBase::AddBranch(const Branch& branch, Node* node, Node** new_node) {
  if (node->count < kMaxNodes) {
    node->rect[node->count] = branch.rect;
    // The node's level picks the member written here, and readers make the same test before using
    // a slot.
    if (node->IsLeaf()) {
      node->slot[node->count].data = branch.data;
    } else {
      node->slot[node->count].child = branch.child;
    }
    ++node->count;
    return false;
  }
  SplitNode(node, branch, new_node);
  return true;
}

// Fills the gap with the last branch, so order is not kept: removing index 1 from A, B, C, D
// leaves A, D, C. A loop over the node must not simply carry on afterwards.
void RTreeBase::DisconnectBranch(Node* node, int index) {
  const int last = node->count - 1;
  node->rect[index] = node->rect[last];
  node->slot[index] = node->slot[last];
  node->count = last;
}

void RTreeBase::SplitNode(Node* node, const Branch& branch, Node** new_node) {
  PartitionVars vars;
  // All branches are copied out before the count is reset, because LoadNodes then refills this
  // same node with group 0 and the new one with group 1.
  GetBranches(node, branch, &vars);
  ChoosePartition(&vars, kMinNodes);
  *new_node = AllocNode();
  (*new_node)->level = node->level;
  node->count = 0;
  LoadNodes(node, *new_node, &vars);
}

void RTreeBase::GetBranches(const Node* node, const Branch& branch, PartitionVars* vars) {
  // Reads every slot without looking at the count, so the node must be full.
  for (int i = 0; i < kMaxNodes; ++i) {
    vars->branch_buf[i].rect = node->rect[i];
    vars->branch_buf[i].child = node->IsLeaf() ? nullptr : node->slot[i].child;
    vars->branch_buf[i].data = node->IsLeaf() ? node->slot[i].data : nullptr;
  }
  vars->branch_buf[kMaxNodes] = branch;
  vars->branch_count = kMaxNodes + 1;
  vars->cover_split = vars->branch_buf[0].rect;
  for (int i = 1; i < vars->branch_count; ++i) vars->cover_split = Union(vars->cover_split, vars->branch_buf[i].rect);
  vars->cover_split_area = Area(vars->cover_split);
}

void RTreeBase::Classify(int index, int group, PartitionVars* vars) {
  vars->partition[index] = group;
  const Rect& rect = vars->branch_buf[index].rect;
  // The first entry replaces the cover instead of joining it; a union with the initial zero
  // rectangle would stretch the group to the origin.
  vars->cover[group] = vars->count[group] == 0 ? rect : Union(rect, vars->cover[group]);
  vars->area[group] = Area(vars->cover[group]);
  ++vars->count[group];
}

// The pair that would waste the most area together seeds the two groups; the first such pair in index
// order wins ties.
void RTreeBase::PickSeeds(PartitionVars* vars) {
  float area[PartitionVars::kTotal];
  for (int i = 0; i < vars->total; ++i) area[i] = Area(vars->branch_buf[i].rect);
  float worst = -1 - vars->cover_split_area;
  // These stay in force if no comparison below succeeds, as with NaN areas, so the groups still
  // start from two different entries.
  int seed0 = 0;
  int seed1 = 1;
  for (int a = 0; a < vars->total - 1; ++a) {
    for (int b = a + 1; b < vars->total; ++b) {
      const Rect both = Union(vars->branch_buf[a].rect, vars->branch_buf[b].rect);
      // A union of area 10 around two rectangles of area 1 wastes 8, while two identical ones give
      // -1 and are poor seeds.
      const float waste = Area(both) - area[a] - area[b];
      if (waste > worst) {
        worst = waste;
        seed0 = a;
        seed1 = b;
      }
    }
  }
  Classify(seed0, 0, vars);
  Classify(seed1, 1, vars);
}

// Quadratic split: after the seeds, repeatedly place the entry with the strongest preference for one group;
// once a group is so full that the other could not reach the minimum fill, the rest go to the other group.
void RTreeBase::ChoosePartition(PartitionVars* vars, int min_fill) {
  vars->total = vars->branch_count;
  vars->min_fill = min_fill;
  vars->count[0] = vars->count[1] = 0;
  vars->area[0] = vars->area[1] = 0;
  vars->cover[0] = vars->cover[1] = Rect{0, 0, 0, 0};
  for (int i = 0; i < vars->total; ++i) vars->partition[i] = -1;
  PickSeeds(vars);

  // With 7 entries and a minimum of 2 a group is full at 5, leaving exactly the 2 the other one
  // needs.
  const int full = vars->total - vars->min_fill;
  while (vars->count[0] + vars->count[1] < vars->total) {
    if (vars->count[0] >= full || vars->count[1] >= full) {
      const int group = vars->count[0] >= full ? 1 : 0;
      for (int i = 0; i < vars->total; ++i) {
        if (vars->partition[i] == -1) Classify(i, group, vars);
      }
      return;
    }
    // Below any real strength, so an entry that fits both groups equally, at strength 0, can still
    // be chosen.
    float best = -1;
    int chosen = -1;
    int chosen_group = 0;
    int first_untaken = -1;
    int first_group = 0;
    for (int i = 0; i < vars->total; ++i) {
      if (vars->partition[i] != -1) continue;
      const Rect& rect = vars->branch_buf[i].rect;
      const float growth0 = Area(Union(rect, vars->cover[0])) - vars->area[0];
      const float growth1 = Area(Union(rect, vars->cover[1])) - vars->area[1];
      // Positive when group 0 would grow less: growths of 3 and 10 give 7, so group 0 with
      // strength 7.
      const float diff = growth1 - growth0;
      const int group = diff >= 0 ? 0 : 1;
      const float strength = diff >= 0 ? diff : -diff;
      if (first_untaken < 0) {
        first_untaken = i;
        first_group = group;
      }
      // Between equal strengths, the entry bound for the group with fewer members wins.
      if (strength > best || (strength == best && vars->count[group] < vars->count[chosen_group])) {
        best = strength;
        chosen = i;
        chosen_group = group;
      }
    }
    // Only NaN strengths (from infinite areas) leave nothing chosen; take the first entry then, so the
    // split still ends.
    if (chosen < 0) {
      chosen = first_untaken;
      chosen_group = first_group;
    }
    Classify(chosen, chosen_group, vars);
  }
}

void RTreeBase::LoadNodes(Node* node_a, Node* node_b, const PartitionVars* vars) {
  for (int i = 0; i < vars->total; ++i) {
    // Each group holds 2 to 5 branches, so neither node can split here.
    AddBranch(vars->branch_buf[i], vars->partition[i] == 0 ? node_a : node_b, nullptr);
  }
}

// Returns 0 when the entry was removed and 1 when it was not found. Nodes left underfull by
// RemoveRec are dissolved here, their branches inserted again.
int RTreeBase::Remove(const Rect& rect, void* data, Node** root, bool exact) {
  ReinsertList list;
  if (!RemoveRec(rect, data, *root, &list, exact)) return 1;

  // Most recently orphaned (highest) node first; each branch goes back in at the level it came from.
  while (list.count > 0) {
    Node* orphan = list.nodes[--list.count];
    for (int i = 0; i < orphan->count; ++i) {
      Branch branch{orphan->rect[i], nullptr, nullptr};
      if (orphan->IsLeaf()) {
        branch.data = orphan->slot[i].data;
      } else {
        branch.child = orphan->slot[i].child;
      }
      // Using the orphan's own level keeps leaves at equal depth: branches from a level 1 node
      // return to a level 1 node. The insertion may split the root and replace *root.
      Insert(branch, root, orphan->level);
    }
    // Freed only after its last branch is back, since insertion can allocate nodes and would
    // otherwise reuse this one while it is being read.
    FreeNode(orphan);
  }

  // A root with a single child adds a level without separating anything, so the child takes its
  // place.
  if ((*root)->count == 1 && !(*root)->IsLeaf()) {
    Node* old_root = *root;
    *root = old_root->slot[0].child;
    FreeNode(old_root);
  }
  return 0;
}

// The rectangle only steers the descent; in the leaf the data pointer alone decides. One matching
// entry is removed per call, even if the same pointer was stored twice.
bool RTreeBase::RemoveRec(const Rect& rect, void* data, Node* node, ReinsertList* list, bool exact) {
  if (node->IsLeaf()) {
    for (int i = 0; i < node->count; ++i) {
      if (node->slot[i].data == data) {
        DisconnectBranch(node, i);
        return true;
      }
    }
    return false;
  }
  for (int i = 0; i < node->count; ++i) {
    // An exact search enters only branches that contain the whole rectangle, the other any branch
    // it overlaps. Several may qualify, so a miss in one moves on to the next.
    if (exact ? !Contains(node->rect[i], rect) : !Overlap(rect, node->rect[i])) continue;
    Node* child = node->slot[i].child;
    if (!RemoveRec(rect, data, child, list, exact)) continue;
    if (child->count >= kMinNodes) {
      node->rect[i] = NodeCover(child);
    } else {
      // The child is detached whole, with its remaining branches, for Remove to reinsert. Each
      // level adds at most one node, from the bottom up, so the highest ends up last in the list.
      list->nodes[list->count++] = child;
      DisconnectBranch(node, i);
    }
    // Returning at once also matters because DisconnectBranch may have moved another branch into
    // slot i.
    return true;
  }
  return false;
}

}  // namespace zt

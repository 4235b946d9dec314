// A 3D scene: named nodes behind generational handles, their parent/child hierarchy, a local transform per
// node with cached local and world matrices, the component registries that attach records to nodes, and
// the scene's material and animation lists. Per-node data lives in parallel arrays indexed by slot, so the
// world update walks contiguous memory in traversal order.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "maths3d/matrix_math.h"
#include "scene3d/mesh.h"
#include "scene3d/resource_pool.h"

namespace zt {

// ---- Node handles: slot index in bits 0-23, the slot's generation in bits 24-31; not counted.

struct NodeTag {};

template <>
class Handle<NodeTag> {
 public:
  constexpr Handle() = default;
  constexpr explicit Handle(uint32_t value) : value_(value) {}
  constexpr uint32_t value() const { return value_; }
  constexpr uint32_t index() const { return HandleIndex(value_); }
  constexpr uint8_t generation() const { return HandleGeneration(value_); }
  constexpr bool is_null() const { return IsNullHandle(value_); }
  friend constexpr bool operator==(Handle a, Handle b) { return a.value_ == b.value_; }

 private:
  uint32_t value_ = kNullHandle;
};

using NodeHandle = Handle<NodeTag>;

// The six component kinds, one registry each per graph.
enum class ComponentKind : uint8_t { Light, EnvironmentVolume, Camera, Mesh, SkinnedMesh, Animation, Count };

class SceneGraph {
 public:
  // A registry as the graph sees it when it acts on every kind at once.
  class IRegistry {
   public:
    virtual ~IRegistry() = default;
    // Grows the per-node index to `node_count` entries; never shrinks.
    virtual void Resize(uint32_t node_count) = 0;
    // Removes and destroys every record of the node.
    virtual void RemoveAll(NodeHandle node) = 0;
  };
  template <class T>
  class TypedRegistry;

  struct NodeRecord {
    std::string name;
    uint8_t generation = 0;  // moves on (wrapping) when the node is destroyed
    uint8_t alive = 0;
  };

  // Slot indexes stop below the null index.
  static constexpr uint32_t kMaxSlots = kHandleIndexMask;

  // `capacity` reserves room for that many nodes; it is no limit.
  explicit SceneGraph(uint32_t capacity);
  // Queued destroys are processed first, so their components go before the lists and registries.
  ~SceneGraph();
  SceneGraph(const SceneGraph&) = delete;
  SceneGraph& operator=(const SceneGraph&) = delete;

  // ---- Node life and lookup

  // A new root at the origin named by the text up to its first NUL; the most recently freed slot first.
  // Null once every index below the null index is taken.
  NodeHandle CreateNode(std::string_view name);
  // Marks the node and its whole subtree dead and queues them; nothing for a handle that is not valid.
  void DestroyNode(NodeHandle node);
  // Unlinks the queued nodes, removes their components and frees their slots, in the order queued.
  void ProcessPendingDestroys();
  bool IsValid(NodeHandle node) const {
    const uint32_t index = node.index();
    return index < nodes_.size() && nodes_[index].alive != 0 && nodes_[index].generation == node.generation();
  }
  // By index, unchecked.
  const NodeRecord& GetNodeRecord(NodeHandle node) const { return nodes_[node.index()]; }
  // Slots minus free slots: a node destroyed since the last processing still counts.
  uint32_t GetNodeCount() const { return static_cast<uint32_t>(nodes_.size() - free_.size()); }
  uint32_t GetSlotCount() const { return static_cast<uint32_t>(nodes_.size()); }
  // The slot's handle when it is alive, else null.
  NodeHandle GetNodeAt(uint32_t index) const;
  // The alive node of lowest slot whose name equals the text byte for byte, else null.
  NodeHandle FindNode(std::string_view name) const;
  // Grows the per-slot transform arrays (and every registry's index) to n slots.
  void EnsureCapacity(uint32_t n);

  // ---- Hierarchy

  // Makes the child the parent's last child, leaving its old parent first. Refused (false, nothing
  // changed) when either handle is not valid here or when the child is the parent or one of its
  // ancestors, which would close a cycle.
  bool SetParent(NodeHandle parent, NodeHandle child);
  // Detaches a valid node from its parent; its world matrix becomes its local one at the next update.
  void RemoveFromParent(NodeHandle node);
  // The parent's handle (its slot's current generation), or null for a root or an index past the slots.
  NodeHandle GetParent(NodeHandle node) const;
  // Roots in slot order, each followed by its subtree in depth-first pre-order; only when the hierarchy
  // changed since the last rebuild.
  void RebuildTraversalOrder();
  const std::vector<uint32_t>& GetTraversalOrder() const { return traversal_order_; }

  // Slot-level primitives (spawning builds hierarchies with them). Indexes are slot indexes; -1 is none.
  uint32_t AppendHierarchySlot();
  void ResetHierarchySlot(uint32_t index);
  int32_t GetParentIndex(uint32_t index) const {
    return index < parent_.size() ? parent_[index] : -1;
  }
  int32_t GetFirstChildIndex(uint32_t index) const {
    return index < first_child_.size() ? first_child_[index] : -1;
  }
  int32_t GetNextSiblingIndex(uint32_t index) const {
    return index < next_sibling_.size() ? next_sibling_[index] : -1;
  }
  // Appends the child to the parent's child list; refused (false) unless both are slots of this graph.
  bool LinkChild(int32_t parent, int32_t child);
  void UnlinkFromParent(uint32_t index);

  // ---- Transforms. Handles are used by index: callers test them first. An index past the slots reads as
  // the identity transform and writes nothing.

  Vector3f GetLocalPosition(NodeHandle node) const;
  Quaternionf GetLocalRotation(NodeHandle node) const;
  Vector3f GetLocalScale(NodeHandle node) const;
  // Stored as given (a rotation is not normalised); the node's matrices are rebuilt when next read.
  void SetLocalPosition(NodeHandle node, const Vector3f& position);
  void SetLocalRotation(NodeHandle node, const Quaternionf& rotation);
  void SetLocalScale(NodeHandle node, const Vector3f& scale);
  // Splits the matrix into position, rotation and scale; shear and perspective are dropped. A matrix the
  // split refuses (a zero scale, say) keeps its translation column and column lengths as position and
  // scale with no rotation.
  void SetLocalMatrix(NodeHandle node, const Matrix4f& m);
  Matrix4f GetLocalMatrix(NodeHandle node);
  Matrix4f GetWorldMatrix(NodeHandle node);
  // Unit vectors along columns 0, 1 and 2 of the local or world matrix; (1, 0, 0), (0, 1, 0) and (0, 0, 1)
  // when the column is degenerate (its squared length not finite or at most 1e-6).
  Vector3f GetLocalRight(NodeHandle node);
  Vector3f GetLocalUp(NodeHandle node);
  Vector3f GetLocalForward(NodeHandle node);
  Vector3f GetWorldRight(NodeHandle node);
  Vector3f GetWorldUp(NodeHandle node);
  Vector3f GetWorldForward(NodeHandle node);
  void UpdateLocalMatrices();
  // Parents before children along the cached traversal order; a node made or re-parented since the
  // last rebuild keeps its previous world matrix until the order is rebuilt.
  void UpdateWorldMatrices();

  // ---- Scene lists. Values are raw handle values; each entry owns one reference.

  // Takes over the caller's reference.
  void AddMaterial(uint32_t value);
  // Uncounted; null past the end.
  uint32_t GetMaterialAt(uint32_t position) const;
  // The first entry that resolves and whose material's name equals the text, else null.
  uint32_t FindMaterial(std::string_view name) const;
  // The entry becomes a counted copy of the value; nothing past the end.
  void SetMaterialAt(uint32_t position, uint32_t value);
  uint32_t GetMaterialCount() const { return static_cast<uint32_t>(materials_.size()); }
  void AddAnimation(uint32_t value);
  uint32_t GetAnimationAt(uint32_t position) const;
  uint32_t FindAnimation(std::string_view name) const;
  uint32_t GetAnimationCount() const { return static_cast<uint32_t>(animations_.size()); }

  // ---- The frame: pending destroys, the traversal order, animations (when dt > 0), world matrices and
  // skins, then the dirty marks cleared.
  void Update(float dt);
  // Advances every enabled, playing animation record that holds a clip and samples it onto its bindings.
  // A looping record's time wraps into [0, duration) whichever way it runs; any other stops at the duration
  // (sampling the last keys there). A record whose clip does not resolve is skipped.
  void UpdateAnimations(float dt);
  // Samples the clip at time t: a time past the duration wraps by it (the duration itself samples the last
  // keys; a negative time holds the first ones). Bound: a channel's target picks a binding, applied when it
  // is valid here. Direct: a channel's target is a slot, applied when it is alive. Channels that do not fit
  // their clip are skipped.
  void ApplyAnimation(const Animation& clip, float t, std::span<const NodeHandle> bindings);
  void ApplyAnimation(const Animation& clip, float t);
  // For every enabled skinned record whose node or a joint moved: joint matrix j = inverse(node world) ·
  // joint world · inverse bind matrix j, for the valid joints that have both matrices. A record whose node
  // is not valid is skipped.
  void UpdateSkins();

  // ---- Whole-graph operations

  struct SpawnResult {
    NodeHandle root;                  // the copy of the source's root
    std::vector<NodeHandle> mapping;  // per source slot: its copy here, null for a slot that was not alive
  };
  // Copies every alive node of the source (name and local transform) with its mesh, skinned mesh, light and
  // camera records into this graph, linked as in the source, the copied root under `parent` (null: a root
  // here; a handle not valid here also leaves it a root). Copied mesh records come out enabled, cameras
  // without a render target, skinned joints and the root's new animation record (which can play every clip
  // of the source's list) bound to the copies. The source may be this graph. A source without exactly one
  // root raises the script error before anything is copied.
  SpawnResult SpawnInto(SceneGraph& source, NodeHandle parent);
  // Moves the vertex data of every mesh the mesh and skinned mesh records use into a GPU vertex buffer and
  // frees the CPU copy; a buffer already frozen, or without CPU data, is left alone.
  void Freeze();

  // ---- Components

  // The graph's registry of T, made on first request with room for every slot (and the capacity).
  template <class T>
  TypedRegistry<T>& GetRegistry();
  // Adds the record to a valid node and answers its serial; 0, storing nothing, for a handle that is not
  // valid (the record is destroyed with the argument).
  template <class T>
  uint64_t AddComponent(NodeHandle node, T&& record);
  // Removes every component of the node from every registry.
  void RemoveAllComponents(NodeHandle node);
  // The graph's registry of T, or null when none was made.
  template <class T>
  TypedRegistry<T>* FindRegistry() {
    return static_cast<TypedRegistry<T>*>(registries_[static_cast<size_t>(T::kKind)].get());
  }

  // Empty for a graph a script made; the file path for an imported one.
  std::string path;

  // Lives as long as the graph: a holder of a weak reference to it can tell that the graph is gone, also
  // once a later graph takes its address.
  std::weak_ptr<const void> LifeToken() const { return life_; }

 private:
  bool InBounds(NodeHandle node) const { return node.index() < local_positions_.size(); }
  void MarkTransformDirty(uint32_t index);
  Matrix4f BuildLocalMatrix(uint32_t index) const;
  // Whether `ancestor` is `index` or lies on its parent chain.
  bool IsSelfOrAncestor(uint32_t ancestor, uint32_t index) const;
  // Stores a sampled channel into a slot's transform and marks its local matrix stale.
  void ApplyChannel(const AnimationChannel& channel, const Animation& clip, float t, uint32_t slot);
  // Whether a channel's binding names a slot this graph applies it to, and which.
  template <class Slot>
  void ApplyAnimationTo(const Animation& clip, float t, Slot&& slot_of);

  std::vector<int32_t> parent_;
  std::vector<int32_t> first_child_;
  std::vector<int32_t> last_child_;  // the end of each child list, where the next child is linked
  std::vector<int32_t> next_sibling_;
  std::vector<NodeRecord> nodes_;
  std::vector<uint32_t> free_;  // a stack: the most recently freed slot is reused first
  std::vector<uint32_t> pending_destroys_;
  std::vector<Vector3f> local_positions_;
  std::vector<Quaternionf> local_rotations_;
  std::vector<Vector3f> local_scales_;
  std::vector<Matrix4f> local_matrices_;
  std::vector<Matrix4f> world_matrices_;
  std::array<std::unique_ptr<IRegistry>, static_cast<size_t>(ComponentKind::Count)> registries_;
  std::vector<MaterialHandle> materials_;
  std::vector<AnimationHandle> animations_;
  std::vector<uint8_t> local_dirty_;
  std::vector<uint8_t> world_dirty_;
  uint8_t any_local_dirty_ = 0;
  std::vector<uint32_t> traversal_order_;
  uint8_t hierarchy_dirty_ = 1;
  uint32_t capacity_;
  std::shared_ptr<const void> life_ = std::make_shared<char>(0);
};

// ---- Component registries
//
// One per kind and graph. Records lie contiguous in a dense array; a node's records form a chain, newest
// first, from its sparse entry through the next array. Removal moves the last record into the hole and
// redirects the one link that named it, so dense indexes are stable only until a removal. Pointers to
// records do not survive an Add or a removal. T is a record with an `owner` node handle and a `serial`.
template <class T>
class SceneGraph::TypedRegistry final : public SceneGraph::IRegistry {
 public:
  static constexpr uint32_t kEnd = 0xFFFFFFFF;

  explicit TypedRegistry(uint32_t node_count) : sparse_(node_count, kEnd) {}

  void Resize(uint32_t node_count) override {
    if (node_count > sparse_.size()) sparse_.resize(node_count, kEnd);
  }

  void RemoveAll(NodeHandle node) override {
    while (Head(node) != kEnd) RemoveAt(node, 0);
  }

  // Moves the record in as the head of the node's chain, owned by the node, and answers its serial (unique
  // in this registry). An index past the per-node index stores nothing and answers 0.
  uint64_t Add(NodeHandle node, T&& record) {
    const uint32_t i = node.index();
    if (i >= sparse_.size()) return 0;
    record.owner = node;
    record.serial = ++last_serial_;
    dense_.push_back(std::move(record));
    next_.push_back(sparse_[i]);
    sparse_[i] = static_cast<uint32_t>(dense_.size() - 1);
    return last_serial_;
  }

  // Removes and destroys the record at that chain position (0 = head); nothing when the chain is shorter.
  void RemoveAt(NodeHandle node, uint32_t position) {
    const uint32_t i = node.index();
    const uint32_t head = Head(node);
    if (head == kEnd) return;
    uint32_t k = head;
    if (position == 0) {
      sparse_[i] = next_[head];
    } else {
      uint32_t before = head;
      for (uint32_t p = 1; p < position && before != kEnd; ++p) before = next_[before];
      if (before == kEnd || next_[before] == kEnd) return;
      k = next_[before];
      next_[before] = next_[k];
    }
    const uint32_t last = static_cast<uint32_t>(dense_.size() - 1);
    if (k != last) {
      dense_[k] = std::move(dense_[last]);  // releases what record k owned
      next_[k] = next_[last];
      RedirectLink(dense_[k].owner.index(), last, k);
    }
    dense_.pop_back();
    next_.pop_back();
  }

  uint32_t Count(NodeHandle node) const {
    uint32_t n = 0;
    for (uint32_t k = Head(node); k != kEnd; k = next_[k]) ++n;
    return n;
  }
  // The record added earliest among the node's records, or null.
  T* FindLast(NodeHandle node) {
    uint32_t k = Head(node);
    if (k == kEnd) return nullptr;
    while (next_[k] != kEnd) k = next_[k];
    return &dense_[k];
  }
  T* FindAt(NodeHandle node, uint32_t position) {
    uint32_t k = Head(node);
    for (uint32_t p = 0; k != kEnd && p < position; ++p) k = next_[k];
    return k == kEnd ? nullptr : &dense_[k];
  }
  // The node's record that Add gave this serial, or null once it is gone.
  T* FindSerial(NodeHandle node, uint64_t serial) {
    for (uint32_t k = Head(node); k != kEnd; k = next_[k]) {
      if (dense_[k].serial == serial) return &dense_[k];
    }
    return nullptr;
  }

  // Every record, in dense order; each names its node in `owner`.
  std::span<T> Dense() { return dense_; }
  // Chain walk: the node's head, then each record's successor (kEnd ends the chain).
  uint32_t Head(NodeHandle node) const {
    const uint32_t i = node.index();
    return i < sparse_.size() ? sparse_[i] : kEnd;
  }
  uint32_t Next(uint32_t dense_index) const { return next_[dense_index]; }
  size_t sparse_size() const { return sparse_.size(); }

 private:
  // The one link to dense index `from` (a head entry or a predecessor's next) now names `to`.
  void RedirectLink(uint32_t node_index, uint32_t from, uint32_t to) {
    if (sparse_[node_index] == from) {
      sparse_[node_index] = to;
      return;
    }
    for (uint32_t k = sparse_[node_index]; k != kEnd; k = next_[k]) {
      if (next_[k] == from) {
        next_[k] = to;
        return;
      }
    }
  }

  std::vector<T> dense_;
  std::vector<uint32_t> sparse_;
  std::vector<uint32_t> next_;
  uint64_t last_serial_ = 0;
};

template <class T>
SceneGraph::TypedRegistry<T>& SceneGraph::GetRegistry() {
  std::unique_ptr<IRegistry>& slot = registries_[static_cast<size_t>(T::kKind)];
  // Sized as the per-slot arrays: EnsureCapacity may have grown them past the slots, and it resizes only
  // the registries that exist when it runs.
  if (!slot) {
    const uint32_t slots = std::max(GetSlotCount(), static_cast<uint32_t>(local_positions_.size()));
    slot = std::make_unique<TypedRegistry<T>>(std::max(slots, capacity_));
  }
  return static_cast<TypedRegistry<T>&>(*slot);
}

template <class T>
uint64_t SceneGraph::AddComponent(NodeHandle node, T&& record) {
  static_assert(!std::is_reference_v<T>, "records are moved in");
  if (!IsValid(node)) return 0;
  return GetRegistry<T>().Add(node, std::move(record));
}

}  // namespace zt

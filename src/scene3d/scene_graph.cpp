// The scene graph's nodes, hierarchy, transforms and lists. Hierarchy walks are iterative (parent links
// and sibling lists, no recursion), so a chain of any depth costs no native stack.
#include "scene3d/scene_graph.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>

#include "scene3d/material.h"
#include "scene3d/mesh.h"
#include "scene3d/scene3d.h"

namespace zt {

namespace {

// Components run x, y, z, w, so the 1 stands in the last place.
constexpr Quaternionf kIdentityRotation = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr Vector3f kUnitScale = {1.0f, 1.0f, 1.0f};

// The unit vector along column c's first three elements, else the fallback.
Vector3f ColumnDirection(const Matrix4f& m, int c, Vector3f fallback) {
  // Matrices are column-major: element r of column c is m[4 * c + r], so column 2 starts at m[8].
  const float x = m[4 * c], y = m[4 * c + 1], z = m[4 * c + 2];
  const float s = x * x + y * y + z * z;
  // The test is on the squared length, so a column about 0.001 long or shorter gives the fallback.
  // The finite test is needed as well, because a NaN compares false with the limit and an
  // overflowed sum would scale the result to zero.
  if (!std::isfinite(s) || s <= 1e-6f) return fallback;
  const float inverse = 1.0f / std::sqrt(s);
  return {x * inverse, y * inverse, z * inverse};
}

}  // namespace

SceneGraph::SceneGraph(uint32_t capacity) : capacity_(capacity) {
  // Reserving changes no sizes: the graph starts with no slots, InBounds refuses every index, and
  // the first node gets slot 0.
  nodes_.reserve(capacity);
  local_positions_.reserve(capacity);
  local_rotations_.reserve(capacity);
  local_scales_.reserve(capacity);
  local_matrices_.reserve(capacity);
  world_matrices_.reserve(capacity);
  free_.reserve(32);
}

// The registries are reset by hand so that the remaining records are destroyed while every member
// of the graph still exists. The life token also outlasts this body and expires with the members.
SceneGraph::~SceneGraph() {
  ProcessPendingDestroys();
  animations_.clear();
  materials_.clear();
  for (std::unique_ptr<IRegistry>& registry : registries_) registry.reset();
}

// ---- Node life and lookup

NodeHandle SceneGraph::CreateNode(std::string_view name) {
  uint32_t index;
  if (free_.empty()) {
    if (nodes_.size() >= kMaxSlots) return NodeHandle();
    index = static_cast<uint32_t>(nodes_.size());
    // The node list and the hierarchy arrays grow by one together, so one index names the same
    // slot in both. The transform arrays may already be longer, in which case EnsureCapacity does
    // nothing.
    nodes_.emplace_back();
    AppendHierarchySlot();
    EnsureCapacity(index + 1);
  } else {
    index = free_.back();
    free_.pop_back();
    ResetHierarchySlot(index);
  }
  // Taken only after the growth above, since emplace_back may move the records. A reused slot
  // keeps the generation its last destroy left, so handles to the former node stay invalid.
  NodeRecord& record = nodes_[index];
  record.name.assign(name.substr(0, name.find('\0')));
  record.alive = 1;
  // A reused slot still holds the former node's transform. Both matrices are set to match the
  // identity transform written here, so the new node needs no dirty mark.
  local_positions_[index] = {0.0f, 0.0f, 0.0f};
  local_rotations_[index] = kIdentityRotation;
  local_scales_[index] = kUnitScale;
  local_matrices_[index] = kIdentity4f;
  world_matrices_[index] = kIdentity4f;
  hierarchy_dirty_ = 1;
  return NodeHandle(MakeHandleValue(index, record.generation));
}

// The subtree goes with its root: a child left behind would keep a dead parent index, drop out of the
// traversal and stop updating while its components were still drawn.
void SceneGraph::DestroyNode(NodeHandle node) {
  if (!IsValid(node)) return;
  const uint32_t root = node.index();
  uint32_t i = root;
  for (;;) {
    NodeRecord& record = nodes_[i];
    record.alive = 0;
    // Handles go stale at once, but the slot is not free yet. A handle to slot 5 with generation 2
    // fails IsValid as soon as the slot moves on to 3, while links and components stay until
    // ProcessPendingDestroys.
    ++record.generation;
    local_dirty_[i] = 0;
    world_dirty_[i] = 0;
    pending_destroys_.push_back(i);
    // Pre-order walk of the subtree along first-child and next-sibling links.
    if (first_child_[i] != -1) {
      i = static_cast<uint32_t>(first_child_[i]);
      continue;
    }
    while (i != root && next_sibling_[i] == -1) i = static_cast<uint32_t>(parent_[i]);
    // The climb stops at the root without following the root's own next sibling, so nodes beside
    // the destroyed one are untouched.
    if (i == root) break;
    i = static_cast<uint32_t>(next_sibling_[i]);
  }
  hierarchy_dirty_ = 1;
}

// Runs the deferred half of DestroyNode. The links had to stay whole until now because the subtree
// walk there follows them.
void SceneGraph::ProcessPendingDestroys() {
  // Removing components runs record destructors; none of them reaches back into the graph.
  for (size_t n = 0; n < pending_destroys_.size(); ++n) {
    const uint32_t index = pending_destroys_[n];
    // This handle carries the generation already moved on, which does no harm: registries find a
    // node's chain by slot index alone.
    const NodeHandle node(MakeHandleValue(index, nodes_[index].generation));
    UnlinkFromParent(index);
    RemoveAllComponents(node);
    // The slot is freed last, once it has no parent and no components, so the next node made in it
    // inherits neither. As free_ is a stack, the slot queued last is reused first.
    free_.push_back(index);
  }
  pending_destroys_.clear();
}

void SceneGraph::RemoveAllComponents(NodeHandle node) {
  for (std::unique_ptr<IRegistry>& registry : registries_) {
    if (registry) registry->RemoveAll(node);
  }
}

NodeHandle SceneGraph::GetNodeAt(uint32_t index) const {
  if (index >= nodes_.size() || nodes_[index].alive == 0) return NodeHandle();
  return NodeHandle(MakeHandleValue(index, nodes_[index].generation));
}

NodeHandle SceneGraph::FindNode(std::string_view name) const {
  for (uint32_t i = 0; i < nodes_.size(); ++i) {
    // A dead slot keeps its name until it is reused, hence the alive test before the comparison.
    if (nodes_[i].alive != 0 && nodes_[i].name == name) return NodeHandle(MakeHandleValue(i, nodes_[i].generation));
  }
  return NodeHandle();
}

void SceneGraph::EnsureCapacity(uint32_t n) {
  // Only ever grows. Slots made here ahead of their nodes already count as in bounds for the
  // transform setters, and CreateNode overwrites whatever was stored there.
  if (local_positions_.size() >= n) return;
  local_positions_.resize(n, {0.0f, 0.0f, 0.0f});
  local_rotations_.resize(n, kIdentityRotation);
  local_scales_.resize(n, kUnitScale);
  local_matrices_.resize(n, kIdentity4f);
  world_matrices_.resize(n, kIdentity4f);
  local_dirty_.resize(n, 0);
  world_dirty_.resize(n, 0);
  for (std::unique_ptr<IRegistry>& registry : registries_) {
    if (registry) registry->Resize(n);
  }
}

// ---- Hierarchy

uint32_t SceneGraph::AppendHierarchySlot() {
  const uint32_t index = static_cast<uint32_t>(parent_.size());
  parent_.push_back(-1);
  first_child_.push_back(-1);
  last_child_.push_back(-1);
  next_sibling_.push_back(-1);
  return index;
}

// Clears this slot's own links only. A parent or sibling still naming it would keep doing so, so
// the slot must have been unlinked before.
void SceneGraph::ResetHierarchySlot(uint32_t index) {
  if (index >= parent_.size()) return;
  parent_[index] = -1;
  first_child_[index] = -1;
  last_child_[index] = -1;
  next_sibling_[index] = -1;
}

// Checks the range and nothing else. The caller must make sure that the child has no parent and
// that the link closes no cycle; SetParent does both first.
bool SceneGraph::LinkChild(int32_t parent, int32_t child) {
  const size_t slots = parent_.size();
  if (parent < 0 || child < 0 || static_cast<size_t>(parent) >= slots || static_cast<size_t>(child) >= slots) {
    return false;
  }
  parent_[child] = parent;
  next_sibling_[child] = -1;
  // Appending after the remembered last child keeps linking n children linear.
  if (first_child_[parent] == -1) {
    first_child_[parent] = child;
  } else {
    // With children 4 and 7, adding 9 sets the next sibling of 7 to 9, and 9 becomes the
    // remembered last child.
    next_sibling_[last_child_[parent]] = child;
  }
  last_child_[parent] = child;
  return true;
}

void SceneGraph::UnlinkFromParent(uint32_t index) {
  if (index >= parent_.size() || parent_[index] == -1) return;
  const int32_t parent = parent_[index];
  int32_t previous = -1;
  // `link` points at whichever entry names the current child, the parent's first child or a
  // sibling's next, so one assignment removes a head and a middle child alike. With children 4, 7,
  // 9, removing 7 makes 4 point to 9; removing 9 instead makes 7 the last child. Removing an only
  // child leaves both ends at -1.
  int32_t* link = &first_child_[parent];
  while (*link != -1) {
    if (*link == static_cast<int32_t>(index)) {
      *link = next_sibling_[index];
      if (last_child_[parent] == static_cast<int32_t>(index)) last_child_[parent] = previous;
      break;
    }
    previous = *link;
    link = &next_sibling_[*link];
  }
  parent_[index] = -1;
  next_sibling_[index] = -1;
}

bool SceneGraph::IsSelfOrAncestor(uint32_t ancestor, uint32_t index) const {
  // Fast path: a leaf is nobody's ancestor but its own.
  if (first_child_[ancestor] == -1) return ancestor == index;
  // Climbs from the index to its root, so the cost is the depth of that node, not the size of the
  // ancestor's subtree.
  for (int32_t i = static_cast<int32_t>(index); i != -1; i = parent_[i]) {
    if (static_cast<uint32_t>(i) == ancestor) return true;
  }
  return false;
}

bool SceneGraph::SetParent(NodeHandle parent, NodeHandle child) {
  if (!IsValid(parent) || !IsValid(child)) return false;
  const uint32_t p = parent.index(), c = child.index();
  // The arguments look swapped but are not: the child must not lie on the new parent's own chain.
  if (IsSelfOrAncestor(c, p)) return false;
  // Must come before LinkChild, which overwrites the child's next sibling and would cut the old
  // list short. Naming the present parent again moves the child to the end of its list.
  if (parent_[c] != -1) UnlinkFromParent(c);
  LinkChild(static_cast<int32_t>(p), static_cast<int32_t>(c));
  hierarchy_dirty_ = 1;
  // The local transform is unchanged, but the world matrix now depends on another parent.
  MarkTransformDirty(c);
  return true;
}

void SceneGraph::RemoveFromParent(NodeHandle node) {
  if (!IsValid(node)) return;
  UnlinkFromParent(node.index());
  hierarchy_dirty_ = 1;
  MarkTransformDirty(node.index());
}

NodeHandle SceneGraph::GetParent(NodeHandle node) const {
  const int32_t p = GetParentIndex(node.index());
  if (p == -1) return NodeHandle();
  return NodeHandle(MakeHandleValue(static_cast<uint32_t>(p), nodes_[p].generation));
}

// Needed before a world update can see new links. If roots 0 and 3 exist and 0 has children 2 and
// 1 in that order, the result is 0, 2, 1, 3: a parent comes before its children whatever their
// slot numbers.
void SceneGraph::RebuildTraversalOrder() {
  if (hierarchy_dirty_ != 1) return;
  traversal_order_.clear();
  traversal_order_.reserve(nodes_.size());
  for (uint32_t root = 0; root < nodes_.size(); ++root) {
    if (nodes_[root].alive == 0 || parent_[root] != -1) continue;
    uint32_t i = root;
    for (;;) {
      traversal_order_.push_back(i);
      if (first_child_[i] != -1) {
        i = static_cast<uint32_t>(first_child_[i]);
        continue;
      }
      while (i != root && next_sibling_[i] == -1) i = static_cast<uint32_t>(parent_[i]);
      if (i == root) break;
      i = static_cast<uint32_t>(next_sibling_[i]);
    }
  }
  hierarchy_dirty_ = 0;
}

// ---- Transforms

void SceneGraph::MarkTransformDirty(uint32_t index) {
  // The two marks are separate because the local one is cleared as soon as the local matrix is
  // rebuilt, while the world one must last through the world pass.
  local_dirty_[index] = 1;
  world_dirty_[index] = 1;
  any_local_dirty_ = 1;
}

Vector3f SceneGraph::GetLocalPosition(NodeHandle node) const {
  return InBounds(node) ? local_positions_[node.index()] : Vector3f{0.0f, 0.0f, 0.0f};
}
Quaternionf SceneGraph::GetLocalRotation(NodeHandle node) const {
  return InBounds(node) ? local_rotations_[node.index()] : kIdentityRotation;
}
Vector3f SceneGraph::GetLocalScale(NodeHandle node) const {
  return InBounds(node) ? local_scales_[node.index()] : kUnitScale;
}

void SceneGraph::SetLocalPosition(NodeHandle node, const Vector3f& position) {
  if (!InBounds(node)) return;
  local_positions_[node.index()] = position;
  MarkTransformDirty(node.index());
}
void SceneGraph::SetLocalRotation(NodeHandle node, const Quaternionf& rotation) {
  if (!InBounds(node)) return;
  local_rotations_[node.index()] = rotation;
  MarkTransformDirty(node.index());
}
void SceneGraph::SetLocalScale(NodeHandle node, const Vector3f& scale) {
  if (!InBounds(node)) return;
  local_scales_[node.index()] = scale;
  MarkTransformDirty(node.index());
}

// Goes through position, rotation and scale because those are what is kept: the cached local
// matrix is rebuilt from them and can differ from the one given.
void SceneGraph::SetLocalMatrix(NodeHandle node, const Matrix4f& m) {
  if (!InBounds(node)) return;
  const uint32_t i = node.index();
  glm::mat4 g;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) g[c][r] = m[4 * c + r];
  }
  glm::vec3 scale, translation, skew;
  glm::quat rotation;
  glm::vec4 perspective;
  if (glm::decompose(g, scale, rotation, translation, skew, perspective)) {
    local_positions_[i] = {translation.x, translation.y, translation.z};
    // Copied by member name, as the order in which glm stores or constructs a quaternion need not
    // be x, y, z, w.
    local_rotations_[i] = {rotation.x, rotation.y, rotation.z, rotation.w};
    local_scales_[i] = {scale.x, scale.y, scale.z};
  } else {
    local_positions_[i] = {m[12], m[13], m[14]};
    local_rotations_[i] = kIdentityRotation;
    for (int c = 0; c < 3; ++c) {
      // A column (0, 3, 4) gives the scale 5. A length has no sign, so a mirrored axis comes out
      // unmirrored on this path.
      local_scales_[i][c] = std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] + m[4 * c + 2] * m[4 * c + 2]);
    }
  }
  MarkTransformDirty(i);
}

// T · R · S with the rotation as stored, in single precision.
Matrix4f SceneGraph::BuildLocalMatrix(uint32_t index) const {
  const auto [tx, ty, tz] = local_positions_[index];
  const auto [x, y, z, w] = local_rotations_[index];
  const auto [sx, sy, sz] = local_scales_[index];
  // Each row of text is one column of the matrix, scaled by its own axis. A quarter turn about z
  // (z = w = 0.7071) gives the first column (0, 1, 0). The formula assumes a unit quaternion: z =
  // w = 1 gives (-1, 2, 0), which is no rotation.
  return {sx * (1.0f - 2.0f * (y * y + z * z)), sx * (2.0f * (x * y + z * w)), sx * (2.0f * (x * z - y * w)), 0.0f,
          sy * (2.0f * (x * y - z * w)), sy * (1.0f - 2.0f * (x * x + z * z)), sy * (2.0f * (y * z + x * w)), 0.0f,
          sz * (2.0f * (x * z + y * w)), sz * (2.0f * (y * z - x * w)), sz * (1.0f - 2.0f * (x * x + y * y)), 0.0f,
          tx, ty, tz, 1.0f};
}

Matrix4f SceneGraph::GetLocalMatrix(NodeHandle node) {
  // Reading brings all stale local matrices up to date, not just this node's, which is why the
  // matrix getters are not const.
  UpdateLocalMatrices();
  return InBounds(node) ? local_matrices_[node.index()] : kIdentity4f;
}

Matrix4f SceneGraph::GetWorldMatrix(NodeHandle node) {
  UpdateWorldMatrices();
  return InBounds(node) ? world_matrices_[node.index()] : kIdentity4f;
}

// These six drop the length of the column but keep its sign, so a negative scale turns the
// direction round.
Vector3f SceneGraph::GetLocalRight(NodeHandle node) { return ColumnDirection(GetLocalMatrix(node), 0, {1, 0, 0}); }
Vector3f SceneGraph::GetLocalUp(NodeHandle node) { return ColumnDirection(GetLocalMatrix(node), 1, {0, 1, 0}); }
Vector3f SceneGraph::GetLocalForward(NodeHandle node) { return ColumnDirection(GetLocalMatrix(node), 2, {0, 0, 1}); }
Vector3f SceneGraph::GetWorldRight(NodeHandle node) { return ColumnDirection(GetWorldMatrix(node), 0, {1, 0, 0}); }
Vector3f SceneGraph::GetWorldUp(NodeHandle node) { return ColumnDirection(GetWorldMatrix(node), 1, {0, 1, 0}); }
Vector3f SceneGraph::GetWorldForward(NodeHandle node) { return ColumnDirection(GetWorldMatrix(node), 2, {0, 0, 1}); }

void SceneGraph::UpdateLocalMatrices() {
  // The flag is tested but left set. Clearing it here would make UpdateWorldMatrices return early
  // after a mere GetLocalMatrix, with world matrices still stale.
  if (any_local_dirty_ != 1) return;
  for (uint32_t i = 0; i < local_dirty_.size(); ++i) {
    if (local_dirty_[i] == 0) continue;
    local_matrices_[i] = BuildLocalMatrix(i);
    local_dirty_[i] = 0;
  }
}

void SceneGraph::UpdateWorldMatrices() {
  if (any_local_dirty_ != 1) return;
  // The world products below read the local matrices, so these must be current first.
  UpdateLocalMatrices();
  for (const uint32_t a : traversal_order_) {
    const int32_t p = GetParentIndex(a);
    if (p != -1) {
      // Hands the mark down before it is tested. If only a grandparent moved, its child is marked
      // here, then the grandchild from that child, which works only because parents come first in
      // the order.
      if (world_dirty_[p] != 0) world_dirty_[a] = 1;
      if (world_dirty_[a] != 0) world_matrices_[a] = Matrix4Product(world_matrices_[p], local_matrices_[a]);
    } else if (world_dirty_[a] != 0) {
      world_matrices_[a] = local_matrices_[a];
    }
  }
}

// ---- Scene lists

void SceneGraph::AddMaterial(uint32_t value) { materials_.push_back(MaterialHandle::Adopt(value)); }

uint32_t SceneGraph::GetMaterialAt(uint32_t position) const {
  return position < materials_.size() ? materials_[position].value() : kNullHandle;
}

uint32_t SceneGraph::FindMaterial(std::string_view name) const {
  ResourcePool<Material>& pool = GetMaterialPool();
  for (const MaterialHandle& h : materials_) {
    // An entry whose value no longer resolves is passed over. The value returned is not counted,
    // so a caller that keeps it needs a reference of its own.
    const Material* material = pool.Resolve(h.value());
    if (material != nullptr && material->name == name) return h.value();
  }
  return kNullHandle;
}

void SceneGraph::SetMaterialAt(uint32_t position, uint32_t value) {
  // Unlike Adopt in AddMaterial, this constructor leaves the caller's own reference with the
  // caller.
  if (position < materials_.size()) materials_[position] = MaterialHandle(value);
}

void SceneGraph::AddAnimation(uint32_t value) { animations_.push_back(AnimationHandle::Adopt(value)); }

uint32_t SceneGraph::GetAnimationAt(uint32_t position) const {
  return position < animations_.size() ? animations_[position].value() : kNullHandle;
}

uint32_t SceneGraph::FindAnimation(std::string_view name) const {
  ResourcePool<Animation>& pool = GetAnimationPool();
  for (const AnimationHandle& h : animations_) {
    const Animation* clip = pool.Resolve(h.value());
    // Names need not be unique; the entry added first wins.
    if (clip != nullptr && clip->name == name) return h.value();
  }
  return kNullHandle;
}

}  // namespace zt

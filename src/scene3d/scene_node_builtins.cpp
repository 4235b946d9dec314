// ZT3D_SceneNode: a script's view of one node: its name and parent, its children, its local transform, its
// world transform and directions, and its components. A view of a destroyed node reads defaults (an empty
// name, no parent or children, the identity transform, no components) and changes nothing.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "maths3d/error_texts.h"
#include "maths3d/maths_records.h"
#include "scene3d/component_objects.h"
#include "scene3d/scene_objects.h"
#include "scene3d/script_classes.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {

ZT3D_SceneNode& NodeOf(Self self) { return SceneNodeReceiver(self.object); }

// The maths native an argument stands for, else its class's TypeError.
template <class T>
T& MathsArgument(QXObjectBase* object) {
  T* native = TaggedCast<T>(object);
  if (native == nullptr) [[unlikely]] RaiseScriptError(ErrorKind::TypeError, MathsTexts<T>::kReceiver);
  return *native;
}

ztval ArrayOf(const std::vector<ztval>& values) {
  return NewZTLArrayFromValues(values.data(), static_cast<int64_t>(values.size()))->ToValue();
}

// ---- Name, parent and children

QXString* GetName(Self self) {
  const ZT3D_SceneNode& view = NodeOf(self);
  if (!view.Alive()) return QXString::FromStringView("", 0);
  const std::string& name = view.graph->GetNodeRecord(view.node).name;
  return QXString::FromStringView(name.data(), name.size());
}

ztval GetParent(Self self) {
  const ZT3D_SceneNode& view = NodeOf(self);
  if (!view.Alive()) return kUndefinedValue;
  const NodeHandle parent = view.graph->GetParent(view.node);
  return parent.is_null() ? kUndefinedValue : MakeObjectValue(NewSceneNodeObject(view.graph, parent));
}

// The views are rooted while the array is made: each is made by an allocation that may collect.
ztval getChildren(Self self) {
  const ZT3D_SceneNode& view = NodeOf(self);
  std::vector<ztval> children;
  if (view.Alive()) {
    const SceneGraph& g = *view.graph;
    for (int32_t c = g.GetFirstChildIndex(view.node.index()); c != -1; c = g.GetNextSiblingIndex(static_cast<uint32_t>(c))) {
      children.push_back(MakeObjectValue(NewSceneNodeObject(view.graph, g.GetNodeAt(static_cast<uint32_t>(c)))));
      AddValueRoot(children.back());
    }
  }
  const ztval out = ArrayOf(children);
  for (ztval v : children) RemoveValueRoot(v);
  return out;
}

// A child of another graph, or a link that would close a cycle, is refused with an error; a destroyed node
// on either side changes nothing.
void addChild(Self self, QXObjectBase* child_object) {
  ZT3D_SceneNode& view = NodeOf(self);
  ZT3D_SceneNode& child = SceneNodeReceiver(child_object);
  if (child.graph != view.graph) RaiseError("addChild() - child belongs to another scene");
  if (!view.Alive() || !child.Alive()) return;
  if (!view.graph->SetParent(view.node, child.node)) RaiseError("addChild() - child would become its own ancestor");
}

void removeFromParent(Self self) {
  ZT3D_SceneNode& view = NodeOf(self);
  view.graph->RemoveFromParent(view.node);  // nothing for a node that is not valid
}

void destroy(Self self) {
  ZT3D_SceneNode& view = NodeOf(self);
  view.graph->DestroyNode(view.node);
}

ztval getMeshes(Self self) {
  ZT3D_SceneNode& view = NodeOf(self);
  std::vector<MeshHandle> meshes;
  if (view.Alive()) {
    auto& registry = view.graph->GetRegistry<MeshComponent>();
    for (uint32_t k = registry.Head(view.node); k != registry.kEnd; k = registry.Next(k)) {
      if (!registry.Dense()[k].mesh.is_null()) meshes.push_back(registry.Dense()[k].mesh);
    }
  }
  std::vector<ztval> objects;
  for (MeshHandle& mesh : meshes) {
    objects.push_back(MakeObjectValue(NewMeshObject(std::move(mesh))));
    AddValueRoot(objects.back());
  }
  const ztval out = ArrayOf(objects);
  for (ztval v : objects) RemoveValueRoot(v);
  return out;
}

// ---- Local transform

template <Vector3f (SceneGraph::*Get)(NodeHandle) const, Vector3f Fallback>
QXObjectBase* GetLocalVector(Self self) {
  const ZT3D_SceneNode& view = NodeOf(self);
  return NewMathsObject<ZT3D_Vec3>(view.Alive() ? ((*view.graph).*Get)(view.node) : Fallback);
}

template <void (SceneGraph::*Set)(NodeHandle, const Vector3f&)>
void SetLocalVector(Self self, QXObjectBase* value) {
  ZT3D_SceneNode& view = NodeOf(self);
  const ZT3D_Vec3& v = MathsArgument<ZT3D_Vec3>(value);
  if (view.Alive()) ((*view.graph).*Set)(view.node, v.c);
}

QXObjectBase* getLocalRotation(Self self) {
  const ZT3D_SceneNode& view = NodeOf(self);
  return NewMathsObject<ZT3D_Quaternion>(view.Alive() ? view.graph->GetLocalRotation(view.node)
                                                      : Quaternionf{0.0f, 0.0f, 0.0f, 1.0f});
}

void setLocalRotation(Self self, QXObjectBase* rotation) {
  ZT3D_SceneNode& view = NodeOf(self);
  const ZT3D_Quaternion& q = MathsArgument<ZT3D_Quaternion>(rotation);
  if (view.Alive()) view.graph->SetLocalRotation(view.node, q.c);
}

template <Matrix4f (SceneGraph::*Get)(NodeHandle)>
QXObjectBase* GetMatrix(Self self) {
  ZT3D_SceneNode& view = NodeOf(self);
  return NewMathsObject<ZT3D_Matrix>(view.Alive() ? ((*view.graph).*Get)(view.node) : kIdentity4f);
}

void setLocalMatrix(Self self, QXObjectBase* matrix) {
  ZT3D_SceneNode& view = NodeOf(self);
  const ZT3D_Matrix& m = MathsArgument<ZT3D_Matrix>(matrix);
  if (view.Alive()) view.graph->SetLocalMatrix(view.node, m.c);
}

template <Vector3f (SceneGraph::*Get)(NodeHandle), Vector3f Fallback>
QXObjectBase* GetDirection(Self self) {
  ZT3D_SceneNode& view = NodeOf(self);
  return NewMathsObject<ZT3D_Vec3>(view.Alive() ? ((*view.graph).*Get)(view.node) : Fallback);
}

// ---- World transform

Matrix4f WorldOf(ZT3D_SceneNode& view) { return view.Alive() ? view.graph->GetWorldMatrix(view.node) : kIdentity4f; }

QXObjectBase* getWorldPosition(Self self) {
  const Matrix4f m = WorldOf(NodeOf(self));
  return NewMathsObject<ZT3D_Vec3>({m[12], m[13], m[14]});
}

// The upper 3x3 as it is (scale included), read as a rotation through its largest diagonal term; not
// normalised.
QXObjectBase* getWorldRotation(Self self) {
  const Matrix4f w = WorldOf(NodeOf(self));
  auto m = [&w](int c, int r) { return w[4 * c + r]; };
  const float terms[4] = {m(0, 0) + m(1, 1) + m(2, 2), m(0, 0) - m(1, 1) - m(2, 2), m(1, 1) - m(0, 0) - m(2, 2),
                          m(2, 2) - m(0, 0) - m(1, 1)};
  int chosen = 0;
  for (int i = 1; i < 4; ++i) {
    if (terms[i] > terms[chosen]) chosen = i;
  }
  const float big = std::sqrt(terms[chosen] + 1.0f) * 0.5f;
  const float mult = 0.25f / big;
  Quaternionf q;
  switch (chosen) {
    case 0:
      q = {(m(1, 2) - m(2, 1)) * mult, (m(2, 0) - m(0, 2)) * mult, (m(0, 1) - m(1, 0)) * mult, big};
      break;
    case 1:
      q = {big, (m(0, 1) + m(1, 0)) * mult, (m(2, 0) + m(0, 2)) * mult, (m(1, 2) - m(2, 1)) * mult};
      break;
    case 2:
      q = {(m(0, 1) + m(1, 0)) * mult, big, (m(1, 2) + m(2, 1)) * mult, (m(2, 0) - m(0, 2)) * mult};
      break;
    default:
      q = {(m(2, 0) + m(0, 2)) * mult, (m(1, 2) + m(2, 1)) * mult, big, (m(0, 1) - m(1, 0)) * mult};
      break;
  }
  return NewMathsObject<ZT3D_Quaternion>(q);
}

QXObjectBase* getWorldScale(Self self) {
  const Matrix4f m = WorldOf(NodeOf(self));
  Vector3f scale;
  for (int c = 0; c < 3; ++c) {
    scale[c] = std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] + m[4 * c + 2] * m[4 * c + 2]);
  }
  return NewMathsObject<ZT3D_Vec3>(scale);
}

// ---- Components

// A view of the node's records of the kind: by the class's rule, or by a record's serial.
template <class View>
ztval NewView(const ZT3D_SceneNode& node, int32_t ordinal, uint64_t serial) {
  auto* view = new View;
  view->set_class_name(View::kPrototypeName);
  view->Attach(node.graph, node.node, ordinal, serial);
  return MakeObjectValue(view->GetScriptObject());
}

template <class View>
uint32_t RecordCount(const ZT3D_SceneNode& node) {
  if (!node.Alive()) return 0;
  return node.graph->GetRegistry<typename View::RecordType>().Count(node.node);
}

// The head (mesh kinds) or the last record (the others), or undefined without records.
template <class View>
ztval GetComponent(Self self) {
  const ZT3D_SceneNode& node = NodeOf(self);
  return RecordCount<View>(node) > 0 ? NewView<View>(node, 0, 0) : kUndefinedValue;
}

// One view per record: mesh views by their position, animation views by each record's serial (animation
// views otherwise all designate the last record).
template <class View>
ztval GetComponents(Self self) {
  const ZT3D_SceneNode& node = NodeOf(self);
  std::vector<uint64_t> serials;
  if (node.Alive()) {
    auto& registry = node.graph->GetRegistry<typename View::RecordType>();
    for (uint32_t k = registry.Head(node.node); k != registry.kEnd; k = registry.Next(k)) {
      serials.push_back(View::kByOrdinal ? 0 : registry.Dense()[k].serial);
    }
  }
  std::vector<ztval> views;
  for (size_t i = 0; i < serials.size(); ++i) {
    views.push_back(NewView<View>(node, static_cast<int32_t>(i), serials[i]));
    AddValueRoot(views.back());
  }
  const ztval out = ArrayOf(views);
  for (ztval v : views) RemoveValueRoot(v);
  return out;
}

// The record addComponent stores for a component: a copy of its designated record (defaults when that
// record is gone), except that meshes take their mesh and material from the object's own record and
// animations start stopped with only their speed and looping kept.
template <class View>
typename View::RecordType RecordToAdd(View& view) {
  using Record = typename View::RecordType;
  if constexpr (std::is_same_v<Record, MeshComponent>) {
    MeshComponent record;
    record.mesh = view.detachedRecord.mesh;
    record.material = view.detachedRecord.material;
    return record;
  } else if constexpr (std::is_same_v<Record, AnimationComponent>) {
    AnimationComponent record;
    record.speed = view.detachedRecord.speed;
    record.loop = view.detachedRecord.loop;
    return record;
  } else {
    const Record* source = view.Designate();
    return source != nullptr ? Record(*source) : Record();
  }
}

// The view then designates the record added for it, by its serial, whatever the node held before.
template <class View>
void AddComponentOf(ZT3D_SceneNode& node, View& view) {
  if (!node.Alive()) RaiseError("addComponent: node has been destroyed");
  typename View::RecordType record = RecordToAdd(view);
  const uint64_t serial = node.graph->AddComponent(node.node, std::move(record));
  view.Attach(node.graph, node.node, 0, serial);
}

// Only the very record the component designates, found on this node's chain, is removed.
template <class View>
void RemoveComponentOf(ZT3D_SceneNode& node, View& view) {
  if (!view.graph || !node.Alive()) return;
  const auto* record = view.Designate();
  if (record == nullptr) return;
  auto& registry = node.graph->GetRegistry<typename View::RecordType>();
  uint32_t position = 0;
  for (uint32_t k = registry.Head(node.node); k != registry.kEnd; k = registry.Next(k), ++position) {
    if (&registry.Dense()[k] == record) {
      registry.RemoveAt(node.node, position);
      return;
    }
  }
}

// Calls `act` with the component native the object is, tried in the order light, camera, mesh, skinned
// mesh, animation, environment volume; false when it is none of them.
template <class Act>
bool WithComponent(QXObjectBase* object, Act&& act) {
  if (auto* light = TaggedCast<ZT3D_LightComponent>(object)) return act(*light), true;
  if (auto* camera = TaggedCast<ZT3D_CameraComponent>(object)) return act(*camera), true;
  if (auto* mesh = TaggedCast<ZT3D_MeshComponent>(object)) return act(*mesh), true;
  if (auto* skin = TaggedCast<ZT3D_SkinnedMeshComponent>(object)) return act(*skin), true;
  if (auto* player = TaggedCast<ZT3D_AnimationComponent>(object)) return act(*player), true;
  if (auto* volume = TaggedCast<ZT3D_EnvironmentVolumeComponent>(object)) return act(*volume), true;
  return false;
}

void addComponent(Self self, QXObjectBase* component) {
  ZT3D_SceneNode& node = NodeOf(self);
  const bool known = WithComponent(component, [&node](auto& view) { AddComponentOf(node, view); });
  if (!known) RaiseScriptError(ErrorKind::TypeError, "addComponent: unsupported component type");
}

void removeComponent(Self self, QXObjectBase* component) {
  ZT3D_SceneNode& node = NodeOf(self);
  WithComponent(component, [&node](auto& view) { RemoveComponentOf(node, view); });
}

void removeAllComponents(Self self) {
  ZT3D_SceneNode& node = NodeOf(self);
  if (node.Alive()) node.graph->RemoveAllComponents(node.node);
}

// ---- The class

void MakeSceneNodePrototype() {
  GetScene3DWorld().scene_node_prototype = EnsurePrototypeObject(ZT3D_SceneNode::kPrototypeName);
}

// A plain object on the prototype: the class can be named but not constructed.
void BindSceneNodeGlobal() {
  const ztval existing = GetGlobalObject()->GetOwnValue(InternName(ZT3D_SceneNode::kTypeName));
  if (ValueAsObject(existing) == nullptr) {
    DefinePrototypeObject(ZT3D_SceneNode::kTypeName, 0, ZT3D_SceneNode::kPrototypeName);
  }
}

constexpr auto P = GlobalNamed<"[[ZT3D_SceneNode]]">;
using G = SceneGraph;
constexpr Vector3f kZero{0.0f, 0.0f, 0.0f}, kOne{1.0f, 1.0f, 1.0f};
constexpr Vector3f kRight{1.0f, 0.0f, 0.0f}, kUp{0.0f, 1.0f, 0.0f}, kForward{0.0f, 0.0f, 1.0f};

constexpr Builtin kSceneNodeBuiltins[] = {
    BindAccessor<GetName, nullptr, "name">().On(P),
    BindAccessor<GetParent, nullptr, "parent">().On(P),
    Bind<getChildren, "getChildren">().On(P),
    Bind<addChild, "addChild", "child">().On(P),
    Bind<removeFromParent, "removeFromParent">().On(P),
    Bind<destroy, "destroy">().On(P),
    Bind<getMeshes, "getMeshes">().On(P),
    Bind<GetLocalVector<&G::GetLocalPosition, kZero>, "getLocalPosition">().On(P),
    Bind<SetLocalVector<&G::SetLocalPosition>, "setLocalPosition", "position">().On(P),
    Bind<getLocalRotation, "getLocalRotation">().On(P),
    Bind<setLocalRotation, "setLocalRotation", "rotation">().On(P),
    Bind<GetLocalVector<&G::GetLocalScale, kOne>, "getLocalScale">().On(P),
    Bind<SetLocalVector<&G::SetLocalScale>, "setLocalScale", "scale">().On(P),
    Bind<GetMatrix<&G::GetLocalMatrix>, "getLocalMatrix">().On(P),
    Bind<setLocalMatrix, "setLocalMatrix", "matrix">().On(P),
    Bind<GetDirection<&G::GetLocalRight, kRight>, "getLocalRight">().On(P),
    Bind<GetDirection<&G::GetLocalUp, kUp>, "getLocalUp">().On(P),
    Bind<GetDirection<&G::GetLocalForward, kForward>, "getLocalForward">().On(P),
    Bind<getWorldPosition, "getWorldPosition">().On(P),
    Bind<getWorldRotation, "getWorldRotation">().On(P),
    Bind<getWorldScale, "getWorldScale">().On(P),
    Bind<GetMatrix<&G::GetWorldMatrix>, "getWorldMatrix">().On(P),
    Bind<GetDirection<&G::GetWorldRight, kRight>, "getWorldRight">().On(P),
    Bind<GetDirection<&G::GetWorldUp, kUp>, "getWorldUp">().On(P),
    Bind<GetDirection<&G::GetWorldForward, kForward>, "getWorldForward">().On(P),
    Bind<GetComponents<ZT3D_AnimationComponent>, "getAnimationComponents">().On(P),
    Bind<GetComponent<ZT3D_AnimationComponent>, "getAnimationComponent">().On(P),
    Bind<GetComponents<ZT3D_MeshComponent>, "getMeshComponents">().On(P),
    Bind<GetComponent<ZT3D_MeshComponent>, "getMeshComponent">().On(P),
    Bind<GetComponent<ZT3D_SkinnedMeshComponent>, "getSkinnedMeshComponent">().On(P),
    Bind<GetComponent<ZT3D_LightComponent>, "getLightComponent">().On(P),
    Bind<GetComponent<ZT3D_CameraComponent>, "getCameraComponent">().On(P),
    Bind<GetComponent<ZT3D_EnvironmentVolumeComponent>, "getEnvironmentVolumeComponent">().On(P),
    Bind<addComponent, "addComponent", "component">().On(P),
    Bind<removeComponent, "removeComponent", "component">().On(P),
    Bind<removeAllComponents, "removeAllComponents">().On(P),
};
static_assert(std::size(kSceneNodeBuiltins) == 36, "2 accessors and 34 methods");

}  // namespace

extern const BuiltinFamily kSceneNodeClassFamily = {"ZT3D_SceneNode", FunctionLanguage::Script, MakeSceneNodePrototype,
                                                    kSceneNodeBuiltins, BindSceneNodeGlobal};

}  // namespace zt

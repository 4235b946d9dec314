// ZT3D_Scene: scripts make an empty scene (loadGltf, between the accessors and createEmpty, is the glTF
// importer's), create and find nodes, read and replace its materials, list and apply its clips, copy it into
// another scene, freeze its meshes and update it each frame.
// A destroyed scene object raises "Scene has been destroyed" from every method but `destroy`.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "scene3d/scene_objects.h"
#include "scene3d/script_classes.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

// Turns script calls into work on a SceneGraph that the scene object shares with its node views.
// Most methods check the receiver, take its graph through GraphOf, look a key up by name or
// position, and wrap the handle they find in a new script object. Materials and clips live in the
// world's pools while the graph lists their handle values, so the list methods resolve an entry
// before they show it. The two families at the end register the prototype, its accessors and
// methods, and the global object.
constexpr uint32_t kSceneCapacity = 1024;

// Checks the class but not the graph, so a destroyed scene still passes here. That is what lets
// `destroy` run on it again, while the other methods go on to GraphOf and raise.
ZT3D_Scene& SceneReceiver(QXObjectBase* self) {
  ZT3D_Scene* scene = TaggedCast<ZT3D_Scene>(self);
  if (scene == nullptr) [[unlikely]] RaiseScriptError(ErrorKind::TypeError, ZT3D_Scene::kReceiverError);
  return *scene;
}

// The receiver's graph, which `destroy` took away.
SceneGraph& GraphOf(const ZT3D_Scene& scene) {
  if (!scene.graph) RaiseError("Scene has been destroyed");
  return *scene.graph;
}
// For methods that need nothing but the graph. Those that make node views keep the scene itself,
// because a view is built from its shared pointer.
SceneGraph& GraphOf(Self self) { return GraphOf(SceneReceiver(self.object)); }

QXString* NewString(std::string_view text) { return QXString::FromStringView(text.data(), text.size()); }

// An array of the values made one by one, each rooted until the array holds it.
template <class Make>
ztval ArrayOfMade(size_t count, Make&& make) {
  std::vector<ztval> values;
  for (size_t i = 0; i < count; ++i) {
    const ztval v = make(i);
    // Undefined means "leave this one out", so the array can be shorter than count and its indexes
    // can shift: with slots A, empty, C the result is [A, C], and C sits at index 1 though its
    // slot is 2.
    if (Is(v, ValueKind::Undefined)) continue;
    // Making a later value or the array itself allocates on the script heap, and a value held just
    // by this vector needs a root to survive a collection there.
    AddValueRoot(v);
    values.push_back(v);
  }
  const ztval out = NewZTLArrayFromValues(values.data(), static_cast<int64_t>(values.size()))->ToValue();
  for (ztval v : values) RemoveValueRoot(v);
  return out;
}

// Doubles come in two forms, boxed and inline, and both have to be asked for. Other kinds are no
// position, and what follows then is up to the caller.
bool IsNumberKey(ztval key) {
  return Is(key, ValueKind::Int32) || Is(key, ValueKind::Int64) || Is(key, ValueKind::BoxedDouble) ||
         IsInlineDouble(key);
}

// A position key: negative positions name nothing.
uint32_t PositionOf(ztval key) {
  const int32_t i = ValueToInt32(key);
  return i < 0 ? kNullHandle : static_cast<uint32_t>(i);
}

// ---- Accessors

QXString* GetPath(Self self) { return NewString(GraphOf(self).path); }
// Not the bound that the node walks below use: they run to GetSlotCount and skip the slots whose
// handle is null.
int32_t GetNodeCount(Self self) { return static_cast<int32_t>(GraphOf(self).GetNodeCount()); }
int32_t GetAnimationCount(Self self) { return static_cast<int32_t>(GraphOf(self).GetAnimationCount()); }
int32_t GetMaterialCount(Self self) { return static_cast<int32_t>(GraphOf(self).GetMaterialCount()); }

// ---- Making scenes

QXObjectBase* createEmpty() { return NewSceneObject(std::make_shared<SceneGraph>(kSceneCapacity)); }

// Copies this scene's one-rooted tree into the destination, its root under the parent node when one is
// given, and answers a view of the copied root there.
ztval spawnInto(Self self, ztval dest_value, ztval parent_value) {
  static constexpr const char* kBadParent = "spawnInto() - parentNode must be a SceneNode or undefined.";
  ZT3D_Scene& scene = SceneReceiver(self.object);
  // A value that is not an object gives null here and ends in the same TypeError as an object of
  // another class.
  QXObjectBase* dest_object = ValueAsObject(dest_value);
  ZT3D_Scene* dest = dest_object != nullptr ? TaggedCast<ZT3D_Scene>(dest_object) : nullptr;
  if (dest == nullptr) RaiseScriptError(ErrorKind::TypeError, "spawnInto() - destScene must be a Scene object.");
  const ZT3D_SceneNode* parent = nullptr;
  // Undefined alone leaves the copy without a parent; another value has to be a scene node or the
  // call raises.
  if (!Is(parent_value, ValueKind::Undefined)) {
    QXObjectBase* object = RequireObject(parent_value, kBadParent);
    parent = object != nullptr ? TaggedCast<ZT3D_SceneNode>(object) : nullptr;
    if (parent == nullptr) RaiseScriptError(ErrorKind::TypeError, kBadParent);
  }
  // The graphs are taken after the argument types are checked, so a wrong argument is reported
  // first even when a scene was destroyed.
  SceneGraph& source = GraphOf(scene);
  SceneGraph& into = GraphOf(*dest);
  // A node of another graph, or one destroyed, has no place in the destination to link the copy to.
  if (parent != nullptr && (parent->graph != dest->graph || !into.IsValid(parent->node))) RaiseError(kBadParent);
  const NodeHandle root = into.SpawnInto(source, parent != nullptr ? parent->node : NodeHandle()).root;
  // The view is built on the destination's graph, since the root handle was made there and means
  // nothing in the source.
  return root.is_null() ? kUndefinedValue : MakeObjectValue(NewSceneNodeObject(dest->graph, root));
}

// ---- Nodes

QXObjectBase* createNode(Self self, std::optional<std::string_view> name) {
  ZT3D_Scene& scene = SceneReceiver(self.object);
  const NodeHandle node = GraphOf(scene).CreateNode(name.value_or(""));
  return NewSceneNodeObject(scene.graph, node);
}

ztval getNodes(Self self) {
  ZT3D_Scene& scene = SceneReceiver(self.object);
  const SceneGraph& g = GraphOf(scene);
  return ArrayOfMade(g.GetSlotCount(), [&](size_t i) {
    // The index is a slot position. An empty slot gives a null handle, which becomes undefined and
    // is dropped from the array.
    const NodeHandle node = g.GetNodeAt(static_cast<uint32_t>(i));
    return node.is_null() ? kUndefinedValue : MakeObjectValue(NewSceneNodeObject(scene.graph, node));
  });
}

// Walks the slots in the same order and with the same skips as getNodes, so the two arrays match
// index by index as long as the graph has not changed between the calls.
ztval getNodeNames(Self self) {
  const SceneGraph& g = GraphOf(self);
  return ArrayOfMade(g.GetSlotCount(), [&](size_t i) {
    const NodeHandle node = g.GetNodeAt(static_cast<uint32_t>(i));
    return node.is_null() ? kUndefinedValue : MakeStringValue(NewString(g.GetNodeRecord(node).name));
  });
}

// A number is a slot position, not an index into getNodes: with slots A, empty, C, key 2 finds C
// and key 1 finds nothing. A key that is neither string nor number leaves the handle null and
// answers undefined.
ztval getNode(Self self, ztval key) {
  ZT3D_Scene& scene = SceneReceiver(self.object);
  const SceneGraph& g = GraphOf(scene);
  NodeHandle node;
  if (Is(key, ValueKind::String)) {
    node = g.FindNode(ValueAsString(key)->view());
  } else if (IsNumberKey(key)) {
    node = g.GetNodeAt(PositionOf(key));
  }
  return node.is_null() ? kUndefinedValue : MakeObjectValue(NewSceneNodeObject(scene.graph, node));
}

// ---- Materials

std::string_view MaterialName(uint32_t value) {
  // The view points into the material's record, so it has to be copied or compared while the
  // material stays in the pool. A value that does not resolve gives an empty view, and callers
  // therefore test Resolve themselves to tell it from a material with an empty name.
  const Material* material = GetMaterialPool().Resolve(value);
  return material != nullptr ? std::string_view(material->name) : std::string_view();
}

ztval getMaterialNames(Self self) {
  const SceneGraph& g = GraphOf(self);
  return ArrayOfMade(g.GetMaterialCount(), [&](size_t i) {
    const uint32_t value = g.GetMaterialAt(static_cast<uint32_t>(i));
    return GetMaterialPool().Resolve(value) == nullptr ? kUndefinedValue : MakeStringValue(NewString(MaterialName(value)));
  });
}

// Drops the same unresolved entries as getMaterialNames, which keeps the two arrays in step.
ztval getMaterials(Self self) {
  const SceneGraph& g = GraphOf(self);
  return ArrayOfMade(g.GetMaterialCount(), [&](size_t i) {
    const uint32_t value = g.GetMaterialAt(static_cast<uint32_t>(i));
    return GetMaterialPool().Resolve(value) == nullptr ? kUndefinedValue
                                                       : MakeObjectValue(NewMaterialObject(MaterialHandle(value)));
  });
}

// Positions count the entries of the graph's list, including those getMaterials leaves out because
// they no longer resolve, so the two numberings can differ.
ztval getMaterial(Self self, ztval key) {
  const SceneGraph& g = GraphOf(self);
  uint32_t value = kNullHandle;
  if (Is(key, ValueKind::String)) {
    value = g.FindMaterial(ValueAsString(key)->view());
  } else if (IsNumberKey(key)) {
    value = g.GetMaterialAt(PositionOf(key));
  }
  return IsNullHandle(value) ? kUndefinedValue : MakeObjectValue(NewMaterialObject(MaterialHandle(value)));
}

// Replaces the list entry the key names and, in every mesh component that used the old material, the
// material; skinned meshes keep theirs.
void setMaterial(Self self, ztval key, QXObjectBase* material_object) {
  ZT3D_Scene& scene = SceneReceiver(self.object);
  const ZT3D_Material& material = PooledReceiver<ZT3D_Material>(material_object);
  SceneGraph& g = GraphOf(scene);
  uint32_t position = kNullHandle;
  if (Is(key, ValueKind::String)) {
    const std::string_view name = ValueAsString(key)->view();
    // FindMaterial would give the handle value, but the replacement needs the position, so the
    // list is searched here. With duplicate names the first one wins.
    for (uint32_t i = 0; i < g.GetMaterialCount(); ++i) {
      const uint32_t value = g.GetMaterialAt(i);
      if (GetMaterialPool().Resolve(value) != nullptr && MaterialName(value) == name) {
        position = i;
        break;
      }
    }
  } else if (IsNumberKey(key)) {
    position = PositionOf(key);
  }
  // An unknown name, a negative number and a key of another kind all arrive as kNullHandle and
  // stop here with positions past the end; the call then changes nothing and raises nothing.
  if (position >= g.GetMaterialCount()) return;
  // Read before the entry is overwritten, because the components below are matched against it.
  const uint32_t old = g.GetMaterialAt(position);
  g.SetMaterialAt(position, material.handle.value());
  // Matches by handle value over the whole graph, not by list position. If the list is [5, 5] and
  // position 0 becomes 9, the list reads [9, 5], yet the mesh components that used 5 now use 9.
  for (MeshComponent& mesh : g.GetRegistry<MeshComponent>().Dense()) {
    if (mesh.material.value() == old) mesh.material = material.handle;
  }
}

// ---- Animations

ztval getAnimations(Self self) {
  const SceneGraph& g = GraphOf(self);
  return ArrayOfMade(g.GetAnimationCount(), [&](size_t i) {
    const uint32_t value = g.GetAnimationAt(static_cast<uint32_t>(i));
    return GetAnimationPool().Resolve(value) == nullptr ? kUndefinedValue
                                                        : MakeObjectValue(NewAnimationObject(AnimationHandle(value)));
  });
}

// Leaves out the clips that do not resolve, as getAnimations does, so names and objects line up.
ztval getAnimationNames(Self self) {
  const SceneGraph& g = GraphOf(self);
  return ArrayOfMade(g.GetAnimationCount(), [&](size_t i) {
    const Animation* clip = GetAnimationPool().Resolve(g.GetAnimationAt(static_cast<uint32_t>(i)));
    return clip == nullptr ? kUndefinedValue : MakeStringValue(NewString(clip->name));
  });
}

const ZT3D_Animation* AnimationObject(ztval key) {
  QXObjectBase* object = ValueAsObject(key);
  return object != nullptr ? TaggedCast<ZT3D_Animation>(object) : nullptr;
}

bool hasAnimation(Self self, ztval key) {
  const SceneGraph& g = GraphOf(self);
  if (Is(key, ValueKind::String)) return !IsNullHandle(g.FindAnimation(ValueAsString(key)->view()));
  if (const ZT3D_Animation* clip = AnimationObject(key)) {
    // Compares handle values: a clip with the same name under another handle is not a match.
    for (uint32_t i = 0; i < g.GetAnimationCount(); ++i) {
      if (g.GetAnimationAt(i) == clip->handle.value()) return true;
    }
    return false;
  }
  if (IsNumberKey(key)) return !IsNullHandle(g.GetAnimationAt(PositionOf(key)));
  return false;
}

// Stricter than hasAnimation: a key that is neither string nor number raises, and that includes an
// Animation object.
ztval getAnimation(Self self, ztval key) {
  const SceneGraph& g = GraphOf(self);
  uint32_t value = kNullHandle;
  if (Is(key, ValueKind::String)) {
    value = g.FindAnimation(ValueAsString(key)->view());
  } else if (IsNumberKey(key)) {
    value = g.GetAnimationAt(PositionOf(key));
  } else {
    RaiseError("Expected animation name (string) or index (number).");
  }
  return IsNullHandle(value) ? kUndefinedValue : MakeObjectValue(NewAnimationObject(AnimationHandle(value)));
}

// Samples the clip straight onto this scene's slots: its channel targets are taken as slot indexes.
void applyAnimation(Self self, ztval key, double time) {
  SceneGraph& g = GraphOf(self);
  uint32_t value = kNullHandle;
  if (Is(key, ValueKind::String)) {
    value = g.FindAnimation(ValueAsString(key)->view());
    // A name or index that finds nothing logs a warning and leaves the pose as it was, so a
    // script's frame goes on; a key of the wrong kind raises instead.
    if (IsNullHandle(value)) {
      log::GetDefaultLogger()->Log(log::Level::Warning, "Animation '{}' not found on scene!\n", ValueAsString(key)->view());
      return;
    }
  } else if (const ZT3D_Animation* clip = AnimationObject(key)) {
    // The object's handle is used as it is, without asking whether this scene lists the clip, so a
    // clip taken from another scene can be applied here.
    value = clip->handle.value();
  } else if (IsNumberKey(key)) {
    // The signed index is kept apart from the position so that the warning can print -1 as the
    // script wrote it.
    const int32_t index = ValueToInt32(key);
    value = g.GetAnimationAt(index < 0 ? kNullHandle : static_cast<uint32_t>(index));
    if (IsNullHandle(value)) {
      log::GetDefaultLogger()->Log(log::Level::Warning, "Animation index {} is out of range!\n", index);
      return;
    }
  } else {
    RaiseError("Expected animation name (string), index (number), or Animation object.");
  }
  // A handle that no longer resolves is passed over without a warning.
  if (const Animation* clip = GetAnimationPool().Resolve(value)) g.ApplyAnimation(*clip, static_cast<float>(time));
}

void update(Self self, std::optional<double> delta_seconds) {
  // Without an argument the graph is still updated, with a step of zero seconds.
  GraphOf(self).Update(static_cast<float>(delta_seconds.value_or(0.0)));
}

void freeze(Self self) { GraphOf(self).Freeze(); }

// Gives up this object's share of the graph and no more: node views made earlier hold theirs, and
// the graph goes with its last holder. A second call resets an empty pointer, which does nothing.
void destroy(Self self) { SceneReceiver(self.object).graph.reset(); }

// ---- The class

void MakeScenePrototype() { GetScene3DWorld().scene_prototype = EnsurePrototypeObject(ZT3D_Scene::kPrototypeName); }

// A plain object on the prototype: `loadGltf` and `createEmpty` are called on it; nothing constructs a scene.
void BindSceneGlobal() {
  // An object already bound to the global name is kept, so running this again does not swap the
  // one scripts may be holding.
  const ztval existing = GetGlobalObject()->GetOwnValue(InternName(ZT3D_Scene::kTypeName));
  if (ValueAsObject(existing) == nullptr) DefinePrototypeObject(ZT3D_Scene::kTypeName, 0, ZT3D_Scene::kPrototypeName);
}

constexpr auto P = GlobalNamed<"[[ZT3D_Scene]]">;

// The null in the setter's place leaves these four properties without one.
constexpr Builtin kSceneAccessors[] = {
    BindAccessor<GetPath, nullptr, "path">().On(P),
    BindAccessor<GetNodeCount, nullptr, "nodeCount">().On(P),
    BindAccessor<GetAnimationCount, nullptr, "animationCount">().On(P),
    BindAccessor<GetMaterialCount, nullptr, "materialCount">().On(P),
};

constexpr Builtin kSceneBuiltins[] = {
    Bind<createEmpty, "createEmpty">().On(P),
    Bind<spawnInto, "spawnInto", "destScene", "parentNode">().On(P),
    Bind<createNode, "createNode", "name">().On(P),
    Bind<getNodes, "getNodes">().On(P),
    Bind<getNodeNames, "getNodeNames">().On(P),
    Bind<getNode, "getNode", "key">().On(P),
    Bind<getMaterialNames, "getMaterialNames">().On(P),
    Bind<getMaterials, "getMaterials">().On(P),
    Bind<getMaterial, "getMaterial", "key">().On(P),
    Bind<setMaterial, "setMaterial", "key", "material">().On(P),
    Bind<getAnimations, "getAnimations">().On(P),
    Bind<getAnimationNames, "getAnimationNames">().On(P),
    Bind<hasAnimation, "hasAnimation", "key">().On(P),
    Bind<getAnimation, "getAnimation", "key">().On(P),
    Bind<applyAnimation, "applyAnimation", "key", "time">().On(P),
    Bind<update, "update", "deltaSeconds">().On(P),
    Bind<freeze, "freeze">().On(P),
    Bind<destroy, "destroy">().On(P),
};

}  // namespace

// The graph is moved in, so the new object takes over the caller's share. A caller that still
// needs the graph must pass a copy of its pointer.
QXObjectBase* NewSceneObject(std::shared_ptr<SceneGraph> graph) {
  auto* scene = new ZT3D_Scene(std::move(graph));
  scene->set_class_name(ZT3D_Scene::kPrototypeName);
  return scene->GetScriptObject();
}

// This family carries the function that fills in the world's scene_prototype; the methods' family
// passes null in that place and binds the global object instead.
extern const BuiltinFamily kSceneClassFamily = {"ZT3D_Scene", FunctionLanguage::Script, MakeScenePrototype,
                                                kSceneAccessors};
extern const BuiltinFamily kSceneClassMethodsFamily = {"ZT3D_Scene methods", FunctionLanguage::Script, nullptr,
                                                       kSceneBuiltins, BindSceneGlobal};

}  // namespace zt

// The natives behind ZT3D_SceneNode's views (a shared reference to a graph and one node's handle; a view
// owns neither the node nor its components) and ZT3D_Scene's objects, either of which keeps its graph alive,
// and ZT3D_Renderer's, which hold a renderer and no scene.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/zt_instance.h"
#include "scene3d/scene3d_world.h"
#include "scene3d/scene_graph.h"
#include "scene3d/scene_renderer.h"
#include "script/vm.h"

namespace zt {

class ZT3D_SceneNode : public TaggedInherit<ZT3D_SceneNode, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "ZT3D_SceneNode";
  static constexpr const char* kPrototypeName = "[[ZT3D_SceneNode]]";
  static constexpr std::string_view kReceiverError = "Not a SceneNode!";

  ZT3D_SceneNode(std::shared_ptr<SceneGraph> g, NodeHandle n) : graph(std::move(g)), node(n) {}

  // Whether the node still lives: a view of a destroyed node reads defaults and changes nothing, also once
  // a new node takes the slot.
  bool Alive() const { return graph->IsValid(node); }

  std::shared_ptr<SceneGraph> graph;
  NodeHandle node;

 protected:
  QXObjectBase* CreateScriptObject() override {
    return NewObjectWithPrototype(GetScene3DWorld().scene_node_prototype);
  }
};

// The script handle of a scene graph; null after `destroy`.
class ZT3D_Scene : public TaggedInherit<ZT3D_Scene, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "ZT3D_Scene";
  static constexpr const char* kPrototypeName = "[[ZT3D_Scene]]";
  static constexpr std::string_view kReceiverError = "Not a Scene!";

  explicit ZT3D_Scene(std::shared_ptr<SceneGraph> g) : graph(std::move(g)) {}

  std::shared_ptr<SceneGraph> graph;

 protected:
  QXObjectBase* CreateScriptObject() override { return NewObjectWithPrototype(GetScene3DWorld().scene_prototype); }
};

// A renderer of its own: its render-target keys and environment blends follow the cameras it last drew.
class ZT3D_Renderer : public TaggedInherit<ZT3D_Renderer, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "ZT3D_Renderer";
  static constexpr const char* kPrototypeName = "[[ZT3D_Renderer]]";
  static constexpr std::string_view kReceiverError = "Not a Renderer!";

  SceneRenderer renderer;

 protected:
  QXObjectBase* CreateScriptObject() override {
    return NewObjectWithPrototype(GetScene3DWorld().renderer_prototype);
  }
};

// A new view's script object.
inline QXObjectBase* NewSceneNodeObject(std::shared_ptr<SceneGraph> graph, NodeHandle node) {
  auto* view = new ZT3D_SceneNode(std::move(graph), node);
  view->set_class_name(ZT3D_SceneNode::kPrototypeName);
  return view->GetScriptObject();
}

inline ZT3D_SceneNode& SceneNodeReceiver(QXObjectBase* self) {
  ZT3D_SceneNode* view = TaggedCast<ZT3D_SceneNode>(self);
  if (view == nullptr) [[unlikely]] RaiseScriptError(ErrorKind::TypeError, ZT3D_SceneNode::kReceiverError);
  return *view;
}

}  // namespace zt

// The natives behind the six component classes' script objects. An object designates a record: its own
// embedded record while detached, else one record of its node in its graph, found again on every call
// (records move inside their registry). A view of a node that is no longer valid designates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/zt_instance.h"
#include "scene3d/components.h"
#include "scene3d/scene3d_world.h"
#include "scene3d/scene_graph.h"
#include "script/vm.h"

namespace zt {

template <class Derived, class Record>
class ComponentObject : public TaggedInherit<Derived, ZTInstance> {
 public:
  using RecordType = Record;

  // The designated record, or null when it is missing: the node is gone, it holds no record of the kind,
  // or the rule finds none (the serial's record was removed, the ordinal is past the chain).
  Record* Designate() {
    if (!graph) return &detachedRecord;
    if (!graph->IsValid(node)) return nullptr;
    SceneGraph::TypedRegistry<Record>& registry = graph->GetRegistry<Record>();
    if (serial != 0) return registry.FindSerial(node, serial);
    if constexpr (Derived::kByOrdinal) {
      return ordinal < 0 ? nullptr : registry.FindAt(node, static_cast<uint32_t>(ordinal));
    } else {
      return registry.FindLast(node);
    }
  }

  // Attaches the object to a node's record: by the class's rule (last record, or the ordinal) when serial
  // is 0, else to the record Add gave that serial.
  void Attach(std::shared_ptr<SceneGraph> to, NodeHandle at, int32_t at_ordinal, uint64_t record_serial) {
    graph = std::move(to);
    node = at;
    ordinal = at_ordinal;
    serial = record_serial;
  }

  // Declared in this order so that destruction releases the embedded record first, then the graph.
  std::shared_ptr<SceneGraph> graph;  // null while detached
  NodeHandle node;
  int32_t ordinal = 0;  // the mesh classes' chain position from the head
  uint64_t serial = 0;
  Record detachedRecord;

 protected:
  QXObjectBase* CreateScriptObject() override {
    return NewObjectWithPrototype(GetScene3DWorld().component_prototypes[static_cast<size_t>(Record::kKind)]);
  }
};

// Light, camera, environment volume and animation objects designate the last record of their node's chain;
// the two mesh classes the record at their ordinal.
class ZT3D_CameraComponent : public ComponentObject<ZT3D_CameraComponent, CameraComponent> {
 public:
  static constexpr const char* kTypeName = "ZT3D_CameraComponent";
  static constexpr const char* kPrototypeName = "[[ZT3D_CameraComponent]]";
  static constexpr std::string_view kReceiverError = "Not a CameraComponent!";
  static constexpr bool kByOrdinal = false;
};
class ZT3D_LightComponent : public ComponentObject<ZT3D_LightComponent, LightComponent> {
 public:
  static constexpr const char* kTypeName = "ZT3D_LightComponent";
  static constexpr const char* kPrototypeName = "[[ZT3D_LightComponent]]";
  static constexpr std::string_view kReceiverError = "Not a LightComponent!";
  static constexpr bool kByOrdinal = false;
};
class ZT3D_EnvironmentVolumeComponent : public ComponentObject<ZT3D_EnvironmentVolumeComponent, EnvironmentVolumeComponent> {
 public:
  static constexpr const char* kTypeName = "ZT3D_EnvironmentVolumeComponent";
  static constexpr const char* kPrototypeName = "[[ZT3D_EnvironmentVolumeComponent]]";
  static constexpr std::string_view kReceiverError = "Not an EnvironmentVolumeComponent!";
  static constexpr bool kByOrdinal = false;
};
class ZT3D_AnimationComponent : public ComponentObject<ZT3D_AnimationComponent, AnimationComponent> {
 public:
  static constexpr const char* kTypeName = "ZT3D_AnimationComponent";
  static constexpr const char* kPrototypeName = "[[ZT3D_AnimationComponent]]";
  static constexpr std::string_view kReceiverError = "Not an AnimationComponent!";
  static constexpr bool kByOrdinal = false;
};
class ZT3D_MeshComponent : public ComponentObject<ZT3D_MeshComponent, MeshComponent> {
 public:
  static constexpr const char* kTypeName = "ZT3D_MeshComponent";
  static constexpr const char* kPrototypeName = "[[ZT3D_MeshComponent]]";
  static constexpr std::string_view kReceiverError = "Not a MeshComponent!";
  static constexpr bool kByOrdinal = true;
};
class ZT3D_SkinnedMeshComponent : public ComponentObject<ZT3D_SkinnedMeshComponent, SkinnedMeshComponent> {
 public:
  static constexpr const char* kTypeName = "ZT3D_SkinnedMeshComponent";
  static constexpr const char* kPrototypeName = "[[ZT3D_SkinnedMeshComponent]]";
  static constexpr std::string_view kReceiverError = "Not a SkinnedMeshComponent!";
  static constexpr bool kByOrdinal = true;
};

// The native a receiver stands for, else the class's TypeError.
template <class View>
View& ComponentReceiver(QXObjectBase* self) {
  View* view = TaggedCast<View>(self);
  if (view == nullptr) [[unlikely]] RaiseScriptError(ErrorKind::TypeError, View::kReceiverError);
  return *view;
}

// The record a receiver designates (null when missing), after the receiver check.
template <class View>
typename View::RecordType* ComponentRecord(QXObjectBase* self) {
  return ComponentReceiver<View>(self).Designate();
}

// A new detached object's script object.
template <class View>
QXObjectBase* NewComponentObject() {
  View* view = new View;
  view->set_class_name(View::kPrototypeName);
  return view->GetScriptObject();
}

}  // namespace zt

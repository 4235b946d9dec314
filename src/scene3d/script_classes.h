// The natives behind the script objects of ZT3D_Material, ZT3D_Mesh and ZT3D_Animation: each holds one
// counted handle of its pool, so the record lives at least as long as the object.
#pragma once

#include <string_view>
#include <utility>

#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/zt_instance.h"
#include "scene3d/scene3d_world.h"

namespace zt {

template <class Derived, class Tag, QXObjectBase* Scene3DWorld::*Prototype>
class PooledObject : public TaggedInherit<Derived, ZTInstance> {
 public:
  explicit PooledObject(Handle<Tag> h) : handle(std::move(h)) {}
  Handle<Tag> handle;

 protected:
  QXObjectBase* CreateScriptObject() override;
};

class ZT3D_Material : public PooledObject<ZT3D_Material, MaterialTag, &Scene3DWorld::material_prototype> {
 public:
  static constexpr const char* kTypeName = "ZT3D_Material";
  static constexpr const char* kPrototypeName = "[[ZT3D_Material]]";
  static constexpr std::string_view kReceiverError = "Not a Material!";
  using PooledObject::PooledObject;
};

class ZT3D_Mesh : public PooledObject<ZT3D_Mesh, MeshTag, &Scene3DWorld::mesh_prototype> {
 public:
  static constexpr const char* kTypeName = "ZT3D_Mesh";
  static constexpr const char* kPrototypeName = "[[ZT3D_Mesh]]";
  static constexpr std::string_view kReceiverError = "Not a Mesh!";
  using PooledObject::PooledObject;
};

class ZT3D_Animation : public PooledObject<ZT3D_Animation, AnimationTag, &Scene3DWorld::animation_prototype> {
 public:
  static constexpr const char* kTypeName = "ZT3D_Animation";
  static constexpr const char* kPrototypeName = "[[ZT3D_Animation]]";
  static constexpr std::string_view kReceiverError = "Not an Animation!";
  using PooledObject::PooledObject;
};

// The script object of a new native holding the handle.
template <class T, class Tag>
QXObjectBase* NewPooledObject(Handle<Tag> handle) {
  T* native = new T(std::move(handle));
  native->set_class_name(T::kPrototypeName);
  return native->GetScriptObject();
}

// The native a receiver stands for, else the class's TypeError.
template <class T>
T& PooledReceiver(QXObjectBase* self) {
  T* native = TaggedCast<T>(self);
  if (native == nullptr) [[unlikely]] RaiseScriptError(ErrorKind::TypeError, T::kReceiverError);
  return *native;
}

// The record behind a receiver. Its handle is counted, so the slot is live; the check holds in every build
// all the same, since a slot that did not resolve would index past the records.
template <class T, class Record>
Record& PooledRecord(QXObjectBase* self, ResourcePool<Record>& pool) {
  T& native = PooledReceiver<T>(self);
  Record* record = pool.Resolve(native.handle.value());
  if (record == nullptr) [[unlikely]] RaiseScriptError(ErrorKind::TypeError, T::kReceiverError);
  return *record;
}

}  // namespace zt

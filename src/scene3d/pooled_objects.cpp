// The script objects of the pooled classes: made with their class's prototype.
#include "scene3d/script_classes.h"

#include "script/vm.h"

namespace zt {

// Creates script objects for the pooled classes, each on the prototype its member pointer selects
// from the scene world at call time.
template <class Derived, class Tag, QXObjectBase* Scene3DWorld::*Prototype>
QXObjectBase* PooledObject<Derived, Tag, Prototype>::CreateScriptObject() {
  return NewObjectWithPrototype(GetScene3DWorld().*Prototype);
}

// The template's body is visible only here, so a further pooled class needs its own instantiation
// line.
template class PooledObject<ZT3D_Material, MaterialTag, &Scene3DWorld::material_prototype>;
template class PooledObject<ZT3D_Mesh, MeshTag, &Scene3DWorld::mesh_prototype>;
template class PooledObject<ZT3D_Animation, AnimationTag, &Scene3DWorld::animation_prototype>;

// Moving passes the handle's reference on; a copy would count another and queue a release.
QXObjectBase* NewMaterialObject(MaterialHandle handle) { return NewPooledObject<ZT3D_Material>(std::move(handle)); }
QXObjectBase* NewMeshObject(MeshHandle handle) { return NewPooledObject<ZT3D_Mesh>(std::move(handle)); }
QXObjectBase* NewAnimationObject(AnimationHandle handle) { return NewPooledObject<ZT3D_Animation>(std::move(handle)); }

}  // namespace zt

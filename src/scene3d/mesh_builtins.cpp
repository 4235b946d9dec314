// ZT3D_Mesh and ZT3D_Animation: read-only views of pooled meshes and clips. Neither class has a script
// constructor; a plain global object of each name stands on the class's prototype.
#include <cstdint>

#include "core/boxes.h"
#include "core/name_table.h"
#include "gfx/vertex_buffers.h"
#include "maths3d/maths_records.h"
#include "scene3d/script_classes.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {

Mesh& MeshOf(Self self) { return PooledRecord<ZT3D_Mesh>(self.object, GetMeshPool()); }
Animation& AnimationOf(Self self) { return PooledRecord<ZT3D_Animation>(self.object, GetAnimationPool()); }

// ---- ZT3D_Mesh

// A handle object for the buffer's id, also when the mesh has none (-1).
QXObjectBase* GetVertexBuffer(Self self) { return ZTVertexBufferHandle::Wrap(MeshOf(self).vertexBuffer)->GetScriptObject(); }
// -1 for a mesh without a format.
int32_t GetVertexFormat(Self self) {
  const Mesh& mesh = MeshOf(self);
  return mesh.format != nullptr ? mesh.format->id : -1;
}
int32_t GetPrimitiveType(Self self) { return MeshOf(self).primitiveType; }
bool GetIsSkinned(Self self) { return MeshOf(self).IsSkinned(); }

template <std::array<float, 3> Mesh::*Corner>
QXObjectBase* BoundingBoxCorner(Self self) {
  return NewMathsObject<ZT3D_Vec3>(MeshOf(self).*Corner);
}

// ---- ZT3D_Animation

QXString* GetPath(Self self) {
  const std::string& name = AnimationOf(self).name;
  return QXString::FromStringView(name.data(), name.size());
}
double GetDuration(Self self) { return AnimationOf(self).duration; }

// ---- Prototypes and globals

void MakeMeshPrototype() { GetScene3DWorld().mesh_prototype = EnsurePrototypeObject(ZT3D_Mesh::kPrototypeName); }
void MakeAnimationPrototype() {
  GetScene3DWorld().animation_prototype = EnsurePrototypeObject(ZT3D_Animation::kPrototypeName);
}

// The class's global: a plain object on the prototype, so the class can be named but not constructed.
template <class T>
void BindClassGlobal() {
  const ztval existing = GetGlobalObject()->GetOwnValue(InternName(T::kTypeName));
  if (ValueAsObject(existing) == nullptr) DefinePrototypeObject(T::kTypeName, 0, T::kPrototypeName);
}

constexpr auto MeshPrototype = GlobalNamed<"[[ZT3D_Mesh]]">;
constexpr auto AnimationPrototype = GlobalNamed<"[[ZT3D_Animation]]">;

constexpr Builtin kMeshBuiltins[] = {
    BindAccessor<GetVertexBuffer, nullptr, "vertexBuffer">().On(MeshPrototype),
    BindAccessor<GetVertexFormat, nullptr, "vertexFormat">().On(MeshPrototype),
    BindAccessor<GetPrimitiveType, nullptr, "primitiveType">().On(MeshPrototype),
    BindAccessor<GetIsSkinned, nullptr, "isSkinned">().On(MeshPrototype),
    Bind<BoundingBoxCorner<&Mesh::boundsMin>, "getBoundingBoxMin">().On(MeshPrototype),
    Bind<BoundingBoxCorner<&Mesh::boundsMax>, "getBoundingBoxMax">().On(MeshPrototype),
};

constexpr Builtin kAnimationBuiltins[] = {
    BindAccessor<GetPath, nullptr, "path">().On(AnimationPrototype),
    BindAccessor<GetDuration, nullptr, "duration">().On(AnimationPrototype),
};

}  // namespace

extern const BuiltinFamily kMeshClassFamily = {"ZT3D_Mesh", FunctionLanguage::Script, MakeMeshPrototype,
                                               kMeshBuiltins, BindClassGlobal<ZT3D_Mesh>};
extern const BuiltinFamily kAnimationClassFamily = {"ZT3D_Animation", FunctionLanguage::Script, MakeAnimationPrototype,
                                                    kAnimationBuiltins, BindClassGlobal<ZT3D_Animation>};

}  // namespace zt

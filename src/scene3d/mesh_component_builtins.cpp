// ZT3D_MeshComponent, ZT3D_SkinnedMeshComponent and ZT3D_AnimationComponent: a mesh drawn with a material,
// the same deformed by joint nodes, and a player of animation clips. Scripts choose the material and play
// clips; the mesh, the joints and the clip list come from construction, import or spawning.
#include <cstdint>

#include "scene3d/component_rows.h"
#include "scene3d/script_classes.h"

namespace zt {
namespace {

using namespace component_rows;

// ---- Mesh and skinned mesh

template <class View>
ztval getMaterial(Self self) {
  const auto* record = ComponentRecord<View>(self.object);
  if (record == nullptr || record->material.is_null()) return kUndefinedValue;
  return MakeObjectValue(NewMaterialObject(record->material));
}

// The argument is cast after the receiver, so a non-material is refused even without a record.
template <class View>
void setMaterial(Self self, QXObjectBase* material) {
  View& view = ComponentReceiver<View>(self.object);
  const ZT3D_Material& chosen = PooledReceiver<ZT3D_Material>(material);
  if (auto* record = view.Designate()) record->material = chosen.handle;
}

template <class View>
ztval getMesh(Self self) {
  const auto* record = ComponentRecord<View>(self.object);
  if (record == nullptr || record->mesh.is_null()) return kUndefinedValue;
  return MakeObjectValue(NewMeshObject(record->mesh));
}

int32_t GetJointCount(Self self) {
  const SkinnedMeshComponent* skin = ComponentRecord<ZT3D_SkinnedMeshComponent>(self.object);
  return skin != nullptr ? static_cast<int32_t>(skin->joints.size()) : 0;
}

// new ZT3D_MeshComponent(mesh, material): a detached record holding counted copies of both handles.
template <class View>
ztval MakeMeshComponent(QXObjectBase* mesh, QXObjectBase* material) {
  const ZT3D_Mesh& drawn = PooledReceiver<ZT3D_Mesh>(mesh);
  const ZT3D_Material& chosen = PooledReceiver<ZT3D_Material>(material);
  View* view = new View;
  view->set_class_name(View::kPrototypeName);
  view->detachedRecord.mesh = drawn.handle;
  view->detachedRecord.material = chosen.handle;
  return MakeObjectValue(view->GetScriptObject());
}

using Mesh3D = ZT3D_MeshComponent;
using Skin = ZT3D_SkinnedMeshComponent;
constexpr auto MeshPrototype = GlobalNamed<"[[ZT3D_MeshComponent]]">;
constexpr auto SkinPrototype = GlobalNamed<"[[ZT3D_SkinnedMeshComponent]]">;

constexpr Builtin kMeshComponentBuiltins[] = {
    Bind<getEnabled<Mesh3D>, "getEnabled">().On(MeshPrototype),
    Bind<setEnabled<Mesh3D>, "setEnabled", "enabled">().On(MeshPrototype),
    Bind<getMaterial<Mesh3D>, "getMaterial">().On(MeshPrototype),
    Bind<setMaterial<Mesh3D>, "setMaterial", "material">().On(MeshPrototype),
    Bind<getMesh<Mesh3D>, "getMesh">().On(MeshPrototype),
    ClassRow<"ZT3D_MeshComponent", "[[ZT3D_MeshComponent]]", MakeMeshComponent<Mesh3D>, "mesh", "material">(),
};
static_assert(std::size(kMeshComponentBuiltins) == 6, "5 methods, then the class");

constexpr Builtin kSkinnedMeshComponentBuiltins[] = {
    BindAccessor<GetJointCount, nullptr, "jointCount">().On(SkinPrototype),
    Bind<getEnabled<Skin>, "getEnabled">().On(SkinPrototype),
    Bind<setEnabled<Skin>, "setEnabled", "enabled">().On(SkinPrototype),
    Bind<getMaterial<Skin>, "getMaterial">().On(SkinPrototype),
    Bind<setMaterial<Skin>, "setMaterial", "material">().On(SkinPrototype),
    Bind<getMesh<Skin>, "getMesh">().On(SkinPrototype),
    ClassRow<"ZT3D_SkinnedMeshComponent", "[[ZT3D_SkinnedMeshComponent]]", MakeMeshComponent<Skin>, "mesh",
             "material">(),
};
static_assert(std::size(kSkinnedMeshComponentBuiltins) == 7, "an accessor, 5 methods, then the class");

// ---- Animation

using Player = ZT3D_AnimationComponent;

AnimationComponent* PlayerOf(Self self) { return ComponentRecord<Player>(self.object); }

bool GetIsPlaying(Self self) {
  const AnimationComponent* player = PlayerOf(self);
  return player != nullptr && player->playing != 0;
}

// The clip a play argument names: an animation object's, or the entry of the clip list at a number's
// integer part; null for anything else (strings, booleans, other objects, an index off the list).
uint32_t ChosenClip(const AnimationComponent& player, ztval choice) {
  if (QXObjectBase* object = ValueAsObject(choice)) {
    const ZT3D_Animation* clip = TaggedCast<ZT3D_Animation>(object);
    return clip != nullptr ? clip->handle.value() : kNullHandle;
  }
  if (!Is(choice, ValueKind::Int32) && !Is(choice, ValueKind::Int64) && !Is(choice, ValueKind::BoxedDouble) &&
      !IsInlineDouble(choice)) {
    return kNullHandle;
  }
  const int32_t index = ValueToInt32(choice);
  if (index < 0 || static_cast<size_t>(index) >= player.animations.size()) return kNullHandle;
  return player.animations[static_cast<size_t>(index)].value();
}

// Starts the clip from 0 (restarting it when it already plays); a choice that names no clip does nothing.
void play(Self self, ztval animation, bool loop) {
  AnimationComponent* player = PlayerOf(self);
  if (player == nullptr) return;
  const uint32_t chosen = ChosenClip(*player, animation);
  if (IsNullHandle(chosen)) return;
  const Animation* clip = GetAnimationPool().Resolve(chosen);
  if (clip == nullptr) return;
  const float duration = clip->duration;
  player->animation = AnimationHandle(chosen);
  player->duration = duration;
  player->time = 0.0f;
  player->loop = loop ? 1 : 0;
  player->playing = 1;
}

template <uint8_t Playing>
void SetPlaying(Self self) {
  if (AnimationComponent* player = PlayerOf(self)) player->playing = Playing;
}

ztval MakeAnimationComponent() { return MakeObjectValue(NewComponentObject<Player>()); }

constexpr auto PlayerPrototype = GlobalNamed<"[[ZT3D_AnimationComponent]]">;

constexpr Builtin kAnimationComponentBuiltins[] = {
    BindAccessor<GetIsPlaying, nullptr, "isPlaying">().On(PlayerPrototype),
    Bind<getEnabled<Player>, "getEnabled">().On(PlayerPrototype),
    Bind<setEnabled<Player>, "setEnabled", "enabled">().On(PlayerPrototype),
    Bind<play, "play", "animation", "loop">().On(PlayerPrototype),
    Bind<SetPlaying<0>, "pause">().On(PlayerPrototype),
    Bind<SetPlaying<1>, "resume">().On(PlayerPrototype),
    Bind<GetFloat<Player, &AnimationComponent::time, Whole<0>>, "getTime">().On(PlayerPrototype),
    Bind<SetFloat<Player, &AnimationComponent::time>, "setTime", "time">().On(PlayerPrototype),
    Bind<GetFloat<Player, &AnimationComponent::speed, Whole<1>>, "getSpeed">().On(PlayerPrototype),
    Bind<SetFloat<Player, &AnimationComponent::speed>, "setSpeed", "speed">().On(PlayerPrototype),
    ClassRow<"ZT3D_AnimationComponent", "[[ZT3D_AnimationComponent]]", MakeAnimationComponent>(),
};
static_assert(std::size(kAnimationComponentBuiltins) == 11, "an accessor, 9 methods, then the class");

}  // namespace

extern const BuiltinFamily kAnimationComponentFamily = Family<Player>(kAnimationComponentBuiltins);
extern const BuiltinFamily kMeshComponentFamily = Family<Mesh3D>(kMeshComponentBuiltins);
extern const BuiltinFamily kSkinnedMeshComponentFamily = Family<Skin>(kSkinnedMeshComponentBuiltins);

}  // namespace zt

// 3D scenes: the pools of meshes, materials and animation clips behind counted handles, their records,
// scene graphs of named nodes with component registries, and the script classes that reach them
// (ZT3D_Material, ZT3D_Mesh, ZT3D_Animation and the six component classes), with the global shader values
// (ZT3D_Shader) and textures' sampler settings (ZT3D_Texture).
//
//   resource_pool.h  handles (index and generation, null when the index is all ones) and the pools
//   mesh.h           the mesh and animation clip records
//   material.h       the material record: program, render state, named parameters, lighting, alpha mode
//   scene_graph.h    the scene graph: node handles, hierarchy, transforms, scene lists, typed registries
//   components.h     the six component records and what each owns
//   scene3d_world.h  (private) the pools and the classes' prototypes, owned by the runtime
//   script_classes.h (private) the natives behind the pooled classes' script objects
//   component_objects.h, component_rows.h  (private) the component classes' natives and shared rows
//   scene_objects.h  (private) the natives behind ZT3D_SceneNode's views, ZT3D_Scene and ZT3D_Renderer
//   parameter_arguments.h  (private) the array and name arguments of the parameter setters
//   scene_renderer.h the 3D renderer: cameras, targets, draw lists, lights, environment, composite
#pragma once

#include <memory>
#include <string_view>

#include "core/forward.h"
#include "scene3d/material.h"
#include "scene3d/mesh.h"
#include "scene3d/resource_pool.h"
#include "scene3d/scene_graph.h"
#include "scene3d/components.h"

namespace zt {

struct BuiltinFamily;

// ---- State

// Makes the subsystem's world (the three pools, empty) in the installed runtime.
void MakeScene3DWorld();
ResourcePool<Mesh>& GetMeshPool();
ResourcePool<Material>& GetMaterialPool();
ResourcePool<Animation>& GetAnimationPool();
// Applies every pool's queued releases: run at the end of each frame, after the deferred deletes of
// natives (whose handles queue releases), and at shutdown.
void ProcessResourceReleases();

// ---- Script objects for pooled records (each holds one counted handle), and a scene object over a graph

QXObjectBase* NewMaterialObject(MaterialHandle handle);
QXObjectBase* NewMeshObject(MeshHandle handle);
QXObjectBase* NewAnimationObject(AnimationHandle handle);
QXObjectBase* NewSceneObject(std::shared_ptr<SceneGraph> graph);

// ---- Builtins: at the 3D classes' step, the four enum objects first (before the maths classes); then the
// material class, the mesh class, the scene node class, the six component classes in this order, the scene
// class (its accessors, the glTF importer's loadGltf, then its methods), the renderer class and the animation
// class; then the two global objects ZT3D_Shader (the global shader values) and ZT3D_Texture (texture sampler
// settings).

extern const BuiltinFamily kScene3DEnumsFamily;
extern const BuiltinFamily kMaterialClassFamily;
extern const BuiltinFamily kMeshClassFamily;
extern const BuiltinFamily kSceneNodeClassFamily;
extern const BuiltinFamily kAnimationComponentFamily;
extern const BuiltinFamily kMeshComponentFamily;
extern const BuiltinFamily kSkinnedMeshComponentFamily;
extern const BuiltinFamily kLightComponentFamily;
extern const BuiltinFamily kEnvironmentVolumeComponentFamily;
extern const BuiltinFamily kCameraComponentFamily;
extern const BuiltinFamily kSceneClassFamily;
extern const BuiltinFamily kSceneClassMethodsFamily;
extern const BuiltinFamily kRendererClassFamily;
extern const BuiltinFamily kAnimationClassFamily;
extern const BuiltinFamily kShaderObjectFamily;
extern const BuiltinFamily kTextureObjectFamily;

}  // namespace zt

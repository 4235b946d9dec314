// glTF import: builds a scene graph from a text glTF file (with the buffers and images it names) or a GLB
// container: its node tree with local transforms, cameras and punctual lights, and the scene's materials;
// tangent frames for imported meshes.
//
//   gltf_importer.h   (private) the importer, its working state and the accessor reader
//   gltf_files.h      (private) reading the file and what it names through the sandbox; GLB and image checks
#pragma once

#include <memory>
#include <string_view>

#include "gltf/tangents.h"
#include "scene3d/scene3d.h"

namespace zt {

struct BuiltinFamily;

// ---- Set-up

// Makes the importer's world (its texture cache and the scenes loaded by path, empty) in the installed runtime.
void MakeGltfWorld();
// ZT3D_Scene.loadGltf (the graph loaded from the path while it lives, else a new import remembered for the
// path; undefined when the import fails), registered with the 3D classes between the scene class's accessors
// and its methods.
extern const BuiltinFamily kSceneLoadGltfFamily;

// ---- Import

// The graph built from the file at `path` (read through the save area, then the bundle), or null after
// logging why at level 2. Never throws.
std::unique_ptr<SceneGraph> ImportGltfScene(std::string_view path);

}  // namespace zt

// glTF import: meshes, materials, skins and animations from glTF 2.0 files into 3D scenes.
#pragma once

// Tangent frames of imported meshes.
#include "gltf/tangents.h"

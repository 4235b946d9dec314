// What ztpack reads of a WGSL stage when the project gives no reflection file: its uniform blocks with their
// members at WGSL's uniform layout, its samplers and textures by binding, and (for a vertex stage) the
// inputs of its entry point named as the default program names them.
#pragma once

#include <string_view>

#include "gfx/shader_program.h"

namespace zt {

enum class WgslStage { Vertex, Fragment };

// The reflection of one stage. A uniform variable named `_global` or `zt_Global` is the block "zt_Global"
// whose members scripts set; members carry the GL type constant of their WGSL type (0 for a type without
// one, such as a nested struct). Vertex inputs are the @location members (or parameters) of the entry
// point `main`, named in_Position, in_Colour, in_Normal, in_TextureCoord, in_BlendWeight and in_BlendIndices
// (usages 1 to 6), each with an optional decimal usage index, and the per-instance in_InstanceMatrix0 to 3
// (usage 15, index the column) and in_BoneAtlasRow (usage 16). Throws std::runtime_error naming what it could not read.
ShaderReflection ReflectWgsl(std::string_view source, WgslStage stage);

}  // namespace zt

// What drawing asks of the archive's resources: the shader table as the shader builtins of drawing see it.
#include <string>

#include "archive/archive.h"
#include "archive/resource.h"
#include "archive/shader_resource.h"
#include "core/script_object.h"
#include "core/ztval.h"
#include "draw/draw.h"
#include "gfx/shader_program.h"

namespace zt {
namespace {

// The archive's shader resource at an index, or null.
CShaderZT* ShaderAt(int32_t index) {
  return index < 0 ? nullptr : static_cast<CShaderZT*>(CShaderZT::Table().Get(static_cast<uint32_t>(index)));
}

}  // namespace

// The programs for the shader resources are the graphics world's, kept by index.
void InstallShaderTable() {
  DrawServices& shaders = GetDrawServices();
  shaders.shader_exists = [](int32_t index) { return ShaderAt(index) != nullptr; };
  shaders.shader_program = [](int32_t index) { return ShaderAt(index) != nullptr ? ShaderProgramFromIndex(index) : nullptr; };
  shaders.shader_name = [](int32_t index) {
    const CShaderZT* shader = ShaderAt(index);
    return shader != nullptr ? shader->name() : std::string();
  };
  shaders.shader_index_of_object = [](ztval object) {
    const CShaderZT* shader = ValueToResourceOf<CShaderZT>(object);
    return shader != nullptr ? shader->index() : -1;
  };
  shaders.shader_asset_value = [](int32_t index) {
    const CShaderZT* shader = ShaderAt(index);
    return shader != nullptr ? shader->reference() : MakeInt32Value(-1);
  };
}

}  // namespace zt

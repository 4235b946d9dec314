// The shaders kind: each resource becomes a record of the "SHDR" chunk through the archive's shader writer.
#include "ztpack/shader_kinds.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "archive/shader_resource.h"
#include "core/log.h"
#include "gfx/shader_program.h"
#include "ztpack/wgsl_reflection.h"

namespace zt {
namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

constexpr FieldSpec kShaderFields[] = {
    {"name", FieldType::Name, std::nullopt, "the shader's resource name"},
    {"vertex", FieldType::File, std::nullopt,
     "the vertex stage: WGSL (\".wgsl\") or SPIR-V (\".spv\", \".shdata\"), entry point `main`"},
    {"fragment", FieldType::File, std::nullopt, "the fragment stage, as the vertex one"},
    {"vertexReflection", FieldType::File, "",
     "the vertex stage's reflection file; without one a WGSL stage is reflected from its text (uniform block "
     "`_global` or `zt_Global`, samplers and textures by binding, inputs `in_Position`, `in_Colour`, "
     "`in_Normal`, `in_TextureCoord`, `in_BlendWeight`, `in_BlendIndices` with an optional index, the "
     "per-instance `in_InstanceMatrix0` to `3` and `in_BoneAtlasRow`) and a SPIR-V stage has none"},
    {"fragmentReflection", FieldType::File, "", "the fragment stage's reflection file, as the vertex one"},
};

// The path of a file field, "" when the project names none.
std::string PathOf(const FieldValues& f, const char* key) {
  const ProjectFile* file = f.FileOf(key);
  return file != nullptr ? file->path : std::string();
}

// Refuses a WGSL stage the runtime's own compiler refuses, naming the file, the line and the compiler's
// message. Without the graphics library (named by ZT_WEBGPU_LIBRARY, else beside ztpack, else beside the
// runtime two folders up, as the build lays them out) the stage is packed unchecked.
void CheckWgslCompiles(const std::string& path, const std::string& text) {
  // The device's start-up lines (the adapter it took) are no concern of a packing run.
  const auto logger = log::GetDefaultLogger();
  const int32_t threshold = logger->threshold();
  logger->set_threshold(static_cast<int32_t>(log::Level::Error));
  const bool ready = StartShaderCheckingDevice();
  logger->set_threshold(threshold);
  if (!ready) return;
  for (const std::string& message : WgslCompilerMessages(text)) {
    // "error 3:5: text": line 3, column 5.
    if (message.starts_with("error ")) throw ProjectError(Quoted(path) + ": line " + message.substr(6));
  }
}

// The stage's files, with the reflection made from the text when the project names none.
ShaderStageSource Stage(const FieldValues& f, const char* code_key, const char* reflection_key, WgslStage stage) {
  const std::string code = PathOf(f, code_key);
  const std::string reflection = PathOf(f, reflection_key);
  ShaderStageSource source = LoadShaderStage(code, reflection);
  if (!source.code_read) throw ProjectError(Quoted(code) + ": cannot read the shader");
  if (source.format == kShaderFormatWGSL) CheckWgslCompiles(code, std::string(source.code.begin(), source.code.end()));
  if (reflection.empty() && source.format == kShaderFormatWGSL) {
    const std::string text(source.code.begin(), source.code.end());
    try {
      source.reflection = EncodeShaderReflection(ReflectWgsl(text, stage));
    } catch (const std::runtime_error& e) {
      throw ProjectError(Quoted(code) + ": " + e.what());
    }
  }
  return source;
}

void CheckShader(FieldValues& f, JsonObject& where, const KindCheckContext&) {
  for (const char* key : {"vertex", "fragment"}) {
    if (ShaderFormatOfPath(PathOf(f, key)) == 0) {
      where.Fail(key, Quoted(f.FileOf(key)->relative) + ": a shader stage is a \".wgsl\", \".spv\" or \".shdata\" file");
    }
  }
  try {
    Stage(f, "vertex", "vertexReflection", WgslStage::Vertex);
    Stage(f, "fragment", "fragmentReflection", WgslStage::Fragment);
  } catch (const ProjectError& e) {
    where.Fail(e.what());
  }
}

void WriteShaderKind(WAD& wad, std::span<const KindResource> resources) {
  const std::vector<int64_t> slots = BeginShaderChunk(wad, static_cast<int64_t>(resources.size()));
  for (size_t i = 0; i < resources.size(); ++i) {
    ShaderSource shader;
    shader.name = resources[i].name;
    shader.vertex = Stage(resources[i].fields, "vertex", "vertexReflection", WgslStage::Vertex);
    shader.fragment = Stage(resources[i].fields, "fragment", "fragmentReflection", WgslStage::Fragment);
    WriteShaderRecord(wad, slots[i], shader);
  }
}

}  // namespace

extern const ResourceKind kShaderKind = {
    {"shaders", "Shaders: programs scripts select with shader_set, a vertex and a fragment stage each.",
     kShaderFields},
    CheckShader, WriteShaderKind};

}  // namespace zt

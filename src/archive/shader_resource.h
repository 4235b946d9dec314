// Shader resources: the "SHDR" chunk's records, each a named pair of stages (code, reflection data, code
// format) that becomes a CShaderZT whose program the graphics world keeps by shader index; and the writer
// of the chunk, shared by wad_write_shaders and ztpack.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/resource.h"

namespace zt {

class ShaderProgram;
class WADFile;
class WAD;
struct ShaderReflection;

class CShaderZT : public ZTResourceImpl<CShaderZT> {
 public:
  static constexpr const char* kTypeName = "ZTShader";
  static constexpr int32_t kAssetType = kAssetShader;

  QXObjectBase* MakeScriptWrapper() override;

  // Names the resource and builds its program from the record. Every offset, length, count, table position
  // and name is checked against the chunk; damage raises the script error that ends the load.
  static bool LoadFromWAD(WADFile& wad, int32_t record_offset, ZTResource* resource);

  // Owned by the graphics world's table under this resource's index; null until read.
  ShaderProgram* program = nullptr;
};

// Reads reflection data into `out`; false, with `out` unspecified, when a count, a table or a name does not
// fit inside the bytes. Block sizes above 65536 (the largest uniform binding a device must offer) count as
// damage too: they would size the program's uniform store.
bool ParseShaderReflection(std::span<const uint8_t> data, ShaderReflection& out);

// ---- Writing

// The reflection data of a reflection, as ParseShaderReflection reads it: the head, the tables in head order,
// then the names, each name written once per entry. Counts come from the lists.
std::vector<uint8_t> EncodeShaderReflection(const ShaderReflection& reflection);

// 1 WGSL for ".wgsl", 2 SPIR-V for ".spv" and ".shdata" (compared exactly), 0 for anything else.
uint32_t ShaderFormatOfPath(std::string_view path);

struct ShaderStageSource {
  uint32_t format = 0;
  bool code_read = false;            // false when the code file does not exist: lengths 0 are written
  std::vector<uint8_t> code;         // the file's bytes; for WGSL without the NUL the writer adds
  std::vector<uint8_t> reflection;   // empty: no reflection
};

// The stage's files: the format from the code path; the code file read whole when it exists (else the
// line "Failed to load shader file: {}\n" at level 2), then the reflection file when it can be read.
ShaderStageSource LoadShaderStage(const std::string& code_path, const std::string& reflection_path);

struct ShaderSource {
  std::string name;
  ShaderStageSource vertex;
  ShaderStageSource fragment;
};

// Begins the "SHDR" chunk with an offset table of `count` slots, which WriteShaderRecord fills in order.
std::vector<int64_t> BeginShaderChunk(WAD& writer, int64_t count);
// Writes one record and its four blocks at the writer's position, filling `slot` first. A stage whose code
// was read but whose format is unknown throws std::runtime_error with the text "Shader format unknown and
// cannot be infered from file extension".
void WriteShaderRecord(WAD& writer, int64_t slot, const ShaderSource& shader);

}  // namespace zt

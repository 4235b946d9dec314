// Shader programs: a vertex and a fragment stage with the reflection of each, the CPU uniform store the
// commit uploads, the handle scheme by which uniforms and samplers are named, the queue of uniform writes
// waiting for the next commit, and the default program.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "images/vexa_image.h"

namespace zt {

// ---- Reflection: what a stage declares

struct UniformBlockInfo {
  std::string name;
  uint32_t group = 0;
  uint32_t binding = 0;
  uint32_t reserved = 0;
  uint32_t size = 0;  // bytes
};

struct UniformMemberInfo {
  std::string name;
  uint32_t block = 0;         // not read: every lookup goes through the stage's block named zt_Global
  uint32_t offset = 0;        // inside its block
  uint32_t type = 0;          // a GL uniform type constant
  uint32_t elementSize = 0;  // bytes of one element; 0 for an unknown type
  uint32_t reserved = 0;
  int32_t arrayMarker = -1;  // -1 for a member that is not an array
  uint32_t reserved_tail = 0;
};

struct SamplerBinding {
  std::string name;
  uint32_t group = 0;
  uint32_t binding = 0;
};
using TextureBinding = SamplerBinding;

// Usage: 1 position, 2 colour, 3 normal, 4 texture coordinate, as vertex format usages.
struct VertexInputInfo {
  std::string name;
  uint32_t usage = 0;
  uint32_t usage_index = 0;
  uint32_t location = 0;
  uint32_t reserved = 0;
};

struct StageOutputInfo {
  std::string name;
  std::array<uint32_t, 4> reserved{};
};

// The head's counts drive the loader; after loading only blockCount, samplerCount and textureCount are
// read, and every walk uses the lists' own lengths.
struct ShaderReflection {
  uint32_t first = 0;
  uint32_t blockCount = 0;
  uint32_t memberCount = 0;
  uint32_t samplerCount = 0;
  uint32_t textureCount = 0;
  uint32_t inputCount = 0;
  uint32_t outputCount = 0;
  std::vector<UniformBlockInfo> blocks;
  std::vector<UniformMemberInfo> members;  // the members of all blocks, in metadata order
  std::vector<SamplerBinding> samplers;
  std::vector<TextureBinding> textures;
  std::vector<VertexInputInfo> inputs;
  std::vector<StageOutputInfo> outputs;
};

// The bytes of one element of a uniform of that GL type constant; 0 for a type it does not know.
uint32_t UniformTypeSize(uint32_t type);

inline constexpr uint32_t kShaderFormatWGSL = 1;   // NUL-terminated text
inline constexpr uint32_t kShaderFormatSPIRV = 2;  // codeSize / 4 words

struct ShaderStage {
  const char* label = nullptr;  // the shader module's label; not owned
  uint32_t format = kShaderFormatWGSL;
  const void* code = nullptr;   // not owned: the archive image or an embedded text outlives the program
  uint32_t codeSize = 0;       // for WGSL the terminating NUL counts
  ShaderReflection reflection;
};

// ---- The program

// Where one built-in uniform sits in each stage's zt_Global block; null members for a stage without it.
struct BuiltinUniformRef {
  const UniformMemberInfo* vertex_member = nullptr;
  int32_t vertex_block_offset = 0;
  const UniformMemberInfo* fragment_member = nullptr;
  int32_t fragment_block_offset = 0;
  // Where those blocks end in the store: no write passes them.
  int64_t vertex_block_end = 0;
  int64_t fragment_block_end = 0;
};

enum class BuiltinUniform : int32_t {
  Matrices,
  LightingEnabled,
  VSFogEnabled,
  FogStart,
  RcpFogRange,
  AmbientColour,
  LightsDirection,
  LightsPosRange,
  LightsColour,
  AlphaTestEnabled,
  AlphaRefValue,
  PSFogEnabled,
  FogColour,
  MipBias,
  Count
};
// "zt_Matrices", "zt_LightingEnabled", ... in BuiltinUniform order.
extern const std::array<const char*, static_cast<size_t>(BuiltinUniform::Count)> kBuiltinUniformNames;

struct ResolvedUniform {
  int32_t offset = -1;  // in the store
  int32_t arrayMarker = -1;
  int32_t elementSize = 0;
  int64_t block_end = 0;  // where the member's block ends in the store
};

// Uniform handles: i for the i-th member of the vertex stage, 1000 + j for the j-th of the fragment stage,
// each only when the stage has a block named zt_Global; a name in both stages gives the vertex handle.
inline constexpr int32_t kFragmentUniformBase = 1000;
inline constexpr uint32_t kUniformSlotAlign = 256;

// Whether the device's compiler took both stages: found out once per program, on the device.
enum class ShaderCompileState : uint8_t { Unknown, Compiled, Failed };

class ShaderProgram {
 public:
  ShaderProgram(ShaderStage vertex, ShaderStage fragment);
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // The handle of a uniform by name, -1 when neither stage has it.
  int32_t FindUniform(const std::string& name) const;
  ResolvedUniform ResolveUniform(int32_t handle) const;
  // Fills builtins, baseTextureSampler, the zt_Global offsets and samplerTotal.
  void CacheBuiltinUniforms();
  BuiltinUniformRef FindBuiltinUniform(const std::string& name) const;
  // Writes into every stage the reference covers, at the member's offset plus extra_offset.
  void WriteBuiltinUniform(const BuiltinUniformRef& ref, const void* data, uint32_t size, uint32_t extra_offset);
  // Through the cached zt_Global offsets; nothing for a handle that does not resolve.
  void WriteUniformByHandle(int32_t handle, const void* data, uint32_t size);
  // The member-writing rule: a tightly packed array (a size that is not a whole number of 16-byte-strided
  // elements) is spread to a 16-byte element stride. A write that would pass block_end writes nothing.
  void WriteMember(int64_t destination, int64_t block_end, int32_t array_marker, uint32_t element_size,
                   const void* data, uint32_t size);

  ShaderStage vertex;
  ShaderStage fragment;
  // Names the program in the device's caches; never reused, so a program made where a freed one lived
  // cannot meet the freed one's pipelines, bind groups or shader modules.
  uint64_t serial = 0;
  // A program that failed to compile draws nothing: batches with it are dropped, the rest of the frame stays.
  ShaderCompileState compile_state = ShaderCompileState::Unknown;
  bool uniformsDirty = true;
  bool hasUsage15Input = false;
  bool hasUsage16Input = false;
  std::array<BuiltinUniformRef, static_cast<size_t>(BuiltinUniform::Count)> builtins{};
  int32_t baseTextureSampler = -1;
  int32_t vertexGlobalOffset = -1;
  int32_t fragmentGlobalOffset = -1;
  int32_t samplerTotal = 0;
  bool builtinsCached = false;
  uint64_t uniformStoreSize = 0;
  ByteBlock uniformStore;  // zero-filled; each block in its own 256-aligned slot, vertex blocks first

 private:
  // Where the stage's first block named zt_Global starts and ends in the store; start -1 when none.
  struct GlobalBlock {
    int64_t start = -1;
    int64_t end = 0;
  };
  GlobalBlock VertexGlobal() const;
  GlobalBlock FragmentGlobal() const;
  uint64_t VertexBlocksSize() const;
};

// Builds both stages, copying the reflections.
std::unique_ptr<ShaderProgram> CreateShaderProgram(const void* vertex_code, const char* vertex_label,
                                                   uint32_t vertex_code_size, uint32_t vertex_format,
                                                   const void* fragment_code, const char* fragment_label,
                                                   uint32_t fragment_code_size, uint32_t fragment_format,
                                                   const ShaderReflection& vertex_reflection,
                                                   const ShaderReflection& fragment_reflection);

// ---- The programs of the game's shader resources, by shader index

// Stores the program of the shader resource with that index (the table grows to hold it) and answers it;
// the graphics world owns it from then on, replacing (and freeing) one stored there before.
ShaderProgram* SetShaderResourceProgram(int32_t index, std::unique_ptr<ShaderProgram> program);
// The program of the shader resource with that index, or null: a negative index, one past the table, or a
// shader without a program.
ShaderProgram* ShaderProgramFromIndex(int32_t index);
// One past the highest index stored.
int32_t ShaderResourceProgramCount();

// Whether the program compiles on the device: its WGSL stages are compiled once, the first time this is
// asked with a device, and a failure is logged in one line naming the shader (its stages' label), the stage
// and the compiler's first error with its line and column. Without a device nothing can be known: true.
bool ShaderProgramCompiles(ShaderProgram& program);
// Compiles every shader resource's program now, so a broken one is reported when the device starts.
void CheckShaderResourcePrograms();
// For tools that check WGSL before packing it: a device on the graphics library's Null back end, made the
// first time this is asked. False when the library cannot be loaded or gives no device.
bool StartShaderCheckingDevice();
// The device compiler's messages for a WGSL text ("error 3:5: text"), none when it compiled silently.
std::vector<std::string> WgslCompilerMessages(const std::string& wgsl);

// ---- WGSL the device's compiler is given

// Limits no real shader comes near. Past them the compiler's recursive walks run a thread's stack out and
// its inlining takes gigabytes, so a text beyond any of them is refused before the compiler sees it.
inline constexpr size_t kMaxWgslBytes = 512 * 1024;
inline constexpr int64_t kMaxWgslNesting = 64;              // braces, parentheses and brackets together
inline constexpr size_t kMaxWgslFunctions = 1000;
inline constexpr uint64_t kMaxWgslCallDepth = 64;           // functions on the longest chain of calls
inline constexpr uint64_t kMaxWgslInlinedTokens = 150000;   // a function's tokens with every call inlined
// The stack the compiler runs on: many times what it takes for a text at the limits.
inline constexpr size_t kShaderCompilerStackBytes = size_t{64} << 20;

// Where a WGSL text passes a limit (line and column counted from 1) and which, in words.
struct WgslRefusal {
  int64_t line = 1;
  int64_t column = 1;
  std::string message;
};
// Nothing when the text is within every limit above.
std::optional<WgslRefusal> CheckWgslLimits(std::string_view code);
// Runs work (a shader module's or pipeline's creation) on a thread with kShaderCompilerStackBytes of
// stack and waits for it; an exception it throws is thrown here. WebGPU's error scopes belong to the thread
// that pushes them: work that needs one pushes and pops it itself.
void RunOnShaderCompilerStack(const std::function<void()>& work);
// CreateOnShaderCompilerStack (gfx/webgpu_access.h) keeps the calling thread's scopes.

int32_t Shader_GetUniform(const ShaderProgram& program, const std::string& name);
// Position in the vertex sampler list, else the vertex sampler count plus the position in the fragment
// list, else -1. The index is the sampler slot that feeds it.
int32_t Shader_GetSamplerIndex(const ShaderProgram& program, const std::string& name);

// ---- Queued uniform writes, applied by the next commit to the program committed then

class UniformUpdate {
 public:
  static constexpr uint32_t kInlineBytes = 64;

  UniformUpdate(int32_t handle, const void* data, uint32_t size);
  ~UniformUpdate();
  UniformUpdate(UniformUpdate&& other) noexcept;
  UniformUpdate& operator=(UniformUpdate&& other) noexcept;
  UniformUpdate(const UniformUpdate&) = delete;
  UniformUpdate& operator=(const UniformUpdate&) = delete;

  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }
  bool is_inline() const { return data_ == inline_; }

  int32_t handle = -1;
  ResolvedUniform resolved;
  const ShaderProgram* program = nullptr;  // what it was resolved against, null when unresolved

 private:
  void TakeFrom(UniformUpdate& other);
  void Release();

  uint8_t* data_ = nullptr;  // inline_ up to 64 bytes, else a memory-manager block owned here
  uint32_t size_ = 0;
  alignas(16) uint8_t inline_[kInlineBytes];
};

// Resolves against the current program and appends to the pending queue; handle -1 does nothing.
void QueueUniformUpdate(int32_t handle, const void* data, uint32_t size);
// count 1..4 components of 4 bytes each: x, then y, z, w as count allows.
void SetShaderUniformF(int32_t handle, int32_t count, float x, float y, float z, float w);
void SetShaderUniformI(int32_t handle, int32_t count, int32_t x, int32_t y, int32_t z, int32_t w);
void SetShaderUniformArray(int32_t handle, int32_t count, const void* data);
const std::vector<UniformUpdate>& PendingUniformUpdates();
// The commit's share: every queued write lands in `committed` (directly when it was resolved against it,
// else by handle), then the queue empties and its payloads are freed.
void ApplyQueuedUniformUpdates(ShaderProgram& committed);

// The lighting values the light setters own, as the commit writes them; a change raises the lighting bit.
struct LightingValues {
  float enabled = 0.0f;
  std::array<float, 4> ambient{};
  std::array<std::array<float, 4>, 8> direction{};
  std::array<std::array<float, 4>, 8> pos_range{};
  std::array<std::array<float, 4>, 8> colour{};
  std::array<float, 8> enable{};  // per light, multiplies its colour; lights start disabled
  bool changed = true;
  std::array<std::array<float, 4>, 8> effective_colour{};  // what GetLightColours last computed
};
// The eight colours the shaders receive: each light's colour times its enable factor, all zero while
// lighting is off. Recomputed only after a change.
const std::array<std::array<float, 4>, 8>& GetLightColours();
LightingValues& GetLightingValues();

// The commit's built-in uniform groups: matrices, alpha test, fog, lighting and the samplers' mip biases,
// each when its state changed or when `all` (a new shader or the frame's first commit).
void WriteBuiltinUniforms(ShaderProgram& program, bool all);

// ---- The default program

// The embedded stages, both with the entry point "main".
extern const char kDefaultVertexShaderWGSL[];
extern const char kDefaultFragmentShaderWGSL[];
inline constexpr const char* kDefaultVertexShaderLabel = "render_vert";
inline constexpr const char* kDefaultFragmentShaderLabel = "render_frag";
// The default fragment stage without alpha test, fog or mip bias (which then change nothing), for the
// default program's draws with all three off.
extern const char kPlainFragmentShaderWGSL[];
inline constexpr const char* kPlainFragmentShaderLabel = "render_frag_plain";
// The reflection of the default vertex stage, which other built-in programs share.
ShaderReflection DefaultVertexReflection();

// The built-in distance-field programs, by kind: 0 plain, 1 core with outline and glow, 2 drop-shadow blur.
// Each is the default vertex stage with a fragment stage reading the field from the base texture's alpha.
std::unique_ptr<ShaderProgram> CreateBuiltinSDFProgram(int32_t kind);

// Once, at device start-up: the default vertex format, the sixteen default samplers (filters from
// `interpolate`), the default program as the default and current shader, identity matrices, the viewport,
// and every render-dirty bit.
void CreateDefaultShader(float x, float y, float width, float height, bool interpolate);

}  // namespace zt

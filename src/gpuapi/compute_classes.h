// The compute classes' natives: ComputeBuffer (a storage buffer with its staging buffers), ShaderUniform (a
// named place in a bind group) and ComputeShader (a compiled WGSL compute pipeline, its uniform records and
// bind groups). All three are reference-counted natives that scripts hold through their script objects.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/zt_instance.h"
#include "core/ztval.h"
#include "gfx/webgpu_access.h"

namespace zt {

class QXArray;
class QXObjectBase;
class ZTLArray;

// "ShaderUniformType": what a uniform holds (and, for ARRAY, its elements' type as the subtype).
enum ShaderUniformType : int32_t {
  kUniformInvalid = 0,
  kUniformNone = 1,
  kUniformInt32 = 2,
  kUniformFloat32 = 3,
  kUniformArray = 4,
  kUniformMat4 = 5,
  kUniformTexture = 6,
  kUniformBuffer = 7,
};

class ComputeBuffer : public TaggedInherit<ComputeBuffer, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "ComputeBuffer";

  // The storage buffer starts mapped (zeros); a mutable buffer gets a write staging buffer, mapped, and a
  // readable one a read staging buffer.
  ComputeBuffer(const RenderPassInfo& gpu, int64_t size, bool readable, bool mutable_);
  ~ComputeBuffer() override;

  // Copies bytes to the storage buffer at `offset`: into the initial mapping while it lasts, else through
  // the write staging buffer (4-byte steps only), waiting until the copy has landed.
  void WriteBytes(const void* data, int64_t size, int64_t offset);
  // `size` bytes (default: the whole buffer) from `offset` (default 0); zeros while the initial mapping lasts.
  std::vector<uint8_t> ReadBytes(std::optional<int64_t> size, std::optional<int64_t> offset);
  void Destroy();
  // Ends the initial mapping (a buffer is bound to shaders unmapped).
  void Unmap();
  int64_t Size() const;

  wgpu::Buffer storageBuffer = nullptr;
  bool isReadable = false;
  bool isMutable = false;
  wgpu::Buffer readStagingBuffer = nullptr;
  wgpu::Buffer writeStagingBuffer = nullptr;

 protected:
  QXObjectBase* CreateScriptObject() override;

 private:
  bool InInitialMapping() const;
  const wgpu::Api* api_ = nullptr;
};

class ShaderUniform : public TaggedInherit<ShaderUniform, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "ShaderUniform";
  explicit ShaderUniform(std::string uniform_name) : name(std::move(uniform_name)) {}

  std::string name;
  int32_t group = -1;
  int32_t binding = -1;
  int64_t size = 0;
  int64_t offset = 0;
  int32_t type = kUniformInvalid;
  int32_t subtype = kUniformNone;

 protected:
  QXObjectBase* CreateScriptObject() override;
};

// One bind group of a shader: per binding number its CPU bytes, its uniform buffer and its entry. Owns one
// reference to every handle it holds.
struct ComputeShaderGroup {
  ComputeShaderGroup(const wgpu::Api* api, int32_t index, wgpu::BindGroupLayout group_layout);
  ~ComputeShaderGroup();
  ComputeShaderGroup(const ComputeShaderGroup&) = delete;
  ComputeShaderGroup& operator=(const ComputeShaderGroup&) = delete;

  // Files a uniform: the lists grow to its binding, its binding's bytes to its end.
  void AddUniform(const ShaderUniform& uniform);
  // Uploads the bytes of every binding that has some and makes the bind group again, when dirty; Error
  // "Compute shader binding %d, group %d is not set!" for a binding with nothing bound.
  void Rebuild(const RenderPassInfo& gpu);
  void SetEntryBuffer(size_t binding, wgpu::Buffer buffer);
  void SetEntryTextureView(size_t binding, wgpu::TextureView view);

  const wgpu::Api* api;
  int32_t groupIndex;
  wgpu::BindGroupLayout layout;
  std::vector<std::vector<uint8_t>> uniformBytes;
  std::vector<wgpu::Buffer> uniformBuffers;
  std::vector<wgpu::BindGroupEntry> entries;
  wgpu::BindGroup bindGroup = nullptr;
  bool dirty = true;
};

class ComputeShader : public TaggedInherit<ComputeShader, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "ComputeShader";

  struct Constant {
    std::string key;
    double value;
  };
  // Natives are never constructed by a throwing constructor (the deferred pass already lists them):
  // compilation follows construction.
  explicit ComputeShader(const RenderPassInfo& gpu) : api_(gpu.api) {}
  ~ComputeShader() override;

  // Compiles the code and, without an error message, makes the pipeline (inside a validation scope: a
  // refused pipeline raises). The messages become script objects in the rooted compilation-info array.
  void Compile(const RenderPassInfo& gpu, std::string_view code, const std::string& entry_point,
               const std::vector<Constant>& constants);

  // Error "ComputeShader has been destroyed!", then "ComputeShader is not compiled!".
  void RequireUsable() const;
  void AddUniform(QXObjectBase* desc);
  ShaderUniform* GetUniform(std::string_view name);
  // The bytes of a setter at the uniform's place; nothing for an unplaced uniform.
  void WriteUniformBytes(const ShaderUniform& uniform, const void* bytes, int64_t size);
  ComputeShaderGroup* PlacedGroup(const ShaderUniform& uniform);
  void Destroy();
  // The entry point's @workgroup_size, or Error "ComputeShader workgroup size is not a constant!".
  int32_t WorkgroupSize(int axis) const;

  // The dispatches: one compute pass on a fresh encoder, submitted; the synchronous forms wait for the
  // queue, the asynchronous ones queue the callback (rooted) for after the frame's tick.
  enum class DispatchForm { Direct, Async, Indirect, IndirectAsync };
  void Dispatch(DispatchForm form, std::array<uint32_t, 3> counts, ComputeBuffer* indirect, uint64_t offset,
                QXObjectBase* callback);

  std::vector<ShaderUniform*> uniforms;
  std::vector<ComputeShaderGroup*> groups;
  wgpu::ComputePipeline pipeline = nullptr;
  bool isCompiled = false;
  ZTLArray* compilationInfo = nullptr;
  bool destroyed = false;

 protected:
  QXObjectBase* CreateScriptObject() override;

 private:
  void TearDownGroups();
  const wgpu::Api* api_ = nullptr;
  std::optional<std::array<int32_t, 3>> workgroup_size_;
};


}  // namespace zt

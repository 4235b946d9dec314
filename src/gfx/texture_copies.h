// Pixels between CPU memory and the GPU textures of the store: rectangle writes and read-backs through
// staging buffers with rows padded to 256 bytes, depth writes and reads through small shader passes, and
// mipmaps made by a compute pass. Every copy submits its own command buffer on the device's queue.
#pragma once

#include <cstdint>

#include "gfx/webgpu_api.h"

namespace zt {

struct GPUTextureEntry;

// The pipelines the copies use, made on first use and kept until the device goes.
struct CopyPipelines {
  const wgpu::Api* api = nullptr;
  wgpu::BindGroupLayout depth_write_layout = nullptr;
  wgpu::RenderPipeline depth_write = nullptr;
  wgpu::BindGroupLayout mipmap_layout = nullptr;
  wgpu::ComputePipeline mipmap = nullptr;
  wgpu::BindGroupLayout depth_read_layout = nullptr;
  wgpu::ComputePipeline depth_read = nullptr;

  CopyPipelines() = default;
  CopyPipelines(const CopyPipelines&) = delete;
  CopyPipelines& operator=(const CopyPipelines&) = delete;
  ~CopyPipelines() { Release(); }
  void Release();
};

// Bytes per texel of a write by format code, and of a read by the texture's device format (0 for a depth
// format or one the copies do not read).
int32_t BytesPerTexelOfCode(int32_t code);
int32_t BytesPerTexelOfFormat(uint32_t format);

// Writes a tightly packed rectangle into mip `mip_level` at (x, y); RGBA pixels reach a BGRA8 texture in
// its own order. False for a rectangle with a negative size or more than 2^31 bytes.
bool CopyBufferToTexture(wgpu::Texture texture, uint32_t format, const uint8_t* pixels, int32_t x, int32_t y,
                         int32_t width, int32_t height, int32_t mip_level, int32_t bytes_per_texel);
// Whole-texture depth writes only (one float depth a texel); false otherwise.
bool CopyBufferToDepthTexture(GPUTextureEntry& entry, int32_t id, const uint8_t* pixels, int32_t x, int32_t y,
                              int32_t width, int32_t height, int32_t mip_level);
// Reads the rectangle of a mip level, clipped to that level, into destination (width texels a row),
// starting at the clipped rectangle's place in it. False when nothing is left after clipping or the
// mapping fails.
bool CopyTextureToBuffer(const GPUTextureEntry& entry, uint8_t* destination, int32_t x, int32_t y, int32_t width,
                         int32_t height, int32_t bytes_per_texel, int32_t mip_level = 0);
// Whole-texture depth reads only (one float a texel); false otherwise.
bool CopyDepthTextureToBuffer(const GPUTextureEntry& entry, uint8_t* destination, int32_t x, int32_t y, int32_t width,
                              int32_t height);
// Submits and returns once the device has finished the submitted work.
void SubmitAndWait(size_t count, const wgpu::CommandBuffer* buffers);

// True, doing nothing, while rendering is disabled.
bool Render_WriteTextureRegion(int32_t id, const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height);
bool Render_ReadPixels(int32_t id, uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height);
// True when a mipmapped copy replaced the texture (the caller then drops the bind groups). mip_enable 0
// never, 2 only for textures marked for mipmaps.
bool GenerateMipmaps(int32_t id, int32_t mip_enable);

}  // namespace zt

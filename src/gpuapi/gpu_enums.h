// WebGPU's enumerations as scripts name them: the 39 enumeration objects, and the converters from the
// names scripts pass to the C interface's values (each name list serves both).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ztval.h"
#include "gfx/webgpu_api.h"

namespace zt {

// ---- Enumeration objects, numbered 1 to 39 in registration order
inline constexpr int kGpuEnumerationCount = 39;
// Defines enumeration objects first … last (get-or-create on the global object) with their members.
void DefineGpuEnumerations(int first, int last);
// The "GPUTextureFormat" key of a format name: each hyphen-separated piece capitalised and joined, and an
// x between two digits made upper case ("astc-10x10-unorm-srgb" -> "Astc10X10UnormSrgb").
std::string TextureFormatKey(std::string_view name);

// ---- Feature names ("GPUFeatureName") by C value: null for a value without a name; 0 for a name without a
// value.
const char* FeatureName(uint32_t value);
uint32_t FeatureValue(std::string_view name);

// ---- Names by value: the texture format's (0 to 95) and dimension's (0 to 3); null past the end
const char* TextureFormatName(uint32_t value);
const char* TextureDimensionName(uint32_t value);

// ---- Converters: the text of any value (ValueToString) matched exactly, else an Error naming the enum
uint32_t ParseTextureViewDimension(ztval value);
uint32_t ParseTextureFormat(ztval value);
uint32_t ParseTextureAspect(ztval value);
uint32_t ParseCompareFunction(ztval value);
uint32_t ParseStencilOperation(ztval value);
uint32_t ParseBlendFactor(ztval value);
uint32_t ParseBlendOperation(ztval value);

class DescriptorScratch;
struct TextureFormatList {
  const uint32_t* formats;
  uint64_t count;
};
// An array of format names; TypeError "type error" for anything but an array.
TextureFormatList ReadTextureFormatList(ztval value, DescriptorScratch& scratch);
// Records from an object (Error "expected object" otherwise), defaults first, then each member present.
void ReadStencilFaceState(ztval value, wgpu::StencilFaceState* state);
void ReadBlendComponent(ztval value, wgpu::BlendComponent* component);

}  // namespace zt

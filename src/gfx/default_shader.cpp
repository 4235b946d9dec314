// The default program: its two WGSL stages (vertex lighting and fog, texture, alpha test, fog colour), their
// hand-built reflections, and the start-up that makes it current with the default format and samplers.
#include <cstring>

#include "gfx/render_state.h"
#include "gfx/render_world.h"
#include "gfx/shader_program.h"
#include "gfx/vertex_buffers.h"

namespace zt {

// Matrices are uploaded row by row as the CPU keeps them (row vectors, point × matrix); WGSL reads each row
// as a column, so `matrix * point` here is the same product.
const char kDefaultVertexShaderWGSL[] = R"(const MATRIX_VIEW: i32 = 0;
const MATRIX_PROJECTION: i32 = 1;
const MATRIX_WORLD: i32 = 2;
const MATRIX_WORLD_VIEW: i32 = 3;
const MATRIX_WORLD_VIEW_PROJECTION: i32 = 4;
const MATRICES_MAX: i32 = 5;
const MAX_VS_LIGHTS: i32 = 8;
const MIRROR_WIN32_LIGHTING_EQUATION: bool = true;

struct VertexInput {
  @location(0) position: vec3<f32>,
  @location(1) normal: vec3<f32>,
  @location(2) colour: vec4<f32>,
  @location(3) texCoord: vec2<f32>,
};

struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) colour: vec4<f32>,
  @location(1) texCoord: vec2<f32>,
  @location(2) fogStrength: f32,
};

struct GlobalObj {
  zt_Matrices: array<mat4x4<f32>, MATRICES_MAX>,
  zt_LightingEnabled: f32,
  zt_VS_FogEnabled: f32,
  zt_FogStart: f32,
  zt_RcpFogRange: f32,
  zt_AmbientColour: vec4<f32>,
  zt_Lights_Direction: array<vec4<f32>, MAX_VS_LIGHTS>,
  zt_Lights_PosRange: array<vec4<f32>, MAX_VS_LIGHTS>,
  zt_Lights_Colour: array<vec4<f32>, MAX_VS_LIGHTS>,
};

@group(0) @binding(2) var<uniform> _global: GlobalObj;

fn CalcFogFactor(p: vec4<f32>) -> f32 {
  if (_global.zt_VS_FogEnabled == 1.0) {
    let v = _global.zt_Matrices[MATRIX_WORLD_VIEW] * p;
    return (v.z - _global.zt_FogStart) * _global.zt_RcpFogRange;
  }
  return 0.0;
}

// dir.w is 1 for an active light and 0 for an inactive one.
fn DoDirLight(w: vec3<f32>, dir: vec4<f32>, colour: vec4<f32>) -> vec4<f32> {
  var d = dot(w, dir.xyz);
  d = min(d, dir.w);
  d = max(0.0, d);
  return d * colour;
}

// posrange.w is the range; 0 disables the light.
fn DoPointLight(q: vec3<f32>, w: vec3<f32>, posrange: vec4<f32>, colour: vec4<f32>) -> vec4<f32> {
  var v = q - posrange.xyz;
  let len = length(v);
  v = v / len;
  var attenuation = 0.0;
  if (posrange.w != 0.0) {
    if (MIRROR_WIN32_LIGHTING_EQUATION) {
      attenuation = 1.0 / (len / posrange.w);
      if (len > posrange.w) {
        attenuation = 0.0;
      }
    } else {
      attenuation = clamp(1.0 - len / posrange.w, 0.0, 1.0);
    }
  }
  let d = max(0.0, dot(w, v));
  return d * attenuation * colour;
}

fn DoLighting(c: vec4<f32>, p: vec4<f32>, n: vec3<f32>) -> vec4<f32> {
  if (_global.zt_LightingEnabled == 1.0) {
    let w = -normalize((_global.zt_Matrices[MATRIX_WORLD] * vec4<f32>(n, 0.0)).xyz);
    let q = (_global.zt_Matrices[MATRIX_WORLD] * p).xyz;
    var sum = vec4<f32>(0.0, 0.0, 0.0, 0.0);
    for (var i: i32 = 0; i < MAX_VS_LIGHTS; i = i + 1) {
      sum = sum + DoDirLight(w, _global.zt_Lights_Direction[i], _global.zt_Lights_Colour[i]);
    }
    for (var i: i32 = 0; i < MAX_VS_LIGHTS; i = i + 1) {
      sum = sum + DoPointLight(q, w, _global.zt_Lights_PosRange[i], _global.zt_Lights_Colour[i]);
    }
    sum = sum * c;
    sum = sum + _global.zt_AmbientColour;
    sum = min(vec4<f32>(1.0, 1.0, 1.0, 1.0), sum);
    sum.a = c.a;
    return sum;
  }
  return c;
}

@vertex
fn main(input: VertexInput) -> VertexOutput {
  var output: VertexOutput;
  let p = vec4<f32>(input.position, 1.0);
  output.position = _global.zt_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * p;
  output.colour = DoLighting(input.colour, p, input.normal);
  output.texCoord = input.texCoord;
  output.fogStrength = CalcFogFactor(p);
  return output;
}
)";

// The alpha test works on the texel times the vertex colour, before fog, so fog cannot change
// which pixels are discarded. A pixel whose alpha equals the reference is discarded too. Fog mixes
// all four channels, alpha included. The order and types in GlobalObj fix the byte offsets that
// DefaultFragmentReflection repeats by hand, so a field added here must be added there.
const char kDefaultFragmentShaderWGSL[] = R"(struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) colour: vec4<f32>,
  @location(1) texCoord: vec2<f32>,
  @location(2) fogStrength: f32,
};

struct FragmentOutput {
  @location(0) colour: vec4<f32>,
};

struct GlobalObj {
  zt_MipBias: mat4x4<f32>,
  zt_AlphaTestEnabled: f32,
  zt_AlphaRefValue: f32,
  zt_PS_FogEnabled: f32,
  zt_FogColour: vec4<f32>,
};

@group(0) @binding(3) var<uniform> _global: GlobalObj;
@group(0) @binding(0) var zt_BaseTextureSampler: sampler;
@group(0) @binding(1) var zt_BaseTexture: texture_2d<f32>;

fn DoAlphaTest(colour: vec4<f32>) {
  if (_global.zt_AlphaTestEnabled == 1.0 && colour.a <= _global.zt_AlphaRefValue) {
    discard;
  }
}

fn DoFog(colour: vec4<f32>, fogStrength: f32) -> vec4<f32> {
  if (_global.zt_PS_FogEnabled == 1.0) {
    return mix(colour, _global.zt_FogColour, clamp(fogStrength, 0.0, 1.0));
  }
  return colour;
}

@fragment
fn main(input: VertexOutput) -> FragmentOutput {
  var output: FragmentOutput;
  var colour = textureSampleBias(zt_BaseTexture, zt_BaseTextureSampler, input.texCoord.xy, _global.zt_MipBias[0][0]);
  colour = colour * input.colour;
  DoAlphaTest(colour);
  output.colour = DoFog(colour, input.fogStrength);
  return output;
}
)";

// The default fragment stage when its alpha test and fog are off and slot 0's mip bias is 0: the same
// texel times the same colour, without the per-pixel uniform reads and branches. Its bindings are the
// default stage's, so it runs under the default program's bind group.
const char kPlainFragmentShaderWGSL[] = R"(struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) colour: vec4<f32>,
  @location(1) texCoord: vec2<f32>,
};

@group(0) @binding(0) var zt_BaseTextureSampler: sampler;
@group(0) @binding(1) var zt_BaseTexture: texture_2d<f32>;

@fragment
fn main(input: VertexOutput) -> @location(0) vec4<f32> {
  return textureSample(zt_BaseTexture, zt_BaseTextureSampler, input.texCoord.xy) * input.colour;
}
)";

namespace {

// Sets only the name, block and byte offset; the other fields keep their defaults.
UniformMemberInfo Member(const char* name, uint32_t block, uint32_t offset) {
  UniformMemberInfo member;
  member.name = name;
  member.block = block;
  member.offset = offset;
  return member;
}

// Describes the fragment stage's resources without a compiler's help. Nothing here is checked
// against the WGSL text, so names, bindings and offsets have to be changed in both places
// together.
ShaderReflection DefaultFragmentReflection() {
  ShaderReflection r;
  r.blockCount = 1;
  r.memberCount = 1;
  r.samplerCount = 1;
  r.textureCount = 1;
  r.inputCount = 1;
  r.outputCount = 1;
  // 3 is the uniform's binding in the WGSL and 96 the block's size in bytes: the last vec4 starts
  // at 80 and takes 16.
  r.blocks = {{"zt_Global", 0, 3, 0, 96}};
  // The matrix fills bytes 0 to 63 and the three floats follow at 64, 68 and 72. The next free
  // byte is 76, but a vec4 must start on a multiple of 16, so the fog colour goes to 80. Block 1
  // tells these members from the vertex stage's, which are in block 0.
  r.members = {Member("zt_MipBias", 1, 0), Member("zt_AlphaTestEnabled", 1, 64), Member("zt_AlphaRefValue", 1, 68),
               Member("zt_PS_FogEnabled", 1, 72), Member("zt_FogColour", 1, 80)};
  // The sampler is listed under the texture's name, not under its own WGSL name, so both entries
  // of the pair share one name. Their bindings differ: 0 for the sampler, 1 for the texture.
  r.samplers = {{"zt_BaseTexture", 0, 0}};
  r.textures = {{"zt_BaseTexture", 0, 1}};
  return r;
}

// Writes one sampler field through a member pointer and marks its bit only when the value changes.
// A slot that already holds the wanted filter therefore gains no dirty bit.
template <class T>
void StoreDefaultSampler(SamplerState& slot, T SamplerState::*field, T value, uint32_t bit) {
  if (slot.*field == value) return;
  slot.*field = value;
  slot.dirty |= bit;
}

}  // namespace

// The vertex stage's counterpart, bound by the same rule: it has to follow GlobalObj and
// VertexInput in the WGSL above by hand.
ShaderReflection DefaultVertexReflection() {
  ShaderReflection r;
  r.blockCount = 1;
  r.memberCount = 1;
  r.inputCount = 4;
  // The size adds up as 5 matrices of 64 bytes (320), four floats (336), the ambient colour (352)
  // and three arrays of 8 lights at 16 bytes each (384), together 736. Changing MAX_VS_LIGHTS or
  // MATRICES_MAX changes this and the offsets after it.
  r.blocks = {{"zt_Global", 0, 2, 0, 736}};
  // Each light array takes 8 times 16, or 128 bytes, which gives the steps 352, 480, 608. The four
  // floats fill 320 to 335 exactly, so the ambient colour needs no padding before it.
  r.members = {Member("zt_Matrices", 0, 0),           Member("zt_LightingEnabled", 0, 320),
               Member("zt_VS_FogEnabled", 0, 324),    Member("zt_FogStart", 0, 328),
               Member("zt_RcpFogRange", 0, 332),      Member("zt_AmbientColour", 0, 336),
               Member("zt_Lights_Direction", 0, 352), Member("zt_Lights_PosRange", 0, 480),
               Member("zt_Lights_Colour", 0, 608)};
  // The fourth value of each entry, 0 to 3, is the input's @location in the WGSL.
  r.inputs = {{"input._in_Position", 1, 0, 0, 0},
              {"input._in_Normal", 3, 0, 1, 0},
              {"input._in_Colour", 2, 0, 2, 0},
              {"input._in_TextureCoord", 4, 0, 3, 0}};
  return r;
}

// Runs once: a second call finds the program made and does nothing.
void CreateDefaultShader(float x, float y, float width, float height, bool interpolate) {
  RenderWorld& world = GetRenderWorld();
  // The program itself serves as the mark of a finished start-up. A later call therefore ignores
  // its viewport and interpolate arguments as well.
  if (world.default_program) return;

  // Position, texture coordinate and colour, in the order they are added. The shader also takes a
  // normal, for which this format has no element.
  VertexFormat* format = CreateVertexFormat();
  format->AddElement(kVertexTypeFloat3, kVertexUsagePosition, 1);
  format->AddElement(kVertexTypeFloat2, kVertexUsageTexCoord, 2);
  format->AddElement(kVertexTypeColour, kVertexUsageColour, 4);
  world.default_vertex_format = format;
  // The dirty bit is raised only for a real change, in the same way as the sampler fields below.
  if (world.defaults.vertex_format != format) {
    world.defaults.vertex_format = format;
    world.defaults.dirty |= GPUStateBit::kVertexFormat;
  }

  // One choice serves the magnifying, minifying and mip filters of every slot.
  const int32_t filter = interpolate ? 1 : 0;
  for (uint32_t i = 0; i < kSamplerSlotCount; ++i) {
    SamplerState& slot = world.default_samplers[i];
    slot.index = static_cast<int32_t>(i);
    StoreDefaultSampler(slot, &SamplerState::mag_filter, filter, SamplerBit::kMagFilter);
    StoreDefaultSampler(slot, &SamplerState::min_filter, filter, SamplerBit::kMinFilter);
    StoreDefaultSampler(slot, &SamplerState::mip_filter, filter, SamplerBit::kMipFilter);
    // Copied after the three stores, so the live slot receives the new filters together with the
    // dirty bits that announce them.
    world.samplers[i] = slot;
  }

  // The lengths count the terminating zero, hence the + 1 on each strlen.
  world.default_program = CreateShaderProgram(
      kDefaultVertexShaderWGSL, kDefaultVertexShaderLabel, static_cast<uint32_t>(std::strlen(kDefaultVertexShaderWGSL) + 1),
      kShaderFormatWGSL, kDefaultFragmentShaderWGSL, kDefaultFragmentShaderLabel,
      static_cast<uint32_t>(std::strlen(kDefaultFragmentShaderWGSL) + 1), kShaderFormatWGSL,
      DefaultVertexReflection(), DefaultFragmentReflection());
  // The state record holds a plain pointer while default_program keeps ownership, so the program
  // has to outlive each state that names it.
  world.defaults.shader = world.default_program.get();
  world.defaults.dirty |= GPUStateBit::kShader;
  // The shader was written straight into the record, so a hash taken earlier no longer describes
  // it. This has to be marked before the record is applied.
  world.defaults.hash_stale = true;
  // Runs once the defaults hold both the format and the shader, so the current state takes them
  // over in one step.
  ApplyGPUState(world.current, world.defaults);

  // Identity for all three matrices: until others are set, positions pass through unchanged.
  const Matrix44 identity;
  SetMatrices(&identity, &identity, &identity);
  SetViewport(x, y, width, height);
  // Marks everything as changed at the very end, so that no value set above is taken for already
  // uploaded.
  world.render_dirty = RenderDirty::kAll;
}

}  // namespace zt

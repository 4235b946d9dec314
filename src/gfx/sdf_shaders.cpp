// The built-in distance-field programs text drawing falls back on when the game brings none of its own.
// The field sits in the base texture's alpha, 0.5 on the glyph's edge and higher inside. Every edge is
// smoothed over a band as wide as the field changes across about one screen pixel: the screen-space change
// of the texture coordinate times zt_SDF_Dist_UV, which the set-up sets to the texture height × 0.4 / spread.
// Layers are composited back to front (glow, outline, core), each over what lies beneath it.
#include <cstring>

#include "gfx/shader_program.h"

namespace zt {
namespace {

// Adjacent string literals are joined at compile time, so each shader below opens with this text.
// The sampler and texture bindings, 0 and 1, have to agree with what FragmentReflection reports.
// Ramp(0.4, 0.6, 0.55) gives t = 0.75 and returns 0.84375; with hi at or below lo the divisor
// becomes 0.0001, which turns the ramp into a near-hard step at lo.
#define ZT_SDF_FRAGMENT_HEAD                                                   \
  "struct VertexOutput {\n"                                                    \
  "  @builtin(position) position: vec4<f32>,\n"                                \
  "  @location(0) colour: vec4<f32>,\n"                                        \
  "  @location(1) texCoord: vec2<f32>,\n"                                      \
  "  @location(2) fogStrength: f32,\n"                                         \
  "};\n"                                                                       \
  "struct FragmentOutput {\n"                                                  \
  "  @location(0) colour: vec4<f32>,\n"                                        \
  "};\n"                                                                       \
  "@group(0) @binding(0) var zt_BaseTextureSampler: sampler;\n"                \
  "@group(0) @binding(1) var zt_BaseTexture: texture_2d<f32>;\n"               \
  "// smoothstep that stays defined when the band is empty or reversed.\n"    \
  "fn Ramp(lo: f32, hi: f32, d: f32) -> f32 {\n"                               \
  "  let t = clamp((d - lo) / max(hi - lo, 0.0001), 0.0, 1.0);\n"              \
  "  return t * t * (3.0 - 2.0 * t);\n"                                        \
  "}\n"

// The vertex colour tints the texel and its alpha is scaled by coverage. With w = 0.1, a field
// value of 0.4 gives coverage 0, 0.5 gives one half and 0.6 gives 1, so a larger w softens the
// edge evenly on both sides.
const char kPlainFragmentWGSL[] = ZT_SDF_FRAGMENT_HEAD R"(struct GlobalObj {
  zt_SDF_Dist_UV: vec2<f32>,
};
@group(0) @binding(3) var<uniform> _global: GlobalObj;

@fragment
fn main(input: VertexOutput) -> FragmentOutput {
  let texel = textureSample(zt_BaseTexture, zt_BaseTextureSampler, input.texCoord);
  let band = fwidth(input.texCoord) * _global.zt_SDF_Dist_UV;
  let w = max(band.x, band.y);
  var output: FragmentOutput;
  let coverage = Ramp(0.5 - w, 0.5 + w, texel.a);
  output.colour = vec4<f32>(input.colour.rgb * texel.rgb, input.colour.a * coverage);
  return output;
}
)";

// A layer adds only what the layers above it leave open: a core of 0.5 over a full outline gives
// cover = 0.5 + 1 × 0.5 = 1, half of each colour. The final division turns the premultiplied sum
// back into straight colour, and its floor avoids dividing by zero where nothing covers. The
// vertex colour tints the core alone, while its alpha fades all the layers. The struct's field
// order fixes the offsets listed in FragmentReflection.
const char kEffectFragmentWGSL[] = ZT_SDF_FRAGMENT_HEAD R"(struct GlobalObj {
  zt_SDF_Dist_UV: vec2<f32>,
  zt_SDF_Glow_MinMax: vec2<f32>,
  zt_SDF_DrawGlow: f32,
  zt_SDF_DrawOutline: f32,
  zt_SDF_Outline_Thresh: f32,
  zt_SDF_Core_Thresh: f32,
  zt_SDF_Glow_Col: vec4<f32>,
  zt_SDF_Outline_Col: vec4<f32>,
  zt_SDF_Core_Col: vec4<f32>,
};
@group(0) @binding(3) var<uniform> _global: GlobalObj;

@fragment
fn main(input: VertexOutput) -> FragmentOutput {
  let texel = textureSample(zt_BaseTexture, zt_BaseTextureSampler, input.texCoord);
  let band = fwidth(input.texCoord) * _global.zt_SDF_Dist_UV;
  let w = max(band.x, band.y);
  let d = texel.a;
  // Premultiplied colour and coverage, the core first, each further layer going underneath.
  let core = Ramp(_global.zt_SDF_Core_Thresh - w, _global.zt_SDF_Core_Thresh + w, d) * _global.zt_SDF_Core_Col.a;
  var sum = _global.zt_SDF_Core_Col.rgb * input.colour.rgb * core;
  var cover = core;
  if (_global.zt_SDF_DrawOutline > 0.5) {
    let t = _global.zt_SDF_Outline_Thresh;
    let outline = Ramp(t - w, t + w, d) * _global.zt_SDF_Outline_Col.a;
    sum = sum + _global.zt_SDF_Outline_Col.rgb * outline * (1.0 - cover);
    cover = cover + outline * (1.0 - cover);
  }
  if (_global.zt_SDF_DrawGlow > 0.5) {
    let glow = Ramp(_global.zt_SDF_Glow_MinMax.x, _global.zt_SDF_Glow_MinMax.y, d) * _global.zt_SDF_Glow_Col.a;
    sum = sum + _global.zt_SDF_Glow_Col.rgb * glow * (1.0 - cover);
    cover = cover + glow * (1.0 - cover);
  }
  var output: FragmentOutput;
  output.colour = vec4<f32>(sum / max(cover, 0.000001), cover * input.colour.a);
  return output;
}
)";

// The softness comes from the two limits alone, with no screen-space band, so it does not adapt to
// the scale the text is drawn at. Of the vertex colour only the alpha counts; the rgb is the blur
// colour's.
const char kBlurFragmentWGSL[] = ZT_SDF_FRAGMENT_HEAD R"(struct GlobalObj {
  zt_SDF_Blur_MinMax: vec2<f32>,
  zt_SDF_Blur_Col: vec4<f32>,
};
@group(0) @binding(3) var<uniform> _global: GlobalObj;

@fragment
fn main(input: VertexOutput) -> FragmentOutput {
  let texel = textureSample(zt_BaseTexture, zt_BaseTextureSampler, input.texCoord);
  let shade = Ramp(_global.zt_SDF_Blur_MinMax.x, _global.zt_SDF_Blur_MinMax.y, texel.a);
  var output: FragmentOutput;
  output.colour = vec4<f32>(_global.zt_SDF_Blur_Col.rgb, shade * _global.zt_SDF_Blur_Col.a * input.colour.a);
  return output;
}
)";

#undef ZT_SDF_FRAGMENT_HEAD

// The offset is in bytes from the start of the block; ResolveUniform adds the block's own place in
// the store to it.
UniformMemberInfo Member(const char* name, uint32_t offset) {
  UniformMemberInfo member;
  member.name = name;
  member.block = 1;
  member.offset = offset;
  return member;
}

// Describes by hand what the WGSL above declares. A name, offset or size changed in a shader's
// GlobalObj must change here too, or writes land on the wrong bytes or are refused by
// WriteMember's bounds check.
ShaderReflection FragmentReflection(int32_t kind) {
  ShaderReflection r;
  r.blockCount = 1;
  r.memberCount = 1;
  r.samplerCount = 1;
  r.textureCount = 1;
  r.inputCount = 1;
  r.outputCount = 1;
  switch (kind) {
    case 0:
      // The vec2 takes 8 bytes, and the block is declared with 16.
      r.blocks = {{"zt_Global", 0, 3, 0, 16}};
      r.members = {Member("zt_SDF_Dist_UV", 0)};
      break;
    case 1:
      // Two vec2 fill bytes 0 to 15 and four floats 16 to 31, so the first vec4 falls on 32 with
      // no padding; the last one ends at 64 + 16 = 80, the block's size.
      r.blocks = {{"zt_Global", 0, 3, 0, 80}};
      r.members = {Member("zt_SDF_Dist_UV", 0),         Member("zt_SDF_Glow_MinMax", 8),
                   Member("zt_SDF_DrawGlow", 16),       Member("zt_SDF_DrawOutline", 20),
                   Member("zt_SDF_Outline_Thresh", 24), Member("zt_SDF_Core_Thresh", 28),
                   Member("zt_SDF_Glow_Col", 32),       Member("zt_SDF_Outline_Col", 48),
                   Member("zt_SDF_Core_Col", 64)};
      break;
    default:
      // A vec4 must start on a multiple of 16 in WGSL, so bytes 8 to 15 after the vec2 are
      // padding.
      r.blocks = {{"zt_Global", 0, 3, 0, 32}};
      r.members = {Member("zt_SDF_Blur_MinMax", 0), Member("zt_SDF_Blur_Col", 16)};
      break;
  }
  // The sampler is listed under the texture's name, not its WGSL variable name, because
  // CacheBuiltinUniforms looks up the sampler index as zt_BaseTexture.
  r.samplers = {{"zt_BaseTexture", 0, 0}};
  r.textures = {{"zt_BaseTexture", 0, 1}};
  return r;
}

}  // namespace

// One kind selects code, label and reflection together, so the two arrays and the switch in
// FragmentReflection must keep the same order. The vertex stage is the default one for all three
// kinds.
std::unique_ptr<ShaderProgram> CreateBuiltinSDFProgram(int32_t kind) {
  // The range check has to come before kind is used as an array index.
  if (kind < 0 || kind > 2) return nullptr;
  static constexpr const char* kCode[3] = {kPlainFragmentWGSL, kEffectFragmentWGSL, kBlurFragmentWGSL};
  static constexpr const char* kLabel[3] = {"sdf_frag", "sdf_effect_frag", "sdf_blur_frag"};
  const char* code = kCode[kind];
  // Both code sizes count the terminating zero, hence the + 1 after strlen.
  return CreateShaderProgram(kDefaultVertexShaderWGSL, kDefaultVertexShaderLabel,
                             static_cast<uint32_t>(std::strlen(kDefaultVertexShaderWGSL) + 1), kShaderFormatWGSL, code,
                             kLabel[kind], static_cast<uint32_t>(std::strlen(code) + 1), kShaderFormatWGSL,
                             DefaultVertexReflection(), FragmentReflection(kind));
}

}  // namespace zt

// The invert filter's fragment stage: the layer's colour moved towards its inverse by g_Strength (1: fully
// inverted), alpha kept.
struct GlobalObj {
  g_Strength: f32,
  zt_pPreMultiplyAlpha: f32,
  zt_pSurfaceDimensions: vec2<f32>,
};

@group(0) @binding(3) var<uniform> _global: GlobalObj;
@group(0) @binding(0) var zt_BaseTextureSampler: sampler;
@group(0) @binding(1) var zt_BaseTexture: texture_2d<f32>;

struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) colour: vec4<f32>,
  @location(1) texCoord: vec2<f32>,
};

@fragment
fn main(input: VertexOutput) -> @location(0) vec4<f32> {
  let c = textureSample(zt_BaseTexture, zt_BaseTextureSampler, input.texCoord);
  let inverted = mix(c.rgb, vec3<f32>(c.a) - c.rgb, _global.g_Strength);
  return vec4<f32>(inverted, c.a);
}

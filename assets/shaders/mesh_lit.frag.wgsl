// A mesh program's fragment stage: the material's base colour factor times its base texture times the lit
// vertex colour.
struct GlobalObj {
  zt_BaseColorFactor: vec4<f32>,
};
@group(0) @binding(1) var<uniform> _global: GlobalObj;
@group(0) @binding(2) var zt_BaseTextureSampler: sampler;
@group(0) @binding(3) var zt_BaseTexture: texture_2d<f32>;

struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) colour: vec4<f32>,
  @location(1) texCoord: vec2<f32>,
};

@fragment
fn main(input: VertexOutput) -> @location(0) vec4<f32> {
  let texel = textureSample(zt_BaseTexture, zt_BaseTextureSampler, input.texCoord);
  return _global.zt_BaseColorFactor * texel * input.colour;
}

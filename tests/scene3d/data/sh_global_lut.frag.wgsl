// The global texture "u_lut" sampled at (u_at, 0.5), whatever is drawn: what its sampler settings give there.
struct GlobalObj {
  u_at: f32,
};

@group(0) @binding(1) var<uniform> _global: GlobalObj;
@group(0) @binding(2) var u_lutSampler: sampler;
@group(0) @binding(3) var u_lut: texture_2d<f32>;

struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) colour: vec4<f32>,
};

@fragment
fn main(input: VertexOutput) -> @location(0) vec4<f32> {
  let texel = textureSample(u_lut, u_lutSampler, vec2<f32>(_global.u_at, 0.5));
  return vec4<f32>(texel.rgb, 1.0);
}

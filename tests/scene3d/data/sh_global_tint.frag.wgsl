// The vertex colour times the global "u_tint".
struct GlobalObj {
  u_tint: vec4<f32>,
};

@group(0) @binding(1) var<uniform> _global: GlobalObj;

struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) colour: vec4<f32>,
};

@fragment
fn main(input: VertexOutput) -> @location(0) vec4<f32> {
  return input.colour * _global.u_tint;
}

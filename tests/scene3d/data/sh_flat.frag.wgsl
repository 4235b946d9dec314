// A flat program's fragment stage: one colour for the whole surface, times the material's gloss.
struct GlobalObj {
  flat_colour: vec4<f32>,
  gloss: f32,
};

@group(0) @binding(1) var<uniform> _global: GlobalObj;

struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) colour: vec4<f32>,
};

@fragment
fn main(input: VertexOutput) -> @location(0) vec4<f32> {
  return _global.flat_colour * _global.gloss;
}

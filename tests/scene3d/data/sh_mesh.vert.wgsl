// A mesh program's vertex stage: the world-view-projection transform, the vertex colour passed on.
struct GlobalObj { zt_Matrices: array<mat4x4<f32>, 5>, };
@group(0) @binding(0) var<uniform> _global: GlobalObj;
struct VertexInput { @location(0) in_Position: vec3<f32>, @location(1) in_Colour: vec4<f32>, };
struct VertexOutput { @builtin(position) position: vec4<f32>, @location(0) colour: vec4<f32>, };
@vertex
fn main(input: VertexInput) -> VertexOutput {
  var output: VertexOutput;
  output.position = _global.zt_Matrices[4] * vec4<f32>(input.in_Position, 1.0);
  output.colour = input.in_Colour;
  return output;
}

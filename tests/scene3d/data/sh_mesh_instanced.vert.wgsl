// An instanced mesh program's vertex stage: the world matrix per instance, view and projection from the block.
struct GlobalObj { zt_Matrices: array<mat4x4<f32>, 5>, };
@group(0) @binding(0) var<uniform> _global: GlobalObj;
struct VertexInput {
  @location(0) in_Position: vec3<f32>,
  @location(1) in_Colour: vec4<f32>,
  @location(2) in_InstanceMatrix0: vec4<f32>,
  @location(3) in_InstanceMatrix1: vec4<f32>,
  @location(4) in_InstanceMatrix2: vec4<f32>,
  @location(5) in_InstanceMatrix3: vec4<f32>,
};
struct VertexOutput { @builtin(position) position: vec4<f32>, @location(0) colour: vec4<f32>, };
@vertex
fn main(input: VertexInput) -> VertexOutput {
  var output: VertexOutput;
  let world = mat4x4<f32>(input.in_InstanceMatrix0, input.in_InstanceMatrix1, input.in_InstanceMatrix2,
                          input.in_InstanceMatrix3);
  output.position = _global.zt_Matrices[1] * _global.zt_Matrices[0] * world * vec4<f32>(input.in_Position, 1.0);
  output.colour = input.in_Colour;
  return output;
}

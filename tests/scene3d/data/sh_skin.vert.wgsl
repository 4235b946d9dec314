// A skinned mesh program's vertex stage: four joints a vertex from "zt_BoneMatrices", then the
// world-view-projection transform; the vertex colour passed on.
struct GlobalObj { zt_Matrices: array<mat4x4<f32>, 5>, zt_BoneMatrices: array<mat4x4<f32>, 4>, };
@group(0) @binding(0) var<uniform> _global: GlobalObj;
struct VertexInput {
  @location(0) in_Position: vec3<f32>,
  @location(1) in_Colour: vec4<f32>,
  @location(2) in_BlendWeight: vec4<f32>,
  @location(3) in_BlendIndices: vec4<f32>,
};
struct VertexOutput { @builtin(position) position: vec4<f32>, @location(0) colour: vec4<f32>, };
@vertex
fn main(input: VertexInput) -> VertexOutput {
  var output: VertexOutput;
  let p = vec4<f32>(input.in_Position, 1.0);
  var skinned = vec4<f32>(0.0);
  for (var i = 0u; i < 4u; i = i + 1u) {
    let joint = u32(input.in_BlendIndices[i]) & 3u;
    skinned = skinned + input.in_BlendWeight[i] * (_global.zt_BoneMatrices[joint] * p);
  }
  output.position = _global.zt_Matrices[4] * skinned;
  output.colour = input.in_Colour;
  return output;
}

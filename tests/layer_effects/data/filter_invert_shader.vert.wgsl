// The invert filter's vertex stage: the default program's transform; colour and texture coordinate passed on.
const MATRIX_WORLD_VIEW_PROJECTION: i32 = 4;
const MATRICES_MAX: i32 = 5;

struct GlobalObj {
  zt_Matrices: array<mat4x4<f32>, MATRICES_MAX>,
};

@group(0) @binding(2) var<uniform> _global: GlobalObj;

struct VertexInput {
  @location(0) in_Position: vec3<f32>,
  @location(1) in_Colour: vec4<f32>,
  @location(2) in_TextureCoord: vec2<f32>,
};

struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) colour: vec4<f32>,
  @location(1) texCoord: vec2<f32>,
};

@vertex
fn main(input: VertexInput) -> VertexOutput {
  var output: VertexOutput;
  output.position = _global.zt_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * vec4<f32>(input.in_Position, 1.0);
  output.colour = input.in_Colour;
  output.texCoord = input.in_TextureCoord;
  return output;
}

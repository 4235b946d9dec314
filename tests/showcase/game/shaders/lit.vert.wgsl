// The painted cube's program: its vertex colour lit by one fixed light from the upper left, in world space.
struct GlobalObj { zt_Matrices: array<mat4x4<f32>, 5>, };
@group(0) @binding(0) var<uniform> _global: GlobalObj;

struct VertexInput {
  @location(0) in_Position: vec3<f32>,
  @location(1) in_Normal: vec3<f32>,
  @location(2) in_Colour: vec4<f32>,
};
struct VertexOutput { @builtin(position) position: vec4<f32>, @location(0) colour: vec4<f32>, };

@vertex
fn main(input: VertexInput) -> VertexOutput {
  var output: VertexOutput;
  output.position = _global.zt_Matrices[4] * vec4<f32>(input.in_Position, 1.0);
  let normal = normalize((_global.zt_Matrices[2] * vec4<f32>(input.in_Normal, 0.0)).xyz);
  let light = normalize(vec3<f32>(-0.5, 0.8, 0.6));
  let shade = 0.35 + 0.65 * max(dot(normal, light), 0.0);
  output.colour = vec4<f32>(input.in_Colour.rgb * shade, input.in_Colour.a);
  return output;
}

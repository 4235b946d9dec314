// A mesh program's vertex stage: the vertex placed by the world, view and projection matrices, and its colour
// lit by the scene's first light and the ambient colour (when the material's lighting is on).
const MATRIX_WORLD: i32 = 2;
const MATRIX_WORLD_VIEW_PROJECTION: i32 = 4;

struct GlobalObj {
  zt_Matrices: array<mat4x4<f32>, 5>,
  zt_LightingEnabled: f32,
  zt_AmbientColour: vec4<f32>,
  zt_Lights_Direction: array<vec4<f32>, 8>,
  zt_Lights_PosRange: array<vec4<f32>, 8>,
  zt_Lights_Colour: array<vec4<f32>, 8>,
};
@group(0) @binding(0) var<uniform> _global: GlobalObj;

struct VertexInput {
  @location(0) in_Position: vec3<f32>,
  @location(1) in_Colour: vec4<f32>,
  @location(2) in_Normal: vec3<f32>,
  @location(3) in_TextureCoord: vec2<f32>,
};

struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) colour: vec4<f32>,
  @location(1) texCoord: vec2<f32>,
};

// Light 0 as the render core keeps it: a directional light holds its direction negated with w = 1, a point
// light its position and range (w = 0 for the direction); black when there is none.
fn Light(world_position: vec3<f32>, normal: vec3<f32>) -> vec3<f32> {
  let facing = -normal;
  let direction = _global.zt_Lights_Direction[0];
  if (direction.w == 1.0) {
    return max(0.0, dot(facing, direction.xyz)) * _global.zt_Lights_Colour[0].rgb;
  }
  let point = _global.zt_Lights_PosRange[0];
  if (point.w <= 0.0) {
    return vec3<f32>(0.0);
  }
  let to_vertex = world_position - point.xyz;
  let distance = length(to_vertex);
  if (distance == 0.0 || distance > point.w) {
    return vec3<f32>(0.0);
  }
  let falloff = 1.0 - distance / point.w;
  return max(0.0, dot(facing, to_vertex / distance)) * falloff * _global.zt_Lights_Colour[0].rgb;
}

@vertex
fn main(input: VertexInput) -> VertexOutput {
  var output: VertexOutput;
  let p = vec4<f32>(input.in_Position, 1.0);
  output.position = _global.zt_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * p;
  output.colour = input.in_Colour;
  if (_global.zt_LightingEnabled == 1.0) {
    let world_position = (_global.zt_Matrices[MATRIX_WORLD] * p).xyz;
    let normal = normalize((_global.zt_Matrices[MATRIX_WORLD] * vec4<f32>(input.in_Normal, 0.0)).xyz);
    let lit = min(Light(world_position, normal) + _global.zt_AmbientColour.rgb, vec3<f32>(1.0));
    output.colour = vec4<f32>(input.in_Colour.rgb * lit, input.in_Colour.a);
  }
  output.texCoord = input.in_TextureCoord;
  return output;
}

struct VertexOutput { @builtin(position) position: vec4<f32>, @location(0) colour: vec4<f32>, };

@fragment
fn main(input: VertexOutput) -> @location(0) vec4<f32> { return input.colour; }

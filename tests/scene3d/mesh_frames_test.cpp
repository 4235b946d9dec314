// Meshes drawn by the 3D renderer on lavapipe into a 160x96 camera texture, read back and compared with the
// frames mesh_frames.py computes with numpy from the same scenes: five cubes drawn per item and in one
// instanced run, tinted by the global "u_tint", and a two-joint strip posed by its clip at t = 1, skinned
// through "zt_BoneMatrices" and through the bone atlas. No pixel may differ by more than 1% outside the few
// the script marks as lying on an edge within rounding of the rasteriser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "core/script_errors.h"
#include "script/vm.h"
#include "gfx/golden_frame_fixture.h"
#include "images/image_codecs.h"
#include "gfx/lavapipe_device.h"
#include "gfx/parameter_tables.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/shader_program.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_buffers.h"
#include "scene3d/material.h"
#include "scene3d/mesh.h"
#include "scene3d/scene3d.h"
#include "scene3d/scene_renderer.h"
#include "support/frame_compare.h"
#include "ztpack/wgsl_reflection.h"

namespace zt {
namespace {

// Each test builds shader programs, meshes and a small scene graph by hand, has the fixture render
// them to a PNG, and checks that PNG against a picture the script generated once for the suite.
// The same scene is drawn through two shader paths against one expected picture, so a fault in
// either path shows up alone. The last test pushes oversized and failing work through the
// renderer, then draws the cubes again to show that nothing lingers. Scene numbers here must stay
// in step with the script, which computes its frames separately.
constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 96;
constexpr float kPi = 3.14159265358979f;

// ---- Programs

const char kItemVertex[] = R"(
struct GlobalObj { zt_Matrices: array<mat4x4<f32>, 5>, };
@group(0) @binding(0) var<uniform> _global: GlobalObj;
struct VertexInput { @location(0) in_Position: vec3<f32>, @location(1) in_Colour: vec4<f32>, };
struct VertexOutput { @builtin(position) position: vec4<f32>, @location(0) colour: vec4<f32>, };
@vertex fn main(input: VertexInput) -> VertexOutput {
  var output: VertexOutput;
  output.position = _global.zt_Matrices[4] * vec4<f32>(input.in_Position, 1.0);
  output.colour = input.in_Colour;
  return output;
}
)";

// The world matrix comes per instance; the view and projection from the block.
const char kInstancedVertex[] = R"(
struct GlobalObj { zt_Matrices: array<mat4x4<f32>, 5>, };
@group(0) @binding(0) var<uniform> _global: GlobalObj;
struct VertexInput {
  @location(0) in_Position: vec3<f32>, @location(1) in_Colour: vec4<f32>,
  @location(2) in_InstanceMatrix0: vec4<f32>, @location(3) in_InstanceMatrix1: vec4<f32>,
  @location(4) in_InstanceMatrix2: vec4<f32>, @location(5) in_InstanceMatrix3: vec4<f32>,
};
struct VertexOutput { @builtin(position) position: vec4<f32>, @location(0) colour: vec4<f32>, };
@vertex fn main(input: VertexInput) -> VertexOutput {
  var output: VertexOutput;
  let world = mat4x4<f32>(input.in_InstanceMatrix0, input.in_InstanceMatrix1, input.in_InstanceMatrix2,
                          input.in_InstanceMatrix3);
  output.position = _global.zt_Matrices[1] * _global.zt_Matrices[0] * world * vec4<f32>(input.in_Position, 1.0);
  output.colour = input.in_Colour;
  return output;
}
)";

// Joint matrices come from the uniform block, which has room for four; the "& 3u" keeps an index
// inside that array, so 5 would read matrix 1. The blended position is still in the strip's own
// space, and zt_Matrices[4] takes it to clip space in one step.
const char kSkinnedVertex[] = R"(
struct GlobalObj { zt_Matrices: array<mat4x4<f32>, 5>, zt_BoneMatrices: array<mat4x4<f32>, 4>, };
@group(0) @binding(0) var<uniform> _global: GlobalObj;
struct VertexInput {
  @location(0) in_Position: vec3<f32>, @location(1) in_Colour: vec4<f32>,
  @location(2) in_BlendWeight: vec4<f32>, @location(3) in_BlendIndices: vec4<u32>,
};
struct VertexOutput { @builtin(position) position: vec4<f32>, @location(0) colour: vec4<f32>, };
@vertex fn main(input: VertexInput) -> VertexOutput {
  var output: VertexOutput;
  let p = vec4<f32>(input.in_Position, 1.0);
  var skinned = vec4<f32>(0.0);
  for (var i = 0u; i < 4u; i = i + 1u) {
    skinned = skinned + input.in_BlendWeight[i] * (_global.zt_BoneMatrices[input.in_BlendIndices[i] & 3u] * p);
  }
  output.position = _global.zt_Matrices[4] * skinned;
  output.colour = input.in_Colour;
  return output;
}
)";

// Joint k of the instance's atlas row is texels 4k to 4k + 3, one column each.
const char kAtlasVertex[] = R"(
struct GlobalObj { zt_Matrices: array<mat4x4<f32>, 5>, zt_BoneAtlasHeight: f32, };
@group(0) @binding(0) var<uniform> _global: GlobalObj;
@group(0) @binding(1) var zt_BoneAtlasSampler: sampler;
@group(0) @binding(2) var zt_BoneAtlas: texture_2d<f32>;
struct VertexInput {
  @location(0) in_Position: vec3<f32>, @location(1) in_Colour: vec4<f32>,
  @location(2) in_BlendWeight: vec4<f32>, @location(3) in_BlendIndices: vec4<u32>,
  @location(4) in_InstanceMatrix0: vec4<f32>, @location(5) in_InstanceMatrix1: vec4<f32>,
  @location(6) in_InstanceMatrix2: vec4<f32>, @location(7) in_InstanceMatrix3: vec4<f32>,
  @location(8) in_BoneAtlasRow: f32,
};
struct VertexOutput { @builtin(position) position: vec4<f32>, @location(0) colour: vec4<f32>, };
fn joint(k: u32, row: i32) -> mat4x4<f32> {
  let x = i32(k) * 4;
  return mat4x4<f32>(textureLoad(zt_BoneAtlas, vec2<i32>(x, row), 0), textureLoad(zt_BoneAtlas, vec2<i32>(x + 1, row), 0),
                     textureLoad(zt_BoneAtlas, vec2<i32>(x + 2, row), 0), textureLoad(zt_BoneAtlas, vec2<i32>(x + 3, row), 0));
}
@vertex fn main(input: VertexInput) -> VertexOutput {
  var output: VertexOutput;
  let p = vec4<f32>(input.in_Position, 1.0);
  let row = i32(input.in_BoneAtlasRow);
  var skinned = vec4<f32>(0.0);
  for (var i = 0u; i < 4u; i = i + 1u) {
    skinned = skinned + input.in_BlendWeight[i] * (joint(input.in_BlendIndices[i], row) * p);
  }
  let world = mat4x4<f32>(input.in_InstanceMatrix0, input.in_InstanceMatrix1, input.in_InstanceMatrix2,
                          input.in_InstanceMatrix3);
  output.position = _global.zt_Matrices[1] * _global.zt_Matrices[0] * world * skinned;
  output.colour = input.in_Colour;
  return output;
}
)";

// The block sits at binding 1 because the vertex stage's block already holds binding 0 of the same
// group. kAtlasVertex uses binding 1 for its sampler, so this fragment cannot be paired with it;
// the atlas tests take kPlainFragment.
const char kTintFragment[] = R"(
struct GlobalObj { u_tint: vec4<f32>, };
@group(0) @binding(1) var<uniform> _global: GlobalObj;
struct VertexOutput { @builtin(position) position: vec4<f32>, @location(0) colour: vec4<f32>, };
@fragment fn main(input: VertexOutput) -> @location(0) vec4<f32> { return input.colour * _global.u_tint; }
)";

// Declares no bindings, so it fits any of the vertex programs, and SeventeenSamplers can put its
// own declarations in front of it.
const char kPlainFragment[] = R"(
struct VertexOutput { @builtin(position) position: vec4<f32>, @location(0) colour: vec4<f32>, };
@fragment fn main(input: VertexOutput) -> @location(0) vec4<f32> { return input.colour; }
)";

// V and F are deduced from the array types, so both sizes include the literal's terminating zero.
// Passing a pointer would not compile; text built at run time has to call CreateShaderProgram
// itself and add that one byte.
template <size_t V, size_t F>
std::unique_ptr<ShaderProgram> Program(const char (&vertex)[V], const char (&fragment)[F]) {
  return CreateShaderProgram(vertex, "mesh_vert", V, kShaderFormatWGSL, fragment, "mesh_frag", F, kShaderFormatWGSL,
                             ReflectWgsl(vertex, WgslStage::Vertex), ReflectWgsl(fragment, WgslStage::Fragment));
}

// ---- Scene data

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16 | 0xFF000000u; }

// The field order is the vertex layout that NewMesh copies byte for byte: 12 bytes of position, 4
// of colour, 16 of weights and 4 of joint indices, 36 in all. Reordering fields or adding one in
// the middle breaks the copy.
struct Vertex {
  float x, y, z;
  uint32_t colour;
  float weights[4];
  uint8_t joints[4];
};

// Unit quaternion for a turn of angle radians about an axis of any length but zero, since the axis
// is divided by its length. For (0, 0, 1) and kPi / 2 it gives (0, 0, 0.707, 0.707).
Quaternionf AxisAngle(float x, float y, float z, float angle) {
  const float length = std::sqrt(x * x + y * y + z * z), s = std::sin(angle / 2) / length;
  return {x * s, y * s, z * s, std::cos(angle / 2)};
}

// A mesh of the vertices, skinned ones with weights and joint indices after the colour.
MeshHandle NewMesh(const std::vector<Vertex>& vertices, bool skinned) {
  const uint32_t value = GetMeshPool().Acquire();
  Mesh& mesh = GetMeshPool().RecordByIndex(value);
  mesh.format = CreateVertexFormat();
  mesh.format->AddElement(kVertexTypeFloat3, kVertexUsagePosition, 1);
  mesh.format->AddElement(kVertexTypeColour, kVertexUsageColour, 2);
  // Elements must be added in the order of Vertex's fields, as offsets follow from that order. The
  // skinned pair comes last so that an unskinned mesh can simply leave it off.
  if (skinned) {
    mesh.format->AddElement(kVertexTypeFloat4, kVertexUsageBlendWeight, 4);
    mesh.format->AddElement(kVertexTypeUByte4, kVertexUsageBlendIndices, 8);
  }
  const uint32_t stride = mesh.format->stride;
  mesh.vertexBuffer = CreateVertexBuffer(static_cast<uint32_t>(vertices.size()) * stride);
  Buffer_Vertex* buffer = FindVertexBuffer(mesh.vertexBuffer);
  // Copies only the first stride bytes of each Vertex. For an unskinned mesh that stops after the
  // colour, and the weights and joints are dropped; the stride must never exceed sizeof(Vertex).
  for (size_t i = 0; i < vertices.size(); ++i) std::memcpy(buffer->data.get() + i * stride, &vertices[i], stride);
  // The bytes went straight into the buffer's storage, so its write position, in bytes, and its
  // count, in vertices, have to be set by hand.
  buffer->writePos = static_cast<uint32_t>(vertices.size()) * stride;
  buffer->vertexCount = static_cast<int32_t>(vertices.size());
  // One box generous enough for both meshes: the cube reaches 0.5 from its centre, and the strip
  // reaches y = 2 at rest and less once bent.
  mesh.boundsMin = {-2, -2, -2};
  mesh.boundsMax = {2, 2, 2};
  return MeshHandle::Adopt(value);
}

// The unit cube's twelve triangles, each face its colour (+X, -X, +Y, -Y, +Z, -Z).
std::vector<Vertex> CubeVertices() {
  const uint32_t colours[6] = {Rgb(200, 40, 40), Rgb(40, 200, 40), Rgb(40, 40, 200),
                               Rgb(200, 200, 40), Rgb(200, 40, 200), Rgb(40, 200, 200)};
  std::vector<Vertex> out;
  for (int face = 0; face < 6; ++face) {
    // Faces go in pairs along x, y and z, and u and v are the two remaining axes. Face 3, for
    // example, has axis 1, u = 0 and v = 2, and with sign -0.5 it is the -Y side.
    const int axis = face / 2, u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
    const float sign = face % 2 == 0 ? 0.5f : -0.5f;
    Vertex corners[4];
    // The corners run in the same order for both signs, so opposite faces wind in opposite
    // directions as seen from outside. Materials therefore have to draw with culling off.
    const float ab[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (int c = 0; c < 4; ++c) {
      float p[3];
      p[axis] = sign, p[u] = ab[c][0], p[v] = ab[c][1];
      corners[c] = {p[0], p[1], p[2], colours[face], {}, {}};
    }
    // Two triangles share the diagonal from corner 0 to corner 2. Vertices are repeated instead of
    // indexed, which gives 36 for the cube.
    for (int i : {0, 1, 2, 0, 2, 3}) out.push_back(corners[i]);
  }
  return out;
}

// Two quads up +Y from the strip's node: rows at y 0, 1, 2, the middle row shared by both joints.
std::vector<Vertex> StripVertices() {
  // Each row is its y, the weight of joint 0 and the weight of joint 1. The weights add up to 1 in
  // every row, so blending does not scale the position.
  const float rows[3][3] = {{0, 1, 0}, {1, 0.5f, 0.5f}, {2, 0, 1}};
  std::vector<Vertex> grid;
  for (const auto& row : rows) {
    // Left vertex first, so row r occupies grid entries 2r and 2r + 1. The last two joint slots
    // name joint 0 but carry weight 0 and add nothing.
    for (float x : {-0.25f, 0.25f}) grid.push_back({x, row[0], 0, Rgb(220, 180, 60), {row[1], row[2], 0, 0}, {0, 1, 0, 0}});
  }
  std::vector<Vertex> out;
  for (int r = 0; r < 2; ++r) {
    // For r = 1 the indices become 2, 3, 4 and 4, 3, 5: the upper quad reuses the middle row's two
    // vertices, so the strip bends there without a gap.
    for (int i : {0, 1, 2, 2, 1, 3}) out.push_back(grid[static_cast<size_t>(2 * r + i)]);
  }
  return out;
}

// ---- The fixture

class MeshFrames : public test::GoldenFrameTest {
 protected:
  // Runs once before the suite's first test, so all tests compare with one set of computed
  // pictures.
  static void SetUpTestSuite() { MakeExpected("zt_mesh_frames_", ZT_MESH_FRAMES_SCRIPT); }

  // Opens the device at the frame's size, sets the background and tint, and leaves a graph holding
  // only a camera at z = 6. Tests add their own nodes to it.
  void SetUp() override {
    GoldenFrameTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // tested here before a device is opened.
    if (IsSkipped() || HasFatalFailure()) return;
    test::OpenLavapipeDevice(kWidth, kHeight);
    MakeBuiltinTextures();
    // ExpectFrame recognises background pixels by this exact colour, so the two must change
    // together.
    SetWindowColour(Rgb(30, 30, 30), 1.0f);
    // Halves green alone, which makes a missing tint visible: the +Y face's (200, 200, 40) has to
    // come out as (200, 100, 40).
    const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    SetGlobalShaderFloats("u_tint", tint, 4);
    graph_ = std::make_unique<SceneGraph>(16);
    const NodeHandle eye = graph_->CreateNode("eye");
    graph_->SetLocalPosition(eye, {0, 0, 6});
    CameraComponent camera;
    camera.target = 1;
    camera.renderSizeMode = 1;
    camera.renderWidth = kWidth;
    camera.renderHeight = kHeight;
    graph_->AddComponent(eye, std::move(camera));
    camera_ = eye;
  }
  void TearDown() override {
    if (IsSkipped()) return;
    // The renderer and then the graph are released before the error count is read, so an error
    // raised while they are torn down also fails the test.
    renderer_.reset();
    graph_.reset();
    EXPECT_EQ(GetRenderDevice().uncaptured_errors, 0) << "no WebGPU validation error";
  }

  // Takes a plain pointer to the program; each test keeps the owning unique_ptr in a local that
  // outlasts its draws.
  MaterialHandle NewMaterial(ShaderProgram* program) {
    const uint32_t value = GetMaterialPool().Acquire();
    Material& material = GetMaterialPool().RecordByIndex(value);
    material.SetShader(program);
    material.renderState.cull_mode = 0;  // the depth test alone keeps the near faces
    // cull_mode was written directly into the render state, so the change has to be flagged
    // separately.
    material.MarkRenderStateChanged(GPUStateBit::kCullMode);
    return MaterialHandle::Adopt(value);
  }

  // Renders the graph after an update of dt, saves the camera's picture and answers its path.
  std::string Draw(const std::string& name, float dt = 0.0f) {
    // The update comes first because it advances the clip before the frame is drawn. With the
    // default dt of 0 the pose stays where the previous draw left it.
    graph_->Update(dt);
    renderer_->Render(*graph_, 0.0f);
    const CameraComponent& camera = *graph_->GetRegistry<CameraComponent>().FindLast(camera_);
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(ReadTexturePixels(camera.renderTargetId.id, kWidth, kHeight, &rgba));
    const std::string path = (*folder_ / (name + ".png")).string();
    EXPECT_EQ(SavePNGFile(path, rgba.data(), kWidth, kHeight), 0);
    return path;
  }

  // Pixels of `actual` further than 1% (2 levels) from the expected frame, leaving out its edge pixels; and
  // compare's own count over the whole frame, which may include only those.
  void ExpectFrame(const std::string& actual, const std::string& expected_name) {
    const std::string expected = (*folder_ / "expected" / (expected_name + ".png")).string();
    const auto got = LoadPNGFileOrBlank(actual);
    const auto want = LoadPNGFileOrBlank(expected);
    const auto edges = LoadPNGFileOrBlank((*folder_ / "expected" / (expected_name + "_edges.png")).string());
    // The loop below indexes all three images with kWidth, so an image of another width must end
    // the check here.
    ASSERT_EQ(got->width(), kWidth);
    ASSERT_EQ(want->width(), kWidth);
    ASSERT_EQ(edges->width(), kWidth);
    int32_t differing = 0, edge_count = 0, covered = 0;
    for (int32_t i = 0; i < kWidth * kHeight; ++i) {
      const uint8_t* g = got->pixels() + 4 * i;
      const uint8_t* w = want->pixels() + 4 * i;
      // The script's edge picture is a mask: any non-zero red value excuses that pixel.
      const bool edge = edges->pixels()[4 * i] != 0;
      edge_count += edge;
      covered += w[0] != 30 || w[1] != 30 || w[2] != 30;
      bool same = true;
      // Alpha is left out. One percent of 255 is 2.55, hence a limit of 2 whole levels per
      // channel.
      for (int c = 0; c < 3; ++c) same &= std::abs(int{g[c]} - int{w[c]}) <= 2;
      if (!same && !edge) {
        // Only the first eight positions are printed, while the count goes on to the end.
        if (differing < 8) ADD_FAILURE() << "pixel (" << i % kWidth << ", " << i / kWidth << ")";
        ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << actual << " against " << expected;
    // Counted on the expected frame: without this, an empty picture matched by an empty render
    // would pass.
    EXPECT_GT(covered, 150) << "the frame shows its meshes";
    const std::string compared = testing::PixelsDiffering(actual, expected);
    // compare knows nothing of the mask, so its total may be as large as the number of masked
    // pixels but no larger.
    EXPECT_LE(std::atoi(compared.c_str()), edge_count) << "compare -metric AE -fuzz 1%: " << compared;
  }

  // Members are destroyed in reverse order, so the runtime scope, declared first, outlives the
  // graph and renderer even when TearDown returns early.
  RuntimeScope scope_;
  std::unique_ptr<SceneGraph> graph_;
  NodeHandle camera_;
  std::unique_ptr<SceneRenderer> renderer_ = std::make_unique<SceneRenderer>();
};

// The five cubes stand 1.6 apart from x = -3.2 to 3.2, each turned 0.35 radians further than the
// one before. They share a mesh and a material, which is what allows a single material bind and,
// later, a single instanced run.
TEST_F(MeshFrames, FiveTintedCubesDrawnPerItemAndInstancedMatchTheModel) {
  auto per_item = Program(kItemVertex, kTintFragment);
  auto instanced = Program(kInstancedVertex, kTintFragment);
  const MeshHandle cube = NewMesh(CubeVertices(), false);
  const MaterialHandle item_material = NewMaterial(per_item.get());
  const MaterialHandle instanced_material = NewMaterial(instanced.get());
  std::vector<NodeHandle> nodes;
  for (int k = 0; k < 5; ++k) {
    const NodeHandle node = graph_->CreateNode("cube");
    graph_->SetLocalPosition(node, {-3.2f + 1.6f * static_cast<float>(k), 0, 0});
    graph_->SetLocalRotation(node, AxisAngle(1, 1, 0.3f, 0.4f + 0.35f * static_cast<float>(k)));
    MeshComponent record;
    record.mesh = cube;
    record.material = item_material;
    graph_->AddComponent(node, std::move(record));
    nodes.push_back(node);
  }
  const std::string first = Draw("cubes_per_item");
  EXPECT_EQ(renderer_->drawCounts.material_binds, 1u);
  EXPECT_EQ(renderer_->drawCounts.instanced_draws, 0u);
  ExpectFrame(first, "cubes");

  // Only the material changes, in the components already in the graph, so any difference between
  // the two frames comes from the drawing path.
  for (NodeHandle node : nodes) graph_->GetRegistry<MeshComponent>().FindLast(node)->material = instanced_material;
  const std::string second = Draw("cubes_instanced");
  EXPECT_EQ(renderer_->drawCounts.instanced_draws, 1u) << "one run of five";
  ExpectFrame(second, "cubes");
  // No allowance for edges here: both frames pass through the same rasteriser, so even masked
  // pixels have to agree within compare's tolerance.
  EXPECT_EQ(testing::PixelsDiffering(first, second), "0") << "the two frames are equal";
}

// The clip turns the tip joint from 0 to 90 degrees over 2 seconds, so one second in it stands at
// 45. The top right vertex (0.25, 2) becomes (0.25, 1) relative to the tip, turns to about (-0.53,
// 0.88) and lands at (-0.53, 1.88) in the strip's space.
TEST_F(MeshFrames, AStripPosedByItsClipIsSkinnedAsTheModelSkinsIt) {
  auto bones = Program(kSkinnedVertex, kPlainFragment);
  auto atlas = Program(kAtlasVertex, kPlainFragment);
  const NodeHandle strip = graph_->CreateNode("strip");
  const NodeHandle root = graph_->CreateNode("joint0");
  const NodeHandle tip = graph_->CreateNode("joint1");
  graph_->SetLocalPosition(strip, {0, -1.2f, 0});
  ASSERT_TRUE(graph_->SetParent(strip, root));
  ASSERT_TRUE(graph_->SetParent(root, tip));
  graph_->SetLocalPosition(tip, {0, 1, 0});

  const AnimationHandle clip = AnimationHandle::Adopt(GetAnimationPool().Acquire());
  Animation& turn = GetAnimationPool().RecordByIndex(clip.value());
  turn.duration = 2.0f;
  const float times[2] = {0.0f, 2.0f};
  const std::array<float, 4> values[2] = {{0, 0, 0, 1}, AxisAngle(0, 0, 1, kPi / 2)};
  turn.AddChannel(0, ChannelPath::Rotation, ChannelInterpolation::Linear, times, values);
  AnimationComponent player;
  player.animation = clip;
  player.duration = 2.0f;
  // The clip's one channel drives the tip; the root joint keeps its rest pose.
  player.channelBindings = {tip};
  player.loop = 0;
  player.playing = 1;
  graph_->AddComponent(strip, std::move(player));

  SkinnedMeshComponent skin;
  skin.mesh = NewMesh(StripVertices(), true);
  skin.material = NewMaterial(bones.get());
  skin.joints = {root, tip};
  // The tip rests one unit above the root, so its inverse bind matrix moves vertices down by 1
  // before the joint's own transform is applied.
  skin.inverseBindMatrices = {kIdentity4f, Matrix4Translation(0, -1, 0)};
  // One entry per joint, as a starting value only. If these identities reached the shader the
  // strip would stand straight and miss the expected bend.
  skin.jointMatrices = {kIdentity4f, kIdentity4f};
  graph_->AddComponent(strip, std::move(skin));

  const std::string uniform = Draw("strip_bone_matrices", 1.0f);
  ExpectFrame(uniform, "strip");

  // The next draw uses a dt of 0, so the clip stays at one second and the same expected picture
  // serves for the atlas path.
  graph_->GetRegistry<SkinnedMeshComponent>().FindLast(strip)->material = NewMaterial(atlas.get());
  const std::string atlas_frame = Draw("strip_atlas");
  EXPECT_EQ(renderer_->boneAtlasHeight, 256);
  ExpectFrame(atlas_frame, "strip");
}

// Fragment samplers s0 to s16 (one past the slots there are), none of them read.
std::string SeventeenSamplers() {
  std::string text;
  for (int i = 0; i < 17; ++i) {
    // Sampler and texture alternate, so pair i takes bindings 2i and 2i + 1; the last pair, s16,
    // lands on 32 and 33.
    text += "@group(1) @binding(" + std::to_string(2 * i) + ") var s" + std::to_string(i) + "Sampler: sampler;\n";
    text += "@group(1) @binding(" + std::to_string(2 * i + 1) + ") var s" + std::to_string(i) + ": texture_2d<f32>;\n";
  }
  return text + kPlainFragment;
}

// Three difficult frames run in turn on one node, whose component is removed after each so that
// the cases do not mix. The final cubes must still match the ordinary picture, and TearDown checks
// that the device recorded no error along the way.
TEST_F(MeshFrames, HostileFramesLeaveTheDeviceWithoutErrorsAndTheNextFrameRight) {
  InitScriptVM(0, false, 1);  // "Invalid sampler index" is raised as a script error
  auto instanced = Program(kInstancedVertex, kTintFragment);
  auto atlas = Program(kAtlasVertex, kPlainFragment);
  auto per_item = Program(kItemVertex, kTintFragment);
  const std::string seventeen_text = SeventeenSamplers();
  auto seventeen = CreateShaderProgram(kItemVertex, "mesh_vert", sizeof kItemVertex, kShaderFormatWGSL,
                                       seventeen_text.c_str(), "seventeen_frag",
                                       static_cast<uint32_t>(seventeen_text.size() + 1), kShaderFormatWGSL,
                                       ReflectWgsl(kItemVertex, WgslStage::Vertex),
                                       ReflectWgsl(seventeen_text, WgslStage::Fragment));
  const MeshHandle cube = NewMesh(CubeVertices(), false);
  const NodeHandle node = graph_->CreateNode("many");
  graph_->SetLocalPosition(node, {0, 0, -50});
  MeshComponent record;
  record.mesh = cube;
  record.material = NewMaterial(instanced.get());
  graph_->AddComponent(node, std::move(record));
  // 300,000 instances of one run: the pass repeats the one item it found.
  renderer_->passObserver = [](SceneRenderer& renderer, CameraComponent&) {
    // front() needs at least one item, so the cube at z = -50 has to have been collected by the
    // time the observer runs.
    renderer.opaqueItems.resize(300000, renderer.opaqueItems.front());
  };
  Draw("hostile_instances");
  // The stream ends at a power of two: 262144 is too small for 300,000 matrices, and 524288 is the
  // next.
  EXPECT_EQ(renderer_->matrixStream.capacity, 524288);
  // Cleared before the next draw, since the observer would otherwise inflate the following passes
  // too.
  renderer_->passObserver = nullptr;
  graph_->GetRegistry<MeshComponent>().RemoveAll(node);

  // A skin of 200 joints drawn through the atlas: row -1, no atlas.
  SkinnedMeshComponent skin;
  skin.mesh = NewMesh(StripVertices(), true);
  skin.material = NewMaterial(atlas.get());
  // Only the number of matrices is large; the strip's vertices still refer to joints 0 and 1
  // alone.
  skin.jointMatrices.assign(200, kIdentity4f);
  graph_->AddComponent(node, std::move(skin));
  Draw("hostile_skin");
  graph_->GetRegistry<SkinnedMeshComponent>().RemoveAll(node);

  // A seventeenth texture raises in the middle of the pass.
  const MaterialHandle loud = NewMaterial(seventeen.get());
  // s16 is the one past the last slot, so giving it a texture is what makes this material raise.
  GetMaterialPool().RecordByIndex(loud.value()).SetTexture("s16", WhiteTextureId());
  MeshComponent raising;
  raising.mesh = cube;
  raising.material = loud;
  graph_->AddComponent(node, std::move(raising));
  // Update and Render are called directly because Draw would go on to read back a frame that was
  // never finished.
  graph_->Update(0.0f);
  EXPECT_THROW(renderer_->Render(*graph_, 0.0f), ZTScriptException);
  graph_->GetRegistry<MeshComponent>().RemoveAll(node);
  ShutdownScriptVM(true);

  // The cubes again, per item, in the next frame.
  Render_EndFrame();
  Render_BeginNextFrame(false);
  const MaterialHandle material = NewMaterial(per_item.get());
  for (int k = 0; k < 5; ++k) {
    const NodeHandle cube_node = graph_->CreateNode("cube");
    // Positions and angles repeat those of the first test exactly, which is why the "cubes"
    // picture can be used again; change them in both places or in neither.
    graph_->SetLocalPosition(cube_node, {-3.2f + 1.6f * static_cast<float>(k), 0, 0});
    graph_->SetLocalRotation(cube_node, AxisAngle(1, 1, 0.3f, 0.4f + 0.35f * static_cast<float>(k)));
    MeshComponent item;
    item.mesh = cube;
    item.material = material;
    graph_->AddComponent(cube_node, std::move(item));
  }
  ExpectFrame(Draw("after_hostile"), "cubes");
}

}  // namespace
}  // namespace zt

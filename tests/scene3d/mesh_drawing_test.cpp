// Mesh drawing on the recording WebGPU device: material binds, per-item draws from the batcher or a frozen
// buffer, joint matrices as a uniform array (clipped to the array), instanced runs and their streams, the
// bone atlas and its rows, and what a pass leaves when a material's seventeenth texture raises.
#include <fmt/format.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/script_errors.h"
#include "gfx/fake_webgpu.h"
#include "gfx/gfx.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/shader_program.h"
#include "gfx/vertex_buffers.h"
#include "scene3d/scene_renderer.h"
#include "scene3d_test_support.h"

namespace zt::testing {
namespace {

constexpr uint32_t kMat4 = 0x8B5C;
constexpr uint32_t kFloat = 0x1406;

// Describes one block member. An array passes its element count as the last argument; a single
// value keeps the default of -1.
UniformMemberInfo Member(const char* name, uint32_t offset, uint32_t type, uint32_t size, int32_t array = -1) {
  UniformMemberInfo m;
  m.name = name;
  m.offset = offset;
  m.type = type;
  m.elementSize = size;
  m.arrayMarker = array;
  return m;
}

// The tests choose the renderer's path with this: a draw per item, runs with a matrix stream, or
// runs whose records also carry an atlas row.
enum class Kind { Plain, Instanced, Atlas };

// A program of that kind whose vertex block holds "zt_BoneMatrices" (an array of `joints` matrices) and
// "zt_BoneAtlasHeight", then the matrices; instanced programs take the four matrix columns per instance, atlas ones the row too
// and sample "zt_BoneAtlas" in the vertex stage. `samplers` fragment samplers follow.
std::unique_ptr<ShaderProgram> Program(Kind kind, int32_t joints = 32, int32_t samplers = 0) {
  ShaderReflection vertex, fragment;
  // A matrix is 64 bytes. With 32 joints the array fills bytes 0 to 2047, the atlas height sits at
  // 2048, the five matrices start at 2064, and the block is 2384 bytes long. The 16 bytes set
  // aside for the height keep the matrices on a 16-byte boundary.
  const uint32_t bones = static_cast<uint32_t>(joints) * 64;
  vertex.blocks = {{"zt_Global", 0, 0, 0, bones + 16 + 5 * 64}};
  vertex.members = {Member("zt_BoneMatrices", 0, kMat4, 64, joints), Member("zt_BoneAtlasHeight", bones, kFloat, 4),
                    Member("zt_Matrices", bones + 16, kMat4, 64, 5)};
  vertex.inputs = {{"in_Position", 1, 0, 0, 0}};
  if (kind != Kind::Plain) {
    // The columns take 1 to 4 after the position's 0, and the atlas row below takes 5, so no two
    // inputs share a place.
    for (uint32_t c = 0; c < 4; ++c) vertex.inputs.push_back({"in_InstanceMatrix" + std::to_string(c), 15, c, 1 + c, 0});
  }
  if (kind == Kind::Atlas) {
    vertex.inputs.push_back({"in_BoneAtlasRow", 16, 0, 5, 0});
    vertex.samplers = {{"zt_BoneAtlas", 0, 1}};
    vertex.textures = {{"zt_BoneAtlas", 0, 2}};
  }
  // Sampler i gets number 2i and its texture 2i + 1, so the pairs never collide: s16 has 32 and
  // 33.
  for (int32_t i = 0; i < samplers; ++i) {
    fragment.samplers.push_back({"s" + std::to_string(i), 1, static_cast<uint32_t>(2 * i)});
    fragment.textures.push_back({"s" + std::to_string(i), 1, static_cast<uint32_t>(2 * i + 1)});
  }
  // The counts are separate fields, so they are filled in last, once the lists above are complete.
  for (ShaderReflection* r : {&vertex, &fragment}) {
    r->blockCount = static_cast<uint32_t>(r->blocks.size());
    r->memberCount = static_cast<uint32_t>(r->members.size());
    r->samplerCount = static_cast<uint32_t>(r->samplers.size());
    r->textureCount = static_cast<uint32_t>(r->textures.size());
    r->inputCount = static_cast<uint32_t>(r->inputs.size());
  }
  return CreateShaderProgram("", "mesh_vert", 1, kShaderFormatWGSL, "", "mesh_frag", 1, kShaderFormatWGSL, vertex,
                             fragment);
}

// A base class of its own, because bases are built in the order they are listed: the fake exists
// before Scene3DTest is constructed and is destroyed after it.
struct MeshFakeDevice {
  testing_gfx::FakeWebGpu fake_;
};

class MeshDrawingTest : public MeshFakeDevice, public Scene3DTest {
 protected:
  // Runs after both bases are built and before SetUp, so the device is up when SetUp opens a
  // frame.
  MeshDrawingTest() { testing_gfx::StartFakeHeadlessDevice(fake_); }
  void SetUp() override {
    Scene3DTest::SetUp();
    // Opens the frame that the test draws in. Tests that need a second frame end this one and
    // begin another themselves.
    Render_BeginNextFrame(false);
    renderer_ = std::make_unique<SceneRenderer>();
    camera_node_ = graph_->CreateNode("eye");
    // With the camera at z = 10, an item at z is 10 - z away, so a larger z means nearer and is
    // drawn earlier among the opaque items.
    graph_->SetLocalPosition(camera_node_, {0, 0, 10});
    CameraComponent camera;
    camera.renderSizeMode = 1;
    camera.renderWidth = 8;
    camera.renderHeight = 8;
    camera.target = 1;  // a texture camera: no composite quad among the draws
    graph_->AddComponent(camera_node_, std::move(camera));
  }
  // The order matters: the graph's components hold materials whose records point at the programs,
  // so the renderer and the graph go before the programs, and all of them before the base
  // fixture's teardown.
  void TearDown() override {
    renderer_.reset();
    graph_.reset();
    programs_.clear();
    Scene3DTest::TearDown();
  }

  // Owns the program until TearDown. Growing the vector moves the unique pointers and not the
  // programs, so the raw pointers handed to materials stay good.
  ShaderProgram* Keep(std::unique_ptr<ShaderProgram> program) {
    programs_.push_back(std::move(program));
    return programs_.back().get();
  }
  // A triangle of three float3 positions in a unit box.
  MeshHandle NewMesh(bool frozen = false) {
    const uint32_t value = GetMeshPool().Acquire();
    Mesh& mesh = GetMeshPool().RecordByIndex(value);
    mesh.format = CreateVertexFormat();
    mesh.format->AddElement(kVertexTypeFloat3, kVertexUsagePosition, 1);
    // Three corners of three 4-byte floats are 36 bytes.
    mesh.vertexBuffer = CreateVertexBuffer(36);
    Buffer_Vertex* buffer = FindVertexBuffer(mesh.vertexBuffer);
    const float corners[9] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.5f, 0};
    std::memcpy(buffer->data.get(), corners, sizeof corners);
    // The corners are copied straight into the buffer's memory, so the write position and the
    // vertex count must be set by hand.
    buffer->writePos = sizeof corners;
    buffer->vertexCount = 3;
    // A frozen buffer lives on the device. The device buffer is made from the CPU bytes, so it has
    // to exist before those bytes are released.
    if (frozen) {
      buffer->gpuBuffer = IVertexBuffer::Create(buffer->data.get(), buffer->writePos);
      buffer->data.reset();
      buffer->frozen = true;
    }
    // The bounds are given by hand to match the corners.
    mesh.boundsMin = {-0.5f, -0.5f, 0};
    mesh.boundsMax = {0.5f, 0.5f, 0};
    return MeshHandle::Adopt(value);
  }
  MaterialHandle NewMaterial(ShaderProgram* program) {
    const uint32_t value = GetMaterialPool().Acquire();
    // Works on the pool record directly, without a script object, and sets the program as the
    // material's requested shader.
    GetMaterialPool().RecordByIndex(value).SetShader(program);
    return MaterialHandle::Adopt(value);
  }
  NodeHandle AddMesh(float z, const MeshHandle& mesh, const MaterialHandle& material) {
    const NodeHandle node = graph_->CreateNode("m");
    graph_->SetLocalPosition(node, {0, 0, z});
    MeshComponent record;
    record.mesh = mesh;
    record.material = material;
    graph_->AddComponent(node, std::move(record));
    return node;
  }
  // A skinned item whose joint matrices are given (no joints: the skinning step leaves them).
  SkinnedMeshComponent& AddSkin(float z, const MeshHandle& mesh, const MaterialHandle& material, int32_t joints) {
    const NodeHandle node = graph_->CreateNode("s");
    graph_->SetLocalPosition(node, {0, 0, z});
    SkinnedMeshComponent record;
    record.mesh = mesh;
    record.material = material;
    for (int32_t j = 0; j < joints; ++j) {
      Matrix4f m{};
      // Every float is different and none is zero: joint 0 holds 1 to 16, joint 1 holds 17 to 32.
      // A shifted, clipped or missing matrix therefore shows in the comparison.
      for (int k = 0; k < 16; ++k) m[static_cast<size_t>(k)] = static_cast<float>(j * 16 + k + 1);
      record.jointMatrices.push_back(m);
    }
    graph_->AddComponent(node, std::move(record));
    // The reference is to the newest record in the component store. Adding another skin may move
    // the records, so callers take what they need from it first.
    return graph_->GetRegistry<SkinnedMeshComponent>().Dense().back();
  }
  void Render() {
    // Brings the graph up to date before the renderer reads it.
    graph_->Update(0.0f);
    // The call log is emptied here, so the checks that follow see one render and no setup work.
    // Buffer contents on the fake device stay.
    fake_.calls.clear();
    renderer_->Render(*graph_, 0.0f);
  }
  std::vector<std::string> Draws() const { return fake_.Calls("Draw "); }
  // The sizes of the 512-texel-wide textures made (the camera's are 8 x 8).
  std::vector<std::string> AtlasTextures() const {
    std::vector<std::string> out;
    for (const std::string& c : fake_.Calls("CreateTexture")) {
      // Keeps the size word alone: from the 5 of 512 up to the next space, giving for example
      // "512x256".
      if (const size_t at = c.find(" 512x"); at != std::string::npos) out.push_back(c.substr(at + 1, c.find(' ', at + 1) - at - 1));
    }
    return out;
  }
  // The device buffer's handle as a number, to compare with the hexadecimal handles in the
  // recorded calls.
  static uintptr_t Handle(VertexBuffer& buffer) { return reinterpret_cast<uintptr_t>(*buffer.GetBuffer()); }
  uintptr_t StreamHandle(SceneRenderer::InstanceStream& stream) const {
    // A stream has no buffer until an instanced draw needs one; 0 stands for that.
    return stream.buffer != nullptr ? Handle(*stream.buffer) : 0;
  }
  // The floats the program's store holds from its first vertex block on.
  static std::vector<float> StoreFloats(const ShaderProgram& program, size_t n) {
    std::vector<float> out(n);
    std::memcpy(out.data(), program.uniformStore.get(), n * 4);
    return out;
  }

  std::shared_ptr<SceneGraph> graph_ = std::make_shared<SceneGraph>(16);
  NodeHandle camera_node_;
  std::unique_ptr<SceneRenderer> renderer_;
  std::vector<std::unique_ptr<ShaderProgram>> programs_;
};

TEST_F(MeshDrawingTest, OneMaterialIsBoundOnceAndEachItemDrawsWithItsOwnWorldMatrix) {
  ShaderProgram* program = Keep(Program(Kind::Plain));
  const MaterialHandle material = NewMaterial(program);
  const MeshHandle mesh = NewMesh();
  // Three depths give three world matrices, which is what keeps the items from sharing a batch.
  for (float z : {1.0f, 2.0f, 3.0f}) AddMesh(z, mesh, material);
  Render();
  // Binding once for three draws shows that items with the same material in a row do not bind it
  // again.
  EXPECT_EQ(renderer_->drawCounts.material_binds, 1u);
  EXPECT_EQ(Draws(), (std::vector<std::string>{"Draw 3 1 0 0", "Draw 3 1 0 0", "Draw 3 1 0 0"}))
      << "unfrozen vertices go through the batcher, one batch per world matrix";
  // The last item drawn is the farthest (z = 1): its world matrix is what the pass left in force.
  Matrix44 world;
  GetMatrix(kMatrixWorld, &world);
  EXPECT_EQ(world.m[14], 0.0f) << "the 2D world matrix is put back after the pass";
}

TEST_F(MeshDrawingTest, AResetMaterialDrawsWithTheDefaultProgram) {
  // The program is an instanced one on purpose: if the reset were ignored, the item would be drawn
  // as an instanced run and counted as one.
  const MaterialHandle material = NewMaterial(Keep(Program(Kind::Instanced)));
  AddMesh(1, NewMesh(), material);
  GetMaterialPool().RecordByIndex(material.value()).Reset();  // what ZT3D_Material's destroy does
  Render();
  EXPECT_EQ(Draws(), std::vector<std::string>{"Draw 3 1 0 0"}) << "one item, not an instanced run";
  EXPECT_EQ(renderer_->drawCounts.instanced_draws, 0u);
}

TEST_F(MeshDrawingTest, FrozenVerticesDrawFromTheirOwnBuffer) {
  ShaderProgram* program = Keep(Program(Kind::Plain));
  const MeshHandle mesh = NewMesh(true);
  AddMesh(1, mesh, NewMaterial(program));
  Render();
  VertexBuffer* frozen = static_cast<VertexBuffer*>(FindVertexBuffer(GetMeshPool().Resolve(mesh.value())->vertexBuffer)->gpuBuffer);
  // The bind names the mesh's own device buffer, from offset 0 over its 36 bytes, and not a shared
  // batch buffer.
  EXPECT_EQ(fake_.Calls("SetVertexBuffer 0"),
            (std::vector<std::string>{fmt::format("SetVertexBuffer 0 {:#x} 0 36", Handle(*frozen))}));
  EXPECT_EQ(Draws(), std::vector<std::string>{"Draw 3 1 0 0"});
}

TEST_F(MeshDrawingTest, JointMatricesReachTheUniformArrayClippedToItsLength) {
  // Array length and the floats expected from 30 joints. An array of 32 takes all 30, which is 480
  // floats; an array of 16 takes 16, which is 256.
  for (const auto& [array, expected] : {std::pair{32, 480}, std::pair{16, 256}}) {
    SCOPED_TRACE(array);
    ShaderProgram* program = Keep(Program(Kind::Plain, array));
    const MaterialHandle material = NewMaterial(program);
    SkinnedMeshComponent& skin = AddSkin(1, NewMesh(), material, 30);
    // Copied before the render, so the check compares with what went in.
    const std::vector<float> joints(skin.jointMatrices.front().data(), skin.jointMatrices.front().data() + 480);
    Render();
    const std::vector<float> store = StoreFloats(*program, static_cast<size_t>(array) * 16);
    EXPECT_EQ(std::vector<float>(store.begin(), store.begin() + expected),
              std::vector<float>(joints.begin(), joints.begin() + expected));
    // With 32 places the last two matrices, floats 480 to 511, stay zero. With 16 the array is
    // full and the loop has nothing to check.
    for (size_t k = static_cast<size_t>(expected); k < store.size(); ++k) ASSERT_EQ(store[k], 0.0f) << k;
    // Removes the skin so that the next round draws just its own.
    graph_->GetRegistry<SkinnedMeshComponent>().RemoveAll(skin.owner);
  }
}

TEST_F(MeshDrawingTest, EqualInstancedItemsDrawAsOneRunThatAnotherMeshSplits) {
  ShaderProgram* program = Keep(Program(Kind::Instanced));
  const MaterialHandle material = NewMaterial(program);
  const MeshHandle mesh = NewMesh(), other = NewMesh();
  std::vector<NodeHandle> nodes;
  for (float z : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) nodes.push_back(AddMesh(z, mesh, material));
  Render();
  // One draw of three vertices and five instances replaces five draws.
  EXPECT_EQ(Draws(), std::vector<std::string>{"Draw 3 5 0 0"});
  const uintptr_t stream = StreamHandle(renderer_->matrixStream);
  // Five records of one 64-byte matrix are 320 bytes, though the buffer behind them has room for
  // 256 records.
  EXPECT_EQ(fake_.Calls("SetVertexBuffer 1"), (std::vector<std::string>{fmt::format("SetVertexBuffer 1 {:#x} 0 320", stream)}));
  EXPECT_EQ(fake_.Count(fmt::format("CreateBuffer {:#x}", stream)), 1u) << "made by the first instanced draw";
  EXPECT_EQ(renderer_->matrixStream.capacity, 256);
  EXPECT_EQ(fake_.Bytes(stream).size(), 256u * 64) << "a 64-byte stream of 256 records";
  // Records in draw order (nearest first: z = 5 at distance 5): the world matrix's translation at bytes 48-59.
  float z = 0;
  // The z translation is float 14 of the matrix, so it lies at byte 56.
  std::memcpy(&z, fake_.Bytes(stream).data() + 56, 4);
  EXPECT_EQ(z, 5.0f);
  EXPECT_TRUE(FindVertexBuffer(GetMeshPool().Resolve(mesh.value())->vertexBuffer)->frozen)
      << "an instanced draw freezes the mesh";

  // The same run with another mesh at z = 3.5 between its items: z 5 and 4, then 3.5, then 3 to 1.
  AddMesh(3.5f, other, material);
  Render();
  // A run needs neighbours with the same mesh in depth order. The other mesh at 3.5 cuts the five
  // into two and three, with a draw of its own between.
  EXPECT_EQ(Draws(), (std::vector<std::string>{"Draw 3 2 0 0", "Draw 3 1 0 0", "Draw 3 3 0 0"}));
  EXPECT_EQ(renderer_->drawCounts.material_binds, 3u) << "instanced runs bind their material every time";
}

TEST_F(MeshDrawingTest, StreamsGrowByDoublingAndKeepTheOldBufferUntilTheFrameIsSubmitted) {
  ShaderProgram* program = Keep(Program(Kind::Instanced));
  const MaterialHandle material = NewMaterial(program);
  const MeshHandle mesh = NewMesh();
  // Five items at the same depth fill the first five records of the 256 that the stream starts
  // with.
  for (int i = 0; i < 5; ++i) AddMesh(1, mesh, material);
  Render();
  const uintptr_t first = StreamHandle(renderer_->matrixStream);
  // Now 300 items in all. With five records already used in this frame, 305 would be needed, so
  // the stream goes from 256 to 512.
  for (int i = 0; i < 295; ++i) AddMesh(1, mesh, material);
  Render();  // the same frame: 5 records used, 300 more
  EXPECT_EQ(renderer_->matrixStream.capacity, 512);
  // 300 and not 305: the new buffer is written from its start, and the first five records stay in
  // the old one.
  EXPECT_EQ(renderer_->matrixStream.used, 300);
  EXPECT_EQ(Draws(), std::vector<std::string>{"Draw 3 300 0 0"});
  EXPECT_EQ(fake_.Count(fmt::format("DestroyBuffer {:#x}", first)), 0u)
      << "the first render's draws still read the old stream";
  EXPECT_EQ(fake_.Bytes(StreamHandle(renderer_->matrixStream)).size(), 512u * 64);

  // The old buffer may go once the frame that reads it has ended.
  Render_EndFrame();
  Render_BeginNextFrame(false);
  Render();
  EXPECT_EQ(fake_.Count(fmt::format("DestroyBuffer {:#x}", first)), 1u) << "gone once a later frame draws";
  // 300 records of 64 bytes are 19200 bytes, bound from offset 0.
  EXPECT_EQ(fake_.Calls("SetVertexBuffer 1"),
            (std::vector<std::string>{fmt::format("SetVertexBuffer 1 {:#x} 0 19200", StreamHandle(renderer_->matrixStream))}))
      << "a new frame writes from record 0 again";
}

TEST_F(MeshDrawingTest, AtlasRowsGoByMatrixCountAndTheAtlasDoublesPast256Arrays) {
  ShaderProgram* program = Keep(Program(Kind::Atlas));
  const MaterialHandle material = NewMaterial(program);
  const MeshHandle mesh = NewMesh();
  SkinnedMeshComponent& twenty = AddSkin(1, mesh, material, 20);
  // The atlas entries are keyed by the address of the joint data, so the test keeps that address
  // to look its entry up. It is taken before the next skin is added.
  const float* twenty_joints = twenty.jointMatrices.front().data();
  SkinnedMeshComponent& ten = AddSkin(2, mesh, material, 10);
  const float* ten_joints = ten.jointMatrices.front().data();
  Render();
  // The ten-joint array gets row 0 although it was added second.
  EXPECT_EQ(renderer_->atlasEntries.at(reinterpret_cast<uintptr_t>(ten_joints)).row, 0);
  EXPECT_EQ(renderer_->atlasEntries.at(reinterpret_cast<uintptr_t>(twenty_joints)).row, 1);
  EXPECT_EQ(renderer_->boneAtlasHeight, 256);
  EXPECT_EQ(AtlasTextures(), std::vector<std::string>{"512x256"});
  // The two arrays differ in length, so they can't share a write.
  EXPECT_EQ(fake_.Calls("WriteTexture").size(), 2u) << "one write per matrix count";
  // Both items in one run (same mesh and material, keys within 0xFFFF): 68-byte records, nearest first.
  EXPECT_EQ(Draws(), std::vector<std::string>{"Draw 3 2 0 0"});
  const std::vector<uint8_t>& records = fake_.Bytes(StreamHandle(renderer_->atlasStream));
  float rows[2];
  // A record is the 64-byte matrix followed by the row as a float, 68 bytes in all. The rows are
  // therefore at byte 64 and at byte 132.
  std::memcpy(&rows[0], records.data() + 64, 4);
  std::memcpy(&rows[1], records.data() + 68 + 64, 4);
  EXPECT_EQ(rows[0], 0.0f) << "the nearer ten-joint skin";
  EXPECT_EQ(rows[1], 1.0f);
  // The height comes right after the 32 matrices of 16 floats, so it is float 512, the last one
  // copied.
  EXPECT_EQ(StoreFloats(*program, 32 * 16 + 1).back(), 256.0f) << "zt_BoneAtlasHeight";

  // 257 distinct arrays in one pass.
  for (int i = 0; i < 255; ++i) AddSkin(3, mesh, material, 1);
  Render_EndFrame();
  Render_BeginNextFrame(false);
  Render();
  EXPECT_EQ(renderer_->boneAtlasHeight, 512);
  EXPECT_EQ(renderer_->atlasEntries.size(), 257u);
}

TEST_F(MeshDrawingTest, SkinsPastAnAtlasRowAreDrawnWithRowMinusOne) {
  ShaderProgram* program = Keep(Program(Kind::Atlas));
  // One matrix array of 200 is too long for a single row, so it gets no place in the atlas.
  AddSkin(1, NewMesh(), NewMaterial(program), 200);
  Render();
  EXPECT_EQ(Draws(), std::vector<std::string>{"Draw 3 1 0 0"});
  float row = 0;
  // The row follows the 64 bytes of the matrix. The item is still drawn; -1 tells the shader that
  // there is no row for it.
  std::memcpy(&row, fake_.Bytes(StreamHandle(renderer_->atlasStream)).data() + 64, 4);
  EXPECT_EQ(row, -1.0f);
  EXPECT_EQ(AtlasTextures(), std::vector<std::string>{}) << "no atlas for no row";
}

TEST_F(MeshDrawingTest, ASeventeenthTextureRaisesAndThePassLeavesTheTargetsAndStateAsTheyWere) {
  // 17 samplers named s0 to s16, the last with index 16.
  ShaderProgram* program = Keep(Program(Kind::Plain, 4, 17));
  const MaterialHandle material = NewMaterial(program);
  GetMaterialPool().RecordByIndex(material.value()).SetTexture("s16", WhiteTextureId());
  AddMesh(1, NewMesh(), material);
  // The target, program and view matrix are noted before the pass, because the pass changes them
  // and must put them back even when it is left by an exception.
  const int32_t target = GetRenderTarget(0);
  ShaderProgram* shader = GetCurrentShader();
  Matrix44 view;
  GetMatrix(kMatrixView, &view);
  graph_->Update(0.0f);
  // Calls the renderer itself and not the fixture's Render, so that the expected throw is tied to
  // this one step.
  EXPECT_THROW(renderer_->Render(*graph_, 0.0f), ZTScriptException);
  EXPECT_EQ(ThrownMessage(), "Invalid sampler index");
  EXPECT_EQ(GetRenderTarget(0), target);
  EXPECT_EQ(GetCurrentShader(), shader);
  Matrix44 after;
  GetMatrix(kMatrixView, &after);
  EXPECT_EQ(after.m, view.m);
}

class LogLines : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.emplace_back(m.text, m.length); }
  void Flush() override {}
  std::vector<std::string> lines;
};

// The sink is made and added to the default logger on the first call and then shared, so a test
// must clear its lines before it looks at them.
LogLines& Lines() {
  static const std::shared_ptr<LogLines> sink = [] {
    auto made = std::make_shared<LogLines>();
    log::GetDefaultLogger()->AddSink(made);
    return made;
  }();
  return *sink;
}

// Multiply goes to the renderer as a plain function and cannot capture, so the count reaches it
// through this global.
size_t g_copies = 0;
void Multiply(SceneRenderer& renderer, CameraComponent&) {
  // Fills the pass with copies of its first item, which is much cheaper than building that many
  // nodes. The pass must already have an opaque item, as front() needs one.
  renderer.opaqueItems.resize(g_copies, renderer.opaqueItems.front());
}

TEST_F(MeshDrawingTest, HugeSkinsRunsAndParametersAreClippedOrSkippedWithOneLine) {
  Lines().lines.clear();
  ShaderProgram* atlas = Keep(Program(Kind::Atlas));
  AddSkin(1, NewMesh(), NewMaterial(atlas), 200);
  // Three renders with the same oversized skin; the single expected line shows that the message is
  // not repeated.
  for (int frame = 0; frame < 3; ++frame) Render();
  EXPECT_EQ(Lines().lines, std::vector<std::string>{"ZT3D Renderer: skin of 200 joints exceeds an atlas row\n"})
      << "one line, not one a frame";
  EXPECT_EQ(Draws(), std::vector<std::string>{"Draw 3 1 0 0"});

  // 300,000 instances of one run, and parameters of 10^6 values on a plain program.
  ShaderProgram* instanced = Keep(Program(Kind::Instanced));
  ShaderProgram* plain = Keep(Program(Kind::Plain, 32));
  const MaterialHandle run = NewMaterial(instanced);
  const MaterialHandle loud = NewMaterial(plain);
  std::vector<float> values(1000000);
  // Each value is its own index. Floats hold whole numbers exactly well past a million, so the
  // comparison below can be exact.
  for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<float>(k);
  Material& material = GetMaterialPool().RecordByIndex(loud.value());
  material.SetFloats("zt_BoneMatrices", static_cast<int32_t>(values.size()), values.data());
  material.SetFloats("zt_BoneAtlasHeight", static_cast<int32_t>(values.size()), values.data());
  // The skin added above is reused as the one item to multiply, now with the instanced material.
  graph_->GetRegistry<SkinnedMeshComponent>().Dense().front().material = run;
  g_copies = 300000;
  renderer_->passObserver = Multiply;
  Render_EndFrame();
  Render_BeginNextFrame(false);
  Render();
  renderer_->passObserver = nullptr;
  EXPECT_EQ(Draws(), std::vector<std::string>{"Draw 3 300000 0 0"});
  // Doubling from 256 reaches 262144, which is too small for 300,000, and then 524288.
  EXPECT_EQ(renderer_->matrixStream.capacity, 524288);

  graph_->GetRegistry<SkinnedMeshComponent>().Dense().front().enabled = 0;  // its joints would be written last
  AddMesh(1, NewMesh(), loud);
  Render_EndFrame();
  Render_BeginNextFrame(false);
  Render();
  // Copies the 512 floats of the matrix array and the height behind them, to show that the million
  // values stopped at the end of the array.
  const std::vector<float> store = StoreFloats(*plain, 32 * 16 + 1);
  EXPECT_EQ(std::vector<float>(store.begin(), store.begin() + 32 * 16),
            std::vector<float>(values.begin(), values.begin() + 32 * 16))
      << "the array takes its 32 matrices";
  EXPECT_EQ(store.back(), 0.0f) << "a plain float takes the first value only";
}

TEST_F(MeshDrawingTest, WriteUniformsWithNoParameterInTheShaderLeavesTheBlockUnmarked) {
  ShaderProgram* program = Keep(Program(Kind::Plain));
  Material material;
  material.SetShader(program);
  const float v = 2.0f;
  material.SetFloats("u_absent", 1, &v);
  // Matches the material's parameters to the program's members. It comes before each WriteUniforms
  // here, because the stored parameters have changed.
  material.ResolveUniforms();
  // Clears any earlier mark, so that the check below sees only what WriteUniforms does itself.
  program->uniformsDirty = false;
  EXPECT_FALSE(material.WriteUniforms(*program));
  EXPECT_FALSE(program->uniformsDirty);
  material.SetFloats("zt_BoneAtlasHeight", 1, &v);
  material.ResolveUniforms();
  // Once one parameter is a member of the program, the write takes place and is reported. The
  // result tells the caller whether anything reached the block.
  EXPECT_TRUE(material.WriteUniforms(*program));
}

}  // namespace
}  // namespace zt::testing

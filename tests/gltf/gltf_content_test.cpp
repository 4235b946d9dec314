// What an import brings besides the node tree: meshes (layout, conversions, generated normals and tangents,
// refusals), skins bound to skinned meshes, and animation clips with their channels, checked against the
// fixtures and the numbers numpy computed for them.
#include "gltf_content_fixture.h"

namespace zt::testing {
namespace {

using namespace gltf_content;

TEST_F(GltfContentTest, MeshesGetTheirLayoutsAndConvertedAttributes) {
  std::unique_ptr<SceneGraph> g = ImportGltfScene(Fixture("meshes.gltf"));
  ASSERT_NE(g, nullptr);
  // Only the empty primitive has no face for tangents.
  EXPECT_EQ(LogLines::Get().Take(), (std::vector<LogLine>{{3, "Failed to generate tangents for mesh\n"},
                                                          {4, "Scene has 11 root nodes - created synthetic root 'Root'\n"}}));

  struct Layout {
    const char* mesh;
    std::vector<uint32_t> offsets;
    uint32_t stride;
    bool skinned;
  };
  const Layout layouts[] = {
      {"Layout", {0, 12, 16, 28, 36}, 52, false},
      {"Skinned", {0, 12, 16, 28, 36, 52, 68}, 84, true},
      {"Colours", {0, 12, 16, 20, 32, 40}, 56, false},  // sets 0 and 1: set 3 follows a gap
      {"Plain", {0, 12, 16, 28, 36}, 52, false},
      {"WeightsOnly", {0, 12, 16, 28, 36}, 52, false},
  };
  for (const Layout& row : layouts) {
    SCOPED_TRACE(row.mesh);
    const Mesh& mesh = MeshOf(*g, row.mesh);
    EXPECT_EQ(Offsets(mesh), row.offsets);
    EXPECT_EQ(mesh.format->stride, row.stride);
    EXPECT_EQ(mesh.IsSkinned(), row.skinned);
    EXPECT_EQ(mesh.primitiveType, 4);
    uint32_t bit = 1;
    for (const VertexElement& e : mesh.format->elements) {
      EXPECT_EQ(e.flag, bit);
      bit <<= 1;
    }
    const Buffer_Vertex& buffer = BufferOf(mesh);
    EXPECT_EQ(buffer.vertexCount, 3);
    EXPECT_EQ(buffer.writePos, 3 * row.stride);
    EXPECT_EQ(buffer.contentFormat, mesh.format->id);
    EXPECT_EQ(buffer.buildFormat, -1);
  }

  // Colours against numpy's float32 arithmetic; the float set (2.0, 0.5, 0) is not read (it follows a gap).
  const Mesh& colours = MeshOf(*g, "Colours");
  const std::vector<float> want = Expected("colours");
  for (int32_t v = 0; v < 3; ++v) {
    for (int set = 0; set < 2; ++set) {
      const uint32_t word = Word(colours, v, 12 + 4 * uint32_t(set));
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(float((word >> (8 * c)) & 0xFF), want[size_t(8 * v + 4 * set + c)]) << v << " " << set << " " << c;
      }
    }
  }
  EXPECT_EQ(Word(colours, 0, 12), 0xFF0080FFu);  // (255, 128, 0) with alpha 255
  const Mesh& plain = MeshOf(*g, "Plain");
  EXPECT_EQ(Word(plain, 0, 12), 0xFFFFFFFFu);
  ExpectFloats(Floats(plain, 1, 28, 2), {0, 0});
  ExpectFloats(Floats(plain, 1, 16, 3), {0, 0, 1});  // counter-clockwise
  ExpectFloats(Floats(MeshOf(*g, "Clockwise"), 0, 16, 3), {0, 0, 1});
  ExpectFloats(Floats(MeshOf(*g, "Layout"), 2, 28, 2), {0, 1});
  EXPECT_EQ(Word(MeshOf(*g, "Layout"), 0, 12), 0xFF007FFFu);  // float (2.0, 0.5, 0, 1): 255, 127, 0, 255

  const Mesh& skinned = MeshOf(*g, "Skinned");
  ExpectFloats(Floats(skinned, 0, 52, 4), {0.5f, 0.5f, 0, 0});
  ExpectFloats(Floats(skinned, 1, 52, 4), {1, 0, 0, 0});
  ExpectFloats(Floats(skinned, 2, 52, 4), {0.25f, 0.25f, 0.25f, 0.25f});
  ExpectFloats(Floats(skinned, 2, 68, 4), {3, 2, 1, 0});
  // The unit triangle's tangent frame is the u axis, right-handed, at every corner.
  for (int32_t v = 0; v < 3; ++v) ExpectFloats(Floats(skinned, v, 36, 4), {1, 0, 0, 1});
  EXPECT_EQ(skinned.boundsMin, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(skinned.boundsMax, (std::array<float, 3>{1, 1, 0}));
}

TEST_F(GltfContentTest, StreamsAreWrittenOnePerIndexWithGeneratedNormalsAndTangents) {
  std::unique_ptr<SceneGraph> g = ImportGltfScene(Fixture("meshes.gltf"));
  ASSERT_NE(g, nullptr);
  // 7 indices: the first six make the two faces whose normals numpy summed; all seven are written.
  const Mesh& seven = MeshOf(*g, "Seven");
  EXPECT_EQ(BufferOf(seven).vertexCount, 7);
  const std::vector<float> normals = Expected("seven_normals");
  const uint32_t order[] = {0, 1, 2, 1, 3, 2, 4};
  for (int32_t v = 0; v < 7; ++v) {
    const size_t w = order[v];
    ExpectFloats(Floats(seven, v, 16, 3), {normals[3 * w], normals[3 * w + 1], normals[3 * w + 2]}, 1e-6f);
  }
  // Vertex 5 is named by no index: it widens no bound.
  EXPECT_EQ(seven.boundsMax, (std::array<float, 3>{2, 1, 0.5f}));

  const Mesh& cube = MeshOf(*g, "Cube");
  EXPECT_EQ(BufferOf(cube).vertexCount, 36);
  EXPECT_EQ(cube.boundsMin, (std::array<float, 3>{-0.5f, -0.5f, -0.5f}));
  for (int32_t v = 0; v < 36; ++v) {
    const std::vector<float> t = Floats(cube, v, 36, 4);
    EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0f, 1e-5f) << v;
  }

  const Mesh& empty = MeshOf(*g, "Empty");
  EXPECT_EQ(BufferOf(empty).vertexCount, 0);
  EXPECT_EQ(BufferOf(empty).writePos, 0u);
  EXPECT_EQ(empty.boundsMin, (std::array<float, 3>{FLT_MAX, FLT_MAX, FLT_MAX}));
  EXPECT_EQ(empty.boundsMax, (std::array<float, 3>{-FLT_MAX, -FLT_MAX, -FLT_MAX}));

  // A strip's second triangle is unrolled, so vertex 3 has a tangent too.
  const Mesh& strip = MeshOf(*g, "Strip");
  EXPECT_EQ(strip.primitiveType, 5);
  EXPECT_EQ(BufferOf(strip).vertexCount, 4);
  for (int32_t v = 0; v < 4; ++v) ExpectFloats(Floats(strip, v, 36, 4), {1, 0, 0, 1});
  const std::vector<float> strip_normals = Expected("strip_normals");
  ExpectFloats(Floats(strip, 3, 16, 3), {strip_normals[9], strip_normals[10], strip_normals[11]});
  // Lines keep the default normal and get no tangent (and no warning).
  const Mesh& lines = MeshOf(*g, "Lines");
  EXPECT_EQ(lines.primitiveType, 2);
  ExpectFloats(Floats(lines, 1, 16, 3), {0, 0, 1});
  ExpectFloats(Floats(lines, 1, 36, 4), {0, 0, 0, 0});
}

TEST_F(GltfContentTest, ARefusedPrimitiveFailsTheImport) {
  std::ifstream in(Fixture("expected.txt"));
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.rfind("refusal ", 0) != 0) continue;
    const size_t space = line.find(' ', 8);
    const std::string file = line.substr(8, space - 8), text = line.substr(space + 1) + "\n";
    SCOPED_TRACE(file);
    ++rows;
    EXPECT_EQ(ImportGltfScene(Fixture(file)), nullptr);
    const std::vector<LogLine> lines = LogLines::Get().Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), (LogLine{2, text}));
  }
  EXPECT_EQ(rows, 9);
}

// Damaged images, NaN positions, indices and counts of 2^31, channels whose samplers and accessors are 2^31 - 1
// or -1, NaN times and values out of step with their keys: a graph, or null after a level-2 line.
TEST_F(GltfContentTest, HostileFilesGiveAGraphOrNullWithALine) {
  std::ifstream in(Fixture("expected.txt"));
  std::string line;
  std::vector<std::string> imported;
  while (std::getline(in, line)) {
    if (line.rfind("hostile ", 0) != 0) continue;
    const std::string file = line.substr(8);
    SCOPED_TRACE(file);
    std::unique_ptr<SceneGraph> g = ImportGltfScene(Fixture(file));
    const std::vector<LogLine> lines = LogLines::Get().Take();
    if (g) {
      imported.push_back(file);
    } else {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back().level, 2) << lines.back();
    }
    ProcessResourceReleases();
  }
  // The repairs: NaN positions keep zero tangents, damaged images a white texture, bad channels are skipped.
  EXPECT_EQ(imported, (std::vector<std::string>{"nan_positions.gltf", "bad_png.gltf", "bad_jpeg.gltf",
                                                "anim_hostile.gltf"}));
}

TEST_F(GltfContentTest, SkinsBindJointsAndInverseBindMatricesToTheSkinnedMeshes) {
  std::unique_ptr<SceneGraph> g = ImportGltfScene(Fixture("rig.gltf"));
  ASSERT_NE(g, nullptr);
  const NodeHandle skin = Node(*g, "Skin");
  auto& skinned = g->GetRegistry<SkinnedMeshComponent>();
  ASSERT_EQ(skinned.Count(skin), 2u);
  const SkinnedMeshComponent& a = *skinned.FindAt(skin, 0);
  const SkinnedMeshComponent& b = *skinned.FindAt(skin, 1);
  EXPECT_EQ(a.joints, (std::vector<NodeHandle>{Node(*g, "Bone0"), Node(*g, "Bone1")}));
  EXPECT_EQ(b.joints, a.joints);
  ASSERT_EQ(a.inverseBindMatrices.size(), 2u);
  EXPECT_EQ(a.inverseBindMatrices[0], kIdentity4f);
  EXPECT_EQ(a.inverseBindMatrices[1][13], -2.0f);
  EXPECT_EQ(b.inverseBindMatrices, a.inverseBindMatrices);
  EXPECT_EQ(a.jointMatrices, (std::vector<Matrix4f>{kIdentity4f, kIdentity4f}));

  struct Row {
    const char* file;
    bool imported;
    std::vector<LogLine> lines;
    size_t joints;  // of the first skinned record, when imported
  };
  const Row rows[] = {
      {"skin_count.gltf", false, {{2, "Skin inverseBindMatrices count 1 != joint count 2\n"}}, 0},
      {"skin_u16.gltf", false, {{2, "Skin inverseBindMatrices must be MAT4 FLOAT\n"}}, 0},
      {"skin_outside.gltf", false, {{2, "Joint references invalid node 5\n"}}, 0},
      {"skin_range.gltf", false, {{2, "Joint node index 9 out of range\n"}}, 0},
      {"skin_plain.gltf", true, {}, 2},
      {"skin_empty.gltf", true, {}, 0},
      {"skin_seven.gltf", true, {{3, "Node 1 skin 7 out of range (the file has 2), ignored\n"}}, 0},
      {"skin_nomesh.gltf", true, {{3, "Node 5 references skin 0, but has no skinned mesh primitives\n"}}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    std::unique_ptr<SceneGraph> s = ImportGltfScene(Fixture(row.file));
    EXPECT_EQ(s != nullptr, row.imported);
    // The parser's own complaint about a skin without matrices (which glTF allows) is passed on as it is.
    std::vector<LogLine> lines = LogLines::Get().Take();
    std::erase_if(lines, [](const LogLine& l) { return l.text.rfind("'inverseBindMatrices' property is missing", 0) == 0; });
    EXPECT_EQ(lines, row.lines);
    if (!s) continue;
    const SkinnedMeshComponent* record = s->GetRegistry<SkinnedMeshComponent>().FindAt(Node(*s, "Skin"), 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->joints.size(), row.joints);
    EXPECT_EQ(record->inverseBindMatrices, std::vector<Matrix4f>(row.joints, kIdentity4f));
    EXPECT_EQ(record->jointMatrices.size(), row.joints);
  }
}

TEST_F(GltfContentTest, ClipsKeepTheirChannelsAndSkipWhatTheyCannotRead) {
  std::unique_ptr<SceneGraph> g = ImportGltfScene(Fixture("clips.gltf"));
  ASSERT_NE(g, nullptr);
  std::vector<LogLine> lines = LogLines::Get().Take();
  // Each dropped channel is named after its reason; the one aimed at a node outside the scene (channel 1 of
  // the unnamed clip) is left out silently.
  EXPECT_EQ(lines, (std::vector<LogLine>{{3, "Morph target animations aren't supported!\n"},
                                         {3, "Dropped channel 0 of animation 4 ''\n"},
                                         {2, "Accessor must be SCALAR, got type 2\n"},
                                         {2, "Failed to read animation channel times\n"},
                                         {3, "Dropped channel 2 of animation 4 ''\n"},
                                         {2, "Accessor componentType must be FLOAT, got 5123\n"},
                                         {2, "Failed to read animation channel values\n"},
                                         {3, "Dropped channel 3 of animation 4 ''\n"},
                                         {2, "Rotation animation channel must use VEC4 accessor\n"},
                                         {3, "Dropped channel 4 of animation 4 ''\n"},
                                         {2, "Animation channel sampler 9 out of range\n"},
                                         {3, "Dropped channel 6 of animation 4 ''\n"},
                                         {3, "Morph target animations aren't supported!\n"},
                                         {3, "Dropped channel 0 of animation 5 'none'\n"}}));
  ASSERT_EQ(g->GetAnimationCount(), 6u);
  auto clip = [&](uint32_t i) -> const Animation& { return *GetAnimationPool().Resolve(g->GetAnimationAt(i)); };
  using Q = std::array<float, 4>;

  const Animation& offsets = clip(0);
  EXPECT_EQ(offsets.name, "offsets");
  EXPECT_EQ(offsets.duration, 2.5f);
  ASSERT_EQ(offsets.channels.size(), 2u);
  EXPECT_EQ(offsets.channels[0].target, Node(*g, "Bone0").index());
  EXPECT_EQ(offsets.channels[0].count, 3u);
  EXPECT_EQ(offsets.channels[1].path, ChannelPath::Scale);
  EXPECT_EQ(offsets.channels[1].first, 3u);
  EXPECT_EQ(offsets.channels[1].valueFirst, 3u);
  EXPECT_EQ(offsets.times.size(), 7u);
  EXPECT_EQ(offsets.values.size(), 7u);
  EXPECT_EQ(offsets.values[2], (Q{7, 8, 9, 0}));  // VEC3 with w 0

  EXPECT_EQ(clip(1).values, (std::vector<Q>{{0, 0, 0, 1}, {0, 0, 0, 1}}));           // normalised, then flipped
  EXPECT_EQ(clip(2).values, (std::vector<Q>{{0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, -3}}));  // stops at the zero
  const Animation& cubic = clip(3);
  EXPECT_EQ(cubic.channels[0].interpolation, ChannelInterpolation::CubicSpline);
  EXPECT_EQ(std::vector<Q>(cubic.values.begin(), cubic.values.begin() + 6),
            (std::vector<Q>{{0, 0, 0, 2}, {0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 2}, {0, 0, 0, 1}, {0, 0, 0, 2}}));
  EXPECT_EQ(std::vector<Q>(cubic.values.begin() + 6, cubic.values.end()), std::vector<Q>(5, Q{0, 0, 0, 2}));
  EXPECT_EQ(cubic.channels[1].valueFirst, 6u);  // its own offset: the first channel's 6 values
  EXPECT_EQ(cubic.channels[1].first, 2u);

  const Animation& skips = clip(4);
  EXPECT_EQ(skips.name, "");
  ASSERT_EQ(skips.channels.size(), 1u);  // only the lower-case "step" channel, read as linear
  EXPECT_EQ(skips.channels[0].interpolation, ChannelInterpolation::Linear);
  EXPECT_EQ(skips.duration, 4.0f);
  EXPECT_EQ(clip(5).channels.size(), 0u);
  EXPECT_EQ(clip(5).duration, 0.0f);
}

// The clip poses its nodes as numpy's reading of glTF's interpolation does, a cubic-spline channel before a
// linear one included.
TEST_F(GltfContentTest, AnImportedClipPosesTheSceneAsAuthored) {
  std::unique_ptr<SceneGraph> g = ImportGltfScene(Fixture("rig.gltf"));
  ASSERT_NE(g, nullptr);
  LogLines::Get().Take();
  const Animation* wave = GetAnimationPool().Resolve(g->FindAnimation("wave"));
  ASSERT_NE(wave, nullptr);
  ASSERT_EQ(wave->channels.size(), 4u);
  EXPECT_EQ(wave->channels[3].first, 8u);
  EXPECT_EQ(wave->channels[3].valueFirst, 12u);  // after the cubic spline's 3 values a key
  EXPECT_EQ(wave->duration, 2.0f);
  const std::vector<float> pose = Expected("pose");
  ASSERT_EQ(pose.size(), 9u * 12u);
  const char* names[] = {"", "", "Bone0", "Other", "Bone1"};
  for (size_t row = 0; row < 9; ++row) {
    const float* p = &pose[row * 12];
    if (row % 3 == 0) {
      g->ApplyAnimation(*wave, p[0]);
      g->Update(0.0f);
    }
    const NodeHandle node = Node(*g, names[size_t(p[1])]);
    SCOPED_TRACE(std::to_string(p[0]) + " " + names[size_t(p[1])]);
    const Vector3f t = g->GetLocalPosition(node);
    const Quaternionf r = g->GetLocalRotation(node);
    const Vector3f s = g->GetLocalScale(node);
    ExpectFloats({t[0], t[1], t[2], r[0], r[1], r[2], r[3], s[0], s[1], s[2]},
                 std::vector<float>(p + 2, p + 12), 1e-4f);
  }
}

}  // namespace
}  // namespace zt::testing

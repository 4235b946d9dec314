// Importing files: the node tree with its transforms, cameras and lights against the fixtures' authored
// values, the choice of scene and root, every failure of the hierarchy and of the files (with its log
// lines), hostile GLB containers and URIs, and the split of materials between skinned and static meshes.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gltf/gltf.h"
#include "gltf/gltf_importer.h"
#include "glb_container.h"
#include "gltf_test_support.h"
#include "system_builtins/system_builtins.h"

namespace zt::testing {
namespace {

namespace fs = std::filesystem;

// Imports fixture documents and files written on the spot, then checks the resulting scene graph
// together with the exact log lines of the import. Each test gets an empty log, a lifted path
// sandbox and a temporary folder of its own process. The log is one shared sink that Take()
// empties, so a test that imports several files has to take the lines after each one, or they
// would count against the next. A few tests skip the files and call GLTFImporter's phases on an
// ImportState filled by hand, with the fields a phase reads set beforehand.
class GltfImportTest : public ::testing::Test {
 protected:
  // The log is emptied after MakeImportWorlds, so whatever the setup may have logged does not
  // appear in a test's expected lines.
  void SetUp() override {
    // Tests name fixtures by absolute path.
    MakeImportWorlds();
    // A process-wide setting, not one of the fixture's members: it outlives the test unless
    // TearDown sets it back to false.
    GetOsSettings().path_sandbox_lifted = true;
    LogLines::Get().Take();
    // The process id keeps test processes that run side by side out of each other's folder. Tests
    // within one process reuse the same path in turn, which works because TearDown removes it.
    folder_ = fs::temp_directory_path() / ("gltf_import_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    GetOsSettings().path_sandbox_lifted = false;
    fs::remove_all(folder_);
  }

  // A file that cannot be opened gives an empty vector, not an error, so a caller that indexes the
  // bytes has to check their size first.
  static std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // `name` may hold a subfolder such as "model/real.bin", but that folder must exist already,
  // since a stream creates none. The temporary stream closes at the end of its statement, so the
  // bytes are written out before the path is returned for import.
  std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  // A missing name is recorded as a failure and the null handle still returned, because gtest's
  // ASSERT macros cannot be used in a function that returns a value.
  static NodeHandle Node(SceneGraph& g, const char* name) {
    const NodeHandle node = g.FindNode(name);
    EXPECT_FALSE(node.is_null()) << name;
    return node;
  }
  // Follows the first-child and next-sibling links by slot index, where -1 ends the list, so the
  // result also shows the order of the siblings.
  static std::vector<std::string> Children(const SceneGraph& g, NodeHandle node) {
    std::vector<std::string> names;
    for (int32_t c = g.GetFirstChildIndex(node.index()); c != -1; c = g.GetNextSiblingIndex(uint32_t(c))) {
      names.push_back(g.GetNodeRecord(g.GetNodeAt(uint32_t(c))).name);
    }
    return names;
  }
  // Reads each slot below GetSlotCount() without asking whether it is in use, which suits a
  // freshly imported graph from which no node was removed.
  static std::vector<std::string> NamesInSlotOrder(const SceneGraph& g) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < g.GetSlotCount(); ++i) names.push_back(g.GetNodeRecord(g.GetNodeAt(i)).name);
    return names;
  }
  // N is deduced from `got` alone, which lets callers pass `want` as a braced list. A list that is
  // too short still compiles and compares its missing components with 0.
  template <size_t N>
  static void ExpectNear(const std::array<float, N>& got, const std::array<float, N>& want, float tolerance = 1e-6f) {
    for (size_t i = 0; i < N; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
  }

  fs::path folder_;
};

TEST_F(GltfImportTest, NodesKeepTheirAuthoredTransformsCamerasAndLights) {
  std::unique_ptr<SceneGraph> g = ImportGltfScene(Fixture("nodes.gltf"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->path, Fixture("nodes.gltf"));
  // Depth first from the synthetic root, roots in the scene's order (2, then 0).
  EXPECT_EQ(NamesInSlotOrder(*g),
            (std::vector<std::string>{"Root", "Cams", "Fish", "Spot", "Wide", "NoLight", "Mat", "Rot", "Turned"}));
  EXPECT_EQ(Children(*g, Node(*g, "Root")), (std::vector<std::string>{"Cams", "Mat"}));
  EXPECT_EQ(Children(*g, Node(*g, "Cams")), (std::vector<std::string>{"Fish", "Spot", "Wide", "NoLight"}));
  // The comparison covers level, text and order. In these tests level 2 goes with failures, 3 with
  // input that was ignored or replaced, and 4 with notes about a choice the importer made.
  EXPECT_EQ(LogLines::Get().Take(),
            (std::vector<LogLine>{{4, "No default scene specified, using first scene\n"},
                                  {4, "Scene has 2 root nodes - created synthetic root 'Root'\n"}}));

  const NodeHandle mat = Node(*g, "Mat");
  ExpectNear(g->GetLocalPosition(mat), {5, 6, 7});
  ExpectNear(g->GetLocalRotation(mat), {0, 0, 0, 1});
  ExpectNear(g->GetLocalScale(mat), {1, 1, 1});
  const NodeHandle rot = Node(*g, "Rot");
  ExpectNear(g->GetLocalRotation(rot), {0, 0, 0, 2});  // not normalised
  ExpectNear(g->GetLocalPosition(rot), {0, 0, 0});
  ExpectNear(g->GetLocalScale(rot), {1, 1, 1});
  // The update placed the children in the world: Rot under Mat's translation.
  const Matrix4f rot_world = g->GetWorldMatrix(rot);
  // Elements 12 to 14 hold the translation. Rot sits at its parent's origin, so its world position
  // is Mat's (5, 6, 7), and its own unnormalised quaternion has no say in it.
  EXPECT_NEAR(rot_world[12], 5.0f, 1e-6f);
  EXPECT_NEAR(rot_world[14], 7.0f, 1e-6f);
  const NodeHandle cams = Node(*g, "Cams");
  ExpectNear(g->GetLocalPosition(cams), {1, 2, 3});
  ExpectNear(g->GetLocalScale(cams), {2, 2, 2});

  // The scaled rotation matrix splits into what numpy composed it from (a quaternion's sign is free).
  std::ifstream expected(Fixture("expected.txt"));
  std::string line;
  // rfind with position 0 is a prefix test: the loop stops with the line that starts with "turned"
  // still in `line`.
  while (std::getline(expected, line) && line.rfind("turned", 0) != 0) {}
  // Skips the six letters of "turned". The ten numbers after them are the position (0 to 2), the
  // quaternion as x, y, z, w (3 to 6) and the scale (7 to 9).
  std::istringstream in(line.substr(6));
  std::array<float, 10> want{};
  for (float& v : want) in >> v;
  const NodeHandle turned = Node(*g, "Turned");
  ExpectNear(g->GetLocalPosition(turned), {want[0], want[1], want[2]}, 1e-5f);
  Quaternionf q = g->GetLocalRotation(turned);
  // q and -q are the same rotation. If the two w components differ in sign, say -0.9 against 0.9,
  // their product is negative and all four components are flipped before comparing.
  if (q[3] * want[6] < 0) q = {-q[0], -q[1], -q[2], -q[3]};
  ExpectNear(q, {want[3], want[4], want[5], want[6]}, 1e-5f);
  ExpectNear(g->GetLocalScale(turned), {want[7], want[8], want[9]}, 1e-5f);

  // Looks up the node's first camera and gives null where it has none, which the check on "Mat"
  // relies on. Projection 0 is perspective and 1 orthographic.
  auto camera = [&](const char* name) { return g->GetRegistry<CameraComponent>().FindAt(Node(*g, name), 0); };
  const CameraComponent* perspective = camera("Rot");
  ASSERT_NE(perspective, nullptr);
  EXPECT_EQ(perspective->projection, 0);
  EXPECT_FLOAT_EQ(perspective->fovY, 0.8f);
  EXPECT_FLOAT_EQ(perspective->near, 0.05f);
  EXPECT_EQ(perspective->far, 0.0f);  // no zfar
  EXPECT_EQ(perspective->aspectRatio, 0.0f);
  const CameraComponent* ortho = camera("Cams");
  ASSERT_NE(ortho, nullptr);
  EXPECT_EQ(ortho->projection, 1);
  EXPECT_EQ(ortho->orthoWidth, 10.0f);
  EXPECT_EQ(ortho->orthoHeight, 6.0f);
  EXPECT_EQ(ortho->near, 0.5f);
  EXPECT_EQ(ortho->far, 50.0f);
  EXPECT_EQ(camera("Mat"), nullptr);

  // Type 1 is a point light and 2 a spot light; a null result means that the node got no light at
  // all.
  auto light = [&](const char* name) { return g->GetRegistry<LightComponent>().FindAt(Node(*g, name), 0); };
  const LightComponent* point = light("Fish");
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->type, 1);  // a type of another name
  ExpectNear(point->color, {1.0f, 0.5f, 0.25f});
  const LightComponent* spot = light("Spot");
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->type, 2);
  EXPECT_EQ(spot->intensity, 2.0f);
  EXPECT_EQ(spot->innerConeAngle, 0.5f);  // inner 1.0 above outer 0.5
  EXPECT_EQ(spot->outerConeAngle, 0.5f);
  const LightComponent* wide = light("Wide");
  ASSERT_NE(wide, nullptr);
  EXPECT_FLOAT_EQ(wide->outerConeAngle, 3.1415927f);  // 4 clamped to pi
  EXPECT_EQ(wide->innerConeAngle, 0.0f);
  EXPECT_EQ(wide->intensity, 3.0f);
  EXPECT_EQ(wide->range, 10.0f);
  ExpectNear(wide->color, {0.5f, 1.0f, 0.25f});
  EXPECT_EQ(light("NoLight"), nullptr);  // "light": 0.0 is no integer
  EXPECT_EQ(light("Mat"), nullptr);
}

TEST_F(GltfImportTest, TheSceneAndItsRootAreChosenAsTheDocumentSays) {
  struct Row {
    const char* file;
    bool imported;
    std::vector<std::string> names;  // in slot order
    std::vector<LogLine> lines;
  };
  // A document without scenes imports as a graph with no slots, while a scene index that does not
  // exist fails the import. A single root stays the root itself; two roots are put under a
  // synthetic one, called "Level" here instead of the usual "Root".
  const Row rows[] = {
      {"no_scenes.gltf", true, {}, {}},
      {"bad_scene.gltf", false, {}, {{2, "Invalid scene index 3\n"}}},
      {"one_root.gltf", true, {"A", "B"}, {}},
      {"named_roots.gltf", true, {"Level", "B", "A"},
       {{4, "No default scene specified, using first scene\n"},
        {4, "Scene has 2 root nodes - created synthetic root 'Level'\n"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    std::unique_ptr<SceneGraph> g = ImportGltfScene(Fixture(row.file));
    EXPECT_EQ(g != nullptr, row.imported);
    // The row that fails has no graph to look at, so its empty name list goes unchecked; for
    // no_scenes.gltf the same empty list is a real expectation.
    if (g) {
      EXPECT_EQ(NamesInSlotOrder(*g), row.names);
    }
    EXPECT_EQ(LogLines::Get().Take(), row.lines);
  }
}

TEST_F(GltfImportTest, AFailingNodeFailsTheImportWithTheChainOfItsAncestors) {
  struct Row {
    const char* file;
    std::vector<LogLine> lines;
  };
  // The cause comes first, then one line per ancestor from the inside out. In bad_child.gltf the
  // chain is 0, 1, 2, 9: index 9 is out of range, so child 9, child 2, child 1 and root 0 are
  // reported in that order. A node reached twice is refused even without a cycle, as in
  // shared.gltf, where node 1 turns up again under node 2.
  const Row rows[] = {
      {"matrix9.gltf", {{2, "Node matrix must have 16 elements, got 9\n"}, {2, "Failed to load root node 0\n"}}},
      {"bad_child.gltf",
       {{2, "Node index 9 out of range\n"}, {2, "Failed to load child node 9\n"}, {2, "Failed to load child node 2\n"},
        {2, "Failed to load child node 1\n"}, {2, "Failed to load root node 0\n"}}},
      {"negative_root.gltf",
       {{4, "Scene has 2 root nodes - created synthetic root 'Root'\n"}, {2, "Node index -1 out of range\n"},
        {2, "Failed to load root node -1\n"}}},
      {"cycle.gltf",
       {{2, "Node 0 appears more than once in the hierarchy\n"}, {2, "Failed to load child node 0\n"},
        {2, "Failed to load child node 1\n"}, {2, "Failed to load root node 0\n"}}},
      {"shared.gltf",
       {{2, "Node 1 appears more than once in the hierarchy\n"}, {2, "Failed to load child node 1\n"},
        {2, "Failed to load child node 2\n"}, {2, "Failed to load root node 0\n"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    EXPECT_EQ(ImportGltfScene(Fixture(row.file)), nullptr);
    EXPECT_EQ(LogLines::Get().Take(), row.lines);
  }
}

// A wrong element count drops that one property with a warning and leaves the import running, in
// contrast to a matrix of the wrong length, which fails it.
TEST_F(GltfImportTest, MalformedTransformsKeepTheirDefaultsAndOnlyNaNIsRepaired) {
  std::unique_ptr<SceneGraph> g = ImportGltfScene(Fixture("bad_lengths.gltf"));
  ASSERT_NE(g, nullptr);
  const NodeHandle a = Node(*g, "A");
  ExpectNear(g->GetLocalPosition(a), {0, 0, 0});
  ExpectNear(g->GetLocalRotation(a), {0, 0, 0, 1});
  ExpectNear(g->GetLocalScale(a), {1, 1, 1});
  // A zero first column does not split: its translation and column lengths, with no rotation.
  const NodeHandle z = Node(*g, "Z");
  ExpectNear(g->GetLocalPosition(z), {4, 5, 6});
  ExpectNear(g->GetLocalRotation(z), {0, 0, 0, 1});
  ExpectNear(g->GetLocalScale(z), {0, 1, 1});
  // A quarter turn about z at a thousandth of the size keeps both.
  const NodeHandle tiny = Node(*g, "Tiny");
  ExpectNear(g->GetLocalPosition(tiny), {1, 2, 3});
  // A quarter turn has sin 45° = cos 45° = 0.70710678 as its z and w.
  ExpectNear(g->GetLocalRotation(tiny), {0, 0, 0.70710678f, 0.70710678f});
  // The default tolerance of 1e-6 would let a scale of 0.001 be off by a tenth of a percent; 1e-9
  // holds it to a millionth.
  ExpectNear(g->GetLocalScale(tiny), {0.001f, 0.001f, 0.001f}, 1e-9f);
  // A matrix whose last element is 0: the identity.
  const NodeHandle d = Node(*g, "D");
  ExpectNear(g->GetLocalPosition(d), {0, 0, 0});
  ExpectNear(g->GetLocalRotation(d), {0, 0, 0, 1});
  ExpectNear(g->GetLocalScale(d), {1, 1, 1});
  // The warnings name node 0 alone: the matrices that do not split, or end in 0, fall back without
  // a log line.
  EXPECT_EQ(LogLines::Get().Take(),
            (std::vector<LogLine>{{4, "No default scene specified, using first scene\n"},
                                  {4, "Scene has 4 root nodes - created synthetic root 'Root'\n"},
                                  {3, "Node 0 translation has 2 numbers instead of 3, ignored\n"},
                                  {3, "Node 0 rotation has 5 numbers instead of 4, ignored\n"},
                                  {3, "Node 0 scale has 2 numbers instead of 3, ignored\n"}}));
}

// The parser refuses camera types it does not know and lights without a type, so the loader's fallbacks for
// them are shown on a model.
TEST_F(GltfImportTest, ACameraOfAnotherTypeKeepsTheDefaultsAndALightWithoutATypeIsAPoint) {
  ImportState state;
  state.sceneGraph = std::make_unique<SceneGraph>(1);
  state.model.nodes.resize(1);
  state.model.nodes[0].camera = 0;
  state.model.cameras.resize(1);
  state.model.cameras[0].type = "fisheye";
  // Differs from the default on purpose: finding the default field of view below shows that the
  // perspective block of an unknown camera type is not read.
  state.model.cameras[0].perspective.yfov = 0.5;
  // Has no "type" key. The intensity of 4 is there to show that the rest of the light is still
  // read.
  tinygltf::Value::Object light{{"intensity", tinygltf::Value(4.0)}};
  state.model.extensions["KHR_lights_punctual"] =
      tinygltf::Value(tinygltf::Value::Object{{"lights", tinygltf::Value(tinygltf::Value::Array{tinygltf::Value(light)})}});
  // Value(0) makes an integer. A 0.0 would not be taken as a light index, as the NoLight node of
  // nodes.gltf shows.
  state.model.nodes[0].extensions["KHR_lights_punctual"] =
      tinygltf::Value(tinygltf::Value::Object{{"light", tinygltf::Value(0)}});
  // LoadNode is called here without the steps that precede it in an import, so the handle list is
  // given one entry per model node by hand.
  state.nodeHandles.resize(1);
  // The null parent handle makes the node a root.
  const NodeHandle node = GLTFImporter::LoadNode(state, 0, NodeHandle());
  ASSERT_FALSE(node.is_null());
  const CameraComponent* camera = state.sceneGraph->GetRegistry<CameraComponent>().FindAt(node, 0);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->projection, 0);
  // 1.0471976 is pi / 3, a field of view of 60 degrees.
  EXPECT_FLOAT_EQ(camera->fovY, 1.0471976f);
  EXPECT_FLOAT_EQ(camera->near, 0.1f);
  EXPECT_EQ(camera->far, 1000.0f);
  const LightComponent* point = state.sceneGraph->GetRegistry<LightComponent>().FindAt(node, 0);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->type, 1);
  EXPECT_EQ(point->intensity, 4.0f);
}

TEST_F(GltfImportTest, ADeepChainLoadsWithoutRecursion) {
  // Deep in the hierarchy but flat in the JSON: the nodes lie side by side in one array and refer
  // to each other by index, so the text nests just four levels and stays clear of the JSON depth
  // limit.
  constexpr int kDepth = 100000;
  std::string doc = R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[)";
  for (int i = 0; i < kDepth; ++i) {
    // Node i lists i + 1 as its child, up to node 99998; node 99999 ends the chain and is the one
    // with a name to search for.
    doc += i + 1 < kDepth ? "{\"children\":[" + std::to_string(i + 1) + "]}," : "{\"name\":\"Leaf\"}";
  }
  doc += "]}";
  const std::string path = WriteTemp("deep.gltf", std::vector<uint8_t>(doc.begin(), doc.end()));
  std::unique_ptr<SceneGraph> g = ImportGltfScene(path);
  ASSERT_NE(g, nullptr);
  // The scene has a single root, so no synthetic node adds to the count.
  EXPECT_EQ(g->GetNodeCount(), uint32_t(kDepth));
  const NodeHandle leaf = Node(*g, "Leaf");
  // Slots follow the order of loading: the leaf is in slot 99999 and its parent in 99998, which is
  // kDepth - 2.
  EXPECT_EQ(g->GetParent(leaf).index(), uint32_t(kDepth - 2));
}

TEST_F(GltfImportTest, FilesAreReadOnlyFromTheDocumentsFolder) {
  EXPECT_NE(ImportGltfScene(Fixture("side.gltf")), nullptr);
  EXPECT_TRUE(LogLines::Get().Take().empty());
  for (const char* file : {"escape.gltf", "absolute.gltf"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(ImportGltfScene(Fixture(file)), nullptr);
    const std::vector<LogLine> lines = LogLines::Get().Take();
    // The first line has to give the reason and the last the overall failure. Lines between them
    // are left open, so the checks use front() and back() instead of comparing the whole list.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front().level, 2);
    EXPECT_NE(lines.front().text.find("lies outside the file's folder"), std::string::npos) << lines.front();
    EXPECT_EQ(lines.back(), (LogLine{2, "Failed to load glTF " + Fixture(file) + "\n"}));
  }
  // An image that does not decode stays empty, with a warning; the import goes on.
  EXPECT_NE(ImportGltfScene(Fixture("bad_image.gltf")), nullptr);
  const std::vector<LogLine> lines = LogLines::Get().Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 3);
  EXPECT_EQ(lines[0].text.rfind("Image 0 could not be decoded", 0), 0u) << lines[0];
  // A file that is not there.
  EXPECT_EQ(ImportGltfScene(Fixture("missing.gltf")), nullptr);
  EXPECT_EQ(LogLines::Get().Take().back(), (LogLine{2, "Failed to load glTF " + Fixture("missing.gltf") + "\n"}));
}

// The folder rule holds once links are followed: a link to a file elsewhere, or a linked folder, is refused;
// a link that stays inside the folder is read.
TEST_F(GltfImportTest, LinksOutOfTheDocumentsFolderAreRefused) {
  // The documents are written into model/, which makes it the folder they may read from; outside/
  // is its sibling. Both must exist before WriteTemp puts files into them.
  const fs::path model = folder_ / "model", outside = folder_ / "outside";
  fs::create_directories(model);
  fs::create_directories(outside);
  // Eight bytes match the documents' byteLength, so a wrong buffer size cannot be what makes an
  // import fail.
  const std::vector<uint8_t> eight(8, 7);
  WriteTemp("outside/secret.bin", eight);
  WriteTemp("model/real.bin", eight);
  fs::create_symlink(outside / "secret.bin", model / "link.bin");
  // With a linked folder the URI "sub/secret.bin" has no ".." and looks local as text; it leaves
  // the folder just when the link is followed.
  fs::create_directory_symlink(outside, model / "sub");
  // A relative target is resolved from the link's own folder, so this one leads to model/real.bin.
  fs::create_symlink("real.bin", model / "inside.bin");
  const auto document = [&](const std::string& uri) {
    const std::string text = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":8,"uri":")" + uri + R"("}]})";
    // Names the document after the last part of the URI. Without a slash rfind gives npos, and
    // npos + 1 wraps to 0, which keeps the whole string: "sub/secret.bin" becomes
    // model/secret.bin.gltf and "link.bin" becomes model/link.bin.gltf.
    return WriteTemp("model/" + uri.substr(uri.rfind('/') + 1) + ".gltf", std::vector<uint8_t>(text.begin(), text.end()));
  };
  for (const char* uri : {"link.bin", "sub/secret.bin"}) {
    SCOPED_TRACE(uri);
    const std::string path = document(uri);
    EXPECT_EQ(ImportGltfScene(path), nullptr);
    const std::vector<LogLine> lines = LogLines::Get().Take();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(),
              (LogLine{2, "glTF resource " + std::string(uri) + " leads outside the file's folder through a symbolic link\n"}));
    EXPECT_EQ(lines.back(), (LogLine{2, "Failed to load glTF " + path + "\n"}));
  }
  EXPECT_NE(ImportGltfScene(document("inside.bin")), nullptr);
  EXPECT_TRUE(LogLines::Get().Take().empty());
}

TEST_F(GltfImportTest, GlbContainersAreCheckedBeforeParsing) {
  const std::vector<uint8_t> ship = ReadBytes(Fixture("ship.glb"));
  // The byte offsets used below, up to 30, need a file at least this long.
  ASSERT_GT(ship.size(), 40u);
  // Upper case ending: still GLB.
  std::unique_ptr<SceneGraph> g = ImportGltfScene(WriteTemp("a.GLB", ship));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(Children(*g, Node(*g, "Hull")), (std::vector<std::string>{"Mast"}));
  ExpectNear(g->GetLocalPosition(Node(*g, "Hull")), {0, 1, 0});
  // A chunk of another kind after the BIN chunk is passed over.
  std::vector<uint8_t> extra = ship;
  // One whole chunk: its data length 4 in little-endian order, a four-letter type, then the four
  // data bytes.
  extra.insert(extra.end(), {4, 0, 0, 0, 'X', 'T', 'R', 'A', 1, 2, 3, 4});
  const uint32_t extra_length = uint32_t(extra.size());
  // Bytes 8 to 11 hold the container's total length, low byte first. It has to grow with the
  // appended chunk, or the chunk would lie beyond the stated end and the row would test something
  // else.
  for (int i = 0; i < 4; ++i) extra[8 + size_t(i)] = uint8_t(extra_length >> (8 * i));
  EXPECT_NE(ImportGltfScene(WriteTemp("extra.glb", extra)), nullptr);
  LogLines::Get().Take();

  // The JSON chunk's length, little-endian at byte 12. The top byte is made unsigned before its
  // shift by 24, which could otherwise run into the sign bit of int.
  const uint32_t json_length = ship[12] | ship[13] << 8 | ship[14] << 16 | uint32_t(ship[15]) << 24;
  // The 12-byte file header and the 8-byte header of the JSON chunk come to 20; the BIN chunk's
  // header follows the JSON text directly.
  const size_t bin_header = 20 + json_length;
  // Each call changes a fresh copy of the ship, so a row differs from the valid file in a single
  // field.
  auto with_u32 = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = ship;
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    return bytes;
  };
  // Reads the two low bytes of the length, which is enough for a BIN chunk of less than 65,536
  // bytes.
  const uint32_t bin_length = ship[bin_header] | ship[bin_header + 1] << 8;
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* name;
    const char* reason = nullptr;  // the first line, when the row checks it
  };
  // The first row holds the same bytes that loaded as a.GLB: the file's ending, not its content,
  // decides how it is read. Each later row breaks one thing, and all must end in a failed import,
  // not a partial graph.
  const Row rows[] = {
      {"GLB bytes named .gltf", ship, "a.gltf"},
      {"truncated inside the JSON chunk", std::vector<uint8_t>(ship.begin(), ship.begin() + 30), "cut.glb"},
      {"truncated before the header ends", std::vector<uint8_t>(ship.begin(), ship.begin() + 10), "tiny.glb"},
      {"a JSON chunk past the end", with_u32(12, json_length + 1000), "json.glb"},
      {"a BIN chunk 8 bytes past the end", with_u32(bin_header, bin_length + 8), "bin.glb"},
      {"a total length past the file", with_u32(8, uint32_t(ship.size() + 4)), "length.glb"},
      {"a BIN chunk of another type", with_u32(bin_header + 4, 0x41525458), "type.glb"},
      {"version 99", with_u32(4, 99), "version.glb", "GLB version 99 is not 2, the only version read\n"},
      {"an image bufferView past its buffer", ReadBytes(Fixture("image_view.glb")), "image.glb"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = WriteTemp(row.name, row.bytes);
    EXPECT_EQ(ImportGltfScene(path), nullptr);
    const std::vector<LogLine> lines = LogLines::Get().Take();
    ASSERT_FALSE(lines.empty());
    if (row.reason != nullptr) {
      EXPECT_EQ(lines.front(), (LogLine{2, row.reason}));
    }
    EXPECT_EQ(lines.back(), (LogLine{2, "Failed to load glTF " + path + "\n"}));
  }
}

// Arrays and objects nested past the limit are refused before the parser, whose recursion would run out of
// stack, sees them; in a text file and in a GLB's JSON chunk alike. Brackets inside strings do not count.
TEST_F(GltfImportTest, JsonNestedPastTheLimitIsRefusedBeforeParsing) {
  // The document's own object is the first level, so `extras` nested n deep reaches n + 1.
  const auto nested = [](size_t n, const std::string& inside = "") {
    // `inside` lands in the innermost array, so n must be at least 1 for it to stay valid JSON
    // when it holds two strings.
    return R"({"asset":{"version":"2.0"},"extras":)" + std::string(n, '[') + inside + std::string(n, ']') + "}";
  };
  const auto text = [](const std::string& json) { return std::vector<uint8_t>(json.begin(), json.end()); };
  const auto glb = [&](const std::string& json) { return text(GlbAround(json)); };
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* name;
    bool loads;
  };
  // The limit is met exactly: kMaxGltfJsonDepth - 1 brackets plus the outer object load, and one
  // bracket more is refused. In the last row a scan that missed the escaped quote would think the
  // string had ended and count the braces after it.
  const Row rows[] = {
      {"200,000 deep", text(nested(200000)), "deep.gltf", false},
      {"200,000 deep in a GLB", glb(nested(200000)), "deep.glb", false},
      {"at the limit", text(nested(kMaxGltfJsonDepth - 1)), "limit.gltf", true},
      {"one past the limit", text(nested(kMaxGltfJsonDepth)), "past.gltf", false},
      {"one past the limit in a GLB", glb(nested(kMaxGltfJsonDepth)), "past.glb", false},
      {"brackets and an escaped quote inside strings", text(nested(2, "\"[[[[\\\"{{{{\", \"]]]\"")),
       "strings.gltf", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = WriteTemp(row.name, row.bytes);
    const std::unique_ptr<SceneGraph> g = ImportGltfScene(path);
    const std::vector<LogLine> lines = LogLines::Get().Take();
    if (row.loads) {
      EXPECT_NE(g, nullptr);
      // gtest evaluates the streamed lines.front() just when the expectation fails, which means
      // that there is a line to show.
      EXPECT_TRUE(lines.empty()) << lines.front();
      continue;
    }
    EXPECT_EQ(g, nullptr);
    // Exactly two lines, the reason and the overall failure: the parser has added none of its own.
    ASSERT_EQ(lines.size(), 2u);
    // The number 512 is spelled out here while the rows use kMaxGltfJsonDepth, so a change of the
    // constant has to be made in this text too.
    EXPECT_EQ(lines[0].text.rfind("the JSON nests arrays and objects deeper than 512 levels (at byte ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], (LogLine{2, "Failed to load glTF " + path + "\n"}));
  }
}

// Hand-made primitive lists over three pool materials named Hull, Sail and "" (no name).
TEST_F(GltfImportTest, MaterialsSharedBySkinnedAndStaticMeshesAreSplit) {
  struct Row {
    const char* what;
    std::vector<std::pair<int32_t, bool>> primitives;  // material index, skinned
    std::vector<std::string> names;                    // the scene's list afterwards
    std::vector<uint32_t> skinned_variant;              // per glTF material: list position of its skinned variant
  };
  // In the last row materials 0 and 2 each have both kinds of use. The originals become the static
  // ones in place, and their copies go to the end of the list at 3 and 4, while Sail at 1 serves
  // as both its variants. Indices -1 and 7 name no material and cause no copy. A material with
  // skinned uses alone is renamed where it stands.
  const Row rows[] = {
      {"static only", {{0, false}, {1, false}}, {"Hull", "Sail", ""}, {0, 1, 2}},
      {"skinned only", {{0, true}, {0, true}}, {"Hull_animated", "Sail", ""}, {0, 1, 2}},
      {"both, and a nameless one", {{0, false}, {2, true}, {0, true}, {2, false}, {-1, true}, {7, false}},
       {"Hull_static", "Sail", "_static", "Hull_animated", "_animated"}, {3, 1, 4}},
  };
  ResourcePool<Material>& pool = GetMaterialPool();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ImportState state;
    state.path = "models/ship.glb";
    state.sceneGraph = std::make_unique<SceneGraph>(4);
    for (const char* name : {"Hull", "Sail", ""}) {
      const uint32_t value = pool.Acquire();
      pool.RecordByIndex(value).name = name;
      // The list position is the glTF material index that the primitives refer to, so the
      // materials are added in that order.
      state.sceneGraph->AddMaterial(value);
      // The pool outlives the row, and each row records the same path again for its own new Hull;
      // the lookup below must find this row's material, not an earlier one.
      if (*name != '\0') pool.RecordName(state.path + "::" + name, value);
    }
    state.meshPrimitives.resize(1);
    for (const auto& [index, skinned] : row.primitives) state.meshPrimitives[0].push_back({MeshHandle(), index, skinned});
    LogLines::Get().Take();
    GLTFImporter::SplitMaterials(state);
    SceneGraph& g = *state.sceneGraph;
    // Counts the file's materials and not the list, which the copies may have brought to five.
    EXPECT_EQ(state.gltfMaterialCount, 3u);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < g.GetMaterialCount(); ++i) names.push_back(pool.Resolve(g.GetMaterialAt(i))->name);
    EXPECT_EQ(names, row.names);
    ASSERT_EQ(state.materialVariants.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
      // The static variant stays at the file's own index in each row, split or not, so only the
      // skinned one needs a column in the table.
      EXPECT_EQ(state.materialVariants[i].staticMaterial.value(), g.GetMaterialAt(i)) << i;
      EXPECT_EQ(state.materialVariants[i].skinnedMaterial.value(), g.GetMaterialAt(row.skinned_variant[i])) << i;
    }
    // The pool's name for the file's material still names the original (the static one when split).
    EXPECT_EQ(pool.FindName("models/ship.glb::Hull"), g.GetMaterialAt(0));
    const std::vector<LogLine> lines = LogLines::Get().Take();
    // Five names occur in the row with two splits alone. Its log lines show the new "_static"
    // names, so the original is renamed before the message is written.
    if (row.names.size() == 5) {
      EXPECT_EQ(lines, (std::vector<LogLine>{
                           {4, "Material 'Hull_static' used by both skinned and static meshes, duplicated\n"},
                           {4, "Material '_static' used by both skinned and static meshes, duplicated\n"}}));
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

// Primitives that name no material of the file (none, or an index past the list), skinned or static, share
// one default material, listed after the file's materials and their copies; a file whose primitives all
// name one of its materials gets none.
TEST_F(GltfImportTest, PrimitivesWithoutAMaterialShareOneDefaultMaterial) {
  struct Row {
    const char* what;
    std::vector<std::pair<int32_t, bool>> primitives;  // material index, skinned
    std::vector<std::string> names;                    // the scene's list afterwards
    size_t lines;                                      // of the split: only the file's material is split
  };
  // With a single material, 0 is the one valid index, so -1 and 3 both lead to the default. In the
  // last row Hull's copy takes position 1 and the default follows at 2; skinned and static
  // primitives share it without a split, so the log has just Hull's line.
  const Row rows[] = {
      {"every primitive names one", {{0, false}, {0, true}}, {"Hull_static", "Hull_animated"}, 1},
      {"none and past the list", {{-1, false}, {3, false}}, {"Hull", "DefaultMaterial"}, 0},
      {"skinned and static", {{-1, false}, {0, true}, {-1, true}, {0, false}},
       {"Hull_static", "Hull_animated", "DefaultMaterial"}, 1},
  };
  ResourcePool<Material>& pool = GetMaterialPool();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ImportState state;
    state.path = "models/ship.glb";
    state.sceneGraph = std::make_unique<SceneGraph>(4);
    const uint32_t hull = pool.Acquire();
    pool.RecordByIndex(hull).name = "Hull";
    state.sceneGraph->AddMaterial(hull);
    state.meshPrimitives.resize(1);
    for (const auto& [index, skinned] : row.primitives) state.meshPrimitives[0].push_back({MeshHandle(), index, skinned});
    LogLines::Get().Take();
    GLTFImporter::SplitMaterials(state);
    // Has to follow SplitMaterials: the default is appended to the list, and the expected order
    // puts it after the copies made by the split.
    GLTFImporter::AddDefaultMaterial(state);
    SceneGraph& g = *state.sceneGraph;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < g.GetMaterialCount(); ++i) names.push_back(pool.Resolve(g.GetMaterialAt(i))->name);
    EXPECT_EQ(names, row.names);
    const uint32_t last = g.GetMaterialAt(g.GetMaterialCount() - 1);
    // Where no primitive needs a default, both of its variants must stay null.
    const uint32_t made = row.names.back() == "DefaultMaterial" ? last : kNullHandle;
    EXPECT_EQ(state.defaultVariants.staticMaterial.value(), made);
    EXPECT_EQ(state.defaultVariants.skinnedMaterial.value(), made);
    EXPECT_EQ(LogLines::Get().Take().size(), row.lines);
  }
}

}  // namespace
}  // namespace zt::testing

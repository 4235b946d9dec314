// What an import makes of materials: their parameters and render state, the default material, and the
// fallbacks of short factor lists, checked against the fixtures.
#include "gltf_content_fixture.h"

namespace zt::testing {
namespace {

using namespace gltf_content;

TEST_F(GltfContentTest, MaterialsTakeTheirParametersAndRenderState) {
  const size_t textures_before = TextureTable_Count();
  std::unique_ptr<SceneGraph> g = ImportGltfScene(Fixture("materials.gltf"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(LogLines::Get().Take(), (std::vector<LogLine>{{3, "Texture 0 source 7 out of range (the file has 2 images)\n"},
                                                          {3, "Texture 0 has no source image for material Hull\n"},
                                                          {3, "Texture index 9 out of range for material Factors (the file "
                                                              "has 5), using the default texture\n"},
                                                          {3, "Texture 3 sampler 5 out of range (the file has 2), using "
                                                              "repeat and linear filtering\n"}}));
  const int32_t white = WhiteTextureId(), flat = FlatNormalTextureId();
  ASSERT_GE(white, 0);
  EXPECT_EQ(GetMaterialPool().FindName(Fixture("materials.gltf") + "::Mask"), g->FindMaterial("Mask"));

  Material& empty = MaterialNamed(*g, "Empty");
  for (const char* name : {"zt_BaseTexture", "zt_MetallicRoughnessTexture", "zt_OcclusionTexture", "zt_EmissiveTexture",
                           "zt_ClearcoatTexture", "zt_ClearcoatRoughnessTexture"}) {
    EXPECT_EQ(empty.GetTexture(name), white) << name;
  }
  EXPECT_EQ(empty.GetTexture("zt_NormalTexture"), flat);
  EXPECT_EQ(empty.GetTexture("zt_ClearcoatNormalTexture"), flat);
  struct Floats {
    const char* name;
    std::vector<float> values;
  };
  const Floats defaults[] = {
      {"zt_BaseColorFactor", {1, 1, 1, 1}}, {"zt_MetallicFactor", {1}},    {"zt_RoughnessFactor", {1}},
      {"zt_NormalScale", {1}},              {"zt_OcclusionStrength", {1}}, {"zt_EmissiveFactor", {0, 0, 0}},
      {"zt_EmissiveStrength", {1}},         {"zt_IOR", {1.5f}},            {"zt_ClearcoatFactor", {0}},
      {"zt_ClearcoatRoughnessFactor", {0}}, {"zt_ClearcoatNormalScale", {1}}};
  for (const Floats& row : defaults) EXPECT_EQ(empty.GetFloats(row.name), row.values) << row.name;
  for (const char* texture : {"zt_BaseTexture", "zt_MetallicRoughnessTexture", "zt_NormalTexture", "zt_OcclusionTexture",
                              "zt_EmissiveTexture", "zt_ClearcoatTexture", "zt_ClearcoatRoughnessTexture",
                              "zt_ClearcoatNormalTexture"}) {
    const std::string n = texture;
    EXPECT_EQ(empty.GetFloats(n + "_Offset"), (std::vector<float>{0, 0})) << n;
    EXPECT_EQ(empty.GetFloats(n + "_Scale"), (std::vector<float>{1, 1})) << n;
    EXPECT_EQ(empty.GetFloats(n + "_Rotation"), (std::vector<float>{0})) << n;
    EXPECT_EQ(empty.GetInts(n + "_TexCoord"), (std::vector<int32_t>{0})) << n;
  }
  EXPECT_EQ(empty.GetInts("zt_AlphaMode"), (std::vector<int32_t>{0}));
  EXPECT_FALSE(empty.renderState.blend_enable);
  EXPECT_EQ(empty.renderState.alpha_test_ref, 127);
  EXPECT_EQ(empty.renderState.cull_mode, 1);
  EXPECT_TRUE(empty.GetLighting());

  struct State {
    const char* material;
    int32_t alpha_mode;
    bool blend, alpha_test;
    int32_t ref, cull;
  };
  const State states[] = {
      {"LowMask", 0, false, false, 127, 1},
      {"Mask", 1, false, true, 255, 0},
      {"Blend", 2, true, false, 254, 1},
  };
  for (const State& row : states) {
    SCOPED_TRACE(row.material);
    Material& m = MaterialNamed(*g, row.material);
    EXPECT_EQ(m.GetInts("zt_AlphaMode"), (std::vector<int32_t>{row.alpha_mode}));
    EXPECT_EQ(m.alphaMode, row.alpha_mode);
    EXPECT_EQ(m.renderState.blend_enable, row.blend);
    EXPECT_EQ(m.renderState.alpha_test_enable, row.alpha_test);
    EXPECT_EQ(m.renderState.alpha_test_ref, row.ref);
    EXPECT_EQ(m.renderState.cull_mode, row.cull);
  }

  Material& mask = MaterialNamed(*g, "Mask");
  EXPECT_EQ(mask.GetFloats("zt_BaseColorFactor"), (std::vector<float>{0.5f, 0.25f, 1, 0.75f}));
  EXPECT_EQ(mask.GetFloats("zt_BaseTexture_Offset"), (std::vector<float>{0, 0}));  // [0.5] is too short
  Material& blend = MaterialNamed(*g, "Blend");
  EXPECT_EQ(blend.GetFloats("zt_BaseTexture_Offset"), (std::vector<float>{0.25f, 0.5f}));
  EXPECT_EQ(blend.GetInts("zt_BaseTexture_TexCoord"), (std::vector<int32_t>{0}));   // 1.0 is no integer
  EXPECT_EQ(blend.GetFloats("zt_BaseTexture_Rotation"), (std::vector<float>{0}));   // a string
  EXPECT_EQ(blend.GetInts("zt_MetallicRoughnessTexture_TexCoord"), (std::vector<int32_t>{1}));
  EXPECT_EQ(blend.GetFloats("zt_MetallicRoughnessTexture_Rotation"), (std::vector<float>{2}));
  EXPECT_EQ(blend.GetFloats("zt_MetallicRoughnessTexture_Scale"), (std::vector<float>{2, 3}));
  EXPECT_EQ(blend.GetFloats("zt_MetallicFactor"), (std::vector<float>{1}));  // -0.5
  EXPECT_EQ(blend.GetFloats("zt_RoughnessFactor"), (std::vector<float>{0}));

  Material& hull = MaterialNamed(*g, "Hull");
  EXPECT_EQ(hull.GetTexture("zt_BaseTexture"), white);  // its texture has no image
  EXPECT_EQ(hull.GetFloats("zt_IOR"), (std::vector<float>{1.5f}));  // "2" is a string
  EXPECT_FALSE(hull.GetLighting());

  Material& factors = MaterialNamed(*g, "Factors");
  EXPECT_EQ(factors.GetTexture("zt_NormalTexture"), flat);  // index 9 of 5: not loaded
  EXPECT_EQ(factors.GetFloats("zt_NormalScale"), (std::vector<float>{1}));  // 0
  EXPECT_EQ(factors.GetFloats("zt_NormalTexture_Offset"), (std::vector<float>{0, 0}));  // an array, not an object
  EXPECT_EQ(factors.GetFloats("zt_OcclusionStrength"), (std::vector<float>{0}));
  EXPECT_EQ(factors.GetFloats("zt_EmissiveFactor"), (std::vector<float>{1, 0.5f, 0.25f}));
  EXPECT_EQ(factors.GetFloats("zt_EmissiveStrength"), (std::vector<float>{4}));
  EXPECT_EQ(factors.GetFloats("zt_IOR"), (std::vector<float>{2}));
  EXPECT_EQ(factors.GetFloats("zt_ClearcoatFactor"), (std::vector<float>{0.5f}));
  EXPECT_EQ(factors.GetTexture("zt_ClearcoatTexture"), white);  // index 1.0: no integer, and its scale unread
  EXPECT_EQ(factors.GetFloats("zt_ClearcoatNormalScale"), (std::vector<float>{0.25f}));

  // Textures: texture 1 in two materials is one texture; texture 2 shares its image but is a texture of its own;
  // texture 4 (the clearcoat normal map) a third, texture 3 (16-bit) a fourth.
  const int32_t t1 = mask.GetTexture("zt_BaseTexture");
  EXPECT_EQ(blend.GetTexture("zt_BaseTexture"), t1);
  const int32_t t2 = blend.GetTexture("zt_MetallicRoughnessTexture");
  const int32_t t3 = factors.GetTexture("zt_OcclusionTexture");
  const int32_t t4 = factors.GetTexture("zt_ClearcoatNormalTexture");
  for (const int32_t id : {t1, t2, t3, t4}) EXPECT_GT(id, 0xFFFF);
  EXPECT_NE(t1, t2);
  EXPECT_NE(t3, t4);
  EXPECT_EQ(TextureTable_Count(), textures_before + 4);
  auto sampler = [](int32_t id) { return Texture_Find(id)->own()->sampler; };
  EXPECT_EQ(sampler(t1).address_u, 1);  // clamp
  EXPECT_EQ(sampler(t1).address_v, 0);  // mirrored repeat: repeat
  EXPECT_EQ(sampler(t1).min_filter, 0);  // 9986
  EXPECT_EQ(sampler(t1).mag_filter, 0);
  EXPECT_EQ(sampler(t2).min_filter, 1);  // 9985
  EXPECT_EQ(sampler(t3).address_u, 0);  // sampler 5 of 2: the defaults
  EXPECT_EQ(sampler(t3).min_filter, 1);
  // Pixels as decoded: RGBA8, a 16-bit source keeping each channel's high byte.
  const Texture& red = *Texture_Find(t1)->own();
  ASSERT_NE(red.image, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(red.image->pixels(), red.image->pixels() + 8),
            (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 128}));
  const Texture& deep = *Texture_Find(t3)->own();
  ASSERT_NE(deep.image, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(deep.image->pixels(), deep.image->pixels() + 4),
            (std::vector<uint8_t>{0x80, 0x10, 0xFF, 0xFF}));

  // The same file again: its textures come from the cache, nothing is made.
  std::unique_ptr<SceneGraph> again = ImportGltfScene(Fixture("materials.gltf"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(MaterialNamed(*again, "Mask").GetTexture("zt_BaseTexture"), t1);
  EXPECT_EQ(TextureTable_Count(), textures_before + 4);
  // The later import's material now holds the pool's name.
  EXPECT_EQ(GetMaterialPool().FindName(Fixture("materials.gltf") + "::Mask"), again->FindMaterial("Mask"));
  LogLines::Get().Take();
}

// The parser refuses factors of the wrong length in files, so the phase's own fallbacks are shown on a model.
// The sample Triangle has one primitive and no material: it draws with the scene's default material, glTF's
// (white, metallic 1, roughness 1, opaque, single-sided) made as a file's material is, with the default program.
TEST_F(GltfContentTest, APrimitiveWithoutAMaterialTakesTheDefaultMaterial) {
  std::unique_ptr<SceneGraph> g = ImportGltfScene(Sample("Triangle.gltf"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(LogLines::Get().Take(), std::vector<LogLine>{});
  ASSERT_EQ(g->GetMaterialCount(), 1u);
  ASSERT_EQ(g->GetRegistry<MeshComponent>().Dense().size(), 1u);
  EXPECT_EQ(g->GetRegistry<MeshComponent>().Dense()[0].material.value(), g->GetMaterialAt(0));
  Material& m = MaterialNamed(*g, "DefaultMaterial");
  EXPECT_EQ(m.GetFloats("zt_BaseColorFactor"), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(m.GetFloats("zt_MetallicFactor"), std::vector<float>{1});
  EXPECT_EQ(m.GetFloats("zt_RoughnessFactor"), std::vector<float>{1});
  EXPECT_EQ(m.GetFloats("zt_EmissiveFactor"), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(m.GetTexture("zt_BaseTexture"), WhiteTextureId());
  EXPECT_EQ(m.GetTexture("zt_NormalTexture"), FlatNormalTextureId());
  EXPECT_EQ(m.alphaMode, 0);
  EXPECT_FALSE(m.renderState.blend_enable);
  EXPECT_EQ(m.renderState.cull_mode, 1) << "single-sided";
  EXPECT_EQ(m.renderState.shader, GetDefaultShader());
  EXPECT_TRUE(m.GetLighting());
}

TEST_F(GltfContentTest, ShortFactorListsFallBackAsTheirRulesSay) {
  ImportState state;
  state.path = "hand.gltf";
  state.sceneGraph = std::make_unique<SceneGraph>(1);
  state.model.materials.resize(1);
  state.model.materials[0].pbrMetallicRoughness.baseColorFactor = {0.5, 0.25};
  state.model.materials[0].emissiveFactor = {1, 1};
  state.model.materials[0].alphaCutoff = std::nan("");
  GLTFImporter::LoadMaterials(state);
  Material& m = *GetMaterialPool().Resolve(state.sceneGraph->GetMaterialAt(0));
  EXPECT_EQ(m.GetFloats("zt_BaseColorFactor"), (std::vector<float>{0.5f, 0.25f, 1, 1}));
  EXPECT_EQ(m.GetFloats("zt_EmissiveFactor"), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(m.renderState.alpha_test_ref, 0);  // a NaN cutoff keeps the reference
  EXPECT_TRUE(LogLines::Get().Take().empty());
}

}  // namespace
}  // namespace zt::testing

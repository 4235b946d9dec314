// Text drawn through the batch of a recording device: where the glyph quads land, their texture
// coordinates and their corner colours.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/shader_resource.h"
#include "draw/batch_recorder.h"
#include "fonts/fonts.h"
#include "fonts/text.h"
#include "gfx/render_state.h"
#include "gfx/shader_program.h"
#include "gfx/texture_table.h"
#include "sprites/sprite_test_support.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

struct Quad {
  float left, top, right, bottom;
  float u0, v0, u1, v1;
  uint32_t tl, tr, br, bl;  // vertex colours
};

class TextDrawingTest : public testing::BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    texture_ = NewRuntimeTextureId();
    const std::vector<uint8_t> pixels(64 * 64 * 4, 255);
    ASSERT_EQ(TextureFactory::CreateFromPixels(texture_, 64, 64, pixels.data(), pixels.size(), 0, kTextureFormatRGBA8),
              texture_);
    Texture_Upload(texture_, false);
    font_ = NewFont();
    Glyph(' ', 0, 0, 0, 0, 10);
    Glyph('A', 1, 1, 8, 10, 10);
    FontGlyph* b = Glyph('B', 11, 1, 8, 10, 10, 1);
    const_cast<FontKerningPair*>(b->pairs())[0] = {'A', -3};
    font_->page_entry = std::make_unique<FontPageEntry>(FontPageEntry{0, 0, 64, 64, 0, 0, 64, 64, 64, 64, texture_});
    font_->line_height = 20;
    SetCurrentFont(font_->index());
    SetTextHAlign(0);
    SetTextVAlign(0);
    SetDrawColour(0x112233);
    SetDrawAlpha(1.0f);
  }

  FontGlyph* Glyph(uint16_t code, int16_t x, int16_t y, int16_t w, int16_t h, int16_t shift, uint16_t pairs = 0) {
    FontGlyph* g = font_->AllocateGlyph(pairs);
    g->code = code;
    g->x = x, g->y = y, g->w = w, g->h = h, g->shift = shift;
    font_->glyphs.push_back(g);
    return g;
  }

  // Every quad drawn, in order, from the triangle-list draws.
  std::vector<Quad> Quads(const std::function<void()>& draw) {
    std::vector<Quad> out;
    for (const testing::RecordedDraw& d : Record(draw)) {
      EXPECT_EQ(d.kind, kPrimitiveTriangleList);
      const size_t n = std::min<size_t>(d.count, d.vertices.size());
      EXPECT_EQ(n % 6, 0u);
      for (size_t q = 0; q + 6 <= n; q += 6) {
        const DefaultVertex* v = &d.vertices[q];
        Quad quad{};
        quad.left = quad.right = v[0].x;
        quad.top = quad.bottom = v[0].y;
        quad.u0 = quad.u1 = v[0].u;
        quad.v0 = quad.v1 = v[0].v;
        for (int i = 1; i < 6; ++i) {
          quad.left = std::min(quad.left, v[i].x), quad.right = std::max(quad.right, v[i].x);
          quad.top = std::min(quad.top, v[i].y), quad.bottom = std::max(quad.bottom, v[i].y);
          quad.u0 = std::min(quad.u0, v[i].u), quad.u1 = std::max(quad.u1, v[i].u);
          quad.v0 = std::min(quad.v0, v[i].v), quad.v1 = std::max(quad.v1, v[i].v);
        }
        for (int i = 0; i < 6; ++i) {
          const bool left = v[i].x == quad.left, top = v[i].y == quad.top;
          (top ? (left ? quad.tl : quad.tr) : (left ? quad.bl : quad.br)) = v[i].colour;
        }
        out.push_back(quad);
      }
    }
    return out;
  }

  int32_t texture_ = -1;
  CFontZT* font_ = nullptr;
};

TEST_F(TextDrawingTest, VerticalAlignmentOfThePlainAndColourForms) {
  SetTextVAlign(2);
  // Three lines 30 apart: the plain form lifts by one line height and two separations, the colour form by
  // three separations. Quads start one texel above the glyph cell.
  std::vector<Quad> plain = Quads([] { DrawText(100, 200, "A\nA\nA", 30, -1); });
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[0].top, 200 - 20 - 60 - 1);
  EXPECT_EQ(plain[2].top, 200 - 20 - 60 + 60 - 1);
  EXPECT_EQ(plain[0].left, 100 - 1);
  std::vector<Quad> coloured = Quads([] { DrawTextColour(100, 200, "A\nA\nA", 30, -1, 0, 0, 0, 0, 1); });
  ASSERT_EQ(coloured.size(), 3u);
  EXPECT_EQ(coloured[0].top, 200 - 90 - 1);

  SetTextVAlign(1);
  font_->line_height = 15;
  EXPECT_EQ(Quads([] { DrawText(0, 100, "A", -1, -1); })[0].top, 100 - 7 - 1);

  // An empty line keeps its place; a right-aligned line is placed by its width.
  SetTextVAlign(0);
  SetTextHAlign(2);
  std::vector<Quad> spaced = Quads([] { DrawText(100, 0, "A\n\nAA", -1, -1); });
  ASSERT_EQ(spaced.size(), 3u);
  EXPECT_EQ(spaced[0].left, 100 - 10 - 1);
  EXPECT_EQ(spaced[1].top, 2 * 15 - 1);
  EXPECT_EQ(spaced[1].left, 100 - 20 - 1);
}

TEST_F(TextDrawingTest, GradientRunsAcrossTheLine) {
  // Red to green along the top, white to blue along the bottom, over two glyphs of a 20-wide line.
  std::vector<Quad> quads = Quads([] { DrawTextColour(0, 0, "AA", -1, -1, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1); });
  ASSERT_EQ(quads.size(), 2u);
  const auto rgb = [](uint32_t c) { return c & 0xFFFFFF; };
  // Amounts 0, 127 and 255 of the mix (a × (256 − t) >> 8) + (b × (t + 1) >> 8) per channel.
  EXPECT_EQ(rgb(quads[0].tl), 0x0000FFu);
  EXPECT_EQ(rgb(quads[0].tr), 0x007F80u);
  EXPECT_EQ(rgb(quads[0].bl), 0xFFFFFFu);
  EXPECT_EQ(rgb(quads[0].br), 0xFF8080u);
  EXPECT_EQ(rgb(quads[1].tl), rgb(quads[0].tr));
  EXPECT_EQ(rgb(quads[1].bl), rgb(quads[0].br));
  EXPECT_EQ(rgb(quads[1].tr), 0x00FF00u);
  EXPECT_EQ(rgb(quads[1].br), 0xFF0000u);
  EXPECT_EQ(quads[0].tl >> 24, 255u);
}

TEST_F(TextDrawingTest, ASpriteFontsGlyphTakesTheCornerColoursInTheirPlaces) {
  // One frame 10 wide on the test texture, the only glyph of a 10-wide line: each corner takes its colour
  // unmixed, top-left, top-right, bottom-right, bottom-left.
  auto* sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
  sprite->SetName("spr_letter");
  sprite->width = 10;
  sprite->height = 10;
  sprite->frameCount = 1;
  std::array<uint8_t, 24> bytes = testing::Entry(1, 1, 8, 8, 1, 1, 8, 8, 10, 10);
  for (int b = 0; b < 4; ++b) bytes[20 + b] = static_cast<uint8_t>(static_cast<uint32_t>(texture_) >> (8 * b));
  sprite->frames.push_back(bytes.data());
  const int32_t font = AddSpriteFont(sprite->index(), "A", false, 0);
  ASSERT_GE(font, 0);
  SetCurrentFont(font);
  std::vector<Quad> quads = Quads([] { DrawTextColour(0, 0, "A", -1, -1, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1); });
  ASSERT_EQ(quads.size(), 1u);
  const auto rgb = [](uint32_t c) { return c & 0xFFFFFF; };
  EXPECT_EQ(rgb(quads[0].tl), 0x0000FFu);
  EXPECT_EQ(rgb(quads[0].tr), 0x00FF00u);
  EXPECT_EQ(rgb(quads[0].br), 0xFF0000u);
  EXPECT_EQ(rgb(quads[0].bl), 0xFFFFFFu);
  SetCurrentFont(font_->index());
  CSpriteZT::Table().DestroyAll();
}

TEST_F(TextDrawingTest, ScaleKerningAndTextureMargin) {
  font_->scale_x = font_->scale_y = 2;
  // The plain form draws stored sizes; the transformed one applies the font's scale.
  const Quad plain = Quads([] { DrawText(0, 0, "A", -1, -1); })[0];
  EXPECT_EQ(plain.right - plain.left, 10);
  const Quad scaled = Quads([] { DrawTextTransformed(0, 0, "A", -1, -1, 1, 1, 0); })[0];
  EXPECT_EQ(scaled.right - scaled.left, 20);
  EXPECT_EQ(scaled.bottom - scaled.top, 24);
  EXPECT_FLOAT_EQ(plain.u0, 0.0f);
  EXPECT_FLOAT_EQ(plain.u1, 10.0f / 64);
  EXPECT_FLOAT_EQ(plain.v1, 12.0f / 64);

  font_->scale_x = font_->scale_y = 1;
  // B follows A closer by its pair's amount.
  std::vector<Quad> kerned = Quads([] { DrawText(0, 0, "AB", -1, -1); });
  ASSERT_EQ(kerned.size(), 2u);
  EXPECT_EQ(kerned[1].left, 10 - 3 - 1);
  EXPECT_EQ(Quads([] { DrawText(0, 0, "BB", -1, -1); })[1].left, 10 - 1);
}

TEST_F(TextDrawingTest, ALineDrawnAgainDrawsTheSameQuadsAfterTheLineCacheFills) {
  SetTextHAlign(1);
  const auto gradient = [] { DrawTextColour(7, 3, "ABA B", -1, -1, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1); };
  const std::vector<Quad> first = Quads(gradient);
  ASSERT_EQ(first.size(), 4u);
  // Other lines, other colours and other alphas in between, more than the cache holds.
  for (int i = 0; i < 100; ++i) {
    const std::string text = std::string(static_cast<size_t>(i % 7 + 1), 'A') + (i % 2 == 0 ? "B" : " ");
    Quads([&] { DrawTextColour(static_cast<float>(i), 0, text.c_str(), -1, -1, 0x10203 * i, 0, 0, 0, 0.5f); });
  }
  const std::vector<Quad> again = Quads(gradient);
  ASSERT_EQ(again.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(std::memcmp(&again[i], &first[i], sizeof(Quad)), 0) << "quad " << i;
  }
  // The same codes in other colours are another line.
  const std::vector<Quad> plain = Quads([] { DrawTextColour(7, 3, "ABA B", -1, -1, 0xFF, 0xFF, 0xFF, 0xFF, 0.5f); });
  ASSERT_EQ(plain.size(), 4u);
  EXPECT_EQ(plain[1].left, first[1].left);
  EXPECT_EQ(plain[1].tl, 0x7F0000FFu);
  // Glyphs changed with the font reset lay out anew.
  font_->Reset();
  font_->page_entry = std::make_unique<FontPageEntry>(FontPageEntry{0, 0, 64, 64, 0, 0, 64, 64, 64, 64, texture_});
  Glyph('A', 1, 1, 4, 4, 6);
  SetTextHAlign(0);
  EXPECT_EQ(Quads([] { DrawText(0, 0, "AA", -1, -1); })[1].left, 6 - 1);
}

// A page whose glyph A has ink only in texels 4..6 × 5..8 of its quad and whose glyph B has none: where a
// clear texel changes nothing and every pixel samples a texel's inside, quads shrink to the inked texels.
TEST_F(TextDrawingTest, GlyphQuadsShrinkToTheirInkOnlyWhereClearTexelsChangeNothing) {
  std::vector<uint8_t> pixels(64 * 64 * 4, 255);
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0;
  for (int y = 5; y <= 8; ++y) {
    for (int x = 4; x <= 6; ++x) pixels[(size_t(y) * 64 + size_t(x)) * 4 + 3] = 200;
  }
  const int32_t page = NewRuntimeTextureId();
  ASSERT_EQ(TextureFactory::CreateFromPixels(page, 64, 64, pixels.data(), pixels.size(), 0, kTextureFormatRGBA8), page);
  Texture_Upload(page, false);
  font_->page_entry->texture_id = page;
  InstallGfxFontTextures();
  font_->MeasureGlyphInk();
  ASSERT_EQ(font_->glyph_ink.size(), font_->glyphs.size());
  SetSamplerMagFilter(0, 0);
  SetSamplerMinFilter(0, 0);
  // White keeps its corners one colour along the line; 0x112233 does not (the mix truncates).
  SetDrawColour(0xFFFFFF);
  // World units are pixels of the 64 x 64 back buffer.
  const Matrix44 identity;
  SetMatrix(kMatrixWorld, &identity);
  SetOrthoView(0, 0, 64, 64, 0);
  const GPUState saved = GetGPUState();

  struct Case {
    const char* name;
    void (*state)(GPUState&);
    float x;
    bool inked;
  };
  const Case cases[] = {
      {"depth writes on", [](GPUState&) {}, 0, false},
      {"depth writes off", [](GPUState& s) { s.z_write_enable = false; }, 0, true},
      {"alpha test", [](GPUState& s) { s.alpha_test_enable = true; }, 0, true},
      {"additive", [](GPUState& s) { s.z_write_enable = false, s.blend_dest = s.alpha_blend_dest = 1; }, 0, true},
      {"a fraction clear of half a pixel", [](GPUState& s) { s.z_write_enable = false; }, 20.25f, true},
      {"half a pixel", [](GPUState& s) { s.z_write_enable = false; }, 20.5f, false},
      {"blending off", [](GPUState& s) { s.z_write_enable = false, s.blend_enable = false; }, 0, false},
      {"maximum", [](GPUState& s) { s.z_write_enable = false, s.blend_equation = 4; }, 0, false},
      {"fog", [](GPUState& s) { s.z_write_enable = false, s.fog_enable = true; }, 0, false},
      {"stencil", [](GPUState& s) { s.z_write_enable = false, s.stencil_enable = true; }, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GPUState state = saved;
    c.state(state);
    SetGPUState(state);
    const float x = c.x;
    const std::vector<Quad> quads = Quads([x] { DrawText(x, 0, "AB", -1, -1); });
    if (c.inked) {
      // B shows nothing and is left out; A covers its inked texels only, at the place they had.
      ASSERT_EQ(quads.size(), 1u);
      EXPECT_FLOAT_EQ(quads[0].left, x - 1 + 4);
      EXPECT_FLOAT_EQ(quads[0].right, x - 1 + 7);
      EXPECT_FLOAT_EQ(quads[0].top, -1 + 5);
      EXPECT_FLOAT_EQ(quads[0].bottom, -1 + 9);
      EXPECT_FLOAT_EQ(quads[0].u0, 4.0f / 64);
      EXPECT_FLOAT_EQ(quads[0].v1, 9.0f / 64);
    } else {
      ASSERT_EQ(quads.size(), 2u);
      EXPECT_FLOAT_EQ(quads[0].right - quads[0].left, 10);
      EXPECT_FLOAT_EQ(quads[1].left, x + 10 - 3 - 1);
    }
  }
  SetGPUState(saved);
  SetZWriteEnable(false);
  // Corners of other colours would have their blend squeezed into the cut quad: whole quads.
  SetDrawColour(0x112233);
  EXPECT_EQ(Quads([] { DrawText(0, 0, "AB", -1, -1); }).size(), 2u);
  SetDrawColour(0xFFFFFF);
  EXPECT_EQ(Quads([] { DrawText(0, 0, "AB", -1, -1); }).size(), 1u);
  // Filtering reaches past a texel's inside: whole quads.
  SetSamplerMagFilter(0, 1);
  EXPECT_EQ(Quads([] { DrawText(0, 0, "AB", -1, -1); }).size(), 2u);
}

TEST_F(TextDrawingTest, LineQuadsSpacingBaselineAndColour) {
  const std::vector<uint32_t> five = {'A', 'A', 'A', 'A', 'A', 0};
  std::vector<Quad> quads = Quads([&] { DrawTextLineQuads(*font_, 0, 50, five, 0x112233, 0.5f, 2, 0, false); });
  ASSERT_EQ(quads.size(), 5u);
  // Spacing follows every glyph: the fifth starts 4 × (10 + 2) along.
  EXPECT_EQ(quads[4].left, 48 - 1);
  EXPECT_EQ(quads[0].top, 50 - 1);
  EXPECT_EQ(quads[0].bottom, 50 - 1 + 12);
  EXPECT_EQ(quads[0].tl, (127u << 24) | 0x112233u);
  EXPECT_EQ(quads[0].br, quads[0].tl);
  EXPECT_FLOAT_EQ(quads[0].u1, 10.0f / 64);

  // Justified spaces add their extra; a missing glyph still takes the spacing.
  const std::vector<uint32_t> spaced = {'A', ' ', 'A', 0x4E00, 'A', 0};
  quads = Quads([&] { DrawTextLineQuads(*font_, 0, 0, spaced, 0, 1, 1, 5, false); });
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_EQ(quads[1].left, 11 + 16 - 1);
  EXPECT_EQ(quads[2].left, 11 + 16 + 11 + 1 - 1);

  // The baseline form moves down by (line height − ascender offset − ascender) × scale.
  font_->ascender = 14;
  font_->ascender_offset = 2;
  font_->scale_y = 2;
  const Quad low = Quads([&] { DrawTextLineQuads(*font_, 0, 0, five, 0, 1, 0, 0, true); })[0];
  EXPECT_EQ(low.top, 4 * 2 - 1);
  EXPECT_EQ(low.bottom - low.top, 24);
}

TEST_F(TextDrawingTest, FramesDrawTheirLaidOutLines) {
  SelectDrawFont();
  TextLineList lines;
  LayoutTextFrame("AB A\nA", lines, 100, 100, 1, true, 0, 0, 4, 6, nullptr, nullptr);
  std::vector<Quad> quads = Quads([&] { DrawTextLines(10, 20, &lines, 0, nullptr, false); });
  ASSERT_EQ(quads.size(), 4u);
  // Centred in the frame: "AB A" is 40 wide, "A" 10; the second paragraph starts lh + 4 + 6 down.
  EXPECT_EQ(quads[0].left, 10 + 30 - 1);
  EXPECT_EQ(quads[3].left, 10 + 45 - 1);
  EXPECT_EQ(quads[3].top, 20 + 30 - 1);
  EXPECT_TRUE(Quads([] { DrawTextLines(0, 0, nullptr, 0, nullptr, false); }).empty());
}

// Programs standing in for the game's distance-field shaders: a base sampler and no uniforms. They are
// kept for the whole run, since the device's caches may still name them when a test ends.
// Program 4 has no base sampler.
ShaderProgram* TestProgram(int kind) {
  static std::unique_ptr<ShaderProgram> programs[5];
  if (!programs[kind]) {
    ShaderReflection vertex, fragment;
    vertex.blocks = {{"zt_Global", 0, 0, 0, 64}};
    fragment.samplers.push_back({kind == 4 ? "other" : "zt_BaseTexture", 0, 1});
    fragment.samplerCount = 1;
    programs[kind] = CreateShaderProgram("", "v", 1, kShaderFormatWGSL, "", "f", 1, kShaderFormatWGSL, vertex, fragment);
  }
  return programs[kind].get();
}

ShaderProgram* FindTestShader(std::string_view name) {
  if (name == "__qx_sdf_shader") return TestProgram(0);
  if (name == "__qx_sdf_effect_shader") return TestProgram(1);
  if (name == "__qx_sdf_blur_shader") return TestProgram(2);
  return nullptr;
}

TEST_F(TextDrawingTest, DropShadowPassComesFirstUnlessAUserShaderIsSet) {
  SetSDFShaderLookup(FindTestShader);
  LookupSDFShaders();
  font_->sdf = true;
  font_->sdf_spread = 4;
  font_->effects.enabled = true;
  font_->effects.drop_shadow_enable = true;
  font_->effects.drop_shadow_offset_x = 5;
  font_->effects.drop_shadow_offset_y = 7;
  GetSamplerSlot(0).mag_filter = 0;
  // The margin of an SDF glyph is its spread and one texel more.
  std::vector<testing::RecordedDraw> draws = Record([] { DrawText(0, 0, "A", -1, -1); });
  ASSERT_EQ(draws.size(), 2u);
  std::vector<Quad> quads = Quads([] { DrawText(0, 0, "A", -1, -1); });
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].left, 5 - 5);
  EXPECT_EQ(quads[0].top, 7 - 5);
  EXPECT_EQ(quads[1].left, -5);
  // Drawing puts back the default shader and the sampler's filter.
  EXPECT_EQ(GetUserShader(), nullptr);
  EXPECT_EQ(ActiveSDFKind(), SDFKind::None);
  EXPECT_EQ(GetSamplerSlot(0).mag_filter, 0);

  SetShader(TestProgram(3));
  quads = Quads([] { DrawText(0, 0, "A", -1, -1); });
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].left, -5);
  EXPECT_EQ(GetUserShader(), TestProgram(3));
  SetShader(nullptr);
}

TEST_F(TextDrawingTest, AnSDFShaderWithoutTheBaseSamplerStillDraws) {
  SetSDFShaderLookup([](std::string_view name) -> ShaderProgram* {
    return name == "__qx_sdf_shader" ? TestProgram(4) : nullptr;
  });
  LookupSDFShaders();
  font_->sdf = true;
  font_->sdf_spread = 4;
  GetSamplerSlot(0).mag_filter = 0;
  for (int i = 0; i < 2; ++i) {
    std::vector<Quad> quads = Quads([] { DrawText(0, 0, "A", -1, -1); });
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].left, -5);
  }
  EXPECT_EQ(GetSamplerSlot(0).mag_filter, 0);
  EXPECT_EQ(GetUserShader(), nullptr);
  EXPECT_EQ(ActiveSDFKind(), SDFKind::None);
}

// Without a game shader of a kind the built-in program of that kind is set up; a game shader of that name
// (display name or full name) wins. The effect uniforms reach the built-in program's store by name.
TEST_F(TextDrawingTest, BuiltInSDFProgramsStandInForMissingGameShaders) {
  SetSDFShaderLookup(nullptr);
  ZTResource* shader = CShaderZT::Create();
  shader->SetName("::game::__qx_sdf_blur_shader");
  static_cast<CShaderZT*>(shader)->program = TestProgram(2);
  LookupSDFShaders();
  font_->sdf = true;
  font_->sdf_spread = 8;
  font_->effects.enabled = true;
  font_->effects.outline_enable = true;
  font_->effects.core_colour = 0x336699;

  SetupSDFShaderForFont(font_, true, nullptr);  // no drop shadow: the effect kind, built in
  ShaderProgram* effect = GetUserShader();
  ASSERT_NE(effect, nullptr);
  EXPECT_NE(effect, TestProgram(1));
  EXPECT_EQ(ActiveSDFKind(), SDFKind::Effects);
  if (!effect->builtinsCached) effect->CacheBuiltinUniforms();
  ApplyQueuedUniformUpdates(*effect);
  const auto at = [&](const char* name, int k) {
    const ResolvedUniform r = effect->ResolveUniform(Shader_GetUniform(*effect, name));
    float v = -1;
    if (r.offset >= 0) std::memcpy(&v, effect->uniformStore.get() + r.offset + 4 * k, 4);
    return v;
  };
  EXPECT_FLOAT_EQ(at("zt_SDF_Dist_UV", 1), 64 * 0.4f / 8);  // the 64-texel page
  EXPECT_FLOAT_EQ(at("zt_SDF_Core_Thresh", 0), 0.5f);
  EXPECT_FLOAT_EQ(at("zt_SDF_DrawOutline", 0), 1.0f);
  EXPECT_FLOAT_EQ(at("zt_SDF_DrawGlow", 0), 0.0f);
  EXPECT_FLOAT_EQ(at("zt_SDF_Outline_Thresh", 0), 1 - (1.0f / 16 + 0.5f));
  EXPECT_FLOAT_EQ(at("zt_SDF_Core_Col", 2), 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(at("zt_SDF_Core_Col", 3), 1.0f);
  ResetSDFDrawState();

  font_->effects.drop_shadow_enable = true;
  SetupSDFShaderForFont(font_, true, nullptr);
  EXPECT_EQ(GetUserShader(), TestProgram(2));
  ResetSDFDrawState();
  font_->effects.enabled = false;
  SetupSDFShaderForFont(font_, false, nullptr);
  ShaderProgram* plain = GetUserShader();
  EXPECT_NE(plain, nullptr);
  EXPECT_NE(plain, effect);
  ResetSDFDrawState();
  CShaderZT::Table().Delete(shader->index());
}

}  // namespace
}  // namespace zt

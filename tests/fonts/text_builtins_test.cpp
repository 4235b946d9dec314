// The font and text builtins called as scripts call them, sprite fonts over sprites the test makes,
// and the distance-field settings.
#include <array>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "font_test_support.h"
#include "fonts/text.h"
#include "script/registry.h"
#include "sandbox/file_sandbox.h"
#include "sandbox/file_sources.h"
#include "sprites/sprites.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

// A page entry's 24 bytes with only the crop offset and width set: what a sprite font reads of a frame.
std::array<uint8_t, 24> CroppedEntry(int16_t x_offset, int16_t crop_width) {
  // The rest must stay zero, so the array is value-initialised. Both numbers are written low byte
  // first as 16-bit values: a crop width of 11 gives bytes[12] = 11 and bytes[13] = 0.
  std::array<uint8_t, 24> bytes{};
  bytes[8] = static_cast<uint8_t>(x_offset & 0xFF);
  bytes[9] = static_cast<uint8_t>((x_offset >> 8) & 0xFF);
  bytes[12] = static_cast<uint8_t>(crop_width & 0xFF);
  bytes[13] = static_cast<uint8_t>((crop_width >> 8) & 0xFF);
  return bytes;
}

// Runs the font and text builtins by name against a live script VM, with two sprites ready for
// sprite fonts. The tests pass sprites and many fonts as bare indices, so they depend on the order
// in which things are created.
class TextBuiltinsTest : public testing::FontsTest {
 protected:
  void SetUp() override {
    // The base fixture starts the VM and sets up the font class and the texture service, so it
    // comes before the builtins and sprites that build on them.
    FontsTest::SetUp();
    RegisterBuiltinFamily(kFontBuiltinsFamily);
    RegisterBuiltinFamily(kTextBuiltinsFamily);
    // The order fixes the indices the tests use: spr_digits is 0 and spr_three is 1.
    AddTestSprite("spr_digits", 10);
    AddTestSprite("spr_three", 3);
  }
  void TearDown() override {
    // Sprites go first, while the VM that the base TearDown shuts down is still running.
    CSpriteZT::Table().DestroyAll();
    FontsTest::TearDown();
  }

  // Sprites 0 and 1: frames 16 x 20 whose images are cropped to 2 + frame pixels from x offset 1.
  CSpriteZT* AddTestSprite(const char* name, int32_t frames) {
    auto* sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
    sprite->SetName(name);
    sprite->width = 16;
    sprite->height = 20;
    sprite->frameCount = frames;
    for (int32_t i = 0; i < frames; ++i) {
      // The sprite gets a raw pointer to the bytes in entries_, not ownership of them. Frame 0 is
      // 2 pixels wide and frame 9 is 11.
      sprite->frames.push_back(entries_.emplace_back(CroppedEntry(1, static_cast<int16_t>(2 + i))).data());
    }
    return sprite;
  }

  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return testing::CallBuiltin(name, std::move(args));
  }
  // Gives the message of the error the builtin threw, or nothing when it returned normally.
  // Comparing the result with a string therefore also fails when no error was raised.
  static std::optional<std::string> Thrown(const char* name, std::vector<ztval> args) {
    return testing::ThrownBy(name, std::move(args));
  }
  static ztval S(const char* text) { return MakeStringValueFromCString(text); }
  static ztval N(double v) { return MakeRealValue(v); }
  static ztval Ref(const CFontZT* font) { return FontIndexToRef(font->index()); }
  static double Real(ztval v) { return ValueToReal(v); }
  // The value must be an object, since the pointer is used without a check. Nested members are
  // read by nesting calls.
  static ztval Member(ztval object, const char* key) {
    return ValueAsObject(object)->GetOwnValue(InternName(key));
  }

  // Owns the bytes the sprites' frames point to. A deque keeps its elements in place when it grows
  // at the end, where a vector could move them and leave earlier frames dangling. As a fixture
  // member it also outlives TearDown, where the sprites are destroyed.
  std::deque<std::array<uint8_t, 24>> entries_;
};

TEST_F(TextBuiltinsTest, FontArguments) {
  // The fonts take indices 0 to 3, which the calls below pass as plain numbers.
  for (int i = 0; i < 4; ++i) MakeFont({{'A', 10, 20}});
  EXPECT_FALSE(ValueToBool(Call("font_exists", {S("a")})));
  EXPECT_FALSE(ValueToBool(Call("font_exists", {N(-7)})));
  EXPECT_TRUE(ValueToBool(Call("font_exists", {N(2)})));
  // The same string that font_exists answers with false is an error here, and the message names
  // both the problem and the expected kind of asset.
  const std::optional<std::string> error = Thrown("font_get_size", {S("a")});
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("value was not an asset ref"), std::string::npos) << *error;
  EXPECT_NE(error->find("font"), std::string::npos) << *error;

  sink_->lines.clear();
  // A bare number still selects the font but logs a notice. The log is cleared beforehand so that
  // the line found comes from this call.
  Call("draw_set_font", {N(3)});
  EXPECT_TRUE(sink_->Has("using a numeric id as a resource ref will no longer be possible in future updates"));
  EXPECT_EQ(ValueToFontResource(Call("draw_get_font")), FindFont(3));
  sink_->lines.clear();
  // -1 is the accepted way to select no font, so it logs nothing, while -2 is refused with an
  // error.
  Call("draw_set_font", {N(-1)});
  EXPECT_TRUE(sink_->lines.empty());
  EXPECT_EQ(AsInt32(Call("draw_get_font")), -1);
  EXPECT_TRUE(Thrown("draw_set_font", {N(-2)}));

  // A deleted font is no longer current.
  Call("draw_set_font", {Ref(FindFont(2))});
  // The first call deletes and returns true; the second finds nothing at index 2 and returns
  // false.
  EXPECT_TRUE(ValueToBool(Call("font_delete", {N(2)})));
  EXPECT_FALSE(ValueToBool(Call("font_delete", {N(2)})));
  Call("draw_set_font", {N(2)});
  EXPECT_EQ(AsInt32(Call("draw_get_font")), -1);
  EXPECT_EQ(ValueToString(Call("font_get_name", {N(2)}))->view(), "<undefined>");
}

TEST_F(TextBuiltinsTest, FontsFromFilesAndTheirSettings) {
  RegisterFileSource(kBundleSource, ResolveBundlePath, ZT_FONT_ORACLE_DIR);
  // A missing file still yields a font that exists, with the failure reported in the log. The
  // requested range -5..1000 reads back as 0..255.
  const ztval missing = Call("font_add", {S("nowhere.ttf"), N(12), MakeBoolValue(false), MakeBoolValue(false), N(-5),
                                          N(1000)});
  EXPECT_EQ(Real(Call("font_get_first", {missing})), 0);
  EXPECT_EQ(Real(Call("font_get_last", {missing})), 255);
  EXPECT_TRUE(ValueToBool(Call("font_exists", {missing})));
  EXPECT_TRUE(sink_->Has("FreeType :: unable to find font file nowhere.ttf"));

  const ztval face = Call("font_add", {S("fixture.ttf"), N(16), MakeBoolValue(false), MakeBoolValue(false), N(32),
                                       N(127)});
  const std::string name = ValueToString(Call("font_get_name", {face}))->text();
  EXPECT_EQ(name, "__newfont" + std::to_string(ValueToFontResource(face)->index()));
  // Kept to show that the out-of-range 40 is ignored rather than clamped to 32: the spread read
  // back must equal this value.
  const int32_t spread = AsInt32(Call("font_get_sdf_spread", {face}));
  sink_->lines.clear();
  Call("font_sdf_spread", {face, N(40)});
  EXPECT_TRUE(sink_->Has("font_sdf_spread() - specified spread value 40 out of range (must be between 2 and 32)"));
  EXPECT_EQ(AsInt32(Call("font_get_sdf_spread", {face})), spread);
  Call("font_sdf_spread", {face, N(12)});
  EXPECT_EQ(AsInt32(Call("font_get_sdf_spread", {face})), 12);
  Call("font_enable_sdf", {face, MakeBoolValue(true)});
  EXPECT_TRUE(ValueToBool(Call("font_get_sdf_enabled", {face})));

  // Fonts that are not FreeType fonts refuse both switches.
  const ztval stub = Ref(MakeFont({{'A', 10, 20}}));
  EXPECT_EQ(Thrown("font_enable_sdf", {stub, MakeBoolValue(true)}),
            "font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype fonts "
            "added using font_add()");
  EXPECT_EQ(Thrown("font_sdf_spread", {stub, N(8)}),
            "font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using font_add()");
  EXPECT_EQ(Thrown("font_get_uvs", {N(99)}), "trying to get texture from non-existing font");
  EXPECT_EQ(Thrown("font_enable_effects", {N(99), MakeBoolValue(true)}), "font_enable_effects() - font not found");
  EXPECT_TRUE(Thrown("texturegroup_get_fonts", {S("nope")}));
  // Fonts without a page entry cover their whole texture.
  const std::vector<double> whole = {0, 0, 1, 1};
  QXArray* uvs = ValueAsArray(Call("font_get_uvs", {face}));
  ASSERT_NE(uvs, nullptr);
  // No page entry means the corners run from 0, 0 to 1, 1, in the order left, top, right, bottom.
  for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(ValueToReal(uvs->GetElement(i)), whole[i]);
}

TEST_F(TextBuiltinsTest, FontInfo) {
  // The last glyph has code 0, which gives no character to use as a key as 'A' does. It sits at
  // position 5, after A to E, and is looked up below as NP5.
  CFontZT* font = MakeFont({{'A', 10, 20, {{'V', -2}}}, {'B', 9}, {'C', 8}, {'D', 7}, {'E', 6}, {0, 5}});
  const ztval info = Call("font_get_info", {Ref(font)});
  const ztval glyphs = Member(info, "glyphs");
  EXPECT_EQ(Real(Member(Member(glyphs, "NP5"), "shift")), 5);
  const ztval a = Member(glyphs, "A");
  EXPECT_EQ(Real(Member(a, "char")), 'A');
  QXArray* kerning = ValueAsArray(Member(a, "kerning"));
  ASSERT_NE(kerning, nullptr);
  // Kerning is a flat array of code and amount in turn, so the single pair for V reads as 86, -2.
  EXPECT_EQ(ValueToReal(kerning->GetElement(0)), 'V');
  EXPECT_EQ(ValueToReal(kerning->GetElement(1)), -2);
  // A glyph without pairs has no kerning member at all, which is Unset rather than an undefined
  // value.
  EXPECT_TRUE(Is(Member(Member(glyphs, "B"), "kerning"), ValueKind::Unset));
  EXPECT_FALSE(ValueToBool(Member(info, "freetype")));
  // The colour comes out as the unsigned 0xFFFFFFFF; read as a signed 32-bit number it would be
  // -1.
  EXPECT_EQ(Real(Member(Member(info, "effectParams"), "coreColour")), 4294967295.0);
  // Plain structs, printed member by member as any struct is.
  const std::string text(ValueToString(info)->view());
  // Finding the text at position 0 makes this a starts-with check, which also pins the first
  // member printed.
  EXPECT_EQ(text.rfind("{ ascenderOffset : ", 0), 0u) << text;
  EXPECT_NE(text.find("effectParams : { thickness : "), std::string::npos) << text;
  EXPECT_NE(text.find("glyphs : { A : { char : 65, "), std::string::npos) << text;
  EXPECT_EQ(text.find("[object"), std::string::npos) << text;
  EXPECT_TRUE(Is(Call("font_get_info", {N(1000)}), ValueKind::Undefined));
}

TEST_F(TextBuiltinsTest, SpriteFonts) {
  // Ten frames from code 48 cover '0' to '9', and the appended space makes eleven glyphs. The
  // range then reads from 32, the space, to 43, which is 32 + 11 and not the 57 of '9'.
  const ztval digits = Call("font_add_sprite", {N(0), N(48), MakeBoolValue(true), N(1)});
  CFontZT* font = ValueToFontResource(digits);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(Real(Call("font_get_first", {digits})), 32);
  EXPECT_EQ(Real(Call("font_get_last", {digits})), 43);
  EXPECT_EQ(font->font_name, "spr_digits");
  // Shifts are the crop widths plus the separation, offsets the negated x offsets; the appended space
  // takes the widest shift.
  EXPECT_EQ(font->GetGlyph('0', false)->shift, 2 + 1);
  EXPECT_EQ(font->GetGlyph('9', false)->shift, 11 + 1);
  // In a sprite font w holds the frame number, not a width: '9' is frame 9, though its image is 11
  // pixels wide.
  EXPECT_EQ(font->GetGlyph('9', false)->w, 9);
  EXPECT_EQ(font->GetGlyph('0', false)->offset, -1);
  EXPECT_EQ(font->GetGlyph(' ', false)->shift, 12);
  EXPECT_EQ(font->GetLineHeight(), 20);

  // Characters take frames in string order: A is 0, B is 1, the space is 2. C would need frame 3,
  // which a three-frame sprite lacks, so three glyphs remain. Without proportional spacing the
  // shift is the full sprite width plus the separation, 16 - 3 = 13, and the crop offset is not
  // applied.
  CFontZT* fixed = ValueToFontResource(Call("font_add_sprite_ext", {N(1), S("AB C"), MakeBoolValue(false), N(-3)}));
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->GetGlyphList().size(), 3u);
  EXPECT_EQ(fixed->GetGlyph(' ', false)->w, 2);
  EXPECT_EQ(fixed->GetGlyph('A', false)->shift, 16 - 3);
  EXPECT_EQ(fixed->GetGlyph('A', false)->offset, 0);
  // The space lies past the frames of a smaller sprite, so none is appended and none drawn.
  for (const int32_t sprite : {0, 1}) FindSprite(sprite)->frameCount = 2;
  CFontZT* two = ValueToFontResource(Call("font_add_sprite_ext", {N(1), S("AB C"), MakeBoolValue(false), N(0)}));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->GetGlyphList().size(), 2u);

  EXPECT_EQ(Thrown("font_add_sprite", {N(7), N(48), MakeBoolValue(true), N(0)}),
            "Trying to create font from non-existing sprite.");
  EXPECT_EQ(Thrown("font_replace_sprite", {N(500), N(0), N(48), MakeBoolValue(true), N(0)}),
            "Trying to replace non-existing font.");

  // Replacing keeps the index, and references taken before it reach the new font.
  CFontZT* old = MakeFont({{'A', 10, 20}});
  // Read before the replacement, because the old font object is not to be used once another has
  // taken its index.
  const int32_t index = old->index();
  const ztval held = Ref(old);
  EXPECT_TRUE(ValueToBool(Call("font_replace_sprite", {held, N(0), N(65), MakeBoolValue(false), N(0)})));
  CFontZT* now = FindFont(index);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->sprite_index, 0);
  EXPECT_EQ(ValueToFontResource(held), now);
  // The sprite now answers with two frames: A, B and the appended space.
  EXPECT_EQ(now->GetGlyphList().size(), 3u);
  EXPECT_EQ(now->GetGlyph('B', false)->w, 1);
}

TEST_F(TextBuiltinsTest, DistanceFieldUniforms) {
  FontEffectParams p;
  // Returns a copy because some calls below pass a temporary vector, which is gone by the time the
  // result is read. An unknown name records a failure and returns a zeroed uniform, so the test
  // carries on.
  const auto value = [](const std::vector<SDFUniform>& all, const std::string& name) {
    for (const SDFUniform& u : all) {
      if (name == u.name) return u;
    }
    ADD_FAILURE() << name;
    return SDFUniform{};
  };
  std::vector<SDFUniform> effects = SDFUniformValues(SDFKind::Effects, p, 8, 512);
  EXPECT_FLOAT_EQ(value(effects, "zt_SDF_Core_Thresh").v[0], 0.5f);
  EXPECT_FLOAT_EQ(value(effects, "zt_SDF_Glow_MinMax").v[0], 0.001f);
  EXPECT_FLOAT_EQ(value(effects, "zt_SDF_Glow_MinMax").v[1], 0.5f);
  EXPECT_FLOAT_EQ(value(effects, "zt_SDF_Dist_UV").v[0], 25.6f);
  EXPECT_FLOAT_EQ(value(effects, "zt_SDF_Dist_UV").v[1], 25.6f);
  EXPECT_FLOAT_EQ(value(effects, "zt_SDF_Core_Col").v[3], 1.0f);
  p.thickness = 8;
  // A thickness equal to the spread of 8 takes the threshold from 0.5 down to 0.001, not to 0.
  EXPECT_FLOAT_EQ(value(SDFUniformValues(SDFKind::Effects, p, 8, 512), "zt_SDF_Core_Thresh").v[0], 0.001f);
  // Reset so that the blur values reflect the softness alone. They lie evenly around the middle:
  // 0.5 - 0.25 and 0.5 + 0.25.
  p.thickness = 0;
  p.drop_shadow_softness = 8;
  const SDFUniform blur = value(SDFUniformValues(SDFKind::Blur, p, 8, 512), "zt_SDF_Blur_MinMax");
  EXPECT_FLOAT_EQ(blur.v[0], 0.25f);
  EXPECT_FLOAT_EQ(blur.v[1], 0.75f);
  EXPECT_EQ(SDFUniformValues(SDFKind::Plain, p, 8, 512).size(), 1u);

  // Parsing clamps, prefers the British key and leaves absent members alone.
  QXObjectBase* o = JS_NewObject();
  // Roots the object for the collector while the values and names below are created; the same
  // object is passed to font_enable_effects at the end.
  ScopedValueRoot root(MakeObjectValue(o));
  o->SetOwnValue(InternName("thickness"), N(100));
  o->SetOwnValue(InternName("coreColor"), N(0x123456));
  o->SetOwnValue(InternName("coreAlpha"), N(-1));
  o->SetOwnValue(InternName("dropShadowOffsetX"), N(-100));
  o->SetOwnValue(InternName("glowColour"), N(0xABCDEF));
  // Set after glowColour, so the British key is seen to win by its name and not by coming last.
  // For the core colour the American key stands alone and is taken.
  o->SetOwnValue(InternName("glowColor"), N(1));
  FontEffectParams parsed;
  ParseFontEffectParams(parsed, o);
  // Thickness 100 is clamped to 32 and alpha -1 to 0, while the shadow offset of -100 passes
  // unchanged. The outline distance was not in the object and keeps its default of 1.
  EXPECT_EQ(parsed.thickness, 32);
  EXPECT_EQ(parsed.core_colour, 0x123456u);
  EXPECT_EQ(parsed.core_alpha, 0);
  EXPECT_EQ(parsed.drop_shadow_offset_x, -100);
  EXPECT_EQ(parsed.glow_colour, 0xABCDEFu);
  EXPECT_EQ(parsed.outline_distance, 1);

  CFontZT* font = MakeFont({{'A', 10, 20}});
  Call("font_enable_effects", {Ref(font), MakeBoolValue(true)});
  EXPECT_TRUE(font->effects.enabled);
  EXPECT_EQ(font->effects.thickness, 0);
  // The settings are parsed even when the call turns effects off, so the thickness becomes 32
  // while enabled is false.
  Call("font_enable_effects", {Ref(font), MakeBoolValue(false), MakeObjectValue(o)});
  EXPECT_FALSE(font->effects.enabled);
  EXPECT_EQ(font->effects.thickness, 32);
  // A third argument that is not a struct is an error instead of being ignored.
  EXPECT_TRUE(Thrown("font_enable_effects", {Ref(font), MakeBoolValue(true), S("x")}));
}

}  // namespace
}  // namespace zt

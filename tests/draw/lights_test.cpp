// Lights: index checks, what draw_light_get and the ambient read back, and what the commit publishes from
// them into the default program's uniform store.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

#include "draw_test_support.h"
#include "gfx/render_state.h"
#include "gfx/shader_program.h"

namespace zt {
namespace {

using testing::DrawTest;

// Drives the lights through their builtins and a few direct C++ calls, and checks the result in
// three places: the array from draw_light_get, the lighting values, and the colours in the default
// shader's uniform store. Defining, enabling and the global lighting switch are separate steps,
// and a light's colour is published only when it is enabled and lighting is on. Changes raise a
// dirty bit, which the publishing helper clears by hand so that each step is seen alone.
constexpr const char* kMessageA = "Light index out of range - must be between 0 and 7 (inclusive)";
constexpr const char* kMessageC = "draw_light_get() - light index out of range";


class LightsTest : public DrawTest {
 protected:
  // The seven elements are enabled, kind (1 for point, 0 for directional), x, y, z, range and
  // colour.
  std::vector<double> Get(double index) { return RealArray(Call("draw_light_get", Reals({index}))); }
};

TEST_F(LightsTest, IndexesOutsideZeroToSevenRaise) {
  for (double index : {8.0, -1.0, 2147483647.0, -2147483648.0}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(Thrown("draw_light_define_point", Reals({index, 0, 0, 0, 10, 0xFFFFFF})), kMessageA);
    EXPECT_EQ(Thrown("draw_light_define_direction", Reals({index, 0, 0, 1, 0xFFFFFF})), kMessageA);
    EXPECT_EQ(Thrown("draw_light_enable", {MakeRealValue(index), MakeBoolValue(true)}), kMessageA);
    EXPECT_EQ(Thrown("draw_light_get", Reals({index})), kMessageC);
  }
  // Seven is the last valid index.
  EXPECT_FALSE(Thrown("draw_light_define_point", Reals({7, 0, 0, 0, 10, 0xFFFFFF})));
  const float v[3] = {0, 0, 1};
  // The C++ routines take an unsigned index and word their error differently from the builtins;
  // 0xFFFFFFFF is printed as 4294967295.
  for (const auto& [index, text] : {std::pair<uint32_t, const char*>{8, "8"}, {0xFFFFFFFF, "4294967295"}}) {
    try {
      DefineDirectionalLight(index, v, 0);
      ADD_FAILURE() << "no error for " << index;
    } catch (const ZTScriptException&) {
      // The message is read from the VM's pending thrown value, not from the C++ exception.
      EXPECT_EQ(ValueAsQXException(GetVMErrorState().pending_thrown_value)->message()->text(),
                std::string("Light index must be in range 0..7 but ") + text + " was given!");
    }
  }
  EXPECT_THROW(DefinePointLight(8, v, 1.0f, 0), ZTScriptException);
}

TEST_F(LightsTest, DefinitionsReadBack) {
  EXPECT_EQ(Get(5), (std::vector<double>{0, 1, 0, 0, 0, 0, 0})) << "never defined";
  // The direction is normalised and negated, so (0, 0, 2) reads back as (0, 0, -1), and the colour
  // gains an alpha of 0xFF.
  Call("draw_light_define_direction", Reals({0, 0, 0, 2, 0xFFFFFF}));
  EXPECT_EQ(Get(0), (std::vector<double>{0, 0, 0, 0, -1, 0, 4294967295.0}));
  Call("draw_light_define_direction", Reals({1, 0, 0, 0, 0x0080FF}));
  EXPECT_EQ(Get(1), (std::vector<double>{0, 0, 0, 0, 0, 0, 0xFF0080FF})) << "a zero direction is still directional";
  // The fourth component marks a directional light, so it is 1 even when the direction is zero.
  EXPECT_EQ(GetLightingValues().direction[1], (std::array<float, 4>{0, 0, 0, 1}));

  // Slot 3 goes from directional to point and back, which shows that each definition clears what
  // the other kind stored.
  Call("draw_light_define_direction", Reals({3, 3, 0, -4, 0x000010}));
  Call("draw_light_define_point", Reals({3, 10, 20, 30, 150, 0x102030}));
  EXPECT_EQ(Get(3), (std::vector<double>{0, 1, 10, 20, 30, 150, 0xFF102030}));
  EXPECT_EQ(GetLightingValues().direction[3], (std::array<float, 4>{0, 0, 0, 0}));
  Call("draw_light_define_direction", Reals({3, 3, 0, -4, 0x000010}));
  const std::vector<double> directional = Get(3);
  EXPECT_EQ(directional[1], 0);
  EXPECT_EQ(directional[5], 0) << "the range is cleared";
  EXPECT_EQ(GetLightingValues().pos_range[3], (std::array<float, 4>{0, 0, 0, 0}));
  // (3, 0, -4) has length 5, so the negated unit vector is (-0.6, 0, 0.8), compared with float
  // tolerance.
  EXPECT_FLOAT_EQ(directional[2], -0.6);
  EXPECT_FLOAT_EQ(directional[4], 0.8);

  Call("draw_light_enable", {MakeRealValue(3), MakeBoolValue(true)});
  EXPECT_EQ(Get(3)[0], 1);
  EXPECT_FALSE(ValueToBool(Call("draw_get_lighting")));
  Call("draw_set_lighting", {MakeBoolValue(true)});
  EXPECT_TRUE(ValueToBool(Call("draw_get_lighting")));
}

TEST_F(LightsTest, AmbientReadsBackWithItsAlpha) {
  // Before any definition even the alpha byte is 0. Afterwards the word reads as a signed int32
  // with alpha 0xFF: white is -1 and black, 0xFF000000, is -16777216.
  EXPECT_EQ(Int("draw_light_get_ambient"), 0);
  Call("draw_light_define_ambient", Reals({0xFFFFFF}));
  EXPECT_EQ(Int("draw_light_get_ambient"), -1);
  Call("draw_light_define_ambient", Reals({0}));
  EXPECT_EQ(Int("draw_light_get_ambient"), -16777216);
  Call("draw_light_define_ambient", Reals({0x7F123456}));
  EXPECT_EQ(Int("draw_light_get_ambient"), static_cast<int32_t>(0xFF123456u)) << "only the low 24 bits are read";
}

// The eight colours in the default program's store after a commit's built-in uniform writes.
class PublishedLightsTest : public LightsTest {
 protected:
  void SetUp() override {
    // The base set-up starts the VM first; the default shader is then created for the store to be
    // read.
    LightsTest::SetUp();
    CreateDefaultShader(0, 0, 640, 480, true);
  }
  std::array<float, 32> PublishedColours() {
    ShaderProgram& program = *GetDefaultShader();
    WriteBuiltinUniforms(program, false);
    // Cleared here so that the next check of the flags sees only later changes.
    RenderDirtyFlags() = 0;
    const ResolvedUniform r = program.ResolveUniform(program.FindUniform("zt_Lights_Colour"));
    std::array<float, 32> colours;
    // Copies eight lights of four floats each, from the offset the uniform resolved to.
    std::memcpy(colours.data(), program.uniformStore.get() + r.offset, sizeof colours);
    return colours;
  }
  static std::array<float, 32> Zeros() { return {}; }
};

TEST_F(PublishedLightsTest, ColoursArePublishedOnlyWhileLightingIsOn) {
  Call("draw_light_define_point", Reals({2, 1, 2, 3, 100, 0x0000FF}));
  Call("draw_light_define_direction", Reals({5, 0, 1, 0, 0xFF0000}));
  Call("draw_light_enable", {MakeRealValue(2), MakeBoolValue(true)});
  EXPECT_EQ(PublishedColours(), Zeros()) << "lighting is off";

  Call("draw_set_lighting", {MakeBoolValue(true)});
  std::array<float, 32> lit{};
  // Light n starts at float 4n, so light 2 has red at 8 and alpha at 11.
  lit[8] = 1.0f, lit[11] = 1.0f;  // light 2 red; light 5 is defined but disabled
  EXPECT_EQ(PublishedColours(), lit);

  Call("draw_set_lighting", {MakeBoolValue(false)});
  EXPECT_EQ(PublishedColours(), Zeros());
  Call("draw_set_lighting", {MakeBoolValue(true)});
  EXPECT_EQ(PublishedColours(), lit) << "the stored colours come back";
  Call("draw_light_enable", {MakeRealValue(5), MakeBoolValue(true)});
  // Light 5 starts at 20 and is blue, so floats 22 and 23 are set.
  lit[22] = 1.0f, lit[23] = 1.0f;
  EXPECT_EQ(PublishedColours(), lit);
}

TEST_F(PublishedLightsTest, OnlyChangesRaiseTheLightingBit) {
  const auto define_all = [this] {
    Call("draw_light_define_point", Reals({2, 1, 2, 3, 100, 0x0000FF}));
    Call("draw_light_define_direction", Reals({4, 0, 3, 4, 0x00FF00}));
    Call("draw_light_define_ambient", Reals({0x202020}));
    Call("draw_light_enable", {MakeRealValue(2), MakeBoolValue(true)});
    Call("draw_set_lighting", {MakeBoolValue(true)});
  };
  define_all();
  EXPECT_TRUE(RenderDirtyFlags() & RenderDirty::kLighting);
  // Publishing settles the first round, so the second one can only raise the bit through a real
  // change.
  PublishedColours();
  define_all();
  EXPECT_EQ(RenderDirtyFlags() & RenderDirty::kLighting, 0u) << "an unchanged redefinition";
  EXPECT_FALSE(GetLightingValues().changed);

  // Each row alters one thing in the state the rows before it left, so their order matters. Moving
  // a point light, turning a direction or changing the ambient raises the lighting bit but leaves
  // the colours unchanged; a new colour or either switch changes both.
  const struct {
    const char* builtin;
    std::vector<ztval> args;
    bool colours_changed;
  } changes[] = {
      {"draw_light_define_point", Reals({2, 1, 2, 4, 100, 0x0000FF}), false},
      {"draw_light_define_point", Reals({2, 1, 2, 4, 100, 0x0000FE}), true},
      {"draw_light_define_direction", Reals({4, 0, 3, 5, 0x00FF00}), false},
      {"draw_light_define_ambient", Reals({0x202021}), false},
      {"draw_light_enable", {MakeRealValue(2), MakeBoolValue(false)}, true},
      {"draw_set_lighting", {MakeBoolValue(false)}, true},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.builtin);
    Call(change.builtin, change.args);
    EXPECT_TRUE(RenderDirtyFlags() & RenderDirty::kLighting);
    EXPECT_EQ(GetLightingValues().changed, change.colours_changed);
    // Resets the bit and the changed mark before the next row.
    PublishedColours();
  }
}

}  // namespace
}  // namespace zt

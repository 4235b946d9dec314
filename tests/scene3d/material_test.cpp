// The material record: its starting and reset states, the parameter stores and their marks, the merge
// copy and the cached state hash.
#include "scene3d/material.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gfx/render_state.h"
#include "gfx/shader_program.h"
#include "gfx/texture_table.h"
#include "scene3d_test_support.h"

namespace zt::testing {
namespace {

// A program whose fragment block has the float "u_gloss", the int "u_mode" and the sampler "s_base".
std::unique_ptr<ShaderProgram> ProgramWithParameters() {
  ShaderReflection vertex;
  ShaderReflection fragment;
  // The count is a field apart from the list and is set to agree with it, as samplerCount is
  // below.
  fragment.blockCount = 1;
  fragment.blocks = {{"zt_Global", 0, 0, 0, 32}};
  UniformMemberInfo gloss;
  gloss.name = "u_gloss";
  gloss.elementSize = 4;
  UniformMemberInfo mode;
  mode.name = "u_mode";
  // u_mode starts right after the four bytes of u_gloss; both lie well inside the 32-byte block.
  mode.offset = 4;
  mode.elementSize = 4;
  fragment.members = {gloss, mode};
  fragment.samplerCount = 1;
  fragment.samplers = {{"s_base", 0, 1}};
  return CreateShaderProgram(nullptr, "v", 0, kShaderFormatWGSL, nullptr, "f", 0, kShaderFormatWGSL, vertex, fragment);
}

class MaterialTest : public Scene3DTest {};

TEST_F(MaterialTest, StartsWithDepthTestCullingAndTheDefaultProgramAndResetsToTheRecordDefaults) {
  // Must come before the Material, whose constructor takes the default program that exists at that
  // moment.
  CreateDefaultShader(0, 0, 64, 64, false);
  Material m;
  EXPECT_TRUE(m.renderState.z_test_enable);
  EXPECT_EQ(m.renderState.cull_mode, 1);
  EXPECT_EQ(m.renderState.shader, GetDefaultShader());
  EXPECT_EQ(m.requestedShader, nullptr);
  EXPECT_EQ(m.textures.size(), 0u) << "zt_BaseTexture is white without an entry";
  EXPECT_EQ(m.GetBaseTexture(), WhiteTextureId());
  EXPECT_TRUE(m.GetLighting());
  EXPECT_EQ(m.alphaMode, 0);

  const float f = 1.0f;
  // Entries in two tables and a name give Reset something to clear.
  m.SetFloats("x", 1, &f);
  m.SetTexture("t", 3);
  m.name = "named";
  m.Reset();
  // Reset does not return to the constructed state: the depth test, culling and the program are
  // all off or null afterwards.
  EXPECT_FALSE(m.renderState.z_test_enable);
  EXPECT_EQ(m.renderState.cull_mode, 0);
  EXPECT_EQ(m.renderState.shader, nullptr);
  EXPECT_EQ(m.floatParams.size() + m.intParams.size() + m.textures.size(), 0u);
  EXPECT_EQ(m.name, "");
  // The stores above set marks as well. Reset drops them and leaves just the stale hash.
  EXPECT_EQ(m.flags, Material::kHashStale);
}

TEST_F(MaterialTest, ANameLivesInOneTableAndOnlyIntStoresSetTheAlphaMode) {
  Material m;
  const int32_t two = 2;
  m.SetInts("zt_AlphaMode", 1, &two);
  EXPECT_EQ(m.alphaMode, 2);
  const float zero = 0.0f;
  m.SetFloats("zt_AlphaMode", 1, &zero);
  EXPECT_EQ(m.alphaMode, 2);
  // Find gives a position, or -1 when the name is absent. The float store took the name out of the
  // int table and put it first in its own.
  EXPECT_EQ(m.intParams.Find("zt_AlphaMode"), -1);
  EXPECT_EQ(m.floatParams.Find("zt_AlphaMode"), 0);
  // A store of no values still takes the name from the float table, but it has no value to give
  // the alpha mode, which stays 2.
  m.SetInts("zt_AlphaMode", 0, nullptr);
  EXPECT_EQ(m.alphaMode, 2);
  EXPECT_EQ(m.floatParams.Find("zt_AlphaMode"), -1);
  EXPECT_EQ(m.GetInts("zt_AlphaMode").size(), 0u);
}

TEST_F(MaterialTest, StoresMarkOnlyWhatTheyChange) {
  CreateDefaultShader(0, 0, 64, 64, false);
  Material m;
  // Construction leaves marks of its own; clearing them shows what the calls below add.
  m.flags = 0;
  // White is already what a sampler without an entry gets, so nothing is stored and nothing
  // marked.
  m.SetTexture("s_base", WhiteTextureId());
  m.SetShader(nullptr);  // already the default program
  EXPECT_EQ(m.flags, 0);
  EXPECT_EQ(m.textures.size(), 0u);
  // The request was null at construction. Asking for the default records it even though the
  // program in force stays the same and no mark is set.
  EXPECT_EQ(m.requestedShader, GetDefaultShader());
  m.SetTexture("s_base", 4);
  EXPECT_EQ(m.flags, Material::kResolveTextures | Material::kHashStale);
  m.flags = 0;
  // The same texture id and the same lighting value a second time change nothing, so no mark may
  // appear.
  m.SetTexture("s_base", 4);
  m.SetLighting(true);
  EXPECT_EQ(m.flags, 0);
  m.SetLighting(false);
  EXPECT_EQ(m.flags, Material::kHashStale);
}

TEST_F(MaterialTest, TheStateHashIsCachedAndCountsOnlyWhatTheProgramUses) {
  auto program = ProgramWithParameters();
  // Hashes a fresh material each time, so no cached value can pass from one comparison to the
  // next. The caller adds the parameters after the program is set.
  auto hash_of = [&](auto&& configure) {
    Material m;
    m.SetShader(program.get());
    configure(m);
    return m.GetStateHash();
  };
  const float gloss = 0.5f, plus_zero = 0.0f, minus_zero = -0.0f;
  const uint64_t base = hash_of([&](Material& m) { m.SetFloats("u_gloss", 1, &gloss); });
  // The program has neither u_unused nor s_unused, so these extra entries must not alter the hash.
  EXPECT_EQ(base, hash_of([&](Material& m) {
              m.SetFloats("u_gloss", 1, &gloss);
              m.SetFloats("u_unused", 1, &gloss);
              m.SetTexture("s_unused", 9);
            }));
  EXPECT_NE(base, hash_of([&](Material& m) { m.SetFloats("u_gloss", 1, &plus_zero); }));
  // Plus and minus zero differ in their bits but compare equal, and they must hash alike.
  EXPECT_EQ(hash_of([&](Material& m) { m.SetFloats("u_gloss", 1, &plus_zero); }),
            hash_of([&](Material& m) { m.SetFloats("u_gloss", 1, &minus_zero); }));
  // s_base is a sampler of the program, so giving it a texture does count.
  EXPECT_NE(base, hash_of([&](Material& m) {
              m.SetFloats("u_gloss", 1, &gloss);
              m.SetTexture("s_base", 9);
            }));

  Material m;
  m.SetShader(program.get());
  m.SetFloats("u_gloss", 1, &gloss);
  const uint64_t first = m.GetStateHash();
  // Writing the field directly sets no mark, so getting 12345 back shows that the hash was not
  // computed again.
  m.stateHash = 12345;  // a cached value is answered as it stands
  EXPECT_EQ(m.GetStateHash(), 12345u);
  // A script-side render-state change marks the hash stale.
  m.renderState.cull_mode = 2;
  // The line above writes the field past any setter, so the change has to be marked by hand or the
  // 12345 would still be answered.
  m.MarkRenderStateChanged(GPUStateBit::kCullMode);
  EXPECT_NE(m.GetStateHash(), first);
  EXPECT_NE(m.GetStateHash(), 12345u);
}

TEST_F(MaterialTest, CopyToMergesIntoTheDestinationWhichResolvesAndHashesAfresh) {
  auto program = ProgramWithParameters();
  Material source;
  source.name = "src";
  source.SetShader(program.get());
  const float gloss = 0.25f;
  const int32_t mode = 1;
  source.SetFloats("u_gloss", 1, &gloss);
  source.SetInts("zt_AlphaMode", 1, &mode);
  source.SetTexture("s_base", 7);
  source.SetLighting(false);
  // Written directly and without a mark, which is fine because the source's hash is first computed
  // on the next line.
  source.renderState.blend_src = 1;
  const uint64_t source_hash = source.GetStateHash();

  Material destination;
  const float stale = 3.0f;
  destination.SetInts("u_gloss", 1, &mode);        // moves to the float table
  destination.SetFloats("u_keep", 1, &stale);      // the copy merges: kept
  // Fills the destination's cached hash, so that the copy has an old value to make stale.
  destination.GetStateHash();
  source.CopyTo(destination);
  EXPECT_EQ(destination.name, "src");
  EXPECT_TRUE(destination.renderState == source.renderState);
  EXPECT_EQ(destination.intParams.Find("u_gloss"), -1);
  EXPECT_EQ(destination.GetFloat("u_gloss"), 0.25f);
  EXPECT_EQ(destination.GetFloat("u_keep"), 3.0f);
  EXPECT_EQ(destination.GetTexture("s_base"), 7);
  EXPECT_FALSE(destination.GetLighting());
  EXPECT_EQ(destination.alphaMode, 1);
  // Other marks may be set too, so the mask tests just these two. Without them the destination
  // would keep its old uniform mapping and its old hash.
  EXPECT_EQ(destination.flags & (Material::kResolveUniforms | Material::kHashStale),
            Material::kResolveUniforms | Material::kHashStale);
  // With the merged extra gone, both materials hold the same parameters and must reach the same
  // hash separately.
  destination.floatParams.Remove("u_keep");
  EXPECT_EQ(destination.GetStateHash(), source_hash);
}

TEST_F(MaterialTest, RenderStatesCompareFieldsNotMarks) {
  GPUState a, b;
  // These three fields are bookkeeping. They are set to differ while the render settings stay
  // equal.
  b.dirty = 0;
  b.hash = 99;
  b.hash_stale = false;
  EXPECT_TRUE(a == b);
  b.fog_start = -0.0f;
  EXPECT_TRUE(a == b);
  // NaN is unequal to itself, so two states that both hold it compare as different. The comparison
  // goes by float value, not by bytes, which is also why -0.0 matched above.
  b.fog_end = std::numeric_limits<float>::quiet_NaN();
  a.fog_end = b.fog_end;
  EXPECT_FALSE(a == b);
  // Makes the fog fields equal again, so the stencil mask is the sole reason for the last
  // inequality.
  a.fog_end = b.fog_end = 1.0f;
  b.stencil_read_mask = 7;
  EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace zt::testing

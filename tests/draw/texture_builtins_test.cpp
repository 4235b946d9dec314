// The texture builtins over textures made from pixels on the recording device: sizes, UVs of page
// entries, sampler stages, the global scale, and readiness, prefetching and flushing.
#include <cstring>
#include <vector>

#include "batch_recorder.h"
#include "core/arrays.h"
#include "gfx/texture_table.h"

namespace zt::testing {
namespace {

// Runs the texture builtins through the script call path and checks what they return, throw and
// leave in the sampler slots, the global scale and the texture table. SetUp registers the three
// families after the base fixture's own set-up. MakeTexture supplies an id that the tests pass to
// the builtins as a number, and Uvs turns a returned array into doubles for comparison.
class TextureBuiltinsTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    RegisterBuiltinFamily(kTextureFamily);
    RegisterBuiltinFamily(kTextureLoadingFamily);
    RegisterBuiltinFamily(kTextureDebugFamily);
  }
  // A w × h texture of opaque grey under a fresh run-time id.
  static int32_t MakeTexture(int32_t w, int32_t h) {
    // Four bytes a pixel, so 64 x 32 needs 8192; the product is formed in int32_t before the cast,
    // so w * h * 4 must stay below 2^31.
    const std::vector<uint8_t> pixels(static_cast<size_t>(w * h * 4), 128);
    return TextureFactory::CreateFromPixels(NewRuntimeTextureId(), w, h, pixels.data(), pixels.size(), 0,
                                            kTextureFormatRGBA8);
  }
  static std::vector<double> Uvs(ztval texture) {
    std::vector<double> out;
    QXArray* a = ValueAsArray(CallWords("texture_get_uvs", {texture}));
    // A result that is no array leaves the vector empty, so the comparison fails instead of
    // reading through null.
    for (uint64_t i = 0; a != nullptr && i < a->length(); ++i) out.push_back(ValueToReal(a->GetElement(i)));
    return out;
  }
};

TEST_F(TextureBuiltinsTest, SizesAndUvs) {
  const int32_t id = MakeTexture(64, 32);
  EXPECT_EQ(ValueToReal(Call("texture_get_width", {static_cast<double>(id)})), 64);
  EXPECT_EQ(ValueToReal(Call("texture_get_height", {static_cast<double>(id)})), 32);
  EXPECT_FLOAT_EQ(static_cast<float>(ValueToReal(Call("texture_get_texel_height", {static_cast<double>(id)}))), 1.0f / 32);
  EXPECT_EQ(ValueToReal(Call("texture_get_width", {-1})), 1);
  const std::vector<double> whole = {0, 0, 1, 1, 0, 0, 1, 1};
  EXPECT_EQ(Uvs(MakeInt32Value(id)), whole);
  // A null entry pointer answers like a plain texture: full UVs, no crop offset, full proportions.
  EXPECT_EQ(Uvs(MakePointerWord(ValueKind::Pointer, nullptr)), whole);
  // An entry: region (8, 4) 16 x 8 cropped to 12 x 6 at offset (2, 1) of a 20 x 10 frame.
  const int16_t fields[10] = {8, 4, 16, 8, 2, 1, 12, 6, 20, 10};
  // Ten 16-bit fields fill bytes 0 to 19 and the texture id bytes 20 to 23.
  uint8_t entry[24] = {};
  std::memcpy(entry, fields, sizeof fields);
  std::memcpy(entry + 20, &id, 4);
  const std::vector<double> got = Uvs(MakePointerWord(ValueKind::Pointer, entry));
  // Right and bottom edges use the cropped size, (8 + 12) / 64 and (4 + 6) / 32; the last two
  // values use the 16 x 8 region over the 20 x 10 frame.
  const std::vector<double> want = {8.0 / 64, 4.0 / 32, 20.0 / 64, 10.0 / 32, 2, 1, 16.0 / 20, 8.0 / 10};
  ASSERT_EQ(got.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(got[i], want[i], 1e-7) << i;
}

TEST_F(TextureBuiltinsTest, StagesAndScale) {
  const int32_t id = MakeTexture(4, 4);
  Call("texture_set_stage", {15, static_cast<double>(id)});
  EXPECT_EQ(GetSamplerSlot(15).texture_id, id);
  // Stages 16 and -1 lie outside the range; the calls need only return.
  Call("texture_set_stage", {16, static_cast<double>(id)});
  Call("texture_set_stage", {-1, static_cast<double>(id)});
  Call("texture_set_stage", {3, 424242});  // names no texture: nothing bound
  EXPECT_EQ(GetSamplerSlot(3).texture_id, -1);
  for (double bad : {0.0, 3.0, -2.0}) {
    EXPECT_EQ(Thrown("texture_global_scale", {MakeRealValue(bad)}), "texture_global_scale :: Scale must be a positive power of 2");
  }
  // The refused scales must leave the old value in place.
  EXPECT_EQ(GetTextureGlobalScale(), 1);
  Call("texture_global_scale", {2});
  EXPECT_EQ(GetTextureGlobalScale(), 2);
  Call("texture_global_scale", {1});
}

TEST_F(TextureBuiltinsTest, ReadinessPrefetchAndFlush) {
  const int32_t id = MakeTexture(4, 4);
  EXPECT_FALSE(ValueToBool(Call("texture_is_ready", {static_cast<double>(id)})));
  Call("texture_prefetch", {static_cast<double>(id)});
  EXPECT_TRUE(ValueToBool(Call("texture_is_ready", {static_cast<double>(id)})));
  Call("texture_flush", {static_cast<double>(id)});
  EXPECT_FALSE(ValueToBool(Call("texture_is_ready", {static_cast<double>(id)})));
  // Flushing ends readiness only: the slot and its texture object remain.
  const TextureSlot* slot = Texture_Find(id);
  ASSERT_NE(slot, nullptr);
  ASSERT_NE(slot->texture, nullptr);

  int32_t index = -1;
  TextureGroupInfo* group = TextureGroup_Alloc(&index);
  group->name = "empty";
  group->mode = 1;
  // A group with no textures counts as ready, but an unknown name does not.
  EXPECT_TRUE(ValueToBool(CallWords("texture_is_ready", {MakeStringValueFromCString("empty")})));
  EXPECT_FALSE(ValueToBool(CallWords("texture_is_ready", {MakeStringValueFromCString("nowhere")})));
  CallWords("texture_flush", {MakeStringValueFromCString("nowhere")});
  CallWords("texture_prefetch", {MakeStringValueFromCString("nowhere")});
}

}  // namespace
}  // namespace zt::testing

// ZT3D_Shader and ZT3D_Texture as scripts call them: global values stored, replaced, read back and kept
// apart by kind; textures' sampler settings read and written by id with the change bits they raise; and
// the errors of both objects.
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "gfx/parameter_tables.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "scene3d_test_support.h"
#include "support/text_pattern.h"

namespace zt::testing {
namespace {

// Exercises the two script objects through their named functions, the way a script reaches them,
// and checks the outcome on both sides of the call. Values go in as script values, come back
// through the getters, and are also looked up natively in the global shader value tables, the
// render dirty flags and a texture's sampler record. The fixture registers both function families
// and keeps the two objects, so a test only names a function and its arguments. Tests that need
// textures register their own ids first, since the texture functions look a texture up by id.
class GlobalObjectsTest : public Scene3DTest {
 protected:
  // The base set-up runs first, and both families are registered before the globals are read,
  // because the two lookups expect the objects to be in place already.
  void SetUp() override {
    Scene3DTest::SetUp();
    RegisterBuiltinFamily(kShaderObjectFamily);
    RegisterBuiltinFamily(kTextureObjectFamily);
    shader_ = GetGlobalObject()->GetOwnValue(InternName("ZT3D_Shader"));
    texture_ = GetGlobalObject()->GetOwnValue(InternName("ZT3D_Texture"));
  }
  ztval Shader(std::string_view f, std::vector<ztval> args) { return Call(shader_, f, std::move(args)); }
  ztval Tex(std::string_view f, std::vector<ztval> args) { return Call(texture_, f, std::move(args)); }
  // A registered texture with its own record, as the factory makes it.
  static Texture& AddTexture(int32_t id) {
    // The table takes ownership of the record, and the returned reference points at that same
    // record. A test can therefore watch the sampler fields change while the script functions work
    // on the id.
    TextureSlot slot;
    slot.SetSize(4, 4);
    return *TextureTable_Insert(id, slot, std::make_unique<Texture>())->texture;
  }
  // Ids are passed as reals too, so the functions have to convert them to integers themselves.
  static ztval N(double d) { return MakeRealValue(d); }

  ztval shader_ = kUndefinedValue;
  ztval texture_ = kUndefinedValue;
};

TEST_F(GlobalObjectsTest, GlobalFloatsAndIntsAreStoredReplacedAndKeptApart) {
  Shader("setGlobalFloat", {Str("g"), N(1.5)});
  EXPECT_EQ(Number(Shader("getGlobalFloat", {Str("g")})), 1.5);
  // A single value and an array share one entry per name, so the single value reads back as a list
  // of one.
  EXPECT_EQ(Elements(Shader("getGlobalFloatArray", {Str("g")})), std::vector<double>{1.5});

  Shader("setGlobalFloatArray", {Str("g"), Numbers({1, 2, 3})});
  EXPECT_EQ(Elements(Shader("getGlobalFloatArray", {Str("g")})), (std::vector<double>{1, 2, 3}));
  // Setting a single value drops the whole array: {1, 2, 3} becomes {4}, not {4, 2, 3}.
  Shader("setGlobalFloat", {Str("g"), N(4)});
  EXPECT_EQ(Elements(Shader("getGlobalFloatArray", {Str("g")})), std::vector<double>{4});

  // One name in both tables: both stay.
  Shader("setGlobalInt", {Str("h"), N(3)});
  Shader("setGlobalFloat", {Str("h"), N(0.5)});
  EXPECT_EQ(Number(Shader("getGlobalInt", {Str("h")})), 3);
  EXPECT_EQ(Number(Shader("getGlobalFloat", {Str("h")})), 0.5);

  // Values are single precision.
  Shader("setGlobalFloat", {Str("p"), N(0.1)});
  // 0.1 has no exact binary form, so what returns is the nearest float widened to double. The 1.5
  // and 0.5 used above are exact and come back unchanged.
  EXPECT_EQ(Number(Shader("getGlobalFloat", {Str("p")})), 0.10000000149011612);
  // 2147483647 would round to 2147483648 in single precision, so this list also shows that
  // integers are not kept as floats.
  Shader("setGlobalIntArray", {Str("i"), Numbers({-2, 7, 2147483647})});
  EXPECT_EQ(Elements(Shader("getGlobalIntArray", {Str("i")})), (std::vector<double>{-2, 7, 2147483647}));

  // An empty array keeps the name with no values; absent names read as nothing.
  Shader("setGlobalFloatArray", {Str("e"), Numbers({})});
  // The getters cannot tell an empty entry from a missing one, as both read as 0 or an empty list,
  // so the table itself is asked. Find gives a negative result for an absent name.
  EXPECT_GE(GetGlobalShaderValues().floats.Find("e"), 0);
  EXPECT_EQ(Number(Shader("getGlobalFloat", {Str("e")})), 0);
  EXPECT_EQ(Elements(Shader("getGlobalFloatArray", {Str("e")})), std::vector<double>{});
  EXPECT_EQ(Number(Shader("getGlobalInt", {Str("never")})), 0);
  EXPECT_EQ(Elements(Shader("getGlobalIntArray", {Str("never")})), std::vector<double>{});

  // Names end at their first NUL byte.
  Shader("setGlobalInt", {Str(std::string_view("k\0tail", 6)), N(9)});
  EXPECT_EQ(Number(Shader("getGlobalInt", {Str("k")})), 9);
}

TEST_F(GlobalObjectsTest, EverySetterRaisesTheUniformsBit) {
  // The rows include an empty array and the id -1, so a setter has to raise the bit even when it
  // stores no values or no usable texture.
  const struct {
    const char* setter;
    ztval value;
  } rows[] = {{"setGlobalFloat", N(1)},           {"setGlobalFloatArray", Numbers({1, 2})},
              {"setGlobalInt", N(1)},             {"setGlobalIntArray", Numbers({})},
              {"setGlobalTexture", N(-1)}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.setter);
    // Cleared for each row, or the bit left by the previous setter would let this one pass.
    RenderDirtyFlags() = 0;
    Shader(row.setter, {Str("n"), row.value});
    EXPECT_EQ(RenderDirtyFlags(), RenderDirty::kUniforms);
  }
}

TEST_F(GlobalObjectsTest, GlobalTexturesStoreUsableIdsAndMinusOneForOthers) {
  // A name that was never set reads as the white texture, unlike a name set to an unusable id,
  // which reads as -1 below.
  EXPECT_EQ(Number(Shader("getGlobalTexture", {Str("lut")})), WhiteTextureId());
  AddTexture(321);
  Shader("setGlobalTexture", {Str("lut"), N(321)});
  EXPECT_EQ(Number(Shader("getGlobalTexture", {Str("lut")})), 321);
  Shader("setGlobalTexture", {Str("lut"), N(654321)});
  EXPECT_EQ(Number(Shader("getGlobalTexture", {Str("lut")})), -1);
  // One entry remains after two writes to the same name, and the read before the first write added
  // none.
  EXPECT_EQ(GetGlobalShaderValues().textures.size(), 1u);
}

TEST_F(GlobalObjectsTest, ShaderArgumentErrorsStoreNothing) {
  const struct {
    const char* function;
    std::vector<ztval> args;
    const char* thrown;
  } rows[] = {
      {"getGlobalFloat", {}, "at least 1 argument required in call to 'getGlobalFloat', got 0"},
      {"setGlobalInt", {Str("x")}, "at least 2 arguments required in call to 'setGlobalInt', got 1"},
      {"setGlobalFloatArray", {Str("x"), N(3)}, "argument 'values' was invalid in call to 'setGlobalFloatArray': "},
      {"setGlobalIntArray", {Str("x"), Str("1,2")}, "argument 'values' was invalid in call to 'setGlobalIntArray': "},
      {"setGlobalFloatArray", {Str("x"), Numbers({1, NAN})}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.function);
    const std::string thrown = Thrown([&] { Shader(row.function, row.args); });
    if (*row.thrown == '\0') {
      EXPECT_EQ(thrown, "");
    } else {
      // Searching backwards from position 0 can only match at the start, so this is a prefix test.
      // Whatever detail follows the listed text is left unchecked.
      EXPECT_EQ(thrown.rfind(row.thrown, 0), 0u) << thrown;
    }
  }
  // Only the integer table can show that nothing was stored, because the last row does put "x"
  // into the float table.
  EXPECT_LT(GetGlobalShaderValues().ints.Find("x"), 0);
  // The last row stored: NaN is a float like any other.
  EXPECT_TRUE(std::isnan(Elements(Shader("getGlobalFloatArray", {Str("x")}))[1]));
}

TEST_F(GlobalObjectsTest, TextureFiltersAndAddressingFollowTheirFields) {
  Texture& t = AddTexture(40);
  const ztval id = N(40);
  Tex("setFilter", {id, MakeBoolValue(true)});
  EXPECT_EQ(Tex("getFilter", {id}), MakeBoolValue(true));
  // getMipFilter reads min_filter, which setFilter has just set to 1 along with mag_filter.
  EXPECT_EQ(Number(Tex("getMipFilter", {id})), 1);
  Tex("setMipFilter", {id, N(0)});
  EXPECT_EQ(Tex("getFilter", {id}), MakeBoolValue(true)) << "only the minification filter changed";
  EXPECT_EQ(t.sampler.min_filter, 0);
  Tex("setFilter", {id, MakeBoolValue(false)});
  EXPECT_EQ(std::vector<int32_t>({t.sampler.mag_filter, t.sampler.min_filter}), std::vector<int32_t>({0, 0}));
  EXPECT_EQ(t.sampler.mip_filter, 1) << "no function reaches the mipmap filter";

  Tex("setRepeat", {id, MakeBoolValue(false)});
  EXPECT_EQ(Tex("getRepeat", {id}), MakeBoolValue(false));
  // The stored sense is the reverse of the argument: not repeating is 1 in both directions.
  EXPECT_EQ(std::vector<int32_t>({t.sampler.address_u, t.sampler.address_v}), std::vector<int32_t>({1, 1}));
  Tex("setRepeat", {id, MakeBoolValue(true)});
  EXPECT_EQ(Tex("getRepeat", {id}), MakeBoolValue(true));
}

TEST_F(GlobalObjectsTest, TextureNumbersRoundTripAndOnlyChangesRaiseTheirBits) {
  Texture& t = AddTexture(41);
  const ztval id = N(41);
  // Each value has to differ from what the record holds before its row, since the first call must
  // count as a change. 1e40 is beyond the float range and becomes infinity, while -1 for
  // setMipEnable comes back as it was given.
  const struct {
    const char* setter;
    const char* getter;
    double value, read_back;
    uint32_t bit;
  } rows[] = {
      {"setMipBias", "getMipBias", 0.1, 0.10000000149011612, SamplerBit::kMipBias},
      {"setMinMip", "getMinMip", 2.5, 2.5, SamplerBit::kMinMip},
      {"setMaxMip", "getMaxMip", 1e40, INFINITY, SamplerBit::kMaxMip},
      {"setMaxAniso", "getMaxAniso", 8, 8, SamplerBit::kMaxAniso},
      {"setMipEnable", "getMipEnable", -1, -1, SamplerBit::kMipEnable},
      {"setMipFilter", "getMipFilter", 2, 2, SamplerBit::kMinFilter},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.setter);
    t.sampler.dirty = 0;
    Tex(row.setter, {id, N(row.value)});
    EXPECT_EQ(Number(Tex(row.getter, {id})), row.read_back);
    EXPECT_EQ(t.sampler.dirty, row.bit);
    t.sampler.dirty = 0;
    // The second call compares the converted value: 0.1 is rounded to float before it is compared
    // with the stored float, otherwise it would differ every time.
    Tex(row.setter, {id, N(row.value)});
    EXPECT_EQ(t.sampler.dirty, 0u) << "an equal value changes nothing";
  }
  // Floats compare as floats: -0 over +0 is no change, NaN always is.
  t.sampler.mip_bias = 0.0f;
  t.sampler.dirty = 0;
  Tex("setMipBias", {id, N(-0.0)});
  EXPECT_EQ(t.sampler.dirty, 0u);
  // The sign shows that the setter skipped the write itself and did not merely leave the bit
  // clear.
  EXPECT_FALSE(std::signbit(t.sampler.mip_bias));
  // This call only puts a NaN in place. The bits are then cleared, so the next call tests NaN
  // against NaN.
  Tex("setMipBias", {id, N(NAN)});
  t.sampler.dirty = 0;
  Tex("setMipBias", {id, N(NAN)});
  EXPECT_EQ(t.sampler.dirty, SamplerBit::kMipBias);
  // setFilter sets two bits, once.
  t.sampler.dirty = 0;
  Tex("setFilter", {id, MakeBoolValue(false)});
  EXPECT_EQ(t.sampler.dirty, SamplerBit::kMagFilter | SamplerBit::kMinFilter);
}

TEST_F(GlobalObjectsTest, TexturesWithoutTheirOwnObjectAreNotFound) {
  TextureSlot empty;
  // Id 42 has a table entry but no texture at all, so an entry alone is not enough to be found.
  TextureTable_Insert(42, empty, nullptr);
  TextureSlot lent;
  // Id 44 only points at the record owned by id 43, and the substituted mark tells the lookup that
  // the texture is not its own.
  lent.texture = &AddTexture(43);  // a placeholder's texture standing in
  lent.substituted = 1;
  TextureTable_Insert(44, lent, nullptr);
  const struct {
    std::vector<ztval> args;
    const char* function;
    const char* thrown;
  } rows[] = {
      {{N(-1)}, "getFilter", "Error: Texture with ID -1 not found!"},
      {{N(-1), N(1)}, "setMipBias", "Error: Texture with ID -1 not found!"},
      {{N(42)}, "getRepeat", "Error: Texture with ID 42 not found!"},
      {{N(44), MakeBoolValue(false)}, "setRepeat", "Error: Texture with ID 44 not found!"},
      {{}, "getMaxAniso", "at least 1 argument required in call to 'getMaxAniso', got 0"},
      {{N(43)}, "setMaxMip", "at least 2 arguments required in call to 'setMaxMip', got 1"},
      {{Str("x"), N(1)}, "setMinMip", "argument 'texture' was invalid in call to 'setMinMip': "},
      {{N(43), Str("x")}, "setMaxAniso", "argument 'maxAniso' was invalid in call to 'setMaxAniso': "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.function);
    const std::string thrown = Thrown([&] { Tex(row.function, row.args); });
    EXPECT_EQ(thrown.rfind(row.thrown, 0), 0u) << thrown;
  }
  // Had setRepeat on id 44 reached the shared record, address_u would now be 1.
  EXPECT_EQ(Texture_Find(43)->texture->sampler.address_u, 0) << "the lent texture kept its settings";
}

// Every function of both objects with hostile words in every position: only the documented texts come
// back, and a million-element list is stored whole.
TEST_F(GlobalObjectsTest, HostileArgumentsRaiseOnlyTheirOwnTexts) {
  // Id 45 is registered so that calls given 45 get past the lookup and reach the handling of the
  // second argument.
  AddTexture(45);
  const TextPattern allowed(
      "argument '\\w+' was invalid in call to '\\w+': .*|Error: Texture with ID -?\\d+ not found!|"
      // setGlobalTexture converts its value itself, so the converter's own texts come through.
      "Error: (I32 argument is \\w+|unable to convert string \".*\" to integer)|"
      "at least \\d arguments? required in call to '\\w+', got \\d");
  auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  };
  const std::vector<ztval> values = {N(NAN), N(INFINITY), N(-INFINITY), N(-0.0), N(1e300), MakeInt32Value(INT32_MIN),
                                     N(45), Str("text"), Str("45"), kUndefinedValue, kNullValue,
                                     Numbers({NAN, INFINITY}), Numbers({}), MakeBoolValue(true)};
  int calls = 0;
  for (const auto& [object, family] : {std::pair{shader_, &kShaderObjectFamily}, std::pair{texture_, &kTextureObjectFamily}}) {
    for (const Builtin& row : family->builtins) {
      for (const ztval v : values) {
        // Each value is tried alone, after a valid texture id, after a name, and in three
        // positions at once, which covers too few arguments, a bad second argument and one more
        // than the setters need.
        for (const std::vector<ztval>& args : {std::vector<ztval>{v}, std::vector<ztval>{N(45), v},
                                               std::vector<ztval>{Str("n"), v}, std::vector<ztval>{v, v, v}}) {
          ++calls;
          const std::string thrown = trimmed(Thrown([&] { Call(object, row.name, args); }));
          if (!thrown.empty() && !allowed.MatchesWhole(thrown)) ADD_FAILURE() << row.name << ": " << thrown;
        }
      }
    }
  }
  // 10 shader and 16 texture functions, 14 values and 4 argument lists make 1456 calls. A function
  // added to or dropped from either family changes the first factor.
  EXPECT_EQ(calls, 26 * 14 * 4);
  std::vector<double> big(1'000'000);
  // The values run from -2 to 2 over and over. They are exact both as floats and as integers, so
  // one list can be compared against both tables.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<double>(i % 5) - 2.0;
  Shader("setGlobalFloatArray", {Str("big"), Numbers(big)});
  Shader("setGlobalIntArray", {Str("big"), Numbers(big)});
  EXPECT_EQ(Elements(Shader("getGlobalFloatArray", {Str("big")})), big);
  EXPECT_EQ(Elements(Shader("getGlobalIntArray", {Str("big")})), big);
}

}  // namespace
}  // namespace zt::testing

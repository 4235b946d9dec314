// The gpu_ builtins called as scripts call them: the translation of blend factors and equations, the
// array-or-list forms and their errors, the sampler slots, the state as a ds_map, depth, scissor and culling.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "gfx/gfx.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/render_world.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "stdlib/ds_structures.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

// Calls the gpu_ builtins by name with boxed script arguments and checks the result from two
// sides: in the records behind them, GetGPUState and the sampler slots of GetRenderWorld, and
// through the matching getter builtins. The fixture starts a script VM and registers the GPU state
// family for each test, then shuts the VM down. Tests that look for needless writes clear the
// dirty bits, call a setter and see which bits came back. The log sink collects levels and texts,
// which is how refused values that raise no error are observed.
class Lines : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.push_back({m.level, std::string(m.text, m.length)}); }
  void Flush() override {}
  std::vector<std::pair<int32_t, std::string>> lines;
};

class GpuStateBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    // Call finds builtins by name, so the family has to be registered before a test body runs.
    RegisterBuiltinFamily(kGPUStateFamily);
  }
  void TearDown() override { ShutdownScriptVM(true); }

  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return testing::CallBuiltin(name, std::move(args));
  }
  static std::vector<ztval> Ints(const std::vector<int32_t>& values) {
    std::vector<ztval> words;
    for (int32_t v : values) words.push_back(MakeInt32Value(v));
    return words;
  }
  static ztval Array(const std::vector<ztval>& values) {
    return NewZTLArrayFromValues(values.data(), static_cast<int64_t>(values.size()))->ToValue();
  }
  static int32_t Int(const char* name, std::vector<ztval> args = {}) { return ValueToInt32(Call(name, args)); }
  static double Real(const char* name, std::vector<ztval> args = {}) { return ValueToReal(Call(name, args)); }
  static bool Bool(const char* name, std::vector<ztval> args = {}) { return ValueToBool(Call(name, args)); }
  // Turns a script array into doubles so that booleans, integers and reals compare alike: true,
  // 255, 10.5 reads as 1, 255, 10.5. If ValueAsArray gives null, the result is empty and the
  // caller's comparison fails without a crash.
  static std::vector<double> Reals(ztval array) {
    std::vector<double> out;
    QXArray* a = ValueAsArray(array);
    for (uint64_t i = 0; a != nullptr && i < a->length(); ++i) out.push_back(ValueToReal(a->GetElement(i)));
    return out;
  }
  // Holds the text of the error the call raised, and no value if it raised none.
  static std::optional<std::string> Thrown(const char* name, std::vector<ztval> args) {
    return testing::ThrownBy(name, std::move(args));
  }
  static ztval Struct(const std::vector<std::pair<const char*, int32_t>>& fields) {
    QXObjectBase* object = NewPlainObject();
    for (const auto& [name, value] : fields) object->Set(InternName(name), MakeInt32Value(value));
    return MakeObjectValue(object);
  }
  // Clears the change bits but keeps the values, so the bits after a later call tell what that
  // call changed. hash_stale is left alone; a test that watches it resets it itself.
  static void ClearDirty() {
    GetGPUState().dirty = 0;
    for (SamplerState& slot : GetRenderWorld().samplers) slot.dirty = 0;
  }

  // A member, so it is built before SetUp starts the VM and destroyed after TearDown has shut it
  // down.
  RuntimeScope runtime_;
};

TEST_F(GpuStateBuiltins, BlendFactorsAndEquationsTranslateBothWays) {
  // Each factor constant, the code the record stores for it, and back.
  const int32_t stored[] = {0, 1, 2, 3, 4, 5, 8, 9, 6, 7, 10};
  for (int32_t constant = 1; constant <= 11; ++constant) {
    SCOPED_TRACE(constant);
    // The stored code is the constant minus one except for 7 to 10, which become 8, 9, 6 and 7; a
    // plain subtraction would fail on those four.
    Call("gpu_set_blendmode_ext", Ints({constant, constant}));
    EXPECT_EQ(GetGPUState().blend_src, stored[constant - 1]);
    // The two-argument form sets the alpha factors as well. Checking the colour source and the
    // alpha destination covers both arguments in one pass.
    EXPECT_EQ(GetGPUState().alpha_blend_dest, stored[constant - 1]);
    EXPECT_EQ(Int("gpu_get_blendmode_src"), constant);
    EXPECT_EQ(Int("gpu_get_blendmode_destalpha"), constant);
  }
  // Out of range: stored as one, read as bm_one.
  Call("gpu_set_blendmode_ext", Ints({0, 99}));
  EXPECT_EQ(GetGPUState().blend_src, 1);
  EXPECT_EQ(GetGPUState().blend_dest, 1);
  EXPECT_EQ(Int("gpu_get_blendmode_src"), 2);
  // Written straight into the record, past the setter, to test the getter's own fallback for a
  // code that no constant stores.
  GetGPUState().blend_src = 12;
  EXPECT_EQ(Int("gpu_get_blendmode_src"), 2);

  const struct {
    int32_t constant, code, reads;
  } equations[] = {{1, 0, 1}, {2, 2, 2}, {3, 1, 3}, {4, 3, 4}, {5, 4, 5}, {0, 0, 1}, {6, 0, 1}};
  // In the rows, 2 stores code 2 and 3 stores code 1, so codes don't follow the order of the
  // constants. The out-of-range 0 and 6 store code 0 and read back as 1.
  for (const auto& row : equations) {
    SCOPED_TRACE(row.constant);
    Call("gpu_set_blendequation", Ints({row.constant}));
    EXPECT_EQ(GetGPUState().blend_equation, row.code);
    EXPECT_EQ(GetGPUState().alpha_blend_equation, row.code);
    EXPECT_EQ(Int("gpu_get_blendequation"), row.reads);
  }
  Call("gpu_set_blendequation_sepalpha", Ints({3, 4}));
  EXPECT_EQ(Reals(Call("gpu_get_blendequation_sepalpha")), (std::vector<double>{3, 4}));
}

TEST_F(GpuStateBuiltins, PresetsAreRecognisedFromTheFourFactorsOnly) {
  Call("gpu_set_blendmode_ext", Ints({5, 6}));  // source alpha, one minus source alpha
  EXPECT_EQ(Int("gpu_get_blendmode"), 0);
  // The colour factors are the same as before and just the alpha destination differs, 2 in place
  // of 6, which is enough for -1.
  Call("gpu_set_blendmode_ext_sepalpha", Ints({5, 6, 5, 2}));
  EXPECT_EQ(Int("gpu_get_blendmode"), -1);
  EXPECT_EQ(Reals(Call("gpu_get_blendmode_ext_sepalpha")), (std::vector<double>{5, 6, 5, 2}));
  const struct {
    int32_t mode, recognised;
  } presets[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, -1}, {5, 1}, {42, 0}};
  // Mode 4 leaves factors that match no preset. Mode 5 reads back as 1 because the factors alone
  // are compared, and the unknown 42 ends up as mode 0.
  for (const auto& row : presets) {
    SCOPED_TRACE(row.mode);
    Call("gpu_set_blendmode", Ints({row.mode}));
    EXPECT_EQ(Int("gpu_get_blendmode"), row.recognised);
  }
}

TEST_F(GpuStateBuiltins, ArrayAndListFormsAgreeAndOtherShapesRaise) {
  // Element 0 is the lowest bit, so 1, 0, 1, 0 gives 1 + 4 = 5.
  Call("gpu_set_colourwriteenable", {Array(Ints({1, 0, 1, 0}))});
  EXPECT_EQ(GetGPUState().colour_write_mask, 5u);
  EXPECT_EQ(Reals(Call("gpu_get_colorwriteenable")), (std::vector<double>{1, 0, 1, 0}));
  // A non-zero value sets one bit whatever its size: 0, 7, 0, 1 gives 2 + 8 = 0xA.
  Call("gpu_set_colorwriteenable", Ints({0, 7, 0, 1}));
  EXPECT_EQ(GetGPUState().colour_write_mask, 0xAu);

  Call("gpu_set_blendmode_ext", {Array(Ints({3, 4}))});
  // A copy, since GetGPUState returns a reference that the next calls would change.
  const GPUState from_array = GetGPUState();
  // Other factors in between, so that the list form can't pass on what the array form left behind.
  Call("gpu_set_blendmode_ext", Ints({1, 1}));
  Call("gpu_set_blendmode_ext", Ints({3, 4}));
  EXPECT_EQ(GetGPUState().blend_src, from_array.blend_src);
  EXPECT_EQ(GetGPUState().blend_dest, from_array.blend_dest);
  EXPECT_EQ(from_array.blend_src, 2);
  EXPECT_EQ(from_array.blend_dest, 3);

  const std::string two = "gpu_set_blendmode_ext() - invalid array (must be 2 values)";
  // A lone number is not taken as a list of one; it gets the same message as too many arguments,
  // none at all, or a null.
  EXPECT_EQ(Thrown("gpu_set_blendmode_ext", Ints({5})), two);
  EXPECT_EQ(Thrown("gpu_set_blendmode_ext", Ints({5, 6, 7})), two);
  EXPECT_EQ(Thrown("gpu_set_blendmode_ext", {}), two);
  EXPECT_EQ(Thrown("gpu_set_blendmode_ext", {kNullValue}), two);
  // The message uses the "colour" spelling although the builtin was called by its "color" name.
  EXPECT_EQ(Thrown("gpu_set_colorwriteenable", Ints({1})),
            "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
  EXPECT_EQ(Thrown("gpu_set_blendmode_ext_sepalpha", Ints({1})),
            "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
  EXPECT_EQ(Thrown("gpu_set_blendequation_sepalpha", Ints({1})),
            "gpu_set_blendequation_sepalpha() - invalid array (must be 2 values)");
  // A short array fails on its missing element, and what was read before it is not applied.
  EXPECT_TRUE(Thrown("gpu_set_blendmode_ext", {Array(Ints({9}))}).has_value());
  // Still code 2, from the constant 3 set earlier; the constant 9 would have stored 6.
  EXPECT_EQ(GetGPUState().blend_src, 2);
}

TEST_F(GpuStateBuiltins, FogTakesFourArgumentsOrOneArrayOfFour) {
  Call("gpu_set_fog", {MakeBoolValue(true), MakeInt32Value(0x0000FF), MakeRealValue(10.5), MakeRealValue(200)});
  // The getter returns the enable flag first, read here as 1, then the colour 0x0000FF as 255,
  // then start and end.
  EXPECT_EQ(Reals(Call("gpu_get_fog")), (std::vector<double>{1, 255, 10.5, 200}));
  // The first call has set the fog bit, so it must be cleared before the repeat can show that
  // equal values set nothing.
  ClearDirty();
  Call("gpu_set_fog", {Array({MakeBoolValue(true), MakeInt32Value(0x0000FF), MakeRealValue(10.5),
                              MakeRealValue(200)})});
  EXPECT_EQ(GetGPUState().dirty, 0u) << "the same fog again changes nothing";
  Call("gpu_set_fog", {Array({MakeBoolValue(false), MakeInt32Value(0x00FF00), MakeRealValue(1), MakeRealValue(2)})});
  // One bit stands for all four fog values, and no other bit may be set with it.
  EXPECT_EQ(GetGPUState().dirty, GPUStateBit::kFog);
  EXPECT_TRUE(GetGPUState().hash_stale);
  EXPECT_EQ(Reals(Call("gpu_get_fog")), (std::vector<double>{0, 0xFF00, 1, 2}));
  EXPECT_EQ(Thrown("gpu_set_fog", {MakeBoolValue(true), MakeInt32Value(1)}),
            "gpu_set_fog() - invalid array (must be 4 values)");
  EXPECT_TRUE(Thrown("gpu_set_fog", {}).has_value()) << "one argument at least";
}

TEST_F(GpuStateBuiltins, SamplerSettersAddressEverySlotOrOneValidId) {
  const std::shared_ptr<Lines> sink = std::make_shared<Lines>();
  log::GetDefaultLogger()->AddSink(sink);
  const int32_t threshold = log::GetDefaultLogger()->threshold();
  // The refusal is logged at level 5, so the threshold is set to 5 for these calls and restored
  // straight after.
  log::GetDefaultLogger()->set_threshold(5);
  ClearDirty();
  // 0 and 17 are the nearest values outside 1 to 16. Two values through two setters make the four
  // lines expected below.
  for (int32_t refused : {0, 17}) {
    Call("gpu_set_tex_max_aniso", Ints({refused}));
    Call("gpu_set_tex_max_aniso_ext", Ints({3, refused}));
  }
  log::GetDefaultLogger()->set_threshold(threshold);
  for (const SamplerState& slot : GetRenderWorld().samplers) EXPECT_EQ(slot.dirty, 0u);
  ASSERT_EQ(sink->lines.size(), 4u);
  EXPECT_EQ(sink->lines[0], (std::pair<int32_t, std::string>{5, "gpu_set_tex_max_aniso() - value must be between 1 and 16"}));
  // The last line comes from the _ext setter with 17, yet it names the builtin without _ext.
  EXPECT_EQ(sink->lines[3], sink->lines[0]);

  Call("gpu_set_tex_max_aniso", Ints({16}));
  for (const SamplerState& slot : GetRenderWorld().samplers) EXPECT_EQ(slot.max_aniso, 16);
  EXPECT_EQ(Real("gpu_get_tex_max_aniso_ext", Ints({15})), 16);

  ClearDirty();
  // 16 and -1 are the neighbours of the valid slots 0 to 15.
  for (int32_t id : {16, -1}) {
    Call("gpu_set_tex_filter_ext", {MakeInt32Value(id), MakeBoolValue(false)});
    Call("gpu_set_tex_mip_bias_ext", {MakeInt32Value(id), MakeRealValue(2)});
  }
  for (const SamplerState& slot : GetRenderWorld().samplers) EXPECT_EQ(slot.dirty, 0u);
  // For a slot that does not exist the numeric getters answer -1 and the repeat getter answers
  // false, without raising.
  EXPECT_EQ(Real("gpu_get_tex_mip_bias_ext", Ints({16})), -1);
  EXPECT_EQ(Real("gpu_get_tex_max_mip_ext", Ints({-1})), -1);
  EXPECT_EQ(Call("gpu_get_texrepeat_ext", Ints({16})), MakeBoolValue(false));

  Call("gpu_set_texrepeat", {MakeBoolValue(false)});
  EXPECT_FALSE(Bool("gpu_get_texrepeat"));
  // Repeat off is stored as address mode 1, in both directions and in every slot.
  for (const SamplerState& slot : GetRenderWorld().samplers) {
    EXPECT_EQ(slot.address_u, 1);
    EXPECT_EQ(slot.address_v, 1);
  }
  // Turns repeat on for slot 4 alone; slot 5 must keep the setting that was given to all of them.
  Call("gpu_set_tex_repeat_ext", {MakeInt32Value(4), MakeBoolValue(true)});
  EXPECT_TRUE(Bool("gpu_get_tex_repeat_ext", Ints({4})));
  EXPECT_FALSE(Bool("gpu_get_tex_repeat_ext", Ints({5})));

  Call("gpu_set_texfilter_ext", {MakeInt32Value(2), MakeBoolValue(false)});
  EXPECT_EQ(GetRenderWorld().samplers[2].min_filter, 0);
  EXPECT_FALSE(Bool("gpu_get_texfilter_ext", Ints({2})));
  // The getters without a slot id read slot 0, so changing that slot alone is enough.
  GetRenderWorld().samplers[0].mag_filter = 2;  // anisotropic reads as not linear
  EXPECT_FALSE(Bool("gpu_get_tex_filter"));

  Call("gpu_set_tex_mip_bias_ext", {MakeInt32Value(7), MakeRealValue(-1.25)});
  Call("gpu_set_tex_min_mip", {MakeRealValue(0.1)});
  Call("gpu_set_tex_mip_enable_ext", Ints({9, 0}));
  Call("gpu_set_tex_mip_filter", Ints({0}));
  EXPECT_EQ(Real("gpu_get_tex_mip_bias_ext", Ints({7})), -1.25);
  // Slot 7 was given -1.25, while slot 0, which this getter reads, keeps 0.
  EXPECT_EQ(Real("gpu_get_tex_mip_bias"), 0);
  // The record holds a float, so the value read back is 0.1f widened to double, which is not equal
  // to the double 0.1.
  EXPECT_EQ(Real("gpu_get_tex_min_mip_ext", Ints({15})), static_cast<double>(0.1f));
  EXPECT_EQ(Real("gpu_get_tex_mip_enable_ext", Ints({9})), 0);
  EXPECT_EQ(Real("gpu_get_tex_mip_enable"), 2);
  EXPECT_EQ(Int("gpu_get_tex_mip_filter_ext", Ints({11})), 0);
}

// The keys in the map's iteration order.
std::vector<std::string> MapKeys(const CDS_Map* map) {
  std::vector<std::string> keys;
  map->ForEach([&](const DSMapEntry& e) { keys.emplace_back(ValueToString(e.key)->view()); });
  return keys;
}

TEST_F(GpuStateBuiltins, TheStateMapHoldsTheRecordAndGoesBackUnchanged) {
  // The keys in the order gpu_get_state inserts them. A map's iteration order is bucket by bucket, then by
  // insertion: a map of the same size filled in the golden order must iterate exactly as the state map does.
  std::ifstream golden(std::string(ZT_TEST_DATA_DIR) + "/gpu_state_keys.txt");
  std::vector<std::string> golden_order;
  for (std::string line; std::getline(golden, line);) golden_order.push_back(line);
  // The set drops repeated lines, so this asks for 181 distinct keys. A file that can't be opened
  // gives 0 and ends the test here.
  ASSERT_EQ(std::set<std::string>(golden_order.begin(), golden_order.end()).size(), 181u);
  CDS_Map* reference = NewDSMapSized(0);
  // Keeps the map reachable for the garbage collector while the calls below allocate.
  const ScopedValueRoot keep_reference(MakeTaggedNativeValue(reference));
  // Only the placing of the keys is compared, so undefined will do for every value.
  for (const std::string& key : golden_order) reference->SetValue(std::string_view(key), kUndefinedValue);

  // Values unlike the defaults, to show that the map takes sampler 3 from the right slot and
  // carries a mask with its top bit set. 0.5 is exact as a float, so it can be compared for
  // equality below.
  GetRenderWorld().samplers[3].mip_bias = 0.5f;
  GetGPUState().stencil_read_mask = 0xF0F0F0F0;
  const ztval handle = Call("gpu_get_state");
  const ScopedValueRoot keep(handle);
  CDS_Map* map = ValueToDSMap(handle);
  EXPECT_EQ(map->Size(), 181);
  // Keys are visited bucket by bucket, so the two orders can be compared only if both maps have
  // the same number of buckets.
  ASSERT_EQ(map->bucket_count(), reference->bucket_count());
  EXPECT_EQ(MapKeys(map), MapKeys(reference));
  EXPECT_EQ(*map->FindValue("mipbias3"), MakeRealValue(0.5));
  EXPECT_EQ(*map->FindValue("srcblend"), MakeInt32Value(4)) << "factors as stored codes";
  EXPECT_EQ(*map->FindValue("blendenable"), MakeBoolValue(true));
  // Script integers are signed, so this mask appears as a negative number in the map.
  EXPECT_EQ(*map->FindValue("stencilreadmask"), MakeInt32Value(static_cast<int32_t>(0xF0F0F0F0)));

  ClearDirty();
  GetGPUState().hash_stale = false;
  // Each entry equals what the record already holds, so writing the map back must set no dirty bit
  // and leave the hash valid.
  Call("gpu_set_state", {handle});
  EXPECT_EQ(GetGPUState().dirty, 0u);
  EXPECT_FALSE(GetGPUState().hash_stale);
  for (const SamplerState& slot : GetRenderWorld().samplers) EXPECT_EQ(slot.dirty, 0u);

  map->SetValue(std::string_view("mipbias3"), MakeRealValue(-2));
  // The map carries stored codes, so 9 goes into blend_src as it is; passed to
  // gpu_set_blendmode_ext as a constant it would be stored as 6.
  map->SetValue(std::string_view("srcblend"), MakeInt32Value(9));
  Call("gpu_set_state", {handle});
  for (uint32_t i = 0; i < kSamplerSlotCount; ++i) {
    // The number at the end of the key picks the slot. The other 15 slots, and the other fields of
    // slot 3, are written with equal values and stay unmarked.
    EXPECT_EQ(GetRenderWorld().samplers[i].dirty, i == 3 ? SamplerBit::kMipBias : 0u) << i;
  }
  EXPECT_EQ(GetRenderWorld().samplers[3].mip_bias, -2.0f);
  EXPECT_EQ(GetGPUState().dirty, GPUStateBit::kBlendSrc);
  EXPECT_EQ(GetGPUState().blend_src, 9);
  EXPECT_EQ(GetGPUState().alpha_blend_src, 4) << "only the colour factor";
}

TEST_F(GpuStateBuiltins, StateMapKeysOutsideTheRecord) {
  CDS_Map* fog = NewDSMapSized(0);
  const ztval fog_handle = MakeTaggedNativeValue(fog);
  const ScopedValueRoot keep_fog(fog_handle);
  fog->SetValue(std::string_view("fogenable"), MakeBoolValue(true));
  fog->SetValue(std::string_view("sepalphaenable"), MakeBoolValue(true));
  fog->SetValue(std::string_view("nosuchkey"), MakeInt32Value(3));
  ClearDirty();
  // The map's two enable keys are passed over just like the unknown one: no error, no dirty bit,
  // and fog stays off.
  Call("gpu_set_state", {fog_handle});
  EXPECT_EQ(GetGPUState().dirty, 0u);
  EXPECT_FALSE(GetGPUState().fog_enable);

  // A sampler key without a number names slot 0; one past slot 15 raises after what came before it.
  CDS_Map* bad = NewDSMapSized(0);
  const ztval bad_handle = MakeTaggedNativeValue(bad);
  const ScopedValueRoot keep_bad(bad_handle);
  bad->SetValue(std::string_view("maxaniso"), MakeInt32Value(8));
  bad->SetValue(std::string_view("zfunc"), MakeInt32Value(2));
  bad->SetValue(std::string_view("magfilter16"), MakeInt32Value(0));
  // Which good keys come before the bad one depends on the map's iteration order, so the test
  // walks the map itself and records what lies ahead of magfilter16.
  bool before_bad = true, zfunc_before = false, aniso_before = false;
  bad->ForEach([&](const DSMapEntry& e) {
    const std::string key(ValueToString(e.key)->view());
    if (key == "magfilter16") before_bad = false;
    if (key == "zfunc") zfunc_before = before_bad;
    if (key == "maxaniso") aniso_before = before_bad;
  });
  EXPECT_EQ(Thrown("gpu_set_state", {bad_handle}), "Invalid sampler index");
  // A key visited before the bad one must have been applied and one after it must not: zfunc is
  // then 2 or still 4, and slot 0's anisotropy 8 or still 1.
  EXPECT_EQ(GetGPUState().z_func, zfunc_before ? 2 : 4);
  EXPECT_EQ(GetRenderWorld().samplers[0].max_aniso, aniso_before ? 8 : 1);
  // Shows that the unnumbered key went to slot 0 and not to every slot.
  EXPECT_EQ(GetRenderWorld().samplers[1].max_aniso, 1);

  EXPECT_TRUE(Thrown("gpu_set_state", {MakeInt32Value(3)}).has_value());
}

TEST_F(GpuStateBuiltins, DepthScissorCullingAndTheStacks) {
  Call("gpu_set_depth", {MakeRealValue(20000)});
  EXPECT_EQ(Real("gpu_get_depth"), 20000);

  Call("gpu_set_scissor", {Struct({{"x", 10}, {"y", 20}, {"w", 30}, {"h", 40}})});
  const auto scissor = [] {
    QXObjectBase* s = ValueAsObject(Call("gpu_get_scissor"));
    std::vector<int32_t> out;
    for (const char* name : {"x", "y", "w", "h"}) out.push_back(ValueToInt32(s->Get(InternName(name))));
    return out;
  };
  EXPECT_EQ(scissor(), (std::vector<int32_t>{10, 20, 30, 40}));
  EXPECT_NE(RenderDirtyFlags() & RenderDirty::kScissor, 0u);
  // A struct without h and a list of three numbers both leave the rectangle as it was, so 10, 20,
  // 30, 40 is expected again.
  Call("gpu_set_scissor", {Struct({{"x", 1}, {"y", 2}, {"w", 3}})});
  Call("gpu_set_scissor", Ints({1, 2, 3}));
  EXPECT_EQ(scissor(), (std::vector<int32_t>{10, 20, 30, 40}));
  Call("gpu_set_scissor", Ints({5, 6, 7, 8}));
  EXPECT_EQ(scissor(), (std::vector<int32_t>{5, 6, 7, 8}));

  EXPECT_TRUE(Bool("gpu_get_sprite_cull"));
  Call("gpu_set_sprite_cull", {MakeBoolValue(false)});
  EXPECT_FALSE(Bool("gpu_get_sprite_cull"));

  Call("gpu_push_state");
  Call("gpu_set_zfunc", Ints({7}));
  // Changed between push and pop to show that the saved state covers the sampler slots as well as
  // the record; slot 12 stands for the slots beyond 0.
  Call("gpu_set_tex_mip_bias", {MakeRealValue(3)});
  Call("gpu_pop_state");
  EXPECT_EQ(Int("gpu_get_zfunc"), 4);
  EXPECT_EQ(Real("gpu_get_tex_mip_bias_ext", Ints({12})), 0);
  Call("gpu_pop_state");  // an empty stack: nothing
  EXPECT_EQ(Int("gpu_get_zfunc"), 4);
}

TEST_F(GpuStateBuiltins, ConversionErrorsNameTheArgument) {
  const auto thrown = Thrown("gpu_set_stencil_ref", {MakeStringValue(QXString::FromStdString("x"))});
  ASSERT_TRUE(thrown.has_value());
  // Looks for the argument's name alone, so the test does not depend on the rest of the wording.
  EXPECT_NE(thrown->find("ref"), std::string::npos) << *thrown;
  // The bad value is the third of four, so the error must name start and not the arguments before
  // it.
  const auto fog = Thrown("gpu_set_fog", {MakeBoolValue(true), MakeInt32Value(1), MakeStringValue(QXString::FromStdString("x")), MakeRealValue(1)});
  ASSERT_TRUE(fog.has_value());
  EXPECT_NE(fog->find("start"), std::string::npos) << *fog;
  EXPECT_TRUE(Thrown("gpu_set_zfunc", {}).has_value());
}

}  // namespace
}  // namespace zt

// ZT3D_Material as scripts use it: construction, every getter's starting value, the blend rules, the raw
// methods' two argument forms, shader and texture selection, clone and destroy, hostile arguments, and a
// flood of materials made and dropped.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "draw/draw.h"
#include "gfx/render_state.h"
#include "gfx/shader_program.h"
#include "gfx/texture_table.h"
#include "scene3d_test_support.h"
#include "support/text_pattern.h"

namespace zt::testing {
namespace {

// Collects log texts in memory so tests can count or compare them. Each message is copied by its
// length, because the sink keeps the text after the Log call has returned.
class LogLines : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.emplace_back(m.text, m.length); }
  void Flush() override {}
  std::vector<std::string> lines;
};

// The shader table the draw services show: shader 5 only, with this program.
ShaderProgram* g_shader_five = nullptr;

// Fixture for tests that drive ZT3D_Material through its script methods and then look at the pool
// record behind the object. It has shader 5 in the draw services and a sink that catches the
// notices.
class MaterialClassTest : public Scene3DTest {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();
    // The static local adds the sink on the first SetUp of the process and not again. Adding one
    // per test would leave several sinks on the default logger, so log_ just points at the shared
    // one.
    static const std::shared_ptr<LogLines> sink = [] {
      auto made = std::make_shared<LogLines>();
      log::GetDefaultLogger()->AddSink(made);
      return made;
    }();
    log_ = sink.get();
    // The sink outlives a single test, so lines left by an earlier one must go before
    // Deprecations() counts.
    log_->lines.clear();
    CreateDefaultShader(0, 0, 64, 64, false);
    program_ = CreateShaderProgram(nullptr, "v", 0, kShaderFormatWGSL, nullptr, "f", 0, kShaderFormatWGSL, {}, {});
    g_shader_five = program_.get();
    DrawServices& services = GetDrawServices();
    // These callbacks capture nothing, so they reach the fixture's program through g_shader_five.
    // Index 5 is the one that exists.
    services.shader_exists = [](int32_t index) { return index == 5; };
    services.shader_program = [](int32_t index) { return index == 5 ? g_shader_five : nullptr; };
  }
  // The global is cleared first because program_ dies with the fixture. From here the
  // shader_program callback answers null for 5 instead of a pointer that is about to dangle.
  void TearDown() override {
    g_shader_five = nullptr;
    Scene3DTest::TearDown();
  }
  // Goes from the script object through its handle to the pool's record, which lets a test check
  // fields that have no getter. The object must be a material with a live slot. The reference is
  // to the shared record, not to a copy.
  Material& RecordOf(ztval object) {
    return *GetMaterialPool().Resolve(TaggedCast<ZT3D_Material>(ValueAsObject(object))->handle.value());
  }
  // Counts the notices caught since SetUp cleared the sink; tests compare totals before and after
  // a call.
  int Deprecations() const {
    int n = 0;
    for (const std::string& line : log_->lines) n += line.starts_with("Deprecated: ") ? 1 : 0;
    return n;
  }

  LogLines* log_ = nullptr;
  std::unique_ptr<ShaderProgram> program_;
};

TEST_F(MaterialClassTest, ConstructionNeedsANameAndStartsFromTheConstructionState) {
  // The name is required, so a call with no arguments must fail before a material exists.
  EXPECT_EQ(Thrown([&] { NewMaterial(std::vector<ztval>{}); }),
            "at least 1 argument required in call to 'constructor', got 0");
  const ztval m = NewMaterial("stone");
  EXPECT_EQ(Text(Call(m, "getName")), "stone");
  struct Getter {
    const char* name;
    double want;
  };
  // Starting values as scripts read them. The factors 4 and 5, for colour and alpha alike, are
  // what bm_normal sets, which is why getBlendMode reads 0.
  const Getter getters[] = {
      {"getBlendMode", 0},     {"getZTestEnable", 1},   {"getZWriteEnable", 1},      {"getCullMode", 1},
      {"getBlendModeSrc", 4},  {"getBlendModeDest", 5}, {"getBlendModeSrcAlpha", 4}, {"getBlendModeDestAlpha", 5},
      {"getStencilReadMask", -1}, {"getStencilWriteMask", -1}, {"getStencilFunc", 8}, {"getStencilPass", 1},
      {"getZFunc", 4},         {"getBlendEquation", 1}, {"getBlendEnable", 1},       {"getFogEnable", 0},
      {"getAlphaTestEnable", 0}, {"getAlphaTestRef", 0}, {"getStencilEnable", 0},    {"getLightingEnable", 1},
  };
  for (const Getter& g : getters) {
    // The expectation below is shared by the whole table, so the trace names the getter that
    // failed.
    SCOPED_TRACE(g.name);
    EXPECT_EQ(Number(Call(m, g.name)), g.want);
  }
  EXPECT_EQ(Elements(Call(m, "getColorWriteEnable")), (std::vector<double>{1, 1, 1, 1}));
  // No texture has been set, yet the base texture reads as the white texture and not as -1.
  EXPECT_EQ(Number(Call(m, "getTexture", {Str("zt_BaseTexture")})), WhiteTextureId());
  // The default program exists at this point, but the script has not chosen a shader, and
  // getShader reports the choice.
  EXPECT_EQ(Call(m, "getShader"), kUndefinedValue);
  // The name is its text up to the first NUL byte.
  EXPECT_EQ(Text(Call(NewMaterial(std::string_view("a\0b", 3)), "getName")), "a");
}

// The mode is read back from the four blend factors, so modes with equal factors can't be told
// apart, and factors that fit no mode read as -1.
TEST_F(MaterialClassTest, BlendModesPresetsAndTheirReading) {
  struct Case {
    const char* what;
    // Method names with their arguments, called in this order on a fresh material.
    std::vector<std::pair<const char*, std::vector<double>>> calls;
    double mode;
    std::vector<double> factors;  // getBlendModeExtSepAlpha
  };
  // Setting mode 5 gives the factors 4, 1, 4, 1 of mode 1 and so reads as 1. The unknown mode 99
  // is set after mode 1, because a new material already reads 0 and the fallback would not show.
  // setBlendModeExt with 4, 1 has bm_add's colour factors, but the alpha pair stays 4, 5, so no
  // mode fits.
  const Case cases[] = {
      {"bm_add", {{"setBlendMode", {1}}}, 1, {4, 1, 4, 1}},
      {"bm_max", {{"setBlendMode", {2}}}, 2, {4, 3, 4, 3}},
      {"bm_subtract", {{"setBlendMode", {3}}}, 3, {0, 3, 0, 3}},
      {"bm_min reads as none of the modes", {{"setBlendMode", {4}}}, -1, {1, 1, 1, 1}},
      {"bm_reverse_subtract reads as bm_add", {{"setBlendMode", {5}}}, 1, {4, 1, 4, 1}},
      {"an unknown mode is bm_normal", {{"setBlendMode", {1}}, {"setBlendMode", {99}}}, 0, {4, 5, 4, 5}},
      {"setBlendModeExt leaves the alpha factors", {{"setBlendModeExt", {4, 1}}}, -1, {4, 1, 4, 5}},
      {"separate alpha", {{"setBlendModeExtSepAlpha", {0, 3, 0, 3}}}, 3, {0, 3, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new material per case keeps the factors of one case out of the next.
    const ztval m = NewMaterial("m");
    for (const auto& [method, args] : c.calls) {
      std::vector<ztval> words;
      for (double a : args) words.push_back(MakeRealValue(a));
      Call(m, method, words);
    }
    EXPECT_EQ(Number(Call(m, "getBlendMode")), c.mode);
    EXPECT_EQ(Elements(Call(m, "getBlendModeExtSepAlpha")), c.factors);
  }

  const ztval m = NewMaterial("m");
  // The single-equation setter changes the colour equation and leaves alpha at its starting 1,
  // hence the pair 2, 1 below.
  Call(m, "setBlendEquation", {MakeRealValue(2)});  // bm_eq_subtract
  EXPECT_EQ(Number(Call(m, "getBlendEquation")), 2);
  EXPECT_EQ(Elements(Call(m, "getBlendEquationSepAlpha")), (std::vector<double>{2, 1}));
  // The pairs run 1,5 then 2,4 then 3,3 then 4,2 then 5,1, so each constant goes through both the
  // colour and the alpha place.
  for (double constant : {1, 2, 3, 4, 5}) {
    Call(m, "setBlendEquationSepAlpha", {MakeRealValue(constant), MakeRealValue(6 - constant)});
    EXPECT_EQ(Elements(Call(m, "getBlendEquationSepAlpha")), (std::vector<double>{constant, 6 - constant}));
  }
  // Relies on the loop's last round, which left colour constant 5 and alpha constant 1. The record
  // keeps a code of its own, here 4, not the script constant 5.
  EXPECT_EQ(RecordOf(m).renderState.blend_equation, 4);  // bm_eq_max is code 4
}

TEST_F(MaterialClassTest, RawMethodsTakeTheirValuesOneByOneOrAsAnArray) {
  const ztval a = NewMaterial("a");
  const ztval b = NewMaterial("b");
  // One array argument and two separate numbers must end in the same factors.
  Call(a, "setBlendModeExt", {Numbers({2, 3})});
  Call(b, "setBlendModeExt", {MakeRealValue(2), MakeRealValue(3)});
  EXPECT_EQ(Elements(Call(a, "getBlendModeExt")), (std::vector<double>{2, 3}));
  EXPECT_EQ(Elements(Call(b, "getBlendModeExt")), (std::vector<double>{2, 3}));
  Call(a, "setColorWriteEnable", {MakeRealValue(1), MakeRealValue(0), MakeRealValue(1), MakeRealValue(0)});
  EXPECT_EQ(Elements(Call(a, "getColorWriteEnable")), (std::vector<double>{1, 0, 1, 0}));

  struct Case {
    const char* method;
    std::vector<ztval> args;
    std::string thrown;
  };
  // Two different refusals. A wrong number of separate arguments is the class's own TypeError,
  // raised even when the values are strings that would not convert. A single array passes that
  // count, and reading past its end then gives the index error.
  const Case refused[] = {
      {"setBlendModeExt", {MakeRealValue(2)}, "TypeError: setBlendModeExt() - invalid array (must be 2 values)"},
      {"setBlendModeExtSepAlpha", {}, "TypeError: setBlendModeExtSepAlpha() - invalid array (must be 4 values)"},
      {"setBlendEquationSepAlpha", {Str("x"), Str("y"), Str("z")},
       "TypeError: setBlendEquationSepAlpha() - invalid array (must be 2 values)"},
      {"setColorWriteEnable", {MakeRealValue(1)}, "TypeError: setColorWriteEnable() - invalid array (must be 4 values)"},
      {"setBlendModeExt", {Numbers({1})}, "Error: index out of range"},
      {"setColorWriteEnable", {Numbers({1, 1, 1})}, "Error: index out of range"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(Thrown([&] { Call(a, c.method, c.args); }), c.thrown);
  }
  // The factors 2, 3 were set before the refused calls. The one-element array had a valid first
  // value, so this also shows that nothing is stored until both values have been read.
  EXPECT_EQ(Elements(Call(a, "getBlendModeExt")), (std::vector<double>{2, 3})) << "refusals change nothing";

  // An object receiver that is no material.
  const ztval raw = ValueAsObject(a)->Get(InternName("setBlendModeExt"));
  // Two valid numbers, so the receiver is the only thing left to refuse.
  const ztval two[] = {MakeRealValue(1), MakeRealValue(1)};
  // The method is fetched from a material but called with the global object as its receiver, which
  // gets past the call itself and is turned down by the method's own type check.
  EXPECT_EQ(Thrown([&] { JS_Call(MakeObjectValue(GetGlobalObject()), raw, 2, two); }), "TypeError: Not a Material!");
}

TEST_F(MaterialClassTest, ShadersAreChosenByObjectOrByIndexWithItsNotice) {
  const ztval m = NewMaterial("m");
  // Index 5 is the one the draw services know. Choosing a shader by number works but logs one
  // deprecation notice.
  Call(m, "setShader", {MakeRealValue(5)});
  EXPECT_EQ(RecordOf(m).renderState.shader, program_.get());
  EXPECT_EQ(Deprecations(), 1);
  // Undefined goes back to the default program. It logs nothing: the total is 2 after the next
  // call, which adds its own notice.
  Call(m, "setShader", {kUndefinedValue});
  EXPECT_EQ(RecordOf(m).renderState.shader, GetDefaultShader());
  // The same index as an int32 value instead of a real takes the same path, notice included.
  Call(m, "setShader", {MakeInt32Value(5)});
  EXPECT_EQ(RecordOf(m).renderState.shader, program_.get());
  EXPECT_EQ(Deprecations(), 2);

  struct Case {
    const char* what;
    ztval value;
    std::string thrown;
  };
  // Numbers split three ways: -1 is a missing asset, 6 is a plausible index that the table lacks,
  // and -2 or NaN is no reference at all. Strings, bools and arrays are no reference either, even
  // an array that holds 5. An object of another class counts as a missing asset.
  const Case refused[] = {
      {"-1", MakeRealValue(-1), "Error: asset not found"},
      {"an index the table lacks", MakeRealValue(6), "Error: asset not found"},
      {"-2", MakeRealValue(-2), "Error: value was not an asset ref"},
      {"NaN", MakeRealValue(std::nan("")), "Error: value was not an asset ref"},
      {"a string", Str("x"), "Error: value was not an asset ref"},
      {"a bool", MakeBoolValue(true), "Error: value was not an asset ref"},
      {"an array", Numbers({5}), "Error: value was not an asset ref"},
      {"an object that is no shader", m, "Error: asset not found"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    // Taken per case, so the check below does not depend on the order of the rows.
    const int before = Deprecations();
    EXPECT_EQ(Thrown([&] { Call(m, "setShader", {c.value}); }), c.thrown);
    // The notice comes before the table lookup, so index 6 logs it and then fails. The other rows
    // are refused without reaching it.
    EXPECT_EQ(Deprecations(), before + (std::string(c.what) == "an index the table lacks" ? 1 : 0));
    // A refused shader leaves the earlier choice, program 5, in place.
    EXPECT_EQ(RecordOf(m).renderState.shader, program_.get());
  }
}

TEST_F(MaterialClassTest, TexturesCloneAndDestroy) {
  const ztval m = NewMaterial("m");
  Call(m, "setTexture", {Str("t"), MakeRealValue(123456)});  // no such texture: stored as -1
  EXPECT_EQ(Number(Call(m, "getTexture", {Str("t")})), -1);
  Call(m, "setFloatArray", {Str("tint"), Numbers({0.1, 0.2})});
  // The int store sets the alpha mode to 2. The float store that follows moves the name to the
  // float table but does not touch the mode, so the record still says 2 while getIntArray finds
  // nothing.
  Call(m, "setInt", {Str("zt_AlphaMode"), MakeRealValue(2)});
  Call(m, "setFloat", {Str("zt_AlphaMode"), MakeRealValue(0)});
  EXPECT_EQ(RecordOf(m).alphaMode, 2) << "draws stay blended";
  EXPECT_EQ(Elements(Call(m, "getIntArray", {Str("zt_AlphaMode")})), std::vector<double>{});

  const ztval copy = Keep(Call(m, "clone"));
  // Different handles mean that the clone has a pool slot of its own.
  EXPECT_NE(TaggedCast<ZT3D_Material>(ValueAsObject(copy))->handle, TaggedCast<ZT3D_Material>(ValueAsObject(m))->handle);
  // Parameters are stored as floats, so 0.1 comes back as the nearest float widened to double,
  // which is not equal to the double 0.1.
  EXPECT_EQ(Elements(Call(copy, "getFloatArray", {Str("tint")})),
            (std::vector<double>{static_cast<float>(0.1), static_cast<float>(0.2)}));
  // Writing to the clone must not reach the source: the source keeps its two tint values and cull
  // mode 1.
  Call(copy, "setFloat", {Str("tint"), MakeRealValue(9)});
  Call(copy, "setCullMode", {MakeRealValue(2)});
  EXPECT_EQ(Elements(Call(m, "getFloatArray", {Str("tint")})).size(), 2u);
  EXPECT_EQ(Number(Call(m, "getCullMode")), 1);
  EXPECT_EQ(Text(Call(copy, "getName")), "m");

  // destroy resets the shared record: every object of the slot sees it; the object stays usable.
  const ztval same_slot = Keep(MakeObjectValue(NewMaterialObject(TaggedCast<ZT3D_Material>(ValueAsObject(m))->handle)));
  Call(m, "destroy");
  EXPECT_EQ(Text(Call(same_slot, "getName")), "");
  // Destroy leaves the reset state, not the construction state: a new material has the depth test
  // on and cull mode 1, and here both are 0.
  EXPECT_EQ(Number(Call(same_slot, "getZTestEnable")), 0);
  EXPECT_EQ(Number(Call(same_slot, "getCullMode")), 0);
  // The handle still resolves after destroy, so a name set through one object is read through the
  // other.
  Call(m, "setName", {Str("again")});
  EXPECT_EQ(Text(Call(same_slot, "getName")), "again");
}

TEST_F(MaterialClassTest, HostileArgumentsRaiseOnlyTheClassAndConverterTexts) {
  // The complete list of error texts that a script may see from these methods. Texts are matched
  // whole, so a known message with anything extra around it fails as well.
  const TextPattern allowed(
      "(TypeError: (Not a Material!|\\w+\\(\\) - invalid array \\(must be \\d values\\))|"
      "argument '\\w+' was invalid in call to '\\w+': .*|Error: (index out of range|value was not an asset ref|"
      "asset not found|I32 argument is \\w+|unable to convert string \".*\" to (number|integer|bool)|"
      "incorrect type \\(.*\\) expecting a Number \\(QXGF\\)|Not an object!)|"
      "at least \\d arguments? required in call to '\\w+', got \\d|"
      // A receiver that is no object is refused by the call itself, before any method runs.
      "TypeError: unable to access property of \".*\")");
  // Texts end with the line break their report carries.
  auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  };
  std::vector<double> big(1'000'000);
  // The values cycle through -3 to 3. Whole numbers this small are exact as floats, which lets the
  // round trip at the end compare for equality.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<double>(i % 7) - 3.0;
  const double inf = std::numeric_limits<double>::infinity();
  // Numbers that convert badly to integers, a numeric and a non-numeric string, undefined, null,
  // an array of non-finite numbers and an empty array.
  const std::vector<ztval> values = {MakeRealValue(std::nan("")), MakeRealValue(inf),  MakeRealValue(-inf),
                                     MakeRealValue(-0.0),        MakeRealValue(1e300), MakeInt32Value(INT32_MIN),
                                     Str("text"),                Str("12"),            kUndefinedValue,
                                     kNullValue,                 Numbers({NAN, INFINITY}), Numbers({})};
  const ztval m = NewMaterial("m");
  const ztval prototype = ValueAsObject(m)->GetPrototypeOf();
  std::vector<std::string> methods;
  // The names come from the class's own table, so a method added there is tried without touching
  // the loops.
  for (const Builtin& row : kMaterialClassFamily.builtins) {
    if (row.kind == BuiltinKind::Function) methods.push_back(row.name);
  }
  // The fixed count fails when the table gains or loses a function, or if the filter above stops
  // finding them.
  ASSERT_EQ(methods.size(), 66u);
  int calls = 0;
  for (const std::string& method : methods) {
    const ztval f = ValueAsObject(prototype)->Get(InternName(method));
    for (const ztval v : values) {
      // Three argument shapes: the value alone, the value after a parameter name, and four copies
      // for the methods that take up to four raw values.
      for (const std::vector<ztval>& args : {std::vector<ztval>{v}, std::vector<ztval>{Str("p"), v},
                                             std::vector<ztval>{v, v, v, v}}) {
        // The value also serves as the receiver. The same m is used throughout, so later methods
        // meet whatever state earlier calls left.
        for (const ztval self : {m, v}) {
          ++calls;
          const std::string thrown =
              trimmed(Thrown([&] { JS_Call(self, f, static_cast<int32_t>(args.size()), args.data()); }));
          // An empty text means that nothing was raised, which is fine too. A failure is recorded
          // without stopping, so one run reports every offending method.
          if (!thrown.empty() && !allowed.MatchesWhole(thrown)) {
            ADD_FAILURE() << method << ": " << thrown;
          }
        }
      }
    }
  }
  // 66 methods, 12 values, 3 argument shapes and 2 receivers make 4752 calls. The bound catches a
  // loop that silently runs short.
  EXPECT_GT(calls, 4000);
  // A million elements to every method, as its second argument.
  const ztval million = Numbers(big);
  for (const std::string& method : methods) {
    const std::string thrown = trimmed(Thrown([&] { Call(m, method, {Str("big"), million}); }));
    if (!thrown.empty() && !allowed.MatchesWhole(thrown)) ADD_FAILURE() << method << ": " << thrown;
  }
  // Stored again because the loop ran other methods after setFloatArray, and those may have
  // replaced or cleared the entry.
  Call(m, "setFloatArray", {Str("big"), million});
  EXPECT_EQ(Elements(Call(m, "getFloatArray", {Str("big")})), big);
}

TEST_F(MaterialClassTest, MaterialsMadeAndDroppedFrameAfterFrameReuseTheirSlots) {
  QXObjectBase* constructor = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("ZT3D_Material")));
  // One string serves all the constructions, so the loop makes materials and not names.
  const ztval name = Keep(Str("flood"));
  for (int frame = 0; frame < 100; ++frame) {
    // The results are dropped at once, so no script value refers to these materials when the frame
    // ends.
    for (int i = 0; i < 1000; ++i) JS_Construct(constructor, nullptr, 1, &name);
    EndFrame();
  }
  // 100 frames of 1000 make 100,000 materials. Staying within 2000 slots is possible only if
  // dropped ones give their slots back along the way.
  EXPECT_LE(GetMaterialPool().slot_count(), 2000u);
  // Nearly every slot must be free at the end, with room for at most ten still in use.
  EXPECT_GE(GetMaterialPool().free_count(), GetMaterialPool().slot_count() - 10);
}

}  // namespace
}  // namespace zt::testing

// ComputeShader on lavapipe: compilation messages, pipeline constants and workgroup sizes, uniform records
// and the setters' refusals, destroy.
#include <array>
#include <cstring>

#include "files/buffer.h"
#include "gfx/render_state.h"
#include "gpuapi/compute_classes.h"
#include "gpuapi/compute_test_support.h"

namespace zt::testing {
namespace {

// Drives ComputeShader through the calls a script would make, then checks either the exact text
// thrown or the uniform bytes the native object holds. Uniforms are filed by hand: Desc builds a
// descriptor, __addUniform records it, getUniform returns the uniform object, and the setters
// write through that object into groups[group]->uniformBytes[binding]. No test gets as far as
// running a dispatch, so a record may be smaller or larger than the 32 bytes this shader's struct
// U declares.
constexpr const char* kCopyUniforms = R"(struct U { a: vec4f, b: f32, c: f32, d: f32, e: f32 }
@group(0) @binding(0) var<uniform> u: U;
@group(0) @binding(1) var<storage, read_write> out: array<f32>;
@compute @workgroup_size(1) fn main() {
  out[0] = u.a.x; out[1] = u.a.y; out[2] = u.a.z; out[3] = u.a.w;
  out[4] = u.b; out[5] = u.c; out[6] = u.d; out[7] = u.e;
}
)";

class ComputeShaderTest : public ComputeOnDevice {
 protected:
  static ztval Shader(const char* code) { return New("ComputeShader", {Text(code)}); }
  // Builds the descriptor object that __addUniform reads. Offset and size are in bytes within the
  // binding; subtype gives the element type and matters when type is kUniformArray.
  static ztval Desc(const char* name, int group, int binding, int64_t offset, int64_t size, int type,
                    int subtype = kUniformNone) {
    QXObjectBase* d = NewPlainObject();
    // Rooted before the names and texts below are allocated, so a collection among them cannot
    // take the half-filled object.
    const ztval v = Keep(MakeObjectValue(d));
    d->SetOwnValue(InternName("name"), Text(name));
    d->SetOwnValue(InternName("group"), MakeInt32Value(group));
    d->SetOwnValue(InternName("binding"), MakeInt32Value(binding));
    d->SetOwnValue(InternName("offset"), MakeInt64Value(offset));
    d->SetOwnValue(InternName("size"), MakeInt64Value(size));
    d->SetOwnValue(InternName("type"), MakeInt32Value(type));
    d->SetOwnValue(InternName("subtype"), MakeInt32Value(subtype));
    return v;
  }
  // The native object behind a script value, for reading state that scripts cannot see. The
  // pointer stays usable for the whole test because New roots what it constructs.
  static ComputeShader* Native(ztval shader) { return TaggedCast<ComputeShader>(ValueAsObject(shader)); }
  static std::string Property(ztval object, const char* key) {
    return std::string(ValueToString(Get(object, key))->view());
  }
};

TEST_F(ComputeShaderTest, CompilationMessagesCarryWhereTheyPoint) {
  const ztval broken = Shader("@compute @workgroup_size(1) fn main() {\n  let x = ;\n}\n");
  EXPECT_FALSE(ValueToBool(Get(broken, "isCompiled")));
  const ztval messages = Call(broken, "getCompilationInfo");
  QXArray* list = ValueAsArray(messages);
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->length(), 1u);
  const ztval first = list->GetElement(0);
  EXPECT_EQ(Property(first, "type"), "error");
  EXPECT_FALSE(Property(first, "message").empty());
  EXPECT_EQ(ValueToInt64(Get(first, "lineNumber")), 2);
  EXPECT_EQ(ValueToInt64(Get(first, "linePosition")), 11);
  // The same array each time.
  EXPECT_EQ(Call(broken, "getCompilationInfo"), messages);
  EXPECT_EQ(Thrown([&] { Call(broken, "getUniform", {Text("u")}); }), "ComputeShader is not compiled!");
  EXPECT_EQ(Thrown([&] { Get(broken, "workgroupSizeX"); }), "ComputeShader is not compiled!");

  const ztval warned = Shader("@compute @workgroup_size(1) fn main() {\n  return;\n  var x = 1;\n}\n");
  EXPECT_TRUE(ValueToBool(Get(warned, "isCompiled")));
  QXArray* warnings = ValueAsArray(Call(warned, "getCompilationInfo"));
  ASSERT_NE(warnings, nullptr);
  ASSERT_GE(warnings->length(), 1u);
  EXPECT_EQ(Property(warnings->GetElement(0), "type"), "warning");
  EXPECT_EQ(ValueToInt64(Get(warnings->GetElement(0), "lineNumber")), 3);
  EXPECT_EQ(ValueToInt64(Get(warnings->GetElement(0), "linePosition")), 3);
}

TEST_F(ComputeShaderTest, ConstantsAndWorkgroupSizes) {
  // Constants are the third argument, after the entry point's name. A number there is refused as
  // no object.
  EXPECT_EQ(Thrown([&] { New("ComputeShader", {Text("fn main() {}"), Text("main"), Real(5)}); }), "expected object");
  // WGSL lets trailing sizes be left out, and each one left out is 1, so z reads 1 here.
  const ztval sized = Shader("@compute @workgroup_size(8, 4) fn main() {}");
  EXPECT_EQ(ValueToInt32(Get(sized, "workgroupSizeX")), 8);
  EXPECT_EQ(ValueToInt32(Get(sized, "workgroupSizeY")), 4);
  EXPECT_EQ(ValueToInt32(Get(sized, "workgroupSizeZ")), 1);
  // An override takes the pipeline constant given for it, else its default.
  const char* overridden = "override width: u32 = 16;\n@compute @workgroup_size(width, 2, 3) fn run() {}";
  QXObjectBase* constants = NewPlainObject();
  const ztval constants_value = Keep(MakeObjectValue(constants));
  constants->SetOwnValue(InternName("width"), Real(32));
  const ztval given = New("ComputeShader", {Text(overridden), Text("run"), constants_value});
  EXPECT_EQ(ValueToInt32(Get(given, "workgroupSizeX")), 32);
  EXPECT_EQ(ValueToInt32(Get(given, "workgroupSizeZ")), 3);
  const ztval defaulted = New("ComputeShader", {Text(overridden), Text("run")});
  EXPECT_EQ(ValueToInt32(Get(defaulted, "workgroupSizeX")), 16);
  // The size w * 2 is valid WGSL, so construction succeeds. Only reading the property throws,
  // because an expression is not worked out to its value 4.
  const ztval computed = Shader("const w = 2u;\n@compute @workgroup_size(w * 2) fn main() {}");
  EXPECT_EQ(Thrown([&] { Get(computed, "workgroupSizeX"); }), "ComputeShader workgroup size is not a constant!");
  // A constant that does not convert raises its conversion error; one the pipeline refuses, WebGPU's text.
  constants->SetOwnValue(InternName("width"), Text("wide"));
  // Only the fact of a throw is checked here, not its text.
  EXPECT_TRUE(Thrown([&] { New("ComputeShader", {Text(overridden), Text("run"), constants_value}); }).has_value());
  // The source is sound but has no entry point of this name. Unlike a syntax error, this throws
  // from the constructor instead of leaving an object that is not compiled.
  const std::optional<std::string> refused = Thrown([&] { New("ComputeShader", {Text(overridden), Text("absent")}); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->rfind("WebGPU: ", 0), 0u) << *refused;
}

TEST_F(ComputeShaderTest, UniformRecordsGrowWithWhatIsFiled) {
  const ztval shader = Shader(kCopyUniforms);
  Call(shader, "__addUniform", {Desc("a", 0, 0, 0, 16, kUniformArray, kUniformFloat32)});
  Call(shader, "__addUniform", {Desc("b", 0, 0, 16, 4, kUniformFloat32)});
  ComputeShader* native = Native(shader);
  ASSERT_EQ(native->groups.size(), 1u);
  // The record reaches to the furthest end filed so far: "b" starts at 16 and takes 4 bytes,
  // giving 20.
  EXPECT_EQ(native->groups[0]->uniformBytes[0].size(), 20u);
  Call(shader, "setFloat", {Call(shader, "getUniform", {Text("b")}), Real(1.5)});
  const std::vector<uint8_t>& bytes = native->groups[0]->uniformBytes[0];
  float b = 0;
  std::memcpy(&b, bytes.data() + 16, 4);
  EXPECT_EQ(b, 1.5f);
  // Writing "b" must leave its neighbour "a", bytes 0 to 15, at the zeros the record started with.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), std::vector<uint8_t>(16, 0));
  // A group named past the last one brings the groups between.
  Call(shader, "__addUniform", {Desc("far", 2, 0, 0, 4, kUniformInt32)});
  // Group 2 was named while only group 0 existed, so group 1 is created too, giving 3.
  EXPECT_EQ(native->groups.size(), 3u);
  // The uniform object found is the one filed, with its record.
  const ztval found = Call(shader, "getUniform", {Text("far")});
  EXPECT_EQ(Call(shader, "getUniform", {Text("far")}), found);
  EXPECT_EQ(ValueToInt32(Get(found, "group")), 2);
  EXPECT_EQ(ValueToInt32(Get(found, "type")), kUniformInt32);
  // A name nobody filed: a new uniform with no place, which every setter refuses by its type.
  const ztval none = Call(shader, "getUniform", {Text("none")});
  // A group of -1 marks a uniform that was never filed. It is still an object with a name, so
  // getUniform itself does not throw for unknown names.
  EXPECT_EQ(ValueToInt32(Get(none, "group")), -1);
  EXPECT_EQ(std::string(ValueToString(Get(none, "name"))->view()), "none");
  EXPECT_EQ(Thrown([&] { Call(shader, "setFloat", {none, Real(1)}); }), "Given shader uniform is not a float32!");
}

TEST_F(ComputeShaderTest, SettersRefuseWhatDoesNotFit) {
  const ztval shader = Shader(kCopyUniforms);
  // "a", "i" and "m" share the same 16 bytes of binding 0 under different types. That lets one
  // shader meet each setter's type check, and filing overlapping uniforms is accepted.
  Call(shader, "__addUniform", {Desc("a", 0, 0, 0, 16, kUniformArray, kUniformFloat32)});
  Call(shader, "__addUniform", {Desc("i", 0, 0, 0, 16, kUniformArray, kUniformInt32)});
  Call(shader, "__addUniform", {Desc("m", 0, 0, 0, 16, kUniformMat4)});
  Call(shader, "__addUniform", {Desc("t", 0, 1, 0, 0, kUniformTexture)});
  const ztval a = Call(shader, "getUniform", {Text("a")});
  const ztval i = Call(shader, "getUniform", {Text("i")});
  const ztval m = Call(shader, "getUniform", {Text("m")});
  const ztval t = Call(shader, "getUniform", {Text("t")});
  const int32_t bytes = BufferTable::Create(16, 1, 1);
  std::vector<double> fifteen(15, 1.0);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  // The lambdas capture the locals above by reference, so they have to run inside this test. In
  // the buffer overflow cases count is in elements: taken as bytes, 6 + 3 = 9 would fit in 16.
  // Without a count, setFloatArray takes what remains after the offset, 5 - 6 = -1, and so
  // complains of the count; an explicit 0 passes that check and fails on the offset instead.
  const Case cases[] = {
      {"int buffer overflow", [&] { Call(shader, "setIntBuffer", {i, MakeInt32Value(bytes), Real(6), Real(3)}); },
       "Given offset 6 and count 3 overflows buffer's size 16 bytes!"},
      {"float buffer overflow", [&] { Call(shader, "setFloatBuffer", {a, MakeInt32Value(bytes), Real(6), Real(3)}); },
       "Given offset 6 and count 3 exceeds buffer's size 16!"},
      {"matrix of 15", [&] { Call(shader, "setMatrixArray", {m, Numbers(fifteen)}); },
       "Matrix must be an array of 16 numbers!"},
      {"array range", [&] { Call(shader, "setFloatArray", {a, Numbers({1, 2, 3, 4, 5}), Real(6)}); },
       "Count cannot be a negative number but -1 was given!"},
      {"array range with count", [&] { Call(shader, "setFloatArray", {a, Numbers({1, 2, 3, 4, 5}), Real(6), Real(0)}); },
       "Given offset 6 and count 0 exceeds arrays's length 5!"},
      {"negative offset", [&] { Call(shader, "setIntArray", {i, Numbers({1}), Real(-1)}); },
       "Offset cannot be a negative number but -1 was given!"},
      {"wrong array type", [&] { Call(shader, "setIntArray", {a, Numbers({1})}); },
       "Given shader uniform is not an array of int32!"},
      {"no such byte buffer", [&] { Call(shader, "setIntBuffer", {i, MakeInt32Value(77), Real(0), Real(1)}); },
       "Given buffer does not exist!"},
      {"unusable texture", [&] { Call(shader, "setTexture", {t, Real(123456)}); }, "Invalid texture!"},
      {"not a uniform", [&] { Call(shader, "setInt", {Real(3), Real(1)}); }, "Not a ShaderUniform!"},
      {"not a buffer", [&] { Call(shader, "dispatchIndirect", {Real(3), Real(0)}); }, "Not a ComputeBuffer!"},
      {"past the binding's bytes", [&] { Call(shader, "setFloatArray", {a, Numbers({1, 2, 3, 4, 5})}); },
       "Uniform \"a\" of 20 bytes at offset 0 does not fit its binding's 16 bytes!"},
      {"descriptor no object", [&] { Call(shader, "__addUniform", {Real(1)}); }, "expected object"},
      {"group past the limit", [&] { Call(shader, "__addUniform", {Desc("g", 4, 0, 0, 4, kUniformInt32)}); },
       "Invalid uniform group 4, binding 0, offset 0 or size 4!"},
      {"negative binding", [&] { Call(shader, "__addUniform", {Desc("g", 0, -1, 0, 4, kUniformInt32)}); },
       "Invalid uniform group 0, binding -1, offset 0 or size 4!"},
      {"negative offset", [&] { Call(shader, "__addUniform", {Desc("g", 0, 0, -4, 4, kUniformInt32)}); },
       "Invalid uniform group 0, binding 0, offset -4 or size 4!"},
      {"end past the binding limit", [&] { Call(shader, "__addUniform", {Desc("g", 0, 0, 65536, 4, kUniformInt32)}); },
       "Invalid uniform group 0, binding 0, offset 65536 or size 4!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Thrown gives an empty optional when the call returns normally, and that never equals a
    // message, so a setter that wrongly accepts its input fails here too.
    EXPECT_EQ(Thrown(c.call), c.message);
  }
  // An empty array changes nothing and leaves the group clean.
  ComputeShader* native = Native(shader);
  // Cleared by hand so that the flag seen after the next call can only come from that call.
  native->groups[0]->dirty = false;
  Call(shader, "setFloatArray", {a, Numbers({})});
  EXPECT_FALSE(native->groups[0]->dirty);
  // The offset skips elements of the source array, not of the uniform: 3, 4 and 5 land at the
  // uniform's start. The third float, at byte 8, is therefore 5; an offset into the uniform would
  // have put 1 there.
  Call(shader, "setFloatArray", {a, Numbers({1, 2, 3, 4, 5}), Real(2)});
  EXPECT_TRUE(native->groups[0]->dirty);
  float third = 0;
  std::memcpy(&third, native->groups[0]->uniformBytes[0].data() + 8, 4);
  EXPECT_EQ(third, 5.0f);
}

TEST_F(ComputeShaderTest, MatricesGoInAsStored) {
  const ztval shader = Shader(kCopyUniforms);
  // Two matrices of 64 bytes side by side make one record of 128, which is read back below as 32
  // floats.
  Call(shader, "__addUniform", {Desc("m", 0, 0, 0, 64, kUniformMat4)});
  Call(shader, "__addUniform", {Desc("n", 0, 0, 64, 64, kUniformMat4)});
  std::vector<double> elements(16);
  Matrix44 world;
  for (int i = 0; i < 16; ++i) {
    elements[i] = i + 0.5;
    world.m[i] = static_cast<float>(100 + i);
  }
  // Has to come before setMatrix, which is given no matrix and takes the world matrix from the
  // render state.
  SetMatrix(kMatrixWorld, &world);
  Call(shader, "setMatrixArray", {Call(shader, "getUniform", {Text("m")}), Numbers(elements)});
  Call(shader, "setMatrix", {Call(shader, "getUniform", {Text("n")})});
  std::array<float, 32> got{};
  std::memcpy(got.data(), Native(shader)->groups[0]->uniformBytes[0].data(), 128);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(got[i], static_cast<float>(i + 0.5)) << i;      // index order, no transposition
    EXPECT_EQ(got[16 + i], static_cast<float>(100 + i)) << i;  // the world matrix as the render state holds it
  }
}

TEST_F(ComputeShaderTest, DestroyLeavesOnlyTheAnswersOfCompilation) {
  const ztval shader = Shader(kCopyUniforms);
  const ztval messages = Call(shader, "getCompilationInfo");
  Call(shader, "destroy");
  EXPECT_TRUE(ValueToBool(Get(shader, "isCompiled")));
  EXPECT_EQ(Call(shader, "getCompilationInfo"), messages);
  // Destroying twice is allowed: a throw here would escape and fail the test.
  Call(shader, "destroy");
  for (const char* method : {"getUniform", "dispatch", "__addUniform"}) {
    SCOPED_TRACE(method);
    // The number 1 is no proper argument for some of these methods, yet the text is about
    // destruction, so that check comes before the arguments are looked at.
    EXPECT_EQ(Thrown([&] { Call(shader, method, {Real(1)}); }), "ComputeShader has been destroyed!");
  }
  EXPECT_EQ(Thrown([&] { Get(shader, "workgroupSizeY"); }), "ComputeShader has been destroyed!");
}

TEST_F(ComputeShaderTest, HostileSourcesCompileToMessages) {
  // A megabyte of random bytes as WGSL: refused with messages, never a crash.
  std::string noise(1 << 20, ' ');
  // A fixed seed gives the same source on every run, so a failure can be repeated.
  uint32_t state = 12345;
  for (char& c : noise) {
    state = state * 1664525u + 1013904223u;
    // The top byte modulo 95 is 0 to 94, so the characters run from 32 to 126. None is a NUL,
    // which would end the text early when it is passed on through c_str.
    c = static_cast<char>(32 + (state >> 24) % 95);
  }
  const ztval shader = Shader(noise.c_str());
  EXPECT_FALSE(ValueToBool(Get(shader, "isCompiled")));
  EXPECT_GE(ValueAsArray(Call(shader, "getCompilationInfo"))->length(), 1u);
}

}  // namespace
}  // namespace zt::testing

// The shader builtins over a fake shader table (two shaders without programs), with the uniform writes
// read back from the render state's queue.
#include <cstring>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/gc_heap.h"
#include "core/script_object.h"
#include "draw_test_support.h"
#include "files/buffer.h"
#include "gfx/shader_program.h"

namespace zt::testing {
namespace {

// Runs the shader builtins against lookups that SetUp installs in the shared draw services and
// TearDown clears again. Shaders 0 and 1 exist but have no program, so the uniform tests pass
// handle numbers of their own and judge a call by what it adds to the pending uniform queue.
// LastWrite turns the newest queue entry into words, and FloatBits gives the words to compare them
// with. Shader handles are script objects made on first request and kept in handles_, where they
// stay rooted until TearDown.
class ShaderTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    RegisterBuiltinFamily(kShaderFamily);
    DrawServices& lookup = GetDrawServices();
    lookup.shader_exists = [](int32_t index) { return index == 0 || index == 1; };
    lookup.shader_program = [](int32_t) -> ShaderProgram* { return nullptr; };
    lookup.shader_name = [](int32_t index) { return std::string(index == 0 ? "sh_tint" : "sh_wave"); };
    // An object names a shader through an Int32 member called "shader"; an object without one
    // yields -1, the same number as no shader.
    lookup.shader_index_of_object = [](ztval object) {
      QXObjectBase* o = ValueAsObject(object);
      const ztval marker = o->GetOwnValue(InternName("shader"));
      return Is(marker, ValueKind::Int32) ? AsInt32(marker) : -1;
    };
    // The handle is made once and kept, as the resource caches it.
    handles_.assign(2, kUndefinedValue);
    // Makes the handle on first request and returns the same object afterwards. The index goes
    // straight into the two slots of handles_, so it must already have passed shader_exists.
    lookup.shader_asset_value = [](int32_t index) {
      ztval& handle = handles_[static_cast<size_t>(index)];
      if (Is(handle, ValueKind::Undefined)) {
        QXObjectBase* o = NewPlainObject();
        o->SetOwnValue(InternName("shader"), MakeInt32Value(index));
        handle = MakeObjectValue(o);
        // The static vector is no script variable, so the root is what keeps the object from being
        // collected between calls.
        AddValueRoot(handle);
      }
      return handle;
    };
  }
  void TearDown() override {
    // Slots still undefined were never requested and so never rooted; just the handles that were
    // made are released.
    for (ztval handle : handles_) {
      if (!Is(handle, ValueKind::Undefined)) RemoveValueRoot(handle);
    }
    DrawServices& lookup = GetDrawServices();
    lookup.shader_exists = nullptr;
    lookup.shader_program = nullptr;
    lookup.shader_name = nullptr;
    lookup.shader_index_of_object = nullptr;
    lookup.shader_asset_value = nullptr;
    DrawTest::TearDown();
  }
  // The payload of the last queued uniform write, as 32-bit words.
  static std::vector<uint32_t> LastWrite() {
    // An empty queue gives an empty list, which differs from any expected payload here. The size
    // is divided by four, so a tail shorter than a word would be left out.
    const std::vector<UniformUpdate>& queue = PendingUniformUpdates();
    if (queue.empty()) return {};
    std::vector<uint32_t> words(queue.back().size() / 4);
    std::memcpy(words.data(), queue.back().data(), words.size() * 4);
    return words;
  }
  // Copies the bit pattern instead of converting the number: 0.5f becomes 0x3F000000, which makes
  // the payload comparisons exact.
  static uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  // Static because the lookup lambdas capture nothing; SetUp resets it to two undefined slots for
  // each test.
  static inline std::vector<ztval> handles_;
  static ztval Array(const std::vector<ztval>& values) { return NewZTLArrayFromVector(values)->ToValue(); }
};

TEST_F(ShaderTest, ChoosingShaders) {
  // -1 and -2 are refused with different messages: -1 gets the resource type error, while -2 and a
  // string fail as asset references.
  EXPECT_EQ(Thrown("shader_set", {MakeInt32Value(-1)}), "shader_set() expected a Shader resource type");
  EXPECT_TRUE(Thrown("shader_set", {MakeInt32Value(-2)}).value().find("value was not an asset ref") != std::string::npos);
  EXPECT_TRUE(Thrown("shader_set", {MakeStringValueFromCString("sh")}).value().find("value was not an asset ref") !=
              std::string::npos);
  EXPECT_EQ(ValueToInt32(Call("shader_current")), -1);
  Call("shader_set", {MakeRealValue(1)});  // a plain number still names a shader
  const ztval first = Call("shader_current");
  // Compares object identity, not contents: asking twice must give the one cached handle.
  EXPECT_EQ(ValueAsObject(first), ValueAsObject(Call("shader_current")));
  EXPECT_EQ(GetCurrentShaderIndex(), 1);
  // A handle is accepted as well as a number: its marker leads back to index 1, so the current
  // shader stays the same.
  Call("shader_set", {Call("shader_current")});
  EXPECT_EQ(GetCurrentShaderIndex(), 1);
  EXPECT_EQ(ValueAsString(Call("shader_get_name", {first}))->view(), "sh_wave");
  Call("shader_reset");
  EXPECT_EQ(ValueToInt32(Call("shader_current")), -1);
  // No program: no uniforms or samplers to look at.
  EXPECT_EQ(ValueToInt32(Call("shader_get_uniform", {MakeInt32Value(0), MakeStringValueFromCString("u_tint")})), -1);
  EXPECT_EQ(ValueToInt32(Call("shader_get_sampler_index", {MakeInt32Value(0), MakeStringValueFromCString("s")})), -1);
  // Shader 5 does not exist, so the call throws, whereas the existing shader 0 without a program
  // just answered -1.
  EXPECT_EQ(Thrown("shader_get_sampler_index", {MakeInt32Value(5), MakeStringValueFromCString("s")}),
            "shader_get_sampler_index() expected a Shader resource type");
  EXPECT_TRUE(ValueToBool(Call("shader_is_compiled", {MakeStringValueFromCString("anything")})));
}

TEST_F(ShaderTest, UniformPayloads) {
  // The first number is the uniform handle, here 3, and the payload starts after it.
  Call("shader_set_uniform_f", Reals({3, 0.5, 2}));
  EXPECT_EQ(LastWrite(), (std::vector<uint32_t>{FloatBits(0.5f), FloatBits(2.0f)}));
  // Five values follow the handle but four words are queued: the fifth is dropped without an
  // error.
  Call("shader_set_uniform_f", Reals({3, 1, 2, 3, 4, 5}));
  EXPECT_EQ(LastWrite().size(), 4u);
  Call("shader_set_uniform_i", Reals({3, -7}));
  EXPECT_EQ(LastWrite(), (std::vector<uint32_t>{static_cast<uint32_t>(-7)}));
  // Array elements are converted one by one: the string "12" becomes 12, and 4.9 is cut to 4, not
  // rounded to 5.
  Call("shader_set_uniform_i_array", {MakeInt32Value(3), Array({MakeStringValueFromCString("12"), MakeRealValue(4.9)})});
  EXPECT_EQ(LastWrite(), (std::vector<uint32_t>{12, 4}));
  // Handle -1 must queue nothing and throw nothing, so the queue length is taken before the call
  // and compared after it.
  const size_t queued = PendingUniformUpdates().size();
  Call("shader_set_uniform_f", Reals({-1, 1}));
  EXPECT_EQ(PendingUniformUpdates().size(), queued);

  // Sixteen elements is a legal count, so the refusal here can come only from their being Int32
  // instead of reals.
  std::vector<ztval> ints(16, MakeInt32Value(1));
  EXPECT_EQ(Thrown("shader_set_uniform_matrix_array", {MakeInt32Value(3), Array(ints)}), "expected double");
  // Fifteen reals have the right kind but do not fill a 4x4 matrix; the sixteenth, added below,
  // makes the same array acceptable.
  std::vector<ztval> reals(15, MakeRealValue(1));
  EXPECT_EQ(Thrown("shader_set_uniform_matrix_array", {MakeInt32Value(3), Array(reals)}),
            "shader_set_uniform_matrix_array() - Illegal array count");
  reals.push_back(MakeRealValue(0.25));
  Call("shader_set_uniform_matrix_array", {MakeInt32Value(3), Array(reals)});
  // The odd value out was put last, so finding it at the end shows that the whole matrix was
  // queued.
  EXPECT_EQ(LastWrite().back(), FloatBits(0.25f));
  EXPECT_TRUE(Thrown("shader_set_uniform_f_array", {MakeInt32Value(3), MakeInt32Value(4)}).has_value());
}

TEST_F(ShaderTest, UniformsFromByteBuffers) {
  const int32_t buffer = BufferTable::Create(16, 1, 1);
  const float values[4] = {1.5f, 2.5f, 3.5f, 4.5f};
  BufferTable::WriteBytes(buffer, values, 16);
  // Returns the error text, or nullopt when the builtin accepted the call.
  auto call = [&](int32_t handle, int32_t id, int32_t offset, int32_t count) {
    return Thrown("shader_set_uniform_f_buffer", {MakeInt32Value(handle), MakeInt32Value(id), MakeInt32Value(offset),
                                                  MakeInt32Value(count)});
  };
  EXPECT_EQ(call(3, buffer, 0, 4), std::nullopt);
  EXPECT_EQ(LastWrite(), (std::vector<uint32_t>{FloatBits(1.5f), FloatBits(2.5f), FloatBits(3.5f), FloatBits(4.5f)}));
  EXPECT_EQ(call(3, buffer, 2, 2), std::nullopt);  // the offset counts floats
  // Offset 2 plus count 2 ends exactly at the fourth float, the last one the 16 bytes hold, so
  // this is the largest read allowed from there.
  EXPECT_EQ(LastWrite(), (std::vector<uint32_t>{FloatBits(3.5f), FloatBits(4.5f)}));
  // With four floats stored, count 5 from 0 and count 2 from 3 both end at 5, one past the end. A
  // count of zero is refused as well, and a negative offset is reported as an offset error
  // although its count would fit.
  struct {
    int32_t id, offset, count;
    std::string text;
  } refusals[] = {{buffer, 0, 5, "Illegal Buffer Count 5. Trying to read outside of the buffer."},
                  {buffer, 0, 0, "Illegal Buffer Count 0. Trying to read outside of the buffer."},
                  {buffer, 3, 2, "Illegal Buffer Count 2. Trying to read outside of the buffer."},
                  {buffer, -1, 1, "Illegal Buffer Offset -1"},
                  {999, 0, 1, "Illegal Buffer Index 999"}};
  for (const auto& r : refusals) EXPECT_EQ(call(3, r.id, r.offset, r.count), r.text) << r.text;
}

}  // namespace
}  // namespace zt::testing

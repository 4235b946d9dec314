// ZT3D_Shader: the global shader values, named floats, ints and textures that every program declaring the
// name receives at the commit, whatever draws with it. Setters store and raise the uniforms bit; the
// commit does the work. The functions live on a plain global object and never read their receiver.
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/conversions.h"
#include "draw/draw.h"
#include "gfx/parameter_tables.h"
#include "scene3d/parameter_arguments.h"
#include "scene3d/scene3d.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {

template <class T>
std::vector<T> ValuesOf(const UniformValueSet& table, std::string_view name) {
  int32_t count = 0;
  const uint32_t* words = table.GetValues(UpToNul(name), &count);
  std::vector<T> out;
  for (int32_t i = 0; i < count; ++i) out.push_back(std::bit_cast<T>(words[i]));
  return out;
}

double getGlobalFloat(std::string_view name) {
  return std::bit_cast<float>(GetGlobalShaderValues().floats.FirstValue(UpToNul(name)));
}

void setGlobalFloat(std::string_view name, double value) {
  const float f = static_cast<float>(value);
  SetGlobalShaderFloats(UpToNul(name), &f, 1);
}

ztval getGlobalFloatArray(std::string_view name) { return NumbersArray(ValuesOf<float>(GetGlobalShaderValues().floats, name)); }

void setGlobalFloatArray(std::string_view name, QXArray* values) {
  const std::vector<float> floats = ReadElements<float, ValueToFloat>(values);
  SetGlobalShaderFloats(UpToNul(name), floats.data(), static_cast<uint32_t>(CountOf(floats)));
}

int32_t getGlobalInt(std::string_view name) {
  return std::bit_cast<int32_t>(GetGlobalShaderValues().ints.FirstValue(UpToNul(name)));
}

void setGlobalInt(std::string_view name, int32_t value) { SetGlobalShaderInts(UpToNul(name), &value, 1); }

ztval getGlobalIntArray(std::string_view name) { return NumbersArray(ValuesOf<int32_t>(GetGlobalShaderValues().ints, name)); }

void setGlobalIntArray(std::string_view name, QXArray* values) {
  const std::vector<int32_t> ints = ReadElements<int32_t, ValueToInt32>(values);
  SetGlobalShaderInts(UpToNul(name), ints.data(), static_cast<uint32_t>(CountOf(ints)));
}

// The white texture's id for a name never set.
int32_t getGlobalTexture(std::string_view name) { return GetGlobalShaderValues().textures.TextureOf(UpToNul(name)); }

// A texture that is not usable now is stored as -1.
void setGlobalTexture(std::string_view name, ztval value) {
  const int32_t id = ValueToTextureId(value);
  SetGlobalShaderTexture(UpToNul(name), id);
}

void MakeShaderObject() { EnsurePrototypeObject("ZT3D_Shader"); }

constexpr auto S = GlobalNamed<"ZT3D_Shader">;

constexpr Builtin kShaderRows[] = {
    Bind<getGlobalFloat, "getGlobalFloat", "name">().On(S),
    Bind<setGlobalFloat, "setGlobalFloat", "name", "value">().On(S),
    Bind<getGlobalFloatArray, "getGlobalFloatArray", "name">().On(S),
    Bind<setGlobalFloatArray, "setGlobalFloatArray", "name", "values">().On(S),
    Bind<getGlobalInt, "getGlobalInt", "name">().On(S),
    Bind<setGlobalInt, "setGlobalInt", "name", "value">().On(S),
    Bind<getGlobalIntArray, "getGlobalIntArray", "name">().On(S),
    Bind<setGlobalIntArray, "setGlobalIntArray", "name", "values">().On(S),
    Bind<getGlobalTexture, "getGlobalTexture", "name">().On(S),
    Bind<setGlobalTexture, "setGlobalTexture", "name", "value">().On(S),
};

}  // namespace

extern const BuiltinFamily kShaderObjectFamily = {"ZT3D_Shader", FunctionLanguage::Script, MakeShaderObject,
                                                  kShaderRows};

}  // namespace zt

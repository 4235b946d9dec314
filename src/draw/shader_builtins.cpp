// The shader builtins: choosing the shader later drawing uses, asking a shader for its name and for the
// handles of its uniforms and samplers, and setting uniforms from numbers, arrays, byte buffers and the
// world transform. The shader resources are reached through the drawing services' shader lookup.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/script_errors.h"
#include "core/ztval.h"
#include "draw/draw.h"
#include "draw/draw_world.h"
#include "files/buffer.h"
#include "gfx/render_state.h"
#include "gfx/shader_program.h"
#include "script/binding.h"
#include "maths3d/matrix44.h"

namespace zt {

namespace {

// A shader argument, converted to the resource index it names (-1 for an object that is no shader).
struct ShaderArg {
  int32_t index = -1;
};

}  // namespace

// Specialised in zt itself, between two unnamed namespaces, and ahead of the Bind rows that
// convert ShaderArg parameters through it.
template <>
struct ArgTo<ShaderArg> {
  // Lets -1 through without an error, so that each builtin can reject it through ShaderExists with
  // a message carrying its own name. Anything below -1 is refused here.
  static ShaderArg Convert(ztval v) {
    if (Is(v, ValueKind::Object)) {
      const DrawServices& lookup = GetDrawServices();
      return {lookup.shader_index_of_object != nullptr ? lookup.shader_index_of_object(v) : -1};
    }
    int32_t index;
    if (Is(v, ValueKind::Int32)) {
      index = AsInt32(v);
    } else if (IsInlineDouble(v) || Is(v, ValueKind::BoxedDouble)) {
      const double real = RealOf(v);
      // The range is tested first because casting a double that does not fit int32_t is undefined.
      // NaN, infinities and values too large become -2 and so fail the test below; others lose
      // their fraction, 3.9 giving 3.
      index = std::isfinite(real) && std::fabs(real) < 2147483648.0 ? static_cast<int32_t>(real) : -2;
    } else {
      RaiseError("value was not an asset ref");
    }
    if (index < -1) RaiseError("value was not an asset ref");
    // Reached by numbers only, since objects returned above; -1 passes without the notice.
    if (index >= 0) LogDeprecated("using a numeric id as a resource ref will no longer be possible in future updates\n");
    return {index};
  }
};

namespace {

const DrawServices& Lookup() { return GetDrawServices(); }

// Without a shader_exists service no index counts as a shader, and the builtins that need one
// raise their errors. Negative indices never reach the service.
bool ShaderExists(int32_t index) {
  return index >= 0 && Lookup().shader_exists != nullptr && Lookup().shader_exists(index);
}

// Null when the service is absent or has no program to give, so callers test the result before
// dereferencing it.
ShaderProgram* ProgramOf(int32_t index) {
  return Lookup().shader_program != nullptr ? Lookup().shader_program(index) : nullptr;
}

void shader_set(ShaderArg shader) {
  if (!ShaderExists(shader.index)) RaiseError("shader_set() expected a Shader resource type");
  // The index is kept even if the shader has no program: SetShader then gets null, as after a
  // reset, while current_shader still names the choice. Keep the two in step, as shader_reset
  // does.
  GetDrawWorld().current_shader = shader.index;
  SetShader(ProgramOf(shader.index));
}

void shader_reset() {
  GetDrawWorld().current_shader = -1;
  SetShader(nullptr);
}

// Whether the shader the first argument names compiled on the device; true for anything else, and for every
// shader while no device has compiled it.
bool shader_is_compiled(int32_t argc, const ztval* args) {
  if (argc < 1) return true;
  // Reads the raw arguments instead of taking a ShaderArg, so an unsuitable value raises no error
  // and logs no deprecation. Whatever yields no index stays at -1, which ShaderExists refuses, and
  // the answer becomes true.
  int32_t index = -1;
  if (Is(args[0], ValueKind::Object)) {
    index = Lookup().shader_index_of_object != nullptr ? Lookup().shader_index_of_object(args[0]) : -1;
  } else if (Is(args[0], ValueKind::Int32)) {
    index = AsInt32(args[0]);
  } else if (IsInlineDouble(args[0]) || Is(args[0], ValueKind::BoxedDouble)) {
    const double real = RealOf(args[0]);
    index = std::isfinite(real) && std::fabs(real) < 2147483648.0 ? static_cast<int32_t>(real) : -1;
  }
  ShaderProgram* program = ShaderExists(index) ? ProgramOf(index) : nullptr;
  return program == nullptr || ShaderProgramCompiles(*program);
}

// Gives -1 after shader_reset, through the fallback in GetShaderAssetValue.
ztval shader_current() { return GetShaderAssetValue(GetDrawWorld().current_shader); }

ztval shader_get_name(ShaderArg shader) {
  if (!ShaderExists(shader.index)) RaiseError("shader_get_name() expected a Shader resource type");
  return MakeStringValueFromStdString(Lookup().shader_name != nullptr ? Lookup().shader_name(shader.index) : std::string());
}

// A shader without a program has no uniforms or samplers to name.
int32_t shader_get_uniform(ShaderArg shader, std::string_view uniform) {
  if (!ShaderExists(shader.index)) RaiseError("shader_get_uniform() expected a Shader resource type");
  const ShaderProgram* program = ProgramOf(shader.index);
  // A missing program answers -1 instead of raising; only an argument that names no shader is an
  // error.
  return program != nullptr ? Shader_GetUniform(*program, std::string(uniform)) : -1;
}

int32_t shader_get_sampler_index(ShaderArg shader, std::string_view uniform) {
  if (!ShaderExists(shader.index)) {
    RaiseScriptError(ErrorKind::Error, "shader_get_sampler_index() expected a Shader resource type");
  }
  const ShaderProgram* program = ProgramOf(shader.index);
  return program != nullptr ? Shader_GetSamplerIndex(*program, std::string(uniform)) : -1;
}

// value1 and as many of value2 to value4 as the call gives, as 32-bit words.
template <class T>
void SetUniformWords(int32_t handle, T value1, std::optional<T> value2, std::optional<T> value3,
                     std::optional<T> value4) {
  T words[4] = {value1};
  int32_t count = 1;
  for (const std::optional<T>& next : {value2, value3, value4}) {
    // The first absent value ends the list, so a value4 behind an absent value3 is not sent. With
    // value1 and value2 alone, count is 2 and the other words stay out of the call.
    if (!next) break;
    words[count++] = *next;
  }
  SetShaderUniformArray(handle, count, words);
}

void shader_set_uniform_f(int32_t handle, float value1, std::optional<float> value2, std::optional<float> value3,
                          std::optional<float> value4) {
  SetUniformWords<float>(handle, value1, value2, value3, value4);
}

void shader_set_uniform_i(int32_t handle, int32_t value1, std::optional<int32_t> value2,
                          std::optional<int32_t> value3, std::optional<int32_t> value4) {
  SetUniformWords<int32_t>(handle, value1, value2, value3, value4);
}

// Convert is a template argument so that the float and integer array builtins share one body. All
// elements are converted before the uniform is touched, so a conversion that raises leaves it as
// it was. An empty array is passed on with a count of 0.
template <class T, T (*Convert)(ztval)>
void SetUniformArray(int32_t handle, QXArray* array) {
  const uint64_t length = array->length();
  std::vector<T> words;
  words.reserve(static_cast<size_t>(length));
  for (uint64_t i = 0; i < length; ++i) words.push_back(Convert(array->GetElement(i)));
  SetShaderUniformArray(handle, static_cast<int32_t>(words.size()), words.data());
}

// The offset counts floats, in the range test and in the read alike.
void shader_set_uniform_f_buffer(int32_t handle, int32_t buffer, int32_t offset, int32_t count) {
  const IBuffer* source = GetBuffer(buffer);
  if (source == nullptr) RaiseErrorFormat("Illegal Buffer Index %d", buffer);
  if (offset < 0) RaiseErrorFormat("Illegal Buffer Offset %d", offset);
  // Computed in 64 bits because offset + count can overflow an int32_t. In a buffer of 64 bytes,
  // offset 12 with count 4 ends at byte 64 and passes; count 5 would end at 68 and raises.
  // Refusing counts below 1 also keeps the cast to size_t below from wrapping.
  if (count <= 0 || 4 * (int64_t{offset} + count) > int64_t{source->size}) {
    RaiseErrorFormat("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
  }
  std::vector<float> floats(static_cast<size_t>(count));
  // Copied bytewise, so the buffer's storage need not be aligned for floats.
  std::memcpy(floats.data(), source->data + 4 * static_cast<size_t>(offset), floats.size() * 4);
  SetShaderUniformArray(handle, count, floats.data());
}

void shader_set_uniform_matrix(int32_t handle) {
  Matrix44 world;
  // Takes the transform as it stands at this call; if the world matrix changes later, the script
  // has to set the uniform again. The 16 floats go out in the order Matrix44 stores them.
  GetMatrix(2, &world);
  SetShaderUniformArray(handle, 16, world.m.data());
}

double RequireDouble(ztval v) { return RequireReal(v); }

void shader_set_uniform_matrix_array(int32_t handle, QXArray* array) {
  const uint64_t length = array->length();
  // Zero needs its own test because 0 % 16 is 0. An array of 32 elements holds two matrices and
  // passes; 20 raises.
  if (length == 0 || length % 16 != 0) RaiseErrorFormat("shader_set_uniform_matrix_array() - Illegal array count");
  std::vector<float> floats;
  floats.reserve(static_cast<size_t>(length));
  for (uint64_t i = 0; i < length; ++i) floats.push_back(static_cast<float>(RequireDouble(array->GetElement(i))));
  SetShaderUniformArray(handle, static_cast<int32_t>(floats.size()), floats.data());
}

// The marks are applied while a quad's vertices are written, so the switch has to be set before
// the drawing call it is meant for.
void shader_enable_corner_id(bool enabled) { SetCornerIdMode(enabled); }

// Held as a constant because two rows of the table are made from it.
constexpr Builtin kShaderIsCompiled = Bind<shader_is_compiled, "shader_is_compiled", "...ignored">();

// Works on its own copy of the row, so the alias differs in name alone. Calling
// shaders_are_supported without arguments therefore runs shader_is_compiled with argc 0 and gets
// true.
constexpr Builtin WithName(Builtin row, const char* name) {
  row.name = name;
  return row;
}

constexpr Builtin kShaderBuiltins[] = {
    Bind<shader_set, "shader_set", "shader">(),
    Bind<shader_reset, "shader_reset">(),
    kShaderIsCompiled,
    WithName(kShaderIsCompiled, "shaders_are_supported"),
    Bind<shader_current, "shader_current">(),
    Bind<shader_get_name, "shader_get_name", "shader">(),
    Bind<shader_get_uniform, "shader_get_uniform", "shader", "uniform">(),
    Bind<shader_get_sampler_index, "shader_get_sampler_index", "shader", "uniform">(),
    Bind<shader_set_uniform_f, "shader_set_uniform_f", "handle", "value1", "value2", "value3", "value4">(),
    Bind<SetUniformArray<float, ValueToFloat>, "shader_set_uniform_f_array", "handle", "array">(),
    Bind<shader_set_uniform_f_buffer, "shader_set_uniform_f_buffer", "handle", "buffer", "offset", "count">(),
    Bind<shader_set_uniform_i, "shader_set_uniform_i", "handle", "value1", "value2", "value3", "value4">(),
    Bind<SetUniformArray<int32_t, ValueToInt32>, "shader_set_uniform_i_array", "handle", "array">(),
    Bind<shader_set_uniform_matrix, "shader_set_uniform_matrix", "handle">(),
    Bind<shader_set_uniform_matrix_array, "shader_set_uniform_matrix_array", "handle", "array">(),
    Bind<shader_enable_corner_id, "shader_enable_corner_id", "enabled">(),
};
// Adding or removing a row stops the build until this number is changed too, so a row cannot get
// lost unnoticed.
static_assert(std::size(kShaderBuiltins) == 16);

}  // namespace

// Falls back to the integer -1 for a negative index, an absent service or a shader that no longer
// exists, so shader_current can report -1 while current_shader still holds an index.
ztval GetShaderAssetValue(int32_t index) {
  if (index < 0 || Lookup().shader_asset_value == nullptr || !ShaderExists(index)) return MakeInt32Value(-1);
  return Lookup().shader_asset_value(index);
}

// The stored index as it is, without the existence test GetShaderAssetValue makes; -1 when none is
// set.
int32_t GetCurrentShaderIndex() { return GetDrawWorld().current_shader; }

// A namespace-scope const has internal linkage by default; extern makes the family visible to
// other source files, while the table behind it stays private to this one.
extern const BuiltinFamily kShaderFamily = {"Shader", FunctionLanguage::Script, nullptr, kShaderBuiltins};

}  // namespace zt

// The compute classes as scripts see them: ShaderUniformType, then ComputeBuffer, ShaderUniform and
// ComputeShader, each a prototype of accessors and methods (and a class for the two scripts construct).
#include <array>
#include <cinttypes>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "draw/draw.h"
#include "files/buffer.h"
#include "gfx/render_state.h"
#include "gpuapi/compute_classes.h"
#include "gpuapi/gpu_waits.h"
#include "gpuapi/gpuapi.h"
#include "gpuapi/gpuapi_world.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {

// ---- Shared by the bodies

template <class T>
T* NativeOf(Self self, const char* type_error) {
  // A script can call a method on any receiver, so one of another class is turned into a TypeError
  // here, before a body touches the native.
  T* native = TaggedCast<T>(self.object);
  if (native == nullptr) RaiseScriptError(ErrorKind::TypeError, type_error);
  return native;
}
ComputeBuffer* BufferOf(Self self) { return NativeOf<ComputeBuffer>(self, "Not a ComputeBuffer!"); }
ShaderUniform* UniformOf(Self self) { return NativeOf<ShaderUniform>(self, "Not a ShaderUniform!"); }
ComputeShader* ShaderOf(Self self) { return NativeOf<ComputeShader>(self, "Not a ComputeShader!"); }
// A usable shader: not destroyed and compiled.
ComputeShader* UsableShaderOf(Self self) {
  // The class is checked first, so a wrong receiver gets the TypeError and only a real
  // ComputeShader is asked whether it is usable.
  ComputeShader* shader = ShaderOf(self);
  shader->RequireUsable();
  return shader;
}
// Unlike TypedUniform, this checks only that the value is a ShaderUniform, not which kind of
// uniform it is.
ShaderUniform* UniformArgument(ztval value) {
  ShaderUniform* uniform = TaggedCast<ShaderUniform>(ValueAsObject(value));
  if (uniform == nullptr) RaiseScriptError(ErrorKind::TypeError, "Not a ShaderUniform!");
  return uniform;
}
ComputeBuffer* BufferArgument(ztval value) {
  ComputeBuffer* buffer = TaggedCast<ComputeBuffer>(ValueAsObject(value));
  if (buffer == nullptr) RaiseScriptError(ErrorKind::TypeError, "Not a ComputeBuffer!");
  return buffer;
}

// The script object of a new native, rooted while the body that made it still allocates.
ztval ScriptObjectOf(ZTInstance* native) { return MakeObjectValue(native->GetScriptObject()); }

// Never returns null: a missing id raises. The pointer is borrowed from the buffer table, so
// toBuffer looks it up again after waiting for the GPU.
IBuffer* ExistingBuffer(int32_t id) {
  IBuffer* buffer = GetBuffer(id);
  if (buffer == nullptr) RaiseError("Given buffer does not exist!");
  return buffer;
}

// A count of 4-byte elements as a byte size, held at the int64 ends (where the range checks refuse it).
int64_t ElementBytes(int64_t count) {
  // A count of 3 becomes 12. A count above INT64_MAX / 4 becomes INT64_MAX, which ReadBytes
  // refuses as too large, and one below the negative bound becomes INT64_MIN, refused as negative;
  // a plain product could overflow into a size that looks valid.
  constexpr int64_t kMost = INT64_MAX / 4;
  return count > kMost ? INT64_MAX : count < -kMost ? INT64_MIN : count * 4;
}

// ---- ComputeBuffer

ztval NewComputeBuffer(int64_t size, std::optional<bool> isReadable, std::optional<bool> isMutable) {
  // The device is required first, so without one the call fails before any argument is checked.
  const RenderPassInfo gpu = RequireGraphicsDevice();
  // The remainder keeps the sign in C++, so -3 is refused here, while -4 passes and is refused by
  // the sign check below.
  if (size % 4 != 0) RaiseErrorFormat("ComputeBuffer size must be a multiple of 4 but %" PRId64 " was given!", size);
  // A buffer is mapped at creation: a size past the device's largest buffer is refused before WebGPU would
  // set aside memory for its mapping.
  if (size < 0) RaiseErrorFormat("Size cannot be a negative number but %" PRId64 " was given!", size);
  const uint64_t largest = DeviceLimits(gpu).maxBufferSize;
  if (static_cast<uint64_t>(size) > largest) {
    RaiseErrorFormat("ComputeBuffer size %" PRId64 " exceeds the device's largest buffer of %" PRIu64 " bytes!", size,
                     largest);
  }
  // Opened before the buffers are created, so that validation errors from creating any of them are
  // caught by Check.
  ComputeErrorScope scope(gpu);
  auto* buffer = new ComputeBuffer(gpu, size, isReadable.value_or(false), isMutable.value_or(false));
  // The script object is made before Check can raise, so a failed creation does not leave a native
  // without its object. Both optional flags default to false: such a buffer takes one write and
  // cannot be read back.
  const ztval object = ScriptObjectOf(buffer);
  scope.Check();
  return object;
}

using ComputeBufferConstructor = Binding<NewComputeBuffer, "constructor", "size", "isReadable", "isMutable">;
// The two object parameters are not used: Entry gets undefined in their place, converts the
// arguments and calls NewComputeBuffer, which makes the object itself.
ztval ConstructComputeBuffer(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return ComputeBufferConstructor::Entry(kUndefinedValue, kUndefinedValue, argc, argv);
}

namespace buffer_rows {

int64_t size(Self self) { return BufferOf(self)->Size(); }
bool isReadable(Self self) { return BufferOf(self)->isReadable; }
bool isMutable(Self self) { return BufferOf(self)->isMutable; }

// The elements arrayOffset … arrayOffset + count − 1 as 4-byte values, converted before anything is written.
template <class Element>
void FromArray(Self self, QXArray* array, std::optional<int64_t> array_offset, std::optional<int64_t> count_arg,
               std::optional<int64_t> offset) {
  // `array_offset` and `count_arg` count elements, while `offset` is a byte position in the
  // compute buffer. For example, arrayOffset 2, count 3 and offset 8 write elements 2 to 4 into
  // bytes 8 to 19.
  ComputeBuffer* buffer = BufferOf(self);
  const auto length = static_cast<int64_t>(array->length());
  const int64_t first = array_offset.value_or(0);
  // The default is the full length whatever `first` is. With 5 elements and arrayOffset 2, an
  // omitted count gives 2 + 5 > 5 and raises, so a nonzero offset needs an explicit count.
  const int64_t count = count_arg.value_or(length);
  if (first < 0) RaiseErrorFormat("Array offset cannot be a negative number but %" PRId64 " was given!", first);
  // The sum is made in 128 bits because both numbers come from scripts and could overflow 64. A
  // negative count can pass this test and is caught by the next one.
  if (static_cast<__int128>(first) + count > length) {
    RaiseErrorFormat("Given array offset %" PRId64 " and count %" PRId64 " exceeds array's length %" PRId64 "!", first,
                     count, length);
  }
  if (count < 0) RaiseErrorFormat("Count cannot be a negative number but %" PRId64 " was given!", count);
  // Returning here keeps the initial mapping, so the first write is still available to a buffer
  // that is not mutable.
  if (count == 0) return;
  // If converting an element raises, the compute buffer has not been touched.
  std::vector<Element> values(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const ztval element = array->GetElement(static_cast<uint64_t>(first + i));
    if constexpr (std::is_same_v<Element, float>) {
      values[static_cast<size_t>(i)] = ValueToFloat(element);
    } else {
      values[static_cast<size_t>(i)] = ValueToInt32(element);
    }
  }
  buffer->WriteBytes(values.data(), count * 4, offset.value_or(0));
}

template <class Element>
ztval ToArray(Self self, std::optional<int64_t> count, std::optional<int64_t> offset) {
  ComputeBuffer* buffer = BufferOf(self);
  // A missing count stays missing, so ReadBytes applies its own default of the whole buffer.
  // `offset` is passed on in bytes, while `count` is in elements.
  const std::optional<int64_t> size = count ? std::optional<int64_t>(ElementBytes(*count)) : std::nullopt;
  const std::vector<uint8_t> bytes = buffer->ReadBytes(size, offset);
  ZTLArray* array = NewZTLArray(0);
  const ztval result = array->ToValue();
  // The array is reachable only from this method while it grows, and pushing can allocate, so it
  // is rooted until it is returned.
  const ScopedValueRoot root(result);
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    Element value;
    // Copying the four bytes avoids reading the byte vector through a pointer of another type,
    // which C++ aliasing rules forbid.
    std::memcpy(&value, bytes.data() + at, 4);
    if constexpr (std::is_same_v<Element, float>) {
      array->Push(MakeRealValue(static_cast<double>(value)));
    } else {
      array->Push(MakeInt32Value(value));
    }
  }
  return result;
}

void fromBuffer(Self self, int32_t id, std::optional<int64_t> buffer_offset, std::optional<int64_t> size_arg,
                std::optional<int64_t> offset) {
  ComputeBuffer* buffer = BufferOf(self);
  IBuffer* bytes = ExistingBuffer(id);
  const int64_t first = buffer_offset.value_or(0);
  // The default is the whole script buffer, not the part after bufferOffset. With a 16-byte buffer
  // and bufferOffset 4, an omitted size gives 4 + 16 > 16 and raises.
  const int64_t size = size_arg.value_or(bytes->size);
  if (first < 0) {
    RaiseErrorFormat("Buffer offset cannot be a negative number but %" PRId64 " was given!", first);
  } else if (size < 0) {
    RaiseErrorFormat("Size cannot be a negative number but %" PRId64 " was given!", size);
  } else if (static_cast<__int128>(first) + size > bytes->size) {
    // The 128-bit sum above keeps a huge offset and size from wrapping round to a small number
    // that would pass.
    RaiseErrorFormat("Given buffer offset %" PRId64 " and size %" PRId64 " exceeds buffer's size %d!", first, size,
                     static_cast<int32_t>(bytes->size));
  }
  if (size == 0) return;
  // The bytes go over unconverted. WriteBytes checks the destination range and, once the initial
  // mapping is gone, requires offset and size to be multiples of 4.
  buffer->WriteBytes(bytes->data + first, size, offset.value_or(0));
}

void toBuffer(Self self, int32_t id, std::optional<int64_t> buffer_offset, std::optional<int64_t> size_arg,
              std::optional<int64_t> offset) {
  ComputeBuffer* buffer = BufferOf(self);
  IBuffer* bytes = ExistingBuffer(id);
  const int64_t first = buffer_offset.value_or(0);
  // The default is the compute buffer's size, so without a size argument the script buffer must
  // have room for all of it after `first`.
  const int64_t size = size_arg.value_or(buffer->Size());
  if (first < 0) RaiseErrorFormat("Buffer offset cannot be a negative number but %" PRId64 " was given!", first);
  if (size < 0) RaiseErrorFormat("Size cannot be a negative number but %" PRId64 " was given!", size);
  // Checked before the read, so a destination that is too small raises without a GPU copy and
  // wait.
  if (static_cast<__int128>(first) + size > bytes->size) {
    RaiseErrorFormat("Given offset %" PRId64 " and size %" PRId64 " exceeds buffer's size %d!", first, size,
                     static_cast<int32_t>(bytes->size));
  }
  // `size_arg` is passed as given; when it is missing, ReadBytes falls back to the same total as
  // `size` above, so the result has `size` bytes. Unlike a write, the read accepts offsets and
  // sizes that are not multiples of 4.
  const std::vector<uint8_t> read = buffer->ReadBytes(size_arg, offset);
  // The read may have run no script, but the table is asked again rather than trusted across the wait.
  bytes = ExistingBuffer(id);
  std::memcpy(bytes->data + first, read.data(), read.size());
  if (static_cast<uint64_t>(size) > bytes->used_size) {
    bytes->used_size = static_cast<uint32_t>(std::min<int64_t>(size, bytes->size));
  }
}

void destroy(Self self) { BufferOf(self)->Destroy(); }

}  // namespace buffer_rows

// ---- ShaderUniform

namespace uniform_rows {

QXString* name(Self self) { return QXString::FromStdString(std::string(UniformOf(self)->name)); }
int32_t group(Self self) { return UniformOf(self)->group; }
// The same number that setBuffer and setTexture use as the entry index within the uniform's group.
int32_t binding(Self self) { return UniformOf(self)->binding; }
int64_t size(Self self) { return UniformOf(self)->size; }
int64_t offset(Self self) { return UniformOf(self)->offset; }
int32_t type(Self self) { return UniformOf(self)->type; }
// For an array uniform this is the element type, which SetArray and SetFromBuffer compare with the
// type they write.
int32_t subtype(Self self) { return UniformOf(self)->subtype; }

}  // namespace uniform_rows

// ---- ComputeShader

ztval NewComputeShader(std::string_view code, std::optional<std::string_view> main, std::optional<ztval> constants) {
  // The texts are copied before anything allocates: a string converted from another value is not rooted.
  const std::string text(code);
  const std::string entry_point(main.value_or("main"));
  const RenderPassInfo gpu = RequireGraphicsDevice();
  std::vector<ComputeShader::Constant> entries;
  if (constants) {
    // Raises if constants were given but are not an object; leaving the argument out gives an
    // empty list.
    QXObjectBase* object = RequireObject(*constants);
    // Conversions may run script (a host hook) and change the object: its keys are copied first.
    const std::span<const KeyId> shape = object->GetShapeKeys();
    // The span belongs to the object, so a conversion that changes the object could invalidate it
    // while the loop runs.
    const std::vector<KeyId> keys(shape.begin(), shape.end());
    // Values are not copied ahead as the keys are: each is read when its turn comes, so a change
    // made by an earlier conversion is seen. Every value is converted to a real number, whatever
    // type the shader declares.
    for (const KeyId key : keys) entries.push_back({GetNameText(key), ValueToReal(object->GetOwnValue(key))});
  }
  // The object is rooted while the messages are made.
  auto* shader = new ComputeShader(gpu);
  const ztval object = ScriptObjectOf(shader);
  const ScopedValueRoot root(object);
  shader->Compile(gpu, text, entry_point, entries);
  return object;
}

using ComputeShaderConstructor = Binding<NewComputeShader, "constructor", "code", "main", "constants">;
// Works as ConstructComputeBuffer does: the incoming objects are ignored and NewComputeShader
// returns the object it made.
ztval ConstructComputeShader(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return ComputeShaderConstructor::Entry(kUndefinedValue, kUndefinedValue, argc, argv);
}

namespace shader_rows {

// Uses ShaderOf, not UsableShaderOf, so that a script can ask this of a shader that failed to
// compile or was destroyed instead of getting an error.
bool isCompiled(Self self) { return ShaderOf(self)->isCompiled; }
template <int Axis>
int32_t WorkgroupSize(Self self) {
  // Axis 0, 1 and 2 are registered as workgroupSizeX, workgroupSizeY and workgroupSizeZ.
  return ShaderOf(self)->WorkgroupSize(Axis);
}

ztval getCompilationInfo(Self self) {
  // Does not require a usable shader either, as the messages matter most when compiling failed.
  // Without an array the script gets undefined.
  ZTLArray* info = ShaderOf(self)->compilationInfo;
  return info != nullptr ? info->ToValue() : kUndefinedValue;
}

void __addUniform(Self self, ztval desc) {
  // The shader is checked before the description, so an unusable shader is reported even when
  // `desc` is not an object.
  ComputeShader* shader = UsableShaderOf(self);
  shader->AddUniform(RequireObject(desc));
}

ztval getUniform(Self self, std::string_view name) {
  ComputeShader* shader = UsableShaderOf(self);
  return ScriptObjectOf(shader->GetUniform(name));
}

// Steps shared by the setters: receiver, uniform argument, its type.
ShaderUniform* TypedUniform(ComputeShader* shader, ztval value, int32_t type, std::optional<int32_t> subtype,
                            const char* type_error) {
  (void)shader;
  ShaderUniform* uniform = UniformArgument(value);
  // An empty `subtype` means that only the type counts. An array of float32 passed to setIntArray
  // matches on type but not on subtype, so it raises. This is a plain error, while a value that is
  // no uniform at all is a TypeError.
  if (uniform->type != type || (subtype && uniform->subtype != *subtype)) RaiseError(type_error);
  return uniform;
}

void setFloat(Self self, ztval uniform, double value) {
  ComputeShader* shader = UsableShaderOf(self);
  const ShaderUniform* u = TypedUniform(shader, uniform, kUniformFloat32, {}, "Given shader uniform is not a float32!");
  // Script numbers are doubles; the value is narrowed to the 4-byte float the uniform holds, so it
  // may lose precision.
  const auto single = static_cast<float>(value);
  shader->WriteUniformBytes(*u, &single, 4);
}

void setInt(Self self, ztval uniform, int32_t value) {
  ComputeShader* shader = UsableShaderOf(self);
  const ShaderUniform* u = TypedUniform(shader, uniform, kUniformInt32, {}, "Given shader uniform is not an int32!");
  shader->WriteUniformBytes(*u, &value, 4);
}

// Picks the message by element type, so SetArray and SetFromBuffer each serve both the float and
// the int setter.
template <class Element>
constexpr const char* kArrayTypeError = std::is_same_v<Element, float>
                                            ? "Given shader uniform is not an array of float32!"
                                            : "Given shader uniform is not an array of int32!";
// The subtype an array uniform must have for this element type. Any Element other than float
// counts as int32, so the templates must not be used with a third type.
template <class Element>
constexpr int32_t kElementType = std::is_same_v<Element, float> ? kUniformFloat32 : kUniformInt32;

template <class Element>
void SetArray(Self self, ztval uniform, QXArray* array, std::optional<int32_t> offset_arg,
              std::optional<int32_t> count_arg) {
  ComputeShader* shader = UsableShaderOf(self);
  const ShaderUniform* u = TypedUniform(shader, uniform, kUniformArray, kElementType<Element>, kArrayTypeError<Element>);
  const auto length = static_cast<int64_t>(array->length());
  const int64_t offset = offset_arg.value_or(0);
  if (offset < 0) RaiseErrorFormat("Offset cannot be a negative number but %d was given!", static_cast<int32_t>(offset));
  // Unlike FromArray, the default is what remains after the offset: length 10 and offset 4 give 6.
  // An offset of 12 gives -2 and is refused as a negative count.
  const int64_t count = count_arg ? *count_arg : length - offset;
  if (count < 0) RaiseErrorFormat("Count cannot be a negative number but %d was given!", static_cast<int32_t>(count));
  // Both numbers started as 32-bit values or an array length, so this 64-bit sum does not
  // overflow.
  if (offset + count > length) {
    RaiseErrorFormat("Given offset %d and count %d exceeds arrays's length %d!", static_cast<int32_t>(offset),
                     static_cast<int32_t>(count), static_cast<int32_t>(length));
  }
  if (count == 0) return;
  // All elements are converted first, so one that raises leaves the uniform as it was.
  std::vector<Element> values(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const ztval element = array->GetElement(static_cast<uint64_t>(offset + i));
    if constexpr (std::is_same_v<Element, float>) {
      values[static_cast<size_t>(i)] = ValueToFloat(element);
    } else {
      values[static_cast<size_t>(i)] = ValueToInt32(element);
    }
  }
  // The range checks above cover only the script array; the uniform is passed along with the byte
  // size, since its own size is not compared here.
  shader->WriteUniformBytes(*u, values.data(), count * 4);
}

template <class Element>
void SetFromBuffer(Self self, ztval uniform, int32_t id, int32_t offset, int32_t count) {
  ComputeShader* shader = UsableShaderOf(self);
  const ShaderUniform* u = TypedUniform(shader, uniform, kUniformArray, kElementType<Element>, kArrayTypeError<Element>);
  // Borrowed for this call only: nothing between here and the write converts a script value, so no
  // script runs while the pointer is held.
  const IBuffer* bytes = ExistingBuffer(id);
  if (offset < 0) RaiseErrorFormat("Offset cannot be a negative number but %d was given!", offset);
  if (count < 0) RaiseErrorFormat("Count cannot be a negative number but %d was given!", count);
  // `offset` is in bytes and `count` in elements: offset 8 and count 4 need 4 * 4 + 8 = 24 bytes,
  // which a 24-byte buffer just satisfies. Widening first keeps count * 4 from overflowing 32
  // bits.
  if (int64_t{count} * 4 + offset > int64_t{bytes->size}) {
    RaiseErrorFormat(std::is_same_v<Element, float> ? "Given offset %d and count %d exceeds buffer's size %d!"
                                                    : "Given offset %d and count %d overflows buffer's size %d bytes!",
                     offset, count, static_cast<int32_t>(bytes->size));
  }
  if (count == 0) return;
  // The stored bytes are used as they are, so the buffer must already hold 4-byte values of the
  // element type; nothing is converted as in SetArray.
  shader->WriteUniformBytes(*u, bytes->data + offset, int64_t{count} * 4);
}

void setMatrix(Self self, ztval uniform) {
  ComputeShader* shader = UsableShaderOf(self);
  const ShaderUniform* u = TypedUniform(shader, uniform, kUniformMat4, {}, "Given shader uniform is not a matrix!");
  // The value is the world matrix at the time of the call. Later changes to it do not reach the
  // uniform until setMatrix is called again.
  Matrix44 world;
  GetMatrix(kMatrixWorld, &world);
  shader->WriteUniformBytes(*u, world.m.data(), 64);
}

void setMatrixArray(Self self, ztval uniform, QXArray* matrix) {
  ComputeShader* shader = UsableShaderOf(self);
  const ShaderUniform* u = TypedUniform(shader, uniform, kUniformMat4, {}, "Given shader uniform is not a matrix!");
  // The length must be exactly 16, as the write below always sends 16 floats, or 64 bytes. The
  // elements keep the order they have in the array.
  if (matrix->length() != 16) RaiseError("Matrix must be an array of 16 numbers!");
  std::array<float, 16> values{};
  for (uint64_t i = 0; i < 16; ++i) values[i] = ValueToFloat(matrix->GetElement(i));
  shader->WriteUniformBytes(*u, values.data(), 64);
}

void setBuffer(Self self, ztval uniform, ztval buffer) {
  ComputeShader* shader = UsableShaderOf(self);
  const ShaderUniform* u = TypedUniform(shader, uniform, kUniformBuffer, {}, "Given shader uniform is not a buffer!");
  ComputeBuffer* storage = BufferArgument(buffer);
  // Ends the initial mapping, because WebGPU refuses submitted work that uses a mapped buffer.
  // From here on WriteBytes accepts data only if the buffer is mutable, so a buffer that is not
  // must be filled before it is set.
  storage->Unmap();
  // A uniform without a placed group is skipped silently: the arguments were still checked, but
  // nothing is bound.
  if (ComputeShaderGroup* group = shader->PlacedGroup(*u)) {
    group->SetEntryBuffer(static_cast<size_t>(u->binding), storage->storageBuffer);
  }
}

void setTexture(Self self, ztval uniform, ztval texture) {
  ComputeShader* shader = UsableShaderOf(self);
  const ShaderUniform* u = TypedUniform(shader, uniform, kUniformTexture, {}, "Given shader uniform is not a texture!");
  const int32_t id = ValueToTextureId(texture);
  // A negative id is not looked up at all; it ends in the same error as an id that has no view.
  const wgpu::TextureView view = id >= 0 ? FindTextureSampleView(id) : nullptr;
  if (view == nullptr) RaiseError("Invalid texture!");
  // As in setBuffer, nothing is bound and nothing raised when the uniform has no placed group.
  if (ComputeShaderGroup* group = shader->PlacedGroup(*u)) {
    group->SetEntryTextureView(static_cast<size_t>(u->binding), view);
  }
}

using Form = ComputeShader::DispatchForm;

// Missing counts become 1, so dispatch(8) runs 8 x 1 x 1 workgroups.
std::array<uint32_t, 3> Counts(int32_t x, std::optional<int32_t> y, std::optional<int32_t> z) {
  return {static_cast<uint32_t>(x), static_cast<uint32_t>(y.value_or(1)), static_cast<uint32_t>(z.value_or(1))};
}

void dispatch(Self self, int32_t x, std::optional<int32_t> y, std::optional<int32_t> z) {
  // All four dispatch methods end in ComputeShader::Dispatch, which tells them apart by the form.
  // The direct forms pass counts and no buffer; the indirect ones pass a buffer and a byte offset
  // instead.
  UsableShaderOf(self)->Dispatch(Form::Direct, Counts(x, y, z), nullptr, 0, nullptr);
}

void dispatchAsync(Self self, int32_t x, std::optional<int32_t> y, std::optional<int32_t> z,
                   std::optional<CScriptRef*> callback) {
  // The callback is optional, and leaving it out passes null, the same value the forms without a
  // callback pass.
  UsableShaderOf(self)->Dispatch(Form::Async, Counts(x, y, z), nullptr, 0, callback.value_or(nullptr));
}

void dispatchIndirect(Self self, ztval buffer, int64_t offset) {
  // Fetched in its own statement so the shader is checked before the buffer argument; inside one
  // call expression the order would be less plain.
  ComputeShader* shader = UsableShaderOf(self);
  // The counts are left empty because the GPU reads them from the buffer: three 32-bit numbers
  // starting at `offset`, as WebGPU lays down for indirect dispatch.
  shader->Dispatch(Form::Indirect, {}, BufferArgument(buffer), static_cast<uint64_t>(offset), nullptr);
}

void dispatchIndirectAsync(Self self, ztval buffer, int64_t offset, std::optional<CScriptRef*> callback) {
  ComputeShader* shader = UsableShaderOf(self);
  shader->Dispatch(Form::IndirectAsync, {}, BufferArgument(buffer), static_cast<uint64_t>(offset),
                   callback.value_or(nullptr));
}

// Accepts a shader that is not usable, so one that failed to compile can still be destroyed.
void destroy(Self self) { ShaderOf(self)->Destroy(); }

}  // namespace shader_rows

// ---- Registration

void MakeComputeObjects() {
  // These names must match the ones the rows below are attached to, or the members would land on
  // other objects. The three prototypes are also kept in the world, where
  // ComputeBuffer::CreateScriptObject, for one, finds its own.
  GpuApiWorld& world = GetGpuApiWorld();
  EnsurePrototypeObject("ShaderUniformType");
  world.buffer_prototype = EnsurePrototypeObject("[[ComputeBuffer]]");
  world.uniform_prototype = EnsurePrototypeObject("[[ShaderUniform]]");
  world.shader_prototype = EnsurePrototypeObject("[[ComputeShader]]");
}

// A template, so that each constant gets a function of its own that the table can refer to without
// storing a value.
template <int32_t Value>
ztval UniformTypeValue() {
  return MakeInt32Value(Value);
}
template <int32_t Value, FixedString Name>
constexpr Builtin UniformTypeRow() {
  return BindConstant<UniformTypeValue<Value>, Name>().On(GlobalNamed<"ShaderUniformType">);
}

// Double brackets keep these names apart from the constructors: "ComputeBuffer" is the class a
// script calls, "[[ComputeBuffer]]" the object its methods hang on.
constexpr auto kBufferPrototype = GlobalNamed<"[[ComputeBuffer]]">;
constexpr auto kUniformPrototype = GlobalNamed<"[[ShaderUniform]]">;
constexpr auto kShaderPrototype = GlobalNamed<"[[ComputeShader]]">;

namespace b = buffer_rows;
namespace u = uniform_rows;
namespace s = shader_rows;

// A new script member needs a body above and a row here. The strings after a member's name are its
// parameter names and follow the order of the body's parameters after `self`. Accessors with
// nullptr in second place have no setter. FromArray, ToArray, SetArray and SetFromBuffer appear
// twice, once for each element type.
constexpr Builtin kComputeRows[] = {
    UniformTypeRow<kUniformInvalid, "INVALID">(),
    UniformTypeRow<kUniformNone, "NONE">(),
    UniformTypeRow<kUniformInt32, "INT32">(),
    UniformTypeRow<kUniformFloat32, "FLOAT32">(),
    UniformTypeRow<kUniformArray, "ARRAY">(),
    UniformTypeRow<kUniformMat4, "MAT4">(),
    UniformTypeRow<kUniformTexture, "TEXTURE">(),
    UniformTypeRow<kUniformBuffer, "BUFFER">(),

    BindAccessor<b::size, nullptr, "size">().On(kBufferPrototype),
    BindAccessor<b::isReadable, nullptr, "isReadable">().On(kBufferPrototype),
    BindAccessor<b::isMutable, nullptr, "isMutable">().On(kBufferPrototype),
    Bind<b::FromArray<int32_t>, "fromIntArray", "array", "arrayOffset", "count", "offset">().On(kBufferPrototype),
    Bind<b::ToArray<int32_t>, "toIntArray", "count", "offset">().On(kBufferPrototype),
    Bind<b::FromArray<float>, "fromFloatArray", "array", "arrayOffset", "count", "offset">().On(kBufferPrototype),
    Bind<b::ToArray<float>, "toFloatArray", "count", "offset">().On(kBufferPrototype),
    Bind<b::fromBuffer, "fromBuffer", "buffer", "bufferOffset", "size", "offset">().On(kBufferPrototype),
    Bind<b::toBuffer, "toBuffer", "buffer", "bufferOffset", "size", "offset">().On(kBufferPrototype),
    Bind<b::destroy, "destroy">().On(kBufferPrototype),
    Bind<CallClassAsFunction, "ComputeBuffer">().Constructs(ConstructComputeBuffer, kBufferPrototype).WithLength(1)
        .WithArguments(ComputeBufferConstructor::kArguments),

    BindAccessor<u::name, nullptr, "name">().On(kUniformPrototype),
    BindAccessor<u::group, nullptr, "group">().On(kUniformPrototype),
    BindAccessor<u::binding, nullptr, "binding">().On(kUniformPrototype),
    BindAccessor<u::size, nullptr, "size">().On(kUniformPrototype),
    BindAccessor<u::offset, nullptr, "offset">().On(kUniformPrototype),
    BindAccessor<u::type, nullptr, "type">().On(kUniformPrototype),
    BindAccessor<u::subtype, nullptr, "subtype">().On(kUniformPrototype),

    BindAccessor<s::isCompiled, nullptr, "isCompiled">().On(kShaderPrototype),
    BindAccessor<s::WorkgroupSize<0>, nullptr, "workgroupSizeX">().On(kShaderPrototype),
    BindAccessor<s::WorkgroupSize<1>, nullptr, "workgroupSizeY">().On(kShaderPrototype),
    BindAccessor<s::WorkgroupSize<2>, nullptr, "workgroupSizeZ">().On(kShaderPrototype),
    Bind<s::getCompilationInfo, "getCompilationInfo">().On(kShaderPrototype),
    Bind<s::__addUniform, "__addUniform", "desc">().On(kShaderPrototype),
    Bind<s::getUniform, "getUniform", "name">().On(kShaderPrototype),
    Bind<s::setFloat, "setFloat", "uniform", "value">().On(kShaderPrototype),
    Bind<s::SetArray<float>, "setFloatArray", "uniform", "array", "offset", "count">().On(kShaderPrototype),
    Bind<s::SetFromBuffer<float>, "setFloatBuffer", "uniform", "buffer", "offset", "count">().On(kShaderPrototype),
    Bind<s::setInt, "setInt", "uniform", "value">().On(kShaderPrototype),
    Bind<s::SetArray<int32_t>, "setIntArray", "uniform", "array", "offset", "count">().On(kShaderPrototype),
    Bind<s::SetFromBuffer<int32_t>, "setIntBuffer", "uniform", "buffer", "offset", "count">().On(kShaderPrototype),
    Bind<s::setMatrix, "setMatrix", "uniform">().On(kShaderPrototype),
    Bind<s::setMatrixArray, "setMatrixArray", "uniform", "matrix">().On(kShaderPrototype),
    Bind<s::setBuffer, "setBuffer", "uniform", "buffer">().On(kShaderPrototype),
    Bind<s::setTexture, "setTexture", "uniform", "texture">().On(kShaderPrototype),
    Bind<s::dispatch, "dispatch", "x", "y", "z">().On(kShaderPrototype),
    Bind<s::dispatchAsync, "dispatchAsync", "x", "y", "z", "callback">().On(kShaderPrototype),
    Bind<s::dispatchIndirect, "dispatchIndirect", "buffer", "offset">().On(kShaderPrototype),
    Bind<s::dispatchIndirectAsync, "dispatchIndirectAsync", "buffer", "offset", "callback">().On(kShaderPrototype),
    Bind<s::destroy, "destroy">().On(kShaderPrototype),
    Bind<CallClassAsFunction, "ComputeShader">().Constructs(ConstructComputeShader, kShaderPrototype).WithLength(1)
        .WithArguments(ComputeShaderConstructor::kArguments),
};

}  // namespace

// A const object at namespace scope is private to its source file by default; `extern` makes this
// one visible to the code that registers it.
extern const BuiltinFamily kComputeFamily = {"RegisterComputeClasses", FunctionLanguage::Script, MakeComputeObjects,
                                             kComputeRows};

}  // namespace zt

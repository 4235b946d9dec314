// ZT3D_Material: scripts create, name, clone, reset and configure pooled materials. Every object of a slot
// sees the same record. Render-state setters store a differing value, raise its dirty bit and mark both
// hashes stale; nothing resolves or hashes at call time.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "archive/error_texts.h"
#include "archive/resource.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "draw/draw.h"
#include "gfx/render_state.h"
#include "scene3d/parameter_arguments.h"
#include "scene3d/script_classes.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {

// A script method finds its record in the material pool through MaterialOf, converts its
// arguments, then calls a Material method or, for a render-state field, StoreField. The pool can
// move its records when a slot is acquired, so clone works with slot indexes. Blending uses two
// numberings: scripts pass modes and equation constants, while GPUState holds codes, and
// kBlendPresets, EquationCode and EquationConstant translate between them. Methods that accept
// their values singly or as one array take the raw arguments and go through RawReceiver and
// RawValues. The table at the end binds the functions to their script names.
constexpr std::string_view kAssetNotFound = "asset not found";
constexpr const char* kNotAnObject = "Not an object!";

// The reference points into the pool and is good only until a slot is acquired; fetch it again
// after such a call.
Material& MaterialOf(QXObjectBase* self) { return PooledRecord<ZT3D_Material>(self, GetMaterialPool()); }
Material& MaterialOf(Self self) { return MaterialOf(self.object); }

QXString* NewString(std::string_view text) { return QXString::FromStringView(text.data(), text.size()); }

// ---- General methods

QXString* getName(Self self) { return NewString(MaterialOf(self).name); }

void setName(Self self, std::string_view name) { MaterialOf(self).name = UpToNul(name); }

// The source is remembered as an index, which stays right when the records move. CopyTo then
// merges it into the newly acquired record, and the handle passes to the new script object.
QXObjectBase* clone(Self self) {
  const uint32_t source = PooledReceiver<ZT3D_Material>(self.object).handle.value();
  MaterialOf(self);  // the receiver's slot must resolve before a new one is taken
  ResourcePool<Material>& pool = GetMaterialPool();
  // Acquire may move every record: both are read after it.
  MaterialHandle copy = MaterialHandle::Adopt(pool.Acquire());
  pool.RecordByIndex(source).CopyTo(pool.RecordByIndex(copy.value()));
  return NewMaterialObject(std::move(copy));
}

// Clears the record but does not release the slot here. Other objects of the same slot then see a
// material with no name, no parameters and no program.
void destroy(Self self) { MaterialOf(self).Reset(); }

// Only tests the receiver: a material's program is not reported.
ztval getShader(Self self) {
  MaterialOf(self);
  return kUndefinedValue;
}

// undefined: the default program. A shader's object gives its program; a number is taken as a shader index
// (-1 quietly, other indexes with the numeric-id notice, below -1 refused); a shader index the table does
// not hold is "asset not found".
void setShader(Self self, ztval value) {
  Material& material = MaterialOf(self);
  if (Is(value, ValueKind::Undefined)) {
    material.SetShader(nullptr);
    return;
  }
  const DrawServices& shaders = GetDrawServices();
  // Stays -1 when no shader is found, so those cases end in the error test below.
  int32_t index = -1;
  if (ValueAsObject(value) != nullptr) {
    // The draw services are optional hooks. Without this one no object can be matched to a shader,
    // and the index stays -1.
    index = shaders.shader_index_of_object != nullptr ? shaders.shader_index_of_object(value) : -1;
  } else if (Is(value, ValueKind::Int32) || IsNumberValue(value)) {
    index = *ValueToAssetIndex(value, kAssetShader, false);
  } else {
    RaiseError(kNotAnAssetRef);
  }
  // Index -1 is refused here even though the conversion lets it pass quietly. A missing
  // shader_exists hook counts as a table that holds nothing.
  if (index < 0 || shaders.shader_exists == nullptr || !shaders.shader_exists(index)) RaiseError(kAssetNotFound);
  // Without a shader_program hook the null passed on selects the default program.
  material.SetShader(shaders.shader_program != nullptr ? shaders.shader_program(index) : nullptr);
}

// Getters and setters cut the name with the same UpToNul, so one script string reaches the same
// parameter in both directions.
double getFloat(Self self, std::string_view name) { return MaterialOf(self).GetFloat(UpToNul(name)); }

// The double is narrowed to float before it is stored, so 0.1 reads back as about 0.10000000149.
void setFloat(Self self, std::string_view name, double value) {
  const float f = static_cast<float>(value);
  MaterialOf(self).SetFloats(UpToNul(name), 1, &f);
}

ztval getFloatArray(Self self, std::string_view name) {
  return NumbersArray(MaterialOf(self).GetFloats(UpToNul(name)));
}

void setFloatArray(Self self, std::string_view name, QXArray* values) {
  // Tests the receiver before the array is read. The record is looked up again after the elements
  // are converted, so no reference into the pool is held across that step.
  MaterialOf(self);
  const std::vector<float> floats = ReadElements<float, ValueToFloat>(values);
  MaterialOf(self).SetFloats(UpToNul(name), CountOf(floats), floats.data());
}

int32_t getInt(Self self, std::string_view name) { return MaterialOf(self).GetInt(UpToNul(name)); }

// SetInts also watches for the alpha mode's name: setInt("zt_AlphaMode", 2) stores the parameter
// and sets alphaMode to 2. A float store of that name does not set alphaMode.
void setInt(Self self, std::string_view name, int32_t value) { MaterialOf(self).SetInts(UpToNul(name), 1, &value); }

ztval getIntArray(Self self, std::string_view name) {
  return NumbersArray(MaterialOf(self).GetInts(UpToNul(name)));
}

void setIntArray(Self self, std::string_view name, QXArray* values) {
  // Receiver test first and a new lookup after the conversion, as in setFloatArray.
  MaterialOf(self);
  const std::vector<int32_t> ints = ReadElements<int32_t, ValueToInt32>(values);
  MaterialOf(self).SetInts(UpToNul(name), CountOf(ints), ints.data());
}

int32_t getTexture(Self self, std::string_view name) { return MaterialOf(self).GetTexture(UpToNul(name)); }

// A texture that is not usable now is stored as -1.
void setTexture(Self self, std::string_view name, ztval value) {
  // The receiver is tested before the value is converted, and the record is fetched again for the
  // store.
  MaterialOf(self);
  const int32_t id = ValueToTextureId(value);
  MaterialOf(self).SetTexture(UpToNul(name), id);
}

// ---- Render-state fields

template <class T>
void StoreField(Material& material, T GPUState::*field, T value, uint32_t bit) {
  // An equal value returns before anything is marked, so a script that repeats a setter every
  // frame causes no new hash.
  if (material.renderState.*field == value) return;
  material.renderState.*field = value;
  material.MarkRenderStateChanged(bit);
}

// The field is a template argument, so each instance is a plain function that the table below can
// bind without a body of its own.
template <bool GPUState::*Field>
bool GetFlag(Self self) {
  return MaterialOf(self).renderState.*Field;
}
// Field and Bit are given separately, so every binding must pair a field with its own dirty bit;
// the compiler cannot detect a mismatch.
template <bool GPUState::*Field, uint32_t Bit>
void SetFlag(Self self, bool enable) {
  StoreField(MaterialOf(self), Field, enable, Bit);
}
template <int32_t GPUState::*Field>
int32_t GetCode(Self self) {
  return MaterialOf(self).renderState.*Field;
}
template <int32_t GPUState::*Field, uint32_t Bit>
void SetCode(Self self, int32_t value) {
  StoreField(MaterialOf(self), Field, value, Bit);
}
// The stencil masks read as int32, so all bits set is -1.
template <uint32_t GPUState::*Field>
int32_t GetMask(Self self) {
  return static_cast<int32_t>(MaterialOf(self).renderState.*Field);
}
template <uint32_t GPUState::*Field, uint32_t Bit>
void SetMask(Self self, int32_t mask) {
  // The cast keeps all 32 bits: a script's -1 is stored as 0xFFFFFFFF, and GetMask turns it back
  // into -1.
  StoreField(MaterialOf(self), Field, static_cast<uint32_t>(mask), Bit);
}

bool getLightingEnable(Self self) { return MaterialOf(self).GetLighting(); }
void setLightingEnable(Self self, bool enable) { MaterialOf(self).SetLighting(enable); }

// ---- Blending

// Script blend modes: 0 normal, 1 add, 2 max, 3 subtract, 4 min, 5 reverse subtract; -1 for none of them.
struct BlendPreset {
  // One equation and one factor pair, which setBlendMode writes to both the colour and the alpha
  // fields.
  int32_t equation, source, destination;
};
// Indexed by script mode. The first number is a state code, not a script constant: mode 4 has code
// 3, which is min, and mode 5 has code 1, which is reverse subtract.
constexpr BlendPreset kBlendPresets[] = {{0, 4, 5}, {0, 4, 1}, {0, 4, 3}, {0, 0, 3}, {3, 1, 1}, {1, 4, 1}};

// Works back from the four factors alone; the equations are not read. Source 4 with destination 5
// gives mode 0, and source 0 with destination 3 gives mode 3. Mode 5 uses the same factors as mode
// 1, 4 and 1, so it reads back as 1.
int32_t getBlendMode(Self self) {
  const GPUState& s = MaterialOf(self).renderState;
  // A mode sets colour and alpha alike, so differing pairs can match none.
  if (s.blend_src != s.alpha_blend_src || s.blend_dest != s.alpha_blend_dest) return -1;
  if (s.blend_src == 0) return s.blend_dest == 3 ? 3 : -1;
  if (s.blend_src != 4) return -1;
  switch (s.blend_dest) {
    case 1: return 1;
    case 3: return 2;
    case 5: return 0;
    default: return -1;
  }
}

void setBlendMode(Self self, int32_t mode) {
  Material& material = MaterialOf(self);
  // The range test guards the array index; any mode outside 1 to 5, such as -1 or 9, gets the
  // normal preset.
  const BlendPreset& p = mode >= 1 && mode <= 5 ? kBlendPresets[mode] : kBlendPresets[0];
  using Bit = GPUStateBit;
  // Each field is compared and marked on its own. Going from mode 0 to mode 1 changes only the two
  // destination factors, from 5 to 1, so only their two bits are raised. Blending itself is not
  // switched on here; setBlendEnable does that.
  StoreField(material, &GPUState::blend_equation, p.equation, Bit::kBlendEquation);
  StoreField(material, &GPUState::alpha_blend_equation, p.equation, Bit::kAlphaBlendEquation);
  StoreField(material, &GPUState::blend_src, p.source, Bit::kBlendSrc);
  StoreField(material, &GPUState::alpha_blend_src, p.source, Bit::kAlphaBlendSrc);
  StoreField(material, &GPUState::blend_dest, p.destination, Bit::kBlendDest);
  StoreField(material, &GPUState::alpha_blend_dest, p.destination, Bit::kAlphaBlendDest);
}

ztval CodesArray(std::initializer_list<int32_t> codes) {
  // The array builder takes doubles, which hold every int32 exactly.
  std::vector<double> numbers(codes.begin(), codes.end());
  return NewZTLArrayFromDoubles(numbers)->ToValue();
}

ztval getBlendModeExt(Self self) {
  const GPUState& s = MaterialOf(self).renderState;
  return CodesArray({s.blend_src, s.blend_dest});
}

ztval getBlendModeExtSepAlpha(Self self) {
  const GPUState& s = MaterialOf(self).renderState;
  return CodesArray({s.blend_src, s.blend_dest, s.alpha_blend_src, s.alpha_blend_dest});
}

// Script equation constants (1 add, 2 subtract, 3 reverse subtract, 4 min, 5 max) and the state's codes.
int32_t EquationCode(int32_t constant) {
  // Entry 0 only fills the place below the first constant. Subtract and reverse subtract change
  // places: constant 2 gives code 2, and constant 3 gives code 1.
  static constexpr int32_t kCodes[] = {0, 0, 2, 1, 3, 4};
  // Constants outside 1 to 5 become add.
  return constant >= 1 && constant <= 5 ? kCodes[constant] : 0;
}
int32_t EquationConstant(int32_t code) {
  // The inverse of kCodes, so the two tables must change together: constant 3 becomes code 1, and
  // entry 1 here gives 3 again. A code outside the table reads as add.
  static constexpr int32_t kConstants[] = {1, 3, 2, 4, 5};
  return code >= 0 && code <= 4 ? kConstants[code] : 1;
}

int32_t getBlendEquation(Self self) { return EquationConstant(MaterialOf(self).renderState.blend_equation); }

void setBlendEquation(Self self, int32_t equation) {
  // Only the colour equation is stored; setBlendEquationSepAlpha writes both.
  StoreField(MaterialOf(self), &GPUState::blend_equation, EquationCode(equation), GPUStateBit::kBlendEquation);
}

ztval getBlendEquationSepAlpha(Self self) {
  const GPUState& s = MaterialOf(self).renderState;
  return CodesArray({EquationConstant(s.blend_equation), EquationConstant(s.alpha_blend_equation)});
}

ztval getColorWriteEnable(Self self) {
  const uint32_t mask = MaterialOf(self).renderState.colour_write_mask;
  // Bits 0 to 3 stand for red, green, blue and alpha. The comparisons become ints, so a mask of 5
  // gives the numbers 1, 0, 1, 0 rather than booleans.
  return CodesArray({(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0});
}

// ---- Raw methods: N values given one by one, or as an array in the first argument

template <size_t N>
std::array<int32_t, N> RawValues(Rest args, std::string_view invalid_array) {
  std::array<ztval, N> words{};
  // Exactly N arguments are taken as the values themselves. With any other count the first
  // argument must be an array, so setColorWriteEnable(1, 0) raises the type error.
  if (args.count == static_cast<int32_t>(N)) {
    for (size_t i = 0; i < N; ++i) words[i] = args[static_cast<int32_t>(i)];
  } else {
    QXArray* array = args.count > 0 ? ValueAsArray(args[0]) : nullptr;
    if (array == nullptr) RaiseScriptError(ErrorKind::TypeError, invalid_array);
    // Reads the first N elements; further ones are ignored.
    for (size_t i = 0; i < N; ++i) words[i] = array->GetElement(i);
  }
  std::array<int32_t, N> values{};
  // The callers store nothing until all N values are converted, so an error raised here leaves the
  // material's fields unchanged.
  for (size_t i = 0; i < N; ++i) values[i] = ValueToInt32(words[i]);
  return values;
}

// Raw methods receive the unconverted this value, so the object test is made here before the pool
// lookup.
Material& RawReceiver(This self) { return MaterialOf(RequireObject(self.value, kNotAnObject)); }

void setBlendModeExt(This self, Rest args) {
  Material& material = RawReceiver(self);
  const auto v = RawValues<2>(args, "setBlendModeExt() - invalid array (must be 2 values)");
  // Writes the colour pair only. The alpha factors keep their values, and getBlendMode gives -1
  // while the two pairs differ.
  StoreField(material, &GPUState::blend_src, v[0], GPUStateBit::kBlendSrc);
  StoreField(material, &GPUState::blend_dest, v[1], GPUStateBit::kBlendDest);
}

void setBlendModeExtSepAlpha(This self, Rest args) {
  Material& material = RawReceiver(self);
  const auto v = RawValues<4>(args, "setBlendModeExtSepAlpha() - invalid array (must be 4 values)");
  StoreField(material, &GPUState::blend_src, v[0], GPUStateBit::kBlendSrc);
  StoreField(material, &GPUState::blend_dest, v[1], GPUStateBit::kBlendDest);
  StoreField(material, &GPUState::alpha_blend_src, v[2], GPUStateBit::kAlphaBlendSrc);
  StoreField(material, &GPUState::alpha_blend_dest, v[3], GPUStateBit::kAlphaBlendDest);
}

void setBlendEquationSepAlpha(This self, Rest args) {
  Material& material = RawReceiver(self);
  const auto v = RawValues<2>(args, "setBlendEquationSepAlpha() - invalid array (must be 2 values)");
  // The values are script constants and need translating, unlike the blend factors above, which
  // are stored as passed.
  StoreField(material, &GPUState::blend_equation, EquationCode(v[0]), GPUStateBit::kBlendEquation);
  StoreField(material, &GPUState::alpha_blend_equation, EquationCode(v[1]), GPUStateBit::kAlphaBlendEquation);
}

void setColorWriteEnable(This self, Rest args) {
  Material& material = RawReceiver(self);
  const auto v = RawValues<4>(args, "setColorWriteEnable() - invalid array (must be 4 values)");
  // Any nonzero value switches its channel on: 1, 0, 7, 0 gives 1 | 4 = 5. The bit order must
  // match getColorWriteEnable.
  const uint32_t mask = (v[0] != 0 ? 1u : 0u) | (v[1] != 0 ? 2u : 0u) | (v[2] != 0 ? 4u : 0u) | (v[3] != 0 ? 8u : 0u);
  StoreField(material, &GPUState::colour_write_mask, mask, GPUStateBit::kColourWriteMask);
}

// ---- The class

// new ZT3D_Material(name): a fresh slot in its starting state, owned by the new object.
ztval MakeMaterial(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  if (argc < 1) RaiseArityError("constructor", argc, 1);
  // The name is converted before a slot is acquired, so an error raised by the conversion takes no
  // slot.
  const std::string_view name = UpToNul(ValueToString(argv[0])->view());
  ResourcePool<Material>& pool = GetMaterialPool();
  // The handle owns the slot from here until it is moved into the script object.
  MaterialHandle handle = MaterialHandle::Adopt(pool.Acquire());
  pool.RecordByIndex(handle.value()).name = name;
  return MakeObjectValue(NewMaterialObject(std::move(handle)));
}

// Stores the class's prototype object in the scene world; the family below names this function as
// its set-up step.
void MakeMaterialPrototype() {
  GetScene3DWorld().material_prototype = EnsurePrototypeObject(ZT3D_Material::kPrototypeName);
}

constexpr auto P = GlobalNamed<"[[ZT3D_Material]]">;
using Bit = GPUStateBit;
using S = GPUState;

// Every accessor of a render-state field is one template instance per row. The methods that take
// raw arguments state their length with WithLength, since their C++ signature has no fixed
// parameter count.
constexpr Builtin kMaterialBuiltins[] = {
    Bind<getName, "getName">().On(P),
    Bind<setName, "setName", "name">().On(P),
    Bind<clone, "clone">().On(P),
    Bind<destroy, "destroy">().On(P),
    Bind<getShader, "getShader">().On(P),
    Bind<setShader, "setShader", "value">().On(P),
    Bind<getFloat, "getFloat", "name">().On(P),
    Bind<setFloat, "setFloat", "name", "value">().On(P),
    Bind<getFloatArray, "getFloatArray", "name">().On(P),
    Bind<setFloatArray, "setFloatArray", "name", "values">().On(P),
    Bind<getInt, "getInt", "name">().On(P),
    Bind<setInt, "setInt", "name", "value">().On(P),
    Bind<getIntArray, "getIntArray", "name">().On(P),
    Bind<setIntArray, "setIntArray", "name", "values">().On(P),
    Bind<getTexture, "getTexture", "name">().On(P),
    Bind<setTexture, "setTexture", "name", "value">().On(P),
    Bind<GetFlag<&S::blend_enable>, "getBlendEnable">().On(P),
    Bind<SetFlag<&S::blend_enable, Bit::kBlendEnable>, "setBlendEnable", "enable">().On(P),
    Bind<getBlendMode, "getBlendMode">().On(P),
    Bind<setBlendMode, "setBlendMode", "blendMode">().On(P),
    Bind<GetCode<&S::blend_src>, "getBlendModeSrc">().On(P),
    Bind<GetCode<&S::blend_dest>, "getBlendModeDest">().On(P),
    Bind<GetCode<&S::alpha_blend_src>, "getBlendModeSrcAlpha">().On(P),
    Bind<GetCode<&S::alpha_blend_dest>, "getBlendModeDestAlpha">().On(P),
    Bind<getBlendModeExt, "getBlendModeExt">().On(P),
    Bind<setBlendModeExt, "setBlendModeExt", "source", "destination">().On(P).WithLength(2),
    Bind<getBlendModeExtSepAlpha, "getBlendModeExtSepAlpha">().On(P),
    Bind<setBlendModeExtSepAlpha, "setBlendModeExtSepAlpha", "source", "destination", "source_alpha",
         "destination_alpha">().On(P).WithLength(4),
    Bind<getBlendEquation, "getBlendEquation">().On(P),
    Bind<setBlendEquation, "setBlendEquation", "equation">().On(P),
    Bind<getBlendEquationSepAlpha, "getBlendEquationSepAlpha">().On(P),
    Bind<setBlendEquationSepAlpha, "setBlendEquationSepAlpha", "colour_equation",
         "alpha_equation">().On(P).WithLength(2),
    Bind<GetFlag<&S::z_test_enable>, "getZTestEnable">().On(P),
    Bind<SetFlag<&S::z_test_enable, Bit::kZTestEnable>, "setZTestEnable", "enable">().On(P),
    Bind<GetFlag<&S::z_write_enable>, "getZWriteEnable">().On(P),
    Bind<SetFlag<&S::z_write_enable, Bit::kZWriteEnable>, "setZWriteEnable", "enable">().On(P),
    Bind<GetCode<&S::z_func>, "getZFunc">().On(P),
    Bind<SetCode<&S::z_func, Bit::kZFunc>, "setZFunc", "func">().On(P),
    Bind<GetFlag<&S::fog_enable>, "getFogEnable">().On(P),
    Bind<SetFlag<&S::fog_enable, Bit::kFog>, "setFogEnable", "enable">().On(P),
    Bind<GetCode<&S::cull_mode>, "getCullMode">().On(P),
    Bind<SetCode<&S::cull_mode, Bit::kCullMode>, "setCullMode", "cullMode">().On(P),
    Bind<GetFlag<&S::alpha_test_enable>, "getAlphaTestEnable">().On(P),
    Bind<SetFlag<&S::alpha_test_enable, Bit::kAlphaTestEnable>, "setAlphaTestEnable", "enable">().On(P),
    Bind<GetCode<&S::alpha_test_ref>, "getAlphaTestRef">().On(P),
    Bind<SetCode<&S::alpha_test_ref, Bit::kAlphaTestRef>, "setAlphaTestRef", "ref">().On(P),
    Bind<GetFlag<&S::stencil_enable>, "getStencilEnable">().On(P),
    Bind<SetFlag<&S::stencil_enable, Bit::kStencilEnable>, "setStencilEnable", "enable">().On(P),
    Bind<GetCode<&S::stencil_func>, "getStencilFunc">().On(P),
    Bind<SetCode<&S::stencil_func, Bit::kStencilFunc>, "setStencilFunc", "func">().On(P),
    Bind<GetCode<&S::stencil_ref>, "getStencilRef">().On(P),
    Bind<SetCode<&S::stencil_ref, Bit::kStencilRef>, "setStencilRef", "ref">().On(P),
    Bind<GetMask<&S::stencil_read_mask>, "getStencilReadMask">().On(P),
    Bind<SetMask<&S::stencil_read_mask, Bit::kStencilReadMask>, "setStencilReadMask", "mask">().On(P),
    Bind<GetMask<&S::stencil_write_mask>, "getStencilWriteMask">().On(P),
    Bind<SetMask<&S::stencil_write_mask, Bit::kStencilWriteMask>, "setStencilWriteMask", "mask">().On(P),
    Bind<GetCode<&S::stencil_fail>, "getStencilFail">().On(P),
    Bind<SetCode<&S::stencil_fail, Bit::kStencilFail>, "setStencilFail", "stencilOp">().On(P),
    Bind<GetCode<&S::stencil_depth_fail>, "getStencilDepthFail">().On(P),
    Bind<SetCode<&S::stencil_depth_fail, Bit::kStencilDepthFail>, "setStencilDepthFail", "stencilOp">().On(P),
    Bind<GetCode<&S::stencil_pass>, "getStencilPass">().On(P),
    Bind<SetCode<&S::stencil_pass, Bit::kStencilPass>, "setStencilPass", "stencilOp">().On(P),
    Bind<getColorWriteEnable, "getColorWriteEnable">().On(P),
    Bind<setColorWriteEnable, "setColorWriteEnable", "red", "green", "blue", "alpha">().On(P).WithLength(4),
    Bind<getLightingEnable, "getLightingEnable">().On(P),
    Bind<setLightingEnable, "setLightingEnable", "enable">().On(P),
    Bind<CallClassAsFunction, "ZT3D_Material", "name">().Constructs(MakeMaterial, P).WithLength(1),
};
// Adding or removing a row needs the same change to this number, which catches a row lost or
// doubled in an edit.
static_assert(std::size(kMaterialBuiltins) == 67, "66 methods, then the class");

}  // namespace

// A const at namespace scope is local to its source file by default; extern lets the registry
// refer to this one.
extern const BuiltinFamily kMaterialClassFamily = {"ZT3D_Material", FunctionLanguage::Script, MakeMaterialPrototype,
                                                   kMaterialBuiltins};

}  // namespace zt

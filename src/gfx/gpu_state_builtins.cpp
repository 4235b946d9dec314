// The gpu_ builtins: the render state record, the sixteen sampler slots, the state stacks, the draw depth, the
// scissor rectangle and the sprite-culling switch as scripts see them. Blend factors and equations are
// translated between the script constants and the codes the record stores; the whole record also travels
// as a ds_map (gpu_get_state, gpu_set_state).
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "core/arrays.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/render_world.h"
#include "script/binding.h"
#include "script/vm.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

// ---- Translation between script constants and stored codes

int32_t BlendFactorToCode(int32_t constant) {
  // bm_zero 1 ... bm_src_alpha_sat 11; the destination pairs swap places with the colour pairs.
  static constexpr int32_t kCodes[] = {0, 1, 2, 3, 4, 5, 8, 9, 6, 7, 10};
  // The table is indexed from 0 and the constants start at 1, so constant 7 reads kCodes[6] and
  // gives code 8. A constant outside 1 to 11 gives code 1, the same as constant 2.
  return constant >= 1 && constant <= 11 ? kCodes[constant - 1] : 1;
}

// The inverse of BlendFactorToCode: code 8 gives constant 7 again. The two tables have to be
// changed together, or a factor that a script sets will read back as another one. The unsigned
// cast turns negative codes into large numbers, so one comparison rejects both ends, and a
// rejected code reads as constant 2.
int32_t BlendFactorFromCode(int32_t code) {
  static constexpr int32_t kConstants[] = {1, 2, 3, 4, 5, 6, 9, 10, 7, 8, 11};
  return static_cast<uint32_t>(code) <= 10 ? kConstants[code] : 2;
}

// Constants 2 and 3 do not keep their order: 2 gives code 2, while 3 gives code 1.
// BlendEquationFromCode undoes exactly this mapping.
int32_t BlendEquationToCode(int32_t constant) {
  switch (constant) {
    case 2: return 2;  // subtract
    case 3: return 1;  // reverse subtract
    case 4: return 3;  // min
    case 5: return 4;  // max
    default: return 0;  // add, and anything unknown
  }
}

// Code 1 gives constant 3 and code 2 gives constant 2. Code 0 and any code out of range read as 1,
// so an unknown constant passed to the setter reads back as 1.
int32_t BlendEquationFromCode(int32_t code) {
  static constexpr int32_t kConstants[] = {1, 3, 2, 4, 5};
  return code >= 1 && code <= 4 ? kConstants[code] : 1;
}

// Works backwards from the stored factor codes, since the record is not asked for a mode number.
// Colour and alpha must use the same pair, so separate alpha factors give -1, as does any pair not
// listed. The blend equations are not looked at.
int32_t RecogniseBlendMode(const GPUState& s) {
  if (s.blend_src != s.alpha_blend_src || s.blend_dest != s.alpha_blend_dest) return -1;
  if (s.blend_src == 0 && s.blend_dest == 3) return 3;  // bm_subtract
  if (s.blend_src == 4) {
    if (s.blend_dest == 1) return 1;  // bm_add
    if (s.blend_dest == 3) return 2;  // bm_max
    if (s.blend_dest == 5) return 0;  // bm_normal
  }
  return -1;
}

GPUState& State() { return GetGPUState(); }

// Stores a field only when its value changes. A change adds the field's bit to those already
// waiting in `dirty` and marks the hash as out of date. Writing a field without these two steps
// would leave the record's bookkeeping behind its contents.
template <class T>
void StoreField(T GPUState::*field, T value, uint32_t bit) {
  GPUState& s = State();
  if (s.*field == value) return;
  s.*field = value;
  s.dirty |= bit;
  s.hash_stale = true;
}

// Holds at most four values, the size of `words`. The callers here pass two or four.
ztval RealArray(std::initializer_list<double> values) {
  std::array<ztval, 4> words{};
  size_t n = 0;
  for (double v : values) words[n++] = MakeRealValue(v);
  return NewZTLArrayFromValues(words.data(), static_cast<int64_t>(n))->ToValue();
}

// ---- Array-or-list setters: N separate arguments, or one array of N values as the first argument

template <size_t N>
std::array<int32_t, N> IntsOf(int32_t argc, const ztval* argv, const char* message) {
  // Exactly N arguments are read as separate values. With any other count the first argument must
  // be an array, and further arguments are ignored. So for N = 2, a call with three numbers raises
  // the type error.
  std::array<int32_t, N> out{};
  if (argc == static_cast<int32_t>(N)) {
    for (size_t i = 0; i < N; ++i) out[i] = ValueToInt32(argv[i]);
    return out;
  }
  QXArray* array = ValueAsArray(argc > 0 ? argv[0] : kUndefinedValue);
  if (array == nullptr) RaiseScriptError(ErrorKind::TypeError, message);
  for (size_t i = 0; i < N; ++i) out[i] = ValueToInt32(array->GetElement(i));
  return out;
}

// Takes the source factor first and the destination second, both as script constants, and stores
// their codes.
void gpu_set_blendmode_ext(int32_t argc, const ztval* argv) {
  const auto v = IntsOf<2>(argc, argv, "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
  SetBlendSrc(BlendFactorToCode(v[0]));
  SetBlendDest(BlendFactorToCode(v[1]));
}

void gpu_set_blendmode_ext_sepalpha(int32_t argc, const ztval* argv) {
  const auto v = IntsOf<4>(argc, argv, "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
  // Scripts pass source, destination, source alpha, destination alpha, while the setters take a
  // colour and alpha pair for one side. That is why elements 0 and 2 go together, and 1 and 3.
  SetBlendSrcSepAlpha(BlendFactorToCode(v[0]), BlendFactorToCode(v[2]));
  SetBlendDestSepAlpha(BlendFactorToCode(v[1]), BlendFactorToCode(v[3]));
}

void gpu_set_blendequation_sepalpha(int32_t argc, const ztval* argv) {
  const auto v = IntsOf<2>(argc, argv, "gpu_set_blendequation_sepalpha() - invalid array (must be 2 values)");
  SetBlendEquationSepAlpha(BlendEquationToCode(v[0]), BlendEquationToCode(v[1]));
}

// Both spellings report the colour one.
void gpu_set_colourwriteenable(int32_t argc, const ztval* argv) {
  const auto v = IntsOf<4>(argc, argv, "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
  // Red is bit 0, green bit 1, blue bit 2 and alpha bit 3. Any non-zero value counts as on, so (1,
  // 1, 1, 0) gives mask 7.
  uint32_t mask = 0;
  for (size_t i = 0; i < 4; ++i) mask |= v[i] != 0 ? 1u << i : 0u;
  SetColourWriteEnable(mask);
}

// The separate form needs the last three arguments together. If one of them is missing, the first
// argument is taken as an array of enable, colour, start and end.
void gpu_set_fog(ztval first, std::optional<Colour> col, std::optional<double> start, std::optional<double> end) {
  bool enable;
  uint32_t colour;
  float fog_start, fog_end;
  if (col && start && end) {
    enable = ValueToBool(first);
    colour = static_cast<uint32_t>(col->value);
    fog_start = static_cast<float>(*start);
    fog_end = static_cast<float>(*end);
  } else {
    QXArray* array = ValueAsArray(first);
    if (array == nullptr) RaiseScriptError(ErrorKind::TypeError, "gpu_set_fog() - invalid array (must be 4 values)");
    enable = ValueToBool(array->GetElement(0));
    colour = static_cast<uint32_t>(ValueToInt32(array->GetElement(1)));
    fog_start = ValueToFloat(array->GetElement(2));
    fog_end = ValueToFloat(array->GetElement(3));
  }
  // The state is touched only after the conversions above, so one that raises leaves the old fog
  // in place. The four fields share one dirty bit, which is why they are compared and stored as a
  // group here and not through StoreField.
  GPUState& s = State();
  if (s.fog_enable == enable && s.fog_colour == colour && s.fog_start == fog_start && s.fog_end == fog_end) return;
  s.fog_enable = enable;
  s.fog_colour = colour;
  s.fog_start = fog_start;
  s.fog_end = fog_end;
  s.dirty |= GPUStateBit::kFog;
  s.hash_stale = true;
}

// ---- One-argument setters

void gpu_set_blendmode(int32_t blendMode) { SetBlendMode(blendMode); }
void gpu_set_blendequation(int32_t equation) { SetBlendEquation(BlendEquationToCode(equation)); }
void gpu_set_stencil_read_mask(int32_t mask) { SetStencilReadMask(static_cast<uint32_t>(mask)); }
// The cast keeps the bit pattern, so a script can pass -1 to set the full 32 bits. The matching
// getter casts back and returns -1.
void gpu_set_stencil_write_mask(int32_t mask) { SetStencilWriteMask(static_cast<uint32_t>(mask)); }

// ---- Getters

bool gpu_get_blendenable() { return State().blend_enable; }
bool gpu_get_ztestenable() { return State().z_test_enable; }
int32_t gpu_get_zfunc() { return State().z_func; }
bool gpu_get_zwriteenable() { return State().z_write_enable; }
int32_t gpu_get_cullmode() { return State().cull_mode; }
// Gives the mode number when the stored factors match a known pair and -1 otherwise, for instance
// after gpu_set_blendmode_ext with an unusual pair.
int32_t gpu_get_blendmode() { return RecogniseBlendMode(State()); }
// The four factor getters translate stored codes back to script constants, so what they return can
// be passed to the setters again.
int32_t gpu_get_blendmode_src() { return BlendFactorFromCode(State().blend_src); }
int32_t gpu_get_blendmode_dest() { return BlendFactorFromCode(State().blend_dest); }
int32_t gpu_get_blendmode_srcalpha() { return BlendFactorFromCode(State().alpha_blend_src); }
int32_t gpu_get_blendmode_destalpha() { return BlendFactorFromCode(State().alpha_blend_dest); }
ztval gpu_get_blendmode_ext() {
  return RealArray({static_cast<double>(gpu_get_blendmode_src()), static_cast<double>(gpu_get_blendmode_dest())});
}
ztval gpu_get_blendmode_ext_sepalpha() {
  return RealArray({static_cast<double>(gpu_get_blendmode_src()), static_cast<double>(gpu_get_blendmode_dest()),
                    static_cast<double>(gpu_get_blendmode_srcalpha()),
                    static_cast<double>(gpu_get_blendmode_destalpha())});
}
int32_t gpu_get_blendequation() { return BlendEquationFromCode(State().blend_equation); }
ztval gpu_get_blendequation_sepalpha() {
  return RealArray({static_cast<double>(BlendEquationFromCode(State().blend_equation)),
                    static_cast<double>(BlendEquationFromCode(State().alpha_blend_equation))});
}
// Unpacks the mask in the order the setter packs it: mask 7 gives 1, 1, 1, 0.
ztval gpu_get_colourwriteenable() {
  const uint32_t mask = State().colour_write_mask;
  return RealArray({(mask & 1) ? 1.0 : 0.0, (mask & 2) ? 1.0 : 0.0, (mask & 4) ? 1.0 : 0.0, (mask & 8) ? 1.0 : 0.0});
}
bool gpu_get_alphatestenable() { return State().alpha_test_enable; }
// Goes through unsigned before double, so a stored -1 reads as 4294967295.
double gpu_get_alphatestref() { return static_cast<double>(static_cast<uint32_t>(State().alpha_test_ref)); }
// The order matches the array form of gpu_set_fog, so the result can be handed straight back. The
// array is built here and not by RealArray because it mixes a boolean, an integer and two reals.
ztval gpu_get_fog() {
  const GPUState& s = State();
  const ztval words[4] = {MakeBoolValue(s.fog_enable), MakeInt32Value(static_cast<int32_t>(s.fog_colour)),
                          MakeRealValue(s.fog_start), MakeRealValue(s.fog_end)};
  return NewZTLArrayFromValues(words, 4)->ToValue();
}
bool gpu_get_stencil_enable() { return State().stencil_enable; }
int32_t gpu_get_stencil_func() { return State().stencil_func; }
int32_t gpu_get_stencil_ref() { return State().stencil_ref; }
int32_t gpu_get_stencil_read_mask() { return static_cast<int32_t>(State().stencil_read_mask); }
int32_t gpu_get_stencil_write_mask() { return static_cast<int32_t>(State().stencil_write_mask); }
int32_t gpu_get_stencil_fail() { return State().stencil_fail; }
int32_t gpu_get_stencil_depth_fail() { return State().stencil_depth_fail; }
int32_t gpu_get_stencil_pass() { return State().stencil_pass; }

// ---- Sampler slots: the plain forms set every slot (read slot 0), the _ext forms one slot by id

bool ValidSlot(int32_t id) { return static_cast<uint32_t>(id) < kSamplerSlotCount; }

template <class Set>
void AllSlots(Set set) {
  for (uint32_t slot = 0; slot < kSamplerSlotCount; ++slot) set(slot);
}

// Sets magnification and minification together. The mip filter is a separate setting and stays as
// it is.
void SetFilter(uint32_t slot, bool linear) {
  SetSamplerMagFilter(slot, linear ? 1 : 0);
  SetSamplerMinFilter(slot, linear ? 1 : 0);
}
// Address mode 0 repeats and 1 is what this switch stores for off. Both axes get the same mode.
void SetRepeat(uint32_t slot, bool repeat) {
  SetSamplerAddressU(slot, repeat ? 0 : 1);
  SetSamplerAddressV(slot, repeat ? 0 : 1);
}

// One sampler setting: Apply(slot, value) for every slot, or for one valid id.
template <class T, void (*Apply)(uint32_t, T)>
struct SamplerSetter {
  // Apply is a template argument and not a stored pointer, so All and One are plain static
  // functions that Bind can take directly.
  static void All(T value) { AllSlots([&](uint32_t slot) { Apply(slot, value); }); }
  // An id that names no slot is ignored without an error. The map route differs: ApplySamplerEntry
  // raises for such a slot.
  static void One(int32_t sampleId, T value) {
    if (ValidSlot(sampleId)) Apply(static_cast<uint32_t>(sampleId), value);
  }
};

// These three adapters narrow the script's double to the float the slot stores, and give the
// setters the signature SamplerSetter expects.
void SetMipBias(uint32_t slot, double value) { SetSamplerMipBias(slot, static_cast<float>(value)); }
void SetMinMip(uint32_t slot, double value) { SetSamplerMinMip(slot, static_cast<float>(value)); }
void SetMaxMip(uint32_t slot, double value) { SetSamplerMaxMip(slot, static_cast<float>(value)); }

using TexFilter = SamplerSetter<bool, SetFilter>;
using TexRepeat = SamplerSetter<bool, SetRepeat>;
using TexMipFilter = SamplerSetter<int32_t, SetSamplerMipFilter>;
using TexMipBias = SamplerSetter<double, SetMipBias>;
using TexMinMip = SamplerSetter<double, SetMinMip>;
using TexMaxMip = SamplerSetter<double, SetMaxMip>;
using TexMipEnable = SamplerSetter<int32_t, SetSamplerMipEnable>;

// Values outside 1 to 16 are logged and dropped, not clamped. The _ext form runs this test before
// it looks at the slot id, so a bad value is logged even when the id is bad too.
bool AnisoInRange(int32_t value) {
  if (value >= 1 && value <= 16) return true;
  log::GetDefaultLogger()->Log(log::Level::Verbose, "gpu_set_tex_max_aniso() - value must be between 1 and 16");
  return false;
}
void gpu_set_tex_max_aniso(int32_t maxaniso) {
  if (AnisoInRange(maxaniso)) SamplerSetter<int32_t, SetSamplerMaxAniso>::All(maxaniso);
}
void gpu_set_tex_max_aniso_ext(int32_t sampleId, int32_t maxaniso) {
  if (AnisoInRange(maxaniso)) SamplerSetter<int32_t, SetSamplerMaxAniso>::One(sampleId, maxaniso);
}

// One sampler reading: Read(slot) of slot 0, or of one valid id, else the fallback.
template <class R, R (*Read)(const SamplerState&), auto Fallback>
struct SamplerGetter {
  // The plain getters speak for slot 0 alone. If an _ext setter has changed another slot, that
  // does not show here.
  static R First() { return Read(GetRenderWorld().samplers[0]); }
  static R One(int32_t sampleId) {
    // The fallback is converted to the result type: false for the two boolean readings, -1 for the
    // others.
    return ValidSlot(sampleId) ? Read(GetRenderWorld().samplers[static_cast<size_t>(sampleId)]) : R(Fallback);
  }
};

// Looks at the magnification filter only. SetFilter keeps both filters equal, but a state map can
// set minfilter on its own, and that does not show here.
bool ReadFilter(const SamplerState& s) { return s.mag_filter == 1; }
// Looks at the U axis only, for the same reason: the setter writes both axes, while a map can set
// addressv apart.
bool ReadRepeat(const SamplerState& s) { return s.address_u == 0; }
int32_t ReadMipFilter(const SamplerState& s) { return s.mip_filter; }
double ReadMipBias(const SamplerState& s) { return s.mip_bias; }
double ReadMinMip(const SamplerState& s) { return s.min_mip; }
double ReadMaxMip(const SamplerState& s) { return s.max_mip; }
double ReadMaxAniso(const SamplerState& s) { return static_cast<double>(static_cast<uint32_t>(s.max_aniso)); }
double ReadMipEnable(const SamplerState& s) { return s.mip_enable; }

using GetTexFilter = SamplerGetter<bool, ReadFilter, false>;
using GetTexRepeat = SamplerGetter<bool, ReadRepeat, false>;
using GetTexMipFilter = SamplerGetter<int32_t, ReadMipFilter, -1>;
using GetTexMipBias = SamplerGetter<double, ReadMipBias, -1>;
using GetTexMinMip = SamplerGetter<double, ReadMinMip, -1>;
using GetTexMaxMip = SamplerGetter<double, ReadMaxMip, -1>;
using GetTexMaxAniso = SamplerGetter<double, ReadMaxAniso, -1>;
using GetTexMipEnable = SamplerGetter<double, ReadMipEnable, -1>;

// ---- The whole state, the depth, the scissor and culling

void gpu_push_state() {
  PushSamplerStates();
  PushGPUState();
}
void gpu_pop_state() {
  PopSamplerStates();
  PopGPUState();
}

// The sampler fields of the map, in the order their keys are matched.
struct SamplerKey {
  // `kind` decides which pair of pointers is usable: int_field with set_int, or float_field with
  // set_float. The other pair is null and must not be followed.
  const char* prefix;
  enum Kind { kInt, kFloat } kind;
  int32_t SamplerState::*int_field;
  float SamplerState::*float_field;
  void (*set_int)(uint32_t, int32_t);
  void (*set_float)(uint32_t, float);
};
// No prefix here is the beginning of another, so a map key can match at most one row. Keep it so
// when adding one, because ApplySamplerEntry stops at the first match.
constexpr SamplerKey kSamplerKeys[] = {
    {"magfilter", SamplerKey::kInt, &SamplerState::mag_filter, nullptr, SetSamplerMagFilter, nullptr},
    {"addressu", SamplerKey::kInt, &SamplerState::address_u, nullptr, SetSamplerAddressU, nullptr},
    {"addressv", SamplerKey::kInt, &SamplerState::address_v, nullptr, SetSamplerAddressV, nullptr},
    {"minfilter", SamplerKey::kInt, &SamplerState::min_filter, nullptr, SetSamplerMinFilter, nullptr},
    {"mipfilter", SamplerKey::kInt, &SamplerState::mip_filter, nullptr, SetSamplerMipFilter, nullptr},
    {"minmip", SamplerKey::kFloat, nullptr, &SamplerState::min_mip, nullptr, SetSamplerMinMip},
    {"maxmip", SamplerKey::kFloat, nullptr, &SamplerState::max_mip, nullptr, SetSamplerMaxMip},
    {"mipbias", SamplerKey::kFloat, nullptr, &SamplerState::mip_bias, nullptr, SetSamplerMipBias},
    {"maxaniso", SamplerKey::kInt, &SamplerState::max_aniso, nullptr, SetSamplerMaxAniso, nullptr},
    {"mipenable", SamplerKey::kInt, &SamplerState::mip_enable, nullptr, SetSamplerMipEnable, nullptr},
};
// The order gpu_get_state writes them in.
constexpr const char* kSamplerKeyOrder[] = {"magfilter", "minfilter", "mipfilter", "addressu", "addressv",
                                            "minmip",    "maxmip",    "mipbias",   "maxaniso", "mipenable"};

// The fields of the record the map carries, each with its dirty bit.
struct StateKey {
  // One of the three field pointers is set and the other two are null. `kind` picks the conversion
  // used when a map is read, which for kUint does not settle the field's own type: either
  // int_field or uint_field may be the one in use.
  const char* name;
  enum Kind { kBool, kUint, kInt } kind;
  bool GPUState::*bool_field;
  int32_t GPUState::*int_field;
  uint32_t GPUState::*uint_field;
  uint32_t bit;
};
// For boolean fields.
constexpr StateKey B(const char* name, bool GPUState::*field, uint32_t bit) {
  return {name, StateKey::kBool, field, nullptr, nullptr, bit};
}
// For signed fields whose map value is converted as unsigned and then cast to the field's type.
constexpr StateKey U(const char* name, int32_t GPUState::*field, uint32_t bit) {
  return {name, StateKey::kUint, nullptr, field, nullptr, bit};
}
// For fields that are unsigned in the record, such as the masks. The kind is the same as for U, so
// the code that uses the row tells them apart by testing uint_field for null.
constexpr StateKey M(const char* name, uint32_t GPUState::*field, uint32_t bit) {
  return {name, StateKey::kUint, nullptr, nullptr, field, bit};
}
using Bit = GPUStateBit;
// The map carries stored codes, not script constants: source alpha, constant 5 to
// gpu_set_blendmode_ext, appears under srcblend as 4. A field without a row is neither written by
// gpu_get_state nor set by gpu_set_state. The alphatestref row is spelled out because it is the
// one converted as a signed integer.
constexpr StateKey kStateKeys[] = {
    B("blendenable", &GPUState::blend_enable, Bit::kBlendEnable),
    B("ztestenable", &GPUState::z_test_enable, Bit::kZTestEnable),
    U("zfunc", &GPUState::z_func, Bit::kZFunc),
    B("zwriteenable", &GPUState::z_write_enable, Bit::kZWriteEnable),
    U("cullmode", &GPUState::cull_mode, Bit::kCullMode),
    U("srcblend", &GPUState::blend_src, Bit::kBlendSrc),
    U("destblend", &GPUState::blend_dest, Bit::kBlendDest),
    U("srcblendalpha", &GPUState::alpha_blend_src, Bit::kAlphaBlendSrc),
    U("destblendalpha", &GPUState::alpha_blend_dest, Bit::kAlphaBlendDest),
    M("colorwriteenable", &GPUState::colour_write_mask, Bit::kColourWriteMask),
    B("alphatestenable", &GPUState::alpha_test_enable, Bit::kAlphaTestEnable),
    {"alphatestref", StateKey::kInt, nullptr, &GPUState::alpha_test_ref, nullptr, Bit::kAlphaTestRef},
    U("alphatestfunc", &GPUState::alpha_test_func, Bit::kAlphaTestFunc),
    B("stencilenable", &GPUState::stencil_enable, Bit::kStencilEnable),
    U("stencilfunc", &GPUState::stencil_func, Bit::kStencilFunc),
    U("stencilref", &GPUState::stencil_ref, Bit::kStencilRef),
    M("stencilreadmask", &GPUState::stencil_read_mask, Bit::kStencilReadMask),
    M("stencilwritemask", &GPUState::stencil_write_mask, Bit::kStencilWriteMask),
    U("stencilfail", &GPUState::stencil_fail, Bit::kStencilFail),
    U("stencilzfail", &GPUState::stencil_depth_fail, Bit::kStencilDepthFail),
    U("stencilpass", &GPUState::stencil_pass, Bit::kStencilPass),
};
// Keys the map may carry that change nothing.
constexpr std::string_view kIgnoredKeys[] = {"fogenable", "fogcolor", "fogstart", "fogend", "sepalphaenable"};

}  // namespace

// A ds_map argument, read as the data-structure builtins read theirs.
struct DSMapArg {
  // A type of its own lets the binding layer choose the map conversion below for gpu_set_state's
  // parameter.
  CDS_Map* map;
};
// The unnamed namespace is closed around this because a specialisation must be declared in a
// namespace that encloses its template. It also has to come before the Bind entry that uses it.
template <>
struct ArgTo<DSMapArg> {
  static DSMapArg Convert(ztval v) { return {ValueToDSMap(v)}; }
};

namespace {

ztval gpu_get_state() {
  CDS_Map* map = NewDSMapSized(0);
  // Keeps the new map reachable while it is filled, so that a garbage collection set off by an
  // allocation below cannot reclaim it.
  const ScopedValueRoot keep(MakeTaggedNativeValue(map));
  const GPUState& s = State();
  for (const StateKey& key : kStateKeys) {
    ztval value;
    if (key.kind == StateKey::kBool) {
      value = MakeBoolValue(s.*key.bool_field);
    } else if (key.uint_field != nullptr) {
      value = MakeInt32Value(static_cast<int32_t>(s.*key.uint_field));
    } else {
      value = MakeInt32Value(s.*key.int_field);
    }
    map->SetValue(std::string_view(key.name), value);
  }
  const auto& slots = GetRenderWorld().samplers;
  // Keys are the prefix followed by the slot number, such as magfilter0 or mipenable3, and one
  // slot is finished before the next begins.
  for (uint32_t slot = 0; slot < kSamplerSlotCount; ++slot) {
    for (const char* prefix : kSamplerKeyOrder) {
      // The outer list gives the order and this one gives the field to read. A prefix that stands
      // in the order list but has no row here would be left out without an error.
      for (const SamplerKey& key : kSamplerKeys) {
        if (std::string_view(key.prefix) != prefix) continue;
        const ztval value = key.kind == SamplerKey::kInt ? MakeInt32Value(slots[slot].*key.int_field)
                                                         : MakeRealValue(slots[slot].*key.float_field);
        map->SetValue(std::string(prefix) + std::to_string(slot), value);
      }
    }
  }
  return MakeTaggedNativeValue(map);
}

// The decimal number after a sampler key's prefix: an optional sign and digits, 0 when there are none;
// anything past 32 bits saturates, so that it still names no slot.
uint32_t SlotNumber(std::string_view digits) {
  bool negative = false;
  size_t i = 0;
  if (i < digits.size() && (digits[i] == '-' || digits[i] == '+')) negative = digits[i++] == '-';
  uint64_t value = 0;
  for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(digits[i] - '0');
    // Capping after each digit keeps the next multiplication by ten well inside 64 bits, however
    // long the digit string is.
    if (value > UINT32_MAX) value = UINT32_MAX;
  }
  if (negative && value != 0) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

void ApplySamplerEntry(std::string_view name, ztval value) {
  for (const SamplerKey& key : kSamplerKeys) {
    const std::string_view prefix(key.prefix);
    // substr shortens its count to fit, so a name shorter than the prefix is simply unequal. Once
    // the prefix has matched, taking the rest of the name cannot go out of range.
    if (name.substr(0, prefix.size()) != prefix) continue;
    const uint32_t slot = SlotNumber(name.substr(prefix.size()));
    GetSamplerSlot(slot);  // raises "Invalid sampler index" before the value is converted
    if (key.kind == SamplerKey::kInt) {
      // Goes through the same setter as the builtins do, so the map route does not write slot
      // fields directly.
      key.set_int(slot, static_cast<int32_t>(ValueToUint32(value)));
    } else {
      key.set_float(slot, ValueToFloat(value));
    }
    return;
  }
}

// Tries the record's fields by exact name, then the ignored keys, and treats what is left as a
// sampler key. A name that matches none of these has no effect.
void ApplyStateEntry(std::string_view name, ztval value) {
  for (const StateKey& key : kStateKeys) {
    if (name != key.name) continue;
    if (key.kind == StateKey::kBool) {
      // StoreField skips values that are already current, so setting back an unchanged state marks
      // nothing dirty for these fields.
      StoreField(key.bool_field, ValueToBool(value), key.bit);
    } else if (key.kind == StateKey::kInt) {
      StoreField(key.int_field, ValueToInt32(value), key.bit);
    } else if (key.uint_field != nullptr) {
      StoreField(key.uint_field, ValueToUint32(value), key.bit);
    } else {
      StoreField(key.int_field, static_cast<int32_t>(ValueToUint32(value)), key.bit);
    }
    return;
  }
  for (std::string_view ignored : kIgnoredKeys) {
    if (name == ignored) return;
  }
  ApplySamplerEntry(name, value);
}

void gpu_set_state(DSMapArg arg) {
  CDS_Map* map = arg.map;
  // Entries take effect one by one. If a key or value raises part-way, the entries before it stay
  // applied.
  for (const DSMapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->FindNext(entry->key)) {
    const ztval key = entry->key, value = entry->value;
    // Keys go through string conversion first, since the names they are compared with are text.
    ApplyStateEntry(ValueToString(key)->view(), value);
  }
}

double gpu_get_depth() { return GetRenderWorld().draw_depth; }
// The depth is kept as a float, so 0.1 reads back as about 0.100000001.
void gpu_set_depth(double depth) { GetRenderWorld().draw_depth = static_cast<float>(depth); }

ztval gpu_get_scissor() {
  const std::array<float, 4> rect = GetScissorRect();
  QXObjectBase* object = NewPlainObject();
  const ztval result = MakeObjectValue(object);
  // The object must stay rooted during the loop, because interning names and adding properties can
  // allocate.
  const ScopedValueRoot keep(result);
  const char* names[4] = {"x", "y", "w", "h"};
  // The rectangle is held as floats and handed out as integers, with any fraction cut off.
  for (size_t i = 0; i < 4; ++i) object->Set(InternName(names[i]), MakeInt32Value(static_cast<int32_t>(rect[i])));
  return result;
}

void gpu_set_scissor(ztval x, std::optional<int32_t> y, std::optional<int32_t> w, std::optional<int32_t> h) {
  std::array<int32_t, 4> rect;
  // Accepts what gpu_get_scissor returns, or four separate numbers. If a property or one of the
  // numbers is missing, the call returns with the scissor unchanged and raises nothing.
  if (QXObjectBase* object = ValueAsObject(x)) {
    const char* names[4] = {"x", "y", "w", "h"};
    // The four names are checked before any value is read, so a partly filled object changes
    // nothing. Their order also fixes the places in `rect`: x, y, width, height.
    for (const char* name : names) {
      if (!object->HasProperty(InternName(name))) return;
    }
    for (size_t i = 0; i < 4; ++i) rect[i] = ValueToInt32(object->Get(InternName(names[i])));
  } else {
    if (!y || !w || !h) return;
    rect = {ValueToInt32(x), *y, *w, *h};
  }
  // Sprites already batched belong to the old rectangle, so they have to be drawn before it
  // changes. The flush happens even when the new rectangle turns out to be the same.
  FlushBatch(false);
  // Converted to float so that it can be compared with the stored rectangle, which is four floats.
  const std::array<float, 4> wanted{static_cast<float>(rect[0]), static_cast<float>(rect[1]),
                                    static_cast<float>(rect[2]), static_cast<float>(rect[3])};
  if (wanted == GetScissorRect()) return;
  SetScissor(rect[0], rect[1], rect[2], rect[3]);
  // Without this flag the renderer would not be told that the rectangle has to be applied again.
  RenderDirtyFlags() |= RenderDirty::kScissor;
}

bool gpu_get_sprite_cull() { return GetSpriteCull(); }
void gpu_set_sprite_cull(bool enable) { SetSpriteCull(enable); }

// The name gpu_set_blendenable gives its bool in conversion errors, as the other switches do.
constexpr Builtin kGPUStateBuiltins[] = {
    Bind<SetBlendEnable, "gpu_set_blendenable", "enabled">(),
    Bind<SetZTestEnable, "gpu_set_ztestenable", "enabled">(),
    Bind<SetZFunc, "gpu_set_zfunc", "cmpFunc">(),
    Bind<SetZWriteEnable, "gpu_set_zwriteenable", "enabled">(),
    Bind<SetCullMode, "gpu_set_cullmode", "cullMode">(),
    Bind<gpu_set_blendmode, "gpu_set_blendmode", "blendMode">(),
    Bind<gpu_set_blendmode_ext, "gpu_set_blendmode_ext", "source", "destination">().WithLength(2),
    Bind<gpu_set_blendmode_ext_sepalpha, "gpu_set_blendmode_ext_sepalpha", "source", "destination",
         "source_alpha", "destination_alpha">().WithLength(4),
    Bind<gpu_set_blendequation, "gpu_set_blendequation", "equation">(),
    Bind<gpu_set_blendequation_sepalpha, "gpu_set_blendequation_sepalpha", "colour_equation",
         "alpha_equation">().WithLength(2),
    Bind<gpu_set_colourwriteenable, "gpu_set_colourwriteenable", "red", "green", "blue", "alpha">().WithLength(4),
    Bind<gpu_set_colourwriteenable, "gpu_set_colorwriteenable", "red", "green", "blue", "alpha">().WithLength(4),
    Bind<SetAlphaTestEnable, "gpu_set_alphatestenable", "enabled">(),
    Bind<SetAlphaTestRef, "gpu_set_alphatestref", "alphaRef">(),
    Bind<gpu_set_fog, "gpu_set_fog", "enable", "col", "start", "end">().WithLength(4),
    Bind<SetStencilEnable, "gpu_set_stencil_enable", "enable">(),
    Bind<SetStencilFunc, "gpu_set_stencil_func", "cmp_func">(),
    Bind<SetStencilRef, "gpu_set_stencil_ref", "ref">(),
    Bind<gpu_set_stencil_read_mask, "gpu_set_stencil_read_mask", "mask">(),
    Bind<gpu_set_stencil_write_mask, "gpu_set_stencil_write_mask", "mask">(),
    Bind<SetStencilFail, "gpu_set_stencil_fail", "stencil_op">(),
    Bind<SetStencilDepthFail, "gpu_set_stencil_depth_fail", "stencil_op">(),
    Bind<SetStencilPass, "gpu_set_stencil_pass", "stencil_op">(),

    Bind<gpu_get_blendenable, "gpu_get_blendenable">(),
    Bind<gpu_get_ztestenable, "gpu_get_ztestenable">(),
    Bind<gpu_get_zfunc, "gpu_get_zfunc">(),
    Bind<gpu_get_zwriteenable, "gpu_get_zwriteenable">(),
    Bind<gpu_get_cullmode, "gpu_get_cullmode">(),
    Bind<gpu_get_blendmode, "gpu_get_blendmode">(),
    Bind<gpu_get_blendmode_src, "gpu_get_blendmode_src">(),
    Bind<gpu_get_blendmode_dest, "gpu_get_blendmode_dest">(),
    Bind<gpu_get_blendmode_srcalpha, "gpu_get_blendmode_srcalpha">(),
    Bind<gpu_get_blendmode_destalpha, "gpu_get_blendmode_destalpha">(),
    Bind<gpu_get_blendmode_ext, "gpu_get_blendmode_ext">(),
    Bind<gpu_get_blendmode_ext_sepalpha, "gpu_get_blendmode_ext_sepalpha">(),
    Bind<gpu_get_blendequation, "gpu_get_blendequation">(),
    Bind<gpu_get_blendequation_sepalpha, "gpu_get_blendequation_sepalpha">(),
    Bind<gpu_get_colourwriteenable, "gpu_get_colourwriteenable">(),
    Bind<gpu_get_colourwriteenable, "gpu_get_colorwriteenable">(),
    Bind<gpu_get_alphatestenable, "gpu_get_alphatestenable">(),
    Bind<gpu_get_alphatestref, "gpu_get_alphatestref">(),
    Bind<gpu_get_fog, "gpu_get_fog">(),
    Bind<gpu_get_stencil_enable, "gpu_get_stencil_enable">(),
    Bind<gpu_get_stencil_func, "gpu_get_stencil_func">(),
    Bind<gpu_get_stencil_ref, "gpu_get_stencil_ref">(),
    Bind<gpu_get_stencil_read_mask, "gpu_get_stencil_read_mask">(),
    Bind<gpu_get_stencil_write_mask, "gpu_get_stencil_write_mask">(),
    Bind<gpu_get_stencil_fail, "gpu_get_stencil_fail">(),
    Bind<gpu_get_stencil_depth_fail, "gpu_get_stencil_depth_fail">(),
    Bind<gpu_get_stencil_pass, "gpu_get_stencil_pass">(),

    Bind<TexFilter::All, "gpu_set_texfilter", "linear">(),
    Bind<TexFilter::All, "gpu_set_tex_filter", "linear">(),
    Bind<TexFilter::One, "gpu_set_texfilter_ext", "sampleId", "linear">(),
    Bind<TexFilter::One, "gpu_set_tex_filter_ext", "sampleId", "linear">(),
    Bind<TexRepeat::All, "gpu_set_texrepeat", "repeat">(),
    Bind<TexRepeat::All, "gpu_set_tex_repeat", "repeat">(),
    Bind<TexRepeat::One, "gpu_set_texrepeat_ext", "sampleId", "repeat">(),
    Bind<TexRepeat::One, "gpu_set_tex_repeat_ext", "sampleId", "repeat">(),
    Bind<TexMipFilter::All, "gpu_set_tex_mip_filter", "filter">(),
    Bind<TexMipFilter::One, "gpu_set_tex_mip_filter_ext", "sampleId", "filter">(),
    Bind<TexMipBias::All, "gpu_set_tex_mip_bias", "bias">(),
    Bind<TexMipBias::One, "gpu_set_tex_mip_bias_ext", "sampleId", "bias">(),
    Bind<TexMinMip::All, "gpu_set_tex_min_mip", "minmip">(),
    Bind<TexMinMip::One, "gpu_set_tex_min_mip_ext", "sampleId", "minmip">(),
    Bind<TexMaxMip::All, "gpu_set_tex_max_mip", "maxmip">(),
    Bind<TexMaxMip::One, "gpu_set_tex_max_mip_ext", "sampleId", "maxmip">(),
    Bind<gpu_set_tex_max_aniso, "gpu_set_tex_max_aniso", "maxaniso">(),
    Bind<gpu_set_tex_max_aniso_ext, "gpu_set_tex_max_aniso_ext", "sampleId", "maxaniso">(),
    Bind<TexMipEnable::All, "gpu_set_tex_mip_enable", "flag">(),
    Bind<TexMipEnable::One, "gpu_set_tex_mip_enable_ext", "sampleId", "flag">(),

    Bind<GetTexFilter::First, "gpu_get_texfilter">(),
    Bind<GetTexFilter::First, "gpu_get_tex_filter">(),
    Bind<GetTexFilter::One, "gpu_get_texfilter_ext", "sampleId">(),
    Bind<GetTexFilter::One, "gpu_get_tex_filter_ext", "sampleId">(),
    Bind<GetTexRepeat::First, "gpu_get_texrepeat">(),
    Bind<GetTexRepeat::First, "gpu_get_tex_repeat">(),
    Bind<GetTexRepeat::One, "gpu_get_texrepeat_ext", "sampleId">(),
    Bind<GetTexRepeat::One, "gpu_get_tex_repeat_ext", "sampleId">(),
    Bind<GetTexMipFilter::First, "gpu_get_tex_mip_filter">(),
    Bind<GetTexMipFilter::One, "gpu_get_tex_mip_filter_ext", "sampleId">(),
    Bind<GetTexMipBias::First, "gpu_get_tex_mip_bias">(),
    Bind<GetTexMipBias::One, "gpu_get_tex_mip_bias_ext", "sampleId">(),
    Bind<GetTexMinMip::First, "gpu_get_tex_min_mip">(),
    Bind<GetTexMinMip::One, "gpu_get_tex_min_mip_ext", "sampleId">(),
    Bind<GetTexMaxMip::First, "gpu_get_tex_max_mip">(),
    Bind<GetTexMaxMip::One, "gpu_get_tex_max_mip_ext", "sampleId">(),
    Bind<GetTexMaxAniso::First, "gpu_get_tex_max_aniso">(),
    Bind<GetTexMaxAniso::One, "gpu_get_tex_max_aniso_ext", "sampleId">(),
    Bind<GetTexMipEnable::First, "gpu_get_tex_mip_enable">(),
    Bind<GetTexMipEnable::One, "gpu_get_tex_mip_enable_ext", "sampleId">(),

    Bind<gpu_push_state, "gpu_push_state">(),
    Bind<gpu_pop_state, "gpu_pop_state">(),
    Bind<gpu_get_state, "gpu_get_state">(),
    Bind<gpu_set_state, "gpu_set_state", "map">(),
    Bind<gpu_get_depth, "gpu_get_depth">(),
    Bind<gpu_set_depth, "gpu_set_depth", "depth">(),
    Bind<gpu_get_scissor, "gpu_get_scissor">(),
    Bind<gpu_set_scissor, "gpu_set_scissor", "x", "y", "w", "h">().WithLength(4),
    Bind<gpu_get_sprite_cull, "gpu_get_sprite_cull">(),
    Bind<gpu_set_sprite_cull, "gpu_set_sprite_cull", "enable">(),
};
// Stops the build when a row is added or lost without this number being changed. Alternative
// spellings count as rows of their own, for example gpu_set_texfilter and gpu_set_tex_filter.
static_assert(std::size(kGPUStateBuiltins) == 100);

}  // namespace

// Marked extern because a namespace-scope const would otherwise stay private to this source file.
extern const BuiltinFamily kGPUStateFamily = {"GPU state", FunctionLanguage::Script, nullptr, kGPUStateBuiltins};

}  // namespace zt

// ZT3D_Texture: a texture's own sampler settings by texture id, which the commit copies into a sampler slot
// when it binds the texture as a global shader texture or a material's. Nothing here reloads or uploads.
// The functions live on a plain global object and never read their receiver.
#include <cstdint>

#include "core/script_errors.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "scene3d/scene3d.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {

// A pure lookup that starts no load. A slot lent a placeholder while it loads has no texture of its own:
// settings made through it would change the placeholder's for every texture it stands in for.
SamplerState& SamplerOf(int32_t texture) {
  const TextureSlot* slot = Texture_Find(texture);
  Texture* own = slot != nullptr ? slot->own() : nullptr;
  if (own == nullptr) RaiseErrorFormat("Texture with ID %d not found!", texture);
  return own->sampler;
}

// An equal value changes nothing; floats compare as floats, so a NaN always stores and -0 over +0 does not.
template <class T>
void Store(SamplerState& s, T SamplerState::*field, uint32_t change_bit, T value) {
  if (s.*field == value) return;
  s.*field = value;
  s.dirty |= change_bit;
}

template <int32_t SamplerState::*Field>
int32_t GetInt(int32_t texture) {
  return SamplerOf(texture).*Field;
}

template <int32_t SamplerState::*Field, uint32_t Bit>
void SetInt(int32_t texture, int32_t value) {
  Store(SamplerOf(texture), Field, Bit, value);
}

template <float SamplerState::*Field>
double GetFloat(int32_t texture) {
  return SamplerOf(texture).*Field;
}

template <float SamplerState::*Field, uint32_t Bit>
void SetFloat(int32_t texture, double value) {
  Store(SamplerOf(texture), Field, Bit, static_cast<float>(value));
}

bool getFilter(int32_t texture) { return SamplerOf(texture).mag_filter == 1; }

void setFilter(int32_t texture, bool linear) {
  SamplerState& s = SamplerOf(texture);
  Store(s, &SamplerState::mag_filter, SamplerBit::kMagFilter, linear ? 1 : 0);
  Store(s, &SamplerState::min_filter, SamplerBit::kMinFilter, linear ? 1 : 0);
}

bool getRepeat(int32_t texture) { return SamplerOf(texture).address_u == 0; }

void setRepeat(int32_t texture, bool repeat) {
  SamplerState& s = SamplerOf(texture);
  Store(s, &SamplerState::address_u, SamplerBit::kAddressU, repeat ? 0 : 1);
  Store(s, &SamplerState::address_v, SamplerBit::kAddressV, repeat ? 0 : 1);
}

void MakeTextureObject() { EnsurePrototypeObject("ZT3D_Texture"); }

constexpr auto T = GlobalNamed<"ZT3D_Texture">;
using S = SamplerState;
using B = SamplerBit;

// The mip filter pair reaches the minification filter (which setFilter sets too), not the record's
// mipmap filter: no function here changes that one.
constexpr Builtin kTextureRows[] = {
    Bind<getFilter, "getFilter", "texture">().On(T),
    Bind<setFilter, "setFilter", "texture", "linear">().On(T),
    Bind<getRepeat, "getRepeat", "texture">().On(T),
    Bind<setRepeat, "setRepeat", "texture", "repeat">().On(T),
    Bind<GetInt<&S::min_filter>, "getMipFilter", "texture">().On(T),
    Bind<SetInt<&S::min_filter, B::kMinFilter>, "setMipFilter", "texture", "mipFilter">().On(T),
    Bind<GetFloat<&S::mip_bias>, "getMipBias", "texture">().On(T),
    Bind<SetFloat<&S::mip_bias, B::kMipBias>, "setMipBias", "texture", "mipBias">().On(T),
    Bind<GetFloat<&S::min_mip>, "getMinMip", "texture">().On(T),
    Bind<SetFloat<&S::min_mip, B::kMinMip>, "setMinMip", "texture", "minMip">().On(T),
    Bind<GetFloat<&S::max_mip>, "getMaxMip", "texture">().On(T),
    Bind<SetFloat<&S::max_mip, B::kMaxMip>, "setMaxMip", "texture", "maxMip">().On(T),
    Bind<GetInt<&S::max_aniso>, "getMaxAniso", "texture">().On(T),
    Bind<SetInt<&S::max_aniso, B::kMaxAniso>, "setMaxAniso", "texture", "maxAniso">().On(T),
    Bind<GetInt<&S::mip_enable>, "getMipEnable", "texture">().On(T),
    Bind<SetInt<&S::mip_enable, B::kMipEnable>, "setMipEnable", "texture", "mipEnable">().On(T),
};

}  // namespace

extern const BuiltinFamily kTextureObjectFamily = {"ZT3D_Texture", FunctionLanguage::Script, MakeTextureObject,
                                                   kTextureRows};

}  // namespace zt

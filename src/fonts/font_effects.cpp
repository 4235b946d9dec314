// Distance-field fonts: the SDF switch and spread of FreeType fonts, effect settings and their script form,
// and the shader set-up text drawing runs around the glyphs of an SDF font.
#include <algorithm>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "archive/shader_resource.h"
#include "core/script_object.h"
#include "fonts/font_world.h"
#include "gfx/render_state.h"
#include "gfx/shader_program.h"
#include "gfx/texture_table.h"
#include "script/vm.h"

namespace zt {
namespace {

// The position in this array is the kind number. The same number indexes the programs, the
// built-in programs and the uniform handles, and it is the integer value of SDFKind, so all of
// them must keep one order.
constexpr const char* kSDFShaderNames[3] = {"__qx_sdf_shader", "__qx_sdf_effect_shader", "__qx_sdf_blur_shader"};
constexpr const char* kBaseSampler = "zt_BaseTexture";

// The uniforms of each kind, in the order the set-up writes them.
constexpr const char* kPlainUniforms[] = {"zt_SDF_Dist_UV"};
// SetupSDFShaderForFont finds handles by name, so these names must match those in
// SDFUniformValues. A name present in only one place is never set.
constexpr const char* kEffectUniforms[] = {"zt_SDF_Dist_UV",       "zt_SDF_DrawGlow",    "zt_SDF_Glow_MinMax",
                                           "zt_SDF_Glow_Col",      "zt_SDF_DrawOutline", "zt_SDF_Outline_Thresh",
                                           "zt_SDF_Outline_Col",   "zt_SDF_Core_Thresh", "zt_SDF_Core_Col"};
constexpr const char* kBlurUniforms[] = {"zt_SDF_Blur_MinMax", "zt_SDF_Blur_Col"};

std::span<const char* const> UniformNames(int32_t kind) {
  switch (kind) {
    case 0: return kPlainUniforms;
    case 1: return kEffectUniforms;
    default: return kBlurUniforms;
  }
}

// Keeps a threshold strictly between 0 and 1, so 1.2 becomes 0.9999 and -0.3 becomes 0.001.
float ClampThreshold(float v) { return std::min(0.9999f, std::max(0.001f, v)); }

SDFUniform Colour4(const char* name, uint32_t c, float alpha) {
  // The lowest byte becomes the first component: 0x0000FF with alpha 0.5 gives 1, 0, 0, 0.5. The
  // top byte is ignored, as alpha is passed separately.
  return {name, 4,
          {static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
           static_cast<float>((c >> 16) & 0xFF) / 255.0f, alpha}};
}

// A member of the struct, or none when it is undefined or absent.
std::optional<ztval> Member(QXObjectBase* object, const char* key) {
  const ztval v = object->GetOwnValue(InternName(key));
  if (Is(v, ValueKind::Undefined) || Is(v, ValueKind::Unset)) return std::nullopt;
  return v;
}

void ReadFloat(QXObjectBase* o, const char* key, float& field, float lo, float hi) {
  // A missing member leaves the field as it was. A value out of range is pulled to the nearest
  // limit, so an alpha of 3 with limits 0 and 1 becomes 1.
  if (auto v = Member(o, key)) field = std::clamp(ValueToFloat(*v), lo, hi);
}
void ReadUnclamped(QXObjectBase* o, const char* key, float& field) {
  if (auto v = Member(o, key)) field = ValueToFloat(*v);
}
void ReadBool(QXObjectBase* o, const char* key, bool& field) {
  if (auto v = Member(o, key)) field = ValueToBool(*v);
}
// The British key first; the American one when it is missing.
void ReadColour(QXObjectBase* o, const char* british, const char* american, uint32_t& field) {
  auto v = Member(o, british);
  if (!v) v = Member(o, american);
  if (v) field = ValueToUint32(*v);
}

}  // namespace

// ---- Effect settings

void ParseFontEffectParams(FontEffectParams& p, QXObjectBase* o) {
  // Changes the settings in place and only for the keys the struct has, so a struct holding just
  // glowEnd leaves the rest alone. The enabled switch isn't read here and stays as the caller set
  // it.
  if (o == nullptr) return;
  ReadFloat(o, "thickness", p.thickness, -32, 32);
  ReadColour(o, "coreColour", "coreColor", p.core_colour);
  ReadFloat(o, "coreAlpha", p.core_alpha, 0, 1);
  ReadBool(o, "glowEnable", p.glow_enable);
  ReadFloat(o, "glowStart", p.glow_start, 0, 64);
  ReadFloat(o, "glowEnd", p.glow_end, 0, 64);
  ReadColour(o, "glowColour", "glowColor", p.glow_colour);
  ReadFloat(o, "glowAlpha", p.glow_alpha, 0, 1);
  ReadBool(o, "outlineEnable", p.outline_enable);
  ReadFloat(o, "outlineDistance", p.outline_distance, 0, 64);
  ReadColour(o, "outlineColour", "outlineColor", p.outline_colour);
  ReadFloat(o, "outlineAlpha", p.outline_alpha, 0, 1);
  ReadBool(o, "dropShadowEnable", p.drop_shadow_enable);
  ReadFloat(o, "dropShadowSoftness", p.drop_shadow_softness, 0, 64);
  ReadUnclamped(o, "dropShadowOffsetX", p.drop_shadow_offset_x);
  ReadUnclamped(o, "dropShadowOffsetY", p.drop_shadow_offset_y);
  ReadColour(o, "dropShadowColour", "dropShadowColor", p.drop_shadow_colour);
  ReadFloat(o, "dropShadowAlpha", p.drop_shadow_alpha, 0, 1);
}

// Writes the keys ParseFontEffectParams reads, with the British spelling for colours, so the
// result can be handed back to it. The enabled switch isn't included.
QXObjectBase* GetEffectParams(const FontEffectParams& p) {
  QXObjectBase* o = NewPlainObject();
  // The root protects the object while keys and values are added, but it ends with this function.
  // The caller must root or store the result before anything else can trigger a collection.
  ScopedValueRoot root(MakeObjectValue(o));
  const auto real = [&](const char* key, double v) { o->SetOwnValue(InternName(key), MakeRealValue(v)); };
  const auto flag = [&](const char* key, bool v) { o->SetOwnValue(InternName(key), MakeBoolValue(v)); };
  real("thickness", p.thickness);
  real("coreColour", p.core_colour);
  real("coreAlpha", p.core_alpha);
  flag("glowEnable", p.glow_enable);
  real("glowStart", p.glow_start);
  real("glowEnd", p.glow_end);
  real("glowColour", p.glow_colour);
  real("glowAlpha", p.glow_alpha);
  flag("outlineEnable", p.outline_enable);
  real("outlineDistance", p.outline_distance);
  real("outlineColour", p.outline_colour);
  real("outlineAlpha", p.outline_alpha);
  flag("dropShadowEnable", p.drop_shadow_enable);
  real("dropShadowSoftness", p.drop_shadow_softness);
  real("dropShadowOffsetX", p.drop_shadow_offset_x);
  real("dropShadowOffsetY", p.drop_shadow_offset_y);
  real("dropShadowColour", p.drop_shadow_colour);
  real("dropShadowAlpha", p.drop_shadow_alpha);
  return o;
}

// Needs a spread above 0, since both factors divide by it; SetupSDFShaderForFont checks that
// first. The height is that of the font's texture.
std::vector<SDFUniform> SDFUniformValues(SDFKind kind, const FontEffectParams& p, int32_t spread, int32_t height) {
  const float k = 1.0f / (2.0f * static_cast<float>(spread));
  const float t = p.thickness;
  // For a texture 512 high and a spread of 8 this is 512 * 0.05 = 25.6, used for both components.
  const float dist = static_cast<float>(height) * (0.4f / static_cast<float>(spread));
  // Turns a distance from the glyph's edge into a field value, and a larger distance gives a lower
  // one. With spread 8 and no thickness, distance 0 gives 0.5 and distance 4 gives 0.25. Thickness
  // is added to every distance, so it moves core, outline and glow together.
  const auto threshold = [&](float distance) { return ClampThreshold(1.0f - ((distance + t) * k + 0.5f)); };
  switch (kind) {
    case SDFKind::Plain:
      return {{"zt_SDF_Dist_UV", 2, {dist, dist}}};
    case SDFKind::Effects:
      // The glow's lower limit comes from its end because thresholds fall with distance. With
      // spread 8, a start of 2 and an end of 6 give the pair 0.125 and 0.375.
      return {{"zt_SDF_Dist_UV", 2, {dist, dist}},
              {"zt_SDF_DrawGlow", 1, {p.glow_enable ? 1.0f : 0.0f}},
              {"zt_SDF_Glow_MinMax", 2, {threshold(p.glow_end), threshold(p.glow_start)}},
              Colour4("zt_SDF_Glow_Col", p.glow_colour, p.glow_alpha),
              {"zt_SDF_DrawOutline", 1, {p.outline_enable ? 1.0f : 0.0f}},
              {"zt_SDF_Outline_Thresh", 1, {threshold(p.outline_distance)}},
              Colour4("zt_SDF_Outline_Col", p.outline_colour, p.outline_alpha),
              {"zt_SDF_Core_Thresh", 1, {threshold(0)}},
              Colour4("zt_SDF_Core_Col", p.core_colour, p.core_alpha)};
    case SDFKind::Blur: {
      // Half the softness goes to each side of the edge. Spread 8, softness 4 and no thickness
      // give 0.375 and 0.625.
      const float s = p.drop_shadow_softness * 0.5f;
      // The far edge of the blur is left unclamped.
      return {{"zt_SDF_Blur_MinMax", 2, {ClampThreshold(1.0f - ((t + s) * k + 0.5f)), 1.0f - ((t - s) * k + 0.5f)}},
              Colour4("zt_SDF_Blur_Col", p.drop_shadow_colour, p.drop_shadow_alpha)};
    }
    case SDFKind::None:
      break;
  }
  return {};
}

// ---- Shaders

void SetSDFShaderLookup(ShaderLookup lookup) { GetFontWorld().find_shader = lookup; }

ShaderProgram* FindShaderByName(std::string_view name) {
  const ResourceHandleTable& table = CShaderZT::Table();
  for (uint32_t i = 0; i < table.size(); ++i) {
    const ZTResource* resource = table.Get(i);
    if (resource != nullptr && (resource->display_name() == name || resource->name() == name)) {
      // The first match ends the search even if its program is null, and LookupSDFShaders treats
      // that like no match.
      return static_cast<const CShaderZT*>(resource)->program;
    }
  }
  return nullptr;
}

// Has to run before SDF text is drawn, since SetupSDFShaderForFont gives up on a kind whose
// program is null. A lookup function set beforehand takes the place of the search by name.
void LookupSDFShaders() {
  FontWorld& world = GetFontWorld();
  for (int32_t kind = 0; kind < 3; ++kind) {
    const char* name = kSDFShaderNames[kind];
    ShaderProgram* program = world.find_shader != nullptr ? world.find_shader(name) : FindShaderByName(name);
    // A game without its own shader of a kind draws with the built-in one.
    if (program == nullptr) {
      // The built-in program is created once and then reused by later lookups. The world owns it,
      // while sdf_programs holds plain pointers.
      if (!world.builtin_sdf_programs[kind]) world.builtin_sdf_programs[kind] = CreateBuiltinSDFProgram(kind);
      program = world.builtin_sdf_programs[kind].get();
    }
    world.sdf_programs[kind] = program;
    // Handles belong to one program, so the old ones are dropped before those of the newly chosen
    // program are stored.
    world.sdf_handles[kind].clear();
    if (ShaderProgram* program = world.sdf_programs[kind]) {
      for (const char* name : UniformNames(kind)) world.sdf_handles[kind][name] = Shader_GetUniform(*program, name);
    }
  }
}

SDFKind ActiveSDFKind() { return GetFontWorld().sdf_kind; }

// Call this before drawing the glyphs and ResetSDFDrawState after them. On each early return the
// active kind is left untouched, so when none was active the reset does nothing.
void SetupSDFShaderForFont(CFontZT* font, bool shadow_pass, const FontEffectParams* params) {
  if (font == nullptr) return;
  FontWorld& world = GetFontWorld();
  // A font with a page entry draws from that entry's texture, any other from its own. A negative
  // id means there is no texture yet.
  const int32_t texture = font->page_entry ? font->page_entry->texture_id : font->texture_id;
  if (texture < 0) return;
  const TextureSlot* slot = Texture_Acquire(texture);
  if (slot == nullptr || slot->height == 0) return;
  // The spread is a property of the FreeType library's module and so is shared by all fonts;
  // current_spread remembers the last value set. This comes before the user shader test, so the
  // spread is right even when a script's shader is active. A failed call leaves current_spread
  // alone and is tried again next time.
  if (font->IsFreeType() && font->sdf_spread != world.current_spread && world.library != nullptr) {
    FT_UInt spread = static_cast<FT_UInt>(font->sdf_spread);
    if (FT_Property_Set(world.library, "bsdf", "spread", &spread) == 0) {
      world.current_spread = font->sdf_spread;
    } else {
      log::GetDefaultLogger()->Log(log::Level::Error,
                                   "Could not set spread value of {} for SDF rendering of font {}\n", font->sdf_spread,
                                   font->font_name.empty() ? std::string("unknown") : font->font_name);
    }
  }
  // A shader set by the script stays in force, and no SDF uniforms or filters are touched.
  if (GetUserShader() != nullptr) return;
  const FontEffectParams& p = params != nullptr ? *params : font->effects;
  // Settings passed in replace the font's own. A shadow pass with the drop shadow switched off
  // falls through to the effects shader.
  const SDFKind kind = !p.enabled                                  ? SDFKind::Plain
                       : shadow_pass && p.drop_shadow_enable ? SDFKind::Blur
                                                             : SDFKind::Effects;
  ShaderProgram* program = world.sdf_programs[static_cast<int32_t>(kind)];
  // Refusing a second set-up while one is active protects the saved filters, which would otherwise
  // be overwritten with the SDF ones. The spread test keeps SDFUniformValues from dividing by
  // zero.
  if (program == nullptr || world.sdf_kind != SDFKind::None || font->sdf_spread <= 0) return;
  SetShader(program);
  const std::map<std::string, int32_t>& handles = world.sdf_handles[static_cast<int32_t>(kind)];
  for (const SDFUniform& u : SDFUniformValues(kind, p, font->sdf_spread, slot->height)) {
    const auto found = handles.find(u.name);
    // A game's own shader may lack some of the uniforms; those give -1 and are skipped.
    const int32_t handle = found != handles.end() ? found->second : -1;
    if (handle >= 0) SetShaderUniformF(handle, u.count, u.v[0], u.v[1], u.v[2], u.v[3]);
  }
  // A shader without the base sampler is drawn without the filter change rather than left half set up.
  const int32_t sampler = Shader_GetSamplerIndex(*program, kBaseSampler);
  if (sampler >= 0 && sampler < 16) {
    // The current filters must be saved before the two setters below replace them.
    const SamplerState& state = GetSamplerSlot(static_cast<uint32_t>(sampler));
    world.saved_sampler = sampler;
    world.saved_mag_filter = state.mag_filter;
    world.saved_min_filter = state.min_filter;
    SetSamplerMagFilter(static_cast<uint32_t>(sampler), 1);
    SetSamplerMinFilter(static_cast<uint32_t>(sampler), 1);
  } else {
    // -1 tells ResetSDFDrawState that there are no filters to restore. The flag keeps the warning
    // to one line, as this code runs again for later text.
    world.saved_sampler = -1;
    if (!world.warned_no_base_sampler) {
      world.warned_no_base_sampler = true;
      log::GetDefaultLogger()->Log(log::Level::Warning, "SDF shader has no sampler {}; filtering left as it is\n",
                                   kBaseSampler);
    }
  }
  // Set last, so the kind is active only once the shader and filters are in place and there is
  // something to undo.
  world.sdf_kind = kind;
}

// May be called without a successful set-up, since it then returns at once. Clearing the shader
// restores the earlier state, because the set-up goes ahead only when no user shader is active.
void ResetSDFDrawState() {
  FontWorld& world = GetFontWorld();
  if (world.sdf_kind == SDFKind::None) return;
  if (world.saved_sampler >= 0) {
    SetSamplerMagFilter(static_cast<uint32_t>(world.saved_sampler), world.saved_mag_filter);
    SetSamplerMinFilter(static_cast<uint32_t>(world.saved_sampler), world.saved_min_filter);
  }
  world.saved_sampler = -1;
  SetShader(nullptr);
  world.sdf_kind = SDFKind::None;
}

// ---- The switches of FreeType fonts

void EnableSDF(CFontZT& font, bool on) {
  // Fonts from the archive or from sprites are left alone, since the switch acts on the FreeType
  // glyph cache. Cached glyphs were drawn in the old mode, so the cache is rebuilt, but only when
  // the mode really changes.
  if (!font.IsFreeType()) return;
  font.sdf = on;
  if (font.glyph_cache.sdf_enabled() != on) {
    font.glyph_cache.set_sdf_enabled(on);
    font.glyph_cache.Rebuild();
  }
}

void SetSDFSpread(CFontZT& font, int32_t spread) {
  if (!font.IsFreeType()) return;
  font.sdf_spread = spread;
  // The cache takes the new spread even with SDF off, ready for a later EnableSDF, which rebuilds
  // it. A rebuild here is needed only when SDF is on.
  if (font.glyph_cache.spread() != spread) {
    font.glyph_cache.set_spread(spread);
    if (font.glyph_cache.sdf_enabled()) font.glyph_cache.Rebuild();
  }
}

}  // namespace zt

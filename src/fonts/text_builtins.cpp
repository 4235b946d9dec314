// The text builtins: the current font and alignment, measuring, the draw_text family, and the builtins
// that read a font's texture and description or switch its distance-field rendering and effects. The
// text-element enums are defined first, as the family's set-up.
#include <cmath>
#include <cstdio>
#include <string>

#include "archive/asset_args.h"
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/utf8.h"
#include "fonts/font_world.h"
#include "gfx/texture_table.h"
#include "script/binding.h"
#include "script/script.h"
#include "script/vm.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

using FontArg = AssetIndex<kAssetFont>;

// Connects the script functions for text to the font and drawing code. They turn doubles into
// floats and string views into zero-terminated strings, fill in -1 where a short form has no
// separation or wrap width, and pass the work on. Functions that read or change a given font look
// it up through FontOrRaise, except font_get_info, which answers undefined for a missing one. The
// current font set here is the one that measuring and drawing use. kTextBuiltinsFamily ties the
// enum set-up and the table of bindings together.
constexpr int32_t kMinSpread = 2, kMaxSpread = 32;

// These values are the low byte of the alignment that LayoutTextFrame takes, and those of the
// vertical enum below are the next byte: right and middle together are 2 + 256 * 1 = 258.
constexpr EnumMember kTextAlignH[] = {{"textalign_left", 0}, {"textalign_center", 1}, {"textalign_right", 2},
                                      {"textalign_justify", 3}};
constexpr EnumMember kTextAlignV[] = {{"textalign_top", 0}, {"textalign_middle", 1}, {"textalign_bottom", 2}};
constexpr EnumMember kTextWrap[] = {{"textwrap_default", 0}, {"textwrap_splitwords", 1}};
// The value is three times the row plus the column, so middle right is 3 * 1 + 2 = 5.
constexpr EnumMember kTextOrigin[] = {
    {"origin_topleft", 0},    {"origin_topcentre", 1},    {"origin_topright", 2},
    {"origin_middleleft", 3}, {"origin_middlecentre", 4}, {"origin_middleright", 5},
    {"origin_bottomleft", 6}, {"origin_bottomcentre", 7}, {"origin_bottomright", 8}};
constexpr EnumGroup kTextGroups[] = {{"ZTTextAlignH", kTextAlignH, true},
                                     {"ZTTextAlignV", kTextAlignV, true},
                                     {"ZTTextWrap", kTextWrap, true},
                                     {"ZTTextOrigin", kTextOrigin, true}};

void DefineTextEnums() {
  for (const EnumGroup& group : kTextGroups) DefineEnumGroup(group);
}

float F(double v) { return static_cast<float>(v); }
uint32_t C(Colour c) { return static_cast<uint32_t>(c.value); }

// Gives a reference that callers use without a check, which holds only because RaiseError does not
// return to the line after it. The message comes from the caller so that it can name the builtin.
CFontZT& FontOrRaise(int32_t index, const char* message) {
  CFontZT* font = FindFont(index);
  if (font == nullptr) RaiseError(message);
  return *font;
}

constexpr const char* kNoTextureFont = "trying to get texture from non-existing font";

// ---- Current font and alignment

ztval draw_get_font() { return FontIndexToRef(GetCurrentFont()); }
// An index naming no font is not an error here: SetCurrentFont stores -1 and the built-in font is
// used.
void draw_set_font(FontArg font) { SetCurrentFont(font.index); }
double draw_get_halign() { return GetTextHAlign(); }
// Values other than 1 and 2 are stored as 0, so textalign_justify set here acts as left.
void draw_set_halign(int32_t val) { SetTextHAlign(val); }
double draw_get_valign() { return GetTextVAlign(); }
void draw_set_valign(int32_t val) { SetTextVAlign(val); }

// ---- Measuring

double string_width(std::string_view str) { return StringWidth(std::string(str).c_str(), -1, 0); }
// The copy gives the zero terminator that a string view need not have, and lives until the call
// returns. The first -1 asks for the font's own line height, the second for no wrapping. A 0
// inside the string ends the text.
double string_height(std::string_view str) { return static_cast<double>(StringHeight(std::string(str).c_str(), -1, -1)); }
// Separation moves lines apart vertically and cannot change the widest line, so it is accepted and
// ignored.
double string_width_ext(std::string_view str, int32_t /*sep*/, int32_t w) {
  return StringWidth(std::string(str).c_str(), w, 0);
}
double string_height_ext(std::string_view str, int32_t sep, int32_t w) {
  return static_cast<double>(StringHeight(std::string(str).c_str(), sep, w));
}

// ---- Drawing

void draw_text(double x, double y, std::string_view str) { DrawText(F(x), F(y), std::string(str).c_str(), -1, -1); }
void draw_text_ext(double x, double y, std::string_view str, int32_t sep, int32_t w) {
  DrawText(F(x), F(y), std::string(str).c_str(), sep, w);
}
void draw_text_transformed(double x, double y, std::string_view str, double xscale, double yscale, double angle) {
  DrawTextTransformed(F(x), F(y), std::string(str).c_str(), -1, -1, F(xscale), F(yscale), F(angle));
}
void draw_text_ext_transformed(double x, double y, std::string_view str, int32_t sep, int32_t w, double xscale,
                               double yscale, double angle) {
  DrawTextTransformed(F(x), F(y), std::string(str).c_str(), sep, w, F(xscale), F(yscale), F(angle));
}
void draw_text_colour(double x, double y, std::string_view str, Colour col1, Colour col2, Colour col3, Colour col4,
                      double alpha) {
  DrawTextColour(F(x), F(y), std::string(str).c_str(), -1, -1, C(col1), C(col2), C(col3), C(col4), F(alpha));
}
void draw_text_transformed_colour(double x, double y, std::string_view str, double xscale, double yscale,
                                  double angle, Colour col1, Colour col2, Colour col3, Colour col4, double alpha) {
  DrawTextTransformedColour(F(x), F(y), std::string(str).c_str(), -1, -1, F(xscale), F(yscale), F(angle), C(col1),
                            C(col2), C(col3), C(col4), F(alpha));
}
void draw_text_ext_colour(double x, double y, std::string_view str, int32_t sep, int32_t w, Colour col1, Colour col2,
                          Colour col3, Colour col4, double alpha) {
  DrawTextColour(F(x), F(y), std::string(str).c_str(), sep, w, C(col1), C(col2), C(col3), C(col4), F(alpha));
}
void draw_text_ext_transformed_colour(double x, double y, std::string_view str, int32_t sep, int32_t w, double xscale,
                                      double yscale, double angle, Colour col1, Colour col2, Colour col3, Colour col4,
                                      double alpha) {
  DrawTextTransformedColour(F(x), F(y), std::string(str).c_str(), sep, w, F(xscale), F(yscale), F(angle), C(col1),
                            C(col2), C(col3), C(col4), F(alpha));
}

// ---- Font texture and description

ztval font_get_uvs(FontArg font) {
  const CFontZT& f = FontOrRaise(font.index, kNoTextureFont);
  // Left, top, right and bottom of the whole texture, which is the answer for a font without a
  // page entry.
  double uvs[4] = {0, 0, 1, 1};
  if (const FontPageEntry* e = f.GetPageEntry()) {
    // An entry whose texture has no slot cannot be normalised: it reports the whole texture.
    if (const TextureSlot* slot = Texture_Acquire(e->texture_id)) {
      // With a texel width of 1/256, an entry at x 64 with crop width 128 gives 0.25 and 0.75: the
      // last two values are edges, not sizes.
      uvs[0] = e->x * double{slot->texel_width};
      uvs[1] = e->y * double{slot->texel_height};
      uvs[2] = (e->x + e->crop_width) * double{slot->texel_width};
      uvs[3] = (e->y + e->crop_height) * double{slot->texel_height};
    }
  }
  return NewZTLArrayFromDoubles(uvs)->ToValue();
}

ztval font_get_texture(FontArg font) {
  const CFontZT& f = FontOrRaise(font.index, kNoTextureFont);
  // Callers get one of two kinds of value: a pointer to the page entry when the font has one,
  // otherwise the plain texture number.
  if (const FontPageEntry* e = f.GetPageEntry()) return MakePointerWord(ValueKind::Pointer, e);
  return MakeInt32Value(f.texture_id);
}

void SetMember(QXObjectBase* o, std::string_view key, ztval v) { o->SetOwnValue(InternName(key), v); }

QXObjectBase* GlyphInfo(const CFontZT& font, const FontGlyph& g) {
  QXObjectBase* o = NewPlainObject();
  // The allocations below can start a collection; the root keeps the new object alive until the
  // function returns.
  ScopedValueRoot root(MakeObjectValue(o));
  if (font.sprite_index >= 0) {
    // In a sprite font w holds the frame number that CreateSpriteFont put there, and the glyph has
    // no place of its own on a font texture, so the frame is all that is reported.
    SetMember(o, "char", MakeInt32Value(g.w));
    return o;
  }
  // Glyph positions count from the page entry's corner, so its position is added: entry x 100 and
  // glyph x 12 give 112. Without an entry they stand as they are, and a FreeType glyph not in the
  // cache shows -1.
  const int32_t px = font.page_entry ? font.page_entry->x : 0, py = font.page_entry ? font.page_entry->y : 0;
  SetMember(o, "char", MakeInt32Value(g.code));
  SetMember(o, "x", MakeInt32Value(g.x + px));
  SetMember(o, "y", MakeInt32Value(g.y + py));
  SetMember(o, "w", MakeInt32Value(g.w));
  SetMember(o, "h", MakeInt32Value(g.h));
  SetMember(o, "shift", MakeInt32Value(g.shift));
  SetMember(o, "offset", MakeInt32Value(g.offset));
  SetMember(o, "yoffset", MakeInt32Value(g.top_correction));
  // Kerning is one flat array of code and amount in turn, so two pairs take four elements, and
  // glyphs without pairs have no such member. The array is attached before it is filled, which
  // puts it under the root.
  if (g.kerning_count > 0) {
    ZTLArray* kerning = NewZTLArray(2 * int64_t{g.kerning_count});
    SetMember(o, "kerning", kerning->ToValue());
    for (uint16_t k = 0; k < g.kerning_count; ++k) {
      kerning->SetElement(2 * k, MakeInt32Value(g.pairs()[k].code));
      kerning->SetElement(2 * k + 1, MakeInt32Value(g.pairs()[k].amount));
    }
  }
  return o;
}

ztval font_get_info(FontArg font) {
  CFontZT* f = FindFont(font.index);
  // Unlike the other font queries this does not raise for a missing font, so scripts can use it to
  // test whether one exists.
  if (f == nullptr) return kUndefinedValue;
  QXObjectBase* o = NewPlainObject();
  ScopedValueRoot root(MakeObjectValue(o));
  SetMember(o, "ascenderOffset", MakeInt32Value(f->ascender_offset));
  SetMember(o, "ascender", MakeInt32Value(f->ascender));
  SetMember(o, "size", MakeInt32Value(RealToInt32(std::trunc(static_cast<double>(f->size)))));
  SetMember(o, "spriteIndex", SpriteIndexToRef(f->sprite_index));
  SetMember(o, "texture", MakeInt32Value(f->page_entry ? f->page_entry->texture_id : f->texture_id));
  SetMember(o, "name", MakeStringValue(QXString::FromStringView(f->name().data(), f->name().size())));
  SetMember(o, "bold", MakeBoolValue(f->bold));
  SetMember(o, "italic", MakeBoolValue(f->italic));
  SetMember(o, "freetype", MakeBoolValue(f->IsFreeType()));
  SetMember(o, "sdfSpread", MakeRealValue(f->sdf_spread));
  SetMember(o, "sdfEnabled", MakeBoolValue(f->IsSDF()));
  SetMember(o, "effectsEnabled", MakeBoolValue(f->effects.enabled));
  SetMember(o, "effectParams", MakeObjectValue(GetEffectParams(f->effects)));
  QXObjectBase* glyphs = NewPlainObject();
  // Attached while still empty, so that the rooted outer object keeps it alive while the glyph
  // objects are made.
  SetMember(o, "glyphs", MakeObjectValue(glyphs));
  const std::vector<FontGlyph*>& list = f->GetGlyphList();
  for (size_t i = 0; i < list.size(); ++i) {
    std::string key;
    if (list[i]->code == 0) {
      // Code 0 gives no usable name, so the glyph is listed by its position, such as NP0 for the
      // first.
      key = "NP" + std::to_string(i);
    } else {
      char buffer[4];
      char* end = buffer;
      Utf8EncodeCodepoint(&end, list[i]->code);
      key.assign(buffer, end);
    }
    SetMember(glyphs, key, MakeObjectValue(GlyphInfo(*f, *list[i])));
  }
  return MakeObjectValue(o);
}

void font_cache_glyph(FontArg font, int32_t character) {
  // The glyph found is dropped: the call serves only for what the lookup does on the way.
  FontOrRaise(font.index, kNoTextureFont).GetGlyph(static_cast<uint32_t>(character), true);
}

// ---- Distance fields and effects

void font_enable_sdf(FontArg font, bool enable) {
  CFontZT& f = FontOrRaise(font.index, "font_enable_sdf() - font not found");
  if (!f.IsFreeType()) {
    RaiseError("font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype fonts "
               "added using font_add()");
  }
  EnableSDF(f, enable);
}
bool font_get_sdf_enabled(FontArg font) {
  return FontOrRaise(font.index, "font_get_sdf_enabled() - font not found").IsSDF();
}
void font_sdf_spread(FontArg font, int32_t spread) {
  CFontZT& f = FontOrRaise(font.index, "font_sdf_spread() - font not found");
  if (!f.IsFreeType()) {
    RaiseError("font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using font_add()");
  }
  // Both limits are allowed, so 2 and 32 pass while 1 and 33 are logged and ignored. A bad spread
  // does not stop the script, unlike a wrong kind of font.
  if (spread < kMinSpread || spread > kMaxSpread) {
    log::GetDefaultLogger()->Log(log::Level::Error,
                                 "font_sdf_spread() - specified spread value {} out of range (must be between {} and {})\n",
                                 spread, kMinSpread, kMaxSpread);
    return;
  }
  SetSDFSpread(f, spread);
}
int32_t font_get_sdf_spread(FontArg font) {
  return FontOrRaise(font.index, "font_get_sdf_spread() - font not found").GetSDFSpread();
}
void font_enable_effects(FontArg font, bool enable, std::optional<QXObjectBase*> params) {
  CFontZT& f = FontOrRaise(font.index, "font_enable_effects() - font not found");
  // The switch is set with or without params. Absent or null params leave the other settings as
  // they were, and members undefined in the struct keep theirs, so effects can be turned off and
  // on again without passing them anew.
  f.effects.enabled = enable;
  if (params && *params != nullptr) ParseFontEffectParams(f.effects, *params);
}

// The names after the script name stand for the function's parameters in order, so both lists
// change together. The colour functions appear twice, under the American and the British spelling,
// with one function behind both.
constexpr Builtin kTextBuiltins[] = {
    Bind<draw_get_font, "draw_get_font">(),
    Bind<draw_set_font, "draw_set_font", "font">(),
    Bind<draw_get_halign, "draw_get_halign">(),
    Bind<draw_set_halign, "draw_set_halign", "val">(),
    Bind<draw_get_valign, "draw_get_valign">(),
    Bind<draw_set_valign, "draw_set_valign", "val">(),
    Bind<string_width, "string_width", "str">(),
    Bind<string_height, "string_height", "str">(),
    Bind<string_width_ext, "string_width_ext", "str", "sep", "w">(),
    Bind<string_height_ext, "string_height_ext", "str", "sep", "w">(),
    Bind<draw_text, "draw_text", "x", "y", "str">(),
    Bind<draw_text_ext, "draw_text_ext", "x", "y", "str", "sep", "w">(),
    Bind<draw_text_transformed, "draw_text_transformed", "x", "y", "str", "xscale", "yscale", "angle">(),
    Bind<draw_text_ext_transformed, "draw_text_ext_transformed", "x", "y", "str", "sep", "w", "xscale", "yscale",
         "angle">(),
    Bind<draw_text_colour, "draw_text_color", "x", "y", "str", "col1", "col2", "col3", "col4", "alpha">(),
    Bind<draw_text_colour, "draw_text_colour", "x", "y", "str", "col1", "col2", "col3", "col4", "alpha">(),
    Bind<draw_text_transformed_colour, "draw_text_transformed_color", "x", "y", "str", "xscale", "yscale", "angle",
         "col1", "col2", "col3", "col4", "alpha">(),
    Bind<draw_text_transformed_colour, "draw_text_transformed_colour", "x", "y", "str", "xscale", "yscale", "angle",
         "col1", "col2", "col3", "col4", "alpha">(),
    Bind<draw_text_ext_colour, "draw_text_ext_color", "x", "y", "str", "sep", "w", "col1", "col2", "col3", "col4",
         "alpha">(),
    Bind<draw_text_ext_colour, "draw_text_ext_colour", "x", "y", "str", "sep", "w", "col1", "col2", "col3", "col4",
         "alpha">(),
    Bind<draw_text_ext_transformed_colour, "draw_text_ext_transformed_color", "x", "y", "str", "sep", "w", "xscale",
         "yscale", "angle", "col1", "col2", "col3", "col4", "alpha">(),
    Bind<draw_text_ext_transformed_colour, "draw_text_ext_transformed_colour", "x", "y", "str", "sep", "w", "xscale",
         "yscale", "angle", "col1", "col2", "col3", "col4", "alpha">(),
    Bind<font_get_uvs, "font_get_uvs", "font">(),
    Bind<font_get_texture, "font_get_texture", "font">(),
    Bind<font_get_info, "font_get_info", "font">(),
    Bind<font_cache_glyph, "font_cache_glyph", "font", "character">(),
    Bind<font_enable_sdf, "font_enable_sdf", "font", "enable">(),
    Bind<font_get_sdf_enabled, "font_get_sdf_enabled", "font">(),
    Bind<font_sdf_spread, "font_sdf_spread", "font", "spread">(),
    Bind<font_get_sdf_spread, "font_get_sdf_spread", "font">(),
    Bind<font_enable_effects, "font_enable_effects", "font", "enable", "params">(),
};

}  // namespace

// A const object at namespace scope is local to its file by default; extern makes it visible to
// the code that registers the family.
extern const BuiltinFamily kTextBuiltinsFamily = {"RegisterTextBuiltins", FunctionLanguage::Script, DefineTextEnums,
                                                  kTextBuiltins};

}  // namespace zt

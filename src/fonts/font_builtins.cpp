// The font resource builtins: questions about fonts, fonts from font files and sprites, replacing and
// deleting them, the fonts of a texture group; and the texture-group font map those read.
#include <cmath>
#include <string>

#include "archive/asset_args.h"
#include "core/arrays.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "draw/draw.h"
#include "fonts/font_world.h"
#include "gfx/texture_table.h"
#include "script/binding.h"

namespace zt {

// ---- The texture-group font map

namespace {

// The index of the first font whose display name or full name is `name`, or -1.
int32_t FontIndexByName(std::string_view name) {
  // Goes through the slots in index order, so when two fonts share a name the lowest index wins. A
  // handle table can hold empty slots, which are skipped, so a result of 0 or more names a font
  // that exists at the time of the call.
  const ResourceHandleTable& table = CFontZT::Table();
  for (size_t i = 0; i < table.size(); ++i) {
    const ZTResource* font = table.Get(static_cast<uint32_t>(i));
    if (font != nullptr && (font->display_name() == name || font->name() == name)) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

// Empties the map and fills it afresh, so a repeated run leaves no entries from an earlier load.
// Names are turned into font indices here, once, as the font table stands at that moment.
// SetUpFontModule hangs this on the after-load hook.
void BuildTextureGroupFontMap() {
  auto& map = GetFontWorld().texture_group_fonts;
  map.clear();
  for (int32_t g = 0; g < TextureGroup_Count(); ++g) {
    const TextureGroupInfo* group = TextureGroup_Get(g);
    if (group == nullptr) continue;
    // The subscript creates the entry even when the group lists no fonts. IsTextureGroupInFontMap
    // therefore says true for such a group, and TextureGroupFonts returns an empty list rather
    // than null.
    std::vector<int32_t>& fonts = map[group->name];
    for (const TextureAssetList& list : group->asset_lists) {
      if (list.kind != "font") continue;
      for (const std::string& name : list.names) {
        // A listed name without a loaded font is dropped quietly, so the list can be shorter than
        // the group's asset list. A name listed twice adds its index twice.
        if (const int32_t font = FontIndexByName(name); font >= 0) fonts.push_back(font);
      }
    }
  }
}

void InstallFontGroupAssets() {
  // The callback captures nothing and looks each name up when it runs instead of reading the font
  // map. A font that has gone by then gives -1 and is passed over.
  GetDrawServices().delete_group_fonts = [](const TextureAssetList& list) {
    if (list.kind != "font") return;
    for (const std::string& name : list.names) {
      if (const int32_t font = FontIndexByName(name); font >= 0) DeleteFont(font);
    }
  };
}

bool IsTextureGroupInFontMap(std::string_view name) {
  const auto& map = GetFontWorld().texture_group_fonts;
  return map.find(name) != map.end();
}

// Null means the map doesn't know the name, while an empty vector means a group without fonts. The
// pointer goes into the map itself, so don't hold it across BuildTextureGroupFontMap, which clears
// the map.
const std::vector<int32_t>* TextureGroupFonts(std::string_view name) {
  const auto& map = GetFontWorld().texture_group_fonts;
  const auto found = map.find(name);
  return found == map.end() ? nullptr : &found->second;
}

namespace {

using FontArg = AssetIndex<kAssetFont>;
using SpriteArg = AssetIndex<kAssetSprite>;

// ---- Bodies

double font_texture_page_size() { return GetFontTexturePageSize(); }
// Drops the fraction toward zero before the integer conversion, so 1023.9 asks for 1023.
void font_texture_page_size_set(double v) { SetFontTexturePageSize(RealToInt32(std::trunc(v))); }

void font_set_cache_size(ztval /*font*/, int32_t /*size*/) {}

// The lenient argument type can come through without an index, so that is tested before the index
// is read; such an argument answers false.
bool font_exists(LenientAssetIndex<kAssetFont> font) { return font.index && FindFont(*font.index) != nullptr; }

// The getters don't raise for a font that isn't there. This one answers "<undefined>",
// font_get_fontname an empty string, the numeric ones 0 and the flags false.
QXString* font_get_name(FontArg font) {
  const CFontZT* f = FindFont(font.index);
  if (f == nullptr) return QXString::FromCString("<undefined>");
  return QXString::FromStringView(f->name().data(), f->name().size());
}
// This is the face name stored in the font, not the resource name that font_get_name gives.
QXString* font_get_fontname(FontArg font) {
  const CFontZT* f = FindFont(font.index);
  return f == nullptr ? QXString::FromCString("") : QXString::FromStringView(f->font_name.data(), f->font_name.size());
}
double font_get_size(FontArg font) {
  const CFontZT* f = FindFont(font.index);
  return f == nullptr ? 0.0 : static_cast<double>(f->size);
}
bool font_get_bold(FontArg font) {
  const CFontZT* f = FindFont(font.index);
  return f != nullptr && f->bold;
}
bool font_get_italic(FontArg font) {
  const CFontZT* f = FindFont(font.index);
  return f != nullptr && f->italic;
}
double font_get_first(FontArg font) {
  const CFontZT* f = FindFont(font.index);
  return f == nullptr ? 0 : f->first;
}
double font_get_last(FontArg font) {
  const CFontZT* f = FindFont(font.index);
  return f == nullptr ? 0 : f->last;
}

void font_add_enable_aa(bool enable) { SetFreeTypeAntialias(enable); }
bool font_add_get_enable_aa() { return GetFontWorld().add_antialias; }

ztval font_add(std::string_view name, double size, bool bold, bool italic, int32_t first, int32_t last) {
  return FontIndexToRef(AddFreeTypeFont(name, static_cast<float>(size), bold, italic, first, last)->index());
}

// The description is stored in the caller's holder and the result refers into it, so the holder
// must outlive every use of the reference. RaiseError has to leave the function, because the next
// line dereferences the holder.
const SpriteFontSource& RequireSpriteForAdd(int32_t sprite_index, std::optional<SpriteFontSource>& holder) {
  holder = DescribeSpriteForFont(sprite_index);
  if (!holder) RaiseError("Trying to create font from non-existing sprite.");
  return *holder;
}

// The sprite is described first because the character list is made from the first code and the
// number of frames. The font itself is then added from the sprite index and that list.
ztval font_add_sprite(SpriteArg sprite, int32_t first, bool prop, int32_t sep) {
  std::optional<SpriteFontSource> holder;
  const SpriteFontSource& source = RequireSpriteForAdd(sprite.index, holder);
  return FontIndexToRef(AddSpriteFont(sprite.index, SpriteFontCharacters(first, source.frame_count), prop, sep));
}
// The characters are given outright, so no frame count is needed and the sprite isn't described
// here.
ztval font_add_sprite_ext(SpriteArg sprite, std::string_view chars, bool prop, int32_t sep) {
  return FontIndexToRef(AddSpriteFont(sprite.index, chars, prop, sep));
}
bool font_replace_sprite(FontArg font, SpriteArg sprite, int32_t first, bool prop, int32_t sep) {
  // The font is tested before the sprite, so when both are missing the script sees the error about
  // the font.
  if (FindFont(font.index) == nullptr) RaiseError("Trying to replace non-existing font.");
  const std::optional<SpriteFontSource> source = DescribeSpriteForFont(sprite.index);
  if (!source) RaiseError("Trying to replace font from non-existing sprite.");
  return ReplaceSpriteFont(font.index, sprite.index, SpriteFontCharacters(first, source->frame_count), prop, sep);
}
bool font_replace_sprite_ext(FontArg font, SpriteArg sprite, std::string_view chars, bool prop, int32_t sep) {
  return ReplaceSpriteFont(font.index, sprite.index, chars, prop, sep);
}

bool font_delete(FontArg font) {
  // A font that is already gone gives false, and DeleteFont is reached only for one that exists.
  if (FindFont(font.index) == nullptr) return false;
  DeleteFont(font.index);
  return true;
}

ztval texturegroup_get_fonts(std::string_view tgName) {
  // The name is checked against the texture groups themselves, not against the font map. A real
  // group that the map doesn't hold gives an empty array instead of an error.
  if (TextureGroup_FindByName(tgName) == nullptr) RaiseError("texturegroup_get_fonts: texture group name is invalid");
  const std::vector<int32_t>* fonts = TextureGroupFonts(tgName);
  ZTLArray* array = NewZTLArray(fonts != nullptr ? static_cast<int64_t>(fonts->size()) : 0);
  if (fonts == nullptr) return array->ToValue();
  // The array is rooted while references are made and stored, so a collection in the middle of the
  // fill can't free it. The empty result above returns at once and needs no root.
  ScopedValueRoot root(array->ToValue());
  for (size_t i = 0; i < fonts->size(); ++i) array->SetElement(i, FontIndexToRef((*fonts)[i]));
  return array->ToValue();
}

// The strings are the names scripts see, first the function and then its parameters in the order
// of the C++ arguments. BindAccessor puts a getter and a setter under one name.
constexpr Builtin kFontBuiltins[] = {
    BindAccessor<font_texture_page_size, font_texture_page_size_set, "font_texture_page_size">(),
    Bind<font_set_cache_size, "font_set_cache_size", "font", "size">(),
    Bind<font_exists, "font_exists", "font">(),
    Bind<font_get_name, "font_get_name", "font">(),
    Bind<font_get_fontname, "font_get_fontname", "font">(),
    Bind<font_get_size, "font_get_size", "font">(),
    Bind<font_get_bold, "font_get_bold", "font">(),
    Bind<font_get_italic, "font_get_italic", "font">(),
    Bind<font_get_first, "font_get_first", "font">(),
    Bind<font_get_last, "font_get_last", "font">(),
    Bind<font_add_enable_aa, "font_add_enable_aa", "enable">(),
    Bind<font_add_get_enable_aa, "font_add_get_enable_aa">(),
    Bind<font_add, "font_add", "name", "size", "bold", "italic", "first", "last">(),
    Bind<font_add_sprite, "font_add_sprite", "sprite", "first", "prop", "sep">(),
    Bind<font_add_sprite_ext, "font_add_sprite_ext", "sprite", "chars", "prop", "sep">(),
    Bind<font_replace_sprite, "font_replace_sprite", "font", "sprite", "first", "prop", "sep">(),
    Bind<font_replace_sprite_ext, "font_replace_sprite_ext", "font", "sprite", "chars", "prop", "sep">(),
    Bind<font_delete, "font_delete", "font">(),
    Bind<texturegroup_get_fonts, "texturegroup_get_fonts", "tgName">(),
};

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern, so the
// keyword is what lets other files refer to the family.
extern const BuiltinFamily kFontBuiltinsFamily = {"RegisterFontBuiltins", FunctionLanguage::Script, nullptr,
                                                  kFontBuiltins};

}  // namespace zt

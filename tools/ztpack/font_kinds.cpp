// The `fonts` kind: a TrueType or OpenType file rasterised with FreeType into one image of glyphs, as the
// runtime's glyph cache would render them, written by the same FONT writer as the `wad_write_fonts` builtin
// with the image placed on the texture pages.
#include "ztpack/font_kinds.h"

#include <cstring>
#include <string>
#include <vector>

#include "archive/texture_pages.h"
#include "archive/wad_writer.h"
#include "fonts/fonts.h"

namespace zt {

namespace {

constexpr FieldSpec kFontFields[] = {
    {"name", FieldType::Name, std::nullopt, "the font's name"},
    {"file", FieldType::File, std::nullopt, "a TrueType or OpenType font file (its first face)"},
    {"size", FieldType::Number, std::nullopt, "the size in points, at 96 dots per inch"},
    {"first", FieldType::Integer, "32", "the first character code"},
    {"last", FieldType::Integer, "127",
     "the last character code, at most 65535; codes the file has no glyph for are left out, except a space "
     "inside the range"},
    {"bold", FieldType::Bool, "false", "recorded in the archive; the glyphs are the file's"},
    {"italic", FieldType::Bool, "false", "recorded in the archive; the glyphs are the file's"},
    {"antialias", FieldType::Bool, "true", "smooth glyph edges; false renders every pixel fully on or off"},
    {"sdf", FieldType::Bool, "false", "store the glyphs as signed distance fields, drawn with the distance-field shaders"},
    {"spread", FieldType::Integer, "8", "the distance-field spread in pixels, 2 to 32 (with `sdf`)"},
    {"texture_group", FieldType::TextureGroup, "Default", "the group whose pages hold the glyph image"},
};

FontAtlasSettings SettingsOf(const FieldValues& f, int32_t max_side) {
  FontAtlasSettings settings;
  settings.size = static_cast<float>(f.Number("size"));
  settings.first = f.Int("first");
  settings.last = f.Int("last");
  settings.antialias = f.Bool("antialias");
  settings.sdf = f.Bool("sdf");
  settings.spread = f.Int("spread");
  settings.max_side = max_side;
  return settings;
}

void CheckFont(FieldValues& values, JsonObject& where, const KindCheckContext& context) {
  if (!(values.Number("size") > 0.0 && values.Number("size") <= 4096.0)) where.Fail("size", "expected a size above 0, at most 4096");
  if (values.Int("first") < 0 || values.Int("first") > 0xFFFF) where.Fail("first", "expected a code from 0 to 65535");
  if (values.Int("last") < values.Int("first") || values.Int("last") > 0xFFFF) {
    where.Fail("last", "expected a code from `first` to 65535");
  }
  if (values.Bool("sdf") && (values.Int("spread") < 2 || values.Int("spread") > 32)) {
    where.Fail("spread", "expected 2 to 32");
  }
  // The glyphs are rendered here once, so that a file FreeType refuses, or glyphs that overflow a page,
  // are errors of the project before anything is written.
  const ProjectFile& file = *values.FileOf("file");
  std::string error;
  RasteriseFontAtlas(file.bytes, SettingsOf(values, context.max_page_size), &error);
  if (!error.empty()) where.Fail("file", "'" + file.relative + "': " + error);
}

void WriteFontKind(WAD& wad, std::span<const KindResource> resources) {
  TexturePageManager& manager = *wad.GetTexturePageManager();
  std::vector<FontDescription> fonts;
  for (const KindResource& resource : resources) {
    const FieldValues& f = resource.fields;
    const ProjectFile& file = *f.FileOf("file");
    std::string error;
    FontAtlas atlas = RasteriseFontAtlas(file.bytes, SettingsOf(f, manager.max_width()), &error);
    // The check rendered the same glyphs already.
    ZT_ASSERT(error.empty());
    FontDescription& d = fonts.emplace_back();
    d.name = resource.name;
    d.face_name = atlas.family_name;
    d.size = static_cast<float>(f.Number("size"));
    d.bold = f.Bool("bold");
    d.italic = f.Bool("italic");
    d.first = f.Int("first");
    d.last = f.Int("last");
    d.antialias = f.Bool("antialias") ? 2 : 1;  // levels 1 and 0, stored plus 1
    const auto& groups = manager.groups();
    for (size_t i = 0; i < groups.size(); ++i) {
      if (groups[i]->name == f.String("texture_group")) d.texture_groups.push_back(static_cast<int32_t>(i));
    }
    // Not a file: a name of its own keeps the page compile from taking two fonts of one file as one image.
    d.bitmap_path = file.path + "#" + resource.name;
    d.bitmap = atlas.image;
    // The page cache keys the image by the hash of its size and pixels.
    std::vector<uint8_t> keyed(8 + atlas.image->byte_size());
    const int32_t size[2] = {atlas.image->width(), atlas.image->height()};
    std::memcpy(keyed.data(), size, 8);
    std::memcpy(keyed.data() + 8, atlas.image->pixels(), atlas.image->byte_size());
    d.bitmap_hash = TextureSourceHash(keyed);
    d.ascender = atlas.ascender;
    d.uses_sdf = f.Bool("sdf");
    d.sdf_spread = f.Int("spread");
    d.line_height = atlas.line_height;
    for (const FontAtlasGlyph& g : atlas.glyphs) {
      FontGlyphDescription& glyph = d.glyphs.emplace_back();
      glyph.code = g.code;
      glyph.x = g.x;
      glyph.y = g.y;
      glyph.w = g.w;
      glyph.h = g.h;
      glyph.shift = g.shift;
      glyph.offset = g.offset;
      glyph.top_correction = static_cast<int16_t>(g.top_correction);
      for (const FontKerningPair& pair : g.kerning) glyph.kerning.emplace_back(pair.code, pair.amount);
    }
  }
  WriteFonts(wad, fonts);
}

}  // namespace

extern const ResourceKind kFontKind = {
    {"fonts",
     "Fonts: a font file rendered at one size into an image of its glyphs (with FreeType, as fonts added at run "
     "time are), with their advances and kerning pairs.",
     kFontFields},
    CheckFont, WriteFontKind};

}  // namespace zt

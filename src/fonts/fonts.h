// Fonts: the font resource and its table, the FONT chunk reader, and fonts rasterised at run time from font
// files through FreeType into a per-font glyph cache.
//
// Glyph records are packed 18-byte records followed by their kerning pairs; archive fonts point into the
// loaded archive, FreeType fonts own theirs. Every texture the fonts make, write or upload goes through the
// font texture service of the runtime (FontTextureService), so that the glyph cache runs the same with or
// without a graphics device.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/resource.h"
#include "core/ztval.h"

struct FT_FaceRec_;

namespace zt {

class WADFile;
class WAD;
class VexaImage;
struct BuiltinFamily;

#pragma pack(push, 1)
// A kerning pair of a glyph: when `code` immediately precedes the glyph's character, the pen moves by
// `amount` between the two.
struct FontKerningPair {
  uint16_t code;
  int16_t amount;
};
// A glyph record; `kerning_count` pairs, sorted by code, follow it in memory.
struct FontGlyph {
  uint16_t code;
  int16_t x, y;  // cell on the texture; -1, -1 while a FreeType glyph is not cached
  int16_t w, h;  // h is measured from the top of the line
  int16_t shift;
  int16_t offset;
  int16_t top_correction;
  uint16_t kerning_count;

  const FontKerningPair* pairs() const { return reinterpret_cast<const FontKerningPair*>(this + 1); }
};
#pragma pack(pop)
static_assert(sizeof(FontGlyph) == 18);
static_assert(sizeof(FontKerningPair) == 4);

// A texture page entry as the archive stores it: ten 16-bit values, then the texture id.
struct FontPageEntry {
  int16_t x = 0, y = 0, width = 0, height = 0, x_offset = 0, y_offset = 0, crop_width = 0, crop_height = 0,
          source_width = 0, source_height = 0;
  int32_t texture_id = -1;
};

// What the fonts need of textures and of the draw batch. Texture ids are run-time ids the service hands
// out. The runtime's service keeps the pixels on the CPU; a graphics device installs its own.
class FontTextureService {
 public:
  virtual ~FontTextureService() = default;
  // An RGBA texture of that size, zero-filled, under a fresh run-time id.
  virtual int32_t CreateBlank(int32_t width, int32_t height) = 0;
  // The CPU pixels of a texture (rows of width × 4 bytes), or null once uploaded with its CPU copy freed.
  virtual uint8_t* Pixels(int32_t id) = 0;
  virtual int32_t RowPitch(int32_t id) = 0;
  virtual void Upload(int32_t id, bool free_cpu_copy) = 0;
  // Writes width × height RGBA pixels into the texture at (x, y).
  virtual void WriteRegion(int32_t id, const uint8_t* rgba, int32_t x, int32_t y, int32_t width,
                           int32_t height) = 0;
  // Draws whatever the batch holds, since glyphs in it may be about to be overwritten.
  virtual void FlushBatch() = 0;
  // The render frame number, advanced once per presented frame.
  virtual int32_t RenderFrame() = 0;
};

// Installs the service (the runtime starts with its CPU service); returns the previous one.
std::unique_ptr<FontTextureService> SetFontTextureService(std::unique_ptr<FontTextureService> service);
FontTextureService& GetFontTextureService();

// One cell of a glyph cache.
struct GlyphCacheSlot {
  GlyphCacheSlot* next = nullptr;      // towards the tail
  GlyphCacheSlot* previous = nullptr;  // towards the head
  FontGlyph* glyph = nullptr;
  int32_t x = 0, y = 0;  // drawing origin of the cell, inside its border
  int32_t frame = -1;    // render frame in which the glyph was last looked up for drawing
};

// Equal cells on one texture, handed out least recently assigned first.
class FontGlyphCache {
 public:
  FontGlyphCache() = default;
  FontGlyphCache(const FontGlyphCache&) = delete;
  FontGlyphCache& operator=(const FontGlyphCache&) = delete;

  void Init(int32_t width, int32_t height, FT_FaceRec_* face, int32_t spread);
  // Uncaches every glyph and lays the slots out again for the current cell size.
  void Rebuild();
  // Renders the glyph into the slot at the tail, which becomes the head.
  GlyphCacheSlot* CacheGlyph(FontGlyph* glyph, int32_t frame, bool antialias);

  int32_t texture_id() const { return texture_id_; }
  int32_t slot_count() const { return slot_count_; }
  int32_t cell_width() const { return cell_width_; }
  int32_t cell_height() const { return cell_height_; }
  int32_t texture_width() const { return texture_width_; }
  int32_t texture_height() const { return texture_height_; }
  bool sdf_enabled() const { return sdf_enabled_; }
  void set_sdf_enabled(bool on) { sdf_enabled_ = on; }
  int32_t spread() const { return spread_; }
  void set_spread(int32_t spread) { spread_ = spread; }

  static constexpr int32_t kBorderX = 2, kBorderY = 2;

 private:
  std::vector<std::unique_ptr<GlyphCacheSlot>> slots_;
  GlyphCacheSlot* head_ = nullptr;
  GlyphCacheSlot* tail_ = nullptr;
  int32_t texture_id_ = -1;
  FT_FaceRec_* face_ = nullptr;
  int32_t slot_count_ = 0;
  int32_t cell_width_ = 0, cell_height_ = 0;
  int32_t texture_width_ = 0, texture_height_ = 0;
  bool sdf_enabled_ = false;
  int32_t spread_ = 0;
};

// Distance-field effect settings: colours 0xBBGGRR, distances in pixels of the field.
struct FontEffectParams {
  bool enabled = false;
  float thickness = 0;
  uint32_t core_colour = 0xFFFFFFFF;
  float core_alpha = 1;
  bool glow_enable = false;
  float glow_start = 0, glow_end = 32;
  uint32_t glow_colour = 0xFFFFFFFF;
  float glow_alpha = 1;
  bool outline_enable = false;
  float outline_distance = 1;
  uint32_t outline_colour = 0xFF000000;
  float outline_alpha = 1;
  bool drop_shadow_enable = false;
  float drop_shadow_softness = 0;
  float drop_shadow_offset_x = 0, drop_shadow_offset_y = 0;
  uint32_t drop_shadow_colour = 0xFF000000;
  float drop_shadow_alpha = 1;
};

// The part of a glyph quad's texels that can show under nearest sampling: the box of the texels it covers
// with alpha above 0, in the quad's own coordinates (0, 0 its top-left corner, the cell's border at -1).
// Empty (right <= left) when the quad covers no ink.
struct GlyphInkBox {
  int16_t left = 0, top = 0, right = 0, bottom = 0;
};

// One glyph of a cached line: the pen moves and the quad as draw_text lays it out at scale 1 and angle 0.
struct CachedGlyphQuad {
  float kerning = 0;  // pen move before the glyph
  float shift = 0;    // pen move after it
  bool drawn = false;
  // The anchor from the pen, and the cut at the page entry's trimmed margin (0 when none).
  float at_x = 0, at_y = 0, crop_x = 0, crop_y = 0;
  // The quad: its size and its top-left texel on the page.
  float width = 0, height = 0, texel_x = 0, texel_y = 0;
  // false when the inked part is unknown, or the corners differ in colour (a cut quad would squeeze the
  // blend between them): the whole quad is drawn then.
  bool has_ink = false;
  // The inked part: offsets from the quad's corner and its size, 0 wide when it covers no ink.
  float ink_left = 0, ink_top = 0, ink_width = 0, ink_height = 0;
  uint32_t colours[4] = {0, 0, 0, 0};  // top-left, top-right, bottom-left, bottom-right, before alpha
};
struct CachedGlyphRun {
  uint64_t hash = 0;
  std::vector<uint32_t> codes;
  uint32_t c[4] = {0, 0, 0, 0};
  std::vector<CachedGlyphQuad> glyphs;
};

class CFontZT : public ZTResourceImpl<CFontZT> {
 public:
  static constexpr const char* kTypeName = "ZTFont";
  static constexpr int32_t kAssetType = kAssetFont;

  CFontZT() = default;
  ~CFontZT() override;

  QXObjectBase* MakeScriptWrapper() override;

  // The glyph of a character, else the U+25AF glyph, else null. With cache_it a FreeType glyph is brought
  // into the glyph cache and stamped with the render frame. Codes above 0xFFFF have no glyph.
  FontGlyph* GetGlyph(uint32_t code, bool cache_it);
  int32_t GetShift(uint32_t code);
  int32_t GetKernedShift(uint32_t previous, uint32_t code);
  int32_t GetLineHeight() const;
  // The glyph's position in the glyph list, -1 when it is not there.
  int32_t GlyphIndex(const FontGlyph* glyph) const { return GlyphPosition(glyph); }
  // Fills glyph_ink from the page texture's pixels, when the service still holds them.
  void MeasureGlyphInk();
  // Width of codes up to a 0 code (or the end of the span).
  int32_t TextWidth(std::span<const uint32_t> codes, float separation);
  // Width of the first count codes; separation follows a counted code when another code follows it inside
  // the span.
  float TextWidthN(std::span<const uint32_t> codes, int32_t count, float separation);

  bool IsFreeType() const { return !cache_slots.empty(); }
  bool IsSDF() const { return sdf; }
  int32_t GetSDFSpread() const { return sdf_spread; }
  const std::vector<FontGlyph*>& GetGlyphList() const { return glyphs; }
  int32_t GetTextureId() const { return texture_id; }
  const FontPageEntry* GetPageEntry() const { return page_entry.get(); }

  // The FONT record loader.
  static bool LoadFromChunk(WADFile& wad, int32_t record_offset, ZTResource* resource);
  // Fills the font from its font file through FreeType; false leaves it not valid.
  bool LoadFreeTypeFace();
  // Back to the defaults of a new font, releasing what the font owns.
  void Reset();
  // A glyph record with room for `pairs` kerning pairs, owned by the font.
  FontGlyph* AllocateGlyph(uint16_t pairs);

  std::vector<FontGlyph*> glyphs;  // sorted by code
  int32_t texture_id = -1;
  std::string font_name;
  std::unique_ptr<FontPageEntry> page_entry;
  std::vector<uint8_t> file_data;
  FontGlyphCache glyph_cache;
  std::vector<GlyphCacheSlot*> cache_slots;
  float size = 12.0f;
  int32_t ascender_offset = 0;
  int32_t ascender = 0;
  int32_t sdf_spread = 0;
  int32_t charset = 0;
  int32_t antialias = 1;
  int32_t first = 32, last = 128;
  int32_t sprite_index = -1;
  int32_t texture_width = 0, texture_height = 0;
  int32_t line_height = 0;
  float scale_x = 1.0f, scale_y = 1.0f;
  bool bold = false, italic = false;
  bool valid = true;
  bool sdf = false;
  FontEffectParams effects;
  FT_FaceRec_* face = nullptr;
  // Page fonts: each glyph's inked part, by glyph position; filled from the page's pixels before they leave
  // the CPU, empty when they were not there.
  std::vector<GlyphInkBox> glyph_ink;
  // Lines drawn lately, laid out (a few dozen; emptied when full and whenever the glyphs change).
  std::vector<CachedGlyphRun> run_cache;

 private:
  int32_t GlyphPosition(const FontGlyph* glyph) const;
  std::vector<std::unique_ptr<uint8_t[]>> owned_glyphs_;
};

// ---- The font table

// A new font with the defaults, appended to the table.
CFontZT* NewFont();
// The font at an index, or null.
CFontZT* FindFont(int32_t index);
// Moves `font` (already in the table) to `index`, destroying the font there; scripts holding the replaced
// font's object reach `font` from then on.
void SetFontAt(int32_t index, CFontZT* font);
// Detaches the font's script object and destroys it; the index is never reused.
void DeleteFont(int32_t index);
// A deleted texture group takes the fonts it lists with it: the first font of each listed name goes.
void InstallFontGroupAssets();
// The script value of a font (its object, made on first use), or the int32 -1.
ztval FontIndexToRef(int32_t index);
CFontZT* ValueToFontResource(ztval value);
// The pair of `glyph` whose preceding character is `previous`, or null.
const FontKerningPair* FindKerningPair(const CFontZT& font, uint32_t previous, const FontGlyph* glyph);
// The built-in font ("builtin"), appended to the table; text drawing makes it on first need.
CFontZT* CreateDefaultFont();
uint16_t FontTypeTag();

// ---- FreeType fonts

// The after-load hook: starts FreeType and reads its distance-field spread.
void InitFontSystem();
// Starts FreeType if it has not started; false, with the level-2 line, when it cannot.
bool InitFreeType();
// A font rasterised from the file at the given point size; never null, not valid when the file fails.
CFontZT* AddFreeTypeFont(std::string_view file_name, float size, bool bold, bool italic, int32_t first,
                         int32_t last);
// Settings of font_add: antialiasing, and the size the cache textures start from.
void SetFreeTypeAntialias(bool on);
void SetFontTexturePageSize(int32_t size);
int32_t GetFontTexturePageSize();
// The side of a glyph cache texture for cells of that size and m character codes.
int32_t GlyphCacheSide(int32_t page_size, int32_t cell_width, int32_t cell_height, int64_t codes);

// Makes the runtime's font world.
void MakeFontWorld();

// The start hook: uploads every page-entry texture of the table's fonts.
void UploadFontTextures();

// ---- Fonts rasterised ahead of time

struct FontAtlasSettings {
  float size = 12.0f;  // points at 96 dpi
  int32_t first = 32, last = 127;
  bool antialias = true;  // false: glyphs are fully on or off
  bool sdf = false;       // glyphs are distance fields of that spread
  int32_t spread = 8;
  int32_t max_side = 2048;
};
struct FontAtlasGlyph {
  uint16_t code = 0;
  int32_t x = 0, y = 0, w = 0, h = 0;  // cell on the atlas image; h from the top of the line
  int32_t shift = 0, offset = 0, top_correction = 0;
  std::vector<FontKerningPair> kerning;  // ascending by the preceding code
};
struct FontAtlas {
  std::string family_name;
  std::shared_ptr<VexaImage> image;  // white, the glyphs in its alpha
  std::vector<FontAtlasGlyph> glyphs;  // ascending by code
  int32_t line_height = 0, ascender = 0;
};
// Every code from first to last that the font file maps (and a space), rendered as the glyph cache renders
// it. On failure the reason is set and the atlas is empty.
FontAtlas RasteriseFontAtlas(std::span<const uint8_t> file, const FontAtlasSettings& settings, std::string* error);

// ---- The FONT chunk

// One font record as the writer takes it. Glyph positions are on the source image; the writer scales them
// with the page entry the image gets.
struct FontGlyphDescription {
  int32_t code = 0;
  double x = 0, y = 0, w = 0, h = 0, shift = 0, offset = 0;
  int16_t top_correction = 0;
  std::vector<std::pair<int32_t, int32_t>> kerning;  // preceding code, amount
};
struct FontDescription {
  std::string name;  // the resource name
  std::string face_name;
  float size = 12.0f;
  bool bold = false, italic = false;
  // antialias is the stored byte: the level plus 1, 0 keeping the default level 1.
  int32_t first = 32, charset = 0, antialias = 0, last = 127;
  std::vector<int32_t> texture_groups;  // group indexes of the writer's texture-page manager
  std::string bitmap_path;
  std::shared_ptr<VexaImage> bitmap;  // the decoded image; null: the manager reads bitmap_path
  std::optional<std::array<uint8_t, 16>> bitmap_hash;  // with bitmap: the hash the page cache keys it by
  int32_t ascender_offset = 0, ascender = 0;
  bool uses_sdf = false;
  int32_t sdf_spread = 0;
  int32_t line_height = 0;
  std::vector<FontGlyphDescription> glyphs;
};

// Registers the FONT resource chunk and the start hook that uploads the fonts' page textures.
void RegisterFontChunk();
// Writes the FONT chunk from the script array of {name, data} entries (wad_write_fonts).
void WriteFontsToWAD(WAD& writer, ztval fonts);
// Writes the FONT chunk from plain descriptions; their images go to the writer's texture-page manager.
// Throws std::invalid_argument for a texture group index that names no group.
void WriteFonts(WAD& writer, std::span<const FontDescription> fonts);

// The font resource class: prototype, toString, wad_write_fonts; registers the FONT chunk.
extern const BuiltinFamily kFontResourceFamily;
// The font module: adds InitFontSystem to the after-load hooks.
extern const BuiltinFamily kFontModuleFamily;

}  // namespace zt

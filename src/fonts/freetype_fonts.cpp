// Fonts rasterised at run time from font files: FreeType start-up, the glyph list with metrics and kerning
// read from the face, and the glyph cache that renders each glyph the first time it is drawn.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include "core/log.h"
#include "fonts/font_world.h"
#include "fonts/freetype_bitmaps.h"
#include "sandbox/file_sources.h"

namespace zt {
namespace {

// Opens a font file as a FreeType face, fills the font's glyph list from it and renders glyphs
// into a texture of equal cells as they are asked for. AddFreeTypeFont sets the font's fields and
// calls LoadFreeTypeFace, which starts the library if need be, reads metrics and kerning, and
// hands the face to FontGlyphCache::Init. CacheGlyph later renders one glyph, takes the cell at
// the tail of a linked list and writes the pixels; a glyph larger than the cells makes Rebuild lay
// them out anew. A glyph with x and y of -1 has no cell.
constexpr int32_t kMaxCacheSide = 8192;

void LogFontError(std::string_view format, const auto&... args) {
  log::GetDefaultLogger()->Log(log::Level::Error, format, args...);
}

}  // namespace

// ---- FreeType

bool InitFreeType() {
  FontWorld& world = GetFontWorld();
  if (world.library != nullptr) return true;
  if (const FT_Error error = FT_Init_FreeType(&world.library); error != 0) {
    world.library = nullptr;
    LogFontError("Error while initialising FreeType {}\n", error);
    return false;
  }
  FT_UInt spread = 0;
  // Failing to read the spread is not fatal: current_spread keeps its former value and the library
  // stays usable.
  if (const FT_Error error = FT_Property_Get(world.library, "bsdf", "spread", &spread); error != 0) {
    LogFontError("Couldn't get SDF spread value from FreeType {}\n", error);
  } else {
    world.current_spread = static_cast<int32_t>(spread);
  }
  return true;
}

void InitFontSystem() {
  LookupSDFShaders();
  InitFreeType();
}

void SetFreeTypeAntialias(bool on) { GetFontWorld().add_antialias = on; }
void SetFontTexturePageSize(int32_t size) { GetFontWorld().texture_page_size = size; }
int32_t GetFontTexturePageSize() { return GetFontWorld().texture_page_size; }

// Picks the side of the square cache texture. With a page size it halves from there until the
// texture holds at most four cells per code: page 2048, cells of 20 x 24 and 100 codes go 2048,
// 1024, 512, 256, since 512 still has room for 546 cells, above the limit of 400.
int32_t GlyphCacheSide(int32_t page_size, int32_t cell_width, int32_t cell_height, int64_t codes) {
  const int64_t cell = int64_t{std::max(cell_width, 1)} * std::max(cell_height, 1);
  if (page_size <= 0) {
    // The smallest side that holds one padded cell.
    const auto side = static_cast<uint32_t>(std::clamp(std::max(cell_width, cell_height), 1, kMaxCacheSide));
    return static_cast<int32_t>(std::bit_ceil(side));
  }
  int64_t side = std::min(page_size, kMaxCacheSide);
  while (side * side / cell > 4 * codes) side /= 2;
  return static_cast<int32_t>(side);
}

CFontZT* AddFreeTypeFont(std::string_view file_name, float size, bool bold, bool italic, int32_t first,
                         int32_t last) {
  FontWorld& world = GetFontWorld();
  CFontZT* font = NewFont();
  font->Reset();
  font->sdf = false;
  font->sdf_spread = world.current_spread;
  font->SetName("__newfont" + std::to_string(font->index()));
  font->font_name = std::string(file_name);
  font->size = size;
  font->bold = bold;
  font->italic = italic;
  font->first = std::max(first, 0);
  font->last = std::min(last, 255);
  font->charset = 0;
  font->antialias = world.add_antialias ? 3 : 0;
  // LoadFreeTypeFace reads the name, size, range and spread from the font, so they are set before
  // it. Its result shows in the valid flag; the font is returned either way.
  font->LoadFreeTypeFace();
  if (font->texture_id == -1 && !file_name.empty()) {
    font->texture_id = GetFontTextureService().CreateBlank(font->texture_width, font->texture_height);
  }
  return font;
}

bool CFontZT::LoadFreeTypeFace() {
  if (!InitFreeType()) {
    valid = false;
    return false;
  }
  if (!FileExistsInSources(font_name)) {
    LogFontError("FreeType :: unable to find font file {}\n", font_name);
    valid = false;
    return false;
  }
  uint32_t file_size = 0;
  const platform::FileBlock block = ReadFileFromSources(font_name, &file_size);
  // FreeType reads from this buffer for as long as the face is open, so file_data must neither
  // change nor go away before the face does. A null block leaves it empty.
  file_data.assign(block.get(), block.get() + (block ? file_size : 0));

  FT_Library library = GetFontWorld().library;
  if (const FT_Error error = FT_New_Memory_Face(library, file_data.data(), static_cast<FT_Long>(file_data.size()),
                                                0, &face);
      error != 0) {
    face = nullptr;
    LogFontError("FreeType :: error = {:08x}({}) :: Unable to open font file {}\n", error, error, font_name);
    valid = false;
    return false;
  }
  // A size that is no number, or too large for 26.6, asks FreeType for height 0 instead of overflowing.
  const double height = static_cast<double>(size) * 64.0;
  // The size is in points: 12 becomes 768 in 26.6 units, which at 96 dpi is 16 pixels.
  const auto char_height = static_cast<FT_F26Dot6>(std::isfinite(height) && std::fabs(height) < 2147483647.0 ? height : 0.0);
  if (const FT_Error error = FT_Set_Char_Size(face, 0, char_height, 96, 96); error != 0) {
    LogFontError("FreeType :: error = {:08x}({}) :: Unable to set font pixel size {}\n", error, error, size);
    valid = false;
    return false;
  }
  if (const FT_Error error = FT_Select_Charmap(face, FT_ENCODING_UNICODE); error != 0) {
    LogFontError("FreeType :: error = {:08x}({}) :: Unable to select unicode font character map\n", error, error);
    valid = false;
    return false;
  }

  // The character map, and the codes that may take part in kerning.
  std::vector<std::pair<FT_ULong, FT_UInt>> map;
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
    map.emplace_back(c, index);
  }
  std::vector<std::pair<FT_ULong, FT_UInt>> kerning_codes;
  for (const auto& [c, g] : map) {
    if (int64_t(c) >= first && int64_t(c) <= last && g != 0) kerning_codes.emplace_back(c, g);
  }
  const bool has_kerning = FT_HAS_KERNING(face);

  // The space is added by hand so that the list has one even if the face maps none. If the face
  // maps 32 as well, there are two entries, and the stable sort below keeps this one first.
  FontGlyph* space = AllocateGlyph(0);
  space->code = 32;
  if (FT_Load_Char(face, 32, FT_LOAD_DEFAULT) == 0) space->shift = static_cast<int16_t>(Ceil26(face->glyph->advance.x));
  glyphs.push_back(space);

  const FT_Pos asc = face->size->metrics.ascender;
  std::vector<FontKerningPair> pairs;
  for (const auto& [c, g] : map) {
    // Glyph codes are 16-bit, so characters beyond that are left out of the list, though they
    // still count towards the cache size.
    if (c > 0xFFFF) continue;
    pairs.clear();
    if (has_kerning && int64_t(c) >= first && int64_t(c) <= last) {
      for (const auto& [d, dg] : kerning_codes) {
        FT_Vector v{};
        // Here d is the left character of the pair and c the right, so a glyph stores its kerning
        // against the character before it. Zero amounts are not stored.
        if (FT_Get_Kerning(face, dg, g, FT_KERNING_DEFAULT, &v) == 0 && v.x != 0) {
          pairs.push_back({static_cast<uint16_t>(d), static_cast<int16_t>(Ceil26(v.x))});
        }
      }
    }
    FontGlyph* glyph = AllocateGlyph(static_cast<uint16_t>(pairs.size()));
    if (!pairs.empty()) {
      std::memcpy(const_cast<FontKerningPair*>(glyph->pairs()), pairs.data(), pairs.size() * sizeof(FontKerningPair));
    }
    glyph->code = static_cast<uint16_t>(c);
    glyph->x = glyph->y = -1;
    if (FT_Load_Glyph(face, g, FT_LOAD_DEFAULT) == 0) {
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      glyph->w = static_cast<int16_t>(Ceil26(m.width));
      // The height runs from the top of the line, not of the glyph: ascender 14, bearing 10 and
      // glyph height 10 pixels give 14.
      glyph->h = static_cast<int16_t>(Ceil26(m.height + asc - m.horiBearingY));
      glyph->shift = static_cast<int16_t>(Ceil26(m.horiAdvance));
      glyph->offset = static_cast<int16_t>(Ceil26(m.horiBearingX));
    }
    glyphs.push_back(glyph);
  }
  std::stable_sort(glyphs.begin(), glyphs.end(), [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; });
  line_height = Ceil26(face->size->metrics.height);

  const int32_t cell_width = Ceil26(face->size->metrics.max_advance) + 4;
  const int32_t cell_height = line_height + 4;
  const int32_t side =
      GlyphCacheSide(GetFontTexturePageSize(), cell_width, cell_height, 1 + static_cast<int64_t>(map.size()));
  glyph_cache.Init(side, side, face, sdf_spread);
  cache_slots.assign(glyphs.size(), nullptr);
  texture_id = glyph_cache.texture_id();
  valid = true;
  return true;
}

// ---- The glyph cache

void FontGlyphCache::Init(int32_t width, int32_t height, FT_FaceRec_* face, int32_t spread) {
  FontTextureService& textures = GetFontTextureService();
  face_ = face;
  spread_ = spread;
  texture_id_ = textures.CreateBlank(width, height);
  texture_width_ = width;
  texture_height_ = height;
  cell_width_ = cell_height_ = -1;
  if (uint8_t* pixels = textures.Pixels(texture_id_)) {
    const int32_t pitch = textures.RowPitch(texture_id_);
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = pixels + size_t(y) * size_t(pitch);
      for (int32_t x = 0; x < width; ++x) {
        row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 0xFF;
        row[4 * x + 3] = 0;
      }
    }
  }
  textures.Upload(texture_id_, true);
}

// Throws away the layout and cuts the texture into cells of the current size. The slots are
// destroyed, so slot pointers obtained earlier are no longer valid, and a glyph that had one goes
// back to -1. Text waiting in the batch is drawn first, while its texels are still there.
void FontGlyphCache::Rebuild() {
  GetFontTextureService().FlushBatch();
  for (const std::unique_ptr<GlyphCacheSlot>& slot : slots_) {
    if (slot->glyph != nullptr) slot->glyph->x = slot->glyph->y = -1;
  }
  slots_.clear();
  head_ = tail_ = nullptr;
  slot_count_ = 0;
  // A first glyph without pixels, such as a space, can leave the cell width at 0: there is nothing
  // to lay out, and CacheGlyph returns null.
  if (cell_width_ <= 0 || cell_height_ <= 0) return;
  const int32_t step_x = cell_width_ + 2 * kBorderX;
  const int32_t step_y = cell_height_ + 2 * kBorderY;
  // Steps of 24 x 28 in a 256 x 256 texture give 10 x 9 = 90 slots. A cell larger than the texture
  // still gets one slot, which CacheGlyph then refuses in its bounds check.
  slot_count_ = std::max(1, (texture_width_ / step_x) * (texture_height_ / step_y));
  int32_t x = kBorderX, y = kBorderY;
  for (int32_t i = 0; i < slot_count_; ++i) {
    auto slot = std::make_unique<GlyphCacheSlot>();
    slot->x = x;
    slot->y = y;
    slot->previous = tail_;
    if (tail_ != nullptr) tail_->next = slot.get();
    if (head_ == nullptr) head_ = slot.get();
    tail_ = slot.get();
    slots_.push_back(std::move(slot));
    x += step_x;
    if (x > texture_width_ - cell_width_ - kBorderX) {
      x = kBorderX;
      y += step_y;
    }
  }
}

GlyphCacheSlot* FontGlyphCache::CacheGlyph(FontGlyph* glyph, int32_t frame, bool antialias) {
  FontTextureService& textures = GetFontTextureService();
  bool rendered = face_ != nullptr && FT_Load_Char(face_, glyph->code, FT_LOAD_DEFAULT) == 0 &&
                  FT_Render_Glyph(face_->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0;
  // The distance field is made from the bitmap just rendered, so the first render is needed in
  // this mode too.
  if (rendered && sdf_enabled_) rendered = FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_SDF) == 0;
  const FT_Pos asc = face_ != nullptr ? face_->size->metrics.ascender : 0;
  if (rendered) {
    const FT_GlyphSlot g = face_->glyph;
    const auto need_w = static_cast<int32_t>(g->bitmap.width);
    const int32_t need_h = std::max(0, Ceil26(asc - g->metrics.horiBearingY)) + static_cast<int32_t>(g->bitmap.rows);
    // Cells only grow here, width and height separately, and growing empties the whole cache.
    if (need_w > cell_width_ || need_h > cell_height_) {
      cell_width_ = std::max(cell_width_, need_w);
      cell_height_ = std::max(cell_height_, need_h);
      Rebuild();
    }
  }
  // No cell has been laid out yet (nothing rendered so far): the glyph stays uncached.
  GlyphCacheSlot* slot = tail_;
  if (slot == nullptr) return nullptr;
  // The tail is reused next, and the slot just taken moves to the head. With a single slot, head
  // and tail are the same and there is nothing to relink.
  if (slot != head_) {
    tail_ = slot->previous;
    tail_->next = nullptr;
    slot->previous = nullptr;
    slot->next = head_;
    head_->previous = slot;
    head_ = slot;
  }
  if (slot->glyph != nullptr) {
    // Text of this frame may still be waiting in the batch with the old glyph's texels.
    if (slot->frame == frame) textures.FlushBatch();
    slot->glyph->x = slot->glyph->y = -1;
  }
  slot->glyph = glyph;
  glyph->x = static_cast<int16_t>(slot->x);
  glyph->y = static_cast<int16_t>(slot->y);

  const int32_t left = slot->x - kBorderX, top = slot->y - kBorderY;
  const int32_t width = cell_width_ + 2 * kBorderX, height = cell_height_ + 2 * kBorderY;
  if (left < 0 || top < 0 || left + width > texture_width_ || top + height > texture_height_) {
    LogFontError("ERROR: Font cache too small for font glyph - cache size is {}x{}, glyph bounds are {},{} to {},{}\n",
                 texture_width_, texture_height_, left, top, left + width, top + height);
    glyph->x = glyph->y = -1;
    return slot;
  }
  // The image covers the cell with its border, so writing it also wipes what the former glyph left
  // there, even if nothing was rendered.
  std::vector<uint8_t> image(size_t(width) * size_t(height) * 4, 0);
  for (size_t i = 0; i < image.size(); i += 4) image[i] = image[i + 1] = image[i + 2] = 0xFF;
  if (rendered) {
    const FT_GlyphSlot g = face_->glyph;
    const FT_Bitmap& bitmap = g->bitmap;
    // The rendered bitmap can differ in size from the metrics read at load, as a distance field is
    // wider by the spread, so the glyph's figures are replaced.
    glyph->w = static_cast<int16_t>(bitmap.width);
    glyph->shift = static_cast<int16_t>(Ceil26(g->metrics.horiAdvance));
    glyph->offset = static_cast<int16_t>(Ceil26(g->metrics.horiBearingX));
    // t is the number of rows between the top of the line and the bitmap. A glyph rising 16 pixels
    // above the baseline with an ascender of 14 gives -2, which goes to top_correction, and the
    // bitmap starts at row 0.
    int32_t t = Ceil26(asc - g->metrics.horiBearingY);
    if (t < 0) {
      glyph->top_correction = static_cast<int16_t>(t);
      t = 0;
    }
    glyph->h = static_cast<int16_t>(t + static_cast<int32_t>(bitmap.rows));
    const int32_t rows = std::min(static_cast<int32_t>(bitmap.rows), cell_height_ - t);
    const int32_t columns = std::min(static_cast<int32_t>(bitmap.width), cell_width_);
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* source = BitmapRow(bitmap, static_cast<uint32_t>(r));
      uint8_t* target = &image[(size_t(kBorderY + t + r) * size_t(width) + kBorderX) * 4];
      for (int32_t c = 0; c < columns; ++c) target[4 * c + 3] = BitmapAlpha(bitmap, source, static_cast<uint32_t>(c));
    }
  }
  textures.WriteRegion(texture_id_, image.data(), left, top, width, height);
  return slot;
}

}  // namespace zt

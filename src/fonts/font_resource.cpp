// The font resource: glyph lookups, advances and widths, and the font table.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/script_object.h"
#include "fonts/font_world.h"

namespace zt {
namespace {

// Finds glyphs by character code, adds their advances into text widths, and manages fonts through
// the resource table, with a CPU-side texture store beneath them. Measuring runs from the width
// methods through GetShift to GetGlyph without touching the glyph cache; a lookup with cache_it
// set also places the glyph on the cache texture and stamps its slot. Texture work goes through
// the one service held by the font world, which the fonts share. At start-up ink is measured
// before pages are uploaded, because an upload can take away the pixels being measured.
constexpr uint32_t kFallbackCode = 0x25AF;

// Binary search over records sorted ascending by their 16-bit code; codes that do not fit never match.
template <class Record>
const Record* FindByCode(const Record* const* records, size_t count, uint32_t code) {
  if (code > 0xFFFF || count == 0) return nullptr;
  // Signed bounds let hi drop to -1 when the code lies below the first record; an unsigned hi
  // would wrap and the search would read outside the array.
  int64_t lo = 0, hi = static_cast<int64_t>(count) - 1;
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    const uint16_t at = records[mid]->code;
    if (at == code) return records[mid];
    if (code < at) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

// Searches the pairs stored directly behind the glyph record, which must ascend by code. A
// kerning_count of 0 starts hi at -1, so the loop is skipped and the result is null.
const FontKerningPair* FindPair(const FontGlyph* glyph, uint32_t previous) {
  if (glyph == nullptr || previous > 0xFFFF) return nullptr;
  const FontKerningPair* pairs = glyph->pairs();
  int64_t lo = 0, hi = int64_t{glyph->kerning_count} - 1;
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    const uint16_t at = pairs[mid].code;
    if (at == previous) return &pairs[mid];
    if (previous < at) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

}  // namespace

// ---- Texture service

int32_t CpuFontTextures::CreateBlank(int32_t width, int32_t height) {
  // An id is the position in the vector plus kFirstId, so the first texture gets 65535 and the
  // second 65536. Erasing an element would shift the ids of those after it.
  Texture& t = textures.emplace_back();
  t.width = std::max(width, 0);
  t.height = std::max(height, 0);
  t.pixels.assign(size_t(t.width) * size_t(t.height) * 4, 0);
  return kFirstId + static_cast<int32_t>(textures.size() - 1);
}

// The subtraction is done in 64 bits so that a very negative id cannot overflow. The pointer
// refers into the vector, and a later CreateBlank may invalidate it.
CpuFontTextures::Texture* CpuFontTextures::Find(int32_t id) {
  const int64_t i = int64_t{id} - kFirstId;
  return i >= 0 && i < static_cast<int64_t>(textures.size()) ? &textures[size_t(i)] : nullptr;
}

uint8_t* CpuFontTextures::Pixels(int32_t id) {
  Texture* t = Find(id);
  return t == nullptr || t->cpu_freed || t->pixels.empty() ? nullptr : t->pixels.data();
}

int32_t CpuFontTextures::RowPitch(int32_t id) {
  Texture* t = Find(id);
  return t == nullptr ? 0 : t->width * 4;
}

void CpuFontTextures::Upload(int32_t id, bool free_cpu_copy) {
  Texture* t = Find(id);
  if (t == nullptr) return;
  ++t->uploads;
  // Once freed, a texture stays freed: a later upload with free_cpu_copy false does not make
  // Pixels return data again.
  t->cpu_freed = t->cpu_freed || free_cpu_copy;
}

void CpuFontTextures::WriteRegion(int32_t id, const uint8_t* rgba, int32_t x, int32_t y, int32_t width,
                                  int32_t height) {
  // The request is logged before the lookup, so writes to unknown ids appear in the log too, with
  // their unclipped rectangle.
  writes.push_back({id, x, y, width, height});
  Texture* t = Find(id);
  if (t == nullptr) return;
  for (int32_t row = 0; row < height; ++row) {
    const int32_t ty = y + row;
    if (ty < 0 || ty >= t->height) continue;
    for (int32_t col = 0; col < width; ++col) {
      // Clipping is per texel while the source stride stays the full width: with x = -1 and width
      // = 3, column 0 is dropped and columns 1 and 2 land at 0 and 1.
      const int32_t tx = x + col;
      if (tx < 0 || tx >= t->width) continue;
      std::memcpy(&t->pixels[(size_t(ty) * size_t(t->width) + size_t(tx)) * 4],
                  rgba + (size_t(row) * size_t(width) + size_t(col)) * 4, 4);
    }
  }
}

std::unique_ptr<FontTextureService> SetFontTextureService(std::unique_ptr<FontTextureService> service) {
  // Ownership of the old service passes to the caller. The new one must not be null, since
  // GetFontTextureService dereferences it unchecked.
  return std::exchange(GetFontWorld().textures, std::move(service));
}

FontTextureService& GetFontTextureService() { return *GetFontWorld().textures; }

// ---- The font

CFontZT::~CFontZT() {
  if (face != nullptr) FT_Done_Face(face);
}

QXObjectBase* CFontZT::MakeScriptWrapper() {
  QXObjectBase* wrapper = ZTResource::MakeScriptWrapper();
  // The prototype is attached before the wrapper is closed to extension; without one in the font
  // world, the wrapper keeps what the base class gave it.
  if (QXObjectBase* prototype = GetFontWorld().prototype) wrapper->SetPrototype(prototype);
  wrapper->set_extensible(false);
  return wrapper;
}

void CFontZT::Reset() {
  glyphs.clear();
  glyph_ink.clear();
  run_cache.clear();
  // The list in glyphs can point into these blocks, so both are emptied together; a FontGlyph
  // pointer kept elsewhere from AllocateGlyph dangles from here on.
  owned_glyphs_.clear();
  // IsFreeType is read from this list, so emptying it also makes the font stop counting as a
  // FreeType font.
  cache_slots.clear();
  if (face != nullptr) FT_Done_Face(face);
  face = nullptr;
  file_data.clear();
  page_entry.reset();
  font_name.clear();
  size = 12.0f;
  ascender_offset = ascender = 0;
  scale_x = scale_y = 1.0f;
  first = 32;
  last = 128;
  line_height = 0;
  sprite_index = texture_id = -1;
  texture_width = texture_height = 0;
  bold = italic = false;
  valid = true;
}

// Record and pairs share one block because pairs() looks right behind the record: 3 pairs take 18
// + 3 * 4 = 30 bytes. The block stays put as owned_glyphs_ grows. The caller inserts the glyph
// into glyphs in code order, and sets x and y to -1 if GetGlyph is to cache it, since zeroed
// memory reads as a cell at 0, 0.
FontGlyph* CFontZT::AllocateGlyph(uint16_t pairs) {
  const size_t bytes = sizeof(FontGlyph) + sizeof(FontKerningPair) * pairs;
  auto block = std::make_unique<uint8_t[]>(bytes);
  std::memset(block.get(), 0, bytes);
  auto* glyph = reinterpret_cast<FontGlyph*>(block.get());
  glyph->kerning_count = pairs;
  owned_glyphs_.push_back(std::move(block));
  return glyph;
}

int32_t CFontZT::GlyphPosition(const FontGlyph* glyph) const {
  const auto found = std::find(glyphs.begin(), glyphs.end(), glyph);
  return found == glyphs.end() ? -1 : static_cast<int32_t>(found - glyphs.begin());
}

FontGlyph* CFontZT::GetGlyph(uint32_t code, bool cache_it) {
  auto* glyph = const_cast<FontGlyph*>(FindByCode<FontGlyph>(glyphs.data(), glyphs.size(), code));
  // The recursion goes one level deep at most: if the fallback glyph is missing too, the second
  // call returns null.
  if (glyph == nullptr) return code == kFallbackCode ? nullptr : GetGlyph(kFallbackCode, cache_it);
  // Glyphs without area, such as a blank space, take no cache cell.
  if (cache_it && IsFreeType() && glyph->w > 0 && glyph->h > 0) {
    // The position by pointer: the list may hold two glyphs of one code (the synthetic space).
    const auto position = static_cast<size_t>(
        std::lower_bound(glyphs.begin(), glyphs.end(), glyph->code,
                         [](const FontGlyph* g, uint32_t c) { return g->code < c; }) -
        glyphs.begin());
    // lower_bound stops at the first glyph of the code; the walk goes on to this exact record,
    // because cache_slots is indexed in parallel with glyphs.
    size_t at = position;
    while (at < glyphs.size() && glyphs[at] != glyph) ++at;
    FontTextureService& textures = GetFontTextureService();
    const int32_t frame = textures.RenderFrame();
    if (glyph->x == -1 && glyph->y == -1) {
      cache_slots[at] = glyph_cache.CacheGlyph(glyph, frame, antialias != 0);
    }
    if (cache_slots[at] != nullptr) cache_slots[at]->frame = frame;
  }
  return glyph;
}

int32_t CFontZT::GetShift(uint32_t code) {
  const FontGlyph* glyph = GetGlyph(code, false);
  return glyph == nullptr ? 0 : glyph->shift;
}

int32_t CFontZT::GetKernedShift(uint32_t previous, uint32_t code) {
  const FontGlyph* glyph = GetGlyph(code, false);
  if (glyph == nullptr) return 0;
  const FontKerningPair* pair = FindPair(glyph, previous);
  // The result is unscaled: a shift of 10 with a pair amount of -2 gives 8. A missing character
  // uses the fallback glyph's shift and pairs.
  return glyph->shift + (pair == nullptr ? 0 : pair->amount);
}

int32_t CFontZT::GetLineHeight() const { return static_cast<int32_t>(static_cast<float>(line_height) * scale_y); }

// The pen is cut to a whole number after each code. With two shifts of 7, scale_x 1.5 and
// separation 0.5, it goes 10.5 to 10, then 10.5 to 10, then 20.5 to 20. TextWidthN keeps the
// fractions and gives 21.5.
int32_t CFontZT::TextWidth(std::span<const uint32_t> codes, float separation) {
  int32_t acc = 0;
  for (size_t i = 0; i < codes.size() && codes[i] != 0; ++i) {
    const float x = static_cast<float>(GetShift(codes[i])) * scale_x + static_cast<float>(acc);
    if (i + 1 >= codes.size() || codes[i + 1] == 0) return static_cast<int32_t>(x);
    acc = static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(x)) + separation);
  }
  return 0;
}

float CFontZT::TextWidthN(std::span<const uint32_t> codes, int32_t count, float separation) {
  float acc = 0.0f;
  // Tested before the cast below, where a negative count would become huge and select the whole
  // span.
  if (count <= 0) return acc;
  const size_t n = std::min(codes.size(), static_cast<size_t>(count));
  for (size_t i = 0; i < n && codes[i] != 0; ++i) {
    float x = static_cast<float>(GetShift(codes[i])) * scale_x + acc;
    // Looks at the span, not at n: for three codes of shift 10 at scale 1 and separation 2, a
    // count of 2 gives 24 and a count of 3 gives 34.
    if (i + 1 < codes.size() && codes[i + 1] != 0) x += separation;
    acc = x;
  }
  return acc;
}

// ---- The table

uint16_t FontTypeTag() { return CFontZT::GetTypeTag(); }

CFontZT* NewFont() { return static_cast<CFontZT*>(CFontZT::Create()); }

CFontZT* FindFont(int32_t index) {
  // Cast to unsigned, -1 would become 4294967295, so negative indexes are turned away first.
  if (index < 0) return nullptr;
  return static_cast<CFontZT*>(CFontZT::Table().Get(static_cast<uint32_t>(index)));
}

void SetFontAt(int32_t index, CFontZT* font) {
  // The font must be the one the table holds at its own index, because Replace is told where to
  // find it by that index alone.
  if (index < 0 || font == nullptr || FindFont(font->index()) != font) return;
  CFontZT::Table().Replace(static_cast<uint32_t>(index), static_cast<uint32_t>(font->index()));
}

void DeleteFont(int32_t index) {
  if (FindFont(index) != nullptr) CFontZT::Table().Delete(static_cast<uint32_t>(index));
}

ztval FontIndexToRef(int32_t index) {
  CFontZT* font = FindFont(index);
  return font == nullptr ? MakeInt32Value(-1) : MakeObjectValue(font->GetScriptWrapper());
}

CFontZT* ValueToFontResource(ztval value) { return ValueToResourceOf<CFontZT>(value); }

const FontKerningPair* FindKerningPair(const CFontZT& /*font*/, uint32_t previous, const FontGlyph* glyph) {
  return FindPair(glyph, previous);
}

void CFontZT::MeasureGlyphInk() {
  glyph_ink.clear();
  // Cached lines carry ink offsets taken from the old measurements, so they go as well. The early
  // returns below leave glyph_ink empty, meaning unknown.
  run_cache.clear();
  if (!page_entry) return;
  FontTextureService& textures = GetFontTextureService();
  const uint8_t* pixels = textures.Pixels(page_entry->texture_id);
  const int32_t pitch = textures.RowPitch(page_entry->texture_id);
  if (pixels == nullptr || pitch <= 0) return;
  const FontPageEntry& e = *page_entry;
  // Page texels are read only inside the page entry's rectangle; a quad reaching beyond it counts as inked
  // there.
  const int32_t page_left = e.x, page_top = e.y, page_right = e.x + e.width, page_bottom = e.y + e.height;
  glyph_ink.resize(glyphs.size());
  for (size_t g = 0; g < glyphs.size(); ++g) {
    const FontGlyph& glyph = *glyphs[g];
    // The quad has a one-texel border on each side: a glyph 8 wide is scanned over 10 columns,
    // from glyph.x - 1 to glyph.x + 8.
    const int32_t quad_w = glyph.w + 2, quad_h = glyph.h + 2;
    // Inverted extremes let the first inked texel set all four sides; with no ink, left stays
    // above right and the default empty box remains.
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (int32_t qy = 0; qy < quad_h; ++qy) {
      // Glyph cells are relative to the untrimmed image: with e.y 100, y_offset 4, glyph.y 20 and
      // qy 1, the page row is 116.
      const int32_t py = e.y + glyph.y - 1 + qy - e.y_offset;
      for (int32_t qx = 0; qx < quad_w; ++qx) {
        const int32_t px = e.x + glyph.x - 1 + qx - e.x_offset;
        const bool inside = px >= page_left && px < page_right && py >= page_top && py < page_bottom;
        // The inside test must come first, as it keeps the alpha read within the page rectangle.
        if (inside && pixels[size_t(py) * size_t(pitch) + size_t(px) * 4 + 3] == 0) continue;
        left = std::min(left, qx);
        // Right and bottom are exclusive, so a single inked column at 3 gives left 3 and right 4.
        right = std::max(right, qx + 1);
        top = std::min(top, qy);
        bottom = std::max(bottom, qy + 1);
      }
    }
    if (left < right) {
      glyph_ink[g] = {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                      static_cast<int16_t>(bottom)};
    }
  }
}

void UploadFontTextures() {
  ResourceHandleTable& table = CFontZT::Table();
  // Every font reads its page before any page leaves the CPU: fonts may share one.
  for (size_t i = 0; i < table.size(); ++i) {
    auto* font = static_cast<CFontZT*>(table.Get(static_cast<uint32_t>(i)));
    if (font != nullptr && font->page_entry) font->MeasureGlyphInk();
  }
  for (size_t i = 0; i < table.size(); ++i) {
    const auto* font = static_cast<const CFontZT*>(table.Get(static_cast<uint32_t>(i)));
    if (font != nullptr && font->page_entry) GetFontTextureService().Upload(font->page_entry->texture_id, true);
  }
}

// ---- The world

void MakeFontWorld() { GetFontWorld(); }

FontWorld::FontWorld() = default;

FontWorld::~FontWorld() {
  // Only fonts made after FreeType started hold faces: they go before the library does.
  if (library == nullptr) return;
  // FT_Done_FreeType also releases faces still open, so a font destroyed after it would pass a
  // dead face to FT_Done_Face in its destructor.
  if (ResourceHandleTable* table = FindResourceTable(CFontZT::TableTag())) table->DestroyAllAfterHeap();
  FT_Done_FreeType(library);
}

}  // namespace zt

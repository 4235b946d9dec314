// The FONT chunk: its record reader, the writer behind wad_write_fonts, and the font resource class that
// registers both.
#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/registries.h"
#include "archive/texture_pages.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "fonts/font_world.h"
#include "fonts/text.h"
#include "script/binding.h"
#include "hooks/hook_lists.h"

namespace zt {
namespace {

// Fifteen four-byte fields make 60 bytes, or 0x3C. The last one, at 0x38, is the glyph count, and
// the glyph offsets follow directly.
constexpr int64_t kRecordSize = 0x3C;  // up to the glyph offsets

// Reads a positive i32 as an integer point size; a negative one is the bit pattern of the negated size.
float ReadFontSize(uint32_t bits) {
  // The sign bit tells the two forms apart. The integer 12 reads as 12.0, while 0xC1400000 is
  // negative as an integer, is -12.0 as a float, and comes back as 12.0. WriteFontRecord uses the
  // second form.
  const auto as_int = static_cast<int32_t>(bits);
  return as_int >= 0 ? static_cast<float>(as_int) : -std::bit_cast<float>(bits);
}

FontPageEntry ReadPageEntry(const WADFile& wad, int64_t at) {
  FontPageEntry e;
  // The order of this array is the order in the archive: ten 16-bit values fill bytes 0 to 19, and
  // the 32-bit texture id follows at 20. Moving an item changes which field each value lands in.
  int16_t* fields[] = {&e.x, &e.y, &e.width, &e.height, &e.x_offset, &e.y_offset, &e.crop_width, &e.crop_height,
                       &e.source_width, &e.source_height};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = wad.Read<int16_t>(at + 2 * int64_t(i));
  e.texture_id = wad.Read<int32_t>(at + 20);
  return e;
}

// ---- The writer


QXObjectBase* ObjectOrRaise(ztval v) {
  QXObjectBase* object = ValueAsObject(v);
  if (object == nullptr) RaiseError(kExpectedObject);
  return object;
}

QXArray* ArrayOrRaise(ztval v) {
  QXArray* array = ValueAsArray(v);
  if (array == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return array;
}

ztval FieldOf(QXObjectBase* object, const char* name) { return object->Get(InternName(name)); }
// An index without an element reads as undefined, which leaves it to the conversion that follows
// to accept or refuse it.
ztval ElementOf(QXArray* array, uint64_t i) { return array->TryGetElement(i).value_or(kUndefinedValue); }

// Glyph positions scaled down with the page entry: rounded up, as the entry was.
int16_t Scaled(double value, double scale) {
  // With a scale of 2, a value of 5 gives (5 + 2 - 1) / 2 = 3, and 4 gives 2.5, cut to 2. With a
  // scale of 1 a whole number stays as it is.
  return static_cast<int16_t>(static_cast<int32_t>(std::trunc((value + scale - 1.0) / scale)));
}

void WriteGlyphs(WAD& writer, std::span<const FontGlyphDescription> glyphs, double sx, double sy) {
  // Lookups binary-search both lists, so both go out sorted by code.
  std::vector<const FontGlyphDescription*> rows;
  // Sorting pointers leaves the caller's glyphs in their own order and copies none of them.
  for (const FontGlyphDescription& glyph : glyphs) rows.push_back(&glyph);
  // Compares codes as unsigned 16-bit values because LoadFromChunk reads them that way; as signed
  // ones, codes from 0x8000 up would sort first and the file would be refused. Codes must also be
  // distinct, since the reader refuses equal neighbours.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto* a, const auto* b) { return uint16_t(a->code) < uint16_t(b->code); });
  const std::vector<int64_t> slots = writer.WriteOffsetTable(static_cast<int64_t>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const FontGlyphDescription& glyph = *rows[i];
    std::vector<std::pair<int32_t, int32_t>> pairs = glyph.kerning;
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return uint16_t(a.first) < uint16_t(b.first); });
    // The slot takes the position where this glyph starts, so it has to be filled before the
    // glyph's first field is written.
    writer.FillOffsetSlot(slots[i]);
    // Nine 16-bit fields follow in the order the reader expects them. The pair count is the ninth,
    // at byte 16, and the kerning pairs start at byte 18 with four bytes each.
    writer.WriteInt16(static_cast<int16_t>(glyph.code));
    writer.WriteInt16(Scaled(glyph.x, sx));
    writer.WriteInt16(Scaled(glyph.y, sy));
    writer.WriteInt16(Scaled(glyph.w, sx));
    writer.WriteInt16(Scaled(glyph.h, sy));
    writer.WriteInt16(Scaled(glyph.shift, sx));
    writer.WriteInt16(Scaled(glyph.offset, sx));
    writer.WriteInt16(glyph.top_correction);
    writer.WriteInt16(static_cast<int16_t>(pairs.size()));
    for (const auto& [other, amount] : pairs) {
      writer.WriteInt16(static_cast<int16_t>(other));
      writer.WriteInt16(static_cast<int16_t>(amount));
    }
  }
}

// Writes the fields in the exact order and sizes LoadFromChunk reads by offset, so the two must
// change together. The page entry is added halfway through because the scales and glyph positions
// after it depend on the size the entry was given.
void WriteFontRecord(WAD& writer, const FontDescription& font) {
  writer.WriteStringRef(font.name);
  writer.WriteStringRef(font.face_name);
  // The negated float makes ReadFontSize take its bit-pattern branch, which keeps fractions: 10.5
  // is stored as -10.5 and read back as 10.5.
  writer.WriteFloat(-font.size);
  writer.WriteInt32(font.bold ? 1 : 0);
  writer.WriteInt32(font.italic ? 1 : 0);
  // Packs the first code in bits 0 to 15, the charset in 16 to 23 and the antialias value from 24
  // up. First 32, charset 1 and antialias 2 give 0x02010020. A first code above 65535 or a charset
  // above 255 would run into its neighbour. The reader takes one off the antialias byte, so 2
  // loads as 1.
  writer.WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(font.first) | static_cast<uint32_t>(font.charset) << 16 |
                                         static_cast<uint32_t>(font.antialias) << 24));
  writer.WriteInt32(font.last);

  TexturePageManager* manager = writer.GetTexturePageManager();
  // Fonts from scripts had their groups checked in DescribeFont, so this exception concerns
  // descriptions handed directly to WriteFonts.
  for (const int32_t index : font.texture_groups) {
    TextureGroup* group = manager == nullptr ? nullptr : manager->GetGroup(index);
    if (group == nullptr) throw std::invalid_argument("wad_write_fonts: no texture group " + std::to_string(index));
    manager->AddResource(group, "font", font.name);
  }
  TexturePageEntry* entry =
      manager == nullptr ? nullptr : manager->AddEntry(font.bitmap_path, font.name, TextureEntryFlags{0, 0, 0, 1}, font.bitmap);
  // A hash supplied with the bitmap is put on the entry and marked as given. It needs both the
  // bitmap and the hash.
  if (entry != nullptr && font.bitmap && font.bitmap_hash) {
    entry->imageHash = *font.bitmap_hash;
    entry->hash_given = true;
  }
  double d = 1.0, c = 1.0;
  // These are the shrink ratios of the entry. A width of 2048 reduced to 1024 gives d = 0.5, a
  // stored scale of 2.0, and a glyph at x = 101 goes out at 51. Without an entry, or with a side
  // of zero, both ratios stay 1, which also avoids dividing by zero.
  if (entry != nullptr && entry->ow > 0 && entry->oh > 0 && entry->w > 0 && entry->h > 0) {
    d = static_cast<double>(entry->w) / entry->ow;
    c = static_cast<double>(entry->h) / entry->oh;
  }
  writer.WritePointerTo(entry);
  writer.WriteFloat(static_cast<float>(1.0 / d));
  writer.WriteFloat(static_cast<float>(1.0 / c));
  writer.WriteInt32(font.ascender_offset);
  writer.WriteInt32(font.ascender);
  // The record has no separate SDF flag. A spread of 0 says the font isn't one, and the reader
  // sets its flag from a spread above 0.
  writer.WriteInt32(font.uses_sdf ? font.sdf_spread : 0);
  writer.WriteInt32(font.line_height);
  WriteGlyphs(writer, font.glyphs, 1.0 / d, 1.0 / c);
}

// The script entry's data object as a description, read in record order; the conversion errors are the
// binding's, and a texture group index that names no group raises its error where the record reads it.
FontDescription DescribeFont(WAD& writer, std::string name, QXObjectBase* data) {
  FontDescription font;
  font.name = std::move(name);
  // The "name" inside the data object is the face name; the resource name comes from the outer
  // entry and is passed in as an argument.
  font.face_name = std::string(RequireString(FieldOf(data, "name"))->view());
  font.size = ValueToFloat(FieldOf(data, "size"));
  font.bold = RequireBool(FieldOf(data, "bold"));
  font.italic = RequireBool(FieldOf(data, "italic"));
  font.first = ValueToInt32(FieldOf(data, "first"));
  font.charset = ValueToInt32(FieldOf(data, "charSet"));
  font.antialias = ValueToInt32(FieldOf(data, "antiAlias"));
  font.last = ValueToInt32(FieldOf(data, "last"));
  TexturePageManager* manager = writer.GetTexturePageManager();
  QXArray* groups = ArrayOrRaise(FieldOf(data, "textureGroups"));
  for (uint64_t i = 0; i < groups->length(); ++i) {
    const int32_t index = ValueToInt32(ElementOf(groups, i));
    // Testing here reports a bad index as a script error, before WriteFontRecord could throw its
    // C++ exception for the same index.
    if (manager == nullptr || manager->GetGroup(index) == nullptr) {
      RaiseError("wad_write_fonts: no texture group " + std::to_string(index));
    }
    font.texture_groups.push_back(index);
  }
  font.bitmap_path = std::string(RequireString(FieldOf(data, "bitmapFileName"))->view());
  font.ascender_offset = ValueToInt32(FieldOf(data, "ascenderOffset"));
  font.ascender = ValueToInt32(FieldOf(data, "ascender"));
  font.uses_sdf = ValueToBool(FieldOf(data, "usesSDF"));
  // The spread is read only for SDF fonts, so other fonts may leave the member out.
  if (font.uses_sdf) font.sdf_spread = ValueToInt32(FieldOf(data, "sdfSpread"));
  font.line_height = ValueToInt32(FieldOf(data, "lineHeight"));
  QXArray* glyphs = ArrayOrRaise(FieldOf(data, "glyphs"));
  for (uint64_t i = 0; i < glyphs->length(); ++i) {
    QXObjectBase* object = ObjectOrRaise(ElementOf(glyphs, i));
    // The reference is good for this pass only, since the next emplace_back may move the vector's
    // storage.
    FontGlyphDescription& glyph = font.glyphs.emplace_back();
    glyph.code = ValueToInt32(FieldOf(object, "char"));
    glyph.x = ValueToReal(FieldOf(object, "x"));
    glyph.y = ValueToReal(FieldOf(object, "y"));
    glyph.w = ValueToReal(FieldOf(object, "w"));
    glyph.h = ValueToReal(FieldOf(object, "h"));
    glyph.shift = ValueToReal(FieldOf(object, "shift"));
    glyph.offset = ValueToReal(FieldOf(object, "offset"));
    QXArray* kerning = ArrayOrRaise(FieldOf(object, "kerning"));
    for (uint64_t k = 0; k < kerning->length(); ++k) {
      QXObjectBase* pair = ObjectOrRaise(ElementOf(kerning, k));
      // Pairs keep the script's order here; WriteGlyphs sorts them as it writes.
      glyph.kerning.emplace_back(ValueToInt32(FieldOf(pair, "other")), ValueToInt32(FieldOf(pair, "amount")));
    }
  }
  return font;
}

void wad_write_fonts(QXObjectBase* wad, ztval fonts) {
  WriteFontsToWAD(RequireLentWadWriter(wad, "wad_write_fonts"), fonts);
}

void SetUpFontResourceClass() {
  GetFontWorld().prototype = DefineResourcePrototype("[[FontResource]]", "font");
  RegisterFontChunk();
}

void SetUpFontModule() {
  HookList<>& after_load = GetHookLists().after_load;
  // The Contains tests keep each function in the hook list once, even if this set-up runs again.
  if (!after_load.Contains(BuildTextureGroupFontMap)) after_load.Append(BuildTextureGroupFontMap);
  if (!after_load.Contains(InitFontSystem)) after_load.Append(InitFontSystem);
  InstallGfxFontTextures();
  InstallTextDrawer();
}

constexpr Builtin kFontResourceBuiltins[] = {
    Bind<ResourceRefToString, "toString">().On(GlobalNamed<"[[FontResource]]">),
    Bind<wad_write_fonts, "wad_write_fonts", "wad", "fonts">(),
};

}  // namespace

bool CFontZT::LoadFromChunk(WADFile& wad, int32_t record_offset, ZTResource* resource) {
  auto* font = static_cast<CFontZT*>(resource);
  const int64_t at = record_offset;
  // The fixed part is checked as a whole before anything is read from it. Reset then clears what
  // the object held before, and registration gives it the name that the glyph warning below
  // prints.
  wad.CheckInChunk(at, kRecordSize, "font record");
  font->Reset();
  wad.RegisterResource(wad.ReadStringRef(at).text, font);
  font->font_name = std::string(wad.ReadStringRef(at + 0x04).text);
  font->size = ReadFontSize(wad.Read<uint32_t>(at + 0x08));
  font->bold = wad.Read<uint32_t>(at + 0x0C) != 0;
  font->italic = wad.Read<uint32_t>(at + 0x10) != 0;
  const uint32_t packed = wad.Read<uint32_t>(at + 0x14);
  // A zero byte means the value isn't given and leaves what Reset set. The antialias byte is
  // stored one higher for that reason: 1 means 0 and 2 means 1.
  if (((packed >> 16) & 0xFF) != 0) font->charset = static_cast<int32_t>((packed >> 16) & 0xFF);
  if ((packed >> 24) != 0) font->antialias = static_cast<int32_t>(packed >> 24) - 1;
  font->first = static_cast<int32_t>(packed & 0xFFFF);
  font->last = wad.Read<int32_t>(at + 0x18);
  // An offset of 0 means the font has no page entry, and then the texture size keeps its reset
  // value as well.
  if (const int32_t entry = wad.ReadOffset(at + 0x1C); entry != 0) {
    font->page_entry = std::make_unique<FontPageEntry>(ReadPageEntry(wad, entry));
    font->texture_width = font->page_entry->width;
    font->texture_height = font->page_entry->height;
  }
  font->scale_x = wad.Read<float>(at + 0x20);
  font->scale_y = wad.Read<float>(at + 0x24);
  font->ascender_offset = wad.Read<int32_t>(at + 0x28);
  font->ascender = wad.Read<int32_t>(at + 0x2C);
  font->sdf_spread = wad.Read<int32_t>(at + 0x30);
  font->sdf = font->sdf_spread > 0;
  font->line_height = wad.Read<int32_t>(at + 0x34);

  // The glyphs are used in place, so everything a lookup reads must lie inside the chunk, and the binary
  // searches need both lists strictly ascending.
  const uint32_t count = wad.Read<uint32_t>(at + 0x38);
  // The count is widened to 64 bits before the multiplication. In 32 bits a count of 0x40000000
  // times 4 would wrap to 0 and pass the check.
  wad.CheckInChunk(at + kRecordSize, 4 * int64_t{count}, "font glyph offsets");
  // Glyph pointers go straight into the archive image, so the image must stay loaded and in place
  // for as long as the font uses them.
  const uint8_t* base = wad.image().bytes().data();
  // Starting at -1 lets code 0 be the first glyph, as the test below demands a strictly greater
  // code. The pair loop does the same.
  int32_t previous_code = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t slot = at + kRecordSize + 4 * int64_t{i};
    const int32_t glyph_at = wad.ReadOffset(slot);
    // An empty slot is skipped with a warning, so the font can end up with fewer glyphs than the
    // count. An index into the glyph list is then not the slot number.
    if (glyph_at == 0) {
      log::GetDefaultLogger()->Log(log::Level::Warning, "font {}: glyph {} has no record\n", font->name(), i);
      continue;
    }
    // Two checks are needed because the size depends on the glyph itself. The first covers the
    // fixed part, so the pair count at byte 16 can be read; the second adds four bytes per pair,
    // 12 for three pairs.
    wad.CheckInChunk(glyph_at, sizeof(FontGlyph), "font glyph");
    const uint16_t pairs = wad.Read<uint16_t>(glyph_at + 16);
    wad.CheckInChunk(glyph_at, sizeof(FontGlyph) + 4 * int64_t{pairs}, "font glyph");
    const uint16_t code = wad.Read<uint16_t>(glyph_at);
    if (int32_t{code} <= previous_code) wad.Refuse("font glyph codes not ascending", glyph_at);
    previous_code = code;
    int32_t previous_pair = -1;
    for (int64_t k = 0; k < pairs; ++k) {
      const uint16_t other = wad.Read<uint16_t>(glyph_at + 18 + 4 * k);
      if (int32_t{other} <= previous_pair) wad.Refuse("font kerning codes not ascending", glyph_at + 18 + 4 * k);
      previous_pair = other;
    }
    // Archive glyphs are only read: x and y change for FreeType glyphs alone.
    font->glyphs.push_back(const_cast<FontGlyph*>(reinterpret_cast<const FontGlyph*>(base + glyph_at)));
  }
  // A stored line height of 0 is replaced by the tallest glyph: heights of 9, 14 and 11 give 14.
  // It has to wait until the glyphs are collected, and it stays 0 when there are none.
  if (font->line_height == 0) {
    for (const FontGlyph* glyph : font->glyphs) font->line_height = std::max<int32_t>(font->line_height, glyph->h);
  }
  return true;
}

void WriteFontsToWAD(WAD& writer, ztval fonts) {
  // The argument is tested before the chunk is begun, so a value that isn't an array raises
  // without writing anything.
  QXArray* list = ValueAsArray(fonts);
  if (list == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  writer.BeginChunk("FONT");
  const std::vector<int64_t> slots = writer.WriteOffsetTable(static_cast<int64_t>(list->length()));
  for (uint64_t i = 0; i < list->length(); ++i) {
    QXObjectBase* entry = ObjectOrRaise(ElementOf(list, i));
    writer.FillOffsetSlot(slots[i]);
    std::string name(RequireString(FieldOf(entry, "name"))->view());
    // DescribeFont reads and converts every script value before WriteFontRecord writes its first
    // field, so a conversion error never leaves half a record behind.
    WriteFontRecord(writer, DescribeFont(writer, std::move(name), ObjectOrRaise(FieldOf(entry, "data"))));
  }
}

// Lays out the same chunk as WriteFontsToWAD, from descriptions that are already complete, so no
// script values are read or converted here.
void WriteFonts(WAD& writer, std::span<const FontDescription> fonts) {
  writer.BeginChunk("FONT");
  const std::vector<int64_t> slots = writer.WriteOffsetTable(static_cast<int64_t>(fonts.size()));
  for (size_t i = 0; i < fonts.size(); ++i) {
    writer.FillOffsetSlot(slots[i]);
    WriteFontRecord(writer, fonts[i]);
  }
}

void RegisterFontChunk() {
  // Static storage keeps the table alive after this call returns, whatever the registry holds on
  // to.
  static constexpr ArchiveRegistration kFontArchive[] = {ResourceChunk<CFontZT>("FONT", CFontZT::LoadFromChunk)};
  RegisterArchiveReaders(kFontArchive);
  HookList<>& framework_start = GetHookLists().framework_start;
  if (!framework_start.Contains(UploadFontTextures)) framework_start.Append(UploadFontTextures);
}

extern const BuiltinFamily kFontResourceFamily = {"[[FontResource]]", FunctionLanguage::Script,
                                                  SetUpFontResourceClass, kFontResourceBuiltins};
// This family offers no builtins; it exists for its set-up function.
extern const BuiltinFamily kFontModuleFamily = {"Font module", FunctionLanguage::Script, SetUpFontModule, {}};

}  // namespace zt

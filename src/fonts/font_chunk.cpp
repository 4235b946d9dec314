// The FONT chunk: its record reader, the writer behind wad_write_fonts, and the font resource class that
// registers both.
#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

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
#include "shell/hook_lists.h"

namespace zt {
namespace {

constexpr int64_t kRecordSize = 0x3C;  // up to the glyph offsets

// Reads a positive i32 as an integer point size; a negative one is the bit pattern of the negated size.
float ReadFontSize(uint32_t bits) {
  const auto as_int = static_cast<int32_t>(bits);
  return as_int >= 0 ? static_cast<float>(as_int) : -std::bit_cast<float>(bits);
}

FontPageEntry ReadPageEntry(const WADFile& wad, int64_t at) {
  FontPageEntry e;
  int16_t* fields[] = {&e.x, &e.y, &e.width, &e.height, &e.x_offset, &e.y_offset, &e.crop_width, &e.crop_height,
                       &e.source_width, &e.source_height};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = wad.Read<int16_t>(at + 2 * int64_t(i));
  e.texture_id = wad.Read<int32_t>(at + 20);
  return e;
}

// ---- The writer

WAD& WriterOf(QXObjectBase* wad) { return *static_cast<WAD*>(RequirePointer(wad->GetOwnValue(InternName("Ref")))); }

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
ztval ElementOf(QXArray* array, uint64_t i) { return array->TryGetElement(i).value_or(kUndefinedValue); }

// Glyph positions scaled down with the page entry: rounded up, as the entry was.
int16_t Scaled(QXObjectBase* glyph, const char* name, double scale) {
  const double value = ValueToReal(FieldOf(glyph, name));
  return static_cast<int16_t>(static_cast<int32_t>(std::trunc((value + scale - 1.0) / scale)));
}

struct GlyphRow {
  int32_t code;
  QXObjectBase* glyph;
  std::vector<std::pair<int32_t, int32_t>> pairs;  // other, amount
};

void WriteGlyphs(WAD& writer, QXArray* glyph_array, double sx, double sy) {
  // Lookups binary-search both lists, so both go out sorted by code.
  std::vector<GlyphRow> rows;
  for (uint64_t i = 0; i < glyph_array->length(); ++i) {
    QXObjectBase* glyph = ObjectOrRaise(ElementOf(glyph_array, i));
    GlyphRow row{ValueToInt32(FieldOf(glyph, "char")), glyph, {}};
    QXArray* kerning = ArrayOrRaise(FieldOf(glyph, "kerning"));
    for (uint64_t k = 0; k < kerning->length(); ++k) {
      QXObjectBase* pair = ObjectOrRaise(ElementOf(kerning, k));
      row.pairs.emplace_back(ValueToInt32(FieldOf(pair, "other")), ValueToInt32(FieldOf(pair, "amount")));
    }
    std::stable_sort(row.pairs.begin(), row.pairs.end(),
                     [](const auto& a, const auto& b) { return uint16_t(a.first) < uint16_t(b.first); });
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const GlyphRow& a, const GlyphRow& b) { return uint16_t(a.code) < uint16_t(b.code); });
  const std::vector<int64_t> slots = writer.WriteOffsetTable(static_cast<int64_t>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    QXObjectBase* glyph = rows[i].glyph;
    writer.FillOffsetSlot(slots[i]);
    writer.WriteInt16(static_cast<int16_t>(rows[i].code));
    writer.WriteInt16(Scaled(glyph, "x", sx));
    writer.WriteInt16(Scaled(glyph, "y", sy));
    writer.WriteInt16(Scaled(glyph, "w", sx));
    writer.WriteInt16(Scaled(glyph, "h", sy));
    writer.WriteInt16(Scaled(glyph, "shift", sx));
    writer.WriteInt16(Scaled(glyph, "offset", sx));
    writer.WriteInt16(0);
    writer.WriteInt16(static_cast<int16_t>(rows[i].pairs.size()));
    for (const auto& [other, amount] : rows[i].pairs) {
      writer.WriteInt16(static_cast<int16_t>(other));
      writer.WriteInt16(static_cast<int16_t>(amount));
    }
  }
}

void WriteFontRecord(WAD& writer, std::string_view name, QXObjectBase* data) {
  writer.WriteStringRef(name);
  writer.WriteStringRef(RequireString(FieldOf(data, "name"))->view());
  writer.WriteFloat(-ValueToFloat(FieldOf(data, "size")));
  writer.WriteInt32(RequireBool(FieldOf(data, "bold")) ? 1 : 0);
  writer.WriteInt32(RequireBool(FieldOf(data, "italic")) ? 1 : 0);
  const int32_t first = ValueToInt32(FieldOf(data, "first"));
  const int32_t charset = ValueToInt32(FieldOf(data, "charSet"));
  const int32_t antialias = ValueToInt32(FieldOf(data, "antiAlias"));
  writer.WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(first) | static_cast<uint32_t>(charset) << 16 |
                                         static_cast<uint32_t>(antialias) << 24));
  writer.WriteInt32(ValueToInt32(FieldOf(data, "last")));

  TexturePageManager* manager = writer.GetTexturePageManager();
  QXArray* groups = ArrayOrRaise(FieldOf(data, "textureGroups"));
  for (uint64_t i = 0; i < groups->length(); ++i) {
    const int32_t index = ValueToInt32(ElementOf(groups, i));
    TextureGroup* group = manager == nullptr ? nullptr : manager->GetGroup(index);
    if (group == nullptr) RaiseError("wad_write_fonts: no texture group " + std::to_string(index));
    manager->AddResource(group, "font", name);
  }
  const std::string bitmap(RequireString(FieldOf(data, "bitmapFileName"))->view());
  TexturePageEntry* entry =
      manager == nullptr ? nullptr : manager->AddEntry(bitmap, name, TextureEntryFlags{0, 0, 0, 1}, nullptr);
  double d = 1.0, c = 1.0;
  if (entry != nullptr && entry->ow > 0 && entry->oh > 0 && entry->w > 0 && entry->h > 0) {
    d = static_cast<double>(entry->w) / entry->ow;
    c = static_cast<double>(entry->h) / entry->oh;
  }
  writer.WritePointerTo(entry);
  writer.WriteFloat(static_cast<float>(1.0 / d));
  writer.WriteFloat(static_cast<float>(1.0 / c));
  writer.WriteInt32(ValueToInt32(FieldOf(data, "ascenderOffset")));
  writer.WriteInt32(ValueToInt32(FieldOf(data, "ascender")));
  writer.WriteInt32(ValueToBool(FieldOf(data, "usesSDF")) ? ValueToInt32(FieldOf(data, "sdfSpread")) : 0);
  writer.WriteInt32(ValueToInt32(FieldOf(data, "lineHeight")));
  WriteGlyphs(writer, ArrayOrRaise(FieldOf(data, "glyphs")), 1.0 / d, 1.0 / c);
}

void wad_write_fonts(QXObjectBase* wad, ztval fonts) { WriteFontsToWAD(WriterOf(wad), fonts); }

void SetUpFontResourceClass() {
  GetFontWorld().prototype = DefineResourcePrototype("[[FontResource]]", "font");
  RegisterFontChunk();
}

void SetUpFontModule() {
  HookList<>& after_load = GetHookLists().after_load;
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
  wad.CheckInChunk(at, kRecordSize, "font record");
  font->Reset();
  wad.RegisterResource(wad.ReadStringRef(at).text, font);
  font->font_name = std::string(wad.ReadStringRef(at + 0x04).text);
  font->size = ReadFontSize(wad.Read<uint32_t>(at + 0x08));
  font->bold = wad.Read<uint32_t>(at + 0x0C) != 0;
  font->italic = wad.Read<uint32_t>(at + 0x10) != 0;
  const uint32_t packed = wad.Read<uint32_t>(at + 0x14);
  if (((packed >> 16) & 0xFF) != 0) font->charset = static_cast<int32_t>((packed >> 16) & 0xFF);
  if ((packed >> 24) != 0) font->antialias = static_cast<int32_t>(packed >> 24) - 1;
  font->first = static_cast<int32_t>(packed & 0xFFFF);
  font->last = wad.Read<int32_t>(at + 0x18);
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
  wad.CheckInChunk(at + kRecordSize, 4 * int64_t{count}, "font glyph offsets");
  const uint8_t* base = wad.image().bytes().data();
  int32_t previous_code = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t slot = at + kRecordSize + 4 * int64_t{i};
    const int32_t glyph_at = wad.ReadOffset(slot);
    if (glyph_at == 0) {
      log::GetDefaultLogger()->Log(log::Level::Warning, "font {}: glyph {} has no record\n", font->name(), i);
      continue;
    }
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
  if (font->line_height == 0) {
    for (const FontGlyph* glyph : font->glyphs) font->line_height = std::max<int32_t>(font->line_height, glyph->h);
  }
  return true;
}

void WriteFontsToWAD(WAD& writer, ztval fonts) {
  QXArray* list = ValueAsArray(fonts);
  if (list == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  writer.BeginChunk("FONT");
  const std::vector<int64_t> slots = writer.WriteOffsetTable(static_cast<int64_t>(list->length()));
  for (uint64_t i = 0; i < list->length(); ++i) {
    QXObjectBase* entry = ObjectOrRaise(ElementOf(list, i));
    writer.FillOffsetSlot(slots[i]);
    const std::string name(RequireString(FieldOf(entry, "name"))->view());
    WriteFontRecord(writer, name, ObjectOrRaise(FieldOf(entry, "data")));
  }
}

void RegisterFontChunk() {
  static constexpr ArchiveRegistration kFontArchive[] = {ResourceChunk<CFontZT>("FONT", CFontZT::LoadFromChunk)};
  RegisterArchiveReaders(kFontArchive);
  HookList<>& framework_start = GetHookLists().framework_start;
  if (!framework_start.Contains(UploadFontTextures)) framework_start.Append(UploadFontTextures);
}

extern const BuiltinFamily kFontResourceFamily = {"[[FontResource]]", FunctionLanguage::Script,
                                                  SetUpFontResourceClass, kFontResourceBuiltins};
extern const BuiltinFamily kFontModuleFamily = {"Font module", FunctionLanguage::Script, SetUpFontModule, {}};

}  // namespace zt

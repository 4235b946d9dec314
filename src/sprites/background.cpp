// Backgrounds (tilesets): the BGND record reader and writer, the name lookup and the texture upload.
#include <algorithm>
#include <string>

#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/script_object.h"
#include "gfx/texture_table.h"
#include "script/registry.h"
#include "script/vm.h"
#include "sprites/sprite_internal.h"
#include "sprites/sprites.h"

namespace zt {

QXObjectBase* CBackgroundZT::MakeScriptWrapper() {
  QXObjectBase* wrapper = NewPlainObject();
  // Each call makes a new plain object; the prototype fetched under this fixed name is what marks
  // it as a background.
  wrapper->SetPrototype(EnsurePrototypeObject("[[BackgroundResource]]"));
  return wrapper;
}

// Fills a background from the record at offset. The cast is unchecked, so resource must already be
// a CBackgroundZT. WriteBackgrounds emits the fields in the order read here.
bool CBackgroundZT::LoadFromWAD(WADFile& wad, int32_t offset, ZTResource* resource) {
  auto* background = static_cast<CBackgroundZT*>(resource);
  // Widened to 64 bits so that adding field offsets cannot overflow an int32.
  const int64_t base = offset;
  // Checks the fixed part once, before any field is read; the variable-length frame data gets its
  // own check below.
  wad.CheckInChunk(base, kRecordSize, "background record");
  const auto word = [&](int64_t at) { return wad.Read<int32_t>(base + at); };
  wad.RegisterResource(wad.ReadStringRef(base).text, background);
  background->transparent = word(4) != 0;
  background->smooth = word(8) != 0;
  background->preload = word(12) != 0;
  // Loading into an object that already has a frame must not leave the old one in front.
  background->frames.clear();
  const int32_t image = word(16);
  // Both -1, which the writer emits for a tileset without an image, and 0 leave frames empty, so
  // there is at most one frame.
  if (image != -1 && image != 0) {
    background->frames.push_back(
        TpagEntryAt(wad, TpagRanges(wad), image, base + 16, "tileset image outside every TPAG chunk"));
  }
  background->tileWidth = word(24);
  background->tileHeight = word(28);
  background->tileHSep = word(32);
  background->tileVSep = word(36);
  background->tileBorderX = word(40);
  background->tileBorderY = word(44);
  background->columns = word(48);
  background->framesPerTile = word(52);
  background->tileCount = word(56);
  // The record's sprite number is resolved to a resource first; one that does not resolve is
  // stored as -1.
  const ZTResource* sprite = wad.GetResource(CSpriteZT::GetTypeTag(), word(60));
  background->spriteIndex = sprite != nullptr ? sprite->index() : -1;
  // The halves are read unsigned so that a low word with its top bit set does not sign-extend over
  // the high one. Low 2 and high 1 give 4294967298.
  background->frameLength = static_cast<int64_t>(static_cast<uint64_t>(wad.Read<uint32_t>(base + 64)) |
                                                 static_cast<uint64_t>(wad.Read<uint32_t>(base + 68)) << 32);
  // Tile lookups index tileCount x frames words: they must all lie inside the chunk.
  if (background->tileCount < 0 || background->framesPerTile < 0) wad.Check(WadError::NegativeCount, base + 52);
  // Both counts are non-negative int32s, so their product fits; any archive is far below 2^40 words, so the
  // clamp keeps the byte length from overflowing without letting a bad record pass.
  const int64_t words = int64_t{background->tileCount} * background->framesPerTile;
  // For example, 100 tiles of 2 frames need 200 words, so 800 bytes must follow the fixed part.
  wad.CheckInChunk(base + kRecordSize, 4 * std::min(words, int64_t{1} << 40), "tileset frame data");
  // Points into the archive image without copying, so it is valid only while those bytes stay in
  // place.
  background->frameData = reinterpret_cast<const int32_t*>(wad.image().bytes().data() + base + kRecordSize);
  return true;
}

// Scans the table in index order, so the lowest index wins when names repeat. Either of a
// background's two names may match, and empty table slots are skipped.
CBackgroundZT* FindBackgroundByName(std::optional<std::string_view> name) {
  if (!name) return nullptr;
  const ResourceHandleTable& table = CBackgroundZT::Table();
  for (size_t i = 0; i < table.size(); ++i) {
    auto* background = static_cast<CBackgroundZT*>(table.Get(static_cast<uint32_t>(i)));
    if (background != nullptr && (background->display_name() == *name || background->name() == *name)) {
      return background;
    }
  }
  return nullptr;
}

void UploadBackgroundTextures() {
  const ResourceHandleTable& table = CBackgroundZT::Table();
  for (size_t i = 0; i < table.size(); ++i) {
    const auto* background = static_cast<const CBackgroundZT*>(table.Get(static_cast<uint32_t>(i)));
    if (background == nullptr) continue;
    // The texture to upload is found through the frame's page entry; a background without an image
    // has no frames and uploads nothing.
    for (const uint8_t* frame : background->frames) Texture_Upload(static_cast<int32_t>(ReadTexturePageEntry(frame).page_key), true);
  }
}

void WriteBackgrounds(WAD& wad, std::span<const BackgroundDescription> backgrounds) {
  TexturePageManager& manager = RequireTexturePageManager(wad);
  wad.BeginChunk("BGND");
  // The table comes before the records, whose positions are not known yet; each slot is filled as
  // its record begins.
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(backgrounds.size()));
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    const BackgroundDescription& d = backgrounds[i];
    wad.FillOffsetSlot(slots[i]);
    wad.WriteStringRef(d.name);
    wad.WriteInt32(d.transparent ? 1 : 0);
    wad.WriteInt32(d.smooth ? 1 : 0);
    wad.WriteInt32(d.preload ? 1 : 0);
    for (const int32_t group : d.textureGroups) {
      manager.AddResource(manager.GetGroup(group), "tileset", d.name);
    }
    // Only the first path is used, matching the single image word in the record.
    if (d.imagePaths.empty()) {
      wad.WriteInt32(-1);
    } else {
      // Not trimmed: tile coordinates count from the image's corner.
      TexturePageEntry* entry = manager.AddEntry(d.imagePaths.front(), d.name, TextureEntryFlags{}, d.image);
      // A hash supplied with the description replaces the entry's own and is flagged as given.
      if (entry != nullptr && d.imageHash) {
        entry->imageHash = *d.imageHash;
        entry->hash_given = true;
      }
      wad.WritePointerTo(entry);
    }
    // Fills the word at offset 20, which LoadFromWAD skips; without it every later field would
    // shift by four bytes.
    wad.WriteInt32(0);
    // The order is the layout: ten words from offset 24, so spriteIndex, the tenth, lands at 24 +
    // 9 * 4 = 60.
    for (const int32_t value : {d.tileWidth, d.tileHeight, d.tileHSep, d.tileVSep, d.tileBorderX, d.tileBorderY,
                                d.columns, d.frames, d.tileCount, d.spriteIndex}) {
      wad.WriteInt32(value);
    }
    const auto low = static_cast<int32_t>(static_cast<uint64_t>(d.frameLength) & 0xFFFFFFFFu);
    const auto high = static_cast<int32_t>(static_cast<uint64_t>(d.frameLength) >> 32);
    wad.WriteInt32(wad.big_endian() ? high : low);
    wad.WriteInt32(wad.big_endian() ? low : high);
    // No length is written: the reader takes tileCount x frames words, so frameData must hold
    // exactly that many.
    for (const int32_t tile : d.frameData) wad.WriteInt32(tile);
  }
}

}  // namespace zt

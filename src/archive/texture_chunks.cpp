// Writing and reading the texture chunks, the embedded-image table and the splash-image component.
#include "archive/texture_chunks.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_world.h"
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
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"
#include "hooks/hook_lists.h"
#include "timing/profiler.h"

namespace zt {
namespace {

// Eight four-byte words: page key, scale, mips, format, encoded size, width, height, data offset.
// WriteTXTRChunk writes them in this order and LoadTexturesFromChunk reads them at offsets 0 to
// 28, so a new field means changing all three places.
constexpr int32_t kTexturePageRecordSize = 32;
constexpr int32_t kTextureDataAlignment = 128;
// Six words: references to name, directory and format text, the load type, then the offsets of the
// texture list and the category table.
constexpr int32_t kTextureGroupRecordSize = 24;
// Two words: the name reference and the reference to a TPAG entry, which may be 0.
constexpr int32_t kEmbeddedImageRecordSize = 8;
// Written as the first word of TGIN. The reader turns away anything higher, so raise it when the
// layout changes in a way this reader could not follow.
constexpr int32_t kTextureGroupsVersion = 1;
// The flags the texture chunks are begun with.
constexpr int32_t kChunkFlags = 1;
constexpr int32_t kTexturesChunkFlags = 10;

// Grown by every EMBI chunk loaded; emptied by the shutdown cleanup, since the archives go with it.
std::vector<EmbeddedImage>& EmbeddedImageTable() { return GetArchiveWorld().embedded_images; }

// ---- Writing

uint32_t PageKeyOf(const TexturePageEntry& entry) {
  // An entry that has no page yet yields key 0, so pages have to be assigned before the TPAG chunk
  // is written for the keys to mean anything.
  return entry.page == nullptr ? 0 : TexturePageKey(entry.page->group->name, entry.page->index);
}

// Every value other than 0 and 1 comes out as "bz2". The text ends up in the group's `extension`
// when the chunk is read back.
const char* FormatText(int32_t format) { return format == 0 ? "png" : format == 1 ? "qoi" : "bz2"; }

ztval FieldOf(QXObjectBase* object, const char* name) { return object->Get(InternName(name)); }

// Callers dereference the result without testing it, which relies on RaiseError not returning.
QXObjectBase* ObjectOrRaise(ztval v) {
  QXObjectBase* object = ValueAsObject(v);
  if (object == nullptr) RaiseError(kExpectedObject);
  return object;
}

// Holds its own copies of the script's strings, so a request does not depend on the script object
// after it has been read.
struct EmbeddedImageRequest {
  std::string name;
  std::string path;
  TextureEntryFlags flags;
};

// Expects the name on the element itself and the path and both switches on its nested `data`
// object. A missing or wrongly typed part raises a script error instead of taking a default.
// Trimming is not the script's choice: it is set for each image.
EmbeddedImageRequest ReadEmbeddedImageRequest(ztval element) {
  QXObjectBase* image = ObjectOrRaise(element);
  EmbeddedImageRequest request;
  request.name = std::string(RequireString(FieldOf(image, "name"))->view());
  QXObjectBase* data = ObjectOrRaise(FieldOf(image, "data"));
  request.path = std::string(RequireString(FieldOf(data, "fullpath"))->view());
  request.flags.separateTexturePage = RequireBool(FieldOf(data, "separateTexturePage")) ? 1 : 0;
  request.flags.separateTextureGroup = RequireBool(FieldOf(data, "separateTextureGroup")) ? 1 : 0;
  request.flags.trim_to_opaque = 1;
  return request;
}

// The entry's reference, or 0 with a warning when no texture group takes the image.
void WriteEntryReference(WAD& wad, TexturePageManager& manager, const std::string& path, std::string_view resource,
                         TextureEntryFlags flags) {
  TexturePageEntry* entry = manager.AddEntry(path, resource, flags, nullptr);
  if (entry == nullptr) {
    manager.logger().Log(log::Level::Warning, "Warning: no texture group takes {} ({})\n", resource, path);
    wad.WriteInt32(0);
    return;
  }
  // The entry's address is the link: WriteTPAGChunk passes the same address to
  // DefinePointerTarget. The entry must therefore stay where it is until both calls have been
  // made.
  wad.WritePointerTo(entry);
}

// ---- Reading

// The int32 count at pos, followed by `count` words of `entry_size` bytes inside the chunk.
int32_t CountInChunk(const WADFile& wad, int64_t pos, int64_t entry_size, const char* what) {
  // The count word is itself checked before it is read, since `pos` may come from an offset stored
  // in the archive.
  wad.CheckInChunk(pos, 4, what);
  const int32_t count = wad.Read<int32_t>(pos);
  if (count < 0) wad.Check(WadError::NegativeCount, pos);
  // `entry_size` is 64-bit, so the product cannot wrap: a count of 2,000,000,000 four-byte words
  // gives 8,000,000,000 and is compared as such. Callers may then loop up to the count without
  // checking each word.
  wad.CheckInChunk(pos + 4, entry_size * count, what);
  return count;
}

// The payload ranges of the archive's TPAG chunks.
std::vector<std::pair<int64_t, int64_t>> EntryChunks(const WADFile& wad) {
  // Walks the whole archive on each call, so LoadEmbeddedImagesFromChunk calls it once, ahead of
  // its loop.
  std::vector<std::pair<int64_t, int64_t>> ranges;
  WadChunkWalker walker(wad.image());
  WadChunk chunk;
  while (walker.Next(&chunk)) {
    // The end is exclusive, and the sum is made in 64 bits so that a large payload offset plus
    // size does not overflow.
    if (chunk.id == WadChunkId("TPAG")) ranges.emplace_back(chunk.payload, int64_t{chunk.payload} + chunk.size);
  }
  return ranges;
}

// The full `size` bytes must lie in a single range. With the range 1000 to 1100 and a size of 24,
// 1076 is accepted (1076 + 24 = 1100) and 1077 is not.
bool InsideAny(const std::vector<std::pair<int64_t, int64_t>>& ranges, int64_t at, int64_t size) {
  for (const auto& [begin, end] : ranges) {
    if (at >= begin && at + size <= end) return true;
  }
  return false;
}

// Returns a view that owns nothing. Callers that keep the text longer than the archive's bytes
// must copy it, as the `text` lambda in LoadTextureGroupsFromChunk does.
std::string_view TextAt(const WADFile& wad, int64_t pos) { return wad.ReadStringRef(pos).text; }

void StartTextures() {
  MakeBuiltinTextures();
  UploadEmbeddedImages();
}

// The archive's embedded image "fallbacktexture" becomes what textures not loaded yet draw with.
void LoadFallbackTexture() {
  log::GetDefaultLogger()->Log(log::Level::Info, "Loading fallback texture from WAD\n");
  const EmbeddedImage* image = FindEmbeddedImage("fallbacktexture", false);
  TextureLoadManager& manager = TextureLoadManager::Instance();
  // Two cases end here: no image has exactly this name, or the image was stored with a zero entry
  // reference. Clearing the slot keeps one from an earlier run from lingering.
  if (image == nullptr || image->entry == nullptr) {
    log::GetDefaultLogger()->Log(log::Level::Warning, "Failed to load fallback texture\n");
    manager.fallback_slot = nullptr;
    return;
  }
  // Only the page key of the entry is used; its rectangle within the page plays no part here.
  manager.fallback_slot =
      Texture_Acquire(static_cast<int32_t>(ReadTexturePageEntry(image->entry).page_key), false, false, false, true);
}

// TPAG needs no work at load time, because its entries stay in the archive's bytes and are decoded
// by ReadTexturePageEntry when wanted.
bool ReadNothing(WADFile&, int32_t) { return true; }

// The splash component's reader is the options record's own (it reads nothing); this adds its writer.
constexpr ArchiveRegistration kTextureChunks[] = {
    ChunkReader("TXTR", LoadTexturesFromChunk),
    ChunkReader("TPAG", ReadNothing),
    ChunkReader("TGIN", LoadTextureGroupsFromChunk),
    ChunkReader("EMBI", LoadEmbeddedImagesFromChunk),
    OptionsComponent("ZT.Resources.embeddedImages", nullptr, WriteEmbeddedImagesComponent),
};

}  // namespace

// Decodes ten little-endian 16-bit fields followed by a 32-bit page key, 24 bytes in all. There is
// no bounds check, so the caller must know that the bytes exist; LoadEmbeddedImagesFromChunk
// establishes that before it stores an entry pointer.
TexturePageEntryRecord ReadTexturePageEntry(const uint8_t* at) {
  TexturePageEntryRecord record{};
  // The order of this list is the file layout and must match the field list in WriteTPAGChunk.
  int16_t* const fields[] = {&record.x,       &record.y,         &record.w,          &record.h,  &record.xOffset,
                             &record.yOffset, &record.cropWidth, &record.cropHeight, &record.ow, &record.oh};
  // Assembling from single bytes works at any alignment and on any host byte order. Bytes 34 12
  // (hex) give 0x1234, and FE FF gives -2 through the signed cast.
  for (size_t i = 0; i < std::size(fields); ++i) {
    *fields[i] = static_cast<int16_t>(at[2 * i] | (at[2 * i + 1] << 8));
  }
  // Each byte is widened to unsigned before the shift, because a top byte of 0x80 or more shifted
  // by 24 would not fit a signed int.
  record.page_key = static_cast<uint32_t>(at[20]) | static_cast<uint32_t>(at[21]) << 8 |
                    static_cast<uint32_t>(at[22]) << 16 | static_cast<uint32_t>(at[23]) << 24;
  return record;
}

// The chunk writers call this before BeginChunk, so a missing manager raises the error before any
// chunk has been started.
TexturePageManager& RequireTexturePageManager(WAD& wad) {
  TexturePageManager* manager = wad.GetTexturePageManager();
  if (manager == nullptr) RaiseError("no texture-page manager");
  return *manager;
}

void WriteTPAGChunk(WAD& wad) {
  TexturePageManager& manager = RequireTexturePageManager(wad);
  wad.BeginChunk("TPAG", kChunkFlags, 16);
  size_t count = 0;
  // The offset table precedes the records, so the total over all groups has to be known first.
  for (const auto& group : manager.groups()) count += group->entries.size();
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(count));
  if (slots.size() != count) return;  // the writer has stopped
  // Runs on across groups: with groups of 3 and 2 entries, the second group fills slots 3 and 4.
  // Both loops must visit the same entries, or slots and records fall out of step.
  size_t k = 0;
  for (const auto& group : manager.groups()) {
    for (const auto& entry : group->entries) {
      wad.FillOffsetSlot(slots[k++]);
      // Must come before the first field is written, so that references to this entry lead to the
      // start of its record.
      wad.DefinePointerTarget(entry.get());
      for (const int32_t field : {entry->x, entry->y, entry->w, entry->h, entry->xOffset, entry->yOffset,
                                  entry->cropWidth, entry->cropHeight, entry->ow, entry->oh}) {
        wad.WriteInt16(static_cast<int16_t>(field));
      }
      wad.WriteInt32(static_cast<int32_t>(PageKeyOf(*entry)));
    }
  }
}

// Works in two passes: all the page records first, then the encoded data, with each record's data
// offset filled in once its data has a position.
void WriteTXTRChunk(WAD& wad) {
  TexturePageManager& manager = RequireTexturePageManager(wad);
  wad.BeginChunk("TXTR", kTexturesChunkFlags, kTextureDataAlignment);
  // One flat list serves both passes, so index i means the same page in `pages`, `slots` and
  // `data_fields`.
  std::vector<const TexturePage*> pages;
  for (const auto& group : manager.groups()) {
    for (const auto& page : group->pages) pages.push_back(page.get());
  }
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(pages.size()));
  if (slots.size() != pages.size()) return;
  std::vector<int64_t> data_fields;
  for (size_t i = 0; i < pages.size(); ++i) {
    const TexturePage& page = *pages[i];
    wad.FillOffsetSlot(slots[i]);
    wad.WriteInt32(static_cast<int32_t>(TexturePageKey(page.group->name, page.index)));
    wad.WriteInt32(page.scale);
    wad.WriteInt32(page.mipsToGenerate);
    wad.WriteInt32(page.group->format);
    wad.WriteInt32(static_cast<int32_t>(page.encoded.size()));
    wad.WriteInt32(page.width);
    wad.WriteInt32(page.height);
    // Remembers where the data offset sits; the 0 written next stands unless the second pass
    // replaces it.
    data_fields.push_back(wad.position());
    wad.WriteInt32(0);
  }
  // Pages of groups loaded from files beside the archive keep data offset 0.
  for (size_t i = 0; i < pages.size(); ++i) {
    const TexturePage& page = *pages[i];
    if (page.group->loadType != 0) continue;
    // Aligning has to come before the slot is filled, otherwise the offset would point at the
    // padding instead of the data.
    wad.AlignTo(kTextureDataAlignment);
    wad.FillOffsetSlot(data_fields[i]);
    wad.WriteBytes(page.encoded.data(), page.encoded.size());
  }
}

void WriteTGINChunk(WAD& wad) {
  TexturePageManager& manager = RequireTexturePageManager(wad);
  wad.BeginChunk("TGIN", kChunkFlags, 16);
  wad.WriteInt32(kTextureGroupsVersion);
  const auto& groups = manager.groups();
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(groups.size()));
  if (slots.size() != groups.size()) return;
  for (size_t g = 0; g < groups.size(); ++g) {
    const TextureGroup& group = *groups[g];
    wad.FillOffsetSlot(slots[g]);
    wad.WriteStringRef(group.name);
    wad.WriteStringRef(group.directory);
    wad.WriteStringRef(FormatText(group.format));
    wad.WriteInt32(group.loadType);
    // The two offsets are written as 0 and filled later, so the six-word record stays contiguous
    // and its variable-length lists follow it.
    const int64_t texture_list = wad.position();
    wad.WriteInt32(0);
    const int64_t category_table = wad.position();
    wad.WriteInt32(0);
    wad.FillOffsetSlot(texture_list);
    wad.WriteInt32(static_cast<int32_t>(group.pages.size()));
    // Computed from group name and page index exactly as in WriteTXTRChunk, which is what lets a
    // group's texture ids match the loaded pages.
    for (const auto& page : group.pages) wad.WriteInt32(static_cast<int32_t>(TexturePageKey(group.name, page->index)));
    wad.FillOffsetSlot(category_table);
    const std::vector<int64_t> category_slots = wad.WriteOffsetTable(static_cast<int64_t>(group.categories.size()));
    if (category_slots.size() != group.categories.size()) return;
    for (size_t c = 0; c < group.categories.size(); ++c) {
      const TextureCategory& category = group.categories[c];
      wad.FillOffsetSlot(category_slots[c]);
      wad.WriteStringRef(category.category);
      // Category layout: name reference, name count, then the names, found by the reader at
      // offsets 0, 4 and 8.
      wad.WriteInt32(static_cast<int32_t>(category.resources.size()));
      for (const std::string& resource : category.resources) wad.WriteStringRef(resource);
    }
  }
}

void WriteEMBIChunk(WAD& wad, QXArray* images) {
  TexturePageManager& manager = RequireTexturePageManager(wad);
  // All requests are read before the first AddEntry, so an element that raises an error leaves the
  // manager without a partial set of images and the chunk not begun.
  std::vector<EmbeddedImageRequest> requests;
  for (uint64_t i = 0; i < images->length(); ++i) {
    requests.push_back(ReadEmbeddedImageRequest(images->TryGetElement(i).value_or(kUndefinedValue)));
  }
  std::vector<EmbeddedImageEntry> entries;
  for (const EmbeddedImageRequest& request : requests) {
    TexturePageEntry* entry = manager.AddEntry(request.path, request.name, request.flags, nullptr);
    if (entry == nullptr) {
      manager.logger().Log(log::Level::Warning, "Warning: no texture group takes {} ({})\n", request.name,
                           request.path);
    }
    // An image that no group took is still listed with a null entry, so it keeps its name and its
    // place in the table.
    entries.push_back({request.name, entry});
  }
  WriteEMBIChunk(wad, entries);
}

void WriteEMBIChunk(WAD& wad, std::span<const EmbeddedImageEntry> images) {
  wad.BeginChunk("EMBI", kChunkFlags, 16);
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(images.size()));
  if (slots.size() != images.size()) return;
  for (size_t i = 0; i < images.size(); ++i) {
    wad.FillOffsetSlot(slots[i]);
    wad.WriteStringRef(images[i].name);
    // A null entry becomes reference 0, which the reader turns back into an image with a null
    // `entry`.
    if (images[i].entry != nullptr) {
      wad.WritePointerTo(images[i].entry);
    } else {
      wad.WriteInt32(0);
    }
  }
}

// Writes four fields in fixed order: the back, front and load image references, then the load
// alpha. A property that is not a string still takes up its field, as 0, so the later ones do not
// shift.
bool WriteEmbeddedImagesComponent(QXObjectBase* data, WAD& wad) {
  TexturePageManager& manager = RequireTexturePageManager(wad);
  constexpr std::pair<const char*, const char*> kSplashImages[] = {
      {"backImage", "SplashBackImage"}, {"frontImage", "SplashFrontImage"}, {"loadImage", "SplashLoadImage"}};
  for (const auto& [property, resource] : kSplashImages) {
    const QXString* path = ValueAsString(data->Get(InternName(property)));
    if (path == nullptr) {
      wad.WriteInt32(0);
      continue;
    }
    WriteEntryReference(wad, manager, std::string(path->view()), resource, {1, 0, 1, 0});
  }
  wad.WriteInt32(ValueToInt32(data->Get(InternName("loadAlpha"))));
  return true;
}

bool LoadTexturesFromChunk(WADFile& wad, int32_t payload) {
  const ProfilerScope scope("LoadTexturesFromChunk");
  if (payload == 0) return true;
  const int32_t count = CountInChunk(wad, payload, 4, "texture page table");
  for (int32_t i = 0; i < count; ++i) {
    // The index is widened before the multiplication, so the position is computed in 64 bits even
    // for a very large table.
    const int32_t record = wad.ReadOffset(payload + 4 + 4 * int64_t{i});
    if (record == 0) continue;
    wad.CheckInChunk(record, kTexturePageRecordSize, "texture page record");
    const auto key = wad.Read<uint32_t>(record);
    const int32_t scale = wad.Read<int32_t>(record + 4);
    const int32_t mips = wad.Read<int32_t>(record + 8);
    const int32_t format = wad.Read<int32_t>(record + 12);
    const int32_t size = wad.Read<int32_t>(record + 16);
    const int32_t width = wad.Read<int32_t>(record + 20);
    const int32_t height = wad.Read<int32_t>(record + 24);
    const int32_t data = wad.ReadOffset(record + 28);
    // The same unsigned-to-signed conversion is applied wherever a page key becomes a texture id
    // here, so keys with the top bit set still match: 0x80000001 is -2147483647 in each place.
    const auto id = static_cast<int32_t>(key);
    // A page without data in the archive, such as one of a group with a nonzero load type, is
    // registered with its dimensions only. The test also keeps a negative size away from the
    // size_t casts below.
    if (size <= 0 || data == 0) {
      TextureFactory::CreateDeferredPage(id, width, height, mips);
      continue;
    }
    wad.CheckInChunk(data, size, "texture page data");
    // Moves the lowest bit of the scale to bit 1: scale 1 gives 2, scale 2 gives 0. Any nonzero
    // mip setting adds the mark.
    const uint32_t flags = static_cast<uint32_t>(scale & 1) << 1 | (mips != 0 ? kTextureCreateMarked : 0);
    const uint8_t* bytes = wad.image().bytes().data() + data;
    // A page that does not decode registers nothing (logged with its id); the game runs on.
    if (format == 0) {
      TextureFactory::CreateFromPNG(id, bytes, static_cast<size_t>(size), flags);
    } else if (format == 1 || format == 2) {
      // The formats that FormatText calls "qoi" and "bz2" share this path; any other value creates
      // no texture.
      TextureFactory::CreateFromQOI(id, bytes, static_cast<size_t>(size), flags);
    }
  }
  return true;
}

bool LoadTextureGroupsFromChunk(WADFile& wad, int32_t payload) {
  if (payload == 0) return true;
  wad.CheckInChunk(payload, 4, "texture group table");
  const int32_t version = wad.Read<int32_t>(payload);
  // Only newer versions are refused, and returning false reports the failure. Lower numbers are
  // read with the same layout.
  if (version > kTextureGroupsVersion) {
    log::GetDefaultLogger()->Log(log::Level::Error, "unknown TGIN version:{} expected:{}\n", version,
                                 kTextureGroupsVersion);
    return false;
  }
  const int32_t count = CountInChunk(wad, payload + 4, 4, "texture group table");
  // Every group is read before any is added, so a damaged chunk adds none.
  std::vector<TextureGroupInfo> groups;
  // Copies the text, so a group does not depend on the archive's bytes.
  auto text = [&wad](int64_t at) { return std::string(TextAt(wad, at)); };
  for (int32_t g = 0; g < count; ++g) {
    const int32_t record = wad.ReadOffset(payload + 8 + 4 * int64_t{g});
    if (record == 0) continue;
    wad.CheckInChunk(record, kTextureGroupRecordSize, "texture group record");
    TextureGroupInfo& group = groups.emplace_back();
    group.name = text(record);
    group.directory = text(record + 4);
    group.extension = text(record + 8);
    group.mode = wad.Read<int32_t>(record + 12);
    // Mode 0 is the load type for which WriteTXTRChunk stores page data in the archive, so such a
    // group has nothing left to fetch.
    group.loaded = group.mode == 0;
    if (const int32_t list = wad.ReadOffset(record + 16); list != 0) {
      const int32_t textures = CountInChunk(wad, list, 4, "texture group's texture list");
      for (int32_t j = 0; j < textures; ++j) group.texture_ids.push_back(wad.Read<int32_t>(list + 4 + 4 * int64_t{j}));
    }
    if (const int32_t table = wad.ReadOffset(record + 20); table != 0) {
      const int32_t categories = CountInChunk(wad, table, 4, "texture group's category table");
      for (int32_t c = 0; c < categories; ++c) {
        const int32_t category = wad.ReadOffset(table + 4 + 4 * int64_t{c});
        if (category == 0) continue;
        // Covers just the name reference; CountInChunk checks the count at offset 4 and the name
        // list after it.
        wad.CheckInChunk(category, 4, "texture group category");
        TextureAssetList& read = group.asset_lists.emplace_back();
        read.kind = text(category);
        const int32_t names = CountInChunk(wad, category + 4, 4, "texture group category");
        for (int32_t n = 0; n < names; ++n) read.names.push_back(text(category + 8 + 4 * int64_t{n}));
      }
    }
  }
  for (TextureGroupInfo& group : groups) *TextureGroup_Alloc(nullptr) = std::move(group);
  return true;
}

bool LoadEmbeddedImagesFromChunk(WADFile& wad, int32_t payload) {
  if (payload == 0) return true;
  const int32_t count = CountInChunk(wad, payload, 4, "embedded image table");
  const std::vector<std::pair<int64_t, int64_t>> entry_chunks = EntryChunks(wad);
  std::vector<EmbeddedImage> images;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t record = wad.ReadOffset(payload + 4 + 4 * int64_t{k});
    // Added before the zero test, so an empty slot still yields a blank image and image k stays at
    // position k of this chunk. The group reader, by contrast, drops its empty slots.
    EmbeddedImage& image = images.emplace_back();
    if (record == 0) continue;
    wad.CheckInChunk(record, kEmbeddedImageRecordSize, "embedded image record");
    image.name = TextAt(wad, record);
    const int32_t entry = wad.ReadOffset(record + 4);
    if (entry == 0) continue;
    // ReadTexturePageEntry will later read through this pointer unchecked, so the whole entry must
    // be shown to lie inside a TPAG payload now.
    if (!InsideAny(entry_chunks, entry, kTexturePageEntrySize)) {
      wad.Refuse("embedded image's texture page entry outside every TPAG chunk", record + 4);
    }
    // Points into the archive's own bytes, which must stay in place as long as the table holds the
    // image.
    image.entry = wad.image().bytes().data() + entry;
  }
  std::vector<EmbeddedImage>& table = EmbeddedImageTable();
  // Appending comes last, so a refused record leaves the table as it was. Growth may move the
  // elements, which invalidates earlier results of EmbeddedImages and FindEmbeddedImage.
  table.insert(table.end(), images.begin(), images.end());
  return true;
}

std::span<const EmbeddedImage> EmbeddedImages() { return EmbeddedImageTable(); }

// Returns the first match in load order, or null for an absent name. With `substring` set, a
// partial match can win over a later exact one: looking for "logo" in "biglogo", "logo" returns
// "biglogo".
const EmbeddedImage* FindEmbeddedImage(std::optional<std::string_view> name, bool substring) {
  if (!name) return nullptr;
  for (const EmbeddedImage& image : EmbeddedImageTable()) {
    if (image.name == *name || (substring && image.name.find(*name) != std::string_view::npos)) return &image;
  }
  return nullptr;
}

void UploadEmbeddedImages() {
  for (const EmbeddedImage& image : EmbeddedImageTable()) {
    // Images that share a page pass the same id more than once, as nothing here filters
    // duplicates.
    if (image.entry != nullptr) Texture_Upload(static_cast<int32_t>(ReadTexturePageEntry(image.entry).page_key), true);
  }
}

void RegisterTextureChunks() {
  RegisterArchiveReaders(kTextureChunks);
  HookLists& hooks = GetHookLists();
  // The Contains tests keep a repeated call from adding a hook twice. On the first call
  // StartTextures is appended ahead of LoadFallbackTexture.
  if (!hooks.after_load.Contains(TextureGroups_IndexTextures)) hooks.after_load.Append(TextureGroups_IndexTextures);
  if (!hooks.framework_start.Contains(StartTextures)) hooks.framework_start.Append(StartTextures);
  if (!hooks.framework_start.Contains(LoadFallbackTexture)) hooks.framework_start.Append(LoadFallbackTexture);
}

}  // namespace zt

// The texture chunks: "TPAG" texture-page entries, "TXTR" pages, "TGIN" texture groups and "EMBI" embedded
// images. Their writers take everything from the texture-page manager attached to the archive writer; their
// readers fill the texture table, the runtime texture groups and the embedded-image table.
//
// TPAG: E, E offsets, E 24-byte entry records (below). TXTR (aligned to 128): P, P offsets, P 32-byte page
// records {key, scale, mipsToGenerate, format, data size, width, height, data offset}, then the encoded
// pages stored in the archive, each on a 128-byte boundary. TGIN: version 1, G, G offsets of group records
// {name, directory, format text, loadType, offset of [n, n page keys], offset of [C, C offsets of category
// records {name, n, n resource names}]}. EMBI: N, N offsets of 8-byte records {name, offset of its TPAG
// entry record}.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zt {

class QXArray;
class QXObjectBase;
struct TexturePageEntry;
class TexturePageManager;
class WAD;
class WADFile;

// A TPAG entry record: where an image sits on its page, how it was cropped, and the page's key (0 for none).
// Resources keep the record's address inside the loaded archive and read it in place.
struct TexturePageEntryRecord {
  int16_t x, y, w, h;
  int16_t xOffset, yOffset, cropWidth, cropHeight;
  int16_t ow, oh;
  uint32_t page_key;
};
inline constexpr int32_t kTexturePageEntrySize = 24;
// Reads the 24 little-endian bytes at `at`.
TexturePageEntryRecord ReadTexturePageEntry(const uint8_t* at);

// An embedded image: its name and its TPAG entry record, both inside a loaded archive (entry null for none).
struct EmbeddedImage {
  std::string_view name;
  const uint8_t* entry = nullptr;
};

// The manager attached to the writer; raises the script error "no texture-page manager" when none is.
TexturePageManager& RequireTexturePageManager(WAD& wad);

// Writers. Every entry, page and group comes from the attached manager; TPAG, TXTR and TGIN need its
// compile. TPAG places the entries, patching the references to them written earlier.
void WriteTPAGChunk(WAD& wad);
void WriteTXTRChunk(WAD& wad);
void WriteTGINChunk(WAD& wad);
// images: {"name": string, "data": {"fullpath": string, "separateTexturePage": bool,
// "separateTextureGroup": bool}} objects. Each becomes a manager entry and a record referring to it. The
// list is checked whole first ("expected object", "expected string", "expected bool").
void WriteEMBIChunk(WAD& wad, QXArray* images);
// The EMBI chunk of named entries already added to the attached manager (null: no image).
struct EmbeddedImageEntry {
  std::string name;
  TexturePageEntry* entry = nullptr;
};
void WriteEMBIChunk(WAD& wad, std::span<const EmbeddedImageEntry> images);
// The "ZT.Resources.embeddedImages" options component: the back, front and load splash images (string
// paths become manager entries, anything else 0) and "loadAlpha".
bool WriteEmbeddedImagesComponent(QXObjectBase* data, WAD& wad);

// Readers. Every offset, size and reference is checked against the archive: data inside its chunk, entry
// references inside a TPAG chunk of the archive.
bool LoadTexturesFromChunk(WADFile& wad, int32_t payload);
// False for a version above 1.
bool LoadTextureGroupsFromChunk(WADFile& wad, int32_t payload);
bool LoadEmbeddedImagesFromChunk(WADFile& wad, int32_t payload);

// The embedded images of every archive loaded, in load order.
std::span<const EmbeddedImage> EmbeddedImages();
// The first image whose name equals `name` or, with `substring`, contains it; null for no name.
const EmbeddedImage* FindEmbeddedImage(std::optional<std::string_view> name, bool substring);
// Uploads the page of every embedded image and frees its CPU copy.
void UploadEmbeddedImages();

// The chunk handlers, the after-load and framework-start hooks, and the splash component's writer.
void RegisterTextureChunks();

}  // namespace zt

// Textures by id: the texture table (one slot per texture id, each with its size, its texture and its place in
// a texture group), the texture object behind a slot, the texture groups, and the texture factory that makes
// slots and textures. Loading pages from files is the texture load manager's (gfx/texture_load_manager.h).
//
// Texture ids: archive pages use the ids of their records; 43981 and 43982 are the swap-chain target and the
// back buffer; run-time ids are a counter + 0xFFFF; a render target's depth texture is its id | 0x7F000000.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/render_state.h"
#include "images/vexa_image.h"

namespace zt {

// Texture flags.
inline constexpr uint32_t kTextureMarked = 0x10;    // takes part in mipmapping when samplers ask for marked ones
inline constexpr uint32_t kTextureResident = 0x80;  // the GPU copy is current
// Factory flags.
inline constexpr uint32_t kTextureCreateScaled = 0x02;  // recorded by the archive loader, not read
inline constexpr uint32_t kTextureCreateMarked = 0x20;  // sets kTextureMarked

// Format codes, shared with the GPU store and the surface format constants.
inline constexpr uint8_t kTextureFormatRGBA8 = 6;
inline constexpr uint8_t kTextureFormatDepth = 7;
inline constexpr uint8_t kTextureFormatDepthStencil = 8;
int32_t BytesPerTexelOfTextureFormat(int32_t format);

// The largest side a slot records (sizes are 16-bit).
inline constexpr int32_t kMaxTextureSide = 65535;

struct Texture {
  uint32_t flags = 0;                 // kTextureMarked, kTextureResident
  std::shared_ptr<VexaImage> image;   // the CPU image; null for GPU-only textures and after a freeing upload
  const uint8_t* source_data = nullptr;  // what it was made from; meaningful only while it is made
  int32_t source_size = -1;              // -1 when made from raw pixels
  SamplerState sampler = DefaultTextureSampler();
  uint8_t format = kTextureFormatRGBA8;
  int32_t width = 0, height = 0;  // full size in texels, before the global scale
  int32_t mip_levels = 1;
  int32_t id = -1;

  static SamplerState DefaultTextureSampler();
};

struct TextureSlot {
  // Owned unless `substituted`: then it borrows a placeholder's texture.
  Texture* texture = nullptr;
  uint16_t width = 0, height = 0;  // the size UVs use: the full size, before the global scale
  float texel_width = 0.0f, texel_height = 0.0f;
  uint16_t source_width = 0, source_height = 0;
  int32_t scale = 1;        // the global scale when it was filled; the GPU copy is width/scale × height/scale
  int32_t marked = 0;       // an archive page outside the archive: its record's mipmap mark
  int32_t file_number = 0;  // -2 for textures of a group made at run time from files
  int32_t index_in_group = 0;
  int32_t group_index = -1;  // -1 until the indexing pass, or for no group
  int32_t load_error = 0;    // -1 after a failed load
  uint8_t state = 1;         // 1 registered and usable; 0 after Texture_Free
  uint8_t substituted = 0;
  uint8_t internal_group = 0;  // its group's name begins "__QX__"

  // The owned texture, or null.
  Texture* own() const { return substituted == 0 ? texture : nullptr; }
  void SetSize(int32_t w, int32_t h);
};

// ---- The table

// The slot of an id, or null. A pure lookup: no load, no substitution.
TextureSlot* Texture_Find(int32_t id);
// Registers `slot` under id. A slot already there is reused: its own texture and GPU copy are freed first,
// so pointers to the slot stay valid.
TextureSlot* TextureTable_Insert(int32_t id, const TextureSlot& slot, std::unique_ptr<Texture> texture);
size_t TextureTable_Count();
// counter + 0xFFFF, then the counter moves on.
int32_t NewRuntimeTextureId();

// Usable: the slot has its own texture, or a load finished it. May start a load (see the load manager).
bool Texture_Request(int32_t id, bool assume_usable, bool force_load, bool synchronous, bool whole_group,
                     TextureSlot** out_slot = nullptr);
// The slot to draw with: its own texture, else the placeholder's or the fallback's substituted; null when
// none. Drawing passes (id, false, false, false, true).
TextureSlot* Texture_Acquire(int32_t id, bool assume_usable = false, bool force_load = false, bool synchronous = false,
                             bool whole_group = true);

// Sends the slot's CPU image to the GPU and marks the texture resident; free_image deletes the CPU image.
void Texture_Upload(int32_t id, bool free_image);
// Sends the next band of a texture's CPU image (scaled by `scale`) to the GPU copy of its id: rows from
// *next_row on, at least one and at most `max_bytes` worth (rows counted padded to 256 bytes, as they are
// staged), advancing *next_row. True once the last row has
// gone; the image and the resident flag are left to the caller. False also when nothing could be sent.
bool Texture_UploadRows(const Texture& texture, int32_t scale, int32_t* next_row, size_t max_bytes);
void Texture_MarkResident(Texture& texture);
// Writes a block of RGBA pixels at (x, y): into the CPU image when there is one (clipped to it), and into
// the GPU copy when there is one (nothing while rendering is off).
void Texture_WriteRegion(int32_t id, const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height);
// Drops the GPU copy, keeps the CPU image.
void Texture_Flush(int32_t id);
// Drops the GPU copy and the texture; the slot stays, with state 0.
void Texture_Free(int32_t id);
// Texture_Free, then the slot goes too (with the id's render-target records): for run-time textures such as
// surfaces', whose ids are never given again. Requests on the id are cancelled first; the fallback slot stays.
void TextureTable_Erase(int32_t id);
// w × h × bytes-per-texel bytes, the readable part packed from the start in rows of the readable width; null
// when nothing is readable.
std::unique_ptr<uint8_t[]> Texture_ReadRegion(const Texture& texture, int32_t x, int32_t y, int32_t w, int32_t h);
uint8_t* Texture_GetPixels(Texture& texture);
int32_t Texture_GetRowPitch(const Texture& texture);

void LogTextureUnpacked(const Texture& texture);
void LogTextureFlushed(const Texture& texture);

// The built-in textures, -1 until the start hook made them.
int32_t WhiteTextureId();
int32_t FlatNormalTextureId();
// Makes the white and flat-normal textures (once) and uploads them and the fallback texture.
void MakeBuiltinTextures();
void UploadBuiltinTextures();

// ---- Texture groups

enum class TextureGroupMode : int32_t { Archive = 0, Dynamic = 1, Files = 3 };

struct TextureAssetList {
  std::string kind;
  std::vector<std::string> names;
};

struct TextureGroupInfo {
  std::string name;
  std::string directory;                // folder of the group's files
  std::vector<std::string> file_paths;  // mode 3: one file per id
  std::string extension;
  int32_t mode = 0;
  bool loaded = false;   // every texture has its own texture
  bool fetched = false;  // and is resident
  bool failed = false;   // one failed to load
  std::vector<int32_t> texture_ids;
  std::vector<TextureAssetList> asset_lists;
};

// A new record in the first free entry, or appended; out_index receives its index.
TextureGroupInfo* TextureGroup_Alloc(int32_t* out_index);
TextureGroupInfo* TextureGroup_Get(int32_t index);
TextureGroupInfo* TextureGroup_FindByName(std::string_view name, int32_t* out_index = nullptr);
// The table's length, deleted entries included.
int32_t TextureGroup_Count();
bool TextureGroup_Delete(int32_t index);
// Tells every slot listed by a group its group, its position there and whether the group is internal.
void TextureGroups_IndexTextures();

// ---- The factory

class TextureFactory {
 public:
  // Raw pixels when size is width × height × bytes per texel, else a PNG payload. -1 when nothing decodes.
  static int32_t CreateFromPixels(int32_t id, int32_t width, int32_t height, const uint8_t* data, size_t size,
                                  uint32_t flags, int32_t format);
  // An RGBA texture that takes the decoded image over, without a copy. -1 for no image or a side past the limit.
  static int32_t CreateFromImage(int32_t id, std::shared_ptr<VexaImage> image, uint32_t flags);
  // A zero-filled RGBA image of width × height, whose pages are only touched where it is written.
  static int32_t CreateBlank(int32_t id, int32_t width, int32_t height, uint32_t flags, int32_t format);
  static int32_t CreateFromPNG(int32_t id, const uint8_t* data, size_t size, uint32_t flags);
  // QOI or "qoz2".
  static int32_t CreateFromQOI(int32_t id, const uint8_t* data, size_t size, uint32_t flags);
  // Read from the file sources (save area, then bundle), then sniffed.
  static int32_t CreateFromFile(int32_t id, std::string_view path, uint32_t flags);
  static int32_t CreateFromEncoded(int32_t id, const uint8_t* data, size_t size, uint32_t flags);
  static int32_t CreateCopy(int32_t new_id, int32_t source_id, uint32_t flags, int32_t format);
  static int32_t CreateEmptySlot(int32_t id);
  // A page whose image comes later, from the load manager.
  static int32_t CreateDeferredPage(int32_t id, int32_t width, int32_t height, int32_t marked);
  static int32_t CreateWhite();
  static int32_t CreateFlatNormal();
  static int32_t CreateTarget(int32_t width, int32_t height, bool gpu_only, uint32_t flag, int32_t format, int32_t id);
};

// A texture of format 6 from encoded bytes, by their first bytes ("GIF8", "qoif"/"qoz2", PNG, JPEG); null for
// other data or a payload that does not decode (logged at level 2). The image is shrunk by the global scale.
// `id` names the texture in the log line.
std::unique_ptr<Texture> MakeTextureFromEncoded(const uint8_t* data, size_t size, int32_t id = -1);
// Takes a decoded image over; shrunk by the global scale. Null for no image or a side above 65,535.
std::unique_ptr<Texture> MakeTextureFromImage(std::shared_ptr<VexaImage> image, int32_t id = -1);

// The global texture scale: 1, or a power of two.
int32_t GetTextureGlobalScale();
void SetTextureGlobalScale(int32_t scale);
// Box-halves the image in place while scale allows and both sides stay at 2 or more; the image keeps its full
// size, the shrunk texels packed from the start of its pixel block.
void DownscaleInPlace(VexaImage& image, int32_t scale);
// The size an image uploads at under a scale: max(1, side / scale).
int32_t ScaledSide(int32_t side, int32_t scale);

// Forgets every texture and group.
void ClearTextureTable();

}  // namespace zt

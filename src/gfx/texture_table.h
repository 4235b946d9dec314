// The textures and texture groups of the running game, as the archives describe them: one slot per texture
// id (a page key for the pages of an archive), each with its size, its CPU image or none yet, and its place
// in a texture group; and the runtime texture-group records. The graphics device takes these records over:
// it installs an uploader that makes a texture's GPU copy. Without one, uploads change nothing and every
// texture keeps its CPU image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/vexa_image.h"

namespace zt {

// Creation flags.
inline constexpr uint32_t kTextureCreateScaled = 0x02;  // the page was stored at half size
inline constexpr uint32_t kTextureCreateMips = 0x20;    // mipmaps are generated on upload
// Slot flags.
inline constexpr uint32_t kTextureSlotMips = 0x10;

enum class TextureFormat : int32_t { RGBA8Unorm = 0 };

struct TextureSlot {
  uint32_t id = 0;
  int32_t width = 0, height = 0;
  int32_t mips = 0;            // mipsToGenerate of an unloaded page
  uint32_t create_flags = 0;   // as given to the factory
  uint32_t flags = 0;          // kTextureSlot*
  TextureFormat format = TextureFormat::RGBA8Unorm;
  std::shared_ptr<VexaImage> image;  // the CPU copy; null while unloaded and after an upload that freed it
  std::span<const uint8_t> source;   // the encoded bytes it was made from (inside a loaded archive)
  bool loaded = false;               // an image exists, on the CPU or the GPU
  bool resident = false;             // the GPU copy exists
  int32_t group = -1;                // the runtime texture group listing it, and its position there
  int32_t group_position = -1;
  bool qx_group = false;             // that group's name starts with "__QX__"
};

// Makes the GPU copy of a slot's CPU image; false when it could not.
using TextureUploader = bool (*)(TextureSlot& slot);
// The graphics device's uploader; null removes it.
void SetTextureUploader(TextureUploader uploader);

class TextureFactory {
 public:
  // Decodes the payload and registers the texture under `id`, replacing a texture of that id. The payload
  // must stay alive as long as the texture. False, with a level-2 line and no texture, when the payload is
  // not of that kind or does not decode. CreateFromQOI takes plain and bzip2-compressed ("qoz2") QOI.
  static bool CreateFromPNG(uint32_t id, const uint8_t* data, size_t size, uint32_t flags, TextureFormat format);
  static bool CreateFromQOI(uint32_t id, const uint8_t* data, size_t size, uint32_t flags, TextureFormat format);
  // A slot of that size with no image; its group's files bring the image later.
  static void CreateUnloaded(uint32_t id, int32_t width, int32_t height, int32_t mips);
  // 1 x 1 textures under fresh ids: white (0xFF, 0xFF, 0xFF, 0xFF) and flat normal (0x7F, 0x7F, 0xFF, 0xFF).
  static uint32_t CreateWhiteTexture();
  static uint32_t CreateFlatNormalTexture();
};

// A texture id no slot uses, from the run-time counter; ids made for the GPU alone come from it too.
uint32_t NewRuntimeTextureId();
// The slot of a texture id, or null.
TextureSlot* FindTexture(uint32_t id);
size_t TextureCount();
// Makes the GPU copy of a texture with a CPU image through the uploader and marks it resident; with
// free_cpu_copy the CPU image goes. An id with no texture, a texture without a CPU image, or no uploader:
// nothing happens.
void Texture_Upload(uint32_t id, bool free_cpu_copy);

// The default textures, made by the framework start: white, flat normal, and the texture shown for
// textures not loaded yet (0 when none). UploadDefaultTextures uploads all three and frees their CPU copies.
struct DefaultTextures {
  uint32_t white = 0;
  uint32_t flat_normal = 0;
  uint32_t fallback = 0;
};
DefaultTextures& GetDefaultTextures();
void UploadDefaultTextures();

// A runtime texture group, as an archive's texture-group records describe it. Texts point into the loaded
// archive (empty for none).
struct TextureGroupCategory {
  std::string_view name;
  std::vector<std::string_view> resources;
};
struct TextureGroupInfo {
  std::string_view name;
  std::string_view directory;
  std::string_view format;
  int32_t loadType = 0;
  bool loaded = false;  // the pages are inside the archive
  std::vector<uint32_t> textures;
  std::vector<TextureGroupCategory> categories;
};
// A new record and its index.
std::pair<TextureGroupInfo*, int32_t> TextureGroup_Alloc();
// The record at an index, or null.
TextureGroupInfo* GetTextureGroupInfo(int32_t index);
int32_t TextureGroupCount();
// Tells every texture listed by a group its group, its position there and whether the group is a
// "__QX__" group; ids with no texture are passed over.
void LinkTexturesToGroups();

// Forgets every texture and group; the uploader stays.
void ClearTextureTable();

}  // namespace zt

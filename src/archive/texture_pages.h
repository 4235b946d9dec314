// Texture pages of an archive being written: the manager, its groups, entries and pages, the twelve-stage
// compile that packs the groups' images onto pages, and the on-disk cache that lets a later compile skip
// groups whose inputs did not change.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/rect_packer.h"
#include "core/hash_map.h"
#include "core/log.h"
#include "images/vexa_image.h"

namespace zt {

struct TextureGroup;
struct TexturePage;

// Page spacing, entry borders and the fit-rule margin (twice the spacing) of compiled pages.
inline constexpr int32_t kTexturePageSpacing = 2;
inline constexpr int32_t kTextureEntryBorder = 2;
inline constexpr int32_t kTextureFitMargin = 2 * kTexturePageSpacing;

// One image to be placed on a page. Sizes in pixels.
struct TexturePageEntry {
  std::string imageSrcPath;
  std::array<uint8_t, 16> imageHash{};  // MD5 of the source file
  // The writer already read the source file and set imageHash from its bytes; stage 1 keeps it.
  bool hash_given = false;
  std::shared_ptr<VexaImage> image;
  // For an entry added without pixels but with a way to decode them (AddDecodableEntry): the compile decodes
  // the image only when it composes the entry's page and drops it right after, and trims by `opaque_bounds`.
  std::function<std::shared_ptr<VexaImage>()> decode;
  std::array<float, 4> opaque_bounds{};  // as VexaImage::GetOpaqueBounds gives them for the source image
  TextureGroup* group = nullptr;
  int32_t x = 0, y = 0;  // top-left on the page
  int32_t w = 0, h = 0;  // placed size
  TexturePage* page = nullptr;
  int32_t xOffset = 0, yOffset = 0;  // crop rectangle in the source
  int32_t cropWidth = 0, cropHeight = 0;
  int32_t halvings = 0;
  int32_t ow = 0, oh = 0;  // source size
  uint8_t separateTexturePage = 0;
  uint8_t trim_to_opaque = 0;
  int32_t border_vertical = 0, border_horizontal = 0;
  uint8_t no_border_fill = 0;
  TexturePageEntry* duplicate = nullptr;  // the next entry of a chain of equal sources
  // Whether the last placement reserved the spacing on each axis; compose keeps borders inside it.
  bool padded_x = false, padded_y = false;

  // Crops the image to the crop rectangle, then halves it `halvings` times (bicubic).
  void PrepareImage();
  // Decodes a deferred entry's image (a transparent 16 x 16 one when it does not decode) and prepares it;
  // nothing for an entry that has its image or no way to decode one.
  void DecodeDeferred();
};

struct TexturePage {
  int32_t index = 0;
  std::shared_ptr<VexaImage> image;
  int32_t width = 0, height = 0;
  int32_t spacing_x = 0, spacing_y = 0;
  int64_t free_area = 0;
  int32_t scale = 0;
  TextureGroup* group = nullptr;
  FreeRectPacker packer;
  std::vector<TexturePageEntry*> entries;  // not owned
  std::vector<uint8_t> encoded;            // the page's image file, read back after writing
  int32_t mipsToGenerate = 0;
  std::string cachePath;
};

struct TextureCategory {
  std::string category;
  std::vector<std::string> resources;
};

struct TextureGroup {
  std::string name;
  std::string directory;
  int32_t loadType = 0;  // 0: pages inside the archive; otherwise files beside it
  int32_t format = 0;    // 0 PNG, 1 QOI, 2 bzip2-compressed QOI ("qoz2")
  std::vector<std::unique_ptr<TexturePage>> pages;
  std::vector<std::unique_ptr<TexturePageEntry>> entries;
  std::vector<TextureCategory> categories;
  int32_t mipsToGenerate = 0;
  bool restored = false;
  std::string file_name;   // name with ':', '.' and '-' replaced by '_'
  std::string cache_input;  // the input description built by the last compile
};

// The file name of a group: every ':', '.' and '-' becomes '_'.
std::string TextureGroupFileName(std::string_view name);
// The 32-bit id of page `index` of the group named `group_name`.
uint32_t TexturePageKey(std::string_view group_name, int32_t index);
// The MD5 digest of a source file's bytes, as stage 1 computes it.
std::array<uint8_t, 16> TextureSourceHash(std::span<const uint8_t> bytes);
// The compile order of a group's entries: largest area first, then the other keys descending.
bool TextureEntryBefore(const TexturePageEntry& a, const TexturePageEntry& b);

// Flags of AddEntry, in order.
struct TextureEntryFlags {
  uint8_t separateTexturePage = 0;
  uint8_t separateTextureGroup = 0;
  uint8_t trim_to_opaque = 0;
  uint8_t no_border_fill = 0;
};

class TexturePageManager {
 public:
  // Log lines go to `logger` (the default logger when null).
  TexturePageManager(int32_t max_width, int32_t max_height, std::shared_ptr<log::Logger> logger = nullptr);
  TexturePageManager(const TexturePageManager&) = delete;
  TexturePageManager& operator=(const TexturePageManager&) = delete;

  // The existing group of that name unchanged, else a new one. Null (with an error line) for a new name
  // whose file name another group already uses: both would share and overwrite one set of cache files.
  TextureGroup* AddGroup(std::string_view name, std::string_view directory, int32_t loadType, int32_t format,
                         int32_t mipsToGenerate);
  TextureGroup* GetGroup(int32_t index) const;
  void AddResource(TextureGroup* group, std::string_view category, std::string_view resource);
  TextureGroup* FindGroupForResource(std::string_view resource) const;
  // Null when neither the resource's group nor a group named "Default" exists.
  TexturePageEntry* AddEntry(std::string_view path, std::string_view resource, TextureEntryFlags flags,
                             std::shared_ptr<VexaImage> image);
  // An entry of a `width` x `height` source whose pixels `decode` gives again on demand, with the opaque
  // bounds of those pixels: the compile holds its pixels only while it composes the entry's page.
  TexturePageEntry* AddDecodableEntry(std::string_view path, std::string_view resource, TextureEntryFlags flags,
                                      int32_t width, int32_t height, std::array<float, 4> opaque_bounds,
                                      std::function<std::shared_ptr<VexaImage>()> decode);
  // Runs the twelve stages. False when any stage task failed; the other elements are still compiled.
  bool Compile(const std::string& cache_dir, const std::string& assets_dir);

  // Called from the worker threads after each compile task with the stage (1 to 12), the stage's tasks done
  // so far and its task count; it must be thread-safe and must not throw.
  using CompileProgress = std::function<void(int32_t stage, size_t done, size_t total)>;
  void set_progress(CompileProgress progress) { progress_ = std::move(progress); }
  // For callers that only need the encoded pages: frees each entry's image once it is composed onto its
  // page and each page's image once its file is written, and composes PNG pages a band of rows at a time
  // while their file is written, so no such page is ever held whole.
  void set_release_images(bool release) { release_images_ = release; }

  int32_t max_width() const { return max_width_; }
  int32_t max_height() const { return max_height_; }
  const std::vector<std::unique_ptr<TextureGroup>>& groups() const { return groups_; }
  log::Logger& logger() const { return *logger_; }

 private:
  CHashMap<std::string, TextureGroup*> resource_map_{128};
  std::vector<std::unique_ptr<TextureGroup>> groups_;
  int32_t max_width_;
  int32_t max_height_;
  std::shared_ptr<log::Logger> logger_;
  CompileProgress progress_;
  bool release_images_ = false;

  TexturePageEntry* NewEntry(std::string_view path, std::string_view resource, TextureEntryFlags flags,
                             int32_t width, int32_t height);
};

// The compile stages, one element each; Compile runs them over its lists.
namespace texture_stages {
// Image stages.
void Load(TexturePageEntry& entry);
void LinkDuplicates(TextureGroup& group);
void Trim(TexturePageEntry& entry);
void Pack(TextureGroup& group, int32_t max_width, int32_t max_height);
// Without `with_image` the page gets its final size but no image (it is composed while it is written).
void Shrink(TexturePage& page, bool with_image = true);
// Returns false when a border pixel fell outside the page (the caller logs it).
bool Compose(TexturePageEntry& entry);
// Writes the rows [row_begin, row_end) of the entry's image and border into `rows`, which holds those rows of
// its page. False when a border pixel falls outside the page: rows above the page count with the band that
// starts at row 0, rows below it with the band that ends at the page's height.
bool ComposeRows(TexturePageEntry& entry, uint8_t* rows, int32_t row_begin, int32_t row_end);
void WritePage(TexturePage& page, const std::string& cache_dir, const std::string& assets_dir);
// Composes a page that has no image band by band while it is written as PNG, decoding deferred entries as
// their rows come and dropping each entry's image once its last row is written. Entries whose border fell
// outside the page are passed to `unbordered`, once each. A band holds `band_rows` rows, or 1 MiB of them
// when 0.
void ComposeAndWritePNGPage(TexturePage& page, const std::string& cache_dir, const std::string& assets_dir,
                            const std::function<void(const TexturePageEntry&)>& unbordered, int32_t band_rows = 0);
// Places `entry` on `page` with the page's spacing; false when the packer has no room.
bool PlaceOnPage(TexturePage& page, TexturePageEntry& entry);

// Cache stages.
void HashSource(TexturePageEntry& entry);
void RestoreGroup(TextureGroup& group, const std::string& cache_dir, const std::string& assets_dir);
void ReadPageFile(TexturePage& page, log::Logger& logger);
void WriteGroupCache(TextureGroup& group, const std::string& cache_dir, const std::string& assets_dir);

// The cache descriptions and file paths.
std::string BuildInputDescription(const TextureGroup& group);
std::string BuildOutputDescription(const TextureGroup& group);
// Applies an output description to a group; false (the group untouched) when it is malformed or does not
// describe every entry.
bool ApplyOutputDescription(TextureGroup& group, std::string_view json);
// The cache folder for groups stored in the archive; for the others the folder beside the archive joined with
// the group's directory, where the runtime reads their pages.
std::string GroupDirectory(const TextureGroup& group, const std::string& cache_dir, const std::string& assets_dir);
std::string PageImagePath(const std::string& directory, const TextureGroup& group, int32_t index);
}  // namespace texture_stages

}  // namespace zt

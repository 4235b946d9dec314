// The texture-page manager: groups, resources and entries, and the compile driver that runs the stages on
// a worker pool living for one call.
#include "archive/texture_pages.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>

#include "archive/archive_world.h"
#include "archive/wad_writer.h"
#include "archive/worker_pool.h"
#include "images/image_codecs.h"

namespace zt {

namespace {

// Appended to the resource name by AddEntry and NewEntry when separateTextureGroup is 1. The
// suffixed name is then looked up like any other, so it reaches its own group only if AddResource
// was given exactly that text; otherwise the entry falls back to "Default".
constexpr std::string_view kSeparateGroupSuffix = "_DPW_AUTO_GEN_TEX_GROUP_NAME_";

}  // namespace

// Different names can give one result: "a.b" and "a-b" both become "a_b". AddGroup therefore
// compares file names as well as names.
std::string TextureGroupFileName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == ':' || c == '.' || c == '-') c = '_';
  }
  return out;
}

// Page 0 of group "ui" hashes the text "tp_ui_0". The key depends on nothing but the name and the
// index, so it can be derived again wherever it is needed, and changing the text format changes
// the keys.
uint32_t TexturePageKey(std::string_view group_name, int32_t index) {
  char text[64];
  std::snprintf(text, sizeof text, "tp_%.*s_%d", static_cast<int>(std::min<size_t>(group_name.size(), 200)),
                group_name.data(), index);
  // FNV-1a 64 reduced to its low word: multiplication and xor commute with the truncation, so the 32-bit
  // halves of the basis and prime give the same low 32 bits.
  uint32_t hash = 0x84222325u;
  for (const char* p = text; *p != '\0'; ++p) {
    // Without the cast, bytes of 128 and above would sign-extend where char is signed and disturb
    // the upper bits of the hash.
    hash ^= static_cast<uint8_t>(*p);
    hash *= 0x000001B3u;
  }
  return hash;
}

// A strict order, as std::sort requires: entries equal in each key compare false both ways. A 64 x
// 64 image (area 4096) comes before a 100 x 40 one (area 4000); the later keys matter only when
// the areas are equal.
bool TextureEntryBefore(const TexturePageEntry& a, const TexturePageEntry& b) {
  // Widened before multiplying, since the product of two large 32-bit sizes can exceed int32.
  const int64_t area_a = static_cast<int64_t>(a.w) * a.h;
  const int64_t area_b = static_cast<int64_t>(b.w) * b.h;
  return std::tie(area_a, a.separateTexturePage, a.ow, a.oh, a.imageSrcPath, a.xOffset, a.yOffset) >
         std::tie(area_b, b.separateTexturePage, b.ow, b.oh, b.imageSrcPath, b.xOffset, b.yOffset);
}

// Must run once per image. With a nonzero offset a second call would crop the already cropped
// image again, and the halvings would be applied twice. Entries without an image are left alone,
// which lets Compile call this for deferred ones too.
void TexturePageEntry::PrepareImage() {
  if (!image) return;
  if (xOffset != 0 || yOffset != 0 || cropWidth != image->width() || cropHeight != image->height()) {
    // The crop goes into a new image, so other holders of the shared source keep their pixels.
    auto cropped = std::make_shared<VexaImage>(cropWidth, cropHeight);
    cropped->Blit(*image, 0, 0, xOffset, yOffset, cropWidth, cropHeight);
    image = std::move(cropped);
  }
  for (int32_t i = 0; i < halvings; ++i) {
    // Sizes round down and stop at 1: with two halvings 100 x 50 becomes 50 x 25 and then 25 x 12.
    image = image->Resize(std::max(1, image->width() / 2), std::max(1, image->height() / 2), true);
  }
}

// Once the image is set a further call returns at once, so the pixels are prepared a single time.
// A decoder that throws a std::exception or returns null ends in the substitute image, and
// composing goes on.
void TexturePageEntry::DecodeDeferred() {
  if (image || !decode) return;
  try {
    image = decode();
  } catch (const std::exception& e) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Error loading PNG from {0}: {1}\n", imageSrcPath, e.what());
  }
  if (!image) image = std::make_shared<VexaImage>(16, 16);
  PrepareImage();
}

namespace {

// The attachment tag of texture-page managers, taken on first use in the runtime.
int32_t TexturePageManagerTag() {
  ArchiveWorld& world = GetArchiveWorld();
  std::scoped_lock lock(world.helper_tag_mutex);
  // Zero means no tag was taken yet. The counter is raised before it is read, and the lock keeps
  // two threads from taking two tags for the same purpose.
  if (world.texture_page_manager_tag == 0) world.texture_page_manager_tag = ++world.last_helper_tag;
  return world.texture_page_manager_tag;
}

}  // namespace

TexturePageManager& WAD::AttachTexturePageManager(std::shared_ptr<log::Logger> logger) {
  auto* manager = new TexturePageManager(2048, 2048, std::move(logger));
  // The deleter travels with the pointer because the attachment holds a plain void pointer. The
  // tag is what GetTexturePageManager and RemoveTexturePageManager later look it up by.
  Attach({manager, [](void* object) { delete static_cast<TexturePageManager*>(object); }, TexturePageManagerTag()});
  return *manager;
}

void WAD::RemoveTexturePageManager() { RemoveAttached(TexturePageManagerTag()); }

TexturePageManager* WAD::GetTexturePageManager() const {
  return static_cast<TexturePageManager*>(GetAttached(TexturePageManagerTag()));
}

TexturePageManager::TexturePageManager(int32_t max_width, int32_t max_height,
                                       std::shared_ptr<log::Logger> logger)
    : max_width_(max_width), max_height_(max_height),
      logger_(logger ? std::move(logger) : log::GetDefaultLogger()) {}

// Groups are held through unique_ptr, so the returned pointer stays valid while groups_ grows;
// resource_map_ and the entries depend on that.
TextureGroup* TexturePageManager::AddGroup(std::string_view name, std::string_view directory, int32_t loadType,
                                           int32_t format, int32_t mipsToGenerate) {
  // The exact name is tried first, since an existing group would otherwise collide with its own
  // file name in the next loop.
  for (const auto& group : groups_) {
    if (group->name == name) return group.get();
  }
  std::string file_name = TextureGroupFileName(name);
  for (const auto& group : groups_) {
    if (group->file_name == file_name) {
      logger_->Log(log::Level::Error, "texture group {} has the same file name as texture group {}\n", name,
                   group->name);
      return nullptr;
    }
  }
  auto group = std::make_unique<TextureGroup>();
  group->name = std::string(name);
  group->directory = std::string(directory);
  group->loadType = loadType;
  group->format = format;
  group->mipsToGenerate = mipsToGenerate;
  group->file_name = std::move(file_name);
  groups_.push_back(std::move(group));
  return groups_.back().get();
}

TextureGroup* TexturePageManager::GetGroup(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= groups_.size()) return nullptr;
  return groups_[static_cast<size_t>(index)].get();
}

// The first group to claim a resource keeps it in resource_map_, and entries for it go there. A
// later group only causes a warning, yet still lists the resource in its own categories.
void TexturePageManager::AddResource(TextureGroup* group, std::string_view category, std::string_view resource) {
  if (group == nullptr) return;
  if (TextureGroup** held = resource_map_.Get(resource)) {
    if (*held != group) {
      logger_->Log(log::Level::Warning, "warning: resource {} was added to multiple texture groups\n", resource);
    }
  } else {
    resource_map_.Insert(std::string(resource), group);
  }
  // Categories are created on first use and keep that order, as do their resources. The order
  // reaches the input description, so adding the same things in another order makes the cached
  // group miss.
  for (TextureCategory& c : group->categories) {
    if (c.category == category) {
      c.resources.emplace_back(resource);
      return;
    }
  }
  group->categories.push_back({std::string(category), {std::string(resource)}});
}

TextureGroup* TexturePageManager::FindGroupForResource(std::string_view resource) const {
  if (TextureGroup* const* held = resource_map_.Get(resource)) return *held;
  for (const auto& group : groups_) {
    if (group->name == "Default") return group.get();
  }
  return nullptr;
}

TexturePageEntry* TexturePageManager::AddEntry(std::string_view path, std::string_view resource,
                                               TextureEntryFlags flags, std::shared_ptr<VexaImage> image) {
  std::string key(resource);
  if (flags.separateTextureGroup == 1) key += kSeparateGroupSuffix;
  // Checked before the size is read, so a resource without a group costs no file access. It also
  // guarantees that NewEntry, which repeats the lookup, returns an entry below.
  if (FindGroupForResource(key) == nullptr) return nullptr;
  int32_t width, height;
  if (image) {
    width = image->width();
    height = image->height();
  } else {
    // The size comes back as height, then width. Only the size is needed here; the pixels are left
    // for the compile.
    std::tie(height, width) = ReadPNGSize(std::string(path));
  }
  TexturePageEntry* entry = NewEntry(path, resource, flags, width, height);
  entry->image = std::move(image);
  return entry;
}

TexturePageEntry* TexturePageManager::AddDecodableEntry(std::string_view path, std::string_view resource,
                                                        TextureEntryFlags flags, int32_t width, int32_t height,
                                                        std::array<float, 4> opaque_bounds,
                                                        std::function<std::shared_ptr<VexaImage>()> decode) {
  TexturePageEntry* entry = NewEntry(path, resource, flags, width, height);
  if (entry != nullptr) {
    entry->decode = std::move(decode);
    entry->opaque_bounds = opaque_bounds;
  }
  return entry;
}

// The entry starts uncropped and unscaled: crop, placed size and source size are equal, the
// offsets are 0 and there is no page. The caller may keep the returned pointer, because sorting
// and growing the list move the owning pointers and not the entries.
TexturePageEntry* TexturePageManager::NewEntry(std::string_view path, std::string_view resource,
                                               TextureEntryFlags flags, int32_t width, int32_t height) {
  std::string key(resource);
  if (flags.separateTextureGroup == 1) key += kSeparateGroupSuffix;
  TextureGroup* group = FindGroupForResource(key);
  if (group == nullptr) return nullptr;
  auto entry = std::make_unique<TexturePageEntry>();
  entry->imageSrcPath = std::string(path);
  entry->group = group;
  entry->w = entry->cropWidth = entry->ow = width;
  entry->h = entry->cropHeight = entry->oh = height;
  entry->separateTexturePage = flags.separateTexturePage;
  entry->trim_to_opaque = flags.trim_to_opaque;
  entry->no_border_fill = flags.no_border_fill;
  group->entries.push_back(std::move(entry));
  return group->entries.back().get();
}

// Each stage reads what earlier ones left in the groups, entries and pages, so their order is
// fixed. Groups restored in stage 2 skip the work up to stage 10 and rejoin in stage 11, where
// their page files are read like those of fresh groups.
bool TexturePageManager::Compile(const std::string& cache_dir, const std::string& assets_dir) {
  using namespace texture_stages;
  // hardware_concurrency may return 0 when the count is unknown; the lower bound gives four
  // workers in that case.
  WorkerPool pool(std::max(4u, std::thread::hardware_concurrency()));
  size_t failed = 0;
  int32_t stage = 0;
  auto run = [&](auto& list, auto&& body) {
    // Stage numbers follow from the order of the calls. A stage with an empty list still takes its
    // number, so the call must not be skipped or the later numbers shift.
    ++stage;
    std::atomic<size_t> done = 0;
    const size_t total = list.size();
    const std::function<void(size_t)> task = [&](size_t i) {
      // The count goes up even when the body throws, so progress always reaches the total.
      struct Report {
        const TexturePageManager& manager;
        std::atomic<size_t>& done;
        int32_t stage;
        size_t total;
        ~Report() {
          // Each task takes its own count from the atomic increment. Reports from different
          // threads may still arrive out of order, for example 5 before 4.
          const size_t now = ++done;
          if (manager.progress_) manager.progress_(stage, now, total);
        }
      } report{*this, done, stage, total};
      body(*list[i]);
    };
    failed += pool.Run(total, task);
  };

  // Sorting has to come before stage 2: the input description is compared as text, and the output
  // description is matched to the entries by position.
  for (auto& group : groups_) {
    std::sort(group->entries.begin(), group->entries.end(),
              [](const auto& a, const auto& b) { return TextureEntryBefore(*a, *b); });
  }
  std::vector<TexturePageEntry*> all_entries;
  for (auto& group : groups_) {
    for (auto& entry : group->entries) all_entries.push_back(entry.get());
  }

  run(all_entries, [](TexturePageEntry& e) { HashSource(e); });                                  // 1
  run(groups_, [&](TextureGroup& g) { RestoreGroup(g, cache_dir, assets_dir); });                // 2

  // Holds the entries of groups that were not restored. Restored entries already have their page
  // and position from the cache.
  std::vector<TexturePageEntry*> work;
  size_t restored_groups = 0;
  for (auto& group : groups_) {
    if (group->restored) {
      ++restored_groups;
      continue;
    }
    for (auto& entry : group->entries) work.push_back(entry.get());
  }
  logger_->Log(log::Level::Info, "{}/{} texture groups were recovered from the cache\n", restored_groups,
               groups_.size());
  logger_->Log(log::Level::Info, "{}/{} texture page entries were recovered from the cache\n",
               all_entries.size() - work.size(), all_entries.size());

  run(work, [](TexturePageEntry& e) { Load(e); });                                                // 3
  run(groups_, [](TextureGroup& g) { if (!g.restored) LinkDuplicates(g); });                      // 4
  run(work, [](TexturePageEntry& e) { if (!e.duplicate && e.trim_to_opaque == 1) Trim(e); });     // 5
  run(groups_, [&](TextureGroup& g) { if (!g.restored) Pack(g, max_width_, max_height_); });      // 6
  // PrepareImage turns the crop rectangle and halving count into pixels, so it waits until
  // trimming and packing are over. Deferred entries have no image yet and are prepared by
  // DecodeDeferred instead.
  run(work, [](TexturePageEntry& e) { if (!e.duplicate) e.PrepareImage(); });                     // 7
  // Gathered only now, because the pages of these groups do not exist before packing.
  std::vector<TexturePage*> fresh_pages;
  for (auto& group : groups_) {
    if (group->restored) continue;
    for (auto& page : group->pages) fresh_pages.push_back(page.get());
  }
  // Pages composed while their file is written: only when nothing needs the page image afterwards.
  const auto streamed = [&](const TexturePage& p) { return release_images_ && p.group->format == 0; };
  const auto unbordered = [&](const TexturePageEntry& e) {
    logger_->Log(log::Level::Warning, "Unable to write border for texture {}\n", e.imageSrcPath);
  };
  run(fresh_pages, [&](TexturePage& p) { Shrink(p, !streamed(p)); });                             // 8
  run(work, [&](TexturePageEntry& e) {                                                            // 9
    const bool drawn = e.duplicate == nullptr && e.page != nullptr;
    // Returns before the reset below, since stage 10 still needs the image of a streamed entry.
    if (drawn && streamed(*e.page)) return;  // composed in stage 10
    if (drawn && e.page->image) {
      e.DecodeDeferred();
      if (!Compose(e)) unbordered(e);
    }
    // A deferred image can be decoded again, so it is dropped even when images are otherwise kept.
    if (release_images_ || e.decode) e.image.reset();
  });

  // Duplicates were neither packed nor composed; they take the placement of the last entry in
  // their chain. With A linked to B and B to C, both A and B get the page and rectangle of C. This
  // runs on the calling thread because several duplicates may append to the same page's list, and
  // before stage 12, which records the placements.
  for (TexturePageEntry* entry : work) {
    if (entry->duplicate == nullptr) continue;
    const TexturePageEntry* last = entry->duplicate;
    while (last->duplicate != nullptr) last = last->duplicate;
    if (last->page == nullptr) continue;  // its task failed before placing it
    entry->x = last->x;
    entry->y = last->y;
    entry->w = last->w;
    entry->h = last->h;
    entry->xOffset = last->xOffset;
    entry->yOffset = last->yOffset;
    entry->cropWidth = last->cropWidth;
    entry->cropHeight = last->cropHeight;
    entry->page = last->page;
    last->page->entries.push_back(entry);
  }

  run(fresh_pages, [&](TexturePage& p) {                                                          // 10
    if (streamed(p)) {
      ComposeAndWritePNGPage(p, cache_dir, assets_dir, unbordered);
      return;
    }
    WritePage(p, cache_dir, assets_dir);
    if (release_images_) p.image.reset();
  });
  // Includes the pages of restored groups, which need their encoded bytes just as fresh ones do.
  std::vector<TexturePage*> all_pages;
  for (auto& group : groups_) {
    for (auto& page : group->pages) all_pages.push_back(page.get());
  }
  run(all_pages, [&](TexturePage& p) { ReadPageFile(p, *logger_); });                            // 11
  // Comes after the page files are written, because the cache descriptions refer to them by path.
  run(groups_, [&](TextureGroup& g) { if (!g.restored) WriteGroupCache(g, cache_dir, assets_dir); });  // 12

  // Reached after all twelve stages, so a false result can still leave finished pages behind.
  if (failed != 0) {
    logger_->Log(log::Level::Error, "{} texture page compile tasks failed\n", failed);
    return false;
  }
  return true;
}

}  // namespace zt

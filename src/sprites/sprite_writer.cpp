// The SPRT writer: frame images decoded in parallel into a shared cache, records, texture-page entries and
// collision masks.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_writer.h"
#include "archive/worker_pool.h"
#include "core/script_errors.h"
#include "images/image_codecs.h"
#include "platform/os_files.h"
#include "sprites/skeletal_sprites.h"
#include "sprites/sprites.h"

namespace zt {

// ---- Image cache

void SpriteImageCache::Put(const std::string& path, Image image) {
  std::lock_guard lock(mutex_);
  // A path that is already present has its entry replaced. Images handed out earlier stay alive
  // through their shared pointers.
  images_.insert_or_assign(path, std::move(image));
}

bool SpriteImageCache::Contains(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return images_.contains(path);
}

// Takes the lock twice, once to look up and once to store, so parallel decodes don't wait for each
// other. Two callers that miss the same path at once both decode it, and the later store wins.
SpriteImageCache::Image SpriteImageCache::GetOrLoad(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    if (const auto found = images_.find(path); found != images_.end()) return found->second;
  }
  // The hash stays empty for files decoded here; only an image handed in through Put can carry
  // one.
  Image loaded{LoadPNGFileOrBlank(path), std::nullopt};
  std::lock_guard lock(mutex_);
  images_.insert_or_assign(path, loaded);
  return loaded;
}

// ---- Collision masks

namespace {

// Bounds are inclusive, so a region with right < left or bottom < top is empty.
struct Region {
  int32_t left, top, right, bottom;
};

// Pixels are four bytes with alpha last. There is no range check: callers must keep x and y inside
// the image.
uint8_t AlphaAt(const VexaImage& image, int32_t x, int32_t y) {
  return image.pixels()[(static_cast<size_t>(y) * static_cast<size_t>(image.width()) + static_cast<size_t>(x)) * 4 + 3];
}

// Mode 0 finds the box of pixels above the tolerance, mode 1 takes the whole frame, and other
// modes clamp the description's box to the frame.
Region MaskRegion(const SpriteDescription& s, const VexaImage& image) {
  const int32_t w = s.width, h = s.height;
  Region r{0, 0, w - 1, h - 1};
  if (s.bBoxMode == 0) {
    // Starts inverted so that the first solid pixel sets all four sides. If none is found, right
    // is still -1 and the region comes back empty.
    r = {image.width(), image.height(), -1, -1};
    for (int32_t y = 0; y < image.height(); ++y) {
      for (int32_t x = 0; x < image.width(); ++x) {
        if (AlphaAt(image, x, y) <= s.colTolerance) continue;
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x);
        r.bottom = std::max(r.bottom, y);
      }
    }
    if (r.right < 0) return {0, 0, -1, -1};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w - 1);
  } else if (s.bBoxMode != 1) {
    // With a width of 32, a box from -3 to 40 becomes 0 to 31.
    r = {std::max(std::min(s.bBoxLeft, w - 1), 0), std::max(std::min(s.bBoxTop, h - 1), 0),
         std::max(std::min(s.bBoxRight, w - 1), 0), std::max(std::min(s.bBoxBottom, h - 1), 0)};
  }
  // Cutting to the image as well keeps AlphaAt in bounds when the image is smaller than the
  // sprite. Pixels beyond the image stay clear for the geometric kinds too.
  r.bottom = std::min({r.bottom, h - 1, image.height() - 1});
  r.right = std::min(r.right, image.width() - 1);
  return r;
}

// Sets the bits of the region's solid pixels in `mask` (OR); byte positions past the mask are skipped.
void PaintMask(const SpriteDescription& s, const VexaImage& image, std::vector<uint8_t>& mask) {
  // The unsigned cast turns negative kinds into large values, so this one test rejects both ends
  // and leaves the mask untouched.
  const auto kind = static_cast<uint32_t>(s.colKind);
  if (kind > 5) return;
  const Region r = MaskRegion(s, image);
  if (r.bottom < r.top || r.right < r.left) return;
  // The shapes are centred on the description's box, not on the region, which only limits the
  // pixels visited. The added half keeps edge pixels in: a box from 0 to 10 has centre 5 and
  // radius 5.5, so x = 10 gives 5 / 5.5 = 0.91. A one-pixel box still has radius 0.5.
  const int32_t cx = (s.bBoxLeft + s.bBoxRight) / 2, cy = (s.bBoxTop + s.bBoxBottom) / 2;
  const float rx = static_cast<float>(cx - s.bBoxLeft) + 0.5f, ry = static_cast<float>(cy - s.bBoxTop) + 0.5f;
  // A box with right < left or bottom < top gives a negative radius. Squares and absolute values
  // would hide the sign, so ellipse and diamond stop here.
  if ((kind == 2 || kind == 3) && !(rx > 0 && ry > 0)) return;
  const size_t row_bytes = (static_cast<size_t>(s.width) + 7) / 8;
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    for (int32_t x = r.left; x <= r.right; ++x) {
      bool solid = false;
      const float dx = static_cast<float>(x - cx) / rx, dy = static_cast<float>(y - cy) / ry;
      switch (kind) {
        case 1:
        case 5: solid = true; break;
        case 2: solid = double{dx} * dx + double{dy} * dy <= 1.0; break;
        case 3: solid = std::fabs(dx) + std::fabs(dy) <= 1.0f; break;
        // Kinds 0 and 4 test alpha, with the same strict comparison MaskRegion uses.
        default: solid = AlphaAt(image, x, y) > s.colTolerance; break;
      }
      if (!solid) continue;
      // At width 10 a row takes 2 bytes, so pixel (9, 3) is in byte 3 * 2 + 1 = 7, under bit 0x80
      // >> 1 = 0x40.
      const size_t at = static_cast<size_t>(y) * row_bytes + static_cast<size_t>(x) / 8;
      if (at < mask.size()) mask[at] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
  }
}

}  // namespace

// Both arguments are kept as references and must outlive the generator.
CollisionMaskGenerator::CollisionMaskGenerator(const SpriteDescription& sprite, SpriteImageCache& cache)
    : sprite_(sprite), cache_(cache) {}

// Negative sizes count as 0 and give an empty mask.
std::vector<uint8_t> CollisionMaskGenerator::CreateMask(const VexaImage& image) const {
  const size_t row_bytes = (static_cast<size_t>(std::max(sprite_.width, 0)) + 7) / 8;
  std::vector<uint8_t> mask(row_bytes * static_cast<size_t>(std::max(sprite_.height, 0)));
  PaintMask(sprite_, image, mask);
  return mask;
}

void CollisionMaskGenerator::AddToMask(std::vector<uint8_t>& mask, const VexaImage& image) const {
  PaintMask(sprite_, image, mask);
}

// Builds the masks on the first call and returns the stored ones afterwards. Without sepMasks,
// later frames are ORed into the first mask, so a pixel is solid if it is solid in at least one
// frame. The reference is valid only while the generator lives.
const std::vector<std::vector<uint8_t>>& CollisionMaskGenerator::Generate() {
  if (!masks_.empty()) return masks_;
  for (size_t k = 0; k < sprite_.frames.size(); ++k) {
    const std::shared_ptr<VexaImage> image = cache_.GetOrLoad(sprite_.frames[k]).image;
    if (sprite_.sepMasks || k == 0) {
      masks_.push_back(CreateMask(*image));
    } else {
      AddToMask(masks_.front(), *image);
    }
  }
  return masks_;
}

// ---- Records

namespace {

// The file is read before anything is appended, so a failed read raises with no padding or bytes
// added by this call.
void AppendCachedData(WAD& wad, const std::string& path, bool pad) {
  const platform::WholeFile file = platform::ReadWholeFile(path);
  if (file.failure != platform::ReadFailure::None) {
    RaiseErrorFormat("cachedQXSData file \"%s\" cannot be read: %s", path.c_str(), file.reason.c_str());
  }
  if (pad) wad.AlignTo(4);
  wad.WriteBytes(file.data.get(), file.size);
}

void WriteFrameTable(WAD& wad, TexturePageManager& manager, const SpriteDescription& s, SpriteImageCache& cache) {
  const TextureEntryFlags flags{static_cast<uint8_t>(s.for3D ? 1 : 0), 0, 1, 0};
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(s.frames.size()));
  for (size_t k = 0; k < s.frames.size(); ++k) {
    wad.FillOffsetSlot(slots[k]);
    const SpriteImageCache::Image image = cache.GetOrLoad(s.frames[k]);
    TexturePageEntry* entry = manager.AddEntry(s.frames[k], s.name, flags, image.image);
    if (entry != nullptr && image.hash) {
      entry->imageHash = *image.hash;
      entry->hash_given = true;
    }
    wad.WritePointerTo(entry);
  }
}

void WriteSprite(WAD& wad, TexturePageManager& manager, const SpriteDescription& s, SpriteImageCache& cache) {
  wad.WriteStringRef(s.name);
  // The box goes out as left, right, bottom, top, unlike the field order of the description. The
  // bool is widened explicitly because the braced list needs a single element type.
  for (const int32_t value : {s.width, s.height, s.bBoxLeft, s.bBoxRight, s.bBoxBottom, s.bBoxTop,
                              int32_t{s.transparent}, s.smooth, s.preload, s.bBoxMode, s.colCheck, s.xOrig, s.yOrig,
                              -1, 3, s.spriteType}) {
    wad.WriteInt32(value);
  }
  wad.WriteFloat(s.playbackSpeed);
  wad.WriteInt32(static_cast<int32_t>(s.playbackSpeedType));
  // Both words are written as 0 and their positions kept. They stay 0 unless the nine-slice or
  // sequence block at the end fills them.
  const int64_t sequence_word = wad.position();
  wad.WriteInt32(0);
  const int64_t nine_slice_word = wad.position();
  wad.WriteInt32(0);
  for (const int32_t group : s.textureGroups) {
    if (TextureGroup* found = manager.GetGroup(group)) manager.AddResource(found, "sprite", s.name);
  }
  switch (s.spriteType) {
    case 0: {
      WriteFrameTable(wad, manager, s, cache);
      CollisionMaskGenerator generator(s, cache);
      const std::vector<std::vector<uint8_t>>& masks = generator.Generate();
      // This counts masks, not frames: four frames give 4 with sepMasks and 1 without.
      wad.WriteInt32(static_cast<int32_t>(masks.size()));
      for (const std::vector<uint8_t>& mask : masks) {
        if (!mask.empty()) wad.WriteBytes(mask.data(), mask.size());
      }
      break;
    }
    case 1:
      // The reader takes a frame table from version 8 on and the vector block right after, unaligned.
      wad.WriteInt32(s.swfFileVersion);
      if (s.swfFileVersion >= 8) WriteFrameTable(wad, manager, s, cache);
      AppendCachedData(wad, s.cachedQXSData, false);
      break;
    case 2:
      // A tail held in memory takes precedence, and the cached file is then not read. Both forms
      // start on a 4-byte boundary.
      if (!s.skeletonTail.empty()) {
        wad.AlignTo(4);
        wad.WriteBytes(s.skeletonTail.data(), s.skeletonTail.size());
      } else {
        AppendCachedData(wad, s.cachedQXSData, true);
      }
      break;
    default:
      break;
  }
  // Nine-slice data is written for bitmap sprites only, and before the sequence, although the
  // sequence's word comes first in the record.
  if (s.spriteType == 0 && s.nineSlice) {
    wad.FillOffsetSlot(nine_slice_word);
    const NineSliceDescription& n = *s.nineSlice;
    for (const int32_t value : {n.left, n.top, n.right, n.bottom, int32_t{n.enabled}}) wad.WriteInt32(value);
    for (const int32_t mode : n.tileMode) wad.WriteInt32(mode);
  }
  if (s.sequence) {
    // The slot must be filled before the callback runs, while the position is still the start of
    // the sequence record.
    wad.FillOffsetSlot(sequence_word);
    s.sequence(wad);
  }
}

}  // namespace

// Lays out a 24-byte header of six words, the two scrambled texts, then the pages, with no padding
// between them. With 10 bytes of json and 5 of atlas, the atlas starts at 34 and the first page at
// 39.
std::vector<uint8_t> BuildSkeletonTail(std::string_view json, std::string_view atlas,
                                       const std::vector<SkeletonTailImage>& pages) {
  std::vector<uint8_t> out;
  // Appends the low 32 bits, least significant byte first: 258 becomes 02 01 00 00.
  auto word = [&out](size_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
  };
  for (const size_t w : {size_t{2}, size_t{0}, json.size(), atlas.size(), pages.size(), size_t{0}}) word(w);
  for (const std::string_view text : {json, atlas}) {
    // Kept as an index because the insert may reallocate the buffer. Each text is scrambled
    // separately, starting from the same seed.
    const size_t at = out.size();
    out.insert(out.end(), text.begin(), text.end());
    ScrambleSkeletonText(out.data() + at, text.size(), kSkeletonScrambleSeed);
  }
  for (const SkeletonTailImage& page : pages) {
    word(static_cast<uint32_t>(page.width));
    word(static_cast<uint32_t>(page.height));
    word(page.png.size());
    out.insert(out.end(), page.png.begin(), page.png.end());
  }
  return out;
}

void WriteSprites(WAD& wad, std::span<const SpriteDescription> sprites, SpriteImageCache& cache) {
  // Fetched before the chunk begins, so a missing manager raises before any of it is written.
  TexturePageManager& manager = RequireTexturePageManager(wad);
  wad.BeginChunk("SPRT");
  std::vector<std::string> paths;
  for (const SpriteDescription& s : sprites) {
    if (s.spriteType != 0 && s.spriteType != 1) continue;
    for (const std::string& path : s.frames) {
      // Skipping cached and repeated paths leaves one decoding task per file.
      if (!cache.Contains(path) && std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
  }
  if (!paths.empty()) {
    // hardware_concurrency may return 0 when the count is unknown; the minimum of 4 covers that
    // too.
    WorkerPool pool(std::max(4u, std::thread::hardware_concurrency()));
    // Tasks share only the cache, which does its own locking. The results are dropped here and
    // picked up again by GetOrLoad while the records are written.
    pool.Run(paths.size(), [&](size_t i) { cache.GetOrLoad(paths[i]); });
  }
  // Records are written one by one in the order of `sprites`, so their order doesn't depend on
  // which decode finishes first.
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(sprites.size()));
  for (size_t i = 0; i < sprites.size(); ++i) {
    wad.FillOffsetSlot(slots[i]);
    WriteSprite(wad, manager, sprites[i], cache);
  }
}

}  // namespace zt

// The image stages of the texture-page compile: load, duplicate chains, trim, pack, shrink, compose and
// the writing of page files.
#include <algorithm>
#include <exception>
#include <functional>

#include "archive/texture_pages.h"
#include "images/image_codecs.h"

namespace zt::texture_stages {

namespace {

// The index is taken before the push, so it equals the page's position in group.pages. The group
// owns the page through a unique_ptr, so the returned pointer stays valid while the vector grows.
TexturePage* NewPage(TextureGroup& group, int32_t width, int32_t height) {
  auto page = std::make_unique<TexturePage>();
  page->index = static_cast<int32_t>(group.pages.size());
  page->width = width;
  page->height = height;
  page->spacing_x = kTexturePageSpacing;
  page->spacing_y = kTexturePageSpacing;
  page->free_area = static_cast<int64_t>(width) * height;
  page->scale = 0;
  page->mipsToGenerate = group.mipsToGenerate;
  page->group = &group;
  page->packer.Reset(width, height);
  group.pages.push_back(std::move(page));
  return group.pages.back().get();
}

// Call after PlaceOnPage has succeeded, since the position is set there. The order in which
// entries join page.entries is the order in which PlaceAll packs them again.
void PlaceNew(TexturePage& page, TexturePageEntry& entry) {
  entry.border_vertical = kTextureEntryBorder;
  entry.border_horizontal = kTextureEntryBorder;
  entry.page = &page;
  page.entries.push_back(&entry);
}

// Resetting the packer drops every reservation, while the entries keep their old x and y until
// they are placed again. PlaceAll has to follow before those positions can be used.
void ResizePage(TexturePage& page, int32_t width, int32_t height) {
  page.width = width;
  page.height = height;
  page.free_area = static_cast<int64_t>(width) * height;
  page.packer.Reset(width, height);
}

// A failure stops halfway: the entries before it already carry positions for the rejected size.
// The caller must finish with a pass that succeeds, as Shrink does.
bool PlaceAll(TexturePage& page) {
  for (TexturePageEntry* entry : page.entries) {
    if (!PlaceOnPage(page, *entry)) return false;
  }
  return true;
}

}  // namespace

// Spacing is decided per axis and given up where it would not fit. With a spacing of 2 on a page
// 64 wide, an entry of 60 reserves 64 and sits 2 in from its place, while one of 61 reserves just
// 61. On failure the entry and free_area are left as they were.
bool PlaceOnPage(TexturePage& page, TexturePageEntry& entry) {
  const bool pad_x = entry.w + 2 * page.spacing_x <= page.width;
  const bool pad_y = entry.h + 2 * page.spacing_y <= page.height;
  const int32_t width = pad_x ? entry.w + 2 * page.spacing_x : entry.w;
  const int32_t height = pad_y ? entry.h + 2 * page.spacing_y : entry.h;
  const std::optional<PackRect> place = page.packer.Insert(width, height);
  if (!place) return false;
  entry.x = pad_x ? place->x + page.spacing_x : place->x;
  entry.y = pad_y ? place->y + page.spacing_y : place->y;
  entry.padded_x = pad_x;
  entry.padded_y = pad_y;
  page.free_area -= static_cast<int64_t>(width) * height;
  return true;
}

void Load(TexturePageEntry& entry) {
  // A deferred entry is decoded when its page is composed.
  if (!entry.image && !entry.decode) entry.image = LoadPNGFileOrBlank(entry.imageSrcPath);
}

// Entries of the same source, size, offsets and separateTexturePage are linked into a chain that
// ends at the last of them. For equal A, B and C, A points to B and B to C. C finds only entries
// that are already duplicates and stays the one to be packed. Skipping those also keeps the chain
// from closing into a ring, so a reader follows it until duplicate is null.
void LinkDuplicates(TextureGroup& group) {
  for (auto& q : group.entries) {
    if (q->duplicate != nullptr) continue;
    for (auto& r : group.entries) {
      if (r == q || r->duplicate != nullptr) continue;
      if (r->separateTexturePage == q->separateTexturePage && r->ow == q->ow && r->oh == q->oh &&
          r->imageSrcPath == q->imageSrcPath && r->xOffset == q->xOffset && r->yOffset == q->yOffset) {
        q->duplicate = r.get();
        break;
      }
    }
  }
}

// Reduces the entry to its opaque rectangle by changing its numbers; the pixels are not touched
// here. A deferred entry has no image yet, so the bounds recorded in opaque_bounds stand in.
void Trim(TexturePageEntry& entry) {
  if (!entry.image && !entry.decode) return;
  const std::array<float, 4> bounds = entry.image ? entry.image->GetOpaqueBounds() : entry.opaque_bounds;
  const int32_t left = static_cast<int32_t>(bounds[0]);
  const int32_t top = static_cast<int32_t>(bounds[1]);
  // The bounds are inclusive, hence the 1: columns 3 to 10 give a width of 8.
  const int32_t bw = static_cast<int32_t>(bounds[2]) - left + 1;
  const int32_t bh = static_cast<int32_t>(bounds[3]) - top + 1;
  // With no opaque pixel the rectangle is empty, and the entry keeps its full size.
  if (bw < 1 || bh < 1) return;
  entry.xOffset = left;
  entry.yOffset = top;
  entry.cropWidth = entry.w = bw;
  entry.cropHeight = entry.h = bh;
}

// Entries are placed first fit, in group order, so the layout depends on that order. Duplicates
// take no room.
void Pack(TextureGroup& group, int32_t max_width, int32_t max_height) {
  for (auto& owned : group.entries) {
    TexturePageEntry& entry = *owned;
    if (entry.duplicate != nullptr) continue;
    if (entry.separateTexturePage == 1) {
      // The page is exactly as large as the entry, which leaves no room for spacing, so the entry
      // fills it from edge to edge.
      TexturePage* page = NewPage(group, entry.w, entry.h);
      if (PlaceOnPage(*page, entry)) PlaceNew(*page, entry);
      continue;
    }
    // Halving never makes a side of 0, and stops once it no longer changes anything.
    while ((entry.w != max_width && entry.w + kTextureFitMargin > max_width) ||
           (entry.h != max_height && entry.h + kTextureFitMargin > max_height)) {
      // Both sides are halved together to keep the proportions, even if just one is too large:
      // 3000 by 100 becomes 1500 by 50 with one halving counted. A side exactly equal to the
      // page's is accepted without the margin. cropWidth and cropHeight keep the size before
      // halving, which ComposeRows relies on.
      const int32_t w = std::max(1, static_cast<int32_t>(static_cast<uint32_t>(entry.w) / 2));
      const int32_t h = std::max(1, static_cast<int32_t>(static_cast<uint32_t>(entry.h) / 2));
      if (w == entry.w && h == entry.h) break;
      entry.w = w;
      entry.h = h;
      ++entry.halvings;
    }
    bool placed = false;
    for (auto& page : group.pages) {
      if (PlaceOnPage(*page, entry)) {
        PlaceNew(*page, entry);
        placed = true;
        break;
      }
    }
    if (!placed) {
      TexturePage* page = NewPage(group, max_width, max_height);
      // An entry that does not fit even an empty page is not added to it, and packing goes on with
      // the next one.
      if (PlaceOnPage(*page, entry)) PlaceNew(*page, entry);
    }
  }
}

// Halves the width, then the height, as long as all entries still fit. If a page of 2048 by 2048
// needs 1024 by 512, the first round reaches 1024 by 1024, the second rejects 512 by 1024 but
// accepts 1024 by 512, and the third changes nothing and ends the loop. A page without entries
// goes down to 1 by 1.
void Shrink(TexturePage& page, bool with_image) {
  int32_t wc = page.width;
  int32_t hc = page.height;
  for (;;) {
    int32_t w2 = wc;
    if (wc >= 2) {
      // Spacing is decided anew for each size tried, so an entry as wide as the halved page can
      // still fit by giving up its padding.
      ResizePage(page, wc / 2, hc);
      if (PlaceAll(page)) w2 = wc / 2;
    }
    int32_t h2 = hc;
    if (hc >= 2) {
      ResizePage(page, w2, hc / 2);
      if (PlaceAll(page)) h2 = hc / 2;
    }
    if (w2 == wc && h2 == hc) break;
    wc = w2;
    hc = h2;
  }
  // The last tries failed and left positions for sizes that were rejected. Packing once more at
  // the accepted size restores matching positions.
  ResizePage(page, wc, hc);
  PlaceAll(page);
  // The image is made after the final size is known, because Compose asserts that both agree.
  // Pages written in bands need none.
  if (with_image) page.image = std::make_shared<VexaImage>(wc, hc);
}

// Treats the whole page as a single band. An entry without a page or a decoded image counts as
// done.
bool Compose(TexturePageEntry& entry) {
  TexturePage* page = entry.page;
  if (page == nullptr || !page->image || !entry.image) return true;
  ZT_ASSERT(page->image->width() == page->width && page->image->height() == page->height);
  return ComposeRows(entry, page->image->pixels(), 0, page->height);
}

// Draws the part of an entry that falls in rows row_begin up to, not including, row_end; rows
// points at the first of them. The result is false if a border pixel belonging to these rows fell
// off the page, so a caller working in bands has to combine the results.
bool ComposeRows(TexturePageEntry& entry, uint8_t* rows, int32_t row_begin, int32_t row_end) {
  const TexturePage* page = entry.page;
  if (page == nullptr || !entry.image) return true;
  const VexaImage& source = *entry.image;
  const size_t stride = static_cast<size_t>(page->width) * 4;
  auto pixel = [&](int32_t px, int32_t py) {
    return rows + static_cast<size_t>(py - row_begin) * stride + static_cast<size_t>(px) * 4;
  };
  // The entry's size may differ from the image's; the smaller one keeps reads inside the source.
  const int32_t w = std::min(entry.w, source.width());
  const int32_t h = std::min(entry.h, source.height());
  // The image, clipped to the page and to the rows given.
  const int32_t x0 = std::max(entry.x, 0);
  const int32_t x1 = std::min(entry.x + w, page->width);
  const int32_t y0 = std::max({entry.y, row_begin, 0});
  const int32_t y1 = std::min({entry.y + h, row_end, page->height});
  for (int32_t py = y0; py < y1 && x0 < x1; ++py) {
    const uint8_t* from = source.pixels() + (static_cast<size_t>(py - entry.y) * source.width() + (x0 - entry.x)) * 4;
    std::copy(from, from + static_cast<size_t>(x1 - x0) * 4, pixel(x0, py));
  }
  // The size check also matters below, where an empty image would make the clamped source column
  // or row -1.
  if ((entry.border_vertical <= 0 && entry.border_horizontal <= 0) || entry.no_border_fill != 0 || w <= 0 ||
      h <= 0) {
    return true;
  }
  // A border that would cross the bottom or right edge is dropped on both sides of that axis. On a
  // page 64 high with a border of 2, an entry at y 2 keeps it at a height of 60 and loses it at
  // 61. A border crossing the top or left edge is kept and cut in the loop, which makes the result
  // false.
  const int32_t bv = entry.y + h + entry.border_vertical > page->height ? 0 : entry.border_vertical;
  const int32_t bh = entry.x + w + entry.border_horizontal > page->width ? 0 : entry.border_horizontal;
  // On a page of 7 pixels or fewer along a side, a border outside the entry's reserved rectangle can reach
  // a neighbour's pixels; there, with neighbours present, only the reserved rectangle is written.
  const bool confined = (page->width < 7 || page->height < 7) && page->entries.size() > 1;
  const int32_t rx0 = entry.padded_x ? entry.x - page->spacing_x : entry.x;
  const int32_t rx1 = entry.padded_x ? entry.x + w + page->spacing_x : entry.x + w;
  const int32_t ry0 = entry.padded_y ? entry.y - page->spacing_y : entry.y;
  const int32_t ry1 = entry.padded_y ? entry.y + h + page->spacing_y : entry.y + h;
  // Where trimming removed a margin, the border keeps the edge colour but gets alpha 0, since the
  // picture was transparent there. With ow 32, xOffset 4 and cropWidth 20, both sides are cleared,
  // as 24 is less than 32. An untrimmed side repeats its edge pixels unchanged.
  const bool clear_left = entry.xOffset != 0;
  const bool clear_right = entry.cropWidth + entry.xOffset < entry.ow;
  const bool clear_top = entry.yOffset != 0;
  const bool clear_bottom = entry.cropHeight + entry.yOffset < entry.oh;
  // Border rows of the rows given; those above or below the page go with the first or the last rows.
  const int32_t first = row_begin <= 0 ? -bv : std::max(-bv, row_begin - entry.y);
  const int32_t last = row_end >= page->height ? h + bv : std::min(h + bv, row_end - entry.y);
  bool all_written = true;
  for (int32_t i = first; i < last; ++i) {
    const bool image_row = i >= 0 && i < h;
    for (int32_t j = -bh; j < w + bh; ++j) {
      if (image_row && j == 0) {
        j = w - 1;  // the image's own pixels
        continue;
      }
      const int32_t px = entry.x + j;
      const int32_t py = entry.y + i;
      if (px < 0 || py < 0 || px >= page->width || py >= page->height) {
        all_written = false;
        continue;
      }
      if (confined && (px < rx0 || px >= rx1 || py < ry0 || py >= ry1)) continue;
      // Clamping picks the nearest image pixel, so a corner of the border repeats the image's
      // corner pixel.
      const int32_t sx = j < 0 ? 0 : (j < w ? j : w - 1);
      const int32_t sy = i < 0 ? 0 : (i < h ? i : h - 1);
      const uint8_t* from = source.pixels() + (static_cast<size_t>(sy) * source.width() + sx) * 4;
      uint8_t* to = pixel(px, py);
      std::copy(from, from + 4, to);
      if ((j < 0 && clear_left) || (j >= w && clear_right) || (i < 0 && clear_top) || (i >= h && clear_bottom)) {
        to[3] = 0;
      }
    }
  }
  return all_written;
}

// Needs a composed page image. Without one, or with a format outside 0 to 2, it returns before
// cachePath is set.
void WritePage(TexturePage& page, const std::string& cache_dir, const std::string& assets_dir) {
  const TextureGroup& group = *page.group;
  if (group.format < 0 || group.format > 2 || !page.image) return;
  page.cachePath = PageImagePath(GroupDirectory(group, cache_dir, assets_dir), group, page.index);
  const VexaImage& image = *page.image;
  switch (group.format) {
    case 0:
      SavePNGFile(page.cachePath, image.pixels(), image.width(), image.height());
      break;
    case 1:
      SaveQOIFile(page.cachePath, image.pixels(), image.width(), image.height());
      break;
    case 2:
      SaveQOZ2File(page.cachePath, image.pixels(), image.width(), image.height());
      break;
  }
}

}  // namespace zt::texture_stages

namespace zt::texture_stages {

namespace {

// The rows of a page handed to the PNG writer: each band is composed from the entries it crosses, which are
// decoded when the band reaches their first row and released after their last.
class BandComposer {
 public:
  // Width and height must be positive, since the stride is a divisor and the height an upper bound
  // for the clamp. Without a given band height, a band takes about 1 MiB: a page 2048 wide has
  // rows of 8192 bytes, which gives 128 rows.
  BandComposer(TexturePage& page, const std::function<void(const TexturePageEntry&)>& unbordered,
               int32_t band_rows)
      : page_(page), unbordered_(unbordered) {
    for (TexturePageEntry* entry : page.entries) {
      if (entry->duplicate == nullptr) pending_.push_back(entry);
    }
    // ComposeBand stops at the first entry that starts below its band, which works only in this
    // order. The stable sort keeps the page's order among entries with the same first row.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const TexturePageEntry* a, const TexturePageEntry* b) { return Top(*a) < Top(*b); });
    const size_t stride = static_cast<size_t>(page.width) * 4;
    const size_t rows = band_rows > 0 ? static_cast<size_t>(band_rows) : kBandBytes / stride;
    band_rows_ = static_cast<int32_t>(std::clamp<size_t>(rows, 1, static_cast<size_t>(page.height)));
    band_.resize(static_cast<size_t>(band_rows_) * stride);
  }

  // Rows must be asked for in ascending order, because a finished band is overwritten by the next.
  // The returned pointer holds until a call composes another band. band_end_ starts at 0, so the
  // first call composes.
  static const uint8_t* Row(void* user, int32_t y) {
    auto& self = *static_cast<BandComposer*>(user);
    if (y >= self.band_end_) {
      try {
        self.ComposeBand(y);
      } catch (...) {
        // The writer's C frames cannot carry it: the page is finished blank from here and the task fails.
        if (!self.failure_) self.failure_ = std::current_exception();
        // ComposeBand sets both band limits before anything in it can throw, so the address
        // computed below is right after a failure too.
        std::fill(self.band_.begin(), self.band_.end(), uint8_t{0});
      }
    }
    return self.band_.data() + static_cast<size_t>(y - self.band_begin_) * self.page_.width * 4;
  }

  // Call once the writer has returned: this releases images still held and is where a stored
  // exception reaches the caller.
  void Finish() {
    for (Active& a : active_) a.entry->image.reset();
    active_.clear();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Active {
    TexturePageEntry* entry;
    bool all_written;
  };
  static constexpr size_t kBandBytes = size_t{1} << 20;

  // The first and one past the last row an entry writes, border included.
  static int32_t Top(const TexturePageEntry& e) { return e.y - e.border_vertical; }
  static int32_t Bottom(const TexturePageEntry& e) { return e.y + e.h + e.border_vertical; }

  void ComposeBand(int32_t row) {
    band_begin_ = row;
    band_end_ = std::min(page_.height, row + band_rows_);
    // Composing writes only the pixels entries cover; without clearing, the gaps would show the
    // previous band.
    std::fill(band_.begin(), band_.end(), uint8_t{0});
    while (next_ < pending_.size() && Top(*pending_[next_]) < band_end_) {
      // The index moves on before decoding, so an entry whose decoding throws is not tried again
      // in the next band.
      TexturePageEntry* entry = pending_[next_++];
      entry->DecodeDeferred();
      active_.push_back({entry, true});
    }
    for (Active& a : active_) {
      if (!ComposeRows(*a.entry, band_.data(), band_begin_, band_end_)) a.all_written = false;
    }
    // An entry is released once its last row is done, and in the last band regardless, as its
    // border may reach past the page. Reporting here, rather than per band, names an entry once
    // even if several bands cut its border.
    std::erase_if(active_, [&](Active& a) {
      if (Bottom(*a.entry) > band_end_ && band_end_ < page_.height) return false;
      if (!a.all_written) unbordered_(*a.entry);
      a.entry->image.reset();
      return true;
    });
  }

  TexturePage& page_;
  // Held by reference, so the callback must outlive the composer.
  const std::function<void(const TexturePageEntry&)>& unbordered_;
  std::vector<TexturePageEntry*> pending_;  // by first row
  size_t next_ = 0;
  std::vector<Active> active_;
  std::vector<uint8_t> band_;
  int32_t band_rows_ = 1;
  int32_t band_begin_ = 0;
  int32_t band_end_ = 0;
  std::exception_ptr failure_;
};

}  // namespace

// Writes the page without a full page image, holding one band and the decoded images of the
// entries crossing it. The entries' images are gone afterwards.
void ComposeAndWritePNGPage(TexturePage& page, const std::string& cache_dir, const std::string& assets_dir,
                            const std::function<void(const TexturePageEntry&)>& unbordered, int32_t band_rows) {
  const TextureGroup& group = *page.group;
  if (page.width <= 0 || page.height <= 0) return;
  page.cachePath = PageImagePath(GroupDirectory(group, cache_dir, assets_dir), group, page.index);
  BandComposer composer(page, unbordered, band_rows);
  SavePNGFileRows(page.cachePath, page.width, page.height, BandComposer::Row, &composer);
  // The exception is rethrown only here, after the writer has closed its work, so a failed page
  // can still leave a file at cachePath.
  composer.Finish();
}

}  // namespace zt::texture_stages

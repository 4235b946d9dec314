// Reading the vector block of a type-1 sprite: items (bitmaps and shapes with their fills and triangle sets),
// the timeline and the run-length collision masks; bitmaps and gradients become run-time textures. Every
// count, length and index is checked against the block's end and the tables it indexes, so damage is
// refused before anything reads out of range.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "core/log.h"
#include "draw/draw.h"
#include "gfx/texture_table.h"
#include "images/image_codecs.h"
#include "sprites/sprites.h"
#include "sprites/vector_sprite.h"
#include "stdlib/support_stream.h"

namespace zt {

namespace {

// Reads little-endian words from the block; any read past its end throws the damage with its offset.
class BlockReader {
 public:
  explicit BlockReader(std::span<const uint8_t> block) : block_(block) {}

  int64_t pos() const { return pos_; }
  int64_t left() const { return static_cast<int64_t>(block_.size()) - pos_; }

  [[noreturn]] void Fail(std::string what, int64_t at) const { throw SWFLoadError{std::move(what), at}; }
  [[noreturn]] void Fail(std::string what) const { Fail(std::move(what), pos_); }

  // A negative size is refused along with one that is too large, so lengths computed from damaged
  // words cannot move the cursor backwards. The check itself never moves the cursor.
  void Need(int64_t bytes, const char* what) const {
    if (bytes < 0 || bytes > left()) Fail(std::string(what) + " runs past the end of the vector block");
  }
  uint32_t U32(const char* what) {
    Need(4, what);
    uint32_t v;
    // Copied rather than read through a cast pointer, because nothing promises that the block
    // starts on a 4-byte boundary.
    std::memcpy(&v, block_.data() + pos_, 4);
    pos_ += 4;
    return v;
  }
  int32_t I32(const char* what) { return static_cast<int32_t>(U32(what)); }
  float F32(const char* what) {
    const uint32_t bits = U32(what);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  void Skip(int64_t words, const char* what) {
    Need(4 * words, what);
    pos_ += 4 * words;
  }
  // A count of elements of `element_bytes` each that must all fit in what is left of the block.
  int32_t Count(const char* what, int64_t element_bytes) {
    // Kept from before the read, so that the error names the offset of the count word and not of
    // what follows it.
    const int64_t at = pos_;
    const int32_t n = I32(what);
    if (n < 0) Fail(std::string("negative ") + what, at);
    // The product is taken in 64 bits: a count of 2147483647 with 8-byte elements gives
    // 17179869176 and is refused, where 32 bits would wrap. Callers may therefore size their
    // arrays from the result straight away.
    if (int64_t{n} * element_bytes > left()) Fail(std::string(what) + " larger than the vector block", at);
    return n;
  }
  // `n` bytes, then the cursor moves on by `padded` bytes (at least n).
  std::span<const uint8_t> Bytes(int64_t n, int64_t padded, const char* what) {
    // Only the padded length is checked, so a caller must never pass a `padded` smaller than `n`.
    // The span returned is a view into the block, not a copy.
    Need(padded, what);
    std::span<const uint8_t> out = block_.subspan(static_cast<size_t>(pos_), static_cast<size_t>(n));
    pos_ += padded;
    return out;
  }

 private:
  std::span<const uint8_t> block_;
  int64_t pos_ = 0;
};

// Rounds up to a multiple of 4: 5 becomes 8, while 0 and 8 stay as they are.
int64_t Pad4(int64_t n) { return (n + 3) & ~int64_t{3}; }

// A bitmap that makes no texture is logged and does not stop the load; its item stays in the
// table, so item indices keep their meaning.
void LogNoTexture(const SWFItem& item, const char* why) {
  log::GetDefaultLogger()->Log(log::Level::Error, "Vector sprite bitmap {} makes no texture: {}\n", item.id, why);
}

// A new run-time texture of RGBA pixels, uploaded when a device exists (its CPU copy stays); -1 on failure.
int32_t MakeTexture(const uint8_t* rgba, int32_t w, int32_t h, TextureSlot** slot) {
  const int32_t id = NewRuntimeTextureId();
  // On failure `*slot` is left untouched, so callers go by the returned id.
  if (TextureFactory::CreateFromPixels(id, w, h, rgba, size_t(w) * size_t(h) * 4, 0, kTextureFormatRGBA8) < 0) {
    return -1;
  }
  Texture_Upload(id, false);
  *slot = Texture_Find(id);
  return id;
}

}  // namespace

Matrix44 SWFMatrix(float a, float c, float tx, float b, float d, float ty) {
  // The arguments come as two rows of three and are stored transposed: a and b land in elements 0
  // and 1, c and d in 4 and 5, tx and ty in 12 and 13.
  Matrix44 m;
  m.m = {a, b, 0, 0, c, d, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
  return m;
}

SWFData::~SWFData() {
  // `textures_` lists the ids of all textures made for the bitmaps and gradients of this data. An
  // id that is no longer in the table is passed over.
  for (const int32_t id : textures_) {
    if (Texture_Find(id) != nullptr) TextureTable_Erase(id);
  }
}

// ---- Gradients

uint32_t SWFFill::ColourAt(int32_t r) const {
  if (stops.empty()) return 0;
  // Positions before the first stop take its colour, and those after the last stop take the last
  // one's, so the stops need not cover 0 to 255.
  if (r < stops.front().first) return stops.front().second;
  for (size_t k = 1; k < stops.size(); ++k) {
    const int32_t lo = stops[k - 1].first, hi = stops[k].first;
    if (hi < r) continue;
    int64_t t = 0;
    // `t` is the weight of the upper stop out of 255. With stops at 0 and 255, r = 128 gives 128 *
    // 256 / 255 = 128, so the upper colour weighs 128 and the lower 127. At r = hi the quotient is
    // 256, and the clamp makes it 255, which is the upper colour alone. The clamp also keeps the
    // weight within a byte when stops are not in ascending order, which the reader does not check.
    // Equal stops skip the division.
    if (hi != lo) t = std::clamp<int64_t>((int64_t{r} - lo) * 256 / (int64_t{hi} - lo), 0, 255);
    return MixColoursARGB(stops[k].second, static_cast<uint8_t>(t), stops[k - 1].second, static_cast<uint8_t>(255 - t));
  }
  return stops.back().second;
}

void SWFFill::BuildGradientTexture() {
  std::vector<uint32_t> texels;
  int32_t w = 0, h = 0;
  // Type 0 becomes a strip with one texel for each position from 0 to 255.
  if (gradientType == 0) {
    w = 256, h = 1;
    for (int32_t i = 0; i < 256; ++i) texels.push_back(ColourAt(i));
  } else if (gradientType == 1) {
    w = 64, h = 64;
    for (int32_t k = 0; k < 64; ++k) {
      for (int32_t j = 0; j < 64; ++j) {
        // Type 1 is a disc around texel (31, 31), where a distance of 31 texels is position 255.
        // Texel (0, 0) lies about 43.8 away, which gives 360 and is clamped to 255, so the corners
        // carry the outermost colour.
        const double d = std::sqrt(double((j - 31) * (j - 31) + (k - 31) * (k - 31)));
        const int32_t r = std::clamp(static_cast<int32_t>(std::trunc(d / 31.0 * 255.0)), 0, 255);
        texels.push_back(ColourAt(r));
      }
    }
  } else {
    // Other gradient types return before `textureId` and `textureSlot` are touched.
    return;
  }
  textureId = MakeTexture(reinterpret_cast<const uint8_t*>(texels.data()), w, h, &textureSlot);
}

// ---- Bitmaps

void SWFData::DecodeBitmap(std::span<const uint8_t> jpeg_tables, SWFItem& item, int32_t encoding, int32_t width,
                           int32_t height, std::span<const uint8_t> data, std::span<const uint8_t> alpha,
                           std::span<const uint8_t> colour_table) {
  // `decoded`, `png` and `pixels` each own memory that `rgba` may point into, so they must live
  // until MakeTexture has run at the end.
  ByteBlock decoded;
  std::shared_ptr<VexaImage> png;
  std::vector<uint8_t> pixels;
  const uint8_t* rgba = nullptr;
  int32_t w = width, h = height;
  const auto jpeg = [&](std::span<const uint8_t> bytes) {
    // `w` and `h` go in by address, so the size checks after the switch apply to what the decoder
    // leaves there and not just to the sizes stored in the block.
    decoded = DecodeJPEG(bytes.data(), bytes.size(), &w, &h);
    rgba = decoded.get();
  };
  switch (encoding) {
    case 0: {
      // The shared tables end their own stream: drop their end marker and the image's start marker.
      std::vector<uint8_t> joined(jpeg_tables.begin(), jpeg_tables.end());
      std::span<const uint8_t> rest = data;
      // The markers are dropped only when both are present: tables ending in FF D9 and an image
      // starting with FF D8 become one stream. Otherwise, as with empty tables, the two parts are
      // joined unchanged.
      if (joined.size() >= 2 && joined[joined.size() - 2] == 0xFF && joined.back() == 0xD9 && rest.size() >= 2 &&
          rest[0] == 0xFF && rest[1] == 0xD8) {
        joined.resize(joined.size() - 2);
        rest = rest.subspan(2);
      }
      joined.insert(joined.end(), rest.begin(), rest.end());
      jpeg(joined);
      break;
    }
    case 1:
      jpeg(data);
      break;
    case 2: {
      jpeg(data);
      // Without pixels there is nothing to put the alpha into; the check after the switch reports
      // it.
      if (rgba == nullptr) break;
      // The whole block is one zlib stream: a view positioned at its end inflates from byte 0. Inflation only
      // reads the view.
      SupportStream block =
          SupportStream::View(const_cast<uint8_t*>(alpha.data()), static_cast<int64_t>(alpha.size()));
      block.Seek(0, 2);
      const std::unique_ptr<SupportStream> inflated = block.Inflate();
      if (!inflated || inflated->capacity() < int64_t{w} * h) {
        LogNoTexture(item, "its alpha block does not inflate to width x height bytes");
        return;
      }
      const uint8_t* a = inflated->data();
      // The alpha plane holds one byte per pixel in row order and overwrites the fourth byte of
      // each decoded pixel. The capacity check above covers the last index read here.
      for (int64_t i = 0; i < int64_t{w} * h; ++i) decoded.get()[4 * i + 3] = a[i];
      break;
    }
    case 3:
      try {
        png = LoadPNGFromBuffer(data.data(), data.size());
      } catch (const std::exception&) {
        png = nullptr;  // reported below as data that does not decode
      }
      if (png != nullptr) w = png->width(), h = png->height(), rgba = png->pixels();
      break;
    case 4:
      decoded = DecodeGIF(data.data(), data.size(), &w, &h);
      rgba = decoded.get();
      break;
    case 5:
    case 8: {
      // The sides must be checked before they are multiplied or used to size `pixels`, since a
      // negative one would turn into a huge size. Leaving the switch here leads to the same check
      // below, which logs the reason.
      if (w <= 0 || h <= 0 || w > kMaxTextureSide || h > kMaxTextureSide) break;
      // Each row of indices is padded to 4 bytes: a bitmap 5 wide takes 8 bytes per row, of which
      // the last 3 are never looked at.
      const int64_t stride = Pad4(w);
      if (int64_t(data.size()) < stride * h) {
        LogNoTexture(item, "its indices are shorter than its size needs");
        return;
      }
      pixels.resize(size_t(w) * size_t(h) * 4);
      const size_t entries = colour_table.size() / 4;
      for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
          const size_t index = data[static_cast<size_t>(y * stride + x)];
          uint8_t* out = &pixels[static_cast<size_t>((y * w + x) * 4)];
          // `pixels` was zeroed by the resize, so skipping a pixel is enough to leave it
          // transparent.
          if (index >= entries) continue;  // outside the table: transparent black
          const uint8_t* bgra = &colour_table[index * 4];
          // Table entries are stored blue, green, red, alpha, and the texture wants red first.
          out[0] = bgra[2], out[1] = bgra[1], out[2] = bgra[0], out[3] = bgra[3];
        }
      }
      rgba = pixels.data();
      break;
    }
    case 6:
    case 7:
    case 9: {
      if (w <= 0 || h <= 0 || w > kMaxTextureSide || h > kMaxTextureSide) break;
      const int64_t n = int64_t{w} * h;
      // These pixels are 4 bytes each, so rows need no padding and the bitmap can be walked as one
      // run of w * h pixels.
      if (int64_t(data.size()) / 4 < n) {
        LogNoTexture(item, "its pixels are shorter than its size needs");
        return;
      }
      pixels.resize(static_cast<size_t>(n) * 4);
      for (int64_t i = 0; i < n; ++i) {
        const uint8_t* bgra = &data[static_cast<size_t>(4 * i)];
        uint8_t* out = &pixels[static_cast<size_t>(4 * i)];
        out[0] = bgra[2], out[1] = bgra[1], out[2] = bgra[0], out[3] = bgra[3];
      }
      rgba = pixels.data();
      break;
    }
    default:
      return;  // an encoding above 9 makes nothing
  }
  // This comes before the test for missing pixels because cases 5 to 9 leave the switch with
  // `rgba` still null when a side is out of range, and the log should name the size as the cause.
  if (w <= 0 || h <= 0 || w > kMaxTextureSide || h > kMaxTextureSide) {
    LogNoTexture(item, "a side is 0 or above 65535");
    return;
  }
  if (rgba == nullptr) {
    LogNoTexture(item, "its data does not decode");
    return;
  }
  item.textureId = MakeTexture(rgba, w, h, &item.textureSlot);
  // Recorded at once, so the destructor frees the texture even if a later part of the block turns
  // out damaged. The width and height are set even when no texture could be made.
  if (item.textureId >= 0) textures_.push_back(item.textureId);
  item.width = w;
  item.height = h;
}

// ---- Collision masks

void SWFData::SetCollisionMasks(const std::vector<std::span<const uint8_t>>& blobs) {
  CSpriteZT& sprite = *owner_;
  // Old masks go first, before the early return, so a call with no blobs also serves to clear
  // them.
  if (sprite.masksBuilt) sprite.FreeRunTimeMasks();
  if (blobs.empty() || sprite.colCheck != 1) return;
  // The planes take their size from the sprite, so its width and height must be set before this
  // method is called.
  const size_t pixels = size_t(std::max(sprite.width, 0)) * size_t(std::max(sprite.height, 0));
  for (const std::span<const uint8_t> blob : blobs) {
    // The plane starts out all zero, so a blob that ends early leaves the remaining pixels clear.
    std::vector<uint8_t>& mask = sprite.runtimeMasks.emplace_back(pixels);
    size_t at = 0;
    for (const uint8_t code : blob) {
      if (at >= pixels) break;
      // The low seven bits hold the run length minus one and the top bit the value: 0x83 sets 4
      // pixels to 1, and 0x7F sets 128 pixels to 0. Runs carry on across row ends, and the last
      // one is cut at the end of the plane.
      const size_t run = std::min<size_t>((code & 0x7F) + 1, pixels - at);
      std::memset(mask.data() + at, code >> 7, run);
      at += run;
    }
  }
  sprite.masksBuilt = true;
}

// ---- The block

namespace {

void ReadIndices(BlockReader& r, std::vector<uint16_t>& out, int32_t count, int32_t per, int32_t vertex_count,
                 const char* what) {
  out.resize(size_t(count) * size_t(per));
  for (size_t i = 0; i < out.size(); ++i) {
    const int64_t at = r.pos();
    const uint32_t index = r.U32(what);
    // The unsigned comparison also catches words that would be negative as signed numbers, and
    // with no vertices every index is refused.
    if (index >= static_cast<uint32_t>(vertex_count)) r.Fail(std::string(what) + " index past its vertices", at);
    out[i] = static_cast<uint16_t>(index);
  }
}

void ReadFloats(BlockReader& r, std::vector<float>& out, int32_t pairs, const char* what) {
  out.resize(size_t(pairs) * 2);
  for (float& v : out) v = r.F32(what);
}

Matrix44 ReadMatrix(BlockReader& r, const char* what) {
  float v[6];
  // The words are in the order SWFMatrix takes them. Callers skip the three words that follow the
  // six read here.
  for (float& x : v) x = r.F32(what);
  return SWFMatrix(v[0], v[1], v[2], v[3], v[4], v[5]);
}

void ReadSet(BlockReader& r, int32_t version, const SWFSubshape& sub, SWFTriangleSet& set) {
  const int64_t head_at = r.pos();
  // The head is three words plus the array counts: 5 counts before version 5, 7 in version 5 and 9
  // from version 6 on. Counts that a version lacks stay 0, so their arrays are read as empty.
  const int32_t head_words = version < 5 ? 8 : version == 5 ? 10 : 12;
  r.Need(4 * head_words, "triangle set head");
  set.reserved = r.I32("triangle set");
  set.fillStyle = r.I32("triangle set");
  set.lineStyle = r.I32("triangle set");
  // Only the upper end is checked; a negative index is kept as it is, so users of the set must
  // test for it. The tables in `sub` must already be filled when this runs.
  if (set.fillStyle >= static_cast<int32_t>(sub.fills.size())) r.Fail("fill-style index past its table", head_at + 4);
  if (set.lineStyle >= static_cast<int32_t>(sub.lineColours.size())) {
    r.Fail("line-colour index past its table", head_at + 8);
  }
  int32_t counts[9] = {};
  for (int32_t k = 0; k < head_words - 3; ++k) {
    counts[k] = r.I32("triangle set");
    if (counts[k] < 0) r.Fail("negative triangle set count", r.pos() - 4);
  }
  // Every element is word-sized: the counts must fit what is left before anything is allocated.
  static constexpr int32_t kWords[9] = {2, 2, 3, 2, 3, 2, 2, 2, 2};
  int64_t words = 0;
  // For example, 4 fill vertices and 2 fill triangles need 4 * 2 + 2 * 3 = 14 words, or 56 bytes.
  // The sum is kept in 64 bits so that large counts cannot wrap to a small total.
  for (int32_t k = 0; k < 9; ++k) words += int64_t{counts[k]} * kWords[k];
  r.Need(4 * words, "triangle set arrays");
  const int32_t fill_verts = counts[0], line_verts = counts[3];
  // The arrays follow in the order of their counts, and each one must be read in full, reserved
  // pairs included, to leave the cursor at the next.
  ReadFloats(r, set.fillVerts, fill_verts, "fill vertices");
  set.reservedPairs.resize(size_t(counts[1]) * 2);
  for (int32_t& v : set.reservedPairs) v = r.I32("reserved pairs");
  ReadIndices(r, set.fillTris, counts[2], 3, fill_verts, "fill triangle");
  ReadFloats(r, set.lineVerts, line_verts, "line vertices");
  ReadIndices(r, set.lineTris, counts[4], 3, line_verts, "line triangle");
  ReadIndices(r, set.fillAAEdges, counts[5], 2, fill_verts, "fill fringe edge");
  const int64_t fill_offsets_at = r.pos();
  ReadFloats(r, set.fillAAOffsets, counts[6], "fill fringe offsets");
  ReadIndices(r, set.lineAAEdges, counts[7], 2, line_verts, "line fringe edge");
  const int64_t line_offsets_at = r.pos();
  ReadFloats(r, set.lineAAOffsets, counts[8], "line fringe offsets");
  // Fringe vertices are the vertices moved by their offsets: one offset per vertex, or none at all.
  if ((counts[6] != 0 || counts[5] != 0) && counts[6] != fill_verts) {
    r.Fail("fill fringe offsets are not one per vertex", fill_offsets_at);
  }
  if ((counts[8] != 0 || counts[7] != 0) && counts[8] != line_verts) {
    r.Fail("line fringe offsets are not one per vertex", line_offsets_at);
  }
}

void ReadFill(BlockReader& r, int32_t version, int32_t frame_count, const std::vector<std::unique_ptr<SWFItem>>& items,
              SWFFill& fill) {
  // A kind other than the three handled below has no further words read for it.
  fill.kind = r.I32("fill style");
  if (fill.kind == kSWFFillSolid) {
    fill.colour = r.U32("solid fill");
  } else if (fill.kind == kSWFFillGradient) {
    fill.gradientType = r.I32("gradient fill");
    if (version >= 8) {
      const int64_t at = r.pos();
      fill.frameIndex = r.I32("gradient fill");
      // -1 is allowed and means that Load builds the gradient's texture itself; other values must
      // name one of the sprite's frames.
      if (fill.frameIndex < -1 || fill.frameIndex >= frame_count) r.Fail("gradient frame index past the frames", at);
    }
    fill.matrix = ReadMatrix(r, "gradient fill");
    r.Skip(3, "gradient fill");
    const int32_t g = r.Count("gradient stop count", 8);
    fill.stops.resize(static_cast<size_t>(g));
    for (auto& [ratio, colour] : fill.stops) {
      ratio = r.I32("gradient stop");
      colour = r.U32("gradient stop");
    }
  } else if (fill.kind == kSWFFillBitmap) {
    fill.bitmapFillType = r.I32("bitmap fill");
    fill.bitmapId = r.I32("bitmap fill");
    fill.matrix = ReadMatrix(r, "bitmap fill");
    r.Skip(3, "bitmap fill");
    // The search covers only the items read before this shape, since Load adds an item to the
    // table once it is complete. The first item with the id wins, and if none matches `bitmapItem`
    // keeps its initial value.
    for (size_t k = 0; k < items.size(); ++k) {
      if (items[k]->id == fill.bitmapId) {
        fill.bitmapItem = static_cast<int32_t>(k);
        break;
      }
    }
  }
}

}  // namespace

bool SWFData::Load(std::span<const uint8_t> block, int32_t xorig, int32_t yorig, int32_t frame_count,
                   SWFLoadError* error) {
  // This is the one failure that leaves `error` unfilled.
  if (block.data() == nullptr) return false;
  BlockReader r(block);
  std::vector<std::span<const uint8_t>> masks;
  int32_t mask_width = 0, mask_height = 0;
  try {
    uint32_t tables = r.U32("JPEG-table header");
    version = 4;
    // The top bit of the first word says that a version word follows: 0x80000010 means 16 bytes of
    // tables and an explicit version. Without it the block counts as version 4. Clearing the bit
    // also makes the length fit an int32_t.
    if ((tables & 0x80000000u) != 0) {
      tables &= 0x7FFFFFFFu;
      version = r.I32("format version");
    }
    const std::span<const uint8_t> jpeg_tables = r.Bytes(tables, Pad4(tables), "JPEG tables");
    jpegTableBytes = static_cast<int32_t>(tables);

    // Eight bytes is the least an item can take, its kind and id. The other minimum sizes passed
    // to Count work the same way and bound each allocation by the bytes that are left.
    const int32_t n = r.Count("item count", 8);
    items.clear();
    items.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      auto item = std::make_unique<SWFItem>();
      item->kind = r.I32("item");
      item->id = r.I32("item");
      // Before version 8 the bitmap's data is in the block; from version 8 on the item only names
      // one of the sprite's frames.
      if (item->kind == kSWFItemBitmap && version < 8) {
        const int32_t encoding = r.I32("bitmap"), w = r.I32("bitmap"), h = r.I32("bitmap");
        const int64_t lengths_at = r.pos();
        const int32_t d = r.I32("bitmap"), a = r.I32("bitmap"), c = r.I32("bitmap");
        if (d < 0 || a < 0 || c < 0) r.Fail("negative bitmap length", lengths_at);
        const int64_t total = int64_t{d} + a + c;
        r.Need(Pad4(total), "bitmap data");
        const std::span<const uint8_t> data = r.Bytes(d, d, "bitmap data");
        const std::span<const uint8_t> alpha = r.Bytes(a, a, "bitmap alpha");
        // The three parts lie back to back and are padded once, as a whole. With d = 5, a = 0 and
        // c = 4 the total of 9 pads to 12, so this last read returns 4 bytes and moves on by 7.
        const std::span<const uint8_t> colours = r.Bytes(c, Pad4(total) - d - a, "bitmap colour table");
        DecodeBitmap(jpeg_tables, *item, encoding, w, h, data, alpha, colours);
      } else if (item->kind == kSWFItemBitmap) {
        r.Skip(3, "bitmap");
        const int64_t at = r.pos();
        item->frameIndex = r.I32("bitmap frame index");
        if (item->frameIndex < 0 || item->frameIndex >= frame_count) r.Fail("bitmap frame index past the frames", at);
      } else if (item->kind == kSWFItemShape) {
        for (float& b : item->bounds) b = r.F32("shape bounds");
        const int32_t s = r.Count("subshape count", 12);
        item->subshapes.resize(static_cast<size_t>(s));
        for (SWFSubshape& sub : item->subshapes) {
          const int32_t f = r.Count("fill-style count", 4);
          const int32_t lc = r.Count("line-colour count", 4);
          const int32_t t = r.Count("triangle set count", 32);
          sub.fills.resize(static_cast<size_t>(f));
          // Fills and line colours are read before the sets because ReadSet checks its style
          // indices against both tables.
          for (SWFFill& fill : sub.fills) ReadFill(r, version, frame_count, items, fill);
          sub.lineColours.resize(static_cast<size_t>(lc));
          for (uint32_t& colour : sub.lineColours) colour = r.U32("line colour");
          sub.sets.resize(static_cast<size_t>(t));
          for (SWFTriangleSet& set : sub.sets) ReadSet(r, version, sub, set);
          // Textures are built only after the whole subshape has been read, so damage in its sets
          // is found before any are made for it.
          for (SWFFill& fill : sub.fills) {
            if (fill.kind == kSWFFillGradient && fill.frameIndex == -1) {
              fill.BuildGradientTexture();
              if (fill.textureId >= 0) textures_.push_back(fill.textureId);
            }
          }
        }
      }
      items.push_back(std::move(item));
    }

    // Built apart and handed to `timeline` once all frames are read, so damage in the frames
    // leaves that member as it was.
    auto line = std::make_unique<SWFTimeline>();
    line->reserved = r.I32("timeline head");
    const int32_t fc = r.Count("frame count", 20);
    const int64_t bounds_at = r.pos();
    for (float& b : line->bounds) b = r.F32("timeline head") * 0.05f;
    // They become the sprite's size and box as whole numbers.
    for (const float b : line->bounds) {
      // Written as a negated comparison so that a NaN fails too. The limit is the largest float
      // below 2^31, which keeps the later casts to int32_t defined.
      if (!(std::fabs(b) < 2147483520.0f)) r.Fail("timeline bounds outside the integers", bounds_at);
    }
    const int32_t mc = r.Count("mask count", 4);
    const int64_t size_at = r.pos();
    mask_width = r.I32("timeline head");
    mask_height = r.I32("timeline head");
    if (mask_width < 0 || mask_height < 0) r.Fail("negative mask size", size_at);
    // Masks are whole width x height byte planes: a few bytes of runs can ask for any size, so the planes
    // are held to texture sides and 256 MiB in all.
    if (mc > 0 && (mask_width > kMaxTextureSide || mask_height > kMaxTextureSide ||
                   int64_t{mask_width} * mask_height * mc > (int64_t{1} << 28))) {
      // The planes may add up to exactly the limit: 16 masks of 4096 x 4096 pass, and 17 do not.
      r.Fail("masks too large", size_at);
    }
    line->frames.resize(static_cast<size_t>(fc));
    for (SWFFrame& frame : line->frames) {
      // An object is 25 words: 4 for type, item and depths, 8 for colours, 4 for bounds, and 9 for
      // the matrix with its skipped words. Change this size together with the reads below.
      const int32_t o = r.Count("display object count", 100);
      for (float& b : frame.bounds) b = r.F32("frame bounds") * 0.05f;
      frame.objects.resize(static_cast<size_t>(o));
      for (SWFDisplayObject& object : frame.objects) {
        object.type = r.I32("display object");
        const int64_t item_at = r.pos();
        object.itemIndex = r.I32("display object");
        // Type 0 may carry any item index, so the index must not be used without looking at the
        // type first.
        if (object.type != 0 && (object.itemIndex < 0 || object.itemIndex >= n)) {
          r.Fail("display object item index past the items", item_at);
        }
        object.depth = r.I32("display object");
        object.clipDepth = r.I32("display object");
        int32_t mul[4], add[4];  // stored blue, green, red, alpha
        for (int32_t& v : mul) v = r.I32("display object");
        for (int32_t& v : add) v = r.I32("display object");
        object.colourMul[0] = mul[2], object.colourMul[1] = mul[1], object.colourMul[2] = mul[0];
        object.colourMul[3] = mul[3];
        object.colourAdd[0] = add[2], object.colourAdd[1] = add[1], object.colourAdd[2] = add[0];
        object.colourAdd[3] = add[3];
        std::copy(std::begin(object.colourAdd), std::end(object.colourAdd), std::begin(object.fringeColourAdd));
        object.fringeColourAdd[0] = 0;
        for (float& b : object.bounds) b = r.F32("display object") * 0.05f;
        object.matrix = ReadMatrix(r, "display object");
        r.Skip(3, "display object");
      }
    }
    timeline = std::move(line);
    for (int32_t k = 0; k < mc; ++k) {
      const int32_t len = r.Count("mask length", 1);
      // These are views into the block, which must stay alive until SetCollisionMasks has expanded
      // them.
      masks.push_back(r.Bytes(len, Pad4(len), "mask"));
    }
  } catch (SWFLoadError& e) {
    // The sprite itself is written only after this point, so damage leaves its size, box and masks
    // unchanged. This object may still hold the items and textures read so far.
    if (error != nullptr) *error = std::move(e);
    return false;
  }

  CSpriteZT& sprite = *owner_;
  // Bounds are ordered left, right, top, bottom, so entries 1 and 3 give the size. When there are
  // masks their own size is used instead, because the planes are laid out by it.
  if (masks.empty()) {
    sprite.width = static_cast<int32_t>(timeline->bounds[1]);
    sprite.height = static_cast<int32_t>(timeline->bounds[3]);
  } else {
    sprite.width = mask_width;
    sprite.height = mask_height;
  }
  // Must follow the size assignments above, which decide how large each plane is.
  SetCollisionMasks(masks);
  // With any other `colCheck` the sprite keeps its own box and origin.
  if (sprite.colCheck == 1) {
    sprite.bBoxLeft = std::trunc(timeline->bounds[0]);
    sprite.bBoxTop = std::trunc(timeline->bounds[2]);
    sprite.bBoxRight = std::trunc(timeline->bounds[1]);
    sprite.bBoxBottom = std::trunc(timeline->bounds[3]);
    sprite.xOrig = xorig;
    sprite.yOrig = yorig;
  }
  sprite.frameCount = static_cast<int32_t>(timeline->frames.size());
  sprite.transparent = 1;
  return true;
}

std::array<float, 4> SWFData::FrameRect(int32_t frame) const {
  if (timeline == nullptr) return {0, 0, 0, 0};
  const float* b = timeline->bounds;
  // Frame 0, negative frames and frames past the end all get the bounds of the whole timeline.
  if (frame > 0 && static_cast<size_t>(frame) < timeline->frames.size()) b = timeline->frames[size_t(frame)].bounds;
  // Reordered from the stored left, right, top, bottom to left, top, right, bottom.
  return {b[0], b[2], b[1], b[3]};
}

bool LoadVectorSprite(CSpriteZT& sprite, std::span<const uint8_t> block, SWFLoadError* error) {
  auto data = std::make_shared<SWFData>(&sprite, true);
  // The count passed is that of the sprite's own frames, which the block's frame indices refer to;
  // it is separate from the timeline's frame count that Load stores in the sprite.
  const bool ok = data->Load(block, sprite.xOrig, sprite.yOrig, static_cast<int32_t>(sprite.frames.size()), error);
  // Attached even when the load failed, so callers must go by the returned value and not by
  // whether `swfData` is set.
  sprite.swfData = std::move(data);
  return ok;
}

}  // namespace zt

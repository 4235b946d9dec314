// The texture factory: every slot and texture of the table is made here, from raw pixels, encoded images,
// another texture or only a size. CPU images are shrunk by the global texture scale; nothing is uploaded.
#include <algorithm>
#include <bit>
#include <cstring>

#include "core/log.h"
#include "gfx/gfx_world.h"
#include "gfx/texture_copies.h"
#include "gfx/texture_table.h"
#include "images/image_codecs.h"
#include "sandbox/file_sources.h"

namespace zt {
namespace {

// Turns pixels or encoded bytes into a Texture that holds a CPU image, and enters it in the
// texture table with a slot. Encoded input goes through sniff, header check and decode first, and
// all paths that have an image then shrink its texels to the global scale. Texture and slot keep
// the full size, with the scale in the slot. The Create methods return the id, or -1 when nothing
// was registered. Two Make functions stop before the table, so that the load manager can install
// the texture into a slot that already exists.
log::Logger& Log() { return *log::GetDefaultLogger(); }

// Each byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int. Bytes 00 00 04 00 give 1024.
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The decoder the first bytes name, or Unknown.
ImageFileKind SniffImage(const uint8_t* data, size_t size) {
  // The four-byte minimum covers the longest comparison below, so none of them reads past the
  // data.
  if (data == nullptr || size < 4) return ImageFileKind::Unknown;
  if (std::memcmp(data, "GIF8", 4) == 0) return ImageFileKind::GIF;
  if (std::memcmp(data, "qoif", 4) == 0 || std::memcmp(data, "qoz2", 4) == 0) return ImageFileKind::QOI;
  // Half of the eight-byte PNG signature is enough to choose the decoder; damage in the rest is
  // left for the decoder to report.
  if (data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0) return ImageFileKind::PNG;
  if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFileKind::JPEG;
  return ImageFileKind::Unknown;
}

// False for a PNG or QOI header that claims a side above the 16-bit sizes slots keep: refused before it is
// decoded. Other kinds cannot name such sizes. A PNG's sizes are in its first chunk when that is IHDR; after
// anything else the decoder says what is wrong.
bool HeaderSizeFits(ImageFileKind kind, const uint8_t* data, size_t size) {
  uint32_t w = 0, h = 0;
  // A PNG has 8 signature bytes, then 4 of chunk length and 4 of chunk type, so the type is at 12,
  // width at 16 and height at 20. The 24-byte minimum covers the last byte of the height.
  if (kind == ImageFileKind::PNG && size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
    w = BigEndian32(data + 16);
    h = BigEndian32(data + 20);
  } else if (kind == ImageFileKind::QOI && size >= 12 && std::memcmp(data, "qoif", 4) == 0) {
    w = BigEndian32(data + 4);
    h = BigEndian32(data + 8);
  }
  // The comparison is unsigned, so a claimed side of 0xFFFFFFFF counts as huge and not as -1. When
  // no header was read both sides are still 0 and the image passes on to the decoder.
  return w <= static_cast<uint32_t>(kMaxTextureSide) && h <= static_cast<uint32_t>(kMaxTextureSide);
}

// What the failure lines call the image: the file it came from when there is one, else the texture id.
std::string Subject(int32_t id, std::string_view file) {
  return file.empty() ? "Texture " + std::to_string(id) : "Image file '" + std::string(file) + "'";
}

// Decodes a payload of the expected kind (Unknown: any the sniffer names); null, logged, when it does not.
std::shared_ptr<VexaImage> Decode(int32_t id, const uint8_t* data, size_t size, ImageFileKind expected,
                                  std::string_view file = {}) {
  const ImageFileKind kind = SniffImage(data, size);
  // An unknown kind is refused even when the caller accepts any; otherwise the kind must equal the
  // expected one, so a JPEG given to CreateFromPNG fails here before any decoding.
  if (kind == ImageFileKind::Unknown || (expected != ImageFileKind::Unknown && kind != expected)) {
    Log().Log(log::Level::Error, "{}: the data is not a recognised image\n", Subject(id, file));
    return nullptr;
  }
  if (!HeaderSizeFits(kind, data, size)) {
    Log().Log(log::Level::Error, "{}: the image is larger than {} texels on a side\n", Subject(id, file), kMaxTextureSide);
    return nullptr;
  }
  std::string failure;
  std::shared_ptr<VexaImage> image = DecodeImage(data, size, &failure);
  if (image == nullptr) {
    Log().Log(log::Level::Error, "{}: the image does not decode ({})\n", Subject(id, file), failure);
    return nullptr;
  }
  // The decoded size is checked as well, because the header check passes over JPEG, GIF, "qoz2"
  // data and a PNG whose first chunk is not IHDR.
  if (image->width() > kMaxTextureSide || image->height() > kMaxTextureSide) {
    Log().Log(log::Level::Error, "{}: the image is larger than {} texels on a side\n", Subject(id, file), kMaxTextureSide);
    return nullptr;
  }
  return image;
}

// Of the creation flags only the marked bit is carried over. The size is the full one, even when
// the image that joins the texture is shrunk.
std::unique_ptr<Texture> NewTexture(uint32_t flags, int32_t format, int32_t width, int32_t height) {
  auto texture = std::make_unique<Texture>();
  if ((flags & kTextureCreateMarked) != 0) texture->flags |= kTextureMarked;
  texture->format = static_cast<uint8_t>(format);
  texture->width = width;
  texture->height = height;
  return texture;
}

// The size is in unshrunk texels, and scale records the divisor used for the CPU image. Callers
// that shrink nothing pass 1.
TextureSlot SlotOfSize(int32_t width, int32_t height, int32_t scale) {
  TextureSlot slot;
  slot.SetSize(width, height);
  slot.scale = scale;
  return slot;
}

// Registers an image texture: shrunk by the global scale, the slot at the full size.
int32_t RegisterImage(int32_t id, std::shared_ptr<VexaImage> image, uint32_t flags, int32_t format,
                      const uint8_t* source, int32_t source_size) {
  // Read once, so that the shrink and the scale noted in the slot agree.
  const int32_t scale = GetTextureGlobalScale();
  // Takes the size while the image pointer is still held; the move below empties it.
  std::unique_ptr<Texture> texture = NewTexture(flags, format, image->width(), image->height());
  DownscaleInPlace(*image, scale);
  texture->image = std::move(image);
  texture->source_data = source;
  texture->source_size = source_size;
  // Built before the insert, because the texture's size can no longer be read once its pointer has
  // been moved away.
  const TextureSlot slot = SlotOfSize(texture->width, texture->height, scale);
  TextureTable_Insert(id, slot, std::move(texture));
  return id;
}

// On success the texture's source_data is the caller's own pointer, not a copy, so a caller that
// frees its bytes has to clear that field, as CreateFromFile does. On failure the table is left
// untouched and -1 comes back.
int32_t RegisterDecoded(int32_t id, const uint8_t* data, size_t size, uint32_t flags, ImageFileKind expected,
                        std::string_view file = {}) {
  std::shared_ptr<VexaImage> image = Decode(id, data, size, expected, file);
  if (image == nullptr) return -1;
  return RegisterImage(id, std::move(image), flags, kTextureFormatRGBA8, data,
                       static_cast<int32_t>(std::min<size_t>(size, INT32_MAX)));
}

// A single texel stays as it is at any global scale, since halving needs at least 2 texels on both
// sides. The null source with size -1 means there are no encoded bytes behind it.
int32_t CreateSolid(const uint8_t (&texel)[4]) {
  return RegisterImage(NewRuntimeTextureId(), VexaImage::FromPixels(texel, 1, 1), 0, kTextureFormatRGBA8, nullptr, -1);
}

}  // namespace

// Never returns 0, and a scale below 1 counts as 1: side 1000 at scale 4 gives 250, side 3 at
// scale 4 gives 1.
int32_t ScaledSide(int32_t side, int32_t scale) { return std::max(1, side / std::max(1, scale)); }

int32_t GetTextureGlobalScale() { return GetGfxWorld().textures.global_scale; }

// Anything but a positive power of two is ignored and the old scale stays: 4 is taken, 3 and 0 are
// not. The sign test is needed because INT32_MIN, seen as unsigned, also has a single bit.
void SetTextureGlobalScale(int32_t scale) {
  if (scale > 0 && std::has_single_bit(static_cast<uint32_t>(scale))) GetGfxWorld().textures.global_scale = scale;
}

// Halves both sides once for each factor of two in scale, averaging 2 x 2 texels, and stops early
// when a side gets too short. The result is packed at the start of the same buffer, while the
// image object still reports its old size. An 8 x 8 image at scale 4 becomes 4 x 4, then 2 x 2.
void DownscaleInPlace(VexaImage& image, int32_t scale) {
  int32_t w = image.width(), h = image.height();
  uint8_t* pixels = image.pixels();
  if (pixels == nullptr) return;
  int32_t row_stride = w;  // the first halving reads rows of the full image's stride
  while (scale >= 2 && w >= 2 && h >= 2) {
    const int32_t nw = w / 2, nh = h / 2;
    // Steps are 16.16 fixed point. Width 5 halves to 2 with a step of 2.5, so the columns read
    // start at 0 and 2, and the last column is dropped.
    const int64_t x_step = (int64_t{w} * 65536) / nw, y_step = (int64_t{h} * 65536) / nh;
    // Reading stays ahead of writing: destination texel (c, r) lies at or before source texel (2c, 2r).
    for (int32_t r = 0; r < nh; ++r) {
      const int32_t sy = static_cast<int32_t>((r * y_step) >> 16);
      const int32_t sy1 = std::min(sy + 1, h - 1);
      for (int32_t c = 0; c < nw; ++c) {
        const int32_t sx = static_cast<int32_t>((c * x_step) >> 16);
        const int32_t sx1 = std::min(sx + 1, w - 1);
        const uint8_t* t[4] = {pixels + (int64_t{sy} * row_stride + sx) * 4, pixels + (int64_t{sy} * row_stride + sx1) * 4,
                               pixels + (int64_t{sy1} * row_stride + sx) * 4,
                               pixels + (int64_t{sy1} * row_stride + sx1) * 4};
        uint8_t* out = pixels + (int64_t{r} * nw + c) * 4;
        // The sum is an int, at most 1020, so it cannot wrap; the division rounds down. Each
        // channel is read from all four texels before it is written, which matters where out is
        // also one of them.
        for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>((t[0][k] + t[1][k] + t[2][k] + t[3][k]) / 4);
      }
    }
    // The pass wrote its rows back to back, so the next one must step by the new width.
    row_stride = nw;
    // Tests the values from before this pass: another halving needs a factor of 2 left in scale
    // and new sides of at least 2. A 3 x 8 image at scale 4 therefore stops at 1 x 4.
    if (!(scale >= 4 && w >= 4 && h >= 4)) break;
    scale /= 2;
    w = nw;
    h = nh;
  }
}

// Makes the texture without a slot or table entry; the caller sets its id and installs it. The
// texels are shrunk in place, so other holders of the shared image see the change.
std::unique_ptr<Texture> MakeTextureFromImage(std::shared_ptr<VexaImage> image, int32_t id) {
  if (image == nullptr) return nullptr;
  if (image->width() > kMaxTextureSide || image->height() > kMaxTextureSide) {
    Log().Log(log::Level::Error, "Texture {}: the image is larger than {} texels on a side\n", id, kMaxTextureSide);
    return nullptr;
  }
  std::unique_ptr<Texture> texture = NewTexture(0, kTextureFormatRGBA8, image->width(), image->height());
  DownscaleInPlace(*image, GetTextureGlobalScale());
  texture->image = std::move(image);
  return texture;
}

std::unique_ptr<Texture> MakeTextureFromEncoded(const uint8_t* data, size_t size, int32_t id) {
  std::shared_ptr<VexaImage> image = Decode(id, data, size, ImageFileKind::Unknown);
  if (image == nullptr) return nullptr;
  std::unique_ptr<Texture> texture = MakeTextureFromImage(std::move(image), id);
  if (texture == nullptr) return nullptr;
  // Borrowed from the caller. The load manager frees the file's bytes after this call and nulls
  // the pointer before it installs the texture.
  texture->source_data = data;
  texture->source_size = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
  return texture;
}

int32_t TextureFactory::CreateFromPixels(int32_t id, int32_t width, int32_t height, const uint8_t* data, size_t size,
                                         uint32_t flags, int32_t format) {
  // The byte count alone decides how data is read: exactly width * height * bytes per texel means
  // raw pixels, anything else must be a PNG. At 4 bytes per texel a 2 x 2 texture takes 16 bytes
  // as raw, while 15 or 17 go to the decoder.
  const int64_t raw_size = int64_t{std::max(width, 0)} * std::max(height, 0) * BytesPerTexelOfTextureFormat(format);
  if (width > 0 && height > 0 && static_cast<int64_t>(size) == raw_size) {
    if (width > kMaxTextureSide || height > kMaxTextureSide) {
      Log().Log(log::Level::Error, "Texture {}: {} x {} is larger than {} texels on a side\n", id, width, height,
                kMaxTextureSide);
      return -1;
    }
    // The CPU image is RGBA; a format of fewer bytes per texel fills only the start of it.
    auto image = std::make_shared<VexaImage>(width, height);
    // The smaller of the two sizes bounds the copy, so a format wider than RGBA cannot write past
    // the image.
    std::memcpy(image->pixels(), data, std::min(size, image->byte_size()));
    return RegisterImage(id, std::move(image), flags, format, nullptr, -1);
  }
  return RegisterDecoded(id, data, size, flags, ImageFileKind::PNG);
}

// Takes the image over without copying it: its pixels are shrunk in place, also for a caller that
// keeps a reference. A null or empty image gives -1 without a log line.
int32_t TextureFactory::CreateFromImage(int32_t id, std::shared_ptr<VexaImage> image, uint32_t flags) {
  if (image == nullptr || image->width() <= 0 || image->height() <= 0) return -1;
  if (image->width() > kMaxTextureSide || image->height() > kMaxTextureSide) {
    Log().Log(log::Level::Error, "Texture {}: {} x {} is larger than {} texels on a side\n", id, image->width(),
              image->height(), kMaxTextureSide);
    return -1;
  }
  return RegisterImage(id, std::move(image), flags, kTextureFormatRGBA8, nullptr, -1);
}

int32_t TextureFactory::CreateBlank(int32_t id, int32_t width, int32_t height, uint32_t flags, int32_t format) {
  // A size of zero or less is not a failure here: the id gets a slot without a texture, and flags
  // and format go unused.
  if (width <= 0 || height <= 0) return CreateEmptySlot(id);
  if (width > kMaxTextureSide || height > kMaxTextureSide) {
    Log().Log(log::Level::Error, "Texture {}: {} x {} is larger than {} texels on a side\n", id, width, height,
              kMaxTextureSide);
    return -1;
  }
  return RegisterImage(id, std::make_shared<VexaImage>(width, height), flags, format, nullptr, -1);
}

int32_t TextureFactory::CreateFromPNG(int32_t id, const uint8_t* data, size_t size, uint32_t flags) {
  return RegisterDecoded(id, data, size, flags, ImageFileKind::PNG);
}

int32_t TextureFactory::CreateFromQOI(int32_t id, const uint8_t* data, size_t size, uint32_t flags) {
  return RegisterDecoded(id, data, size, flags, ImageFileKind::QOI);
}

int32_t TextureFactory::CreateFromFile(int32_t id, std::string_view path, uint32_t flags) {
  uint32_t size = 0;
  platform::FileBlock bytes = ReadFileFromSources(path, &size);
  if (bytes == nullptr) return -1;
  // The bytes go when the texture is made; the texture keeps no pointer into them.
  const int32_t made = RegisterDecoded(id, bytes.get(), size, flags, ImageFileKind::Unknown, path);
  // The table owns the texture by now, so it is reached through its id. Only the pointer is
  // cleared; source_size keeps the file's length.
  if (made != -1) Texture_Find(made)->texture->source_data = nullptr;
  return made;
}

int32_t TextureFactory::CreateFromEncoded(int32_t id, const uint8_t* data, size_t size, uint32_t flags) {
  return RegisterDecoded(id, data, size, flags, ImageFileKind::Unknown);
}

int32_t TextureFactory::CreateCopy(int32_t new_id, int32_t source_id, uint32_t flags, int32_t format) {
  TextureSlot* source = Texture_Acquire(source_id);
  if (source == nullptr || source->texture == nullptr) return -1;
  const Texture& from = *source->texture;
  if (from.width <= 0 || from.height <= 0) return -1;
  // Sized by the source's own format, since that is what the read returns; the format argument
  // only labels the new texture.
  const size_t bytes = static_cast<size_t>(from.width) * static_cast<size_t>(from.height) *
                       static_cast<size_t>(BytesPerTexelOfTextureFormat(from.format));
  // make_unique zeroes the block, so texels that the read leaves unwritten are copied as zeros.
  auto block = std::make_unique<uint8_t[]>(bytes);
  Render_ReadPixels(from.id, block.get(), 0, 0, from.width, from.height);
  auto image = std::make_shared<VexaImage>(from.width, from.height);
  std::memcpy(image->pixels(), block.get(), std::min(bytes, image->byte_size()));
  return RegisterImage(new_id, std::move(image), flags, format, nullptr, -1);
}

// The id becomes known to the table with a null texture, so lookups must check the slot's texture
// and not just the slot.
int32_t TextureFactory::CreateEmptySlot(int32_t id) {
  TextureTable_Insert(id, SlotOfSize(1, 1, 1), nullptr);
  return id;
}

// Records the page's size ahead of its pixels. When the load manager installs the texture it
// overwrites both size and scale with the real ones.
int32_t TextureFactory::CreateDeferredPage(int32_t id, int32_t width, int32_t height, int32_t marked) {
  TextureSlot slot = SlotOfSize(width, height, 1);
  slot.marked = marked;
  TextureTable_Insert(id, slot, nullptr);
  return id;
}

int32_t TextureFactory::CreateWhite() {
  static constexpr uint8_t kWhite[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  return CreateSolid(kWhite);
}

int32_t TextureFactory::CreateFlatNormal() {
  // With the usual mapping of 0..255 to -1..1, 0x7F is just below 0 and 0xFF is 1, so the normal
  // points straight out of the surface.
  static constexpr uint8_t kFlatNormal[4] = {0x7F, 0x7F, 0xFF, 0xFF};
  return CreateSolid(kFlatNormal);
}

int32_t TextureFactory::CreateTarget(int32_t width, int32_t height, bool gpu_only, uint32_t, int32_t format,
                                     int32_t id) {
  // A negative id asks for a fresh runtime id; any other is used as given.
  if (id < 0) id = NewRuntimeTextureId();
  // Colour targets that are not GPU-only first try to get a CPU image of zeroed texels. The block
  // has exactly the raw size, so for positive sides CreateFromPixels does not take it for a PNG.
  if (!gpu_only && format != kTextureFormatDepth && format != kTextureFormatDepthStencil) {
    const size_t bytes = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) *
                         static_cast<size_t>(BytesPerTexelOfTextureFormat(format));
    auto block = std::make_unique<uint8_t[]>(bytes);
    if (CreateFromPixels(id, width, height, block.get(), bytes, 0, format) != -1) return id;
  }
  // Reached by GPU-only and depth targets, and when the CPU image could not be made: the texture
  // has a size and format but no image, and scale 1 because nothing was shrunk.
  std::unique_ptr<Texture> texture = NewTexture(0, format, width, height);
  TextureTable_Insert(id, SlotOfSize(width, height, 1), std::move(texture));
  return id;
}

}  // namespace zt

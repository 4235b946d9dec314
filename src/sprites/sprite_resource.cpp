// The sprite resource: the sprite table, frame lookups, the bounding-box and radius rule, frame images, and
// the SPRT record reader.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "archive/registries.h"
#include "archive/texture_chunks.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "core/script_object.h"
#include "gfx/texture_table.h"
#include "script/registry.h"
#include "script/vm.h"
#include "sprites/sprite_internal.h"
#include "sprites/skeletal_sprites.h"
#include "sprites/sprites.h"
#include "sprites/sprites_world.h"
#include "sprites/vector_sprite.h"

namespace zt {

SpritesWorld& GetSpritesWorld() { return GetWorld<SpritesWorld>(); }
void MakeSpritesWorld() { GetSpritesWorld(); }

namespace {

// An SPRT record opens with words 0 to 20, four bytes apiece, so the data that depends on the
// sprite type starts 84 bytes after the record's base.
constexpr int32_t kHeadWords = 21;

// From the texture's CPU image while it has one, else from its GPU copy (run-time textures free their CPU
// images once uploaded).
std::shared_ptr<VexaImage> ReadFromTexture(int32_t texture, int32_t x, int32_t y, int32_t w, int32_t h) {
  // A negative id skips the lookup and ends as a null image, like an id whose slot holds no
  // texture.
  const TextureSlot* slot = texture < 0 ? nullptr : Texture_Find(texture);
  const Texture* own = slot != nullptr ? slot->own() : nullptr;
  if (own == nullptr || w <= 0 || h <= 0) return nullptr;
  ByteBlock pixels = ReadTexturePixels(texture, x, y, w, h);
  if (pixels == nullptr) return nullptr;
  // The pixel block is moved into the image, so the image owns it from here on.
  return std::make_shared<VexaImage>(std::move(pixels), w, h);
}

// The remainder in C++ keeps the sign of the dividend, hence the second step: index -1 with n 4
// gives -1, then 3, and index 9 gives 1. The divisor must be positive, which the callers make sure
// of by testing frameCount first.
int32_t Wrap(int64_t index, int32_t n) { return static_cast<int32_t>(((index % n) + n) % n); }

}  // namespace

// ---- Archive checks shared by the readers

std::vector<std::pair<int64_t, int64_t>> TpagRanges(const WADFile& wad) {
  std::vector<std::pair<int64_t, int64_t>> ranges;
  WadChunkWalker walker(wad.image());
  WadChunk chunk;
  while (walker.Next(&chunk)) {
    // The end is summed in 64 bits, so a start and size near the int32 limit cannot wrap to a
    // small number and spoil the range test in TpagEntryAt.
    if (chunk.id == WadChunkId("TPAG")) ranges.emplace_back(chunk.payload, int64_t{chunk.payload} + chunk.size);
  }
  return ranges;
}

// Turns an archive offset into a pointer, provided the whole entry lies inside one TPAG payload;
// an entry that starts inside but runs past the end is refused too. The refusal names field_pos,
// the place of the word that held the offset, rather than the place it points to. No value is
// returned after Refuse, so the function counts on Refuse not coming back.
const uint8_t* TpagEntryAt(const WADFile& wad, const std::vector<std::pair<int64_t, int64_t>>& ranges,
                           int32_t entry, int64_t field_pos, std::string_view what) {
  for (const auto& [begin, end] : ranges) {
    if (entry >= begin && int64_t{entry} + kTexturePageEntrySize <= end) return wad.image().bytes().data() + entry;
  }
  wad.Refuse(what, field_pos);
}

// ---- Sprite resource

CSpriteZT::~CSpriteZT() { ReleaseFrames(); }

// The prototype is attached while the object is still extensible; closing it comes last, after
// which scripts cannot add properties of their own.
QXObjectBase* CSpriteZT::MakeScriptWrapper() {
  QXObjectBase* wrapper = NewPlainObject();
  wrapper->SetPrototype(EnsurePrototypeObject("[[SpriteResource]]"));
  wrapper->PreventExtensions();
  return wrapper;
}

CSpriteZT* FindSprite(int32_t index) {
  // Tested before the cast, which would turn -1 into 4294967295.
  if (index < 0) return nullptr;
  return static_cast<CSpriteZT*>(CSpriteZT::Table().Get(static_cast<uint32_t>(index)));
}

// Replaces the way BuildFrameImages fetches pixels. A null function brings back ReadFromTexture.
void SetTextureReadBack(TextureReadBack read_back) { GetSpritesWorld().read_back = read_back; }

// Frame numbers wrap in both directions: with 4 frames, 5 means frame 1 and -1 means frame 3. Null
// stands for a vector sprite, a sprite without frames, or a frame stored without an entry.
const uint8_t* CSpriteZT::GetTexturePageEntry(int32_t frame) const {
  if (spriteType == 1 || frames.empty() || frameCount <= 0) return nullptr;
  const int32_t k = Wrap(frame, frameCount);
  // The list of entries and frameCount are separate fields, so the wrapped number is still tested
  // against the list.
  return static_cast<size_t>(k) < frames.size() ? frames[static_cast<size_t>(k)] : nullptr;
}

// Frames read from the archive and frames made by NewFrameEntry keep their texture in the same
// page_key field, so one read serves both. The fallback to ownedTextures uses the frame number as
// given, without wrapping, and -1 means that neither source has a texture.
int32_t CSpriteZT::GetFrameTexture(int32_t frame) const {
  if (spriteType != 1 && frameCount > 0 && !frames.empty()) {
    const int32_t k = Wrap(frame, frameCount);
    if (static_cast<size_t>(k) < frames.size() && frames[static_cast<size_t>(k)] != nullptr) {
      return static_cast<int32_t>(ReadTexturePageEntry(frames[static_cast<size_t>(k)]).page_key);
    }
  }
  if (frame >= 0 && static_cast<size_t>(frame) < ownedTextures.size()) {
    return ownedTextures[static_cast<size_t>(frame)];
  }
  return -1;
}

// The fraction is cut toward zero before wrapping. With 4 frames, 2.7 gives 2, -0.5 gives 0 and
// -1.5 gives -1, which wraps to 3. The clamp stops at 9.0e18 because that lies just inside the
// int64 range of about 9.22e18.
int32_t CSpriteZT::WrapFrameIndex(float image_index) const {
  if (frameCount <= 0) return 0;
  // NaN counts as frame 0 and indices past the int64 range as its ends: converting them is undefined.
  const double whole = std::isnan(image_index) ? 0.0 : std::clamp(std::trunc(double{image_index}), -9.0e18, 9.0e18);
  return Wrap(static_cast<int64_t>(whole), frameCount);
}

// The distance from the origin to the farthest corner of the frame, rounded up, so a circle of
// this radius around the origin covers the frame at any rotation. A 32 by 32 frame with its origin
// at 16, 16 has all corners at the root of 512, about 22.6, and gets 23. The result depends on
// size and origin, so whoever changes either must compute it again.
int32_t CSpriteZT::CullRadius(int32_t w, int32_t h, int32_t ox, int32_t oy) {
  // Squares in double: a damaged record's size minus origin reaches 2^32, whose square overflows int64. The
  // radius saturates at the int32 maximum.
  const auto corner = [](int64_t a, int64_t b) {
    const float squares = static_cast<float>(static_cast<double>(a) * static_cast<double>(a)) +
                          static_cast<float>(static_cast<double>(b) * static_cast<double>(b));
    const double radius = std::ceil(std::sqrt(squares));
    return static_cast<int32_t>(std::min(radius, 2147483647.0));
  };
  // Widened before subtracting: a width of 2147483647 with an origin of -2147483648 would overflow
  // int32.
  const int64_t right = int64_t{w} - ox, bottom = int64_t{h} - oy;
  return std::max({corner(ox, oy), corner(right, oy), corner(ox, bottom), corner(right, bottom)});
}

// Unlike the lookups above, this one does not wrap: a frame number out of range gives an all-zero
// rectangle, as does a frame with no data.
std::array<float, 4> CSpriteZT::GetFrameRect(int32_t frame) const {
  if (frame < 0 || frame >= frameCount) return {0, 0, 0, 0};
  if (spriteType == 1) return swfData != nullptr ? swfData->FrameRect(frame) : std::array<float, 4>{0, 0, 0, 0};
  const auto k = static_cast<size_t>(frame);
  if (frames.empty()) {
    return k < frameImages.size() && frameImages[k] != nullptr ? frameImages[k]->GetOpaqueBounds()
                                                               : std::array<float, 4>{0, 0, 0, 0};
  }
  if (k >= frames.size() || frames[k] == nullptr) return {0, 0, 0, 0};
  // The rectangle is where the trimmed pixels sit in the untrimmed frame, with right and bottom
  // one past the last pixel: an offset of 3 and a width of 10 give 3 to 13.
  const TexturePageEntryRecord e = ReadTexturePageEntry(frames[k]);
  return {static_cast<float>(e.xOffset), static_cast<float>(e.yOffset), static_cast<float>(e.xOffset + e.w),
          static_cast<float>(e.yOffset + e.h)};
}

// The result is -1 when the sprite has no skeleton data or the animation number is out of range,
// so a caller can tell that apart from an animation of length 0.
float CSpriteZT::GetSkeletonAnimationLength(int32_t animation) const {
  const skeleton::SkeletonData* data = skeleton != nullptr ? skeleton->skeletonData.get() : nullptr;
  if (data == nullptr || animation < 0 || static_cast<size_t>(animation) >= data->animations.size()) return -1.0f;
  return data->animations[static_cast<size_t>(animation)].duration;
}

void CSpriteZT::SetBBoxMode(int32_t mode) {
  // The cast makes a negative mode a huge number, so one comparison leaves 0, 1 and 2. Setting the
  // current mode again returns before the bounds are worked out.
  if (static_cast<uint32_t>(mode) > 2 || mode == bBoxMode) return;
  // Stored first, because the recomputation below chooses its rule by this field.
  bBoxMode = mode;
  RecomputeBoundsAndRadius();
}

// Mode 2 keeps the stored box, mode 1 takes the full frame, and mode 0 takes the union of the
// frames' opaque bounds. The radius does not depend on the mode and is refreshed before any
// return.
void CSpriteZT::RecomputeBoundsAndRadius() {
  cullRadius = CullRadius(width, height, xOrig, yOrig);
  if (bBoxMode == 2) return;
  // In mode 0 an untransparent sprite gets the full box here merely as a starting value: it stands
  // if no frame images can be built, and the opaque bounds replace it otherwise.
  if (bBoxMode == 1 || transparent == 0) {
    if (frameCount == 0) {
      bBoxLeft = bBoxTop = bBoxRight = bBoxBottom = 0;
    } else {
      bBoxLeft = 0;
      bBoxTop = 0;
      // The edges are inclusive: a frame 32 wide and 16 high gets 0, 0, 31, 15.
      bBoxRight = static_cast<float>(width - 1);
      bBoxBottom = static_cast<float>(height - 1);
    }
  }
  // Vector bounds come from the vector data, which its own reader supplies.
  if (spriteType == 1 || bBoxMode != 0) return;
  // Existing images are taken as they are, so code that changes the frames must rebuild or clear
  // frameImages before calling this method, or the new frames are left out.
  if (frameImages.empty()) BuildFrameImages();
  if (frameImages.empty()) return;
  // The box starts inside out, so the first frame's bounds replace it. Frames spanning 4 to 10 and
  // 2 to 8 across then give 2 to 10.
  float left = static_cast<float>(width - 1), top = static_cast<float>(height - 1), right = 0, bottom = 0;
  for (int32_t k = 0; k < frameCount && static_cast<size_t>(k) < frameImages.size(); ++k) {
    const std::array<float, 4> bounds = frameImages[static_cast<size_t>(k)]->GetOpaqueBounds();
    left = std::min(left, bounds[0]);
    top = std::min(top, bounds[1]);
    right = std::max(right, bounds[2]);
    bottom = std::max(bottom, bounds[3]);
  }
  bBoxLeft = left;
  bBoxTop = top;
  bBoxRight = right;
  bBoxBottom = bottom;
}

// Rebuilds the untrimmed picture of each frame by pasting its trimmed pixels onto a canvas. The
// first frame without an entry or pixels ends the build with false. Images made before it stay in
// the list, which keeps image k paired with frame k but may leave fewer images than frames.
bool CSpriteZT::BuildFrameImages() {
  if (spriteType != 0) return false;
  frameImages.clear();
  const TextureReadBack read_back =
      GetSpritesWorld().read_back != nullptr ? GetSpritesWorld().read_back : ReadFromTexture;
  for (const uint8_t* at : frames) {
    if (at == nullptr) return false;
    const TexturePageEntryRecord entry = ReadTexturePageEntry(at);
    const std::shared_ptr<VexaImage> pixels =
        read_back(static_cast<int32_t>(entry.page_key), entry.x, entry.y, entry.w, entry.h);
    if (pixels == nullptr) return false;
    // A page stored at a reduced size holds the crop at 1/s; the scale never drops below 1.
    const int32_t scale =
        entry.w > 0 ? std::max(1, static_cast<int32_t>(static_cast<float>(entry.cropWidth) / entry.w)) : 1;
    // With a cropWidth of 64 stored 32 wide the scale is 2, so an untrimmed width of 100 makes a
    // canvas 50 wide and an offset of 10 becomes 5. The pixels just read are already at the
    // reduced size and are pasted unscaled.
    auto image = std::make_shared<VexaImage>(entry.ow / scale, entry.oh / scale);
    image->Blit(*pixels, entry.xOffset / scale, entry.yOffset / scale, 0, 0, pixels->width(), pixels->height());
    frameImages.push_back(std::move(image));
  }
  return true;
}

// Forgets the texture ids without freeing the textures; a caller that wants them gone runs
// FreeOwnedTextures first, while the ids are still listed. The frames go together with
// ownedEntries because they may point into those records. frameCount is left alone, so a sprite
// that is filled again must set it.
void CSpriteZT::ReleaseFrames() {
  frames.clear();
  ownedEntries.clear();
  frameImages.clear();
  ownedTextures.clear();
  SetNineSlice(nullptr);
  sequenceId = -1;
}

void CSpriteZT::FreeOwnedTextures() {
  for (const int32_t id : ownedTextures) {
    // An id whose slot has already gone is passed over.
    if (Texture_Find(id) != nullptr) TextureTable_Erase(id);
  }
  ownedTextures.clear();
}

void UploadAllSpriteTextures() {
  const ResourceHandleTable& table = CSpriteZT::Table();
  for (size_t i = 0; i < table.size(); ++i) {
    const auto* sprite = static_cast<const CSpriteZT*>(table.Get(static_cast<uint32_t>(i)));
    if (sprite == nullptr) continue;
    for (const uint8_t* frame : sprite->frames) {
      // Frames that share a page ask for the same upload again, once per frame.
      if (frame != nullptr) Texture_Upload(static_cast<int32_t>(ReadTexturePageEntry(frame).page_key), true);
    }
  }
}

// ---- SPRT record

bool CSpriteZT::LoadFromWAD(WADFile& wad, int32_t offset, ZTResource* resource) {
  auto* sprite = static_cast<CSpriteZT*>(resource);
  const int64_t base = offset;
  // The whole head is checked before any word of it is read, which lets the reads below go without
  // checks of their own.
  wad.CheckInChunk(base, 4 * kHeadWords, "sprite record");
  const auto word = [&](int64_t n) { return wad.Read<int32_t>(base + 4 * n); };
  wad.RegisterResource(wad.ReadStringRef(base).text, sprite);
  sprite->width = word(1);
  sprite->height = word(2);
  if (sprite->width < 0 || sprite->height < 0) wad.Refuse("negative sprite size", base + 4);
  // The record stores the box as left, right, bottom, top, not in the order of the fields.
  sprite->bBoxLeft = static_cast<float>(word(3));
  sprite->bBoxRight = static_cast<float>(word(4));
  sprite->bBoxBottom = static_cast<float>(word(5));
  sprite->bBoxTop = static_cast<float>(word(6));
  sprite->transparent = word(7);
  sprite->smooth = word(8);
  sprite->preload = word(9);
  sprite->bBoxMode = word(10);
  sprite->colCheck = word(11);
  sprite->xOrig = word(12);
  sprite->yOrig = word(13);
  // Words 14 and 15 are passed over.
  sprite->spriteType = word(16);
  sprite->playbackSpeed = wad.Read<float>(base + 4 * 17);
  sprite->playbackSpeedType = static_cast<ImageSpeedType>(word(18));
  sprite->sequenceOffset = word(19);
  sprite->nineSliceOffset = word(20);
  // An offset of zero means the part is absent. The nine-slice block is ten words, hence 40 bytes.
  if (sprite->sequenceOffset != 0) wad.CheckInChunk(sprite->sequenceOffset, 4, "sprite sequence");
  if (sprite->nineSliceOffset != 0) wad.CheckInChunk(sprite->nineSliceOffset, 40, "sprite nine-slice block");

  // Reads a count n followed by 2n words, of which the second half holds the entry offsets, and
  // returns the position after the table. With n 3 the offsets lie at 16, 20 and 24 bytes from the
  // start and the data that follows begins at 28.
  const auto read_frames = [&](int64_t at) {
    wad.CheckInChunk(at, 4, "sprite frame table");
    const int32_t n = wad.Read<int32_t>(at);
    if (n < 0) wad.Check(WadError::NegativeCount, at);
    // Checked before the loop, so a huge count fails here and not after filling the list.
    wad.CheckInChunk(at + 4, 8 * int64_t{n}, "sprite frame table");
    const auto ranges = TpagRanges(wad);
    sprite->frameCount = n;
    sprite->frames.clear();
    for (int64_t k = 0; k < n; ++k) {
      const int64_t item = at + 4 + 4 * (int64_t{n} + k);
      const int32_t entry = wad.Read<int32_t>(item);
      // A zero offset keeps its place as a null frame, so the numbers of later frames do not
      // shift.
      sprite->frames.push_back(entry == 0 ? nullptr
                                          : TpagEntryAt(wad, ranges, entry, item, "sprite frame outside every TPAG chunk"));
    }
    return at + 4 + 8 * int64_t{n};
  };

  switch (sprite->spriteType) {
    case 0: {
      const int64_t masks_at = read_frames(base + 4 * kHeadWords);
      wad.CheckInChunk(masks_at, 4, "sprite mask count");
      const int32_t m = wad.Read<int32_t>(masks_at);
      if (m < 0) wad.Check(WadError::NegativeCount, masks_at);
      sprite->maskCount = m;
      sprite->archiveMasks = nullptr;
      sprite->masksPerFrame = false;
      if (m > 0) {
        // A mask takes one bit a pixel with rows padded to whole bytes: a width of 33 needs 5
        // bytes a row, so 10 rows need 50.
        const int64_t mask_bytes = int64_t{sprite->height} * ((int64_t{sprite->width} + 7) / 8);
        // A length past 2^40 fails the check like any other too long one, without overflowing on the way.
        constexpr int64_t kFar = int64_t{1} << 40;
        wad.CheckInChunk(masks_at + 4, mask_bytes > kFar / m ? kFar : mask_bytes * m, "sprite masks");
        // The masks are used in place, not copied, so the archive image must outlive this sprite
        // and the sprites assigned from it.
        sprite->archiveMasks = wad.image().bytes().data() + masks_at + 4;
        sprite->masksPerFrame = m == sprite->frameCount;
      }
      break;
    }
    case 1: {
      const int64_t at = base + 4 * kHeadWords;
      wad.CheckInChunk(at, 4, "vector sprite version");
      sprite->swfVersion = wad.Read<int32_t>(at);
      // From version 8 on, a frame table stands between the version and the vector data.
      const int64_t block = sprite->swfVersion >= 8 ? read_frames(at + 4) : at + 4;
      wad.CheckInChunk(block, 4, "vector sprite data");
      sprite->vectorOffset = static_cast<int32_t>(block);
      // The vector data is given everything up to the end of the chunk as its limit.
      const int64_t end = int64_t{wad.chunk().payload} + wad.chunk().size;
      SWFLoadError damage;
      if (!LoadVectorSprite(*sprite, wad.image().bytes().subspan(size_t(block), size_t(end - block)), &damage)) {
        // The reader reports an offset within the span it was given, so the start of the block is
        // added to name a place in the archive.
        wad.Refuse("vector sprite data: " + damage.what, block + damage.offset);
      }
      break;
    }
    case 2: {
      // The tail starts at the first multiple of 4 at or after the end of the head.
      const int64_t tail = (base + 4 * kHeadWords + 3) & ~int64_t{3};
      // A base of 1001 puts the end of the head at 1085 and the tail at 1088.
      wad.CheckInChunk(tail, 20, "skeleton sprite tail");
      const int32_t version = wad.Read<int32_t>(tail);
      const int32_t text_bytes = wad.Read<int32_t>(tail + 8);
      const int32_t atlas_bytes = wad.Read<int32_t>(tail + 12);
      if (text_bytes < 0 || atlas_bytes < 0) wad.Refuse("negative skeleton text length", tail + 8);
      if (version >= 0 && version <= 3) {
        // The texts start 28 bytes into the tail for versions 0 and 1, and 24 bytes for 2 and 3.
        // Version 2 with texts of 1000 and 200 bytes therefore needs 1224 bytes.
        const int64_t texts = tail + (version <= 1 ? 28 : 24);
        wad.CheckInChunk(tail, texts - tail + int64_t{text_bytes} + atlas_bytes, "skeleton sprite texts");
      }
      sprite->skeletonOffset = static_cast<int32_t>(tail);
      // Set for any version, although data is loaded for versions 0 to 3 alone.
      sprite->frameCount = kSkeletonFrameCount;
      if (version >= 0 && version <= 3) {
        const auto& bytes = wad.image().bytes();
        sprite->skeleton = SkeletonAnimation::Load(bytes.data() + tail, bytes.size() - static_cast<size_t>(tail));
      }
      break;
    }
    default:
      break;
  }
  if (sprite->nineSliceOffset != 0 && sprite->spriteType == 0) {
    // Left, top, right, bottom, enabled (any non-zero word), then the five tile modes; the cache starts dirty.
    auto* settings = new CNineSliceData;
    const auto block = [&](int64_t n) { return wad.Read<int32_t>(int64_t{sprite->nineSliceOffset} + 4 * n); };
    settings->left = block(0);
    settings->top = block(1);
    settings->right = block(2);
    settings->bottom = block(3);
    settings->enabled = block(4) != 0;
    for (int64_t k = 0; k < 5; ++k) settings->tileMode[static_cast<size_t>(k)] = block(5 + k);
    sprite->SetNineSlice(settings);
  }
  // A sprite animated by a sequence takes the sequence's origin as its own.
  const SpriteDrawHooks& hooks = GetSpriteDrawHooks();
  // Without the hook the origin read from the record stands.
  if (sprite->sequenceOffset != 0 && hooks.read_embedded_sequence != nullptr) {
    sprite->sequenceId = hooks.read_embedded_sequence(wad, sprite->sequenceOffset, &sprite->xOrig, &sprite->yOrig);
  }
  // Comes after the sequence, which may have written a new origin.
  sprite->cullRadius = CullRadius(sprite->width, sprite->height, sprite->xOrig, sprite->yOrig);
  sprite->fromArchive = true;
  return true;
}

}  // namespace zt

// Sprites made while the game runs: strips cut from image files (at once or through the async queue), frames
// from pixel blocks, copies and merges of sprites, and the convex outline of a frame's opaque pixels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <unordered_set>
#include <utility>

#include "archive/texture_chunks.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "files/files.h"
#include "gfx/texture_table.h"
#include "jobs/async_queue.h"
#include "sprites/sprites.h"
#include "sprites/sprites_world.h"
#include "stdlib/ds_structures.h"

namespace zt {

namespace {

// Both file loaders turn such paths away before they make a texture or a request.
bool IsWebAddress(std::string_view path) { return path.starts_with("http://") || path.starts_with("https://"); }

// Texture page entries hold 16-bit fields; values from -32768 to 32767 pass unchanged.
int16_t Narrow(int32_t v) { return static_cast<int16_t>(v); }

// Writes the low byte first whatever the byte order of the machine, and needs no alignment: 300
// becomes 2C 01 in hex.
void PutInt16(uint8_t* at, int16_t v) {
  at[0] = static_cast<uint8_t>(v & 0xFF);
  at[1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF);
}

// A texture made from RGBA pixels under a new run-time id, uploaded with its CPU copy freed; -1 when the
// texture could not be made.
int32_t MakeOwnedTexture(const uint8_t* pixels, int32_t w, int32_t h) {
  if (pixels == nullptr || w <= 0 || h <= 0) return -1;
  const int32_t id = NewRuntimeTextureId();
  // The sides are widened before multiplying, because the byte count of a large texture does not
  // fit in int32.
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  if (TextureFactory::CreateFromPixels(id, w, h, pixels, bytes, 0, kTextureFormatRGBA8) < 0) return -1;
  Texture_Upload(id, true);
  return id;
}

// The pending asynchronous load of one sprite's image: the file was read when the load began.
struct AsyncImageLoadRequest {
  // An index and not a pointer, since the sprite may be deleted while the load is pending; the
  // handler looks it up again when it runs.
  int32_t spriteIndex = -1;
  int32_t frameCount = 0;
  int32_t xOrig = 0, yOrig = 0;
  bool prefetch = false;
  std::string path;
  // The encoded bytes of the file, owned by the request until the handler is done with them.
  platform::FileBlock data;
  int32_t size = 0;
  int32_t status = 200;
};

// A strip needs at least one pixel column a frame: more frames than the image is wide would make frames no
// pixels wide. Such a load is refused with a line naming the file, and the texture made for it is freed.
bool StripFits(std::string_view path, int32_t texture, int32_t count) {
  const TextureSlot* slot = Texture_Find(texture);
  const int32_t width = slot != nullptr ? slot->width : 0;
  // A count of 1 or less passes whatever the width, because BuildStripFrames makes one frame of
  // it. An image 8 pixels wide fails for 10 frames, since 8 / 10 is 0.
  if (count <= 1 || count <= width) return true;
  log::GetDefaultLogger()->Log(log::Level::Error,
                               "Cannot cut '{}' into {} frames: the image is only {} pixels wide\n", path, count,
                               width);
  if (slot != nullptr) TextureTable_Erase(texture);
  return false;
}

// Finishes a load begun by LoadFromFileAsync. Process does the decoding, uploading and cutting in
// a single call and moves the state from 0 to 2 on success. The failures end silently, so an event
// tells scripts of a sprite that is ready to draw.
class AsyncImageLoadHandler : public AsyncHandler {
 public:
  explicit AsyncImageLoadHandler(std::unique_ptr<AsyncImageLoadRequest> request) : request_(std::move(request)) {}

  int32_t Process(uint32_t) override {
    // A further call after success must not make a second texture or add the frames twice.
    if (state_ == 2) return kAsyncFinished;
    CSpriteZT* sprite = FindSprite(request_->spriteIndex);
    // The sprite went before its image arrived: nothing is left to deliver to.
    if (sprite == nullptr) return kAsyncFinishedSilent;
    const int32_t id = NewRuntimeTextureId();
    // The decoder logs why data does not decode; such a load ends without an event, like a missing file.
    if (TextureFactory::CreateFromEncoded(id, request_->data.get(), static_cast<size_t>(request_->size), 0) < 0) {
      return kAsyncFinishedSilent;
    }
    if (!StripFits(request_->path, id, request_->frameCount)) return kAsyncFinishedSilent;
    TextureSlot* slot = Texture_Find(id);
    // The encoded bytes belong to the request and go with this handler, while the texture lives
    // on, so it must not keep a reference to them.
    slot->texture->source_data = nullptr;
    // The id is recorded after the strip check has passed, because a refused strip has already had
    // its texture erased.
    sprite->ownedTextures.push_back(id);
    Texture_Upload(id, true);
    sprite->BuildStripFrames(id, slot->width, slot->height, request_->frameCount);
    sprite->xOrig = request_->xOrig;
    sprite->yOrig = request_->yOrig;
    // Needs the frame size set by BuildStripFrames as well as the origin, so it comes last.
    sprite->cullRadius = CSpriteZT::CullRadius(sprite->width, sprite->height, sprite->xOrig, sprite->yOrig);
    state_ = 2;
    return kAsyncFinished;
  }

  AsyncEventData GetEvent(uint32_t) override {
    CDS_Map* map = NewDSMapSized(1);
    // The sprite's asset object, which scripts pass back to the sprite builtins.
    map->SetValue("id", SpriteIndexToRef(request_->spriteIndex));
    return {kAsyncImageLoad, map, true};
  }

 private:
  std::unique_ptr<AsyncImageLoadRequest> request_;
  int32_t state_ = 0;
};

}  // namespace

// Returns a block of w by h RGBA pixels, taken from the CPU image if the texture has one and read
// back from the GPU if not. The caller owns the block and must expect null for a missing texture,
// a bad size or a failed read.
ByteBlock ReadTexturePixels(int32_t texture, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || w > kMaxTextureSide || h > kMaxTextureSide) return nullptr;
  const TextureSlot* slot = texture < 0 ? nullptr : Texture_Find(texture);
  const Texture* own = slot != nullptr ? slot->own() : nullptr;
  if (own == nullptr) return nullptr;
  if (own->image != nullptr) return own->image->CopyRegion(x, y, w, h);
  ByteBlock block = AllocByteBlock(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  if (block == nullptr) return nullptr;
  // Only the part inside the texture is read, placed where it lies in the region.
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  // Ten columns from x -2 on a texture 6 wide clip to 0 through 6: six columns are read, and they
  // land at column 2 of the region. The sums are in 64 bits so that a large x cannot overflow.
  const int64_t x1 = std::min<int64_t>(int64_t{x} + w, own->width), y1 = std::min<int64_t>(int64_t{y} + h, own->height);
  // With no overlap, or texels that are not four bytes, the block goes back with nothing copied
  // into it.
  if (x1 <= x0 || y1 <= y0 || BytesPerTexelOfTextureFormat(own->format) != 4) return block;
  const int32_t cw = static_cast<int32_t>(x1 - x0), ch = static_cast<int32_t>(y1 - y0);
  const std::unique_ptr<uint8_t[]> part =
      Texture_ReadRegion(*own, static_cast<int32_t>(x0), static_cast<int32_t>(y0), cw, ch);
  if (part == nullptr) return nullptr;
  // Copied by rows, since a row of the region is w pixels long and a row of the part that was read
  // is cw. With y at -1 the first row read goes to row 1 of the block.
  for (int32_t r = 0; r < ch; ++r) {
    std::memcpy(block.get() + ((y0 - y + r) * w + (x0 - x)) * 4, part.get() + static_cast<size_t>(r) * cw * 4,
                static_cast<size_t>(cw) * 4);
  }
  return block;
}

void WriteTexturePixels(int32_t texture, const uint8_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h) {
  Texture_WriteRegion(texture, pixels, x, y, w, h);
}

CSpriteZT* NewSpriteResource() { return static_cast<CSpriteZT*>(CSpriteZT::Create()); }

CSpriteZT* DuplicateSprite(CSpriteZT& source) {
  // Appending may move the table's storage, never the resources: the source stays where it is.
  CSpriteZT* copy = NewSpriteResource();
  // Assign accepts sprites of type 0, so for another type the caller gets a new sprite with
  // nothing copied into it.
  copy->Assign(source);
  return copy;
}

// The textures are freed while the sprite still lists their ids, and the table entry goes
// afterwards. The reference must not be used after this call.
void DeleteRuntimeSprite(CSpriteZT& sprite) {
  sprite.FreeOwnedTextures();
  CSpriteZT::Table().Delete(static_cast<uint32_t>(sprite.index()));
}

// Builds a record in the byte layout that ReadTexturePageEntry reads, so frames made at run time
// and frames from the archive pass through the same code. The sprite owns the record. The returned
// pointer stays good while ownedEntries grows, because the vector moves the owning pointers and
// not the bytes they own.
const uint8_t* CSpriteZT::NewFrameEntry(int16_t x, int16_t y, int16_t w, int16_t h, int16_t x_offset,
                                        int16_t y_offset, int16_t crop_w, int16_t crop_h, int16_t untrimmed_w,
                                        int16_t untrimmed_h, int32_t texture) {
  auto record = std::make_unique<uint8_t[]>(kTexturePageEntrySize);
  const int16_t fields[] = {x, y, w, h, x_offset, y_offset, crop_w, crop_h, untrimmed_w, untrimmed_h};
  for (size_t i = 0; i < std::size(fields); ++i) PutInt16(record.get() + 2 * i, fields[i]);
  const auto key = static_cast<uint32_t>(texture);
  // Ten fields of two bytes fill bytes 0 to 19, and the texture id follows at 20 to 23, low byte
  // first.
  for (int b = 0; b < 4; ++b) record[20 + b] = static_cast<uint8_t>((key >> (8 * b)) & 0xFF);
  ownedEntries.push_back(std::move(record));
  return ownedEntries.back().get();
}

// Cuts one texture into n frames side by side, treating a count below 2 as one frame. The division
// rounds down: 100 pixels in 3 frames gives frames 33 wide at 0, 33 and 66, and the last column
// goes unused.
void CSpriteZT::BuildStripFrames(int32_t texture, int32_t texture_width, int32_t texture_height, int32_t count) {
  const int32_t n = count < 2 ? 1 : count;
  width = texture_width / n;
  height = texture_height;
  const int16_t w = Narrow(width), h = Narrow(height);
  for (int32_t k = 0; k < n; ++k) {
    // Nothing is trimmed, so the offsets are zero and the stored, crop and untrimmed sizes agree.
    frames.push_back(NewFrameEntry(Narrow(k * width), 0, w, h, 0, 0, w, h, w, h, texture));
  }
  frameCount = n;
}

// On a false return the sprite is unchanged, because its fields are first touched after the file
// has decoded and the strip has been found to fit.
bool CSpriteZT::LoadFromFile(std::string_view path, int32_t count, bool, bool, int32_t x_orig, int32_t y_orig) {
  if (IsWebAddress(path)) return false;
  const int32_t id = NewRuntimeTextureId();
  if (TextureFactory::CreateFromFile(id, path, 0) < 0) return false;
  if (!StripFits(path, id, count)) return false;
  // Recorded after StripFits, which erases the texture when it refuses; recorded sooner, the
  // sprite would list an id that is gone.
  ownedTextures.push_back(id);
  Texture_Upload(id, true);
  const TextureSlot* slot = Texture_Find(id);
  BuildStripFrames(id, slot->width, slot->height, count);
  xOrig = x_orig;
  yOrig = y_orig;
  // Drawing culls with the radius: a sprite made here is drawn like one read from the archive.
  cullRadius = CullRadius(width, height, xOrig, yOrig);
  return true;
}

// The file is read here, during the call, while decoding and cutting wait for the handler. Until
// then the sprite keeps its present frames and size.
void CSpriteZT::LoadFromFileAsync(std::string_view path, int32_t count, int32_t x_orig, int32_t y_orig,
                                  bool prefetch) {
  if (IsWebAddress(path)) return;
  auto request = std::make_unique<AsyncImageLoadRequest>();
  request->spriteIndex = index();
  // A negative count becomes 0, which later makes a single frame.
  request->frameCount = count > 0 ? count : 0;
  request->xOrig = x_orig;
  request->yOrig = y_orig;
  request->prefetch = prefetch;
  request->path = std::string(path);
  int32_t size = 0;
  platform::FileBlock data = LoadSave::ReadBundleFile(path, &size);
  // A missing or empty file queues nothing, so no event follows.
  if (data == nullptr || size <= 0) return;
  request->data = std::move(data);
  request->size = size;
  AddAsyncHandler(std::make_unique<AsyncImageLoadHandler>(std::move(request)));
}

bool CSpriteZT::CreateFromPixels(const uint8_t* pixels, int32_t w, int32_t h, int32_t count, bool, bool,
                                 int32_t x_orig, int32_t y_orig) {
  const int32_t id = MakeOwnedTexture(pixels, w, h);
  // No field has been changed yet, so a failure leaves the sprite as it was.
  if (id < 0) return false;
  ownedTextures.push_back(id);
  BuildStripFrames(id, w, h, count);
  xOrig = x_orig;
  yOrig = y_orig;
  cullRadius = CullRadius(width, height, xOrig, yOrig);
  return true;
}

// Gives the frame a texture of its own. The first frame fixes the size of the sprite; later ones
// leave it, and a frame of another size keeps that size in its entry.
void CSpriteZT::AddFrameFromPixels(const uint8_t* pixels, int32_t w, int32_t h) {
  if (spriteType != 0) return;
  const int32_t id = MakeOwnedTexture(pixels, w, h);
  if (id < 0) return;
  if (frames.empty()) {
    width = w;
    height = h;
  }
  frameCount += 1;
  ownedTextures.push_back(id);
  const int16_t nw = Narrow(w), nh = Narrow(h);
  frames.push_back(NewFrameEntry(0, 0, nw, nh, 0, 0, nw, nh, nw, nh, id));
  // The images come first: the bounds reuse a list that is not empty and would miss the frame just
  // added.
  BuildFrameImages();
  RecomputeBoundsAndRadius();
  BuildCollisionMasks(0);
}

// Makes this sprite a copy of one of type 0, discarding what it had. A source that owns textures
// has them duplicated, so either sprite can be deleted without harming the other. A source without
// textures of its own goes on sharing its pages with the copy.
void CSpriteZT::Assign(CSpriteZT& source) {
  // Assigning a sprite to itself must stop here, because the release below would destroy the
  // frames about to be copied.
  if (source.spriteType != 0 || &source == this) return;
  // Runs before ReleaseFrames, which clears the list of ids this call needs.
  FreeOwnedTextures();
  ReleaseFrames();
  width = source.width;
  height = source.height;
  bBoxLeft = source.bBoxLeft;
  bBoxTop = source.bBoxTop;
  bBoxRight = source.bBoxRight;
  bBoxBottom = source.bBoxBottom;
  transparent = source.transparent;
  smooth = source.smooth;
  preload = source.preload;
  bBoxMode = source.bBoxMode;
  colCheck = source.colCheck;
  xOrig = source.xOrig;
  yOrig = source.yOrig;
  playbackSpeed = source.playbackSpeed;
  playbackSpeedType = source.playbackSpeedType;
  sequenceOffset = source.sequenceOffset;
  nineSliceOffset = source.nineSliceOffset;
  frameCount = source.frameCount;
  // The masks travel whole, so a duplicate collides like its source.
  archiveMasks = source.archiveMasks;
  maskCount = source.maskCount;
  masksPerFrame = source.masksPerFrame;
  runtimeMasks = source.runtimeMasks;
  masksBuilt = source.masksBuilt;
  spriteType = 0;
  vectorOffset = 0;
  skeletonOffset = 0;
  cullRadius = CullRadius(width, height, xOrig, yOrig);
  for (const auto& image : source.frameImages) {
    // An image rebuilt from a page stored at reduced size is smaller than the sprite, so the
    // copies are brought to the sprite's size. Null images keep their place in the list.
    frameImages.push_back(image != nullptr ? image->Resize(width, height, false) : nullptr);
  }
  if (source.ownedTextures.empty()) {
    const size_t n = std::min(source.frames.size(), static_cast<size_t>(std::max(source.frameCount, 0)));
    for (size_t k = 0; k < n; ++k) {
      const uint8_t* entry = source.frames[k];
      // When the source has no records of its own, its frames point into the archive image, and
      // the pointer itself can be shared.
      if (entry == nullptr || source.ownedEntries.empty()) {
        frames.push_back(entry);
        continue;
      }
      // The source's own records go with the source: the copy gets records of its own.
      const TexturePageEntryRecord r = ReadTexturePageEntry(entry);
      frames.push_back(NewFrameEntry(r.x, r.y, r.w, r.h, r.xOffset, r.yOffset, r.cropWidth, r.cropHeight, r.ow, r.oh,
                                     static_cast<int32_t>(r.page_key)));
    }
  } else {
    CopyFramesWithNewTextures(source);
  }
  if (source.nineSlice != nullptr) {
    // Each sprite hands SetNineSlice a block of its own, so replacing the settings of one does not
    // touch the other.
    auto* settings = new CNineSliceData;
    settings->left = source.nineSlice->left;
    settings->top = source.nineSlice->top;
    settings->right = source.nineSlice->right;
    settings->bottom = source.nineSlice->bottom;
    settings->enabled = source.nineSlice->enabled;
    settings->tileMode = source.nineSlice->tileMode;
    SetNineSlice(settings);
  }
}

// Appends the frames of the source, each pointing at a fresh copy of its texture. It does not
// touch frameCount, which the caller sets.
void CSpriteZT::CopyFramesWithNewTextures(const CSpriteZT& source) {
  // Copied first: the source may be this sprite.
  const std::vector<int32_t> old_ids = source.ownedTextures;
  const size_t n = std::min(source.frames.size(), static_cast<size_t>(std::max(source.frameCount, 0)));
  // Appending to frames below may move its storage when both sprites are the same. The records the
  // pointers lead to stay put.
  const std::vector<const uint8_t*> old_frames(source.frames.begin(), source.frames.begin() + static_cast<ptrdiff_t>(n));
  // From old texture id to new: if textures 40 and 41 are copied as 90 and 91, an entry that names
  // 41 is written again with 91. Frames cut from one strip thus go on sharing a single texture.
  std::map<int32_t, int32_t> renamed;
  for (const int32_t old_id : old_ids) {
    const TextureSlot* slot = Texture_Find(old_id);
    if (slot == nullptr) continue;
    const ByteBlock pixels = ReadTexturePixels(old_id, 0, 0, slot->width, slot->height);
    // Null pixels from a failed read give -1 here, and that texture is skipped.
    const int32_t id = MakeOwnedTexture(pixels.get(), slot->width, slot->height);
    if (id < 0) continue;
    renamed[old_id] = id;
    ownedTextures.push_back(id);
  }
  for (const uint8_t* entry : old_frames) {
    if (entry == nullptr) {
      // An empty frame is kept, so the frames after it hold their numbers.
      frames.push_back(nullptr);
      continue;
    }
    const TexturePageEntryRecord r = ReadTexturePageEntry(entry);
    const auto found = renamed.find(static_cast<int32_t>(r.page_key));
    frames.push_back(NewFrameEntry(r.x, r.y, r.w, r.h, r.xOffset, r.yOffset, r.cropWidth, r.cropHeight, r.ow, r.oh,
                                   found != renamed.end() ? found->second : 0));
  }
}

// Appends the frames of the source to this sprite. Both must own textures, as duplicated sprites
// do when their source did. An empty destination takes its size from the source first.
void CSpriteZT::Merge(CSpriteZT& source) {
  if (spriteType != 0) return;
  if (frames.empty()) {
    width = source.width;
    height = source.height;
  }
  if (ownedTextures.empty()) RaiseError("sprite_merge() requires the destination sprite to have been duplicated");
  if (source.ownedTextures.empty()) RaiseError("sprite_merge() requires the source sprite to have been duplicated");
  const int32_t added = source.frameCount;
  CopyFramesWithNewTextures(source);
  frameCount += added;
  // Rebuilt from the frames at the next use, the new ones included.
  frameImages.clear();
  // In bounding-box mode 0 this rebuilds the images just cleared, so the box covers the added
  // frames as well.
  RecomputeBoundsAndRadius();
  BuildCollisionMasks(0);
}

// ---- Convex hull

std::vector<float> CSpriteZT::ConvexHull(int32_t max_points, int32_t frame) {
  // Outlines the opaque pixels of one frame as x, y pairs relative to the origin, using a Graham
  // scan: gather candidates, sort them by angle around a pivot, then drop those that do not turn
  // the right way. A bad frame number or a frame without opaque pixels gives an empty list.
  if (frameImages.empty()) BuildFrameImages();
  log::Logger& logger = *log::GetDefaultLogger();
  if (frame < 0 || static_cast<size_t>(frame) >= frameImages.size()) {
    logger.Log(log::Level::Error, "Error: subimg index ({}) was invalid\n", frame);
    return {};
  }
  const std::shared_ptr<VexaImage> image = frameImages[static_cast<size_t>(frame)];
  if (image == nullptr) {
    logger.Log(log::Level::Error, "Error: subimg for index ({}) was null\n", frame);
    return {};
  }
  struct Point {
    float x, y, angle;
  };
  std::vector<Point> points;
  const int32_t w = image->width(), h = image->height();
  const uint8_t* rgba = image->pixels();
  // Just the outermost opaque pixels of a row can be corners of the hull, so a row adds two points
  // at most. Going from the bottom up makes the first point one of the lowest row, which the pivot
  // has to be.
  for (int32_t r = h - 1; r >= 0; --r) {
    int32_t left = -1, right = -1;
    for (int32_t c = 0; c < w; ++c) {
      // The fourth byte of a pixel is its alpha, and any value but zero counts as opaque.
      if (rgba[(static_cast<size_t>(r) * w + c) * 4 + 3] == 0) continue;
      if (left < 0) left = c;
      right = c;
    }
    if (left < 0) continue;
    const float y = static_cast<float>(r) - static_cast<float>(yOrig);
    // Right goes before left, so the pivot is the rightmost pixel of its row. A row with a single
    // opaque pixel adds one point.
    if (right != left) points.push_back({static_cast<float>(right - xOrig), y, 0});
    points.push_back({static_cast<float>(left - xOrig), y, 0});
  }
  if (points.empty()) return {};
  const Point p0 = points.front();
  // Larger than any angle atan2 can return, so the pivot stays first in the descending sort.
  points.front().angle = 8.0f;
  for (size_t i = 1; i < points.size(); ++i) {
    const float dy = points[i].y - p0.y;
    // Y grows downward and the other rows lie above the pivot, so their angles fall between 0 and
    // -pi: a point 10 right and 10 up gets -pi/4, one 10 left and 10 up gets -3pi/4. The left end
    // of the pivot's own row would get +pi and sort too early, so it is given -2pi and comes last.
    points[i].angle = dy != 0.0f ? std::atan2(dy, points[i].x - p0.x) : -2.0f * std::numbers::pi_v<float>;
  }
  // Stable, so that points at the same angle stay in scan order, nearest to the pivot first.
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.angle > b.angle; });
  std::vector<Point> hull;
  for (const Point& p : points) {
    while (hull.size() >= 2) {
      const Point& t = hull[hull.size() - 1];
      const Point& u = hull[hull.size() - 2];
      // The cross product of the last edge and the step to p. A negative value is a turn that
      // keeps the outline convex; zero is a straight line, whose middle point is dropped. From 0,
      // 0 through 5, -5 to 10, -10 it is -25 + 25, so 5, -5 goes.
      if ((t.x - u.x) * (p.y - t.y) - (t.y - u.y) * (p.x - t.x) >= 0.0f) {
        hull.pop_back();
      } else {
        break;
      }
    }
    hull.push_back(p);
  }
  // Zero or a negative limit keeps the full hull. Otherwise each round merges the two ends of the
  // shortest edge into their midpoint, one point fewer each time. The midpoint lies on the hull,
  // so the reduced outline can cut off corners that held opaque pixels.
  if (max_points > 0) {
    while (hull.size() > static_cast<size_t>(max_points)) {
      size_t shortest = 0;
      float best = 0;
      for (size_t i = 0; i < hull.size(); ++i) {
        const Point& a = hull[i];
        // The remainder joins the last point to the first, so the closing edge is measured too.
        const Point& b = hull[(i + 1) % hull.size()];
        // Squared lengths order the edges the same way and spare the root.
        const float d = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
        if (i == 0 || d < best) {
          best = d;
          shortest = i;
        }
      }
      const size_t next = (shortest + 1) % hull.size();
      hull[shortest].x = (hull[shortest].x + hull[next].x) * 0.5f;
      hull[shortest].y = (hull[shortest].y + hull[next].y) * 0.5f;
      // When the closing edge is the shortest, its second end is the first point, so that one is
      // erased and the midpoint stays at the end of the list.
      if (next == 0) {
        hull.erase(hull.begin());
      } else {
        hull.erase(hull.begin() + static_cast<ptrdiff_t>(next));
      }
    }
  }
  std::vector<float> out;
  out.reserve(hull.size() * 2);
  for (const Point& p : hull) {
    out.push_back(p.x);
    out.push_back(p.y);
  }
  return out;
}

}  // namespace zt

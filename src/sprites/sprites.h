// Sprites and backgrounds (tilesets): the resources the SPRT and BGND chunks of a game archive deliver, their
// frame lookups and bounding boxes, their drawing (seven forms, nine-slice grids, culling against the view
// frustum), and the writers of both chunks that the archive-writing builtins and ztpack share. The writers
// take plain descriptions: the builtins convert script values into them, ztpack fills them from its project.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/resource.h"
#include "core/core.h"
#include "core/zt_instance.h"
#include "images/vexa_image.h"
#include "sprites/image_speed_type.h"
#include "sprites/skeletal_sprite_instance.h"

namespace zt {

class WAD;
class WADFile;
struct BuiltinFamily;
class CNineSliceData;
class CSpriteZT;
class SkeletonAnimation;
class SWFData;

// ---- Collision masks as the tests read them

// A mask of one frame: width x height pixels, row-major, top row first. Packed masks (the archive's form)
// hold rows of (width + 7) / 8 bytes, bit 7 of a row's first byte being pixel 0; byte masks hold one byte per
// pixel, non-zero solid. Null data: no mask.
struct MaskView {
  const uint8_t* data = nullptr;
  int32_t width = 0, height = 0;
  bool packed = true;

  explicit operator bool() const { return data != nullptr; }
  // Whether pixel (x, y) is solid; false outside the mask.
  bool Solid(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    if (!packed) return data[y * width + x] != 0;
    return (data[y * ((width + 7) / 8) + x / 8] >> (7 - (x % 8))) & 1;
  }
};

// An instance as a sprite-against-sprite test sees it: the frame, its room bounding box and its transform
// (origin position, scales, angle in degrees).
struct MaskPlacement {
  int32_t frame = 0;
  float left = 0, top = 0, right = 0, bottom = 0;
  float x = 0, y = 0;
  float xscale = 1, yscale = 1, angle = 0;
};

// An instance as the point, rectangle, ellipse and line tests see it: whole-pixel position.
struct MaskPosition {
  int32_t frame = 0;
  float left = 0, top = 0, right = 0, bottom = 0;
  int32_t x = 0, y = 0;
  float xscale = 1, yscale = 1, angle = 0;
};

// One tile of a tilemap: its corners in the room (top-left, top-right, bottom-right, bottom-left; an
// axis-aligned rectangle) and the same corners in the tileset's mask, exchanged for the tile's mirror, flip
// and rotate bits.
struct TileQuad {
  float room[8];
  float mask[8];
};

// The one call sprites make up into the instances that own skeleton instances: posing a skeleton (while an
// instance draws or tests a collision, from deep inside draw_sprite and the collision tests) runs its owner's
// animation-update event between the animation and the bounds, and its animation-event event (while
// event_data holds the event's map) as each event fires. Installed by the objects subsystem at its
// registration step; without it, posing runs no event.
enum class SkeletonOwnerEvent : int32_t { AnimationUpdate, AnimationEvent };
using SkeletonOwnerEventRunner = void (*)(ZTInstance* owner, SkeletonOwnerEvent event);
void SetSkeletonOwnerEventRunner(SkeletonOwnerEventRunner run);
// The skeleton instance of the instance being drawn or tested for collision: animation events reach its owner
// only while it is set. Returns the one it replaces.
CSkeletonInstance* SetCurrentSkeletonInstance(CSkeletonInstance* instance);

// ---- Sprite resource

class CSpriteZT : public ZTResourceImpl<CSpriteZT> {
 public:
  static constexpr const char* kTypeName = "ZTSprite";
  static constexpr int32_t kAssetType = kAssetSprite;
  static constexpr int32_t kSkeletonFrameCount = 2147483647;

  CSpriteZT() = default;
  ~CSpriteZT() override;

  // A plain object on the "[[SpriteResource]]" prototype, made non-extensible.
  QXObjectBase* MakeScriptWrapper() override;

  // The record loader of "SPRT". Every offset, count and size is checked against the archive: damage raises
  // the script error that ends the load.
  static bool LoadFromWAD(WADFile& wad, int32_t offset, ZTResource* resource);

  // The frame's TPAG entry record (inside the loaded archive), null for vector sprites, no frames or a
  // missing entry; the frame wraps modulo frameCount.
  const uint8_t* GetTexturePageEntry(int32_t frame) const;
  // The texture id of the wrapped frame's entry; else element `frame` of ownedTextures; else -1.
  int32_t GetFrameTexture(int32_t frame) const;
  // ((trunc(index) mod n) + n) mod n for n = frameCount; 0 without frames.
  int32_t WrapFrameIndex(float image_index) const;
  // A frame's extent (left, top, right, bottom) within the sprite's frame, the glyph extent of sprite fonts:
  // the page entry's offset and source size; a vector frame's own bounds (the timeline's for frame 0); the
  // opaque bounds of the frame image when there are no entries. All 0 outside 0 .. frameCount - 1.
  std::array<float, 4> GetFrameRect(int32_t frame) const;
  // The sprite's driving sequence (a sequence resource), or none.
  void SetSequence(const ZTResource* sequence) { sequenceId = sequence != nullptr ? sequence->index() : -1; }
  // The duration in seconds of the skeleton's animation at that index; -1 without skeleton data or such an
  // animation.
  float GetSkeletonAnimationLength(int32_t animation) const;
  // Ignored above 2 (taken unsigned) or when unchanged; otherwise stores it and recomputes.
  void SetBBoxMode(int32_t mode);
  void RecomputeBoundsAndRadius();
  // Full-size RGBA copies of the frames, read back from their textures; false when a read failed.
  bool BuildFrameImages();
  // Returns owned frame entries and textures (run-time sprites); drops the nine-slice and the sequence.
  void ReleaseFrames();
  // Frees the textures in ownedTextures (their ids are never given again) and forgets them.
  void FreeOwnedTextures();

  // ---- Sprites made at run time (sprite_runtime.cpp). Frame entries made here are owned by the sprite.
  // A new 24-byte page entry record, owned by the sprite, for frames on run-time textures.
  const uint8_t* NewFrameEntry(int16_t x, int16_t y, int16_t w, int16_t h, int16_t x_offset, int16_t y_offset,
                               int16_t crop_w, int16_t crop_h, int16_t untrimmed_w, int16_t untrimmed_h,
                               int32_t texture);
  // Splits the texture into max(count, 1) frames side by side, appended to `frames`; sets width, height
  // and frameCount.
  void BuildStripFrames(int32_t texture, int32_t texture_width, int32_t texture_height, int32_t count);
  // False for a web address or an image that does not load; new frames follow the existing ones.
  bool LoadFromFile(std::string_view path, int32_t count, bool remove_back, bool smooth_flag, int32_t x_orig,
                    int32_t y_orig);
  // Reads the file now and queues the decode for the next async poll (subtype 60 with {"id"}).
  void LoadFromFileAsync(std::string_view path, int32_t count, int32_t x_orig, int32_t y_orig, bool prefetch);
  // width x height RGBA pixels as a strip of `count` frames.
  bool CreateFromPixels(const uint8_t* pixels, int32_t w, int32_t h, int32_t count, bool remove_back,
                        bool smooth_flag, int32_t x_orig, int32_t y_orig);
  // One frame covering the pixels (bitmap sprites only).
  void AddFrameFromPixels(const uint8_t* pixels, int32_t w, int32_t h);
  void Assign(CSpriteZT& source);
  // Raises the two "requires ... duplicated" errors for sprites that own no textures.
  void Merge(CSpriteZT& source);
  void CopyFramesWithNewTextures(const CSpriteZT& source);
  // The convex outline of the opaque pixels of a frame, relative to the origin, reduced to max_points
  // points when that is positive; pairs x, y.
  std::vector<float> ConvexHull(int32_t max_points, int32_t frame);
  // The distance from the origin to the farthest frame corner, each corner's distance rounded up.
  static int32_t CullRadius(int32_t width, int32_t height, int32_t x_orig, int32_t y_orig);

  // ---- Collision masks (collision_masks.cpp). The tests read only run-time masks; archive bitmaps are
  // unpacked into them on first use. A sprite with neither counts as solid over its whole box.
  void UnpackArchiveMasks();
  // One mask per frame from the frames' alpha: solid where alpha > (tolerance & 0xFF). Only for bitmap
  // sprites with per-pixel checks, transparency and frames; recomputes the box.
  void BuildCollisionMasks(int32_t tolerance);
  void FreeRunTimeMasks();
  // The mask of a frame: a run-time (byte) mask when there are any, else an archive (packed) bitmap, else
  // none. The frame wraps as an unsigned 64-bit value modulo the mask count.
  MaskView GetMaskData(int32_t frame) const;
  // True without a mask, even outside the frame; else whether the pixel is solid.
  static bool TestMaskBit(int32_t x, int32_t y, const MaskView& mask);

  // Precise tests; the caller has found that the boxes overlap. Non-finite values give false.
  static bool PreciseCollideSprite(CSpriteZT* a, const MaskPlacement& pa, CSpriteZT* b, const MaskPlacement& pb);
  bool PreciseCollidePoint(const MaskPosition& p, int32_t px, int32_t py);
  bool PreciseCollideRectangle(const MaskPosition& p, float left, float top, float right, float bottom);
  // The ellipse inscribed in the rectangle.
  bool PreciseCollideEllipse(const MaskPosition& p, float left, float top, float right, float bottom);
  bool PreciseCollideLine(const MaskPosition& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  // Tile tests (tile_collision.cpp): an instance, a rectangle, an ellipse or a segment against one tile.
  // `tileset` is the tileset's mask (frame 0 of its sprite), possibly empty. The segment's ends come
  // ordered by x. The full-tile forms read no mask.
  bool PreciseCollideTile(const MaskPlacement& p, const TileQuad& tile, const MaskView& tileset);
  static bool TileMaskCollideRectangle(const MaskView& tileset, const TileQuad& tile, float left, float top,
                                       float right, float bottom);
  static bool TileCollideEllipse(const TileQuad& tile, float left, float top, float right, float bottom);
  static bool TileMaskCollideEllipse(const MaskView& tileset, const TileQuad& tile, float left, float top,
                                     float right, float bottom);
  static bool TileCollideLine(const TileQuad& tile, float ax, float ay, float bx, float by);
  static bool TileMaskCollideLine(const MaskView& tileset, const TileQuad& tile, float ax, float ay, float bx,
                                  float by);

  // Counted: the sprite holds one reference to its nine-slice settings.
  CNineSliceData* GetNineSlice() const { return nineSlice; }
  void SetNineSlice(CNineSliceData* settings);

  // Drawing (sprite_drawing.cpp). Frames are wrapped into 0..frameCount-1 unless a form says otherwise;
  // angles are in degrees, positive counter-clockwise on screen; colours are words whose top byte is
  // ignored, alphas 0..1. Nothing here raises: a missing page entry ("Error: Texture page for <name> is not
  // loaded") or a frame the emitter refused ("Error attempting to draw sprite <name>") is logged at level 2.
  // A non-finite position draws nothing.
  void DrawExt(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  // White with the draw alpha, unscaled; culled by the bare cull radius.
  void DrawSimple(float x, float y, float frame);
  // The frame's cropped image on four corners: top-left, top-right, bottom-right, bottom-left.
  void DrawPos(float frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, float alpha);
  // A rectangle of the uncropped frame, cut to the crop, its top-left at (x, y).
  void DrawPart(float frame, float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, uint32_t colour, float alpha);
  // Tiles over the room's visible area (SetRoomVisibleArea); nothing without one.
  void DrawTiled(float frame, float x, float y, float xscale, float yscale, bool tile_x, bool tile_y,
                 uint32_t colour, float alpha);
  // The frame's top-left at (x, y), scaled to width x height whatever the origin.
  void DrawStretched(float frame, float x, float y, float width, float height, uint32_t colour, float alpha);
  // A part turned about its top-left corner with four corner colours: top-left, top-right, bottom-left,
  // bottom-right.
  void DrawGeneral(float frame, float left, float top, float width, float height, float x, float y, float xscale,
                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

  int32_t spriteType = 0;  // 0 bitmap, 1 vector, 2 skeleton
  int32_t width = 0, height = 0;
  int32_t frameCount = 0;
  int32_t cullRadius = 0;
  int32_t transparent = 0;
  int32_t smooth = 0;
  int32_t preload = 0;
  float bBoxLeft = 0, bBoxTop = 0, bBoxRight = 0, bBoxBottom = 0;
  int32_t bBoxMode = 0;
  int32_t colCheck = 0;
  bool masksBuilt = false;
  int32_t xOrig = 0, yOrig = 0;
  float playbackSpeed = 30.0f;
  ImageSpeedType playbackSpeedType = ImageSpeedType::PerSecond;
  int32_t sequenceOffset = 0;
  int32_t nineSliceOffset = 0;
  bool fromArchive = false;
  // Vector data (type 1) and skeleton data (type 2) are read by their own code from these archive offsets;
  // 0 when the sprite has none. swfVersion is the vector tail's version word.
  int32_t vectorOffset = 0;
  int32_t swfVersion = 0;
  std::shared_ptr<SWFData> swfData;  // the vector data of type 1 (vector_sprite.h)
  int32_t skeletonOffset = 0;
  std::shared_ptr<SkeletonAnimation> skeleton;  // skeleton sprites: built from the tail at skeletonOffset
  int32_t sequenceId = -1;
  int32_t maskCount = 0;
  bool masksPerFrame = false;
  const uint8_t* archiveMasks = nullptr;
  std::vector<const uint8_t*> frames;  // TPAG entry records, null for a missing frame
  std::vector<std::shared_ptr<VexaImage>> frameImages;
  std::vector<std::vector<uint8_t>> runtimeMasks;
  std::vector<int32_t> ownedTextures;
  std::vector<std::unique_ptr<uint8_t[]>> ownedEntries;  // the records of frames made at run time
  CNineSliceData* nineSlice = nullptr;
};

// A new empty bitmap sprite at the end of the sprite table.
CSpriteZT* NewSpriteResource();
// A new sprite holding a copy of the source (Assign).
CSpriteZT* DuplicateSprite(CSpriteZT& source);
// sprite_get_uvs once the sprite is found and a negative frame resolved: the frame's texture coordinates,
// offsets and kept fractions as an array; raises for a sprite that is not a bitmap.
ztval SpriteFrameUVs(const CSpriteZT& sprite, int32_t subimg);
// sprite_replace: the file's frames replace the sprite's, whose records and owned textures go; false, the
// sprite unchanged, when the file does not load.
bool ReplaceSpriteFromFile(CSpriteZT& sprite, std::string_view fname, int32_t imgnumb, bool removeback, bool smooth,
                           int32_t xorig, int32_t yorig);
// Reads a w x h region of a texture as RGBA: from its CPU image when it has one, else from the GPU copy.
// Pixels outside the texture stay zero; null when w or h is not positive or the texture has no slot.
ByteBlock ReadTexturePixels(int32_t texture, int32_t x, int32_t y, int32_t w, int32_t h);
// Writes the block back to the texture's CPU image and GPU copy.
void WriteTexturePixels(int32_t texture, const uint8_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h);
// The async subtype of a finished image load.
inline constexpr int32_t kAsyncImageLoad = 60;

// ---- Sprites from a texture group's description (sprite_descriptions.cpp)

struct TextureGroupInfo;
// Builds every sprite the description's "sprites" struct names and appends the "sprite" asset list to the
// group; returns the sprites built (also those built before an error, through `built`).
void TextureGroup_AddSprites(TextureGroupInfo& group, QXObjectBase* description, std::vector<CSpriteZT*>* built);
CSpriteZT* TextureGroup_BuildSprite(TextureGroupInfo& group, std::string_view name, QXObjectBase* description);
// Deletes a run-time sprite: table slot emptied, wrapper detached, owned textures freed.
void DeleteRuntimeSprite(CSpriteZT& sprite);

// The sprite in slot `index` of the sprite table, or null.
CSpriteZT* FindSprite(int32_t index);

// ---- Nine-slice settings: the insets of the 3 x 3 grid, the switch and the tile mode of each slice

inline constexpr int32_t kNineSliceLeft = 0, kNineSliceTop = 1, kNineSliceRight = 2, kNineSliceBottom = 3,
                         kNineSliceCentre = 4;
inline constexpr int32_t kNineSliceStretch = 0, kNineSliceRepeat = 1, kNineSliceMirror = 2, kNineSliceBlank = 3,
                         kNineSliceHide = 4;

// The geometry a tiled nine-slice draw built last: positions before the scaled origin is taken off, and
// texture coordinates, both as pairs.
struct NineSliceVertexCache {
  bool dirty = true;
  float width = 0, height = 0;
  int32_t spriteIndex = -1;
  int32_t frameIndex = 0;
  float originX = 0, originY = 0;  // the scaled origin of the build
  int32_t capacity = 0, count = 0;
  std::unique_ptr<float[]> positions, uvs;

  // Keeps the arrays' capacity; clears dirty.
  void Reset(float w, float h, int32_t sprite_index, int32_t frame_index);
  // Capacity 1 from empty, doubling when full.
  void AddVertex(float x, float y, float u, float v);
};

// Scripts see it through six accessors: "left", "top", "right", "bottom", "enabled" and the indexed
// "tilemode". Every change but one of `enabled` marks the cache dirty.
class CNineSliceData : public TaggedInherit<CNineSliceData, ZTInstance> {
 public:
  CNineSliceData();
  ~CNineSliceData() override = default;

  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool enabled = false;
  std::array<int32_t, 5> tileMode{};
  NineSliceVertexCache cache;

 protected:
  QXObjectBase* CreateScriptObject() override;
};

// (x, y) is where the origin lands; a negative width or height mirrors the grid about it. Stretch-only
// settings draw 54 vertices every time; any other tile mode draws the cached geometry, rebuilt when size,
// frame, sprite or settings change.
void DrawNineSlice(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                   int32_t frame, CSpriteZT* sprite);

// ---- What sprite drawing reads of the neighbours

// The area the room is drawn through for the current view, which tiled drawing covers. Room drawing sets it
// for each view; none while there is no current room.
struct VisibleArea {
  float left = 0, top = 0, right = 0, bottom = 0;
};
void SetRoomVisibleArea(float left, float top, float right, float bottom);
void ClearRoomVisibleArea();

// A sprite-frames keyframe under a sequence's head: its span and the image index it shows.
struct SpriteFramesKey {
  float time = 0, length = 0;
  int32_t image_index = 0;
};

// The driving sequence a sprite description asks for (texturegroup_add): message events and frame
// timings, each in the description's order, with the sprite's speed and origin.
struct SpriteSequenceDescription {
  struct Message {
    float frame = 0;
    std::string text;
  };
  struct FrameTiming {
    float frame = 0, duration = 0;
    int32_t image_index = 0;
  };
  float playback_speed = 30.0f;
  ImageSpeedType playback_speed_type = ImageSpeedType::PerSecond;
  float xorigin = 0, yorigin = 0;
  std::vector<Message> messages;
  std::vector<FrameTiming> timings;
};

// What sprites ask of the sequence system, which fills it at its registration step (null: no sprite is
// driven by a sequence).
struct SpriteDrawHooks {
  // Whether the id names a live sequence of the sequence table.
  bool (*sequence_is_live)(int32_t sequence_id) = nullptr;
  // A live sequence's playback speed and speed type: false, writing nothing, when the id names none.
  bool (*sequence_speed)(int32_t sequence_id, float* speed, ImageSpeedType* speed_type) = nullptr;
  // Gives a live sequence that playback speed and speed type; nothing for an id that names none.
  void (*set_sequence_speed)(int32_t sequence_id, float speed, ImageSpeedType speed_type) = nullptr;
  // A new sequence in the sequence table that plays the description in a loop.
  ZTResource* (*make_sequence)(const SpriteSequenceDescription& description) = nullptr;
  // Reads the sequence record a sprite record embeds at offset (inside the chunk being read) into a new
  // sequence; answers its index and sets the origin to the sequence's. Damage raises the archive's error.
  int32_t (*read_embedded_sequence)(WADFile& wad, int32_t offset, int32_t* xorigin, int32_t* yorigin) = nullptr;
  // The animation step of an instance whose sprite a live sequence drives; while sprite_frame_at is null the
  // instance animates its sprite's frames instead.
  // Applies the sequence's playback mode to the head and its direction; true when the head wrapped, was
  // reflected, or was stopped at an end it moves against.
  bool (*apply_playback_mode)(int32_t sequence_id, float* position, float* direction) = nullptr;
  // False when the sequence's first track is not a sprite-frames track with a keyframe store. Otherwise
  // *index is the keyframe at the head (-1: none) and *key that keyframe's span and image index. A track,
  // keyframe or key of the wrong kind raises the TypeError "type error".
  bool (*sprite_frame_at)(int32_t sequence_id, float position, int32_t* index, SpriteFramesKey* key) = nullptr;
};
SpriteDrawHooks& GetSpriteDrawHooks();

// ---- Culling against the view frustum

// The sprite culling test against the standard library's view frustum (rebuilt when the view or projection
// changed): the sphere is moved and its radius scaled by the world transform first. Touching a plane counts
// as inside.
bool IsSphereInView(float x, float y, float z, float radius);

// ---- Sprites by texture group

// Group name to the sprites its "sprite" asset list names, in list order (a name listed twice, twice).
using TextureGroupSpriteMap = std::map<std::string, std::vector<CSpriteZT*>, std::less<>>;
// Rebuilds the map from every texture group's asset names of that kind; every group gets an entry.
void BuildTextureGroupAssetMap(std::string_view kind, TextureGroupSpriteMap& map);
// The "sprite" lists into the process's map: after the archive loaded and when a group is added.
void BuildTextureGroupSpriteMap();
const TextureGroupSpriteMap& GetTextureGroupSpriteMap();

// Reads a w x h rectangle at (x, y) of a texture as RGBA pixels; null when the texture cannot be read.
using TextureReadBack = std::shared_ptr<VexaImage> (*)(int32_t texture, int32_t x, int32_t y, int32_t w,
                                                       int32_t h);
// The read-back BuildFrameImages uses; the default copies from the texture's CPU image.
void SetTextureReadBack(TextureReadBack read_back);

// Uploads every frame texture of every sprite, freeing the CPU copies: a framework start hook.
void UploadAllSpriteTextures();

// Makes the subsystem's world: the runtime's start-up calls it in layer order.
void MakeSpritesWorld();

// ---- Background (tileset) resource

class CBackgroundZT : public ZTResourceImpl<CBackgroundZT> {
 public:
  static constexpr const char* kTypeName = "ZTBackground";
  static constexpr int32_t kAssetType = kAssetBackground;
  static constexpr int32_t kRecordSize = 72;

  QXObjectBase* MakeScriptWrapper() override;
  // The record loader of "BGND", checked like the sprite reader.
  static bool LoadFromWAD(WADFile& wad, int32_t offset, ZTResource* resource);
  // The image's TPAG entry record, null when the tileset has none.
  const uint8_t* GetFirstFrame() const { return frames.empty() ? nullptr : frames.front(); }

  bool transparent = false, smooth = false, preload = false;
  int32_t tileWidth = 0, tileHeight = 0, tileHSep = 0, tileVSep = 0, tileBorderX = 0, tileBorderY = 0;
  int32_t columns = 0, framesPerTile = 0, tileCount = 0;
  int32_t spriteIndex = -1;
  int64_t frameLength = 0;  // microseconds
  const int32_t* frameData = nullptr;  // tileCount x framesPerTile words inside the archive
  std::vector<const uint8_t*> frames;
};

// The first background whose display name or full name is `name`; null for none or a null name.
CBackgroundZT* FindBackgroundByName(std::optional<std::string_view> name);
void UploadBackgroundTextures();

// ---- Writers

// Decoded frame images by path, shared by the writer's decoding tasks, the texture-page entries and the
// mask generator. Thread-safe; a file is decoded outside the lock.
class SpriteImageCache {
 public:
  struct Image {
    std::shared_ptr<VexaImage> image;
    std::optional<std::array<uint8_t, 16>> hash;  // MD5 of the file when the caller read it already
  };
  // An image the caller decoded already (ztpack reads every file once).
  void Put(const std::string& path, Image image);
  // The cached image, decoding the file as PNG on a miss (a blank 16 x 16 image when it cannot be read).
  Image GetOrLoad(const std::string& path);
  bool Contains(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Image, std::less<>> images_;
};

struct NineSliceDescription {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool enabled = false;
  std::array<int32_t, 5> tileMode{};
};

struct SpriteDescription {
  std::string name;
  int32_t width = 0, height = 0;
  int32_t bBoxLeft = 0, bBoxTop = 0, bBoxRight = 0, bBoxBottom = 0;
  int32_t bBoxMode = 0;
  int32_t colCheck = 0;
  bool transparent = false;
  int32_t smooth = 0, preload = 0;
  int32_t xOrig = 0, yOrig = 0;
  int32_t spriteType = 0;
  bool for3D = false;
  float playbackSpeed = 30.0f;
  ImageSpeedType playbackSpeedType = ImageSpeedType::PerSecond;
  std::vector<int32_t> textureGroups;  // group indexes of the attached texture-page manager
  std::vector<std::string> frames;     // image paths, in frame order (types 0 and 1)
  int32_t swfFileVersion = 0;
  std::string cachedQXSData;           // the file holding the vector block or the skeleton tail
  std::vector<uint8_t> skeletonTail;   // skeleton sprites: the tail itself (BuildSkeletonTail), else the file
  bool sepMasks = false;
  int32_t colKind = 0;
  int32_t colTolerance = 0;
  std::optional<NineSliceDescription> nineSlice;
  // Writes the sprite's sequence record at the writer's position; the sprite record's sequence offset names
  // it. Empty: the sprite has none. Set by whoever made the description (the sequence system writes the record).
  std::function<void(WAD&)> sequence;
};

// One collision mask per frame or one merged mask: height rows of (width + 7) / 8 bytes, bit 7 first.
class CollisionMaskGenerator {
 public:
  CollisionMaskGenerator(const SpriteDescription& sprite, SpriteImageCache& cache);
  const std::vector<std::vector<uint8_t>>& Generate();
  std::vector<uint8_t> CreateMask(const VexaImage& image) const;
  void AddToMask(std::vector<uint8_t>& mask, const VexaImage& image) const;

 private:
  const SpriteDescription& sprite_;
  SpriteImageCache& cache_;
  std::vector<std::vector<uint8_t>> masks_;
};

// The "SPRT" chunk. Frame images missing from the cache are decoded first on max(4, hardware threads)
// workers, one task per path. Raises a script error for a missing texture-page manager or an unreadable
// "cachedQXSData" file.
// A version-2 skeleton tail: the description and atlas texts, scrambled, then each page image (PNG bytes
// with its size) in atlas page order.
struct SkeletonTailImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> png;
};
std::vector<uint8_t> BuildSkeletonTail(std::string_view json, std::string_view atlas,
                                       const std::vector<SkeletonTailImage>& pages);
void WriteSprites(WAD& wad, std::span<const SpriteDescription> sprites, SpriteImageCache& cache);

struct BackgroundDescription {
  std::string name;
  bool transparent = false, smooth = false, preload = false;
  std::vector<int32_t> textureGroups;
  std::vector<std::string> imagePaths;  // only the first is used; empty: no image
  // The image of the first path when the caller decoded it already (ztpack), with its MD5.
  std::shared_ptr<VexaImage> image;
  std::optional<std::array<uint8_t, 16>> imageHash;
  int32_t tileWidth = 0, tileHeight = 0, tileHSep = 0, tileVSep = 0, tileBorderX = 0, tileBorderY = 0;
  int32_t columns = 0, frames = 0, tileCount = 0, spriteIndex = -1;
  int64_t frameLength = 0;
  std::vector<int32_t> frameData;
};

// The "BGND" chunk.
void WriteBackgrounds(WAD& wad, std::span<const BackgroundDescription> backgrounds);

// The families of the registration steps: `wad_write_sprites` with the SPRT chunk, `wad_write_backgrounds`
// with the BGND chunk.
extern const BuiltinFamily kSpriteWriterFamily;
extern const BuiltinFamily kBackgroundWriterFamily;
// The sprite builtins in three parts, around sprite_get_uvs and sprite_replace, which reach instances and
// are the objects subsystem's.
extern const BuiltinFamily kSpriteQueryFamily;
extern const BuiltinFamily kSpriteQueryAfterUVsFamily;
extern const BuiltinFamily kSpriteQueryAfterReplaceFamily;

// A builtin's sprite argument: a sprite asset object gives its index (-1 when it names none); a number is
// an index (truncated; -1 silently, others logged as deprecated); anything else, or a number below -1,
// raises "value was not an asset ref".
int32_t ValueToSpriteIndex(ztval v);
// The value builtins return for a sprite: its asset object, or the int32 -1 when the index names none.
ztval SpriteIndexToRef(int32_t index);
// Gives drawing the sprite values of the cursor sprite.
void InstallSpriteDrawServices();

}  // namespace zt

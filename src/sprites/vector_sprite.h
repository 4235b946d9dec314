// Vector sprites: shapes converted ahead of time into triangle meshes with anti-aliasing fringes, bitmaps in a
// handful of encodings, gradients as stop lists, and a timeline of frames of display objects. The block is
// read once from the SPRT record (every count, length, offset and index checked against the block's end and
// its own tables), its bitmaps and gradients become run-time textures, and frames are drawn as triangle lists
// through the batcher, with the stencil buffer realising clip objects.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "maths3d/matrix44.h"

namespace zt {

class CSpriteZT;
struct TextureSlot;

inline constexpr int32_t kSWFItemShape = 1;
inline constexpr int32_t kSWFItemBitmap = 2;
inline constexpr int32_t kSWFFillSolid = 1;
inline constexpr int32_t kSWFFillGradient = 2;
inline constexpr int32_t kSWFFillBitmap = 3;
// The most vertices one triangle set may draw: the size of the working buffers.
inline constexpr int32_t kSWFMaxSetVerts = 65536;

// The affine values (a, c, tx, b, d, ty) as a row-vector matrix: x' = a x + c y + tx, y' = b x + d y + ty.
Matrix44 SWFMatrix(float a, float c, float tx, float b, float d, float ty);

struct SWFFill {
  int32_t kind = 0;  // 1 solid, 2 gradient, 3 bitmap; anything else draws nothing
  uint32_t colour = 0;  // solid: red in the low byte, alpha in the high byte
  int32_t gradientType = 0;  // 0 linear, 1 radial
  int32_t frameIndex = -1;   // gradient on a sprite frame's page region; -1 its own texture
  Matrix44 matrix;
  std::vector<std::pair<int32_t, uint32_t>> stops;  // (ratio 0..255, colour word)
  int32_t textureId = -1;
  TextureSlot* textureSlot = nullptr;
  int32_t bitmapFillType = 0;  // 1 and 3 clamp, 0 and 2 repeat
  int32_t bitmapId = 0;
  int32_t bitmapItem = -1;  // the first earlier item with that id, -1 for none

  // Makes the gradient texture of types 0 (256 x 1) and 1 (64 x 64); other types make nothing.
  void BuildGradientTexture();
  // The gradient colour at a ratio 0..255.
  uint32_t ColourAt(int32_t ratio) const;
};

// One unit of drawing. Vertices and offsets are pairs of floats in twips; triangles triples and fringe edges
// pairs of indices into their vertices.
struct SWFTriangleSet {
  std::vector<float> fillVerts;
  std::vector<int32_t> reservedPairs;
  std::vector<uint16_t> fillTris;
  std::vector<float> lineVerts;
  std::vector<uint16_t> lineTris;
  std::vector<uint16_t> fillAAEdges;
  std::vector<float> fillAAOffsets;
  std::vector<uint16_t> lineAAEdges;
  std::vector<float> lineAAOffsets;
  int32_t reserved = 0;
  int32_t fillStyle = -1;  // negative: no fill
  int32_t lineStyle = -1;  // negative: no line

  int32_t FillVertCount() const { return static_cast<int32_t>(fillVerts.size() / 2); }
  int32_t LineVertCount() const { return static_cast<int32_t>(lineVerts.size() / 2); }
};

struct SWFSubshape {
  std::vector<SWFTriangleSet> sets;
  std::vector<SWFFill> fills;
  std::vector<uint32_t> lineColours;
};

struct SWFItem {
  int32_t kind = 0;  // 1 shape, 2 bitmap, other kinds stand empty in their slot
  int32_t id = 0;
  // Bitmap
  int32_t textureId = -1;
  TextureSlot* textureSlot = nullptr;
  int32_t frameIndex = -1;  // the sprite frame holding the bitmap; -1 embedded
  int32_t width = 0, height = 0;
  // Shape
  float bounds[4] = {0, 0, 0, 0};
  std::vector<SWFSubshape> subshapes;
};

struct SWFDisplayObject {
  int32_t type = 0;  // 0 draws nothing
  int32_t itemIndex = 0;
  int32_t depth = 0;
  int32_t clipDepth = 0;  // above 0: a clip mask for the objects up to that depth
  int32_t colourMul[4] = {255, 255, 255, 255};  // r, g, b, a
  int32_t colourAdd[4] = {0, 0, 0, 0};
  int32_t fringeColourAdd[4] = {0, 0, 0, 0};  // the add with its red part 0
  float bounds[4] = {0, 0, 0, 0};  // min x, max x, min y, max y in pixels
  Matrix44 matrix;
};

struct SWFFrame {
  std::vector<SWFDisplayObject> objects;
  float bounds[4] = {0, 0, 0, 0};  // min x, max x, min y, max y in pixels
};

struct SWFTimeline {
  std::vector<SWFFrame> frames;
  int32_t reserved = 0;
  float bounds[4] = {0, 0, 0, 0};
};

// Where a block is damaged: what and the byte offset from the block's start.
struct SWFLoadError {
  std::string what;
  int64_t offset = 0;
};

// The vector data of one sprite. Textures made while loading are freed with it.
class SWFData {
 public:
  SWFData(CSpriteZT* owner, bool from_archive) : fromArchive(from_archive), owner_(owner) {}
  ~SWFData();
  SWFData(const SWFData&) = delete;
  SWFData& operator=(const SWFData&) = delete;

  // Parses the block and updates the owning sprite (size, box, origin, frame count, masks, transparency).
  // Damage leaves the data partly read and is reported through `error`; the caller refuses the archive.
  // `frame_count` is the number of frames the sprite's own frame table holds (bitmaps and gradients of
  // version 8 and above refer to them).
  bool Load(std::span<const uint8_t> block, int32_t xorig, int32_t yorig, int32_t frame_count, SWFLoadError* error);

  // Makes the bitmap item's texture; a bitmap that does not decode has none (one level-2 line).
  void DecodeBitmap(std::span<const uint8_t> jpeg_tables, SWFItem& item, int32_t encoding, int32_t width,
                    int32_t height, std::span<const uint8_t> data, std::span<const uint8_t> alpha,
                    std::span<const uint8_t> colour_table);
  // Run-length masks into the owning sprite's run-time masks.
  void SetCollisionMasks(const std::vector<std::span<const uint8_t>>& blobs);

  // Draws one frame; the frame wraps modulo the frame count.
  void DrawFrame(int32_t frame, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha);
  void DrawDisplayObject(const SWFDisplayObject& object, const Matrix44& instance, const Matrix44& gradient_base,
                         uint32_t instance_colour, uint32_t fringe_colour, bool aa);
  void DrawShape(const SWFItem& shape, const Matrix44& object_matrix, float fringe_width, bool aa, bool user_shader,
                 const Matrix44& gradient_base, uint32_t instance_colour, uint32_t fringe_colour,
                 const int32_t* colour_mul, const int32_t* colour_add, const int32_t* fringe_colour_add,
                 int32_t first_frame_texture, float first_u, float first_v);

  // The bounds (left, top, right, bottom) of a timeline frame in pixels: the timeline's for frame 0 and
  // out-of-range frames, the frame's own above 0.
  std::array<float, 4> FrameRect(int32_t frame) const;

  std::vector<std::unique_ptr<SWFItem>> items;
  std::unique_ptr<SWFTimeline> timeline;
  int32_t version = 0;
  int32_t jpegTableBytes = 0;
  bool fromArchive = false;

  CSpriteZT* owner() const { return owner_; }

 private:
  CSpriteZT* owner_;
  std::vector<int32_t> textures_;  // every texture made while loading
};

// The SPRT reader's entry: reads the vector block (from its start to the end of its chunk) into the sprite.
bool LoadVectorSprite(CSpriteZT& sprite, std::span<const uint8_t> block, SWFLoadError* error);
// The vector drawing of DrawExt and DrawSimple.
void DrawVectorSprite(CSpriteZT& sprite, int32_t frame, float xorig, float yorig, float x, float y, float xscale,
                      float yscale, float angle, uint32_t colour, float alpha);

}  // namespace zt

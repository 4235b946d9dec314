// The `sprites` and `tilesets` kinds: project fields turned into the descriptions the archive writers of
// sprites and backgrounds take, so ztpack and the `wad_write_*` builtins write the same records.
#include "ztpack/sprite_kinds.h"

#include <algorithm>
#include <string>
#include <vector>

#include "archive/texture_pages.h"
#include "archive/wad_writer.h"
#include "sprites/sprites.h"

namespace zt {

namespace {

// Checks the fields of sprites and tilesets, turns them into descriptions and hands each kind's
// list to its archive writer in one call. The check of a kind has to run before its writer,
// because the writer dereferences files and frames and divides by tile sizes without testing them
// again. What the project leaves open is worked out here: a sprite's size from its first frame,
// its automatic box from the alpha values, and a tileset's columns and tile count from the size of
// the sheet. Both writers refer to texture groups by their index in the archive's texture page
// manager.
constexpr FieldSpec kSpriteFields[] = {
    {"name", FieldType::Name, std::nullopt, "the sprite's name"},
    {"frames", FieldType::ImageList, "",
     "the frames, in order, all of one size, which becomes the sprite's size; required for bitmap sprites, "
     "for vector sprites of version 8 or above the pages their bitmaps and gradients lie on"},
    {"spriteType", FieldType::Integer, "0",
     "0 bitmap, 1 vector (its shapes from `cachedQXSData`), 2 skeleton (from `skeleton`)"},
    {"swfFileVersion", FieldType::Integer, "0",
     "vector sprites: the block's format version, written ahead of it; from 8 on a frame table of `frames` "
     "comes between"},
    {"cachedQXSData", FieldType::File, "", "vector sprites: the file holding the vector block"},
    {"skeleton", FieldType::Skeleton, "",
     "skeleton sprites: the description (`json`), the atlas text (`atlas`) and the atlas page images (`pages`, "
     "in the atlas's page order), packed as the sprite's skeleton tail"},
    {"texture_group", FieldType::TextureGroup, "Default", "the group whose pages hold the frames"},
    {"xOrig", FieldType::Integer, "0", "origin x in frame pixels"},
    {"yOrig", FieldType::Integer, "0", "origin y in frame pixels"},
    {"bBoxMode", FieldType::Integer, "0",
     "0 automatic (the box holds every pixel whose alpha is above `colTolerance` in any frame), 1 the full "
     "frame, 2 manual (the four `bBox` fields)"},
    {"bBoxLeft", FieldType::Integer, "0", "manual bounding box, inclusive"},
    {"bBoxTop", FieldType::Integer, "0", "manual bounding box, inclusive"},
    {"bBoxRight", FieldType::Integer, "0", "manual bounding box, inclusive"},
    {"bBoxBottom", FieldType::Integer, "0", "manual bounding box, inclusive"},
    {"colCheck", FieldType::Integer, "0", "collision check: 1 per pixel, 2 rotated box, else box"},
    {"colKind", FieldType::Integer, "1",
     "mask shape: 0 and 4 the frames' pixels, 1 and 5 the box, 2 ellipse, 3 diamond, others empty"},
    {"colTolerance", FieldType::Integer, "0", "a pixel is solid when its alpha is above this"},
    {"sepMasks", FieldType::Bool, "false", "one mask per frame instead of one merged mask"},
    {"transparent", FieldType::Bool, "true", "frames have transparent pixels"},
    {"smooth", FieldType::Bool, "false", "recorded in the archive"},
    {"preload", FieldType::Bool, "false", "recorded in the archive"},
    {"playbackSpeed", FieldType::Number, "30", "animation speed"},
    {"playbackSpeedType", FieldType::Integer, "0", "0 frames per second, 1 frames per game frame"},
    {"for3D", FieldType::Bool, "false", "each frame on a texture page of its own"},
    {"nineSlice", FieldType::NineSlice, "", "bitmap sprites: the nine-slice settings, below"},
    {"sequence", FieldType::Sequence, "",
     "the sprite's own sequence, stored in its record; it may carry a `name` besides the fields of a "
     "sequence's `data`"},
};

// CheckTileset and WriteTilesetKind look these fields up by the same texts, so a renamed key has
// to change there too. A 0 for columns or tileCount asks the writer to work the number out, so it
// cannot stand for a tileset without tiles.
constexpr FieldSpec kTilesetFields[] = {
    {"name", FieldType::Name, std::nullopt, "the tileset's name"},
    {"image", FieldType::Image, std::nullopt, "the tile sheet, stored untrimmed"},
    {"texture_group", FieldType::TextureGroup, "Default", "the group whose pages hold the image"},
    {"tileWidth", FieldType::Integer, std::nullopt, "tile width in pixels, at least 1"},
    {"tileHeight", FieldType::Integer, std::nullopt, "tile height in pixels, at least 1"},
    {"tileHSep", FieldType::Integer, "0", "pixels between tile columns"},
    {"tileVSep", FieldType::Integer, "0", "pixels between tile rows"},
    {"tileBorderX", FieldType::Integer, "0", "recorded in the archive"},
    {"tileBorderY", FieldType::Integer, "0", "recorded in the archive"},
    {"columns", FieldType::Integer, "0", "tile columns; 0: as many as fit the image's width"},
    {"tileCount", FieldType::Integer, "0", "tiles; 0: columns x the rows that fit the image's height"},
    {"frameLength", FieldType::Integer, "0", "length of a tile animation frame in microseconds"},
    {"spriteIndex", FieldType::Integer, "-1", "archive index of a sprite tied to the tileset, -1 none"},
};

// Needs at least one frame, since front() on an empty list is undefined; callers must test the
// list first.
const ImageAsset& FirstFrame(const FieldValues& values) { return *values.ImagesOf("frames").front(); }

// Settles the type first because the later tests depend on it: a vector sprite needs its block, a
// skeleton sprite its files and a bitmap sprite its frames.
void CheckSprite(FieldValues& values, JsonObject& where, const KindCheckContext&) {
  const int32_t type = values.Int("spriteType");
  if (type < 0 || type > 2) where.Fail("spriteType", "expected 0, 1 or 2");
  if (type != 0 && values.NineSliceOf("nineSlice")) where.Fail("nineSlice", "only bitmap sprites have nine slices");
  // WriteSpriteKind dereferences the block file, and for type 2 the skeleton, without a null test;
  // this line and the next are what make that valid.
  if (type == 1 && values.FileOf("cachedQXSData") == nullptr) where.Fail("cachedQXSData", "a vector sprite needs its block");
  if (type == 2 && values.SkeletonOf("skeleton") == nullptr) where.Fail("skeleton", "a skeleton sprite needs its files");
  // The table gives frames an empty default, so a missing list is caught here and for bitmap
  // sprites alone. The other two types may have no frames and leave before FirstFrame would need
  // one.
  if (values.ImagesOf("frames").empty()) {
    if (type == 0) where.Fail("frames", "missing field");
    return;
  }
  // A sprite has one width and one height, taken from its first frame, so a frame of 32 x 32 after
  // one of 32 x 48 is refused.
  const ImageAsset& first = FirstFrame(values);
  for (const auto& frame : values.ImagesOf("frames")) {
    if (frame->width != first.width || frame->height != first.height) {
      where.Fail("frames", "\"" + frame->relative + "\" is " + std::to_string(frame->width) + " x " +
                               std::to_string(frame->height) + " pixels, the first frame " +
                               std::to_string(first.width) + " x " + std::to_string(first.height));
    }
  }
  const int32_t mode = values.Int("bBoxMode");
  if (mode < 0 || mode > 2) where.Fail("bBoxMode", "expected 0, 1 or 2");
}

// The automatic box: every pixel whose alpha is above the tolerance in any frame; the full frame when there
// is none.
std::array<int32_t, 4> AutomaticBox(const FieldValues& values, int32_t tolerance) {
  const ImageAsset& first = FirstFrame(values);
  // Starts as an inside-out box, so that the first solid pixel sets all four sides. In a 16 x 16
  // sprite, solid pixels at (3, 4) and (10, 12) give 3, 4, 10, 12, both ends inclusive. The box is
  // not reset between frames, so it covers the whole animation.
  int32_t left = first.width, top = first.height, right = -1, bottom = -1;
  for (const auto& frame : values.ImagesOf("frames")) {
    // Held for the whole loop body, since image and row refer to what it owns.
    const std::shared_ptr<VexaImage> decoded = frame->Decode();
    const VexaImage& image = *decoded;
    for (int32_t y = 0; y < image.height(); ++y) {
      // Rows lie one after another with four bytes to a pixel, alpha last. The factors are widened
      // before the multiplication so that a large image does not overflow int32_t.
      const uint8_t* row = image.pixels() + static_cast<size_t>(y) * static_cast<size_t>(image.width()) * 4;
      for (int32_t x = 0; x < image.width(); ++x) {
        // A pixel equal to the tolerance is not solid, so at 0 any pixel that is not fully clear
        // counts. The byte is compared as an int: a tolerance of 255 or more leaves no solid
        // pixel, and a negative one makes each pixel solid. Both end in the full frame.
        if (row[4 * x + 3] <= tolerance) continue;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
    }
  }
  // All four sides are updated together, so this one test shows that no solid pixel was found.
  if (right < 0) return {0, 0, first.width - 1, first.height - 1};
  return {left, top, right, bottom};
}

// Searches in the manager's order and returns the first group of that name, or -1. The callers
// store the result as it is, so an unknown name reaches the description as -1.
int32_t GroupIndex(TexturePageManager& manager, const std::string& name) {
  const auto& groups = manager.groups();
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i]->name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

void WriteSpriteKind(WAD& wad, std::span<const KindResource> resources) {
  TexturePageManager& manager = *wad.GetTexturePageManager();
  // Declared outside the loop because WriteSprites takes it once all descriptions are built.
  SpriteImageCache cache;
  std::vector<SpriteDescription> sprites;
  for (const KindResource& resource : resources) {
    const FieldValues& f = resource.fields;
    // A reference into the vector, which the next emplace_back may invalidate by moving the
    // elements, so it must not be kept beyond this pass.
    SpriteDescription& d = sprites.emplace_back();
    d.name = resource.name;
    d.spriteType = f.Int("spriteType");
    if (d.spriteType == 1) {
      // The reader takes the size and the box from the block.
      d.swfFileVersion = f.Int("swfFileVersion");
      // The description takes the path of the block file, not its bytes.
      d.cachedQXSData = f.FileOf("cachedQXSData")->path;
    }
    if (d.spriteType == 2) {
      const SkeletonFiles& files = *f.SkeletonOf("skeleton");
      // Views a file's bytes as text without copying them. The files belong to the resource and so
      // outlive the call to BuildSkeletonTail.
      auto text = [](const ProjectFile& file) {
        return std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
      };
      std::vector<SkeletonTailImage> pages;
      // Pushed in the order the project gives, which has to be the page order of the atlas.
      for (const auto& page : files.pages) pages.push_back({page->width, page->height, *page->bytes});
      d.skeletonTail = BuildSkeletonTail(text(*files.json), text(*files.atlas), pages);
    }
    // False for a vector or skeleton sprite without frames. Its size then stays 0 and
    // AutomaticBox, which needs a first frame, is not called.
    const bool has_frames = !f.ImagesOf("frames").empty();
    d.width = has_frames ? FirstFrame(f).width : 0;
    d.height = has_frames ? FirstFrame(f).height : 0;
    d.xOrig = f.Int("xOrig");
    d.yOrig = f.Int("yOrig");
    d.bBoxMode = f.Int("bBoxMode");
    d.colTolerance = f.Int("colTolerance");
    // The manual fields are the starting point, and modes 0 and 1 replace them below; in mode 0 a
    // sprite without frames keeps them. Mode 1 on a 64 x 32 sprite gives 0, 0, 63, 31, because the
    // far sides are inclusive.
    std::array<int32_t, 4> box{f.Int("bBoxLeft"), f.Int("bBoxTop"), f.Int("bBoxRight"), f.Int("bBoxBottom")};
    if (d.bBoxMode == 0 && has_frames) box = AutomaticBox(f, d.colTolerance);
    if (d.bBoxMode == 1) box = {0, 0, d.width - 1, d.height - 1};
    d.bBoxLeft = box[0];
    d.bBoxTop = box[1];
    d.bBoxRight = box[2];
    d.bBoxBottom = box[3];
    d.colCheck = f.Int("colCheck");
    d.colKind = f.Int("colKind");
    d.sepMasks = f.Bool("sepMasks");
    d.transparent = f.Bool("transparent");
    // smooth and preload are numbers in the description, unlike the flags before them.
    d.smooth = f.Bool("smooth") ? 1 : 0;
    d.preload = f.Bool("preload") ? 1 : 0;
    d.playbackSpeed = static_cast<float>(f.Number("playbackSpeed"));
    d.playbackSpeedType = static_cast<ImageSpeedType>(f.Int("playbackSpeedType"));
    d.for3D = f.Bool("for3D");
    // CheckSprite has refused this field for vector and skeleton sprites, so a value here belongs
    // to a bitmap sprite.
    if (const std::optional<NineSliceValue>& nine = f.NineSliceOf("nineSlice")) {
      d.nineSlice = NineSliceDescription{nine->left, nine->top, nine->right, nine->bottom, nine->enabled,
                                         nine->tileMode};
    }
    if (const RecordWriter* sequence = f.RecordOf("sequence")) d.sequence = *sequence;
    // The project names one group for the whole sprite, so the list gets a single entry however
    // many frames there are.
    d.textureGroups.push_back(GroupIndex(manager, f.String("texture_group")));
    for (const auto& frame : f.ImagesOf("frames")) {
      d.frames.push_back(frame->path);
      // Stored under the same path that goes into d.frames, which is what ties a frame in the
      // description to its decoded image and hash.
      cache.Put(frame->path, {frame->Decode(), frame->hash});
    }
  }
  WriteSprites(wad, sprites, cache);
}

// Makes the arithmetic of WriteTilesetKind valid: with tile sizes of at least 1 and gaps of at
// least 0, neither tileWidth + tileHSep nor tileHeight + tileVSep, its two divisors, is 0.
void CheckTileset(FieldValues& values, JsonObject& where, const KindCheckContext&) {
  for (const char* key : {"tileWidth", "tileHeight"}) {
    if (values.Int(key) < 1) where.Fail(key, "expected a size of 1 or more");
  }
  // spriteIndex is not in this list because -1 is its value for no sprite.
  for (const char* key : {"tileHSep", "tileVSep", "tileBorderX", "tileBorderY", "columns", "tileCount"}) {
    if (values.Int(key) < 0) where.Fail(key, "expected 0 or more");
  }
}

void WriteTilesetKind(WAD& wad, std::span<const KindResource> resources) {
  TexturePageManager& manager = *wad.GetTexturePageManager();
  std::vector<BackgroundDescription> tilesets;
  for (const KindResource& resource : resources) {
    const FieldValues& f = resource.fields;
    const ImageAsset& image = *f.ImagesOf("image").front();
    BackgroundDescription& d = tilesets.emplace_back();
    d.name = resource.name;
    // Fixed, as the tileset table has no field for it, unlike that of the sprites.
    d.transparent = true;
    d.textureGroups.push_back(GroupIndex(manager, f.String("texture_group")));
    d.imagePaths.push_back(image.path);
    // The decoded image and its hash travel in the description itself, where sprites pass theirs
    // through a cache.
    d.image = image.Decode();
    d.imageHash = image.hash;
    d.tileWidth = f.Int("tileWidth");
    d.tileHeight = f.Int("tileHeight");
    d.tileHSep = f.Int("tileHSep");
    d.tileVSep = f.Int("tileVSep");
    d.tileBorderX = f.Int("tileBorderX");
    d.tileBorderY = f.Int("tileBorderY");
    d.columns = f.Int("columns");
    // n columns take n * tileWidth + (n - 1) * tileHSep pixels, so the gap missing after the last
    // column is added to the width before dividing. A sheet 134 wide with tiles of 32 and gaps of
    // 2 gives 136 / 34 = 4, where 134 / 34 would give 3. A sheet narrower than one tile still gets
    // 1 column.
    if (d.columns == 0) d.columns = std::max(1, (image.width + d.tileHSep) / (d.tileWidth + d.tileHSep));
    d.tileCount = f.Int("tileCount");
    // Has to come after columns is settled, whether given or worked out. With 4 columns, a height
    // of 66, tiles of 32 and gaps of 2, there are 68 / 34 = 2 rows and so 8 tiles.
    if (d.tileCount == 0) {
      d.tileCount = d.columns * std::max(1, (image.height + d.tileVSep) / (d.tileHeight + d.tileVSep));
    }
    // One animation frame per tile, each tile showing itself.
    d.frames = 1;
    // With one frame per tile the list has tileCount entries, 0 to 7 for 8 tiles. A larger
    // d.frames would need more entries per tile.
    for (int32_t t = 0; t < d.tileCount; ++t) d.frameData.push_back(t);
    d.frameLength = f.Int("frameLength");
    d.spriteIndex = f.Int("spriteIndex");
  }
  WriteBackgrounds(wad, tilesets);
}

}  // namespace

// A const at namespace scope has internal linkage by default; extern, as in the header, lets other
// source files refer to the kind.
extern const ResourceKind kSpriteKind = {
    {"sprites", "Sprites: named bitmap sprites of one or more PNG frames, with origin, bounding box and collision masks, "
     "and vector sprites whose shapes come from a block file.",
     kSpriteFields},
    CheckSprite, WriteSpriteKind};

extern const ResourceKind kTilesetKind = {
    {"tilesets", "Tilesets: a tile sheet image cut into a grid of tiles.", kTilesetFields}, CheckTileset,
    WriteTilesetKind};

}  // namespace zt

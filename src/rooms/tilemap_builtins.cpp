// The tilemap, tileset and tile builtins: tilemap elements made, found and destroyed on layers; the cells,
// position, size, tileset and masks of one tilemap; tileset descriptions; tile words picked apart and put
// together; and single tiles and whole tilemaps drawn at once from a draw event.
//
// Failures follow the layer builtins' rule: a missing tilemap is a level-5 line and a fallback result, a
// tilemap without cells a thrown Error. Cells are stored and read back unmasked; the element and global
// masks only filter the index that is tested against the tileset's tile count.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/asset_args.h"
#include "core/arrays.h"
#include "core/core.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "draw/draw.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "objects/instance.h"
#include "rooms/layer.h"
#include "rooms/layer_element_refs.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/room_drawing.h"
#include "rooms/room_runtime.h"
#include "rooms/room_world.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

using TilesetArg = AssetIndex<kAssetBackground>;
using SpriteArg = AssetIndex<kAssetSprite>;

// Run-time maps hold at most this many cells (64 MiB of words).
constexpr int64_t kMaxTilemapCells = 16777216;

// Hands out a reference into the shared room draw state, so an assignment through it changes the
// mask that later index tests and collision queries read.
uint32_t& GlobalMask() { return GetRoomDrawState().tilemap_global_mask; }

CBackgroundZT* TilesetAt(int32_t index) {
  // The sign test has to come before the cast: -1 would otherwise reach the table as index
  // 4294967295.
  if (index < 0) return nullptr;
  return static_cast<CBackgroundZT*>(CBackgroundZT::Table().Get(static_cast<uint32_t>(index)));
}

// The tilemap element of that id in the layer target room, with its layer; null for another kind.
CLayerTilemapElement* FindTilemap(int32_t id, CLayer** layer = nullptr) {
  CLayerElement* element = CLayerManager::GetElementFromID(GetLayerTargetRoom(), id, layer);
  // An id can name a layer element of another kind, and this test is what makes the cast below
  // valid.
  if (element == nullptr || element->kind != LayerElementKind::Tilemap) return nullptr;
  return static_cast<CLayerTilemapElement*>(element);
}

// A tilemap of 0 cells has no tile data, whatever its pointer says.
bool HasTileData(const CLayerTilemapElement& map) { return map.tiles != nullptr && map.width > 0 && map.height > 0; }

int64_t CellCount(const CLayerTilemapElement& map) {
  // One side is widened before the multiplication: 70000 by 70000 is 4900000000, which does not
  // fit an int32.
  return HasTileData(map) ? int64_t{map.width} * map.height : 0;
}

// Cells read from an archive stay in the archive's bytes; the first write makes the element its own copy.
void MakeTilesWritable(CLayerTilemapElement& map) {
  // Returns at once when the element already owns its cells or has none, so a writer can call this
  // before each write.
  if (map.owns_tiles != 0 || !HasTileData(map)) return;
  const auto bytes = static_cast<uint64_t>(CellCount(map)) * sizeof(uint32_t);
  auto* copy = static_cast<uint32_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
  std::copy(map.tiles, map.tiles + CellCount(map), copy);
  // The old pointer is replaced without being freed, because those bytes belong to the archive and
  // not to the element.
  map.tiles = copy;
  // The flag must change together with the pointer: it stops the next write from copying the cells
  // again.
  map.owns_tiles = 1;
}

// Gives the map new zero-filled cells for a new size, keeping each old cell that lies inside both sizes at
// its column and row. A negative side counts as 0; a size of 0 cells has no tile data.
void ResizeTilemap(CLayerTilemapElement& map, int32_t width, int32_t height, const char* builtin) {
  // Both sides are clamped before they are multiplied, since -2 by -3 would otherwise count as 6
  // cells.
  width = std::max(width, 0);
  height = std::max(height, 0);
  const int64_t cells = int64_t{width} * height;
  // Tested before anything is allocated or changed, so a refused size leaves the map as it was.
  // 4096 by 4096 is exactly the limit and passes; 4097 by 4096 raises.
  if (cells > kMaxTilemapCells) RaiseError(std::string(builtin) + "() - tilemap too large");
  uint32_t* fresh = nullptr;
  if (cells > 0) {
    // The zero fill matters for cells outside the old map, which the copy below never reaches: a
    // word of 0 is an empty tile.
    fresh = static_cast<uint32_t*>(
        MemoryManager::Alloc(static_cast<uint64_t>(cells) * sizeof(uint32_t), __FILE__, __LINE__, true));
    if (HasTileData(map)) {
      const int32_t keep_columns = std::min(width, map.width), keep_rows = std::min(height, map.height);
      for (int32_t row = 0; row < keep_rows; ++row) {
        // The source steps by the old width and the target by the new one, so rows are copied one
        // at a time. Going from 4 by 3 to 6 by 2 keeps 4 columns and 2 rows, and row 1 moves from
        // word 4 to word 6.
        const uint32_t* from = map.tiles + int64_t{row} * map.width;
        std::copy(from, from + keep_columns, fresh + int64_t{row} * width);
      }
    }
  }
  // The old cells may go only now, after the loop above has read them.
  map.DropTiles();
  map.tiles = fresh;
  map.owns_tiles = fresh != nullptr ? 1 : 0;
  // The sides are stored even when their product is 0. Setting width 5 on a 0 by 0 map gives 5 by
  // 0 without tile data, and setting height 3 afterwards then makes a full 5 by 3 map.
  map.width = width;
  map.height = height;
}

// Only logs; the caller still has to return its own fallback result.
void LogNotFound(std::string_view builtin) {
  log::LogVerbose(std::string(builtin) + "() - couldn't find specified tilemap\n");
}
// Never returns, so callers go on to use the cells right after the call without another test.
[[noreturn]] void RaiseCorrupted(std::string_view builtin) {
  RaiseError(std::string(builtin) + "() - tilemap element corrupted");
}

// The index a written word is tested with: the word through both masks.
uint32_t MaskedIndex(const CLayerTilemapElement& map, int32_t tiledata) {
  // With an element mask that clears the bit of value 8, a word of index 9 is tested as index 1,
  // while the cell still stores 9. An element mask of -1 has all bits set and filters nothing.
  return static_cast<uint32_t>(tiledata) & GlobalMask() & static_cast<uint32_t>(map.data_mask) & kTileIndexMask;
}

// The depth the drawing builtins draw at: the forced depth while it is forced, else `otherwise`.
float DrawingDepth(float otherwise) {
  const LayerGlobals& g = Layers();
  // The forced depth goes through the same clamp as the ordinary one.
  return ClampDepth(g.forced_draw_depth ? g.forced_depth : otherwise);
}

// The draw rectangle of the current room, none without one.
const DrawRect* CurrentDrawRect(DrawRect& storage) {
  const CRoomRuntime* runtime = GetCurrentRoomRuntime();
  if (runtime == nullptr) return nullptr;
  // The rectangle is written into the caller's storage and the returned pointer refers to it, so
  // that storage must outlive the draw call.
  storage = {runtime->draw_area[0], runtime->draw_area[1], runtime->draw_area[2], runtime->draw_area[3]};
  return &storage;
}

// ---- Room positions to cells

struct PixelTarget {
  // FindPixelTarget fills all three pointers or returns none, so the position builtins use them
  // without null tests.
  CLayerTilemapElement* map;
  CLayer* layer;
  CBackgroundZT* tileset;
};

// The tilemap under a position builtin: a tilemap on a layer, with cells and a tileset. A missing tilemap is
// logged (none); missing cells or tileset throw.
std::optional<PixelTarget> FindPixelTarget(int32_t id, std::string_view builtin) {
  CLayer* layer = nullptr;
  CLayerTilemapElement* map = FindTilemap(id, &layer);
  // An element without a layer counts as missing here, because CellAtPixel needs the layer's
  // offset.
  if (map == nullptr || layer == nullptr) {
    LogNotFound(builtin);
    return std::nullopt;
  }
  if (!HasTileData(*map)) {
    // This builtin's message ends in a line break, which RaiseCorrupted does not add, so it is
    // raised separately.
    if (builtin == "tilemap_set_at_pixel") RaiseError("tilemap_set_at_pixel() - tilemap element corrupted\n");
    RaiseCorrupted(builtin);
  }
  CBackgroundZT* tileset = TilesetAt(map->tileset_index);
  // Without a tileset there is no tile size, and a position could not be turned into a cell.
  if (tileset == nullptr) RaiseError(std::string(builtin) + "() - could not find tileset for this map");
  return PixelTarget{map, layer, tileset};
}

// Zero-based column and row. TilemapCellAtPixel picks one of the two through a member pointer.
struct Cell {
  int32_t column, row;
};

// The cell under (x, y), measured from the map's corner at its x and y plus its layer's offset; none outside
// the map. Tile sizes of 0 or less and NaN positions are outside.
std::optional<Cell> CellAtPixel(const PixelTarget& t, double x, double y) {
  const int32_t tile_w = t.tileset->tileWidth, tile_h = t.tileset->tileHeight;
  // Also guards the reciprocals below against a division by zero.
  if (tile_w <= 0 || tile_h <= 0) return std::nullopt;
  // With the layer at 100 and the map at 20, an x of 200 lies 80 pixels into the map; at a tile
  // width of 32 that is 2.5 tiles, so column 2.
  const double dx = x - static_cast<double>(t.map->x + t.layer->x);
  const double dy = y - static_cast<double>(t.map->y + t.layer->y);
  // The pixel size is multiplied out in 64 bits, since tile size times cell count can exceed an
  // int32.
  const auto map_w = static_cast<float>(int64_t{tile_w} * t.map->width);
  const auto map_h = static_cast<float>(int64_t{tile_h} * t.map->height);
  // The comparisons are negated so that NaN fails them; testing dx < 0 or dx >= map_w instead
  // would let NaN through to the integer conversion. The far edge is outside: 10 columns of 16
  // pixels accept 159.9 but not 160.
  if (!(dx >= 0) || !(dx < map_w)) return std::nullopt;
  if (!(dy >= 0) || !(dy < map_h)) return std::nullopt;
  const auto column = static_cast<float>(dx * static_cast<double>(1.0f / static_cast<float>(tile_w)));
  const auto row = static_cast<float>(dy * static_cast<double>(1.0f / static_cast<float>(tile_h)));
  return Cell{static_cast<int32_t>(std::floor(column)), static_cast<int32_t>(std::floor(row))};
}

// The cell index of a position, the column and row held inside the map.
int64_t ClampedCellIndex(const CLayerTilemapElement& map, Cell cell) {
  // Narrowing to float in CellAtPixel can round a position just inside the far edge up to the
  // column count. With 10 columns of 16 pixels, 159.9999999 becomes column 10, and the clamp
  // brings it back to 9 so that the index stays inside the cells.
  const int32_t column = std::clamp(cell.column, 0, map.width - 1);
  const int32_t row = std::clamp(cell.row, 0, map.height - 1);
  // Cells lie row after row: column 3 of row 2 in a map 10 wide is word 23.
  return column + int64_t{row} * map.width;
}

// The value builtins return for a tileset: its asset object, or the int32 -1 when the index names none.
ztval BackgroundIndexToRef(int32_t index) {
  CBackgroundZT* tileset = TilesetAt(index);
  return tileset != nullptr ? MakeObjectValue(tileset->GetScriptWrapper()) : MakeInt32Value(-1);
}

// The word passed as what completes the message, so "uvs" gives "Trying to get uvs from
// non-existing background".
CBackgroundZT* RequireTileset(TilesetArg tileset, const char* what) {
  CBackgroundZT* found = TilesetAt(tileset.index);
  if (found == nullptr) RaiseError(std::string("Trying to get ") + what + " from non-existing background");
  return found;
}

CInstance* CallingInstance(Self self) {
  // May be null when there is no calling object; draw_tile then falls back to the current draw
  // depth.
  return self.object != nullptr ? ValueAsCInstance(MakeObjectValue(self.object)) : nullptr;
}

// ---- Layer tilemap builtins

ztval layer_tilemap_get_id(ztval layer_id) {
  CRoomZT* room = GetLayerTargetRoom();
  // The layer lookup is skipped without a target room, so a missing room and an unknown layer end
  // in the same log line and the same -1.
  CLayer* layer = room != nullptr ? CLayerManager::GetLayerFromValue(room, layer_id) : nullptr;
  if (layer == nullptr) {
    log::LogVerbose("layer_tilemap_get_id() - specified tilemap not found\n");
    return MakeInt32Value(-1);
  }
  // When a layer holds several tilemaps only one is reported, the one FindLastElementOfKind picks.
  // A layer without a tilemap gives -1 with no log line.
  const CLayerElement* map = CLayerManager::FindLastElementOfKind(layer, LayerElementKind::Tilemap);
  return map != nullptr ? MakeLayerElementRef(map->id) : MakeInt32Value(-1);
}

bool layer_tilemap_exists(ztval layer_id, int32_t tilemap) {
  CRoomZT* room = GetLayerTargetRoom();
  CLayer* layer = room != nullptr ? CLayerManager::GetLayerFromValue(room, layer_id) : nullptr;
  if (layer == nullptr) {
    log::LogVerbose("layer_tilemap_exists() - specified tilemap not found\n");
    return false;
  }
  // Only the given layer is searched, so a tilemap that sits on another layer answers false.
  const CLayerElement* element = CLayerManager::FindLayerElementByID(layer, tilemap);
  return element != nullptr && element->kind == LayerElementKind::Tilemap;
}

ztval layer_tilemap_create(ztval layer_id, double x, double y, TilesetArg tileset, int32_t width, int32_t height) {
  CRoomZT* room = GetLayerTargetRoom();
  CLayer* layer = room != nullptr ? CLayerManager::GetLayerFromValue(room, layer_id) : nullptr;
  // A missing layer raises here, where layer_tilemap_get_id and layer_tilemap_exists only log it.
  // It is tested before the element is made, so nothing has to be undone.
  if (layer == nullptr) RaiseError("layer_tilemap_create() - could not find specified layer in current room");
  // A negative side makes a map of no cells at all.
  if (width < 0 || height < 0) width = height = 0;
  auto map = NewCLayerTilemapElement();
  // Runs before the element joins the layer, so a size over the limit raises without leaving a
  // half-made tilemap in the room. A request for -4 by 10 arrives as 0 by 0; ResizeTilemap alone
  // would have kept the height of 10.
  ResizeTilemap(*map, width, height, "layer_tilemap_create");
  map->tileset_index = tileset.index;
  map->x = static_cast<float>(x);
  map->y = static_cast<float>(y);
  // Ownership moves into the layer here, so map must not be used afterwards and the id has to come
  // from the return value. The last argument is true only when the target room is the current one.
  const int32_t id = CLayerManager::AddElement(room, layer, std::move(map), room == GetCurrentRoom());
  return MakeLayerElementRef(id);
}

// The mask sprite takes the place of the tileset's own sprite in collision queries, which keep
// using the tileset's tile size and separations; that is why both sprites must have the same width
// and height.
int32_t layer_tilemap_set_colmask(ztval tilemap, SpriteArg sprite) {
  CLayerTilemapElement* map = ValueToTilemapElement(tilemap);
  if (map == nullptr || !HasTileData(*map)) return -1;
  const CSpriteZT* mask = FindSprite(sprite.index);
  if (mask == nullptr) return -1;
  const CBackgroundZT* tileset = TilesetAt(map->tileset_index);
  const CSpriteZT* tiles = tileset != nullptr ? FindSprite(tileset->spriteIndex) : nullptr;
  if (tiles == nullptr) return -1;
  if (tiles->width != mask->width || tiles->height != mask->height) {
    RaiseErrorFormat("layer_tilemap_set_colmask size mismatch, expecting %d by %d and received %d by %d\n",
                     tiles->width, tiles->height, mask->width, mask->height);
  }
  if (mask->colCheck != 1) RaiseError("layer_tilemap_set_colmask expecting precise collision");
  // Stored only after the tests above have passed, so a refused sprite leaves the earlier mask in
  // place.
  map->mask_sprite_index = sprite.index;
  return 0;
}

ztval layer_tilemap_get_colmask(ztval tilemap) {
  const CLayerTilemapElement* map = ValueToTilemapElement(tilemap);
  if (map == nullptr || !HasTileData(*map)) return MakeInt32Value(-1);
  // Reports the element's own mask index. When that is negative, collision queries use the
  // tileset's sprite instead, and this builtin does not show that fallback.
  return SpriteIndexToRef(map->mask_sprite_index);
}

// ---- Tilemap builtins

void tilemap_tileset(int32_t tilemap_element_id, TilesetArg tileset_id) {
  // The index is stored as given and looked up again at each use. The cells stay as they are and
  // are not tested against the new tileset's tile count.
  if (CLayerTilemapElement* map = FindTilemap(tilemap_element_id)) map->tileset_index = tileset_id.index;
}

int32_t tilemap_clear(int32_t tilemap_element_id, int32_t tiledata) {
  CLayer* layer = nullptr;
  CLayerTilemapElement* map = FindTilemap(tilemap_element_id, &layer);
  if (map == nullptr || layer == nullptr) return -1;
  if (!HasTileData(*map)) RaiseCorrupted("tilemap_clear");
  // Has to precede the fill, which would otherwise write into the archive's bytes.
  MakeTilesWritable(*map);
  // The word goes into each cell whole, with no test against the tile count, unlike tilemap_set.
  std::fill(map->tiles, map->tiles + CellCount(*map), static_cast<uint32_t>(tiledata));
  return -1;
}

// One body serves tilemap_x and tilemap_y, with the field chosen by the template argument. An
// unknown id is ignored without a log line.
template <float CLayerTilemapElement::*Field>
void SetTilemapOffset(int32_t tilemap_element_id, double value) {
  if (CLayerTilemapElement* map = FindTilemap(tilemap_element_id)) map->*Field = static_cast<float>(value);
}

bool tilemap_set(int32_t tilemap_element_id, int32_t tiledata, int32_t xcell, int32_t ycell) {
  CLayerTilemapElement* map = FindTilemap(tilemap_element_id);
  if (map == nullptr) {
    LogNotFound("tilemap_set");
    return false;
  }
  // A map without cells is only logged here, where tilemap_get and tilemap_set_at_pixel raise an
  // Error.
  if (!HasTileData(*map)) {
    log::LogVerbose("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    return false;
  }
  if (xcell < 0 || xcell >= map->width || ycell < 0 || ycell >= map->height) return false;
  // Without a tileset there is no tile count to test against, and the word is written untested.
  if (const CBackgroundZT* tileset = TilesetAt(map->tileset_index)) {
    // The count is held at 0 or more before the cast, since a negative count would turn into a
    // huge unsigned number and admit nearly any index. A count of 64 accepts masked indices 0 to
    // 63.
    if (MaskedIndex(*map, tiledata) >= static_cast<uint32_t>(std::max(tileset->tileCount, 0))) {
      log::LogVerbose("tilemap_set() - tile index outside tile set size\n");
      return false;
    }
  }
  // Comes after the tests, so a refused write does not cost a copy of the cells.
  MakeTilesWritable(*map);
  map->tiles[xcell + int64_t{ycell} * map->width] = static_cast<uint32_t>(tiledata);
  return true;
}

bool tilemap_set_at_pixel(int32_t tilemap_element_id, int32_t tiledata, double x, double y) {
  const std::optional<PixelTarget> target = FindPixelTarget(tilemap_element_id, "tilemap_set_at_pixel");
  if (!target) return false;
  const std::optional<Cell> cell = CellAtPixel(*target, x, y);
  if (!cell) return false;
  // FindPixelTarget guarantees a tileset, so this test always applies, unlike in tilemap_set.
  if (MaskedIndex(*target->map, tiledata) >= static_cast<uint32_t>(std::max(target->tileset->tileCount, 0))) {
    log::LogVerbose("tilemap_set_at_pixel() - tile index outside tile set count\n");
    return false;
  }
  // May replace the tiles pointer, so it has to run before the cell is addressed through it.
  MakeTilesWritable(*target->map);
  target->map->tiles[ClampedCellIndex(*target->map, *cell)] = static_cast<uint32_t>(tiledata);
  return true;
}

void tilemap_set_mask(int32_t tilemap_element_id, int32_t mask) {
  CLayerTilemapElement* map = FindTilemap(tilemap_element_id);
  if (map == nullptr) return LogNotFound("tilemap_set_mask");
  // Stored cells are untouched, and tilemap_get still returns the bits that the mask hides from
  // the index tests.
  map->data_mask = mask;
}

// Applies to all tilemaps at once, on top of each element's own mask.
void tilemap_set_global_mask(int32_t mask) { GlobalMask() = static_cast<uint32_t>(mask); }
int32_t tilemap_get_global_mask() { return static_cast<int32_t>(GlobalMask()); }

void tilemap_set_width(int32_t tilemap_element_id, int32_t width) {
  if (CLayerTilemapElement* map = FindTilemap(tilemap_element_id)) {
    // Cells cut off by a smaller width are gone: going from 10 to 5 and back to 10 leaves columns
    // 5 to 9 empty. Even an unchanged width allocates and copies, and the element then owns its
    // cells.
    ResizeTilemap(*map, width, map->height, "tilemap_set_width");
  }
}

void tilemap_set_height(int32_t tilemap_element_id, int32_t height) {
  if (CLayerTilemapElement* map = FindTilemap(tilemap_element_id)) {
    ResizeTilemap(*map, map->width, height, "tilemap_set_height");
  }
}

// The getters that answer -1 for an id that names no tilemap.
template <auto Read>
auto TilemapField(int32_t tilemap_element_id) {
  const CLayerTilemapElement* map = FindTilemap(tilemap_element_id);
  // The fallback takes the return type of Read, an int32 -1 for mask and sizes and a double -1 for
  // positions. A script cannot tell it from a stored -1.
  return map != nullptr ? Read(*map) : decltype(Read(*map)){-1};
}
int32_t MaskOf(const CLayerTilemapElement& m) { return m.data_mask; }
int32_t WidthOf(const CLayerTilemapElement& m) { return m.width; }
int32_t HeightOf(const CLayerTilemapElement& m) { return m.height; }
// The element's own offset only; the layer's offset is not added, though the position builtins do
// count it.
double XOf(const CLayerTilemapElement& m) { return m.x; }
double YOf(const CLayerTilemapElement& m) { return m.y; }

ztval tilemap_get_tileset(int32_t tilemap_element_id) {
  const CLayerTilemapElement* map = FindTilemap(tilemap_element_id);
  // The answer is also -1 when the tilemap exists but its index names no tileset.
  return map != nullptr ? BackgroundIndexToRef(map->tileset_index) : MakeInt32Value(-1);
}

int32_t tilemap_get_frame(int32_t tilemap_element_id) {
  const CLayerTilemapElement* map = FindTilemap(tilemap_element_id);
  if (map == nullptr) {
    LogNotFound("tilemap_get_frame");
    return -1;
  }
  // The frame is held as a fraction and cut toward zero, so 3.9 reads as 3.
  return RealToInt32(std::trunc(static_cast<double>(map->frame)));
}

// The builtin's name is a template argument so that the error can quote the function the script
// called.
template <int32_t CBackgroundZT::*Side, FixedString Builtin>
int32_t TilemapTileSide(int32_t tilemap_element_id) {
  const CLayerTilemapElement* map = FindTilemap(tilemap_element_id);
  if (map == nullptr) return -1;
  const CBackgroundZT* tileset = TilesetAt(map->tileset_index);
  if (tileset == nullptr) RaiseError(std::string(Builtin.text) + "() - could not find tileset for this map");
  return tileset->*Side;
}

int32_t tilemap_get(int32_t tilemap_element_id, int32_t xcell, int32_t ycell) {
  const CLayerTilemapElement* map = FindTilemap(tilemap_element_id);
  if (map == nullptr) {
    LogNotFound("tilemap_get");
    return -1;
  }
  if (!HasTileData(*map)) RaiseCorrupted("tilemap_get");
  // A cell outside the map gives -1, the same value as a stored word with all bits set.
  if (xcell < 0 || xcell >= map->width || ycell < 0 || ycell >= map->height) return -1;
  return static_cast<int32_t>(map->tiles[xcell + int64_t{ycell} * map->width]);
}

int32_t tilemap_get_at_pixel(int32_t tilemap_element_id, double x, double y) {
  const std::optional<PixelTarget> target = FindPixelTarget(tilemap_element_id, "tilemap_get_at_pixel");
  if (!target) return -1;
  const std::optional<Cell> cell = CellAtPixel(*target, x, y);
  if (!cell) return -1;
  // Reading needs no copy of its own, so cells that still lie in the archive's bytes are read in
  // place.
  return static_cast<int32_t>(target->map->tiles[ClampedCellIndex(*target->map, *cell)]);
}

template <int32_t Cell::*Part, FixedString Builtin>
int32_t TilemapCellAtPixel(int32_t tilemap_element_id, double x, double y) {
  const std::optional<PixelTarget> target = FindPixelTarget(tilemap_element_id, Builtin.text);
  if (!target) return -1;
  const std::optional<Cell> cell = CellAtPixel(*target, x, y);
  return cell ? (*cell).*Part : -1;
}

void draw_tilemap(Self, int32_t tilemap_element_id, double x, double y) {
  CLayerTilemapElement* map = FindTilemap(tilemap_element_id);
  if (map == nullptr) return LogNotFound("draw_tilemap");
  if (!HasTileData(*map)) RaiseCorrupted("draw_tilemap");
  DrawRect storage;
  const DrawRect* rect = CurrentDrawRect(storage);
  // Outside a room there is nothing to draw into, but a missing tilemap or one without cells has
  // already been reported above.
  if (rect == nullptr) return;
  DrawTilemapElement(*rect, nullptr, map, static_cast<float>(x), static_cast<float>(y), DrawingDepth(GetDrawDepth()));
}

// ---- Tileset builtins

int32_t tileset_get_texture(TilesetArg tileset_id) {
  const CBackgroundZT* tileset = RequireTileset(tileset_id, "texture");
  const uint8_t* entry = tileset->GetFirstFrame();
  // A tileset that exists but has no first frame answers -1; only a missing tileset raises.
  return entry != nullptr ? ReadDrawPageEntry(entry).texture_id : -1;
}

ztval tileset_get_uvs(TilesetArg tileset_id) {
  const CBackgroundZT* tileset = RequireTileset(tileset_id, "uvs");
  // The answer when there is no frame or no texture slot: the whole texture from 0, 0 to 1, 1, no
  // trim offset, and ratios of 1.
  std::vector<double> uvs = {0, 0, 1, 1, 0, 0, 1, 1};
  const uint8_t* record = tileset->GetFirstFrame();
  const DrawPageEntry entry = record != nullptr ? ReadDrawPageEntry(record) : DrawPageEntry{};
  const TextureSlot* slot = record != nullptr ? Texture_Acquire(entry.texture_id, false, false, false, true) : nullptr;
  if (slot != nullptr) {
    // Multiplying by the size of one texel turns pixels into texture coordinates: with 1/256, a
    // region at x 64 that is 64 wide runs from 0.25 to 0.5.
    const float tw = slot->texel_width, th = slot->texel_height;
    const auto x = static_cast<float>(entry.x), y = static_cast<float>(entry.y);
    // A zero full size reads as the region's own size.
    const auto ratio = [](int16_t part, int16_t whole) {
      // Both sides become doubles first, as integer division would turn 30 of 40 into 0 instead of
      // 0.75.
      return whole != 0 ? static_cast<double>(part) / static_cast<double>(whole) : 1.0;
    };
    uvs = {x * tw,
           y * th,
           (x + static_cast<float>(entry.crop_width)) * tw,
           (y + static_cast<float>(entry.crop_height)) * th,
           static_cast<double>(entry.x_offset),
           static_cast<double>(entry.y_offset),
           ratio(entry.width, entry.untrimmed_width),
           ratio(entry.height, entry.untrimmed_height)};
  }
  return NewZTLArrayFromDoubles(uvs)->ToValue();
}

QXString* tileset_get_name(TilesetArg tileset_id) {
  const CBackgroundZT* tileset = RequireTileset(tileset_id, "name");
  return QXString::FromStringView(tileset->name().data(), tileset->name().size());
}

// The animated tiles of a tileset: for each tile whose entries name another tile, its entries up to the
// first 0. The walk never reads past the animation table.
ztval TilesetFrames(const CBackgroundZT& tileset) {
  const ztval frames = MakeObjectValue(NewObjectWithPrototype(nullptr));
  // Roots the result, as the lists allocated in the loop could otherwise trigger a collection that
  // frees it.
  const ScopedValueRoot keep(frames);
  const int32_t per_tile = tileset.framesPerTile;
  // A tileset without animation data gives an empty object, not null.
  if (per_tile <= 0 || tileset.frameData == nullptr) return frames;
  for (int32_t tile = 0; tile < tileset.tileCount; ++tile) {
    // Each tile owns per_tile consecutive entries: with 4 per tile, tile 3 starts at entry 12.
    const int32_t* entries = tileset.frameData + int64_t{tile} * per_tile;
    int32_t used = 0;
    bool animated = false;
    // The bound is tested before the read, since a row may be full and have no 0. For tile 5, the
    // row 5, 6, 7, 0 uses 3 entries and is animated, while 5, 5, 5, 5 names only itself and is
    // skipped.
    while (used < per_tile && entries[used] != 0) {
      animated = animated || entries[used] != tile;
      ++used;
    }
    if (used == 0 || !animated) continue;
    ZTLArray* list = NewZTLArray(per_tile);
    // The new list needs its own root until it is stored in frames, which happens at the end of
    // each pass.
    const ScopedValueRoot keep_list(list->ToValue());
    for (int32_t f = 0; f < used; ++f) list->SetElement(static_cast<uint64_t>(f), MakeInt32Value(entries[f]));
    // Keys are tile numbers, and tiles without animation have no key at all.
    ValueAsObject(frames)->SetOwnValue(InternIndexName(tile), list->ToValue());
  }
  return frames;
}

ztval tileset_get_info(TilesetArg tileset_id) {
  const CBackgroundZT* tileset = TilesetAt(tileset_id.index);
  // Gives null for a missing tileset, where the other tileset getters raise.
  if (tileset == nullptr) return kNullValue;
  const ztval info = MakeObjectValue(NewObjectWithPrototype(nullptr));
  // Must be in place before the first put, because put works through a raw pointer to this object.
  const ScopedValueRoot keep(info);
  QXObjectBase* object = ValueAsObject(info);
  const auto put = [object](const char* key, ztval value) { object->SetOwnValue(InternName(key), value); };
  const uint8_t* record = tileset->GetFirstFrame();
  const DrawPageEntry entry = record != nullptr ? ReadDrawPageEntry(record) : DrawPageEntry{};
  // Without a first frame, the size reads as 0 by 0 and the texture as -1, while the tile fields
  // below still come from the tileset.
  put("width", MakeInt32Value(record != nullptr ? entry.width : 0));
  put("height", MakeInt32Value(record != nullptr ? entry.height : 0));
  put("texture", MakeInt32Value(record != nullptr ? entry.texture_id : -1));
  put("tile_width", MakeInt32Value(tileset->tileWidth));
  put("tile_height", MakeInt32Value(tileset->tileHeight));
  put("tile_horizontal_separator", MakeInt32Value(tileset->tileHSep));
  put("tile_vertical_separator", MakeInt32Value(tileset->tileVSep));
  put("tile_border_x", MakeInt32Value(tileset->tileBorderX));
  put("tile_border_y", MakeInt32Value(tileset->tileBorderY));
  put("tile_columns", MakeInt32Value(tileset->columns));
  put("tile_count", MakeInt32Value(tileset->tileCount));
  put("frame_count", MakeInt32Value(tileset->framesPerTile));
  put("frame_length_ms", MakeRealValue(static_cast<double>(tileset->frameLength) / 1000.0));
  // Keeps the frames object alive while put interns its key, before info refers to it.
  const ScopedValueRoot frames(TilesetFrames(*tileset));
  put("frames", frames.value());
  put("sprite_index", SpriteIndexToRef(tileset->spriteIndex));
  return info;
}

// ---- Tile words: the word as 32 unsigned bits, the result as the same bits read as an int32

bool tile_get_empty(int32_t tiledata) { return (static_cast<uint32_t>(tiledata) & kTileIndexMask) == 0; }
int32_t tile_get_index(int32_t tiledata) { return static_cast<int32_t>(static_cast<uint32_t>(tiledata) & kTileIndexMask); }
// Clears only the index field; bits outside it stay, so an emptied word need not be 0.
int32_t tile_set_empty(int32_t tiledata) { return static_cast<int32_t>(static_cast<uint32_t>(tiledata) & ~kTileIndexMask); }
// The new index is or-ed in whole: bits above the index field land in the word too.
int32_t tile_set_index(int32_t tiledata, int32_t newindex) {
  // The old index is cleared first, since or-ing 2 onto an old index of 5 would give 7.
  return static_cast<int32_t>((static_cast<uint32_t>(tiledata) & ~kTileIndexMask) | static_cast<uint32_t>(newindex));
}

template <uint32_t Bit>
bool TileGetFlag(int32_t tiledata) {
  return (static_cast<uint32_t>(tiledata) & Bit) != 0;
}
// Works on the word alone and returns the changed one; a script has to write it back with
// tilemap_set to change a map.
template <uint32_t Bit>
int32_t TileSetFlag(int32_t tiledata, bool set) {
  // The bit is cleared before it is set, so the result depends only on the argument and repeating
  // the call changes nothing.
  return static_cast<int32_t>((static_cast<uint32_t>(tiledata) & ~Bit) | (set ? Bit : 0u));
}

void draw_tile(Self self, TilesetArg tileset, int32_t tiledata, int32_t frame, double x, double y) {
  CBackgroundZT* found = TilesetAt(tileset.index);
  if (found == nullptr) return log::LogVerbose("draw_tile() - couldn't find specified tilemap\n");
  // The index is tested without the global mask, and no element mask applies because no tilemap is
  // involved.
  if ((static_cast<uint32_t>(tiledata) & kTileIndexMask) >= static_cast<uint32_t>(std::max(found->tileCount, 0))) {
    return log::LogVerbose("draw_tile() - tile index outside tile set count\n");
  }
  const CInstance* instance = CallingInstance(self);
  // A calling instance supplies its own depth, unlike in draw_tilemap, which starts from the
  // current draw depth. A forced depth overrides both.
  const float depth = DrawingDepth(instance != nullptr ? instance->depth : GetDrawDepth());
  DrawRect storage;
  // Without a current room the rectangle is null and the call still goes ahead, where draw_tilemap
  // returns early.
  DrawTile(CurrentDrawRect(storage), found, static_cast<uint32_t>(tiledata), frame, static_cast<float>(x),
           static_cast<float>(y), depth);
}

// Each entry ties a function to its script name and argument names. Where a template also takes
// the name, as TilemapTileSide does, both strings must agree or errors would quote the wrong
// builtin. Destroying a tilemap uses the general layer element function.
constexpr Builtin kTilemapBuiltins[] = {
    Bind<layer_tilemap_get_id, "layer_tilemap_get_id", "layer">(),
    Bind<layer_tilemap_exists, "layer_tilemap_exists", "layer", "tilemap">(),
    Bind<layer_tilemap_create, "layer_tilemap_create", "layer", "x", "y", "tileset", "width", "height">(),
    Bind<F_LayerElementDestroy, "layer_tilemap_destroy", "tilemap_id">(),
    Bind<layer_tilemap_set_colmask, "layer_tilemap_set_colmask", "tilemap", "sprite">(),
    Bind<layer_tilemap_get_colmask, "layer_tilemap_get_colmask", "tilemap">(),
    Bind<tilemap_tileset, "tilemap_tileset", "tilemap_element_id", "tileset_id">(),
    Bind<tilemap_clear, "tilemap_clear", "tilemap_element_id", "tiledata">(),
    Bind<SetTilemapOffset<&CLayerTilemapElement::x>, "tilemap_x", "tilemap_element_id", "x">(),
    Bind<SetTilemapOffset<&CLayerTilemapElement::y>, "tilemap_y", "tilemap_element_id", "y">(),
    Bind<tilemap_set, "tilemap_set", "tilemap_element_id", "tiledata", "xcell", "ycell">(),
    Bind<tilemap_set_at_pixel, "tilemap_set_at_pixel", "tilemap_element_id", "tiledata", "x", "y">(),
    Bind<tilemap_set_mask, "tilemap_set_mask", "tilemap_element_id", "mask">(),
    Bind<tilemap_set_global_mask, "tilemap_set_global_mask", "mask">(),
    Bind<tilemap_set_width, "tilemap_set_width", "tilemap_element_id", "width">(),
    Bind<tilemap_set_height, "tilemap_set_height", "tilemap_element_id", "height">(),
    Bind<TilemapField<MaskOf>, "tilemap_get_mask", "tilemap_element_id">(),
    Bind<tilemap_get_global_mask, "tilemap_get_global_mask">(),
    Bind<tilemap_get_tileset, "tilemap_get_tileset", "tilemap_element_id">(),
    Bind<tilemap_get_frame, "tilemap_get_frame", "tilemap_element_id">(),
    Bind<TilemapTileSide<&CBackgroundZT::tileWidth, "tilemap_get_tile_width">, "tilemap_get_tile_width",
         "tilemap_element_id">(),
    Bind<TilemapTileSide<&CBackgroundZT::tileHeight, "tilemap_get_tile_height">, "tilemap_get_tile_height",
         "tilemap_element_id">(),
    Bind<TilemapField<WidthOf>, "tilemap_get_width", "tilemap_element_id">(),
    Bind<TilemapField<HeightOf>, "tilemap_get_height", "tilemap_element_id">(),
    Bind<TilemapField<XOf>, "tilemap_get_x", "tilemap_element_id">(),
    Bind<TilemapField<YOf>, "tilemap_get_y", "tilemap_element_id">(),
    Bind<tilemap_get, "tilemap_get", "tilemap_element_id", "xcell", "ycell">(),
    Bind<tilemap_get_at_pixel, "tilemap_get_at_pixel", "tilemap_element_id", "x", "y">(),
    Bind<TilemapCellAtPixel<&Cell::column, "tilemap_get_cell_x_at_pixel">, "tilemap_get_cell_x_at_pixel",
         "tilemap_element_id", "x", "y">(),
    Bind<TilemapCellAtPixel<&Cell::row, "tilemap_get_cell_y_at_pixel">, "tilemap_get_cell_y_at_pixel",
         "tilemap_element_id", "x", "y">(),
    Bind<draw_tilemap, "draw_tilemap", "tilemap_element_id", "x", "y">(),
    Bind<tileset_get_texture, "tileset_get_texture", "tileset_id">(),
    Bind<tileset_get_uvs, "tileset_get_uvs", "tileset_id">(),
    Bind<tileset_get_name, "tileset_get_name", "tileset_id">(),
    Bind<tileset_get_info, "tileset_get_info", "tileset_id">(),
    Bind<tile_get_empty, "tile_get_empty", "tiledata">(),
    Bind<tile_get_index, "tile_get_index", "tiledata">(),
    Bind<TileGetFlag<kTileFlip>, "tile_get_flip", "tiledata">(),
    Bind<TileGetFlag<kTileMirror>, "tile_get_mirror", "tiledata">(),
    Bind<TileGetFlag<kTileRotate>, "tile_get_rotate", "tiledata">(),
    Bind<tile_set_empty, "tile_set_empty", "tiledata">(),
    Bind<tile_set_index, "tile_set_index", "tiledata", "newindex">(),
    Bind<TileSetFlag<kTileFlip>, "tile_set_flip", "tiledata", "flip">(),
    Bind<TileSetFlag<kTileMirror>, "tile_set_mirror", "tiledata", "mirror">(),
    Bind<TileSetFlag<kTileRotate>, "tile_set_rotate", "tiledata", "rotate">(),
    Bind<draw_tile, "draw_tile", "tileset", "tiledata", "frame", "x", "y">(),
};

}  // namespace

// A const at namespace scope has internal linkage by default; extern makes the family visible to
// other source files, while the table it points to stays private to this one.
extern const BuiltinFamily kTilemapFamily = {"Tilemaps", FunctionLanguage::Script, nullptr, kTilemapBuiltins};

}  // namespace zt

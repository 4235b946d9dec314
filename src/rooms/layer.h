// Layers and layer elements: the records a room keeps its content in. A room's layers form a list sorted
// by depth; each layer owns a list of elements (backgrounds, instances, sprites, tilemaps, tiles, and the
// kinds that other systems add). The operations that keep these lists consistent are the layer manager's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ztval.h"
#include "rooms/layer_element.h"
#include "rooms/room_system.h"

namespace zt {

class CLayer;
class CRoomZT;
class CInstance;
class QXObjectBase;

// What few elements have, kept beside them in the layer bookkeeping rather than in every element: the
// clip rectangle (its own block, so a pointer to it stays valid while the table grows) and the UI-layer
// node the element stands for (empty until UI layers fill it).
struct ElementSideData {
  std::unique_ptr<ElementClipRect> clip_rect;
  UILayerNode* ui_node = nullptr;
};

// The background settings record; zero-filled, then set by its creator.
struct BackgroundSettings {
  uint8_t visible = 0;
  uint8_t second_flag = 0;
  int32_t sprite_index = 0;
  uint8_t htiled = 0;
  uint8_t vtiled = 0;
  float xscale = 0, yscale = 0;
  uint8_t stretch = 0;
  int32_t blend_colour = 0;
  float blend_alpha = 0;
  float image_index = 0;
  float image_speed = 0;
  ImageSpeedType speed_type = ImageSpeedType::PerSecond;
};

class CLayerBackgroundElement : public CLayerElement {
 public:
  CLayerBackgroundElement() : CLayerElement(LayerElementKind::Background) {}
  std::unique_ptr<CLayerElement> Clone() const override;
  std::unique_ptr<BackgroundSettings> settings;
};

class CLayerInstanceElement : public CLayerElement {
 public:
  CLayerInstanceElement() : CLayerElement(LayerElementKind::Instance) {}
  // Instance elements come from the rooms world's slab pool (a derived class of another size from the
  // global heap); one freed after the world has gone still returns to its own pool.
  static void* operator new(size_t size);
  static void operator delete(void* element, size_t size);
  std::unique_ptr<CLayerElement> Clone() const override;
  // Back in a room from the UI-layer pool: listed in the room's instance element map and, when it holds
  // an instance, in the room runtime's lists.
  void Reattach(CRoomZT* room, CLayer* layer) override;
  int32_t inst_id = -1;
  CInstance* instance = nullptr;  // set only while initialised
};

class CLayerSpriteElement : public CLayerElement {
 public:
  CLayerSpriteElement() : CLayerElement(LayerElementKind::Sprite) {}
  std::unique_ptr<CLayerElement> Clone() const override;
  int32_t sprite_index = -1;
  float frame_time = 0;
  float sequence_scale = 1;
  float image_index = 0;
  float image_speed = 1;
  ImageSpeedType speed_type = ImageSpeedType::PerSecond;
  float image_xscale = 1, image_yscale = 1;
  float image_angle = 0;
  uint8_t image_blend[3] = {0xFF, 0xFF, 0xFF};
  float image_alpha = 1;
  float x = 0, y = 0;
  uint8_t htile = 0, vtile = 0;
  float tiling_area[4] = {0, 0, 0, 0};  // left, top, width, height
  int16_t sequence_flags = 0;
};

// layer_sprite_index on a sprite whose frames a sequence times (a sequence whose front track is a
// sprite-frames track; for any other it does nothing): wraps the index into the track's keys and moves the
// frame time to the same point of the key it falls in. The sequence system installs it at its set-up (rooms
// sit below sequences and cannot read their tracks); without it layer_sprite_index sets the index alone.
using SpriteFramesIndexer = void (*)(int32_t sequence_id, float* image_index, float* frame_time);
void SetSpriteFramesIndexer(SpriteFramesIndexer indexer);

class CLayerTilemapElement : public CLayerElement {
 public:
  CLayerTilemapElement() : CLayerElement(LayerElementKind::Tilemap) {}
  ~CLayerTilemapElement() override;
  std::unique_ptr<CLayerElement> Clone() const override;
  // Frees the cells when the element owns them, and forgets them.
  void DropTiles();

  int32_t tileset_index = -1;
  int32_t mask_sprite_index = -1;
  float x = 0, y = 0;
  int32_t width = 0, height = 0;
  float frame = 0;
  uint32_t* tiles = nullptr;
  uint8_t owns_tiles = 0;
  int32_t data_mask = 0x7FFFFFFF;
};

class CLayerTileElement : public CLayerElement {
 public:
  CLayerTileElement() : CLayerElement(LayerElementKind::Tile) {}
  std::unique_ptr<CLayerElement> Clone() const override;
  uint8_t visible = 1;
  int32_t sprite_index = -1;
  float x = 0, y = 0;
  int32_t width = 0, height = 0;
  float image_xscale = 1, image_yscale = 1;
  float image_angle = 0;
  uint8_t image_blend[3] = {0xFF, 0xFF, 0xFF};
  float image_alpha = 1;
  int32_t xo = 0, yo = 0;
};

// Takes the element out of the layer's list (relinking its neighbours or the list's ends, one fewer in the
// count) and destroys it: at once, or when the layer walks in progress end.
void UnlinkAndDeleteElement(CLayerElement* element, CLayer* layer);

// New elements with their construction values, in no list yet; ids are given when they are added.
std::unique_ptr<CLayerBackgroundElement> NewCLayerBackgroundElement();
std::unique_ptr<CLayerInstanceElement> NewCLayerInstanceElement();
std::unique_ptr<CLayerSpriteElement> NewCLayerSpriteElement();
std::unique_ptr<CLayerTilemapElement> NewCLayerTilemapElement();

// How a layer's element list owns its elements: 0 not at all (the layer only links them), 1 owned and
// destroyed with the layer, 2 owned as raw blocks, which are destroyed the same way so that what the
// elements hold (clip rectangles, node holders) is released too.
inline constexpr int32_t kElementsNotOwned = 0;
inline constexpr int32_t kElementsOwned = 1;
inline constexpr int32_t kElementsOwnedRaw = 2;

// What a layer is to the UI layers (layer_get_type's number): a room's own layer, the layer of a UI layer laid
// out in the views' space, or of one drawn in screen space by the GUI pass.
enum class LayerUIKind : int32_t { Ordinary = 0, ViewportSpace = 1, ScreenSpace = 2 };

// The layer record shared by all layer kinds. Its element list owns the elements still in it according to
// the ownership mode.
class CLayer {
 public:
  CLayer() = default;
  // Frees the elements the ownership mode says the layer owns, empties the list and clears the name.
  virtual ~CLayer();
  CLayer(const CLayer&) = delete;
  CLayer& operator=(const CLayer&) = delete;

  int32_t id = -1;
  int32_t depth = 0;
  float x = 0, y = 0, hspeed = 0, vspeed = 0;
  bool visible = true;
  bool auto_created = false;
  uint8_t ui_owned = 0;
  bool deleting = false;
  int32_t record_type = 0;
  LayerUIKind ui_kind = LayerUIKind::Ordinary;
  int32_t collision_space = 0;
  int32_t flags = 0;  // bit 0: ordered elements
  int32_t effect_system_id = -1;  // the particle system legacy effects placed on this layer use, -1 for none
  std::string name;
  CLayerElement* first_element = nullptr;
  CLayerElement* last_element = nullptr;
  int32_t element_count = 0;
  int32_t element_ownership = kElementsOwned;
  CLayer* next = nullptr;
  CLayer* previous = nullptr;

  bool HasOrderedElements() const { return (flags & 1) != 0; }
};

// The begin and end scripts of a layer: function objects, rooted while held.
struct LayerScripts {
  QXObjectBase* begin = nullptr;
  QXObjectBase* end = nullptr;
};

// The effect a layer record asks for (its "ZT.Resources.effect" component), held by the layer's effect slot
// from room loading until the effect system makes the effect. A copy is a deep copy.
struct LayerEffectDesc {
  // One parameter: kind 1 holds `count` floats, kind 4 `count` texts (sprite names).
  struct Param {
    std::string name;
    int32_t kind = 1;
    int32_t count = 0;
    std::vector<float> floats;
    std::vector<std::string> texts;
  };
  std::string typeName;
  std::vector<Param> params;
  // 1: the effect draws only its own layer; 0: everything drawn below it too.
  uint8_t singleLayer = 1;
};

// A layer's filter or script effect as the effect system keeps it. `active` is what runs this step (the
// effect step copies it from `enabled`, which builtins and the record set).
struct LayerEffectSlot {
  uint8_t active = 0;
  uint8_t enabled = 0;
  ztval effect = kUndefinedValue;  // an EffectInstance object or undefined; rooted while it holds an object
  std::unique_ptr<LayerEffectDesc> pending;
  int32_t shader = -1;  // layer_shader's shader resource index, -1 for none
};

// The UI layer that owns a room layer, as the layer builtins reach it: its offset stands in for the layer's own
// x and y, and it lays itself out again before an element it places moves. The UI layers, above rooms,
// derive from it.
class UILayerOwner {
 public:
  // Positions the UI layer again with the rectangle and space it was last laid out in.
  virtual void Reposition() = 0;
  float offset_x = 0, offset_y = 0;

 protected:
  ~UILayerOwner() = default;
};

// Ties a layer to the UI layer that owns it.
struct UILayerSlot {
  UILayerOwner* ui_layer = nullptr;
};

// The UI layer that holds the room layer now, or null: the UI layers answer (a copied room's layer may still
// name one that moved on to the copy). They install the lookup at their set-up; without it no layer has one.
using UILayerOwnerLookup = UILayerOwner* (*)(const CLayer* layer);
void SetUILayerOwnerLookup(UILayerOwnerLookup lookup);
UILayerOwner* FindUILayerOwner(const CLayer* layer);

// The concrete class of every layer: the shared record plus the layer's scripts, its filter effect and its
// UI-layer slot.
class CLayerImpl final : public CLayer {
 public:
  CLayerImpl() = default;
  // Unroots the effect value, then the end and the begin script, before the shared part goes.
  ~CLayerImpl() override;

  LayerScripts* GetLayerScripts() { return &scripts_; }
  const LayerScripts* GetLayerScripts() const { return &scripts_; }
  LayerEffectSlot* GetEffectSlot() { return &effect_; }
  const LayerEffectSlot* GetEffectSlot() const { return &effect_; }
  UILayerSlot* GetUILayerSlot() { return &ui_; }
  const UILayerSlot* GetUILayerSlot() const { return &ui_; }

  // Each roots what it stores and unroots what it replaces.
  void SetBeginScript(QXObjectBase* script);
  void SetEndScript(QXObjectBase* script);
  void SetEffect(ztval effect);

 private:
  LayerScripts scripts_;
  LayerEffectSlot effect_;
  UILayerSlot ui_;
};

// Every layer is a CLayerImpl: the room reader, the layer builtins and room copies make only those.
inline CLayerImpl* AsLayerImpl(CLayer* layer) { return static_cast<CLayerImpl*>(layer); }
inline const CLayerImpl* AsLayerImpl(const CLayer* layer) { return static_cast<const CLayerImpl*>(layer); }

// Releases the layer's rooted scripts and effect and destroys it with the elements it owns; null is ignored.
void DeleteCLayerImpl(CLayer* layer);

}  // namespace zt

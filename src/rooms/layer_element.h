// The layer element base class: what every element on a room layer is, and what a system above rooms
// derives from to put elements of its own kind on layers (registering the kind's reader with
// RegisterLayerElementKind and adding each element with AddLayerElement).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <typeinfo>

#include "sprites/image_speed_type.h"

namespace zt {

class CLayer;
class CRoomZT;
class QXObjectBase;
struct ElementSideData;

// Four floats {left, top, right, bottom} of the pass being drawn.
using DrawRect = std::array<float, 4>;

// Whether the layer drawing draws the element (UI layers hide the room elements of their hidden nodes).
enum class ElementDrawFlag : uint8_t { Hidden = 0, Drawn = 1 };

// Element kinds; also the values of the "layerelementtype_*" script constants. A kind added by a system
// above rooms is Undefined here: its class gives its behaviour.
enum class LayerElementKind : uint8_t {
  Undefined = 0,
  Background = 1,
  Instance = 2,
  OldTilemap = 3,
  Sprite = 4,
  Tilemap = 5,
  ParticleSystem = 6,
  Tile = 7,
  Sequence = 8,
  Text = 9,
};

// The clip rectangle UI layers give elements whose panel clips.
struct ElementClipRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// The UI-layer node that places an element on a layer of a UI kind: it stands in for the element's own
// position and scale. The UI layers keep it; the element holds a pointer to it.
struct UILayerNode {
  float x_offset = 0, y_offset = 0;
  float xscale = 1, yscale = 1;
};

class CLayerElement {
 public:
  explicit CLayerElement(LayerElementKind kind);
  virtual ~CLayerElement();
  CLayerElement(const CLayerElement&) = delete;
  CLayerElement& operator=(const CLayerElement&) = delete;

  // The element kinds that carry their own behaviour draw and step themselves; the layer walk draws the
  // built-in kinds directly.
  virtual void Draw(const DrawRect& rect, CLayer* layer) {}
  virtual void Update(float fps) {}
  // A new element that copies this one, or null for kinds that are not copied.
  virtual std::unique_ptr<CLayerElement> Clone() const { return nullptr; }
  virtual void RoomEnd(CRoomZT* room) {}
  // The element's room is discarded and its layers go for good (a persistent room that is left only ends):
  // run before the layers are cleared, it must not change the room's lists.
  virtual void Discard(CRoomZT* room) {}
  virtual void RuntimeInit(CRoomZT* room, CLayer* layer) {}
  // Unlinks the element from the layer and destroys it (for kinds the layer manager does not free itself).
  virtual void Unlink(CRoomZT* room, CLayer* layer);
  virtual void Reattach(CRoomZT* room, CLayer* layer) {}
  virtual void WriteInfo(QXObjectBase* info) {}

  // The clip rectangle a UI layer gives the element, or null. Setting copies the rectangle (into the block
  // already held, if any); null removes it.
  const ElementClipRect* clip_rect() const;
  void set_clip_rect(const ElementClipRect* rect);
  // The UI-layer node the element stands for, or null.
  UILayerNode* ui_node() const;
  void set_ui_node(UILayerNode* node);

  // Pointers first, then the narrow fields, so that a kind's own fields start in the last word's spare
  // bytes (an instance element is 72 bytes).
  CLayer* layer = nullptr;
  const char* name = nullptr;  // not owned: points into archive data
  CLayerElement* next = nullptr;
  CLayerElement* previous = nullptr;
  int32_t id = -1;
  int32_t type_id = 0;  // the run-time number of the element's class (LayerElementTypeId), 0 when not set
  int32_t order_key = 0;
  uint32_t walk_stamp = 0;  // the last layer walk that visited the element
  LayerElementKind kind;
  ElementDrawFlag draw_flag = ElementDrawFlag::Drawn;
  bool initialised = false;

 protected:
  // Copies the common fields a copied element keeps (id, order key, name, draw flag).
  void CopyCommonTo(CLayerElement& copy) const;

 private:
  ElementSideData* SideData() const;
  ElementSideData& MakeSideData();
  void DropSideDataIfEmpty(ElementSideData& data);

  // Which side data the element has (kHasClipRect, kHasUINode): most elements have none, and then
  // neither reading nor destroying the element looks at the table.
  uint8_t side_data_ = 0;
};

// The run-time number of an element class: drawn from the runtime's counter the first time a class asks.
int32_t LayerElementTypeIdOf(const std::type_info& type);
template <class T>
int32_t LayerElementTypeId() {
  return LayerElementTypeIdOf(typeid(T));
}

// Gives the element its id and links it into the layer's list; with runtime_init its run-time
// initialisation runs at once (an element read with its room waits for the room's start). Answers the new
// id; -1 when the room, the layer or the element is missing.
int32_t AddLayerElement(CRoomZT* room, CLayer* layer, std::unique_ptr<CLayerElement> element, bool runtime_init);

// What every placed element of an assets layer takes from its archive record: name, position, scale, angle
// and alpha. Each kind copies its own fields (asset, blend word, playback) after this.
template <class Element, class Record>
void PlaceElementFromRecord(Element& e, const Record& r) {
  e.name = r.name.data();
  e.x = r.x;
  e.y = r.y;
  e.xscale = r.x_scale;
  e.yscale = r.y_scale;
  e.angle = r.angle;
  e.alpha = r.alpha;
}

}  // namespace zt

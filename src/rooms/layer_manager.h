// The layer manager: ids, lookups, linking and unlinking of layers and elements, and creating, moving and
// deleting them. Every operation takes plain pointers; a null room, layer or element makes it do nothing
// and return its failure value. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/hash_map.h"
#include "core/ztval.h"
#include "rooms/layer.h"

namespace zt {

class CRoomZT;
class CInstance;

// The room layer builtins act on: the target room chosen by layer_set_target_room (its working copy,
// made on demand), else the current room.
CRoomZT* GetLayerTargetRoom();
// The current room's working copy when it has one, else the room; null without a current room.
CRoomZT* GetCurrentRoom();

namespace CLayerManager {

// The room's first layer (the lowest depth); the others follow through CLayer::next.
CLayer* FirstLayer(const CRoomZT* room);
CLayerElement* GetElementFromID(CRoomZT* room, int32_t id, CLayer** out_layer = nullptr);
CLayerElement* GetTargetRoomElement(int32_t id);
CLayer* GetLayerFromID(CRoomZT* room, int32_t id);
CLayer* GetLayerFromName(CRoomZT* room, std::string_view name);
// A string is a layer name; anything else is converted to an int32 layer id.
CLayer* GetLayerFromValue(CRoomZT* room, ztval value);
CLayer* GetLayerAtDepth(CRoomZT* room, int32_t depth, bool auto_created_only);
CLayerElement* FindElementByName(CRoomZT* room, std::string_view name, CLayer** out_layer = nullptr);
CLayerElement* FindLayerElementByName(CLayer* layer, std::string_view name);
CLayerElement* FindLayerElementByID(CLayer* layer, int32_t id);
CLayerElement* FindLastElementOfKind(CLayer* layer, LayerElementKind kind);
int32_t GetInstanceLayerID(CRoomZT* room, int32_t instance_id);

// Links the layer into the room's list (UI-owned layers first, then the others, each by ascending depth;
// a layer goes after the layers of its depth) and the layer map. The room takes the layer.
void AddLayer(CRoomZT* room, CLayer* layer);
CLayer* CreateLayer(CRoomZT* room, int32_t depth, const char* name = nullptr);
CLayer* CreateRuntimeLayer(CRoomZT* room, int32_t depth);
void SetLayerName(CLayer* layer, const char* name);
void DeleteLayer(CRoomZT* room, int32_t layer_id);
// Unlinks the layer from the room's list and map without freeing it.
void UnlinkLayer(CRoomZT* room, CLayer* layer);

// Elements. AddElement takes ownership and returns the element's new id; AddElementAtDepth returns -1 and
// leaves the element with the caller when there is no layer at the depth and create is off.
void LinkElement(CRoomZT* room, CLayer* layer, CLayerElement* element, bool append);
void UnlinkElement(CLayer* layer, CLayerElement* element);
int32_t AddElement(CRoomZT* room, CLayer* layer, std::unique_ptr<CLayerElement> element, bool runtime_init);
int32_t AddElementAtDepth(CRoomZT* room, int32_t depth, std::unique_ptr<CLayerElement>& element, bool runtime_init,
                          bool create);
void DeleteElement(CRoomZT* room, CLayer* layer, CLayerElement* element, bool destroy_instance);
void ReleaseInstanceElement(CLayer* layer, CLayerInstanceElement* element, bool destroy_instance);
void RemoveElement(CRoomZT* room, int32_t element_id, bool delete_emptied_layer, bool destroy_instance);
void MoveElement(CRoomZT* room, CLayerElement* element, CLayer* target);
// Orders a layer by a new depth, merging into an auto-created layer of that depth when asked and allowed.
void SetLayerDepth(CRoomZT* room, CLayer* layer, int32_t depth, bool merge);

// Instances on layers: an instance is on a layer exactly when its flag 0x400 is set.
void AddInstanceToLayer(CRoomZT* room, CLayer* layer, CInstance* instance, int32_t order_key);
void AddInstanceByDepth(CRoomZT* room, CInstance* instance, int32_t order_key);
void AttachInstanceElement(CRoomZT* room, CLayer* layer, CLayerInstanceElement* element);
void RemoveInstance(CRoomZT* room, CInstance* instance);
void RemoveInstanceFromLayer(CRoomZT* room, CLayer* layer, CInstance* instance);
void RemoveForeignInstanceElement(CRoomZT* room, CLayer* layer, CInstance* instance);
void ResortInstanceElement(CRoomZT* room, CInstance* instance);
void UpdateInstanceDepth(CRoomZT* room, CInstance* instance);

// Layers across rooms: room start and end of elements, the layers of UI layers parked between rooms,
// and the copy of a room's layers into its working copy.
void RoomStart(CRoomZT* room);
void RoomEnd(CRoomZT* room);
void ParkUILayers(CRoomZT* room);
void RestoreUILayers(CRoomZT* room);
// Deletes every layer of the room with its elements (instances are not destroyed); UI-owned layers go to
// the pool instead.
void ClearRoom(CRoomZT* room);
// A discarded room's layers: every element of a layer the room owns hears that it goes for good, then the
// room is cleared.
void DiscardRoomLayers(CRoomZT* room);
// With take_instance_elements the source's instance elements move into the destination (linked where
// their copies would be) instead of being copied, and the source's id maps are rebuilt without them.
void CopyRoomLayers(CRoomZT* destination, CRoomZT* source, bool take_instance_elements = false);

}  // namespace CLayerManager

// Sets both scripts of the destination to the source's.
void CopyLayerScripts(const CLayer* source, CLayer* destination);

// Layer scripts, run by the layer drawing before and after each layer with the draw event's type and
// number. They run with self = the one "LayerScriptInstance" and no event object; the event globals are
// restored afterwards, also when the script throws.
void RunLayerBeginScript(const CLayer* layer, int32_t event_type, int32_t event_number);
void RunLayerEndScript(const CLayer* layer, int32_t event_type, int32_t event_number);
void RunLayerScript(ztval script, int32_t event_type, int32_t event_number);
// Drops the "LayerScriptInstance"; the next layer script makes a new one.
void ReleaseLayerScriptInstance();

// Layer bookkeeping shared by all rooms.
struct LayerGlobals {
  int32_t max_layer_id = 0;           // the highest layer id read from any room record
  int32_t last_runtime_layer_id = 0;  // the id of the last layer made at run time
  int32_t element_id_counter = 0;
  // The numbers of the element classes, drawn in the order the classes first asked.
  std::unordered_map<std::type_index, size_t> element_type_ids;
  // One-entry cache in front of the element maps, keyed by room and id: working copies share element ids
  // with their source, so an id alone could answer with another room's element.
  CLayerElement* element_cache = nullptr;
  const CRoomZT* element_cache_room = nullptr;
  // The clip rectangles and UI nodes of the elements that have them, by element.
  CHashMap<const CLayerElement*, ElementSideData> element_side_data;
  int32_t layer_target_room_index = -1;
  // Layers of UI layers parked between rooms, with their elements; destroyed at shutdown.
  std::vector<CLayer*> ui_layer_pool;
  bool forced_draw_depth = false;
  float forced_depth = 0;
  // While layer walks run (draw passes run scripts that may remove layers and elements), what is removed
  // is unlinked at once and freed when the outermost walk ends; each walk's cursor (the next element or
  // layer it will visit) is moved past whatever is unlinked, so a walk never reaches freed memory.
  int32_t walk_depth = 0;
  // Each walk over a room's layers takes a new stamp: an element moved ahead of the walk is not visited twice.
  uint32_t walk_stamp = 0;
  std::vector<CLayerElement*> freed_elements;
  std::vector<CLayer*> freed_layers;
  std::vector<CLayerElement**> element_cursors;
  std::vector<CLayer**> layer_cursors;  // walks run from the tail: a cursor moves to the previous layer
};
LayerGlobals& Layers();

// Frees an unlinked element or layer now, or after the layer walks in progress.
void DisposeElement(CLayerElement* element);
void DisposeLayer(CLayer* layer);

// A layer walk in progress, with its cursors registered for the scope.
class LayerWalkScope {
 public:
  // A walk over the room's layers takes a new stamp; a scope around a single layer keeps the outer one's.
  explicit LayerWalkScope(bool new_stamp = true);
  ~LayerWalkScope();
  LayerWalkScope(const LayerWalkScope&) = delete;
  LayerWalkScope& operator=(const LayerWalkScope&) = delete;
};
class ElementCursor {
 public:
  explicit ElementCursor(CLayerElement* first);
  ~ElementCursor();
  ElementCursor(const ElementCursor&) = delete;
  ElementCursor& operator=(const ElementCursor&) = delete;
  // The element to visit now, skipping any this walk visited already; the cursor moves on past it.
  CLayerElement* Take();

 private:
  CLayerElement* next_;
};
class LayerCursor {
 public:
  explicit LayerCursor(CLayer* last);
  ~LayerCursor();
  LayerCursor(const LayerCursor&) = delete;
  LayerCursor& operator=(const LayerCursor&) = delete;
  // The layer to visit now; the cursor moves on to the one before it.
  CLayer* Take();

 private:
  CLayer* next_;
};

}  // namespace zt

// The layer manager: layer and element lists of a room, their ids, lookups and changes.
#include "rooms/layer_manager.h"

#include <strings.h>

#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/script_object.h"
#include "objects/instance.h"
#include "rooms/room.h"
#include "rooms/room_world.h"

namespace zt {

// Keeps each room's layers and their elements in doubly linked lists, with id maps beside them for
// lookups by number. Room, layer and element pointers come in from the caller, while id counters,
// the one-entry element cache, walk cursors and deferred frees sit in the shared LayerGlobals.
// Adding gives an element its id, links it at a place chosen by layer and kind, then initialises
// it; deleting drops the map entries and cache first, then ends, unlinks and disposes. Disposal
// waits while a LayerWalkScope is open, and unlinking pushes registered cursors onward, so scripts
// may change the lists during a walk.
LayerGlobals& Layers() { return GetRoomWorld().layers; }

CRoomZT* GetLayerTargetRoom() {
  const int32_t index = Layers().layer_target_room_index;
  // The unsigned comparison covers both ends of the range: the unset index -1 becomes 4294967295,
  // which is not below the room count, so the current room is used.
  if (static_cast<uint32_t>(index) < static_cast<uint32_t>(RoomCount())) {
    if (CRoomZT* room = GetRoom(index)) {
      // Must come before Live(), so that the builtins change the working copy and leave the source
      // room as it was.
      room->EnsureWorkingCopy();
      return room->Live();
    }
  }
  return GetCurrentRoom();
}

namespace CLayerManager {
namespace {

// Ignores case, so "Walls" matches "walls". The lengths are compared first because a view need not
// end in a zero byte, and because strncasecmp alone would let "walls2" match "walls".
bool NameEquals(const char* a, std::string_view b) {
  return a != nullptr && std::strlen(a) == b.size() && strncasecmp(a, b.data(), b.size()) == 0;
}

// Has to run before an element is freed, or the next lookup of its id in the same room would
// return a dangling pointer from the cache.
void ClearCacheOf(const CLayerElement* element) {
  if (Layers().element_cache == element) {
    Layers().element_cache = nullptr;
    Layers().element_cache_room = nullptr;
  }
}

// An instance element with no instance pointer gives false, so LinkElement counts it among the
// active ones.
bool InDeactivatedList(const CLayerElement* e) {
  if (e->kind != LayerElementKind::Instance) return false;
  const CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->instance;
  return instance != nullptr && (instance->flags() & kInstanceInDeactivatedList) != 0;
}

// A null after means the front of the list. The new element's own links are set first, since
// after->next is read there and overwritten on the last line. The element count is left to the
// caller.
void InsertAfter(CLayer* layer, CLayerElement* after, CLayerElement* element) {
  element->previous = after;
  element->next = after != nullptr ? after->next : layer->first_element;
  if (element->next != nullptr) element->next->previous = element; else layer->last_element = element;
  if (after != nullptr) after->next = element; else layer->first_element = element;
}

// A null before appends at the tail. When before is the first element its previous is null, which
// InsertAfter takes as the front.
void InsertBefore(CLayer* layer, CLayerElement* before, CLayerElement* element) {
  InsertAfter(layer, before != nullptr ? before->previous : layer->last_element, element);
}

// A null before appends at the tail; the room's first and last pointers stand in for the missing
// neighbour at either end.
void LinkLayerBefore(CRoomZT* room, CLayer* before, CLayer* layer) {
  layer->next = before;
  layer->previous = before != nullptr ? before->previous : room->last_layer;
  if (layer->previous != nullptr) layer->previous->next = layer; else room->first_layer = layer;
  if (before != nullptr) before->previous = layer; else room->last_layer = layer;
}

// Instance bookkeeping when an instance element loses its instance.
void DetachInstance(CInstance* instance) {
  // The flag and the layer id are cleared together, since an instance counts as being on a layer
  // by its flag alone and a leftover id would contradict it.
  instance->SetFlags(instance->flags() & ~kInstanceOnLayer);
  instance->layer_id = -1;
}

}  // namespace

CLayer* FirstLayer(const CRoomZT* room) { return room != nullptr ? room->first_layer : nullptr; }

CLayerElement* GetElementFromID(CRoomZT* room, int32_t id, CLayer** out_layer) {
  if (room == nullptr) return nullptr;
  LayerGlobals& g = Layers();
  CLayerElement* found = nullptr;
  if (g.element_cache != nullptr && g.element_cache_room == room && g.element_cache->id == id) {
    found = g.element_cache;
  } else {
    // Only hits reach the cache, so an id that is not found leaves the previous entry in place.
    CLayerElement** hit = room->element_map.Get(id);
    if (hit == nullptr) return nullptr;
    found = *hit;
    g.element_cache = found;
    g.element_cache_room = room;
  }
  // Written on success only: after a miss the caller's variable keeps its old value, which is why
  // RemoveElement starts it at null.
  if (out_layer != nullptr) *out_layer = found->layer;
  return found;
}

CLayerElement* GetTargetRoomElement(int32_t id) { return GetElementFromID(GetLayerTargetRoom(), id); }

CLayer* GetLayerFromID(CRoomZT* room, int32_t id) {
  if (room == nullptr) return nullptr;
  CLayer** hit = room->layer_map.Get(id);
  return hit != nullptr ? *hit : nullptr;
}

CLayer* GetLayerFromName(CRoomZT* room, std::string_view name) {
  if (room == nullptr) return nullptr;
  for (CLayer* layer = room->first_layer; layer != nullptr; layer = layer->next) {
    // Unnamed layers are passed over, so an empty name finds nothing rather than the first unnamed
    // layer.
    if (!layer->name.empty() && NameEquals(layer->name.c_str(), name)) return layer;
  }
  return nullptr;
}

CLayer* GetLayerFromValue(CRoomZT* room, ztval value) {
  if (room == nullptr) return nullptr;
  // The number 3 looks up layer id 3, while the string "3" looks for a layer with that name.
  if (Is(value, ValueKind::String)) return GetLayerFromName(room, ValueToString(value)->view());
  return GetLayerFromID(room, ValueToInt32(value));
}

CLayer* GetLayerAtDepth(CRoomZT* room, int32_t depth, bool auto_created_only) {
  if (room == nullptr) return nullptr;
  for (CLayer* layer = room->first_layer; layer != nullptr && layer->depth <= depth; layer = layer->next) {
    // Several layers can share a depth. With auto_created_only the walk passes a layer made by
    // CreateLayer and goes on to an auto-created one behind it at the same depth.
    if (layer->depth == depth && (!auto_created_only || layer->auto_created)) return layer;
  }
  return nullptr;
}

CLayerElement* FindLayerElementByName(CLayer* layer, std::string_view name) {
  if (layer == nullptr) return nullptr;
  for (CLayerElement* e = layer->first_element; e != nullptr; e = e->next) {
    if (NameEquals(e->name, name)) return e;
  }
  return nullptr;
}

CLayerElement* FindElementByName(CRoomZT* room, std::string_view name, CLayer** out_layer) {
  if (room == nullptr) return nullptr;
  for (CLayer* layer = room->first_layer; layer != nullptr; layer = layer->next) {
    if (CLayerElement* e = FindLayerElementByName(layer, name)) {
      if (out_layer != nullptr) *out_layer = layer;
      return e;
    }
  }
  return nullptr;
}

CLayerElement* FindLayerElementByID(CLayer* layer, int32_t id) {
  if (layer == nullptr) return nullptr;
  for (CLayerElement* e = layer->first_element; e != nullptr; e = e->next) {
    if (e->id == id) return e;
  }
  return nullptr;
}

CLayerElement* FindLastElementOfKind(CLayer* layer, LayerElementKind kind) {
  if (layer == nullptr) return nullptr;
  // Walks from the tail, so of several elements of the kind the one nearest the end is returned.
  for (CLayerElement* e = layer->last_element; e != nullptr; e = e->previous) {
    if (e->kind == kind) return e;
  }
  return nullptr;
}

int32_t GetInstanceLayerID(CRoomZT* room, int32_t instance_id) {
  if (room == nullptr) return -1;
  // Keyed by instance id, so the answer does not need the instance itself; -1 stands for no room,
  // no element or an element without a layer.
  CLayerElement** hit = room->instance_element_map.Get(instance_id);
  if (hit == nullptr || (*hit)->layer == nullptr) return -1;
  return (*hit)->layer->id;
}

void AddLayer(CRoomZT* room, CLayer* layer) {
  if (room == nullptr || layer == nullptr) return;
  // Finds the first layer the new one must precede. With a UI layer, then depths 0, 100 and 300, a
  // new ordinary layer of depth 100 passes the UI layer, 0 and the existing 100, and lands before
  // 300. If the walk runs off the end, null makes it the last layer.
  CLayer* before = room->first_layer;
  if (layer->ui_owned != 0) {
    while (before != nullptr && before->depth <= layer->depth && before->ui_owned == 1) before = before->next;
  } else {
    while (before != nullptr && (before->ui_owned != 0 || before->depth <= layer->depth)) before = before->next;
  }
  LinkLayerBefore(room, before, layer);
  room->layer_count += 1;
  room->layer_map.Insert(layer->id, layer);
}

void UnlinkLayer(CRoomZT* room, CLayer* layer) {
  // Layer walks run backwards, so a cursor waiting on this layer steps to the previous one. This
  // has to happen before the links are cleared below.
  for (CLayer** cursor : Layers().layer_cursors) {
    if (*cursor == layer) *cursor = layer->previous;
  }
  if (layer->previous != nullptr) layer->previous->next = layer->next; else room->first_layer = layer->next;
  if (layer->next != nullptr) layer->next->previous = layer->previous; else room->last_layer = layer->previous;
  layer->next = layer->previous = nullptr;
  room->layer_count -= 1;
  room->layer_map.Remove(layer->id);
}

// Null once the next id would pass the int32 range (room data may already hold the largest id).
static CLayer* NewRuntimeLayer(CRoomZT* room, int32_t depth, bool auto_created) {
  LayerGlobals& g = Layers();
  // Takes the larger of the two counters, so run-time ids clear those read from room data: with 40
  // and 57 the next id is 58. The sum is done in 64 bits because 2147483647 + 1 would overflow an
  // int32.
  const int64_t next_id = int64_t{std::max(g.max_layer_id, g.last_runtime_layer_id)} + 1;
  if (next_id > INT32_MAX) return nullptr;
  auto* layer = new CLayerImpl();
  layer->id = static_cast<int32_t>(next_id);
  g.last_runtime_layer_id = layer->id;
  layer->depth = depth;
  layer->auto_created = auto_created;
  AddLayer(room, layer);
  return layer;
}

CLayer* CreateRuntimeLayer(CRoomZT* room, int32_t depth) {
  if (room == nullptr) return nullptr;
  // Marked auto-created, which lets RemoveElement delete the layer once its last element goes and
  // lets AddElementAtDepth reuse it.
  return NewRuntimeLayer(room, depth, true);
}

CLayer* CreateLayer(CRoomZT* room, int32_t depth, const char* name) {
  if (room == nullptr) return nullptr;
  // Not marked auto-created, so the layer stays when it becomes empty.
  CLayer* layer = NewRuntimeLayer(room, depth, false);
  if (layer != nullptr && name != nullptr) layer->name = name;
  return layer;
}

void SetLayerName(CLayer* layer, const char* name) {
  if (layer != nullptr) layer->name = name != nullptr ? name : "";
}

// The element must already have its id and be in no list, since the id keys the map and the old
// links are overwritten. Append wins over the ordering rules; otherwise ordered layers sort by
// key, instances go to the front, and other kinds go behind the active instances.
void LinkElement(CRoomZT* room, CLayer* layer, CLayerElement* element, bool append) {
  if (room == nullptr || layer == nullptr || element == nullptr) return;
  layer->element_count += 1;
  element->layer = layer;
  if (append) {
    InsertAfter(layer, layer->last_element, element);
  } else if (layer->HasOrderedElements()) {
    CLayerElement* first = layer->first_element;
    // Keys run from high to low and equal keys keep their order of arrival: adding 5 to 9, 5, 2
    // puts it between 5 and 2.
    if (first == nullptr || element->order_key > first->order_key) {
      InsertAfter(layer, nullptr, element);
    } else {
      CLayerElement* after = first;
      while (after->next != nullptr && after->next->order_key >= element->order_key) after = after->next;
      InsertAfter(layer, after, element);
    }
  } else if (element->kind == LayerElementKind::Instance) {
    InsertAfter(layer, nullptr, element);
  } else {
    CLayerElement* first = layer->first_element;
    if (first == nullptr || first->kind != LayerElementKind::Instance) {
      InsertAfter(layer, nullptr, element);
    } else {
      // Between the instance elements of active instances and those of deactivated ones.
      CLayerElement* walk = first;
      CLayerElement* last_instance = nullptr;
      // With active A1, A2, deactivated D1 and then a sprite, the walk stops at D1 and the new
      // element goes before it. Without D1 it stops at the sprite and the element goes after A2.
      while (walk != nullptr && walk->kind == LayerElementKind::Instance && !InDeactivatedList(walk)) {
        last_instance = walk;
        walk = walk->next;
      }
      if (walk != nullptr && walk->kind == LayerElementKind::Instance) {
        InsertBefore(layer, walk, element);
      } else {
        // last_instance is set here: the first element is an instance, and the walk could only
        // leave it by recording it.
        InsertAfter(layer, last_instance, element);
      }
    }
  }
  // MoveElement comes through here with an element whose id is already mapped, because
  // UnlinkElement leaves the maps alone.
  room->element_map.Insert(element->id, element);
  if (element->kind == LayerElementKind::Instance) {
    room->instance_element_map.Insert(static_cast<CLayerInstanceElement*>(element)->inst_id, element);
  }
}

// Touches only the list, its count and the cursors. The id maps and element->layer stay as they
// are, so a caller that deletes must clear the maps itself.
void UnlinkElement(CLayer* layer, CLayerElement* element) {
  // A walk about to visit this element is sent to the one after it; this must precede the clearing
  // of element->next.
  for (CLayerElement** cursor : Layers().element_cursors) {
    if (*cursor == element) *cursor = element->next;
  }
  if (element->previous != nullptr) element->previous->next = element->next; else layer->first_element = element->next;
  if (element->next != nullptr) element->next->previous = element->previous; else layer->last_element = element->previous;
  element->next = element->previous = nullptr;
  layer->element_count -= 1;
}

// Four kinds need nothing but the flag; instances are attached to the layer, and the remaining
// kinds run their own RuntimeInit. The element must be linked already.
static void InitialiseElement(CRoomZT* room, CLayer* layer, CLayerElement* element) {
  switch (element->kind) {
    case LayerElementKind::Instance:
      AttachInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(element));
      break;
    case LayerElementKind::Background:
    case LayerElementKind::Sprite:
    case LayerElementKind::Tilemap:
    case LayerElementKind::Tile:
      element->initialised = true;
      break;
    default:
      element->RuntimeInit(room, layer);
      break;
  }
}

int32_t AddElement(CRoomZT* room, CLayer* layer, std::unique_ptr<CLayerElement> element, bool runtime_init) {
  if (room == nullptr || layer == nullptr || element == nullptr) return -1;
  CLayerElement* e = element.release();
  // The id is assigned before linking because LinkElement files the element under it.
  e->id = Layers().element_id_counter++;
  LinkElement(room, layer, e, false);
  if (runtime_init && !e->initialised) InitialiseElement(room, layer, e);
  return e->id;
}

int32_t AddElementAtDepth(CRoomZT* room, int32_t depth, std::unique_ptr<CLayerElement>& element, bool runtime_init,
                          bool create) {
  if (room == nullptr || element == nullptr) return -1;
  // The create flag doubles as the auto-created filter. If depth 100 holds only a layer made by
  // CreateLayer, create on makes a second layer at 100, while create off puts the element into the
  // existing one.
  CLayer* layer = GetLayerAtDepth(room, depth, create);
  if (layer == nullptr) {
    if (!create) return -1;
    layer = CreateRuntimeLayer(room, depth);
  }
  return AddElement(room, layer, std::move(element), runtime_init);
}

void ReleaseInstanceElement(CLayer* layer, CLayerInstanceElement* element, bool destroy_instance) {
  // Covers elements that still hold their instance; DeleteElement has already detached it and
  // nulled the pointer for initialised ones.
  if (CInstance* instance = element->instance) {
    DetachInstance(instance);
    instance->SetOnUILayer(false);
    instance->SetOnScreenSpaceUILayer(false);
  }
  if (destroy_instance && element->inst_id >= 0) {
    // Looked up by id because element->instance may be null by now. The IsLive test keeps an
    // instance that is already going from being destroyed again.
    CInstance* target = CInstance::Find(element->inst_id);
    if (target != nullptr && target->IsLive()) target->Destroy();
  }
  if (layer != nullptr) UnlinkElement(layer, element);
  DisposeElement(element);
}

// Ends, unlinks and disposes of the element, with the steps depending on its kind. Destroying an
// instance can run script code, so the id and instance maps are cleared before that point and
// scripts can no longer look the element up.
void DeleteElement(CRoomZT* room, CLayer* layer, CLayerElement* element, bool destroy_instance) {
  if (room == nullptr || layer == nullptr || element == nullptr) return;
  room->element_map.Remove(element->id);
  ClearCacheOf(element);
  // Elements that were never initialised skip the ending step, so RoomEnd is not called without an
  // earlier start.
  if (element->initialised) {
    if (element->kind == LayerElementKind::Instance) {
      auto* ie = static_cast<CLayerInstanceElement*>(element);
      if (CInstance* instance = CInstance::Find(ie->inst_id)) DetachInstance(instance);
      ie->instance = nullptr;
    } else if (element->kind != LayerElementKind::Background && element->kind != LayerElementKind::Sprite &&
               element->kind != LayerElementKind::Tilemap && element->kind != LayerElementKind::Tile) {
      element->RoomEnd(room);
    }
    element->initialised = false;
  }
  switch (element->kind) {
    case LayerElementKind::Background:
      static_cast<CLayerBackgroundElement*>(element)->settings.reset();
      break;
    case LayerElementKind::Instance: {
      auto* ie = static_cast<CLayerInstanceElement*>(element);
      room->instance_element_map.Remove(ie->inst_id);
      ReleaseInstanceElement(layer, ie, destroy_instance);
      return;
    }
    case LayerElementKind::Sprite:
    case LayerElementKind::Tile:
      break;
    case LayerElementKind::Tilemap:
      static_cast<CLayerTilemapElement*>(element)->DropTiles();
      break;
    default:
      // These kinds take themselves off the layer through their own Unlink, so the common
      // unlinking and disposal below are not run for them.
      element->Unlink(room, layer);
      return;
  }
  UnlinkElement(layer, element);
  DisposeElement(element);
}

void RemoveElement(CRoomZT* room, int32_t element_id, bool delete_emptied_layer, bool destroy_instance) {
  CLayer* layer = nullptr;
  CLayerElement* element = GetElementFromID(room, element_id, &layer);
  if (element == nullptr || layer == nullptr) return;
  DeleteElement(room, layer, element, destroy_instance);
  // Deleting the only sprite on an auto-created layer takes the layer too; a layer made by
  // CreateLayer stays empty.
  if (delete_emptied_layer && layer->auto_created && layer->element_count == 0) DeleteLayer(room, layer->id);
}

void DeleteLayer(CRoomZT* room, int32_t layer_id) {
  CLayer* layer = GetLayerFromID(room, layer_id);
  // The deleting flag stops re-entry: a destroy event that removes this layer, or its last
  // element, comes back here while the loop below is still running and returns at once.
  if (layer == nullptr || layer->deleting) return;
  layer->deleting = true;
  // Destroy events may run script code that changes the list: take the first element afresh each time.
  while (CLayerElement* e = layer->first_element) DeleteElement(room, layer, e, true);
  UnlinkLayer(room, layer);
  DisposeLayer(layer);
}

void MoveElement(CRoomZT* room, CLayerElement* element, CLayer* target) {
  // A move to the same layer does nothing, so the element keeps its place in the order.
  if (room == nullptr || element == nullptr || target == nullptr || element->layer == target) return;
  if (element->layer != nullptr) UnlinkElement(element->layer, element);
  CInstance* instance = nullptr;
  if (element->kind == LayerElementKind::Instance) {
    instance = static_cast<CLayerInstanceElement*>(element)->instance;
    if (instance != nullptr) {
      // The instance's layer id and flag are brought in line with the target before linking and
      // re-sorting.
      instance->layer_id = target->id;
      instance->SetFlags(instance->flags() | kInstanceOnLayer);
    }
  }
  LinkElement(room, target, element, false);
  // Runs after linking, since the element must be in its new list before it can be re-sorted
  // there.
  if (instance != nullptr) ResortInstanceElement(room, instance);
}

}  // namespace CLayerManager

int32_t AddLayerElement(CRoomZT* room, CLayer* layer, std::unique_ptr<CLayerElement> element, bool runtime_init) {
  return CLayerManager::AddElement(room, layer, std::move(element), runtime_init);
}

void DisposeElement(CLayerElement* element) {
  if (element == nullptr) return;
  LayerGlobals& g = Layers();
  if (g.walk_depth > 0) {
    // The element may wait here after its layer is gone, so the pointer is dropped rather than
    // left to dangle.
    element->layer = nullptr;
    g.freed_elements.push_back(element);
  } else {
    delete element;
  }
}

void DisposeLayer(CLayer* layer) {
  if (layer == nullptr) return;
  LayerGlobals& g = Layers();
  if (g.walk_depth > 0) {
    g.freed_layers.push_back(layer);
  } else {
    DeleteCLayerImpl(layer);
  }
}

LayerWalkScope::LayerWalkScope(bool new_stamp) {
  LayerGlobals& g = Layers();
  g.walk_depth += 1;
  if (new_stamp) g.walk_stamp += 1;
}

LayerWalkScope::~LayerWalkScope() {
  LayerGlobals& g = Layers();
  // Scopes nest, for example a single-layer scope inside a room walk; inner ones return here,
  // because an outer walk may still hold pointers to removed elements.
  if (--g.walk_depth > 0) return;
  std::vector<CLayerElement*> elements;
  std::vector<CLayer*> layers;
  // The lists are emptied into locals before anything is deleted, so a destructor that reaches the
  // globals cannot change a vector being iterated.
  elements.swap(g.freed_elements);
  layers.swap(g.freed_layers);
  for (CLayerElement* element : elements) delete element;
  for (CLayer* layer : layers) DeleteCLayerImpl(layer);
}

// Registers the address of next_ itself, so UnlinkElement can change it from outside. The
// destructor must take it out again, or later unlinks would write to a dead cursor.
ElementCursor::ElementCursor(CLayerElement* first) : next_(first) { Layers().element_cursors.push_back(&next_); }
ElementCursor::~ElementCursor() { std::erase(Layers().element_cursors, &next_); }

// Stamps each element it returns and steps on before the caller works with it. With A, B, C,
// taking A leaves the cursor on B; if a script then removes B, UnlinkElement moves the cursor to
// C. If A is moved to a layer visited later in the same walk, its stamp matches and it is skipped.
CLayerElement* ElementCursor::Take() {
  const uint32_t stamp = Layers().walk_stamp;
  CLayerElement* current = next_;
  while (current != nullptr && current->walk_stamp == stamp) current = current->next;
  if (current == nullptr) {
    next_ = nullptr;
    return nullptr;
  }
  current->walk_stamp = stamp;
  next_ = current->next;
  return current;
}

// Starts at the tail and goes backwards. UnlinkLayer follows the same direction when it moves a
// registered cursor.
LayerCursor::LayerCursor(CLayer* last) : next_(last) { Layers().layer_cursors.push_back(&next_); }
LayerCursor::~LayerCursor() { std::erase(Layers().layer_cursors, &next_); }

CLayer* LayerCursor::Take() {
  CLayer* current = next_;
  // Steps on before the layer is handed out, so the caller may delete the returned layer without
  // losing the walk's place.
  if (current != nullptr) next_ = current->previous;
  return current;
}

}  // namespace zt

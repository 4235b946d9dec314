// Layers across rooms: what elements do when a room starts and ends, the layers of UI layers parked
// between rooms, and copying a room's layers into its working copy.
#include <unordered_set>

#include "objects/instance.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/room_runtime.h"
#include "rooms/room_systems.h"

namespace zt {

void CopyLayerScripts(const CLayer* source, CLayer* destination) {
  const LayerScripts* from = AsLayerImpl(source)->GetLayerScripts();
  AsLayerImpl(destination)->SetBeginScript(from->begin);
  AsLayerImpl(destination)->SetEndScript(from->end);
}

void CLayerInstanceElement::Reattach(CRoomZT* room, CLayer* layer) {
  room->instance_element_map.Insert(inst_id, this);
  if (instance == nullptr) return;
  if (CRoomRuntime* runtime = room->Source()->runtime) runtime->ListReattachedInstance(instance);
}

namespace CLayerManager {
namespace {

bool CheapKind(LayerElementKind kind) {
  return kind == LayerElementKind::Background || kind == LayerElementKind::Sprite ||
         kind == LayerElementKind::Tilemap || kind == LayerElementKind::Tile;
}

}  // namespace

void RoomStart(CRoomZT* room) {
  if (room == nullptr) return;
  for (CLayer* layer = room->first_layer; layer != nullptr; layer = layer->next) {
    for (CLayerElement* e = layer->first_element; e != nullptr;) {
      CLayerElement* next = e->next;  // attaching may destroy a displaced element elsewhere, never this one
      if (!e->initialised) {
        if (CheapKind(e->kind)) {
          e->initialised = true;
        } else if (e->kind == LayerElementKind::Instance) {
          AttachInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(e));
        } else {
          e->RuntimeInit(room, layer);
        }
      }
      e = next;
    }
  }
  // Live instances without a layer (persistent ones carried over, those made before the room started) go
  // onto this room's layers. Only instances of this room and persistent ones: an instance left in a
  // suspended persistent room stays off the layers of the room being entered.
  // Adding an instance changes no other instance's flags, so only this room's instances that are off the
  // layers and not persistent can reach the membership test: the set holds those alone (usually none).
  std::unordered_set<const CInstance*> members;
  if (const CRoomRuntime* runtime = room->Source()->runtime) {
    for (const std::vector<CInstance*>* list : {&runtime->ActiveInstances(), &runtime->DeactivatedInstances()}) {
      for (const CInstance* instance : *list) {
        if ((instance->flags() & kInstanceOnLayer) == 0 && !instance->IsPersistent()) members.insert(instance);
      }
    }
  }
  CInstance::ForEachInIdMap([&](CInstance* instance) {
    if ((instance->flags() & kInstanceOnLayer) != 0) return;
    if (!instance->IsPersistent() && !members.contains(instance)) return;
    AddInstanceByDepth(room, instance, 0);
  });
  for (CLayer* layer = room->first_layer; layer != nullptr; layer = layer->next) {
    if (layer->ui_owned != 0) continue;
    for (CLayerElement* e = layer->last_element; e != nullptr;) {
      CLayerElement* previous = e->previous;
      if (e->kind == LayerElementKind::Instance) {
        CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
        if (instance != nullptr && (instance->flags() & kInstanceDeactivated) != 0 && e != layer->last_element) {
          UnlinkElement(layer, e);
          layer->element_count += 1;
          e->previous = layer->last_element;
          e->next = nullptr;
          if (layer->last_element != nullptr) layer->last_element->next = e; else layer->first_element = e;
          layer->last_element = e;
        }
      }
      e = previous;
    }
  }
}

void RoomEnd(CRoomZT* room) {
  if (room == nullptr) return;
  for (CLayer* layer = room->first_layer; layer != nullptr; layer = layer->next) {
    if (layer->ui_owned != 0) continue;
    for (CLayerElement* e = layer->first_element; e != nullptr; e = e->next) {
      if (!e->initialised) continue;
      if (e->kind == LayerElementKind::Instance) {
        auto* ie = static_cast<CLayerInstanceElement*>(e);
        if (CInstance* instance = CInstance::Find(ie->inst_id)) {
          instance->SetFlags(instance->flags() & ~kInstanceOnLayer);
          instance->layer_id = -1;
        }
        ie->instance = nullptr;
      } else if (!CheapKind(e->kind)) {
        e->RoomEnd(room);
      }
      e->initialised = false;
    }
  }
}

void ParkUILayers(CRoomZT* room) {
  if (room == nullptr) return;
  for (CLayer* layer = room->first_layer; layer != nullptr;) {
    CLayer* next = layer->next;
    if (layer->ui_owned == 1) {
      UnlinkLayer(room, layer);
      Layers().ui_layer_pool.push_back(layer);
    }
    layer = next;
  }
}

void RestoreUILayers(CRoomZT* room) {
  if (room == nullptr) return;
  std::vector<CLayer*>& pool = Layers().ui_layer_pool;
  while (!pool.empty()) {
    CLayer* layer = pool.back();
    pool.pop_back();
    AddLayer(room, layer);
    for (CLayerElement* e = layer->first_element; e != nullptr; e = e->next) {
      room->element_map.Insert(e->id, e);
      e->Reattach(room, layer);
    }
  }
}

void ClearRoom(CRoomZT* room) {
  if (room == nullptr) return;
  while (CLayer* layer = room->first_layer) {
    if (layer->ui_owned == 0) {
      while (CLayerElement* e = layer->first_element) DeleteElement(room, layer, e, false);
    }
    UnlinkLayer(room, layer);
    if (layer->ui_owned == 1) {
      Layers().ui_layer_pool.push_back(layer);
    } else {
      DeleteCLayerImpl(layer);
    }
  }
  room->layer_map.Clear();
  room->instance_element_map.Clear();
  room->element_map.Clear();
  // The layers the record's instance elements belong to are gone: nothing is read from the record again.
  room->record_instance_lists.clear();
  room->instance_elements_lent = false;
}

void DiscardRoomLayers(CRoomZT* room) {
  if (room == nullptr) return;
  for (CLayer* layer = room->first_layer; layer != nullptr; layer = layer->next) {
    if (layer->ui_owned != 0) continue;
    for (CLayerElement* e = layer->first_element; e != nullptr; e = e->next) e->Discard(room);
  }
  ClearRoom(room);
}

void CopyRoomLayers(CRoomZT* destination, CRoomZT* source, bool take_instance_elements) {
  if (destination == nullptr || source == nullptr) return;
  ClearRoom(destination);
  RoomSystems_ResetEffectLayers(destination);
  for (CLayer* from = source->first_layer; from != nullptr; from = from->next) {
    auto* layer = new CLayerImpl();
    layer->id = from->id;
    layer->depth = from->depth;
    layer->x = from->x;
    layer->y = from->y;
    layer->hspeed = from->hspeed;
    layer->vspeed = from->vspeed;
    layer->visible = from->visible;
    layer->ui_kind = from->ui_kind;
    layer->flags = from->flags;
    layer->ui_owned = from->ui_owned;
    layer->name = from->name;
    OnLayerCopied(source, destination, from, layer);
    for (CLayerElement* e = from->first_element, *next = nullptr; e != nullptr; e = next) {
      next = e->next;
      if (take_instance_elements && e->kind == LayerElementKind::Instance) {
        UnlinkElement(from, e);
        LinkElement(destination, layer, e, false);
        continue;
      }
      if (e->kind == LayerElementKind::OldTilemap) continue;
      if (e->kind == LayerElementKind::Background && !static_cast<CLayerBackgroundElement*>(e)->settings) continue;
      std::unique_ptr<CLayerElement> copy = e->Clone();
      if (!copy) continue;
      if (e->kind == LayerElementKind::Instance) copy->name = nullptr;
      // Elements named by their layer take the copied layer's own name, not the source's buffer.
      if (copy->name != nullptr && copy->name == from->name.c_str()) copy->name = layer->name.c_str();
      LinkElement(destination, layer, copy.release(), false);
    }
    layer->previous = destination->last_layer;
    if (destination->last_layer != nullptr) destination->last_layer->next = layer; else destination->first_layer = layer;
    destination->last_layer = layer;
    destination->layer_count += 1;
    destination->layer_map.Insert(layer->id, layer);
  }
  if (take_instance_elements) {
    // The maps are made anew without the elements taken.
    source->instance_element_map.Clear();
    source->element_map.Clear();
    for (CLayer* from = source->first_layer; from != nullptr; from = from->next) {
      for (CLayerElement* e = from->first_element; e != nullptr; e = e->next) source->element_map.Insert(e->id, e);
    }
  }
}

}  // namespace CLayerManager
}  // namespace zt

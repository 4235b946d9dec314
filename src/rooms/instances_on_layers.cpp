// Instances on layers: placing an instance by layer or by depth, taking it off, keeping its element in
// the right zone of the list, and following its depth.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/log.h"
#include "objects/instance.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"

namespace zt::CLayerManager {
namespace {

// Ties the three together. The instance takes over the layer's depth as well as its id, so an
// instance with depth 99.7 that was placed on layer depth 99 reads 99.0 afterwards. The list and
// the room's maps are not touched here.
void BindInstance(CLayer* layer, CLayerInstanceElement* element, CInstance* instance) {
  element->instance = instance;
  instance->layer_id = layer->id;
  instance->SetFlags(instance->flags() | kInstanceOnLayer);
  instance->depth = static_cast<float>(layer->depth);
  element->initialised = true;
}

bool OnLayer(const CInstance* instance) { return (instance->flags() & kInstanceOnLayer) != 0; }

// The layer depth an instance's depth places it at: truncated, NaN as 0, saturated to the int32 range, so
// that any depth a script sets converts defined.
int32_t PlacementDepth(float depth) {
  return TruncToInt32Saturated(static_cast<double>(depth));
}

// Must run before the element is disposed of: the cache holds a raw pointer, which would otherwise
// outlive the element.
void ClearCacheOf(const CLayerElement* element) {
  if (Layers().element_cache == element) {
    Layers().element_cache = nullptr;
    Layers().element_cache_room = nullptr;
  }
}

// Moves a run of elements [first, last] (already unlinked as a chain) after `after` in `layer`.
void SpliceAfter(CLayer* layer, CLayerElement* after, CLayerElement* first, CLayerElement* last) {
  // Neither element_count nor the elements' layer pointers are changed here; the caller keeps
  // those right. A null `after` means the head of the list. With A B in the list, splicing X..Y
  // after A gives A X Y B.
  first->previous = after;
  // The old successor has to be read before `after->next` is overwritten below, or the rest of the
  // list would be lost.
  last->next = after != nullptr ? after->next : layer->first_element;
  if (last->next != nullptr) last->next->previous = last; else layer->last_element = last;
  if (after != nullptr) after->next = first; else layer->first_element = first;
}

// True for an instance element whose instance is in the deactivated list. An element with no
// instance bound yet is not pending, so NormalInstance counts it as normal.
bool Pending(const CLayerElement* e) {
  if (e->kind != LayerElementKind::Instance) return false;
  const CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->instance;
  return instance != nullptr && (instance->flags() & kInstanceInDeactivatedList) != 0;
}

bool NormalInstance(const CLayerElement* e) { return e->kind == LayerElementKind::Instance && !Pending(e); }

// Moves every element of `from` into `into`, keeping the zones of both lists, then frees `from`.
void MergeLayers(CRoomZT* room, CLayer* from, CLayer* into) {
  // The owner is rewritten while `from` is still one whole list; after the cuts below it could no
  // longer be walked in one pass.
  for (CLayerElement* e = from->first_element; e != nullptr; e = e->next) {
    e->layer = into;
    if (e->kind == LayerElementKind::Instance) {
      if (CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance) instance->layer_id = into->id;
    }
  }
  // Runs of `from`: leading normal instance elements, the middle, and the pending tail.
  CLayerElement* normal_first = nullptr;
  CLayerElement* normal_last = nullptr;
  CLayerElement* e = from->first_element;
  while (e != nullptr && NormalInstance(e)) {
    if (normal_first == nullptr) normal_first = e;
    normal_last = e;
    e = e->next;
  }
  CLayerElement* pending_first = nullptr;
  // The search goes on from where the normal run ended, so `e` is either the start of the middle,
  // the first pending element itself, or null.
  for (CLayerElement* w = e; w != nullptr; w = w->next) {
    if (Pending(w)) {
      pending_first = w;
      break;
    }
  }
  CLayerElement* middle_first = e != pending_first ? e : nullptr;
  // Reads `pending_first->previous`, so it has to come before the cuts below clear that link.
  CLayerElement* middle_last = middle_first != nullptr ? (pending_first ? pending_first->previous : from->last_element) : nullptr;
  CLayerElement* pending_last = pending_first != nullptr ? from->last_element : nullptr;
  const int32_t moved = from->element_count;
  if (normal_first) normal_last->next = nullptr, normal_first->previous = nullptr;
  if (middle_first) middle_last->next = nullptr, middle_first->previous = nullptr;
  if (pending_first) pending_last->next = nullptr, pending_first->previous = nullptr;
  // Emptying `from` keeps the moved elements alive: the layer's destructor deletes whatever is
  // still in its list when it owns its elements.
  from->first_element = from->last_element = nullptr;
  from->element_count = 0;

  if (middle_first == nullptr && pending_first == nullptr) {
    if (normal_first) SpliceAfter(into, nullptr, normal_first, normal_last);
  } else {
    // Example for this branch: `into` holds n1, bg, p1 and `from` holds n2, s, p2, where n is
    // normal, p pending and the others are middle elements. The result is n2, n1, s, bg, p2, p1.
    CLayerElement* into_pending = nullptr;
    for (CLayerElement* w = into->first_element; w != nullptr; w = w->next) {
      if (Pending(w)) {
        into_pending = w;
        break;
      }
    }
    if (normal_first) SpliceAfter(into, nullptr, normal_first, normal_last);
    if (middle_first) {
      CLayerElement* after = nullptr;
      // Finds the last normal instance ahead of the pending tail, counting the run just put at the
      // head. If there is none, `after` stays null and the middle goes to the front.
      for (CLayerElement* w = into->first_element; w != nullptr && w != into_pending; w = w->next) {
        if (NormalInstance(w)) after = w;
      }
      SpliceAfter(into, after, middle_first, middle_last);
    }
    if (pending_first) {
      // Incoming pending elements go ahead of those already there. When the first pending element
      // is also the head, its `previous` is null, which SpliceAfter takes as the head.
      SpliceAfter(into, into_pending != nullptr ? into_pending->previous : into->last_element, pending_first,
                  pending_last);
    }
  }
  // SpliceAfter does not count, so the whole number is added once here.
  into->element_count += moved;
  UnlinkLayer(room, from);
  DeleteCLayerImpl(from);
}

void MoveLayerAfter(CRoomZT* room, CLayer* layer, CLayer* after) {
  // SetLayerDepth can pass the layer itself, as the room's last layer or as the predecessor of the
  // layer where its walk stopped.
  if (after == layer) return;  // already last
  if (layer->previous == after && (after != nullptr || room->first_layer == layer)) return;
  // Unlink from the list (the map entry and the count stay).
  if (layer->previous != nullptr) layer->previous->next = layer->next; else room->first_layer = layer->next;
  if (layer->next != nullptr) layer->next->previous = layer->previous; else room->last_layer = layer->previous;
  layer->previous = after;
  // Read only after the unlink above, so that neither `after->next` nor `first_layer` can still be
  // the moved layer.
  layer->next = after != nullptr ? after->next : room->first_layer;
  if (layer->next != nullptr) layer->next->previous = layer; else room->last_layer = layer;
  if (after != nullptr) after->next = layer; else room->first_layer = layer;
}

}  // namespace

// Keeps the room's layers in ascending depth by moving this one past its neighbours. With depths
// 0, 100, 200, changing 200 to 50 passes 100, stops at 0 and gives 0, 50, 100. If a merge happens,
// `layer` is freed, so a caller that passes `merge` must not use it afterwards.
void SetLayerDepth(CRoomZT* room, CLayer* layer, int32_t depth, bool merge) {
  if (room == nullptr || layer == nullptr || layer->depth == depth) return;
  const int32_t old_depth = layer->depth;
  layer->depth = depth;
  const bool may_merge = merge && layer->auto_created;
  auto merge_target = [&](CLayer* walked) {
    // Both layers must be auto-created, of the same UI kind and at exactly the new depth.
    return may_merge && walked->ui_kind == layer->ui_kind && walked->depth == depth && walked->auto_created;
  };
  if (depth < old_depth) {
    CLayer* walk = layer->previous;
    // Layers of equal depth are passed too, so a lowered layer ends up before them, while a raised
    // one ends up after them. The walk also stops at a layer of another UI kind, so the layer
    // never crosses into that group.
    while (walk != nullptr && walk->depth >= depth && walk->ui_kind == layer->ui_kind) {
      if (merge_target(walk)) return MergeLayers(room, layer, walk);
      walk = walk->previous;
    }
    MoveLayerAfter(room, layer, walk);
  } else {
    CLayer* walk = layer->next;
    while (walk != nullptr && walk->depth <= depth && walk->ui_kind == layer->ui_kind) {
      if (merge_target(walk)) return MergeLayers(room, layer, walk);
      walk = walk->next;
    }
    MoveLayerAfter(room, layer, walk != nullptr ? walk->previous : room->last_layer);
  }
}

void AddInstanceToLayer(CRoomZT* room, CLayer* layer, CInstance* instance, int32_t order_key) {
  if (room == nullptr || layer == nullptr || instance == nullptr || OnLayer(instance)) return;
  const int32_t id = instance->id;
  CLayerInstanceElement* element = nullptr;
  bool reused = false;
  // An element may already wait here under the instance's id with no instance bound, as
  // CLayerInstanceElement::Clone leaves it. That element is filled in rather than a second one
  // made.
  if (CLayerElement** hit = room->instance_element_map.Get(id)) {
    element = static_cast<CLayerInstanceElement*>(*hit);
    if (element->instance != nullptr) {
      log::GetDefaultLogger()->Log(log::Level::Error, "Attempting to add instance {} multiple times to a layer\n", id);
      return;
    }
    reused = true;
  } else {
    element = NewCLayerInstanceElement().release();
    element->id = Layers().element_id_counter++;
    element->inst_id = id;
    element->order_key = order_key;
  }
  // A reused element stays on the layer it is already in, and the instance gets that layer's id
  // and depth, even if `layer` is another one.
  BindInstance(element->layer != nullptr ? element->layer : layer, element, instance);
  if (layer->ui_kind != LayerUIKind::Ordinary) {
    instance->SetOnUILayer(true);
    if (layer->ui_kind == LayerUIKind::ScreenSpace) instance->SetOnScreenSpaceUILayer(true);
  }
  if (!reused) {
    LinkElement(room, layer, element, (instance->flags() & kInstanceInDeactivatedList) != 0);
  } else if ((instance->flags() & kInstanceDeactivated) != 0) {
    ResortInstanceElement(room, instance);
  }
}

void AddInstanceByDepth(CRoomZT* room, CInstance* instance, int32_t order_key) {
  if (room == nullptr || instance == nullptr || OnLayer(instance)) return;
  // A layer id that names a layer in this room wins over the depth. With -1 or an unknown id the
  // depth decides: 10.9 looks for a layer at 10, and one is created there if none is found.
  if (instance->layer_id != -1) {
    if (CLayer* layer = GetLayerFromID(room, instance->layer_id)) return AddInstanceToLayer(room, layer, instance, order_key);
  }
  const int32_t d = PlacementDepth(instance->depth);
  CLayer* layer = GetLayerAtDepth(room, d, true);
  if (layer == nullptr) layer = CreateRuntimeLayer(room, d);
  AddInstanceToLayer(room, layer, instance, order_key);
}

// Binds an element that already carries an instance id to the live instance of that id. The
// element itself is neither linked nor entered in a map here.
void AttachInstanceElement(CRoomZT* room, CLayer* layer, CLayerInstanceElement* element) {
  if (room == nullptr || layer == nullptr || element == nullptr) return;
  CInstance* instance = CInstance::Find(element->inst_id);
  if (instance == nullptr) return;
  if (instance->layer_id != -1 && OnLayer(instance)) {
    if (CLayer* old_layer = GetLayerFromID(room, instance->layer_id)) {
      // The instance may still be held by another element on its old layer; that one is taken out
      // so that the two do not both point at it.
      for (CLayerElement* e = old_layer->first_element; e != nullptr; e = e->next) {
        if (e != element && e->kind == LayerElementKind::Instance &&
            static_cast<CLayerInstanceElement*>(e)->instance == instance) {
          UnlinkElement(old_layer, e);
          room->element_map.Remove(e->id);
          ClearCacheOf(e);
          DisposeElement(e);
          // The loop has to end here, since `e` has been disposed of and its `next` must not be
          // read.
          break;
        }
      }
    }
  }
  BindInstance(layer, element, instance);
}

// Moves the instance's element to the tail of its layer when the instance is deactivated and to
// the head otherwise. Elements on UI-owned layers keep their place.
void ResortInstanceElement(CRoomZT* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || !OnLayer(instance)) return;
  if (GetLayerFromID(room, instance->layer_id) == nullptr) return;
  CLayerElement** hit = room->instance_element_map.Get(instance->id);
  if (hit == nullptr) return;
  CLayerElement* element = *hit;
  CLayer* layer = element->layer;
  if (layer == nullptr || layer->ui_owned != 0) return;
  UnlinkElement(layer, element);
  // UnlinkElement takes one off the count and SpliceAfter adds none, so it is put back here.
  layer->element_count += 1;
  if ((instance->flags() & kInstanceDeactivated) != 0) {
    SpliceAfter(layer, layer->last_element, element, element);
  } else {
    SpliceAfter(layer, nullptr, element, element);
  }
}

void RemoveInstance(CRoomZT* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || !OnLayer(instance)) return;
  if (CLayer* layer = GetLayerFromID(room, instance->layer_id)) return RemoveInstanceFromLayer(room, layer, instance);
  // The layer id names no layer in this room, so there is no list to take the element from; only
  // the instance's own marks are cleared.
  instance->SetFlags(instance->flags() & ~kInstanceOnLayer);
  instance->layer_id = -1;
}

// Takes the instance's element off the layer. For the current room the instance loses its layer too;
// for another room (foreign) the instance's own fields are left alone.
static void RemoveInstanceElement(CRoomZT* room, CLayer* layer, CInstance* instance, bool foreign) {
  CLayerElement** hit = room->instance_element_map.Get(instance->id);
  if (hit == nullptr || (*hit)->layer == nullptr) return;
  CLayerElement* element = *hit;
  if (element->layer != layer) {
    // The current room's mismatch is a verbose log line; another room's is printed where it is always seen.
    if (foreign) {
      std::printf("Layer system integrity compromised, instance %d not on layer %d\n", instance->id, layer->id);
      std::fflush(stdout);
    } else {
      log::GetDefaultLogger()->Log(log::Level::Verbose,
                                   "Layer system integrity compromised, instance {} not on layer {}\n", instance->id,
                                   layer->id);
    }
    return;
  }
  // The map entries go while the element can still be read for its id; unlinking and the cache
  // check also have to come before it is disposed of.
  room->element_map.Remove(element->id);
  room->instance_element_map.Remove(instance->id);
  UnlinkElement(layer, element);
  ClearCacheOf(element);
  DisposeElement(element);
  if (!foreign) {
    instance->SetFlags(instance->flags() & ~kInstanceOnLayer);
    instance->layer_id = -1;
    instance->SetOnUILayer(false);
    instance->SetOnScreenSpaceUILayer(false);
  }
  // An auto-created layer goes with its last element, so `layer` may be gone when this returns and
  // callers must not touch it again.
  if (layer->auto_created && layer->element_count == 0) DeleteLayer(room, layer->id);
}

void RemoveInstanceFromLayer(CRoomZT* room, CLayer* layer, CInstance* instance) {
  if (room == nullptr || layer == nullptr || instance == nullptr || !OnLayer(instance)) return;
  RemoveInstanceElement(room, layer, instance, false);
}

// The on-layer flag is not tested, because it describes the instance's own placement and not its
// element in this other room.
void RemoveForeignInstanceElement(CRoomZT* room, CLayer* layer, CInstance* instance) {
  if (room == nullptr || layer == nullptr || instance == nullptr) return;
  RemoveInstanceElement(room, layer, instance, true);
}

void UpdateInstanceDepth(CRoomZT* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || !OnLayer(instance)) return;
  CLayer* layer = GetLayerFromID(room, instance->layer_id);
  if (layer == nullptr) return;
  const int32_t d = PlacementDepth(instance->depth);
  // Compared after truncation: an instance at 100.4 on layer 100 stays there and keeps its
  // fraction.
  if (d == layer->depth) return;
  // A small move of an instance alone on an auto-created layer shifts the layer instead of making
  // a new one. From 100, a depth of 115 moves the layer, while 130 takes the instance off and
  // places it again.
  if (std::fabs(instance->depth - static_cast<float>(layer->depth)) < 20.0f && layer->auto_created &&
      layer->element_count == 1) {
    CLayerElement* only = layer->first_element;
    if (only->kind == LayerElementKind::Instance && static_cast<CLayerInstanceElement*>(only)->instance == instance) {
      SetLayerDepth(room, layer, d, true);
    }
    return;
  }
  RemoveInstanceFromLayer(room, layer, instance);
  // AddInstanceByDepth prefers a layer id over the depth, so the id has to be -1 for the new depth
  // to count. Removal leaves `instance->depth` alone, so the new value is still there to be read.
  instance->layer_id = -1;
  AddInstanceByDepth(room, instance, 0);
}

}  // namespace zt::CLayerManager

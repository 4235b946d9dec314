// Room resources: construction, the room table and the current room, working copies.
#include "rooms/room.h"

#include "core/gc_heap.h"
#include "core/script_object.h"
#include "rooms/layer_manager.h"
#include "rooms/room_runtime.h"
#include "rooms/room_world.h"
#include "sprites/sprites.h"

namespace zt {

CRoomZT::CRoomZT() = default;

CRoomZT::~CRoomZT() {
  working_copy.reset();
  CLayerManager::ClearRoom(this);
}

CRoomZTImpl::~CRoomZTImpl() {
  physics_.world.reset();
  std::vector<int32_t>().swap(sequence_instances_);
  std::vector<int32_t>().swap(effect_layers_);
}

QXObjectBase* CRoomZT::MakeScriptWrapper() {
  QXObjectBase* wrapper = ZTResource::MakeScriptWrapper();
  if (QXObjectBase* prototype = GetRoomWorld().room_prototype) wrapper->SetPrototype(prototype);
  return wrapper;
}

ZTResource* CRoomZT::GetAssetInstance() { return Live(); }

CRoomZT* CRoomZT::Live() { return working_copy ? static_cast<CRoomZT*>(working_copy.get()) : this; }

namespace {

// Instance id i of a record list; false when the image does not hold it.
bool ReadRecordId(const CRoomZT& room, const RecordInstanceList& list, int32_t i, int32_t* id) {
  return room.record_image.Read(list.ids_at + int64_t{i} * 4, id) == WadError::None;
}

// Whether every instance element of the room is one its record made and still as the record made it, so
// that the working copy may take them: a copy of such an element would equal it field for field.
bool HasLayer(const CRoomZT& room, const CLayer* layer) {
  for (const CLayer* l = room.first_layer; l != nullptr; l = l->next) {
    if (l == layer) return true;
  }
  return false;
}

bool InstanceElementsAreTheRecords(const CRoomZT& room) {
  if (room.record_instance_lists.empty()) return false;
  size_t expected = 0;
  for (const RecordInstanceList& list : room.record_instance_lists) {
    if (!HasLayer(room, list.layer)) return false;
    // The load put each element in front of the ones before it: the layer starts with the last one.
    const CLayerElement* e = list.layer->first_element;
    for (int32_t i = list.count - 1; i >= 0; --i, e = e->next) {
      if (e == nullptr || e->kind != LayerElementKind::Instance) return false;
      const auto* element = static_cast<const CLayerInstanceElement*>(e);
      int32_t record_id = 0;
      if (!ReadRecordId(room, list, i, &record_id)) return false;
      if (element->id != list.first_element_id + i || element->instance != nullptr || element->initialised ||
          element->name != nullptr || element->order_key != 0 || element->draw_flag != ElementDrawFlag::Drawn ||
          element->clip_rect() != nullptr || element->ui_node() != nullptr ||
          element->inst_id != record_id) {
        return false;
      }
    }
    expected += static_cast<size_t>(list.count);
  }
  size_t found = 0;
  for (const CLayer* layer = room.first_layer; layer != nullptr; layer = layer->next) {
    for (const CLayerElement* e = layer->first_element; e != nullptr; e = e->next) {
      if (e->kind == LayerElementKind::Instance) ++found;
    }
  }
  return found == expected;
}

}  // namespace

void CRoomZT::EnsureWorkingCopy() {
  if (working_copy != nullptr || source != nullptr) return;
  EnsureContent();
  auto copy = std::make_unique<CRoomZTImpl>();
  copy->set_index(index());
  copy->SetName(name());
  if (InstanceElementsAreTheRecords(*this)) {
    copy->persistent = persistent;
    CopyFrom(copy.get(), this, true);
    instance_elements_lent = true;
  } else {
    CopyContent(copy.get(), this);
  }
  copy->source = this;
  copy->runtime = runtime;
  working_copy = std::move(copy);
}

void CRoomZT::CopyContent(CRoomZT* destination, const CRoomZT* source_room) {
  if (destination == nullptr || source_room == nullptr) return;
  destination->persistent = source_room->persistent;
  CopyFrom(destination, source_room);
}

void CRoomZT::EnsureContent() {
  if (!instance_elements_lent) return;
  instance_elements_lent = false;
  for (const RecordInstanceList& list : record_instance_lists) {
    if (!HasLayer(*this, list.layer)) continue;
    // As the load added them: in record order, each in front of the ones before it.
    for (int32_t i = 0; i < list.count; ++i) {
      auto e = NewCLayerInstanceElement();
      // Every id was read when the elements were handed over.
      ReadRecordId(*this, list, i, &e->inst_id);
      e->id = list.first_element_id + i;
      CLayerManager::LinkElement(this, list.layer, e.release(), false);
    }
  }
}

void CRoomZT::CopyFrom(CRoomZT* destination, const CRoomZT* source_room) { CopyFrom(destination, source_room, false); }

void CRoomZT::CopyFrom(CRoomZT* destination, const CRoomZT* source_room, bool take_instance_elements) {
  // The layer copy empties the destination first: onto itself it would lose every layer.
  if (destination == nullptr || source_room == nullptr || destination == source_room) return;
  const_cast<CRoomZT*>(source_room)->EnsureContent();
  destination->width = source_room->width;
  destination->height = source_room->height;
  destination->enable_views = source_room->enable_views;
  destination->view_current = source_room->view_current;
  destination->instance_definitions = source_room->instance_definitions;  // shared until one of them changes
  destination->clear_display_buffer = source_room->clear_display_buffer;
  destination->clear_viewport_background = source_room->clear_viewport_background;
  destination->creation_code = source_room->creation_code;
  for (int32_t i = 0; i < kRoomViewCount; ++i) {
    RoomView& to = destination->views[i];
    const RoomView& from = source_room->views[i];
    // Surface and camera ids stay the destination's own.
    const int32_t surface_id = to.surface_id;
    const int32_t camera_id = to.camera_id;
    to = from;
    to.surface_id = surface_id;
    to.camera_id = camera_id;
  }
  RoomSystems_Copy(destination, source_room);
  CLayerManager::CopyRoomLayers(destination, const_cast<CRoomZT*>(source_room), take_instance_elements);
}

CRoomZT* CRoomZT::AddRoom() { return static_cast<CRoomZT*>(CreateRoomResource()); }

int32_t CRoomZT::AddInstanceDefinition(double x, double y, int32_t object_index) {
  InstanceDefinition definition;
  definition.x = TruncToInt32Saturated(x);
  definition.y = TruncToInt32Saturated(y);
  definition.object_index = object_index;
  // A project record may start the counter at the top of the range: it wraps instead of overflowing.
  int32_t& last_id = GetRoomWorld().instance_id_counter;
  last_id = static_cast<int32_t>(static_cast<uint32_t>(last_id) + 1u);
  definition.id = last_id;
  instance_definitions.push_back(definition);
  return definition.id;
}

ZTResource* CreateRoomResource() { return CRoomZT::Table().Append(std::make_unique<CRoomZTImpl>()); }

CRoomZT* GetRoom(int32_t index) {
  if (index < 0) return nullptr;
  return static_cast<CRoomZT*>(CRoomZT::Table().Get(static_cast<uint32_t>(index)));
}

int32_t RoomCount() { return static_cast<int32_t>(CRoomZT::Table().size()); }

CRoomZT* GetCurrentRoom() {
  CRoomZT* room = GetRoom(GetRoomWorld().current_room_index);
  return room != nullptr ? room->Live() : nullptr;
}

CRoomRuntime* GetCurrentRoomRuntime() {
  CRoomZT* room = GetRoom(GetRoomWorld().current_room_index);
  return room != nullptr ? room->Source()->runtime : nullptr;
}

void SetCurrentRoom(CRoomZT* room) {
  GetRoomWorld().current_room_index = room != nullptr ? room->index() : -1;
  // Instances ask the room above them through this interface.
  SetCurrentInstanceRoom(room != nullptr ? room->Source()->runtime : nullptr);
}

int32_t CurrentRoomIndex() { return GetRoomWorld().current_room_index; }

CRoomZT* ValueToRoomResource(ztval v) {
  // The resolver answers the table entry, which keeps the one wrapper; scripts act on its working copy.
  CRoomZT* room = ValueToResourceOf<CRoomZT>(v);
  if (room == nullptr) return nullptr;
  room->EnsureWorkingCopy();
  return room->Live();
}

CBackgroundZT* ValueToBackgroundResource(ztval v) { return ValueToResourceOf<CBackgroundZT>(v); }

QXObjectBase* RoomIndexToRef(int32_t index) {
  CRoomZT* room = GetRoom(index);
  if (room == nullptr) return nullptr;
  room->EnsureWorkingCopy();
  return room->GetScriptWrapper();
}

}  // namespace zt

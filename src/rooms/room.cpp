// Room resources: construction, the room table and the current room, working copies.
#include "rooms/room.h"

#include "core/gc_heap.h"
#include "core/script_object.h"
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

void CRoomZT::EnsureWorkingCopy() {
  if (working_copy != nullptr || source != nullptr) return;
  auto copy = std::make_unique<CRoomZTImpl>();
  copy->set_index(index());
  copy->SetName(name());
  CopyContent(copy.get(), this);
  copy->source = this;
  copy->runtime = runtime;
  working_copy = std::move(copy);
}

void CRoomZT::CopyContent(CRoomZT* destination, const CRoomZT* source_room) {
  if (destination == nullptr || source_room == nullptr) return;
  destination->persistent = source_room->persistent;
  CopyFrom(destination, source_room);
}

void CRoomZT::CopyFrom(CRoomZT* destination, const CRoomZT* source_room) {
  // The layer copy empties the destination first: onto itself it would lose every layer.
  if (destination == nullptr || source_room == nullptr || destination == source_room) return;
  destination->width = source_room->width;
  destination->height = source_room->height;
  destination->enable_views = source_room->enable_views;
  destination->view_current = source_room->view_current;
  destination->KeepWalkedDefinitions();
  destination->instance_definitions = source_room->instance_definitions;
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
  CLayerManager::CopyRoomLayers(destination, const_cast<CRoomZT*>(source_room));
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
  KeepWalkedDefinitions();
  instance_definitions.push_back(definition);
  return definition.id;
}

void CRoomZT::KeepWalkedDefinitions() {
  for (DefinitionsWalk* walk = definitions_walk; walk != nullptr; walk = walk->outer_) {
    if (walk->walked_ != &instance_definitions) continue;
    walk->kept_ = instance_definitions;
    walk->walked_ = &walk->kept_;
  }
}

DefinitionsWalk::DefinitionsWalk(CRoomZT* room)
    : room_(room),
      walked_(&room->instance_definitions),
      size_(room->instance_definitions.size()),
      outer_(room->definitions_walk) {
  room->definitions_walk = this;
}

DefinitionsWalk::~DefinitionsWalk() { room_->definitions_walk = outer_; }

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

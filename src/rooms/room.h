// Room resources: a size, eight view slots, the instances an author placed in the room and its layers;
// the room table, the current room and working copies (the modifiable copy that play and the room
// builtins act on, so the room as loaded stays intact until it is entered afresh).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/resource.h"
#include "archive/wad_loader.h"
#include "core/hash_map.h"
#include "objects/object_world_ids.h"
#include "rooms/instance_definitions.h"
#include "rooms/layer.h"
#include "rooms/rooms.h"
#include "rooms/layer_manager.h"
#include "rooms/room_systems.h"

namespace zt {

class CBackgroundZT;
class CInstance;
class CRoomRuntime;
class CRoomZTImpl;

// What a view follows: {kind, value}, as object-or-instance references are written.
struct ViewFollowTarget {
  int32_t kind = 2;
  int32_t value = -15;
};

struct RoomView {
  bool visible = false;
  float view_x = 0, view_y = 0, view_w = 0, view_h = 0;
  int32_t port_x = 0, port_y = 0, port_w = 0, port_h = 0;
  float angle = 0;
  int32_t hborder = 0, vborder = 0;
  int32_t hspeed = 0, vspeed = 0;
  ViewFollowTarget follow;
  int32_t surface_id = -1;  // the application surface
  int32_t camera_id = -1;
};

// Truncation toward zero clamped to the int32 range; NaN gives 0. How room fields take script reals.
constexpr int32_t TruncToInt32Saturated(double d) {
  if (d != d) return 0;
  if (d <= -2147483648.0) return INT32_MIN;
  if (d >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(d);
}

class CRoomZT;

// The instance ids of one instances layer in a room record. The archive image stays in memory for the
// whole run, so the room as loaded can hand the layer's instance elements to its working copy and read
// them again from here when something asks for its content (see CRoomZT::EnsureContent).
struct RecordInstanceList {
  CLayer* layer = nullptr;       // the layer of the room as loaded that holds the elements
  int64_t ids_at = 0;            // position of `count` int32 instance ids in the image
  int32_t count = 0;
  int32_t first_element_id = 0;  // the elements got consecutive ids in record order from this one
};

class CRoomZT : public ZTResourceImpl<CRoomZT> {
 public:
  static constexpr const char* kTypeName = "ZTRoom";
  static constexpr int32_t kAssetType = kAssetRoom;

  CRoomZT();
  ~CRoomZT() override;

  QXObjectBase* MakeScriptWrapper() override;
  ZTResource* GetAssetInstance() override;

  // Gives the room its working copy unless it has one or is one. A room read from an archive whose
  // instance elements are still those of its record hands them to the copy instead of copying them (the
  // copy gets exactly what CopyContent would give) and reads them again when asked (EnsureContent).
  void EnsureWorkingCopy();
  // Every reader of a room's layers and elements that may be given the room as loaded calls this first:
  // instance elements handed to a working copy are read again from the record, with their ids, in the
  // places the load gave them. Does nothing for any other room.
  void EnsureContent();
  // What a working copy takes of its room: CopyFrom and the persistent flag.
  static void CopyContent(CRoomZT* destination, const CRoomZT* source);
  // The content scripts copy between rooms: size, views flag and current view, instance definitions,
  // clear flags, creation code, the view records but their surface and camera ids, the physics settings
  // and the layers with their elements; not the name, index or persistent flag. Copying a room onto itself
  // changes nothing.
  static void CopyFrom(CRoomZT* destination, const CRoomZT* source);
  // CopyFrom, the source's instance elements moved instead of copied when asked (EnsureWorkingCopy).
  static void CopyFrom(CRoomZT* destination, const CRoomZT* source, bool take_instance_elements);
  // Appends a new empty room to the room table and returns it.
  static CRoomZT* AddRoom();
  // Appends a definition at (x, y) truncated toward zero (saturated, NaN as 0) with a fresh id: the last
  // instance id plus one. Returns the id.
  int32_t AddInstanceDefinition(double x, double y, int32_t object_index);
  void ClearInstanceDefinitions() { instance_definitions.clear(); }
  // ---- The room step and the steps of entering and leaving; each takes the source room or its runtime.
  static void Update(CRoomRuntime* runtime);
  static void UpdateActiveLists(CRoomRuntime* runtime);
  static void RemoveMarked(CRoomRuntime* runtime, std::vector<CInstance*>& out);
  static bool PrepareEntry(CRoomZT* room);
  static void StartRuntime(CRoomZT* room);
  static bool Leave(CRoomZT* room);
  static void DiscardRuntime(CRoomZT* room);

  // The room a working copy copies, else the room itself.
  CRoomZT* Source() { return source ? source : this; }
  // The working copy when there is one, else the room itself.
  CRoomZT* Live();

  bool persistent = false;
  int32_t width = 640;
  int32_t height = 460;
  bool enable_views = false;
  int32_t view_current = 0;
  bool clear_display_buffer = true;
  bool clear_viewport_background = false;
  std::array<RoomView, kRoomViewCount> views;
  int32_t creation_code = -1;
  InstanceDefinitions instance_definitions;

  // The layer list, ascending depth with UI-owned layers first; the room owns its layers.
  CLayer* first_layer = nullptr;
  CLayer* last_layer = nullptr;
  int32_t layer_count = 0;
  CHashMap<int32_t, CLayer*> layer_map;
  // Element id -> element, and instance id -> the instance's element; looked up, never walked.
  IdTable<CLayerElement*> element_map;
  IdTable<CLayerElement*> instance_element_map;

  std::unique_ptr<CRoomZTImpl> working_copy;
  CRoomZT* source = nullptr;     // set only in a working copy
  CRoomRuntime* runtime = nullptr;  // owned by the source room; the copy holds the same pointer

  // Set by the record reader: where the room's instance elements come from, and whether they are now
  // with the working copy (then the room's layers lack them until EnsureContent).
  WadImage record_image;
  std::vector<RecordInstanceList> record_instance_lists;
  bool instance_elements_lent = false;
};

// The components of the systems that keep per-room state and have no content of their own: their presence
// lets the system's pass run.
struct RoomAlarmComponent {};
struct RoomInputComponent {};

// The concrete class of every room and working copy: the shared room plus one component per system that
// keeps per-room state. The fan-outs (room_systems.h) reach the systems through these.
class CRoomZTImpl : public CRoomZT {
 public:
  CRoomZTImpl() = default;
  // The physics world goes first, then the lists, then the shared room.
  ~CRoomZTImpl() override;

  // Layer ids of the room's layers that carry a live filter effect.
  std::vector<int32_t>* GetEffectLayerList() { return &effect_layers_; }
  // Set when the collision trees were dropped for a mass removal and must be rebuilt.
  uint8_t* GetSpatialIndexFlag() { return &spatial_index_flag_; }
  uint8_t* GetDrawingComponent() { return &drawing_component_; }
  // Element ids of the sequence elements with a running instance, in the order they got one.
  std::vector<int32_t>* GetSequenceInstanceList() { return &sequence_instances_; }
  RoomAlarmComponent* GetAlarmComponent() { return &alarm_component_; }
  RoomPhysicsSettings* GetPhysicsSettings() { return &physics_; }
  RoomInputComponent* GetInputComponent() { return &input_component_; }

 private:
  std::vector<int32_t> effect_layers_;
  uint8_t spatial_index_flag_ = 0;
  uint8_t drawing_component_ = 0;
  std::vector<int32_t> sequence_instances_;
  RoomAlarmComponent alarm_component_;
  RoomPhysicsSettings physics_;
  RoomInputComponent input_component_;
};

// The factory of the "ROOM" chunk: a new room at the end of the room table.
ZTResource* CreateRoomResource();
// The record loader of the "ROOM" chunk, and the component blocks of its layers and of the room; each
// block reader returns the bytes it consumed.
bool ReadRoomRecord(WADFile& wad, int32_t record_offset, ZTResource* resource);
int32_t ReadLayerComponents(WADFile& wad, int64_t position, CLayer* layer, CRoomZT* room);
int32_t ReadRoomComponents(WADFile& wad, int64_t position, CRoomZT* room);

// The room table and the current room.
CRoomZT* GetRoom(int32_t index);
int32_t RoomCount();
CRoomRuntime* GetCurrentRoomRuntime();
void SetCurrentRoom(CRoomZT* room);
int32_t CurrentRoomIndex();

// The room of a resource reference (directly or inside wrapper objects): its working copy, made on demand,
// or null for anything that is not a reference to an existing room. Plain numbers never convert.
CRoomZT* ValueToRoomResource(ztval v);
// The same for backgrounds (tilesets), which have no working copies.
CBackgroundZT* ValueToBackgroundResource(ztval v);
// The script wrapper of the room at the index (made on first use), after giving the room its working copy;
// null for an index that names no room.
QXObjectBase* RoomIndexToRef(int32_t index);

}  // namespace zt

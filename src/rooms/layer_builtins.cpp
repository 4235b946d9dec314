// The layer and background builtins: layers made, found, destroyed and changed in the layer target room;
// instances put on layers; elements moved between layers; layer begin and end scripts and shaders; the
// forced draw depth and the choice of target room; and background elements made and changed.
//
// Every builtin acts on the layer target room. A missing room is never thrown: the builtin gives its
// failure value. A missing layer is thrown by the builtins that read or change one layer property and
// logged (level 5) by the others, as each row's body says.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/asset_args.h"
#include "archive/shader_resource.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "objects/instance.h"
#include "objects/targets.h"
#include "rooms/layer.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/room_world.h"
#include "rooms/rooms.h"
#include "script/binding.h"
#include "script/registry.h"
#include "sprites/sprites.h"

namespace zt {

// An instance argument: the instance the value denotes, raising under the argument's name when none.
struct LayerInstanceArg {
  CInstance* instance;
};
// Specialising the conversion on a wrapper type gives a builtin that takes LayerInstanceArg an
// instance already looked up. layer_add_instance relies on this and uses the pointer without a
// null test.
template <>
struct ArgTo<LayerInstanceArg> {
  static LayerInstanceArg Convert(ztval v) { return {ValueToCInstance(v)}; }
};

// A target argument: an object, an instance or a special id.
struct LayerTargetArg {
  ObjectOrInstanceRef ref;
};
// The reference is kept unresolved here, because layer_has_instance treats an object differently
// from an instance or a special id and has to see which one it was given.
template <>
struct ArgTo<LayerTargetArg> {
  static LayerTargetArg Convert(ztval v) { return {ValueToObjectOrInstanceRef(v)}; }
};

namespace {

using SpriteArg = AssetIndex<kAssetSprite>;
using ShaderArg = AssetIndex<kAssetShader>;
using RoomRefArg = AssetIndex<kAssetRoom>;

// The forced depth is held within this distance of zero on both sides; layer_force_draw_depth does
// the clamping.
constexpr float kMaxForcedDepth = 16000.0f;

// The ending is appended as it stands, so each caller supplies the "()" and the line break itself.
// Both views are copied into strings because the joined text needs its own storage.
void LogLine(std::string_view builtin, std::string_view ending) {
  log::LogVerbose(std::string(builtin) + std::string(ending));
}
// Never returns, so callers may use the layer pointer straight after their null test without an
// else branch.
[[noreturn]] void RaiseNoLayer(std::string_view builtin) {
  RaiseError(std::string(builtin) + "() - could not find specified layer in current room");
}

// The layer a property builtin reads or changes: null without a room; thrown when the room lacks it.
CLayer* RequireLayer(CRoomZT* room, ztval layer_id, std::string_view builtin) {
  if (room == nullptr) return nullptr;
  CLayer* layer = CLayerManager::GetLayerFromValue(room, layer_id);
  if (layer == nullptr) RaiseNoLayer(builtin);
  return layer;
}

// The offset of the UI layer attached to a layer of a UI kind, when the UI layers have one: it then stands
// in for the layer's own.
float* AttachedUILayerOffset(const CLayer* layer, bool x) {
  if (layer->ui_kind == LayerUIKind::Ordinary) return nullptr;
  UILayerOwner* owner = FindUILayerOwner(layer);
  if (owner == nullptr) return nullptr;
  return x ? &owner->offset_x : &owner->offset_y;
}

// Turns a stored shader index into a script value. The sign is tested before the cast, since -1 as
// an unsigned index would become 4294967295. A negative index and one with no shader in the table
// both give the number -1.
ztval ShaderIndexToRef(int32_t index) {
  ZTResource* shader = index >= 0 ? CShaderZT::Table().Get(static_cast<uint32_t>(index)) : nullptr;
  return shader != nullptr ? MakeObjectValue(shader->GetScriptWrapper()) : MakeInt32Value(-1);
}

// An empty list still gives an array, so the builtins that return ids through this hand back an
// array of length zero when the room or layer is missing, not -1.
ztval IdArray(const std::vector<ztval>& ids) { return NewZTLArrayFromVector(ids)->ToValue(); }

}  // namespace

// ---- Layers

int32_t layer_create(int32_t depth, std::optional<std::string_view> name) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) return -1;
  CLayer* layer = CLayerManager::CreateLayer(room, depth);
  if (layer == nullptr) RaiseError("layer_create() - can't create layer");
  // An empty name that was passed still counts as given: the layer then has an empty name and no
  // generated one.
  if (name.has_value()) {
    layer->name = std::string(*name);
    // The longer text must be tested first, because "gui_gui_layer" itself contains "gui_layer"
    // and would otherwise be taken as viewport space. The match may be anywhere in the name, so
    // "my_gui_layer_2" gives ViewportSpace.
    if (layer->name.find("gui_gui_layer") != std::string::npos) {
      layer->ui_kind = LayerUIKind::ScreenSpace;
    } else if (layer->name.find("gui_layer") != std::string::npos) {
      layer->ui_kind = LayerUIKind::ViewportSpace;
    }
  } else {
    char text[32];
    // The id is written in lower-case hexadecimal: id 26 gives "_layer_1a". The longest result is
    // 7 characters plus 8 digits and the terminator, 16 bytes, well inside the buffer.
    std::snprintf(text, sizeof text, "_layer_%x", static_cast<uint32_t>(layer->id));
    layer->name = text;
  }
  return layer->id;
}

// The script value is resolved to a layer first, and the deletion then uses that layer's own id
// rather than the value passed in.
void layer_destroy(ztval layer_id) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) return;
  CLayer* layer = CLayerManager::GetLayerFromValue(room, layer_id);
  if (layer == nullptr) return LogLine("layer_destroy", "() - layer not found in current room\n");
  CLayerManager::DeleteLayer(room, layer->id);
}

// Gives -1 when no layer is found by that name, without a log line or an error, so a script can
// use it to probe for a layer.
int32_t layer_get_id(std::string_view layername) {
  const CLayer* layer = CLayerManager::GetLayerFromName(GetLayerTargetRoom(), layername);
  return layer != nullptr ? layer->id : -1;
}

// Several layers may share a depth, so the result is an array in the order of the room's layer
// list. The depth must match exactly.
ztval layer_get_id_at_depth(int32_t depth) {
  std::vector<ztval> ids;
  if (const CRoomZT* room = GetLayerTargetRoom()) {
    for (const CLayer* l = room->first_layer; l != nullptr; l = l->next) {
      // Layers marked auto_created are left out here and in layer_get_all, so scripts do not get
      // their ids from either list.
      if (l->depth == depth && !l->auto_created) ids.push_back(MakeInt32Value(l->id));
    }
  }
  return IdArray(ids);
}

ztval layer_get_all() {
  std::vector<ztval> ids;
  if (const CRoomZT* room = GetLayerTargetRoom()) {
    for (const CLayer* l = room->first_layer; l != nullptr; l = l->next) {
      if (!l->auto_created) ids.push_back(MakeRealValue(l->id));
    }
  }
  return IdArray(ids);
}

// Lists elements of every kind, not just instances. A caller can sort them out with
// layer_get_element_type.
ztval layer_get_all_elements(ztval layer_id) {
  std::vector<ztval> ids;
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) return IdArray(ids);
  const CLayer* layer = CLayerManager::GetLayerFromValue(room, layer_id);
  if (layer == nullptr) {
    LogLine("layer_get_all_elements", "() - can't find specified layer\n");
    return IdArray(ids);
  }
  // The walk stops at the end of the list or once element_count ids are collected, whichever comes
  // first, so the array is never longer than the layer's own count.
  for (const CLayerElement* e = layer->first_element;
       e != nullptr && static_cast<int32_t>(ids.size()) < layer->element_count; e = e->next) {
    ids.push_back(MakeRealValue(e->id));
  }
  return IdArray(ids);
}

// Failure gives the number -1 and success a string, so the type of the result tells them apart.
// The length is passed along with the data, so the name is not measured by a terminator.
ztval layer_get_name(int32_t layer_id) {
  const CLayer* layer = CLayerManager::GetLayerFromID(GetLayerTargetRoom(), layer_id);
  if (layer == nullptr) return MakeInt32Value(-1);
  return MakeStringValueFromView(layer->name.data(), layer->name.size());
}

// Moves a layer to another depth and carries its instances along: each gets the new depth and is
// queued in the depth-changed list. Other kinds of element are not touched here.
void layer_depth(ztval layer_id, int32_t depth) {
  CRoomZT* room = GetLayerTargetRoom();
  CLayer* layer = RequireLayer(room, layer_id, "layer_depth");
  if (layer == nullptr) return;
  // Tested before the comparison with the present depth, so a UI layer raises even when the depth
  // asked for is the one it already has.
  if (layer->ui_kind != LayerUIKind::Ordinary) RaiseError("Can't set depth on a UI layer");
  // Nothing to do for an unchanged depth; returning here also keeps the layer's instances out of
  // the pending list.
  if (layer->depth == depth) return;
  CLayerManager::SetLayerDepth(room, layer, depth, false);
  std::vector<CInstance*>& pending = DepthChangedList();
  for (CLayerElement* e = layer->first_element; e != nullptr; e = e->next) {
    if (e->kind != LayerElementKind::Instance) continue;
    CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
    // An element can hold an instance id without a pointer, as those made by layer_add_instance
    // for another room do, so null is an expected case.
    if (instance == nullptr) continue;
    instance->depth = static_cast<float>(depth);
    // Each instance goes into the list at most once, however often its depth changes before the
    // list is emptied. The search is linear, so the cost grows with the layer's instances times
    // the list's length.
    if (std::find(pending.begin(), pending.end(), instance) == pending.end()) pending.push_back(instance);
  }
}

// The failure value -1 is also a valid depth, so a script that must tell the two apart has to ask
// layer_exists first.
int32_t layer_get_depth(ztval layer_id) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) return -1;
  const CLayer* layer = CLayerManager::GetLayerFromValue(room, layer_id);
  if (layer == nullptr) {
    LogLine("layer_get_depth", "() - layer not found in current room\n");
    return -1;
  }
  return layer->depth;
}

// layer_x and layer_y: the attached UI layer's offset for a UI kind, else the layer's own.
template <bool IsX, FixedString Name>
void SetLayerOffset(ztval layer_id, float value) {
  // The template's Name is the builtin's script name, used for the error text. It is given again
  // as the registered name in the table below, and the two must be kept the same.
  CLayer* layer = RequireLayer(GetLayerTargetRoom(), layer_id, std::string_view(Name.text));
  if (layer == nullptr) return;
  // With a UI layer attached, the value goes to its offset only and the layer's own x or y keeps
  // its old value. So layer_x with 40 sets offset_x to 40, and layer_get_x reads 40 back from the
  // same place.
  if (float* offset = AttachedUILayerOffset(layer, IsX)) {
    *offset = value;
    return;
  }
  (IsX ? layer->x : layer->y) = value;
}
// Chooses its source just as SetLayerOffset does, so a read returns what the last write stored.
// Without a target room it gives 0.
template <bool IsX, FixedString Name>
double GetLayerOffset(ztval layer_id) {
  const CLayer* layer = RequireLayer(GetLayerTargetRoom(), layer_id, std::string_view(Name.text));
  if (layer == nullptr) return 0;
  if (const float* offset = AttachedUILayerOffset(layer, IsX)) return *offset;
  return IsX ? layer->x : layer->y;
}
// One body serves hspeed and vspeed, with the member pointer picking the field. Unlike the
// offsets, speeds are always the layer's own, even for a UI kind.
template <float CLayer::*Field, FixedString Name>
void SetLayerSpeed(ztval layer_id, float value) {
  if (CLayer* layer = RequireLayer(GetLayerTargetRoom(), layer_id, std::string_view(Name.text))) layer->*Field = value;
}
// Gives 0 without a target room, the same as a layer at rest; a missing layer raises instead.
template <float CLayer::*Field, FixedString Name>
double GetLayerSpeed(ztval layer_id) {
  const CLayer* layer = RequireLayer(GetLayerTargetRoom(), layer_id, std::string_view(Name.text));
  return layer != nullptr ? layer->*Field : 0;
}

// Puts an instance on a layer, taking it off its old one first. The work differs by room: in the
// current room the layer manager handles the instance itself, while in any other room only an
// element carrying its id is recorded.
void layer_add_instance(ztval layer_id, LayerInstanceArg inst) {
  CRoomZT* room = GetLayerTargetRoom();
  CLayer* layer = RequireLayer(room, layer_id, "layer_add_instance");
  if (layer == nullptr) return;
  if (room == GetCurrentRoom()) {
    // Removal comes before adding so that the instance does not end up with elements on two
    // layers.
    CLayerManager::RemoveInstance(room, inst.instance);
    CLayerManager::AddInstanceToLayer(room, layer, inst.instance, 0);
    return;
  }
  // Another room holds elements for instance ids only; the instance itself is left alone.
  if (CLayer* old = CLayerManager::GetLayerFromID(room, CLayerManager::GetInstanceLayerID(room, inst.instance->id))) {
    // The same rule as in the current room: the element for this id on the old layer goes before
    // the new one is made.
    CLayerManager::RemoveForeignInstanceElement(room, old, inst.instance);
  }
  auto element = NewCLayerInstanceElement();
  // Only the id is filled in; the instance pointer is not set here. Walks over instance elements
  // in this file therefore test that pointer before using it.
  element->inst_id = inst.instance->id;
  CLayerManager::AddElement(room, layer, std::move(element), false);
}

// For an object, asks whether the layer holds at least one instance of it; for an instance or
// special id, asks about that single instance. The first case searches the layer's elements, the
// second reads the instance's own record of its layer.
bool layer_has_instance(ztval layer_id, LayerTargetArg target) {
  const ObjectOrInstanceRef& inst = target.ref;
  CRoomZT* room = GetLayerTargetRoom();
  const CLayer* layer = RequireLayer(room, layer_id, "layer_has_instance");
  if (layer == nullptr) return false;
  if (inst.IsObject()) {
    for (const CLayerElement* e = layer->first_element; e != nullptr; e = e->next) {
      if (e->kind != LayerElementKind::Instance) continue;
      const CInstance* held = static_cast<const CLayerInstanceElement*>(e)->instance;
      // One match is enough. Elements without an instance pointer are passed over, so an id
      // recorded for another room does not count as a match here.
      if (held != nullptr && held->IsInstanceOf(inst.GetObjectIndex())) return true;
    }
    return false;
  }
  // A special id is narrowed to its first live instance, so the answer speaks for that one
  // instance and not for others the id might cover.
  const CInstance* instance = inst.IsInstance() ? CInstance::Find(inst.GetInstanceId()) : inst.FirstLiveInstance();
  if (instance == nullptr) {
    LogLine("layer_has_instance", "() - could not find specified instance\n");
    return false;
  }
  // The layer id on the instance counts only while the on-layer flag is set, so both must agree
  // before the answer is true.
  return (instance->flags() & kInstanceOnLayer) != 0 && instance->layer_id == layer->id;
}

// For an ordinary layer this sets the flag and nothing more. For a UI layer it also activates or
// deactivates every instance on it, so hiding the layer stops its instances as well as its
// drawing.
void layer_set_visible(ztval layer_id, bool visible) {
  CLayer* layer = RequireLayer(GetLayerTargetRoom(), layer_id, "layer_set_visible");
  if (layer == nullptr) return;
  layer->visible = visible;
  if (layer->ui_kind == LayerUIKind::Ordinary) return;
  // Called only when showing, after the flag is set and before the instances are activated.
  if (visible) RoomSystems_LayerShown(layer);
  for (CLayerElement* e = layer->first_element; e != nullptr; e = e->next) {
    if (e->kind != LayerElementKind::Instance) continue;
    CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
    if (instance == nullptr) continue;
    if (visible) {
      instance->Activate();
    } else {
      instance->Deactivate();
    }
  }
}

// False stands both for a hidden layer and for no target room; a missing layer raises.
bool layer_get_visible(ztval layer_id) {
  const CLayer* layer = RequireLayer(GetLayerTargetRoom(), layer_id, "layer_get_visible");
  return layer != nullptr && layer->visible;
}

// The quiet test for a layer: it neither logs nor raises, so scripts can call it before the
// builtins that raise.
bool layer_exists(ztval layer_id) {
  CRoomZT* room = GetLayerTargetRoom();
  return room != nullptr && CLayerManager::GetLayerFromValue(room, layer_id) != nullptr;
}

int32_t layer_get_element_layer(int32_t elem) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) {
    LogLine("layer_get_element_layer", "() - room is invalid\n");
    return -1;
  }
  // Filled in by the lookup along with the element. It starts as null so that an element found
  // without a layer can be told from one that has one.
  CLayer* layer = nullptr;
  if (CLayerManager::GetElementFromID(room, elem, &layer) == nullptr) {
    LogLine("layer_get_element_layer", "() - can't find specified element\n");
    return -1;
  }
  if (layer == nullptr) {
    LogLine("layer_get_element_layer", "() - element is not on a valid layer\n");
    return -1;
  }
  return layer->id;
}

// The number is the element kind's enum value cast as it stands, so renumbering LayerElementKind
// would change what scripts see.
int32_t layer_get_element_type(int32_t elem) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) {
    LogLine("layer_get_element_type", "() - room is invalid\n");
    return -1;
  }
  const CLayerElement* element = CLayerManager::GetElementFromID(room, elem);
  if (element == nullptr) {
    LogLine("layer_get_element_type", "() - can't find specified element\n");
    return -1;
  }
  return static_cast<int32_t>(element->kind);
}

void layer_force_draw_depth(bool force, int32_t depth) {
  LayerGlobals& g = Layers();
  g.forced_draw_depth = force;
  // The depth is clamped to the range -16000 to 16000: 20000 is stored as 16000 and -20000 as
  // -16000. Whole numbers in this range are exact in a float, so layer_get_forced_depth returns
  // the stored depth unchanged.
  g.forced_depth = std::min(std::max(static_cast<float>(depth), -kMaxForcedDepth), kMaxForcedDepth);
}
bool layer_is_draw_depth_forced() { return Layers().forced_draw_depth; }
// Gives the stored depth whether or not forcing is on; layer_is_draw_depth_forced tells which.
int32_t layer_get_forced_depth() { return static_cast<int32_t>(Layers().forced_depth); }

// Reports the layer's UI kind, not the kind of its elements. A missing room and a missing layer
// both give -1, with no log line.
int32_t layer_get_type(ztval layer_id) {
  CRoomZT* room = GetLayerTargetRoom();
  const CLayer* layer = room != nullptr ? CLayerManager::GetLayerFromValue(room, layer_id) : nullptr;
  return layer != nullptr ? static_cast<int32_t>(layer->ui_kind) : -1;
}

// Each failure gives the noone id, so a script can compare the result with one value. An instance
// element whose pointer is null gives it too, but without a log line.
ztval layer_instance_get_instance(int32_t instanceElement) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) {
    LogLine("layer_instance_get_instance", "() - room is invalid\n");
    return MakeInt32Value(kNooneId);
  }
  CLayerElement* element = CLayerManager::GetElementFromID(room, instanceElement);
  if (element == nullptr) {
    LogLine("layer_instance_get_instance", "() - could not find specified layer element\n");
    return MakeInt32Value(kNooneId);
  }
  // The kind must be checked before the downcast below, as the static_cast does no checking of its
  // own.
  if (element->kind != LayerElementKind::Instance) {
    LogLine("layer_instance_get_instance", "() - mismatch layer element type, expected instance element\n");
    return MakeInt32Value(kNooneId);
  }
  CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
  return instance != nullptr ? instance->GetScriptValue() : MakeInt32Value(kNooneId);
}

// Destroy events run while the walk goes on and may remove any element, the layer included: the walk keeps
// ids, not pointers, and looks the layer and its resume point up again after each removal.
void layer_destroy_instances(ztval layer_id) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) return LogLine("layer_destroy_instances", "() - room is invalid\n");
  const CLayer* found = CLayerManager::GetLayerFromValue(room, layer_id);
  if (found == nullptr) {
    return LogLine("layer_destroy_instances", "() - could not find specified layer in current room");
  }
  // Copied out now because the layer may be gone after the first removal, and the pointer with it.
  const int32_t id = found->id;
  CLayer* layer = CLayerManager::GetLayerFromID(room, id);
  CLayerElement* e = layer->first_element;
  while (e != nullptr) {
    if (e->kind != LayerElementKind::Instance) {
      e = e->next;
      continue;
    }
    // The element before this one marks where to resume; -1 means there was none. It must be read
    // before the removal, which frees the links of this element.
    const int32_t before = e->previous != nullptr ? e->previous->id : -1;
    CLayerManager::RemoveElement(room, e->id, false, true);
    layer = CLayerManager::GetLayerFromID(room, id);
    // An event destroyed the layer itself, so nothing is left to walk.
    if (layer == nullptr) return;
    CLayerElement* resume = before != -1 ? CLayerManager::FindLayerElementByID(layer, before) : nullptr;
    // With a background A followed by instances B and C, removing B resumes at A, which is skipped
    // again, and then reaches C. If B was first, or A has gone too, the walk restarts at the
    // front; that costs time but misses nothing, since elements that are not instances are just
    // passed over.
    e = resume != nullptr ? resume : layer->first_element;
  }
}

// Both the element and the target layer are looked up in the same target room before anything
// changes, so a failed call leaves the element where it was.
void layer_element_move(int32_t element, ztval layer_id) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) return LogLine("layer_element_move", "() - room is invalid\n");
  CLayerElement* found = CLayerManager::GetElementFromID(room, element);
  if (found == nullptr) return LogLine("layer_element_move", "() - can't find specified element\n");
  CLayer* target = CLayerManager::GetLayerFromValue(room, layer_id);
  if (target == nullptr) return LogLine("layer_element_move", "() - can't find target layer in current room\n");
  CLayerManager::MoveElement(room, found, target);
}

// A function object becomes the script; any other value converts to a number, -1 clearing the script.
template <bool Begin, FixedString Name>
void SetLayerScript(ztval layer_id, ztval script) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) return LogLine(std::string_view(Name.text), "() - room is invalid\n");
  CLayer* layer = CLayerManager::GetLayerFromValue(room, layer_id);
  if (layer == nullptr) return LogLine(std::string_view(Name.text), "() - could not find specified layer in current room\n");
  QXObjectBase* function = ValueAsFunction(script);
  if (function == nullptr) {
    // A number other than -1 leaves the present script in place. With -1 the code goes on with a
    // null function, which is what clears the script.
    if (ValueToReal(script) != -1) return;
  }
  if (Begin) {
    AsLayerImpl(layer)->SetBeginScript(function);
  } else {
    AsLayerImpl(layer)->SetEndScript(function);
  }
}
// Returns the function object itself, or -1 when the layer has no script, which is the value that
// clears it in SetLayerScript. So a result can be passed back to restore the earlier state.
template <bool Begin, FixedString Name>
ztval GetLayerScript(ztval layer_id) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) {
    LogLine(std::string_view(Name.text), "() - room is invalid\n");
    return MakeInt32Value(-1);
  }
  const CLayer* layer = CLayerManager::GetLayerFromValue(room, layer_id);
  if (layer == nullptr) {
    LogLine(std::string_view(Name.text), "() - could not find specified layer in current room\n");
    return MakeInt32Value(-1);
  }
  QXObjectBase* script = Begin ? AsLayerImpl(layer)->GetLayerScripts()->begin : AsLayerImpl(layer)->GetLayerScripts()->end;
  return script != nullptr ? MakeObjectValue(script) : MakeInt32Value(-1);
}

void layer_shader(ztval layer_id, ShaderArg shader) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) return LogLine("layer_shader", "() - room is invalid\n");
  CLayer* layer = CLayerManager::GetLayerFromValue(room, layer_id);
  if (layer == nullptr) RaiseNoLayer("layer_shader");
  // An index with no shader behind it is stored as -1, so the effect slot holds either -1 or an
  // index that was in the table when it was set.
  const bool known = shader.index >= 0 && CShaderZT::Table().Get(static_cast<uint32_t>(shader.index)) != nullptr;
  AsLayerImpl(layer)->GetEffectSlot()->shader = known ? shader.index : -1;
}

ztval layer_get_shader(ztval layer_id) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) {
    LogLine("layer_get_shader", "() - room is invalid\n");
    return MakeInt32Value(-1);
  }
  const CLayer* layer = CLayerManager::GetLayerFromValue(room, layer_id);
  if (layer == nullptr) {
    LogLine("layer_get_shader", "() - could not find specified layer in current room\n");
    return MakeInt32Value(-1);
  }
  // The index is looked up in the shader table again at each read, so a shader that has since left
  // the table reads as -1.
  return ShaderIndexToRef(AsLayerImpl(layer)->GetEffectSlot()->shader);
}

// Stays in force for all later layer and background builtins until it is set again or reset. Only
// the index is stored; it is not checked here, and the builtins look the room up on each call.
void layer_set_target_room(RoomRefArg room) { Layers().layer_target_room_index = room.index; }

ztval layer_get_target_room() {
  const int32_t index = Layers().layer_target_room_index;
  CRoomZT* room = GetRoom(index);
  if (room == nullptr) return MakeInt32Value(-1);
  // The working copy is made sure of before the script gets hold of the room through the
  // reference.
  room->EnsureWorkingCopy();
  QXObjectBase* wrapper = RoomIndexToRef(index);
  return wrapper != nullptr ? MakeObjectValue(wrapper) : MakeInt32Value(-1);
}

void layer_reset_target_room() { Layers().layer_target_room_index = -1; }

// ---- Background elements

namespace {

// The background record of an element of the target room, logging under the builtin's name when the room,
// the element or its kind is missing; null also for a background element without a record.
BackgroundSettings* FindBackground(int32_t id, std::string_view builtin) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) {
    LogLine(builtin, "() - room is invalid\n");
    return nullptr;
  }
  CLayerElement* element = CLayerManager::GetElementFromID(room, id);
  if (element == nullptr) {
    LogLine(builtin, "() - could not find specified layer element\n");
    return nullptr;
  }
  if (element->kind != LayerElementKind::Background) {
    LogLine(builtin, "() - mismatch layer element type, expected background element\n");
    return nullptr;
  }
  // The element keeps ownership of the record, so the pointer is good only while the element
  // lives. Callers use it at once and do not store it.
  return static_cast<CLayerBackgroundElement*>(element)->settings.get();
}

}  // namespace

// Looks for the element that bears the layer's own name, not for the first background on the
// layer. An element of that name but another kind gives -1.
int32_t layer_background_get_id(ztval layer_id) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) {
    LogLine("layer_background_get_id", "() - room is invalid\n");
    return -1;
  }
  const CLayer* layer = CLayerManager::GetLayerFromValue(room, layer_id);
  if (layer == nullptr) RaiseNoLayer("layer_background_get_id");
  const CLayerElement* element = CLayerManager::FindLayerElementByName(const_cast<CLayer*>(layer), layer->name);
  return element != nullptr && element->kind == LayerElementKind::Background ? element->id : -1;
}

// The element must be on the given layer: a background with this id on another layer of the room
// gives false and a log line. An element of the wrong kind gives false without one.
bool layer_background_exists(ztval layer_id, int32_t backgroundElement) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) {
    LogLine("layer_background_exists", "() - room is invalid\n");
    return false;
  }
  CLayer* layer = CLayerManager::GetLayerFromValue(room, layer_id);
  if (layer == nullptr) {
    LogLine("layer_background_exists", "() - could not find specified layer in current room\n");
    return false;
  }
  const CLayerElement* element = CLayerManager::FindLayerElementByID(layer, backgroundElement);
  if (element == nullptr) {
    LogLine("layer_background_exists", "() - could not find specified layer element in specified layer\n");
    return false;
  }
  return element->kind == LayerElementKind::Background;
}

// Makes a visible background at normal scale, full alpha and image speed 1, and returns the id
// that AddElement gives. Tiling, stretch and image index are not set here and keep the record's
// initial values.
int32_t layer_background_create(ztval layer_id, SpriteArg background) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) {
    LogLine("layer_background_create", "() - room is invalid\n");
    return -1;
  }
  CLayer* layer = CLayerManager::GetLayerFromValue(room, layer_id);
  if (layer == nullptr) RaiseNoLayer("layer_background_create");
  auto element = NewCLayerBackgroundElement();
  auto settings = std::make_unique<BackgroundSettings>();
  settings->visible = 1;
  settings->sprite_index = background.index;
  settings->xscale = settings->yscale = 1;
  // All bits set, so every colour channel is at its full value.
  settings->blend_colour = -1;
  settings->blend_alpha = 1;
  settings->image_speed = 1;
  element->settings = std::move(settings);
  // The element, with its settings, is handed over to the layer manager, so it must not be used
  // after this call. The last argument tells the manager whether the room is the one now running.
  return CLayerManager::AddElement(room, layer, std::move(element), room == GetCurrentRoom());
}

// No check for a missing element is made here; the id goes straight to the layer manager.
void layer_background_destroy(int32_t backgroundElement) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) return LogLine("layer_background_destroy", "() - room is invalid\n");
  CLayerManager::RemoveElement(room, backgroundElement, true, false);
}

// One body for the plain number fields. T follows the field's type, so the script value is
// converted to float for a scale and to int32_t for the blend colour. Values are stored as given,
// without a range check.
template <typename T, T BackgroundSettings::*Field, FixedString Name>
void SetBackground(int32_t backgroundElement, T value) {
  if (BackgroundSettings* b = FindBackground(backgroundElement, std::string_view(Name.text))) b->*Field = value;
}
// Flags are bytes in the record, so the script's boolean is written as exactly 1 or 0.
template <uint8_t BackgroundSettings::*Field, FixedString Name>
void SetBackgroundFlag(int32_t backgroundElement, bool value) {
  if (BackgroundSettings* b = FindBackground(backgroundElement, std::string_view(Name.text))) b->*Field = value ? 1 : 0;
}
// Fallback is the answer when no background record is found: true for visible, false for tiling
// and stretch. It looks the same as a real value, so only the log line shows that the lookup
// failed.
template <uint8_t BackgroundSettings::*Field, FixedString Name, bool Fallback>
bool GetBackgroundFlag(int32_t backgroundElement) {
  const BackgroundSettings* b = FindBackground(backgroundElement, std::string_view(Name.text));
  return b != nullptr ? b->*Field != 0 : Fallback;
}
// The fallback is 1 for the scales and 0 for alpha and speed. The stored float is widened to
// double, so a scale of 0.1 reads back as the nearest float and not as exactly 0.1.
template <float BackgroundSettings::*Field, FixedString Name, int Fallback>
double GetBackgroundReal(int32_t backgroundElement) {
  const BackgroundSettings* b = FindBackground(backgroundElement, std::string_view(Name.text));
  return b != nullptr ? b->*Field : Fallback;
}

// Bound under two script names, layer_background_sprite and layer_background_change, and both log
// under the first. Only the sprite changes; image index, speed and scale stay as they were.
void layer_background_sprite(int32_t backgroundElement, SpriteArg sprite) {
  if (BackgroundSettings* b = FindBackground(backgroundElement, "layer_background_sprite")) {
    b->sprite_index = sprite.index;
  }
}
ztval layer_background_get_sprite(int32_t backgroundElement) {
  const BackgroundSettings* b = FindBackground(backgroundElement, "layer_background_get_sprite");
  return b != nullptr ? SpriteIndexToRef(b->sprite_index) : MakeInt32Value(-1);
}
// The failure value is 0 here, not -1, because -1 is the colour a new background starts with.
int32_t layer_background_get_blend(int32_t backgroundElement) {
  const BackgroundSettings* b = FindBackground(backgroundElement, "layer_background_get_blend");
  return b != nullptr ? b->blend_colour : 0;
}
int32_t layer_background_get_index(int32_t backgroundElement) {
  const BackgroundSettings* b = FindBackground(backgroundElement, "layer_background_get_index");
  // The image index is held as a float and cut towards zero: 3.9 reads as 3. Values beyond the
  // int32 range are held at its limits.
  return b != nullptr ? TruncToInt32Saturated(b->image_index) : -1;
}

namespace {

using BS = BackgroundSettings;

// The 40 layer builtins, then the 27 background builtins, in the room module's order.
constexpr Builtin kLayerBuiltins[] = {
    Bind<layer_create, "layer_create", "depth", "name">(),
    Bind<layer_destroy, "layer_destroy", "layer_id">(),
    Bind<layer_get_id, "layer_get_id", "layername">(),
    Bind<layer_get_id_at_depth, "layer_get_id_at_depth", "depth">(),
    Bind<layer_get_all, "layer_get_all">(),
    Bind<layer_get_all_elements, "layer_get_all_elements", "layer_id">(),
    Bind<layer_get_name, "layer_get_name", "layer_id">(),
    Bind<layer_depth, "layer_depth", "layer_id", "depth">(),
    Bind<layer_get_depth, "layer_get_depth", "layer_id">(),
    Bind<SetLayerOffset<true, "layer_x">, "layer_x", "layer_id", "x">(),
    Bind<SetLayerOffset<false, "layer_y">, "layer_y", "layer_id", "y">(),
    Bind<SetLayerSpeed<&CLayer::hspeed, "layer_hspeed">, "layer_hspeed", "layer_id", "hspeed">(),
    Bind<SetLayerSpeed<&CLayer::vspeed, "layer_vspeed">, "layer_vspeed", "layer_id", "vspeed">(),
    Bind<GetLayerOffset<true, "layer_get_x">, "layer_get_x", "layer_id">(),
    Bind<GetLayerOffset<false, "layer_get_y">, "layer_get_y", "layer_id">(),
    Bind<GetLayerSpeed<&CLayer::hspeed, "layer_get_hspeed">, "layer_get_hspeed", "layer_id">(),
    Bind<GetLayerSpeed<&CLayer::vspeed, "layer_get_vspeed">, "layer_get_vspeed", "layer_id">(),
    Bind<layer_add_instance, "layer_add_instance", "layer_id", "inst">(),
    Bind<layer_has_instance, "layer_has_instance", "layer_id", "inst">(),
    Bind<layer_set_visible, "layer_set_visible", "layer_id", "visible">(),
    Bind<layer_get_visible, "layer_get_visible", "layer_id">(),
    Bind<layer_exists, "layer_exists", "layer_id">(),
    Bind<layer_get_element_layer, "layer_get_element_layer", "elem">(),
    Bind<layer_get_element_type, "layer_get_element_type", "elem">(),
    Bind<layer_force_draw_depth, "layer_force_draw_depth", "force", "depth">(),
    Bind<layer_is_draw_depth_forced, "layer_is_draw_depth_forced">(),
    Bind<layer_get_forced_depth, "layer_get_forced_depth">(),
    Bind<layer_get_type, "layer_get_type", "layer_id">(),
    Bind<layer_instance_get_instance, "layer_instance_get_instance", "instanceElement">(),
    Bind<layer_destroy_instances, "layer_destroy_instances", "layer_id">(),
    Bind<layer_element_move, "layer_element_move", "element", "layer_id">(),
    Bind<SetLayerScript<true, "layer_script_begin">, "layer_script_begin", "layer_id", "script">(),
    Bind<SetLayerScript<false, "layer_script_end">, "layer_script_end", "layer_id", "script">(),
    Bind<layer_shader, "layer_shader", "layer_id", "shader">(),
    Bind<GetLayerScript<true, "layer_get_script_begin">, "layer_get_script_begin", "layer_id">(),
    Bind<GetLayerScript<false, "layer_get_script_end">, "layer_get_script_end", "layer_id">(),
    Bind<layer_get_shader, "layer_get_shader", "layer_id">(),
    Bind<layer_set_target_room, "layer_set_target_room", "room">(),
    Bind<layer_get_target_room, "layer_get_target_room">(),
    Bind<layer_reset_target_room, "layer_reset_target_room">(),

    Bind<layer_background_get_id, "layer_background_get_id", "layer_id">(),
    Bind<layer_background_exists, "layer_background_exists", "layer_id", "backgroundElement">(),
    Bind<layer_background_create, "layer_background_create", "layer_id", "background">(),
    Bind<layer_background_destroy, "layer_background_destroy", "backgroundElement">(),
    Bind<SetBackgroundFlag<&BS::visible, "layer_background_visible">, "layer_background_visible", "backgroundElement",
         "visible">(),
    Bind<SetBackgroundFlag<&BS::htiled, "layer_background_htiled">, "layer_background_htiled", "backgroundElement",
         "htiled">(),
    Bind<SetBackgroundFlag<&BS::vtiled, "layer_background_vtiled">, "layer_background_vtiled", "backgroundElement",
         "vtiled">(),
    Bind<SetBackground<float, &BS::xscale, "layer_background_xscale">, "layer_background_xscale",
         "backgroundElement", "xscale">(),
    Bind<SetBackground<float, &BS::yscale, "layer_background_yscale">, "layer_background_yscale",
         "backgroundElement", "yscale">(),
    Bind<SetBackgroundFlag<&BS::stretch, "layer_background_stretch">, "layer_background_stretch", "backgroundElement",
         "stretch">(),
    Bind<SetBackground<int32_t, &BS::blend_colour, "layer_background_blend">, "layer_background_blend",
         "backgroundElement", "blend">(),
    Bind<SetBackground<float, &BS::blend_alpha, "layer_background_alpha">, "layer_background_alpha",
         "backgroundElement", "alpha">(),
    Bind<SetBackground<float, &BS::image_index, "layer_background_index">, "layer_background_index",
         "backgroundElement", "index">(),
    Bind<SetBackground<float, &BS::image_speed, "layer_background_speed">, "layer_background_speed",
         "backgroundElement", "speed">(),
    Bind<layer_background_sprite, "layer_background_sprite", "backgroundElement", "sprite">(),
    Bind<layer_background_sprite, "layer_background_change", "backgroundElement", "sprite">(),
    Bind<GetBackgroundFlag<&BS::visible, "layer_background_get_visible", true>, "layer_background_get_visible",
         "backgroundElement">(),
    Bind<layer_background_get_sprite, "layer_background_get_sprite", "backgroundElement">(),
    Bind<GetBackgroundFlag<&BS::htiled, "layer_background_get_htiled", false>, "layer_background_get_htiled",
         "backgroundElement">(),
    Bind<GetBackgroundFlag<&BS::vtiled, "layer_background_get_vtiled", false>, "layer_background_get_vtiled",
         "backgroundElement">(),
    Bind<GetBackgroundReal<&BS::xscale, "layer_background_get_xscale", 1>, "layer_background_get_xscale",
         "backgroundElement">(),
    Bind<GetBackgroundReal<&BS::yscale, "layer_background_get_yscale", 1>, "layer_background_get_yscale",
         "backgroundElement">(),
    Bind<GetBackgroundFlag<&BS::stretch, "layer_background_get_stretch", false>, "layer_background_get_stretch",
         "backgroundElement">(),
    Bind<layer_background_get_blend, "layer_background_get_blend", "backgroundElement">(),
    Bind<GetBackgroundReal<&BS::blend_alpha, "layer_background_get_alpha", 0>, "layer_background_get_alpha",
         "backgroundElement">(),
    Bind<layer_background_get_index, "layer_background_get_index", "backgroundElement">(),
    Bind<GetBackgroundReal<&BS::image_speed, "layer_background_get_speed", 0>, "layer_background_get_speed",
         "backgroundElement">(),
};

}  // namespace

// The extern is needed because a const at namespace scope is otherwise private to its own source
// file. The family refers to the table above, which is constexpr and so is ready before any code
// runs.
extern const BuiltinFamily kLayerFamily = {"Layers", FunctionLanguage::Script, nullptr, kLayerBuiltins};

}  // namespace zt

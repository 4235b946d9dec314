// Layer begin and end scripts: function objects run before and after a layer is drawn, with the one
// "LayerScriptInstance" as self and the draw event's type and number in the event globals.
#include "core/function.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "rooms/layer_manager.h"
#include "rooms/room_world.h"

namespace zt {
namespace {

CInstance* LayerScriptInstance() {
  CInstance*& instance = GetRoomWorld().layer_script_instance;
  if (instance == nullptr) {
    instance = NewCInstanceImpl();
    instance->set_class_name("LayerScriptInstance");
    instance->AddRef();
  }
  return instance;
}

}  // namespace

void RunLayerScript(ztval script, int32_t event_type, int32_t event_number) {
  if (Is(script, ValueKind::Undefined)) return;
  EventGlobalsRestore restore;
  GetEventGlobals() = EventGlobals{.object_tag = 0, .object_index = -1, .type = event_type, .number = event_number};
  CInstance* self = LayerScriptInstance();
  if (IsCallableValue(script)) JS_CallObject(self->GetScriptObject(), ValueAsObject(script), 0, nullptr);
}

void RunLayerBeginScript(const CLayer* layer, int32_t event_type, int32_t event_number) {
  if (layer == nullptr || AsLayerImpl(layer)->GetLayerScripts()->begin == nullptr) return;
  RunLayerScript(MakeObjectValue(AsLayerImpl(layer)->GetLayerScripts()->begin), event_type, event_number);
}

void RunLayerEndScript(const CLayer* layer, int32_t event_type, int32_t event_number) {
  if (layer == nullptr || AsLayerImpl(layer)->GetLayerScripts()->end == nullptr) return;
  RunLayerScript(MakeObjectValue(AsLayerImpl(layer)->GetLayerScripts()->end), event_type, event_number);
}

void ReleaseLayerScriptInstance() {
  CInstance*& instance = GetRoomWorld().layer_script_instance;
  if (instance == nullptr) return;
  instance->Release();
  instance = nullptr;
}

}  // namespace zt

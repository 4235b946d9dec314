// The UI-layer world: the shared Yoga configuration, whose log lines and failed checks reach the runtime's
// log (level 2; a failed check then throws std::logic_error out of the Yoga call).
#include "uilayer/uilayer_world.h"

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <string>

#include "archive/resource.h"
#include "core/log.h"
#include "core/script_object.h"
#include "uilayer/ui_layer_resource.h"

namespace zt {
namespace {

int LogYogaMessage(YGConfigConstRef, YGNodeConstRef, YGLogLevel level, const char* format, va_list args) {
  if (level != YGLogLevelError && level != YGLogLevelFatal) return 0;
  char text[512];
  const int length = std::vsnprintf(text, sizeof text, format, args);
  if (length < 0) return length;
  const size_t shown = std::min(static_cast<size_t>(length), sizeof text - 1);
  log::GetDefaultLogger()->Log(log::Level::Error, "Yoga: {}", std::string_view(text, shown));
  return length;
}

}  // namespace

UILayerWorld::UILayerWorld() {
  config = YGConfigNew();
  YGConfigSetPointScaleFactor(config, 1.0f);
  YGConfigSetLogger(config, &LogYogaMessage);
}

UILayerWorld::~UILayerWorld() {
  tearing_down = true;
  ResourceHandleTable* table = records_read ? FindResourceTable(CUILayer::TableTag()) : nullptr;
  if (table != nullptr) {
    for (uint32_t i = 0; i < table->size(); ++i) {
      auto* resource = static_cast<CUILayer*>(table->Get(i));
      if (resource == nullptr || resource->layer == nullptr) continue;
      resource->layer->room_layer = nullptr;
      resource->layer.reset();
    }
  }
  // The containers scripts gave their nodes: cut from their nodes first, so that each deletes its own
  // elements only.
  std::vector<uilayer::UILayerContainer*> owners;
  for (auto& context : nodes) {
    if (context != nullptr && context->owner != nullptr && !context->owner->is_layer_root()) {
      context->owner->node = nullptr;
      owners.push_back(context->owner);
    }
  }
  for (uilayer::UILayerContainer* owner : owners) delete owner;
  // Freeing a node cuts its links to its owner and its children, so any order is safe.
  for (auto& context : nodes) {
    if (context == nullptr) continue;
    if (context->data != nullptr) RemoveValueRoot(MakeObjectValue(context->data));
    if (context->node != nullptr) YGNodeFree(context->node);
  }
  nodes.clear();
  for (ztval function : measure_functions) RemoveValueRoot(function);
  measure_functions.clear();
  YGConfigFree(config);
}

UILayerWorld& GetUILayerWorld() { return GetWorld<UILayerWorld>(); }

void MakeUILayerWorld() { GetUILayerWorld(); }

}  // namespace zt

// The UI layer resource family ("ZTUILayer"): one resource per record of a "UILR" chunk, owning the UI layer
// read from it; the family's table in archive order is the table of UI layers the rooms walk.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "archive/resource.h"
#include "hooks/hook_lists.h"
#include "uilayer/ui_layer_tree.h"

namespace zt {

class WADFile;

class CUILayer : public ZTResourceImpl<CUILayer> {
 public:
  static constexpr const char* kTypeName = "ZTUILayer";
  // The record loader: builds the layer of the record (replacing the one held); a record whose node is
  // not a layer node builds nothing. Damage raises the archive's error and ends the load.
  static bool LoadFromArchive(WADFile& wad, int32_t record_offset, ZTResource* resource);

  std::unique_ptr<uilayer::UILayer> layer;
};

// The UI layers in table order, empty slots and resources without a layer left out; read afresh at each
// step, since a step may change the table.
template <class F>
void ForEachUILayer(F&& f) {
  for (uint32_t i = 0; i < CUILayer::Table().size(); ++i) {
    auto* resource = static_cast<CUILayer*>(CUILayer::Table().Get(i));
    if (resource != nullptr && resource->layer != nullptr) f(*resource->layer);
  }
}

// The room-start, after-loop and draw-pass work of UI layers (ui_layer_rooms.cpp).
void UILayerRoomStartHook(HookRoom room);
void UILayerShutdownHook();
uilayer::UILayer* FindUILayerByName(std::string_view name);
uilayer::UILayer* FindUILayerForLayer(const CLayer* layer);
tagQXRECT ComputeGUILayoutRect();
tagQXRECT ComputeViewLayoutRect();
void RepositionAllUILayers(const tagQXRECT& rect, LayerUIKind space_kind);

}  // namespace zt

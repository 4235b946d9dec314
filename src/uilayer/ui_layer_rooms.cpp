// UI layers in rooms: the room layer each UI layer gets at the first room start (carried from room to room
// by the layer manager), the two layout rectangles, the draw pass's layout of screen-space layers, and the
// UI-layers room system the room code calls.
#include <cmath>

#include "archive/registries.h"
#include "core/log.h"
#include "gfx/gfx.h"
#include "gfx/surfaces.h"
#include "rooms/room_system.h"
#include "rooms/ui_layer_host.h"
#include "hooks/hook_lists.h"
#include "maths3d/matrix44.h"
#include "uilayer/ui_layer_resource.h"
#include "uilayer/uilayer_world.h"

namespace zt {
namespace uilayer {

// Draw kind 1 (screen space) lives on a room layer of UI kind 2, draw kind 2 (view space) on one of kind 1;
// any other kind on one of kind 0, an ordinary layer that neither space lays out.
LayerUIKind RoomLayerKindOf(int32_t draw_kind) {
  if (draw_kind == 1) return LayerUIKind::ScreenSpace;
  return draw_kind == 2 ? LayerUIKind::ViewportSpace : LayerUIKind::Ordinary;
}

void UILayer::create_room_layer(int32_t order) {
  // Draw kind 0 names no space at all: the writer stores a space plus 1, so such a record was made by
  // something else.
  if (draw_kind == 0) {
    log::GetDefaultLogger()->Log(log::Level::Error, "UI layer \"{}\" has draw kind 0: it gets no room layer\n",
                                 name);
    return;
  }
  const LayerUIKind ui_kind = RoomLayerKindOf(draw_kind);
  if (ui_kind == LayerUIKind::Ordinary) {
    log::GetDefaultLogger()->Log(log::Level::Error,
                                 "UI layer \"{}\" has draw kind {}: its room layer is never laid out\n", name,
                                 draw_kind);
  }
  CRoomZT* room = CurrentRoomForUILayers();
  if (room == nullptr) return;
  CLayer* layer = CLayerManager::GetLayerFromName(room, name);
  if (layer == nullptr) layer = CLayerManager::CreateLayer(room, order, name.c_str());
  if (layer == nullptr) return;
  // UI-owned layers sort ahead of the others: the layer is linked again once it is one.
  CLayerManager::UnlinkLayer(room, layer);
  layer->ui_kind = ui_kind;
  layer->flags = 3;
  layer->ui_owned = 1;
  layer->visible = visible;
  CLayerManager::AddLayer(room, layer);
  AsLayerImpl(layer)->GetUILayerSlot()->ui_layer = this;
  room_layer = layer;
  create_elements(layer, false);
}

void UILayer::destroy_room_layer() {
  if (room_layer == nullptr) return;
  CLayer* layer = room_layer;
  room_layer = nullptr;
  AsLayerImpl(layer)->GetUILayerSlot()->ui_layer = nullptr;
  if (CRoomZT* room = CurrentRoomForUILayers();
      room != nullptr && CLayerManager::GetLayerFromID(room, layer->id) == layer) {
    CLayerManager::DeleteLayer(room, layer->id);
  }
}

namespace {

class UILayerRoomSystem final : public RoomSystem {
 public:
  // Screen-space layers follow the pass rectangle: laid out once per frame and rectangle, however many
  // layers the pass draws.
  void OnLayerBegin(const DrawRect& rect, CRoomZT*, CLayer*, int32_t, int32_t) override {
    UILayerWorld& world = GetUILayerWorld();
    const tagQXRECT r{rect[0], rect[1], rect[2], rect[3]};
    const int32_t frame = GetFrameCounter();
    if (world.pass_laid_out && world.pass_frame == frame && world.pass_rect.left == r.left &&
        world.pass_rect.top == r.top && world.pass_rect.right == r.right && world.pass_rect.bottom == r.bottom) {
      return;
    }
    world.pass_laid_out = true;
    world.pass_frame = frame;
    world.pass_rect = r;
    RepositionAllUILayers(r, LayerUIKind::ScreenSpace);
  }
  void OnLayerCopied(CRoomZT*, CLayer* source, CLayer* destination) override {
    if (UILayer* ui = FindUILayerForLayer(source)) ui->room_layer = destination;
  }
  // The UI layer of the room layer's exact name, laid out within the screen area for kind 2, else within the
  // viewport area of the current room's views.
  void OnLayerShown(CLayer* room_layer) override {
    UILayer* layer = FindUILayerByName(room_layer->name);
    if (layer == nullptr) return;
    if (room_layer->ui_kind == LayerUIKind::ScreenSpace) {
      layer->position_layer(ComputeGUILayoutRect(), LayerUIKind::ScreenSpace);
    } else {
      layer->position_layer(ComputeViewLayoutRect(), LayerUIKind::ViewportSpace);
    }
  }
};

}  // namespace
}  // namespace uilayer

using uilayer::UILayer;

void UILayerRoomStartHook(HookRoom) {
  UILayerWorld& world = GetUILayerWorld();
  if (world.room_layers_created) return;
  const tagQXRECT screen = ComputeGUILayoutRect();
  const tagQXRECT view = ComputeViewLayoutRect();
  int32_t order = 1;
  ForEachUILayer([&](UILayer& layer) {
    layer.create_room_layer(order);
    if (layer.draw_kind == 2) {
      layer.position_layer(view, LayerUIKind::ViewportSpace);
    } else {
      layer.position_layer(screen, LayerUIKind::ScreenSpace);
    }
    ++order;
  });
  world.room_layers_created = true;
}

void UILayerShutdownHook() {
  ForEachUILayer([](UILayer& layer) { layer.destroy_room_layer(); });
  CUILayer::Table().DestroyAll();
  UILayerWorld& world = GetUILayerWorld();
  world.creation_counter = 10;
  world.room_layers_created = false;
  world.pass_laid_out = false;
}

UILayer* FindUILayerByName(std::string_view name) {
  UILayer* found = nullptr;
  ForEachUILayer([&](UILayer& layer) {
    if (found == nullptr && layer.name == name) found = &layer;
  });
  return found;
}

UILayer* FindUILayerForLayer(const CLayer* room_layer) {
  UILayer* found = nullptr;
  if (room_layer == nullptr) return nullptr;
  ForEachUILayer([&](UILayer& layer) {
    if (found == nullptr && layer.room_layer == room_layer) found = &layer;
  });
  return found;
}

void RepositionAllUILayers(const tagQXRECT& rect, LayerUIKind space_kind) {
  ForEachUILayer([&](UILayer& layer) { layer.position_layer(rect, space_kind); });
}

tagQXRECT ComputeGUILayoutRect() {
  Matrix44 m, inverse;
  float sx = 1, sy = 1, tx = 0, ty = 0;
  GUITransform_Build(&m, &inverse, &sx, &sy, &tx, &ty);
  int32_t width = 0, height = 0;
  GetBackBufferSize(&width, &height);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  if (sx == 0 || sy == 0) return {0, 0, w, h};
  auto whole = [](float v) { return std::trunc(v); };
  return {whole(std::floor((-w / 2 - tx) / sx)), whole(std::floor((-h / 2 - ty) / sy)),
          whole(std::ceil((w / 2 - tx) / sx)), whole(std::ceil((h / 2 - ty) / sy))};
}

tagQXRECT ComputeViewLayoutRect() {
  RoomViewData data;
  if (!GetCurrentRoomViewData(&data)) return {};
  tagQXRECT rect{0, 0, static_cast<float>(data.room_width), static_cast<float>(data.room_height)};
  if (!data.views_enabled) return rect;
  for (const RoomViewData::View& view : data.views) {
    if (!view.enabled) continue;
    float w = static_cast<float>(view.port_width), h = static_cast<float>(view.port_height);
    if (view.surface_id != -1 && Surface_Exists(view.surface_id)) {
      if (const Surface* surface = Surface_Get(view.surface_id)) {
        w = static_cast<float>(surface->width);
        h = static_cast<float>(surface->height);
      }
    }
    if (view.camera_id != -1) GetCameraViewSize(view.camera_id, &w, &h);
    return {0, 0, w, h};
  }
  return rect;
}

// ---- Set-up

void SetUpUILayers() {
  static constexpr ArchiveRegistration kRows[] = {ResourceChunk<CUILayer>("UILR", CUILayer::LoadFromArchive)};
  RegisterArchiveReaders(kRows);
  HookLists& hooks = GetHookLists();
  if (!hooks.after_loop.Contains(UILayerShutdownHook)) hooks.after_loop.Append(UILayerShutdownHook);
  if (!hooks.room_created.Contains(UILayerRoomStartHook)) hooks.room_created.Append(UILayerRoomStartHook);
  InstallRoomSystem(RoomSystemId::UILayers, std::make_unique<uilayer::UILayerRoomSystem>());
  SetUILayerOwnerLookup([](const CLayer* layer) -> UILayerOwner* { return FindUILayerForLayer(layer); });
}

}  // namespace zt

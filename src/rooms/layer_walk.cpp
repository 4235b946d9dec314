// Inside a draw pass: the draw-event passes over the instances of the visible layers, and the layer walk
// that draws each visible layer's elements under the clip rectangles UI-layer panels give them. Layers run
// from the highest depth to the lowest, so the lowest ends on top.
#include <cmath>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "rooms/camera.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/room_drawing.h"
#include "rooms/room_systems.h"
#include "rooms/room_world.h"

namespace zt {
namespace {

// The draw rectangle the room runtime holds for the pass being drawn.
DrawRect RuntimeDrawRect(CRoomZT* room) {
  // The rectangle is read anew for each hook call, so a change made to the runtime's draw_area
  // during the pass reaches the hooks that follow. A room without a runtime gives a default
  // rectangle.
  const CRoomRuntime* runtime = room != nullptr ? room->Source()->runtime : nullptr;
  if (runtime == nullptr) return DrawRect{};
  return {runtime->draw_area[0], runtime->draw_area[1], runtime->draw_area[2], runtime->draw_area[3]};
}

// A forced depth replaces the layer's own depth for the event passes only; DrawLayer sets the
// layer's depth directly.
float EventPassDepth(const CLayer* layer) {
  const LayerGlobals& g = Layers();
  return g.forced_draw_depth ? g.forced_depth : static_cast<float>(layer->depth);
}

// Deactivation is not tested here, so callers must check that flag themselves before they run the
// event.
bool HasDrawableEvent(const CInstance* instance, int32_t type, int32_t subtype) {
  const uint32_t flags = instance->flags();
  return (flags & kInstanceVisible) != 0 && (flags & kInstanceNotLive) == 0 && instance->object() != nullptr &&
         instance->object()->HasEvent(type, subtype, true);
}

// An object with an instance whose first instance is not marked for removal.
CInstance* FirstUsableInstance(int32_t object_index) {
  // Only the first instance is looked at, so an object whose first instance is marked for removal
  // counts as having none, even if others follow it.
  CObjectZT* object = GetObjectTable().Find(object_index);
  if (object == nullptr || object->own_instances().empty()) return nullptr;
  CInstance* first = object->own_instances().front();
  return (first->flags() & kInstanceMarkedForRemoval) == 0 ? first : nullptr;
}

// Done means the event needs no more work, including when there was nothing to run. FullWalk is
// returned before any hook or event has run, so the caller can start the walk from the beginning
// without running anything twice.
enum class Shortcut { Done, FullWalk };

// Fast path: with no layer script ever run, an event that no object has costs one table read, and one
// that a single instance has touches only that instance's layer.
Shortcut PerformDrawEventShortcut(CRoomZT* room, int32_t type, int32_t subtype) {
  const EventDispatchList& list = GetEventDispatchList(type, subtype);
  if (list.count <= 0) return Shortcut::Done;
  // With several objects, one usable instance is enough to need the full walk, since only the walk
  // puts instances in layer order. If three objects have the event and none has a usable first
  // instance, the pass ends after three lookups.
  if (list.count > 1) {
    for (int32_t i = 0; i < list.count; ++i) {
      if (FirstUsableInstance(list.objects[static_cast<size_t>(i)]) != nullptr) return Shortcut::FullWalk;
    }
    return Shortcut::Done;
  }
  CObjectZT* object = GetObjectTable().Find(list.objects[0]);
  CInstance* instance = FirstUsableInstance(list.objects[0]);
  if (instance == nullptr) return Shortcut::Done;
  // A usable instance was found, so object cannot be null here. Two or more instances may sit on
  // different layers, which again needs the walk.
  if (object->own_instances().size() > 1) return Shortcut::FullWalk;
  CLayer* layer = CLayerManager::GetLayerFromID(room, instance->layer_id);
  if (layer == nullptr || !layer->visible) return Shortcut::Done;
  LayerWalkScope scope;
  RunLayerBeginHooks(RuntimeDrawRect(room), room, layer, type, subtype);
  // The flags are read after the begin hooks, so an instance that a hook deactivates or hides does
  // not run its event. The end hooks still run, to match the begin hooks.
  if ((instance->flags() & kInstanceDeactivated) == 0 && HasDrawableEvent(instance, type, subtype)) {
    SetDrawDepth(EventPassDepth(layer));
    instance->PerformEvent(type, subtype, nullptr);
  }
  RunLayerEndHooks(RuntimeDrawRect(room), room, layer, type, subtype);
  return Shortcut::Done;
}

// The edges are compared exactly and by value, so elements with equal rectangles held in different
// places share one scissor setting and cause no extra batch flush.
bool SameClip(const ElementClipRect& a, const ElementClipRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The scissor goes back to the whole window, with edges turned into a position and a size: {0, 0,
// 1280, 720} gives 0, 0, 1280, 720. With no clip active nothing is flushed.
void ClearClip(LayerWalkState& walk) {
  if (walk.active_clip == nullptr) return;
  const DrawRect& w = walk.window;
  ApplyScissor(static_cast<int32_t>(w[0]), static_cast<int32_t>(w[1]), static_cast<int32_t>(w[2] - w[0]),
               static_cast<int32_t>(w[3] - w[1]));
  walk.active_clip = nullptr;
}

void ApplyElementClip(const CRoomZT* room, const CLayer* layer, const CLayerElement* element, LayerWalkState& walk) {
  const ElementClipRect* clip = element->clip_rect();
  if (clip == nullptr) {
    ClearClip(walk);
    return;
  }
  // The comparison ignores the layer's scale and view matrix. That works because DrawLayer clears
  // the clip after each layer, so a match can only come from the same layer.
  if (walk.active_clip != nullptr && SameClip(*walk.active_clip, *clip)) return;
  float scale_x = 1, scale_y = 1;
  const CCamera* camera = GetCameraManager().GetActiveCamera();
  if (layer->ui_kind != LayerUIKind::Ordinary && layer->ui_kind != LayerUIKind::ScreenSpace && camera != nullptr) {
    // Panel edges are in camera view units here and the scissor is in pixels. With a viewport 1280
    // wide and a view 640 wide the scale is 2, so a left edge of 100 becomes 200. Without a camera
    // the scale stays 1.
    scale_x = walk.viewport.width / camera->GetViewWidth();
    scale_y = walk.viewport.height / camera->GetViewHeight();
  }
  float offset_x = 0, offset_y = 0;
  if (room->enable_views) {
    offset_x = std::trunc(walk.viewport.x);
    offset_y = std::trunc(walk.viewport.y);
  }
  float px = clip->left * scale_x + offset_x, py = clip->top * scale_y + offset_y;
  float width = (clip->right - clip->left) * scale_x, height = (clip->bottom - clip->top) * scale_y;
  const float window_w = walk.window[2], window_h = walk.window[3];
  if (layer->ui_kind == LayerUIKind::ScreenSpace) {
    Matrix44 view;
    GetMatrix(kMatrixView, &view);
    const auto& m = view.m;
    const float half_w = std::trunc(window_w / 2), half_h = std::trunc(window_h / 2);
    // Two opposite corners go through the view matrix and are then shifted by half the window, as
    // the view's origin lies at its centre. With an 800 wide window and a view that only
    // translates by -400, x = 100 gives 100 - 400 + 400 = 100.
    const float x1 = m[0] * px + m[4] * py + m[12] + half_w, y1 = m[1] * px + m[5] * py + m[13] + half_h;
    const float x2 = m[0] * (px + width) + m[4] * (py + height) + m[12] + half_w;
    const float y2 = m[1] * (px + width) + m[5] * (py + height) + m[13] + half_h;
    px = x1;
    py = y1;
    width = x2 - x1;
    height = y2 - y1;
  }
  // The corner is brought inside the window first, because the size limits below are measured from
  // it. In an 800 wide window, a rectangle at 700 with width 200 is cut to width 100.
  px = std::min(std::max(px, 0.0f), window_w);
  py = std::min(std::max(py, 0.0f), window_h);
  if (px + width > window_w) width = window_w - px;
  if (py + height > window_h) height = window_h - py;
  ApplyScissor(static_cast<int32_t>(px), static_cast<int32_t>(py), static_cast<int32_t>(width),
               static_cast<int32_t>(height));
  walk.active_clip = clip;
}

}  // namespace

void ApplyScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Geometry already batched must be drawn under the old rectangle, so the batch is flushed before
  // the scissor changes.
  FlushBatch(false);
  GetRoomDrawBackend().SetScissor(x, y, width, height);
}

void PerformDrawEvent(const DrawRect& rect, int32_t type, int32_t subtype) {
  CRoomZT* room = GetCurrentRoom();
  if (room == nullptr) return;
  // The rectangle is stored before either path runs, since the shortcut and the full walk both
  // read it back through RuntimeDrawRect for their hooks.
  if (CRoomRuntime* runtime = GetCurrentRoomRuntime()) std::copy(rect.begin(), rect.end(), runtime->draw_area);
  if (GetRoomWorld().layer_script_instance == nullptr &&
      PerformDrawEventShortcut(room, type, subtype) == Shortcut::Done) {
    return;
  }
  LayerWalkScope scope;
  LayerCursor layers(room->last_layer);
  while (CLayer* layer = layers.Take()) {
    if (!layer->visible) continue;
    RunLayerBeginHooks(RuntimeDrawRect(room), room, layer, type, subtype);
    SetDrawDepth(EventPassDepth(layer));
    // Active instances lead the element list and deactivated ones close it: the walk stops at the first
    // element that cannot hold an instance to run, unless the layer keeps its own order.
    ElementCursor elements(layer->first_element);
    while (CLayerElement* element = elements.Take()) {
      const bool ordered = layer->HasOrderedElements();
      // Given two active instances, a sprite and a third instance, an unordered layer runs the
      // first two and stops at the sprite; an ordered layer skips the sprite and runs the third as
      // well.
      if (element->kind != LayerElementKind::Instance) {
        if (ordered) continue;
        break;
      }
      CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
      if (instance == nullptr) continue;
      if ((instance->flags() & kInstanceDeactivated) != 0) {
        if (ordered) continue;
        break;
      }
      if (HasDrawableEvent(instance, type, subtype)) instance->PerformEvent(type, subtype, nullptr);
    }
    RunLayerEndHooks(RuntimeDrawRect(room), room, layer, type, subtype);
  }
}

void DrawLayers(const DrawRect& rect, CRoomZT* room) {
  int32_t width = 0, height = 0;
  GetRoomWindowSize(&width, &height);
  // The window size and viewport are taken once for the whole walk, and no clip is active at the
  // start. Clip scaling uses this viewport even after a viewport-space layer has set its own.
  LayerWalkState walk{{0, 0, static_cast<float>(width), static_cast<float>(height)}, nullptr, GetViewport()};
  LayerWalkScope scope;
  std::vector<CLayer*> deferred;
  deferred.reserve(static_cast<size_t>(std::max(room->layer_count, 0)));
  LayerCursor layers(room->last_layer);
  // Ordinary layers are drawn at once and the UI layers kept for later, so these end on top
  // whatever their depth. Screen-space layers are in neither group and are not drawn by this walk.
  while (CLayer* layer = layers.Take()) {
    if (layer->ui_kind == LayerUIKind::Ordinary) {
      DrawLayer(rect, room, layer, walk);
    } else if (layer->ui_kind != LayerUIKind::ScreenSpace) {
      deferred.push_back(layer);
    }
  }
  for (CLayer* layer : deferred) {
    // A layer removed while the others were drawn is unlinked from the map and waits to be freed.
    if (CLayerManager::GetLayerFromID(room, layer->id) == layer) DrawLayer(rect, room, layer, walk);
  }
}

// The viewport is set up before the begin hooks and restored after the end hooks, so both run in
// the same space as the layer's elements. Past the visibility test there must be no early return,
// or the viewport and clip would not be put back.
void DrawLayer(const DrawRect& rect, CRoomZT* room, CLayer* layer, LayerWalkState& walk) {
  if (!layer->visible) return;
  LayerWalkScope scope(false);
  SetDrawDepth(static_cast<float>(layer->depth));
  BeginViewportSpaceLayer(room, layer);
  RunLayerBeginHooks(rect, room, layer, kEventDraw, kDrawNormal);
  ElementCursor elements(layer->first_element);
  while (CLayerElement* element = elements.Take()) {
    if (element->draw_flag != ElementDrawFlag::Drawn) continue;
    ApplyElementClip(room, layer, element, walk);
    // A break inside the switch leaves only the switch, so this flag carries the decision to stop
    // out to the element loop.
    bool end_walk = false;
    switch (element->kind) {
      case LayerElementKind::Background:
        DrawBackgroundElement(room, rect, layer, static_cast<CLayerBackgroundElement*>(element));
        break;
      case LayerElementKind::Instance: {
        auto* instance_element = static_cast<CLayerInstanceElement*>(element);
        const CInstance* instance = instance_element->instance;
        // Deactivated instances close the list of an unordered layer, so the first one ends the
        // drawing. Unlike in PerformDrawEvent, elements of other kinds do not end it.
        if (instance != nullptr && (instance->flags() & kInstanceDeactivated) != 0 && !layer->HasOrderedElements()) {
          end_walk = true;
        } else {
          DrawInstanceElement(room, rect, layer, instance_element);
        }
        break;
      }
      case LayerElementKind::Sprite:
        DrawSpriteElement(rect, layer, static_cast<CLayerSpriteElement*>(element));
        break;
      case LayerElementKind::Tilemap:
        DrawTilemapElement(rect, layer, static_cast<CLayerTilemapElement*>(element), 0, 0, 0);
        break;
      case LayerElementKind::Tile:
        DrawTileElement(room, rect, layer, static_cast<CLayerTileElement*>(element));
        break;
      default:
        element->Draw(rect, layer);
        break;
    }
    if (end_walk) break;
  }
  // The last panel's clip is removed before the end hooks, which would otherwise draw inside it,
  // and before the next layer starts.
  ClearClip(walk);
  RunLayerEndHooks(rect, room, layer, kEventDraw, kDrawNormal);
  EndViewportSpaceLayer(room, layer);
}

// The saved viewport and view live in the shared room draw state, which has one place for each.
// Every call must therefore be paired with EndViewportSpaceLayer before another viewport-space
// layer begins.
void BeginViewportSpaceLayer(CRoomZT* room, CLayer* layer) {
  if (layer->ui_kind != LayerUIKind::ViewportSpace) return;
  RoomDrawState& state = GetRoomDrawState();
  CCameraManager& cameras = GetCameraManager();
  state.saved_viewport = GetViewport();
  CCamera* camera = cameras.GetActiveCamera();
  if (camera != nullptr) {
    camera->Apply();
    state.saved_camera_view = {camera->GetViewX(), camera->GetViewY(), camera->GetViewWidth(), camera->GetViewHeight()};
  }
  if (!room->enable_views) return;
  // The clamp keeps the index inside the views array: a view_current of -1 uses view 0.
  const int32_t slot = std::clamp(room->view_current, 0, kRoomViewCount - 1);
  const RoomView& view = room->views[static_cast<size_t>(slot)];
  const float width = camera != nullptr ? state.saved_camera_view[2] : static_cast<float>(view.port_w);
  const float height = camera != nullptr ? state.saved_camera_view[3] : static_cast<float>(view.port_h);
  SetViewport(std::trunc(static_cast<float>(view.port_x) * state.port_scale_x),
              std::trunc(static_cast<float>(view.port_y) * state.port_scale_y),
              std::trunc(static_cast<float>(view.port_w) * state.port_scale_x),
              std::trunc(static_cast<float>(view.port_h) * state.port_scale_y));
  // The view keeps its size but starts at 0, 0, so the layer does not scroll with the camera.
  if (camera != nullptr) cameras.ApplyViewArea(0, 0, width, height, 0, camera);
}

void EndViewportSpaceLayer(CRoomZT* room, CLayer* layer) {
  if (layer->ui_kind != LayerUIKind::ViewportSpace) return;
  const RoomDrawState& state = GetRoomDrawState();
  // The viewport was changed only with views enabled, so it is restored only then. This comes
  // before the camera's saved view is applied again.
  if (room->enable_views) SetViewportRect(state.saved_viewport);
  CCameraManager& cameras = GetCameraManager();
  if (CCamera* camera = cameras.GetActiveCamera()) {
    const auto& v = state.saved_camera_view;
    cameras.ApplyViewArea(v[0], v[1], std::trunc(v[2]), std::trunc(v[3]), 0, camera);
  }
}

}  // namespace zt

// One frame of a room through DrawRoom on the device library's Null back end (the CPU side alone): a 100 x 75
// tilemap of 16 x 16 tiles, 2,000 sprite elements and 500 instances drawn by their default draw, seen
// through one 640 x 480 view that scrolls by one pixel a frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/runtime.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/texture_table.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "objects/objects.h"
#include "rooms/camera.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/room_drawing.h"
#include "rooms/room_runtime.h"
#include "rooms/rooms.h"
#include "script/vm.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

struct Scene {
  Scene() {
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    GetRenderDevice().headless = true;
    CreateRenderDevice(1, 0);
    CreateRenderSurface(nullptr, {}, kWidth, kHeight, kWidth, kHeight);
    InitScriptVM(0, false, 1);
    InitObjectSystem();
    InitRoomSystem();
    GetRoomDrawServices().window_size = [](int32_t* w, int32_t* h) {
      *w = kWidth;
      *h = kHeight;
    };
    const int32_t page = TextureFactory::CreateTarget(256, 256, true, 0, kTextureFormatRGBA8, -1);
    // One page entry serves the sprite (16 x 16 at (0, 0)) and the tileset (the whole 64 x 64 corner).
    const int16_t sprite_fields[10] = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16};
    const int16_t tileset_fields[10] = {0, 0, 64, 64, 0, 0, 64, 64, 64, 64};
    std::memcpy(sprite_entry, sprite_fields, 20);
    std::memcpy(sprite_entry + 20, &page, 4);
    std::memcpy(tileset_entry, tileset_fields, 20);
    std::memcpy(tileset_entry + 20, &page, 4);

    auto* sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
    sprite->width = sprite->height = 16;
    sprite->frameCount = 1;
    sprite->frames = {sprite_entry};
    auto* tileset = static_cast<CBackgroundZT*>(CBackgroundZT::Create());
    tileset->tileWidth = tileset->tileHeight = 16;
    tileset->columns = 4;
    tileset->tileCount = 16;
    tileset->framesPerTile = 1;
    for (int32_t i = 0; i < 16; ++i) animation.push_back(i);
    tileset->frameData = animation.data();
    tileset->frames = {tileset_entry};

    room = static_cast<CRoomZT*>(CreateRoomResource());
    room->width = 1600;
    room->height = 1200;
    room->enable_views = true;
    RoomView& view = room->views[0];
    view.visible = true;
    view.view_w = view.port_w = kWidth;
    view.view_h = view.port_h = kHeight;
    room->runtime = new CRoomRuntime(room);
    SetCurrentRoom(room);

    CLayer* tiles = CLayerManager::CreateLayer(room, 100);
    cells.resize(100 * 75);
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = 1 + static_cast<uint32_t>(i % 15);
    auto map = NewCLayerTilemapElement();
    map->tileset_index = tileset->index();
    map->width = 100;
    map->height = 75;
    map->tiles = cells.data();
    CLayerManager::AddElement(room, tiles, std::move(map), true);

    CLayer* sprites = CLayerManager::CreateLayer(room, 50);
    for (int32_t i = 0; i < 2000; ++i) {
      auto e = NewCLayerSpriteElement();
      e->sprite_index = sprite->index();
      e->image_speed = 0;
      e->x = static_cast<float>(i % 50) * 32;
      e->y = static_cast<float>(i / 50) * 30;
      CLayerManager::AddElement(room, sprites, std::move(e), true);
    }

    CLayer* instances = CLayerManager::CreateLayer(room, 0);
    CObjectZT* object = GetObjectTable().AppendNew();
    object->SetVisible(true);
    for (int32_t i = 0; i < 500; ++i) {
      CInstance* instance = object->CreateInstance();
      instance->id = 100000 + i;
      CInstance::AddToIdMap(instance);
      instance->InitComponents();
      instance->GetSpriteComponent()->sprite_index = sprite->index();
      instance->SetPosition(static_cast<float>(i % 25) * 64 + 8, static_cast<float>(i / 25) * 60 + 8);
      CLayerManager::AddInstanceToLayer(room, instances, instance, 0);
    }
    RunObjectPostLoadSteps();
    CreateViewCameras(room);
  }

  // The view moves right by a pixel a frame, back to the start at the room's edge.
  void Frame() {
    CCamera* camera = GetCameraManager().GetCamera(room->views[0].camera_id);
    scroll = (scroll + 1) % (room->width - kWidth);
    camera->SetViewX(static_cast<float>(scroll));
    camera->MarkDirty();
    Render_EndFrame();
    Render_BeginNextFrame(false);
    DrawRoom(room);
    FlushBatch(true);
    Render_DeviceTick();
  }

  RuntimeScope scope;
  uint8_t sprite_entry[24] = {};
  uint8_t tileset_entry[24] = {};
  std::vector<int32_t> animation;
  std::vector<uint32_t> cells;
  CRoomZT* room = nullptr;
  int32_t scroll = 0;
};

void BM_DrawRoomNull(benchmark::State& state) {
  Scene scene;
  scene.Frame();
  for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_DrawRoomNull)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt

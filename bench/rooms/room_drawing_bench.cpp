// One frame of a room through DrawRoom: a 100 x 75 tilemap of 16 x 16 tiles, 2,000 sprite elements and 500
// instances drawn by their default draw, seen through one 640 x 480 view that scrolls by one pixel a frame.
// On the device library's Null back end (the CPU side alone), and on Vulkan when ZT_BENCH_VULKAN is set
// (lavapipe under the bench script), where the whole runtime frame runs (application surface, back buffer,
// present target) and one pixel of it is read back, so that the GPU's work is inside the time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/runtime.h"
#include "draw/draw.h"
#include "draw/texture_access.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/surfaces.h"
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

// The page's texel at (x, y), as love/main.lua makes it: opaque, colour from the position.
void PageTexel(int32_t x, int32_t y, uint8_t* rgba) {
  rgba[0] = static_cast<uint8_t>(x);
  rgba[1] = static_cast<uint8_t>(y);
  rgba[2] = static_cast<uint8_t>(255 - x);
  rgba[3] = 255;
}

struct Scene {
  explicit Scene(int32_t backend) {
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    GetRenderDevice().headless = true;
    CreateRenderDevice(backend, 0);
    CreateRenderSurface(nullptr, {}, kWidth, kHeight, kWidth, kHeight);
    InitScriptVM(0, false, 1);
    InitObjectSystem();
    InitRoomSystem();
    // As the runtime's composition does: surfaces draw through the 2D emitters (the application surface
    // reaches the back buffer through them) and push targets through the camera manager.
    InstallSurfaceCameraHooks();
    SurfaceEmitters& emitters = GetSurfaceEmitters();
    emitters.draw_texture_ext = [](int32_t texture, float xorig, float yorig, float x, float y, float xscale,
                                   float yscale, float angle, uint32_t colour, float alpha) {
      const std::optional<DrawTexture> slot = AcquireDrawTexture(texture);
      return slot.has_value() && DrawTextureExt(&*slot, xorig, yorig, x, y, xscale, yscale, angle, colour, alpha);
    };
    // The window is the bench's size, whatever the device's back buffer is.
    class BenchWindow final : public RoomDrawBackend {
     public:
      void WindowSize(int32_t* w, int32_t* h) override {
        *w = kWidth;
        *h = kHeight;
      }
    };
    SetRoomDrawBackendForTest(std::make_unique<BenchWindow>());
    std::vector<uint8_t> pixels(256 * 256 * 4);
    for (int32_t y = 0; y < 256; ++y) {
      for (int32_t x = 0; x < 256; ++x) PageTexel(x, y, &pixels[static_cast<size_t>(y * 256 + x) * 4]);
    }
    const int32_t page = NewRuntimeTextureId();
    TextureFactory::CreateFromPixels(page, 256, 256, pixels.data(), pixels.size(), 0, kTextureFormatRGBA8);
    Texture_Upload(page, false);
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
    // The back buffer to the present target and the submission, as the runtime ends its frames.
    Render_RenderDrawData(false);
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
  Scene scene(1);
  scene.Frame();
  for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_DrawRoomNull)->Unit(benchmark::kMillisecond);

void DrawRoomVulkan(benchmark::State& state, bool quads_only) {
  if (std::getenv("ZT_BENCH_VULKAN") == nullptr) {
    state.SkipWithError("set ZT_BENCH_VULKAN to run on the Vulkan driver");
    return;
  }
  Scene scene(6);
  GetRenderDevice().quad_passes_only = quads_only;
  std::vector<uint8_t> pixels(4);
  // Pipelines are compiled by the driver in the first frames; they are not what is measured.
  for (int i = 0; i < 3; ++i) {
    scene.Frame();
    ReadTexturePixels(kSwapChainTargetId, 1, 1, &pixels);
  }
  for (auto _ : state) {
    scene.Frame();
    // Waits for the GPU to finish the frame.
    ReadTexturePixels(kSwapChainTargetId, 1, 1, &pixels);
  }
  // The presented frame against the page's texels: a frame that drew nothing, or drew the wrong texels,
  // shows here. Tiles, sprites and instances all sample the page at their own offsets, so every pixel must
  // be one of its texels.
  pixels.assign(static_cast<size_t>(kWidth) * kHeight * 4, 0);
  ReadTexturePixels(kSwapChainTargetId, kWidth, kHeight, &pixels);
  int64_t from_page = 0;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    from_page += pixels[i + 3] == 255 && pixels[i] + pixels[i + 2] == 255 && pixels[i + 1] < 64;
  }
  if (const char* dump = std::getenv("ZT_BENCH_DUMP")) {
    if (FILE* f = std::fopen(dump, "wb")) {
      std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
      for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::fwrite(&pixels[i], 1, 3, f);
      std::fclose(f);
    }
  }
  state.counters["page_share"] = static_cast<double>(from_page) / (kWidth * kHeight);
}

// The runtime's frame: the full-window quads that write their texels as they are become texture copies.
void BM_DrawRoomVulkan(benchmark::State& state) { DrawRoomVulkan(state, false); }
BENCHMARK(BM_DrawRoomVulkan)->Unit(benchmark::kMillisecond);

// The same frame with every full-window quad drawn (the device's test switch), for comparison.
void BM_DrawRoomQuadsVulkan(benchmark::State& state) { DrawRoomVulkan(state, true); }
BENCHMARK(BM_DrawRoomQuadsVulkan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt

// A room frame on lavapipe drawn twice, once with the full-window quads the device may replace by texture
// copies (the application surface onto the back buffer, the back buffer onto the present target) and once
// with every quad drawn: the back buffer and the presented image must be equal texel for texel. The room
// scrolls a tilemap, sprite elements and instances drawn by their default draw over a page of noise (with
// alpha), so a copy that shifted, filtered or blended a texel would show.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "core/runtime.h"
#include "draw/draw.h"
#include "draw/texture_access.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/surfaces.h"
#include "gfx/texture_table.h"
#include "gfx/lavapipe_device.h"
#include "gfx_pixel_support.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "objects/objects.h"
#include "rooms/camera.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "room_draw_recorder.h"
#include "rooms/room_drawing.h"
#include "rooms/room_runtime.h"
#include "rooms/rooms.h"
#include "script/vm.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

constexpr int32_t kWidth = 160, kHeight = 120;

// What a case changes before the room is drawn, and what it draws after it, in the window's space.
struct FrameCase {
  const char* name;
  bool point_filter = false;
  bool depth_writes = true;
  // After the room: a white rectangle over the window's left half, depth-tested (equal) at the depth the
  // application surface's quad wrote, so it shows only where that depth is exactly what the quad left.
  bool equal_depth_rectangle = false;
  // Both copies are expected where the state allows them.
  uint32_t copies = 2;
};

class RoomFrameCopies : public test::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    test::OpenLavapipeDevice(kWidth, kHeight, false);
    ApplicationSurface_SetSavedSize(kWidth, kHeight);
    InitScriptVM(0, false, 1);
    InitObjectSystem();
    InitRoomSystem();
    // As the runtime's composition does: surfaces draw through the 2D emitters.
    InstallSurfaceCameraHooks();
    GetSurfaceEmitters().draw_texture_ext = [](int32_t texture, float xorig, float yorig, float x, float y,
                                               float xscale, float yscale, float angle, uint32_t colour,
                                               float alpha) {
      const std::optional<DrawTexture> slot = AcquireDrawTexture(texture);
      return slot.has_value() && DrawTextureExt(&*slot, xorig, yorig, x, y, xscale, yscale, angle, colour, alpha);
    };
    testing_support::RecordRoomDraws().window_size = [](int32_t* w, int32_t* h) {
      *w = kWidth;
      *h = kHeight;
    };
    // A page of noise, alpha included.
    std::mt19937 random(81);
    std::vector<uint8_t> pixels(256 * 256 * 4);
    for (uint8_t& byte : pixels) byte = static_cast<uint8_t>(random());
    const int32_t page = NewRuntimeTextureId();
    TextureFactory::CreateFromPixels(page, 256, 256, pixels.data(), pixels.size(), 0, kTextureFormatRGBA8);
    Texture_Upload(page, false);
    const int16_t sprite_fields[10] = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16};
    const int16_t tileset_fields[10] = {0, 0, 64, 64, 0, 0, 64, 64, 64, 64};
    std::memcpy(sprite_entry_, sprite_fields, 20);
    std::memcpy(sprite_entry_ + 20, &page, 4);
    std::memcpy(tileset_entry_, tileset_fields, 20);
    std::memcpy(tileset_entry_ + 20, &page, 4);

    auto* sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
    sprite->width = sprite->height = 16;
    sprite->frameCount = 1;
    sprite->frames = {sprite_entry_};
    auto* tileset = static_cast<CBackgroundZT*>(CBackgroundZT::Create());
    tileset->tileWidth = tileset->tileHeight = 16;
    tileset->columns = 4;
    tileset->tileCount = 16;
    tileset->framesPerTile = 1;
    for (int32_t i = 0; i < 16; ++i) animation_.push_back(i);
    tileset->frameData = animation_.data();
    tileset->frames = {tileset_entry_};

    room_ = static_cast<CRoomZT*>(CreateRoomResource());
    room_->width = 480;
    room_->height = 360;
    room_->enable_views = true;
    // Each frame starts from the window colour, so that two frames of one scroll are the same frame.
    room_->clear_viewport_background = true;
    RoomView& view = room_->views[0];
    view.visible = true;
    view.view_w = view.port_w = kWidth;
    view.view_h = view.port_h = kHeight;
    room_->runtime = new CRoomRuntime(room_);
    SetCurrentRoom(room_);

    CLayer* tiles = CLayerManager::CreateLayer(room_, 100);
    cells_.resize(30 * 23);
    for (size_t i = 0; i < cells_.size(); ++i) cells_[i] = 1 + static_cast<uint32_t>(i % 15);
    auto map = NewCLayerTilemapElement();
    map->tileset_index = tileset->index();
    map->width = 30;
    map->height = 23;
    map->tiles = cells_.data();
    CLayerManager::AddElement(room_, tiles, std::move(map), true);

    CLayer* sprites = CLayerManager::CreateLayer(room_, 50);
    for (int32_t i = 0; i < 200; ++i) {
      auto e = NewCLayerSpriteElement();
      e->sprite_index = sprite->index();
      e->image_speed = 0;
      e->x = static_cast<float>(i % 20) * 23 + 0.5f;
      e->y = static_cast<float>(i / 20) * 35;
      CLayerManager::AddElement(room_, sprites, std::move(e), true);
    }
    CLayer* instances = CLayerManager::CreateLayer(room_, 0);
    CObjectZT* object = GetObjectTable().AppendNew();
    object->SetVisible(true);
    for (int32_t i = 0; i < 40; ++i) {
      CInstance* instance = object->CreateInstance();
      instance->id = 100000 + i;
      CInstance::AddToIdMap(instance);
      instance->InitComponents();
      instance->GetSpriteComponent()->sprite_index = sprite->index();
      instance->SetPosition(static_cast<float>(i % 8) * 57 + 3, static_cast<float>(i / 8) * 61 + 5);
      CLayerManager::AddInstanceToLayer(room_, instances, instance, 0);
    }
    RunObjectPostLoadSteps();
    CreateViewCameras(room_);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    EXPECT_EQ(GetRenderDevice().uncaptured_errors, 0);
    SetCurrentRoom(nullptr);
    delete room_->runtime;
    room_->runtime = nullptr;
  }

  // One runtime frame with the view at x = scroll; the back buffer and the presented image, read back.
  void Frame(const FrameCase& c, int32_t scroll, std::vector<uint8_t>* back, std::vector<uint8_t>* shown) {
    CCamera* camera = GetCameraManager().GetCamera(room_->views[0].camera_id);
    camera->SetViewX(static_cast<float>(scroll));
    camera->MarkDirty();
    Render_EndFrame();
    Render_BeginNextFrame(false);
    SetSamplerMagFilter(0, c.point_filter ? 0 : 1);
    SetSamplerMinFilter(0, c.point_filter ? 0 : 1);
    SetZWriteEnable(c.depth_writes);
    DrawRoom(room_);
    if (c.equal_depth_rectangle) {
      // The matrices are those the application surface was drawn with; so is the draw depth.
      SetZTestEnable(true);
      SetZFunc(3);
      EmitQuad(-1, 0, 0, kWidth / 2, kHeight, 0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
      FlushBatch(false);
      SetZTestEnable(false);
    }
    Render_RenderDrawData(false);
    Render_DeviceTick();
    ASSERT_TRUE(ReadTexturePixels(kBackBufferId, kWidth, kHeight, back));
    ASSERT_TRUE(ReadTexturePixels(kSwapChainTargetId, kWidth, kHeight, shown));
  }

  RuntimeScope scope_;
  uint8_t sprite_entry_[24] = {};
  uint8_t tileset_entry_[24] = {};
  std::vector<int32_t> animation_;
  std::vector<uint32_t> cells_;
  CRoomZT* room_ = nullptr;
};

size_t DifferentTexels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t different = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) different += std::memcmp(&a[i], &b[i], 4) != 0;
  return different + (a.size() != b.size() ? 1 : 0);
}

TEST_F(RoomFrameCopies, CopiedFramesEqualDrawnOnesTexelForTexel) {
  const FrameCase cases[] = {
      {"linear filtering, depth writes on"},
      {"point filtering", true},
      {"depth writes off", false, false},
      {"a depth-tested rectangle at the quad's depth", false, true, true},
  };
  RenderDevice& d = GetRenderDevice();
  // The first frames compile the pipelines and make the application surface.
  std::vector<uint8_t> back, shown;
  Frame(cases[0], 0, &back, &shown);
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t scroll : {7, 150}) {
      std::vector<uint8_t> copied_back, copied_shown, drawn_back, drawn_shown;
      d.quad_passes_only = false;
      const uint32_t before = d.quad_copies;
      Frame(c, scroll, &copied_back, &copied_shown);
      EXPECT_EQ(d.quad_copies - before, c.copies);
      d.quad_passes_only = true;
      Frame(c, scroll, &drawn_back, &drawn_shown);
      EXPECT_EQ(d.quad_copies - before, c.copies) << "the switch draws every quad";
      EXPECT_EQ(DifferentTexels(copied_back, drawn_back), 0u) << "back buffer, scroll " << scroll;
      EXPECT_EQ(DifferentTexels(copied_shown, drawn_shown), 0u) << "presented image, scroll " << scroll;
      EXPECT_EQ(DifferentTexels(drawn_back, drawn_shown), 0u) << "the present shows the back buffer";
      if (c.equal_depth_rectangle) {
        // The rectangle passed its test where the quad's depth lay: the left half is white.
        size_t white = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
          for (int32_t x = 0; x < kWidth / 2; ++x) {
            uint32_t word;
            std::memcpy(&word, &drawn_back[static_cast<size_t>(y * kWidth + x) * 4], 4);
            white += word == 0xFFFFFFFF;
          }
        }
        EXPECT_EQ(white, static_cast<size_t>(kWidth / 2 * kHeight));
      }
    }
  }
  d.quad_passes_only = false;
}

// A background layer of one colour under the room. Opaque, its whole-window quad becomes the clear that the
// application surface's pass starts from; half transparent, it is drawn and blends over the window colour.
// Either way the frame equals the one with the quad drawn, with the room's other layers drawn over it and
// with them hidden; hidden, the frame touches its targets only with clears and the two copies.
TEST_F(RoomFrameCopies, AnOpaqueBackgroundColourIsAClearAndTheFrameIsTheSame) {
  CLayer* back = CLayerManager::CreateLayer(room_, 200);
  auto element = NewCLayerBackgroundElement();
  element->settings = std::make_unique<BackgroundSettings>();
  BackgroundSettings* background = element->settings.get();
  background->visible = 1;
  background->sprite_index = -1;
  background->blend_colour = 0x2070C0;
  CLayerManager::AddElement(room_, back, std::move(element), true);
  RenderDevice& d = GetRenderDevice();
  std::vector<uint8_t> back_pixels, shown;
  Frame({"warm-up"}, 0, &back_pixels, &shown);
  const struct {
    const char* name;
    float alpha;
    bool others_visible;
    uint32_t clears;
  } cases[] = {
      {"opaque, under the room", 1.0f, true, 1},
      {"opaque, alone", 1.0f, false, 1},
      {"half transparent, under the room", 0.5f, true, 0},
      {"half transparent, alone", 0.5f, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    background->blend_alpha = c.alpha;
    for (CLayer* layer = room_->first_layer; layer != nullptr; layer = layer->next) {
      if (layer != back) layer->visible = c.others_visible;
    }
    std::vector<uint8_t> cleared_back, cleared_shown, drawn_back, drawn_shown;
    d.quad_passes_only = false;
    const uint32_t clears = d.quad_clears, begun = d.passes_begun, clear_only = d.clear_only_passes;
    Frame({"copies"}, 20, &cleared_back, &cleared_shown);
    EXPECT_EQ(d.quad_clears - clears, c.clears);
    if (!c.others_visible && c.clears == 1) {
      // No pass draws anything. The surface's clear to the background colour as it stops being the target,
      // and the back buffer's depth and stencil clear, pending after the copy took the place of its colour
      // part, which the read-back lands first; the back buffer's own clear waited while the surface was
      // the target.
      EXPECT_EQ(d.passes_begun - begun, 0u);
      EXPECT_EQ(d.clear_only_passes - clear_only, 2u);
    }
    d.quad_passes_only = true;
    Frame({"quads"}, 20, &drawn_back, &drawn_shown);
    EXPECT_EQ(d.quad_clears - clears, c.clears) << "the switch draws every quad";
    EXPECT_EQ(DifferentTexels(cleared_back, drawn_back), 0u);
    EXPECT_EQ(DifferentTexels(cleared_shown, drawn_shown), 0u);
    if (!c.others_visible) {
      // The background's colour alone, opaque or blended over the window colour.
      uint32_t word;
      std::memcpy(&word, &drawn_back[static_cast<size_t>(kWidth * kHeight / 2) * 4], 4);
      if (c.alpha == 1.0f) {
        EXPECT_EQ(word & 0xFFFFFF, 0x2070C0u);
      } else {
        EXPECT_NE(word & 0xFFFFFF, 0x2070C0u);
      }
    }
  }
  d.quad_passes_only = false;
}

}  // namespace
}  // namespace zt

// Sprite drawing tests on the recording device: sprites in the sprite table whose frames are page entries
// on one 256 x 128 page, drawn through a 640 x 480 view.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "draw/batch_recorder.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "sprites/sprites.h"

namespace zt::testing {

// A page entry's 24 bytes: region on the page, crop offset and size, uncropped size; the page id is filled
// in when the sprite is made.
inline std::array<uint8_t, 24> Entry(int16_t x, int16_t y, int16_t w, int16_t h, int16_t x_offset, int16_t y_offset,
                                     int16_t crop_w, int16_t crop_h, int16_t full_w, int16_t full_h) {
  std::array<uint8_t, 24> bytes{};
  const int16_t fields[10] = {x, y, w, h, x_offset, y_offset, crop_w, crop_h, full_w, full_h};
  for (int i = 0; i < 10; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(fields[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>((fields[i] >> 8) & 0xFF);
  }
  return bytes;
}

class SpriteBatchTest : public BatchTest {
 protected:
  SpriteBatchTest() {
    page_ = TextureFactory::CreateTarget(256, 128, true, 0, kTextureFormatRGBA8, -1);
    SetOrthoView(0, 0, 640, 480, 0);
  }
  void TearDown() override {
    // The sprites release their nine-slice settings while the runtime can still delete them.
    CSpriteZT::Table().DestroyAll();
    ProcessDeferredInstanceDeletes();
    BatchTest::TearDown();
  }

  // A bitmap sprite in the sprite table with one frame per entry, all on the test page.
  CSpriteZT& AddSprite(const std::string& name, int32_t width, int32_t height,
                       const std::vector<std::array<uint8_t, 24>>& entries) {
    auto* sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
    sprite->SetName(name);
    sprite->width = width;
    sprite->height = height;
    sprite->frameCount = static_cast<int32_t>(entries.size());
    for (std::array<uint8_t, 24> bytes : entries) {
      const uint32_t id = static_cast<uint32_t>(page_);
      for (int i = 0; i < 4; ++i) bytes[20 + i] = static_cast<uint8_t>(id >> (8 * i));
      sprite->frames.push_back(entries_.emplace_back(bytes).data());
    }
    return *sprite;
  }

  int32_t page_ = -1;
  std::deque<std::array<uint8_t, 24>> entries_;
};

}  // namespace zt::testing

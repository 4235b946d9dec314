// Fuzzes the vector block reader and vector drawing: the first byte of an input chooses the sprite's frame
// table size (bits 0-1), its per-pixel collision check (bit 2) and the anti-aliasing fringes (bit 3); the rest
// is the block. A block the reader accepts is drawn, every frame, on the recording device, so an index the
// reader let through that lies outside its vertices shows up under the sanitizers. The seeds are blocks
// tests/sprites/make_vector_block.py writes (tests/sprites/fuzz/corpus).
//
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF -DZT_FETCH_LAVAPIPE=OFF
//   cmake --build build/fuzz --target vector_block_fuzz
//   mkdir -p /tmp/vector_corpus && build/fuzz/tests/sprites/vector_block_fuzz -max_total_time=600
//         -rss_limit_mb=2048 /tmp/vector_corpus tests/sprites/fuzz/corpus
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/log.h"
#include "core/runtime.h"
#include "draw/draw.h"
#include "gfx/fake_webgpu.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "sprites/sprites.h"
#include "sprites/vector_sprite.h"

namespace {

struct Harness {
  Harness() {
    zt::testing_gfx::StartFakeHeadlessDevice(fake);
    zt::MakeBuiltinTextures();
    zt::SetOrthoView(0, 0, 640, 480, 0);
  }
  zt::testing_gfx::FakeWebGpu fake;
  zt::RuntimeScope scope;
};

Harness* harness = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Refused blocks and undecodable bitmaps are the normal case here; their log lines would only slow the run.
  zt::log::GetDefaultLogger()->set_threshold(1);
  harness = new Harness;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  zt::CSpriteZT sprite;
  sprite.spriteType = 1;
  sprite.colCheck = (options & 4) != 0 ? 1 : 0;
  sprite.frames.assign(options & 3, nullptr);
  zt::SWFLoadError error;
  if (zt::LoadVectorSprite(sprite, std::span<const uint8_t>(data + 1, size - 1), &error)) {
    zt::SetSwfAntiAliasEnabled((options & 8) != 0);
    zt::Render_EndFrame();
    zt::Render_BeginNextFrame(false);
    for (int32_t k = 0; k < sprite.frameCount && k < 8; ++k) {
      sprite.swfData->DrawFrame(k, 1, 2, 100, 50, 1.5f, 0.5f, 30, 0xFFFFFF, 1);
    }
    zt::FlushBatch(false);
    zt::Render_EndFrame();
  } else if (error.offset < 0 || error.offset > static_cast<int64_t>(size)) {
    std::abort();  // the damage lies inside the block
  }
  harness->fake.calls.clear();
  return 0;
}

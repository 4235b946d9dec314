// Sequence sprites on a recording WebGPU table with the systems' own drawing calls: the sprites of several
// nodes and sequences, each under its own world matrix, reach the device as one draw at the places those
// matrices give, and the world matrix is left as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime.h"
#include "gfx/fake_webgpu.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "script/registry.h"
#include "script/vm.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/playback.h"
#include "sequences/runtime/sequence_drawing.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/sequences.h"
#include "track_builders.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

using testing::AddKeyframe;
using testing::Param;

class SequenceBatchTest : public ::testing::Test {
 protected:
  SequenceBatchTest() {
    testing_gfx::StartFakeHeadlessDevice(fake_);
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kSequenceBuiltinsFamily);
    RegisterBuiltinFamily(kSequenceLateBuiltinsFamily);
    RegisterBuiltinFamily(kSequencePrototypesFamily);
    std::vector<uint8_t> pixels(16 * 16 * 4, 0xFF);
    const int32_t page = NewRuntimeTextureId();
    TextureFactory::CreateFromPixels(page, 16, 16, pixels.data(), pixels.size(), 0, kTextureFormatRGBA8);
    Texture_Upload(page, false);
    // An 8 x 8 frame at the page's corner.
    const int16_t fields[10] = {0, 0, 8, 8, 0, 0, 8, 8, 8, 8};
    std::memcpy(entry_, fields, 20);
    std::memcpy(entry_ + 20, &page, 4);
    CSpriteZT* sprite = NewSpriteResource();
    sprite->width = sprite->height = 8;
    sprite->frameCount = 1;
    sprite->frames = {entry_};
    sprite_ = sprite->index();
    sequence_ = NewSequenceResource();
    sequence_->loopmode = kPlayLoop;
    sequence_->length = 10;
    sequence_->playbackSpeed = 1;
    sequence_->playbackSpeedType = ImageSpeedType::PerGameFrame;
  }

  // A graphic track of the sprite at a fixed position, turned by `rotation` degrees.
  void Graphic(float x, float y, float rotation) {
    auto* track = new CSequenceGraphicTrack();
    auto* key = new CGraphicTrackKey(nullptr);
    key->spriteIndex = sprite_;
    AddKeyframe(track, 0, 11, key);
    Param(track, "position", {x, y});
    Param(track, "rotation", {rotation});
    sequence_->AddTrack(track);
  }

  // Evaluates and draws one instance under `place`, as a layer element does.
  void Draw(const Matrix44& place) {
    CSequenceInstance* instance = CreateSequenceInstance();
    instance->state.sequence_index = sequence_->index();
    instance->state.started = true;
    EvalStackPush on_stack(sequence_);
    ApplyInstanceTracks(nullptr, sequence_, instance, place);
    SetMatrix(kMatrixWorld, &place);
    DrawSequenceInstance(nullptr, nullptr, instance, sequence_);
  }

  std::vector<DefaultVertex> DrawnVertices() {
    std::vector<DefaultVertex> out;
    for (const std::string& line : fake_.Calls("SetVertexBuffer")) {
      unsigned slot = 0;
      unsigned long long handle = 0, offset = 0, size = 0;
      std::sscanf(line.c_str(), "SetVertexBuffer %u %llx %llu %llu", &slot, &handle, &offset, &size);
      const size_t at = out.size();
      out.resize(at + size / sizeof(DefaultVertex));
      std::memcpy(out.data() + at, fake_.Bytes(handle).data() + offset, size);
    }
    return out;
  }

  testing_gfx::FakeWebGpu fake_;
  RuntimeScope scope_;
  uint8_t entry_[24] = {};
  int32_t sprite_ = -1;
  CSequence* sequence_ = nullptr;
};

TEST_F(SequenceBatchTest, NodesAndSequencesUnderTheirOwnMatricesShareOneDraw) {
  Graphic(0, 0, 0);
  Graphic(20, 0, 0);
  Graphic(0, 20, 90);
  Render_EndFrame();
  Render_BeginNextFrame(false);
  SetOrthoView(0, 0, 800, 600, 0);
  const Matrix44 identity;
  SetMatrix(kMatrixWorld, &identity);
  fake_.calls.clear();
  Draw(TranslationMatrix(100, 50));
  Draw(TranslationMatrix(300, 50));
  EXPECT_EQ(GetTransformMatrices().m[kMatrixWorld].m, TranslationMatrix(300, 50).m) << "the element's world is back";
  SetMatrix(kMatrixWorld, &identity);
  // The submission records the copies that fill the vertex buffer.
  FlushBatch(true);

  EXPECT_EQ(fake_.Calls("Draw"), std::vector<std::string>{"Draw 36 1 0 0"});
  const std::vector<DefaultVertex> v = DrawnVertices();
  ASSERT_EQ(v.size(), 36u);
  // The tracks draw last first. Each quad's first corner is the sprite's top-left: the node's position moved
  // by the element; the turned sprite's second corner (8, 0) goes a quarter counter-clockwise, to (0, -8)
  // from its top-left, the others' to (8, 0).
  const std::pair<float, float> top_left[6] = {{100, 70}, {120, 50}, {100, 50}, {300, 70}, {320, 50}, {300, 50}};
  for (int q = 0; q < 6; ++q) {
    EXPECT_NEAR(v[6 * q].x, top_left[q].first, 1e-3) << q;
    EXPECT_NEAR(v[6 * q].y, top_left[q].second, 1e-3) << q;
    const bool turned = q % 3 == 0;
    EXPECT_NEAR(v[6 * q + 1].x, top_left[q].first + (turned ? 0 : 8), 1e-3) << q;
    EXPECT_NEAR(v[6 * q + 1].y, top_left[q].second - (turned ? 8 : 0), 1e-3) << q;
  }
}

}  // namespace
}  // namespace zt

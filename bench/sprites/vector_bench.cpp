// One frame of 100 instances of a vector sprite whose shape is a 3,000-triangle mesh (a 51 x 31 vertex grid)
// with an anti-aliasing fringe along its outline, drawn with the fringes on through DrawExt, the batcher, the
// commit and the submission on the device library's Null back end: the CPU side of vector drawing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/runtime.h"
#include "draw/draw.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "sprites/sprites.h"
#include "sprites/vector_sprite.h"

namespace zt {
namespace {

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr int32_t kColumns = 50, kRows = 30;  // quads: 1,500, two triangles each
constexpr int32_t kInstances = 100;

// The mesh: 60 x 40 pixels in twips, solid, with outward offsets on the outline's vertices.
std::shared_ptr<SWFData> MakeShape(CSpriteZT& sprite) {
  auto data = std::make_shared<SWFData>(&sprite, true);
  auto item = std::make_unique<SWFItem>();
  item->kind = kSWFItemShape;
  // The references from each emplace_back stay valid because every one of these vectors receives a
  // single element, so nothing reallocates under them.
  SWFSubshape& sub = item->subshapes.emplace_back();
  SWFFill& fill = sub.fills.emplace_back();
  fill.kind = kSWFFillSolid;
  fill.colour = 0xFF3080F0;
  SWFTriangleSet& set = sub.sets.emplace_back();
  set.fillStyle = 0;
  // Row-major numbering with a stride of kColumns + 1 vertices: (50, 30) gives 30 * 51 + 50 =
  // 1580. A larger mesh must keep its last index within 65,535, or the cast wraps.
  const auto index = [](int32_t x, int32_t y) { return static_cast<uint16_t>(y * (kColumns + 1) + x); };
  for (int32_t y = 0; y <= kRows; ++y) {
    for (int32_t x = 0; x <= kColumns; ++x) {
      set.fillVerts.push_back(static_cast<float>(x) * 24.0f);
      set.fillVerts.push_back(static_cast<float>(y) * 26.0f);
      // A corner gets an offset on both axes, (-1, -1) at the top left, while inner vertices keep
      // (0, 0) and so have no outward direction.
      set.fillAAOffsets.push_back(x == 0 ? -1.0f : x == kColumns ? 1.0f : 0.0f);
      set.fillAAOffsets.push_back(y == 0 ? -1.0f : y == kRows ? 1.0f : 0.0f);
    }
  }
  for (int32_t y = 0; y < kRows; ++y) {
    for (int32_t x = 0; x < kColumns; ++x) {
      // Both triangles share the diagonal from (x, y) to (x + 1, y + 1) and wind the same way.
      set.fillTris.insert(set.fillTris.end(), {index(x, y), index(x + 1, y), index(x + 1, y + 1)});
      set.fillTris.insert(set.fillTris.end(), {index(x, y), index(x + 1, y + 1), index(x, y + 1)});
    }
  }
  // Top edges run rightwards, right edges down, bottom edges leftwards and left edges up, so all
  // 160 segments go round the outline in one direction.
  for (int32_t x = 0; x < kColumns; ++x) {
    set.fillAAEdges.insert(set.fillAAEdges.end(), {index(x, 0), index(x + 1, 0)});
    set.fillAAEdges.insert(set.fillAAEdges.end(), {index(x + 1, kRows), index(x, kRows)});
  }
  for (int32_t y = 0; y < kRows; ++y) {
    set.fillAAEdges.insert(set.fillAAEdges.end(), {index(kColumns, y), index(kColumns, y + 1)});
    set.fillAAEdges.insert(set.fillAAEdges.end(), {index(0, y + 1), index(0, y)});
  }
  data->items.push_back(std::move(item));
  data->timeline = std::make_unique<SWFTimeline>();
  SWFDisplayObject& object = data->timeline->frames.emplace_back().objects.emplace_back();
  object.type = 1;
  object.itemIndex = 0;
  object.depth = 1;
  return data;
}

struct Device {
  Device() {
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    GetRenderDevice().headless = true;
    CreateRenderDevice(1, 0);
    CreateRenderSurface(nullptr, {}, kWidth, kHeight, kWidth, kHeight);
    MakeBuiltinTextures();
    sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
    sprite->spriteType = 1;
    sprite->frameCount = 1;
    sprite->swfData = MakeShape(*sprite);
    SetSwfAntiAliasEnabled(true);
  }
  // Members are constructed before the constructor's body, so the runtime scope is already there
  // when the body sets up the device and the sprite.
  RuntimeScope scope;
  CSpriteZT* sprite = nullptr;
};

void Frame(CSpriteZT& sprite) {
  // Ends the frame left open by the previous call; this call's own frame is likewise ended by the
  // next one.
  Render_EndFrame();
  Render_BeginNextFrame(false);
  const Matrix44 identity;
  SetMatrix(kMatrixWorld, &identity);
  SetOrthoView(0, 0, kWidth, kHeight, 0);
  SetViewport(0, 0, kWidth, kHeight);
  for (int32_t i = 0; i < kInstances; ++i) {
    // Ten instances to a row: i = 37 lands at x = 7 * 75 + 20 = 545, y = 3 * 55 + 20 = 185, turned
    // by 259 degrees.
    sprite.DrawExt(0, static_cast<float>(i % 10) * 75.0f + 20, static_cast<float>(i / 10) * 55.0f + 20, 1, 1,
                   static_cast<float>(i * 7 % 360), 0xFFFFFF, 1);
  }
  FlushBatch(true);
  Render_DeviceTick();
}

void BM_VectorFrameNull(benchmark::State& state) {
  Device device;
  // One untimed frame first, which keeps first-use work out of the measurement.
  Frame(*device.sprite);
  for (auto _ : state) Frame(*device.sprite);
  // Worked out from the constants, not measured: 3,000 fill triangles plus two for each of 160
  // outline edges, times 100 instances, is 332,000.
  state.counters["triangles"] = static_cast<double>(kInstances) * (2 * kColumns * kRows + 2 * 2 * (kColumns + kRows));
}
BENCHMARK(BM_VectorFrameNull)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt

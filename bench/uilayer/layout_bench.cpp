// A screen-space UI layer of 300 panels (a wrapping row of 20 x 10 leaves under one panel) laid out each frame,
// as the draw pass asks before each of a room's 20 layers: the layout runs once per frame and rectangle, the
// other 19 calls find it done. The peer is yoga-layout's calculateLayout of the same tree with every leaf
// marked dirty each frame (node/layout.mjs, compare_node.sh), as the layer's layout marks its leaf panels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/runtime.h"
#include "rooms/room_system.h"
#include "script/vm.h"
#include "uilayer/ui_layer_resource.h"
#include "uilayer/uilayer.h"
#include "uilayer/uilayer_world.h"

namespace zt {
namespace {

constexpr int kPanels = 300;
constexpr int kRoomLayers = 20;
constexpr int kFrames = 1000;

UILayerWord I(int32_t v) { return {UILayerWord::Kind::Int, v, 0, {}}; }
UILayerWord F(float v) { return {UILayerWord::Kind::Float, 0, v, {}}; }
UILayerWord S(std::string v) { return {UILayerWord::Kind::String, 0, 0, std::move(v)}; }

// alignItems, flexDirection, flexWrap, alignContent, gaps, four padding pairs, justify, direction.
void Container(std::vector<UILayerWord>& b, int32_t direction, int32_t wrap) {
  for (UILayerWord w : {I(1), I(direction), I(wrap), I(1), F(2), F(2)}) b.push_back(w);
  for (int i = 0; i < 4; ++i) {
    b.push_back(F(0));
    b.push_back(I(0));
  }
  b.push_back(I(0));
  b.push_back(I(1));
}

UILayerNodeDescription Panel(float width, float height, std::vector<UILayerNodeDescription> children,
                             int32_t direction, int32_t wrap) {
  UILayerNodeDescription p;
  p.type = 1;
  p.children = std::move(children);
  p.block.push_back(S("panel"));
  const float sizes[2] = {width, height};
  for (int i = 0; i < 10; ++i) {
    const bool sized = i < 2 && sizes[i] > 0;
    p.block.push_back(F(sized ? sizes[i] : 0));
    p.block.push_back(I(sized ? 1 : 0));
  }
  p.block.push_back(I(0));  // clip
  p.block.push_back(I(1));  // relative
  p.block.push_back(I(0));  // align self auto
  for (int i = 0; i < 4; ++i) {
    p.block.push_back(F(0));
    p.block.push_back(I(0));
  }
  p.block.push_back(F(0));
  p.block.push_back(F(1));
  Container(p.block, direction, wrap);
  return p;
}

// The layer read back from an archive written with the chunk writer.
CUILayer* MakeLayer(const std::string& path) {
  std::vector<UILayerNodeDescription> leaves;
  for (int i = 0; i < kPanels - 1; ++i) leaves.push_back(Panel(20, 10, {}, 0, 0));
  UILayerEntryDescription entry;
  entry.name = "hud";
  entry.data.type = 0;
  entry.data.children.push_back(Panel(600, 0, std::move(leaves), 2, 1));
  for (UILayerWord w : {S("hud"), I(1), I(1)}) entry.data.block.push_back(w);
  Container(entry.data.block, 0, 0);
  {
    WAD wad(path, false);
    WriteUILayers(wad, std::span<const UILayerEntryDescription>(&entry, 1));
    wad.WriteStringTable();
    wad.Finish();
  }
  std::ifstream in(path, std::ios::binary);
  static std::vector<uint8_t> bytes;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  WadChunkWalker walker(WadImage({bytes.data(), bytes.size()}));
  WadChunk chunk;
  int64_t payload = -1;
  while (walker.Next(&chunk)) {
    if (chunk.id == WadChunkId("UILR")) payload = chunk.payload;
  }
  static std::unique_ptr<WADFile> wad;
  wad = std::make_unique<WADFile>(0, path, std::span<const uint8_t>(bytes.data(), bytes.size()), nullptr);
  auto* resource = static_cast<CUILayer*>(CUILayer::Create());
  int32_t record = 0;
  std::memcpy(&record, bytes.data() + payload + 4, 4);
  CUILayer::LoadFromArchive(*wad, record, resource);
  return resource;
}

void BM_LayoutBeforeRoomLayers(benchmark::State& state) {
  RuntimeScope scope;
  InitScriptVM(1, false, 1);  // the name table, which panel names are interned in
  SetUpUILayers();
  const std::string path = "/tmp/uilayer_bench_" + std::to_string(::getpid()) + ".wad";
  CUILayer* resource = MakeLayer(path);
  std::remove(path.c_str());
  RoomSystem& ui = GetRoomSystem(RoomSystemId::UILayers);
  const DrawRect rect{0, 0, 640, 480};
  for (auto _ : state) {
    for (int frame = 0; frame < kFrames; ++frame) {
      GetUILayerWorld().pass_laid_out = false;  // a new frame
      for (int layer = 0; layer < kRoomLayers; ++layer) ui.OnLayerBegin(rect, nullptr, nullptr, 8, 64);
    }
  }
  state.counters["frames"] = kFrames;
  state.counters["panels"] = kPanels;
  state.counters["last_panel_top"] =
      YGNodeLayoutGetTop(YGNodeGetChild(YGNodeGetChild(resource->layer->node, 0), kPanels - 2));
  UILayerShutdownHook();
  ShutdownScriptVM(true);
}
BENCHMARK(BM_LayoutBeforeRoomLayers)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace zt

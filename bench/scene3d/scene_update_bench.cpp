// One frame of a scene: `SceneGraph::Update(1/60)` on 10,001 nodes (a root over 1,000 chains ten deep) with
// one looping clip that turns the head of every chain (1,000 linear rotation channels, three keys each), so
// every world matrix is rebuilt each frame. The peer, scene_update_peer.js, runs the same hierarchy and clip
// through an animation mixer's update and a world-matrix update under node.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime.h"
#include "scene3d/scene3d.h"

namespace zt {
namespace {

constexpr int kChains = 1000;
constexpr int kDepth = 10;

void BM_SceneUpdateAnimated(benchmark::State& state) {
  RuntimeScope runtime;
  SceneGraph g(kChains * kDepth + 1);
  const NodeHandle root = g.CreateNode("root");
  std::vector<NodeHandle> heads;
  for (int c = 0; c < kChains; ++c) {
    NodeHandle parent = root;
    for (int d = 0; d < kDepth; ++d) {
      const NodeHandle node = g.CreateNode("n" + std::to_string(c) + "_" + std::to_string(d));
      g.SetLocalPosition(node, {0.0f, 1.0f, 0.0f});
      g.SetParent(parent, node);
      if (d == 0) heads.push_back(node);
      parent = node;
    }
  }
  const uint32_t clip_value = GetAnimationPool().Acquire();
  Animation& clip = GetAnimationPool().RecordByIndex(clip_value);
  clip.name = "sway";
  clip.duration = 2.0f;
  const float times[] = {0.0f, 1.0f, 2.0f};
  const float s = std::sin(0.25f), k = std::cos(0.25f);
  const std::array<float, 4> turns[] = {{0, 0, -s, k}, {0, 0, s, k}, {0, 0, -s, k}};
  for (const NodeHandle head : heads) {
    clip.AddChannel(head.index(), ChannelPath::Rotation, ChannelInterpolation::Linear, times, turns);
  }
  AnimationComponent player;
  player.animation = AnimationHandle(clip_value);
  player.duration = clip.duration;
  for (uint32_t i = 0; i < g.GetSlotCount(); ++i) player.channelBindings.push_back(g.GetNodeAt(i));
  player.loop = 1;
  player.playing = 1;
  g.AddComponent(root, std::move(player));
  GetAnimationPool().Release(clip_value);  // the player's handle keeps the clip
  g.Update(0.0f);

  for (auto _ : state) {
    g.Update(1.0f / 60.0f);
    benchmark::DoNotOptimize(g.GetWorldMatrix(heads.back()));
  }
  state.SetItemsProcessed(state.iterations() * (kChains * kDepth + 1));
}
BENCHMARK(BM_SceneUpdateAnimated);

}  // namespace
}  // namespace zt

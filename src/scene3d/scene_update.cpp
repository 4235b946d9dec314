// The scene graph's frame: animation records advanced and sampled onto their nodes, world matrices, and the
// joint matrices of skinned meshes whose node or joints moved.
#include <cmath>
#include <cstdint>

#include "scene3d/components.h"
#include "scene3d/scene3d.h"
#include "scene3d/scene_graph.h"

namespace zt {

// Moves the graph on by one frame, each stage reading what the one before it left. Animation
// writes local transforms and raises flags in `local_dirty_` and `world_dirty_`, the world
// matrices are brought up to date next, and the skins then look up their node and joints in
// `world_dirty_`. Those flags are therefore cleared after the skins have run. With a dt of zero or
// less no animation advances, yet matrices and skins are still processed.
void SceneGraph::Update(float dt) {
  ProcessPendingDestroys();
  RebuildTraversalOrder();
  if (dt > 0) UpdateAnimations(dt);
  UpdateWorldMatrices();
  UpdateSkins();
  std::fill(world_dirty_.begin(), world_dirty_.end(), uint8_t{0});
  any_local_dirty_ = 0;
}

void SceneGraph::UpdateAnimations(float dt) {
  TypedRegistry<AnimationComponent>* players = FindRegistry<AnimationComponent>();
  if (players == nullptr) return;
  ResourcePool<Animation>& clips = GetAnimationPool();
  // Sampling writes transforms only: the records stay where they are.
  for (AnimationComponent& player : players->Dense()) {
    if (player.enabled != 1 || player.playing != 1 || player.animation.is_null()) continue;
    const Animation* clip = clips.Resolve(player.animation.value());
    if (clip == nullptr) continue;
    // With loop on and a duration of 2, time 1.5 and a step of 0.75 give 2.25, which wraps to
    // 0.25. Running backwards, 0.25 and a step of -0.5 give -0.25; fmod keeps the sign, so the
    // duration is added: 1.75.
    float time = player.time + player.speed * dt;
    if (player.loop == 1) {
      if (player.duration > 0.0f) {
        time = std::fmod(time, player.duration);
        if (time < 0.0f) time += player.duration;
        if (time >= player.duration) time = 0.0f;  // a tiny negative remainder rounds up to the duration
      }
    } else {
      if (time > player.duration) time = player.duration;
      // Reaching the end stops the record, but the clamped time is still sampled below, so the
      // pose at the duration is applied before later frames skip the record.
      player.playing = player.duration > time ? 1 : 0;
    }
    player.time = time;
    ApplyAnimation(*clip, time, player.channelBindings);
  }
}

void SceneGraph::ApplyChannel(const AnimationChannel& channel, const Animation& clip, float t, uint32_t slot) {
  switch (channel.path) {
    case ChannelPath::Translation: {
      const auto v = SampleVectorChannel(channel, clip, t);
      local_positions_[slot] = {v[0], v[1], v[2]};
      break;
    }
    case ChannelPath::Rotation:
      local_rotations_[slot] = SampleRotationChannel(channel, clip, t);
      break;
    case ChannelPath::Scale: {
      const auto v = SampleVectorChannel(channel, clip, t);
      local_scales_[slot] = {v[0], v[1], v[2]};
      break;
    }
  }
  local_dirty_[slot] = 1;
}

template <class Slot>
void SceneGraph::ApplyAnimationTo(const Animation& clip, float t, Slot&& slot_of) {
  // Strictly greater: a t equal to the duration samples the end of the clip instead of wrapping to
  // its start.
  if (clip.duration > 0.0f && t > clip.duration) t = std::fmod(t, clip.duration);
  bool applied = false;
  for (const AnimationChannel& channel : clip.channels) {
    const int64_t slot = slot_of(channel);
    if (slot < 0 || !ChannelFitsClip(channel, clip)) continue;
    ApplyChannel(channel, clip, t, static_cast<uint32_t>(slot));
    applied = true;
  }
  if (!applied) return;
  for (const AnimationChannel& channel : clip.channels) {
    const int64_t slot = slot_of(channel);
    if (slot >= 0 && local_dirty_[slot] != 0) world_dirty_[slot] = 1;
  }
  any_local_dirty_ = 1;
}

void SceneGraph::ApplyAnimation(const Animation& clip, float t, std::span<const NodeHandle> bindings) {
  ApplyAnimationTo(clip, t, [&](const AnimationChannel& channel) -> int64_t {
    if (channel.target >= bindings.size() || !IsValid(bindings[channel.target])) return -1;
    return bindings[channel.target].index();
  });
}

void SceneGraph::ApplyAnimation(const Animation& clip, float t) {
  // Without bindings a channel's target is a slot of this graph itself. A dead slot yields -1 and
  // its channel is skipped, as the bound form does for a handle that is not valid.
  ApplyAnimationTo(clip, t, [&](const AnimationChannel& channel) -> int64_t {
    if (channel.target >= nodes_.size() || nodes_[channel.target].alive == 0) return -1;
    return channel.target;
  });
}

void SceneGraph::UpdateSkins() {
  TypedRegistry<SkinnedMeshComponent>* skins = FindRegistry<SkinnedMeshComponent>();
  if (skins == nullptr) return;
  for (SkinnedMeshComponent& skin : skins->Dense()) {
    if (skin.enabled != 1 || !IsValid(skin.owner)) continue;
    bool moved = world_dirty_[skin.owner.index()] != 0;
    for (size_t j = 0; !moved && j < skin.joints.size(); ++j) {
      moved = IsValid(skin.joints[j]) && world_dirty_[skin.joints[j].index()] != 0;
    }
    if (!moved) continue;
    // A joint matrix takes a bind-pose vertex into the joint's space, from there to the world, and
    // back into the mesh node's space. This last step is why a moved owner alone forces a
    // recompute.
    const Matrix4f to_node = Matrix4Inverse(world_matrices_[skin.owner.index()]);
    for (size_t j = 0; j < skin.joints.size(); ++j) {
      // A joint passed over here keeps its previous matrix.
      if (!IsValid(skin.joints[j]) || j >= skin.inverseBindMatrices.size() || j >= skin.jointMatrices.size()) continue;
      skin.jointMatrices[j] =
          Matrix4Product(Matrix4Product(to_node, world_matrices_[skin.joints[j].index()]), skin.inverseBindMatrices[j]);
    }
  }
}

}  // namespace zt

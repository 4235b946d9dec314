// The scene's lights as the eight global lights during a Render call, the saved lighting state put back
// after it, and each camera's environment: the smallest volume around it, blended in over a second of
// time steps, giving the ambient colour and the pass's fog.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "draw/draw.h"
#include "scene3d/scene_renderer.h"

namespace zt {

namespace {

// The 8-bit channel of a 0..1 value: truncated, limited to 0..255.
uint32_t ChannelByte(float value) {
  // The value is the second argument of max, so a NaN loses the comparison and becomes 0. The
  // product is truncated: 0.5 gives 127.5 and then 127.
  const float scaled = std::min(1.0f, std::max(0.0f, value)) * 255.0f;
  return scaled > 0.0f ? std::min<uint32_t>(255, static_cast<uint32_t>(scaled)) : 0;
}

// Rounded to nearest, as fog colours are handed on.
uint32_t RoundedChannelByte(float value) {
  // NaN fails the first comparison and gives 0. Adding 0.5 before the cast rounds: 0.5 gives 128
  // here, where ChannelByte gives 127.
  const float v = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
  return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

// Channel 0 sits in the lowest byte and the top byte is ignored, the same layout UpdateEnvironment
// packs: 0x000080FF gives about {1.0, 0.502, 0.0}.
std::array<float, 3> PackedChannels(uint32_t packed) {
  return {static_cast<float>(packed & 0xFF) / 255.0f, static_cast<float>((packed >> 8) & 0xFF) / 255.0f,
          static_cast<float>((packed >> 16) & 0xFF) / 255.0f};
}

// (0, 0, 1) for a vector too short or not finite to normalise.
Vector3f UnitOrForward(const Vector3f& v) {
  const float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  // Written as a negated comparison so that NaN is caught too; the second test catches squares
  // that overflow to infinity. The limit on the square means a length of 0.001.
  if (!(sq > 0.000001f) || !std::isfinite(sq)) return {0.0f, 0.0f, 1.0f};
  const float length = std::sqrt(sq);
  return {v[0] / length, v[1] / length, v[2] / length};
}

// Stores a group that differs bit for bit and marks the lighting values for upload.
template <class T>
void Restore(T& stored, const T& saved) {
  // Comparing bytes lets an unchanged NaN count as equal, which a float comparison would report as
  // a difference every time.
  if (std::memcmp(&stored, &saved, sizeof(T)) == 0) return;
  stored = saved;
  GetLightingValues().changed = true;
  RenderDirtyFlags() |= RenderDirty::kLighting;
}

}  // namespace

// ---- The lighting snapshot

LightStateSnapshot::LightStateSnapshot() : saved_(GetLightingValues()) {}

// Each group is compared on its own, so lighting that was never altered is not marked for upload.
LightStateSnapshot::~LightStateSnapshot() {
  LightingValues& lights = GetLightingValues();
  Restore(lights.ambient, saved_.ambient);
  Restore(lights.direction, saved_.direction);
  Restore(lights.pos_range, saved_.pos_range);
  Restore(lights.colour, saved_.colour);
  Restore(lights.enable, saved_.enable);
  Restore(lights.enabled, saved_.enabled);
}

// ---- Scene lights

void SceneRenderer::ApplySceneLights(SceneGraph& graph) {
  // Ambient starts black here and is set per camera by UpdateEnvironment, so this has to run
  // before that call or its colour is lost.
  DefineAmbientLight(0);
  static constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  // All eight slots are reset before the registry is looked up, so slots without a scene light
  // stay off, even when the graph has no lights at all.
  for (uint32_t i = 0; i < 8; ++i) {
    DefinePointLight(i, kOrigin, 0.0f, 0xFF000000u);
    EnableLight(i, false);
  }
  auto* registry = graph.FindRegistry<LightComponent>();
  if (registry == nullptr) return;
  std::vector<const LightComponent*> lights;
  for (const LightComponent& light : registry->Dense()) {
    if (light.enabled == 1 && graph.IsValid(light.owner)) lights.push_back(&light);
  }
  // Ordering by owner makes the choice of lights independent of their storage order across nodes.
  // With ten lights on ten nodes, the two with the highest node indices are dropped.
  std::sort(lights.begin(), lights.end(), [](const LightComponent* a, const LightComponent* b) {
    return a->owner.index() != b->owner.index() ? a->owner.index() < b->owner.index()
                                                : a->owner.generation() < b->owner.generation();
  });
  const size_t count = std::min<size_t>(lights.size(), 8);
  for (size_t i = 0; i < count; ++i) {
    const LightComponent& light = *lights[i];
    const uint32_t index = static_cast<uint32_t>(i);
    const float intensity = std::max(light.intensity, 0.0f);
    // Intensity is applied before the clamp: a channel of 0.5 at intensity 3 becomes 1.5 and is
    // stored as 255.
    const uint32_t colour = ChannelByte(light.color[0] * intensity) | ChannelByte(light.color[1] * intensity) << 8 |
                            ChannelByte(light.color[2] * intensity) << 16 | 0xFF000000u;
    const Matrix4f world = graph.GetWorldMatrix(light.owner);
    // Any type other than 0 is treated as a point light, placed at the translation of the world
    // matrix.
    if (light.type != 0) {
      const float position[3] = {world[12], world[13], world[14]};
      DefinePointLight(index, position, std::max(light.range, 0.0f), colour);
    } else {
      // Elements 8 to 10 are the node's world z axis; normalising removes its scale, and an axis
      // scaled to zero falls back to (0, 0, 1).
      const Vector3f direction = UnitOrForward(UnitOrForward({world[8], world[9], world[10]}));
      DefineDirectionalLight(index, direction.data(), colour);
    }
    EnableLight(index, true);
  }
}

// ---- Environment volumes

void SceneRenderer::CollectVolumes(SceneGraph& graph) {
  // The entries point into the registry's storage, so they must be collected again once it
  // changes. Clearing comes first so that a graph without volumes leaves none behind.
  volumes.clear();
  auto* registry = graph.FindRegistry<EnvironmentVolumeComponent>();
  if (registry == nullptr) return;
  for (EnvironmentVolumeComponent& volume : registry->Dense()) {
    if (volume.enabled != 1 || !graph.IsValid(volume.owner)) continue;
    const Matrix4f world = graph.GetWorldMatrix(volume.owner);
    VolumeEntry entry;
    entry.volume = &volume;
    for (int i = 0; i < 3; ++i) {
      // The box stays aligned to the world axes; only the node's position counts, not its rotation
      // or scale. Size 4 at x = 10 covers 8 to 12.
      const float half = volume.size[static_cast<size_t>(i)] * 0.5f;
      entry.min[static_cast<size_t>(i)] = world[12 + i] - half;
      entry.max[static_cast<size_t>(i)] = world[12 + i] + half;
    }
    entry.box_volume = volume.size[0] * volume.size[1] * volume.size[2];
    volumes.push_back(entry);
  }
}

// Relies on the entries from CollectVolumes. Each key keeps its own blend state, so cameras fade
// independently of each other.
SceneRenderer::PassFog SceneRenderer::UpdateEnvironment(GraphCameras& graph_cameras, uint64_t key, const Vector3f& c,
                                                        float dt) {
  const EnvironmentVolumeComponent* chosen = nullptr;
  float best = 3.4028235e38f;
  for (const VolumeEntry& entry : volumes) {
    bool inside = true;
    for (size_t i = 0; i < 3; ++i) inside = inside && entry.min[i] <= c[i] && c[i] <= entry.max[i];
    // Bounds are inclusive, and the strict comparison keeps the first of several equally small
    // volumes.
    if (inside && entry.box_volume < best) {
      best = entry.box_volume;
      chosen = entry.volume;
    }
  }
  // A null handle stands for being outside every volume, so leaving one starts a blend just as
  // entering does.
  const NodeHandle target_volume = chosen != nullptr ? chosen->owner : NodeHandle();

  // Read afresh on each call, so edits to the chosen volume take effect without restarting the
  // blend. Outside all volumes the defaults are the target.
  EnvironmentValues target;
  if (chosen != nullptr) {
    target.ambient = PackedChannels(chosen->ambientColor);
    target.fog_colour = PackedChannels(chosen->fogColor);
    target.fog_start = chosen->fogStart;
    target.fog_end = chosen->fogEnd;
    target.fog_enabled = chosen->fogEnabled;
  }

  auto [found, inserted] = graph_cameras.environmentStates.try_emplace(key);
  EnvironmentState& state = found->second;
  // A camera seen for the first time starts fully blended, so it shows its environment at once
  // instead of fading in.
  if (inserted) {
    state.target_volume = target_volume;
    state.progress = 1.0f;
    if (chosen != nullptr) state.current = target;
  } else if (!(state.target_volume == target_volume)) {
    // Starting from the values last shown avoids a jump when the target changes in the middle of a
    // blend.
    state.from = state.current;
    state.target_volume = target_volume;
    state.progress = std::min(0.0f + dt, 1.0f);
  } else if (state.progress < 1.0f) {
    state.progress = std::min(state.progress + dt, 1.0f);
  }
  // A negative or NaN step leaves the progress where min put it; the blend clamps it.
  const float b = state.progress > 0.0f ? (state.progress < 1.0f ? state.progress : 1.0f) : 0.0f;
  // Smoothstep, which eases in and out: b = 0.25 gives 2.5 * 0.0625 = 0.15625, and b = 0.5 gives
  // 0.5.
  const float s = (3.0f - 2.0f * b) * b * b;
  EnvironmentValues& cur = state.current;
  const EnvironmentValues& from = state.from;
  for (size_t i = 0; i < 3; ++i) {
    cur.ambient[i] = from.ambient[i] * (1.0f - s) + target.ambient[i] * s;
    cur.fog_colour[i] = from.fog_colour[i] * (1.0f - s) + target.fog_colour[i] * s;
  }
  cur.fog_start = from.fog_start + (target.fog_start - from.fog_start) * s;
  cur.fog_end = from.fog_end + (target.fog_end - from.fog_end) * s;
  // During a blend fog stays on if either side has it, so it can fade out; once progress reaches 1
  // the target alone decides.
  cur.fog_enabled = state.progress < 1.0f ? (target.fog_enabled | from.fog_enabled) : target.fog_enabled;

  // This replaces the ambient colour set for the previous camera, so it must run before this
  // camera's drawing.
  DefineAmbientLight(ChannelByte(cur.ambient[0]) | ChannelByte(cur.ambient[1]) << 8 | ChannelByte(cur.ambient[2]) << 16);

  PassFog fog;
  if (cur.fog_enabled != 0) {
    fog.colour = RoundedChannelByte(cur.fog_colour[0]) | RoundedChannelByte(cur.fog_colour[1]) << 8 |
                 RoundedChannelByte(cur.fog_colour[2]) << 16;
    fog.start = cur.fog_start;
    fog.end = cur.fog_end;
    fog.enabled = true;
  }
  return fog;
}

}  // namespace zt

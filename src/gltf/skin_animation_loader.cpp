// The skin phase (joints as node handles and their inverse bind matrices, handed to every skinned mesh of
// the node that names the skin; a malformed skin fails the import) and the animation phase (one clip per
// glTF animation with its translation, rotation and scale channels; a bad channel is skipped, never fatal).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "gltf/gltf_importer.h"

namespace zt {
namespace {

template <class... Args>
void Log(log::Level level, std::string_view format, const Args&... args) {
  log::GetDefaultLogger()->Log(level, format, args...);
}

constexpr int32_t kFloat = 5126;

// glTF's joints are unique: a skin that repeats one is named once, by its first repeated node (the list is
// bound as written, since the meshes' joint indices count its entries).
void NoteRepeatedJoints(int32_t skin_index, const tinygltf::Skin& skin) {
  std::vector<int> sorted = skin.joints;
  std::sort(sorted.begin(), sorted.end());
  uint64_t repeating = 0, first_times = 0;
  int first = -1;
  for (size_t i = 0; i < sorted.size();) {
    size_t end = i + 1;
    while (end < sorted.size() && sorted[end] == sorted[i]) ++end;
    if (end - i > 1) {
      if (repeating++ == 0) {
        first = sorted[i];
        first_times = end - i;
      }
    }
    i = end;
  }
  if (repeating == 0) return;
  Log(log::Level::Warning, "Skin {} lists joint node {} {} times ({} nodes repeat); joints must be unique\n", skin_index,
      first, first_times, repeating);
}

// The joint handles and inverse bind matrices of a skin; false after logging a refusal.
bool ReadSkin(const ImportState& state, const tinygltf::Skin& skin, std::vector<NodeHandle>& joints,
              std::vector<Matrix4f>& matrices) {
  const tinygltf::Model& model = state.model;
  for (const int j : skin.joints) {
    if (j < 0 || size_t(j) >= model.nodes.size()) {
      Log(log::Level::Error, "Joint node index {} out of range\n", j);
      return false;
    }
    if (state.nodeHandles[size_t(j)].is_null()) {
      Log(log::Level::Error, "Joint references invalid node {}\n", j);
      return false;
    }
    joints.push_back(state.nodeHandles[size_t(j)]);
  }
  if (skin.inverseBindMatrices < 0) {
    matrices.assign(joints.size(), kIdentity4f);
    return true;
  }
  if (!GLTFImporter::CheckAccessorIndex(model.accessors, skin.inverseBindMatrices, "inverseBindMatrices")) return false;
  const tinygltf::Accessor& accessor = model.accessors[size_t(skin.inverseBindMatrices)];
  AccessorView view;
  if (!GLTFImporter::ReadAccessor(model, accessor, view)) return false;
  if (accessor.type != TINYGLTF_TYPE_MAT4 || accessor.componentType != kFloat) {
    Log(log::Level::Error, "Skin inverseBindMatrices must be MAT4 FLOAT\n");
    return false;
  }
  if (accessor.count != joints.size()) {
    Log(log::Level::Error, "Skin inverseBindMatrices count {} != joint count {}\n", uint64_t(accessor.count),
        uint64_t(joints.size()));
    return false;
  }
  matrices.resize(joints.size());
  for (size_t i = 0; i < matrices.size(); ++i) std::memcpy(matrices[i].data(), view.data + i * view.stride, 64);
  return true;
}

// Reads a channel's accessor after checking its index, type and component type; false after logging.
bool ReadTimes(const tinygltf::Model& model, int index, std::vector<float>& times) {
  if (!GLTFImporter::CheckAccessorIndex(model.accessors, index, "input")) return false;
  const tinygltf::Accessor& a = model.accessors[size_t(index)];
  if (a.type != TINYGLTF_TYPE_SCALAR) {
    Log(log::Level::Error, "Accessor must be SCALAR, got type {}\n", a.type);
    return false;
  }
  if (a.componentType != kFloat) {
    Log(log::Level::Error, "Accessor componentType must be FLOAT, got {}\n", a.componentType);
    return false;
  }
  AccessorView view;
  if (!GLTFImporter::ReadAccessor(model, a, view)) return false;
  times.resize(size_t(a.count));
  for (size_t i = 0; i < times.size(); ++i) std::memcpy(&times[i], view.data + i * view.stride, 4);
  return true;
}

bool ReadValues(const tinygltf::Model& model, int index, std::vector<std::array<float, 4>>& values, bool& vec4) {
  if (!GLTFImporter::CheckAccessorIndex(model.accessors, index, "output")) return false;
  const tinygltf::Accessor& a = model.accessors[size_t(index)];
  if (a.componentType != kFloat) {
    Log(log::Level::Error, "Accessor componentType must be FLOAT, got {}\n", a.componentType);
    return false;
  }
  if (a.type != TINYGLTF_TYPE_VEC3 && a.type != TINYGLTF_TYPE_VEC4) {
    Log(log::Level::Error, "Accessor type must be VEC3 or VEC4, got {}\n", a.type);
    return false;
  }
  AccessorView view;
  if (!GLTFImporter::ReadAccessor(model, a, view)) return false;
  vec4 = a.type == TINYGLTF_TYPE_VEC4;
  values.assign(size_t(a.count), {0.0f, 0.0f, 0.0f, 0.0f});
  for (size_t i = 0; i < values.size(); ++i) std::memcpy(values[i].data(), view.data + i * view.stride, vec4 ? 16 : 12);
  return true;
}

float Dot4(const std::array<float, 4>& a, const std::array<float, 4>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Unit keyframe rotations along the shorter arc from each to the next. A zero quaternion becomes the
// identity and ends the pass there; values whose count does not fit the keys stay as read.
void PrepareRotations(std::vector<std::array<float, 4>>& values, size_t keys, bool cubic) {
  if (values.size() != (cubic ? 3 * keys : keys)) return;
  auto key_value = [&](size_t k) -> std::array<float, 4>& { return values[cubic ? 3 * k + 1 : k]; };
  for (size_t k = 0; k < keys; ++k) {
    std::array<float, 4>& q = key_value(k);
    const float squared = Dot4(q, q);
    if (!(squared > 0.0f)) {
      q = {0.0f, 0.0f, 0.0f, 1.0f};
      return;
    }
    const float length = std::sqrt(squared);
    for (float& c : q) c /= length;
  }
  for (size_t k = 1; k < keys; ++k) {
    if (Dot4(key_value(k), key_value(k - 1)) >= 0.0f) continue;
    const size_t first = cubic ? 3 * k : k, last = cubic ? 3 * k + 2 : k;
    for (size_t i = first; i <= last; ++i) {
      for (float& c : values[i]) c = -c;
    }
  }
}

// One channel into the clip. False when a fault drops it, after the line giving the reason; a channel aimed
// at a node of another scene is left out silently (true).
bool LoadChannel(const ImportState& state, const tinygltf::Animation& animation, const tinygltf::AnimationChannel& channel,
                 Animation& clip) {
  const tinygltf::Model& model = state.model;
  const std::string& path_name = channel.target_path;
  ChannelPath path;
  if (path_name == "translation") {
    path = ChannelPath::Translation;
  } else if (path_name == "rotation") {
    path = ChannelPath::Rotation;
  } else if (path_name == "scale") {
    path = ChannelPath::Scale;
  } else {
    Log(log::Level::Warning, "Morph target animations aren't supported!\n");
    return false;
  }
  const int node = channel.target_node;
  if (node < 0 || size_t(node) >= state.nodeHandles.size()) {
    Log(log::Level::Error, "Animation channel target node {} out of range\n", node);
    return false;
  }
  if (state.nodeHandles[size_t(node)].is_null()) return true;
  if (channel.sampler < 0 || size_t(channel.sampler) >= animation.samplers.size()) {
    Log(log::Level::Error, "Animation channel sampler {} out of range\n", channel.sampler);
    return false;
  }
  const tinygltf::AnimationSampler& sampler = animation.samplers[size_t(channel.sampler)];
  std::vector<float> times;
  if (!ReadTimes(model, sampler.input, times)) {
    Log(log::Level::Error, "Failed to read animation channel times\n");
    return false;
  }
  std::vector<std::array<float, 4>> values;
  bool vec4 = false;
  if (!ReadValues(model, sampler.output, values, vec4)) {
    Log(log::Level::Error, "Failed to read animation channel values\n");
    return false;
  }
  const ChannelInterpolation interpolation = sampler.interpolation == "STEP"          ? ChannelInterpolation::Step
                                             : sampler.interpolation == "CUBICSPLINE" ? ChannelInterpolation::CubicSpline
                                                                                      : ChannelInterpolation::Linear;
  if (path == ChannelPath::Rotation) {
    if (!vec4) {
      Log(log::Level::Error, "Rotation animation channel must use VEC4 accessor\n");
      return false;
    }
    PrepareRotations(values, times.size(), interpolation == ChannelInterpolation::CubicSpline);
  }
  if (!times.empty() && times.back() > clip.duration) clip.duration = times.back();
  // Each channel reads its values from its own offset, so a cubic spline's three values a key do not shift
  // the channels after it. Counts out of step with the keys are kept as read; sampling bounds its reads.
  AnimationChannel record;
  record.target = state.nodeHandles[size_t(node)].index();
  record.path = path;
  record.interpolation = interpolation;
  record.first = uint32_t(clip.times.size());
  record.count = uint32_t(times.size());
  record.valueFirst = uint32_t(clip.values.size());
  clip.channels.push_back(record);
  clip.times.insert(clip.times.end(), times.begin(), times.end());
  clip.values.insert(clip.values.end(), values.begin(), values.end());
  return true;
}

}  // namespace

bool GLTFImporter::LoadSkins(ImportState& state) {
  const tinygltf::Model& model = state.model;
  SceneGraph& graph = *state.sceneGraph;
  std::vector<bool> checked(model.skins.size());
  for (const SkinBinding& binding : state.skinBindings) {
    if (binding.skin < 0 || size_t(binding.skin) >= model.skins.size()) continue;
    if (!checked[size_t(binding.skin)]) {
      checked[size_t(binding.skin)] = true;
      NoteRepeatedJoints(binding.skin, model.skins[size_t(binding.skin)]);
    }
    std::vector<NodeHandle> joints;
    std::vector<Matrix4f> matrices;
    if (!ReadSkin(state, model.skins[size_t(binding.skin)], joints, matrices)) return false;
    SceneGraph::TypedRegistry<SkinnedMeshComponent>& registry = graph.GetRegistry<SkinnedMeshComponent>();
    uint32_t k = registry.Head(binding.node);
    if (k == registry.kEnd) {
      Log(log::Level::Warning, "Node {} references skin {}, but has no skinned mesh primitives\n", binding.node.index(),
          binding.skin);
      continue;
    }
    for (; k != registry.kEnd; k = registry.Next(k)) {
      SkinnedMeshComponent& record = registry.Dense()[k];
      record.joints = joints;
      record.inverseBindMatrices = matrices;
      record.jointMatrices.resize(joints.size(), kIdentity4f);
    }
  }
  return true;
}

void GLTFImporter::LoadAnimations(ImportState& state) {
  ResourcePool<Animation>& pool = GetAnimationPool();
  const std::vector<tinygltf::Animation>& animations = state.model.animations;
  for (size_t a = 0; a < animations.size(); ++a) {
    const tinygltf::Animation& animation = animations[a];
    Animation clip;
    clip.name = animation.name;
    for (size_t c = 0; c < animation.channels.size(); ++c) {
      if (!LoadChannel(state, animation, animation.channels[c], clip)) {
        // The reason names no channel: this line does, so that a model's author can find it.
        Log(log::Level::Warning, "Dropped channel {} of animation {} '{}'\n", uint64_t(c), uint64_t(a), animation.name);
      }
    }
    const uint32_t value = pool.Acquire();
    pool.RecordByIndex(value) = std::move(clip);
    state.sceneGraph->AddAnimation(value);
  }
}

}  // namespace zt

// The records of the mesh and animation pools: a drawable primitive set (vertices in a script vertex buffer,
// their format, a primitive type and a bounding box) and an animation clip of keyframe channels.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zt {

struct VertexFormat;

// Owns its format and its vertex buffer: freeing the record takes the format out of the format table and
// deletes the buffer. Moving leaves the source owning nothing.
struct Mesh {
  Mesh() = default;
  Mesh(Mesh&& other) noexcept;
  Mesh& operator=(Mesh&& other) noexcept;
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;
  ~Mesh() { FreeResources(); }

  void FreeResources();
  // A format with a blend-weight or blend-index element (vertex usages 5 and 6).
  bool IsSkinned() const;

  VertexFormat* format = nullptr;
  int32_t vertexBuffer = -1;
  int32_t primitiveType = 4;  // 1 points, 2 lines, 3 line strip, 4 triangles, 5 triangle strip, 6 fan
  std::array<float, 3> boundsMin{};
  std::array<float, 3> boundsMax{};
};

enum class ChannelPath : uint8_t { Translation = 0, Rotation = 1, Scale = 2 };
enum class ChannelInterpolation : uint8_t { Step = 0, Linear = 1, CubicSpline = 2 };

// One animated node property. Its key times are times[first .. first + count); its values start at
// values[valueFirst]: one per key, three (in-tangent, value, out-tangent) per key for a cubic spline. The two
// offsets differ once a cubic-spline channel precedes it.
struct AnimationChannel {
  uint32_t target = 0;  // the animated node's slot in the clip's scene graph
  ChannelPath path = ChannelPath::Translation;
  ChannelInterpolation interpolation = ChannelInterpolation::Linear;
  uint32_t first = 0;
  uint32_t count = 0;
  uint32_t valueFirst = 0;
};

struct Animation {
  // Appends a channel whose keys and values follow every earlier channel's; values.size() must be
  // times.size() for step and linear channels, 3 × times.size() for cubic-spline ones.
  void AddChannel(uint32_t target, ChannelPath path, ChannelInterpolation interpolation, std::span<const float> times,
                  std::span<const std::array<float, 4>> values);
  void FreeResources() { *this = Animation(); }

  std::string name;
  float duration = 0.0f;  // seconds; sampling wraps by it when positive
  std::vector<AnimationChannel> channels;
  std::vector<float> times;
  std::vector<std::array<float, 4>> values;
};

// Values a channel keeps per key.
inline uint32_t ValuesPerKey(ChannelInterpolation interpolation) {
  return interpolation == ChannelInterpolation::CubicSpline ? 3 : 1;
}

// Whether the channel's keys and values lie inside its clip's arrays; the samplers read nothing of a channel
// that does not fit and answer its empty value.
bool ChannelFitsClip(const AnimationChannel& channel, const Animation& clip);
// The channel's value at time t (seconds, single precision): before the first key and after the last one it
// holds the first or the last key's value. Step keys hold from their time on, linear keys blend, cubic-spline
// keys follow the Hermite curve of their tangents. No keys: (0, 0, 0, 0).
std::array<float, 4> SampleVectorChannel(const AnimationChannel& channel, const Animation& clip, float t);
// The same for a rotation: linear keys slerp along the shorter arc, cubic-spline results are normalised.
// No keys: the identity (0, 0, 0, 1).
std::array<float, 4> SampleRotationChannel(const AnimationChannel& channel, const Animation& clip, float t);

}  // namespace zt

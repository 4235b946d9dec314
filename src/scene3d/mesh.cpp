// Meshes free their format and vertex buffer; clips lay their channels' keys and values end to end.
#include "scene3d/mesh.h"

#include <utility>

#include "core/core.h"
#include "gfx/vertex_buffers.h"

namespace zt {

// Moves, frees and classifies mesh records, and appends channels to animation clips. Both moves
// leave null and -1 in the source, the values FreeResources tests for, so the source's destructor
// deletes nothing the target now owns.
Mesh::Mesh(Mesh&& other) noexcept
    : format(std::exchange(other.format, nullptr)),
      vertexBuffer(std::exchange(other.vertexBuffer, -1)),
      primitiveType(other.primitiveType),
      boundsMin(other.boundsMin),
      boundsMax(other.boundsMax) {}

Mesh& Mesh::operator=(Mesh&& other) noexcept {
  if (this != &other) {
    // Must run before the fields are overwritten, or the target's old format and buffer would
    // leak.
    FreeResources();
    format = std::exchange(other.format, nullptr);
    vertexBuffer = std::exchange(other.vertexBuffer, -1);
    primitiveType = other.primitiveType;
    boundsMin = other.boundsMin;
    boundsMax = other.boundsMax;
  }
  return *this;
}

// Resetting each field after its delete lets the pool free a record whose destructor runs later.
void Mesh::FreeResources() {
  if (format != nullptr) {
    DeleteVertexFormat(format->id);
    format = nullptr;
  }
  if (vertexBuffer != -1) {
    DeleteVertexBuffer(vertexBuffer);
    vertexBuffer = -1;
  }
}

bool Mesh::IsSkinned() const {
  // Usages 5 and 6 give the mask 0x60; either bit alone is enough.
  constexpr uint32_t kSkinBits = (1u << kVertexUsageBlendWeight) | (1u << kVertexUsageBlendIndices);
  return format != nullptr && (format->usageMask & kSkinBits) != 0;
}

void Animation::AddChannel(uint32_t target, ChannelPath path, ChannelInterpolation interpolation,
                           std::span<const float> key_times, std::span<const std::array<float, 4>> key_values) {
  ZT_ASSERT(key_values.size() == key_times.size() * ValuesPerKey(interpolation));
  AnimationChannel channel;
  channel.target = target;
  channel.path = path;
  channel.interpolation = interpolation;
  // Offsets are read before the inserts: after one cubic-spline channel of 2 keys, the next gets
  // first 2 and valueFirst 6.
  channel.first = static_cast<uint32_t>(times.size());
  channel.count = static_cast<uint32_t>(key_times.size());
  channel.valueFirst = static_cast<uint32_t>(values.size());
  channels.push_back(channel);
  times.insert(times.end(), key_times.begin(), key_times.end());
  values.insert(values.end(), key_values.begin(), key_values.end());
}

}  // namespace zt

// Particle drawing: the shape images, the output the quads and sprite frames go to, and the drawing of a
// range of an emitter's particles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "draw/draw.h"
#include "particles/particle_system.h"

namespace zt {

class CSpriteZT;

// The page entry of each shape's embedded image (index = shape), copied when looked up; empty when the
// archives hold no image named after the shape.
using ParticleShapeImages = std::array<std::optional<DrawPageEntry>, kParticleShapeCount>;

// Where drawn particles go: the batcher's quad and sprite emitters and the blend state. Tests put a
// recorder in its place.
class ParticleDrawOutput {
 public:
  virtual ~ParticleDrawOutput() = default;
  virtual void DrawShape(const DrawPageEntry& entry, float xorig, float yorig, float x, float y, float xscale,
                         float yscale, float radians, uint32_t colour, float alpha);
  virtual void DrawSprite(CSpriteZT& sprite, float image, float x, float y, float xscale, float yscale,
                          float degrees, uint32_t colour, float alpha);
  virtual void SetBlend(int32_t mode);
};

struct ParticleDrawState {
  ParticleShapeImages shape_images;
  bool shapes_found = false;
  uint16_t shapes_reported = 0;  // bit per shape: its missing image was logged
  static_assert(kParticleShapeCount <= 16);
  ParticleDrawOutput batcher;
  ParticleDrawOutput* output = nullptr;  // null: the batcher
};

// Fills the shape images from the archives' embedded images, once: later calls keep what the first found.
void FindParticleShapeImages();
// Null puts the batcher back.
void SetParticleDrawOutput(ParticleDrawOutput* output);

// Draws the particles at first, first + step, ... up to but not including end, then sets the normal
// blend mode (also for an empty range).
void DrawParticleRange(const RParticleSystem& system, const std::vector<SParticle>& particles, int64_t first,
                       int64_t end, int64_t step, uint32_t tint, float alpha_multiplier);
// part_system_drawit's drawing: under the system's transform times the current world matrix, restored after.
void DrawParticleSystemUnderWorld(RParticleSystem& system);

}  // namespace zt

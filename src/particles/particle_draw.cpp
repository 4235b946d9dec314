// Particle drawing: shape images or sprite frames per particle, placed by the system's transform, tinted,
// faded and blended. Drawing changes nothing in the particles.
#include "particles/particle_draw.h"

#include <string_view>

#include "archive/texture_chunks.h"
#include "core/log.h"
#include "gfx/render_state.h"
#include "particles/particles.h"
#include "particles/particles_world.h"
#include "sprites/sprites.h"
#include "maths3d/matrix44.h"

namespace zt {

namespace {

// The names the shape images are found by, in shape order.
constexpr std::string_view kShapeImageNames[kParticleShapeCount] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};

constexpr float kShapeOrigin = 32;
constexpr float kDegreesToRadians = 0.017453292f;

// The choice is made at each call, so a replaced output takes effect from the next
// DrawParticleRange on; a range in progress keeps the reference it took at its start.
ParticleDrawOutput& Output() {
  ParticleDrawState& state = GetParticlesWorld().draw;
  return state.output != nullptr ? *state.output : state.batcher;
}

// Once per shape: a particle of it was to be drawn and the archives hold no image named after it.
void ReportMissingShapeImage(int32_t shape) {
  uint16_t& reported = GetParticlesWorld().draw.shapes_reported;
  // Each shape owns one bit: shape 3 uses 1 << 3 = 8. The header's assertion of at most 16 shapes
  // keeps the bit inside the uint16_t.
  const auto bit = static_cast<uint16_t>(1u << shape);
  if (reported & bit) return;
  reported |= bit;
  log::GetDefaultLogger()->Log(log::Level::Warning,
                               "Particle shape {} has no image: the archives hold no embedded image named after it, "
                               "so its particles are not drawn\n",
                               kShapeImageNames[static_cast<size_t>(shape)]);
}

// Takes u from 0 to 4 and rises from 0 to 2 at the middle, then falls back: u = 1 and u = 3 both
// give 1.
float Triangle(float u) { return u <= 2 ? u : 4 - u; }

// A wiggle in -1..1 over a period of 16 steps, phased by the particle's seed.
float DrawWiggle(int32_t age, int32_t seed, int64_t seed_factor) {
  // The sum is made in 64 bits, as a large seed times its factor could overflow an int32_t. With
  // seed 0, age 0 gives -1, age 4 gives 0, age 8 gives 1 and age 12 gives 0 again.
  const int64_t phase = (int64_t{age} + seed_factor * seed) % 16;
  return Triangle(static_cast<float>(phase) * 0.25f) - 1;
}

// Saves the world matrix and restores it when the scope ends.
class WorldMatrixScope {
 public:
  // Scopes can be nested, as Draw does inside DrawForElement: each one puts back the matrix it
  // found, innermost first. Copying is deleted because a copy would restore the matrix a second
  // time.
  WorldMatrixScope() { GetMatrix(kMatrixWorld, &saved_); }
  ~WorldMatrixScope() { SetMatrix(kMatrixWorld, &saved_); }
  WorldMatrixScope(const WorldMatrixScope&) = delete;
  WorldMatrixScope& operator=(const WorldMatrixScope&) = delete;
  const Matrix44& saved() const { return saved_; }

 private:
  Matrix44 saved_;
};

}  // namespace

void ParticleDrawOutput::DrawShape(const DrawPageEntry& entry, float xorig, float yorig, float x, float y,
                                   float xscale, float yscale, float radians, uint32_t colour, float alpha) {
  DrawTPEExt(&entry, xorig, yorig, x, y, xscale, yscale, radians, colour, alpha);
}

void ParticleDrawOutput::DrawSprite(CSpriteZT& sprite, float image, float x, float y, float xscale, float yscale,
                                    float degrees, uint32_t colour, float alpha) {
  sprite.DrawExt(image, x, y, xscale, yscale, degrees, colour, alpha);
}

void ParticleDrawOutput::SetBlend(int32_t mode) { SetBlendMode(mode); }

std::span<const std::string_view> ParticleShapeImageNames() { return kShapeImageNames; }

void FindParticleShapeImages() {
  ParticleDrawState& state = GetParticlesWorld().draw;
  if (state.shapes_found) return;
  // Set before the search, so a shape whose image is absent stays empty and is not looked up again
  // on later calls.
  state.shapes_found = true;
  for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
    const EmbeddedImage* image = FindEmbeddedImage(kShapeImageNames[shape], true);
    if (image == nullptr || image->entry == nullptr) continue;
    DrawPageEntry entry = ReadDrawPageEntry(image->entry);
    // A crop size of zero is raised to 1, so the stored entry never has an empty crop width or
    // height.
    if (entry.crop_width == 0) entry.crop_width = 1;
    if (entry.crop_height == 0) entry.crop_height = 1;
    state.shape_images[static_cast<size_t>(shape)] = entry;
  }
}

void SetParticleDrawOutput(ParticleDrawOutput* output) { GetParticlesWorld().draw.output = output; }

void DrawParticleRange(const RParticleSystem& system, const std::vector<SParticle>& particles, int64_t first,
                       int64_t end, int64_t step, uint32_t tint, float alpha_multiplier) {
  ParticleDrawOutput& out = Output();
  const ParticleShapeImages& shapes = GetParticlesWorld().draw.shape_images;
  const ParticleTypeTable& types = GetParticleTypeTable();
  const bool global = (system.flags & kSystemGlobalSpace) != 0;
  // In global space the particle positions are used as they are; otherwise the system's draw
  // position is added to each.
  const float offset_x = global ? 0 : system.xdraw, offset_y = global ? 0 : system.ydraw;
  const uint32_t system_colour = static_cast<uint32_t>(system.colour);
  // Tracks the blend mode last set, so SetBlend is called only when neighbouring particles differ.
  // Starting at false assumes that normal blending is on at entry, which the reset at the end
  // preserves for the next range.
  bool additive = false;
  // The comparison follows the sign of step, so a backward walk ends at -1 and includes particle
  // 0. The indices are signed for that reason.
  for (int64_t i = first; step > 0 ? i < end : i > end; i += step) {
    const SParticle& p = particles[static_cast<size_t>(i)];
    if (p.lifetime <= 0) continue;
    const SParticleType* t = types.Get(p.type);
    if (t == nullptr) continue;
    // A sprite index that finds no sprite falls back to the type's shape, while a sprite that
    // exists but has no frames skips the particle.
    CSpriteZT* sprite = t->sprite >= 0 ? FindSprite(t->sprite) : nullptr;
    if (sprite != nullptr && sprite->frameCount <= 0) continue;
    const DrawPageEntry* shape = nullptr;
    if (sprite == nullptr) {
      if (t->shape < 0 || t->shape >= kParticleShapeCount) continue;
      const std::optional<DrawPageEntry>& image = shapes[static_cast<size_t>(t->shape)];
      if (!image) {
        ReportMissingShapeImage(t->shape);
        continue;
      }
      shape = &*image;
    }
    // The seed factors differ, so angle and size wiggle out of step: at age 0 with seed 4 the
    // angle phase is 8 and gives 1, while the size phase is 4 and gives 0.
    const float wa = DrawWiggle(p.age, p.seed, 2), wz = DrawWiggle(p.age, p.seed, 1);
    const float degrees = wa * t->ang_wiggle + (t->ang_relative ? p.angle + p.Direction() : p.angle);
    // The wiggle is added to the size before the type's scale is applied: size 1, wiggle amount
    // 0.5 at its peak and scale 2 give (0.5 + 1) * 2 = 3.
    const float xscale = (t->size_xwiggle * wz + p.size_x) * t->xscale;
    const float yscale = (wz * t->size_ywiggle + p.size_y) * t->yscale;
    if (t->additive != additive) {
      additive = t->additive;
      out.SetBlend(additive ? 1 : 0);
    }
    const uint32_t colour = MultiplyColours(system_colour, MultiplyColours(static_cast<uint32_t>(p.colour), tint));
    const float alpha = p.alpha * system.alpha * alpha_multiplier;
    const float x = p.x + offset_x, y = p.y + offset_y;
    if (shape != nullptr) {
      // Shapes take their angle in radians and sprites in degrees, so the conversion is made on
      // this branch only.
      out.DrawShape(*shape, kShapeOrigin, kShapeOrigin, x, y, xscale, yscale, degrees * kDegreesToRadians, colour,
                    alpha);
    } else {
      out.DrawSprite(*sprite, p.image, x, y, xscale, yscale, degrees, colour, alpha);
    }
  }
  out.SetBlend(0);
}

void RParticleSystem::Draw(uint32_t tint, float alpha_multiplier) {
  // The scope is created only for global space, but it has to outlive the emitter loop, hence the
  // optional at function level. In that case the matrix set by DrawForElement or
  // DrawParticleSystemUnderWorld is replaced while the particles are drawn.
  std::optional<WorldMatrixScope> identity;
  if (flags & kSystemGlobalSpace) {
    identity.emplace();
    const Matrix44 unit;
    zt::SetMatrix(kMatrixWorld, &unit);
  }
  for (size_t e = 0; e < emitters.size(); ++e) {
    const SEmitter* emitter = emitters[e];
    // A disabled emitter is not drawn at all, even if it still holds living particles.
    if (!emitter->enabled()) continue;
    const auto count = static_cast<int64_t>(emitter->particles.size());
    if (flags & kSystemOldToNew) {
      DrawParticleRange(*this, emitter->particles, 0, count, 1, tint, alpha_multiplier);
    } else {
      // Runs from the last particle down to index 0. For an empty emitter both bounds are -1, so
      // nothing is drawn.
      DrawParticleRange(*this, emitter->particles, count - 1, -1, -1, tint, alpha_multiplier);
    }
  }
}

void RParticleSystem::DrawForElement(uint32_t blend, float element_alpha) {
  if (!(flags & kSystemAutoDraw)) return;
  WorldMatrixScope restore;
  // The system's transform replaces the world matrix here, whereas DrawParticleSystemUnderWorld
  // multiplies it with the current one.
  zt::SetMatrix(kMatrixWorld, &transform);
  Draw(blend, element_alpha);
}

void DrawParticleSystemUnderWorld(RParticleSystem& system) {
  WorldMatrixScope restore;
  const Matrix44 world = system.transform * restore.saved();
  SetMatrix(kMatrixWorld, &world);
  // White tint and full opacity leave the system's own colour and alpha as the only system-wide
  // factors. The automatic-draw flag is not tested on this path.
  system.Draw(0xFFFFFF, 1);
}

}  // namespace zt

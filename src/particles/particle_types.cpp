// Particle types: creation, reset, destruction and the plain-store setters.
#include "particles/particle_types.h"

#include "core/script_object.h"
#include "particles/particles_world.h"

namespace zt {

// Stores the settings that SpawnParticles and the update step later look up by type id; the
// setters check nothing. Colours, lifetime and start frame are copied into a particle at birth, so
// changing them affects later births only, while increments, gravity and alpha are read from the
// type at each update and also reach living particles. A type must be in the table to be found,
// which NewParticleType sees to and DestroyParticleType undoes.
void SParticleType::SetShape(int32_t value) {
  shape = value;
  sprite = -1;
}

void SParticleType::SetSprite(int32_t index, bool animate_frames, bool stretch_frames, bool random_frame) {
  sprite = index;
  animate = animate_frames;
  stretch = stretch_frames;
  random = random_frame;
}

// Spawning scales both axes by one shared random draw, so equal bounds here give each particle
// equal width and height at birth.
void SParticleType::SetSize(float min, float max, float incr, float wiggle) {
  SetSizeX(min, max, incr, wiggle);
  SetSizeY(min, max, incr, wiggle);
}

void SParticleType::SetSizeX(float min, float max, float incr, float wiggle) {
  size_xmin = min, size_xmax = max, size_xincr = incr, size_xwiggle = wiggle;
}

void SParticleType::SetSizeY(float min, float max, float incr, float wiggle) {
  size_ymin = min, size_ymax = max, size_yincr = incr, size_ywiggle = wiggle;
}

void SParticleType::SetScale(float x, float y) { xscale = x, yscale = y; }

void SParticleType::SetSpeed(float min, float max, float incr, float wiggle) {
  speed_min = min, speed_max = max, speed_incr = incr, speed_wiggle = wiggle;
}

void SParticleType::SetDirection(float min, float max, float incr, float wiggle) {
  dir_min = min, dir_max = max, dir_incr = incr, dir_wiggle = wiggle;
}

// Degrees run counter-clockwise on screen: 270 has sine -1, which the update negates for its
// downward y axis, so a positive amount pulls down.
void SParticleType::SetGravity(float amount, float direction) { grav_amount = amount, grav_dir = direction; }

void SParticleType::SetOrientation(float min, float max, float incr, float wiggle, bool relative) {
  ang_min = min, ang_max = max, ang_incr = incr, ang_wiggle = wiggle, ang_relative = relative;
}

void SParticleType::SetColour1(int32_t c1) { color_mode = kColourOne, color1 = c1; }
void SParticleType::SetColour2(int32_t c1, int32_t c2) { color_mode = kColourTwo, color1 = c1, color2 = c2; }
void SParticleType::SetColour3(int32_t c1, int32_t c2, int32_t c3) {
  color_mode = kColourThree, color1 = c1, color2 = c2, color3 = c3;
}
// Blended once at birth by a random amount, unlike SetColour2, whose blend follows the particle's
// age.
void SParticleType::SetColourMix(int32_t c1, int32_t c2) { color_mode = kColourMix, color1 = c1, color2 = c2; }

void SParticleType::SetColourRGB(int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin, int32_t bmax) {
  color_mode = kColourRGB;
  color1 = rmin, color2 = rmax, color3 = gmin, color4 = gmax, color5 = bmin, color6 = bmax;
}

// Hue also runs from 0 to 255: BirthColour scales it by 360 / 255, so 255 means 360 degrees.
void SParticleType::SetColourHSV(int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin, int32_t vmax) {
  color_mode = kColourHSV;
  color1 = hmin, color2 = hmax, color3 = smin, color4 = smax, color5 = vmin, color6 = vmax;
}

void SParticleType::SetAlpha1(float a) { alpha1 = alpha2 = alpha3 = a; }
// The midpoint keeps the three-point fade straight: from 1 to 0, alpha2 is 0.5 and a quarter of
// the way through life gives 0.75.
void SParticleType::SetAlpha2(float a1, float a2) { alpha1 = a1, alpha2 = (a1 + a2) * 0.5f, alpha3 = a2; }
void SParticleType::SetAlpha3(float a1, float a2, float a3) { alpha1 = a1, alpha2 = a2, alpha3 = a3; }
void SParticleType::SetBlend(bool on) { additive = on; }
void SParticleType::SetLife(int32_t min, int32_t max) { life_min = min, life_max = max; }
// A negative number is a chance per update: -4 spawns one particle about every fourth update.
void SParticleType::SetStep(int32_t number, int32_t type) { step_number = number, step_type = type; }
void SParticleType::SetDeath(int32_t number, int32_t type) { death_number = number, death_type = type; }
void SParticleType::SetFrame(int32_t value) { frame = value; }

SParticleType* NewParticleType() {
  auto* type = new SParticleType();
  type->serial = ++GetParticlesWorld().last_type_serial;
  GetParticleTypeTable().Add(type);
  return type;
}

void ClearParticleType(SParticleType* type) {
  // Assigning through the settings base leaves the id and serial alone, so the type stays
  // registered.
  ParticleTypeFields& fields = *type;
  const ParticleTypeFields kept = fields;
  fields = ParticleTypeFields{};
  fields.frame = kept.frame;
  fields.color4 = kept.color4;
  fields.color5 = kept.color5;
  fields.color6 = kept.color6;
  fields.additive = kept.additive;
}

void DestroyParticleType(SParticleType* type) {
  // Clearing comes first because Remove drops the table's reference, which may be the last one.
  ClearParticleType(type);
  GetParticleTypeTable().Remove(type);
}

SParticleType* UnwrapParticleType(QXObjectBase* object) { return TaggedCast<SParticleType>(object); }

}  // namespace zt

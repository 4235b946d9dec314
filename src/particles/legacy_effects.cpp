// The preset effects: the hidden below and above systems, the 35 preset types, and the twelve presets in
// three sizes. Per-step quantities scale by the frame-rate factor and lives divide by it, so an effect lasts
// as long in seconds at any frame rate.
#include "particles/legacy_effects.h"

#include <cmath>

#include "particles/particles_world.h"
#include "rooms/rooms.h"
#include "timing/game_timer.h"
#include "stdlib/stdlib.h"

namespace zt {

namespace {

// Where each preset's types sit among the 35, in creation order; 12 and 14 are made but used by none.
constexpr int32_t kExplosionTypes = 0;  // fragments, flash, per size
// Groups with a variant for each size take three neighbouring slots, picked as base plus size: the
// large ring is 6 + 2 = 8, right before the ellipses.
constexpr int32_t kRingTypes = 6;
constexpr int32_t kEllipseTypes = 9;
// One slot serves all three sizes, so each call rewrites its settings for the size asked.
constexpr int32_t kFireworkType = 13;
constexpr int32_t kSmokeTypes = 15;
constexpr int32_t kSmokeUpTypes = 18;
constexpr int32_t kStarTypes = 21;
constexpr int32_t kSparkTypes = 24;
constexpr int32_t kFlareTypes = 27;
constexpr int32_t kCloudTypes = 30;
constexpr int32_t kRainType = 33;
constexpr int32_t kSnowType = 34;

constexpr int32_t kShapeLine = 3, kShapeStar = 4, kShapeRing = 6, kShapeFlare = 8, kShapeSpark = 9,
                  kShapeExplosion = 10, kShapeSnow = 13;

constexpr float kBelowDepth = 50, kAboveDepth = -15000;

// The frame-rate factor: 30 / fps above 30 frames a second, else 1.
float FrameFactor() {
  // A missing timer counts as 0 and gives 1. At 60 frames a second the factor is 0.5, so per-step
  // speeds halve while lives double; at 20 it stays 1.
  const GameTimer* timer = GetGameTimer();
  const int32_t fps = timer != nullptr ? TruncToInt32(timer->GetTargetFPS()) : 0;
  return fps > 30 ? 30.0f / static_cast<float>(fps) : 1.0f;
}

// A life in steps: rounded to the nearest whole number, ties to even (the default rounding mode).
int32_t Life(double steps) { return TruncToInt32(std::nearbyint(steps)); }

// One preset call: the system, the point, the size variant (0, 1, 2), the colour and the factor.
struct Preset {
  RParticleSystem* system;
  double x, y;
  int32_t size;
  int32_t colour;
  float f;

  // Every size other than 0 and 2 picks the medium value.
  template <class T>
  T Sized(T small, T medium, T large) const {
    return size == 0 ? small : size == 2 ? large : medium;
  }
  void Create(SParticleType* type, double px, double py, int32_t colour_word, int32_t number) const {
    system->CreateParticlesColour(static_cast<float>(px), static_cast<float>(py), type->id, colour_word, number);
  }
};

// The preset type, made anew (with a new type's settings, which each preset then writes) when a script
// destroyed it.
SParticleType* PresetType(int32_t index) {
  PresetTypeSlot& slot = GetParticlesWorld().effects.types[static_cast<size_t>(index)];
  SParticleType* type = GetParticleTypeTable().Get(slot.id);
  // Comparing the id alone is not enough, because it may by then belong to another type, whose
  // settings the preset would overwrite. The serial tells them apart, and the slot is then updated
  // so later calls find the new type.
  if (type == nullptr || type->serial != slot.serial) {
    type = NewParticleType();
    slot = {type->id, type->serial};
  }
  return type;
}

// Each size owns two neighbouring slots: size 2 uses 4 for the fragments and 5 for the flash.
void Explosion(const Preset& p) {
  const float s = p.Sized(0.1f, 0.3f, 0.4f), b = p.Sized(15.0f, 17.0f, 20.0f);
  if (SParticleType* t = PresetType(kExplosionTypes + 2 * p.size)) {
    t->SetShape(kShapeExplosion);
    t->SetSize(s, s, p.Sized(0.05f, 0.1f, 0.2f) * p.f, 0);
    t->SetOrientation(0, 360, 0, 0, false);
    t->SetDirection(0, 360, 0, 0);
    const float v = p.Sized(2.0f, 4.0f, 7.0f) * p.f;
    t->SetSpeed(v, v, -p.Sized(0.1f, 0.18f, 0.2f) * p.f, 0);
    t->SetAlpha2(0.6f, 0);
    // For the small size at 60 frames a second, fragments live between 10 / 0.5 = 20 and 15 / 0.5
    // = 30 steps. The flash below always lasts the upper limit.
    t->SetLife(Life(p.Sized(10.0f, 12.0f, 15.0f) / p.f), Life(b / p.f));
    p.Create(t, p.x, p.y, p.colour, 20);
  }
  if (SParticleType* t = PresetType(kExplosionTypes + 2 * p.size + 1)) {
    t->SetShape(kShapeExplosion);
    t->SetSize(s, s, p.Sized(0.1f, 0.2f, 0.4f) * p.f, 0);
    t->SetOrientation(0, 360, 0, 0, false);
    t->SetAlpha2(0.8f, 0);
    t->SetLife(Life(b / p.f), Life(b / p.f));
    p.Create(t, p.x, p.y, 0, 1);  // the flash is black whatever the colour
  }
}

// Serves both rings and ellipses: the particle starts at size 0 and grows by the given amount per
// step. Only the ellipse types are squashed to half height, and since they have slots of their own
// the rings stay round.
void Ring(const Preset& p, int32_t types, float growth) {
  SParticleType* t = PresetType(types + p.size);
  if (t == nullptr) return;
  t->SetShape(kShapeRing);
  t->SetAlpha2(1, 0);
  t->SetSize(0, 0, growth * p.f, 0);
  if (types == kEllipseTypes) t->SetScale(1, 0.5f);
  t->SetLife(Life(p.Sized(10.0f, 13.0f, 18.0f) / p.f), Life(p.Sized(12.0f, 15.0f, 20.0f) / p.f));
  p.Create(t, p.x, p.y, p.colour, 1);
}

void Firework(const Preset& p) {
  SParticleType* t = PresetType(kFireworkType);
  if (t == nullptr) return;
  t->SetShape(kShapeFlare);
  t->SetSize(0.1f, 0.2f, 0, 0);
  t->SetSpeed(0.5f * p.f, p.Sized(3.0f, 6.0f, 8.0f) * p.f, 0, 0);
  t->SetDirection(0, 360, 0, 0);
  t->SetAlpha2(1, 0.4f);
  t->SetGravity(p.Sized(0.1f, 0.15f, 0.17f) * p.f, 270);
  t->SetLife(Life(p.Sized(15.0f, 20.0f, 30.0f) / p.f), Life(p.Sized(25.0f, 30.0f, 40.0f) / p.f));
  p.Create(t, p.x, p.y, p.colour, p.Sized(75, 150, 250));
}

void Smoke(const Preset& p, bool rising) {
  SParticleType* t = PresetType((rising ? kSmokeUpTypes : kSmokeTypes) + p.size);
  if (t == nullptr) return;
  t->SetShape(kShapeExplosion);
  t->SetSize(p.Sized(0.2f, 0.4f, 0.4f), p.Sized(0.4f, 0.7f, 1.0f), -0.01f * p.f, 0);
  t->SetAlpha2(0.4f, 0);
  if (rising) {
    t->SetSpeed(p.Sized(3.0f, 5.0f, 6.0f) * p.f, p.Sized(4.0f, 6.0f, 7.0f) * p.f, 0, 0);
    t->SetDirection(90, 90, 0, 0);
  }
  const int32_t life = Life(p.Sized(25.0f, 30.0f, 50.0f) / p.f);
  t->SetLife(life, life);
  // Half the side of the square, centred on the point, in which the puffs are scattered; each puff
  // is created on its own so that it gets its own place.
  const int32_t h = p.Sized(5, 15, 30);
  for (int32_t n = p.Sized(6, 11, 16); n > 0; --n) {
    // Both draws advance the shared random sequence, so swapping them would change where puffs
    // land for a given seed. Separate statements fix the order, which function arguments would
    // not.
    const double dy = RandomInt(2 * h);  // y first
    const double dx = RandomInt(2 * h);
    p.Create(t, p.x - h + dx, p.y - h + dy, p.colour, 1);
  }
}

// Star, spark and flare: one shrinking particle of a random orientation.
void Star(const Preset& p, int32_t types, int32_t shape, float small_max) {
  SParticleType* t = PresetType(types + p.size);
  if (t == nullptr) return;
  t->SetShape(shape);
  t->SetSize(p.Sized(0.4f, 0.75f, 1.2f), p.Sized(small_max, 0.75f, 1.2f), -p.Sized(0.02f, 0.03f, 0.04f) * p.f, 0);
  t->SetOrientation(0, 360, 0, 0, false);
  // Life and shrink rate match: a small particle starting at 0.4 loses 0.02 a step for 20 steps, a
  // medium one 0.75 at 0.03 for 25, a large one 1.2 at 0.04 for 30, so each of these ends at size
  // 0. Change them together.
  const int32_t life = Life(p.Sized(20.0f, 25.0f, 30.0f) / p.f);
  t->SetLife(life, life);
  p.Create(t, p.x, p.y, p.colour, 1);
}

void Cloud(const Preset& p) {
  SParticleType* t = PresetType(kCloudTypes + p.size);
  if (t == nullptr) return;
  const float s = p.Sized(2.0f, 4.0f, 8.0f);
  t->SetShape(kShapeExplosion);
  t->SetSize(s, s, 0, 0);
  t->SetScale(1, 0.5f);
  // Fades in from nothing to 0.3 and out again over its life, so the cloud neither pops up nor
  // vanishes abruptly.
  t->SetAlpha3(0, 0.3f, 0);
  const int32_t life = Life(100.0f / p.f);
  t->SetLife(life, life);
  p.Create(t, p.x, p.y, p.colour, 1);
}

// Rain and snow fall over the whole room from just above it, whatever the point.
void Rain(const Preset& p) {
  int32_t width = 0, height = 0;
  // Without a current room there is no width or height to spread the drops over, so nothing is
  // created.
  if (!GetCurrentRoomSize(&width, &height)) return;
  SParticleType* t = PresetType(kRainType);
  if (t == nullptr) return;
  t->SetShape(kShapeLine);
  t->SetSize(0.2f, 0.3f, 0, 0);
  t->SetOrientation(0, 0, 0, 0, true);
  t->SetSpeed(7 * p.f, 7 * p.f, 0, 0);
  t->SetDirection(260, 260, 0, 0);
  t->SetAlpha1(0.4f);
  // At 7 units a step this carries a drop about 1.4 room heights: in a room 1000 high it lives 200
  // steps and travels 1400. The factor cancels out between speed and life.
  const int32_t life = Life(static_cast<float>(height) * 0.2f / p.f);
  t->SetLife(life, life);
  for (int32_t n = p.Sized(2, 5, 9); n > 0; --n) {
    const double y = RandomReal(20) - 30;  // y first
    // Start points reach a fifth of the width past the right edge, because a direction of 260
    // leans slightly left as the drops fall.
    const double x = RandomReal(1) * 1.2 * width;
    p.Create(t, x, y, p.colour, 1);
  }
}

void Snow(const Preset& p) {
  int32_t width = 0, height = 0;
  if (!GetCurrentRoomSize(&width, &height)) return;
  SParticleType* t = PresetType(kSnowType);
  if (t == nullptr) return;
  t->SetShape(kShapeSnow);
  t->SetSize(0.1f, 0.25f, 0, 0);
  t->SetAlpha1(0.6f);
  t->SetOrientation(0, 360, 0, 0, false);
  t->SetSpeed(2.5f * p.f, 3 * p.f, 0, 0);
  t->SetDirection(240, 300, 0, 20);
  // In a room 1000 high a flake lives 500 steps at factor 1 and covers at least 1250 units at the
  // slowest speed.
  const int32_t life = Life(static_cast<double>(height) * 0.5 / static_cast<double>(p.f));
  t->SetLife(life, life);
  for (int32_t n = p.Sized(1, 3, 7); n > 0; --n) {
    const double y = RandomReal(20) - 30;  // y first
    // Flakes drift to either side, so the start range runs from 60 left of the room to beyond its
    // right edge.
    const double x = RandomReal(1) * 1.2 * width - 60;
    p.Create(t, x, y, p.colour, 1);
  }
}

void EnsureSystem(int32_t& id, float depth) {
  // Ids are checked on every use, so a system that has gone is replaced, and the reference writes
  // the new id back into the shared state. The depth is set only on creation; a failed creation
  // leaves -1.
  if (ParticleSystemExists(id)) return;
  RParticleSystem* system = CreateParticleSystem(-1, true);
  id = system != nullptr ? system->id : -1;
  if (system != nullptr) system->SetDepth(depth);
}

}  // namespace

// Cheap to repeat: it makes only what is absent. The types are made as a set once, and single
// types lost later are replaced by PresetType.
void EnsureEffectSystems() {
  LegacyEffectsState& state = GetParticlesWorld().effects;
  EnsureSystem(state.below_system, kBelowDepth);
  EnsureSystem(state.above_system, kAboveDepth);
  if (!state.types_created) CreateEffectParticleTypes();
}

// Makes a full set on every call and points all slots at it, so callers check types_created first.
void CreateEffectParticleTypes() {
  LegacyEffectsState& state = GetParticlesWorld().effects;
  state.types_created = true;
  for (PresetTypeSlot& slot : state.types) {
    const SParticleType* type = NewParticleType();
    slot = {type->id, type->serial};
  }
}

void CreateLegacyEffect(int32_t system_id, int32_t kind, double x, double y, int32_t size, int32_t colour) {
  EnsureEffectSystems();
  // Checked before the cast, so the switch sees only known presets and needs no default. The
  // systems and types have been made by this point even when the kind is refused.
  if (kind < 0 || kind > static_cast<int32_t>(LegacyEffect::Snow)) return;
  RParticleSystem* system = GetParticleSystemInstance(system_id);
  // An id of -1, left by a failed creation, ends here with nothing drawn.
  if (system == nullptr) return;
  const Preset p{system, x, y, size == 0 || size == 2 ? size : 1, colour, FrameFactor()};
  switch (static_cast<LegacyEffect>(kind)) {
    case LegacyEffect::Explosion: return Explosion(p);
    case LegacyEffect::Ring: return Ring(p, kRingTypes, p.Sized(0.15f, 0.25f, 0.4f));
    case LegacyEffect::Ellipse: return Ring(p, kEllipseTypes, p.Sized(0.2f, 0.35f, 0.6f));
    case LegacyEffect::Firework: return Firework(p);
    case LegacyEffect::Smoke: return Smoke(p, false);
    case LegacyEffect::SmokeUp: return Smoke(p, true);
    case LegacyEffect::Star: return Star(p, kStarTypes, kShapeStar, 0.3f);
    case LegacyEffect::Spark: return Star(p, kSparkTypes, kShapeSpark, 0.4f);
    case LegacyEffect::Flare: return Star(p, kFlareTypes, kShapeFlare, 0.4f);
    case LegacyEffect::Cloud: return Cloud(p);
    case LegacyEffect::Rain: return Rain(p);
    case LegacyEffect::Snow: return Snow(p);
  }
}

// Removes the particles but keeps both systems and the preset types. A system that does not exist
// is skipped rather than made, and effects on layers or at depths are not touched.
void ClearLegacyEffects() {
  const LegacyEffectsState& state = GetParticlesWorld().effects;
  for (const int32_t id : {state.below_system, state.above_system}) {
    if (RParticleSystem* system = GetParticleSystemInstance(id)) system->ClearParticles();
  }
}

}  // namespace zt

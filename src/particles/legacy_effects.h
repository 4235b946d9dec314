// The twelve preset effects in three sizes: two hidden systems drawn below and above ordinary content, one
// per layer an effect was placed on, and 35 preset types each call reconfigures before it makes particles.
#pragma once

#include <array>
#include <cstdint>

namespace zt {

// Effect kinds, as the ef_ constants number them.
enum class LegacyEffect : int32_t {
  Explosion = 0, Ring, Ellipse, Firework, Smoke, SmokeUp, Star, Spark, Flare, Cloud, Rain, Snow,
};
inline constexpr int32_t kLegacyEffectTypeCount = 35;

// A preset type: its id, and the serial of the type made under it. A script may destroy a preset type and
// be given its id again for a type of its own: the serial tells them apart, and the preset is made anew.
struct PresetTypeSlot {
  int32_t id = -1;
  uint64_t serial = 0;
};

struct LegacyEffectsState {
  int32_t below_system = -1, above_system = -1;
  bool types_created = false;
  // The preset types in creation order (explosion fragments and flash per size, ring, ellipse, ...).
  std::array<PresetTypeSlot, kLegacyEffectTypeCount> types{};
};

// Makes the below system (depth 50) and the above system (depth -15000) when their ids name no system, then
// the preset types when they have not been made.
void EnsureEffectSystems();
void CreateEffectParticleTypes();
// The preset of the kind into the system; nothing for another kind, a missing system, or (rain and snow)
// without a current room. Size 0 small, 2 large, any other medium.
void CreateLegacyEffect(int32_t system_id, int32_t kind, double x, double y, int32_t size, int32_t colour);
// Removes the particles of the below and above systems; the layers' effect systems keep theirs.
void ClearLegacyEffects();

}  // namespace zt

// The effect_ builtins: the preset effects below or above ordinary content, on a layer or at a depth, and
// the clearing of the below and above systems.
#include "core/script_errors.h"
#include "particles/legacy_effects.h"
#include "particles/particle_element.h"
#include "particles/particles.h"
#include "particles/particles_world.h"
#include "rooms/rooms.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

// The layer's effect system, made on the layer when its id names none (and left -1 when that fails).
int32_t EffectSystemOfLayer(const EffectLayer& layer) {
  int32_t& id = *layer.effect_system_id;
  if (!ParticleSystemExists(id)) {
    id = -1;
    if (RParticleSystem* system = CreateParticleSystem(layer.id, false)) id = system->id;
  }
  return id;
}

}  // namespace

void effect_create_below(int32_t kind, double x, double y, int32_t size, Colour col) {
  EnsureEffectSystems();
  CreateLegacyEffect(GetParticlesWorld().effects.below_system, kind, x, y, size, col.value);
}

void effect_create_above(int32_t kind, double x, double y, int32_t size, Colour col) {
  EnsureEffectSystems();
  CreateLegacyEffect(GetParticlesWorld().effects.above_system, kind, x, y, size, col.value);
}

void effect_create_layer(ztval layer, int32_t kind, double x, double y, int32_t size, Colour col) {
  EffectLayer found;
  if (!FindEffectLayer(layer, &found)) RaiseError("effect_create_layer: layer does not exist");
  CreateLegacyEffect(EffectSystemOfLayer(found), kind, x, y, size, col.value);
}

// Without a layer target room (before the first room) no layer is made and nothing is created.
void effect_create_depth(int32_t depth, int32_t kind, double x, double y, int32_t size, Colour col) {
  EffectLayer found;
  if (!FindOrMakeEffectLayerAtDepth(depth, &found)) return;
  CreateLegacyEffect(EffectSystemOfLayer(found), kind, x, y, size, col.value);
}

void effect_clear() { ClearLegacyEffects(); }

namespace {

constexpr Builtin kLegacyEffectBuiltins[] = {
    Bind<effect_create_below, "effect_create_below", "kind", "x", "y", "size", "col">(),
    Bind<effect_create_above, "effect_create_above", "kind", "x", "y", "size", "col">(),
    Bind<effect_create_layer, "effect_create_layer", "layer", "kind", "x", "y", "size", "col">(),
    Bind<effect_create_depth, "effect_create_depth", "depth", "kind", "x", "y", "size", "col">(),
    Bind<effect_clear, "effect_clear">(),
};

}  // namespace

extern const BuiltinFamily kLegacyEffectBuiltinsFamily = {"legacy effects", FunctionLanguage::Script, nullptr,
                                                          kLegacyEffectBuiltins};

}  // namespace zt

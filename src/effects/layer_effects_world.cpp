// The effect world.
#include "effects/layer_effects_world.h"

#include "effects/effects.h"

namespace zt {

EffectsWorld& GetEffectsWorld() { return GetWorld<EffectsWorld>(); }

void MakeEffectsWorld() { GetEffectsWorld(); }

}  // namespace zt

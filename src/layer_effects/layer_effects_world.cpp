// The effect world.
#include "layer_effects/layer_effects_world.h"

#include "layer_effects/layer_effects.h"

namespace zt {

EffectsWorld& GetEffectsWorld() { return GetWorld<EffectsWorld>(); }

void MakeEffectsWorld() { GetEffectsWorld(); }

}  // namespace zt

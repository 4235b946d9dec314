// Running systems and particle-system assets read back as structs, and assets made from structs.
#pragma once

#include <cstdint>

#include "core/ztval.h"

namespace zt {

class QXObjectBase;
class RParticleSystem;

// The system struct of a running system: its asset's name, origin, position, draw order, global space and
// every emitter of its list.
ztval GetParticleSystemInfo(RParticleSystem* system);
// The system struct of an asset, its templates from the last to the first; raises "asset not found".
ztval GetParticleSystemAssetInfo(int32_t index);
// particle_add: a new asset from a struct, returned as its script reference. A refused value deletes the
// asset and what it made so far and raises its message.
ztval ParticleAddFromStruct(QXObjectBase* info);

}  // namespace zt

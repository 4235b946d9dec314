// How the particle builtins turn script arguments into systems, types, emitters and asset indices, and the
// particle-system asset family ("ZTParticleSystem") whose table the archive's systems fill.
#pragma once

#include <cstdint>

#include "archive/resource.h"
#include "particles/particle_assets.h"
#include "core/ztval.h"
#include "particles/particle_system.h"
#include "script/binding.h"

namespace zt {

uint16_t GetParticleSystemAssetTag();
// The asset an object designates through its resource reference, or null. Never raises.
CParticleSystem* ResolveParticleSystemAssetRef(ztval value);

// Handles: the script object of the native (valid while its id is not -1) or a number (ValueToInt32,
// whose conversion error passes) looked up in the table. The null object word is never valid.
RParticleSystem* SystemFromHandle(ztval handle);
SParticleType* TypeFromHandle(ztval handle);
// An emitter of the system by object or by index; null unless found and alive. Whether an object's emitter
// belongs to the system is the caller's next check.
SEmitter* EmitterFromHandle(RParticleSystem* system, ztval handle);

// The psys_asset argument: the asset index a value names, -1 for an object that names none.
struct PsysAssetArg {
  int32_t index = -1;
};
template <>
struct ArgTo<PsysAssetArg> {
  static PsysAssetArg Convert(ztval v);
};

}  // namespace zt

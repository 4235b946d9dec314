// Handle resolution of the particle builtins and the psys_asset conversion.
#include "particles/particle_handles.h"

#include "archive/error_texts.h"
#include "core/conversions.h"
#include "core/script_errors.h"
#include "core/script_object.h"

namespace zt {

uint16_t GetParticleSystemAssetTag() { return CParticleSystem::GetTypeTag(); }

CParticleSystem* ResolveParticleSystemAssetRef(ztval value) {
  if (!Is(value, ValueKind::Object)) return nullptr;
  return ValueToResourceOf<CParticleSystem>(value);
}

namespace {

// An object word: the native it stands for when registered; a null object word is no handle. Any other
// value: nullopt, the caller looks its number up.
template <class T>
bool FromObject(ztval handle, T** out) {
  if (!Is(handle, ValueKind::Object)) return false;
  T* found = TaggedCast<T>(ValueAsObject(handle));
  *out = found != nullptr && found->id != -1 ? found : nullptr;
  return true;
}

}  // namespace

RParticleSystem* SystemFromHandle(ztval handle) {
  RParticleSystem* system = nullptr;
  if (FromObject(handle, &system)) return system;
  return GetParticleSystemInstance(ValueToInt32(handle));
}

SParticleType* TypeFromHandle(ztval handle) {
  SParticleType* type = nullptr;
  if (FromObject(handle, &type)) return type;
  return GetParticleTypeTable().Get(ValueToInt32(handle));
}

SEmitter* EmitterFromHandle(RParticleSystem* system, ztval handle) {
  SEmitter* emitter = nullptr;
  if (Is(handle, ValueKind::Object)) {
    emitter = TaggedCast<SEmitter>(ValueAsObject(handle));
  } else {
    emitter = system->GetEmitter(ValueToInt32(handle));
  }
  return emitter != nullptr && emitter->alive() ? emitter : nullptr;
}

PsysAssetArg ArgTo<PsysAssetArg>::Convert(ztval v) {
  if (Is(v, ValueKind::Object) && ValueAsObject(v) != nullptr) {
    const CParticleSystem* asset = ResolveParticleSystemAssetRef(v);
    return {asset != nullptr ? asset->index() : -1};
  }
  int32_t index;
  if (Is(v, ValueKind::Int32)) {
    index = AsInt32(v);
  } else if (IsNumberValue(v)) {
    index = TruncToInt32(RealOf(v));
  } else {
    RaiseError(kNotAnAssetRef);
  }
  if (index < -1) RaiseError(kNotAnAssetRef);
  if (index >= 0) LogDeprecated(kNumericAssetId);
  return {index};
}

}  // namespace zt

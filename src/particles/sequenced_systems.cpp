// Running systems by id, as sequences' particle tracks drive the systems they make.
#include "particles/particles.h"

#include "particles/particle_assets.h"
#include "particles/particle_handles.h"
#include "particles/particle_system.h"
#include "particles/particle_types.h"
#include "maths3d/matrix44.h"

namespace zt {

// Gives callers an id instead of a pointer to a running system. Each later call looks the id up
// afresh and forwards to the system's own methods, so an id may outlive its system and the call
// then does nothing. Creation returns -1 when no system could be made.
int32_t MakeParticleSystemFromAsset(int32_t asset) {
  RParticleSystem* system = ParticleSystemAssetExists(asset) ? InstantiateParticleSystemAsset(asset, -1, true, nullptr)
                                                             : CreateParticleSystem(-1, true);
  return system != nullptr ? system->id : -1;
}

void DestroyParticleSystem(int32_t id) {
  if (RParticleSystem* system = GetParticleSystemInstance(id)) system->Destroy();
}

void SetParticleSystemAutomatic(int32_t id, bool update, bool draw) {
  if (RParticleSystem* system = GetParticleSystemInstance(id)) {
    system->SetAutomaticUpdate(update);
    system->SetAutomaticDraw(draw);
  }
}

void SetParticleSystemTransform(int32_t id, const Matrix44& transform) {
  if (RParticleSystem* system = GetParticleSystemInstance(id)) system->SetMatrix(transform);
}

// Each emitter it finds gets a new delay, including those that the tests below then skip.
void RefireParticleSystemBursts(int32_t id) {
  RParticleSystem* system = GetParticleSystemInstance(id);
  if (system == nullptr) return;
  const auto count = static_cast<int32_t>(system->emitters.size());
  for (int32_t index = 0; index < count; ++index) {
    SEmitter* emitter = system->GetEmitter(index);
    if (emitter == nullptr) continue;
    emitter->RestartDelay();
    // Read only after RestartDelay, so the test sees the new delay and not what was left of the
    // old one. A burst emitter that draws 0 fires now; one that draws 0.5 is passed over.
    const float delay = static_cast<float>(emitter->delay_remaining);
    // Both bits must be set: comparing with the full mask rejects an emitter that is alive but
    // disabled, which a plain non-zero test would let through.
    const bool alive_and_enabled = (emitter->flags & (kEmitterAlive | kEmitterEnabled)) == (kEmitterAlive | kEmitterEnabled);
    if (!alive_and_enabled || emitter->mode != 1 || delay > 0) continue;
    // The emitter holds its type by id, so the type is looked up before the burst uses it.
    if (GetParticleTypeTable().Get(emitter->parttype) != nullptr) {
      system->BurstEmitter(emitter, emitter->parttype, emitter->number);
    }
  }
}

void StepParticleSystem(int32_t id) {
  if (RParticleSystem* system = GetParticleSystemInstance(id)) system->Update();
}

void DrawParticleSystemInColour(int32_t id, uint32_t colour, float alpha) {
  if (RParticleSystem* system = GetParticleSystemInstance(id)) system->Draw(colour, alpha);
}

int32_t ParticleAssetIndexOfValue(ztval value) {
  const CParticleSystem* asset = ResolveParticleSystemAssetRef(value);
  return asset != nullptr ? asset->index() : -1;
}

}  // namespace zt

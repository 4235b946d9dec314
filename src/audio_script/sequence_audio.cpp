// The audio calls sequences make: emitters, buses and the effect structs in their slots.
#include "audio_script/sequence_audio.h"

#include "core/log.h"
#include "audio_script/audio_bridge.h"
#include "audio_script/audio_buses.h"
#include "audio_script/sound_world.h"

namespace zt::AudioInterface {
namespace {

// Gives sequences access to emitters, buses and effects. Emitters are plain engine ids: their
// calls first ask Ready, then go through the engine table and pass the result code to CheckResult.
// Buses and effects are struct objects, and their slot and parameter calls forward to the object's
// own methods. The two meet where an emitter is tied to a bus, as the engine knows the bus by
// handle and sequences know it by pointer.
bool Ready() { return IsInitialised(); }

}  // namespace

bool IsSoundPaused(int32_t id) { return IsPaused(id); }

int32_t CreateEmitter() {
  int32_t emitter = -1;
  // Ready is tested first, so the engine is not called before initialisation. A refused creation
  // gives -1, whatever the out-value holds.
  if (!Ready() || CheckResult(Api().EmitterCreate(&emitter)) != kQXALOk) return -1;
  return emitter;
}

void FreeEmitter(int32_t emitter) {
  if (Ready()) CheckResult(Api().EmitterFree(emitter));
}

void SetEmitterPosition(int32_t emitter, double x, double y, double z) {
  if (Ready()) CheckResult(Api().EmitterSetPosition(emitter, x, y, z));
}

void SetEmitterFalloff(int32_t emitter, double reference, double maximum, double factor) {
  if (Ready()) CheckResult(Api().EmitterSetFalloff(emitter, reference, maximum, factor));
}

void SetEmitterGain(int32_t emitter, double gain, int32_t fade_milliseconds) {
  if (Ready()) CheckResult(Api().EmitterSetGain(emitter, gain, fade_milliseconds));
}

void SetEmitterPitch(int32_t emitter, double pitch) {
  if (Ready()) CheckResult(Api().EmitterSetPitch(emitter, pitch));
}

AudioBusStruct* GetEmitterBus(int32_t emitter) {
  int32_t handle = -1;
  if (!Ready() || CheckResult(Api().EmitterGetBus(emitter, &handle)) != kQXALOk) return nullptr;
  // Turns the engine's handle back into the struct that owns it.
  return AudioBusStruct::FindByHandle(handle);
}

void SetEmitterBus(int32_t emitter, AudioBusStruct* bus) {
  // A null bus is ignored and does not detach the emitter, which keeps the bus it had.
  if (Ready() && bus != nullptr) CheckResult(Api().EmitterSetBus(emitter, bus->handle()));
}

void ClearBusEmitters(AudioBusStruct* bus) {
  if (!Ready() || bus == nullptr) return;
  // The null test above has to come first: without it, a null bus would match a main bus that does
  // not exist yet.
  if (bus == GetSoundWorld().main_bus) {
    log::GetDefaultLogger()->Log(log::Level::Warning, "Cannot clear the emitters of the main bus\n");
    return;
  }
  CheckResult(Api().BusClearEmitters(bus->handle()));
}

AudioBusStruct* MainBus() { return GetSoundWorld().main_bus; }

AudioBusStruct* CreateBus() { return AudioBusStruct::Create(); }

AudioEffectStruct* CreateEffect(int32_t type) {
  // The composite EQ (10) is no effect a sequence makes.
  if (!Ready() || type == kEffectEQ) return nullptr;
  // Without a parameter array the effect starts from its defaults.
  return AudioEffectStruct::Create(type, nullptr);
}

QXObjectBase* GetScriptObject(AudioBusStruct* bus) { return bus ? bus->GetScriptObject() : nullptr; }
QXObjectBase* GetScriptObject(AudioEffectStruct* effect) { return effect ? effect->GetScriptObject() : nullptr; }

AudioBusStruct* BusOfScriptObject(QXObjectBase* object) {
  return object ? TaggedCast<AudioBusStruct>(object) : nullptr;
}
AudioEffectStruct* EffectOfScriptObject(QXObjectBase* object) {
  return object ? TaggedCast<AudioEffectStruct>(object) : nullptr;
}

// The slot and parameter calls from here on use the pointer unchecked, so bus and effect must not
// be null.
AudioEffectStruct* GetBusEffect(const AudioBusStruct* bus, int32_t slot) { return bus->GetEffect(slot); }
void SetBusEffect(AudioBusStruct* bus, int32_t slot, AudioEffectStruct* effect) { bus->SetEffect(slot, effect); }

int32_t BusParameterCount() { return static_cast<int32_t>(BusParamDescriptors().size()); }

AudioParameterInfo BusParameterInfo(int32_t index) {
  // The index is not checked: it must lie from 0 to BusParameterCount() - 1.
  const AudioParamDescriptor& d = BusParamDescriptors()[static_cast<size_t>(index)];
  return {d.default_value, d.integer != 0};
}

double GetBusParameter(const AudioBusStruct* bus, int32_t index) { return bus->GetEngineParam(index); }
void SetBusParameter(AudioBusStruct* bus, int32_t index, double value) { bus->SetParam(index, value); }

int32_t EffectParameterCount(const AudioEffectStruct* effect) {
  return static_cast<int32_t>(effect->GetParamDescriptors().size());
}

AudioParameterInfo EffectParameterInfo(const AudioEffectStruct* effect, int32_t index) {
  // The descriptor list comes from the effect itself, so take the upper limit from
  // EffectParameterCount of the same effect.
  const AudioParamDescriptor& d = effect->GetParamDescriptors()[static_cast<size_t>(index)];
  return {d.default_value, d.integer != 0};
}

double GetEffectParameter(const AudioEffectStruct* effect, int32_t index) { return effect->GetParam(index); }
void SetEffectParameter(AudioEffectStruct* effect, int32_t index, double value) { effect->SetParam(index, value); }

}  // namespace zt::AudioInterface

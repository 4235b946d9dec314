// What sequences ask of the audio interface: sounds played on emitters, the emitters' settings, buses and the
// effect structs in their eight slots. Buses and effects stay opaque here; callers reach their slots and
// parameters through the functions below. Every call answers its default (-1, null, false, nothing) while
// audio is not initialised.
#pragma once

#include <cstdint>

namespace zt {

class AudioBusStruct;
class AudioEffectStruct;
class QXObjectBase;
struct QXALPlayRequest;

// A parameter's default value and whether it takes whole numbers only.
struct AudioParameterInfo {
  double default_value = 0.0;
  bool integer = false;
};

namespace AudioInterface {

// ---- Sounds
// Defaults: gain 1, no offset, pitch 1, listener mask 1, no emitter.
void InitPlayParams(QXALPlayRequest& request);
int32_t PlaySound(const QXALPlayRequest& request);
void StopSound(int32_t id);
void PauseSound(int32_t id);
void ResumeSound(int32_t id);
bool IsSoundPaused(int32_t id);

// ---- Emitters
int32_t CreateEmitter();
void FreeEmitter(int32_t emitter);
void SetEmitterPosition(int32_t emitter, double x, double y, double z);
void SetEmitterFalloff(int32_t emitter, double reference, double maximum, double factor);
void SetEmitterGain(int32_t emitter, double gain, int32_t fade_milliseconds);
void SetEmitterPitch(int32_t emitter, double pitch);
// The bus the emitter feeds, or null.
AudioBusStruct* GetEmitterBus(int32_t emitter);
void SetEmitterBus(int32_t emitter, AudioBusStruct* bus);
// Moves every emitter off the bus; refused, with a log line, for the main bus.
void ClearBusEmitters(AudioBusStruct* bus);

// ---- Buses and effects
AudioBusStruct* MainBus();
// A new bus entered in the bus table, or null when the engine refuses.
AudioBusStruct* CreateBus();
// A new effect of a type code (Bitcrusher 0, Delay 1, Gain 2, HPF2 3, LPF2 4, Reverb1 5, Tremolo 6, PeakEQ 7,
// HiShelf 8, LoShelf 9, Compressor 11) with its defaults; null for another code.
AudioEffectStruct* CreateEffect(int32_t type);

// The script object scripts see for a bus or an effect (made on first use).
QXObjectBase* GetScriptObject(AudioBusStruct* bus);
QXObjectBase* GetScriptObject(AudioEffectStruct* effect);
// The bus or effect behind a script object, or null when it is not one.
AudioBusStruct* BusOfScriptObject(QXObjectBase* object);
AudioEffectStruct* EffectOfScriptObject(QXObjectBase* object);

// Slots 0..7: the effect there (null when empty or out of range); setting replaces it (null empties, ignored
// above 7).
AudioEffectStruct* GetBusEffect(const AudioBusStruct* bus, int32_t slot);
void SetBusEffect(AudioBusStruct* bus, int32_t slot, AudioEffectStruct* effect);

int32_t BusParameterCount();
AudioParameterInfo BusParameterInfo(int32_t index);
double GetBusParameter(const AudioBusStruct* bus, int32_t index);
void SetBusParameter(AudioBusStruct* bus, int32_t index, double value);

int32_t EffectParameterCount(const AudioEffectStruct* effect);
AudioParameterInfo EffectParameterInfo(const AudioEffectStruct* effect, int32_t index);
double GetEffectParameter(const AudioEffectStruct* effect, int32_t index);
// Clamps and stores the value and passes it to every engine effect made from the struct.
void SetEffectParameter(AudioEffectStruct* effect, int32_t index, double value);

}  // namespace AudioInterface
}  // namespace zt

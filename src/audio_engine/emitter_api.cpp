// The listener and emitter calls of the flat API, and the tick step that moves the voices of every emitter
// with it. Changes of an emitter's falloff, gain, pitch, listener mask and bus reach its live voices at once.
#include <algorithm>
#include <limits>

#include "audio_engine/audio_engine.h"
#include "audio_engine/audio_world.h"
#include "audio_engine/buses.h"
#include "audio_engine/conventions.h"
#include "audio_engine/error_texts.h"
#include "audio_engine/sound_instances.h"
#include "audio_engine/source_layer.h"

namespace zt {
namespace {

constexpr const char* kNoListener = "Audio listener has not been initialised\n";
constexpr const char* kUnknownListener = "Index did not map to an existing audio listener\n";
constexpr const char* kUnknownEmitter = "Index did not map to an existing audio emitter\n";
constexpr const char* kUnknownBus = "Handle did not map to an existing audio bus\n";

AudioWorld& AudioState() { return GetAudioWorld(); }
// Shared answer for a null out pointer. The callers return it before they look anything up, so a
// null argument is the error reported even when the index is bad too.
int32_t NullOut() { return ReportError(kQXALNullArgument, audio_texts::kNullParameter); }

// The listener the index names, or the code that says why there is none.
int32_t FindListener(int32_t index, AudioListener** out) {
  // A missing listener is tested before the index, so with no listener every index gives
  // kQXALMissing. Once one exists, only index 0 is valid. On failure *out is left as it was.
  AudioWorld& world = AudioState();
  if (!world.listener) return ReportError(kQXALMissing, kNoListener);
  if (index != 0) return ReportError(kQXALUnknownHandle, kUnknownListener);
  *out = world.listener.get();
  return kQXALOk;
}

// The target must be a field of the listener that the index names, since changed is set on that
// listener. The doubles of the API narrow to float here, and changed is set even when the new
// values equal the old ones.
int32_t SetVector(int32_t index, float (&target)[3], double x, double y, double z) {
  AudioListener* listener = nullptr;
  if (const int32_t code = FindListener(index, &listener)) return code;
  target[0] = static_cast<float>(x), target[1] = static_cast<float>(y), target[2] = static_cast<float>(z);
  listener->changed = true;
  return kQXALOk;
}

// The live instances of an emitter: listed, active, not finished and holding a voice.
template <class F>
void ForEachLiveInstance(Emitter& emitter, F&& f) {
  // Slots can be null because RemoveInstance empties them without erasing. The loop walks the real
  // list, so f must not add to it or clear it.
  for (SoundInstanceRecord* instance : emitter.instances)
    if (instance && instance->active && !instance->finished && instance->voice >= 0) f(*instance);
}

// __FILE__ and __LINE__ expand here, so the step text and the function name are what tell one
// failing call from another.
void Check(const char* step, const char* function) { CheckALError(AudioState().hooks, step, __FILE__, function, __LINE__); }

// The bus of an emitter; one freed since then has handed its emitters to the main bus.
AudioBus* BusOf(AudioEngine& engine, const Emitter& emitter) {
  // Null means there is no mixer or the emitter was never given a bus. A recorded id that FindBus
  // no longer knows gives the main bus instead.
  if (!engine.bus_manager || emitter.bus < 0) return nullptr;
  AudioBus* bus = engine.bus_manager->FindBus(emitter.bus);
  return bus ? bus : &engine.bus_manager->main_bus();
}

// Points the emitter's record and the voices of its instances at the bus.
void PointAt(AudioEngine& engine, Emitter& emitter, AudioBus& bus) {
  // The id is recorded even without a context; only the update of the sources needs one.
  emitter.bus = bus.GetId();
  if (!engine.context) return;
  // One lock covers the whole walk, so the emitter's voices change bus together as seen by other
  // holders of this mutex.
  HostLock lock(engine.hooks, engine.context->mutex);
  for (SoundInstanceRecord* instance : emitter.instances) {
    // This test is wider than ForEachLiveInstance: an inactive or finished instance that still has
    // a voice number is moved too, so its source does not keep a pointer to the old bus.
    if (!instance || instance->voice < 0) continue;
    if (ALsource* source = engine.context->FindSource(InstanceSource(*instance)))
      source->bus = &bus;
    else
      RaiseALError(*engine.context, AL_INVALID_NAME);
  }
}

// Moves the emitter to the bus: the bus lists change and, through the emitter link, the record follows.
void AttachToBus(AudioEngine& engine, Emitter& emitter, AudioBus& bus) {
  // BusOf has to read the old bus id before PointAt overwrites it; in the other order the emitter
  // would seem to leave the bus it is joining.
  engine.bus_manager->AttachEmitter(&emitter, BusOf(engine, emitter), bus);
  PointAt(engine, emitter, bus);
}

// Serves new and reused slots alike, so it must overwrite what the previous user of the slot left
// behind. The bus field is left alone on purpose of order: QXAL_EmitterCreate attaches the emitter
// afterwards and needs the old bus for that.
void ResetEmitter(Emitter& emitter) {
  std::fill_n(emitter.position, 3, 0.0f);
  std::fill_n(emitter.velocity, 3, 0.0f);
  emitter.active = true;
  emitter.reference_distance = 100.0f;
  emitter.max_distance = 100000.0f;
  emitter.falloff_factor = 1.0f;
  // A fade from the slot's earlier use may still be listed under this gain's address. It is taken
  // off the list before Init, so that it cannot go on changing the fresh gain.
  if (AudioEngine* engine = GetAudioEngine()) engine->gain_ramps.remove(&emitter.gain);
  emitter.gain.Init(1.0f);
  emitter.pitch = 1.0f;
  // The default mask is copied at creation, so a later QXAL_EngineSetListenerMask does not alter
  // emitters that exist already.
  emitter.listener_mask = AudioState().sounds.default_listener_mask;
  emitter.instances.clear();
}

}  // namespace

// Unlinks both directions: the emitter's slot and the instance's back pointer. The slot is set to
// null and not erased, so the list keeps its size and a loop over it stays valid.
void Emitter::RemoveInstance(SoundInstanceRecord* instance) {
  const auto slot = std::find(instances.begin(), instances.end(), instance);
  // The null test matters because a null argument can match a slot emptied earlier, and the code
  // below would then write through it.
  if (slot == instances.end() || !instance) return;
  *slot = nullptr;
  instance->emitter = nullptr;
}

// Gives the bus manager three callbacks that take emitters as plain pointers. Each looks up the
// engine or the emitter table when it is called, so nothing captured here can go stale after a
// restart.
void InstallEmitterLink(AudioBusManager& buses) {
  buses.emitter_link.point_at = [](void* emitter, AudioBus& bus) {
    if (AudioEngine* engine = GetAudioEngine()) PointAt(*engine, *static_cast<Emitter*>(emitter), bus);
  };
  // Finds the emitter by address and answers its index in the table, or -1 when it is unknown or
  // freed. With slot 0 active and slot 1 freed, the address in slot 0 gives 0 and the one in slot
  // 1 gives -1.
  buses.emitter_link.active_index = [](const void* emitter) -> int32_t {
    const auto& emitters = AudioState().sounds.emitters;
    for (size_t i = 0; i < emitters.size(); ++i)
      if (emitters[i].get() == emitter) return emitters[i]->active ? static_cast<int32_t>(i) : -1;
    return -1;
  };
  // Goes through every source of the context, not just those of emitters, so that once it returns
  // no source there points at the bus being left.
  buses.emitter_link.point_sources = [](const AudioBus& from, AudioBus& to) {
    AudioEngine* engine = GetAudioEngine();
    if (!engine || !engine->context) return;
    HostLock lock(engine->hooks, engine->context->mutex);
    for (const auto& source : engine->context->sources) {
      if (source->bus == &from) source->bus = &to;
    }
  };
}

// A freed emitter keeps its record in the table but counts as missing here. The sign is tested
// before the cast, since a negative index would turn into a huge size_t.
Emitter* GetEmitter(int32_t index) {
  auto& emitters = AudioState().sounds.emitters;
  if (index < 0 || static_cast<size_t>(index) >= emitters.size()) return nullptr;
  Emitter* emitter = emitters[static_cast<size_t>(index)].get();
  return emitter->active ? emitter : nullptr;
}

// QXAL_EmitterSetPosition and QXAL_EmitterSetVelocity write only the emitter's record; this step
// is what carries the values to the sources. It takes every listed instance, without the active
// and finished tests of ForEachLiveInstance.
void UpdateEmitters(AudioEngine& engine) {
  if (!engine.context) return;
  for (auto& emitter : AudioState().sounds.emitters) {
    if (!emitter->active) continue;
    for (SoundInstanceRecord* instance : emitter->instances) {
      if (!instance) continue;
      {
        // The inner block keeps the lock for this one copy, so the three coordinates change
        // together and Check runs with the lock released.
        HostLock lock(engine.hooks, engine.context->mutex);
        ALsource* source = engine.context->FindSource(InstanceSource(*instance));
        // Skips the velocity as well, as the continue belongs to the instance loop.
        if (!source) continue;
        std::copy_n(emitter->position, 3, source->position);
      }
      Check("Setting source position", "QXAL_Tick");
      {
        HostLock lock(engine.hooks, engine.context->mutex);
        // The lock was released in between, so the source pointer found above may no longer hold
        // and the source is looked up again.
        if (ALsource* source = engine.context->FindSource(InstanceSource(*instance)))
          std::copy_n(emitter->velocity, 3, source->velocity);
      }
      Check("Setting source velocity", "QXAL_Tick");
    }
  }
}

// ---- Listener

int32_t QXAL_ListenerSetPosition(int32_t listener, double x, double y, double z) {
  // The listener must be found first because the target passed on is one of its own fields.
  AudioListener* found = nullptr;
  if (const int32_t code = FindListener(listener, &found)) return code;
  return SetVector(listener, found->position, x, y, z);
}

int32_t QXAL_ListenerSetVelocity(int32_t listener, double x, double y, double z) {
  AudioListener* found = nullptr;
  if (const int32_t code = FindListener(listener, &found)) return code;
  return SetVector(listener, found->velocity, x, y, z);
}

int32_t QXAL_ListenerSetOrientation(int32_t listener, double at_x, double at_y, double at_z, double up_x,
                                    double up_y, double up_z) {
  AudioListener* found = nullptr;
  if (const int32_t code = FindListener(listener, &found)) return code;
  // The result can be dropped: the same index was resolved just above. The two vectors are stored
  // as given, with no normalising here.
  SetVector(listener, found->at, at_x, at_y, at_z);
  return SetVector(listener, found->up, up_x, up_y, up_z);
}

int32_t QXAL_ListenerGetData(int32_t listener, QXALListenerData* out) {
  if (!out) return NullOut();
  AudioListener* found = nullptr;
  if (const int32_t code = FindListener(listener, &found)) return code;
  std::copy_n(found->position, 3, out->position);
  std::copy_n(found->velocity, 3, out->velocity);
  std::copy_n(found->at, 3, out->at);
  std::copy_n(found->up, 3, out->up);
  return kQXALOk;
}

int32_t QXAL_ListenerSetGain(int32_t listener, float gain) {
  AudioListener* found = nullptr;
  if (const int32_t code = FindListener(listener, &found)) return code;
  // A negative gain becomes silence: -0.5 is passed on as 0. There is no upper limit here.
  found->SetGain(AudioState().engine.get(), std::max(gain, 0.0f));
  return kQXALOk;
}

int32_t QXAL_ListenerGetGain(int32_t listener, float* out) {
  if (!out) return NullOut();
  AudioListener* found = nullptr;
  if (const int32_t code = FindListener(listener, &found)) return code;
  *out = found->GetGain();
  return kQXALOk;
}

int32_t QXAL_ListenerGetInfo(int32_t listener, QXALListenerInfo* out) {
  // Only the index is tested, so this answers even before a listener exists. For index 0 the mask
  // is 1u << 0, which is 1.
  if (listener != 0) return ReportError(kQXALUnknownHandle, kUnknownListener);
  *out = {"default", 1u << listener, listener};
  return kQXALOk;
}

int32_t QXAL_ListenerGetCount(int32_t* out) {
  // The count is fixed at one and does not depend on whether the listener has been set up.
  if (!out) return NullOut();
  *out = 1;
  return kQXALOk;
}

int32_t QXAL_EngineGetListenerMask(uint32_t* out) {
  if (!out) return NullOut();
  *out = AudioState().sounds.default_listener_mask;
  return kQXALOk;
}

int32_t QXAL_EngineSetListenerMask(uint32_t mask) {
  // Affects emitters created from now on; ResetEmitter reads it for each of them.
  AudioState().sounds.default_listener_mask = mask;
  return kQXALOk;
}

// ---- Emitters

int32_t QXAL_EmitterCreate(int32_t* out_index) {
  if (!out_index) return NullOut();
  auto& emitters = AudioState().sounds.emitters;
  AudioEngine* engine = GetAudioEngine();
  // The first freed slot is used again before the table grows. With slots active, freed, active
  // the new emitter gets index 1, so an index kept after QXAL_EmitterFree may later name a
  // different emitter.
  size_t index = 0;
  while (index < emitters.size() && emitters[index]->active) ++index;
  // The table holds pointers, so growing it moves no Emitter, and the addresses kept by instances
  // and gain ramps stay valid.
  if (index == emitters.size()) emitters.push_back(std::make_unique<Emitter>());
  Emitter& emitter = *emitters[index];
  ResetEmitter(emitter);
  // Without a mixer the emitter is still created, and its bus stays as the record has it.
  if (engine && engine->bus_manager) AttachToBus(*engine, emitter, engine->bus_manager->main_bus());
  *out_index = static_cast<int32_t>(index);
  return kQXALOk;
}

int32_t QXAL_EmitterFree(int32_t index) {
  Emitter* emitter = GetEmitter(index);
  if (!emitter) return ReportError(kQXALUnknownHandle, kUnknownEmitter);
  // Stopping releases each instance, which empties its slot: walk a copy.
  const std::vector<SoundInstanceRecord*> instances = emitter->instances;
  // The same test as in ForEachLiveInstance, written out because that helper walks the emitter's
  // own list. Instances that fail it are not stopped here.
  for (SoundInstanceRecord* instance : instances)
    if (instance && instance->active && !instance->finished && instance->voice >= 0) StopSoundInstance(*instance, true);
  AudioEngine* engine = GetAudioEngine();
  // Takes the emitter off a bus of its own, so that bus no longer lists a freed emitter. This
  // happens while the emitter is still active, because active_index answers -1 once it is not.
  if (engine && engine->bus_manager) AttachToBus(*engine, *emitter, engine->bus_manager->main_bus());
  // The slot stays in the table, which keeps the indices of the other emitters unchanged and
  // leaves it for QXAL_EmitterCreate.
  emitter->active = false;
  return kQXALOk;
}

int32_t QXAL_EmitterExists(int32_t index, uint8_t* out) {
  // A bad or freed index is a normal answer of 0 here, not an error; only a null out pointer
  // fails.
  if (!out) return NullOut();
  const auto& emitters = AudioState().sounds.emitters;
  *out = index >= 0 && static_cast<size_t>(index) < emitters.size() && emitters[static_cast<size_t>(index)]->active;
  return kQXALOk;
}

namespace {
// The member pointer picks the field, so position and velocity share one body. Only the record
// changes here; live voices follow in UpdateEmitters.
template <size_t N>
int32_t WriteEmitterVector(int32_t index, float (Emitter::*field)[N], double x, double y, double z) {
  Emitter* emitter = GetEmitter(index);
  if (!emitter) return ReportError(kQXALUnknownHandle, kUnknownEmitter);
  float* target = emitter->*field;
  target[0] = static_cast<float>(x), target[1] = static_cast<float>(y), target[2] = static_cast<float>(z);
  return kQXALOk;
}

// Copies three floats, so out must have room for three. When the index is bad nothing is written.
template <size_t N>
int32_t ReadEmitterVector(int32_t index, float (Emitter::*field)[N], float* out) {
  Emitter* emitter = GetEmitter(index);
  if (!emitter) return ReportError(kQXALUnknownHandle, kUnknownEmitter);
  std::copy_n(emitter->*field, 3, out);
  return kQXALOk;
}
}  // namespace

int32_t QXAL_EmitterSetPosition(int32_t index, double x, double y, double z) {
  return WriteEmitterVector(index, &Emitter::position, x, y, z);
}
int32_t QXAL_EmitterGetPosition(int32_t index, float* out_xyz) {
  return ReadEmitterVector(index, &Emitter::position, out_xyz);
}
int32_t QXAL_EmitterSetVelocity(int32_t index, double x, double y, double z) {
  return WriteEmitterVector(index, &Emitter::velocity, x, y, z);
}
int32_t QXAL_EmitterGetVelocity(int32_t index, float* out_xyz) {
  return ReadEmitterVector(index, &Emitter::velocity, out_xyz);
}

int32_t QXAL_EmitterSetFalloff(int32_t index, double reference_distance, double max_distance, double falloff_factor) {
  Emitter* emitter = GetEmitter(index);
  if (!emitter) return ReportError(kQXALUnknownHandle, kUnknownEmitter);
  // The record is written first, and the loop then sends the stored floats, so record and voices
  // hold the same rounded values.
  emitter->reference_distance = static_cast<float>(reference_distance);
  emitter->max_distance = static_cast<float>(max_distance);
  emitter->falloff_factor = static_cast<float>(falloff_factor);
  ForEachLiveInstance(*emitter, [&](SoundInstanceRecord& instance) {
    const uint32_t voice = InstanceSource(instance);
    // Each parameter has its own Check, so a reported error names the setting that caused it.
    qxalSourcef(voice, AL_REFERENCE_DISTANCE, emitter->reference_distance);
    Check("Setting source reference distance", "QXAL_EmitterSetFalloff");
    qxalSourcef(voice, AL_MAX_DISTANCE, emitter->max_distance);
    Check("Setting source max distance", "QXAL_EmitterSetFalloff");
    qxalSourcef(voice, AL_ROLLOFF_FACTOR, emitter->falloff_factor);
    Check("Setting source rolloff factor", "QXAL_EmitterSetFalloff");
  });
  return kQXALOk;
}

int32_t QXAL_EmitterSetGain(int32_t index, double gain, int32_t milliseconds) {
  Emitter* emitter = GetEmitter(index);
  if (!emitter) return ReportError(kQXALUnknownHandle, kUnknownEmitter);
  // Both values are clamped before use: a gain of -1 over -20 milliseconds becomes a gain of 0
  // over 0 milliseconds.
  gain = std::max(gain, 0.0);
  milliseconds = std::max(milliseconds, 0);
  AudioEngine* engine = GetAudioEngine();
  if (engine) {
    // Ramps are kept by the engine and timed by its clock. Without an engine neither is there, so
    // the other branch sets the gain at once and ignores the duration.
    emitter->gain.Set(static_cast<float>(gain), milliseconds, engine->gain_ramps, engine->Now());
  } else {
    emitter->gain.Init(static_cast<float>(gain));
  }
  ForEachLiveInstance(*emitter, [&](SoundInstanceRecord& instance) {
    // The gain is computed for each instance rather than copied from the emitter. That is why it
    // comes after the emitter's gain has been set.
    qxalSourcef(InstanceSource(instance), AL_GAIN, ComputeSourceGain(instance));
    Check("Setting source gain", "QXAL_EmitterSetGain");
  });
  return kQXALOk;
}

int32_t QXAL_EmitterGetGain(int32_t index, float* out) {
  Emitter* emitter = GetEmitter(index);
  if (!emitter) return ReportError(kQXALUnknownHandle, kUnknownEmitter);
  *out = emitter->gain.Get();
  return kQXALOk;
}

int32_t QXAL_EmitterSetPitch(int32_t index, double pitch) {
  Emitter* emitter = GetEmitter(index);
  if (!emitter) return ReportError(kQXALUnknownHandle, kUnknownEmitter);
  emitter->pitch = static_cast<float>(std::max(pitch, std::numeric_limits<double>::min()));
  ForEachLiveInstance(*emitter, [&](SoundInstanceRecord& instance) {
    // Computed per instance after the emitter's pitch is stored, in the same way as the gain.
    qxalSourcef(InstanceSource(instance), AL_PITCH, ComputeSourcePitch(instance));
    Check("Setting source pitch", "QXAL_EmitterSetPitch");
  });
  return kQXALOk;
}

int32_t QXAL_EmitterGetPitch(int32_t index, float* out) {
  Emitter* emitter = GetEmitter(index);
  if (!emitter) return ReportError(kQXALUnknownHandle, kUnknownEmitter);
  *out = emitter->pitch;
  return kQXALOk;
}

int32_t QXAL_EmitterSetListenerMask(int32_t index, uint32_t mask) {
  Emitter* emitter = GetEmitter(index);
  if (!emitter) return ReportError(kQXALUnknownHandle, kUnknownEmitter);
  emitter->listener_mask = mask;
  ForEachLiveInstance(*emitter, [&](SoundInstanceRecord& instance) {
    // The instance's record takes the mask as well as its source, so the two agree. Instances that
    // are not live keep their old mask.
    instance.listener_mask = mask;
    qxalSourceSetListenerMask(InstanceSource(instance), instance.listener_mask);
    Check("Setting source listener mask", "QXAL_EmitterSetListenerMask");
  });
  return kQXALOk;
}

int32_t QXAL_EmitterGetListenerMask(int32_t index, uint32_t* out) {
  if (!out) return NullOut();
  Emitter* emitter = GetEmitter(index);
  if (!emitter) return ReportError(kQXALUnknownHandle, kUnknownEmitter);
  *out = emitter->listener_mask;
  return kQXALOk;
}

int32_t QXAL_EmitterSetBus(int32_t index, int32_t bus_id) {
  AudioEngine* engine = GetAudioEngine();
  // The checks run mixer, bus, emitter: when both the bus and the emitter are unknown, the bus is
  // what gets reported.
  if (!engine || !engine->bus_manager) return ReportError(kQXALMissing, "Audio mixer has not been initialised\n");
  AudioBus* bus = engine->bus_manager->FindBus(bus_id);
  if (!bus) return ReportError(kQXALUnknownHandle, kUnknownBus);
  Emitter* emitter = GetEmitter(index);
  if (!emitter) return ReportError(kQXALUnknownHandle, kUnknownEmitter);
  AttachToBus(*engine, *emitter, *bus);
  return kQXALOk;
}

int32_t QXAL_EmitterGetBus(int32_t index, int32_t* out_bus) {
  if (!out_bus) return NullOut();
  Emitter* emitter = GetEmitter(index);
  if (!emitter) return ReportError(kQXALUnknownHandle, kUnknownEmitter);
  AudioEngine* engine = GetAudioEngine();
  // An emitter whose bus was freed reports the id of the main bus. No engine, no mixer or no bus
  // assigned all end in the unknown-bus error, and *out_bus stays untouched.
  const AudioBus* bus = engine ? BusOf(*engine, *emitter) : nullptr;
  if (!bus) return ReportError(kQXALUnknownHandle, kUnknownBus);
  *out_bus = bus->GetId();
  return kQXALOk;
}

}  // namespace zt

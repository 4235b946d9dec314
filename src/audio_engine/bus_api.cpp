// The bus and effect calls of the flat API: buses with their bypass, gain, eight effect slots and routed
// emitters, and effect instances made from parameter blocks and changed one parameter at a time.
#include <algorithm>
#include <span>
#include <vector>

#include "audio_engine/audio_engine.h"
#include "audio_engine/audio_world.h"
#include "audio_engine/buses.h"
#include "audio_engine/conventions.h"
#include "audio_engine/device.h"
#include "audio_engine/audio_effects.h"
#include "audio_engine/error_texts.h"

namespace zt {
namespace {

constexpr char kNoMixer[] = "Audio mixer has not been initialised\n";
constexpr char kNoBus[] = "Handle did not map to an existing audio bus\n";
constexpr char kNoEffect[] = "Handle did not map to an existing audio effect\n";

// Null both when there is no engine and when the engine has no bus manager, so callers need a
// single test.
AudioBusManager* Buses() {
  AudioEngine* engine = GetAudioEngine();
  return engine ? engine->bus_manager.get() : nullptr;
}

int32_t NullArgument() { return ReportError(kQXALNullArgument, audio_texts::kNullParameter); }
int32_t NoMixer() { return ReportError(kQXALMissing, kNoMixer); }
int32_t NoBus() { return ReportError(kQXALUnknownHandle, kNoBus); }
int32_t NoEffect() { return ReportError(kQXALUnknownHandle, kNoEffect); }

// Without an output device the result is a default layout, so effects can be created before a
// device is open.
DeviceLayout OutputLayout(const AudioEngine& engine) {
  if (!engine.output_device) return {};
  const ALCdevice_struct& device = *engine.output_device;
  return {static_cast<int32_t>(device.sample_rate), device.channels()};
}

}  // namespace

int32_t QXAL_BusCreate(int32_t* out_bus) {
  if (!out_bus) return NullArgument();
  AudioBusManager* buses = Buses();
  if (!buses) return NoMixer();
  *out_bus = buses->CreateBus();
  return kQXALOk;
}

int32_t QXAL_BusFree(int32_t bus_id) {
  // Id 0 is refused before the mixer is looked up, so this answer does not depend on the engine
  // being there.
  if (bus_id == 0) return ReportError(kQXALNotAllowed, "Cannot free main audio bus\n");
  AudioBusManager* buses = Buses();
  // With no mixer there is nothing to free, so this counts as success, unlike in the calls that
  // read or change a bus.
  if (!buses) return kQXALOk;
  AudioBus* bus = buses->FindBus(bus_id);
  if (!bus) return NoBus();
  // The emitters of the bus are not lost: DestroyBus moves them to the main bus.
  buses->DestroyBus(bus);
  return kQXALOk;
}

// Parameter 0 is the bypass switch, read as 1.0 or 0.0, and parameter 1 is the gain. The gain is
// the target last set, not the smoothed value the mix is using at that moment. On an error the
// output is left untouched.
int32_t QXAL_BusGetParameter(int32_t bus_id, int32_t parameter, double* out) {
  if (!out) return NullArgument();
  AudioBusManager* buses = Buses();
  if (!buses) return NoMixer();
  AudioBus* bus = buses->FindBus(bus_id);
  if (!bus) return NoBus();
  if (parameter == 0)
    *out = bus->bypass() ? 1.0 : 0.0;
  else if (parameter == 1)
    *out = bus->GetGain();
  else
    return ReportError(kQXALNotAllowed, "Attempted to get unknown bus parameter\n");
  return kQXALOk;
}

// Any value other than 0 turns bypass on. The gain passes through float, so 0.1 reads back as
// about 0.1000000015, and SetGain then raises negative values to 0.
int32_t QXAL_BusSetParameter(int32_t bus_id, int32_t parameter, double value) {
  AudioBusManager* buses = Buses();
  if (!buses) return NoMixer();
  AudioBus* bus = buses->FindBus(bus_id);
  if (!bus) return NoBus();
  if (parameter == 0)
    bus->SetBypass(value != 0.0);
  else if (parameter == 1)
    bus->SetGain(static_cast<float>(value));
  else
    return ReportError(kQXALNotAllowed, "Attempted to set unknown bus parameter\n");
  return kQXALOk;
}

int32_t QXAL_BusGetEffect(int32_t bus_id, int32_t slot, int32_t* out_effect) {
  if (!out_effect) return NullArgument();
  AudioBusManager* buses = Buses();
  if (!buses) return NoMixer();
  AudioBus* bus = buses->FindBus(bus_id);
  if (!bus) return NoBus();
  // GetEffect gives null for an empty slot and for a slot outside 0 to 7 alike, so both are
  // answered with -1.
  const std::shared_ptr<AudioEffect> effect = bus->GetEffect(slot);
  *out_effect = effect ? effect->id() : -1;
  return kQXALOk;
}

int32_t QXAL_BusSetEffect(int32_t bus_id, int32_t slot, int32_t effect_id) {
  AudioBusManager* buses = Buses();
  if (!buses) return NoMixer();
  AudioBus* bus = buses->FindBus(bus_id);
  if (!bus) return NoBus();
  // The slot gets a share of the effect, so the effect keeps working on the bus even after
  // QXAL_EffectFree has removed its id.
  std::shared_ptr<AudioEffect> effect = buses->GetEffect(effect_id);
  if (!effect) return NoEffect();
  buses->SetEffect(*bus, slot, std::move(effect));
  return kQXALOk;
}

int32_t QXAL_BusClearEffect(int32_t bus_id, int32_t slot) {
  AudioBusManager* buses = Buses();
  if (!buses) return NoMixer();
  if (slot >= AudioBus::kEffectSlots)
    return ReportError(kQXALOutOfRange, "Attempted to clear a non-existent effect slot\n");
  AudioBus* bus = buses->FindBus(bus_id);
  if (!bus) return NoBus();
  // Read before the slot is emptied, since afterwards it is always null. A negative slot passes
  // the upper check above, reads as not held and ends in the empty-slot error.
  const bool held = bus->GetEffect(slot) != nullptr;
  buses->SetEffect(*bus, slot, nullptr);
  if (!held) return ReportError(kQXALNotAllowed, "Attempted to clear an empty bus slot\n");
  return kQXALOk;
}

// Counts every emitter attached to the bus, including inactive ones, so QXAL_BusGetEmitters may
// write fewer entries than this number.
int32_t QXAL_BusGetNumEmitters(int32_t bus_id, int32_t* out) {
  if (!out) return NullArgument();
  AudioBusManager* buses = Buses();
  if (!buses) return NoMixer();
  AudioBus* bus = buses->FindBus(bus_id);
  if (!bus) return NoBus();
  *out = static_cast<int32_t>(bus->GetEmitters().size());
  return kQXALOk;
}

// In emitter-table order; inactive emitters are left out, and never more than the array holds.
int32_t QXAL_BusGetEmitters(int32_t bus_id, int32_t* out, int32_t capacity) {
  if (!out) return NullArgument();
  AudioBusManager* buses = Buses();
  if (!buses) return NoMixer();
  AudioBus* bus = buses->FindBus(bus_id);
  if (!bus) return NoBus();
  std::vector<int32_t> indices;
  if (buses->emitter_link.active_index)
    for (const void* emitter : bus->GetEmitters())
      if (const int32_t index = buses->emitter_link.active_index(emitter); index >= 0) indices.push_back(index);
  // The bus keeps emitters in the order they were attached; sorting the indices gives table order.
  // It has to come before the cut: with indices 7, 2, 5 and a capacity of 2, the caller gets 2 and
  // 5.
  std::sort(indices.begin(), indices.end());
  // A negative capacity is raised to 0 first, since casting it straight to size_t would make it
  // huge.
  const size_t written = std::min(indices.size(), static_cast<size_t>(std::max(capacity, 0)));
  std::copy_n(indices.begin(), written, out);
  return kQXALOk;
}

int32_t QXAL_BusClearEmitters(int32_t bus_id) {
  AudioBusManager* buses = Buses();
  if (!buses) return NoMixer();
  AudioBus* bus = buses->FindBus(bus_id);
  if (!bus) return NoBus();
  // The main bus is where cleared emitters go, so clearing it would have nowhere to send them.
  if (bus == &buses->main_bus())
    return ReportError(kQXALNotAllowed, "Cannot clear emitters on the main audio bus\n");
  const std::vector<void*> emitters = bus->GetEmitters();  // the moves change the bus's own list
  for (void* emitter : emitters) buses->AttachEmitterToMain(emitter, bus);
  return kQXALOk;
}

int32_t QXAL_EffectCreate(int32_t kind, const double* parameters, int32_t* out_effect) {
  if (!out_effect || !parameters) return NullArgument();
  AudioEngine* engine = GetAudioEngine();
  AudioBusManager* buses = engine ? engine->bus_manager.get() : nullptr;
  if (!buses) return NoMixer();
  // Checked before the parameter count is looked up, because the count is only asked for a known
  // kind.
  if (kind < 0 || kind >= kAudioEffectKindCount)
    return ReportError(kQXALOutOfRange, "Value does not map to an audio effect type\n");
  // The caller's array must hold as many doubles as the kind needs; the length is taken from the
  // kind and not passed in, so a shorter array would be read past its end.
  const std::span<const double> block(parameters, static_cast<size_t>(AudioEffectParameterCount(kind)));
  *out_effect = buses->CreateEffect(kind, block, OutputLayout(*engine));
  return kQXALOk;
}

// An unknown id or a missing mixer still answers ok. Only the table's share is dropped, so slots
// that hold the effect keep it alive.
int32_t QXAL_EffectFree(int32_t effect_id) {
  if (AudioBusManager* buses = Buses()) buses->DestroyEffect(effect_id);
  return kQXALOk;
}

int32_t QXAL_EffectSetParameter(int32_t effect_id, int32_t index, double value) {
  AudioBusManager* buses = Buses();
  if (!buses) return NoMixer();
  // Holding a share keeps the effect alive through the change, even if its id is freed in the
  // meantime.
  const std::shared_ptr<AudioEffect> effect = buses->GetEffect(effect_id);
  if (!effect) return NoEffect();
  effect->SetParameter(index, value);
  return kQXALOk;
}

int32_t QXAL_EffectSetSubEffect(int32_t eq_effect, int32_t slot, int32_t sub_effect) {
  AudioEngine* engine = GetAudioEngine();
  AudioBusManager* buses = engine ? engine->bus_manager.get() : nullptr;
  if (!buses) return NoMixer();
  const std::shared_ptr<AudioEffect> effect = buses->GetEffect(eq_effect);
  if (!effect) return NoEffect();
  // Gives null for every effect that is not an EQ, which separates a wrong kind of effect from an
  // unknown id.
  auto* eq = dynamic_cast<EQEffect*>(effect.get());
  if (!eq) return ReportError(kQXALUnknownHandle, "Handle did not map to an existing audio EQ effect\n");
  if (slot < 0 || slot >= 8) return ReportError(kQXALOutOfRange, "Attempted to set a non-existent effect slot\n");
  // Looked up before the lock is taken below, because GetEffect locks the same mutex itself. An id
  // that is not found gives null, and that null is what the slot is then set to.
  const std::shared_ptr<AudioEffect> sub = buses->GetEffect(sub_effect);
  HostLock lock(engine->hooks, buses->mutex());  // the mix pass reads the slots under this lock
  eq->SetSlot(slot, sub);
  return kQXALOk;
}

}  // namespace zt

/*
 * Mixes sound through a set of buses: each has a sample buffer, effect slots and a smoothed gain,
 * and each feeds one main bus. For a pass, PrepareBuffers sizes and silences the buffers, the
 * sources are mixed into them, and MixBuses then processes the buses, sums them into the main bus
 * and adds that to the output. Changes to buses, emitters and effects are made under the manager's
 * mutex, which PrepareBuffers and MixBuses do not take themselves. Effects are shared between the
 * id table and the slots, so one lives until its last holder lets go.
 */
#include "audio_engine/buses.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio_engine/audio_effects.h"

namespace zt {

AudioBuffer::~AudioBuffer() {
  if (data_) hooks_.allocator.free(data_);
}

// Gives a silent buffer of the asked size, at least 1 by 1; earlier samples are not kept. Memory
// is reused only if both dimensions fit: going from 2 by 512 to 1 by 1024 reallocates although the
// total is the same.
void AudioBuffer::Resize(int32_t channels, int32_t frames) {
  channels = std::max(channels, 1);
  frames = std::max(frames, 1);
  if (capacity_channels_ < channels || capacity_frames_ < frames) {
    if (data_) hooks_.allocator.free(data_);
    data_ = static_cast<float*>(hooks_.allocator.alloc(sizeof(float) * channels * frames));
    capacity_channels_ = channels;
    capacity_frames_ = frames;
  }
  channels_ = channels;
  frames_ = frames;
  // Samples are added into these buffers during a pass, so without the clearing the last pass
  // would be heard again.
  std::memset(data_, 0, sizeof(float) * channels * frames);
}

AudioBus::AudioBus(int32_t id, int32_t gain_effect_id, const HostHooks& hooks) : id_(id), buffer_(hooks) {}
AudioBus::~AudioBus() = default;

double AudioBus::GetGain() const { return gain_target_.load(std::memory_order_relaxed); }

double AudioBus::SetGain(double gain) {
  // NaN needs its own test because std::clamp would let it through, and once in the smoothed gain
  // it would never leave. Negative gains become 0 and infinity becomes kMaxDouble.
  const double limited = std::isnan(gain) ? 0.0 : std::clamp(gain, 0.0, kMaxDouble);
  gain_target_.store(limited, std::memory_order_relaxed);
  // Tells the next Process run to start from the new target at once instead of gliding towards it.
  gain_jump_.store(true, std::memory_order_release);
  return limited;
}

std::shared_ptr<AudioEffect> AudioBus::GetEffect(int32_t slot) const {
  return slot >= 0 && slot < kEffectSlots ? slots_[slot] : nullptr;
}

// Runs the effects in slot order on the bus's own buffer and applies the gain after them. A
// bypassed bus leaves its samples unchanged rather than silent. A bus without emitters is skipped,
// except the main bus, which also carries the sum of the others.
void AudioBus::Process(int32_t channels, int32_t frames, bool is_main) {
  if (bypass() || (!is_main && emitters_.empty())) return;
  float* samples = buffer_.data();
  for (const auto& effect : slots_)
    if (effect) effect->Process(samples, channels, frames);
  const double target = gain_target_.load(std::memory_order_relaxed);
  if (gain_jump_.exchange(false, std::memory_order_acquire)) gain_current_ = target;
  for (int32_t f = 0; f < frames; ++f) {
    // The gain moves one step per frame and is shared by all channels of that frame, so the
    // balance between channels does not shift while it glides.
    gain_current_ = gain_current_ * kSmootherCurrentWeight + target * kSmootherTargetWeight;
    const float gain = static_cast<float>(gain_current_);
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < channels; ++c) frame[c] *= gain;
  }
}

AudioBusManager::AudioBusManager(const HostHooks& hooks, AudioIdCounters& counters)
    : hooks_(hooks),
      counters_(counters),
      mutex_(hooks.mutex.create()),
      main_bus_(std::make_unique<AudioBus>(counters.next_bus_id++, counters.next_effect_id++, hooks)),
      source_scratch_(hooks),
      device_mix_(hooks) {
  effects_.reserve(8);
}

// Buses go first and drop their shares of the effects, then the table drops its own. The mutex
// goes after everything it guards.
AudioBusManager::~AudioBusManager() {
  buses_.clear();
  main_bus_.reset();
  effects_.clear();
  hooks_.mutex.destroy(mutex_);
}

AudioBus* AudioBusManager::FindBus(int32_t id) {
  if (main_bus_->GetId() == id) return main_bus_.get();
  for (const auto& bus : buses_)
    if (bus->GetId() == id) return bus.get();
  return nullptr;
}

int32_t AudioBusManager::CreateBus() {
  HostLock lock(hooks_, mutex_);
  // Each new bus also uses up an effect id, so the ids of effects made before and after it are not
  // consecutive.
  buses_.push_back(std::make_unique<AudioBus>(counters_.next_bus_id++, counters_.next_effect_id++, hooks_));
  return buses_.back()->GetId();
}

void AudioBusManager::DestroyBus(AudioBus* bus) {
  HostLock lock(hooks_, mutex_);
  const auto it = std::find_if(buses_.begin(), buses_.end(), [bus](const auto& owned) { return owned.get() == bus; });
  // The pointer is only compared until it is found in the list, so the main bus or a bus already
  // gone is left alone without being read.
  if (it == buses_.end()) return;
  for (void* emitter : bus->emitters_) {
    // The check keeps an emitter from being listed twice on the main bus.
    if (std::find(main_bus_->emitters_.begin(), main_bus_->emitters_.end(), emitter) == main_bus_->emitters_.end())
      main_bus_->emitters_.push_back(emitter);
    if (emitter_link.point_at) emitter_link.point_at(emitter, *main_bus_);
  }
  // No source may keep the bus once it is freed: the next pass would mix into freed memory.
  if (emitter_link.point_sources) emitter_link.point_sources(*bus, *main_bus_);
  buses_.erase(it);
}

void AudioBusManager::SetEffect(AudioBus& bus, int32_t slot, std::shared_ptr<AudioEffect> effect) {
  if (slot < 0 || slot >= AudioBus::kEffectSlots) return;
  // Declared before the lock so that it is destroyed after it: if this was the last share, the
  // effect's destructor runs with the mutex already released. A null effect empties the slot.
  std::shared_ptr<AudioEffect> old;
  HostLock lock(hooks_, mutex_);
  old = std::move(bus.slots_[slot]);
  bus.slots_[slot] = std::move(effect);
}

// Moves an emitter between buses, or attaches it for the first time when from is null. Moving to
// the same bus changes nothing, and the emitter is told its new bus under the same lock as the
// lists change.
void AudioBusManager::AttachEmitter(void* emitter, AudioBus* from, AudioBus& to) {
  if (!emitter || from == &to) return;
  HostLock lock(hooks_, mutex_);
  if (from) std::erase(from->emitters_, emitter);
  if (std::find(to.emitters_.begin(), to.emitters_.end(), emitter) == to.emitters_.end())
    to.emitters_.push_back(emitter);
  if (emitter_link.point_at) emitter_link.point_at(emitter, to);
}

// Must run before the sources of a pass are mixed, since it wipes the buffers. Bus buffers use the
// device's channel count; only the scratch buffer uses that of the source.
void AudioBusManager::PrepareBuffers(int32_t source_channels, int32_t device_channels, int32_t frames) {
  source_scratch_.Resize(source_channels, frames);
  device_mix_.Resize(device_channels, frames);
  main_bus_->buffer_.Resize(device_channels, frames);
  for (const auto& bus : buses_) bus->buffer_.Resize(device_channels, frames);
}

// The main bus is processed last because its effects and gain apply to the sum of all others. The
// result is added to the output, not written over it. Channels and frames must match what
// PrepareBuffers was given, as the buffers are read without a size check.
void AudioBusManager::MixBuses(float* output, int32_t channels, int32_t frames) {
  const bool adds = channels >= 1 && frames >= 1;
  const size_t count = adds ? static_cast<size_t>(channels) * frames : 0;
  float* main = main_bus_->buffer_.data();
  for (const auto& bus : buses_) {
    bus->Process(channels, frames, false);
    const float* samples = bus->buffer_.data();
    for (size_t i = 0; i < count; ++i) main[i] += samples[i];
  }
  main_bus_->Process(channels, frames, true);
  for (size_t i = 0; i < count; ++i) output[i] += main[i];
}

int32_t AudioBusManager::CreateEffect(int32_t kind, std::span<const double> parameters, const DeviceLayout& layout) {
  // Built before the lock is taken, so the mixer does not wait for the effect's setup. An effect
  // that cannot be made gives -1 and uses no table entry.
  std::shared_ptr<AudioEffect> effect = CreateAudioEffect(kind, parameters, layout, counters_, hooks_);
  if (!effect) return -1;
  HostLock lock(hooks_, mutex_);
  // Read before the move on the next line empties the pointer.
  const int32_t id = effect->id();
  effects_[id] = std::move(effect);
  return id;
}

void AudioBusManager::DestroyEffect(int32_t id) {
  std::shared_ptr<AudioEffect> dropped;  // released after the lock
  HostLock lock(hooks_, mutex_);
  if (const auto it = effects_.find(id); it != effects_.end()) {
    dropped = std::move(it->second);
    effects_.erase(it);
  }
}

// Returns a share taken under the lock, so the effect stays valid for the caller after the lock is
// released, even if another thread destroys its id.
std::shared_ptr<AudioEffect> AudioBusManager::GetEffect(int32_t id) {
  HostLock lock(hooks_, mutex_);
  const auto it = effects_.find(id);
  return it == effects_.end() ? nullptr : it->second;
}

// Passes a new device layout to every effect in the table while holding the mutex, so the table
// cannot change during the walk.
void AudioBusManager::NotifyEffects(const DeviceLayout& layout) {
  HostLock lock(hooks_, mutex_);
  for (const auto& [id, effect] : effects_) effect->Prepare(layout);
}

}  // namespace zt


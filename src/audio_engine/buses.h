// Buses: every source heard by the main device mixes into a bus; buses run their effects and gain and add
// into the main bus, which adds into the device's output after its own chain.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "audio_engine/engine.h"
#include "audio_engine/host_hooks.h"

namespace zt {

class AudioEffect;
class GainEffect;
struct DeviceLayout;

// Interleaved f32 samples from the host allocator; the memory only grows.
class AudioBuffer {
 public:
  explicit AudioBuffer(const HostHooks& hooks) : hooks_(hooks) {}
  virtual ~AudioBuffer();
  AudioBuffer(const AudioBuffer&) = delete;
  AudioBuffer& operator=(const AudioBuffer&) = delete;
  // Counts below 1 count as 1; the first channels x frames samples become 0.
  virtual void Resize(int32_t channels, int32_t frames);

  float* data() const { return data_; }
  int32_t channels() const { return channels_; }
  int32_t frames() const { return frames_; }

 private:
  const HostHooks& hooks_;
  float* data_ = nullptr;
  int32_t capacity_channels_ = 0;
  int32_t capacity_frames_ = 0;
  int32_t channels_ = 0;
  int32_t frames_ = 0;
};

class AudioBus {
 public:
  static constexpr int32_t kEffectSlots = 8;
  AudioBus(int32_t id, int32_t gain_effect_id, const HostHooks& hooks);
  ~AudioBus();

  int32_t GetId() const { return id_; }
  double GetGain() const;
  // Limited to 0 .. the largest finite double (NaN: 0); takes effect at once.
  double SetGain(double gain);
  bool bypass() const { return bypass_.load(std::memory_order_relaxed); }
  void SetBypass(bool on) { bypass_.store(on, std::memory_order_relaxed); }
  std::shared_ptr<AudioEffect> GetEffect(int32_t slot) const;
  std::vector<void*>& GetEmitters() { return emitters_; }
  AudioBuffer& buffer() { return buffer_; }

  // Effects then gain over the bus buffer; nothing when bypassed, or for a non-main bus without emitters.
  void Process(int32_t channels, int32_t frames, bool is_main);

 private:
  friend class AudioBusManager;
  const int32_t id_;
  std::atomic<bool> bypass_{false};
  std::atomic<double> gain_target_{1.0};
  std::atomic<bool> gain_jump_{false};
  double gain_current_ = 1.0;  // render thread only, but for a jump
  std::shared_ptr<AudioEffect> slots_[kEffectSlots];
  AudioBuffer buffer_;
  std::vector<void*> emitters_;
};

class AudioBusManager {
 public:
  AudioBusManager(const HostHooks& hooks, AudioIdCounters& counters);
  ~AudioBusManager();

  AudioBus& main_bus() { return *main_bus_; }
  AudioBus* FindBus(int32_t id);
  int32_t CreateBus();
  void DestroyBus(AudioBus* bus);
  void SetEffect(AudioBus& bus, int32_t slot, std::shared_ptr<AudioEffect> effect);
  // Points an emitter at a bus: it leaves the emitter list of from, joins that of to, and its record (with
  // its playing sources) follows through the emitter link.
  void AttachEmitter(void* emitter, AudioBus* from, AudioBus& to);
  void AttachEmitterToMain(void* emitter, AudioBus* from) { AttachEmitter(emitter, from, *main_bus_); }

  // How the bus manager reaches emitter records, which the emitter family keeps and fills this in for:
  // pointing a record (and its playing sources) at a bus, a record's index in the emitter table while it
  // is active (-1 when it is not), and pointing every source still routed to one bus at another (a source
  // can outlive its emitter's hold on it). Without them only the buses' own emitter lists change.
  struct EmitterLink {
    void (*point_at)(void* emitter, AudioBus& bus) = nullptr;
    int32_t (*active_index)(const void* emitter) = nullptr;
    void (*point_sources)(const AudioBus& from, AudioBus& to) = nullptr;
  };
  EmitterLink emitter_link;

  void PrepareBuffers(int32_t source_channels, int32_t device_channels, int32_t frames);
  // Runs every bus into the main bus, then the main bus into output (the caller holds the lock).
  void MixBuses(float* output, int32_t channels, int32_t frames);

  int32_t CreateEffect(int32_t kind, std::span<const double> parameters, const DeviceLayout& layout);
  void DestroyEffect(int32_t id);
  std::shared_ptr<AudioEffect> GetEffect(int32_t id);
  void NotifyEffects(const DeviceLayout& layout);

  void* mutex() const { return mutex_; }
  AudioBuffer& source_scratch() { return source_scratch_; }
  AudioBuffer& device_mix() { return device_mix_; }
  const std::vector<std::unique_ptr<AudioBus>>& buses() const { return buses_; }

 private:
  const HostHooks& hooks_;
  AudioIdCounters& counters_;
  void* mutex_;
  std::unique_ptr<AudioBus> main_bus_;
  std::vector<std::unique_ptr<AudioBus>> buses_;
  AudioBuffer source_scratch_;
  AudioBuffer device_mix_;
  std::unordered_map<int32_t, std::shared_ptr<AudioEffect>> effects_;
};

}  // namespace zt

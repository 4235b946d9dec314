// The engine's sound assets and audio groups. They outlive engine starts: the host registers assets and
// groups while its archives load, before the engine runs.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "audio_engine/audio_engine.h"
#include "audio_engine/gain_ramp.h"

namespace zt {

struct SoundInstanceRecord;
struct StreamInfo;

// An asset of any of the four tables: sound assets, buffer sounds, play queues and streams.
struct SoundAsset {
  std::string name;
  std::string path;  // streamed assets: the file
  GainRamp gain;
  float pitch = 1.0f;
  double loop_start = 0.0;
  double loop_end = 0.0;
  const uint8_t* data = nullptr;  // u32 byte count, then the file image; owned by the archive or group file
  int32_t index_in_group = 0;
  uint32_t al_buffer = 0;  // 0: none
  bool streamed = false;
  bool compressed = false;
  bool decode_on_load = false;
  bool fourth_flag = false;
  bool stream_probed = false;  // streamed assets: whether the file's head has told Ogg Vorbis from WAV
  double duration = -1.0;
  float start_position = 0.0f;
  int32_t group = 0;
  // Buffer sounds: the caller's buffer id; their samples stay in the caller's memory.
  int32_t user_value = 0;
  int32_t channel_count = 1;
  int32_t sample_rate = 0;
  // Play queues: the format their buffers are made with, the events flag and the voice that plays them.
  bool is_queue = false;
  int32_t queue_format = 0;
  int32_t queue_channels = 0;
  bool queue_events = false;
  SoundInstanceRecord* queue_voice = nullptr;
  // Streams: what the probe of the file found, written when the host's open completes.
  std::shared_ptr<StreamInfo> probe;
};

// A positioned origin of sounds. Records are reused after being freed; instances lists the sound instances
// playing on it (a detached one leaves a null slot that a later instance takes).
struct Emitter {
  float position[3] = {};
  float velocity[3] = {};
  bool active = false;
  float reference_distance = 100.0f;
  float max_distance = 100000.0f;
  float falloff_factor = 1.0f;
  GainRamp gain{1.0f, 1.0f, 1.0f};
  float pitch = 1.0f;
  uint32_t listener_mask = 1;
  std::vector<SoundInstanceRecord*> instances;
  int32_t bus = -1;  // the id of the bus its instances play into

  // Empties the instance's slot and unlinks the instance; an instance not in the list is left alone.
  void RemoveInstance(SoundInstanceRecord* instance);
};

inline constexpr uint32_t kGroupUnloaded = 0;
inline constexpr uint32_t kGroupLoading = 1;
inline constexpr uint32_t kGroupLoaded = 2;
inline constexpr uint32_t kGroupUnloading = 3;

struct SoundGroup {
  std::string name;
  std::string path;
  uint32_t state = kGroupUnloaded;
  void* block = nullptr;  // the group file while the engine holds it
  GainRamp gain;
};

struct SoundTables {
  std::vector<std::unique_ptr<SoundAsset>> assets;  // slot = asset id; null when empty
  std::vector<std::string> names;                   // parallel to assets
  std::vector<std::unique_ptr<SoundGroup>> groups;  // slot = group id; null after freeing
  std::deque<int32_t> loaded_groups;
  std::deque<void*> freed_blocks;
  int32_t last_sound_id = 400000;
  // Slots of the buffer-sound, play-queue and stream tables (ids 100,000, 200,000 and 300,000 + slot).
  std::vector<std::unique_ptr<SoundAsset>> buffer_sounds;
  std::vector<std::unique_ptr<SoundAsset>> queues;
  std::vector<std::unique_ptr<SoundAsset>> streams;
  std::vector<QXALQueueEvent> queue_events;  // in the order they were produced
  std::vector<std::unique_ptr<Emitter>> emitters;
  uint32_t default_listener_mask = 1;  // what new sound instances and new or reused emitters take
};

}  // namespace zt

// The source layer: AL buffers (blocks of PCM samples), sources (voices with a state machine) and the
// context that holds them. Every call takes the context's mutex and reports failures in its error words.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio_engine/al_constants.h"
#include "audio_engine/host_hooks.h"

namespace zt {

struct ALCdevice_struct;
class BufferQueue;
struct BufferQueueBlock;

// One entry of a block's segment table: a frame within the block and the stream frame it shows.
struct StreamMarker {
  uint32_t block_frame;
  uint64_t stream_frame;
};

struct ALbuffer {
  ALbuffer* queued_next = nullptr;  // links of the source queue it sits in
  ALbuffer* queued_previous = nullptr;
  const uint8_t* data = nullptr;  // not copied; freed on deletion only when owns_data is set
  int32_t size = 0;
  uint32_t format = 0;
  int32_t frequency = 0;
  uint32_t loop_start = 0;
  uint32_t loop_end = 0;
  uint32_t length = 0;  // frames
  uint8_t owns_data = 0;
  uint32_t name = 0;
  std::string debug_name;
  const std::vector<StreamMarker>* block_markers = nullptr;
};

struct ALsource {
  ALbuffer* queue_head = nullptr;
  ALbuffer* queue_tail = nullptr;
  BufferQueue* buffer_queue = nullptr;
  int32_t buffers_queued = 0;
  int32_t buffers_processed = 0;
  uint8_t report_processed = 0;
  uint32_t listener_mask = 1;
  uint32_t name = 0;
  int32_t state = AL_INITIAL;
  int32_t pending_state = 0;
  uint8_t fresh = 0;
  uint8_t spatial_bypass = 0;
  float previous_mix_gains[10] = {};
  int64_t play_time = 0;
  int32_t frames_covered = 0;
  float pitch = 1.0f;
  float current_gain = 1.0f;
  float target_gain = 1.0f;
  float cone_outer_gain = 0.0f;
  float min_gain = 0.0f;
  float max_gain = 1.0f;
  float cone_inner_angle = 360.0f;
  float cone_outer_angle = 360.0f;
  float reference_distance = 1.0f;
  float max_distance = 3.4028235e38f;
  float rolloff_factor = 1.0f;
  float position[3] = {};
  float velocity[3] = {};
  float direction[3] = {};
  uint8_t relative = 0;
  uint8_t looping = 0;
  int32_t distance_model = AL_INVERSE_DISTANCE_CLAMPED;
  uint32_t position_frame = 0;
  uint32_t position_fraction = 0;  // 14 fractional bits
  float doppler_scale = 1.0f;
  ALbuffer* current_buffer = nullptr;
  int32_t source_type = AL_UNDETERMINED;
  float doppler_pitch_factor = 0.0f;
  void* bus = nullptr;  // the AudioBus it mixes into; null: the main bus
  ALsource* linked_master = nullptr;
  std::vector<ALsource*> linked_set;

  // Retires the processed buffers at the head of the queue.
  void UnqueueProcessed(ALCcontext_struct& context);
  // Starts this master and its linked sources together once every one has data.
  void StartLinked(ALCcontext_struct& context);
  // Seconds into the stream of the current position.
  double GetSecOffset() const;
  // Per-output-channel gains (0-8) and the doppler pitch factor (9) for gain g on the device.
  void CalcSpatial(const ALCcontext_struct& context, const ALCdevice_struct& device, float g, float out[10],
                   bool pan) const;
};

struct ALCcontext_struct {
  explicit ALCcontext_struct(const HostHooks& hooks);
  ~ALCcontext_struct();
  ALCcontext_struct(const ALCcontext_struct&) = delete;
  ALCcontext_struct& operator=(const ALCcontext_struct&) = delete;

  const HostHooks& hooks;
  int32_t error = 0;
  int32_t distance_model = AL_NONE;
  float listener_position[3] = {};
  float listener_velocity[3] = {};
  float listener_up[3] = {0, 1, 0};
  float listener_at[3] = {0, 0, -1};
  float listener_gain = 1.0f;
  float doppler_factor = 1.0f;
  float doppler_velocity = 1.0f;
  float speed_of_sound = 343.3f;
  std::atomic<uint32_t> play_listener_mask{1};
  void* mutex = nullptr;
  std::vector<ALsource*> sources;  // creation order
  uint32_t next_source_name = 1;
  std::vector<ALsource*> free_list;  // the most recently deleted last
  std::vector<ALsource*> active;     // playing and stopping sources, in the order they joined
  std::vector<uint32_t> stopped_names;
  std::unordered_map<uint32_t, std::deque<uint32_t>> processed_fifos;
  std::vector<ALbuffer*> buffers;  // creation order
  uint32_t next_buffer_name = 1;
  ALCdevice_struct* output_device = nullptr;
  // The engine tick's steady-clock time, stamped onto sources that start playing.
  int64_t tick_time = 0;

  ALsource* FindSource(uint32_t name) const;
  ALbuffer* FindBuffer(uint32_t name) const;
  void AddActive(ALsource* source);
  void RemoveActive(ALsource* source);

  void DistanceModel(uint32_t model);
  void SetListenerGain(float gain);

  void GenSources(int32_t n, uint32_t* names);
  void DeleteSources(int32_t n, const uint32_t* names);
  void SourcePlay(uint32_t name);
  void SourcePause(uint32_t name);
  void SourceStop(uint32_t name, uint8_t* stopped_now);
  void SourceStopNow(uint32_t name);
  void SourceFlush(uint32_t name);
  void SourceQueueBuffers(uint32_t name, int32_t n, const uint32_t* buffers);
  void SourceSetListenerMask(uint32_t name, uint32_t mask);
  void Sourcei(uint32_t name, int32_t property, int32_t value);
  void Sourcef(uint32_t name, int32_t property, float value);
  void Source3f(uint32_t name, int32_t property, float x, float y, float z);
  void GetSourcei(uint32_t name, int32_t property, int32_t* out);
  void GetSourcef(uint32_t name, int32_t property, float* out);
  // Moves new blocks of a streaming source's queue in and starts a source waiting for data (mixer thread).
  void BufferNewData(ALsource& source);
  // Stops a source at once: rewinds it, gives its queued data back, unlinks it and records its name.
  void StopSource(ALsource& source);

  void GenBuffers(int32_t n, uint32_t* names);
  void DeleteBuffers(int32_t n, const uint32_t* names);
  bool IsBuffer(uint32_t name) const;
  void BufferData(uint32_t name, uint32_t format, const void* data, int32_t size, int32_t frequency);
  void BufferDataFromBlock(const BufferQueueBlock& block);
  void BufferOwnData(uint32_t name);
  void BufferSetName(uint32_t name, const char* text);

 private:
  std::vector<std::unique_ptr<ALsource>> owned_sources_;
  void Play(ALsource& source);
  void Pause(ALsource& source);
  void QueueBuffers(ALsource& source, int32_t n, const uint32_t* buffers);
  void DestroyBuffer(ALbuffer* buffer);
};

}  // namespace zt

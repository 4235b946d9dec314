/*
 * Builds one engine's parts over its hooks and takes them down in reverse order. The output device
 * comes separately, already constructed: the engine opens it, prepares it, links it to the context
 * and starts it. Opening a second device closes the first, and so does destruction.
 */
#include "audio/engine.h"

#include "audio/buffer_queue.h"
#include "audio/buses.h"
#include "audio/device.h"
#include "audio/ended_sound_queue.h"

namespace zt {

AudioEngine::AudioEngine(const HostHooks& host_hooks, AudioIdCounters& id_counters, SteadyClockFn clock_fn)
    : hooks(host_hooks), counters(id_counters), clock(clock_fn) {
  context = std::make_unique<ALCcontext_struct>(hooks);
  context->distance_model = AL_INVERSE_DISTANCE;
  bus_manager = std::make_unique<AudioBusManager>(hooks, counters);
  ended_sounds = std::make_unique<EndedSoundQueue>(hooks, voices);
  queue_pool = std::make_unique<BufferQueuePool>(hooks, *context);
}

AudioEngine::~AudioEngine() {
  CloseOutputDevice();
  queue_pool.reset();
  ended_sounds.reset();
  bus_manager.reset();
  context.reset();
}

void AudioEngine::MakeVoices(int32_t n) {
  const size_t first = voices.size();
  // Existing voices keep their index. With 32 voices and n = 16, the new names fill slots 32 to 47
  // and the pool is sized for all 48.
  voices.resize(first + n);
  context->GenSources(n, voices.data() + first);
  queue_pool->Resize(BufferQueuePool::SizeForVoices(static_cast<int32_t>(voices.size())));
}

void AudioEngine::OpenOutputDevice(std::unique_ptr<ALCdevice_struct> device) {
  CloseOutputDevice();
  output_device = std::move(device);
  output_device->engine = this;
  output_device->Open("");
  output_device->InitPanning();
  output_device->Prepare();
  context->output_device = output_device.get();
  output_device->StartPlayback();
}

void AudioEngine::CloseOutputDevice() {
  if (!output_device) return;
  output_device->StopPlayback();
  output_device->Close();
  // Unlinked before the reset, so the context never points at a destroyed device.
  if (context) context->output_device = nullptr;
  output_device.reset();
}

}  // namespace zt

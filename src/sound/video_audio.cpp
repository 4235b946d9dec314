// Video playback feeds its decoded sound to a play queue of the audio interface (no queue events); while
// audio is not initialised every call answers its default and videos play silently.
#include <cmath>
#include <cstdint>

#include "audio/audio.h"
#include "gfx/video.h"
#include "sound/sound.h"

namespace zt {

void InstallVideoAudioServices() {
  VideoAudioServices& audio = GetVideoAudioServices();
  audio.create_play_queue = [](int32_t format, int32_t rate, int32_t channels) {
    return AudioInterface::CreatePlayQueue(format, rate, channels, 0);
  };
  audio.queue_sound = AudioInterface::QueueSound;
  audio.queued_buffer_count = AudioInterface::GetQueueLength;
  audio.play_queue = [](int32_t queue, double priority, double gain) {
    QXALPlayRequest request;
    request.sound = queue;
    request.priority = priority;
    request.gain = gain;
    return AudioInterface::PlaySound(request);
  };
  audio.is_playing = AudioInterface::IsPlaying;
  audio.stop_sound = AudioInterface::StopSound;
  audio.pause_sound = AudioInterface::PauseSound;
  audio.resume_sound = AudioInterface::ResumeSound;
  // Called only while the instance plays, so the engine is running.
  audio.set_gain = [](int32_t instance, double gain, int32_t milliseconds) {
    QXAL_AudioSetGain(instance, std::isnan(gain) ? 0.0f : static_cast<float>(gain), milliseconds);
  };
  audio.free_play_queue = AudioInterface::FreePlayQueue;
}

}  // namespace zt

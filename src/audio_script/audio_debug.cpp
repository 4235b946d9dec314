// The overlay's read-outs of the engine: metering of the main mix, its last block, and one record per source.
#include <vector>

#include "audio_script/audio_bridge.h"
#include "audio_script/qxal_api.h"
#include "audio_script/audio_script.h"

namespace zt::AudioInterface {

// Does nothing before initialisation or when the engine lacks the entry point, and the request is
// not remembered for later.
void SetDebugEnabled(bool on) {
  if (IsInitialised() && Api().EngineSetDebugMode != nullptr) Api().EngineSetDebugMode(on ? 1 : 0);
}

// Yields a value-initialised result on any failure, including a snapshot with no samples, frames
// or channels. The snapshot taken here is not released here; ResetMixStats makes that call.
MixStats GetMixStats() {
  QXALOutputSnapshot out{};
  if (!IsInitialised() || Api().EngineGetOutputSnapshot == nullptr || Api().EngineGetOutputSnapshot(&out) != kQXALOk ||
      out.samples == nullptr || out.frames <= 0 || out.channels <= 0) {
    return {};
  }
  return {out.samples, out.frames, out.channels};
}

void ResetMixStats() {
  if (IsInitialised() && Api().EngineReleaseOutputSnapshot != nullptr) Api().EngineReleaseOutputSnapshot();
}

std::vector<VoiceInfo> GetVoiceInfo() {
  std::vector<VoiceInfo> records;
  const QxalApi& api = Api();
  int32_t count = 0;
  // The short-circuit order matters: the count is queried only once both entry points are known to
  // exist.
  if (!IsInitialised() || api.EngineGetSourceCount == nullptr || api.EngineGetSourceInfo == nullptr ||
      api.EngineGetSourceCount(&count) != kQXALOk || count <= 0) {
    return records;
  }
  // EngineGetSourceInfo receives no length, so the array must already have room for the count just
  // queried: 3 sources, 3 entries.
  std::vector<QXALSourceInfo> infos(static_cast<size_t>(count));
  if (api.EngineGetSourceInfo(infos.data()) != kQXALOk) return records;
  records.reserve(infos.size());
  for (const QXALSourceInfo& info : infos) {
    // Filled by position, so the order must match VoiceInfo's fields; a null debug name becomes
    // "none".
    records.push_back({info.source_name, info.buffer_name, info.buffer_debug_name ? info.buffer_debug_name : "none",
                       info.linked_name, info.buffers_queued, info.gain, info.offset, info.position, info.state});
  }
  return records;
}

}  // namespace zt::AudioInterface

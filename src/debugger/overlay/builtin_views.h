// The overlay's own views: frame times and frames per second from the profiler ("FPS"), the runtime's log
// ("Log") and the audio mix with its sources ("Audio"), and the log sink that feeds the log view. Private to
// debugger/.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "debugger/overlay/overlay_model.h"

namespace zt {

// Keeps about the last 10 KB of log text in whole lines, for the log view. Any thread may log.
template <class Lock>
class ImGuiLogSinkBase final : public log::Sink {
 public:
  static constexpr size_t kMaxLength = 10'240;

  void Log(const log::Message& message) override;
  void Flush() override {}
  // The text as it stands, copied under the lock into out (whose capacity is reused).
  void CopyText(std::string& out);

 private:
  Lock lock_;
  std::string text_;
};
using ImGuiLogSink = ImGuiLogSinkBase<std::mutex>;

// Where the text is cut once it is longer than the limit: the first line start more than excess bytes in
// ("\n", "\r", "\r\n" and "\n\r" each end a line); npos when the excess lies in the last line.
size_t LogTrimPoint(const std::string& text, size_t excess);

class FPSView final : public DBGView {
 public:
  FPSView() : DBGView("FPS") {}
  void Draw() override;
  void OnOpen() override;

  bool minimised = false;

 private:
  bool placed_ = false;
};

class LogView final : public DBGView {
 public:
  explicit LogView(std::shared_ptr<ImGuiLogSink> sink) : DBGView("Log"), sink_(std::move(sink)) {}
  void Draw() override;
  void OnOpen() override;

  bool minimised = false;
  bool auto_scroll = true;

 private:
  std::shared_ptr<ImGuiLogSink> sink_;
  bool placed_ = false;
  // The text drawn: copied from the sink under its lock and drawn outside it, so that a message logged
  // during the draw cannot wait on the view.
  std::string shown_;
};

// What the audio view reads of the audio interface; the runtime's goes to the sound subsystem.
class AudioDebugSource {
 public:
  struct Mix {
    const float* samples = nullptr;
    int32_t frames = 0;
    int32_t channels = 0;
  };
  struct Source {
    int32_t source = 0;
    int32_t buffer = -1;
    std::string buffer_name;
    int32_t sync_source = -1;
    int32_t queued = 0;
    int32_t gain = 0;
    int32_t position = 0;
    int32_t state = 0;
  };
  virtual ~AudioDebugSource() = default;
  virtual void SetMetering(bool on) = 0;
  // Valid until ReleaseMix.
  virtual Mix TakeMix() = 0;
  virtual void ReleaseMix() = 0;
  virtual std::vector<Source> Sources() = 0;
};

std::unique_ptr<AudioDebugSource> MakeRuntimeAudioDebugSource();

class AudioView final : public DBGView {
 public:
  explicit AudioView(std::unique_ptr<AudioDebugSource> audio);
  void Draw() override;
  void OnOpen() override { audio_->SetMetering(true); }
  void OnClose() override { audio_->SetMetering(false); }

  // The mix plot's running range over every sample drawn; starts empty, so any first sample sets both.
  double mix_min;
  double mix_max;
  // The frame count of the previous frame's snapshot: the x range of this frame's plot.
  int32_t last_frames = 0;

 private:
  std::unique_ptr<AudioDebugSource> audio_;
  bool placed_ = false;
};

// The text colour of a source state (ABGR as Dear ImGui packs it); 0 hides the row.
uint32_t SourceStateColour(int32_t state);

// Makes the three views in list order ("FPS", "Log", "Audio"), the log sink on the default logger, and
// switches the profiler's recording on. Once per runtime.
void StartBuiltinViews();
// Takes the overlay settings' requests (show_debug_overlay, show_debug_log, audio_debug) into the views'
// flags, before a pass.
void ApplyBuiltinViewRequests();
// After a pass: the audio view's flag back into the settings, so audio_debug and the close button agree.
void NoteBuiltinViewFlags();

}  // namespace zt

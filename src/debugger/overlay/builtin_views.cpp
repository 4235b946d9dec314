// The overlay's performance, log and audio views, and the log sink behind the log view.
#include "debugger/overlay/builtin_views.h"

#include <cfloat>
#include <cstdio>

#include "debugger/debug_world.h"
#include "debugger/overlay/imgui_compat.h"
#include "debugger/overlay/plot.h"
#include "script/overlay_settings.h"
#include "timing/profiler.h"
#include "audio_script/audio_script.h"

namespace zt {
namespace {

// Axis flags of the performance plots: x without label, grid, tick marks; y without grid; both fitted.
constexpr int32_t kFrameAxisFlags =
    plot::kAxisNoLabel | plot::kAxisNoGridLines | plot::kAxisNoTickMarks | plot::kAxisNoHighlight | plot::kAxisAutoFit;
constexpr int32_t kValueAxisFlags = plot::kAxisNoGridLines | plot::kAxisNoHighlight | plot::kAxisAutoFit;

// The performance and log views open at the same place the first time they open, whenever that is: the
// pass clears a view's first-frame flag in its first pass, drawn or not, and a view first opened later would
// get Dear ImGui's default place and a size fitted to a log region that fits itself to the window, a few
// pixels wide.
void PlaceOnFirstOpen(bool& placed, bool minimised) {
  if (!placed) {
    ImGui::SetNextWindowPos(ImVec2(40, 20), ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 450), ImGuiCond_Always);
    placed = true;
  }
  ImGui::SetNextWindowCollapsed(minimised, ImGuiCond_Always);
}

template <class View>
View* FindBuiltin() {
  for (const auto& view : GetOverlayRegistry().builtin_views) {
    if (auto* found = dynamic_cast<View*>(view.get())) return found;
  }
  return nullptr;
}

class RuntimeAudioDebugSource final : public AudioDebugSource {
 public:
  void SetMetering(bool on) override { AudioInterface::SetDebugEnabled(on); }
  Mix TakeMix() override {
    const AudioInterface::MixStats mix = AudioInterface::GetMixStats();
    return {mix.samples, mix.frames, mix.channels};
  }
  void ReleaseMix() override { AudioInterface::ResetMixStats(); }
  std::vector<Source> Sources() override {
    std::vector<Source> out;
    for (const AudioInterface::VoiceInfo& s : AudioInterface::GetVoiceInfo()) {
      out.push_back({s.source, s.buffer, s.buffer_name, s.sync_source, s.queued, s.gain, s.position, s.state});
    }
    return out;
  }
};

// One channel of the interleaved mix as plot points; every sample read widens the view's running range.
struct MixChannel {
  const float* samples;
  int32_t channels;
  int32_t channel;
  AudioView* view;
};

plot::Point MixPoint(int32_t i, void* data) {
  auto& m = *static_cast<MixChannel*>(data);
  const double v = m.samples[static_cast<size_t>(i) * static_cast<size_t>(m.channels) + static_cast<size_t>(m.channel)];
  if (v < m.view->mix_min) m.view->mix_min = v;
  if (v > m.view->mix_max) m.view->mix_max = v;
  return {static_cast<double>(i), v};
}

}  // namespace

// ---- The log sink

size_t LogTrimPoint(const std::string& text, size_t excess) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r') continue;
    size_t next = i + 1;
    // "\r\n" and "\n\r" are one break.
    if (next < n && (text[next] == '\n' || text[next] == '\r') && text[next] != c) ++next;
    if (next > excess) return next;
    i = next - 1;
  }
  return std::string::npos;
}

template <class Lock>
void ImGuiLogSinkBase<Lock>::Log(const log::Message& message) {
  std::lock_guard<Lock> guard(lock_);
  text_.append(message.text, message.length);
  if (text_.size() <= kMaxLength) return;
  const size_t cut = LogTrimPoint(text_, text_.size() - kMaxLength);
  // The excess inside the last line: the text waits for a break past it.
  if (cut != std::string::npos) text_.erase(0, cut);
}

template <class Lock>
void ImGuiLogSinkBase<Lock>::CopyText(std::string& out) {
  std::lock_guard<Lock> guard(lock_);
  out.assign(text_);
}

template class ImGuiLogSinkBase<std::mutex>;

// ---- The views

void FPSView::OnOpen() {
  // The plots need data: recording starts when the view first opens, if the command line did not start it.
  Profiler::Get().SetEnabled(true);
  PlaceOnFirstOpen(placed_, minimised);
}

void FPSView::Draw() {
  ImGui::Begin("Performance", &visible, 0);
  const Profiler& profiler = Profiler::Get();
  if (ImGui::CollapsingHeader("Duration(ms)", ImGuiTreeNodeFlags_DefaultOpen) &&
      plot::BeginPlot("##Duration (ms)", ImVec2(-1, 180), plot::kPlotNone)) {
    plot::SetupAxis(plot::kAxisX1, "frame", kFrameAxisFlags);
    plot::SetupAxis(plot::kAxisY1, "ms", kValueAxisFlags);
    const auto& samples = profiler.sample_ring();
    plot::PlotLine("no sleep", samples.numbers.data(), samples.values[0].data(), samples.kCapacity);
    plot::PlotLine("sleep", samples.numbers.data(), samples.values[1].data(), samples.kCapacity);
    plot::EndPlot();
  }
  if (ImGui::CollapsingHeader("FPS", ImGuiTreeNodeFlags_DefaultOpen) &&
      plot::BeginPlot("##FPS", ImVec2(-1, 180), plot::kPlotNoLegend)) {
    plot::SetupAxis(plot::kAxisX1, "second", kFrameAxisFlags);
    plot::SetupAxis(plot::kAxisY1, "frames", kValueAxisFlags);
    plot::SetupAxisLimits(plot::kAxisY1, 30, 90, plot::kCondOnce);
    const auto& frames = profiler.frame_ring();
    plot::PlotLine("fps", frames.numbers.data(), frames.values[0].data(), frames.kCapacity);
    plot::EndPlot();
  }
  ImGui::End();
}

void LogView::OnOpen() { PlaceOnFirstOpen(placed_, minimised); }

void LogView::Draw() {
  ImGui::Begin("Log", &visible, 0);
  sink_->CopyText(shown_);
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::BeginChild("scrolling", ImVec2(0, -(style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing())), false, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
  ImGui::TextUnformatted(shown_.data(), shown_.data() + shown_.size());
  if (auto_scroll) ImGui::SetScrollHereY(1.0f);
  ImGui::PopStyleVar(1);
  ImGui::EndChild();
  ImGui::Separator();
  ImGui::End();
}

AudioView::AudioView(std::unique_ptr<AudioDebugSource> audio)
    : DBGView("Audio"), mix_min(DBL_MAX), mix_max(-DBL_MAX), audio_(std::move(audio)) {}

uint32_t SourceStateColour(int32_t state) {
  switch (state) {
    case 1: return 0xFFFF00FF;  // magenta
    case 2: return 0xFFFFFFFF;  // white: playing
    case 3: return 0xFF00FFFF;  // yellow: paused
    case 4: return 0xFFFFFF00;  // cyan
    case 5: return 0xFF0000FF;  // red: stopped
    default: return 0;          // hidden
  }
}

void AudioView::Draw() {
  // Placed at its first draw, like the other two at their first opening.
  if (!placed_) {
    ImGui::SetNextWindowPos(ImVec2(20, 40), ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(520, 400), ImGuiCond_Always);
    placed_ = true;
  }
  if (ImGui::Begin("Audio", &visible, 0)) {
    if (ImGui::BeginChild("##Audio", ImVec2(0, 0), false, 0)) {
      if (ImGui::CollapsingHeader("Main Mix", ImGuiTreeNodeFlags_DefaultOpen) &&
          plot::BeginPlot("##MainMix", ImVec2(-1, 200), plot::kPlotNone)) {
        plot::SetupLegend(plot::kLocationNorthEast, plot::kLegendHorizontal);
        plot::SetupAxes(nullptr, nullptr, plot::kAxisNoHighlight, plot::kAxisNoHighlight);
        plot::SetupAxisLimits(plot::kAxisX1, 0, last_frames, plot::kCondAlways);
        const double pad = mix_max - mix_min > 1e-6 ? (mix_max - mix_min) * 0.5 : 0.5;
        plot::SetupAxisLimits(plot::kAxisY1, mix_min - pad, mix_max + pad, plot::kCondAlways);
        const AudioDebugSource::Mix mix = audio_->TakeMix();
        const bool usable = mix.samples != nullptr && mix.frames > 0 && mix.channels > 0;
        last_frames = usable ? mix.frames : 0;
        for (int32_t c = 0; usable && c < mix.channels; ++c) {
          char label[16];
          std::snprintf(label, sizeof label, "ch%d", c);
          MixChannel channel{mix.samples, mix.channels, c, this};
          plot::PlotLineG(label, MixPoint, &channel, mix.frames);
        }
        audio_->ReleaseMix();
        plot::EndPlot();
      }
      if (ImGui::BeginTable("Sources", 8, 0, ImVec2(0, 0), 0)) {
        ImGui::TableSetupColumn("source", ImGuiTableColumnFlags_WidthFixed, 45);
        ImGui::TableSetupColumn("buffer", ImGuiTableColumnFlags_WidthFixed, 45);
        ImGui::TableSetupColumn("syncSource", ImGuiTableColumnFlags_WidthFixed, 70);
        ImGui::TableSetupColumn("numQueued", ImGuiTableColumnFlags_WidthFixed, 65);
        ImGui::TableSetupColumn("gain", ImGuiTableColumnFlags_WidthFixed, 40);
        ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthStretch, 100);
        ImGui::TableSetupColumn("pos", ImGuiTableColumnFlags_WidthFixed, 80);
        ImGui::TableHeadersRow();
        for (const AudioDebugSource::Source& s : audio_->Sources()) {
          const uint32_t packed = SourceStateColour(s.state);
          if ((packed >> 24) == 0) continue;
          const ImVec4 colour = ImGui::ColorConvertU32ToFloat4(packed);
          ImGui::TableNextRow(0, 0);
          ImGui::TableNextColumn();
          ImGui::TextColored(colour, "%d", s.source);
          ImGui::TableNextColumn();
          ImGui::TextColored(colour, "%d", s.buffer);
          ImGui::TableNextColumn();
          ImGui::TextColored(colour, "%d", s.sync_source);
          ImGui::TableNextColumn();
          ImGui::TextColored(colour, "%d", s.queued);
          ImGui::TableNextColumn();
          ImGui::TextColored(colour, "%d", s.gain);
          ImGui::TableNextColumn();
          ImGui::TextColored(colour, "%-10s", s.buffer_name.c_str());
          ImGui::TableNextColumn();
          ImGui::TextColored(colour, "%08x", static_cast<unsigned>(s.position));
          ImGui::TableNextColumn();
        }
        ImGui::EndTable();
      }
    }
    ImGui::EndChild();
  }
  ImGui::End();
}

std::unique_ptr<AudioDebugSource> MakeRuntimeAudioDebugSource() { return std::make_unique<RuntimeAudioDebugSource>(); }

// ---- Start and the settings' requests

void StartBuiltinViews() {
  DebugWorld& world = GetDebugWorld();
  OverlayRegistry& r = world.overlay;
  if (world.log_sink != nullptr) return;
  world.log_sink = std::make_shared<ImGuiLogSink>();
  log::GetDefaultLogger()->AddSink(world.log_sink);
  r.builtin_views.push_back(std::make_unique<FPSView>());
  r.builtin_views.push_back(std::make_unique<LogView>(world.log_sink));
  r.builtin_views.push_back(std::make_unique<AudioView>(MakeRuntimeAudioDebugSource()));
}

void ApplyBuiltinViewRequests() {
  DebugOverlaySettings& settings = GetDebugOverlaySettings();
  DebugWorld& world = GetDebugWorld();
  if (settings.show_performance_view) {
    if (FPSView* view = FindBuiltin<FPSView>()) {
      view->visible = true;
      view->minimised = settings.minimised != 0;
      settings.show_performance_view = false;
    }
  }
  if (settings.show_log_view) {
    if (LogView* view = FindBuiltin<LogView>()) {
      view->visible = true;
      settings.show_log_view = false;
    }
  }
  // audio_debug writes the settings' flag; a change since the last pass reaches the view.
  if (settings.audio_view_visible != world.audio_flag_seen) {
    if (AudioView* view = FindBuiltin<AudioView>()) view->visible = settings.audio_view_visible;
    world.audio_flag_seen = settings.audio_view_visible;
  }
}

void NoteBuiltinViewFlags() {
  if (const AudioView* view = FindBuiltin<AudioView>()) {
    DebugWorld& world = GetDebugWorld();
    GetDebugOverlaySettings().audio_view_visible = view->visible;
    world.audio_flag_seen = view->visible;
  }
}

}  // namespace zt

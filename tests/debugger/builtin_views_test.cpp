// The overlay's own views on headless Dear ImGui frames: the log sink's trimming and its threads, the views'
// placement and requests, the audio view's metering and mix range, and the plot widget's polylines read back
// from Dear ImGui's draw list.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <imgui_internal.h>

#include "debugger/debug_world.h"
#include "debugger/debugger.h"
#include "debugger/overlay/builtin_views.h"
#include "debugger/overlay/overlay.h"
#include "debugger/overlay/plot.h"
#include "script/overlay_settings.h"
#include "script/registry.h"
#include "script/vm.h"
#include "timing/profiler.h"

namespace zt {
namespace {

void Write(ImGuiLogSink& sink, const std::string& text) { sink.Log({text.data(), text.size(), 4}); }

std::string Text(ImGuiLogSink& sink) {
  std::string out;
  sink.CopyText(out);
  return out;
}

// A line of n bytes, its break included.
std::string Line(char fill, size_t n) { return std::string(n - 1, fill) + "\n"; }

TEST(LogSink, KeepsTheLastTenKilobytesInWholeLines) {
  ImGuiLogSink sink;
  for (int i = 0; i < 102; ++i) Write(sink, Line(static_cast<char>('A' + i % 26), 100));
  EXPECT_EQ(Text(sink).size(), 10'200u);  // under the limit: nothing cut
  Write(sink, Line('#', 100));            // 10,300 bytes: the first whole line goes
  const std::string text = Text(sink);
  EXPECT_EQ(text.size(), 10'200u);
  EXPECT_EQ(text.substr(0, 3), "BBB");
  EXPECT_EQ(text.substr(text.size() - 3), "##\n");

  // One line longer than the limit stays whole until a break past the excess arrives.
  ImGuiLogSink long_line;
  Write(long_line, std::string(20'000, 'x'));
  EXPECT_EQ(Text(long_line).size(), 20'000u);
  Write(long_line, "\nshort\n");
  EXPECT_EQ(Text(long_line), "short\n");
}

TEST(LogSink, TrimPointCountsEachKindOfBreakOnce) {
  struct Row {
    const char* text;
    size_t excess;
    size_t cut;
  };
  constexpr size_t kNone = std::string::npos;
  const Row rows[] = {
      {"aa\nbb\ncc", 2, 3},   {"aa\nbb\ncc", 3, 6},   {"aa\r\nbb", 2, 4},   {"aa\n\rbb", 2, 4},
      {"aa\rbb", 2, 3},       {"aa\n\nbb", 3, 4},     {"aa\r\rbb", 3, 4},   {"aa\r\n\r\nbb", 4, 6},
      {"aabbcc", 1, kNone},   {"aa\nbb", 5, kNone},   {"", 0, kNone},       {"\n", 0, 1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(LogTrimPoint(row.text, row.excess), row.cut) << '"' << row.text << "\" excess " << row.excess;
  }
}

class BuiltinViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    // The runtime, and with it the overlay, outlives a test: each starts with new views and a new sink (the
    // last test's stays on the logger).
    DebugWorld& world = GetDebugWorld();
    world.overlay.builtin_views.clear();
    world.overlay.script_views.clear();
    world.log_sink = nullptr;
    world.audio_flag_seen = false;
    world.plot.memory.clear();
    RegisterBuiltinFamily(kDebugViewFamily);
    EnsureOverlayContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    GetDebugOverlaySettings() = DebugOverlaySettings{};
    GetDebugOverlaySettings().visible = 1;
    ImGui::GetStyle().AntiAliasedLines = false;
    ImGui::GetStyle().AntiAliasedLinesUseTex = false;
  }
  void TearDown() override {
    GetDebugWorld().overlay.builtin_views.clear();
    GetDebugOverlaySettings() = DebugOverlaySettings{};
    ShutdownScriptVM(true);
  }

  static void Frame() {
    SetOverlayDisplaySize(1280, 720);
    ImGui::NewFrame();
    RunOverlayPass();
    ImGui::Render();
    ImGui::GetStyle().Alpha = 1.0f;
  }
  template <class View>
  static View& Builtin() {
    for (const auto& view : GetOverlayRegistry().builtin_views) {
      if (auto* found = dynamic_cast<View*>(view.get())) return *found;
    }
    throw std::runtime_error("no such view");
  }
};

TEST_F(BuiltinViewsTest, ListOrderAndTheLogViewShowsTheLog) {
  std::vector<std::string> names;
  for (const auto& view : GetOverlayRegistry().builtin_views) names.push_back(view->name);
  EXPECT_EQ(names, (std::vector<std::string>{"FPS", "Log", "Audio"}));

  // Ten lines through the default logger: the view's text region holds ten lines.
  for (int i = 0; i < 10; ++i) log::GetDefaultLogger()->Log(log::Level::Info, "line {}\n", i);
  std::string text;
  GetDebugWorld().log_sink->CopyText(text);
  EXPECT_NE(text.find("line 0\nline 1\n"), std::string::npos);
  // Opened after some passes (which cleared its first-frame flag), it is still placed on its first opening.
  Frame();
  Frame();
  GetDebugOverlaySettings().show_log_view = true;
  Frame();
  Frame();
  EXPECT_TRUE(Builtin<LogView>().visible);
  ImGuiWindow* log = ImGui::FindWindowByName("Log");
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->Pos.x, 40.0f);
  EXPECT_EQ(log->Pos.y, 20.0f);
  EXPECT_EQ(log->Size.x, 500.0f);
  EXPECT_EQ(log->Size.y, 450.0f);
  ASSERT_EQ(log->DC.ChildWindows.Size, 1);
  const ImGuiWindow* child = log->DC.ChildWindows[0];
  // The text ends with a break: as many rows as breaks.
  int lines = 0;
  for (char c : text) lines += c == '\n';
  const float line = ImGui::GetTextLineHeight();
  EXPECT_NEAR(child->ContentSize.y, lines * line, 1.0f) << lines;
}

TEST_F(BuiltinViewsTest, ThreadsLogWhileTheViewDraws) {
  ImGuiLogSink& sink = *GetDebugWorld().log_sink;
  GetDebugOverlaySettings().show_log_view = true;
  std::atomic<int> running{4};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&sink, &running, t] {
      for (int i = 0; i < 25'000; ++i) Write(sink, "thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
      running -= 1;
    });
  }
  int frames = 0;
  while (running.load() > 0) {
    Frame();
    ++frames;
  }
  for (std::thread& thread : threads) thread.join();
  Frame();
  const std::string text = Text(sink);
  EXPECT_LE(text.size(), ImGuiLogSink::kMaxLength);
  EXPECT_GT(text.size(), ImGuiLogSink::kMaxLength - 40);
  // Whole lines only, each as one thread wrote it, every thread's in its own order.
  size_t start = 0;
  int last[4] = {-1, -1, -1, -1};
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    int t = -1, i = -1, used = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d%n", &t, &i, &used), 2) << line;
    EXPECT_EQ(static_cast<size_t>(used), line.size()) << line;
    ASSERT_TRUE(t >= 0 && t < 4) << line;
    EXPECT_GT(i, last[t]) << line;
    last[t] = i;
    start = end + 1;
  }
  // The thread that wrote last has its last line at the end.
  EXPECT_NE(text.find(" line 24999\n", text.size() - 20), std::string::npos);
  EXPECT_GT(frames, 0);
}

TEST_F(BuiltinViewsTest, PerformanceViewIsPlacedOnlyOnItsFirstOpenAndStartsRecording) {
  Profiler::Get().SetEnabled(false);
  GetDebugOverlaySettings().show_performance_view = true;
  Frame();
  EXPECT_TRUE(Profiler::Get().IsEnabled());
  ImGuiWindow* window = ImGui::FindWindowByName("Performance");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Pos.x, 40.0f);
  EXPECT_EQ(window->Pos.y, 20.0f);
  EXPECT_EQ(window->Size.x, 500.0f);
  EXPECT_EQ(window->Size.y, 450.0f);
  EXPECT_FALSE(window->Collapsed);
  // Moved, closed and opened again, it stays where the user put it.
  ImGui::SetWindowPos("Performance", ImVec2(300, 200), ImGuiCond_Always);
  Builtin<FPSView>().visible = false;
  Frame();
  GetDebugOverlaySettings().show_performance_view = true;
  Frame();
  EXPECT_EQ(window->Pos.x, 300.0f);
  EXPECT_EQ(window->Pos.y, 200.0f);
  // show_debug_overlay with minimised true: opened collapsed.
  Builtin<FPSView>().visible = false;
  Frame();
  GetDebugOverlaySettings().minimised = 1;
  GetDebugOverlaySettings().show_performance_view = true;
  Frame();
  EXPECT_TRUE(window->Collapsed);
}

// An audio interface of the test's: metering calls counted, a mix of its choosing.
class FakeAudio final : public AudioDebugSource {
 public:
  void SetMetering(bool on) override { metering.push_back(on); }
  Mix TakeMix() override { return {samples.data(), static_cast<int32_t>(samples.size() / 2), 2}; }
  void ReleaseMix() override { ++released; }
  std::vector<Source> Sources() override { return {}; }

  std::vector<bool> metering;
  std::vector<float> samples;
  int released = 0;
};

TEST_F(BuiltinViewsTest, AudioViewMetersWhileOpenAndItsRangeStartsEmpty) {
  auto fake = std::make_unique<FakeAudio>();
  FakeAudio& audio = *fake;
  auto& views = GetOverlayRegistry().builtin_views;
  views[2] = std::make_unique<AudioView>(std::move(fake));
  // An all-negative signal on two channels.
  for (int i = 0; i < 64; ++i) {
    audio.samples.push_back(-2.0f - static_cast<float>(i) / 64.0f);
    audio.samples.push_back(-2.5f);
  }
  GetDebugOverlaySettings().audio_view_visible = true;  // audio_debug(true)
  Frame();
  EXPECT_EQ(audio.metering, std::vector<bool>{true});
  EXPECT_EQ(audio.released, 1);
  Frame();  // the range of the first frame's samples sets this frame's limits
  const plot::AxisState y = plot::LastLimits(plot::kAxisY1);
  const double min = -2.0 - 63.0 / 64.0, max = -2.0;
  const double pad = (max - min) * 0.5;
  EXPECT_NEAR(y.min, min - pad, 1e-6);
  EXPECT_NEAR(y.max, max + pad, 1e-6);
  EXPECT_EQ(plot::LastLimits(plot::kAxisX1).max, 64.0);
  // The close button clears the flag during a pass; metering stops in the next one.
  Builtin<AudioView>().visible = false;
  Frame();
  EXPECT_EQ(audio.metering, (std::vector<bool>{true, false}));
  EXPECT_FALSE(GetDebugOverlaySettings().audio_view_visible);
  Frame();
  EXPECT_EQ(audio.metering.size(), 2u);
}

TEST(SourceStateColours, HiddenStatesAreTransparent) {
  EXPECT_EQ(SourceStateColour(2), 0xFFFFFFFFu);
  EXPECT_EQ(SourceStateColour(5), 0xFF0000FFu);
  for (const int32_t hidden : {0, 6, -1, 1 << 30}) EXPECT_EQ(SourceStateColour(hidden) >> 24, 0u) << hidden;
}

// ---- The plot widget

class PlotTest : public BuiltinViewsTest {
 protected:
  // One frame with a 400 x 200 plot in a window of the test's; body makes the Setup and Plot calls.
  template <class Body>
  static std::vector<ImVec2> PlotFrame(const char* id, int32_t flags, Body body) {
    SetOverlayDisplaySize(1280, 720);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(600, 400), ImGuiCond_Always);
    ImGui::Begin("plot test");
    if (plot::BeginPlot(id, ImVec2(400, 200), flags | plot::kPlotNoLegend)) {
      body();
      plot::EndPlot();
    }
    ImGui::End();
    ImGui::Render();
    // The vertices of the first line colour: the lines' triangles.
    std::vector<ImVec2> out;
    const ImDrawList* list = ImGui::FindWindowByName("plot test")->DrawList;
    for (const ImDrawVert& v : list->VtxBuffer) {
      if (v.col == IM_COL32(0x4D, 0xA3, 0xFF, 0xFF)) out.push_back(v.pos);
    }
    return out;
  }
  // Whether every vertex lies within a pixel of the segment a-b.
  static bool NearSegment(const std::vector<ImVec2>& vertices, ImVec2 a, ImVec2 b) {
    for (const ImVec2& v : vertices) {
      const float dx = b.x - a.x, dy = b.y - a.y;
      const float t = std::clamp(((v.x - a.x) * dx + (v.y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
      if (std::hypot(v.x - (a.x + t * dx), v.y - (a.y + t * dy)) > 1.0f) return false;
    }
    return true;
  }
};

TEST_F(PlotTest, LinesLandWhereTheLimitsPutThem) {
  const float xs[] = {0, 10};
  const float ys[] = {0, 10};
  auto vertices = PlotFrame("##fixed", 0, [&] {
    plot::SetupAxisLimits(plot::kAxisX1, 0, 10, plot::kCondAlways);
    plot::SetupAxisLimits(plot::kAxisY1, 0, 10, plot::kCondAlways);
    plot::PlotLine("diagonal", xs, ys, 2);
  });
  const ImRect area = plot::LastPlotArea();
  ASSERT_GT(area.GetWidth(), 300.0f);
  ASSERT_GT(area.GetHeight(), 100.0f);
  // One segment, corner to corner: one quad of four vertices.
  ASSERT_EQ(vertices.size(), 4u);
  EXPECT_TRUE(NearSegment(vertices, ImVec2(area.Min.x, area.Max.y), ImVec2(area.Max.x, area.Min.y)));
  float lo = 1e9f, hi = -1e9f;
  for (const ImVec2& v : vertices) lo = std::min(lo, v.x), hi = std::max(hi, v.x);
  EXPECT_NEAR(lo, area.Min.x, 1.0f);
  EXPECT_NEAR(hi, area.Max.x, 1.0f);

  // Half the range on both axes: the same data leaves the area at its top-right corner and is cut there.
  vertices = PlotFrame("##half", 0, [&] {
    plot::SetupAxisLimits(plot::kAxisX1, 0, 5, plot::kCondAlways);
    plot::SetupAxisLimits(plot::kAxisY1, 0, 5, plot::kCondAlways);
    plot::PlotLine("diagonal", xs, ys, 2);
  });
  ASSERT_EQ(vertices.size(), 4u);
  hi = -1e9f;
  for (const ImVec2& v : vertices) hi = std::max(hi, v.x);
  EXPECT_NEAR(hi, area.Max.x, 1.5f);  // cut at the area's edge, not drawn beyond it
}

TEST_F(PlotTest, AutoFitOnceAndAlways) {
  const float xs[] = {100, 150, 200};
  const float ys[] = {-3, -1, -2};
  PlotFrame("##fit", 0, [&] {
    plot::SetupAxis(plot::kAxisX1, "x", plot::kAxisAutoFit);
    plot::SetupAxis(plot::kAxisY1, "y", plot::kAxisAutoFit);
    plot::PlotLine("data", xs, ys, 3);
  });
  EXPECT_EQ(plot::LastLimits(plot::kAxisX1).min, 100.0);
  EXPECT_EQ(plot::LastLimits(plot::kAxisX1).max, 200.0);
  EXPECT_EQ(plot::LastLimits(plot::kAxisY1).min, -3.0);
  EXPECT_EQ(plot::LastLimits(plot::kAxisY1).max, -1.0);

  // Once: only in the plot's first frame; Always: every frame.
  for (int frame = 0; frame < 2; ++frame) {
    PlotFrame("##once", 0, [&] {
      plot::SetupAxisLimits(plot::kAxisY1, frame == 0 ? 30 : 0, frame == 0 ? 90 : 5, plot::kCondOnce);
      plot::SetupAxisLimits(plot::kAxisX1, frame, frame + 10, plot::kCondAlways);
    });
    EXPECT_EQ(plot::LastLimits(plot::kAxisY1).min, 30.0) << frame;
    EXPECT_EQ(plot::LastLimits(plot::kAxisY1).max, 90.0) << frame;
    EXPECT_EQ(plot::LastLimits(plot::kAxisX1).min, frame) << frame;
  }
}

TEST_F(PlotTest, HostileValuesBreakLinesAndLeaveLimitsDefined) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  const float xs[] = {0, 5, nan, 6, 10, 11, inf};
  const float ys[] = {0, 5, 3, 6, 10, 1e30f, 4};
  const auto vertices = PlotFrame("##hostile", 0, [&] {
    plot::SetupAxis(plot::kAxisX1, "x", plot::kAxisAutoFit);
    plot::SetupAxisLimits(plot::kAxisY1, 0, 10, plot::kCondAlways);
    plot::SetupAxisLimits(plot::kAxisX1, nan, 5, plot::kCondAlways);  // refused
    plot::SetupAxisLimits(plot::kAxisY1, 5, -5, plot::kCondAlways);   // reversed: refused
    plot::PlotLine("broken", xs, ys, 7);
  });
  // Fitted to the finite points only.
  EXPECT_EQ(plot::LastLimits(plot::kAxisX1).min, 0.0);
  EXPECT_EQ(plot::LastLimits(plot::kAxisX1).max, 11.0);
  EXPECT_EQ(plot::LastLimits(plot::kAxisY1).max, 10.0);
  // Segments 0-5 and 6-10 (the NaN point breaks the line), and the far point's segment cut at the top.
  EXPECT_EQ(vertices.size(), 12u);
  const ImRect area = plot::LastPlotArea();
  for (const ImVec2& v : vertices) {
    EXPECT_GE(v.y, area.Min.y - 2.0f);
    EXPECT_LE(v.y, area.Max.y + 2.0f);
  }
  // Empty and negative counts draw nothing.
  EXPECT_TRUE(PlotFrame("##empty", 0, [&] {
                plot::PlotLine("none", xs, ys, 0);
                plot::PlotLine("negative", xs, ys, -5);
                plot::PlotLine("null", nullptr, ys, 3);
              }).empty());
}

}  // namespace
}  // namespace zt

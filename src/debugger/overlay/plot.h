// A small line-plot widget on Dear ImGui's draw list, for the overlay's performance and audio views: a
// framed plot area with two axes (fixed or fitted to the data), ticks and their labels, a legend, and
// polylines. Calls go BeginPlot, the Setup calls, the Plot calls, EndPlot; the lines are kept until EndPlot,
// which fits the axes to this frame's data and draws everything. Private to debugger/.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <imgui_internal.h>

#include "debugger/overlay/imgui_compat.h"

namespace zt::plot {

enum Axis : int32_t { kAxisX1 = 0, kAxisY1 = 1, kAxisCount = 2 };

// Axis flags, as bits of an int.
enum AxisFlags : int32_t {
  kAxisNone = 0,
  kAxisNoLabel = 1 << 0,
  kAxisNoGridLines = 1 << 1,
  kAxisNoTickMarks = 1 << 2,
  kAxisNoTickLabels = 1 << 3,
  kAxisNoHighlight = 1 << 7,  // the widget never highlights an axis; accepted for the callers' flag sets
  kAxisAutoFit = 1 << 11,
};

// Plot flags.
enum PlotFlags : int32_t {
  kPlotNone = 0,
  kPlotNoTitle = 1 << 0,
  kPlotNoLegend = 1 << 1,
};

// When SetupAxisLimits applies: every frame, or only the first frame the plot is seen.
enum Cond : int32_t { kCondAlways = 1, kCondOnce = 2 };

// Where the legend sits inside the plot area.
enum Location : int32_t {
  kLocationCenter = 0,
  kLocationNorth = 1 << 0,
  kLocationSouth = 1 << 1,
  kLocationWest = 1 << 2,
  kLocationEast = 1 << 3,
  kLocationNorthEast = kLocationNorth | kLocationEast,
};

enum LegendFlags : int32_t { kLegendNone = 0, kLegendHorizontal = 1 << 5 };

struct Point {
  double x;
  double y;
};
using Getter = Point (*)(int32_t index, void* data);

// The limits an axis shows, and what the plot remembers of it between frames.
struct AxisState {
  double min = 0.0;
  double max = 1.0;
};

struct PlotMemory {
  AxisState axes[kAxisCount];
};

struct PlotLineItem {
  std::string label;
  uint32_t colour = 0;
  std::vector<Point> points;
};

// The plot being built between BeginPlot and EndPlot, and the memory of every plot by id.
struct PlotContext {
  bool open = false;
  ImGuiID id = 0;
  ImRect frame;
  int32_t flags = 0;
  std::string title;
  int32_t axis_flags[kAxisCount] = {};
  std::string axis_labels[kAxisCount];
  // Limits set for this frame (Always), or to set once (Once) on a plot seen for the first time.
  bool limits_set[kAxisCount] = {};
  AxisState limits[kAxisCount];
  int32_t legend_location = kLocationNorthEast;
  int32_t legend_flags = 0;
  // The plot's first frame: Once limits apply.
  bool first_frame = false;
  // Lines of this plot; the vectors are reused from frame to frame.
  std::vector<PlotLineItem> items;
  size_t item_count = 0;
  // The polyline being cut out of a line, reused.
  std::vector<ImVec2> run;
  // The plot area of the last plot ended, in screen pixels, and the limits it showed.
  ImRect last_area;
  AxisState last_limits[kAxisCount];
  std::unordered_map<ImGuiID, PlotMemory> memory;
};

PlotContext& Context();

// Starts a plot of the given size (a width of -1 or less fills the line; likewise the height); false when
// the plot is clipped away, in which case nothing else may be called until the next BeginPlot.
bool BeginPlot(const char* title_id, ImVec2 size, int32_t flags = kPlotNone);
void SetupAxis(Axis axis, const char* label, int32_t flags = kAxisNone);
void SetupAxes(const char* x_label, const char* y_label, int32_t x_flags = kAxisNone, int32_t y_flags = kAxisNone);
void SetupAxisLimits(Axis axis, double min, double max, Cond cond = kCondOnce);
void SetupLegend(int32_t location, int32_t flags = kLegendNone);
// A line through count points (xs[i], ys[i]); a non-finite point breaks the line.
void PlotLine(const char* label, const float* xs, const float* ys, int32_t count);
// A line through the count points the getter gives, asked in order 0..count-1.
void PlotLineG(const char* label, Getter getter, void* data, int32_t count);
void EndPlot();

// The plot area and the axis limits of the last plot ended (for tests and for pointing into a plot).
ImRect LastPlotArea();
AxisState LastLimits(Axis axis);

}  // namespace zt::plot

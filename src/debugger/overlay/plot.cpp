// The line-plot widget: layout of the frame, axis limits (set or fitted), ticks, legend and clipped polylines.
#include "debugger/overlay/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "debugger/debug_world.h"

namespace zt::plot {
namespace {

// Dear ImGui defines such operators only on request, so this file has its own pair, kept local by
// the unnamed namespace.
ImVec2 operator+(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }
ImVec2 operator-(ImVec2 a, ImVec2 b) { return ImVec2(a.x - b.x, a.y - b.y); }

// The inset of everything inside the frame, and of the legend from the edge of the plot area.
constexpr float kPadding = 6.0f;
// Tick marks point inwards from the edge of the area, so the layout reserves no room for them.
constexpr float kTickLength = 5.0f;
constexpr float kLabelGap = 4.0f;
// Pixels between ticks the axes aim for.
constexpr float kXTickSpacing = 80.0f;
constexpr float kYTickSpacing = 40.0f;
// An upper bound on the loop in Ticks, which also ends it when the step is too small to move a
// large value.
constexpr int32_t kMaxTicks = 64;

// Lines take these colours in the order they are added; the ninth starts again with the first.
constexpr ImU32 kPalette[] = {
    IM_COL32(0x4D, 0xA3, 0xFF, 0xFF), IM_COL32(0xFF, 0xA6, 0x2B, 0xFF), IM_COL32(0x5C, 0xD6, 0x6B, 0xFF),
    IM_COL32(0xFF, 0x5C, 0x5C, 0xFF), IM_COL32(0xB4, 0x8C, 0xFF, 0xFF), IM_COL32(0xE6, 0xE6, 0x4D, 0xFF),
    IM_COL32(0x4D, 0xE6, 0xD9, 0xFF), IM_COL32(0xE6, 0x80, 0xC8, 0xFF),
};

bool Finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The visible part of a label: the text before "##".
const char* VisibleEnd(const char* text) { return ImGui::FindRenderedTextEnd(text); }

PlotLineItem& NewItem(PlotContext& c, const char* label) {
  // Items of earlier plots are reused, so their point buffers keep their capacity from frame to
  // frame. Only the first item_count entries belong to the current plot; those behind it are
  // leftovers and must not be read.
  if (c.item_count == c.items.size()) c.items.emplace_back();
  PlotLineItem& item = c.items[c.item_count];
  item.label.assign(label != nullptr ? label : "");
  item.colour = kPalette[c.item_count % std::size(kPalette)];
  item.points.clear();
  ++c.item_count;
  return item;
}

// Tick positions for a range at a given pixel length: steps of 1, 2 or 5 times a power of ten.
std::vector<double> Ticks(AxisState range, float pixels, float spacing) {
  std::vector<double> ticks;
  const double span = range.max - range.min;
  // Written as a negation so that NaN is refused as well as an empty or reversed range.
  if (!(span > 0) || !std::isfinite(span)) return ticks;
  // For 0 to 10 over 400 pixels at a spacing of 80, five steps are wanted, raw is 2, the magnitude
  // 1 and the step 2, which gives ticks at 0, 2, 4, 6, 8 and 10.
  const double wanted = std::max(2.0, std::floor(static_cast<double>(pixels) / spacing));
  const double raw = span / wanted;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double normal = raw / magnitude;
  const double step = (normal < 1.5 ? 1.0 : normal < 3.0 ? 2.0 : normal < 7.0 ? 5.0 : 10.0) * magnitude;
  // For an extremely small span the power of ten can underflow to 0, and the division below needs
  // a real step.
  if (!(step > 0) || !std::isfinite(step)) return ticks;
  // The first multiple of the step at or above the minimum: a range from 3 with a step of 2 starts
  // at 4.
  const double first = std::ceil(range.min / step) * step;
  for (int32_t k = 0; k < kMaxTicks; ++k) {
    // Multiplied out from the first tick instead of summed up, so rounding errors do not pile up
    // along the axis.
    const double t = first + step * k;
    // The small margin saves the last tick: 0.1 * 3 comes out slightly above 0.3 and would be lost
    // on an axis that ends there.
    if (t > range.max + step * 1e-9) break;
    // A tick at a rounding error from zero reads 0.
    ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
  }
  return ticks;
}

// Taking the array by reference keeps sizeof at 32. Six digits with sign and exponent, such as
// -1.23457e+308, need 13 characters, so the text fits.
void TickText(double value, char (&out)[32]) { std::snprintf(out, sizeof out, "%.6g", value); }

// The range of the finite values of one coordinate over every line; false when there are none.
bool DataRange(const PlotContext& c, Axis axis, AxisState* range) {
  double lo = INFINITY, hi = -INFINITY;
  for (size_t i = 0; i < c.item_count; ++i) {
    for (const Point& p : c.items[i].points) {
      // A point counts only when both coordinates are finite, so a gap marked by a NaN in y does
      // not stretch the x axis either.
      if (!Finite(p)) continue;
      const double v = axis == kAxisX1 ? p.x : p.y;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  // The bounds start crossed at the infinities, so they are still crossed only if no finite point
  // was seen.
  if (lo > hi) return false;
  // A constant line would give a span of zero, by which the scaling later divides. A lone value of
  // 3 becomes the range 2.5 to 3.5.
  if (lo == hi) {
    lo -= 0.5;
    hi += 0.5;
  }
  *range = {lo, hi};
  return true;
}

// Clips the segment a-b (pixels, double precision) to the rectangle; false when nothing of it is inside.
bool ClipSegment(const ImRect& r, Point& a, Point& b) {
  // Liang-Barsky clipping: t0 and t1 bound the visible part of the segment. With x from -50 to 150
  // and a rectangle from 0 to 100, the left edge raises t0 to 0.25 and the right one lowers t1 to
  // 0.75, so the ends become 0 and 100.
  double t0 = 0.0, t1 = 1.0;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - r.Min.x, r.Max.x - a.x, a.y - r.Min.y, r.Max.y - a.y};
  for (int k = 0; k < 4; ++k) {
    // The segment runs parallel to this edge: it lies outside altogether, or the edge does not
    // limit it.
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  const Point start = a;
  // An end that lies inside is not recomputed and keeps its exact value. DrawLine relies on this
  // when it compares b with its copy to learn whether the line was cut.
  if (t1 < 1.0) b = {start.x + t1 * dx, start.y + t1 * dy};
  if (t0 > 0.0) a = {start.x + t0 * dx, start.y + t0 * dy};
  return true;
}

// Draws a line's points as polylines, cut where a point is not finite and where the line leaves the area.
void DrawLine(ImDrawList& draw, const PlotLineItem& item, const ImRect& area, const AxisState (&limits)[kAxisCount],
              std::vector<ImVec2>& run) {
  const double sx = static_cast<double>(area.GetWidth()) / (limits[kAxisX1].max - limits[kAxisX1].min);
  const double sy = static_cast<double>(area.GetHeight()) / (limits[kAxisY1].max - limits[kAxisY1].min);
  auto pixel = [&](Point p) {
    // y is measured up from the bottom edge, as pixels grow downwards. With limits 0 to 10 on an
    // area 200 wide that starts at 50, an x of 5 lands on pixel 150.
    return Point{area.Min.x + (p.x - limits[kAxisX1].min) * sx, area.Max.y - (p.y - limits[kAxisY1].min) * sy};
  };
  // Lines fade with the overlay's alpha like everything else.
  const ImU32 colour = ImGui::GetColorU32(item.colour);
  // A pixel's margin keeps lines along the area's edge.
  const ImRect bounds(area.Min - ImVec2(1, 1), area.Max + ImVec2(1, 1));
  auto flush = [&] {
    if (run.size() >= 2) draw.AddPolyline(run.data(), static_cast<int>(run.size()), colour, ImDrawFlags_None, 1.0f);
    run.clear();
  };
  run.clear();
  // Works on pairs of points, so a line with a single point draws nothing.
  for (size_t i = 1; i < item.points.size(); ++i) {
    const Point from = item.points[i - 1], to = item.points[i];
    if (!Finite(from) || !Finite(to)) {
      flush();
      continue;
    }
    Point a = pixel(from), b = pixel(to);
    const Point b_whole = b;
    // Finite values can still overflow when scaled to pixels, hence the second test. Clipping is
    // done in double and only the result is narrowed to float, which keeps slopes right for points
    // far outside the area.
    if (!Finite(a) || !Finite(b) || !ClipSegment(bounds, a, b)) {
      flush();
      continue;
    }
    const ImVec2 fa(static_cast<float>(a.x), static_cast<float>(a.y));
    // Consecutive segments share a point that both compute by the same formula, so exact
    // comparison recognises it. A different start means that the line has just come back into the
    // area and needs a new polyline.
    if (run.empty() || run.back().x != fa.x || run.back().y != fa.y) {
      flush();
      run.push_back(fa);
    }
    run.emplace_back(static_cast<float>(b.x), static_cast<float>(b.y));
    // The end was cut, so the line leaves the area here, and the next visible piece must not be
    // joined to it.
    if (b.x != b_whole.x || b.y != b_whole.y) flush();
  }
  flush();
}

void DrawLegend(ImDrawList& draw, const PlotContext& c, const ImRect& area) {
  const float line = ImGui::GetTextLineHeight();
  const float swatch = line * 0.8f;
  const bool horizontal = (c.legend_flags & kLegendHorizontal) != 0;
  // The entries' sizes first, then the box placed by the location.
  float width = 0, height = 0;
  int32_t shown = 0;
  for (size_t i = 0; i < c.item_count; ++i) {
    const char* label = c.items[i].label.c_str();
    const char* end = VisibleEnd(label);
    // "Speed##2" is listed as Speed, while a label with nothing before the "##" gets no entry,
    // though its line is drawn. The drawing loop below must skip the same ones, or the box would
    // not fit its entries.
    if (end == label) continue;
    const float w = swatch + kLabelGap + ImGui::CalcTextSize(label, end).x;
    if (horizontal) {
      // The gap between entries must match the advance in the drawing loop.
      width += (shown > 0 ? 2 * kLabelGap : 0) + w;
      height = line;
    } else {
      width = std::max(width, w);
      height += line;
    }
    ++shown;
  }
  if (shown == 0) return;
  const ImVec2 box_size(width + 2 * kLabelGap, height + 2 * kLabelGap);
  // Centred on both axes unless a location bit moves it: north-east sets both x and y, north alone
  // leaves x centred. If opposite bits are set, east and south win, as they are tested last.
  ImVec2 pos((area.Min.x + area.Max.x - box_size.x) / 2, (area.Min.y + area.Max.y - box_size.y) / 2);
  if ((c.legend_location & kLocationWest) != 0) pos.x = area.Min.x + kPadding;
  if ((c.legend_location & kLocationEast) != 0) pos.x = area.Max.x - kPadding - box_size.x;
  if ((c.legend_location & kLocationNorth) != 0) pos.y = area.Min.y + kPadding;
  if ((c.legend_location & kLocationSouth) != 0) pos.y = area.Max.y - kPadding - box_size.y;
  draw.AddRectFilled(pos, pos + box_size, ImGui::GetColorU32(ImGuiCol_PopupBg));
  draw.AddRect(pos, pos + box_size, ImGui::GetColorU32(ImGuiCol_Border));
  ImVec2 at = pos + ImVec2(kLabelGap, kLabelGap);
  for (size_t i = 0; i < c.item_count; ++i) {
    const char* label = c.items[i].label.c_str();
    const char* end = VisibleEnd(label);
    if (end == label) continue;
    const ImVec2 s0(at.x, at.y + (line - swatch) / 2);
    draw.AddRectFilled(s0, s0 + ImVec2(swatch, swatch), ImGui::GetColorU32(c.items[i].colour));
    draw.AddText(ImVec2(at.x + swatch + kLabelGap, at.y), ImGui::GetColorU32(ImGuiCol_Text), label, end);
    if (horizontal) {
      at.x += swatch + kLabelGap + ImGui::CalcTextSize(label, end).x + 2 * kLabelGap;
    } else {
      at.y += line;
    }
  }
}

}  // namespace

PlotContext& Context() { return GetDebugWorld().plot; }

// Returns true only when a plot was opened; the setup and line functions do nothing otherwise.
bool BeginPlot(const char* title_id, ImVec2 size, int32_t flags) {
  PlotContext& c = Context();
  // EndPlot belongs to a true result only: after a refused nested call it would finish the outer
  // plot.
  if (c.open) return false;  // plots do not nest
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  // Made from the whole title, including what follows "##", so two plots with the same visible
  // title can keep separate axis memories.
  const ImGuiID id = window->GetID(title_id);
  const ImVec2 pos = window->DC.CursorPos;
  // A size of 0 on an axis takes the default, 400 wide or 300 high; a negative one is measured
  // back from the end of the available region.
  const ImVec2 item_size = ImGui::CalcItemSize(size, 400.0f, 300.0f);
  const ImRect frame(pos, pos + item_size);
  // Claims the space before the visibility test, so the layout around the plot stays the same when
  // it is scrolled out of view.
  ImGui::ItemSize(frame);
  if (!ImGui::ItemAdd(frame, id)) return false;
  c.open = true;
  c.id = id;
  c.frame = frame;
  c.flags = flags;
  c.title.assign(title_id, VisibleEnd(title_id));
  // Everything set up for a plot lasts one frame, so callers repeat their setup calls after each
  // BeginPlot. Only the axis ranges in memory live on.
  for (int32_t a = 0; a < kAxisCount; ++a) {
    c.axis_flags[a] = kAxisNone;
    c.axis_labels[a].clear();
    c.limits_set[a] = false;
  }
  c.legend_location = kLocationNorthEast;
  c.legend_flags = kLegendNone;
  c.item_count = 0;
  // Must be read before the next line creates the entry; after that the id counts as known.
  c.first_frame = c.memory.find(id) == c.memory.end();
  c.memory[id];
  return true;
}

void SetupAxis(Axis axis, const char* label, int32_t flags) {
  PlotContext& c = Context();
  if (!c.open || axis < 0 || axis >= kAxisCount) return;
  c.axis_flags[axis] = flags;
  c.axis_labels[axis].assign(label != nullptr ? label : "");
  // Cuts the stored copy at "##", so "Time##a" keeps its first four characters. EndPlot can then
  // measure and draw the label whole.
  c.axis_labels[axis].resize(static_cast<size_t>(VisibleEnd(c.axis_labels[axis].c_str()) - c.axis_labels[axis].c_str()));
}

void SetupAxes(const char* x_label, const char* y_label, int32_t x_flags, int32_t y_flags) {
  SetupAxis(kAxisX1, x_label, x_flags);
  SetupAxis(kAxisY1, y_label, y_flags);
}

void SetupAxisLimits(Axis axis, double min, double max, Cond cond) {
  PlotContext& c = Context();
  if (!c.open || axis < 0 || axis >= kAxisCount) return;
  // Limits that are not finite, or reversed, are refused: the axis keeps what it had.
  if (!std::isfinite(min) || !std::isfinite(max) || !(min < max)) return;
  // Any condition other than always takes effect only in the plot's first frame. After that the
  // range comes from the memory EndPlot keeps.
  if (cond == kCondAlways || c.first_frame) {
    c.limits_set[axis] = true;
    c.limits[axis] = {min, max};
  }
}

void SetupLegend(int32_t location, int32_t flags) {
  PlotContext& c = Context();
  if (!c.open) return;
  c.legend_location = location;
  c.legend_flags = flags;
}

void PlotLine(const char* label, const float* xs, const float* ys, int32_t count) {
  PlotContext& c = Context();
  // An empty call adds no item, so it uses up no palette colour and leaves no legend entry.
  if (!c.open || xs == nullptr || ys == nullptr || count <= 0) return;
  PlotLineItem& item = NewItem(c, label);
  item.points.reserve(static_cast<size_t>(count));
  // The values are copied and widened to double, so the caller's arrays need not live until
  // EndPlot.
  for (int32_t i = 0; i < count; ++i) item.points.push_back({xs[i], ys[i]});
}

void PlotLineG(const char* label, Getter getter, void* data, int32_t count) {
  PlotContext& c = Context();
  if (!c.open || getter == nullptr || count <= 0) return;
  PlotLineItem& item = NewItem(c, label);
  item.points.reserve(static_cast<size_t>(count));
  // The getter runs here, once for each index in order, so data is not needed after the return.
  for (int32_t i = 0; i < count; ++i) item.points.push_back(getter(i, data));
}

void EndPlot() {
  PlotContext& c = Context();
  if (!c.open) return;
  c.open = false;
  PlotMemory& memory = c.memory[c.id];
  AxisState limits[kAxisCount];
  for (int32_t a = 0; a < kAxisCount; ++a) {
    // Limits set in this frame replace the remembered ones, and a fit to the data replaces both.
    // An auto-fit axis without finite points keeps the range it had.
    if (c.limits_set[a]) memory.axes[a] = c.limits[a];
    AxisState fitted;
    if ((c.axis_flags[a] & kAxisAutoFit) != 0 && DataRange(c, static_cast<Axis>(a), &fitted)) memory.axes[a] = fitted;
    limits[a] = memory.axes[a];
  }

  // Layout: title on top; x tick labels and label below; y label and tick labels on the left.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float line = ImGui::GetTextLineHeight();
  // The area shrinks step by step. For a frame 300 high with a line height of 13, padding takes 12
  // and the title, tick labels and x label 17 each, which leaves 237.
  ImRect area(c.frame.Min + ImVec2(kPadding, kPadding), c.frame.Max - ImVec2(kPadding, kPadding));
  const bool title = !c.title.empty() && (c.flags & kPlotNoTitle) == 0;
  if (title) area.Min.y += line + kLabelGap;
  const int32_t xf = c.axis_flags[kAxisX1], yf = c.axis_flags[kAxisY1];
  const bool x_label = !c.axis_labels[kAxisX1].empty() && (xf & kAxisNoLabel) == 0;
  const bool y_label = !c.axis_labels[kAxisY1].empty() && (yf & kAxisNoLabel) == 0;
  if ((xf & kAxisNoTickLabels) == 0) area.Max.y -= line + kLabelGap;
  if (x_label) area.Max.y -= line + kLabelGap;
  if (y_label) area.Min.x += ImGui::CalcTextSize(c.axis_labels[kAxisY1].c_str()).x + kLabelGap;
  // The y ticks come first because their widest label decides the left edge. The x ticks depend on
  // the width that remains and can only be found after that.
  const std::vector<double> y_ticks = Ticks(limits[kAxisY1], std::max(area.GetHeight(), 1.0f), kYTickSpacing);
  char text[32];
  if ((yf & kAxisNoTickLabels) == 0) {
    float widest = 0;
    for (double t : y_ticks) {
      TickText(t, text);
      widest = std::max(widest, ImGui::CalcTextSize(text).x);
    }
    area.Min.x += widest + kLabelGap;
  }
  // A frame too small for its decorations still gets an area of a pixel.
  area.Max = ImMax(area.Max, area.Min + ImVec2(1, 1));
  const std::vector<double> x_ticks = Ticks(limits[kAxisX1], area.GetWidth(), kXTickSpacing);

  ImDrawList& draw = *ImGui::GetWindowDrawList();
  draw.AddRectFilled(c.frame.Min, c.frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
  const ImU32 text_colour = ImGui::GetColorU32(ImGuiCol_Text);
  const ImU32 grid_colour = ImGui::GetColorU32(ImGuiCol_Text, 0.25f);
  if (title) {
    const float w = ImGui::CalcTextSize(c.title.c_str()).x;
    draw.AddText(ImVec2((c.frame.Min.x + c.frame.Max.x - w) / 2, c.frame.Min.y + kPadding), text_colour, c.title.c_str());
  }
  const double x_span = limits[kAxisX1].max - limits[kAxisX1].min;
  const double y_span = limits[kAxisY1].max - limits[kAxisY1].min;
  for (double t : x_ticks) {
    // The fraction is taken in double and narrowed last, which keeps ticks exact for large values
    // with a small span.
    const float x = area.Min.x + static_cast<float>((t - limits[kAxisX1].min) / x_span * area.GetWidth());
    if ((xf & kAxisNoGridLines) == 0) draw.AddLine(ImVec2(x, area.Min.y), ImVec2(x, area.Max.y), grid_colour);
    if ((xf & kAxisNoTickMarks) == 0) draw.AddLine(ImVec2(x, area.Max.y), ImVec2(x, area.Max.y - kTickLength), text_colour);
    if ((xf & kAxisNoTickLabels) == 0) {
      TickText(t, text);
      const float w = ImGui::CalcTextSize(text).x;
      draw.AddText(ImVec2(x - w / 2, area.Max.y + kLabelGap), text_colour, text);
    }
  }
  for (double t : y_ticks) {
    const float y = area.Max.y - static_cast<float>((t - limits[kAxisY1].min) / y_span * area.GetHeight());
    if ((yf & kAxisNoGridLines) == 0) draw.AddLine(ImVec2(area.Min.x, y), ImVec2(area.Max.x, y), grid_colour);
    if ((yf & kAxisNoTickMarks) == 0) draw.AddLine(ImVec2(area.Min.x, y), ImVec2(area.Min.x + kTickLength, y), text_colour);
    if ((yf & kAxisNoTickLabels) == 0) {
      TickText(t, text);
      const float w = ImGui::CalcTextSize(text).x;
      draw.AddText(ImVec2(area.Min.x - kLabelGap - w, y - line / 2), text_colour, text);
    }
  }
  if (x_label) {
    const char* label = c.axis_labels[kAxisX1].c_str();
    const float w = ImGui::CalcTextSize(label).x;
    draw.AddText(ImVec2((area.Min.x + area.Max.x - w) / 2, c.frame.Max.y - kPadding - line), text_colour, label);
  }
  if (y_label) {
    draw.AddText(ImVec2(c.frame.Min.x + kPadding, (area.Min.y + area.Max.y - line) / 2), text_colour,
                 c.axis_labels[kAxisY1].c_str());
  }

  // Begins only after ticks and labels are drawn, as those lie partly outside the area and would
  // be cut off. The border comes after the pop, on top of the lines.
  draw.PushClipRect(area.Min, area.Max, true);
  for (size_t i = 0; i < c.item_count; ++i) DrawLine(draw, c.items[i], area, limits, c.run);
  if ((c.flags & kPlotNoLegend) == 0) DrawLegend(draw, c, area);
  draw.PopClipRect();
  draw.AddRect(area.Min, area.Max, ImGui::GetColorU32(ImGuiCol_Border));

  // Kept after the plot has closed, for LastPlotArea and LastLimits, and overwritten by the next
  // plot that ends.
  c.last_area = area;
  for (int32_t a = 0; a < kAxisCount; ++a) c.last_limits[a] = limits[a];
}

ImRect LastPlotArea() { return Context().last_area; }
// Any axis other than X1 answers with the limits of Y1, so the index stays in range.
AxisState LastLimits(Axis axis) { return Context().last_limits[axis == kAxisX1 ? kAxisX1 : kAxisY1]; }

}  // namespace zt::plot

// Points, lines, wide lines, triangles, rectangles, ellipses and rounded rectangles, written straight into
// the batch in single precision, and the circle table that divides the round ones.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "draw/draw.h"
#include "draw/draw_world.h"
#include "gfx/render_state.h"

namespace zt {

namespace {

// Shapes reach the batch in two steps: AllocShapeVerts reserves an exact number of vertices for a
// primitive type and texture, then a VertexWriter fills them in order. A null reservation drops
// the shape, so nothing is written. The draw functions settle the colours first, from the draw
// colour word or through WithDrawAlpha, and the shared emitters write the colours they are given.
// Round shapes take their cosines and sines from the table in the draw world, which
// SetCirclePrecision fills, so a change of precision affects the shapes drawn after it.
const CircleTable& Circle() { return GetDrawWorld().circle; }

// The rectangle rule: a whole right or bottom edge moves out by 0.01 so that its pixels are covered.
float PastWholeEdge(float edge) { return std::floor(edge) == edge ? edge + 0.01f : edge; }

// Edges in sorted order, left before right and top before bottom, whichever way round the caller
// gave the corners.
struct Box {
  float left, top, right, bottom;
};

// The nudge comes after the sort, so it touches only the larger edge of each axis: (10, 20, 0, 5)
// gives left 0, top 5, right 10.01 and bottom 20.01, while a right edge of 10.5 stays as it is.
Box NormalisedBox(float x1, float y1, float x2, float y2) {
  return {std::min(x1, x2), std::min(y1, y2), PastWholeEdge(std::max(x1, x2)), PastWholeEdge(std::max(y1, y2))};
}

}  // namespace

// The draw colour word already carries the draw alpha, so the plain forms pass it through the colour forms.
void DrawPoint(int32_t texture, float x, float y) { DrawPointColour(texture, x, y, GetDrawColourAlpha()); }

void DrawPointColour(int32_t texture, float x, float y, uint32_t colour) {
  uint8_t* at = AllocShapeVerts(kPrimitivePointList, texture, 1);
  if (at == nullptr) return;
  VertexWriter(at).Put(x, y, WithDrawAlpha(colour));
}

void DrawLine(int32_t texture, float x1, float y1, float x2, float y2) {
  // This word is written as it stands, whereas DrawLineColour has to put its callers' colours
  // through WithDrawAlpha.
  const uint32_t colour = GetDrawColourAlpha();
  uint8_t* at = AllocShapeVerts(kPrimitiveLineList, texture, 2);
  if (at == nullptr) return;
  VertexWriter out(at);
  out.Put(x1, y1, colour);
  out.Put(x2, y2, colour);
}

void DrawLineColour(int32_t texture, float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
  uint8_t* at = AllocShapeVerts(kPrimitiveLineList, texture, 2);
  if (at == nullptr) return;
  VertexWriter out(at);
  out.Put(x1, y1, WithDrawAlpha(colour1));
  out.Put(x2, y2, WithDrawAlpha(colour2));
}

namespace {

// Widens the segment into a quad by moving both ends half the width to either side, along the
// perpendicular (-dy, dx) / length. From (0, 0) to (10, 0) with width 4, a is 0 and b is 2, so the
// corners are (0, 2), (10, 2), (10, -2) and (0, -2).
void EmitWideLine(int32_t texture, float x1, float y1, float x2, float y2, float width, uint32_t first,
                  uint32_t second) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float length_squared = dx * dx + dy * dy;
  // Two equal ends give no direction. Leaving here avoids dividing by a length of 0, and does so
  // before any vertices are reserved.
  if (length_squared == 0.0f) return;
  const float length = std::sqrt(length_squared);
  const float half = width * 0.5f;
  const float a = dy * half / length, b = dx * half / length;
  uint8_t* at = AllocShapeVerts(kPrimitiveTriangleFan, texture, 4);
  if (at == nullptr) return;
  VertexWriter out(at);
  // The corners go round the quad, out along one side and back along the other. A fan needs that
  // order; a crossed one would fold the quad over itself.
  out.Put(x1 - a, y1 + b, first);
  out.Put(x2 - a, y2 + b, second);
  out.Put(x2 + a, y2 - b, second);
  out.Put(x1 + a, y1 - b, first);
}

void EmitTriangle(int32_t texture, float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1,
                  uint32_t c2, uint32_t c3, bool outline) {
  // The count must match the Put calls below: an outline repeats the first corner to close the
  // strip, hence 4 instead of 3.
  uint8_t* at = AllocShapeVerts(outline ? kPrimitiveLineStrip : kPrimitiveTriangleList, texture, outline ? 4 : 3);
  if (at == nullptr) return;
  VertexWriter out(at);
  out.Put(x1, y1, c1);
  out.Put(x2, y2, c2);
  out.Put(x3, y3, c3);
  if (outline) out.Put(x1, y1, c1);
}

}  // namespace

void DrawLineWidth(int32_t texture, float x1, float y1, float x2, float y2, float width) {
  const uint32_t colour = GetDrawColourAlpha();
  EmitWideLine(texture, x1, y1, x2, y2, width, colour, colour);
}

void DrawLineWidthColour(int32_t texture, float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                         uint32_t colour2) {
  EmitWideLine(texture, x1, y1, x2, y2, width, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

void DrawTriangle(int32_t texture, float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  const uint32_t colour = GetDrawColourAlpha();
  EmitTriangle(texture, x1, y1, x2, y2, x3, y3, colour, colour, colour, outline);
}

void DrawTriangleColour(int32_t texture, float x1, float y1, float x2, float y2, float x3, float y3,
                        uint32_t colour1, uint32_t colour2, uint32_t colour3, bool outline) {
  EmitTriangle(texture, x1, y1, x2, y2, x3, y3, WithDrawAlpha(colour1), WithDrawAlpha(colour2),
               WithDrawAlpha(colour3), outline);
}

void DrawRectangle(int32_t texture, float x1, float y1, float x2, float y2, bool outline) {
  const uint32_t colour = GetDrawColourAlpha();
  DrawRectangleColour(texture, x1, y1, x2, y2, colour, colour, colour, colour, outline);
}

// The colours belong to the corners of the sorted box, clockwise on screen from the upper left.
// Swapping x1 and x2 therefore does not swap the colours.
void DrawRectangleColour(int32_t texture, float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                         uint32_t colour3, uint32_t colour4, bool outline) {
  const Box box = NormalisedBox(x1, y1, x2, y2);
  const uint32_t c1 = WithDrawAlpha(colour1), c2 = WithDrawAlpha(colour2);
  const uint32_t c3 = WithDrawAlpha(colour3), c4 = WithDrawAlpha(colour4);
  // Five vertices serve both forms. The strip needs the repeated first corner to draw its fourth
  // side; in the fan it only adds a triangle of no area.
  uint8_t* at = AllocShapeVerts(outline ? kPrimitiveLineStrip : kPrimitiveTriangleFan, texture, 5);
  if (at == nullptr) return;
  VertexWriter out(at);
  out.Put(box.left, box.top, c1, 0, 0);
  out.Put(box.right, box.top, c2, 1, 0);
  out.Put(box.right, box.bottom, c3, 1, 1);
  out.Put(box.left, box.bottom, c4, 0, 1);
  out.Put(box.left, box.top, c1, 0, 0);
  if (!outline) return;
  // The corner pixels, which a strip may leave unlit.
  uint8_t* points = AllocShapeVerts(kPrimitivePointList, texture, 4);
  // The strip is already written by now, so a failure here loses the corner points and nothing
  // else.
  if (points == nullptr) return;
  VertexWriter corners(points);
  corners.Put(box.left, box.top, c1);
  corners.Put(box.right, box.top, c2);
  corners.Put(box.right, box.bottom, c3);
  corners.Put(box.left, box.bottom, c4);
}

// ---- The circle table

void SetCirclePrecision(int32_t precision) {
  const int32_t p = std::clamp(precision, 4, 64);
  CircleTable& table = GetDrawWorld().circle;
  // Rounds down to a multiple of 4, because EmitRoundRect gives each corner a quarter of the
  // table: 30 becomes 28, while 3 has already been raised to 4 and 100 lowered to 64.
  table.segments = p & ~3;
  // The end is included, so segments + 1 entries are written, up to 65. The last one repeats the
  // angle of the first after a full turn, which lets shapes close without wrapping the index.
  for (int32_t i = 0; i <= table.segments; ++i) {
    const double angle = (i * 6.283185307179586) / table.segments;
    table.cos[static_cast<size_t>(i)] = static_cast<float>(std::cos(angle));
    table.sin[static_cast<size_t>(i)] = static_cast<float>(std::sin(angle));
  }
}

// Returns the count in use, not the one asked for: 28 after a request for 30.
int32_t GetCirclePrecision() { return Circle().segments; }

// ---- Ellipses and circles

void EmitEllipse(int32_t texture, float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                 bool outline) {
  const CircleTable& table = Circle();
  const int32_t n = table.segments;
  const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
  // Absolute radii make the order of the corners irrelevant: (10, 0) and (0, 6) give centre (5, 3)
  // with radii 5 and 3. Unlike rectangles, ellipses get no 0.01 nudge.
  const float rx = std::fabs((x1 - x2) * 0.5f), ry = std::fabs((y1 - y2) * 0.5f);
  auto edge_x = [&](int32_t i) { return cx + rx * table.cos[static_cast<size_t>(i)]; };
  auto edge_y = [&](int32_t i) { return cy + ry * table.sin[static_cast<size_t>(i)]; };
  if (outline) {
    uint8_t* at = AllocShapeVerts(kPrimitiveLineStrip, texture, n + 1);
    if (at == nullptr) return;
    VertexWriter out(at);
    for (int32_t i = 0; i <= n; ++i) out.Put(edge_x(i), edge_y(i), edge);
    return;
  }
  // Each segment is a triangle of its own from the centre, so 24 segments take 72 vertices.
  uint8_t* at = AllocShapeVerts(kPrimitiveTriangleList, texture, 3 * n);
  if (at == nullptr) return;
  VertexWriter out(at);
  for (int32_t i = 0; i < n; ++i) {
    out.Put(cx, cy, centre);
    out.Put(edge_x(i), edge_y(i), edge);
    // In the last round i + 1 is n, the extra table entry that closes the ellipse.
    out.Put(edge_x(i + 1), edge_y(i + 1), edge);
  }
}

// The circle is an ellipse in a box of side 2r. A negative r draws the same circle, since the
// emitter drops the sign of the radii.
void DrawCircle(int32_t texture, float x, float y, float r, bool outline) {
  const uint32_t colour = GetDrawColourAlpha();
  EmitEllipse(texture, x - r, y - r, x + r, y + r, colour, colour, outline);
}

void DrawCircleColour(int32_t texture, float x, float y, float r, uint32_t colour1, uint32_t colour2, bool outline) {
  EmitEllipse(texture, x - r, y - r, x + r, y + r, WithDrawAlpha(colour1), WithDrawAlpha(colour2), outline);
}

void DrawEllipse(int32_t texture, float x1, float y1, float x2, float y2, bool outline) {
  const uint32_t colour = GetDrawColourAlpha();
  EmitEllipse(texture, x1, y1, x2, y2, colour, colour, outline);
}

void DrawEllipseColour(int32_t texture, float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                       bool outline) {
  EmitEllipse(texture, x1, y1, x2, y2, WithDrawAlpha(colour1), WithDrawAlpha(colour2), outline);
}

// ---- Rounded rectangles

void EmitRoundRect(int32_t texture, float x1, float y1, float x2, float y2, float xrad, float yrad, uint32_t centre,
                   uint32_t edge, bool outline) {
  const CircleTable& table = Circle();
  const int32_t n = table.segments;
  const float width = std::fabs(x2 - x1), height = std::fabs(y2 - y1);
  // xrad and yrad act as full widths of the corner ellipse, as they are halved wherever they are
  // used. The limit keeps corners from outgrowing the box. A 40 by 20 box with both at 10 gives dx
  // 15 and dy 5, so corner centres lie that far from the middle, with radii of 5.
  const float cw = std::min(width, xrad), ch = std::min(height, yrad);
  const float dx = width * 0.5f - cw * 0.5f, dy = height * 0.5f - ch * 0.5f;
  const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
  // One opening vertex, n / 4 + 1 for each of four corners and one closing vertex make n + 6, or
  // 30 for 24 segments. This holds only while n is a multiple of 4.
  uint8_t* at = AllocShapeVerts(outline ? kPrimitiveLineStrip : kPrimitiveTriangleFan, texture, n + 6);
  if (at == nullptr) return;
  VertexWriter out(at);
  // Lower right, lower left, upper left, upper right: a quarter of the table each.
  const float centre_x[4] = {cx + dx, cx - dx, cx - dx, cx + dx};
  const float centre_y[4] = {cy + dy, cy + dy, cy - dy, cy - dy};
  const int32_t quarter = n / 4;
  const float first_x = centre_x[0] + table.cos[0] * cw * 0.5f;
  const float first_y = centre_y[0] + table.sin[0] * ch * 0.5f;
  // A strip starts on the edge: its first segment has length 0.
  if (outline) {
    out.Put(first_x, first_y, edge);
  } else {
    out.Put(cx, cy, centre);
  }
  for (int32_t k = 0; k < 4; ++k) {
    // Both ends are included, so neighbouring corners share a table entry: 0 to 6, then 6 to 12
    // for 24 segments. The shared angle is placed about two different centres, and the step
    // between them is the straight side.
    for (int32_t i = k * quarter; i <= (k + 1) * quarter; ++i) {
      out.Put(centre_x[k] + table.cos[static_cast<size_t>(i)] * cw * 0.5f,
              centre_y[k] + table.sin[static_cast<size_t>(i)] * ch * 0.5f, edge);
    }
  }
  // Back to the first edge vertex, which adds the last straight side, from the upper right corner
  // to the lower right.
  out.Put(first_x, first_y, edge);
}

void DrawRoundRect(int32_t texture, float x1, float y1, float x2, float y2, float xrad, float yrad, bool outline) {
  const uint32_t colour = GetDrawColourAlpha();
  // Rounded rectangles follow the rectangle rule, so corners (0, 0) and (40, 20) reach the emitter
  // as a box of 40.01 by 20.01.
  const Box box = NormalisedBox(x1, y1, x2, y2);
  EmitRoundRect(texture, box.left, box.top, box.right, box.bottom, xrad, yrad, colour, colour, outline);
}

void DrawRoundRectColour(int32_t texture, float x1, float y1, float x2, float y2, float xrad, float yrad,
                         uint32_t colour1, uint32_t colour2, bool outline) {
  const Box box = NormalisedBox(x1, y1, x2, y2);
  EmitRoundRect(texture, box.left, box.top, box.right, box.bottom, xrad, yrad, WithDrawAlpha(colour1),
                WithDrawAlpha(colour2), outline);
}

}  // namespace zt

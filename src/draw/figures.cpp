// Arrows, bevelled buttons and health bars, made of the shapes.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "draw/draw.h"
#include "draw/draw_world.h"
#include "gfx/render_state.h"

namespace zt {

// The head is an isosceles triangle with its tip on (x2, y2). From (0, 0) to (30, 0) with size 9,
// D is (9, 0) and B is (21, 0), so the corners are (21, 3), (30, 0) and (21, -3).
void DrawArrow(int32_t texture, float x1, float y1, float x2, float y2, float size) {
  const float line_x = x2 - x1, line_y = y2 - y1;
  const float length_squared = line_x * line_x + line_y * line_y;
  // Leaves before the divisions by length below; an arrow without extent draws nothing, not even
  // its line.
  if (length_squared == 0.0f) return;
  const float length = std::sqrt(length_squared);
  // A line shorter than size gets a head as long as the line itself, so the base never falls
  // behind (x1, y1).
  const float head = std::min(length, size);
  DrawLine(texture, x1, y1, x2, y2);
  // D runs along the line for the head's length; the base, 2/3 of it wide, is centred on B.
  const float dx = line_x * head / length, dy = line_y * head / length;
  const float bx = x2 - dx, by = y2 - dy;
  uint8_t* at = AllocShapeVerts(kPrimitiveTriangleList, texture, 3);
  if (at == nullptr) return;
  const uint32_t colour = GetDrawColourAlpha();
  VertexWriter out(at);
  out.Put(bx - dy / 3.0f, by + dx / 3.0f, colour);
  out.Put(x2, y2, colour);
  out.Put(bx + dy / 3.0f, by - dx / 3.0f, colour);
}

void DrawButton(int32_t texture, float x1, float y1, float x2, float y2, bool down) {
  const uint32_t light = WithDrawAlpha(0xFFFFFF), dark = WithDrawAlpha(0x404040);
  const uint32_t upper_left = down ? light : dark, lower_right = down ? dark : light;
  DrawTriangleColour(texture, x1, y1, x2, y1, x1, y2, upper_left, upper_left, upper_left, false);
  DrawTriangleColour(texture, x1, y2, x2, y1, x2, y2, lower_right, lower_right, lower_right, false);
  // The face goes on last and covers all but a 2-unit rim of the two triangles: a button from (0,
  // 0) to (100, 20) has its face from (2, 2) to (98, 18).
  DrawRectangle(texture, x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, false);
}

namespace {

void FilledBox(int32_t texture, float x1, float y1, float x2, float y2, uint32_t colour, bool border) {
  DrawRectangleColour(texture, x1, y1, x2, y2, colour, colour, colour, colour, false);
  if (border) DrawRectangleColour(texture, x1, y1, x2, y2, 0, 0, 0, 0, true);
}

}  // namespace

void DrawHealthbar(int32_t texture, float x1, float y1, float x2, float y2, float amount, uint32_t back_colour,
                   uint32_t colour1, uint32_t middle_colour, uint32_t colour2, int32_t direction, bool show_back,
                   bool show_border) {
  // Must come before the switch, which overwrites the corners with those of the filled part.
  if (show_back) FilledBox(texture, x1, y1, x2, y2, back_colour, show_border);
  // NaN counts as empty, like any amount not above 0.
  const float a = amount > 0.0f ? std::min(100.0f, amount) : 0.0f;
  if (a == 0.0f) return;
  const float f = a / 100.0f;
  // The case picks the edge that moves; the opposite one stays. With x from 0 to 200 and amount
  // 25, case 1 fills 150 to 200 and the default fills 0 to 50.
  switch (direction) {
    case 1: x1 = x2 - f * (x2 - x1); break;
    case 2: y2 = y1 + f * (y2 - y1); break;
    case 3: y1 = y2 - f * (y2 - y1); break;
    default: x2 = x1 + f * (x2 - x1); break;
  }
  // Two blends meet at 50, where the second yields middle_colour in full. Amount 75 is halfway
  // from middle_colour to colour2, amount 25 halfway from colour1 to middle_colour.
  const uint32_t colour =
      a > 50.0f ? MergeColour(middle_colour, colour2, (a - 50.0f) / 50.0f) : MergeColour(colour1, middle_colour, a / 50.0f);
  FilledBox(texture, x1, y1, x2, y2, colour, show_border);
}

}  // namespace zt

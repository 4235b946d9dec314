// Text elements: a text drawn on a room layer in its own font, colour, alignment and frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rooms/layer.h"

namespace zt {

class CLayerTextElement : public CLayerElement {
 public:
  CLayerTextElement() : CLayerElement(LayerElementKind::Text) {}
  std::unique_ptr<CLayerElement> Clone() const override;
  // Draws the text in the element's font and settings at its position plus its layer's offset.
  void Draw() override;

  float x = 0, y = 0;
  int32_t font_index = -1;
  float xscale = 1, yscale = 1;
  float angle = 0;
  int32_t blend_colour = 0xFFFFFF;  // all 32 bits kept
  float alpha = 1;
  float xorigin = 1, yorigin = 1;
  int32_t origin = 0;
  std::string text;
  uint8_t halign = 0, valign = 0;
  float char_spacing = 0, line_spacing = 0, paragraph_spacing = 0;
  float frame_width = -1, frame_height = -1;
  uint8_t wrap = 0;
  int32_t wrap_mode = 0;
};

std::unique_ptr<CLayerTextElement> NewCLayerTextElement();

// The text element an element is, by its class; null for every other class, whatever its kind says.
CLayerTextElement* AsTextElement(CLayerElement* element);

}  // namespace zt

namespace zt {

// The anchor names of the origin field as room data writes them, with their numbers: for 0 to 8 the column
// is the number modulo 3 and the row the number divided by 3; 9 is a custom origin.
struct TextOriginName {
  const char* name;
  int32_t origin;
};
inline constexpr TextOriginName kTextOriginNames[] = {
    {"TopLeft", 0},    {"TopCentre", 1},    {"TopRight", 2},    {"MiddleLeft", 3}, {"MiddleCentre", 4},
    {"MiddleRight", 5}, {"BottomLeft", 6}, {"BottomCentre", 7}, {"BottomRight", 8}, {"Custom", 9},
};
// The number of an origin name (exact match), or -1.
int32_t TextOriginFromName(std::string_view name);

}  // namespace zt

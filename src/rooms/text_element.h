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
  // A new element with every field and its own copy of the text.
  std::unique_ptr<CLayerElement> Clone() const override;
  // Draws the text frame under world := translate(-origin) x scale x rotate x translate(x, y) x the current
  // world, each step only when it changes something; the layer's offsets do not enter. The origin is
  // (xorigin, yorigin), moved for presets 1 to 8 by (column, row) x half the frame size when wrapping, else
  // half the measured text size. Any other preset (9 "Custom" among them) uses xorigin and yorigin alone.
  void Draw(const DrawRect& rect, CLayer* layer) override;
  // The text stays with the element until it is destroyed: a persistent room shows it again on re-entry.
  void RoomEnd(CRoomZT*) override {}
  // "x", "y", "font_index", "xscale", "yscale", "angle", "blend", "alpha", "xorigin", "yorigin", "origin",
  // "text", "h_align", "v_align", "char_spacing", "line_spacing", "frame_width", "frame_height", "wrap",
  // "wrapMode".
  void WriteInfo(QXObjectBase* info) override;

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

// The text frame in its font, colour and layout under the current world matrix, drawn by the font system
// (what the sequence system's text drawing does unless it draws the text itself).
void DrawTextElementFrame(const char* text, const TextElementFrame& frame);

// Test seam: measures the text elements' texts in place of the font system; null puts the font system back.
using TextElementMeasurer = void (*)(const CLayerTextElement& element, float* width, float* height);
void SetTextElementMeasurerForTest(TextElementMeasurer measurer);

}  // namespace zt

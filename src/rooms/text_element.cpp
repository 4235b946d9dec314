#include "rooms/text_element.h"

#include <cmath>

#include "fonts/text.h"
#include "rooms/rooms.h"

namespace zt {

std::unique_ptr<CLayerTextElement> NewCLayerTextElement() { return std::make_unique<CLayerTextElement>(); }

CLayerTextElement* AsTextElement(CLayerElement* element) { return dynamic_cast<CLayerTextElement*>(element); }

std::unique_ptr<CLayerElement> CLayerTextElement::Clone() const {
  auto copy = NewCLayerTextElement();
  CopyCommonTo(*copy);
  copy->x = x;
  copy->y = y;
  copy->font_index = font_index;
  copy->xscale = xscale;
  copy->yscale = yscale;
  copy->angle = angle;
  copy->blend_colour = blend_colour;
  copy->alpha = alpha;
  copy->xorigin = xorigin;
  copy->yorigin = yorigin;
  copy->origin = origin;
  copy->text = text;
  copy->halign = halign;
  copy->valign = valign;
  copy->char_spacing = char_spacing;
  copy->line_spacing = line_spacing;
  copy->paragraph_spacing = paragraph_spacing;
  copy->frame_width = frame_width;
  copy->frame_height = frame_height;
  copy->wrap = wrap;
  copy->wrap_mode = wrap_mode;
  return copy;
}

// Draws through the text routines with the element's font and alignment in place of the current ones,
// which are put back afterwards. The frame width wraps the text when wrapping is on.
void CLayerTextElement::Draw() {
  if (text.empty() || !std::isfinite(x) || !std::isfinite(y)) return;
  const int32_t font = GetCurrentFont(), h = GetTextHAlign(), v = GetTextVAlign();
  SetCurrentFont(font_index);
  SetTextHAlign(halign);
  SetTextVAlign(valign);
  const float ox = layer != nullptr ? layer->x : 0, oy = layer != nullptr ? layer->y : 0;
  const bool wraps = wrap != 0 && frame_width > 0 && frame_width < 2147483647.0f;
  const int32_t wrap_width = wraps ? static_cast<int32_t>(frame_width) : -1;
  const auto c = static_cast<uint32_t>(blend_colour) & 0xFFFFFF;
  if (auto draw = GetRoomDrawServices().draw_text) {
    draw(x + ox, y + oy, text.c_str(), wrap_width, xscale, yscale, angle, c, alpha);
  } else {
    DrawTextTransformedColour(x + ox, y + oy, text.c_str(), -1, wrap_width, xscale, yscale, angle, c, c, c, c, alpha);
  }
  SetCurrentFont(font);
  SetTextHAlign(h);
  SetTextVAlign(v);
}

}  // namespace zt

namespace zt {

int32_t TextOriginFromName(std::string_view name) {
  for (const TextOriginName& entry : kTextOriginNames) {
    if (name == entry.name) return entry.origin;
  }
  return -1;
}

}  // namespace zt

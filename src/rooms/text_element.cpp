/*
 * Makes, copies, draws, describes and loads the text elements of room layers. On loading, the
 * registered reader feeds component records to a sink, which turns each into an element and hands
 * it to the layer manager. On drawing, an element works out its origin, sets a world matrix and
 * passes its text and a frame description to the installed drawer, or else to
 * DrawTextElementFrame, which lays the text out with the font system. The optional measurer and
 * drawer sit in the room world and so serve all elements. World matrix, font, colour and alpha are
 * put back after use.
 */
#include "rooms/text_element.h"

#include <cmath>
#include <optional>

#include "archive/component_records.h"
#include "core/boxes.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "fonts/text.h"
#include "gfx/render_state.h"
#include "rooms/layer_manager.h"
#include "rooms/room_world.h"
#include "rooms/rooms.h"
#include "hooks/hook_lists.h"
#include "maths3d/matrix44.h"

namespace zt {

// The constructor does not set type_id, so Clone and the record reader both create their elements
// through here.
std::unique_ptr<CLayerTextElement> NewCLayerTextElement() {
  auto element = std::make_unique<CLayerTextElement>();
  element->type_id = LayerElementTypeId<CLayerTextElement>();
  return element;
}

CLayerTextElement* AsTextElement(CLayerElement* element) { return dynamic_cast<CLayerTextElement*>(element); }

std::unique_ptr<CLayerElement> CLayerTextElement::Clone() const {
  auto copy = NewCLayerTextElement();
  // Covers the fields shared by all elements; the text element's own follow one by one. A field
  // added to the class must be added here too, or copies silently keep its default.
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

namespace {

void MeasureText(const CLayerTextElement& e, float* width, float* height) {
  // Neither the frame size nor the wrap setting goes to the font system, so this measures
  // unwrapped text; Draw calls it only when wrap is off.
  if (const TextElementMeasurer measure = GetRoomWorld().text_measurer) {
    measure(e, width, height);
  } else {
    MeasureTextWithFont(e.text.c_str(), e.font_index, e.char_spacing, e.line_spacing, e.paragraph_spacing, width, height);
  }
}

void SetNumber(QXObjectBase* info, const char* key, double value) {
  info->SetOwnValue(InternName(key), MakeRealValue(value));
}

}  // namespace

// The draw font, colour and alpha are the element's for the call and put back after it.
void DrawTextElementFrame(const char* text, const TextElementFrame& f) {
  const int32_t font = GetCurrentFont();
  const uint32_t colour = GetDrawColourAlpha();
  const float alpha = GetDrawAlpha();
  SetCurrentFont(f.font_index);
  // With no usable font nothing is drawn and colour and alpha stay untouched, but the previous
  // font is still put back at the end.
  if (SelectDrawFont() != nullptr) {
    SetDrawColour(f.colour);
    SetDrawAlpha(f.alpha);
    // Converting a NaN, infinite or out-of-range float to an integer is undefined in C++, so those
    // become the largest int32_t. Others lose their fraction: 120.9 gives 120.
    const auto in_int = [](float v) {
      return std::isfinite(v) && v > -2147483648.0f && v < 2147483647.0f ? static_cast<int32_t>(v) : 2147483647;
    };
    // A size of zero or less, such as the default -1, means no limit and is passed as the largest
    // integer.
    const int32_t width = f.frame_width > 0 ? in_int(f.frame_width) : 2147483647;
    const int32_t height = f.frame_height > 0 ? in_int(f.frame_height) : 2147483647;
    TextLineList lines;
    // Horizontal alignment goes in the low byte and vertical in the next: halign 1 with valign 2
    // gives 0x0201.
    LayoutTextFrame(text, lines, width, height, (f.halign & 0xFF) | ((f.valign & 0xFF) << 8), f.wrap, f.wrap_mode,
                    f.char_spacing, f.line_spacing, f.paragraph_spacing, nullptr, nullptr);
    // Drawn at the origin because the element's position is already in the world matrix.
    DrawTextLines(0, 0, &lines, f.char_spacing, nullptr, false);
    // Only the colour bits go back here; alpha was saved separately and has its own call.
    SetDrawColour(colour & 0xFFFFFF);
    SetDrawAlpha(alpha);
  }
  SetCurrentFont(font);
}

void SetTextElementMeasurerForTest(TextElementMeasurer measurer) { GetRoomWorld().text_measurer = measurer; }
void SetTextFrameDrawer(TextFrameDrawer drawer) { GetRoomWorld().text_frame_drawer = drawer; }

void CLayerTextElement::Draw(const DrawRect&, CLayer*) {
  if (text.empty()) return;
  float ox = xorigin, oy = yorigin;
  // Presets count row by row in a grid of three columns. Preset 5 is column 2, row 1: for a text
  // of 200 by 40 it adds 200 to ox and 20 to oy. Preset 0 would add nothing, so it skips the
  // measuring.
  if (origin >= 1 && origin <= 8) {
    float width = 0, height = 0;
    if (wrap != 0) {
      // Truncated like the layout's integer frame size, so that a width of 120.9 counts as 120 in
      // both places.
      width = std::trunc(frame_width);
      height = std::trunc(frame_height);
    } else {
      MeasureText(*this, &width, &height);
    }
    ox += static_cast<float>(origin % 3) * width * 0.5f;
    oy += static_cast<float>(origin / 3) * height * 0.5f;
  }
  std::optional<Matrix44> chain;
  const auto then = [&](const Matrix44& m) { chain = chain ? *chain * m : m; };
  // Steps apply in the order they are added. With ox 10, xscale 2 and x 100, a point at 15 moves
  // to 5, scales to 10 and ends at 110. Scaling before this step would shift the origin.
  if (ox != 0 || oy != 0) then(TranslationMatrix(-ox, -oy));
  if (xscale != 1 || yscale != 1) then(ScaleMatrix(xscale, yscale));
  if (angle != 0) then(RotationMatrixDegrees(angle));
  if (x != 0 || y != 0) then(TranslationMatrix(x, y));
  Matrix44 saved;
  if (chain) {
    GetMatrix(kMatrixWorld, &saved);
    // The element's own transform stands on the left, so it applies before the world matrix that
    // was already set.
    const Matrix44 world = *chain * saved;
    SetMatrix(kMatrixWorld, &world);
  }
  const TextElementFrame frame{font_index,   static_cast<uint32_t>(blend_colour) & 0xFFFFFF,
                               alpha,        halign,
                               valign,       char_spacing,
                               line_spacing, paragraph_spacing,
                               frame_width,  frame_height,
                               wrap != 0,    wrap_mode};
  const TextFrameDrawer drawer = GetRoomWorld().text_frame_drawer;
  (drawer != nullptr ? drawer : DrawTextElementFrame)(text.c_str(), frame);
  // Without this the next thing drawn would inherit this element's transform; saved is filled only
  // when chain has a value.
  if (chain) SetMatrix(kMatrixWorld, &saved);
}

void CLayerTextElement::WriteInfo(QXObjectBase* info) {
  if (info == nullptr) return;
  SetNumber(info, "x", x);
  SetNumber(info, "y", y);
  SetNumber(info, "font_index", font_index);
  SetNumber(info, "xscale", xscale);
  SetNumber(info, "yscale", yscale);
  SetNumber(info, "angle", angle);
  // The field is signed, so a stored 0xFFFFFFFF is reported as -1.
  SetNumber(info, "blend", blend_colour);
  SetNumber(info, "alpha", alpha);
  SetNumber(info, "xorigin", xorigin);
  SetNumber(info, "yorigin", yorigin);
  SetNumber(info, "origin", origin);
  info->SetOwnValue(InternName("text"), MakeStringValue(QXString::FromStringView(text.data(), text.size())));
  SetNumber(info, "h_align", halign);
  SetNumber(info, "v_align", valign);
  SetNumber(info, "char_spacing", char_spacing);
  SetNumber(info, "line_spacing", line_spacing);
  SetNumber(info, "frame_width", frame_width);
  SetNumber(info, "frame_height", frame_height);
  info->SetOwnValue(InternName("wrap"), MakeBoolValue(wrap != 0));
  SetNumber(info, "wrapMode", wrap_mode);
}

// ---- The element kind

namespace {

// Each record of the layer's component becomes a text element of the layer. The alignment word holds the
// horizontal alignment in its low byte and the vertical in the next.
class TextRecords final : public LayerRecordSink {
 public:
  TextRecords(CRoomZT* room, CLayer* layer) : room_(room), layer_(layer) {}
  void AddTextElement(const TextElementRecord& r) override {
    auto e = NewCLayerTextElement();
    // Position, scale, angle and alpha are not assigned below; they are left to this call.
    PlaceElementFromRecord(*e, r);
    e->font_index = r.font;
    e->blend_colour = static_cast<int32_t>(r.blend);
    e->xorigin = r.origin_x;
    e->yorigin = r.origin_y;
    e->origin = r.origin_kind;
    e->text = r.text;
    // The casts keep one byte each: an alignment of 0x0102 gives halign 2 and valign 1, and higher
    // bits are dropped.
    e->halign = static_cast<uint8_t>(r.alignment);
    e->valign = static_cast<uint8_t>(r.alignment >> 8);
    e->char_spacing = r.char_spacing;
    e->line_spacing = r.line_spacing;
    e->paragraph_spacing = r.paragraph_spacing;
    e->frame_width = r.frame_width;
    e->frame_height = r.frame_height;
    e->wrap = r.wrap ? 1 : 0;
    e->wrap_mode = r.wrap_mode;
    // Ownership passes to the layer manager, so e must not be used after this.
    CLayerManager::AddElement(room_, layer_, std::move(e), false);
  }

 private:
  CRoomZT* room_;
  CLayer* layer_;
};

// The sink lives on the stack and holds plain pointers, so room and layer need to outlast only
// this read.
bool ReadTextElements(WADFile& wad, int32_t position, CRoomZT* room, CLayer* layer) {
  TextRecords sink(room, layer);
  return ReadTextComponent(wad, position, sink);
}

// Text elements need nothing once the archive has loaded; the hook keeps the text module's place among the
// archive-loaded hooks, which run in the order the modules registered.
void TextModuleAfterLoad() {}

}  // namespace

void InitTextResourceModule() {
  RegisterLayerElementKind({"ZT.Resources.text", ReadTextElements, WriteTextLayerComponent});
  GetHookLists().after_load.Append(TextModuleAfterLoad);
}

}  // namespace zt

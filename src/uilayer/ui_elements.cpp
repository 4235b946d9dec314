// The four element kinds: each owns one object of its UI layer's room layer (an instance, or a sequence,
// sprite or text element) and keeps it where the flex layout puts the element's box: stretched, anchored and
// clipped.
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/log.h"
#include "core/script_object.h"
#include "fonts/fonts.h"
#include "fonts/text.h"
#include "objects/instance.h"
#include "objects/instance_sprite.h"
#include "rooms/room_system.h"
#include "rooms/ui_layer_host.h"
#include "sequences/sequence_element.h"
#include "sequences/sequences.h"
#include "sprites/sprites.h"
#include "uilayer/ui_layer_tree.h"
#include "uilayer/uilayer_world.h"

namespace zt::uilayer {

// ---- Shared rules

void AnchorPoint(const tagQXRECT& box, int32_t anchor, float* ax, float* ay) {
  // Anchors count row by row from the top left, so 5 is column 2, row 1: the right edge at
  // mid-height. A value outside 0 to 8 yields the point (0, 0), not a corner of the box. Mid
  // points include the extra 1: a box from 10 to 110 has its centre at 60.5.
  if (anchor < 0 || anchor > 8) {
    *ax = *ay = 0;
    return;
  }
  const int32_t column = anchor % 3, row = anchor / 3;
  *ax = column == 0 ? box.left : column == 1 ? (box.right - box.left + 1) * 0.5f + box.left : box.right;
  *ay = row == 0 ? box.top : row == 1 ? (box.bottom - box.top + 1) * 0.5f + box.top : box.bottom;
}

// Turns the four corners about the pivot and returns the upright box that holds them. With y
// growing downwards, a positive angle turns clockwise on screen; SpriteSize passes the negated
// angle to turn the other way.
tagQXRECT RotatedBounds(const tagQXRECT& r, float pivot_x, float pivot_y, float angle) {
  if (std::fabs(angle) <= 0.00001f) return r;
  const double radians = angle * (3.14159265358979323846 / 180.0);
  const double c = std::cos(radians), s = std::sin(radians);
  const float xs[4] = {r.left, r.right, r.right, r.left};
  const float ys[4] = {r.top, r.top, r.bottom, r.bottom};
  // Starting from inverted infinities lets the first corner set all four sides, with no special
  // case in the loop.
  tagQXRECT out{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (int i = 0; i < 4; ++i) {
    const double dx = xs[i] - pivot_x, dy = ys[i] - pivot_y;
    const auto x = static_cast<float>(pivot_x + dx * c - dy * s);
    const auto y = static_cast<float>(pivot_y + dx * s + dy * c);
    out.left = std::min(out.left, x);
    out.right = std::max(out.right, x);
    out.top = std::min(out.top, y);
    out.bottom = std::max(out.bottom, y);
  }
  return out;
}

// Keeps one natural side and derives the other from the space available. A fixed width decides
// first, then a fixed height; only when both are auto are the two sides compared. For example,
// 200x100 with a fixed width and 100 available gives {200, 50}.
Size KeepAspectMeasure(Size natural, float available_width, float available_height, bool width_auto,
                       bool height_auto) {
  const float w = natural.width, h = natural.height;
  // A zero natural side has no aspect: the size stays as it is.
  if (w == 0 || h == 0) return natural;
  const float a = w / h;
  // A negative scale can make a natural side, and so the aspect, negative; fabs keeps the derived
  // side positive.
  if (!width_auto) return {w, std::fabs(available_width / a)};
  if (!height_auto) return {std::fabs(available_height * a), h};
  // The natural side must stay the first argument: std::min returns its first argument when the
  // second is NaN, which is how Yoga represents an undefined size, so an unbounded axis falls back
  // to the natural side.
  const float m = std::min(h, available_height);
  const float fit_width = std::min(w, available_width);
  // The width is the tighter limit when the aspect exceeds that of the space. Natural 200x100 in
  // 100x100 has aspect 2 against 1, so the height becomes 100 / 2 = 50. The test on m avoids
  // dividing by zero.
  if (m != 0 && a > fit_width / m) return {w, std::fabs(fit_width / a)};
  return {std::fabs(a * m), h};
}

// Gives the size to draw at, where KeepAspectMeasure gives the size to ask the layout for. A side
// without its stretch flag stays natural unless keepAspect ties it to the other, and a tied side
// may then exceed the box.
Size StretchTarget(Size natural, float bw, float bh, const ElementFlex& flex) {
  Size target{flex.stretchWidth ? bw : natural.width, flex.stretchHeight ? bh : natural.height};
  if (!flex.keepAspect || natural.width == 0 || natural.height == 0) return target;
  const float a = natural.width / natural.height;
  if (flex.stretchWidth && flex.stretchHeight) {
    // Fits the largest size of the right aspect inside the box. With aspect 2, a 300x100 box gives
    // {200, 100} and a 100x100 box gives {100, 50}.
    return bw > a * bh ? Size{a * bh, bh} : Size{bw, bw / a};
  }
  if (flex.stretchHeight) return {a * bh, bh};
  if (flex.stretchWidth) return {bw, bw / a};
  return target;
}

namespace {

bool Stretching(const ElementFlex& flex) { return flex.stretchWidth || flex.stretchHeight; }
// Alpha is the top byte. The cast to unsigned comes before the shift so that a colour with its
// high bit set does not shift in sign bits: 0x80FFFFFF gives 128 / 255, about 0.5.
float AlphaOf(int32_t colour) { return static_cast<float>(static_cast<uint32_t>(colour) >> 24) / 255.0f; }
uint32_t BlendOf(int32_t colour) { return static_cast<uint32_t>(colour) & 0xFFFFFFu; }

// keepAspect with a stretch flag sizes the element by its node's style.
Size AdjustForAspect(Size natural, YGNodeConstRef node, float available_width, float available_height,
                     const ElementFlex& flex) {
  // Without keepAspect, a stretch flag or a node to read the style from, the natural size goes to
  // the layout unchanged.
  if (!flex.keepAspect || !Stretching(flex) || node == nullptr) return natural;
  const bool width_auto = YGNodeStyleGetWidth(node).unit == YGUnitAuto;
  const bool height_auto = YGNodeStyleGetHeight(node).unit == YGUnitAuto;
  return KeepAspectMeasure(natural, available_width, available_height, width_auto, height_auto);
}

// The size of a sprite's frame scaled and turned by minus the angle about its scaled origin.
Size SpriteSize(const CSpriteZT* sprite, float xscale, float yscale, float angle) {
  if (sprite == nullptr) return {};
  const tagQXRECT r{0, 0, static_cast<float>(sprite->width) * xscale, static_cast<float>(sprite->height) * yscale};
  // The pivot shifts the bounds but not their extent, so the size depends on scale and angle
  // alone: a 64x32 sprite at 90 degrees measures 32x64, up to rounding.
  const tagQXRECT b = RotatedBounds(r, static_cast<float>(sprite->xOrig) * xscale,
                                    static_cast<float>(sprite->yOrig) * yscale, -angle);
  return {b.right - b.left, b.bottom - b.top};
}

ElementClipRect ToClip(const tagQXRECT& r) { return {r.left, r.top, r.right, r.bottom}; }

CRoomZT* Room() { return CurrentRoomForUILayers(); }

}  // namespace

// ---- Common

UILayerElement::~UILayerElement() {
  // During teardown of the UI layer world the room element is left alone. Otherwise the id is
  // looked up again before removal, since the room may be gone or may no longer hold that element.
  if (room_element_id == -1 || GetUILayerWorld().tearing_down) return;
  CRoomZT* room = Room();
  if (room != nullptr && CLayerManager::GetElementFromID(room, room_element_id) != nullptr) {
    CLayerManager::RemoveElement(room, room_element_id, false, true);
  }
}

// Looks the element up by id on each call instead of keeping a pointer, so callers must test for
// null even when an id is recorded. The optional layer argument receives the layer that holds it.
CLayerElement* UILayerElement::FindRoomElement(CLayer** layer) const {
  if (room_element_id == -1) return nullptr;
  return CLayerManager::GetElementFromID(Room(), room_element_id, layer);
}

// The node link and order key must be set before the move, because ownership passes to the layer
// manager and the local pointer is empty afterwards. From then on the element is reached through
// room_element_id.
void UILayerElement::AddRoomElement(CLayer* layer, std::unique_ptr<CLayerElement> element) {
  element->set_ui_node(&node);
  element->order_key = creation_order;
  room_element_id = CLayerManager::AddElement(Room(), layer, std::move(element), true);
}

// True means that an id is already recorded, not that anything moved. Each create_element relies
// on this to return early, so calling it again with another layer moves the element instead of
// adding a second one.
bool UILayerElement::MoveExistingRoomElement(CLayer* layer) {
  if (room_element_id == -1) return false;
  CLayer* current = nullptr;
  if (CLayerElement* element = FindRoomElement(&current); element != nullptr && current != layer) {
    CLayerManager::MoveElement(Room(), element, layer);
  }
  return true;
}

// ---- Instance

UILayerInstance::~UILayerInstance() {
  // Unregisters the variables object as a value root. The base destructor runs after this one and
  // deals with the room element.
  if (variables != nullptr) RemoveValueRoot(MakeObjectValue(variables));
}

void UILayerInstance::create_element(CLayer* layer, bool immediate) {
  if (MoveExistingRoomElement(layer)) return;
  UILayerInstanceCreation c;
  c.object_index = object_index;
  // Any negative id is passed on as -1.
  c.id = instance_id < 0 ? -1 : instance_id;
  c.layer = layer;
  c.order = creation_order;
  c.x = node.x_offset;
  c.y = node.y_offset;
  c.xscale = node.xscale;
  c.yscale = node.yscale;
  c.angle = angle;
  // The callback captures this, so the UI element must still be alive when it runs. It records the
  // instance id, which measure and position depend on to find the instance.
  c.on_created = [this](CInstance* instance) {
    created_instance_id = instance->id;
    InstanceSpriteState* sprite = instance->GetSpriteComponent();
    sprite->SetImageSpeed(image_speed);
    sprite->SetImageIndex(image_index);
    sprite->SetImageBlend(BlendOf(colour));
    sprite->SetImageAlpha(AlphaOf(colour));
    // The element's image index is the instance's timeline position too.
    SetInstanceTimelinePosition(instance, image_index);
    // A stretched instance is drawn upright; the sequence and sprite kinds apply the same rule
    // when they are created.
    if (Stretching(flex)) instance->SetImageAngle(0);
  };
  c.immediate = immediate;
  c.variables = variables;
  c.pre_create_code = pre_create_code;
  c.creation_code = creation_code;
  CInstance* instance = CreateInstanceForUILayer(c);
  if (instance == nullptr) return;
  // The layer element may not be found at this point. The id then stays -1 until it is recorded,
  // and only a found element gets its link to the node.
  if (CLayerInstanceElement* element = FindInstanceElement(Room(), instance->id)) {
    room_element_id = element->id;
    element->set_ui_node(&node);
  }
  // Comes last, so the instance is fully set up before a hidden layer deactivates it.
  if (layer != nullptr && !layer->visible) instance->Deactivate();
}

Size UILayerInstance::measure(YGNodeConstRef flex_node, float available_width, float available_height) {
  // The size comes from the sprite the live instance has now, not from a stored resource. With no
  // instance or no sprite the measured size is empty.
  CInstance* instance = CInstance::Find(created_instance_id);
  const CSpriteZT* sprite = instance != nullptr ? instance->GetSpriteComponent()->GetSprite() : nullptr;
  if (sprite == nullptr) return {};
  const Size natural = SpriteSize(sprite, node.xscale, node.yscale, angle);
  return AdjustForAspect(natural, flex_node, available_width, available_height, flex);
}

void UILayerInstance::position(const tagQXRECT& box, const tagQXRECT& clip_rect, bool clip_on) {
  if (room_element_id == -1) return;
  CRoomZT* room = Room();
  CLayerElement* element = FindRoomElement();
  // When the recorded id no longer resolves, the element is found again through the instance it
  // holds, and both the id and the node link are renewed.
  if (element == nullptr) {
    CLayerInstanceElement* listed = FindInstanceElement(room, created_instance_id);
    if (listed == nullptr) return;
    room_element_id = listed->id;
    listed->set_ui_node(&node);
    element = listed;
  }
  CInstance* instance = CInstance::Find(created_instance_id);
  if (instance == nullptr) return;
  const float bw = box.right - box.left, bh = box.bottom - box.top;
  float ox = node.x_offset, oy = node.y_offset;
  const CSpriteZT* sprite = instance->GetSpriteComponent()->GetSprite();
  const Size s = SpriteSize(sprite, 1, 1, angle);
  // Both sides are divisors below. Without a sprite or with an empty one the scales are left
  // alone, but the instance is still placed.
  if (sprite != nullptr && s.width != 0 && s.height != 0) {
    const float a = s.width / s.height;
    if (flex.stretchWidth && flex.stretchHeight) {
      Size fitted{bw, bh};
      // The same fit as StretchTarget, with the spare space split evenly. A 100x50 size in a
      // 300x100 box fits as 200x100, giving both scales 2 and moving the instance right by (300 -
      // 200) / 2 = 50.
      if (flex.keepAspect) fitted = bw > a * bh ? Size{a * bh, bh} : Size{bw, bw / a};
      instance->SetImageXScale(fitted.width / s.width);
      instance->SetImageYScale(fitted.height / s.height);
      if (flex.keepAspect) {
        ox += (bw - fitted.width) / 2;
        oy += (bh - fitted.height) / 2;
      }
    } else if (flex.stretchWidth) {
      const float xscale = bw / s.width;
      instance->SetImageXScale(xscale);
      // The height follows the width's scale and is centred in the box. A 100x50 size in a 200x150
      // box gets scale 2 and moves down by (150 - 100) / 2 = 25. Without keepAspect the vertical
      // scale is not touched.
      if (flex.keepAspect) {
        instance->SetImageYScale(xscale);
        oy += (bh - s.height * xscale) / 2;
      }
    } else if (flex.stretchHeight) {
      const float yscale = bh / s.height;
      instance->SetImageYScale(yscale);
      if (flex.keepAspect) {
        instance->SetImageXScale(yscale);
        ox += (bw - s.width * yscale) / 2;
      }
    }
  }
  float ax = 0, ay = 0;
  AnchorPoint(box, flex.anchor, &ax, &ay);
  // The offsets hold the node's own offset plus any centring from above, both added to the anchor
  // point.
  instance->SetPosition(ax + ox, ay + oy);
  if (clip_on) {
    const ElementClipRect r = ToClip(clip_rect);
    element->set_clip_rect(&r);
  }
}

// ---- Sequence graphic

void UILayerSequenceGraphic::create_element(CLayer* layer, bool) {
  if (MoveExistingRoomElement(layer)) return;
  std::unique_ptr<CLayerSequenceElement> e = NewCLayerSequenceElement();
  e->sequence_index = resource_index;
  e->head_position = head_position;
  e->speed_type = speed_type;
  e->xscale = node.xscale;
  e->yscale = node.yscale;
  // Stretching drops the angle, so the scales that position computes act along the box's own axes.
  e->angle = Stretching(flex) ? 0 : angle;
  e->blend = BlendOf(colour);
  e->alpha = AlphaOf(colour);
  e->x = node.x_offset;
  e->y = node.y_offset;
  e->image_speed = image_speed;
  e->name = named ? name.c_str() : nullptr;
  AddRoomElement(layer, std::move(e));
}

namespace {

// The size the sequence's description gives it, unscaled; (0, 0) without a sequence.
Size SequenceSize(int32_t index) {
  Size size;
  // A failed lookup returns a new Size, so nothing the call may have written to one side gets out.
  if (!GetSequenceSize(index, &size.width, &size.height)) return Size{};
  return size;
}

}  // namespace

Size UILayerSequenceGraphic::measure(YGNodeConstRef flex_node, float available_width, float available_height) {
  return AdjustForAspect(SequenceSize(resource_index), flex_node, available_width, available_height, flex);
}

void UILayerSequenceGraphic::position(const tagQXRECT& box, const tagQXRECT& clip_rect, bool clip_on) {
  if (room_element_id == -1) return;
  // dynamic_cast passes null through, so the one test below covers both a missing element and one
  // of another kind.
  auto* e = dynamic_cast<CLayerSequenceElement*>(FindRoomElement());
  if (e == nullptr) return;
  const Size size = SequenceSize(resource_index);
  if (Stretching(flex) && size.width != 0 && size.height != 0) {
    // The target is divided by the unscaled size to get a scale: a sequence 100 wide stretched to
    // a box 250 wide gets 2.5. The guard above keeps both divisors from being zero.
    const Size target = StretchTarget(size, box.right - box.left, box.bottom - box.top, flex);
    e->xscale = target.width / size.width;
    e->yscale = target.height / size.height;
  }
  float ax = 0, ay = 0;
  AnchorPoint(box, flex.anchor, &ax, &ay);
  e->x = ax + node.x_offset;
  e->y = ay + node.y_offset;
  if (clip_on) {
    const ElementClipRect r = ToClip(clip_rect);
    e->set_clip_rect(&r);
  }
}

// ---- Sprite graphic

void UILayerSpriteGraphic::create_element(CLayer* layer, bool) {
  if (MoveExistingRoomElement(layer)) return;
  std::unique_ptr<CLayerSpriteElement> e = NewCLayerSpriteElement();
  e->sprite_index = resource_index;
  e->image_index = head_position;
  // The head position seeds both the shown image and the frame time, so the two start out equal.
  e->frame_time = head_position;
  e->image_speed = image_speed;
  e->speed_type = speed_type;
  e->image_xscale = node.xscale;
  e->image_yscale = node.yscale;
  e->image_angle = Stretching(flex) ? 0 : angle;
  const uint32_t blend = BlendOf(colour);
  // The blend is stored one byte per channel, lowest byte first: 0xFF8040 becomes 0x40, 0x80,
  // 0xFF.
  e->image_blend[0] = static_cast<uint8_t>(blend);
  e->image_blend[1] = static_cast<uint8_t>(blend >> 8);
  e->image_blend[2] = static_cast<uint8_t>(blend >> 16);
  e->image_alpha = AlphaOf(colour);
  e->x = node.x_offset;
  e->y = node.y_offset;
  e->name = named ? name.c_str() : nullptr;
  e->htile = flex.tileH ? 1 : 0;
  e->vtile = flex.tileV ? 1 : 0;
  AddRoomElement(layer, std::move(e));
  // Tests the id that AddRoomElement has just stored. While it is -1, position returns at once and
  // a later create_element tries again.
  if (room_element_id == -1) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Attempting to add a sprite element with an index of -1\n");
  }
}

Size UILayerSpriteGraphic::measure(YGNodeConstRef flex_node, float available_width, float available_height) {
  const Size natural = SpriteSize(FindSprite(resource_index), node.xscale, node.yscale, angle);
  return AdjustForAspect(natural, flex_node, available_width, available_height, flex);
}

void UILayerSpriteGraphic::position(const tagQXRECT& box, const tagQXRECT& clip_rect, bool clip_on) {
  if (room_element_id == -1) return;
  auto* e = dynamic_cast<CLayerSpriteElement*>(FindRoomElement());
  if (e == nullptr) return;
  const float bw = box.right - box.left, bh = box.bottom - box.top;
  const CSpriteZT* sprite = FindSprite(resource_index);
  if (sprite != nullptr && Stretching(flex) && sprite->width != 0 && sprite->height != 0) {
    const auto sw = static_cast<float>(sprite->width), sh = static_cast<float>(sprite->height);
    // The natural size includes the node's scale, but the division below uses the bare sprite
    // size, so an axis that is not stretched keeps its scale. A 50x20 sprite with xscale 2,
    // stretched only in height to 60, gets 100 / 50 = 2 and 60 / 20 = 3.
    const Size target = StretchTarget({node.xscale * sw, node.yscale * sh}, bw, bh, flex);
    e->image_xscale = target.width / sw;
    e->image_yscale = target.height / sh;
  }
  float ax = 0, ay = 0;
  AnchorPoint(box, flex.anchor, &ax, &ay);
  e->x = ax + node.x_offset;
  e->y = ay + node.y_offset;
  // The tiling area is left, top, width and height, unlike the clip rectangle, which holds four
  // edges.
  e->tiling_area[0] = box.left;
  e->tiling_area[1] = box.top;
  e->tiling_area[2] = bw;
  e->tiling_area[3] = bh;
  if (clip_on) {
    ElementClipRect r = ToClip(clip_rect);
    // Tiles must not show outside the element's box, so each tiled axis is clipped to the overlap
    // of box and clip: a clip of 0 to 200 with a box of 50 to 300 leaves 50 to 200.
    if (flex.tileH) {
      r.left = std::max(r.left, box.left);
      r.right = std::min(r.right, box.right);
    }
    if (flex.tileV) {
      r.top = std::max(r.top, box.top);
      r.bottom = std::min(r.bottom, box.bottom);
    }
    e->set_clip_rect(&r);
  } else if (flex.tileH || flex.tileV) {
    // Tiling needs a clip even when clipping is off. A tiled axis takes the box's edges outright,
    // and the other axis keeps those of the rectangle passed in.
    ElementClipRect r = ToClip(clip_rect);
    if (flex.tileH) {
      r.left = box.left;
      r.right = box.right;
    }
    if (flex.tileV) {
      r.top = box.top;
      r.bottom = box.bottom;
    }
    e->set_clip_rect(&r);
  }
}

// ---- Text item

void UILayerTextItem::create_element(CLayer* layer, bool) {
  if (MoveExistingRoomElement(layer)) return;
  std::unique_ptr<CLayerTextElement> e = NewCLayerTextElement();
  e->x = node.x_offset;
  e->y = node.y_offset;
  e->font_index = font_index;
  e->xscale = node.xscale;
  e->yscale = node.yscale;
  e->angle = angle;
  e->blend_colour = static_cast<int32_t>(BlendOf(colour));
  e->alpha = AlphaOf(colour);
  e->xorigin = xorigin;
  e->yorigin = yorigin;
  e->origin = origin;
  e->text = text;
  // One integer packs both alignments, horizontal in the low byte and vertical in the next: 0x0201
  // gives halign 1 and valign 2.
  e->halign = static_cast<uint8_t>(alignment & 0xFF);
  e->valign = static_cast<uint8_t>((alignment >> 8) & 0xFF);
  e->char_spacing = char_spacing;
  e->line_spacing = line_spacing;
  e->paragraph_spacing = paragraph_spacing;
  e->frame_width = frame_width;
  e->frame_height = frame_height;
  e->wrap = wrap ? 1 : 0;
  e->wrap_mode = wrap_mode ? 1 : 0;
  e->name = named ? name.c_str() : nullptr;
  AddRoomElement(layer, std::move(e));
}

namespace {

// A width as the text routines take it: whole pixels, the largest int for anything beyond.
int32_t WrapWidth(float width) {
  // Written as a negated comparison so that NaN also gives the largest int. Values that pass are
  // small enough for the cast, and negative ones become 0.
  if (!(width < 2147483647.0f)) return INT32_MAX;
  return width > 0 ? static_cast<int32_t>(width) : 0;
}

}  // namespace

// The font is read from the room's text element, so the size is empty until create_element has
// added one.
Size UILayerTextItem::text_size(float available_width) const {
  CRoomZT* room = Room();
  auto* e = room != nullptr && room_element_id != -1
                ? AsTextElement(CLayerManager::GetElementFromID(room, room_element_id))
                : nullptr;
  if (e == nullptr) return {};
  // The string routines measure with the current font, which is shared state. It must be set
  // before they are called and put back before returning, or later text would use this element's
  // font.
  const int32_t saved = GetCurrentFont();
  SetCurrentFont(e->font_index);
  const CFontZT* font = FindFont(e->font_index);
  // The sum is cut to whole pixels: a line height of 20 with a spacing of 2.5 gives 22. Without a
  // font, -1 is passed instead.
  const int32_t separation =
      font == nullptr ? -1 : static_cast<int32_t>(static_cast<float>(font->GetLineHeight()) + line_spacing);
  const char* s = text.c_str();
  Size size;
  if (wrap) {
    // Stretched text wraps at the width the layout offers, other text at its own frame width. The
    // wrapped size is returned without the node's scale, while the unwrapped size includes it.
    const int32_t width = WrapWidth(flex.stretchWidth ? available_width : frame_width);
    size.width = static_cast<float>(StringWidth(s, width, char_spacing));
    size.height = static_cast<float>(StringHeight(s, separation, width));
  } else {
    size.width = static_cast<float>(StringWidth(s, INT32_MAX, char_spacing)) * node.xscale;
    size.height = static_cast<float>(StringHeight(s, separation, INT32_MAX)) * node.yscale;
  }
  SetCurrentFont(saved);
  return size;
}

Size UILayerTextItem::measure(YGNodeConstRef flex_node, float available_width, float available_height) {
  const Size size = text_size(available_width);
  // Wrapped text gets its height from the wrap width, so no aspect correction applies.
  if (wrap) return size;
  return AdjustForAspect(size, flex_node, available_width, available_height, flex);
}

void UILayerTextItem::position(const tagQXRECT& box, const tagQXRECT& clip_rect, bool clip_on) {
  if (room_element_id == -1) return;
  CLayerTextElement* e = AsTextElement(FindRoomElement());
  if (e == nullptr) return;
  const float bw = box.right - box.left, bh = box.bottom - box.top;
  // Both scales restart from the node on each layout. The stretch below may set only one of them,
  // and the other would otherwise keep a value from an earlier layout.
  e->xscale = node.xscale;
  e->yscale = node.yscale;
  if (!wrap && Stretching(flex)) {
    const Size natural = text_size(bw);
    if (natural.width != 0 && natural.height != 0) {
      Size target{flex.stretchWidth ? bw : natural.width, flex.stretchHeight ? bh : natural.height};
      if (flex.keepAspect) {
        const float a = natural.width / natural.height;
        if (flex.stretchWidth && flex.stretchHeight) {
          target = bw > a * bh ? Size{a * bh, bh} : Size{bw, bw / a};
        } else if (flex.stretchWidth) {
          target = {bw, bw / a};
        } else {
          target = {a * bh, bh};
        }
      }
      if (flex.stretchWidth || flex.keepAspect) e->xscale = target.width / natural.width;
      // The natural height already includes the node's yscale, so it is multiplied back in here. A
      // raw height of 20 at yscale 2 measures 40; stretched to 60 it gives 60 * 2 / 40 = 3, and 20
      // * 3 fills the 60.
      if (flex.stretchHeight || flex.keepAspect) e->yscale = target.height * node.yscale / natural.height;
    }
  }
  float ax = 0, ay = 0;
  AnchorPoint(box, flex.anchor, &ax, &ay);
  e->x = ax + node.x_offset;
  e->y = ay + node.y_offset;
  // The frame is in unscaled units, so this must follow the final scales: a box 200 wide at xscale
  // 2 needs a frame of 100. A zero scale falls back to the element's own frame size.
  e->frame_width = flex.stretchWidth && e->xscale != 0 ? bw / e->xscale : frame_width;
  e->frame_height = flex.stretchHeight && e->yscale != 0 ? bh / e->yscale : frame_height;
  if (clip_on) {
    const ElementClipRect r = ToClip(clip_rect);
    e->set_clip_rect(&r);
  }
}

}  // namespace zt::uilayer

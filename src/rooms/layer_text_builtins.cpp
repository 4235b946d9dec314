// The layer text builtins: text elements made on layers of the layer target room, and every field of one
// read and changed. They register with the text builtins, after the font and text-drawing rows.
//
// Only layer_text_create throws. For no room, an id that names nothing or an element that is not a text
// element, setters do nothing and getters give their fallback: 0, false for the wrap flag, -1 for the font
// and "" for the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/asset_args.h"
#include "core/boxes.h"
#include "core/script_errors.h"
#include "fonts/fonts.h"
#include "rooms/layer.h"
#include "rooms/layer_element_refs.h"
#include "rooms/layer_manager.h"
#include "rooms/ui_nodes.h"
#include "rooms/room.h"
#include "rooms/rooms.h"
#include "rooms/text_element.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {

using FontArg = AssetIndex<kAssetFont>;

// The lookup goes through the layer target room, which need not be the current room. Callers that
// may have to act on a UI node pass layer to learn which layer holds the element; the others leave
// it null.
CLayerTextElement* FindText(int32_t id, CLayer** layer = nullptr) {
  return AsTextElement(CLayerManager::GetElementFromID(GetLayerTargetRoom(), id, layer));
}

}  // namespace

// layer_id only has to name an existing layer of the room. The name search itself takes the room
// and not the layer, so a text element on another layer is found too. An element of another kind
// with that name gives -1.
int32_t layer_text_get_id(ztval layer_id, std::string_view text_element_name) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr || CLayerManager::GetLayerFromValue(room, layer_id) == nullptr) return -1;
  CLayerElement* element = CLayerManager::FindElementByName(room, text_element_name);
  return AsTextElement(element) != nullptr ? element->id : -1;
}

int32_t layer_text_create(ztval layer_id, double x, double y, FontArg font, std::string_view text) {
  CRoomZT* room = GetLayerTargetRoom();
  // With no target room the lookup is skipped and layer stays null, so a missing room and an
  // unknown layer end in the same error.
  CLayer* layer = room != nullptr ? CLayerManager::GetLayerFromValue(room, layer_id) : nullptr;
  if (layer == nullptr) RaiseError("layer_text_create() - could not find specified layer in current room");
  auto element = NewCLayerTextElement();
  element->x = static_cast<float>(x);
  element->y = static_cast<float>(y);
  element->font_index = font.index;
  // The text is copied because the view only borrows the caller's characters, while the element
  // keeps its text after the call returns.
  element->text = std::string(text);
  // Ownership of the element passes to the layer manager here, so element must not be used
  // afterwards. The last argument is true only when the target room is also the current one. The
  // result is the new element's id.
  return CLayerManager::AddElement(room, layer, std::move(element), room == GetCurrentRoom());
}

// As in layer_text_get_id, the layer only has to exist in the room; the element is then looked up
// by its id alone.
bool layer_text_exists(ztval layer_id, int32_t text_element_id) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr || CLayerManager::GetLayerFromValue(room, layer_id) == nullptr) return false;
  return FindText(text_element_id) != nullptr;
}

// IsX picks the axis at compile time, for the element's field and the node's offset together. With
// x at 100 and a value of 130, an element on an ordinary layer gets x = 130; one with a UI node
// keeps x = 100 and the node's x_offset grows by 30.
template <bool IsX>
void MoveText(int32_t text_element_id, double value) {
  CLayer* layer = nullptr;
  CLayerTextElement* e = FindText(text_element_id, &layer);
  if (e == nullptr) return;
  // Both branches name a float of the element, so the conditional gives a reference to the field
  // itself, which MoveElementOrNode can write.
  MoveElementOrNode(e, layer, IsX ? e->x : e->y, IsX ? &UILayerNode::x_offset : &UILayerNode::y_offset,
                    static_cast<float>(value));
}

// The scales are the UI-layer node's when one places the element.
template <float CLayerTextElement::*Own, float UILayerNode::*OnNode>
void SetTextScale(int32_t text_element_id, double value) {
  CLayer* layer = nullptr;
  CLayerTextElement* e = FindText(text_element_id, &layer);
  if (e == nullptr) return;
  if (UILayerNode* node = UINodeOf(e, layer)) {
    // The node's scale is replaced, not changed by a difference as its offsets are, and the
    // element's own scale keeps its old value.
    node->*OnNode = static_cast<float>(value);
  } else {
    e->*Own = static_cast<float>(value);
  }
}
// This makes the same choice between node and element as SetTextScale, so a scale reads back from
// where it was written. A missing element gives 0 here, while the sprite scale getters give 1.
template <float CLayerTextElement::*Own, float UILayerNode::*OnNode>
double GetTextScale(int32_t text_element_id) {
  CLayer* layer = nullptr;
  const CLayerTextElement* e = FindText(text_element_id, &layer);
  if (e == nullptr) return 0;
  if (const UILayerNode* node = UINodeOf(e, layer)) return node->*OnNode;
  return e->*Own;
}

// The member pointer is a template argument, so every field gets its own function that the table
// can bind. The value is narrowed to float: 0.1 is stored as about 0.1000000015, and that is what
// the getter returns.
template <float CLayerTextElement::*Field>
void SetTextReal(int32_t text_element_id, double value) {
  if (CLayerTextElement* e = FindText(text_element_id)) e->*Field = static_cast<float>(value);
}
// The table also uses this for x and y, so those two report the element's own position. For an
// element moved through its UI node, they do not include the node's offset.
template <float CLayerTextElement::*Field>
double GetTextReal(int32_t text_element_id) {
  const CLayerTextElement* e = FindText(text_element_id);
  return e != nullptr ? e->*Field : 0;
}
// The whole 32-bit value is kept without masking or a range check. A blend colour therefore keeps
// its top byte, which layer_sprite_blend drops for sprites.
template <int32_t CLayerTextElement::*Field>
void SetTextInt(int32_t text_element_id, int32_t value) {
  if (CLayerTextElement* e = FindText(text_element_id)) e->*Field = value;
}
// A result of 0 can mean a stored 0 or no such text element; layer_text_exists tells the two
// apart.
template <int32_t CLayerTextElement::*Field>
int32_t GetTextInt(int32_t text_element_id) {
  const CLayerTextElement* e = FindText(text_element_id);
  return e != nullptr ? e->*Field : 0;
}
// The alignments keep the low byte of the value.
template <uint8_t CLayerTextElement::*Field>
void SetTextAlign(int32_t text_element_id, int32_t value) {
  // The cast wraps modulo 256 and does not clamp: 257 is stored as 1 and -1 as 255.
  if (CLayerTextElement* e = FindText(text_element_id)) e->*Field = static_cast<uint8_t>(value);
}
// The unsigned byte widens without a sign, so an alignment set to -1 reads back as 255.
template <uint8_t CLayerTextElement::*Field>
int32_t GetTextAlign(int32_t text_element_id) {
  const CLayerTextElement* e = FindText(text_element_id);
  return e != nullptr ? e->*Field : 0;
}

void layer_text_wrap(int32_t text_element_id, bool wrap) {
  if (CLayerTextElement* e = FindText(text_element_id)) e->wrap = wrap ? 1 : 0;
}
// Any stored value other than 0 counts as wrapping, although the setter writes only 1 or 0.
bool layer_text_get_wrap(int32_t text_element_id) {
  const CLayerTextElement* e = FindText(text_element_id);
  return e != nullptr && e->wrap != 0;
}
void layer_text_font(int32_t text_element_id, FontArg font) {
  if (CLayerTextElement* e = FindText(text_element_id)) e->font_index = font.index;
}
// The result has two forms: a font reference built from the stored index, or the plain number -1
// when there is no such text element.
ztval layer_text_get_font(int32_t text_element_id) {
  const CLayerTextElement* e = FindText(text_element_id);
  return e != nullptr ? FontIndexToRef(e->font_index) : MakeInt32Value(-1);
}
void layer_text_text(int32_t text_element_id, std::string_view text) {
  if (CLayerTextElement* e = FindText(text_element_id)) e->text = std::string(text);
}
// A missing element and an element whose text is empty both give an empty string.
ztval layer_text_get_text(int32_t text_element_id) {
  const CLayerTextElement* e = FindText(text_element_id);
  if (e == nullptr) return MakeStringValueFromCString("");
  return MakeStringValueFromView(e->text.data(), e->text.size());
}

namespace {

using TE = CLayerTextElement;
using UN = UILayerNode;

// Each row binds a function to its script name, followed by one name for each of its parameters in
// order. A scale's setter and getter rows must name the same pair of members, or a value written
// to the node would be read from elsewhere. Destroying uses the same function as the sprite
// builtins.
constexpr Builtin kLayerTextBuiltins[] = {
    Bind<layer_text_get_id, "layer_text_get_id", "layer_id", "text_element_name">(),
    Bind<layer_text_create, "layer_text_create", "layer_id", "x", "y", "font", "text">(),
    Bind<F_LayerElementDestroy, "layer_text_destroy", "text_element_id">(),
    Bind<layer_text_exists, "layer_text_exists", "layer_id", "text_element_id">(),
    Bind<MoveText<true>, "layer_text_x", "text_element_id", "x">(),
    Bind<MoveText<false>, "layer_text_y", "text_element_id", "y">(),
    Bind<SetTextReal<&TE::angle>, "layer_text_angle", "text_element_id", "angle">(),
    Bind<SetTextScale<&TE::xscale, &UN::xscale>, "layer_text_xscale", "text_element_id", "xscale">(),
    Bind<SetTextScale<&TE::yscale, &UN::yscale>, "layer_text_yscale", "text_element_id", "yscale">(),
    Bind<SetTextInt<&TE::blend_colour>, "layer_text_blend", "text_element_id", "blend">(),
    Bind<SetTextReal<&TE::alpha>, "layer_text_alpha", "text_element_id", "alpha">(),
    Bind<layer_text_font, "layer_text_font", "text_element_id", "font">(),
    Bind<SetTextReal<&TE::xorigin>, "layer_text_xorigin", "text_element_id", "xorigin">(),
    Bind<SetTextReal<&TE::yorigin>, "layer_text_yorigin", "text_element_id", "yorigin">(),
    Bind<SetTextInt<&TE::origin>, "layer_text_origin", "text_element_id", "origin">(),
    Bind<layer_text_text, "layer_text_text", "text_element_id", "text">(),
    Bind<SetTextAlign<&TE::halign>, "layer_text_halign", "text_element_id", "halign">(),
    Bind<SetTextAlign<&TE::valign>, "layer_text_valign", "text_element_id", "valign">(),
    Bind<SetTextReal<&TE::char_spacing>, "layer_text_charspacing", "text_element_id", "charspacing">(),
    Bind<SetTextReal<&TE::line_spacing>, "layer_text_linespacing", "text_element_id", "linespacing">(),
    Bind<SetTextReal<&TE::paragraph_spacing>, "layer_text_paragraphspacing", "text_element_id",
         "paragraphspacing">(),
    Bind<SetTextReal<&TE::frame_width>, "layer_text_framew", "text_element_id", "framew">(),
    Bind<SetTextReal<&TE::frame_height>, "layer_text_frameh", "text_element_id", "frameh">(),
    Bind<layer_text_wrap, "layer_text_wrap", "text_element_id", "wrap">(),
    Bind<SetTextInt<&TE::wrap_mode>, "layer_text_wrapmode", "text_element_id", "wrapMode">(),
    Bind<GetTextReal<&TE::x>, "layer_text_get_x", "text_element_id">(),
    Bind<GetTextReal<&TE::y>, "layer_text_get_y", "text_element_id">(),
    Bind<GetTextScale<&TE::xscale, &UN::xscale>, "layer_text_get_xscale", "text_element_id">(),
    Bind<GetTextScale<&TE::yscale, &UN::yscale>, "layer_text_get_yscale", "text_element_id">(),
    Bind<GetTextReal<&TE::angle>, "layer_text_get_angle", "text_element_id">(),
    Bind<GetTextInt<&TE::blend_colour>, "layer_text_get_blend", "text_element_id">(),
    Bind<GetTextReal<&TE::alpha>, "layer_text_get_alpha", "text_element_id">(),
    Bind<layer_text_get_font, "layer_text_get_font", "text_element_id">(),
    Bind<GetTextReal<&TE::xorigin>, "layer_text_get_xorigin", "text_element_id">(),
    Bind<GetTextReal<&TE::yorigin>, "layer_text_get_yorigin", "text_element_id">(),
    Bind<GetTextInt<&TE::origin>, "layer_text_get_origin", "text_element_id">(),
    Bind<layer_text_get_text, "layer_text_get_text", "text_element_id">(),
    Bind<GetTextAlign<&TE::halign>, "layer_text_get_halign", "text_element_id">(),
    Bind<GetTextAlign<&TE::valign>, "layer_text_get_valign", "text_element_id">(),
    Bind<GetTextReal<&TE::char_spacing>, "layer_text_get_charspacing", "text_element_id">(),
    Bind<GetTextReal<&TE::line_spacing>, "layer_text_get_linespacing", "text_element_id">(),
    Bind<GetTextReal<&TE::paragraph_spacing>, "layer_text_get_paragraphspacing", "text_element_id">(),
    Bind<GetTextReal<&TE::frame_width>, "layer_text_get_framew", "text_element_id">(),
    Bind<GetTextReal<&TE::frame_height>, "layer_text_get_frameh", "text_element_id">(),
    Bind<layer_text_get_wrap, "layer_text_get_wrap", "text_element_id">(),
    Bind<GetTextInt<&TE::wrap_mode>, "layer_text_get_wrapmode", "text_element_id">(),
};

}  // namespace

// A const object at namespace scope has internal linkage by default; extern lets other source
// files refer to this family.
extern const BuiltinFamily kLayerTextFamily = {"LayerTexts", FunctionLanguage::Script, nullptr, kLayerTextBuiltins};

}  // namespace zt

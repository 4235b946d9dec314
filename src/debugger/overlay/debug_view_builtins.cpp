// The debug overlay's builtins: value references, views, sections, gadgets, the overlay's capture flags,
// its gamepad setting and font glyph requests.
#include <optional>
#include <string_view>

#include "core/ztval.h"
#include "debugger/debugger.h"
#include "debugger/overlay/builtin_views.h"
#include "debugger/overlay/gadgets.h"
#include "debugger/overlay/overlay.h"
#include "debugger/overlay/overlay_model.h"
#include "debugger/overlay/value_refs.h"
#include "script/binding.h"
#include "script/overlay_settings.h"
#include "sandbox/file_sources.h"

namespace zt {
namespace {

using OptionalText = std::optional<std::string_view>;
using OptionalInt = std::optional<int32_t>;

// Building debug UI opens the overlay.
void ShowOverlay() { GetDebugOverlaySettings().visible = 1; }

// Omitted x and y reach CreateView as -1 and an omitted size as 500 by 400. The script gets the
// view's address as its handle, which owns nothing.
ztval dbg_view(std::string_view name, bool visible, OptionalInt x, OptionalInt y, OptionalInt width,
               OptionalInt height) {
  ShowOverlay();
  return OverlayHandle(CreateView(name, visible, x.value_or(-1), y.value_or(-1), width.value_or(500), height.value_or(400)));
}
// A value that is not a pointer, such as a number, turns into null in HandleTarget before the
// lookup. Here the address is just passed to FindView, so a handle kept after its view was deleted
// can still be asked about.
bool dbg_view_exists(ztval view) { return FindView(HandleTarget(view)) != nullptr; }
void dbg_view_delete(ztval view) { DeleteView(HandleTarget(view)); }

// A section starts open unless the script passes false.
ztval dbg_section(std::string_view name, std::optional<bool> open) {
  ShowOverlay();
  return OverlayHandle(CreateSection(name, open.value_or(true)));
}
bool dbg_section_exists(ztval section) { return FindSection(HandleTarget(section)) != nullptr; }
void dbg_section_delete(ztval section) { DeleteSection(HandleTarget(section)); }

// An omitted width or height becomes 0, which Dear ImGui takes as "fit the label".
ztval dbg_button(std::string_view label, ztval callback, OptionalInt width, OptionalInt height) {
  ShowOverlay();
  return MakeButton(label, callback, width.value_or(0), height.value_or(0));
}
// refs may be one reference or an array of them. An array gives one checkbox per element, and the
// handle returned is that of the last one; the other builtins that take references work the same
// way through MakeEach.
ztval dbg_checkbox(ztval refs, OptionalText label) {
  ShowOverlay();
  return MakeCheckboxes(refs, label);
}
void dbg_same_line() {
  ShowOverlay();
  MakeSameLine();
}
// align counts in halves of the width: 0 puts the text at the left, 1 in the middle and 2 at the
// right.
ztval dbg_text_separator(ztval refs, OptionalInt align) {
  ShowOverlay();
  return MakeSeparators(refs, align.value_or(0));
}
ztval dbg_colour(ztval refs, OptionalText label) {
  ShowOverlay();
  return MakeColours(refs, label);
}
ztval dbg_drop_down(ztval refs, ztval specifier, OptionalText label) {
  ShowOverlay();
  return MakeDropDowns(refs, specifier, label);
}
// The default step of -1 selects the continuous slider, because SliderGadget::Draw moves in steps
// only when step is above 0. The doubles are narrowed to float here, so limits that float cannot
// hold exactly are rounded.
ztval dbg_slider(ztval refs, std::optional<double> minimum, std::optional<double> maximum, OptionalText label,
                 std::optional<double> step) {
  ShowOverlay();
  return MakeSliders(refs, static_cast<float>(minimum.value_or(0)), static_cast<float>(maximum.value_or(100)), label,
                     static_cast<float>(step.value_or(-1)));
}
// A step of 1 is the plain integer slider; SliderIntGadget::Draw counts in steps from 2 upwards.
ztval dbg_slider_int(ztval refs, OptionalInt minimum, OptionalInt maximum, OptionalText label, OptionalInt step) {
  ShowOverlay();
  return MakeIntSliders(refs, minimum.value_or(0), maximum.value_or(100), label, step.value_or(1));
}
ztval dbg_text(ztval refs) {
  ShowOverlay();
  return MakeTexts(refs);
}
// type is judged by its first letter alone; see MakeTextInputs.
ztval dbg_text_input(ztval refs, OptionalText label, OptionalText type) {
  ShowOverlay();
  return MakeTextInputs(refs, label, type);
}
ztval dbg_watch(ztval refs, OptionalText label) {
  ShowOverlay();
  return MakeWatches(refs, label);
}
// The -1 for an omitted width or height is not a size: FrameSize takes any value that is not
// positive as "work it out from the frame's crop".
ztval dbg_sprite(ztval sprites, ztval images, OptionalText label, OptionalInt width, OptionalInt height) {
  ShowOverlay();
  return MakeSprites(sprites, images, label, width.value_or(-1), height.value_or(-1));
}
// sprW and sprH are converted, and reported in errors, but take no part in drawing.
ztval dbg_sprite_button(ztval callbacks, ztval sprite, ztval image, OptionalInt width, OptionalInt height,
                        OptionalInt xoffset, OptionalInt yoffset, OptionalInt, OptionalInt,
                        std::optional<Colour> background, std::optional<Colour> tint) {
  // Colours are packed with red in the lowest byte and alpha in the highest, as UnpackColour reads
  // them. The defaults are therefore an opaque black background and an opaque white tint, which
  // leaves the image's own colours as they are.
  ShowOverlay();
  return MakeSpriteButtons(callbacks, sprite, image, width.value_or(-1), height.value_or(-1), xoffset.value_or(0),
                           yoffset.value_or(0), background ? static_cast<uint32_t>(background->value) : 0xFF000000u,
                           tint ? static_cast<uint32_t>(tint->value) : 0xFFFFFFFFu);
}

// This and the keyboard query read flags kept in the overlay settings; they do not ask Dear ImGui,
// so the answer is as recent as the last update of those flags.
bool is_mouse_over_debug_overlay() { return GetDebugOverlaySettings().mouse_captured; }
bool is_keyboard_used_debug_overlay() { return GetDebugOverlaySettings().keyboard_captured; }
// These calls do not open the overlay, unlike the ones that create something. A handle that is not
// a pointer is passed on as null.
bool dbg_set_view(ztval view) { return SetCurrentView(HandleTarget(view)); }
bool dbg_set_section(ztval section) { return SetCurrentSection(HandleTarget(section)); }
bool dbg_control_delete(ztval control) { return DeleteControl(HandleTarget(control)); }
bool dbg_control_exists(ztval control) { return FindControl(HandleTarget(control)) != nullptr; }

// The result has three cases. With gamepad_enable set it is -1, whatever the device; otherwise a
// device of -1 is reported as -3, and any other device as its own number. With the flag clear and
// device 2, the script gets 2. The -3 keeps "no device" apart from the -1 of the first case.
int32_t dbg_get_gamepad_input() {
  const DebugOverlaySettings& settings = GetDebugOverlaySettings();
  if (settings.gamepad_enable) return -1;
  return settings.gamepad_device == -1 ? -3 : settings.gamepad_device;
}

// A file that neither the save area nor the bundle has is ignored.
void dbg_add_font_glyphs(std::string_view filename, OptionalInt size, OptionalInt range) {
  // Set by the read and used below as the length of the copy, so it has meaning only once block is
  // known not to be null.
  uint32_t bytes = 0;
  const platform::FileBlock block = ReadFileFromSources(filename, &bytes);
  if (block == nullptr) return;
  FontGlyphRequest request;
  // The request gets its own copy of the bytes, since block goes out of scope when this function
  // returns while the request stays queued.
  request.bytes.assign(block.get(), block.get() + bytes);
  request.size = size.value_or(8);
  request.range = range.value_or(-1);
  // Nothing is added to a font here. The request waits in the registry, so a script may call this
  // at any point in a frame.
  GetOverlayRegistry().glyph_requests.push_back(std::move(request));
}

// The overlay's own views and the log view's sink are made when the family registers, so the log view
// holds what start-up logs; its context and frame hooks start with the framework (StartDebugOverlay).
void InstallDebugOverlay() { StartBuiltinViews(); }

// Each entry ties a function to its script name and then names its parameters in order, so the
// strings must follow the C++ parameter list. dbg_colour is bound twice to give scripts both
// spellings. The two unused sprite button parameters still need their names here to hold their
// positions.
constexpr Builtin kDebugViewBuiltins[] = {
    Bind<ref_create, "ref_create", "target", "key", "arrayIndex">(),
    Bind<dbg_view, "dbg_view", "name", "visible", "x", "y", "width", "height">(),
    Bind<dbg_view_exists, "dbg_view_exists", "view">(),
    Bind<dbg_view_delete, "dbg_view_delete", "view">(),
    Bind<dbg_section, "dbg_section", "name", "open">(),
    Bind<dbg_section_exists, "dbg_section_exists", "section">(),
    Bind<dbg_section_delete, "dbg_section_delete", "section">(),
    Bind<dbg_button, "dbg_button", "label", "callback", "width", "height">(),
    Bind<dbg_checkbox, "dbg_checkbox", "reference", "label">(),
    Bind<dbg_same_line, "dbg_same_line">(),
    Bind<dbg_text_separator, "dbg_text_separator", "reference", "align">(),
    Bind<dbg_colour, "dbg_colour", "reference", "label">(),
    Bind<dbg_colour, "dbg_color", "reference", "label">(),
    Bind<dbg_drop_down, "dbg_drop_down", "reference", "specifier", "label">(),
    Bind<dbg_slider, "dbg_slider", "reference", "minimum", "maximum", "label", "step">(),
    Bind<dbg_slider_int, "dbg_slider_int", "reference", "minimum", "maximum", "label", "step">(),
    Bind<dbg_text, "dbg_text", "reference">(),
    Bind<dbg_text_input, "dbg_text_input", "reference", "label", "type">(),
    Bind<dbg_watch, "dbg_watch", "reference", "label">(),
    Bind<dbg_sprite, "dbg_sprite", "sprite", "image", "label", "width", "height">(),
    Bind<dbg_sprite_button, "dbg_sprite_button", "callback", "sprite", "image", "width", "height", "xoffset", "yoffset",
         "sprW", "sprH", "bgcol", "tint">(),
    Bind<is_mouse_over_debug_overlay, "is_mouse_over_debug_overlay">(),
    Bind<is_keyboard_used_debug_overlay, "is_keyboard_used_debug_overlay">(),
    Bind<dbg_set_view, "dbg_set_view", "view">(),
    Bind<dbg_set_section, "dbg_set_section", "section">(),
    Bind<dbg_control_delete, "dbg_control_delete", "control">(),
    Bind<dbg_control_exists, "dbg_control_exists", "control">(),
    Bind<dbg_get_gamepad_input, "dbg_get_gamepad_input">(),
    Bind<dbg_add_font_glyphs, "dbg_add_font_glyphs", "filename", "size", "range">(),
};

}  // namespace

// A const object at namespace scope has internal linkage by default; extern is what lets other
// source files refer to this family.
extern const BuiltinFamily kDebugViewFamily = {"DebugView", FunctionLanguage::Script, InstallDebugOverlay,
                                               kDebugViewBuiltins};

}  // namespace zt

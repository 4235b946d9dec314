// The gadgets: drawing each kind, the callback action, the drop-down specifier and the factories.
#include "debugger/overlay/gadgets.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "archive/texture_chunks.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "debugger/overlay/imgui_compat.h"
#include "debugger/overlay/value_refs.h"
#include "gfx/texture_table.h"
#include "script/registry.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

// Stands in for the text when a proxy cannot read its value; separators, texts and watches share
// it.
constexpr const char* kUnreadable = "<unable to evaluate>";

// The label column of a table row, then the control's column.
void LabelColumn(const std::string& label) {
  // The text is drawn unformatted, so a percent sign in a label is shown as it is. Moving to the
  // next column requires that the caller has a table open.
  ImGui::TextUnformatted(label.c_str());
  ImGui::TableNextColumn();
}

// Red is in the lowest byte and alpha in the highest: 0xFF0000FF gives (1, 0, 0, 1), opaque red.
ImVec4 UnpackColour(uint32_t c) {
  return ImVec4((c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, (c >> 24) / 255.0f);
}

// Scales to a byte by truncation, so 0.5 gives 127.5 and then 127. The upper limit keeps a
// component above 1 from spilling into the neighbouring channel when the four are joined.
uint32_t PackComponent(float c) {
  return static_cast<uint32_t>(std::min(255, SaturatingInt32(std::trunc(static_cast<double>(c) * 255.0))));
}

// The drawn size of a frame: the given size when positive, else the crop width, and a height that keeps
// the frame's aspect ratio.
ImVec2 FrameSize(const SpriteFrameView& view, int32_t width, int32_t height) {
  // A 64 by 32 crop with width 100 and no height gives 100 by 50. With height 50 and no width it
  // gives 64 by 50, as the width is never derived from the height. The division relies on
  // ReadSpriteFrame having rejected crops of zero width.
  const float w = width > 0 ? static_cast<float>(width) : view.crop_width;
  const float h = height > 0 ? static_cast<float>(height) : std::trunc(view.crop_height * w / view.crop_width);
  return ImVec2(w, h);
}

// Callers do their sums in 64 bits and narrow the result here, so extreme values stick at the
// limits and do not wrap.
int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The standard library's decimal string-to-integer rule: leading white space and a sign, then digits;
// what follows is ignored.
int32_t ParseSelectionValue(std::string_view text) {
  // For example, " -12px" gives -12, while "px" and a lone "-" raise an error.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // The increment steps past the sign whether it is a plus or a minus; the comparison then records
  // which one it was.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digits_start = i;
  int64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping the running value keeps the multiplication by ten within 64 bits however many digits
    // follow. The flag remembers that the number was too large, and the loop still runs on to the
    // end of the digits.
    if (value > int64_t{1} << 32) overflow = true, value = int64_t{1} << 32;
  }
  if (i == digits_start) RaiseError("invalid stoi argument");
  // The sign is applied before the range check because the negative side reaches one further:
  // "-2147483648" is accepted and "2147483648" is an error.
  if (negative) value = -value;
  if (overflow || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    RaiseError("stoi argument out of range");
  }
  return static_cast<int32_t>(value);
}

// A label that was given is used even when it is empty. The reference's own text, and "..." when
// that is empty too, serve only when the argument was left out.
std::string LabelFor(std::optional<std::string_view> label, ztval element) {
  if (label) return std::string(*label);
  std::string text = ReferenceText(element);
  return text.empty() ? std::string("...") : text;
}

// Makes one gadget per element of an array argument, or one for any other value, in the section for new
// gadgets; the last one's handle.
template <class Make>
ztval MakeEach(ztval refs, Make make) {
  // The section is asked for before the elements are looked at, so this happens for an empty array
  // as well.
  DBGSection& section = SectionForNewGadget();
  // Stays null when the array is empty, and the handle returned then holds a null pointer.
  const DBGGadget* last = nullptr;
  const auto one = [&](ztval element) {
    std::unique_ptr<DBGGadget> gadget = make(element);
    last = gadget.get();
    section.gadgets.push_back(std::move(gadget));
  };
  if (QXArray* array = ValueAsArray(refs)) {
    // Keeps the array alive across a garbage collection while gadgets and their labels are being
    // made.
    const ScopedValueRoot keep(refs);
    // The length is read again on each round, so an array that shrinks meanwhile is not read past
    // its end. Unset elements are passed on as undefined and still get a gadget.
    for (uint64_t i = 0; i < array->length(); ++i) one(UnsetToUndefined(array->GetElement(i)));
  } else {
    one(refs);
  }
  return OverlayHandle(last);
}

}  // namespace

// A handle is a bare address and keeps nothing alive. Gadgets belong to their section's list, so a
// script may hold a handle longer than the object exists.
ztval OverlayHandle(const void* object) { return MakeRawPointerValue(object); }

// Checks the kind of value only. Whether the address still belongs to a live object is for the
// Find functions to tell, so the result must not be dereferenced before such a lookup.
const void* HandleTarget(ztval handle) {
  return Is(handle, ValueKind::Pointer) ? GetValuePointer(handle) : nullptr;
}

// ---- Actions

NullAction::NullAction(ztval callback) : callback_(callback) { AddValueRoot(callback_); }

// Both roots have to go before the members do. ClearCache drops the one for the resolved callable
// if there is one, and the callback's own root has been held since construction.
NullAction::~NullAction() {
  ClearCache();
  RemoveValueRoot(callback_);
}

// The flag pairs each root added in Prepare with one removal, so calling this with nothing cached,
// or twice in a row, does no harm.
void NullAction::ClearCache() {
  if (is_cached_) RemoveValueRoot(cached_);
  cached_ = kUndefinedValue;
  is_cached_ = false;
}

// Resolves the callback to something callable and keeps it. A success is reused until ClearCache,
// so drawing the button each frame does not resolve it again; a failure is not kept, so a
// reference that becomes callable later is picked up on a following draw.
bool NullAction::Prepare() {
  if (is_cached_) return true;
  const std::optional<ztval> callable = TryResolveValue(callback_);
  if (!callable || !IsCallableValue(*callable)) return false;
  cached_ = *callable;
  AddValueRoot(cached_);
  is_cached_ = true;
  return true;
}

// Works without an earlier Prepare by running it here, and does nothing when the callback cannot
// be resolved to a callable.
void NullAction::Invoke() {
  if (!is_cached_ && !Prepare()) return;
  // The callable is copied and rooted locally before the cache gives up its own root, so it cannot
  // be collected in between. From ClearCache on only locals are used, so the call does not depend
  // on this action still existing when the script returns. Clearing also makes the next Prepare
  // resolve the callback afresh.
  const ztval callable = cached_;
  const ScopedValueRoot keep(callable);
  ClearCache();
  try {
    // The callback runs with the global object as its this value and without arguments; its result
    // is dropped.
    JS_Call(MakeObjectValue(GetGlobalObject()), callable, 0, nullptr);
  } catch (const ZTScriptException&) {
    // A script error ends here as a log entry. Were it to leave this function, it would unwind
    // through a half-drawn frame and skip the Dear ImGui calls that close what is open.
    log::GetDefaultLogger()->Log(log::Level::Error, "{}", GetThrownValueText());
  }
}

// ---- Drawing

void ButtonGadget::Draw() {
  const bool ok = action.Prepare();
  ImGui::BeginDisabled(!ok);
  // Negative sizes are raised to 0 because Dear ImGui gives them a meaning of their own, measuring
  // from the right or bottom edge.
  const bool pressed = ImGui::Button(label.c_str(), ImVec2(static_cast<float>(std::max(width, 0)),
                                                           static_cast<float>(std::max(height, 0))));
  ImGui::EndDisabled();
  // The callback runs after EndDisabled, so script code never starts inside this button's disabled
  // block.
  if (pressed && ok) action.Invoke();
}

// An offset of 0 continues after the previous item, and a spacing of -1 asks for the style's usual
// gap.
void SameLineGadget::Draw() { ImGui::SameLine(0, -1); }

void CheckboxGadget::Draw() {
  LabelColumn(label);
  bool value = false;
  const bool readable = proxy.Read(value);
  // When the read fails, the box shows the default value and is disabled, so a click cannot write
  // that default over the target. The other editable gadgets follow the same pattern. The part of
  // a control's name after ## is its identity and is not drawn.
  ImGui::BeginDisabled(!readable);
  if (ImGui::Checkbox("##Checkbox", &value)) proxy.Write(value);
  ImGui::EndDisabled();
}

void SeparatorGadget::Draw() {
  std::string text;
  const bool readable = proxy.Read(text);
  if (!readable) text = kUnreadable;
  // The alignment is a style setting, not an argument, so it is pushed for this one separator and
  // must be popped again or later separators would inherit it.
  ImGui::PushStyleVar(ImGuiStyleVar_SeparatorTextAlign, ImVec2(alignment, 0));
  ImGui::BeginDisabled(!readable);
  ImGui::SeparatorText(text.c_str());
  ImGui::EndDisabled();
  ImGui::PopStyleVar(1);
}

void ColourGadget::Draw() {
  LabelColumn(label);
  uint32_t colour = 0xFFFFFFFF;
  const bool readable = proxy.Read(colour);
  const ImVec4 c = UnpackColour(colour);
  float components[4] = {c.x, c.y, c.z, c.w};
  ImGui::BeginDisabled(!readable);
  // ColorEdit3 changes red, green and blue only. The fourth component comes along from the read so
  // that the packed colour written back has an alpha.
  if (ImGui::ColorEdit3("##Colour", components, 0)) {
    proxy.Write(PackComponent(components[0]) | PackComponent(components[1]) << 8 | PackComponent(components[2]) << 16 |
                PackComponent(components[3]) << 24);
  }
  ImGui::EndDisabled();
}

void DropDownGadget::Draw() {
  LabelColumn(label);
  int32_t value = 0;
  const bool readable = proxy.Read(value);
  const char* preview = "<no selection>";
  if (readable) {
    // If several entries share a value, the first one names the selection. A value that matches no
    // entry keeps the placeholder and is not changed until the user picks something.
    for (const Selection& s : *selections) {
      if (s.value == value) {
        preview = s.name.c_str();
        break;
      }
    }
  }
  ImGui::BeginDisabled(!readable);
  if (ImGui::BeginCombo("##DropDown", preview, 0)) {
    for (const Selection& s : *selections) {
      if (ImGui::Selectable(s.name.c_str(), false, 0, ImVec2(0, 0))) proxy.Write(s.value);
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
}

void SliderGadget::Draw() {
  LabelColumn(label);
  float v = 0;
  const bool readable = proxy.Read(v);
  ImGui::BeginDisabled(!readable);
  // With a step, the slider moves over step numbers and not over values. For minimum 0, maximum 10
  // and step 2.5, n is 4; a value of 6 sits at position 2, and dragging to 3 writes 7.5. The
  // current value, already formatted, is passed as the slider's format text so that it is shown in
  // place of the position.
  if (step > 0) {
    const std::string text = fmt::format("{:.3f}", v);
    const int32_t n = SaturatingInt32(std::trunc((static_cast<double>(maximum) - minimum) / step));
    int32_t i = SaturatingInt32(std::trunc((static_cast<double>(v) - minimum) / step));
    if (ImGui::SliderInt("##Slider", &i, 0, n, text.c_str(), 0)) {
      proxy.Write(static_cast<float>(static_cast<double>(i) * step + minimum));
    }
  } else if (ImGui::SliderFloat("##Slider", &v, minimum, maximum, "%.3f", 0)) {
    proxy.Write(v);
  }
  ImGui::EndDisabled();
}

void SliderIntGadget::Draw() {
  LabelColumn(label);
  int32_t v = 0;
  const bool readable = proxy.Read(v);
  ImGui::BeginDisabled(!readable);
  // Positions are counted in steps from the minimum. From 0 to 10 in steps of 3, n is 3 and the
  // last position writes 9. The differences are taken in 64 bits because a range such as the whole
  // of int32_t does not fit its own type.
  if (step >= 2) {
    const std::string text = fmt::format("{}", v);
    const int32_t n = ClampToInt32((int64_t{maximum} - minimum) / step);
    int32_t i = ClampToInt32((int64_t{v} - minimum) / step);
    if (ImGui::SliderInt("##SliderInt", &i, 0, n, text.c_str(), 0)) {
      proxy.Write(ClampToInt32(int64_t{minimum} + int64_t{i} * step));
    }
  } else if (ImGui::SliderInt("##SliderInt", &v, minimum, maximum, "%d", 0)) {
    proxy.Write(v);
  }
  ImGui::EndDisabled();
}

void TextGadget::Draw() {
  std::string text;
  if (!proxy.Read(text)) text = kUnreadable;
  ImGui::TextUnformatted(text.c_str());
}

void TextInputGadget::Draw() {
  LabelColumn(label);
  std::string text;
  const bool readable = proxy->Read(text);
  // One buffer in the registry serves all text inputs. It is filled from the target on each draw
  // and read back before this function returns, so nothing may rely on its contents between
  // gadgets.
  char* buffer = GetOverlayRegistry().edit_buffer;
  const size_t n = std::min<size_t>(text.size(), 1023);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  ImGui::BeginDisabled(!readable);
  // The write goes through the proxy chosen in MakeTextInputs, which decides how the text is
  // turned back into a value.
  if (ImGui::InputText("##TextInput", buffer, 1023, 0, nullptr, nullptr)) proxy->Write(std::string(buffer));
  ImGui::EndDisabled();
}

void WatchGadget::Draw() {
  LabelColumn(label);
  std::string text;
  if (!proxy.Read(text)) text = kUnreadable;
  ImGui::TextUnformatted(text.c_str());
}

// Looks the sprite and frame up afresh on each draw, so changed references show at once. No result
// means that the sprite gadgets draw nothing but a disabled, empty place.
std::optional<SpriteFrameView> ReadSpriteFrame(const SpriteAssetRefProxy& sprite, const IntProxy& image) {
  int32_t s = -1, f = -1;
  if (!sprite.Read(s) || !image.Read(f)) return std::nullopt;
  const CSpriteZT* found = FindSprite(s);
  // The count is the divisor below, so a sprite without frames has to be turned away first.
  if (found == nullptr || found->frameCount <= 0) return std::nullopt;
  const int32_t count = found->frameCount;
  // Wraps the frame number in both directions. With 4 frames, 5 becomes 1; -1 leaves a remainder
  // of -1 in C++, and adding 4 turns it into 3.
  f = ((f % count) + count) % count;
  const uint8_t* record = found->GetTexturePageEntry(f);
  if (record == nullptr) return std::nullopt;
  const TexturePageEntryRecord e = ReadTexturePageEntry(record);
  // An empty crop is refused here because FrameSize divides by the crop width.
  if (e.cropWidth <= 0 || e.cropHeight <= 0) return std::nullopt;
  SpriteFrameView view;
  view.text = fmt::format("{} - frame {}/{}", found->name(), f, count);
  view.frame = f;
  view.texture = static_cast<int32_t>(e.page_key);
  view.x = e.x;
  view.y = e.y;
  view.crop_width = e.cropWidth;
  view.crop_height = e.cropHeight;
  view.x_offset = e.xOffset;
  view.y_offset = e.yOffset;
  return view;
}

void SpriteGadget::Draw() {
  LabelColumn(label);
  const std::optional<SpriteFrameView> view = ReadSpriteFrame(sprite, image);
  ImGui::BeginDisabled(!view);
  if (view) {
    ImGui::TextUnformatted(view->text.c_str());
    const ImVec2 size = FrameSize(*view, width, height);
    const TextureSlot* slot = Texture_Acquire(view->texture);
    // Without a loaded texture the frame's text is still shown and just the image is left out.
    if (slot != nullptr && slot->texture != nullptr) {
      const float tw = slot->texel_width, th = slot->texel_height;
      const float cx = ImGui::GetCursorPosX(), cy = ImGui::GetCursorPosY();
      ImGui::SetCursorPos(ImVec2(cx + view->x_offset, cy + view->y_offset));
      // The texel sizes turn pixel positions on the page into texture coordinates. With a texel
      // width of 1/1024, a crop 64 wide at x 128 runs from 0.125 to 0.1875.
      ImGui::Image(TextureIdToImGui(view->texture), size, ImVec2(view->x * tw, view->y * th),
                   ImVec2((view->x + view->crop_width) * tw, (view->y + view->crop_height) * th));
      // The cursor is set from the position saved before the frame's offset was applied, so the
      // offset moves the image but not what follows it.
      ImGui::SetCursorPos(ImVec2(cx + size.x, cy + size.y));
    }
  }
  ImGui::EndDisabled();
  ImGui::TableNextColumn();
}

void SpriteButtonGadget::Draw() {
  const std::optional<SpriteFrameView> view = ReadSpriteFrame(sprite, image);
  // Whether the callback is callable does not grey the button out, as only a missing frame does;
  // it is checked when the button is pressed.
  const bool callable = action.Prepare();
  ImGui::BeginDisabled(!view);
  bool pressed = false;
  if (view) {
    ImGui::TextUnformatted(view->text.c_str());
    const ImVec2 size = FrameSize(*view, width, height);
    // Replaces a size of 0 with the crop's. The height can reach 0 by truncation: a 100 by 1 crop
    // drawn 50 wide gives 0.5, hence 0.
    const ImVec2 shown(size.x > 0 ? size.x : view->crop_width, size.y > 0 ? size.y : view->crop_height);
    const TextureSlot* slot = Texture_Acquire(view->texture);
    if (slot != nullptr && slot->texture != nullptr) {
      const float tw = slot->texel_width, th = slot->texel_height;
      const ImVec2 o(view->x + xoffset, view->y + yoffset);
      // Cuts the sampled region off at the crop's edge so that neighbouring images on the page do
      // not show. For a crop 64 wide, an xoffset of 16 and a shown width of 64, 16 + 64 exceeds 64
      // and 48 is used.
      const ImVec2 r(xoffset + shown.x > view->crop_width ? view->crop_width - xoffset : shown.x,
                     yoffset + shown.y > view->crop_height ? view->crop_height - yoffset : shown.y);
      const float cx = ImGui::GetCursorPosX(), cy = ImGui::GetCursorPosY();
      ImGui::SetCursorPos(ImVec2(cx + xoffset, cy + yoffset));
      pressed = ImGui::ImageButton("", TextureIdToImGui(view->texture), size, ImVec2(o.x * tw, o.y * th),
                                   ImVec2((o.x + r.x) * tw, (o.y + r.y) * th), UnpackColour(background),
                                   UnpackColour(tint));
      ImGui::SetCursorPos(ImVec2(cx + size.x, cy + size.y));
    }
  }
  ImGui::EndDisabled();
  if (pressed && callable) action.Invoke();
}

// ---- Drop-down specifiers

DropDownGadget::Selections ParseDropDownSpecifier(ztval specifier) {
  // The list is shared: all drop-downs made by one call hold the same one, and it lives as long as
  // the last of them.
  auto selections = std::make_shared<std::vector<DropDownGadget::Selection>>();
  if (QXArray* array = ValueAsArray(specifier)) {
    const ScopedValueRoot keep(specifier);
    for (uint64_t i = 0; i < array->length(); ++i) {
      // An array entry's value is its index, and a colon in its text has no special meaning,
      // unlike in the string form.
      selections->push_back({ValueToString(UnsetToUndefined(array->GetElement(i)))->text(), ClampToInt32(int64_t(i))});
    }
    return selections;
  }
  const std::string text = ValueToString(specifier)->text();
  int32_t next = 0;
  size_t start = 0;
  // "Red,Green:5,Blue" gives Red 0, Green 5 and Blue 6. The loop ends because start moves to one
  // past the end of the text after the last piece.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view piece = std::string_view(text).substr(start, end - start);
    start = end + 1;
    // Empty pieces use up no number: "a,,b" gives a 0 and b 1.
    if (piece.empty()) continue;
    const size_t colon = piece.find(':');
    if (colon == std::string_view::npos) {
      selections->push_back({std::string(piece), next});
    } else {
      // The name is kept as written, including spaces after a comma, whereas the number may have
      // white space before it. A piece whose colon is not followed by a number raises an error.
      selections->push_back({std::string(piece.substr(0, colon)), ParseSelectionValue(piece.substr(colon + 1))});
    }
    // Numbering goes on from the last entry, given or counted. At the largest int32_t it stays
    // there and does not wrap.
    next = ClampToInt32(int64_t{selections->back().value} + 1);
  }
  return selections;
}

// ---- Factories

ztval MakeButton(std::string_view label, ztval callback, int32_t width, int32_t height) {
  DBGSection& section = SectionForNewGadget();
  section.gadgets.push_back(std::make_unique<ButtonGadget>(std::string(label), callback, width, height));
  return OverlayHandle(section.gadgets.back().get());
}

ztval MakeSameLine() {
  DBGSection& section = SectionForNewGadget();
  section.gadgets.push_back(std::make_unique<SameLineGadget>());
  return OverlayHandle(section.gadgets.back().get());
}

ztval MakeCheckboxes(ztval refs, std::optional<std::string_view> label) {
  return MakeEach(refs, [&](ztval e) { return std::make_unique<CheckboxGadget>(LabelFor(label, e), e); });
}

ztval MakeSeparators(ztval refs, int32_t align) {
  const float alignment = static_cast<float>(align) * 0.5f;
  return MakeEach(refs, [&](ztval e) { return std::make_unique<SeparatorGadget>(alignment, e); });
}

ztval MakeColours(ztval refs, std::optional<std::string_view> label) {
  return MakeEach(refs, [&](ztval e) { return std::make_unique<ColourGadget>(LabelFor(label, e), e); });
}

ztval MakeDropDowns(ztval refs, ztval specifier, std::optional<std::string_view> label) {
  // Parsed before any gadget is made, so a specifier that raises an error leaves no drop-downs
  // behind.
  const DropDownGadget::Selections selections = ParseDropDownSpecifier(specifier);
  return MakeEach(refs, [&](ztval e) { return std::make_unique<DropDownGadget>(LabelFor(label, e), e, selections); });
}

ztval MakeSliders(ztval refs, float minimum, float maximum, std::optional<std::string_view> label, float step) {
  return MakeEach(refs, [&](ztval e) {
    return std::make_unique<SliderGadget>(LabelFor(label, e), e, minimum, maximum, step);
  });
}

ztval MakeIntSliders(ztval refs, int32_t minimum, int32_t maximum, std::optional<std::string_view> label,
                     int32_t step) {
  return MakeEach(refs, [&](ztval e) {
    return std::make_unique<SliderIntGadget>(LabelFor(label, e), e, minimum, maximum, step);
  });
}

ztval MakeTexts(ztval refs) {
  return MakeEach(refs, [](ztval e) { return std::make_unique<TextGadget>(e); });
}

ztval MakeTextInputs(ztval refs, std::optional<std::string_view> label, std::optional<std::string_view> type) {
  // The match is on one lower-case letter: "int" and "d" select the integer proxy, "real" and
  // "float" the floating-point one. Anything else, including no type at all, edits plain text.
  const char kind = type && !type->empty() ? (*type)[0] : '\0';
  return MakeEach(refs, [&](ztval e) {
    std::unique_ptr<StringProxy> proxy;
    if (kind == 'd' || kind == 'i') {
      proxy = std::make_unique<IntStringProxy>(e);
    } else if (kind == 'f' || kind == 'g' || kind == 'r') {
      proxy = std::make_unique<DoubleStringProxy>(e);
    } else {
      proxy = std::make_unique<StringProxy>(e);
    }
    return std::make_unique<TextInputGadget>(LabelFor(label, e), std::move(proxy));
  });
}

ztval MakeWatches(ztval refs, std::optional<std::string_view> label) {
  return MakeEach(refs, [&](ztval e) { return std::make_unique<WatchGadget>(LabelFor(label, e), e); });
}

// Two arrays are paired by index up to the shorter length, so 3 sprites and 2 images make 2
// gadgets. In other cases MakeEach spreads the sprites alone, and each gadget gets the images
// argument whole.
ztval MakeSprites(ztval sprites, ztval images, std::optional<std::string_view> label, int32_t width, int32_t height) {
  QXArray* sprite_array = ValueAsArray(sprites);
  QXArray* image_array = ValueAsArray(images);
  if (sprite_array != nullptr && image_array != nullptr) {
    DBGSection& section = SectionForNewGadget();
    // Both arrays are rooted because making labels and gadgets for one pair may allocate before
    // the next pair is read.
    const ScopedValueRoot keep_sprites(sprites);
    const ScopedValueRoot keep_images(images);
    const DBGGadget* last = nullptr;
    const uint64_t n = std::min(sprite_array->length(), image_array->length());
    for (uint64_t i = 0; i < n; ++i) {
      const ztval s = UnsetToUndefined(sprite_array->GetElement(i));
      const ztval f = UnsetToUndefined(image_array->GetElement(i));
      section.gadgets.push_back(std::make_unique<SpriteGadget>(LabelFor(label, s), s, f, width, height));
      last = section.gadgets.back().get();
    }
    return OverlayHandle(last);
  }
  return MakeEach(sprites, [&](ztval s) {
    return std::make_unique<SpriteGadget>(LabelFor(label, s), s, images, width, height);
  });
}

ztval MakeSpriteButtons(ztval callbacks, ztval sprite, ztval image, int32_t width, int32_t height, int32_t xoffset,
                        int32_t yoffset, uint32_t background, uint32_t tint) {
  // Here the callbacks are what is spread: an array of them makes one button each, all with the
  // same sprite, image and colours.
  return MakeEach(callbacks, [&](ztval c) {
    return std::make_unique<SpriteButtonGadget>(c, sprite, image, width, height, xoffset, yoffset, background, tint);
  });
}

}  // namespace zt

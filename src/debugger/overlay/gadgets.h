// The gadgets of script views: the thirteen classes, the callback action of buttons, the drop-down
// specifier and the factories behind the gadget builtins. Private to debugger/.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ztval.h"
#include "debugger/overlay/overlay_model.h"
#include "debugger/overlay/proxies.h"

namespace zt {

// A button's callback: a function, a method or a reference to one (rooted while the action lives). The
// callable found by Prepare stays cached, and rooted, until Invoke calls it.
class NullAction {
 public:
  explicit NullAction(ztval callback);
  ~NullAction();
  NullAction(const NullAction&) = delete;
  NullAction& operator=(const NullAction&) = delete;

  bool Prepare();
  // Calls the cached callable with the global object as this and no arguments. A script error thrown by
  // the callback is caught and logged at level 2: the overlay's frame goes on.
  void Invoke();

 private:
  void ClearCache();
  ztval callback_;
  ztval cached_ = kUndefinedValue;
  bool is_cached_ = false;
};

class ButtonGadget final : public DBGGadget {
 public:
  ButtonGadget(std::string label, ztval callback, int32_t width, int32_t height)
      : DBGGadget(false), label(std::move(label)), action(callback), width(width), height(height) {}
  void Draw() override;
  std::string label;
  NullAction action;
  int32_t width, height;
};

class SameLineGadget final : public DBGGadget {
 public:
  SameLineGadget() : DBGGadget(false) {}
  void Draw() override;
};

// A gadget bound to one proxy, which copy and paste go through.
template <class Proxy>
class BoundGadget : public DBGGadget {
 public:
  BoundGadget(bool table_layout, std::string label, ztval bound)
      : DBGGadget(table_layout), label(std::move(label)), proxy(bound) {}
  void CopyInto(ztval object) override { proxy.CopyInto(object); }
  bool PasteFrom(std::string_view key, ztval value) override { return proxy.PasteFrom(key, value); }
  std::string label;
  Proxy proxy;
};

class CheckboxGadget final : public BoundGadget<BoolProxy> {
 public:
  CheckboxGadget(std::string label, ztval bound) : BoundGadget(true, std::move(label), bound) {}
  void Draw() override;
};

class SeparatorGadget final : public DBGGadget {
 public:
  SeparatorGadget(float alignment, ztval bound) : DBGGadget(false), alignment(alignment), proxy(bound) {}
  void Draw() override;
  float alignment;
  StringProxy proxy;
};

class ColourGadget final : public BoundGadget<ColourProxy> {
 public:
  ColourGadget(std::string label, ztval bound) : BoundGadget(true, std::move(label), bound) {}
  void Draw() override;
};

class DropDownGadget final : public BoundGadget<IntProxy> {
 public:
  struct Selection {
    std::string name;
    int32_t value;
  };
  using Selections = std::shared_ptr<const std::vector<Selection>>;
  DropDownGadget(std::string label, ztval bound, Selections selections)
      : BoundGadget(true, std::move(label), bound), selections(std::move(selections)) {}
  void Draw() override;
  Selections selections;
};

class SliderGadget final : public BoundGadget<FloatProxy> {
 public:
  SliderGadget(std::string label, ztval bound, float minimum, float maximum, float step)
      : BoundGadget(true, std::move(label), bound), minimum(minimum), maximum(maximum), step(step) {}
  void Draw() override;
  float minimum, maximum, step;
};

class SliderIntGadget final : public BoundGadget<IntProxy> {
 public:
  SliderIntGadget(std::string label, ztval bound, int32_t minimum, int32_t maximum, int32_t step)
      : BoundGadget(true, std::move(label), bound), minimum(minimum), maximum(maximum), step(step < 2 ? 1 : step) {}
  void Draw() override;
  int32_t minimum, maximum, step;
};

class TextGadget final : public DBGGadget {
 public:
  explicit TextGadget(ztval bound) : DBGGadget(false), proxy(bound) {}
  void Draw() override;
  StringProxy proxy;
};

class TextInputGadget final : public DBGGadget {
 public:
  TextInputGadget(std::string label, std::unique_ptr<StringProxy> proxy)
      : DBGGadget(true), label(std::move(label)), proxy(std::move(proxy)) {}
  void Draw() override;
  void CopyInto(ztval object) override { proxy->CopyInto(object); }
  bool PasteFrom(std::string_view key, ztval value) override { return proxy->PasteFrom(key, value); }
  std::string label;
  std::unique_ptr<StringProxy> proxy;
};

class WatchGadget final : public DBGGadget {
 public:
  WatchGadget(std::string label, ztval bound) : DBGGadget(true), label(std::move(label)), proxy(bound) {}
  void Draw() override;
  std::string label;
  StringProxy proxy;
};

// What a sprite gadget shows of the frame: the sprite's name and frame text and the image rectangle.
struct SpriteFrameView {
  std::string text;      // "name - frame f/count"
  int32_t frame = 0;
  int32_t texture = -1;  // the page's texture id
  float x = 0, y = 0, crop_width = 0, crop_height = 0, x_offset = 0, y_offset = 0;
};
// Reads the two proxies; nothing when the row is unreadable: a read fails, the sprite is none, it has no
// frames or no entry, or the crop width is 0. A negative image index wraps to a frame of the sprite.
std::optional<SpriteFrameView> ReadSpriteFrame(const SpriteAssetRefProxy& sprite, const IntProxy& image);

class SpriteGadget final : public DBGGadget {
 public:
  SpriteGadget(std::string label, ztval sprite, ztval image, int32_t width, int32_t height)
      : DBGGadget(true), label(std::move(label)), sprite(sprite), image(image), width(width), height(height) {}
  void Draw() override;
  void CopyInto(ztval object) override {
    sprite.CopyInto(object);
    image.CopyInto(object);
  }
  bool PasteFrom(std::string_view key, ztval value) override {
    return sprite.PasteFrom(key, value) || image.PasteFrom(key, value);
  }
  std::string label;
  SpriteAssetRefProxy sprite;
  IntProxy image;
  int32_t width, height;
};

class SpriteButtonGadget final : public DBGGadget {
 public:
  SpriteButtonGadget(ztval callback, ztval sprite, ztval image, int32_t width, int32_t height, int32_t xoffset,
                     int32_t yoffset, uint32_t background, uint32_t tint)
      : DBGGadget(true), action(callback), sprite(sprite), image(image), width(width), height(height),
        xoffset(xoffset), yoffset(yoffset), background(background), tint(tint) {}
  void Draw() override;
  NullAction action;
  SpriteAssetRefProxy sprite;
  IntProxy image;
  int32_t width, height, xoffset, yoffset;
  uint32_t background, tint;
};

// The drop-down specifier: an array names its selections by their display texts (values 0, 1...); a text
// "name:value,name,..." gives each piece without a value the previous value plus one. A value text without
// digits raises "invalid stoi argument", one outside int32 "stoi argument out of range" (script Errors).
DropDownGadget::Selections ParseDropDownSpecifier(ztval specifier);

// ---- The factories behind the gadget builtins; each returns the last gadget it made as a handle, or the
// null handle.
ztval MakeButton(std::string_view label, ztval callback, int32_t width, int32_t height);
ztval MakeSameLine();
ztval MakeCheckboxes(ztval refs, std::optional<std::string_view> label);
ztval MakeSeparators(ztval refs, int32_t align);
ztval MakeColours(ztval refs, std::optional<std::string_view> label);
ztval MakeDropDowns(ztval refs, ztval specifier, std::optional<std::string_view> label);
ztval MakeSliders(ztval refs, float minimum, float maximum, std::optional<std::string_view> label, float step);
ztval MakeIntSliders(ztval refs, int32_t minimum, int32_t maximum, std::optional<std::string_view> label, int32_t step);
ztval MakeTexts(ztval refs);
ztval MakeTextInputs(ztval refs, std::optional<std::string_view> label, std::optional<std::string_view> type);
ztval MakeWatches(ztval refs, std::optional<std::string_view> label);
ztval MakeSprites(ztval sprites, ztval images, std::optional<std::string_view> label, int32_t width, int32_t height);
ztval MakeSpriteButtons(ztval callbacks, ztval sprite, ztval image, int32_t width, int32_t height, int32_t xoffset,
                        int32_t yoffset, uint32_t background, uint32_t tint);

// A gadget or other overlay object as scripts hold it: a pointer word; null gives the null handle.
ztval OverlayHandle(const void* object);
// The object a handle word points at, compared by identity only; null for any other word.
const void* HandleTarget(ztval handle);

}  // namespace zt

// The element structs of script-made flex panels: reading a "layerElements" array into elements (each key
// checked against the ones its kind reads), writing an element back into a struct, and the anchor names.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "objects/events.h"
#include "script/vm.h"
#include "uilayer/flex_panel.h"
#include "uilayer/ui_layer_tree.h"

namespace zt::uilayer {

// ---- Anchor names

namespace {

constexpr std::array<EnumMember, 10> kOriginConstants = {{
    {"TopLeft", 0}, {"TopCentre", 1}, {"TopRight", 2}, {"MiddleLeft", 3}, {"MiddleCentre", 4},
    {"MiddleRight", 5}, {"BottomLeft", 6}, {"BottomCentre", 7}, {"BottomRight", 8}, {"Custom", 9}}};

}  // namespace

std::span<const EnumMember> OriginConstants() { return kOriginConstants; }

int32_t GetEnumFunc(std::span<const EnumMember> constants, ztval value) {
  const std::string_view text = RequireString(value)->view();
  if (const int32_t found = LookupFlexName(constants, value); found >= 0) return found;
  RaiseErrorFormat("Invalid enum constant '%.*s' in flexpanel struct", static_cast<int>(text.size()), text.data());
}

// ---- Reading

namespace {

// The keys of one struct its reader has used; every other own key is an error.
class StructReader {
 public:
  explicit StructReader(QXObjectBase* object) : object_(object) {}

  ztval Required(const char* key) {
    const KeyId id = InternName(key);
    const ztval v = object_->GetOwnValue(id);
    if (Is(v, ValueKind::Unset)) RaiseErrorFormat("Required key '%s' missing in flexpanel struct", key);
    consumed_.push_back(id);
    return v;
  }
  // The key's value when the struct has it (recorded as used), else unset.
  ztval Optional(const char* key) {
    const KeyId id = InternName(key);
    const ztval v = object_->GetOwnValue(id);
    if (!Is(v, ValueKind::Unset)) consumed_.push_back(id);
    return v;
  }
  float Real(const char* key, float fallback) {
    const ztval v = Optional(key);
    return Is(v, ValueKind::Unset) ? fallback : static_cast<float>(ValueToReal(v));
  }
  int32_t Int(const char* key, int32_t fallback) {
    const ztval v = Optional(key);
    return Is(v, ValueKind::Unset) ? fallback : ValueToInt32(v);
  }
  bool Bool(const char* key, bool fallback) {
    const ztval v = Optional(key);
    return Is(v, ValueKind::Unset) ? fallback : ValueToBool(v);
  }
  void Accept(const char* key) { consumed_.push_back(InternName(key)); }

  // Raises the error of the first own key, in slot order, that no read used.
  void CheckAllConsumed() const {
    for (KeyId key : object_->GetShapeKeys()) {
      if (std::find(consumed_.begin(), consumed_.end(), key) == consumed_.end()) {
        RaiseErrorFormat("Unknown property '%s' in flexpanel element data", GetNameText(key));
      }
    }
  }

 private:
  QXObjectBase* object_;
  std::vector<KeyId> consumed_;
};

void ReadFlexElementProperties(StructReader& r, UILayerElement& e) {
  e.flex.visible = r.Bool("flexVisible", true);
  const ztval anchor = r.Optional("flexAnchor");
  e.flex.anchor = Is(anchor, ValueKind::Unset) ? 0 : GetEnumFunc(OriginConstants(), anchor);
  e.flex.stretchWidth = r.Bool("flexStretchWidth", false);
  e.flex.stretchHeight = r.Bool("flexStretchHeight", false);
  e.flex.tileH = r.Bool("flexTileHorizontal", false);
  e.flex.tileV = r.Bool("flexTileVertical", false);
  e.flex.keepAspect = r.Bool("flexStretchKeepAspect", false);
  e.creation_order = e.element_order = r.Int("elementOrder", 0);
}

std::unique_ptr<UILayerElement> ReadInstanceElementData(StructReader& r) {
  auto e = std::make_unique<UILayerInstance>();
  ReadFlexElementProperties(r, *e);
  e->object_index = r.Int("instanceObjectIndex", -1);
  if (QXObjectBase* source = ValueAsObject(r.Optional("instanceVariables"))) {
    QXObjectBase* copy = NewPlainObject();
    ScopedValueRoot keep(MakeObjectValue(copy));
    copy->CopyPropertiesFrom(source);
    AddValueRoot(MakeObjectValue(copy));
    e->variables = copy;
  }
  e->node.x_offset = r.Real("instanceOffsetX", 0);
  e->node.y_offset = r.Real("instanceOffsetY", 0);
  e->node.xscale = r.Real("instanceScaleX", 1);
  e->node.yscale = r.Real("instanceScaleY", 1);
  e->image_speed = r.Real("instanceImageSpeed", 1);
  e->image_index = r.Real("instanceImageIndex", 1);
  e->colour = r.Int("instanceColour", 0);
  e->angle = r.Real("instanceAngle", 0);
  r.Accept("elementId");
  r.Accept("instanceId");
  return e;
}

// Sequence and sprite graphics share their fields; the prefix names the kind's keys.
template <class Graphic>
std::unique_ptr<UILayerElement> ReadGraphicElementData(StructReader& r, std::string_view prefix) {
  auto e = std::make_unique<Graphic>();
  const bool sprite = prefix == "sprite";
  std::string text;
  auto key = [&](std::string_view suffix) {
    text.assign(prefix).append(suffix);
    return text.c_str();
  };
  ReadFlexElementProperties(r, *e);
  e->resource_index = ValueToInt32(r.Required(key("Index")));
  e->node.x_offset = r.Real(key("OffsetX"), 0);
  e->node.y_offset = r.Real(key("OffsetY"), 0);
  e->node.xscale = r.Real(key("ScaleX"), 1);
  e->node.yscale = r.Real(key("ScaleY"), 1);
  e->colour = r.Int(key("Colour"), sprite ? -1 : 0);
  e->image_speed = r.Real(key("ImageSpeed"), 1);
  e->speed_type = static_cast<ImageSpeedType>(r.Int(key("SpeedType"), 0));
  e->head_position = r.Real(key(sprite ? "ImageIndex" : "HeadPosition"), 0);
  e->angle = r.Real(key("Angle"), 0);
  r.Accept("elementId");
  return e;
}

std::unique_ptr<UILayerElement> ReadTextElementData(StructReader& r) {
  auto e = std::make_unique<UILayerTextItem>();
  ReadFlexElementProperties(r, *e);
  e->font_index = ValueToInt32(r.Required("textFontIndex"));
  e->node.x_offset = r.Real("textOffsetX", 0);
  e->node.y_offset = r.Real("textOffsetY", 0);
  e->node.xscale = r.Real("textScaleX", 1);
  e->node.yscale = r.Real("textScaleY", 1);
  e->angle = r.Real("textAngle", 0);
  e->colour = r.Int("textColour", 0);
  e->xorigin = r.Real("textOriginX", 0);
  e->yorigin = r.Real("textOriginY", 0);
  e->origin = r.Int("textOrigin", 0);
  e->text = ValueToString(r.Required("textText"))->text();
  e->alignment = r.Int("textAlignment", 0);
  e->char_spacing = r.Real("textCharacterSpacing", 0);
  e->line_spacing = r.Real("textLineSpacing", 0);
  e->paragraph_spacing = r.Real("textParagraphSpacing", 0);
  e->frame_width = r.Real("textFrameWidth", 0);
  e->frame_height = r.Real("textFrameHeight", 0);
  e->wrap = r.Bool("textWrap", false);
  e->wrap_mode = r.Int("textWrapMode", 0) != 0;
  r.Accept("elementId");
  return e;
}

}  // namespace

std::unique_ptr<UILayerElement> ReadElementStruct(ztval item) {
  QXObjectBase* object = ValueAsObject(item);
  if (object == nullptr) RaiseError("flexpanel element data must be a struct");
  StructReader reader(object);
  const std::string type(ValueToString(reader.Required("type"))->view());
  std::unique_ptr<UILayerElement> element;
  if (type == "Text") {
    element = ReadTextElementData(reader);
  } else if (type == "Sprite") {
    element = ReadGraphicElementData<UILayerSpriteGraphic>(reader, "sprite");
  } else if (type == "Instance") {
    element = ReadInstanceElementData(reader);
  } else if (type == "Sequence") {
    element = ReadGraphicElementData<UILayerSequenceGraphic>(reader, "sequence");
  } else {
    RaiseErrorFormat("Unknown layer element type '%s' in flexpanel element data", type.c_str());
  }
  reader.CheckAllConsumed();
  return element;
}

std::vector<std::unique_ptr<UILayerElement>> ReadElementArray(std::span<const ztval> items) {
  std::vector<std::unique_ptr<UILayerElement>> elements;
  for (ztval item : items) elements.push_back(ReadElementStruct(item));
  return elements;
}

// ---- Writing

namespace {

// A new plain struct, rooted while it is filled.
class StructWriter {
 public:
  StructWriter() : object_(NewPlainObject()), root_(MakeObjectValue(object_)) {}
  void Value(const char* key, ztval v) { object_->SetOwnValue(InternName(key), v); }
  void Real(const char* key, double v) { Value(key, MakeRealValue(v)); }
  void Bool(const char* key, bool v) { Value(key, MakeBoolValue(v)); }
  void Text(const char* key, std::string_view text) {
    Value(key, MakeStringValueFromView(text.data(), text.size()));
  }
  QXObjectBase* object() const { return object_; }

 private:
  QXObjectBase* object_;
  ScopedValueRoot root_;
};

void WriteFlexElementProperties(const ElementFlex& flex, StructWriter& w) {
  w.Bool("flexVisible", flex.visible);
  const auto& names = kOriginConstants;
  const auto* entry = std::find_if(names.begin(), names.end(), [&](const EnumMember& c) {
    return c.value == flex.anchor;
  });
  // Anchors come from the name table or an archive, whose value the reader does not check: damaged data is
  // refused with a script error rather than ending the program.
  if (entry == names.end()) RaiseError("Unrecognised constant value");
  w.Text("flexAnchor", entry->name);
  w.Bool("flexStretchWidth", flex.stretchWidth);
  w.Bool("flexStretchHeight", flex.stretchHeight);
  w.Bool("flexTileHorizontal", flex.tileH);
  w.Bool("flexTileVertical", flex.tileV);
  w.Bool("flexStretchKeepAspect", flex.keepAspect);
}

template <class Graphic>
QXObjectBase* GraphicToStruct(const Graphic& e, const char* type, std::string_view prefix, bool sprite) {
  StructWriter w;
  std::string key;
  auto k = [&](std::string_view suffix) {
    key.assign(prefix).append(suffix);
    return key.c_str();
  };
  w.Text("type", type);
  if (!sprite) w.Real("elementId", e.room_element_id);
  WriteFlexElementProperties(e.flex, w);
  w.Real("elementOrder", e.element_order);
  w.Real(k("Index"), e.resource_index);
  w.Real(k("OffsetX"), e.node.x_offset);
  w.Real(k("OffsetY"), e.node.y_offset);
  w.Real(k("ScaleX"), e.node.xscale);
  w.Real(k("ScaleY"), e.node.yscale);
  w.Real(k("Colour"), e.colour);
  w.Real(k("ImageSpeed"), e.image_speed);
  w.Real(k("SpeedType"), static_cast<int32_t>(e.speed_type));
  w.Real(k(sprite ? "ImageIndex" : "HeadPosition"), e.head_position);
  w.Real(k("Angle"), e.angle);
  if (sprite) w.Real("elementId", e.room_element_id);
  return w.object();
}

}  // namespace

QXObjectBase* UILayerInstance::to_struct() const {
  StructWriter w;
  w.Text("type", "Instance");
  WriteFlexElementProperties(flex, w);
  w.Real("elementOrder", element_order);
  w.Real("instanceObjectIndex", object_index);
  QXObjectBase* vars = NewPlainObject();
  w.Value("instanceVariables", MakeObjectValue(vars));
  if (variables != nullptr) {
    vars->CopyPropertiesFrom(variables);
  } else if (CScriptRef* code = LookupScript(pre_create_code).function) {
    JS_CallObject(vars, code, 0, nullptr);
  }
  w.Real("instanceOffsetX", node.x_offset);
  w.Real("instanceOffsetY", node.y_offset);
  w.Real("instanceScaleX", node.xscale);
  w.Real("instanceScaleY", node.yscale);
  w.Real("instanceImageSpeed", image_speed);
  w.Real("instanceImageIndex", image_index);
  w.Real("instanceColour", colour);
  w.Real("instanceAngle", angle);
  w.Real("instanceId", created_instance_id);
  w.Real("elementId", room_element_id);
  return w.object();
}

QXObjectBase* UILayerSequenceGraphic::to_struct() const { return GraphicToStruct(*this, "Sequence", "sequence", false); }
QXObjectBase* UILayerSpriteGraphic::to_struct() const { return GraphicToStruct(*this, "Sprite", "sprite", true); }

QXObjectBase* UILayerTextItem::to_struct() const {
  StructWriter w;
  w.Text("type", "Text");
  w.Real("elementId", room_element_id);
  w.Real("elementOrder", element_order);
  WriteFlexElementProperties(flex, w);
  w.Real("textFontIndex", font_index);
  w.Real("textOffsetX", node.x_offset);
  w.Real("textOffsetY", node.y_offset);
  w.Real("textScaleX", node.xscale);
  w.Real("textScaleY", node.yscale);
  w.Real("textAngle", angle);
  w.Real("textColour", colour);
  w.Real("textOriginX", xorigin);
  w.Real("textOriginY", yorigin);
  w.Real("textOrigin", origin);
  w.Text("textText", text);
  w.Real("textAlignment", alignment);
  w.Real("textCharacterSpacing", char_spacing);
  w.Real("textLineSpacing", line_spacing);
  w.Real("textParagraphSpacing", paragraph_spacing);
  w.Real("textFrameWidth", frame_width);
  w.Real("textFrameHeight", frame_height);
  w.Bool("textWrap", wrap);
  w.Bool("textWrapMode", wrap_mode);
  return w.object();
}

ztval UILayerContainer::elements_to_array() const {
  ZTLArray* array = NewZTLArray(0);
  const ztval value = array->ToValue();
  ScopedValueRoot keep(value);
  for (size_t i = 0; i < elements.size(); ++i) array->SetElementGrow(i, MakeObjectValue(elements[i]->to_struct()));
  return value;
}

// ---- Containers of script nodes

UILayerContainer::UILayerContainer(YGNodeRef adopted, std::vector<std::unique_ptr<UILayerElement>> own_elements)
    : elements(std::move(own_elements)), node(adopted) {
  if (FlexNodeContext* context = GetFlexNodeContext(node)) context->owner = this;
}

UILayerFlexPanel::UILayerFlexPanel(YGNodeRef adopted, std::vector<std::unique_ptr<UILayerElement>> own_elements,
                                   bool clip_content)
    : UILayerContainer(adopted, std::move(own_elements)) {
  clip = clip_content;
}

}  // namespace zt::uilayer

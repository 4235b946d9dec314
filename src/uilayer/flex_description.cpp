// Node descriptions: the style keys a struct (or its JSON text) may hold and how each reaches Yoga, the
// value name tables, and the struct that describes a node tree back.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "core/arrays.h"
#include "core/accessors.h"
#include "core/conversions.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "ecmascript/ecmascript.h"
#include "script/vm.h"
#include "stdlib/json.h"
#include "uilayer/flex_panel.h"
#include "uilayer/uilayer_world.h"

namespace zt::uilayer {
namespace {

// ---- Style keys

constexpr std::string_view kStyleKeys[] = {
    "alignContent", "alignItems", "alignSelf", "aspectRatio", "display", "flex", "flexGrow", "flexBasis",
    "flexShrink", "flexDirection", "flexWrap", "gapColumn", "gapRow", "rowGap", "gap", "justifyContent",
    "direction", "marginLeft", "marginRight", "marginTop", "marginBottom", "marginStart", "marginEnd",
    "marginHorizontal", "marginVertical", "margin", "marginInline", "paddingLeft", "paddingRight", "paddingTop",
    "paddingBottom", "paddingStart", "paddingEnd", "paddingHorizontal", "paddingVertical", "padding",
    "borderLeft", "borderRight", "borderTop", "borderBottom", "borderStart", "borderEnd", "borderHorizontal",
    "borderVertical", "border", "borderWidth", "left", "right", "top", "bottom", "start", "end", "horizontal",
    "vertical", "position", "positionType", "minWidth", "maxWidth", "minHeight", "maxHeight", "width", "height",
    "nodes", "name", "data", "hadOverflow", "value", "unit", "layerElements", "clipContent"};
static_assert(std::size(kStyleKeys) == 70);

consteval int32_t K(std::string_view name) {
  for (size_t i = 0; i < std::size(kStyleKeys); ++i) {
    if (kStyleKeys[i] == name) return static_cast<int32_t>(i);
  }
  throw "not a style key";
}

// ---- Value name tables

constexpr EnumMember kAlign[] = {{"auto", 0},          {"stretch", 4},       {"center", 2},
                                   {"flex-start", 1},    {"flex-end", 3},      {"space-between", 6},
                                   {"space-around", 7},  {"space-evenly", 8},  {"initial", 4}};
constexpr EnumMember kWrap[] = {{"initial", 0}, {"no-wrap", 0}, {"wrap", 1}, {"wrap-reverse", 2}};
constexpr EnumMember kDisplay[] = {{"flex", 0}, {"none", 1}};
constexpr EnumMember kFlexDirection[] = {{"row", 2}, {"row-reverse", 3}, {"column", 0}, {"column-reverse", 1}};
constexpr EnumMember kJustify[] = {{"flex-start", 0},    {"flex-end", 2},     {"center", 1},
                                     {"space-between", 3}, {"space-around", 4}, {"space-evenly", 5}};
constexpr EnumMember kDirection[] = {{"ltr", 1}, {"rtl", 2}, {"inherit", 0}};

// The place of a key's text in the style key list, or -1. Looked up by text: key ids belong to the VM's name
// table, which may be made again while this subsystem's state lives on.
constexpr auto kStyleKeysByText = [] {
  std::array<std::pair<std::string_view, int32_t>, std::size(kStyleKeys)> sorted{};
  for (size_t i = 0; i < sorted.size(); ++i) sorted[i] = {kStyleKeys[i], static_cast<int32_t>(i)};
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}();

int32_t StyleKeyIndex(std::string_view text) {
  const auto found = std::lower_bound(kStyleKeysByText.begin(), kStyleKeysByText.end(), text,
                                      [](const auto& entry, std::string_view t) { return entry.first < t; });
  return found != kStyleKeysByText.end() && found->first == text ? found->second : -1;
}

// The text of the first entry with the value; "" when none has it.
std::string_view NameOf(std::span<const EnumMember> table, int32_t value) {
  for (const EnumMember& entry : table) {
    if (entry.value == value) return entry.name;
  }
  return {};
}

// ---- Lengths

using EdgeSetter = void (*)(YGNodeRef, YGEdge, float);

// The leading number of a text as strtod reads it, and whether "%" follows it.
float LeadingNumber(ztval value, bool* percent) {
  const std::string text(ValueToString(value)->view());
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  *percent = end != nullptr && *end == '%';
  return static_cast<float>(number);
}

void ParseFlexEdgeLength(YGNodeRef node, ztval value, YGEdge edge, EdgeSetter points, EdgeSetter percent) {
  if (Is(value, ValueKind::String)) {
    bool is_percent = false;
    const float number = ForYoga(LeadingNumber(value, &is_percent));
    (is_percent ? percent : points)(node, edge, number);
    return;
  }
  points(node, edge, ForYoga(ValueToFloat(value)));
}

float Number(ztval value) { return ForYoga(ValueToFloat(value)); }

// The elements of an array value, unset ones left out; nothing for any other value.
bool ArrayItems(ztval value, std::vector<ztval>* items) {
  QXArray* array = ValueAsArray(value);
  if (array == nullptr) return false;
  const uint64_t length = array->length();
  for (uint64_t i = 0; i < length; ++i) {
    const std::optional<ztval> item = array->TryGetElement(i);
    if (item.has_value() && !Is(*item, ValueKind::Unset)) items->push_back(*item);
  }
  return true;
}

// Applies one key; false for a key that is no style key.
bool ApplyStyleKey(YGNodeRef node, int32_t key, ztval v) {
  auto align = [&](void (*set)(YGNodeRef, YGAlign)) {
    if (const int32_t a = LookupFlexName(kAlign, v); a >= 0) set(node, static_cast<YGAlign>(a));
  };
  auto margin = [&](YGEdge edge) {
    ParseFlexEdgeLength(node, v, edge, YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent);
  };
  auto padding = [&](YGEdge edge) {
    ParseFlexEdgeLength(node, v, edge, YGNodeStyleSetPadding, YGNodeStyleSetPaddingPercent);
  };
  auto position = [&](YGEdge edge) {
    ParseFlexEdgeLength(node, v, edge, YGNodeStyleSetPosition, YGNodeStyleSetPositionPercent);
  };
  auto edge_of = [](int32_t first, int32_t k) { return static_cast<YGEdge>(k - first); };
  switch (key) {
    case K("alignContent"): align(YGNodeStyleSetAlignContent); return true;
    case K("alignItems"): align(YGNodeStyleSetAlignItems); return true;
    case K("alignSelf"): align(YGNodeStyleSetAlignSelf); return true;
    case K("aspectRatio"): YGNodeStyleSetAspectRatio(node, Number(v)); return true;
    case K("display"):
      if (const int32_t d = LookupFlexName(kDisplay, v); d >= 0) YGNodeStyleSetDisplay(node, static_cast<YGDisplay>(d));
      return true;
    case K("flex"): YGNodeStyleSetFlex(node, Number(v)); return true;
    case K("flexGrow"): YGNodeStyleSetFlexGrow(node, Number(v)); return true;
    case K("flexShrink"): YGNodeStyleSetFlexShrink(node, Number(v)); return true;
    case K("flexBasis"):
      ParseFlexLength(node, v, YGNodeStyleSetFlexBasis, YGNodeStyleSetFlexBasisPercent, YGNodeStyleSetFlexBasisAuto);
      return true;
    case K("flexDirection"):
      if (const int32_t d = LookupFlexName(kFlexDirection, v); d >= 0) {
        YGNodeStyleSetFlexDirection(node, static_cast<YGFlexDirection>(d));
      }
      return true;
    case K("flexWrap"):
      if (const int32_t w = LookupFlexName(kWrap, v); w >= 0) YGNodeStyleSetFlexWrap(node, static_cast<YGWrap>(w));
      return true;
    case K("gapColumn"): YGNodeStyleSetGap(node, YGGutterColumn, Number(v)); return true;
    case K("gapRow"):
    case K("rowGap"): YGNodeStyleSetGap(node, YGGutterRow, Number(v)); return true;
    case K("gap"): YGNodeStyleSetGap(node, YGGutterAll, Number(v)); return true;
    case K("justifyContent"):
      if (const int32_t j = LookupFlexName(kJustify, v); j >= 0) {
        YGNodeStyleSetJustifyContent(node, static_cast<YGJustify>(j));
      }
      return true;
    case K("direction"):
      if (const int32_t d = LookupFlexName(kDirection, v); d >= 0) {
        YGNodeStyleSetDirection(node, static_cast<YGDirection>(d));
      }
      return true;
    // Edge keys of one family are listed left, right, top, bottom, start, end, horizontal, vertical, all;
    // Yoga numbers them left 0, top 1, right 2, bottom 3, then in list order.
    case K("marginLeft"): margin(YGEdgeLeft); return true;
    case K("marginRight"): margin(YGEdgeRight); return true;
    case K("marginTop"): margin(YGEdgeTop); return true;
    case K("marginBottom"): margin(YGEdgeBottom); return true;
    case K("marginStart"): margin(YGEdgeStart); return true;
    case K("marginEnd"): margin(YGEdgeEnd); return true;
    case K("marginHorizontal"): margin(YGEdgeHorizontal); return true;
    case K("marginVertical"): margin(YGEdgeVertical); return true;
    case K("margin"): margin(YGEdgeAll); return true;
    case K("marginInline"): margin(YGEdgeLeft); margin(YGEdgeRight); return true;
    case K("paddingLeft"): padding(YGEdgeLeft); return true;
    case K("paddingRight"): padding(YGEdgeRight); return true;
    case K("paddingTop"): padding(YGEdgeTop); return true;
    case K("paddingBottom"): padding(YGEdgeBottom); return true;
    case K("paddingStart"): padding(YGEdgeStart); return true;
    case K("paddingEnd"): padding(YGEdgeEnd); return true;
    case K("paddingHorizontal"): padding(YGEdgeHorizontal); return true;
    case K("paddingVertical"): padding(YGEdgeVertical); return true;
    case K("padding"): padding(YGEdgeAll); return true;
    case K("borderLeft"): YGNodeStyleSetBorder(node, YGEdgeLeft, Number(v)); return true;
    case K("borderRight"): YGNodeStyleSetBorder(node, YGEdgeRight, Number(v)); return true;
    case K("borderTop"): YGNodeStyleSetBorder(node, YGEdgeTop, Number(v)); return true;
    case K("borderBottom"): YGNodeStyleSetBorder(node, YGEdgeBottom, Number(v)); return true;
    case K("borderStart"):
    case K("borderEnd"):
    case K("borderHorizontal"):
    case K("borderVertical"):
      YGNodeStyleSetBorder(node, edge_of(K("borderStart") - YGEdgeStart, key), Number(v));
      return true;
    case K("border"):
    case K("borderWidth"): YGNodeStyleSetBorder(node, YGEdgeAll, Number(v)); return true;
    case K("left"): position(YGEdgeLeft); return true;
    case K("right"): position(YGEdgeRight); return true;
    case K("top"): position(YGEdgeTop); return true;
    case K("bottom"): position(YGEdgeBottom); return true;
    case K("start"):
    case K("end"):
    case K("horizontal"):
    case K("vertical"): position(edge_of(K("start") - YGEdgeStart, key)); return true;
    case K("position"):
    case K("positionType"):
      if (const int32_t p = LookupFlexName(kFlexPositionTypes, v); p >= 0) {
        YGNodeStyleSetPositionType(node, static_cast<YGPositionType>(p));
      }
      return true;
    case K("minWidth"): ParseFlexLength(node, v, YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr); return true;
    case K("maxWidth"): ParseFlexLength(node, v, YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr); return true;
    case K("minHeight"): ParseFlexLength(node, v, YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr); return true;
    case K("maxHeight"): ParseFlexLength(node, v, YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr); return true;
    case K("width"):
      ParseFlexLength(node, v, YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto);
      return true;
    case K("height"):
      ParseFlexLength(node, v, YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto);
      return true;
    case K("name"): SetFlexNodeName(node, ValueToString(v)->view()); return true;
    case K("data"): SetFlexNodeData(GetFlexNodeContext(node), ValueAsObject(v)); return true;
    default: return false;
  }
}

// ---- The struct of a node

// Edges in the order a struct lists them: left, right, bottom, top, start, end, horizontal, vertical, all.
constexpr YGEdge kStructEdges[] = {YGEdgeLeft,  YGEdgeRight, YGEdgeBottom,     YGEdgeTop,     YGEdgeStart,
                                   YGEdgeEnd,   YGEdgeHorizontal, YGEdgeVertical, YGEdgeAll};
constexpr const char* kMarginKeys[] = {"marginLeft", "marginRight", "marginBottom", "marginTop", "marginStart",
                                       "marginEnd", "marginHorizontal", "marginVertical", "margin"};
constexpr const char* kPaddingKeys[] = {"paddingLeft", "paddingRight", "paddingBottom", "paddingTop", "paddingStart",
                                        "paddingEnd", "paddingHorizontal", "paddingVertical", "padding"};
constexpr const char* kPositionKeys[] = {"left", "right", "bottom", "top", "start", "end", "horizontal",
                                         "vertical", "position"};
constexpr const char* kBorderKeys[] = {"borderLeft", "borderRight", "borderBottom", "borderTop", "borderStart",
                                       "borderEnd", "borderHorizontal", "borderVertical", "border"};

class StructBuilder {
 public:
  StructBuilder() : object_(NewPlainObject()), root_(MakeObjectValue(object_)) {}
  void Value(const char* key, ztval v) { object_->SetOwnValue(InternName(key), v); }
  void Name(const char* key, std::span<const EnumMember> table, int32_t value) {
    const std::string_view text = NameOf(table, value);
    Value(key, MakeStringValueFromView(text.data(), text.size()));
  }
  void RealUnlessUndefined(const char* key, float v) {
    if (!std::isnan(v)) Value(key, MakeRealValue(v));
  }
  void LengthUnlessUndefined(const char* key, YGValue v) {
    if (!std::isnan(v.value)) Value(key, WriteFlexValue(v));
  }
  QXObjectBase* object() const { return object_; }

 private:
  QXObjectBase* object_;
  ScopedValueRoot root_;
};

}  // namespace

int32_t LookupFlexName(std::span<const EnumMember> table, ztval value) {
  if (!Is(value, ValueKind::String)) return -1;
  const std::string_view text = ValueToString(value)->view();
  for (const EnumMember& entry : table) {
    if (text == entry.name) return static_cast<int32_t>(entry.value);
  }
  return -1;
}

void InternFlexStyleKeys() {
  UILayerWorld& world = GetUILayerWorld();
  if (!world.style_keys.empty()) return;
  for (std::string_view name : kStyleKeys) world.style_keys.push_back(InternName(name));
}

void ParseFlexLength(YGNodeRef node, ztval value, FlexSetter points, FlexSetter percent, FlexAutoSetter automatic) {
  if (Is(value, ValueKind::String)) {
    if (automatic != nullptr && ValueToString(value)->view().starts_with("auto")) {
      automatic(node);
      return;
    }
    bool is_percent = false;
    const float number = ForYoga(LeadingNumber(value, &is_percent));
    (is_percent ? percent : points)(node, number);
    return;
  }
  points(node, ForYoga(ValueToFloat(value)));
}

namespace {

bool ApplyDescriptionAt(YGNodeRef node, ztval description, std::string* message, size_t depth);
QXObjectBase* StructAt(YGNodeRef node, size_t depth);

}  // namespace

bool ApplyFlexDescription(YGNodeRef node, ztval description, std::string* message) {
  return ApplyDescriptionAt(node, description, message, 0);
}

QXObjectBase* FlexNodeToStruct(YGNodeRef node) { return StructAt(node, 0); }

namespace {

// Descriptions and trees nested past kMaxValueNesting levels end with the stack-overflow RangeError.
bool ApplyDescriptionAt(YGNodeRef node, ztval description, std::string* message, size_t depth) {
  if (depth > kMaxValueNesting) RaiseStackOverflow();
  bool ok = true;
  std::vector<ztval> children;
  std::vector<ztval> layer_elements;
  bool has_elements = false, clip_content = false;
  std::optional<ScopedValueRoot> keep_elements, keep_children;
  if (QXObjectBase* object = ValueAsObject(description)) {
    PropertyEnumerator walk(object, true, PropertyEnumerator::Filter::Strings, nullptr);
    while (std::optional<KeyId> key = walk.Next()) {
      const ztval value = object->Get(*key);
      const int32_t index = StyleKeyIndex(GetNameText(*key));
      if (index == K("layerElements")) {
        std::vector<ztval> items;
        if (ArrayItems(value, &items)) {
          keep_elements.emplace(value);
          layer_elements = std::move(items);
          has_elements = true;
        }
      } else if (index == K("nodes")) {
        std::vector<ztval> items;
        if (ArrayItems(value, &items)) {
          keep_children.emplace(value);
          children = std::move(items);
        }
      } else if (index == K("clipContent")) {
        clip_content = ValueToBool(value);
      } else if (index < 0 || !ApplyStyleKey(node, index, value)) {
        *message = "unknown flexpanel style key ";
        message->append(GetNameText(*key));
        ok = false;
      }
    }
  }
  if (has_elements || clip_content) {
    new UILayerFlexPanel(node, ReadElementArray(layer_elements), clip_content);
  }
  for (size_t i = 0; i < children.size(); ++i) {
    YGNodeRef child = CreateFlexNode(nullptr);
    if (child == nullptr) continue;
    YGNodeInsertChild(node, child, i);
    if (!ApplyDescriptionAt(child, children[i], message, depth + 1)) ok = false;
  }
  return ok;
}

}  // namespace

FlexNodeContext* CreateFlexNodeFromValue(bool present, ztval description) {
  InternFlexStyleKeys();
  YGNodeRef node = CreateFlexNode(nullptr);
  if (node == nullptr) RaiseError("flexpanel node could not be made");
  FlexNodeContext* context = GetFlexNodeContext(node);
  // Until the description has been applied whole, the nodes it made are freed on any way out.
  struct FreeOnFailure {
    FlexNodeContext* context;
    ~FreeOnFailure() {
      if (context != nullptr) FreeFlexNodeAndOwner(context, true);
    }
  } guard{context};
  if (present && !Is(description, ValueKind::Undefined)) {
    ztval value = description;
    if (Is(description, ValueKind::String)) {
      bool parsed = false;
      value = ParseJsonText(ValueToString(description), JsonToValue, nullptr, &parsed);
      if (ValueAsObject(value) == nullptr) RaiseError("Not a valid JSON object");
    } else if (!Is(description, ValueKind::Object)) {
      RaiseError("Invalid flexpanel node data");
    }
    ScopedValueRoot keep(value);
    std::string message;
    if (!ApplyFlexDescription(node, value, &message)) RaiseError(message);
  }
  guard.context = nullptr;
  return context;
}

ztval WriteFlexValue(YGValue value) {
  if (std::isnan(value.value) || value.unit == YGUnitAuto || value.unit == YGUnitUndefined) return kUndefinedValue;
  if (value.unit == YGUnitPoint) return MakeRealValue(value.value);
  char text[64];
  char* end = text;
  if (value.value == std::trunc(value.value) && std::fabs(value.value) < 9e18f) {
    end = std::to_chars(text, text + sizeof text, static_cast<int64_t>(value.value)).ptr;
  } else {
    end = std::to_chars(text, text + sizeof text, value.value).ptr;
  }
  *end++ = '%';
  return MakeStringValueFromView(text, static_cast<size_t>(end - text));
}

namespace {

QXObjectBase* StructAt(YGNodeRef node, size_t depth) {
  if (depth > kMaxValueNesting) RaiseStackOverflow();
  StructBuilder s;
  const FlexNodeContext* context = GetFlexNodeContext(node);
  if (context != nullptr && context->named) {
    s.Value("name", MakeStringValueFromView(context->name.data(), context->name.size()));
  }
  if (context != nullptr && context->data != nullptr) s.Value("data", MakeObjectValue(context->data));
  if (const YGAlign a = YGNodeStyleGetAlignContent(node); a != YGAlignFlexStart) s.Name("alignContent", kAlign, a);
  if (const YGAlign a = YGNodeStyleGetAlignItems(node); a != YGAlignStretch) s.Name("alignItems", kAlign, a);
  if (const YGAlign a = YGNodeStyleGetAlignSelf(node); a != YGAlignAuto) s.Name("alignSelf", kAlign, a);
  s.RealUnlessUndefined("aspectRatio", YGNodeStyleGetAspectRatio(node));
  if (const YGDisplay d = YGNodeStyleGetDisplay(node); d != YGDisplayFlex) s.Name("display", kDisplay, d);
  s.RealUnlessUndefined("flex", YGNodeStyleGetFlex(node));
  if (const float g = YGNodeStyleGetFlexGrow(node); g != 0) s.Value("flexGrow", MakeRealValue(g));
  if (const float k = YGNodeStyleGetFlexShrink(node); k != 0) s.Value("flexShrink", MakeRealValue(k));
  s.LengthUnlessUndefined("flexBasis", YGNodeStyleGetFlexBasis(node));
  if (const YGFlexDirection d = YGNodeStyleGetFlexDirection(node); d != YGFlexDirectionColumn) {
    s.Name("flexDirection", kFlexDirection, d);
  }
  if (const YGWrap w = YGNodeStyleGetFlexWrap(node); w != YGWrapNoWrap) s.Name("flexWrap", kWrap, w);
  s.RealUnlessUndefined("gapColumn", YGNodeStyleGetGap(node, YGGutterColumn));
  s.RealUnlessUndefined("gapRow", YGNodeStyleGetGap(node, YGGutterRow));
  s.RealUnlessUndefined("gap", YGNodeStyleGetGap(node, YGGutterAll));
  if (const YGJustify j = YGNodeStyleGetJustifyContent(node); j != YGJustifyFlexStart) {
    s.Name("justifyContent", kJustify, j);
  }
  if (const YGDirection d = YGNodeStyleGetDirection(node); d != YGDirectionInherit) s.Name("direction", kDirection, d);
  for (size_t i = 0; i < std::size(kStructEdges); ++i) {
    s.LengthUnlessUndefined(kMarginKeys[i], YGNodeStyleGetMargin(node, kStructEdges[i]));
  }
  for (size_t i = 0; i < std::size(kStructEdges); ++i) {
    s.LengthUnlessUndefined(kPaddingKeys[i], YGNodeStyleGetPadding(node, kStructEdges[i]));
  }
  for (size_t i = 0; i < std::size(kStructEdges); ++i) {
    s.LengthUnlessUndefined(kPositionKeys[i], YGNodeStyleGetPosition(node, kStructEdges[i]));
  }
  for (size_t i = 0; i < std::size(kStructEdges); ++i) {
    s.RealUnlessUndefined(kBorderKeys[i], YGNodeStyleGetBorder(node, kStructEdges[i]));
  }
  if (const YGPositionType p = YGNodeStyleGetPositionType(node); p != YGPositionTypeRelative) {
    s.Name("positionType", kFlexPositionTypes, p);
  }
  s.LengthUnlessUndefined("minWidth", YGNodeStyleGetMinWidth(node));
  s.LengthUnlessUndefined("maxWidth", YGNodeStyleGetMaxWidth(node));
  s.LengthUnlessUndefined("minHeight", YGNodeStyleGetMinHeight(node));
  s.LengthUnlessUndefined("maxHeight", YGNodeStyleGetMaxHeight(node));
  s.LengthUnlessUndefined("width", YGNodeStyleGetWidth(node));
  s.LengthUnlessUndefined("height", YGNodeStyleGetHeight(node));
  if (const size_t count = YGNodeGetChildCount(node); count > 0) {
    ZTLArray* nodes = NewZTLArray(0);
    s.Value("nodes", nodes->ToValue());
    for (size_t i = 0; i < count; ++i) {
      nodes->SetElementGrow(i, MakeObjectValue(StructAt(YGNodeGetChild(node, i), depth + 1)));
    }
  }
  if (context != nullptr && context->owner != nullptr) {
    s.Value("layerElements", context->owner->elements_to_array());
    s.Value("clipContent", MakeBoolValue(context->owner->clip));
  }
  return s.object();
}

}  // namespace

void MarkMeasuredNodesDirty(YGNodeRef node) {
  if (YGNodeGetOwner(node) != nullptr && FlexNodeHasMeasureFunction(node) && YGNodeHasMeasureFunc(node)) {
    YGNodeMarkDirty(node);
  }
  const size_t count = YGNodeGetChildCount(node);
  for (size_t i = 0; i < count; ++i) MarkMeasuredNodesDirty(YGNodeGetChild(node, i));
}

}  // namespace zt::uilayer

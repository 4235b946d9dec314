// Containers and flex layout: how container properties and a panel's own style reach Yoga, the measure of a
// leaf panel from its elements, and the walk that turns Yoga's boxes into element positions.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log.h"
#include "gfx/surfaces.h"
#include "rooms/layer.h"
#include "uilayer/ui_layer_tree.h"
#include "uilayer/uilayer_world.h"

namespace zt::uilayer {
namespace {

// Yoga takes its enumerations as they come; a value outside an enumeration's range (damaged data) is not
// given to it.
constexpr int32_t kAlignCount = 9, kFlexDirectionCount = 4, kWrapCount = 3, kJustifyCount = 6,
                  kDirectionCount = 3, kPositionTypeCount = 3;
// The count is one past the last accepted value: with 9 alignments, 0 to 8 pass, while 9 and -1
// fail.
bool InRange(int32_t value, int32_t count) { return value >= 0 && value < count; }

using EdgeSetter = void (*)(YGNodeRef, YGEdge, float);
using EdgeAutoSetter = void (*)(YGNodeRef, YGEdge);
using Setter = void (*)(YGNodeRef, float);
using AutoSetter = void (*)(YGNodeRef);

// Calls the setter of the pair's unit (1 point, 2 percent, 3 auto); unit 0 and unknown units set nothing.
void SetValue(YGNodeRef node, const ValuePair& pair, Setter point, Setter percent, AutoSetter automatic) {
  switch (pair.unit) {
    case 1: if (point) point(node, ForYoga(pair.value)); break;
    case 2: if (percent) percent(node, ForYoga(pair.value)); break;
    case 3: if (automatic) automatic(node); break;
    default: break;
  }
}
// The per-edge form of SetValue. A null setter means the property has no such form, so padding
// with unit 3 leaves the node as it was.
void SetEdgeValue(YGNodeRef node, YGEdge edge, const ValuePair& pair, EdgeSetter point, EdgeSetter percent,
                  EdgeAutoSetter automatic) {
  switch (pair.unit) {
    case 1: if (point) point(node, edge, ForYoga(pair.value)); break;
    case 2: if (percent) percent(node, edge, ForYoga(pair.value)); break;
    case 3: if (automatic) automatic(node, edge); break;
    default: break;
  }
}

// This order (left, right, top, bottom) is not Yoga's numeric order. The padding, position and
// margin arrays below are indexed in step with it, so a change here must be made there too.
constexpr YGEdge kEdges[4] = {YGEdgeLeft, YGEdgeRight, YGEdgeTop, YGEdgeBottom};

// Yoga calls this for leaf nodes that layout_prepare set up. A script measure function, if there
// is one, first replaces the given size; the elements are then measured within that size, and the
// modes decide how far the measured size counts.
YGSize UILayerContainerMeasure(YGNodeConstRef node, float width, YGMeasureMode width_mode, float height,
                               YGMeasureMode height_mode) {
  UILayerContainer* owner = GetFlexNodeOwner(node);
  if (FlexNodeHasMeasureFunction(node)) {
    const YGSize given = CallFlexMeasureFunction(node, width, width_mode, height, height_mode);
    width = given.width;
    height = given.height;
  }
  // With an undefined mode Yoga passes no usable number, so the elements are offered the largest
  // float, which acts as no limit.
  constexpr float kLargest = std::numeric_limits<float>::max();
  const float available_width = width_mode == YGMeasureModeUndefined ? kLargest : width;
  const float available_height = height_mode == YGMeasureModeUndefined ? kLargest : height;
  Size m;
  if (owner != nullptr) {
    for (const auto& element : owner->elements) {
      const Size s = element->measure(node, available_width, available_height);
      // Elements share the panel's box instead of flowing one after another, so the largest width
      // and the largest height win separately: 40x10 and 25x30 give 40x30.
      m.width = std::max(m.width, s.width);
      m.height = std::max(m.height, s.height);
    }
  }
  // With 100 given and 140 measured, Exactly and AtMost both give 100 and Undefined gives 140.
  // With 40 measured, Exactly still gives 100 but AtMost gives 40.
  auto pick = [](YGMeasureMode mode, float given, float measured) {
    if (mode == YGMeasureModeExactly) return given;
    if (mode == YGMeasureModeAtMost) return std::min(given, measured);
    return measured;
  };
  return {pick(width_mode, width, m.width), pick(height_mode, height, m.height)};
}

// 2147483648 is a power of two that a float holds exactly, so plain equality is enough to
// recognise it.
bool Unset(float offset) { return offset == 2147483648.0f; }

}  // namespace

// Writes onto whatever style the node already has: a value out of range or a padding with unit 0
// keeps the node's current setting, while both gaps are written unconditionally.
void ContainerFlexProperties::apply_flex_properties_to_node(YGNodeRef node) const {
  if (InRange(alignItems, kAlignCount)) YGNodeStyleSetAlignItems(node, static_cast<YGAlign>(alignItems));
  if (InRange(flexDirection, kFlexDirectionCount)) {
    YGNodeStyleSetFlexDirection(node, static_cast<YGFlexDirection>(flexDirection));
  }
  if (InRange(flexWrap, kWrapCount)) YGNodeStyleSetFlexWrap(node, static_cast<YGWrap>(flexWrap));
  if (InRange(alignContent, kAlignCount)) YGNodeStyleSetAlignContent(node, static_cast<YGAlign>(alignContent));
  YGNodeStyleSetGap(node, YGGutterRow, ForYoga(gapRow));
  YGNodeStyleSetGap(node, YGGutterColumn, ForYoga(gapColumn));
  const ValuePair* padding[4] = {&paddingLeft, &paddingRight, &paddingTop, &paddingBottom};
  for (int i = 0; i < 4; ++i) {
    SetEdgeValue(node, kEdges[i], *padding[i], YGNodeStyleSetPadding, YGNodeStyleSetPaddingPercent, nullptr);
  }
  if (InRange(justifyContent, kJustifyCount)) {
    YGNodeStyleSetJustifyContent(node, static_cast<YGJustify>(justifyContent));
  }
  if (InRange(layoutDirection, kDirectionCount)) {
    YGNodeStyleSetDirection(node, static_cast<YGDirection>(layoutDirection));
  }
}

// Copies the panel's own style to its node. Lengths with unit 0 are skipped, so an earlier value
// on the node survives; grow and shrink have no unit and are written each time. The minimum and
// maximum sizes and the positions have no auto form here.
void UILayerFlexPanel::ApplyStyle() {
  SetValue(node, width, YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto);
  SetValue(node, height, YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto);
  SetValue(node, minWidth, YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr);
  SetValue(node, minHeight, YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr);
  SetValue(node, maxWidth, YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr);
  SetValue(node, maxHeight, YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr);
  const ValuePair* position[4] = {&positionLeft, &positionRight, &positionTop, &positionBottom};
  for (int i = 0; i < 4; ++i) {
    SetEdgeValue(node, kEdges[i], *position[i], YGNodeStyleSetPosition, YGNodeStyleSetPositionPercent, nullptr);
  }
  if (InRange(positionType, kPositionTypeCount)) {
    YGNodeStyleSetPositionType(node, static_cast<YGPositionType>(positionType));
  }
  if (InRange(alignSelf, kAlignCount)) YGNodeStyleSetAlignSelf(node, static_cast<YGAlign>(alignSelf));
  const ValuePair* margin[4] = {&marginLeft, &marginRight, &marginTop, &marginBottom};
  for (int i = 0; i < 4; ++i) {
    SetEdgeValue(node, kEdges[i], *margin[i], YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent,
                 YGNodeStyleSetMarginAuto);
  }
  YGNodeStyleSetFlexGrow(node, ForYoga(flexGrow));
  YGNodeStyleSetFlexShrink(node, ForYoga(flexShrink));
}

// ---- Containers

std::vector<UILayerContainer*> UILayerContainer::ChildPanels() const {
  // Builds a fresh list, so callers walk a snapshot. A child node without a container is left out,
  // and the walks built on this list therefore do not reach what lies below it.
  std::vector<UILayerContainer*> panels;
  if (node == nullptr) return panels;
  const size_t count = YGNodeGetChildCount(node);
  panels.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (UILayerContainer* owner = GetFlexNodeOwner(YGNodeGetChild(node, i))) panels.push_back(owner);
  }
  return panels;
}

// Child panels create their elements before this panel does. Hiding comes last because
// set_visibility works on room elements, which must exist by then.
void UILayerContainer::create_elements(CLayer* layer, bool immediate) {
  for (UILayerContainer* panel : ChildPanels()) panel->create_elements(layer, immediate);
  for (const auto& element : elements) element->create_element(layer, immediate);
  if (node != nullptr && YGNodeStyleGetDisplay(node) == YGDisplayNone) set_visibility(false);
}

void UILayerContainer::set_visibility(bool visible) {
  // A panel whose own display is none stays hidden even when its parent is shown, and it passes
  // the hidden state on to its child panels.
  if (node != nullptr && YGNodeStyleGetDisplay(node) == YGDisplayNone) visible = false;
  for (UILayerContainer* panel : ChildPanels()) panel->set_visibility(visible);
  for (const auto& element : elements) {
    if (CLayerElement* room_element = element->FindRoomElement()) {
      room_element->draw_flag = visible ? ElementDrawFlag::Drawn : ElementDrawFlag::Hidden;
    }
  }
}

// The same delta goes to the whole subtree, which keeps the relative order of its elements.
void UILayerContainer::offset_creation_order(int32_t delta) {
  for (UILayerContainer* panel : ChildPanels()) panel->offset_creation_order(delta);
  for (const auto& element : elements) element->creation_order += delta;
}

// Looks at this panel's own elements and not at child panels. The result starts at 0, so a panel
// without elements, or with negative orders alone, reports 0.
int32_t UILayerContainer::max_creation_order() const {
  int32_t highest = 0;
  for (const auto& element : elements) highest = std::max(highest, element->creation_order);
  return highest;
}

// Yoga does not allow a node to have both children and a measure function, so just the leaves get
// one. This has to run again after children are added or removed and before the next calculation.
void UILayerContainer::layout_prepare() {
  if (node == nullptr) return;
  for (UILayerContainer* panel : ChildPanels()) panel->layout_prepare();
  if (YGNodeGetChildCount(node) > 0) {
    YGNodeSetMeasureFunc(node, nullptr);
  } else {
    YGNodeSetMeasureFunc(node, &UILayerContainerMeasure);
    // Yoga accepts this call only on a leaf with a measure function, so it follows the line above.
    // Without it Yoga could reuse a cached size although the elements have changed.
    YGNodeMarkDirty(node);
  }
}

// Yoga's left and top are relative to the parent node, so the walk adds them up on the way down: a
// parent at 100 and a layout left of 20 with width 50 give a box from 120 to 170.
void UILayerContainer::position(const tagQXRECT& parent_box, tagQXRECT clip_rect, bool clip_on) {
  if (node == nullptr) return;
  tagQXRECT box;
  box.left = parent_box.left + YGNodeLayoutGetLeft(node);
  box.top = parent_box.top + YGNodeLayoutGetTop(node);
  box.right = box.left + YGNodeLayoutGetWidth(node);
  box.bottom = box.top + YGNodeLayoutGetHeight(node);
  // A clipping panel narrows the inherited rectangle to its own box. The rectangle is passed by
  // value, so siblings of this panel still get the wider one.
  if (clip) {
    clip_rect.left = std::max(clip_rect.left, box.left);
    clip_rect.top = std::max(clip_rect.top, box.top);
    clip_rect.right = std::min(clip_rect.right, box.right);
    clip_rect.bottom = std::min(clip_rect.bottom, box.bottom);
    clip_on = true;
  }
  for (UILayerContainer* panel : ChildPanels()) panel->position(box, clip_rect, clip_on);
  for (const auto& element : elements) element->position(box, clip_rect, clip_on);
}

// ---- The layer

void UILayer::position_layer(const tagQXRECT& rect, LayerUIKind space_kind) {
  // A hidden room layer is still laid out the first time, so its elements get positions; after
  // that it is skipped while hidden. A call for the other space kind is ignored.
  if (room_layer != nullptr &&
      ((!room_layer->visible && positioned_once) || space_kind != room_layer->ui_kind)) {
    return;
  }
  // Stored before the depth check, so a later Reposition uses the newest rectangle even if this
  // layout is refused.
  last_rect = rect;
  last_space = space_kind;
  // Yoga recurses once a level: a tree too deep for the stack left keeps its last layout, said once.
  if (const int32_t levels = FlexSubtreeHeight(node); !FlexLayoutFitsStack(levels)) {
    if (!layout_refused) {
      log::GetDefaultLogger()->Log(log::Level::Error,
                                   "UI layer '{}' nests {} levels below its root: too deep to lay out on the stack left\n",
                                   name, levels);
    }
    layout_refused = true;
    return;
  }
  // Clearing the flag lets a later refusal be logged again.
  layout_refused = false;
  // Measure functions must match the current tree before Yoga runs.
  layout_prepare();
  const YGDirection direction =
      InRange(layoutDirection, kDirectionCount) ? static_cast<YGDirection>(layoutDirection) : YGDirectionInherit;
  {
    // The scope ends with the calculation, before elements are positioned.
    FlexLayoutScope scope;
    YGNodeCalculateLayout(node, rect.right - rect.left, rect.bottom - rect.top, direction);
  }
  // The offsets are applied after the calculation, so they move the layer without resizing it: 0
  // to 1920 with a maximise offset of 10 and offset_x of 5 becomes 15 to 1935.
  tagQXRECT r = rect;
  const GuiSettings& gui = GUITransform_Settings();
  if (!Unset(gui.maximise_offset_x)) {
    r.left += gui.maximise_offset_x;
    r.right += gui.maximise_offset_x;
  }
  if (!Unset(gui.maximise_offset_y)) {
    r.top += gui.maximise_offset_y;
    r.bottom += gui.maximise_offset_y;
  }
  r.left += offset_x;
  r.right += offset_x;
  r.top += offset_y;
  r.bottom += offset_y;
  // The layer's rectangle doubles as the starting clip rectangle, with clipping off until a panel
  // turns it on.
  position(r, r, false);
  positioned_once = true;
}

void UILayer::Reposition() { position_layer(last_rect, last_space); }

}  // namespace zt::uilayer

// The flexpanel builtins: script flex nodes built, linked, searched, named, styled and laid out, and the
// root node of a UI layer reached by name; with the ten enum groups their values come from.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "core/conversions.h"
#include "core/function.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/type_tags.h"
#include "script/binding.h"
#include "script/script.h"
#include "script/vm.h"
#include "uilayer/flex_panel.h"
#include "uilayer/ui_layer_resource.h"
#include "uilayer/uilayer.h"
#include "uilayer/uilayer_world.h"

namespace zt {
namespace uilayer {

// ---- Handles

uint16_t GetFlexPanelNodeTag() {
  // A function-local static is initialised once, so handles are made and checked with the same
  // tag.
  static const uint16_t tag = RegisterRootTypeTag("FlexPanelNode");
  return tag;
}

namespace {

// The table index a handle names, or nothing for a value that is no flex node handle.
std::optional<uint32_t> HandleIndex(ztval value) {
  // Unwraps an object through its internal value and repeats, so an object that wraps another
  // wrapper also leads to the handle. An object value holding null ends the search.
  while (Is(value, ValueKind::Object)) {
    const QXObjectBase* object = ValueAsObject(value);
    if (object == nullptr) return std::nullopt;
    value = object->internal_value();
  }
  if (!Is(value, ValueKind::ResourceRef)) return std::nullopt;
  const uint64_t payload = ResourcePayload(value);
  // Without the tag check, the index of some other kind of resource would be taken for a position
  // in the node table.
  if (!TypeTagMatches(ResourcePayloadTag(payload), GetFlexPanelNodeTag())) return std::nullopt;
  return ResourcePayloadIndex(payload);
}

}  // namespace

// Null covers three cases: the value is no handle, its index lies past the table, or the node was
// deleted and its slot emptied. Callers that must tell a deleted node from a bad handle, as
// flexpanel_delete_node does, look at the table themselves.
FlexNodeContext* ResolveFlexNode(ztval value) {
  const std::optional<uint32_t> index = HandleIndex(value);
  if (!index.has_value()) return nullptr;
  const auto& nodes = GetUILayerWorld().nodes;
  return *index < nodes.size() ? nodes[*index].get() : nullptr;
}

// The handle holds the tag and the index, not a pointer, so it does not keep the node alive. Two
// handles made for the same node carry the same content.
ztval MakeFlexNodeHandle(const FlexNodeContext& context) {
  return MakeResourceRefValue(GetFlexPanelNodeTag(), static_cast<uint32_t>(context.index));
}

// The starting node is tested before its children, and the first match ends the search. With
// duplicate names, a match deep under the first child therefore wins over the second child itself.
FlexNodeContext* FindFlexNodeByName(YGNodeRef node, KeyId key) {
  FlexNodeContext* context = GetFlexNodeContext(node);
  if (context != nullptr && context->name_key == static_cast<int32_t>(key)) return context;
  const size_t count = YGNodeGetChildCount(node);
  for (size_t i = 0; i < count; ++i) {
    if (FlexNodeContext* found = FindFlexNodeByName(YGNodeGetChild(node, i), key)) return found;
  }
  return nullptr;
}

void EnsureFlexPanelContainers(YGNodeRef node) {
  // The pointer is not kept here: callers later reach the panel through the node's context, so
  // they rely on the constructor registering it there. A node that already has a container keeps
  // it, and the walk still goes on below it.
  if (GetFlexNodeOwner(node) == nullptr) new UILayerFlexPanel(node, {}, false);
  const size_t count = YGNodeGetChildCount(node);
  for (size_t i = 0; i < count; ++i) EnsureFlexPanelContainers(YGNodeGetChild(node, i));
}

UILayer* FindUILayerAbove(YGNodeRef node) {
  UILayer* found = nullptr;
  for (YGNodeRef n = node; n != nullptr; n = YGNodeGetOwner(n)) {
    // The is_layer_root test is what makes the cast to UILayer valid. The loop does not stop at
    // the first hit, so a layer root higher up replaces one found earlier.
    UILayerContainer* owner = GetFlexNodeOwner(n);
    if (owner != nullptr && owner->is_layer_root()) found = static_cast<UILayer*>(owner);
  }
  return found;
}

// The space kind passed on must agree with that of the room layer, or position_layer returns
// without a layout. It also returns for a hidden layer that was positioned before.
void RepositionUILayerForScript(UILayer& layer) {
  if (layer.draw_kind == 2) {
    layer.position_layer(ComputeViewLayoutRect(), LayerUIKind::ViewportSpace);
  } else if (layer.draw_kind == 1) {
    layer.position_layer(ComputeGUILayoutRect(), LayerUIKind::ScreenSpace);
  }
}

namespace {

// ---- Shared checks

FlexNodeContext& Node(ztval value) {
  // The reference is to the context object, which the table holds by pointer, so it stays valid
  // when new nodes make the table grow. It ends with the deletion of the node.
  FlexNodeContext* context = ResolveFlexNode(value);
  if (context == nullptr) RaiseScriptError(ErrorKind::TypeError, "invalid flexpanel node");
  return *context;
}

// Same lookup as Node, but the error tells the script that the child argument was the wrong one.
FlexNodeContext& ChildNode(ztval value) {
  FlexNodeContext* context = ResolveFlexNode(value);
  if (context == nullptr) RaiseScriptError(ErrorKind::TypeError, "invalid flexpanel child node");
  return *context;
}

// Measure functions run inside a layout, where Yoga walks the tree: they may not change its shape.
void RequireNoLayoutRunning() {
  if (GetUILayerWorld().layout_depth > 0) RaiseError("flexpanel nodes cannot be changed while a layout is calculated");
}

// Edges, gutters and enumerations are checked before they reach Yoga.
int32_t InRange(const char* argument, int32_t value, int32_t count) {
  // Script arguments out of range raise an error here, whereas the container properties of a layer
  // skip such values without a word. The accepted value is returned so that the check can sit
  // inside a cast.
  if (value < 0 || value >= count) RaiseErrorFormat("%s %d is out of range", argument, value);
  return value;
}

// Accepts null, which GetFlexNodeContext turns into null again, so the parent of a root comes out
// as undefined.
ztval HandleOrUndefined(YGNodeConstRef node) {
  const FlexNodeContext* context = GetFlexNodeContext(node);
  return context != nullptr ? MakeFlexNodeHandle(*context) : kUndefinedValue;
}

// Goes through the Yoga children, so it also counts panels below a node that has no container.
int32_t MaxCreationOrderInSubtree(YGNodeRef node) {
  int32_t highest = 0;
  if (const UILayerContainer* owner = GetFlexNodeOwner(node)) highest = owner->max_creation_order();
  const size_t count = YGNodeGetChildCount(node);
  for (size_t i = 0; i < count; ++i) highest = std::max(highest, MaxCreationOrderInSubtree(YGNodeGetChild(node, i)));
  return highest;
}

// Whether any node of the subtree is a UI layer's root.
bool SubtreeHasLayerRoot(YGNodeRef node) {
  if (const UILayerContainer* owner = GetFlexNodeOwner(node); owner != nullptr && owner->is_layer_root()) return true;
  const size_t count = YGNodeGetChildCount(node);
  for (size_t i = 0; i < count; ++i) {
    if (SubtreeHasLayerRoot(YGNodeGetChild(node, i))) return true;
  }
  return false;
}

// ---- Nodes

ztval flexpanel_create_node(std::optional<ztval> description) {
  // CreateFlexNodeFromValue is told separately whether the argument was present; its result is
  // dereferenced directly, as a failed description raises instead of returning null.
  return MakeFlexNodeHandle(*CreateFlexNodeFromValue(description.has_value(), description.value_or(kUndefinedValue)));
}

// Deletes one node, or its whole subtree when recursive is true. Without it the children stay
// alive as roots and their handles keep working. The checks come before the first change, so a
// refused call leaves the tree as it was.
void flexpanel_delete_node(ztval node, std::optional<bool> recursive) {
  const std::optional<uint32_t> index = HandleIndex(node);
  const auto& nodes = GetUILayerWorld().nodes;
  if (!index.has_value() || *index >= nodes.size()) RaiseScriptError(ErrorKind::TypeError, "invalid flexpanel node");
  // An index inside the table with an empty slot means the node existed once, which gets its own
  // message.
  FlexNodeContext* context = nodes[*index].get();
  if (context == nullptr) RaiseError("Flexpanel node has already been deleted");
  const bool whole = recursive.value_or(false);
  // A recursive delete has to look for a layer root in the whole subtree, a plain one just at the
  // node itself.
  if (whole ? SubtreeHasLayerRoot(context->node) : (context->owner != nullptr && context->owner->is_layer_root())) {
    RaiseError("The root node of a UI layer cannot be deleted");
  }
  RequireNoLayoutRunning();
  FreeFlexNodeAndOwner(context, whole);
}

// Links a parentless node under another. The tree checks come first, then measure functions are
// cleared, the child is linked and its creation orders are moved. Under a UI layer the new part
// also gets containers and elements, and the layer is laid out again.
void flexpanel_node_insert_child(ztval node, ztval child, int32_t index) {
  FlexNodeContext& parent = Node(node);
  FlexNodeContext& inserted = ChildNode(child);
  RequireNoLayoutRunning();
  if (YGNodeGetOwner(inserted.node) != nullptr) {
    RaiseError("cannot insert child that is already added to another flexpanel node");
  }
  if (inserted.owner != nullptr && inserted.owner->is_layer_root()) RaiseError("cannot insert the root node of a UI layer");
  // A parentless child is a root: it lies above the parent only when the parent is inside its tree. The walk
  // also counts the levels above the parent, at most the depth limit since every tree keeps to it.
  int32_t parent_depth = -1;
  // Starting at -1 leaves the count at the number of levels above the parent: 0 when the parent is
  // itself the root, 1 when it is a child of the root.
  for (YGNodeRef n = parent.node; n != nullptr; n = YGNodeGetOwner(n), ++parent_depth) {
    if (n == inserted.node) RaiseError("cannot insert a flexpanel node into its own subtree");
  }
  const auto count = static_cast<int32_t>(YGNodeGetChildCount(parent.node));
  // An index equal to the count appends: with 3 children, 0 to 3 are accepted.
  if (index < 0 || index > count) {
    RaiseErrorFormat("cannot insert child at index %d, only %d children in this node", index, count);
  }
  // The deepest node after linking: a parent 2 levels below the root and a child whose own subtree
  // has height 3 give 2 + 1 + 3 = 6.
  if (const int32_t depth = parent_depth + 1 + FlexSubtreeHeight(inserted.node); depth > kMaxFlexDepth) {
    RaiseErrorFormat("cannot insert child: the flexpanel tree would nest %d levels below its root, more than %d",
                     depth, kMaxFlexDepth);
  }
  // A node with children is sized from them, so its script function is dropped from the table as
  // well, and the log tells the script's writer about it.
  if (!Is(GetFlexMeasureFunction(&parent), ValueKind::Undefined)) {
    log::GetDefaultLogger()->Log(log::Level::Info, "flexpanel_node_insert_child :: removing measure function from node {}\n",
                                 parent.name);
    SetFlexMeasureFunction(&parent, kUndefinedValue);
  }
  // Needed even when there was no script function: layout_prepare gives leaf panels the container
  // measure, and Yoga would refuse the insertion while it is set.
  YGNodeSetMeasureFunc(parent.node, nullptr);
  YGNodeInsertChild(parent.node, inserted.node, static_cast<size_t>(index));
  if (inserted.owner != nullptr) {
    // Looks upward from the parent for the nearest panel whose highest creation order is above 0;
    // panels that report 0 are passed over. If none is found, the orders stay unchanged.
    for (YGNodeRef n = parent.node; n != nullptr; n = YGNodeGetOwner(n)) {
      const UILayerContainer* owner = GetFlexNodeOwner(n);
      const int32_t above = owner != nullptr ? owner->max_creation_order() : 0;
      if (above == 0) continue;
      // Moves the inserted subtree so that its highest order lands just below that of the panel
      // found: with 10 above and 4 as the subtree's highest, the delta is 5 and the highest
      // becomes 9.
      inserted.owner->offset_creation_order(above - MaxCreationOrderInSubtree(inserted.node) - 1);
      break;
    }
  }
  UILayer* layer = FindUILayerAbove(parent.node);
  // Outside a UI layer there is nothing to draw, so the nodes stay without new containers until
  // their tree comes under a layer.
  if (layer == nullptr) return;
  // Containers come first for the whole inserted subtree, since the next steps walk containers and
  // inserted.owner is used without a null check.
  EnsureFlexPanelContainers(inserted.node);
  if (parent.owner != nullptr) parent.owner->layout_prepare();
  // Room elements can be created only once the layer has a room layer.
  if (layer->room_layer != nullptr) inserted.owner->create_elements(layer->room_layer, true);
  FlexLayoutScope scope;
  RepositionUILayerForScript(*layer);
}

// Unlinks the child without freeing it: it becomes a root that keeps its subtree, container and
// handle, and can be inserted elsewhere. Yoga leaves the tree alone when the node is not a child
// of this parent.
void flexpanel_node_remove_child(ztval node, ztval child) {
  FlexNodeContext& parent = Node(node);
  FlexNodeContext& removed = ChildNode(child);
  RequireNoLayoutRunning();
  YGNodeRemoveChild(parent.node, removed.node);
}

// Like removing them one by one, this leaves the former children alive as separate roots; a script
// that no longer needs them has to delete them.
void flexpanel_node_remove_all_children(ztval node) {
  FlexNodeContext& parent = Node(node);
  RequireNoLayoutRunning();
  YGNodeRemoveAllChildren(parent.node);
}

int32_t flexpanel_node_get_num_children(ztval node) {
  return static_cast<int32_t>(YGNodeGetChildCount(Node(node).node));
}

// A string searches the node itself and its whole subtree by name, while a number picks a direct
// child by position. A name not found or an index out of range gives undefined and raises nothing.
ztval flexpanel_node_get_child(ztval node, ztval which) {
  FlexNodeContext& context = Node(node);
  if (Is(which, ValueKind::String)) {
    const FlexNodeContext* found = FindFlexNodeByName(context.node, InternName(ValueToString(which)->view()));
    return found != nullptr ? MakeFlexNodeHandle(*found) : kUndefinedValue;
  }
  const int32_t index = ValueToInt32(which);
  if (index < 0 || static_cast<size_t>(index) >= YGNodeGetChildCount(context.node)) return kUndefinedValue;
  return HandleOrUndefined(YGNodeGetChild(context.node, static_cast<size_t>(index)));
}

// Here a number is a name, not a position: 12 looks for the node named "12". This is the
// difference from flexpanel_node_get_child, which would take 12 as an index.
ztval flexpanel_node_get_child_hash(ztval node, ztval name) {
  FlexNodeContext& context = Node(node);
  const KeyId key = Is(name, ValueKind::String) ? InternName(ValueToString(name)->view())
                                                : InternName(std::to_string(ValueToInt32(name)));
  const FlexNodeContext* found = FindFlexNodeByName(context.node, key);
  return found != nullptr ? MakeFlexNodeHandle(*found) : kUndefinedValue;
}

ztval flexpanel_node_get_parent(ztval node) { return HandleOrUndefined(YGNodeGetOwner(Node(node).node)); }

ztval flexpanel_node_get_name(ztval node) {
  const FlexNodeContext& context = Node(node);
  return MakeStringValueFromView(context.name.data(), context.name.size());
}

// A node without data gives an object value holding null, not undefined.
ztval flexpanel_node_get_data(ztval node) { return MakeObjectValue(Node(node).data); }

void flexpanel_node_set_name(ztval node, std::string_view name) { SetFlexNodeName(Node(node).node, name); }

void flexpanel_node_set_data(ztval node, QXObjectBase* data) { SetFlexNodeData(&Node(node), data); }

QXObjectBase* flexpanel_node_get_struct(ztval node) { return FlexNodeToStruct(Node(node).node); }

// The handle is for the layer's own root node. It can be styled and given children, but the delete
// and insert functions above refuse to remove it or to put it under another node.
ztval layer_get_flexpanel_node(std::string_view name) {
  const UILayer* layer = FindUILayerByName(name);
  return layer != nullptr ? HandleOrUndefined(layer->node) : kUndefinedValue;
}

// ---- Layout

void flexpanel_calculate_layout(ztval node, std::optional<double> width, std::optional<double> height,
                                std::optional<int32_t> direction, std::optional<bool> force_dirty) {
  // Lays out the subtree of this node against the given size. Results stay in the Yoga nodes,
  // where flexpanel_node_layout_get_position reads them; elements of a UI layer are not moved by
  // this call.
  FlexNodeContext& context = Node(node);
  RequireNoLayoutRunning();
  // Direction 0 is "inherit", the default; 1 and 2 are LTR and RTL.
  const int32_t dir = direction.has_value() ? InRange("direction", *direction, 3) : 0;
  if (const int32_t levels = FlexSubtreeHeight(context.node); !FlexLayoutFitsStack(levels)) {
    RaiseErrorFormat("flexpanel tree nests %d levels below the node: too deep to lay out on the stack left", levels);
  }
  // Yoga reuses cached sizes for clean nodes and cannot know that a script measure function would
  // now answer differently. Passing false accepts the cached sizes.
  if (force_dirty.value_or(true)) MarkMeasuredNodesDirty(context.node);
  // An absent width or height is passed as undefined, which lets the content decide that
  // dimension.
  const float w = width.has_value() ? ForYoga(static_cast<float>(*width)) : YGUndefined;
  const float h = height.has_value() ? ForYoga(static_cast<float>(*height)) : YGUndefined;
  FlexLayoutScope scope;
  YGNodeCalculateLayout(context.node, w, h, static_cast<YGDirection>(dir));
}

// Returns a struct of the last calculated box. By default left and top are relative to the parent;
// with relative set to false the ancestors' offsets are added.
QXObjectBase* flexpanel_node_layout_get_position(ztval node, std::optional<bool> relative) {
  FlexNodeContext& context = Node(node);
  YGNodeRef n = context.node;
  // A NaN width means the node has had no layout yet. Under a UI layer one is made now; for a free
  // tree the undefined values go into the struct.
  if (std::isnan(YGNodeLayoutGetWidth(n))) {
    if (UILayer* layer = FindUILayerAbove(n)) {
      RequireNoLayoutRunning();
      FlexLayoutScope scope;
      RepositionUILayerForScript(*layer);
    }
  }
  float sum_left = 0, sum_top = 0;
  if (!relative.value_or(true)) {
    // Starts at the parent, since the node's own left and top are added below: a node at 5 in a
    // parent at 10 in a root at 2 gives 17. The layer's rectangle and offsets are not part of the
    // sum, as position_layer adds them after Yoga has finished.
    for (YGNodeRef a = YGNodeGetOwner(n); a != nullptr; a = YGNodeGetOwner(a)) {
      sum_left += YGNodeLayoutGetLeft(a);
      sum_top += YGNodeLayoutGetTop(a);
    }
  }
  QXObjectBase* result = NewPlainObject();
  // Rooted until the function returns, because interning names and setting properties happen while
  // this local variable is the sole holder of the struct.
  ScopedValueRoot keep(MakeObjectValue(result));
  auto set = [&](const char* key, ztval v) { result->SetOwnValue(InternName(key), v); };
  auto real = [&](const char* key, float v) { set(key, MakeRealValue(v)); };
  real("left", YGNodeLayoutGetLeft(n) + sum_left);
  real("top", YGNodeLayoutGetTop(n) + sum_top);
  real("width", YGNodeLayoutGetWidth(n));
  real("height", YGNodeLayoutGetHeight(n));
  // Bottom and right are Yoga's own edge values, and the sums over the ancestors are not applied
  // to them.
  real("bottom", YGNodeLayoutGetBottom(n));
  real("right", YGNodeLayoutGetRight(n));
  set("hadOverflow", MakeBoolValue(YGNodeLayoutGetHadOverflow(n)));
  set("direction", MakeInt32Value(static_cast<int32_t>(YGNodeLayoutGetDirection(n))));
  real("paddingLeft", YGNodeLayoutGetPadding(n, YGEdgeLeft));
  real("paddingRight", YGNodeLayoutGetPadding(n, YGEdgeRight));
  real("paddingTop", YGNodeLayoutGetPadding(n, YGEdgeTop));
  real("paddingBottom", YGNodeLayoutGetPadding(n, YGEdgeBottom));
  real("marginLeft", YGNodeLayoutGetMargin(n, YGEdgeLeft));
  real("marginRight", YGNodeLayoutGetMargin(n, YGEdgeRight));
  real("marginTop", YGNodeLayoutGetMargin(n, YGEdgeTop));
  real("marginBottom", YGNodeLayoutGetMargin(n, YGEdgeBottom));
  return result;
}

void flexpanel_set_rounding_scale(double scale) {
  const auto f = static_cast<float>(scale);
  // Both forms are tested because a finite double such as 1e300 becomes infinite as a float. NaN
  // fails the first test.
  if (!std::isfinite(scale) || scale < 0 || !std::isfinite(f)) {
    RaiseError("rounding scale factor must be a finite non-negative number");
  }
  // The config is the one CreateFlexNode gives to new nodes, so the scale is shared and not a
  // setting of one tree.
  YGConfigSetPointScaleFactor(GetUILayerWorld().config, f);
}

double flexpanel_get_rounding_scale() { return YGConfigGetPointScaleFactor(GetUILayerWorld().config); }

// Stores the function in the table and makes Yoga call it. When the node belongs to a UI layer,
// layout_prepare later replaces the callback with the container measure, which still finds the
// function in the table and calls it first.
void flexpanel_node_set_measure_function(ztval node, ztval function) {
  FlexNodeContext& context = Node(node);
  RequireNoLayoutRunning();
  // Yoga allows measure functions on leaves alone, so a node with children is refused, even when
  // the call would just clear the function.
  if (YGNodeGetChildCount(context.node) > 0) RaiseError("Unable to set measure function on flexpanel node");
  if (Is(function, ValueKind::Undefined)) {
    SetFlexMeasureFunction(&context, kUndefinedValue);
    YGNodeSetMeasureFunc(context.node, nullptr);
    return;
  }
  // Checked before the table is touched, so a bad argument leaves the previous function in place.
  if (!IsCallableValue(function)) RaiseError("Unable to set measure function on flexpanel node");
  SetFlexMeasureFunction(&context, MakeObjectValue(ValueAsFunction(function)));
  YGNodeSetMeasureFunc(context.node, &CallFlexMeasureFunction);
  // Yoga accepts this only once the measure function is set, so the order of these two lines
  // matters. It makes the next layout call the new function instead of reusing a cached size.
  YGNodeMarkDirty(context.node);
}

// No function is reported as an object value holding null, although the table marks it with
// undefined.
ztval flexpanel_node_get_measure_function(ztval node) {
  const ztval function = GetFlexMeasureFunction(&Node(node));
  return Is(function, ValueKind::Undefined) ? MakeObjectValue(nullptr) : function;
}

// ---- Style getters

ztval LengthStruct(YGValue v) {
  // Gives a struct with value and unit, the unit numbered as in flexpanel_unit: a width of 50%
  // gives value 50 and unit 2. An unset length has unit 0 and NaN as its value, whatever number
  // Yoga holds there.
  QXObjectBase* s = NewPlainObject();
  ScopedValueRoot keep(MakeObjectValue(s));
  s->SetOwnValue(InternName("value"), MakeRealValue(v.unit == YGUnitUndefined ? NAN : v.value));
  s->SetOwnValue(InternName("unit"), MakeInt32Value(static_cast<int32_t>(v.unit)));
  return MakeObjectValue(s);
}

// One body for the getters that return a number or an enumeration; the Yoga function is a template
// argument, and enumerations reach the script as plain numbers.
template <auto Getter>
double StyleGet(ztval node) {
  return static_cast<double>(Getter(Node(node).node));
}
// The same for getters whose result carries a unit and so needs a struct.
template <auto Getter>
ztval StyleGetLength(ztval node) {
  return LengthStruct(Getter(Node(node).node));
}
// The node is resolved before the edge is checked, so a call with both wrong reports the node.
// Edges 0 to 8 are accepted, as in flexpanel_edge.
template <auto Getter>
ztval StyleGetEdgeLength(ztval node, int32_t edge) {
  YGNodeRef n = Node(node).node;
  return LengthStruct(Getter(n, static_cast<YGEdge>(InRange("edge", edge, 9))));
}
// Yoga keeps border widths in points, so the result is a number and not a value and unit struct.
double StyleGetBorder(ztval node, int32_t edge) {
  YGNodeRef n = Node(node).node;
  return YGNodeStyleGetBorder(n, static_cast<YGEdge>(InRange("edge", edge, 9)));
}
// Also a plain number without a unit. Gutter 2 stands for all gutters, as in flexpanel_gutter.
double StyleGetGap(ztval node, int32_t gutter) {
  YGNodeRef n = Node(node).node;
  return YGNodeStyleGetGap(n, static_cast<YGGutter>(InRange("gutter", gutter, 3)));
}

// ---- Style setters

// An enumeration setter: the value must lie in Yoga's range for it.
template <auto Setter, int32_t Count, FixedString Argument>
void StyleSetEnum(ztval node, int32_t value) {
  // The enumeration type is taken from the setter's second parameter, so one template serves them
  // all. The range check runs before the cast: with the wrap setter and a count of 3, a value of 3
  // raises "wrap 3 is out of range".
  YGNodeRef n = Node(node).node;
  using Enum = std::remove_cvref_t<std::tuple_element_t<1, typename binding_detail::Signature<decltype(Setter)>::Params>>;
  Setter(n, static_cast<Enum>(InRange(Argument.text, value, Count)));
}
template <auto Setter>
void StyleSetFloat(ztval node, double value) {
  // The double is narrowed first and then limited, so 1e300 becomes infinity and then 1e9. NaN
  // reaches Yoga as undefined.
  Setter(Node(node).node, ForYoga(static_cast<float>(value)));
}
// The style must be set before set_visibility, which reads the display back from the node. Showing
// a panel again leaves nested panels hidden if their own display is none. A node without a
// container just gets the style.
void StyleSetDisplay(ztval node, int32_t display) {
  FlexNodeContext& context = Node(node);
  YGNodeStyleSetDisplay(context.node, static_cast<YGDisplay>(InRange("display", display, 2)));
  if (context.owner != nullptr) context.owner->set_visibility(display != 1);
}
// A length by unit: 1 points, 2 percent, 3 auto (where there is an auto form); other units set nothing.
template <auto Points, auto Percent, auto Auto>
void StyleSetLength(ztval node, double value, int32_t unit) {
  YGNodeRef n = Node(node).node;
  const float v = ForYoga(static_cast<float>(value));
  if (unit == 1) Points(n, v);
  if (unit == 2) Percent(n, v);
  // For properties without an auto form the argument is nullptr, and calling it would not compile,
  // so the branch is removed at compile time. Unit 3 then sets nothing.
  if constexpr (!std::is_same_v<decltype(Auto), std::nullptr_t>) {
    if (unit == 3) Auto(n);
  }
}
// Unlike the other lengths, unit 0 has an effect here: it sets the basis to auto, just as unit 3
// does. The value is ignored in both cases.
void StyleSetFlexBasis(ztval node, double value, int32_t unit) {
  YGNodeRef n = Node(node).node;
  const float v = ForYoga(static_cast<float>(value));
  if (unit == 1) YGNodeStyleSetFlexBasis(n, v);
  if (unit == 2) YGNodeStyleSetFlexBasisPercent(n, v);
  if (unit == 0 || unit == 3) YGNodeStyleSetFlexBasisAuto(n);
}
// The size is taken in points, so there is no unit argument.
void StyleSetGap(ztval node, int32_t gutter, double size) {
  YGNodeRef n = Node(node).node;
  YGNodeStyleSetGap(n, static_cast<YGGutter>(InRange("gutter", gutter, 3)), ForYoga(static_cast<float>(size)));
}
// Positions take points or percent. Unit 0, unit 3 and unknown units leave the edge unchanged
// without an error, but a bad edge raises one.
void StyleSetPosition(ztval node, int32_t edge, double value, int32_t unit) {
  YGNodeRef n = Node(node).node;
  const auto e = static_cast<YGEdge>(InRange("edge", edge, 9));
  const float v = ForYoga(static_cast<float>(value));
  if (unit == 1) YGNodeStyleSetPosition(n, e, v);
  if (unit == 2) YGNodeStyleSetPositionPercent(n, e, v);
}
// Serves margin, padding and border with a value in points. Percent and auto margins cannot be set
// this way, though the margin getter can report them when they came from a panel's own style.
template <auto Setter>
void StyleSetEdge(ztval node, int32_t edge, double value) {
  YGNodeRef n = Node(node).node;
  Setter(n, static_cast<YGEdge>(InRange("edge", edge, 9)), ForYoga(static_cast<float>(value)));
}

// ---- Enum groups

constexpr EnumMember kUnit[] = {{"point", 1}, {"percent", 2}, {"auto", 3}};
// The numbers in these tables go to Yoga by a plain cast, so they must equal Yoga's own values.
// The counts passed to the range checks must also match the tables: 6 here, 9 for the alignments,
// 4 for the flex directions.
constexpr EnumMember kJustifyMembers[] = {{"start", 0}, {"center", 1}, {"flex_end", 2}, {"space_between", 3},
                                          {"space_around", 4}, {"space_evenly", 5}};
constexpr EnumMember kDirectionMembers[] = {{"inherit", 0}, {"LTR", 1}, {"RTL", 2}};
// Column is 0 and row is 1, the same numbering that the gap getter and setter cast to YGGutter.
constexpr EnumMember kGutterMembers[] = {{"column", 0}, {"row", 1}, {"all_gutters", 2}};
// StyleSetDisplay compares with 1 directly to decide the visibility, so "none" has to keep that
// value.
constexpr EnumMember kDisplayMembers[] = {{"flex", 0}, {"none", 1}};
constexpr EnumMember kFlexDirectionMembers[] = {{"column", 0}, {"column_reverse", 1}, {"row", 2}, {"row_reverse", 3}};
constexpr EnumMember kAlignMembers[] = {{"auto_", 0},  {"flex_start", 1},    {"center", 2},
                                        {"flex_end", 3}, {"stretch", 4},     {"baseline", 5},
                                        {"space_between", 6}, {"space_around", 7}, {"space_evenly", 8}};
constexpr EnumMember kWrapMembers[] = {{"no_wrap", 0}, {"wrap", 1}, {"reverse", 2}};
// The first four are left, top, right, bottom, which is not the order of kEdges in the layout
// code. The edge checks of the style functions use the 9 members as their limit.
constexpr EnumMember kEdgeMembers[] = {{"left", 0},  {"top", 1},        {"right", 2},    {"bottom", 3},    {"start", 4},
                                       {"_end", 5}, {"horizontal", 6}, {"vertical", 7}, {"all_edges", 8}};
constexpr EnumGroup kFlexPanelGroups[] = {
    {"flexpanel_unit", kUnit, false},
    {"flexpanel_position_type", kFlexPositionTypes, false},
    {"flexpanel_justify", kJustifyMembers, false},
    {"flexpanel_direction", kDirectionMembers, false},
    {"flexpanel_gutter", kGutterMembers, false},
    {"flexpanel_display", kDisplayMembers, false},
    {"flexpanel_flex_direction", kFlexDirectionMembers, false},
    {"flexpanel_align", kAlignMembers, false},
    {"flexpanel_wrap", kWrapMembers, false},
    {"flexpanel_edge", kEdgeMembers, false},
};

// Passed to the family below as a function, so the groups are defined when the family is
// registered and not at program start.
void DefineFlexPanelEnumGroups() {
  for (const EnumGroup& group : kFlexPanelGroups) DefineEnumGroup(group);
}

// Ties each function to its script name and argument names, which are listed in the order of the
// function's parameters. A new builtin needs an entry here and a new total in the assertion below.
constexpr Builtin kFlexPanelBuiltins[] = {
    Bind<flexpanel_create_node, "flexpanel_create_node", "description">(),
    Bind<flexpanel_delete_node, "flexpanel_delete_node", "node", "recursive">(),
    Bind<flexpanel_node_insert_child, "flexpanel_node_insert_child", "node", "child", "index">(),
    Bind<flexpanel_node_remove_child, "flexpanel_node_remove_child", "node", "child">(),
    Bind<flexpanel_node_remove_all_children, "flexpanel_node_remove_all_children", "node">(),
    Bind<flexpanel_node_get_num_children, "flexpanel_node_get_num_children", "node">(),
    Bind<flexpanel_node_get_child, "flexpanel_node_get_child", "node", "index_or_name">(),
    Bind<flexpanel_node_get_child_hash, "flexpanel_node_get_child_hash", "node", "name">(),
    Bind<flexpanel_node_get_parent, "flexpanel_node_get_parent", "node">(),
    Bind<flexpanel_node_get_name, "flexpanel_node_get_name", "node">(),
    Bind<flexpanel_node_get_data, "flexpanel_node_get_data", "node">(),
    Bind<flexpanel_node_set_name, "flexpanel_node_set_name", "node", "name">(),
    Bind<flexpanel_node_set_data, "flexpanel_node_set_data", "node", "dataStruct">(),
    Bind<flexpanel_node_get_struct, "flexpanel_node_get_struct", "node">(),
    Bind<flexpanel_calculate_layout, "flexpanel_calculate_layout", "node", "width", "height", "direction",
         "force_dirty">(),
    Bind<flexpanel_node_layout_get_position, "flexpanel_node_layout_get_position", "node", "relative">(),
    Bind<flexpanel_set_rounding_scale, "flexpanel_set_rounding_scale", "scaleFactor">(),
    Bind<flexpanel_get_rounding_scale, "flexpanel_get_rounding_scale">(),
    Bind<flexpanel_node_set_measure_function, "flexpanel_node_set_measure_function", "node", "function">(),
    Bind<flexpanel_node_get_measure_function, "flexpanel_node_get_measure_function", "node">(),
    // The 25 style getters.
    Bind<StyleGet<YGNodeStyleGetAlignContent>, "flexpanel_node_style_get_align_content", "node">(),
    Bind<StyleGet<YGNodeStyleGetAlignItems>, "flexpanel_node_style_get_align_items", "node">(),
    Bind<StyleGet<YGNodeStyleGetAlignSelf>, "flexpanel_node_style_get_align_self", "node">(),
    Bind<StyleGet<YGNodeStyleGetAspectRatio>, "flexpanel_node_style_get_aspect_ratio", "node">(),
    Bind<StyleGet<YGNodeStyleGetDisplay>, "flexpanel_node_style_get_display", "node">(),
    Bind<StyleGet<YGNodeStyleGetFlex>, "flexpanel_node_style_get_flex", "node">(),
    Bind<StyleGet<YGNodeStyleGetFlexGrow>, "flexpanel_node_style_get_flex_grow", "node">(),
    Bind<StyleGet<YGNodeStyleGetFlexShrink>, "flexpanel_node_style_get_flex_shrink", "node">(),
    Bind<StyleGetLength<YGNodeStyleGetFlexBasis>, "flexpanel_node_style_get_flex_basis", "node">(),
    Bind<StyleGet<YGNodeStyleGetFlexDirection>, "flexpanel_node_style_get_flex_direction", "node">(),
    Bind<StyleGet<YGNodeStyleGetFlexWrap>, "flexpanel_node_style_get_flex_wrap", "node">(),
    Bind<StyleGetGap, "flexpanel_node_style_get_gap", "node", "gutter">(),
    Bind<StyleGetEdgeLength<YGNodeStyleGetPosition>, "flexpanel_node_style_get_position", "node", "edge">(),
    Bind<StyleGet<YGNodeStyleGetJustifyContent>, "flexpanel_node_style_get_justify_content", "node">(),
    Bind<StyleGet<YGNodeStyleGetDirection>, "flexpanel_node_style_get_direction", "node">(),
    Bind<StyleGetEdgeLength<YGNodeStyleGetMargin>, "flexpanel_node_style_get_margin", "node", "edge">(),
    Bind<StyleGetEdgeLength<YGNodeStyleGetPadding>, "flexpanel_node_style_get_padding", "node", "edge">(),
    Bind<StyleGetBorder, "flexpanel_node_style_get_border", "node", "edge">(),
    Bind<StyleGet<YGNodeStyleGetPositionType>, "flexpanel_node_style_get_position_type", "node">(),
    Bind<StyleGetLength<YGNodeStyleGetMinWidth>, "flexpanel_node_style_get_min_width", "node">(),
    Bind<StyleGetLength<YGNodeStyleGetMaxWidth>, "flexpanel_node_style_get_max_width", "node">(),
    Bind<StyleGetLength<YGNodeStyleGetMinHeight>, "flexpanel_node_style_get_min_height", "node">(),
    Bind<StyleGetLength<YGNodeStyleGetMaxHeight>, "flexpanel_node_style_get_max_height", "node">(),
    Bind<StyleGetLength<YGNodeStyleGetWidth>, "flexpanel_node_style_get_width", "node">(),
    Bind<StyleGetLength<YGNodeStyleGetHeight>, "flexpanel_node_style_get_height", "node">(),
    // The 25 style setters.
    Bind<StyleSetEnum<YGNodeStyleSetAlignContent, 9, "align">, "flexpanel_node_style_set_align_content", "node",
         "align">(),
    Bind<StyleSetEnum<YGNodeStyleSetAlignItems, 9, "align">, "flexpanel_node_style_set_align_items", "node",
         "align">(),
    Bind<StyleSetEnum<YGNodeStyleSetAlignSelf, 9, "align">, "flexpanel_node_style_set_align_self", "node",
         "align">(),
    Bind<StyleSetFloat<YGNodeStyleSetAspectRatio>, "flexpanel_node_style_set_aspect_ratio", "node",
         "aspect_ratio">(),
    Bind<StyleSetDisplay, "flexpanel_node_style_set_display", "node", "display">(),
    Bind<StyleSetFloat<YGNodeStyleSetFlex>, "flexpanel_node_style_set_flex", "node", "value">(),
    Bind<StyleSetFloat<YGNodeStyleSetFlexGrow>, "flexpanel_node_style_set_flex_grow", "node", "grow">(),
    Bind<StyleSetFloat<YGNodeStyleSetFlexShrink>, "flexpanel_node_style_set_flex_shrink", "node", "shrink">(),
    Bind<StyleSetFlexBasis, "flexpanel_node_style_set_flex_basis", "node", "value", "unit">(),
    Bind<StyleSetEnum<YGNodeStyleSetFlexDirection, 4, "direction">, "flexpanel_node_style_set_flex_direction",
         "node", "direction">(),
    Bind<StyleSetEnum<YGNodeStyleSetFlexWrap, 3, "wrap">, "flexpanel_node_style_set_flex_wrap", "node", "wrap">(),
    Bind<StyleSetGap, "flexpanel_node_style_set_gap", "node", "gutter", "size">(),
    Bind<StyleSetPosition, "flexpanel_node_style_set_position", "node", "edge", "value", "unit">(),
    Bind<StyleSetEnum<YGNodeStyleSetJustifyContent, 6, "justify">, "flexpanel_node_style_set_justify_content",
         "node", "justify">(),
    Bind<StyleSetEnum<YGNodeStyleSetDirection, 3, "direction">, "flexpanel_node_style_set_direction", "node",
         "direction">(),
    Bind<StyleSetEdge<YGNodeStyleSetMargin>, "flexpanel_node_style_set_margin", "node", "edge", "value">(),
    Bind<StyleSetEdge<YGNodeStyleSetPadding>, "flexpanel_node_style_set_padding", "node", "edge", "value">(),
    Bind<StyleSetEdge<YGNodeStyleSetBorder>, "flexpanel_node_style_set_border", "node", "edge", "value">(),
    Bind<StyleSetEnum<YGNodeStyleSetPositionType, 3, "type">, "flexpanel_node_style_set_position_type", "node",
         "type">(),
    Bind<StyleSetLength<YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr>,
         "flexpanel_node_style_set_min_width", "node", "value", "unit">(),
    Bind<StyleSetLength<YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr>,
         "flexpanel_node_style_set_max_width", "node", "value", "unit">(),
    Bind<StyleSetLength<YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr>,
         "flexpanel_node_style_set_min_height", "node", "value", "unit">(),
    Bind<StyleSetLength<YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr>,
         "flexpanel_node_style_set_max_height", "node", "value", "unit">(),
    Bind<StyleSetLength<YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto>,
         "flexpanel_node_style_set_width", "node", "width", "unit">(),
    Bind<StyleSetLength<YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto>,
         "flexpanel_node_style_set_height", "node", "height", "unit">(),
    Bind<layer_get_flexpanel_node, "layer_get_flexpanel_node", "uilayerName">(),
};
// The total is 20 node and layout functions, 25 style getters, 25 style setters and
// layer_get_flexpanel_node. An entry lost or added by mistake stops the build.
static_assert(std::size(kFlexPanelBuiltins) == 71);

}  // namespace
}  // namespace uilayer

// The table and the enum function have internal linkage, so this constant is how other code
// reaches them.
const BuiltinFamily kFlexPanelFamily{"RegisterFlexPanelBuiltins", FunctionLanguage::Script,
                                     uilayer::DefineFlexPanelEnumGroups, uilayer::kFlexPanelBuiltins};

}  // namespace zt

// The flex node table: every Yoga node of a UI layer or a script gets a context naming the container built
// for it (if any), its stable index in the table, its name, data struct and script measure function.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/registry.h"
#include "uilayer/ui_layer_tree.h"
#include "uilayer/uilayer_world.h"

namespace zt::uilayer {

// NaN is Yoga's undefined value and passes through unchanged. Other values are limited to a
// billion either way, so an infinity becomes 1e9 or -1e9.
float ForYoga(float v) { return std::isnan(v) ? v : std::clamp(v, -1e9f, 1e9f); }

// The new context takes the next index at the end of the table, and that index is what script
// handles carry. The table owns the context; the Yoga node holds a plain pointer to it.
YGNodeRef CreateFlexNode(UILayerContainer* owner) {
  UILayerWorld& world = GetUILayerWorld();
  YGNodeRef node = YGNodeNewWithConfig(world.config);
  if (node == nullptr) return nullptr;
  auto context = std::make_unique<FlexNodeContext>();
  context->index = static_cast<int32_t>(world.nodes.size());
  context->node = node;
  context->owner = owner;
  YGNodeSetContext(node, context.get());
  world.nodes.push_back(std::move(context));
  return node;
}

// The context is read before the node is freed, since the pointer lives in the node. YGNodeFree
// also unlinks the node from its parent and its children. The measure function and data are
// released while the context still exists, because both calls use it.
void FreeFlexNode(YGNodeRef node) {
  if (node == nullptr) return;
  auto* context = static_cast<FlexNodeContext*>(YGNodeGetContext(node));
  YGNodeFree(node);
  if (context == nullptr) return;
  SetFlexMeasureFunction(context, kUndefinedValue);
  SetFlexNodeData(context, nullptr);
  UILayerWorld& world = GetUILayerWorld();
  const auto index = static_cast<size_t>(context->index);
  // The slot is emptied but stays in the table, so the indices of other nodes do not shift and an
  // old handle finds null.
  if (index < world.nodes.size() && world.nodes[index].get() == context) world.nodes[index].reset();
}

void FreeFlexNodeAndOwner(FlexNodeContext* context, bool recursive) {
  YGNodeRef node = context->node;
  if (recursive) {
    const size_t count = YGNodeGetChildCount(node);
    for (size_t i = 0; i < count; ++i) {
      // Freeing a child takes it out of this node's list, so the next one moves to position 0.
      // With three children, position 0 is taken three times.
      YGNodeRef child = YGNodeGetChild(node, 0);
      if (child == nullptr) break;
      FreeFlexNodeAndOwner(GetFlexNodeContext(child), true);
    }
  }
  // The owner no longer reaches the node: its destructor then deletes its elements only, and the children
  // left under the node stay alive as roots.
  UILayerContainer* owner = context->owner;
  // The owner is held in a local variable because FreeFlexNode destroys the context that named it.
  if (owner != nullptr) owner->node = nullptr;
  FreeFlexNode(node);
  delete owner;
}

FlexNodeContext* GetFlexNodeContext(YGNodeConstRef node) {
  return node != nullptr ? static_cast<FlexNodeContext*>(YGNodeGetContext(node)) : nullptr;
}

UILayerContainer* GetFlexNodeOwner(YGNodeConstRef node) {
  const auto* context = static_cast<const FlexNodeContext*>(YGNodeGetContext(node));
  return context != nullptr ? context->owner : nullptr;
}

// The name and its interned key are set together; FindFlexNodeByName compares the key alone.
void SetFlexNodeName(YGNodeRef node, std::string_view name) {
  auto* context = static_cast<FlexNodeContext*>(YGNodeGetContext(node));
  if (context == nullptr) return;
  context->name.assign(name);
  context->named = true;
  context->name_key = static_cast<int32_t>(InternName(context->name));
}

// The context keeps its data struct rooted. Setting the same struct again changes nothing, and
// null just releases the old one. The new root is added before the old one is removed.
void SetFlexNodeData(FlexNodeContext* context, QXObjectBase* data) {
  if (context->data == data) return;
  if (data != nullptr) AddValueRoot(MakeObjectValue(data));
  if (context->data != nullptr) RemoveValueRoot(MakeObjectValue(context->data));
  context->data = data;
}

// The table runs parallel to the node table by index and grows on demand. Clearing a function that
// has no slot returns early, so nodes without one cost no space. As above, the new value is rooted
// before the old one is released.
void SetFlexMeasureFunction(FlexNodeContext* context, ztval function) {
  std::vector<ztval>& table = GetUILayerWorld().measure_functions;
  const auto index = static_cast<size_t>(context->index);
  if (index >= table.size()) {
    if (Is(function, ValueKind::Undefined)) return;
    table.resize(index + 1, kUndefinedValue);
  }
  AddValueRoot(function);
  RemoveValueRoot(table[index]);
  table[index] = function;
}

ztval GetFlexMeasureFunction(const FlexNodeContext* context) {
  const std::vector<ztval>& table = GetUILayerWorld().measure_functions;
  const auto index = static_cast<size_t>(context->index);
  return index < table.size() ? table[index] : kUndefinedValue;
}

bool FlexNodeHasMeasureFunction(YGNodeConstRef node) {
  const FlexNodeContext* context = GetFlexNodeContext(node);
  return context != nullptr && !Is(GetFlexMeasureFunction(context), ValueKind::Undefined);
}

// The script function gets width, width mode, height and height mode. A result that is no object,
// or lacks a key, keeps the given size: for 100x50, a result with just a width of 40 gives 40x50.
YGSize CallFlexMeasureFunction(YGNodeConstRef node, float width, YGMeasureMode width_mode, float height,
                               YGMeasureMode height_mode) {
  const FlexNodeContext* context = GetFlexNodeContext(node);
  const ztval function = context != nullptr ? GetFlexMeasureFunction(context) : kUndefinedValue;
  if (ValueAsObject(function) == nullptr) RaiseScriptError(ErrorKind::TypeError, "type error");
  const ztval args[4] = {MakeRealValue(width), MakeInt32Value(static_cast<int32_t>(width_mode)),
                         MakeRealValue(height), MakeInt32Value(static_cast<int32_t>(height_mode))};
  const ztval result = JS_Call(MakeObjectValue(GetGlobalObject()), function, 4, args);
  YGSize size{width, height};
  if (QXObjectBase* object = ValueAsObject(result)) {
    // The result is held by this local variable alone, so it is rooted while names are interned
    // and properties are read.
    ScopedValueRoot keep(result);
    const KeyId width_key = InternName("width"), height_key = InternName("height");
    if (object->HasProperty(width_key)) size.width = static_cast<float>(RequireReal(object->Get(width_key)));
    if (object->HasProperty(height_key)) size.height = static_cast<float>(RequireReal(object->Get(height_key)));
  }
  return size;
}

void AppendFlexChild(YGNodeRef parent, YGNodeRef child) {
  // Yoga refuses children on a node that has a measure function, so it is removed first.
  if (YGNodeHasMeasureFunc(parent)) YGNodeSetMeasureFunc(parent, nullptr);
  YGNodeInsertChild(parent, child, YGNodeGetChildCount(parent));
}

// Counts levels below the node: 0 for a lone node, 2 for a node with a grandchild. The walk keeps
// its own list instead of recursing, so it can measure a tree that is too deep for recursion.
int32_t FlexSubtreeHeight(YGNodeRef node) {
  struct Step {
    YGNodeRef node;
    int32_t level;
  };
  int32_t height = 0;
  std::vector<Step> pending{{node, 0}};
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    height = std::max(height, step.level);
    const size_t count = YGNodeGetChildCount(step.node);
    for (size_t i = 0; i < count; ++i) pending.push_back({YGNodeGetChild(step.node, i), step.level + 1});
  }
  return height;
}

// The stack one level of Yoga's layout takes, with room to spare: measured over chains of nodes as about
// 1 KB, and 8 KB under the sanitizers.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kLayoutStackPerLevel = size_t{12} << 10;
#else
constexpr size_t kLayoutStackPerLevel = size_t{2} << 10;
#endif

// One more than the height, because the node itself takes a level too. A height of 9 asks for 10
// levels, which is 20 KB normally and 120 KB under the sanitizers.
bool FlexLayoutFitsStack(int32_t levels) {
  return size_t(levels + 1) * kLayoutStackPerLevel <= NativeStackLeft();
}

}  // namespace zt::uilayer

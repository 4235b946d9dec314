// The flex node table: every Yoga node of a UI layer gets a context naming the container built for it and
// its stable index in the table.
#include <string>

#include "core/name_table.h"
#include "uilayer/ui_layer_tree.h"
#include "uilayer/uilayer_world.h"

namespace zt::uilayer {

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

void FreeFlexNode(YGNodeRef node) {
  if (node == nullptr) return;
  auto* context = static_cast<FlexNodeContext*>(YGNodeGetContext(node));
  YGNodeFree(node);
  if (context == nullptr) return;
  UILayerWorld& world = GetUILayerWorld();
  const auto index = static_cast<size_t>(context->index);
  if (index < world.nodes.size() && world.nodes[index].get() == context) world.nodes[index].reset();
}

UILayerContainer* GetFlexNodeOwner(YGNodeConstRef node) {
  const auto* context = static_cast<const FlexNodeContext*>(YGNodeGetContext(node));
  return context != nullptr ? context->owner : nullptr;
}

void SetFlexNodeName(YGNodeRef node, std::string_view name) {
  auto* context = static_cast<FlexNodeContext*>(YGNodeGetContext(node));
  if (context == nullptr) return;
  context->name.assign(name);
  context->named = true;
  context->name_key = static_cast<int32_t>(InternName(context->name));
}

void AppendFlexChild(YGNodeRef parent, YGNodeRef child) {
  if (YGNodeHasMeasureFunc(parent)) YGNodeSetMeasureFunc(parent, nullptr);
  YGNodeInsertChild(parent, child, YGNodeGetChildCount(parent));
}

}  // namespace zt::uilayer

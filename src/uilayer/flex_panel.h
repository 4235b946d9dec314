// Script flex nodes: their handles, the node descriptions (a struct or its JSON text) and the structs that
// describe a node back, the element structs of script-made panels, and the layout builtins' helpers.
#pragma once

#include <yoga/Yoga.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/forward.h"
#include "core/ztval.h"
#include "script/script.h"
#include "uilayer/ui_layer_tree.h"

namespace zt {

class QXObjectBase;

namespace uilayer {

// ---- Handles

// The root type tag "FlexPanelNode", registered on first use.
uint16_t GetFlexPanelNodeTag();
// The context of the node a handle (or an object that wraps one) names; null for anything else, a deleted
// node included.
FlexNodeContext* ResolveFlexNode(ztval value);
ztval MakeFlexNodeHandle(const FlexNodeContext& context);
// The node of that name key: the node itself, else its subtree depth first in child order; null for none.
FlexNodeContext* FindFlexNodeByName(YGNodeRef node, KeyId key);
// Gives every node of the subtree that has no container an empty flex panel without clipping.
void EnsureFlexPanelContainers(YGNodeRef node);
// The UI layer whose root container lies on the way from the node up to its root (the topmost wins).
UILayer* FindUILayerAbove(YGNodeRef node);
// Lays the layer out again as at room start: its own space kind and rectangle (draw kinds 1 and 2 only).
void RepositionUILayerForScript(UILayer& layer);

// ---- Enum names

// Name and value pairs are the script layer's `EnumMember`.
// The position types: the texts of a description's "positionType" and the members of flexpanel_position_type.
inline constexpr EnumMember kFlexPositionTypes[] = {{"static", 0}, {"relative", 1}, {"absolute", 2}};
// The anchor names: "TopLeft" 0 to "Custom" 9.
std::span<const EnumMember> OriginConstants();
// The value of the constant the string names; a non-string raises "expected string", an unknown text
// "Invalid enum constant '%s' in flexpanel struct".
int32_t GetEnumFunc(std::span<const EnumMember> constants, ztval value);
// The value of the entry whose text equals the string; -1 for a non-string or an unknown text.
int32_t LookupFlexName(std::span<const EnumMember> table, ztval value);

// ---- Element structs

// One element from its struct; the struct's keys must all be ones its kind reads.
std::unique_ptr<UILayerElement> ReadElementStruct(ztval item);
std::vector<std::unique_ptr<UILayerElement>> ReadElementArray(std::span<const ztval> items);

// ---- Descriptions and structs

// The style key names, interned once (the first node's creation does it).
void InternFlexStyleKeys();
// A new node built from the description (absent or undefined: an empty node); a failed description frees
// every node it made and raises its error.
FlexNodeContext* CreateFlexNodeFromValue(bool present, ztval description);
// Applies a description's keys to a node and builds its container and children. False when a key at any
// depth was unknown; `message` then holds the text for the last one met.
bool ApplyFlexDescription(YGNodeRef node, ztval description, std::string* message);
// A length (number, or text: a leading number, "%" for percent, "auto" where the property has one).
using FlexSetter = void (*)(YGNodeRef, float);
using FlexAutoSetter = void (*)(YGNodeRef);
void ParseFlexLength(YGNodeRef node, ztval value, FlexSetter points, FlexSetter percent, FlexAutoSetter automatic);
// The description of a node and its subtree.
QXObjectBase* FlexNodeToStruct(YGNodeRef node);
// A length as a struct writes it: points as a number, percent as text ("50%", "12.5%"); undefined for
// auto and undefined values.
ztval WriteFlexValue(YGValue value);

// ---- Layout

// Marks the node and every descendant that has a parent and a script measure function dirty.
void MarkMeasuredNodesDirty(YGNodeRef node);

}  // namespace uilayer
}  // namespace zt

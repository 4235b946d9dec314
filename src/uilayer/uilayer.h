// UI layers: trees of flex panels read from an archive's "UILR" chunk, laid out by the Yoga flex engine and
// filled with instances, sprites, sequences and text items that live on their own layers of the rooms; and
// the writer of that chunk behind wad_write_uilayers and ztpack's ui_layers kind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

struct BuiltinFamily;
class WAD;

// Makes the subsystem's state in the installed runtime; the program makes every world at start-up.
void MakeUILayerWorld();

// The box and clip rectangle of all UI positioning: left, top, right, bottom.
struct tagQXRECT {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// ---- Registration

// Registration step "RegisterWadWriteUILayerBuiltins": wad_write_uilayers, then the set-up: the "UILR"
// resource chunk, the room-start and after-loop hooks, the UI layers' room system (the layout of
// screen-space layers in each pass, copied layers, a layer made visible) and the lookup of the UI layer that
// owns a room layer. Each part of the set-up may run again (a runtime that shut its rooms down and starts
// them again): the chunk's row is replaced, the hooks are added once, the room system and the lookup replace
// the ones there.
extern const BuiltinFamily kWadWriteUILayerFamily;
void SetUpUILayers();
// The ten flexpanel enum groups, then the 71 flexpanel builtins.
extern const BuiltinFamily kFlexPanelFamily;

// ---- The "UILR" chunk writer

// One word of a node's data block, in the order written.
struct UILayerWord {
  enum class Kind : uint8_t { Int, Float, String };
  Kind kind = Kind::Int;
  int32_t i = 0;
  float f = 0;
  std::string s;
};
// A node description, converted: its node type (0 layer, 1 flex panel, 3 instance, 4 sequence graphic,
// 5 sprite graphic, 6 text item, 7 effect layer), its data block and, for layers and panels, its children.
struct UILayerNodeDescription {
  int32_t type = 0;
  std::vector<UILayerWord> block;
  std::vector<UILayerNodeDescription> children;
};
struct UILayerEntryDescription {
  std::string name;  // the list entry's name (not written)
  UILayerNodeDescription data;
};
// Writes the "UILR" chunk: the offset table, then each layer's records depth first (a node's record before
// its children's, its data block after them).
void WriteUILayers(WAD& writer, std::span<const UILayerEntryDescription> layers);

// What a description key holds and how it is written. ContainerProperties and ElementFlex are structs of
// the keys of kContainerPropertyKeys and kElementFlexKeys; LengthPair is a struct {value, unit}; Colour is
// the pair of keys "blend" and "alpha"; IntPlusOne is an int written plus 1; EffectProperties an array of
// {type, name, value}.
enum class UILayerKeyKind : uint8_t {
  Int, Number, Bool, String, LengthPair, ContainerProperties, ElementFlex, Colour, IntPlusOne, EffectProperties };
struct UILayerKey {
  std::string_view name;
  UILayerKeyKind kind;
};
// A node class: its "class" text, node type, whether it has "children", and its block's keys in order.
struct UILayerClass {
  std::string_view name;
  int32_t type;
  bool has_children;
  std::span<const UILayerKey> keys;
};
extern const std::span<const UILayerClass> kUILayerClasses;
extern const std::span<const UILayerKey> kContainerPropertyKeys;
extern const std::span<const UILayerKey> kElementFlexKeys;
// The class of that name, or null.
const UILayerClass* FindUILayerClass(std::string_view name);
// The colour word of a blend and an alpha: alpha × 255 in single precision, truncated and held to 0..255,
// in the top byte; the blend's low 24 bits below.
int32_t UILayerColour(int32_t blend, float alpha);
// The text of the error an unknown "class" raises.
inline constexpr std::string_view kUnexpectedViewType = "Unexpected view type in WriteUILayers";

}  // namespace zt

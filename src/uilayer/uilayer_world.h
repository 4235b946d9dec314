// The UI-layer subsystem's state in the runtime: the Yoga configuration every flex node is made with, the
// flex node table (whose indexes stay stable for the life of the runtime), the creation counter of archive
// elements, the once-flag of the room-start hook and the draw pass's layout memo. Main thread only.
#pragma once

#include <yoga/Yoga.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/forward.h"
#include "core/runtime.h"
#include "uilayer/ui_layer_tree.h"

namespace zt {

struct UILayerWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::UILayers;
  UILayerWorld();
  // Destroys the UI layers still held (without room work), frees every flex node still listed, then the
  // configuration.
  ~UILayerWorld() override;

  YGConfigRef config = nullptr;
  // The flex node table: entry i holds the context of the node with index i, null once the node is freed.
  std::vector<std::unique_ptr<uilayer::FlexNodeContext>> nodes;
  // The script measure function of each node index (undefined for none), each word rooted.
  std::vector<ztval> measure_functions;
  // The flex style key names interned once (InternFlexStyleKeys).
  std::vector<KeyId> style_keys;
  // Above 0 while a script layout runs: the measure functions it calls may not change the tree.
  int32_t layout_depth = 0;
  int32_t creation_counter = 10;
  bool room_layers_created = false;
  // Set once a UILR record has been read: the UI layer resources then exist to be released at teardown.
  bool records_read = false;
  // Set while the runtime destroys this world: the UI layers go without touching the rooms.
  bool tearing_down = false;
  // The screen-space layout of the draw pass: the frame and rectangle it was last run for.
  bool pass_laid_out = false;
  int32_t pass_frame = 0;
  tagQXRECT pass_rect;
};

UILayerWorld& GetUILayerWorld();

// Marks a layout in progress for its lifetime (layouts may nest through measure functions).
struct FlexLayoutScope {
  FlexLayoutScope() { ++GetUILayerWorld().layout_depth; }
  ~FlexLayoutScope() { --GetUILayerWorld().layout_depth; }
  FlexLayoutScope(const FlexLayoutScope&) = delete;
  FlexLayoutScope& operator=(const FlexLayoutScope&) = delete;
};

}  // namespace zt

// What the sprite subsystem keeps between calls, owned by the runtime.
#pragma once

#include <optional>
#include <vector>

#include "core/runtime.h"
#include "sprites/skeletal_sprites.h"
#include "sprites/sprites.h"

namespace zt {

struct SpritesWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Sprites;
  // How BuildFrameImages reads frame pixels back from textures; null: from the textures' CPU images.
  TextureReadBack read_back = nullptr;
  SpriteDrawHooks draw_hooks;
  SkeletonOwnerEventRunner owner_event_runner = nullptr;
  std::optional<VisibleArea> visible_area;
  TextureGroupSpriteMap texture_group_sprites;
  std::vector<float> vector_scratch;  // vector drawing's working buffers, made on first use
  SkeletonSpritesState skeleton_state;
};

SpritesWorld& GetSpritesWorld();

}  // namespace zt

// What the sprite subsystem keeps between calls, owned by the runtime.
#pragma once

#include "core/runtime.h"
#include "sprites/sprites.h"

namespace zt {

struct SpritesWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Sprites;
  // How BuildFrameImages reads frame pixels back from textures; null: from the textures' CPU images.
  TextureReadBack read_back = nullptr;
};

SpritesWorld& GetSpritesWorld();

}  // namespace zt

// The parameter type of every builtin argument that takes a sprite: Bind<> converts it with
// ValueToSpriteIndex, so a bad value raises "value was not an asset ref" naming the argument.
#pragma once

#include <cstdint>

#include "script/binding.h"
#include "sprites/sprites.h"

namespace zt {

// A builtin argument that names a sprite: the index it converts to, not yet looked up.
struct SpriteArg {
  int32_t index;
};

template <>
struct ArgTo<SpriteArg> {
  static SpriteArg Convert(ztval v) { return SpriteArg{ValueToSpriteIndex(v)}; }
};

}  // namespace zt

// The sprite and tileset resource kinds of ztpack.
#pragma once

#include "ztpack/resource_kinds.h"

namespace zt {

extern const ResourceKind kSpriteKind;
extern const ResourceKind kTilesetKind;

}  // namespace zt

// The effect subsystem's state in the runtime: the effect-step counter and the pool of temporary surfaces
// filters draw through. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/runtime.h"

namespace zt {

// A pooled surface: its size and id, the effect step of its last release (-1 until released) and whether
// a filter holds it.
struct TempSurface {
  int32_t width = 0, height = 0;
  int32_t surface = -1;
  int32_t releasedAt = -1;
  bool inUse = false;
};

struct EffectsWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Effects;

  // Grows by one at the end of every effect step.
  int32_t effectStep = 0;
  std::vector<std::unique_ptr<TempSurface>> temp_surfaces;
};

EffectsWorld& GetEffectsWorld();

}  // namespace zt

// What the maths classes keep between calls, owned by the runtime.
#pragma once

#include <array>
#include <cstdint>

#include "core/runtime.h"
#include "maths3d/maths_records.h"

namespace zt {

struct Maths3DWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Maths3D;

  // Each class's prototype, set by the registration (which keeps them alive on the class objects).
  std::array<QXObjectBase*, static_cast<size_t>(MathsClass::Count)> prototypes{};
  // The state of the random components' generator (MathsRandom15).
  uint64_t random_next = 1;
};

Maths3DWorld& GetMaths3DWorld();

}  // namespace zt

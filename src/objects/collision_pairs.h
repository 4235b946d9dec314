// The collision pairs as systems beside the collision pass read them: two objects with a collision event
// between them (descendants of an event's other object included), built after loading.
#pragma once

#include <cstdint>
#include <vector>

namespace zt {

// The other member of every pair that contains the object; the object itself for its pair with itself.
std::vector<int32_t> CollisionPairs_Partners(int32_t object_index);

}  // namespace zt

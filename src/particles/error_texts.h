// The particle subsystem's message texts that more than one site raises or logs, each named once.
#pragma once

namespace zt {

inline constexpr const char* kSameTypeSpawn = "Error: a particle cannot spawn another of the same type";
inline constexpr const char* kAssetNotFound = "asset not found";
inline constexpr const char* kBurstAssetMissing = "part_particles_burst :: particle system asset does not exist!";

}  // namespace zt

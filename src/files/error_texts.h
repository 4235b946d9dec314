// The files subsystem's message texts that more than one site raises, each named once; "%d" marks where the
// id or count goes.
#pragma once

namespace zt {

inline constexpr const char kIllegalBufferIndex[] = "Illegal Buffer Index %d";
inline constexpr const char kIllegalSourceBufferIndex[] = "Illegal Source Buffer Index %d";
inline constexpr const char kIllegalDestinationBufferIndex[] = "Illegal Destination Buffer Index %d";
inline constexpr const char kSameSourceAndDestination[] = "Source and Destination buffers can't be the same";
inline constexpr const char kMixedSavesAndLoads[] = "mixing async save and loads in the same group";

}  // namespace zt

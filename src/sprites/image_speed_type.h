// How an image's playback speed counts: the speed type of sprites, sequences and the layer elements that
// show them. The archives and the scripts carry it as its number.
#pragma once

#include <cstdint>

namespace zt {

// Frames per second, or frames per game frame.
enum class ImageSpeedType : int32_t { PerSecond = 0, PerGameFrame = 1 };

}  // namespace zt

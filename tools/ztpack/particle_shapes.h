// The built-in particle shapes as images: ztpack embeds them in archives whose particles need them, so that
// shape particles draw without the project bringing its own images.
#pragma once

#include <cstdint>
#include <memory>

#include "images/vexa_image.h"

namespace zt {

inline constexpr int32_t kParticleShapeImageSize = 64;  // drawn centred at (32, 32)

// Shape 0 (pt_shape_pixel) to 13 (pt_shape_snow): white, the shape in the alpha channel, so that a particle's
// colour tints it.
std::shared_ptr<VexaImage> DrawParticleShape(int32_t shape);

}  // namespace zt

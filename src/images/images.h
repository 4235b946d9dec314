// Images on the CPU: what other subsystems may use of it stands in the public headers beside this one. The
// decoders' and writers' libraries (libpng, libjpeg, giflib, bzip2) stay private to it.
//
//   vexa_image.h     a CPU image of 8-bit RGBA pixels: region copy, resize, blit, opaque bounds
//   image_codecs.h   image payload kinds, their decoders (also on the job worker) and the PNG, QOI and
//                    "qoz2" writers
//   image_support.h  the size limit every decoder applies, and the writers' file helpers
#pragma once

#include "images/image_codecs.h"
#include "images/image_support.h"
#include "images/vexa_image.h"

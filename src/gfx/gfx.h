// Graphics: what other subsystems may use of it.
#pragma once

// A CPU image of 8-bit RGBA pixels: region copy, resize, blit, opaque bounds.
#include "gfx/vexa_image.h"

// Image payload kinds, their decoders and the PNG, QOI and "qoz2" writers.
#include "gfx/image_codecs.h"

// Animated GIF recording from surfaces into byte buffers, and the gif_* builtins' bodies.
#include "gfx/gif_writer.h"

// The texture table, the texture factory and the runtime texture groups the archives fill.
#include "gfx/texture_table.h"

// Inflating one zlib stream into a memory-manager block, with the output bound buffers live under.
#pragma once

#include <cstdint>

#include "files/buffer.h"

namespace zt {

// The most bytes a buffer holds.
inline constexpr int64_t kInflateLimit = 0x7FFFFFFF;

// The whole output of the stream, or no block when the bytes are not one complete stream or it would
// inflate past output_limit (logged as an inflate failure).
SizedBlock InflateStream(const uint8_t* bytes, uint32_t length, int64_t output_limit);

}  // namespace zt

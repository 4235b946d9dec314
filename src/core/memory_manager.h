// Raw native blocks for the runtime. Every allocating call carries the caller's source file and line as
// diagnostic labels; blocks come from the C allocator and go back through MemoryManager::Free only.
#pragma once

#include <cstdint>

namespace zt::MemoryManager {

// Null for size 0; otherwise a new block, zero-filled when `clear` is set.
void* Alloc(uint64_t size, const char* file, int line, bool clear);

// A block of element_size × count1 × count2 bytes (pixel buffers: 4 × width × height); null when the
// product is 0 or does not fit in 64 bits.
void* AllocArray(uint64_t element_size, uint64_t count1, uint64_t count2, const char* file, int line,
                 bool clear);

// Releases a block; null is ignored.
void Free(void* block);

// New size 0 releases the block and returns null. Otherwise the block is resized (it may move) and, when it
// grows, bytes old_size .. new_size − 1 are zeroed.
void* Realloc(void* block, uint64_t old_size, uint64_t new_size, const char* file);

// Realloc on the pointer held at `block`, storing the result back there.
void ResizeBlock(void** block, uint64_t old_size, uint64_t new_size, const char* file);

}  // namespace zt::MemoryManager

// The memory manager over the C allocator.
#include "core/core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace zt::MemoryManager {
namespace {

// Nothing in the runtime checks for a failed allocation, and the structures kept in these blocks are not
// built to survive an exception halfway through an update: the process ends here, with the label of the
// call that failed.
[[noreturn]] void OutOfMemory(uint64_t size, const char* file, int line) {
  char where[200];
  std::snprintf(where, sizeof where, "%s:%d", file ? file : "?", line);
  FatalOutOfMemory(size, where);
}

}  // namespace

void* Alloc(uint64_t size, const char* file, int line, bool clear) {
  if (size == 0) return nullptr;
  void* block = clear ? std::calloc(1, size) : std::malloc(size);
  if (!block) OutOfMemory(size, file, line);
  return block;
}

void* AllocArray(uint64_t element_size, uint64_t count1, uint64_t count2, const char* file, int line,
                 bool clear) {
  uint64_t size = 0;
  if (__builtin_mul_overflow(element_size, count1, &size) || __builtin_mul_overflow(size, count2, &size)) {
    return nullptr;
  }
  return Alloc(size, file, line, clear);
}

void Free(void* block) { std::free(block); }

void* Realloc(void* block, uint64_t old_size, uint64_t new_size, const char* file) {
  if (new_size == 0) {
    std::free(block);
    return nullptr;
  }
  void* resized = std::realloc(block, new_size);
  if (!resized) OutOfMemory(new_size, file, 0);
  if (new_size > old_size) std::memset(static_cast<char*>(resized) + old_size, 0, new_size - old_size);
  return resized;
}

void ResizeBlock(void** block, uint64_t old_size, uint64_t new_size, const char* file) {
  *block = Realloc(*block, old_size, new_size, file);
}

}  // namespace zt::MemoryManager

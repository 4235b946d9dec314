// Slab pools: regions of blocks, block lists, slot free lists and the detached pool's end.
#include "core/slab_pool.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/core.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZT_SLAB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZT_SLAB_ASAN 1
#endif
#endif

#if defined(ZT_SLAB_ASAN)
#include <sanitizer/asan_interface.h>
#else
#include <sys/mman.h>
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25  // Linux 6.1; older kernels refuse it and the region keeps its small pages
#endif
#endif

namespace zt {

// A block's header; its slots follow it. Blocks with a free slot are linked in their pool's open list;
// full blocks are in no list (their records' addresses lead to them).
struct SlabBlock {
  SlabBlockNumbering numbering;  // first: SlabPool::SlotNumber reads it from the block's address
  SlabPoolState* pool;
  SlabBlock* previous;
  SlabBlock* next;
  void* free_head;  // freed slots, each holding the next one's address in its first word
  void* free_tail;
  uint32_t live;    // slots handed out and not freed
  uint32_t carved;  // slots handed out at least once: the rest have never been used
};

// Blocks are carved from regions of kBlocksPerRegion, each aligned to its size: a region whose blocks
// have all been handed out is asked to be backed by one large page, so that a walk over records spread
// over tens of megabytes does not miss the address translation cache at every few records. A pool that
// never fills its first region (most games) keeps small pages, and none is made resident ahead of use.
constexpr size_t kRegionSize = SlabPool::kRegionSize;
constexpr uint32_t kBlocksPerRegion = kRegionSize / SlabPool::kBlockSize;
constexpr uint32_t kWholeRegion = kBlocksPerRegion == 32 ? ~uint32_t{0} : (uint32_t{1} << kBlocksPerRegion) - 1;
static_assert(kBlocksPerRegion >= 1 && kBlocksPerRegion <= 32 && kRegionSize % SlabPool::kBlockSize == 0);

struct SlabRegion {
  char* base;
  uint32_t unused;  // bit i: block i is not handed out
  bool filled;      // every block has been handed out at once, and the large page asked for
};

struct SlabPoolState {
  size_t slot_size;
  size_t first_slot;  // offset of slot 0 in a block
  uint32_t slots_per_block;
  uint32_t slot_reciprocal;  // copied into each block's numbering
  SlabBlock* open_head = nullptr;
  SlabBlock* open_tail = nullptr;
  SlabBlock* spare = nullptr;  // the one empty block kept for reuse, last in the open list
  size_t live = 0;
  size_t blocks = 0;
  bool detached = false;
  std::vector<SlabRegion> regions = {};  // in the order mapped; new blocks come from the first with one unused
  uint32_t serials = 0;                   // block numbers handed out so far
  std::vector<uint32_t> free_serials = {};  // those of blocks given back, for the next blocks
};

namespace {

#if defined(ZT_SLAB_ASAN)
constexpr bool kLateReuse = true;
void Poison(void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void Unpoison(void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
// A slot handed out is never poisoned: a poisoned one given back is freed twice (or was never handed out).
[[maybe_unused]] bool SlotIsFree(void* slot) { return __asan_address_is_poisoned(slot) != 0; }
#else
// Fast path: the slot freed last is reused first, while it is still in the cache.
constexpr bool kLateReuse = false;
void Poison(void*, size_t) {}
void Unpoison(void*, size_t) {}
[[maybe_unused]] bool SlotIsFree(void*) { return false; }
#endif

char* SlotAt(const SlabPoolState& pool, SlabBlock* block, uint32_t index) {
  return reinterpret_cast<char*>(block) + pool.first_slot + size_t{index} * pool.slot_size;
}

SlabBlock* BlockOf(void* slot) {
  return reinterpret_cast<SlabBlock*>(reinterpret_cast<uintptr_t>(slot) & ~(uintptr_t{SlabPool::kBlockSize} - 1));
}

// The link word of a free slot, which stays poisoned around the access.
void* ReadLink(void* slot) {
  Unpoison(slot, sizeof(void*));
  void* next = *static_cast<void**>(slot);
  Poison(slot, sizeof(void*));
  return next;
}
void WriteLink(void* slot, void* next) {
  Unpoison(slot, sizeof(void*));
  *static_cast<void**>(slot) = next;
  Poison(slot, sizeof(void*));
}

void LinkFront(SlabPoolState& pool, SlabBlock* block) {
  block->previous = nullptr;
  block->next = pool.open_head;
  (pool.open_head ? pool.open_head->previous : pool.open_tail) = block;
  pool.open_head = block;
}

void LinkBack(SlabPoolState& pool, SlabBlock* block) {
  block->next = nullptr;
  block->previous = pool.open_tail;
  (pool.open_tail ? pool.open_tail->next : pool.open_head) = block;
  pool.open_tail = block;
}

void Unlink(SlabPoolState& pool, SlabBlock* block) {
  (block->previous ? block->previous->next : pool.open_head) = block->next;
  (block->next ? block->next->previous : pool.open_tail) = block->previous;
  block->previous = block->next = nullptr;
}

#if defined(ZT_SLAB_ASAN)
// Regions are malloc's chunks here, so that the leak checker scans what records point to.
void* MapRegion() { return std::aligned_alloc(kRegionSize, kRegionSize); }
void UnmapRegion(void* region) { std::free(region); }
void DropPages(void*) {}
void AskLargePage(void*) {}
#else
// Regions are mapped from the system: malloc would carve each aligned region out of a span twice its size
// and leave the rest as fragments in its heap. Twice the size is mapped and the unaligned head and tail
// are given back; pages count in the resident set only once slots on them are used.
void* MapRegion() {
  constexpr size_t kSpan = 2 * kRegionSize;
  void* mapped = mmap(nullptr, kSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t region = (start + kRegionSize - 1) & ~(uintptr_t{kRegionSize} - 1);
  if (region > start) munmap(mapped, region - start);
  const uintptr_t end = region + kRegionSize;
  if (start + kSpan > end) munmap(reinterpret_cast<void*>(end), start + kSpan - end);
  return reinterpret_cast<void*>(region);
}
void UnmapRegion(void* region) { munmap(region, kRegionSize); }
// A block given back while its region holds others: its pages leave the resident set.
void DropPages(void* block) { madvise(block, SlabPool::kBlockSize, MADV_DONTNEED); }
// Best effort: the kernel copies the region into one large page when it can, and refusing is harmless.
void AskLargePage(void* region) { madvise(region, kRegionSize, MADV_COLLAPSE); }
#endif

SlabRegion* RegionOf(SlabPoolState& pool, const void* block) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{kRegionSize} - 1);
  for (SlabRegion& region : pool.regions) {
    if (reinterpret_cast<uintptr_t>(region.base) == base) return &region;
  }
  ZT_ASSERT(false && "a block outside its pool's regions");
  return nullptr;
}

// An unused block of the first region that has one, or of a region mapped for it.
void* TakeBlock(SlabPoolState& pool) {
  auto open = std::find_if(pool.regions.begin(), pool.regions.end(),
                           [](const SlabRegion& region) { return region.unused != 0; });
  if (open == pool.regions.end()) {
    pool.regions.reserve(pool.regions.size() + 1);
    void* memory = MapRegion();
    if (memory == nullptr) throw std::bad_alloc();
    Poison(memory, kRegionSize);
    pool.regions.push_back(SlabRegion{static_cast<char*>(memory), kWholeRegion, false});
    open = pool.regions.end() - 1;
  }
  const int index = std::countr_zero(open->unused);
  open->unused &= ~(uint32_t{1} << index);
  char* block = open->base + size_t(index) * SlabPool::kBlockSize;
  Unpoison(block, SlabPool::kBlockSize);
  if (open->unused == 0 && !open->filled) {
    open->filled = true;
    AskLargePage(open->base);
  }
  return block;
}

SlabBlock* NewBlock(SlabPoolState& pool) {
  pool.free_serials.reserve(pool.serials + 1);  // so that giving the block back cannot fail
  void* memory = TakeBlock(pool);
  uint32_t serial = pool.serials;
  if (pool.free_serials.empty()) {
    ++pool.serials;
  } else {
    serial = pool.free_serials.back();
    pool.free_serials.pop_back();
  }
  const SlabBlockNumbering numbering{serial, static_cast<uint32_t>(pool.first_slot), pool.slots_per_block,
                                     pool.slot_reciprocal};
  auto* block = new (memory) SlabBlock{numbering, &pool, nullptr, nullptr, nullptr, nullptr, 0, 0};
  Poison(SlotAt(pool, block, 0), size_t{pool.slots_per_block} * pool.slot_size);
  ++pool.blocks;
  LinkFront(pool, block);
  return block;
}

// The block must be empty and in no list. Its region goes back to the system with its last block.
void ReleaseBlock(SlabPoolState& pool, SlabBlock* block) {
  ZT_ASSERT(block->live == 0);
  if (pool.spare == block) pool.spare = nullptr;
  --pool.blocks;
  pool.free_serials.push_back(block->numbering.serial);
  SlabRegion* region = RegionOf(pool, block);
  region->unused |= uint32_t{1} << ((reinterpret_cast<char*>(block) - region->base) / SlabPool::kBlockSize);
  if (region->unused == kWholeRegion) {
    Unpoison(region->base, kRegionSize);
    UnmapRegion(region->base);
    pool.regions.erase(pool.regions.begin() + (region - pool.regions.data()));
  } else {
    Unpoison(block, SlabPool::kBlockSize);
    DropPages(block);
    Poison(block, SlabPool::kBlockSize);
  }
}

// Releases every empty block; the pool itself goes too once nothing is held from it.
void DropEmptyBlocks(SlabPoolState* pool) {
  for (SlabBlock* block = pool->open_head; block != nullptr;) {
    SlabBlock* next = block->next;
    if (block->live == 0) {
      Unlink(*pool, block);
      ReleaseBlock(*pool, block);
    }
    block = next;
  }
  if (pool->live == 0) {
    ZT_ASSERT(pool->blocks == 0 && pool->regions.empty());
    delete pool;
  }
}

void* TakeSlot(SlabPoolState& pool, SlabBlock* block) {
  const bool fresh_left = block->carved < pool.slots_per_block;
  if (block->free_head != nullptr && !(kLateReuse && fresh_left)) {
    void* slot = block->free_head;
    block->free_head = ReadLink(slot);
    if (block->free_head == nullptr) block->free_tail = nullptr;
    return slot;
  }
  ZT_ASSERT(fresh_left);
  return SlotAt(pool, block, block->carved++);
}

void PutSlot(SlabBlock* block, void* slot) {
  if (kLateReuse) {
    WriteLink(slot, nullptr);
    if (block->free_tail != nullptr) {
      WriteLink(block->free_tail, slot);
    } else {
      block->free_head = slot;
    }
    block->free_tail = slot;
  } else {
    WriteLink(slot, block->free_head);
    if (block->free_head == nullptr) block->free_tail = slot;
    block->free_head = slot;
  }
}

}  // namespace

SlabPool::SlabPool(size_t slot_size, size_t slot_align, size_t slot_phase) {
  ZT_ASSERT(slot_align != 0 && (slot_align & (slot_align - 1)) == 0 && slot_align <= 64);
  const size_t align = slot_align < 8 ? 8 : slot_align;
  ZT_ASSERT(slot_phase < align && slot_phase % 8 == 0);
  const size_t size = (slot_size + align - 1) / align * align;
  // Blocks are aligned to their size, so an offset slot_phase past a multiple of align is such an address.
  const size_t first = (sizeof(SlabBlock) + align - 1 - slot_phase) / align * align + slot_phase;
  ZT_ASSERT(size > 0 && first + size <= kBlockSize);
  const auto reciprocal = static_cast<uint32_t>(((uint64_t{1} << 32) + size - 1) / size);
  state_ = new SlabPoolState{size, first, static_cast<uint32_t>((kBlockSize - first) / size), reciprocal};
}

SlabPool::~SlabPool() {
  state_->detached = true;
  state_->spare = nullptr;
  DropEmptyBlocks(state_);
}

void* SlabPool::Allocate() {
  SlabPoolState& pool = *state_;
  SlabBlock* block = pool.open_head ? pool.open_head : NewBlock(pool);
  if (block == pool.spare) pool.spare = nullptr;
  void* slot = TakeSlot(pool, block);
  Unpoison(slot, pool.slot_size);
  ++pool.live;
  if (++block->live == pool.slots_per_block) Unlink(pool, block);
  return slot;
}

void SlabPool::Free(void* slot) {
  if (slot == nullptr) return;
  ZT_ASSERT(!SlotIsFree(slot));
  SlabBlock* block = BlockOf(slot);
  SlabPoolState& pool = *block->pool;
  ZT_ASSERT(block->live > 0 && pool.live > 0);
  const bool was_full = block->live == pool.slots_per_block;
  PutSlot(block, slot);
  Poison(slot, pool.slot_size);
  --pool.live;
  --block->live;
  if (was_full) LinkFront(pool, block);
  if (block->live != 0) return;
  if (pool.detached) {
    Unlink(pool, block);
    ReleaseBlock(pool, block);
    if (pool.live == 0) DropEmptyBlocks(&pool);
  } else if (pool.spare == nullptr) {
    // Kept, behind the blocks that still hold records, so that those fill up first.
    pool.spare = block;
    Unlink(pool, block);
    LinkBack(pool, block);
  } else {
    Unlink(pool, block);
    ReleaseBlock(pool, block);
  }
}

size_t SlabPool::slot_number_limit() const { return size_t{state_->serials} * state_->slots_per_block; }

size_t SlabPool::slot_size() const { return state_->slot_size; }
size_t SlabPool::slots_per_block() const { return state_->slots_per_block; }
size_t SlabPool::live_count() const { return state_->live; }
size_t SlabPool::block_count() const { return state_->blocks; }
size_t SlabPool::region_count() const { return state_->regions.size(); }

}  // namespace zt

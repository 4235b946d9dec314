// SlabPool: equal slots for one kind of record, carved from 64 KiB blocks, so that records made by the
// hundred thousand pay neither malloc's chunk header nor its rounding to 16 bytes. Blocks come from 2 MiB
// regions, which a pool holding that much has backed by large pages.
//
// Each block is aligned to its size and starts with a header naming its pool, so a slot finds its block
// and its pool from its address alone: freeing needs no world. A pool whose owner goes away while slots
// are still held lives on, detached, until the last of them is freed, and then goes with its blocks.
// A block whose last slot is freed is given back at once, except one kept empty for reuse, so that a
// record made and freed at a block's edge does not make and free a block each time. A region is given
// back with its last block; a block given back before that leaves the resident set.
//
// Under AddressSanitizer a free slot is poisoned until it is handed out again, and slots are reused as
// late as possible (a block's never-used slots first, then its freed ones oldest first), so a read of a
// freed record is still reported. Regions are then malloc's own chunks (elsewhere they are mapped from the
// system), so the leak checker scans them and reports a detached pool's regions if some record in them is
// never freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace zt {

struct SlabPoolState;

// What every block starts with: its number among its pool's blocks (reused once the block goes) and, copied
// from the pool, what turns a slot's address into its number without reading the pool.
struct SlabBlockNumbering {
  uint32_t serial;
  uint32_t first_slot;
  uint32_t slots_per_block;
  uint32_t slot_reciprocal;  // 2^32 / slot size, rounded up: exact division of offsets below 64 KiB
};

class SlabPool {
 public:
  static constexpr size_t kBlockSize = size_t{64} * 1024;
  static constexpr size_t kRegionSize = size_t{2} * 1024 * 1024;

  // Slots of slot_size bytes (rounded up to a multiple of 8, or of slot_align when larger) at addresses
  // slot_phase past a multiple of slot_align (at most 64): a record whose passes each read one part of it
  // can put each part in one cache line. slot_phase is a multiple of 8 below slot_align.
  SlabPool(size_t slot_size, size_t slot_align, size_t slot_phase = 0);
  // Frees the blocks if no slot is held; else the pool stays until its last slot is freed.
  ~SlabPool();
  SlabPool(const SlabPool&) = delete;
  SlabPool& operator=(const SlabPool&) = delete;

  // An uninitialised slot; throws std::bad_alloc when no block can be had.
  void* Allocate();
  // Gives a slot back to the pool it came from, which may have been detached from its owner.
  static void Free(void* slot);
  // A slot's number, from its address alone: below slot_number_limit(), distinct among the slots held at
  // once, and dense (blocks are numbered from 0, a block given back passing its numbers to the next), so
  // that fields kept beside the records can sit in arrays indexed by it.
  static uint32_t SlotNumber(const void* slot);
  size_t slot_number_limit() const;

  size_t slot_size() const;
  size_t slots_per_block() const;
  // Slots handed out and not yet freed, blocks held, and regions mapped for them.
  size_t live_count() const;
  size_t block_count() const;
  size_t region_count() const;

 private:
  SlabPoolState* state_;
};

inline uint32_t SlabPool::SlotNumber(const void* slot) {
  const auto address = reinterpret_cast<uintptr_t>(slot);
  const uintptr_t block = address & ~(uintptr_t{kBlockSize} - 1);
  const auto& numbering = *reinterpret_cast<const SlabBlockNumbering*>(block);
  const uint64_t offset = address - block - numbering.first_slot;
  const auto index = static_cast<uint32_t>((offset * numbering.slot_reciprocal) >> 32);
  return numbering.serial * numbering.slots_per_block + index;
}

// What a pooled class's operator new and delete call: a record of exactly T's size comes from (and goes
// back to) the pool; a derived class of another size uses the global heap.
template <class T>
void* AllocateFromPool(SlabPool& pool, size_t size) {
  return size == sizeof(T) ? pool.Allocate() : ::operator new(size);
}
template <class T>
void FreeToPool(void* record, size_t size) {
  if (size == sizeof(T)) {
    SlabPool::Free(record);
  } else {
    ::operator delete(record);
  }
}

}  // namespace zt

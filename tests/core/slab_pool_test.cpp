// Slab pools: slots are distinct, aligned and keep their contents through random histories; freed slots
// are reused before new blocks are made; emptied blocks go back (one kept), and regions with their last
// block; slots' numbers are dense and distinct; a pool dropped while slots are
// held lives until they are freed; freed slots are poisoned under AddressSanitizer, where reading one or
// freeing it twice is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "core/slab_pool.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZT_TEST_ASAN 1
#endif
#endif
#if defined(ZT_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace zt {
namespace {

// Fills a slot with a pattern of its key, and checks it is still there.
void Stamp(void* slot, size_t size, uint32_t key) {
  auto* bytes = static_cast<unsigned char*>(slot);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(key * 31 + i);
}
bool HasStamp(const void* slot, size_t size, uint32_t key) {
  const auto* bytes = static_cast<const unsigned char*>(slot);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != static_cast<unsigned char>(key * 31 + i)) return false;
  }
  return true;
}

TEST(SlabPoolTest, SlotsAreAlignedDistinctAndReusedBeforeNewBlocks) {
  struct Row {
    size_t size, align, phase, rounded;
  };
  // Sizes are rounded up to whole 8-byte words (or the alignment if larger); slots sit `phase` bytes past
  // a multiple of the alignment.
  const Row rows[] = {{248, 8, 0, 248},  {72, 8, 0, 72},     {20, 4, 0, 24},   {1, 1, 0, 8},
                      {40, 32, 0, 64},   {1000, 16, 0, 1008}, {248, 64, 40, 256}, {64, 64, 56, 64},
                      {100, 32, 8, 128}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.size << " / " << row.align << " + " << row.phase);
    SlabPool pool(row.size, row.align, row.phase);
    ASSERT_EQ(pool.slot_size(), row.rounded);
    const size_t per_block = pool.slots_per_block();
    ASSERT_GT(per_block, 0u);
    EXPECT_GE(per_block * row.rounded, SlabPool::kBlockSize - 2 * row.rounded - 64);

    // Three blocks and a bit; every slot aligned, none overlapping another (each keeps its stamp).
    const size_t count = 3 * per_block + 5;
    std::vector<void*> slots;
    for (size_t i = 0; i < count; ++i) {
      void* slot = pool.Allocate();
      ASSERT_EQ(reinterpret_cast<uintptr_t>(slot) % row.align, row.phase);
      Stamp(slot, row.rounded, static_cast<uint32_t>(i));
      slots.push_back(slot);
    }
    EXPECT_EQ(pool.block_count(), 4u);
    EXPECT_EQ(pool.live_count(), count);
    for (size_t i = 0; i < count; ++i) ASSERT_TRUE(HasStamp(slots[i], row.rounded, static_cast<uint32_t>(i))) << i;

    // Half freed and made again: no block is added, and the new slots overlap none of the others.
    for (size_t i = 0; i < count; i += 2) SlabPool::Free(slots[i]);
    EXPECT_EQ(pool.live_count(), count / 2);
    for (size_t i = 0; i < count; i += 2) {
      slots[i] = pool.Allocate();
      Stamp(slots[i], row.rounded, static_cast<uint32_t>(i + count));
    }
    EXPECT_EQ(pool.block_count(), 4u);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t key = static_cast<uint32_t>(i % 2 == 0 ? i + count : i);
      ASSERT_TRUE(HasStamp(slots[i], row.rounded, key)) << i;
    }
    for (void* slot : slots) SlabPool::Free(slot);
    EXPECT_EQ(pool.live_count(), 0u);
    // One empty block is kept for reuse.
    EXPECT_EQ(pool.block_count(), 1u);
  }
}

TEST(SlabPoolTest, EmptiedBlocksGoBackButOneIsKept) {
  SlabPool pool(248, 8);
  const size_t per_block = pool.slots_per_block();
  std::vector<void*> first, second;
  for (size_t i = 0; i < per_block; ++i) first.push_back(pool.Allocate());
  for (size_t i = 0; i < per_block; ++i) second.push_back(pool.Allocate());
  ASSERT_EQ(pool.block_count(), 2u);

  for (void* slot : second) SlabPool::Free(slot);
  EXPECT_EQ(pool.block_count(), 2u);  // the emptied block is the kept one
  // A record made and freed at the edge of a full block uses the kept block, and makes none.
  for (int round = 0; round < 3; ++round) {
    void* edge = pool.Allocate();
    EXPECT_EQ(pool.block_count(), 2u);
    SlabPool::Free(edge);
  }
  for (void* slot : first) SlabPool::Free(slot);
  EXPECT_EQ(pool.block_count(), 1u);  // a second empty block is not kept
  EXPECT_EQ(pool.live_count(), 0u);

  // A partly used block fills before the kept empty one is touched.
  std::vector<void*> again;
  for (size_t i = 0; i < 2 * per_block; ++i) again.push_back(pool.Allocate());
  ASSERT_EQ(pool.block_count(), 2u);
  const auto block_of = [](void* slot) { return reinterpret_cast<uintptr_t>(slot) / SlabPool::kBlockSize; };
  for (size_t i = per_block; i < 2 * per_block; ++i) SlabPool::Free(again[i]);  // one block emptied: kept
  SlabPool::Free(again[3]);
  again[3] = pool.Allocate();
  EXPECT_EQ(block_of(again[3]), block_of(again[0]));
  EXPECT_EQ(pool.block_count(), 2u);
  for (size_t i = 0; i < per_block; ++i) SlabPool::Free(again[i]);
  EXPECT_EQ(pool.block_count(), 1u);
}

// Blocks are carved from aligned regions: the first region is used up before another is mapped, a
// block given back inside a region is carved again before any region is mapped, and regions go back
// with their last block.
TEST(SlabPoolTest, BlocksFillARegionBeforeTheNextAndRegionsGoBackEmpty) {
  SlabPool pool(8000, 8);
  const size_t per_block = pool.slots_per_block();
  const size_t blocks_per_region = SlabPool::kRegionSize / SlabPool::kBlockSize;
  const auto region_of = [](void* slot) { return reinterpret_cast<uintptr_t>(slot) / SlabPool::kRegionSize; };
  const auto block_of = [](void* slot) { return reinterpret_cast<uintptr_t>(slot) / SlabPool::kBlockSize; };
  std::vector<std::vector<void*>> blocks(blocks_per_region + 1);
  for (auto& block : blocks) {
    for (size_t i = 0; i < per_block; ++i) block.push_back(pool.Allocate());
  }
  ASSERT_EQ(pool.block_count(), blocks_per_region + 1);
  EXPECT_EQ(pool.region_count(), 2u);
  for (size_t b = 0; b < blocks_per_region; ++b) EXPECT_EQ(region_of(blocks[b][0]), region_of(blocks[0][0]));
  EXPECT_NE(region_of(blocks.back()[0]), region_of(blocks[0][0]));

  // Two blocks of the first region emptied: one is kept, the other goes back to its region.
  const uintptr_t kept = block_of(blocks[5][0]), returned = block_of(blocks[6][0]);
  for (size_t b : {5, 6}) {
    for (void* slot : blocks[b]) SlabPool::Free(slot);
    blocks[b].clear();
  }
  EXPECT_EQ(pool.block_count(), blocks_per_region);
  EXPECT_EQ(pool.region_count(), 2u);
  // Every other block is full: new records take the kept block, then the returned one, carved again
  // from its place in the first region.
  std::vector<void*> again;
  for (size_t i = 0; i < 2 * per_block; ++i) again.push_back(pool.Allocate());
  EXPECT_EQ(pool.region_count(), 2u);
  EXPECT_EQ(pool.block_count(), blocks_per_region + 1);
  EXPECT_EQ(block_of(again.front()), kept);
  EXPECT_EQ(block_of(again.back()), returned);

  // The last region's only block emptied is kept; emptying the rest gives the first region back.
  for (void* slot : blocks.back()) SlabPool::Free(slot);
  blocks.pop_back();
  EXPECT_EQ(pool.region_count(), 2u);
  for (auto& block : blocks) {
    for (void* slot : block) SlabPool::Free(slot);
  }
  for (void* slot : again) SlabPool::Free(slot);
  EXPECT_EQ(pool.block_count(), 1u);
  EXPECT_EQ(pool.region_count(), 1u);
  EXPECT_EQ(pool.live_count(), 0u);
}

TEST(SlabPoolTest, RandomHistoryKeepsEveryLiveSlotIntact) {
  // The largest slots spread the live ones over several regions.
  for (const size_t size : {size_t{248}, size_t{72}, size_t{2040}}) {
    SCOPED_TRACE(size);
    SlabPool pool(size, 8);
    std::mt19937 random(0x5eed1234u + static_cast<uint32_t>(size));
    std::map<void*, uint32_t> live;  // slot -> stamp key
    std::vector<void*> order;        // live slots, for picking one at random
    uint32_t next_key = 1;
    size_t most = 0, most_blocks = 0;
    for (int step = 0; step < 60000; ++step) {
      // Grow to about 4,000 live slots, shrink to nothing, grow again.
      const bool growing = (step / 15000) % 2 == 0;
      const bool make = order.empty() || random() % 100 < (growing ? 70u : 30u);
      if (make) {
        void* slot = pool.Allocate();
        ASSERT_EQ(live.count(slot), 0u) << "slot handed out twice";
        Stamp(slot, pool.slot_size(), next_key);
        live[slot] = next_key++;
        order.push_back(slot);
      } else {
        const size_t pick = random() % order.size();
        void* slot = order[pick];
        ASSERT_TRUE(HasStamp(slot, pool.slot_size(), live[slot]));
        order[pick] = order.back();
        order.pop_back();
        live.erase(slot);
        SlabPool::Free(slot);
      }
      most = std::max(most, order.size());
      most_blocks = std::max(most_blocks, pool.block_count());
      ASSERT_EQ(pool.live_count(), order.size());
      // Slot numbers: distinct among the live slots, below the limit, which the most blocks ever held at
      // once bound (a block given back passes its numbers on).
      if (step % 997 == 0) {
        std::vector<uint32_t> numbers;
        for (void* slot : order) numbers.push_back(SlabPool::SlotNumber(slot));
        std::sort(numbers.begin(), numbers.end());
        ASSERT_TRUE(std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end()) << "a number used twice";
        if (!numbers.empty()) {
          ASSERT_LT(numbers.back(), pool.slot_number_limit());
        }
        ASSERT_LE(pool.slot_number_limit(), most_blocks * pool.slots_per_block());
      }
    }
    for (const auto& [slot, key] : live) ASSERT_TRUE(HasStamp(slot, pool.slot_size(), key));
    // Blocks never outnumber what the largest live count needed, plus fragmentation's share, by much.
    EXPECT_LE(pool.block_count(), most / pool.slots_per_block() + 2 + most / 64);
    for (void* slot : order) SlabPool::Free(slot);
    EXPECT_EQ(pool.block_count(), 1u);
    EXPECT_EQ(pool.region_count(), 1u);
  }
}

// A pool whose owner goes first: its slots stay usable and are freed later; with nothing left held the
// blocks go back to malloc (the leak checker of sanitizer builds reports them otherwise).
TEST(SlabPoolTest, SlotsFreedAfterThePoolIsGone) {
  std::vector<void*> held;
  size_t size = 0;
  {
    SlabPool pool(72, 8);
    size = pool.slot_size();
    for (uint32_t i = 0; i < 2 * pool.slots_per_block() + 3; ++i) {
      held.push_back(pool.Allocate());
      Stamp(held.back(), size, i);
    }
    for (size_t i = 0; i < held.size(); i += 3) SlabPool::Free(held[i]);
  }
  for (size_t i = 0; i < held.size(); ++i) {
    if (i % 3 == 0) continue;
    ASSERT_TRUE(HasStamp(held[i], size, static_cast<uint32_t>(i)));
    SlabPool::Free(held[i]);
  }

  // The same with the pool dropped empty: nothing is left behind.
  auto empty = std::make_unique<SlabPool>(72, 8);
  SlabPool::Free(empty->Allocate());
  EXPECT_EQ(empty->block_count(), 1u);
  empty.reset();
}

TEST(SlabPoolTest, FreedSlotsArePoisonedUnderAddressSanitizer) {
#if defined(ZT_TEST_ASAN)
  SlabPool pool(248, 8);
  void* a = pool.Allocate();
  void* b = pool.Allocate();
  EXPECT_EQ(__asan_region_is_poisoned(a, pool.slot_size()), nullptr);
  SlabPool::Free(a);
  EXPECT_NE(__asan_address_is_poisoned(a), 0);
  EXPECT_NE(__asan_address_is_poisoned(static_cast<char*>(a) + pool.slot_size() - 1), 0);
  EXPECT_EQ(__asan_region_is_poisoned(b, pool.slot_size()), nullptr);
  // A freed slot is not handed out again while the block has never-used slots.
  std::vector<void*> held;
  for (size_t i = 2; i < pool.slots_per_block(); ++i) {
    held.push_back(pool.Allocate());
    EXPECT_NE(held.back(), a);
  }
  void* reused = pool.Allocate();
  EXPECT_EQ(reused, a);
  EXPECT_EQ(__asan_region_is_poisoned(reused, pool.slot_size()), nullptr);
  held.push_back(reused);
  // A read of a freed slot is reported.
  SlabPool::Free(b);
  EXPECT_DEATH(
      {
        volatile char c = *static_cast<volatile char*>(b);
        (void)c;
      },
      "use-after-poison");
  // So is freeing it again.
  EXPECT_DEATH(SlabPool::Free(b), "SlotIsFree");
  for (void* slot : held) SlabPool::Free(slot);
#else
  GTEST_SKIP() << "built without AddressSanitizer";
#endif
}

}  // namespace
}  // namespace zt

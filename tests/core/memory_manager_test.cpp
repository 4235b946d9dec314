/*
 * Fixes the edge cases of the memory manager's static calls: zero sizes, clearing on request, and
 * resizing a block up, down and to nothing.
 */
#include "core/core.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zt {
namespace {

TEST(MemoryManager, SizeZeroAndZeroCountsGiveNull) {
  EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, true), nullptr);
  EXPECT_EQ(MemoryManager::AllocArray(4, 0, 10, __FILE__, __LINE__, false), nullptr);
  EXPECT_EQ(MemoryManager::AllocArray(4, 10, 0, __FILE__, __LINE__, false), nullptr);
  EXPECT_EQ(MemoryManager::AllocArray(0, 10, 10, __FILE__, __LINE__, false), nullptr);
  // A product that overflows 64 bits is refused rather than wrapped to a small block.
  EXPECT_EQ(MemoryManager::AllocArray(1ull << 32, 1ull << 32, 2, __FILE__, __LINE__, false), nullptr);
  MemoryManager::Free(nullptr);
}

TEST(MemoryManager, ClearFlagZeroFills) {
  // 4 * 3 * 5 = 60 bytes, the range the loop below reads.
  auto* p = static_cast<unsigned char*>(MemoryManager::AllocArray(4, 3, 5, __FILE__, __LINE__, true));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(p[i], 0) << i;
  MemoryManager::Free(p);
}

TEST(MemoryManager, ReallocZeroesGrowthAndKeepsPrefix) {
  auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(10, __FILE__, __LINE__, false));
  // The block was requested uncleared, so a known pattern is needed to tell kept bytes from zeroed
  // ones.
  std::memset(p, 0xAB, 10);
  // The caller supplies the old size: bytes 0 to 9 are kept and 10 to 19 are the growth that must
  // read zero.
  p = static_cast<unsigned char*>(MemoryManager::Realloc(p, 10, 20, __FILE__));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0xAB) << i;
  for (int i = 10; i < 20; ++i) EXPECT_EQ(p[i], 0) << i;
  p = static_cast<unsigned char*>(MemoryManager::Realloc(p, 20, 10, __FILE__));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0xAB) << i;

  void* block = p;
  // A new size of 0 leaves null in block, so no Free follows.
  MemoryManager::ResizeBlock(&block, 10, 0, __FILE__);
  EXPECT_EQ(block, nullptr);
}

}  // namespace
}  // namespace zt

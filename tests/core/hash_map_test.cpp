#include "core/hash_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace zt {
namespace {

TEST(CHashMap, IntegerHashesFollowGoldenRatioRule) {
  // Worked by hand: k × 0x9E3779B1 + 1 mod 2^32, masked to 31 bits, 0 → 1.
  EXPECT_EQ(CHashKey<uint32_t>::Hash(0), 1);
  EXPECT_EQ(CHashKey<uint32_t>::Hash(1), 0x1E3779B2);
  // 0xF174D0AF × 0x9E3779B1 = 0xFFFFFFFF (mod 2^32), so the sum wraps to 0 and is stored as 1.
  EXPECT_EQ(CHashKey<uint32_t>::Hash(0xF174D0AFu), 1);
}

TEST(CHashMap, FirstInsertMakes128SlotsAnd78thKeyGrowsTo256) {
  CHashMap<uint32_t, int> map;
  EXPECT_EQ(map.capacity(), 0u);
  map.Insert(5, 50);
  EXPECT_EQ(map.capacity(), 128u);
  for (uint32_t k = 100; k < 176; ++k) map.Insert(k, static_cast<int>(k));
  EXPECT_EQ(map.count(), 77u);
  EXPECT_EQ(map.capacity(), 128u);
  // A replacement with 77 present grows the table too: the growth test comes before the lookup.
  map.Insert(5, 51);
  EXPECT_EQ(map.capacity(), 256u);
  EXPECT_EQ(map.count(), 77u);
  EXPECT_EQ(*map.Get(5), 51);
  for (uint32_t k = 100; k < 176; ++k) ASSERT_EQ(*map.Get(k), static_cast<int>(k));
}

TEST(CHashMap, KeysWithEqualStoredHashAreToldApart) {
  CHashMap<uint32_t, int> map;
  map.Insert(0, 1);
  map.Insert(0xF174D0AFu, 2);
  ASSERT_EQ(map.count(), 2u);
  const auto a = map.Find(0);
  const auto b = map.Find(0xF174D0AFu);
  ASSERT_TRUE(a.found);
  ASSERT_TRUE(b.found);
  EXPECT_EQ(a.slot, 1u);  // home slot of hash 1
  EXPECT_EQ(b.slot, 2u);  // inserted second, so it sits in the next slot
  EXPECT_EQ(map.ValueAt(b.slot), 2);
  EXPECT_FALSE(map.Find(7).found);
}

// Keys 0 and 0xF174D0AF share home slot 1; key 1 hashes to 0x1E3779B2, home slot 0x32 of 128.
TEST(CHashMap, RemovalShiftsDisplacedKeyBackHome) {
  CHashMap<uint32_t, int> map;
  map.Insert(0, 10);
  map.Insert(0xF174D0AFu, 20);
  EXPECT_EQ(map.Find(0xF174D0AFu).slot, 2u);
  EXPECT_TRUE(map.Remove(0));
  EXPECT_EQ(map.Find(0xF174D0AFu).slot, 1u);
  EXPECT_FALSE(map.IsOccupied(2));
  EXPECT_FALSE(map.Remove(0));
  EXPECT_EQ(map.count(), 1u);
}

TEST(CHashMap, RemoveGivesValueToReleaseFirst) {
  CHashMap<uint32_t, int> map;
  map.Insert(3, 33);
  int released = 0;
  map.Remove(3, [&](int& v) { released = v; });
  EXPECT_EQ(released, 33);
  EXPECT_FALSE(map.Contains(3));
}

// Randomised against std::map: inserts, replacements and removals keep every lookup right and
// every resident reachable, through growth and wrap-around of probe runs.
TEST(CHashMap, AgreesWithReferenceMapUnderChurn) {
  std::mt19937 rng(12345);
  CHashMap<uint32_t, uint32_t> map;
  std::map<uint32_t, uint32_t> reference;
  for (int step = 0; step < 20000; ++step) {
    const uint32_t key = rng() % 3000;
    if (rng() % 3 == 0) {
      EXPECT_EQ(map.Remove(key), reference.erase(key) == 1);
    } else {
      map.Insert(key, static_cast<uint32_t>(step));
      reference[key] = static_cast<uint32_t>(step);
    }
  }
  ASSERT_EQ(map.count(), reference.size());
  for (uint32_t key = 0; key < 3000; ++key) {
    const uint32_t* v = map.Get(key);
    const auto it = reference.find(key);
    ASSERT_EQ(v != nullptr, it != reference.end()) << key;
    if (v) {
      EXPECT_EQ(*v, it->second);
    }
  }
  size_t visited = 0;
  map.ForEach([&](uint32_t k, uint32_t v) {
    ++visited;
    EXPECT_EQ(reference.at(k), v);
  });
  EXPECT_EQ(visited, reference.size());
}

// A set (NoValue) keeps no value array, yet grows, places, shifts and walks exactly as a map with the
// same keys does: the collector's remembered sets are walked in this order.
TEST(CHashMap, SetsKeepTheSlotsAndOrderOfAMap) {
  std::mt19937 rng(777);
  CHashMap<uint32_t, NoValue> set;
  CHashMap<uint32_t, uint32_t> map;
  for (int step = 0; step < 20000; ++step) {
    const uint32_t key = rng() % 3000;
    if (rng() % 3 == 0) {
      EXPECT_EQ(set.Remove(key), map.Remove(key));
    } else {
      set.Insert(key, NoValue{});
      map.Insert(key, key);
    }
    if (step == 15000) {
      set.Rebuild(4096);
      map.Rebuild(4096);
    }
  }
  ASSERT_EQ(set.capacity(), map.capacity());
  ASSERT_EQ(set.count(), map.count());
  std::vector<uint32_t> set_order, map_order;
  set.ForEach([&](uint32_t k, NoValue) { set_order.push_back(k); });
  map.ForEach([&](uint32_t k, uint32_t) { map_order.push_back(k); });
  EXPECT_EQ(set_order, map_order);
  for (uint32_t key = 0; key < 3000; ++key) ASSERT_EQ(set.Contains(key), map.Contains(key)) << key;
  CHashMap<uint32_t, NoValue> moved(std::move(set));
  EXPECT_EQ(moved.count(), map.count());
}

TEST(CHashMap, StringKeysAreOwnedAndLookedUpByView) {
  CHashMap<std::string, int> map;
  for (int i = 0; i < 500; ++i) map.Insert("key number " + std::to_string(i), i);
  EXPECT_EQ(map.count(), 500u);
  EXPECT_EQ(*map.Get(std::string_view("key number 321")), 321);
  EXPECT_EQ(map.Get("key number 500"), nullptr);
  EXPECT_TRUE(map.Remove("key number 0"));
  EXPECT_FALSE(map.Contains("key number 0"));
  // Empty text is a valid key.
  map.Insert("", -1);
  EXPECT_EQ(*map.Get(""), -1);
  // Home slot comes from MurmurHash3 with seed 1: the empty key's hash 0x514E28B7 masked to 31 bits.
  EXPECT_EQ(map.StoredHashAt(map.Find("").slot), 0x514E28B7);
}

TEST(CHashMap, PointerKeysMixBothHalves) {
  // low × 0x9E3779B1 XOR high × 0x3C6EF362, masked. For 0x1'00000002 both products are 0x3C6EF362,
  // so they cancel and the zero is stored as 1; for 0x1'00000000 only the high half contributes.
  EXPECT_EQ(CHashKey<const int*>::Hash(reinterpret_cast<const int*>(uintptr_t{0x100000002})), 1);
  EXPECT_EQ(CHashKey<const int*>::Hash(reinterpret_cast<const int*>(uintptr_t{0x100000000})), 0x3C6EF362);
  CHashMap<const int*, int> map;
  int a = 0, b = 0;
  map.Insert(&a, 1);
  map.Insert(&b, 2);
  EXPECT_EQ(*map.Get(&a), 1);
  EXPECT_EQ(*map.Get(&b), 2);
}

}  // namespace
}  // namespace zt

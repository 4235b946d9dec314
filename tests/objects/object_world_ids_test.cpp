// The table of ids handed out by counters: every lookup answers as a plain map would, for ids in runs,
// negative, at the ends of the int32 range and far from the rest, through insertions, replacements and
// removals; runs of ids fill pages and scattered ids do not make a page each.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <vector>

#include "core/hash_map.h"
#include "object_test_support.h"
#include "objects/object_world_ids.h"

namespace zt {
namespace {

// Distinct non-null pointers to stand for values.
int32_t* Value(std::vector<int32_t>& store, int32_t i) { return &store[static_cast<size_t>(i) % store.size()]; }

void ExpectSame(const IdTable<int32_t*>& table, const std::map<int32_t, int32_t*>& model,
                const std::vector<int32_t>& probes) {
  ASSERT_EQ(table.count(), model.size());
  for (int32_t id : probes) {
    const auto it = model.find(id);
    int32_t* const* got = table.Get(id);
    if (it == model.end()) {
      EXPECT_EQ(got, nullptr) << id;
    } else {
      ASSERT_NE(got, nullptr) << id;
      EXPECT_EQ(*got, it->second) << id;
    }
  }
}

TEST(IdTableTest, AnswersAsAMapThroughRandomInsertsReplacementsAndRemovals) {
  // Runs from a counter (instance ids start past 100,000; element ids at 0), their neighbours below 0,
  // the ends of the range, ids one page apart and ids far from everything.
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < 700; ++i) ids.push_back(100001 + i);
  for (int32_t i = 0; i < 300; ++i) ids.push_back(i);
  for (int32_t i = 1; i <= 130; ++i) ids.push_back(-i);
  for (int32_t id : {INT32_MIN, INT32_MIN + 1, INT32_MIN + 63, INT32_MIN + 64, INT32_MAX, INT32_MAX - 63,
                     INT32_MAX - 64, 63, 64, -64, -65}) {
    ids.push_back(id);
  }
  for (int32_t i = 0; i < 200; ++i) ids.push_back(static_cast<int32_t>(0x9E3779B1u * static_cast<uint32_t>(i + 7)));
  std::vector<int32_t> probes = ids;
  for (int32_t id : {1000000, -1000000, 100001 + 700, 300, -131}) probes.push_back(id);

  std::vector<int32_t> store(97);
  IdTable<int32_t*> table;
  std::map<int32_t, int32_t*> model;
  uint32_t most = 0;
  testing_support::XorShift32 next(2463534242u);
  for (int32_t round = 0; round < 20000; ++round) {
    const int32_t id = ids[next() % ids.size()];
    const uint32_t op = next() % 8;
    if (op < 5) {
      int32_t* v = Value(store, round);
      table.Insert(id, v);
      model[id] = v;
    } else if (op < 7) {
      int32_t* released = nullptr;
      const bool removed = table.Remove(id, [&](int32_t*& held) { released = held; });
      const auto it = model.find(id);
      EXPECT_EQ(removed, it != model.end()) << id;
      if (it != model.end()) {
        EXPECT_EQ(released, it->second) << id;
        model.erase(it);
      }
    } else if (model.contains(id)) {
      int32_t** place = table.Get(id);  // written through, as the maps' users do
      ASSERT_NE(place, nullptr);
      *place = model[id] = Value(store, round + 1);
    }
    if (round % 997 == 0) ExpectSame(table, model, probes);
    // A page is made only while pages <= count / 16, so there are never more than the largest count / 16 + 1.
    most = std::max(most, table.count());
    ASSERT_LE(table.page_count(), most / 16 + 1);
  }
  ExpectSame(table, model, probes);

  // Everything removed: no page or scattered entry is left behind.
  for (const auto& [id, value] : std::map<int32_t, int32_t*>(model)) ASSERT_TRUE(table.Remove(id)) << id;
  EXPECT_EQ(table.count(), 0u);
  EXPECT_EQ(table.page_count(), 0u);
  EXPECT_EQ(table.scattered_count(), 0u);
  ExpectSame(table, {}, probes);
}

TEST(IdTableTest, RunsFillPagesAndScatteredIdsStayOutOfThem) {
  std::vector<int32_t> store(1);
  IdTable<int32_t*> table;
  // 100,000 ids from a counter: one page per 64 ids, nothing scattered.
  for (int32_t id = 100001; id <= 200000; ++id) table.Insert(id, &store[0]);
  const uint32_t pages = (200000 / 64) - (100001 / 64) + 1;
  EXPECT_EQ(table.page_count(), pages);
  EXPECT_EQ(table.scattered_count(), 0u);

  // Ids one page apart each: pages are made only while the count covers them, the rest go beside them.
  IdTable<int32_t*> scattered;
  for (int32_t i = 0; i < 1000; ++i) scattered.Insert(i * 64 - 32000, &store[0]);
  EXPECT_LE(scattered.page_count(), 1000u / 16 + 1);
  EXPECT_EQ(scattered.page_count() + scattered.scattered_count(), 1000u);
  for (int32_t i = 0; i < 1000; ++i) EXPECT_NE(scattered.Get(i * 64 - 32000), nullptr) << i;

  // A run that arrives after a scattered id of its page joins the page made for it, and the earlier id is
  // still found (beside the page) and can be removed and put back.
  const int32_t far = 1 << 30;
  IdTable<int32_t*> late;
  for (int32_t i = 0; i < 40; ++i) late.Insert(i * 1024, &store[0]);  // uses up the pages the count allows
  const uint32_t scattered_before = late.scattered_count();
  EXPECT_GT(scattered_before, 0u);
  late.Insert(far, &store[0]);
  EXPECT_EQ(late.scattered_count(), scattered_before + 1);
  for (int32_t id = far + 1; id < far + 64 * 40; ++id) late.Insert(id, &store[0]);
  EXPECT_NE(late.Get(far), nullptr);
  EXPECT_TRUE(late.Remove(far));
  EXPECT_EQ(late.Get(far), nullptr);
  EXPECT_FALSE(late.Remove(far));
  late.Insert(far, &store[0]);
  EXPECT_NE(late.Get(far), nullptr);
  EXPECT_EQ(late.count(), 40u + 64 * 40);
}

// The id set that keeps a CHashMap set's slot order without its stored hashes: given the same history the
// two walk alike and are as large, through growth over several doublings (the run that wraps round the
// table's end walked first), ids removed and coming back, emptying by removals (the capacity stays) and
// by Clear.
TEST(CompactIdSetTest, WalksAsAHashMapSetGivenTheSameHistory) {
  struct Case {
    uint32_t seed;
    int32_t pool;          // ids drawn from this many
    bool counted;          // ids in a run from a counter, else anywhere in the int32 range
    uint32_t insert_of_8;  // of 8 rounds, how many insert (the others remove)
    int32_t rounds;
    int32_t walk_every;
  };
  for (const Case c : {Case{1u, 300, true, 5, 6000, 7}, Case{2u, 5000, false, 6, 40000, 997},
                       Case{3u, 40000, true, 7, 60000, 4999}, Case{4u, 400, false, 4, 8000, 1},
                       Case{5u, 200, false, 5, 20000, 13}}) {
    testing_support::XorShift32 next(c.seed * 2654435761u);
    std::vector<int32_t> pool;
    for (int32_t i = 0; i < c.pool; ++i) pool.push_back(c.counted ? 100001 + i : static_cast<int32_t>(next()));
    CHashMap<int32_t, NoValue> model;
    CompactIdSet set;
    auto expect_same_walk = [&](int32_t round) {
      std::vector<int32_t> expected, walked;
      model.ForEach([&](int32_t id, NoValue) { expected.push_back(id); });
      set.ForEach([&](int32_t id) { walked.push_back(id); });
      ASSERT_EQ(walked, expected) << "case " << c.seed << " round " << round;
      ASSERT_EQ(set.capacity(), model.capacity()) << "case " << c.seed << " round " << round;
    };
    for (int32_t round = 0; round < c.rounds; ++round) {
      const int32_t id = pool[next() % pool.size()];
      if (round == c.rounds / 2) {  // everything goes at once, as at a game's end
        model.Clear();
        set.Clear();
      } else if (next() % 8 < c.insert_of_8) {
        model.Insert(id, NoValue{});
        set.Insert(id);
      } else {
        EXPECT_EQ(set.Remove(id), model.Remove(id)) << id;
      }
      if (round % c.walk_every == 0) {
        ASSERT_NO_FATAL_FAILURE(expect_same_walk(round));
      }
    }
    ASSERT_NO_FATAL_FAILURE(expect_same_walk(c.rounds));
    // Every id removed one by one: the map keeps its capacity, and ids added then walk as it places them.
    std::vector<int32_t> all;
    model.ForEach([&](int32_t id, NoValue) { all.push_back(id); });
    for (int32_t id : all) {
      model.Remove(id);
      set.Remove(id);
    }
    EXPECT_EQ(set.count(), 0u);
    for (int32_t i = 0; i < 500; ++i) {
      const int32_t id = pool[next() % pool.size()];
      model.Insert(id, NoValue{});
      set.Insert(id);
    }
    EXPECT_EQ(set.count(), model.count());
    ASSERT_NO_FATAL_FAILURE(expect_same_walk(-1));
  }
}

// The instance id map is walked (room start places off-layer instances in its walk order): through
// additions, replacements of an id by another instance, removals and ids coming back, it must walk as a
// CHashMap given the same history does, and find what that map finds.
class InstanceIdMapTest : public testing_support::ObjectsTest {};

TEST_F(InstanceIdMapTest, WalksAndFindsAsAHashMapWithTheSameHistory) {
  CObjectZT* o = Object("o");
  std::vector<int32_t> pool;
  for (int32_t i = 0; i < 400; ++i) pool.push_back(100001 + i);
  for (int32_t id : {0, 1, 63, 64, 65, 1 << 20, (1 << 20) + 64, INT32_MAX, -1, -64, -65, INT32_MIN}) pool.push_back(id);
  std::vector<CInstance*> made;
  CHashMap<int32_t, CInstance*> model;
  testing_support::XorShift32 next(88172645u);
  auto walk = [] {
    std::vector<CInstance*> order;
    CInstance::ForEachInIdMap([&](CInstance* instance) { order.push_back(instance); });
    return order;
  };
  for (int32_t round = 0; round < 3000; ++round) {
    const int32_t id = pool[next() % pool.size()];
    if (next() % 3 != 0) {
      CInstance* instance = o->CreateInstance();
      instance->id = id;
      made.push_back(instance);
      CInstance::AddToIdMap(instance);
      if (CInstance** present = model.Get(id)) {
        *present = instance;  // the id passes to the newer instance, in its place
      } else {
        model.Insert(id, instance);
      }
    } else if (CInstance** present = model.Get(id)) {
      CInstance::RemoveFromIdMap(*present);
      model.Remove(id);
    }
    if (round % 250 == 0 || round == 2999) {
      std::vector<CInstance*> expected;
      model.ForEach([&](int32_t, CInstance* instance) { expected.push_back(instance); });
      ASSERT_EQ(walk(), expected) << "round " << round;
      for (int32_t probe : pool) {
        CInstance* const* in_model = model.Get(probe);
        EXPECT_EQ(CInstance::Find(probe), probe < 0 || in_model == nullptr ? nullptr : *in_model) << probe;
      }
    }
  }
  CInstance::ClearIdMap();
  EXPECT_TRUE(walk().empty());
  for (CInstance* instance : made) {
    EXPECT_EQ(instance->ref_count(), 0u);
    instance->DetachFromObject();
  }
}

}  // namespace
}  // namespace zt

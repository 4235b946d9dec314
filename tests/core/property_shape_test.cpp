#include "core/property_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/runtime.h"

namespace zt {
namespace {

// Key ids here are arbitrary numbers: shapes do not care whether they are interned.
PropertyShape* Build(std::initializer_list<KeyId> keys, uint8_t attributes = 0x77) {
  PropertyShape* s = PropertyShape::Empty();
  for (KeyId k : keys) s = s->AddKey(k, attributes);
  return s;
}

std::vector<KeyId> Keys(PropertyShape* s) {
  const auto span = s->GetKeys();
  return {span.begin(), span.end()};
}

TEST(PropertyShape, SameKeysInSameOrderShareAShape) {
  EXPECT_EQ(Build({5000, 5001}), Build({5000, 5001}));
  EXPECT_NE(Build({5000, 5001}), Build({5001, 5000}));
  EXPECT_NE(PropertyShape::Empty()->AddKey(5000, 0x77), PropertyShape::Empty()->AddKey(5000, 0x76));
}

// The tree belongs to the runtime: another runtime grows its own, and the first one's shapes stay as they were.
TEST(PropertyShape, EachRuntimeHasItsOwnTree) {
  PropertyShape* const outer = Build({5000, 5001});
  {
    RuntimeScope scope;
    PropertyShape* const inner = Build({5000, 5001});
    EXPECT_NE(inner, outer);
    EXPECT_EQ(Build({5000, 5001}), inner);
    EXPECT_EQ(Keys(inner), (std::vector<KeyId>{5000, 5001}));
  }
  EXPECT_EQ(Build({5000, 5001}), outer);
  EXPECT_EQ(Keys(outer), (std::vector<KeyId>{5000, 5001}));
}

TEST(PropertyShape, FindGivesSlotAndAttributes) {
  PropertyShape* s = PropertyShape::Empty()->AddKey(7001, 0x77)->AddKey(7002, 0x76)->AddKey(7003, 0x70);
  const auto b = s->Find(7002);
  EXPECT_TRUE(b.found());
  EXPECT_EQ(b.slot(), 1);
  EXPECT_EQ(b.attributes(), 0x76);
  EXPECT_FALSE(s->Find(7004).found());
  EXPECT_EQ(s->Find(7004).slot(), -1);
  // The parent handed its key map to the child; asking it again rebuilds one.
  EXPECT_EQ(s->parent()->Find(7001).slot(), 0);
  EXPECT_FALSE(s->parent()->Find(7003).found());
  const auto empty = PropertyShape::Empty()->Find(7001);
  EXPECT_FALSE(empty.found());
  EXPECT_EQ(empty.slot(), -1);
}

TEST(PropertyShape, RemovalRebuildsTheChainInOrder) {
  PropertyShape* s = Build({8001, 8002, 8003});
  PropertyShape* without_first = s->RemoveKey(8001);
  EXPECT_EQ(without_first, Build({8002, 8003}));
  EXPECT_EQ(without_first->Find(8003).slot(), 1);
  EXPECT_EQ(s->RemoveKey(8003), Build({8001, 8002}));  // the last key: the parent
  EXPECT_EQ(Keys(s->RemoveKey(8002)), (std::vector<KeyId>{8001, 8003}));
}

TEST(PropertyShape, ThirtyThirdKeyMakesADictionary) {
  PropertyShape* s = PropertyShape::Empty();
  for (KeyId k = 0; k < 32; ++k) s = s->AddKey(9000 + k, 0x77);
  EXPECT_TRUE(s->IsCacheable());
  EXPECT_EQ(s->slot(), 31);
  PropertyShape* dict = s->AddKey(9032, 0x77);
  EXPECT_TRUE(dict->IsDictionary());
  EXPECT_EQ(dict->slot(), -2);
  EXPECT_EQ(dict->parent(), nullptr);
  for (KeyId k = 0; k <= 32; ++k) EXPECT_EQ(dict->Find(9000 + k).slot(), static_cast<int32_t>(k));
  // A second object reaching 33 keys gets a dictionary of its own.
  PropertyShape* other = s->AddKey(9032, 0x77);
  EXPECT_NE(other, dict);
  // Dictionaries change in place.
  EXPECT_EQ(dict->AddKey(9033, 0x76), dict);
  EXPECT_EQ(dict->Find(9033).slot(), 33);
  EXPECT_EQ(dict->KeyCount(), 34u);
  PropertyShape::DestroyDictionary(dict);
  PropertyShape::DestroyDictionary(other);
}

TEST(PropertyShape, DictionaryRemovalLowersLaterSlots) {
  PropertyShape* s = PropertyShape::Empty();
  for (KeyId k = 0; k < 40; ++k) s = s->AddKey(10000 + k, 0x77);
  ASSERT_TRUE(s->IsDictionary());
  EXPECT_EQ(Keys(s).size(), 40u);
  EXPECT_EQ(s->RemoveKey(10005), s);
  EXPECT_FALSE(s->HasKey(10005));
  EXPECT_EQ(s->Find(10004).slot(), 4);
  EXPECT_EQ(s->Find(10006).slot(), 5);
  EXPECT_EQ(s->Find(10039).slot(), 38);
  const auto keys = Keys(s);  // rebuilt after the removal
  ASSERT_EQ(keys.size(), 39u);
  EXPECT_EQ(keys[5], 10006u);
  EXPECT_EQ(keys[38], 10039u);
  PropertyShape::DestroyDictionary(s);
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

// A dictionary against a model (keys in slot order with their attribute bytes) through thousands of adds and
// removals. Key ids 65,536 apart share their home entry in every index of up to 65,536 entries, so long runs
// of displaced entries form and are shifted back by removals; the other keys are spread.
TEST(PropertyShape, DictionaryFollowsItsKeysThroughAddsAndRemovals) {
  PropertyShape* s = PropertyShape::Empty();
  std::vector<std::pair<KeyId, uint8_t>> model;
  uint32_t random = 12345;
  const auto next = [&random](uint32_t below) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % below;
  };
  const auto pick_key = [&]() -> KeyId {
    return next(2) == 0 ? 20000 + next(64) * 65536u : 30000 + next(4000);
  };
  const auto position = [&](KeyId key) {
    return std::find_if(model.begin(), model.end(), [key](const auto& e) { return e.first == key; });
  };
  for (int step = 0; step < 12000; ++step) {
    const KeyId key = pick_key();
    const auto at = position(key);
    // Adds outnumber removals two to one, so the dictionary grows through several sizes of its index.
    if (at == model.end() && next(3) != 0) {
      const uint8_t attributes = next(2) == 0 ? 0x77 : 0x76;
      s = s->AddKey(key, attributes);
      model.emplace_back(key, attributes);
    } else if (at != model.end() && s->IsDictionary()) {
      s = s->RemoveKey(key);
      model.erase(at);
    }
    if (step % 500 != 0 && step != 11999) continue;
    SCOPED_TRACE(step);
    ASSERT_EQ(s->KeyCount(), model.size());
    std::vector<KeyId> expected_keys;
    for (size_t i = 0; i < model.size(); ++i) {
      const auto found = s->Find(model[i].first);
      ASSERT_TRUE(found.found()) << model[i].first;
      EXPECT_EQ(found.slot(), static_cast<int32_t>(i));
      EXPECT_EQ(found.attributes(), model[i].second);
      expected_keys.push_back(model[i].first);
    }
    EXPECT_EQ(Keys(s), expected_keys);
    for (int probe = 0; probe < 200; ++probe) {
      const KeyId absent = pick_key();
      if (position(absent) == model.end()) {
        EXPECT_FALSE(s->Find(absent).found()) << absent;
      }
    }
  }
  ASSERT_TRUE(s->IsDictionary());
  EXPECT_GT(model.size(), 1000u);  // the index grew through several sizes
  PropertyShape::DestroyDictionary(s);
}

}  // namespace
}  // namespace zt

// A room's instance definitions keep every field of every definition exactly, whatever they share with
// others, and copies share them until one side changes.
#include "rooms/instance_definitions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

namespace zt {
namespace {

// The int32 a value wraps to (ids and names are any int32 a list may be given).
int32_t Wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

bool SameBits(const InstanceDefinition& a, const InstanceDefinition& b) {
  static_assert(sizeof(InstanceDefinition) == 13 * 4);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectHolds(const InstanceDefinitions& definitions, const std::vector<InstanceDefinition>& expected) {
  ASSERT_EQ(definitions.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(SameBits(definitions[i], expected[i])) << i;
  size_t i = 0;
  for (const InstanceDefinition& d : definitions) EXPECT_TRUE(SameBits(d, expected[i++])) << i;
  const std::vector<InstanceDefinition>& as_vector = definitions;
  ASSERT_EQ(as_vector.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_TRUE(SameBits(as_vector[k], expected[k])) << k;
}

// Looks that differ only in bits a value comparison would miss (-0 against 0, two NaNs), one look that
// recurs after more than a few others came between, and fields every definition has of its own.
std::vector<InstanceDefinition> Placed() {
  std::vector<InstanceDefinition> looks(12);
  looks[1].xscale = -0.0f;
  looks[2].xscale = 0.0f;
  looks[3].angle = std::bit_cast<float>(0x7FC00001u);
  looks[4].angle = std::bit_cast<float>(0x7FC00002u);
  looks[5].creation_code = 7;
  looks[6].pre_creation_code = 7;
  looks[7].colour = 0x80FF0000u;
  looks[8].image_index = 3;
  looks[9].image_speed = 0.5f;
  looks[10].yscale = 2.0f;
  looks[11].object_index = 4;
  std::vector<InstanceDefinition> placed;
  const int order[] = {0, 0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 0, 3, 11, 11, 2};
  int32_t n = 0;
  for (const int look : order) {
    InstanceDefinition d = looks[static_cast<size_t>(look)];
    d.name_key = n % 3 == 0 ? -1 : 5000 + n;
    d.x = -n * 1000;
    d.y = n * 7 + INT32_MIN / 2;
    d.id = 100001 + n;
    placed.push_back(d);
    ++n;
  }
  return placed;
}

TEST(InstanceDefinitionsTest, EveryDefinitionReadsBackBitForBit) {
  const std::vector<InstanceDefinition> placed = Placed();
  InstanceDefinitions definitions;
  definitions.reserve(placed.size());
  for (const InstanceDefinition& d : placed) definitions.push_back(d);
  ExpectHolds(definitions, placed);
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_EQ(definitions.IdAt(i), placed[i].id);
    EXPECT_EQ(definitions.NameKeyAt(i), placed[i].name_key);
  }
}

TEST(InstanceDefinitionsTest, CopiesShareUntilOneSideChanges) {
  std::vector<InstanceDefinition> placed = Placed();
  InstanceDefinitions room;
  for (const InstanceDefinition& d : placed) room.push_back(d);
  const std::vector<InstanceDefinition>& before = room;  // a view made before the copy

  InstanceDefinitions copy = room;
  EXPECT_EQ(&static_cast<const std::vector<InstanceDefinition>&>(copy), &before);
  InstanceDefinition added;
  added.x = 99;
  added.xscale = -0.0f;
  copy.push_back(added);
  std::vector<InstanceDefinition> grown = placed;
  grown.push_back(added);
  ExpectHolds(copy, grown);
  ExpectHolds(room, placed);

  // Changed in place (no one shares the store), the view is made again from what the list now holds.
  room.resize(3);
  placed.resize(3);
  ExpectHolds(room, placed);
  room.resize(5);
  placed.resize(5);
  ExpectHolds(room, placed);
  room.push_back(grown[1]);
  placed.push_back(grown[1]);
  ExpectHolds(room, placed);

  // Clearing a shared list leaves the other side whole.
  InstanceDefinitions third = copy;
  third.clear();
  EXPECT_TRUE(third.empty());
  ExpectHolds(copy, grown);
  copy.clear();
  EXPECT_TRUE(copy.empty());
  copy.push_back(added);
  ExpectHolds(copy, {added});
}

// Definitions as rooms bring them (runs of ascending ids and names, in a few looks) broken by every kind of
// misfit: a gap in the ids or the names, a repeated or falling id, no name, another look, ids at the ends of
// the int32 range. Every accessor, after every change, answers as a plain vector of the same definitions.
TEST(InstanceDefinitionsTest, RandomHistoriesReadAsAPlainVector) {
  std::mt19937 random(58);
  const auto pick = [&](uint32_t n) { return static_cast<int32_t>(random() % n); };
  std::vector<InstanceDefinition> looks(3);
  looks[1].object_index = 2;
  looks[2].xscale = -0.0f;

  const auto next = [&](const std::vector<InstanceDefinition>& model) {
    InstanceDefinition d = looks[static_cast<size_t>(model.size() % 5 == 0 ? pick(3) : 0)];
    d.x = pick(2000) - 1000;
    d.y = pick(2000) - 1000;
    if (model.empty()) {
      d.id = 100000;
      d.name_key = 4000;
    } else {
      d.id = Wrapped(int64_t{model.back().id} + 1);
      d.name_key = Wrapped(int64_t{model.back().name_key} + 1);
    }
    switch (pick(24)) {
      case 0: d.id = Wrapped(int64_t{d.id} + 1 + pick(3)); break;
      case 1: d.name_key = Wrapped(int64_t{d.name_key} + 1 + pick(3)); break;
      case 2: d.id = Wrapped(int64_t{d.id} - 1 - pick(2)); break;
      case 3: d.name_key = -1; break;
      case 4: d.id = INT32_MAX - pick(2); break;
      case 5: d.id = INT32_MIN + pick(2); break;
      case 6: d.name_key = INT32_MAX; break;
      case 7: d = looks[static_cast<size_t>(pick(3))]; break;  // id 0, no name: what resize adds
      default: break;
    }
    return d;
  };

  const auto expect_as_model = [](const InstanceDefinitions& definitions,
                                  const std::vector<InstanceDefinition>& model) {
    ExpectHolds(definitions, model);
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(definitions.IdAt(i), model[i].id) << i;
      ASSERT_EQ(definitions.NameKeyAt(i), model[i].name_key) << i;
    }
    const auto by_id = [](const InstanceDefinition& d, int32_t id) { return d.id < id; };
    if (!std::is_sorted(model.begin(), model.end(),
                        [](const InstanceDefinition& a, const InstanceDefinition& b) { return a.id < b.id; })) {
      return;
    }
    std::vector<int32_t> probes = {INT32_MIN, INT32_MAX, 0};
    for (const InstanceDefinition& d : model) {
      probes.push_back(d.id);
      if (d.id > INT32_MIN) probes.push_back(d.id - 1);
      if (d.id < INT32_MAX) probes.push_back(d.id + 1);
    }
    for (const int32_t id : probes) {
      const auto expected = std::lower_bound(model.begin(), model.end(), id, by_id) - model.begin();
      ASSERT_EQ(definitions.LowerBoundId(id), static_cast<size_t>(expected)) << id;
    }
  };

  for (int history = 0; history < 60; ++history) {
    InstanceDefinitions definitions;
    std::vector<InstanceDefinition> model;
    // Half the histories keep ascending ids (the searched form); the rest may go anywhere.
    const bool ascending = history % 2 == 0;
    for (int step = 0; step < 40; ++step) {
      const int32_t action = pick(20);
      if (action < 14) {
        for (int32_t n = 1 + pick(12); n > 0; --n) {
          InstanceDefinition d = next(model);
          if (ascending && !model.empty() && d.id <= model.back().id) {
            if (model.back().id > INT32_MAX - 2) break;
            d.id = model.back().id + 1 + pick(2);
          }
          definitions.push_back(d);
          model.push_back(d);
        }
      } else if (action < 17) {
        const size_t n = model.empty() ? 0 : static_cast<size_t>(pick(static_cast<uint32_t>(model.size()) + 1));
        definitions.resize(n);
        model.resize(n);
      } else if (action < 18 && !ascending) {
        const size_t n = model.size() + static_cast<size_t>(pick(3));
        definitions.resize(n);
        model.resize(n);
      } else if (action < 19) {
        // A copy changed on its own side leaves this one whole.
        InstanceDefinitions copy = definitions;
        std::vector<InstanceDefinition> copied = model;
        const InstanceDefinition d = next(copied);
        copy.push_back(d);
        copied.push_back(d);
        ASSERT_NO_FATAL_FAILURE(expect_as_model(copy, copied));
        copy.resize(copied.size() / 2);
      } else if (pick(4) == 0) {
        definitions.clear();
        model.clear();
      }
      ASSERT_NO_FATAL_FAILURE(expect_as_model(definitions, model)) << "history " << history << " step " << step;
    }
  }
}

}  // namespace
}  // namespace zt

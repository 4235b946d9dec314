// A room's instance definitions keep every field of every definition exactly, whatever they share with
// others, and copies share them until one side changes.
#include "rooms/instance_definitions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace zt {
namespace {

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

}  // namespace
}  // namespace zt

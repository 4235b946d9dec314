// Instance elements are slots of their runtime's rooms pool: made, copied and freed through it, and freed
// into it after the runtime that made them has ended.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/runtime.h"
#include "rooms/layer.h"
#include "rooms/room_world.h"

namespace zt {
namespace {

TEST(InstanceElementPoolTest, ElementsAndCopiesComeFromTheWorldsPool) {
  RuntimeScope scope;
  const SlabPool& pool = GetRoomWorld().instance_element_pool;
  EXPECT_EQ(pool.slot_size(), sizeof(CLayerInstanceElement));
  std::vector<std::unique_ptr<CLayerElement>> elements;
  for (int32_t i = 0; i < 1000; ++i) {
    auto element = NewCLayerInstanceElement();
    element->inst_id = 100000 + i;
    elements.push_back(std::move(element));
  }
  for (int32_t i = 0; i < 1000; i += 2) elements.push_back(elements[static_cast<size_t>(i)]->Clone());
  EXPECT_EQ(pool.live_count(), 1500u);
  for (size_t i = 0; i < elements.size(); ++i) {
    const auto* element = static_cast<const CLayerInstanceElement*>(elements[i].get());
    ASSERT_EQ(element->kind, LayerElementKind::Instance);
    ASSERT_EQ(element->inst_id, 100000 + static_cast<int32_t>(i < 1000 ? i : 2 * (i - 1000)));
  }
  // Other kinds stay on the global heap.
  auto sprite = NewCLayerSpriteElement();
  EXPECT_EQ(pool.live_count(), 1500u);
  elements.clear();
  EXPECT_EQ(pool.live_count(), 0u);
  EXPECT_EQ(pool.block_count(), 1u);
}

TEST(InstanceElementPoolTest, AnElementMayOutliveItsRuntime) {
  std::unique_ptr<CLayerInstanceElement> survivor;
  {
    RuntimeScope scope;
    auto gone = NewCLayerInstanceElement();
    survivor = NewCLayerInstanceElement();
    survivor->inst_id = 123;
  }
  // The rooms world and its pool's owner are gone; the element is intact and returns to its pool.
  EXPECT_EQ(survivor->inst_id, 123);
  survivor.reset();
}

}  // namespace
}  // namespace zt

// The physics slot's step: the room's world steps at the target frame rate truncated to whole steps, with the
// instances on paths moved first; settings without a world step nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "physics/room_physics.h"

namespace zt {
namespace {

class NotingWorld final : public CPhysicsWorld {
 public:
  explicit NotingWorld(std::vector<std::string>* steps) : steps_(steps) {}
  void Step(int32_t frame_rate, bool paths_first) override {
    steps_->push_back(std::to_string(frame_rate) + (paths_first ? " paths first" : ""));
  }
  std::unique_ptr<RoomSlotState> Clone() const override { return std::make_unique<NotingWorld>(steps_); }

 private:
  std::vector<std::string>* steps_;
};

TEST(RoomPhysicsTest, TheWorldStepsAtWholeFrameRatesWithPathsFirst) {
  std::vector<std::string> steps;
  RoomPhysicsSettings physics;
  physics.world = std::make_unique<NotingWorld>(&steps);
  const struct {
    double fps;
    const char* noted;
  } rows[] = {{60, "60 paths first"},   {59.94, "59 paths first"},       {0.5, "0 paths first"},
              {-3.5, "-3 paths first"}, {std::nan(""), "0 paths first"}, {1e12, "2147483647 paths first"},
              {-1e12, "-2147483648 paths first"}};
  for (const auto& row : rows) {
    StepRoomPhysicsWorld(&physics, row.fps);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), row.noted) << row.fps;
  }
  EXPECT_EQ(steps.size(), std::size(rows));
}

TEST(RoomPhysicsTest, NothingStepsWithoutAWorld) {
  RoomPhysicsSettings physics;
  StepRoomPhysicsWorld(&physics, 60);
  StepRoomPhysicsWorld(nullptr, 60);
  EXPECT_EQ(physics.world, nullptr);
}

}  // namespace
}  // namespace zt

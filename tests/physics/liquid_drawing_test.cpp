// Particle drawing on the recording device: which particles match, the quads' corners, texture coordinates
// and colours, frames chosen by sub-image, the turned quads of the ext form, and draws past one batch
// allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "draw/batch_recorder.h"
#include "gfx/texture_table.h"
#include "physics/physics_world.h"
#include "sprites/sprites.h"

namespace zt::testing {
namespace {

constexpr double kDegrees = 0.017453292519943295;

class ParticleDrawingTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    world_ = std::make_unique<RoomPhysicsWorld>(0.1f, 60);
    const std::vector<uint8_t> pixels(40 * 20 * 4, 255);
    const int32_t texture =
        TextureFactory::CreateFromPixels(NewRuntimeTextureId(), 40, 20, pixels.data(), pixels.size(), 0,
                                         kTextureFormatRGBA8);
    // Four frames of 10 × 20 side by side, origin at their top-left.
    sprite_ = static_cast<CSpriteZT*>(CSpriteZT::Create());
    sprite_->BuildStripFrames(texture, 40, 20, 4);
  }
  void TearDown() override {
    world_.reset();
    CSpriteZT::Table().DestroyAll();
    BatchTest::TearDown();
  }
  // A particle at (x, y) pixels.
  void Add(uint32_t flags, float x, float y, int32_t user_data, uint32_t colour = 0xFFFFFF, double alpha = 1.0) {
    world_->CreateParticle(flags, b2Vec2(x * 0.1f, y * 0.1f), b2Vec2(0, 0), colour, alpha, user_data);
  }
  std::vector<DefaultVertex> Vertices(const std::function<void()>& draw) {
    std::vector<DefaultVertex> all;
    for (const RecordedDraw& d : Record(draw)) {
      EXPECT_EQ(d.kind, 4);
      all.insert(all.end(), d.vertices.begin(), d.vertices.end());
    }
    return all;
  }
  std::unique_ptr<RoomPhysicsWorld> world_;
  CSpriteZT* sprite_ = nullptr;
};

TEST_F(ParticleDrawingTest, MatchingParticlesDrawAsQuadsOfTheFrame) {
  Add(0, 100, 50, 0, 0x0000FF, 0.5);  // water
  Add(4, 200, 50, 5);                 // wall
  Add(32, 300, 50, 5);                // viscous
  struct Row {
    const char* what;
    uint32_t mask;
    int32_t user_data;
    std::vector<float> lefts;
  };
  const Row rows[] = {{"mask 0: only flags 0", 0, 0, {100}},
                      {"wall mask, user data 5", 4, 5, {200}},
                      {"every flag, user data 5", 0xFFFF, 5, {200, 300}},
                      {"every flag, no user-data test", 0xFFFF, 0, {100, 200, 300}},
                      {"user data 9", 0xFFFF, 9, {}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<DefaultVertex> v =
        Vertices([&] { world_->DrawParticles(row.mask, row.user_data, sprite_, -1); });
    ASSERT_EQ(v.size(), 6 * row.lefts.size());
    for (size_t q = 0; q < row.lefts.size(); ++q) {
      const DefaultVertex* quad = &v[6 * q];
      // Top-left, top-right, bottom-right, bottom-right, bottom-left, top-left; frame 3 of 4 (sub-image -1).
      EXPECT_FLOAT_EQ(quad[0].x, row.lefts[q]);
      EXPECT_FLOAT_EQ(quad[0].y, 50);
      EXPECT_FLOAT_EQ(quad[1].x, row.lefts[q] + 10);
      EXPECT_FLOAT_EQ(quad[2].y, 70);
      EXPECT_FLOAT_EQ(quad[4].x, row.lefts[q]);
      EXPECT_FLOAT_EQ(quad[0].u, 0.75f);
      EXPECT_FLOAT_EQ(quad[2].u, 1.0f);
      EXPECT_FLOAT_EQ(quad[2].v, 1.0f);
    }
  }
  // The particle's own colour and alpha byte (0.5 → 127).
  const std::vector<DefaultVertex> v = Vertices([&] { world_->DrawParticles(0, 0, sprite_, 0); });
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].colour, 0x7F0000FFu);  // red in the low byte, alpha 127 on top
  EXPECT_FLOAT_EQ(v[0].u, 0.0f);
  EXPECT_FLOAT_EQ(v[2].u, 0.25f);
}

TEST_F(ParticleDrawingTest, TheExtFormTurnsAboutTheParticle) {
  Add(0, 100, 50, 0);
  struct Row {
    const char* what;
    double degrees;
    float right, top;  // the bottom-right corner
  };
  // 90°: the 10 × 20 frame reaches 20 px right and 10 px up; 0.0001° is drawn unturned.
  const Row rows[] = {{"90", 90, 120, 40}, {"0.0001", 0.0001, 110, 70}, {"180", 180, 90, 30}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<DefaultVertex> v = Vertices([&] {
      world_->DrawParticlesExt(0, 0, sprite_, 0, 1, 1, static_cast<float>(row.degrees * kDegrees), 0x00FF00, 1);
    });
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[0].x, 100, 1e-3);
    EXPECT_NEAR(v[0].y, 50, 1e-3);
    EXPECT_NEAR(v[2].x, row.right, 1e-3);
    EXPECT_NEAR(v[2].y, row.top, 1e-3);
    EXPECT_EQ(v[0].colour, 0xFF00FF00u);
  }
  // Scales stretch the corner offsets.
  const std::vector<DefaultVertex> v =
      Vertices([&] { world_->DrawParticlesExt(0, 0, sprite_, 0, 2, 0.5f, 0, 0xFFFFFF, 1); });
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[2].x, 120);
  EXPECT_FLOAT_EQ(v[2].y, 60);
}

TEST_F(ParticleDrawingTest, DrawsPastOneAllocationAndNothingWithoutFrames) {
  // 12,000 quads take more than one allocation of at most 65,532 vertices.
  for (int32_t k = 0; k < 12000; ++k) Add(0, static_cast<float>(k % 100), static_cast<float>(k / 100), 0);
  const std::vector<DefaultVertex> v = Vertices([&] { world_->DrawParticles(0, 0, sprite_, 0); });
  ASSERT_EQ(v.size(), 72000u);
  // The last quad is the last particle's: (99, 119).
  EXPECT_FLOAT_EQ(v[71994].x, 99);
  EXPECT_FLOAT_EQ(v[71994].y, 119);
  EXPECT_EQ(Vertices([&] { world_->DrawParticlesExt(0, 0, sprite_, 0, 1, 1, 0, 0, 1); }).size(), 72000u);
  // A sprite without frames, or none at all, draws nothing.
  auto* empty = static_cast<CSpriteZT*>(CSpriteZT::Create());
  EXPECT_TRUE(Vertices([&] { world_->DrawParticles(0, 0, empty, 0); }).empty());
  EXPECT_TRUE(Vertices([&] { world_->DrawParticles(0, 0, nullptr, 0); }).empty());
}

}  // namespace
}  // namespace zt::testing

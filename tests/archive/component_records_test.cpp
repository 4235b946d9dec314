// The component records read from archives: sequence elements resolving their sequences, text and
// particle elements, and room physics made or refused.
#include "component_records_fixture.h"

namespace zt {
namespace {

using namespace component_records;

TEST_F(ComponentRecordsTest, SequenceElementsResolveTheirSequences) {
  const std::vector<Words> records = {
      SequenceRecord("first", 1, 10, -3, 0x80FF0000),
      SequenceRecord("none", -1, 0, 0, 0xFFFFFFFF),
      SequenceRecord("past the list", 2, 0, 0, 0),
  };
  ASSERT_TRUE(TryLoad(Write("TLAY", {{"ZT.Resources.sequence", {}, records}})));
  ASSERT_EQ(Got().sequences.size(), 3u);
  const SequenceElementRecord& e = Got().sequences[0];
  EXPECT_EQ(e.name, "first");
  EXPECT_EQ(e.sequence, GlobalIndex("seq_b"));
  EXPECT_EQ(e.x, 10.0f);
  EXPECT_EQ(e.y, -3.0f);
  EXPECT_EQ(e.x_scale, 2.0f);
  EXPECT_EQ(e.y_scale, 0.5f);
  EXPECT_EQ(e.blend, 0xFF0000u);
  EXPECT_EQ(e.alpha, 128.0f / 255.0f);
  EXPECT_EQ(e.playback_speed, 30.0f);
  EXPECT_EQ(e.speed_type, 1);
  EXPECT_EQ(e.head_position, 4.5f);
  EXPECT_EQ(e.angle, 90.0f);
  EXPECT_EQ(Got().sequences[1].sequence, -1);
  EXPECT_EQ(Got().sequences[1].alpha, 1.0f);
  EXPECT_EQ(Got().sequences[2].sequence, -1);
}

TEST_F(ComponentRecordsTest, TextAndParticleElements) {
  const Words text = {"label", 0, 7, 8, 1.5f, 2.5f, 45.0f, static_cast<int32_t>(0x80FF0000), 3.0f, 4.0f, 2,
                      "Hello", 1, 0.5f, 1.25f, 2.0f, 200.0f, 100.0f, 1, 3};
  const Words particles = {"sparks", 0, 1.5f, -2.5f, 3.0f, 4.0f, static_cast<int32_t>(0x80FF0000), 0.25f, 180.0f};
  ASSERT_TRUE(TryLoad(Write("TLAY", {{"ZT.Resources.text", {}, std::vector<Words>{text}},
                                     {"ZT.Resources.particles", {}, std::vector<Words>{particles}}})));
  ASSERT_EQ(Got().texts.size(), 1u);
  const TextElementRecord& t = Got().texts[0];
  EXPECT_EQ(t.name, "label");
  EXPECT_EQ(t.font, -1);  // no font family is registered for FONT
  EXPECT_EQ(t.x, 7.0f);
  EXPECT_EQ(t.y, 8.0f);
  EXPECT_EQ(t.angle, 45.0f);
  EXPECT_EQ(t.blend, 0xFF0000u);
  EXPECT_EQ(t.alpha, 128.0f / 255.0f);
  EXPECT_EQ(t.origin_kind, 2);
  EXPECT_EQ(t.text, "Hello");
  EXPECT_EQ(t.alignment, 1);
  EXPECT_EQ(t.line_spacing, 1.25f);
  EXPECT_EQ(t.frame_width, 200.0f);
  EXPECT_EQ(t.frame_height, 100.0f);
  EXPECT_TRUE(t.wrap);
  EXPECT_EQ(t.wrap_mode, 3);
  ASSERT_EQ(Got().particles.size(), 1u);
  const ParticleElementRecord& p = Got().particles[0];
  EXPECT_EQ(p.name, "sparks");
  EXPECT_EQ(p.particle_system, -1);
  EXPECT_EQ(p.x, 1.5f);
  EXPECT_EQ(p.y, -2.5f);
  EXPECT_EQ(p.blend, 0x80FF0000u);  // the whole word
  EXPECT_EQ(p.alpha, 0.25f);
  EXPECT_EQ(p.angle, 180.0f);
}

TEST_F(ComponentRecordsTest, RoomPhysicsMakesAWorldOnlyWhenAsked) {
  // Gravity stays as stored: 9.8 is not truncated to 9.
  const struct {
    const char* name;
    int32_t flag;
    float gx, gy;
  } rows[] = {
      {"world", 1, 9.8f, -0.5f},
      {"no world", 0, 9.8f, -0.5f},
      {"large", 1, 1e20f, -1e20f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Got() = Received();
    ASSERT_TRUE(TryLoad(Write("TROM", {{"ZT.Systems.physics", {row.flag, 0, 0, 0, 0, row.gx, row.gy, 0.1f}}})));
    ASSERT_EQ(Got().physics.size(), 1u);
    EXPECT_EQ(Got().physics[0].world, row.flag != 0);
    EXPECT_EQ(Got().physics[0].gravity_x, row.gx);
    EXPECT_EQ(Got().physics[0].gravity_y, row.gy);
    EXPECT_EQ(Got().physics[0].pixels_to_metres, 0.1f);
    if (row.flag) {
      EXPECT_THAT(Got().worlds, ::testing::ElementsAre(::testing::ElementsAre(0.1f, row.gx, row.gy)));
    } else {
      EXPECT_TRUE(Got().worlds.empty());
    }
  }
}

// A world whose scale is 0 or no number would put every body at infinity: the archive is refused with a line
// naming the scale. Without a world the scale is only recorded.
TEST_F(ComponentRecordsTest, RoomPhysicsWorldWithoutAPositiveScaleIsRefused) {
  const struct {
    const char* name;
    int32_t flag;
    float scale;
    const char* shown;
  } rows[] = {
      {"zero", 1, 0.0f, "of 0 "},
      {"negative", 1, -0.1f, "of -0.1 "},
      {"no number", 1, std::numeric_limits<float>::quiet_NaN(), "of nan "},
      {"infinite", 1, std::numeric_limits<float>::infinity(), "of inf "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Got() = Received();
    sink_->lines.clear();
    EXPECT_FALSE(TryLoad(Write("TROM", {{"ZT.Systems.physics", {row.flag, 0, 0, 0, 0, 0.0f, 10.0f, row.scale}}})));
    EXPECT_NE(LineWith(2, std::string("room physics world with a pixel to metre scale ") + row.shown), "");
    EXPECT_TRUE(Got().worlds.empty());
  }
  Got() = Received();
  ASSERT_TRUE(TryLoad(Write("TROM", {{"ZT.Systems.physics", {0, 0, 0, 0, 0, 0.0f, 10.0f, 0.0f}}})));
  ASSERT_EQ(Got().physics.size(), 1u);
  EXPECT_EQ(Got().physics[0].pixels_to_metres, 0.0f);
  EXPECT_TRUE(Got().worlds.empty());
}

// The room's physics writer, registered beside the reader, writes from a description what the reader reads.

}  // namespace
}  // namespace zt

// The scope profiler on a clock of the test's, and its text writer against lines written by hand.
#include "timing/profiler.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace zt {
namespace {

// The clock is set as a plain function, so its time has to live outside the fixture. It outlasts a
// test, which is why SetUp puts it back to 1000.
int64_t fake_now = 0;
int64_t FakeClock() { return fake_now; }

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profiler_.clock = FakeClock;
    fake_now = 1000;
  }
  // Runs the recorded scopes through the real text writer into memory. With no scope recorded the
  // result is the empty string, which the tests use to show that nothing was kept.
  std::string Written() {
    std::ostringstream out;
    StreamProfilerWriter writer(out);
    profiler_.WriteScopes(writer);
    return out.str();
  }
  Profiler profiler_;
};

// The fixture never enables recording, so this is also the state of a newly made profiler.
TEST_F(ProfilerTest, RecordingOffChangesNothing) {
  profiler_.BeginScope("A");
  profiler_.EndScope();
  profiler_.AddFrameTime(3);
  profiler_.AddSample(1, 2);
  EXPECT_EQ(profiler_.scope_count(), 0);
  EXPECT_EQ(profiler_.frame_ring().counter, 0);
  EXPECT_EQ(profiler_.sample_ring().counter, 0);
  profiler_.ResetFrame();
  EXPECT_EQ(Written(), "");
}

TEST_F(ProfilerTest, NestedScopesAndTheirText) {
  profiler_.SetEnabled(true);
  profiler_.EndScope();  // nothing open: nothing happens
  fake_now = 1000000;
  profiler_.BeginScope("DoStep");
  fake_now = 1000100;
  profiler_.BeginScope("CRoomZT::Update");
  // Starts and ends on the same clock reading, so it must appear with a duration of 0ms rather
  // than be dropped.
  profiler_.BeginScope("Inner");
  profiler_.EndScope();
  fake_now = 1001100;
  profiler_.EndScope();
  fake_now = 1016667;
  profiler_.EndScope();
  ASSERT_EQ(profiler_.scope_count(), 3);
  EXPECT_EQ(profiler_.record(0).depth, 0);
  EXPECT_EQ(profiler_.record(1).depth, 1);
  EXPECT_EQ(profiler_.record(2).depth, 2);
  // Start and Stop are raw clock microseconds and Duration is their difference in milliseconds:
  // 1016667 - 1000000 = 16667, written as 16.667. Nesting adds two spaces per level.
  EXPECT_EQ(Written(),
            "Block Start: DoStep\tDuration: 16.667ms\n"
            "  Start: 1000000\n"
            "  Stop: 1016667\n"
            "  Block Start: CRoomZT::Update\tDuration: 1ms\n"
            "    Start: 1000100\n"
            "    Stop: 1001100\n"
            "    Block Start: Inner\tDuration: 0ms\n"
            "      Start: 1000100\n"
            "      Stop: 1000100\n");
  profiler_.ResetFrame();
  EXPECT_EQ(profiler_.scope_count(), 0);
  EXPECT_EQ(Written(), "");
}

TEST_F(ProfilerTest, ScopesPastTheFrameCapacityAreCountedNotRecorded) {
  profiler_.SetEnabled(true);
  profiler_.BeginScope("outer");
  // Counts from 1 because "outer" already holds record 0; the 1,023 pairs here fill the frame to
  // exactly 1024.
  for (int i = 1; i < Profiler::kMaxScopes; ++i) {
    profiler_.BeginScope("s");
    profiler_.EndScope();
  }
  EXPECT_EQ(profiler_.scope_count(), 1024);
  fake_now = 5000;
  profiler_.BeginScope("the 1,025th");
  profiler_.EndScope();  // closes the 1,025th, not "outer"
  EXPECT_EQ(profiler_.scope_count(), 1024);
  // A stop of -1 marks a scope that is still open.
  EXPECT_EQ(profiler_.record(0).stop, -1);
  fake_now = 6000;
  profiler_.EndScope();
  EXPECT_EQ(profiler_.record(0).stop, 6000);
  // A million more in one step: defined, bounded.
  for (int i = 0; i < 1000000; ++i) profiler_.BeginScope("x");
  // One more end than there were begins: the last finds nothing open and must be harmless.
  for (int i = 0; i < 1000001; ++i) profiler_.EndScope();
  EXPECT_EQ(profiler_.scope_count(), 1024);
}

TEST_F(ProfilerTest, Rings) {
  profiler_.SetEnabled(true);
  for (int i = 1; i <= 130; ++i) profiler_.AddFrameTime(static_cast<float>(i));
  const auto& frames = profiler_.frame_ring();
  EXPECT_EQ(frames.counter, 130);
  // The ring holds 128 frames, so 130 writes leave the next slot at 130 - 128 = 2. Frames 1 and 2
  // were overwritten, the newest is in slot 1, and the oldest survivor, 3, is where start points.
  EXPECT_EQ(frames.write, 2);
  EXPECT_EQ(frames.start, 2);
  EXPECT_EQ(frames.numbers[1], 130.0f);
  EXPECT_EQ(frames.values[0][1], 130.0f);
  EXPECT_EQ(frames.numbers[2], 3.0f);
  for (int i = 0; i < 1024; ++i) profiler_.AddSample(1, 2);
  // Exactly 1024 samples fill the ring: write is back at 0 and nothing is lost yet. The next
  // sample replaces slot 0 and pushes start to 1.
  EXPECT_EQ(profiler_.sample_ring().write, 0);
  EXPECT_EQ(profiler_.sample_ring().start, 0);
  profiler_.AddSample(3, 4);
  EXPECT_EQ(profiler_.sample_ring().start, 1);
  EXPECT_EQ(profiler_.sample_ring().values[1][0], 4.0f);
}

TEST(StreamProfilerWriterTest, ValueKinds) {
  std::ostringstream out;
  StreamProfilerWriter writer(out);
  // Values are indented one step deeper than their scope's header, so depth 1 gives four spaces.
  // The double shows the stream's default six significant digits.
  ScopeRecord r;
  r.depth = 1;
  writer.WriteBool(r, "b", true);
  writer.WriteInt(r, "i", -7);
  writer.WriteDouble(r, "d", 1.0 / 3);
  writer.WriteFloat(r, "f", 0.5f);
  writer.WriteString(r, "s", "text");
  EXPECT_EQ(out.str(), "    b: 1\n    i: -7\n    d: 0.333333\n    f: 0.5\n    s: text\n");
}

}  // namespace
}  // namespace zt

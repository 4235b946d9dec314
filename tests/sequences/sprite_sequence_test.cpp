// A sprite whose frames its own sequence times, as sprites and rooms see it: the sequence is live and its
// sprite-frames track answers the rooms' lookups. (Rooms and the sequence model each name a class
// CSequenceInstance, so this file includes no model header.)
#include "rooms/room_system.h"
#include "sequence_test_support.h"

namespace zt {
namespace {

using SpriteSequenceTest = testing::SequenceArchiveTest;

TEST_F(SpriteSequenceTest, TheSequenceFrontTrackTimesTheSpriteFrames) {
  ASSERT_TRUE(Load("settings"));
  const auto* plain = static_cast<const CSpriteZT*>(ValueToResource(Global("spr_plain")));
  const auto* animated = static_cast<const CSpriteZT*>(ValueToResource(Global("spr_seq")));
  ASSERT_TRUE(plain != nullptr && animated != nullptr);
  const int32_t own = animated->sequenceId;
  ASSERT_GE(own, 0);
  const int32_t other = ValueToResource(Global("settings"))->index();  // a group track at its front

  EXPECT_TRUE(GetSpriteDrawHooks().sequence_is_live(own));
  EXPECT_FALSE(GetSpriteDrawHooks().sequence_is_live(-1));
  RoomSystem& frames = GetRoomSystem(RoomSystemId::Sequences);
  EXPECT_EQ(frames.SpriteFramesTrackKind(own), 13);
  EXPECT_EQ(frames.SpriteFramesTrackKind(other), 11);
  EXPECT_EQ(frames.SpriteFramesTrackKind(-1), -1);
  EXPECT_TRUE(frames.IsSequenceTrack(own));
  EXPECT_FALSE(frames.IsSequenceTrack(other));
  EXPECT_EQ(frames.SpriteFramesKeyCount(own), 3);
  SpriteFramesTrackKey key;
  ASSERT_TRUE(frames.SpriteFramesKeyAt(own, 2, &key));
  EXPECT_EQ(key.start, 2.0f);
  EXPECT_EQ(key.length, 2.0f);
  EXPECT_FALSE(frames.SpriteFramesKeyAt(own, 3, &key));
  EXPECT_FALSE(frames.SpriteFramesKeyAt(own, -1, &key));
}

}  // namespace
}  // namespace zt

// A sprite whose frames its own sequence times, as sprites and rooms see it: the sequence is live and its
// sprite-frames track answers the rooms' lookups and the instances' animation hooks.
#include "objects/instance_sprite.h"
#include "sprites/sprites.h"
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

  // What instances ask to animate the sprite: the key under the head and the head kept inside the sequence.
  const SpriteDrawHooks& hooks = GetSpriteDrawHooks();
  ASSERT_NE(hooks.sprite_frame_at, nullptr);
  EXPECT_TRUE(hooks.sequence_is_live(own));
  int32_t k = -5;
  SpriteFramesKey under;
  ASSERT_TRUE(hooks.sprite_frame_at(own, 3.5f, &k, &under));
  EXPECT_EQ(k, 2);
  EXPECT_EQ(under.time, 2.0f);
  EXPECT_EQ(under.length, 2.0f);
  EXPECT_EQ(under.image_index, 2);
  ASSERT_TRUE(hooks.sprite_frame_at(own, -1.0f, &k, &under));
  EXPECT_EQ(k, -1);
  EXPECT_FALSE(hooks.sprite_frame_at(other, 0.0f, &k, &under));
  float head = 1.5f, direction = 1;
  EXPECT_FALSE(hooks.apply_playback_mode(own, &head, &direction));
  EXPECT_EQ(head, 1.5f);
  head = 4.5f;
  EXPECT_TRUE(hooks.apply_playback_mode(own, &head, &direction));  // past the end of 4 frames
  EXPECT_LT(head, 4.5f);
}

}  // namespace
}  // namespace zt

// A sprite whose frames its own sequence times, as sprites and rooms see it: the sequence is live and its
// sprite-frames track answers the rooms' lookups and the instances' animation hooks.
#include <array>
#include <string>
#include <vector>

#include "objects/instance_sprite.h"
#include "sprites/sprites.h"
#include "rooms/room_system.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/sequence_resource.h"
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

// A sprite description's sequence (texturegroup_add): it loops, reaches to the end of its last timed frame,
// keeps the speed and origin it is given, groups each run of messages at one frame into one keyframe, and
// times the sprite's frames on its root track; a keyframe at a frame already held is dropped, and its time
// does not count towards the length. Its speed reads and writes through the hooks.
TEST_F(SpriteSequenceTest, ADescriptionsSequenceGroupsItsMessagesAndTimesItsFrames) {
  SpriteSequenceDescription d;
  d.playback_speed = 12.5f;
  d.playback_speed_type = 1;
  d.xorigin = 2;
  d.yorigin = 3;
  d.messages = {{3, "a"}, {3, "b"}, {5, "c"}, {3, "late"}};
  d.timings = {{0, 4, 1}, {4, 2, 0}, {4, 9, 1}};
  const SpriteDrawHooks& hooks = GetSpriteDrawHooks();
  ASSERT_NE(hooks.make_sequence, nullptr);
  const ZTResource* made = hooks.make_sequence(d);
  ASSERT_NE(made, nullptr);
  const CSequence* sequence = ResolveSequenceRef(made->index());
  ASSERT_EQ(sequence, made);
  EXPECT_EQ(sequence->loopmode, kPlayLoop);
  EXPECT_EQ(sequence->length, 6.0f) << "the frame at 4 lasts 2; the dropped one would have lasted 9";
  EXPECT_EQ((std::array{sequence->playbackSpeed, sequence->xorigin, sequence->yorigin, sequence->volume}),
            (std::array{12.5f, 2.0f, 3.0f, 1.0f}));
  EXPECT_EQ(sequence->playbackSpeedType, 1);

  IKeyframeStore* messages = sequence->messageEventKeyframeStore;
  ASSERT_EQ(messages->GetKeyframeCount(), 2) << "the run at 3 again is a frame held already";
  const auto texts = [&](int32_t i) {
    std::vector<std::string> out;
    const auto* key = TaggedCast<CMessageEventKey>(messages->KeyframeAt(i)->PayloadOfChannel(0));
    if (key != nullptr) {
      for (const QXString* text : key->events) out.emplace_back(text->view());
    }
    return out;
  };
  EXPECT_EQ(messages->KeyframeAt(0)->frame, 3.0f);
  EXPECT_EQ(texts(0), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(messages->KeyframeAt(1)->frame, 5.0f);
  EXPECT_EQ(texts(1), (std::vector<std::string>{"c"}));

  const auto* frames = TaggedCast<CSequenceSpriteFramesTrack>(sequence->tracks);
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(frames->type, kTrackSpriteFrames);
  IKeyframeStore* store = frames->keyframeStore;
  ASSERT_EQ(store->GetKeyframeCount(), 2);
  const std::array<std::array<float, 3>, 2> want = {{{0, 4, 1}, {4, 2, 0}}};
  for (int32_t i = 0; i < 2; ++i) {
    const KeyframeBase* keyframe = store->KeyframeAt(i);
    const auto* key = TaggedCast<CSpriteFramesTrackKey>(keyframe->PayloadOfChannel(0));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ((std::array{keyframe->frame, keyframe->length, static_cast<float>(key->imageIndex)}), want[i]) << i;
  }

  float speed = 0;
  int32_t type = -1;
  ASSERT_TRUE(hooks.sequence_speed(made->index(), &speed, &type));
  EXPECT_EQ(speed, 12.5f);
  EXPECT_EQ(type, 1);
  hooks.set_sequence_speed(made->index(), 20, 0);
  EXPECT_EQ(sequence->playbackSpeed, 20.0f);
  EXPECT_EQ(sequence->playbackSpeedType, 0);
  EXPECT_FALSE(hooks.sequence_speed(-1, &speed, &type));
}

}  // namespace
}  // namespace zt

// A sprite whose frames its own sequence times, as sprites and rooms see it: the sequence is live and its
// sprite-frames track answers the rooms' lookups and the instances' animation hooks.
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "objects/instance_sprite.h"
#include "sprites/sprites.h"
#include "sequence_test_support.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/sequence_chunks.h"
#include "sequences/resources/sequence_resource.h"
#include "track_builders.h"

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
  EXPECT_EQ(FrontTrackKind(own), 13);
  EXPECT_EQ(FrontTrackKind(other), 11);
  EXPECT_EQ(FrontTrackKind(-1), -1);
  EXPECT_TRUE(FrontTrackIsSpriteFrames(own));
  EXPECT_FALSE(FrontTrackIsSpriteFrames(other));
  EXPECT_EQ(FrontTrackKeyCount(own), 3);
  float start = 0, length = 0;
  ASSERT_TRUE(FrontTrackKeyAt(own, 2, &start, &length));
  EXPECT_EQ(start, 2.0f);
  EXPECT_EQ(length, 2.0f);
  EXPECT_FALSE(FrontTrackKeyAt(own, 3, &start, &length));
  EXPECT_FALSE(FrontTrackKeyAt(own, -1, &start, &length));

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
  d.playback_speed_type = ImageSpeedType::PerGameFrame;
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
  EXPECT_EQ(sequence->playbackSpeedType, ImageSpeedType::PerGameFrame);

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
  ImageSpeedType type = static_cast<ImageSpeedType>(-1);
  ASSERT_TRUE(hooks.sequence_speed(made->index(), &speed, &type));
  EXPECT_EQ(speed, 12.5f);
  EXPECT_EQ(type, ImageSpeedType::PerGameFrame);
  hooks.set_sequence_speed(made->index(), 20, ImageSpeedType::PerSecond);
  EXPECT_EQ(sequence->playbackSpeed, 20.0f);
  EXPECT_EQ(sequence->playbackSpeedType, ImageSpeedType::PerSecond);
  EXPECT_FALSE(hooks.sequence_speed(-1, &speed, &type));
}

// layer_sprite_index on a sprite whose frames a four-key sequence times (keys of 2 frames each, starting at 0,
// 2, 4, 6): the index wraps into the keys and the frame time lands at the same point of its key.
TEST_F(SpriteSequenceTest, TheSpriteFramesIndexWrapsIntoTheKeys) {
  CSequence* sequence = NewSequenceResource();
  auto* frames = new CSequenceSpriteFramesTrack();
  for (int32_t k = 0; k < 4; ++k) {
    auto* key = new CSpriteFramesTrackKey(nullptr);
    key->imageIndex = k;
    testing::AddKeyframe(frames, static_cast<float>(k) * 2, 2, key);
  }
  sequence->AddTrack(frames);
  const int32_t id = sequence->index();
  struct Case {
    float index;
    float wrapped;
    float frame_time;  // NaN: left as it was
  };
  const float kept = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{5.5f, 1.5f, 3}, Case{-1, 3, 6}, Case{7.75f, 3.75f, 7.5f}, Case{kept, kept, kept}}) {
    SCOPED_TRACE(c.index);
    float index = c.index, frame_time = -100;
    IndexSpriteFrames(id, &index, &frame_time);
    if (std::isnan(c.wrapped)) {
      EXPECT_TRUE(std::isnan(index));
    } else {
      EXPECT_EQ(index, c.wrapped);
    }
    EXPECT_EQ(frame_time, std::isnan(c.frame_time) ? -100 : c.frame_time);
  }
  // Another sequence leaves both alone; a front track of the sprite-frames kind but of another class raises.
  float index = 5.5f, frame_time = -100;
  IndexSpriteFrames(-1, &index, &frame_time);
  EXPECT_EQ(index, 5.5f);
  EXPECT_EQ(frame_time, -100);
  CSequence* broken = NewSequenceResource();
  auto* impostor = new CSequenceGraphicTrack();
  impostor->type = kTrackSpriteFrames;
  broken->AddTrack(impostor);
  try {
    IndexSpriteFrames(broken->index(), &index, &frame_time);
    ADD_FAILURE() << "no error";
  } catch (const ZTScriptException&) {
    EXPECT_EQ(testing::ThrownKindAndMessage(), "TypeError: type error");
  }
}

}  // namespace
}  // namespace zt

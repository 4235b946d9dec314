// The instance sprite block: the animation step with its wraps and events, sprite changes, copies, the
// sequence path through fakes and the skeleton path over a real skeleton sprite, and the eleven sprite
// variables as scripts see them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "object_test_support.h"
#include "objects/instance_sprite.h"
#include "objects/object_world.h"
#include "sprites/skeletal_sprites.h"
#include "sprites/sprites.h"

namespace zt {
namespace instance_sprite_test {
namespace {

ztval Real(double v) { return MakeRealValue(v); }
ztval Int(int32_t v) { return MakeInt32Value(v); }

class InstanceSpriteTest : public testing_support::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    RegisterBuiltinFamily(kInstanceSpriteFamily);
  }
  void TearDown() override {
    CSpriteZT::Table().DestroyAll();
    ObjectsTest::TearDown();
  }
  // A bitmap sprite of `frames` frame entries, speed in frames per game frame unless told.
  static int32_t Sprite(int32_t frames, float speed = 1, ImageSpeedType speed_type = ImageSpeedType::PerGameFrame,
                        int32_t type = 0) {
    auto* s = static_cast<CSpriteZT*>(CSpriteZT::Create());
    s->frameCount = frames;
    s->frames.assign(static_cast<size_t>(frames), nullptr);
    s->playbackSpeed = speed;
    s->playbackSpeedType = speed_type;
    s->spriteType = type;
    s->width = 32;
    s->height = 16;
    s->xOrig = 16;
    s->yOrig = 4;
    return s->index();
  }
  // An instance of an object that counts its animation-end and animation-update events.
  CInstance* Counted(int32_t sprite = -1) {
    CObjectZT* o = Object("o" + std::to_string(objects_++));
    Handle(o, kEventOther, kEventAnimationEnd, Script([this](ztval) { ++ends_; }));
    Handle(o, kEventOther, kEventAnimationUpdate, Script([this](ztval) { ++updates_; }));
    o->GetSpriteSettings()->sprite_index = sprite;
    RunObjectPostLoadSteps();
    return room_.Create(o);
  }
  static ztval Var(CInstance* i, const char* name) { return i->GetScriptObject()->Get(InternName(name)); }
  static void SetVar(ztval self, const char* name, ztval v) { ValueAsObject(self)->Set(InternName(name), v); }
  // The message of the error a write raises; empty when it raises none.
  static std::string WriteFailure(ztval self, const char* name, ztval v) {
    try {
      SetVar(self, name, v);
    } catch (const ZTScriptException&) {
      return ThrownMessage();
    }
    return {};
  }

  int ends_ = 0, updates_ = 0, objects_ = 0;
};

TEST_F(InstanceSpriteTest, StepWrapsIntoRangeKeepingTheRemovedAmountForTheConsumingRead) {
  CInstance* i = Counted(Sprite(4));
  InstanceSpriteState& s = *i->GetSpriteComponent();
  s.SetImageIndex(3.0f);
  s.Step();
  EXPECT_EQ(s.PeekImageIndex(), 0.0f);
  EXPECT_EQ(s.pending_index_delta, 4.0f);
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(s.GetImageIndex(), 4.0f);
  EXPECT_EQ(s.GetImageIndex(), 0.0f);  // the consuming read cleared the delta
  s.Step();
  EXPECT_EQ(s.PeekImageIndex(), 1.0f);
  EXPECT_EQ(ends_, 1);

  // Backwards past 0 wraps to the top.
  s.SetImageIndex(0);
  s.SetImageSpeed(-0.5f);
  s.Step();
  EXPECT_EQ(s.PeekImageIndex(), 3.5f);
  EXPECT_EQ(s.pending_index_delta, -4.0f);
  EXPECT_EQ(ends_, 2);

  // A speed in frames per second is divided by the target rate (60 without a game timer).
  CInstance* j = Counted(Sprite(4, 30, ImageSpeedType::PerSecond));
  j->GetSpriteComponent()->Step();
  EXPECT_EQ(j->GetSpriteComponent()->PeekImageIndex(), 0.5f);
  // Not a number fails every comparison: no wrap, no event.
  j->GetSpriteComponent()->SetImageIndex(std::nanf(""));
  const int before = ends_;
  j->GetSpriteComponent()->Step();
  EXPECT_TRUE(std::isnan(j->GetSpriteComponent()->PeekImageIndex()));
  EXPECT_EQ(ends_, before);
}

// From 3 on a sprite of 4 frames, one step of each speed: within a round past the end, past two rounds,
// backwards past 0 and short of the end (python3's fmod on the float sums gives the wrapped index).
TEST_F(InstanceSpriteTest, StepWrapsByTheRemainderWhateverTheStepsLength) {
  struct Row {
    float speed, index, removed;
    int ends;
  } rows[] = {{1.0f, 0.0f, 4.0f, 1}, {1.25f, 0.25f, 4.0f, 1}, {5.0f, 0.0f, 8.0f, 1}, {9.5f, 0.5f, 12.0f, 1},
              {-9.0f, 2.0f, -8.0f, 1}, {0.999999f, 3.999999f, 0.0f, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.speed);
    InstanceSpriteState& s = *Counted(Sprite(4))->GetSpriteComponent();
    s.SetImageIndex(3.0f);
    s.SetImageSpeed(row.speed);
    const int before = ends_;
    s.Step();
    EXPECT_EQ(s.PeekImageIndex(), row.index);
    EXPECT_EQ(s.pending_index_delta, row.removed);
    EXPECT_EQ(ends_ - before, row.ends);
  }
}

TEST_F(InstanceSpriteTest, WithoutSpriteOrFramesEveryStepEndsTheAnimation) {
  CInstance* none = Counted(-1);
  none->GetSpriteComponent()->SetImageSpeed(2.5f);
  for (int k = 0; k < 3; ++k) none->GetSpriteComponent()->Step();
  EXPECT_EQ(none->GetSpriteComponent()->PeekImageIndex(), 7.5f);
  EXPECT_EQ(ends_, 3);

  CInstance* empty = Counted(Sprite(0));
  empty->GetSpriteComponent()->Step();
  empty->GetSpriteComponent()->Step();
  EXPECT_EQ(empty->GetSpriteComponent()->PeekImageIndex(), 2.0f);
  EXPECT_EQ(ends_, 5);
}

TEST_F(InstanceSpriteTest, ChangingTheSpriteKeepsThePositionModuloTheNewFrameCount) {
  const int32_t four = Sprite(4), three = Sprite(3), none = Sprite(0);
  CInstance* i = Counted(four);
  InstanceSpriteState& s = *i->GetSpriteComponent();
  struct Case {
    float from, to;
  };
  for (const Case c : {Case{6.5f, 0.5f}, Case{-1.0f, 2.0f}, Case{3.0f, 0.0f}}) {
    s.SetSpriteIndex(four);
    s.image_index = c.from;
    s.pending_index_delta = 9;
    s.SetSpriteIndex(three);
    EXPECT_EQ(s.image_index, c.to) << c.from;
    EXPECT_EQ(s.pending_index_delta, 0.0f);
  }
  // No frames: the index stays, the delta goes.
  s.image_index = 5.5f;
  s.pending_index_delta = 2;
  s.SetSpriteIndex(none);
  EXPECT_EQ(s.image_index, 5.5f);
  EXPECT_EQ(s.pending_index_delta, 0.0f);

  // The same sprite again marks nothing and keeps the index; another one marks the box.
  i->SetBBoxDirty(false);
  s.SetSpriteIndex(none);
  EXPECT_FALSE(i->bbox_dirty());
  s.SetSpriteIndex(four);
  EXPECT_TRUE(i->bbox_dirty());
  i->SetBBoxDirty(false);
  s.SetSpriteIndex(-1);  // no sprite: marked too
  EXPECT_TRUE(i->bbox_dirty());
  EXPECT_EQ(s.image_index, 1.5f);
}

TEST_F(InstanceSpriteTest, InitTakesTheObjectsSpritesAndCopiesTakeSpeedBlendAndAlphaOnly) {
  const int32_t a = Sprite(4), b = Sprite(2);
  CObjectZT* o = Object("masked");
  o->GetSpriteSettings()->sprite_index = a;
  o->GetSpriteSettings()->mask_index = b;
  CInstance* source = room_.Create(o);
  InstanceSpriteState& s = *source->GetSpriteComponent();
  EXPECT_EQ(s.owner(), source);
  EXPECT_EQ(s.GetSpriteIndex(), a);
  EXPECT_EQ(s.GetMaskIndex(), b);
  EXPECT_FALSE(s.IsUntransformed());  // a fresh block's blend has all 32 bits set

  s.SetImageIndex(2);
  s.SetImageSpeed(0.25f);
  s.SetImageBlend(0x123456);
  s.SetImageAlpha(0.5f);
  CInstance* target = Counted(-1);
  target->CopyFrom(*source);
  const InstanceSpriteState& t = *target->GetSpriteComponent();
  EXPECT_EQ(t.GetImageSpeed(), 0.25f);
  EXPECT_EQ(t.GetImageBlend(), 0x123456u);
  EXPECT_EQ(t.GetImageAlpha(), 0.5f);
  EXPECT_EQ(t.GetSpriteIndex(), -1);
  EXPECT_EQ(t.GetMaskIndex(), -1);
  EXPECT_EQ(t.PeekImageIndex(), 0.0f);

  // A room record's colour: blend from the low 24 bits, alpha from the top byte.
  source->ApplyDefinitionImage(2.0f, 3, 0x80FFFFFF);
  EXPECT_EQ(s.GetImageBlend(), 0xFFFFFFu);
  EXPECT_FLOAT_EQ(s.GetImageAlpha(), 128.0f / 255.0f);
  source->SetImageXScale(1);
  source->SetImageYScale(1);
  s.SetImageAlpha(1);
  EXPECT_TRUE(s.IsUntransformed());

  // Another object's settings replace the sprite and mask.
  CObjectZT* other = Object("other");
  other->GetSpriteSettings()->sprite_index = b;
  s.OnObjectChanged(other);
  EXPECT_EQ(s.GetSpriteIndex(), b);
  EXPECT_EQ(s.GetMaskIndex(), -1);
}

// A skeleton sprite whose one animation lasts 10 frames at the game's 60 a second. Each instance's skeleton
// instance is given a skin that the test also counts, so that the count shows when the skeleton is destroyed.
TEST_F(InstanceSpriteTest, SkeletonSpritesAnimateOverTheirTrackAndDieWithTheInstance) {
  const int32_t skeleton = Sprite(1, 1, ImageSpeedType::PerGameFrame, 2);
  const std::vector<uint8_t> tail = BuildSkeletonTail(
      R"({"bones":[{"name":"root"}],"animations":{"walk":{"bones":{"root":{"translate":[{"time":0,"x":0},
          {"time":0.16666667,"x":10}]}}}}})",
      "page.png\nsize: 4, 4\n", {});
  FindSprite(skeleton)->skeleton = SkeletonAnimation::Load(tail.data(), tail.size());
  CInstance* i = Counted(skeleton);
  InstanceSpriteState& s = *i->GetSpriteComponent();
  ASSERT_NE(s.skeleton(), nullptr);
  EXPECT_EQ(s.GetFrameCount(), 10.0f);
  s.SetImageIndex(9);
  s.Step();
  EXPECT_EQ(s.PeekImageIndex(), 0.0f);
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(updates_, 1);

  // Another sprite destroys it; the teardown hook destroys the next one with the instance.
  auto give_counted_skin = [&s] {
    CSkeletonSkin* skin = s.skeleton()->CreateSkin("counted", {});
    skin->AddRef();
    s.skeleton()->SetSkin(skin);
    EXPECT_EQ(skin->ref_count(), 2u);
    return skin;
  };
  CSkeletonSkin* first = give_counted_skin();
  s.SetSpriteIndex(Sprite(2));
  EXPECT_EQ(first->ref_count(), 1u);
  s.SetSpriteIndex(skeleton);
  ASSERT_NE(s.skeleton(), nullptr);
  CSkeletonSkin* second = give_counted_skin();
  i->DetachFromObject();
  EXPECT_EQ(second->ref_count(), 1u);
  EXPECT_EQ(s.skeleton(), nullptr);
  first->Release();
  second->Release();
}

// The sequence path: a fake sequence of length 8 that loops; keyframes at [0, 2) image 5 and [4, 6) image 1.
TEST_F(InstanceSpriteTest, SequenceDrivenSpritesFollowTheKeyframeUnderTheHead) {
  SpriteDrawHooks& hooks = GetSpriteDrawHooks();
  hooks.sequence_is_live = [](int32_t id) { return id == 7; };
  hooks.apply_playback_mode = [](int32_t, float* position, float*) {
    if (*position < 8) return false;
    *position = std::fmod(*position, 8.0f);
    return true;
  };
  hooks.sprite_frame_at = [](int32_t, float position, int32_t* index, SpriteFramesKey* key) {
    if (position >= 0 && position < 2) {
      *index = 0;
      *key = {0, 2, 5};
    } else if (position >= 4 && position < 6) {
      *index = 1;
      *key = {4, 2, 1};
    } else {
      *index = -1;
    }
    return true;
  };
  const int32_t driven = Sprite(4, 1.5f, ImageSpeedType::PerGameFrame);
  FindSprite(driven)->sequenceId = 7;
  CInstance* i = Counted(driven);
  InstanceSpriteState& s = *i->GetSpriteComponent();
  s.Step();  // head 1.5
  EXPECT_EQ(s.PeekImageIndex(), 5.75f);
  s.Step();  // head 3.0: between keyframes
  EXPECT_EQ(s.PeekImageIndex(), -1.0f);
  s.Step();  // 4.5
  EXPECT_EQ(s.PeekImageIndex(), 1.25f);
  EXPECT_EQ(ends_, 0);
  s.Step();
  s.Step();
  s.Step();  // 9.0 wraps to 1.0
  EXPECT_EQ(s.sequence_position(), 1.0f);
  EXPECT_EQ(s.PeekImageIndex(), 5.5f);
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(s.pending_index_delta, 0.0f);
  GetSpriteDrawHooks() = {};
}

TEST_F(InstanceSpriteTest, VariablesReadAndWriteTheBlock) {
  const int32_t four = Sprite(4);
  CInstance* i = Counted(-1);
  const ztval self = i->GetScriptValue();
  EXPECT_EQ(Var(i, "image_blend"), Int(-1));
  EXPECT_EQ(Var(i, "image_number"), Real(0));
  EXPECT_EQ(Var(i, "sprite_index"), Int(-1));
  EXPECT_EQ(Var(i, "sprite_width"), Real(0));
  EXPECT_EQ(Var(i, "sprite_xoffset"), Real(0));

  SetVar(self, "image_blend", Int(0x1FFFFFF));
  EXPECT_EQ(Var(i, "image_blend"), Int(33554431));
  SetVar(self, "image_alpha", Int(3));
  EXPECT_EQ(Var(i, "image_alpha"), Real(3));
  SetVar(self, "image_speed", Real(0.5));
  EXPECT_EQ(i->GetSpriteComponent()->GetImageSpeed(), 0.5f);

  // A numeric sprite id is taken, truncated, with the notice.
  {
    testing::LogRecorder log;
    SetVar(self, "sprite_index", Real(four + 0.7));
    size_t notices = 0;
    for (const std::string& line : log.lines()) notices += line.find("numeric id as a resource ref") != std::string::npos;
    EXPECT_EQ(notices, 1u);
  }
  EXPECT_EQ(i->GetSpriteComponent()->GetSpriteIndex(), four);
  EXPECT_EQ(ValueToSpriteIndex(Var(i, "sprite_index")), four);
  EXPECT_EQ(Var(i, "image_number"), Real(4));
  const std::string refused = WriteFailure(self, "sprite_index", Int(-2));
  EXPECT_EQ(refused.rfind("argument 'v' was invalid in call to 'SET_sprite_index': ", 0), 0u) << refused;
  EXPECT_NE(refused.find("value was not an asset ref"), std::string::npos) << refused;
  EXPECT_NE(WriteFailure(self, "mask_index", kUndefinedValue).find("value was not an asset ref"), std::string::npos);
  // A sprite asset object, and an index that names no sprite, which is stored as none.
  SetVar(self, "mask_index", Var(i, "sprite_index"));
  EXPECT_EQ(i->GetSpriteComponent()->GetMaskIndex(), four);
  SetVar(self, "mask_index", Int(99));
  EXPECT_EQ(i->GetSpriteComponent()->GetMaskIndex(), -1);
  EXPECT_EQ(Var(i, "mask_index"), Int(-1));

  // Writing the index clears the pending delta; reading never includes it.
  i->GetSpriteComponent()->pending_index_delta = 4;
  EXPECT_EQ(Var(i, "image_index"), Real(0));
  SetVar(self, "image_index", Real(2.5));
  EXPECT_EQ(i->GetSpriteComponent()->pending_index_delta, 0.0f);
  EXPECT_EQ(Var(i, "image_index"), Real(2.5));

  i->SetImageXScale(-2);
  i->SetImageYScale(3);
  EXPECT_EQ(Var(i, "sprite_xoffset"), Real(-32));
  EXPECT_EQ(Var(i, "sprite_yoffset"), Real(12));
  EXPECT_EQ(Var(i, "sprite_width"), Real(-64));
  EXPECT_EQ(Var(i, "sprite_height"), Real(48));

  // A receiver that is not an instance.
  const ztval strukt = MakeObjectValue(NewPlainObject());
  ValueAsObject(strukt)->SetPrototype(i->GetScriptObject()->GetPrototype());
  EXPECT_EQ(WriteFailure(strukt, "image_alpha", Real(1)), "type error");
  try {
    (void)ValueAsObject(strukt)->Get(InternName("sprite_width"));
    ADD_FAILURE() << "a struct receiver read sprite_width";
  } catch (const ZTScriptException&) {
    EXPECT_EQ(ThrownMessage(), "type error");
  }
}

}  // namespace
}  // namespace instance_sprite_test
}  // namespace zt

// Playback: the play modes, node transforms, and the evaluation tree that the track walk builds with its
// parameter pass, inheritance and nested sequences.
#include <cmath>
#include <cstdint>
#include <limits>

#include <optional>

#include "core/runtime.h"
#include "sequence_test_support.h"
#include "sequences/model/keyframes.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/parameter_tracks.h"
#include "sequences/runtime/playback.h"
#include "sequences/runtime/sequence_instance.h"
#include "audio_script/fake_qxal.h"
#include "audio_script/sequence_audio.h"
#include "audio_script/audio_script.h"
#include "track_builders.h"

namespace zt {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

CSequence* NewSequence(int32_t mode, float length) {
  CSequence* sequence = NewSequenceResource();
  sequence->loopmode = mode;
  sequence->length = length;
  return sequence;
}

struct PlayRow {
  int32_t mode;
  float length, head, direction;
  float want_head, want_direction;
  bool want_finished, want_wrapped;
};

using PlaybackTest = testing::SequencesTest;

TEST_F(PlaybackTest, PlayModesKeepTheHeadInsideTheSequence) {
  const PlayRow rows[] = {
      {kPlayOnce, 60, 61, 1, 60, 1, true, true},
      {kPlayOnce, 60, 60, -1, 60, -1, false, false},
      {kPlayOnce, 60, -0.5f, -1, 0, -1, true, true},
      {kPlayOnce, 60, 0, 1, 0, 1, false, false},
      {kPlayOnce, 60, 30, 1, 30, 1, false, false},
      {kPlayLoop, 60, 60, 1, 0, 1, false, true},
      {kPlayLoop, 60, 125, 1, 5, 1, false, true},
      {kPlayLoop, 60, -1, -1, 59, -1, false, true},
      {kPlayLoop, 60, 59.5f, 1, 59.5f, 1, false, false},
      {kPlayPingPong, 60, 61, 1, 59, -1, false, true},
      {kPlayPingPong, 60, -1, -1, 1, 1, false, true},
      {kPlayPingPong, 60, 125, 1, 5, 1, false, true},
      {kPlayPingPong, 60, 60, 1, 60, -1, false, true},
      // A sequence without length stays at 0 in every mode.
      {kPlayLoop, 0, 3, 1, 0, 1, false, true},
      {kPlayPingPong, 0, 3, 1, 0, 1, false, true},
      {kPlayOnce, 0, 3, 1, 0, 1, true, true},
      // A far head: 1e30 as a float is a multiple of 2^76, so an even number of lengths of 64.
      {kPlayLoop, 64, 1e30f, 1, 0, 1, false, true},
      {kPlayPingPong, 64, 1e30f, -1, 0, 1, false, true},
      {3, 60, 90, 1, 90, 1, false, false},
  };
  for (const PlayRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << "mode " << row.mode << " length " << row.length << " head " << row.head);
    CSequence* sequence = NewSequence(row.mode, row.length);
    float head = row.head, direction = row.direction;
    bool finished = true, wrapped = false;
    ApplySequencePlaybackMode(sequence, &head, &direction, &finished, &wrapped);
    EXPECT_EQ(head, row.want_head);
    EXPECT_EQ(direction, row.want_direction);
    EXPECT_EQ(finished, row.want_finished);
    EXPECT_EQ(wrapped, row.want_wrapped);
  }
  // A head that is not a number stays so, in every mode; wrapped is never cleared.
  for (int32_t mode : {kPlayOnce, kPlayLoop, kPlayPingPong}) {
    float head = kNaN, direction = 1;
    bool finished = true, wrapped = true;
    ApplySequencePlaybackMode(NewSequence(mode, 60), &head, &direction, &finished, &wrapped);
    EXPECT_TRUE(std::isnan(head));
    EXPECT_FALSE(finished);
    EXPECT_TRUE(wrapped);
  }
}

// A point through a row-vector matrix.
std::pair<float, float> Map(const float* m, float x, float y) {
  return {x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]};
}
std::pair<float, float> Map(const Matrix44& m, float x, float y) { return Map(m.m.data(), x, y); }

TEST_F(PlaybackTest, NodeMatrixMovesByOriginScalesRotatesAndPlaces) {
  Matrix44 m;
  ComposeNodeMatrix(m, 100, 50, 2, 1, 90, 10, 0);
  const auto [x0, y0] = Map(m, 10, 0);
  EXPECT_NEAR(x0, 100, 1e-4);
  EXPECT_NEAR(y0, 50, 1e-4);
  const auto [x1, y1] = Map(m, 11, 0);
  EXPECT_NEAR(x1, 100, 1e-4);
  EXPECT_NEAR(y1, 48, 1e-4);
  // Composed after what the matrix held: the earlier transform applies first.
  Matrix44 shifted = TranslationMatrix(5, 0);
  ComposeNodeMatrix(shifted, 0, 0, 1, 1, 0, 0, 0);
  EXPECT_EQ(Map(shifted, 1, 1), std::make_pair(6.0f, 1.0f));
}

// ---- Trees

template <class Track>
Track* NewTrack(CSequenceBaseTrack* parent = nullptr) {
  auto* track = new Track();
  if (parent != nullptr) parent->AddSubTrack(track);
  return track;
}

// A real parameter track of a kind under the parent: one keyframe per (frame, values...) entry, a payload per
// channel, hold or linear between them.
CSequenceRealTrack* Param(CSequenceBaseTrack* parent, const char* name,
                          std::initializer_list<std::pair<float, std::vector<float>>> keys, bool linear = false,
                          bool creation = false) {
  auto* track = NewTrack<CSequenceRealTrack>();
  track->name = name;
  UpdateSubTypeFromName(*track);
  track->interpolation = linear ? 1 : 0;
  track->isCreationTrack = creation;
  for (const auto& [frame, values] : keys) {
    auto* keyframe = new Keyframe<CRealTrackKey>();
    keyframe->frame = frame;
    keyframe->length = 1;
    for (size_t c = 0; c < values.size(); ++c) {
      auto* key = new CRealTrackKey(nullptr);
      key->channel = static_cast<int32_t>(c);
      key->value = values[c];
      keyframe->AddPayload(key);
    }
    EXPECT_TRUE(track->keyframeStore->InsertKeyframe(keyframe));
  }
  parent->AddSubTrack(track);
  return track;
}

using testing::AddKeyframe;

class TreeTest : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    sequence_ = NewSequence(kPlayLoop, 100);
    instance_ = CreateSequenceInstance();
    instance_->state.sequence_index = sequence_->index();
  }
  // One evaluation at the head, the head having come from `previous`; the element transform is the identity.
  void Evaluate(float head, float previous) {
    instance_->state.head_position = head;
    instance_->state.previous_head_position = previous;
    ApplyInstanceTracks(nullptr, sequence_, instance_, Matrix44{});
  }
  void Evaluate(float head) { Evaluate(head, head); }
  // The node's transform composed with its ancestors', as the walk's running matrix holds it.
  static Matrix44 World(const TrackEvalNode* node) {
    Matrix44 m;
    for (; node != nullptr; node = node->parent) {
      Matrix44 own;
      std::copy(node->matrix, node->matrix + 16, own.m.begin());
      m = m * own;
    }
    return m;
  }
  // A play-once sequence of length 100 whose one group track moves along x from 0 at frame 0 to 30 at frame
  // 30, played by a sequence track of the outer sequence with one key at `frame` over 30 frames.
  struct Nested {
    CSequence* sequence;
    CSequenceBaseTrack* inner;
  };
  Nested AddNestedSequence(float frame) {
    CSequence* nested = NewSequence(kPlayOnce, 100);
    auto* inner = NewTrack<CSequenceGroupTrack>();
    Param(inner, "position", {{0, {0, 0}}, {30, {30, 0}}}, /*linear=*/true);
    nested->AddTrack(inner);
    auto* outer_track = NewTrack<CSequenceSequenceTrack>();
    auto* key = new CSequenceTrackKey(nullptr);
    key->sequence = nested->index();
    AddKeyframe(outer_track, frame, 30, key);
    sequence_->AddTrack(outer_track);
    return {nested, inner};
  }
  CSequence* sequence_ = nullptr;
  CSequenceInstance* instance_ = nullptr;
};

TEST_F(TreeTest, AChildIsMeasuredFromItsParentsOriginUnlessTheParentSaysOtherwise) {
  for (const bool from_top_left : {false, true}) {
    SCOPED_TRACE(from_top_left);
    sequence_ = NewSequence(kPlayLoop, 100);
    instance_ = CreateSequenceInstance();
    auto* parent = NewTrack<CSequenceGroupTrack>();
    parent->traits = from_top_left ? 1 : 0;
    Param(parent, "origin", {{0, {16, 16}}});
    Param(parent, "position", {{0, {200, 100}}});
    NewTrack<CSequenceGroupTrack>(parent);
    sequence_->AddTrack(parent);
    Evaluate(0.5f);
    const TrackEvalNode* child = instance_->rootNode->firstChild;
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent, instance_->rootNode);
    const auto [x, y] = Map(World(child), 0, 0);
    EXPECT_NEAR(x, from_top_left ? 184 : 200, 1e-4);
    EXPECT_NEAR(y, from_top_left ? 84 : 100, 1e-4);
  }
}

TEST_F(TreeTest, ChildrenCombineWithWhatTheParentSet) {
  auto* parent = NewTrack<CSequenceGroupTrack>();
  Param(parent, "gain", {{0, {0.5f}}});
  Param(parent, "image_index", {{0, {3}}});
  auto* with_gain = NewTrack<CSequenceGroupTrack>();
  Param(with_gain, "gain", {{0, {0.8f}}});
  Param(with_gain, "image_index", {{0, {2}}});
  auto* without = NewTrack<CSequenceGroupTrack>();
  parent->AddSubTrack(with_gain);
  parent->AddSubTrack(without);  // the front: visited first
  sequence_->AddTrack(parent);
  Evaluate(0.5f);
  const TrackEvalNode* first = instance_->rootNode->firstChild;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->track, without);
  EXPECT_FLOAT_EQ(first->gain, 0.5f);
  EXPECT_FLOAT_EQ(first->imageindex, 3);
  EXPECT_EQ(first->next->track, with_gain);
  EXPECT_FLOAT_EQ(first->next->gain, 0.4f);
  EXPECT_FLOAT_EQ(first->next->imageindex, 5);
  EXPECT_FLOAT_EQ(first->next->pitch, 1);  // set by neither
}

TEST_F(TreeTest, ParameterPassPicksTheFirstAddedTrackAndAppliesCreationTracksOnce) {
  auto* group = NewTrack<CSequenceGroupTrack>();
  Param(group, "position", {{0, {1, 2}}});
  Param(group, "position", {{0, {7, 8}}});
  Param(group, "scale", {{0, {2, 2}}, {10, {4, 4}}}, /*linear=*/true, /*creation=*/true);
  Param(group, "image_speed", {{0, {1}}});
  sequence_->AddTrack(group);
  Evaluate(0);
  TrackEvalNode* node = instance_->rootNode;
  EXPECT_EQ(node->posx, 1);
  EXPECT_EQ(node->posy, 2);
  EXPECT_EQ(node->scalex, 2);
  EXPECT_EQ(node->imageSpeedTime, -1);  // a group track has no key to time
  EXPECT_EQ(node->frameValueFlags, 0x4);
  node->xorigin = 9;  // a script's write between passes
  Evaluate(5);
  EXPECT_EQ(node->scalex, 2);
  EXPECT_EQ(node->scaley, 2);
  EXPECT_EQ(node->xorigin, 0);
  // 64-bit masks: the scale bit is bit 15, the audio kinds sit above 31 on bits of their own.
  EXPECT_EQ(node->creationMask, uint64_t{1} << kParamScale);
  EXPECT_EQ(node->setMask, (uint64_t{1} << kParamPosition) | (uint64_t{1} << kParamImageSpeed));
}

TEST_F(TreeTest, ImageSpeedTimeRunsFromTheGraphicKeyUnderTheHead) {
  auto* graphic = NewTrack<CSequenceGraphicTrack>();
  AddKeyframe(graphic, 0, 5, new CGraphicTrackKey(nullptr));
  AddKeyframe(graphic, 10, 5, new CGraphicTrackKey(nullptr));
  Param(graphic, "image_speed", {{0, {2}}});
  sequence_->AddTrack(graphic);
  Evaluate(12);
  EXPECT_FLOAT_EQ(instance_->rootNode->imageSpeedTime, 4);  // 2 per frame over [10, 12]
  Evaluate(7);
  EXPECT_EQ(instance_->rootNode->imageSpeedTime, -1);
  EXPECT_EQ(instance_->rootNode->assetValue, -1);  // no key, no sprite
}

TEST_F(TreeTest, ADisabledTrackGetsNoNodeAndItsSiblingTakesTheSlot) {
  auto* back = NewTrack<CSequenceGroupTrack>();
  auto* front = NewTrack<CSequenceGroupTrack>();
  sequence_->AddTrack(back);
  sequence_->AddTrack(front);
  front->SetEnabled(false);
  Evaluate(1);
  ASSERT_NE(instance_->rootNode, nullptr);
  EXPECT_EQ(instance_->rootNode->track, back);
  EXPECT_EQ(instance_->rootNode->next, nullptr);
  // Enabled again, it takes the first slot; the node there is reused for it.
  front->SetEnabled(true);
  TrackEvalNode* first = instance_->rootNode;
  Evaluate(2);
  EXPECT_EQ(instance_->rootNode, first);
  EXPECT_EQ(first->track, front);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->track, back);
}

TEST_F(TreeTest, ANestedSequencePlaysInsideItsKeySpanAndAddsItsOriginOnce) {
  const auto [nested, inner] = AddNestedSequence(10);
  nested->xorigin = 7;
  sequence_->playbackSpeed = 30;
  nested->playbackSpeed = 30;

  Evaluate(39.7f, 39.2f);
  TrackEvalNode* node = instance_->rootNode;
  EXPECT_EQ(node->assetValue, nested->index());
  EXPECT_EQ(node->xorigin, 7);
  ASSERT_NE(node->firstChild, nullptr);
  EXPECT_EQ(node->firstChild->track, inner);
  EXPECT_NEAR(node->firstChild->posx, 29.7f, 1e-4);  // local head 29.7
  // A visit at the same head re-evaluates nothing and adds no origin again.
  Evaluate(39.7f, 39.7f);
  EXPECT_EQ(node->xorigin, 7);
  Evaluate(40.0f, 39.7f);
  EXPECT_EQ(node->assetValue, -1);
  EXPECT_EQ(node->xorigin, 0);
}

// The step on which the head first reaches a key's first frame plays the nested sequence (the key is under
// the head though the head has not passed it yet), as does the very first evaluation of a key at frame 0.
TEST_F(TreeTest, ANestedSequencePlaysOnTheStepTheHeadReachesItsKey) {
  const struct {
    const char* name;
    float key_frame, head, previous;
  } rows[] = {
      {"reached from the frame before", 10, 10, 9},
      {"at frame 0 from the start", 0, 0, 0},
      {"reached backwards", 10, 39, 40},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sequence_ = NewSequence(kPlayLoop, 100);
    instance_ = CreateSequenceInstance();
    const auto [nested, inner] = AddNestedSequence(row.key_frame);
    Evaluate(row.head, row.previous);
    TrackEvalNode* node = instance_->rootNode;
    EXPECT_EQ(node->assetValue, nested->index());
    ASSERT_NE(node->firstChild, nullptr);
    EXPECT_EQ(node->firstChild->track, inner);
    EXPECT_NEAR(node->firstChild->posx, row.head - row.key_frame, 1e-4);
  }
}

// Nodes go to tracks by place: a track enabled again while the head stands still takes the node its sibling
// had, and that node is evaluated afresh for it rather than keeping the sibling's values.
TEST_F(TreeTest, ANodeThatServedAnotherTrackIsEvaluatedAfreshAtTheSameHead) {
  auto* back = NewTrack<CSequenceGroupTrack>();
  Param(back, "position", {{0, {70, 0}}});
  auto* front = NewTrack<CSequenceGroupTrack>();
  Param(front, "position", {{0, {5, 0}}});
  sequence_->AddTrack(back);
  sequence_->AddTrack(front);
  front->SetEnabled(false);
  Evaluate(1);
  EXPECT_EQ(instance_->rootNode->posx, 70);
  front->SetEnabled(true);
  Evaluate(1);
  const TrackEvalNode* first = instance_->rootNode;
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->track, front);
  EXPECT_EQ(first->posx, 5);
  EXPECT_EQ(first->next->track, back);
  EXPECT_EQ(first->next->posx, 70);
}

TEST_F(TreeTest, ASequenceNestedInItselfPlaysOneLevel) {
  auto* track = NewTrack<CSequenceSequenceTrack>();
  auto* key = new CSequenceTrackKey(nullptr);
  key->sequence = sequence_->index();
  AddKeyframe(track, 0, 100, key);
  sequence_->AddTrack(track);
  EvalStackPush on_stack(sequence_);
  Evaluate(5, 4);
  EXPECT_EQ(instance_->rootNode->assetValue, -1);
  EXPECT_EQ(instance_->rootNode->firstChild, nullptr);
}

TEST_F(TreeTest, AKeyOfTheWrongClassRaisesTypeErrorAndUnwindsTheStack) {
  auto* graphic = NewTrack<CSequenceGraphicTrack>();
  AddKeyframe(graphic, 0, 10, new CGraphicTrackKey(nullptr));
  graphic->keyframeStore->KeyframeAt(0)->channels[0] = new CRealTrackKey(nullptr);
  sequence_->AddTrack(graphic);
  const size_t depth = GetSequenceWorld().eval_stack.size();
  try {
    Evaluate(1);
    ADD_FAILURE() << "no error";
  } catch (const ZTScriptException&) {
    EXPECT_EQ(testing::ThrownKindAndMessage(), "TypeError: type error");
  }
  EXPECT_EQ(GetSequenceWorld().eval_stack.size(), depth);
}

TEST_F(TreeTest, AWrappedTextIsAnchoredInItsFrameByItsOrigin) {
  auto* text = NewTrack<CSequenceTextTrack>();
  auto* key = new CTextTrackKey(nullptr);
  key->text = "hello";
  key->wrap = true;
  key->origin = 5;  // the middle of the right edge: column 2, row 1
  AddKeyframe(text, 0, 10, key);
  Param(text, "frameSize", {{0, {100, 50}}});
  sequence_->AddTrack(text);
  Evaluate(1);
  const TrackEvalNode* node = instance_->rootNode;
  EXPECT_EQ(node->xorigin, 100);
  EXPECT_EQ(node->yorigin, 25);
  const auto [x, y] = Map(World(node), 100, 25);  // the anchor lands on the node's position
  EXPECT_NEAR(x, 0, 1e-4);
  EXPECT_NEAR(y, 0, 1e-4);
}

TEST_F(TreeTest, CollectObjectsListsEachObjectOnceThroughNestedSequences) {
  const auto instance_track = [](std::initializer_list<int32_t> objects) {
    auto* track = NewTrack<CSequenceInstanceTrack>();
    float frame = 0;
    for (int32_t object : objects) {
      auto* key = new CInstanceTrackKey(nullptr);
      key->objectIndex = object;
      AddKeyframe(track, frame++, 1, key);
    }
    return track;
  };
  CSequence* nested = NewSequence(kPlayOnce, 10);
  nested->AddTrack(instance_track({7, -1, 7}));
  sequence_->AddTrack(instance_track({3, 5, 3}));
  auto* nest = NewTrack<CSequenceSequenceTrack>();
  auto* key = new CSequenceTrackKey(nullptr);
  key->sequence = nested->index();
  AddKeyframe(nest, 0, 10, key);
  sequence_->AddTrack(nest);  // the front: walked first
  std::vector<int32_t> objects;
  CollectObjects(sequence_, &objects);
  EXPECT_EQ(objects, (std::vector<int32_t>{7, -1, 3, 5}));
}

TEST_F(TreeTest, NestingTwoHundredDeepBuildsOneNodePerLevel) {
  CSequence* inner = sequence_;
  for (int level = 0; level < 200; ++level) {
    CSequence* outer = NewSequence(kPlayLoop, 100);
    auto* track = NewTrack<CSequenceSequenceTrack>();
    auto* key = new CSequenceTrackKey(nullptr);
    key->sequence = inner->index();
    AddKeyframe(track, 0, 100, key);
    outer->AddTrack(track);
    inner = outer;
  }
  sequence_->AddTrack(NewTrack<CSequenceGroupTrack>());
  sequence_ = inner;
  Evaluate(3, 2);
  int depth = 0;
  for (const TrackEvalNode* node = instance_->rootNode; node != nullptr; node = node->firstChild) ++depth;
  EXPECT_EQ(depth, 201);
  // A head that is not a number evaluates every time and reaches no key.
  Evaluate(std::numeric_limits<float>::quiet_NaN(), 3);
  EXPECT_EQ(instance_->rootNode->assetValue, -1);
}

// ---- The audio walk, over the fake engine in a runtime of its own

class InstanceAudioTest : public PlaybackTest {
 protected:
  void SetUp() override {
    runtime_.emplace();
    PlaybackTest::SetUp();
    testing::InstallFakeQxal();
    AudioInterface::Init();
  }
  void TearDown() override {
    AudioInterface::Shutdown();
    testing::UninstallFakeQxal();
    PlaybackTest::TearDown();
    runtime_.reset();
  }
  static int ActiveEmitters() {
    int n = 0;
    for (const auto& emitter : testing::Fake().emitters) n += emitter.active ? 1 : 0;
    return n;
  }

 private:
  std::optional<RuntimeScope> runtime_;
};

TEST_F(InstanceAudioTest, AnEmitterPerSoundKeyMadeOnceAndFreedWithTheInstance) {
  CSequence* sequence = NewSequence(kPlayOnce, 10);
  auto* audio = NewTrack<CSequenceAudioTrack>();
  for (const auto& [frame, sound] : {std::pair{0.0f, 0}, {5.0f, 1}, {8.0f, -1}}) {
    auto* key = new CAudioTrackKey(nullptr);
    key->soundIndex = sound;
    AddKeyframe(audio, frame, 1, key);
  }
  sequence->AddTrack(audio);
  const int before = ActiveEmitters();
  CSequenceInstance* instance = CreateSequenceInstance();
  {
    EvalStackPush on_stack(sequence);
    instance->CreateAudioEmitters(sequence->tracks);
    instance->CreateAudioEmitters(sequence->tracks);  // the records exist: nothing more is made
  }
  EXPECT_EQ(instance->audioRecords.count(), 2u);
  EXPECT_EQ(ActiveEmitters(), before + 2);
  const int32_t slot = instance->state.slot;
  DestroySequenceInstance(instance);
  EXPECT_EQ(ActiveEmitters(), before);
  EXPECT_EQ(GetSequenceInstance(slot), nullptr);
}

}  // namespace
}  // namespace zt

// What sequences drive: sounds on emitters (over the fake engine), room instances (over the objects test
// room), and the message events and moments that reach scripts. Particle systems: particle_tracks_test.cpp.
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "objects/object_test_support.h"
#include "sequences/model/keyframes.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/sequence_chunks.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/parameter_tracks.h"
#include "sequences/runtime/playback.h"
#include "sequences/runtime/sequence_element_reads.h"
#include "sequences/runtime/sequence_events.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/runtime/track_appliers.h"
#include "sequences/sequence_world.h"
#include "sequences/sequences.h"
#include "jobs/async_queue.h"
#include "audio_script/fake_qxal.h"
#include "audio_script/sequence_audio.h"
#include "audio_script/audio_script.h"
#include "stdlib/ds_structures.h"
#include "track_builders.h"
#include "walk_room.h"

namespace zt {
namespace {

// Gives back a raw pointer that nothing here deletes; the fixtures hand it on to the sequence with
// AddTrack.
template <class Track>
Track* NewTrack() {
  return new Track();
}

using testing::AddKeyframe;
using testing::Param;

using testing::WalkRoom;

// Base of the fixtures below. SetUp puts up a runtime, the objects test room and the fake audio
// engine, and TearDown takes them down in reverse. Tests add tracks to a sequence first, then call
// Start, then Step, because the start-up walks make instances and emitters from the tracks they
// find at that moment.
class DriveTest : public testing_support::ObjectsTest {
 protected:
  // The archive readers stay unregistered here: the reader tests in this binary register them once.
  static void SetUpTestSuite() {}
  void SetUp() override {
    // The runtime scope has to exist before the base fixture sets up, and TearDown resets it after
    // the base has torn down, so the base's work at both ends runs inside the scope.
    runtime_.emplace();
    ObjectsTest::SetUp();
    SetCurrentInstanceRoom(&walk_room_);
    RegisterBuiltinFamily(kSequenceBuiltinsFamily);
    RegisterBuiltinFamily(kSequenceLateBuiltinsFamily);
    RegisterBuiltinFamily(kSequencePrototypesFamily);
    // The fake goes in before AudioInterface::Init, so that start-up already talks to it. TearDown
    // keeps the mirror order: Shutdown first, then the fake is removed.
    testing::InstallFakeQxal();
    AudioInterface::Init();
  }
  void TearDown() override {
    // The pending lists belong to the sequence world and not to this fixture, and their entries
    // point at keyframes. They are emptied while the runtime is still up, so nothing queued by one
    // test is left for the next.
    ClearSequenceMessageEvents();
    ClearSequenceMoments();
    ClearSpriteMessageEvents();
    AudioInterface::Shutdown();
    testing::UninstallFakeQxal();
    ObjectsTest::TearDown();
    runtime_.reset();
  }

  // The defaults suit tests that set the head by hand. Speed and its type matter where a sound
  // offset is worked out in seconds: the audio tests use 30 frames per second, so 5 frames into a
  // key is 5/30 s.
  CSequence* NewSequence(int32_t mode, float length, float speed = 1,
                         ImageSpeedType speed_type = ImageSpeedType::PerGameFrame) {
    CSequence* sequence = NewSequenceResource();
    sequence->loopmode = mode;
    sequence->length = length;
    sequence->playbackSpeed = speed;
    sequence->playbackSpeedType = speed_type;
    return sequence;
  }
  // A running instance of the sequence with its start-up walks done, as the room step's first update does.
  CSequenceInstance* Start(CSequence* sequence) {
    CSequenceInstance* instance = CreateSequenceInstance();
    instance->state.sequence_index = sequence->index();
    // The sequence stays on the evaluation stack for both walks and is popped when the scope ends.
    EvalStackPush on_stack(sequence);
    instance->CreateTrackInstances(sequence->tracks, WalkRef{}, WalkRef{}, -1);
    instance->CreateAudioEmitters(sequence->tracks);
    instance->state.started = true;
    return instance;
  }
  // One evaluation with the head moved from `previous` to `head`, as the room step makes it.
  static void Step(CSequence* sequence, CSequenceInstance* instance, float head, float previous, float direction = 1,
                   const SequenceElementState* element = nullptr, const Matrix44& transform = Matrix44{}) {
    // Head positions are written straight into the state, so playback speed, looping and wrapping
    // play no part. The direction is not worked out from the two positions: a caller moving the
    // head backwards has to pass -1 itself.
    instance->state.previous_head_position = previous;
    instance->state.head_position = head;
    instance->state.head_direction = direction;
    EvalStackPush on_stack(sequence);
    ApplyInstanceTracks(element, sequence, instance, transform);
  }
  WalkRoom walk_room_;

  // Calls recorded by the fake engine that start with the prefix, in the order they were made.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : testing::Fake().calls) {
      // Searching backwards from position 0 can match at the very start and nowhere else, which
      // makes this a starts-with test. "AudioStop" therefore also finds entries with text after
      // the name.
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
  }

 private:
  // Optional so that SetUp and TearDown decide when the scope begins and ends, rather than the
  // fixture's constructor and destructor.
  std::optional<RuntimeScope> runtime_;
};

// ---- Audio

class AudioDriveTest : public DriveTest {
 protected:
  // One sound key covering frames 10 to 29 (start 10, length 20) on a 60-frame sequence at 30
  // frames per second. The instance is started here, so a test that adds a parameter track does so
  // after the start-up walks.
  void SetUp() override {
    DriveTest::SetUp();
    sequence_ = NewSequence(kPlayLoop, 60, 30, ImageSpeedType::PerSecond);
    track_ = NewTrack<CSequenceAudioTrack>();
    key_ = new CAudioTrackKey(nullptr);
    key_->soundIndex = 7;
    AddKeyframe(track_, 10, 20, key_);
    sequence_->AddTrack(track_);
    instance_ = Start(sequence_);
    // With a single audio key there is one emitter to find. If no record was made, emitter_ stays
    // -1, which the first test checks for.
    instance_->audioRecords.ForEach([&](const EvalPath&, AudioRecord& record) { emitter_ = record.emitter; });
    // Start has already made calls on the engine, such as creating the emitter. Clearing them lets
    // the tests count from zero.
    testing::Fake().calls.clear();
    testing::Fake().plays.clear();
  }
  CSequence* sequence_ = nullptr;
  CSequenceAudioTrack* track_ = nullptr;
  CAudioTrackKey* key_ = nullptr;
  CSequenceInstance* instance_ = nullptr;
  int32_t emitter_ = -1;
};

// A play is recorded when the head enters the key or changes direction inside it, not on each step
// that finds the head there.
TEST_F(AudioDriveTest, ASoundPlaysOnceWhileTheHeadMovesOnAndRestartsMirroredWhenItTurns) {
  ASSERT_GE(emitter_, 0);
  Step(sequence_, instance_, 15, 2);
  ASSERT_EQ(testing::Fake().plays.size(), 1u);
  const SoundPlayParams& first = testing::Fake().plays[0];
  EXPECT_EQ(first.kind, 2);
  EXPECT_EQ(first.emitter, emitter_);
  EXPECT_EQ(first.sound, 7);
  EXPECT_DOUBLE_EQ(first.priority, 1.0);
  EXPECT_TRUE(first.loop);  // playbackMode 0: seqaudiokey_loop
  // The head lands at 15 without having stopped at the key's start at 10, so the sound begins 5
  // frames in: 5 / 30 = 0.167 s.
  EXPECT_NEAR(first.offset, 5.0 / 30.0, 1e-9);
  Step(sequence_, instance_, 16, 15);
  Step(sequence_, instance_, 26, 16);
  EXPECT_EQ(testing::Fake().plays.size(), 1u);
  EXPECT_TRUE(Calls("AudioStop").empty());

  // The head turns back at 25: stopped, then started from the key's last frame backwards.
  Step(sequence_, instance_, 25, 26, -1);
  ASSERT_EQ(Calls("AudioStop").size(), 1u);
  ASSERT_EQ(testing::Fake().plays.size(), 2u);
  // Played backwards, the key starts at its last frame, 10 + 20 - 1 = 29. At head 25 that is 4
  // frames in, so the offset is 4 / 30 = 0.133 s.
  EXPECT_NEAR(testing::Fake().plays[1].offset, (10.0 + 20 - 1 - 25) / 30.0, 1e-9);
  // Leaving the key stops it.
  Step(sequence_, instance_, 5, 25, -1);
  EXPECT_EQ(Calls("AudioStop").size(), 2u);
  // With no key under the head the node reports -1 instead of the emitter.
  EXPECT_EQ(instance_->rootNode->assetValue, -1);
}

// Hiding is a flag on the track and pausing a flag on the instance state. Neither stops the sound
// by itself; the stop is issued by the next evaluation, even though the head is still inside the
// key.
TEST_F(AudioDriveTest, PausingOrHidingTheTrackStopsTheSoundAtTheNextStep) {
  for (const bool hide : {false, true}) {
    SCOPED_TRACE(hide ? "hidden" : "paused");
    testing::Fake().calls.clear();
    Step(sequence_, instance_, 12, 11);
    ASSERT_TRUE(Calls("AudioStop").empty());
    if (hide) {
      track_->SetVisible(false);
    } else {
      instance_->state.paused = true;
    }
    Step(sequence_, instance_, 13, 12);
    EXPECT_EQ(Calls("AudioStop").size(), 1u);
    // Both flags are put back so that the second pass can start from a sounding key again;
    // otherwise its first step would have nothing to stop afterwards.
    track_->SetVisible(true);
    instance_->state.paused = false;
  }
}

TEST_F(AudioDriveTest, TheEmitterTakesTheGainsAndTheRunningTranslation) {
  key_->playbackMode = 1;  // seqaudiokey_oneshot
  Param(track_, "gain", {0.5f});
  instance_->volume = 0.5f;
  sequence_->volume = 0.8f;
  Step(sequence_, instance_, 12, 11, 1, nullptr, TranslationMatrix(120, -40));
  ASSERT_EQ(testing::Fake().plays.size(), 1u);
  EXPECT_FALSE(testing::Fake().plays[0].loop);
  const auto& emitter = testing::Fake().emitters.at(static_cast<size_t>(emitter_));
  EXPECT_FLOAT_EQ(emitter.gain, 0.5f * 0.5f * 0.8f);
  EXPECT_EQ(emitter.position[0], 120);
  EXPECT_EQ(emitter.position[1], -40);
  EXPECT_EQ(instance_->rootNode->assetValue, emitter_);
}

// ---- Instances

class InstanceDriveTest : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    sequence_ = NewSequence(kPlayLoop, 100);
    track_ = NewTrack<CSequenceInstanceTrack>();
    for (int k = 0; k < 3; ++k) {
      CObjectZT* object = Object("obj" + std::to_string(k));
      auto* key = new CInstanceTrackKey(nullptr);
      key->objectIndex = object->index();
      AddKeyframe(track_, 10.0f * k, 5, key);
    }
    sequence_->AddTrack(track_);
  }
  // The instance made for the key with that index.
  CInstance* Made(int k) {
    CInstance* found = nullptr;
    instance_->instanceRecords.ForEach([&](const EvalPath&, const InstanceRecord& record) {
      if (record.key == track_->keyframeStore->KeyframeAt(k)->channels[0]) found = CInstance::Find(record.instanceId);
    });
    return found;
  }
  // ApplyInstanceTrack on its own over a node the test sets, at a head inside key 0.
  void Apply(TrackEvalNode& node, const Matrix44& running, const SequenceElementState* element = nullptr) {
    // A direct call skips the track walk that Step goes through, so the sequence and the track are
    // pushed here by hand, in that order.
    EvalStackPush sequence_on_stack(sequence_);
    EvalStackPush track_on_stack(track_);
    ApplyInstanceTrack(element, sequence_, instance_, &node, running, track_, 1, 0);
  }
  CSequence* sequence_ = nullptr;
  CSequenceInstanceTrack* track_ = nullptr;
  CSequenceInstance* instance_ = nullptr;
};

// The instances for all three keys exist from the start; moving the head switches their
// visibility. Head 7 lies in the gap after key 0 and head 30 is past key 2, which ends at 25, so
// nothing is shown for either.
TEST_F(InstanceDriveTest, OnlyTheInstanceOfTheKeyUnderTheHeadIsShown) {
  instance_ = Start(sequence_);
  ASSERT_NE(Made(2), nullptr);
  const struct {
    float head;
    int visible;  // -1: none
  } rows[] = {{1, 0}, {12, 1}, {7, -1}, {24, 2}, {30, -1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.head);
    Step(sequence_, instance_, row.head, row.head - 1);
    // For rows with visible set to -1 the comparison is false for every k, so the three instances
    // must all be hidden.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Made(k)->IsVisible(), k == row.visible) << "key " << k;
    EXPECT_EQ(instance_->rootNode->assetValue, row.visible >= 0 ? Made(row.visible)->id : -4);
  }
  // The sequence-driven flag does not follow visibility: it is on the hidden instances too, here
  // with the head past the last key.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(Made(k)->flags() & kInstanceSequenceDriven);
}

TEST_F(InstanceDriveTest, PositionIsDrivenOnlyWhenSomethingSetsIt) {
  Param(track_, "scale", {2, 3});  // a track that is not position leaves x and y alone
  instance_ = Start(sequence_);
  // 33, 44 is a marker set before each step. If it survives, the step left the position alone; if
  // not, the step wrote it.
  Made(0)->SetPosition(33, 44);
  Step(sequence_, instance_, 1, 0, 1, nullptr, TranslationMatrix(500, 600));
  EXPECT_EQ(Made(0)->x(), 33);
  EXPECT_EQ(Made(0)->y(), 44);
  EXPECT_FLOAT_EQ(Made(0)->image_xscale(), 2);
  EXPECT_FLOAT_EQ(Made(0)->image_yscale(), 3);
  // The element on a layer with an offset, or moved by a script, places the instance.
  constexpr auto kMoved = static_cast<int32_t>(SequenceElementChange::Position);
  // Either condition is enough by itself. The layer offset acts as a trigger here and is not added
  // again: x becomes the matrix's 500, not 505.
  for (const SequenceElementState element :
       {SequenceElementState{.layer_x = 5}, SequenceElementState{.change_mask = kMoved}}) {
    Made(0)->SetPosition(33, 44);
    Step(sequence_, instance_, 2, 1, 1, &element, TranslationMatrix(500, 600));
    EXPECT_EQ(Made(0)->x(), 500);
    EXPECT_EQ(Made(0)->y(), 600);
  }
  // A position track puts the instance on the matrix's translation.
  Param(track_, "position", {100, 50});
  Made(0)->SetPosition(33, 44);
  Step(sequence_, instance_, 3, 2, 1, nullptr, TranslationMatrix(7, 8));
  EXPECT_EQ(Made(0)->x(), 107);
  EXPECT_EQ(Made(0)->y(), 58);
}

// A matrix alone cannot tell which axis was mirrored: scale (-1, 1) at rotation 0 gives the same
// matrix as scale (1, -1) at rotation 180. The node's own rotation settles it, so the rows set
// node.rotation to the same value that went into the matrix.
TEST_F(InstanceDriveTest, AMirroredMatrixFlipsTheAxisTheNodeRotationDoesNotExplain) {
  instance_ = Start(sequence_);
  const struct {
    float scalex, scaley, rotation;
    float angle, xscale, yscale;
  } rows[] = {
      {-1, 1, 0, 0, -1, 1},    // decomposed 180, node 0: 180 taken off, x flipped
      {1, -1, 0, 0, 1, -1},    // decomposed 0 = node 0: y flipped
      {2, 3, 0, 0, 2, 3},      // no mirror
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.scalex << " " << row.scaley << " " << row.rotation);
    TrackEvalNode& node = *new TrackEvalNode();
    // Marks rotation and scale as set by the node, since a parameter has to be flagged here to
    // count as driven.
    node.setMask = (uint64_t{1} << kParamRotation) | (uint64_t{1} << kParamScale);
    node.rotation = row.rotation;
    Matrix44 running;
    ComposeNodeMatrix(running, 0, 0, row.scalex, row.scaley, row.rotation, 0, 0);
    Apply(node, running);
    EXPECT_NEAR(Made(0)->image_angle(), row.angle, 1e-4);
    EXPECT_NEAR(Made(0)->image_xscale(), row.xscale, 1e-5);
    EXPECT_NEAR(Made(0)->image_yscale(), row.yscale, 1e-5);
  }
}

// Red is the lowest byte of the colour, so halving colormultiply[0] changes 0x808080 to 0x808040.
// Index 3 is the alpha factor: 0.5 x 0.5 = 0.25.
TEST_F(InstanceDriveTest, TintMultipliesTheElementColourByTheNodeFactors) {
  instance_ = Start(sequence_);
  TrackEvalNode& node = *new TrackEvalNode();
  node.colormultiply[0] = 0.5f;
  node.colormultiply[3] = 0.5f;
  const SequenceElementState element{.blend = 0x808080, .alpha = 0.5f};
  Apply(node, Matrix44{}, &element);
  InstanceSpriteState* sprite = Made(0)->GetSpriteComponent();
  EXPECT_EQ(sprite->GetImageBlend(), 0x808040u);  // red 128 x 0.5 = 64
  EXPECT_FLOAT_EQ(sprite->GetImageAlpha(), 0.25f);
  // A white element and a blend_multiply factor above 1: each byte capped at 255.
  node.setMask = uint64_t{1} << kParamBlendMultiply;
  node.colormultiply[1] = 3;
  Apply(node, Matrix44{});
  // Red is 255 x 0.5 = 127.5 with the fraction dropped, giving 0x7F. Green is 255 x 3 = 765,
  // capped at 0xFF, and blue keeps 0xFF.
  EXPECT_EQ(sprite->GetImageBlend(), 0xFFFF7Fu);
  // Neither set nor tinted: the instance keeps what it has.
  sprite->SetImageBlend(0x123456);
  Apply(*new TrackEvalNode(), Matrix44{});
  EXPECT_EQ(sprite->GetImageBlend(), 0x123456u);
}

// The record made at start-up outlives its instance. After the room has collected and freed the
// instance, a step with the head inside key 0 must get past the dead id and report -4, the same
// value as for a frame without a key.
TEST_F(InstanceDriveTest, ADestroyedInstanceIsSkipped) {
  instance_ = Start(sequence_);
  Made(0)->Destroy();
  walk_room_.UpdateAndCollect();
  walk_room_.FreeCollected();
  Step(sequence_, instance_, 1, 0);
  EXPECT_EQ(instance_->rootNode->assetValue, -4);
}

// The audio track comes after the instance track, so its emitter would be made once the create
// events have run. By then the handler has released the sequence instance and forced a full
// collection, which would free the object under the running walk if nothing held it.
TEST_F(InstanceDriveTest, AStartUpWalkWhoseCreateEventEndsTheInstanceKeepsItAliveToTheEnd) {
  auto* audio = NewTrack<CSequenceAudioTrack>();
  auto* sound = new CAudioTrackKey(nullptr);
  sound->soundIndex = 1;
  AddKeyframe(audio, 0, 1, sound);
  sequence_->AddTrack(audio);
  CSequenceInstance* instance = CreateSequenceInstance();
  instance->state.sequence_index = sequence_->index();
  // Copied beforehand because the instance must not be read once the walks are over: it may have
  // been collected by then.
  const int32_t slot = instance->state.slot;
  // The first key's instance ends the sequence instance from its create event, and a collection follows.
  Handle(ObjectTable::Find(0), kEventCreate, 0, Script([&](ztval) {
    DestroySequenceInstance(instance);
    GCHeap::current()->CollectFull();
  }));
  RunObjectPostLoadSteps();
  // Counted right before the walks, so the comparison covers the calls made by them and nothing
  // earlier.
  const int emitters_before = static_cast<int>(Calls("EmitterCreate").size());
  RunStartUpWalks(instance, sequence_, -1);
  EXPECT_EQ(GetSequenceInstance(slot), nullptr);
  EXPECT_EQ(static_cast<int>(Calls("EmitterCreate").size()), emitters_before);  // no emitter for a released instance
}

// ---- Message events and moments

class EventsTest : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    sequence_ = NewSequence(kPlayLoop, 60);
    sequence_->messageEventKeyframeStore = new CKeyFrameStore<CMessageEventKey>(nullptr);
    // Both stores are registered as roots, so a collection during a test does not free them.
    AddGCRoot(sequence_->messageEventKeyframeStore);
    sequence_->momentKeyframeStore = new CKeyFrameStore<CMomentEventKey>(nullptr);
    AddGCRoot(sequence_->momentKeyframeStore);
    instance_ = CreateSequenceInstance();
    instance_->state.sequence_index = sequence_->index();
  }
  // A null text adds a null event to the key, which lets a test check that dispatch passes over
  // it.
  CMessageEventKey* Message(float frame, std::initializer_list<const char*> texts) {
    auto* key = new CMessageEventKey(nullptr);
    for (const char* text : texts) key->AddEvent(text ? QXString::FromCString(text) : nullptr);
    auto* keyframe = new Keyframe<CMessageEventKey>();
    keyframe->frame = frame;
    keyframe->length = 1;
    keyframe->AddPayload(key);
    EXPECT_TRUE(sequence_->messageEventKeyframeStore->InsertKeyframe(keyframe));
    return key;
  }
  CMomentEventKey* Moment(float frame, CScriptRef* function) {
    auto* key = new CMomentEventKey(nullptr);
    key->SetFunction(function);
    auto* keyframe = new Keyframe<CMomentEventKey>();
    keyframe->frame = frame;
    keyframe->length = 1;
    keyframe->AddPayload(key);
    EXPECT_TRUE(sequence_->momentKeyframeStore->InsertKeyframe(keyframe));
    return key;
  }
  // Collects what a head moving from `from` to `to` passed, one frame a step.
  void Collect(float from, float to, bool wrapped = false) {
    instance_->state.previous_head_position = from;
    instance_->state.head_position = to;
    instance_->state.wrapped_this_step = wrapped;
    CollectSequenceMessageEvents(instance_, sequence_, 17, 60);
    CollectSequenceMoments(instance_, sequence_, 60);
  }
  // The frames of the pending message keyframes, in order.
  std::vector<float> PendingFrames() const {
    std::vector<float> frames;
    for (const auto& entry : GetSequenceWorld().events.messages) frames.push_back(entry.keyframe->frame);
    return frames;
  }
  // An object handling the broadcast message with `action`, and one instance of it.
  CInstance* Listener(std::function<void(ztval)> action) {
    CObjectZT* object = Object("listener" + std::to_string(listeners_++));
    Handle(object, kBroadcastEventType, kBroadcastMessageSubtype, Script(std::move(action)));
    RunObjectPostLoadSteps();
    return walk_room_.Create(object);
  }
  // Usable only inside a handler: outside a broadcast event_data is undefined and there is no map
  // to look in. Numbers are printed with %g, so element id 17 reads as "17" and compares directly
  // with the text values.
  static std::string EventDataText(const char* key) {
    CDS_Map* map = ValueToDSMap(event_data());
    DSMapEntry* entry = map->Find(MakeStringValueFromCString(key));
    if (entry == nullptr) return "(none)";
    if (Is(entry->value, ValueKind::String)) return std::string(ValueAsString(entry->value)->view());
    char number[32];
    std::snprintf(number, sizeof number, "%g", RealOf(entry->value));
    return number;
  }

  CSequence* sequence_ = nullptr;
  CSequenceInstance* instance_ = nullptr;
  int listeners_ = 0;
};

// A step covers the frames from the previous head position up to, but not including, the new one,
// so a key on a step boundary is passed once and not twice. The wrapped move from 58 to 2 takes
// the end of the sequence first and then its beginning, hence 59 before 1.
TEST_F(EventsTest, KeysArePassedInTheOrderTheHeadMeetsThem) {
  Message(1, {"one"});
  Message(5, {"five"});
  Message(59, {"fifty-nine"});
  Collect(4, 5);
  EXPECT_TRUE(PendingFrames().empty());  // a key at 5 is not passed by 4 -> 5 ...
  Collect(5, 6);
  EXPECT_EQ(PendingFrames(), (std::vector<float>{5}));  // ... but by 5 -> 6
  ClearSequenceMessageEvents();
  Collect(58, 2, /*wrapped=*/true);
  EXPECT_EQ(PendingFrames(), (std::vector<float>{59, 1}));
  ClearSequenceMessageEvents();
  EXPECT_EQ(PendingSequenceMessageEvents(), 0);
}

// The null text between "ping" and "pong" produces no broadcast. The instance created during
// "ping" is absent from that round but receives "pong", which shows that the receivers are
// gathered afresh for each message.
TEST_F(EventsTest, EachMessageIsBroadcastWithItsOwnEventData) {
  Message(5, {"ping", nullptr, "pong"});
  std::vector<std::string> seen;
  CInstance* made_by_handler = nullptr;
  CObjectZT* late_object = nullptr;
  Listener([&](ztval self) {
    seen.push_back(std::to_string(IdOf(self)) + " " + EventDataText("event_type") + " " + EventDataText("element_id") +
                   " " + EventDataText("message"));
    // An instance made by a handler misses the broadcast it was made in.
    if (made_by_handler == nullptr) made_by_handler = walk_room_.Create(late_object);
  });
  // Filled in after Listener returns because the handler needs the very object that Listener
  // creates. The lambda holds a reference, so it sees the value by the time it is dispatched.
  late_object = GetObjectTable().Find(0);
  Collect(5, 6);
  DispatchSequenceMessageEvents();
  ASSERT_NE(made_by_handler, nullptr);
  const std::string first = std::to_string(100000);
  EXPECT_EQ(seen, (std::vector<std::string>{first + " sequence event 17 ping", first + " sequence event 17 pong",
                                            std::to_string(made_by_handler->id) + " sequence event 17 pong"}));
  EXPECT_TRUE(Is(event_data(), ValueKind::Undefined));  // only while a message is broadcast
}

// The error leaves the dispatch call itself, so "second" is not broadcast and the count stays at
// 1. The event data must be cleared on this path as well as on the normal one.
TEST_F(EventsTest, AThrowingHandlerStopsTheRestOfTheStepsMessages) {
  Message(5, {"first", "second"});
  int calls = 0;
  Listener([&](ztval) {
    ++calls;
    RaiseError("handler failed");
  });
  Collect(5, 6);
  EXPECT_THROW(DispatchSequenceMessageEvents(), ZTScriptException);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Is(event_data(), ValueKind::Undefined));
}

// The function is bound to another object beforehand. The moment still runs with the sequence
// instance as self, and the original binding must be in place again afterwards.
TEST_F(EventsTest, MomentsRunWithTheSequenceInstanceAsSelfAndKeepTheirBinding) {
  std::vector<QXObjectBase*> selves;
  CScriptRef* function = ScriptFunction(Script([&](ztval self) { selves.push_back(ValueAsObject(self)); }));
  QXObjectBase* bound = JS_NewObject();
  // Keeps the bound object alive through any collection during the test, since it is compared
  // again at the end.
  const ScopedValueRoot keep(MakeObjectValue(bound));
  function->SetBoundSelf(MakeObjectValue(bound));
  Moment(10, function);
  Collect(9.5f, 10.5f);
  ASSERT_EQ(PendingSequenceMoments(), 1);
  DispatchSequenceMoments();
  EXPECT_EQ(selves, (std::vector<QXObjectBase*>{instance_}));
  EXPECT_EQ(function->bound_self(), MakeObjectValue(bound));
}

// Of the five calls, only the first finds an instance, a known event, a function and a sequence
// together. The others each lack one of these and must return quietly, so one self is recorded.
TEST_F(EventsTest, EventFunctionsAreOwnPropertiesCalledOnlyWhileTheSequenceExists) {
  std::vector<QXObjectBase*> selves;
  CScriptRef* function = ScriptFunction(Script([&](ztval self) { selves.push_back(ValueAsObject(self)); }));
  instance_->SetOwnValue(InternName("event_create"), MakeObjectValue(function));
  CallSequenceInstanceEvent(instance_, 0, 0);
  CallSequenceInstanceEvent(instance_, 0, 1);  // no such event
  CallSequenceInstanceEvent(instance_, 1, 0);  // no function
  CallSequenceInstanceEvent(nullptr, 0, 0);
  // An index of -1 means the instance has no sequence; the function is still set on it but is no
  // longer called.
  instance_->state.sequence_index = -1;
  CallSequenceInstanceEvent(instance_, 0, 0);
  EXPECT_EQ(selves, (std::vector<QXObjectBase*>{instance_}));
}

TEST_F(EventsTest, AKeyframeOfTheWrongClassRaisesTypeErrorWithTheStackBalanced) {
  Message(5, {"ok"});
  auto* wrong = new Keyframe<CRealTrackKey>();
  wrong->frame = 6;
  wrong->length = 1;
  // The base interface takes a keyframe of another class and reports success, so the mismatch
  // comes to light only when the keys are collected.
  IKeyframeStore* store = sequence_->messageEventKeyframeStore;
  ASSERT_TRUE(store->InsertKeyframe(wrong));
  const size_t depth = GetSequenceWorld().eval_stack.size();
  try {
    // The move passes the good key at 5 as well as the wrong one at 6. The error therefore arises
    // partway through collecting, and whatever had been pushed on the evaluation stack must be
    // popped on the way out.
    Collect(4.5f, 7);
    ADD_FAILURE() << "no error";
  } catch (const ZTScriptException&) {
    EXPECT_EQ(testing::ThrownKindAndMessage(), "TypeError: type error");
  }
  EXPECT_EQ(GetSequenceWorld().eval_stack.size(), depth);
}

// One sprite message is collected per step. The count stays at 1 instead of growing to 3 because
// ClearStepEvents empties this list too, and DispatchStepEvents leaves the listener uncalled.
TEST_F(EventsTest, SpriteMessagesAreEmptiedWithTheStepsListsAndNeverDispatched) {
  Message(5, {"frame"});
  int calls = 0;
  Listener([&](ztval) { ++calls; });
  for (int step = 0; step < 3; ++step) {
    ClearStepEvents();
    CollectSpriteMessageEvents(sequence_, 7, 60, 1, 1, 4.5f, 5.5f);
    EXPECT_EQ(PendingSpriteMessageEvents(), 1);
    DispatchStepEvents();
  }
  EXPECT_EQ(calls, 0);
}

// The keys are 0.005 frames apart, so the last one sits at 9999 x 0.005 = 49.995, inside the move
// to 50.5. With a single listener the number of calls equals the number of messages, so a limit on
// the pending list would show up here.
TEST_F(EventsTest, TenThousandKeysInOneStepAreAllBroadcast) {
  for (int k = 0; k < 10000; ++k) Message(static_cast<float>(k) * 0.005f, {"m"});
  int calls = 0;
  Listener([&](ztval) { ++calls; });
  Collect(0, 50.5f);
  EXPECT_EQ(PendingSequenceMessageEvents(), 10000);
  DispatchSequenceMessageEvents();
  EXPECT_EQ(calls, 10000);
  ClearSequenceMessageEvents();
  EXPECT_EQ(PendingSequenceMessageEvents(), 0);
}

}  // namespace
}  // namespace zt

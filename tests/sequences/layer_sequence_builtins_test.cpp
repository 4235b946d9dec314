// Sequence elements and the layer sequence builtins over the real room runtime and sequence system: element
// creation and lookup, placement and head setters with their edge cases, the start-up walks that make a
// sequence's instances, the phase-1 update, the element's drawing transform, room end and copies, its info
// keys, and timeline moments.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/function.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "gfx/render_state.h"
#include "rooms/rooms_test_support.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/resources/timeline.h"
#include "sequences/runtime/sequence_drawing.h"
#include "sequences/runtime/sequence_element_reads.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/runtime/sequence_layers.h"
#include "sequences/runtime/timelines.h"
#include "sequences/sequence_element.h"
#include "sequences/sequences.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

using testing_support::RoomsTest;

// Drives sequence elements through the script builtins and directly through the layer manager, in
// a real room that the fixture enters with one calling instance and a 60 frame sequence. Creating
// an element makes a sequence instance in a slot, whose play state holds the head; the first Step
// after that starts it and makes the object instances for the track keys. Tracks and overrides
// therefore have to be in place before the first Step. Tests write odd values such as 99 or -5
// into the previous head, because an update overwrites it and so shows that it ran. Destroying an
// element ends its sequence instance, so play state pointers must not be used after that.
ztval Real(double v) { return MakeRealValue(v); }
ztval Int(int32_t v) { return MakeInt32Value(v); }
ztval Text(const char* s) { return MakeStringValue(QXString::FromStdString(s)); }

// Keeps the verbose lines and drops the other levels, so that a test can compare the whole list of
// complaints a builtin made.
class VerboseLines : public log::Sink {
 public:
  // The text is copied with its length, so it neither has to end in a zero nor outlive the call.
  void Log(const log::Message& m) override {
    if (m.level == static_cast<int32_t>(log::Level::Verbose)) lines.emplace_back(m.text, m.length);
  }
  void Flush() override {}
  std::vector<std::string> lines;
};

class LayerSequenceTest : public RoomsTest {
 protected:
  // The archive readers stay unregistered here: the reader tests in this binary register them once.
  static void SetUpTestSuite() {}
  // The objects and their events come first, then the room that places the caller, and the room is
  // entered last, because entering it is what makes the caller exist.
  void SetUp() override {
    RoomsTest::SetUp();
    // The logger keeps its sinks for the process: one sink serves every test.
    static const std::shared_ptr<VerboseLines> sink = [] {
      auto made = std::make_shared<VerboseLines>();
      log::GetDefaultLogger()->AddSink(made);
      return made;
    }();
    // The raw pointer stays valid between tests because the static shared pointer holds the sink
    // for the whole process. Lines left by an earlier test are cleared next.
    sink_ = sink.get();
    sink_->lines.clear();
    // The threshold belongs to the process-wide logger, so the old value is kept for TearDown. At
    // 5 the verbose lines get through to the sink.
    threshold_ = log::GetDefaultLogger()->threshold();
    log::GetDefaultLogger()->set_threshold(5);
    RegisterBuiltinFamily(kSequencePrototypesFamily);
    RegisterBuiltinFamily(kLayerSequenceFamily);
    RegisterBuiltinFamily(kInstanceFamily);
    SetUpSequences();  // the sequence system in rooms: its room system, element kind and calls
    marker_ = Object("marker");
    // A created marker writes a line to log_, so tests can count the create events that ran as
    // well as the instances.
    Handle(marker_, kEventCreate, 0, Logging("create"));
    other_ = Object("other");
    caller_object_ = Object("caller");
    RunObjectPostLoadSteps();
    CRoomZT* room = NewRoom();
    CLayerManager::SetLayerName(Layer(room, 5, 100), "Seqs");
    CLayerManager::SetLayerName(Layer(room, 6, 200), "Other");
    InstanceDefinition d;
    d.object_index = caller_object_->index();
    // This id is how the caller is found after the room is entered, and the timeline test expects
    // it as the self of its moments.
    d.id = 100001;
    room->instance_definitions.push_back(d);
    EnterRoom(room, false);
    caller_ = CInstance::Find(100001);
    ASSERT_NE(caller_, nullptr);
    sequence_ = NewSequenceResource();
    sequence_->length = 60;
    sequence_->playbackSpeed = 1;
    // With speed 1 per game frame, one Step moves the head by exactly one frame, which the head
    // positions in these tests rely on.
    sequence_->playbackSpeedType = ImageSpeedType::PerGameFrame;
    // Drops what entering the room logged, so that counts start from zero.
    log_.clear();
  }
  void TearDown() override {
    log::GetDefaultLogger()->set_threshold(threshold_);
    RoomsTest::TearDown();
  }

  // Calls a builtin as the caller instance. A script error becomes a test failure with its text
  // and an undefined result, so the test goes on; calls that are meant to fail go through Failure.
  ztval Call(const char* name, std::vector<ztval> args) {
    try {
      return CallBuiltin(caller_->GetScriptValue(), name, std::move(args));
    } catch (const ZTScriptException&) {
      ADD_FAILURE() << name << ": " << ThrownText();
      return kUndefinedValue;
    }
  }
  double Number(const char* name, int32_t id) { return ValueToReal(Call(name, {Int(id)})); }
  // Gives the text of the error thrown, or an empty string if there was none, so comparing it with
  // a message also fails when nothing was thrown.
  std::string Failure(const char* name, std::vector<ztval> args) {
    return testing::ThrownBy(caller_->GetScriptValue(), name, std::move(args)).value_or("");
  }
  ztval SequenceHandle() const { return MakeObjectValue(sequence_->GetScriptWrapper()); }
  int32_t Create(const char* layer = "Seqs", double x = 0) {
    return ValueToInt32(Call("layer_sequence_create", {Text(layer), Real(x), Real(0), SequenceHandle()}));
  }
  // Follows element id to slot to instance, and gives null if the element is not a sequence
  // element or its slot holds no instance. The pointer leads into the instance, so it is fetched
  // anew after a destroy.
  static SequencePlayState* State(int32_t id) {
    auto* element = AsSequenceElement(CLayerManager::GetElementFromID(GetCurrentRoom(), id));
    CSequenceInstance* instance = element != nullptr ? GetSequenceInstance(element->instance_slot) : nullptr;
    return instance != nullptr ? &instance->state : nullptr;
  }
  // Runs the sequence update of the current room and nothing else of a game step.
  static void Step() { UpdateSequenceLayers(GetCurrentRoom()); }
  // Live instances of the object, and how many of them carry both sequence flag bits.
  static std::pair<int, int> Count(const CObjectZT* object) {
    int live = 0, flagged = 0;
    CInstance::ForEachInIdMap([&](CInstance* i) {
      // Instances that were destroyed may still be in the map, so those that are not live are left
      // out.
      if (i->object() != object || !i->IsLive()) return;
      ++live;
      // Both bits have to be set; an instance with one of them counts as live but not as flagged.
      if ((i->flags() & (kInstanceSequenceDriven | kInstanceInSequence)) ==
          (kInstanceSequenceDriven | kInstanceInSequence)) {
        ++flagged;
      }
    });
    return {live, flagged};
  }
  // An instance track under the sequence with a key of the object per frame given.
  static CSequenceInstanceTrack* InstanceTrack(CSequence* sequence, const CObjectZT* object,
                                               std::initializer_list<float> frames) {
    auto* track = new CSequenceInstanceTrack();
    for (float frame : frames) {
      auto* keyframe = new Keyframe<CInstanceTrackKey>();
      keyframe->frame = frame;
      keyframe->length = 1;
      auto* key = new CInstanceTrackKey(nullptr);
      // Each key sits on channel 0 of a keyframe of its own, so one track gives as many instances
      // as frames were listed.
      key->channel = 0;
      key->objectIndex = object->index();
      keyframe->AddPayload(key);
      EXPECT_TRUE(track->keyframeStore->InsertKeyframe(keyframe));
    }
    sequence->AddTrack(track);
    return track;
  }

  VerboseLines* sink_ = nullptr;
  int threshold_ = 4;
  CObjectZT* marker_ = nullptr;
  CObjectZT* other_ = nullptr;
  CObjectZT* caller_object_ = nullptr;
  CInstance* caller_ = nullptr;
  CSequence* sequence_ = nullptr;
};

TEST_F(LayerSequenceTest, CreateFindsTheLayerFirstThenTheSequence) {
  const int32_t id = Create("seqs", 12.5);  // the layer's name in other case
  ASSERT_GE(id, 0);
  EXPECT_EQ(Number("layer_sequence_get_headpos", id), 0);
  EXPECT_EQ(Number("layer_sequence_get_speedscale", id), 1);
  EXPECT_EQ(Number("layer_sequence_get_headdir", id), 1);
  EXPECT_EQ(Number("layer_sequence_get_xscale", id), 1);
  EXPECT_EQ(Number("layer_sequence_get_x", id), 12.5);
  EXPECT_EQ(Number("layer_sequence_get_length", id), 60);
  EXPECT_EQ(Call("layer_sequence_get_sequence", {Int(id)}), SequenceHandle());
  EXPECT_EQ(Call("layer_sequence_exists", {Int(5), Int(id)}), MakeBoolValue(true));
  EXPECT_EQ(Call("layer_sequence_exists", {Text("Other"), Int(id)}), MakeBoolValue(false));
  // Both arguments are wrong here, and the layer's message comes back: the layer is looked up
  // before the sequence.
  EXPECT_EQ(Failure("layer_sequence_create", {Text("nowhere"), Real(0), Real(0), Int(-1)}),
            "layer_sequence_create() - could not find specified layer in current room");
  EXPECT_EQ(Failure("layer_sequence_create", {Text("Seqs"), Real(0), Real(0), Int(-1)}),
            "layer_sequence_create() - couldn't find specified sequence\n");
  // A plain real is refused as an argument of the wrong kind, while the -1 above was accepted as
  // one and then found no sequence.
  const std::string bad = Failure("layer_sequence_create", {Text("Seqs"), Real(0), Real(0), Real(3)});
  EXPECT_NE(bad.find("argument 'sequence_id' was invalid in call to 'layer_sequence_create'"), std::string::npos)
      << bad;
  EXPECT_NE(bad.find("value was not an asset ref"), std::string::npos) << bad;
}

TEST_F(LayerSequenceTest, HeadSettersHoldTheHeadInsideTheSequence) {
  const int32_t id = Create();
  SequencePlayState* state = State(id);
  ASSERT_NE(state, nullptr);
  const struct {
    double value, head;
  } positions[] = {{-5, 0}, {75, 60}, {12.25, 12.25}, {std::nan(""), 0}};
  for (const auto& row : positions) {
    SCOPED_TRACE(row.value);
    state->previous_head_position = 99;
    Call("layer_sequence_headpos", {Int(id), Real(row.value)});
    EXPECT_EQ(Number("layer_sequence_get_headpos", id), row.head);
    EXPECT_EQ(state->previous_head_position, static_cast<float>(row.head));
  }
  // The sign alone counts for the direction: 0 is forward and -0.1 becomes -1. The speed scale
  // below is stored as given, negative values included.
  Call("layer_sequence_headdir", {Int(id), Real(0)});
  EXPECT_EQ(Number("layer_sequence_get_headdir", id), 1);
  Call("layer_sequence_headdir", {Int(id), Real(-0.1)});
  EXPECT_EQ(Number("layer_sequence_get_headdir", id), -1);
  Call("layer_sequence_headdir", {Int(id), Real(std::nan(""))});
  EXPECT_EQ(Number("layer_sequence_get_headdir", id), -1);
  Call("layer_sequence_speedscale", {Int(id), Real(-2)});
  EXPECT_EQ(Number("layer_sequence_get_speedscale", id), -2);
}

TEST_F(LayerSequenceTest, PlayRestartsAFinishedSequenceFromTheEndItLeaves) {
  const int32_t id = Create();
  Call("layer_sequence_headpos", {Int(id), Real(59.5)});
  // 59.5 + 1 runs past the length, so the head is held at 60 and the sequence finishes.
  Step();
  EXPECT_EQ(Call("layer_sequence_is_finished", {Int(id)}), MakeBoolValue(true));
  EXPECT_EQ(Number("layer_sequence_get_headpos", id), 60);
  Call("layer_sequence_play", {Int(id)});
  // Playing a finished sequence forward starts again at 0.
  EXPECT_EQ(Number("layer_sequence_get_headpos", id), 0);
  EXPECT_EQ(Call("layer_sequence_is_finished", {Int(id)}), MakeBoolValue(false));

  Call("layer_sequence_headdir", {Int(id), Real(-1)});
  Call("layer_sequence_headpos", {Int(id), Real(0.5)});
  Step();
  EXPECT_EQ(Call("layer_sequence_is_finished", {Int(id)}), MakeBoolValue(true));
  Call("layer_sequence_play", {Int(id)});
  // Backward, the restart is at length - 1 = 59 and not at 60.
  EXPECT_EQ(Number("layer_sequence_get_headpos", id), 59);
  // Pause holds the head; play resumes it.
  Call("layer_sequence_pause", {Int(id)});
  EXPECT_EQ(Call("layer_sequence_is_paused", {Int(id)}), MakeBoolValue(true));
  Step();
  EXPECT_EQ(Number("layer_sequence_get_headpos", id), 59);
  Call("layer_sequence_play", {Int(id)});
  Step();
  // This play followed a pause and not a finish, so the head went on from 59 and was not set back.
  EXPECT_EQ(Number("layer_sequence_get_headpos", id), 58);
}

TEST_F(LayerSequenceTest, PlacementSettersLogForOtherElementsAndForceTheNextStep) {
  auto sprite = NewCLayerSpriteElement();
  const int32_t sprite_id = CLayerManager::AddElement(GetCurrentRoom(), CLayerManager::GetLayerFromID(GetCurrentRoom(), 5),
                                                      std::move(sprite), true);
  Call("layer_sequence_x", {Int(sprite_id), Real(4)});
  Call("layer_sequence_blend", {Int(sprite_id), Int(0xFF)});
  // The whole list is compared, so one line per setter call is expected and no others.
  EXPECT_EQ(sink_->lines, (std::vector<std::string>{"layer_sequence_x() - invalid sequence element specified",
                                                    "layer_sequence_blend() - invalid sequence element specified"}));
  // Readers answer -1 or false for an element of another kind, and add no line to check here.
  EXPECT_EQ(Number("layer_sequence_get_x", sprite_id), -1);
  EXPECT_EQ(Number("layer_sequence_get_headpos", sprite_id), -1);
  EXPECT_EQ(Call("layer_sequence_is_paused", {Int(sprite_id)}), MakeBoolValue(false));
  Call("layer_sequence_destroy", {Int(sprite_id)});
  // The destroy call must leave an element of another kind in the room.
  EXPECT_NE(CLayerManager::GetElementFromID(GetCurrentRoom(), sprite_id), nullptr);

  // A paused sequence is not stepped until a setter marks it.
  const int32_t id = Create();
  // The first update runs for a paused instance as well, so it is used up before the pause is
  // tested.
  Step();
  Call("layer_sequence_pause", {Int(id)});
  SequencePlayState* state = State(id);
  state->previous_head_position = 42;
  Step();
  EXPECT_EQ(state->previous_head_position, 42);
  Call("layer_sequence_x", {Int(id), Real(30)});
  EXPECT_EQ(Number("layer_sequence_get_x", id), 30);
  Step();
  // The update that the x setter asked for ran in spite of the pause and copied the head over the
  // 42. It also cleared the mark, so the next step would skip the instance again.
  EXPECT_EQ(state->previous_head_position, state->head_position);
  EXPECT_EQ(AsSequenceElement(CLayerManager::GetElementFromID(GetCurrentRoom(), id))->force_update, 0);
}

// Counts the instances: the direct element has two keys and makes 2, the nested one reaches those
// two keys by two paths and makes 2 * 2 = 4, together 6. Destroying the direct element takes its
// own 2 and leaves 4.
TEST_F(LayerSequenceTest, TheFirstStepMakesAnInstancePerKeyAndPathAndDestroyRemovesThem) {
  InstanceTrack(sequence_, marker_, {0, 10});
  // A parent sequence reaches the same key through two sequence keys: one instance per path.
  CSequence* parent = NewSequenceResource();
  parent->length = 60;
  auto* nest = new CSequenceSequenceTrack();
  // Two keys of the parent name the same sequence, at 0 and 30 with length 30, so they fill its 60
  // frames without overlap.
  for (float frame : {0.0f, 30.0f}) {
    auto* keyframe = new Keyframe<CSequenceTrackKey>();
    keyframe->frame = frame;
    keyframe->length = 30;
    auto* key = new CSequenceTrackKey(nullptr);
    key->channel = 0;
    key->sequence = sequence_->index();
    keyframe->AddPayload(key);
    ASSERT_TRUE(nest->keyframeStore->InsertKeyframe(keyframe));
  }
  parent->AddTrack(nest);

  const int32_t direct = Create();
  EXPECT_EQ(Count(marker_), std::make_pair(0, 0));  // made by the first step, not by the element
  Step();
  EXPECT_EQ(Count(marker_), std::make_pair(2, 2));
  EXPECT_EQ(log_.size(), 2u);  // both create events ran
  const int32_t nested = ValueToInt32(Call(
      "layer_sequence_create", {Text("Seqs"), Real(0), Real(0), MakeObjectValue(parent->GetScriptWrapper())}));
  Step();
  EXPECT_EQ(Count(marker_), std::make_pair(6, 6));
  Step();  // the walks run once
  EXPECT_EQ(Count(marker_), std::make_pair(6, 6));

  Call("layer_sequence_destroy", {Int(direct)});
  EXPECT_EQ(Count(marker_), std::make_pair(4, 4));
  // With the element gone its id leads to no play state.
  EXPECT_EQ(State(direct), nullptr);
  Call("layer_sequence_destroy", {Int(nested)});
  EXPECT_EQ(Count(marker_), std::make_pair(0, 0));
}

TEST_F(LayerSequenceTest, OverridesBeforeTheFirstStepReplaceTheKeysObject) {
  InstanceTrack(sequence_, marker_, {0});
  const int32_t by_object = Create();
  CSequenceInstance* instance = GetSequenceInstance(State(by_object)->slot);
  // The override has to be there before the first step, since the walk that makes the instances
  // runs once and reads it then. In these references the first member is 0 where the second is an
  // object index, and 1 where it is an instance id.
  instance->OverrideObject(WalkRef{0, marker_->index()}, WalkRef{0, other_->index()});
  Step();
  EXPECT_EQ(Count(marker_).first, 0);
  EXPECT_EQ(Count(other_), std::make_pair(1, 0));  // made for the override, without the flag bits

  CInstance* given = ValueAsCInstance(Call("instance_create_depth", {Real(0), Real(0), Int(0), GetObjectAssetValue(other_->index())}));
  ASSERT_NE(given, nullptr);
  const int32_t by_instance = Create();
  GetSequenceInstance(State(by_instance)->slot)->OverrideObject(WalkRef{0, -3}, WalkRef{1, given->id});
  Step();
  EXPECT_EQ(Count(marker_).first, 0);
  // One instance was made for the first override and the other is the given one, which was used as
  // it is and not copied.
  EXPECT_EQ(Count(other_).first, 2);
  Call("layer_sequence_destroy", {Int(by_object)});
  Call("layer_sequence_destroy", {Int(by_instance)});
  EXPECT_EQ(Count(other_).first, 1);  // the given instance survives its sequence
  EXPECT_TRUE(given->IsLive());
}

// A NaN speed makes the head NaN, and the second step then starts from that NaN head. A speed of
// 1e30 overshoots the 60 frames by far, and folding it back must still end within 0 to 60. In both
// cases the start-up walk has to make its instance.
TEST_F(LayerSequenceTest, HeadsThatAreNotNumbersOrFarOutStayWellDefined) {
  InstanceTrack(sequence_, marker_, {0});
  sequence_->loopmode = 2;
  const int32_t nan_speed = Create();
  Call("layer_sequence_speedscale", {Int(nan_speed), Real(std::nan(""))});
  const int32_t far = Create();
  Call("layer_sequence_speedscale", {Int(far), Real(1e30)});
  Step();
  Step();
  EXPECT_TRUE(std::isnan(Number("layer_sequence_get_headpos", nan_speed)));
  const double head = Number("layer_sequence_get_headpos", far);
  EXPECT_TRUE(head >= 0 && head <= 60) << head;
  EXPECT_EQ(Count(marker_).first, 2);
}

// Makes and removes many elements at once to check that nothing is left over: 1000 instances after
// the step, none after the destroys, and the slot of the first element is handed out again.
TEST_F(LayerSequenceTest, AThousandElementsMadeAndDestroyedInOneStep) {
  InstanceTrack(sequence_, marker_, {0});
  std::vector<int32_t> ids;
  for (int i = 0; i < 1000; ++i) ids.push_back(Create());
  // The first element took the table's first free slot (other tests of this program may hold the ones
  // before it).
  const int32_t first_slot = State(ids.front())->slot;
  Step();
  EXPECT_EQ(Count(marker_).first, 1000);
  for (int32_t id : ids) Call("layer_sequence_destroy", {Int(id)});
  EXPECT_EQ(Count(marker_).first, 0);
  // An update with all the elements gone runs before the slot is asked for again.
  Step();
  // The table's slots are reused.
  EXPECT_EQ(State(Create())->slot, first_slot);
}

// ---- The elements themselves

class SequenceElementTest : public LayerSequenceTest {
 protected:
  CLayer* Layer5() const { return CLayerManager::GetLayerFromID(GetCurrentRoom(), 5); }
  // An element of the sequence on layer 5 of the current room, with its instance made.
  CLayerSequenceElement* Element() {
    auto element = NewCLayerSequenceElement();
    element->sequence_index = sequence_->index();
    // The room owns the element once it is moved in, so the raw pointer is taken first. It holds
    // until the element is removed from its layer.
    CLayerSequenceElement* raw = element.get();
    CLayerManager::AddElement(GetCurrentRoom(), Layer5(), std::move(element), true);
    return raw;
  }
  // Gives null once the element's instance is gone, as State does, but starts from the element and
  // not from an id.
  static SequencePlayState* PlayOf(const CLayerSequenceElement* e) {
    CSequenceInstance* instance = GetSequenceInstance(e->instance_slot);
    return instance != nullptr ? &instance->state : nullptr;
  }
  // Returns a copy, so a list that was read earlier does not change with the room.
  static std::vector<int32_t> Listed() { return *RoomSequenceElementList(GetCurrentRoom()); }
};

TEST_F(SequenceElementTest, RuntimeInitMakesTheInstanceAndListsTheElement) {
  auto owned = NewCLayerSequenceElement();
  owned->sequence_index = sequence_->index();
  // The values are set before the element is added, because adding it makes the instance, which
  // takes its starting head and speed from the element at that point.
  owned->head_position = 7;
  owned->image_speed = 2;
  CLayerSequenceElement* e = owned.get();
  CLayerManager::AddElement(GetCurrentRoom(), Layer5(), std::move(owned), true);
  EXPECT_TRUE(e->initialised);
  const SequencePlayState* play = PlayOf(e);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->slot, e->instance_slot);
  EXPECT_EQ(Listed(), (std::vector<int32_t>{e->id}));
  EXPECT_EQ(play->sequence_index, sequence_->index());
  EXPECT_EQ(play->head_position, 7);
  EXPECT_EQ(play->speed_scale, 2);
  // The instance exists but has not started; the first update does that.
  EXPECT_FALSE(play->started);
}

TEST_F(SequenceElementTest, APausedInstanceIsUpdatedOnlyWhenForcedAndThenOnce) {
  CLayerSequenceElement* e = Element();
  SequencePlayState* play = PlayOf(e);
  Step();  // the first update starts the instance, paused or not
  EXPECT_TRUE(play->started);
  EXPECT_EQ(play->head_position, 1);  // one frame per step at speed type 1
  play->paused = true;
  // An update copies the head into the previous head: a stand-in value there shows whether one ran.
  play->previous_head_position = -5;
  Step();
  EXPECT_EQ(play->previous_head_position, -5);
  e->force_update = 1;
  Step();
  EXPECT_EQ(play->previous_head_position, 1);
  play->previous_head_position = -5;
  Step();
  EXPECT_EQ(play->previous_head_position, -5);
  EXPECT_EQ(e->force_update, 0);
  EXPECT_EQ(play->head_position, 1);  // forced, but paused: the head stays
}

TEST_F(SequenceElementTest, AForcedUpdateIsAnsweredAlsoWhenTheSequenceIsGone) {
  CLayerSequenceElement* e = Element();
  Step();
  SequencePlayState* play = PlayOf(e);
  // No sequence has this index, so the update finds nothing to play and the previous head keeps
  // its -5. The mark still has to go back to 0.
  play->sequence_index = 100000;  // names no sequence
  play->previous_head_position = -5;
  e->force_update = static_cast<int32_t>(SequenceElementChange::Position);
  Step();
  EXPECT_EQ(e->force_update, 0);
  EXPECT_EQ(play->previous_head_position, -5);
}

// The create event of the track's instance removes the element while the first update is still
// walking that element's tracks. The update must therefore look the element up again, or stop,
// before it goes on.
TEST_F(SequenceElementTest, AWalkThatDestroysItsElementEndsTheUpdateThere) {
  CObjectZT* killer = Object("killer");
  InstanceTrack(sequence_, killer, {0});
  CLayerSequenceElement* e = Element();
  // The id and the slot are copied now, because the element they are read from no longer exists
  // when they are checked.
  const int32_t id = e->id;
  const int32_t slot = e->instance_slot;
  // The handler needs the element's id, so it is set after the element is made, which still leaves
  // time because the instance is made by the first step.
  Handle(killer, kEventCreate, 0, Script([&](ztval) { CLayerManager::RemoveElement(GetCurrentRoom(), id, true, false); }));
  RunObjectPostLoadSteps();
  Step();  // the instance and element are gone: nothing more of them is touched
  EXPECT_EQ(CLayerManager::GetElementFromID(GetCurrentRoom(), id), nullptr);
  EXPECT_EQ(GetSequenceInstance(slot), nullptr);
  EXPECT_TRUE(Listed().empty());
}

// Records the world matrix the drawing starts from (the first one it saves).
class WorldRecorder final : public SequenceDrawBackend {
 public:
  explicit WorldRecorder(std::vector<Matrix44>* worlds) : worlds_(worlds) {}
  // Passes the call on and keeps a copy of the answer, so the drawing gets the same matrix as
  // without the recorder.
  Matrix44 GetWorld() override {
    const Matrix44 world = SequenceDrawBackend::GetWorld();
    worlds_->push_back(world);
    return world;
  }

 private:
  // Belongs to the test, which has to take the backend away before the vector goes out of scope.
  std::vector<Matrix44>* worlds_;
};

TEST_F(SequenceElementTest, DrawingScalesAndMovesTheTracksWhateverTheLayersOffsets) {
  // The step moves the head from 0 to 1, so the key is put on frame 1.
  InstanceTrack(sequence_, marker_, {1});  // under the head after the first step
  CLayerSequenceElement* e = Element();
  e->x = 100;
  e->y = 50;
  e->xscale = e->yscale = 2;
  e->force_update = static_cast<int32_t>(SequenceElementChange::Scale);  // the scale reaches the instances as layer_sequence_xscale makes it
  CLayer* layer = Layer5();
  layer->x = 30;
  layer->y = 40;
  Step();
  // The tracks' instances are placed with the layer's offsets added.
  CInstance* placed = nullptr;
  CInstance::ForEachInIdMap([&](CInstance* i) {
    if (i->object() == marker_) placed = i;
  });
  ASSERT_NE(placed, nullptr);
  // 100 + 30 = 130 across and 50 + 40 = 90 down: the element's place plus the layer's offset.
  EXPECT_EQ(placed->x(), 130);
  EXPECT_EQ(placed->y(), 90);
  EXPECT_EQ(placed->image_xscale(), 2);
  std::vector<Matrix44> worlds;
  SetSequenceDrawBackendForTest(std::make_unique<WorldRecorder>(&worlds));
  // A world other than the identity shows that the drawing builds on the current matrix and puts
  // it back afterwards.
  const Matrix44 saved = TranslationMatrix(7, 0);
  SetMatrix(kMatrixWorld, &saved);
  e->Draw(DrawRect{0, 0, 640, 480}, layer);
  SetSequenceDrawBackendForTest(nullptr);
  // world := scale x translate x saved world.
  ASSERT_FALSE(worlds.empty());
  EXPECT_EQ(worlds.front().m, (ScaleMatrix(2, 2) * TranslationMatrix(100, 50) * saved).m);
  // 100 + 7 = 107: the element's x and the saved world's, without the layer's 30.
  EXPECT_EQ(worlds.front().m[12], 107);
  Matrix44 after;
  GetMatrix(kMatrixWorld, &after);
  EXPECT_EQ(after.m, saved.m);
  // The world matrix outlives the test, so it goes back to the identity.
  const Matrix44 identity;
  SetMatrix(kMatrixWorld, &identity);
}

TEST_F(SequenceElementTest, RoomEndCleansUpOnceAndAClonedElementDestroysNothing) {
  CLayerSequenceElement* e = Element();
  int clean_ups = 0;
  CSequenceInstance* instance = GetSequenceInstance(e->instance_slot);
  // The event is set on the sequence instance itself, and the counter shows how many times the
  // clean-up ran.
  instance->SetOwnValue(InternName("event_clean_up"), MakeObjectValue(ScriptFunction(Script([&](ztval) { ++clean_ups; }))));
  const int32_t slot = e->instance_slot;
  std::unique_ptr<CLayerElement> clone = e->Clone();
  auto* copy = AsSequenceElement(clone.get());
  ASSERT_NE(copy, nullptr);
  // The copy has the same id but no slot. With the slot it would end the instance of the element
  // it was made from.
  EXPECT_EQ(copy->instance_slot, -1);
  EXPECT_EQ(copy->id, e->id);
  CRoomZT* room = GetCurrentRoom();
  // Room end arrives four times in all, twice through the manager and once for the copy and the
  // element. The first one gives the slot up, so the others find nothing to end.
  CLayerManager::RoomEnd(room);
  CLayerManager::RoomEnd(room);
  copy->RoomEnd(room);
  e->RoomEnd(room);
  EXPECT_EQ(clean_ups, 1);
  EXPECT_EQ(GetSequenceInstance(slot), nullptr);
  EXPECT_TRUE(Listed().empty());
  // The next room start makes a new instance.
  CLayerManager::RoomStart(room);
  // The slot is read from the element again, since the new instance need not be in the old one.
  EXPECT_NE(GetSequenceInstance(e->instance_slot), nullptr);
  EXPECT_EQ(Listed().size(), 1u);
}

TEST_F(SequenceElementTest, SequenceInfoTruncatesTowardZero) {
  auto e = NewCLayerSequenceElement();
  e->alpha = 0.5f;
  e->x = 12.7f;
  e->y = -12.7f;
  e->head_position = 3.9f;
  e->image_speed = 1.5f;
  QXObjectBase* info = JS_NewObject();
  // The root keeps the object from being collected while it is filled and read.
  ScopedValueRoot root(MakeObjectValue(info));
  e->WriteInfo(info);
  auto get = [&](const char* key) { return ValueToReal(info->GetOwnValue(InternName(key))); };
  // 0.5 is cut to 0, and -12.7 becomes -12 where rounding down would give -13. The image speed
  // keeps its fraction.
  EXPECT_EQ(get("image_alpha"), 0);
  EXPECT_EQ(get("x"), 12);
  EXPECT_EQ(get("y"), -12);
  EXPECT_EQ(get("head_position"), 3);
  EXPECT_EQ(get("image_speed"), 1.5);
  // The colour is written as an unsigned number, so all 32 bits set read as 2^32 - 1 and not as
  // -1.
  EXPECT_EQ(get("image_blend"), 4294967295.0);
  EXPECT_EQ(get("seq_id"), -1);
}

TEST_F(SequenceElementTest, TimelineMomentsRunWithTheirEventGlobalsAndRestoreThemAlsoAfterAThrow) {
  std::vector<std::string> lines;
  bool fail = false;
  CScriptRef* moment = ScriptFunction(Script([&](ztval self) {
    const EventGlobals g = GetEventGlobals();
    lines.push_back(std::to_string(IdOf(self)) + " " + std::to_string(g.object_index) + " " + std::to_string(g.type) +
                    " " + std::to_string(g.number));
    if (fail) RaiseError("moment failed");
  }));
  CTimelineZT* timeline = NewTimelineResource();
  timeline->AddMomentScript(5, nullptr);  // moment 0 has no script
  timeline->AddMomentScript(25, moment);
  const int32_t t = timeline->index();
  QXObjectBase* self = caller_->GetScriptObject();
  // These values match nothing that a moment sets, so finding them again after the throw shows
  // that the globals were restored.
  const EventGlobals before{.object_tag = 1, .object_index = 2, .type = 3, .number = 4};
  GetEventGlobals() = before;
  // The last argument is the place of the moment in the timeline and not its step: place 1 is the
  // moment at step 25.
  RunTimelineMoment(self, t, 1);
  RunTimelineMoment(self, t, 0);       // no script
  RunTimelineMoment(self, t, 2);       // no such moment
  RunTimelineMoment(self, t + 50, 1);  // no such timeline
  fail = true;
  EXPECT_THROW(RunTimelineMoment(self, t, 1), ZTScriptException);
  const EventGlobals after = GetEventGlobals();
  EXPECT_EQ(std::vector<int32_t>({static_cast<int32_t>(after.object_tag), after.object_index, after.type, after.number}),
            std::vector<int32_t>({1, 2, 3, 4}));
  GetPendingRoomChange() = {RoomChangeKind::Goto, 0, 0};
  RunTimelineMoment(self, t, 1);  // a goto is pending
  // Taken back so that the pending goto does not reach the code that runs after this test.
  GetPendingRoomChange() = PendingRoomChange{};
  // The self's id, the timeline's index in place of an object's, the event type a moment runs
  // under, and the moment's step 25.
  const std::string expected = "100001 " + std::to_string(t) + " 100000 25";
  // Two lines are left from six calls: the plain run and the one that threw. The moment without a
  // script, the unknown moment, the unknown timeline and the pending goto add none.
  EXPECT_EQ(lines, (std::vector<std::string>{expected, expected}));
}

}  // namespace
}  // namespace zt

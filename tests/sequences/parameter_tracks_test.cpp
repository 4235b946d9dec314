// Parameter tracks: sample tables built from value and curve keys, hold and linear lookup, their rebuild
// after keys or curves change, colour packing, integrals, parameter kinds of names, linked evaluation, and
// the audio-effect tracks with their buses over the fake audio engine.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "sequence_test_support.h"
#include "sequences/model/keyframes.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/anim_curve.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/parameter_tracks.h"
#include "audio_script/fake_qxal.h"
#include "audio_script/sequence_audio.h"
#include "audio_script/audio_script.h"

namespace zt {
namespace {

using ParameterTrackTest = testing::SequencesTest;

// Every test track is made here, with its own keyframe store.
template <class Track>
Track* NewTrack() {
  auto* track = new Track();
  EXPECT_NE(track->keyframeStore, nullptr);
  return track;
}
CSequenceRealTrack* NewRealTrack() { return NewTrack<CSequenceRealTrack>(); }
CSequenceColorTrack* NewColourTrack() { return NewTrack<CSequenceColorTrack>(); }
CSequenceAudioTrack* NewAudioTrack() { return NewTrack<CSequenceAudioTrack>(); }
CSequenceAudioEffectTrack* NewEffectTrack(const char* name) {
  auto* track = NewTrack<CSequenceAudioEffectTrack>();
  track->name = name;
  // Sets subType from the name just assigned, so the name has to be in place first. The subtype
  // decides what the track can make: with "position" as its name, GetOrCreateEffect raises an
  // error.
  UpdateSubTypeFromName(*track);
  return track;
}

// Tests fill this by position, so the field order matters. A curve of -1 marks a value key. With a
// curve index the value plays no part: the 99 given to curve keys below appears in no sample
// table.
struct RealKey {
  float frame;
  float length;
  float value;
  bool stretch = false;
  int32_t curve = -1;
  int32_t channel = 0;
};

// Inserts one keyframe with one payload (of the track's real or audio-effect key class).
template <class Key = CRealTrackKey>
KeyframeBase* AddKey(CSequenceBaseTrack* track, const RealKey& k) {
  auto* keyframe = new Keyframe<Key>();
  // The frame is set before the keyframe goes into the store, as the samples of a channel are
  // listed by time. The key class is a template parameter so that audio-effect tracks get payloads
  // of their own class.
  keyframe->frame = k.frame;
  keyframe->length = k.length;
  keyframe->stretch = k.stretch;
  auto* key = new Key(nullptr);
  key->channel = k.channel;
  key->value = k.value;
  key->curveIndex = k.curve;
  keyframe->AddPayload(key);
  EXPECT_TRUE(track->keyframeStore->InsertKeyframe(keyframe));
  return keyframe;
}

void AddColourKey(CSequenceBaseTrack* track, float frame, float length, uint32_t colour, bool stretch = false) {
  auto* keyframe = new Keyframe<CColorTrackKey>();
  keyframe->frame = frame;
  keyframe->length = length;
  keyframe->stretch = stretch;
  auto* key = new CColorTrackKey(nullptr);
  key->channel = 0;  // one payload stands for all four channels
  key->colour = colour;
  keyframe->AddPayload(key);
  EXPECT_TRUE(track->keyframeStore->InsertKeyframe(keyframe));
}

// Prints a channel's table as it stands and builds nothing. A channel without a table makes at()
// throw, so tests evaluate the track first.
std::string Samples(const CSequenceParameterTrack* track, int32_t channel) {
  std::string text;
  for (const auto& s : track->channelTables.at(static_cast<size_t>(channel)).pairs) {
    // 48 bytes are enough: %g writes at most six significant digits with sign and exponent, so
    // even two long negative numbers with brackets, comma and space stay under 30 characters.
    char pair[48];
    std::snprintf(pair, sizeof pair, "%s(%g,%g)", text.empty() ? "" : " ", s.time, s.value);
    text += pair;
  }
  return text;
}

// An empty result means the track gave no value. The -999 would show up in a comparison if a call
// reported success without writing. The length is the sequence's, which decides where a stretched
// last key ends.
std::optional<float> Evaluate(CSequenceBaseTrack* track, float position, float length = 100.0f, int32_t channel = 0) {
  float value = -999.0f;
  if (!EvaluateLinkedChannel(track, channel, position, length, &value)) return std::nullopt;
  return value;
}

// A curve of one linear channel through the points (x, y).
int32_t LinearCurve(std::vector<std::pair<float, float>> points) {
  // Keys refer to a curve by its index, so that is what goes back to the caller. FindAnimCurve
  // turns it into the curve again when a test wants to edit or destroy it.
  CAnimCurve* curve = NewAnimCurveResource();
  auto* channel = new CAnimCurveChannel();
  std::vector<CCurvePoint*> list;
  for (const auto& [x, y] : points) {
    auto* point = new CCurvePoint();
    point->posx = x;
    point->value = y;
    list.push_back(point);
  }
  channel->SetPoints(list);
  curve->SetChannels({channel});
  return curve->index();
}

TEST_F(ParameterTrackTest, ValueKeysHoldOverTheirSpansAndLookUpHeldOrLinear) {
  CSequenceRealTrack* track = NewRealTrack();
  AddKey(track, {0, 10, 0});
  AddKey(track, {20, 10, 5});
  track->interpolation = 1;
  const struct {
    float position;
    float linear;
    float held;
  } cases[] = {{-5, 0, 0}, {0, 0, 0}, {10, 0, 0}, {15, 2.5f, 0}, {20, 5, 5}, {25, 5, 5}, {40, 5, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    // The mode is switched on the same track with its keys untouched, and the next evaluation must
    // follow it. At 15, halfway from (10,0) to (20,5), linear gives 2.5 while hold stays on the 0
    // of the sample at 10.
    track->interpolation = 1;
    EXPECT_EQ(Evaluate(track, c.position), c.linear);
    track->interpolation = 0;
    EXPECT_EQ(Evaluate(track, c.position), c.held);
  }
  // A real key of length 10 gives two samples, at its frame and at frame plus length. Positions
  // before the first sample or after the last take the nearest one's value, hence 0 at -5 and 5 at
  // 40.
  EXPECT_EQ(Samples(track, 0), "(0,0) (10,0) (20,5) (30,5)");
}

TEST_F(ParameterTrackTest, SpansFollowLengthStretchAndTheSequenceEnd) {
  // Stretch replaces the key's own length. With a sequence length of 20, the last key at 5 ends at
  // 21. A stretched key at 0 ends at the next key's frame 8, which puts two samples at 8 and so
  // makes a step instead of a ramp. A span of one frame or less, or an end before the key as for
  // 30 against 21, adds no end sample.
  const struct Case {
    const char* name;
    std::vector<RealKey> keys;
    float length;
    const char* samples;
  } cases[] = {
      {"a stretched last key holds to the end plus one", {{5, 1, 7, true}}, 20, "(5,7) (21,7)"},
      {"a stretched key holds to the next", {{0, 1, 1, true}, {8, 1, 2}}, 20, "(0,1) (8,1) (8,2)"},
      {"a stretched key next to its successor adds nothing", {{0, 1, 1, true}, {1, 1, 2}}, 20, "(0,1) (1,2)"},
      {"a length of one adds no end point", {{3, 1, 4}}, 20, "(3,4)"},
      {"a stretched last key past the end adds nothing", {{30, 1, 4, true}}, 20, "(30,4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A track of its own for each case, so that its table is built with that case's sequence
    // length and not left over from another.
    CSequenceRealTrack* track = NewRealTrack();
    for (const RealKey& key : c.keys) AddKey(track, key);
    ASSERT_TRUE(Evaluate(track, 0, c.length));
    EXPECT_EQ(Samples(track, 0), c.samples);
  }
  CSequenceRealTrack* track = NewRealTrack();
  AddKey(track, {5, 1, 7, true});
  EXPECT_EQ(Evaluate(track, 21, 20), 7.0f);
}

TEST_F(ParameterTrackTest, CurveKeysStretchTheirCurveOverTheirSpan) {
  const int32_t ramp = LinearCurve({{0, 0}, {0.5f, 2}, {1, 4}});
  CSequenceRealTrack* track = NewRealTrack();
  track->interpolation = 1;
  AddKey(track, {10, 10, 99, false, ramp});
  AddKey(track, {40, 1, 1, true, ramp});  // the last key, stretched to the end: span 51 - 40
  ASSERT_EQ(Evaluate(track, 15, 50), 2.0f);
  // Each curve point lands at the key's frame plus x times the span: x = 0.5 gives 10 + 0.5 * 10 =
  // 15 for the first key and 40 + 0.5 * 11 = 45.5 for the second.
  EXPECT_EQ(Samples(track, 0), "(10,0) (15,2) (20,4) (40,0) (45.5,2) (51,4)");
  // Unchanged keys and curves keep the table as built, however far the counter moves.
  track->channelTables[0].pairs[0].value = 7;
  // The 7 written into the table is a probe. A rebuild would put the curve's 0 back, so reading 7
  // after each new stamp shows that the table was kept.
  NextSequenceChangeStamp();
  EXPECT_EQ(Evaluate(track, 10, 50), 7.0f);
  NextSequenceChangeStamp();
  EXPECT_EQ(Evaluate(track, 10, 50), 7.0f);

  // Editing the curve raises the keyframe's stamp: the next evaluation rebuilds the table.
  CAnimCurve* curve = FindAnimCurve(ramp);
  CCurvePoint* middle = curve->channels()[0]->points()[1];
  middle->value = 3;
  // Writing the point's value is followed by MarkChanged, which carries the edit to the stamp that
  // the track compares. The edited point has x = 0.5 and so sits at frame 15, where the new 3 is
  // read.
  middle->MarkChanged();
  EXPECT_EQ(Evaluate(track, 15, 50), 3.0f);
  // So does a new keyframe.
  AddKey(track, {60, 1, 8});
  // The new key is now the last one, so 70 lies past its single sample at 60 and takes its value
  // 8.
  EXPECT_EQ(Evaluate(track, 70, 50), 8.0f);
}

TEST_F(ParameterTrackTest, AKeyWhoseCurveIsGoneLogsAndAddsNothing) {
  const int32_t ramp = LinearCurve({{0, 0}, {1, 4}});
  CSequenceRealTrack* track = NewRealTrack();
  AddKey(track, {0, 1, 3});
  AddKey(track, {10, 10, 99, false, ramp});
  // The curve goes before the first evaluation, so no table was ever built from it. An empty
  // string from the helper means that the script call raised nothing.
  ASSERT_EQ(testing::ThrownWithKindBy("animcurve_destroy", {FindAnimCurve(ramp)->reference()}), "");
  ASSERT_TRUE(Evaluate(track, 0));
  EXPECT_EQ(Samples(track, 0), "(0,3)");
  // One evaluation, one build, one message. The value key at 0 still gives its sample, so a key
  // with a lost curve does not spoil the rest of the channel.
  EXPECT_EQ(log_->Count("Could not find anim curve.\n"), 1);
}

TEST_F(ParameterTrackTest, AKeyframeWithoutAPayloadForAChannelLendsOnlyItsCurveKey) {
  const int32_t ramp = LinearCurve({{0, 1}, {1, 3}});
  CSequenceRealTrack* track = NewRealTrack();
  AddKey(track, {0, 1, 5});                         // a value key on channel 0 only
  AddKey(track, {10, 10, 0, false, ramp});           // a curve key on channel 0 only
  float y = 0;
  // Asks the track directly for channel 1, for which neither keyframe has a payload. The value key
  // is skipped there, while the curve key's ramp is used as if it belonged to the channel.
  ASSERT_TRUE(track->EvaluateChannel(1, 0, 100, &y));
  EXPECT_EQ(Samples(track, 1), "(10,1) (20,3)");
  // Channel 0 was not evaluated by itself: asking for channel 1 filled this table as well.
  EXPECT_EQ(Samples(track, 0), "(0,5) (10,1) (20,3)");
  // A payload of another class is refused.
  auto* keyframe = new Keyframe<CRealTrackKey>();
  keyframe->frame = 50;
  keyframe->AddPayload(new CColorTrackKey(nullptr));
  ASSERT_TRUE(track->keyframeStore->InsertKeyframe(keyframe));
  try {
    // The store accepts the keyframe; the class check comes with the rebuild that the insertion
    // causes. The whole table is built at once, so the key at 50 raises the error although the
    // position asked for is 0.
    Evaluate(track, 0);
    ADD_FAILURE() << "no error raised";
  } catch (const ZTScriptException&) {
    EXPECT_EQ(testing::ThrownKindAndMessage(), "TypeError: type error");
  }
}

TEST_F(ParameterTrackTest, ColourKeysGiveTheirBytesAsFractionsAndPackBack) {
  CSequenceColorTrack* track = NewColourTrack();
  AddColourKey(track, 0, 1, 0xFF0000FFu);  // alpha 255, red 255, green 0, blue 0
  // The channels run alpha, red, green, blue, while the packed word holds alpha in its highest
  // byte, then blue, green and red in the lowest. Mixing up the two orders would swap components.
  const float expected[4] = {1, 1, 0, 0};
  for (int32_t c = 0; c < 4; ++c) {
    float value = -1;
    ASSERT_TRUE(track->EvaluateChannel(c, 0, 10, &value));
    EXPECT_EQ(value, expected[c]) << "channel " << c;
  }
  uint32_t packed = 0;
  // For a colour track the out pointer receives a packed uint32_t with all four channels, not a
  // float. The caller's variable has to match the class of the track.
  ASSERT_TRUE(EvaluateLinkedChannel(track, 0, 0, 10, &packed));
  EXPECT_EQ(packed, 0xFF0000FFu);

  // Holds end a frame before the next key, or the key's end.
  CSequenceColorTrack* fade = NewColourTrack();
  fade->interpolation = 1;
  AddColourKey(fade, 0, 5, 0xFF000000u);
  AddColourKey(fade, 10, 1, 0xFF0000FFu, true);
  ASSERT_TRUE(EvaluateLinkedChannel(fade, 0, 7, 20, &packed));
  // The first key ends at 0 + 5 - 1 = 4, where a real track's key would end at 5. The stretched
  // last key still runs to the sequence length plus one, 21.
  EXPECT_EQ(Samples(fade, 1), "(0,0) (4,0) (10,1) (21,1)");
  EXPECT_EQ(packed, 0xFF00007Fu);  // red halfway from 4 to 10: 0.5 * 255 truncated
}

TEST_F(ParameterTrackTest, PackColourTruncatesAndHoldsComponentsToBytes) {
  const struct {
    float r, g, b, a;
    uint32_t packed;
  } cases[] = {
      {1.2f, 0.5f, 0.0f, 1.0f, 0xFF007FFFu},
      {0.0f, 0.0f, 1.0f, -0.1f, 0x00FF0000u},
      {-1.0f, 2.0f, 0.999f, 0.004f, 0x01FEFF00u},
      {std::nanf(""), 1.0f, 0.0f, 1.0f, 0xFF00FF00u},
  };
  // Each component is multiplied by 255, cut to a whole number and held to 0..255: 0.5 gives 127.5
  // and so 0x7F, 0.999 gives 254.7 and so 0xFE, 0.004 gives 1.02 and so 1. Above 1 gives 255,
  // below 0 gives 0, and a NaN component gives 0.
  for (const auto& c : cases) {
    EXPECT_EQ(PackColour(c.r, c.g, c.b, c.a), c.packed) << c.r << " " << c.g << " " << c.b << " " << c.a;
  }
}

TEST_F(ParameterTrackTest, IntegralsFollowTheChannelFunction) {
  const struct Case {
    const char* name;
    std::vector<RealKey> keys;
    int32_t interpolation;
    // The areas follow from the lookup: one sample of 4 from 2 to 5 gives 4 * 3 = 12, and the ramp
    // from 2 to 4 gives a mean of 3 over 2 frames, 6. Held steps from -5 to 15 add 5 * 2 before
    // the first key, 10 * 2 between the keys and 5 * 4 after. Bounds in reverse order give 0.
    float from, to, integral;
  } cases[] = {
      {"one sample", {{0, 1, 4}}, 1, 2, 5, 12},
      {"one sample, backwards", {{0, 1, 4}}, 1, 5, 2, 0},
      {"a ramp", {{0, 1, 0}, {10, 1, 10}}, 1, 0, 10, 50},
      {"held steps", {{0, 1, 0}, {10, 1, 10}}, 0, 0, 10, 0},
      {"before the first and after the last", {{0, 1, 2}, {10, 1, 4}}, 0, -5, 15, 10 + 20 + 20},
      {"inside one segment", {{0, 1, 0}, {10, 1, 10}}, 1, 2, 4, 6},
      {"negative area is held to 0", {{0, 1, -3}, {10, 1, -3}}, 1, 0, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSequenceRealTrack* track = NewRealTrack();
    track->interpolation = c.interpolation;
    for (const RealKey& key : c.keys) AddKey(track, key);
    float integral = -1;
    // IntegrateChannel reads the table that an evaluation left and does not build one, so a caller
    // has to evaluate the track first or be ready for false.
    EXPECT_FALSE(track->IntegrateChannel(0, c.from, c.to, &integral));  // no table yet
    ASSERT_TRUE(Evaluate(track, 0));
    ASSERT_TRUE(track->IntegrateChannel(0, c.from, c.to, &integral));
    EXPECT_FLOAT_EQ(integral, c.integral);
  }
  CSequenceRealTrack* track = NewRealTrack();
  AddKey(track, {0, 1, 4});
  ASSERT_TRUE(Evaluate(track, 0));
  // The table exists by now, so the refusals that follow come from the disabled flag alone.
  track->SetEnabled(false);
  float integral = -1;
  EXPECT_FALSE(track->IntegrateChannel(0, 2, 5, &integral));
  EXPECT_FALSE(Evaluate(track, 0));
}

TEST_F(ParameterTrackTest, NamesGiveParameterKindsWithoutRegardToCase) {
  const struct {
    const char* name;
    int32_t kind;
  } cases[] = {{"IMAGE_ANGLE", 8}, {"Position", 14}, {"rotation", 8},       {"image_blend", 10},
               {"FrameSize", 20},  {"frame_size", 20}, {"audioEffect_LPF2", 42}, {"audioEffect_bus", 34},
               {"positions", 0},   {"", 0},            {"Image Angle", 0}};
  for (const auto& c : cases) {
    CSequenceRealTrack* track = NewRealTrack();
    // Planted so that an unknown name has to write 0: leaving the old subtype in place would show
    // as 99.
    track->subType = 99;
    track->name = c.name;
    UpdateSubTypeFromName(*track);
    EXPECT_EQ(track->subType, c.kind) << c.name;
  }
  EXPECT_EQ(AudioEffectTypeOfKind(36), 11);  // compressor
  EXPECT_EQ(AudioEffectTypeOfKind(45), 6);   // tremolo
  // Parameter kinds and effect types are two separate numberings. 34 is the kind of
  // "audioEffect_bus", which stands for the parent's bus and makes no effect, so it has no type.
  EXPECT_EQ(AudioEffectTypeOfKind(34), -1);
}

TEST_F(ParameterTrackTest, LinkedTracksEvaluateTheKeysOfTheTrackTheyLinkTo) {
  CSequenceRealTrack* target = NewRealTrack();
  for (float frame : {0.0f, 10.0f, 20.0f}) AddKey(target, {frame, 1, frame + 1});
  CSequenceRealTrack* linked = NewRealTrack();
  AddKey(linked, {0, 1, 100});
  // A link is this flag together with the target's trackId. The linked track's own key with 100
  // must not show in the results below.
  linked->flags |= kTrackLinked;
  linked->linkedTrackId = target->trackId;
  EXPECT_EQ(Evaluate(linked, 20), 21.0f);
  // The table the linked track's own rebuild fills walks the three keys it counted, not its own one.
  linked->RebuildChannel(0, 100);
  EXPECT_EQ(Samples(linked, 0), "(0,1) (10,11) (20,21)");

  target->SetEnabled(false);
  // Disabling the target also silences the tracks linked to it, though the linked track itself is
  // still enabled.
  EXPECT_FALSE(Evaluate(linked, 20));
  target->SetEnabled(true);

  // A cycle of links ends.
  target->flags |= kTrackLinked;
  target->linkedTrackId = linked->trackId;
  EXPECT_TRUE(Evaluate(linked, 20));
  // A track linked to a graphic track evaluates itself, with the graphic track's keys: none here.
  CSequenceRealTrack* alone = NewRealTrack();
  AddKey(alone, {0, 1, 6});
  auto* graphic = NewTrack<CSequenceGraphicTrack>();
  alone->flags |= kTrackLinked;
  alone->linkedTrackId = graphic->trackId;
  EXPECT_FALSE(Evaluate(alone, 0));
  EXPECT_FALSE(Evaluate(graphic, 0));
}

TEST_F(ParameterTrackTest, PassedKeysComeFromTheStoreAtTheEndOfTheLinks) {
  CSequenceRealTrack* target = NewRealTrack();
  for (float frame : {2.0f, 5.0f, 8.0f}) AddKey(target, {frame, 1, 0});
  CSequenceRealTrack* linked = NewRealTrack();
  linked->flags |= kTrackLinked;
  linked->linkedTrackId = target->trackId;
  CSequence* sequence = NewSequenceResource();
  sequence->loopmode = kPlayLoop;
  sequence->length = 10;
  int32_t first[2] = {-1, -1};
  int32_t last[2] = {-1, -1};
  ASSERT_TRUE(CollectPassedKeys(linked, 6, 1, 1, 1, sequence, first, last));
  // The results are keyframe indices in the target's store, both ends included. Moving from 1 to 6
  // passes the keys at 2 and 5, indices 0 and 1. The head's new position comes before the old one
  // in the arguments.
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(last[0], 1);
  // Across the loop's wrap: 8 before it, 2 after it.
  ASSERT_TRUE(CollectPassedKeys(linked, 3, 7, 1, 1, sequence, first, last));
  // A wrap splits the move in two: entry 0 holds the keys from 7 to the end at 10, entry 1 those
  // from the start to 3. One key falls in each part, so first and last agree.
  EXPECT_EQ(first[0], 2);
  EXPECT_EQ(last[0], 2);
  EXPECT_EQ(first[1], 0);
  EXPECT_EQ(last[1], 0);
  EXPECT_FALSE(CollectPassedKeys(linked, 6, 1, 1, 1, nullptr, first, last));
  EXPECT_FALSE(CollectPassedKeys(nullptr, 6, 1, 1, 1, sequence, first, last));
}

// ---- Tracks read from archives that seqn_builder.py lays out

class ReadParameterTrackTest : public testing::SequenceArchiveTest {
 protected:
  static CSequenceBaseTrack* Track(const std::string& sequence_name, const std::string& track_name) {
    for (uint32_t i = 0; i < CSequence::Table().size(); ++i) {
      auto* sequence = static_cast<CSequence*>(CSequence::Table().Get(i));
      // Table slots can be null, so they are skipped. The search takes the first sequence and the
      // first top-level track with the given names and does not go down into sub-tracks.
      if (sequence == nullptr || sequence->name() != sequence_name) continue;
      for (CSequenceBaseTrack* t = sequence->tracks; t != nullptr; t = t->nextSibling) {
        if (t->name == track_name) return t;
      }
    }
    ADD_FAILURE() << sequence_name << "/" << track_name;
    return nullptr;
  }
};

TEST_F(ReadParameterTrackTest, ReadKeysAndEmbeddedCurvesEvaluate) {
  ASSERT_TRUE(Load("keys"));
  // 2.5 at 0, then at 10 a key whose embedded linear curve rises from 0 to 1 over its length of 1.
  CSequenceBaseTrack* real = Track("keys", "real");
  const std::pair<float, float> cases[] = {{-1, 2.5f}, {5, 1.25f}, {10, 0}, {10.5f, 0.5f}, {20, 1}};
  // At 5 the value is halfway from 2.5 at frame 0 to the curve's first point, 0 at frame 10, hence
  // 1.25. The curve ends at 11, so 20 holds its last value 1.
  for (const auto& [position, value] : cases) EXPECT_EQ(Evaluate(real, position, 60), value) << position;
  uint32_t packed = 0;
  ASSERT_TRUE(EvaluateLinkedChannel(Track("keys", "colour"), 0, 3, 60, &packed));
  EXPECT_EQ(packed, 0x80402010u);
}

TEST_F(ReadParameterTrackTest, ReadLinksEvaluateTheStoreAtTheirEnd) {
  ASSERT_TRUE(Load("tracks"));
  // A -> B -> C: A's own keyframe was read into C's store, and A evaluates C's keys.
  CSequenceBaseTrack* a = Track("chain", "A");
  EXPECT_EQ(Evaluate(a, 0, 60), 1.0f);
  EXPECT_EQ(Evaluate(a, 7, 60), 2.0f);
  // B is in the middle of the chain and gives the same 2 as A: a link is followed to its end from
  // wherever the walk starts.
  EXPECT_EQ(Evaluate(Track("chain", "B"), 7, 60), 2.0f);
  // D <-> E: the walks end; neither has keys.
  EXPECT_FALSE(Evaluate(Track("chain", "D"), 0, 60));
  EXPECT_FALSE(Evaluate(Track("chain", "E"), 0, 60));
}

// ---- Audio-effect tracks, over the fake engine in a runtime of their own

class AudioEffectTrackTest : public testing::SequencesTest {
 protected:
  void SetUp() override {
    // The order matters: the runtime comes first, so that the base fixture and the audio state are
    // set up inside it, and the fake engine is installed before Init, so that Init finds it.
    runtime_.emplace();
    SequencesTest::SetUp();
    testing::InstallFakeQxal();
    AudioInterface::Init();
  }
  void TearDown() override {
    // Undoes SetUp in reverse, with the runtime last. A test may have shut the audio down already,
    // so Shutdown must accept a second call.
    AudioInterface::Shutdown();
    testing::UninstallFakeQxal();
    SequencesTest::TearDown();
    runtime_.reset();
  }

  static std::string Raised(const std::function<void()>& f) {
    try {
      f();
    } catch (const ZTScriptException&) {
      // The error is read while the exception is still being handled. An empty string means that
      // nothing was raised; exceptions of other types pass through.
      return testing::ThrownKindAndMessage();
    }
    return "";
  }

 private:
  std::optional<RuntimeScope> runtime_;
};

TEST_F(AudioEffectTrackTest, EffectsAreMadeOnFirstUseAndPushedOntoTheParentsBus) {
  CSequenceAudioTrack* audio = NewAudioTrack();
  EXPECT_EQ(audio->GetBus(), nullptr);
  CSequenceAudioEffectTrack* lpf = NewEffectTrack("audioEffect_lpf2");
  CSequenceAudioEffectTrack* delay = NewEffectTrack("audioEffect_delay");
  audio->AddSubTrack(lpf);
  audio->AddSubTrack(delay);
  // The first call makes the effect, keeps its script object in the track, gives the parent a bus
  // if it has none and puts the effect in the highest free slot. The filter is made first and gets
  // 7, the delay then gets 6.
  AudioEffectStruct* first = lpf->GetOrCreateEffect();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(lpf->GetOrCreateEffect(), first);
  EXPECT_EQ(AudioInterface::GetScriptObject(first), lpf->effect);
  AudioBusStruct* bus = audio->GetBus();
  ASSERT_NE(bus, nullptr);
  EXPECT_NE(bus, AudioInterface::MainBus());
  EXPECT_EQ(AudioInterface::GetBusEffect(bus, 7), first);
  AudioEffectStruct* second = delay->GetOrCreateEffect();
  EXPECT_EQ(AudioInterface::GetBusEffect(bus, 6), second);
  EXPECT_EQ(AudioInterface::EffectParameterCount(first), 3);   // bypass, cutoff, q
  EXPECT_EQ(AudioInterface::EffectParameterCount(second), 4);  // bypass, time, feedback, mix

  // Assignment walks the sub-tracks from the last added: the delay takes slot 7, the filter 6.
  audio->AssignEffectsToBus();
  EXPECT_EQ(AudioInterface::GetBusEffect(bus, 7), second);
  EXPECT_EQ(AudioInterface::GetBusEffect(bus, 6), first);
  // An effect track that lost its effect frees the slot below the others.
  delay->effect = nullptr;
  audio->AssignEffectsToBus();
  EXPECT_EQ(AudioInterface::GetBusEffect(bus, 7), first);
  // The slot left over after the walk is emptied; otherwise the filter would sit on the bus twice,
  // in 7 and in 6.
  EXPECT_EQ(AudioInterface::GetBusEffect(bus, 6), nullptr);

  CSequenceAudioEffectTrack* position = NewEffectTrack("position");
  EXPECT_EQ(Raised([&] { position->GetOrCreateEffect(); }), "Error: Unsupported audio effect track type");
}

TEST_F(AudioEffectTrackTest, ANinthEffectFindsNoSlot) {
  CSequenceAudioTrack* audio = NewAudioTrack();
  std::vector<CSequenceAudioEffectTrack*> tracks;
  for (int i = 0; i < 9; ++i) {
    CSequenceAudioEffectTrack* track = NewEffectTrack("audioEffect_gain");
    // Adding a ninth effect track is accepted. The limit of eight is met later, when its effect
    // needs a slot on the bus.
    audio->AddSubTrack(track);
    tracks.push_back(track);
  }
  for (int i = 0; i < 8; ++i) ASSERT_NE(tracks[static_cast<size_t>(i)]->GetOrCreateEffect(), nullptr);
  EXPECT_EQ(Raised([&] { tracks[8]->GetOrCreateEffect(); }),
            "Error: Failed to push effect to bus. Audio tracks cannot hold more than 8 audio effect tracks\n");
  // Its effect exists all the same; the walk gives out of slots at the ninth.
  ASSERT_NE(tracks[8]->effect, nullptr);
  EXPECT_EQ(Raised([&] { audio->AssignEffectsToBus(); }),
            "Error: Failed to assign effect to bus. Audio tracks cannot hold more than 8 audio effect tracks\n");
}

TEST_F(AudioEffectTrackTest, EffectChannelsStartFromTheParameterDefault) {
  CSequenceAudioTrack* audio = NewAudioTrack();
  CSequenceAudioEffectTrack* crusher = NewEffectTrack("audioEffect_bitcrusher");
  audio->AddSubTrack(crusher);
  // The effect has to exist before the track is evaluated, because the channels' defaults and
  // kinds come from its parameter descriptions.
  ASSERT_NE(crusher->GetOrCreateEffect(), nullptr);
  crusher->interpolation = 1;
  // Bitcrusher: bypass (default 0), gain (1), factor (20, whole numbers), resolution (8), mix (0.8).
  AddKey<CAudioEffectTrackKey>(crusher, {10, 1, 1, false, -1, 0});
  AddKey<CAudioEffectTrackKey>(crusher, {20, 1, 2, false, -1, 0});
  // Channel 1 gets its key at frame 50 and channel 2 at frame 60, both with 25. Each channel is
  // thus blended from its default at time 0 to a single key.
  for (int32_t channel = 1; channel <= 2; ++channel) {
    AddKey<CAudioEffectTrackKey>(crusher, {10.0f * channel + 40, 1, 25, false, -1, channel});
  }
  const struct {
    int32_t channel;
    float position;
    float value;
  } cases[] = {
      {0, 5, 0},      // bypass switches, never blends
      {0, 10, 1},     {0, 15, 1}, {0, 25, 2},
      {1, 25, 13},    // gain from (0, 1) to (50, 25)
      {2, 30, 22},    // factor from (0, 20) to (60, 25), floored from 22.5
      {2, 60, 25},    {2, 99, 25},
  };
  for (const auto& c : cases) {
    float value = -1;
    ASSERT_TRUE(EvaluateLinkedChannel(crusher, c.channel, c.position, 100, &value)) << c.channel << " " << c.position;
    EXPECT_EQ(value, c.value) << "channel " << c.channel << " at " << c.position;
  }
  crusher->interpolation = 0;
  float value = -1;
  ASSERT_TRUE(EvaluateLinkedChannel(crusher, 2, 30, 100, &value));
  // Frame 30 lies before the channel's key at 60, so hold gives the default 20 that stands at time
  // 0.
  EXPECT_EQ(value, 20.0f);
  // A segment of no length gives its first value: here the default, before a key at 0.
  CSequenceAudioEffectTrack* gain = NewEffectTrack("audioEffect_gain");
  audio->AddSubTrack(gain);
  ASSERT_NE(gain->GetOrCreateEffect(), nullptr);
  gain->interpolation = 1;
  AddKey<CAudioEffectTrackKey>(gain, {0, 1, 0.9f, false, -1, 1});
  ASSERT_TRUE(EvaluateLinkedChannel(gain, 1, -1, 100, &value));
  EXPECT_EQ(value, 0.5f);
}

TEST_F(AudioEffectTrackTest, BusChannelsReadTheParentsBusAndNeedAnEffectOrBus) {
  CSequenceAudioTrack* audio = NewAudioTrack();
  CSequenceAudioEffectTrack* bus_track = NewEffectTrack("audioEffect_bus");
  audio->AddSubTrack(bus_track);
  bus_track->interpolation = 1;
  AddKey<CAudioEffectTrackKey>(bus_track, {10, 1, 0, false, -1, 1});
  float value = -1;
  // Without a bus the parameters have no description.
  EXPECT_EQ(Raised([&] { EvaluateLinkedChannel(bus_track, 1, 5, 100, &value); }), "TypeError: type error");
  CSequenceAudioEffectTrack* lpf = NewEffectTrack("audioEffect_lpf2");
  audio->AddSubTrack(lpf);
  // Making the filter's effect is what gives the audio track its bus. The same evaluation of the
  // bus track that raised an error above now finds the bus's parameters.
  ASSERT_NE(lpf->GetOrCreateEffect(), nullptr);
  ASSERT_TRUE(EvaluateLinkedChannel(bus_track, 1, 5, 100, &value));
  EXPECT_EQ(value, 0.5f);  // the bus gain from its default 1 to 0
  CSequenceAudioEffectTrack* orphan = NewEffectTrack("audioEffect_hpf2");
  AddKey<CAudioEffectTrackKey>(orphan, {10, 1, 0});
  // Evaluation does not make a missing effect: a track whose GetOrCreateEffect was not called has
  // no parameter descriptions to read and raises the error.
  EXPECT_EQ(Raised([&] { EvaluateLinkedChannel(orphan, 0, 5, 100, &value); }), "TypeError: type error");
}

TEST_F(AudioEffectTrackTest, EmittersMoveBetweenBusesAndTheMainBusKeepsItsEmitters) {
  const int32_t emitter = AudioInterface::CreateEmitter();
  ASSERT_GE(emitter, 0);
  AudioBusStruct* bus = AudioInterface::CreateBus();
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(AudioInterface::GetEmitterBus(emitter), AudioInterface::MainBus());
  AudioInterface::SetEmitterBus(emitter, bus);
  EXPECT_EQ(AudioInterface::GetEmitterBus(emitter), bus);
  // Clearing a bus does not free its emitters but moves them back to the main bus, where a new
  // emitter also starts.
  AudioInterface::ClearBusEmitters(bus);
  EXPECT_EQ(AudioInterface::GetEmitterBus(emitter), AudioInterface::MainBus());

  // Empties the record of engine calls, so that the check after the next call sees that call
  // alone. Clearing the main bus has nowhere to move emitters to: it makes no engine call and logs
  // a message.
  testing::Fake().calls.clear();
  AudioInterface::ClearBusEmitters(AudioInterface::MainBus());
  EXPECT_TRUE(testing::Fake().calls.empty());
  EXPECT_EQ(log_->Count("main bus"), 1);

  // Only the single effects: the composite EQ (10) and unknown codes make nothing.
  EXPECT_NE(AudioInterface::CreateEffect(11), nullptr);
  EXPECT_EQ(AudioInterface::CreateEffect(10), nullptr);
  EXPECT_EQ(AudioInterface::CreateEffect(12), nullptr);
  // Without audio nothing is made.
  AudioInterface::Shutdown();
  // With the audio shut down, failure shows in the return values and not as an error: -1 for an
  // emitter, which is an index, and null for a bus or an effect.
  EXPECT_EQ(AudioInterface::CreateEmitter(), -1);
  EXPECT_EQ(AudioInterface::CreateBus(), nullptr);
  EXPECT_EQ(AudioInterface::CreateEffect(2), nullptr);
  CSequenceAudioTrack* audio = NewAudioTrack();
  CSequenceAudioEffectTrack* gain = NewEffectTrack("audioEffect_gain");
  audio->AddSubTrack(gain);
  // No error here either, unlike a full bus. Assigning effects afterwards must cope with an effect
  // track that has none, and it does not create a bus.
  EXPECT_EQ(gain->GetOrCreateEffect(), nullptr);
  audio->AssignEffectsToBus();
  EXPECT_EQ(audio->GetBus(), nullptr);
}

}  // namespace
}  // namespace zt

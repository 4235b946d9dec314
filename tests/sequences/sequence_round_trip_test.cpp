// Descriptions written by the record writers and loaded by the archive loader: every key kind, nested,
// grouped and linked tracks (a link across two records of one chunk too), owned and embedded curves, the
// message and moment lists, and a curve record, read back equal to what was described.
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "sequence_test_support.h"
#include "sequences/model/keyframes.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/anim_curve.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/sequence_writer.h"

namespace zt {
namespace sequence_round_trip_test {
namespace {

// Builds a two-channel curve whose point values grow with the scale, so curves made with different
// scales can't be mistaken for each other: Curve(2) has values 2 and 6, Curve(3) has 3 and 9. The
// second channel has neither name nor points, which covers both empty cases. The curve's own name
// stays unset, and the caller sets it for a curve that gets a record of its own.
CurveDescription Curve(float scale) {
  CurveDescription curve;
  curve.graphType = 3;
  curve.channels.push_back({"x", 2, 8, {{0, 1 * scale, 0, 0, 0.2f, 0.5f}, {1, 3 * scale, -0.2f, 0.1f, 0, 0}}});
  curve.channels.push_back({std::nullopt, 0, 16, {}});
  return curve;
}

// Fills in just the channel number and the payload kind. The caller then sets the fields that
// belong to that kind, and the others keep the defaults of the description.
KeyChannelDescription Key(KeyPayload payload, int32_t channel = 0) {
  KeyChannelDescription key;
  key.key = channel;
  key.payload = payload;
  return key;
}

// Most keyframes take the default length of 10. The graphic track passes 20 instead, so its check
// shows that the length was read and not assumed.
KeyframeDescription Frame(float at, std::vector<KeyChannelDescription> channels, float length = 10) {
  return {at, length, 1, 1, std::move(channels)};
}

TrackDescription Track(const char* model, const char* name, std::vector<KeyframeDescription> keyframes) {
  TrackDescription t;
  t.modelName = model;
  t.name = name;
  t.keyframes = std::move(keyframes);
  return t;
}

// Unlike Track, this never assigns the keyframes. A graphic track described this way still has a
// keyframe store once loaded, with no keyframes in it, as the check on "linked" shows.
TrackDescription Bare(const char* model, const char* name) {
  TrackDescription t;
  t.modelName = model;
  t.name = name;
  return t;
}

// Adds a temporary folder to the archive fixture, along with helpers that look up loaded objects
// and compare them with their descriptions.
class SequenceRoundTripTest : public testing::SequenceArchiveTest {
 protected:
  void SetUp() override {
    SequenceArchiveTest::SetUp();
    // The process id in the name keeps test processes that run at the same time out of each
    // other's archives.
    folder_ = std::filesystem::temp_directory_path() / ("sequence_round_trip_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    SequenceArchiveTest::TearDown();
    std::filesystem::remove_all(folder_);
  }

  // Writes one archive with the curve records followed by the sequence records, then loads it. A
  // record's position in its vector is the index that keys in the archive refer to, so reordering
  // the arguments changes what those keys mean. Returns false if either finishing the file or
  // loading it fails.
  bool WriteAndLoad(const std::vector<CurveDescription>& curves, const std::vector<SequenceDescription>& sequences) {
    const std::string path = (folder_ / "round_trip.wad").string();
    {
      // The inner block destroys the writer before the loader opens the same path.
      WAD wad(path, false);
      WriteAnimCurvesChunk(wad, curves);
      WriteSequencesChunk(wad, sequences);
      if (!wad.Finish()) return false;
    }
    const std::string paths[] = {path};
    return WADLoader::TryLoadAll(paths, folder_);
  }

  // Scans the whole table, skipping empty slots, and returns the first sequence with that name, or
  // null if there is none.
  static CSequence* Named(const std::string& name) {
    for (uint32_t i = 0; i < CSequence::Table().size(); ++i) {
      auto* sequence = static_cast<CSequence*>(CSequence::Table().Get(i));
      if (sequence != nullptr && sequence->name() == name) return sequence;
    }
    return nullptr;
  }
  // The tracks of a chain from its front: the reverse of the order they were described in.
  static std::vector<CSequenceBaseTrack*> Chain(CSequenceBaseTrack* front) {
    std::vector<CSequenceBaseTrack*> tracks;
    // Each track goes in at the beginning, which undoes the reversal: tracks described as a, b, c
    // are linked c, b, a and come out as a, b, c. Index i of the result therefore matches index i
    // of the description. A null front gives an empty vector.
    for (CSequenceBaseTrack* t = front; t != nullptr; t = t->nextSibling) tracks.insert(tracks.begin(), t);
    return tracks;
  }
  // Reads from the track's own store and doesn't follow links, so a linked track has to be checked
  // through GetKeyframeStore. Gives null when there is no store, when the keyframe index is past
  // the end, or when the payload is of another class than K.
  template <class K>
  static K* KeyOf(CSequenceBaseTrack* track, int32_t keyframe = 0, int32_t channel = 0) {
    IKeyframeStore* store = track->keyframeStore;
    if (store == nullptr || keyframe >= store->GetKeyframeCount()) return nullptr;
    return TaggedCast<K>(store->KeyframeAt(keyframe)->PayloadOfChannel(channel));
  }

  // Compares the embedded flag, the channels and their points. The ASSERT lines leave only this
  // helper, so the calling test carries on after a failure here. They also stop the loops from
  // indexing past the end when the sizes differ.
  static void ExpectCurve(const CurveDescription& described, const CAnimCurve* curve, bool embedded) {
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->embedded, embedded);
    ASSERT_EQ(curve->channels().size(), described.channels.size());
    for (size_t i = 0; i < described.channels.size(); ++i) {
      const CurveChannelDescription& d = described.channels[i];
      const CAnimCurveChannel* c = curve->channels()[i];
      // A null name becomes nullopt, so a channel without a name is told apart from one with an
      // empty name.
      EXPECT_EQ(c->name != nullptr ? std::optional<std::string>(std::string(c->name->view())) : std::nullopt, d.name);
      EXPECT_EQ(c->type, d.function);
      EXPECT_EQ(c->iterations, d.iterations);
      ASSERT_EQ(c->points().size(), d.points.size());
      for (size_t j = 0; j < d.points.size(); ++j) {
        const CCurvePoint* p = c->points()[j];
        const CurvePointDescription& q = d.points[j];
        // The floats are compared exactly, since writing and reading are expected to keep them
        // unchanged. Comparing all six as one vector prints the whole point on a mismatch.
        EXPECT_EQ((std::vector<float>{p->posx, p->value, p->tx0, p->ty0, p->tx1, p->ty1}),
                  (std::vector<float>{q.x, q.value, q.tx0, q.ty0, q.tx1, q.ty1}));
      }
    }
  }

  std::filesystem::path folder_;
};

TEST_F(SequenceRoundTripTest, EveryKeyKindNestedAndLinkedTracksAndCurvesReadBackAsDescribed) {
  CurveDescription named = Curve(1);
  named.name = "ac_named";

  // Track numbers within the chunk, in reading order: g 0, pos 1, col 2, text 3, ...
  KeyChannelDescription sprite = Key(KeyPayload::AssetIndex);
  sprite.assetIndex = -1;
  KeyChannelDescription real = Key(KeyPayload::Real);
  real.realValue = 2.5f;
  // Refers to curve record 0, which is "ac_named". The next key sets an embedded curve instead and
  // leaves this index alone, so between them the two keys cover both ways of attaching a curve.
  real.curveIndex = 0;
  KeyChannelDescription curved = Key(KeyPayload::Real);
  curved.realValue = -1;
  curved.embeddedCurve = Curve(2);
  KeyChannelDescription colour = Key(KeyPayload::Colour);
  // The value is above the largest int32_t, so it is stored as a negative number. The key read
  // back holds it unsigned again.
  colour.colour = static_cast<int32_t>(0x80402010u);
  colour.embeddedCurve = Curve(3);
  TrackDescription pos = Track("ZTRealTrack", "pos", {Frame(0, {real}), Frame(10, {curved})});
  pos.builtinName = 14;
  pos.interpolation = 1;
  TrackDescription col = Track("ZTColourTrack", "col", {Frame(0, {colour})});
  col.isCreationTrack = true;
  TrackDescription g = Track("ZTGraphicTrack", "g", {Frame(0, {sprite}, 20)});
  g.traits = 5;
  g.ownedCurves = {Curve(4)};
  // This copies both tracks, so they must be complete by now; later changes to pos or col would
  // not reach g.
  g.tracks = {pos, col};

  KeyChannelDescription text = Key(KeyPayload::Text);
  text.text = "hello";
  text.wrap = true;
  text.alignment = 0x102;
  text.fontIndex = -1;
  text.wrapMode = 3;
  text.origin = 4;
  KeyChannelDescription yes = Key(KeyPayload::Bool, 0);
  yes.value = true;
  // The value is left at its default and must read back as false, in channel 1 of the keyframe
  // that has true in channel 0.
  KeyChannelDescription no = Key(KeyPayload::Bool, 1);
  KeyChannelDescription words = Key(KeyPayload::String);
  words.string = "words";
  KeyChannelDescription audio = Key(KeyPayload::Audio, 2);
  audio.soundIndex = 4;
  audio.emitterIndex = 5;
  audio.mode = 6;
  KeyChannelDescription frames = Key(KeyPayload::SpriteFrame);
  frames.spriteFrameIndex = 11;
  // No asset index is set, and the instance and particle keys that share this description must
  // both read back -1.
  KeyChannelDescription object = Key(KeyPayload::AssetIndex);
  KeyChannelDescription target = Key(KeyPayload::AssetIndex);
  // Sequence record 1 is "target", the second one passed to WriteAndLoad.
  target.assetIndex = 1;
  KeyChannelDescription effect = Key(KeyPayload::Real);
  effect.realValue = 0.5f;

  TrackDescription linked = Bare("ZTGraphicTrack", "linked");
  // Tag 0 makes a link, and its second number is the track linked to, here g.
  linked.tags = {{0, 0}};
  TrackDescription group = Bare("ZTGroupTrack", "group");
  // Tags 1 and 2 set the invisible and disabled flags and link to nothing, hence the -1.
  group.tags = {{1, -1}, {2, -1}, {9, -1}};
  group.tracks = {linked};
  TrackDescription clip = Bare("ZTClipMaskTrack", "clip");
  clip.tracks = {Bare("ZTClipMask_Mask", "mask"), Bare("ZTClipMask_Subject", "subject")};

  SequenceDescription walk;
  walk.name = "walk";
  walk.playback = 2;
  walk.playbackSpeed = 24;
  walk.playbackSpeedType = ImageSpeedType::PerGameFrame;
  walk.length = 60;
  // Origins lose their fraction toward zero: 7.9 reads back as 7, and -2.5 as -2, where rounding
  // down would give -3.
  walk.xorigin = 7.9f;
  walk.yorigin = -2.5f;
  walk.volume = 0.25f;
  walk.width = 16;
  walk.height = 8;
  walk.tracks = {g,
                 Track("ZTTextTrack", "text", {Frame(0, {text})}),
                 Track("ZTBoolTrack", "bool", {Frame(0, {yes, no}), Frame(2, {yes})}),
                 Track("ZTStringTrack", "string", {Frame(0, {words})}),
                 Track("ZTAudioTrack", "audio", {Frame(0, {audio})}),
                 Track("ZTSpriteFramesTrack", "frames", {Frame(0, {frames})}),
                 Track("ZTInstanceTrack", "instance", {Frame(0, {object})}),
                 Track("ZTSequenceTrack", "sequence", {Frame(0, {target})}),
                 Track("ZTParticleTrack", "particle", {Frame(0, {object})}),
                 Track("ZTAudioEffectTrack", "effect", {Frame(0, {effect})}),
                 group,
                 clip};
  KeyChannelDescription messages = Key(KeyPayload::Events);
  messages.events = {"hello", "world"};
  KeyChannelDescription moment = Key(KeyPayload::Events);
  // Messages and moments share the Events payload kind, and this flag tells them apart.
  moment.moment = true;
  moment.events = {"fn_name"};
  // The second frame is 0.00005 short of the length of 60, close enough to be moved onto it on
  // loading.
  walk.events = {Frame(5, {messages}), Frame(59.99995f, {messages})};
  walk.moments = {Frame(2, {moment})};

  // The second record's track links to the first record's first track: numbers run across the chunk.
  TrackDescription far = Bare("ZTGraphicTrack", "far");
  // Numbering doesn't restart with the record. Counting on from g at 0, with sub-tracks directly
  // after their parent, this track itself is number 17, so 0 still means g in "walk".
  far.tags = {{0, 0}};
  SequenceDescription other;
  other.name = "target";
  other.tracks = {far};

  ASSERT_TRUE(WriteAndLoad({named}, {walk, other}));
  CSequence* s = Named("walk");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->loopmode, 2);
  EXPECT_EQ(s->playbackSpeed, 24.0f);
  EXPECT_EQ(s->playbackSpeedType, ImageSpeedType::PerGameFrame);
  EXPECT_EQ(s->length, 60.0f);
  EXPECT_EQ(s->xorigin, 7.0f);
  EXPECT_EQ(s->yorigin, -2.0f);
  EXPECT_EQ(s->volume, 0.25f);
  EXPECT_EQ(s->width, 16.0f);
  EXPECT_EQ(s->height, 8.0f);

  const std::vector<CSequenceBaseTrack*> top = Chain(s->tracks);
  // The checks below use fixed positions from top[0] to top[11], so the order of walk.tracks and
  // these numbers must change together.
  ASSERT_EQ(top.size(), walk.tracks.size());
  for (size_t i = 0; i < top.size(); ++i) EXPECT_EQ(top[i]->name, walk.tracks[i].name);
  CSequenceBaseTrack* gt = top[0];
  EXPECT_NE(TaggedCast<CSequenceGraphicTrack>(gt), nullptr);
  EXPECT_EQ(gt->traits, 5);
  EXPECT_EQ(gt->keyframeStore->KeyframeAt(0)->length, 20.0f);
  EXPECT_TRUE(gt->keyframeStore->KeyframeAt(0)->stretch);
  EXPECT_EQ(KeyOf<CGraphicTrackKey>(gt)->spriteIndex, -1);
  ASSERT_EQ(gt->ownedCurves.size(), 1u);
  ExpectCurve(Curve(4), FindAnimCurve(gt->ownedCurves[0]), true);

  const std::vector<CSequenceBaseTrack*> subs = Chain(gt->subTracks);
  ASSERT_EQ(subs.size(), 2u);
  auto* pt = TaggedCast<CSequenceRealTrack>(subs[0]);
  ASSERT_NE(pt, nullptr);
  EXPECT_EQ(pt->parent, gt);
  EXPECT_EQ(pt->subType, 14);
  EXPECT_EQ(pt->interpolation, 1);
  EXPECT_EQ(KeyOf<CRealTrackKey>(pt, 0)->value, 2.5f);
  EXPECT_EQ(KeyOf<CRealTrackKey>(pt, 0)->curveIndex, 0) << "ac_named, ACRV record 0";
  EXPECT_EQ(KeyOf<CRealTrackKey>(pt, 0)->embeddedCurveIndex, -1);
  EXPECT_EQ(KeyOf<CRealTrackKey>(pt, 1)->value, -1.0f);
  EXPECT_EQ(KeyOf<CRealTrackKey>(pt, 1)->curveIndex, -1);
  ExpectCurve(Curve(2), FindAnimCurve(KeyOf<CRealTrackKey>(pt, 1)->embeddedCurveIndex), true);
  auto* ct = TaggedCast<CSequenceColorTrack>(subs[1]);
  ASSERT_NE(ct, nullptr);
  EXPECT_TRUE(ct->isCreationTrack);
  EXPECT_EQ(KeyOf<CColorTrackKey>(ct)->colour, 0x80402010u);
  ExpectCurve(Curve(3), FindAnimCurve(KeyOf<CColorTrackKey>(ct)->embeddedCurveIndex), true);
  // The named curve sits at index 0 and is not marked as embedded, unlike the curves that came in
  // with keys and tracks.
  ExpectCurve(named, FindAnimCurve(0), false);

  const CTextTrackKey* tk = KeyOf<CTextTrackKey>(top[1]);
  ASSERT_NE(tk, nullptr);
  EXPECT_EQ(tk->text.value_or("<none>"), "hello");
  EXPECT_TRUE(tk->wrap);
  EXPECT_EQ(tk->alignment, 0x102);
  EXPECT_EQ(tk->fontIndex, -1);
  EXPECT_EQ(tk->wrapMode, 3);
  EXPECT_EQ(tk->origin, 4);
  ASSERT_EQ(top[2]->keyframeStore->GetKeyframeCount(), 2);
  EXPECT_TRUE(KeyOf<CBoolTrackKey>(top[2], 0, 0)->value);
  EXPECT_FALSE(KeyOf<CBoolTrackKey>(top[2], 0, 1)->value);
  EXPECT_TRUE(KeyOf<CBoolTrackKey>(top[2], 1, 0)->value);
  EXPECT_EQ(KeyOf<CStringTrackKey>(top[3])->value.value_or("<none>"), "words");
  // The key was written to channel 2, so it has to be asked for there and not in the default
  // channel 0.
  const CAudioTrackKey* ak = KeyOf<CAudioTrackKey>(top[4], 0, 2);
  ASSERT_NE(ak, nullptr);
  EXPECT_EQ((std::vector<int32_t>{ak->channel, ak->soundIndex, ak->emitterIndex, ak->playbackMode}),
            (std::vector<int32_t>{2, 4, 5, 6}));
  EXPECT_EQ(KeyOf<CSpriteFramesTrackKey>(top[5])->imageIndex, 11);
  EXPECT_EQ(KeyOf<CInstanceTrackKey>(top[6])->objectIndex, -1);
  EXPECT_EQ(KeyOf<CSequenceTrackKey>(top[7])->sequence, Named("target")->index());
  EXPECT_EQ(KeyOf<CParticleTrackKey>(top[8])->particleSystemIndex, -1);
  EXPECT_EQ(KeyOf<CAudioEffectTrackKey>(top[9])->value, 0.5f);

  // The group: invisible and disabled, tag 9 skipped; its sub-track plays g's keyframes through the link.
  CSequenceBaseTrack* gr = top[10];
  EXPECT_EQ(TaggedCast<CSequenceGroupTrack>(gr) != nullptr, true);
  EXPECT_EQ(gr->flags, kTrackInvisible | kTrackDisabled);
  CSequenceBaseTrack* lt = gr->subTracks;
  ASSERT_NE(lt, nullptr);
  EXPECT_EQ(lt->name, "linked");
  EXPECT_EQ(lt->flags, kTrackLinked);
  EXPECT_EQ(lt->GetLinkedTrack(), gt);
  // GetKeyframeStore follows the link to g's store, while the keyframeStore field remains the
  // track's own.
  EXPECT_EQ(lt->GetKeyframeStore(), gt->keyframeStore);
  EXPECT_EQ(lt->keyframeStore->GetKeyframeCount(), 0) << "its own list was written empty";
  const std::vector<CSequenceBaseTrack*> clip_parts = Chain(top[11]->subTracks);
  ASSERT_EQ(clip_parts.size(), 2u);
  EXPECT_NE(TaggedCast<CSequenceClipMask_MaskTrack>(clip_parts[0]), nullptr);
  EXPECT_NE(TaggedCast<CSequenceClipMask_SubjectTrack>(clip_parts[1]), nullptr);

  // The sequence has a single track, so the front of its chain is "far".
  CSequenceBaseTrack* far_track = Named("target")->tracks;
  ASSERT_NE(far_track, nullptr);
  EXPECT_EQ(far_track->GetLinkedTrack(), gt);

  ASSERT_EQ(s->messageEventKeyframeStore->GetKeyframeCount(), 2);
  EXPECT_EQ(s->messageEventKeyframeStore->KeyframeAt(1)->frame, 60.0f) << "snapped to the length";
  const auto* mk = TaggedCast<CMessageEventKey>(s->messageEventKeyframeStore->KeyframeAt(0)->PayloadOfChannel(0));
  ASSERT_NE(mk, nullptr);
  ASSERT_EQ(mk->events.size(), 2u);
  EXPECT_EQ(mk->events[0]->view(), "hello");
  EXPECT_EQ(mk->events[1]->view(), "world");
  ASSERT_EQ(s->momentKeyframeStore->GetKeyframeCount(), 1);
  const auto* mo = TaggedCast<CMomentEventKey>(s->momentKeyframeStore->KeyframeAt(0)->PayloadOfChannel(0));
  ASSERT_NE(mo, nullptr);
  EXPECT_EQ(mo->eventName, "fn_name");
  // The archive holds no scripts, so the moment keeps its function name and has no script index.
  EXPECT_EQ(mo->scriptIndex, -1);
}

}  // namespace
}  // namespace sequence_round_trip_test
}  // namespace zt

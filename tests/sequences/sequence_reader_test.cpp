// Reading sequences, tracks, keys and curves from archives that seqn_builder.py lays out from the record
// tables: every key kind with its payload, track classes, sub-track order, tags, owned curves and links,
// the sequence's settings and event lists, curves, sprites' own sequences, and damaged records.
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/registries.h"
#include "archive/wad_loader.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "sequence_test_support.h"
#include "sequences/model/keyframes.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/anim_curve.h"
#include "sequences/resources/sequence_resource.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

class SequenceReaderTest : public testing::SequenceArchiveTest {
 protected:
  static CSequence* Named(const std::string& name) {
    for (uint32_t i = 0; i < CSequence::Table().size(); ++i) {
      auto* sequence = static_cast<CSequence*>(CSequence::Table().Get(i));
      if (sequence != nullptr && sequence->name() == name) return sequence;
    }
    return nullptr;
  }
  // A track of the sequence by name, searched through the chains depth first.
  static CSequenceBaseTrack* Find(CSequenceBaseTrack* first, const std::string& name) {
    for (CSequenceBaseTrack* t = first; t != nullptr; t = t->nextSibling) {
      if (t->name == name) return t;
      if (CSequenceBaseTrack* found = Find(t->subTracks, name)) return found;
    }
    return nullptr;
  }
  static std::string Walk(CSequenceBaseTrack* first) {
    std::string names;
    for (CSequenceBaseTrack* t = first; t != nullptr; t = t->nextSibling) names += t->name;
    return names;
  }
  // The payload of channel c of keyframe i of a track's own store, as key class K.
  template <class K>
  static K* KeyOf(CSequenceBaseTrack* track, int32_t i, int32_t c = 0) {
    IKeyframeStore* store = track->keyframeStore;
    if (store == nullptr || i >= store->GetKeyframeCount()) return nullptr;
    return TaggedCast<K>(store->KeyframeAt(i)->PayloadOfChannel(c));
  }
};

TEST_F(SequenceReaderTest, KeysOfEveryKindReadWithTheirPayloads) {
  ASSERT_TRUE(Load("keys"));
  CSequence* sequence = Named("keys");
  ASSERT_NE(sequence, nullptr);
  CSequence* target = Named("target");
  ASSERT_NE(target, nullptr);
  const auto track = [&](const char* name) {
    CSequenceBaseTrack* found = Find(sequence->tracks, name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  };

  // Resource ids resolve within the archive: sequence 1 is "target"; ids the archive lacks give -1.
  EXPECT_EQ(KeyOf<CGraphicTrackKey>(track("graphic"), 1)->spriteIndex, -1);
  EXPECT_EQ(KeyOf<CInstanceTrackKey>(track("instance"), 0)->objectIndex, -1);
  EXPECT_EQ(KeyOf<CSequenceTrackKey>(track("sequence"), 0)->sequence, target->index());
  EXPECT_EQ(KeyOf<CSequenceTrackKey>(track("sequence"), 1)->sequence, -1);
  EXPECT_EQ(KeyOf<CParticleTrackKey>(track("particle"), 0)->particleSystemIndex, -1);
  const CAudioTrackKey* audio = KeyOf<CAudioTrackKey>(track("audio"), 0, 2);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->channel, 2);
  EXPECT_EQ(audio->soundIndex, 4);
  EXPECT_EQ(audio->emitterIndex, 5);
  EXPECT_EQ(audio->playbackMode, 6);
  EXPECT_EQ(KeyOf<CSpriteFramesTrackKey>(track("frames"), 0)->imageIndex, 11);

  const CTextTrackKey* text = KeyOf<CTextTrackKey>(track("text"), 0);
  EXPECT_EQ(text->text.value_or("<none>"), "hello");
  EXPECT_TRUE(text->wrap);
  EXPECT_EQ(text->alignment, 0x102);
  EXPECT_EQ(text->fontIndex, -1);
  EXPECT_EQ(text->wrapMode, 3);
  EXPECT_EQ(text->origin, 4);
  const CTextTrackKey* empty_text = KeyOf<CTextTrackKey>(track("text"), 1);
  EXPECT_FALSE(empty_text->text.has_value());  // a length of 0 gives no text
  EXPECT_FALSE(empty_text->wrap);               // wrap 2 is not 1

  // The bool keyframe of two channels is 30 bytes: the second keyframe and the string track's aligned list
  // after it read right.
  CSequenceBaseTrack* bools = track("bool");
  ASSERT_EQ(bools->keyframeStore->GetKeyframeCount(), 2);
  EXPECT_TRUE(KeyOf<CBoolTrackKey>(bools, 0, 0)->value);
  EXPECT_FALSE(KeyOf<CBoolTrackKey>(bools, 0, 1)->value);
  EXPECT_TRUE(KeyOf<CBoolTrackKey>(bools, 1, 0)->value);
  EXPECT_EQ(bools->keyframeStore->KeyframeAt(1)->frame, 2.0f);
  EXPECT_EQ(KeyOf<CStringTrackKey>(track("string"), 0, 0)->value.value_or("<none>"), "words");
  EXPECT_FALSE(KeyOf<CStringTrackKey>(track("string"), 0, 1)->value.has_value());

  auto* colour_track = TaggedCast<CSequenceColorTrack>(track("colour"));
  ASSERT_NE(colour_track, nullptr);
  EXPECT_EQ(colour_track->interpolation, 1);
  const CColorTrackKey* colour = KeyOf<CColorTrackKey>(colour_track, 0);
  EXPECT_EQ(colour->colour, 0x80402010u);
  EXPECT_EQ(colour->curveIndex, -1);
  EXPECT_EQ(colour->embeddedCurveIndex, -1);

  // Flag 0 and id -1: no curves. Flag 1: a new embedded curve. The second keyframe at 10 is dropped.
  auto* real_track = TaggedCast<CSequenceRealTrack>(track("real"));
  ASSERT_NE(real_track, nullptr);
  EXPECT_EQ(real_track->interpolation, 1);
  ASSERT_EQ(real_track->keyframeStore->GetKeyframeCount(), 2);
  const CRealTrackKey* plain = KeyOf<CRealTrackKey>(real_track, 0);
  EXPECT_EQ(plain->value, 2.5f);
  EXPECT_EQ(plain->curveIndex, -1);
  EXPECT_EQ(plain->embeddedCurveIndex, -1);
  // Keys and tracks take the prototypes of their kinds.
  EXPECT_EQ(plain->GetPrototype(), ValueAsObject(Global("[[SequenceRealKeyframeData]]")));
  EXPECT_EQ(real_track->GetPrototype(), ValueAsObject(Global("[[ZTSequenceRealTrack]]")));
  EXPECT_EQ(track("frames")->GetPrototype(), ValueAsObject(Global("[[ZTSequenceBaseTrack]]")));
  EXPECT_EQ(real_track->keyframeStore->KeyframeAt(0)->GetPrototype(), ValueAsObject(Global("[[SequenceKeyframe]]")));
  const CRealTrackKey* curved = KeyOf<CRealTrackKey>(real_track, 1);
  EXPECT_EQ(curved->value, -1.0f);
  EXPECT_EQ(curved->curveIndex, -1);  // the archive has no curve 0
  CAnimCurve* embedded = FindAnimCurve(curved->embeddedCurveIndex);
  ASSERT_NE(embedded, nullptr);
  EXPECT_TRUE(embedded->embedded);
  EXPECT_TRUE(embedded->createdInIDE);
  EXPECT_TRUE(embedded->name().empty());
  ASSERT_EQ(embedded->channels().size(), 1u);
  EXPECT_EQ(embedded->channels()[0]->points().size(), 2u);
  EXPECT_EQ(embedded->channels()[0]->Evaluate(0.25f), 0.25f);

  auto* effect_track = TaggedCast<CSequenceAudioEffectTrack>(track("effect"));
  ASSERT_NE(effect_track, nullptr);
  const CAudioEffectTrackKey* effect = KeyOf<CAudioEffectTrackKey>(effect_track, 0);
  EXPECT_EQ(effect->value, 0.5f);
  EXPECT_EQ(effect->curveIndex, -1);
  EXPECT_EQ(effect->GetPrototype(), nullptr);

  // Messages (2, second field 0): the second entry is null.
  ASSERT_EQ(sequence->messageEventKeyframeStore->GetKeyframeCount(), 1);
  KeyframeBase* message_frame = sequence->messageEventKeyframeStore->KeyframeAt(0);
  EXPECT_EQ(message_frame->length, 0.0f);
  auto* message = TaggedCast<CMessageEventKey>(message_frame->PayloadOfChannel(0));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetPrototype(), ValueAsObject(Global("[[SequenceMessageEventKeyframeData]]")));
  ASSERT_EQ(message->events.size(), 2u);
  EXPECT_EQ(message->events[0]->text(), "one");
  EXPECT_EQ(message->events[1], nullptr);

  // Moments: no name, an empty name, a global function, a name that is none, a count of 3 with one name.
  struct MomentCase {
    const char* name;
    bool has_function;
  };
  const MomentCase moments[] = {
      {"", false}, {"", false}, {"animcurve_exists", true}, {"no_such_function", false}, {"animcurve_get", true}};
  ASSERT_EQ(sequence->momentKeyframeStore->GetKeyframeCount(), 5);
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    auto* moment = TaggedCast<CMomentEventKey>(sequence->momentKeyframeStore->KeyframeAt(i)->PayloadOfChannel(0));
    ASSERT_NE(moment, nullptr);
    EXPECT_EQ(moment->eventName, moments[i].name);
    EXPECT_EQ(moment->scriptIndex, -1);
    if (moments[i].has_function) {
      EXPECT_EQ(moment->event, ValueAsFunction(Global(moments[i].name)));
      EXPECT_NE(moment->event, nullptr);
    } else {
      EXPECT_EQ(moment->event, nullptr);
    }
  }
  EXPECT_EQ(log_->Count("no_such_function"), 1);
}

TEST_F(SequenceReaderTest, TracksTakeTheirClassTagsSubTracksAndLinks) {
  ASSERT_TRUE(Load("tracks"));
  CSequence* structure = Named("structure");
  CSequence* chain = Named("chain");
  ASSERT_TRUE(structure != nullptr && chain != nullptr);
  const auto in = [](CSequence* sequence, const char* name) {
    CSequenceBaseTrack* found = Find(sequence->tracks, name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  };

  // Any two characters before "RealTrack" make a real track.
  CSequenceBaseTrack* prefix = in(structure, "prefix");
  EXPECT_NE(TaggedCast<CSequenceRealTrack>(prefix), nullptr);
  EXPECT_EQ(prefix->type, kTrackReal);

  // Sub-tracks a, b, c: the walk from the front gives c, b, a; tags 1 and 2 give flags 6; no keyframe list.
  CSequenceBaseTrack* group = in(structure, "group");
  EXPECT_EQ(Walk(group->subTracks), "cba");
  EXPECT_EQ(group->firstSubTrack->name, "a");
  for (CSequenceBaseTrack* t = group->subTracks; t != nullptr; t = t->nextSibling) EXPECT_EQ(t->parent, group);
  EXPECT_EQ(group->flags, kTrackInvisible | kTrackDisabled);
  EXPECT_EQ(group->linkedTrackId, -1);
  EXPECT_EQ(group->keyframeStore, nullptr);

  // Tag 0 then 7, then tag 5 (skipped): linked to the chunk's eighth track, "seven".
  CSequenceBaseTrack* linked = in(structure, "linked");
  CSequenceBaseTrack* seven = in(structure, "seven");
  EXPECT_EQ(linked->flags, kTrackLinked);
  EXPECT_EQ(linked->linkedTrackId, prefix->trackId + 7);
  EXPECT_EQ(linked->GetLinkedTrack(), seven);

  // Owned "ZTAnimCurve" entries become curves; another model name carries nothing.
  CSequenceBaseTrack* owner = in(structure, "owner");
  ASSERT_EQ(owner->ownedCurves.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    CAnimCurve* curve = FindAnimCurve(owner->ownedCurves[i]);
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(curve->embedded);
    EXPECT_EQ(curve->channels().size(), i + 1);
  }
  EXPECT_EQ(seven->keyframeStore->GetKeyframeCount(), 1);

  // A links to B, B to C, read after C: A's keyframes go into C's store and A plays it.
  CSequenceBaseTrack* a = in(chain, "A");
  CSequenceBaseTrack* c = in(chain, "C");
  EXPECT_EQ(a->GetKeyframeStore(), c->keyframeStore);
  EXPECT_EQ(c->keyframeStore->GetKeyframeCount(), 2);
  EXPECT_EQ(a->keyframeStore->GetKeyframeCount(), 0);
  // A cycle of links ends.
  CSequenceBaseTrack* d = in(chain, "D");
  CSequenceBaseTrack* e = in(chain, "E");
  EXPECT_TRUE(d->GetKeyframeStore() == d->keyframeStore || d->GetKeyframeStore() == e->keyframeStore);
  // A graphic track reads into its own store and plays the store of the track it links to.
  CSequenceBaseTrack* g = in(chain, "G");
  CSequenceBaseTrack* h = in(chain, "H");
  EXPECT_EQ(g->keyframeStore->GetKeyframeCount(), 1);
  EXPECT_EQ(g->GetKeyframeStore(), h->keyframeStore);
}

TEST_F(SequenceReaderTest, SequenceSettingsEventsCurvesAndSpriteSequences) {
  ASSERT_TRUE(Load("settings"));
  CSequence* sequence = Named("settings");
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(sequence->loopmode, 2);
  EXPECT_EQ(sequence->playbackSpeed, 12.5f);
  EXPECT_EQ(sequence->playbackSpeedType, ImageSpeedType::PerGameFrame);
  EXPECT_EQ(sequence->length, 60.0f);
  EXPECT_EQ(sequence->xorigin, 12.0f);
  EXPECT_EQ(sequence->yorigin, -3.0f);
  EXPECT_EQ(sequence->volume, 0.25f);
  EXPECT_EQ(sequence->width, 64.0f);
  EXPECT_EQ(sequence->height, 32.0f);
  EXPECT_TRUE(sequence->createdInIDE);

  // Message frames just below the length snap to it; every event keyframe has length 0.
  IKeyframeStore* messages = sequence->messageEventKeyframeStore;
  ASSERT_EQ(messages->GetKeyframeCount(), 3);
  const float frames[] = {59.9f, 60.0f, 60.5f};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(messages->KeyframeAt(i)->frame, frames[i]);
    EXPECT_EQ(messages->KeyframeAt(i)->length, 0.0f);
  }
  ASSERT_EQ(sequence->momentKeyframeStore->GetKeyframeCount(), 1);
  EXPECT_EQ(sequence->momentKeyframeStore->KeyframeAt(0)->frame, 60.0f);
  EXPECT_EQ(sequence->momentKeyframeStore->KeyframeAt(0)->length, 0.0f);

  EXPECT_EQ(Walk(sequence->tracks), "cba");
  EXPECT_EQ(sequence->lastTrack->name, "a");

  // Pairs (3, script 0), (-1, script 1), (4, script 9 absent): count 2, only event 3 mapped.
  EXPECT_EQ(sequence->numEventScripts, 2);
  EXPECT_EQ(sequence->eventScripts.count(), 1u);
  ASSERT_NE(sequence->eventScripts.Get(3), nullptr);
  EXPECT_EQ(*sequence->eventScripts.Get(3), 0);
  EXPECT_EQ(sequence->eventScripts.Get(4), nullptr);

  // The empty table slot made a sequence that keeps its defaults.
  auto* unread = static_cast<CSequence*>(CSequence::Table().Get(static_cast<uint32_t>(sequence->index() + 1)));
  ASSERT_NE(unread, nullptr);
  EXPECT_EQ(unread->playbackSpeed, 30.0f);
  EXPECT_EQ(unread->volume, 1.0f);
  EXPECT_EQ(unread->loopmode, 0);
  EXPECT_EQ(unread->messageEventKeyframeStore->GetKeyframeCount(), 0);
  EXPECT_EQ(unread->momentKeyframeStore->GetKeyframeCount(), 0);
  EXPECT_EQ(unread->tracks, nullptr);
  EXPECT_FALSE(unread->createdInIDE);

  // The script object offers the event functions, each -1.
  const ztval handle = Global("settings");
  EXPECT_EQ(ValueToInt32(Get(handle, "event_step")), -1);
  EXPECT_EQ(ValueToInt32(Get(handle, "event_broadcast_message")), -1);

  // The named curve: graph type not read, a channel without points.
  CAnimCurve* curve = ValueToAnimCurve(Global("ac_named"));
  ASSERT_NE(curve, nullptr);
  EXPECT_TRUE(curve->createdInIDE);
  EXPECT_FALSE(curve->embedded);
  ASSERT_EQ(curve->channels().size(), 2u);
  EXPECT_EQ(curve->channels()[1]->type, 2);
  EXPECT_EQ(curve->channels()[1]->iterations, 8);
  EXPECT_TRUE(curve->channels()[1]->points().empty());
  EXPECT_EQ(curve->channels()[1]->name->text(), "empty");
  // Every point is newer than its channel.
  EXPECT_GT(curve->channels()[0]->points()[0]->modifiedStamp, curve->channels()[0]->modifiedStamp);

  // A sprite's own sequence: its origin becomes the sprite's (the rooms' lookups of its frames are tested
  // in sprite_sequence_test.cpp).
  const auto* plain = static_cast<const CSpriteZT*>(ValueToResource(Global("spr_plain")));
  const auto* animated = static_cast<const CSpriteZT*>(ValueToResource(Global("spr_seq")));
  ASSERT_TRUE(plain != nullptr && animated != nullptr);
  EXPECT_EQ(plain->sequenceId, -1);
  EXPECT_EQ(plain->xOrig, 3);
  CSequence* own = Named("spr_seq_anim");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(animated->sequenceId, own->index());
  EXPECT_EQ(animated->xOrig, 12);
  EXPECT_EQ(animated->yOrig, 7);
  EXPECT_TRUE(GetSpriteDrawHooks().sequence_is_live(own->index()));
  EXPECT_FALSE(GetSpriteDrawHooks().sequence_is_live(-1));
}

TEST_F(SequenceReaderTest, NestingOf64Loads) { EXPECT_TRUE(Load("nesting_64")); }

// Damaged records end the load with the reader's line naming the chunk; nothing is read past the damage.
TEST_F(SequenceReaderTest, DamagedRecordsEndTheLoad) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(ZT_SEQN_FIXTURES)) {
    const std::string stem = entry.path().stem().string();
    if (stem.starts_with("hostile_")) names.push_back(stem);
  }
  ASSERT_GE(names.size(), 20u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    log_->lines.clear();
    EXPECT_FALSE(Load(name));
    const std::string chunk = name.find("curve_") != std::string::npos      ? "chunk ACRV"
                              : name.find("timeline_") != std::string::npos ? "chunk TMLN"
                                                                            : "chunk SEQN";
    EXPECT_EQ(log_->Count("Error: WAD '" + Fixture(name) + "': " + chunk), 1);
    EXPECT_EQ(log_->Count("WAD loading failed, process exiting."), 1);
    RunCleanupCallbacks();
  }
}

}  // namespace
}  // namespace zt

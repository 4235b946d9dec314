// The object model: tags and casts, the resource references of sequences, change stamps and track ids.
#include <cstdint>
#include <vector>

#include "archive/resource.h"
#include "core/accessors.h"
#include "core/gc_heap.h"
#include "sequence_test_support.h"
#include "sequences/model/keyframes.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/anim_curve.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/sequence_world.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

using ModelTest = testing::SequencesTest;

// The result is compared with the argument itself, so a cast that returns some other object, such
// as a wrapped inner one, counts as a failure just as null does.
template <class T>
bool CastsTo(QXObjectBase* object) {
  return TaggedCast<T>(object) == object;
}

TEST_F(ModelTest, CastsTellClassesApartByTagNotByName) {
  auto* real = new CRealTrackKey();
  auto* effect = new CAudioEffectTrackKey();
  auto* graphic_track = new CSequenceGraphicTrack();
  auto* instance_track = new CSequenceInstanceTrack();
  auto* real_track = new CSequenceRealTrack();
  // Both keys carry the name "SequenceRealKey", both tracks "SequenceTrack".
  EXPECT_EQ(TaggedCast<CRealTrackKey>(effect), nullptr);
  // The refusal has to hold in both directions: the two key classes are siblings under
  // CTrackKeyBase, and the name they share must not make either one pass for the other.
  EXPECT_EQ(TaggedCast<CAudioEffectTrackKey>(real), nullptr);
  EXPECT_TRUE(CastsTo<CRealTrackKey>(real));
  EXPECT_TRUE(CastsTo<CAudioEffectTrackKey>(effect));
  EXPECT_TRUE(CastsTo<CTrackKeyBase>(real) && CastsTo<CTrackKeyBase>(effect));
  // Siblings again share a name and are refused, while the casts to CSequenceBaseTrack below
  // succeed because a cast also accepts a parent class.
  EXPECT_EQ(TaggedCast<CSequenceGraphicTrack>(instance_track), nullptr);
  EXPECT_TRUE(CastsTo<CSequenceBaseTrack>(instance_track) && CastsTo<CSequenceBaseTrack>(graphic_track));
  EXPECT_TRUE(CastsTo<CSequenceParameterTrack>(real_track));
  EXPECT_EQ(TaggedCast<CSequenceParameterTrack>(graphic_track), nullptr);
  EXPECT_EQ(TaggedCast<CTrackKeyBase>(graphic_track), nullptr);

  // The order matters, because the checks after the loop pick entries by position: index 0 is the
  // graphic keyframe, 10 the real one and 11 the audio effect one.
  std::vector<KeyframeBase*> keyframes = {
      new Keyframe<CGraphicTrackKey>(),  new Keyframe<CInstanceTrackKey>(),   new Keyframe<CSequenceTrackKey>(),
      new Keyframe<CAudioTrackKey>(),    new Keyframe<CParticleTrackKey>(),   new Keyframe<CTextTrackKey>(),
      new Keyframe<CSpriteFramesTrackKey>(), new Keyframe<CBoolTrackKey>(),   new Keyframe<CStringTrackKey>(),
      new Keyframe<CColorTrackKey>(),    new Keyframe<CRealTrackKey>(),       new Keyframe<CAudioEffectTrackKey>(),
      new Keyframe<CMessageEventKey>(),  new Keyframe<CMomentEventKey>()};
  for (KeyframeBase* keyframe : keyframes) {
    SCOPED_TRACE(GetTypeTagRecord(keyframe->type_tag()).name);
    EXPECT_TRUE(CastsTo<KeyframeBase>(keyframe));
    EXPECT_TRUE(CastsTo<CSequenceBaseClass>(keyframe));
    // A keyframe holds keys as payloads but is not a key itself, so the two families stay apart in
    // the tag tree.
    EXPECT_EQ(TaggedCast<CTrackKeyBase>(keyframe), nullptr);
  }
  // Index 11 holds Keyframe<CAudioEffectTrackKey>. Keyframes over different key classes get tags
  // of their own, so it is not taken for a real keyframe.
  EXPECT_EQ(TaggedCast<Keyframe<CRealTrackKey>>(keyframes[11]), nullptr);
  // Every keyframe is made with the keyframe prototype.
  EXPECT_EQ(keyframes[0]->GetPrototype(), ValueAsObject(Global("[[SequenceKeyframe]]")));
}

// Each row gives a class's tag, the name its record must carry and the tag of its direct parent. A
// name may occur under several tags, so only the tag identifies a class.
TEST_F(ModelTest, TagsRepeatNamesUnderParentsOfTheirOwn) {
  struct Row {
    uint16_t tag;
    const char* name;
    uint16_t parent;
  } rows[] = {
      {SequenceZTInstance::GetTypeTag(), "Object", QXObjectBase::GetTypeTag()},
      {CSequenceBaseClass::GetTypeTag(), "SequenceInstanceBase", SequenceZTInstance::GetTypeTag()},
      {CAudioEffectTrackKey::GetTypeTag(), "SequenceRealKey", CTrackKeyBase::GetTypeTag()},
      {Keyframe<CAudioEffectTrackKey>::GetTypeTag(), "SequenceRealKey_Keyframe", KeyframeBase::GetTypeTag()},
      {CKeyFrameStore<CColorTrackKey>::GetTypeTag(), "SequenceColourKey_Store", IKeyframeStore::GetTypeTag()},
      {CSequenceClipMask_MaskTrack::GetTypeTag(), "SequenceTrack", CSequenceBaseTrack::GetTypeTag()},
      {CSequenceAudioEffectTrack::GetTypeTag(), "SequenceAudioEffectTrack", CSequenceParameterTrack::GetTypeTag()},
      {CAnimCurveChannel::GetTypeTag(), "AnimationCurveChannel", CSequenceBaseClass::GetTypeTag()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TypeTagRecord& record = GetTypeTagRecord(row.tag);
    EXPECT_STREQ(record.name, row.name);
    // Parents are compared by record address. Comparing names would not do, since a name such as
    // "SequenceTrack" does not single out one record.
    EXPECT_EQ(record.parent, &GetTypeTagRecord(row.parent));
  }
  EXPECT_NE(CAudioEffectTrackKey::GetTypeTag(), CRealTrackKey::GetTypeTag());
  EXPECT_NE(CSequenceClipMask_MaskTrack::GetTypeTag(), CSequenceClipMask_SubjectTrack::GetTypeTag());
}

// Outer and inner are of the same class here, so only the returned pointer shows which of them
// answered the cast.
TEST_F(ModelTest, AWrappedInnerObjectIsCastFirst) {
  auto* outer = new CCurvePoint();
  auto* inner = new CCurvePoint();
  outer->SetInternalValue(MakeObjectValue(inner));
  EXPECT_EQ(TaggedCast<CCurvePoint>(outer), inner);
  // An inner object of another class leaves the outer one to answer.
  auto* channel = new CAnimCurveChannel();
  outer->SetInternalValue(MakeObjectValue(channel));
  EXPECT_EQ(TaggedCast<CCurvePoint>(outer), outer);
  // The same outer object now gives two answers: itself when asked for a curve point, and the
  // wrapped channel when asked for a channel.
  EXPECT_EQ(TaggedCast<CAnimCurveChannel>(outer), channel);
  // A plain object wrapping a model object stands for it.
  QXObjectBase* plain = NewQXObjectBase(&OrdinaryObjectMethods);
  plain->SetInternalValue(MakeObjectValue(inner));
  EXPECT_EQ(TaggedCast<CCurvePoint>(plain), inner);
}

// The two sequences take table indices 0 and 1, which the literal indices further down rely on.
TEST_F(ModelTest, ValueToSequenceResolvesOnlyLiveSequenceReferences) {
  auto* first = static_cast<CSequence*>(CSequence::Create());
  auto* second = static_cast<CSequence*>(CSequence::Create());
  const uint16_t tag = CSequence::GetTypeTag();
  EXPECT_EQ(ValueToSequence(first->reference()), first);
  EXPECT_EQ(ValueToSequence(MakeObjectValue(second->GetScriptWrapper())), second);
  // Two wrappers now lie between the value and the sequence, so resolving has to follow more than
  // one internal value.
  QXObjectBase* wrapper_of_wrapper = NewQXObjectBase(&OrdinaryObjectMethods);
  wrapper_of_wrapper->SetInternalValue(MakeObjectValue(second->GetScriptWrapper()));
  EXPECT_EQ(ValueToSequence(MakeObjectValue(wrapper_of_wrapper)), second);

  // Index 0 is a live sequence at this point, so it is the sprite tag alone that makes this
  // reference fail.
  EXPECT_EQ(ValueToSequence(MakeResourceRefValue(CSpriteZT::GetTypeTag(), 0)), nullptr);
  // With indices 0 and 1 in use, 2 is the first one past the end. The next case is the largest
  // unsigned index, which would read as -1 if it were taken as signed.
  EXPECT_EQ(ValueToSequence(MakeResourceRefValue(tag, 2)), nullptr);
  EXPECT_EQ(ValueToSequence(MakeResourceRefValue(tag, 0xFFFFFFFFu)), nullptr);
  // A bare number is not a reference, even though 0 would be a valid index.
  EXPECT_EQ(ValueToSequence(MakeInt32Value(0)), nullptr);
  EXPECT_EQ(ValueToSequence(MakeObjectValue(nullptr)), nullptr);
  // The handle is made while the first sequence still exists, so that the check after the delete
  // asks about an old wrapper without touching the deleted sequence.
  const ztval handle = MakeObjectValue(first->GetScriptWrapper());
  CSequence::Table().Delete(0);
  EXPECT_EQ(ValueToSequence(MakeResourceRefValue(tag, 0)), nullptr);
  EXPECT_EQ(ValueToSequence(handle), nullptr);
  EXPECT_EQ(ResolveSequenceRef(0), nullptr);
  // Deleting index 0 does not shift the others: the second sequence still answers to index 1.
  EXPECT_EQ(ResolveSequenceRef(1), second);

  FreeAllSequences();
  EXPECT_EQ(CSequence::Table().live_count(), 0);
  // Freeing a table that is already empty must be harmless and leave the count at 0.
  FreeAllSequences();
  EXPECT_EQ(CSequence::Table().live_count(), 0);
}

// Counts its refreshes.
class RefreshProbe : public TaggedInherit<RefreshProbe, CSequenceBaseClass> {
 public:
  static constexpr const char* kTypeName = "RefreshProbe";
  RefreshProbe() : TaggedInherit(nullptr) {}
  // The override only counts and leaves modifiedStamp alone, so the stamps checked in the test
  // come from construction and MarkChanged.
  void RefreshChangeStamp() override { ++refreshes; }
  int refreshes = 0;
};

TEST_F(ModelTest, ObjectsTakeOneStampAndRefreshOncePerCounterValue) {
  // Reading the counter does not advance it; making an object does. The probe therefore gets c
  // itself and leaves the counter at c + 1.
  const int64_t c = GetSequenceChangeStamp();
  auto* probe = new RefreshProbe();
  EXPECT_EQ(probe->modifiedStamp, c);
  EXPECT_EQ(probe->checkedStamp, c);
  EXPECT_EQ(GetSequenceChangeStamp(), c + 1);
  // The comparison is strict: an object stamped c has not changed since c, but has changed since c
  // - 1.
  EXPECT_FALSE(probe->HasChangedSince(c));
  EXPECT_TRUE(probe->HasChangedSince(c - 1));
  EXPECT_EQ(probe->refreshes, 1);  // checked at c, below the counter c + 1
  EXPECT_FALSE(probe->HasChangedSince(c));
  EXPECT_EQ(probe->refreshes, 1);
  // MarkChanged hands out the current counter value, c + 1, and moves the counter on, so the next
  // question finds the probe's check out of date and refreshes a second time.
  EXPECT_EQ(probe->MarkChanged(), c + 1);
  EXPECT_TRUE(probe->HasChangedSince(c));
  EXPECT_EQ(probe->refreshes, 2);

  // The counter is 64-bit: past 2^31 it keeps counting up.
  GetSequenceWorld().change_counter = int64_t{1} << 31;
  // This object is stamped 2147483648. Held in a signed 32-bit value that would turn negative and
  // sort below the probe's small stamp.
  auto* late = new RefreshProbe();
  EXPECT_GT(late->modifiedStamp, probe->modifiedStamp);
  EXPECT_TRUE(late->HasChangedSince(probe->modifiedStamp));
}

TEST_F(ModelTest, KeyframeStampsFollowPayloadsOrTheCurvesTheyName) {
  auto* graphic = new Keyframe<CGraphicTrackKey>();
  auto* graphic_key = new CGraphicTrackKey();
  graphic->AddPayload(graphic_key);
  // The key is newer than the keyframe: the first question takes the key's stamp.
  EXPECT_TRUE(graphic->HasChangedSince(graphic->modifiedStamp));
  // The baseline is read only after the first question has pulled in the key's stamp; read
  // earlier, it would make the next check report a change.
  const int64_t before = graphic->modifiedStamp;
  EXPECT_FALSE(graphic->HasChangedSince(before));
  // Only the key is marked. The keyframe is not told, and finds out when it is next asked.
  graphic_key->MarkChanged();
  EXPECT_TRUE(graphic->HasChangedSince(before));
  // The keyframe copies its key's stamp and does not draw a new one from the counter.
  EXPECT_EQ(graphic->modifiedStamp, graphic_key->modifiedStamp);

  // A real key's own change reaches its keyframe too (a script edited its value).
  auto* real = new Keyframe<CRealTrackKey>();
  auto* real_key = new CRealTrackKey();
  real->AddPayload(real_key);
  // The answer is dropped on purpose: the call is made so that the keyframe takes over its key's
  // stamp before the baseline is read.
  real->HasChangedSince(real->modifiedStamp);
  const int64_t real_before = real->modifiedStamp;
  EXPECT_FALSE(real->HasChangedSince(real_before));
  real_key->MarkChanged();
  EXPECT_TRUE(real->HasChangedSince(real_before));
  EXPECT_EQ(real->modifiedStamp, real_key->modifiedStamp);

  // Following a curve: a change of one of its points reaches the keyframe through channel and curve.
  const int64_t keyed = real->modifiedStamp;
  CAnimCurve* curve = NewAnimCurveResource();
  auto* channel = new CAnimCurveChannel();
  auto* point = new CCurvePoint();
  channel->SetPoints({point});
  // The channel is evaluated once before the point changes, so the later change has to get through
  // a channel that has already been used.
  channel->Evaluate(0.0f);
  curve->SetChannels({channel});
  real_key->curveIndex = curve->index();
  EXPECT_TRUE(real->HasChangedSince(keyed));  // the curve was made after the keyframe
  const int64_t followed = real->modifiedStamp;
  EXPECT_FALSE(real->HasChangedSince(followed));
  point->MarkChanged();
  EXPECT_TRUE(real->HasChangedSince(followed));
  // An index past the table, or of a destroyed curve, is skipped.
  real_key->curveIndex = 99;
  point->MarkChanged();
  // The argument is read before the call refreshes anything, so a point change still reaching the
  // keyframe would raise its stamp above that value and return true.
  EXPECT_FALSE(real->HasChangedSince(real->modifiedStamp));
}

TEST_F(ModelTest, TracksAreFoundByIdUntilTheCollectorDestroysThem) {
  auto* kept = new CSequenceGraphicTrack();
  auto* dropped = new CSequenceAudioEffectTrack();
  // The ids are copied out now because the dropped track can no longer be read once the collector
  // has run.
  const int32_t kept_id = kept->trackId;
  const int32_t dropped_id = dropped->trackId;
  EXPECT_EQ(dropped_id, kept_id + 1);
  auto& ids = GetSequenceWorld().instances.track_ids;
  // Get returns a pointer to the table's entry, or null when the id is absent, hence the assertion
  // before it is dereferenced.
  ASSERT_NE(ids.Get(kept_id), nullptr);
  EXPECT_EQ(*ids.Get(kept_id), kept);
  EXPECT_EQ(*ids.Get(dropped_id), dropped);

  // The kept track holds a keyframe store that holds a keyframe: tracing keeps all three.
  auto* store = new CKeyFrameStore<CGraphicTrackKey>(nullptr);
  auto* keyframe = new Keyframe<CGraphicTrackKey>();
  keyframe->AddPayload(new CGraphicTrackKey());
  store->InsertKeyframe(keyframe);
  kept->keyframeStore = store;
  // Only the track is made a root. The store and the keyframe survive solely because they are
  // reached through it.
  AddGCRoot(kept);
  GCHeap::current()->CollectFull();
  EXPECT_EQ(ids.Get(dropped_id), nullptr);
  ASSERT_NE(ids.Get(kept_id), nullptr);
  EXPECT_EQ(store->GetKeyframeCount(), 1);
  EXPECT_EQ(store->KeyframeAt(0)->channels.size(), 1u);
  RemoveGCRoot(kept);
  GCHeap::current()->CollectFull();
  // The id table does not keep a track alive: with the root gone, the track is collected and its
  // entry disappears.
  EXPECT_EQ(ids.Get(kept_id), nullptr);
}

TEST_F(ModelTest, SubTracksRunFromTheLastAddedAndLinksEndAtTheFarTrackOrBeforeACycle) {
  auto* parent = new CSequenceGroupTrack();
  auto* a = new CSequenceGraphicTrack();
  auto* b = new CSequenceGraphicTrack();
  auto* c = new CSequenceGraphicTrack();
  for (CSequenceBaseTrack* t : {a, b, c}) parent->AddSubTrack(t);
  // Adding null changes nothing, as the walk below still finds just the three tracks.
  parent->AddSubTrack(nullptr);
  std::vector<CSequenceBaseTrack*> walked;
  for (CSequenceBaseTrack* t = parent->subTracks; t != nullptr; t = t->nextSibling) walked.push_back(t);
  EXPECT_EQ(walked, (std::vector<CSequenceBaseTrack*>{c, b, a}));
  // subTracks is the head of the list, the last one added, while firstSubTrack stays at the first
  // one added, which is the list's tail.
  EXPECT_EQ(parent->firstSubTrack, a);
  for (CSequenceBaseTrack* t : walked) EXPECT_EQ(t->parent, parent);

  auto* store_c = new CKeyFrameStore<CGraphicTrackKey>(nullptr);
  store_c->InsertKeyframe(new Keyframe<CGraphicTrackKey>());
  // Track a gets an empty store of its own, so a key count of 1 can only have come from c.
  a->keyframeStore = new CKeyFrameStore<CGraphicTrackKey>(nullptr);
  c->keyframeStore = store_c;
  // A -> B -> C: A plays C's keyframes. An id no live track has ends the walk at the track holding it.
  a->flags = kTrackLinked;
  a->linkedTrackId = b->trackId;
  b->flags = kTrackLinked;
  b->linkedTrackId = c->trackId;
  // GetLinkedTrack takes a single step, whereas GetKeyframeStore and LinkedKeyCount follow the
  // links to the end.
  EXPECT_EQ(a->GetLinkedTrack(), b);
  EXPECT_EQ(a->GetKeyframeStore(), store_c);
  EXPECT_EQ(a->LinkedKeyCount(), 1);
  c->flags = kTrackLinked;
  c->linkedTrackId = 1 << 30;
  EXPECT_EQ(c->EndOfLinks(), c);

  // A cycle ends at the last track before one met again.
  auto* x = new CSequenceGraphicTrack();
  auto* y = new CSequenceGraphicTrack();
  x->flags = y->flags = kTrackLinked;
  x->linkedTrackId = y->trackId;
  y->linkedTrackId = x->trackId;
  // From x the walk reaches y, whose link leads back to x, so it stops at y. Started from y, it
  // stops at x by the same rule.
  EXPECT_EQ(x->EndOfLinks(), y);
  EXPECT_EQ(y->GetKeyframeStore(), x->keyframeStore);

  a->SetVisible(false);
  a->SetEnabled(false);
  // The flags record the negative states, so passing false sets a bit. The link bit set earlier
  // must survive both calls.
  EXPECT_EQ(a->flags, kTrackLinked | kTrackInvisible | kTrackDisabled);
  // Showing the track again clears only the invisible bit; it stays disabled.
  a->SetVisible(true);
  EXPECT_TRUE(a->IsVisible());
  EXPECT_FALSE(a->IsEnabled());
}

}  // namespace
}  // namespace zt

// The sequence resource family: construction, the top-level track chain, the script object and the
// "SEQN" record.
#include "sequences/resources/sequence_resource.h"

#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "script/registry.h"
#include "sequences/model/record_reader.h"
#include "sequences/model/track_reader.h"
#include "sequences/model/tracks.h"
#include "sequences/sequence_world.h"

namespace zt {

namespace {

// Replaces a rooted reference: roots the new object, then unroots the old one.
template <class T>
void Reroot(T*& slot, T* object) {
  // The new object is rooted before the old one loses its root, so it is never held by the slot
  // alone. A null object only releases the slot, and an empty slot has nothing to unroot.
  if (object != nullptr) AddGCRoot(object);
  if (slot != nullptr) RemoveGCRoot(slot);
  slot = object;
}

// Whether the record is the first of its chunk's records the loader reads (the table's first non-zero
// entry); the chunk's link ids count from that record's first track.
bool IsFirstRecordOfChunk(WADFile& wad, int32_t offset) {
  // Zero entries are skipped: with a table of 0, 0, 480, 900 the record at 480 gives true and the
  // one at 900 false. A table of zeros only gives false.
  const WadOffsetTable table = wad.ReadOffsetTable(wad.chunk().payload);
  for (int32_t i = 0; i < table.count(); ++i) {
    if (table[i] != 0) return table[i] == offset;
  }
  return false;
}

// The record at the reader's cursor into the sequence.
void ReadSequenceRecord(RecordReader& r, CSequence* sequence) {
  // Each read moves the cursor, so this order is the record's layout. WriteSequenceRecord writes
  // the same fields in the same order, and a change to one needs the same change in the other.
  r.wad().RegisterResource(r.String("sequence name").text, sequence);
  sequence->loopmode = r.Int("playback mode");
  sequence->playbackSpeed = r.Float("playback speed");
  sequence->playbackSpeedType = static_cast<ImageSpeedType>(r.Int("playback speed type"));
  sequence->length = r.Float("length");
  sequence->xorigin = static_cast<float>(r.Int("x origin"));
  sequence->yorigin = static_cast<float>(r.Int("y origin"));
  sequence->volume = r.Float("volume");
  sequence->width = r.Float("width");
  sequence->height = r.Float("height");
  ReadEventKeyframes(r, sequence->messageEventKeyframeStore, sequence->length);
  const int32_t tracks = r.Count(32, "track count");
  // AddTrack puts each track in front, so the chain runs against the record: records A, B, C leave
  // C -> B -> A, with C in tracks and A in lastTrack.
  for (int32_t i = 0; i < tracks; ++i) sequence->AddTrack(ReadTrackRecord(r));
  sequence->numEventScripts = 0;
  const int32_t pairs = r.Count(8, "event script count");
  for (int32_t i = 0; i < pairs; ++i) {
    const int32_t event = r.Int("event id");
    const int32_t script = r.wad().ResourceIndex(WadChunkId("SCPT"), r.Int("event script id"));
    // A pair whose script is not found is neither counted nor stored, while a pair with event id
    // -1 is counted but not stored. Two pairs with found scripts, one of them for event -1, give
    // numEventScripts 2 and one map entry.
    if (script < 0) continue;
    ++sequence->numEventScripts;
    if (event != -1) sequence->eventScripts.Insert(event, script);
  }
  ReadEventKeyframes(r, sequence->momentKeyframeStore, sequence->length);
  sequence->createdInIDE = true;
}

}  // namespace

// The members start as null pointers, so the Reroot calls in SetDefaults find nothing to unroot
// here.
CSequence::CSequence() { SetDefaults(); }

// Each rooted slot has to be released here, since an object still rooted would outlive the
// sequence that held it.
CSequence::~CSequence() {
  eventScripts.Clear();
  Reroot(lastTrack, static_cast<CSequenceBaseTrack*>(nullptr));
  Reroot(tracks, static_cast<CSequenceBaseTrack*>(nullptr));
  Reroot(momentKeyframeStore, static_cast<CKeyFrameStore<CMomentEventKey>*>(nullptr));
  Reroot(messageEventKeyframeStore, static_cast<CKeyFrameStore<CMessageEventKey>*>(nullptr));
}

// Also fit for a sequence already in use: Reroot lets go of the old stores and chain ends as it
// replaces them.
void CSequence::SetDefaults() {
  scriptName.reset();
  loopmode = kPlayOnce;
  playbackSpeed = 30.0f;
  playbackSpeedType = ImageSpeedType::PerSecond;
  length = 0.0f;
  xorigin = 0.0f;
  yorigin = 0.0f;
  volume = 1.0f;
  width = 0.0f;
  height = 0.0f;
  createdInIDE = false;
  Reroot(messageEventKeyframeStore, new CKeyFrameStore<CMessageEventKey>(GetObjectPrototype()));
  Reroot(momentKeyframeStore, new CKeyFrameStore<CMomentEventKey>(GetObjectPrototype()));
  Reroot(tracks, static_cast<CSequenceBaseTrack*>(nullptr));
  Reroot(lastTrack, static_cast<CSequenceBaseTrack*>(nullptr));
  numEventScripts = 0;
  eventScripts.Clear();
}

void CSequence::SetFront(CSequenceBaseTrack* track) { Reroot(tracks, track); }
void CSequence::SetBack(CSequenceBaseTrack* track) { Reroot(lastTrack, track); }

// Inserts at the front in constant time. lastTrack tells whether the chain is empty, so it changes
// only with the first track.
void CSequence::AddTrack(CSequenceBaseTrack* track) {
  if (track == nullptr) return;
  if (lastTrack != nullptr) {
    // The link must be set before SetFront, which overwrites tracks: afterwards the track would
    // link to itself.
    if (track->nextSibling != tracks) {
      track->nextSibling = tracks;
      StoreReference(track, tracks);
    }
    SetFront(track);
    return;
  }
  SetFront(track);
  SetBack(track);
  // The first track ends the chain, and it may carry a link from an earlier chain, because
  // ClearTracks leaves the links in place.
  track->nextSibling = nullptr;
}

// Both ends must go together: with lastTrack left set, the next AddTrack would take the chain as
// non-empty.
void CSequence::ClearTracks() {
  SetFront(nullptr);
  SetBack(nullptr);
}

QXObjectBase* CSequence::MakeScriptWrapper() {
  QXObjectBase* wrapper = ZTResource::MakeScriptWrapper();
  if (QXObjectBase* prototype = GetSequenceWorld().prototypes.sequence) wrapper->SetPrototype(prototype);
  for (const char* event : {"event_create", "event_destroy", "event_clean_up", "event_step", "event_step_begin",
                            "event_step_end", "event_async_system", "event_broadcast_message"}) {
    wrapper->SetOwnValue(InternName(event), MakeInt32Value(-1));
  }
  return wrapper;
}

bool CSequence::LoadFromWAD(WADFile& wad, int32_t offset, ZTResource* resource) {
  if (offset == 0) return false;
  SequenceWorld& world = GetSequenceWorld();
  // The base is taken before this record's tracks are read and then kept for the rest of the
  // chunk. If next_track_id is 40 here, later records also count from 40, whatever next_track_id
  // has become by then.
  if (IsFirstRecordOfChunk(wad, offset)) world.chunk_first_track_id = world.next_track_id;
  RecordReader reader(wad, offset, world.chunk_first_track_id);
  ReadSequenceRecord(reader, static_cast<CSequence*>(resource));
  return true;
}

bool CSequence::LoadFromEmbeddedRecord(WADFile& wad, int32_t offset, CSequence* sequence) {
  if (offset == 0) return false;
  // The current id goes straight to the reader and chunk_first_track_id stays as it is, so an
  // embedded read does not disturb the chunk's base.
  RecordReader reader(wad, offset, GetSequenceWorld().next_track_id);
  ReadSequenceRecord(reader, sequence);
  return true;
}

CSequence* ValueToSequence(ztval v) { return ValueToResourceOf<CSequence>(v); }

// The sign is tested before the cast, which would turn -1 into 4294967295. Timelines share the
// table, so the result may be one.
CSequence* ResolveSequenceRef(int32_t index) {
  return index < 0 ? nullptr : static_cast<CSequence*>(CSequence::Table().Get(static_cast<uint32_t>(index)));
}

CSequence* NewSequenceResource() { return static_cast<CSequence*>(CSequence::Create()); }

void FreeAllSequences() {
  if (ResourceHandleTable* table = FindResourceTable(CSequence::TableTag())) table->DestroyAll();
}

}  // namespace zt

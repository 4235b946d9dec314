// The sequence resource: its settings, its tree of tracks and its message-event and moment stores, with its
// table (shared with timelines) and the values that designate one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/resource.h"
#include "core/hash_map.h"
#include "sequences/model/keyframes.h"
#include "sprites/image_speed_type.h"

namespace zt {

class CSequenceBaseTrack;
class WADFile;

class CSequence : public ZTResourceImpl<CSequence> {
 public:
  static constexpr const char* kTypeName = "ZTSequence";
  static constexpr int32_t kAssetType = kAssetSequence;

  CSequence();
  // Unroots the track chain's ends and both stores.
  ~CSequence() override;

  // A new script object with the "[[ZTSequence]]" prototype and the event functions' properties, each -1.
  QXObjectBase* MakeScriptWrapper() override;

  // The values of a new sequence: new empty stores, no tracks, playback speed 30 per second, volume 1.
  void SetDefaults();
  // Makes the track the front of the top-level chain; null does nothing. The first track added stays the
  // back; the sequence roots both ends.
  void AddTrack(CSequenceBaseTrack* track);
  // Empties the top-level chain: both ends cleared and unrooted; the tracks keep their links.
  void ClearTracks();

  // The record loader of "SEQN" (and of the sequences sprite records embed): false, reading nothing, for an
  // offset of 0. Damage raises the archive's script error.
  static bool LoadFromWAD(WADFile& wad, int32_t offset, ZTResource* resource);
  // The same for the record a sprite record embeds: its link ids count from its own first track.
  static bool LoadFromEmbeddedRecord(WADFile& wad, int32_t offset, CSequence* sequence);

  std::optional<std::string> scriptName;  // set only by the script property; none when made
  int32_t loopmode = 0;                   // kPlayOnce, kPlayLoop or kPlayPingPong
  float playbackSpeed = 30.0f;
  ImageSpeedType playbackSpeedType = ImageSpeedType::PerSecond;
  float length = 0.0f;  // frames
  float xorigin = 0.0f;
  float yorigin = 0.0f;
  float volume = 1.0f;
  float width = 0.0f;
  float height = 0.0f;
  bool createdInIDE = false;
  CKeyFrameStore<CMessageEventKey>* messageEventKeyframeStore = nullptr;  // rooted
  CKeyFrameStore<CMomentEventKey>* momentKeyframeStore = nullptr;         // rooted
  CSequenceBaseTrack* tracks = nullptr;     // front: the track added last; rooted
  CSequenceBaseTrack* lastTrack = nullptr;  // back: the track added first; rooted
  int32_t numEventScripts = 0;
  CHashMap<int32_t, int32_t> eventScripts;  // event id -> script index

 private:
  void SetFront(CSequenceBaseTrack* track);
  void SetBack(CSequenceBaseTrack* track);
};

// The sequence (or timeline) a value designates through its resource reference, or null.
CSequence* ValueToSequence(ztval v);
// SequenceTable: the sequence at an index, or null.
CSequence* ResolveSequenceRef(int32_t index);
// Appends a new sequence with its defaults to the table.
CSequence* NewSequenceResource();
// Deletes every sequence and timeline: handles detached, table emptied.
void FreeAllSequences();

}  // namespace zt

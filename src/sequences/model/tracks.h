// Tracks, evaluation nodes and running sequence instances as classes of the model: their tags, links and
// tracing. Their payloads, evaluation and playback join them with the code that uses them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sequences/model/keyframes.h"
#include "sequences/model/sequence_object.h"

namespace zt {

class AudioBusStruct;
class AudioEffectStruct;

// Track kinds (seqtracktype_*). 12 (empty), 15 (message) and 16 (moment) have no track class.
inline constexpr int32_t kTrackGraphic = 1;
inline constexpr int32_t kTrackAudio = 2;
inline constexpr int32_t kTrackReal = 3;
inline constexpr int32_t kTrackColour = 4;
inline constexpr int32_t kTrackBool = 5;
inline constexpr int32_t kTrackString = 6;
inline constexpr int32_t kTrackSequence = 7;
inline constexpr int32_t kTrackClipMask = 8;
inline constexpr int32_t kTrackClipMaskMask = 9;
inline constexpr int32_t kTrackClipMaskSubject = 10;
inline constexpr int32_t kTrackGroup = 11;
inline constexpr int32_t kTrackSpriteFrames = 13;
inline constexpr int32_t kTrackInstance = 14;
inline constexpr int32_t kTrackText = 17;
inline constexpr int32_t kTrackParticleSystem = 18;
inline constexpr int32_t kTrackAudioEffect = 19;

// Track flags.
inline constexpr uint8_t kTrackLinked = 0x1;     // linkedTrackId names the track whose keyframes this one plays
inline constexpr uint8_t kTrackInvisible = 0x2;
inline constexpr uint8_t kTrackDisabled = 0x4;

// Every track takes the next track id and is found by it through the runtime's TrackIdMap while it lives;
// links between tracks are kept as ids and cached once resolved.
class CSequenceBaseTrack : public TaggedInherit<CSequenceBaseTrack, CSequenceBaseClass> {
 public:
  static constexpr const char* kTypeName = "SequenceTrack";
  explicit CSequenceBaseTrack(QXObjectBase* prototype);
  // Leaves TrackIdMap. The collector destroys objects on the main thread, the map's only user.
  ~CSequenceBaseTrack() override;

  void Trace(GCHeap& heap) override;

  // Makes the track the front of this track's sub-track list; null does nothing.
  void AddSubTrack(CSequenceBaseTrack* track);
  // One step of link resolution: the cached link, else the live track linkedTrackId names while the linked
  // flag is set (then cached), else null.
  CSequenceBaseTrack* GetLinkedTrack();
  // The track at the end of the chain of links; a walk that meets a track twice stops before it.
  CSequenceBaseTrack* EndOfLinks();
  // The store of the track at the end of the chain of links: a linked track plays the keyframes of another.
  IKeyframeStore* GetKeyframeStore() { return EndOfLinks()->keyframeStore; }
  // The number of keyframes in that store (0 without one).
  int32_t LinkedKeyCount();
  // Takes the kind's type code and the track's own store (null for the kinds without keyframes).
  void SetKind(int32_t type_code, IKeyframeStore* store);

  bool IsVisible() const { return (flags & kTrackInvisible) == 0; }
  bool IsEnabled() const { return (flags & kTrackDisabled) == 0; }
  void SetVisible(bool visible);
  void SetEnabled(bool enabled);

  int32_t trackId;
  int32_t type = 0;  // seqtracktype_* code
  std::string name;
  int32_t subType = 0;  // parameter kind
  int32_t traits = 0;
  bool isCreationTrack = false;  // a parameter track applied once per node
  uint8_t flags = 0;
  int32_t linkedTrackId = -1;
  std::vector<int32_t> ownedCurves;  // AnimCurveTable indices of the curves the track owns

  CSequenceBaseTrack* parent = nullptr;
  CSequenceBaseTrack* subTracks = nullptr;      // front: the sub-track added last
  CSequenceBaseTrack* firstSubTrack = nullptr;  // back: the sub-track added first
  CSequenceBaseTrack* linkedTrack = nullptr;    // cached resolution of linkedTrackId
  CSequenceBaseTrack* nextSibling = nullptr;    // the sibling added just before this one
  IKeyframeStore* keyframeStore = nullptr;      // this track's own keyframes
};

// Track classes that repeat the base's tag name, each under a tag of its own.
template <class Track, class Base = CSequenceBaseTrack>
class TrackClass : public TaggedInherit<Track, Base> {
 public:
  explicit TrackClass(QXObjectBase* prototype) : TaggedInherit<Track, Base>(prototype) {}
};

class CSequenceGraphicTrack : public TrackClass<CSequenceGraphicTrack> {
 public:
  using KeyType = CGraphicTrackKey;
  CSequenceGraphicTrack();
};
class CSequenceInstanceTrack : public TrackClass<CSequenceInstanceTrack> {
 public:
  using KeyType = CInstanceTrackKey;
  CSequenceInstanceTrack();
};
class CSequenceSequenceTrack : public TrackClass<CSequenceSequenceTrack> {
 public:
  using KeyType = CSequenceTrackKey;
  CSequenceSequenceTrack();
};
class CSequenceAudioTrack : public TrackClass<CSequenceAudioTrack> {
 public:
  using KeyType = CAudioTrackKey;
  CSequenceAudioTrack();

  void Trace(GCHeap& heap) override;
  // The bus behind `bus`, or null when the track has none yet.
  AudioBusStruct* GetBus() const;
  // Puts the effect into the highest empty slot of the track's bus (made on first need); raises an Error when
  // all eight are taken.
  void PushEffect(AudioEffectStruct* effect);
  // Gives the effects of the audio-effect sub-tracks (last added first) slots 7, 6, ... of the bus and empties
  // the slots below them.
  void AssignEffectsToBus();

  // The bus, made on first need (null while audio is not initialised).
  AudioBusStruct* GetOrCreateBus();

  QXObjectBase* bus = nullptr;  // the script object of the bus the effect sub-tracks feed; made on first need
};
class CSequenceParticleTrack : public TrackClass<CSequenceParticleTrack> {
 public:
  using KeyType = CParticleTrackKey;
  CSequenceParticleTrack();
};
class CSequenceTextTrack : public TrackClass<CSequenceTextTrack> {
 public:
  using KeyType = CTextTrackKey;
  CSequenceTextTrack();
};
class CSequenceSpriteFramesTrack : public TrackClass<CSequenceSpriteFramesTrack> {
 public:
  using KeyType = CSpriteFramesTrackKey;
  CSequenceSpriteFramesTrack();
};
class CSequenceGroupTrack : public TrackClass<CSequenceGroupTrack> {
 public:
  CSequenceGroupTrack();
};
class CSequenceClipMask_MaskTrack : public TrackClass<CSequenceClipMask_MaskTrack> {
 public:
  CSequenceClipMask_MaskTrack();
};
class CSequenceClipMask_SubjectTrack : public TrackClass<CSequenceClipMask_SubjectTrack> {
 public:
  CSequenceClipMask_SubjectTrack();
};

class CSequenceClipMaskTrack : public TaggedInherit<CSequenceClipMaskTrack, CSequenceBaseTrack> {
 public:
  static constexpr const char* kTypeName = "SequenceClipMaskTrack";
  CSequenceClipMaskTrack();
  void Trace(GCHeap& heap) override;

  CSequenceClipMask_MaskTrack* mask = nullptr;
  CSequenceClipMask_SubjectTrack* subject = nullptr;
};

class CSequenceBoolTrack : public TaggedInherit<CSequenceBoolTrack, CSequenceBaseTrack> {
 public:
  static constexpr const char* kTypeName = "SequenceBoolTrack";
  using KeyType = CBoolTrackKey;
  CSequenceBoolTrack();
};

class CSequenceStringTrack : public TaggedInherit<CSequenceStringTrack, CSequenceBaseTrack> {
 public:
  static constexpr const char* kTypeName = "SequenceStringTrack";
  using KeyType = CStringTrackKey;
  CSequenceStringTrack();
};

// Abstract: only its three kinds are built.
class CSequenceParameterTrack : public TaggedInherit<CSequenceParameterTrack, CSequenceBaseTrack> {
 public:
  static constexpr const char* kTypeName = "SequenceParameterTrack";

  // One channel's samples in time order, built from the keyframes; `filled` is set by the first append and
  // never cleared, so that a rebuild knows which channels were in use.
  struct Sample {
    float time;
    float value;
  };
  struct ChannelTable {
    std::vector<Sample> pairs;
    bool filled = false;
  };

  // The channel's value at a position of a sequence of the given length, from its table (rebuilt first when
  // the keys changed); false when out is null or the table is empty.
  virtual bool EvaluateChannel(int32_t channel, float position, float length, float* out);
  // False when the track is disabled or has no keys; else the value of the channel (a float), or for colour
  // tracks the packed colour (a uint32_t), written to out.
  virtual bool EvaluateIfEnabled(int32_t channel, float position, float length, void* out) = 0;
  // Refills one channel's table from the keys of the store the track plays.
  virtual void RebuildChannel(int32_t channel, float length) = 0;
  virtual bool KeysChangedSince(int64_t stamp);
  virtual int64_t KeysStamp();

  // A channel's table, growing the list of tables to hold it.
  ChannelTable& TableAt(int32_t channel);
  // Appends one sample to a channel's table and marks it filled.
  void AppendSample(int32_t channel, float time, float value);

  int32_t interpolation = 0;  // 0 holds each sample until the next, 1 is linear between samples
  std::vector<ChannelTable> channelTables;

 protected:
  explicit CSequenceParameterTrack(QXObjectBase* prototype) : TaggedInherit(prototype) {}
  // Rebuilds the tables when the channel's table is empty or the keys changed since the last rebuild (asked
  // once per counter value): those of the channels up to this one, and beyond it those once filled;
  // `every_table` rebuilds all of them.
  void RefreshTables(int32_t channel, float length, bool every_table);
  // The index of the last sample of a channel's table at or before the position; -1 before the first.
  int32_t LastSampleAtOrBefore(int32_t channel, float position) const;
  // The value of a channel's table at a position (hold or linear); false for an empty table.
  bool LookUp(int32_t channel, float position, float* out) const;
};

class CSequenceRealTrack : public TaggedInherit<CSequenceRealTrack, CSequenceParameterTrack> {
 public:
  static constexpr const char* kTypeName = "SequenceRealTrack";
  using KeyType = CRealTrackKey;
  CSequenceRealTrack();

  bool EvaluateIfEnabled(int32_t channel, float position, float length, void* out) override;
  void RebuildChannel(int32_t channel, float length) override;
  // The integral of the channel's function over [from, to], at least 0; false when out is null, the track is
  // disabled or keyless, or the channel's table is missing or empty.
  bool IntegrateChannel(int32_t channel, float from, float to, float* out);
};

class CSequenceColorTrack : public TaggedInherit<CSequenceColorTrack, CSequenceParameterTrack> {
 public:
  static constexpr const char* kTypeName = "SequenceColorTrack";
  using KeyType = CColorTrackKey;
  CSequenceColorTrack();

  bool EvaluateIfEnabled(int32_t channel, float position, float length, void* out) override;
  void RebuildChannel(int32_t channel, float length) override;
};

class CSequenceAudioEffectTrack : public TaggedInherit<CSequenceAudioEffectTrack, CSequenceParameterTrack> {
 public:
  static constexpr const char* kTypeName = "SequenceAudioEffectTrack";
  using KeyType = CAudioEffectTrackKey;
  CSequenceAudioEffectTrack();

  void Trace(GCHeap& heap) override;
  // Before the first sample the parameter's default value; linear segments start from it.
  bool EvaluateChannel(int32_t channel, float position, float length, float* out) override;
  bool EvaluateIfEnabled(int32_t channel, float position, float length, void* out) override;
  void RebuildChannel(int32_t channel, float length) override;
  // `effect`, else a new effect of the track's kind, pushed onto the parent audio track's bus.
  AudioEffectStruct* GetOrCreateEffect();

  QXObjectBase* effect = nullptr;  // the script object of the effect the track drives; made on first use
};

// A node of the tree one evaluation of a sequence instance builds: what one track evaluates to at the head
// (transform, colours, audio values, the asset it shows). The tree mirrors the track tree and is reused every
// step; scripts may read and override a node between steps.
class TrackEvalNode : public TaggedInherit<TrackEvalNode, CSequenceBaseClass> {
 public:
  static constexpr const char* kTypeName = "SequenceEvalNode";
  // The eval-node prototype and the defaults below.
  TrackEvalNode();
  explicit TrackEvalNode(QXObjectBase* prototype) : TaggedInherit(prototype) {}
  void Trace(GCHeap& heap) override;

  // Writes the parameter values of the track's parameter sub-tracks at the head. parent_mask holds the kinds
  // a creation track may still apply (bit k for kind k).
  void ParameterPass(CSequenceBaseTrack* track, float head, float length, uint64_t parent_mask);

  CSequenceBaseTrack* track = nullptr;
  TrackEvalNode* next = nullptr;  // nextSibling
  TrackEvalNode* parent = nullptr;
  TrackEvalNode* firstChild = nullptr;
  float matrix[16] = {};
  float lastHeadPosition = -1.0f;
  uint8_t frameValueFlags = 0;  // 0x4 imagespeed written, 0x8 imageindex written
  // Bit k for parameter kind k: 64 bits, so that the audio kinds above 31 have bits of their own.
  uint64_t creationMask = 0;
  uint64_t setMask = 0;
  float posx = 0, posy = 0;
  float rotation = 0;
  float scalex = 1, scaley = 1;
  float colormultiply[4] = {1, 1, 1, 1};
  float coloradd[4] = {0, 0, 0, 0};
  float xorigin = 0, yorigin = 0;
  float gain = 1, pitch = 1;
  float falloffRef = 100, falloffMax = 10000, falloffFactor = 1;
  float imageindex = 0, imagespeed = 1;
  float imageSpeedTime = 0;
  int32_t assetValue = 0;
  int32_t assetValue2 = -1;
  float characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
};

}  // namespace zt

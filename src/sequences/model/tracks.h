// Tracks, evaluation nodes and running sequence instances as classes of the model: their tags, links and
// tracing. Their payloads, evaluation and playback join them with the code that uses them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sequences/model/keyframes.h"
#include "sequences/model/sequence_object.h"

namespace zt {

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

  int32_t interpolation = 0;  // 0 holds each sample until the next, 1 is linear between samples

 protected:
  explicit CSequenceParameterTrack(QXObjectBase* prototype) : TaggedInherit(prototype) {}
};

class CSequenceRealTrack : public TaggedInherit<CSequenceRealTrack, CSequenceParameterTrack> {
 public:
  static constexpr const char* kTypeName = "SequenceRealTrack";
  using KeyType = CRealTrackKey;
  CSequenceRealTrack();
};

class CSequenceColorTrack : public TaggedInherit<CSequenceColorTrack, CSequenceParameterTrack> {
 public:
  static constexpr const char* kTypeName = "SequenceColorTrack";
  using KeyType = CColorTrackKey;
  CSequenceColorTrack();
};

class CSequenceAudioEffectTrack : public TaggedInherit<CSequenceAudioEffectTrack, CSequenceParameterTrack> {
 public:
  static constexpr const char* kTypeName = "SequenceAudioEffectTrack";
  using KeyType = CAudioEffectTrackKey;
  CSequenceAudioEffectTrack();
};

// A node of the tree one evaluation of a sequence instance builds.
class TrackEvalNode : public TaggedInherit<TrackEvalNode, CSequenceBaseClass> {
 public:
  static constexpr const char* kTypeName = "SequenceEvalNode";
  explicit TrackEvalNode(QXObjectBase* prototype) : TaggedInherit(prototype) {}
  void Trace(GCHeap& heap) override;

  CSequenceBaseTrack* track = nullptr;
  TrackEvalNode* next = nullptr;
  TrackEvalNode* parent = nullptr;
  TrackEvalNode* firstChild = nullptr;
};

// A running sequence: the play head over one sequence and the nodes of its last evaluation.
class CSequenceInstance : public TaggedInherit<CSequenceInstance, CSequenceBaseClass> {
 public:
  static constexpr const char* kTypeName = "SequenceInstance";
  explicit CSequenceInstance(QXObjectBase* prototype) : TaggedInherit(prototype) {}
  void Trace(GCHeap& heap) override;

  TrackEvalNode* rootNode = nullptr;
};

}  // namespace zt

// The sequence_* builtins: making, finding and deleting sequences, free-standing keyframes, payloads and
// tracks for scripts to assemble, the objects a sequence creates, and the overrides of a running instance.
#include <cmath>
#include <vector>

#include "archive/error_texts.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/script_errors.h"
#include "objects/object_resource.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/resources/timeline.h"
#include "sequences/runtime/sequence_element_reads.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/script/sequence_script.h"

namespace zt {

// Conversion runs before the builtin's body, so an error it raises comes ahead of the builtin's
// own checks. The result is only an index; each builtin decides whether it must still resolve.
SequenceRef ArgTo<SequenceRef>::Convert(ztval v) { return {ValueToSequenceIndex(v)}; }
TargetArg ArgTo<TargetArg>::Convert(ztval v) { return {ValueToObjectOrInstanceRef(v)}; }

namespace {

// Calls make.template operator()<Key>() with the key class of a type code that has keyframes; false for
// the codes without (clip masks, group, empty) and those outside 1 to 19.
template <class Make>
bool WithKeyClass(int32_t type, Make&& make) {
  // The callback runs at most once, and false means it did not run, so a caller's result variable
  // is then untouched. The template keyword is required because the type of make depends on a
  // template parameter.
  switch (type) {
    case kTrackGraphic: make.template operator()<CGraphicTrackKey>(); return true;
    case kTrackAudio: make.template operator()<CAudioTrackKey>(); return true;
    case kTrackReal: make.template operator()<CRealTrackKey>(); return true;
    case kTrackColour: make.template operator()<CColorTrackKey>(); return true;
    case kTrackBool: make.template operator()<CBoolTrackKey>(); return true;
    case kTrackString: make.template operator()<CStringTrackKey>(); return true;
    case kTrackSequence: make.template operator()<CSequenceTrackKey>(); return true;
    case kTrackSpriteFrames: make.template operator()<CSpriteFramesTrackKey>(); return true;
    case kTrackInstance: make.template operator()<CInstanceTrackKey>(); return true;
    case 15: make.template operator()<CMessageEventKey>(); return true;
    case 16: make.template operator()<CMomentEventKey>(); return true;
    case kTrackText: make.template operator()<CTextTrackKey>(); return true;
    case kTrackParticleSystem: make.template operator()<CParticleTrackKey>(); return true;
    case kTrackAudioEffect: make.template operator()<CAudioEffectTrackKey>(); return true;
    default: return false;
  }
}

// The accepted codes differ from those of WithKeyClass: clip masks and groups have tracks but no
// keys, while 15, 16 and particle systems have keys but no track here. Null leaves the error text
// to the caller.
CSequenceBaseTrack* NewTrackOfType(int32_t type) {
  switch (type) {
    case kTrackGraphic: return new CSequenceGraphicTrack();
    case kTrackAudio: return new CSequenceAudioTrack();
    case kTrackReal: return new CSequenceRealTrack();
    case kTrackColour: return new CSequenceColorTrack();
    case kTrackBool: return new CSequenceBoolTrack();
    case kTrackString: return new CSequenceStringTrack();
    case kTrackSequence: return new CSequenceSequenceTrack();
    case kTrackClipMask: return new CSequenceClipMaskTrack();
    case kTrackClipMaskMask: return new CSequenceClipMask_MaskTrack();
    case kTrackClipMaskSubject: return new CSequenceClipMask_SubjectTrack();
    case kTrackGroup: return new CSequenceGroupTrack();
    case kTrackSpriteFrames: return new CSequenceSpriteFramesTrack();
    case kTrackInstance: return new CSequenceInstanceTrack();
    case kTrackText: return new CSequenceTextTrack();
    case kTrackAudioEffect: return new CSequenceAudioEffectTrack();
    default: return nullptr;
  }
}

// sequence_exists' own reading of a number: truncated toward zero, and NaN or a value outside the 32-bit
// range as -2147483648, which names nothing.
int32_t TruncatedIndex(double d) {
  // The test is negated so that NaN, which fails both comparisons, is caught too, and it comes
  // first because casting an out-of-range double is undefined. The bounds allow for truncation:
  // 2147483647.9 passes and becomes 2147483647.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(std::trunc(d));
}

}  // namespace

ztval sequence_create() { return GetSequenceAssetValue(NewSequenceResource()->index()); }

void sequence_destroy(SequenceRef sequence) {
  const CSequence* found = ResolveSequenceRef(sequence.index);
  // This must come before the next check, which reads through the pointer.
  if (found == nullptr) RaiseError("sequence_destroy() - specified sequence not valid");
  if (found->createdInIDE) RaiseError("sequence_destroy() - can't delete a sequence created in the IDE");
  // Detaches the handle and leaves the slot empty: indexes are never reused.
  CSequence::Table().Delete(static_cast<uint32_t>(sequence.index));
}

ztval sequence_get(SequenceRef sequence) {
  // Only -1 is answered here; other indexes go straight to the handle without being resolved.
  return sequence.index == -1 ? MakeInt32Value(-1) : GetSequenceAssetValue(sequence.index);
}

// Never raises: anything that designates no sequence is false.
bool sequence_exists(ztval sequence) {
  // The raw value is taken instead of a SequenceRef, whose conversion could raise before this body
  // runs.
  int32_t index = -1;
  if (ValueAsObject(sequence) != nullptr) {
    const CSequence* found = ValueToSequence(sequence);
    index = found != nullptr ? found->index() : -1;
  } else if (Is(sequence, ValueKind::Int32) || IsNumberValue(sequence)) {
    // An Int32 is used as it is, other numbers are truncated: 3.7 asks about sequence 3 and -0.5
    // about sequence 0.
    index = Is(sequence, ValueKind::Int32) ? AsInt32(sequence) : TruncatedIndex(RealOf(sequence));
    if (index < -1) return false;
    // The notice depends on the number alone, so it is logged even when no sequence has that
    // index.
    if (index >= 0) LogDeprecated(kNumericAssetId);
  } else {
    return false;
  }
  return ResolveSequenceRef(index) != nullptr;
}

QXObjectBase* sequence_keyframe_new(int32_t type) {
  QXObjectBase* made = nullptr;
  // The lambda has a template parameter but no ordinary one, so the key class is passed explicitly
  // by WithKeyClass. It hands the new object back through the captured pointer, and an unsupported
  // type allocates nothing.
  const auto make = [&]<class Key>() { made = new Keyframe<Key>(); };
  if (!WithKeyClass(type, make)) RaiseError("Unsupported keyframe type");
  return made;
}

QXObjectBase* sequence_keyframedata_new(int32_t type) {
  QXObjectBase* made = nullptr;
  // Makes the bare payload, where sequence_keyframe_new makes the Keyframe around that payload
  // class; both accept the same type codes.
  const auto make = [&]<class Key>() { made = new Key(); };
  if (!WithKeyClass(type, make)) RaiseError("Unsupported keyframe type");
  return made;
}

QXObjectBase* sequence_track_new(int32_t type) {
  CSequenceBaseTrack* made = NewTrackOfType(type);
  if (made == nullptr) RaiseError("Unsupported track type");
  return made;
}

ztval sequence_get_objects(SequenceRef sequence) {
  std::vector<int32_t> objects;
  CollectObjects(ResolveSequenceRef(sequence.index), &objects);
  std::vector<ztval> handles;
  handles.reserve(objects.size());
  // The script gets object handles, not raw indexes, in the order they were collected; a sequence
  // that creates no objects gives an empty array.
  for (const int32_t object : objects) handles.push_back(GetObjectAssetValue(object));
  return NewZTLArrayFromVector(handles)->ToValue();
}

void sequence_instance_override_object(QXObjectBase* sequence_inst, ObjectIndexArg object_id,
                                       TargetArg instance_or_object_id) {
  // The cast gives null for an object of another class, so passing a sequence instead of its
  // running instance ends in the error below.
  auto* instance = TaggedCast<CSequenceInstance>(sequence_inst);
  if (instance == nullptr) {
    RaiseError("sequence_instance_override_object() - specified sequence instance is not valid");
  }
  const ObjectOrInstanceRef& target = instance_or_object_id.ref;
  // What is replaced is always named by object index, hence the fixed kind 0; the replacement
  // keeps the kind its conversion found, so it may be an object or one particular instance.
  instance->OverrideObject(WalkRef{.kind = 0, .value = object_id.index},
                           WalkRef{.kind = target.kind, .value = target.value});
}

// Asks by sequence, not by instance: true when the target room plays the given one.
bool sequence_instance_exists(SequenceRef sequence_ref) { return TargetRoomPlaysSequence(sequence_ref.index); }

}  // namespace zt

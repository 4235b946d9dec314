// Track ids and the tracing of tracks, nodes and instances.
#include "sequences/model/tracks.h"

#include "core/runtime.h"
#include "sequences/sequence_world.h"

namespace zt {

CSequenceBaseTrack::CSequenceBaseTrack(QXObjectBase* prototype) : TaggedInherit(prototype) {
  SequenceWorld& world = GetSequenceWorld();
  trackId = world.next_track_id++;
  world.instances.track_ids.Insert(trackId, this);
}

CSequenceBaseTrack::~CSequenceBaseTrack() {
  // A runtime's teardown destroys its heap before its worlds, so the map is still there then.
  if (!HasRuntime()) return;
  if (SequenceWorld* world = GetRuntime().Find<SequenceWorld>()) world->instances.track_ids.Remove(trackId);
}

void CSequenceBaseTrack::Trace(GCHeap& heap) {
  QXObjectBase::Trace(heap);
  MarkIfSet(heap, parent);
  MarkIfSet(heap, subTracks);
  MarkIfSet(heap, firstSubTrack);
  MarkIfSet(heap, linkedTrack);
  MarkIfSet(heap, next);
  MarkIfSet(heap, keyframeStore);
}

void CSequenceClipMaskTrack::Trace(GCHeap& heap) {
  CSequenceBaseTrack::Trace(heap);
  MarkIfSet(heap, mask);
  MarkIfSet(heap, subject);
}

void TrackEvalNode::Trace(GCHeap& heap) {
  QXObjectBase::Trace(heap);
  MarkIfSet(heap, track);
  MarkIfSet(heap, next);
  MarkIfSet(heap, parent);
  MarkIfSet(heap, firstChild);
}

void CSequenceInstance::Trace(GCHeap& heap) {
  QXObjectBase::Trace(heap);
  MarkIfSet(heap, rootNode);
}

}  // namespace zt

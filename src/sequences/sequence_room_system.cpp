// The sequence system in rooms' sequences slot: rooms' own sequence layers, the instance timeline step and
// its moments, and the sprite-frames lookups of sprites whose frames a sequence times.
#include <memory>

#include "rooms/room_system.h"
#include "sequences/resources/sequence_chunks.h"
#include "sequences/runtime/timelines.h"

namespace zt {

namespace {

class SequenceRoomSystem : public RoomSequenceSystem {
 public:
  void InstanceTimelineStep(CRoomZT*) override { StepTimelines(); }
  bool TimelineMoment(int32_t timeline_index, int32_t moment_index, ztval* script, double* time) override {
    return zt::TimelineMoment(timeline_index, moment_index, script, time);
  }
  int32_t SpriteFramesTrackKind(int32_t sequence_id) override { return FrontTrackKind(sequence_id); }
  bool IsSequenceTrack(int32_t sequence_id) override { return FrontTrackIsSpriteFrames(sequence_id); }
  int32_t SpriteFramesKeyCount(int32_t sequence_id) override { return FrontTrackKeyCount(sequence_id); }
  bool SpriteFramesKeyAt(int32_t sequence_id, int32_t frame, SpriteFramesTrackKey* out) override {
    return FrontTrackKeyAt(sequence_id, frame, &out->start, &out->length);
  }
};

}  // namespace

void InstallSequenceRoomSystem() {
  InstallRoomSystem(RoomSystemId::Sequences, std::make_unique<SequenceRoomSystem>());
}

}  // namespace zt

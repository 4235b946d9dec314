// The sequence system in rooms' sequences slot: the room's sequence layers in phase 1, and what rooms' text
// elements and layer sprites ask of sequences. Also what UI layers ask of them.
#include <memory>

#include "rooms/room_system.h"
#include "sequences/resources/sequence_chunks.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/sequence_drawing.h"
#include "sequences/runtime/sequence_layers.h"
#include "sequences/runtime/timelines.h"
#include "sequences/sequences.h"

namespace zt {

namespace {

class SequenceRoomSystem : public RoomSystem {
 public:
  void Step(CRoomZT* room) override { UpdateSequenceLayers(room); }

  // A text element's text: its font's own effects, its frame, unclipped unless it wraps beyond the frame.
  void DrawSequenceText(const char* text, const TextElementFrame& frame) override {
    zt::DrawSequenceText(text, SequenceTextStyle{.font = frame.font_index,
                                                 .colour = frame.colour & 0xFFFFFF,
                                                 .alpha = frame.alpha,
                                                 .frame_width = frame.frame_width,
                                                 .frame_height = frame.frame_height,
                                                 .alignment = (frame.halign & 0xFF) | ((frame.valign & 0xFF) << 8),
                                                 .wrap = frame.wrap,
                                                 .wrap_mode = frame.wrap_mode,
                                                 .char_spacing = frame.char_spacing,
                                                 .line_spacing = frame.line_spacing,
                                                 .paragraph_spacing = frame.paragraph_spacing});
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

bool GetSequenceSize(int32_t index, float* width, float* height) {
  const CSequence* sequence = ResolveSequenceRef(index);
  if (sequence == nullptr) return false;
  *width = sequence->width;
  *height = sequence->height;
  return true;
}

void SetInstanceTimelinePosition(CInstance* instance, float position) {
  GetOrMakeTimelineState(instance).timeline_position = position;
}

}  // namespace zt

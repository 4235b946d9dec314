// The sequence system's set-up: its archive readers and what hangs on them, the timelines' instance
// teardown, and its part in rooms (the room's sequence layers in the sequences slot, the element kind, and
// the two calls rooms make of sequences: the text elements' drawing and the sprite-frames index of layer
// sprites). Also what UI layers ask of sequences.
#include <memory>

#include "rooms/layer.h"
#include "rooms/room_system.h"
#include "rooms/text_element.h"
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
};

// A text element's text: its font's own effects, its frame, unclipped unless it wraps beyond the frame.
void DrawElementText(const char* text, const TextElementFrame& frame) {
  DrawSequenceText(text, SequenceTextStyle{.font = frame.font_index,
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

}  // namespace

void SetUpSequences() {
  RegisterSequenceChunks();
  InstallRoomSystem(RoomSystemId::Sequences, std::make_unique<SequenceRoomSystem>());
  RegisterSequenceElementKind();
  SetTextFrameDrawer(DrawElementText);
  SetSpriteFramesIndexer(IndexSpriteFrames);
  InstallTimelineHooks();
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

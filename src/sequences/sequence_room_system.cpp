// The sequence system in rooms' sequences slot: the instance table, playback and evaluation of the room's
// sequence layers, what the layer sequence builtins ask, the instance timeline step and its moments, and the
// sprite-frames lookups of sprites whose frames a sequence times.
#include <memory>
#include <unordered_map>

#include "core/boxes.h"
#include "rooms/room_system.h"
#include "sequences/resources/sequence_chunks.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/resources/timeline.h"
#include "core/gc_heap.h"
#include "sequences/runtime/playback.h"
#include "sequences/runtime/sequence_drawing.h"
#include "sequences/runtime/sequence_events.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/runtime/timelines.h"
#include "sequences/sequence_world.h"

namespace zt {

namespace {

CSequence* SequenceOf(const SequenceView* view) {
  return view != nullptr ? static_cast<CSequence*>(const_cast<void*>(view->resource)) : nullptr;
}

class SequenceRoomSystem : public RoomSequenceSystem {
 public:
  SequencePlayState* CreateSequenceInstance() override { return &zt::CreateSequenceInstance()->state; }
  SequencePlayState* GetSequenceInstance(int32_t slot) override {
    CSequenceInstance* instance = zt::GetSequenceInstance(slot);
    return instance != nullptr ? &instance->state : nullptr;
  }
  void DestroySequenceInstance(int32_t slot) override { zt::DestroySequenceInstance(zt::GetSequenceInstance(slot)); }

  // Views live in a node map so that a caller's pointer stays valid while scripts ask for other sequences;
  // each request refreshes the view from the sequence.
  const SequenceView* FindSequence(int32_t index) override {
    const CSequence* sequence = ResolveSequenceRef(index);
    if (sequence == nullptr) return nullptr;
    SequenceView& view = views_[index];
    view = SequenceView{.playback_speed = sequence->playbackSpeed,
                        .speed_type = sequence->playbackSpeedType,
                        .origin_x = sequence->xorigin,
                        .origin_y = sequence->yorigin,
                        .length = sequence->length,
                        .width = sequence->width,
                        .height = sequence->height,
                        .index = index,
                        .resource = sequence};
    return &view;
  }

  bool ApplySequencePlaybackMode(const SequenceView* sequence, SequencePlayState* instance, bool* wrapped) override {
    bool finished = false;
    zt::ApplySequencePlaybackMode(SequenceOf(sequence), &instance->head_position, &instance->head_direction,
                                  &finished, wrapped);
    return finished;
  }

  // The start-up walks: the instances and emitters of every key. The create events the instance walk runs
  // may destroy the element and with it the instance, which stays alive until the walk is done and then
  // makes no emitters.
  void BuildSequenceEvaluationTree(SequencePlayState* state, const SequenceView* view, int32_t layer_id) override {
    CSequenceInstance* instance = InstanceOfState(state);
    CSequence* sequence = SequenceOf(view);
    if (instance == nullptr || sequence == nullptr) return;
    const ScopedValueRoot keep(MakeObjectValue(instance));
    const int32_t slot = instance->state.slot;
    instance->CreateTrackInstances(sequence->tracks, WalkRef{}, WalkRef{}, layer_id);
    if (zt::GetSequenceInstance(slot) != instance) return;
    instance->CreateAudioEmitters(sequence->tracks);
  }

  void ApplySequenceTracks(const SequenceElementState& element, const SequenceView* view, SequencePlayState* state,
                           const Matrix44& transform) override {
    CSequenceInstance* instance = InstanceOfState(state);
    CSequence* sequence = SequenceOf(view);
    if (instance != nullptr && sequence != nullptr) ApplyInstanceTracks(&element, sequence, instance, transform);
  }

  void CallSequenceInstanceEvent(SequencePlayState* state, int32_t kind) override {
    zt::CallSequenceInstanceEvent(InstanceOfState(state), kind, 0);
  }
  void ClearPendingSequenceEvents() override {
    ClearSequenceMessageEvents();
    ClearSequenceMoments();
    ClearSpriteMessageEvents();
  }
  void CollectSequenceEvents(SequencePlayState* state, const SequenceView* view, int32_t element_id,
                             double fps) override {
    CSequenceInstance* instance = InstanceOfState(state);
    const CSequence* sequence = SequenceOf(view);
    CollectSequenceMessageEvents(instance, sequence, element_id, fps);
    CollectSequenceMoments(instance, sequence, fps);
  }
  void DispatchSequenceEvents() override {
    DispatchSequenceMessageEvents();
    DispatchSequenceMoments();
  }

  void FinishSequenceInstance(SequencePlayState* state) override {
    if (CSequenceInstance* instance = InstanceOfState(state)) instance->StopAudio();
  }

  void PushEvaluatingSequence(const SequenceView* sequence) override {
    GetSequenceWorld().eval_stack.push_back(SequenceOf(sequence));
  }
  void PopEvaluatingSequence() override { GetSequenceWorld().eval_stack.pop_back(); }
  // Drawing walks the same stack, so that the records it looks up are found under the evaluation's paths.
  void PushDrawingSequence(const SequenceView* sequence) override { PushEvaluatingSequence(sequence); }
  void PopDrawingSequence() override { PopEvaluatingSequence(); }
  void DrawSequenceInstance(const DrawRect&, CLayer* layer, CLayerSequenceElement* element, SequencePlayState* state,
                            const SequenceView* view) override {
    zt::DrawSequenceInstance(layer, element, InstanceOfState(state), SequenceOf(view));
  }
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

  int32_t SequenceIndexOfValue(const ztval& value) override { return ValueToSequenceIndex(value); }
  void PauseSequenceInstance(SequencePlayState* state) override {
    if (CSequenceInstance* instance = InstanceOfState(state)) instance->PauseAudio();
  }
  void ResumeSequenceInstance(SequencePlayState* state) override {
    if (CSequenceInstance* instance = InstanceOfState(state)) instance->ResumeAudio();
  }
  ztval SequenceInstanceValue(SequencePlayState* state) override {
    CSequenceInstance* instance = InstanceOfState(state);
    return instance != nullptr ? MakeObjectValue(instance) : MakeInt32Value(-1);
  }
  ztval SequenceValue(int32_t index) override {
    CSequence* sequence = ResolveSequenceRef(index);
    return sequence != nullptr ? MakeObjectValue(sequence->GetScriptWrapper()) : MakeInt32Value(-1);
  }

  void InstanceTimelineStep(CRoomZT*) override { StepTimelines(); }
  bool TimelineMoment(int32_t timeline_index, int32_t moment_index, ztval* script, double* time) override {
    return zt::TimelineMoment(timeline_index, moment_index, script, time);
  }
  void SetTimelinePosition(CInstance* instance, float position) override {
    GetOrMakeTimelineState(instance).timeline_position = position;
  }
  int32_t SpriteFramesTrackKind(int32_t sequence_id) override { return FrontTrackKind(sequence_id); }
  bool IsSequenceTrack(int32_t sequence_id) override { return FrontTrackIsSpriteFrames(sequence_id); }
  int32_t SpriteFramesKeyCount(int32_t sequence_id) override { return FrontTrackKeyCount(sequence_id); }
  bool SpriteFramesKeyAt(int32_t sequence_id, int32_t frame, SpriteFramesTrackKey* out) override {
    return FrontTrackKeyAt(sequence_id, frame, &out->start, &out->length);
  }

 private:
  std::unordered_map<int32_t, SequenceView> views_;
};

}  // namespace

void InstallSequenceRoomSystem() {
  InstallRoomSystem(RoomSystemId::Sequences, std::make_unique<SequenceRoomSystem>());
}

}  // namespace zt

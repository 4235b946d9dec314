// The layer sequence builtins: sequence elements made on layers of the layer target room, their placement
// and tint, and the play head of the instance each element owns.
//
// Only layer_sequence_create throws. The placement setters log at level 5 when the id names no sequence
// element; the head setters, pause and play do nothing without an element or instance; the getters answer -1
// (or false for the flags).
#include <algorithm>
#include <cstdint>

#include "core/boxes.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "rooms/layer.h"
#include "rooms/layer_manager.h"
#include "script/binding.h"
#include "script/registry.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/resources/timeline.h"
#include "sequences/runtime/sequence_element_reads.h"
#include "sequences/runtime/sequence_events.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/sequence_element.h"
#include "sequences/sequences.h"

namespace zt {

// A sequence argument: the index of the sequence a handle or a name designates, or -1; a failure is the
// argument's error.
struct SequenceArg {
  int32_t index;
};
// SequenceArg is a type of its own so that this conversion applies to sequence arguments alone;
// plain int32_t arguments such as element ids keep their usual one. It turns the script value into
// an index and does not check that a sequence still stands there, which is why
// layer_sequence_create resolves the index again.
template <>
struct ArgTo<SequenceArg> {
  static SequenceArg Convert(ztval v) { return {ValueToSequenceIndex(v)}; }
};

namespace {

// The search covers the layer target room, looked up afresh on each call, so an id can stop or
// start naming an element when the target room changes. An id that belongs to another kind of
// element gives null, like an unknown id, so callers need a single null test.
CLayerSequenceElement* FindSequenceElement(int32_t id) {
  return AsSequenceElement(CLayerManager::GetElementFromID(GetLayerTargetRoom(), id));
}

// The element does not point at its instance; it holds a slot that is looked up here. Null
// therefore means either no such element or an element whose slot has no instance at the moment.
CSequenceInstance* FindSequenceInstance(int32_t id) {
  const CLayerSequenceElement* element = FindSequenceElement(id);
  return element != nullptr ? GetSequenceInstance(element->instance_slot) : nullptr;
}

// The pointer leads into the instance itself, so writes through it change the running sequence,
// and it must not be kept beyond the life of that instance. Callers here fetch it again on each
// call.
SequencePlayState* FindInstance(int32_t id) {
  CSequenceInstance* instance = FindSequenceInstance(id);
  return instance != nullptr ? &instance->state : nullptr;
}

}  // namespace

int32_t layer_sequence_create(ztval layer_id, double x, double y, SequenceArg sequence_id) {
  CRoomZT* room = GetLayerTargetRoom();
  // A null room gives a null layer, so the one test below covers both cases and the room is known
  // to be non-null from there on.
  CLayer* layer = room != nullptr ? CLayerManager::GetLayerFromValue(room, layer_id) : nullptr;
  if (layer == nullptr) RaiseError("layer_sequence_create() - could not find specified layer in current room");
  // Checked before the element is made, so a bad sequence leaves nothing behind on the layer.
  if (ResolveSequenceRef(sequence_id.index) == nullptr) {
    RaiseError("layer_sequence_create() - couldn't find specified sequence\n");
  }
  auto element = NewCLayerSequenceElement();
  element->x = static_cast<float>(x);
  element->y = static_cast<float>(y);
  element->sequence_index = sequence_id.index;
  // Ownership moves to the layer manager here and the local must not be used afterwards; the id
  // for the script comes from AddElement. The last argument is true only when the target room is
  // also the room now running.
  return CLayerManager::AddElement(room, layer, std::move(element), room == GetCurrentRoom());
}

void layer_sequence_destroy(int32_t sequence_element_id) {
  CLayerSequenceElement* element = FindSequenceElement(sequence_element_id);
  if (element == nullptr) return;
  // The event goes out while the element and its instance are still in place, so its handler can
  // still look them up. An element without an instance skips the event and is simply removed.
  // Removal below goes by id and not by the pointer, which the handler may have left dangling.
  if (CSequenceInstance* instance = GetSequenceInstance(element->instance_slot)) {
    CallSequenceInstanceEvent(instance, kSequenceEventDestroy, 0);
  }
  // The destroy event may have removed the element already; RemoveElement then finds nothing.
  CLayerManager::RemoveElement(GetLayerTargetRoom(), sequence_element_id, true, false);
}

bool layer_sequence_exists(ztval layer_id, int32_t sequence_element_id) {
  CRoomZT* room = GetLayerTargetRoom();
  CLayer* layer = room != nullptr ? CLayerManager::GetLayerFromValue(room, layer_id) : nullptr;
  if (layer == nullptr) return false;
  // Only the given layer is searched, unlike the id lookups elsewhere here that cover the whole
  // room: an element on another layer answers false, and so does an element of another kind on
  // this one.
  return AsSequenceElement(CLayerManager::FindLayerElementByID(layer, sequence_element_id)) != nullptr;
}

namespace {

// The placement and tint setters: the field changes and the change mask asks the next step to process the
// element even while it is paused or finished.
template <auto Field, SequenceElementChange Bit, FixedString Name>
void SetPlacement(int32_t sequence_element_id, double value) {
  // Field selects the member to write, Bit the change to report and Name the text for the log, so
  // one body serves x, y, angle, both scales and alpha.
  CLayerSequenceElement* element = FindSequenceElement(sequence_element_id);
  if (element == nullptr) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "{}() - invalid sequence element specified", Name.text);
    return;
  }
  element->*Field = static_cast<float>(value);
  // Bits are added, not assigned, so several setters called before the next step all take effect:
  // setting x and then angle leaves both Position and Rotation marked.
  element->force_update |= static_cast<int32_t>(Bit);
}

using Change = SequenceElementChange;

// Values are stored as float and widened on the way out, so an x set to 0.1 reads back as about
// 0.1000000015. A stored -1 looks the same as the answer for a missing element.
template <float CLayerSequenceElement::*Field>
double GetPlacement(int32_t sequence_element_id) {
  const CLayerSequenceElement* element = FindSequenceElement(sequence_element_id);
  return element != nullptr ? element->*Field : -1.0;
}

template <float SequencePlayState::*Field>
double GetPlayState(int32_t sequence_element_id) {
  const SequencePlayState* instance = FindInstance(sequence_element_id);
  return instance != nullptr ? instance->*Field : -1.0;
}

// False covers a missing element or instance as well as a cleared flag, so it does not prove that
// the sequence is playing.
template <bool SequencePlayState::*Flag>
bool GetPlayFlag(int32_t sequence_element_id) {
  const SequencePlayState* instance = FindInstance(sequence_element_id);
  return instance != nullptr && instance->*Flag;
}

}  // namespace

void layer_sequence_blend(int32_t sequence_element_id, int32_t blend) {
  CLayerSequenceElement* element = FindSequenceElement(sequence_element_id);
  if (element == nullptr) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "layer_sequence_blend() - invalid sequence element specified");
    return;
  }
  // The integer is kept bit for bit, so -1 becomes 0xFFFFFFFF. SetPlacement would pass it through
  // a float, which cannot hold every 32-bit integer: 16777217 would turn into 16777216. Alpha
  // shares the Colour bit.
  element->blend = static_cast<uint32_t>(blend);
  element->force_update |= static_cast<int32_t>(Change::Colour);
}

// The head moves without passing the keys between: the previous head moves with it.
void layer_sequence_headpos(int32_t sequence_element_id, double headpos) {
  SequencePlayState* instance = FindInstance(sequence_element_id);
  if (instance == nullptr) return;
  const auto value = static_cast<float>(headpos);
  // The head is held between 0 and the sequence length: with a length of 60, -5 gives 0 and 75
  // gives 60. NaN fails the comparison and also gives 0. When the sequence no longer resolves,
  // only the lower bound applies.
  float p = value > 0 ? value : 0.0f;
  if (const CSequence* sequence = ResolveSequenceRef(instance->sequence_index)) p = std::min(p, sequence->length);
  instance->head_position = p;
  instance->previous_head_position = p;
}

void layer_sequence_headdir(int32_t sequence_element_id, double headdir) {
  SequencePlayState* instance = FindInstance(sequence_element_id);
  if (instance == nullptr) return;
  const auto value = static_cast<float>(headdir);
  // Only the sign counts, so 0.25 becomes 1 and -7 becomes -1. Zero and NaN pass neither test and
  // leave the direction as it was; the speed is set separately through layer_sequence_speedscale.
  if (value > 0) instance->head_direction = 1;
  if (value < 0) instance->head_direction = -1;
}

void layer_sequence_speedscale(int32_t sequence_element_id, double speedscale) {
  if (SequencePlayState* instance = FindInstance(sequence_element_id)) {
    // Stored without limits: zero and negative factors are accepted as given.
    instance->speed_scale = static_cast<float>(speedscale);
  }
}

void layer_sequence_pause(int32_t sequence_element_id) {
  if (CSequenceInstance* instance = FindSequenceInstance(sequence_element_id)) instance->PauseAudio();
}

// A finished instance starts again from the end it moves away from.
void layer_sequence_play(int32_t sequence_element_id) {
  CSequenceInstance* running = FindSequenceInstance(sequence_element_id);
  if (running == nullptr) return;
  // Sound resumes whether or not the instance had finished; the rewind below is for finished ones
  // only, so playing an unfinished sequence keeps its head where it stands.
  running->ResumeAudio();
  SequencePlayState* instance = &running->state;
  if (!instance->finished) return;
  if (instance->head_direction < 0) {
    if (const CSequence* sequence = ResolveSequenceRef(instance->sequence_index)) {
      // Playing backwards restarts one short of the length, at 59 for a length of 60. Both
      // positions are set together so that the jump does not count as movement over the keys
      // between. If the sequence does not resolve, the head stays but the finished flag is still
      // cleared.
      instance->head_position = instance->previous_head_position = sequence->length - 1;
    }
  } else {
    instance->head_position = instance->previous_head_position = 0;
  }
  instance->finished = false;
}

ztval layer_sequence_get_sequence(int32_t sequence_element_id) {
  const SequencePlayState* instance = FindInstance(sequence_element_id);
  if (instance == nullptr) return MakeInt32Value(-1);
  // The index comes from the instance's state, not from the element, and is resolved at each call,
  // so a sequence deleted in the meantime reads -1.
  CSequence* sequence = ResolveSequenceRef(instance->sequence_index);
  return sequence != nullptr ? MakeObjectValue(sequence->GetScriptWrapper()) : MakeInt32Value(-1);
}

ztval layer_sequence_get_instance(int32_t sequence_element_id) {
  CSequenceInstance* instance = FindSequenceInstance(sequence_element_id);
  // The script receives the running instance itself, not a snapshot, so what it changes through
  // this object reaches the playing sequence.
  return instance != nullptr ? MakeObjectValue(instance) : MakeInt32Value(-1);
}

double layer_sequence_get_length(int32_t sequence_element_id) {
  const SequencePlayState* instance = FindInstance(sequence_element_id);
  // Two lookups can fail, the instance and then its sequence; both end in the same null and give
  // -1.
  const CSequence* sequence = instance != nullptr ? ResolveSequenceRef(instance->sequence_index) : nullptr;
  return sequence != nullptr ? sequence->length : -1.0;
}

namespace {

using E = CLayerSequenceElement;
using P = SequencePlayState;

// The 28 layer sequence builtins in their registration order.
constexpr Builtin kLayerSequenceBuiltins[] = {
    Bind<layer_sequence_create, "layer_sequence_create", "layer_id", "x", "y", "sequence_id">(),
    Bind<layer_sequence_destroy, "layer_sequence_destroy", "sequence_element_id">(),
    Bind<layer_sequence_exists, "layer_sequence_exists", "layer_id", "sequence_element_id">(),
    Bind<SetPlacement<&E::x, Change::Position, "layer_sequence_x">, "layer_sequence_x", "sequence_element_id", "x">(),
    Bind<SetPlacement<&E::y, Change::Position, "layer_sequence_y">, "layer_sequence_y", "sequence_element_id", "y">(),
    Bind<SetPlacement<&E::angle, Change::Rotation, "layer_sequence_angle">, "layer_sequence_angle",
         "sequence_element_id", "angle">(),
    Bind<SetPlacement<&E::xscale, Change::Scale, "layer_sequence_xscale">, "layer_sequence_xscale",
         "sequence_element_id", "xscale">(),
    Bind<SetPlacement<&E::yscale, Change::Scale, "layer_sequence_yscale">, "layer_sequence_yscale",
         "sequence_element_id", "yscale">(),
    Bind<SetPlacement<&E::alpha, Change::Colour, "layer_sequence_alpha">, "layer_sequence_alpha",
         "sequence_element_id", "alpha">(),
    Bind<layer_sequence_blend, "layer_sequence_blend", "sequence_element_id", "blend">(),
    Bind<layer_sequence_headpos, "layer_sequence_headpos", "sequence_element_id", "headpos">(),
    Bind<layer_sequence_headdir, "layer_sequence_headdir", "sequence_element_id", "headdir">(),
    Bind<layer_sequence_pause, "layer_sequence_pause", "sequence_element_id">(),
    Bind<layer_sequence_play, "layer_sequence_play", "sequence_element_id">(),
    Bind<layer_sequence_speedscale, "layer_sequence_speedscale", "sequence_element_id", "speedscale">(),
    Bind<GetPlacement<&E::x>, "layer_sequence_get_x", "sequence_element_id">(),
    Bind<GetPlacement<&E::y>, "layer_sequence_get_y", "sequence_element_id">(),
    Bind<GetPlacement<&E::angle>, "layer_sequence_get_angle", "sequence_element_id">(),
    Bind<GetPlacement<&E::xscale>, "layer_sequence_get_xscale", "sequence_element_id">(),
    Bind<GetPlacement<&E::yscale>, "layer_sequence_get_yscale", "sequence_element_id">(),
    Bind<GetPlayState<&P::head_position>, "layer_sequence_get_headpos", "sequence_element_id">(),
    Bind<GetPlayState<&P::head_direction>, "layer_sequence_get_headdir", "sequence_element_id">(),
    Bind<layer_sequence_get_sequence, "layer_sequence_get_sequence", "sequence_element_id">(),
    Bind<layer_sequence_get_instance, "layer_sequence_get_instance", "sequence_element_id">(),
    Bind<GetPlayFlag<&P::paused>, "layer_sequence_is_paused", "sequence_element_id">(),
    Bind<GetPlayFlag<&P::finished>, "layer_sequence_is_finished", "sequence_element_id">(),
    Bind<GetPlayState<&P::speed_scale>, "layer_sequence_get_speedscale", "sequence_element_id">(),
    Bind<layer_sequence_get_length, "layer_sequence_get_length", "sequence_element_id">(),
};

}  // namespace

// A const at namespace scope is private to its source file by default; extern gives this one
// external linkage so that other files can refer to it. The table it points to has static storage
// and stays valid for the whole run.
extern const BuiltinFamily kLayerSequenceFamily = {"LayerSequences", FunctionLanguage::Script, nullptr,
                                                   kLayerSequenceBuiltins};

}  // namespace zt

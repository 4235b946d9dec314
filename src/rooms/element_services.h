// What the sequence, particle and text layer elements use of the systems that run sequences, particle
// systems, timelines and text: each table is empty until its system fills it, and an empty entry reads as
// "nothing there" (no instance, no sequence, no system), so the element does nothing.
#pragma once

#include <cstdint>

#include "core/ztval.h"
#include "rooms/layer.h"
#include "stdlib/matrix44.h"

namespace zt {

class CLayerParticleElement;
class CLayerSequenceElement;
class CRoomZT;

// A running sequence: what the sequence elements read and write of it.
struct CSequenceInstance {
  int32_t slot = -1;
  int32_t sequence_index = -1;
  float head_position = 0;
  float previous_head_position = 0;
  float head_direction = 1;
  float speed_scale = 1;
  bool paused = false;
  bool finished = false;
  bool started = false;
  bool wrapped_this_step = false;
  void* evaluation_tree = nullptr;  // built by the sequence system at the first update
};

// A sequence resource as the elements see it.
struct SequenceView {
  float playback_speed = 0;
  int32_t speed_type = 0;  // 0: playback speed per second, else per step
  float origin_x = 0, origin_y = 0;
  const void* resource = nullptr;  // the sequence system's own record
};

// The event functions a sequence may define, by kind.
inline constexpr int32_t kSequenceEventCreate = 0;
inline constexpr int32_t kSequenceEventCleanUp = 12;
inline constexpr int32_t kSequenceEventPreCreate = 14;

struct SequenceServices {
  // The sequence-instance table: a new instance with its slot (null when full), the instance in a slot,
  // and the release of an instance and its slot.
  CSequenceInstance* (*create_instance)() = nullptr;
  CSequenceInstance* (*get_instance)(int32_t slot) = nullptr;
  void (*destroy_instance)(int32_t slot) = nullptr;
  const SequenceView* (*find_sequence)(int32_t index) = nullptr;
  void (*call_event)(CSequenceInstance* instance, int32_t kind) = nullptr;
  // Applies the playback mode to the head position and direction; answers finished, sets wrapped.
  bool (*apply_playback_mode)(const SequenceView* sequence, float* head_position, float* direction,
                              bool* wrapped) = nullptr;
  void (*build_evaluation_tree)(CSequenceInstance* instance, const SequenceView* sequence, CLayer* layer) = nullptr;
  // Applies the evaluated tracks under the transform (row vectors).
  void (*apply_tracks)(CLayerSequenceElement* element, const SequenceView* sequence, CSequenceInstance* instance,
                       const Matrix44& transform) = nullptr;
  // The finish handling of an instance that reached its end.
  void (*finish)(CSequenceInstance* instance) = nullptr;
  // The pending message events and moments of the step: emptied, collected per element, dispatched once.
  void (*clear_pending)() = nullptr;
  void (*collect_pending)(CSequenceInstance* instance, const SequenceView* sequence, double fps) = nullptr;
  void (*dispatch_pending)() = nullptr;
  // The stacks of sequences being evaluated and being drawn.
  void (*push_evaluating)(const SequenceView* sequence) = nullptr;
  void (*pop_evaluating)() = nullptr;
  void (*push_drawing)(const SequenceView* sequence) = nullptr;
  void (*pop_drawing)() = nullptr;
  // Draws the evaluated tracks of an instance under the current world matrix.
  void (*draw_instance)(const DrawRect& rect, CLayer* layer, CLayerSequenceElement* element,
                        CSequenceInstance* instance, const SequenceView* sequence) = nullptr;
  // The instance timeline step after the sequence elements: advances every active instance's timeline and
  // runs each moment passed with RunTimelineMoment.
  void (*timeline_step)(CRoomZT* room) = nullptr;
};

// A moment of a timeline resource: its script and its time; false when the timeline index names no
// timeline or the moment has no script.
struct TimelineServices {
  bool (*moment)(int32_t timeline_index, int32_t moment_index, ztval* script, double* time) = nullptr;
};

struct ParticleServices {
  // The running particle system with that id, or null.
  void* (*find_system)(int32_t id) = nullptr;
  // Draws the system at a transform when it is visible; colour is the element's blend word.
  void (*draw_system)(void* system, float x, float y, float xscale, float yscale, float angle, uint32_t blend,
                      float alpha) = nullptr;
  void (*update_system)(void* system) = nullptr;
  bool (*asset_exists)(int32_t asset) = nullptr;
  // Makes a running system from the asset on the layer for the element; its id, or -1.
  int32_t (*instantiate_asset)(int32_t asset, CLayer* layer, CLayerParticleElement* element) = nullptr;
  // A system's name (kept by the particle system while the system lives) and its script object.
  const char* (*system_name)(int32_t id) = nullptr;
  ztval (*system_value)(int32_t id) = nullptr;
};

// Text elements: the measured size of a text in a font, and the drawing of a text frame under the current
// world matrix. Empty entries use the font system's own.
struct TextElementServices {
  void (*measure)(const char* text, int32_t font_index, float char_spacing, float line_spacing,
                  float paragraph_spacing, float* width, float* height) = nullptr;
  struct Frame {
    int32_t font_index;
    uint32_t colour;  // 24-bit BGR
    float alpha;
    int32_t halign, valign;
    float char_spacing, line_spacing, paragraph_spacing;
    float frame_width, frame_height;
    bool wrap;
    int32_t wrap_mode;
  };
  void (*draw)(const char* text, const Frame& frame) = nullptr;
};

struct LayerElementServices {
  SequenceServices sequences;
  TimelineServices timelines;
  ParticleServices particles;
  TextElementServices texts;
};
LayerElementServices& GetLayerElementServices();

}  // namespace zt

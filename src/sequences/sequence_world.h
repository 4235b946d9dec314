// The sequence subsystem's state in the runtime: the change counter, the running instances with the
// tracks by id, the evaluation path, the script prototypes and the curve bake's work space. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/hash_map.h"
#include "core/runtime.h"
#include "sequences/runtime/sequence_drawing.h"
#include "sequences/runtime/timelines.h"

namespace zt {

class CInstance;
class CSequenceBaseTrack;
class CSequenceInstance;
class KeyframeBase;
class QXObjectBase;

// The running sequence instances, each rooted while listed, and every live track by its id.
class SequenceInstanceTable {
 public:
  SequenceInstanceTable() = default;
  SequenceInstanceTable(const SequenceInstanceTable&) = delete;
  SequenceInstanceTable& operator=(const SequenceInstanceTable&) = delete;
  // Unroots what is still listed.
  ~SequenceInstanceTable();

  std::vector<CSequenceInstance*> entries;
  CHashMap<int32_t, CSequenceBaseTrack*> track_ids;  // TrackIdMap
};

// The message events and moments the sequence instances passed during a room step, and the message events of
// the sequences sprites carry, waiting for the step's dispatch. Each keyframe and instance listed is rooted
// until the list is emptied; the storage is kept from step to step.
struct SequenceEventLists {
  struct Message {
    KeyframeBase* keyframe;
    int32_t element_id;
  };
  struct Moment {
    KeyframeBase* keyframe;
    CSequenceInstance* instance;
  };
  struct SpriteMessage {
    KeyframeBase* keyframe;
    int32_t owner_id;
  };
  SequenceEventLists() = default;
  SequenceEventLists(const SequenceEventLists&) = delete;
  SequenceEventLists& operator=(const SequenceEventLists&) = delete;
  // Unroots what is still listed.
  ~SequenceEventLists();

  std::vector<Message> messages;
  std::vector<Moment> moments;
  std::vector<SpriteMessage> sprite_messages;
};

// The script prototypes the model's objects are made with, filled by the builtin registration.
struct SequencePrototypes {
  QXObjectBase* sequence = nullptr;
  QXObjectBase* timeline = nullptr;
  QXObjectBase* instance = nullptr;
  QXObjectBase* base_track = nullptr;
  QXObjectBase* audio_track = nullptr;
  QXObjectBase* clip_mask_track = nullptr;
  QXObjectBase* real_track = nullptr;
  QXObjectBase* audio_effect_track = nullptr;
  QXObjectBase* color_track = nullptr;
  QXObjectBase* keyframe = nullptr;
  QXObjectBase* curve_point = nullptr;
  QXObjectBase* curve_channel = nullptr;
  QXObjectBase* curve = nullptr;
  QXObjectBase* eval_node = nullptr;
  // Keys, by kind; audio-effect keys have none.
  QXObjectBase* graphic_key = nullptr;
  QXObjectBase* instance_key = nullptr;
  QXObjectBase* sequence_key = nullptr;
  QXObjectBase* audio_key = nullptr;
  QXObjectBase* particle_key = nullptr;
  QXObjectBase* text_key = nullptr;
  QXObjectBase* sprite_frames_key = nullptr;
  QXObjectBase* bool_key = nullptr;
  QXObjectBase* string_key = nullptr;
  QXObjectBase* colour_key = nullptr;
  QXObjectBase* real_key = nullptr;
  QXObjectBase* message_event_key = nullptr;
  QXObjectBase* moment_key = nullptr;
};

// One point of the Catmull-Rom bake's work array: x and the normalised value.
struct CurveWorkPoint {
  float x;
  float y;
};

struct SequenceWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Sequences;

  // Starts at 1; 64-bit so that it never wraps.
  int64_t change_counter = 1;
  int32_t next_track_id = 0;
  // The id of the first track read from the sequence chunk being loaded: the chunk's link ids add to it.
  int32_t chunk_first_track_id = 0;
  SequenceInstanceTable instances;
  // SequenceEvalStack: the path an evaluation has descended through.
  std::vector<const void*> eval_stack;
  // The list record lookups refill with the path (LookupEvalPath), and a read-only view of it.
  std::shared_ptr<std::vector<const void*>> lookup_path;
  std::shared_ptr<const std::vector<const void*>> lookup_view;
  SequencePrototypes prototypes;
  // Each instance's timeline record, made on first write and dropped when the instance goes; copying an
  // instance does not copy it.
  CHashMap<const CInstance*, TimelineState> timelines;
  // Grown, never shrunk, and reused by every Catmull-Rom bake.
  std::vector<CurveWorkPoint> curve_work;
  SequenceEventLists events;
  // The clip levels open while a sequence or a text draws, and the calls drawing goes through (null: the
  // systems themselves, made on first use).
  ClipStencilQueue clip_queue;
  std::unique_ptr<SequenceDrawBackend> draw_backend;
};

SequenceWorld& GetSequenceWorld();

}  // namespace zt

// Sources: generation and reuse, the state machine, properties, queues and the joint start.
#include <algorithm>
#include <cmath>

#include "audio_engine/buffer_queue.h"
#include "audio_engine/conventions.h"
#include "audio_engine/source_layer.h"

namespace zt {
namespace {

bool InRange(float value, float low, float high) { return value >= low && value <= high; }  // NaN fails

// Moves a source out of AL_STARTING once it has data. The pending state may be AL_PAUSED, when
// Pause arrived during the wait, and then the source must stay out of the active list. The caller
// holds the context lock and has checked that the state is AL_STARTING.
void EnterPendingState(ALCcontext_struct& context, ALsource& source) {
  source.state = source.pending_state;
  source.pending_state = 0;
  if (source.state == AL_PLAYING) context.AddActive(&source);
}

}  // namespace

// Takes records from the free list first, the last freed being reused first, and such a record
// keeps the name it already had. next_source_name therefore only advances for a newly allocated
// record.
void ALCcontext_struct::GenSources(int32_t n, uint32_t* names) {
  HostLock lock(hooks, mutex);
  for (int32_t i = 0; i < n; ++i) {
    ALsource* source;
    if (!free_list.empty()) {
      source = free_list.back();
      free_list.pop_back();
    } else {
      // owned_sources_ holds the record for good; sources and free_list carry plain pointers into
      // it, so moving a record between them never frees it.
      owned_sources_.push_back(std::make_unique<ALsource>());
      source = owned_sources_.back().get();
      source->name = next_source_name++;
    }
    sources.push_back(source);
    names[i] = source->name;
  }
}

// Walks the live list once, looking each name up in the given array, and stops early when n
// sources are gone. Names with no live source are skipped, and the erased records wait on
// free_list for GenSources.
void ALCcontext_struct::DeleteSources(int32_t n, const uint32_t* names) {
  HostLock lock(hooks, mutex);
  int32_t deleted = 0;
  for (auto it = sources.begin(); it != sources.end() && deleted < n;) {
    if (std::find(names, names + n, (*it)->name) == names + n) {
      ++it;
      continue;
    }
    free_list.push_back(*it);
    it = sources.erase(it);
    ++deleted;
  }
}

// A new start does not play at once: it goes to AL_STARTING with AL_PLAYING pending, and
// BufferNewData or StartLinked completes it when a buffer is there. A paused source goes straight
// back to AL_PLAYING. Calls on a playing or stopping source change nothing, so a fade-out in
// progress cannot be cancelled this way.
void ALCcontext_struct::Play(ALsource& source) {
  const int32_t from = source.state;
  // Still waiting for data: only the goal changes, which undoes a Pause made during the wait.
  // Mask, play time and fresh flag keep the values of the first call.
  if (from == AL_STARTING) {
    source.pending_state = AL_PLAYING;
    return;
  }
  if (from != AL_INITIAL && from != AL_STOPPED && from != AL_PAUSED) return;
  if (from == AL_PAUSED) {
    source.state = AL_PLAYING;
    AddActive(&source);
  } else {
    source.state = AL_STARTING;
    source.pending_state = AL_PLAYING;
  }
  source.listener_mask = play_listener_mask.load(std::memory_order_relaxed);
  source.play_time = tick_time;
  source.fresh = 1;
}

// A source still waiting for data stays in AL_STARTING and only has its goal changed, so it comes
// up paused when its first buffer arrives.
void ALCcontext_struct::Pause(ALsource& source) {
  RemoveActive(&source);
  if (source.state == AL_STARTING)
    source.pending_state = AL_PAUSED;
  else if (source.state == AL_PLAYING)
    source.state = AL_PAUSED;
}

void ALCcontext_struct::SourcePlay(uint32_t name) {
  HostLock lock(hooks, mutex);
  if (ALsource* source = FindSource(name)) Play(*source);
}

void ALCcontext_struct::SourcePause(uint32_t name) {
  HostLock lock(hooks, mutex);
  if (ALsource* source = FindSource(name)) Pause(*source);
}

// Stops with a fade when the source can be heard. stopped_now gets 1 when the source is stopped on
// return and 0 when a fade was begun; it is left untouched for an unknown name or a source that is
// initial, stopped or already stopping, so the caller has to preset it.
void ALCcontext_struct::SourceStop(uint32_t name, uint8_t* stopped_now) {
  HostLock lock(hooks, mutex);
  ALsource* source = FindSource(name);
  if (!source) return;
  switch (source->state) {
    case AL_STARTING:
    case AL_PAUSED:
      StopSource(*source);
      if (stopped_now) *stopped_now = 1;
      break;
    case AL_PLAYING:
      if (source->current_gain == 0.0f) {  // a NaN gain is not 0
        StopSource(*source);
        if (stopped_now) *stopped_now = 1;
      } else {
        // From here the source stays in the active list with a target gain of 0. Sourcef ignores
        // AL_GAIN in this state, so a later gain change cannot pull the target back up.
        source->state = AL_STOPPING;
        source->target_gain = 0.0f;
        if (stopped_now) *stopped_now = 0;
      }
      break;
    default: break;
  }
}

// Ends the source without a fade, also cutting short one that SourceStop began.
void ALCcontext_struct::SourceStopNow(uint32_t name) {
  HostLock lock(hooks, mutex);
  ALsource* source = FindSource(name);
  if (!source) return;
  RemoveActive(source);
  const int32_t s = source->state;
  if (s == AL_PLAYING || s == AL_PAUSED || s == AL_STARTING || s == AL_STOPPING) StopSource(*source);
}

// The one place where a source becomes stopped: it empties the queue, lets go of the decoder's
// buffer queue, breaks links in both directions and records the name in stopped_names. Callers in
// this file already hold the context lock, so the lock has to allow re-entry by the same thread.
void ALCcontext_struct::StopSource(ALsource& source) {
  HostLock lock(hooks, mutex);
  if (source.source_type == AL_STREAMING) {
    // Counting every queued buffer as processed makes UnqueueProcessed drain the whole list. This
    // must come before buffer_queue is cleared, because the blocks are given back through it.
    source.buffers_processed = source.buffers_queued;
    source.UnqueueProcessed(*this);
    if (BufferQueue* queue = source.buffer_queue) {
      queue->Lock();
      // Producer and consumer each set their own released flag, and the queue goes back to its
      // owner only when both have let go. If the producer is still working, the queue is left to
      // it.
      if (queue->SetFlags(kQueueConsumerReleased) & kQueueProducerReleased) queue->owner().Return(queue);
      queue->Unlock();
      source.buffer_queue = nullptr;
    }
  } else {
    source.current_buffer = nullptr;
  }
  source.state = AL_STOPPED;
  source.pending_state = 0;
  source.position_frame = source.position_fraction = 0;
  source.source_type = AL_UNDETERMINED;
  source.bus = nullptr;
  // A linked source leaves its master's set; a master frees all its followers. Either pointer left
  // behind would let StartLinked visit or wait for a source that is no longer part of the group.
  if (ALsource* master = source.linked_master) {
    std::erase(master->linked_set, &source);
    source.linked_master = nullptr;
  }
  for (ALsource* linked : source.linked_set) linked->linked_master = nullptr;
  source.linked_set.clear();
  RemoveActive(&source);
  stopped_names.push_back(source.name);
}

// Takes processed buffers off the head of the queue, oldest first. With 3 queued and 2 processed,
// two are unlinked and the counts end at 1 and 0. Each name is handed back to the buffer queue, if
// there is one, and is also listed in processed_fifos when the source reports processed buffers.
void ALsource::UnqueueProcessed(ALCcontext_struct& context) {
  while (buffers_processed > 0 && queue_head) {
    ALbuffer* head = queue_head;
    queue_head = head->queued_next;
    (queue_head ? queue_head->queued_previous : queue_tail) = nullptr;
    head->queued_next = head->queued_previous = nullptr;
    // current_buffer must not keep pointing at a buffer that has left the queue. It stays null
    // until QueueBuffers picks the head again.
    if (current_buffer == head) current_buffer = nullptr;
    --buffers_queued;
    --buffers_processed;
    if (buffer_queue) buffer_queue->ReleaseByName(head->name);
    if (report_processed) context.processed_fifos[name].push_back(head->name);
  }
}

// Appends to the source's linked list in the order given, skipping unknown names, which do not
// count as queued. The links live in the buffer itself, so a buffer can sit in only one queue,
// once, at a time. The caller holds the context lock.
void ALCcontext_struct::QueueBuffers(ALsource& source, int32_t n, const uint32_t* names) {
  for (int32_t i = 0; i < n; ++i) {
    ALbuffer* buffer = FindBuffer(names[i]);
    if (!buffer) continue;
    buffer->queued_previous = source.queue_tail;
    buffer->queued_next = nullptr;
    (source.queue_tail ? source.queue_tail->queued_next : source.queue_head) = buffer;
    source.queue_tail = buffer;
    ++source.buffers_queued;
  }
  // Only a source without a current buffer is moved to the head; one in the middle of its queue
  // keeps its place.
  if (!source.current_buffer) source.current_buffer = source.queue_head;
}

void ALCcontext_struct::SourceQueueBuffers(uint32_t name, int32_t n, const uint32_t* names) {
  HostLock lock(hooks, mutex);
  if (ALsource* source = FindSource(name)) QueueBuffers(*source, n, names);
}

// Throws away all queued and decoded data but keeps the source going: a playing source returns to
// AL_STARTING with AL_PLAYING pending and resumes when new data is queued by BufferNewData.
void ALCcontext_struct::SourceFlush(uint32_t name) {
  HostLock lock(hooks, mutex);
  ALsource* source = FindSource(name);
  if (!source) return RaiseALError(*this, AL_INVALID_NAME);
  if (source->buffer_queue) source->buffer_queue->DropFilled();
  source->buffers_processed = source->buffers_queued;
  source->UnqueueProcessed(*this);
  source->position_frame = source->position_fraction = 0;
  // A source already in AL_STARTING keeps its pending state. Copying the state here would make
  // AL_STARTING its own goal and lose the real one.
  if (source->state != AL_STARTING) {
    RemoveActive(source);
    source->pending_state = source->state;
    source->state = AL_STARTING;
  }
}

// Holds until the next start or resume, when Play overwrites it with the context's
// play_listener_mask.
void ALCcontext_struct::SourceSetListenerMask(uint32_t name, uint32_t mask) {
  HostLock lock(hooks, mutex);
  if (ALsource* source = FindSource(name)) source->listener_mask = mask;
}

// Moves each filled block from the decoder's queue into the source's own buffer list, then decides
// whether the source can start. The queue's lock is held only while a block is taken, so the
// producer is not blocked during the upload.
void ALCcontext_struct::BufferNewData(ALsource& source) {
  HostLock lock(hooks, mutex);
  while (BufferQueue* queue = source.buffer_queue) {
    queue->Lock();
    BufferQueueBlock* block = queue->TakeFilled();
    queue->Unlock();
    if (!block) break;
    BufferDataFromBlock(*block);
    CheckALError(hooks, "Buffering data", "ALsource", "BufferNewData", 1336);
    QueueBuffers(source, 1, &block->al_buffer);
    CheckALError(hooks, "Queueing buffer", "ALsource", "BufferNewData", 1340);
  }
  // Linked sources are never started on their own: the master decides for the group, whichever
  // member received the data.
  if (source.linked_master || !source.linked_set.empty()) {
    (source.linked_master ? source.linked_master : &source)->StartLinked(*this);
    return;
  }
  if (source.state != AL_STARTING) return;
  if (source.current_buffer) {
    // No data and still waiting: if the producer has finished, nothing will ever arrive, so the
    // source is ended instead of staying in AL_STARTING forever.
    EnterPendingState(*this, source);
  } else if (BufferQueue* queue = source.buffer_queue) {
    queue->Lock();
    // A producer that let go without finishing failed: the source waits for the engine tick, which ends it
    // as stopped, rather than ending it here as if it had run out.
    const bool producer_done = (queue->flags() & kQueueProducerFinished) != 0;
    queue->Unlock();
    if (producer_done) StopSource(source);
  }
}

// Called on the master. The group starts in one pass when every member has a buffer; if one has
// none, members that are playing or paused are put back to AL_STARTING with their state
// remembered, so all resume together.
void ALsource::StartLinked(ALCcontext_struct& context) {
  bool all_have_data = current_buffer != nullptr;
  for (const ALsource* linked : linked_set) all_have_data = all_have_data && linked->current_buffer;
  auto each = [&](auto&& visit) {
    visit(*this);
    for (ALsource* linked : linked_set) visit(*linked);
  };
  if (all_have_data) {
    each([&](ALsource& s) {
      if (s.state == AL_STARTING) EnterPendingState(context, s);
    });
  } else {
    each([&](ALsource& s) {
      if (s.state != AL_PLAYING && s.state != AL_PAUSED) return;
      if (s.state == AL_PLAYING) context.RemoveActive(&s);
      s.pending_state = s.state;
      s.state = AL_STARTING;
    });
  }
}

// Seconds into the sound, or 0 without a buffer and when initial, stopped or stopping. Markers map
// frames of the buffer to frames of the stream, which matters when a block spans a loop point.
// With markers 0 to 47000 and 1000 to 0, position 1500 gives stream frame 500, not 48500.
double ALsource::GetSecOffset() const {
  if (!current_buffer || state == AL_INITIAL || state == AL_STOPPED || state == AL_STOPPING) return 0.0;
  uint64_t stream_frame = position_frame;
  const std::vector<StreamMarker>* markers = current_buffer->block_markers;
  if (source_type != AL_STATIC && markers && !markers->empty()) {
    // The last entry at or before the position; with none, the position frame itself.
    for (const StreamMarker& marker : *markers) {
      // Relies on markers sorted by block_frame; it also keeps the subtraction below from going
      // under zero.
      if (marker.block_frame > position_frame) break;
      stream_frame = marker.stream_frame + (position_frame - marker.block_frame);
    }
  }
  return static_cast<double>(stream_frame) / current_buffer->frequency;
}

void ALCcontext_struct::Sourcei(uint32_t name, int32_t property, int32_t value) {
  HostLock lock(hooks, mutex);
  ALsource* source = FindSource(name);
  if (!source) return;
  const uint32_t flag = static_cast<uint32_t>(value);
  switch (property) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
    case AL_REPORT_PROCESSED: {
      // The unsigned copy makes one test enough: -1 becomes 4294967295 and is refused like 2.
      if (flag > 1) return RaiseALError(*this, AL_INVALID_VALUE);
      uint8_t& field = property == AL_SOURCE_RELATIVE ? source->relative
                       : property == AL_LOOPING       ? source->looping
                                                      : source->report_processed;
      field = static_cast<uint8_t>(flag);
      return;
    }
    case AL_BUFFER:
      // The buffer can only be swapped while the source is not in use. A name that finds no buffer
      // detaches the current one.
      if (source->state != AL_INITIAL && source->state != AL_STOPPED) return RaiseALError(*this, AL_INVALID_VALUE);
      source->current_buffer = FindBuffer(flag);
      source->position_frame = 0;
      if (!source->current_buffer) source->buffers_processed = 0;
      return;
    case AL_SOURCE_TYPE:
      if (value != AL_STATIC && value != AL_STREAMING && value != AL_UNDETERMINED)
        return RaiseALError(*this, AL_INVALID_VALUE);
      source->source_type = value;
      return;
    case AL_LINKED_SOURCE: {
      ALsource* target = FindSource(flag);
      if (!target) return RaiseALError(*this, AL_INVALID_VALUE);
      // Leaving the old master first keeps a source in at most one linked set. Naming the source
      // itself as target is the way to unlink it.
      if (ALsource* master = source->linked_master) std::erase(master->linked_set, source);
      source->linked_master = nullptr;
      if (target != source) {
        source->linked_master = target;
        target->linked_set.push_back(source);
      }
      return;
    }
    case AL_DISTANCE_MODEL: source->distance_model = value; return;
    case AL_SPATIAL_BYPASS: source->spatial_bypass = value != 0; return;
    default: return RaiseALError(*this, AL_INVALID_ENUM);
  }
}

// Picks the field and its upper limit in the switch, then checks and writes in one place at the
// end. The largest finite float as default limit refuses infinity, and NaN fails the range test.
void ALCcontext_struct::Sourcef(uint32_t name, int32_t property, float value) {
  HostLock lock(hooks, mutex);
  ALsource* source = FindSource(name);
  if (!source) return;
  constexpr float kMax = 3.4028235e38f;
  float* field = nullptr;
  float low = 0.0f, high = kMax;
  switch (property) {
    case AL_CONE_INNER_ANGLE: field = &source->cone_inner_angle; high = 360.0f; break;
    case AL_CONE_OUTER_ANGLE: field = &source->cone_outer_angle; high = 360.0f; break;
    case AL_PITCH: field = &source->pitch; break;
    case AL_REFERENCE_DISTANCE: field = &source->reference_distance; break;
    case AL_ROLLOFF_FACTOR: field = &source->rolloff_factor; break;
    case AL_MAX_DISTANCE: field = &source->max_distance; break;
    case AL_GAIN:
      // The fade-out owns the target gain now; the value is dropped without an error, even one out
      // of range.
      if (source->state == AL_STOPPING) return;
      field = &source->target_gain;
      break;
    case AL_MIN_GAIN: field = &source->min_gain; high = 1.0f; break;
    case AL_MAX_GAIN: field = &source->max_gain; high = 1.0f; break;
    case AL_CONE_OUTER_GAIN: field = &source->cone_outer_gain; high = 1.0f; break;
    case AL_DOPPLER_SCALE: field = &source->doppler_scale; high = 1.0f; break;
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET: {
      // Written as a negation so that NaN is refused along with negative values.
      if (!(value >= 0.0f)) return RaiseALError(*this, AL_INVALID_VALUE);
      const ALbuffer* buffer = source->current_buffer;
      if (!buffer || property == AL_BYTE_OFFSET) return;
      const double frames = property == AL_SAMPLE_OFFSET ? value : static_cast<double>(value) * buffer->frequency;
      // Whole frames, limited to the current buffer's length: 1.5 seconds at 44100 Hz is frame
      // 66150, or 50000 in a buffer of 50000 frames.
      source->position_frame = static_cast<uint32_t>(std::min<double>(std::trunc(frames), buffer->length));
      return;
    }
    default: return RaiseALError(*this, AL_INVALID_ENUM);
  }
  if (!InRange(value, low, high)) return RaiseALError(*this, AL_INVALID_VALUE);
  *field = value;
}

void ALCcontext_struct::Source3f(uint32_t name, int32_t property, float x, float y, float z) {
  HostLock lock(hooks, mutex);
  ALsource* source = FindSource(name);
  if (!source) return;
  float* field = property == AL_POSITION   ? source->position
                 : property == AL_VELOCITY ? source->velocity
                 : property == AL_DIRECTION ? source->direction
                                            : nullptr;
  if (!field) return RaiseALError(*this, AL_INVALID_ENUM);
  field[0] = x;
  field[1] = y;
  field[2] = z;
}

// Unlike the setters, which ignore an unknown source, the getters raise AL_INVALID_NAME. Float
// properties are cut toward zero, so 1.9 reads as 1.
void ALCcontext_struct::GetSourcei(uint32_t name, int32_t property, int32_t* out) {
  HostLock lock(hooks, mutex);
  const ALsource* source = FindSource(name);
  if (!source) return RaiseALError(*this, AL_INVALID_NAME);
  if (!out) return RaiseALError(*this, AL_INVALID_VALUE);
  const bool playing_or_paused = source->state == AL_PLAYING || source->state == AL_PAUSED;
  switch (property) {
    case AL_SOURCE_RELATIVE: *out = source->relative; return;
    case AL_LOOPING: *out = source->looping; return;
    case AL_REPORT_PROCESSED: *out = source->report_processed; return;
    // Tells only whether a buffer is attached, not its name.
    case AL_BUFFER: *out = source->current_buffer ? 1 : 0; return;
    case AL_SOURCE_STATE: *out = source->state; return;
    case AL_PENDING_STATE: *out = source->pending_state; return;
    case AL_BUFFERS_QUEUED: *out = source->buffers_queued; return;
    case AL_BUFFERS_PROCESSED: *out = source->buffers_processed; return;
    case AL_SOURCE_TYPE: *out = source->source_type; return;
    case AL_DISTANCE_MODEL: *out = source->distance_model; return;
    case AL_LINKED_SOURCE: *out = source->linked_master ? static_cast<int32_t>(source->linked_master->name) : -1; return;
    case AL_CONE_INNER_ANGLE: *out = static_cast<int32_t>(source->cone_inner_angle); return;
    case AL_CONE_OUTER_ANGLE: *out = static_cast<int32_t>(source->cone_outer_angle); return;
    case AL_REFERENCE_DISTANCE: *out = static_cast<int32_t>(source->reference_distance); return;
    case AL_ROLLOFF_FACTOR: *out = static_cast<int32_t>(source->rolloff_factor); return;
    // 2147483520 is the largest float that fits an int32_t; without the limit, converting a max
    // distance near the float maximum would be undefined.
    case AL_MAX_DISTANCE: *out = static_cast<int32_t>(std::min(source->max_distance, 2147483520.0f)); return;
    case AL_DOPPLER_SCALE: *out = static_cast<int32_t>(source->doppler_scale); return;
    case AL_SEC_OFFSET: *out = static_cast<int32_t>(source->GetSecOffset()); return;
    // The raw position in the current buffer, without the marker mapping that AL_SEC_OFFSET
    // applies, and 0 while the source is starting.
    case AL_SAMPLE_OFFSET: *out = playing_or_paused ? static_cast<int32_t>(source->position_frame) : 0; return;
    case AL_BYTE_OFFSET: *out = 0; return;
    default: return RaiseALError(*this, AL_INVALID_ENUM);
  }
}

void ALCcontext_struct::GetSourcef(uint32_t name, int32_t property, float* out) {
  HostLock lock(hooks, mutex);
  const ALsource* source = FindSource(name);
  if (!source) return RaiseALError(*this, AL_INVALID_NAME);
  if (!out) return RaiseALError(*this, AL_INVALID_VALUE);
  const bool playing_or_paused = source->state == AL_PLAYING || source->state == AL_PAUSED;
  switch (property) {
    case AL_CONE_INNER_ANGLE: *out = source->cone_inner_angle; return;
    case AL_CONE_OUTER_ANGLE: *out = source->cone_outer_angle; return;
    case AL_REFERENCE_DISTANCE: *out = source->reference_distance; return;
    case AL_ROLLOFF_FACTOR: *out = source->rolloff_factor; return;
    case AL_MAX_DISTANCE: *out = source->max_distance; return;
    case AL_DOPPLER_SCALE: *out = source->doppler_scale; return;
    case AL_PITCH: *out = source->pitch; return;
    case AL_MIN_GAIN: *out = source->min_gain; return;
    case AL_MAX_GAIN: *out = source->max_gain; return;
    case AL_CONE_OUTER_GAIN: *out = source->cone_outer_gain; return;
    // Reads the gain in effect, while Sourcef writes the target, so a value just set may not be
    // read back at once.
    case AL_GAIN: *out = source->current_gain; return;
    case AL_SEC_OFFSET: *out = static_cast<float>(source->GetSecOffset()); return;
    case AL_SAMPLE_OFFSET: *out = playing_or_paused ? static_cast<float>(source->position_frame) : 0.0f; return;
    case AL_BYTE_OFFSET: *out = 0.0f; return;
    default: return RaiseALError(*this, AL_INVALID_ENUM);
  }
}

}  // namespace zt

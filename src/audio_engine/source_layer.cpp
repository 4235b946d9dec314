// The context, its AL buffers and the format table.
#include "audio_engine/source_layer.h"

#include <algorithm>

#include "audio_engine/buffer_queue.h"
#include "audio_engine/conventions.h"

namespace zt {
namespace {

// Maps channel counts and sample sizes to AL formats and back, and keeps a context's buffers from
// creation to deletion. Table rows stand for 1, 2, 4, 6, 7 and 8 channels, columns for 1, 2, 4 and
// 8 bytes per sample, and 0 marks a pair without a format. BufferData uses the table to turn a
// byte size into frames, and DestroyBuffer detaches a buffer from its sources before freeing it.
// DestroyBuffer, the lookups and the active-list helpers take no lock themselves, so their callers
// must hold the context mutex.
constexpr uint32_t kFormatTable[6][4] = {
    {AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32, AL_FORMAT_MONO_DOUBLE_EXT},
    {AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_STEREO_DOUBLE_EXT},
    {AL_FORMAT_QUAD8, AL_FORMAT_QUAD16, AL_FORMAT_QUAD32, 0},
    {AL_FORMAT_51CHN8, AL_FORMAT_51CHN16, AL_FORMAT_51CHN32, 0},
    {AL_FORMAT_61CHN8, AL_FORMAT_61CHN16, AL_FORMAT_61CHN32, 0},
    {AL_FORMAT_71CHN8, AL_FORMAT_71CHN16, AL_FORMAT_71CHN32, 0},
};
// The two older quad values, 8-bit and 16-bit.
constexpr uint32_t kOldQuad8 = 0x10004;
constexpr uint32_t kOldQuad16 = 0x10005;

// Both ranges hold only formats listed in the table, so BufferData never divides by a frame size
// of zero.
bool IsMonoOrStereo(uint32_t format) {
  return (format >= AL_FORMAT_MONO8 && format <= AL_FORMAT_STEREO16) ||
         (format >= AL_FORMAT_MONO_FLOAT32 && format <= AL_FORMAT_STEREO_DOUBLE_EXT);
}

}  // namespace

// Six channels of 2 bytes select row 3, column 1: AL_FORMAT_51CHN16. An unlisted count such as 3
// channels, or an empty cell such as 4 channels of 8 bytes, gives 0.
uint32_t FormatFor(int32_t channels, int32_t bytes_per_sample) {
  int32_t row = -1;
  switch (channels) {
    case 1: row = 0; break;
    case 2: row = 1; break;
    case 4: row = 2; break;
    case 6: row = 3; break;
    case 7: row = 4; break;
    case 8: row = 5; break;
  }
  int32_t column = -1;
  switch (bytes_per_sample) {
    case 1: column = 0; break;
    case 2: column = 1; break;
    case 4: column = 2; break;
    case 8: column = 3; break;
  }
  return row < 0 || column < 0 ? 0 : kFormatTable[row][column];
}

// The older quad values are not in the table, so they are tested first. Empty cells are skipped,
// otherwise format 0 would match one and report 4 channels.
int32_t FormatChannels(uint32_t format) {
  if (format == kOldQuad8 || format == kOldQuad16) return 4;
  static constexpr int32_t kRowChannels[6] = {1, 2, 4, 6, 7, 8};
  for (int32_t row = 0; row < 6; ++row)
    for (uint32_t cell : kFormatTable[row])
      if (cell != 0 && cell == format) return kRowChannels[row];
  return 0;
}

int32_t FormatBytesPerSample(uint32_t format) {
  if (format == kOldQuad8) return 1;
  if (format == kOldQuad16) return 2;
  static constexpr int32_t kColumnBytes[4] = {1, 2, 4, 8};
  for (const auto& row : kFormatTable)
    for (int32_t column = 0; column < 4; ++column)
      if (row[column] != 0 && row[column] == format) return kColumnBytes[column];
  return 0;
}

// The hooks member is declared before the mutex, so it is bound by the time the mutex is created
// through it. Being a reference, it needs the host hooks to outlive the context.
ALCcontext_struct::ALCcontext_struct(const HostHooks& host_hooks) : hooks(host_hooks), mutex(hooks.mutex.create()) {
  processed_fifos.reserve(8);
}

ALCcontext_struct::~ALCcontext_struct() {
  for (ALbuffer* buffer : buffers) {
    if (buffer->owns_data) hooks.allocator.free(const_cast<uint8_t*>(buffer->data));
    delete buffer;
  }
  hooks.mutex.destroy(mutex);
}

ALsource* ALCcontext_struct::FindSource(uint32_t name) const {
  for (ALsource* source : sources)
    if (source->name == name) return source;
  return nullptr;
}

ALbuffer* ALCcontext_struct::FindBuffer(uint32_t name) const {
  if (name == 0) return nullptr;
  for (ALbuffer* buffer : buffers)
    if (buffer->name == name) return buffer;
  return nullptr;
}

void ALCcontext_struct::AddActive(ALsource* source) {
  if (std::find(active.begin(), active.end(), source) == active.end()) active.push_back(source);
}

void ALCcontext_struct::RemoveActive(ALsource* source) {
  const auto it = std::find(active.begin(), active.end(), source);
  if (it != active.end()) active.erase(it);
}

void ALCcontext_struct::DistanceModel(uint32_t model) {
  HostLock lock(hooks, mutex);
  if (model != AL_NONE && (model < AL_INVERSE_DISTANCE || model > AL_EXPONENT_DISTANCE_SCALED))
    return RaiseALError(*this, AL_INVALID_VALUE);
  distance_model = static_cast<int32_t>(model);
}

void ALCcontext_struct::SetListenerGain(float gain) {
  HostLock lock(hooks, mutex);
  // Written as a negation so that NaN is rejected along with negative gains.
  if (!(gain >= 0.0f)) return RaiseALError(*this, AL_INVALID_VALUE);
  listener_gain = gain;
}

void ALCcontext_struct::GenBuffers(int32_t n, uint32_t* names) {
  HostLock lock(hooks, mutex);
  for (int32_t i = 0; i < n; ++i) {
    auto* buffer = new ALbuffer;
    buffer->name = next_buffer_name++;
    buffers.push_back(buffer);
    names[i] = buffer->name;
  }
}

void ALCcontext_struct::DestroyBuffer(ALbuffer* buffer) {
  // Sources holding the buffer stop first, so that no mix pass reads freed data.
  for (const auto& source : owned_sources_) {
    bool queued = false;
    for (ALbuffer* b = source->queue_head; b; b = b->queued_next) queued = queued || b == buffer;
    if (!queued && source->current_buffer != buffer) continue;
    if (source->state != AL_INITIAL && source->state != AL_STOPPED) StopSource(*source);
    if (source->current_buffer == buffer) source->current_buffer = nullptr;
    // StopSource may already have taken the buffer off the queue, so the links are tested again.
    // Sources in AL_INITIAL or AL_STOPPED skip that call and are unlinked here: removing B from A,
    // B, C joins A to C, and where a neighbour is missing the head or tail moves instead.
    if (queued && (buffer->queued_previous || source->queue_head == buffer)) {
      (buffer->queued_previous ? buffer->queued_previous->queued_next : source->queue_head) = buffer->queued_next;
      (buffer->queued_next ? buffer->queued_next->queued_previous : source->queue_tail) = buffer->queued_previous;
      buffer->queued_next = buffer->queued_previous = nullptr;
      --source->buffers_queued;
      // With 3 queued and 3 processed, removing one leaves 2 queued, so the processed count must
      // drop to 2 as well.
      source->buffers_processed = std::min(source->buffers_processed, source->buffers_queued);
    }
  }
  if (buffer->owns_data) hooks.allocator.free(const_cast<uint8_t*>(buffer->data));
  buffers.erase(std::find(buffers.begin(), buffers.end(), buffer));
  delete buffer;
}

void ALCcontext_struct::DeleteBuffers(int32_t n, const uint32_t* names) {
  HostLock lock(hooks, mutex);
  // DestroyBuffer takes the buffer off the list, which ends the inner loop. Name 0, an unknown
  // name or a repeated one finds nothing and raises no error.
  for (int32_t i = 0; i < n; ++i)
    while (ALbuffer* buffer = FindBuffer(names[i])) DestroyBuffer(buffer);
}

bool ALCcontext_struct::IsBuffer(uint32_t name) const {
  HostLock lock(hooks, mutex);
  return FindBuffer(name) != nullptr;
}

// The arguments are checked before the first write, so a rejected call leaves the buffer as it
// was. Stereo 16-bit has 4-byte frames: 4096 bytes give 1024 frames, while 4098 are refused. The
// loop range is reset to the whole buffer.
void ALCcontext_struct::BufferData(uint32_t name, uint32_t format, const void* data, int32_t size, int32_t frequency) {
  HostLock lock(hooks, mutex);
  ALbuffer* buffer = FindBuffer(name);
  if (!buffer || size <= 0) return RaiseALError(*this, AL_INVALID_VALUE);
  if (!IsMonoOrStereo(format)) return RaiseALError(*this, AL_INVALID_ENUM);
  const int32_t frame_bytes = FormatChannels(format) * FormatBytesPerSample(format);
  if (size % frame_bytes != 0) return RaiseALError(*this, AL_INVALID_VALUE);
  buffer->data = static_cast<const uint8_t*>(data);
  buffer->format = format;
  buffer->size = size;
  buffer->frequency = frequency;
  buffer->length = buffer->loop_end = static_cast<uint32_t>(size / frame_bytes);
  buffer->loop_start = 0;
}

void ALCcontext_struct::BufferDataFromBlock(const BufferQueueBlock& block) {
  // BufferData locks the same mutex again, so the host mutex must let one thread take it twice.
  HostLock lock(hooks, mutex);
  BufferData(block.al_buffer, static_cast<uint32_t>(block.format), block.data, static_cast<int32_t>(block.used),
             block.rate);
  // Only the address of the markers is kept, so the block must stay alive while the buffer uses
  // them.
  if (ALbuffer* buffer = FindBuffer(block.al_buffer)) buffer->block_markers = &block.markers;
}

void ALCcontext_struct::BufferOwnData(uint32_t name) {
  HostLock lock(hooks, mutex);
  if (ALbuffer* buffer = FindBuffer(name)) buffer->owns_data = 1;
}

void ALCcontext_struct::BufferSetName(uint32_t name, const char* text) {
  HostLock lock(hooks, mutex);
  if (ALbuffer* buffer = FindBuffer(name)) buffer->debug_name = text ? text : "";
}

}  // namespace zt

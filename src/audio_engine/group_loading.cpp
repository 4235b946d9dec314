// Group loading threads and the AL buffers made from in-memory file images.
#include "audio_engine/group_loading.h"

#include <cstring>

#include "audio_engine/buffer_queue.h"
#include "audio_engine/conventions.h"
#include "audio_engine/source_layer.h"
#include "audio_engine/streams.h"

namespace zt {
namespace {

uint32_t DecodeImage(const HostHooks& hooks, ALCcontext_struct& context, const std::string& name,
                     const uint8_t* bytes, int64_t size) {
  LogMessage(hooks, 4, "Decoding %s...\n", name.c_str());
  BufferQueueBlock* block = DecodeVorbisWhole(hooks, bytes, size);
  if (!block) return 0;
  uint32_t buffer = 0;
  // Clears any earlier error, so that the checks below report only what these calls caused.
  LastALError() = 0;
  context.GenBuffers(1, &buffer);
  CheckALError(hooks, "Generating buffer", __FILE__, "DecodeMemoryStream", __LINE__);
  context.BufferData(buffer, static_cast<uint32_t>(block->format), block->data, static_cast<int32_t>(block->used),
                     block->rate);
  if (CheckALError(hooks, "Buffering data", __FILE__, "DecodeMemoryStream", __LINE__) != 0) {
    // The buffer refused the samples (a layout it cannot play): they go, and so does the buffer.
    hooks.allocator.free(block->data);
    delete block;
    context.DeleteBuffers(1, &buffer);
    return 0;
  }
  // From here the buffer owns the samples, and only the block that described them is deleted. On
  // the refusal path above they are freed by hand, so they have one owner on either path.
  context.BufferOwnData(buffer);
  CheckALError(hooks, "Flagging buffer", __FILE__, "Prepare", __LINE__);
  delete block;
  return buffer;
}

}  // namespace

uint32_t MakeImageBuffer(const HostHooks& hooks, ALCcontext_struct& context, const std::string& name,
                         const uint8_t* bytes, int64_t size) {
  // The first four bytes decide the decoder, and the size test keeps the comparison inside the
  // image. Anything not starting with OggS is tried as WAV.
  if (size >= 4 && std::memcmp(bytes, "OggS", 4) == 0) return DecodeImage(hooks, context, name, bytes, size);
  LastALError() = 0;
  // This reason is logged if the WAV reader does not replace it with its own.
  const char* why = "the buffer refused its samples";
  WavCut cut;
  const uint32_t buffer = CreateBufferFromWavImage(context, bytes, size, &why, &cut);
  const int32_t error = CheckALError(hooks, "Creating buffer from image", __FILE__, "Prepare", __LINE__);
  if (error != 0 || buffer == 0) {
    LogMessage(hooks, 2, "Error: Failed to create AL buffer for sound '%s' from its file image: %s\n", name.c_str(),
               why);
    return 0;
  }
  ReportCutWav(hooks, "sound", name, cut);
  return buffer;
}

GroupLoader::GroupLoader(const HostHooks& hooks, ALCcontext_struct& context, std::vector<GroupLoadItem> items)
    : hooks_(hooks),
      context_(context),
      items_(std::move(items)),
      buffers_(items_.size(), 0),
      dropped_(items_.size(), 0) {
  // The thread starts in the body, after both parallel vectors have their full size, so Load can
  // write by index without resizing.
  hooks_.thread.create(&thread_, Run, this);
  if (!thread_) Load();  // the host could not start a thread: the group loads all the same
}

GroupLoader::~GroupLoader() {
  // The flag is raised before the join, so the thread stops at the next asset instead of loading
  // the rest. Buffers are deleted only after it has ended.
  stop_.store(true);
  if (thread_) hooks_.thread.destroy(thread_);
  for (uint32_t& buffer : buffers_)
    if (buffer != 0) context_.DeleteBuffers(1, &buffer);
}

void GroupLoader::Run(void* self) { static_cast<GroupLoader*>(self)->Load(); }

bool GroupLoader::StopRequested() const { return stop_.load() || (thread_ && hooks_.thread.should_stop(thread_)); }

void GroupLoader::Load() {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (StopRequested()) return;  // unfinished: the loader is being destroyed
    const GroupLoadItem& item = items_[i];
    uint32_t size = 0;
    // The count is copied out because the block may not be aligned for a 32-bit read. With a count
    // of 1000, the image occupies bytes 4 to 1003.
    std::memcpy(&size, item.data, 4);
    buffers_[i] = MakeImageBuffer(hooks_, context_, item.name, item.data + 4, size);
  }
  // The release pairs with the acquire in Finished: whoever sees true also sees every buffer name
  // written before it.
  finished_.store(true, std::memory_order_release);
}

void GroupLoader::Drop(int32_t asset_id) {
  // Only marks the item, as the thread may still be making its buffer; TakeBuffers deletes it
  // later.
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].asset_id == asset_id) dropped_[i] = 1;
}

std::vector<std::pair<int32_t, uint32_t>> GroupLoader::TakeBuffers() {
  std::vector<std::pair<int32_t, uint32_t>> taken;
  if (!Finished()) return taken;
  for (size_t i = 0; i < items_.size(); ++i) {
    uint32_t& buffer = buffers_[i];
    // An asset whose image could not be made into a buffer is left out of the result.
    if (buffer == 0) continue;
    if (dropped_[i])
      context_.DeleteBuffers(1, &buffer);
    else
      taken.emplace_back(items_[i].asset_id, buffer);
    // Clearing the entry completes the hand-over: neither a second call nor the destructor will
    // touch this buffer again.
    buffer = 0;
  }
  return taken;
}

}  // namespace zt

// Audio groups load on threads of their own. A load copies what the thread needs of the group's assets (their
// ids, names and data blocks) into a loader; its thread makes their AL buffers through the engine's context
// and raises its finished flag; the tick hands the buffers to the assets that are still registered and
// reports the group loaded. The thread never reads the asset tables, which the game thread keeps changing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio_engine/host_hooks.h"

namespace zt {

struct ALCcontext_struct;

// An AL buffer for an asset's file image in memory: Ogg Vorbis images are decoded whole (logged at level 4 as
// "Decoding <name>...") into a buffer that owns its samples; WAV images play from their own bytes. 0 when the
// image is neither or cannot be made into a buffer, with the failure logged. Callable from any thread.
uint32_t MakeImageBuffer(const HostHooks& hooks, ALCcontext_struct& context, const std::string& name,
                         const uint8_t* bytes, int64_t size);

// One asset of a loading group as its thread sees it.
struct GroupLoadItem {
  int32_t asset_id = -1;
  std::string name;
  const uint8_t* data = nullptr;  // u32 byte count, then the file image; lives in the group's block
};

class GroupLoader {
 public:
  // Starts the loading thread over the items through the host's thread hook; when no thread can be made
  // the items are prepared here, on the calling thread.
  GroupLoader(const HostHooks& hooks, ALCcontext_struct& context, std::vector<GroupLoadItem> items);
  // Asks the thread to stop between two assets and joins it; buffers nobody took are deleted.
  ~GroupLoader();
  GroupLoader(const GroupLoader&) = delete;
  GroupLoader& operator=(const GroupLoader&) = delete;

  // Whether the thread has prepared every asset.
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // Game thread: the asset left its table while loading; its buffer will not be handed out.
  void Drop(int32_t asset_id);
  // Game thread, once finished: the made buffers, each with its asset id (dropped assets' buffers are
  // deleted). The caller owns them from then on.
  std::vector<std::pair<int32_t, uint32_t>> TakeBuffers();

 private:
  static void Run(void* self);
  void Load();
  bool StopRequested() const;

  HostHooks hooks_;
  ALCcontext_struct& context_;
  std::vector<GroupLoadItem> items_;   // read by the thread only while it runs
  std::vector<uint32_t> buffers_;      // parallel to items_: written by the thread, read once it finished
  std::vector<uint8_t> dropped_;       // parallel to items_: game thread only
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  void* thread_ = nullptr;
};

}  // namespace zt

// The texture load manager: loads the pages of dynamic texture groups and the textures of groups made from
// files. Texture and group requests advance one state per frame (Update, from Render_EndFrame); file reads
// and image decodes run on the job worker, whose completions hand their results back under
// "TextureLoadMutex". It also holds the settings texture acquisition reads: implicit loading, the
// placeholder texture, the fallback slot and the debug-message level.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "core/core.h"
#include "gfx/texture_table.h"

namespace zt {

// Texture request states.
enum TextureRequestState : int32_t {
  kTexReqNew = 0,
  kTexReqNameFile = 1,
  kTexReqReading = 2,
  kTexReqToDecode = 3,
  kTexReqDecoding = 4,
  kTexReqToMake = 5,
  kTexReqDecoded = 6,
  kTexReqToUpload = 7,
  kTexReqDone = 8,
  kTexReqCancelled = 9,
  kTexReqFinished = 10,
  kTexReqNoSlot = 11,
  kTexReqNoFile = 12,
  kTexReqBadImage = 13,
};

// Group request states.
enum GroupRequestState : int32_t {
  kGroupReqNew = 0,
  kGroupReqLoading = 1,
  kGroupReqDone = 2,
  kGroupReqCancelled = 3,
  kGroupReqFinished = 4,
  kGroupReqGone = 5,
  kGroupReqFailed = 6,
};

// texturegroup_get_status values.
inline constexpr int32_t kTextureGroupUnloaded = 0;
inline constexpr int32_t kTextureGroupLoading = 1;
inline constexpr int32_t kTextureGroupLoaded = 2;
inline constexpr int32_t kTextureGroupFetched = 3;

struct TextureImageInfo {
  uint32_t width = 0, height = 0;
  uint32_t scale = 1;
};

struct TextureRequest {
  TextureRequest(int32_t request_id, int32_t texture, bool upload_to_gpu);
  ~TextureRequest();
  TextureRequest(const TextureRequest&) = delete;
  TextureRequest& operator=(const TextureRequest&) = delete;

  void FreeFileData();
  void FreeDecodedImage();

  const int32_t id;
  const int32_t texture_id;
  const bool upload;
  std::string file_name;
  // Written by the worker's completions, read on the main thread.
  std::atomic<uint8_t*> file_data{nullptr};
  std::atomic<uint32_t> file_size{0};
  std::atomic<std::shared_ptr<VexaImage>*> decoded_image{nullptr};
  std::atomic<Texture*> texture{nullptr};  // made from the file; handed to the slot, which owns it
  std::atomic<int32_t> info_lock{0};
  TextureImageInfo image_info;
  std::atomic<int32_t> state{kTexReqNew};
  bool cancelled = false;
  TextureSlot* slot = nullptr;
  // A decoded page going up to the GPU a band a frame; placed in its slot once every row has gone.
  std::unique_ptr<Texture> staged;
  int32_t staged_row = 0;
};

struct GroupRequest {
  int32_t id = 0;
  int32_t group_index = 0;
  bool upload = false;
  int32_t state = kGroupReqNew;
  bool cancelled = false;
};

class TextureLoadManager {
 public:
  TextureLoadManager() = default;
  // Stops the job worker first when loads were started, so no completion reaches a manager that is gone.
  ~TextureLoadManager();
  TextureLoadManager(const TextureLoadManager&) = delete;
  TextureLoadManager& operator=(const TextureLoadManager&) = delete;

  // The runtime's manager.
  static TextureLoadManager& Instance();

  // Drops every request (completions for them are then ignored) and restores the settings.
  void Reset();
  // The per-frame sweep.
  void Update();
  // Queued: one change of state per call (the first also lists the request); else runs to a final state.
  // A queued request belongs to the manager from then on.
  bool ProcessTextureRequest(TextureRequest* request, bool queued);
  bool ProcessGroupRequest(GroupRequest* request, bool queued);
  bool LoadGroup(int32_t group_index, bool upload, bool queued);
  bool UnloadGroup(int32_t group_index);
  int32_t GetGroupStatus(int32_t group_index);

  int32_t FindTextureRequest(int32_t texture_id, bool upload_only);
  int32_t FindGroupRequest(int32_t group_index, bool upload_only);
  TextureRequest* FindTextureRequestById(int32_t id);
  GroupRequest* FindGroupRequestById(int32_t id);
  void CancelTextureRequest(TextureRequest* request, bool cascade);
  void CancelTextureRequests(int32_t texture_id, bool cascade);
  void CancelGroupRequest(GroupRequest* request, bool cascade);
  void CancelGroupRequests(int32_t group_index, bool cascade);

  // New requests with ids from the two counters. Ownership passes to the caller until queued.
  std::unique_ptr<TextureRequest> NewTextureRequest(int32_t texture_id, bool upload);
  std::unique_ptr<GroupRequest> NewGroupRequest(int32_t group_index, bool upload);

  // Worker-thread completions.
  void OnTextureFileRead(uint8_t* data, uint32_t size, int32_t request_id);
  void OnTextureImageDecoded(std::shared_ptr<VexaImage> image, int32_t request_id);

  // "TextureLoadMutex": the worker's completions write request fields and slots' load errors under it.
  Mutex& mutex() { return mutex_; }

  size_t texture_request_count();
  size_t group_request_count();

  bool implicit_loading = true;
  bool debug_mode = false;
  bool async_loading = true;
  int32_t placeholder_texture_id = -1;
  int32_t debug_message_level = 0;
  TextureSlot* fallback_slot = nullptr;

 private:
  // Names the slot's file into request->file_name; false when it cannot be named.
  bool NameFile(TextureRequest& request);
  // Fills the slot from a new texture and stores it in the request.
  void InstallTexture(TextureRequest& request, std::unique_ptr<Texture> texture);
  void LogLoaded(const TextureRequest& request) const;
  // The status walk of the slot's group, when there is a slot; then state 10.
  bool Finish(TextureRequest& request, bool result);
  // Re-entrant: a cancel or a status walk may run inside a walk on the same thread.
  Mutex mutex_{"TextureLoadMutex"};
  std::list<std::unique_ptr<TextureRequest>> texture_requests_;
  std::list<std::unique_ptr<GroupRequest>> group_requests_;
  int32_t next_texture_request_id_ = 0;
  int32_t next_group_request_id_ = 0;
  bool started_jobs_ = false;
  // Bytes of decoded pages the current sweep may still send to the GPU: a frame pays for a few fresh pages
  // of texture memory, never for a whole large page at once.
  size_t upload_budget_ = 0;
};

// Recomputes a group's loaded, fetched and failed flags from its slots (never starts a load).
void TextureGroup_UpdateStatus(int32_t group_index);

}  // namespace zt

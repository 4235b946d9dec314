// The texture load manager's state machines, its per-frame sweep and the worker completions.
#include "gfx/texture_load_manager.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "gfx/gfx_world.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "images/image_codecs.h"
#include "sandbox/file_sources.h"
#include "jobs/job_manager.h"

namespace zt {
namespace {

log::Logger& Log() { return *log::GetDefaultLogger(); }

// The manager of the installed runtime, from any thread; null while there is none.
TextureLoadManager* RuntimeManager() {
  if (!HasRuntime()) return nullptr;
  GfxWorld* world = GetRuntime().Find<GfxWorld>();
  return world == nullptr ? nullptr : world->textures.load_manager.get();
}

void FileReadDone(platform::FileBlock data, uint32_t size, uint64_t request_id) {
  if (TextureLoadManager* manager = RuntimeManager()) {
    manager->OnTextureFileRead(data.release(), size, static_cast<int32_t>(request_id));
  }
}

struct DecodeJob {
  std::unique_ptr<uint8_t[]> data;  // the file's bytes, taken from the request: freed once decoded
  uint32_t size;
  int32_t request_id;
  int32_t texture_id;
};

// On the worker: decodes, and reports a failure with the texture's id in one line.
void DecodeOnWorker(DecodeJob* job) {
  std::string failure;
  std::shared_ptr<VexaImage> image = DecodeImage(job->data.get(), job->size, &failure);
  job->data.reset();
  if (image == nullptr) {
    Log().Log(log::Level::Error, "Texture {}: the page does not decode ({})\n", job->texture_id, failure);
  }
  if (TextureLoadManager* manager = RuntimeManager()) manager->OnTextureImageDecoded(std::move(image), job->request_id);
}

// Hands the file's bytes to a decode job on the worker; false, the bytes still with the request, when no job
// can take them.
bool SubmitDecode(TextureRequest& r) {
  JobManager* jobs = JobManager::Get();
  const uint32_t size = r.file_size.load();
  if (jobs == nullptr || size < 4) return false;
  auto task = std::make_unique<TaskFunction<DecodeJob>>(
      DecodeJob{std::unique_ptr<uint8_t[]>(r.file_data.exchange(nullptr)), size, r.id, r.texture_id}, DecodeOnWorker);
  if (jobs->Submit(std::move(task)) >= 0) return true;
  return false;  // the refused task was deleted with the bytes
}

int32_t NextId(int32_t& counter) {
  const int32_t id = counter;
  counter = id < 0 || id == INT32_MAX ? 0 : id + 1;
  return id;
}

// What a frame's sweep sends of decoded pages, counted in staging bytes: a whole 1024 x 1024 RGBA page. A
// page that fits goes in one copy, which the device needs not clear first; a larger one goes in bands, and
// its first band has the device clear the whole texture before it.
constexpr size_t kUploadBytesPerFrame = size_t{4} << 20;

// True while a band sent earlier has not been copied on the GPU yet (its staging buffer is not back from the
// queue). Some drivers make texture-view creation and deletion wait while their queue runs a copy, and a
// band into fresh texture memory runs long; the next band, and the texture it may create, wait for it.
bool BandsInFlight() {
  if (!Render_CanUpload()) return false;
  const StagingPool& pool = GetRenderDevice().batch.texture_staging;
  return std::any_of(pool.buffers.begin(), pool.buffers.end(),
                     [](const std::unique_ptr<StagingBuffer>& s) { return s->state == 1 && !s->failed; });
}

bool Owned(const TextureSlot* slot) { return slot != nullptr && slot->texture != nullptr && slot->substituted == 0; }

// Spins on the word with pause back-off: 1 pause at first, doubling up to 64 per wait.
void SpinLock(std::atomic<int32_t>& word) {
  int32_t pauses = 1;
  while (word.exchange(1, std::memory_order_acquire) != 0) {
    for (int32_t i = 0; i < pauses; ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#else
      std::this_thread::yield();
#endif
    }
    pauses = std::min(pauses * 2, 64);
  }
}

}  // namespace

TextureRequest::TextureRequest(int32_t request_id, int32_t texture, bool upload_to_gpu)
    : id(request_id), texture_id(texture), upload(upload_to_gpu) {}

TextureRequest::~TextureRequest() {
  FreeFileData();
  FreeDecodedImage();
}

void TextureRequest::FreeFileData() {
  delete[] file_data.exchange(nullptr);
  file_size.store(0);
}

void TextureRequest::FreeDecodedImage() { delete decoded_image.exchange(nullptr); }

TextureLoadManager::~TextureLoadManager() {
  // A read or decode still running would call back into this manager: the worker stops first.
  // Loads ran through the job manager, so it exists.
  if (started_jobs_ && HasRuntime()) {
    if (JobManager* jobs = JobManager::Get()) jobs->Stop();
  }
}

TextureLoadManager& TextureLoadManager::Instance() {
  std::unique_ptr<TextureLoadManager>& manager = GetGfxWorld().textures.load_manager;
  if (manager == nullptr) manager = std::make_unique<TextureLoadManager>();
  return *manager;
}

void TextureLoadManager::Reset() {
  std::scoped_lock lock(mutex_);
  // A page half sent leaves no partial GPU copy a later upload of its id would find.
  for (const std::unique_ptr<TextureRequest>& r : texture_requests_) {
    if (r->staged != nullptr && !Owned(r->slot)) Render_ReleaseTexture(r->texture_id);
  }
  texture_requests_.clear();
  group_requests_.clear();
  implicit_loading = true;
  debug_mode = false;
  async_loading = true;
  placeholder_texture_id = -1;
  debug_message_level = 0;
  fallback_slot = nullptr;
}

std::unique_ptr<TextureRequest> TextureLoadManager::NewTextureRequest(int32_t texture_id, bool upload) {
  std::scoped_lock lock(mutex_);
  return std::make_unique<TextureRequest>(NextId(next_texture_request_id_), texture_id, upload);
}

std::unique_ptr<GroupRequest> TextureLoadManager::NewGroupRequest(int32_t group_index, bool upload) {
  auto request = std::make_unique<GroupRequest>();
  request->id = NextId(next_group_request_id_);
  request->group_index = group_index;
  request->upload = upload;
  return request;
}

size_t TextureLoadManager::texture_request_count() {
  std::scoped_lock lock(mutex_);
  return texture_requests_.size();
}

size_t TextureLoadManager::group_request_count() {
  std::scoped_lock lock(mutex_);
  return group_requests_.size();
}

void TextureLoadManager::Update() {
  upload_budget_ = kUploadBytesPerFrame;
  // The last band's copy has usually run since the frame's tick, but its buffer's answer only arrives when
  // the device is polled: polled here, the next band goes in this frame instead of the next one.
  if (BandsInFlight()) Render_DeviceTick();
  {
    std::scoped_lock lock(mutex_);
    for (auto it = texture_requests_.begin(); it != texture_requests_.end();) {
      TextureRequest* request = it->get();
      ProcessTextureRequest(request, true);
      it = request->state.load() == kTexReqFinished ? texture_requests_.erase(it) : std::next(it);
    }
  }
  std::scoped_lock lock(mutex_);
  for (auto it = group_requests_.begin(); it != group_requests_.end();) {
    GroupRequest* request = it->get();
    ProcessGroupRequest(request, true);
    it = request->state == kGroupReqFinished ? group_requests_.erase(it) : std::next(it);
  }
}

bool TextureLoadManager::NameFile(TextureRequest& request) {
  TextureSlot& slot = *request.slot;
  const TextureGroupInfo* group = TextureGroup_Get(slot.group_index);
  char name[260];
  if (group == nullptr) {
    std::snprintf(name, sizeof name, "texture_%d.qxtex", slot.file_number);
  } else if (group->mode == static_cast<int32_t>(TextureGroupMode::Files)) {
    const std::string* path = nullptr;
    for (size_t i = 0; i < group->texture_ids.size() && i < group->file_paths.size(); ++i) {
      if (Texture_Find(group->texture_ids[i]) == &slot) {
        path = &group->file_paths[i];
        break;
      }
    }
    if (path == nullptr) return false;
    std::snprintf(name, sizeof name, "%s", path->c_str());
  } else if (group->directory.empty()) {
    std::snprintf(name, sizeof name, "%s_%d.%s", group->name.c_str(), slot.index_in_group, group->extension.c_str());
  } else {
    std::snprintf(name, sizeof name, "%s/%s_%d.%s", group->directory.c_str(), group->name.c_str(), slot.index_in_group,
                  group->extension.c_str());
  }
  request.file_name = name;
  return true;
}

void TextureLoadManager::LogLoaded(const TextureRequest& request) const {
  if (debug_message_level > 0) {
    const uint32_t size = request.file_size.load();
    Log().Log(log::Level::Verbose, "Loaded texture - {} - {}({:#08x})\n", request.file_name, size, size);
  }
}

void TextureLoadManager::InstallTexture(TextureRequest& request, std::unique_ptr<Texture> texture) {
  texture->id = request.texture_id;
  SpinLock(request.info_lock);
  request.image_info.width = static_cast<uint32_t>(texture->width);
  request.image_info.height = static_cast<uint32_t>(texture->height);
  request.image_info.scale = static_cast<uint32_t>(GetTextureGlobalScale());
  request.info_lock.store(0, std::memory_order_release);
  TextureSlot& slot = *request.slot;
  slot.SetSize(texture->width, texture->height);
  slot.scale = GetTextureGlobalScale();
  slot.load_error = 0;
  slot.texture = texture.get();
  slot.substituted = 0;
  slot.state = 1;
  request.texture.store(texture.release());
}

bool TextureLoadManager::Finish(TextureRequest& request, bool result) {
  if (request.slot != nullptr) TextureGroup_UpdateStatus(request.slot->group_index);
  request.state.store(kTexReqFinished);
  return result && request.slot != nullptr;
}

bool TextureLoadManager::ProcessTextureRequest(TextureRequest* request, bool queued) {
  std::scoped_lock lock(mutex_);
  TextureRequest& r = *request;
  auto fail_file = [&r] {
    if (r.slot != nullptr) r.slot->load_error = -1;
    r.state.store(kTexReqNoFile);
  };
  // What states 3, 5 and 6 check first: a cancel, a slot gone, or a texture the slot already owns (then to
  // `owned_state`, or on to upload or done). True when one of them moved the request on.
  auto settled = [&r](int32_t owned_state) {
    if (!r.cancelled && r.slot != nullptr && !Owned(r.slot)) return false;
    r.FreeFileData();
    r.FreeDecodedImage();
    r.state.store(r.cancelled ? kTexReqCancelled : r.slot == nullptr ? kTexReqNoSlot : owned_state);
    return true;
  };
  const int32_t loaded_state = r.upload ? kTexReqToUpload : kTexReqDone;
  for (;;) {
    const int32_t state = r.state.load();
    switch (state) {
      case kTexReqNew:
        r.slot = Texture_Find(r.texture_id);
        r.state.store(r.slot != nullptr ? kTexReqNameFile : kTexReqNoSlot);
        if (queued) {
          texture_requests_.emplace_back(request);
          return false;
        }
        continue;
      case kTexReqNameFile:
        if (r.cancelled) {
          r.state.store(kTexReqCancelled);
        } else if (r.slot == nullptr) {
          r.state.store(kTexReqNoSlot);
        } else if (Owned(r.slot)) {
          r.state.store(loaded_state);
        } else if (!NameFile(r)) {
          fail_file();
        } else if (queued) {
          r.state.store(kTexReqReading);
          started_jobs_ = true;
          if (!ReadFileAsyncFromSources(r.file_name, FileReadDone, static_cast<uint64_t>(r.id))) fail_file();
        } else {
          uint32_t size = 0;
          platform::FileBlock data = ReadFileFromSources(r.file_name, &size);
          if (data != nullptr && size != 0) {
            r.file_data.store(data.release());
            r.file_size.store(size);
            r.state.store(kTexReqToMake);
          } else {
            fail_file();
          }
        }
        break;
      case kTexReqReading:
      case kTexReqDecoding:
        return false;
      case kTexReqToDecode:
        if (settled(loaded_state)) break;
        if (r.file_data.load() == nullptr) {
          fail_file();
        } else {
          // The page goes up in bands once decoded: their staging buffer gets ready meanwhile.
          if (queued && Render_CanUpload()) PrepareTextureStaging(kUploadBytesPerFrame);
          r.state.store(kTexReqDecoding);
          started_jobs_ = true;
          if (!SubmitDecode(r)) {
            // Made on this thread instead; bytes a refused job took went with it.
            r.state.store(r.file_data.load() != nullptr ? kTexReqToMake : kTexReqNoFile);
            if (r.file_data.load() == nullptr) r.slot->load_error = -1;
          }
        }
        break;
      case kTexReqToMake:
        if (settled(loaded_state)) break;
        if (r.file_data.load() == nullptr) {
          fail_file();
        } else {
          LogLoaded(r);
          std::unique_ptr<Texture> texture = MakeTextureFromEncoded(r.file_data.load(), r.file_size.load(), r.texture_id);
          r.FreeFileData();
          if (texture == nullptr) {
            r.slot->load_error = -1;
            r.state.store(kTexReqBadImage);
          } else {
            texture->source_data = nullptr;
            InstallTexture(r, std::move(texture));
            r.state.store(loaded_state);
          }
        }
        break;
      case kTexReqDecoded:
        if (r.staged != nullptr) {
          // Going up in bands. Given up when cancelled or when the slot got a texture meanwhile; the partial
          // GPU copy goes unless that texture uses it.
          if (r.cancelled || r.slot == nullptr || Owned(r.slot)) {
            if (!Owned(r.slot)) Render_ReleaseTexture(r.texture_id);
            r.staged.reset();
            r.state.store(r.cancelled ? kTexReqCancelled : r.slot == nullptr ? kTexReqNoSlot : kTexReqDone);
            break;
          }
          if (upload_budget_ == 0 || BandsInFlight()) return false;
          const int32_t before = r.staged_row;
          const bool whole = Texture_UploadRows(*r.staged, GetTextureGlobalScale(), &r.staged_row, upload_budget_);
          const size_t row_bytes = (static_cast<size_t>(std::max(r.staged->width, 1)) * 4 + 255) & ~size_t{255};
          const size_t sent = static_cast<size_t>(r.staged_row - before) * row_bytes;
          upload_budget_ -= std::min(upload_budget_, std::max<size_t>(sent, 1));
          if (!whole && r.staged_row != before) return false;
          // Every row sent, or the device refused a band: the slot gets the texture either way, resident
          // only when whole (else its image stays for a later upload).
          std::unique_ptr<Texture> texture = std::move(r.staged);
          Texture& placed = *texture;
          InstallTexture(r, std::move(texture));
          if (whole) {
            Texture_MarkResident(placed);
            placed.image.reset();
          } else {
            Render_ReleaseTexture(r.texture_id);
          }
          r.state.store(kTexReqDone);
          break;
        }
        if (settled(kTexReqDone)) break;
        if (r.decoded_image.load() == nullptr) {
          fail_file();
        } else {
          LogLoaded(r);
          std::shared_ptr<VexaImage>* decoded = r.decoded_image.exchange(nullptr);
          std::shared_ptr<VexaImage> image = decoded != nullptr ? std::move(*decoded) : nullptr;
          delete decoded;
          std::unique_ptr<Texture> texture = MakeTextureFromImage(std::move(image), r.texture_id);
          if (texture == nullptr) {
            r.slot->load_error = -1;
            r.state.store(kTexReqBadImage);
            break;
          }
          if (queued && Render_CanUpload()) {
            // Up in bands over the next frames, starting with this one's budget.
            texture->id = r.texture_id;
            r.staged = std::move(texture);
            r.staged_row = 0;
            continue;
          }
          InstallTexture(r, std::move(texture));
          // Straight from the decoded image, which goes once uploaded (kept while there is no device).
          Texture_Upload(r.texture_id, true);
          r.state.store(kTexReqDone);
        }
        break;
      case kTexReqToUpload:
        if (r.cancelled) {
          r.state.store(kTexReqCancelled);
        } else {
          if (r.slot != nullptr && r.slot->substituted == 0) {
            Texture_Upload(r.slot->texture != nullptr ? r.slot->texture->id : -1, true);
          }
          r.state.store(kTexReqDone);
        }
        break;
      case kTexReqDone:
      case kTexReqCancelled:
        return Finish(r, true);
      case kTexReqNoSlot:
      case kTexReqNoFile:
      case kTexReqBadImage:
        return Finish(r, false);
      default:  // finished
        return false;
    }
    if (queued) return false;
  }
}

void TextureLoadManager::OnTextureFileRead(uint8_t* data, uint32_t size, int32_t request_id) {
  std::scoped_lock lock(mutex_);
  TextureRequest* request = FindTextureRequestById(request_id);
  if (request == nullptr) {
    delete[] data;
    return;
  }
  if (data != nullptr && size != 0) {
    delete[] request->file_data.exchange(data);
    request->file_size.store(size);
    request->state.store(request->upload ? kTexReqToDecode : kTexReqToMake);
  } else {
    delete[] data;
    if (request->slot != nullptr) request->slot->load_error = -1;
    request->state.store(kTexReqNoFile);
  }
}

void TextureLoadManager::OnTextureImageDecoded(std::shared_ptr<VexaImage> image, int32_t request_id) {
  std::scoped_lock lock(mutex_);
  TextureRequest* request = FindTextureRequestById(request_id);
  if (request == nullptr) return;
  if (image != nullptr) {
    delete request->decoded_image.exchange(new std::shared_ptr<VexaImage>(std::move(image)));
    request->state.store(kTexReqDecoded);
  } else {
    if (request->slot != nullptr) request->slot->load_error = -1;
    request->state.store(kTexReqBadImage);
  }
}

bool TextureLoadManager::ProcessGroupRequest(GroupRequest* request, bool queued) {
  std::scoped_lock lock(mutex_);
  GroupRequest& r = *request;
  for (;;) {
    const TextureGroupInfo* group = TextureGroup_Get(r.group_index);
    switch (r.state) {
      case kGroupReqNew: {
        if (group == nullptr) {
          r.state = kGroupReqGone;
          break;
        }
        for (const int32_t id : group->texture_ids) {
          if (Texture_Find(id) == nullptr) continue;
          std::unique_ptr<TextureRequest> texture = NewTextureRequest(id, r.upload);
          ProcessTextureRequest(queued ? texture.release() : texture.get(), queued);
        }
        r.state = kGroupReqLoading;
        if (queued) {
          group_requests_.emplace_back(request);
          return true;
        }
        break;
      }
      case kGroupReqLoading:
        if (r.cancelled) {
          r.state = kGroupReqCancelled;
        } else if (group == nullptr) {
          r.state = kGroupReqGone;
        } else if (group->failed) {
          r.state = kGroupReqFailed;
        } else if (group->loaded && (!r.upload || group->fetched)) {
          r.state = kGroupReqDone;
        } else if (!queued) {
          return false;  // the texture requests all ran: judged once
        } else {
          return true;
        }
        break;
      case kGroupReqDone:
      case kGroupReqCancelled:
        r.state = kGroupReqFinished;
        return true;
      case kGroupReqGone:
      case kGroupReqFailed:
        r.state = kGroupReqFinished;
        return false;
      default:
        return false;
    }
    if (queued) return true;
  }
}

bool TextureLoadManager::LoadGroup(int32_t group_index, bool upload, bool queued) {
  const TextureGroupInfo* group = TextureGroup_Get(group_index);
  if (group == nullptr) {
    Log().Log(log::Level::Verbose, "TextureLoadManager::LoadGroup(): Texture group with index {} not found\n",
              group_index);
    return false;
  }
  if (group->mode == static_cast<int32_t>(TextureGroupMode::Archive)) {
    Log().Log(log::Level::Verbose,
              "TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with texturegroup_load() - \"{}\" "
              "is of type Default\n",
              group->name);
    return true;
  }
  if (group->loaded && (!upload || group->fetched)) return true;
  if (FindGroupRequest(group_index, upload) != -1) return false;
  std::unique_ptr<GroupRequest> request = NewGroupRequest(group_index, upload);
  if (queued) return ProcessGroupRequest(request.release(), true);
  ProcessGroupRequest(request.get(), false);
  group = TextureGroup_Get(group_index);
  return group != nullptr && group->loaded && (!upload || group->fetched);
}

bool TextureLoadManager::UnloadGroup(int32_t group_index) {
  const TextureGroupInfo* group = TextureGroup_Get(group_index);
  if (group == nullptr) {
    Log().Log(log::Level::Verbose, "TextureLoadManager::UnloadGroup(): No texture group with index {}\n",
              group_index);
    return false;
  }
  if (group->mode == static_cast<int32_t>(TextureGroupMode::Archive)) {
    Log().Log(log::Level::Verbose, "TextureLoadManager::UnloadGroup(): Texture group {} is in WAD and can't be unloaded\n",
              group->name);
    return false;
  }
  CancelGroupRequests(group_index, true);
  FlushBatch(false);
  const bool files = group->mode == static_cast<int32_t>(TextureGroupMode::Files);
  for (const int32_t id : group->texture_ids) {
    TextureSlot* slot = Texture_Find(id);
    if (slot == nullptr) continue;
    if (files) {
      Texture_Free(id);
    } else if (Owned(slot)) {
      Texture_Free(slot->texture->id);
    }
  }
  TextureGroup_UpdateStatus(group_index);
  return true;
}

void TextureGroup_UpdateStatus(int32_t group_index) {
  TextureGroupInfo* group = TextureGroup_Get(group_index);
  if (group == nullptr) return;
  // A failed read on the worker writes a slot's load error under the manager's lock.
  std::scoped_lock lock(TextureLoadManager::Instance().mutex());
  group->loaded = true;
  group->fetched = true;
  group->failed = false;
  for (const int32_t id : group->texture_ids) {
    // A pure lookup: checking a status never starts a load.
    const TextureSlot* slot = Texture_Find(id);
    if (slot == nullptr) {
      group->loaded = group->fetched = false;
      return;
    }
    if (slot->load_error != 0) group->failed = true;
    if (slot->texture == nullptr || slot->substituted != 0 || slot->state != 1) {
      group->loaded = group->fetched = false;
      return;
    }
    if ((slot->texture->flags & kTextureResident) == 0) group->fetched = false;
  }
}

int32_t TextureLoadManager::GetGroupStatus(int32_t group_index) {
  const TextureGroupInfo* group = TextureGroup_Get(group_index);
  if (group == nullptr) return -1;
  if (group->fetched) return kTextureGroupFetched;
  const int32_t request = FindGroupRequest(group_index, false);
  if (request == -1) return group->loaded ? kTextureGroupLoaded : kTextureGroupUnloaded;
  if (FindGroupRequestById(request) != nullptr) return group->loaded ? kTextureGroupLoaded : kTextureGroupLoading;
  return kTextureGroupUnloaded;
}

int32_t TextureLoadManager::FindTextureRequest(int32_t texture_id, bool upload_only) {
  std::scoped_lock lock(mutex_);
  // A cancelled request loads nothing more: it neither blocks a new one nor counts as loading.
  for (const std::unique_ptr<TextureRequest>& r : texture_requests_) {
    if (r->texture_id == texture_id && !r->cancelled && (!upload_only || r->upload)) return r->id;
  }
  return -1;
}

int32_t TextureLoadManager::FindGroupRequest(int32_t group_index, bool upload_only) {
  std::scoped_lock lock(mutex_);
  for (const std::unique_ptr<GroupRequest>& r : group_requests_) {
    if (r->group_index == group_index && !r->cancelled && (!upload_only || r->upload)) return r->id;
  }
  return -1;
}

TextureRequest* TextureLoadManager::FindTextureRequestById(int32_t id) {
  std::scoped_lock lock(mutex_);
  for (const std::unique_ptr<TextureRequest>& r : texture_requests_) {
    if (r->id == id) return r.get();
  }
  return nullptr;
}

GroupRequest* TextureLoadManager::FindGroupRequestById(int32_t id) {
  std::scoped_lock lock(mutex_);
  for (const std::unique_ptr<GroupRequest>& r : group_requests_) {
    if (r->id == id) return r.get();
  }
  return nullptr;
}

void TextureLoadManager::CancelTextureRequest(TextureRequest* request, bool cascade) {
  std::scoped_lock lock(mutex_);
  request->cancelled = true;
  if (!cascade || request->slot == nullptr) return;
  for (const std::unique_ptr<GroupRequest>& g : group_requests_) {
    if (g->group_index == request->slot->group_index) CancelGroupRequest(g.get(), false);
  }
}

void TextureLoadManager::CancelTextureRequests(int32_t texture_id, bool cascade) {
  std::scoped_lock lock(mutex_);
  for (const std::unique_ptr<TextureRequest>& r : texture_requests_) {
    if (r->texture_id == texture_id) CancelTextureRequest(r.get(), cascade);
  }
}

void TextureLoadManager::CancelGroupRequest(GroupRequest* request, bool cascade) {
  std::scoped_lock lock(mutex_);
  request->cancelled = true;
  if (!cascade) return;
  const TextureGroupInfo* group = TextureGroup_Get(request->group_index);
  if (group == nullptr) return;
  for (const std::unique_ptr<TextureRequest>& r : texture_requests_) {
    if (std::find(group->texture_ids.begin(), group->texture_ids.end(), r->texture_id) != group->texture_ids.end()) {
      CancelTextureRequest(r.get(), false);
    }
  }
}

void TextureLoadManager::CancelGroupRequests(int32_t group_index, bool cascade) {
  std::scoped_lock lock(mutex_);
  for (const std::unique_ptr<GroupRequest>& r : group_requests_) {
    if (r->group_index == group_index) CancelGroupRequest(r.get(), cascade);
  }
}

}  // namespace zt

// Device bring-up, the window's surface, the fixed targets and the GPU texture store.
#include "gfx/render_device.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <variant>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/log.h"
#include "gfx/adapter_report.h"
#include "gfx/gfx.h"
#include "gfx/gfx_world.h"
#include "gfx/render_batch.h"
#include "gfx/render_world.h"
#include "gfx/shader_program.h"
#include "gfx/texture_copies.h"
#include "gfx/texture_table.h"
#include "platform/dialogs.h"
#include "timing/profiler.h"
#include "window/runtime_framework.h"
#include <chrono>

namespace zt {

namespace {

log::Logger& Log() { return *log::GetDefaultLogger(); }

// The clock is the steady one, so a change of the system's date cannot age or revive a cached
// blob. The value has meaning only against other values of this clock, which holds for the time
// handed to ExpireOld too.
int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Dereferences the device's api pointer, so helpers built on it, such as DefaultView and
// ReleaseView, need CreateRenderDevice to have opened the library first.
const wgpu::Api& Api() { return *GetRenderDevice().api; }

// A software driver's queue thread (lavapipe) allocates and frees megabytes of vertex and binning memory
// in every frame. With glibc's starting thresholds (trim above 128 KiB) that thread's arena returns the
// memory to the kernel at the end of each frame and faults it back in, zeroed, in the next: on lavapipe
// that was two thirds of a 20,000-sprite frame. The thresholds start where glibc's own sliding rule stops
// (blocks up to 32 MiB from the heap, twice that kept free before trimming), so freed memory is reused.
void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

// A null descriptor asks WebGPU for a view of the whole texture in its own format. The caller owns
// the reference that comes back and must release it.
wgpu::TextureView DefaultView(wgpu::Texture texture) { return Api().TextureCreateView(texture, nullptr); }

// Takes the handle by reference and nulls it, so a second release of the same handle does nothing
// and a later assignment cannot leak or double-free the old view.
void ReleaseView(wgpu::TextureView& view) {
  if (view != nullptr) Api().TextureViewRelease(view);
  view = nullptr;
}

// The adapter request's answer arrives inside the request (spontaneous callbacks): keep the adapter, or
// the reason there is none.
struct AdapterAnswer {
  wgpu::Adapter adapter = nullptr;
  std::string message;
};

// Runs while RequestAdapter is still on the stack, and writes straight into its local answer. The
// message is a view of text that belongs to the callback's caller, so it is copied into a string
// here.
void OnAdapter(uint32_t, wgpu::Adapter adapter, wgpu::StringView message, void* userdata, void*) {
  auto* answer = static_cast<AdapterAnswer*>(userdata);
  answer->adapter = adapter;
  answer->message = wgpu::ToString(message);
}

// The callback gets the address of a local, which is sound because the answer comes before
// InstanceRequestAdapter returns. A null adapter in the result means this back end has none, and
// the message then says why. A non-null one is owned by the caller.
AdapterAnswer RequestAdapter(int32_t backend, int32_t power) {
  const ProfilerScope scope("wgpu::Instance.RequestAdapter(...)");
  RenderDevice& d = GetRenderDevice();
  wgpu::RequestAdapterOptions options;
  options.featureLevel = wgpu::kFeatureLevelCore;
  options.powerPreference = static_cast<uint32_t>(power);
  options.backendType = static_cast<uint32_t>(backend);
  AdapterAnswer answer;
  wgpu::CallbackInfo<wgpu::RequestAdapterCallback> callback;
  callback.mode = wgpu::kAllowSpontaneous;
  callback.callback = OnAdapter;
  callback.userdata1 = &answer;
  d.api->InstanceRequestAdapter(d.instance, &options, callback);
  return answer;
}

// The reason code is passed over: a loss brought about by our own shutdown is told apart in
// ReportDeviceLost, by the shutting_down flag.
void OnDeviceLost(const wgpu::Device*, uint32_t, wgpu::StringView message, void*, void*) {
  ReportDeviceLost(wgpu::ToString(message));
}

void OnUncapturedError(const wgpu::Device*, uint32_t type, wgpu::StringView message, void*, void*) {
  ReportUncapturedError(type, wgpu::ToString(message));
}

// A plain function because the device takes a C callback; userdata is the address of the device's
// blob_cache, set in CreateRenderDevice. The result is the stored blob's size, with 0 for a miss.
size_t LoadBlob(const void* key, size_t key_size, void* value, size_t value_size, void* userdata) {
  return static_cast<PipelineBlobCache*>(userdata)->LoadData(key, key_size, value, value_size);
}

void StoreBlob(const void* key, size_t key_size, const void* value, size_t value_size, void* userdata) {
  static_cast<PipelineBlobCache*>(userdata)->StoreData(key, key_size, value, value_size);
}

// The present modes the surface offers now.
std::vector<uint32_t> OfferedPresentModes() {
  // Without a surface, or when the query fails, the list is empty. Offers then says no to each
  // mode, so callers need no separate error path.
  RenderDevice& d = GetRenderDevice();
  std::vector<uint32_t> modes;
  if (d.surface == nullptr) return modes;
  wgpu::Padded<wgpu::SurfaceCapabilities> caps;
  if (d.api->SurfaceGetCapabilities(d.surface, d.adapter, &caps.value) != wgpu::kStatusSuccess) return modes;
  // The array belongs to the capabilities and goes with SurfaceCapabilitiesFreeMembers, so the
  // modes are copied out before that call.
  modes.assign(caps.value.presentModes, caps.value.presentModes + caps.value.presentModeCount);
  d.api->SurfaceCapabilitiesFreeMembers(caps.value);
  return modes;
}

bool Offers(const std::vector<uint32_t>& modes, uint32_t mode) {
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// Picks the chained source struct by the variant's alternative; any alternative other than X11 or
// Wayland throws, since a surface needs one of the two. The caller owns the surface returned.
wgpu::Surface CreateSurfaceFromSource(const platform::PlatformWindowSource& source) {
  RenderDevice& d = GetRenderDevice();
  wgpu::SurfaceDescriptor descriptor;
  // Both source structs are declared outside the branches because the descriptor keeps a pointer
  // into one of them until InstanceCreateSurface has read it.
  wgpu::SurfaceSourceXlibWindow xlib;
  wgpu::SurfaceSourceWaylandSurface wayland;
  if (const auto* x11 = std::get_if<platform::PlatformWindowSourceX11>(&source)) {
    xlib.display = x11->display;
    xlib.window = x11->window;
    descriptor.nextInChain = &xlib.chain;
  } else if (const auto* wl = std::get_if<platform::PlatformWindowSourceWayland>(&source)) {
    wayland.display = wl->display;
    wayland.surface = wl->surface;
    descriptor.nextInChain = &wayland.chain;
  } else {
    throw std::runtime_error("The game window has no X11 or Wayland surface to draw into");
  }
  return d.api->InstanceCreateSurface(d.instance, &descriptor);
}

// Registers one of the fixed targets at the back-buffer size.
void CreateFixedTarget(int32_t id, int32_t width, int32_t height) {
  // Logical size and texture size are the same here. Render_CreateRenderTarget ignores an id that
  // already has a record, so a target that changes size must be removed before this call.
  Render_CreateRenderTarget(id, width, height, width, height, kFormatCodeRGBA8);
}

}  // namespace

// A code without a case, 11 among them, gives kFormatUndefined, which cannot make a texture.
// Render_CreateRenderTarget turns 11 away before it gets here.
uint32_t WebGpuFormatOfCode(int32_t code) {
  switch (code) {
    case 6: return wgpu::kFormatBGRA8Unorm;
    case 7: return wgpu::kFormatDepth24Plus;
    case 8: return wgpu::kFormatDepth24PlusStencil8;
    case 9: return wgpu::kFormatR16Float;
    case 10: return wgpu::kFormatR32Float;
    case 12: return wgpu::kFormatR8Unorm;
    case 13: return wgpu::kFormatRG8Unorm;
    case 14: return wgpu::kFormatRGBA16Float;
    case 15: return wgpu::kFormatRGBA32Float;
    default: return wgpu::kFormatUndefined;
  }
}

// ---- Records

GPUTextureEntry& GPUTextureEntry::operator=(GPUTextureEntry&& other) noexcept {
  // On a self-move Release would destroy the very textures that are about to be kept.
  if (this != &other) {
    Release();
    api = other.api;
    // The source is left with null handles, so its own Release finds nothing and each texture and
    // view keeps exactly one owning entry. The entries may therefore move about inside the store
    // while their handles stay the same.
    texture = std::exchange(other.texture, nullptr);
    msaa_texture = std::exchange(other.msaa_texture, nullptr);
    view = std::exchange(other.view, nullptr);
    msaa_view = std::exchange(other.msaa_view, nullptr);
    sample_view = std::exchange(other.sample_view, nullptr);
    sample_count = other.sample_count;
    width = other.width;
    height = other.height;
    format = other.format;
    usage = other.usage;
    mip_levels = other.mip_levels;
  }
  return *this;
}

// Views go before the textures they look into. TextureDestroy gives up the memory at once instead
// of waiting for the last reference, so a view someone else still holds must not be used in new
// work afterwards. An entry whose api was not set owns nothing.
void GPUTextureEntry::Release() {
  if (api == nullptr) return;
  for (wgpu::TextureView* v : {&view, &msaa_view, &sample_view}) {
    if (*v != nullptr) api->TextureViewRelease(*v);
    *v = nullptr;
  }
  for (wgpu::Texture* t : {&texture, &msaa_texture}) {
    if (*t != nullptr) {
      api->TextureDestroy(*t);
      api->TextureRelease(*t);
    }
    *t = nullptr;
  }
}

// A record owns references to views and no textures; those belong to the GPUTextureEntry of the
// same id. The old views are released before the new ones are taken over.
RenderTargetRecord& RenderTargetRecord::operator=(RenderTargetRecord&& other) noexcept {
  if (this != &other) {
    ReleaseViews();
    api = other.api;
    width = other.width;
    height = other.height;
    texture_width = other.texture_width;
    texture_height = other.texture_height;
    sample_count = other.sample_count;
    colour_view = std::exchange(other.colour_view, nullptr);
    msaa_view = std::exchange(other.msaa_view, nullptr);
    depth_view = std::exchange(other.depth_view, nullptr);
    load_pass = std::move(other.load_pass);
    clear_pass = std::move(other.clear_pass);
    format = other.format;
    // pass_record is copied as it stands: the view handles keep their values in the move, so a
    // record that was in step stays in step without another SyncPassRecord.
    pass_record = other.pass_record;
  }
  return *this;
}

RenderTargetRecord::~RenderTargetRecord() { ReleaseViews(); }

void RenderTargetRecord::ReleaseViews() {
  if (api == nullptr) return;
  for (wgpu::TextureView* v : {&colour_view, &msaa_view, &depth_view}) {
    if (*v != nullptr) api->TextureViewRelease(*v);
    *v = nullptr;
  }
}

// pass_record keeps plain copies of the handles and takes no references here. Call this after each
// SetView, or the next pass built from it would name a view that SetView may have released.
void RenderTargetRecord::SyncPassRecord() {
  pass_record.view = colour_view;
  pass_record.multisample_view = msaa_view;
  pass_record.sample_count = static_cast<uint32_t>(sample_count);
  pass_record.depth_view = depth_view;
}

// The new view gains its reference before the old one loses its own. In the other order, setting
// the view that is already in the slot could drop its last reference and store a dead handle. A
// null view empties the slot. The record's api must be set first.
void RenderTargetRecord::SetView(wgpu::TextureView* slot, wgpu::TextureView view) {
  if (view != nullptr) api->TextureViewAddRef(view);
  if (*slot != nullptr) api->TextureViewRelease(*slot);
  *slot = view;
}

RenderDevice::~RenderDevice() {
  if (api == nullptr) return;
  // Releasing the device reports it lost; that is no news at the end.
  shutting_down = true;
  // Teardown runs from what depends on the device down to the device itself: queued draws and
  // batch buffers, then encoders, targets and textures, the surface, and at the end queue, device,
  // adapter and instance.
  draw_queue.Release();
  for (DeferredDepth& deferred : deferred_depth) {
    deferred.replay.Release(*api);
    if (deferred.view != nullptr) api->TextureViewRelease(deferred.view);
  }
  deferred_depth.clear();
  batch.ReleaseBuffers();
  commit.Release();
  copy_pipelines.Release();
  // Command buffers still waiting here are dropped without being submitted; each holds a reference
  // that has to be given back.
  for (wgpu::CommandBuffer buffer : pending_command_buffers) api->CommandBufferRelease(buffer);
  if (current_pass != nullptr) api->RenderPassEncoderRelease(current_pass);
  if (current_encoder != nullptr) api->CommandEncoderRelease(current_encoder);
  // Records hold references to views of the stored textures, so they let go before the store
  // destroys the textures.
  targets.Clear();
  textures.Clear();
  if (surface != nullptr) {
    // The configuration holds a device reference of its own, taken in CreateRenderSurface, apart
    // from the one released further down. Headless runs have no surface and took no such
    // reference.
    if (configuration.device != nullptr) api->DeviceRelease(configuration.device);
    api->SurfaceRelease(surface);
  }
  if (swap_chain_depth_view != nullptr) api->TextureViewRelease(swap_chain_depth_view);
  if (swap_chain_view != nullptr) api->TextureViewRelease(swap_chain_view);
  if (swap_chain_texture != nullptr) api->TextureRelease(swap_chain_texture);
  if (queue != nullptr) api->QueueRelease(queue);
  if (device != nullptr) api->DeviceRelease(device);
  if (adapter != nullptr) api->AdapterRelease(adapter);
  if (instance != nullptr) api->InstanceRelease(instance);
}

RenderDevice& GetRenderDevice() { return GetGfxWorld().render_device; }

// ---- Pipeline blob cache

size_t PipelineBlobCache::LoadData(const void* key, size_t key_size, void* value, size_t value_size) {
  // A linear scan of the first used_ slots. The result is the full stored size even when less was
  // copied: with 100 bytes stored and a value_size of 40, 40 bytes are written and 100 is
  // returned. A null value copies nothing, which lets a caller ask for the size first and fetch
  // the bytes in a second call.
  for (size_t i = 0; i < used_; ++i) {
    Slot& slot = slots_[i];
    // An empty key marks a free slot, so a zero-length key would match any hole left by ExpireOld;
    // the key_size test rules that out.
    if (slot.key.size() != key_size || key_size == 0 || std::memcmp(slot.key.data(), key, key_size) != 0) continue;
    // Any hit renews the slot's age, a size query with a null value included.
    slot.last_use_us = NowMicros();
    if (value != nullptr) std::memcpy(value, slot.value.data(), std::min(value_size, slot.value.size()));
    return slot.value.size();
  }
  return 0;
}

void PipelineBlobCache::StoreData(const void* key, size_t key_size, const void* value, size_t value_size) {
  // An empty key cannot be stored, as the slot would still count as free and be handed out again.
  if (key_size == 0) return;
  // The index is settled before the reference is bound: FindFreeSlot may grow the vector and move
  // each slot. The slot counts as free until its key is written below.
  Slot& slot = slots_[FindFreeSlot()];
  const auto* k = static_cast<const uint8_t*>(key);
  const auto* v = static_cast<const uint8_t*>(value);
  slot.key.assign(k, k + key_size);
  slot.value.assign(v, v + value_size);
  slot.last_use_us = NowMicros();
}

// Reuses the lowest hole, else doubles the vector with a minimum of 8. From empty, it grows to 8,
// sets used_ to 1 and returns 0; with 8 full slots it grows to 16, sets used_ to 9 and returns 8.
size_t PipelineBlobCache::FindFreeSlot() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].key.empty()) {
      // used_ is one past the highest slot that may be filled. Filling a hole below it must not
      // lower it, or LoadData would stop short of the entries above.
      used_ = std::max(used_, i + 1);
      return i;
    }
  }
  const size_t first_new = slots_.size();
  slots_.resize(std::max<size_t>(8, slots_.size() * 2));
  used_ = first_new + 1;
  return first_new;
}

// A negative max_age_us turns expiry off. A blob whose age equals the limit goes too: with a limit
// of 1000, an age of 999 stays and 1000 is dropped.
void PipelineBlobCache::ExpireOld(int64_t now_us) {
  if (max_age_us < 0) return;
  // Walks from the top so that used_ can shrink along the way: with used_ at 3 and slots 1 and 2
  // too old, it falls to 2 and then to 1. A slot that was already empty is stepped over without
  // lowering it, so used_ is an upper bound, not a count.
  for (size_t i = used_; i-- > 0;) {
    Slot& slot = slots_[i];
    if (slot.key.empty() || now_us - slot.last_use_us < max_age_us) continue;
    slot = Slot{};
    if (i + 1 == used_) used_ = i;
  }
}

void PipelineBlobCache::Clear() {
  slots_.clear();
  used_ = 0;
}

// ---- Device

void ReportUncapturedError(uint32_t type, const std::string& message) {
  const char* format = type == wgpu::kErrorValidation    ? "[UNCAPTURED VALIDATION ERROR]: {}\n"
                       : type == wgpu::kErrorOutOfMemory ? "[UNCAPTURED OUT OF MEMORY ERROR]: {}\n"
                       : type == wgpu::kErrorInternal    ? "[UNCAPTURED INTERNAL ERROR]: {}\n"
                                                         : "[GENERIC ERROR]: {}\n";
  // The error is counted and logged, not thrown: this is reached from a C callback inside the
  // WebGPU library, through which a C++ exception should not pass.
  GetRenderDevice().uncaptured_errors += 1;
  Log().Log(log::Level::Error, format, message);
}

void ReportDeviceLost(const std::string& message) {
  // The flag is raised by both ShutdownRenderer and the device's destructor before they let the
  // device go, so an expected loss neither logs an error nor sets device_lost.
  if (GetRenderDevice().shutting_down) return;
  GetRenderDevice().device_lost = true;
  Log().Log(log::Level::Error, "[DEVICE LOST]: {}\n", message);
}

// Builds each object from the one before: library, instance, adapter, device, queue. A step that
// cannot be made throws runtime_error; what exists by then already sits in the RenderDevice, whose
// destructor releases it. CreateRenderSurface relies on the headless flag settled here.
void CreateRenderDevice(int32_t backend_type, int32_t power_preference) {
  RenderDevice& d = GetRenderDevice();
  std::string error;
  if (!d.library.Open(&error)) throw std::runtime_error(error);
  d.api = d.library.api();
  const wgpu::Api& api = *d.api;
  KeepFreedMemoryForReuse();
  if (d.dump_adapter_info) PrintEveryAdapterReport(api);

  const char* const toggles[] = {"allow_unsafe_apis"};
  // The instance descriptor reaches the toggles through pointers to these locals, and the second
  // CreateInstance below uses the same chain, so they have to live until then.
  wgpu::DawnTogglesDescriptor toggle_descriptor;
  toggle_descriptor.enabledToggleCount = 1;
  toggle_descriptor.enabledToggles = toggles;
  wgpu::InstanceDescriptor instance_descriptor;
  instance_descriptor.nextInChain = &toggle_descriptor.chain;
  // Read-backs block on their mapping instead of polling with sleeps (which overshot by up to twice the wait).
  instance_descriptor.capabilities.timedWaitAnyEnable = 1;
  instance_descriptor.capabilities.timedWaitAnyMaxCount = 1;
  d.instance = api.CreateInstance(&instance_descriptor);
  // Noted between the two attempts, because after the second one a non-null instance no longer
  // tells whether timed waits work.
  d.timed_wait = d.instance != nullptr;
  if (d.instance == nullptr) {
    // An instance that cannot wait with a timeout is made without it: read-backs poll.
    instance_descriptor.capabilities = wgpu::InstanceCapabilities{};
    d.instance = api.CreateInstance(&instance_descriptor);
  }
  if (d.instance == nullptr) throw std::runtime_error("No WebGPU adapter: the WebGPU instance could not be made");

  // The preferred back end, then any back end, then the Null one: a run without a usable GPU still plays,
  // drawing off-screen.
  AdapterAnswer answer = RequestAdapter(backend_type, power_preference);
  if (answer.adapter == nullptr && backend_type != 0) answer = RequestAdapter(0, power_preference);
  // Saved before the Null request overwrites the answer, so that the notice further down can say
  // why no real GPU was taken and not what the Null back end replied.
  std::string reason = answer.message;
  if (answer.adapter == nullptr && backend_type != 1) answer = RequestAdapter(1, power_preference);
  if (answer.adapter == nullptr) throw std::runtime_error("No WebGPU adapter: " + answer.message);
  d.adapter = answer.adapter;

  if (d.dump_adapter_info) {
    Log().Log(log::Level::Notice, "--------------------------");
    Log().Log(log::Level::Notice, "     Selected Adapter     ");
    Log().Log(log::Level::Notice, "--------------------------");
    PrintAdapterReport(api, d.adapter);
  }

  // Device creation fails if it requires a feature the adapter lacks, so each is asked for only
  // after the adapter confirms it.
  std::vector<uint32_t> features;
  for (uint32_t feature : {wgpu::kFeatureTimestampQuery, wgpu::kFeatureFloat32Filterable,
                           wgpu::kFeatureBGRA8UnormStorage}) {
    if (api.AdapterHasFeature(d.adapter, feature) == 0) continue;
    features.push_back(feature);
    // Remembered because GetOrCreateColourTarget may give BGRA8 textures storage usage only on a
    // device made with this feature.
    if (feature == wgpu::kFeatureBGRA8UnormStorage) d.has_bgra8_unorm_storage = true;
  }
  // Limits left untouched ask for the WebGPU defaults. Just the buffer size and the 2D texture
  // side are raised to what the adapter reports, and if that query fails the device is made with
  // defaults throughout.
  wgpu::Limits limits;
  wgpu::Padded<wgpu::Limits> adapter_limits;
  if (api.AdapterGetLimits(d.adapter, &adapter_limits.value) == wgpu::kStatusSuccess) {
    limits.maxBufferSize = adapter_limits.value.maxBufferSize;
    // Surfaces may be as large as the adapter allows.
    limits.maxTextureDimension2D = adapter_limits.value.maxTextureDimension2D;
  }

  d.blob_cache = PipelineBlobCache{};
  wgpu::DawnCacheDeviceDescriptor cache;
  cache.loadDataFunction = LoadBlob;
  cache.storeDataFunction = StoreBlob;
  // The device keeps this pointer and calls back through it, so blob_cache must stay at its
  // address for as long as the device lives.
  cache.functionUserdata = &d.blob_cache;
  wgpu::DeviceDescriptor descriptor;
  descriptor.nextInChain = &cache.chain;
  descriptor.requiredFeatureCount = features.size();
  descriptor.requiredFeatures = features.data();
  descriptor.requiredLimits = &limits;
  descriptor.deviceLostCallbackInfo.mode = wgpu::kAllowSpontaneous;
  descriptor.deviceLostCallbackInfo.callback = OnDeviceLost;
  descriptor.uncapturedErrorCallbackInfo.callback = OnUncapturedError;
  d.device = api.AdapterCreateDevice(d.adapter, &descriptor);
  if (d.device == nullptr) throw std::runtime_error("No WebGPU device on the chosen adapter");
  // An undefined value means the adapter's limits could not be read; the field then keeps the
  // value it had. The cap at INT32_MAX keeps the cast from turning a huge limit negative.
  if (limits.maxTextureDimension2D != wgpu::kU32Undefined && limits.maxTextureDimension2D > 0) {
    d.max_texture_dimension_2d = static_cast<int32_t>(std::min<uint32_t>(limits.maxTextureDimension2D, INT32_MAX));
  }
  d.queue = api.DeviceGetQueue(d.device);
  // Installed for the device's life; the render state outlives it by a moment at the end, calling nothing.
  d.backend = MakeDeviceBackend();
  // The backend is handed over as a bare pointer, while d.backend stays the owner.
  SetGpuBackend(d.backend.get());
  // A software rasteriser (a CPU adapter) takes the passes' joined draws in pieces, and leaves depth nothing
  // reads unwritten; a GPU takes joined draws as one draw each and writes depth as it goes.
  d.draw_queue.SetMostVerticesADraw(0);
  d.defer_depth_writes = false;
  wgpu::Padded<wgpu::AdapterInfo> info;
  if (api.AdapterGetInfo(d.adapter, &info.value) == wgpu::kStatusSuccess) {
    Log().Log(log::Level::Info, "Graphics adapter: {} ({})\n", wgpu::ToString(info.value.device),
              BackendTypeName(info.value.backendType));
    if (info.value.adapterType == 3) {
      d.draw_queue.SetMostVerticesADraw(DrawQueue::kMostVerticesADrawOnACpu);
      d.defer_depth_writes = true;
    }
    // Nothing drawn on the Null back end can reach a window, so headless is switched on, which
    // sends CreateRenderSurface down its off-screen path. The notices are for a run that fell back
    // to it; one that asked for back end 1 gets none.
    d.null_adapter = info.value.backendType == 1;
    if (info.value.backendType == 1 && !d.headless) {
      d.headless = true;
      if (backend_type != 1 && !platform::HasDesktopDisplay()) {
        // Without a display there is no window to show, whatever the GPU: --headless draws off-screen on
        // purpose (and run.sh gives it the software driver).
        Log().Log(log::Level::Notice,
                  "Graphics: no display: run with --headless (the game draws off-screen and shows no window)\n");
      } else if (backend_type != 1) {
        Log().Log(log::Level::Notice, "No usable GPU ({}): the game draws off-screen and shows no window\n",
                  reason.empty() ? std::string("only the Null back end answered") : reason);
      }
    }
    // The info's strings belong to the WebGPU library, so they are freed after the last message
    // that reads them.
    api.AdapterInfoFreeMembers(info.value);
  }
}

// Needs the device and queue from CreateRenderDevice. Both paths end alike: swap_chain_view and
// swap_chain_depth_view are filled, from an ordinary texture when headless or from the window's
// surface otherwise, and the back buffer becomes the current target. The view size feeds the
// default shader, the other size the targets.
void CreateRenderSurface(platform::PlatformWindow* window, const platform::PlatformWindowSource& source,
                         int32_t width, int32_t height, int32_t view_width, int32_t view_height) {
  RenderDevice& d = GetRenderDevice();
  const wgpu::Api& api = *d.api;
  d.window = window;
  InitBatcher(d.device, d.queue);
  d.back_buffer_width = width;
  d.back_buffer_height = height;
  const FrameworkOptions& options = GetFrameworkOptions();
  CreateDefaultShader(0, 0, static_cast<float>(view_width), static_cast<float>(view_height),
                      options.interpolate_pixels);
  SetWindowColour(options.window_colour, 1.0f);
  if (d.headless) {
    CreateFixedTarget(kSwapChainTargetId, width, height);
    const RenderTargetRecord* record = FindRenderTarget(kSwapChainTargetId);
    d.swap_chain_view = record->colour_view;
    // The device takes references of its own beside the record's, since the two are released
    // apart: the record on removal, these in ResizeRenderTargets or the destructor.
    api.TextureViewAddRef(d.swap_chain_view);
    d.swap_chain_depth_view = record->depth_view;
    // The depth view is null when surface_depth_enabled is off, as Render_CreateRenderTarget then
    // makes no twin.
    if (d.swap_chain_depth_view != nullptr) api.TextureViewAddRef(d.swap_chain_depth_view);
  } else {
    d.surface = CreateSurfaceFromSource(source);
    wgpu::Padded<wgpu::SurfaceCapabilities> caps;
    if (api.SurfaceGetCapabilities(d.surface, d.adapter, &caps.value) == wgpu::kStatusSuccess) {
      const wgpu::SurfaceCapabilities& c = caps.value;
      const bool bgra = std::find(c.formats, c.formats + c.formatCount, wgpu::kFormatBGRA8Unorm) !=
                        c.formats + c.formatCount;
      // BGRA8 wins when it is offered and is also the guess for an empty list; otherwise the
      // surface's first format is taken.
      d.surface_format = bgra || c.formatCount == 0 ? wgpu::kFormatBGRA8Unorm : c.formats[0];
      // Copying into the surface's image is optional in WebGPU, and configuring a usage the
      // surface does not offer is an error, so the usage is added below only when it is listed.
      d.swap_chain_copy_target = (c.usages & wgpu::texture_usage::kCopyDst) != 0;
      api.SurfaceCapabilitiesFreeMembers(c);
    }
    const std::vector<uint32_t> modes = OfferedPresentModes();
    // The start is without vertical sync where possible: Mailbox shows the newest frame without
    // tearing, Immediate may tear, and Fifo waits for the display and is the mode left when
    // neither is offered. SetVSync can change the choice later.
    const uint32_t present = Offers(modes, wgpu::kPresentMailbox)     ? wgpu::kPresentMailbox
                             : Offers(modes, wgpu::kPresentImmediate) ? wgpu::kPresentImmediate
                                                                      : wgpu::kPresentFifo;
    d.configuration = wgpu::SurfaceConfiguration{};
    // The configuration outlives this call and is used again by ResizeRenderTargets and SetVSync,
    // so it holds its own device reference, given back in the destructor.
    api.DeviceAddRef(d.device);
    d.configuration.device = d.device;
    d.configuration.format = d.surface_format;
    d.configuration.width = static_cast<uint32_t>(width);
    d.configuration.height = static_cast<uint32_t>(height);
    d.configuration.presentMode = present;
    if (d.swap_chain_copy_target) d.configuration.usage |= wgpu::texture_usage::kCopyDst;
    api.SurfaceConfigure(d.surface, &d.configuration);
    Log().Log(log::Level::Info, "Swap chain: format {}, present mode {}\n", d.surface_format, present);
    // Made ahead of the fixed target, which then finds this twin in the store instead of creating
    // one. It exists here even with surface_depth_enabled off. An antialias level of 0 means no
    // multisampling, hence the lower bound of one sample.
    GPUTextureEntry* depth = GetOrCreateDepthTwin(kSwapChainTargetId | kDepthTwinBit, width, height,
                                                  std::max<int32_t>(1, d.antialias_level));
    d.swap_chain_depth_view = depth->view;
    api.TextureViewAddRef(d.swap_chain_depth_view);
    // This gives the swap chain's id a record with an ordinary stored texture behind it; the
    // surface image's view takes the place of the colour view further down.
    CreateFixedTarget(kSwapChainTargetId, width, height);
    // The window was made hidden; it shows once there is something to present into it.
    if (window != nullptr) window->Show();
    wgpu::SurfaceTexture current;
    api.SurfaceGetCurrentTexture(d.surface, &current);
    // The surface may have no image to give. When it has one, the texture's reference is kept in
    // swap_chain_texture until it is released.
    if (current.texture != nullptr) {
      d.swap_chain_view = DefaultView(current.texture);
      d.swap_chain_texture = current.texture;
      d.surface_image_acquired = true;
    }
  }
  // When headless, this sets the view the record already has, which SetView allows for by adding a
  // reference before it drops one.
  SetRenderTargetColourView(kSwapChainTargetId, d.swap_chain_view);
  SetRenderTargetDepthView(kSwapChainTargetId, d.swap_chain_depth_view);
  CreateFixedTarget(kBackBufferId, width, height);
  // Drawing starts out in the back buffer, a target of its own, and not in the swap chain's image.
  SetTargetSlot(0, kBackBufferId, kBackBufferId);
  SetRenderTarget(0, kBackBufferId, -1);
  Render_AgeFrameResources();
}

// Creation hands back whatever already exists under an id, at its old size, so each fixed target
// is removed from both the records and the store before it is made anew. Depth twins live under
// their own ids and need the same.
void ResizeRenderTargets(int32_t width, int32_t height) {
  RenderDevice& d = GetRenderDevice();
  const wgpu::Api& api = *d.api;
  // What was drawn into the old targets is submitted before they go.
  FlushBatch(true);
  d.targets.Remove(kSwapChainTargetId);
  ReleaseGPUTexture(kSwapChainTargetId);
  ReleaseGPUTexture(kSwapChainTargetId | kDepthTwinBit);
  d.targets.Remove(kSwapChainTargetId | kDepthTwinBit);
  ReleaseView(d.swap_chain_depth_view);
  if (d.headless) {
    ReleaseView(d.swap_chain_view);
    CreateFixedTarget(kSwapChainTargetId, width, height);
    const RenderTargetRecord* record = FindRenderTarget(kSwapChainTargetId);
    d.swap_chain_view = record->colour_view;
    api.TextureViewAddRef(d.swap_chain_view);
    d.swap_chain_depth_view = record->depth_view;
    // As at creation, the device adds its own reference, for the new record may be removed without
    // these views being released.
    if (d.swap_chain_depth_view != nullptr) api.TextureViewAddRef(d.swap_chain_depth_view);
    SetRenderTargetColourView(kSwapChainTargetId, d.swap_chain_view);
  } else {
    d.configuration.width = static_cast<uint32_t>(width);
    d.configuration.height = static_cast<uint32_t>(height);
    // Size is the sole change: format, usage and present mode carry over, so an earlier SetVSync
    // survives the resize.
    api.SurfaceConfigure(d.surface, &d.configuration);
    CreateFixedTarget(kSwapChainTargetId, width, height);
    GPUTextureEntry* depth = GetOrCreateDepthTwin(kSwapChainTargetId | kDepthTwinBit, width, height,
                                                  std::max<int32_t>(1, d.antialias_level));
    d.swap_chain_depth_view = depth->view;
    api.TextureViewAddRef(d.swap_chain_depth_view);
  }
  SetRenderTargetDepthView(kSwapChainTargetId, d.swap_chain_depth_view);
  d.targets.Remove(kBackBufferId);
  d.targets.Remove(kBackBufferId | kDepthTwinBit);
  ReleaseGPUTexture(kBackBufferId);
  ReleaseGPUTexture(kBackBufferId | kDepthTwinBit);
  CreateFixedTarget(kBackBufferId, width, height);
  d.back_buffer_width = width;
  d.back_buffer_height = height;
  // Observers are told once the new targets exist and the stored back-buffer size is updated, so
  // one that reads either sees the new state.
  for (const ViewObserver observer : GetRenderWorld().view_observers) {
    observer(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
  }
  SetViewport(0, 0, static_cast<float>(width), static_cast<float>(height));
}

// Does nothing without a surface, as in a headless run. A mode that is not offered is logged and
// the present mode in force stays; otherwise the surface is configured again at once.
void SetVSync(bool on) {
  RenderDevice& d = GetRenderDevice();
  if (d.surface == nullptr) return;
  const std::vector<uint32_t> modes = OfferedPresentModes();
  if (on) {
    if (!Offers(modes, wgpu::kPresentFifo)) {
      Log().Log(log::Level::Error, "Cannot enable VSync: Fifo present mode not supported on this adapter\n");
      return;
    }
    d.configuration.presentMode = wgpu::kPresentFifo;
  } else if (Offers(modes, wgpu::kPresentMailbox)) {
    d.configuration.presentMode = wgpu::kPresentMailbox;
  } else if (Offers(modes, wgpu::kPresentImmediate)) {
    d.configuration.presentMode = wgpu::kPresentImmediate;
  } else {
    Log().Log(log::Level::Error,
              "Cannot disable VSync: neither Mailbox nor Immediate present mode is supported\n");
    return;
  }
  d.api->SurfaceConfigure(d.surface, &d.configuration);
}

void SetAntialiasLevel(int32_t level) {
  RenderDevice& d = GetRenderDevice();
  // Only a single level the display accepts makes a sample count: against the mask 4, levels 2, 5, 6 and 12
  // store 0 (a level sharing a bit with the mask is not a sample count the device can make).
  const bool single = level > 0 && level < 256 && (level & (level - 1)) == 0;
  // A power of two shares no bit with the number below it: 4 & 3 is 0, while 6 & 5 is 4, so 6 is
  // refused. With mask 4, level 4 is stored as 4. Level 2 is a single bit but misses the mask and
  // stores 0. The bound of 256 keeps the value within the uint8_t.
  const uint8_t stored = single && (level & d.supported_antialias_levels) != 0 ? static_cast<uint8_t>(level) : 0;
  // Existing textures keep their sample count; the change just raises a request to reconfigure,
  // and storing the same level again raises none.
  if (stored != d.antialias_level) {
    d.antialias_level = stored;
    d.reconfigure_requested = true;
  }
}

int32_t GetAntialiasLevel() { return GetRenderDevice().antialias_level; }

void ShutdownRenderer() {
  RenderDevice& d = GetRenderDevice();
  if (d.rendering_disabled) return;
  d.blob_cache.Clear();
  // Set before DeviceDestroy, whose loss callback would otherwise log an error. The handles are
  // not released here; that is left to the RenderDevice destructor.
  d.shutting_down = true;
  // Destroying the device waits for the work already submitted, so that no driver thread is still running
  // it (compiling a shader, say) while the process ends and tears down the driver's own state.
  if (d.device != nullptr) d.api->DeviceDestroy(d.device);
}

// ---- Texture store

RenderTargetRecord* FindRenderTarget(int32_t id) { return GetRenderDevice().targets.Get(id); }
// The pointer leads into the store and may go stale when another texture is inserted, so fetch it
// again after any call that can create one. It is null for an unknown id.
GPUTextureEntry* FindGPUTexture(int32_t id) { return GetRenderDevice().textures.Get(id); }

namespace {

// The store's textures are two-dimensional with one mip and one layer, and all can be copied, sampled and
// drawn into.
wgpu::TextureDescriptor StoreTexture(int32_t width, int32_t height, uint32_t format, int32_t samples) {
  using namespace wgpu::texture_usage;
  wgpu::TextureDescriptor descriptor;
  descriptor.size = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
  descriptor.format = format;
  descriptor.sampleCount = static_cast<uint32_t>(std::max(1, samples));
  descriptor.usage = kCopySrc | kCopyDst | kTextureBinding | kRenderAttachment;
  return descriptor;
}

}  // namespace

// An id already in the store is returned as it is, whatever size, samples or format are asked for.
// With 2 or more samples there are two textures: one multisampled to draw into, and a
// single-sample one that can be sampled and copied. At 4 samples, msaa_texture has 4 and texture
// has 1.
GPUTextureEntry* GetOrCreateColourTarget(int32_t id, int32_t width, int32_t height, int32_t samples,
                                         int32_t format) {
  RenderDevice& d = GetRenderDevice();
  if (GPUTextureEntry* entry = d.textures.Get(id)) return entry;
  const wgpu::Api& api = *d.api;
  GPUTextureEntry entry;
  entry.api = d.api;
  wgpu::TextureDescriptor descriptor = StoreTexture(width, height, WebGpuFormatOfCode(format), samples);
  if (samples >= 2) {
    entry.msaa_texture = api.DeviceCreateTexture(d.device, &descriptor);
    entry.msaa_view = DefaultView(entry.msaa_texture);
  }
  descriptor.sampleCount = 1;
  // Storage usage is added after the multisampled texture is made, since WebGPU does not allow it
  // on multisampled textures.
  if (descriptor.format == wgpu::kFormatBGRA8Unorm && d.has_bgra8_unorm_storage) {
    descriptor.usage |= wgpu::texture_usage::kStorageBinding;
  }
  entry.texture = api.DeviceCreateTexture(d.device, &descriptor);
  entry.view = DefaultView(entry.texture);
  // A second view of the same texture, not a shared handle, because Release gives back view and
  // sample_view one by one.
  entry.sample_view = DefaultView(entry.texture);
  entry.sample_count = samples >= 2 ? samples : 1;
  entry.width = width;
  entry.height = height;
  entry.format = descriptor.format;
  entry.usage = descriptor.usage;
  NoteTexturesWritten();
  d.textures.Insert(id, std::move(entry));
  // The local entry has been moved from, so the caller gets the stored one.
  return d.textures.Get(id);
}

// Unlike a colour target, the twin is one texture that is itself multisampled. It has to match the
// colour target's size and sample count, because attachments of one pass must agree in both.
GPUTextureEntry* GetOrCreateDepthTwin(int32_t depth_id, int32_t width, int32_t height, int32_t samples) {
  RenderDevice& d = GetRenderDevice();
  if (GPUTextureEntry* entry = d.textures.Get(depth_id)) return entry;
  const wgpu::Api& api = *d.api;
  GPUTextureEntry entry;
  entry.api = d.api;
  const wgpu::TextureDescriptor descriptor = StoreTexture(width, height, wgpu::kFormatDepth24PlusStencil8, samples);
  entry.texture = api.DeviceCreateTexture(d.device, &descriptor);
  entry.view = DefaultView(entry.texture);
  // A shader can bind just one aspect of a depth-stencil texture, so sampling gets a depth-only
  // view, while the attachment view above covers both aspects.
  wgpu::TextureViewDescriptor depth_only;
  depth_only.format = wgpu::kFormatDepth24Plus;
  depth_only.dimension = wgpu::kViewDimension2D;
  depth_only.mipLevelCount = 1;
  depth_only.arrayLayerCount = 1;
  depth_only.aspect = wgpu::kAspectDepthOnly;
  entry.sample_view = api.TextureCreateView(entry.texture, &depth_only);
  entry.sample_count = std::max(1, samples);
  entry.width = width;
  entry.height = height;
  entry.format = descriptor.format;
  entry.usage = descriptor.usage;

  // Cleared at once (depth 1, stencil 0) in a pass of its own.
  wgpu::RenderPassDepthStencilAttachment attachment;
  attachment.view = entry.view;
  attachment.depthLoadOp = wgpu::kClear;
  attachment.depthStoreOp = wgpu::kStore;
  attachment.depthClearValue = 1.0f;
  attachment.stencilLoadOp = wgpu::kClear;
  attachment.stencilStoreOp = wgpu::kStore;
  wgpu::RenderPassDescriptor pass_descriptor;
  pass_descriptor.depthStencilAttachment = &attachment;
  // The clear has its own encoder and is submitted here, so it runs ahead of commands still being
  // recorded elsewhere that will use the texture once they are submitted.
  wgpu::CommandEncoder encoder = api.DeviceCreateCommandEncoder(d.device, nullptr);
  wgpu::RenderPassEncoder pass = api.CommandEncoderBeginRenderPass(encoder, &pass_descriptor);
  // The small viewport does not limit the clear: load operations cover the whole attachment, and
  // this pass draws nothing.
  api.RenderPassEncoderSetViewport(pass, 0, 0, 1, 1, 0, 1);
  api.RenderPassEncoderEnd(pass);
  wgpu::CommandBuffer commands = api.CommandEncoderFinish(encoder, nullptr);
  api.QueueSubmit(d.queue, 1, &commands);
  api.CommandBufferRelease(commands);
  api.RenderPassEncoderRelease(pass);
  api.CommandEncoderRelease(encoder);

  NoteTexturesWritten();
  d.textures.Insert(depth_id, std::move(entry));
  return d.textures.Get(depth_id);
}

// Makes the textures for an id and the record that lets passes draw into them, plus a depth twin
// under id | kDepthTwinBit when surface depth is on. The logical size may differ from the texture
// size, and the textures follow the latter. An id that already has a record is left alone.
void Render_CreateRenderTarget(int32_t id, int32_t width, int32_t height, int32_t texture_width,
                               int32_t texture_height, int32_t format) {
  RenderDevice& d = GetRenderDevice();
  if (d.rendering_disabled || d.device == nullptr || d.targets.Contains(id)) return;
  // RGBA4 has no device format: refused rather than made as a texture of undefined format.
  if (format == 11) {
    Log().Log(log::Level::Error, "Render target {} asks for format 11 (RGBA4), which the device cannot draw into\n", id);
    return;
  }
  const int32_t samples = std::max<int32_t>(1, d.antialias_level);
  GPUTextureEntry* colour = GetOrCreateColourTarget(id, texture_width, texture_height, samples, format);
  // Captures by reference, so a record made after the depth twin's insertion reads the colour
  // entry through the pointer fetched again below, not through the stale one.
  const auto make_record = [&](int32_t record_format) {
    RenderTargetRecord record;
    record.api = d.api;
    record.width = width;
    record.height = height;
    record.texture_width = texture_width;
    record.texture_height = texture_height;
    record.sample_count = samples;
    record.format = record_format;
    record.SetView(&record.colour_view, colour->view);
    record.SetView(&record.msaa_view, colour->msaa_view);
    record.SyncPassRecord();
    return record;
  };
  wgpu::TextureView depth_view = nullptr;
  if (d.surface_depth_enabled) {
    const int32_t depth_id = id | kDepthTwinBit;
    // The view's handle is copied out at once. Unlike the pointer to the entry, it stays valid
    // when entries move.
    depth_view = GetOrCreateDepthTwin(depth_id, texture_width, texture_height, samples)->view;
    colour = d.textures.Get(id);  // the insertion may have moved the entries
    // The twin's record shares the colour views but carries the depth-stencil code, so
    // TextureFormatCode of the twin's id answers with a depth format.
    RenderTargetRecord twin = make_record(kFormatCodeDepthStencil);
    twin.SetView(&twin.depth_view, depth_view);
    twin.SyncPassRecord();
    d.targets.Insert(depth_id, std::move(twin));
  }
  RenderTargetRecord record = make_record(format);
  record.SetView(&record.depth_view, depth_view);
  record.SyncPassRecord();
  d.targets.Insert(id, std::move(record));
}

void ReleaseGPUTexture(int32_t id) {
  NoteTexturesWritten();
  // Depth writes put off for a twin go first, as they would otherwise outlive the texture they
  // were meant for.
  if ((id & kDepthTwinBit) == kDepthTwinBit) DropDeferredDepth(id);
  GetRenderDevice().textures.Remove(id);
}

// Forgets the id altogether: records and textures, for both colour and depth.
// Render_ReleaseTexture drops just the one texture and keeps the record, so a later upload to that
// id still finds its format code.
void Render_PurgeTexture(int32_t id) {
  RenderDevice& d = GetRenderDevice();
  if (d.rendering_disabled) return;
  d.targets.Remove(id);
  d.targets.Remove(id | kDepthTwinBit);
  ReleaseGPUTexture(id);
  ReleaseGPUTexture(id | kDepthTwinBit);
  // Cached bind groups may name views of the textures just dropped, so the cache is emptied along
  // with them.
  Render_ClearBindGroupCache();
}

void Render_ReleaseTexture(int32_t id) {
  RenderDevice& d = GetRenderDevice();
  if (d.rendering_disabled) return;
  ReleaseGPUTexture(id);
  Render_ClearBindGroupCache();
}

int32_t Render_MaxTextureSide() { return GetRenderDevice().max_texture_dimension_2d; }

void Render_DestroyTexture(int32_t id) {
  // Negative ids are passed over, which lets a caller hand in the -1 that
  // Render_CreateFloatTexture returns on failure.
  if (id >= 0) ReleaseGPUTexture(id);
}

// The record decides the format, not the texture, so the answer is there before an upload has made
// the texture. An id without a record counts as RGBA8.
int32_t TextureFormatCode(int32_t id) {
  const RenderTargetRecord* record = FindRenderTarget(id);
  return record != nullptr ? record->format : kFormatCodeRGBA8;
}

// Pixels are written only when the texture is made by this call; an id already in the store comes
// back with its contents, size and usage unchanged. To replace an image, release the id first.
GPUTextureEntry* GetOrCreateUploadTexture(int32_t id, const uint8_t* pixels, int32_t width, int32_t height,
                                          wgpu::Flags extra_usage) {
  RenderDevice& d = GetRenderDevice();
  if (GPUTextureEntry* entry = d.textures.Get(id)) return entry;
  const wgpu::Api& api = *d.api;
  const int32_t code = TextureFormatCode(id);
  using namespace wgpu::texture_usage;
  wgpu::TextureDescriptor descriptor;
  descriptor.size = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
  // The copy's format follows its code, so its rows match the bytes per texel written; RGBA8 copies can
  // always be written as storage, which mipmap generation needs.
  descriptor.format = code == kFormatCodeRGBA8 ? wgpu::kFormatRGBA8Unorm : WebGpuFormatOfCode(code);
  descriptor.usage = kCopySrc | kCopyDst | kTextureBinding;
  // mipmap generation writes the texture as storage, a usage granted here for RGBA8 alone; other
  // formats have just the copy and sampling usages plus what the caller adds.
  if (descriptor.format == wgpu::kFormatRGBA8Unorm) descriptor.usage |= kStorageBinding;
  descriptor.usage |= extra_usage;
  GPUTextureEntry entry;
  entry.api = d.api;
  entry.texture = api.DeviceCreateTexture(d.device, &descriptor);
  entry.view = DefaultView(entry.texture);
  entry.sample_view = DefaultView(entry.texture);
  entry.width = width;
  entry.height = height;
  entry.format = descriptor.format;
  entry.usage = descriptor.usage;
  NoteTexturesWritten();
  d.textures.Insert(id, std::move(entry));
  GPUTextureEntry* made = d.textures.Get(id);
  // With null pixels the texture is left for the caller to fill, as Render_UploadTextureRows does.
  if (pixels != nullptr) {
    // WebGPU does not allow buffer copies into these depth formats, so codes 7 and 8 take a route
    // of their own.
    if (code == 7 || code == 8) {
      CopyBufferToDepthTexture(*made, id, pixels, 0, 0, width, height, 0);
    } else {
      CopyBufferToTexture(made->texture, made->format, pixels, 0, 0, width, height, 0, BytesPerTexelOfCode(code));
    }
  }
  return made;
}

bool Render_CanUpload() {
  const RenderDevice& d = GetRenderDevice();
  return !d.rendering_disabled && d.device != nullptr;
}

void Render_UploadTexture(int32_t id, const uint8_t* pixels, int32_t width, int32_t height) {
  RenderDevice& d = GetRenderDevice();
  if (d.rendering_disabled || d.device == nullptr || width <= 0 || height <= 0) return;
  GetOrCreateUploadTexture(id, pixels, width, height);
}

// Uploads one band of an image, where pixels points at the start of the whole image and not at the
// band. Bands may come in several calls; the one that starts at row 0 settles the texture's size.
bool Render_UploadTextureRows(int32_t id, const uint8_t* pixels, int32_t width, int32_t height, int32_t first_row,
                              int32_t row_count) {
  RenderDevice& d = GetRenderDevice();
  // The band is checked by subtraction, so no sum can overflow: with height 100 and first_row 90,
  // a row_count of 20 exceeds the 10 rows left and is refused.
  if (d.rendering_disabled || d.device == nullptr || pixels == nullptr || width <= 0 || height <= 0 ||
      first_row < 0 || row_count <= 0 || row_count > height - first_row) {
    return false;
  }
  const int32_t code = TextureFormatCode(id);
  // Depth copies go through a full-size float texture: they are written whole.
  if (code == 7 || code == 8) {
    if (first_row != 0 || row_count != height) return false;
    Render_UploadTexture(id, pixels, width, height);
    return true;
  }
  // A texture of another size is replaced just when the first band arrives. A later band with a
  // different size fails the check below, so it cannot wipe out bands already written.
  if (const GPUTextureEntry* old = d.textures.Get(id);
      old != nullptr && first_row == 0 && (old->width != width || old->height != height)) {
    Render_ReleaseTexture(id);
  }
  // A texture written in parts is cleared by the device before its first part: as a target that clear
  // runs on the GPU, not through fresh zeroed upload memory on this thread.
  GPUTextureEntry* entry = GetOrCreateUploadTexture(id, nullptr, width, height, wgpu::texture_usage::kRenderAttachment);
  if (entry == nullptr || entry->width != width || entry->height != height) return false;
  // Widened to size_t before multiplying, as the byte offset of a large image can pass 32 bits. At
  // width 256 and 4 bytes a texel, a row is 1024 bytes and row 10 starts at byte 10240.
  const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(BytesPerTexelOfCode(code));
  return UploadTextureRowsThroughStaging(entry->texture, entry->format,
                                         pixels + row_bytes * static_cast<size_t>(first_row), row_bytes, 0, first_row,
                                         width, row_count, BytesPerTexelOfCode(code));
}

// Makes a 512-texel-wide texture that can be sampled and written by copies but not drawn into,
// under a fresh id with no target record. Its rows are filled by Render_WriteFloatTextureRows.
// Returns -1 when rendering is off, there is no device, or the height is not positive.
int32_t Render_CreateFloatTexture(int32_t height) {
  RenderDevice& d = GetRenderDevice();
  if (d.rendering_disabled || d.device == nullptr || height <= 0) return -1;
  const int32_t id = NewRuntimeTextureId();
  wgpu::TextureDescriptor descriptor;
  descriptor.size = {512, static_cast<uint32_t>(height), 1};
  descriptor.format = wgpu::kFormatRGBA32Float;
  descriptor.usage = wgpu::texture_usage::kCopyDst | wgpu::texture_usage::kTextureBinding;
  GPUTextureEntry entry;
  entry.api = d.api;
  entry.texture = d.api->DeviceCreateTexture(d.device, &descriptor);
  entry.view = DefaultView(entry.texture);
  entry.sample_view = DefaultView(entry.texture);
  entry.width = 512;
  entry.height = height;
  entry.format = descriptor.format;
  entry.usage = descriptor.usage;
  NoteTexturesWritten();
  d.textures.Insert(id, std::move(entry));
  return id;
}

// A block is four RGBA32Float texels of 16 bytes, 64 bytes in all, and rows are packed without
// padding. Three blocks in each of 2 rows make a region 12 texels wide, with 192 bytes per row and
// 384 in all. Writing starts at column 0 and leaves texels to the right as they were.
void Render_WriteFloatTextureRows(int32_t id, int32_t first_row, int32_t row_count, const void* data,
                                  int32_t blocks_per_row) {
  RenderDevice& d = GetRenderDevice();
  const GPUTextureEntry* entry = d.textures.Get(id);
  // A request that does not fit is dropped without a message. At the fixed width of 512 texels, a
  // row takes at most 128 blocks.
  if (entry == nullptr || data == nullptr || row_count <= 0 || blocks_per_row <= 0 || first_row < 0 ||
      first_row + row_count > entry->height || 4 * blocks_per_row > entry->width) {
    return;
  }
  wgpu::TexelCopyTextureInfo destination;
  destination.texture = entry->texture;
  destination.origin = {0, static_cast<uint32_t>(first_row), 0};
  wgpu::TexelCopyBufferLayout layout;
  layout.bytesPerRow = static_cast<uint32_t>(64 * blocks_per_row);
  layout.rowsPerImage = static_cast<uint32_t>(row_count);
  const wgpu::Extent3D size{static_cast<uint32_t>(4 * blocks_per_row), static_cast<uint32_t>(row_count), 1};
  // The queue copies the data during the call, so the caller may reuse its memory at once. The
  // write takes effect before any command buffer submitted later, even one whose recording began
  // earlier.
  d.api->QueueWriteTexture(d.queue, &destination, data, static_cast<size_t>(64) * blocks_per_row * row_count, &layout,
                           &size);
  NoteTexturesWritten();
}

// Notes the ids for slots 0 to 3 and ignores other slots. One depth target serves them all, so
// depth_id counts only with slot 0.
void SetTargetSlot(int32_t slot, int32_t id, int32_t depth_id) {
  RenderDevice& d = GetRenderDevice();
  if (slot < 0 || slot > 3) return;
  d.target_slots[static_cast<size_t>(slot)] = id;
  if (slot == 0) d.depth_target_slot = depth_id;
}

void SetRenderTargetColourView(int32_t id, wgpu::TextureView view) {
  ForgetClearOf(id);
  if (RenderTargetRecord* record = FindRenderTarget(id)) {
    record->SetView(&record->colour_view, view);
    // The record's pass data must follow the new view at once, since SetView may have released the
    // one it still names.
    record->SyncPassRecord();
  }
}

void SetRenderTargetDepthView(int32_t id, wgpu::TextureView view) {
  // The colour record and its twin each hold the depth view, as Render_CreateRenderTarget set them
  // up, so both are switched together; an id without a record is passed over.
  for (int32_t each : {id, id | kDepthTwinBit}) {
    ForgetClearOf(each);
    if (RenderTargetRecord* record = FindRenderTarget(each)) {
      record->SetView(&record->depth_view, view);
      record->SyncPassRecord();
    }
  }
}

}  // namespace zt

// The render device (instance, adapter, device, queue, the window's surface), the two fixed targets every
// frame passes through (43981, the image shown on screen, and 43982, the back buffer all game drawing goes
// to), the GPU texture store's maps and target slots, and the frame's passes and submission.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/hash_map.h"
#include "gfx/gfx.h"
#include "gfx/draw_queue.h"
#include "gfx/render_commit.h"
#include "gfx/render_state.h"
#include "gfx/render_targets.h"
#include "gfx/texture_copies.h"
#include "gfx/transient_buffers.h"
#include "gfx/webgpu_library.h"
#include "platform/platform_window.h"

namespace zt {

inline constexpr int32_t kSwapChainTargetId = 43981;  // 0xABCD
inline constexpr int32_t kBackBufferId = 43982;       // 0xABCE

// Texture format codes of the texture table.
inline constexpr int32_t kFormatCodeRGBA8 = 6;
inline constexpr int32_t kFormatCodeDepthStencil = 8;
inline constexpr int32_t kFormatCodeRGBA32Float = 15;
uint32_t WebGpuFormatOfCode(int32_t code);

// The GPU objects of one texture id; owns one reference to each handle.
struct GPUTextureEntry {
  const wgpu::Api* api = nullptr;
  wgpu::Texture texture = nullptr;
  wgpu::Texture msaa_texture = nullptr;
  wgpu::TextureView view = nullptr;
  wgpu::TextureView msaa_view = nullptr;
  wgpu::TextureView sample_view = nullptr;
  int32_t sample_count = 1;
  // What `texture` was made with.
  int32_t width = 0, height = 0;
  uint32_t format = 0;
  wgpu::Flags usage = 0;
  int32_t mip_levels = 1;

  GPUTextureEntry() = default;
  GPUTextureEntry(GPUTextureEntry&& other) noexcept { *this = std::move(other); }
  GPUTextureEntry& operator=(GPUTextureEntry&& other) noexcept;
  GPUTextureEntry(const GPUTextureEntry&) = delete;
  GPUTextureEntry& operator=(const GPUTextureEntry&) = delete;
  ~GPUTextureEntry() { Release(); }
  // Releases the views and textures (destroying the textures, which frees their memory at once).
  void Release();
};

// The storage of one render-pass description: up to 16 colour attachments and a depth-stencil one.
struct PassBlock {
  std::array<wgpu::RenderPassColorAttachment, 16> colour{};
  wgpu::RenderPassDepthStencilAttachment depth_stencil{};
  wgpu::RenderPassDescriptor descriptor{};
};

// What can be drawn into: sizes, views (borrowed from the texture entries, one reference each) and the two
// pass descriptions.
struct RenderTargetRecord {
  const wgpu::Api* api = nullptr;
  int32_t width = 0, height = 0;
  int32_t texture_width = 0, texture_height = 0;
  int32_t sample_count = 1;
  wgpu::TextureView colour_view = nullptr;
  wgpu::TextureView msaa_view = nullptr;
  wgpu::TextureView depth_view = nullptr;
  std::unique_ptr<PassBlock> load_pass = std::make_unique<PassBlock>();
  std::unique_ptr<PassBlock> clear_pass = std::make_unique<PassBlock>();
  int32_t format = kFormatCodeRGBA8;
  // The views as the render state sees them; its load-pass description is rebuilt inside for each pass.
  RenderPassRecord pass_record;

  RenderTargetRecord() = default;
  RenderTargetRecord(RenderTargetRecord&& other) noexcept { *this = std::move(other); }
  RenderTargetRecord& operator=(RenderTargetRecord&& other) noexcept;
  RenderTargetRecord(const RenderTargetRecord&) = delete;
  RenderTargetRecord& operator=(const RenderTargetRecord&) = delete;
  ~RenderTargetRecord();
  void ReleaseViews();
  // Copies the views into pass_record.
  void SyncPassRecord();
  // Replaces one of the views, adding a reference to the new one and dropping the old.
  void SetView(wgpu::TextureView* slot, wgpu::TextureView view);
};

// In-memory store for the device's compiled-pipeline blobs.
class PipelineBlobCache {
 public:
  size_t LoadData(const void* key, size_t key_size, void* value, size_t value_size);
  void StoreData(const void* key, size_t key_size, const void* value, size_t value_size);
  void ExpireOld(int64_t now_us);
  void Clear();
  size_t used() const { return used_; }
  size_t capacity() const { return slots_.size(); }
  int64_t max_age_us = -1;

 private:
  struct Slot {
    std::vector<uint8_t> key, value;
    int64_t last_use_us = 0;
  };
  size_t FindFreeSlot();
  std::vector<Slot> slots_ = std::vector<Slot>(8);
  size_t used_ = 0;
};

// How many earlier frames' work may still be on the queue when a new frame starts drawing. The queue may
// run behind the game (a software driver runs it on threads of its own); without a bound, every frame it
// falls behind keeps that frame's commands, and the staging buffers waiting on them, alive.
inline constexpr size_t kFramesInFlight = 2;

struct RenderDevice {
  wgpu::WebGpuLibrary library;
  const wgpu::Api* api = nullptr;
  wgpu::Instance instance = nullptr;
  wgpu::Adapter adapter = nullptr;
  wgpu::Device device = nullptr;
  wgpu::Queue queue = nullptr;
  wgpu::TextureView swap_chain_view = nullptr;
  wgpu::TextureView swap_chain_depth_view = nullptr;
  // The swap-chain image of this frame (windowed), and whether one was acquired.
  wgpu::Texture swap_chain_texture = nullptr;
  bool surface_image_acquired = false;
  // The surface offers its images as copy destinations, so they are configured for it: the present can copy
  // the back buffer into the image instead of drawing it.
  bool swap_chain_copy_target = false;

  // The window: the surface on it (null when headless), its format and configuration.
  platform::PlatformWindow* window = nullptr;
  wgpu::Surface surface = nullptr;
  uint32_t surface_format = wgpu::kFormatBGRA8Unorm;
  wgpu::SurfaceConfiguration configuration{};

  int32_t window_width = 0, window_height = 0;
  int32_t back_buffer_width = 960, back_buffer_height = 640;
  bool headless = false;
  bool rendering_disabled = false;
  bool dump_adapter_info = false;
  bool has_bgra8_unorm_storage = false;
  // The instance was made with timed waits: read-backs block on their mapping.
  bool timed_wait = false;
  uint8_t antialias_level = 0;
  uint8_t supported_antialias_levels = 4;
  bool reconfigure_requested = false;
  bool shutting_down = false;
  // Errors the device reported outside any error scope.
  int32_t uncaptured_errors = 0;
  // The device reported itself lost (outside shutdown): waits on it give up.
  bool device_lost = false;
  // New surfaces get a depth twin while this is on (surface_depth_disable).
  bool surface_depth_enabled = true;
  // The largest texture side the device takes: WebGPU's default until the device asks the adapter's.
  int32_t max_texture_dimension_2d = 8192;
  void (*frame_step_callback)() = nullptr;
  void (*post_render_callback)() = nullptr;
  PipelineBlobCache blob_cache;

  // The GPU texture store: entries by texture id (and depth twin), target records, the current targets.
  CHashMap<int32_t, GPUTextureEntry> textures;
  CHashMap<int32_t, RenderTargetRecord> targets;
  std::array<int32_t, 4> target_slots{-1, -1, -1, -1};
  int32_t depth_target_slot = -1;

  // The frame.
  int32_t frame_counter = 0;
  wgpu::CommandEncoder current_encoder = nullptr;
  wgpu::RenderPassEncoder current_pass = nullptr;
  std::vector<wgpu::CommandBuffer> pending_command_buffers;
  // One answer a frame from the queue, oldest first: whether the frame's submitted work has run. A frame
  // starts drawing only once at most kFramesInFlight earlier frames are still running.
  std::deque<wgpu::Future> frames_in_flight;
  // Frames that had to wait for an earlier frame's work, counted for the tests.
  uint32_t frame_waits = 0;
  std::array<float, 4> scissor_cache{0, 0, 0, 0};
  bool skip_next_back_buffer_present = false;
  // The back buffer's clear, when it was still pending as another target took its place: it becomes the
  // pending clear again when the back buffer is the target once more (so a copy over the whole back buffer can
  // take the place of its colour part), or is recorded as a pass of its own when the back buffer is read
  // first (ApplyHeldWrites).
  ClearRequest held_back_buffer_clear;
  bool back_buffer_clear_held = false;
  // The last clear-only pass (FlushPendingClear) of one colour target: a clear of the same views to the same
  // values, with no pass, copy or view change on either target since and `texture_writes` unchanged, writes
  // no texel another way and is left out. Only the frame's own passes and copies are followed target by
  // target; every other texture write counts in `texture_writes` (NoteTexturesWritten).
  struct RepeatableClear {
    bool valid = false;
    int32_t colour_id = -1, depth_id = -1;
    wgpu::TextureView colour_view = nullptr, depth_view = nullptr;
    ClearRequest values;  // `pending` holds the channels cleared
    uint64_t writes = 0;
  } last_clear;
  uint64_t texture_writes = 0;
  // Clear-only passes left out as repeats, counted for the tests.
  uint32_t clears_left_out = 0;
  // On a CPU adapter, where every depth write costs the rasteriser, a pass whose draws write depth without
  // testing it draws without writing it, and keeps the depth it leaves as draws to replay on a pass of that
  // depth alone. They are recorded only once something may read that depth before it is cleared (a later
  // pass whose draws test it, the texture sampled, read back, written or handed to the scripts' GPU access:
  // ApplyHeldWrites); a clear of the depth, or the texture's release, drops them unrecorded. The transient
  // buffers they draw from are reused two frames after their submission, so the next frame but one records
  // and submits what is still kept before it begins.
  bool defer_depth_writes = false;
  struct DeferredDepth {
    int32_t depth_id = -1;             // the depth texture's id: a target id ORed with kDepthTwinBit
    wgpu::TextureView view = nullptr;  // its view the passes drew with, one reference held
    int32_t frame = 0;                 // the frame of its oldest draws
    // The clear the pass that began these draws asked of the depth (2) and stencil (4), left out of that
    // pass when its draws neither test depth nor use the stencil: the replay clears first.
    uint32_t clears = 0;
    float clear_depth = 1.0f;
    uint32_t clear_stencil = 0;
    DepthReplay replay;
  };
  std::vector<DeferredDepth> deferred_depth;
  // The open pass's colour target 0 and depth target as the pass began ({-1, -1} with none), its depth
  // attachment and that depth's texture id (null and -1 without one).
  std::array<int32_t, 2> pass_targets{-1, -1};
  wgpu::TextureView pass_depth_view = nullptr;
  int32_t pass_depth_id = -1;
  // Passes that left their depth writes out, deferred depths recorded after all, and deferred clears
  // recorded without any depth writes after them, counted for the tests.
  uint32_t depth_writes_deferred = 0;
  uint32_t deferred_depths_recorded = 0;
  uint32_t deferred_clears_recorded = 0;
  // Set by tests only: every full-target quad is drawn, never replaced by a texture copy, so that the two
  // ways can be compared pixel for pixel.
  bool quad_passes_only = false;
  // Texture copies made in place of full-target quads, counted for the tests that compare both ways.
  uint32_t quad_copies = 0;
  // Clears recorded in place of full-target quads of one colour, likewise.
  uint32_t quad_clears = 0;
  // Render passes begun for drawing and passes that only clear, counted so that tests can see how many
  // times a frame touches its targets.
  uint32_t passes_begun = 0;
  uint32_t clear_only_passes = 0;
  // The four counts above and `clears_left_out` as the frame began: a captured frame logs what it added.
  std::array<uint32_t, 5> counts_at_frame_start{};
  // The batch, its CPU stores and the transient and staging buffer pools.
  BatchState batch;
  // The commit's bound slots and caches.
  CommitState commit;
  // The current pass's draws, held until it ends.
  DrawQueue draw_queue;
  // The pipelines of the depth copies and mipmaps.
  CopyPipelines copy_pipelines;
  // Rows of texture uploads on their way to the queue, kept between uploads.
  std::vector<uint8_t> upload_scratch;
  // The render state's way to this device, installed with the device.
  std::unique_ptr<GpuBackend> backend;
  // The debug overlay: asked at the end of each frame whether it takes part; its frame (after the platform
  // events); its drawing onto the swap-chain target, after the application surface and before the submit.
  std::vector<bool (*)()> overlay_visibility_hooks;
  std::vector<void (*)()> overlay_draw_hooks;
  std::vector<void (*)()> overlay_render_hooks;
  // Run after the end-of-frame device tick, outside any WebGPU call: where completions reach scripts.
  std::vector<void (*)()> frame_tick_hooks;

  // Frame captures asked for by ZT_CAPTURE_FRAMES ("<dir>:<n>,<n>..."): the frames after which 43982 (and
  // an off-screen 43981) are written as PNG files.
  std::string capture_folder;
  std::vector<int32_t> capture_frames;
  // The adapter is the Null back end, which draws nothing: its captures are transparent, said once.
  bool null_adapter = false;
  bool null_capture_reported = false;
  // ZT_PEAK_MEMORY_FRAMES ("<n>,<n>..."): the frames after which the process's peak resident memory and its
  // heap in use are logged, for the tests that check that a long game's memory stays flat.
  std::vector<int32_t> peak_memory_frames;

  RenderDevice() = default;
  RenderDevice(const RenderDevice&) = delete;
  RenderDevice& operator=(const RenderDevice&) = delete;
  ~RenderDevice();
};

RenderDevice& GetRenderDevice();

// Device bring-up. Throws std::runtime_error with the message the program prints when the library will
// not open or no adapter answers.
void CreateRenderDevice(int32_t backend_type, int32_t power_preference);
void CreateRenderSurface(platform::PlatformWindow* window, const platform::PlatformWindowSource& source,
                         int32_t width, int32_t height, int32_t view_width, int32_t view_height);
void ResizeRenderTargets(int32_t width, int32_t height);
void SetVSync(bool on);
void SetAntialiasLevel(int32_t level);
// The uncaptured-error and device-lost handlers' texts.
void ReportUncapturedError(uint32_t type, const std::string& message);
void ReportDeviceLost(const std::string& message);

// The texture store.
void ReleaseGPUTexture(int32_t id);
void SetTargetSlot(int32_t slot, int32_t id, int32_t depth_id);
void SetRenderTargetColourView(int32_t id, wgpu::TextureView view);
void SetRenderTargetDepthView(int32_t id, wgpu::TextureView view);
RenderTargetRecord* FindRenderTarget(int32_t id);
GPUTextureEntry* FindGPUTexture(int32_t id);
GPUTextureEntry* GetOrCreateColourTarget(int32_t id, int32_t width, int32_t height, int32_t samples,
                                         int32_t format);
GPUTextureEntry* GetOrCreateDepthTwin(int32_t depth_id, int32_t width, int32_t height, int32_t samples);
// The GPU copy of a CPU image (RGBA rows, top row first), made and filled on the id's first upload; an id
// with an entry keeps it and nothing is copied.
GPUTextureEntry* GetOrCreateUploadTexture(int32_t id, const uint8_t* pixels, int32_t width, int32_t height,
                                          wgpu::Flags extra_usage = 0);
void Render_UploadTexture(int32_t id, const uint8_t* pixels, int32_t width, int32_t height);
// Writes rows [first_row, first_row + row_count) of a CPU image (`pixels` is its top row) into the id's GPU
// copy, made on the first band; a copy of another size is made again when the first row comes. Large pages
// go up a band a frame this way. False when nothing could be written.
bool Render_UploadTextureRows(int32_t id, const uint8_t* pixels, int32_t width, int32_t height, int32_t first_row,
                              int32_t row_count);
// True while a device exists and rendering is on: uploads can reach the GPU.
bool Render_CanUpload();
// ReleaseGPUTexture, then the bind groups go (they may hold the texture's views).
void Render_ReleaseTexture(int32_t id);
// The format code of an id: its target record's, else 6 (every table texture is RGBA8 for now).
int32_t TextureFormatCode(int32_t id);
// Compiles WGSL on the device; the compiler's messages ("error 3:5: text"), none when it compiled silently.
std::vector<std::string> CompileShaderMessages(const std::string& wgsl);
// Reads a single-sample 8-bit colour texture back as RGBA rows, top row first (false without an entry).
bool ReadTexturePixels(int32_t id, int32_t width, int32_t height, std::vector<uint8_t>* rgba);

// The device's part of the frame's last tick (Render_EndOfFrameTick runs it, then the frame tick hooks).
void Render_DeviceTick();
void PresentBackBuffer();
// A textured quad over a whole texture, as an emitter would draw it: (x0, y0) in world space carries the
// texture's top-left corner (coordinates (0, 0)) and (x1, y1) its bottom-right (1, 1); every corner at
// depth z and opaque white.
struct WholeTextureQuad {
  float x0, y0, x1, y1, z;
};
// Records a texture copy of `source_id` into colour target 0 in place of drawing the quad, when the quad
// would write exactly the copy's pixels: the texture and the target are the same size and format with one
// sample, the quad lands on the target's corners texel for texel, and nothing in the state could change a
// pixel (blending, write mask, alpha test, fog, stencil, depth test, culling, a batch vertex transform, a
// shader of the game's, a scissor). The target may be the swap-chain image of a window whose surface takes
// copies. Depth the quad would write becomes a depth clear to its value. False, recording nothing, otherwise.
bool CopyInPlaceOfQuad(int32_t source_id, const WholeTextureQuad& quad);
// Records a clear of colour target 0 to `colour` (red in the low byte, alpha in the top one) in place of
// drawing a quad of the white texture in that colour with corners (x0, y0) and (x1, y1) at depth z, when the
// quad covers every pixel of the target and would write the colour as it is: no blending that could mix in
// the target (blending is allowed with an opaque colour under the usual source-alpha factors), all channels
// written, no alpha test, fog, stencil, depth test, culling, corner ids, batch vertex transform, a shader of
// the game's or a scissor. The clear becomes the load operation of the target's next pass; depth the quad
// would write becomes a depth clear to its value. What was batched is drawn first. False, recording nothing,
// otherwise.
bool ClearInPlaceOfQuad(uint32_t colour, const WholeTextureQuad& quad);
void BeginRenderPass();
void EndRenderPass();
void FlushPendingClear(bool force);
// Every texture write other than the frame's own passes, clears and copies in place of quads (uploads, the
// texture copies and mipmaps, the scripts' GPU access, textures made or freed) calls this: a clear after it
// is recorded even when it repeats the last one.
void NoteTexturesWritten();
// A pass, copy or new view on the target `target_id` (as colour or depth target): the last clear is no
// longer known to be what that target holds.
void ForgetClearOf(int32_t target_id);
// Records what is held back from the texture `texture_id` names, ahead of the pass being recorded: the
// back buffer's held clear, when it would show there (the back buffer's colour under a held colour clear,
// its depth twin under a held depth or stencil clear), and the depth writes a depth twin's passes left out.
// Every way of reading, sampling or writing a texture by id outside the frame's own passes calls it. A pass
// open on that depth ends first; a caller outside the commit flushes the batch before, so that its draws are
// among those recorded.
void ApplyHeldWrites(int32_t texture_id);
// Drops the depth writes the passes on a depth twin left out: it is cleared or released.
void DropDeferredDepth(int32_t depth_id);
// Records every depth write the passes left out, ahead of the pass being recorded.
void RecordDeferredDepths();
void SetScissor(int32_t x, int32_t y, int32_t width, int32_t height);
// The rectangle last set, or the whole target of the pass begun since: {x, y, width, height}.
std::array<float, 4> GetScissorRect();
void SubmitFrameCommands();
void PrepareClearPassDescriptor(RenderTargetRecord& record, size_t colour_count);
// The render state's side of this device (target slots, pass records, the clear and the batch flush).
std::unique_ptr<GpuBackend> MakeDeviceBackend();

}  // namespace zt

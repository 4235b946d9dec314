// The frame on the GPU side: present, resize and acquire at the frame's end, the wait for the queue to
// catch up, the back buffer's clear, render passes, the back buffer's way to the screen and the submission
// of the recorded commands. Frame captures (ZT_CAPTURE_FRAMES) read the fixed targets back, and
// ZT_PEAK_MEMORY_FRAMES logs the peak resident memory and the heap in use, after the frames they name.
#include <malloc.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/log.h"
#include "gfx/gfx.h"
#include "images/image_codecs.h"
#include "gfx/render_batch.h"
#include "gfx/texture_copies.h"
#include "gfx/render_device.h"
#include "gfx/shader_program.h"
#include "gfx/surfaces.h"
#include "gfx/texture_load_manager.h"
#include "gfx/webgpu_access.h"
#include "gfx/vertex_buffers.h"
#include "timing/profiler.h"
#include "window/runtime_framework.h"
#include "sandbox/sandbox.h"

namespace zt {

namespace {

bool Disabled(const RenderDevice& d) { return d.rendering_disabled || d.device == nullptr; }

// Acquires the next swap-chain image; an outdated or lost surface is configured again once, any other
// failure leaves the previous view in place and the frame is not presented.
void AcquireSwapChainImage(RenderDevice& d) {
  const wgpu::Api& api = *d.api;
  d.surface_image_acquired = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    wgpu::SurfaceTexture current;
    api.SurfaceGetCurrentTexture(d.surface, &current);
    const bool ok = current.status == wgpu::kSurfaceSuccessOptimal || current.status == wgpu::kSurfaceSuccessSuboptimal;
    if (ok && current.texture != nullptr) {
      if (d.swap_chain_texture != nullptr) api.TextureRelease(d.swap_chain_texture);
      d.swap_chain_texture = current.texture;
      if (d.swap_chain_view != nullptr) api.TextureViewRelease(d.swap_chain_view);
      d.swap_chain_view = api.TextureCreateView(current.texture, nullptr);
      SetRenderTargetColourView(kSwapChainTargetId, d.swap_chain_view);
      d.surface_image_acquired = true;
      return;
    }
    if (current.texture != nullptr) api.TextureRelease(current.texture);
    if (current.status != wgpu::kSurfaceOutdated && current.status != wgpu::kSurfaceLost) return;
    api.SurfaceConfigure(d.surface, &d.configuration);
  }
}

// The comma-separated frame numbers of `text` from `at` on.
std::vector<int32_t> FrameNumbers(const std::string& text, size_t at) {
  std::vector<int32_t> frames;
  while (at < text.size()) {
    const size_t comma = text.find(',', at);
    const std::string number = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (!number.empty()) frames.push_back(std::atoi(number.c_str()));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return frames;
}

// The frames ZT_CAPTURE_FRAMES names, read once.
void ReadCaptureRequest(RenderDevice& d) {
  const char* request = std::getenv("ZT_CAPTURE_FRAMES");
  if (request == nullptr) return;
  const std::string text(request);
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return;
  d.capture_folder = text.substr(0, colon);
  // A relative folder is read from where the program was started: it changes its working folder at start-up.
  if (!d.capture_folder.empty() && d.capture_folder[0] != '/') {
    d.capture_folder = (GetLaunchDirectory() / d.capture_folder).string();
  }
  d.capture_frames = FrameNumbers(text, colon + 1);
}

// The frames ZT_PEAK_MEMORY_FRAMES names, read once.
void ReadPeakMemoryRequest(RenderDevice& d) {
  const char* request = std::getenv("ZT_PEAK_MEMORY_FRAMES");
  if (request != nullptr) d.peak_memory_frames = FrameNumbers(request, 0);
}

// The kernel's count of the process's peak resident memory ("VmHWM"), in KiB; -1 when it cannot be read.
int64_t PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return -1;
}

// The bytes of live heap blocks as the allocator counts them. AddressSanitizer's allocator counts a block as
// freed when it enters the quarantine, so its figure, unlike the resident memory, does not grow while freed
// blocks wait there.
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's runtime exports it; GCC installs no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

int64_t HeapInUseBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

void LogPeakMemoryIfAsked(const RenderDevice& d) {
  for (int32_t n : d.peak_memory_frames) {
    if (n != d.frame_counter) continue;
    log::GetDefaultLogger()->Log(log::Level::Notice, "Peak memory after frame {}: {} KiB\n", n, PeakResidentKiB());
    log::GetDefaultLogger()->Log(log::Level::Notice, "Heap in use after frame {}: {} bytes\n", n, HeapInUseBytes());
  }
}

// Asks the queue to answer once the work submitted so far, this frame's, has run.
void NoteFrameSubmitted(RenderDevice& d) {
  wgpu::CallbackInfo<wgpu::QueueWorkDoneCallback> callback;
  callback.mode = wgpu::kAllowProcessEvents;
  callback.callback = [](uint32_t, wgpu::StringView, void*, void*) {};
  d.frames_in_flight.push_back(d.api->QueueOnSubmittedWorkDone(d.queue, callback));
}

// Whether the frame's work has run, waiting up to `timeout_ns` for it.
bool FrameDone(const RenderDevice& d, wgpu::Future future, uint64_t timeout_ns) {
  wgpu::FutureWaitInfo info;
  info.future = future;
  return d.api->InstanceWaitAny(d.instance, 1, &info, timeout_ns) == wgpu::kWaitSuccess && info.completed != 0;
}

// Waits for a frame's work, at most about ten seconds: a device that stopped answering (lost) must not
// hold the game for ever. Without timed waits the queue is polled, a millisecond apart.
void WaitForFrame(const RenderDevice& d, wgpu::Future future) {
  constexpr uint64_t kTenSeconds = 10'000'000'000ull;
  if (d.timed_wait) {
    FrameDone(d, future, kTenSeconds);
    return;
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kTenSeconds);
  while (!FrameDone(d, future, 0) && std::chrono::steady_clock::now() < give_up) {
    d.api->DeviceTick(d.device);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Holds the new frame back until at most kFramesInFlight earlier frames are still on the queue, so that
// the commands and staging buffers of the frames the queue has not reached stay bounded however fast the
// game runs. Finished frames are forgotten first without waiting; after a wait the map answers of the
// staging buffers the finished frames used are taken in, so the pools find them ready.
void WaitForFrameSlot(RenderDevice& d) {
  while (!d.frames_in_flight.empty() && FrameDone(d, d.frames_in_flight.front(), 0)) d.frames_in_flight.pop_front();
  if (d.frames_in_flight.size() <= kFramesInFlight) return;
  d.frame_waits += 1;
  while (d.frames_in_flight.size() > kFramesInFlight) {
    WaitForFrame(d, d.frames_in_flight.front());
    d.frames_in_flight.pop_front();
  }
  d.api->InstanceProcessEvents(d.instance);
}

// The frame's counts of passes, clear-only passes, copies, clears in place of quads and repeated clears left
// out, as they stand.
std::array<uint32_t, 5> PassCounts(const RenderDevice& d) {
  return {d.passes_begun, d.clear_only_passes, d.quad_copies, d.quad_clears, d.clears_left_out};
}

void CaptureTarget(RenderDevice& d, int32_t id) {
  const RenderTargetRecord* record = FindRenderTarget(id);
  if (record == nullptr) return;
  std::vector<uint8_t> rgba;
  if (!ReadTexturePixels(id, record->texture_width, record->texture_height, &rgba)) return;
  std::error_code ignored;
  std::filesystem::create_directories(d.capture_folder, ignored);
  const std::string path = d.capture_folder + "/" + std::to_string(id) + "_" + std::to_string(d.frame_counter) + ".png";
  if (SavePNGFile(path, rgba.data(), record->texture_width, record->texture_height) != 0) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Cannot write the frame capture {}\n", path);
  }
}

// The overlay draws in window pixels over the presented image, with the state it sets itself; the target,
// viewport and matrices are put back after it.
void DrawOverlayOnSwapChain(RenderDevice& d) {
  PushRenderTargets();
  SetRenderTarget(0, kSwapChainTargetId, -1);
  Matrix44 world, view, projection;
  GetMatrix(kMatrixWorld, &world);
  GetMatrix(kMatrixView, &view);
  GetMatrix(kMatrixProjection, &projection);
  const Matrix44 identity;
  SetMatrices(&identity, &identity, &identity);
  SetViewport(0, 0, static_cast<float>(d.back_buffer_width), static_cast<float>(d.back_buffer_height));
  for (size_t i = 0; i < d.overlay_render_hooks.size(); ++i) d.overlay_render_hooks[i]();
  FlushBatch(false);
  SetScissor(0, 0, d.back_buffer_width, d.back_buffer_height);
  SetMatrices(&world, &view, &projection);
  PopRenderTargets();
}

void CaptureFrameIfAsked(RenderDevice& d) {
  if (d.capture_folder.empty()) return;
  for (int32_t n : d.capture_frames) {
    if (n != d.frame_counter) continue;
    // How often the frame touched whole targets: every pass and copy writes each pixel of its target.
    const std::array<uint32_t, 5> now = PassCounts(d);
    const std::array<uint32_t, 5>& start = d.counts_at_frame_start;
    log::GetDefaultLogger()->Log(log::Level::Notice,
                                 "Frame {}: {} drawing passes, {} clear-only passes, {} texture copies, {} clears "
                                 "in place of quads, {} repeated clears left out\n",
                                 n, now[0] - start[0], now[1] - start[1], now[2] - start[2], now[3] - start[3],
                                 now[4] - start[4]);
    if (d.null_adapter && !d.null_capture_reported) {
      d.null_capture_reported = true;
      log::GetDefaultLogger()->Log(
          log::Level::Warning,
          "Frame captures come out transparent: the adapter is the Null back end, which draws nothing (name a "
          "Vulkan driver with VK_DRIVER_FILES, such as the software one ./run.sh uses, or run ./run.sh --headless)\n");
    }
    CaptureTarget(d, kBackBufferId);
    if (d.headless) CaptureTarget(d, kSwapChainTargetId);
  }
}

void AppendCommands(RenderDevice& d, wgpu::CommandEncoder encoder) {
  d.pending_command_buffers.push_back(d.api->CommandEncoderFinish(encoder, nullptr));
  d.api->CommandEncoderRelease(encoder);
}

// The target's pixel a world-space point lands on (x right, y down from the top-left corner) and its depth,
// for a transform without a division (w exactly 1) whose depth does not vary across the quad: then the
// depth every pixel of the quad takes is exactly the matrix's depth term, as the vertex stage computes it.
struct Landing {
  double x = 0, y = 0;
  float depth = 0;
};

bool LandOnTarget(const MatrixFloats& m, const ViewportRect& viewport, float x, float y, float z, Landing* out) {
  if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1 || m[2] != 0 || m[6] != 0) return false;
  if (z != 0 && m[10] != 0) return false;
  const auto row = [&](int i) {
    return static_cast<double>(m[i]) * x + static_cast<double>(m[4 + i]) * y + static_cast<double>(m[8 + i]) * z +
           m[12 + i];
  };
  const double ndc_x = row(0), ndc_y = row(1);
  out->x = viewport.x + (ndc_x + 1) * 0.5 * viewport.width;
  out->y = viewport.y + (1 - ndc_y) * 0.5 * viewport.height;
  out->depth = m[14];
  return true;
}

// Whether the quad's corners land on the target's corners, each texel on its pixel: within a thousandth of
// a pixel, far below what moves a pixel centre's sample. Its depth must lie inside the depth range, or the
// quad would be clipped away.
bool QuadCoversTarget(const WholeTextureQuad& quad, int32_t width, int32_t height, float* depth) {
  const ViewportRect viewport = GetViewport();
  if (viewport.x != 0 || viewport.y != 0 || viewport.width != static_cast<float>(width) ||
      viewport.height != static_cast<float>(height)) {
    return false;
  }
  const MatrixFloats& m = GetTransformMatrices().m[kMatrixWorldViewProjection].m;
  const float xs[2] = {quad.x0, quad.x1}, ys[2] = {quad.y0, quad.y1};
  constexpr double kTolerance = 1.0 / 1024;
  for (int corner = 0; corner < 4; ++corner) {
    const int right = corner & 1, bottom = corner >> 1;
    Landing at;
    if (!LandOnTarget(m, viewport, xs[right], ys[bottom], quad.z, &at)) return false;
    if (std::fabs(at.x - right * width) > kTolerance || std::fabs(at.y - bottom * height) > kTolerance) return false;
    *depth = at.depth;
  }
  return *depth >= 0.0f && *depth <= 1.0f;
}

// Where an axis-aligned quad lands on the target, as the rectangle its corners span, and the one depth it
// writes. False when the transform divides, turns the quad, or gives it a depth that varies or that the
// vertex stage could round otherwise than here.
struct LandingRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  float depth = 0;
};

bool LandAxisAligned(const WholeTextureQuad& quad, LandingRect* out) {
  const ViewportRect viewport = GetViewport();
  const MatrixFloats& m = GetTransformMatrices().m[kMatrixWorldViewProjection].m;
  if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1 || m[2] != 0 || m[6] != 0 || m[1] != 0 || m[4] != 0) {
    return false;
  }
  // The depth term is z m10 + m14: exact when z or m10 is 0, one rounding of a sum when m10 is 1.
  if (quad.z != 0 && m[10] != 0 && m[10] != 1) return false;
  const auto x = [&](float v) {
    return viewport.x + (static_cast<double>(m[0]) * v + m[12] + 1) * 0.5 * viewport.width;
  };
  const auto y = [&](float v) {
    return viewport.y + (1 - (static_cast<double>(m[5]) * v + m[13])) * 0.5 * viewport.height;
  };
  out->left = std::min(x(quad.x0), x(quad.x1));
  out->right = std::max(x(quad.x0), x(quad.x1));
  out->top = std::min(y(quad.y0), y(quad.y1));
  out->bottom = std::max(y(quad.y0), y(quad.y1));
  out->depth = quad.z == 0 || m[10] == 0 ? m[14] : quad.z + m[14];
  return true;
}

// Whether the render state writes an opaque colour, or any colour with blending off, exactly as it is.
bool StateWritesColour(uint32_t colour) {
  const GPUState& s = GetGPUState();
  if ((s.colour_write_mask & 0xF) != 0xF || s.alpha_test_enable || s.fog_enable || s.stencil_enable ||
      s.z_test_enable || s.cull_mode != 0) {
    return false;
  }
  if (s.shader != nullptr && s.shader != GetDefaultShader()) return false;
  if (!s.blend_enable) return true;
  // Opaque under add with source factor one or source alpha and destination factor zero or one minus source
  // alpha: the target's own colour is multiplied by an exact zero.
  constexpr int32_t kZero = 0, kOne = 1, kSourceAlpha = 4, kInverseSourceAlpha = 5;
  const auto source_ok = [](int32_t f) { return f == kOne || f == kSourceAlpha; };
  const auto dest_ok = [](int32_t f) { return f == kZero || f == kInverseSourceAlpha; };
  return (colour >> 24) == 0xFF && s.blend_equation == 0 && s.alpha_blend_equation == 0 && source_ok(s.blend_src) &&
         source_ok(s.alpha_blend_src) && dest_ok(s.blend_dest) && dest_ok(s.alpha_blend_dest);
}

// Nothing in the render state may make the quad's pixels differ from its texels: no blending, all four
// channels written, no alpha test, fog or stencil, no depth test, no culling, the default shader.
bool StateWritesTexels() {
  const GPUState& s = GetGPUState();
  if (s.blend_enable || (s.colour_write_mask & 0xF) != 0xF || s.alpha_test_enable || s.fog_enable) return false;
  if (s.stencil_enable || s.z_test_enable || s.cull_mode != 0) return false;
  return s.shader == nullptr || s.shader == GetDefaultShader();
}

}  // namespace

bool CopyInPlaceOfQuad(int32_t source_id, const WholeTextureQuad& quad) {
  RenderDevice& d = GetRenderDevice();
  // A batch vertex transform would move the quad's vertices on the CPU: it is drawn then.
  if (Disabled(d) || d.quad_passes_only || GetDefaultVertexFormat() == nullptr ||
      GetBatchVertexTransform() != nullptr) {
    return false;
  }
  const int32_t target_id = d.target_slots[0];
  if (target_id == -1 || target_id == source_id || d.target_slots[1] != -1 || d.target_slots[2] != -1 ||
      d.target_slots[3] != -1) {
    return false;
  }
  const RenderTargetRecord* target = FindRenderTarget(target_id);
  const GPUTextureEntry* to = FindGPUTexture(target_id);
  const GPUTextureEntry* from = FindGPUTexture(source_id);
  if (target == nullptr || to == nullptr || from == nullptr || to->texture == nullptr || from->texture == nullptr) {
    return false;
  }
  if (target->sample_count != 1 || target->width != target->texture_width || target->height != target->texture_height ||
      from->sample_count != 1 || from->mip_levels != 1 || (from->usage & wgpu::texture_usage::kCopySrc) == 0) {
    return false;
  }
  // Where the copy lands: the target's own texture, or this frame's swap-chain image when the target draws
  // into that; either way all of it, in the source's size and format.
  wgpu::Texture destination = to->texture;
  int32_t width = to->width, height = to->height;
  if (d.surface != nullptr && d.swap_chain_texture != nullptr && target->colour_view == d.swap_chain_view) {
    if (!d.swap_chain_copy_target || !d.surface_image_acquired || from->format != d.surface_format) return false;
    destination = d.swap_chain_texture;
    width = static_cast<int32_t>(d.configuration.width);
    height = static_cast<int32_t>(d.configuration.height);
  } else if (target->colour_view != to->view || to->sample_count != 1 || from->format != to->format ||
             (to->usage & wgpu::texture_usage::kCopyDst) == 0) {
    return false;
  }
  if (target->width != width || target->height != height || from->width != width || from->height != height) {
    return false;
  }
  float depth = 0;
  if (!StateWritesTexels() || !QuadCoversTarget(quad, width, height, &depth)) return false;
  ApplyHeldWrites(source_id);
  // What is batched is drawn first, under its own state; a pass left open must not clip the quad.
  FlushBatch(false);
  const bool new_pass = (RenderDirtyFlags() & (RenderDirty::kColourTarget | RenderDirty::kDepthTarget)) != 0;
  if (d.current_pass != nullptr && !new_pass) {
    const std::array<float, 4> whole{0, 0, static_cast<float>(width), static_cast<float>(height)};
    if (d.scissor_cache != whole) return false;
  }
  EndRenderPass();
  // The copy covers every pixel: a colour clear still pending is overwritten anyway. A depth clear or
  // stencil clear waits for the target's next pass, as it would have.
  ClearRequest& clear = GetClearRequest();
  clear.pending &= ~1u;
  const RenderTargetRecord* depth_target = FindRenderTarget(d.depth_target_slot);
  if (GetGPUState().z_write_enable && depth_target != nullptr && depth_target->depth_view != nullptr) {
    // The quad would have written one depth over the whole target.
    RequestClear(0, depth, 0, 2);
  }
  const wgpu::Api& api = *d.api;
  wgpu::CommandEncoder encoder = api.DeviceCreateCommandEncoder(d.device, nullptr);
  wgpu::TexelCopyTextureInfo copy_from;
  copy_from.texture = from->texture;
  wgpu::TexelCopyTextureInfo copy_to;
  copy_to.texture = destination;
  const wgpu::Extent3D size{static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
  api.CommandEncoderCopyTextureToTexture(encoder, &copy_from, &copy_to, &size);
  AppendCommands(d, encoder);
  ForgetClearOf(target_id);
  d.quad_copies += 1;
  return true;
}

bool ClearInPlaceOfQuad(uint32_t colour, const WholeTextureQuad& quad) {
  RenderDevice& d = GetRenderDevice();
  if (Disabled(d) || d.quad_passes_only || GetDefaultVertexFormat() == nullptr || GetCornerIdMode() ||
      GetBatchVertexTransform() != nullptr) {
    return false;
  }
  const int32_t target_id = d.target_slots[0];
  if (target_id == -1 || d.target_slots[1] != -1 || d.target_slots[2] != -1 || d.target_slots[3] != -1) return false;
  const RenderTargetRecord* target = FindRenderTarget(target_id);
  if (target == nullptr || target->sample_count != 1 || target->width != target->texture_width ||
      target->height != target->texture_height) {
    return false;
  }
  const ViewportRect viewport = GetViewport();
  const float width = static_cast<float>(target->width), height = static_cast<float>(target->height);
  if (viewport.x != 0 || viewport.y != 0 || viewport.width != width || viewport.height != height) return false;
  if (!StateWritesColour(colour)) return false;
  // Every pixel's centre inside the quad, with room to spare against rounding: a pixel is drawn when its
  // centre is covered, and centres lie half a pixel inside the target's edges.
  LandingRect at;
  constexpr double kMargin = 0.25;
  if (!LandAxisAligned(quad, &at) || at.left > kMargin || at.top > kMargin || at.right < width - kMargin ||
      at.bottom < height - kMargin) {
    return false;
  }
  // A quad outside the depth range is clipped away and draws nothing.
  if (!(at.depth >= 0.0f && at.depth <= 1.0f)) return false;
  FlushBatch(false);
  const bool new_pass = (RenderDirtyFlags() & (RenderDirty::kColourTarget | RenderDirty::kDepthTarget)) != 0;
  if (d.current_pass != nullptr && !new_pass) {
    const std::array<float, 4> whole{0, 0, width, height};
    if (d.scissor_cache != whole) return false;
  }
  // Whatever the pass drew is covered; the next pass starts from the clear.
  EndRenderPass();
  const RenderTargetRecord* depth_target = FindRenderTarget(d.depth_target_slot);
  const bool writes_depth =
      GetGPUState().z_write_enable && depth_target != nullptr && depth_target->depth_view != nullptr;
  RequestClear(colour, at.depth, 0, writes_depth ? 3u : 1u);
  d.quad_clears += 1;
  return true;
}

namespace {

RenderDevice::DeferredDepth* FindDeferredDepth(RenderDevice& d, int32_t depth_id) {
  for (RenderDevice::DeferredDepth& each : d.deferred_depth) {
    if (each.depth_id == depth_id) return &each;
  }
  return nullptr;
}

void ReleaseDeferredDepth(RenderDevice& d, RenderDevice::DeferredDepth& deferred) {
  deferred.replay.Release(*d.api);
  if (deferred.view != nullptr) d.api->TextureViewRelease(deferred.view);
  deferred.view = nullptr;
}

void RemoveDeferredDepth(RenderDevice& d, int32_t depth_id) {
  auto& all = d.deferred_depth;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].depth_id != depth_id) continue;
    ReleaseDeferredDepth(d, all[i]);
    all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

// The deferred depth of a depth twin that a pass draws with `view`; a new one when there is none, or when
// the one kept was drawn with another view (the texture was made again).
RenderDevice::DeferredDepth& DeferredDepthOf(RenderDevice& d, int32_t depth_id, wgpu::TextureView view) {
  if (RenderDevice::DeferredDepth* kept = FindDeferredDepth(d, depth_id); kept != nullptr && kept->view == view) {
    return *kept;
  }
  RemoveDeferredDepth(d, depth_id);
  RenderDevice::DeferredDepth made;
  made.depth_id = depth_id;
  made.view = view;
  d.api->TextureViewAddRef(view);
  made.frame = d.frame_counter;
  d.deferred_depth.push_back(std::move(made));
  return d.deferred_depth.back();
}

// Records the depth writes left out on a depth twin, as a pass of that depth alone appended to the frame's
// commands, and forgets them.
void RecordDeferredDepth(RenderDevice& d, int32_t depth_id) {
  RenderDevice::DeferredDepth* deferred = depth_id != -1 ? FindDeferredDepth(d, depth_id) : nullptr;
  if (deferred == nullptr) return;
  const GPUTextureEntry* entry = FindGPUTexture(depth_id);
  if (entry != nullptr && entry->view == deferred->view && (!deferred->replay.runs.empty() || deferred->clears != 0)) {
    const wgpu::Api& api = *d.api;
    wgpu::RenderPassDepthStencilAttachment depth;
    depth.view = deferred->view;
    depth.depthLoadOp = (deferred->clears & 2) != 0 ? wgpu::kClear : wgpu::kLoad;
    depth.depthStoreOp = wgpu::kStore;
    depth.depthClearValue = deferred->clear_depth;
    depth.stencilLoadOp = (deferred->clears & 4) != 0 ? wgpu::kClear : wgpu::kLoad;
    depth.stencilStoreOp = wgpu::kStore;
    depth.stencilClearValue = deferred->clear_stencil;
    wgpu::RenderPassDescriptor descriptor;
    descriptor.depthStencilAttachment = &depth;
    wgpu::CommandEncoder encoder = api.DeviceCreateCommandEncoder(d.device, nullptr);
    wgpu::RenderPassEncoder pass = api.CommandEncoderBeginRenderPass(encoder, &descriptor);
    deferred->replay.Encode(api, pass);
    api.RenderPassEncoderEnd(pass);
    api.RenderPassEncoderRelease(pass);
    AppendCommands(d, encoder);
    if (!deferred->replay.runs.empty()) {
      d.deferred_depths_recorded += 1;
    } else {
      d.deferred_clears_recorded += 1;
    }
    ForgetClearOf(depth_id);
    ForgetClearOf(depth_id & ~kDepthTwinBit);
  }
  RemoveDeferredDepth(d, depth_id);
}

// The frame about to begin reuses the transient buffers of the frame before the last: what is still kept
// from that frame is recorded and submitted first.
void RecordAgedDeferredDepth(RenderDevice& d) {
  std::vector<int32_t> aged;
  for (const RenderDevice::DeferredDepth& each : d.deferred_depth) {
    if (d.frame_counter - each.frame >= kTransientLatency) aged.push_back(each.depth_id);
  }
  if (aged.empty()) return;
  for (int32_t id : aged) RecordDeferredDepth(d, id);
  SubmitFrameCommands();
}

}  // namespace

void RecordDeferredDepths() {
  RenderDevice& d = GetRenderDevice();
  while (!d.deferred_depth.empty()) RecordDeferredDepth(d, d.deferred_depth.front().depth_id);
}

void DropDeferredDepth(int32_t depth_id) {
  RenderDevice& d = GetRenderDevice();
  if (d.api != nullptr && depth_id != -1) RemoveDeferredDepth(d, depth_id);
}

void SkipNextBackBufferPresent() { GetRenderDevice().skip_next_back_buffer_present = true; }

int32_t GetFrameCounter() { return GetRenderDevice().frame_counter; }

void GetBackBufferSize(int32_t* width, int32_t* height) {
  const RenderDevice& d = GetRenderDevice();
  *width = d.back_buffer_width;
  *height = d.back_buffer_height;
}

bool ReadBackBufferPixels(uint8_t* rgba, int32_t x, int32_t y, int32_t width, int32_t height) {
  return Render_ReadPixels(kBackBufferId, rgba, x, y, width, height);
}

void SetDeviceScissor(int32_t x, int32_t y, int32_t width, int32_t height) { SetScissor(x, y, width, height); }

void AddDebugOverlayHooks(bool (*active)(), void (*frame)(), void (*render)()) {
  RenderDevice& d = GetRenderDevice();
  if (std::find(d.overlay_visibility_hooks.begin(), d.overlay_visibility_hooks.end(), active) !=
      d.overlay_visibility_hooks.end()) {
    return;
  }
  d.overlay_visibility_hooks.push_back(active);
  d.overlay_draw_hooks.push_back(frame);
  d.overlay_render_hooks.push_back(render);
}

bool Render_EndFrame() {
  RenderDevice& d = GetRenderDevice();
  d.frame_counter += 1;
  d.counts_at_frame_start = PassCounts(d);
  bool overlay_shown = false;
  for (auto hook : d.overlay_visibility_hooks) {
    if (hook()) {
      overlay_shown = true;
      break;
    }
  }
  if (Disabled(d)) return overlay_shown;
  const wgpu::Api& api = *d.api;
  if (d.surface != nullptr && d.surface_image_acquired) api.SurfacePresent(d.surface);
  if (d.window != nullptr) {
    const platform::WindowSize size = d.window->GetSize();
    d.window_width = size.width;
    d.window_height = size.height;
  }
  const bool real_size = d.window_width > 0 && d.window_height > 0;
  if (d.reconfigure_requested) {
    // A level changed while minimised waits for a real size.
    if (real_size) {
      // Surfaces carry the old sample count: they go, and room drawing makes the application surface again.
      Surface_FreeAll();
      d.reconfigure_requested = false;
      ResizeRenderTargets(d.window_width, d.window_height);
    }
  } else if (real_size && (d.window_width != d.back_buffer_width || d.window_height != d.back_buffer_height)) {
    ResizeRenderTargets(d.window_width, d.window_height);
  }
  // Texture loads advance one state a frame.
  TextureLoadManager::Instance().Update();
  d.blob_cache.ExpireOld(std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
  return overlay_shown;
}

void Render_BeginNextFrame(bool overlay_shown) {
  RenderDevice& d = GetRenderDevice();
  // The overlay's frame runs without a device too: its views and their callbacks work headless.
  if (overlay_shown) {
    for (size_t i = 0; i < d.overlay_draw_hooks.size(); ++i) d.overlay_draw_hooks[i]();
  }
  if (Disabled(d)) return;
  WaitForFrameSlot(d);
  RecordAgedDeferredDepth(d);
  Render_AgeFrameResources();
  if (d.surface != nullptr) AcquireSwapChainImage(d);
  SetRenderTarget(0, kBackBufferId, -1);
  SetViewport(0, 0, static_cast<float>(d.back_buffer_width), static_cast<float>(d.back_buffer_height));
  RequestClear(GetWindowColour(), 1.0f, 0, 7);
}

void Render_RenderDrawData(bool overlay_shown) {
  const ProfilerScope scope("Render_RenderDrawData");
  RenderDevice& d = GetRenderDevice();
  if (!Disabled(d)) {
    // A window whose image could not be acquired this frame has nothing to draw into.
    if (d.skip_next_back_buffer_present) {
      d.skip_next_back_buffer_present = false;
    } else if (d.surface == nullptr || d.surface_image_acquired) {
      PresentBackBuffer();
      if (overlay_shown) DrawOverlayOnSwapChain(d);
    }
    FlushBatch(true);
    NoteFrameSubmitted(d);
    CaptureFrameIfAsked(d);
  }
  LogPeakMemoryIfAsked(d);
  if (d.post_render_callback != nullptr) d.post_render_callback();
}

void Render_DeviceTick() {
  RenderDevice& d = GetRenderDevice();
  if (Disabled(d)) return;
  d.api->DeviceTick(d.device);
  d.api->InstanceProcessEvents(d.instance);
}

void Render_EndOfFrameTick() {
  Render_DeviceTick();
  // A hook may add hooks; the list is walked by index.
  RenderDevice& d = GetRenderDevice();
  for (size_t i = 0; i < d.frame_tick_hooks.size(); ++i) d.frame_tick_hooks[i]();
}

void PresentBackBuffer() {
  RenderDevice& d = GetRenderDevice();
  // The back buffer's pending clear reaches it first, in a pass of its own, as the target changes.
  PushRenderTargets();
  SetRenderTarget(0, kSwapChainTargetId, -1);
  Matrix44 world, view, projection;
  GetMatrix(kMatrixWorld, &world);
  GetMatrix(kMatrixView, &view);
  GetMatrix(kMatrixProjection, &projection);
  const Matrix44 identity;
  SetMatrices(&identity, &identity, &identity);
  SetBlendEnable(false);
  PushGPUState();
  SetColourWriteEnable(15);
  SetAlphaTestEnable(false);
  SetCullMode(0);
  SetZTestEnable(false);
  // Nothing reads the present target's depth: writing it would cost a depth write per pixel of the window.
  SetZWriteEnable(false);
  SetViewport(0, 0, static_cast<float>(d.back_buffer_width), static_cast<float>(d.back_buffer_height));
  const float depth = GetDrawDepth();
  SetDrawDepth(0.0f);
  // The texture's top row lands at clip-space y = 1. Where that quad writes the back buffer's texels as they
  // are, a texture copy writes the same pixels without shading each one.
  if (!CopyInPlaceOfQuad(kBackBufferId, {-1, 1, 1, -1, 0})) {
    EmitQuad(kBackBufferId, -1, -1, 1, 1, 0, 1, 1, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  }
  SetDrawDepth(depth);
  SetMatrices(&world, &view, &projection);
  PopGPUState();
  SetBlendEnable(true);
  SetViewport(0, 0, static_cast<float>(d.back_buffer_width), static_cast<float>(d.back_buffer_height));
  PopRenderTargets();
}

void PrepareClearPassDescriptor(RenderTargetRecord& record, size_t colour_count) {
  RenderDevice& d = GetRenderDevice();
  PassBlock& block = *record.clear_pass;
  const ClearRequest& clear = GetClearRequest();
  size_t n = 0;
  for (size_t slot = 0; slot < 4 && n < colour_count; ++slot) {
    const int32_t id = d.target_slots[slot];
    if (id == -1) continue;
    const RenderTargetRecord* target = FindRenderTarget(id);
    wgpu::RenderPassColorAttachment& a = block.colour[n++];
    a = wgpu::RenderPassColorAttachment{};
    if (target != nullptr && target->sample_count >= 2) {
      a.view = target->msaa_view;
      a.resolveTarget = target->colour_view;
    } else if (target != nullptr) {
      a.view = target->colour_view;
    }
    a.loadOp = (clear.pending & 1) ? wgpu::kClear : wgpu::kLoad;
    a.storeOp = wgpu::kStore;
    a.clearValue = {(clear.colour & 0xFF) / 255.0, ((clear.colour >> 8) & 0xFF) / 255.0,
                    ((clear.colour >> 16) & 0xFF) / 255.0, ((clear.colour >> 24) & 0xFF) / 255.0};
  }
  block.descriptor = wgpu::RenderPassDescriptor{};
  block.descriptor.colorAttachmentCount = n;
  block.descriptor.colorAttachments = block.colour.data();
  const RenderTargetRecord* depth = FindRenderTarget(d.depth_target_slot);
  if (depth != nullptr && depth->depth_view != nullptr) {
    block.depth_stencil = wgpu::RenderPassDepthStencilAttachment{};
    block.depth_stencil.view = depth->depth_view;
    block.depth_stencil.depthLoadOp = (clear.pending & 2) ? wgpu::kClear : wgpu::kLoad;
    block.depth_stencil.depthStoreOp = wgpu::kStore;
    block.depth_stencil.depthClearValue = clear.depth;
    block.depth_stencil.stencilLoadOp = (clear.pending & 4) ? wgpu::kClear : wgpu::kLoad;
    block.depth_stencil.stencilStoreOp = wgpu::kStore;
    block.depth_stencil.stencilClearValue = clear.stencil;
    block.descriptor.depthStencilAttachment = &block.depth_stencil;
  }
}

// The render state's load-pass description as the device's pass descriptor: load and store everywhere.
const wgpu::RenderPassDescriptor* LoadPassOf(RenderTargetRecord& record, int32_t colour_id, int32_t depth_id) {
  const LoadPassDescriptor* pass = PrepareLoadPassDescriptor(colour_id, depth_id);
  PassBlock& block = *record.load_pass;
  block.descriptor = wgpu::RenderPassDescriptor{};
  if (pass == nullptr) return &block.descriptor;
  for (uint32_t i = 0; i < pass->colour_count; ++i) {
    wgpu::RenderPassColorAttachment& a = block.colour[i];
    a = wgpu::RenderPassColorAttachment{};
    a.view = static_cast<wgpu::TextureView>(pass->colour[i].view);
    a.resolveTarget = static_cast<wgpu::TextureView>(pass->colour[i].resolve_target);
    a.loadOp = wgpu::kLoad;
    a.storeOp = wgpu::kStore;
  }
  block.descriptor.colorAttachmentCount = pass->colour_count;
  block.descriptor.colorAttachments = block.colour.data();
  if (pass->has_depth) {
    block.depth_stencil = wgpu::RenderPassDepthStencilAttachment{};
    block.depth_stencil.view = static_cast<wgpu::TextureView>(pass->depth.view);
    block.depth_stencil.depthLoadOp = wgpu::kLoad;
    block.depth_stencil.depthStoreOp = wgpu::kStore;
    block.depth_stencil.depthClearValue = pass->depth_clear_value;
    block.depth_stencil.stencilLoadOp = wgpu::kLoad;
    block.depth_stencil.stencilStoreOp = wgpu::kStore;
    block.depth_stencil.stencilClearValue = pass->stencil_clear_value;
    block.descriptor.depthStencilAttachment = &block.depth_stencil;
  }
  return &block.descriptor;
}

void BeginRenderPass() {
  RenderDevice& d = GetRenderDevice();
  if (d.current_pass != nullptr || Disabled(d)) return;
  const wgpu::Api& api = *d.api;
  RenderTargetRecord* record = FindRenderTarget(d.target_slots[0]);
  if (record == nullptr) return;
  // The pass may draw on any of its targets.
  for (int32_t id : d.target_slots) ForgetClearOf(id);
  ForgetClearOf(d.depth_target_slot);
  if (d.current_encoder != nullptr) api.CommandEncoderRelease(d.current_encoder);
  d.current_encoder = api.DeviceCreateCommandEncoder(d.device, nullptr);
  const wgpu::RenderPassDescriptor* descriptor;
  ClearRequest& clear = GetClearRequest();
  if (clear.pending != 0) {
    size_t count = 0;
    for (int32_t id : d.target_slots) count += id != -1 ? 1 : 0;
    PrepareClearPassDescriptor(*record, count);
    clear.pending = 0;
    descriptor = &record->clear_pass->descriptor;
  } else {
    descriptor = LoadPassOf(*record, d.target_slots[0], d.depth_target_slot);
  }
  const wgpu::RenderPassDepthStencilAttachment* depth = descriptor->depthStencilAttachment;
  d.pass_targets = {d.target_slots[0], d.depth_target_slot};
  d.pass_depth_view = depth != nullptr ? depth->view : nullptr;
  d.pass_depth_id = depth != nullptr ? d.depth_target_slot | kDepthTwinBit : -1;
  // The depth writes passes before this one left out are overwritten unread.
  if (depth != nullptr && depth->depthLoadOp == wgpu::kClear) DropDeferredDepth(d.pass_depth_id);
  // Where depth writes wait, so does the clear of a surface's depth: the pass loads the depth, and the clear
  // is kept as the start of the depth's replay, recorded ahead of the first draw that tests it or uses the
  // stencil, or anything else reading it. The back buffer's passes keep their clears.
  wgpu::RenderPassDescriptor loading;
  wgpu::RenderPassDepthStencilAttachment loaded;
  if (d.defer_depth_writes && depth != nullptr && depth->depthLoadOp == wgpu::kClear &&
      d.depth_target_slot != kBackBufferId) {
    RenderDevice::DeferredDepth& kept = DeferredDepthOf(d, d.pass_depth_id, depth->view);
    kept.clears = depth->stencilLoadOp == wgpu::kClear ? 6u : 2u;
    kept.clear_depth = depth->depthClearValue;
    kept.clear_stencil = depth->stencilClearValue;
    loaded = *depth;
    loaded.depthLoadOp = wgpu::kLoad;
    loaded.stencilLoadOp = wgpu::kLoad;
    loading = *descriptor;
    loading.depthStencilAttachment = &loaded;
    descriptor = &loading;
  }
  d.current_pass = api.CommandEncoderBeginRenderPass(d.current_encoder, descriptor);
  d.passes_begun += 1;
  const float w = static_cast<float>(record->width), h = static_cast<float>(record->height);
  const float vw = std::ceil(w * w / static_cast<float>(record->texture_width));
  const float vh = std::ceil(h * h / static_cast<float>(record->texture_height));
  api.RenderPassEncoderSetViewport(d.current_pass, 0, 0, vw, vh, 0, 1);
  api.RenderPassEncoderSetScissorRect(d.current_pass, 0, 0, static_cast<uint32_t>(vw), static_cast<uint32_t>(vh));
  d.draw_queue.SetBatch(&d.batch);
  d.draw_queue.BeginPass(d.api, d.current_pass, vw, vh);
  // The pass starts with the whole target as its scissor, so the cache forgets the last rectangle.
  d.scissor_cache = {0, 0, vw, vh};
}

void EndRenderPass() {
  RenderDevice& d = GetRenderDevice();
  if (d.current_pass == nullptr) return;
  const DepthUse use = d.draw_queue.depth_use();
  if (use == DepthUse::kWritesOnly && d.pass_depth_view != nullptr) {
    d.draw_queue.Encode(&DeferredDepthOf(d, d.pass_depth_id, d.pass_depth_view).replay);
    d.depth_writes_deferred += 1;
  } else {
    // What passes before this one left out is recorded ahead of it, for its draws to find.
    if (use == DepthUse::kOther) RecordDeferredDepth(d, d.pass_depth_id);
    d.draw_queue.Encode();
  }
  d.draw_queue.Release();
  d.pass_targets = {-1, -1};
  d.pass_depth_view = nullptr;
  d.pass_depth_id = -1;
  const wgpu::Api& api = *d.api;
  api.RenderPassEncoderEnd(d.current_pass);
  d.pending_command_buffers.push_back(api.CommandEncoderFinish(d.current_encoder, nullptr));
  api.RenderPassEncoderRelease(d.current_pass);
  d.current_pass = nullptr;
}

namespace {

bool OnlyTheBackBuffer(const std::array<int32_t, 4>& colour, int32_t depth) {
  return colour[0] == kBackBufferId && colour[1] == -1 && colour[2] == -1 && colour[3] == -1 &&
         depth == kBackBufferId;
}

// Records the held clear on the back buffer and its depth in a pass of its own. The clear descriptor is
// prepared with the back buffer as the only target and the held values, then both are put back; a pass open
// on another target stays open, its commands appended after these when it ends.
void RecordHeldBackBufferClear(RenderDevice& d) {
  d.back_buffer_clear_held = false;
  ForgetClearOf(kBackBufferId);
  RenderTargetRecord* record = FindRenderTarget(kBackBufferId);
  if (Disabled(d) || record == nullptr) return;
  ClearRequest& clear = GetClearRequest();
  const ClearRequest pending = clear;
  const auto slots = d.target_slots;
  const int32_t depth = d.depth_target_slot;
  d.target_slots = {kBackBufferId, -1, -1, -1};
  d.depth_target_slot = kBackBufferId;
  clear = d.held_back_buffer_clear;
  if ((clear.pending & 2) != 0 && record->depth_view != nullptr) DropDeferredDepth(kBackBufferId | kDepthTwinBit);
  PrepareClearPassDescriptor(*record, 1);
  clear = pending;
  d.target_slots = slots;
  d.depth_target_slot = depth;
  const wgpu::Api& api = *d.api;
  wgpu::CommandEncoder encoder = api.DeviceCreateCommandEncoder(d.device, nullptr);
  wgpu::RenderPassEncoder pass = api.CommandEncoderBeginRenderPass(encoder, &record->clear_pass->descriptor);
  d.clear_only_passes += 1;
  api.RenderPassEncoderSetViewport(pass, 0, 0, static_cast<float>(record->width), static_cast<float>(record->height),
                                   0, 1);
  api.RenderPassEncoderEnd(pass);
  api.RenderPassEncoderRelease(pass);
  AppendCommands(d, encoder);
}

// The depth view a clear of the current targets would clear, or null.
wgpu::TextureView ClearedDepthView(const RenderDevice& d) {
  const RenderTargetRecord* depth = FindRenderTarget(d.depth_target_slot);
  return depth != nullptr ? depth->depth_view : nullptr;
}

// The channels of `asked` a clear of the current targets writes: colour always, depth and stencil when
// there is a depth view.
uint32_t ClearedChannels(const RenderDevice& d, uint32_t asked) {
  return asked & (ClearedDepthView(d) != nullptr ? 7u : 1u);
}

// Whether clearing the one current target as `asked` would write only the values the last remembered
// clear left there: same views, every channel asked among those cleared then, to the same values, and no
// write of any kind since.
bool RepeatsLastClear(const RenderDevice& d, const RenderTargetRecord& record, const ClearRequest& asked) {
  const RenderDevice::RepeatableClear& last = d.last_clear;
  if (!last.valid || last.writes != d.texture_writes || last.colour_id != d.target_slots[0] ||
      last.depth_id != d.depth_target_slot || last.colour_view != record.colour_view ||
      last.depth_view != ClearedDepthView(d)) {
    return false;
  }
  const uint32_t channels = ClearedChannels(d, asked.pending);
  if ((channels & ~last.values.pending) != 0) return false;
  if ((channels & 1) != 0 && asked.colour != last.values.colour) return false;
  if ((channels & 2) != 0 && std::bit_cast<uint32_t>(asked.depth) != std::bit_cast<uint32_t>(last.values.depth)) {
    return false;
  }
  if ((channels & 4) != 0 && asked.stencil != last.values.stencil) return false;
  return true;
}

// Remembers the clear being recorded on the current targets, when it can be told apart from any later one:
// one single-sampled target that is not this frame's swap-chain image (whose views change every frame).
void RememberClear(RenderDevice& d, const RenderTargetRecord& record, size_t count, const ClearRequest& asked) {
  RenderDevice::RepeatableClear& last = d.last_clear;
  last = {};
  if (count != 1 || record.sample_count != 1 || d.target_slots[0] == kSwapChainTargetId ||
      record.colour_view == nullptr || record.colour_view == d.swap_chain_view) {
    return;
  }
  last.valid = true;
  last.colour_id = d.target_slots[0];
  last.depth_id = d.depth_target_slot;
  last.colour_view = record.colour_view;
  last.depth_view = ClearedDepthView(d);
  last.values = asked;
  last.values.pending = ClearedChannels(d, asked.pending);
  last.writes = d.texture_writes;
}

// As another target takes the back buffer's place: a clear still pending on the back buffer alone (nothing
// drawn on it since it was asked for) is held instead of being recorded now. A pass still open on another
// target, and the batch drawn into it, belong to that target: the pass ends, as the change of targets ends it.
void HoldBackBufferClear(RenderDevice& d) {
  ClearRequest& clear = GetClearRequest();
  if (clear.pending == 0 || Disabled(d) || !OnlyTheBackBuffer(d.target_slots, d.depth_target_slot)) return;
  if (d.current_pass != nullptr) {
    if (d.pass_targets[0] == kBackBufferId || d.pass_targets[1] == kBackBufferId) return;
    FlushBatch(false);
    EndRenderPass();
  } else if (d.batch.vertex_count != 0) {
    return;
  }
  if (d.back_buffer_clear_held) RecordHeldBackBufferClear(d);
  d.held_back_buffer_clear = clear;
  d.back_buffer_clear_held = true;
  clear.pending = 0;
}

// The targets just set: with the back buffer alone, its held clear is pending again; with the back buffer
// among others, it is recorded first.
void TakeHeldBackBufferClear(RenderDevice& d, const std::array<int32_t, 4>& colour, int32_t depth) {
  if (!d.back_buffer_clear_held) return;
  ClearRequest& clear = GetClearRequest();
  if (OnlyTheBackBuffer(colour, depth) && clear.pending == 0) {
    clear = d.held_back_buffer_clear;
    d.back_buffer_clear_held = false;
    return;
  }
  const bool among = depth == kBackBufferId || std::find(colour.begin(), colour.end(), kBackBufferId) != colour.end();
  if (among) RecordHeldBackBufferClear(d);
}

}  // namespace

void ApplyHeldWrites(int32_t texture_id) {
  RenderDevice& d = GetRenderDevice();
  if (d.back_buffer_clear_held) {
    const uint32_t held = d.held_back_buffer_clear.pending;
    if ((texture_id == kBackBufferId && (held & 1) != 0) ||
        (texture_id == (kBackBufferId | kDepthTwinBit) && (held & 6) != 0)) {
      RecordHeldBackBufferClear(d);
    }
  }
  if (texture_id >= 0 && (texture_id & kDepthTwinBit) == kDepthTwinBit) {
    // A pass still open on the depth ends first, so that what it drew is recorded too.
    if (d.current_pass != nullptr && texture_id == d.pass_depth_id) EndRenderPass();
    RecordDeferredDepth(d, texture_id);
  }
}

void NoteTexturesWritten() { GetRenderDevice().texture_writes += 1; }

void ForgetClearOf(int32_t target_id) {
  RenderDevice::RepeatableClear& last = GetRenderDevice().last_clear;
  if (last.valid && (target_id == last.colour_id || target_id == last.depth_id)) last.valid = false;
}

void FlushPendingClear(bool force) {
  RenderDevice& d = GetRenderDevice();
  ClearRequest& clear = GetClearRequest();
  if (clear.pending == 0 || Disabled(d)) return;
  const uint32_t flags = clear.pending;
  clear.pending = 0;
  FlushBatch(false);
  // A pass still open on the targets before these drew nothing on them: the clear waits as with none open.
  const bool pass_was_open = d.current_pass != nullptr && d.pass_targets[0] == d.target_slots[0] &&
                             d.pass_targets[1] == d.depth_target_slot;
  EndRenderPass();
  if (!force && !pass_was_open) {
    clear.pending = flags;
    return;
  }
  RenderTargetRecord* record = FindRenderTarget(d.target_slots[0]);
  if (record == nullptr) return;
  size_t count = 0;
  for (int32_t id : d.target_slots) count += id != -1 ? 1 : 0;
  const ClearRequest asked{clear.colour, clear.depth, clear.stencil, flags};
  if ((flags & 2) != 0 && ClearedDepthView(d) != nullptr) DropDeferredDepth(d.depth_target_slot | kDepthTwinBit);
  if (count == 1 && RepeatsLastClear(d, *record, asked)) {
    d.clears_left_out += 1;
    return;
  }
  clear.pending = flags;
  PrepareClearPassDescriptor(*record, count);
  clear.pending = 0;
  RememberClear(d, *record, count, asked);
  const wgpu::Api& api = *d.api;
  wgpu::CommandEncoder encoder = api.DeviceCreateCommandEncoder(d.device, nullptr);
  wgpu::RenderPassEncoder pass = api.CommandEncoderBeginRenderPass(encoder, &record->clear_pass->descriptor);
  d.clear_only_passes += 1;
  api.RenderPassEncoderSetViewport(pass, 0, 0, static_cast<float>(record->width),
                                   static_cast<float>(record->height), 0, 1);
  api.RenderPassEncoderEnd(pass);
  api.RenderPassEncoderRelease(pass);
  AppendCommands(d, encoder);
}

void SetScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
  RenderDevice& d = GetRenderDevice();
  const std::array<float, 4> wanted{static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                    static_cast<float>(height)};
  if (wanted == d.scissor_cache) return;
  // Without a device the rectangle is only remembered, so that it still reads back as set.
  if (Disabled(d)) {
    d.scissor_cache = wanted;
    return;
  }
  BeginRenderPass();
  d.scissor_cache = wanted;
  const RenderTargetRecord* record = FindRenderTarget(d.target_slots[0]);
  if (d.current_pass == nullptr || record == nullptr) return;
  // Clamped to the target: the device refuses a rectangle that leaves it.
  const int32_t tw = record->texture_width, th = record->texture_height;
  const int32_t x0 = std::clamp(x, 0, tw), y0 = std::clamp(y, 0, th);
  const int32_t x1 = std::clamp(x + std::max(width, 0), x0, tw), y1 = std::clamp(y + std::max(height, 0), y0, th);
  d.draw_queue.current().scissor = {static_cast<uint32_t>(x0), static_cast<uint32_t>(y0),
                                    static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)};
}

std::array<float, 4> GetScissorRect() { return GetRenderDevice().scissor_cache; }

void SubmitFrameCommands() {
  RenderDevice& d = GetRenderDevice();
  if (Disabled(d)) return;
  const wgpu::Api& api = *d.api;
  // The staging copies run first, before the passes that read the buffers they fill.
  const std::vector<wgpu::CommandBuffer> copies = RecordStagingCopies();
  d.pending_command_buffers.insert(d.pending_command_buffers.begin(), copies.begin(), copies.end());
  if (!d.pending_command_buffers.empty()) {
    api.QueueSubmit(d.queue, d.pending_command_buffers.size(), d.pending_command_buffers.data());
    for (wgpu::CommandBuffer buffer : d.pending_command_buffers) api.CommandBufferRelease(buffer);
    d.pending_command_buffers.clear();
  }
  RemapStagingBuffers();
}

bool ReadTexturePixels(int32_t id, int32_t width, int32_t height, std::vector<uint8_t>* rgba) {
  RenderDevice& d = GetRenderDevice();
  if (Disabled(d) || width <= 0 || height <= 0) return false;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  if (!Render_ReadPixels(id, pixels.data(), 0, 0, width, height)) return false;
  *rgba = std::move(pixels);
  return true;
}

namespace {

// The render state's calls into this device.
class DeviceBackend final : public GpuBackend {
 public:
  void FlushBatch(bool force) override { zt::FlushBatch(force); }
  void CommitRenderState() override { zt::CommitRenderState(); }
  void SetBatchTexture(int32_t texture_id) override { GetRenderDevice().batch.batch_texture = texture_id; }
  // Called as the targets change: the back buffer's pending clear may wait for it instead.
  void FlushPendingClear(bool force) override {
    if (force) HoldBackBufferClear(GetRenderDevice());
    zt::FlushPendingClear(force);
  }
  void SetTargetSlots(const std::array<int32_t, 4>& colour, int32_t depth) override {
    for (int32_t slot = 0; slot < 4; ++slot) SetTargetSlot(slot, colour[static_cast<size_t>(slot)], depth);
    TakeHeldBackBufferClear(GetRenderDevice(), colour, depth);
  }
  int32_t GetTargetSlot(int32_t index) override {
    return index >= 0 && index < 4 ? GetRenderDevice().target_slots[static_cast<size_t>(index)] : -1;
  }
  RenderPassRecord* FindRenderPassRecord(int32_t texture_id) override {
    RenderTargetRecord* record = FindRenderTarget(texture_id);
    return record != nullptr ? &record->pass_record : nullptr;
  }
  GpuHandle CreateVertexBuffer(const void* data, uint64_t size) override {
    RenderDevice& d = GetRenderDevice();
    if (Disabled(d)) return nullptr;
    if (data != nullptr) return CreateGPUBufferWithData(data, size, wgpu::buffer_usage::kVertex);
    return CreateGPUBuffer(size, wgpu::buffer_usage::kVertex | wgpu::buffer_usage::kCopyDst);
  }
  void WriteBuffer(GpuHandle buffer, uint64_t offset, const void* data, uint64_t size) override {
    RenderDevice& d = GetRenderDevice();
    if (Disabled(d) || buffer == nullptr) return;
    d.api->QueueWriteBuffer(d.queue, static_cast<wgpu::Buffer>(buffer), offset, data, static_cast<size_t>(size));
  }
  void DestroyBuffer(GpuHandle buffer) override {
    RenderDevice& d = GetRenderDevice();
    if (d.api == nullptr || buffer == nullptr) return;
    d.api->BufferDestroy(static_cast<wgpu::Buffer>(buffer));
    d.api->BufferRelease(static_cast<wgpu::Buffer>(buffer));
  }
  void SetVertexBuffer(GpuHandle buffer, uint64_t offset, uint64_t size) override {
    RenderDevice& d = GetRenderDevice();
    if (Disabled(d) || d.current_pass == nullptr || buffer == nullptr) return;
    d.draw_queue.EncodeAndSync();
    d.api->RenderPassEncoderSetVertexBuffer(d.current_pass, 0, static_cast<wgpu::Buffer>(buffer), offset, size);
  }
  void SetInstanceBuffer(GpuHandle buffer, uint64_t offset, uint64_t size) override {
    RenderDevice& d = GetRenderDevice();
    if (Disabled(d) || d.current_pass == nullptr || buffer == nullptr) return;
    d.draw_queue.EncodeAndSync();
    d.api->RenderPassEncoderSetVertexBuffer(d.current_pass, 1, static_cast<wgpu::Buffer>(buffer), offset, size);
  }
  void Draw(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex, uint32_t first_instance) override {
    RenderDevice& d = GetRenderDevice();
    if (Disabled(d) || d.current_pass == nullptr || d.commit.drop_batches) return;
    d.draw_queue.EncodeAndSync();
    d.api->RenderPassEncoderDraw(d.current_pass, vertex_count, instance_count, first_vertex, first_instance);
  }
};

}  // namespace

std::unique_ptr<GpuBackend> MakeDeviceBackend() { return std::make_unique<DeviceBackend>(); }

namespace {

// The compiler's messages.
void OnCompilationInfo(uint32_t, const wgpu::CompilationInfo* info, void* userdata, void*) {
  const SharedWaitRef<std::vector<std::string>> wait = TakeCallbackReference<std::vector<std::string>>(userdata);
  wait->done = true;
  if (info == nullptr) return;
  for (size_t i = 0; i < info->messageCount; ++i) {
    const wgpu::CompilationMessage& m = info->messages[i];
    const char* kind = m.type == wgpu::kMessageError ? "error" : m.type == wgpu::kMessageWarning ? "warning" : "info";
    wait->payload.push_back(std::string(kind) + " " + std::to_string(m.lineNum) + ":" + std::to_string(m.linePos) +
                            ": " + wgpu::ToString(m.message));
  }
}

// The compiler's messages for the text, with the error scope pushed and popped on the calling thread.
std::vector<std::string> CompileOnThisThread(RenderDevice& d, const std::string& wgsl);

}  // namespace

std::vector<std::string> CompileShaderMessages(const std::string& wgsl) {
  RenderDevice& d = GetRenderDevice();
  if (Disabled(d)) return {"no device"};
  if (const auto refusal = CheckWgslLimits(wgsl)) {
    return {"error " + std::to_string(refusal->line) + ":" + std::to_string(refusal->column) + ": " + refusal->message};
  }
  std::vector<std::string> messages;
  // Error scopes belong to the thread that pushes them, so all of it runs on the compiler's.
  RunOnShaderCompilerStack([&] { messages = CompileOnThisThread(d, wgsl); });
  return messages;
}

namespace {

std::vector<std::string> CompileOnThisThread(RenderDevice& d, const std::string& wgsl) {
  const wgpu::Api& api = *d.api;
  wgpu::ShaderSourceWGSL source;
  source.code = {wgsl.data(), wgsl.size()};
  wgpu::ShaderModuleDescriptor descriptor;
  descriptor.nextInChain = &source.chain;
  // The refusal comes back as the messages: inside an error scope it is not also reported as an uncaptured
  // device error.
  api.DevicePushErrorScope(d.device, wgpu::kErrorFilterValidation);
  wgpu::ShaderModule module = api.DeviceCreateShaderModule(d.device, &descriptor);
  // Both waits are shared with their callbacks, which may come after a wait gave up.
  const auto wait = std::make_shared<SharedWait<std::vector<std::string>>>();
  wgpu::CallbackInfo<wgpu::CompilationInfoCallback> callback;
  callback.mode = wgpu::kAllowProcessEvents;
  callback.callback = OnCompilationInfo;
  callback.userdata1 = CallbackReference(wait);
  api.ShaderModuleGetCompilationInfo(module, callback);
  for (int i = 0; i < 10000 && !wait->done; ++i) {
    api.InstanceProcessEvents(d.instance);
    if (!wait->done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  api.ShaderModuleRelease(module);
  const auto popped = std::make_shared<SharedWait<bool>>();
  wgpu::CallbackInfo<wgpu::PopErrorScopeCallback> pop;
  pop.mode = wgpu::kAllowProcessEvents;
  pop.callback = [](uint32_t, uint32_t, wgpu::StringView, void* userdata, void*) {
    TakeCallbackReference<bool>(userdata)->done = true;
  };
  pop.userdata1 = CallbackReference(popped);
  api.DevicePopErrorScope(d.device, pop);
  for (int i = 0; i < 10000 && !popped->done; ++i) {
    api.InstanceProcessEvents(d.instance);
    if (!popped->done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!wait->done) wait->payload.push_back("no answer from the compiler");
  return wait->payload;
}

}  // namespace

namespace {

// The text of a WGSL stage without the NUL its size counts.
std::string StageText(const ShaderStage& stage) {
  const char* text = static_cast<const char*>(stage.code);
  size_t length = text != nullptr ? stage.codeSize : 0;
  if (length > 0 && text[length - 1] == '\0') --length;
  return std::string(text != nullptr ? text : "", length);
}

}  // namespace

bool ShaderProgramCompiles(ShaderProgram& program) {
  if (program.compile_state != ShaderCompileState::Unknown) return program.compile_state == ShaderCompileState::Compiled;
  if (Disabled(GetRenderDevice())) return true;
  program.compile_state = ShaderCompileState::Compiled;
  const struct {
    const ShaderStage& stage;
    const char* name;
  } stages[] = {{program.vertex, "vertex"}, {program.fragment, "fragment"}};
  for (const auto& [stage, name] : stages) {
    if (stage.format != kShaderFormatWGSL) continue;
    for (const std::string& message : CompileShaderMessages(StageText(stage))) {
      if (!message.starts_with("error ")) continue;
      // "error 3:5: text" becomes "line 3:5: text".
      log::GetDefaultLogger()->Log(log::Level::Error, "Shader '{}' does not compile: {} stage, line {}\n",
                                   stage.label != nullptr ? stage.label : "", name, message.substr(6));
      program.compile_state = ShaderCompileState::Failed;
      return false;
    }
  }
  return true;
}

bool StartShaderCheckingDevice() {
  RenderDevice& d = GetRenderDevice();
  if (d.device != nullptr) return true;
  try {
    d.headless = true;
    CreateRenderDevice(1, 0);
  } catch (const std::exception&) {
    return false;
  }
  return d.device != nullptr;
}

std::vector<std::string> WgslCompilerMessages(const std::string& wgsl) { return CompileShaderMessages(wgsl); }

void CheckShaderResourcePrograms() {
  for (int32_t i = 0; i < ShaderResourceProgramCount(); ++i) {
    if (ShaderProgram* program = ShaderProgramFromIndex(i)) ShaderProgramCompiles(*program);
  }
}

void CreateFrameworkDevice() {
  RenderDevice& d = GetRenderDevice();
  const FrameworkDeviceChoice choice = GetFrameworkDeviceChoice();
  d.dump_adapter_info = choice.dump_adapter_info;
  d.headless = IsHeadless();
  d.supported_antialias_levels = static_cast<uint8_t>(GetSupportedAntiAliasLevels());
  ReadCaptureRequest(d);
  ReadPeakMemoryRequest(d);
  CreateRenderDevice(static_cast<int32_t>(choice.backend), static_cast<int32_t>(choice.power));
  CheckShaderResourcePrograms();
}

// The renderer decides whether it needs the window's source (it does not when it draws off-screen).
void CreateFrameworkSurface() {
  platform::PlatformWindow* window = GetPlatformWindowOrNull();
  if (window == nullptr) return;
  const platform::WindowSize window_size = GetWindowSizeAtStart();
  const platform::WindowSize game_size = GetRequestedGameSize();
  CreateRenderSurface(window, window->GetNativeSource(), window_size.width, window_size.height, game_size.width,
                      game_size.height);
  ApplicationSurface_SetSavedSize(window_size.width, window_size.height);
}

}  // namespace zt

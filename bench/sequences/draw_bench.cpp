// One frame of 500 sequence instances, each evaluated at its own head and drawn: four sprites moving along
// linear position tracks and one clip mask (an 8 x 8 mask over a 16 x 16 subject), 500 clip levels a frame.
// On the device library's Null back end (the CPU side alone), and on Vulkan when ZT_BENCH_VULKAN is set
// (lavapipe under compare_love.sh), where the frame is read back so that the GPU's work is inside the time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/runtime.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "script/registry.h"
#include "script/vm.h"
#include "sequences/model/keyframes.h"
#include "sequences/model/track_keys.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/parameter_tracks.h"
#include "sequences/runtime/playback.h"
#include "sequences/runtime/sequence_drawing.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/sequences.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr int32_t kTarget = 900;
constexpr int32_t kCount = 500;
constexpr float kLength = 60;

// The page's texel at (x, y), as love/main.lua makes it: opaque, colour from the position.
void PageTexel(int32_t x, int32_t y, uint8_t* rgba) {
  rgba[0] = static_cast<uint8_t>(x * 4);
  rgba[1] = static_cast<uint8_t>(y * 4);
  rgba[2] = static_cast<uint8_t>(255 - x * 4);
  rgba[3] = 255;
}

CSequenceRealTrack* Position(CSequenceBaseTrack* parent, float x0, float y0, float x1, float y1) {
  auto* track = new CSequenceRealTrack();
  track->name = "position";
  UpdateSubTypeFromName(*track);
  track->interpolation = 1;
  for (const auto& [frame, x, y] : {std::tuple{0.0f, x0, y0}, std::tuple{kLength, x1, y1}}) {
    auto* keyframe = new Keyframe<CRealTrackKey>();
    keyframe->frame = frame;
    keyframe->length = 1;
    for (int32_t c = 0; c < 2; ++c) {
      auto* key = new CRealTrackKey(nullptr);
      key->channel = c;
      key->value = c == 0 ? x : y;
      keyframe->AddPayload(key);
    }
    track->keyframeStore->InsertKeyframe(keyframe);
  }
  parent->AddSubTrack(track);
  return track;
}

CSequenceGraphicTrack* Graphic(int32_t sprite) {
  auto* track = new CSequenceGraphicTrack();
  auto* keyframe = new Keyframe<CGraphicTrackKey>();
  keyframe->length = kLength + 1;
  auto* key = new CGraphicTrackKey(nullptr);
  key->spriteIndex = sprite;
  keyframe->AddPayload(key);
  track->keyframeStore->InsertKeyframe(keyframe);
  return track;
}

struct Scene {
  Scene(int32_t backend, bool with_clip) {
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    GetRenderDevice().headless = true;
    CreateRenderDevice(backend, 0);
    CreateRenderSurface(nullptr, {}, kWidth, kHeight, kWidth, kHeight);
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kSequenceBuiltinsFamily);
    RegisterBuiltinFamily(kSequenceLateBuiltinsFamily);
    RegisterBuiltinFamily(kSequencePrototypesFamily);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) PageTexel(x, y, &pixels[static_cast<size_t>(y * 64 + x) * 4]);
    }
    const int32_t page = NewRuntimeTextureId();
    TextureFactory::CreateFromPixels(page, 64, 64, pixels.data(), pixels.size(), 0, kTextureFormatRGBA8);
    Texture_Upload(page, false);
    // The small sprite: the page's 8 x 8 corner; the subject: the 16 x 16 one.
    const int16_t small_fields[10] = {0, 0, 8, 8, 0, 0, 8, 8, 8, 8};
    const int16_t large_fields[10] = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16};
    std::memcpy(small_entry, small_fields, 20);
    std::memcpy(small_entry + 20, &page, 4);
    std::memcpy(large_entry, large_fields, 20);
    std::memcpy(large_entry + 20, &page, 4);
    CSpriteZT* small = NewSpriteResource();
    small->width = small->height = 8;
    small->frameCount = 1;
    small->frames = {small_entry};
    CSpriteZT* large = NewSpriteResource();
    large->width = large->height = 16;
    large->frameCount = 1;
    large->frames = {large_entry};

    sequence = NewSequenceResource();
    sequence->loopmode = kPlayLoop;
    sequence->length = kLength;
    sequence->playbackSpeed = 1;
    sequence->playbackSpeedType = ImageSpeedType::PerGameFrame;
    for (int32_t k = 0; k < 4; ++k) {
      CSequenceGraphicTrack* track = Graphic(small->index());
      Position(track, static_cast<float>(k) * 6, 0, static_cast<float>(k) * 6, 12);
      sequence->AddTrack(track);
    }
    auto* clip = new CSequenceClipMaskTrack();
    auto* mask = new CSequenceClipMask_MaskTrack();
    auto* subject = new CSequenceClipMask_SubjectTrack();
    CSequenceGraphicTrack* mask_sprite = Graphic(small->index());
    Position(mask_sprite, 4, 20, 4, 20);
    mask->AddSubTrack(mask_sprite);
    CSequenceGraphicTrack* subject_sprite = Graphic(large->index());
    Position(subject_sprite, -8, 16, 8, 16);
    subject->AddSubTrack(subject_sprite);
    clip->AddSubTrack(subject);
    clip->AddSubTrack(mask);
    if (with_clip) sequence->AddTrack(clip);
    for (int32_t i = 0; i < kCount; ++i) {
      CSequenceInstance* instance = CreateSequenceInstance();
      instance->state.sequence_index = sequence->index();
      instance->state.started = true;
      instances.push_back(instance);
    }
  }

  void Frame(bool read_back) {
    Render_EndFrame();
    Render_BeginNextFrame(false);
    if (read_back) {
      SetRenderTarget(0, kTarget, -1);
      RequestClear(0, 1.0f, 0, 7);
    }
    SetOrthoView(0, 0, kWidth, kHeight, 0);
    SetViewport(0, 0, kWidth, kHeight);
    ++frame;
    for (int32_t i = 0; i < kCount; ++i) {
      CSequenceInstance* instance = instances[static_cast<size_t>(i)];
      const float head = static_cast<float>((frame + i) % static_cast<int64_t>(kLength));
      instance->state.previous_head_position = instance->state.head_position;
      instance->state.head_position = head;
      const Matrix44 place = TranslationMatrix(static_cast<float>(i % 25) * 32 + 8,
                                               static_cast<float>(i / 25) * 30 + 2);
      EvalStackPush on_stack(sequence);
      ApplyInstanceTracks(nullptr, sequence, instance, place);
      SetMatrix(kMatrixWorld, &place);
      DrawSequenceInstance(nullptr, nullptr, instance, sequence);
    }
    const Matrix44 identity;
    SetMatrix(kMatrixWorld, &identity);
    FlushBatch(true);
    Render_DeviceTick();
  }

  RuntimeScope scope;
  uint8_t small_entry[24] = {};
  uint8_t large_entry[24] = {};
  CSequence* sequence = nullptr;
  std::vector<CSequenceInstance*> instances;
  int64_t frame = 0;
};

void BM_SequencesFrameNull(benchmark::State& state) {
  Scene scene(1, state.range(0) != 0);
  scene.Frame(false);
  for (auto _ : state) scene.Frame(false);
}
// With the clip masks (1), and the sprites alone (0).
BENCHMARK(BM_SequencesFrameNull)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SequencesFrameVulkan(benchmark::State& state) {
  if (std::getenv("ZT_BENCH_VULKAN") == nullptr) {
    state.SkipWithError("set ZT_BENCH_VULKAN to run on the Vulkan driver");
    return;
  }
  Scene scene(6, state.range(0) != 0);
  Render_CreateRenderTarget(kTarget, kWidth, kHeight, kWidth, kHeight, kFormatCodeRGBA8);
  std::vector<uint8_t> pixels;
  // Pipelines are compiled by the driver in the first frames; they are not what is measured.
  for (int i = 0; i < 3; ++i) {
    scene.Frame(true);
    ReadTexturePixels(kTarget, 1, 1, &pixels);
  }
  for (auto _ : state) {
    scene.Frame(true);
    // Waits for the GPU to finish the frame.
    ReadTexturePixels(kTarget, 1, 1, &pixels);
  }
  // The share of the frame the sprites lit: a frame that drew nothing, or whose clip masks let the whole
  // subject through, shows here.
  ReadTexturePixels(kTarget, kWidth, kHeight, &pixels);
  int64_t lit = 0;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) lit += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
  state.counters["lit_share"] = static_cast<double>(lit) / (kWidth * kHeight);
}
BENCHMARK(BM_SequencesFrameVulkan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt

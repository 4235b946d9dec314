// Devices: defaults, speaker layouts and panning, the null device's timed render loop, and the file devices
// that mix at each tick and record on the engine's clock.
#include "audio_engine/device.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <utility>

#include "audio_engine/conventions.h"
#include "audio_engine/engine.h"
#include "audio_engine/mixer.h"
#include "audio_engine/sdl_driver.h"

namespace zt {
namespace {

// Both ends are included. This relies on the 8, 16 and 32-bit variants of a layout having adjacent
// format values.
bool InFormats(uint32_t format, uint32_t first, uint32_t last) { return format >= first && format <= last; }

}  // namespace

ALCdevice_struct::ALCdevice_struct(int32_t driver) : driver_id(driver) {}

ALCdevice_struct::~ALCdevice_struct() = default;

// Does nothing without a thread, and clears the handle afterwards, so a second call has no effect.
void ALCdevice_struct::StopPlayback() {
  if (!thread) return;
  engine->hooks.thread.destroy(thread);
  thread = nullptr;
}

// Replaces the panning order in speaker_ids with the order of the output channels. Mono and stereo
// have no case because their panning order, {2} and {0, 1}, is already the channel order.
void ALCdevice_struct::SetSpeakerLayout() {
  static constexpr int32_t kQuad[] = {0, 1, 4, 5};
  static constexpr int32_t k51[] = {0, 1, 2, 3, 4, 5};
  static constexpr int32_t k61[] = {0, 1, 2, 3, 6, 7, 8};
  static constexpr int32_t k71[] = {0, 1, 2, 3, 4, 5, 7, 8};
  auto set = [this](const auto& ids) {
    for (size_t i = 0; i < std::size(ids); ++i) panning.speaker_ids[i] = ids[i];
  };
  if (InFormats(format, AL_FORMAT_QUAD8, AL_FORMAT_QUAD32)) set(kQuad);
  else if (InFormats(format, AL_FORMAT_51CHN8, AL_FORMAT_51CHN32)) set(k51);
  else if (InFormats(format, AL_FORMAT_61CHN8, AL_FORMAT_61CHN32)) set(k61);
  else if (InFormats(format, AL_FORMAT_71CHN8, AL_FORMAT_71CHN32)) set(k71);
}

// Builds two things for the format: a matrix that folds speaker roles into the speakers present
// (row is the source role, column the speaker), and a table of speaker gains for 512 directions
// around the listener. An unknown format keeps the identity matrix, the previous channel count and
// a table of zeros.
void ALCdevice_struct::InitPanning() {
  PanningBlock& p = panning;
  p.flag = 0;
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c) p.channel_matrix[r][c] = r == c ? 1.0f : 0.0f;
  // One over the square root of two: a role split over two speakers at this gain keeps its power,
  // 0.5 + 0.5 = 1.
  constexpr float s = 0.70710677f;
  auto& m = p.channel_matrix;
  // Speakers by rising angle, matching angles entry for entry. The low-frequency speaker comes
  // last and has no angle, so the table never pans into it: 5.1 has six entries here but five
  // angles.
  std::vector<int32_t> order;
  std::vector<float> angles;  // degrees
  bool mono = false;
  bool known = true;
  if (format == AL_FORMAT_MONO8 || format == AL_FORMAT_MONO16 || format == AL_FORMAT_MONO_FLOAT32) {
    p.channel_count = 1;
    m[0][2] = m[1][2] = m[7][2] = m[8][2] = m[4][2] = m[5][2] = s;
    m[6][2] = 1.0f;
    order = {2};
    mono = true;
  } else if (format == AL_FORMAT_STEREO8 || format == AL_FORMAT_STEREO16 || format == AL_FORMAT_STEREO_FLOAT32) {
    p.channel_count = 2;
    m[2][0] = m[2][1] = s;
    m[7][0] = m[8][1] = m[4][0] = m[5][1] = 1.0f;
    m[6][0] = m[6][1] = s;
    order = {0, 1};
    angles = {-90, 90};
  } else if (InFormats(format, AL_FORMAT_QUAD8, AL_FORMAT_QUAD32)) {
    p.channel_count = 4;
    m[2][0] = m[2][1] = s;
    m[7][0] = m[7][4] = m[8][1] = m[8][5] = s;
    m[6][4] = m[6][5] = s;
    order = {4, 0, 1, 5};
    angles = {-135, -45, 45, 135};
  } else if (InFormats(format, AL_FORMAT_51CHN8, AL_FORMAT_51CHN32)) {
    p.channel_count = 6;
    m[7][0] = m[7][4] = m[8][1] = m[8][5] = s;
    m[6][4] = m[6][5] = s;
    order = {4, 0, 2, 1, 5, 3};
    angles = {-110, -30, 0, 30, 110};
  } else if (InFormats(format, AL_FORMAT_61CHN8, AL_FORMAT_61CHN32)) {
    p.channel_count = 7;
    m[4][6] = m[4][7] = m[5][6] = m[5][8] = s;
    order = {7, 0, 2, 1, 8, 6, 3};
    angles = {-90, -30, 0, 30, 90, 180};
  } else if (InFormats(format, AL_FORMAT_71CHN8, AL_FORMAT_71CHN32)) {
    p.channel_count = 8;
    m[6][4] = m[6][5] = s;
    order = {4, 7, 0, 2, 1, 8, 5, 3};
    angles = {-150, -90, -30, 0, 30, 90, 150};
  } else {
    known = false;
  }
  if (known)
    for (size_t i = 0; i < order.size(); ++i) p.speaker_ids[i] = order[i];

  constexpr float kPi = std::numbers::pi_v<float>;
  const size_t n = angles.size();
  std::vector<float> a(n);
  for (size_t i = 0; i < n; ++i) a[i] = angles[i] * kPi / 180.0f;
  for (int32_t row = 0; row < 512; ++row) {
    float* gains = p.table[row];
    for (int c = 0; c < 9; ++c) gains[c] = 0.0f;
    // Leaving early here and for mono matters, since angles is empty in both cases and the code
    // below reads its first and last entries.
    if (!known) continue;
    if (mono) {
      gains[kFrontCentre] = 1.0f;
      continue;
    }
    const float q = static_cast<float>(row);
    float theta;
    // Each quarter of the table covers 90 degrees: row 0 is straight ahead, 64 is 45 degrees, 128
    // is 90, 256 is -180 and 384 is -90. Steps follow the tangent and are not equal in angle: row
    // 32 is atan(32 / 96), about 18.4 degrees, not 22.5.
    if (row < 128) theta = std::atan(q / (128.0f - q));
    else if (row < 256) theta = kPi / 2 + std::atan((q - 128.0f) / (256.0f - q));
    else if (row < 384) theta = std::atan((q - 256.0f) / (384.0f - q)) - kPi;
    else theta = std::atan((q - 384.0f) / (512.0f - q)) - kPi / 2;
    bool placed = false;
    for (size_t i = 0; i + 1 < n && !placed; ++i) {
      if (a[i] <= theta && theta < a[i + 1]) {
        // Maps the place between two neighbouring speakers to 0 to 90 degrees, so the squares of
        // the cosine and sine gains add up to 1 and loudness stays even. Stereo at row 0 lies
        // halfway between -90 and 90, which gives both speakers 0.707.
        const float alpha = kPi / 2 * (theta - a[i]) / (a[i + 1] - a[i]);
        gains[order[i]] = std::cos(alpha);
        gains[order[i + 1]] = std::sin(alpha);
        placed = true;
      }
    }
    if (!placed) {
      // What is left is the arc behind the listener, from the last speaker round to the first.
      // Adding a full turn makes the angle continuous across it: in 5.1, -180 becomes 180, which
      // is 70 of the 140 degrees from 110 to 250, so both back speakers get 0.707.
      if (theta < a[0]) theta += 2 * kPi;
      const float alpha = kPi / 2 * (theta - a[n - 1]) / (2 * kPi + a[0] - a[n - 1]);
      gains[order[n - 1]] = std::cos(alpha);
      gains[order[0]] = std::sin(alpha);
    }
  }
  // Has to come last, as it overwrites the speaker_ids filled in above.
  SetSpeakerLayout();
}

// The thread is stopped before the buffer is freed because its loop mixes into that buffer. The
// engine is still null if the device was never opened.
ALCdevice_null::~ALCdevice_null() {
  StopPlayback();
  if (block_buffer && engine) engine->hooks.allocator.free(block_buffer);
}

void ALCdevice_null::StartPlayback() { engine->hooks.thread.create(&thread, NullDeviceThread, this); }

// The period is cut to whole microseconds: 1600 frames at 48000 Hz give 33333 microseconds, or
// 33333000 ns.
NullDeviceSchedule StartNullDeviceSchedule(const ALCdevice_struct& device, int64_t now) {
  const double seconds = static_cast<double>(device.update_size) / device.sample_rate;
  return {now, static_cast<int64_t>(seconds * 1000000.0) * 1000};
}

// Time not yet used up stays in the schedule. With 480 frames at 48000 Hz and 25 ms passed, 1200
// frames are due: two blocks are mixed, start moves on by 20 ms, and the other 5 ms count in the
// next call. update_size must be above 0 or the loop would not end.
int32_t RunDueNullBlocks(ALCdevice_struct& device, NullDeviceSchedule& schedule, int64_t now) {
  int64_t due = static_cast<int64_t>(static_cast<double>(device.sample_rate) * (now - schedule.start) / 1e9);
  int32_t mixed = 0;
  while (due >= device.update_size) {
    schedule.start += schedule.period;
    // The order matters: preparation comes before the mix, sources advance only once their current
    // position has been mixed, and BlockMixed sees the block before the next pass reuses the
    // buffer.
    device.BeforeBlock();
    MixDevicePass(*device.engine, device, device.block_buffer, device.update_size, true);
    AdvanceSources(*device.engine, device, device.update_size);
    device.BlockMixed();
    due -= device.update_size;
    ++mixed;
  }
  return mixed;
}

ALCdevice_file::ALCdevice_file(std::string path) : ALCdevice_struct(kDriverNull), path_(std::move(path)) {
  format = AL_FORMAT_STEREO_FLOAT32;
  sample_rate = 48000;
  update_size = 480;
}

ALCdevice_file::~ALCdevice_file() {
  Close();
  if (block_buffer && engine) engine->hooks.allocator.free(block_buffer);
}

// Ignores the name and uses the path given at construction. A file that is already open is kept,
// not emptied again. The engine must be set beforehand, since a failure is logged through its
// hooks.
bool ALCdevice_file::Open(const std::string&) {
  if (file_ == nullptr) file_ = std::fopen(path_.c_str(), "wb");
  if (file_ == nullptr)
    LogMessage(engine->hooks, 2, "Error: Could not open the audio output file '%s': %s\n", path_.c_str(),
               std::strerror(errno));
  return file_ != nullptr;
}

// Leaves started_ as it is: later ticks still mix and advance the sources, and only the writing
// ends.
void ALCdevice_file::Close() {
  if (file_ != nullptr) std::fclose(static_cast<std::FILE*>(file_));
  file_ = nullptr;
}

void ALCdevice_file::StartPlayback() {
  if (!block_buffer) {
    block_buffer = engine->hooks.allocator.alloc(static_cast<size_t>(FormatBytesPerSample(format)) *
                                                 FormatChannels(format) * static_cast<size_t>(update_size));
  }
  // The first block falls due one block after the start: a sound that starts and stops within the game's
  // first steps is mixed as a device mixing from its start mixes it.
  const NullDeviceSchedule schedule = StartNullDeviceSchedule(*this, engine->Now());
  schedule_start_ = schedule.start;
  schedule_period_ = schedule.period;
  started_ = true;
}

// Only start is copied back, because the period does not change. A late tick catches up by mixing
// several blocks in one call.
void ALCdevice_file::OnTick(int64_t now) {
  if (!started_ || block_buffer == nullptr) return;
  NullDeviceSchedule schedule{schedule_start_, schedule_period_};
  RunDueNullBlocks(*this, schedule, now);
  schedule_start_ = schedule.start;
}

void ALCdevice_file::BeforeBlock() { engine->PumpDecoding(); }

void ALCdevice_file::BlockMixed() {
  if (file_ == nullptr) return;
  auto* out = static_cast<std::FILE*>(file_);
  const size_t bytes = static_cast<size_t>(FormatBytesPerSample(format)) * FormatChannels(format) *
                       static_cast<size_t>(update_size);
  if (std::fwrite(block_buffer, 1, bytes, out) != bytes) Close();
  std::fflush(out);
}

// The samples a capture ring of kCaptureRingSamples holds: one place stays empty.
constexpr int64_t kCaptureFileRing = qxal::sdl::kCaptureRingSamples - 1;

// Takes the engine at construction because opening, logging and timing all go through it.
ALCdevice_capture_file::ALCdevice_capture_file(AudioEngine& owner, std::string path)
    : ALCdevice_struct(kDriverNull), path_(std::move(path)) {
  engine = &owner;
  format = AL_FORMAT_MONO16;
  sample_rate = qxal::sdl::kCaptureRate;
}

ALCdevice_capture_file::~ALCdevice_capture_file() {
  if (file_ != nullptr) std::fclose(static_cast<std::FILE*>(file_));
}

bool ALCdevice_capture_file::Open(const std::string&) {
  if (file_ == nullptr) file_ = std::fopen(path_.c_str(), "rb");
  if (file_ == nullptr)
    LogMessage(engine->hooks, 2, "Error: Could not open the audio input file '%s': %s\n", path_.c_str(),
               std::strerror(errno));
  return file_ != nullptr;
}

// A second start while recording is ignored, so the time already running is not lost.
void ALCdevice_capture_file::CaptureStart() {
  if (started_at_ < 0) started_at_ = engine->Now();
}

// Moves the current run into the total, so samples that fell due before the stop can still be read
// after it.
void ALCdevice_capture_file::CaptureStop() {
  if (started_at_ < 0) return;
  recorded_ns_ += engine->Now() - started_at_;
  started_at_ = -1;
}

// Works from the total recording time instead of adding up steps, so rounding does not build up.
// At a rate of 16000, 250 ms make 4000 samples; with 1000 taken, 3000 wait.
int64_t ALCdevice_capture_file::Waiting() const {
  const int64_t ns = recorded_ns_ + (started_at_ >= 0 ? engine->Now() - started_at_ : 0);
  return ns * static_cast<int64_t>(sample_rate) / 1'000'000'000 - taken_;
}

int32_t ALCdevice_capture_file::CaptureAvailable() const {
  return static_cast<int32_t>(std::clamp<int64_t>(Waiting(), 0, kCaptureFileRing));
}

// Open must have succeeded first. The caller gets n samples in any case: zeros fill whatever was
// not yet due or lies past the end of the file.
void ALCdevice_capture_file::CaptureSamples(void* buffer, int32_t n) {
  if (n <= 0) return;
  const int64_t waiting = Waiting();
  const auto count = static_cast<size_t>(std::clamp<int64_t>(std::min<int64_t>(n, waiting), 0, kCaptureFileRing));
  auto* file = static_cast<std::FILE*>(file_);
  const size_t read = std::fread(buffer, 2, count, file);
  std::memset(static_cast<uint8_t*>(buffer) + read * 2, 0, (static_cast<size_t>(n) - read) * 2);
  // Counts the samples due, not those the file delivered, so time runs on through the silence
  // after its end.
  taken_ += static_cast<int64_t>(count);
  // What fell due after a full ring was dropped: the next read goes on after it.
  if (waiting > kCaptureFileRing) {
    std::fseek(file, static_cast<long>((waiting - kCaptureFileRing) * 2), SEEK_CUR);
    taken_ += waiting - kCaptureFileRing;
  }
}

// The buffer is allocated before the schedule starts, so that time does not count as playback. The
// loop sleeps only when no block was due, which lets a late thread catch up at once.
void NullDeviceThread(void* argument) {
  auto& device = *static_cast<ALCdevice_struct*>(argument);
  AudioEngine& engine = *device.engine;
  const size_t bytes = static_cast<size_t>(FormatBytesPerSample(device.format)) * FormatChannels(device.format) *
                       static_cast<size_t>(device.update_size);
  if (!device.block_buffer) device.block_buffer = engine.hooks.allocator.alloc(bytes);
  NullDeviceSchedule schedule = StartNullDeviceSchedule(device, engine.Now());
  while (!engine.hooks.thread.should_stop(device.thread))
    if (RunDueNullBlocks(device, schedule, engine.Now()) == 0) engine.hooks.thread.sleep(1);
}

}  // namespace zt

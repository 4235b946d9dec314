// The capture calls of the flat API: device names, handles over opened capture devices, and reads of the
// 16-bit samples they recorded.
#include <algorithm>

#include "audio_engine/audio_engine.h"
#include "audio_engine/audio_world.h"
#include "audio_engine/conventions.h"
#include "audio_engine/device.h"
#include "audio_engine/error_texts.h"

namespace zt {
namespace {

// Keeps a table of capture devices keyed by handle, held in the audio world, and lets callers
// list, open, read and close them. An entry is added by QXAL_InputOpen and erased by
// QXAL_InputClose. Its capturing flag decides whether the handle counts as active, so a paused
// entry stays in the table while reads, size queries and close refuse its handle. An index is a
// place in the cached name list, whereas a handle does not depend on that list.
constexpr char kNoActiveInput[] = "Handle did not map to an active audio input\n";

int32_t NoEngine() { return ReportError(kQXALMissing, "Audio context has not been initialised\n"); }

// The cached list stays, order and all, while the driver reports the same names.
size_t RefreshCaptureDevices(AudioWorld& world) {
  std::vector<std::string> current = world.engine->GetCaptureDeviceNames(world.engine->GetDriverId());
  std::vector<std::string>& cached = world.capture.names;
  // The size test is needed besides the search: with A and B cached and only A reported, every
  // reported name is found although B has gone. When B, A is cached and A, B is reported, the
  // cached order stays, so indexes a caller already holds keep their meaning.
  bool same = current.size() == cached.size();
  for (size_t i = 0; same && i < current.size(); ++i)
    same = std::find(cached.begin(), cached.end(), current[i]) != cached.end();
  // Replacing the list destroys the old strings, and with them the text behind name pointers
  // handed out earlier.
  if (!same) cached = std::move(current);
  return cached.size();
}

// Null both for an unknown handle and for an entry that is not capturing; callers report the two
// cases with the same error.
CaptureEntry* ActiveEntry(AudioWorld& world, uint32_t handle) {
  const auto found = world.capture.entries.find(handle);
  return found != world.capture.entries.end() && found->second.capturing ? &found->second : nullptr;
}

// The flag is set only after the device was started, so a false return leaves it as it was.
bool StartCapture(AudioWorld& world, CaptureEntry& entry) {
  if (entry.capturing)
    LogMessage(world.hooks, 2, "Error: Audio input device '%s' is already capturing\n", entry.name.c_str());
  if (!entry.device) {
    LogMessage(world.hooks, 2, "Error: Unable to capture from audio input device '%s'\n", entry.name.c_str());
    return false;
  }
  entry.device->CaptureStart();
  entry.capturing = true;
  return true;
}

// Leaves the entry in the table: QXAL_InputClose erases it afterwards, while QXAL_InputPauseAll
// keeps it for the resume. False, with nothing changed, when the entry is not capturing.
bool StopCapture(AudioWorld& world, CaptureEntry& entry) {
  if (!entry.capturing) {
    LogMessage(world.hooks, 2, "Error: Audio input device '%s' is not currently capturing\n", entry.name.c_str());
    return false;
  }
  entry.device->CaptureStop();
  entry.device->CaptureClose();
  entry.capturing = false;
  return true;
}

// Returned handles are reused oldest first: after closing 3 and then 1, the next open gets 3. The
// counter moves on only when no returned handle is waiting.
uint32_t NewHandle(CaptureTable& table) {
  if (table.free_handles.empty()) return table.next_handle++;
  const uint32_t handle = table.free_handles.front();
  table.free_handles.pop_front();
  return handle;
}

}  // namespace

int32_t QXAL_InputGetDeviceCount(int32_t* out) {
  if (!out) return ReportError(kQXALNullArgument, audio_texts::kNullParameter);
  AudioWorld& world = GetAudioWorld();
  if (!world.engine) return NoEngine();
  *out = static_cast<int32_t>(RefreshCaptureDevices(world));
  return kQXALOk;
}

// The text belongs to the cached list, so the pointer holds only until a later refresh replaces
// that list; callers that keep the name need their own copy.
int32_t QXAL_InputGetDeviceName(int32_t index, const char** out) {
  if (!out) return ReportError(kQXALNullArgument, audio_texts::kNullParameter);
  AudioWorld& world = GetAudioWorld();
  if (!world.engine) return NoEngine();
  // The refresh comes before the range check, so the index is judged against the devices present
  // now, not those of an earlier call.
  const size_t count = RefreshCaptureDevices(world);
  if (index < 0 || static_cast<size_t>(index) >= count)
    return ReportError(kQXALUnknownHandle, "Index did not map to an existing audio input device\n");
  *out = world.capture.names[index].c_str();
  return kQXALOk;
}

int32_t QXAL_InputOpen(int32_t index, uint32_t* out) {
  if (!out) return ReportError(kQXALNullArgument, audio_texts::kNullParameter);
  AudioWorld& world = GetAudioWorld();
  if (!world.engine) return NoEngine();
  const size_t count = RefreshCaptureDevices(world);
  if (index < 0 || static_cast<size_t>(index) >= count)
    return ReportError(kQXALUnknownHandle, "Index does not map to an existing audio input device\n");
  const std::string& name = world.capture.names[index];
  CaptureTable& table = world.capture;
  // Entries are matched by name, not index, since an index can shift when the list is replaced.
  // This keeps one entry per device name, and an entry found here keeps its handle.
  auto found = std::find_if(table.entries.begin(), table.entries.end(),
                            [&](const auto& item) { return item.second.name == name; });
  if (found == table.entries.end()) {
    // The device is opened before a handle is taken, so a failed open uses up no handle and adds
    // no entry.
    std::unique_ptr<ALCdevice_struct> device = world.engine->OpenCaptureDevice(world.engine->GetDriverId(), name);
    if (!device) return ReportError(kQXALFailed, "Failed to open audio input device\n");
    found = table.entries.emplace(NewHandle(table), CaptureEntry{name, std::move(device), false}).first;
  }
  if (found->second.capturing) return ReportError(kQXALNotAllowed, "Audio input device is already active\n");
  if (!StartCapture(world, found->second)) return ReportError(kQXALFailed, "Failed to start audio input device\n");
  *out = found->first;
  return kQXALOk;
}

int32_t QXAL_InputClose(uint32_t handle) {
  AudioWorld& world = GetAudioWorld();
  if (!world.engine) return NoEngine();
  CaptureEntry* entry = ActiveEntry(world, handle);
  if (!entry) return ReportError(kQXALUnknownHandle, kNoActiveInput);
  if (!StopCapture(world, *entry)) return ReportError(kQXALFailed, "Failed to close audio input device\n");
  // The handle joins the back of the reuse queue. The erase destroys the entry, so the entry
  // pointer must not be used after it.
  world.capture.free_handles.push_back(handle);
  world.capture.entries.erase(handle);
  return kQXALOk;
}

int32_t QXAL_InputGetActiveCount(int32_t* out) {
  if (!out) return ReportError(kQXALNullArgument, audio_texts::kNullParameter);
  AudioWorld& world = GetAudioWorld();
  if (!world.engine) return NoEngine();
  *out = static_cast<int32_t>(std::count_if(world.capture.entries.begin(), world.capture.entries.end(),
                                            [](const auto& item) { return item.second.capturing; }));
  return kQXALOk;
}

// The result is in bytes, the unit QXAL_InputRead takes: 480 waiting samples of 16 bits give 960.
int32_t QXAL_InputGetAvailable(uint32_t handle, int32_t* out) {
  if (!out) return ReportError(kQXALNullArgument, audio_texts::kNullParameter);
  AudioWorld& world = GetAudioWorld();
  if (!world.engine) return NoEngine();
  CaptureEntry* entry = ActiveEntry(world, handle);
  if (!entry) return ReportError(kQXALUnknownHandle, kNoActiveInput);
  // Starts at 0 so that the result is defined even if the query writes nothing.
  int32_t samples = 0;
  qxalcGetIntegerv(entry->device.get(), ALC_CAPTURE_SAMPLES, 1, &samples);
  *out = samples * 2;
  return kQXALOk;
}

int32_t QXAL_InputRead(uint32_t handle, void* destination, int32_t size) {
  if (!destination) return ReportError(kQXALNullArgument, audio_texts::kNullParameter);
  if (size < 0) return ReportError(kQXALOutOfRange, "Requested audio input data size cannot be less than 0\n");
  // An odd size would split a 16-bit sample; 960 bytes pass and become a request for 480 samples
  // below.
  if (size % 2 != 0) return ReportError(kQXALOutOfRange, "Requested audio input data size must be a multiple of 2\n");
  AudioWorld& world = GetAudioWorld();
  if (!world.engine) return NoEngine();
  CaptureEntry* entry = ActiveEntry(world, handle);
  if (!entry) return ReportError(kQXALUnknownHandle, kNoActiveInput);
  qxalcCaptureSamples(entry->device.get(), destination, size / 2);
  return kQXALOk;
}

// Only handles stopped here are noted, so the resume leaves other idle entries alone, and a second
// pause in a row adds nothing.
int32_t QXAL_InputPauseAll() {
  AudioWorld& world = GetAudioWorld();
  for (auto& [handle, entry] : world.capture.entries) {
    if (!entry.capturing) continue;
    StopCapture(world, entry);
    world.capture.paused.push_back(handle);
  }
  return kQXALOk;
}

int32_t QXAL_InputResumeAll() {
  AudioWorld& world = GetAudioWorld();
  for (const uint32_t handle : world.capture.paused) {
    // Each handle is looked up again because the table may have changed since the pause: one that
    // has gone is skipped, as is one that QXAL_InputOpen has started again meanwhile.
    const auto found = world.capture.entries.find(handle);
    if (found != world.capture.entries.end() && !found->second.capturing) StartCapture(world, found->second);
  }
  // Emptied so that a second resume without a new pause starts nothing.
  world.capture.paused.clear();
  return kQXALOk;
}

}  // namespace zt

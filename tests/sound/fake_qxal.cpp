/*
 * Stands in for the audio engine behind a table of function pointers, so tests can script results
 * and read back what was called. Most entries turn their arguments into text and go through one
 * recorder, which logs the call and looks up the code scripted for that name. Getters and creators
 * add an output value, written only when that code is 0. All state sits in one shared object,
 * which the entries reach through an accessor because they capture nothing. Installing resets that
 * object before pointing the sound world at the table, so a test scripts codes and fills queues
 * after installing.
 */
#include "fake_qxal.h"

#include "sound/sound_world.h"

namespace zt::testing {

// The log entry is the name alone, or the name, a space and the arguments. Codes are looked up by
// name only, so one scripted code applies to every call of that name whatever its arguments.
int32_t FakeQxal::Call(const std::string& name, const std::string& args) {
  calls.push_back(args.empty() ? name : name + " " + args);
  const auto found = codes.find(name);
  const int32_t code = found == codes.end() ? 0 : found->second;
  // Code 8 is what the queue entries return when they have nothing to hand out, so it leaves the
  // error text alone. With codes["Init"] = 3, the text becomes "Init failed\n". GetLastError
  // returns a pointer into this string, so a later failure can invalidate a pointer fetched
  // earlier.
  if (code != 0 && code != 8) last_error = name + " failed\n";
  return code;
}

// The object is built on first use and stays at one address for the rest of the run, so a
// reference held by a test still refers to the live fake after a reinstall.
FakeQxal& Fake() {
  static FakeQxal fake;
  return fake;
}

namespace {

using F = FakeQxal;
// Widening to 64 bits keeps unsigned masks positive: 0xFFFFFFFF logs as 4294967295, not -1. A bool
// logs as 1 or 0.
std::string S(int64_t v) { return std::to_string(v); }

// T is deduced from both the pointer and the value, so the two types must match exactly: a float
// result needs 0.5f, a double needs 1.0. On a nonzero code the caller's variable is left
// untouched.
template <class T>
int32_t Out(const char* name, const std::string& args, T* out, T value) {
  const int32_t code = Fake().Call(name, args);
  if (code == 0) *out = value;
  return code;
}

// Designated initializers must follow the order in which QxalApi declares its members, so a new
// entry has to go in its matching place.
const QxalApi kFakeApi = {
    .SetAllocatorFunctions = [](const QXALAllocatorHooks*) { return Fake().Call("SetAllocatorFunctions"); },
    .SetFilesystemFunctions = [](const QXALFilesystemHooks*) { return Fake().Call("SetFilesystemFunctions"); },
    .SetLogFunction = [](const QXALLogHooks*) { return Fake().Call("SetLogFunction"); },
    .SetMutexFunctions = [](const QXALMutexHooks*) { return Fake().Call("SetMutexFunctions"); },
    .SetThreadFunctions = [](const QXALThreadHooks*) { return Fake().Call("SetThreadFunctions"); },
    .Init = [](uint32_t flags, uint64_t second) { return Fake().Call("Init", S(flags) + " " + S(int64_t(second))); },
    .Tick = [] { return Fake().Call("Tick"); },
    .Shutdown = [] { return Fake().Call("Shutdown"); },
    .GetLastError = [] { return Fake().last_error.c_str(); },
    .EnginePause = [] { return Fake().Call("EnginePause"); },
    .EngineResume = [] { return Fake().Call("EngineResume"); },
    .DevicePause = [] { return Fake().Call("DevicePause"); },
    .DeviceResume = [] { return Fake().Call("DeviceResume"); },
    .InputPauseAll = [] { return Fake().Call("InputPauseAll"); },
    .InputResumeAll = [] { return Fake().Call("InputResumeAll"); },
    .EngineSetNumVoices = [](int32_t n) { return Fake().Call("EngineSetNumVoices", S(n)); },
    .EngineGetNumGroups = [](int32_t* out) { return Out("EngineGetNumGroups", "", out, Fake().group_count); },
    .DecibelsToLinear = [](double, double* out) { return Out("DecibelsToLinear", "", out, 1.0); },
    .AssetCreate = [](const SoundAssetDesc* d, int32_t* out) {
      // A path is logged in quotes and a null one as bare null, so a file named "null" stays
      // distinguishable. The id is taken while the arguments are evaluated, before the code is
      // known, so a failing create still uses one up.
      return Out("AssetCreate", std::string(d->name) + " " + (d->path ? "'" + std::string(d->path) + "'" : "null") +
                 " " + S(d->kind) + " " + S(d->group) + " " + S(d->index_in_group), out, Fake().next_asset++);
    },
    .AssetFree = [](int32_t id) { return Fake().Call("AssetFree", S(id)); },
    .GroupCreate = [](const char* name, const char* path, int32_t* out) {
      return Out("GroupCreate", std::string(name) + " " + (path ? path : "null"), out, Fake().next_group++);
    },
    .GroupFree = [](int32_t g) { return Fake().Call("GroupFree", S(g)); },
    .GroupSetAssetData = [](int32_t g, int32_t i, const void* p) {
      // The pointer is kept here because the text log holds only group and index. It is stored
      // before the scripted code is looked up, so failing calls appear too.
      Fake().asset_data.emplace_back(i, p);
      return Fake().Call("GroupSetAssetData", S(g) + " " + S(i));
    },
    .AssetSetData = [](int32_t id, const void*) { return Fake().Call("AssetSetData", S(id)); },
    .GroupLoad = [](int32_t g, void* block) {
      const int32_t code = Fake().Call("GroupLoad", S(g));
      // Only a successful load records the block; after a failure the previous pointer stays.
      if (code == 0) Fake().group_block = block;
      return code;
    },
    .GroupUnload = [](int32_t g) { return Fake().Call("GroupUnload", S(g)); },
    .GroupPopLoaded = [](int32_t* out) {
      F& f = Fake();
      // An empty queue answers 8 without reaching the recorder, so polling it adds nothing to the
      // log and ignores any scripted code.
      if (f.loaded.empty()) return 8;
      *out = f.loaded.front();
      f.loaded.pop_front();
      // The entry has already been handed out and removed, so a scripted failure here still
      // consumes it.
      return f.Call("GroupPopLoaded");
    },
    .GroupPopReleasedData = [](void** out) {
      F& f = Fake();
      if (f.released.empty()) return 8;
      *out = f.released.front();
      f.released.pop_front();
      return f.Call("GroupPopReleasedData");
    },
    .GroupGetState = [](int32_t g, int32_t* out) { return Out("GroupGetState", S(g), out, Fake().group_states[g]); },
    .GroupGetLoadProgress = [](int32_t g, double* out) { return Out("GroupGetLoadProgress", S(g), out, 100.0); },
    .GroupGetName = [](int32_t g, const char** out) {
      return Out<const char*>("GroupGetName", S(g), out, "ag_music");
    },
    .GroupGetFilePath = [](int32_t g, const char** out) {
      return Out<const char*>("GroupGetFilePath", S(g), out, "ag_music.dat");
    },
    .GroupGetNumAssets = [](int32_t g, int32_t* out) { return Out("GroupGetNumAssets", S(g), out, 3); },
    .GroupGetAssets = [](int32_t g, int32_t* out) {
      const int32_t code = Fake().Call("GroupGetAssets", S(g));
      // Writes three ids, matching the count GroupGetNumAssets reports, so the caller's array
      // needs room for three. They are not in ascending order.
      if (code == 0) out[0] = 7, out[1] = 2, out[2] = 5;
      return code;
    },
    .GroupSetGain = [](int32_t g, float gain, int32_t t) {
      // std::to_string prints six decimals, so group 1, gain 0.5 and time 200 log as "GroupSetGain
      // 1 0.500000 200".
      return Fake().Call("GroupSetGain", S(g) + " " + std::to_string(gain) + " " + S(t));
    },
    .GroupGetGain = [](int32_t g, float* out) { return Out("GroupGetGain", S(g), out, 0.5f); },
    .GroupStopAll = [](int32_t g) { return Fake().Call("GroupStopAll", S(g)); },
    .AudioPlay = [](const SoundPlayParams* p, int32_t* out) {
      F& f = Fake();
      // The whole parameter struct is kept, since the log shows only the sound. This happens even
      // when the play is scripted to fail.
      f.plays.push_back(*p);
      return Out("AudioPlay", S(p->sound), out, f.next_instance++);
    },
    .AudioStop = [](int32_t id) { return Fake().Call("AudioStop", S(id)); },
    .AudioStopAll = [](int32_t flag) { return Fake().Call("AudioStopAll", S(flag)); },
    .AudioPause = [](int32_t id) { return Fake().Call("AudioPause", S(id)); },
    .AudioResume = [](int32_t id) { return Fake().Call("AudioResume", S(id)); },
    .AudioPauseAll = [] { return Fake().Call("AudioPauseAll"); },
    .AudioResumeAll = [] { return Fake().Call("AudioResumeAll"); },
    .AudioIsPlaying = [](int32_t id, bool* out) { return Out("AudioIsPlaying", S(id), out, true); },
    .AudioIsPaused = [](int32_t id, bool* out) { return Out("AudioIsPaused", S(id), out, true); },
    .AudioExists = [](int32_t id, bool* out) { return Out("AudioExists", S(id), out, true); },
    .AudioGetType = [](int32_t id, int32_t* out) { return Out("AudioGetType", S(id), out, 0); },
    .AudioGetStreamPath = [](int32_t id, const char** out) {
      // This must stay a reference: c_str() of a local copy would dangle once the lambda returns.
      const std::string& path = Fake().stream_path;
      // With no stream path the call still succeeds, but hands back a null pointer.
      return Out<const char*>("AudioGetStreamPath", S(id), out, path.empty() ? nullptr : path.c_str());
    },
    .AudioGetAsset = [](int32_t id, int32_t* out) { return Out("AudioGetAsset", S(id), out, 3); },
    .AudioGetName = [](int32_t id, const char** out) { return Out<const char*>("AudioGetName", S(id), out, "snd"); },
    .AudioGetGroup = [](int32_t id, int32_t* out) { return Out("AudioGetGroup", S(id), out, 1); },
    .AudioGetLength = [](int32_t id, float* out) { return Out("AudioGetLength", S(id), out, 0.5f); },
    .AudioSetGain = [](int32_t id, float g, int32_t t) {
      return Fake().Call("AudioSetGain", S(id) + " " + std::to_string(g) + " " + S(t));
    },
    .AudioGetGain = [](int32_t id, float* out) { return Out("AudioGetGain", S(id), out, 0.25f); },
    .AudioSetPitch = [](int32_t id, float p) { return Fake().Call("AudioSetPitch", S(id) + " " + std::to_string(p)); },
    .AudioGetPitch = [](int32_t id, float* out) { return Out("AudioGetPitch", S(id), out, 2.0f); },
    .AudioSetLoop = [](int32_t id, bool l) { return Fake().Call("AudioSetLoop", S(id) + " " + S(l)); },
    .AudioGetLoop = [](int32_t id, bool* out) { return Out("AudioGetLoop", S(id), out, true); },
    .AudioSetLoopStart = [](int32_t id, double s) { return Fake().Call("AudioSetLoopStart", S(id)); },
    .AudioGetLoopStart = [](int32_t id, double* out) { return Out("AudioGetLoopStart", S(id), out, 0.25); },
    .AudioSetLoopEnd = [](int32_t id, double s) { return Fake().Call("AudioSetLoopEnd", S(id)); },
    .AudioGetLoopEnd = [](int32_t id, double* out) { return Out("AudioGetLoopEnd", S(id), out, 0.75); },
    .AudioSetPlaybackPosition = [](int32_t id, float s) {
      return Fake().Call("AudioSetPlaybackPosition", S(id) + " " + std::to_string(s));
    },
    .AudioGetPlaybackPosition = [](int32_t id, float* out) {
      return Out("AudioGetPlaybackPosition", S(id), out, 0.125f);
    },
    .AudioGetListenerMask = [](int32_t id, uint32_t* out) {
      // The u suffix makes the value a uint32_t, matching the output pointer for deduction.
      return Out("AudioGetListenerMask", S(id), out, 0xFFFFFFFFu);
    },
    .AudioSetListenerMask = [](int32_t id, uint32_t m) { return Fake().Call("AudioSetListenerMask", S(id) + " " + S(m)); },
    .PopEndedSound = [](QXALEndedSound* out) {
      F& f = Fake();
      if (f.ended.empty()) return 8;
      *out = f.ended.front();
      f.ended.pop_front();
      return f.Call("PopEndedSound");
    },
    .ListenerSetGain = [](int32_t l, float g) { return Fake().Call("ListenerSetGain", S(l) + " " + std::to_string(g)); },
    .ListenerGetGain = [](int32_t l, float* out) { return Out("ListenerGetGain", S(l), out, 0.5f); },
    .EmitterExists = [](int32_t e, bool* out) { return Out("EmitterExists", S(e), out, Fake().emitter_exists); },
    .EmitterGetListenerMask = [](int32_t e, uint32_t* out) {
      return Out("EmitterGetListenerMask", S(e), out, Fake().emitter_mask);
    },
};

}  // namespace

void InstallFakeQxal() {
  // Assigning a new value clears logs, scripted codes and queues and restarts the id counters, so
  // nothing carries over from an earlier test.
  Fake() = FakeQxal{};
  GetSoundWorld().api = &kFakeApi;
}

// Only the table pointer changes; the recorded calls remain readable until the next install.
void UninstallFakeQxal() { GetSoundWorld().api = &EngineQxalApi(); }

}  // namespace zt::testing

/*
 * Plays the part of the QXAL audio engine for tests. The table kFakeApi holds one lambda per
 * engine function; as these capture nothing, they share state through the single FakeQxal that
 * Fake() returns. Most entries record the call as text through FakeQxal::Call, which gives back
 * the code a test scripted for that name, and only on 0 go on to answer or change the modelled
 * emitters, buses, queues and so on. InstallFakeQxal clears that state and points the sound world
 * at a table, so scripting has to follow it; UninstallFakeQxal puts the engine's own table back.
 */
#include "fake_qxal.h"

#include "audio_script/sound_world.h"

#include <algorithm>
#include <cmath>

namespace zt::testing {

// Records the call as one line of text, then returns the code scripted for that name, or 0 when
// none is. The lookup uses the name alone, so a scripted code applies whatever the arguments are.
int32_t FakeQxal::Call(const std::string& name, const std::string& args) {
  // Without arguments there is no trailing space, so a test compares against plain "Tick", but
  // against "AudioStop 3" when there is one.
  calls.push_back(args.empty() ? name : name + " " + args);
  const auto found = codes.find(name);
  const int32_t code = found == codes.end() ? 0 : found->second;
  // Code 8 is what the pop entries return for an empty list, so it counts as a normal answer and
  // leaves the earlier error text in place.
  if (code != 0 && code != 8) last_error = name + " failed\n";
  return code;
}

// Built on first use and shared by the table and the tests. Installing assigns over this object
// instead of replacing it, so references to the object itself stay valid.
FakeQxal& Fake() {
  static FakeQxal fake;
  return fake;
}

namespace {

using F = FakeQxal;
// The 64-bit parameter holds int32_t, uint32_t and bool arguments alike, so a mask of 0xFFFFFFFF
// is recorded as 4294967295 and not as -1.
std::string S(int64_t v) { return std::to_string(v); }

// Records the call and writes the answer only when the code is 0, so a scripted failure leaves the
// caller's variable as it was. T is deduced from both the pointer and the value, which is why a
// float result needs 0.5f and a double one 0.25. The value is worked out before the call is
// recorded.
template <class T>
int32_t Out(const char* name, const std::string& args, T* out, T value) {
  const int32_t code = Fake().Call(name, args);
  if (code == 0) *out = value;
  return code;
}

// Fails from the modelled state rather than from a script: sets the error text that GetLastError
// hands out and passes the code through. It records nothing itself.
int32_t Refuse(int32_t code, const char* text) {
  Fake().last_error = text;
  return code;
}

// These texts go with code 5, the answer for an index or handle that is not in the model.
constexpr const char* kNoEmitter = "Index did not map to an existing audio emitter\n";
constexpr const char* kNoListener = "Index did not map to an existing audio listener\n";
constexpr const char* kNoSyncGroup = "Index did not map to an existing audio sync group\n";
constexpr const char* kNoBus = "Handle did not map to an existing audio bus\n";

// Returns null for a negative index, one past the end, or a slot that was freed. Freed slots stay
// in the list, so the size check alone would not be enough.
F::Emitter* FindEmitter(int32_t e) {
  F& f = Fake();
  if (e < 0 || static_cast<size_t>(e) >= f.emitters.size() || !f.emitters[static_cast<size_t>(e)].active) return nullptr;
  return &f.emitters[static_cast<size_t>(e)];
}

// Recorded, then the emitter found; the scripted code wins.
template <class Body>
int32_t OnEmitter(const char* name, int32_t e, Body body) {
  // Only the index is recorded here. Entries that want their other arguments seen push a second
  // line of their own.
  const int32_t code = Fake().Call(name, S(e));
  if (code != 0) return code;
  F::Emitter* emitter = FindEmitter(e);
  if (emitter == nullptr) return Refuse(5, kNoEmitter);
  body(*emitter);
  return 0;
}

// Same order as OnEmitter: record, scripted code, existence, body. The only listener is index 0,
// and the body gets its flat array of floats.
template <class Body>
int32_t OnListener(const char* name, int32_t l, Body body) {
  const int32_t code = Fake().Call(name, S(l));
  if (code != 0) return code;
  if (l != 0) return Refuse(5, kNoListener);
  body(Fake().listener.values);
  return 0;
}

// As OnEmitter, but looked up by id in a map. The body gets a reference into that map, so it must
// not erase the entry itself.
template <class Body>
int32_t OnSyncGroup(const char* name, int32_t g, Body body) {
  const int32_t code = Fake().Call(name, S(g));
  if (code != 0) return code;
  const auto found = Fake().sync_groups.find(g);
  if (found == Fake().sync_groups.end()) return Refuse(5, kNoSyncGroup);
  body(found->second);
  return 0;
}

// Unlike the other three helpers, this one returns what the body returns, so a body can still
// refuse a bad parameter or slot after the bus has been found.
template <class Body>
int32_t OnBus(const char* name, int32_t b, Body body) {
  const int32_t code = Fake().Call(name, S(b));
  if (code != 0) return code;
  const auto found = Fake().buses.find(b);
  if (found == Fake().buses.end()) return Refuse(5, kNoBus);
  return body(found->second);
}

// Gives the lowest id from base upwards that is not taken, so freed ids are used again. With base
// 200000 and ids 200000 and 200002 in use, the result is 200001.
int32_t FirstFreeSlot(const auto& map, int32_t base) {
  int32_t id = base;
  while (map.contains(id)) ++id;
  return id;
}

// Entries have to follow the order of the fields in QxalApi, as designated initializers require.
// The outer lambdas capture nothing; the inner ones may capture by reference because the helpers
// run them before returning.
const QxalApi kFakeApi = {
    .SetAllocatorFunctions = [](const QXALAllocatorHooks*) { return Fake().Call("SetAllocatorFunctions"); },
    .SetFilesystemFunctions = [](const QXALFilesystemHooks*) { return Fake().Call("SetFilesystemFunctions"); },
    .SetLogFunction = [](const QXALLogHooks*) { return Fake().Call("SetLogFunction"); },
    .SetMutexFunctions = [](const QXALMutexHooks*) { return Fake().Call("SetMutexFunctions"); },
    .SetThreadFunctions =
        [](const QXALThreadHooks* hooks) {
          // Kept before the call is recorded, so the hooks are there for a test even when the call
          // is scripted to fail. Only the pointer is stored, so the hooks must outlive its use.
          Fake().thread_hooks = hooks;
          return Fake().Call("SetThreadFunctions");
        },
    .Init = [](uint32_t flags, uint64_t second) { return Fake().Call("Init", S(flags) + " " + S(int64_t(second))); },
    .SetSteppedOutput = [](const char* path, const char*, int64_t (*)()) { Fake().Call("SetSteppedOutput", path); },
    .Tick = [] { return Fake().Call("Tick"); },
    .Shutdown = [] { return Fake().Call("Shutdown"); },
    .GetLastError = [] { return Fake().last_error.c_str(); },
    .EnginePause = [] { return Fake().Call("EnginePause"); },
    .EngineResume = [] { return Fake().Call("EngineResume"); },
    .DevicePause = [] { return Fake().Call("DevicePause"); },
    .DeviceResume = [] { return Fake().Call("DeviceResume"); },
    // Not recorded among the calls: every start asks it.
    .DeviceIsFallback = [](uint8_t* out) {
      *out = Fake().device_fallback ? 1 : 0;
      return 0;
    },
    .InputPauseAll = [] { return Fake().Call("InputPauseAll"); },
    .InputResumeAll = [] { return Fake().Call("InputResumeAll"); },
    .EngineSetNumVoices = [](int32_t n) { return Fake().Call("EngineSetNumVoices", S(n)); },
    .EngineGetNumGroups = [](int32_t* out) { return Out("EngineGetNumGroups", "", out, Fake().group_count); },
    .DecibelsToLinear = [](double db, double* out) { return Out("DecibelsToLinear", "", out, std::pow(10.0, db / 20.0)); },
    .AssetCreate = [](const SoundAssetDesc* d, int32_t* out) {
      // The path is quoted, so a null path (null) reads differently from an empty one (''). A
      // typical line is "AssetCreate snd 'a.ogg' 0 1 2". The id counter moves on even if the call
      // is scripted to fail.
      return Out("AssetCreate", std::string(d->name) + " " + (d->path ? "'" + std::string(d->path) + "'" : "null") +
                 " " + S(d->kind) + " " + S(d->group) + " " + S(d->index_in_group), out, Fake().next_asset++);
    },
    .AssetFree = [](int32_t id) { return Fake().Call("AssetFree", S(id)); },
    .GroupCreate = [](const char* name, const char* path, int32_t* out) {
      return Out("GroupCreate", std::string(name) + " " + (path ? path : "null"), out, Fake().next_group++);
    },
    .GroupFree = [](int32_t g) { return Fake().Call("GroupFree", S(g)); },
    .GroupSetAssetData = [](int32_t g, int32_t i, const void* p) {
      // The pointer goes into its own list next to the index, and the recorded text leaves it out.
      // The pair is added whatever code the call returns.
      Fake().asset_data.emplace_back(i, p);
      return Fake().Call("GroupSetAssetData", S(g) + " " + S(i));
    },
    .AssetSetData = [](int32_t id, const void*) { return Fake().Call("AssetSetData", S(id)); },
    .GroupLoad = [](int32_t g, void* block) {
      const int32_t code = Fake().Call("GroupLoad", S(g));
      // The block is remembered only for a load that was accepted.
      if (code == 0) Fake().group_block = block;
      return code;
    },
    .GroupUnload = [](int32_t g) { return Fake().Call("GroupUnload", S(g)); },
    .GroupPopLoaded = [](int32_t* out) {
      F& f = Fake();
      // An empty list answers 8 without recording, so repeated polling does not fill the call
      // list.
      if (f.loaded.empty()) return 8;
      *out = f.loaded.front();
      // The front entry is written out and removed before the scripted code is looked up, so it is
      // used up even when that code is a failure.
      f.loaded.pop_front();
      return f.Call("GroupPopLoaded");
    },
    .GroupPopReleasedData = [](void** out) {
      F& f = Fake();
      // Follows the same pattern as GroupPopLoaded: 8 and no record when empty, otherwise the
      // oldest pointer first.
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
    .GroupGetAssets = [](int32_t g, int32_t* out, int32_t capacity) {
      const int32_t code = Fake().Call("GroupGetAssets", S(g) + " " + S(capacity));
      // Three fixed ids, matching the 3 that GroupGetNumAssets reports, and deliberately out of
      // numeric order so that sorting would show. The copy stops at the capacity: 2 gives 7 and 2.
      const int32_t ids[] = {7, 2, 5};
      if (code == 0) std::copy(ids, ids + std::min(capacity, 3), out);
      return code;
    },
    .GroupSetGain = [](int32_t g, float gain, int32_t t) {
      // std::to_string prints six decimals, so expected text has to read like "GroupSetGain 1
      // 0.500000 0". The same holds for the other gains, pitches and positions recorded this way.
      return Fake().Call("GroupSetGain", S(g) + " " + std::to_string(gain) + " " + S(t));
    },
    .GroupGetGain = [](int32_t g, float* out) { return Out("GroupGetGain", S(g), out, 0.5f); },
    .GroupStopAll = [](int32_t g) { return Fake().Call("GroupStopAll", S(g)); },
    .AudioPlay = [](const SoundPlayParams* p, int32_t* out) {
      F& f = Fake();
      // The whole parameter struct is copied for tests to inspect, since the recorded text names
      // only the sound. It is kept even if the call is scripted to fail.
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
      // Has to be a reference: the pointer handed out must point into the shared object, not into
      // a local copy that ends with this call. An empty path is reported as a null pointer.
      const std::string& path = Fake().stream_path;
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
      return Out("AudioGetListenerMask", S(id), out, 0xFFFFFFFFu);
    },
    .AudioSetListenerMask = [](int32_t id, uint32_t m) { return Fake().Call("AudioSetListenerMask", S(id) + " " + S(m)); },
    .PopEndedSound = [](QXALEndedSound* out) {
      F& f = Fake();
      // Nothing ended means 8 and no record; otherwise the oldest ended sound is handed out and
      // removed.
      if (f.ended.empty()) return 8;
      *out = f.ended.front();
      f.ended.pop_front();
      return f.Call("PopEndedSound");
    },
    .ListenerSetGain = [](int32_t l, float g) { return Fake().Call("ListenerSetGain", S(l) + " " + std::to_string(g)); },
    .ListenerGetGain = [](int32_t l, float* out) { return Out("ListenerGetGain", S(l), out, 0.5f); },
    .EmitterExists = [](int32_t e, bool* out) {
      // The scripted flag makes any index exist; without it only active slots of the model do.
      return Out("EmitterExists", S(e), out, Fake().emitter_exists || FindEmitter(e) != nullptr);
    },
    .EmitterGetListenerMask = [](int32_t e, uint32_t* out) {
      // Emitters the test made are the engine's; otherwise the scripted answer.
      if (FindEmitter(e) != nullptr) return OnEmitter("EmitterGetListenerMask", e, [&](F::Emitter& m) { *out = m.mask; });
      return Out("EmitterGetListenerMask", S(e), out, Fake().emitter_mask);
    },
    .EngineSetFalloffModel = [](uint32_t model) {
      const int32_t code = Fake().Call("EngineSetFalloffModel", S(model));
      if (code != 0) return code;
      // Models 0 to 8 are accepted. A larger value is still recorded, but answers 7 and leaves the
      // current model unchanged.
      if (model > 8) return Refuse(7, "Value does not map to an audio falloff model\n");
      Fake().falloff_model = model;
      return 0;
    },
    .EngineGetListenerMask = [](uint32_t* out) {
      return Out("EngineGetListenerMask", "", out, Fake().engine_listener_mask);
    },
    .EngineSetListenerMask = [](uint32_t mask) {
      const int32_t code = Fake().Call("EngineSetListenerMask", S(mask));
      // EmitterCreate copies this mask into new emitters, so a refused change must not reach it.
      if (code == 0) Fake().engine_listener_mask = mask;
      return code;
    },
    .GetOutputSampleRate = [](int32_t* out) { return Out("GetOutputSampleRate", "", out, Fake().output_rate); },
    .EngineSetDebugMode = [](int32_t on) { return Fake().Call("EngineSetDebugMode", S(on)); },
    .EngineGetOutputSnapshot = [](QXALOutputSnapshot* out) {
      return Out("EngineGetOutputSnapshot", "", out, QXALOutputSnapshot{nullptr, 0, 0});
    },
    .EngineReleaseOutputSnapshot = [] { return Fake().Call("EngineReleaseOutputSnapshot"); },
    .EngineGetSourceCount = [](int32_t* out) { return Out("EngineGetSourceCount", "", out, 0); },
    .EngineGetSourceInfo = [](QXALSourceInfo*) { return Fake().Call("EngineGetSourceInfo"); },
    .ListenerSetPosition = [](int32_t l, double x, double y, double z) {
      // The listener's floats are laid out as position in 0 to 2, velocity in 3 to 5 and
      // orientation in 6 to 11. The setters narrow doubles to float.
      return OnListener("ListenerSetPosition", l, [&](float* v) { v[0] = float(x), v[1] = float(y), v[2] = float(z); });
    },
    .ListenerSetVelocity = [](int32_t l, double x, double y, double z) {
      return OnListener("ListenerSetVelocity", l, [&](float* v) { v[3] = float(x), v[4] = float(y), v[5] = float(z); });
    },
    .ListenerSetOrientation = [](int32_t l, double ax, double ay, double az, double ux, double uy, double uz) {
      return OnListener("ListenerSetOrientation", l, [&](float* v) {
        const double values[6] = {ax, ay, az, ux, uy, uz};
        // The first vector lands in 6 to 8 and the second in 9 to 11; ux, at i = 3, goes to v[9].
        for (int i = 0; i < 6; ++i) v[6 + i] = static_cast<float>(values[i]);
      });
    },
    .ListenerGetData = [](int32_t l, SoundListenerData* out) {
      // Copies the whole struct, so the float array the helper passes is not needed.
      return OnListener("ListenerGetData", l, [&](float*) { *out = Fake().listener; });
    },
    .ListenerGetInfo = [](int32_t l, const char** name, uint32_t* mask, int32_t* index) {
      // Only listener 0 gets this far, so the mask is 1 and the index 0.
      return OnListener("ListenerGetInfo", l, [&](float*) {
        *name = "default";
        *mask = 1u << l;
        *index = l;
      });
    },
    .ListenerGetCount = [](int32_t* out) { return Out("ListenerGetCount", "", out, 1); },
    .EmitterCreate = [](int32_t* out) {
      F& f = Fake();
      const int32_t code = f.Call("EmitterCreate");
      if (code != 0) return code;
      // Takes the lowest freed slot before growing the list. With 0 and 2 active and 1 freed, the
      // new emitter is 1.
      size_t slot = 0;
      while (slot < f.emitters.size() && f.emitters[slot].active) ++slot;
      if (slot == f.emitters.size()) f.emitters.emplace_back();
      // Clears what a former emitter left in the slot, such as gain, pitch or bus. The active flag
      // and mask must be set after this, or they would be wiped.
      f.emitters[slot] = F::Emitter{};
      f.emitters[slot].active = true;
      // A copy taken at creation: later changes to the engine mask do not reach emitters that
      // already exist.
      f.emitters[slot].mask = f.engine_listener_mask;
      *out = static_cast<int32_t>(slot);
      return 0;
    },
    .EmitterFree = [](int32_t e) { return OnEmitter("EmitterFree", e, [](F::Emitter& m) { m.active = false; }); },
    .EmitterSetPosition = [](int32_t e, double x, double y, double z) {
      return OnEmitter("EmitterSetPosition", e, [&](F::Emitter& m) {
        m.position[0] = float(x), m.position[1] = float(y), m.position[2] = float(z);
      });
    },
    .EmitterGetPosition = [](int32_t e, float* out) {
      return OnEmitter("EmitterGetPosition", e, [&](F::Emitter& m) { std::copy_n(m.position, 3, out); });
    },
    .EmitterSetVelocity = [](int32_t e, double x, double y, double z) {
      return OnEmitter("EmitterSetVelocity", e, [&](F::Emitter& m) {
        m.velocity[0] = float(x), m.velocity[1] = float(y), m.velocity[2] = float(z);
      });
    },
    .EmitterGetVelocity = [](int32_t e, float* out) {
      return OnEmitter("EmitterGetVelocity", e, [&](F::Emitter& m) { std::copy_n(m.velocity, 3, out); });
    },
    .EmitterSetFalloff = [](int32_t e, double, double, double) {
      // The three falloff values are dropped; the entry only records the index and checks that the
      // emitter exists.
      return OnEmitter("EmitterSetFalloff", e, [](F::Emitter&) {});
    },
    .EmitterSetGain = [](int32_t e, double gain, int32_t time) {
      // OnEmitter records just the index, so gain and time get a line of their own. One call
      // therefore leaves two lines, this one first and present even if the emitter is unknown.
      Fake().calls.push_back("EmitterSetGain args " + std::to_string(gain) + " " + S(time));
      return OnEmitter("EmitterSetGain", e, [&](F::Emitter& m) { m.gain = static_cast<float>(gain); });
    },
    .EmitterGetGain = [](int32_t e, float* out) {
      return OnEmitter("EmitterGetGain", e, [&](F::Emitter& m) { *out = m.gain; });
    },
    .EmitterSetPitch = [](int32_t e, double pitch) {
      return OnEmitter("EmitterSetPitch", e, [&](F::Emitter& m) { m.pitch = static_cast<float>(pitch); });
    },
    .EmitterGetPitch = [](int32_t e, float* out) {
      return OnEmitter("EmitterGetPitch", e, [&](F::Emitter& m) { *out = m.pitch; });
    },
    .EmitterSetListenerMask = [](int32_t e, uint32_t mask) {
      return OnEmitter("EmitterSetListenerMask", e, [&](F::Emitter& m) { m.mask = mask; });
    },
    .EmitterSetBus = [](int32_t e, int32_t bus) {
      // The bus is checked before anything is recorded, so an unknown bus leaves no line in the
      // call list and takes precedence over a scripted code.
      if (!Fake().buses.contains(bus)) return Refuse(5, kNoBus);
      return OnEmitter("EmitterSetBus", e, [&](F::Emitter& m) { m.bus = bus; });
    },
    .EmitterGetBus = [](int32_t e, int32_t* out) {
      return OnEmitter("EmitterGetBus", e, [&](F::Emitter& m) { *out = m.bus; });
    },
    .BufferSoundCreate = [](const void*, int32_t user, int32_t format, int32_t rate, int32_t offset, int32_t length,
                            int32_t channels, int32_t* out) {
      F& f = Fake();
      const int32_t code = f.Call("BufferSoundCreate", S(user) + " " + S(format) + " " + S(rate) + " " + S(offset) +
                                                           " " + S(length) + " " + S(channels));
      if (code != 0) return code;
      *out = FirstFreeSlot(f.buffer_sounds, 100000);
      // Ids start at 100000. The caller's user number is stored so that BufferSoundFree can hand
      // it back.
      f.buffer_sounds[*out] = user;
      return 0;
    },
    .BufferSoundFree = [](int32_t id, int32_t* out_user) {
      F& f = Fake();
      const int32_t code = f.Call("BufferSoundFree", S(id));
      if (code != 0) return code;
      const auto found = f.buffer_sounds.find(id);
      if (found == f.buffer_sounds.end()) return Refuse(5, "Index did not map to an existing buffer sound\n");
      *out_user = found->second;
      // The user number has to be read before this, as erasing ends the entry.
      f.buffer_sounds.erase(found);
      return 0;
    },
    .QueueCreate = [](int32_t format, int32_t rate, int32_t channels, int32_t notify, int32_t* out) {
      F& f = Fake();
      const int32_t code =
          f.Call("QueueCreate", S(format) + " " + S(rate) + " " + S(channels) + " " + S(notify));
      if (code != 0) return code;
      *out = FirstFreeSlot(f.queues, 200000);
      // Indexing the map is what creates the queue, with no buffers in it.
      f.queues[*out];
      // A queue made with notify 0 is listed here so that freeing it produces no notices.
      if (notify == 0) f.silent_queues.insert(*out);
      return 0;
    },
    .QueueFree = [](int32_t queue) {
      F& f = Fake();
      const int32_t code = f.Call("QueueFree", S(queue));
      if (code != 0) return code;
      const auto found = f.queues.find(queue);
      if (found == f.queues.end()) return Refuse(5, "Index did not map to an existing audio queue\n");
      // Erasing does two jobs: its count tells whether the queue was silent, and it drops the mark
      // so that a later queue given the same id does not inherit it.
      if (!f.silent_queues.erase(queue)) {
        // Each buffer still queued gets a notice, in queue order. Freeing queue 200000 holding
        // users 4 and 9 adds {200000, 4, true} and then {200000, 9, true}.
        for (const int32_t user : found->second) f.notices.push_back({queue, user, true});
      }
      f.queues.erase(found);
      return 0;
    },
    .QueueBuffer = [](int32_t queue, const void*, int32_t user, int32_t offset, int32_t length, int32_t* out) {
      F& f = Fake();
      const int32_t code = f.Call("QueueBuffer", S(queue) + " " + S(user) + " " + S(offset) + " " + S(length));
      if (code != 0) return code;
      const auto found = f.queues.find(queue);
      if (found == f.queues.end()) return Refuse(5, "Index did not map to an existing audio queue\n");
      // Kept in order for the count and the final notices. The id written out next depends on the
      // queue alone, so every buffer put in queue 200001 gets 400101.
      found->second.push_back(user);
      *out = 400100 + queue - 200000;
      return 0;
    },
    .QueueGetNumBuffers = [](int32_t queue, int32_t* out) {
      const auto found = Fake().queues.find(queue);
      // An unknown queue is reported as holding 0 buffers, not refused.
      return Out("QueueGetNumBuffers", S(queue), out,
                 found == Fake().queues.end() ? 0 : static_cast<int32_t>(found->second.size()));
    },
    .QueueGetEventCount = [](int32_t* out) {
      *out = static_cast<int32_t>(Fake().notices.size());
      // Neither recorded nor scriptable. The count is what a caller needs to size the array for
      // QueueGetEvents.
      return 0;
    },
    .QueueGetEvents = [](SoundQueueNotice* out) {
      F& f = Fake();
      // No capacity is passed, so the caller's array must have room for the number
      // QueueGetEventCount gave.
      std::copy(f.notices.begin(), f.notices.end(), out);
      // Cleared before the scripted code is looked up, so the notices are delivered once even if a
      // failure is returned.
      f.notices.clear();
      return f.Call("QueueGetEvents");
    },
    .StreamCreate = [](const char* path, int32_t compressed, int32_t* out) {
      F& f = Fake();
      const int32_t code = f.Call("StreamCreate", std::to_string(compressed));
      if (code != 0) return code;
      // Noted for each accepted call, including those that return an already open stream.
      f.stream_compressed.push_back(compressed);
      // A path that is already open gives its existing id again, so two creates share one entry
      // and a single free removes it.
      const auto found = f.streams.find(path);
      if (found != f.streams.end()) {
        *out = found->second;
        return 0;
      }
      // One past the highest id in use, or 300000 when there is none. Unlike FirstFreeSlot it does
      // not fill gaps: with 300000 and 300002 open, the next is 300003.
      int32_t id = 300000;
      for (const auto& [p, taken] : f.streams) id = std::max(id, taken + 1);
      f.streams[path] = *out = id;
      return 0;
    },
    .StreamFree = [](int32_t id, int32_t wait) {
      F& f = Fake();
      const int32_t code = f.Call("StreamFree", S(id) + " " + S(wait));
      if (code != 0) return code;
      // The map is keyed by path, so the id has to be searched for. The loop returns right after
      // erasing because the iterator is no longer valid.
      for (auto it = f.streams.begin(); it != f.streams.end(); ++it) {
        if (it->second != id) continue;
        f.streams.erase(it);
        return 0;
      }
      return Refuse(5, "Index did not map to an existing audio stream\n");
    },
    .InputGetDeviceCount = [](int32_t* out) {
      return Out("InputGetDeviceCount", "", out, static_cast<int32_t>(Fake().devices.size()));
    },
    .InputGetDeviceName = [](int32_t index, const char** out) {
      F& f = Fake();
      const int32_t code = f.Call("InputGetDeviceName", S(index));
      if (code != 0) return code;
      // The name handed out points into the device list, so it lasts only while that list is
      // unchanged.
      if (index < 0 || static_cast<size_t>(index) >= f.devices.size())
        return Refuse(5, "Index did not map to an existing audio input device\n");
      *out = f.devices[static_cast<size_t>(index)].c_str();
      return 0;
    },
    .InputOpen = [](int32_t index, uint32_t* out) {
      F& f = Fake();
      const int32_t code = f.Call("InputOpen", S(index));
      if (code != 0) return code;
      if (index < 0 || static_cast<size_t>(index) >= f.devices.size())
        return Refuse(5, "Index does not map to an existing audio input device\n");
      uint32_t handle = 0;
      while (f.inputs.contains(handle)) ++handle;
      // Creates the input with no bytes waiting. A test supplies captured data by filling this
      // vector.
      f.inputs[handle];
      f.input_device[handle] = index;
      *out = handle;
      return 0;
    },
    .InputClose = [](uint32_t handle) {
      F& f = Fake();
      const int32_t code = f.Call("InputClose", S(handle));
      if (code != 0) return code;
      if (!f.inputs.contains(handle)) return Refuse(5, "Handle did not map to an active audio input\n");
      // Both maps are keyed by the handle and must lose it together, as a later open can reuse the
      // number.
      f.inputs.erase(handle);
      f.input_device.erase(handle);
      return 0;
    },
    .InputGetAvailable = [](uint32_t handle, int32_t* out) {
      F& f = Fake();
      // Not recorded, so polling for data stays out of the call list. The amount is in bytes.
      if (!f.inputs.contains(handle)) return Refuse(5, "Handle did not map to an active audio input\n");
      *out = static_cast<int32_t>(f.inputs[handle].size());
      return 0;
    },
    .InputRead = [](uint32_t handle, void* destination, int32_t bytes) {
      F& f = Fake();
      const int32_t code = f.Call("InputRead", S(handle) + " " + S(bytes));
      if (code != 0) return code;
      std::vector<uint8_t>& waiting = f.inputs[handle];
      // Negative counts, odd counts and reads beyond what is waiting are refused with 7, and
      // nothing is consumed. With 6 bytes waiting, 4 is accepted and 8 is not.
      if (bytes < 0 || bytes % 2 != 0 || static_cast<size_t>(bytes) > waiting.size())
        return Refuse(7, "Bad input read\n");
      std::copy_n(waiting.begin(), bytes, static_cast<uint8_t*>(destination));
      // Takes the bytes off the front, so the next read goes on where this one ended.
      waiting.erase(waiting.begin(), waiting.begin() + bytes);
      return 0;
    },
    .SyncGroupCreate = [](int32_t loop, int32_t* out) {
      F& f = Fake();
      const int32_t code = f.Call("SyncGroupCreate", S(loop));
      if (code != 0) return code;
      *out = FirstFreeSlot(f.sync_groups, 0);
      f.sync_groups[*out];
      return 0;
    },
    .SyncGroupFree = [](int32_t g) {
      // The empty body uses the helper for its checks only. The erase waits until the helper has
      // returned, since it holds a reference to the entry while the body runs.
      const int32_t code = OnSyncGroup("SyncGroupFree", g, [](F::SyncGroup&) {});
      if (code == 0) Fake().sync_groups.erase(g);
      return code;
    },
    .SyncGroupAddAsset = [](int32_t g, int32_t asset, int32_t* out) {
      // The helper records only the group, so the asset is noted in a line of its own, ahead of
      // the checks.
      Fake().calls.push_back("SyncGroupAddAsset asset " + S(asset));
      // Hands out the track count as it was before this one, so each added asset gets the next
      // number.
      return OnSyncGroup("SyncGroupAddAsset", g, [&](F::SyncGroup& group) { *out = group.tracks++; });
    },
    .SyncGroupPlay = [](int32_t g) { return OnSyncGroup("SyncGroupPlay", g, [](F::SyncGroup& s) { s.state = 1; }); },
    .SyncGroupStop = [](int32_t g) { return OnSyncGroup("SyncGroupStop", g, [](F::SyncGroup& s) { s.state = 0; }); },
    .SyncGroupPause = [](int32_t g) { return OnSyncGroup("SyncGroupPause", g, [](F::SyncGroup& s) { s.state = 2; }); },
    .SyncGroupResume = [](int32_t g) {
      // Group states are 0 stopped, 1 playing and 2 paused. Play, stop, pause and resume set
      // theirs without looking at the previous one, so resuming a stopped group starts it.
      return OnSyncGroup("SyncGroupResume", g, [](F::SyncGroup& s) { s.state = 1; });
    },
    .SyncGroupGetPosition = [](int32_t g, float* out) {
      return OnSyncGroup("SyncGroupGetPosition", g, [&](F::SyncGroup&) { *out = 1.5f; });
    },
    .SyncGroupIsPlaying = [](int32_t g, bool* out) {
      // A paused group still counts as playing; only a stopped one answers false.
      return OnSyncGroup("SyncGroupIsPlaying", g, [&](F::SyncGroup& s) { *out = s.state == 1 || s.state == 2; });
    },
    .SyncGroupIsPaused = [](int32_t g, bool* out) {
      return OnSyncGroup("SyncGroupIsPaused", g, [&](F::SyncGroup& s) { *out = s.state == 2; });
    },
    .BusCreate = [](int32_t* out) {
      F& f = Fake();
      const int32_t code = f.Call("BusCreate");
      if (code != 0) return code;
      *out = FirstFreeSlot(f.buses, 0);
      f.buses[*out];
      return 0;
    },
    .BusFree = [](int32_t b) {
      // Bus 0 is the main bus that others fall back to. It is refused before recording, so the
      // attempt leaves no line in the call list.
      if (b == 0) return Refuse(4, "Cannot free main audio bus\n");
      const int32_t code = OnBus("BusFree", b, [](F::Bus&) { return 0; });
      if (code != 0) return code;
      // Emitters on the freed bus return to bus 0 before it goes, so none is left naming a bus
      // that no longer exists.
      for (F::Emitter& e : Fake().emitters)
        if (e.bus == b) e.bus = 0;
      Fake().buses.erase(b);
      return 0;
    },
    .BusGetParameter = [](int32_t b, int32_t p, double* out) {
      return OnBus("BusGetParameter", b, [&](F::Bus& bus) {
        // Parameter 0 is bypass and 1 is gain; any other number is refused with 4.
        if (p != 0 && p != 1) return Refuse(4, "Attempted to get unknown bus parameter\n");
        *out = p == 0 ? bus.bypass : bus.gain;
        return 0;
      });
    },
    .BusSetParameter = [](int32_t b, int32_t p, double v) {
      return OnBus("BusSetParameter", b, [&](F::Bus& bus) {
        if (p != 0 && p != 1) return Refuse(4, "Attempted to set unknown bus parameter\n");
        // Any non-zero value is stored as 1.0, so setting 0.3 reads back as 1.
        if (p == 0) bus.bypass = v != 0 ? 1.0 : 0.0;
        // Rounded to float, so 0.1 reads back as a double slightly off 0.1; compare with a
        // tolerance.
        if (p == 1) bus.gain = static_cast<float>(v);
        return 0;
      });
    },
    .BusGetEffect = [](int32_t b, int32_t slot, int32_t* out) {
      // A slot outside 0 to 7 answers -1, the same as an empty slot, rather than an error.
      return OnBus("BusGetEffect", b, [&](F::Bus& bus) {
        *out = slot >= 0 && slot < 8 ? bus.slots[slot] : -1;
        return 0;
      });
    },
    .BusSetEffect = [](int32_t b, int32_t slot, int32_t effect) {
      // Slot and effect get their own line first, because OnBus records only the bus.
      Fake().calls.push_back("BusSetEffect slot " + S(slot) + " " + S(effect));
      return OnBus("BusSetEffect", b, [&](F::Bus& bus) {
        if (!Fake().effects.contains(effect)) return Refuse(5, "Handle did not map to an existing audio effect\n");
        if (slot >= 0 && slot < 8) bus.slots[slot] = effect;
        return 0;
      });
    },
    .BusClearEffect = [](int32_t b, int32_t slot) {
      return OnBus("BusClearEffect", b, [&](F::Bus& bus) {
        // The two refusals differ: 7 for a slot outside 0 to 7, 4 for a valid slot that is already
        // empty.
        if (slot < 0 || slot >= 8) return Refuse(7, "Attempted to clear a non-existent effect slot\n");
        if (bus.slots[slot] == -1) return Refuse(4, "Attempted to clear an empty bus slot\n");
        bus.slots[slot] = -1;
        return 0;
      });
    },
    .BusGetNumEmitters = [](int32_t b, int32_t* out) {
      return OnBus("BusGetNumEmitters", b, [&](F::Bus&) {
        *out = 0;
        // The condition adds 1 or 0. It has to stay the same as the one in BusGetEmitters, whose
        // output array is sized by this count.
        for (const F::Emitter& e : Fake().emitters) *out += e.active && e.bus == b;
        return 0;
      });
    },
    .BusGetEmitters = [](int32_t b, int32_t* out) {
      return OnBus("BusGetEmitters", b, [&](F::Bus&) {
        const auto& emitters = Fake().emitters;
        // Writes slot indices in ascending order with no limit, so the array must hold as many as
        // BusGetNumEmitters reports.
        for (size_t i = 0; i < emitters.size(); ++i)
          if (emitters[i].active && emitters[i].bus == b) *out++ = static_cast<int32_t>(i);
        return 0;
      });
    },
    .BusClearEmitters = [](int32_t b) {
      return OnBus("BusClearEmitters", b, [&](F::Bus&) {
        // Emitters cannot be moved off bus 0, as that is where clearing puts them. Unlike in
        // BusFree, this refusal comes after the call has been recorded.
        if (b == 0) return Refuse(4, "Cannot clear emitters on the main audio bus\n");
        for (F::Emitter& e : Fake().emitters)
          if (e.bus == b) e.bus = 0;
        return 0;
      });
    },
    .EffectCreate = [](int32_t kind, const double* params, int32_t count, int32_t* out) {
      F& f = Fake();
      const int32_t code = f.Call("EffectCreate", S(kind));
      if (code != 0) return code;
      *out = f.next_effect++;
      // Copies count doubles, so the caller's array must hold that many and may go away
      // afterwards.
      f.effects[*out] = F::Effect{kind, std::vector<double>(params, params + count), {}};
      return 0;
    },
    .EffectFree = [](int32_t effect) {
      // Recorded directly instead of through Call, so a code scripted for this name has no effect.
      // Freeing an unknown id still returns 0.
      Fake().calls.push_back("EffectFree " + S(effect));
      Fake().effects.erase(effect);
      return 0;
    },
    .EffectSetParameter = [](int32_t effect, int32_t p, double v) {
      F& f = Fake();
      const auto found = f.effects.find(effect);
      if (found == f.effects.end()) return Refuse(5, "Handle did not map to an existing audio effect\n");
      // Not recorded; tests look at the stored parameters. An index outside those given at
      // creation changes nothing, yet the call returns 0.
      if (p >= 0 && static_cast<size_t>(p) < found->second.params.size()) found->second.params[static_cast<size_t>(p)] = v;
      return 0;
    },
    .EffectSetSubEffect = [](int32_t eq, int32_t slot, int32_t effect) {
      F& f = Fake();
      const auto found = f.effects.find(eq);
      if (found == f.effects.end()) return Refuse(5, "Handle did not map to an existing audio effect\n");
      // Setting the same slot again replaces the former effect id.
      found->second.sub_effects[slot] = effect;
      return 0;
    },
};

}  // namespace

void InstallFakeQxal() { InstallFakeQxal(kFakeApi); }

// Lets a test copy the table, swap single entries and install the copy.
const QxalApi& FakeQxalApi() { return kFakeApi; }

// Only the address of the table is kept, so it must live until another table is installed or
// UninstallFakeQxal runs; a temporary would not do.
void InstallFakeQxal(const QxalApi& table) {
  // Drops recorded calls, scripted codes and modelled objects from an earlier test. Anything
  // scripted before this line is lost.
  Fake() = FakeQxal{};
  GetSoundWorld().api = &table;
}

// Leaves the recorded state alone, so a test can still read the calls afterwards; the next install
// clears them.
void UninstallFakeQxal() { GetSoundWorld().api = &EngineQxalApi(); }

}  // namespace zt::testing

// The audio builtins of playback, sound and asset properties, audio groups and the engine switches, and the
// resource prototypes of sounds and audio groups. Every body runs inside an AudioBuiltinScope, the only
// place where the result policy may raise a script error. Ids arrive as raw words and are converted here, so
// their conversion errors are the converter's own.
#include <cmath>
#include <string>

#include "archive/resource.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "script/binding.h"
#include "sound/audio_bridge.h"
#include "sound/audio_rows.h"
#include "sound/sound.h"
#include "sound/sound_world.h"

namespace zt {
namespace {

using namespace AudioInterface;
namespace R = audio_rows;

// Gates each Api() call in this file. Without an initialised engine the call is skipped and the
// body returns the value its local started with, such as 0 for a gain, 1 for a pitch or -1 for a
// length, so scripts keep running without sound.
bool Ready() { return IsInitialised(); }
// Ids: a resource reference (or its wrapper) gives its index; anything else converts as a number.
int32_t Id64(ztval v) {
  // Tried before the number conversion, because a resource reference carries its asset index and
  // should not go through the numeric converter.
  if (const ZTResource* resource = ValueToResource(v)) return resource->index();
  // Keeps the low 32 bits of the 64-bit number, so an id beyond the int32 range wraps instead of
  // being rejected: 4294967301, which is 2^32 + 5, becomes 5. Going through uint64_t makes the
  // step a plain bit truncation.
  return static_cast<int32_t>(static_cast<uint64_t>(ValueToInt64(v)));
}
// Differs from Id64 only for plain numbers, which go through ValueToInt32, so that converter
// decides what happens to a value outside the int32 range. The two are not interchangeable for
// such values, so keep the one each builtin already uses.
int32_t Id32(ztval v) {
  if (const ZTResource* resource = ValueToResource(v)) return resource->index();
  return ValueToInt32(v);
}
// Lets a body with a variable argument count read any position without its own bounds check. An
// argument that was not passed looks the same as one passed as undefined.
ztval Arg(int32_t argc, const ztval* argv, int32_t i) { return i < argc ? argv[i] : kUndefinedValue; }
bool IsUndefined(ztval v) { return Is(v, ValueKind::Undefined); }
QXString* Text(const char* text) { return QXString::FromCString(text); }

// ---- Engine switches

void audio_throw_on_error(bool enable) { GetSoundWorld().throw_on_error = enable; }
// Until a debug overlay exists, the flag is only stored.
void audio_debug(bool enable) { GetSoundWorld().debug_shown = enable; }
// A constant: it does not look at the engine, and neither does audio_system_is_available. Only
// audio_system_is_initialised reports the engine's actual state.
double audio_system() { return 1.0; }
bool audio_system_is_available() { return true; }
bool audio_system_is_initialised() { return Ready(); }
// The count goes to the engine as given, with no range check here. A refusal shows only through
// CheckResult.
void audio_channel_num(int32_t num) {
  AudioBuiltinScope scope;
  if (Ready()) CheckResult(Api().EngineSetNumVoices(num));
}

// ---- Playback

// The optional values after the minimum, read last given first: listener mask, pitch, offset, gain. More
// than four of them reads none.
void ReadOptionalPlayValues(int32_t argc, const ztval* argv, int32_t minimum, SoundPlayParams& params) {
  // With a minimum of 3, counts 4 to 7 are read. A count of 8 drops all the optional values, not
  // just the extra one, and playback goes on with the parameters as they stood.
  if (argc <= minimum || argc > minimum + 4) return;
  // Going backwards fixes which conversion error appears when several values are bad: the last one
  // given raises first. The fields are independent, so the order has no other effect.
  for (int32_t i = argc - 1; i >= minimum; --i) {
    const ztval v = argv[i];
    // An undefined value skips its field, which lets a script give a later value without the
    // earlier ones. With a minimum of 3, passing undefined at argv[3] and 2 at argv[4] leaves the
    // gain alone and sets the offset from 2.
    if (IsUndefined(v)) continue;
    // Subtracting the minimum makes the cases independent of the number of required arguments. The
    // gain is case 0 whether it sits at argv[3], argv[4] or argv[9] in the three callers.
    switch (i - minimum) {
      case 3: params.listener_mask = ValueToInt32(v); break;
      case 2: params.pitch = ClampPitch(ValueToReal(v)); break;
      case 1: params.offset = ClampOffset(ValueToReal(v)); break;
      case 0: params.gain = ClampGain(ValueToReal(v)); break;
    }
  }
}

// Plays a sound with neither emitter nor position, which is kind 0. The required order is sound,
// priority, loop; audio_play_sound_on and audio_play_sound_at take loop before priority, so their
// index mappings cannot be copied from here.
ztval audio_play_sound(int32_t argc, const ztval* argv) {
  AudioBuiltinScope scope;
  // Must stay ahead of the reads below, which index argv[0] to argv[2] directly rather than
  // through Arg.
  if (argc < 3) RaiseErrorFormat("audio_play_sound requires at least 3 arguments");
  SoundPlayParams params;
  // Has to run before any field is assigned, since whatever it sets would otherwise overwrite the
  // script's values. Optional arguments that are absent or undefined keep what it left.
  InitPlayParams(params);
  params.kind = 0;
  params.sound = Id32(argv[0]);
  params.priority = ValueToReal(argv[1]);
  params.loop = ValueToBool(argv[2]);
  ReadOptionalPlayValues(argc, argv, 3, params);
  return MakeRealValue(PlaySound(params));
}

// The kind 2 form: the emitter comes first and shifts the sound to argv[1], so four arguments are
// required and the optional gain starts at argv[4]. The emitter is converted as a plain number,
// without the resource lookup that Id32 does for the sound.
ztval audio_play_sound_on(int32_t argc, const ztval* argv) {
  AudioBuiltinScope scope;
  if (argc < 4) RaiseErrorFormat("audio_play_sound_on requires at least 4 arguments");
  SoundPlayParams params;
  InitPlayParams(params);
  params.kind = 2;
  params.emitter = ValueToInt32(argv[0]);
  params.sound = Id32(argv[1]);
  params.loop = ValueToBool(argv[2]);
  params.priority = ValueToReal(argv[3]);
  ReadOptionalPlayValues(argc, argv, 4, params);
  return MakeRealValue(PlaySound(params));
}

// The kind 1 form, with a position and its own falloff values instead of an emitter. Nine
// arguments are required, so the optional gain is argv[9] and the largest count whose optional
// values are read is 13.
ztval audio_play_sound_at(int32_t argc, const ztval* argv) {
  AudioBuiltinScope scope;
  if (argc < 9) RaiseErrorFormat("audio_play_sound_at requires at least 9 arguments");
  SoundPlayParams params;
  InitPlayParams(params);
  params.kind = 1;
  params.sound = Id32(argv[0]);
  // Loop and priority are converted before the coordinates although they come later in argv. If
  // both argv[1] and argv[7] fail to convert, the error raised is the one for argv[7].
  params.loop = ValueToBool(argv[7]);
  params.priority = ValueToReal(argv[8]);
  // Script reals are doubles and are narrowed to float here, which leaves 24 bits of precision. A
  // coordinate of 16777217 is stored as 16777216.
  params.x = static_cast<float>(ValueToReal(argv[1]));
  params.y = static_cast<float>(ValueToReal(argv[2]));
  params.z = static_cast<float>(ValueToReal(argv[3]));
  params.falloff_ref = static_cast<float>(ValueToReal(argv[4]));
  params.falloff_max = static_cast<float>(ValueToReal(argv[5]));
  params.falloff_factor = static_cast<float>(ValueToReal(argv[6]));
  ReadOptionalPlayValues(argc, argv, 9, params);
  return MakeRealValue(PlaySound(params));
}

// Takes its settings from one script object. ReadPlayParams is the only step that fills the struct
// before PlaySound: this body calls no InitPlayParams and sets no kind.
double audio_play_sound_ext(QXObjectBase* params_object) {
  AudioBuiltinScope scope;
  SoundPlayParams params;
  ReadPlayParams(params_object, params);
  return PlaySound(params);
}

// Stop, pause and resume hand the id to the bridge functions and not to Api(), so there is no
// Ready test in these three bodies.
void audio_stop_sound(ztval id) {
  AudioBuiltinScope scope;
  StopSound(Id64(id));
}
void audio_pause_sound(ztval id) {
  AudioBuiltinScope scope;
  PauseSound(Id64(id));
}
void audio_resume_sound(ztval id) {
  AudioBuiltinScope scope;
  ResumeSound(Id64(id));
}

// Calls without arguments whose only result is the policy's.
template <int32_t (*QxalApi::*Call)()>
void ApiCall() {
  AudioBuiltinScope scope;
  // The template parameter names a function pointer stored in QxalApi. The parentheses around the
  // member access are required, because a call binds tighter than the .* operator.
  if (Ready()) CheckResult((Api().*Call)());
}

// Written out instead of using ApiCall because AudioStopAll takes an argument, which does not
// match that template's parameter type.
void audio_stop_all() {
  AudioBuiltinScope scope;
  if (Ready()) CheckResult(Api().AudioStopAll(0));
}

bool audio_is_playing(ztval id) {
  AudioBuiltinScope scope;
  return IsPlaying(Id64(id));
}
bool audio_is_paused(ztval id) {
  AudioBuiltinScope scope;
  return IsPaused(Id64(id));
}

// Opens no AudioBuiltinScope of its own, so it must be called from a body that holds one, as
// CheckResult may raise a script error. Without an engine nothing exists and the answer is false.
bool AudioExists(int32_t id) {
  bool out = false;
  if (Ready()) CheckResult(Api().AudioExists(id, &out));
  return out;
}
bool audio_exists(ztval id) {
  AudioBuiltinScope scope;
  // Answers for undefined before Id64 sees it, so asking about a variable that was never given a
  // sound is not a conversion error. audio_sound_is_playable has no such test and passes undefined
  // to the converter.
  if (IsUndefined(id)) return false;
  return AudioExists(Id64(id));
}
bool audio_sound_is_playable(ztval id) {
  AudioBuiltinScope scope;
  return AudioExists(Id64(id));
}

// Returns -1 when the engine is not running. The id is converted inside the guarded call, so in
// that state a bad id raises no conversion error either.
double audio_get_type(ztval id) {
  AudioBuiltinScope scope;
  int32_t type = -1;
  if (Ready()) CheckResult(Api().AudioGetType(Id64(id), &type));
  return type;
}

// The deprecated music builtins: a verbose log line, nothing else.
template <FixedString Name>
ztval Deprecated(int32_t, const ztval*) {
  // The name is a template argument, so each deprecated builtin is its own instantiation and logs
  // its own name. The script's arguments are never read or converted, and no scope is needed
  // because the audio engine is not touched.
  log::GetDefaultLogger()->Log(log::Level::Verbose, "{} :: deprecated function\n", std::string_view(Name.text));
  return kUndefinedValue;
}

// Amplitude ratio to decibels: 1 gives 0, 0.1 gives -20 and 0.5 about -6.02. Zero gives minus
// infinity and a negative input gives NaN, since nothing is clamped.
double lin_to_db(double x) { return 20.0 * std::log10(x); }
// Inverse of lin_to_db for positive ratios: -20 gives 0.1 and 0 gives 1. Minus infinity gives 0,
// so silence survives the round trip.
double db_to_lin(double x) { return std::pow(10.0, x / 20.0); }

// ---- Sound and asset properties

ztval audio_sound_gain(int32_t argc, const ztval* argv) {
  // Arguments are converted from last to first, so a bad time raises before a bad gain, and a bad
  // gain before a bad id. All three are converted before the Ready test, so these errors also
  // appear without an engine.
  AudioBuiltinScope scope;
  const ztval time_word = Arg(argc, argv, 2);
  // Only the time is optional: absent or undefined means 0. A missing gain or id reaches its
  // converter as undefined.
  const int32_t time = IsUndefined(time_word) ? 0 : ValueToInt32(time_word);
  const float gain = static_cast<float>(ValueToReal(Arg(argc, argv, 1)));
  const int32_t id = Id64(Arg(argc, argv, 0));
  // A negative gain is raised to 0, so -0.5 is sent as silence. There is no upper limit here.
  if (Ready()) CheckResult(Api().AudioSetGain(id, std::max(gain, 0.0f), time));
  return kUndefinedValue;
}

// The engine's float is widened to double, so a stored 0.1 comes back as about 0.100000001.
// Scripts should compare the result with a tolerance.
double audio_sound_get_gain(ztval id) {
  AudioBuiltinScope scope;
  float gain = 0.0f;
  if (Ready()) CheckResult(Api().AudioGetGain(Id64(id), &gain));
  return gain;
}

void audio_sound_pitch(ztval id, float pitch) {
  AudioBuiltinScope scope;
  // Converted outside the Ready test, as in the other setters here, so a bad id raises its error
  // whether or not the engine is running.
  const int32_t sound = Id64(id);
  if (Ready()) CheckResult(Api().AudioSetPitch(sound, pitch));
}

double audio_sound_get_pitch(ztval id) {
  AudioBuiltinScope scope;
  // Starts at 1 and not 0, so without an engine the script sees an unchanged playback speed.
  float pitch = 1.0f;
  if (Ready()) CheckResult(Api().AudioGetPitch(Id64(id), &pitch));
  return pitch;
}

void audio_sound_loop(ztval id, bool state) {
  AudioBuiltinScope scope;
  const int32_t sound = Id32(id);
  if (Ready()) CheckResult(Api().AudioSetLoop(sound, state));
}

bool audio_sound_get_loop(ztval id) {
  AudioBuiltinScope scope;
  bool loop = false;
  const int32_t sound = Id32(id);
  if (Ready()) CheckResult(Api().AudioGetLoop(sound, &loop));
  return loop;
}

// One body for both loop points: the bindings table instantiates it with AudioSetLoopStart and
// AudioSetLoopEnd. Either member must have exactly this signature, and the time is passed on
// unclamped.
template <int32_t (*QxalApi::*Set)(int32_t, double)>
void SetLoopPoint(ztval id, double time) {
  AudioBuiltinScope scope;
  const int32_t sound = Id32(id);
  if (Ready()) CheckResult((Api().*Set)(sound, time));
}

// The reading counterpart of SetLoopPoint, instantiated for the loop start and the loop end. It
// returns 0 when the engine is not running.
template <int32_t (*QxalApi::*Get)(int32_t, double*)>
double GetLoopPoint(ztval id) {
  AudioBuiltinScope scope;
  double time = 0.0;
  const int32_t sound = Id32(id);
  if (Ready()) CheckResult((Api().*Get)(sound, &time));
  return time;
}

void audio_sound_set_track_position(ztval id, float time) {
  AudioBuiltinScope scope;
  const int32_t sound = Id64(id);
  // Negative positions become 0, so -2.5 seeks to the start. The upper end is not checked against
  // the sound's length here.
  if (Ready()) CheckResult(Api().AudioSetPlaybackPosition(sound, std::max(time, 0.0f)));
}

double audio_sound_get_track_position(ztval id) {
  AudioBuiltinScope scope;
  float position = 0.0f;
  if (Ready()) CheckResult(Api().AudioGetPlaybackPosition(Id64(id), &position));
  return position;
}

double audio_sound_length(ztval id) {
  AudioBuiltinScope scope;
  // A length of -1 marks that none was obtained, which keeps it apart from a real length of 0.
  float length = -1.0f;
  if (Ready()) CheckResult(Api().AudioGetLength(Id64(id), &length));
  return length;
}

QXString* audio_get_name(ztval id) {
  AudioBuiltinScope scope;
  const char* name = nullptr;
  if (Ready()) CheckResult(Api().AudioGetName(Id64(id), &name));
  // The pointer is still null when the engine is not running, so the script gets the text
  // "<undefined>", which is a string and not the undefined value.
  return Text(name ? name : "<undefined>");
}

ztval audio_sound_get_asset(ztval id) {
  AudioBuiltinScope scope;
  int32_t asset = -1;
  if (Ready()) CheckResult(Api().AudioGetAsset(Id64(id), &asset));
  // The -1 the variable starts with is turned into undefined, so a script tests for undefined here
  // and not for a negative index.
  return asset == -1 ? kUndefinedValue : MakeInt32Value(asset);
}

double audio_sound_get_listener_mask(ztval id) {
  AudioBuiltinScope scope;
  // Unsigned so that a mask with the top bit set comes back positive: all 32 bits set gives
  // 4294967295, which a double holds exactly.
  uint32_t mask = 0;
  if (Ready()) CheckResult(Api().AudioGetListenerMask(Id64(id), &mask));
  return mask;
}

void audio_sound_set_listener_mask(ztval id, int32_t mask) {
  AudioBuiltinScope scope;
  const int32_t sound = Id64(id);
  // The cast keeps the bit pattern, so a mask of -1 selects all 32 bits.
  if (Ready()) CheckResult(Api().AudioSetListenerMask(sound, static_cast<uint32_t>(mask)));
}

void audio_master_gain(float gain) {
  AudioBuiltinScope scope;
  // Acts on listener 0 only; audio_set_master_gain is the form that takes a listener index.
  if (Ready()) CheckResult(Api().ListenerSetGain(0, std::max(gain, 0.0f)));
}

void audio_set_master_gain(ztval listener, float gain) {
  AudioBuiltinScope scope;
  const int32_t index = Id64(listener);
  if (Ready()) CheckResult(Api().ListenerSetGain(index, gain));
}

double audio_get_master_gain(ztval listener) {
  AudioBuiltinScope scope;
  float gain = 0.0f;
  if (Ready()) CheckResult(Api().ListenerGetGain(Id64(listener), &gain));
  return gain;
}

// ---- Audio groups

bool audio_group_load(ztval group) {
  AudioBuiltinScope scope;
  return LoadGroup(Id64(group));
}

bool audio_group_unload(ztval group) {
  AudioBuiltinScope scope;
  const int32_t id = Id64(group);
  // The Ready test must stay on the left, as short-circuiting is what keeps the engine call from
  // running without an engine. CheckResult hands back the result code, so a failure that does not
  // raise still gives false.
  return Ready() && CheckResult(Api().GroupUnload(id)) == kQXALOk;
}

bool audio_group_is_loaded(ztval group) {
  AudioBuiltinScope scope;
  int32_t state = 0;
  const int32_t id = Id64(group);
  // The state is compared last because it means something only after a successful call. Any state
  // other than 2 counts as not loaded, including the 0 it starts with.
  return Ready() && CheckResult(Api().GroupGetState(id, &state)) == kQXALOk && state == 2;
}

double audio_group_load_progress(ztval group) {
  AudioBuiltinScope scope;
  double progress = 0.0;
  if (Ready()) CheckResult(Api().GroupGetLoadProgress(Id64(group), &progress));
  return progress;
}

QXString* audio_group_name(ztval group) {
  AudioBuiltinScope scope;
  const char* name = nullptr;
  if (Ready()) CheckResult(Api().GroupGetName(Id64(group), &name));
  return Text(name ? name : "<undefined>");
}

void audio_group_stop_all(ztval group) {
  AudioBuiltinScope scope;
  const int32_t id = Id64(group);
  if (Ready()) CheckResult(Api().GroupStopAll(id));
}

// Reads its arguments in the same way as audio_sound_gain, including the default time of 0, but
// passes the gain on as given.
ztval audio_group_set_gain(int32_t argc, const ztval* argv) {
  AudioBuiltinScope scope;
  const ztval time_word = Arg(argc, argv, 2);
  const int32_t time = IsUndefined(time_word) ? 0 : ValueToInt32(time_word);
  const float gain = static_cast<float>(ValueToReal(Arg(argc, argv, 1)));
  const int32_t id = Id64(Arg(argc, argv, 0));
  if (Ready()) CheckResult(Api().GroupSetGain(id, gain, time));
  return kUndefinedValue;
}

double audio_group_get_gain(ztval group) {
  AudioBuiltinScope scope;
  float gain = 0.0f;
  if (Ready()) CheckResult(Api().GroupGetGain(Id64(group), &gain));
  return gain;
}

ztval audio_group_get_assets(ztval group) {
  AudioBuiltinScope scope;
  // The ids are collected first, so the script array can be created at its final size. An empty
  // list gives an empty array, not undefined.
  const std::vector<int32_t> assets = GetGroupAssets(Id32(group));
  ZTLArray* array = NewZTLArray(static_cast<int64_t>(assets.size()));
  for (size_t i = 0; i < assets.size(); ++i) array->SetElement(i, MakeInt32Value(assets[i]));
  return array->ToValue();
}

double audio_sound_get_audio_group(ztval id) {
  AudioBuiltinScope scope;
  // Stays -1 when the engine is not running. Group index 0 cannot serve as the mark, since it
  // could be a real index.
  int32_t group = -1;
  const int32_t sound = Id32(id);
  if (Ready()) CheckResult(Api().AudioGetGroup(sound, &group));
  return group;
}

// ---- Prototypes of the resource wrappers

void SetUpAudioFamily() {
  // Stores the two prototypes in the shared SoundWorld. The bracketed names must match those in
  // the two toString rows that end the bindings table, because those rows find their target object
  // by name.
  SoundWorld& world = GetSoundWorld();
  world.sound_prototype = DefineResourcePrototype("[[AudioResource]]", "sound");
  world.group_prototype = DefineResourcePrototype("[[AudioGroupResource]]", "audio_group");
}

// Each row ties a C++ body to its script name, followed by its parameter names. Bodies here that
// take argc and argv list no parameter names, as they check and convert the arguments themselves.
// A new builtin can be called from scripts only once it has a row, and its parameter names must
// follow the order of the C++ parameters.
constexpr Builtin kAudioBuiltins[] = {
    BindAccessor<R::audio_bus_main_get, nullptr, "audio_bus_main">(),
    Bind<lin_to_db, "lin_to_db", "x">(),
    Bind<db_to_lin, "db_to_lin", "x">(),
    Bind<R::audio_listener_position, "audio_listener_position", "x", "y", "z">(),
    Bind<R::audio_listener_velocity, "audio_listener_velocity", "vx", "vy", "vz">(),
    Bind<R::audio_listener_orientation, "audio_listener_orientation", "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z">(),
    Bind<R::audio_emitter_position, "audio_emitter_position", "emitter", "x", "y", "z">(),
    Bind<R::audio_emitter_velocity, "audio_emitter_velocity", "emitter", "vx", "vy", "vz">(),
    Bind<audio_system, "audio_system">(),
    Bind<R::audio_emitter_create, "audio_emitter_create">(),
    Bind<R::audio_emitter_free, "audio_emitter_free", "emitter">(),
    Bind<audio_play_sound, "audio_play_sound">(),
    Bind<audio_play_sound_on, "audio_play_sound_on">(),
    Bind<audio_play_sound_at, "audio_play_sound_at">(),
    Bind<audio_play_sound_ext, "audio_play_sound_ext", "params">(),
    Bind<R::audio_falloff_set_model, "audio_falloff_set_model", "falloffmodel">(),
    Bind<audio_stop_sound, "audio_stop_sound", "id">(),
    Bind<audio_pause_sound, "audio_pause_sound", "id">(),
    Bind<audio_resume_sound, "audio_resume_sound", "id">(),
    Bind<ApiCall<&QxalApi::AudioPauseAll>, "audio_pause_all">(),
    Bind<ApiCall<&QxalApi::AudioResumeAll>, "audio_resume_all">(),
    Bind<audio_is_playing, "audio_is_playing", "id">(),
    Bind<audio_is_paused, "audio_is_paused", "id">(),
    Bind<audio_exists, "audio_exists", "id">(),
    Bind<audio_system_is_available, "audio_system_is_available">(),
    Bind<audio_system_is_initialised, "audio_system_is_initialised">(),
    Bind<audio_sound_is_playable, "audio_sound_is_playable", "id">(),
    Bind<audio_master_gain, "audio_master_gain", "gain">(),
    Bind<R::audio_emitter_exists, "audio_emitter_exists", "emitter">(),
    Bind<audio_get_type, "audio_get_type", "id">(),
    Bind<R::audio_emitter_gain, "audio_emitter_gain">(),
    Bind<R::audio_emitter_pitch, "audio_emitter_pitch", "emitter", "pitch">(),
    Bind<R::audio_emitter_falloff, "audio_emitter_falloff", "emitter", "falloff_ref", "falloff_max", "falloff_factor">(),
    Bind<audio_channel_num, "audio_channel_num", "num">(),
    Bind<Deprecated<"audio_play_music">, "audio_play_music">().WithLength(2),
    Bind<Deprecated<"audio_stop_music">, "audio_stop_music">(),
    Bind<Deprecated<"audio_pause_music">, "audio_pause_music">(),
    Bind<Deprecated<"audio_resume_music">, "audio_resume_music">(),
    Bind<Deprecated<"audio_music_is_playing">, "audio_music_is_playing">(),
    Bind<Deprecated<"audio_music_gain">, "audio_music_gain">().WithLength(2),
    Bind<audio_sound_gain, "audio_sound_gain">(),
    Bind<audio_sound_pitch, "audio_sound_pitch", "id", "pitch">(),
    Bind<audio_stop_all, "audio_stop_all">(),
    Bind<audio_sound_length, "audio_sound_length", "id">(),
    Bind<R::audio_emitter_get_gain, "audio_emitter_get_gain", "emitter">(),
    Bind<R::audio_emitter_get_pitch, "audio_emitter_get_pitch", "emitter">(),
    Bind<R::audio_emitter_get_position<0>, "audio_emitter_get_x", "emitter">(),
    Bind<R::audio_emitter_get_position<1>, "audio_emitter_get_y", "emitter">(),
    Bind<R::audio_emitter_get_position<2>, "audio_emitter_get_z", "emitter">(),
    Bind<R::audio_emitter_get_velocity<0>, "audio_emitter_get_vx", "emitter">(),
    Bind<R::audio_emitter_get_velocity<1>, "audio_emitter_get_vy", "emitter">(),
    Bind<R::audio_emitter_get_velocity<2>, "audio_emitter_get_vz", "emitter">(),
    Bind<R::audio_listener_set_position, "audio_listener_set_position", "listener", "x", "y", "z">(),
    Bind<R::audio_listener_set_velocity, "audio_listener_set_velocity", "listener", "vx", "vy", "vz">(),
    Bind<R::audio_listener_set_orientation, "audio_listener_set_orientation", "listener", "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z">(),
    Bind<R::audio_listener_get_data, "audio_listener_get_data", "listener">(),
    Bind<audio_set_master_gain, "audio_set_master_gain", "listener", "gain">(),
    Bind<audio_get_master_gain, "audio_get_master_gain", "listener">(),
    Bind<audio_sound_get_gain, "audio_sound_get_gain", "id">(),
    Bind<audio_sound_get_pitch, "audio_sound_get_pitch", "id">(),
    Bind<audio_get_name, "audio_get_name", "id">(),
    Bind<audio_sound_get_asset, "audio_sound_get_asset", "id">(),
    Bind<audio_sound_set_track_position, "audio_sound_set_track_position", "id", "time">(),
    Bind<audio_sound_get_track_position, "audio_sound_get_track_position", "id">(),
    Bind<audio_sound_loop, "audio_sound_loop", "id", "state">(),
    Bind<audio_sound_get_loop, "audio_sound_get_loop", "id">(),
    Bind<SetLoopPoint<&QxalApi::AudioSetLoopStart>, "audio_sound_loop_start", "id", "time">(),
    Bind<GetLoopPoint<&QxalApi::AudioGetLoopStart>, "audio_sound_get_loop_start", "id">(),
    Bind<SetLoopPoint<&QxalApi::AudioSetLoopEnd>, "audio_sound_loop_end", "id", "time">(),
    Bind<GetLoopPoint<&QxalApi::AudioGetLoopEnd>, "audio_sound_get_loop_end", "id">(),
    Bind<audio_group_load, "audio_group_load", "group">(),
    Bind<audio_group_unload, "audio_group_unload", "group">(),
    Bind<audio_group_is_loaded, "audio_group_is_loaded", "group">(),
    Bind<audio_group_load_progress, "audio_group_load_progress", "group">(),
    Bind<audio_group_name, "audio_group_name", "group">(),
    Bind<audio_group_stop_all, "audio_group_stop_all", "group">(),
    Bind<audio_group_set_gain, "audio_group_set_gain">(),
    Bind<audio_group_get_gain, "audio_group_get_gain", "group">(),
    Bind<audio_group_get_assets, "audio_group_get_assets", "group">(),
    Bind<audio_sound_get_audio_group, "audio_sound_get_audio_group", "id">(),
    Bind<R::audio_create_buffer_sound, "audio_create_buffer_sound", "buffer", "format", "rate", "offset", "length", "channels">(),
    Bind<R::audio_free_buffer_sound, "audio_free_buffer_sound", "id">(),
    Bind<R::audio_create_play_queue, "audio_create_play_queue", "queueFormat", "queueRate", "queueChannels">(),
    Bind<R::audio_free_play_queue, "audio_free_play_queue", "queue">(),
    Bind<R::audio_queue_sound, "audio_queue_sound", "queue", "buffer", "bufferOffset", "bufferLength">(),
    Bind<R::audio_start_recording, "audio_start_recording", "device">(),
    Bind<R::audio_stop_recording, "audio_stop_recording", "handle">(),
    Bind<R::audio_get_recorder_count, "audio_get_recorder_count">(),
    Bind<R::audio_get_recorder_info, "audio_get_recorder_info", "device">(),
    Bind<audio_sound_get_listener_mask, "audio_sound_get_listener_mask", "id">(),
    Bind<audio_sound_set_listener_mask, "audio_sound_set_listener_mask", "id", "mask">(),
    Bind<R::audio_emitter_get_listener_mask, "audio_emitter_get_listener_mask", "emitter">(),
    Bind<R::audio_emitter_set_listener_mask, "audio_emitter_set_listener_mask", "emitter", "mask">(),
    Bind<R::audio_get_listener_mask, "audio_get_listener_mask">(),
    Bind<R::audio_set_listener_mask, "audio_set_listener_mask", "mask">(),
    Bind<R::audio_get_listener_info, "audio_get_listener_info", "listener">(),
    Bind<R::audio_get_listener_count, "audio_get_listener_count">(),
    Bind<R::audio_create_sync_group, "audio_create_sync_group", "looping">(),
    Bind<R::audio_destroy_sync_group, "audio_destroy_sync_group", "group">(),
    Bind<R::audio_play_in_sync_group, "audio_play_in_sync_group", "group", "sound">(),
    Bind<R::audio_start_sync_group, "audio_start_sync_group", "group">(),
    Bind<R::audio_pause_sync_group, "audio_pause_sync_group", "group">(),
    Bind<R::audio_resume_sync_group, "audio_resume_sync_group", "group">(),
    Bind<R::audio_stop_sync_group, "audio_stop_sync_group", "group">(),
    Bind<R::audio_sync_group_get_track_pos, "audio_sync_group_get_track_pos", "group">(),
    Bind<R::audio_sync_group_debug, "audio_sync_group_debug", "group">(),
    Bind<R::audio_sync_group_is_playing, "audio_sync_group_is_playing", "group">(),
    Bind<R::audio_sync_group_is_paused, "audio_sync_group_is_paused", "group">(),
    Bind<R::audio_create_stream, "audio_create_stream", "filename">(),
    Bind<R::audio_destroy_stream, "audio_destroy_stream", "id">(),
    Bind<R::audio_bus_create, "audio_bus_create">().WithLength(0),
    Bind<R::audio_effect_create, "audio_effect_create", "type", "params">(),
    Bind<R::audio_emitter_bus, "audio_emitter_bus", "emitterId", "bus">(),
    Bind<R::audio_emitter_get_bus, "audio_emitter_get_bus", "emitterId">(),
    Bind<R::audio_bus_get_emitters, "audio_bus_get_emitters", "bus">(),
    Bind<R::audio_bus_clear_emitters, "audio_bus_clear_emitters", "bus">(),
    Bind<audio_debug, "audio_debug", "enable">(),
    Bind<audio_throw_on_error, "audio_throw_on_error", "enable">(),
    Bind<ResourceRefToString, "toString">().On(GlobalNamed<"[[AudioResource]]">),
    Bind<ResourceRefToString, "toString">().On(GlobalNamed<"[[AudioGroupResource]]">),
};

}  // namespace

// The extern is needed: a const object at namespace scope otherwise has internal linkage, and
// other source files could not refer to the family. The table and the setup function stay private
// to this file and are reached through this object.
extern const BuiltinFamily kAudioFamily = {"RegisterAudioBuiltins", FunctionLanguage::Script, SetUpAudioFamily,
                                           kAudioBuiltins};

}  // namespace zt

// The audio builtins of playback, sound and asset properties, audio groups and the engine switches, and the
// resource prototypes of sounds and audio groups. Every row runs its body inside an AudioBuiltinScope, the
// only place where the result policy may raise a script error. Ids arrive as AssetId, whose conversion
// errors are the converter's own.
#include <cmath>
#include <string>

#include "archive/resource.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "script/binding.h"
#include "script/overlay_settings.h"
#include "audio_script/audio_bridge.h"
#include "audio_script/audio_rows.h"
#include "audio_script/audio_script.h"
#include "audio_script/sound_world.h"

namespace zt {
namespace {

using namespace AudioInterface;
namespace R = audio_rows;

// Adapts script calls to the audio engine. Bodies take converted ids and numbers, then either hand
// them to a bridge operation or call the engine table through Api() themselves. Direct calls test
// Ready() first and pass the engine's code to CheckResult, so with audio down a getter returns the
// value its local started with and a setter does nothing. kAudioBuiltins near the end ties script
// names to these bodies and to others in audio_rows, with BindAudio putting each body inside a
// scope, and kAudioFamily hands the table and the prototype setup to the registry.
bool Ready() { return IsInitialised(); }
// Reads a missing argument as undefined instead of reading past argv, so builtins with optional
// trailing arguments treat "not passed" and "passed undefined" alike.
ztval Arg(int32_t argc, const ztval* argv, int32_t i) { return i < argc ? argv[i] : kUndefinedValue; }
bool IsUndefined(ztval v) { return Is(v, ValueKind::Undefined); }
QXString* Text(const char* text) { return QXString::FromCString(text); }

// ---- Engine switches

void audio_throw_on_error(bool enable) { GetSoundWorld().throw_on_error = enable; }
// Both flags are written on each call, so passing false clears the overlay's own visible flag as
// well as the audio view's.
void audio_debug(bool enable) {
  DebugOverlaySettings& overlay = GetDebugOverlaySettings();
  overlay.visible = enable ? 1 : 0;
  overlay.audio_view_visible = enable;
}
// This answer and the one of audio_system_is_available are constants; only
// audio_system_is_initialised looks at the engine's state.
double audio_system() { return 1.0; }
bool audio_system_is_available() { return true; }
bool audio_system_is_initialised() { return Ready(); }
// The count goes to the engine unchanged, and a call made before audio is up is dropped here, not
// kept for later.
void audio_channel_num(int32_t num) {
  if (Ready()) CheckResult(Api().EngineSetNumVoices(num));
}

// ---- Playback

// The optional values after the minimum, read last given first: listener mask, pitch, offset, gain. More
// than four of them reads none.
void ReadOptionalPlayValues(int32_t argc, const ztval* argv, int32_t minimum, SoundPlayParams& params) {
  // With a minimum of 3, as for audio_play_sound, 4 to 7 arguments are read, while an eighth
  // leaves all four values as InitPlayParams set them.
  if (argc <= minimum || argc > minimum + 4) return;
  // Counting down decides which error a script sees: when two of the values cannot be converted,
  // the later one fails first.
  for (int32_t i = argc - 1; i >= minimum; --i) {
    const ztval v = argv[i];
    // Skipping undefined lets a script give a later value and keep an earlier default: with a
    // minimum of 3, a fourth argument of undefined and a fifth of 2 passes 2 to ClampOffset and
    // leaves the gain alone.
    if (IsUndefined(v)) continue;
    // The case is the position among the optional values, not in argv, so one switch serves all
    // the play builtins: argv[5] is the pitch when the minimum is 3 but the offset when it is 4.
    switch (i - minimum) {
      case 3: params.listener_mask = ValueToInt32(v); break;
      case 2: params.pitch = ClampPitch(ValueToReal(v)); break;
      case 1: params.offset = ClampOffset(ValueToReal(v)); break;
      case 0: params.gain = ClampGain(ValueToReal(v)); break;
    }
  }
}

// The fixed arguments of each positional play builtin, converted in this order.
void ReadPlainPlay(const ztval* argv, SoundPlayParams& params) {
  // The kind is 0 here, 1 for a position and 2 for an emitter. Fields that the chosen reader does
  // not write keep what InitPlayParams put there.
  params.kind = 0;
  params.sound = R::RawId32(argv[0]);
  params.priority = ValueToReal(argv[1]);
  params.loop = ValueToBool(argv[2]);
}

// The emitter comes first, which shifts the sound to argv[1], and loop stands before priority, the
// reverse of ReadPlainPlay. The argument names in the builtin table follow the same order and must
// change together with these indices.
void ReadPlayOnEmitter(const ztval* argv, SoundPlayParams& params) {
  params.kind = 2;
  params.emitter = ValueToInt32(argv[0]);
  params.sound = R::RawId32(argv[1]);
  params.loop = ValueToBool(argv[2]);
  params.priority = ValueToReal(argv[3]);
}

// Conversion does not follow argument order: sound, loop and priority (0, 7 and 8) come before the
// coordinates and the falloff values (1 to 6). Reordering the lines changes which error is raised
// when several arguments are bad.
void ReadPlayAt(const ztval* argv, SoundPlayParams& params) {
  params.kind = 1;
  params.sound = R::RawId32(argv[0]);
  params.loop = ValueToBool(argv[7]);
  params.priority = ValueToReal(argv[8]);
  // Positions and falloff values are narrowed to float, so whole numbers above 16777216 lose
  // precision: 16777217 arrives as 16777216.
  params.x = static_cast<float>(ValueToReal(argv[1]));
  params.y = static_cast<float>(ValueToReal(argv[2]));
  params.z = static_cast<float>(ValueToReal(argv[3]));
  params.falloff_ref = static_cast<float>(ValueToReal(argv[4]));
  params.falloff_max = static_cast<float>(ValueToReal(argv[5]));
  params.falloff_factor = static_cast<float>(ValueToReal(argv[6]));
}

// The positional play builtins have no registered count: each checks its own minimum with a text of its
// own, and converts without a native-call frame, so a failed conversion is the converter's own error.
template <FixedString Name, int32_t Minimum, void (*ReadFixed)(const ztval*, SoundPlayParams&)>
ztval PlayPositional(int32_t argc, const ztval* argv) {
  // This test has to come before ReadFixed, which indexes argv without looking at argc. ReadPlayAt
  // reads up to argv[8], which its minimum of 9 covers.
  if (argc < Minimum) RaiseErrorFormat("%s requires at least %d arguments", Name.text, Minimum);
  SoundPlayParams params;
  // The defaults go in before either reader runs, because both write only some of the fields and
  // PlaySound receives the whole struct.
  InitPlayParams(params);
  ReadFixed(argv, params);
  ReadOptionalPlayValues(argc, argv, Minimum, params);
  return MakeRealValue(PlaySound(params));
}

// Unlike PlayPositional, no InitPlayParams call precedes the read, so the values of options the
// object lacks are up to ReadPlayParams or the struct's own initialisers.
double audio_play_sound_ext(QXObjectBase* params_object) {
  SoundPlayParams params;
  ReadPlayParams(params_object, params);
  return PlaySound(params);
}

// Stop, pause and resume make no Ready() test here because the bridge operations behind them do
// it.
void audio_stop_sound(AssetId id) {
  StopSound(id.value);
}
void audio_pause_sound(AssetId id) {
  PauseSound(id.value);
}
void audio_resume_sound(AssetId id) {
  ResumeSound(id.value);
}

// Calls without arguments whose only result is the policy's.
template <int32_t (*QxalApi::*Call)()>
void ApiCall() {
  // Call is a pointer to a slot of the engine table, and the slot holds a function pointer. It is
  // looked up in Api() on each call, so a table installed by a test is honoured. The inner
  // parentheses are needed because a call binds tighter than the .* operator.
  if (Ready()) CheckResult((Api().*Call)());
}

// AudioStopAll takes an argument, which keeps it out of ApiCall, whose template parameter admits
// only slots without parameters.
void audio_stop_all() {
  if (Ready()) CheckResult(Api().AudioStopAll(0));
}

bool audio_is_playing(AssetId id) {
  return IsPlaying(id.value);
}
bool audio_is_paused(AssetId id) {
  return IsPaused(id.value);
}

// Shared by audio_exists and audio_sound_is_playable, which differ only in how they take the id.
// With audio down no sound exists, so the answer is false.
bool AudioExists(int32_t id) {
  bool out = false;
  if (Ready()) CheckResult(Api().AudioExists(id, &out));
  return out;
}
// Takes the raw value instead of an AssetId so that undefined can be answered with false before
// any id conversion is tried.
bool audio_exists(ztval id) {
  if (IsUndefined(id)) return false;
  return AudioExists(R::RawId(id));
}
bool audio_sound_is_playable(AssetId id) {
  return AudioExists(id.value);
}

// With audio down the answer is -1, which keeps it apart from a type of 0.
double audio_get_type(AssetId id) {
  int32_t type = -1;
  if (Ready()) CheckResult(Api().AudioGetType(id.value, &type));
  return type;
}

// The deprecated music builtins: a verbose log line, nothing else.
template <FixedString Name>
ztval Deprecated(int32_t, const ztval*) {
  // The name is a template argument, so each of the six music rows logs its own. The arguments are
  // ignored and the result is undefined, for audio_music_is_playing as well.
  log::GetDefaultLogger()->Log(log::Level::Verbose, "{} :: deprecated function\n", std::string_view(Name.text));
  return kUndefinedValue;
}

double lin_to_db(double x) { return 20.0 * std::log10(x); }
double db_to_lin(double x) { return std::pow(10.0, x / 20.0); }

// ---- Sound and asset properties

ztval audio_sound_gain(int32_t argc, const ztval* argv) {
  // The arguments are converted from last to first: time, gain, then id. A missing or undefined
  // time means 0 milliseconds, while a missing gain or id goes to its converter as undefined.
  const ztval time_word = Arg(argc, argv, 2);
  const int32_t time = IsUndefined(time_word) ? 0 : ValueToInt32(time_word);
  const float gain = static_cast<float>(ValueToReal(Arg(argc, argv, 1)));
  const int32_t id = R::RawId(Arg(argc, argv, 0));
  // A negative gain is raised to 0, so -0.5 is sent as 0, while gains above 1 pass unchanged.
  // SetGain does its own test for initialised audio.
  SetGain(id, std::max(gain, 0.0f), time);
  return kUndefinedValue;
}

double audio_sound_get_gain(AssetId id) {
  float gain = 0.0f;
  if (Ready()) CheckResult(Api().AudioGetGain(id.value, &gain));
  return gain;
}

// The pitch reaches the engine as converted; the ClampPitch step belongs to the play builtins'
// optional values and is not applied here.
void audio_sound_pitch(AssetId id, float pitch) {
  const int32_t sound = id.value;
  if (Ready()) CheckResult(Api().AudioSetPitch(sound, pitch));
}

// With audio down this reports 1, the unchanged pitch, whereas audio_sound_get_gain reports 0.
double audio_sound_get_pitch(AssetId id) {
  float pitch = 1.0f;
  if (Ready()) CheckResult(Api().AudioGetPitch(id.value, &pitch));
  return pitch;
}

void audio_sound_loop(AssetId32 id, bool state) {
  const int32_t sound = id.value;
  if (Ready()) CheckResult(Api().AudioSetLoop(sound, state));
}

bool audio_sound_get_loop(AssetId32 id) {
  bool loop = false;
  const int32_t sound = id.value;
  if (Ready()) CheckResult(Api().AudioGetLoop(sound, &loop));
  return loop;
}

// The engine function is a template argument, so the loop start and the loop end share this body.
// The parameter's type also makes passing a getter, which takes a double*, a compile error.
template <int32_t (*QxalApi::*Set)(int32_t, double)>
void SetLoopPoint(AssetId32 id, double time) {
  const int32_t sound = id.value;
  if (Ready()) CheckResult((Api().*Set)(sound, time));
}

// The reading half of SetLoopPoint. With audio down it answers 0, which a script cannot tell from
// a loop point that really is 0.
template <int32_t (*QxalApi::*Get)(int32_t, double*)>
double GetLoopPoint(AssetId32 id) {
  double time = 0.0;
  const int32_t sound = id.value;
  if (Ready()) CheckResult((Api().*Get)(sound, &time));
  return time;
}

void audio_sound_set_track_position(AssetId id, float time) {
  const int32_t sound = id.value;
  // A negative time is moved to 0, so -2 seeks to the start. No upper bound is applied here; a
  // time past the end goes to the engine as it is.
  if (Ready()) CheckResult(Api().AudioSetPlaybackPosition(sound, std::max(time, 0.0f)));
}

double audio_sound_get_track_position(AssetId id) {
  float position = 0.0f;
  if (Ready()) CheckResult(Api().AudioGetPlaybackPosition(id.value, &position));
  return position;
}

// Starting from -1 keeps "could not be read" apart from a sound whose length is 0.
double audio_sound_length(AssetId id) {
  float length = -1.0f;
  if (Ready()) CheckResult(Api().AudioGetLength(id.value, &length));
  return length;
}

QXString* audio_get_name(AssetId id) {
  const char* name = nullptr;
  if (Ready()) CheckResult(Api().AudioGetName(id.value, &name));
  // The name stays null when audio is down or the engine sets none, and the fallback text keeps a
  // null pointer from reaching FromCString.
  return Text(name ? name : "<undefined>");
}

// Here -1 means "no asset" and becomes undefined. audio_sound_get_audio_group, by contrast, hands
// its -1 to the script as a number.
ztval audio_sound_get_asset(AssetId id) {
  int32_t asset = -1;
  if (Ready()) CheckResult(Api().AudioGetAsset(id.value, &asset));
  return asset == -1 ? kUndefinedValue : MakeInt32Value(asset);
}

// The mask is widened from unsigned, so a set top bit gives a positive number: 0x80000000 comes
// back as 2147483648, not as a negative value.
double audio_sound_get_listener_mask(AssetId id) {
  uint32_t mask = 0;
  if (Ready()) CheckResult(Api().AudioGetListenerMask(id.value, &mask));
  return mask;
}

void audio_sound_set_listener_mask(AssetId id, int32_t mask) {
  const int32_t sound = id.value;
  // The cast keeps the bit pattern, so a mask of -1 reaches the engine as 0xFFFFFFFF with all 32
  // bits set.
  if (Ready()) CheckResult(Api().AudioSetListenerMask(sound, static_cast<uint32_t>(mask)));
}

// Works on listener 0 only and raises negative gains to 0. audio_set_master_gain takes the
// listener from the script and passes the gain on without that floor.
void audio_master_gain(float gain) {
  if (Ready()) CheckResult(Api().ListenerSetGain(0, std::max(gain, 0.0f)));
}

void audio_set_master_gain(AssetId listener, float gain) {
  const int32_t index = listener.value;
  if (Ready()) CheckResult(Api().ListenerSetGain(index, gain));
}

double audio_get_master_gain(AssetId listener) {
  float gain = 0.0f;
  if (Ready()) CheckResult(Api().ListenerGetGain(listener.value, &gain));
  return gain;
}

// ---- Audio groups

bool audio_group_load(AssetId group) {
  return LoadGroup(group.value);
}

bool audio_group_unload(AssetId group) {
  const int32_t id = group.value;
  // The && keeps the engine from being called while audio is down. True means that the engine
  // answered the request with kQXALOk.
  return Ready() && CheckResult(Api().GroupUnload(id)) == kQXALOk;
}

bool audio_group_is_loaded(AssetId group) {
  int32_t state = 0;
  const int32_t id = group.value;
  // Only state 2 counts as loaded. Audio being down, a failing call and each other state give
  // false, so a script cannot tell those cases apart from this answer.
  return Ready() && CheckResult(Api().GroupGetState(id, &state)) == kQXALOk && state == 2;
}

double audio_group_load_progress(AssetId group) {
  double progress = 0.0;
  if (Ready()) CheckResult(Api().GroupGetLoadProgress(group.value, &progress));
  return progress;
}

QXString* audio_group_name(AssetId group) {
  const char* name = nullptr;
  if (Ready()) CheckResult(Api().GroupGetName(group.value, &name));
  return Text(name ? name : "<undefined>");
}

void audio_group_stop_all(AssetId group) {
  const int32_t id = group.value;
  if (Ready()) CheckResult(Api().GroupStopAll(id));
}

// Arguments follow the scheme of audio_sound_gain, time first and 0 when missing, but the gain is
// not floored at 0 and the engine is called directly, hence the Ready() test here.
ztval audio_group_set_gain(int32_t argc, const ztval* argv) {
  const ztval time_word = Arg(argc, argv, 2);
  const int32_t time = IsUndefined(time_word) ? 0 : ValueToInt32(time_word);
  const float gain = static_cast<float>(ValueToReal(Arg(argc, argv, 1)));
  const int32_t id = R::RawId(Arg(argc, argv, 0));
  if (Ready()) CheckResult(Api().GroupSetGain(id, gain, time));
  return kUndefinedValue;
}

double audio_group_get_gain(AssetId group) {
  float gain = 0.0f;
  if (Ready()) CheckResult(Api().GroupGetGain(group.value, &gain));
  return gain;
}

ztval audio_group_get_assets(AssetId32 group) {
  // The ids arrive in a vector of their own, so the script array can be sized once and filled in
  // order. A group without assets gives an empty array, not undefined.
  const std::vector<int32_t> assets = GetGroupAssets(group.value);
  ZTLArray* array = NewZTLArray(static_cast<int64_t>(assets.size()));
  for (size_t i = 0; i < assets.size(); ++i) array->SetElement(i, MakeInt32Value(assets[i]));
  return array->ToValue();
}

double audio_sound_get_audio_group(AssetId32 id) {
  int32_t group = -1;
  const int32_t sound = id.value;
  if (Ready()) CheckResult(Api().AudioGetGroup(sound, &group));
  return group;
}

// ---- Prototypes of the resource wrappers

void SetUpAudioFamily() {
  // The two global names must match the GlobalNamed rows at the end of kAudioBuiltins, which put
  // toString on these prototypes.
  SoundWorld& world = GetSoundWorld();
  world.sound_prototype = DefineResourcePrototype("[[AudioResource]]", "sound");
  world.group_prototype = DefineResourcePrototype("[[AudioGroupResource]]", "audio_group");
}

// Every audio builtin's body runs inside an AudioBuiltinScope, the only place where the result policy may
// raise a script error; the ids and arguments are converted before it opens.
template <auto Body>
struct InAudioScope;
// Splits the type of Body into its result R and its parameters P, so that Call repeats the exact
// signature and Bind can work out the argument conversions from Call as it would from Body. Within
// this template R is the result type and hides the audio_rows alias of the same name.
template <class R, class... P, R (*Body)(P...)>
struct InAudioScope<Body> {
  static R Call(P... args) {
    // The scope is a local, so it is open for the whole of Body and closes only after the result
    // has been computed.
    AudioBuiltinScope scope;
    return Body(args...);
  }
};

template <auto Body, FixedString Name, FixedString... ArgNames>
constexpr Builtin BindAudio() {
  return Bind<&InAudioScope<Body>::Call, Name, ArgNames...>();
}

// The first row is an accessor with a null setter and is bound without BindAudio, so its getter
// runs outside a scope. In the other rows the template argument is what runs and the string is
// what scripts call: SetLoopPoint with AudioSetLoopStart is audio_sound_loop_start. Bodies taking
// argc and argv receive raw values and check or default them themselves, so for those the names
// listed here do not enforce a count.
constexpr Builtin kAudioBuiltins[] = {
    BindAccessor<R::audio_bus_main_get, nullptr, "audio_bus_main">(),
    BindAudio<lin_to_db, "lin_to_db", "x">(),
    BindAudio<db_to_lin, "db_to_lin", "x">(),
    BindAudio<R::audio_listener_position, "audio_listener_position", "x", "y", "z">(),
    BindAudio<R::audio_listener_velocity, "audio_listener_velocity", "vx", "vy", "vz">(),
    BindAudio<R::audio_listener_orientation, "audio_listener_orientation", "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z">(),
    BindAudio<R::audio_emitter_position, "audio_emitter_position", "emitter", "x", "y", "z">(),
    BindAudio<R::audio_emitter_velocity, "audio_emitter_velocity", "emitter", "vx", "vy", "vz">(),
    BindAudio<audio_system, "audio_system">(),
    BindAudio<R::audio_emitter_create, "audio_emitter_create">(),
    BindAudio<R::audio_emitter_free, "audio_emitter_free", "emitter">(),
    BindAudio<PlayPositional<"audio_play_sound", 3, ReadPlainPlay>, "audio_play_sound", "sound", "priority", "loop",
              "[gain]", "[offset]", "[pitch]", "[listener_mask]">(),
    BindAudio<PlayPositional<"audio_play_sound_on", 4, ReadPlayOnEmitter>, "audio_play_sound_on", "emitter", "sound", "loop",
              "priority", "[gain]", "[offset]", "[pitch]", "[listener_mask]">(),
    BindAudio<PlayPositional<"audio_play_sound_at", 9, ReadPlayAt>, "audio_play_sound_at", "sound", "x", "y", "z",
              "falloff_ref", "falloff_max", "falloff_factor", "loop", "priority", "[gain]", "[offset]", "[pitch]",
              "[listener_mask]">(),
    BindAudio<audio_play_sound_ext, "audio_play_sound_ext", "params">(),
    BindAudio<R::audio_falloff_set_model, "audio_falloff_set_model", "falloffmodel">(),
    BindAudio<audio_stop_sound, "audio_stop_sound", "id">(),
    BindAudio<audio_pause_sound, "audio_pause_sound", "id">(),
    BindAudio<audio_resume_sound, "audio_resume_sound", "id">(),
    BindAudio<ApiCall<&QxalApi::AudioPauseAll>, "audio_pause_all">(),
    BindAudio<ApiCall<&QxalApi::AudioResumeAll>, "audio_resume_all">(),
    BindAudio<audio_is_playing, "audio_is_playing", "id">(),
    BindAudio<audio_is_paused, "audio_is_paused", "id">(),
    BindAudio<audio_exists, "audio_exists", "id">(),
    BindAudio<audio_system_is_available, "audio_system_is_available">(),
    BindAudio<audio_system_is_initialised, "audio_system_is_initialised">(),
    BindAudio<audio_sound_is_playable, "audio_sound_is_playable", "id">(),
    BindAudio<audio_master_gain, "audio_master_gain", "gain">(),
    BindAudio<R::audio_emitter_exists, "audio_emitter_exists", "emitter">(),
    BindAudio<audio_get_type, "audio_get_type", "id">(),
    BindAudio<R::audio_emitter_gain, "audio_emitter_gain", "[emitter]", "[gain]", "[time]">(),
    BindAudio<R::audio_emitter_pitch, "audio_emitter_pitch", "emitter", "pitch">(),
    BindAudio<R::audio_emitter_falloff, "audio_emitter_falloff", "emitter", "falloff_ref", "falloff_max", "falloff_factor">(),
    BindAudio<audio_channel_num, "audio_channel_num", "num">(),
    BindAudio<Deprecated<"audio_play_music">, "audio_play_music", "...ignored">().WithLength(2),
    BindAudio<Deprecated<"audio_stop_music">, "audio_stop_music", "...ignored">(),
    BindAudio<Deprecated<"audio_pause_music">, "audio_pause_music", "...ignored">(),
    BindAudio<Deprecated<"audio_resume_music">, "audio_resume_music", "...ignored">(),
    BindAudio<Deprecated<"audio_music_is_playing">, "audio_music_is_playing", "...ignored">(),
    BindAudio<Deprecated<"audio_music_gain">, "audio_music_gain", "...ignored">().WithLength(2),
    BindAudio<audio_sound_gain, "audio_sound_gain", "[id]", "[gain]", "[time]">(),
    BindAudio<audio_sound_pitch, "audio_sound_pitch", "id", "pitch">(),
    BindAudio<audio_stop_all, "audio_stop_all">(),
    BindAudio<audio_sound_length, "audio_sound_length", "id">(),
    BindAudio<R::audio_emitter_get_gain, "audio_emitter_get_gain", "emitter">(),
    BindAudio<R::audio_emitter_get_pitch, "audio_emitter_get_pitch", "emitter">(),
    BindAudio<R::audio_emitter_get_position<0>, "audio_emitter_get_x", "emitter">(),
    BindAudio<R::audio_emitter_get_position<1>, "audio_emitter_get_y", "emitter">(),
    BindAudio<R::audio_emitter_get_position<2>, "audio_emitter_get_z", "emitter">(),
    BindAudio<R::audio_emitter_get_velocity<0>, "audio_emitter_get_vx", "emitter">(),
    BindAudio<R::audio_emitter_get_velocity<1>, "audio_emitter_get_vy", "emitter">(),
    BindAudio<R::audio_emitter_get_velocity<2>, "audio_emitter_get_vz", "emitter">(),
    BindAudio<R::audio_listener_set_position, "audio_listener_set_position", "listener", "x", "y", "z">(),
    BindAudio<R::audio_listener_set_velocity, "audio_listener_set_velocity", "listener", "vx", "vy", "vz">(),
    BindAudio<R::audio_listener_set_orientation, "audio_listener_set_orientation", "listener", "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z">(),
    BindAudio<R::audio_listener_get_data, "audio_listener_get_data", "listener">(),
    BindAudio<audio_set_master_gain, "audio_set_master_gain", "listener", "gain">(),
    BindAudio<audio_get_master_gain, "audio_get_master_gain", "listener">(),
    BindAudio<audio_sound_get_gain, "audio_sound_get_gain", "id">(),
    BindAudio<audio_sound_get_pitch, "audio_sound_get_pitch", "id">(),
    BindAudio<audio_get_name, "audio_get_name", "id">(),
    BindAudio<audio_sound_get_asset, "audio_sound_get_asset", "id">(),
    BindAudio<audio_sound_set_track_position, "audio_sound_set_track_position", "id", "time">(),
    BindAudio<audio_sound_get_track_position, "audio_sound_get_track_position", "id">(),
    BindAudio<audio_sound_loop, "audio_sound_loop", "id", "state">(),
    BindAudio<audio_sound_get_loop, "audio_sound_get_loop", "id">(),
    BindAudio<SetLoopPoint<&QxalApi::AudioSetLoopStart>, "audio_sound_loop_start", "id", "time">(),
    BindAudio<GetLoopPoint<&QxalApi::AudioGetLoopStart>, "audio_sound_get_loop_start", "id">(),
    BindAudio<SetLoopPoint<&QxalApi::AudioSetLoopEnd>, "audio_sound_loop_end", "id", "time">(),
    BindAudio<GetLoopPoint<&QxalApi::AudioGetLoopEnd>, "audio_sound_get_loop_end", "id">(),
    BindAudio<audio_group_load, "audio_group_load", "group">(),
    BindAudio<audio_group_unload, "audio_group_unload", "group">(),
    BindAudio<audio_group_is_loaded, "audio_group_is_loaded", "group">(),
    BindAudio<audio_group_load_progress, "audio_group_load_progress", "group">(),
    BindAudio<audio_group_name, "audio_group_name", "group">(),
    BindAudio<audio_group_stop_all, "audio_group_stop_all", "group">(),
    BindAudio<audio_group_set_gain, "audio_group_set_gain", "[group]", "[gain]", "[time]">(),
    BindAudio<audio_group_get_gain, "audio_group_get_gain", "group">(),
    BindAudio<audio_group_get_assets, "audio_group_get_assets", "group">(),
    BindAudio<audio_sound_get_audio_group, "audio_sound_get_audio_group", "id">(),
    BindAudio<R::audio_create_buffer_sound, "audio_create_buffer_sound", "buffer", "format", "rate", "offset", "length", "channels">(),
    BindAudio<R::audio_free_buffer_sound, "audio_free_buffer_sound", "id">(),
    BindAudio<R::audio_create_play_queue, "audio_create_play_queue", "queueFormat", "queueRate", "queueChannels">(),
    BindAudio<R::audio_free_play_queue, "audio_free_play_queue", "queue">(),
    BindAudio<R::audio_queue_sound, "audio_queue_sound", "queue", "buffer", "bufferOffset", "bufferLength">(),
    BindAudio<R::audio_start_recording, "audio_start_recording", "device">(),
    BindAudio<R::audio_stop_recording, "audio_stop_recording", "handle">(),
    BindAudio<R::audio_get_recorder_count, "audio_get_recorder_count">(),
    BindAudio<R::audio_get_recorder_info, "audio_get_recorder_info", "device">(),
    BindAudio<audio_sound_get_listener_mask, "audio_sound_get_listener_mask", "id">(),
    BindAudio<audio_sound_set_listener_mask, "audio_sound_set_listener_mask", "id", "mask">(),
    BindAudio<R::audio_emitter_get_listener_mask, "audio_emitter_get_listener_mask", "emitter">(),
    BindAudio<R::audio_emitter_set_listener_mask, "audio_emitter_set_listener_mask", "emitter", "mask">(),
    BindAudio<R::audio_get_listener_mask, "audio_get_listener_mask">(),
    BindAudio<R::audio_set_listener_mask, "audio_set_listener_mask", "mask">(),
    BindAudio<R::audio_get_listener_info, "audio_get_listener_info", "listener">(),
    BindAudio<R::audio_get_listener_count, "audio_get_listener_count">(),
    BindAudio<R::audio_create_sync_group, "audio_create_sync_group", "looping">(),
    BindAudio<R::audio_destroy_sync_group, "audio_destroy_sync_group", "group">(),
    BindAudio<R::audio_play_in_sync_group, "audio_play_in_sync_group", "group", "sound">(),
    BindAudio<R::audio_start_sync_group, "audio_start_sync_group", "group">(),
    BindAudio<R::audio_pause_sync_group, "audio_pause_sync_group", "group">(),
    BindAudio<R::audio_resume_sync_group, "audio_resume_sync_group", "group">(),
    BindAudio<R::audio_stop_sync_group, "audio_stop_sync_group", "group">(),
    BindAudio<R::audio_sync_group_get_track_pos, "audio_sync_group_get_track_pos", "group">(),
    BindAudio<R::audio_sync_group_debug, "audio_sync_group_debug", "group">(),
    BindAudio<R::audio_sync_group_is_playing, "audio_sync_group_is_playing", "group">(),
    BindAudio<R::audio_sync_group_is_paused, "audio_sync_group_is_paused", "group">(),
    BindAudio<R::audio_create_stream, "audio_create_stream", "filename">(),
    BindAudio<R::audio_destroy_stream, "audio_destroy_stream", "id">(),
    BindAudio<R::audio_bus_create, "audio_bus_create", "...ignored">().WithLength(0),
    BindAudio<R::audio_effect_create, "audio_effect_create", "type", "params">(),
    BindAudio<R::audio_emitter_bus, "audio_emitter_bus", "emitterId", "bus">(),
    BindAudio<R::audio_emitter_get_bus, "audio_emitter_get_bus", "emitterId">(),
    BindAudio<R::audio_bus_get_emitters, "audio_bus_get_emitters", "bus">(),
    BindAudio<R::audio_bus_clear_emitters, "audio_bus_clear_emitters", "bus">(),
    BindAudio<audio_debug, "audio_debug", "enable">(),
    BindAudio<audio_throw_on_error, "audio_throw_on_error", "enable">(),
    BindAudio<ResourceRefToString, "toString">().On(GlobalNamed<"[[AudioResource]]">),
    BindAudio<ResourceRefToString, "toString">().On(GlobalNamed<"[[AudioGroupResource]]">),
};

}  // namespace

// A const at namespace scope has internal linkage by default; extern makes the family visible to
// other translation units.
extern const BuiltinFamily kAudioFamily = {"RegisterAudioBuiltins", FunctionLanguage::Script, SetUpAudioFamily,
                                           kAudioBuiltins};

}  // namespace zt

// Audio buses and effect structs, their parameter tables, and the builtins and property bodies over them.
#include "audio_script/audio_buses.h"

#include <cmath>
#include <limits>
#include <optional>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "script/binding.h"
#include "script/registry.h"
#include "hooks/hook_lists.h"
#include "audio_script/audio_bridge.h"
#include "audio_script/audio_rows.h"
#include "audio_script/sound_world.h"

namespace zt {
namespace {

using namespace AudioInterface;

// Keeps the script's bus and effect objects in step with the engine's. An effect struct stores its
// parameter values plus a list of engine handles, one for each engine effect made from it, and a
// changed parameter is clamped, stored and sent to each handle. AudioBusStruct::SetEffect makes
// and removes those handles as structs enter and leave bus slots, so one struct can serve several
// slots. An EQ struct also owns its band structs and makes and removes their engine effects
// together with its own. The accessor rows at the end route script properties to these methods,
// while SoundWorld holds the buses and prototypes.
constexpr double kMax = std::numeric_limits<double>::max();
// The values are minimum, maximum, default and an integer flag, so bypass is 0 or 1 and starts at
// 0. It is the first row of each table below, which is why index 0 means bypass for buses and for
// all effect kinds.
constexpr AudioParamDescriptor kBypass = {"bypass", 0, 1, 0, 1};

constexpr AudioParamDescriptor kBusParams[] = {kBypass, {"gain", 0, kMax, 1.0, 0}};
// A row's position is the parameter index, used both in the engine calls and in the Param rows
// further down: factor is index 2 here and Param<0, 2, "factor"> there. Inserting a row in the
// middle shifts both.
constexpr AudioParamDescriptor kBitcrusher[] = {
    kBypass, {"gain", 0, kMax, 1.0, 0}, {"factor", 1, 100, 20, 1}, {"resolution", 2, 16, 8, 1}, {"mix", 0, 1, 0.8, 0}};
constexpr AudioParamDescriptor kDelay[] = {
    kBypass, {"time", 0, 5, 0.2, 0}, {"feedback", 0, 1, 0.5, 0}, {"mix", 0, 1, 0.35, 0}};
constexpr AudioParamDescriptor kGain[] = {kBypass, {"gain", 0, kMax, 0.5, 0}};
// For a cutoff the limits applied are those of StoreLiveFrequency, not these. The 21600 equals
// 0.45 * 48000, the bound it reaches at its fallback rate.
constexpr AudioParamDescriptor kHPF2[] = {kBypass, {"cutoff", 10, 21600, 1500, 0}, {"q", 1, 100, 1.5, 0}};
constexpr AudioParamDescriptor kLPF2[] = {kBypass, {"cutoff", 10, 21600, 500, 0}, {"q", 1, 100, 1.5, 0}};
constexpr AudioParamDescriptor kReverb1[] = {
    kBypass, {"size", 0, 1, 0.7, 0}, {"damp", 0, 1, 0.1, 0}, {"mix", 0, 1, 0.35, 0}};
constexpr AudioParamDescriptor kTremolo[] = {kBypass,
                                             {"rate", 0, 20, 5, 0},
                                             {"intensity", 0, 1, 1, 0},
                                             {"offset", 0, 1, 0, 0},
                                             {"shape", 0, 4, 0, 1}};
// The gain's minimum is just above 0, so its value in decibels stays finite: 0.000001 is -120 dB
// and the default of 0.01 is -40 dB.
constexpr AudioParamDescriptor kPeakEQ[] = {
    kBypass, {"freq", 10, 21600, 1500, 0}, {"q", 1, 100, 1, 0}, {"gain", 0.000001, kMax, 0.01, 0}};
constexpr AudioParamDescriptor kHiShelf[] = {
    kBypass, {"freq", 10, 21600, 5000, 0}, {"q", 1, 100, 1, 0}, {"gain", 0.000001, kMax, 0.01, 0}};
constexpr AudioParamDescriptor kLoShelf[] = {
    kBypass, {"freq", 10, 21600, 500, 0}, {"q", 1, 100, 1, 0}, {"gain", 0.000001, kMax, 0.01, 0}};
// The EQ has only bypass for itself; its frequencies and gains live in the band structs that
// BuildBands makes.
constexpr AudioParamDescriptor kEQ[] = {kBypass};
constexpr AudioParamDescriptor kCompressor[] = {kBypass,
                                                {"ingain", 0, kMax, 1, 0},
                                                {"threshold", 0.001, 1, 0.125, 0},
                                                {"ratio", 1, kMax, 4, 0},
                                                {"attack", 0.001, 0.1, 0.05, 0},
                                                {"release", 0.01, 1, 0.25, 0},
                                                {"outgain", 0, kMax, 1, 0}};

// The position is the effect kind. It has to agree with kPrototypeNames, the kind constants below,
// NewOfKind and the Param rows; otherwise a struct is paired with another kind's limits or
// prototype.
constexpr std::span<const AudioParamDescriptor> kTables[kAudioEffectKinds] = {
    kBitcrusher, kDelay, kGain, kHPF2, kLPF2, kReverb1, kTremolo, kPeakEQ, kHiShelf, kLoShelf, kEQ, kCompressor};
constexpr const char* kPrototypeNames[kAudioEffectKinds] = {
    "[[BitcrusherEffectStruct]]", "[[DelayEffectStruct]]",   "[[GainEffectStruct]]",    "[[HPF2EffectStruct]]",
    "[[LPF2EffectStruct]]",       "[[Reverb1EffectStruct]]", "[[TremoloEffectStruct]]", "[[PeakEQEffectStruct]]",
    "[[HiShelfEffectStruct]]",    "[[LoShelfEffectStruct]]", "[[EQEffectStruct]]",      "[[CompressorEffectStruct]]"};

constexpr int32_t kHPF2Kind = 3, kLPF2Kind = 4, kPeakEQKind = 7, kHiShelfKind = 8, kLoShelfKind = 9;

// HPF2, LPF2, PeakEQ, HiShelf and LoShelf bound their frequency (index 1) by the output rate.
bool HasLiveFrequency(int32_t kind) {
  // For these five kinds index 1 is the cutoff or freq row. In other kinds it is something else,
  // such as the delay's time, and keeps its table limits.
  return kind == kHPF2Kind || kind == kLPF2Kind || kind == kPeakEQKind || kind == kHiShelfKind || kind == kLoShelfKind;
}

// The band layout of the EQ: kind, and the frequency it gets when its own parameter object is missing.
struct BandLayout {
  const char* key;
  int32_t kind;
  double frequency;
};
// The position is the band slot, shared by bands_, the sub-effect index sent to the engine and the
// Band rows. The 0 of hicut is not used as a frequency, since BuildBands takes an LPF2 band's
// cutoff from its table.
constexpr BandLayout kBands[kEQBands] = {{"locut", kHPF2Kind, 10},         {"loshelf", kLoShelfKind, 200},
                                         {"eq1", kPeakEQKind, 500},    {"eq2", kPeakEQKind, 1000},
                                         {"eq3", kPeakEQKind, 2000},   {"eq4", kPeakEQKind, 3000},
                                         {"hishelf", kHiShelfKind, 5000}, {"hicut", kLPF2Kind, 0}};

bool Ready() { return IsInitialised(); }

double DecibelsToLinear(double decibels) {
  // The local formula supplies a usable gain when audio is down; with audio up the engine's own
  // conversion is asked for. By the formula 12 dB is about 3.98 and -24 dB about 0.063.
  double gain = std::pow(10.0, decibels / 20.0);
  if (Ready()) CheckResult(Api().DecibelsToLinear(decibels, &gain));
  return gain;
}

// Turns a run-time number into one of the struct types, which carry their kind as a template
// argument. The exact type matters, because the property accessors cast to EffectStructOf<Kind>.
// Kind 10 has a class of its own for its bands, and an unknown kind gives null, which
// audio_effect_create reports as -1.
AudioEffectStruct* NewOfKind(int32_t kind) {
  switch (kind) {
    case 0: return new EffectStructOf<0>();
    case 1: return new EffectStructOf<1>();
    case 2: return new EffectStructOf<2>();
    case 3: return new EffectStructOf<3>();
    case 4: return new EffectStructOf<4>();
    case 5: return new EffectStructOf<5>();
    case 6: return new EffectStructOf<6>();
    case 7: return new EffectStructOf<7>();
    case 8: return new EffectStructOf<8>();
    case 9: return new EffectStructOf<9>();
    case 10: return new EQEffectStruct();
    case 11: return new EffectStructOf<11>();
    default: return nullptr;
  }
}

}  // namespace

std::span<const AudioParamDescriptor> EffectParamDescriptors(int32_t kind) {
  // An unknown kind gets an empty span instead of a read past the table.
  return kind >= 0 && kind < kAudioEffectKinds ? kTables[kind] : std::span<const AudioParamDescriptor>();
}
std::span<const AudioParamDescriptor> BusParamDescriptors() { return kBusParams; }
// Unlike EffectParamDescriptors this tests nothing, so the caller must pass a kind from 0 to
// kAudioEffectKinds - 1.
const char* EffectPrototypeName(int32_t kind) { return kPrototypeNames[kind]; }

// ---- Effect structs

AudioEffectStruct::AudioEffectStruct(int32_t kind) : kind_(kind), params_(EffectParamDescriptors(kind).size()) {
  // params_ has been given one entry per table row, and SetParam uses its size as the index limit.
  // This counter follows the number of live structs and is lowered in the destructor.
  ++GetSoundWorld().effect_structs;
}

AudioEffectStruct::~AudioEffectStruct() {
  --GetSoundWorld().effect_structs;
  if (Ready()) {
    for (const int32_t handle : handles_) Api().EffectFree(handle);
  }
}

// Builds a struct by sending each parameter through SetParam, so initial values obey the same
// limits as later assignments. A delay made with a time of 9 stores 5, with 0.5 for feedback and
// 0.35 for mix. No engine effect exists yet; those are made when the struct is placed on a bus.
AudioEffectStruct* AudioEffectStruct::Create(int32_t kind, QXObjectBase* params) {
  AudioEffectStruct* effect = NewOfKind(kind);
  if (effect == nullptr) return nullptr;
  // A conversion failure below leaves the struct unreferenced, so the frame's pass deletes it.
  const std::span<const AudioParamDescriptor> table = effect->GetParamDescriptors();
  for (size_t i = 0; i < table.size(); ++i) {
    double value = table[i].default_value;
    const KeyId key = InternName(table[i].name);
    // HasProperty separates a missing key, which takes the default, from a key that is present but
    // undefined, which goes to ValueToReal.
    if (params != nullptr && params->HasProperty(key)) value = ValueToReal(params->Get(key));
    effect->SetParam(static_cast<int32_t>(i), value);
  }
  // The kind test makes the static_cast valid, because NewOfKind builds an EQEffectStruct for this
  // kind. BuildBands calls Create again for each band, and since no band is itself an EQ the
  // recursion stops there.
  if (kind == kEffectEQ) static_cast<EQEffectStruct*>(effect)->BuildBands(params);
  return effect;
}

void AudioEffectStruct::StoreGeneric(int32_t index, double value) {
  const AudioParamDescriptor& d = GetParamDescriptors()[static_cast<size_t>(index)];
  // NaN is caught first and becomes the minimum. Without that test it would end up as the maximum,
  // because std::min returns its first argument when the comparison with NaN is false.
  double x = std::isnan(value) ? d.minimum : std::max(d.minimum, std::min(d.maximum, value));
  // Rounding down after the clamp cannot leave the range, since the integer rows have whole-number
  // limits: a resolution of 8.9 becomes 8, and 40 becomes 16.
  if (d.integer) x = std::floor(x);
  params_[static_cast<size_t>(index)] = x;
  // The struct may have several engine effects at once, and each needs the new value or the
  // placements would sound different. Without any handles the stored value is enough, because
  // CreateEngineEffect sends params_ later.
  for (const int32_t handle : handles_) Api().EffectSetParameter(handle, index, x);
}

void AudioEffectStruct::StoreLiveFrequency(double value) {
  int32_t rate = 48000;
  // The rate is set back to 48000 on failure, so whatever a failing call may have written does not
  // enter the bound.
  if (Ready() && CheckResult(Api().GetOutputSampleRate(&rate)) != kQXALOk) rate = 48000;
  // The upper bound stays below half the output rate, the highest frequency that rate can carry.
  // At 44100 it is 19845, so a request for 21600 is stored as 19845; NaN becomes 10. The rate is
  // read on each store, so a value is limited by the rate in force at that moment.
  const double x = std::isnan(value) ? 10.0 : std::max(10.0, std::min(0.45 * rate, value));
  params_[1] = x;
  for (const int32_t handle : handles_) Api().EffectSetParameter(handle, 1, x);
}

void AudioEffectStruct::SetParam(int32_t index, double value) {
  // An index outside the table is ignored without an error. The size test also covers the fixed
  // params_[1] in StoreLiveFrequency.
  if (index < 0 || static_cast<size_t>(index) >= params_.size()) return;
  if (index == 1 && HasLiveFrequency(kind_)) {
    StoreLiveFrequency(value);
  } else {
    StoreGeneric(index, value);
  }
}

// Makes a new engine effect from the stored values on each call instead of reusing one, so each
// placement gets its own handle. The answer is -1 when audio is down or the engine refuses.
int32_t AudioEffectStruct::CreateEngineEffect() {
  if (!Ready()) return -1;
  int32_t handle = -1;
  if (CheckResult(Api().EffectCreate(kind_, params_.data(), static_cast<int32_t>(params_.size()), &handle)) !=
      kQXALOk) {
    return -1;
  }
  // Recorded only after success, so handles_ never contains -1 and the parameter loops can use
  // each entry as it is.
  handles_.push_back(handle);
  return handle;
}

// Frees a handle only if this struct made it; any other number is ignored. With audio down the
// handle is forgotten without an engine call.
void AudioEffectStruct::RemoveEngineEffect(int32_t handle) {
  for (auto it = handles_.begin(); it != handles_.end(); ++it) {
    if (*it != handle) continue;
    if (Ready()) Api().EffectFree(handle);
    handles_.erase(it);
    // The loop has to end here, because erase has invalidated the iterator.
    return;
  }
}

// The object itself is plain. Its properties come from the accessors on the kind's prototype,
// which SetUpAudioStructs stores in SoundWorld; until that has run the entry is null and no
// prototype is set here.
QXObjectBase* AudioEffectStruct::CreateScriptObject() {
  QXObjectBase* object = NewQXObjectBase(&OrdinaryObjectMethods);
  if (QXObjectBase* prototype = GetSoundWorld().effect_prototypes[static_cast<size_t>(kind_)]) {
    object->SetPrototype(prototype);
  }
  return object;
}

EQEffectStruct::EQEffectStruct() : TaggedInherit<EQEffectStruct, AudioEffectStruct>(kEffectEQ) {}

EQEffectStruct::~EQEffectStruct() {
  for (AudioEffectStruct*& band : bands_) {
    // Gives back the reference BuildBands took. A band can be null when creation stopped at a
    // failed conversion before all the bands were made.
    if (band) band->Release();
    band = nullptr;
  }
}

// Works in two passes: the first makes each band, from its own parameter object if there is one,
// and the second lays out only the bands that had none. A script can therefore set eq1 alone and
// still get sensible values in the rest.
void EQEffectStruct::BuildBands(QXObjectBase* params) {
  std::array<bool, kEQBands> own{};
  for (int32_t i = 0; i < kEQBands; ++i) {
    QXObjectBase* band_params = nullptr;
    if (params != nullptr) band_params = ValueAsObject(params->GetOwnValue(InternName(kBands[i].key)));
    own[static_cast<size_t>(i)] = band_params != nullptr;
    AudioEffectStruct* band = Create(kBands[i].kind, band_params);
    // The EQ takes its reference at once, so the band does not stay unreferenced, and therefore
    // open to deletion, while the next ones are made.
    band->AddRef();
    bands_[static_cast<size_t>(i)] = band;
  }
  // Bands without their own object: the EQ's layout. With no parameter object at all the shelves and the
  // first peak are set to a +12 / -24 / +18 dB curve; otherwise every band is flat.
  const bool curve = params == nullptr;
  for (int32_t i = 0; i < kEQBands; ++i) {
    if (own[static_cast<size_t>(i)]) continue;
    AudioEffectStruct* band = bands_[static_cast<size_t>(i)];
    const BandLayout& layout = kBands[i];
    if (layout.kind == kHPF2Kind || layout.kind == kLPF2Kind) {
      // The high cut asks for its table maximum of 21600, which SetParam still lowers to 0.45 of
      // the output rate. With the low cut at 10, the two filters leave nearly the whole range
      // untouched.
      const double cutoff = layout.kind == kLPF2Kind ? band->GetParamDescriptors()[1].maximum : layout.frequency;
      band->SetParam(1, cutoff);
      band->SetParam(2, 1.0);
      // These kinds have no gain row. Falling through would also store the layout frequency, which
      // for hicut is 0 and would be clamped to a cutoff of 10.
      continue;
    }
    band->SetParam(1, layout.frequency);
    double decibels = 0.0;
    // Slots 1, 2 and 6 are loshelf, eq1 and hishelf, whose gains come to about 3.98, 0.063 and
    // 7.94. At 0 dB the others get a gain of 1, which replaces the table default of 0.01.
    if (curve && i == 1) decibels = 12.0;
    if (curve && i == 2) decibels = -24.0;
    if (curve && i == 6) decibels = 18.0;
    band->SetParam(3, DecibelsToLinear(decibels));
  }
}

int32_t EQEffectStruct::CreateEngineEffect() {
  const int32_t handle = AudioEffectStruct::CreateEngineEffect();
  // Without an engine effect for the EQ itself there is nothing to attach bands to, so none are
  // made.
  if (handle == -1) return -1;
  std::array<int32_t, kEQBands> made{};
  for (int32_t i = 0; i < kEQBands; ++i) {
    // A band the engine cannot make leaves -1 in its slot. The EQ is kept all the same, and
    // RemoveEngineEffect skips that slot later.
    made[static_cast<size_t>(i)] = bands_[static_cast<size_t>(i)]->CreateEngineEffect();
    Api().EffectSetSubEffect(handle, i, made[static_cast<size_t>(i)]);
  }
  // Ties this EQ handle to the band handles made with it, so that removing one placement leaves
  // the bands of the others alone.
  band_handles_.emplace_back(handle, made);
  return handle;
}

void EQEffectStruct::RemoveEngineEffect(int32_t handle) {
  AudioEffectStruct::RemoveEngineEffect(handle);
  for (auto it = band_handles_.begin(); it != band_handles_.end(); ++it) {
    if (it->first != handle) continue;
    for (int32_t i = 0; i < kEQBands; ++i) {
      const int32_t band_handle = it->second[static_cast<size_t>(i)];
      // Goes through the band struct so that the handle also leaves the band's own list; otherwise
      // a later change of the band's parameters would be sent to a freed effect.
      if (band_handle != -1) bands_[static_cast<size_t>(i)]->RemoveEngineEffect(band_handle);
    }
    band_handles_.erase(it);
    return;
  }
}

// ---- Buses

AudioBusStruct::AudioBusStruct(int32_t handle) : handle_(handle) {}

AudioBusStruct::~AudioBusStruct() {
  // Handle 0 is the main bus, which CreateMainBus sets up without asking the engine for one, so it
  // is not given back either.
  if (Ready() && handle_ != 0) CheckResult(Api().BusFree(handle_));
  auto& buses = GetSoundWorld().buses;
  // The entry is erased only if it still names this bus. Create may already have put a newer bus
  // under the same handle, and erasing by handle alone would drop that one.
  if (const auto found = buses.find(static_cast<uint32_t>(handle_)); found != buses.end() && found->second == this) {
    buses.erase(found);
  }
  // The engine effects went with the engine bus; only the struct references are dropped.
  for (int32_t slot = kBusEffectSlots - 1; slot >= 0; --slot) {
    AudioEffectStruct*& effect = effects_[static_cast<size_t>(slot)];
    if (effect) effect->Release();
    effect = nullptr;
  }
}

AudioBusStruct* AudioBusStruct::Create() {
  if (!Ready()) return nullptr;
  int32_t handle = -1;
  if (CheckResult(Api().BusCreate(&handle)) != kQXALOk) return nullptr;
  auto* bus = new AudioBusStruct(handle);
  // This reference belongs to the bus map in SoundWorld, and ReleaseAllBuses gives it back.
  bus->AddRef();
  AudioBusStruct*& entry = GetSoundWorld().buses[static_cast<uint32_t>(handle)];
  AudioBusStruct* previous = entry;
  // The new bus is in the map before the old one is released, so the old bus's destructor finds an
  // entry that is not its own and leaves it.
  entry = bus;
  if (previous) previous->Release();
  return bus;
}

// The main bus is kept outside the map and is therefore tried first. The pointer comes back
// without an added reference.
AudioBusStruct* AudioBusStruct::FindByHandle(int32_t handle) {
  SoundWorld& world = GetSoundWorld();
  if (world.main_bus && world.main_bus->handle() == handle) return world.main_bus;
  const auto found = world.buses.find(static_cast<uint32_t>(handle));
  return found == world.buses.end() ? nullptr : found->second;
}

// Replaces a slot's occupant in a fixed order: detach the old engine effect, swap the struct
// references, make an engine effect for the new struct, then place it. A null effect stops after
// the swap and leaves the slot empty.
void AudioBusStruct::SetEffect(int32_t slot, AudioEffectStruct* effect) {
  // The cast makes one comparison enough: a slot of -1 becomes 4294967295 and is rejected like any
  // other that is too large.
  if (static_cast<uint32_t>(slot) >= kBusEffectSlots) return;
  AudioEffectStruct*& occupant = effects_[static_cast<size_t>(slot)];
  if (Ready()) {
    int32_t old = -1;
    // The engine is asked for the handle because the occupant may have several, and only the one
    // in this slot has to go. The bus lets go of it before the struct frees it.
    CheckResult(Api().BusGetEffect(handle_, slot, &old));
    if (old != -1) {
      CheckResult(Api().BusClearEffect(handle_, slot));
      if (occupant) occupant->RemoveEngineEffect(old);
    }
  }
  // Taken before the old reference is dropped, since both can be the same struct: assigning an
  // effect to the slot it already holds could otherwise delete it halfway.
  if (effect) effect->AddRef();
  AudioEffectStruct* previous = occupant;
  occupant = effect;
  if (previous) previous->Release();
  if (effect == nullptr) return;
  // This also returns -1 while audio is down, so an effect assigned then does not stay in the
  // slot.
  const int32_t engine_effect = effect->CreateEngineEffect();
  if (engine_effect == -1) {
    // Neither slot keeps a placement the engine could not make.
    occupant = nullptr;
    effect->Release();
    return;
  }
  Api().BusSetEffect(handle_, slot, engine_effect);
}

AudioEffectStruct* AudioBusStruct::GetEffect(int32_t slot) const {
  return static_cast<uint32_t>(slot) < kBusEffectSlots ? effects_[static_cast<size_t>(slot)] : nullptr;
}

void AudioBusStruct::SetParam(int32_t index, double value) {
  if (index < 0 || index > 1) return;
  const AudioParamDescriptor& d = kBusParams[index];
  // The same NaN rule as for effects, with the minimum written out because both bus parameters
  // start at 0.
  double x = std::isnan(value) ? 0.0 : std::max(0.0, std::min(d.maximum, value));
  if (d.integer) x = std::floor(x);
  params_[index] = x;
  if (Ready()) CheckResult(Api().BusSetParameter(handle_, index, x));
}

// Asks the engine, not params_, so with audio down it returns 0 even if another value was set
// before.
double AudioBusStruct::GetEngineParam(int32_t index) const {
  double value = 0.0;
  if (Ready()) CheckResult(Api().BusGetParameter(handle_, index, &value));
  return value;
}

QXObjectBase* AudioBusStruct::CreateScriptObject() {
  QXObjectBase* object = NewQXObjectBase(&OrdinaryObjectMethods);
  if (QXObjectBase* prototype = GetSoundWorld().bus_prototype) object->SetPrototype(prototype);
  return object;
}

namespace AudioInterface {

// The main bus gets the fixed handle 0 without an engine call. A repeated initialisation replaces
// the earlier bus, and the Contains test keeps the release hook from being added twice.
void CreateMainBus() {
  SoundWorld& world = GetSoundWorld();
  auto* bus = new AudioBusStruct(0);
  bus->AddRef();
  if (world.main_bus) world.main_bus->Release();
  world.main_bus = bus;
  HookList<>& after_loop = GetHookLists().after_loop;
  if (!after_loop.Contains(ReleaseAllBuses)) after_loop.Append(ReleaseAllBuses);
}

void ReleaseAllBuses() {
  SoundWorld& world = GetSoundWorld();
  if (AudioBusStruct* main = world.main_bus) {
    world.main_bus = nullptr;
    main->Release();
  }
  // The map is moved out before any bus is released, because each destructor looks itself up in
  // world.buses and may erase its entry, which would disturb a loop over that same map.
  auto buses = std::move(world.buses);
  world.buses.clear();
  for (auto& [handle, bus] : buses) bus->Release();
}

}  // namespace AudioInterface

// ---- Builtins and property bodies

namespace audio_rows {
namespace {

[[noreturn]] void RaiseTypeError() { RaiseScriptError(ErrorKind::TypeError, "type error"); }

// Raises a type error instead of returning null, so callers use the result without a test of their
// own.
AudioBusStruct* BusOf(QXObjectBase* object) {
  AudioBusStruct* bus = TaggedCast<AudioBusStruct>(object);
  if (bus == nullptr) RaiseTypeError();
  return bus;
}
AudioBusStruct* BusOf(This self) { return BusOf(ValueAsObject(self.value)); }

template <class T>
T* StructOf(This self) {
  T* found = TaggedCast<T>(ValueAsObject(self.value));
  if (found == nullptr) RaiseTypeError();
  return found;
}

// A null struct reads as undefined, the same value a script assigns to empty an effect slot.
ztval ObjectOf(ZTInstance* native) {
  return native ? MakeObjectValue(native->GetScriptObject()) : kUndefinedValue;
}

}  // namespace

// Undefined until CreateMainBus has run, and again after ReleaseAllBuses.
ztval audio_bus_main_get(This) {
  AudioBusStruct* main = GetSoundWorld().main_bus;
  return main ? ObjectOf(main) : kUndefinedValue;
}

ztval audio_bus_create(int32_t, const ztval*) {
  AudioBusStruct* bus = AudioBusStruct::Create();
  return bus ? ObjectOf(bus) : MakeInt32Value(-1);
}

ztval audio_effect_create(int32_t type, std::optional<QXObjectBase*> params) {
  // The answer -1 covers both audio being down and an unknown type. The type is the position in
  // kTables, so 3 makes an HPF2 effect, and without a parameter object Create uses the defaults.
  if (!Ready()) return MakeInt32Value(-1);
  AudioEffectStruct* effect = AudioEffectStruct::Create(type, params.value_or(nullptr));
  return effect ? ObjectOf(effect) : MakeInt32Value(-1);
}

void audio_emitter_bus(int32_t emitter, QXObjectBase* bus_object) {
  // The object is checked before the engine's state, so a wrong argument raises a type error even
  // while audio is down.
  AudioBusStruct* bus = BusOf(bus_object);
  if (Ready()) CheckResult(Api().EmitterSetBus(emitter, bus->handle()));
}

ztval audio_emitter_get_bus(int32_t emitter) {
  int32_t handle = -1;
  if (!Ready() || CheckResult(Api().EmitterGetBus(emitter, &handle)) != kQXALOk) return MakeInt32Value(-1);
  // Turns the engine's handle back into the struct that scripts hold. A handle no known bus has
  // gives -1, like a failed call.
  AudioBusStruct* bus = AudioBusStruct::FindByHandle(handle);
  return bus ? ObjectOf(bus) : MakeInt32Value(-1);
}

ztval audio_bus_get_emitters(QXObjectBase* bus_object) {
  AudioBusStruct* bus = BusOf(bus_object);
  std::vector<int32_t> emitters;
  int32_t count = 0;
  if (Ready() && CheckResult(Api().BusGetNumEmitters(bus->handle(), &count)) == kQXALOk && count > 0) {
    emitters.resize(static_cast<size_t>(count));
    // BusGetEmitters is given no size, so the vector must already have room for the count just
    // read. If the call fails the list is emptied, which keeps the zeros from resize from passing
    // as emitter ids.
    if (CheckResult(Api().BusGetEmitters(bus->handle(), emitters.data())) != kQXALOk) emitters.clear();
  }
  ZTLArray* array = NewZTLArray(static_cast<int64_t>(emitters.size()));
  for (size_t i = 0; i < emitters.size(); ++i) array->SetElement(i, MakeInt32Value(emitters[i]));
  return array->ToValue();
}

void audio_bus_clear_emitters(QXObjectBase* bus_object) {
  AudioBusStruct* bus = BusOf(bus_object);
  if (Ready()) CheckResult(Api().BusClearEmitters(bus->handle()));
}

// Bus properties: bypass and gain read the engine's values.
bool BusBypassGet(This self) { return BusOf(self)->GetEngineParam(0) != 0.0; }
void BusBypassSet(This self, bool v) { BusOf(self)->SetParam(0, v ? 1.0 : 0.0); }
double BusGainGet(This self) { return BusOf(self)->GetEngineParam(1); }
void BusGainSet(This self, double v) { BusOf(self)->SetParam(1, v); }

ztval BusEffectsGet(This self, int32_t index) {
  AudioBusStruct* bus = BusOf(self);
  // The smallest int32 marks access to the property as a whole, so it must be tested before the
  // range check, which would reject it. The array is built anew on each read, so writing to it
  // does not change the bus.
  if (index == std::numeric_limits<int32_t>::min()) {
    ZTLArray* array = NewZTLArray(kBusEffectSlots);
    for (int32_t i = 0; i < kBusEffectSlots; ++i) array->SetElement(i, ObjectOf(bus->GetEffect(i)));
    return array->ToValue();
  }
  if (static_cast<uint32_t>(index) >= kBusEffectSlots) {
    RaiseErrorFormat("Invalid index %d for array of size %d.", index, kBusEffectSlots);
  }
  return ObjectOf(bus->GetEffect(index));
}

void BusEffectsSet(This self, int32_t index, ztval value) {
  AudioBusStruct* bus = BusOf(self);
  if (index == std::numeric_limits<int32_t>::min()) {
    RaiseErrorFormat("Cannot overwrite Struct.AudioBus.effects - access elements by index.");
  }
  if (static_cast<uint32_t>(index) >= kBusEffectSlots) {
    RaiseErrorFormat("Invalid index %d for array of size %d.", index, kBusEffectSlots);
  }
  // These rows are bound without BindAudio, so the setter opens the scope itself to let engine
  // errors inside SetEffect follow the result policy.
  AudioBuiltinScope scope;
  if (Is(value, ValueKind::Undefined)) {
    bus->SetEffect(index, nullptr);
    return;
  }
  AudioEffectStruct* effect = TaggedCast<AudioEffectStruct>(ValueAsObject(value));
  if (effect == nullptr) {
    RaiseErrorFormat("Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
  }
  bus->SetEffect(index, effect);
}

// Effect properties.
int32_t EffectTypeGet(This self) { return StructOf<AudioEffectStruct>(self)->kind(); }
bool EffectBypassGet(This self) { return StructOf<AudioEffectStruct>(self)->GetParam(0) != 0.0; }
void EffectBypassSet(This self, bool v) { StructOf<AudioEffectStruct>(self)->SetParam(0, v ? 1.0 : 0.0); }

template <int32_t Kind, int32_t Index>
double EffectParamGet(This self) {
  // The cast names the exact kind, so a getter applied to another kind's struct raises a type
  // error instead of returning that struct's value at the same index.
  return StructOf<EffectStructOf<Kind>>(self)->GetParam(Index);
}
template <int32_t Kind, int32_t Index>
void EffectParamSet(This self, double v) {
  // Storing a cutoff or freq asks the engine for the output rate and checks the result, so the
  // scope has to be open by then.
  AudioBuiltinScope scope;
  StructOf<EffectStructOf<Kind>>(self)->SetParam(Index, v);
}
template <int32_t Slot>
ztval EQBandGet(This self) {
  // Returns the band struct itself, not a copy, so changing a property on it reaches that band in
  // each placement of the EQ.
  return ObjectOf(StructOf<EQEffectStruct>(self)->band(Slot));
}

// ---- The prototypes of buses and effect structs, with their properties as accessors

void SetUpAudioStructs() {
  SoundWorld& world = GetSoundWorld();
  const auto prototype = [](const char* name) {
    // An object already stored under the global name is reused, so rows bound to that name and the
    // entry in SoundWorld refer to the same prototype.
    if (QXObjectBase* existing = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(name)))) return existing;
    return DefinePrototypeObject(name, 0x66, "Object");
  };
  world.bus_prototype = prototype("[[AudioBusStruct]]");
  for (int32_t kind = 0; kind < kAudioEffectKinds; ++kind) {
    world.effect_prototypes[static_cast<size_t>(kind)] = prototype(kPrototypeNames[kind]);
  }
}

template <int32_t Kind, int32_t Index, FixedString Name, FixedString Prototype>
constexpr Builtin Param() {
  // Index must be the row of that parameter in the kind's table, and Prototype the entry for Kind
  // in kPrototypeNames. Nothing compares Name with the table, so a wrong index would quietly
  // expose a neighbouring parameter.
  return BindAccessor<EffectParamGet<Kind, Index>, EffectParamSet<Kind, Index>, Name>().On(GlobalNamed<Prototype>);
}
template <FixedString Prototype>
constexpr Builtin Type() {
  return BindAccessor<EffectTypeGet, nullptr, "type">().On(GlobalNamed<Prototype>);
}
template <FixedString Prototype>
constexpr Builtin Bypass() {
  return BindAccessor<EffectBypassGet, EffectBypassSet, "bypass">().On(GlobalNamed<Prototype>);
}
template <int32_t Slot, FixedString Name>
constexpr Builtin Band() {
  return BindAccessor<EQBandGet<Slot>, nullptr, Name>().On(GlobalNamed<"[[EQEffectStruct]]">);
}

// Each effect prototype gets type and bypass first, then its own properties. Param kinds go from 9
// to 11 because kind 10 is the EQ, whose properties are bands and have no setter.
constexpr Builtin kAudioStructRows[] = {
    BindAccessor<BusBypassGet, BusBypassSet, "bypass">().On(GlobalNamed<"[[AudioBusStruct]]">),
    BindAccessor<BusGainGet, BusGainSet, "gain">().On(GlobalNamed<"[[AudioBusStruct]]">),
    BindIndexedAccessor<BusEffectsGet, BusEffectsSet, "effects">().On(GlobalNamed<"[[AudioBusStruct]]">),
    Type<"[[BitcrusherEffectStruct]]">(),
    Bypass<"[[BitcrusherEffectStruct]]">(),
    Param<0, 1, "gain", "[[BitcrusherEffectStruct]]">(),
    Param<0, 2, "factor", "[[BitcrusherEffectStruct]]">(),
    Param<0, 3, "resolution", "[[BitcrusherEffectStruct]]">(),
    Param<0, 4, "mix", "[[BitcrusherEffectStruct]]">(),
    Type<"[[DelayEffectStruct]]">(),
    Bypass<"[[DelayEffectStruct]]">(),
    Param<1, 1, "time", "[[DelayEffectStruct]]">(),
    Param<1, 2, "feedback", "[[DelayEffectStruct]]">(),
    Param<1, 3, "mix", "[[DelayEffectStruct]]">(),
    Type<"[[GainEffectStruct]]">(),
    Bypass<"[[GainEffectStruct]]">(),
    Param<2, 1, "gain", "[[GainEffectStruct]]">(),
    Type<"[[HPF2EffectStruct]]">(),
    Bypass<"[[HPF2EffectStruct]]">(),
    Param<3, 1, "cutoff", "[[HPF2EffectStruct]]">(),
    Param<3, 2, "q", "[[HPF2EffectStruct]]">(),
    Type<"[[LPF2EffectStruct]]">(),
    Bypass<"[[LPF2EffectStruct]]">(),
    Param<4, 1, "cutoff", "[[LPF2EffectStruct]]">(),
    Param<4, 2, "q", "[[LPF2EffectStruct]]">(),
    Type<"[[Reverb1EffectStruct]]">(),
    Bypass<"[[Reverb1EffectStruct]]">(),
    Param<5, 1, "size", "[[Reverb1EffectStruct]]">(),
    Param<5, 2, "damp", "[[Reverb1EffectStruct]]">(),
    Param<5, 3, "mix", "[[Reverb1EffectStruct]]">(),
    Type<"[[TremoloEffectStruct]]">(),
    Bypass<"[[TremoloEffectStruct]]">(),
    Param<6, 1, "rate", "[[TremoloEffectStruct]]">(),
    Param<6, 2, "intensity", "[[TremoloEffectStruct]]">(),
    Param<6, 3, "offset", "[[TremoloEffectStruct]]">(),
    Param<6, 4, "shape", "[[TremoloEffectStruct]]">(),
    Type<"[[PeakEQEffectStruct]]">(),
    Bypass<"[[PeakEQEffectStruct]]">(),
    Param<7, 1, "freq", "[[PeakEQEffectStruct]]">(),
    Param<7, 2, "q", "[[PeakEQEffectStruct]]">(),
    Param<7, 3, "gain", "[[PeakEQEffectStruct]]">(),
    Type<"[[HiShelfEffectStruct]]">(),
    Bypass<"[[HiShelfEffectStruct]]">(),
    Param<8, 1, "freq", "[[HiShelfEffectStruct]]">(),
    Param<8, 2, "q", "[[HiShelfEffectStruct]]">(),
    Param<8, 3, "gain", "[[HiShelfEffectStruct]]">(),
    Type<"[[LoShelfEffectStruct]]">(),
    Bypass<"[[LoShelfEffectStruct]]">(),
    Param<9, 1, "freq", "[[LoShelfEffectStruct]]">(),
    Param<9, 2, "q", "[[LoShelfEffectStruct]]">(),
    Param<9, 3, "gain", "[[LoShelfEffectStruct]]">(),
    Type<"[[EQEffectStruct]]">(),
    Bypass<"[[EQEffectStruct]]">(),
    Band<0, "locut">(),
    Band<1, "loshelf">(),
    Band<2, "eq1">(),
    Band<3, "eq2">(),
    Band<4, "eq3">(),
    Band<5, "eq4">(),
    Band<6, "hishelf">(),
    Band<7, "hicut">(),
    Type<"[[CompressorEffectStruct]]">(),
    Bypass<"[[CompressorEffectStruct]]">(),
    Param<11, 1, "ingain", "[[CompressorEffectStruct]]">(),
    Param<11, 2, "threshold", "[[CompressorEffectStruct]]">(),
    Param<11, 3, "ratio", "[[CompressorEffectStruct]]">(),
    Param<11, 4, "attack", "[[CompressorEffectStruct]]">(),
    Param<11, 5, "release", "[[CompressorEffectStruct]]">(),
    Param<11, 6, "outgain", "[[CompressorEffectStruct]]">(),
};

}  // namespace audio_rows

// Kept apart from kAudioFamily because its setup makes the bus and effect prototypes that these
// rows attach to.
extern const BuiltinFamily kAudioStructFamily = {"RegisterAudioBuiltins", FunctionLanguage::Script,
                                                 audio_rows::SetUpAudioStructs, audio_rows::kAudioStructRows};

}  // namespace zt

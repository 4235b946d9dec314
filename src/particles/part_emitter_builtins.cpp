// The part_emitter_ builtins: making, configuring, bursting and destroying the emitters of a system. Each
// checks the system, then the emitter (found and alive), then that the emitter is the system's, then the
// type where one is given.
#include <string>

#include "core/script_errors.h"
#include "core/script_object.h"
#include "particles/particle_handles.h"
#include "script/binding.h"

namespace zt {

namespace {

// Each builtin turns its script handles into pointers through the System, Emitter and Type
// helpers, then passes the work to the system or the emitter. The helpers take the builtin's name
// as a template argument, so an error names the function the script called. Callers use the
// returned pointers without a null test, so the helpers rely on RaiseError not returning. The
// table at the end binds the functions to their script names and argument names.
template <FixedString Builtin>
RParticleSystem* System(ztval psys) {
  RParticleSystem* system = SystemFromHandle(psys);
  if (system == nullptr) RaiseError(std::string(Builtin.text) + ": argument psys must be a particle system");
  return system;
}

// The system's live emitter the handle designates.
template <FixedString Builtin>
SEmitter* Emitter(RParticleSystem* system, ztval pemit) {
  SEmitter* emitter = EmitterFromHandle(system, pemit);
  if (emitter == nullptr) RaiseError(std::string(Builtin.text) + ": argument pemit must be a particle emitter");
  // A live emitter is not enough: an emitter object of system A passed with a psys naming system B
  // gets past the null test and is stopped here.
  if (!system->HasEmitter(emitter)) {
    RaiseError(std::string(Builtin.text) + ": emitter must belong to given particle system");
  }
  return emitter;
}

// For builtins that need only the emitter. Those that also call the system use the overload above
// with the pointer they already hold, which saves a second lookup.
template <FixedString Builtin>
SEmitter* Emitter(ztval psys, ztval pemit) {
  return Emitter<Builtin>(System<Builtin>(psys), pemit);
}

template <FixedString Builtin>
SParticleType* Type(ztval ptype) {
  SParticleType* type = TypeFromHandle(ptype);
  if (type == nullptr) RaiseError(std::string(Builtin.text) + ": argument ptype must be a particle type");
  return type;
}

}  // namespace

// A bad psys still raises, but a bad emitter is the question being asked, so this bypasses the
// Emitter helper and answers false.
bool part_emitter_exists(ztval psys, ztval pemit) {
  RParticleSystem* system = System<"part_emitter_exists">(psys);
  // A number is looked up inside this system, so a hit already belongs to it. An object carries no
  // such tie, which is why only the object path asks HasEmitter.
  if (!Is(pemit, ValueKind::Object)) {
    const SEmitter* emitter = system->GetEmitter(ValueToInt32(pemit));
    return emitter != nullptr && emitter->alive();
  }
  const SEmitter* emitter = TaggedCast<SEmitter>(ValueAsObject(pemit));
  return emitter != nullptr && emitter->alive() && system->HasEmitter(emitter);
}

// The script receives the emitter's object, not a number; part_emitter_exists takes either form.
ztval part_emitter_create(ztval psys) {
  return MakeObjectValue(System<"part_emitter_create">(psys)->AddEmitter()->GetScriptObject());
}

void part_emitter_clear(ztval psys, ztval pemit) { Emitter<"part_emitter_clear">(psys, pemit)->Reset(); }

void part_emitter_region(ztval psys, ztval pemit, double xmin, double xmax, double ymin, double ymax, int32_t shape,
                         int32_t distribution) {
  // The bounds go as two pairs, x first and then y, not as two corner points. Narrowing to float
  // loses precision in large values: 16777217 becomes 16777216.
  Emitter<"part_emitter_region">(psys, pemit)
      ->SetRegion(static_cast<float>(xmin), static_cast<float>(xmax), static_cast<float>(ymin),
                  static_cast<float>(ymax), shape, distribution);
}

void part_emitter_burst(ztval psys, ztval pemit, ztval ptype, int32_t number) {
  RParticleSystem* system = System<"part_emitter_burst">(psys);
  SEmitter* emitter = Emitter<"part_emitter_burst">(system, pemit);
  // The system does the burst, so it is kept in a local, and the type travels as its id, not as a
  // pointer.
  system->BurstEmitter(emitter, Type<"part_emitter_burst">(ptype)->id, number);
}

void part_emitter_stream(ztval psys, ztval pemit, ztval ptype, int32_t number) {
  // Resolving the emitter in its own statement reports a bad emitter before a bad ptype.
  SEmitter* emitter = Emitter<"part_emitter_stream">(psys, pemit);
  emitter->SetStream(Type<"part_emitter_stream">(ptype)->id, number);
}

void part_emitter_destroy(ztval psys, ztval pemit) {
  RParticleSystem* system = System<"part_emitter_destroy">(psys);
  // Destruction goes through the system, not the emitter, so the system pointer is needed here as
  // well.
  system->DestroyEmitter(Emitter<"part_emitter_destroy">(system, pemit));
}

void part_emitter_destroy_all(ztval psys) { System<"part_emitter_destroy_all">(psys)->DestroyAllEmitters(); }

void part_emitter_delay(ztval psys, ztval pemit, double delay_min, double delay_max, int32_t delay_unit) {
  Emitter<"part_emitter_delay">(psys, pemit)
      ->SetDelay(static_cast<float>(delay_min), static_cast<float>(delay_max), delay_unit);
}

void part_emitter_interval(ztval psys, ztval pemit, double interval_min, double interval_max,
                           int32_t interval_unit) {
  Emitter<"part_emitter_interval">(psys, pemit)
      ->SetInterval(static_cast<float>(interval_min), static_cast<float>(interval_max), interval_unit);
}

void part_emitter_enable(ztval psys, ztval pemit, bool enable) {
  Emitter<"part_emitter_enable">(psys, pemit)->SetEnabled(enable);
}

void part_emitter_relative(ztval psys, ztval pemit, bool relative) {
  Emitter<"part_emitter_relative">(psys, pemit)->SetRelative(relative);
}

namespace {

// The strings after the script name label the arguments in the order of the C++ parameters, so
// reordering a signature means reordering its entry too.
constexpr Builtin kParticleEmitterBuiltins[] = {
    Bind<part_emitter_exists, "part_emitter_exists", "psys", "pemit">(),
    Bind<part_emitter_create, "part_emitter_create", "psys">(),
    Bind<part_emitter_clear, "part_emitter_clear", "psys", "pemit">(),
    Bind<part_emitter_region, "part_emitter_region", "psys", "pemit", "xmin", "xmax", "ymin", "ymax", "shape",
         "distribution">(),
    Bind<part_emitter_burst, "part_emitter_burst", "psys", "pemit", "ptype", "number">(),
    Bind<part_emitter_stream, "part_emitter_stream", "psys", "pemit", "ptype", "number">(),
    Bind<part_emitter_destroy, "part_emitter_destroy", "psys", "pemit">(),
    Bind<part_emitter_destroy_all, "part_emitter_destroy_all", "psys">(),
    Bind<part_emitter_delay, "part_emitter_delay", "psys", "pemit", "delay_min", "delay_max", "delay_unit">(),
    Bind<part_emitter_enable, "part_emitter_enable", "psys", "pemit", "enable">(),
    Bind<part_emitter_interval, "part_emitter_interval", "psys", "pemit", "interval_min", "interval_max",
         "interval_unit">(),
    Bind<part_emitter_relative, "part_emitter_relative", "psys", "pemit", "relative">(),
};

}  // namespace

// A const at namespace scope has internal linkage by default; extern lets other source files refer
// to this family.
extern const BuiltinFamily kParticleEmitterBuiltinsFamily = {"particle emitters", FunctionLanguage::Script, nullptr,
                                                             kParticleEmitterBuiltins};

}  // namespace zt

// The part_system_ and part_particles_ builtins: making, placing, configuring, stepping and clearing
// running systems, and creating particles in them.
#include <optional>

#include "core/log.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "particles/error_texts.h"
#include "particles/particle_draw.h"
#include "particles/particle_assets.h"
#include "particles/particle_element.h"
#include "particles/particle_handles.h"
#include "particles/particle_info.h"
#include "particles/particles.h"
#include "rooms/rooms.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

// Builtins that act on an existing system resolve psys through RequireSystem, which raises the
// caller's own message when the handle finds nothing, and then hand the work to the system or to a
// drawing or asset routine. The creating builtins go the other way: they make a system, empty or
// from an asset, and SystemValue wraps it as an object for the script. A layer that cannot be
// found raises no error; the call returns a null object or leaves the system alone. Results of
// RequireSystem are used without a null test, so it relies on RaiseError not returning.
RParticleSystem* RequireSystem(ztval psys, const char* message) {
  RParticleSystem* system = SystemFromHandle(psys);
  if (system == nullptr) RaiseError(message);
  return system;
}

// A null system becomes a null object value, so a creating call that yields no system still
// returns something the script can test.
ztval SystemValue(RParticleSystem* system) {
  return MakeObjectValue(system != nullptr ? system->GetScriptObject() : nullptr);
}

// The asset argument of the creating builtins names an asset of the table, or the call raises.
void RequireAsset(const std::optional<PsysAssetArg>& asset) {
  // An omitted asset passes: the left side of && tests for presence before asset->index is read.
  if (asset && GetParticleSystemAsset(asset->index) == nullptr) RaiseError(kAssetNotFound);
}

}  // namespace

// Answers false where the other builtins taking psys would raise, so a script can test a handle
// before using it.
bool part_system_exists(ztval psys) { return SystemFromHandle(psys) != nullptr; }

ztval part_system_create(std::optional<PsysAssetArg> psys_asset) {
  RequireAsset(psys_asset);
  // The -1 and true stand where part_system_create_layer passes the layer id and the persistent
  // flag. Both branches here use the same pair, so giving an asset changes the contents of the
  // system but not these two settings.
  if (psys_asset) return SystemValue(InstantiateParticleSystemAsset(psys_asset->index, -1, true, nullptr));
  return SystemValue(CreateParticleSystem(-1, true));
}

ztval part_system_create_layer(ztval layer, bool persistent, std::optional<PsysAssetArg> psys_asset) {
  ParticleTargetLayer found;
  // The layer is looked up before the asset is checked, so an unknown layer returns a null object
  // even when the asset is bad too; the asset error is raised only once a layer was found.
  if (!FindParticleTargetLayer(layer, &found)) return MakeObjectValue(nullptr);
  RequireAsset(psys_asset);
  // From here on the id from the lookup is used, not the script's layer value, which is still an
  // unconverted ztval.
  if (psys_asset) return SystemValue(InstantiateParticleSystemAsset(psys_asset->index, found.id, persistent, nullptr));
  return SystemValue(CreateParticleSystem(found.id, persistent));
}

ztval part_system_get_info(ztval psys) {
  return GetParticleSystemInfo(RequireSystem(psys, "part_system_get_info: argument psys must be a particle system"));
}

int32_t part_system_get_layer(ztval psys) {
  return RequireSystem(psys, "part_system_get_layer: argument psys must be a particle system")->GetLayer();
}

void part_system_layer(ztval psys, ztval layer) {
  RParticleSystem* system = RequireSystem(psys, "part_system_layer: argument bust be a particle system");
  ParticleTargetLayer found;
  // A missing layer leaves the system where it was. A bad psys has already raised by now, whatever
  // the layer.
  if (FindParticleTargetLayer(layer, &found)) system->MoveToLayer(found.id);
}

void part_system_depth(ztval psys, double depth) {
  RequireSystem(psys, "part_system_depth: argument psys ust be a particle system")->SetDepth(static_cast<float>(depth));
}

void part_system_position(ztval psys, double x, double y) {
  RequireSystem(psys, "part_system_position: argument psys must be a particle system")
      ->SetPosition(static_cast<float>(x), static_cast<float>(y));
}

// Goes through Clear, while part_particles_clear goes through ClearParticles; the two builtins are
// not aliases.
void part_system_clear(ztval psys) {
  RequireSystem(psys, "part_system_clear: argument pys must be a particle system")->Clear(true);
}

void part_system_destroy(ztval psys) {
  RequireSystem(psys, "part_system_destroy: argument psys must be a particle system")->Destroy();
}

void part_particles_clear(ztval psys) {
  RequireSystem(psys, "part_particles_clear: argument psys must be a particle system")->ClearParticles();
}

int32_t part_particles_count(ztval psys) {
  return RequireSystem(psys, "part_particles_count: argument psys must be a particle system")->CountParticles();
}

void part_system_automatic_update(ztval psys, bool automatic) {
  RequireSystem(psys, "part_system_automatic_update: argument psys must be a particle system")
      ->SetAutomaticUpdate(automatic);
}

void part_system_automatic_draw(ztval psys, bool automatic) {
  RequireSystem(psys, "part_system_automatic_draw: argument psys must be a particle system")
      ->SetAutomaticDraw(automatic);
}

// Calls Update directly without consulting the setting made by part_system_automatic_update, so a
// script can step a system by hand.
void part_system_update(ztval psys) {
  RequireSystem(psys, "part_system_update: argument psys must be a particle system")->Update();
}

void part_system_drawit(ztval psys) {
  // Drawing is a free function taking a reference, so the pointer is dereferenced at once; this
  // holds only because RequireSystem does not return null.
  DrawParticleSystemUnderWorld(*RequireSystem(psys, "part_system_drawit: argument psys must be a particle system"));
}

// True stands for old to new; keep that sense if the flag is ever passed on elsewhere.
void part_system_draw_order(ztval psys, bool old_to_new) {
  RequireSystem(psys, "part_system_draw_order: argument psys must be a particle system")->SetDrawOrder(old_to_new);
}

void part_system_angle(ztval psys, double angle) {
  RequireSystem(psys, "part_system_angle: argument psys must be a particle system")
      ->SetAngle(static_cast<float>(angle));
}

void part_system_color(ztval psys, Colour col, double alpha) {
  // The colour is unwrapped to its raw value and alpha travels beside it as a separate float.
  RequireSystem(psys, "part_system_color: argument psys must be a particle system")
      ->SetColour(col.value, static_cast<float>(alpha));
}

void part_system_global_space(ztval psys, bool enabled) {
  RequireSystem(psys, "part_system_global_space: argument psys must be a particle system")->SetGlobalSpace(enabled);
}

void part_particles_create(ztval psys, double x, double y, ztval ptype, int32_t number) {
  RParticleSystem* system = RequireSystem(psys, "part_particles_create: argument psys must be a particle system");
  // The type is resolved after the system, so when both handles are bad the error is about psys.
  // The position is narrowed to float and the type is passed on by id.
  SParticleType* type = TypeFromHandle(ptype);
  if (type == nullptr) RaiseError("part_particles_create: argument ptype must be a particle type");
  system->CreateParticles(static_cast<float>(x), static_cast<float>(y), type->id, number);
}

void part_particles_create_color(ztval psys, double x, double y, ztval ptype, Colour col, int32_t number) {
  RParticleSystem* system =
      RequireSystem(psys, "part_particles_create_color: argument psys must be a particle system");
  SParticleType* type = TypeFromHandle(ptype);
  if (type == nullptr) RaiseError("part_particles_create: argument ptype must be a particle type");
  // Same path as part_particles_create, but with one colour given for the call, which goes through
  // a separate method of the system.
  system->CreateParticlesColour(static_cast<float>(x), static_cast<float>(y), type->id, col.value, number);
}

// The asset is not optional here, unlike in the creating builtins. Its particles go into a system
// that already exists, so nothing is returned.
void part_particles_burst(ztval psys, double x, double y, PsysAssetArg psys_asset) {
  BurstAsset(RequireSystem(psys, "part_particles_burst: argument psys must be a particle system"),
             static_cast<float>(x), static_cast<float>(y), psys_asset.index);
}

namespace {

// The colour and color spellings bind the same C++ function, so one change to the body serves
// both. The order of the strings must follow the parameters, for instance layer, persistent,
// psys_asset.
constexpr Builtin kParticleSystemBuiltins[] = {
    Bind<part_system_exists, "part_system_exists", "psys">(),
    Bind<part_system_create, "part_system_create", "psys_asset">(),
    Bind<part_system_create_layer, "part_system_create_layer", "layer", "persistent", "psys_asset">(),
    Bind<part_system_get_info, "part_system_get_info", "psys">(),
    Bind<part_system_get_layer, "part_system_get_layer", "psys">(),
    Bind<part_system_layer, "part_system_layer", "psys", "layer">(),
    Bind<part_system_depth, "part_system_depth", "psys", "depth">(),
    Bind<part_system_position, "part_system_position", "psys", "x", "y">(),
    Bind<part_system_clear, "part_system_clear", "psys">(),
    Bind<part_system_destroy, "part_system_destroy", "psys">(),
    Bind<part_particles_clear, "part_particles_clear", "psys">(),
    Bind<part_particles_count, "part_particles_count", "psys">(),
    Bind<part_system_automatic_update, "part_system_automatic_update", "psys", "automatic">(),
    Bind<part_system_automatic_draw, "part_system_automatic_draw", "psys", "automatic">(),
    Bind<part_system_update, "part_system_update", "psys">(),
    Bind<part_system_drawit, "part_system_drawit", "psys">(),
    Bind<part_system_draw_order, "part_system_draw_order", "psys", "old_to_new">(),
    Bind<part_system_angle, "part_system_angle", "psys", "angle">(),
    Bind<part_system_color, "part_system_color", "psys", "col", "alpha">(),
    Bind<part_system_color, "part_system_colour", "psys", "col", "alpha">(),
    Bind<part_system_global_space, "part_system_global_space", "psys", "enabled">(),
    Bind<part_particles_create, "part_particles_create", "psys", "x", "y", "ptype", "number">(),
    Bind<part_particles_create_color, "part_particles_create_colour", "psys", "x", "y", "ptype", "col", "number">(),
    Bind<part_particles_create_color, "part_particles_create_color", "psys", "x", "y", "ptype", "col", "number">(),
    Bind<part_particles_burst, "part_particles_burst", "psys", "x", "y", "psys_asset">(),
};

}  // namespace

// Without extern this const object would be private to the source file and could not be named from
// elsewhere.
extern const BuiltinFamily kParticleSystemBuiltinsFamily = {"particle systems", FunctionLanguage::Script, nullptr,
                                                            kParticleSystemBuiltins};

}  // namespace zt

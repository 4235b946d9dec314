// The layer_particle_ builtins: particle elements of the layer target room found by id or by name, their
// placement and tint read and written. Ids of other elements, or of none, change nothing and read fallbacks.
#include "core/script_object.h"
#include "particles/particle_assets.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "rooms/layer_manager.h"
#include "particles/particle_element.h"
#include "script/binding.h"

namespace zt {

namespace {

// The builtins that take a particle_element_id all resolve it here, on each call and in the layer
// target room. Without such a room the answer is null, which each caller must test for.
CLayerParticleElement* FindElement(int32_t id) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) return nullptr;
  return AsParticleElement(CLayerManager::GetElementFromID(room, id));
}

// The member pointer is a template argument, so each bound builtin is its own plain function.
// Values are narrowed to float on the way in.
template <auto Field>
void SetReal(int32_t particle_element_id, double value) {
  if (CLayerParticleElement* e = FindElement(particle_element_id)) e->*Field = static_cast<float>(value);
}

// The fallback is a whole number chosen per field in the table below. Since fields are floats, a
// value written as 0.1 reads back as about 0.10000000149.
template <auto Field, int Fallback>
double GetReal(int32_t particle_element_id) {
  const CLayerParticleElement* e = FindElement(particle_element_id);
  return e != nullptr ? static_cast<double>(e->*Field) : Fallback;
}

void layer_particle_blend(int32_t particle_element_id, Colour col) {
  if (CLayerParticleElement* e = FindElement(particle_element_id)) e->blend = static_cast<uint32_t>(col.value);
}

// A missing element reads 0, which is also a possible stored blend, so the answer alone does not
// tell the two apart.
int32_t layer_particle_get_blend(int32_t particle_element_id) {
  const CLayerParticleElement* e = FindElement(particle_element_id);
  return e != nullptr ? static_cast<int32_t>(e->blend) : 0;
}

// The layer is resolved first and the name is searched on that layer only. No room, no layer, no
// such name and a named element that is not a particle element all give -1.
int32_t layer_particle_get_id(ztval layer, std::string_view particle_element_name) {
  CRoomZT* room = GetLayerTargetRoom();
  CLayer* found = room != nullptr ? CLayerManager::GetLayerFromValue(room, layer) : nullptr;
  if (found == nullptr) return -1;
  const CLayerParticleElement* e =
      AsParticleElement(CLayerManager::FindLayerElementByName(found, particle_element_name));
  return e != nullptr ? e->id : -1;
}

// The element holds a system id rather than a pointer, so the system is looked up on every call;
// null means that the element is missing or that its id names no system now.
RParticleSystem* ElementSystem(int32_t particle_element_id) {
  const CLayerParticleElement* e = FindElement(particle_element_id);
  return e != nullptr ? GetParticleSystemInstance(e->system) : nullptr;
}

ztval layer_particle_get_instance(int32_t particle_element_id) {
  RParticleSystem* system = ElementSystem(particle_element_id);
  return MakeObjectValue(system != nullptr ? system->GetScriptObject() : nullptr);
}

// Answers the asset the system came from, not the running system's id; -1 stands for none.
ztval layer_particle_get_system(int32_t particle_element_id) {
  const RParticleSystem* system = ElementSystem(particle_element_id);
  return ParticleSystemAssetToValue(system != nullptr ? system->asset_index : -1);
}

using E = CLayerParticleElement;

// Each SetReal or GetReal entry instantiates the template for one field, so a new float property
// needs only another row. The fallbacks differ by field: for a missing element xscale reads -1,
// yscale 1 and the others 0.
constexpr Builtin kLayerParticleBuiltins[] = {
    Bind<SetReal<&E::xscale>, "layer_particle_xscale", "particle_element_id", "xscale">(),
    Bind<SetReal<&E::yscale>, "layer_particle_yscale", "particle_element_id", "yscale">(),
    Bind<SetReal<&E::angle>, "layer_particle_angle", "particle_element_id", "angle">(),
    Bind<layer_particle_blend, "layer_particle_blend", "particle_element_id", "col">(),
    Bind<SetReal<&E::alpha>, "layer_particle_alpha", "particle_element_id", "alpha">(),
    Bind<SetReal<&E::x>, "layer_particle_x", "particle_element_id", "x">(),
    Bind<SetReal<&E::y>, "layer_particle_y", "particle_element_id", "y">(),
    Bind<layer_particle_get_id, "layer_particle_get_id", "layer", "particle_element_name">(),
    Bind<layer_particle_get_instance, "layer_particle_get_instance", "particle_element_id">(),
    Bind<layer_particle_get_system, "layer_particle_get_system", "particle_element_id">(),
    Bind<GetReal<&E::xscale, -1>, "layer_particle_get_xscale", "particle_element_id">(),
    Bind<GetReal<&E::yscale, 1>, "layer_particle_get_yscale", "particle_element_id">(),
    Bind<GetReal<&E::angle, 0>, "layer_particle_get_angle", "particle_element_id">(),
    Bind<layer_particle_get_blend, "layer_particle_get_blend", "particle_element_id">(),
    Bind<GetReal<&E::alpha, 0>, "layer_particle_get_alpha", "particle_element_id">(),
    Bind<GetReal<&E::x, 0>, "layer_particle_get_x", "particle_element_id">(),
    Bind<GetReal<&E::y, 0>, "layer_particle_get_y", "particle_element_id">(),
};

}  // namespace

// A const object at namespace scope has internal linkage by default; extern lets other source
// files refer to this one. The table itself stays private and is reached through it.
extern const BuiltinFamily kLayerParticleBuiltinsFamily = {"layer particle elements", FunctionLanguage::Script,
                                                           nullptr, kLayerParticleBuiltins};

}  // namespace zt
